// Imports a generated standard POI file into a fresh cluster database and prints POIs per
// second. Usage: bench_poi_import [rows] [work folder]   (default 1000000 rows, $TMPDIR or /tmp)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/POICsv/PoiCsvImport.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Global/GlobalHandler.h"
#include "VyCommon/XLogger.h"

namespace {

// Rows spread over Germany, France and Austria with names, addresses, telephone numbers and
// every tenth row with a binary extension.
bool WriteFile(const std::string& path, long rows)
{
    // Binary mode keeps the line ends and the single byte 0xDF in the street name exactly as
    // written here.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    std::fputs("CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;"
               "Telephone;NationalImportance;SourceID;ExtentionContentType;ExtentionContent\n",
               f);
    static const char* const kCountries[] = {"DEU", "FRA", "AUT", "$CH"};
    for (long i = 0; i < rows; ++i) {
        // 10007 and 9973 are different primes, so a pair of coordinates comes back only after
        // 10007 * 9973 = 99,799,811 rows. Longitudes run from 5.000 to 15.006, latitudes from
        // 45.000 to 54.972.
        const double lon = 5.0 + (i % 10007) * 0.001;
        const double lat = 45.0 + (i % 9973) * 0.001;
        // The format is split after \xDF because a hex escape takes in every hex digit that
        // follows; the "e" of the street name would otherwise become part of it.
        std::fprintf(f,
                     "%s;%ld;Blitzer %ld;%05ld;Stadt %ld;Hauptstra\xDF"
                     "e;%ld;%.5f;%.5f;"
                     "+49 (30) %07ld;%d;%ld;%s;%s\n",
                     kCountries[i % 4], 400 + i % 20, i, i % 100000, i % 977, i % 300, lon, lat, i % 10000000,
                     int(i % 50 == 0), i, i % 10 == 0 ? "B" : "", i % 10 == 0 ? "0A1F2B3C" : "");
    }
    // fclose writes out what is still buffered, so a failure of that last write also makes the
    // function return false.
    return std::fclose(f) == 0;
}

} // namespace

// Exit status: 0 when every row became a POI, 1 when the CSV file or the database cannot be
// created, 2 when validation or import fails or the counts differ.
int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = argc > 2 ? argv[2] : (tmp != nullptr ? tmp : "/tmp");
    const std::string csv = dir + "/bench_poi_import.csv";
    const std::string db = dir + "/bench_poi_import.dbs";

    XLogger::Instance()->SetMasks(0x10000000, 0x10000000); // quiet
    XLogger::Instance()->Open(nullptr, nullptr);

    if (!WriteFile(csv, rows)) {
        std::fprintf(stderr, "cannot write %s\n", csv.c_str());
        return 1;
    }
    std::remove(db.c_str());
    ProDatabase& cluster = ProDatabase::Cluster();
    if (!cluster.open(db, dbAllAccess, 0xF000, dbOpenParameters::dbTruncate)) {
        std::fprintf(stderr, "cannot create %s\n", db.c_str());
        return 1;
    }
    cluster.BindRecordClasses();
    GlobalHandler().Run();

    StdCsvHandler handler;
    // A steady clock is used because changes of the system time do not affect it.
    const auto t0 = std::chrono::steady_clock::now();
    const uint32_t code = handler.Validate(MrString(csv.c_str()));
    const auto t1 = std::chrono::steady_clock::now();
    PoiCsvImport::Result result;
    // A validation code other than 0 skips the import. The file is read in the same handler's
    // terms both times, so the handler must be the one that validated it.
    const bool ok = code == 0 && PoiCsvImport::ParseStandard(handler, MrString(csv.c_str()), result);
    // The commit comes before t2 and so counts as import time.
    cluster.commit();
    const auto t2 = std::chrono::steady_clock::now();
    cluster.close();

    const double validateS = std::chrono::duration<double>(t1 - t0).count();
    const double parseS = std::chrono::duration<double>(t2 - t1).count();
    std::printf("rows: %ld\n", rows);
    std::printf("validation: %.3f s (%.0f rows/s)\n", validateS, rows / validateS);
    std::printf("import: %u POIs in %.3f s\n", result.poisCreated, parseS);
    std::printf("POIs/s: %.0f\n", result.poisCreated / parseS);
    std::printf("validation + import: %.0f POIs/s\n", result.poisCreated / (validateS + parseS));
    std::remove(csv.c_str());
    std::remove(db.c_str());
    // The comparison binds tighter than &&: success needs both ok and one POI per row. Both files
    // are already removed by then, whatever the result.
    return ok && result.poisCreated == uint32_t(rows) ? 0 : 2;
}

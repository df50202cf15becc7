// Extended postal codes of one country against the postal codes of its smallest units: codes
// extended zips (default 1,000,000) spread over keys zip keys (default 10,000), each key the
// postal code of one order-8 area of a grid; nine in ten codes lie inside their area's
// rectangle, the others outside (the first candidate's cluster then). Timed: the extended zips
// tied to their areas, the zip index built and read back, and written to a file.
//
// Prints the time and CPU time of each phase and the peak resident memory after the database
// was filled and at the end (the difference is what the zip index work took at most).
//
//     build/bench/extended_zips/bench_extended_zips [codes] [keys] [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbExtZip.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Export/ExportGeocoding/ExtendedZipExporter.h"
#include "Export/ExportGeocoding/GeocodingNameIndexWriter.h"
#include "VyCommon/File.h"
#include "VyCommon/MrString.h"
#include "VyCommon/XLogger.h"
#include "bench/common/ConsoleRun.h"

namespace {

using qvfbench::CpuSeconds;
using qvfbench::Now;

long PeakMegabytes()
{
    return qvfbench::PeakResidentKiB() / 1024;
}

struct Phase {
    const char* name;
    double wall, cpu;
    Phase(const char* n) : name(n), wall(Now()), cpu(CpuSeconds()) {}
    void End() const { std::printf("%-34s %7.2f s (CPU %7.2f s)\n", name, Now() - wall, CpuSeconds() - cpu); }
};

} // namespace

int main(int argc, char** argv)
{
    const uint32_t codes = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    const uint32_t keys = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 10000;
    const std::filesystem::path folder = argc > 3 ? argv[3] : std::filesystem::temp_directory_path() / "qvf_ext_zips";
    if (keys == 0) {
        std::fprintf(stderr, "at least one zip key\n");
        return 2;
    }
    std::filesystem::create_directories(folder);
    const std::string dbPath = (folder / "extzips.dbs").string();
    std::filesystem::remove(dbPath);
    ProDatabase& db = ProDatabase::Cluster();
    if (!db.open(dbPath, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate)) {
        std::fprintf(stderr, "cannot create %s\n", dbPath.c_str());
        return 1;
    }
    db.BindRecordClasses();
    XLogger::Instance()->SetMasks(0, 0); // the progress lines are not what is measured

    // A grid of order-8 areas of 1000 x 1000 units below one country, one postal code each.
    const Phase fill("fill the database");
    DbAdministrative country;
    country.m_country = insert(DbCountry());
    const dbReference<DbAdministrative> countryRef = insert(country);
    const uint32_t side = 100;
    CityIndexItemCollector zips;
    std::vector<dbRectangle> rects(keys);
    for (uint32_t k = 0; k < keys; ++k) {
        DbAdministrative area;
        area.m_order8 = insert(DbOrder8());
        area.m_parent = countryRef;
        const int32_t x = int32_t(k % side) * 1000, y = int32_t(k / side) * 1000;
        rects[k] = dbRectangle(x, y, x + 999, y + 999);
        area.m_rect = rects[k];
        const dbReference<DbAdministrative> ref = insert(area);
        char key[16];
        std::snprintf(key, sizeof key, "K%u %u", k / 10, k % 10);
        CityIndexItem item(key);
        item.AddEntry({k % 65536, k % 4096, ref, true, true, 0});
        zips.Add(item);
    }
    for (uint32_t i = 0; i < codes; ++i) {
        const uint32_t k = i % keys, n = i / keys;
        DbExtZip z;
        z.m_country = kExtendedZipCountryGreatBritain;
        char code[32];
        std::snprintf(code, sizeof code, "K%u %u%c%c%u", k / 10, k % 10, 'A' + n % 26, 'A' + (n / 26) % 26, n / 676);
        z.m_zipCode = code;
        const dbRectangle& r = rects[k];
        const bool outside = i % 10 == 9;
        z.m_position.m_x = outside ? r.highX() + 10 : r.lowX() + int32_t(i % 997);
        z.m_position.m_y = r.lowY() + int32_t(i % 991);
        insert(z);
    }
    db.commit();
    fill.End();
    const long filled = PeakMegabytes();

    const Phase all("extended zips and zip index");
    const Phase tie("tie the codes to their areas");
    PositionIndexItemCollector positions;
    const ExtendedZipCounts counts = ExportExtendedZips(kExtendedZipCountryGreatBritain, zips, positions, {});
    tie.End();
    const long tied = PeakMegabytes();
    const Phase build("build and read back the zip index");
    GeocodingNameIndexStatistics stats;
    GeocodingNameIndexWriter writer(stats);
    const GeocodingNameIndex index = writer.Build(1, zips, positions, {"GBR", "zip index"});
    build.End();
    if (!index.m_ok) {
        std::fprintf(stderr, "zip index: %s\n", index.m_error.c_str());
        return 1;
    }
    {
        const Phase check("of that the read-back (again)");
        std::string error;
        GeocodingNameIndexWriter::CheckNameIndex(index.m_head, index.m_data, zips, positions, error);
        check.End();
    }
    const Phase write("write the zip index");
    const std::string outPath = (folder / "zipindex.bin").string();
    File out(MrString(outPath.c_str()), File::kGenericRead | File::kGenericWrite, 0, File::kCreateAlways,
             File::kAttributeNormal);
    out.Open();
    QVFSection section;
    std::string error;
    const bool written = GeocodingNameIndexWriter::WriteNameIndex(index, section, &out, error);
    out.Close();
    write.End();
    all.End();
    std::printf("codes %u, keys %u: included %u, wrong area %u, without area %u\n", counts.m_total, keys,
                counts.m_included, counts.m_wrongAdmin, counts.m_withoutAdmin);
    std::printf("zip index: head %zu bytes, clusters %zu bytes (%.1f bytes a code), %s\n", index.m_head.size(),
                index.m_data.size(), double(index.m_head.size() + index.m_data.size()) / double(codes ? codes : 1),
                written ? "written" : error.c_str());
    std::printf("peak resident memory: %ld MB after filling the database, %ld MB with the codes tied, %ld MB at "
                "the end\n",
                filled, tied, PeakMegabytes());
    db.close();
    std::filesystem::remove(dbPath);
    std::filesystem::remove(outPath);
    return written && counts.m_included == codes ? 0 : 1;
}

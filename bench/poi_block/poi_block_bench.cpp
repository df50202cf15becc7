// CSV to POI-only map file for generated POIs: POIs per second per phase, bytes per POI, peak
// memory. Usage: bench_poi_block [count ...] (default 100000 1000000) [--dir folder].
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Configuration/AppConfig.h"
#include "Configuration/POICsv/CsvHandler.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Export/Common/ExportController.h"
#include "Export/Common/POIBlockExporter.h"
#include "Export/ExportPOI/POIExporter.h"
#include "Import/POIFI/POIClusterer.h"
#include "VyCommon/MercatorGeometry.h"

namespace fs = std::filesystem;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

long PeakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Deterministic POIs over Germany, France and Austria, a third with telephone, some with text
// extensions, names of 8-20 characters.
void Generate(const std::string& path, uint32_t n)
{
    std::ofstream out(path, std::ios::binary);
    out << "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;"
           "NationalImportance;SourceID;ExtentionContentType;ExtentionContent\n";
    uint64_t s = 12345;
    auto rnd = [&]() { return (s = s * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
    const char* countries[] = {"DEU", "FRA", "AUT"};
    const double lon0[] = {6.0, -1.0, 10.0}, lat0[] = {47.5, 43.5, 46.5};
    const double lonW[] = {8.0, 8.0, 6.0}, latW[] = {7.0, 7.0, 2.0};
    char line[512];
    for (uint32_t i = 0; i < n; ++i) {
        int c = int(rnd() % 3);
        double lon = lon0[c] + lonW[c] * double(rnd() % 1000000) / 1e6;
        double lat = lat0[c] + latW[c] * double(rnd() % 1000000) / 1e6;
        int len = std::snprintf(line, sizeof line, "%s;%u;POI NAME %u;%05u;CITY %u;STREET %u;%u;%.6f;%.6f;%s;%u;%u;%s;%s\n",
                                countries[c], unsigned(rnd() % 40), i, unsigned(rnd() % 99999), unsigned(rnd() % 5000),
                                unsigned(rnd() % 20000), unsigned(rnd() % 400), lon, lat,
                                (i % 3 == 0) ? "+49 30 1234567" : "", unsigned(i % 50 == 0), i,
                                (i % 10 == 0) ? "T" : "", (i % 10 == 0) ? "extension text" : "");
        out.write(line, len);
    }
}

class BenchPOIExporter : public POIBlockExporter {
public:
    explicit BenchPOIExporter(POIExporter** self) { *self = &Exporter(); }
};

struct Result {
    uint32_t n;
    double parse, cluster, convert, compress, index, total;
    uint64_t bytes;
    long peak;
};

Result RunOnce(const std::string& dir, uint32_t n)
{
    const std::string csv = dir + "/pois-" + std::to_string(n) + ".csv";
    Generate(csv, n);
    ProDatabase& db = ProDatabase::Cluster();
    if (db.isOpen()) db.close();
    if (!db.open(dir + "/bench.dbs", dbAllAccess, 0xF000, dbOpenParameters::dbTruncate | dbOpenParameters::dbNoBuffering)) std::exit(2);
    db.BindRecordClasses();
    const struct { uint8_t id; const char* iso; } cc[] = {{49, "DEU"}, {33, "FRA"}, {43, "AUT"}};
    for (auto& c : cc) {
        DbCountryCode r;
        r.m_id = c.id;
        r.m_iso3 = c.iso;
        insert(r);
    }
    DbClusterConfig cfg;
    cfg.m_exportZoneList.push_back(DbExportZone(1));
    insert(cfg);

    Result r{};
    r.n = n;
    const double t0 = Now();
    StdCsvHandler h;
    if (h.Validate(MrString(csv.c_str())) != 0) std::exit(3);
    h.Parse(MrString(csv.c_str()));
    db.CreateIndex("DbPOI", "m_exportZone");
    const double t1 = Now();
    POIClusterer clusterer;
    if (!clusterer.Run()) std::exit(4);
    db.commit();
    const double t2 = Now();
    AppConfig app;
    ExportConfig& e = app.GetExportConfig();
    e.routing_guidance = e.roadnames = e.geocoding = e.tmc = e.map = false;
    e.poi = e.compress_poi = true;
    const std::string target = dir + "/pois-" + std::to_string(n) + ".qvf";
    e.SetOutputFile(MrString(target.c_str()));
    DbClusterConfig cluster;
    ExportController c;
    POIExporter* exporter = nullptr;
    c.SetPOIExporterFactory([&] { return std::make_unique<BenchPOIExporter>(&exporter); });
    c.SetAppConfig(&app);
    c.SetClusterConfig(&cluster);
    if (!c.Run()) std::exit(5);
    const double t3 = Now();
    r.parse = t1 - t0;
    r.cluster = t2 - t1;
    r.convert = exporter ? exporter->GetConvertSeconds() : 0;
    r.compress = exporter ? exporter->GetCompressSeconds() : 0;
    r.index = exporter ? exporter->GetIndexSeconds() : 0;
    (void)t3;
    r.total = t3 - t0;
    r.bytes = fs::file_size(target);
    r.peak = PeakKiB();
    db.close();
    fs::remove(csv);
    fs::remove(target);
    fs::remove(dir + "/bench.dbs");
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<uint32_t> counts;
    std::string dir = fs::temp_directory_path().string();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else counts.push_back(uint32_t(std::strtoul(a.c_str(), nullptr, 10)));
    }
    if (counts.empty()) counts = {100000, 1000000};
    std::vector<Result> results;
    for (uint32_t n : counts) {
        Result r = RunOnce(dir, n);
        results.push_back(r);
        auto rate = [&](double s) { return s > 0 ? double(r.n) / s : 0.0; };
        std::printf("POIs %u: parse+insert %.0f POIs/s (%.2f s), clustering %.0f POIs/s (%.2f s), convert+verify %.0f POIs/s "
                    "(%.2f s), compression %.0f POIs/s (%.2f s), index passes %.0f POIs/s (%.3f s)\n",
                    r.n, rate(r.parse), r.parse, rate(r.cluster), r.cluster, rate(r.convert), r.convert, rate(r.compress),
                    r.compress, rate(r.index), r.index);
        std::printf("POIs %u: end to end %.0f POIs/s (%.2f s), map file %llu bytes, %.2f bytes per POI, peak memory %ld MiB\n",
                    r.n, rate(r.total), r.total, (unsigned long long)r.bytes, double(r.bytes) / r.n, r.peak / 1024);
        std::fflush(stdout);
    }
    if (results.size() >= 2)
        std::printf("time ratio %u vs %u POIs: %.2f (aim: at most %.0f)\n", results[1].n, results[0].n,
                    results[1].total / results[0].total, double(results[1].n) / results[0].n * 1.2);
    return 0;
}

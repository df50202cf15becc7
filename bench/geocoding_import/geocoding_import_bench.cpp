// The geocoding import of a TeleAtlas grid town: side x side junctions 200 units apart (default
// 300 x 300: 179,400 road elements), every row and every column a street of its own name (600
// names), order-8 areas of block x block junctions (default 20 x 20: 225 areas) in one state with a
// postal code each, and house-number ranges on both sides of every road element. The routing import runs first (through
// the TeleAtlas handler factory, on a permanent store of its own); then the geocoding driver is timed: by default the
// TeleAtlas one the factory creates, with its own sub-handlers (the house numbers then come from each road element's
// "HS" attributes); with the flavour "test" the test flavour of tests/geocoding_import (house numbers handed out).
//
// Prints the routing edges per second of the geocoding step, the time of its phases (hierarchy
// build, clustering with the unit splitting) as the log stamps them, and the peak resident memory
// after the routing import and after the geocoding.
//
//     build/bench/geocoding_import/bench_geocoding_import [side] [folder] [block] [teleatlas|test] [keep]
//
// With "keep" the folder with the cluster database (grid.dbs) stays, for cluster_dump --geocoding:
// two builds' dumps of the same grid must be equal.
//
// Every road element relates to its order-8 area (relationship 1001), so an area holds the
// relationships of all road elements in it: the larger the blocks, the longer that list, which
// the road-element walk must not decode per road element.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/PermStorImpl/PSTControl.h"
#include "DatabaseInterface/PermStorImpl/PSTIDProvider.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "VyCommon/XLogger.h"
#include "tests/gdf_builder/TeleAtlasNamedGrid.h"
#include "tests/geocoding_import/TestGeocodingFlavour.h"

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// User and system time of the process so far: on a shared machine the wall time of a phase
// says less than its CPU time.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double PeakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

class Ranges : public PSTIDProvider {
public:
    uint32_t GetBaseOffset(uint32_t) override { return 100; }
    uint32_t GetRangeSize(uint32_t) override { return 100000; }
};

// Log lines stamped with the time they came; the phases are found by their first lines.
class StampedLog : public XLoggerListener {
public:
    void OnLogLine(const char* text) override { lines.emplace_back(Now(), text); }
    double At(const std::string& line) const
    {
        for (const auto& [t, l] : lines)
            if (l == line)
                return t;
        return 0;
    }
    std::vector<std::pair<double, std::string>> lines;
};

// The grid with its areas; the house-number ranges of every road element go into setup.
} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::string folder = (argc > 2 ? argv[2] : "/tmp") + std::string("/bench_geocoding_import");
    const int block = argc > 3 ? std::atoi(argv[3]) : 20;
    const std::string flavour = argc > 4 ? argv[4] : "teleatlas";
    const bool keep = argc > 5 && std::string(argv[5]) == "keep";
    if (side < 4 || block < 1 || (flavour != "teleatlas" && flavour != "test") || (argc > 5 && !keep)) {
        std::fprintf(stderr, "usage: %s [side >= 4] [folder] [block >= 1] [teleatlas|test] [keep]\n", argv[0]);
        return 2;
    }
    const bool teleAtlas = flavour == "teleatlas";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string gdfPath = folder + "/grid.gdf", clusterPath = folder + "/grid.dbs";
    const std::string storeConfig = folder + "/store.cfg";
    std::ofstream(storeConfig) << "1\n0:sqlite:store.sqlite\n";

    TestGeocodingSetup setup;
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        WriteTeleAtlasNamedGrid(b, side, block, teleAtlas, [&setup](const dbReference<DbLineFeature>& line, int32_t number) {
            setup.ranges[line.getOid()] = {DbHouseNumberRange(true, false, number, number + 8),
                                           DbHouseNumberRange(false, false, number + 1, number + 9)};
        });
        b.WriteFile(gdfPath);
    }
    ProDatabase& gdf = ProDatabase::GDF();
    ProDatabase& cluster = ProDatabase::Cluster();
    if (!gdf.open(gdfPath, dbReadOnly) ||
        !cluster.open(clusterPath, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate)) {
        std::fprintf(stderr, "cannot open the databases in %s\n", folder.c_str());
        return 1;
    }
    gdf.BindRecordClasses();
    cluster.BindRecordClasses();
    DbClusterConfig config;
    config.m_numRoutingLayers = 5;
    config.m_supplier = 1;
    insert(config);
    DbCountryCode de;
    de.m_id = 49;
    de.m_iso3 = "DEU";
    insert(de);

    StampedLog log;
    XLogger::Instance()->SetMasks(0x1FFFFFFF, 0x10000000);
    XLogger::Instance()->Open(&log, nullptr);
    RegionalSettingsManagerFI::ForgetSupplier();

    Ranges ranges;
    PSTInitData init;
    init.SetConfigFile(MrString(storeConfig.c_str()));
    init.m_idProvider = &ranges;
    std::unique_ptr<PSTControl> store(PSTControl::Create(init));
    if (!store->Open()) {
        std::fprintf(stderr, "cannot open the permanent store of %s\n", storeConfig.c_str());
        return 1;
    }
    ClusterDbConfig settings;
    settings.SetGdfDatabaseName(MrString::FromUtf8(gdfPath));
    HandlerFactoryFDTA factory;
    factory.SetPSTControl(store.get());
    factory.SetIDProvider(&ranges);
    factory.SetClusterDbConfig(&settings);
    const double routingStart = Now();
    // As the compiler driver runs the two steps: the routing leaves the edges' clusters to the
    // geocoding's writes of the edges.
    RoutingGuidanceHandlerFI* routing = factory.CreateRoutingGuidanceHandler();
    if (routing != nullptr)
        routing->DeferEdgeClusters(true);
    const bool routed = routing != nullptr && routing->Run();
    std::vector<oid_t> edgeClusters = routing != nullptr ? routing->TakeEdgeClusters() : std::vector<oid_t>();
    factory.ReleaseRoutingGuidanceHandler(routing);
    const double routingSeconds = Now() - routingStart;
    const double routingPeak = PeakMiB();
    if (!routed) {
        std::fprintf(stderr, "the routing import failed\n");
        return 1;
    }

    FeatureProxyFactoryFDTA proxies;
    std::unique_ptr<GeocodingHandlerFI> geocoding;
    if (teleAtlas) {
        geocoding.reset(factory.CreateGeocodingHandler());
    } else {
        geocoding = std::make_unique<TestGeocodingHandler>(setup);
        geocoding->SetCountryAgent(store->GetCountryAgent());
        geocoding->SetFeatureProxyFactory(&proxies);
        geocoding->SetClusterDbConfig(&settings);
    }
    if (geocoding != nullptr)
        geocoding->SetPendingEdgeClusters(&edgeClusters);
    const double start = Now(), cpuStart = CpuSeconds();
    const bool ok = geocoding != nullptr && geocoding->Run();
    const double seconds = Now() - start, cpuSeconds = CpuSeconds() - cpuStart;
    geocoding.reset();
    store->Close();

    dbCursor<DbRoutingEdge> edges;
    const int edgeCount = edges.select();
    dbCursor<DbStreet> streets;
    const int streetCount = streets.select();
    const double built = log.At("100% done.Committing DB."), clustered = log.At("...administratives clustering done");
    std::printf("%d x %d grid, order-8 areas of %d x %d, %s flavour: %d routing edges, %d streets; routing import "
                "%.2f s\n",
                side, side, block, block, flavour.c_str(), edgeCount, streetCount, routingSeconds);
    std::printf("geocoding %.2f s (%.0f routing edges per second), CPU %.2f s: hierarchy %.2f s, clustering %.2f s, "
                "rest %.2f s\n",
                seconds, edgeCount / seconds, cpuSeconds, built - start, clustered - built, start + seconds - clustered);
    std::printf("peak resident memory: %.0f MiB after the routing import, %.0f MiB after the geocoding\n", routingPeak,
                PeakMiB());
    XLogger::Instance()->Reset();
    cluster.close();
    gdf.close();
    if (keep)
        std::printf("kept %s\n", clusterPath.c_str());
    else
        std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}

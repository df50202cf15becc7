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
//     build/bench/geocoding_import/bench_geocoding_import [side] [folder] [block] [teleatlas|test]
//
// Every road element relates to its order-8 area (relationship 1001), and the TeleAtlas proxies
// read an area with the list of all its relationships each time a road element's areas are
// walked: the larger the blocks, the longer that walk.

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
#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_builder/TeleAtlasTown.h"
#include "tests/geocoding_import/TestGeocodingFlavour.h"

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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
void WriteTown(GDFBuilder& b, int side, int block, bool teleAtlasNumbers, TestGeocodingSetup& setup)
{
    TeleAtlasLayer ta(b);
    const int perRow = (side + block - 1) / block;
    std::vector<dbReference<DbAreaFeature>> quarters;
    std::vector<DbFeaturePart> parts;
    std::vector<dbReference<DbSegmentedAttribute>> zips;
    for (int q = 0; q < perRow * perRow; ++q) {
        const std::string code = std::to_string(9162000 + q);
        quarters.push_back(
            b.Area(1119, {ta.NextFace()}, {ta.Code(code), ta.OfficialName("Viertel " + std::to_string(q), "GER")}));
        parts.push_back(GDFBuilder::Part(quarters.back()));
        zips.push_back(ta.Run({TAField::Text("5M", std::to_string(10000 + q))}));
    }
    const auto state = b.Complex(1112, parts, {ta.Code("09"), ta.OfficialName("Bayern", "GER")});
    b.Complex(
        1111, {GDFBuilder::Part(state)},
        {ta.Run({TAField::Name("OC", "276", ""), TAField::Name("ON", "Deutschland", "GER"), TAField::Int("1F", 1)})},
        "DEU");
    std::vector<dbReference<DbSegmentedAttribute>> names;
    for (int i = 0; i < side; ++i)
        names.push_back(ta.Run({TAField::Name("ON", "Reihe " + std::to_string(i), "GER")}));
    for (int i = 0; i < side; ++i)
        names.push_back(ta.Run({TAField::Name("ON", "Spalte " + std::to_string(i), "GER")}));

    std::vector<dbReference<DbNewNode>> nodes(size_t(side) * size_t(side));
    std::vector<dbReference<DbPointFeature>> points(nodes.size());
    auto index = [side](int i, int j) { return size_t(j) * size_t(side) + size_t(i); };
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            nodes[index(i, j)] = b.Node(200 * i, 1000 + 200 * j);
            points[index(i, j)] = b.Point(4120, {nodes[index(i, j)]});
            b.EditPoint(points[index(i, j)]).m_exportZone = 1;
        }
    int32_t number = 1;
    auto road = [&](int i, int j, int ni, int nj, const dbReference<DbSegmentedAttribute>& name) {
        const int q = (j / block) * perRow + i / block;
        std::vector<dbReference<DbSegmentedAttribute>> runs{name, zips[size_t(q)]};
        if (teleAtlasNumbers)
            runs.push_back(ta.Run(
                {TAField::Int("HS", 1), TAField::Int("4L", 2), TAField::Int("4R", 2),
                 TAField::Text("RS", std::to_string(number + 1)), TAField::Text("LS", std::to_string(number)),
                 TAField::Text("RE", std::to_string(number + 9)), TAField::Text("LE", std::to_string(number + 8))}));
        const auto line = b.Line(4110, {{b.Edge(nodes[index(i, j)], nodes[index(ni, nj)]), 0}}, points[index(i, j)],
                                 points[index(ni, nj)], runs);
        SetTownRoadAttributes(b.EditLine(line));
        b.Relationship(1001, {GDFBuilder::Part(line), GDFBuilder::Part(quarters[size_t(q)])});
        if (!teleAtlasNumbers)
            setup.ranges[line.getOid()] = {DbHouseNumberRange(true, false, number, number + 8),
                                           DbHouseNumberRange(false, false, number + 1, number + 9)};
        number = number > 9000 ? 1 : number + 10;
    };
    for (int j = 0; j < side; ++j)
        for (int i = 0; i + 1 < side; ++i)
            road(i, j, i + 1, j, names[size_t(j)]);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j + 1 < side; ++j)
            road(i, j, i, j + 1, names[size_t(side + i)]);
    b.Config().m_exportZoneList.push_back(DbExportZone(1));
}
} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::string folder = (argc > 2 ? argv[2] : "/tmp") + std::string("/bench_geocoding_import");
    const int block = argc > 3 ? std::atoi(argv[3]) : 20;
    const std::string flavour = argc > 4 ? argv[4] : "teleatlas";
    if (side < 4 || block < 1 || (flavour != "teleatlas" && flavour != "test")) {
        std::fprintf(stderr, "usage: %s [side >= 4] [folder] [block >= 1] [teleatlas|test]\n", argv[0]);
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
        WriteTown(b, side, block, teleAtlas, setup);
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
    RoutingGuidanceHandlerFI* routing = factory.CreateRoutingGuidanceHandler();
    const bool routed = routing != nullptr && routing->Run();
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
    const double start = Now();
    const bool ok = geocoding != nullptr && geocoding->Run();
    const double seconds = Now() - start;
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
    std::printf("geocoding %.2f s (%.0f routing edges per second): hierarchy %.2f s, clustering %.2f s, rest %.2f s\n",
                seconds, edgeCount / seconds, built - start, clustered - built, start + seconds - clustered);
    std::printf("peak resident memory: %.0f MiB after the routing import, %.0f MiB after the geocoding\n", routingPeak,
                PeakMiB());
    XLogger::Instance()->Reset();
    cluster.close();
    gdf.close();
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}

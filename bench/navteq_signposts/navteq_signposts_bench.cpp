// The Navteq signposts of a grid town: side x side junctions 200 units apart (default 300 x 300),
// every road element of class 4, and a sign at every junction but those of the last row and
// column: standing on the road to the east, pointing to the road to the north. The routing import
// runs first (through the Navteq handler factory); each routing edge then gets an empty road
// name, and the signpost handler is timed over all routing edges: the direction search of every
// sign, the texts written through the name writer.
//
//     build/bench/navteq_signposts/bench_navteq_signposts [side] [folder]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/PermStorImpl/PSTControl.h"
#include "DatabaseInterface/PermStorImpl/PSTIDProvider.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/GeocodingFI/NameWriterFI.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/SignPostHandlerFDNT.h"
#include "ImportFD/ImportFDNT/HandlerFactoryFDNT.h"
#include "VyCommon/XLogger.h"
#include "tests/gdf_builder/NavteqLayer.h"

namespace {

// Seconds on the monotonic clock: the value counts from an arbitrary start, so only the difference
// of two calls means anything, and a change of the system time cannot distort it.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Gives the same range for every argument: base offset 100, size 100000. One object serves both
// the permanent store and the handler factory, so the two work with identical ranges.
class Ranges : public PSTIDProvider {
public:
    uint32_t GetBaseOffset(uint32_t) override { return 100; }
    uint32_t GetRangeSize(uint32_t) override { return 100000; }
};

// Builds in three passes, since each needs the references made by the one before: nodes with their
// points, then roads between neighbouring points, then signs between two roads. For n = 300 that
// makes 90000 junctions, 2 x 300 x 299 = 179400 roads and 299 x 299 = 89401 signs.
void WriteSignedGrid(GDFBuilder& b, int32_t n)
{
    NavteqLayer nt(b);
    std::vector<dbReference<DbNewNode>> nodes(size_t(n) * size_t(n));
    std::vector<dbReference<DbPointFeature>> points(nodes.size());
    // Both arrays are indexed by the junction where the road starts. The entries of the last
    // column in east and of the last row in north are never assigned, so they must not be used for
    // a sign.
    std::vector<dbReference<DbLineFeature>> east(nodes.size()), north(nodes.size());
    // Row by row: with n = 300, junction (2, 1) has index 302. Widening before the multiplication
    // keeps the product out of 32-bit arithmetic.
    const auto index = [n](int32_t i, int32_t j) { return size_t(j) * size_t(n) + size_t(i); };
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
            nodes[index(i, j)] = b.Node(200 * i, 200 * j);
            points[index(i, j)] = b.Point(4120, {nodes[index(i, j)]});
            b.EditPoint(points[index(i, j)]).m_exportZone = 1;
        }
    const auto road = [&](size_t from, size_t to) {
        const auto line = b.Line(4110, {{b.Edge(nodes[from], nodes[to]), 0}}, points[from], points[to]);
        DbLineFeature& l = b.EditLine(line);
        l.m_generalAttributes.m_functionalRoadClass = 4;
        l.m_generalAttributes.m_formOfWay = 3;
        l.m_generalAttributes.m_speedCategory = 3;
        l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
        l.m_isoCountryCode = "DEU";
        l.m_exportZone = 1;
        return line;
    };
    // Needs the finished point pass: the northern neighbour of a junction lies a whole row further
    // on in the arrays.
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
            if (i + 1 < n)
                east[index(i, j)] = road(index(i, j), index(i + 1, j));
            if (j + 1 < n)
                north[index(i, j)] = road(index(i, j), index(i, j + 1));
        }
    // Built once and shared by all signs, so every relationship refers to the same text attribute.
    const dbReference<DbSegmentedAttribute> text = nt.Run({nt.Name("ON", "Zentrum", "GER")});
    // Both bounds stop one short because a sign needs the road to the east as well as the one to
    // the north. A 2 x 2 grid therefore has four roads and a single sign, at junction (0, 0).
    for (int32_t j = 0; j + 1 < n; ++j)
        for (int32_t i = 0; i + 1 < n; ++i)
            b.Relationship(2128, {GDFBuilder::Part(north[index(i, j)]), GDFBuilder::Part(east[index(i, j)])}, {text});
    // Leaves zone 1 as the only export zone, the one set on every point and road above.
    b.Config().m_exportZoneList.clear();
    b.Config().m_exportZoneList.push_back(DbExportZone(1));
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is no number becomes 0 here and is turned away by the check for at least 2.
    const int side = argc > 1 ? std::atoi(argv[1]) : 300;
    // The fixed subfolder is appended to a given folder too, so the recursive deletes below do not
    // touch anything else the caller keeps there.
    const std::string folder = (argc > 2 ? argv[2] : "/tmp") + std::string("/bench_navteq_signposts");
    if (side < 2) {
        std::fprintf(stderr, "usage: %s [side >= 2] [folder]\n", argv[0]);
        return 2;
    }
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string gdfPath = folder + "/grid.gdf", clusterPath = folder + "/grid.dbs";
    const std::string storeConfig = folder + "/store.cfg";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // store reads it.
    std::ofstream(storeConfig) << "1\n0:sqlite:store.sqlite\n";
    {
        GDFBuilder b(GDFBuilder::Navteq);
        WriteSignedGrid(b, side);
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
    config.m_supplier = 0;
    insert(config);
    DbCountryCode de;
    de.m_id = 49;
    // The same code that the grid's roads carry as their country.
    de.m_iso3 = "DEU";
    insert(de);
    XLogger::Instance()->SetMasks(0x10000000, 0x10000000);
    RegionalSettingsManagerFI::ForgetSupplier();

    // Declared before the store and the factory, which both receive its address, so it is
    // destroyed after them.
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
    HandlerFactoryFDNT factory;
    factory.SetPSTControl(store.get());
    factory.SetIDProvider(&ranges);
    factory.SetClusterDbConfig(&settings);
    const double routingStart = Now();
    RoutingGuidanceHandlerFI* routing = factory.CreateRoutingGuidanceHandler();
    const bool routed = routing != nullptr && routing->Run();
    factory.ReleaseRoutingGuidanceHandler(routing);
    // Covers creating, running and releasing the handler, but not closing the store.
    const double routingSeconds = Now() - routingStart;
    store->Close();
    if (!routed) {
        std::fprintf(stderr, "the routing import failed\n");
        return 1;
    }

    // The references are gathered beforehand so that selecting the edges and inserting their names
    // stays out of the signpost time.
    std::vector<dbReference<DbRoutingEdge>> edges;
    {
        dbCursor<DbRoutingEdge> c(dbCursorForUpdate);
        if (c.select() > 0)
            do {
                // Every edge gets a record of its own; with a shared one, the count of signed
                // names at the end would no longer stand for edges.
                c->m_roadName = insert(DbRoadName());
                c.update();
                edges.push_back(c.currentRef());
            } while (c.next());
    }
    NameWriterFI writer;
    SignPostHandlerFDNT signs;
    signs.SetNameWriter(&writer);
    const double start = Now();
    for (const dbReference<DbRoutingEdge>& e : edges) {
        // A new cursor is placed on each edge by reference, so this lookup is part of the measured
        // time.
        dbCursor<DbRoutingEdge> c(dbCursorForUpdate);
        if (c.at(e) != nullptr)
            signs.ProcessRoutingEdge(c);
    }
    const double seconds = Now() - start;
    int signed_ = 0;
    dbCursor<DbRoadName> names;
    if (names.select() > 0)
        do
            signed_ += names->m_signPosts.empty() ? 0 : 1;
        while (names.next());
    std::printf("%d x %d grid: %zu routing edges, %d with a sign; routing import %.2f s\n", side, side, edges.size(),
                signed_, routingSeconds);
    std::printf("signposts %.2f s (%.0f routing edges per second)\n", seconds, double(edges.size()) / seconds);
    cluster.close();
    gdf.close();
    std::filesystem::remove_all(folder);
    // A run in which no name received a sign counts as failed, however fast it was.
    return signed_ > 0 ? 0 : 1;
}

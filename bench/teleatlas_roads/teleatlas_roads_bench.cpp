// Builds the routing edges of a TeleAtlas grid network and prints the time the road creation
// takes. The grid has side x side junctions 200 units apart; every road between two neighbours
// is split in the middle by a pseudo node, so each edge is a chain of two road elements; the four
// corners are pseudo nodes too, so the corner chains are of four: lines / 2 - 4 edges.
//
//     build/bench/teleatlas_roads/bench_teleatlas_roads [side] [folder]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingGuidanceHandlerFDTA.h"
#include "tests/gdf_builder/GDFBuilder.h"

namespace {
// Creates a node and the point feature on it. The point is returned and the node handed back
// through the last parameter, because Road needs both for each end.
dbReference<DbPointFeature> Junction(GDFBuilder& b, int32_t x, int32_t y, dbReference<DbNewNode>& node)
{
    node = b.Node(x, y);
    const dbReference<DbPointFeature> p = b.Point(4120, {node});
    b.EditPoint(p).m_exportZone = 1;
    return p;
}

// Adds one road element over a single edge. Nodes and points must be given in the same order, each
// point being the one made on the node beside it.
void Road(GDFBuilder& b, const dbReference<DbNewNode>& fromNode, const dbReference<DbPointFeature>& from,
          const dbReference<DbNewNode>& toNode, const dbReference<DbPointFeature>& to)
{
    const dbReference<DbLineFeature> l = b.Line(4110, {{b.Edge(fromNode, toNode), 0}}, from, to);
    DbLineFeature& e = b.EditLine(l);
    // Every element gets the same attributes, so the elements of a chain do not differ in them.
    e.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
    e.m_generalAttributes.m_net2Class = 2;
    e.m_generalAttributes.m_formOfWay = 1;
    e.m_generalAttributes.m_speedCategory = 60;
    e.m_isoCountryCode = "DEU";
    e.m_exportZone = 1;
}
} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? atoi(argv[1]) : 60;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    // With a side of 2 all junctions are corners and the network is one closed ring, for which the
    // expected count lines / 2 - 4 would be 0.
    if (side < 3) {
        fprintf(stderr, "usage: %s [side >= 3] [folder]\n", argv[0]);
        return 2;
    }
    const std::string gdfPath = folder + "/bench_teleatlas_roads.gdf";
    const std::string clusterPath = folder + "/bench_teleatlas_roads.dbs";

    GDFBuilder b(GDFBuilder::TeleAtlas);
    std::vector<dbReference<DbNewNode>> nodes(size_t(side * side));
    std::vector<dbReference<DbPointFeature>> points(size_t(side * side));
    // All junctions are created before any road, since a road refers to the junctions at both of
    // its ends. Row i, column j is stored at i * side + j.
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            points[size_t(i * side + j)] = Junction(b, 200 * j, 200 * i, nodes[size_t(i * side + j)]);
    int lines = 0;
    // d = 0 leads to the right-hand neighbour and d = 1 to the one in the next row, so each pair
    // of neighbours is joined once. A side of 3 gives 12 pairs and 24 elements, and 24 / 2 - 4 = 8
    // edges are expected.
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int d = 0; d < 2; ++d) {
                const int ni = i + d, nj = j + 1 - d;
                if (ni >= side || nj >= side)
                    continue;
                const size_t a = size_t(i * side + j), z = size_t(ni * side + nj);
                dbReference<DbNewNode> middle;
                // The sum of the two indices times 100 is the mean of the two coordinates: columns
                // 2 and 3 lie at 400 and 600, the middle at 500.
                const dbReference<DbPointFeature> m = Junction(b, 100 * (j + nj), 100 * (i + ni), middle);
                Road(b, nodes[a], points[a], middle, m);
                Road(b, middle, m, nodes[z], points[z]);
                lines += 2;
            }
    // The zone listed here is the one set on every point and line above.
    b.Config().m_exportZoneList.push_back(DbExportZone(1));
    b.WriteFile(gdfPath);

    ProDatabase& gdf = ProDatabase::GDF();
    ProDatabase& cluster = ProDatabase::Cluster();
    if (!gdf.open(gdfPath, dbReadOnly) ||
        !cluster.open(clusterPath, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate)) {
        fprintf(stderr, "cannot open the databases in %s\n", folder.c_str());
        return 1;
    }
    gdf.BindRecordClasses();
    cluster.BindRecordClasses();
    // The configuration record is stored in the cluster database before the handler runs.
    DbClusterConfig config;
    config.m_numRoutingLayers = 5;
    config.m_supplier = 1;
    insert(config);

    // The handler is given the addresses of these two objects. They are declared before it and so
    // outlive it.
    ClusterDbConfig settings;
    FeatureProxyFactoryFDTA proxies;
    RoutingGuidanceHandlerFDTA handler;
    handler.SetClusterDbConfig(&settings);
    handler.SetFeatureProxyFactory(&proxies);
    // Only the road creation is timed; building the grid and opening the databases are not.
    const auto start = std::chrono::steady_clock::now();
    handler.CreateRoadsAndFerries();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    dbCursor<DbRoutingEdge> edges;
    // The number of edges selected is both printed and checked against the expected count in the
    // exit status.
    const int count = edges.select();
    printf("%d x %d grid: %d road elements -> %d routing edges in %.3f s, %.0f road elements per second\n", side, side,
           lines, count, seconds, lines / seconds);
    // Both databases are closed before their files are deleted.
    cluster.close();
    gdf.close();
    std::remove(gdfPath.c_str());
    std::remove(clusterPath.c_str());
    return count == lines / 2 - 4 ? 0 : 1;
}

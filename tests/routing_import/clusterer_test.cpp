// The routing cluster builder on routing networks written directly into the cluster database.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Import/RoutingGuidanceFI/DivideAndConquerClusterer.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeFacts.h"
#include "RoutingTestDb.h"
#include "VyCommon/WorkerPool.h"
#include "tests/common/AllRecords.h"

namespace {
struct ClusterRow {
    int layer;
    int number;
    size_t edges;
    size_t nodes;
    int country;
    int zone;
    bool operator==(const ClusterRow&) const = default;
};
std::ostream& operator<<(std::ostream& o, const ClusterRow& r)
{
    return o << "{layer " << r.layer << " number " << r.number << " edges " << r.edges << " nodes " << r.nodes
             << " country " << r.country << " zone " << r.zone << "}";
}

std::vector<ClusterRow> Clusters()
{
    std::vector<ClusterRow> rows;
    for (const DbRoutingCluster& c : qvftest::AllRecords<DbRoutingCluster>())
        rows.push_back({c.m_layer, c.m_clusterNumber, c.m_routingEdges.size(), c.m_routingNodes.size(), c.m_countryCode,
                        c.m_exportZone});
    return rows;
}

class ClustererTest : public RoutingDbTest {
protected:
    // A chain of n edges along the x axis, node i at (i * 100, y); edge i has points[i] points.
    std::vector<dbReference<DbRoutingEdge>> Chain(int n, int pointsEach = 2, EdgeSpec spec = EdgeSpec(), int32_t y = 0)
    {
        std::vector<dbReference<DbRoutingEdge>> edges;
        dbReference<DbRoutingNode> prev = Node(0, y);
        nodes.push_back(prev);
        for (int i = 0; i < n; ++i) {
            dbReference<DbRoutingNode> next = Node((i + 1) * 100, y);
            nodes.push_back(next);
            spec.points = pointsEach;
            edges.push_back(Edge(prev, next, spec));
            prev = next;
        }
        return edges;
    }
    // A ring of n edges and n nodes; the first extra edges get one point more than pointsEach.
    std::vector<dbReference<DbRoutingEdge>> Ring(int n, int pointsEach, int extra)
    {
        std::vector<dbReference<DbRoutingNode>> ring;
        for (int i = 0; i < n; ++i)
            ring.push_back(Node(i * 100, (i % 2) * 100));
        std::vector<dbReference<DbRoutingEdge>> edges;
        for (int i = 0; i < n; ++i) {
            EdgeSpec s;
            s.points = pointsEach + (i < extra ? 1 : 0);
            edges.push_back(Edge(ring[size_t(i)], ring[size_t((i + 1) % n)], s));
        }
        return edges;
    }
    bool RunClusterer()
    {
        DivideAndConquerClusterer c;
        c.SetIDProvider(&ranges);
        return c.Run();
    }
    TestRanges ranges;
    std::vector<dbReference<DbRoutingNode>> nodes;
};

TEST_F(ClustererTest, SplitSizes)
{
    const struct {
        const char* name;
        int edges;
        int pointsEach;
        std::vector<size_t> clusterSizes;
        bool splitLogged;
    } cases[] = {
        {"254 edges and 255 new nodes fit", 254, 2, {254}, false},
        {"255 edges but 256 new nodes halve", 255, 2, {127, 128}, false},
        {"256 edges halve without counting", 256, 2, {128, 128}, false},
        {"1000 edges cut to blocks", 1000, 2, {252, 252, 248, 248}, false},
        {"too many points halve", 200, 91, {100, 100}, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        TearDown();
        SetUp();
        WriteClusterConfig(1);
        OpenGdf({1});
        AllLog log;
        Chain(t.edges, t.pointsEach);
        ASSERT_TRUE(RunClusterer());
        const std::vector<ClusterRow> rows = Clusters();
        ASSERT_EQ(rows.size(), t.clusterSizes.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].edges, t.clusterSizes[i]) << i;
            EXPECT_EQ(rows[i].number, int(100 + i));
            EXPECT_EQ(rows[i].country, 49);
        }
        EXPECT_EQ(log.HasPrefix("Splitting cluster due to too many points"), t.splitLogged);
        EXPECT_TRUE(log.Contains(std::to_string(t.clusterSizes.size()) + " clusters created."));
        EXPECT_TRUE(log.Contains("Export zone is GermanySouth, cluster number start is 100."));
        EXPECT_TRUE(log.Contains("Country code DEU has " + std::to_string(t.clusterSizes.size()) + " cluster."));
    }
}

TEST_F(ClustererTest, ShapePointLimit)
{
    // 255 edges in a ring (255 nodes): 70 points each, the first `extra` with 71.
    const struct {
        int extra;
        int points;
        std::vector<size_t> sizes;
    } cases[] = {{150, 18000, {255}}, {151, 18001, {127, 128}}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.points);
        TearDown();
        SetUp();
        WriteClusterConfig(1);
        OpenGdf({1});
        AllLog log;
        Ring(255, 70, t.extra);
        ASSERT_TRUE(RunClusterer());
        std::vector<size_t> sizes;
        for (const ClusterRow& r : Clusters())
            sizes.push_back(r.edges);
        EXPECT_EQ(sizes, t.sizes);
        EXPECT_EQ(log.Contains("Splitting cluster due to too many points (18001)."), t.points == 18001);
    }
}

TEST_F(ClustererTest, SingleEdgeOverThePointLimitIsAClusterOfItsOwn)
{
    WriteClusterConfig(1);
    OpenGdf({1});
    AllLog log;
    auto edges = Chain(1, 18001);
    ASSERT_TRUE(RunClusterer());
    const std::vector<ClusterRow> rows = Clusters();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].edges, 1u);
    EXPECT_EQ(rows[0].nodes, 2u);
    EXPECT_FALSE(log.HasPrefix("Splitting cluster"));
    EXPECT_TRUE(log.HasPrefix("Warning: Routing edge"));
    EXPECT_FALSE(Load(edges[0]).m_cluster.isNull());
}

TEST_F(ClustererTest, SharedNodeBelongsToTheFirstHalf)
{
    WriteClusterConfig(1);
    OpenGdf({1});
    auto edges = Chain(256);
    ASSERT_TRUE(RunClusterer());
    // The chain splits by x: edges 0..127 (nodes 0..128) first, then 128..255.
    const DbRoutingCluster first = Load(Load(edges[0]).m_cluster);
    const DbRoutingCluster second = Load(Load(edges[255]).m_cluster);
    EXPECT_EQ(first.m_clusterNumber, 100);
    EXPECT_EQ(second.m_clusterNumber, 101);
    EXPECT_EQ(Load(Load(nodes[128]).m_cluster).m_clusterNumber, 100);
    EXPECT_EQ(Load(Load(nodes[129]).m_cluster).m_clusterNumber, 101);
    EXPECT_EQ(first.m_routingNodes.size(), 129u);
    EXPECT_EQ(second.m_routingNodes.size(), 128u);
    // Every edge and node has its cluster.
    for (const auto& e : edges)
        EXPECT_FALSE(Load(e).m_cluster.isNull());
    for (const auto& n : nodes)
        EXPECT_FALSE(Load(n).m_cluster.isNull());
    // Nodes keep their order of arrival.
    EXPECT_EQ(first.m_routingNodes[0], nodes[0]);
    EXPECT_EQ(first.m_routingNodes[1], nodes[1]);
}

TEST_F(ClustererTest, CountriesLayersAndZones)
{
    WriteClusterConfig(2);
    OpenGdf({1, 5});
    AllLog log;
    EdgeSpec s;
    // Zone 1, layer 0: an edge without country, then AUT, then DEU: the first group takes the
    // country-less edge and becomes AUT's; DEU makes a second group.
    s.country = "";
    auto n0 = Node(0, 0), n1 = Node(100, 0), n2 = Node(200, 0), n3 = Node(300, 0);
    auto noCountry = Edge(n0, n1, s);
    s.country = "AUT";
    auto aut = Edge(n1, n2, s);
    s.country = "DEU";
    auto deu = Edge(n2, n3, s);
    // Zone 1, layer 1 and zone 5, layer 0 and 1.
    s.layer = 1;
    auto l1 = Edge(Node(0, 500), Node(100, 500), s);
    s.zone = 5;
    s.layer = 0;
    auto z5l0 = Edge(Node(0, 900), Node(100, 900), s);
    s.layer = 1;
    auto z5l1 = Edge(Node(0, 990), Node(100, 990), s);

    ASSERT_TRUE(RunClusterer());
    const std::vector<ClusterRow> expected = {
        {0, 100, 2, 3, 43, 1}, {0, 101, 1, 1, 49, 1}, {0, 300, 1, 2, 49, 5},
        {1, 100, 1, 2, 49, 1}, {1, 300, 1, 2, 49, 5},
    };
    EXPECT_EQ(Clusters(), expected);
    EXPECT_EQ(Load(Load(noCountry).m_cluster).m_countryCode, 43);
    EXPECT_EQ(Load(aut).m_cluster, Load(noCountry).m_cluster);
    EXPECT_EQ(Load(Load(z5l1).m_cluster).m_clusterNumber, 300);
    EXPECT_EQ(Load(Load(l1).m_cluster).m_clusterNumber, 100);
    EXPECT_FALSE(Load(deu).m_cluster.isNull());
    EXPECT_FALSE(Load(z5l0).m_cluster.isNull());
    EXPECT_TRUE(log.Contains("Clustering layer 1 ..."));
    EXPECT_TRUE(log.Contains("Export zone is Austria, cluster number start is 300."));
    EXPECT_TRUE(log.Contains("Country code AUT has 1 cluster."));
}

TEST_F(ClustererTest, FailuresAndReports)
{
    // A zone whose edges have no country: the group is reported and split with country 0.
    {
        WriteClusterConfig(1);
        OpenGdf({1});
        EdgeSpec s;
        s.country = "";
        Chain(3, 2, s);
        Asserts a;
        EXPECT_TRUE(RunClusterer());
        EXPECT_EQ(a.Count(), 2u); // the group's country, the missing country record
        ASSERT_EQ(Clusters().size(), 1u);
        EXPECT_EQ(Clusters()[0].country, 0);
    }
    // More clusters than the zone owns: zone 4 has one number, 256 edges need two.
    {
        TearDown();
        SetUp();
        WriteClusterConfig(1);
        OpenGdf({4});
        EdgeSpec s;
        s.zone = 4;
        Chain(256, 2, s);
        Asserts a;
        AllLog log;
        EXPECT_FALSE(RunClusterer());
        EXPECT_EQ(a.Count(), 1u);
        // The user is told which zone is too large, and by how much.
        const std::vector<std::string> told = log.StartingWith("ERROR: Export zone ");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(": layer 0 needs 2 routing clusters, more than the 1 cluster numbers of the zone."),
                  std::string::npos)
            << told[0];
    }
    // Without ID provider or without configuration record nothing is clustered.
    {
        TearDown();
        SetUp();
        OpenGdf({1});
        Chain(2);
        Asserts a;
        DivideAndConquerClusterer none;
        EXPECT_FALSE(none.Run());
        EXPECT_FALSE(RunClusterer()); // no DbClusterConfig
        EXPECT_EQ(a.Count(), 2u);
        EXPECT_TRUE(Clusters().empty());
    }
}

TEST_F(ClustererTest, PlacedEdgesAndNodesStay)
{
    WriteClusterConfig(1);
    OpenGdf({1});
    auto edges = Chain(2);
    // A layer-0 edge and its start node already in a cluster (as the border connection leaves them).
    DbRoutingCluster placed(0, 555, 0, false, 1);
    auto placedRef = insert(placed);
    DbRoutingEdge e0 = Load(edges[0]);
    e0.m_cluster = placedRef;
    update(edges[0], e0);
    DbRoutingNode n0 = Load(nodes[0]);
    n0.m_cluster = placedRef;
    update(nodes[0], n0);
    ASSERT_TRUE(RunClusterer());
    EXPECT_EQ(Load(edges[0]).m_cluster, placedRef);
    EXPECT_EQ(Load(nodes[0]).m_cluster, placedRef);
    const DbRoutingCluster made = Load(Load(edges[1]).m_cluster);
    EXPECT_EQ(made.m_clusterNumber, 100);
    EXPECT_EQ(made.m_routingEdges.size(), 1u);
    EXPECT_EQ(made.m_routingNodes.size(), 2u); // nodes 1 and 2
}

TEST_F(ClustererTest, CallBeforeTheReferencesAreWritten)
{
    // 300 edges: two clusters (150 each), both inserted before the call; no edge or node has
    // its cluster yet then. Later runs without a call set call nothing.
    WriteClusterConfig(1);
    OpenGdf({1});
    auto edges = Chain(300);
    int calls = 0;
    size_t clustersAtCall = 0;
    bool edgeClusteredAtCall = true, nodeClusteredAtCall = true;
    DivideAndConquerClusterer c;
    c.SetIDProvider(&ranges);
    c.SetBeforeWrites([&] {
        ++calls;
        clustersAtCall = qvftest::AllRecords<DbRoutingCluster>().size();
        edgeClusteredAtCall = !Load(edges[299]).m_cluster.isNull();
        nodeClusteredAtCall = !Load(nodes[0]).m_cluster.isNull();
    });
    ASSERT_TRUE(c.Run());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(clustersAtCall, 2u);
    EXPECT_FALSE(edgeClusteredAtCall);
    EXPECT_FALSE(nodeClusteredAtCall);
    EXPECT_FALSE(Load(edges[299]).m_cluster.isNull());
    EXPECT_FALSE(Load(nodes[0]).m_cluster.isNull());
    c.SetBeforeWrites(nullptr);
    ASSERT_TRUE(c.Run());
    EXPECT_EQ(calls, 1);
}

TEST_F(ClustererTest, DeferredNodeClustersAreHandedOverUnwritten)
{
    // A chain of 256 edges halves by x: nodes 0..128 go to cluster 100, 129..256 to 101 (as in
    // SharedNodeBelongsToTheFirstHalf). Deferred, the nodes keep a NULL cluster and the list
    // names the clusters by node reference; the edges are written as ever.
    WriteClusterConfig(1);
    OpenGdf({1});
    auto edges = Chain(256);
    DivideAndConquerClusterer c;
    c.SetIDProvider(&ranges);
    c.DeferNodeClusters(true);
    ASSERT_TRUE(c.Run());
    const std::vector<oid_t> given = c.TakeNodeClusters();
    EXPECT_TRUE(c.TakeNodeClusters().empty()); // handed over once
    const DbRoutingCluster first = Load(Load(edges[0]).m_cluster);
    const DbRoutingCluster second = Load(Load(edges[255]).m_cluster);
    EXPECT_EQ(first.m_clusterNumber, 100);
    EXPECT_EQ(second.m_clusterNumber, 101);
    const struct {
        size_t node;
        oid_t cluster;
    } cases[] = {{0, Load(edges[0]).m_cluster.getOid()},
                 {128, Load(edges[0]).m_cluster.getOid()},
                 {129, Load(edges[255]).m_cluster.getOid()},
                 {256, Load(edges[255]).m_cluster.getOid()}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.node);
        const oid_t ref = nodes[t.node].getOid();
        ASSERT_LT(ref, given.size());
        EXPECT_EQ(given[ref], t.cluster);
        EXPECT_TRUE(Load(nodes[t.node]).m_cluster.isNull());
    }
    EXPECT_EQ(given[0], 0u); // the null reference names no node
    // The cluster records list their nodes as ever.
    EXPECT_EQ(first.m_routingNodes.size(), 129u);
    EXPECT_EQ(second.m_routingNodes.size(), 128u);
}

TEST_F(ClustererTest, EdgesOrderedByDrawingCategoryThenReference)
{
    WriteClusterConfig(1);
    OpenGdf({1});
    EdgeSpec s;
    auto a = Node(0, 0), b = Node(100, 0), c = Node(200, 0), d = Node(300, 0);
    s.drawingCategory = 3;
    auto e1 = Edge(a, b, s);
    s.drawingCategory = 1;
    auto e2 = Edge(b, c, s);
    s.drawingCategory = 3;
    auto e3 = Edge(c, d, s);
    ASSERT_TRUE(RunClusterer());
    const DbRoutingCluster made = Load(Load(e1).m_cluster);
    ASSERT_EQ(made.m_routingEdges.size(), 3u);
    EXPECT_EQ(made.m_routingEdges[0], e2);
    EXPECT_EQ(made.m_routingEdges[1], e1);
    EXPECT_EQ(made.m_routingEdges[2], e3);
}
} // namespace

namespace {
TEST_F(ClustererTest, MissingNodesAndGuidanceEdgesAreLeftOut)
{
    WriteClusterConfig(1);
    OpenGdf({1});
    const dbReference<DbRoutingNode> n0 = Node(0, 0), n1 = Node(100, 0);
    EdgeSpec s;
    s.drawingCategory = 1;
    const dbReference<DbRoutingEdge> first = Edge(n0, n1, s);
    // An edge to node 999, which is not stored; its first guidance edge (9999) is not stored
    // either, the second one has drawing category 2.
    DbGuidanceEdge g;
    g.m_coordList = {DbCoord(100, 0), DbCoord(150, 0), DbCoord(200, 0)};
    g.m_drawingCategory = 2;
    const dbReference<DbGuidanceEdge> stored = DbGuidanceEdge::Insert(g);
    DbRoutingEdge e;
    e.m_nodeA = n1;
    e.m_nodeB = dbReference<DbRoutingNode>(999);
    e.m_isoCountryCode = "DEU";
    e.m_exportZone = 1;
    e.m_guidanceEdges = {dbReference<DbGuidanceEdge>(9999), stored};
    e.m_rect = dbRectangle(100, 0, 200, 0);
    const dbReference<DbRoutingEdge> second = insert(e);

    ASSERT_TRUE(RunClusterer());
    const std::vector<ClusterRow> rows = Clusters();
    ASSERT_EQ(rows.size(), 1u);
    const DbRoutingCluster made = Load(Load(first).m_cluster);
    // Without its first guidance edge the second edge sorts as category 0, before the first (1).
    ASSERT_EQ(made.m_routingEdges.size(), 2u);
    EXPECT_EQ(made.m_routingEdges[0], second);
    EXPECT_EQ(made.m_routingEdges[1], first);
    EXPECT_EQ(made.m_routingNodes, (dbArray<dbReference<DbRoutingNode>>{n0, n1}));
    EXPECT_EQ(made.m_rect, dbRectangle(0, 0, 200, 0));
    EXPECT_EQ(Load(second).m_cluster, Load(first).m_cluster);
    EXPECT_EQ(qvftest::AllRecords<DbRoutingNode>().size(), 2u); // node 999 is not made
}
} // namespace

namespace {
TEST_F(ClustererTest, CutsMadeAheadGiveTheClustersOfTheChain)
{
    // 8400 edges in a chain along x. The first cut, at 4032 (4200 less 4200 % 252), leaves a
    // second half of 4368 edges, cut on the pool while the first half is clustered. By hand:
    // 4032 -> 2016 + 2016 -> ... 16 clusters of 252; 4368 -> 2016 (8 x 252) + 2352; 2352 -> 1008
    // (4 x 252) + 1344; 1344 -> 504 (2 x 252) + 840; 840 -> 252 + 588; 588 -> 252 + 336; 336 ->
    // 168 + 168. Each piece after the first shares one node with the cluster before it.
    WriteClusterConfig(1);
    OpenGdf({1});
    const std::vector<dbReference<DbRoutingEdge>> edges = Chain(8400);
    ASSERT_TRUE(RunClusterer());
    std::vector<size_t> sizes(32, 252);
    sizes.push_back(168);
    sizes.push_back(168);
    const std::vector<DbRoutingCluster> made = qvftest::AllRecords<DbRoutingCluster>();
    ASSERT_EQ(made.size(), sizes.size());
    size_t first = 0;
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(made[i].m_clusterNumber, int(100 + i));
        // The edges of a cluster are the next stretch of the chain, in reference order.
        const std::vector<dbReference<DbRoutingEdge>> stretch(edges.begin() + long(first),
                                                              edges.begin() + long(first + sizes[i]));
        EXPECT_EQ(std::vector<dbReference<DbRoutingEdge>>(made[i].m_routingEdges.begin(), made[i].m_routingEdges.end()),
                  stretch);
        first += sizes[i];
    }
    EXPECT_EQ(first, edges.size());
}

TEST_F(ClustererTest, NodesWithCloseOctantsAreFoundForTheEdgeOrder)
{
    WriteClusterConfig(1);
    OpenGdf({1});
    // Arms from a hub node; the octant at the hub is octant A when the arm starts there, else B.
    struct Arm {
        uint8_t octant;
        bool startsAtHub;
    };
    const std::vector<std::vector<Arm>> hubs = {
        {{0, true}, {3, true}, {5, true}},    // no two equal or adjacent
        {{0, true}, {1, true}, {4, true}},    // 0 and 1
        {{0, true}, {4, true}, {7, true}},    // 7 and 0 wrap round
        {{1, true}, {1, true}},               // two arms only
        {{2, false}, {2, false}, {6, false}}, // octant B at the hub: 2 and 2
        {{2, false}, {4, true}, {6, false}},  // A 4, B 2 and 6
    };
    std::vector<oid_t> hubIds;
    int x = 0;
    for (const std::vector<Arm>& arms : hubs) {
        const dbReference<DbRoutingNode> hub = Node(x, 0);
        hubIds.push_back(hub.getOid());
        int y = 100;
        for (const Arm& a : arms) {
            const dbReference<DbRoutingNode> end = Node(x, y);
            y += 100;
            const dbReference<DbRoutingEdge> e = a.startsAtHub ? Edge(hub, end) : Edge(end, hub);
            DbRoutingEdge r = Load(e);
            // The octant at the other end makes the arm's wrong end close to its neighbours.
            r.m_octantA = a.startsAtHub ? a.octant : uint8_t(a.octant + 1);
            r.m_octantB = a.startsAtHub ? uint8_t(a.octant + 1) : a.octant;
            update(e, r);
        }
        x += 1000;
    }
    DivideAndConquerClusterer c;
    c.SetIDProvider(&ranges);
    EXPECT_FALSE(c.HasReadNetwork());
    EXPECT_TRUE(c.TakeCloseOctantNodes().empty());
    ASSERT_TRUE(c.Run());
    EXPECT_TRUE(c.HasReadNetwork());
    EXPECT_EQ(c.TakeCloseOctantNodes(), (std::vector<oid_t>{hubIds[1], hubIds[2], hubIds[4]}));
    EXPECT_TRUE(c.TakeCloseOctantNodes().empty()) << "handed over once";
}
} // namespace

namespace {
// What a clusterer run leaves and hands over, for comparing two runs on equal networks.
struct ClustererOutcome {
    struct Cluster {
        int layer, number, country, zone;
        std::vector<oid_t> edges, nodes;
        bool operator==(const Cluster&) const = default;
    };
    std::vector<Cluster> clusters;
    std::vector<std::pair<oid_t, oid_t>> edgeClusters; // (edge, cluster) of every edge
    std::vector<std::pair<oid_t, oid_t>> nodeClusters; // (node, cluster) of every node
    std::vector<oid_t> closeOctantNodes;
    std::vector<std::vector<oid_t>> facts; // per id up to the last edge and one beyond
    bool readInParts = false;
};

class ClustererPartsTest : public ClustererTest {
protected:
    // A grid of side x side nodes joined by rows and columns of edges (more than two parts of
    // edges at the clusterer's smallest part), with what the scans must carry across the parts:
    // countries in runs (AUT in the middle rows, zone 5, met first by a later part), a second layer,
    // drawing categories, octants, an edge placed already and one outside, and ids missing from
    // every table (edges, nodes and guidance edges removed).
    void BuildGrid(int side)
    {
        WriteClusterConfig(2);
        std::vector<dbReference<DbRoutingNode>> grid;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                grid.push_back(Node(x * 100, y * 100));
        std::vector<dbReference<DbRoutingEdge>> edges;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                for (const bool across : {true, false}) {
                    if ((across && x + 1 == side) || (!across && y + 1 == side))
                        continue;
                    EdgeSpec s;
                    s.points = 2 + (x + y) % 3;
                    const bool middle = y >= side / 3 && y < 2 * side / 3;
                    s.country = middle ? "AUT" : "DEU";
                    s.zone = middle ? 5 : 1;
                    s.layer = (x * 7 + y) % 11 == 0 ? 1 : 0;
                    s.drawingCategory = uint8_t((x + 2 * y) % 4);
                    const int next = across ? y * side + x + 1 : (y + 1) * side + x;
                    edges.push_back(Edge(grid[size_t(y * side + x)], grid[size_t(next)], s));
                }
        for (size_t i = 0; i < edges.size(); i += 3) {
            DbRoutingEdge e = Load(edges[i]);
            e.m_octantA = uint8_t(i % 8);
            e.m_octantB = uint8_t((i / 3 + 4) % 8);
            update(edges[i], e);
        }
        DbRoutingCluster placed(0, 555, 0, false, 1);
        DbRoutingEdge first = Load(edges[10]);
        first.m_cluster = insert(placed);
        update(edges[10], first);
        DbRoutingEdge outside = Load(edges[20]);
        outside.m_outside = true;
        update(edges[20], outside);
        ProDatabase& db = ProDatabase::Cluster();
        for (const size_t i : {size_t(5), edges.size() / 2, edges.size() / 2 + 1, edges.size() - 40})
            db.RemoveRecord(DbRoutingEdge::DbTable(), edges[i].getOid());
        for (const size_t i : {size_t(3), grid.size() / 2})
            db.RemoveRecord(DbRoutingNode::DbTable(), grid[i].getOid());
        DbRoutingEdge withoutGuidance = Load(edges[100]);
        db.RemoveRecord(DbGuidanceEdge::DbTable(), withoutGuidance.m_guidanceEdges.front().getOid());
    }
    ClustererOutcome RunOn(WorkerPool& pool)
    {
        DivideAndConquerClusterer c;
        c.SetIDProvider(&ranges);
        c.SetWorkerPool(&pool);
        c.KeepEdgeFacts(true);
        ClustererOutcome o;
        EXPECT_TRUE(c.Run());
        o.readInParts = c.ReadInParts();
        o.closeOctantNodes = c.TakeCloseOctantNodes();
        const std::unique_ptr<RoutingEdgeFacts> facts = c.TakeEdgeFacts();
        EXPECT_NE(facts, nullptr);
        for (const DbRoutingCluster& r : qvftest::AllRecords<DbRoutingCluster>()) {
            ClustererOutcome::Cluster k{r.m_layer, r.m_clusterNumber, r.m_countryCode, r.m_exportZone, {}, {}};
            for (const dbReference<DbRoutingEdge>& e : r.m_routingEdges)
                k.edges.push_back(e.getOid());
            for (const dbReference<DbRoutingNode>& n : r.m_routingNodes)
                k.nodes.push_back(n.getOid());
            o.clusters.push_back(k);
        }
        oid_t last = 0;
        {
            dbCursor<DbRoutingEdge> edges;
            if (edges.select() > 0)
                do {
                    o.edgeClusters.emplace_back(edges.currentRef().getOid(), edges->m_cluster.getOid());
                    last = edges.currentRef().getOid();
                } while (edges.next() != nullptr);
        }
        {
            dbCursor<DbRoutingNode> nodes;
            if (nodes.select() > 0)
                do
                    o.nodeClusters.emplace_back(nodes.currentRef().getOid(), nodes->m_cluster.getOid());
                while (nodes.next() != nullptr);
        }
        for (oid_t id = 0; facts != nullptr && id <= last + 1; ++id) {
            const RoutingEdgeFacts::Edge& f = facts->Get(id);
            o.facts.push_back({f.present, f.forward, f.backward, f.ramp, f.roundabout, f.nodeA, f.nodeB, f.cluster,
                               f.cloneOf});
        }
        return o;
    }
    // A fresh cluster database, as SetUp leaves it.
    void Reopen()
    {
        ProDatabase::Cluster().close();
        std::remove(clusterPath.c_str());
        ASSERT_TRUE(ProDatabase::Cluster().open(clusterPath, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        ProDatabase::Cluster().BindRecordClasses();
        AddCountry(49, "DEU");
        AddCountry(43, "AUT");
    }
};

TEST_F(ClustererPartsTest, NetworkReadInPartsOnThePoolGivesWhatOneScanGives)
{
    OpenGdf({1, 5});
    constexpr int kSide = 66; // 8,580 edges
    BuildGrid(kSide);
    WorkerPool threads(3);
    const ClustererOutcome parted = RunOn(threads);
    Reopen();
    BuildGrid(kSide);
    WorkerPool none(0);
    const ClustererOutcome single = RunOn(none);

    EXPECT_TRUE(parted.readInParts);
    EXPECT_FALSE(single.readInParts);
    ASSERT_GT(single.clusters.size(), 30u);
    EXPECT_EQ(parted.clusters, single.clusters);
    EXPECT_EQ(parted.edgeClusters, single.edgeClusters);
    EXPECT_EQ(parted.nodeClusters, single.nodeClusters);
    EXPECT_EQ(parted.closeOctantNodes, single.closeOctantNodes);
    EXPECT_FALSE(single.closeOctantNodes.empty());
    EXPECT_EQ(parted.facts, single.facts);
    // The runs placed the edges of both countries and layers; the placed and the outside edge
    // kept theirs.
    std::set<std::pair<int, int>> kinds;
    for (const ClustererOutcome::Cluster& k : single.clusters)
        kinds.insert({k.layer, k.country});
    EXPECT_EQ(kinds, (std::set<std::pair<int, int>>{{0, 0}, {0, 43}, {0, 49}, {1, 43}, {1, 49}}));
    size_t unplaced = 0;
    for (const auto& [edge, cluster] : single.edgeClusters)
        unplaced += cluster == 0 ? 1 : 0;
    EXPECT_EQ(unplaced, 1u);
}
} // namespace

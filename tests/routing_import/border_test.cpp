// The border connection against a scripted border agent: matching, pairing, outside references,
// what the store returns and what it fails to return.

#include <gtest/gtest.h>

#include <functional>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "DatabaseInterface/PermStorImpl/BorderImpl/PSTBorderAgent.h"
#include "DatabaseInterface/PermStorImpl/PSTControl.h"
#include "Import/RoutingGuidanceFI/BorderConnector.h"
#include "Import/RoutingGuidanceFI/BorderNodeInfo.h"
#include "RoutingTestDb.h"
#include "TestNetwork.h"
#include "tests/common/AllRecords.h"
#include "tests/common/NamesOnlyLineProxy.h"

namespace {
// A border point in plain numbers: zone, cluster and number for the node of side 1, the node of
// side 2 and the edge. The order matters because the tests fill it by position: {1, 100, 3, 9,
// 900, 7, 1, 100, 4, ...} is node 3 in cluster 100 of zone 1, node 7 in cluster 900 of zone 9, and
// edge 4 in cluster 100 of zone 1.
struct StoredPoint {
    uint32_t zone1, cluster1, node1, zone2, cluster2, node2, edgeZone, edgeCluster, edge;
    std::vector<PSTPosition> positions;
};

// Allocates a new record on each call and keeps no pointer to it. Node and edge numbers are
// narrowed to 8 bits, so 255 is the highest a test can use.
PSTBorderPoint* MakePoint(const StoredPoint& s)
{
    PSTBorderPoint* p = new PSTBorderPoint;
    p->m_node1.m_exportZone = s.zone1;
    p->m_node1.m_clusterNumber = s.cluster1;
    p->m_node1.m_nodeNumber = uint8_t(s.node1);
    p->m_node2.m_exportZone = s.zone2;
    p->m_node2.m_clusterNumber = s.cluster2;
    p->m_node2.m_nodeNumber = uint8_t(s.node2);
    p->m_edge.m_exportZone = s.edgeZone;
    p->m_edge.m_clusterNumber = s.edgeCluster;
    p->m_edge.m_edgeNumber = uint8_t(s.edge);
    for (const PSTPosition& pos : s.positions)
        p->m_positions.Add(pos);
    return p;
}

// The arguments of one AddBorderPoint call. The names are copied into strings, so a test can
// compare them after the run whatever became of the caller's pointers.
struct AddCall {
    int32_t x, y, level;
    uint32_t zone1, zone2;
    std::vector<std::string> names1, names2;
    std::string source;
};

// A border agent that answers from the test's lists.
class ScriptedAgent : public PSTBorderAgent {
public:
    // Hands out the whole list whatever zones are asked for, and only records the zones. With
    // failReads set the points are still delivered; the failure shows in LastCallSucceeded alone.
    void GetBorderPoints(const VyArray<uint32_t>& zones, VyArray<PSTBorderPoint*>& result) override
    {
        for (int i = 0; i < zones.GetSize(); ++i)
            askedZones.push_back(zones[i]);
        for (const StoredPoint& s : stored)
            result.Add(MakePoint(s));
        last = !failReads;
    }
    PSTBorderPoint* AddBorderPoint(int32_t x, int32_t, int32_t y, int32_t, int32_t level, uint32_t zone1,
                                   uint32_t zone2, const VyArray<const char*>& names1,
                                   const VyArray<const char*>& names2, const char* source) override
    {
        AddCall c{x, y, level, zone1, zone2, {}, {}, source};
        for (int i = 0; i < names1.GetSize(); ++i)
            c.names1.push_back(names1[i]);
        for (int i = 0; i < names2.GetSize(); ++i)
            c.names2.push_back(names2[i]);
        calls.push_back(c);
        last = answer != nullptr;
        // The call is already in the list, so size less one is its index from zero: the first
        // added point is answered with n = 0.
        return answer ? MakePoint(answer(c, int(calls.size()) - 1)) : nullptr;
    }
    // Does nothing and leaves `last` as the previous call set it.
    void UpdateBorderPoint(int32_t, int32_t, int32_t, uint32_t, uint32_t, const VyArray<const char*>&,
                           const VyArray<const char*>&, uint32_t) override
    {
    }
    bool LastCallSucceeded() const override { return last; }

    std::vector<StoredPoint> stored;
    bool failReads = false;
    std::function<StoredPoint(const AddCall&, int)> answer; // null: the store fails
    std::vector<AddCall> calls;
    std::vector<uint32_t> askedZones;
    bool last = true;
};

// The agent is a member handed out by address, so the store must live as long as a connector uses
// it. Assigning a fresh ScriptedStore clears the script and the recorded calls in one step.
class ScriptedStore : public PSTControl {
public:
    bool Open() override { return true; }
    void Close() override {}
    void ReleaseAgents() override {}
    PSTBorderAgent* GetBorderAgent() override { return &agent; }
    PSTCountryAgent* GetCountryAgent() override { return nullptr; }
    ScriptedAgent agent;
};

// The numbers a store would give: node 1 and the edge in zone1's cluster, node 2 in zone2's.
StoredPoint Numbered(const AddCall& c, int n)
{
    // For zones 1 and 5 and n = 0 this gives node 0 in cluster 100, node 0 in cluster 500 and edge
    // 0 in cluster 100. The position is the one asked for.
    return {c.zone1,     100 * c.zone1, uint32_t(n),   c.zone2,     100 * c.zone2,
            uint32_t(n), c.zone1,       100 * c.zone1, uint32_t(n), {{c.x, c.y, int8_t(c.level)}}};
}

// Write fills `points`, `nodes` and `list`, Run hands the list and the scripted store to a
// connector, and BorderEdges reads back what was made. `points` and `nodes` only grow, so a test
// that calls Write again must clear them first.
class BorderTest : public RoutingDbTest {
protected:
    // A border junction of the zone with a road to an inner junction; its routing node and
    // BorderNodeInfo are made like the road creation makes them.
    struct Border {
        int32_t x, y, zone;
        uint8_t z = 0;
        const char* name = nullptr;
    };
    // Works in two passes: the GDF records are built and opened first, because the cursors of the
    // second pass read them. The nodes are inserted in the order of `borders`, so nodes[i] belongs
    // to borders[i].
    void Write(const std::vector<Border>& borders, const std::vector<int32_t>& zones)
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TestNetwork net(b);
        for (const Border& d : borders) {
            auto p = net.Junction(d.x, d.y, d.zone, true, d.z);
            std::vector<dbReference<DbSegmentedAttribute>> attrs;
            if (d.name)
                attrs.push_back(b.Attribute({GDFBuilder::NameField("ON", b.Name(d.name, "GER"))}));
            // The inner junction lies 10 units off in x and y and is not put into `points`, so it
            // gets neither a routing node nor a border record.
            net.Road(p, net.Junction(d.x - 10, d.y - 10, d.zone), d.zone, {}, attrs);
            points.push_back(p);
        }
        OpenGdf(b, zones);
        for (const auto& p : points) {
            dbCursor<DbPointFeature> c;
            c.at(p);
            DbRoutingNode node(*c);
            auto ref = insert(node);
            nodes.push_back(ref);
            list.Add(new BorderNodeInfo(ref, c, &proxies));
        }
    }
    bool Run(const std::string& gdfName = "/data/zones/Europe.gdf")
    {
        BorderConnector connector;
        connector.SetBorderNodes(&list);
        connector.SetPSTControl(&store);
        connector.SetGdfDatabaseName(MrString::FromUtf8(gdfName));
        return connector.Run();
    }
    // Border edges are told from other routing edges by their layer, 7.
    std::vector<DbRoutingEdge> BorderEdges()
    {
        std::vector<DbRoutingEdge> out;
        for (const DbRoutingEdge& e : qvftest::AllRecords<DbRoutingEdge>())
            if (e.m_layer == 7)
                out.push_back(e);
        return out;
    }
    // Deletes the records no run has consumed. Emptying the list afterwards matters, because some
    // tests call TearDown themselves and the framework calls it again at the end: pointers left in
    // the list would be deleted twice.
    void TearDown() override
    {
        for (int i = 0; i < list.GetSize(); ++i)
            delete list[i];
        list.RemoveAll();
        RoutingDbTest::TearDown();
    }

    ScriptedStore store;
    NamesOnlyProxyFactory proxies;
    VyArray<BorderNodeInfo*> list;
    std::vector<dbReference<DbPointFeature>> points;
    std::vector<dbReference<DbRoutingNode>> nodes;
};

// x and y may each be off by one, even both at once, as (1001,999) shows for a node at
// (1000,1000); 1002 is too far. Level and zone must be equal.
TEST_F(BorderTest, MatchingWithinOne)
{
    const struct {
        PSTPosition at;
        uint32_t zone;
        bool match;
    } cases[] = {
        {{1001, 999, 0}, 1, true},   {{999, 1001, 0}, 1, true},  {{1000, 1000, 0}, 1, true},
        {{1002, 1000, 0}, 1, false}, {{1000, 998, 0}, 1, false}, {{1000, 1000, 1}, 1, false},
        {{1000, 1000, 0}, 5, false},
    };
    Write({{1000, 1000, 1}}, {1, 5});
    BorderConnector connector;
    connector.SetBorderNodes(&list);
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.at.m_x) + "," + std::to_string(t.at.m_y) + "," + std::to_string(t.at.m_z));
        VyArray<PSTPosition> positions;
        positions.Add({5000, 5000, 0}); // a first position matching nothing
        positions.Add(t.at);
        dbReference<DbRoutingNode> node;
        int index = -1;
        EXPECT_EQ(connector.FindBorderNode(positions, t.zone, node, index), t.match);
        if (t.match) {
            EXPECT_EQ(node, nodes[0]);
            // The index is the place in the border list. It starts at -1, so a match that failed
            // to set it would show.
            EXPECT_EQ(index, 0);
        }
    }
}

TEST_F(BorderTest, PairsOnlyAcrossZones)
{
    // Same position in zones 1 and 5: a pair; same position twice in zone 1: no pair; a lone node.
    Write({{0, 0, 1, 0, "Hauptstrasse"}, {0, 0, 5, 0, "Wiener Strasse"}, {3000, 0, 1}, {3000, 0, 1}, {6000, 0, 5}},
          {1, 5});
    // Without an answer function the agent fails every add, and the run with it.
    store.agent.answer = Numbered;
    AllLog log;
    EXPECT_TRUE(Run());
    ASSERT_EQ(store.agent.calls.size(), 1u);
    const AddCall& c = store.agent.calls[0];
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.zone1, 1u);
    EXPECT_EQ(c.zone2, 5u);
    EXPECT_EQ(c.names1, std::vector<std::string>{"Hauptstrasse"});
    EXPECT_EQ(c.names2, std::vector<std::string>{"Wiener Strasse"});
    EXPECT_EQ(c.source, "Europe.gdf");
    EXPECT_EQ(store.agent.askedZones, (std::vector<uint32_t>{1, 5}));
    EXPECT_TRUE(log.Contains("BorderConnector: 1 border points added to permanent DB."));
    EXPECT_TRUE(list.IsEmpty());
    // One border edge between the two real nodes, in the clusters the store named.
    const std::vector<DbRoutingEdge> edges = BorderEdges();
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].m_nodeA, nodes[0]);
    EXPECT_EQ(edges[0].m_nodeB, nodes[1]);
    EXPECT_EQ(edges[0].m_avgSpeedAtoB, 2);
    EXPECT_EQ(edges[0].m_exportZone, 1);
    // The edge and node 1 go to the cluster of zone 1, 100 * 1, and node 2 to that of zone 5, 100
    // * 5.
    EXPECT_EQ(Load(edges[0].m_cluster).m_clusterNumber, 100);
    EXPECT_EQ(Load(Load(nodes[1]).m_cluster).m_clusterNumber, 500);
    // The lone and the same-zone nodes leave no trace.
    for (size_t i = 2; i < nodes.size(); ++i) {
        EXPECT_TRUE(Load(nodes[i]).m_cluster.isNull());
        EXPECT_TRUE(Load(nodes[i]).m_meetingEdges.empty());
    }
}

TEST_F(BorderTest, StoredPointsOfOtherRunsGiveOutsideReferences)
{
    Write({{0, 0, 1}}, {1});
    // Node 1 here in zone 1; node 2 and, in the second point, the edge in zone 9 of another run.
    store.agent.stored = {
        {1, 100, 3, 9, 900, 7, 1, 100, 4, {{0, 1, 0}}},
        {9, 0x7FFFF, 255, 1, 100, 5, 9, 0x7FFFF, 254, {{7000, 0, 0}}},
        {1, 100, 6, 9, 900, 8, 1, 100, 6, {}}, // without positions: skipped
    };
    // Created before the run so that it counts the empty slots reported during it.
    Asserts a;
    EXPECT_FALSE(Run()); // the numbers leave empty slots in cluster 100
    const std::vector<DbRoutingEdge> edges = BorderEdges();
    ASSERT_EQ(edges.size(), 2u);
    // First: the real node found within 1, the outside node (7, 900, 7), the edge at 100#4.
    EXPECT_EQ(edges[0].m_nodeA, nodes[0]);
    const DbRoutingNode out1 = Load(edges[0].m_nodeB);
    EXPECT_TRUE(out1.m_outside);
    EXPECT_EQ(out1.m_sourceType, 4);
    // 7 << 29 | 900 << 8 | 7, where 900 is 0x384: the layer, the cluster number and the node
    // number packed into one value.
    EXPECT_EQ(out1.m_targetId, 0xE0038407u);
    EXPECT_FALSE(edges[0].m_outside);
    const DbRoutingCluster c100 = Load(edges[0].m_cluster);
    EXPECT_EQ(c100.m_clusterNumber, 100);
    // Second: a placeholder of zone 1 at node number 5, the edge outside at the highest numbers.
    const DbRoutingNode placeholder = Load(edges[1].m_nodeB);
    // The source type tells the two made-up nodes apart: 3 for a placeholder in a zone of this
    // run, 4 for a node outside it.
    EXPECT_EQ(placeholder.m_sourceType, 3);
    EXPECT_EQ(placeholder.m_manoeuvre, 0);
    EXPECT_EQ(placeholder.m_coord, DbCoord(7000, 0));
    EXPECT_TRUE(edges[1].m_outside);
    EXPECT_EQ(edges[1].m_targetId, 0xE7FFFFFEu); // 7 << 29 | 0x7FFFF << 8 | 254
    // Differs from the edge's id only in the last byte, 255 for the node against 254 for the edge.
    EXPECT_EQ(Load(edges[1].m_nodeA).m_targetId, 0xE7FFFFFFu);
    // The cluster holds node 3 and 5 and edge 4; the slots between stay empty and are reported.
    const DbRoutingCluster cluster = Load(edges[0].m_cluster);
    // A slot's index is the stored number, so the highest number sets the size: node 5 needs six
    // slots, edge 4 needs five.
    ASSERT_EQ(cluster.m_routingNodes.size(), 6u);
    EXPECT_EQ(cluster.m_routingNodes[3], nodes[0]);
    EXPECT_EQ(cluster.m_routingNodes[5], edges[1].m_nodeB);
    ASSERT_EQ(cluster.m_routingEdges.size(), 5u);
    EXPECT_EQ(a.Count(), 4u + 4u); // empty node slots 0, 1, 2, 4; empty edge slots 0..3
}

TEST_F(BorderTest, ClusterNumbersBeyondNineteenBitsFailTheStep)
{
    // Each of the three cluster numbers of a stored point in turn one beyond 19 bits: that point
    // connects nothing and is named; the good point beside it is connected; the step fails.
    const struct {
        const char* what;
        int field; // 0 node of side 1, 1 node of side 2, 2 edge
    } cases[] = {{"node cluster of side 1", 0}, {"node cluster of side 2", 1}, {"edge cluster", 2}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // The cases share one test body, so the databases are reopened by hand for each. The store
        // and the two vectors belong to this fixture and have to be reset separately.
        TearDown();
        SetUp();
        store = ScriptedStore();
        points.clear();
        nodes.clear();
        Write({{0, 0, 1}, {0, 4000, 1}}, {1});
        StoredPoint bad{1, 100, 1, 9, 900, 1, 9, 900, 1, {{0, 4000, 0}}};
        // Pointers to the three cluster numbers let the case's `field` choose which one to spoil.
        // 0x80000 is 524288, one more than the highest 19-bit value 0x7FFFF.
        uint32_t* numbers[] = {&bad.cluster1, &bad.cluster2, &bad.edgeCluster};
        *numbers[t.field] = 0x80000;
        // The good point uses number 0 throughout, so its clusters have no gaps and the count of
        // reports stays 0.
        store.agent.stored = {{1, 100, 0, 9, 900, 0, 9, 900, 0, {{0, 0, 0}}}, bad};
        AllLog log;
        Asserts a;
        EXPECT_FALSE(Run());
        EXPECT_EQ(a.Count(), 0u); // no empty slot: the refusal alone fails the step
        EXPECT_TRUE(log.Contains(std::string("ERROR: Border cluster 524288 (") + t.what +
                                 " of the border point at x=0, y=4000) does not fit the 19 bits of a cluster number!"));
        const std::vector<DbRoutingEdge> edges = BorderEdges();
        ASSERT_EQ(edges.size(), 1u);
        EXPECT_EQ(edges[0].m_nodeA, nodes[0]);
        EXPECT_TRUE(Load(nodes[1]).m_cluster.isNull());
        EXPECT_TRUE(list.IsEmpty());
    }
}

TEST_F(BorderTest, ConnectingTheSameStoreTwiceGivesTheSameLayer)
{
    const std::vector<StoredPoint> stored = {{1, 100, 0, 5, 500, 0, 1, 100, 0, {{0, 0, 0}}},
                                             {1, 100, 1, 5, 500, 1, 1, 100, 1, {{0, 2000, 0}}}};
    std::string dumps[2];
    for (int run = 0; run < 2; ++run) {
        TearDown();
        SetUp();
        points.clear();
        nodes.clear();
        Write({{0, 0, 1}, {0, 0, 5}, {0, 2000, 1}, {0, 2000, 5}}, {1, 5});
        store.agent.stored = stored;
        // A null answer makes any add fail, so a successful run proves that the stored points used
        // up both pairs.
        store.agent.answer = nullptr; // nothing left to add
        EXPECT_TRUE(Run());
        for (const DbRoutingCluster& c : qvftest::AllRecords<DbRoutingCluster>()) {
            // Writes a line per cluster: its number, the y of each node in slot order, and the
            // number of edges. Cluster 500 shows 0 edges because both stored edges are numbered in
            // cluster 100.
            dumps[run] += std::to_string(c.m_clusterNumber) + ":";
            for (const auto& n : c.m_routingNodes)
                dumps[run] += " " + std::to_string(Load(n).m_coord.m_y);
            dumps[run] += " /" + std::to_string(c.m_routingEdges.size()) + "\n";
        }
    }
    EXPECT_EQ(dumps[0], "100: 0 2000 /2\n500: 0 2000 /0\n");
    EXPECT_EQ(dumps[0], dumps[1]);
}

// In the second case nothing is stored and the read reports failure, yet the pair is still added
// and gives its edge; only the result of the run is false. The third shows that an answer with a
// position far from the pair neither fails the run nor prevents the edge.
TEST_F(BorderTest, StoreFailuresFailTheRunAndEmptyTheList)
{
    const struct {
        const char* name;
        bool failReads;
        bool farAnswer; // the store answers a point nowhere near the pair
        bool ok;
        size_t borderEdges;
    } cases[] = {
        {"adding fails", false, false, false, 0},
        {"reading fails", true, true, false, 1},
        {"answer elsewhere", false, true, true, 1},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        TearDown();
        SetUp();
        store = ScriptedStore();
        points.clear();
        nodes.clear();
        Write({{0, 0, 1}, {0, 0, 5}}, {1, 5});
        store.agent.failReads = t.failReads;
        if (t.farAnswer)
            store.agent.answer = [](const AddCall& c, int n) {
                StoredPoint p = Numbered(c, n);
                p.positions = {{90000, 90000, 0}};
                return p;
            };
        EXPECT_EQ(Run(), t.ok);
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(BorderEdges().size(), t.borderEdges);
    }
}

// Both slash and backslash separate, and the last of either kind counts:
// "relative/dir\mixed/x.gdf" gives "x.gdf". A name without a separator is returned whole, and one
// that ends in a separator gives an empty string.
TEST(BorderConnectorNames, SourceNameIsTheLastPathComponent)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"/data/gdf/Europe.gdf", "Europe.gdf"},
                 {"D:\\gdf\\eu\\Europe.gdf", "Europe.gdf"},
                 {"\\Europe.gdf", "Europe.gdf"},
                 {"Europe.gdf", "Europe.gdf"},
                 {"relative/dir\\mixed/x.gdf", "x.gdf"},
                 {"", ""},
                 {"ends/with/", ""}};
    for (const auto& t : cases)
        EXPECT_EQ(BorderConnector::SourceName(t.in), t.out) << t.in;
    uint32_t id = 1;
    EXPECT_TRUE(BorderConnector::TargetId(300, 1, id));
    // 300 is 0x12C, so 7 << 29 | 0x12C << 8 | 1 is 0xE0012C01.
    EXPECT_EQ(id, 0xE0012C01u);
    EXPECT_TRUE(BorderConnector::TargetId(0x7FFFF, 255, id));
    EXPECT_EQ(id, 0xE7FFFFFFu);
    EXPECT_FALSE(BorderConnector::TargetId(0x80000, 1, id));
    // A refused number sets the id to 0 instead of leaving the value of the call before.
    EXPECT_EQ(id, 0u);
}
} // namespace

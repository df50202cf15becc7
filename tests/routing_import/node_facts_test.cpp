// The edge facts and point features the node steps read once (RoutingEdgeFacts, PointFeatureUses),
// the meeting-edge order from given cluster membership, and step 2 of the connection matrices in
// both of its forms: node by node through cursors (a flavour with a node hook) and on the nodes
// and edges read once (a flavour without one); both must write the same nodes.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <set>
#include <memory>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "Import/RoutingGuidanceFI/DivideAndConquerClusterer.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeFacts.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/ConnectionMatrixBuilderFDTA.h"
#include "RoutingTestDb.h"
#include "TestNetwork.h"
#include "TestRoutingHandlerFD.h"
#include "tests/common/AllRecords.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/WorkerPool.h"

namespace {
typedef dbReference<DbRoutingEdge> EdgeRef;
typedef dbReference<DbRoutingNode> NodeRef;

NodeRef PlainNode(int32_t x, int32_t y, const dbReference<DbRoutingCluster>& cluster = {})
{
    DbRoutingNode n;
    n.m_coord = DbCoord(x, y);
    n.m_sourceType = 3; // no GDF junction behind it
    n.m_cluster = cluster;
    return insert(n);
}

dbReference<DbRoutingCluster> Cluster(int32_t number)
{
    DbRoutingCluster c;
    c.m_clusterNumber = number;
    return insert(c);
}

class NodeFactsTest : public RoutingDbTest {
protected:
    void SetUp() override
    {
        RoutingDbTest::SetUp();
        SetAssertionAbort(false);
    }
    static void Change(const EdgeRef& r, const std::function<void(DbRoutingEdge&)>& f)
    {
        DbRoutingEdge e = Load(r);
        f(e);
        update(r, e);
    }

    // Nodes a, b, c and the edges ab (two-way ramp), bc (one-way roundabout edge), ca (open
    // from B to A only) and plain (a to c), made a clone of ca in cluster k with a second
    // guidance edge that is a ramp and a dangling third one.
    struct Triangle {
        NodeRef a, b, c;
        EdgeRef ab, bc, ca, plain;
        dbReference<DbRoutingCluster> k;
    };
    static Triangle MakeTriangle()
    {
        Triangle t;
        t.a = PlainNode(0, 0), t.b = PlainNode(1000, 0), t.c = PlainNode(0, 1000);
        EdgeSpec ramp;
        ramp.ramp = true;
        EdgeSpec oneWay;
        oneWay.speedBA = 0;
        oneWay.roundabout = true;
        EdgeSpec against;
        against.speedAB = 0;
        t.ab = Edge(t.a, t.b, ramp), t.bc = Edge(t.b, t.c, oneWay), t.ca = Edge(t.c, t.a, against);
        t.plain = Edge(t.a, t.c);
        t.k = Cluster(7);
        Change(t.plain, [&](DbRoutingEdge& e) {
            e.m_cloneOf = t.ca;
            e.m_cluster = t.k;
            DbGuidanceEdge g;
            g.m_coordList = {DbCoord(0, 0), DbCoord(0, 1000)};
            g.m_ramp = true;
            e.m_guidanceEdges.push_back(DbGuidanceEdge::Insert(g));
            e.m_guidanceEdges.push_back(dbReference<DbGuidanceEdge>(9999));
        });
        return t;
    }
    struct FactCase {
        const char* name;
        EdgeRef edge;
        bool present, forward, backward, ramp, roundabout;
        NodeRef nodeA, nodeB;
        oid_t cluster, cloneOf;
    };
    static void ExpectFacts(const RoutingEdgeFacts& facts, const std::vector<FactCase>& cases)
    {
        for (const FactCase& t : cases) {
            SCOPED_TRACE(t.name);
            const RoutingEdgeFacts::Edge& e = facts.Get(t.edge);
            EXPECT_EQ(e.present, t.present);
            EXPECT_EQ(e.forward, t.forward);
            EXPECT_EQ(e.backward, t.backward);
            EXPECT_EQ(e.ramp, t.ramp);
            EXPECT_EQ(e.roundabout, t.roundabout);
            EXPECT_EQ(e.nodeA, t.nodeA.getOid());
            EXPECT_EQ(e.nodeB, t.nodeB.getOid());
            EXPECT_EQ(e.cluster, t.cluster);
            EXPECT_EQ(e.cloneOf, t.cloneOf);
            EXPECT_EQ(e.IsClone(), t.cloneOf != 0);
        }
    }
};

TEST_F(NodeFactsTest, FactsOfEveryEdge)
{
    OpenGdf({1});
    const Triangle t = MakeTriangle();
    const NodeRef &a = t.a, &b = t.b, &c = t.c;
    const EdgeRef &ab = t.ab, &bc = t.bc, &ca = t.ca;

    RoutingEdgeFacts facts;
    facts.Load();
    EXPECT_EQ(facts.Size(), 4u);
    ExpectFacts(facts, {
                           {"two-way ramp", ab, true, true, true, true, false, a, b, 0, 0},
                           {"one-way roundabout edge", bc, true, true, false, false, true, b, c, 0, 0},
                           {"open only from B to A", ca, true, false, true, false, false, c, a, 0, 0},
                           {"clone in a cluster, ramp by its second guidance edge", t.plain, true, true, true, true,
                            false, a, c, t.k.getOid(), ca.getOid()},
                           {"null reference", EdgeRef(), false, false, false, false, false, NodeRef(), NodeRef(), 0, 0},
                           {"unknown edge", EdgeRef(4242), false, false, false, false, false, NodeRef(), NodeRef(), 0,
                            0},
                       });
    // Leaves: A of an edge open from A to B, B of one open from B to A.
    EXPECT_TRUE(facts.Get(ab).Leaves(a.getOid()));
    EXPECT_TRUE(facts.Get(ab).Leaves(b.getOid()));
    EXPECT_TRUE(facts.Get(bc).Leaves(b.getOid()));
    EXPECT_FALSE(facts.Get(bc).Leaves(c.getOid()));
    EXPECT_FALSE(facts.Get(ca).Leaves(c.getOid()));
    EXPECT_TRUE(facts.Get(ca).Leaves(a.getOid()));
    EXPECT_FALSE(facts.Get(ab).Leaves(c.getOid()));
}

TEST_F(NodeFactsTest, TheClustererKeepsTheFactsOfEveryEdge)
{
    OpenGdf({1});
    WriteClusterConfig(1);
    // The edges of FactsOfEveryEdge (plain placed before, as the border connection leaves an
    // edge) and one outside edge.
    const Triangle t = MakeTriangle();
    const NodeRef d = PlainNode(2000, 0);
    const EdgeRef outside = Edge(t.b, d);
    Change(outside, [](DbRoutingEdge& e) { e.m_outside = true; });

    TestRanges ranges;
    DivideAndConquerClusterer quiet;
    quiet.SetIDProvider(&ranges);
    EXPECT_EQ(quiet.TakeEdgeFacts(), nullptr); // nothing before a run
    DivideAndConquerClusterer clusterer;
    clusterer.SetIDProvider(&ranges);
    clusterer.KeepEdgeFacts(true);
    ASSERT_TRUE(clusterer.Run());
    const std::unique_ptr<RoutingEdgeFacts> facts = clusterer.TakeEdgeFacts();
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(clusterer.TakeEdgeFacts(), nullptr); // handed over once
    EXPECT_EQ(facts->Size(), 5u);
    // The three open edges make cluster 100 (the one record after k).
    dbCursor<DbRoutingCluster> made;
    ASSERT_EQ(made.select(dbQuery("m_clusterNumber=", 100)), 1);
    const oid_t m = made.currentRef().getOid();
    EXPECT_NE(m, t.k.getOid());
    const std::vector<FactCase> cases = {
        {"two-way ramp", t.ab, true, true, true, true, false, t.a, t.b, m, 0},
        {"one-way roundabout edge", t.bc, true, true, false, false, true, t.b, t.c, m, 0},
        {"open only from B to A", t.ca, true, false, true, false, false, t.c, t.a, m, 0},
        {"clone placed before, ramp by its second guidance edge", t.plain, true, true, true, true, false, t.a, t.c,
         t.k.getOid(), t.ca.getOid()},
        {"outside edge, in no cluster", outside, true, true, true, false, false, t.b, d, 0, 0},
        {"null reference", EdgeRef(), false, false, false, false, false, NodeRef(), NodeRef(), 0, 0},
        {"unknown edge", EdgeRef(4242), false, false, false, false, false, NodeRef(), NodeRef(), 0, 0},
    };
    ExpectFacts(*facts, cases);
    // The stored cluster is the one the facts name.
    for (const FactCase& c : cases)
        if (c.present) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Load(c.edge).m_cluster.getOid(), c.cluster);
        }
    // A run that was not asked keeps none.
    quiet.Run();
    EXPECT_EQ(quiet.TakeEdgeFacts(), nullptr);
}

TEST_F(NodeFactsTest, TurnsAllowedFromTheFacts)
{
    // Node X with meeting edges 0: W -> X (two-way), 1: X -> E (open from X only), 2: N -> X
    // (open towards X only), 3: a loop X -> X open from A to B only.
    OpenGdf({1});
    const NodeRef x = PlainNode(0, 0), w = PlainNode(-1000, 0), e = PlainNode(1000, 0), n = PlainNode(0, 1000);
    EdgeSpec out;
    out.speedBA = 0;
    Edge(w, x);
    Edge(x, e, out);
    Edge(n, x, out);
    EdgeSpec loop;
    loop.speedBA = 0;
    loop.points = 3;
    Edge(x, x, loop);
    DbRoutingNode node = Load(x);
    ASSERT_EQ(node.m_meetingEdges.size(), 5u); // the loop meets twice: 3 and 4
    node.ForbidConnection(0, 1);               // W into E
    RoutingEdgeFacts facts;
    facts.Load();
    const struct {
        int from, to;
        bool allowed;
    } cases[] = {
        {0, 1, false}, // cleared bit
        {1, 0, false}, // E cannot be driven towards X
        {0, 2, false}, // N cannot be left from X
        {2, 0, true},  {0, 0, true},   {2, 1, true},
        {3, 0, false}, // the loop is closed from B to A, so it cannot arrive at its node A
        {0, 3, false}, // nor be left from its node B
        {-1, 0, false}, {0, 5, false}, // outside the meeting edges
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.from) + " -> " + std::to_string(t.to));
        EXPECT_EQ(facts.IsConnectionAllowed(node, x.getOid(), t.from, t.to), t.allowed);
        EXPECT_EQ(node.IsConnectionAllowed(x, t.from, t.to), t.allowed);
    }
}

TEST_F(NodeFactsTest, MeetingEdgesOrderedFromGivenClusters)
{
    OpenGdf({1});
    const dbReference<DbRoutingCluster> own = Cluster(1), other = Cluster(2);
    const NodeRef c = PlainNode(0, 0, own);
    std::vector<EdgeRef> e;
    for (int k = 0; k < 4; ++k)
        e.push_back(Edge(c, PlainNode(1000 * (k + 1), 0, own)));
    for (int k : {0, 2})
        Change(e[size_t(k)], [&](DbRoutingEdge& r) { r.m_cluster = other; });
    for (int k : {1, 3})
        Change(e[size_t(k)], [&](DbRoutingEdge& r) { r.m_cluster = own; });
    DbRoutingNode node = Load(c);
    node.ForbidConnection(0, 2); // e0 into e2
    node.ForbidConnection(1, 3); // e1 into e3
    RoutingEdgeFacts facts;
    facts.Load();
    const std::vector<bool> membership = facts.OwnCluster(node);
    EXPECT_EQ(membership, (std::vector<bool>{false, true, false, true}));

    const struct {
        const char* name;
        std::vector<bool> own;
        bool moved;
        std::vector<EdgeRef> order;
        std::vector<uint32_t> words;
    } cases[] = {
        // Own edges first in their order, the others after them from the back: e1 e3 e2 e0.
        // e0 -> e2 becomes 3 -> 2 (word 2 bit 3), e1 -> e3 becomes 0 -> 1 (word 1 bit 0).
        {"mixed", membership, true, {e[1], e[3], e[2], e[0]}, {0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFF7, 0xFFFFFFFF}},
        {"all own", {true, true, true, true}, false, e, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD}},
        // None own: the order is reversed; e0 -> e2 becomes 3 -> 1, e1 -> e3 becomes 2 -> 0.
        {"none own", {false, false, false, false}, true, {e[3], e[2], e[1], e[0]},
         {0xFFFFFFFB, 0xFFFFFFF7, 0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        DbRoutingNode copy = node;
        EXPECT_EQ(copy.OrderMeetingEdgesByCluster(t.own), t.moved);
        ASSERT_EQ(copy.m_meetingEdges.size(), t.order.size());
        for (size_t k = 0; k < t.order.size(); ++k)
            EXPECT_EQ(copy.m_meetingEdges[k], t.order[k]) << k;
        ASSERT_EQ(copy.m_simpleConnectionMatrix.size(), t.words.size());
        for (size_t k = 0; k < t.words.size(); ++k)
            EXPECT_EQ(uint32_t(copy.m_simpleConnectionMatrix[k]), t.words[k]) << k;
        // The loaded form gives the same as the given one when the membership is the loaded one.
        if (t.own == membership) {
            DbRoutingNode loaded = node;
            loaded.OrderMeetingEdgesByCluster();
            EXPECT_EQ(loaded.m_meetingEdges, copy.m_meetingEdges);
            EXPECT_EQ(loaded.m_simpleConnectionMatrix, copy.m_simpleConnectionMatrix);
        }
    }
}

TEST_F(NodeFactsTest, PointFeaturesByCombinedId)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    const auto n1 = b.Node(0, 0), n2 = b.Node(100, 0), n3 = b.Node(200, 0);
    const auto p1 = b.Point(4120, {n1}), p2 = b.Point(4120, {n2}), p3 = b.Point(4120, {n3}), p4 = b.Point(4120, {n3});
    // Ids against the record order: p1 and p4 share one, p2's is the smallest.
    b.EditPoint(p1).m_combinedPointFeatureId = 500;
    b.EditPoint(p2).m_combinedPointFeatureId = 20;
    b.EditPoint(p3).m_combinedPointFeatureId = 900;
    b.EditPoint(p4).m_combinedPointFeatureId = 500;
    b.Relationship(2103, {GDFBuilder::Part(p1), GDFBuilder::Part(p2)});
    b.Relationship(9401, {GDFBuilder::Part(p1)});
    b.Relationship(9401, {GDFBuilder::Part(p3), GDFBuilder::Part(p4)});
    b.Relationship(2101, {GDFBuilder::Part(p3)});
    OpenGdf(b, {1});

    PointFeatureUses uses;
    uses.Load([](const DbRelationshipUse& u) { return u.m_relationshipCode == 9401; });
    const struct {
        int64_t id;
        oid_t oid; // 0: none
        int records;
        std::vector<oid_t> relationships; // kept uses, in stored order
    } cases[] = {{20, 2, 1, {}}, {500, 1, 2, {2}}, {900, 3, 1, {3}}, {21, 0, 0, {}}, {0, 0, 0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const PointFeatureUses::Point* p = uses.Find(c.id);
        if (c.oid == 0) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->oid, c.oid);
        EXPECT_EQ(p->records, c.records);
        std::vector<oid_t> kept;
        for (uint32_t k = 0; k < p->useCount; ++k) {
            EXPECT_EQ(uses.Uses(*p)[k].m_relationshipCode, 9401);
            kept.push_back(uses.Uses(*p)[k].m_relationship.getOid());
        }
        EXPECT_EQ(kept, c.relationships);
    }
}

TEST_F(NodeFactsTest, GdfReadsBesideTheClusterDatabase)
{
    // Both databases open and apart: the read runs on a thread of its own; an exception reaches
    // get(). Without a GDF database bound the read runs inside get(), on the caller's thread.
    const std::thread::id caller = std::this_thread::get_id();
    const struct {
        const char* name;
        bool openGdf;
        bool throws;
        bool otherThread;
    } cases[] = {{"apart", true, false, true},
                 {"apart, failing", true, true, true},
                 {"no GDF database", false, false, false},
                 {"no GDF database, failing", false, true, false}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        TearDown();
        SetUp();
        if (t.openGdf)
            OpenGdf({1});
        std::thread::id ran;
        std::future<void> f = ReadGdfAside([&] {
            ran = std::this_thread::get_id();
            if (t.throws)
                throw std::runtime_error("read failed");
        });
        if (t.throws)
            EXPECT_THROW(f.get(), std::runtime_error);
        else
            EXPECT_NO_THROW(f.get());
        EXPECT_EQ(ran != caller, t.otherThread);
        EXPECT_NE(ran, std::thread::id());
    }
}

// The TeleAtlas rules with a node hook declared: step 2 goes node by node through cursors.
class HookedMatrixBuilder : public ConnectionMatrixBuilderFDTA {
public:
    bool AdjustsNodeMatrix() const override { return true; }
    void AdjustNodeMatrix(dbCursor<DbRoutingNode>&, dbCursor<DbPointFeature>&) override { ++adjusted; }
    int adjusted = 0;
};

struct NodeState {
    std::vector<oid_t> edges;
    uint8_t type;
    std::vector<uint32_t> words;
    bool operator==(const NodeState& o) const { return edges == o.edges && type == o.type && words == o.words; }
};

class MatrixFormsTest : public NodeFactsTest {
protected:
    // A T junction X: roads w (W -> X), e (X -> E) and n (X -> N), each a ramp; e is open away
    // from X only. Bans: 2103 W -> N at X, and one naming a road that has no edge (skipped).
    // Returns every node's meeting edges and matrix after step 2 with the given builder.
    // The clusterer's facts handed to step 2: not at all, as they are, or with every ramp
    // taken away (to show that step 2 goes by them).
    // FactsAndNodeClusters: the facts, and the nodes' clusters left unwritten and given to step 2.
    // EarlyGdfRead: that, and step 2's GDF read begun before the clusterer's writes.
    enum class HandOver { None, Facts, FactsWithoutRamps, FactsAndNodeClusters, EarlyGdfRead };
    std::vector<oid_t> deferred; // the node clusters of the last Run that deferred them
    std::vector<NodeState> Run(ConnectionMatrixBuilderFD& builder, NodeRef& x, NodeRef& w, NodeRef& e, NodeRef& n,
                               HandOver handOver = HandOver::None)
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TestNetwork net(b);
        const auto X = net.Junction(0, 0), W = net.Junction(-1000, 0), E = net.Junction(1000, 0),
                   N = net.Junction(0, 1000);
        const auto roadW = net.Road(W, X), roadE = net.Road(X, E), roadN = net.Road(X, N);
        const auto away = net.Road(net.Junction(5000, 5000), net.Junction(6000, 5000));
        TestRoutingHandlerFD handler;
        for (const auto& r : {roadW, roadE, roadN}) {
            TestRoad road;
            road.ramp = true;
            road.speedBA = r == roadE ? 0 : 50;
            handler.roads[r.getOid()] = road;
        }
        TestRoad skipped;
        skipped.skip = true;
        handler.roads[away.getOid()] = skipped;
        b.Relationship(2103, {GDFBuilder::Part(roadW), GDFBuilder::Part(X), GDFBuilder::Part(roadN)});
        b.Relationship(2101, {GDFBuilder::Part(away), GDFBuilder::Part(X), GDFBuilder::Part(roadE)});
        OpenGdf(b, {1});
        WriteClusterConfig(1);
        handler.CreateRoadsAndFerries();
        builder.CreateComplexProhibitedManoeuvres();
        DivideAndConquerClusterer clusterer;
        TestRanges ranges;
        clusterer.SetIDProvider(&ranges);
        clusterer.KeepEdgeFacts(handOver != HandOver::None);
        const bool defer = handOver == HandOver::FactsAndNodeClusters || handOver == HandOver::EarlyGdfRead;
        clusterer.DeferNodeClusters(defer);
        if (handOver == HandOver::EarlyGdfRead)
            clusterer.SetBeforeWrites([&builder] { builder.StartGdfRead(); });
        EXPECT_TRUE(clusterer.Run());
        deferred = clusterer.TakeNodeClusters();
        EXPECT_EQ(deferred.empty(), !defer);
        builder.UseNodeClusters(deferred.empty() ? nullptr : &deferred);
        std::unique_ptr<RoutingEdgeFacts> facts = clusterer.TakeEdgeFacts();
        EXPECT_EQ(facts != nullptr, handOver != HandOver::None);
        if (facts != nullptr && handOver == HandOver::FactsWithoutRamps) {
            std::vector<oid_t> ids;
            std::vector<RoutingEdgeFacts::Edge> edges;
            dbCursor<DbRoutingEdge> all;
            if (all.select() > 0)
                do {
                    const oid_t id = all.currentRef().getOid();
                    RoutingEdgeFacts::Edge f = facts->Get(id);
                    EXPECT_TRUE(f.present);
                    f.ramp = false;
                    ids.push_back(id);
                    edges.push_back(f);
                } while (all.next() != nullptr);
            facts->Assign(std::move(ids), std::move(edges));
        }
        builder.UseEdgeFacts(std::move(facts));
        builder.CreateConnectionMatrices();
        auto node = [](const dbReference<DbPointFeature>& p) {
            NodeRef r;
            DbRoutingNodeMap::Find(int32_t(p.getOid()), r);
            return r;
        };
        x = node(X);
        w = node(W);
        e = node(E);
        n = node(N);
        std::vector<NodeState> out;
        for (const DbRoutingNode& r : qvftest::AllRecords<DbRoutingNode>()) {
            NodeState s;
            for (const EdgeRef& m : r.m_meetingEdges)
                s.edges.push_back(m.getOid());
            s.type = r.m_connectionMatrixType;
            for (int32_t word : r.m_simpleConnectionMatrix)
                s.words.push_back(uint32_t(word));
            out.push_back(s);
        }
        return out;
    }
};

TEST_F(MatrixFormsTest, NodeByNodeAndInMemoryWriteTheSameMatrices)
{
    std::vector<NodeState> results[2];
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form == 0 ? "node by node" : "in memory");
        TearDown();
        SetUp();
        HookedMatrixBuilder hooked;
        ConnectionMatrixBuilderFDTA plain;
        ConnectionMatrixBuilderFD& builder = form == 0 ? static_cast<ConnectionMatrixBuilderFD&>(hooked) : plain;
        NodeRef x, w, e, n;
        Asserts asserts;
        results[form] = Run(builder, x, w, e, n);
        EXPECT_EQ(asserts.Count(), 0u);
        // The in-memory form hands on the facts it read, once: the three roads' edges, w from W
        // to X.
        const std::shared_ptr<const NodeStepFacts> facts = builder.TakeStepFacts();
        EXPECT_EQ(facts != nullptr, form == 1);
        if (facts != nullptr) {
            EXPECT_EQ(facts->edges.Size(), 3u);
            const DbRoutingNode atW = Load(w);
            ASSERT_EQ(atW.m_meetingEdges.size(), 1u);
            EXPECT_EQ(facts->edges.Get(atW.m_meetingEdges[0]).nodeA, w.getOid());
            EXPECT_EQ(facts->edges.Get(atW.m_meetingEdges[0]).nodeB, x.getOid());
            // X's point feature with both of its prohibitions (every use kept).
            const PointFeatureUses::Point* atX = facts->points.Find(Load(x).m_sourceId);
            ASSERT_NE(atX, nullptr);
            EXPECT_EQ(atX->useCount, 2u);
        }
        EXPECT_EQ(builder.TakeStepFacts(), nullptr);
        EXPECT_EQ(hooked.adjusted, form == 0 ? 4 : 0); // the hook at every junction node
        ASSERT_EQ(results[form].size(), 4u);

        // X meets w, e, n in that order (one cluster). U-turns are cleared on the two-way
        // ramps w (word 0 bit 0) and n (word 2 bit 2); the ban W -> N clears word 2 bit 0.
        const DbRoutingNode atX = Load(x);
        ASSERT_EQ(atX.m_meetingEdges.size(), 3u);
        EXPECT_EQ(atX.m_connectionMatrixType, 1);
        const std::vector<uint32_t> expectedX = {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFA};
        ASSERT_EQ(atX.m_simpleConnectionMatrix.size(), 3u);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(uint32_t(atX.m_simpleConnectionMatrix[k]), expectedX[k]) << k;
        // The ends: only one ramp meets; its U-turn is cleared where it is open both ways.
        const struct {
            const char* name;
            NodeRef node;
            uint8_t type;
            std::vector<uint32_t> words;
        } ends[] = {{"W", w, 1, {0xFFFFFFFE}}, {"N", n, 1, {0xFFFFFFFE}}, {"E (one-way ramp)", e, 0, {}}};
        for (const auto& t : ends) {
            SCOPED_TRACE(t.name);
            const DbRoutingNode r = Load(t.node);
            EXPECT_EQ(r.m_connectionMatrixType, t.type);
            std::vector<uint32_t> words;
            for (int32_t word : r.m_simpleConnectionMatrix)
                words.push_back(uint32_t(word));
            EXPECT_EQ(words, t.words);
        }
    }
    EXPECT_TRUE(results[0] == results[1]);
}

TEST_F(MatrixFormsTest, AnEarlyGdfReadWaitedForIsDropped)
{
    // Begun and waited for, the read is dropped: step 2 reads the point features itself and
    // builds the matrices of the test above; a second begin while one runs is ignored.
    ConnectionMatrixBuilderFDTA builder;
    builder.StartGdfRead();
    builder.StartGdfRead();
    builder.WaitForGdfRead();
    builder.WaitForGdfRead();
    NodeRef x, w, e, n;
    Asserts asserts;
    Run(builder, x, w, e, n, HandOver::Facts);
    EXPECT_EQ(asserts.Count(), 0u);
    std::vector<uint32_t> words;
    for (int32_t word : Load(x).m_simpleConnectionMatrix)
        words.push_back(uint32_t(word));
    EXPECT_EQ(words, (std::vector<uint32_t>{0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFA}));
    const std::shared_ptr<const NodeStepFacts> facts = builder.TakeStepFacts();
    ASSERT_NE(facts, nullptr);
    const PointFeatureUses::Point* pointX = facts->points.Find(Load(x).m_sourceId);
    ASSERT_NE(pointX, nullptr);
    EXPECT_EQ(pointX->useCount, 2u);
}

TEST_F(MatrixFormsTest, StepTwoGoesByTheClusterersFacts)
{
    // X's words as worked out in the test above with the ramps (U-turns cleared on w and n, the
    // ban W -> N), and without them (the ban alone); the ends W and N lose their U-turn only as
    // ramps.
    const struct {
        const char* name;
        HandOver handOver;
        std::vector<uint32_t> x;
        uint8_t endType;
        std::vector<uint32_t> end;
    } cases[] = {
        {"facts as the clusterer kept them", HandOver::Facts, {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFA}, 1, {0xFFFFFFFE}},
        {"facts without ramps", HandOver::FactsWithoutRamps, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE}, 0, {}},
        {"facts and the nodes' clusters", HandOver::FactsAndNodeClusters, {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFA}, 1,
         {0xFFFFFFFE}},
        {"and the GDF read begun early", HandOver::EarlyGdfRead, {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFA}, 1, {0xFFFFFFFE}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        TearDown();
        SetUp();
        ConnectionMatrixBuilderFDTA builder;
        NodeRef x, w, e, n;
        Asserts asserts;
        Run(builder, x, w, e, n, t.handOver);
        EXPECT_EQ(asserts.Count(), 0u);
        const DbRoutingNode atX = Load(x);
        ASSERT_EQ(atX.m_meetingEdges.size(), 3u);
        EXPECT_EQ(atX.m_connectionMatrixType, 1);
        std::vector<uint32_t> words;
        for (int32_t word : atX.m_simpleConnectionMatrix)
            words.push_back(uint32_t(word));
        EXPECT_EQ(words, t.x);
        for (const NodeRef& end : {w, n}) {
            const DbRoutingNode r = Load(end);
            EXPECT_EQ(r.m_connectionMatrixType, t.endType);
            words.clear();
            for (int32_t word : r.m_simpleConnectionMatrix)
                words.push_back(uint32_t(word));
            EXPECT_EQ(words, t.end);
        }
        // The facts handed on to the manoeuvres are the ones given.
        const std::shared_ptr<const NodeStepFacts> facts = builder.TakeStepFacts();
        ASSERT_NE(facts, nullptr);
        EXPECT_EQ(facts->edges.Size(), 3u);
        EXPECT_EQ(facts->edges.Get(atX.m_meetingEdges[0]).ramp, t.handOver != HandOver::FactsWithoutRamps);
        // Left unwritten, the nodes' clusters are still NULL in the table: step 2 (whose meeting
        // edge order reports a node without a cluster) had them from the list, one cluster for
        // all four nodes.
        const bool given = t.handOver == HandOver::FactsAndNodeClusters || t.handOver == HandOver::EarlyGdfRead;
        // X's point feature with both of its prohibitions, however it was read.
        const PointFeatureUses::Point* pointX = facts->points.Find(Load(x).m_sourceId);
        ASSERT_NE(pointX, nullptr);
        EXPECT_EQ(pointX->useCount, 2u);
        EXPECT_EQ(atX.m_cluster.isNull(), given);
        if (given) {
            ASSERT_GT(deferred.size(), x.getOid());
            EXPECT_NE(deferred[x.getOid()], 0u);
            for (const NodeRef& end : {w, e, n}) {
                ASSERT_GT(deferred.size(), end.getOid());
                EXPECT_EQ(deferred[end.getOid()], deferred[x.getOid()]);
            }
        }
    }
}
} // namespace

namespace {
class ManoeuvreRunTest : public RoutingDbTest {
protected:
    // A one-way roundabout edge from a to b (open both ways when twoWay).
    static EdgeRef Ring(const NodeRef& a, const NodeRef& b, bool twoWay = false)
    {
        EdgeSpec spec;
        spec.roundabout = true;
        spec.speedBA = twoWay ? 30 : 0;
        return Edge(a, b, spec);
    }
    static EdgeRef Spur(const NodeRef& at)
    {
        const DbRoutingNode node = Load(at);
        return Edge(at, Node(node.m_coord.m_x * 3, node.m_coord.m_y * 3));
    }
};

// Records the facts the run hands to the flavour's rules.
class FactsSeenBuilder : public TestManoeuvreBuilderFD {
public:
    bool SetManoeuvreFromLineFeatures(DbRoutingNode&, const dbReference<DbRoutingNode>&) override
    {
        seen.push_back(RunFacts());
        points.push_back(RunPointFeatures());
        return false;
    }
    std::vector<const RoutingEdgeFacts*> seen;
    std::vector<const PointFeatureUses*> points;
};

TEST_F(ManoeuvreRunTest, OfferedFactsServeOneRun)
{
    // One junction of three roads; the line-feature rule is asked at each of the four nodes
    // (none has two meeting edges) once per run.
    const NodeRef x = Node(0, 0);
    Edge(x, Node(100, 0)), Edge(x, Node(0, 100)), Edge(Node(-100, 0), x);
    ASSERT_EQ(x.getOid(), 1u);
    const std::shared_ptr<NodeStepFacts> offered = std::make_shared<NodeStepFacts>();
    offered->edges.Load();
    const struct {
        const char* name;
        bool offer;
        bool withdraw;
        bool usesOffered;
    } cases[] = {{"offered", true, false, true},
                 {"the next run reads its own", false, false, false},
                 {"offered and taken back", true, true, false}};
    FactsSeenBuilder builder;
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        DbRoutingNode::SetManoeuvres({{1, ManoeuvreBuilderFD::kUndecided},
                                      {2, ManoeuvreBuilderFD::kUndecided},
                                      {3, ManoeuvreBuilderFD::kUndecided},
                                      {4, ManoeuvreBuilderFD::kUndecided}});
        builder.seen.clear();
        builder.points.clear();
        if (t.offer)
            builder.UseStepFacts(offered);
        if (t.withdraw)
            builder.UseStepFacts(nullptr);
        builder.Run();
        ASSERT_EQ(builder.seen.size(), 4u);
        for (const RoutingEdgeFacts* f : builder.seen) {
            EXPECT_NE(f, nullptr);
            EXPECT_EQ(f == &offered->edges, t.usesOffered);
        }
        ASSERT_EQ(builder.points.size(), 4u);
        for (const PointFeatureUses* p : builder.points)
            EXPECT_EQ(p, t.usesOffered ? &offered->points : nullptr);
        EXPECT_EQ(offered.use_count(), 1); // the builder holds no facts after its run
        EXPECT_EQ(Load(x).m_manoeuvre, ManoeuvreBuilderFD::kDefault);
    }
}

TEST_F(ManoeuvreRunTest, GivenNodeClustersAreWrittenWithTheCodes)
{
    // A road of two edges W - X - E: W and E get the default, X (two edges) 0. The clusters
    // given for X (5) and E (6) are written with them, W's (0: none given) stays NULL; a run
    // given none leaves the clusters as stored, and what one run was given the next does not
    // write again.
    const NodeRef w = Node(-100, 0), x = Node(0, 0), e = Node(100, 0);
    Edge(w, x), Edge(x, e);
    ASSERT_EQ(e.getOid(), 3u);
    TestManoeuvreBuilderFD builder;
    builder.WriteNodeClusters({0, 0, 5, 6});
    builder.Run();
    const struct {
        const char* name;
        NodeRef node;
        uint8_t code;
        oid_t cluster;
    } cases[] = {{"W", w, 1, 0}, {"X", x, 0, 5}, {"E", e, 1, 6}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(Load(t.node).m_manoeuvre, t.code);
        EXPECT_EQ(Load(t.node).m_cluster.getOid(), t.cluster);
    }
    // Every node is decided now: the next run, given a cluster for W alone, writes it although
    // it decides no node.
    builder.WriteNodeClusters({0, 9});
    builder.Run();
    EXPECT_EQ(Load(w).m_cluster.getOid(), 9u);
    EXPECT_EQ(Load(x).m_cluster.getOid(), 5u);
    DbRoutingNode stored = Load(x);
    stored.m_cluster = dbReference<DbRoutingCluster>(12);
    update(x, stored);
    builder.Run();
    EXPECT_EQ(Load(x).m_cluster.getOid(), 12u);
    EXPECT_EQ(Load(w).m_cluster.getOid(), 9u);
}

TEST_F(ManoeuvreRunTest, ALaterWalkGivesItsCodeToANodeDecidedBefore)
{
    // The clockwise ring N -> E -> S -> W -> N, N -> E open both ways; spurs at N and S. N comes
    // first: its first roundabout edge is open both ways, so N gets the default. S's walk runs
    // S -> W -> N -> E -> S round the centre (0, 0), all clockwise, and gives 4 to both
    // junctions, N included, although N was decided before.
    const NodeRef n = Node(0, 100), e = Node(100, 0), s = Node(0, -100), w = Node(-100, 0);
    Ring(n, e, true), Ring(e, s), Ring(s, w), Ring(w, n);
    const EdgeRef spurN = Spur(n), spurS = Spur(s);
    TestManoeuvreBuilderFD builder;
    builder.Run();
    const struct {
        const char* name;
        NodeRef node;
        uint8_t code;
    } cases[] = {{"N", n, 4},
                 {"S", s, 4},
                 {"E", e, 0},
                 {"W", w, 0},
                 {"end of N's spur", Load(spurN).m_nodeB, 1},
                 {"end of S's spur", Load(spurS).m_nodeB, 1}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(Load(t.node).m_manoeuvre, t.code);
    }
}
} // namespace

namespace {
TEST_F(NodeFactsTest, ManoeuvreCodesWrittenAlone)
{
    // Six nodes 1..6 with a matrix each; codes for 1, 2 (same code: one run), 3 (another code),
    // 5 (the same code as 3, after a gap) and a missing node 99. Nodes 4 and 6 keep theirs; no
    // other field changes.
    std::vector<NodeRef> n;
    for (int k = 0; k < 6; ++k) {
        DbRoutingNode r;
        r.m_coord = DbCoord(k * 10, 0);
        r.m_manoeuvre = 9;
        r.m_sourceId = 100 + k;
        r.CreateConnectionMatrix(1);
        n.push_back(insert(r));
    }
    ASSERT_EQ(n.front().getOid(), 1u);
    DbRoutingNode::SetManoeuvres({{1, 0}, {2, 0}, {3, 4}, {5, 4}, {99, 3}});
    const uint8_t expected[] = {0, 0, 4, 9, 4, 9};
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k + 1);
        const DbRoutingNode r = Load(n[k]);
        EXPECT_EQ(r.m_manoeuvre, expected[k]);
        EXPECT_EQ(r.m_sourceId, int64_t(100 + k));
        EXPECT_EQ(r.m_coord.m_x, int32_t(k * 10));
        EXPECT_EQ(r.m_connectionMatrixType, 1);
    }
    EXPECT_EQ(CountOf<DbRoutingNode>(), 6u); // the missing node is passed over, not made
    ProDatabase::Cluster().close();
    EXPECT_THROW(DbRoutingNode::SetManoeuvres({{1, 2}}), dbException);
}

TEST_F(NodeFactsTest, ManoeuvreCodesAndClustersWrittenTogether)
{
    // Six nodes 1..6, code 9 and cluster 40 each. The first lists: codes for 1, 2, 5; clusters
    // for 2 (7), 3 (8), 5 (cleared: 0), 6 (listed twice: the later, 11) and a missing node 99.
    // Nodes in neither list keep both; no other field changes. The last two cases list every
    // node of their range.
    const struct {
        const char* name;
        std::vector<std::pair<oid_t, uint8_t>> codes;
        std::vector<std::pair<oid_t, oid_t>> clusters;
        std::vector<uint8_t> expectedCodes;
        std::vector<oid_t> expectedClusters; // 0: NULL
    } cases[] = {
        {"both", {{5, 3}, {1, 0}, {2, 4}}, {{2, 7}, {3, 8}, {5, 0}, {6, 10}, {99, 12}, {6, 11}},
         {0, 4, 9, 9, 3, 9}, {40, 7, 8, 40, 0, 11}},
        {"clusters alone", {}, {{2, 7}, {3, 8}, {5, 0}, {6, 10}, {99, 12}, {6, 11}}, {9, 9, 9, 9, 9, 9},
         {40, 7, 8, 40, 0, 11}},
        {"codes alone", {{5, 3}, {1, 0}, {2, 4}}, {}, {0, 4, 9, 9, 3, 9}, {40, 40, 40, 40, 40, 40}},
        {"neither", {}, {}, {9, 9, 9, 9, 9, 9}, {40, 40, 40, 40, 40, 40}},
        {"every node in one list or both", {{1, 0}, {2, 1}, {3, 2}, {4, 3}}, {{3, 0}, {4, 5}, {5, 6}, {6, 7}},
         {0, 1, 2, 3, 9, 9}, {40, 40, 0, 5, 6, 7}},
        {"every node in both", {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 0}},
         {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}}, {1, 1, 1, 1, 1, 0}, {2, 2, 2, 2, 2, 2}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        TearDown();
        SetUp();
        std::vector<NodeRef> n;
        for (int k = 0; k < 6; ++k) {
            DbRoutingNode r;
            r.m_coord = DbCoord(k * 10, 0);
            r.m_manoeuvre = 9;
            r.m_cluster = dbReference<DbRoutingCluster>(40);
            r.m_sourceId = 100 + k;
            r.CreateConnectionMatrix(1);
            n.push_back(insert(r));
        }
        ASSERT_EQ(n.front().getOid(), 1u);
        DbRoutingNode::SetManoeuvres(t.codes, t.clusters);
        for (size_t k = 0; k < 6; ++k) {
            SCOPED_TRACE(k + 1);
            const DbRoutingNode r = Load(n[k]);
            EXPECT_EQ(r.m_manoeuvre, t.expectedCodes[k]);
            EXPECT_EQ(r.m_cluster.getOid(), t.expectedClusters[k]);
            EXPECT_EQ(r.m_cluster.isNull(), t.expectedClusters[k] == 0);
            EXPECT_EQ(r.m_sourceId, int64_t(100 + k));
            EXPECT_EQ(r.m_coord.m_x, int32_t(k * 10));
            EXPECT_EQ(r.m_connectionMatrixType, 1);
        }
        EXPECT_EQ(CountOf<DbRoutingNode>(), 6u);
    }
}
} // namespace

namespace {
// The fields of a node that step 2 and the manoeuvres read, as text.
std::string NodeText(oid_t id, const DbRoutingNode& n)
{
    std::string s = std::to_string(id) + ":";
    for (const EdgeRef& e : n.m_meetingEdges)
        s += " " + std::to_string(e.getOid());
    s += " t" + std::to_string(n.m_connectionMatrixType);
    for (int32_t w : n.m_simpleConnectionMatrix)
        s += " " + std::to_string(uint32_t(w));
    s += " m" + std::to_string(n.m_manoeuvre) + " s" + std::to_string(n.m_sourceId) + "/" +
         std::to_string(n.m_sourceType);
    return s;
}

std::vector<std::string> TableNodes()
{
    std::vector<std::string> out;
    dbCursor<DbRoutingNode> nodes;
    if (nodes.select() > 0)
        do
            out.push_back(NodeText(nodes.currentRef().getOid(), *nodes));
        while (nodes.next() != nullptr);
    return out;
}

std::vector<std::string> KeptNodes(const RoutingNodeRecords& kept)
{
    std::vector<std::string> out;
    for (size_t k = 0; k < kept.Size(); ++k) {
        DbRoutingNode n;
        kept.Get(k, n);
        out.push_back(NodeText(kept.Id(k), n));
    }
    return out;
}

class NodePartsTest : public NodeFactsTest {
protected:
    // A chain of nodes 1..count, edges between neighbours and a spur at every third node, the
    // edges in two clusters and most nodes in one, so that step 2 reorders meeting edges; and
    // nodes that step 2 reports, each kind at ids of its own: without meeting edges (241), of
    // an unknown source type (252), a junction without a point feature (270), without a
    // cluster (211, at its meeting-edge order).
    void BuildChain(int count)
    {
        OpenGdf({1});
        const dbReference<DbRoutingCluster> k1 = Cluster(1), k2 = Cluster(2);
        std::vector<NodeRef> nodes;
        for (int i = 0; i < count; ++i)
            nodes.push_back(PlainNode(i * 100, 0));
        for (int i = 0; i + 1 < count; ++i) {
            const EdgeRef e = Edge(nodes[size_t(i)], nodes[size_t(i + 1)]);
            Change(e, [&](DbRoutingEdge& r) { r.m_cluster = i % 3 == 0 ? k2 : k1; });
            if (i % 3 == 1) {
                const EdgeRef spur = Edge(nodes[size_t(i)], PlainNode(i * 100, 500));
                Change(spur, [&](DbRoutingEdge& r) { r.m_cluster = k2; });
            }
        }
        for (size_t i = 0; i < nodes.size(); ++i) {
            DbRoutingNode n = Load(nodes[i]);
            n.m_cluster = i % 11 == 4 ? dbReference<DbRoutingCluster>() : k1;
            n.CreateConnectionMatrix(1);
            n.ForbidConnection(0, int(i % 2));
            if (i % 13 == 5)
                n.m_meetingEdges.clear();
            if (i % 17 == 8)
                n.m_sourceType = 7;
            if (i % 19 == 2) {
                n.m_sourceType = 0;
                n.m_sourceId = 424242;
            }
            update(nodes[i], n);
        }
    }
    struct StepOutcome {
        AssertionRecords reports;
        std::vector<std::string> table, kept;
        std::string failure;
    };
    StepOutcome RunStep(unsigned threads, oid_t partIds)
    {
        StepOutcome o;
        WorkerPool pool(threads);
        ConnectionMatrixBuilderFDTA builder;
        builder.SetWorkerPool(&pool, partIds);
        {
            AssertionRecorder recorder;
            try {
                builder.CreateConnectionMatrices();
            } catch (const dbException& e) {
                o.failure = std::to_string(e.getErrCode()) + " at " + std::to_string(e.getRow());
            }
            o.reports = recorder.Take();
        }
        if (o.failure.empty())
            o.table = TableNodes();
        if (const std::shared_ptr<const NodeStepFacts> facts = builder.TakeStepFacts(); facts && facts->hasNodes)
            o.kept = KeptNodes(facts->nodes);
        return o;
    }
};

TEST_F(NodePartsTest, StepTwoReadInPartsAsInOneStream)
{
    // Read in parts on workers (down to one node a part), step 2 reports, writes and keeps for
    // the manoeuvres what it does reading the nodes in one stream; the kept nodes are the
    // table's. A row that does not read fails the step at that row in both, after the reports
    // of the nodes before it.
    const struct {
        const char* name;
        unsigned threads;
        oid_t partIds;
    } cases[] = {{"one stream", 0, 4}, {"three workers, parts of four", 3, 4}, {"two workers, parts of one", 2, 1}};
    for (const bool broken : {false, true}) {
        StepOutcome first;
        for (const auto& t : cases) {
            SCOPED_TRACE(std::string(t.name) + (broken ? ", a broken row" : ""));
            TearDown();
            SetUp();
            BuildChain(90);
            if (broken)
                ASSERT_EQ(sqlite3_exec(ProDatabase::Cluster().Handle(),
                                       "UPDATE DbRoutingNode SET m_sourceType = 'x' WHERE rowid = 61", nullptr, nullptr,
                                       nullptr),
                          SQLITE_OK);
            const StepOutcome o = RunStep(t.threads, t.partIds);
            EXPECT_EQ(o.failure.empty(), !broken) << o.failure;
            if (!broken)
                EXPECT_EQ(o.kept, o.table);
            if (t.threads == 0) {
                // Every kind of report is there to be put in order.
                std::set<int> lines;
                for (const auto& r : o.reports)
                    lines.insert(r.second);
                EXPECT_EQ(lines, (std::set<int>{211, 241, 252, 270}));
                first = o;
                continue;
            }
            EXPECT_EQ(o.reports, first.reports);
            EXPECT_EQ(o.table, first.table);
            EXPECT_EQ(o.kept, first.kept);
            EXPECT_EQ(o.failure, first.failure);
        }
    }
}

TEST_F(NodePartsTest, ManoeuvresDecideTheKeptNodesOrTheTablesAlike)
{
    // After step 2, the manoeuvres given the nodes it kept decide what a run that reads the table
    // (in one stream, or in parts on workers) decides. Kept nodes stand for the table: a node
    // kept decided is not decided again, though the table has it undecided.
    BuildChain(60);
    std::shared_ptr<const NodeStepFacts> facts;
    {
        WorkerPool pool(3);
        ConnectionMatrixBuilderFDTA builder;
        builder.SetWorkerPool(&pool, 4);
        builder.CreateConnectionMatrices();
        facts = builder.TakeStepFacts();
    }
    ASSERT_NE(facts, nullptr);
    ASSERT_TRUE(facts->hasNodes);
    const std::vector<std::string> before = TableNodes();
    std::vector<std::pair<oid_t, uint8_t>> undecided;
    for (oid_t id = 1; id <= oid_t(before.size()); ++id)
        undecided.emplace_back(id, ManoeuvreBuilderFD::kUndecided);
    const struct {
        const char* name;
        bool kept;
        unsigned threads;
        oid_t partIds;
    } cases[] = {{"the kept nodes", true, 0, 4}, {"one stream", false, 0, 4}, {"parts of three", false, 3, 3}};
    std::vector<std::string> decided;
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        DbRoutingNode::SetManoeuvres(undecided);
        WorkerPool pool(t.threads);
        TestManoeuvreBuilderFD builder;
        builder.SetWorkerPool(&pool, t.partIds);
        if (t.kept)
            builder.UseStepFacts(facts);
        AssertionRecorder recorder;
        builder.Run();
        const std::vector<std::string> after = TableNodes();
        EXPECT_NE(after, before);
        if (decided.empty())
            decided = after;
        EXPECT_EQ(after, decided);
    }
    // A kept node decided already (code 1 kept for node 2) is left as the table has it.
    auto changed = std::make_shared<NodeStepFacts>();
    changed->edges = facts->edges;
    changed->hasNodes = true;
    for (size_t k = 0; k < facts->nodes.Size(); ++k) {
        DbRoutingNode n;
        facts->nodes.Get(k, n);
        if (facts->nodes.Id(k) == 2)
            n.m_manoeuvre = ManoeuvreBuilderFD::kDefault;
        changed->nodes.Add(facts->nodes.Id(k), n);
    }
    DbRoutingNode::SetManoeuvres(undecided);
    TestManoeuvreBuilderFD builder;
    builder.UseStepFacts(changed);
    AssertionRecorder recorder;
    builder.Run();
    EXPECT_EQ(Load(NodeRef(2)).m_manoeuvre, ManoeuvreBuilderFD::kUndecided);
    EXPECT_NE(Load(NodeRef(3)).m_manoeuvre, ManoeuvreBuilderFD::kUndecided);
}
} // namespace

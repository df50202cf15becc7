// The TeleAtlas manoeuvre rules (slip roads and plural junctions, marked junctions) and the
// TeleAtlas turn prohibitions of the connection matrices, on small networks written by the test
// routing handler.
//
//        N            A three-way junction X: roads W-X, X-E and X-N (each drawn from its
//        |            first junction to its second). The one-way cases give each road a
//   W ---X--- E       direction of travel: "in" towards X, "out" away from X.
#include <gtest/gtest.h>

#include <memory>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "Import/RoutingGuidanceFI/DivideAndConquerClusterer.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/ConnectionMatrixBuilderFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/ManoeuvreBuilderFDTA.h"
#include "tests/routing_import/RoutingTestDb.h"
#include "tests/routing_import/TestNetwork.h"
#include "tests/routing_import/TestRoutingHandlerFD.h"

namespace {
typedef dbReference<DbRoutingNode> NodeRef;

enum Flow { Both, In, Out };

class JunctionTest : public RoutingDbTest {
protected:
    JunctionTest() : b(GDFBuilder::TeleAtlas), net(b) {}
    void SetUp() override
    {
        RoutingDbTest::SetUp();
        SetAssertionAbort(false);
        x = net.Junction(0, 0);
        w = net.Junction(-1000, 0);
        e = net.Junction(1000, 0);
        n = net.Junction(0, 1000);
    }
    // The three roads, each with its flow relative to X.
    void Roads(Flow west, Flow east, Flow north)
    {
        roadW = Road(w, x, west, true);
        roadE = Road(x, e, east, false);
        roadN = Road(x, n, north, false);
    }
    dbReference<DbLineFeature> Road(const dbReference<DbPointFeature>& from, const dbReference<DbPointFeature>& to,
                                    Flow flow, bool towardsX)
    {
        const dbReference<DbLineFeature> l = net.Road(from, to);
        TestRoad road;
        // The line runs towards X when towardsX; travel "in" then goes along the line.
        const bool along = flow == In ? towardsX : !towardsX;
        if (flow != Both) {
            road.speedAB = along ? 50 : 0;
            road.speedBA = along ? 0 : 50;
        }
        handler.roads[l.getOid()] = road;
        return l;
    }
    // Writes the GDF database and the routing network.
    void Build()
    {
        OpenGdf(b, {1});
        WriteClusterConfig(1);
        handler.CreateRoadsAndFerries();
    }
    static NodeRef NodeOf(const dbReference<DbPointFeature>& point)
    {
        NodeRef r;
        DbRoutingNodeMap::Find(int32_t(point.getOid()), r);
        return r;
    }
    // Step 1 of the matrices and the clusters, as the import runs them before step 2.
    static void Cluster(ConnectionMatrixBuilderFD& matrices)
    {
        matrices.CreateComplexProhibitedManoeuvres();
        DivideAndConquerClusterer clusterer;
        TestRanges ranges;
        clusterer.SetIDProvider(&ranges);
        ASSERT_TRUE(clusterer.Run());
    }
    DbGeneralAttributes& Attributes(const dbReference<DbLineFeature>& l) { return b.EditLine(l).m_generalAttributes; }
    int64_t PointId(const dbReference<DbPointFeature>& p) { return b.EditPoint(p).m_combinedPointFeatureId; }

    GDFBuilder b;
    TestNetwork net;
    TestRoutingHandlerFD handler;
    dbReference<DbPointFeature> x, w, e, n;
    dbReference<DbLineFeature> roadW, roadE, roadN;
};

TEST_F(JunctionTest, SlipRoadsAndPluralJunctions)
{
    const struct {
        const char* what;
        Flow west, east, north;
        uint8_t formOfWayN, pluralJunctionE;
        bool claimed;
    } cases[] = {
        {"merge (W and N in, E out) with a slip road", In, Out, In, 10, 0, true},
        {"merge with plural junction 2", In, Out, In, 3, 2, true},
        {"merge, plural junction 1", In, Out, In, 3, 1, false},
        {"merge without either", In, Out, In, 3, 0, false},
        {"split (W in, E and N out) with a slip road", In, Out, Out, 10, 0, false},
        {"two-way roads with a slip road", Both, Both, Both, 10, 0, false},
        {"split with plural junction 2", In, Out, Out, 3, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        handler.roads.clear();
        Roads(c.west, c.east, c.north);
        Attributes(roadN).m_formOfWay = c.formOfWayN;
        Attributes(roadE).m_pluralJunction = c.pluralJunctionE;
        Build();
        const NodeRef ref = NodeOf(x);
        DbRoutingNode node = Load(ref);
        ASSERT_EQ(node.m_meetingEdges.size(), 3u);
        Asserts asserts;
        ManoeuvreBuilderFDTA builder;
        EXPECT_EQ(builder.SetManoeuvreFromLineFeatures(node, ref), c.claimed);
        EXPECT_EQ(node.m_manoeuvre, c.claimed ? 0 : 255);
        EXPECT_EQ(asserts.Count(), 0u);
    }
}

TEST_F(JunctionTest, UnknownRoadElementIsReportedAndNoRule)
{
    Roads(In, Out, In);
    Attributes(roadN).m_formOfWay = 10;
    Build();
    const NodeRef ref = NodeOf(x);
    DbRoutingNode node = Load(ref);
    // Every guidance edge lists a line feature the GDF database does not hold.
    for (const auto& m : node.m_meetingEdges) {
        DbRoutingEdge edge = Load(m);
        for (const auto& gr : edge.m_guidanceEdges) {
            DbGuidanceEdge g = Load(gr);
            g.m_lineFeatureList[0].m_combinedID += 1000;
            update(gr, g);
        }
    }
    Asserts asserts;
    ManoeuvreBuilderFDTA builder;
    EXPECT_FALSE(builder.SetManoeuvreFromLineFeatures(node, ref));
    EXPECT_EQ(node.m_manoeuvre, 255);
    EXPECT_EQ(asserts.Count(), 3u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("ManoeuvreBuilderFDTA", 46));

    DbRoutingNode bare;
    EXPECT_FALSE(builder.SetManoeuvreFromLineFeatures(bare, NodeRef()));
    EXPECT_EQ(bare.m_manoeuvre, 255);
}

TEST_F(JunctionTest, TheWholeStepWithTheTeleAtlasRules)
{
    // A merge with a slip road gets 0; a split with a slip road and no mark gets the default 1.
    Roads(In, Out, In);
    Attributes(roadN).m_formOfWay = 10;
    auto y = net.Junction(0, -3000), ya = net.Junction(-1000, -3000), yb = net.Junction(1000, -3000),
         yc = net.Junction(0, -2000);
    Road(ya, y, In, true);
    Road(y, yb, Out, false);
    auto slip = Road(y, yc, Out, false);
    Attributes(slip).m_formOfWay = 10;
    Build();
    ManoeuvreBuilderFDTA builder;
    builder.Run();
    EXPECT_EQ(Load(NodeOf(x)).m_manoeuvre, 0);
    EXPECT_EQ(Load(NodeOf(y)).m_manoeuvre, 1);
    EXPECT_EQ(Load(NodeOf(w)).m_manoeuvre, 1); // one meeting edge
}

class MarkedJunctionTest : public JunctionTest {
protected:
    // A relationship of the code at X, with "4B" when mark is not negative.
    void Mark(uint16_t code, int32_t mark)
    {
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        if (mark >= 0)
            attributes.push_back(b.Attribute({GDFBuilder::IntField("4B", mark)}));
        b.Relationship(code, {GDFBuilder::Part(x)}, attributes);
    }
    // The routing node of X as the step sees it: source type and id.
    DbRoutingNode NodeX(uint8_t sourceType = 0)
    {
        DbRoutingNode node;
        node.m_sourceType = sourceType;
        node.m_sourceId = PointId(x);
        return node;
    }
};

TEST_F(MarkedJunctionTest, MarksOfRelationships9401)
{
    const struct {
        const char* what;
        std::vector<std::pair<uint16_t, int32_t>> marks; // code, "4B" (-1 none)
        bool claimed;
        uint64_t reports;
    } cases[] = {
        {"9 then 2", {{9401, 9}, {9401, 2}}, true, 0},
        {"9 and 9", {{9401, 9}, {9401, 9}}, false, 0},
        {"2 first", {{9401, 2}, {9401, 9}}, true, 0},
        {"another code with 2", {{2103, 2}}, false, 0},
        {"no relationship", {}, false, 0},
        {"9401 without 4B reads 0", {{9401, -1}}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        for (const auto& m : c.marks)
            Mark(m.first, m.second);
        OpenGdf(b, {1});
        Asserts asserts;
        ManoeuvreBuilderFDTA builder;
        DbRoutingNode node = NodeX();
        EXPECT_EQ(builder.SetManoeuvreFromPointFeature(node), c.claimed);
        EXPECT_EQ(node.m_manoeuvre, c.claimed ? 2 : 255);
        EXPECT_EQ(asserts.Count(), c.reports);
        if (c.reports > 0) {
            EXPECT_EQ(Asserts::Last(), Asserts::Text("ManoeuvreBuilderFDTA", 117));
        }
    }
}

TEST_F(MarkedJunctionTest, NodesWithoutTheirPointFeature)
{
    Mark(9401, 2);
    OpenGdf(b, {1});
    ManoeuvreBuilderFDTA builder;
    const struct {
        const char* what;
        uint8_t sourceType;
        int64_t idOffset;
        uint64_t reports;
    } cases[] = {
        {"built from the point feature", 0, 0, 0},
        {"source type 2", 2, 0, 0},
        {"source type 3", 3, 0, 0},
        {"a point feature id the database lacks", 0, 1000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Asserts asserts;
        DbRoutingNode node = NodeX(c.sourceType);
        node.m_sourceId += c.idOffset;
        const bool claimed = c.sourceType == 0 && c.idOffset == 0;
        EXPECT_EQ(builder.SetManoeuvreFromPointFeature(node), claimed);
        EXPECT_EQ(node.m_manoeuvre, claimed ? 2 : 255);
        EXPECT_EQ(asserts.Count(), c.reports);
    }
}

TEST_F(MarkedJunctionTest, TheRunTakesWhatStep2Read)
{
    // X is marked (9401, "4B" 2) and carries a ban W -> N; step 2 keeps both uses. The run
    // decides X from the point features it is given: from step 2's (X marked: 2), or, given facts
    // without point features, from none (every junction node reported, X gets the default).
    Roads(Both, Both, Both);
    Mark(9401, 2);
    b.Relationship(2103, {GDFBuilder::Part(roadW), GDFBuilder::Part(x), GDFBuilder::Part(roadN)});
    Build();
    ConnectionMatrixBuilderFDTA matrices;
    ASSERT_NO_FATAL_FAILURE(Cluster(matrices));
    matrices.CreateConnectionMatrices();
    const std::shared_ptr<const NodeStepFacts> fromStep2 = matrices.TakeStepFacts();
    ASSERT_NE(fromStep2, nullptr);
    const std::shared_ptr<NodeStepFacts> edgesOnly = std::make_shared<NodeStepFacts>();
    edgesOnly->edges.Load();
    ASSERT_EQ(ProDatabase::Cluster().CountRecords(DbRoutingNode::DbTable(), nullptr), 4u);

    const struct {
        const char* what;
        std::shared_ptr<const NodeStepFacts> given;
        uint8_t codeX;
        uint64_t reports;
    } cases[] = {{"read by the run", nullptr, 2, 0},
                 {"step 2's", fromStep2, 2, 0},
                 {"edge facts alone", edgesOnly, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DbRoutingNode::SetManoeuvres({{1, 255}, {2, 255}, {3, 255}, {4, 255}});
        ManoeuvreBuilderFDTA builder;
        builder.UseStepFacts(c.given);
        Asserts asserts;
        builder.Run();
        EXPECT_EQ(asserts.Count(), c.reports);
        EXPECT_EQ(Load(NodeOf(x)).m_manoeuvre, c.codeX);
        for (const auto& end : {w, e, n})
            EXPECT_EQ(Load(NodeOf(end)).m_manoeuvre, 1);
        // Held here and in the table only: the builder let them go when its run ended.
        if (c.given != nullptr) {
            EXPECT_EQ(c.given.use_count(), 2);
        }
    }
}

TEST(ConnectionMatrixBuilderFDTA, ProhibitedManoeuvreCodes)
{
    const struct {
        uint16_t code;
        bool prohibited;
    } cases[] = {{2101, true}, {2103, true}, {2102, false}, {2100, false}, {2104, false}, {9401, false}, {0, false}};
    ConnectionMatrixBuilderFDTA builder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        DbRelationshipUse use;
        use.m_relationshipCode = c.code;
        EXPECT_EQ(builder.IsProhibitedTurn(use), c.prohibited);
    }
}

TEST_F(JunctionTest, OnlyBans2101And2103ClearMatrixBits)
{
    Roads(Both, Both, Both);
    auto L = [](const dbReference<DbLineFeature>& l) { return GDFBuilder::Part(l); };
    b.Relationship(2103, {L(roadW), GDFBuilder::Part(x), L(roadN)});
    b.Relationship(2101, {L(roadE), GDFBuilder::Part(x), L(roadN)});
    b.Relationship(2102, {L(roadW), GDFBuilder::Part(x), L(roadE)});
    b.Relationship(9401, {L(roadN), GDFBuilder::Part(x), L(roadW)});
    Build();
    ConnectionMatrixBuilderFDTA builder;
    ASSERT_NO_FATAL_FAILURE(Cluster(builder));
    Asserts asserts;
    builder.CreateConnectionMatrices();
    EXPECT_EQ(asserts.Count(), 0u);

    const NodeRef ref = NodeOf(x);
    const DbRoutingNode node = Load(ref);
    auto index = [&](const dbReference<DbLineFeature>& l) {
        return node.FindEdgeWithLineFeature(b.EditLine(l).m_combinedLineFeatureId);
    };
    const int iw = index(roadW), ie = index(roadE), in = index(roadN);
    ASSERT_GE(iw, 0);
    ASSERT_GE(ie, 0);
    ASSERT_GE(in, 0);
    const struct {
        const char* what;
        int from, to;
        bool allowed;
    } turns[] = {
        {"W to N: 2103", iw, in, false},
        {"E to N: 2101", ie, in, false},
        {"W to E: 2102 is no ban", iw, ie, true},
        {"N to W: 9401 is no ban", in, iw, true},
        {"N to E", in, ie, true},
        {"E to W", ie, iw, true},
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(node.IsConnectionAllowed(ref, t.from, t.to), t.allowed);
    }
}

} // namespace

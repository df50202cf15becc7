// The routing import of TeleAtlas road networks: the TeleAtlas handler factory's driver on small
// networks drawn as text, and the road creation alone where its own results are asked for.
//
// Every drawing lies near the equator (one unit is one metre; on the bottom row exactly). Roads
// get net2 class 0, form of way 1 and speed category 60 unless a style says otherwise: 70 km/h
// (speed class 5, table C, column 0).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "DatabaseInterface/PermStorImpl/PSTControlImpl.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "Import/RoutingGuidanceFI/BorderNodeInfo.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingGuidanceHandlerFDTA.h"
#include "RoutingTestDb.h"
#include "VyCommon/WorkerPool.h"
#include "tests/gdf_builder/AsciiNetwork.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

AsciiRoadStyle Edit(std::function<void(DbLineFeature&)> edit, const std::string& name = "")
{
    return AsciiRoadStyle{name, std::move(edit)};
}

class TeleAtlasNetworkTest : public RoutingDbTest {
protected:
    void SetUp() override
    {
        RoutingDbTest::SetUp();
        char templ[] = "/tmp/qvf-ta-net-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override
    {
        DeleteBorderNodes();
        RoutingDbTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Fresh databases for the next case of a table.
    void Restart()
    {
        TearDown();
        SetUp();
    }

    // Writes and opens the GDF database (zone 1) and the cluster configuration (five layers).
    void Open(GDFBuilder& b)
    {
        OpenGdf(b, {1});
        WriteClusterConfig(5);
    }

    // The whole routing import through the TeleAtlas handler factory.
    bool RunImport() { return RunRoutingImport<HandlerFactoryFDTA, RoutingGuidanceHandlerFDTA>(dir, gdfPath, ranges); }

    // The road creation alone, with the TeleAtlas proxies; the handler stays for its counters and
    // border nodes.
    void CreateRoads()
    {
        handler = std::make_unique<RoutingGuidanceHandlerFDTA>();
        handler->SetClusterDbConfig(&roadSettings);
        handler->SetFeatureProxyFactory(&proxies);
        handler->CreateRoadsAndFerries();
    }
    void DeleteBorderNodes()
    {
        if (handler == nullptr)
            return;
        for (int i = 0; i < handler->GetBorderNodes().GetSize(); ++i)
            delete handler->GetBorderNodes()[i];
        handler->GetBorderNodes().RemoveAll();
    }

    static dbReference<DbRoutingEdge> EdgeOf(const dbReference<DbLineFeature>& line)
    {
        dbReference<DbRoutingEdge> e;
        EXPECT_TRUE(DbRoutingEdgeMap::Find(int32_t(line.getOid()), e)) << "line " << line.getOid();
        return e;
    }
    static std::pair<int32_t, int32_t> At(const dbReference<DbRoutingNode>& n)
    {
        const DbRoutingNode node = Load(n);
        return {node.m_coord.m_x, node.m_coord.m_y};
    }
    static dbReference<DbRoutingNode> NodeOf(const dbReference<DbPointFeature>& p)
    {
        dbReference<DbRoutingNode> n;
        DbRoutingNodeMap::Find(int32_t(p.getOid()), n);
        return n;
    }
    static int Count(const char* table)
    {
        const std::string t = table;
        if (t == "edges") {
            dbCursor<DbRoutingEdge> c;
            return c.select();
        }
        dbCursor<DbRoutingNode> c;
        return c.select();
    }
    static std::vector<DbGuidanceEdge> Guidance(const DbRoutingEdge& e)
    {
        std::vector<DbGuidanceEdge> out;
        for (const dbReference<DbGuidanceEdge>& g : e.m_guidanceEdges)
            out.push_back(Load(g));
        return out;
    }
    static Points PointsOf(const DbGuidanceEdge& g)
    {
        Points out;
        for (const DbCoord& c : g.m_coordList)
            out.emplace_back(c.m_x, c.m_y);
        return out;
    }
    static bool Allowed(const dbReference<DbRoutingNode>& n, const dbReference<DbRoutingEdge>& from,
                        const dbReference<DbRoutingEdge>& to)
    {
        return Load(n).IsConnectionAllowedByEdges(n, from, to);
    }

    std::string dir;
    TestRanges ranges;
    ClusterDbConfig roadSettings;
    FeatureProxyFactoryFDTA proxies;
    std::unique_ptr<RoutingGuidanceHandlerFDTA> handler;
};

// ---- chains ---------------------------------------------------------------------------------

// Three road elements through two pseudo nodes, net2 class 2 (speed class 5: 65 km/h, table C
// column 2), the middle one at 140 (class 1: 125 km/h):
//
//     B       E        B (0,200)   E (400,200)
//      \     /         BC and ED: sqrt(100^2 + 200^2) = 223 m
//       C---D          C (100,0)   D (300,0), CD 200 m
//
// Average speeds along the chain: 65; 65*223/423 + 125*200/423 = 93.37 -> 93;
// 93*423/646 + 65*223/646 = 83.33 -> 83, in both directions. Length 223 + 200 + 223 = 646.
// Bearings: B towards C 153.4 degrees (octant 3), E towards D 206.6 degrees (octant 4).
TEST_F(TeleAtlasNetworkTest, ChainThroughPseudoNodesIsOneEdge)
{
    const auto net2 = [](DbLineFeature& l) { l.m_generalAttributes.m_net2Class = 2; };
    const auto fast = [](DbLineFeature& l) {
        l.m_generalAttributes.m_net2Class = 2;
        l.m_generalAttributes.m_speedCategory = 140;
    };
    const struct {
        const char* what;
        std::map<std::string, AsciiRoadStyle> styles;
        char nodeA, nodeB;
        uint8_t octantA, octantB;
        std::vector<std::pair<std::string, bool>> guidance; // the road, run along the edge
        std::vector<Points> points;
    } cases[] = {
        {"the first road element runs from B: the chain starts at B",
         {{"BC", Edit(net2)}, {"CD", Edit(fast)}, {"ED", Edit(net2)}},
         'B',
         'E',
         3,
         4,
         {{"BC", true}, {"CD", true}, {"ED", false}},
         {{{0, 200}, {100, 0}}, {{100, 0}, {300, 0}}, {{300, 0}, {400, 200}}}},
        {"the first road element runs from C to B: the chain starts at E",
         {{"CB", Edit(net2)}, {"CD", Edit(fast)}, {"ED", Edit(net2)}},
         'E',
         'B',
         4,
         3,
         {{"ED", true}, {"CD", false}, {"CB", true}},
         {{{400, 200}, {300, 0}}, {{300, 0}, {100, 0}}, {{100, 0}, {0, 200}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        // clang-format off
        const std::vector<std::string> drawing = {
            "B       E",
            " \\     / ",
            "  C---D  ",
        };
        // clang-format on
        AsciiNetwork net(b, drawing, c.styles);
        Open(b);
        Asserts asserts;
        ASSERT_TRUE(RunImport());
        EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();

        ASSERT_EQ(Count("edges"), 1);
        ASSERT_EQ(Count("nodes"), 2);
        const dbReference<DbRoutingEdge> ref = EdgeOf(net.Road("BC"));
        EXPECT_EQ(EdgeOf(net.Road("CD")), ref);
        EXPECT_EQ(EdgeOf(net.Road("DE")), ref);
        const DbRoutingEdge e = Load(ref);
        EXPECT_EQ(At(e.m_nodeA), std::make_pair(net.X(c.nodeA), net.Y(c.nodeA)));
        EXPECT_EQ(At(e.m_nodeB), std::make_pair(net.X(c.nodeB), net.Y(c.nodeB)));
        EXPECT_EQ(e.m_nodeA, NodeOf(net.Point(c.nodeA)));
        EXPECT_EQ(e.m_nodeB, NodeOf(net.Point(c.nodeB)));
        // The pseudo nodes have no node.
        EXPECT_TRUE(NodeOf(net.Point('C')).isNull());
        EXPECT_TRUE(NodeOf(net.Point('D')).isNull());
        EXPECT_EQ(e.m_length, 646);
        EXPECT_EQ(e.m_avgSpeedAtoB, 83);
        EXPECT_EQ(e.m_avgSpeedBtoA, 83);
        EXPECT_EQ(e.m_layer, 2);
        EXPECT_EQ(e.m_octantA, c.octantA);
        EXPECT_EQ(e.m_octantB, c.octantB);
        EXPECT_TRUE(e.m_uTurnPossible);
        EXPECT_EQ(e.m_isoCountryCode, "DEU");
        EXPECT_EQ(e.m_exportZone, 1);
        const std::vector<DbGuidanceEdge> g = Guidance(e);
        ASSERT_EQ(g.size(), 3u);
        for (size_t i = 0; i < g.size(); ++i) {
            SCOPED_TRACE(c.guidance[i].first);
            ASSERT_EQ(g[i].m_lineFeatureList.size(), 1u);
            EXPECT_EQ(g[i].m_lineFeatureList[0].m_combinedID,
                      Load(net.Road(c.guidance[i].first)).m_combinedLineFeatureId);
            EXPECT_EQ(g[i].m_lineFeatureList[0].m_fromToEqualsAB, c.guidance[i].second);
            EXPECT_EQ(PointsOf(g[i]), c.points[i]);
            EXPECT_EQ(g[i].m_roadClass, 3);
            EXPECT_EQ(g[i].m_drawingCategory, 2);
        }
        // Chain ends meet one edge each.
        EXPECT_EQ(Load(e.m_nodeA).m_manoeuvre, 1);
        EXPECT_EQ(Load(e.m_nodeB).m_manoeuvre, 1);
    }
}

// A ring of four road elements joined at pseudo nodes only:
//
//     +-B-+        A (100,200)  B (200,400)  C (300,200)  D (200,0)
//     |   |        roads BC, BA, AD, CD in this order
//     A   C
//     |   |        The walk from BC runs back through A to D (the next step would close the
//     +-D-+        ring at C), then forward D A B C; CD is an edge of its own, from C to D.
TEST_F(TeleAtlasNetworkTest, RingIsTwoEdgesBetweenTwoNodes)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    // clang-format off
    const std::vector<std::string> drawing = {
        "  +-B-+",
        "  |   |",
        "  A   C",
        "  |   |",
        "  +-D-+",
    };
    // clang-format on
    AsciiNetwork net(b, drawing);
    ASSERT_EQ(net.Roads(), (std::vector<std::string>{"BC", "BA", "AD", "CD"}));
    Open(b);
    Asserts asserts;
    ASSERT_TRUE(RunImport());
    EXPECT_EQ(asserts.Count(), 0u);

    ASSERT_EQ(Count("edges"), 2);
    ASSERT_EQ(Count("nodes"), 2);
    const DbRoutingEdge first = Load(EdgeOf(net.Road("BC")));
    EXPECT_EQ(EdgeOf(net.Road("BA")), EdgeOf(net.Road("BC")));
    EXPECT_EQ(EdgeOf(net.Road("AD")), EdgeOf(net.Road("BC")));
    EXPECT_EQ(At(first.m_nodeA), std::make_pair(200, 0));
    EXPECT_EQ(At(first.m_nodeB), std::make_pair(300, 200));
    const std::vector<DbGuidanceEdge> g = Guidance(first);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(PointsOf(g[0]), (Points{{200, 0}, {100, 0}, {100, 200}}));
    EXPECT_EQ(PointsOf(g[1]), (Points{{100, 200}, {100, 400}, {200, 400}}));
    EXPECT_EQ(PointsOf(g[2]), (Points{{200, 400}, {300, 400}, {300, 200}}));
    EXPECT_FALSE(g[0].m_lineFeatureList.at(0).m_fromToEqualsAB);
    EXPECT_FALSE(g[1].m_lineFeatureList.at(0).m_fromToEqualsAB);
    EXPECT_TRUE(g[2].m_lineFeatureList.at(0).m_fromToEqualsAB);

    const DbRoutingEdge second = Load(EdgeOf(net.Road("CD")));
    EXPECT_NE(EdgeOf(net.Road("CD")), EdgeOf(net.Road("BC")));
    EXPECT_EQ(second.m_nodeA, first.m_nodeB);
    EXPECT_EQ(second.m_nodeB, first.m_nodeA);
    ASSERT_EQ(second.m_guidanceEdges.size(), 1u);
    EXPECT_EQ(PointsOf(Load(second.m_guidanceEdges[0])), (Points{{300, 200}, {300, 0}, {200, 0}}));
    // Two edges at each node: no manoeuvre.
    EXPECT_EQ(Load(first.m_nodeA).m_meetingEdges.size(), 2u);
    EXPECT_EQ(Load(first.m_nodeA).m_manoeuvre, 0);
    EXPECT_EQ(Load(first.m_nodeB).m_manoeuvre, 0);
}

// One-way road elements on the bottom row, each 250 m: A (0,0), B (250,0), C (500,0).
TEST_F(TeleAtlasNetworkTest, OneWayStreets)
{
    struct Edge {
        std::string road;
        char nodeA, nodeB;
        uint8_t speedAB, speedBA;
        int32_t length;
    };
    const struct {
        const char* what;
        const char* drawing;
        std::map<std::string, AsciiRoadStyle> styles;
        std::vector<Edge> edges;
    } cases[] = {
        {"one way in a row: one edge", "A--->B--->C", {}, {{"AB", 'A', 'C', 70, 0, 500}}},
        {"the second road element drawn the other way round",
         "A--->B--->C",
         {{"CB", {}}},
         {{"AB", 'A', 'C', 70, 0, 500}}},
        {"both against the drawing direction", "A<---B<---C", {}, {{"AB", 'A', 'C', 0, 70, 500}}},
        {"both into B: two edges", "A--->B<---C", {}, {{"AB", 'A', 'B', 70, 0, 250}, {"BC", 'B', 'C', 0, 70, 250}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        AsciiNetwork net(b, {c.drawing}, c.styles);
        Open(b);
        ASSERT_TRUE(RunImport());
        EXPECT_EQ(Count("edges"), int(c.edges.size()));
        for (const Edge& x : c.edges) {
            SCOPED_TRACE(x.road);
            const DbRoutingEdge e = Load(EdgeOf(net.Road(x.road)));
            EXPECT_EQ(At(e.m_nodeA), std::make_pair(net.X(x.nodeA), 0));
            EXPECT_EQ(At(e.m_nodeB), std::make_pair(net.X(x.nodeB), 0));
            EXPECT_EQ(e.m_avgSpeedAtoB, x.speedAB);
            EXPECT_EQ(e.m_avgSpeedBtoA, x.speedBA);
            EXPECT_EQ(e.m_length, x.length);
            EXPECT_FALSE(e.m_uTurnPossible);
        }
    }
}

// ---- what ends a chain ------------------------------------------------------------------------

// A---B---C, both named "Hauptstrasse" unless the case says otherwise.
TEST_F(TeleAtlasNetworkTest, PointsAndNeighboursThatEndAChain)
{
    enum Rel { None, Ban2103, Ban2101 };
    const auto named = [](std::function<void(DbLineFeature&)> edit = {}) {
        return AsciiRoadStyle{"Hauptstrasse", std::move(edit)};
    };
    const struct {
        const char* what;
        std::map<std::string, AsciiRoadStyle> styles;
        bool border;
        Rel relationship;
        int edges;
    } cases[] = {
        {"a pseudo node", {{"AB", named()}, {"BC", named()}}, false, None, 1},
        {"on the database border", {{"AB", named()}, {"BC", named()}}, true, None, 2},
        {"in a 2103 prohibition", {{"AB", named()}, {"BC", named()}}, false, Ban2103, 2},
        {"in a 2101 prohibition", {{"AB", named()}, {"BC", named()}}, false, Ban2101, 2},
        {"another name", {{"AB", named()}, {"BC", {"Wiener Strasse", {}}}}, false, None, 2},
        {"another export zone",
         {{"AB", named()}, {"BC", named([](DbLineFeature& l) { l.m_exportZone = 5; })}},
         false,
         None,
         2},
        {"another net2 class",
         {{"AB", named()}, {"BC", named([](DbLineFeature& l) { l.m_generalAttributes.m_net2Class = 1; })}},
         false,
         None,
         2},
        {"a toll road next to a free one",
         {{"AB", named()}, {"BC", named([](DbLineFeature& l) { l.m_generalAttributes.m_tollRoad = true; })}},
         false,
         None,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        AsciiNetwork net(b, {"A---B---C"}, c.styles);
        b.EditPoint(net.Point('B')).m_onDatabaseBorder = c.border;
        if (c.relationship != None)
            b.Relationship(
                c.relationship == Ban2103 ? 2103 : 2101,
                {GDFBuilder::Part(net.Road("AB")), GDFBuilder::Part(net.Point('B')), GDFBuilder::Part(net.Road("BC"))});
        Open(b);
        CreateRoads();
        EXPECT_EQ(Count("edges"), c.edges);
        EXPECT_EQ(handler->GetProcessedCount(), 2u);
        EXPECT_EQ(handler->GetExcludedCount(), 0u);
        if (c.edges == 2) {
            // Both edges meet at the node of B.
            const DbRoutingEdge ab = Load(EdgeOf(net.Road("AB")));
            const DbRoutingEdge bc = Load(EdgeOf(net.Road("BC")));
            EXPECT_EQ(ab.m_nodeB, NodeOf(net.Point('B')));
            EXPECT_EQ(bc.m_nodeA, NodeOf(net.Point('B')));
            EXPECT_EQ(Load(ab.m_nodeB).m_meetingEdges.size(), 2u);
        }
        ASSERT_EQ(handler->GetBorderNodes().GetSize(), c.border ? 1 : 0);
        if (c.border) {
            const BorderNodeInfo& info = *handler->GetBorderNodes()[0];
            EXPECT_EQ(info.m_node, NodeOf(net.Point('B')));
            EXPECT_EQ(info.m_x, 200);
            EXPECT_EQ(info.m_y, 0);
            ASSERT_EQ(info.m_names.GetSize(), 2);
            EXPECT_STREQ(info.m_names[0], "Hauptstrasse");
            EXPECT_STREQ(info.m_names[1], "Hauptstrasse");
        }
        DeleteBorderNodes();
    }
}

// A---B---C with B-C a back road.
TEST_F(TeleAtlasNetworkTest, BackRoadIsExcludedAndCounted)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    AsciiNetwork net(b, {"A---B---C"},
                     {{"BC", Edit([](DbLineFeature& l) { l.m_generalAttributes.m_backRoad = true; })}});
    Open(b);
    AllLog log;
    CreateRoads();
    EXPECT_TRUE(log.Contains("... creating roads/ferries (2 LFs)"));
    // The threshold starts at 10: 1 > 10/100 after each line feature.
    EXPECT_TRUE(log.Contains("5% done (1 LFs)"));
    EXPECT_TRUE(log.Contains("10% done (1 LFs)"));
    EXPECT_TRUE(log.Contains("1 (50%) roads and ferries excluded for routing/guidance."));
    EXPECT_EQ(handler->GetExcludedCount(), 1u);
    EXPECT_EQ(handler->GetProcessedCount(), 1u);
    EXPECT_EQ(Count("edges"), 1);
    EXPECT_EQ(Count("nodes"), 2);
    EXPECT_TRUE(EdgeOf(net.Road("BC")).isNull());
    const DbRoutingEdge ab = Load(EdgeOf(net.Road("AB")));
    EXPECT_EQ(At(ab.m_nodeA), std::make_pair(0, 0));
    EXPECT_EQ(At(ab.m_nodeB), std::make_pair(200, 0));
    EXPECT_TRUE(NodeOf(net.Point('C')).isNull());
}

TEST_F(TeleAtlasNetworkTest, NothingSelectedExcludesNothing)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    b.Point(4120, {b.Node(0, 0)});
    Open(b);
    AllLog log;
    Asserts asserts;
    CreateRoads();
    EXPECT_TRUE(log.Contains("... creating roads/ferries (0 LFs)"));
    EXPECT_TRUE(log.Contains("0 (0%) roads and ferries excluded for routing/guidance."));
    EXPECT_FALSE(log.HasPrefix("5% done"));
    EXPECT_EQ(Count("edges"), 0);
    EXPECT_EQ(Count("nodes"), 0);
    EXPECT_EQ(asserts.Count(), 0u);
}

// Routing records stored before the road build: a routing edge already made for BC (with its
// map entry) and a node already made for A (its own place and meeting edge, with its map entry).
// The build leaves BC alone, so the chain of AB ends at B; AB joins the stored node at A as its
// second meeting edge, B gets a new node, and the new records are numbered after the stored ones.
TEST_F(TeleAtlasNetworkTest, RoadsJoinTheRecordsStoredBeforeTheBuild)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    AsciiNetwork net(b, {"A---B---C"});
    Open(b);
    DbRoutingEdge stored;
    stored.m_length = 7;
    const dbReference<DbRoutingEdge> storedEdge = insert(stored);
    ASSERT_EQ(storedEdge.getOid(), 1u);
    dbReference<DbRoutingEdgeMap> edgeEntry;
    DbRoutingEdgeMap::Insert(int32_t(net.Road("BC").getOid()), storedEdge, edgeEntry);
    DbRoutingNode storedNode;
    storedNode.m_coord = DbCoord(5, 5);
    storedNode.m_meetingEdges.push_back(storedEdge);
    const dbReference<DbRoutingNode> nodeAtA = insert(storedNode);
    ASSERT_EQ(nodeAtA.getOid(), 1u);
    dbReference<DbRoutingNodeMap> nodeEntry;
    DbRoutingNodeMap::Insert(int32_t(net.Point('A').getOid()), nodeAtA, nodeEntry);

    Asserts asserts;
    CreateRoads();
    EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
    EXPECT_EQ(handler->GetProcessedCount(), 1u);
    EXPECT_EQ(Count("edges"), 2);
    EXPECT_EQ(Count("nodes"), 2);
    EXPECT_EQ(EdgeOf(net.Road("BC")), storedEdge);
    const dbReference<DbRoutingEdge> ab = EdgeOf(net.Road("AB"));
    EXPECT_EQ(ab.getOid(), 2u);
    const DbRoutingEdge e = Load(ab);
    EXPECT_EQ(e.m_length, 200);
    EXPECT_EQ(e.m_nodeA, nodeAtA);
    EXPECT_EQ(e.m_nodeB.getOid(), 2u);
    EXPECT_EQ(NodeOf(net.Point('B')), e.m_nodeB);
    EXPECT_EQ(At(e.m_nodeB), std::make_pair(net.X('B'), net.Y('B')));
    const DbRoutingNode a = Load(nodeAtA);
    EXPECT_EQ(std::make_pair(a.m_coord.m_x, a.m_coord.m_y), std::make_pair(5, 5));
    EXPECT_EQ(a.m_meetingEdges, (dbArray<dbReference<DbRoutingEdge>>{storedEdge, ab}));
    EXPECT_EQ(Load(e.m_nodeB).m_meetingEdges, (dbArray<dbReference<DbRoutingEdge>>{ab}));
    EXPECT_EQ(Load(storedEdge).m_length, 7);
    dbCursor<DbRoutingEdgeMap> map;
    EXPECT_EQ(map.select(), 2); // BC as stored, AB
}

// A---B   C---D on the bottom row: A-B from x 0 to 200, C-D from 400 to 600.
TEST_F(TeleAtlasNetworkTest, AreaRestrictionSelectsTheRoadsInside)
{
    const struct {
        const char* what;
        bool restricted;
        dbRectangle rect;
        bool ab, cd;
    } cases[] = {
        {"no restriction", false, dbRectangle(300, -100, 700, 100), true, true},
        {"a rectangle around C-D", true, dbRectangle(300, -100, 700, 100), false, true},
        {"a rectangle touching both", true, dbRectangle(150, -100, 450, 100), true, true},
        {"a rectangle beside both", true, dbRectangle(250, -100, 350, 100), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        AsciiNetwork net(b, {"A---B   C---D"});
        Open(b);
        roadSettings.m_useImportRect = c.restricted;
        roadSettings.m_importRect = c.rect;
        AllLog log;
        CreateRoads();
        EXPECT_TRUE(log.Contains("... creating roads/ferries (" + std::to_string(int(c.ab) + int(c.cd)) + " LFs)"));
        dbReference<DbRoutingEdge> e;
        EXPECT_EQ(DbRoutingEdgeMap::Find(int32_t(net.Road("AB").getOid()), e), c.ab);
        EXPECT_EQ(DbRoutingEdgeMap::Find(int32_t(net.Road("CD").getOid()), e), c.cd);
        EXPECT_EQ(Count("edges"), int(c.ab) + int(c.cd));
    }
}

// Without the cluster database settings the road creation reports it and builds every road.
TEST_F(TeleAtlasNetworkTest, MissingSettingsAreReported)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    AsciiNetwork net(b, {"A---B---C"});
    Open(b);
    Asserts asserts;
    RoutingGuidanceHandlerFDTA h;
    h.SetFeatureProxyFactory(&proxies);
    h.CreateRoadsAndFerries();
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Count("edges"), 1);
    EXPECT_EQ(h.GetProcessedCount(), 2u);
}

// ---- ferries, slip roads, roundabouts, bans ---------------------------------------------------

// A---B~~~~C---D on the bottom row; the ferry B-C of 250 m has ferry type 3 (ship and train).
TEST_F(TeleAtlasNetworkTest, FerryFlagsAndSpeed)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    AsciiNetwork net(b, {"A---B~~~~C---D"},
                     {{"BC", Edit([](DbLineFeature& l) { l.m_generalAttributes.m_ferryType = 3; })}});
    Open(b);
    ASSERT_TRUE(RunImport());
    EXPECT_EQ(Count("edges"), 3);
    const DbRoutingEdge ferry = Load(EdgeOf(net.Road("BC")));
    EXPECT_TRUE(ferry.m_ferry);
    EXPECT_TRUE(ferry.m_train);
    EXPECT_FALSE(ferry.m_uTurnPossible);
    EXPECT_EQ(ferry.m_avgSpeedAtoB, 18);
    EXPECT_EQ(ferry.m_avgSpeedBtoA, 18);
    EXPECT_EQ(ferry.m_length, 250);
    EXPECT_EQ(At(ferry.m_nodeA), std::make_pair(200, 0));
    EXPECT_EQ(At(ferry.m_nodeB), std::make_pair(450, 0));
    EXPECT_EQ(Load(ferry.m_guidanceEdges.at(0)).m_drawingCategory, 7);
    const DbRoutingEdge road = Load(EdgeOf(net.Road("AB")));
    EXPECT_FALSE(road.m_ferry);
    EXPECT_FALSE(road.m_train);
    EXPECT_TRUE(road.m_uTurnPossible);
    EXPECT_EQ(road.m_avgSpeedAtoB, 70);
    EXPECT_EQ(road.m_nodeB, ferry.m_nodeA);
}

// A slip road D-B (form of way 10, one way towards B) joins the one-way road A-B-C:
//
//     A--->B--->C      A (0,200)  B (250,200)  C (500,200)
//         /
//        D             D (150,0): 223 m, made 20 % longer for a ramp: 267
//
// No arriving edge has more than one way on at B, and a slip road meets there: manoeuvre 0; the
// same holds at D. A and C keep the default 1. The slip road runs at 70 (column 1) * 4/5 = 56.
TEST_F(TeleAtlasNetworkTest, SlipRoadJunctionNeedsNoManoeuvre)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    // clang-format off
    const std::vector<std::string> drawing = {
        "A--->B--->C",
        "    /      ",
        "   D       ",
    };
    // clang-format on
    AsciiNetwork net(b, drawing, {{"DB", Edit([](DbLineFeature& l) {
                                       l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 2;
                                       l.m_generalAttributes.m_formOfWay = 10;
                                   })}});
    Open(b);
    ASSERT_TRUE(RunImport());
    EXPECT_EQ(Count("edges"), 3);
    const DbRoutingEdge slip = Load(EdgeOf(net.Road("DB")));
    EXPECT_EQ(At(slip.m_nodeA), std::make_pair(150, 0));
    EXPECT_EQ(At(slip.m_nodeB), std::make_pair(250, 200));
    EXPECT_EQ(slip.m_avgSpeedAtoB, 56);
    EXPECT_EQ(slip.m_avgSpeedBtoA, 0);
    EXPECT_EQ(slip.m_length, 267);
    EXPECT_TRUE(Load(slip.m_guidanceEdges.at(0)).m_ramp);
    const std::map<char, uint8_t> manoeuvres = {{'A', 1}, {'B', 0}, {'C', 1}, {'D', 0}};
    for (const auto& [letter, code] : manoeuvres) {
        SCOPED_TRACE(letter);
        EXPECT_EQ(Load(NodeOf(net.Point(letter))).m_manoeuvre, code);
    }
}

// A one-way roundabout, counter-clockwise, with four spokes; the ring roads have form of way 4:
//
//           N
//           |
//       +-<-B-<-+
//       |       |
//     W-A       C-E
//       |       |
//       +->-D->-+
//           |
//           S
TEST_F(TeleAtlasNetworkTest, RoundaboutJunctionsGetItsSense)
{
    const auto ring = [](DbLineFeature& l) { l.m_generalAttributes.m_formOfWay = 4; };
    GDFBuilder b(GDFBuilder::TeleAtlas);
    // clang-format off
    const std::vector<std::string> drawing = {
        "      N      ",
        "      |      ",
        "  +-<-B-<-+  ",
        "  |       |  ",
        "W-A       C-E",
        "  |       |  ",
        "  +->-D->-+  ",
        "      |      ",
        "      S      ",
    };
    // clang-format on
    AsciiNetwork net(b, drawing, {{"BA", Edit(ring)}, {"BC", Edit(ring)}, {"AD", Edit(ring)}, {"CD", Edit(ring)}});
    Open(b);
    ASSERT_TRUE(RunImport());
    EXPECT_EQ(Count("edges"), 8);
    // Ring edges run one way around; B-C runs from B but is driven from C: B-to-A speed only.
    const DbRoutingEdge ba = Load(EdgeOf(net.Road("BA")));
    EXPECT_EQ(ba.m_avgSpeedAtoB, 70);
    EXPECT_EQ(ba.m_avgSpeedBtoA, 0);
    const DbRoutingEdge bc = Load(EdgeOf(net.Road("BC")));
    EXPECT_EQ(bc.m_avgSpeedAtoB, 0);
    EXPECT_EQ(bc.m_avgSpeedBtoA, 70);
    EXPECT_TRUE(Load(ba.m_guidanceEdges.at(0)).m_roundabout);
    const std::map<char, uint8_t> manoeuvres = {{'A', 3}, {'B', 3}, {'C', 3}, {'D', 3},
                                                {'N', 1}, {'W', 1}, {'E', 1}, {'S', 1}};
    for (const auto& [letter, code] : manoeuvres) {
        SCOPED_TRACE(letter);
        EXPECT_EQ(Load(NodeOf(net.Point(letter))).m_manoeuvre, code);
    }
}

// A three-way junction B:
//
//     A---B---C
//         |
//         D
//
// with a relationship at B, parts A-B, B, B-D.
TEST_F(TeleAtlasNetworkTest, ThreeWayJunctionWithBansAndMarks)
{
    const struct {
        const char* what;
        uint16_t code;
        int fourB; // the relationship's "4B"; 0: none
        bool abToBd;
        uint8_t manoeuvre;
    } cases[] = {
        {"no relationship", 0, 0, true, 1},
        {"a 2103 ban clears the turn from A-B into B-D", 2103, 0, false, 1},
        {"a 2101 ban as well", 2101, 0, false, 1},
        {"another code bans nothing", 2102, 0, true, 1},
        {"a marked junction 9401 with 4B 2", 9401, 2, true, 2},
        {"a 9401 with 4B 9 marks nothing", 9401, 9, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        // clang-format off
        const std::vector<std::string> drawing = {
            "A---B---C",
            "    |    ",
            "    D    ",
        };
        // clang-format on
        AsciiNetwork net(b, drawing);
        if (c.code != 0) {
            std::vector<dbReference<DbSegmentedAttribute>> attributes;
            if (c.fourB != 0)
                attributes.push_back(b.Attribute({GDFBuilder::IntField("4B", c.fourB)}));
            b.Relationship(
                c.code,
                {GDFBuilder::Part(net.Road("AB")), GDFBuilder::Part(net.Point('B')), GDFBuilder::Part(net.Road("BD"))},
                attributes);
        }
        Open(b);
        ASSERT_TRUE(RunImport());
        EXPECT_EQ(Count("edges"), 3);
        EXPECT_EQ(Count("nodes"), 4);
        const dbReference<DbRoutingNode> node = NodeOf(net.Point('B'));
        EXPECT_EQ(Load(node).m_meetingEdges.size(), 3u);
        const dbReference<DbRoutingEdge> ab = EdgeOf(net.Road("AB")), bc = EdgeOf(net.Road("BC")),
                                         bd = EdgeOf(net.Road("BD"));
        EXPECT_EQ(Allowed(node, ab, bd), c.abToBd);
        EXPECT_TRUE(Allowed(node, ab, bc));
        EXPECT_TRUE(Allowed(node, bd, ab));
        EXPECT_TRUE(Allowed(node, bc, bd));
        EXPECT_EQ(Load(node).m_manoeuvre, c.manoeuvre);
    }
}

// A---B---C, both road elements parts of one class-4145 complex, plural junction 1 on both.
TEST_F(TeleAtlasNetworkTest, RoadsInsideAnIntersection)
{
    const struct {
        const char* what;
        std::vector<TAField> fields;
        bool internal;
    } cases[] = {
        {"IT 2 without 4F: intersection-internal", {TAField::Int("IT", 2)}, true},
        {"IT 1", {TAField::Int("IT", 1)}, false},
        {"IT 2 with 4F", {TAField::Int("IT", 2), TAField::Int("4F", 1)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TeleAtlasLayer ta(b);
        const auto plural = [](DbLineFeature& l) { l.m_generalAttributes.m_pluralJunction = 1; };
        AsciiNetwork net(b, {"A---B---C"}, {{"AB", Edit(plural)}, {"BC", Edit(plural)}});
        b.Complex(4145, {GDFBuilder::Part(net.Road("AB")), GDFBuilder::Part(net.Road("BC"))}, {ta.Run(c.fields)});
        Open(b);
        CreateRoads();
        ASSERT_EQ(Count("edges"), 1);
        const std::vector<DbGuidanceEdge> g = Guidance(Load(EdgeOf(net.Road("AB"))));
        ASSERT_EQ(g.size(), 2u);
        for (const DbGuidanceEdge& x : g) {
            EXPECT_EQ(x.m_intersectionInternal, c.internal);
            EXPECT_EQ(x.m_pluralJunction, !c.internal);
        }
    }
}

// A (0,0) - B (100,0) - end (300,0): the second road element has no end point feature.
TEST_F(TeleAtlasNetworkTest, ChainEndWithoutPointFeatureGetsANodeOfItsOwn)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    std::vector<dbReference<DbNewNode>> nodes = {b.Node(0, 0), b.Node(100, 0), b.Node(300, 0)};
    const dbReference<DbPointFeature> a = b.Point(4120, {nodes[0]}), p = b.Point(4120, {nodes[1]});
    std::vector<dbReference<DbLineFeature>> lines = {b.Line(4110, {{b.Edge(nodes[0], nodes[1]), 0}}, a, p),
                                                     b.Line(4110, {{b.Edge(nodes[1], nodes[2]), 0}}, p, {})};
    for (const dbReference<DbLineFeature>& r : lines) {
        DbLineFeature& l = b.EditLine(r);
        l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
        l.m_generalAttributes.m_net2Class = 0;
        l.m_isoCountryCode = "DEU";
    }
    Open(b);
    CreateRoads();
    EXPECT_EQ(handler->GetProcessedCount(), 2u);
    ASSERT_EQ(Count("edges"), 1);
    EXPECT_EQ(Count("nodes"), 2);
    EXPECT_EQ(EdgeOf(lines[1]), EdgeOf(lines[0]));
    const DbRoutingEdge e = Load(EdgeOf(lines[0]));
    EXPECT_EQ(e.m_guidanceEdges.size(), 2u);
    EXPECT_EQ(e.m_length, 300);
    EXPECT_EQ(e.m_nodeA, NodeOf(a));
    const DbRoutingNode end = Load(e.m_nodeB);
    EXPECT_EQ(end.m_sourceType, 2);
    EXPECT_EQ(std::make_pair(end.m_coord.m_x, end.m_coord.m_y), std::make_pair(300, 0));
    EXPECT_EQ(end.m_meetingEdges.size(), 1u);
    dbCursor<DbRoutingNodeMap> map;
    EXPECT_EQ(map.select(), 1); // A only
}

// ---- limits ---------------------------------------------------------------------------------

// 256 road elements of 10 m in a row through pseudo nodes: an edge holds at most 254.
TEST_F(TeleAtlasNetworkTest, ChainEndsAfter254RoadElements)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    std::vector<dbReference<DbPointFeature>> points;
    std::vector<dbReference<DbNewNode>> nodes;
    for (int i = 0; i <= 256; ++i) {
        nodes.push_back(b.Node(10 * i, 0));
        points.push_back(b.Point(4120, {nodes.back()}));
        b.EditPoint(points.back()).m_exportZone = 1;
    }
    std::vector<dbReference<DbLineFeature>> lines;
    for (int i = 0; i < 256; ++i) {
        lines.push_back(b.Line(4110, {{b.Edge(nodes[size_t(i)], nodes[size_t(i) + 1]), 0}}, points[size_t(i)],
                               points[size_t(i) + 1]));
        DbLineFeature& l = b.EditLine(lines.back());
        l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
        l.m_generalAttributes.m_net2Class = 0;
        l.m_isoCountryCode = "DEU";
        l.m_exportZone = 1;
    }
    Open(b);
    CreateRoads();
    EXPECT_EQ(handler->GetProcessedCount(), 256u);
    ASSERT_EQ(Count("edges"), 2);
    const DbRoutingEdge first = Load(EdgeOf(lines[0]));
    const DbRoutingEdge second = Load(EdgeOf(lines[255]));
    EXPECT_EQ(EdgeOf(lines[253]), EdgeOf(lines[0]));
    EXPECT_EQ(EdgeOf(lines[254]), EdgeOf(lines[255]));
    EXPECT_EQ(first.m_guidanceEdges.size(), 254u);
    EXPECT_EQ(second.m_guidanceEdges.size(), 2u);
    EXPECT_EQ(At(first.m_nodeB), std::make_pair(2540, 0));
    EXPECT_EQ(first.m_nodeB, second.m_nodeA);
    EXPECT_EQ(first.m_length, 2540);
    EXPECT_EQ(second.m_length, 20);
}

// Sixteen road elements from one point Z: the node takes fifteen, the sixteenth edge ends in a
// node of its own at Z.
TEST_F(TeleAtlasNetworkTest, SixteenthEdgeGetsANodeOfItsOwn)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    const dbReference<DbNewNode> centre = b.Node(0, 0);
    const dbReference<DbPointFeature> z = b.Point(4120, {centre});
    b.EditPoint(z).m_exportZone = 1;
    std::vector<dbReference<DbLineFeature>> lines;
    for (int i = 0; i < 16; ++i) {
        const dbReference<DbNewNode> n = b.Node(100 * (i + 1), 1000);
        const dbReference<DbPointFeature> p = b.Point(4120, {n});
        b.EditPoint(p).m_exportZone = 1;
        lines.push_back(b.Line(4110, {{b.Edge(centre, n), 0}}, z, p));
        DbLineFeature& l = b.EditLine(lines.back());
        l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
        l.m_generalAttributes.m_net2Class = 0;
        l.m_isoCountryCode = "DEU";
        l.m_exportZone = 1;
    }
    Open(b);
    AllLog log;
    Asserts asserts;
    CreateRoads();
    EXPECT_EQ(asserts.Count(), 1u); // the refused meeting edge
    EXPECT_TRUE(log.Contains("Error: Number of edges at node > 15 (x=0, y=0)!"));
    // Line 16 has GDF id 16 in section 1: (1 << 32) | 16.
    EXPECT_TRUE(log.Contains("Warning: LF 4294967312 ends in a node of its own at (x,y) = (0,0): the node is full!"));
    ASSERT_EQ(Count("edges"), 16);
    EXPECT_EQ(Count("nodes"), 18);
    const dbReference<DbRoutingNode> mapped = NodeOf(z);
    EXPECT_EQ(Load(mapped).m_meetingEdges.size(), 15u);
    const DbRoutingEdge last = Load(EdgeOf(lines[15]));
    EXPECT_NE(last.m_nodeA, mapped);
    EXPECT_EQ(At(last.m_nodeA), std::make_pair(0, 0));
    EXPECT_EQ(Load(last.m_nodeA).m_meetingEdges.size(), 1u);
    // Every edge is among the meeting edges of both its nodes.
    dbCursor<DbRoutingEdge> edges;
    ASSERT_EQ(edges.select(), 16);
    do {
        EXPECT_GE(Load(edges->m_nodeA).FirstIndexOf(edges.currentRef()), 0);
        EXPECT_GE(Load(edges->m_nodeB).FirstIndexOf(edges.currentRef()), 0);
    } while (edges.next() != nullptr);
}

// The log of the road build keeps the order of the walk whether the cluster database is written
// on a thread of its own (4 threads) or not (1): sixteen road elements from one point Z, one
// chain each, one progress line after each (16 selected: the threshold grows by 80, so the
// percentage goes up by 5 after every line feature); the refused sixteenth edge reports between
// the fifteenth and the sixteenth progress line.
TEST_F(TeleAtlasNetworkTest, LogKeepsTheOrderOfTheWalk)
{
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        Restart();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        const dbReference<DbNewNode> centre = b.Node(0, 0);
        const dbReference<DbPointFeature> z = b.Point(4120, {centre});
        b.EditPoint(z).m_exportZone = 1;
        for (int i = 0; i < 16; ++i) {
            const dbReference<DbNewNode> n = b.Node(100 * (i + 1), 1000);
            const dbReference<DbPointFeature> p = b.Point(4120, {n});
            b.EditPoint(p).m_exportZone = 1;
            DbLineFeature& l = b.EditLine(b.Line(4110, {{b.Edge(centre, n), 0}}, z, p));
            l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
            l.m_isoCountryCode = "DEU";
            l.m_exportZone = 1;
        }
        Open(b);
        AllLog log;
        Asserts asserts;
        WorkerPool::SetSharedThreadCount(threads);
        CreateRoads();
        WorkerPool::SetSharedThreadCount(0);
        std::vector<std::string> expected;
        for (int k = 1; k <= 15; ++k)
            expected.push_back(std::to_string(5 * k) + "% done (" + std::to_string(k) + " LFs)");
        expected.push_back("Error: Number of edges at node > 15 (x=0, y=0)!");
        expected.push_back("Warning: LF 4294967312 ends in a node of its own at (x,y) = (0,0): the node is full!");
        expected.push_back("80% done (16 LFs)");
        std::vector<std::string> seen;
        for (const std::string& line : log.lines)
            if (line.find("% done") != std::string::npos || line.rfind("Error", 0) == 0 ||
                line.rfind("Warning", 0) == 0)
                seen.push_back(line);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(Count("edges"), 16);
        EXPECT_EQ(Count("nodes"), 18);
    }
}

// A node is written while the build runs once every line feature its point lists is recorded.
// Here B lists only AB (edited), so its node is complete after AB; BC still ends there (B is no
// pseudo node with one line feature listed) and joins the node already written: the node is
// read back and ends with both edges, numbered as without the early write (A 1, B 2, C 3).
TEST_F(TeleAtlasNetworkTest, NodeWrittenEarlyIsUpdatedWhenAnotherEdgeJoinsIt)
{
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        Restart();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        AsciiNetwork net(b, {"A---B---C"});
        b.EditPoint(net.Point('B')).m_usedInLineFeature = {net.Road("AB")};
        Open(b);
        WorkerPool::SetSharedThreadCount(threads);
        CreateRoads();
        WorkerPool::SetSharedThreadCount(0);
        ASSERT_EQ(Count("edges"), 2);
        EXPECT_EQ(Count("nodes"), 3);
        const dbReference<DbRoutingEdge> ab = EdgeOf(net.Road("AB")), bc = EdgeOf(net.Road("BC"));
        const dbReference<DbRoutingNode> node = NodeOf(net.Point('B'));
        EXPECT_EQ(node.getOid(), 2u);
        EXPECT_EQ(At(node), std::make_pair(200, 0));
        const DbRoutingNode stored = Load(node);
        ASSERT_EQ(stored.m_meetingEdges.size(), 2u);
        EXPECT_EQ(stored.m_meetingEdges[0], ab);
        EXPECT_EQ(stored.m_meetingEdges[1], bc);
        EXPECT_EQ(Load(ab).m_nodeB, node);
        EXPECT_EQ(Load(bc).m_nodeA, node);
    }
}

// A node complete before an earlier one still open (D after AD, while B waits for BE) waits for
// it and goes to the writer after it, in the order of the references. Every road is a chain of its own from its first
// letter; every node is numbered in the order made (the first road's letters first) and holds the
// edges of all its roads, in walk order.
TEST_F(TeleAtlasNetworkTest, NodesCompleteOutOfTheirOrderAreWrittenWhole)
{
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        Restart();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        // clang-format off
        AsciiNetwork net(b, {"H---A---B---C---G",
                             "    |   |   |    ",
                             "    D   E   F    "});
        // clang-format on
        Open(b);
        WorkerPool::SetSharedThreadCount(threads);
        CreateRoads();
        WorkerPool::SetSharedThreadCount(0);
        ASSERT_EQ(Count("edges"), 7);
        ASSERT_EQ(Count("nodes"), 8);
        // The nodes in the order made, and the roads at each in walk order.
        std::vector<char> made;
        std::map<char, std::vector<std::string>> roadsAt;
        for (const std::string& road : net.Roads())
            for (const char letter : road) {
                if (std::find(made.begin(), made.end(), letter) == made.end())
                    made.push_back(letter);
                roadsAt[letter].push_back(road);
            }
        ASSERT_EQ(made.size(), 8u);
        // The walk completes a node before one made earlier (its last road comes later).
        auto completed = [&](char letter) {
            const std::vector<std::string>& r = net.Roads();
            return std::find(r.begin(), r.end(), roadsAt[letter].back()) - r.begin();
        };
        bool overtaken = false;
        for (size_t k = 1; k < made.size(); ++k)
            for (size_t e = 0; e < k; ++e)
                overtaken = overtaken || completed(made[k]) < completed(made[e]);
        ASSERT_TRUE(overtaken);
        for (size_t k = 0; k < made.size(); ++k) {
            const char letter = made[k];
            const std::vector<std::string>& roads = roadsAt[letter];
            SCOPED_TRACE(std::string(1, letter));
            const dbReference<DbRoutingNode> node = NodeOf(net.Point(letter));
            EXPECT_EQ(node.getOid(), oid_t(k + 1));
            EXPECT_EQ(At(node), std::make_pair(net.X(letter), net.Y(letter)));
            const DbRoutingNode stored = Load(node);
            ASSERT_EQ(stored.m_meetingEdges.size(), roads.size());
            for (size_t i = 0; i < roads.size(); ++i) {
                const dbReference<DbRoutingEdge> edge = EdgeOf(net.Road(roads[i]));
                EXPECT_EQ(stored.m_meetingEdges[i], edge) << roads[i];
                const DbRoutingEdge e = Load(edge);
                EXPECT_TRUE(e.m_nodeA == node || e.m_nodeB == node) << roads[i];
            }
        }
    }
}

// A guidance edge of one point is removed again when its routing edge is finished; its id goes to
// the next guidance edge when it was the last one stored, as the database numbers them (one above
// the largest row). A (0,0) - B (100,0) - C (100,0, the road BC has no length) [- D (300,0)], BC
// faster than the others (a guidance edge of its own), and a road F (0,500) - G (300,500) after
// them: with D the edge keeps guidance edges 1 and 3 and FG gets 4; without D the edge keeps 1
// and FG gets 2.
TEST_F(TeleAtlasNetworkTest, RemovedGuidanceEdgeOfOnePointGivesUpItsIdOnlyWhenLast)
{
    const struct {
        const char* what;
        bool withD;
        std::vector<oid_t> kept;
        oid_t fg;
        std::vector<oid_t> stored;
    } cases[] = {
        {"in the middle of its edge", true, {1, 3}, 4, {1, 3, 4}},
        {"at the end of its edge", false, {1}, 2, {1, 2}},
    };
    for (const auto& c : cases)
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(threads);
            Restart();
            GDFBuilder b(GDFBuilder::TeleAtlas);
            const auto point = [&](const dbReference<DbNewNode>& n) {
                const dbReference<DbPointFeature> p = b.Point(4120, {n});
                b.EditPoint(p).m_exportZone = 1;
                return p;
            };
            const auto road = [&](const dbReference<DbNewNode>& from, const dbReference<DbNewNode>& to,
                                  const dbReference<DbPointFeature>& p, const dbReference<DbPointFeature>& q,
                                  uint8_t speed) {
                const dbReference<DbLineFeature> r = b.Line(4110, {{b.Edge(from, to), 0}}, p, q);
                DbLineFeature& l = b.EditLine(r);
                l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
                l.m_generalAttributes.m_speedCategory = speed;
                l.m_isoCountryCode = "DEU";
                l.m_exportZone = 1;
                return r;
            };
            const dbReference<DbNewNode> na = b.Node(0, 0), nb = b.Node(100, 0), nc = b.Node(100, 0),
                                         nd = b.Node(300, 0), nf = b.Node(0, 500), ng = b.Node(300, 500);
            const dbReference<DbPointFeature> pa = point(na), pb = point(nb), pc = point(nc), pd = point(nd),
                                              pf = point(nf), pg = point(ng);
            const dbReference<DbLineFeature> ab = road(na, nb, pa, pb, 60), bc = road(nb, nc, pb, pc, 140);
            if (c.withD)
                road(nc, nd, pc, pd, 60);
            const dbReference<DbLineFeature> fg = road(nf, ng, pf, pg, 60);
            Open(b);
            AllLog log;
            WorkerPool::SetSharedThreadCount(threads);
            CreateRoads();
            WorkerPool::SetSharedThreadCount(0);
            ASSERT_EQ(Count("edges"), 2);
            EXPECT_TRUE(log.Contains("Guidance edge using LF " +
                                     std::to_string(Load(bc).m_combinedLineFeatureId) +
                                     " is just one point. Will be removed."));
            const DbRoutingEdge first = Load(EdgeOf(ab)), second = Load(EdgeOf(fg));
            std::vector<oid_t> kept;
            for (const dbReference<DbGuidanceEdge>& g : first.m_guidanceEdges)
                kept.push_back(g.getOid());
            EXPECT_EQ(kept, c.kept);
            ASSERT_EQ(second.m_guidanceEdges.size(), 1u);
            EXPECT_EQ(second.m_guidanceEdges[0].getOid(), c.fg);
            EXPECT_EQ(PointsOf(Load(second.m_guidanceEdges[0])), (Points{{0, 500}, {300, 500}}));
            std::vector<oid_t> stored;
            dbCursor<DbGuidanceEdge> all;
            if (all.select() > 0)
                do
                    stored.push_back(all.currentId());
                while (all.next());
            EXPECT_EQ(stored, c.stored);
        }
}

// Many chains, so that their shapes are thinned in batches on the worker pool as well: 300
// roads, each its own edge, from (0, 1000k) to (1000, 1000k) through a shape point at (500, 1000k
// + off). The thinning tolerance is 3 m (about 3 units here): off 1 (even k) is thinned away, off
// 300 (odd k) stays. The same with one thread and with four.
TEST_F(TeleAtlasNetworkTest, ShapesOfManyEdgesAreThinnedOnEveryThreadCount)
{
    constexpr int kRoads = 300;
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        Restart();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        std::vector<dbReference<DbLineFeature>> roads;
        for (int k = 0; k < kRoads; ++k) {
            const int32_t y = 1000 * k, off = k % 2 == 0 ? 1 : 300;
            const dbReference<DbNewNode> from = b.Node(0, y), to = b.Node(1000, y);
            const dbReference<DbPointFeature> p = b.Point(4120, {from}), q = b.Point(4120, {to});
            b.EditPoint(p).m_exportZone = 1;
            b.EditPoint(q).m_exportZone = 1;
            const dbReference<DbLineFeature> r = b.Line(4110, {{b.Edge(from, to, {{500, y + off}}), 0}}, p, q);
            DbLineFeature& l = b.EditLine(r);
            l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
            l.m_generalAttributes.m_speedCategory = 60;
            l.m_generalAttributes.m_net2Class = 2;
            l.m_isoCountryCode = "DEU";
            l.m_exportZone = 1;
            roads.push_back(r);
        }
        Open(b);
        WorkerPool::SetSharedThreadCount(threads);
        CreateRoads();
        WorkerPool::SetSharedThreadCount(0);
        ASSERT_EQ(Count("edges"), kRoads);
        for (const int k : {0, 1, 2, 3, 128, 129, 254, 255, 256, 257, 298, 299}) {
            SCOPED_TRACE(k);
            const int32_t y = 1000 * k;
            const std::vector<DbGuidanceEdge> g = Guidance(Load(EdgeOf(roads[size_t(k)])));
            ASSERT_EQ(g.size(), 1u);
            const Points expected = k % 2 == 0 ? Points{{0, y}, {1000, y}} : Points{{0, y}, {500, y + 300}, {1000, y}};
            EXPECT_EQ(PointsOf(g[0]), expected);
        }
    }
}


// The line features read ahead in parts through two connections (more than four threads, more
// than two parts of 512) give the walk what one reader and none give: a path of 1,300 roads (its
// chains end after 254 of them), its guidance attributes changing every seventh road, walked
// with 1, 3 and 8 threads into the same edges, nodes and guidance edges.
TEST_F(TeleAtlasNetworkTest, LineFeaturesReadAheadInPartsGiveTheSameNetwork)
{
    constexpr int kRoads = 1300;
    std::vector<std::vector<int64_t>> networks;
    for (const unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        Restart();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        std::vector<dbReference<DbPointFeature>> points;
        std::vector<dbReference<DbNewNode>> nodes;
        for (int k = 0; k <= kRoads; ++k) {
            nodes.push_back(b.Node(100 * k, k % 2 == 0 ? 0 : 40));
            points.push_back(b.Point(4120, {nodes.back()}));
            b.EditPoint(points.back()).m_exportZone = 1;
        }
        std::vector<dbReference<DbLineFeature>> roads;
        for (int k = 0; k < kRoads; ++k) {
            roads.push_back(b.Line(4110, {{b.Edge(nodes[size_t(k)], nodes[size_t(k) + 1]), 0}}, points[size_t(k)],
                                   points[size_t(k) + 1]));
            DbLineFeature& l = b.EditLine(roads.back());
            l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
            l.m_generalAttributes.m_speedCategory = uint8_t((k / 7) % 2 == 0 ? 60 : 80);
            l.m_isoCountryCode = "DEU";
            l.m_exportZone = 1;
        }
        Open(b);
        WorkerPool::SetSharedThreadCount(threads);
        CreateRoads();
        WorkerPool::SetSharedThreadCount(0);
        std::vector<int64_t> network{Count("edges"), Count("nodes")};
        EXPECT_GE(network[0], kRoads / 254);
        for (const dbReference<DbLineFeature>& road : roads) {
            const dbReference<DbRoutingEdge> ref = EdgeOf(road);
            ASSERT_FALSE(ref.isNull());
            const DbRoutingEdge e = Load(ref);
            network.insert(network.end(), {ref.getOid(), e.m_nodeA.getOid(), e.m_nodeB.getOid(), e.m_length,
                                           e.m_octantA, e.m_octantB, int64_t(e.m_guidanceEdges.size())});
            for (const dbReference<DbGuidanceEdge>& g : e.m_guidanceEdges) {
                network.push_back(g.getOid());
                for (const auto& [x, y] : PointsOf(Load(g)))
                    network.insert(network.end(), {x, y});
            }
        }
        for (const dbReference<DbPointFeature>& p : points)
            network.push_back(NodeOf(p).getOid());
        networks.push_back(std::move(network));
    }
    ASSERT_EQ(networks.size(), 3u);
    EXPECT_EQ(networks[1], networks[0]);
    EXPECT_EQ(networks[2], networks[0]);
}

} // namespace

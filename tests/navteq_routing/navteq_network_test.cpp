// The routing import of Navteq road networks drawn as text: layers by functional road class,
// chains and guidance edges, lane information, junction rules (turn bans, gates, divided
// junctions, marked junctions) and the cluster dump of them.
//
// Every drawing lies near the equator (one unit is one metre). Roads are Navteq road elements of
// functional road class 2, speed category 3 and form of way 3 unless a case says otherwise.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "NavteqRoutingTest.h"
#include "tests/common/AssertionCount.h"
#include "tests/routing_import/ClusterDump.h"
#include "tests/routing_import/RoutingSearch.h"

namespace {

using Field = DbSegAttributeField;

class NavteqNetworkTest : public NavteqRoutingTest {};

// ---- layers ---------------------------------------------------------------------------------

// Five road elements of functional road classes 0 to 4 in a row: each is an edge of its own (the
// class differs), its layer by the number of routing layers.
TEST_F(NavteqNetworkTest, LayersByFunctionalClass)
{
    const struct {
        int32_t layers;
        std::vector<uint8_t> classes;
        std::vector<uint8_t> expected;
        uint64_t reports;
    } cases[] = {
        {3, {0, 1, 2, 3, 4}, {0, 1, 1, 2, 2}, 0},
        {4, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 3}, 0},
        {5, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, 0},
        {6, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, 0},
        // A class at or above the layer count gives the top layer, reported (class 6 is also
        // reported by the speed table of the line proxy: a column beyond it).
        {5, {0, 5, 0, 6, 0}, {0, 4, 0, 4, 0}, 3},
        {6, {6, 0, 5, 0, 6}, {5, 0, 5, 0, 5}, 4},
        // A class beyond 4 with three or four layers, and another layer count: layer 0, reported.
        {3, {5, 0, 1, 0, 1}, {0, 0, 1, 0, 1}, 1},
        {7, {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layers << " layers");
        Restart();
        GDFBuilder b(GDFBuilder::Navteq);
        AsciiNetwork net(b, {"A---B---C---D---E---F"});
        NavteqRoads(b, net);
        for (size_t i = 0; i < net.Roads().size(); ++i)
            b.EditLine(net.Road(net.Roads()[i])).m_generalAttributes.m_functionalRoadClass = c.classes[i];
        Open(b, c.layers);
        Asserts asserts;
        CreateRoads();
        EXPECT_EQ(asserts.Count(), c.reports) << Asserts::Last();
        for (size_t i = 0; i < net.Roads().size(); ++i)
            EXPECT_EQ(Load(EdgeOf(net.Road(net.Roads()[i]))).m_layer, c.expected[i]) << net.Roads()[i];
    }
}

// ---- chains and guidance edges ----------------------------------------------------------------

//   B      two road elements of equal values meet at the pseudo node B (bent there, so that
//  / \     the thinning of the shapes keeps B)
// A   C
TEST_F(NavteqNetworkTest, ChainsAndGuidanceEdges)
{
    const struct {
        const char* what;
        uint16_t atB; // relationship of AB, B and BC (0: none)
        bool backRoad;
        size_t edges, guidance;
    } cases[] = {
        {"equal values: one guidance edge of two road elements", 0, false, 1, 1},
        {"a back road still takes part", 0, true, 1, 1},
        {"a turn ban 2101 lets the chain pass", 2101, false, 1, 1},
        {"a turn ban 2103 ends the chain", 2103, false, 2, 1},
        {"a lane connectivity 2110: two guidance edges of one edge", 2110, false, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GDFBuilder b(GDFBuilder::Navteq);
        AsciiNetwork net(b, {"  B  ", " / \\ ", "A   C"});
        NavteqRoads(b, net);
        b.EditLine(net.Road("BC")).m_generalAttributes.m_backRoad = c.backRoad;
        if (c.atB == 2110) {
            // One lane each, and its connection.
            NavteqLayer nt(b);
            for (const char* road : {"AB", "BC"})
                b.EditLine(net.Road(road))
                    .m_segAttributeList.push_back(nt.Run(
                        {NavteqLayer::Int("44", 1), NavteqLayer::Text("LD", "R1"), NavteqLayer::Int("7F", 1)}));
            Turn(b, net, c.atB, "ABC", {nt.Run({NavteqLayer::Text("7C", "1/1")})});
        } else if (c.atB != 0)
            Turn(b, net, c.atB, "ABC");
        Open(b);
        Asserts asserts;
        CreateRoads(true);
        EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
        EXPECT_EQ(handler->GetProcessedCount(), 2u);
        EXPECT_EQ(handler->GetExcludedCount(), 0u);
        const dbReference<DbRoutingEdge> ab = EdgeOf(net.Road("AB")), bc = EdgeOf(net.Road("BC"));
        ASSERT_FALSE(ab.isNull());
        ASSERT_FALSE(bc.isNull());
        EXPECT_EQ(ab == bc ? 1u : 2u, c.edges);
        const std::vector<DbGuidanceEdge> g = Guidance(Load(ab));
        ASSERT_EQ(g.size(), c.guidance);
        if (c.edges == 1 && c.guidance == 1) {
            // One coordinate list A, B, C without the doubled meeting point.
            ASSERT_EQ(g[0].m_lineFeatureList.size(), 2u);
            const std::vector<DbCoord> expected = {DbCoord(0, 0), DbCoord(100, 200), DbCoord(200, 0)};
            EXPECT_EQ(std::vector<DbCoord>(g[0].m_coordList.begin(), g[0].m_coordList.end()), expected);
        }
    }
}

// ---- lanes ----------------------------------------------------------------------------------

//     A---B---C---D---E        AB, BC and CD one edge (B and C pseudo nodes); CD in two
//                 |            connectivity relationships: to DE with "2/1", "3/2" and two unusable
//                 F            values, and to DF with "1/1". CD: its lanes and pattern in "7F" 2;
//                              DE: 2 lanes "R11" both ways; DF none.
struct LaneNet {
    std::unique_ptr<AsciiNetwork> net;
    dbReference<DbRelationship> toE, toF;
};
LaneNet MakeLaneNet(GDFBuilder& b, bool cdReversed, int cdLanes = 4, const std::string& cdPattern = "R1101")
{
    NavteqLayer nt(b);
    LaneNet n;
    std::map<std::string, AsciiRoadStyle> styles;
    if (cdReversed)
        styles["DC"] = AsciiRoadStyle{};
    n.net = std::make_unique<AsciiNetwork>(b,
                                           std::vector<std::string>{"A---B---C---D---E", //
                                                                    "            |    ", //
                                                                    "            F    "},
                                           styles);
    AsciiNetwork& net = *n.net;
    NavteqRoutingTest::NavteqRoads(b, net);
    b.EditLine(net.Road("CD"))
        .m_segAttributeList.push_back(nt.Run(
            {NavteqLayer::Int("44", cdLanes), NavteqLayer::Text("LD", cdPattern), NavteqLayer::Int("7F", 2)}));
    b.EditLine(net.Road("DE"))
        .m_segAttributeList.push_back(
            nt.Run({NavteqLayer::Int("44", 2), NavteqLayer::Text("LD", "R11"), NavteqLayer::Int("7F", 1)}));
    const auto lanes = [&](const char* from, const char* path, std::vector<std::string> values) {
        std::vector<Field> fields;
        for (const std::string& v : values)
            fields.push_back(NavteqLayer::Text("7C", v));
        return b.Relationship(2110,
                              {GDFBuilder::Part(net.Road(from)), GDFBuilder::Part(net.Point(path[0])),
                               GDFBuilder::Part(net.Road(path))},
                              {nt.Run(fields)});
    };
    n.toE = lanes("CD", "DE", {"2/1", "3/2", "0/2", "12"});
    n.toF = lanes("CD", "DF", {"1/1"});
    return n;
}

TEST_F(NavteqNetworkTest, LaneMasksAndConnections)
{
    const struct {
        const char* what;
        bool reversed;
        int lanes;
        const char* pattern;
        uint16_t maskAB, maskBA;
        std::vector<std::pair<int, int>> toE; // from lane, to lane
        int toF;                              // from lane of "1/1"
        uint64_t reports;
    } cases[] = {
        // 4 lanes, pattern 1101 from lane 0: lanes 0, 1 and 3 (0xB) along CD.
        {"CD runs along its guidance edge", false, 4, "R1101", 0xB, 0, {{1, 0}, {2, 1}}, 0, 0},
        // Against it: the pattern mirrored over 4 lanes (0xD) in the other direction, and the
        // from lanes counted from the other side (4 - 1 - 1 = 2, 4 - 1 - 2 = 1, 4 - 1 - 0 = 3).
        {"CD runs against its guidance edge", true, 4, "R1101", 0, 0xD, {{2, 0}, {1, 1}}, 3, 0},
        // 3 lanes "011" mirrored: 3 (lanes 0 and 1), so the masks count 2 lanes where "44" says 3
        // (reported); the lanes are counted from the masks: 2 - 1 - 1 = 0, and "3/2" would be
        // lane -1 (reported and dropped).
        {"CD against it, its top lane unused", true, 3, "R011", 0, 3, {{0, 0}}, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GDFBuilder b(GDFBuilder::Navteq);
        LaneNet n = MakeLaneNet(b, c.reversed, c.lanes, c.pattern);
        AsciiNetwork& net = *n.net;
        Open(b);
        LogCapture log;
        Asserts asserts;
        CreateRoads(true);
        EXPECT_EQ(asserts.Count(), c.reports) << Asserts::Last();
        const std::string invalid = "Error: Connectivity relation=" +
                                    std::to_string(b.EditRelationship(n.toE).m_combinedRelationshipId) +
                                    " has invalid attribute!";
        EXPECT_EQ(log.Count(invalid), 2);

        const dbReference<DbRoutingEdge> edge = EdgeOf(net.Road("CD"));
        EXPECT_EQ(EdgeOf(net.Road("AB")), edge);
        const std::vector<DbGuidanceEdge> g = Guidance(Load(edge));
        ASSERT_EQ(g.size(), 2u); // AB with BC, and CD alone
        EXPECT_EQ(g[0].m_lineFeatureList.size(), 2u);
        EXPECT_TRUE(g[0].m_laneInfo.isNull());
        ASSERT_FALSE(g[1].m_laneInfo.isNull());
        const DbLaneInfo cd = Load(g[1].m_laneInfo);
        EXPECT_EQ(cd.m_laneMaskAB, c.maskAB);
        EXPECT_EQ(cd.m_laneMaskBA, c.maskBA);
        const dbReference<DbRoutingNode> d = NodeOf(net.Point('D'));
        std::vector<std::tuple<int, int, oid_t, oid_t>> got, expected;
        for (const DbLaneConnection& k : cd.m_connections)
            got.emplace_back(k.m_fromLane, k.m_toLane, k.m_targetNode.getOid(), k.m_successor.getOid());
        for (const auto& [from, to] : c.toE)
            expected.emplace_back(from, to, d.getOid(), EdgeOf(net.Road("DE")).getOid());
        // The second relationship appends "1/1" to the same lane information (its masks stay).
        expected.emplace_back(c.toF, 0, d.getOid(), EdgeOf(net.Road("DF")).getOid());
        EXPECT_EQ(got, expected);
        // The last road elements' own masks: DE both ways, DF none.
        const DbLaneInfo de = Load(Guidance(Load(EdgeOf(net.Road("DE"))))[0].m_laneInfo);
        EXPECT_EQ(de.m_laneMaskAB, 3);
        EXPECT_EQ(de.m_laneMaskBA, 3);
        EXPECT_TRUE(de.m_connections.empty());
        const DbLaneInfo df = Load(Guidance(Load(EdgeOf(net.Road("DF"))))[0].m_laneInfo);
        EXPECT_EQ(df.m_laneMaskAB | df.m_laneMaskBA, 0);
    }
}

TEST_F(NavteqNetworkTest, LanePatternsAndTheirReports)
{
    // One connectivity relationship from XY to YZ (both along their edges); XY's attributes vary.
    const struct {
        const char* what;
        std::vector<Field> fields;
        uint16_t maskAB, maskBA;
        uint64_t reports;
        bool noDirectionLogged;
    } cases[] = {
        {"'C' starts at lane 9", {NavteqLayer::Int("44", 10), NavteqLayer::Text("LD", "C1"), NavteqLayer::Int("7F", 3)},
         0, 0x200, 0, false},
        {"a pattern without 7F is logged and dropped", {NavteqLayer::Int("44", 2), NavteqLayer::Text("LD", "R11")}, 0, 0,
         1, true}, // the lane count then disagrees with "44"
        {"an unknown first character counts as R",
         {NavteqLayer::Int("44", 1), NavteqLayer::Text("LD", "X1"), NavteqLayer::Int("7F", 1)}, 1, 1, 1, false},
        {"an unknown direction adds nothing",
         {NavteqLayer::Int("44", 1), NavteqLayer::Text("LD", "R1"), NavteqLayer::Int("7F", 5)}, 0, 0, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GDFBuilder b(GDFBuilder::Navteq);
        NavteqLayer nt(b);
        AsciiNetwork net(b, {"X---Y---Z"});
        NavteqRoads(b, net);
        b.EditLine(net.Road("XY")).m_segAttributeList.push_back(nt.Run(c.fields));
        Turn(b, net, 2110, "XYZ", {nt.Run({NavteqLayer::Text("7C", "1/1")})});
        Open(b);
        LogCapture log;
        Asserts asserts;
        CreateRoads(true);
        EXPECT_EQ(asserts.Count(), c.reports) << Asserts::Last();
        const std::string noDirection =
            "Error: LF " + std::to_string(Load(net.Road("XY")).m_combinedLineFeatureId) + " has no 7F attribute!";
        EXPECT_EQ(log.Count(noDirection), c.noDirectionLogged ? 1 : 0);
        const std::vector<DbGuidanceEdge> g = Guidance(Load(EdgeOf(net.Road("XY"))));
        ASSERT_EQ(g.size(), 2u);
        const DbLaneInfo xy = Load(g[0].m_laneInfo);
        EXPECT_EQ(xy.m_laneMaskAB, c.maskAB);
        EXPECT_EQ(xy.m_laneMaskBA, c.maskBA);
        // Both road elements on one edge: the junction is the node the first one's guidance
        // edge leads to along the edge, its end B.
        ASSERT_EQ(xy.m_connections.size(), 1u);
        EXPECT_EQ(xy.m_connections[0].m_targetNode, Load(EdgeOf(net.Road("XY"))).m_nodeB);
        EXPECT_FALSE(g[1].m_laneInfo.isNull());
    }
}

TEST_F(NavteqNetworkTest, Nav2DataHaveNoLanes)
{
    GDFBuilder b(GDFBuilder::Navteq);
    b.Config().m_supplier = RoutingGuidanceHandlerFDNT::kNav2Supplier;
    LaneNet n = MakeLaneNet(b, false);
    Open(b);
    LogCapture log;
    CreateRoads(true);
    EXPECT_EQ(log.Count("Lane Guidance for NAV2 skipped!!"), 1);
    dbCursor<DbLaneInfo> lanes;
    EXPECT_EQ(lanes.select(), 0);
    for (const DbGuidanceEdge& g : Guidance(Load(EdgeOf(n.net->Road("CD")))))
        EXPECT_TRUE(g.m_laneInfo.isNull());
}

// ---- junctions -------------------------------------------------------------------------------

//         N
//         |
//     W---Y---E
//         |
//         S
const std::vector<std::string> kCross = {"    N    ", //
                                         "    |    ", //
                                         "W---Y---E", //
                                         "    |    ", //
                                         "    S    "};

// The road of Y and the letter.
std::string Arm(char letter)
{
    return std::string{'Y', letter};
}

// A route search over the written matrices: from the arm "from" into Y, does any route drive on
// into the arm "to" at once? (a U-turn at a dead end and back through Y does not count).
bool RouteTurns(const AsciiNetwork& net, char from, char to)
{
    const dbReference<DbRoutingEdge> start = NavteqRoutingTest::EdgeOfRoad(net, Arm(from));
    const dbReference<DbRoutingEdge> target = NavteqRoutingTest::EdgeOfRoad(net, Arm(to));
    const dbReference<DbRoutingNode> y = NavteqRoutingTest::NodeOfPoint(net, 'Y');
    return SearchRoutes(start, y, {start, target}, target).madeSequence;
}

TEST_F(NavteqNetworkTest, TurnBansAndGates)
{
    const struct {
        const char* what;
        uint16_t code;
        int gateType; // -1: no "#3"
        bool banned;
        uint64_t reports;
    } cases[] = {
        {"a turn ban 2103", 2103, -1, true, 0},
        {"a turn ban 2101 restricts nothing", 2101, -1, false, 0},
        {"a gate of type 1", 9904, 1, true, 0},
        {"a gate of type 3", 9904, 3, true, 0},
        {"a gate of type 2", 9904, 2, false, 0},
        {"a gate without type", 9904, -1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GDFBuilder b(GDFBuilder::Navteq);
        NavteqLayer nt(b);
        AsciiNetwork net(b, kCross);
        NavteqRoads(b, net);
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        if (c.gateType >= 0)
            attributes.push_back(nt.Run({NavteqLayer::Int("#3", c.gateType)}));
        const dbReference<DbRelationship> rel = Turn(b, net, c.code, "WYN", attributes);
        Open(b);
        LogCapture log;
        Asserts asserts;
        ASSERT_TRUE(RunImport());
        EXPECT_EQ(asserts.Count(), c.reports) << Asserts::Last();
        const std::string missing = "Gate type missing using rel id=" +
                                    std::to_string(b.EditRelationship(rel).m_combinedRelationshipId);
        EXPECT_EQ(log.Count(missing), c.reports == 1 ? 1 : 0);
        EXPECT_EQ(Allowed(net.Point('Y'), net.Road("WY"), net.Road("YN")), !c.banned);
        EXPECT_EQ(RouteTurns(net, 'W', 'N'), !c.banned);
        // Every other turn stays.
        EXPECT_TRUE(RouteTurns(net, 'N', 'W'));
        EXPECT_TRUE(RouteTurns(net, 'W', 'E'));
        EXPECT_TRUE(RouteTurns(net, 'S', 'N'));
        // No relationship 9905: the junction keeps the default manoeuvre.
        EXPECT_EQ(Load(NodeOf(net.Point('Y'))).m_manoeuvre, 1);
    }
}

TEST_F(NavteqNetworkTest, DividedJunctions)
{
    // Angles leaving Y: N 0, E 90, S 180, W 270 degrees (clockwise from north). A turn is
    // forbidden when a divided arm lies strictly between the two arms: walking to smaller angles
    // in right-hand traffic, to larger ones in left-hand traffic.
    const struct {
        const char* what;
        const char* country;
        std::string divided;
        std::set<std::string> forbidden; // "SN": from S into N
        int warned;                      // the count logged when it is not two
    } cases[] = {
        {"no divided arm", "DEU", "", {}, 0},
        {"E and W divided, right-hand traffic", "DEU", "EW",
         {"NE", "NS", "ES", "SN", "SW", "WN", "NN", "EE", "SS", "WW"}, 0},
        {"E and W divided, left-hand traffic", "GBR", "EW",
         {"NS", "NW", "SN", "SE", "EN", "WS", "NN", "EE", "SS", "WW"}, 0},
        {"E alone divided: logged and applied", "DEU", "E", {"SN", "SW", "WN", "NN", "SS", "WW"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        AddCountry(44, "GBR");
        GDFBuilder b(GDFBuilder::Navteq);
        AsciiNetwork net(b, kCross);
        NavteqRoads(b, net);
        for (const std::string& r : net.Roads())
            b.EditLine(net.Road(r)).m_isoCountryCode = c.country;
        for (char d : c.divided)
            b.Relationship(1030, {GDFBuilder::Part(net.Point('Y')), GDFBuilder::Part(net.Road(Arm(d)))});
        Open(b);
        LogCapture log;
        Asserts asserts;
        ASSERT_TRUE(RunImport());
        EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
        const std::string warning = "Warning: Divided junction " +
                                    std::to_string(Load(net.Point('Y')).m_combinedPointFeatureId) + " has " +
                                    std::to_string(c.divided.size()) + " divided edges";
        EXPECT_EQ(log.Count(warning), c.warned);
        for (char from : std::string("NESW"))
            for (char to : std::string("NESW")) {
                if (from == to && c.divided.empty())
                    continue; // U-turns of a plain junction are not this rule's
                const bool forbidden = c.forbidden.count(std::string{from, to}) != 0;
                EXPECT_EQ(Allowed(net.Point('Y'), net.Road(Arm(from)), net.Road(Arm(to))), !forbidden)
                    << from << " -> " << to;
                if (from != to) {
                    EXPECT_EQ(RouteTurns(net, from, to), !forbidden) << from << " -> " << to;
                }
            }
    }
}

TEST_F(NavteqNetworkTest, MarkedJunction)
{
    GDFBuilder b(GDFBuilder::Navteq);
    AsciiNetwork net(b, kCross);
    NavteqRoads(b, net);
    Turn(b, net, 9905, "WYN");
    Open(b);
    ASSERT_TRUE(RunImport());
    EXPECT_EQ(Load(NodeOf(net.Point('Y'))).m_manoeuvre, 2);
}

// ---- the cluster dump -----------------------------------------------------------------------

// The lane network with a tunnel (DF beside a class-7500 line of "BT" 4 over its edge), through
// the whole import: the dump shows the guidance edge of two road elements, the lanes and the
// tunnel flag.
TEST_F(NavteqNetworkTest, DumpShowsNavteqValues)
{
    GDFBuilder b(GDFBuilder::Navteq);
    NavteqLayer nt(b);
    LaneNet n = MakeLaneNet(b, false);
    const DbLineFeature df = b.EditLine(n.net->Road("DF"));
    const dbReference<DbLineFeature> tunnel =
        b.Line(7500, {{df.m_edgeList[0].m_edge, 0}}, {}, {}, {nt.Run({NavteqLayer::Int("BT", 4)})});
    b.Relationship(2200, {GDFBuilder::Part(n.net->Road("DF")), GDFBuilder::Part(tunnel)});
    Open(b);
    Asserts asserts;
    ASSERT_TRUE(RunImport());
    EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
    std::ostringstream dump;
    DumpRoutingTables(dump);
    std::vector<std::string> lines;
    std::istringstream in(dump.str());
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    const auto starting = [&](const std::string& prefix) {
        int k = 0;
        for (const std::string& l : lines)
            k += l.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return k;
    };
    EXPECT_EQ(starting("edge "), 3);    // A..D, DE, DF
    EXPECT_EQ(starting("  guidance "), 4);
    EXPECT_EQ(starting("    line features "), 1);
    EXPECT_EQ(starting("  flags tunnel"), 1);
    EXPECT_EQ(starting("    lanes AB 0xB BA 0x0 connections 1->0@"), 1);
    EXPECT_EQ(starting("    lanes AB 0x3 BA 0x3 connections"), 1); // DE, no connection of its own
    EXPECT_EQ(starting("    lanes "), 3);
    EXPECT_TRUE(Load(EdgeOf(n.net->Road("DF"))).m_tunnel);
    EXPECT_FALSE(Load(EdgeOf(n.net->Road("DE"))).m_tunnel);
}

} // namespace

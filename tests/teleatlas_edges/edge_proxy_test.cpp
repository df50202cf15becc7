// The TeleAtlas routing and guidance edge proxies on road elements and ferries along the
// equator, where one coordinate unit is one metre:
//
//   P0 (0,0) ---- P1 (100,0) ------------ P2 (400,0)
//        100 m            300 m
#include <map>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/GuidanceEdgeProxyFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingEdgeProxyFDTA.h"
#include "tests/teleatlas_proxies/TeleAtlasFixture.h"

namespace {
// Passed with a number to Asserts::Text, so a test pins down which report a proxy made and not
// only how many there were.
const char* const kRouting = "RoutingEdgeProxyFDTA";
const char* const kGuidance = "GuidanceEdgeProxyFDTA";

// The line proxy with the speed and road class the test gives; everything else as decoded.
class ScriptedLineProxy : public LineFeatureProxyFDTA {
public:
    uint32_t GetSpeed() override { return speed; }
    uint32_t GetRoadClass() override { return roadClass; }
    // Moving the proxy to another line leaves both values alone. A value set before or after At
    // therefore holds for the lines that follow until a test sets it again.
    uint32_t speed = 50;
    uint32_t roadClass = 5;
};

// Speeds of one edge in its two directions. A is the end where the chain enters, so the same road
// gives swapped values when it is entered at its other end.
struct Pair {
    int atoB, btoA;
    bool operator==(const Pair& o) const { return atoB == o.atoB && btoA == o.btoA; }
};
// gtest picks this up for failed comparisons and prints for example "50/0"; without it the message
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Pair& p)
{
    return os << p.atoB << "/" << p.btoA;
}

// Each test first writes its lines and edits their records, then opens the database, and only then
// moves a line proxy to a line and hands it to an edge proxy together with the point of entry.
class EdgeProxyTest : public TeleAtlasFixture {
protected:
    void SetUp() override
    {
        TeleAtlasFixture::SetUp();
        // A global that the routing proxy checks when it sets the layer. With a count other than
        // five each edge would add a report and upset the report counts below.
        NumRoutingLayers = 5;
        p0 = Junction(0);
        p1 = Junction(100);
        p2 = Junction(400);
        // Keyed by x so that Line can be called with plain coordinates. Only 0, 100 and 400 exist;
        // at() throws for any other value.
        points = {{0, p0}, {100, p1}, {400, p2}};
    }
    void TearDown() override
    {
        NumRoutingLayers = 0;
        TeleAtlasFixture::TearDown();
    }
    dbReference<DbPointFeature> Junction(int32_t x)
    {
        auto n = b.Node(x, 0);
        nodes[x] = n;
        return b.Point(4120, {n});
    }
    // A line of the class from the junction at x1 to the one at x2.
    dbReference<DbLineFeature> Line(int32_t x1, int32_t x2, int32_t featureClass = 4110, uint8_t flow = 1)
    {
        // Each call makes an edge of its own, so a test can lay many lines between the same two
        // junctions, one for each case.
        auto e = b.Edge(nodes.at(x1), nodes.at(x2));
        auto l = b.Line(featureClass, {{e, 0}}, points.at(x1), points.at(x2));
        DbLineFeature& rec = b.EditLine(l);
        rec.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = flow;
        rec.m_isoCountryCode = "DEU";
        rec.m_generalAttributes.m_net2Class = 4; // the record default 255 is reported
        return l;
    }
    // Gives the record itself for editing in place. The tests change it before OpenAll, so that
    // the proxies decode the changed values.
    DbGeneralAttributes& Attributes(const dbReference<DbLineFeature>& l) { return b.EditLine(l).m_generalAttributes; }
    void OpenAll()
    {
        Open();
        // At dereferences this pointer, so OpenAll has to run first. The new proxy starts with
        // speed 50 and road class 5.
        proxy = std::make_unique<ScriptedLineProxy>();
    }
    // There is one proxy for all lines, and the reference returned is that proxy. The next call
    // moves it away, so an edge has to be created or appended before another line is asked for.
    ScriptedLineProxy& At(const dbReference<DbLineFeature>& l)
    {
        Go(*proxy, l);
        return *proxy;
    }
    static Pair Speeds(const DbRoutingEdge* e) { return {e->m_avgSpeedAtoB, e->m_avgSpeedBtoA}; }

    dbReference<DbPointFeature> p0, p1, p2;
    std::map<int32_t, dbReference<DbNewNode>> nodes;
    std::map<int32_t, dbReference<DbPointFeature>> points;
    std::unique_ptr<ScriptedLineProxy> proxy;
};

TEST_F(EdgeProxyTest, OneWayFlowsInTheDirectionOfTheChain)
{
    const struct {
        uint8_t flow;
        // The entry point decides which end is A. Flow 2 allows travel from the from-point to the
        // to-point: entered at p0 that is A to B, {50, 0}; entered at p1 it is B to A, {0, 50}.
        // Flow 3 is the mirror image, 4 closes both directions, and the unknown 7 is treated like
        // 4 but reported.
        bool enteredAtFrom;
        Pair speeds;
        int reports;
    } cases[] = {
        {1, true, {50, 50}, 0}, {1, false, {50, 50}, 0}, {2, true, {50, 0}, 0}, {2, false, {0, 50}, 0},
        {3, true, {0, 50}, 0},  {3, false, {50, 0}, 0},  {4, true, {0, 0}, 0},  {7, true, {0, 0}, 1},
    };
    // All lines are written before the database is opened, and the index ties each one to its
    // case.
    std::vector<dbReference<DbLineFeature>> lines;
    for (const auto& c : cases)
        lines.push_back(Line(0, 100, 4110, c.flow));
    OpenAll();
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << "flow " << int(c.flow) << (c.enteredAtFrom ? " from" : " to"));
        // Made anew for each case, so that the count holds the reports of this case alone.
        Asserts asserts;
        RoutingEdgeProxyFDTA routing;
        const DbRoutingEdge* e = routing.CreateEdge(At(lines[i]), c.enteredAtFrom ? p0 : p1);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Speeds(e), c.speeds);
        EXPECT_EQ(e->m_length, 100);
        EXPECT_EQ(int(asserts.Count()), c.reports);
        // Only one-way roads and roads closed both ways forbid the U-turn.
        EXPECT_EQ(e->m_uTurnPossible, c.flow == 1);
    }
}

TEST_F(EdgeProxyTest, SpeedsAveragedOverTheLengths)
{
    auto first = Line(0, 100), second = Line(100, 400);
    auto oneWayFirst = Line(0, 100, 4110, 2);
    OpenAll();
    const struct {
        const char* what;
        dbReference<DbLineFeature> a;
        uint32_t speedA;
        uint32_t speedB;
        Pair speeds;
        int length;
    } cases[] = {
        {"50 over 100 and 90 over 300", first, 50, 90, {80, 80}, 400},
        // 0 * 100 / 400 + 90 * 300 / 400 = 67.5, truncated.
        {"one-way first part", oneWayFirst, 50, 90, {80, 67}, 400},
        {"90 then 50", first, 90, 50, {60, 60}, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RoutingEdgeProxyFDTA routing;
        // The edge proxy reads the speed during the call, so it has to be set between moving the
        // line proxy and creating or appending.
        At(c.a).speed = c.speedA;
        routing.CreateEdge(*proxy, p0);
        At(second).speed = c.speedB;
        // The point passed is the one where the chain enters the appended line, here p1, the end
        // of the first line. Passing p0 would be reported, as it is no end of the second line.
        routing.AppendLineFeature(*proxy, p1);
        EXPECT_EQ(Speeds(routing.GetEdge()), c.speeds);
        EXPECT_EQ(routing.GetEdge()->m_length, c.length);
    }
}

TEST_F(EdgeProxyTest, AFirstLineFeatureWithoutLengthGivesItsOwnSpeeds)
{
    auto zero = Line(0, 100, 4110, 2);
    // Two equal points make the length 0 although the junctions lie 100 m apart: the length comes
    // from the coordinates, not from the end points.
    b.EditLine(zero).m_coordList = {DbXYZ(0, 0), DbXYZ(0, 0)};
    auto second = Line(100, 400);
    OpenAll();
    Asserts asserts;
    RoutingEdgeProxyFDTA routing;
    At(zero).speed = 50;
    const DbRoutingEdge* e = routing.CreateEdge(*proxy, p0);
    // A weighted mean over a total length of 0 would have no value, so the speeds of the line
    // itself are expected, with flow 2 still closing B to A.
    EXPECT_EQ(Speeds(e), (Pair{50, 0}));
    EXPECT_EQ(e->m_length, 0);
    At(second).speed = 90;
    routing.AppendLineFeature(*proxy, p1);
    // The first part has weight 0 and drops out: 90 * 300 / 300 = 90 both ways, and the one-way
    // restriction of the empty part leaves no trace. The pointer from CreateEdge still shows the
    // record that the append edited.
    EXPECT_EQ(Speeds(e), (Pair{90, 90}));
    EXPECT_EQ(e->m_length, 300);
    EXPECT_EQ(asserts.Count(), 0u);
}

TEST_F(EdgeProxyTest, RoadFlagsOfTheFirstLineFeature)
{
    auto plain = Line(0, 100);
    Attributes(plain).m_pedestrians = true;
    auto divided = Line(0, 100);
    Attributes(divided).m_divided = true;
    auto ramp = Line(0, 100);
    Attributes(ramp).m_ramp = true;
    auto flagged = Line(0, 100);
    {
        DbGeneralAttributes& a = Attributes(flagged);
        a.m_tollRoad = true;
        a.m_passengerCarFlow.m_throughTraffic = false;
        a.m_passengerCarFlow.m_seasonRestricted = true;
        a.m_passengerCarFlow.m_timeRestricted = true;
        a.m_functionalRoadClass = 0; // a motorway outside North America
        // A single entry in this list is enough to set m_hasTMCInfo.
        a.m_rdsTmc.push_back("D01+12345");
        b.EditLine(flagged).m_exportZone = 5;
        b.EditLine(flagged).m_isoCountryCode = "AUT";
    }
    OpenAll();
    RoutingEdgeProxyFDTA routing;
    const DbRoutingEdge* e = routing.CreateEdge(At(plain), p0);
    EXPECT_TRUE(e->m_uTurnPossible);
    EXPECT_FALSE(e->m_tollRoad);
    EXPECT_TRUE(e->m_pedestrians);
    EXPECT_TRUE(e->m_throughTraffic);
    EXPECT_FALSE(e->m_motorway);
    EXPECT_FALSE(e->m_hasTMCInfo);
    EXPECT_FALSE(e->m_ferry || e->m_train || e->m_tunnel);
    EXPECT_EQ(e->m_isoCountryCode, "DEU");
    EXPECT_TRUE(routing.IsOwner());
    // The same proxy creates one edge after another and owns them, so e is not read again until it
    // is assigned from a later CreateEdge.
    EXPECT_EQ(routing.CreateEdge(At(divided), p0)->m_uTurnPossible, false);
    EXPECT_EQ(routing.CreateEdge(At(ramp), p0)->m_uTurnPossible, false);

    e = routing.CreateEdge(At(flagged), p0);
    EXPECT_TRUE(e->m_tollRoad);
    EXPECT_FALSE(e->m_pedestrians);
    EXPECT_FALSE(e->m_throughTraffic);
    EXPECT_TRUE(e->m_seasonRestricted);
    EXPECT_TRUE(e->m_timeRestricted);
    EXPECT_TRUE(e->m_motorway);
    EXPECT_TRUE(e->m_hasTMCInfo);
    EXPECT_EQ(e->m_exportZone, 5);
    EXPECT_EQ(e->m_isoCountryCode, "AUT");
    // The line reaches x = 100, yet the rectangle stays at 0: creating the edge does not fill it
    // with the extent of the line.
    EXPECT_EQ(e->m_rect.lowX(), 0);
    EXPECT_EQ(e->m_rect.highX(), 0);

    // Switched to a record the caller keeps: the proxy edits it and does not free it.
    DbRoutingEdge stored;
    // A length already present shows that the append adds to the record it is given: 1000 + 100 =
    // 1100.
    stored.m_length = 1000;
    routing.SetEdge(&stored);
    // The record lives on the stack, so a proxy that still counted itself as owner would delete
    // memory that was never allocated with new.
    EXPECT_FALSE(routing.IsOwner());
    At(plain).speed = 70;
    routing.AppendLineFeature(*proxy, p1);
    EXPECT_EQ(stored.m_length, 1100);
    // The TMC flag belonged to the edge created before the switch and must not reach the new
    // record.
    EXPECT_FALSE(stored.m_hasTMCInfo);
}

TEST_F(EdgeProxyTest, FerryTypes)
{
    const struct {
        // Type 1 sets ferry, 2 sets train and 3 sets both. Type 5 sets neither and is reported.
        uint8_t type;
        bool ferry, train;
        int reports;
    } cases[] = {{1, true, false, 0}, {2, false, true, 0}, {3, true, true, 0}, {5, false, false, 1}};
    std::vector<dbReference<DbLineFeature>> lines;
    for (const auto& c : cases) {
        lines.push_back(Line(0, 100, 4130));
        Attributes(lines.back()).m_ferryType = c.type;
    }
    OpenAll();
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(int(cases[i].type));
        Asserts asserts;
        RoutingEdgeProxyFDTA routing;
        const DbRoutingEdge* e = routing.CreateEdge(At(lines[i]), p0);
        EXPECT_EQ(e->m_ferry, cases[i].ferry);
        EXPECT_EQ(e->m_train, cases[i].train);
        EXPECT_FALSE(e->m_uTurnPossible); // flow 1 all the same
        EXPECT_EQ(int(asserts.Count()), cases[i].reports);
        if (cases[i].reports > 0) {
            // Checked only where a report is expected, since otherwise the last report would not
            // belong to this case.
            EXPECT_EQ(Asserts::Last(), Asserts::Text(kRouting, 112));
        }
    }
}

TEST_F(EdgeProxyTest, FerrySpeedAndCategoryFromTheClassification)
{
    auto ferry = Line(0, 100, 4130);
    Open();
    // A plain line proxy instead of the scripted one, so that speed and category come from the
    // decoded line. The fixture's proxy stays null because OpenAll is not called, and At cannot be
    // used here.
    LineFeatureProxyFDTA line;
    Go(line, ferry);
    RoutingEdgeProxyFDTA routing;
    EXPECT_EQ(Speeds(routing.CreateEdge(line, p0)), (Pair{18, 18}));
    GuidanceEdgeProxyFDTA guidance;
    EXPECT_EQ(guidance.CreateEdge(line, p0)->m_drawingCategory, 7);
}

TEST_F(EdgeProxyTest, LayersOfTheNet2Classes)
{
    const struct {
        // Classes 0 to 4 are their own layer, and 5 and 6 share layer 4. Unknown values such as 7
        // and the record default 255 also get 4, but with a report.
        uint8_t net2;
        uint8_t layer;
        int reports;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {5, 4, 0}, {6, 4, 0}, {7, 4, 1}, {255, 4, 1}};
    std::vector<dbReference<DbLineFeature>> lines;
    for (const auto& c : cases) {
        lines.push_back(Line(0, 100));
        Attributes(lines.back()).m_net2Class = c.net2;
    }
    OpenAll();
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(int(cases[i].net2));
        Asserts asserts;
        RoutingEdgeProxyFDTA routing;
        EXPECT_EQ(routing.CreateEdge(At(lines[i]), p0)->m_layer, cases[i].layer);
        EXPECT_EQ(int(asserts.Count()), cases[i].reports);
        if (cases[i].reports > 0) {
            EXPECT_EQ(Asserts::Last(), Asserts::Text(kRouting, 131));
        }
    }
    // Another layer count than five is reported; the layer is still that of the class.
    NumRoutingLayers = 3;
    Asserts asserts;
    RoutingEdgeProxyFDTA routing;
    // The line at index 2 has class 2, which is within the reduced count. SetUp puts the count
    // back to five for the next test.
    EXPECT_EQ(routing.CreateEdge(At(lines[2]), p0)->m_layer, 2);
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text(kRouting, 127));
}

TEST_F(EdgeProxyTest, APointThatIsNoEndIsReportedAndTakenAsForward)
{
    // One-way, so that the assumed direction shows: taken as forward it gives {50, 0}, taken as
    // backward it would give {0, 50}.
    auto l = Line(0, 100, 4110, 2);
    OpenAll();
    Asserts asserts;
    RoutingEdgeProxyFDTA routing;
    EXPECT_EQ(Speeds(routing.CreateEdge(At(l), p2)), (Pair{50, 0}));
    EXPECT_EQ(Asserts::Last(), Asserts::Text(kRouting, 89));
    GuidanceEdgeProxyFDTA guidance;
    // The line proxy still stands on the line that At chose for the routing edge.
    const DbGuidanceEdge* g = guidance.CreateEdge(*proxy, p2);
    ASSERT_EQ(g->m_lineFeatureList.size(), 1u);
    EXPECT_TRUE(g->m_lineFeatureList[0].m_fromToEqualsAB);
    EXPECT_EQ(Asserts::Last(), Asserts::Text(kGuidance, 77));
    // One report from each of the two edge proxies.
    EXPECT_EQ(asserts.Count(), 2u);
}

// Turns the shape into pairs of x and y, which gtest can compare and print without help.
std::vector<std::pair<int, int>> Points(const DbGuidanceEdge* g)
{
    std::vector<std::pair<int, int>> out;
    for (const DbCoord& c : g->m_coordList)
        out.emplace_back(c.m_x, c.m_y);
    return out;
}

// Of seven points five remain: the second (50, 0) and the second (100, 0) each equal the point
// before them and are dropped. The return to (50, 0) after (50, 10) stays, because only neighbours
// are compared. Entered at p1, the same points come out in reverse order.
TEST_F(EdgeProxyTest, GuidanceShapeInTheDirectionOfTheChain)
{
    auto l = Line(0, 100);
    // A repeated point in the middle, and a point met again later (not a neighbour).
    b.EditLine(l).m_coordList = {DbXYZ(0, 0),  DbXYZ(50, 0),  DbXYZ(50, 0), DbXYZ(50, 10),
                                 DbXYZ(50, 0), DbXYZ(100, 0), DbXYZ(100, 0)};
    OpenAll();
    const int64_t id = b.EditLine(l).m_combinedLineFeatureId;
    const struct {
        dbReference<DbPointFeature> entry;
        bool forward;
        std::vector<std::pair<int, int>> points;
    } cases[] = {
        {p0, true, {{0, 0}, {50, 0}, {50, 10}, {50, 0}, {100, 0}}},
        {p1, false, {{100, 0}, {50, 0}, {50, 10}, {50, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forward);
        GuidanceEdgeProxyFDTA guidance;
        const DbGuidanceEdge* g = guidance.CreateEdge(At(l), c.entry);
        EXPECT_EQ(Points(g), c.points);
        ASSERT_EQ(g->m_lineFeatureList.size(), 1u);
        EXPECT_EQ(g->m_lineFeatureList[0].m_combinedID, id);
        EXPECT_EQ(g->m_lineFeatureList[0].m_fromToEqualsAB, c.forward);
        EXPECT_TRUE(guidance.IsOwner());
    }
}

TEST_F(EdgeProxyTest, GuidanceAttributes)
{
    auto plain = Line(0, 100);
    auto roundabout = Line(0, 100);
    // Form of way 4 makes the edge a roundabout, and 10, used for the slip road below, makes it a
    // ramp.
    Attributes(roundabout).m_formOfWay = 4;
    auto slip = Line(0, 100);
    {
        DbGeneralAttributes& a = Attributes(slip);
        a.m_formOfWay = 10;
        a.m_urbanLink = true;
        a.m_paved = false;
        a.m_pluralJunction = 3;
        // Taken over as the drawing category, which is checked as 2 below.
        a.m_net2Class = 2;
        DbSpeedLimit limit;
        limit.m_limit = 60;
        limit.m_type = 1;
        limit.m_direction = 2;
        a.m_speedLimits.push_back(limit);
    }
    OpenAll();
    GuidanceEdgeProxyFDTA guidance;
    proxy->roadClass = 4;
    const DbGuidanceEdge* g = guidance.CreateEdge(At(plain), p0);
    EXPECT_EQ(g->m_roadClass, 4);
    EXPECT_FALSE(g->m_roundabout || g->m_ramp || g->m_urban || g->m_pluralJunction || g->m_intersectionInternal);
    EXPECT_TRUE(g->m_paved);
    EXPECT_TRUE(g->m_fullyDigitized);
    EXPECT_TRUE(g->m_speedLimits.empty());
    EXPECT_TRUE(guidance.CreateEdge(At(roundabout), p0)->m_roundabout);

    // Entered at its to-point: the limit along the line applies from B to A.
    g = guidance.CreateEdge(At(slip), p1);
    EXPECT_TRUE(g->m_ramp);
    EXPECT_FALSE(g->m_roundabout);
    EXPECT_TRUE(g->m_urban);
    EXPECT_FALSE(g->m_paved);
    EXPECT_TRUE(g->m_pluralJunction);
    EXPECT_EQ(g->m_drawingCategory, 2);
    ASSERT_EQ(g->m_speedLimits.size(), 1u);
    EXPECT_EQ(g->m_speedLimits[0].m_limit, 60);
    EXPECT_EQ(g->m_speedLimits[0].m_direction, 2);
}

// A record the caller keeps from chain to chain: made anew for the next line, only the room of
// its lists kept.
TEST_F(EdgeProxyTest, RecordsMadeInTheCallersRoomStartAfresh)
{
    auto plain = Line(0, 100);
    // Differs from the plain line in flow, flags, country and shape, so that a value left behind
    // in the reused record shows up in the second half.
    auto flagged = Line(100, 400, 4110, 2);
    {
        DbGeneralAttributes& a = Attributes(flagged);
        a.m_tollRoad = true;
        a.m_passengerCarFlow.m_throughTraffic = false;
        a.m_rdsTmc.push_back("D01+12345");
        a.m_formOfWay = 10;
        a.m_paved = false;
        DbSpeedLimit limit;
        limit.m_limit = 60;
        limit.m_type = 1;
        limit.m_direction = 2;
        a.m_speedLimits.push_back(limit);
        b.EditLine(flagged).m_exportZone = 5;
        b.EditLine(flagged).m_isoCountryCode = "AUT";
        b.EditLine(flagged).m_coordList = {DbXYZ(100, 0), DbXYZ(200, 0), DbXYZ(300, 0), DbXYZ(400, 0)};
    }
    OpenAll();
    DbRoutingEdge edge;
    DbGuidanceEdge shape;
    {
        // The scope ends the life of the first proxies while both records live on. What the second
        // round finds can then come only from the records.
        RoutingEdgeProxyFDTA routing;
        ASSERT_EQ(routing.CreateEdgeIn(edge, At(flagged), p1), &edge);
        EXPECT_FALSE(routing.IsOwner());
        GuidanceEdgeProxyFDTA guidance;
        ASSERT_EQ(guidance.CreateEdgeIn(shape, *proxy, p1), &shape);
        EXPECT_FALSE(guidance.IsOwner());
    }
    // What the first chain left in them: its own values and what a build adds later.
    ASSERT_TRUE(edge.m_tollRoad && edge.m_hasTMCInfo && !edge.m_throughTraffic);
    ASSERT_EQ(edge.m_isoCountryCode, "AUT");
    ASSERT_EQ(shape.m_coordList.size(), 4u);
    ASSERT_EQ(shape.m_speedLimits.size(), 1u);
    ASSERT_TRUE(shape.m_ramp);
    // CreateEdgeIn did not set these values itself. They catch a reset that covers only the fields
    // written from the line and leaves the others standing.
    edge.m_guidanceEdges.push_back(dbReference<DbGuidanceEdge>(7));
    edge.m_octantA = 3;
    edge.m_houseNumbers.resize(2);
    shape.m_reverseDirection = true;

    RoutingEdgeProxyFDTA routing;
    proxy->speed = 40;
    const DbRoutingEdge* e = routing.CreateEdgeIn(edge, At(plain), p1);
    ASSERT_EQ(e, &edge);
    // The first line was one-way, so a leftover would show as 0 in the B to A direction.
    EXPECT_EQ(Speeds(e), (Pair{40, 40}));
    EXPECT_EQ(e->m_length, 100);
    EXPECT_FALSE(e->m_tollRoad);
    EXPECT_TRUE(e->m_throughTraffic);
    EXPECT_FALSE(e->m_hasTMCInfo);
    EXPECT_TRUE(e->m_uTurnPossible);
    EXPECT_EQ(e->m_exportZone, 0);
    EXPECT_EQ(e->m_isoCountryCode, "DEU");
    EXPECT_TRUE(e->m_guidanceEdges.empty());
    EXPECT_TRUE(e->m_houseNumbers.empty());
    EXPECT_EQ(e->m_octantA, 0);

    GuidanceEdgeProxyFDTA guidance;
    const DbGuidanceEdge* g = guidance.CreateEdgeIn(shape, *proxy, p1);
    ASSERT_EQ(g, &shape);
    // The plain line runs from 0 to 100 and is entered at its to-point, hence the reversed order.
    // Had the four old points been kept, there would be six.
    EXPECT_EQ(Points(g), (std::vector<std::pair<int, int>>{{100, 0}, {0, 0}}));
    ASSERT_EQ(g->m_lineFeatureList.size(), 1u);
    EXPECT_EQ(g->m_lineFeatureList[0].m_combinedID, b.EditLine(plain).m_combinedLineFeatureId);
    EXPECT_FALSE(g->m_lineFeatureList[0].m_fromToEqualsAB);
    EXPECT_TRUE(g->m_speedLimits.empty());
    EXPECT_FALSE(g->m_ramp);
    EXPECT_FALSE(g->m_reverseDirection);
    EXPECT_TRUE(g->m_paved);
    EXPECT_GE(g->m_coordList.capacity(), 4u); // the room of the first shape
}

// A line is internal when at least one complex feature of class 4145 holds it that has no 4F and
// whose IT is 2 or absent. One complex that fails the test does not rule out another that passes,
// as the case with two of them shows.
TEST_F(EdgeProxyTest, IntersectionInternalRoadElements)
{
    struct Complex {
        int32_t featureClass;
        int32_t it, f4; // -1: absent
    };
    const struct {
        const char* what;
        std::vector<Complex> complexes;
        bool internal;
    } cases[] = {
        {"IT 2 without 4F", {{4145, 2, -1}}, true},
        {"no IT, no 4F", {{4145, -1, -1}}, true},
        {"IT 1", {{4145, 1, -1}}, false},
        {"IT 2 with 4F", {{4145, 2, 1}}, false},
        {"another complex class", {{4141, 2, -1}}, false},
        {"IT 1, then one without IT and 4F", {{4145, 1, -1}, {4145, -1, -1}}, true},
        {"no complex feature", {}, false},
    };
    std::vector<dbReference<DbLineFeature>> lines;
    for (const auto& c : cases) {
        lines.push_back(Line(0, 100));
        // Set on each line, so that the check of m_pluralJunction below shows the internal mark
        // taking precedence: an internal road element is not a plural junction as well.
        Attributes(lines.back()).m_pluralJunction = 1;
        for (const Complex& x : c.complexes) {
            std::vector<TAField> fields;
            if (x.it >= 0)
                fields.push_back(TAField::Int("IT", x.it));
            if (x.f4 >= 0)
                fields.push_back(TAField::Int("4F", x.f4));
            std::vector<dbReference<DbSegmentedAttribute>> attributes;
            // With both fields absent the complex feature gets no attribute at all, rather than
            // one with an empty list of fields.
            if (!fields.empty())
                attributes.push_back(ta.Run(fields));
            b.Complex(x.featureClass, {GDFBuilder::Part(lines.back())}, attributes);
        }
    }
    OpenAll();
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        GuidanceEdgeProxyFDTA guidance;
        const DbGuidanceEdge* g = guidance.CreateEdge(At(lines[i]), p0);
        EXPECT_EQ(g->m_intersectionInternal, cases[i].internal);
        EXPECT_EQ(g->m_pluralJunction, !cases[i].internal);
    }
    // A missing IT or 4F is an ordinary case and must not be reported.
    EXPECT_EQ(AllReports(), 0);
}

TEST_F(EdgeProxyTest, AppendedLineFeaturesKeepTheirPoints)
{
    auto first = Line(0, 100);
    auto second = Line(100, 400);
    Attributes(second).m_formOfWay = 10;
    auto third = Line(100, 400);
    Attributes(third).m_formOfWay = 4;
    OpenAll();
    GuidanceEdgeProxyFDTA guidance;
    guidance.CreateEdge(At(first), p1);         // 100 -> 0
    guidance.AppendLineFeature(At(second), p2); // entered at its to-point: 400 -> 100
    const DbGuidanceEdge* g = guidance.GetEdge();
    // The points of each line are added in its own direction of travel, without a check that the
    // lines meet: (0, 0) is followed directly by (400, 0).
    EXPECT_EQ(Points(g), (std::vector<std::pair<int, int>>{{100, 0}, {0, 0}, {400, 0}, {100, 0}}));
    ASSERT_EQ(g->m_lineFeatureList.size(), 2u);
    EXPECT_FALSE(g->m_lineFeatureList[1].m_fromToEqualsAB);
    // The first line is no ramp; the flag comes from the appended one.
    EXPECT_TRUE(g->m_ramp);
    guidance.AppendLineFeature(At(third), p1);
    EXPECT_TRUE(g->m_ramp); // never cleared
    EXPECT_TRUE(g->m_roundabout);
    // Four points plus (100, 0) and (400, 0). The second line already ended at (100, 0), so that
    // point now stands twice in a row: repeated points are dropped within a line but not where two
    // lines join.
    EXPECT_EQ(g->m_coordList.size(), 6u);
}

} // namespace

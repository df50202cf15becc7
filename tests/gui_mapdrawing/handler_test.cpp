// The GUI compiler's map drawing handler and its shape factories on a tiny GDF database.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapConfiguration.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPoint.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "QVFCreatorApp/Configuration/AppConfig.h"
#include "QVFCreatorApp/MapDrawing/MapDrawingHandler.h"
#include "QVFCreatorApp/MapDrawing/MapProvider/MapElementProvider.h"
#include "QVFCreatorApp/MapDrawing/MapShapeFactories.h"
#include "tests/common/LogCapture.h"
#include "tests/gui_mapdrawing/MapDrawingDb.h"

using gui::DrawnShape;
using gui::DrawnShapeList;
using gui::MapDrawingHandler;

namespace {

// Checks both sides of the band limits. A limit belongs to the upper band: 4999 inhabitants give
// 60001 and 5000 give 60002. Zero has the category 60000 to itself, and from 5,000,000 on the
// category stays 60021.
TEST(GuiMapFactories, PopulationCategories)
{
    const std::vector<std::pair<int32_t, uint16_t>> cases = {
        {0, 60000},       {1, 60001},       {4999, 60001},    {5000, 60002},    {9999, 60002},    {10000, 60003},
        {39999, 60004},   {40000, 60005},   {79999, 60006},   {99999, 60007},   {100000, 60008},  {199999, 60008},
        {200000, 60009},  {999999, 60016},  {1000000, 60017}, {1999999, 60017}, {2000000, 60018}, {3999999, 60019},
        {4999999, 60020}, {5000000, 60021}, {90000000, 60021}};
    for (const auto& c : cases)
        EXPECT_EQ(gui::PopulationCategory(c.first), c.second) << c.first;
}

TEST(GuiMapFactories, RoadDrawingCategories)
{
    // Feature class 4130 gives category 7 with road class 3 as well as 0. For 4110 the road class
    // alone does not decide: class 0 gives 0 with form of way 1, but 1 with form of way 2.
    struct Case {
        int32_t featureClass;
        uint8_t frc, formOfWay, flow;
        uint16_t category;
    };
    const std::vector<Case> cases = {
        {4110, 0, 1, 1, 0}, {4110, 0, 2, 1, 1},  {4110, 1, 2, 1, 1},  {4110, 2, 2, 1, 2},
        {4110, 3, 2, 1, 3}, {4110, 4, 14, 1, 5}, {4110, 5, 15, 1, 6}, {4110, 6, 2, 4, 6},
        {4110, 7, 2, 1, 4}, {4130, 3, 2, 1, 7},  {4130, 0, 1, 4, 7},
    };
    for (const Case& c : cases) {
        // The category comes from the fields of the record alone, so the line is filled in memory
        // and no database is needed.
        DbLineFeature l;
        l.m_featureClassCode = c.featureClass;
        l.m_generalAttributes.m_functionalRoadClass = c.frc;
        l.m_generalAttributes.m_formOfWay = c.formOfWay;
        l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = c.flow;
        // The cast makes the message show a number; a uint8_t would be printed as a character.
        EXPECT_EQ(gui::RoadDrawingCategory(l), c.category) << c.featureClass << " frc " << int(c.frc);
    }
}

TEST(GuiMapDrawingStatistics, CumulativeBitRows)
{
    // Steps (100, 0) and (0, 300) divided by 4: (25, 0) needs 6 bits, (0, 75) 8 bits. The
    // polygon's steps (40, 0), (0, -40), (-40, 0) divided by 4: 10 needs 5 bits, three times.
    DrawnShapeList shapes;
    auto edge = std::make_unique<MapEdge>(2, 1);
    edge->m_points.Add(MapMercatorPoint(0, 0));
    edge->m_points.Add(MapMercatorPoint(100, 0));
    edge->m_points.Add(MapMercatorPoint(100, 300));
    // The shape list takes over the ownership, so the edge has to be complete before it is moved
    // in.
    shapes.push_back(DrawnShape{std::move(edge), 0});
    MapMercatorPolyLine ring;
    // The start point is not repeated at the end. Four corners therefore give three steps, and the
    // closing step from (0, 0) to (0, 40) is not counted.
    ring.Add(MapMercatorPoint(0, 40));
    ring.Add(MapMercatorPoint(40, 40));
    ring.Add(MapMercatorPoint(40, 0));
    ring.Add(MapMercatorPoint(0, 0));
    VyArray<MapMercatorPolyLine*> rings;
    // The array holds a plain pointer to the local ring, which has to live until SetRings() has
    // read it.
    rings.Add(&ring);
    auto polygon = std::make_unique<MapPolygon>();
    ASSERT_TRUE(polygon->SetRings(rings));
    shapes.push_back(DrawnShape{std::move(polygon), 0});
    // A point has no steps, so it must not change either column.
    auto point = std::make_unique<MapPoint>(60000, 3, MrString(""), 0);
    shapes.push_back(DrawnShape{std::move(point), 0});
    LogCapture log;
    MapDrawingHandler::LogStatistics(shapes, 4);
    // Each row counts the steps that fit into that many bits, a sign bit included. The polygon's
    // three steps enter at 5 and stay in the later rows; the edge's (25, 0) enters at 6 and its
    // (0, 75) at 8, where the table ends because everything fits.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Bits EdgePoints PolyPoints", "4\t0\t0", "5\t0\t3", "6\t1\t3",
                                                   "7\t1\t3", "8\t2\t3"}));
}

// A divisor of 0 must give one assertion and a log line instead of a division; not even the
// heading of the table is written.
TEST(GuiMapDrawingStatistics, DivisorZeroIsReportedAndSkipped)
{
    // With the abort switched off, a failed assertion is logged and counted and the code after it
    // still runs, which is what is checked here.
    SetAssertionAbort(false);
    DrawnShapeList shapes;
    LogCapture log;
    Asserts a;
    MapDrawingHandler::LogStatistics(shapes, 0);
    EXPECT_EQ(a.Count(), 1u);
    // The expected text contains the source line of the assertion, so it has to be adapted when
    // code above that assertion in MapDrawingHandler moves.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Assertion failed in 'MapDrawingHandler' line 200",
                                                   "Statistics skipped: divisor 0."}));
}

// First the provider alone is absent, which gives one assertion, then provider and configuration,
// which gives two. The second count shows that Run() checks both before it gives up, not just the
// first.
TEST(GuiMapDrawingHandlerRun, WithoutProviderOrConfigurationFails)
{
    SetAssertionAbort(false);
    gui::AppConfig config;
    {
        MapDrawingHandler h;
        h.SetConfiguration(&config.m_clusterDbConfig);
        // The inner block ends this counter's life before the second one starts.
        Asserts a;
        EXPECT_FALSE(h.Run());
        EXPECT_EQ(a.Count(), 1u);
        EXPECT_EQ(Asserts::Last(), Asserts::Text("MapDrawingHandler", 40));
    }
    MapDrawingHandler h;
    Asserts a;
    EXPECT_FALSE(h.Run());
    EXPECT_EQ(a.Count(), 2u);
}

// Offers small builders for junctions, roads and cities on top of one GDFBuilder. A test first
// puts its features together in m_b, then hands them over with Use(m_b), and after that runs a
// factory or the whole handler on them.
class GuiMapDrawingDb : public MapDrawingDbTest {
protected:
    void SetUp() override
    {
        MapDrawingDbTest::SetUp();
        // The map configuration looks up the world region in this record and raises an assertion
        // without it, which would spoil the tests that count assertions. The country fits the
        // "DEU" that Road() writes into its lines.
        DbClusterConfig c;
        c.m_worldRegion = 0;
        insert(c);
        AddCountry(49, "DEU");
    }
    // Every call makes a new node, even at equal coordinates. Roads that are to meet must be given
    // the same junction reference.
    dbReference<DbPointFeature> Junction(int32_t x, int32_t y) { return m_b.Point(4120, {m_b.Node(x, y)}); }
    dbReference<DbLineFeature> Road(const dbReference<DbPointFeature>& from, const dbReference<DbPointFeature>& to,
                                    uint8_t frc = 2)
    {
        const DbPointFeature& a = m_b.EditPoint(from);
        const DbPointFeature& b = m_b.EditPoint(to);
        // The edge runs from the first junction's node to the second's. The order of the arguments
        // thus sets the direction of the road and of its points.
        auto e = m_b.Edge(a.m_nodeList[0], b.m_nodeList[0]);
        auto r = m_b.Line(4110, {{e, 0}}, from, to);
        m_b.EditLine(r).m_generalAttributes.m_functionalRoadClass = frc;
        m_b.EditLine(r).m_isoCountryCode = "DEU";
        return r;
    }
    dbReference<DbPointFeature> City(int32_t x, int32_t population)
    {
        std::vector<dbReference<DbSegmentedAttribute>> a;
        // A negative population leaves the attribute out altogether, which is a different input
        // from a stored 0.
        if (population >= 0)
            a.push_back(m_b.Attribute({GDFBuilder::IntField("$P", population)}));
        return m_b.Point(7379, {m_b.Node(x, 5000)}, a);
    }

    GDFBuilder m_b{GDFBuilder::TeleAtlas};
};

// Chaining joins lines that meet at a junction with nothing else there. A ring must end when it is
// back at its start, and a line with both ends at one junction must stay a shape of its own.
TEST_F(GuiMapDrawingDb, ChainingStopsAtRingsAndLoops)
{
    // A triangle of three roads: one edge round the ring, back at its start.
    auto j1 = Junction(0, 0), j2 = Junction(1000, 0), j3 = Junction(0, 1000);
    auto r1 = Road(j1, j2), r2 = Road(j2, j3), r3 = Road(j3, j1);
    // A loop (both ends at j4) and a road meeting it there.
    auto j4 = Junction(5000, 0), j5 = Junction(6000, 0);
    // The extra point (5500, 500) gives the loop a shape: out from j4 and back to it, three points
    // in all.
    auto loopEdge = m_b.Edge(m_b.EditPoint(j4).m_nodeList[0], m_b.EditPoint(j4).m_nodeList[0], {{5500, 500}});
    auto loop = m_b.Line(4110, {{loopEdge, 0}}, j4, j4);
    m_b.EditLine(loop).m_generalAttributes.m_functionalRoadClass = 2;
    m_b.EditLine(loop).m_isoCountryCode = "DEU";
    // Runs towards j4, so its far end lies where both ends of the loop meet.
    auto spur = Road(j5, j4);
    Use(m_b);

    // These are the lines the factory may still chain. It works on this very set and takes out the
    // lines it has used, so the set has to stay alive as long as the factory.
    std::unordered_set<oid_t> candidates = {r1.getOid(), r2.getOid(), r3.getOid(), loop.getOid(), spur.getOid()};
    gui::MapEdgeFactory factory(4, candidates);
    // Starts at a value that is no valid result, so the 0 checked below must have been set by
    // CreateEdge().
    int32_t zone = -1;
    std::unique_ptr<MapEdge> ring = factory.CreateEdge(r1, zone);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(zone, 0);
    // Three corners and the start point once more, as the ring is closed.
    ASSERT_EQ(ring->GetPointCount(), 4u);
    EXPECT_EQ(ring->GetPoint(0), MapMercatorPoint(0, 0));
    EXPECT_EQ(ring->GetPoint(1), MapMercatorPoint(1000, 0));
    EXPECT_EQ(ring->GetPoint(2), MapMercatorPoint(0, 1000));
    EXPECT_EQ(ring->GetPoint(3), MapMercatorPoint(0, 0));
    // R2 and R3 went into the ring. Leaving them in the set would let them be drawn a second time.
    EXPECT_EQ(candidates.count(r2.getOid()) + candidates.count(r3.getOid()), 0u);
    std::unique_ptr<MapEdge> spurEdge = factory.CreateEdge(spur, zone);
    ASSERT_NE(spurEdge, nullptr);
    EXPECT_EQ(spurEdge->GetPointCount(), 2u) << "the loop is not chained";
    // The loop was passed over while the spur was drawn, but it can still be created when asked
    // for directly.
    std::unique_ptr<MapEdge> loopShape = factory.CreateEdge(loop, zone);
    ASSERT_NE(loopShape, nullptr);
    EXPECT_EQ(loopShape->GetPointCount(), 3u);
}

// Runs the whole handler with the real provider on one small map, then compares the log, the
// configuration record and the clusters level by level.
TEST_F(GuiMapDrawingDb, RunDrawsAndClusters)
{
    // R1 and R2 meet at j2 with nothing else there: one edge. At j3 two more roads meet, so the
    // edge ends there; R3 and R4 are edges of their own.
    auto j1 = Junction(0, 0), j2 = Junction(1000, 0), j3 = Junction(2000, 1000), j4 = Junction(3000, 1000),
         j5 = Junction(2000, 2000);
    Road(j1, j2);
    Road(j2, j3);
    Road(j3, j4);
    Road(j3, j5);
    // A ferry of road class 0 (drawn from level 2 on), cities, a lake of water type 2.
    auto f1 = Junction(0, 3000), f2 = Junction(1000, 3000);
    auto ferry = Road(f1, f2, 0);
    // Road() builds class 4110; the change to 4130 turns the line into a ferry. This has to happen
    // before Use() hands the builder's records over.
    m_b.EditLine(ferry).m_featureClassCode = 4130;
    // The three cities cover no population at all, the last value of a band and the first of the
    // next: 60000, 60001 and 60002 at level 4.
    City(0, -1);
    City(100, 4999);
    City(200, 5000);
    m_b.Area(4310, {m_b.SquareFace(5000, 5000, 6000, 6000)}, {m_b.Attribute({GDFBuilder::IntField("WT", 2)})});
    Use(m_b);

    gui::AppConfig config;
    // Declared before the handler, which gets a pointer to it, so that it is destroyed after the
    // handler. Both are given the same configuration.
    gui::MapElementProviderImpl provider;
    provider.SetConfiguration(&config.m_clusterDbConfig);
    MapDrawingHandler handler;
    handler.SetProvider(&provider);
    handler.SetConfiguration(&config.m_clusterDbConfig);
    LogCapture log;
    Asserts asserts;
    ASSERT_TRUE(handler.Run());
    EXPECT_EQ(asserts.Count(), 0u);

    // Level 0 has nothing to draw (no boundaries, no roads in region 0, no city of 3,000,000).
    const auto begin = std::find(log.lines.begin(), log.lines.end(), "Creating map zoom level 0 (6700 real meters).");
    // The part from one level's heading to the next holds everything logged for level 0, so an
    // additional line would fail the comparison as well.
    const auto end = std::find(log.lines.begin(), log.lines.end(), "Creating map zoom level 1 (2000 real meters).");
    ASSERT_NE(begin, log.lines.end());
    // Even without a shape the bit table is written, with its rows 4 and 5, and the clusterer
    // reports zero counts.
    EXPECT_EQ(std::vector<std::string>(begin, end),
              (std::vector<std::string>{
                  "Creating map zoom level 0 (6700 real meters).", "Got 0 BoundingLines.", "0 BoundingLines ignored.",
                  "0 edges with 0 points total.", "0 polygons with 0 points total.", "0 map point elements total.",
                  "Bits EdgePoints PolyPoints", "4\t0\t0", "5\t0\t0",
                  "MapClusterer: complete polygon parts: 0, cut polygon parts: 0", "0 map cluster created."}));
    EXPECT_EQ(log.Count("Start creating map ..."), 1);
    // Level 4: the boundary group, then the road group with four edges of 3 + 2 + 2 + 2 points.
    EXPECT_TRUE(log.Contains("4 edges with 9 points total."));

    const std::vector<DbMapConfiguration> configs = All<DbMapConfiguration>();
    ASSERT_EQ(configs.size(), 1u);
    ASSERT_EQ(configs[0].m_zoomLevelList.size(), 6u);
    const int32_t meters[] = {6700, 2000, 200, 44, 14, 0};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(configs[0].m_zoomLevelList[i].m_realMetersPerPixel, meters[i]);
        // The last level alone is marked as having incomplete streets.
        EXPECT_EQ(configs[0].m_zoomLevelList[i].m_incompleteStreets, i == 5);
    }

    const std::vector<DbMapCluster> clusters = All<DbMapCluster>();
    // A level without shapes leaves no cluster record, so the list of levels shows which ones drew
    // something.
    std::vector<int> levels;
    for (const DbMapCluster& c : clusters)
        levels.push_back(c.m_zoomLevel);
    // Level 1 draws nothing either (no major route, no city of 1,000,000).
    EXPECT_EQ(levels, (std::vector<int>{2, 3, 4, 5}));
    // Index 2 is level 4, as the list above starts with level 2.
    const DbMapCluster& level4 = clusters[2];
    ASSERT_EQ(level4.m_edges.size(), 4u);
    // The order of edges and points within a cluster is not part of the check, so types and sizes
    // are collected and sorted first.
    std::vector<uint16_t> types;
    std::vector<size_t> sizes;
    for (const auto& ref : level4.m_edges) {
        const DbMapEdge e = Load(ref);
        types.push_back(e.m_type);
        sizes.push_back(e.m_geometry.size());
        // The chained R1 and R2 form the one edge with three points; its direction follows the
        // roads from j1 to j3.
        if (e.m_geometry.size() == 3) {
            EXPECT_EQ(e.m_geometry[0], DbCoord(0, 0));
            EXPECT_EQ(e.m_geometry[1], DbCoord(1000, 0));
            EXPECT_EQ(e.m_geometry[2], DbCoord(2000, 1000));
        }
    }
    std::sort(types.begin(), types.end());
    std::sort(sizes.begin(), sizes.end());
    // Edge types are the category times eight: 2 * 8 = 16 for the three road edges and 7 * 8 = 56
    // for the ferry.
    EXPECT_EQ(types, (std::vector<uint16_t>{16, 16, 16, 56})) << "category 2 roads, the ferry 7";
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 2, 3}));
    std::vector<uint16_t> pointTypes;
    for (const auto& ref : level4.m_points)
        pointTypes.push_back(Load(ref).m_type);
    std::sort(pointTypes.begin(), pointTypes.end());
    EXPECT_EQ(pointTypes, (std::vector<uint16_t>{60000, 60001, 60002}));
    ASSERT_EQ(level4.m_polygons.size(), 1u);
    EXPECT_EQ(Load(level4.m_polygons[0]).m_type, 4) << "water type 2 is a lake";
    // Level 2: only the ferry (road class 0) and no city of 100,000.
    EXPECT_EQ(clusters[0].m_edges.size(), 1u);
    EXPECT_EQ(Load(clusters[0].m_edges[0]).m_type, 56);
    // The largest city here has 5000 inhabitants, far below what level 2 asks for.
    EXPECT_TRUE(clusters[0].m_points.empty());
}

} // namespace

namespace {

// Water lines are chained only within one river, and only on the coarser levels; from level 4 on
// each line is a shape of its own.
TEST_F(GuiMapDrawingDb, WaterLinesOfOneRiverChainUpToLevelThree)
{
    auto j1 = Junction(0, 0), j2 = Junction(1000, 0), j3 = Junction(2000, 500), j4 = Junction(3000, 500);
    auto water = [this](const dbReference<DbPointFeature>& a, const dbReference<DbPointFeature>& b) {
        auto e = m_b.Edge(m_b.EditPoint(a).m_nodeList[0], m_b.EditPoint(b).m_nodeList[0]);
        return m_b.Line(4310, {{e, 0}}, a, b);
    };
    auto w1 = water(j1, j2), w2 = water(j2, j3), w3 = water(j3, j4);
    // The complex feature makes w1 and w2 one river. W3 touches w2 at j3 but is not among the
    // parts, so it has to stay out even where chaining is on.
    m_b.Complex(4140, {GDFBuilder::Part(w1), GDFBuilder::Part(w2)});
    Use(m_b);
    struct Case {
        uint32_t level;
        uint32_t points;
    };
    // Three points are w1 and w2 together, two points are w1 alone. Four would mean that w3 had
    // been chained too.
    for (const Case& c : std::vector<Case>{{3, 3}, {4, 2}, {0, 3}, {5, 2}}) {
        // Filled anew for each level, because the factory removes the lines it has chained.
        std::unordered_set<oid_t> candidates = {w1.getOid(), w2.getOid(), w3.getOid()};
        gui::MapEdgeFactory factory(c.level, candidates);
        int32_t zone = 0;
        std::unique_ptr<MapEdge> edge = factory.CreateEdge(w1, zone);
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(edge->m_category, 10);
        EXPECT_EQ(edge->GetPointCount(), c.points) << "level " << c.level << ": w3 is no part of the river";
    }
}

// Class 1199 depends on attribute "12": level 0 gives category 9 and level 1 gives 11, while level
// 2 or no attribute gives no shape. The other classes listed are decided without it.
TEST_F(GuiMapDrawingDb, EdgeCategoriesOfOtherLines)
{
    struct Case {
        int32_t featureClass;
        int boundaryLevel; // -1: no attribute "12"
        int category;      // -1: no shape
    };
    const std::vector<Case> cases = {
        {1199, 0, 9},   {1199, 1, 11},  {1199, 2, -1},  {1199, -1, -1}, {4210, -1, 8},
        {9060, -1, 11}, {7190, -1, 13}, {4310, -1, 10}, {9999, -1, -1},
    };
    std::vector<dbReference<DbLineFeature>> lines;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<dbReference<DbSegmentedAttribute>> a;
        if (cases[i].boundaryLevel >= 0)
            a.push_back(m_b.Attribute({GDFBuilder::IntField("12", cases[i].boundaryLevel)}));
        // The lines are 50 long and start 100 apart with nodes of their own, so no line touches
        // another.
        auto e = m_b.Edge(m_b.Node(int32_t(i) * 100, 0), m_b.Node(int32_t(i) * 100 + 50, 0));
        lines.push_back(m_b.Line(cases[i].featureClass, {{e, 0}}, {}, {}, a));
    }
    Use(m_b);
    // An empty set is enough: the line passed to CreateEdge() need not be a candidate itself, the
    // set just limits what may be chained to it.
    std::unordered_set<oid_t> candidates;
    gui::MapEdgeFactory factory(4, candidates);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].featureClass);
        Asserts a;
        int32_t zone = 0;
        std::unique_ptr<MapEdge> edge = factory.CreateEdge(lines[i], zone);
        if (cases[i].category < 0) {
            EXPECT_EQ(edge, nullptr);
            // A line that can't be drawn is reported by one assertion and a null result, so the
            // caller has to check for null.
            EXPECT_EQ(a.Count(), 1u);
        } else {
            ASSERT_NE(edge, nullptr);
            EXPECT_EQ(edge->m_category, cases[i].category);
            EXPECT_EQ(edge->GetPointCount(), 2u);
            EXPECT_EQ(a.Count(), 0u);
        }
    }
}

// Class 4310 is divided by its water type WT; the other classes map directly. WT 5, a 4310 area
// without WT and the class 1111 have no category: the output stays empty and one assertion is
// raised.
TEST_F(GuiMapDrawingDb, PolygonCategories)
{
    struct Case {
        int32_t featureClass;
        int wt; // -1: none
        int category;
    };
    const std::vector<Case> cases = {
        {4310, 1, 3},   {4310, 2, 4},   {4310, 3, 5},  {4310, 4, 6},  {4310, 6, 7},  {4310, 5, -1},
        {4310, -1, -1}, {7110, -1, 1},  {7111, -1, 1}, {9050, -1, 2}, {9051, -1, 0}, {7120, -1, 10},
        {7170, -1, 8},  {7180, -1, 11}, {3110, -1, 9}, {9055, -1, 9}, {9057, -1, 9}, {1111, -1, -1},
    };
    std::vector<dbReference<DbAreaFeature>> areas;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<dbReference<DbSegmentedAttribute>> a;
        if (cases[i].wt >= 0)
            a.push_back(m_b.Attribute({GDFBuilder::IntField("WT", cases[i].wt)}));
        const int32_t x = int32_t(i) * 1000;
        // The areas lie 1000 apart and are 500 wide, so each test point below can fall into one
        // polygon only.
        areas.push_back(m_b.Area(cases[i].featureClass, {m_b.SquareFace(x, 0, x + 500, 400)}, a));
    }
    Use(m_b);
    gui::MapPolygonFactory factory;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << cases[i].featureClass << " WT " << cases[i].wt);
        Asserts a;
        std::vector<std::unique_ptr<MapPolygon>> out;
        int32_t zone = 0;
        factory.CreatePolygons(areas[i], out, zone);
        if (cases[i].category < 0) {
            EXPECT_TRUE(out.empty());
            EXPECT_EQ(a.Count(), 1u);
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]->m_category, cases[i].category);
        // The counter-clockwise face becomes one clockwise outer ring of its four corners.
        EXPECT_EQ(out[0]->GetPointCount(), 4u);
        EXPECT_EQ(out[0]->GetOuterRingCount(), 1u);
        // The middle of the 500 by 400 face, for example (250, 200) for the first area. It shows
        // that the ring encloses the area after its direction was turned.
        EXPECT_TRUE(out[0]->ContainsPoint(MapMercatorPoint(int32_t(i) * 1000 + 250, 200)));
    }
}

// With several official names the first one attached wins, whatever its language. An area without
// a name is still drawn and gets an empty text.
TEST_F(GuiMapDrawingDb, PolygonsTakeTheFirstOfficialName)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> names; // text, language
        const char* name;
    };
    const std::vector<Case> cases = {
        {{{"BODENSEE", "GER"}, {"LAC DE CONSTANCE", "FRE"}}, "BODENSEE"},
        {{{"CHIEMSEE", "GER"}}, "CHIEMSEE"},
        {{}, ""},
    };
    std::vector<dbReference<DbAreaFeature>> areas;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<dbReference<DbSegmentedAttribute>> a = {m_b.Attribute({GDFBuilder::IntField("WT", 2)})};
        // The names follow the water type in the attribute list and keep the order of the table,
        // which decides the result.
        for (const auto& [text, language] : cases[i].names)
            a.push_back(m_b.OfficialName(text, language));
        const int32_t x = int32_t(i) * 1000;
        areas.push_back(m_b.Area(4310, {m_b.SquareFace(x, 0, x + 500, 400)}, a));
    }
    Use(m_b);
    gui::MapPolygonFactory factory;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<std::unique_ptr<MapPolygon>> out;
        int32_t zone = 0;
        factory.CreatePolygons(areas[i], out, zone);
        ASSERT_EQ(out.size(), 1u) << i;
        EXPECT_EQ(out[0]->m_category, 4) << i;
        EXPECT_STREQ(out[0]->m_name.GetNarrow(), cases[i].name) << i;
    }
}

// A city counts as capital, flag 1, when $T is 1 and attribute "12" is 0. The same $T with level 1
// gives flag 0.
TEST_F(GuiMapDrawingDb, PointsNamesAndCapitals)
{
    // Attaches two official names, so each named city also shows that the first one, BERLIN, is
    // taken.
    auto attrs = [this](int population, int t, int level) {
        return std::vector<dbReference<DbSegmentedAttribute>>{
            m_b.Attribute({GDFBuilder::IntField("$P", population), GDFBuilder::IntField("$T", t),
                           GDFBuilder::IntField("12", level)}),
            m_b.OfficialName("BERLIN", "GER"), m_b.OfficialName("BERLIN MITTE", "GER")};
    };
    auto capital = m_b.Point(7379, {m_b.Node(10, 20)}, attrs(3400000, 1, 0));
    auto stateCapital = m_b.Point(7379, {m_b.Node(30, 40)}, attrs(120000, 1, 1));
    auto bare = m_b.Point(7379, {m_b.Node(50, 60)});
    // Has the same kind of attributes as the capital, yet class 8000 gives the fixed category
    // 60030 with no name and no flag.
    auto junction = m_b.Point(8000, {m_b.Node(70, 80)}, attrs(5, 1, 0));
    auto other = m_b.Point(4120, {m_b.Node(90, 100)});
    Use(m_b);
    gui::MapPointFactory factory;
    int32_t zone = 0;
    struct Case {
        dbReference<DbPointFeature> ref;
        uint16_t category;
        const char* name;
        uint8_t flag;
        int32_t x, y;
    };
    const std::vector<Case> cases = {
        {capital, 60019, "BERLIN", 1, 10, 20},
        {stateCapital, 60008, "BERLIN", 0, 30, 40},
        {bare, 60000, "", 0, 50, 60},
        {junction, 60030, "", 0, 70, 80},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MapPoint> p = factory.CreatePoint(c.ref, zone);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_category, c.category);
        EXPECT_STREQ(p->m_name.GetNarrow(), c.name);
        EXPECT_EQ(p->m_flag, c.flag);
        EXPECT_EQ(p->m_position, MapMercatorPoint(c.x, c.y));
    }
    // Counting starts after the loop, so the one assertion belongs to the class 4120 point, which
    // is refused with a null result.
    Asserts a;
    EXPECT_EQ(factory.CreatePoint(other, zone), nullptr);
    EXPECT_EQ(a.Count(), 1u);
}

} // namespace

// Which features the map drawing draws per zoom level, on tiny GDF databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "QVFCreatorApp/Configuration/AppConfig.h"
#include "QVFCreatorApp/MapDrawing/MapProvider/MapElementProvider.h"
#include "tests/common/LogCapture.h"
#include "tests/gui_mapdrawing/MapDrawingDb.h"

using gui::AreaList;
using gui::LineGroupList;
using gui::MapElementProviderImpl;
using gui::PointList;

namespace {

// Builds a small GDF database for each test and checks which features a MapElementProviderImpl
// returns for a zoom level. The helpers add one feature each to m_b and hand back its reference,
// so a test can name the oids it expects, and Ids turns the provider's lists into oids for the
// comparison. A test writes the world region record, fills m_b, calls Use and then constructs the
// provider. Outside the filter test, the choice of features depends on the world region, the level
// and the attributes set by the helpers. Nearly all comparisons are ordered, so they fix the order
// of the results too.
class GuiMapProvider : public MapDrawingDbTest {
protected:
    // Adds a record rather than replacing one: two calls leave two records, which
    // ConfigurationRecordMissingOrRepeated relies on. The record goes in through insert, not
    // through m_b.
    void SetWorldRegion(int32_t region)
    {
        DbClusterConfig c;
        c.m_worldRegion = region;
        insert(c);
    }
    static DbExportZone Zone(int32_t zone)
    {
        DbExportZone z;
        z.m_zone = zone;
        return z;
    }
    // A line of its own between two new nodes.
    dbReference<DbLineFeature> Line(int32_t featureClass, int32_t x,
                                    const std::vector<dbReference<DbSegmentedAttribute>>& a = {})
    {
        // The line runs along y = 0 and is 100 long, so x = 1000 gives 1000 to 1100. Callers space
        // x by 1000 or more to keep their lines apart.
        auto e = m_b.Edge(m_b.Node(x, 0), m_b.Node(x + 100, 0));
        return m_b.Line(featureClass, {{e, 0}}, {}, {}, a);
    }
    // An empty routeNumber adds no route-number set at all, instead of a set with an empty text.
    // The route type is always 1 and the country always DEU, so tests that expect a major route
    // also call AddCountry for DEU.
    dbReference<DbLineFeature> Road(int32_t x, uint8_t frc, const std::string& routeNumber, bool ramp = false)
    {
        std::vector<dbReference<DbSegmentedAttribute>> a;
        if (!routeNumber.empty())
            a.push_back(RouteSet(m_b, routeNumber, 1));
        auto r = Line(4110, x, a);
        // Line has no parameters for these values, so they are set on the finished line through
        // EditLine. This has to happen before the test calls Use.
        m_b.EditLine(r).m_generalAttributes.m_functionalRoadClass = frc;
        m_b.EditLine(r).m_generalAttributes.m_ramp = ramp;
        m_b.EditLine(r).m_isoCountryCode = "DEU";
        return r;
    }
    // The level is stored as an attribute of the line, but the zone is a plain member. In world
    // region 1 the zone decides which group the line lands in.
    dbReference<DbLineFeature> Boundary(int32_t x, int32_t level, int32_t zone = 0)
    {
        auto r = Line(1199, x, {m_b.Attribute({GDFBuilder::IntField("12", level)})});
        m_b.EditLine(r).m_exportZone = zone;
        return r;
    }
    // Cities lie at y = 5000, a height the rectangle in FilterRectangle is chosen to include.
    dbReference<DbPointFeature> City(int32_t x, int32_t population)
    {
        return m_b.Point(7379, {m_b.Node(x, 5000)}, {m_b.Attribute({GDFBuilder::IntField("$P", population)})});
    }
    // The area is a square of 50 by 50, so callers that step x by 100 get lakes that do not touch.
    dbReference<DbAreaFeature> Water(int32_t x, int32_t wt)
    {
        return m_b.Area(4310, {m_b.SquareFace(x, 10000, x + 50, 10050)},
                        {m_b.Attribute({GDFBuilder::IntField("WT", wt)})});
    }
    // Keeps the order of the group, so comparing two results also compares their order. Being no
    // template, this overload wins for a LineGroup.
    static std::vector<oid_t> Ids(const gui::LineGroup& g)
    {
        std::vector<oid_t> out;
        for (const auto& r : g)
            out.push_back(r.getOid());
        return out;
    }
    // Serves PointList and AreaList. A LineGroupList has to be indexed first, to give one group.
    template <class L> static std::vector<oid_t> Ids(const L& list)
    {
        std::vector<oid_t> out;
        for (const auto& r : list)
            out.push_back(r.getOid());
        return out;
    }

    // gtest makes a new fixture object for each TEST_F, so every test starts with an empty
    // builder. A test that loops over several databases has to assign a new one itself.
    GDFBuilder m_b{GDFBuilder::TeleAtlas};
};

// Checks that only geometry decides what a repeat is: the second line over edge e is dropped,
// while the bent one stays although it joins the same nodes. The first-class road must not open a
// second group.
TEST_F(GuiMapProvider, WorldRegionZeroLevelZeroIsOneBoundaryGroup)
{
    SetWorldRegion(0);
    // Two lines over the same edge (an exact repeat), one more between the same nodes with a
    // shape point (another line), one of level 1 (not asked), a first-class road.
    auto n1 = m_b.Node(0, 0), n2 = m_b.Node(1000, 0);
    auto e = m_b.Edge(n1, n2);
    auto bent = m_b.Edge(n1, n2, {{500, 300}});
    auto level0 = m_b.Attribute({GDFBuilder::IntField("12", 0)});
    auto b1 = m_b.Line(1199, {{e, 0}}, {}, {}, {level0});
    m_b.Line(1199, {{e, 0}}, {}, {}, {level0});
    auto b3 = m_b.Line(1199, {{bent, 0}}, {}, {}, {level0});
    Boundary(5000, 1);
    Road(7000, 0, "A7");
    Use(m_b);

    MapElementProviderImpl provider;
    EXPECT_EQ(provider.GetWorldRegion(), 0);
    // Created before GetLineFeatures, since the two messages checked below are written during that
    // call.
    LogCapture log;
    LineGroupList groups;
    provider.GetLineFeatures(0, groups);
    ASSERT_EQ(groups.size(), 1u);
    // The order inside the group is left open by sorting. The expected list is in creation order,
    // so it needs b1 to have the lower oid.
    std::vector<oid_t> got = Ids(groups[0]);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<oid_t>{b1.getOid(), b3.getOid()}));
    // The three boundary lines of level 0 split into 2 kept and 1 ignored. The line of level 1 is
    // in neither number.
    EXPECT_TRUE(log.Contains("Got 2 BoundingLines."));
    EXPECT_TRUE(log.Contains("1 BoundingLines ignored."));
}

// In this region boundary lines come in one group per export zone, in the order of the zone list,
// and the major roads follow as the last group. Two zones therefore give three groups.
TEST_F(GuiMapProvider, WorldRegionOneLevelZeroGroupsPerZoneAndMajorRoads)
{
    SetWorldRegion(1);
    AddCountry(49, "DEU");
    // The list belongs to the builder's configuration and must be filled before Use. Its numbers
    // match the zones given to Boundary below, so z1 is expected in groups[0] and z2 in groups[1].
    m_b.Config().m_exportZoneList = {Zone(1), Zone(2)};
    auto z1 = Boundary(0, 1, 1);
    auto z2 = Boundary(1000, 1, 2);
    Boundary(2000, 0, 1); // level value 0 is not asked in this region
    // The only road that passes every test: first class, no ramp and a major route number. Each
    // road after it fails one of them. A24 is a major German route as well, so that road can fail
    // only by its class.
    auto major = Road(3000, 0, "A7");
    Road(4000, 0, "B27");      // not a major route
    Road(5000, 0, "A7", true); // a ramp
    Road(6000, 1, "A24");      // second class
    Road(7000, 0, "");         // no route number
    Use(m_b);

    MapElementProviderImpl provider;
    LineGroupList groups;
    provider.GetLineFeatures(0, groups);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(Ids(groups[0]), (std::vector<oid_t>{z1.getOid()}));
    EXPECT_EQ(Ids(groups[1]), (std::vector<oid_t>{z2.getOid()}));
    EXPECT_EQ(Ids(groups[2]), (std::vector<oid_t>{major.getOid()}));
}

// One database is asked at five levels, and each answer must hold exactly the listed lines in
// creation order. Each line differs from another in few properties, so a wrong list points to the
// rule that failed.
TEST_F(GuiMapProvider, RoadsPerLevel)
{
    SetWorldRegion(0);
    AddCountry(49, "DEU");
    auto majorRoad = Road(0, 0, "A7");
    auto minorRoad = Road(1000, 0, "B27");
    auto ramp = Road(2000, 0, "A7", true);
    auto secondClass = Road(3000, 1, "");
    auto plural = Road(4000, 1, "");
    // Differs from secondClass only in this value, which keeps it out of level 3. It comes in at
    // level 4.
    m_b.EditLine(plural).m_generalAttributes.m_pluralJunction = 1;
    auto fourthClass = Road(5000, 3, "");
    auto ferry = Line(4130, 6000);
    // Line does not set a road class, so it is given here. With class 0 the ferry appears beside
    // the first-class roads from level 2 to 4, but not at level 1, as it has no route number.
    m_b.EditLine(ferry).m_generalAttributes.m_functionalRoadClass = 0;
    auto rail = Line(4210, 7000);
    auto river = Line(4310, 8000);
    auto other = Line(7190, 9000);
    Use(m_b);

    struct Case {
        uint32_t level;
        std::vector<oid_t> roads;
    };
    // The levels do not simply add up: level 4 takes all ten lines, while level 5 drops the roads
    // and the ferry and keeps the last three.
    const std::vector<Case> cases = {
        {1, {majorRoad.getOid()}},                                     // route-number test outside regions 1, 2
        {2, {majorRoad.getOid(), minorRoad.getOid(), ferry.getOid()}}, // the ramp is left out
        {3, {majorRoad.getOid(), minorRoad.getOid(), secondClass.getOid(), ferry.getOid()}},
        {4,
         {majorRoad.getOid(), minorRoad.getOid(), ramp.getOid(), secondClass.getOid(), plural.getOid(),
          fourthClass.getOid(), ferry.getOid(), rail.getOid(), river.getOid(), other.getOid()}},
        {5, {rail.getOid(), river.getOid(), other.getOid()}},
    };
    MapElementProviderImpl provider;
    for (const Case& c : cases) {
        LineGroupList groups;
        provider.GetLineFeatures(c.level, groups);
        // An ASSERT, because the lines below index both groups. The boundary group is present even
        // when it is empty, so the roads are at index 1.
        ASSERT_EQ(groups.size(), 2u) << c.level;
        EXPECT_TRUE(groups[0].empty()) << "no boundary lines";
        EXPECT_EQ(Ids(groups[1]), c.roads) << "level " << c.level;
    }
}

// Sits on the edge of the level 2 limit: 100,000 is taken and 99,999 is not, so the limit itself
// counts as inside.
TEST_F(GuiMapProvider, CitiesByPopulation)
{
    SetWorldRegion(0);
    auto small = City(0, 99999);
    auto town = City(100, 100000);
    auto big = City(200, 2500000);
    // Has no population attribute at all. Level 3 still leaves it out, although it takes the small
    // city, and only level 4 includes it.
    auto none = m_b.Point(7379, {m_b.Node(300, 0)});
    Use(m_b);
    struct Case {
        uint32_t level;
        std::vector<oid_t> points;
    };
    const std::vector<Case> cases = {
        {0, {}}, // 3,000,000 outside region 1
        {1, {big.getOid()}},
        {2, {town.getOid(), big.getOid()}},
        {3, {small.getOid(), town.getOid(), big.getOid()}},
        {4, {small.getOid(), town.getOid(), big.getOid(), none.getOid()}},
    };
    MapElementProviderImpl provider;
    for (const Case& c : cases) {
        PointList points;
        provider.GetPointFeatures(c.level, points);
        EXPECT_EQ(Ids(points), c.points) << "level " << c.level;
    }
}

// The limit is 2,000,000 and includes that value, as one inhabitant fewer is left out. In region 0
// even 2,500,000 is not enough at this level.
TEST_F(GuiMapProvider, LevelZeroCityThresholdOfRegionOne)
{
    SetWorldRegion(1);
    auto big = City(0, 2000000);
    City(100, 1999999);
    Use(m_b);
    MapElementProviderImpl provider;
    PointList points;
    provider.GetPointFeatures(0, points);
    EXPECT_EQ(Ids(points), (std::vector<oid_t>{big.getOid()}));
}

// At levels 0 and 1 water type 1 is taken in every region tried, type 2 only in region 1, and the
// other two areas in none. At level 2 the water type no longer matters and all four come back.
TEST_F(GuiMapProvider, LakesOfWaterTypeTwoOnlyInRegionOne)
{
    struct Case {
        int32_t region;
        uint32_t level;
        bool lake1, lake2;
    };
    const std::vector<Case> cases = {
        {1, 0, true, true},  {1, 1, true, true},  {0, 0, true, false},
        {0, 1, true, false}, {2, 0, true, false}, {0, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "region " << c.region << " level " << c.level);
        // Each case needs its own database. Otherwise the region record of an earlier case would
        // remain, and the first record is the one that counts. The builder is replaced too,
        // because it still holds the features of the last case.
        TearDown();
        SetUp();
        m_b = GDFBuilder(GDFBuilder::TeleAtlas);
        SetWorldRegion(c.region);
        auto wt1 = Water(0, 1);
        auto wt2 = Water(100, 2);
        Water(200, 3);
        m_b.Area(4310, {m_b.SquareFace(300, 0, 350, 50)}); // no water type
        Use(m_b);
        MapElementProviderImpl provider;
        AreaList areas;
        provider.GetAreaFeatures(c.level, areas);
        const std::vector<oid_t> got = Ids(areas);
        EXPECT_EQ(std::count(got.begin(), got.end(), wt1.getOid()), c.lake1 ? 1 : 0);
        EXPECT_EQ(std::count(got.begin(), got.end(), wt2.getOid()), c.lake2 ? 1 : 0);
        // Catches the areas the two counts above do not look for, type 3 and no type. Region 0 at
        // level 0 gives 1 + 0 = 1, region 1 gives 1 + 1 = 2, and level 2 gives 4.
        EXPECT_EQ(got.size(), c.level >= 2 ? 4u : size_t(c.lake1) + size_t(c.lake2));
    }
}

TEST_F(GuiMapProvider, AreaClassesPerLevel)
{
    SetWorldRegion(0);
    // The order matters: the first five classes are those expected at level 2, and the last one is
    // expected at neither level.
    const std::vector<int32_t> classes = {3110, 9057, 7120, 7180, 7170, 9050, 9051, 7110, 7111, 9999};
    std::vector<dbReference<DbAreaFeature>> areas;
    // Squares of 50 at steps of 100 stay apart, for example 300 to 350 for i = 3.
    for (size_t i = 0; i < classes.size(); ++i)
        areas.push_back(m_b.Area(classes[i], {m_b.SquareFace(int32_t(i) * 100, 0, int32_t(i) * 100 + 50, 50)}));
    Use(m_b);
    MapElementProviderImpl provider;
    AreaList level2, level5;
    provider.GetAreaFeatures(2, level2);
    provider.GetAreaFeatures(5, level5);
    EXPECT_EQ(Ids(level2), (std::vector<oid_t>{areas[0].getOid(), areas[1].getOid(), areas[2].getOid(),
                                               areas[3].getOid(), areas[4].getOid()}));
    EXPECT_EQ(level5.size(), 9u) << "all but class 9999";
}

// The first city, at (0, 5000), lies inside -10 to 10 by 0 to 6000. The second is outside by its x
// alone.
TEST_F(GuiMapProvider, FilterRectangle)
{
    SetWorldRegion(0);
    auto inside = City(0, 500);
    City(100000, 500);
    Use(m_b);
    gui::AppConfig config;
    config.m_clusterDbConfig.m_useFilterRect = true;
    config.m_clusterDbConfig.m_filterRectLeft = -10;
    config.m_clusterDbConfig.m_filterRectBottom = 0;
    config.m_clusterDbConfig.m_filterRectRight = 10;
    config.m_clusterDbConfig.m_filterRectTop = 6000;
    MapElementProviderImpl provider;
    // The provider gets a pointer and reads the settings again at each query: switching the flag
    // off below works without a second call. The configuration must therefore outlive the
    // provider's use of it, and here it is declared first.
    provider.SetConfiguration(&config.m_clusterDbConfig);
    PointList points;
    provider.GetPointFeatures(5, points);
    EXPECT_EQ(Ids(points), (std::vector<oid_t>{inside.getOid()}));
    config.m_clusterDbConfig.m_useFilterRect = false;
    // Emptied so that the size below counts the results of the second query alone.
    points.clear();
    provider.GetPointFeatures(5, points);
    EXPECT_EQ(points.size(), 2u);
}

// Each of the three queries makes one report and leaves its list empty. The city is large enough
// for the lower levels, so its absence comes from the level.
TEST_F(GuiMapProvider, ZoomLevelAboveFiveAddsNothing)
{
    SetWorldRegion(0);
    City(0, 5000000);
    Use(m_b);
    MapElementProviderImpl provider;
    LineGroupList groups;
    AreaList areas;
    PointList points;
    Asserts a;
    provider.GetLineFeatures(6, groups);
    provider.GetAreaFeatures(6, areas);
    provider.GetPointFeatures(6, points);
    EXPECT_EQ(a.Count(), 3u);
    EXPECT_TRUE(groups.empty());
    EXPECT_TRUE(areas.empty());
    EXPECT_TRUE(points.empty());
}

TEST_F(GuiMapProvider, ConfigurationRecordMissingOrRepeated)
{
    {
        // Created before the provider so that a report made during construction is counted too.
        // The block ends both objects before any record is inserted.
        Asserts a;
        MapElementProviderImpl provider;
        EXPECT_EQ(provider.GetWorldRegion(), 0) << "no record: world region 0";
        EXPECT_EQ(a.Count(), 1u);
        EXPECT_EQ(Asserts::Last(), Asserts::Text("MapElementProviderImpl", 40));
    }
    // The larger region goes in first, so the result 2 cannot come from taking the last record or
    // the smallest value.
    SetWorldRegion(2);
    SetWorldRegion(1);
    Asserts a;
    MapElementProviderImpl provider;
    EXPECT_EQ(provider.GetWorldRegion(), 2) << "the first record counts";
    EXPECT_EQ(a.Count(), 1u);
}

TEST_F(GuiMapProvider, Class8000PointsAtLevelThree)
{
    SetWorldRegion(0);
    // Points of class 8000 with a relationship 1029 to a complex feature of class 4145 whose
    // line member has the first flag set and a second value (taken), or not (not taken); one
    // whose relationship has only one member (reported, not taken).
    auto lineYes = Line(4110, 0);
    // These two values are what sets lineYes apart from lineNo, which keeps its defaults.
    m_b.EditLine(lineYes).m_fromPointIdPresent = true;
    m_b.EditLine(lineYes).m_toPointId = 7;
    auto lineNo = Line(4110, 1000);
    auto cYes = m_b.Complex(4145, {GDFBuilder::Part(lineYes)});
    auto cNo = m_b.Complex(4145, {GDFBuilder::Part(lineNo)});
    // Holds the same line as cYes, so only its class 4140 can cause the rejection.
    auto cWrong = m_b.Complex(4140, {GDFBuilder::Part(lineYes)});
    auto taken = m_b.Point(8000, {m_b.Node(0, 50)});
    auto notTaken = m_b.Point(8000, {m_b.Node(10, 50)});
    auto oneMember = m_b.Point(8000, {m_b.Node(20, 50)});
    auto wrongClass = m_b.Point(8000, {m_b.Node(30, 50)});
    auto otherCode = m_b.Point(8000, {m_b.Node(40, 50)});
    m_b.Relationship(1029, {GDFBuilder::Part(taken), GDFBuilder::Part(cYes)});
    m_b.Relationship(1029, {GDFBuilder::Part(notTaken), GDFBuilder::Part(cNo)});
    m_b.Relationship(1029, {GDFBuilder::Part(oneMember)});
    m_b.Relationship(1029, {GDFBuilder::Part(wrongClass), GDFBuilder::Part(cWrong)});
    // Would be taken but for the code 1030. It is passed over without a report, so the count below
    // stays at 2.
    m_b.Relationship(1030, {GDFBuilder::Part(otherCode), GDFBuilder::Part(cYes)});
    Use(m_b);
    MapElementProviderImpl provider;
    Asserts a;
    PointList level3, level4;
    provider.GetPointFeatures(3, level3);
    EXPECT_EQ(Ids(level3), (std::vector<oid_t>{taken.getOid()}));
    EXPECT_EQ(a.Count(), 2u) << "one member, wrong class";
    provider.GetPointFeatures(4, level4);
    EXPECT_TRUE(level4.empty()) << "only level 3 asks class 8000";
}

} // namespace

// The shape side of the map drawing import: the zoom levels' rules, the city centres of the
// administrative hierarchy, and the clusterer's polygon cutting and limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "Import/MapDrawingFI/MapCityCenterHandler.h"
#include "Import/MapDrawingFI/MapClusterer.h"
#include "Import/MapDrawingFI/MapConfiguration.h"
#include "Platform/SettingsStore.h"
#include "tests/common/AllRecords.h"
#include "tests/common/AssertionCount.h"
#include "tests/map_drawing_import/MapDrawingTestDb.h"

namespace {

// Exercises MapConfiguration, MapCityCenterHandler and MapClusterer on a database that SetUp opens
// from a Tele Atlas builder with nothing added to it. The city tests insert their records into
// that open database and read the resulting points back. The polygon tests build a MapPolygon in
// memory, mark the points that belong to the cluster and compare the cut geometry as text. Tests
// that need another database state call Reopen themselves. Shapes arrive as raw pointers in a
// VyArray, and the test that holds the array deletes them.
class MapShapesTest : public MapDrawingTestDb {
protected:
    // A derived fixture without a SetUp of its own, such as CityCentresTest, also starts with the
    // database open, so its tests can insert at once.
    void SetUp() override
    {
        MapDrawingTestDb::SetUp();
        Open(GDFBuilder(GDFBuilder::TeleAtlas));
    }
};

// ---- zoom levels -------------------------------------------------------------------------------

TEST_F(MapShapesTest, ConfigurationRulesAndLogRow)
{
    MapConfiguration c;
    EXPECT_TRUE(c.HasClusterConfig());
    struct EdgeCase {
        uint32_t category, level, accuracy;
    };
    // Categories 10, 12 and 9 share level 5 but expect 5, 3 and 10, so a lookup that ignored the
    // category would fail here.
    for (const EdgeCase& e : std::vector<EdgeCase>{{10, 5, 5}, {12, 5, 3}, {9, 5, 10}, {11, 0, 13400}, {8, 4, 14}})
        EXPECT_EQ(c.GetEdgeAccuracy(e.category, e.level), e.accuracy) << e.category << "/" << e.level;
    struct PolygonCase {
        int32_t region;
        uint32_t category, level, accuracy;
        // Side of the smallest area as a square; the test squares it in 64 bits, because 67000 *
        // 67000 = 4,489,000,000 no longer fits 32 bits.
        uint64_t side;
    };
    // The first two rows differ only in the region: the accuracy stays 13400 while the side
    // triples from 67000 to 201000. The last two differ only in the category, which doubles the
    // side from 140 to 280.
    const std::vector<PolygonCase> polygons = {
        {1, 4, 0, 13400, 67000}, {0, 4, 0, 13400, 201000}, {0, 0, 4, 32, 140}, {0, 1, 4, 32, 280}};
    for (const PolygonCase& p : polygons) {
        // The rows share one configuration and a region stays set until the next call, so it has
        // to be set before each query.
        c.SetWorldRegion(p.region);
        // Both outputs start at 0, which no row expects, so a call that wrote nothing would fail
        // the comparison.
        uint32_t accuracy = 0;
        uint64_t area = 0;
        c.GetPolygonAccuracy(p.category, p.level, accuracy, area);
        EXPECT_EQ(accuracy, p.accuracy) << p.category << "/" << p.level;
        EXPECT_EQ(area, p.side * p.side) << p.category << "/" << p.level;
    }
    LogCapture log;
    // Logged with region 0 still set by the last row of the table. Each bracket of the expected
    // line begins with its level, 0 to 5.
    c.LogGeneralization();
    EXPECT_TRUE(log.Contains(
        " o WOODLAND     : [0,26800,603000] [1,8000,180000] [2,1600,18000] [3,352,3080] [4,64,980] [5,24,90] "));
}

TEST_F(MapShapesTest, ConfigurationWithoutItsRecord)
{
    // The false as last argument gives a database without the cluster configuration, unlike the
    // one SetUp opened.
    Reopen(GDFBuilder(GDFBuilder::TeleAtlas), 0, false);
    // Counting starts after Reopen and before the constructor, so the count takes in the
    // construction and both getters together: the missing record is reported once, not again on
    // each query.
    Asserts a;
    MapConfiguration c;
    EXPECT_FALSE(c.HasClusterConfig());
    EXPECT_EQ(c.GetWorldRegion(), 0);
    EXPECT_EQ(a.Count(), 1u);
}

// ---- city centres ------------------------------------------------------------------------------

struct City {
    // An empty name means that the administrative gets no name record at all, not a record with an
    // empty text.
    std::string name;
    int32_t population;
    bool capital = false;
    // Cities that don't give a position all share this one, far from the places whose position
    // matters to the selection.
    double latitude = 48.0, longitude = 11.0;
    // When false, the reference to the order-8 record stays null and the city has no zone.
    bool withZone = true;
};

// Writes cities into the open database and reads back what the handler selects. The cities must be
// added before Taken is called, because the handler finds them in the database and not through the
// fixture.
class CityCentresTest : public MapShapesTest {
protected:
    // Every city as an administrative with its own order-8 record of zone 3.
    void Add(const City& city)
    {
        DbAdministrative a;
        if (!city.name.empty()) {
            // The string is a record of its own, so it is inserted first and the administrative
            // keeps the reference that insert returns.
            DbString s;
            s.m_text = city.name;
            a.m_names.push_back(insert(s));
        }
        if (city.withZone) {
            DbOrder8 o;
            o.m_exportZone = 3;
            a.m_order8 = insert(o);
        }
        // The record holds Mercator coordinates, so the degrees are converted here;
        // PointsCarryCategoryZoneAndCapital repeats the same conversion to get its expected
        // position.
        MercatorPosition at;
        at.SetFromDegrees(city.latitude, city.longitude);
        a.m_cityCenter = DbCoord(at.m_x, at.m_y);
        a.m_cityCenterValid = true;
        a.m_population = city.population;
        a.m_isCapitalOfCountry = city.capital;
        insert(a);
    }
    // Names of the points of the level, in record order.
    std::vector<std::string> Taken(int32_t region, uint32_t level)
    {
        // A new handler for each call, so that nothing of the region or level of an earlier case
        // carries over.
        MapCityCenterHandler h;
        h.SetWorldRegion(region);
        VyArray<MapShape*> shapes;
        const uint32_t n = h.CreateCityCenters(level, shapes);
        std::vector<std::string> names;
        for (int i = 0; i < shapes.GetSize(); ++i) {
            // The array is typed for the base class; the cast relies on the handler adding nothing
            // but MapPoint objects.
            names.push_back(static_cast<MapPoint*>(shapes[i])->m_name.GetNarrow());
            // The shapes belong to the caller, so each is deleted as soon as its name is copied.
            delete shapes[i];
        }
        EXPECT_EQ(n, names.size());
        return names;
    }
};

TEST_F(CityCentresTest, SelectionByRegionAndLevel)
{
    // Chicago's table position is 41.88 N, 87.63 W; 0.225 degrees of latitude are about 25 km.
    Add({"RoMa", 100, true});
    // A capital with the same population as the entry before, but left out at level 0 in region 0:
    // being a capital is not enough there, the name has to match.
    Add({"Rome", 100, true});
    Add({"Big City", 3000000});
    Add({"Two Million", 2000000});
    // One inhabitant below the entry before: region 1 at level 0 takes 2,000,000 and leaves out
    // 1,999,999, so the limit itself is included.
    Add({"Almost", 1999999});
    // The name matches apart from its case, but the position is about 25 km off, so level 0 leaves
    // it out in spite of its million inhabitants.
    Add({"CHICAGO", 1000000, false, 41.88 + 0.225, -87.63});
    // With 50 inhabitants this one can get into level 0 only by its name and position, not by its
    // size.
    Add({"chicago", 50, false, 41.88, -87.63});
    Add({"New York", 20, false, 40.71, -74.01});
    Add({"Hamlet", 1});
    struct Case {
        int32_t region;
        uint32_t level;
        std::vector<std::string> taken;
    };
    // Level 0 is the selective one: region 0 goes by name and position alone, so even Big City is
    // missing, while region 1 adds the cities from 2,000,000 inhabitants but not RoMa. Level 1
    // drops just Hamlet with its one inhabitant, and levels 4 and 5 take every city. The names
    // stand in the order of the Add calls, which is the record order Taken returns.
    const std::vector<Case> cases = {
        {0, 0, {"RoMa", "chicago", "New York"}},
        {1, 0, {"Big City", "Two Million", "chicago", "New York"}},
        {0, 1, {"RoMa", "Rome", "Big City", "Two Million", "Almost", "CHICAGO", "chicago", "New York"}},
        {0, 4, {"RoMa", "Rome", "Big City", "Two Million", "Almost", "CHICAGO", "chicago", "New York", "Hamlet"}},
        {1, 5, {"RoMa", "Rome", "Big City", "Two Million", "Almost", "CHICAGO", "chicago", "New York", "Hamlet"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Taken(c.region, c.level), c.taken) << "region " << c.region << " level " << c.level;
}

TEST_F(CityCentresTest, PointsCarryCategoryZoneAndCapital)
{
    Add({"Hamlet", 1});
    Add({"Village", 5000, true});
    Add({"Nameless", 700});
    // This city has no name and the next one no zone. Both are left out with one warning each,
    // which is why five cities give three points and two warnings.
    Add({"", 800});
    Add({"Nowhere", 900, false, 48.0, 11.0, false});
    MapCityCenterHandler h;
    VyArray<MapShape*> shapes;
    LogCapture log;
    EXPECT_EQ(h.CreateCityCenters(5, shapes), 3u);
    // Fatal on purpose, since the lines below index the array up to 2.
    ASSERT_EQ(shapes.GetSize(), 3);
    const MapPoint* hamlet = static_cast<MapPoint*>(shapes[0]);
    const MapPoint* village = static_cast<MapPoint*>(shapes[1]);
    EXPECT_EQ(hamlet->m_category, 60001);
    EXPECT_EQ(village->m_category, 60002);
    EXPECT_EQ(static_cast<MapPoint*>(shapes[2])->m_category, 60001);
    EXPECT_EQ(hamlet->m_identifier, 3u); // the zone of the order-8 record
    EXPECT_EQ(hamlet->m_flag, 0);
    EXPECT_EQ(village->m_flag, 1);
    MercatorPosition at;
    at.SetFromDegrees(48.0, 11.0);
    EXPECT_EQ(hamlet->m_position, MapMercatorPoint(at.m_x, at.m_y));
    EXPECT_EQ(log.StartingWith("Warning: City centre").size(), 2u);
    for (int i = 0; i < shapes.GetSize(); ++i)
        delete shapes[i];
    struct Category {
        int32_t population;
        uint16_t category;
    };
    // The populations come mostly in pairs on both sides of a class limit: 4999 is still 60001 and
    // 5000 already 60002, 99999 is 60007 and 100000 is 60008. Population 0 has the category 60000
    // to itself.
    for (const Category& c : std::vector<Category>{{0, 60000},
                                                   {1, 60001},
                                                   {4999, 60001},
                                                   {5000, 60002},
                                                   {99999, 60007},
                                                   {100000, 60008},
                                                   {999999, 60016},
                                                   {1000000, 60017},
                                                   {4999999, 60020},
                                                   {5000000, 60021}})
        EXPECT_EQ(MapCityCenterHandler::CategoryOf(c.population), c.category) << c.population;
}

// ---- clusterer ---------------------------------------------------------------------------------

// A clockwise ring of the corners in the given order.
MapMercatorPolyLine Ring(const std::vector<std::pair<int32_t, int32_t>>& corners)
{
    // The corners are taken over as listed, with no turning round and no closing point. Callers
    // therefore list outer rings clockwise and holes counter-clockwise, and don't repeat the first
    // corner.
    MapMercatorPolyLine ring;
    for (const auto& [x, y] : corners)
        ring.Add(MapMercatorPoint(x, y));
    return ring;
}

std::unique_ptr<MapPolygon> Polygon(std::vector<MapMercatorPolyLine> rings, uint16_t category = 4, uint32_t zone = 1)
{
    VyArray<MapMercatorPolyLine*> pointers;
    // By reference, so that the pointers lead to the rings of the parameter and not to a loop
    // copy. They are valid only until this function returns.
    for (MapMercatorPolyLine& r : rings)
        pointers.Add(&r);
    auto p = std::make_unique<MapPolygon>();
    EXPECT_TRUE(p->SetRings(pointers));
    p->m_category = category;
    p->m_attributes[0] = zone;
    return p;
}

// The cut geometry as "x,y" with "A" for artificial and "E" for a ring end.
std::vector<std::string> Cut(const MapPolygon& polygon, const std::vector<uint8_t>& marked, const MercatorRectangle& r,
                             uint32_t& complete, uint32_t& cut)
{
    MapClusterer clusterer;
    DbMapPolygon out(polygon.m_category);
    // Meant for polygons whose rings can be closed. RingThatCannotBeClosed expects false and so
    // calls CutPolygon directly.
    EXPECT_TRUE(clusterer.CutPolygon(polygon, marked, r, out, complete, cut));
    std::vector<std::string> points;
    // The artificial flag belongs to the side that starts at the point. In "5,0", "5,10A",
    // "10,10A", "10,0AE" the side from 5,0 to 5,10 is the polygon's own, and the other three,
    // including the closing one back to 5,0, run along the cluster border.
    for (const DbMapPolygonPoint& p : out.m_geometry)
        points.push_back(std::to_string(p.m_x) + "," + std::to_string(p.m_y) + (p.m_isArtificial ? "A" : "") +
                         (p.m_isEndPoint ? "E" : ""));
    return points;
}

// Makes the marks CutPolygon expects, one byte for each point under the same index as GetPoint.
std::vector<uint8_t> MarkInside(const MapPolygon& p, const MercatorRectangle& r)
{
    std::vector<uint8_t> marked(p.GetPointCount(), 0);
    for (uint32_t i = 0; i < p.GetPointCount(); ++i)
        marked[i] = r.Contains(p.GetPoint(i).GetX(), p.GetPoint(i).GetY()) ? 1 : 0;
    return marked;
}

TEST_F(MapShapesTest, PolygonCuts)
{
    // The cluster is the square from 0 to 10 in both directions.
    const MercatorRectangle r(0, 10, 10, 0);
    struct Case {
        const char* name;
        std::unique_ptr<MapPolygon> polygon;
        std::vector<std::string> geometry;
        // In the table, a ring with all its points inside counts as complete and one with only
        // some of them in the cluster as cut. A ring that covers or crosses the cluster without a
        // point in it counts as neither.
        uint32_t complete, cut;
    };
    std::vector<Case> cases;
    // No side of the lake meets the cluster, yet the whole cluster is water, so the result is its
    // four corners, clockwise and all artificial.
    cases.push_back({"lake covering the cluster without a vertex in it",
                     Polygon({Ring({{-100, -100}, {-100, 100}, {100, 100}, {100, -100}})}),
                     {"0,10A", "10,10A", "10,0A", "0,0AE"},
                     0,
                     0});
    cases.push_back(
        {"ring inside", Polygon({Ring({{2, 2}, {2, 6}, {5, 6}, {5, 2}})}), {"2,2", "2,6", "5,6", "5,2E"}, 1, 0});
    // The side at x = 5 enters at 5,0 and leaves at 5,10. From there the ring goes clockwise round
    // the corners 10,10 and 10,0 back to its entry.
    cases.push_back({"a side passing through, closed along the border",
                     Polygon({Ring({{5, -5}, {5, 15}, {15, 15}, {15, -5}})}),
                     {"5,0", "5,10A", "10,10A", "10,0AE"},
                     0,
                     0});
    // The outer ring crosses x = 10 at y = 2 and y = 8, so only its last side is artificial. The
    // hole follows unchanged as a second ring with its own end point.
    cases.push_back({"a cut ring and its hole inside",
                     Polygon({Ring({{2, 2}, {2, 8}, {20, 8}, {20, 2}}), Ring({{4, 4}, {6, 4}, {6, 6}, {4, 6}})}),
                     {"10,2", "2,2", "2,8", "10,8AE", "4,4", "6,4", "6,6", "4,6E"},
                     1,
                     1});
    // The hole runs counter-clockwise, so its side at x = 5 is passed downwards with the remaining
    // area on its right. Closing clockwise from 5,0 over 0,0 and 0,10 therefore keeps the left
    // half.
    cases.push_back(
        {"a hole covering the right half",
         Polygon({Ring({{-50, -50}, {-50, 50}, {50, 50}, {50, -50}}), Ring({{5, -5}, {15, -5}, {15, 15}, {5, 15}})}),
         {"5,10", "5,0A", "0,0A", "0,10AE"},
         0,
         0});
    // The points at x = 0 lie on the border and the area is wholly outside, so nothing is drawn
    // although the ring still counts as cut.
    cases.push_back({"a wood touching the cluster along its border only",
                     Polygon({Ring({{-10, 2}, {-10, 8}, {0, 8}, {0, 2}})}),
                     {},
                     0,
                     1});
    for (const Case& c : cases) {
        uint32_t complete = 0, cut = 0;
        LogCapture log;
        EXPECT_EQ(Cut(*c.polygon, MarkInside(*c.polygon, r), r, complete, cut), c.geometry) << c.name;
        EXPECT_TRUE(log.StartingWith("MapClusterer: Polygon").empty()) << c.name; // no corner outside
        EXPECT_EQ(complete, c.complete) << c.name;
        EXPECT_EQ(cut, c.cut) << c.name;
    }
}

TEST_F(MapShapesTest, RingThatCannotBeClosed)
{
    // The diagnostics go to a folder of the test's own.
    const std::string ini = File("settings.ini");
    std::ofstream(ini) << "[Software\\Tolvane\\QVFCreator\\Diagnostics]\nFolder=sz:" << File("diag") << "\n";
    // The store is shared by the whole process, so this path stays in force until it is set again
    // at the end of the test.
    SettingsStore::Instance().SetFilePath(ini);
    // A point marked as the cluster's that lies outside it: its piece of ring never reaches the
    // border.
    const std::unique_ptr<MapPolygon> p = Polygon({Ring({{25, 0}, {20, 5}, {25, 10}, {30, 5}})});
    const MercatorRectangle r(0, 10, 10, 0);
    // Marked by hand, because MarkInside would mark nothing here: the ring spans x from 20 to 30
    // and the cluster ends at 10.
    std::vector<uint8_t> marked(p->GetPointCount(), 0);
    for (uint32_t i = 0; i < p->GetPointCount(); ++i)
        marked[i] = p->GetPoint(i) == MapMercatorPoint(20, 5) ? 1 : 0;
    MapClusterer clusterer;
    DbMapPolygon out(4);
    uint32_t complete = 0, cut = 0;
    LogCapture log;
    Asserts a;
    EXPECT_FALSE(clusterer.CutPolygon(*p, marked, r, out, complete, cut));
    EXPECT_EQ(a.Count(), 1u); // the marked point outside the cluster
    EXPECT_EQ(log.StartingWith("ERROR: MapClusterer: a clipped ring of polygon (type=4) cannot be closed").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(File("diag/dump/border01.csv")));
    // Turns the shared store away from this test's file, so that later tests don't write their
    // diagnostics into its folder.
    SettingsStore::Instance().SetFilePath("/nonexistent/qvf-settings.ini");
}

TEST_F(MapShapesTest, ClusterLimits)
{
    // Level 5 at y = 0: 3 Mercator units a cluster unit.
    auto points = [](const std::vector<int32_t>& xs) {
        VyArray<MapShape*> shapes;
        for (int32_t x : xs) {
            MapPoint* p = new MapPoint(60001, 1, MrString("P"), 0);
            p->m_position = MapMercatorPoint(x, 0);
            shapes.Add(p);
        }
        return shapes;
    };
    auto edges = [](int countries) {
        VyArray<MapShape*> shapes;
        for (int i = 0; i < countries; ++i) {
            MapEdge* e = new MapEdge(2, 1);
            e->m_name = MrString("B1");
            // The edges share the name B1 and differ only in this value, which stands for the
            // country and starts at 1.
            e->m_nameAttributeValue = static_cast<uint32_t>(i + 1);
            // Edge i runs from 10 * i to 10 * i + 5, so 33 edges end at 325, about 108 cluster
            // units. The offset limit is far off, and a second cluster can come only from the
            // number of countries.
            e->m_points.Add(MapMercatorPoint(i * 10, 0));
            e->m_points.Add(MapMercatorPoint(i * 10 + 5, 0));
            shapes.Add(e);
        }
        return shapes;
    };
    struct Case {
        const char* name;
        VyArray<MapShape*> shapes;
        uint32_t resolution;
        uint32_t clusters;
        bool failed;
    };
    std::vector<Case> cases;
    // 196,606 units round to offset 65535, 196,607 to 65536 (integer division would give 65535).
    cases.push_back({"offset 65535.33", points({0, 196606}), 3, 1, false});
    // Rounded to 65536, the offset is one more than 16 bits can hold, so the second point needs a
    // cluster of its own.
    cases.push_back({"offset 65535.67", points({0, 196607}), 3, 2, false});
    cases.push_back({"named edges of 32 countries", edges(32), 3, 1, false});
    cases.push_back({"named edges of 33 countries", edges(33), 3, 2, false});
    // Offsets can't be divided by a unit of 0: the run has to fail with a logged error and leave
    // no cluster in the database.
    cases.push_back({"a unit of 0", points({0, 10}), 0, 0, true});
    for (Case& c : cases) {
        // A fresh database for each case, since AllRecords would otherwise also count the clusters
        // of the cases before.
        Reopen(GDFBuilder(GDFBuilder::TeleAtlas));
        MapClusterer clusterer;
        LogCapture log;
        EXPECT_EQ(clusterer.CreateClusters(c.shapes, 5, c.resolution), c.clusters) << c.name;
        EXPECT_EQ(clusterer.Failed(), c.failed) << c.name;
        EXPECT_EQ(qvftest::AllRecords<DbMapCluster>().size(), c.clusters) << c.name;
        // The comparison works both ways: the error line must be there when the case fails and
        // must be absent when it doesn't.
        EXPECT_EQ(!log.StartingWith("ERROR: MapClusterer: the cluster unit").empty(), c.failed) << c.name;
        for (int i = 0; i < c.shapes.GetSize(); ++i)
            delete c.shapes[i];
    }
}

} // namespace

// Map clusters of the GUI compiler's map drawing: point limits, splits, edge runs, clipped and
// covering polygons.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPoint.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "QVFCreatorApp/MapDrawing/MapClusterer.h"
#include "tests/common/LogCapture.h"
#include "tests/gui_mapdrawing/MapDrawingDb.h"

using gui::DrawnShape;
using gui::DrawnShapeList;

namespace {

// The GUI class, not the console compiler's class of the same name it builds on.
using gui::MapClusterer;

// Level 5 clusters (resolution 3 m: 3 Mercator units per cluster unit near the equator).
constexpr uint32_t kLevel = 5;
constexpr uint32_t kResolution = 3;

void AddPoints(DrawnShapeList& shapes, int count, int32_t step, int32_t zone = 0)
{
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<MapPoint>(60001, uint32_t(i), MrString("P"), 0);
        p->m_position = MapMercatorPoint(i * step, 0);
        shapes.push_back(DrawnShape{std::move(p), zone});
    }
}

std::unique_ptr<MapPolygon> Rectangle(int32_t left, int32_t bottom, int32_t right, int32_t top, uint16_t category)
{
    MapMercatorPolyLine ring; // clockwise
    ring.Add(MapMercatorPoint(left, bottom));
    ring.Add(MapMercatorPoint(left, top));
    ring.Add(MapMercatorPoint(right, top));
    ring.Add(MapMercatorPoint(right, bottom));
    VyArray<MapMercatorPolyLine*> rings;
    rings.Add(&ring);
    auto p = std::make_unique<MapPolygon>();
    p->m_category = category;
    EXPECT_TRUE(p->SetRings(rings));
    return p;
}

class GuiMapClusterer : public MapDrawingDbTest {
protected:
    std::vector<size_t> PointsPerCluster()
    {
        std::vector<size_t> out;
        for (const DbMapCluster& c : All<DbMapCluster>())
            out.push_back(c.m_points.size());
        return out;
    }
};

TEST_F(GuiMapClusterer, PointLimitAndSplits)
{
    struct Case {
        int points;
        std::vector<size_t> clusters;
    };
    const std::vector<Case> cases = {
        {1250, {1250}}, {1251, {625, 626}}, {2600, {1250, 675, 675}}, // 1250 + 1350, the second half again halved
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        DrawnShapeList shapes;
        AddPoints(shapes, c.points, 10);
        MapClusterer clusterer;
        EXPECT_EQ(clusterer.CreateClusters(shapes, kLevel, kResolution), c.clusters.size()) << c.points;
        EXPECT_EQ(PointsPerCluster(), c.clusters) << c.points;
        const std::vector<DbMapCluster> all = All<DbMapCluster>();
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].m_clusterID, i);
            EXPECT_EQ(all[i].m_zoomLevel, kLevel);
            EXPECT_EQ(all[i].m_unitSize, kResolution);
        }
    }
}

TEST_F(GuiMapClusterer, EmptyListWritesNothing)
{
    DrawnShapeList shapes;
    MapClusterer clusterer;
    EXPECT_EQ(clusterer.CreateClusters(shapes, kLevel, kResolution), 0u);
    EXPECT_TRUE(All<DbMapCluster>().empty());
}

TEST_F(GuiMapClusterer, ZonesAreClusteredApart)
{
    DrawnShapeList shapes;
    AddPoints(shapes, 3, 10, 7);
    AddPoints(shapes, 2, 10, 4);
    MapClusterer clusterer;
    EXPECT_EQ(clusterer.CreateClusters(shapes, kLevel, kResolution), 2u);
    const std::vector<DbMapCluster> all = All<DbMapCluster>();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].m_exportZone, 4); // ascending zones
    EXPECT_EQ(all[0].m_points.size(), 2u);
    EXPECT_EQ(all[1].m_exportZone, 7);
    EXPECT_EQ(all[1].m_points.size(), 3u);
}

TEST_F(GuiMapClusterer, EdgeInTwoClustersReachesIntoTheNeighbour)
{
    // 1300 points at x = 0, 10, ..., 12990: split on x after entry 649 (x 6490).
    auto edge = std::make_unique<MapEdge>(2, 1);
    for (int i = 0; i < 1300; ++i)
        edge->m_points.Add(MapMercatorPoint(i * 10, 0));
    edge->m_name = MrString("27");
    DrawnShapeList shapes;
    shapes.push_back(DrawnShape{std::move(edge), 0});
    MapClusterer clusterer;
    EXPECT_EQ(clusterer.CreateClusters(shapes, kLevel, kResolution), 2u);
    const std::vector<DbMapEdge> edges = All<DbMapEdge>();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0].m_geometry.size(), 651u);
    EXPECT_EQ(edges[0].m_geometry.front(), DbCoord(0, 0));
    EXPECT_EQ(edges[0].m_geometry.back(), DbCoord(6500, 0));
    EXPECT_EQ(edges[1].m_geometry.size(), 651u);
    EXPECT_EQ(edges[1].m_geometry.front(), DbCoord(6490, 0));
    EXPECT_EQ(edges[1].m_geometry.back(), DbCoord(12990, 0));
    EXPECT_EQ(edges[0].m_type, 16); // category 2 << 3
    EXPECT_EQ(edges[0].m_name, "27");
}

TEST_F(GuiMapClusterer, CoveringPolygonIsTheClippedRectangle)
{
    // A lake far larger than the rectangle: the four corners, clockwise, all artificial.
    std::unique_ptr<MapPolygon> lake = Rectangle(-1000, -1000, 1000, 1000, 4);
    DbMapPolygon out(4);
    uint32_t complete = 0, cut = 0;
    ASSERT_TRUE(MapClusterer::ClipPolygon(*lake, MercatorRectangle(0, 10, 10, 0), out, complete, cut));
    const std::vector<DbMapPolygonPoint> expected = {
        {10, 10, true, false}, {10, 0, true, false}, {0, 0, true, false}, {0, 10, true, true}};
    ASSERT_EQ(out.m_geometry.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(out.m_geometry[i].m_x, expected[i].m_x) << i;
        EXPECT_EQ(out.m_geometry[i].m_y, expected[i].m_y) << i;
        EXPECT_EQ(out.m_geometry[i].m_isArtificial, expected[i].m_isArtificial) << i;
        EXPECT_EQ(out.m_geometry[i].m_isEndPoint, expected[i].m_isEndPoint) << i;
    }
    EXPECT_EQ(complete, 0u);
    EXPECT_EQ(cut, 1u);
}

TEST_F(GuiMapClusterer, RingInsideIsCopiedWhole)
{
    std::unique_ptr<MapPolygon> pond = Rectangle(2, 2, 5, 6, 4);
    DbMapPolygon out(4);
    uint32_t complete = 0, cut = 0;
    ASSERT_TRUE(MapClusterer::ClipPolygon(*pond, MercatorRectangle(0, 10, 10, 0), out, complete, cut));
    ASSERT_EQ(out.m_geometry.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(out.m_geometry[i].m_isArtificial) << i;
        EXPECT_EQ(out.m_geometry[i].m_isEndPoint, i == 3) << i;
    }
    EXPECT_EQ(out.m_geometry[0].m_x, 2);
    EXPECT_EQ(out.m_geometry[0].m_y, 2);
    EXPECT_EQ(complete, 1u);
    EXPECT_EQ(cut, 0u);
    DbMapPolygon none(4);
    EXPECT_FALSE(MapClusterer::ClipPolygon(*pond, MercatorRectangle(20, 30, 30, 20), none, complete, cut));
}

TEST_F(GuiMapClusterer, WideLakeIsHalvedUntilItFits)
{
    // A lake 800,000 units wide and 20 high, nothing else, on level 5 (unit 3): halving at the
    // middle gives clusters 100,000 units wide; six of them hold no lake corner and are covered.
    DrawnShapeList shapes;
    shapes.push_back(DrawnShape{Rectangle(-400000, -10, 400000, 10, 4), 0});
    LogCapture log;
    MapClusterer clusterer;
    EXPECT_EQ(clusterer.CreateClusters(shapes, kLevel, kResolution), 8u);
    const std::vector<DbMapCluster> clusters = All<DbMapCluster>();
    ASSERT_EQ(clusters.size(), 8u);
    // The lake's own top and bottom edges stay real; the vertical cuts are artificial: one in
    // each end cluster, two in each covered one (clusters in the order of the halving).
    std::vector<int> artificial;
    for (const DbMapCluster& c : clusters) {
        ASSERT_EQ(c.m_polygons.size(), 1u);
        const DbMapPolygon p = Load(c.m_polygons[0]);
        ASSERT_EQ(p.m_geometry.size(), 4u);
        int n = 0;
        for (const DbMapPolygonPoint& q : p.m_geometry)
            n += q.m_isArtificial ? 1 : 0;
        artificial.push_back(n);
        EXPECT_LE((c.m_rect.highX() - c.m_rect.lowX()) / 3, 65535);
    }
    EXPECT_EQ(artificial, (std::vector<int>{1, 2, 2, 2, 2, 2, 2, 1}));
    EXPECT_EQ(clusters[0].m_rect.lowX(), -400002);
    EXPECT_EQ(clusters[0].m_rect.highX(), -300000);
    EXPECT_EQ(clusters[7].m_rect.lowX(), 300000);
    EXPECT_EQ(clusters[7].m_rect.highX(), 400000);
    // Six covered clusters plus two covered attempts that were split again.
    EXPECT_EQ(log.Count("MapClusterer: Polygon is filling cluster"), 8);
    EXPECT_TRUE(log.Contains("MapClusterer: complete polygon parts: 0, cut polygon parts: 8"));
    // The first attempt: the whole lake, x0 snapped down to -400002.
    EXPECT_TRUE(
        log.Contains("Map Cluster (4 points) width (800002) or height (22) exceeds limit (196605). Splitting."));
}

} // namespace

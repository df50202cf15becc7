// Map drawing records: rectangles, draw order of a tile, TMC location rectangles and the
// rectangle-centre orders.

#include <gtest/gtest.h>

#include <vector>

#include "ClusterTestDb.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLinearReference.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPoint.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/RectCenterCompare.h"

namespace {
class MapRecordsTest : public ClusterDbTestBase {
protected:
    // Loads the record behind each reference and keeps the order of the list, so the result shows
    // how the cluster sorted its references. T must be a record class with an m_type, and the
    // records must already be stored.
    template <class T> static std::vector<uint16_t> Types(const dbArray<dbReference<T>>& refs)
    {
        std::vector<uint16_t> types;
        for (const auto& r : refs) {
            T x;
            load(r, x);
            types.push_back(x.m_type);
        }
        return types;
    }
};

TEST(MapRecords, ConstructorsAndRectangles)
{
    DbMapPoint p(17, "Berlin", true);
    EXPECT_EQ(p.m_type, 17);
    EXPECT_EQ(p.m_name, "Berlin");
    EXPECT_TRUE(p.m_capital);
    p.m_pos = DbCoord(-4, 9);
    EXPECT_EQ(p.GetRect(), dbRectangle(-4, 9, -4, 9));

    DbMapEdge e(121, "A9", 2, 49);
    EXPECT_EQ(e.m_nameType, 2);
    EXPECT_EQ(e.m_countryCode, 49);
    e.m_geometry = {DbCoord(5, 7)};
    EXPECT_EQ(e.GetRect(), dbRectangle(5, 7, 5, 7));
    // The limits come from different points: x runs from -1 (second point) to 5 (first), y from -2
    // (third) to 20 (second).
    e.m_geometry = {DbCoord(5, 7), DbCoord(-1, 20), DbCoord(3, -2)};
    EXPECT_EQ(e.GetRect(), dbRectangle(-1, -2, 5, 20));

    DbMapPolygon poly(3);
    EXPECT_EQ(poly.m_type, 3);
    poly.m_geometry = {DbMapPolygonPoint(1, 2, false, true), DbMapPolygonPoint(8, -3, true, false)};
    EXPECT_EQ(poly.GetRect(), dbRectangle(1, -3, 8, 2));
    EXPECT_TRUE(poly.m_geometry[0].m_isEndPoint);
    EXPECT_TRUE(poly.m_geometry[1].m_isArtificial);

    // Declared just before the two failing calls. An empty geometry yields a default rectangle and
    // one report each, so the final count must be exactly 2.
    Asserts a;
    EXPECT_EQ(DbMapPolygon().GetRect(), dbRectangle());
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbMapPolygon", 64));
    EXPECT_EQ(DbMapEdge().GetRect(), dbRectangle());
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbMapEdge", 68));
    EXPECT_EQ(a.Count(), 2u);

    DbMapCluster c(3, 700, 5);
    EXPECT_EQ(c.m_zoomLevel, 3);
    EXPECT_EQ(c.m_clusterID, 700);
    EXPECT_EQ(c.m_exportZone, 5);
    EXPECT_TRUE(c.IsEmpty());
    // One reference in one list is enough to make the cluster non-empty; this test stores no
    // record behind id 1.
    c.m_points = {dbReference<DbMapPoint>(1)};
    EXPECT_FALSE(c.IsEmpty());

    DbLinearReference lr;
    EXPECT_EQ(lr.m_type, 0);
    EXPECT_TRUE(lr.m_firstName.empty() && lr.m_roadName.empty());
    DbLocationId loc;
    EXPECT_TRUE(loc.m_edgesToNext.empty() && loc.m_linearReference.isNull());
}

TEST(MapRecords, PolygonPointFromMapWords)
{
    // Words with bit 31 set carry the sign into bit 30; others keep their low 30 bits.
    const struct {
        uint32_t wx, wy;
        int32_t x, y;
    } cases[] = {
        {0x00000010u, 0x40000020u, 16, 32},                   // a flag bit 30 is dropped
        {0xBFFFFFFFu, 0x80000000u, -1, int32_t(0xC0000000u)}, // negative values
        {0x3FFFFFFFu, 0x7FFFFFFFu, 0x3FFFFFFF, 0x3FFFFFFF},
    };
    for (const auto& c : cases) {
        MapMercatorPoint m;
        m.m_x = c.wx;
        m.m_y = c.wy;
        // Worked example: 0xBFFFFFFF has bit 31 set and bit 30 clear; setting bit 30 gives
        // 0xFFFFFFFF, which is -1. 0x7FFFFFFF has bit 31 clear, so bit 30 is dropped and
        // 0x3FFFFFFF remains.
        DbMapPolygonPoint p(m, true, false);
        EXPECT_EQ(p.m_x, c.x);
        EXPECT_EQ(p.m_y, c.y);
        EXPECT_TRUE(p.m_isArtificial);
        EXPECT_FALSE(p.m_isEndPoint);
    }
}

TEST(MapRecords, DrawRanks)
{
    // Type 12 takes rank 8, ahead of type 8, which moves up to 9, and type 11, which moves up to
    // 12. Types 7 and 13 on either side keep their own number as rank.
    const uint16_t polygonTypes[] = {0, 7, 8, 11, 12, 13, 200};
    const uint32_t polygonRanks[] = {0, 7, 9, 12, 8, 13, 200};
    for (size_t i = 0; i < std::size(polygonTypes); ++i)
        EXPECT_EQ(DbMapPolygon::DrawRank(polygonTypes[i]), polygonRanks[i]) << polygonTypes[i];
    // 112 to 119 share rank 0 and 120 to 127 share rank 1; other types get their number plus 100.
    // 65535 + 100 = 65635 does not fit in 16 bits, so the rank has to be wider than the type.
    const uint16_t edgeTypes[] = {111, 112, 119, 120, 127, 128, 0, 65535};
    const uint32_t edgeRanks[] = {211, 0, 0, 1, 1, 228, 100, 65635};
    for (size_t i = 0; i < std::size(edgeTypes); ++i)
        EXPECT_EQ(DbMapEdge::DrawRank(edgeTypes[i]), edgeRanks[i]) << edgeTypes[i];
}

TEST_F(MapRecordsTest, SortElementsOfATile)
{
    DbMapCluster c(1, 2, 5);
    for (uint16_t t : {12, 8, 13, 7, 11})
        c.m_polygons.push_back(insert(DbMapPolygon(t)));
    for (uint16_t t : {130, 113, 121})
        c.m_edges.push_back(insert(DbMapEdge(t, "", 0, 0)));
    for (uint16_t t : {9, 65535, 2})
        c.m_points.push_back(insert(DbMapPoint(t, "", false)));
    // The cluster holds references only, so the records must be stored before the sort can read
    // their types. Polygons 12, 8, 13, 7, 11 have ranks 8, 9, 13, 7, 12; edges 130, 113, 121 have
    // ranks 230, 0, 1. Points go by plain type, compared unsigned: as a signed 16-bit value 65535
    // would be -1 and come first.
    c.SortElements();
    EXPECT_EQ(Types(c.m_polygons), (std::vector<uint16_t>{7, 12, 8, 11, 13}));
    EXPECT_EQ(Types(c.m_edges), (std::vector<uint16_t>{113, 121, 130}));
    EXPECT_EQ(Types(c.m_points), (std::vector<uint16_t>{2, 9, 65535}));
}

TEST(MapRecords, LocationRectangleUnion)
{
    DbLocationId loc;
    loc.m_rect = dbRectangle(10, 10, 20, 20);
    loc.UniteRect(dbRectangle(15, 5, 25, 12));
    EXPECT_EQ(loc.m_rect, dbRectangle(10, 5, 25, 20));
    loc.UniteRect(dbRectangle(11, 11, 12, 12)); // inside: unchanged
    EXPECT_EQ(loc.m_rect, dbRectangle(10, 5, 25, 20));
    // The origin stays in the result, because min(0, 5) and min(0, 6) are both 0.
    DbLocationId fresh; // an unset rectangle takes part as (0, 0, 0, 0)
    fresh.UniteRect(dbRectangle(5, 6, 7, 8));
    EXPECT_EQ(fresh.m_rect, dbRectangle(0, 0, 7, 8));
}

TEST(MapRecords, RectangleCentreOrders)
{
    // A centre is the lower limit plus half the extent in integer division. In the last case that
    // is -5 + 1/2 = -5 against -4, hence -1; halving the sum instead would give -9/2 = -4 and call
    // the two equal.
    const struct {
        dbRectangle a, b;
        int x, y;
    } cases[] = {
        {dbRectangle(0, 0, 3, 3), dbRectangle(1, 1, 2, 2), 0, 0},       // centres 1 and 1
        {dbRectangle(0, 0, 4, 1), dbRectangle(1, 0, 2, 9), 1, -1},      // x 2 > 1; y 0 < 4
        {dbRectangle(-3, -3, 0, 0), dbRectangle(-2, -2, -1, -1), 0, 0}, // -3 + 3/2 = -2 and -2
        {dbRectangle(-5, 10, -4, 11), dbRectangle(-4, 10, -4, 10), -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareRectCenterX(c.a, c.b), c.x);
        EXPECT_EQ(CompareRectCenterY(c.a, c.b), c.y);
        // Swapping the arguments must flip the sign, or a sort using this order would be
        // inconsistent.
        EXPECT_EQ(CompareRectCenterX(c.b, c.a), -c.x);
    }
}
} // namespace

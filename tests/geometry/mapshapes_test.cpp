/*
 * Checks the shapes of a map: edges, polygons and single points, together with the comparison
 * functions that sort their points. The shapes answer the same questions about type, point count
 * and point by index, while polygons add rings, containment and simplification. Coordinates are
 * kept as words whose sign sits in bit 31, and bit 30 is free for flags such as the end of a ring,
 * so several tests compare raw words as well as decoded values. Polygons are built through
 * PolygonOf, and the assertion counter separates a reported misuse from an ordinary negative
 * answer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Tailor/AssertionHandler.h"
#include "VyCommon/MapShapes/MapShapes.h"
#include "tests/common/LogCapture.h"
#include "tests/geometry/GeometryTestHelpers.h"

namespace {

// m_z appears in no expected result: an edge takes over just m_x and m_y.
struct XYZ {
    int32_t m_x;
    int32_t m_y;
    int32_t m_z;
};

Coords EdgeCoords(const MapEdge& e)
{
    return Coordinates(e.m_points);
}

// The first constructor argument starts at bit 3, m_flag2 takes bits 1 and 2, and m_flag1 takes
// bit 0. A value of 3 is therefore the largest m_flag2 that stays clear of the number above it.
TEST(MapEdge, StyleKeyAndShapeType)
{
    MapEdge e(5, 77);
    e.m_flag1 = 1;
    EXPECT_EQ(e.GetStyleKey(), 41u); // 5 << 3 | 0 << 1 | 1
    e.m_flag1 = 0;
    e.m_flag2 = 3;
    EXPECT_EQ(e.GetStyleKey(), 46u); // 40 | 6
    EXPECT_EQ(e.GetShapeType(), 0);
    EXPECT_EQ(e.m_identifier, 77u);
    EXPECT_TRUE(e.m_name.IsEmpty());
    EXPECT_EQ(e.GetPointCount(), 0u);
}

// The second argument reverses the order of the batch being added, not of the points already
// there. So {(5,6), (-7,-8)} is appended as (-7,-8), (5,6).
TEST(MapEdge, AppendAndPrependGdfCoordinates)
{
    const std::vector<XYZ> first = {{1, 2, 9}, {3, 4, 9}};
    const std::vector<XYZ> second = {{5, 6, 0}, {-7, -8, 0}};
    MapEdge e(1, 1);
    e.AppendPoints(first, false);
    e.AppendPoints(second, true);
    EXPECT_EQ(EdgeCoords(e), (Coords{{1, 2}, {3, 4}, {-7, -8}, {5, 6}}));
    // The sign sits in bit 31, bit 30 is clear.
    EXPECT_EQ(e.GetPoint(2).m_x, 0xBFFFFFF9u);
    // -8 is 0xFFFFFFF8 in two's complement, and with bit 30 cleared it becomes 0xBFFFFFF8.
    EXPECT_EQ(e.GetPoint(2).m_y, 0xBFFFFFF8u);

    const std::vector<XYZ> front = {{10, 10, 0}, {11, 11, 0}};
    e.PrependPoints(front, true);
    EXPECT_EQ(EdgeCoords(e), (Coords{{11, 11}, {10, 10}, {1, 2}, {3, 4}, {-7, -8}, {5, 6}}));
    // This batch goes before the one prepended earlier, so 6 points become 8 and the two new ones
    // are at indexes 0 and 1.
    e.PrependPoints(front, false);
    EXPECT_EQ(e.GetPointCount(), 8u);
    EXPECT_EQ(e.GetPoint(0), MapMercatorPoint(10, 10));
    EXPECT_EQ(e.GetPoint(1), MapMercatorPoint(11, 11));
}

// log lists the exact messages expected, so an empty list also demands that nothing is logged.
struct SplitCase {
    const char* name;
    MapMercatorPolyLine points;
    uint32_t limit;
    Coords result;
    std::vector<std::string> log;
};

// A segment longer than the limit is cut into the smallest number of equal parts that fit. 250 at
// limit 100 needs 3 parts, with new points at 83.3 and 166.7, truncated to 83 and 166. In the case
// with three points, the first segment is 50 long and stays, while the second is 150 long and gets
// one point at 40 + 75 = 115.
TEST(MapEdge, SplitLongSegments)
{
    // Near the equator one metre is one unit, so the limit is in units.
    const SplitCase cases[] = {
        {"2.5 limits: two points at a third and two thirds",
         Line({{0, 0}, {250, 0}}),
         100,
         {{0, 0}, {83, 0}, {166, 0}, {250, 0}},
         {"Adding 2 points to MapEdge, because the length exceeds the limit."}},
        {"westwards: truncated towards zero",
         Line({{0, 0}, {-250, 0}}),
         100,
         {{0, 0}, {-83, 0}, {-166, 0}, {-250, 0}},
         {"Adding 2 points to MapEdge, because the length exceeds the limit."}},
        {"exactly the limit: unchanged", Line({{0, 0}, {100, 0}}), 100, {{0, 0}, {100, 0}}, {}},
        {"only the long segment",
         Line({{0, 0}, {30, 40}, {30, 190}}),
         100,
         {{0, 0}, {30, 40}, {30, 115}, {30, 190}},
         {"Adding 1 points to MapEdge, because the length exceeds the limit."}},
        {"one point", Line({{5, 5}}), 1, {{5, 5}}, {}},
        {"no limit: nothing can be split", Line({{0, 0}, {250, 0}}), 0, {{0, 0}, {250, 0}}, {}},
    };
    for (const SplitCase& c : cases) {
        // Captured anew for each case, so that messages of an earlier case don't count.
        LogCapture log;
        MapEdge e(1, 1);
        e.m_points = c.points;
        e.SplitLongSegments(c.limit);
        EXPECT_EQ(EdgeCoords(e), c.result) << c.name;
        EXPECT_EQ(log.lines, c.log) << c.name;
    }
}

// Simplify returns the number of points left. The two limits treat equality differently: an edge
// of two points is emptied when its length is below the tolerance, so length 5 survives tolerance
// 5, whereas a middle point goes when its distance is equal to the tolerance, so the bump of 10
// vanishes at 10.
TEST(MapEdge, SimplifyDropsShortTwoPointEdges)
{
    struct Case {
        const char* name;
        MapMercatorPolyLine points;
        uint32_t tolerance;
        Coords result;
    } cases[] = {
        {"length 5, tolerance 6: emptied", Line({{0, 0}, {3, 4}}), 6, {}},
        {"length 5, tolerance 5: kept", Line({{0, 0}, {3, 4}}), 5, {{0, 0}, {3, 4}}},
        {"colinear points", Line({{0, 0}, {10, 0}, {20, 0}, {30, 0}}), 1, {{0, 0}, {30, 0}}},
        {"a bump of 10 at tolerance 5", Line({{0, 0}, {50, 10}, {100, 0}}), 5, {{0, 0}, {50, 10}, {100, 0}}},
        {"a bump of 10 at tolerance 10", Line({{0, 0}, {50, 10}, {100, 0}}), 10, {{0, 0}, {100, 0}}},
        {"one point", Line({{1, 1}}), 10, {{1, 1}}},
    };
    for (const Case& c : cases) {
        MapEdge e(1, 1);
        e.m_points = c.points;
        EXPECT_EQ(e.Simplify(c.tolerance), c.result.size()) << c.name;
        EXPECT_EQ(EdgeCoords(e), c.result) << c.name;
    }
}

// Clockwise outer square 0..100 and a counter-clockwise hole 40..60.
const MapMercatorPolyLine kOuter = Line({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
const MapMercatorPolyLine kHole = Line({{40, 40}, {60, 40}, {60, 60}, {40, 60}});

// Builds a polygon from rings in the given order. The list holds addresses, so the rings must
// outlive the call. A failure is recorded with EXPECT because ASSERT can't be used in a function
// that returns a value.
MapPolygon PolygonOf(std::initializer_list<const MapMercatorPolyLine*> rings)
{
    VyArray<MapMercatorPolyLine*> list;
    for (const MapMercatorPolyLine* r : rings)
        list.Add(const_cast<MapMercatorPolyLine*>(r));
    MapPolygon p;
    EXPECT_TRUE(p.SetRings(list));
    return p;
}

// The hole is passed first on purpose: outer rings, recognised by their clockwise direction, still
// move to the front, and the hole follows from index 4.
TEST(MapPolygon, SetRingsPutsOuterRingsFirstAndFlagsRingEnds)
{
    const MapPolygon p = PolygonOf({&kHole, &kOuter});
    EXPECT_EQ(p.GetOuterRingCount(), 1u);
    ASSERT_EQ(p.GetPointCount(), 8u);
    std::vector<bool> ends;
    for (int i = 0; i < 8; ++i)
        ends.push_back(MapPolygon::IsRingEnd(p.m_points[i]));
    EXPECT_EQ(ends, (std::vector<bool>{false, false, false, true, false, false, false, true}));
    EXPECT_EQ(p.m_points[0], MapMercatorPoint(0, 0));
    EXPECT_EQ(p.m_points[4], MapMercatorPoint(40, 40));
    // GetPoint removes the ring-end flag.
    EXPECT_EQ(p.GetPoint(3).m_x, 100u);
    EXPECT_EQ(p.GetPoint(3).m_y, 0u);
    // The y coordinate of this point is 0, so the stored word shows the ring-end flag by itself:
    // bit 30 of m_y.
    EXPECT_EQ(p.m_points[3].m_y, 0x40000000u);
    EXPECT_EQ(p.GetShapeType(), 1);
}

// The points of the flat ring lie on one line, so it has neither area nor direction and can't be
// sorted as outer ring or hole. A refused call leaves the polygon with the 4 points it had.
TEST(MapPolygon, SetRingsRefusesRingsWithoutAreaAndPolygonsWithoutOuterRing)
{
    const MapMercatorPolyLine flat = Line({{0, 0}, {5, 5}, {10, 10}});
    MapPolygon p = PolygonOf({&kOuter});
    VyArray<MapMercatorPolyLine*> rings;
    rings.Add(const_cast<MapMercatorPolyLine*>(&kOuter));
    rings.Add(const_cast<MapMercatorPolyLine*>(&flat));
    EXPECT_FALSE(p.SetRings(rings));
    EXPECT_EQ(p.GetPointCount(), 4u); // unchanged

    const uint64_t before = AssertionFailureCount();
    VyArray<MapMercatorPolyLine*> holesOnly;
    holesOnly.Add(const_cast<MapMercatorPolyLine*>(&kHole));
    // A hole without an outer ring is refused with an assertion, and the earlier points stay here
    // too.
    EXPECT_FALSE(p.SetRings(holesOnly));
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    EXPECT_EQ(p.GetPointCount(), 4u);

    VyArray<MapMercatorPolyLine*> missing;
    // A null entry in the list is refused as well.
    missing.Add(nullptr);
    EXPECT_FALSE(p.SetRings(missing));
}

// GetRingRange returns whether the ring holding the point is an outer one, and gives its first and
// last index, both inclusive. Index 3 is the flagged last point of the outer ring and still
// belongs to it; 4 starts the hole.
TEST(MapPolygon, RingRanges)
{
    const MapPolygon p = PolygonOf({&kOuter, &kHole});
    struct Case {
        uint32_t index;
        bool outer;
        uint32_t first;
        uint32_t last;
    } cases[] = {{0, true, 0, 3}, {2, true, 0, 3}, {3, true, 0, 3}, {4, false, 4, 7}, {7, false, 4, 7}};
    for (const Case& c : cases) {
        // 99 is no valid index here, so an output left unset would show.
        uint32_t first = 99, last = 99;
        EXPECT_EQ(p.GetRingRange(c.index, first, last), c.outer) << c.index;
        EXPECT_EQ(first, c.first) << c.index;
        EXPECT_EQ(last, c.last) << c.index;
    }
    const uint64_t before = AssertionFailureCount();
    uint32_t first = 0, last = 0;
    // With 8 points, index 8 is one too far. The result false would also be the answer for a hole,
    // so the assertion count is what tells the two apart.
    EXPECT_FALSE(p.GetRingRange(8, first, last));
    EXPECT_EQ(AssertionFailureCount(), before + 1);
}

// A point inside the outer ring counts unless a hole covers it: (50,50) lies in both rings and is
// outside, while (61,50) is just past the hole's right side at 60.
TEST(MapPolygon, ContainsPointRespectsHoles)
{
    const MapPolygon p = PolygonOf({&kOuter, &kHole});
    struct Case {
        const char* name;
        int32_t x, y;
        bool inside;
    } cases[] = {
        {"between hole and outer ring", 20, 20, true}, {"in the hole", 50, 50, false},
        {"beyond the bounding box", 150, 50, false},   {"below the bounding box", 50, -1, false},
        {"just right of the hole", 61, 50, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.ContainsPoint(MapMercatorPoint(c.x, c.y)), c.inside) << c.name;
    // An empty polygon contains nothing, not even the origin.
    EXPECT_FALSE(MapPolygon().ContainsPoint(MapMercatorPoint(0, 0)));
}

TEST(MapPolygon, IntersectsRectangle)
{
    const MapPolygon square = PolygonOf({&kOuter});
    const MapMercatorPolyLine small = Line({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    const MapPolygon smallSquare = PolygonOf({&small});
    // A bar from x = -10 to 30 between y = 1 and 2 (clockwise), passing through a rectangle
    // 0..10 without a vertex in it and below its centre.
    const MapMercatorPolyLine bar = Line({{-10, 1}, {-10, 2}, {30, 2}, {30, 1}});
    const MapPolygon barPolygon = PolygonOf({&bar});
    // The cases separate the ways to find an overlap. The rectangle 40..60 holds no vertex of the
    // square, but its centre (50,50) is inside it. The bar has no vertex in 0..10 and misses the
    // centre (5,5), so crossing the diagonals is what reveals it. The small square shares just the
    // side x = 10 with its rectangle, which counts only with the inclusive flag.
    struct Case {
        const char* name;
        const MapPolygon* polygon;
        MercatorRectangle rect; // left, top, right, bottom
        bool inclusive;
        bool expected;
    } cases[] = {
        {"a vertex inside", &square, MercatorRectangle(90, 110, 110, 90), false, true},
        {"encloses the rectangle: centre test", &square, MercatorRectangle(40, 60, 60, 40), false, true},
        {"touches the border only, inclusive", &smallSquare, MercatorRectangle(10, 10, 20, 0), true, true},
        {"touches the border only, exclusive", &smallSquare, MercatorRectangle(10, 10, 20, 0), false, false},
        {"all points on one side", &smallSquare, MercatorRectangle(20, 10, 30, 0), true, false},
        {"crosses a diagonal, exclusive", &barPolygon, MercatorRectangle(0, 10, 10, 0), false, true},
        {"crosses a diagonal, inclusive", &barPolygon, MercatorRectangle(0, 10, 10, 0), true, true},
        {"bar passing below", &barPolygon, MercatorRectangle(0, 20, 10, 10), true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.polygon->IntersectsRectangle(c.rect, c.inclusive), c.expected) << c.name;
    EXPECT_FALSE(MapPolygon().IntersectsRectangle(MercatorRectangle(0, 10, 10, 0), true));
}

TEST(MapPolygon, SimplifyDropsSmallRings)
{
    // A 2 by 2 hole (area 4) inside the square; minimum area 10 m2: side trunc(sqrt 10) = 3,
    // so rings of area <= 9 go.
    const MapMercatorPolyLine tinyHole = Line({{50, 50}, {52, 50}, {52, 52}, {50, 52}});
    MapPolygon p = PolygonOf({&kOuter, &tinyHole});
    // The return value is the number of points left, here the 4 of the outer ring.
    EXPECT_EQ(p.Simplify(1, 10), 4u);
    EXPECT_EQ(p.GetOuterRingCount(), 1u);
    // Collected through GetPoint, which strips the ring-end flag, so that plain coordinates are
    // compared.
    EXPECT_EQ(Coordinates([&] {
                  MapMercatorPolyLine l;
                  for (uint32_t i = 0; i < p.GetPointCount(); ++i)
                      l.Add(p.GetPoint(i));
                  return l;
              }()),
              (Coords{{0, 0}, {0, 100}, {100, 100}, {100, 0}}));
    // The flag has to sit on the last kept point, since ring ranges are found by it.
    EXPECT_TRUE(MapPolygon::IsRingEnd(p.m_points[3]));
    EXPECT_FALSE(MapPolygon::IsRingEnd(p.m_points[2]));

    // Keeping the hole with a smaller minimum.
    MapPolygon q = PolygonOf({&kOuter, &tinyHole});
    // trunc(sqrt 3) = 1, and the hole's area of 4 is above 1 * 1, so both rings stay with 4 points
    // each.
    EXPECT_EQ(q.Simplify(1, 3), 8u); // side 1: rings of area <= 1 go

    // Without a kept outer ring the holes are not walked.
    const MapMercatorPolyLine tinyOuter = Line({{0, 0}, {0, 3}, {3, 3}, {3, 0}}); // area 9
    const MapMercatorPolyLine holeInIt = Line({{1, 1}, {2, 1}, {2, 2}, {1, 2}});
    MapPolygon r = PolygonOf({&tinyOuter, &holeInIt});
    // trunc(sqrt 100) = 10, so the outer ring with area 9 is dropped, and the hole inside it goes
    // too.
    EXPECT_EQ(r.Simplify(0, 100), 0u);
    EXPECT_EQ(r.GetOuterRingCount(), 0u);
    EXPECT_EQ(MapPolygon().Simplify(1, 1), 0u);
}

// A point has index 0 and no other. Any other index raises an assertion, yet the position is still
// returned.
TEST(MapPoint, OnePointOnly)
{
    MapPoint p(3, 9, MrString("Tower"), 1);
    p.m_position = MapMercatorPoint(-4, 8);
    EXPECT_EQ(p.GetShapeType(), 2);
    EXPECT_EQ(p.GetPointCount(), 1u);
    EXPECT_EQ(p.GetPoint(0), MapMercatorPoint(-4, 8));
    const uint64_t before = AssertionFailureCount();
    EXPECT_EQ(p.GetPoint(1), MapMercatorPoint(-4, 8));
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    EXPECT_NE(LastAssertionText().find("line 83"), std::string::npos);
}

// ComparePointWords looks at y first and at x when y is equal, both as unsigned words. This is why
// (-1,0) comes before (1,1): y decides before the large word of x = -1 is looked at.
TEST(MapShapeSorting, PointWordsByYThenX)
{
    MapMercatorPoint a(1, 1), b(2, 1), c(0, 2), d(-1, 0);
    struct Case {
        const char* name;
        MapMercatorPoint p, q;
        int result;
    } cases[] = {
        {"same y, smaller x first", a, b, -1},
        {"same y, larger x", b, a, 1},
        {"smaller y first", a, c, -1},
        {"equal points give 1", a, a, 1},
        // Words compared unsigned: y = 0 (word 0) before y = 1, x = -1 (0xBFFFFFFF) after 2.
        {"negative x word is large", MapMercatorPoint(-1, 5), MapMercatorPoint(2, 5), 1},
        {"y word 0 first", d, a, -1},
    };
    for (const Case& t : cases)
        EXPECT_EQ(ComparePointWords(&t.p, &t.q), t.result) << t.name;

    MapEdge e(1, 1);
    e.m_points = Line({{5, 9}, {-3, 2}, {5, 1}});
    // An entry refers to its point by index and edge, so the edge must outlive the sorting.
    MapShapePointEntry entries[] = {{0, &e}, {1, &e}, {2, &e}};
    qsort(entries, 3, sizeof entries[0], CompareShapePointX);
    // Unlike the word comparison, this one uses the signed value: x = -3 at index 1 comes first,
    // though its word would be the largest.
    EXPECT_EQ(entries[0].m_pointIndex, 1u);
    // Both remaining points have x = 5 and compare equal. qsort gives no fixed order for equal
    // entries, so their indexes are not checked here.
    EXPECT_EQ(CompareShapePointX(&entries[1], &entries[2]), 0);
    qsort(entries, 3, sizeof entries[0], CompareShapePointY);
    // By y the order is 1, 2, 9, which are indexes 2, 1, 0.
    EXPECT_EQ(entries[0].m_pointIndex, 2u);
    EXPECT_EQ(entries[1].m_pointIndex, 1u);
    EXPECT_EQ(entries[2].m_pointIndex, 0u);
}

TEST(MapZoomLevel, StoresItsThreeFields)
{
    const MapZoomLevel z(6700, 0, 6700);
    const MapZoomLevel last(0, 1, 3);
    EXPECT_EQ(z.m_value1, 6700u);
    EXPECT_EQ(last.m_flag, 1);
    EXPECT_EQ(last.m_value2, 3u);
    // A new line starts as open and as no boundary, so code that fills one sets just the flags it
    // needs.
    MapPolygonLine line;
    EXPECT_EQ(line.m_boundary, 0);
    EXPECT_EQ(line.m_closed, 0);
}

} // namespace

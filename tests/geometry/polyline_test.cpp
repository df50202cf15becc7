/*
 * Checks the geometry of MapMercatorPolyLine, used both as an open line and as a ring: extent,
 * area, direction, containment, removal of repeats and crossings. As a ring the last point joins
 * the first without being repeated, and an edge is named by the index of its first point. Most
 * tests walk a table whose rows carry a name that is printed when the row fails. The crossing
 * searches add to the index arrays they are given and don't clear them, so a fresh array is needed
 * to ask about one call alone.
 */
#include <gtest/gtest.h>

#include "VyCommon/MapMercatorPolyLine.h"
#include "tests/geometry/GeometryTestHelpers.h"

namespace {

// Counter-clockwise, with the first point not repeated. The area, direction, containment and
// crossing tests share it.
const MapMercatorPolyLine kSquare = Line({{0, 0}, {10, 0}, {10, 10}, {0, 10}});

TEST(MapMercatorPolyLine, BoundingRectangleOfDecodedExtremes)
{
    MercatorRectangle r(1, 2, 3, 4);
    // No points, no extent: the call returns false and the rectangle keeps its old values.
    EXPECT_FALSE(MapMercatorPolyLine().GetBoundingRect(r));
    EXPECT_EQ(r, MercatorRectangle(1, 2, 3, 4));

    MapMercatorPolyLine line = Line({{5, -3}, {-7, 8}, {2, 1}});
    line[1].SetFlagY(true); // the flag bit never counts
    ASSERT_TRUE(line.GetBoundingRect(r));
    // Left, top, right, bottom: the smallest x is -7, the largest y 8, the largest x 5 and the
    // smallest y -3. Decoded values are compared, since the raw word of a negative number is
    // large.
    EXPECT_EQ(r, MercatorRectangle(-7, 8, 5, -3));
}

struct AreaCase {
    const char* name;
    MapMercatorPolyLine ring;
    uint64_t area;
};

// Edges add dx * ((y1 + y2) / 2) with the half-sum truncated, and the sign of the total is
// dropped. For the first triangle the edge (5,0) to (0,5) gives -5 * 2 = -10, hence 10 instead of
// the exact 12.5. With (0,1) (2,1) (0,2) the terms are 2 * 1 and -2 * 1, so a ring with a real
// area of 1 yields 0.
TEST(MapMercatorPolyLine, RingAreaTruncatesTheHalfSums)
{
    const AreaCase cases[] = {
        {"triangle: 0 + 5*2 + 0", Line({{0, 0}, {5, 0}, {0, 5}}), 10},
        {"triangle reversed", Line({{0, 5}, {5, 0}, {0, 0}}), 10},
        {"square 10 by 10", kSquare, 100},
        {"rectangle 4 by 3", Line({{0, 0}, {4, 0}, {4, 3}, {0, 3}}), 12},
        {"half-sums 1 and 1 cancel", Line({{0, 1}, {2, 1}, {0, 2}}), 0},
        {"square in the negative quadrant", Line({{-10, -10}, {0, -10}, {0, 0}, {-10, 0}}), 100},
        {"one point", Line({{3, 4}}), 0},
        {"no point", MapMercatorPolyLine(), 0},
    };
    for (const AreaCase& c : cases)
        EXPECT_EQ(c.ring.GetArea(), c.area) << c.name;
}

// 1 is counter-clockwise, -1 clockwise, and 0 means that the ring has no direction.
struct OrientationCase {
    const char* name;
    MapMercatorPolyLine ring;
    int orientation;
};

// The turn at the rightmost vertex gives the direction of the whole ring. On a vertical run such
// as (10,0) (10,5) (10,10) the middle point has no turn, so it can't decide.
TEST(MapMercatorPolyLine, OrientationAtTheRightmostVertex)
{
    const OrientationCase cases[] = {
        {"square counter-clockwise", kSquare, 1},
        {"square clockwise", Line({{0, 10}, {10, 10}, {10, 0}, {0, 0}}), -1},
        {"triangle clockwise", Line({{0, 0}, {0, 5}, {5, 0}}), -1},
        {"three colinear points", Line({{0, 0}, {5, 5}, {10, 10}}), 0},
        {"two points", Line({{0, 0}, {5, 5}}), 0},
        {"middle point of a vertical run skipped", Line({{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}}), 1},
        // Counter-clockwise triangle with a notch touching its rightmost vertex (10,0), visited
        // twice; the later visit alone ((2,3) -> (10,0) -> (2,-3)) would say clockwise.
        {"ring touching itself at the extreme vertex", Line({{0, -10}, {10, 0}, {0, 10}, {2, 3}, {10, 0}, {2, -3}}), 1},
    };
    for (const OrientationCase& c : cases)
        EXPECT_EQ(c.ring.GetOrientation(), c.orientation) << c.name;
}

// Expected codes: 1 outside, 3 inside, 5 on the border when that doesn't count as inside, 7 on the
// border when it does, and 0 for a line with too few points. So the bit of value 2 answers
// "inside" and the bit of value 4 marks the border.
struct ContainsCase {
    const char* name;
    int32_t x;
    int32_t y;
    int exclusive; // result without the inclusive flag
    int inclusive; // result with it
};

// Asks for every point twice, without and with the inclusive flag. Just points on the border may
// differ between the two answers. The count is passed because the array arrives as a bare pointer.
void CheckContains(const MapMercatorPolyLine& ring, const ContainsCase* cases, size_t n, const char* ringName)
{
    for (size_t i = 0; i < n; ++i) {
        const ContainsCase& c = cases[i];
        EXPECT_EQ(ring.ContainsPoint(c.x, c.y, 0), c.exclusive) << ringName << ": " << c.name;
        EXPECT_EQ(ring.ContainsPoint(c.x, c.y, 1), c.inclusive) << ringName << ": " << c.name;
    }
}

// Points with x = 0 or x = 10 share their vertical line with two vertices and a whole edge, which
// is where counting crossings along that line is easiest to get wrong.
TEST(MapMercatorPolyLine, ContainsPointOnTheSquare)
{
    const ContainsCase cases[] = {
        {"centre", 5, 5, 3, 3},
        {"right of it", 15, 5, 1, 1},
        {"on the top edge", 5, 10, 5, 7},
        {"on the bottom edge", 5, 0, 5, 7},
        {"on the left (vertical) edge", 0, 5, 5, 7},
        {"on the right (vertical) edge", 10, 5, 5, 7},
        {"on the first vertex", 0, 0, 5, 7},
        {"on a vertex with a vertical incoming edge", 10, 10, 5, 7},
        {"below", 5, -1, 1, 1},
        {"left", -1, 5, 1, 1},
        {"above a vertex, on its vertical line", 0, 11, 1, 1},
        {"below a vertex, on its vertical line", 10, -3, 1, 1},
        {"just inside the corner", 1, 1, 3, 3},
    };
    CheckContains(kSquare, cases, std::size(cases), "square");
}

TEST(MapMercatorPolyLine, ContainsPointWithVerticesOnTheVerticalLine)
{
    const MapMercatorPolyLine diamond = Line({{5, 0}, {10, 5}, {5, 10}, {0, 5}});
    // The upper right edge satisfies x + y = 15, so (7,7) with 14 is inside, (8,8) with 16 outside
    // and (7,8) on it.
    const ContainsCase diamondCases[] = {
        {"centre, between two vertices on its vertical line", 5, 5, 3, 3},
        {"above the top vertex", 5, 12, 1, 1},
        {"below the bottom vertex", 5, -2, 1, 1},
        {"the top vertex", 5, 10, 5, 7},
        {"inside near an edge", 7, 7, 3, 3},
        {"outside near an edge", 8, 8, 1, 1},
        {"on the edge x + y = 15", 7, 8, 5, 7},
    };
    CheckContains(diamond, diamondCases, std::size(diamondCases), "diamond");

    // The same diamond starting elsewhere, so the last point lies on the tested vertical line.
    const MapMercatorPolyLine rotated = Line({{10, 5}, {5, 10}, {0, 5}, {5, 0}});
    CheckContains(rotated, diamondCases, std::size(diamondCases), "diamond ending on the line");

    // A U: the notch between x = 10 and x = 20 reaches down to y = 10.
    const MapMercatorPolyLine u = Line({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}});
    // The notch lies within the bounding box but outside the ring. (10,5) is straight below the
    // notch's corner (10,10) and still in the bottom bar, and (10,31) is just above the arm that
    // ends at y = 30.
    const ContainsCase uCases[] = {
        {"in the notch", 15, 20, 1, 1},
        {"in the bottom bar", 15, 5, 3, 3},
        {"in the right arm", 25, 20, 3, 3},
        {"on the notch's vertical edge", 20, 20, 5, 7},
        {"on the notch's bottom", 15, 10, 5, 7},
        {"on the left vertical edge of the notch", 10, 20, 5, 7},
        {"below the notch's corner, on its vertical line", 10, 5, 3, 3},
        {"above the arm, on the notch's vertical line", 10, 31, 1, 1},
    };
    CheckContains(u, uCases, std::size(uCases), "U");
}

TEST(MapMercatorPolyLine, ContainsPointNeedsThreePoints)
{
    // (5,0) lies on this line, but fewer than three points form no ring, so the answer is 0 even
    // with the inclusive flag.
    EXPECT_EQ(Line({{0, 0}, {10, 0}}).ContainsPoint(5, 0, 1), 0);
    EXPECT_EQ(MapMercatorPolyLine().ContainsPoint(0, 0, 1), 0);
    // All points on one vertical line: no area, nothing inside; the line itself is the boundary.
    const MapMercatorPolyLine flat = Line({{0, 0}, {0, 5}, {0, 10}});
    EXPECT_EQ(flat.ContainsPoint(1, 5, 0), 1);
    EXPECT_EQ(flat.ContainsPoint(0, 5, 0), 5);
}

// Removes repeats that follow directly on one another and returns how many went: from 6 points
// with runs of 2, 3 and 1 that is 3. The flag bits are ignored in the comparison.
TEST(MapMercatorPolyLine, RemoveDuplicatePoints)
{
    MapMercatorPolyLine line = Line({{1, 1}, {1, 1}, {2, 2}, {2, 2}, {2, 2}, {3, 3}});
    line[1].SetFlagX(true); // differs only in bit 30: still equal
    line[4].SetFlagY(true);
    EXPECT_EQ(line.RemoveDuplicatePoints(), 3);
    EXPECT_EQ(Coordinates(line), (Coords{{1, 1}, {2, 2}, {3, 3}}));

    MapMercatorPolyLine same = Line({{4, 4}, {4, 4}, {4, 4}, {4, 4}});
    EXPECT_EQ(same.RemoveDuplicatePoints(), 3);
    EXPECT_EQ(Coordinates(same), (Coords{{4, 4}}));

    // The first and last points are equal but not neighbours, so both stay. A ring closed by a
    // repeated point keeps that point.
    MapMercatorPolyLine apart = Line({{1, 1}, {2, 2}, {1, 1}});
    EXPECT_EQ(apart.RemoveDuplicatePoints(), 0);
    EXPECT_EQ(apart.GetSize(), 3);

    MapMercatorPolyLine one = Line({{1, 1}});
    MapMercatorPolyLine none;
    EXPECT_EQ(one.RemoveDuplicatePoints(), 0);
    EXPECT_EQ(none.RemoveDuplicatePoints(), 0);
    EXPECT_EQ(one.GetSize(), 1);
}

// The array is kept ascending and free of duplicates: the second 5 and the second 3 leave it
// unchanged.
TEST(MapMercatorPolyLine, SortedIndexInsertion)
{
    VyIndexArray a;
    for (uint32_t v : {5u, 3u, 5u, 9u, 0u, 3u})
        MapMercatorPolyLine::InsertSortedIndex(a, v);
    EXPECT_EQ(Values(a), (Indexes{0, 3, 5, 9}));
}

struct SelfCase {
    const char* name;
    MapMercatorPolyLine ring;
    bool found;
    Indexes indexes;
};

// Neighbouring edges share a vertex without that counting as a crossing, so the square and the
// triangle find nothing. In the last case point 3, (5,0), lies on edge 0, and both edges that meet
// there, 2 and 3, are recorded along with it.
TEST(MapMercatorPolyLine, CrossingsWithinARing)
{
    const SelfCase cases[] = {
        {"bow tie: edges 0 and 2 cross", Line({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), true, {0, 2}},
        {"square", kSquare, false, {}},
        {"triangle", Line({{0, 0}, {10, 0}, {0, 10}}), false, {}},
        // Edge 1 crosses the closing edge: only edge 1 is recorded.
        {"edge crossing the closing edge", Line({{0, 0}, {10, 0}, {0, 10}, {10, 10}}), true, {1}},
        {"vertex touching an edge", Line({{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}), true, {0, 2, 3}},
    };
    for (const SelfCase& c : cases) {
        VyIndexArray found;
        EXPECT_EQ(c.ring.FindSelfIntersections(found), c.found) << c.name;
        EXPECT_EQ(Values(found), c.indexes) << c.name;
    }

    // Two points: only what the array held already.
    VyIndexArray held;
    EXPECT_FALSE(Line({{0, 0}, {5, 5}}).FindSelfIntersections(held));
    held.Add(7);
    // The result says whether the array holds anything at the end, not whether this call found
    // something: the 7 from before is enough for true.
    EXPECT_TRUE(Line({{0, 0}, {5, 5}}).FindSelfIntersections(held));
    EXPECT_EQ(Values(held), (Indexes{7}));
}

// mine holds edge indexes of line a, others those of line b.
struct PairCase {
    const char* name;
    MapMercatorPolyLine a;
    MapMercatorPolyLine b;
    Indexes mine;
    Indexes others;
};

// At the shared vertex (10,0) the second line passes from below to above, so both edges on either
// side are recorded. When it turns back down it merely touches, and nothing is recorded. An end
// point lying inside the other edge and a colinear overlap do count.
TEST(MapMercatorPolyLine, CrossingsBetweenTwoLines)
{
    const PairCase cases[] = {
        {"crossing at a shared vertex",
         Line({{0, 0}, {10, 0}, {20, 0}}),
         Line({{5, -5}, {10, 0}, {15, 5}}),
         {0, 1},
         {0, 1}},
        {"touching at a shared vertex", Line({{0, 0}, {10, 0}, {20, 0}}), Line({{5, -5}, {10, 0}, {15, -5}}), {}, {}},
        {"plain crossing", Line({{0, 0}, {10, 10}}), Line({{0, 10}, {10, 0}}), {0}, {0}},
        {"apart", Line({{0, 0}, {10, 0}}), Line({{0, 5}, {10, 5}}), {}, {}},
        {"end point inside the other edge", Line({{0, 0}, {10, 0}}), Line({{5, 0}, {5, 5}}), {0}, {0}},
        {"colinear overlap", Line({{0, 0}, {10, 0}}), Line({{5, 0}, {15, 0}}), {0}, {0}},
        {"second edges cross", Line({{0, 0}, {10, 0}, {10, 10}}), Line({{20, 5}, {15, 5}, {5, 5}}), {1}, {1}},
    };
    for (const PairCase& c : cases) {
        VyIndexArray mine, others;
        // True is expected exactly when indexes are expected, which holds because both arrays
        // start empty for each case.
        EXPECT_EQ(c.a.FindIntersections(c.b, mine, others), !c.mine.empty()) << c.name;
        EXPECT_EQ(Values(mine), c.mine) << c.name;
        EXPECT_EQ(Values(others), c.others) << c.name;
    }

    // The arrays are not cleared: what they held stays and counts.
    VyIndexArray mine, others;
    mine.Add(4);
    EXPECT_TRUE(Line({{0, 0}, {10, 0}}).FindIntersections(Line({{0, 5}, {10, 5}}), mine, others));
    EXPECT_EQ(Values(mine), (Indexes{4}));
    // A line of one point has no edge.
    VyIndexArray m2, o2;
    // The point (5,5) lies on the other line, yet without an edge there is nothing to cross.
    EXPECT_FALSE(Line({{5, 5}}).FindIntersections(Line({{0, 0}, {10, 10}}), m2, o2));
}

} // namespace

/*
 * Answers geometric questions about a sequence of integer points: extent, area, winding, point
 * containment, repeated points and crossing edges. The sequence is read as a closed ring by
 * wrapping indexes modulo the point count, except where edges are searched between two lines,
 * which are taken as open. Decisions rest on the sign of 64-bit cross products, so no rounding
 * enters them. The crossing searches add to index arrays supplied by the caller and report whether
 * those arrays hold anything afterwards.
 */
#include "VyCommon/MapMercatorPolyLine.h"

#include <algorithm>

namespace {
// Positive when v points to the left of u, negative to the right, 0 when they are parallel: (1,0)
// and (0,1) give 1.
int64_t Cross(int64_t ux, int64_t uy, int64_t vx, int64_t vy)
{
    return ux * vy - uy * vx;
}

// cross(b - a, c - a) on decoded coordinates.
int64_t Cross3(const MapMercatorPoint& a, const MapMercatorPoint& b, const MapMercatorPoint& c)
{
    return Cross(static_cast<int64_t>(b.GetX()) - a.GetX(), static_cast<int64_t>(b.GetY()) - a.GetY(),
                 static_cast<int64_t>(c.GetX()) - a.GetX(), static_cast<int64_t>(c.GetY()) - a.GetY());
}

// Whether (x, y) lies on the closed segment a-b (a single point when a = b).
bool OnSegment(const MapMercatorPoint& a, const MapMercatorPoint& b, int32_t x, int32_t y)
{
    const int32_t ax = a.GetX(), ay = a.GetY(), bx = b.GetX(), by = b.GetY();
    // The box test bounds the segment, as a zero cross product alone would accept the whole
    // infinite line. It also settles the case a = b, where the product is 0 for any point.
    if (x < std::min(ax, bx) || x > std::max(ax, bx) || y < std::min(ay, by) || y > std::max(ay, by))
        return false;
    return Cross(static_cast<int64_t>(bx) - ax, static_cast<int64_t>(by) - ay, static_cast<int64_t>(x) - ax,
                 static_cast<int64_t>(y) - ay) == 0;
}

// Side of a point against the vertical line at x: -1 left, +1 right, 0 on it.
int SideOf(const MapMercatorPoint& p, int32_t x)
{
    const int32_t px = p.GetX();
    return px < x ? -1 : (px > x ? 1 : 0);
}
} // namespace

MapMercatorPolyLine::MapMercatorPolyLine() = default;
MapMercatorPolyLine::MapMercatorPolyLine(const MapMercatorPolyLine& other) : VyArray<MapMercatorPoint>(other) {}
MapMercatorPolyLine& MapMercatorPolyLine::operator=(const MapMercatorPolyLine& other)
{
    Copy(other);
    return *this;
}
MapMercatorPolyLine::~MapMercatorPolyLine() = default;

void MapMercatorPolyLine::InsertSortedIndex(VyIndexArray& indexes, uint32_t value)
{
    // A linear scan keeps the array ascending; the searches below rely on it to record an edge
    // once however many others it meets.
    int at = 0;
    const int n = indexes.GetSize();
    while (at < n && indexes[at] < value)
        ++at;
    if (at < n && indexes[at] == value)
        return;
    indexes.InsertAt(at, value, 1);
}

bool MapMercatorPolyLine::GetBoundingRect(MercatorRectangle& rect) const
{
    const int n = GetSize();
    if (n == 0)
        return false;
    int32_t left = Point(0).GetX(), right = left, bottom = Point(0).GetY(), top = bottom;
    for (int i = 1; i < n; ++i) {
        const int32_t x = Point(i).GetX(), y = Point(i).GetY();
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    // The y axis grows upwards here, so top is the largest y and bottom the smallest.
    rect.Set(left, top, right, bottom);
    return true;
}

uint64_t MapMercatorPolyLine::GetArea() const
{
    const int n = GetSize();
    if (n == 0)
        return 0;
    int64_t sum = 0;
    for (int k = 0; k < n; ++k) {
        const MapMercatorPoint& a = Point(k);
        const MapMercatorPoint& b = Point((k + 1) % n);
        // The sum is widened before it is halved, so it can't overflow. Dropping the half matters
        // for tiny rings: (0,0), (2,0), (0,1) has the half-sums 0, 0 and 0 and so the area 0. For
        // larger ones the effect is small: the square 0..10 gives 100 from its top edge alone.
        const int64_t halfSum = (static_cast<int64_t>(a.GetY()) + b.GetY()) / 2;
        sum += (static_cast<int64_t>(a.GetX()) - b.GetX()) * halfSum;
    }
    return static_cast<uint64_t>(sum < 0 ? -sum : sum);
}

int MapMercatorPolyLine::ContainsPoint(int32_t x, int32_t y, int inclusive) const
{
    const int n = GetSize();
    if (n < 3)
        return kNoRing;
    const int boundary = inclusive ? kBoundaryInclusive : kBoundary;

    // The outline first: every point on an edge is a boundary contact, whatever its direction.
    for (int i = 0; i < n; ++i) {
        if (OnSegment(Point(i == 0 ? n - 1 : i - 1), Point(i), x, y))
            return boundary;
    }

    // Crossing count of the edges passing above the point. Points on the vertical line never
    // change the side; the start side is that of the last point off the line.
    int side = 0;
    // Walks backwards from the last point, because that is the predecessor of point 0, where the
    // counting loop begins.
    for (int i = n - 1; i >= 0 && side == 0; --i)
        side = SideOf(Point(i), x);
    if (side == 0)
        return kOutside; // all points on one vertical line: no area
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const MapMercatorPoint& cur = Point(i);
        const MapMercatorPoint& prev = Point(i == 0 ? n - 1 : i - 1);
        const int s = SideOf(cur, x);
        // Points on the vertical line are passed over without touching side, so an outline that
        // only touches the line and turns back counts nothing. A stretch running along the line
        // lies wholly above or wholly below the point, since the outline test has already returned
        // for a point on it; the edge leaving the line therefore decides correctly. For the square
        // 0..10 and the point (5,5), the bottom edge lies below and isn't counted, the top edge
        // is: count 1, inside.
        if (s == 0 || s == side)
            continue;
        const int32_t cy = cur.GetY(), py = prev.GetY();
        if (cy > y && py > y) {
            ++count;
        } else if (!(cy < y && py < y)) {
            // Cross product of the edge and the vector from prev to the point. When the edge runs
            // to the right it passes above the point if the point is on its right side (e < 0);
            // when it runs to the left the sign is reversed.
            const int64_t e = (static_cast<int64_t>(cur.GetX()) - prev.GetX()) * (static_cast<int64_t>(y) - py) -
                              (static_cast<int64_t>(x) - prev.GetX()) * (static_cast<int64_t>(cy) - py);
            if (e == 0)
                return boundary;
            if (s > 0 ? e < 0 : e > 0)
                ++count;
        }
        side = s;
    }
    return (count & 1) ? kInside : kOutside;
}

int MapMercatorPolyLine::GetOrientation() const
{
    const int n = GetSize();
    if (n < 3)
        return 0;
    int best = -1;
    int64_t bestX = static_cast<int64_t>(Point(0).GetX()) - 1;
    for (int k = 0; k < n; ++k) {
        const int32_t px = Point((k + n - 1) % n).GetX();
        const int32_t cx = Point(k).GetX();
        const int32_t nx = Point((k + 1) % n).GetX();
        // A vertex in the middle of a vertical run can't show a turn. The ends of the run stay
        // eligible, so best remains -1 only when all points share one x.
        if (px == cx && cx == nx)
            continue;
        // Searches the largest x, where the turn of a simple ring matches its winding; ties go to
        // the later vertex.
        if (cx >= bestX) {
            best = k;
            bestX = cx;
        }
    }
    if (best < 0)
        return 0;

    // The ring may touch itself at the extreme vertex: choose the visit whose arms enclose the
    // others.
    auto in = [&](int k) { return MapMercatorLine(Point((k + n - 1) % n), Point(k)); };
    auto out = [&](int k) { return MapMercatorLine(Point(k), Point((k + 1) % n)); };
    for (int j = 0; j < n; ++j) {
        if (j == best || Point(j) != Point(best))
            continue;
        // The arms of best are fetched again in each round, because best may have moved to an
        // earlier j. A free-end bit has to survive all five arm comparisons before j takes over.
        const MapMercatorLine inJ = in(j), outJ = out(j), inB = in(best), outB = out(best);
        const uint32_t r =
            inJ.Intersect(outJ) & outJ.Intersect(outB) & inJ.Intersect(outB) & outJ.Intersect(inB) & inJ.Intersect(inB);
        if (r & (kRelBFreeEndLeft | kRelBFreeEndRight))
            best = j;
    }

    const MapMercatorPoint& p = Point((best + n - 1) % n);
    const MapMercatorPoint& b = Point(best);
    const MapMercatorPoint& q = Point((best + 1) % n);
    // Cross product of the arriving and the leaving edge. The square (0,0), (10,0), (10,10),
    // (0,10) picks (10,10): 0 * 0 - 10 * (-10) = 100, counter-clockwise. A spike that returns on
    // itself gives 0.
    const int64_t c = (static_cast<int64_t>(b.GetX()) - p.GetX()) * (static_cast<int64_t>(q.GetY()) - b.GetY()) -
                      (static_cast<int64_t>(b.GetY()) - p.GetY()) * (static_cast<int64_t>(q.GetX()) - b.GetX());
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

int MapMercatorPolyLine::RemoveDuplicatePoints()
{
    const int n = GetSize();
    if (n < 2)
        return 0;
    MapMercatorPoint* data = GetData();
    int kept = 1;
    for (int i = 1; i < n; ++i) {
        // Compares with the last kept point, so a run of equal points shrinks to one: A A A B
        // becomes A B. The last point isn't compared with the first.
        if (data[i] != data[kept - 1])
            data[kept++] = data[i];
    }
    if (kept != n)
        SetSize(kept);
    return n - kept;
}

bool MapMercatorPolyLine::FindSelfIntersections(VyIndexArray& indexes) const
{
    const int n = GetSize();
    if (n <= 2)
        return !indexes.IsEmpty();
    for (int i = 0; i <= n - 3; ++i) {
        const MapMercatorLine a(Point(i), Point(i + 1));
        // Starting at i + 2 skips the following edge, which shares a point with edge i. The test
        // jn == i below skips the closing edge for i = 0 for the same reason.
        for (int j = i + 2; j <= n - 1; ++j) {
            const int jn = (j + 1) % n;
            if (jn == i)
                continue;
            if (a.HasIntersection(MapMercatorLine(Point(j), Point(jn)))) {
                InsertSortedIndex(indexes, static_cast<uint32_t>(i));
                if (j < n - 1)
                    InsertSortedIndex(indexes, static_cast<uint32_t>(j));
            }
        }
    }
    return !indexes.IsEmpty();
}

bool MapMercatorPolyLine::FindIntersections(const MapMercatorPolyLine& other, VyIndexArray& mine,
                                            VyIndexArray& others) const
{
    const int n = GetSize();
    const int m = other.GetSize();
    if (n < 2 || m < 2)
        return !mine.IsEmpty() || !others.IsEmpty();
    for (int i = 0; i <= n - 2; ++i) {
        const MapMercatorLine a(Point(i), Point(i + 1));
        for (int j = 0; j <= m - 2; ++j) {
            const MapMercatorLine b(other.Point(j), other.Point(j + 1));
            const uint32_t r = a.Intersect(b);
            if (r == 0)
                continue;
            // With none of the 0xF0 bits set, any relation at all counts as a crossing.
            bool record = (r & 0xF0u) == 0;
            if (!record) {
                // The edges share an end point S: a crossing only when the other line passes
                // from the wedge of this line's arms at S to outside it.
                const bool mineAtFirst = (r & (kRelP1EqQ1 | kRelP1EqQ2)) != 0;
                const MapMercatorPoint& before = mineAtFirst ? Point(i == 0 ? n - 1 : i - 1) : Point(i);
                const MapMercatorPoint& s = mineAtFirst ? Point(i) : Point(i + 1);
                const MapMercatorPoint& after = mineAtFirst ? Point(i + 1) : Point((i + 2) % n);
                const bool otherAtFirst = (r & (kRelP1EqQ1 | kRelP2EqQ1)) != 0;
                const MapMercatorPoint& z1 = otherAtFirst ? other.Point(j == 0 ? m - 1 : j - 1) : other.Point(j);
                const MapMercatorPoint& z2 = otherAtFirst ? other.Point(j + 1) : other.Point((j + 2) % m);
                // The sign of g tells which way this line turns at S: left for g >= 0, and then
                // the wedge lies to the left of both arms; otherwise it lies to the right of both.
                const int64_t g = Cross3(before, s, after);
                auto classify = [&](const MapMercatorPoint& z, bool& inside, bool& strict) {
                    const int64_t e1 = Cross3(before, s, z);
                    const int64_t e2 = Cross(
                        static_cast<int64_t>(after.GetX()) - s.GetX(), static_cast<int64_t>(after.GetY()) - s.GetY(),
                        static_cast<int64_t>(z.GetX()) - s.GetX(), static_cast<int64_t>(z.GetY()) - s.GetY());
                    if (g >= 0) {
                        inside = e1 >= 0 && e2 >= 0;
                        strict = e1 > 0 && e2 > 0;
                    } else {
                        inside = e1 <= 0 && e2 <= 0;
                        strict = e1 < 0 && e2 < 0;
                    }
                };
                bool in1, strict1, in2, strict2;
                classify(z1, in1, strict1);
                classify(z2, in2, strict2);
                // Touching an arm counts as inside but not as strict. With the arms (0,0), (10,0),
                // (10,10), z1 = (5,5) gives e1 = e2 = 50, strictly inside, and z2 = (15,0) gives
                // e2 = -50, outside, so the pair is recorded.
                record = (in1 && !strict2) || (in2 && !strict1);
            }
            if (record) {
                // Both arrays are sorted and free of duplicates separately, so equal positions in
                // them don't name a crossing pair.
                InsertSortedIndex(mine, static_cast<uint32_t>(i));
                InsertSortedIndex(others, static_cast<uint32_t>(j));
            }
        }
    }
    return !mine.IsEmpty() || !others.IsEmpty();
}

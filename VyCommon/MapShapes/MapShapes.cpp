/*
 * Holds the drawable map shapes: edges that can be thinned or subdivided, polygons made of several
 * rings, and single points, plus comparison callbacks for sorting their points. A polygon keeps
 * all its rings in one point array, outer rings first and holes after them, with the y flag set on
 * the last point of each ring. SetRings and Simplify build that layout together with the outer
 * ring count, and the containment, range and rectangle queries depend on both. Tolerances arrive
 * in metres and are converted to Mercator units at a y value of the shape itself.
 */
#include "VyCommon/MapShapes/MapShapes.h"

#include <algorithm>
#include <cmath>

#include "Tailor/AssertionHandler.h"
#include "VyCommon/QVFHelper/DouglasPeuckerPolyLineSimplification.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kSourceName = "MapShapes.cpp";

uint32_t Outcode(int32_t x, int32_t y, const MercatorRectangle& r, bool inclusive)
{
    uint32_t code = 0;
    if (inclusive) {
        // Inclusive treats the border as part of the rectangle, exclusive as outside: with left 0,
        // x = 0 yields no bit here but bit 1 below.
        code |= x < r.m_left ? 1u : (x > r.m_right ? 2u : 0u);
        code |= y < r.m_bottom ? 4u : (y > r.m_top ? 8u : 0u);
    } else {
        // The two x tests are independent, because on a rectangle of zero width a point can fail
        // both; the y tests likewise.
        code |= x <= r.m_left ? 1u : 0u;
        code |= x >= r.m_right ? 2u : 0u;
        code |= y <= r.m_bottom ? 4u : 0u;
        code |= y >= r.m_top ? 8u : 0u;
    }
    return code;
}
} // namespace

MapShape::~MapShape() = default;

// ---------------------------------------------------------------------------------------------
// MapEdge

MapEdge::MapEdge(uint16_t category, uint32_t identifier)
    : m_identifier(identifier), m_category(category), m_name(MrString::Narrow)
{
}

MapEdge::~MapEdge() = default;

MapMercatorPoint MapEdge::GetPoint(uint32_t index) const
{
    return m_points.GetAt(static_cast<int>(index));
}

uint32_t MapEdge::GetStyleKey() const
{
    // Bits 1 and 2 belong to m_flag2; a value above 3 would run into the category. Category 5 with
    // both flags at 1 gives 40 + 2 + 1 = 43.
    return (static_cast<uint32_t>(m_category) << 3) | (static_cast<uint32_t>(m_flag2) << 1) | (m_flag1 ? 1u : 0u);
}

uint32_t MapEdge::Simplify(uint32_t toleranceMetres)
{
    if (m_points.GetSize() < 2)
        return static_cast<uint32_t>(m_points.GetSize()); // nothing to simplify
    // Mercator scale changes with latitude, so the tolerance is converted at the first point and
    // then used for the whole edge.
    const int32_t tolerance = MercatorPosition::MetresToMercator(m_points[0].GetY(), toleranceMetres);
    DouglasPeuckerPolyLineSimplification dp;
    MapMercatorPolyLine out;
    dp.Simplify(m_points, out, static_cast<uint32_t>(std::max(tolerance, 0)), true);
    m_points = out;
    if (m_points.GetSize() < 2)
        AssertionFailed(kSourceName, 170);
    if (m_points.GetSize() == 2) {
        // The squares are compared as doubles, since the product of two 32-bit tolerances may not
        // fit an integer of that size.
        const double t = static_cast<double>(tolerance);
        const double d2 = static_cast<double>(MapMercatorLine::SquaredLength(m_points[0], m_points[1]));
        // An edge reduced to a single segment shorter than the tolerance vanishes, and the caller
        // gets 0. With tolerance 10, a segment of (6,7) has 85 < 100 and goes, while (6,8) has
        // exactly 100 and stays.
        if (t * t > d2)
            m_points.RemoveAll();
    }
    return static_cast<uint32_t>(m_points.GetSize());
}

void MapEdge::SplitLongSegments(uint32_t limitMetres)
{
    const int n = m_points.GetSize();
    if (n < 2)
        return;
    int32_t ymin = m_points[0].GetY();
    for (int i = 1; i < n; ++i)
        ymin = std::min(ymin, m_points[i].GetY());
    // One limit, converted at the smallest y, applies to all segments of the edge.
    const double limit = static_cast<double>(MercatorPosition::MetresToMercator(ymin, limitMetres));
    if (!(limit >= 1.0))
        return; // a limit below one unit would ask for endless points
    MapMercatorPolyLine result;
    result.Add(m_points[0]);
    for (int i = 0; i + 1 < n; ++i) {
        const MapMercatorPoint a = m_points[i];
        const MapMercatorPoint b = m_points[i + 1];
        const double dx = static_cast<double>(static_cast<int64_t>(b.GetX()) - a.GetX());
        const double dy = static_cast<double>(static_cast<int64_t>(b.GetY()) - a.GetY());
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len > limit) {
            // Adding 1 before truncating keeps each part within the limit: length 25 with limit 10
            // gives 3 parts and 2 new points. An exact multiple gets one part more than needed, 20
            // also giving 3.
            const int64_t parts = static_cast<int64_t>(len / limit + 1.0);
            XLogger::Instance()->Log(XLOG_MAP_STATISTICS,
                                     "Adding %d points to MapEdge, because the length exceeds the limit.",
                                     static_cast<int>(parts - 1));
            for (int64_t k = 1; k < parts; ++k) {
                const double f = static_cast<double>(k);
                const double pn = static_cast<double>(parts);
                // Each point is computed from a, not from the previous one, so truncation doesn't
                // add up: 0 to 25 in 3 parts gives 8 and 16.
                result.Add(MapMercatorPoint(static_cast<int32_t>(a.GetX() + f * dx / pn),
                                            static_cast<int32_t>(a.GetY() + f * dy / pn)));
            }
        }
        // The original vertex is always added, so splitting never moves or loses one.
        result.Add(b);
    }
    m_points = result;
}

// ---------------------------------------------------------------------------------------------
// MapPolygon

MapPolygon::MapPolygon() = default;
MapPolygon::~MapPolygon() = default;

MapMercatorPoint MapPolygon::GetPoint(uint32_t index) const
{
    MapMercatorPoint p = m_points.GetAt(static_cast<int>(index));
    // Works on a copy: the caller gets plain coordinates while the stored ring-end mark stays in
    // place.
    p.SetFlagX(false);
    p.SetFlagY(false);
    return p;
}

bool MapPolygon::SetRings(const VyArray<MapMercatorPolyLine*>& rings)
{
    int total = 0;
    int outer = 0;
    VyArray<int> orientation;
    for (int r = 0; r < rings.GetSize(); ++r) {
        const MapMercatorPolyLine* ring = rings[r];
        const int o = ring ? ring->GetOrientation() : 0;
        // A null ring, one with fewer than 3 points or one without a turn rejects the whole set.
        // The checks run before m_points is touched, so on failure the polygon keeps its former
        // rings.
        if (o == 0)
            return false;
        orientation.Add(o);
        // Clockwise rings are the outer ones, counter-clockwise rings the holes.
        outer += o < 0 ? 1 : 0;
        total += ring->GetSize();
    }
    if (outer == 0) {
        AssertionFailed(kSourceName, 554);
        return false;
    }
    m_points.SetSize(total);
    int at = 0;
    // Two passes put the outer rings ahead of the holes and keep the input order within each
    // group. Orientations 1, -1, -1 are stored as rings 1, 2, 0 with an outer count of 2.
    for (int pass = 0; pass < 2; ++pass) {
        const int wanted = pass == 0 ? -1 : 1;
        for (int r = 0; r < rings.GetSize(); ++r) {
            if (orientation[r] != wanted)
                continue;
            const MapMercatorPolyLine& ring = *rings[r];
            for (int i = 0; i < ring.GetSize(); ++i)
                m_points[at++] = ring[i];
            m_points[at - 1].SetFlagY(true);
        }
    }
    m_outerRingCount = static_cast<uint32_t>(outer);
    return true;
}

bool MapPolygon::GetRingRange(uint32_t index, uint32_t& first, uint32_t& last) const
{
    const uint32_t n = static_cast<uint32_t>(m_points.GetSize());
    if (index >= n) {
        AssertionFailed(kSourceName, 298);
        first = last = 0;
        return false;
    }
    uint32_t ring = 0;
    first = 0;
    // Ring ends before index are counted, which gives both the ring number and its first point.
    // With rings of 4 and 3 points and one outer ring, index 5 gives ring 1, first 4, last 6.
    for (uint32_t i = 0; i < index; ++i) {
        if (IsRingEnd(m_points[static_cast<int>(i)])) {
            ++ring;
            first = i + 1;
        }
    }
    last = n - 1;
    for (uint32_t i = index; i < n; ++i) {
        if (IsRingEnd(m_points[static_cast<int>(i)])) {
            last = i;
            break;
        }
    }
    // True means an outer ring. A hole returns false too, but with a valid range, unlike an index
    // out of range.
    return ring < m_outerRingCount;
}

bool MapPolygon::RingContains(uint32_t start, int32_t x, int32_t y, uint32_t& length) const
{
    const uint32_t n = static_cast<uint32_t>(m_points.GetSize());
    uint32_t end = start;
    // The end of the array also closes a ring, which keeps the scan within bounds without a mark.
    while (end + 1 < n && !IsRingEnd(m_points[static_cast<int>(end)]))
        ++end;
    length = end - start + 1;
    bool inside = false;
    uint32_t j = end;
    for (uint32_t i = start; i <= end; j = i++) {
        const MapMercatorPoint& pi = m_points[static_cast<int>(i)];
        const MapMercatorPoint& pj = m_points[static_cast<int>(j)];
        const int32_t yi = pi.GetY(), yj = pj.GetY();
        // One end counts as above only when strictly greater than y, so a vertex shared by two
        // edges isn't counted twice. Horizontal edges are skipped as well, and the division below
        // never has a zero divisor.
        if ((yi > y) == (yj > y))
            continue;
        const double xi = pi.GetX(), xj = pj.GetX();
        const double cross = xi + (static_cast<double>(y) - yi) * (xj - xi) / (static_cast<double>(yj) - yi);
        // Counts the edges to the right of the point, each one toggling the result. In the square
        // 0..10 a point with x = 0 on the left side counts as inside, one with x = 10 on the right
        // side as outside.
        if (cross > x)
            inside = !inside;
    }
    return inside;
}

bool MapPolygon::ContainsPoint(const MapMercatorPoint& p) const
{
    const int n = m_points.GetSize();
    if (n == 0 || m_outerRingCount == 0)
        return false;
    int32_t left = m_points[0].GetX(), right = left, bottom = m_points[0].GetY(), top = bottom;
    for (int i = 1; i < n; ++i) {
        left = std::min(left, m_points[i].GetX());
        right = std::max(right, m_points[i].GetX());
        bottom = std::min(bottom, m_points[i].GetY());
        top = std::max(top, m_points[i].GetY());
    }
    const int32_t x = p.GetX(), y = p.GetY();
    if (x < left || x > right || y < bottom || y > top)
        return false;
    uint32_t start = 0;
    bool inOuter = false;
    for (uint32_t r = 0; r < m_outerRingCount && start < static_cast<uint32_t>(n); ++r) {
        uint32_t length = 0;
        // The call stands before the || so that it runs even after a hit; start needs the length
        // of each outer ring to arrive at the first hole.
        inOuter = RingContains(start, x, y, length) || inOuter;
        start += length;
    }
    if (!inOuter)
        return false;
    // What follows the outer rings are holes, and lying in one of them is enough to be outside.
    while (start < static_cast<uint32_t>(n)) {
        uint32_t length = 0;
        if (RingContains(start, x, y, length))
            return false;
        start += length;
    }
    return true;
}

bool MapPolygon::IntersectsRectangle(const MercatorRectangle& rect, bool inclusive) const
{
    const int n = m_points.GetSize();
    uint32_t all = 15;
    for (int i = 0; i < n; ++i) {
        const uint32_t code = Outcode(m_points[i].GetX(), m_points[i].GetY(), rect, inclusive);
        if (code == 0)
            return true;
        // A bit left in all means that all points lie beyond the same side, so no edge can reach
        // the rectangle. An empty polygon keeps the initial 15 and also ends in false.
        all &= code;
    }
    if (all != 0)
        return false;
    const MapMercatorPoint centre(static_cast<int32_t>(rect.CenterX()), static_cast<int32_t>(rect.CenterY()));
    // Catches a rectangle lying wholly within the polygon, where no edge comes near it.
    if (ContainsPoint(centre))
        return true;
    // The two diagonals stand in for the four sides: a segment passing right through the rectangle
    // separates at least one pair of opposite corners, and so crosses a diagonal.
    const MapMercatorLine diagonal1(rect.m_left, rect.m_bottom, rect.m_right, rect.m_top);
    const MapMercatorLine diagonal2(rect.m_left, rect.m_top, rect.m_right, rect.m_bottom);
    const uint32_t mask = inclusive ? 0x100Fu : static_cast<uint32_t>(kRelCrossing);
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const bool ringEnd = IsRingEnd(m_points[i]) || i == n - 1;
        const MapMercatorPoint a = GetPoint(static_cast<uint32_t>(i));
        // GetPoint strips the flags, and the last point of a ring connects back to its start
        // instead of to the next ring.
        const MapMercatorPoint b = GetPoint(static_cast<uint32_t>(ringEnd ? start : i + 1));
        const MapMercatorLine edge(a, b);
        if ((edge.Intersect(diagonal1) & mask) || (edge.Intersect(diagonal2) & mask))
            return true;
        if (ringEnd)
            start = i + 1;
    }
    return false;
}

uint32_t MapPolygon::Simplify(uint32_t toleranceMetres, uint64_t minimumArea)
{
    if (m_points.IsEmpty())
        return 0;
    const int32_t y0 = m_points[0].GetY();
    const int32_t tolerance = MercatorPosition::MetresToMercator(y0, toleranceMetres);
    const int64_t side =
        MercatorPosition::MetresToMercator(y0, static_cast<uint32_t>(std::sqrt(static_cast<double>(minimumArea))));
    const uint64_t minimum = static_cast<uint64_t>(side * side);

    DouglasPeuckerPolyLineSimplification dp;
    VyArray<MapMercatorPolyLine> rings;
    // Has to run before RemoveAll, as it reads the stored points and their ring marks.
    dp.SimplifyPolygon(m_points, rings, static_cast<uint32_t>(std::max(tolerance, 0)));
    m_points.RemoveAll();

    uint32_t keptOuter = 0;
    for (int r = 0; r < rings.GetSize(); ++r) {
        // The comparison needs the old outer count, which is why survivors are tallied separately
        // and stored only after the loop.
        const bool outer = static_cast<uint32_t>(r) < m_outerRingCount;
        // Once no outer ring has survived, holes have nothing to cut from and the polygon stays
        // empty.
        if (!outer && keptOuter == 0)
            break;
        const MapMercatorPolyLine& ring = rings[r];
        // The limit itself is dropped too, so a minimum of 0 still removes rings without area.
        if (ring.GetArea() <= minimum)
            continue;
        if (ring.GetSize() < 3) {
            AssertionFailed(kSourceName, 134);
            continue;
        }
        for (int i = 0; i < ring.GetSize(); ++i) {
            MapMercatorPoint p = ring[i];
            p.SetFlagX(false);
            // Rewrites the ring-end mark, since simplification may have changed which point is
            // last.
            p.SetFlagY(i == ring.GetSize() - 1);
            m_points.Add(p);
        }
        keptOuter += outer ? 1 : 0;
    }
    m_outerRingCount = keptOuter;
    return static_cast<uint32_t>(m_points.GetSize());
}

// ---------------------------------------------------------------------------------------------
// MapPoint, MapPolygonLine

MapPoint::MapPoint(uint16_t category, uint32_t identifier, const MrString& name, uint8_t flag)
    : m_identifier(identifier), m_category(category), m_flag(flag), m_name(name)
{
}

MapPoint::~MapPoint() = default;

MapMercatorPoint MapPoint::GetPoint(uint32_t index) const
{
    if (index != 0)
        AssertionFailed(kSourceName, 83);
    return m_position;
}

MapPolygonLine::MapPolygonLine() = default;
MapPolygonLine::~MapPolygonLine() = default;

// ---------------------------------------------------------------------------------------------
// Sort orders

int ComparePointWords(const void* a, const void* b)
{
    const MapMercatorPoint& p = *static_cast<const MapMercatorPoint*>(a);
    const MapMercatorPoint& q = *static_cast<const MapMercatorPoint*>(b);
    // Compares the stored words, y before x, so flag bits take part in the order.
    if (p.m_y != q.m_y)
        return p.m_y < q.m_y ? -1 : 1;
    return p.m_x < q.m_x ? -1 : 1;
}

namespace {
int CompareShapePoint(const void* a, const void* b, bool useX)
{
    const MapShapePointEntry& p = *static_cast<const MapShapePointEntry*>(a);
    const MapShapePointEntry& q = *static_cast<const MapShapePointEntry*>(b);
    // Coordinates are fetched through the shape at each comparison, so the shapes must stay alive
    // and unchanged while the entries are sorted.
    const MapMercatorPoint pp = p.m_shape->GetPoint(p.m_pointIndex);
    const MapMercatorPoint qq = q.m_shape->GetPoint(q.m_pointIndex);
    const int32_t u = useX ? pp.GetX() : pp.GetY();
    const int32_t v = useX ? qq.GetX() : qq.GetY();
    // Comparing instead of subtracting avoids overflow for coordinates far apart; points level on
    // the chosen axis return 0.
    return u < v ? -1 : (u > v ? 1 : 0);
}
} // namespace

int CompareShapePointX(const void* a, const void* b)
{
    // A sort callback has no parameter for the axis, hence one wrapper for each.
    return CompareShapePoint(a, b, true);
}

int CompareShapePointY(const void* a, const void* b)
{
    return CompareShapePoint(a, b, false);
}

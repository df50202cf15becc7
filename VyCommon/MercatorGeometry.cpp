/*
 * Turns degrees into integer Mercator units and measures, intersects and clips segments in them.
 * The conversions round and truncate through one pair of helpers that keep results in the 32-bit
 * range. Segment tests work on decoded point coordinates, so flag bits have no influence:
 * differences are widened to 64 bits, and the signs of cross products tell on which side of a
 * segment a point lies. Clipping builds on the same exact intersection test and rounds the cut
 * point back to integers. Only the cached cosine of a position is kept between calls.
 */
#include "VyCommon/MercatorGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Tailor/AssertionHandler.h"

namespace {
struct Vec {
    int64_t x;
    int64_t y;
};

// Decoded coordinates lie in -2^30 .. 2^30 - 1, so a difference stays below 2^31 in magnitude and
// a product of two below 2^62. The sum or difference of two such products therefore still fits in
// 64 bits, which the cross, dot and length calculations rely on.
Vec Sub(const MapMercatorPoint& a, const MapMercatorPoint& b)
{
    return {static_cast<int64_t>(a.GetX()) - b.GetX(), static_cast<int64_t>(a.GetY()) - b.GetY()};
}

// Positive when v points to the left of u, negative when to the right, zero when they are parallel
// or one has no length. For example, u = (10, 0) and v = (5, 7) give 70: left.
int64_t CrossOf(const Vec& u, const Vec& v)
{
    return u.x * v.y - u.y * v.x;
}

int Sign(int64_t v)
{
    return (v > 0) - (v < 0);
}

// True only when both points are strictly on one side; a zero means a point on the line itself,
// which must not rule out contact.
bool SameSignNonZero(int64_t a, int64_t b)
{
    return a != 0 && b != 0 && Sign(a) == Sign(b);
}

// Borders count, so rectangles that share just an edge or a corner overlap. Both must be proper
// (left <= right, bottom <= top).
bool RectsOverlap(const MercatorRectangle& a, const MercatorRectangle& b)
{
    return a.m_left <= b.m_right && b.m_left <= a.m_right && a.m_bottom <= b.m_top && b.m_bottom <= a.m_top;
}

// round(num / den), halves away from zero, on 64 bits.
int64_t RoundDiv(int64_t num, int64_t den)
{
    // Integer division truncates toward zero, so half the divisor is added in the direction of the
    // quotient's sign: 7/2 becomes 16/4 = 4, and -7/2 becomes -16/4 = -4. The numerator is
    // doubled, so it has to stay well below 2^62 in magnitude; den must not be 0.
    if ((num >= 0) == (den > 0))
        return (2 * num + den) / (2 * den);
    return (2 * num - den) / (2 * den);
}

// Whether p lies inside the colinear segment a-b, comparing x, or y for a vertical segment.
bool InsideColinear(const MapMercatorPoint& p, const MapMercatorPoint& a, const MapMercatorPoint& b, bool vertical)
{
    const int32_t v = vertical ? p.GetY() : p.GetX();
    const int32_t e1 = vertical ? a.GetY() : a.GetX();
    const int32_t e2 = vertical ? b.GetY() : b.GetX();
    return std::min(e1, e2) <= v && v <= std::max(e1, e2);
}

uint32_t EqualEndBits(const MapMercatorLine& a, const MapMercatorLine& b)
{
    uint32_t r = 0;
    if (a.m_p1 == b.m_p1)
        r |= kRelP1EqQ1;
    if (a.m_p1 == b.m_p2)
        r |= kRelP1EqQ2;
    if (a.m_p2 == b.m_p1)
        r |= kRelP2EqQ1;
    if (a.m_p2 == b.m_p2)
        r |= kRelP2EqQ2;
    return r;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// MercatorPosition

int32_t MercatorPosition::Truncate(double v)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for NaN
    // and for values outside the target range.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t MercatorPosition::Round(double v)
{
    // 2.5 becomes 3.0 and gives 3; -2.5 becomes -3.0 and gives -3. Zero takes the second branch,
    // and -0.5 truncates back to 0.
    return Truncate(v > 0.0 ? v + 0.5 : v - 0.5);
}

void MercatorPosition::SetFromDegrees(const GeoPosition& geo)
{
    m_x = Round(geo.m_longitude * kMetresPerDegree);
    const double t = std::tan(geo.m_latitude * 0.00872664625997 + 0.78539816339745);
    // Written as a negation so that a NaN tangent is caught too; the logarithm is only taken of a
    // positive value.
    if (!(t > 0.0)) {
        AssertionFailed(__FILE__, 79);
        m_y = 0;
    } else {
        m_y = Round(kEarthRadius * std::log(t));
    }
    // The latitude is at hand here, so caching its cosine spares DistanceCm the detour through
    // CosineAt. Code that later changes m_y directly must clear m_cosValid, or distances will use
    // the old latitude.
    m_cos = std::cos(geo.m_latitude * 0.01745329252);
    m_cosValid = true;
}

double MercatorPosition::CosineAt(int32_t y)
{
    // Inverts the projection of SetFromDegrees: the latitude in radians is 2 * (atan(e^(y/R)) -
    // pi/4). At y = 0 this is 0, so the cosine is 1.
    const double latitude = 2.0 * (std::atan(std::exp(static_cast<double>(y) / kEarthRadius)) - 0.7853981633974483);
    return std::cos(latitude);
}

// Mercator lengths are stretched by 1/cos(latitude), so the plane distance is scaled back with the
// mean cosine of both ends. This is an approximation that suits points of similar latitude. Two
// points 1000 units apart on the equator give 1000 * (1 + 1) / 2 * 100 = 100000 cm. The arguments
// are not const because missing cosines are stored in them.
int32_t MercatorPosition::DistanceCm(MercatorPosition& a, MercatorPosition& b)
{
    if (!a.m_cosValid) {
        a.m_cos = CosineAt(a.m_y);
        a.m_cosValid = true;
    }
    if (!b.m_cosValid) {
        b.m_cos = CosineAt(b.m_y);
        b.m_cosValid = true;
    }
    const double dy = static_cast<double>(a.m_y) - static_cast<double>(b.m_y);
    const double dx = static_cast<double>(a.m_x) - static_cast<double>(b.m_x);
    return Truncate(std::sqrt(dy * dy + dx * dx) * (a.m_cos + b.m_cos) / 2.0 * 100.0);
}

int32_t MercatorPosition::MetresToMercator(double y, uint32_t metres)
{
    const int32_t iy = Round(y);
    // The inverse of the scaling in DistanceCm: where the cosine is 0.5, 100 metres become about
    // 200 units.
    return Truncate(static_cast<double>(metres) / CosineAt(iy));
}

// ---------------------------------------------------------------------------------------------
// MercatorRectangle

int32_t MercatorRectangle::Width() const
{
    // Both borders belong to the rectangle, hence the + 1: left 2 and right 5 give 4, and equal
    // borders give 1.
    return std::abs(m_right - m_left) + 1;
}

int32_t MercatorRectangle::Height() const
{
    return std::abs(m_top - m_bottom) + 1;
}

void MercatorRectangle::Union(const MercatorRectangle& other)
{
    // An all-zero rectangle counts as empty, so a default-constructed one can start an
    // accumulation. The argument gets no such test: an all-zero one stretches this rectangle to
    // the origin.
    if (IsProper() && !IsAllZero()) {
        m_left = std::min(m_left, other.m_left);
        m_right = std::max(m_right, other.m_right);
        m_bottom = std::min(m_bottom, other.m_bottom);
        m_top = std::max(m_top, other.m_top);
    } else {
        *this = other;
    }
}

int CompareBySecondWord(const void* a, const void* b)
{
    const int32_t wa = static_cast<const int32_t*>(a)[1];
    const int32_t wb = static_cast<const int32_t*>(b)[1];
    // Comparing instead of subtracting keeps the order right for words far apart, whose difference
    // would overflow.
    return (wa > wb) - (wa < wb);
}

// ---------------------------------------------------------------------------------------------
// MapMercatorLine

MercatorRectangle MapMercatorLine::GetBoundingRect() const
{
    const int32_t x1 = m_p1.GetX(), y1 = m_p1.GetY(), x2 = m_p2.GetX(), y2 = m_p2.GetY();
    // y grows northwards, so the top is the larger y. The result is proper whatever the direction
    // of the segment.
    return MercatorRectangle(std::min(x1, x2), std::max(y1, y2), std::max(x1, x2), std::min(y1, y2));
}

int64_t MapMercatorLine::SquaredLength(const MapMercatorPoint& p, const MapMercatorPoint& q)
{
    const Vec d = Sub(q, p);
    return d.x * d.x + d.y * d.y;
}

bool MapMercatorLine::IsPointOnLine(const MapMercatorPoint& p) const
{
    const int32_t x1 = m_p1.GetX(), y1 = m_p1.GetY(), x2 = m_p2.GetX(), y2 = m_p2.GetY();
    // A segment without length also ends up here and matches just its own point.
    if (x1 == x2)
        return p.GetX() == x1 && std::min(y1, y2) <= p.GetY() && p.GetY() <= std::max(y1, y2);
    if (y1 == y2)
        return p.GetY() == y1 && std::min(x1, x2) <= p.GetX() && p.GetX() <= std::max(x1, x2);
    return false;
}

uint32_t MapMercatorLine::Intersect(const MapMercatorLine& b) const
{
    if (!RectsOverlap(GetBoundingRect(), b.GetBoundingRect()))
        return 0;

    const Vec r = Sub(m_p2, m_p1);
    // c1 and c2 tell on which side of A the ends of B lie; d1 and d2 below do the same for the
    // ends of A against B. Two ends strictly on the same side exclude a common point.
    const int64_t c1 = CrossOf(r, Sub(b.m_p1, m_p1));
    const int64_t c2 = CrossOf(r, Sub(b.m_p2, m_p1));
    if (SameSignNonZero(c1, c2))
        return 0;
    const Vec s = Sub(b.m_p2, b.m_p1);
    const int64_t d1 = CrossOf(s, Sub(m_p1, b.m_p1));
    const int64_t d2 = CrossOf(s, Sub(m_p2, b.m_p1));
    if (SameSignNonZero(d1, d2))
        return 0;

    // A nonzero value here means the segments are not parallel: equal nonzero values would have
    // returned above, and a segment without length gives zeros or returns too.
    if (c1 != 0 || c2 != 0) {
        // Exactly one common point.
        uint32_t res = 0;
        if (d1 == 0)
            res |= kRelP1OnB;
        if (d2 == 0)
            res |= kRelP2OnB;
        if (c1 == 0)
            res |= kRelQ1OnA;
        if (c2 == 0)
            res |= kRelQ2OnA;
        // No end lies on the other segment, so both are cut in their interior.
        if (res == 0)
            return kRelCrossing;
        res |= EqualEndBits(*this, b);
        // With one end of B on A, the sign for the other end tells on which side of A, seen from
        // P1 to P2, B leaves. A = (0,0)-(10,0) and B = (5,0)-(5,7) give c1 = 0 and c2 = 70, so the
        // result is kRelQ1OnA | kRelBFreeEndLeft = 0x104.
        const int64_t bFree = (c1 == 0) ? c2 : (c2 == 0) ? c1 : 0;
        if ((c1 == 0) != (c2 == 0))
            res |= bFree > 0 ? kRelBFreeEndLeft : kRelBFreeEndRight;
        const int64_t aFree = (d1 == 0) ? d2 : (d2 == 0) ? d1 : 0;
        if ((d1 == 0) != (d2 == 0))
            res |= aFree > 0 ? kRelAFreeEndLeft : kRelAFreeEndRight;
        return res;
    }

    // Everything left is colinear or has a segment without length, for which the cross products
    // carry no direction; such points must be handled before the overlap calculation.
    const bool aPoint = (m_p1 == m_p2);
    const bool bPoint = (b.m_p1 == b.m_p2);
    if (aPoint && bPoint)
        return (m_p1 == b.m_p1) ? 0x260FFu : 0u;
    if (aPoint) {
        // d1 == 0 and the rectangles overlap: the point lies on B.
        uint32_t res = kRelSinglePoint | kRelP1OnB | kRelP2OnB;
        if (m_p1 == b.m_p1)
            res |= kRelP1EqQ1;
        if (m_p1 == b.m_p2)
            res |= kRelP1EqQ2;
        return res;
    }
    if (bPoint) {
        uint32_t res = kRelSinglePoint | kRelQ1OnA | kRelQ2OnA;
        if (b.m_p1 == m_p1)
            res |= kRelP1EqQ1 | kRelP1EqQ2;
        if (b.m_p1 == m_p2)
            res |= kRelP2EqQ1 | kRelP2EqQ2;
        return res;
    }

    // Colinear segments of positive length.
    const bool vertical = (m_p1.GetX() == m_p2.GetX());
    const auto lo = [vertical](const MapMercatorPoint& p) { return vertical ? p.GetY() : p.GetX(); };
    // Length of the common part along the compared axis: the smaller upper end minus the larger
    // lower end. A = (0,0)-(10,0) and B = (4,0)-(20,0) give 10 - 4 = 6, the bits kRelP2OnB and
    // kRelQ1OnA, and with the same direction 0x8006. B = (10,0)-(15,0) gives 0: the segments only
    // touch.
    const int64_t overlap =
        static_cast<int64_t>(std::min(std::max(lo(m_p1), lo(m_p2)), std::max(lo(b.m_p1), lo(b.m_p2)))) -
        std::max(std::min(lo(m_p1), lo(m_p2)), std::min(lo(b.m_p1), lo(b.m_p2)));
    uint32_t res = 0;
    if (InsideColinear(m_p1, b.m_p1, b.m_p2, vertical))
        res |= kRelP1OnB;
    if (InsideColinear(m_p2, b.m_p1, b.m_p2, vertical))
        res |= kRelP2OnB;
    if (InsideColinear(b.m_p1, m_p1, m_p2, vertical))
        res |= kRelQ1OnA;
    if (InsideColinear(b.m_p2, m_p1, m_p2, vertical))
        res |= kRelQ2OnA;
    const uint32_t eq = EqualEndBits(*this, b);
    res |= eq;
    if (overlap <= 0)
        return res; // end to end contact only
    const int64_t dot = r.x * s.x + r.y * s.y;
    res |= dot > 0 ? kRelOverlapSameDir : kRelOverlapOppositeDir;
    if ((eq & (kRelP1EqQ1 | kRelP2EqQ2)) == (kRelP1EqQ1 | kRelP2EqQ2))
        res |= kRelIdentical;
    else if ((eq & (kRelP1EqQ2 | kRelP2EqQ1)) == (kRelP1EqQ2 | kRelP2EqQ1))
        res |= kRelIdenticalReversed;
    return res;
}

bool MapMercatorLine::HasIntersection(const MapMercatorLine& b) const
{
    if (!RectsOverlap(GetBoundingRect(), b.GetBoundingRect()))
        return false;
    const Vec r = Sub(m_p2, m_p1);
    const Vec s = Sub(b.m_p2, b.m_p1);
    const int64_t c = CrossOf(r, Sub(b.m_p1, m_p1));
    const int64_t k = CrossOf(r, s);
    if (c == 0 && k == 0) {
        const int64_t lenA = SquaredLength(m_p1, m_p2);
        const int64_t lenB = SquaredLength(b.m_p1, b.m_p2);
        // On a common line, a point lies between two ends when it is no farther from either of
        // them than they are from each other. Squared lengths keep this exact.
        const auto within = [](const MapMercatorPoint& p, const MapMercatorPoint& e1, const MapMercatorPoint& e2,
                               int64_t len) { return SquaredLength(p, e1) <= len && SquaredLength(p, e2) <= len; };
        return within(m_p1, b.m_p1, b.m_p2, lenB) || within(m_p2, b.m_p1, b.m_p2, lenB) ||
               within(b.m_p1, m_p1, m_p2, lenA) || within(b.m_p2, m_p1, m_p2, lenA);
    }
    if (k == 0)
        return false;
    // Position of the crossing along B (0 at Q1, 1 at Q2), found by solving c + t * k = 0. The
    // slack at both limits absorbs the rounding of the doubles, so contact at an end is not lost.
    const double t = static_cast<double>(c) / -static_cast<double>(k);
    if (!(t >= -1e-11 && t <= 1.00000000001))
        return false;
    double sParam;
    // Position of the same crossing along A, from the y coordinates unless A is horizontal. Since
    // k is not 0, A has length and the divisor chosen is not 0. A = (0,0)-(10,0) and B =
    // (5,-5)-(5,5) give t = 50/100 = 0.5 and then 5/10 = 0.5.
    if (m_p1.GetY() != m_p2.GetY())
        sParam = (t * (static_cast<double>(b.m_p2.GetY()) - b.m_p1.GetY()) +
                  (static_cast<double>(b.m_p1.GetY()) - m_p1.GetY())) /
                 (static_cast<double>(m_p2.GetY()) - m_p1.GetY());
    else
        sParam = (t * (static_cast<double>(b.m_p2.GetX()) - b.m_p1.GetX()) +
                  (static_cast<double>(b.m_p1.GetX()) - m_p1.GetX())) /
                 (static_cast<double>(m_p2.GetX()) - m_p1.GetX());
    return sParam >= -1e-11 && sParam <= 1.00000000001;
}

namespace {
enum : int { kOutLeft = 1, kOutRight = 2, kOutBottom = 4, kOutTop = 8 };

// A point on the border gets 0 and counts as inside. Two ends that share a bit lie beyond the same
// side, so the segment cannot reach the rectangle.
int OutCode(const MapMercatorPoint& p, const MercatorRectangle& r)
{
    int code = 0;
    if (p.GetX() < r.m_left)
        code |= kOutLeft;
    else if (p.GetX() > r.m_right)
        code |= kOutRight;
    if (p.GetY() < r.m_bottom)
        code |= kOutBottom;
    else if (p.GetY() > r.m_top)
        code |= kOutTop;
    return code;
}

// Moves the end 'end' of the segment (a, b as given) onto the first side it meets.
MapMercatorPoint ClipEnd(const MapMercatorLine& seg, const MapMercatorPoint& end, int code, const MercatorRectangle& r)
{
    if (code == 0)
        return end;
    const MapMercatorLine sides[4] = {
        MapMercatorLine(r.m_left, r.m_bottom, r.m_left, r.m_top),     // left
        MapMercatorLine(r.m_right, r.m_bottom, r.m_right, r.m_top),   // right
        MapMercatorLine(r.m_left, r.m_top, r.m_right, r.m_top),       // top
        MapMercatorLine(r.m_left, r.m_bottom, r.m_right, r.m_bottom), // bottom
    };
    const int bits[4] = {kOutLeft, kOutRight, kOutTop, kOutBottom};
    const int64_t px = seg.m_p1.GetX(), py = seg.m_p1.GetY();
    const int64_t dx = static_cast<int64_t>(seg.m_p2.GetX()) - px;
    const int64_t dy = static_cast<int64_t>(seg.m_p2.GetY()) - py;
    for (int i = 0; i < 4; ++i) {
        // An end beyond a corner has two bits, and the segment may meet just one of those sides,
        // so each is tested for real contact. The sides are stored as map points, so the rectangle
        // must fit the 30-bit coordinate range.
        if ((code & bits[i]) == 0 || seg.Intersect(sides[i]) == 0)
            continue;
        MapMercatorPoint out = end;
        if (i < 2) {
            const int64_t x = (i == 0) ? r.m_left : r.m_right;
            if (dx == 0)
                continue;
            // The line equation over the common denominator dx, so only the final division rounds.
            // For (0,0)-(10,5) cut at x = 5 this is 25/10 = 2.5, rounded to y = 3.
            int64_t y = RoundDiv(py * dx + (x - px) * dy, dx);
            y = std::clamp<int64_t>(y, r.m_bottom, r.m_top);
            out.SetX(static_cast<int32_t>(x));
            out.SetY(static_cast<int32_t>(y));
        } else {
            const int64_t y = (i == 2) ? r.m_top : r.m_bottom;
            if (dy == 0)
                continue;
            int64_t x = RoundDiv(px * dy + (y - py) * dx, dy);
            x = std::clamp<int64_t>(x, r.m_left, r.m_right);
            out.SetX(static_cast<int32_t>(x));
            out.SetY(static_cast<int32_t>(y));
        }
        return out;
    }
    // No side was met: the segment passes the rectangle, and the end stays where it was.
    return end;
}
} // namespace

// The result 1 covers both a segment wholly inside and one that misses the rectangle; neither is
// changed, so a caller must test the ends to tell them apart.
int MapMercatorLine::ClipToRectangle(const MercatorRectangle& r)
{
    const int code1 = OutCode(m_p1, r);
    const int code2 = OutCode(m_p2, r);
    if ((code1 & code2) != 0)
        return 1;
    const MapMercatorLine original = *this;
    // Both ends are cut from the unclipped segment; using an already rounded end would tilt the
    // line for the second cut.
    const MapMercatorPoint p1 = ClipEnd(original, m_p1, code1, r);
    const MapMercatorPoint p2 = ClipEnd(original, m_p2, code2, r);
    // Comparing the raw words is enough, since ClipEnd keeps the flag bits and only a changed
    // coordinate can make a difference.
    const bool moved = p1.m_x != m_p1.m_x || p1.m_y != m_p1.m_y || p2.m_x != m_p2.m_x || p2.m_y != m_p2.m_y;
    m_p1 = p1;
    m_p2 = p2;
    return moved ? 2 : 1;
}

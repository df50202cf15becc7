/*
 * Clips polygons to cluster rectangles and feeds the GUI's shape list to the base clusterer.
 * CreateClusters hands the base class bare shape pointers and keeps the export zones beside them
 * in m_zones, which ExportZoneOf reads by the same index. BuildPolygon passes on to ClipPolygon,
 * which takes a polygon apart into rings, sends each ring not wholly inside through the four
 * passes of ClipRing, and has IsArtificial tell the segments made by the cut from those of the
 * ring.
 */
#include "QVFCreatorApp/MapDrawing/MapClusterer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPoint.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace gui {

namespace {

// 64-bit coordinates, so that the difference of two 32-bit values cannot overflow during clipping.
struct P {
    int64_t x;
    int64_t y;
};

// One Sutherland-Hodgman pass against the half-plane of a rectangle side.
template <class Inside, class Cross> std::vector<P> ClipSide(const std::vector<P>& in, Inside inside, Cross cross)
{
    // Starting with the last point as prev closes the ring: the first segment tested runs from
    // last to first. The crossing is written before cur to keep the ring's order, so a segment
    // that leaves adds only the crossing and one that enters adds the crossing and cur.
    std::vector<P> out;
    // An earlier pass may have clipped everything away, and back() needs at least one point.
    if (in.empty())
        return out;
    P prev = in.back();
    bool prevIn = inside(prev);
    for (const P& cur : in) {
        const bool curIn = inside(cur);
        if (curIn != prevIn)
            out.push_back(cross(prev, cur));
        if (curIn)
            out.push_back(cur);
        prev = cur;
        prevIn = curIn;
    }
    return out;
}

P CrossX(const P& a, const P& b, int64_t x)
{
    // ClipSide asks for a crossing only when a and b are on different sides of x, so the divisor
    // is not zero. From (50,50) to (150,70) at x = 100, t is 0.5 and the result (100,60). x is
    // passed through unchanged because OnSameBorder compares it for equality.
    const double t = static_cast<double>(x - a.x) / static_cast<double>(b.x - a.x);
    return P{x, a.y + std::llround(t * static_cast<double>(b.y - a.y))};
}

P CrossY(const P& a, const P& b, int64_t y)
{
    const double t = static_cast<double>(y - a.y) / static_cast<double>(b.y - a.y);
    return P{a.x + std::llround(t * static_cast<double>(b.x - a.x)), y};
}

std::vector<P> ClipRing(const std::vector<P>& ring, const MercatorRectangle& r)
{
    std::vector<P> v = ring;
    v = ClipSide(
        v, [&](const P& p) { return p.x >= r.m_left; }, [&](const P& a, const P& b) { return CrossX(a, b, r.m_left); });
    v = ClipSide(
        v, [&](const P& p) { return p.x <= r.m_right; },
        [&](const P& a, const P& b) { return CrossX(a, b, r.m_right); });
    v = ClipSide(
        v, [&](const P& p) { return p.y >= r.m_bottom; },
        [&](const P& a, const P& b) { return CrossY(a, b, r.m_bottom); });
    v = ClipSide(
        v, [&](const P& p) { return p.y <= r.m_top; }, [&](const P& a, const P& b) { return CrossY(a, b, r.m_top); });
    // Rounded crossings and ring points on a side can coincide. Repeats are dropped here, and the
    // loop below does the same where the end meets the start.
    std::vector<P> out;
    for (const P& p : v) {
        if (out.empty() || out.back().x != p.x || out.back().y != p.y)
            out.push_back(p);
    }
    while (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y)
        out.pop_back();
    return out;
}

bool OnSameBorder(const P& a, const P& b, const MercatorRectangle& r)
{
    return (a.x == r.m_left && b.x == r.m_left) || (a.x == r.m_right && b.x == r.m_right) ||
           (a.y == r.m_top && b.y == r.m_top) || (a.y == r.m_bottom && b.y == r.m_bottom);
}

// Whether the point lies on the segment p-q.
bool OnSegment(const P& a, const P& p, const P& q)
{
    const double cross = static_cast<double>(q.x - p.x) * static_cast<double>(a.y - p.y) -
                         static_cast<double>(q.y - p.y) * static_cast<double>(a.x - p.x);
    return cross == 0.0 && std::min(p.x, q.x) <= a.x && a.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= a.y &&
           a.y <= std::max(p.y, q.y);
}

// A border segment made by the clipping: it runs along a side and is no part of a ring segment.
bool IsArtificial(const P& a, const P& b, const std::vector<P>& ring, const MercatorRectangle& r)
{
    // With a right side at x = 100, the ring (50,50) (150,50) (150,80) (50,80) gets the crossings
    // (100,50) and (100,80). The segment between them runs along the side and no ring segment
    // holds both points, so it is artificial. Had the ring itself run along x = 100 there, the
    // loop would find that segment and return false.
    if (!OnSameBorder(a, b, r))
        return false;
    for (size_t k = 0; k < ring.size(); ++k) {
        const P& p = ring[k];
        const P& q = ring[(k + 1) % ring.size()];
        if (OnSegment(a, p, q) && OnSegment(b, p, q))
            return false;
    }
    return true;
}

} // namespace

MapClusterer::MapClusterer() = default;
MapClusterer::~MapClusterer() = default;

bool MapClusterer::ClipPolygon(const MapPolygon& polygon, const MercatorRectangle& rect, DbMapPolygon& out,
                               uint32_t& complete, uint32_t& cut)
{
    // out may already hold points, so the result is judged by growth and not by emptiness.
    const size_t before = out.m_geometry.size();
    std::vector<P> ring;
    const uint32_t n = polygon.GetPointCount();
    for (uint32_t i = 0; i < n; ++i) {
        const MapMercatorPoint p = polygon.GetPoint(i);
        ring.push_back(P{p.GetX(), p.GetY()});
        // The last point closes its ring even when it carries no end mark.
        const bool end = i + 1 == n || MapPolygon::IsRingEnd(polygon.m_points[static_cast<int>(i)]);
        if (!end)
            continue;
        bool inside = true;
        for (const P& q : ring)
            inside = inside && rect.Contains(static_cast<int32_t>(q.x), static_cast<int32_t>(q.y));
        const std::vector<P> clipped = inside ? ring : ClipRing(ring, rect);
        // Fewer than three points enclose no area. Such a ring is dropped and counted neither as
        // complete nor as cut.
        if (clipped.size() < 3) {
            ring.clear();
            continue;
        }
        ++(inside ? complete : cut);
        for (size_t k = 0; k < clipped.size(); ++k) {
            const P& a = clipped[k];
            const P& b = clipped[(k + 1) % clipped.size()];
            // The artificial flag of a point describes the segment that starts at it, and the last
            // point of each ring carries the end mark.
            out.m_geometry.push_back(DbMapPolygonPoint(static_cast<int32_t>(a.x), static_cast<int32_t>(a.y),
                                                       !inside && IsArtificial(a, b, ring, rect),
                                                       k + 1 == clipped.size()));
        }
        ring.clear();
    }
    return out.m_geometry.size() > before;
}

uint32_t MapClusterer::CreateClusters(const DrawnShapeList& shapes, uint32_t zoomLevel, uint32_t resolution)
{
    VyArray<MapShape*> list;
    list.SetSize(static_cast<int>(shapes.size()));
    // The zones must be in place before the base class runs, as ExportZoneOf does no range check.
    // They are cleared afterwards, so a lookup is valid only during this call.
    m_zones.resize(shapes.size());
    for (size_t s = 0; s < shapes.size(); ++s) {
        list[static_cast<int>(s)] = shapes[s].m_shape.get();
        m_zones[s] = shapes[s].m_exportZone;
    }
    const uint32_t n = ::MapClusterer::CreateClusters(list, zoomLevel, resolution);
    m_zones.clear();
    return n;
}

uint32_t MapClusterer::ExportZoneOf(uint32_t shapeIndex) const
{
    return static_cast<uint32_t>(m_zones[shapeIndex]);
}

bool MapClusterer::BuildPolygon(const MapPolygon& polygon, const std::vector<uint8_t>&, const MercatorRectangle& rect,
                                DbMapPolygon& out, uint32_t& complete, uint32_t& cut)
{
    // The marks are not used: artificial segments are found from the geometry of the ring and the
    // rectangle.
    return ClipPolygon(polygon, rect, out, complete, cut);
}

void MapClusterer::OnCoveringPolygon()
{
    XLogger::Instance()->Log(0x10000002, "MapClusterer: Polygon is filling cluster");
}

} // namespace gui

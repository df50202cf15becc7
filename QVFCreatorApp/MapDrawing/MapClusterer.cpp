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

const char* const kSource = "MapClusterer";
// Geometric halving stops at this depth (a safety net; sound data never gets near it).
constexpr int kMaxDepth = 64;

struct P {
    int64_t x;
    int64_t y;
};

// One Sutherland-Hodgman pass against the half-plane of a rectangle side.
template <class Inside, class Cross> std::vector<P> ClipSide(const std::vector<P>& in, Inside inside, Cross cross)
{
    std::vector<P> out;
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

int64_t FloorTo(int64_t v, int64_t unit)
{
    const int64_t q = v / unit;
    return (v % unit != 0 && v < 0 ? q - 1 : q) * unit;
}

void Widen(dbRectangle& r, const dbRectangle& add, bool& first)
{
    if (first) {
        r = add;
        first = false;
        return;
    }
    r.boundary[0] = std::min(r.boundary[0], add.boundary[0]);
    r.boundary[1] = std::min(r.boundary[1], add.boundary[1]);
    r.boundary[2] = std::max(r.boundary[2], add.boundary[2]);
    r.boundary[3] = std::max(r.boundary[3], add.boundary[3]);
}

} // namespace

MapClusterer::MapClusterer() = default;
MapClusterer::~MapClusterer() = default;

MapMercatorPoint MapClusterer::PointOf(const Entry& e) const
{
    return (*m_shapes)[e.m_shape].m_shape->GetPoint(e.m_point);
}

bool MapClusterer::ClipPolygon(const MapPolygon& polygon, const MercatorRectangle& rect, DbMapPolygon& out,
                               uint32_t& complete, uint32_t& cut)
{
    const size_t before = out.m_geometry.size();
    std::vector<P> ring;
    const uint32_t n = polygon.GetPointCount();
    for (uint32_t i = 0; i < n; ++i) {
        const MapMercatorPoint p = polygon.GetPoint(i);
        ring.push_back(P{p.GetX(), p.GetY()});
        const bool end = i + 1 == n || MapPolygon::IsRingEnd(polygon.m_points[static_cast<int>(i)]);
        if (!end)
            continue;
        bool inside = true;
        for (const P& q : ring)
            inside = inside && rect.Contains(static_cast<int32_t>(q.x), static_cast<int32_t>(q.y));
        const std::vector<P> clipped = inside ? ring : ClipRing(ring, rect);
        if (clipped.size() < 3) {
            ring.clear();
            continue;
        }
        ++(inside ? complete : cut);
        for (size_t k = 0; k < clipped.size(); ++k) {
            const P& a = clipped[k];
            const P& b = clipped[(k + 1) % clipped.size()];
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
    m_shapes = &shapes;
    m_zoomLevel = zoomLevel;
    m_resolution = resolution;
    m_clusterCount = 0;
    m_completeParts = 0;
    m_cutParts = 0;
    std::map<int32_t, std::vector<Entry>> zones;
    for (uint32_t s = 0; s < shapes.size(); ++s) {
        const MapShape* shape = shapes[s].m_shape.get();
        if (shape == nullptr)
            continue;
        std::vector<Entry>& entries = zones[shapes[s].m_exportZone];
        for (uint32_t i = 0; i < shape->GetPointCount(); ++i)
            entries.push_back(Entry{i, s});
    }
    for (auto& zone : zones) {
        std::vector<Entry>& entries = zone.second;
        if (entries.empty())
            continue;
        m_exportZone = zone.first;
        const MapMercatorPoint first = PointOf(entries[0]);
        MercatorRectangle r(first.GetX(), first.GetY(), first.GetX(), first.GetY());
        for (const Entry& e : entries) {
            const MapMercatorPoint p = PointOf(e);
            r.m_left = std::min(r.m_left, p.GetX());
            r.m_right = std::max(r.m_right, p.GetX());
            r.m_bottom = std::min(r.m_bottom, p.GetY());
            r.m_top = std::max(r.m_top, p.GetY());
        }
        BuildCluster(r, entries.data(), entries.size(), 0);
    }
    XLogger::Instance()->Log(0x10000002, "MapClusterer: complete polygon parts: %d, cut polygon parts: %d",
                             static_cast<int>(m_completeParts), static_cast<int>(m_cutParts));
    return m_clusterCount;
}

void MapClusterer::BuildCluster(const MercatorRectangle& rect, Entry* entries, size_t count, int depth)
{
    if (count > kMaxPoints) {
        Split(rect, entries, count, depth);
        return;
    }
    std::sort(entries, entries + count, [](const Entry& a, const Entry& b) {
        return a.m_shape != b.m_shape ? a.m_shape < b.m_shape : a.m_point < b.m_point;
    });
    const int64_t height = std::abs(static_cast<int64_t>(rect.m_top) - rect.m_bottom) + 1;
    int32_t unit = MercatorPosition::MetresToMercator(static_cast<double>(rect.m_bottom + height / 2), m_resolution);
    if (unit <= 0) {
        AssertionFailed(kSource, 120);
        unit = 1;
    }
    std::vector<DbMapEdge> edges;
    std::vector<DbMapPolygon> polygons;
    std::vector<DbMapPoint> points;
    std::set<uint32_t> handled;
    uint32_t complete = 0;
    uint32_t cut = 0;
    for (size_t i = 0; i < count;) {
        const uint32_t s = entries[i].m_shape;
        const MapShape* shape = (*m_shapes)[s].m_shape.get();
        if (shape->GetShapeType() == MapShape::kEdge) {
            const MapEdge* edge = static_cast<const MapEdge*>(shape);
            size_t j = i + 1;
            while (j < count && entries[j].m_shape == s && entries[j].m_point == entries[j - 1].m_point + 1)
                ++j;
            const uint32_t from = entries[i].m_point > 0 ? entries[i].m_point - 1 : 0;
            const uint32_t last = edge->GetPointCount() - 1;
            const uint32_t to = entries[j - 1].m_point < last ? entries[j - 1].m_point + 1 : last;
            DbMapEdge record(static_cast<uint16_t>(edge->GetStyleKey()), edge->m_name.GetNarrow(),
                             edge->m_nameAttribute, static_cast<uint8_t>(edge->m_nameAttributeValue));
            for (uint32_t k = from; k <= to; ++k) {
                const MapMercatorPoint p = edge->GetPoint(k);
                record.m_geometry.push_back(DbCoord(p.GetX(), p.GetY()));
            }
            edges.push_back(record);
            i = j;
        } else if (shape->GetShapeType() == MapShape::kPolygon) {
            const MapPolygon* polygon = static_cast<const MapPolygon*>(shape);
            while (i < count && entries[i].m_shape == s)
                ++i;
            handled.insert(s);
            DbMapPolygon record(polygon->m_category);
            if (ClipPolygon(*polygon, rect, record, complete, cut))
                polygons.push_back(record);
        } else {
            const MapPoint* point = static_cast<const MapPoint*>(shape);
            DbMapPoint record(point->m_category, point->m_name.GetNarrow(), point->m_flag != 0);
            record.m_pos = DbCoord(point->m_position.GetX(), point->m_position.GetY());
            points.push_back(record);
            ++i;
        }
    }
    // Polygons that cover the cluster without a point in it.
    for (uint32_t s = 0; s < m_shapes->size(); ++s) {
        const DrawnShape& d = (*m_shapes)[s];
        if (d.m_exportZone != m_exportZone || handled.count(s) != 0 || d.m_shape->GetShapeType() != MapShape::kPolygon)
            continue;
        const MapPolygon* polygon = static_cast<const MapPolygon*>(d.m_shape.get());
        if (!polygon->IntersectsRectangle(rect, false))
            continue;
        DbMapPolygon record(polygon->m_category);
        if (ClipPolygon(*polygon, rect, record, complete, cut)) {
            XLogger::Instance()->Log(0x10000002, "MapClusterer: Polygon is filling cluster");
            polygons.push_back(record);
        }
    }
    dbRectangle bounds;
    bool first = true;
    for (const DbMapEdge& e : edges)
        Widen(bounds, e.GetRect(), first);
    for (const DbMapPolygon& p : polygons)
        Widen(bounds, p.GetRect(), first);
    for (const DbMapPoint& p : points)
        Widen(bounds, p.GetRect(), first);
    const bool empty = first;
    if (empty) {
        XLogger::Instance()->Log(0x10000002, "Map Cluster is empty! left=%d bottom=%d right=%d top=%d", rect.m_left,
                                 rect.m_bottom, rect.m_right, rect.m_top);
        return;
    }
    bounds.boundary[0] = static_cast<int32_t>(FloorTo(bounds.boundary[0], unit));
    bounds.boundary[1] = static_cast<int32_t>(FloorTo(bounds.boundary[1], unit));
    const int64_t w = static_cast<int64_t>(bounds.boundary[2]) - bounds.boundary[0];
    const int64_t h = static_cast<int64_t>(bounds.boundary[3]) - bounds.boundary[1];
    if ((w / unit > 65535 || h / unit > 65535) && depth < kMaxDepth) {
        XLogger::Instance()->Log(0x10000002,
                                 "Map Cluster (%d points) width (%d) or height (%d) exceeds limit (%d). Splitting.",
                                 static_cast<int>(count), static_cast<int>(w), static_cast<int>(h),
                                 static_cast<int>(static_cast<int64_t>(unit) * 65535));
        Split(rect, entries, count, depth);
        return;
    }
    if (w / unit > 65535 || h / unit > 65535)
        AssertionFailed(kSource, 200);
    m_completeParts += complete;
    m_cutParts += cut;
    DbMapCluster cluster(static_cast<uint8_t>(m_zoomLevel), static_cast<uint16_t>(m_clusterCount), m_exportZone);
    cluster.m_unitSize = static_cast<uint16_t>(std::min<int32_t>(unit, 65535));
    cluster.m_rect = bounds;
    for (const DbMapEdge& e : edges)
        cluster.m_edges.push_back(insert(e));
    for (const DbMapPolygon& p : polygons)
        cluster.m_polygons.push_back(insert(p));
    for (const DbMapPoint& p : points)
        cluster.m_points.push_back(insert(p));
    cluster.SortElements();
    insert(cluster);
    ++m_clusterCount;
}

void MapClusterer::Split(const MercatorRectangle& rect, Entry* entries, size_t count, int depth)
{
    size_t mid = count / 2;
    if (count > 2 * kMaxPoints)
        mid -= mid % kMaxPoints;
    const int64_t width = std::abs(static_cast<int64_t>(rect.m_right) - rect.m_left) + 1;
    const int64_t height = std::abs(static_cast<int64_t>(rect.m_top) - rect.m_bottom) + 1;
    const bool onX = width > height;
    auto coord = [this, onX](const Entry& e) {
        const MapMercatorPoint p = PointOf(e);
        return onX ? p.GetX() : p.GetY();
    };
    std::sort(entries, entries + count, [&coord](const Entry& a, const Entry& b) { return coord(a) < coord(b); });
    int32_t c = 0;
    if (count > kMaxPoints) {
        c = coord(entries[mid - 1]);
    } else {
        c = static_cast<int32_t>(onX ? rect.m_left + width / 2 : rect.m_bottom + height / 2);
        mid = 0;
        while (mid < count && coord(entries[mid]) <= c)
            ++mid;
    }
    MercatorRectangle low = rect;
    MercatorRectangle high = rect;
    if (onX) {
        low.m_right = c;
        high.m_left = c;
    } else {
        low.m_top = c;
        high.m_bottom = c;
    }
    BuildCluster(low, entries, mid, depth + 1);
    BuildCluster(high, entries + mid, count - mid, depth + 1);
}

} // namespace gui

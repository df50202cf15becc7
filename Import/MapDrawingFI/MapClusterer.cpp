/*
 * Divides the shapes of a zoom level into map clusters that respect the limits on points, extent
 * and named-edge countries, and stores them. CreateClusters makes one flat array of point entries
 * per export zone; BuildCluster turns a range of it into records, or hands it to Split, which
 * halves range and rectangle and calls BuildCluster on both. Polygons pass through BuildPolygon,
 * CutPolygon and ClipPolygon, which close them along the cluster's border. The shape list, zone,
 * zone polygons and mark buffer are members shared through the recursion, so an object can do one
 * run at a time.
 */
#include "Import/MapDrawingFI/MapClusterer.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPoint.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/QVFHelper/EpsExport/EpsExporter.h"
#include "VyCommon/QVFHelper/EpsExport/PolyLineDump.h"
#include "VyCommon/XLogger.h"

namespace {

const char* const kMapClustererSource = "MapClusterer";
constexpr uint32_t kLogSplit = 0x10000002;
constexpr uint32_t kLogClip = 0x10000200;
// Geometric halving stops at this depth (a safety net; sound data never gets near it).
constexpr int kMaxDepth = 64;
// A chain that walks more sides than this without meeting a line cannot be closed.
constexpr int kMaxSidesWalked = 5;

// Integer division rounds towards zero, so a negative value with a remainder needs one step more.
// Example: -7 with unit 4 gives q = -1 and remainder -3, hence -8; 7 gives 4. The unit must be
// positive.
int64_t FloorTo(int64_t v, int64_t unit)
{
    const int64_t q = v / unit;
    return (v % unit != 0 && v < 0 ? q - 1 : q) * unit;
}

// Elements 0 and 1 are minima, 2 and 3 maxima. The first box replaces r, whose initial content
// must not take part; a flag that is still true at the end tells the caller that there was no box.
void WidenBox(dbRectangle& r, const dbRectangle& add, bool& first)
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

// Whether an extent of the given Mercator units gives a rounded offset above 65535 units
// (round half away from zero: extent / unit >= 65535.5).
bool ExceedsUnits(int64_t extent, int64_t unit)
{
    // Both sides are doubled to stay in whole numbers. Example with unit 10: 655,354 still fits,
    // 655,355 is too much.
    return 2 * extent >= (2 * int64_t(MapClusterer::kMaxUnits) + 1) * unit;
}

// Borders count, so rectangles that merely touch overlap. Both must have left <= right and bottom
// <= top.
bool Overlaps(const MercatorRectangle& a, const MercatorRectangle& b)
{
    return a.m_left <= b.m_right && b.m_left <= a.m_right && a.m_bottom <= b.m_top && b.m_bottom <= a.m_top;
}

// Where on the side (walking from 'from' to 'to') a border point lies: its distance from
// 'from' along the side, or -1 when it is not on the side.
int64_t PositionOnSide(const MapMercatorPoint& p, const MapMercatorPoint& from, const MapMercatorPoint& to)
{
    // The comparison is exact, with no tolerance. Example: on the top side from (0,10) to (20,10)
    // the point (5,10) has position 5; walked the other way it would have 15.
    const int64_t px = p.GetX(), py = p.GetY();
    const int64_t fx = from.GetX(), fy = from.GetY(), tx = to.GetX(), ty = to.GetY();
    if (fy == ty) { // horizontal
        if (py != fy || px < std::min(fx, tx) || px > std::max(fx, tx))
            return -1;
        return std::llabs(px - fx);
    }
    if (px != fx || py < std::min(fy, ty) || py > std::max(fy, ty))
        return -1;
    return std::llabs(py - fy);
}

// A corner belongs to two sides and gets the lower number: the top right corner is the end of side
// 0, not the start of side 1. A point inside the rectangle gives -1.
int SideOf(const MapMercatorPoint& p, const MercatorRectangle& r)
{
    for (int side = 0; side < 4; ++side) {
        MapMercatorPoint from, to;
        MapClusterer::GetRectangleSide(r, side, from, to);
        if (PositionOnSide(p, from, to) >= 0)
            return side;
    }
    return -1;
}

// Whether the point lies on a segment of the polygon's rings.
bool OnPolygonBoundary(const MapPolygon& polygon, const MapMercatorPoint& p)
{
    const uint32_t n = polygon.GetPointCount();
    const int64_t x = p.GetX(), y = p.GetY();
    uint32_t start = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const bool end = MapPolygon::IsRingEnd(polygon.m_points[static_cast<int>(i)]) || i + 1 == n;
        const MapMercatorPoint a = polygon.GetPoint(i), b = polygon.GetPoint(end ? start : i + 1);
        const int64_t ax = a.GetX(), ay = a.GetY(), bx = b.GetX(), by = b.GetY();
        // The equation says that the point is on the line through a and b (cross product zero);
        // the range tests then limit it to the segment between them.
        if ((bx - ax) * (y - ay) == (by - ay) * (x - ax) && std::min(ax, bx) <= x && x <= std::max(ax, bx) &&
            std::min(ay, by) <= y && y <= std::max(ay, by))
            return true;
        // The next ring starts behind this one; its last segment must lead back to its own first
        // point and not to that of an earlier ring.
        if (end)
            start = i + 1;
    }
    return false;
}

// Twice the signed area of the ring points[first..last] (0 for a ring without area).
int64_t TwiceArea(const dbArray<DbMapPolygonPoint>& points, size_t first, size_t last)
{
    // Sums the cross products of neighbouring points, including the closing side. Example: (0,0),
    // (4,0), (0,3) gives 0 + 12 + 0 = 12, twice the area of 6. Leaving out the halving keeps the
    // result whole, so the test for zero is exact.
    int64_t sum = 0;
    for (size_t i = first; i <= last; ++i) {
        const DbMapPolygonPoint& a = points[i];
        const DbMapPolygonPoint& b = points[i == last ? first : i + 1];
        sum += int64_t(a.m_x) * b.m_y - int64_t(b.m_x) * a.m_y;
    }
    return sum;
}

// Writes the EPS picture of a ring that cannot be closed or takes a corner outside its polygon
// into the dump folder, and logs its name.
void ExportPicture(const std::string& epsName, const VyArray<MapPolygonLine>& lines, const MapPolygon& polygon,
                   const MercatorRectangle& rect, const MapMercatorPoint& point, const DbMapPolygon& ring)
{
    EpsExporter eps;
    const std::string name = PolyLineDump::Instance()->GetDumpFolder() + epsName;
    // The file is written only if the shapes could be added; if either step fails nothing is
    // logged and the caller goes on.
    if (eps.AddShapes(rect, lines, polygon, point, ring.m_geometry.data(), static_cast<int>(ring.m_geometry.size()),
                      nullptr) &&
        eps.Export(name))
        XLogger::Instance()->Log(kLogSplit, "  o additionally exported EPS graphic to %s.", name.c_str());
}

} // namespace

MapClusterer::MapClusterer() = default;
MapClusterer::~MapClusterer() = default;

// Each shape type keeps its zone in a different member; a shape that is neither edge nor polygon
// is read as a point.
uint32_t MapClusterer::ShapeExportZone(const MapShape& shape)
{
    switch (shape.GetShapeType()) {
    case MapShape::kEdge:
        return static_cast<const MapEdge&>(shape).m_identifier;
    case MapShape::kPolygon:
        return static_cast<const MapPolygon&>(shape).m_attributes[0];
    default:
        return static_cast<const MapPoint&>(shape).m_identifier;
    }
}

uint32_t MapClusterer::ExportZoneOf(uint32_t shapeIndex) const
{
    return ShapeExportZone(*(*m_shapes)[static_cast<int>(shapeIndex)]);
}

// Entries hold indices, not coordinates, so this works only while m_shapes refers to the list of
// the current run.
MapMercatorPoint MapClusterer::PointOf(const Entry& e) const
{
    return (*m_shapes)[static_cast<int>(e.m_shape)]->GetPoint(e.m_point);
}

// The sides run clockwise with y pointing up: top, right, bottom, left. Each ends where the next
// begins, and CutPolygon relies on this when it steps to side + 1 at a corner. Numbers beyond 3
// wrap round.
void MapClusterer::GetRectangleSide(const MercatorRectangle& r, int side, MapMercatorPoint& from, MapMercatorPoint& to)
{
    const MapMercatorPoint leftTop(r.m_left, r.m_top), rightTop(r.m_right, r.m_top);
    const MapMercatorPoint rightBottom(r.m_right, r.m_bottom), leftBottom(r.m_left, r.m_bottom);
    switch (side & 3) {
    case 0:
        from = leftTop;
        to = rightTop;
        break;
    case 1:
        from = rightTop;
        to = rightBottom;
        break;
    case 2:
        from = rightBottom;
        to = leftBottom;
        break;
    default:
        from = leftBottom;
        to = leftTop;
        break;
    }
}

uint32_t MapClusterer::CreateClusters(const VyArray<MapShape*>& shapes, uint32_t zoomLevel, uint32_t resolution)
{
    // Kept as a pointer for the whole recursion, so the list must not change until the run ends.
    // Counters and flags start afresh, which lets one object serve several zoom levels in turn.
    m_shapes = &shapes;
    m_zoomLevel = zoomLevel;
    m_resolution = resolution;
    m_clusterCount = 0;
    m_completeParts = 0;
    m_cutParts = 0;
    m_failed = false;
    m_countFull = false;

    // Points per zone, then one flat entry array per zone, in ascending zone order.
    std::map<uint32_t, size_t> pointsPerZone;
    for (int s = 0; s < shapes.GetSize(); ++s) {
        if (shapes[s] != nullptr)
            pointsPerZone[ExportZoneOf(static_cast<uint32_t>(s))] += shapes[s]->GetPointCount();
    }
    // Cluster numbers run on from zone to zone; the ordered map makes them follow the ascending
    // zone numbers.
    for (const auto& [zone, points] : pointsPerZone) {
        // A zone of shapes without points has no first entry from which to start its rectangle
        // below.
        if (points == 0)
            continue;
        std::vector<Entry> entries;
        entries.reserve(points);
        m_zonePolygons.clear();
        for (int s = 0; s < shapes.GetSize(); ++s) {
            const MapShape* shape = shapes[s];
            if (shape == nullptr || ExportZoneOf(static_cast<uint32_t>(s)) != zone)
                continue;
            const uint32_t n = shape->GetPointCount();
            for (uint32_t i = 0; i < n; ++i)
                entries.push_back(Entry{i, static_cast<uint32_t>(s)});
            // The box of every polygon with points is kept for the whole zone, because a polygon
            // may cover a cluster that holds none of its points and then has no entry there.
            if (shape->GetShapeType() == MapShape::kPolygon && n > 0) {
                const MapMercatorPoint p = shape->GetPoint(0);
                MercatorRectangle b(p.GetX(), p.GetY(), p.GetX(), p.GetY());
                for (uint32_t i = 1; i < n; ++i) {
                    const MapMercatorPoint q = shape->GetPoint(i);
                    b.m_left = std::min(b.m_left, q.GetX());
                    b.m_right = std::max(b.m_right, q.GetX());
                    b.m_bottom = std::min(b.m_bottom, q.GetY());
                    b.m_top = std::max(b.m_top, q.GetY());
                }
                m_zonePolygons.push_back(ZonePolygon{static_cast<uint32_t>(s), b});
            }
        }
        // BuildCluster writes this into the clusters, so it must be set before the recursion
        // starts.
        m_exportZone = zone;
        const MapMercatorPoint first = PointOf(entries[0]);
        MercatorRectangle r(first.GetX(), first.GetY(), first.GetX(), first.GetY());
        for (const Entry& e : entries) {
            const MapMercatorPoint p = PointOf(e);
            r.m_left = std::min(r.m_left, p.GetX());
            r.m_right = std::max(r.m_right, p.GetX());
            r.m_bottom = std::min(r.m_bottom, p.GetY());
            r.m_top = std::max(r.m_top, p.GetY());
        }
        // The recursion sorts and divides this array in place through pointers; it must not grow
        // from here on.
        BuildCluster(r, entries.data(), entries.size(), 0);
    }
    m_zonePolygons.clear();
    XLogger::Instance()->Log(kLogSplit, "MapClusterer: complete polygon parts: %d, cut polygon parts: %d",
                             static_cast<int>(m_completeParts), static_cast<int>(m_cutParts));
    return m_clusterCount;
}

// False means "no record", for two reasons: the polygon could not be cut, which counts as a
// failure of the run, or nothing of it is left in the rectangle, which is normal. The caller goes
// on in both cases.
bool MapClusterer::BuildPolygon(const MapPolygon& polygon, const std::vector<uint8_t>& marked,
                                const MercatorRectangle& rect, DbMapPolygon& out, uint32_t& complete, uint32_t& cut)
{
    if (!CutPolygon(polygon, marked, rect, out, complete, cut)) {
        Fail();
        return false;
    }
    return !out.m_geometry.empty();
}

// Builds the records in memory first and stores them only when the limits hold; otherwise they are
// dropped and the two halves build their own. A count of 0 is valid, as a polygon may still cover
// the rectangle.
void MapClusterer::BuildCluster(const MercatorRectangle& rect, Entry* entries, size_t count, int depth)
{
    if (count > kMaxPoints) {
        Split(rect, entries, count, depth);
        return;
    }
    XLogger* log = XLogger::Instance();
    // Split leaves the entries ordered by coordinate. Grouping by shape with ascending points is
    // what lets the loop below find runs, and it also makes 'handled' ascending for the binary
    // search.
    std::sort(entries, entries + count, [](const Entry& a, const Entry& b) {
        return a.m_shape != b.m_shape ? a.m_shape < b.m_shape : a.m_point < b.m_point;
    });
    const int64_t height = std::abs(static_cast<int64_t>(rect.m_top) - rect.m_bottom) + 1;
    const int32_t centre = static_cast<int32_t>(rect.m_bottom + height / 2);
    // The resolution is in metres, but Mercator units per metre grow with latitude, so the unit is
    // taken at the middle of the rectangle's height and differs between clusters. It is stored in
    // 16 bits and used as a divisor, hence the check that follows.
    const int32_t unit = MercatorPosition::MetresToMercator(static_cast<double>(centre), m_resolution);
    if (unit <= 0 || static_cast<uint32_t>(unit) > kMaxUnits) {
        log->Log(XLOG_ERROR,
                 "ERROR: MapClusterer: the cluster unit of %u m at y=%d is %d map units and cannot be stored "
                 "(zoom level %u).",
                 m_resolution, centre, unit, m_zoomLevel);
        Fail();
        return;
    }

    std::vector<DbMapEdge> edges;
    std::vector<DbMapPolygon> polygons;
    std::vector<DbMapPoint> points;
    std::vector<uint32_t> handled; // polygons with entries here, ascending
    uint32_t complete = 0;
    uint32_t cut = 0;
    for (size_t i = 0; i < count;) {
        const uint32_t s = entries[i].m_shape;
        const MapShape* shape = (*m_shapes)[static_cast<int>(s)];
        if (shape->GetShapeType() == MapShape::kEdge) {
            const MapEdge* edge = static_cast<const MapEdge*>(shape);
            size_t j = i + 1;
            // A run ends at a gap in the point numbers, so an edge that leaves the cluster and
            // comes back gives several records.
            while (j < count && entries[j].m_shape == s && entries[j].m_point == entries[j - 1].m_point + 1)
                ++j;
            // The run is extended by one point at each end, so that the line reaches into the
            // neighbouring cluster without a gap. Example: entries 3, 4, 5 of a ten-point edge
            // give points 2 to 6. At the ends of the edge there is nothing to add.
            const uint32_t from = entries[i].m_point > 0 ? entries[i].m_point - 1 : 0;
            const uint32_t last = edge->GetPointCount() - 1;
            const uint32_t to = entries[j - 1].m_point < last ? entries[j - 1].m_point + 1 : last;
            DbMapEdge record(static_cast<uint16_t>(edge->GetStyleKey()), edge->m_name.GetNarrow(),
                             edge->m_nameAttribute, static_cast<uint8_t>(edge->m_nameAttributeValue));
            record.m_geometry.reserve(to - from + 1);
            for (uint32_t k = from; k <= to; ++k) {
                const MapMercatorPoint p = edge->GetPoint(k);
                record.m_geometry.push_back(DbCoord(p.GetX(), p.GetY()));
            }
            edges.push_back(std::move(record));
            i = j;
        } else if (shape->GetShapeType() == MapShape::kPolygon) {
            const MapPolygon* polygon = static_cast<const MapPolygon*>(shape);
            // The marks are indexed by the polygon's own point numbers and say which points belong
            // to this cluster. The buffer is reused, so it is reset for each polygon.
            m_marked.assign(polygon->GetPointCount(), 0);
            while (i < count && entries[i].m_shape == s)
                m_marked[entries[i++].m_point] = 1;
            // Noted even if no record results, so that the search for covering polygons does not
            // cut the same polygon again.
            handled.push_back(s);
            DbMapPolygon record(polygon->m_category);
            if (BuildPolygon(*polygon, m_marked, rect, record, complete, cut))
                polygons.push_back(std::move(record));
        } else {
            const MapPoint* point = static_cast<const MapPoint*>(shape);
            DbMapPoint record(point->m_category, point->m_name.GetNarrow(), point->m_flag != 0);
            record.m_pos = DbCoord(point->m_position.GetX(), point->m_position.GetY());
            points.push_back(std::move(record));
            ++i;
        }
    }
    // Polygons that cover the cluster without a point in it, found by their bounding boxes.
    for (const ZonePolygon& z : m_zonePolygons) {
        if (!Overlaps(z.m_bounds, rect) || std::binary_search(handled.begin(), handled.end(), z.m_shape))
            continue;
        const MapPolygon* polygon = static_cast<const MapPolygon*>((*m_shapes)[static_cast<int>(z.m_shape)]);
        // The box only preselects. This test is needed because CutPolygon fills the whole
        // rectangle when it finds no outline in it, which would be wrong for a polygon that merely
        // passes nearby.
        if (!polygon->IntersectsRectangle(rect, false))
            continue;
        m_marked.assign(polygon->GetPointCount(), 0);
        DbMapPolygon record(polygon->m_category);
        if (BuildPolygon(*polygon, m_marked, rect, record, complete, cut)) {
            OnCoveringPolygon();
            polygons.push_back(std::move(record));
        }
    }

    // The stored rectangle comes from the records and not from rect, as edges reach beyond it by
    // their extra points and polygons may fill less of it.
    dbRectangle bounds;
    bool first = true;
    for (const DbMapEdge& e : edges)
        WidenBox(bounds, e.GetRect(), first);
    for (const DbMapPolygon& p : polygons)
        WidenBox(bounds, p.GetRect(), first);
    for (const DbMapPoint& p : points)
        WidenBox(bounds, p.GetRect(), first);
    // No record at all: the cluster is left out and takes no number. This is logged but does not
    // fail the run.
    if (first) {
        log->Log(kLogSplit, "Map Cluster is empty! left=%d bottom=%d right=%d top=%d", rect.m_left, rect.m_bottom,
                 rect.m_right, rect.m_top);
        return;
    }
    // Only the lower left corner is moved to a multiple of the unit. Width and height are measured
    // after that, so the limit includes what the shift adds.
    bounds.boundary[0] = static_cast<int32_t>(FloorTo(bounds.boundary[0], unit));
    bounds.boundary[1] = static_cast<int32_t>(FloorTo(bounds.boundary[1], unit));
    const int64_t w = static_cast<int64_t>(bounds.boundary[2]) - bounds.boundary[0];
    const int64_t h = static_cast<int64_t>(bounds.boundary[3]) - bounds.boundary[1];
    const bool tooWide = ExceedsUnits(w, unit) || ExceedsUnits(h, unit);
    std::vector<uint8_t> countries;
    // Only named edges count towards the country limit, each country code once.
    for (const DbMapEdge& e : edges) {
        if (!e.m_name.empty() && std::find(countries.begin(), countries.end(), e.m_countryCode) == countries.end())
            countries.push_back(e.m_countryCode);
    }
    const bool tooManyCountries = countries.size() > kMaxCountries;
    if (tooWide || tooManyCountries) {
        // Halving cannot help when one long edge segment is too wide by itself, as both its ends
        // stay in the record however small the rectangle gets. The depth also counts the splits
        // made for the number of points.
        if (depth >= kMaxDepth) {
            log->Log(XLOG_ERROR,
                     "ERROR: MapClusterer: no cluster of %d points at left=%d bottom=%d right=%d top=%d fits "
                     "(zoom level %u).",
                     static_cast<int>(count), rect.m_left, rect.m_bottom, rect.m_right, rect.m_top, m_zoomLevel);
            Fail();
            return;
        }
        if (tooWide)
            log->Log(kLogSplit, "Map Cluster (%d points) width (%d) or height (%d) exceeds limit (%d). Splitting.",
                     static_cast<int>(count), static_cast<int>(w), static_cast<int>(h),
                     static_cast<int>(static_cast<int64_t>(unit) * kMaxUnits));
        else
            log->Log(kLogSplit, "Map Cluster (%d points) holds named edges of %d countries (limit %d). Splitting.",
                     static_cast<int>(count), static_cast<int>(countries.size()), static_cast<int>(kMaxCountries));
        // Nothing has been inserted yet and the part counters are still local, so the halves start
        // clean and no polygon part is counted twice.
        Split(rect, entries, count, depth);
        return;
    }
    // The number of a cluster is stored in 16 bits. The run goes on past the limit, with further
    // clusters failing too, but the message is logged only once.
    if (m_clusterCount >= kMaxClusters) {
        if (!m_countFull)
            log->Log(XLOG_ERROR, "ERROR: MapClusterer: zoom level %u needs more than %u map clusters.", m_zoomLevel,
                     kMaxClusters);
        m_countFull = true;
        Fail();
        return;
    }
    m_completeParts += complete;
    m_cutParts += cut;
    DbMapCluster cluster(static_cast<uint8_t>(m_zoomLevel), static_cast<uint16_t>(m_clusterCount),
                         static_cast<int32_t>(m_exportZone));
    cluster.m_unitSize = static_cast<uint16_t>(unit);
    cluster.m_rect = bounds;
    // The records are inserted in the order made; the cluster lists them in the draw order of
    // DbMapCluster::SortElements (ranks ascending, equal ranks in the order made), sorted here on
    // the records in memory.
    auto list = [](const auto& records, auto& refs, auto rank) {
        std::vector<std::pair<uint32_t, size_t>> order;
        order.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            // References exist only after the insert, so refs first holds them in the order made.
            // Example: ranks 3, 1, 3 sort to the indices 1, 0, 2, and the cluster lists the second
            // record, then the first, then the third.
            refs.push_back(insert(records[i]));
            order.emplace_back(rank(records[i]), i);
        }
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Filled from a copy, since reordering refs in place would overwrite references still to
        // be read.
        auto sorted = refs;
        for (size_t i = 0; i < order.size(); ++i)
            sorted[i] = refs[order[i].second];
        refs = sorted;
    };
    list(edges, cluster.m_edges, [](const DbMapEdge& e) { return DbMapEdge::DrawRank(e.m_type); });
    list(polygons, cluster.m_polygons, [](const DbMapPolygon& p) { return DbMapPolygon::DrawRank(p.m_type); });
    list(points, cluster.m_points, [](const DbMapPoint& p) { return uint32_t(p.m_type); });
    // Last, because the cluster contains the references that the inserts above produced.
    insert(cluster);
    ++m_clusterCount;
}

// Divides at the median if there are too many points, and at the middle of the rectangle if it was
// the extent or the countries that did not fit. It cuts across the longer direction; a square is
// cut in y.
void MapClusterer::Split(const MercatorRectangle& rect, Entry* entries, size_t count, int depth)
{
    size_t mid = count / 2;
    // Rounding down to a multiple of the limit lets the lower part end in full clusters. Example
    // with a limit of 100: 350 entries give mid = 175, rounded to 100, and leave 250 for the upper
    // part.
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
        // The cut runs through the last point of the lower part. Points with the same coordinate
        // may fall on either side, which is allowed because both rectangles include the line.
        c = coord(entries[mid - 1]);
    } else {
        c = static_cast<int32_t>(onX ? rect.m_left + width / 2 : rect.m_bottom + height / 2);
        // Here the points may be unevenly spread, so one half can get none of them; it is built
        // all the same, for polygons that cover it.
        mid = 0;
        while (mid < count && coord(entries[mid]) <= c)
            ++mid;
    }
    // Both halves share the line c as a border. This keeps each entry inside the rectangle it is
    // built with, which CutPolygon asserts.
    MercatorRectangle low = rect;
    MercatorRectangle high = rect;
    if (onX) {
        low.m_right = c;
        high.m_left = c;
    } else {
        low.m_top = c;
        high.m_bottom = c;
    }
    // Sorts only its own part of the array, so the upper part is still intact when its turn comes.
    BuildCluster(low, entries, mid, depth + 1);
    BuildCluster(high, entries + mid, count - mid, depth + 1);
}

// Collects the pieces of the outline inside the rectangle, in the direction of their ring. Whole
// rings come out closed; the other pieces are open lines whose ends CutPolygon joins along the
// border.
void MapClusterer::ClipPolygon(const MapPolygon& polygon, const std::vector<uint8_t>& marked,
                               const MercatorRectangle& rect, VyArray<MapPolygonLine>& lines, uint32_t& complete,
                               uint32_t& cut)
{
    const uint32_t n = polygon.GetPointCount();
    // 1. Rings with entries.
    for (uint32_t first = 0; first < n;) {
        uint32_t ringFirst = 0, last = 0;
        const bool outer = polygon.GetRingRange(first, ringFirst, last);
        const uint32_t size = last - first + 1;
        uint32_t inRing = 0;
        for (uint32_t i = first; i <= last; ++i)
            inRing += marked[i] ? 1 : 0;
        // With every point in the cluster the ring needs no clipping. 'complete' and 'cut' count
        // rings, not lines: a ring cut into three lines adds one to 'cut'.
        if (inRing == size) {
            MapPolygonLine line;
            line.m_boundary = outer ? 1 : 0;
            line.m_closed = 1;
            for (uint32_t i = first; i <= last; ++i)
                line.m_points.Add(polygon.GetPoint(i));
            lines.Add(line);
            ++complete;
        } else if (inRing > 0) {
            ++cut;
            // Counts round the ring, so a run may pass from its last point to its first. Example:
            // marks 1,0,0,1,1 give start = 1 and one line of the points 2, 3, 4, 0, 1.
            auto at = [&](uint32_t k) { return first + k % size; };
            // Start behind an unmarked point, so that no run wraps past the start of the walk.
            uint32_t start = 0;
            // Ends before a full turn, as this branch has at least one unmarked point.
            while (marked[at(start)])
                ++start;
            for (uint32_t k = start + 1; k <= start + size; ++k) {
                if (!marked[at(k)])
                    continue;
                MapPolygonLine line;
                line.m_boundary = outer ? 1 : 0;
                line.m_points.Add(polygon.GetPoint(at(k - 1)));
                // Stops at the latest at the unmarked start point. That point, or another unmarked
                // one, closes the line below, and the outer loop then steps over it.
                while (marked[at(k)]) {
                    line.m_points.Add(polygon.GetPoint(at(k)));
                    ++k;
                }
                line.m_points.Add(polygon.GetPoint(at(k)));
                const int m = line.m_points.GetSize();
                // Only the first and last segments can leave the rectangle, as the points between
                // are marked. Clipping moves the two outer ends to the border, where the walk in
                // CutPolygon looks for them. With a single marked point both segments share it, so
                // each hands over only its outer end.
                MapMercatorLine head(line.m_points[0], line.m_points[1]);
                MapMercatorLine tail(line.m_points[m - 2], line.m_points[m - 1]);
                head.ClipToRectangle(rect);
                tail.ClipToRectangle(rect);
                line.m_points[0] = head.m_p1;
                line.m_points[m - 1] = tail.m_p2;
                // Three points make two segments that meet in the middle point anyway, so the test
                // starts at four. If the clipped ends cross, the line is still used; this is just
                // a warning.
                if (m > 3 && (MapMercatorLine(line.m_points[0], line.m_points[1])
                                  .Intersect(MapMercatorLine(line.m_points[m - 2], line.m_points[m - 1])) &
                              kRelCrossing))
                    XLogger::Instance()->Log(
                        kLogClip, "WARNING: CohenSuthernland Clipping possibly flipped polygon orientation.");
                lines.Add(line);
            }
        }
        first = last + 1;
    }
    // 2. Segments passing through the rectangle without an entry at either end.
    for (uint32_t first = 0; first < n;) {
        uint32_t ringFirst = 0, last = 0;
        const bool outer = polygon.GetRingRange(first, ringFirst, last);
        for (uint32_t i = first; i <= last; ++i) {
            const uint32_t j = i == last ? first : i + 1;
            // Segments with a marked end are already part of a run above; i == j is a ring of a
            // single point.
            if (marked[i] || marked[j] || i == j)
                continue;
            MapMercatorLine segment(polygon.GetPoint(i), polygon.GetPoint(j));
            const MercatorRectangle box = segment.GetBoundingRect();
            if (!Overlaps(box, rect))
                continue;
            segment.ClipToRectangle(rect);
            // Overlapping boxes do not prove a crossing. Example: for the rectangle 0..10 the
            // segment (-4,8) to (4,16) has an overlapping box but passes outside the top left
            // corner. A segment that only touches a corner shrinks to one point and is dropped as
            // well.
            if (!rect.Contains(segment.m_p1.GetX(), segment.m_p1.GetY()) ||
                !rect.Contains(segment.m_p2.GetX(), segment.m_p2.GetY()) || segment.m_p1 == segment.m_p2)
                continue;
            MapPolygonLine line;
            line.m_boundary = outer ? 1 : 0;
            line.m_points.Add(segment.m_p1);
            line.m_points.Add(segment.m_p2);
            lines.Add(line);
        }
        first = last + 1;
    }
}

// Joins the clipped lines into closed rings: from the end of a line it follows the border
// clockwise to the nearest start of an unused line, adding the corners it passes, until it is back
// at the first line. On false, out may hold unfinished rings and must be discarded.
bool MapClusterer::CutPolygon(const MapPolygon& polygon, const std::vector<uint8_t>& marked,
                              const MercatorRectangle& rect, DbMapPolygon& out, uint32_t& complete, uint32_t& cut)
{
    XLogger* log = XLogger::Instance();
    const uint32_t n = polygon.GetPointCount();
    for (uint32_t i = 0; i < n; ++i) {
        // ClipPolygon copies marked points unclipped, so one outside would carry the ring beyond
        // the cluster.
        if (marked[i] && !rect.Contains(polygon.GetPoint(i).GetX(), polygon.GetPoint(i).GetY()))
            AssertionFailed(kMapClustererSource, 330);
    }
    VyArray<MapPolygonLine> lines;
    ClipPolygon(polygon, marked, rect, lines, complete, cut);

    // The artificial flag belongs to the side that starts at the point: it is set at corners and
    // at the end of a line, where the ring goes on along the border. If the next line starts at
    // that same point, its flag replaces the old one, as a real side follows. An end point is not
    // merged, because it belongs to the ring before.
    auto add = [&out](const MapMercatorPoint& p, bool artificial) {
        if (!out.m_geometry.empty() && !out.m_geometry.back().m_isEndPoint && out.m_geometry.back().m_x == p.GetX() &&
            out.m_geometry.back().m_y == p.GetY()) {
            out.m_geometry.back().m_isArtificial = artificial; // the same point once
            return;
        }
        out.m_geometry.push_back(DbMapPolygonPoint(p, artificial, false));
    };
    auto cannotClose = [&](const char* dumpName, const char* epsName, const MapMercatorPoint& at) {
        log->Log(XLOG_ERROR,
                 "ERROR: MapClusterer: a clipped ring of polygon (type=%d) cannot be closed at %d / %d "
                 "(cluster left=%d bottom=%d right=%d top=%d, zoom level %u).",
                 static_cast<int>(polygon.m_category), at.GetX(), at.GetY(), rect.m_left, rect.m_bottom, rect.m_right,
                 rect.m_top, m_zoomLevel);
        PolyLineDump::Instance()->Dump(MrString(dumpName), lines, &polygon, rect);
        if (epsName != nullptr)
            ExportPicture(epsName, lines, polygon, rect, at, out);
        return false;
    };

    std::vector<uint8_t> used(static_cast<size_t>(lines.GetSize()), 0);
    bool outerLines = false;
    bool openHoles = false;
    // Needed after the loop, when the lines are used up, to tell whether the border of the cluster
    // still has to be drawn as a ring.
    for (int l = 0; l < lines.GetSize(); ++l) {
        outerLines = outerLines || lines[l].m_boundary != 0;
        openHoles = openHoles || (lines[l].m_boundary == 0 && !lines[l].m_closed);
    }
    for (int l = 0; l < lines.GetSize(); ++l) {
        // Complete rings are copied as they are, with no artificial side.
        if (lines[l].m_closed) {
            const MapMercatorPolyLine& points = lines[l].m_points;
            for (int k = 0; k < points.GetSize(); ++k)
                out.m_geometry.push_back(DbMapPolygonPoint(points[k], false, k + 1 == points.GetSize()));
            used[static_cast<size_t>(l)] = 1;
            continue;
        }
        if (used[static_cast<size_t>(l)])
            continue;
        // Line l is not marked as used yet: the walk has to find it again, and that is how it
        // knows that the ring is closed.
        int current = l;
        const size_t ringStart = out.m_geometry.size();
        for (;;) {
            const MapMercatorPolyLine& points = lines[current].m_points;
            for (int k = 0; k < points.GetSize(); ++k)
                add(points[k], k + 1 == points.GetSize());
            MapMercatorPoint at = points[points.GetSize() - 1];
            // A line that does not end on the border gives the walk no place to start.
            int side = SideOf(at, rect);
            if (side < 0)
                return cannotClose("border01.csv", nullptr, at);
            int found = -1;
            for (int walked = 0;; ++walked) {
                MapMercatorPoint from, to;
                GetRectangleSide(rect, side, from, to);
                const int64_t start = PositionOnSide(at, from, to);
                int64_t best = -1;
                for (int c = 0; c < lines.GetSize(); ++c) {
                    if (used[static_cast<size_t>(c)] || lines[c].m_closed)
                        continue;
                    const int64_t pos = PositionOnSide(lines[c].m_points[0], from, to);
                    // Equal positions pass, so a line that starts exactly where the current one
                    // ends is joined at once. Example: with the current end at position 4, starts
                    // at 2, 7 and 9 leave 7 and 9, and 7 is nearer.
                    if (pos < start)
                        continue; // not on this side, or behind the current point
                    const int64_t d = MapMercatorLine::SquaredLength(at, lines[c].m_points[0]);
                    if (found < 0 || d < best) {
                        found = c;
                        best = d;
                    }
                }
                if (found >= 0)
                    break;
                // A full turn looks at five sides, since the first is met again when walked is 4;
                // only then do starts behind the current end come within reach.
                if (walked >= kMaxSidesWalked)
                    return cannotClose("border02.csv", "border02.eps", at);
                // The side has no further line, so the ring turns the corner. The corner is added
                // before the check below, which reports but does not remove it.
                add(to, true);
                // Walking along the border should stay within the polygon. A corner that is
                // neither inside nor on its outline is logged with dump and picture, and the ring
                // is still completed.
                if (!polygon.ContainsPoint(to) && !OnPolygonBoundary(polygon, to)) {
                    const MrString dump = PolyLineDump::Instance()->NextFileName();
                    const bool dumped = PolyLineDump::Instance()->Dump(dump, lines, &polygon, rect);
                    const std::string name = dump.ToUtf8();
                    log->Log(kLogSplit,
                             "MapClusterer: Polygon (type=%d) @ %d / %d takes border point outside area (see log %s)!",
                             static_cast<int>(polygon.m_category), to.GetX(), to.GetY(),
                             dumped ? name.c_str() : "empty");
                    ExportPicture(name.substr(0, name.size() - 3) + "eps", lines, polygon, rect, to, out);
                }
                // The corner is position 0 of the next side, so every start on that side is now
                // ahead.
                at = to;
                side = (side + 1) & 3;
            }
            if (found == l) {
                // The ring closes on its first point; a last point equal to it is dropped.
                const size_t ringSize = out.m_geometry.size() - ringStart;
                const DbMapPolygonPoint& head = out.m_geometry[ringStart];
                if (ringSize > 3 && out.m_geometry.back().m_x == head.m_x && out.m_geometry.back().m_y == head.m_y)
                    out.m_geometry.pop_back();
                out.m_geometry.back().m_isEndPoint = true;
                // A piece that only touches the cluster along its border draws nothing.
                if (out.m_geometry.size() - ringStart < 3 ||
                    TwiceArea(out.m_geometry, ringStart, out.m_geometry.size() - 1) == 0)
                    out.m_geometry.resize(ringStart);
                used[static_cast<size_t>(l)] = 1;
                break;
            }
            // Taken at once, so no later search can join the same line a second time.
            used[static_cast<size_t>(found)] = 1;
            current = found;
        }
    }
    // Without outer lines the outer ring does not enter the cluster, and a cut hole would already
    // have brought in the border through its walk. Complete holes do not prevent this: they are in
    // out already and need the rectangle around them. A ring dropped for lack of area leaves
    // outerLines set, so a polygon that only touches the cluster does not fill it.
    if (!outerLines && !openHoles) {
        // The cluster lies inside the polygon.
        out.m_geometry.push_back(DbMapPolygonPoint(rect.m_left, rect.m_top, true, false));
        out.m_geometry.push_back(DbMapPolygonPoint(rect.m_right, rect.m_top, true, false));
        out.m_geometry.push_back(DbMapPolygonPoint(rect.m_right, rect.m_bottom, true, false));
        out.m_geometry.push_back(DbMapPolygonPoint(rect.m_left, rect.m_bottom, true, true));
    }
    return true;
}

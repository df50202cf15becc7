// Operations of the map drawing and TMC location records, and the rectangle-centre orders of
// the R-tree builder.

#include <algorithm>
#include <cstdlib>

#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPoint.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/RectCenterCompare.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Tailor/AssertionHandler.h"

namespace {
// The first point seeds all four bounds, so no sentinel values are needed. An empty array has no
// such seed and is reported under the caller's source name and line.
template <class Points> dbRectangle PointsRect(const Points& points, const char* source, int line)
{
    if (points.empty()) {
        AssertionFailed(source, line);
        return {};
    }
    int32_t lx = points[0].m_x, hx = lx, ly = points[0].m_y, hy = ly;
    for (const auto& p : points) {
        lx = std::min(lx, p.m_x);
        hx = std::max(hx, p.m_x);
        ly = std::min(ly, p.m_y);
        hy = std::max(hy, p.m_y);
    }
    return dbRectangle(lx, ly, hx, hy);
}

// qsort passes addresses of array elements, which here are references, so both records are loaded
// again for every comparison. Equal ranks return 0, and qsort leaves the order of such elements
// unspecified.
template <class T, class RankOf> int CompareRanks(const void* a, const void* b, RankOf rank)
{
    T x, y;
    load(*static_cast<const dbReference<T>*>(a), x);
    load(*static_cast<const dbReference<T>*>(b), y);
    const uint32_t rx = rank(x), ry = rank(y);
    return rx < ry ? -1 : rx > ry ? 1 : 0;
}

// qsort moves elements as raw bytes, so R has to be a plain value that survives this.
template <class R> void SortRefs(dbArray<R>& refs, int (*compare)(const void*, const void*))
{
    if (refs.size() > 1)
        std::qsort(refs.data(), refs.size(), sizeof(R), compare);
}

// Tests the 64-bit value directly, because narrowing it to int could lose the sign: 4294967296
// would become 0.
int Sign(int64_t d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}
} // namespace

dbRectangle DbMapPoint::GetRect() const
{
    return dbRectangle(m_pos.m_x, m_pos.m_y, m_pos.m_x, m_pos.m_y);
}

int DbMapPoint::CompareByType(const void* a, const void* b)
{
    return CompareRanks<DbMapPoint>(a, b, [](const DbMapPoint& p) { return uint32_t(p.m_type); });
}

dbRectangle DbMapPolygon::GetRect() const
{
    return PointsRect(m_geometry, "DbMapPolygon", 64);
}

uint32_t DbMapPolygon::DrawRank(uint16_t type)
{
    // Indexed by type: 8 to 11 move up one rank to 9 to 12, which frees rank 8 for type 12. Types
    // from 13 on rank as themselves, so no two types share a rank.
    static const uint32_t kRanks[13] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 8};
    return type <= 12 ? kRanks[type] : type;
}

int DbMapPolygon::CompareByDrawOrder(const void* a, const void* b)
{
    return CompareRanks<DbMapPolygon>(a, b, [](const DbMapPolygon& p) { return DrawRank(p.m_type); });
}

dbRectangle DbMapEdge::GetRect() const
{
    return PointsRect(m_geometry, "DbMapEdge", 68);
}

uint32_t DbMapEdge::DrawRank(uint16_t type)
{
    if (type / 8 == 14)
        return 0;
    if (type / 8 == 15)
        return 1;
    // The offset keeps the remaining types behind ranks 0 and 1: type 0 gets 100, type 5 gets 105.
    return uint32_t(type) + 100;
}

int DbMapEdge::CompareByDrawOrder(const void* a, const void* b)
{
    return CompareRanks<DbMapEdge>(a, b, [](const DbMapEdge& e) { return DrawRank(e.m_type); });
}

// Only the references change places; the records they point to are read, not modified.
void DbMapCluster::SortElements()
{
    SortRefs(m_edges, &DbMapEdge::CompareByDrawOrder);
    SortRefs(m_polygons, &DbMapPolygon::CompareByDrawOrder);
    SortRefs(m_points, &DbMapPoint::CompareByType);
}

// The rectangle already held takes part in the union, so it must be meaningful beforehand.
void DbLocationId::UniteRect(const dbRectangle& r)
{
    m_rect = dbRectangle(std::min(m_rect.lowX(), r.lowX()), std::min(m_rect.lowY(), r.lowY()),
                         std::max(m_rect.highX(), r.highX()), std::max(m_rect.highY(), r.highY()));
}

int CompareRectCenterX(const dbRectangle& a, const dbRectangle& b)
{
    // Widened before subtracting, since the extent can exceed 32 bits: from -2000000000 to
    // 2000000000 it is 4000000000, giving centre 0.
    const int64_t ca = a.lowX() + (int64_t(a.highX()) - a.lowX()) / 2;
    const int64_t cb = b.lowX() + (int64_t(b.highX()) - b.lowX()) / 2;
    return Sign(ca - cb);
}

// Equal Y centres compare as 0 even when the X centres differ.
int CompareRectCenterY(const dbRectangle& a, const dbRectangle& b)
{
    const int64_t ca = a.lowY() + (int64_t(a.highY()) - a.lowY()) / 2;
    const int64_t cb = b.lowY() + (int64_t(b.highY()) - b.lowY()) / 2;
    return Sign(ca - cb);
}

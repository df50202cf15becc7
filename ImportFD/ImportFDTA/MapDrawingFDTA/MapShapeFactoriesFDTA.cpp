#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapShapeFactoriesFDTA.h"

#include <algorithm>

#include "VyCommon/MercatorGeometry.h"

bool MapPolygonFactoryFDTA::CanMerge(AreaFeatureProxyFD& a, AreaFeatureProxyFD& b)
{
    if (!MapPolygonFactoryFD::CanMerge(a, b))
        return false;
    const dbRectangle& ra = a.m_cursor.get()->m_rect;
    const dbRectangle& rb = b.m_cursor.get()->m_rect;
    const int32_t cx = static_cast<int32_t>((int64_t(ra.lowX()) + ra.highX()) / 2);
    const int32_t cy = static_cast<int32_t>((int64_t(ra.lowY()) + ra.highY()) / 2);
    const int64_t d = MercatorPosition::MetresToMercator(cy, kMergeDistanceMetres);
    const int64_t xmin = std::min(rb.lowX(), rb.highX()), xmax = std::max(rb.lowX(), rb.highX());
    const int64_t ymin = std::min(rb.lowY(), rb.highY()), ymax = std::max(rb.lowY(), rb.highY());
    return cx - d <= xmax && xmin <= cx + d && cy + d >= ymin && ymax >= cy - d;
}

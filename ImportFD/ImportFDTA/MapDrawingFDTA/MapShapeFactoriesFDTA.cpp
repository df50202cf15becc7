/*
 * Adds to the shared merge facts the square within which another area may join this one's group.
 */
#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapShapeFactoriesFDTA.h"

#include "VyCommon/MercatorGeometry.h"

MapPolygonFactoryFD::MergeFacts MapPolygonFactoryFDTA::MergeFactsOf(AreaFeatureProxyFD& area)
{
    MergeFacts facts = MapPolygonFactoryFD::MergeFactsOf(area);
    const DbAreaFeature* record = area.m_cursor.get();
    if (record == nullptr)
        return facts;
    // The square around the centre of the rectangle.
    const dbRectangle& r = record->m_rect;
    // Summed in 64 bits, since 2000000000 + 2100000000 would overflow 32 bits although the centre,
    // 2050000000, fits.
    const int32_t cx = static_cast<int32_t>((int64_t(r.lowX()) + r.highX()) / 2);
    const int32_t cy = static_cast<int32_t>((int64_t(r.lowY()) + r.highY()) / 2);
    // Mercator scale changes with latitude, hence the centre's y.
    const int64_t d = MercatorPosition::MetresToMercator(cy, kMergeDistanceMetres);
    facts.m_near = true;
    facts.m_reachLow[0] = cx - d;
    facts.m_reachLow[1] = cy - d;
    facts.m_reachHigh[0] = cx + d;
    facts.m_reachHigh[1] = cy + d;
    return facts;
}

#include "ImportFD/ImportFDNT/MapDrawingFDNT/MapShapeFactoriesFDNT.h"

#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "Tailor/AssertionHandler.h"

bool MapPolygonFactoryFDNT::CanMerge(AreaFeatureProxyFD& a, AreaFeatureProxyFD& b)
{
    if (!MapPolygonFactoryFD::CanMerge(a, b))
        return false;
    auto* na = dynamic_cast<AreaFeatureProxyFDNT*>(&a);
    auto* nb = dynamic_cast<AreaFeatureProxyFDNT*>(&b);
    if (na == nullptr || nb == nullptr) {
        AssertionFailed("MapPolygonFactoryFDNT", 446);
        return false;
    }
    const DbAreaFeature* ra = a.m_cursor.get();
    const DbAreaFeature* rb = b.m_cursor.get();
    switch (ra->m_featureClassCode) {
    case 3110:
    case 9055:
    case 9057:
        break;
    case 4310: {
        const ValidInt& wa = na->GetAttributeWT();
        const ValidInt& wb = nb->GetAttributeWT();
        if ((wa.IsValid() ? wa.Value() : 0) != (wb.IsValid() ? wb.Value() : 0))
            return false;
        break;
    }
    default:
        return false;
    }
    // One dataset section: the upper half of the combined feature ids.
    return (uint64_t(ra->m_combinedAreaFeatureId) >> 32) == (uint64_t(rb->m_combinedAreaFeatureId) >> 32);
}

MapPoint* MapPointFactoryFDNT::CreatePoint(const dbReference<DbPointFeature>& ref)
{
    DbPointFeature point;
    if (!load(ref, point))
        return nullptr;
    if (point.m_featureClassCode != 8000) {
        AssertionFailed("MapPointFactoryFDNT", 70);
        return nullptr;
    }
    MapPoint* p = new MapPoint(kJunctionCategory, static_cast<uint32_t>(point.m_exportZone), MrString(""), 0);
    p->m_position.SetX(point.m_rect.lowX());
    p->m_position.SetY(point.m_rect.lowY());
    return p;
}

/*
 * Works out which Navteq areas may be drawn as one group and makes map points from point features.
 * The area's facts come from the shared factory first and then get a merge key or the mark that
 * keeps the area alone.
 */
#include "ImportFD/ImportFDNT/MapDrawingFDNT/MapShapeFactoriesFDNT.h"

#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "Tailor/AssertionHandler.h"

MapPolygonFactoryFD::MergeFacts MapPolygonFactoryFDNT::MergeFactsOf(AreaFeatureProxyFD& area)
{
    MergeFacts facts = MapPolygonFactoryFD::MergeFactsOf(area);
    const DbAreaFeature* record = area.m_cursor.get();
    // Without a current record the shared facts go back unchanged, with no key set here.
    if (record == nullptr)
        return facts;
    auto* typed = dynamic_cast<AreaFeatureProxyFDNT*>(&area);
    if (typed == nullptr) {
        AssertionFailed("MapPolygonFactoryFDNT", 446);
        facts.m_alone = true;
        return facts;
    }
    // One dataset section: the upper half of the combined feature id; water of one "WT" (none
    // reads as 0).
    const uint64_t section = uint64_t(record->m_combinedAreaFeatureId) >> 32;
    switch (record->m_featureClassCode) {
    case 3110:
    case 9055:
    case 9057:
        facts.m_key = section << 32;
        break;
    case 4310: {
        const ValidInt& wt = typed->GetAttributeWT();
        // The shift binds tighter than the or: section 5 with "WT" 2 gives 0x500000002, so the
        // same water in section 6 has another key.
        facts.m_key = section << 32 | uint32_t(wt.IsValid() ? wt.Value() : 0);
        break;
    }
    default:
        facts.m_alone = true;
        break;
    }
    return facts;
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

#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapShapeFactoriesFDTA.h"

#include <algorithm>
#include <memory>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/XLogger.h"

namespace {
constexpr uint32_t kLogArea = 0x10000040;
constexpr uint32_t kLogConfiguration = 0x10000800;
const char* const kEdgeSource = "MapEdgeFactoryFDTA";
const char* const kPolygonSource = "MapPolygonFactoryFDTA";

struct ClassCategory {
    int32_t featureClass;
    uint32_t category;
};
// 4310 (water) is decided by its "WT".
constexpr ClassCategory kAreaCategories[] = {{3110, 9},  {7110, 1}, {7120, 10}, {7170, 8}, {7180, 11}, {7383, 2},
                                             {9387, 10}, {9710, 12}, {9715, 1}, {9732, 2}, {9776, 0}};
} // namespace

MapEdge* MapEdgeFactoryFDTA::CreateEdge(const dbReference<DbLineFeature>& ref)
{
    if (m_usedLineFeatures == nullptr)
        AssertionFailed(kEdgeSource, 58);
    m_edge = nullptr;
    LineFeatureProxyFD* proxy = LineProxy();
    auto* ta = dynamic_cast<LineFeatureProxyFDTA*>(proxy);
    if (ta != nullptr && !m_lookupSet) {
        // The country of an ISO code is asked of the country table once.
        ta->SetCountryCodeLookup([this](const std::string& iso3) {
            auto [at, made] = m_countries.try_emplace(iso3, 0);
            if (made)
                at->second = static_cast<int>(DbCountryCode::GetIdByISO3Code(iso3));
            return at->second;
        });
        m_lookupSet = true;
    }
    const DbLineFeature* line = proxy != nullptr ? proxy->SelectAt(ref) : nullptr;
    if (line == nullptr)
        return nullptr;
    const uint32_t zone = static_cast<uint32_t>(line->m_exportZone);
    switch (line->m_featureClassCode) {
    case 4110:
    case 4130: {
        m_edge = new MapEdge(static_cast<uint16_t>(proxy->GetDrawingCategory()), zone);
        m_edge->m_flag1 = line->m_generalAttributes.m_tollRoad ? 1 : 0;
        m_edge->m_flag2 = line->m_generalAttributes.m_laneCategory;
        uint8_t nameType = 0;
        m_edge->m_name = proxy->GetRouteNumber(nameType);
        m_edge->m_nameAttribute = nameType;
        m_edge->m_nameAttributeValue = proxy->GetCountryId();
        CreateNamedChainedEdge(ref);
        break;
    }
    case 1199: {
        VyArrayExtL<unsigned char>& types = proxy->GetBoundingLineKinds();
        if (types.GetSize() != 1)
            AssertionFailed(kEdgeSource, 99);
        if (types.GetSize() == 0)
            return nullptr; // a bounding line without a type draws nothing
        if (types[0] > 1) {
            AssertionFailed(kEdgeSource, 120);
            return nullptr;
        }
        m_edge = new MapEdge(types[0] == 0 ? 9 : 11, zone);
        CreateChainedEdge(ref);
        break;
    }
    case 4210:
        m_edge = new MapEdge(8, zone);
        CreateChainedEdge(ref);
        break;
    case 4310:
        m_edge = new MapEdge(10, zone);
        AddLineFeature(ref);
        break;
    default:
        AssertionFailed(kEdgeSource, 143);
        return nullptr;
    }
    MapEdge* edge = m_edge;
    m_edge = nullptr;
    return edge;
}

bool MapPolygonFactoryFDTA::GetDrawingCategory(AreaFeatureProxyFD& proxy, uint32_t& category)
{
    const DbAreaFeature* area = proxy.m_cursor.get();
    if (area == nullptr)
        return false;
    XLogger* log = XLogger::Instance();
    const uint32_t featureClass = static_cast<uint32_t>(area->m_featureClassCode);
    if (area->m_featureClassCode == 4310) {
        const uint32_t id = static_cast<uint32_t>(area->m_combinedAreaFeatureId);
        auto* ta = dynamic_cast<AreaFeatureProxyFDTA*>(&proxy);
        const ValidInt wt = ta != nullptr ? ta->GetAttributeWT() : ValidInt();
        if (!wt.IsValid()) {
            log->Log(kLogArea,
                     "MapPolygonFactoryFDTA::GetDrawingCategory: No attribute WATER_ELEMENT_TYPE in area feature %u: "
                     "afcc %u",
                     id, featureClass);
            return false;
        }
        switch (wt.Value()) {
        case 0:
        case 7:
            category = 5;
            return true;
        case 1:
            category = 3;
            return true;
        case 2:
            category = 4;
            return true;
        default:
            log->Log(kLogArea,
                     "MapPolygonFactoryFDTA::GetDrawingCategory: Invalid WATER_ELEMENT_TYPE %d in area feature %u: "
                     "afcc %u",
                     int(wt.Value()), id, featureClass);
            return false;
        }
    }
    for (const ClassCategory& c : kAreaCategories)
        if (c.featureClass == area->m_featureClassCode) {
            category = c.category;
            return true;
        }
    log->Log(kLogConfiguration, "MapPolygonFactoryFDTA::GetDrawingCategory: Not configured area feature class %u.",
             featureClass);
    return false;
}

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

void MapPolygonFactoryFDTA::CreatePolygons(const AreaFeatureList& areas, uint32_t first, uint32_t last,
                                           VyArray<MapPolygon*>& out)
{
    if (first > last || last >= static_cast<uint32_t>(areas.GetSize()))
        return;
    std::unique_ptr<AreaFeatureProxyFD> proxy = MapFeatureProxies::CreateAreaProxy(m_featureProxyFactory);
    if (proxy == nullptr)
        return;
    uint32_t category = 0;
    bool found = false;
    for (uint32_t i = first; i <= last && !found; ++i) {
        found = proxy->SelectAt(areas[static_cast<int>(i)]) != nullptr && GetDrawingCategory(*proxy, category);
        if (i == first && !found)
            AssertionFailed(kPolygonSource, 79);
    }
    if (!found)
        return; // no area of the group has a category: nothing to draw
    BuildPolygons(areas, first, last, static_cast<uint16_t>(category), out);
}

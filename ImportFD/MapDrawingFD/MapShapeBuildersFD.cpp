/*
 * Turns GDF line features into map edges and groups of area features into map polygons, with the
 * flavour class supplying the tables and proxy types. An edge starts from the line under the
 * proxy's cursor: its feature class picks a rule, the rule makes the MapEdge in m_edge, and the
 * chaining calls follow. A polygon group first settles on one category, then goes as a whole to
 * BuildPolygons.
 */
#include "ImportFD/MapDrawingFD/MapShapeBuildersFD.h"

#include <memory>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "ImportFD/ImportFDNT/MapDrawingFDNT/MapShapeFactoriesFDNT.h"
#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapShapeFactoriesFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
constexpr uint32_t kLogArea = 0x10000040;
constexpr int32_t kMapShapeBuildersFDWater = 4310;
} // namespace

using MapShapeBuildersFD::EdgeClass;
using MapShapeBuildersFD::EdgeWay;

// Returns a new edge that the caller takes over, or null. m_edge must be set before the chaining
// calls, which are passed only the line's reference.
template <class Flavour> MapEdge* MapEdgeBuilderFD<Flavour>::CreateEdge(const dbReference<DbLineFeature>& ref)
{
    if (m_usedLineFeatures == nullptr)
        AssertionFailed(Flavour::kEdgeSource, Flavour::kUsedMapLine);
    // Cleared before the guard exists, so that a return before any edge is made deletes a null
    // pointer, which does nothing.
    m_edge = nullptr;
    // The edge being built is the factory's until it is handed out: a read that fails on the way
    // (bad data in the GDF database) drops it with the failure.
    struct DropUnfinished {
        // A reference to m_edge, not a copy: the guard sees the edge assigned later and also the
        // null stored on success.
        MapEdge*& edge;
        ~DropUnfinished()
        {
            delete edge;
            edge = nullptr;
        }
    } drop{m_edge};
    LineFeatureProxyFD* proxy = LineProxy();
    auto* typed = dynamic_cast<typename Flavour::Line*>(proxy);
    // The lookup captures this builder and fills its m_countries, so it must not be called once
    // the builder is gone. With a proxy of another type the flag stays false and the next call
    // tries again.
    if (typed != nullptr && !m_lookupSet) {
        // The country of an ISO code is asked of the country table once.
        Flavour::UseCountryLookup(*typed, [this](const std::string& iso3) {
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
    // A class missing from the table keeps kNone and ends in the assertion below. The loop does
    // not stop at a match, so the last row of a class listed twice would win.
    EdgeClass rule{line->m_featureClassCode, EdgeWay::kNone, 0};
    for (const EdgeClass& c : Flavour::kEdgeClasses)
        if (c.featureClass == line->m_featureClassCode)
            rule = c;
    switch (rule.way) {
    case EdgeWay::kNamedRoad: {
        m_edge = new MapEdge(static_cast<uint16_t>(proxy->GetDrawingCategory()), zone);
        m_edge->m_flag1 = line->m_generalAttributes.m_tollRoad ? 1 : 0;
        m_edge->m_flag2 = line->m_generalAttributes.m_laneCategory;
        uint8_t nameType = 0;
        // The name type is passed into this call, so it is copied to the edge only afterwards.
        m_edge->m_name = proxy->GetRouteNumber(nameType);
        m_edge->m_nameAttribute = nameType;
        m_edge->m_nameAttributeValue = proxy->GetCountryId();
        CreateNamedChainedEdge(ref);
        break;
    }
    case EdgeWay::kBounding: {
        VyArrayExtL<unsigned char>& types = proxy->GetBoundingLineKinds();
        if (!Flavour::TypeCountOk(types.GetSize()))
            AssertionFailed(Flavour::kEdgeSource, Flavour::kTypeCountLine);
        if (types.GetSize() == 0)
            return nullptr; // a bounding line without a type draws nothing
        // The values are unsigned, so this refuses everything but 0 and 1, and one test is enough
        // to choose the category below.
        if (types[0] > 1) {
            AssertionFailed(Flavour::kEdgeSource, Flavour::kTypeLine);
            return nullptr;
        }
        m_edge = new MapEdge(types[0] == 0 ? 9 : 11, zone);
        CreateChainedEdge(ref);
        break;
    }
    case EdgeWay::kChained:
        m_edge = new MapEdge(rule.category, zone);
        CreateChainedEdge(ref);
        break;
    case EdgeWay::kSingle:
        m_edge = new MapEdge(rule.category, zone);
        AddLineFeature(ref);
        break;
    case EdgeWay::kNone:
        AssertionFailed(Flavour::kEdgeSource, Flavour::kClassLine);
        return nullptr;
    }
    // The pointer is copied out and m_edge cleared before returning; otherwise the guard would
    // delete the edge just handed to the caller.
    MapEdge* edge = m_edge;
    m_edge = nullptr;
    return edge;
}

// Writes category only when it returns true. An area missing under the cursor gives false without
// a log line.
template <class Flavour>
bool MapPolygonBuilderFD<Flavour>::GetDrawingCategory(AreaFeatureProxyFD& proxy, uint32_t& category)
{
    const DbAreaFeature* area = proxy.m_cursor.get();
    if (area == nullptr)
        return false;
    XLogger* log = XLogger::Instance();
    const uint32_t featureClass = static_cast<uint32_t>(area->m_featureClassCode);
    // Both outcomes return inside this branch, so a row for the water class in kAreaCategories
    // would have no effect.
    if (area->m_featureClassCode == kMapShapeBuildersFDWater) {
        const uint32_t id = static_cast<uint32_t>(area->m_combinedAreaFeatureId);
        auto* typed = dynamic_cast<typename Flavour::Area*>(&proxy);
        const ValidInt wt = typed != nullptr ? typed->GetAttributeWT() : ValidInt();
        if (!wt.IsValid()) {
            log->Log(kLogArea, "%s::GetDrawingCategory: No attribute WATER_ELEMENT_TYPE in area feature %u: afcc %u",
                     Flavour::kPolygonSource, id, featureClass);
            return false;
        }
        for (const MapShapeBuildersFD::ClassCategory& c : Flavour::kWaterCategories)
            if (c.key == wt.Value()) {
                category = c.category;
                return true;
            }
        log->Log(kLogArea, "%s::GetDrawingCategory: Invalid WATER_ELEMENT_TYPE %d in area feature %u: afcc %u",
                 Flavour::kPolygonSource, int(wt.Value()), id, featureClass);
        return false;
    }
    for (const MapShapeBuildersFD::ClassCategory& c : Flavour::kAreaCategories)
        if (c.key == area->m_featureClassCode) {
            category = c.category;
            return true;
        }
    log->Log(XLOG_FEATURE_CONFIG, "%s::GetDrawingCategory: Not configured area feature class %u.",
             Flavour::kPolygonSource, featureClass);
    return false;
}

template <class Flavour>
void MapPolygonBuilderFD<Flavour>::CreatePolygons(const AreaFeatureList& areas, uint32_t first, uint32_t last,
                                                  VyArray<MapPolygon*>& out)
{
    // Both bounds are inclusive: 3 to 5 means three areas. An empty list returns here too, since
    // any last is at least its size of 0.
    if (first > last || last >= static_cast<uint32_t>(areas.GetSize()))
        return;
    // Each call makes its own proxy, because groups may be built at the same time and a cursor can
    // stand on only one area.
    std::unique_ptr<AreaFeatureProxyFD> proxy = MapFeatureProxies::CreateAreaProxy(m_featureProxyFactory);
    if (proxy == nullptr)
        return;
    uint32_t category = 0;
    bool found = false;
    // Stops at the first area with a category. For areas 3 to 5, where 3 has none and 4 gives 7,
    // the assertion is raised at 3, area 5 is not asked, and all three are built with 7.
    for (uint32_t i = first; i <= last && !found; ++i) {
        DbAreaFeature read;
        if (DbAreaFeature* record = AreaRecord(areas, i, read)) {
            // Named so that it lives through the GetDrawingCategory call, which reads the area
            // from the proxy's cursor. It ends before the record's local room does.
            const MapFeatureProxies::Placed on(*proxy, areas[static_cast<int>(i)].getOid(), *record);
            found = GetDrawingCategory(*proxy, category);
        }
        if (i == first && !found)
            AssertionFailed(Flavour::kPolygonSource, Flavour::kNoCategoryLine);
    }
    if (!found)
        return; // no area of the group has a category: nothing to draw
    // The tables hold 32-bit categories but 16 bits are passed on, so a table value must not
    // exceed 65535.
    BuildPolygons(areas, first, last, static_cast<uint16_t>(category), out);
}

// The template bodies are in this source file, so a further flavour needs its own instantiation
// here to link.
template class MapEdgeBuilderFD<ShapeFlavourFDTA>;
template class MapEdgeBuilderFD<ShapeFlavourFDNT>;
template class MapPolygonBuilderFD<ShapeFlavourFDTA>;
template class MapPolygonBuilderFD<ShapeFlavourFDNT>;

#include "ImportFD/MapDrawingFD/MapElementSelectionFD.h"

#include <algorithm>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsFI.h"
#include "ImportFD/ImportFDNT/MapDrawingFDNT/MapElementProviderFDNT.h"
#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapElementProviderFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
constexpr uint32_t kLogMap = 0x10000200;
constexpr uint32_t kLogData = 0x10000080;
constexpr int32_t kRoad = 4110;
constexpr int32_t kFerry = 4130;
constexpr int32_t kWater = 4310;
} // namespace

template <class Flavour> MapElementSelectionFD<Flavour>::MapElementSelectionFD()
{
    try {
        dbCursor<DbClusterConfig> configs;
        const int found = configs.select();
        if (found != 1)
            AssertionFailed(Flavour::kSource, Flavour::kConfigLine);
        if (const DbClusterConfig* c = found > 0 ? configs.get() : nullptr)
            m_worldRegion = c->m_worldRegion;
    } catch (const dbException&) {
        AssertionFailed(Flavour::kSource, Flavour::kConfigLine); // no cluster database to read it from
    }
}

template <class Flavour> MapElementSelectionFD<Flavour>::~MapElementSelectionFD() = default;

template <class Flavour> void MapElementSelectionFD<Flavour>::AddImportRect(dbQuery& query) const
{
    if (m_clusterDbConfig != nullptr && m_clusterDbConfig->m_useImportRect)
        query.Add(" and m_rect overlaps").Bind(m_clusterDbConfig->m_importRect);
}

template <class Flavour>
uint32_t MapElementSelectionFD<Flavour>::CollectBoundingLines(LineFeatureGroup& lines, int32_t extraTypes,
                                                              int32_t exportZone)
{
    dbQuery query;
    query
        .Add(
            std::string("m_featureClassCode=1199 and exists i: ( exists j:(m_segAttributeList[i].m_fieldList[j].m_type "
                        "= '") +
            Flavour::kBoundingCode + "' and m_segAttributeList[i].m_fieldList[j].m_valueInt <= ")
        .Bind(int32_t(Flavour::kBoundingBase + extraTypes))
        .Add("))");
    if (exportZone != 0)
        query.Add(" and m_exportZone= ").Bind(exportZone);
    AddImportRect(query);
    struct Candidate {
        oid_t point = 0, line = 0, to = 0;
        dbArray<DbXYZ> coords;
    };
    static const dbFieldSet<DbLineFeature> kFields{"m_fromPoint", "m_toPoint", "m_coordList"};
    std::vector<Candidate> pairs;
    {
        dbStream<DbLineFeature> s(query, kFields);
        while (const DbLineFeature* l = s.next())
            pairs.push_back(Candidate{l->m_fromPoint.getOid(), s.currentId(), l->m_toPoint.getOid(), l->m_coordList});
    }
    // By start point; lines of one start point in the order of their ids.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Candidate& a, const Candidate& b) { return a.point < b.point; });
    std::vector<const Candidate*> taken;
    uint32_t ignored = 0;
    oid_t prev = 0;
    for (const Candidate& c : pairs) {
        bool duplicate = false;
        if (!taken.empty() && c.point == prev) {
            duplicate = c.to == taken.back()->to;
            for (auto it = taken.rbegin(); !duplicate && it != taken.rend() && (*it)->point == prev; ++it)
                duplicate = (*it)->coords == c.coords;
        }
        if (duplicate) {
            ++ignored;
            continue;
        }
        taken.push_back(&c);
        lines.Add(dbReference<DbLineFeature>(c.line));
        prev = c.point;
    }
    XLogger* log = XLogger::Instance();
    log->Log(kLogMap, "Got %d BoundingLines.", int(taken.size()));
    log->Log(kLogMap, "%d BoundingLines ignored.", int(ignored));
    return uint32_t(taken.size());
}

template <class Flavour>
uint32_t MapElementSelectionFD<Flavour>::CollectBoundingLinesPerExportZone(LineFeatureGroupList& groups,
                                                                           int32_t extraTypes)
{
    dbCursor<DbGDFConfig> configs;
    const int found = configs.select();
    if (found != 1)
        AssertionFailed(Flavour::kSource, Flavour::kGdfConfigLine);
    const DbGDFConfig* config = found > 0 ? configs.get() : nullptr;
    if (config == nullptr)
        return 0;
    const dbArray<DbExportZone> zones = config->m_exportZoneList;
    uint32_t total = 0;
    for (const DbExportZone& zone : zones) {
        LineFeatureGroup group;
        total += CollectBoundingLines(group, extraTypes, zone.m_zone);
        groups.Add(group);
    }
    return total;
}

template <class Flavour>
bool MapElementSelectionFD<Flavour>::IsMajorRoute(const dbReference<DbLineFeature>& line, const DbLineFeature& record)
{
    if (!m_lineProxy)
        m_lineProxy = MapFeatureProxies::CreateLineProxy(m_featureProxyFactory);
    if (!m_lineProxy || m_lineProxy->SelectAt(line) == nullptr)
        return false;
    const RegionalSettingsFI& settings = Flavour::Settings(record.m_isoCountryCode.c_str());
    for (RouteNumber& route : m_lineProxy->GetRouteNumbers())
        if (settings.IsMajorRouteNumber(route.m_number.GetText()))
            return true;
    return false;
}

template <class Flavour>
template <class Filter>
void MapElementSelectionFD<Flavour>::CollectRoads(const std::string& text, LineFeatureGroup& group, Filter&& filter)
{
    dbQuery query;
    query.Add(text);
    AddImportRect(query);
    dbStream<DbLineFeature> s(query);
    while (const DbLineFeature* l = s.next())
        if (filter(s.currentRef(), *l))
            group.Add(s.currentRef());
}

template <class Flavour>
void MapElementSelectionFD<Flavour>::GetLineFeatureGroups(uint32_t zoomLevel, LineFeatureGroupList& groups)
{
    if (zoomLevel >= kLevels) {
        AssertionFailed(Flavour::kSource, Flavour::kLevelLine);
        return;
    }
    const bool europe = m_worldRegion == 1 || m_worldRegion == 2;
    if (europe) {
        CollectBoundingLinesPerExportZone(groups, 1);
    } else {
        LineFeatureGroup group;
        CollectBoundingLines(group, 0, 0);
        groups.Add(group);
    }
    const std::string roadClass = std::string("m_generalAttributes.") + Flavour::kRoadClass;
    const std::string coarse = std::string("m_featureClassCode in ") + Flavour::kCoarseClasses;
    LineFeatureGroup roads;
    auto roadOrFerry = [](const DbLineFeature& l) {
        return (l.m_featureClassCode == kRoad || l.m_featureClassCode == kFerry) && !Flavour::IsSlipRoad(l);
    };
    auto major = [this, roadOrFerry](const dbReference<DbLineFeature>& ref, const DbLineFeature& l) {
        return roadOrFerry(l) && IsMajorRoute(ref, l);
    };
    auto plain = [roadOrFerry](const dbReference<DbLineFeature>&, const DbLineFeature& l) { return roadOrFerry(l); };
    auto all = [](const dbReference<DbLineFeature>&, const DbLineFeature&) { return true; };
    switch (zoomLevel) {
    case 0:
        if (europe)
            CollectRoads(roadClass + " = 0", roads, major);
        break;
    case 1:
        if (europe)
            CollectRoads(roadClass + " = 0", roads, plain);
        else
            CollectRoads(roadClass + " = 0", roads, major);
        break;
    case 2:
        CollectRoads(roadClass + " = 0", roads, plain);
        break;
    case 3:
        CollectRoads(roadClass + " in (0,1)", roads,
                     [roadOrFerry](const dbReference<DbLineFeature>&, const DbLineFeature& l) {
                         return roadOrFerry(l) && l.m_generalAttributes.m_pluralJunction == 0;
                     });
        break;
    case 4:
        CollectRoads("m_featureClassCode in (4110,4130) and " + roadClass + " in (0,1,2,3)", roads, all);
        CollectRoads(coarse, roads, all);
        break;
    default:
        CollectRoads(coarse, roads, all);
        break;
    }
    groups.Add(roads);
}

template <class Flavour> bool MapElementSelectionFD<Flavour>::CreateAreaQuery(uint32_t zoomLevel, dbQuery& query)
{
    return CreateFeatureDbQuery(zoomLevel, Flavour::kAreaClassTable, Flavour::kAreaClassTableSize, -1, query);
}

template <class Flavour>
bool MapElementSelectionFD<Flavour>::AcceptAreaFeature(uint32_t zoomLevel, AreaFeatureProxyFD& proxy, bool& accept)
{
    accept = false;
    auto* area = dynamic_cast<typename Flavour::Area*>(&proxy);
    const DbAreaFeature* record = proxy.m_cursor.get();
    if (area == nullptr || record == nullptr) {
        AssertionFailed(Flavour::kSource, Flavour::kAreaProxyLine);
        return true;
    }
    if (record->m_featureClassCode == kWater) {
        if (zoomLevel <= 1) {
            ValidInt& wt = area->GetAttributeWT();
            if (!wt.IsValid()) {
                // Not drawn; the other areas of the level still are.
                XLogger::Instance()->Log(kLogData, "Warning: Water area %u has no attribute WATER_ELEMENT_TYPE.",
                                         uint32_t(record->m_combinedAreaFeatureId));
                return true;
            }
            accept = Flavour::AcceptsWater(m_worldRegion, wt.Value());
            return true;
        }
        accept = true;
        return true;
    }
    if (!Flavour::AcceptOther(*area, *record, accept))
        accept = true;
    return true;
}

template class MapElementSelectionFD<MapFlavourFDTA>;
template class MapElementSelectionFD<MapFlavourFDNT>;

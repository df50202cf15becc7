#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapElementProviderFDTA.h"

#include <algorithm>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsManagerFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kSource = "MapElementProviderFDTA";
constexpr uint32_t kLogMap = 0x10000200;
constexpr uint32_t kLogData = 0x10000080;
constexpr int32_t kRoad = 4110;
constexpr int32_t kFerry = 4130;
constexpr int32_t kWater = 4310;
constexpr int32_t kPark = 7170;
constexpr uint8_t kSlipRoad = 10;

bool RoadOrFerry(const DbLineFeature& l)
{
    return (l.m_featureClassCode == kRoad || l.m_featureClassCode == kFerry) &&
           l.m_generalAttributes.m_formOfWay != kSlipRoad;
}
} // namespace

const int32_t MapElementProviderFDTA::kAreaClassTable[] = {4310, -1,   -1,   3110, 9715, 7120, 7180, 7170,
                                                           -1,   -1,   9732, 9776, 7110, 9710, -1,   -1};
const uint32_t MapElementProviderFDTA::kAreaClassTableSize = sizeof kAreaClassTable / sizeof kAreaClassTable[0];

MapElementProviderFDTA::MapElementProviderFDTA()
{
    try {
        dbCursor<DbClusterConfig> configs;
        const int found = configs.select();
        if (found != 1)
            AssertionFailed(kSource, 54);
        if (const DbClusterConfig* c = found > 0 ? configs.get() : nullptr)
            m_worldRegion = c->m_worldRegion;
    } catch (const dbException&) {
        AssertionFailed(kSource, 54); // no cluster database to read it from
    }
}

void MapElementProviderFDTA::AddImportRect(dbQuery& query) const
{
    if (m_clusterDbConfig != nullptr && m_clusterDbConfig->m_useImportRect)
        query.Add(" and m_rect overlaps").Bind(m_clusterDbConfig->m_importRect);
}

uint32_t MapElementProviderFDTA::CollectBoundingLines(LineFeatureGroup& lines, int32_t extraTypes, int32_t exportZone)
{
    dbQuery query;
    query.Add("m_featureClassCode=1199 and exists i: ( exists j:(m_segAttributeList[i].m_fieldList[j].m_type = 'BX' "
              "and m_segAttributeList[i].m_fieldList[j].m_valueInt <= ")
        .Bind(int32_t(20 + extraTypes))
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

uint32_t MapElementProviderFDTA::CollectBoundingLinesPerExportZone(LineFeatureGroupList& groups, int32_t extraTypes)
{
    dbCursor<DbGDFConfig> configs;
    const int found = configs.select();
    if (found != 1)
        AssertionFailed(kSource, 617);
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

bool MapElementProviderFDTA::IsMajorRoute(const dbReference<DbLineFeature>& line, const DbLineFeature& record)
{
    if (!m_lineProxy)
        m_lineProxy = MapFeatureProxies::CreateLineProxy(m_featureProxyFactory);
    if (!m_lineProxy || m_lineProxy->SelectAt(line) == nullptr)
        return false;
    const RegionalSettingsFI& settings =
        RegionalSettingsManagerFDTA::Instance().GetSettings(record.m_isoCountryCode.c_str());
    for (RouteNumber& route : m_lineProxy->GetRouteNumbers())
        if (settings.IsMajorRouteNumber(route.m_number.GetText()))
            return true;
    return false;
}

template <class Filter>
void MapElementProviderFDTA::CollectRoads(const char* text, LineFeatureGroup& group, Filter&& filter)
{
    dbQuery query;
    query.Add(text);
    AddImportRect(query);
    dbStream<DbLineFeature> s(query);
    while (const DbLineFeature* l = s.next())
        if (filter(s.currentRef(), *l))
            group.Add(s.currentRef());
}

void MapElementProviderFDTA::GetLineFeatureGroups(uint32_t zoomLevel, LineFeatureGroupList& groups)
{
    if (zoomLevel >= kLevels) {
        AssertionFailed(kSource, 95);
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
    LineFeatureGroup roads;
    auto major = [this](const dbReference<DbLineFeature>& ref, const DbLineFeature& l) {
        return RoadOrFerry(l) && IsMajorRoute(ref, l);
    };
    auto plain = [](const dbReference<DbLineFeature>&, const DbLineFeature& l) { return RoadOrFerry(l); };
    auto all = [](const dbReference<DbLineFeature>&, const DbLineFeature&) { return true; };
    switch (zoomLevel) {
    case 0:
        if (europe)
            CollectRoads("m_generalAttributes.m_net2Class = 0", roads, major);
        break;
    case 1:
        if (europe)
            CollectRoads("m_generalAttributes.m_net2Class = 0", roads, plain);
        else
            CollectRoads("m_generalAttributes.m_net2Class = 0", roads, major);
        break;
    case 2:
        CollectRoads("m_generalAttributes.m_net2Class = 0", roads, plain);
        break;
    case 3:
        CollectRoads("m_generalAttributes.m_net2Class in (0,1)", roads,
                     [](const dbReference<DbLineFeature>&, const DbLineFeature& l) {
                         return RoadOrFerry(l) && l.m_generalAttributes.m_pluralJunction == 0;
                     });
        break;
    case 4:
        CollectRoads("m_featureClassCode in (4110,4130) and m_generalAttributes.m_net2Class in (0,1,2,3)", roads, all);
        CollectRoads("m_featureClassCode in (4210,4310)", roads, all);
        break;
    default:
        CollectRoads("m_featureClassCode in (4210,4310)", roads, all);
        break;
    }
    groups.Add(roads);
}

void MapElementProviderFDTA::GetPointFeatures(uint32_t, PointFeatureList&)
{
    // TeleAtlas data give no map points.
}

bool MapElementProviderFDTA::CreateAreaQuery(uint32_t zoomLevel, dbQuery& query)
{
    return CreateFeatureDbQuery(zoomLevel, kAreaClassTable, kAreaClassTableSize, -1, query);
}

bool MapElementProviderFDTA::AcceptAreaFeature(uint32_t zoomLevel, AreaFeatureProxyFD& proxy, bool& accept)
{
    accept = false;
    auto* area = dynamic_cast<AreaFeatureProxyFDTA*>(&proxy);
    const DbAreaFeature* record = proxy.m_cursor.get();
    if (area == nullptr || record == nullptr) {
        AssertionFailed(kSource, 717);
        return true;
    }
    const uint32_t id = uint32_t(record->m_combinedAreaFeatureId);
    switch (record->m_featureClassCode) {
    case kWater:
        if (zoomLevel <= 1) {
            ValidInt& wt = area->GetAttributeWT();
            if (!wt.IsValid()) {
                // Not drawn; the other areas of the level still are.
                XLogger::Instance()->Log(kLogData, "Warning: Water area %u has no attribute WATER_ELEMENT_TYPE.", id);
                return true;
            }
            accept = wt.Value() == 1;
            return true;
        }
        accept = true;
        return true;
    case kPark: {
        ValidInt& pt = area->GetAttributePT();
        if (!pt.IsValid()) {
            XLogger::Instance()->Log(kLogData, "Warning: Area %u of class 7170 has no attribute PT.", id);
            return true;
        }
        accept = pt.Value() == 1;
        return true;
    }
    default:
        accept = true;
        return true;
    }
}

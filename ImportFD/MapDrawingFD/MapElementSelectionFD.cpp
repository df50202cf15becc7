/*
 * Chooses the line and area features that each zoom level of the map draws. The first
 * GetLineFeatureGroups call with a valid level reads bounding lines and roads into members; later
 * calls filter what is held, and only the major-route test goes back to single records. The world
 * region steers the bounding-line types and levels 0 and 1, so SetWorldRegion has to come before
 * that first call. Areas take another path: CreateAreaQuery builds the condition of the scan, and
 * AcceptAreaFeature then judges each record found.
 */
#include "ImportFD/MapDrawingFD/MapElementSelectionFD.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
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
        // With several configurations the first one counts, after the report. With none, or when
        // the database throws, the region stays 0 and the levels follow the rules for regions
        // other than 1 and 2.
        if (const DbClusterConfig* c = found > 0 ? configs.get() : nullptr)
            m_worldRegion = c->m_worldRegion;
    } catch (const dbException&) {
        AssertionFailed(Flavour::kSource, Flavour::kConfigLine); // no cluster database to read it from
    }
}

template <class Flavour> MapElementSelectionFD<Flavour>::~MapElementSelectionFD() = default;

template <class Flavour> void MapElementSelectionFD<Flavour>::AddImportRect(dbQuery& query) const
{
    // The text begins with "and", so the query must already hold a condition, and one whose "or"
    // parts are in brackets.
    if (m_clusterDbConfig != nullptr && m_clusterDbConfig->m_useImportRect)
        query.Add(" and m_rect overlaps").Bind(m_clusterDbConfig->m_importRect);
}

// Reads the candidates, sorts them by start point and drops duplicates in one pass, comparing a
// line only with lines already taken at the same point.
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
    std::vector<Candidate> pairs = StreamInParts<DbLineFeature, Candidate>(
        &query, kFields, Shelf(), WorkerPool::Shared(),
        [](oid_t id, const DbLineFeature& l, std::vector<Candidate>& out) {
            // Ids and coordinates are copied out, so the duplicate test below needs no further
            // database access.
            out.push_back(Candidate{l.m_fromPoint.getOid(), id, l.m_toPoint.getOid(), l.m_coordList});
        });
    // By start point; lines of one start point in the order of their ids.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Candidate& a, const Candidate& b) { return a.point < b.point; });
    // Points into pairs, which must not change from here on.
    std::vector<const Candidate*> taken;
    uint32_t ignored = 0;
    oid_t prev = 0;
    for (const Candidate& c : pairs) {
        bool duplicate = false;
        // The test for empty keeps back() from being called before anything is taken; prev alone
        // cannot tell, as its starting 0 could equal a start point.
        if (!taken.empty() && c.point == prev) {
            // The end point is compared with the last taken line only, the coordinates with all
            // taken at this point. Say lines from point 7 end at 9, 8 and 9: the third is checked
            // against end 8, so it is dropped only if its coordinates equal those of the first or
            // second.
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
    LogBoundingLines(uint32_t(taken.size()), ignored);
    // Kept so that later levels can repeat the log lines without reading again.
    m_boundingCounts.emplace_back(uint32_t(taken.size()), ignored);
    return uint32_t(taken.size());
}

template <class Flavour> void MapElementSelectionFD<Flavour>::LogBoundingLines(uint32_t taken, uint32_t ignored)
{
    XLogger* log = XLogger::Instance();
    log->Log(kLogMap, "Got %d BoundingLines.", int(taken));
    log->Log(kLogMap, "%d BoundingLines ignored.", int(ignored));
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
    // A copy of its own, so the loop does not lean on the configuration cursor while further
    // queries run.
    const dbArray<DbExportZone> zones = config->m_exportZoneList;
    uint32_t total = 0;
    for (const DbExportZone& zone : zones) {
        LineFeatureGroup group;
        total += CollectBoundingLines(group, extraTypes, zone.m_zone);
        // A zone without bounding lines still adds its empty group, so groups and zones correspond
        // by position.
        groups.Add(group);
    }
    return total;
}

template <class Flavour>
bool MapElementSelectionFD<Flavour>::IsMajorRoute(const dbReference<DbLineFeature>& line,
                                                  const std::string& isoCountryCode)
{
    // Made on first use and then kept, since this runs once for each candidate road.
    if (!m_lineProxy)
        m_lineProxy = MapFeatureProxies::CreateLineProxy(m_featureProxyFactory);
    if (!m_lineProxy || m_lineProxy->SelectAt(line) == nullptr)
        return false;
    const RegionalSettingsFI& settings = Flavour::Settings(isoCountryCode.c_str());
    for (RouteNumber& route : m_lineProxy->GetRouteNumbers())
        if (settings.IsMajorRouteNumber(route.m_number.GetText()))
            return true;
    return false;
}

// Reads in one scan what all levels need, reduced to small Road records; the level filters run on
// these in memory.
template <class Flavour> void MapElementSelectionFD<Flavour>::ReadRoads()
{
    m_roadsRead = true;
    m_coarseClasses.clear();
    // "(4210,4310)": the coarse classes as numbers.
    for (const char* p = Flavour::kCoarseClasses; *p != '\0';) {
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        if (end != p) {
            m_coarseClasses.push_back(int32_t(value));
            p = end;
        } else
            ++p;
    }
    const std::string roadClass = std::string("m_generalAttributes.") + Flavour::kRoadClass;
    // The static belongs to one flavour's instantiation, so each flavour keeps its own road class
    // field. The list has to cover whatever the lambda below reads, including the fields behind
    // RoadClass and IsSlipRoad.
    static const dbFieldSet<DbLineFeature> kFields{"m_featureClassCode",
                                                   (std::string("m_generalAttributes.") + Flavour::kRoadClass).c_str(),
                                                   "m_generalAttributes.m_formOfWay",
                                                   "m_generalAttributes.m_ramp",
                                                   "m_generalAttributes.m_pluralJunction",
                                                   "m_isoCountryCode"};
    dbQuery query;
    // The outer brackets matter: AddImportRect appends an "and" condition, which would otherwise
    // bind only to the coarse classes and let in roads from outside the rectangle.
    query.Add("((m_featureClassCode in (4110,4130) and " + roadClass + " in (0,1,2,3)) or m_featureClassCode in " +
              Flavour::kCoarseClasses + ")");
    AddImportRect(query);
    m_roads = StreamInParts<DbLineFeature, Road>(&query, kFields, Shelf(), WorkerPool::Shared(),
                                                 [](oid_t id, const DbLineFeature& l, std::vector<Road>& out) {
                                                     Road r;
                                                     r.id = id;
                                                     r.featureClass = l.m_featureClassCode;
                                                     // The flavour turns its own attributes into a common
                                                     // class and slip flag, so the level filters need no
                                                     // knowledge of the supplier.
                                                     r.roadClass = Flavour::RoadClass(l);
                                                     r.slip = Flavour::IsSlipRoad(l);
                                                     r.pluralJunction = l.m_generalAttributes.m_pluralJunction != 0;
                                                     r.country = l.m_isoCountryCode;
                                                     out.push_back(std::move(r));
                                                 });
}

// Created at the first scan rather than in the constructor, then shared by the bounding-line and
// road scans.
template <class Flavour> DbReaderShelf& MapElementSelectionFD<Flavour>::Shelf()
{
    if (!m_shelf)
        m_shelf = std::make_unique<DbReaderShelf>(DbLineFeature::GetDatabase());
    return *m_shelf;
}

template <class Flavour>
template <class Filter>
void MapElementSelectionFD<Flavour>::CollectRoads(LineFeatureGroup& group, Filter&& filter) const
{
    // Appends without looking for lines already in the group, so two calls for one level need
    // filters that do not overlap.
    for (const Road& r : m_roads)
        if (filter(r))
            group.Add(dbReference<DbLineFeature>(r.id));
}

template <class Flavour>
void MapElementSelectionFD<Flavour>::GetLineFeatureGroups(uint32_t zoomLevel, LineFeatureGroupList& groups)
{
    // Nothing is added for an unknown level, and the first reading is left to a later valid call.
    if (zoomLevel >= kLevels) {
        AssertionFailed(Flavour::kSource, Flavour::kLevelLine);
        return;
    }
    const bool europe = m_worldRegion == 1 || m_worldRegion == 2;
    if (!m_boundingRead) {
        // Drops counts left by direct calls of the public collectors, so that the repeated log
        // covers just the groups held here.
        m_boundingCounts.clear();
        if (europe) {
            CollectBoundingLinesPerExportZone(m_boundingGroups, 1);
        } else {
            LineFeatureGroup group;
            CollectBoundingLines(group, 0, 0);
            m_boundingGroups.Add(group);
        }
        m_boundingRead = true;
    } else {
        // Levels after the first log the same lines as if they had collected again, one pair per
        // collection.
        for (const auto& [taken, ignored] : m_boundingCounts)
            LogBoundingLines(taken, ignored);
    }
    for (int g = 0; g < m_boundingGroups.GetSize(); ++g)
        groups.Add(m_boundingGroups[g]);
    if (!m_roadsRead)
        ReadRoads();
    LineFeatureGroup roads;
    auto roadOrFerry = [](const Road& r) { return (r.featureClass == kRoad || r.featureClass == kFerry) && !r.slip; };
    auto major = [this, roadOrFerry](const Road& r) {
        // The record lookup comes last, so it is spent only on roads that pass the cheap tests.
        return r.roadClass == 0 && roadOrFerry(r) && IsMajorRoute(dbReference<DbLineFeature>(r.id), r.country);
    };
    auto plain = [roadOrFerry](const Road& r) { return r.roadClass == 0 && roadOrFerry(r); };
    auto coarse = [this](const Road& r) {
        return std::find(m_coarseClasses.begin(), m_coarseClasses.end(), r.featureClass) != m_coarseClasses.end();
    };
    // Regions 1 and 2 show main roads one level earlier. A road of class 0 off the major routes
    // appears there from level 1, elsewhere from level 2; at level 0 the other regions get an
    // empty road group.
    switch (zoomLevel) {
    case 0:
        if (europe)
            CollectRoads(roads, major);
        break;
    case 1:
        if (europe)
            CollectRoads(roads, plain);
        else
            CollectRoads(roads, major);
        break;
    case 2:
        CollectRoads(roads, plain);
        break;
    case 3:
        CollectRoads(roads, [roadOrFerry](const Road& r) {
            return (r.roadClass == 0 || r.roadClass == 1) && roadOrFerry(r) && !r.pluralJunction;
        });
        break;
    case 4:
        // The feature class test keeps coarse lines out of this pass; the next call adds them
        // behind the roads.
        CollectRoads(roads, [](const Road& r) {
            return (r.featureClass == kRoad || r.featureClass == kFerry) && r.roadClass >= 0 && r.roadClass <= 3;
        });
        CollectRoads(roads, coarse);
        break;
    // Only level 5 gets here, as higher levels were turned away above.
    default:
        CollectRoads(roads, coarse);
        break;
    }
    groups.Add(roads);
}

template <class Flavour> bool MapElementSelectionFD<Flavour>::CreateAreaQuery(uint32_t zoomLevel, dbQuery& query)
{
    return CreateFeatureDbQuery(zoomLevel, Flavour::kAreaClassTable, Flavour::kAreaClassTableSize, -1, query);
}

// The decision is passed in accept; the return value is true on every path, also after a report,
// so one bad record does not look like a failed scan.
template <class Flavour>
bool MapElementSelectionFD<Flavour>::AcceptAreaFeature(uint32_t zoomLevel, AreaFeatureProxyFD& proxy, bool& accept)
{
    accept = false;
    // The water type is read through the flavour's own proxy class, so a proxy of another kind is
    // reported and its area left out.
    auto* area = dynamic_cast<typename Flavour::Area*>(&proxy);
    const DbAreaFeature* record = proxy.m_cursor.get();
    if (area == nullptr || record == nullptr) {
        AssertionFailed(Flavour::kSource, Flavour::kAreaProxyLine);
        return true;
    }
    if (record->m_featureClassCode == kWater) {
        // From level 2 on all water is taken, and a missing type no longer matters.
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
    // When the flavour does not decide, the area is taken, since its class already passed the
    // level's query.
    if (!Flavour::AcceptOther(*area, *record, accept))
        accept = true;
    return true;
}

// The template bodies are visible only in this source, so a further flavour needs its own line
// here or its users will not link.
template class MapElementSelectionFD<MapFlavourFDTA>;
template class MapElementSelectionFD<MapFlavourFDNT>;

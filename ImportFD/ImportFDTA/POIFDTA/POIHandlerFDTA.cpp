#include "ImportFD/ImportFDTA/POIFDTA/POIHandlerFDTA.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DbAccess/DbAccessFDTA/PointFeatureProxyFDTA.h"
#include "ImportFD/ImportFDTA/POIFDTA/POIAdminHandlerFDTA.h"
#include "ImportFD/ImportFDTA/POIFDTA/POITypeResolverManagerFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {

const char* const kSource = "POIHandlerFDTA";
constexpr uint32_t kProgress = 0x10000400;
constexpr uint32_t kMain = 0x10000001;
constexpr uint32_t kError = 0x10000080;
constexpr uint16_t kPointOnLine = 1022;

std::string Latin1(const QString& text)
{
    return text.toLatin1().toStdString();
}

// What a POI takes from the road it is tied to. Many POIs share a road; neither the road nor the
// routing edges change during the POI step, so each road is looked up once.
struct RoadOfPoi {
    dbReference<DbRoutingEdge> edge;
    int64_t lineId = 0;
    std::string iso3;
};

} // namespace

bool POIHandlerFDTA::ImportGdfPOIs()
{
    XLogger* log = XLogger::Instance();
    log->Log(kProgress, "... importing GDF");
    try {
        PointFeatureProxyFDTA proxy;
        POITypeResolverManagerFDTA resolvers;
        std::unordered_map<oid_t, RoadOfPoi> roads;
        proxy.ResetCache();
        if (SelectGdfPointFeatures(proxy.m_cursor) > 0) {
            do {
                const DbPointFeature* point = proxy.m_cursor.get();
                if (point == nullptr || !resolvers.HasResolver(uint32_t(point->m_featureClassCode)))
                    continue;
                DbPOI poi;
                poi.m_exportZone = point->m_exportZone;
                if (point->m_rect.lowX() != point->m_rect.highX())
                    AssertionFailed(kSource, 96);
                if (point->m_rect.lowY() != point->m_rect.highY())
                    AssertionFailed(kSource, 97);
                poi.m_position = DbCoord(point->m_rect.lowX(), point->m_rect.lowY());
                poi.m_officialName = Latin1(proxy.GetOfficialNameText());
                poi.m_streetName = Latin1(proxy.GetStreetName());
                poi.m_houseNumber = Latin1(proxy.GetHouseNumber());
                poi.m_telephone = Latin1(proxy.GetTelephone());
                poi.m_nationalImportance = proxy.HasNationalImportance();
                const std::string brand = Latin1(proxy.GetBrandName());
                const int32_t foodType = proxy.GetResolverCode();
                poi.m_cityName = Latin1(proxy.GetCityName());

                uint8_t country = 0;
                for (const DbRelationshipUse& use : point->m_usedInRelationship) {
                    if (use.m_relationshipCode != kPointOnLine)
                        continue;
                    dbReference<DbLineFeature> lineRef;
                    if (!ReadPointLineRelationshipFDTA(use, kSource, 161, lineRef))
                        continue;
                    auto known = roads.find(lineRef.getOid());
                    if (known == roads.end()) {
                        DbLineFeature line;
                        if (!load(lineRef, line))
                            continue;
                        RoadOfPoi road;
                        road.edge = DbRoutingEdge::FindByLineFeature(line);
                        road.lineId = line.m_combinedLineFeatureId;
                        road.iso3 = line.m_isoCountryCode;
                        known = roads.emplace(lineRef.getOid(), std::move(road)).first;
                    }
                    const RoadOfPoi& road = known->second;
                    poi.m_edge = road.edge;
                    uint8_t id = 0;
                    const uint32_t found = FindCountryByIso3(road.iso3, id);
                    if (found != 1)
                        log->Log(kProgress, "not exact one country code for LF (feature ID = %llu, country code = %s)",
                                 static_cast<unsigned long long>(road.lineId), road.iso3.c_str());
                    if (found >= 1)
                        country = id;
                }
                if (country == 0) {
                    log->Log(kMain, "POI without 1022 Relationship %llu.",
                             static_cast<unsigned long long>(point->m_combinedPointFeatureId));
                    continue;
                }
                poi.m_countryCode = country;
                {
                    const std::unique_ptr<POIAdminHandlerFI> admin(CreatePOIAdminHandlerFDTA(country));
                    admin->AssignAdministrativeFromFeature(poi, *point);
                }
                poi.m_type = uint16_t(resolvers.Resolve(uint32_t(point->m_featureClassCode),
                                                        poi.m_officialName.c_str(), brand.c_str(), -1, country,
                                                        foodType));
                if (poi.m_administrative.isNull())
                    log->Log(kProgress, "POI has no admin (type=%d, name=%s, city=%s)", int(poi.m_type),
                             poi.m_officialName.c_str(), poi.m_cityName.c_str());
                if (!poi.m_edge.isNull())
                    poi.m_streetName.clear();
                insert(poi);
                m_statistics.Count(poi);
            } while (proxy.ResetCache(), proxy.m_cursor.next() != nullptr);
        }
        m_statistics.Print();
    } catch (const dbException& ex) {
        log->Log(kError, "ERROR: The GDF POIs cannot be imported: %s", ex.what());
        return false;
    }
    return true;
}

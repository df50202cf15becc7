#include "ImportFD/ImportFDTA/POIFDTA/POIHandlerFDTA.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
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

// The fields of a point feature the import reads: the node, line and complex lists stay unread.
const dbFieldSet<DbPointFeature> kPointFields{"m_rect",           "m_combinedPointFeatureId", "m_featureClassCode",
                                              "m_segAttributeList", "m_usedInRelationship",     "m_exportZone"};

// Page cache of the import's own GDF connection (pages of 8 KiB).
constexpr size_t kReaderPages = 0x800;

// The POIs made but not yet written: they go into the table in groups, in the order they were
// made (a group takes one statement of many rows), and get the ids single inserts would give.
class PendingPOIs {
public:
    static constexpr size_t kGroup = 1024;

    PendingPOIs() : m_pois(kGroup) {}
    // The record of the next POI, reset to a fresh one.
    DbPOI& Next()
    {
        if (m_used == kGroup)
            Flush();
        m_pois[m_used] = DbPOI();
        return m_pois[m_used];
    }
    // Writes the POI of the last Next(); one not kept is overwritten by the next.
    void Keep() { ++m_used; }
    void Flush()
    {
        ProDatabase* db = DbPOI::GetDatabase();
        if (m_used > 0 && db != nullptr) {
            std::vector<const void*> rows(m_used);
            for (size_t i = 0; i < m_used; ++i)
                rows[i] = &m_pois[i];
            db->InsertRecords(DbPOI::DbTable(), rows.data(), rows.size());
        }
        m_used = 0;
    }

private:
    std::vector<DbPOI> m_pois;
    size_t m_used = 0;
};

} // namespace

bool POIHandlerFDTA::ImportGdfPOIs()
{
    XLogger* log = XLogger::Instance();
    log->Log(kProgress, "... importing GDF");
    try {
        // The point features are read in one pass through a connection of their own, without
        // a memory map of the GDF file: the file is read once and need not stay resident.
        ProDatabase* gdf = DbPointFeature::GetDatabase();
        std::unique_ptr<ProDatabase> reader = gdf != nullptr ? gdf->OpenReader(kReaderPages) : nullptr;
        std::optional<ProDatabase::ThreadReader> route;
        if (reader)
            route.emplace(*gdf, *reader);

        PointFeatureProxyFDTA proxy;
        POITypeResolverManagerFDTA resolvers;
        std::unordered_map<oid_t, RoadOfPoi> roads;
        PendingPOIs pending;
        proxy.ResetCache();
        const std::unique_ptr<dbStream<DbPointFeature>> points = StreamGdfPointFeatures(kPointFields);
        while (DbPointFeature* read = points->next()) {
            if (!resolvers.HasResolver(uint32_t(read->m_featureClassCode)))
                continue;
            proxy.ResetCache();
            // The proxy takes the record as its current one; the stream's record gets the
            // proxy's former one, whose fields of the set the next row overwrites.
            const DbPointFeature* point = proxy.m_cursor.adopt(points->currentId(), *read);
            DbPOI& poi = pending.Next();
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
            poi.m_type = uint16_t(resolvers.Resolve(uint32_t(point->m_featureClassCode), poi.m_officialName.c_str(),
                                                    brand.c_str(), -1, country, foodType));
            if (poi.m_administrative.isNull())
                log->Log(kProgress, "POI has no admin (type=%d, name=%s, city=%s)", int(poi.m_type),
                         poi.m_officialName.c_str(), poi.m_cityName.c_str());
            if (!poi.m_edge.isNull())
                poi.m_streetName.clear();
            m_statistics.Count(poi);
            pending.Keep();
        }
        pending.Flush();
        m_statistics.Print();
    } catch (const dbException& ex) {
        log->Log(kError, "ERROR: The GDF POIs cannot be imported: %s", ex.what());
        return false;
    }
    return true;
}

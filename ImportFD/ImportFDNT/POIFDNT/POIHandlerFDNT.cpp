/*
 * Turns the GDF point features whose class has a type resolver into POIs. Each point is read from
 * a stream, gets its texts through the point proxy, its edge and country from the road it lies on,
 * and its administratives from its area relationships through a handler made for that POI. The
 * type is resolved after the relationships, as it depends on the country found there. Finished
 * POIs go to the pending store, virtual ones ahead of their real one. Areas once looked up are
 * reused for later points of the run.
 */
#include "ImportFD/ImportFDNT/POIFDNT/POIHandlerFDNT.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseGDF/DBHelper/DBHelper.h"
#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/PointFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/RelationshipProxyFDNT.h"
#include "Import/POIFI/PendingPOIs.h"
#include "ImportFD/ImportFDNT/POIFDNT/POIAdminHandlerFDNT.h"
#include "ImportFD/ImportFDNT/POIFDNT/POITypeResolverManagerFDNT.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {

const char* const kPOIHandlerFDNTSource = "POIHandlerFDNT";
constexpr uint32_t kPOIHandlerFDNTPoiLog = 0x10000400;
constexpr uint16_t kPointOnLine = 1022;
// That is 2,097,152 entries, counted for all kept areas together.
constexpr size_t kKnownAreaParts = size_t(1) << 21; // list entries of the areas kept for the run
constexpr int32_t kPOIHandlerFDNTBuiltUpArea = 3110;

std::string Latin1FDNT(const QString& text)
{
    // Characters that Latin-1 does not have are not preserved by this conversion.
    return text.toLatin1().toStdString();
}

bool IsAreaRelationship(uint16_t code)
{
    return code == 1006 || code == 1016 || code == 9906;
}

// The one administrative filed under the text: 1 (out set), 0, or more (reported, out null).
int SelectAdministrative(const std::string& hierarchy, dbReference<DbAdministrative>& out, bool& alternative)
{
    dbCursor<DbAdministrative> found;
    // The outputs are written for exactly one hit. With none or several they keep what the caller
    // put there, so the caller must clear them first.
    const int n = found.select(dbQuery("m_officialCodeHierarchy=", hierarchy));
    if (n > 1)
        AssertionFailed(kPOIHandlerFDNTSource, 81);
    if (n == 1) {
        out = found.currentRef();
        alternative = found->IsAlternative();
    }
    return n;
}

} // namespace

POIAdminHandlerFI* POIHandlerFDNT::FindAreaAdministrative(dbCursor<DbAreaFeature>& areaCursor,
                                                          dbReference<DbAdministrative>& administrative,
                                                          std::string& name, bool& alternative,
                                                          POIAdminHandlerFI* handler)
{
    uint8_t country = 0;
    if (!LookUpAreaAdministrative(areaCursor, administrative, name, alternative, country))
        return handler;
    // The first handler stays even when this area lies in another country, because it carries the
    // flags left by the POI's earlier areas.
    if (handler != nullptr)
        return handler;
    return CreatePOIAdminHandlerFDNT(country);
}

bool POIHandlerFDNT::LookUpAreaAdministrative(dbCursor<DbAreaFeature>& areaCursor,
                                              dbReference<DbAdministrative>& administrative, std::string& name,
                                              bool& alternative, uint8_t& country)
{
    // The outputs are cleared before anything can fail. The name is the exception: it is written
    // only when no administrative is found.
    administrative = dbReference<DbAdministrative>();
    alternative = false;
    country = 0;
    const DbAreaFeature* area = areaCursor.get();
    if (area == nullptr)
        return false;
    // The hierarchy by the Navteq rules the administratives were filed under.
    AreaFeatureProxyFDNT proxy;
    OfficialCodeHierarchy hierarchy;
    // The proxy makes its own selection by reference and leaves the caller's cursor on the area.
    // If that fails, the hierarchy stays as constructed.
    if (proxy.SelectAt(areaCursor.currentRef()) != nullptr)
        proxy.GetOfficialCodeHierarchy(hierarchy);
    std::string text = hierarchy.ToStdString();
    const int n = SelectAdministrative(text, administrative, alternative);
    // A built-up area with no administrative of its own falls back to the one a level up, which
    // takes at least two levels. Several hits do not lead here, as n is then above 1. The text is
    // replaced as well, so the warning below names the parent's hierarchy.
    if (n == 0 && area->m_featureClassCode == kPOIHandlerFDNTBuiltUpArea && hierarchy.GetLevelCount() >= 2) {
        MrString parent;
        hierarchy.ParentToString(parent);
        text = parent.ToLatin1();
        SelectAdministrative(text, administrative, alternative);
    }
    if (administrative.isNull()) {
        name.clear();
        VyArrayExtL<GDFName>& names = proxy.GetOfficialNames();
        if (names.IsEmpty())
            AssertionFailed(kPOIHandlerFDNTSource, 104);
        else
            name = names[0].GetText();
        XLogger::Instance()->Log(
            kPOIHandlerFDNTPoiLog, "WARNING: Cannot find administrative %s (%s) in cluster db (AF ID %llu, FCC %u) !",
            name.c_str(), text.c_str(), static_cast<unsigned long long>(area->m_combinedAreaFeatureId),
            unsigned(area->m_featureClassCode));
    } else {
        DbAdministrative countryArea;
        // If any step down to the country code fails, the country stays 0, for which
        // CreatePOIAdminHandlerFDNT makes no handler.
        if (load(DbAdministrative::GetCountryArea(administrative), countryArea) && countryArea.IsCountry()) {
            dbReference<DbCountryCode> codeRef;
            countryArea.GetCountryCode(codeRef);
            DbCountryCode code;
            if (load(codeRef, code))
                country = code.m_id;
        }
    }
    // True means that the cursor had a record. Whether an administrative was found shows in the
    // reference.
    return true;
}

// Gives false when a dbException ends the run, after logging it; a single relationship that does
// not fit is skipped and its point still becomes a POI.
bool POIHandlerFDNT::ImportGdfPOIs()
{
    XLogger* log = XLogger::Instance();
    log->Log(kPOIHandlerFDNTPoiLog, "... importing GDF");
    try {
        // The point features are streamed through a connection of their own, without a memory map
        // of the GDF file (the file is read once and need not stay resident).
        const DbStreamedReads streamed(DbPointFeature::GetDatabase(), kGdfReaderPages);
        PointFeatureProxyFDNT pointProxy;
        RelationshipProxyFDNT relationshipProxy;
        POITypeResolverManagerFDNT resolvers;
        dbCursor<DbAreaFeature> areas;
        PendingPOIs pending;
        // The areas whose administrative was found without a report, with their records: an area
        // lists the relationships of everything in it, so reading it and its hierarchy again for
        // every POI in it cost more than the rest of the POI together. The handlers read only an
        // area's own fields, so a kept record drops its lists (a town's area lists a relationship
        // per feature in it); what is kept is bounded by the list entries that remain, one for
        // each area besides.
        struct KnownArea {
            DbAreaFeature record;
            dbReference<DbAdministrative> administrative;
            bool alternative = false;
            uint8_t country = 0;
        };
        std::unordered_map<oid_t, KnownArea> knownAreas;
        size_t knownAreaParts = 0;

        const std::unique_ptr<dbStream<DbPointFeature>> points = StreamGdfPointFeatures(GdfPointFields());
        while (DbPointFeature* read = points->next()) {
            // Tested before the record is copied, so points of other classes cost no more than the
            // read.
            if (!resolvers.HasResolver(uint32_t(read->m_featureClassCode)))
                continue;
            const DbPointFeature point = *read;
            DbPOI poi;
            poi.m_exportZone = point.m_exportZone;
            // A point should have a rectangle of no extent. One that has is reported, and the low
            // corner is used all the same.
            if (point.m_rect.lowX() != point.m_rect.highX())
                AssertionFailed(kPOIHandlerFDNTSource, 185);
            if (point.m_rect.lowY() != point.m_rect.highY())
                AssertionFailed(kPOIHandlerFDNTSource, 186);
            poi.m_position = DbCoord(point.m_rect.lowX(), point.m_rect.lowY());

            // The proxy's cursor is filled directly below, not by a selection of the proxy, so
            // values cached for the previous point have to be dropped first.
            pointProxy.ResetCache();
            // The proxy gets a copy of its own, because the point is still needed for its
            // relationships and its class.
            DbPointFeature copy = point;
            pointProxy.m_cursor.adopt(points->currentId(), copy);
            poi.m_officialName = Latin1FDNT(pointProxy.GetOfficialNameText());
            poi.m_streetName = Latin1FDNT(pointProxy.GetStreetName());
            poi.m_houseNumber = Latin1FDNT(pointProxy.GetHouseNumber());
            poi.m_telephone = Latin1FDNT(pointProxy.GetTelephone());
            poi.m_nationalImportance = pointProxy.HasNationalImportance();
            const std::string brand = Latin1FDNT(pointProxy.GetBrandName());
            const int32_t chain = pointProxy.GetChainId();
            const int32_t foodType = pointProxy.GetResolverCode();

            std::string areaName;
            // Both start empty for each point: the handler's flags and the list of virtual POIs
            // must not carry over to the next POI.
            std::unique_ptr<POIAdminHandlerFI> handler;
            VirtualPOIs virtualPOIs;
            // The relationships are taken in stored order, which decides the handler and the
            // result of AssignAdministrative.
            for (const DbRelationshipUse& use : point.m_usedInRelationship) {
                if (use.m_relationshipCode == kPointOnLine) {
                    DbRelationship relationship;
                    if (use.m_relationship.isNull() || !load(use.m_relationship, relationship))
                        continue;
                    // The relationship must have two parts with the line first, as part 0 is
                    // looked up as the road.
                    if (relationship.m_partList.size() != 2) {
                        AssertionFailed(kPOIHandlerFDNTSource, 262);
                        continue;
                    }
                    if (relationship.m_partList[0].m_featureCategory != GDF_CATEGORY_LINE) {
                        AssertionFailed(kPOIHandlerFDNTSource, 263);
                        continue;
                    }
                    const GdfRoad* road = FindGdfRoad(relationship.m_partList[0].m_line);
                    // Without a known road the POI gets no edge from this relationship and keeps
                    // its street name.
                    if (road == nullptr)
                        continue;
                    // If a point has several such relationships, the last one with a known road
                    // decides the edge.
                    poi.m_edge = road->edge;
                    uint8_t id = 0;
                    const uint32_t found = FindCountryByIso3(road->iso3, id);
                    // Anything but one match is reported. With several, the id that came back is
                    // still used; with none, the country code keeps its earlier value.
                    if (found != 1)
                        AssertionFailed(kPOIHandlerFDNTSource, 277);
                    if (found >= 1)
                        poi.m_countryCode = id;
                } else if (IsAreaRelationship(use.m_relationshipCode)) {
                    const DbRelationship* relationship = relationshipProxy.SelectAt(use.m_relationship);
                    if (relationship == nullptr)
                        continue;
                    // Asked while the proxy is on this relationship; the next SelectAt moves it
                    // on.
                    const bool secondary = relationshipProxy.HasAttributeV();
                    if (relationship->m_partList.size() != 2) {
                        AssertionFailed(kPOIHandlerFDNTSource, 236);
                        continue;
                    }
                    if (relationship->m_partList[0].m_featureCategory != GDF_CATEGORY_AREA) {
                        AssertionFailed(kPOIHandlerFDNTSource, 237);
                        continue;
                    }
                    dbReference<DbAdministrative> administrative;
                    std::string name;
                    bool alternative = false;
                    uint8_t country = 0;
                    const oid_t areaId = relationship->m_partList[0].m_area.getOid();
                    const auto known = knownAreas.find(areaId);
                    if (known != knownAreas.end()) {
                        // The cursor is given a copy, so the kept record stays whole for the next
                        // POI in the same area. The handler then finds the area under the cursor
                        // just as after a read.
                        DbAreaFeature record = known->second.record;
                        areas.adopt(areaId, record);
                        administrative = known->second.administrative;
                        alternative = known->second.alternative;
                        country = known->second.country;
                    } else {
                        // An area that cannot be read is skipped before the handler is made, so it
                        // has no say in which handler the POI gets.
                        if (areas.at(relationship->m_partList[0].m_area) == nullptr)
                            continue;
                        // Comparing this count with the one after the lookup shows whether the
                        // lookup reported anything. Such an area is not kept, so it is looked up
                        // and reported again for the next POI in it.
                        const uint64_t reportsBefore = AssertionFailureCount();
                        LookUpAreaAdministrative(areas, administrative, name, alternative, country);
                        const DbAreaFeature& record = *areas.get();
                        // Counts the lists that stay in the kept record. With 3 segment
                        // attributes, 2 attribute ids and 4 complex features an area counts 1 + 3
                        // + 2 + 4 = 10.
                        const size_t parts = 1 + record.m_segAttributeList.size() + record.m_segAttributeIdList.size() +
                                             record.m_usedInComplexFeature.size();
                        // Nothing is ever dropped to make room. Once an area no longer fits it is
                        // read anew each time, while a smaller one may still be added.
                        if (!administrative.isNull() && AssertionFailureCount() == reportsBefore &&
                            knownAreaParts + parts <= kKnownAreaParts) {
                            knownAreaParts += parts;
                            DbAreaFeature kept = record;
                            // These three lists are emptied in the copy only. The cursor still has
                            // the full record for the call below.
                            kept.m_faceIdList = {};
                            kept.m_faceList = {};
                            kept.m_usedInRelationship = {};
                            knownAreas.emplace(areaId, KnownArea{std::move(kept), administrative, alternative, country});
                        }
                    }
                    // An area without a country leaves the handler null, so the first area with
                    // one decides. A secondary area counts for this as well.
                    if (handler == nullptr)
                        handler.reset(CreatePOIAdminHandlerFDNT(country));
                    if (!administrative.isNull()) {
                        if (handler == nullptr)
                            AssertionFailed(kPOIHandlerFDNTSource, 248);
                        else
                            handler->AssignAdministrative(poi, administrative, virtualPOIs, secondary, &point,
                                                          alternative, areas);
                    } else if (!secondary) {
                        // Used for the log line below only. The name is filled whenever this is
                        // reached, apart from areas without an official name, because an area
                        // taken from knownAreas has an administrative. The last such area wins.
                        areaName = name;
                    }
                }
            }
            handler.reset();

            // Has to follow the loop, since the country code comes from the point's road. Without
            // a road the resolver gets the code a new DbPOI starts with.
            poi.m_type = uint16_t(resolvers.Resolve(uint32_t(point.m_featureClassCode), poi.m_officialName.c_str(),
                                                    brand.c_str(), chain, poi.m_countryCode, foodType));
            if (poi.m_administrative.isNull())
                log->Log(kPOIHandlerFDNTPoiLog, "POI has no admin (type=%d, name=%s, city=%s)", int(poi.m_type),
                         poi.m_officialName.c_str(), areaName.c_str());
            // The street text stays only in POIs without an edge. This must wait until the loop
            // has settled the edge.
            if (!poi.m_edge.isNull())
                poi.m_streetName.clear();
            // The virtual POIs go out first, in the order they were made, each naming the real POI
            // kept right after them.
            if (!virtualPOIs.empty()) {
                // The real POI's id is worked out ahead. With next id 100 and two virtual POIs,
                // those take 100 and 101 and the real one 102. This holds only while nothing else
                // is put into the pending store before the real POI.
                const dbReference<DbPOI> real(pending.NextId() + oid_t(virtualPOIs.size()));
                for (DbPOI& v : virtualPOIs) {
                    // Filled in only now, because type and country are not known while the handler
                    // makes the virtual POIs.
                    v.m_type = poi.m_type;
                    v.m_exportZone = poi.m_exportZone;
                    v.m_countryCode = poi.m_countryCode;
                    v.m_targetPOI = real;
                    // Counted before the move, which may leave the object without its contents.
                    // The same order holds for the real POI below.
                    m_statistics.Count(v);
                    pending.Next() = std::move(v);
                    pending.Keep();
                }
            }
            m_statistics.Count(poi);
            pending.Next() = std::move(poi);
            pending.Keep();
        }
        // Sends out what is still pending after the last point, before the summary is made. It is
        // inside the try block, so a dbException here also makes the import return false.
        pending.Flush();
        // Every point with a resolver becomes a POI (without a road or an administrative, when
        // it has none): nothing is left out.
        SummarizeGdfPOIs();
    } catch (const dbException& ex) {
        log->Log(XLOG_ERROR, "ERROR: The GDF POIs cannot be imported: %s", ex.what());
        return false;
    }
    return true;
}

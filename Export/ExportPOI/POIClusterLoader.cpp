/*
 * Turns a POI cluster record and the records it refers to into the plain values the converter
 * writes, and bounds a POI's record size from the same fields. Load resets the output through
 * LoadHeader and then appends the POIs in list order, which must stay as it is because virtual
 * POIs address their target by its place in that list. An edge or virtual target that cannot be
 * loaded fails the cluster with a message, while an administrative or extension that cannot be
 * loaded leaves its part of the POI empty. The left-out counters run on over all clusters given to
 * one loader.
 */
#include "Export/ExportPOI/POIClusterLoader.h"

#include <algorithm>
#include <utility>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionGeneric.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionHotel.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"

using namespace onbpoi;

namespace {

// What a POI's record needs of the records it points to.
const dbFieldSet<DbRoutingEdge>& POIClusterLoaderEdgeFields()
{
    // Loads with this set are asked for the listed fields alone, so code that starts using another
    // member of the record must add its name here. The same holds for the three sets below.
    static const dbFieldSet<DbRoutingEdge> fields{"m_cluster"};
    return fields;
}
const dbFieldSet<DbRoutingCluster>& POIClusterLoaderClusterFields()
{
    static const dbFieldSet<DbRoutingCluster> fields{"m_layer", "m_clusterNumber", "m_routingEdges"};
    return fields;
}
const dbFieldSet<DbAdministrative>& POIClusterLoaderAreaFields()
{
    static const dbFieldSet<DbAdministrative> fields{"m_administrativeCluster"};
    return fields;
}
const dbFieldSet<DbAdministrativeCluster>& POIClusterLoaderAreaClusterFields()
{
    static const dbFieldSet<DbAdministrativeCluster> fields{"m_clusterId", "m_administratives"};
    return fields;
}

} // namespace

OnBHotelValues HotelValuesOf(const DbPOIExtensionHotel& h)
{
    OnBHotelValues v;
    v.rating = h.m_rating;
    v.priceCategory = h.m_priceCategory;
    v.altTelephone = h.m_altTelephoneNumber;
    // The flags are OR-ed together, so their order is free; a hotel with none of them keeps 0.
    uint16_t a = 0;
    if (h.m_internet)
        a |= kAmenityInternet;
    if (h.m_wlan)
        a |= kAmenityWlan;
    if (h.m_tv)
        a |= kAmenityTV;
    if (h.m_payTV)
        a |= kAmenityPayTV;
    if (h.m_parkingPlace)
        a |= kAmenityParking;
    if (h.m_nonSmokingRooms)
        a |= kAmenityNonSmoking;
    if (h.m_miniBar)
        a |= kAmenityMiniBar;
    if (h.m_pool)
        a |= kAmenityPool;
    if (h.m_gym)
        a |= kAmenityGym;
    v.amenities = a;
    for (const DbHotelInfoText& t : h.m_descriptions)
        v.descriptions.emplace_back(t.m_languageCode, t.m_text);
    return v;
}

uint32_t POIRecordSizeBound(const DbPOI& p, uint32_t& extensionSize)
{
    return POIRecordSizeBound(p, extensionSize, nullptr);
}

// Fills a record value from the POI's texts and flags and lets RecordSize measure it, so nothing
// is encoded.
uint32_t POIRecordSizeBound(const DbPOI& p, uint32_t& extensionSize, const DbPOIExtensionGeneric* generic)
{
    extensionSize = 0;
    OnBPOIRecordValues v;
    v.isVirtual = p.m_virtual;
    v.hasEdge = !p.m_edge.isNull();
    v.name = p.m_officialName;
    v.houseNumber = p.m_houseNumber;
    v.telephone = p.m_telephone;
    v.streetName = p.m_streetName;
    v.postalCode = p.m_postalCode;
    v.cityName = p.m_cityName;
    // Sized as if the POI had no administrative, so that the city name counts and the result stays
    // an upper bound.
    v.adminIndex = kNoAdministrative;
    v.sourceIdPresent = p.m_sourceIDPresent;
    // A generic extension at hand is the one the POI refers to, or will once it is stored.
    v.hasExtension = !p.m_hotelExtension.isNull() || !p.m_genericExtension.isNull() || generic != nullptr;
    // A virtual POI keeps extensionSize 0 whatever its references say.
    if (!p.m_virtual) {
        // The hotel extension comes first because it is the one written when a POI has both. If
        // its record does not load, the size stays 0 and the generic one is not tried.
        if (!p.m_hotelExtension.isNull()) {
            DbPOIExtensionHotel h;
            if (load(p.m_hotelExtension, h))
                extensionSize = HotelExtensionSize(HotelValuesOf(h));
        } else if (!p.m_genericExtension.isNull() || generic != nullptr) {
            DbPOIExtensionGeneric g;
            if (generic != nullptr)
                extensionSize = GenericExtensionSize(generic->m_data.size());
            else if (load(p.m_genericExtension, g))
                extensionSize = GenericExtensionSize(g.m_data.size());
        }
    }
    return RecordSize(v);
}

void POIClusterLoader::LoadHeader(const DbPOICluster& c, POIClusterSource& out)
{
    // Drops the POIs of an earlier cluster too, so this has to run before the first AddPOI.
    out = POIClusterSource();
    out.minX = c.m_rect.lowX();
    out.minY = c.m_rect.lowY();
    out.maxX = c.m_rect.highX();
    out.maxY = c.m_rect.highY();
    out.unitSize = c.m_unitSize;
    out.countryCode = c.m_countryCode;
    out.clusterId = c.m_clusterID;
    out.exportZone = uint32_t(c.m_exportZone);
}

bool POIClusterLoader::Load(const DbPOICluster& c, POIClusterSource& out, std::string& error)
{
    LoadHeader(c, out);
    // The row callback answers false each time, so AddPOIs loads every POI by its id. On failure,
    // out keeps the POIs appended before the bad one.
    return AddPOIs(
        uint32_t(c.m_poiList.size()), [&](uint32_t i) { return c.m_poiList[i].getOid(); },
        [](uint32_t, DbPOI&) { return false; }, out, error);
}

bool POIClusterLoader::AddPOI(uint32_t oid, DbPOI& p, POIClusterSource& out, std::string& error,
                              const GenericSource& generic)
{
    // Used for the error messages alone; p itself already holds the record.
    const dbReference<DbPOI> ref(oid);
    POISource s;
    s.type = p.m_type;
    s.isVirtual = p.m_virtual;
    s.officialName = std::move(p.m_officialName);
    s.telephone = std::move(p.m_telephone);
    s.houseNumber = std::move(p.m_houseNumber);
    s.streetName = std::move(p.m_streetName);
    s.cityName = std::move(p.m_cityName);
    s.postalCode = std::move(p.m_postalCode);
    s.nationalImportance = p.m_nationalImportance;
    s.sourceIdPresent = p.m_sourceIDPresent;
    s.sourceId = uint32_t(p.m_sourceID);
    s.x = p.m_position.m_x;
    s.y = p.m_position.m_y;
    if (!p.m_administrative.isNull()) {
        DbAdministrative a;
        DbAdministrativeCluster ac;
        if (load(p.m_administrative, a, POIClusterLoaderAreaFields()) &&
            load(a.m_administrativeCluster, ac, POIClusterLoaderAreaClusterFields())) {
            s.hasAdministrative = true;
            // The key is the administrative's own id, not its cluster's, so two administratives of
            // one cluster stay distinct.
            s.administrativeKey = p.m_administrative.getOid();
            s.adminClusterId = uint32_t(ac.m_clusterId);
            auto it = std::find(ac.m_administratives.begin(), ac.m_administratives.end(), p.m_administrative);
            // Zero-based: the third entry of the list gives 2. An administrative its cluster does
            // not list gives -1 and is no error here.
            s.adminPosition = it == ac.m_administratives.end() ? -1 : int64_t(it - ac.m_administratives.begin());
        }
    }
    if (p.m_virtual) {
        DbPOI target;
        DbPOICluster tc;
        // The order matters: target.m_cluster is valid only once the target has been loaded.
        if (!load(p.m_targetPOI, target) || !load(target.m_cluster, tc)) {
            error = "target of virtual POI " + std::to_string(ref.getOid()) + " is missing or not clustered";
            return false;
        }
        auto it = std::find(tc.m_poiList.begin(), tc.m_poiList.end(), p.m_targetPOI);
        if (it == tc.m_poiList.end()) {
            error = "target of virtual POI " + std::to_string(ref.getOid()) + " is not in its cluster";
            return false;
        }
        // A target that is third in its cluster's list gets the id made of that cluster's id and
        // position 2. The id is right only if the target's cluster is written in the same list
        // order.
        s.targetId = MakePOIID(tc.m_clusterID, uint32_t(it - tc.m_poiList.begin()));
    } else {
        if (!p.m_edge.isNull()) {
            DbRoutingEdge e;
            DbRoutingCluster rc;
            if (!load(p.m_edge, e, POIClusterLoaderEdgeFields()) ||
                !load(e.m_cluster, rc, POIClusterLoaderClusterFields())) {
                error = "routing edge of POI " + std::to_string(ref.getOid()) + " is missing";
                return false;
            }
            s.hasEdge = true;
            s.routingClusterKey = e.m_cluster.getOid();
            s.routingLayer = rc.m_layer;
            s.routingClusterNumber = uint32_t(rc.m_clusterNumber);
            auto it = std::find(rc.m_routingEdges.begin(), rc.m_routingEdges.end(), p.m_edge);
            // Unlike a missing edge record, an edge absent from its cluster's list does not fail
            // here; it is passed on as -1.
            s.edgePosition = it == rc.m_routingEdges.end() ? -1 : int64_t(it - rc.m_routingEdges.begin());
        }
        if (!p.m_hotelExtension.isNull()) {
            DbPOIExtensionHotel h;
            if (load(p.m_hotelExtension, h))
                s.hotel = HotelValuesOf(h);
        }
        // Read even when the POI has a hotel extension, since the count of left-out extensions
        // below needs to see both.
        if (!p.m_genericExtension.isNull()) {
            std::vector<uint8_t> data;
            DbPOIExtensionGeneric g;
            // The caller's data wins; without a callback, or when it answers false, the record is
            // loaded by id.
            if (generic && generic(p.m_genericExtension.getOid(), data))
                s.generic = std::move(data);
            else if (load(p.m_genericExtension, g))
                s.generic = std::vector<uint8_t>(g.m_data.begin(), g.m_data.end());
        }
    }
    // Both counts must be taken before s is moved into the list. A POI that failed above has
    // already returned and is not counted.
    m_telephonesLeftOut += POIClusterConverter::LeavesOutTelephone(s) ? 1 : 0;
    m_extensionsLeftOut += POIClusterConverter::LeavesOutGenericExtension(s) ? 1 : 0;
    out.pois.push_back(std::move(s));
    return true;
}

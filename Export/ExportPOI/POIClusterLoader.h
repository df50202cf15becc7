// Reads one DbPOICluster with its POIs, extensions and the records they refer to from the cluster
// database, and resolves every reference into the values the on-board cluster stores.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Export/ExportPOI/POIClusterConverter.h"

class DbPOICluster;
class DbPOIExtensionHotel;

// Hotel extension record as the writer stores it.
onbpoi::OnBHotelValues HotelValuesOf(const DbPOIExtensionHotel& hotel);

// Upper bound of the on-board record size of a POI (its city name always counted) and the size of
// its extension record (the hotel one when it has both).
uint32_t POIRecordSizeBound(const DbPOI& poi, uint32_t& extensionSize);
// The same with the POI's generic extension at hand (the record its reference names, or will name
// once the POI is stored; or null: then it is looked up). Without a hotel extension, and with
// the generic one at hand or none, nothing is read from the database.
uint32_t POIRecordSizeBound(const DbPOI& poi, uint32_t& extensionSize, const DbPOIExtensionGeneric* generic);

class POIClusterLoader {
public:
    // Fills out from the cluster record. False, with a message, when a referenced record is
    // missing (the cluster then cannot be exported).
    bool Load(const DbPOICluster& cluster, POIClusterSource& out, std::string& error);

    // The two halves of Load. LoadHeader: the cluster's own values, no POIs. AddPOI: appends the
    // POI record p (object id ref, listed by the cluster out describes) with its references
    // resolved through the database; p's texts are moved out.
    // 'generic', when given, fills in the data of a generic extension the caller has at hand
    // (else it answers false and the record is loaded by id).
    using GenericSource = std::function<bool(uint32_t id, std::vector<uint8_t>& data)>;
    static void LoadHeader(const DbPOICluster& cluster, POIClusterSource& out);
    bool AddPOI(uint32_t ref, DbPOI& p, POIClusterSource& out, std::string& error, const GenericSource& generic = {});
    // Appends 'count' POIs: the i-th has object id refOf(i); rowOf(i, p) fills p with its record
    // when the caller has it at hand (else it answers false and the record is loaded by id).
    template <class RefOf, class RowOf>
    bool AddPOIs(uint32_t count, RefOf refOf, RowOf rowOf, POIClusterSource& out, std::string& error,
                 const GenericSource& generic = {})
    {
        out.pois.reserve(out.pois.size() + count);
        DbPOI p;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t ref = refOf(i);
            if (!rowOf(i, p) && !load(dbReference<DbPOI>(ref), p)) {
                error =
                    "POI " + std::to_string(ref) + " of POI cluster " + std::to_string(out.clusterId) + " is missing";
                return false;
            }
            if (!AddPOI(ref, p, out, error, generic))
                return false;
        }
        return true;
    }

    // Adds the counts of another loader (one of a worker) to this one.
    void Count(const POIClusterLoader& other)
    {
        m_telephonesLeftOut += other.m_telephonesLeftOut;
        m_extensionsLeftOut += other.m_extensionsLeftOut;
    }

    // Over every cluster loaded so far: POIs whose telephone number, and POIs whose generic
    // extension, the converter will leave out (POIClusterConverter::LeavesOut...).
    uint32_t GetTelephonesLeftOut() const { return m_telephonesLeftOut; }
    uint32_t GetExtensionsLeftOut() const { return m_extensionsLeftOut; }

private:
    uint32_t m_telephonesLeftOut = 0;
    uint32_t m_extensionsLeftOut = 0;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbAdministrative;
class DbPOICluster;
class DbPOIExtensionGeneric;
class DbPOIExtensionHotel;
class DbRoutingEdge;

class DbPOI {
    QVF_DB_RECORD(DbPOI)
public:
    DbPOI() = default;
    DbPOI(uint16_t type, int32_t exportZone) : m_type(type), m_exportZone(exportZone) {}
    // Byte size of the POI's on-board record.
    uint32_t GetRecordSize() const;
    // On-board identifier (cluster id << 8 | index) of the POI this one points to; 0 when unknown.
    void GetTargetOnBPOIId(uint32_t& id) const;
    // qsort comparator over dbReference<DbPOI> elements: by m_type as unsigned 16-bit value.
    static int CompareByType(const void* a, const void* b);
    // Index on "m_exportZone".
    static bool CreateIndexes();

    uint16_t m_type = 0;
    std::string m_officialName;
    bool m_virtual = false;
    dbReference<DbPOI> m_targetPOI;
    dbReference<DbAdministrative> m_administrative;
    std::string m_telephone;
    bool m_nationalImportance = false;
    std::string m_houseNumber;
    dbReference<DbRoutingEdge> m_edge;
    std::string m_streetName;
    std::string m_cityName;
    std::string m_postalCode;
    int32_t m_sourceID = 0;
    bool m_sourceIDPresent = false;
    dbReference<DbPOICluster> m_cluster;
    uint8_t m_countryCode = 0;
    int32_t m_exportZone = 0;
    dbReference<DbPOIExtensionHotel> m_hotelExtension;
    dbReference<DbPOIExtensionGeneric> m_genericExtension;
    DbCoord m_position;
};

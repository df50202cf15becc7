#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbAdministrative;
class DbRoutingEdge;
class DbRoutingCluster;
class DbStreet;

class DbSmallestUnit {
    QVF_DB_RECORD(DbSmallestUnit)
public:
    // Appends c unless listed; true when appended.
    bool AddReferencedCluster(const dbReference<DbRoutingCluster>& c);
    // m_referencedClusters from the routing edges of the streets.
    void RebuildReferencedClusters();
    bool FindStreet(const std::string& name, dbReference<DbStreet>& out) const;
    // The street of the name, created (and appended) when missing; true when it existed. The
    // caller writes this record back.
    bool FindOrCreateStreet(const dbReference<DbSmallestUnit>& self, const std::string& name, int32_t majorId,
                            dbReference<DbStreet>& out);
    // FindOrCreateStreet, then the edge appended to the street (stored); true when it existed.
    bool AddStreet(const dbReference<DbSmallestUnit>& self, const std::string& name,
                   const dbReference<DbRoutingEdge>& edge, int32_t majorId, dbReference<DbStreet>& out);
    // The order-8 area at or above m_administrative (null when there is none).
    void GetOrder8(dbReference<DbAdministrative>& out) const;
    // The zone most of the referenced routing clusters lie in (none: assertion failure, 0).
    int32_t GetExportZone() const;

    std::string m_zip;
    std::string m_key;
    dbReference<DbAdministrative> m_administrative;
    dbArray<dbReference<DbStreet>> m_streets;
    dbArray<dbReference<DbRoutingCluster>> m_referencedClusters;
    dbRectangle m_boundingRect;
    dbArray<dbReference<DbAdministrative>> m_altAdmins;
};

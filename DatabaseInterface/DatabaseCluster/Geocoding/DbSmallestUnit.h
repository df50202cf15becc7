#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbAdministrative;
class DbRoutingCluster;
class DbStreet;

class DbSmallestUnit
{
    QVF_DB_RECORD(DbSmallestUnit)
public:


    std::string m_zip;
    std::string m_key;
    dbReference<DbAdministrative> m_administrative;
    dbArray<dbReference<DbStreet>> m_streets;
    dbArray<dbReference<DbRoutingCluster>> m_referencedClusters;
    dbRectangle m_boundingRect;
    dbArray<dbReference<DbAdministrative>> m_altAdmins;
};

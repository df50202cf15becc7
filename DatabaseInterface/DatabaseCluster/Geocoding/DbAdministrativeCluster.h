#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbAdministrative;

class DbAdministrativeCluster {
    QVF_DB_RECORD(DbAdministrativeCluster)
public:
    dbArray<dbReference<DbAdministrative>> m_administratives;
    int32_t m_clusterId = 0;
    bool m_containsOrder8 = false;
    bool m_containsAlternativeAdministrative = false;
};

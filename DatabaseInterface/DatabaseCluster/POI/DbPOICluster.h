#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbPOI;

class DbPOICluster {
    QVF_DB_RECORD(DbPOICluster)
public:
    DbPOICluster() = default;
    DbPOICluster(uint8_t countryCode, uint32_t clusterId, int32_t exportZone)
        : m_countryCode(countryCode), m_clusterID(clusterId), m_exportZone(exportZone)
    {
    }
    // R-tree on "m_rect", index on "m_exportZone".
    static bool CreateIndexes();

    dbArray<dbReference<DbPOI>> m_poiList;
    dbRectangle m_rect;
    uint8_t m_countryCode = 0;
    uint32_t m_clusterID = 0;
    uint8_t m_unitSize = 0;
    int32_t m_exportZone = 0;
};

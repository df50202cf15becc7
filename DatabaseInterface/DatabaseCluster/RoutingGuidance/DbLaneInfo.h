#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbLaneInfo {
    QVF_DB_RECORD(DbLaneInfo)
public:
    // 1-based position of the highest lane bit of either direction; 0 without lanes.
    uint32_t GetLaneCount() const;

    uint16_t m_laneMaskAB = 0;
    uint16_t m_laneMaskBA = 0;
    dbArray<DbLaneConnection> m_connections;
};

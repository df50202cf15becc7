#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbRoutingEdge;
class DbRoutingNode;

class DbRoutingCluster
{
    QVF_DB_RECORD(DbRoutingCluster)
public:
    // Indexes on "m_layer", "m_rect" (R-tree), "m_clusterNumber", "m_exportZone".
    static bool CreateIndexes();
    // Export zone of the highest-layer cluster whose rectangle holds (x, y); countryCode 0 = any
    // country. false (zone 0) when no cluster holds the point.
    static bool FindExportZoneAt(int32_t x, int32_t y, uint8_t countryCode, int32_t& zone);

    dbArray<dbReference<DbRoutingEdge>> m_routingEdges;
    dbArray<dbReference<DbRoutingNode>> m_routingNodes;
    dbRectangle m_rect;
    uint8_t m_layer = 0;
    int32_t m_clusterNumber = 0;
    uint8_t m_countryCode = 0;
    bool m_drivingSideLeft = false;
    int32_t m_exportZone = 0;
    dbArray<dbReference<DbRoutingCluster>> m_additionalClustersForRouting;
};

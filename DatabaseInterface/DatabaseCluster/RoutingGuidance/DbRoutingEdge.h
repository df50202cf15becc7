#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbHouseNumberRange.h"

class DbGuidanceEdge;
class DbRoadName;
class DbRoutingCluster;
class DbRoutingNode;

class DbRoutingEdge
{
    QVF_DB_RECORD(DbRoutingEdge)
public:
    // Indexes on "m_layer", "m_exportZone", "m_rect" (R-tree), "m_hasTMCInfo".
    static bool CreateIndexes();

    dbReference<DbRoutingNode> m_nodeA;
    dbReference<DbRoutingNode> m_nodeB;
    dbReference<DbRoadName> m_roadName;
    dbArray<dbReference<DbGuidanceEdge>> m_guidanceEdges;
    uint8_t m_avgSpeedAtoB = 0;
    uint8_t m_avgSpeedBtoA = 0;
    int32_t m_length = 0;
    uint8_t m_octantA = 0;
    uint8_t m_octantB = 0;
    bool m_ferry = false;
    bool m_train = false;
    bool m_tollRoad = false;
    bool m_tunnel = false;
    bool m_uTurnPossible = false;
    bool m_throughTraffic = false;
    bool m_motorway = false;
    uint8_t m_layer = 0;
    dbRectangle m_rect;
    dbReference<DbRoutingCluster> m_cluster;
    std::string m_isoCountryCode;
    bool m_hasTMCInfo = false;
    dbArray<DbHouseNumberRange> m_houseNumbers;
    int32_t m_exportZone = 0;
    bool m_pedestrians = false;
    dbReference<DbRoutingEdge> m_oppositeLane;
    bool m_timeRestricted = false;
    bool m_seasonRestricted = false;
    bool m_outside = false;
    uint32_t m_targetId = 0;
    dbReference<DbRoutingEdge> m_cloneOf;
};

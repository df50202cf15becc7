#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingStructures.h"
#include "DatabaseInterface/DatabaseShared/DbCoord.h"

class DbRoutingCluster;
class DbRoutingEdge;

class DbRoutingNode
{
    QVF_DB_RECORD(DbRoutingNode)
public:


    dbArray<dbReference<DbRoutingEdge>> m_meetingEdges;
    uint8_t m_connectionMatrixType = 0;
    dbArray<int32_t> m_simpleConnectionMatrix;
    dbArray<dbArray<DbConnectionPenalty>> m_penaltyConnectionMatrix;
    bool m_virtualNode = false;
    dbArray<dbReference<DbRoutingNode>> m_translatedNodes;
    uint8_t m_manoeuvre = 255;
    dbReference<DbRoutingCluster> m_cluster;
    int64_t m_sourceId = 0;
    uint8_t m_sourceType = 2;
    dbArray<int64_t> m_internalLineFeatureList;
    bool m_outside = false;
    uint32_t m_targetId = 0;
    DbCoord m_coord;
};

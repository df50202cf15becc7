/*
 * Small value types embedded in the records of the routing network; they carry data and no logic
 * of their own. A guidance edge holds lists of line-feature references and speed limits, each
 * limit with its own validity periods. Lane records hold the lane connections, and a node's
 * penalty matrix is built from connection penalties.
 */
#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbRoutingEdge;
class DbRoutingNode;

class DbLineFeatureRef {
    QVF_DB_STRUCT("DbLineFeatureRef")
public:
    // DbRoutingEdge::FindGuidanceEdge and DbRoutingEdgeLineIndex match a line feature by this id
    // alone.
    int64_t m_combinedID = 0;
    bool m_fromToEqualsAB = false;
};

class DbValidityPeriod {
    QVF_DB_STRUCT("DbValidityPeriod")
public:
    DbValidityPeriod() = default;
    DbValidityPeriod(uint8_t startHour, uint8_t startMinute, uint8_t endHour, uint8_t endMinute)
        : m_startHour(startHour), m_startMinute(startMinute), m_endHour(endHour), m_endMinute(endMinute)
    {
    }

    uint8_t m_startHour = 0;
    uint8_t m_startMinute = 0;
    uint8_t m_endHour = 0;
    uint8_t m_endMinute = 0;
};

class DbGuidanceSpeedLimit {
    QVF_DB_STRUCT("DbGuidanceSpeedLimit")
public:
    uint8_t m_limit = 0;
    uint8_t m_type = 0;
    uint8_t m_direction = 0;
    uint8_t m_daymask = 0;
    dbArray<DbValidityPeriod> m_validityPeriods;
};

class DbLaneConnection {
    QVF_DB_STRUCT("DbLaneConnection")
public:
    dbReference<DbRoutingNode> m_targetNode;
    dbReference<DbRoutingEdge> m_successor;
    uint8_t m_fromLane = 0;
    uint8_t m_toLane = 0;
};

class DbConnectionPenalty {
    QVF_DB_STRUCT("DbConnectionPenalty")
public:
    uint16_t m_length = 0;
    uint8_t m_speedLimit = 0;
};

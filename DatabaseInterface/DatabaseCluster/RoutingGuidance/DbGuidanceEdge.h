#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingStructures.h"
#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbLaneInfo;

class DbGuidanceEdge {
    QVF_DB_RECORD(DbGuidanceEdge)
public:
    // Indexes on "m_roadClass", "m_drawingCategory".
    static bool CreateIndexes();
    // Minimum and maximum of the points (no point: assertion failure, empty rectangle).
    dbRectangle GetBoundingRect() const;
    // Inserts the record into the cluster database.
    static dbReference<DbGuidanceEdge> Insert(const DbGuidanceEdge& record);

    dbArray<DbLineFeatureRef> m_lineFeatureList;
    dbArray<DbCoord> m_coordList;
    bool m_reverseDirection = false;
    uint8_t m_roadClass = 0;
    uint8_t m_drawingCategory = 0;
    uint8_t m_laneCategory = 0;
    bool m_fullyDigitized = true;
    bool m_roundabout = false;
    bool m_ramp = false;
    bool m_urban = false;
    dbArray<DbGuidanceSpeedLimit> m_speedLimits;
    bool m_intersectionInternal = false;
    bool m_paved = true;
    dbReference<DbLaneInfo> m_laneInfo;
    bool m_pluralJunction = false;
};

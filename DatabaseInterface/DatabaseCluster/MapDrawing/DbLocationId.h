/*
 * Declares the stored record of one location with its numbers, name, coordinate and covering
 * rectangle. It ties the location to the routing network through arrays of embedded edge entries,
 * and to other records of its own type through two references. The entries hold references to
 * routing edges, not the edges themselves, so those have to be loaded separately.
 */
#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbLinearReference;
class DbRoutingEdge;

class DbLocationId {
    QVF_DB_RECORD(DbLocationId)
public:
    // Element type shared by m_edgesToNext and m_edgesFromPrevious.
    class LocationEdge {
        QVF_DB_STRUCT("DbLocationId::LocationEdge")
    public:
        LocationEdge() = default;
        LocationEdge(const LocationEdge&) = default;
        LocationEdge& operator=(const LocationEdge&) = default;
        virtual ~LocationEdge() = default;

        dbReference<DbRoutingEdge> m_routingEdgeReference;
        bool m_directionAB = false;
        bool m_internalLocation = false;
    };
    class JunctionEdge {
        QVF_DB_STRUCT("DbLocationId::JunctionEdge")
    public:
        JunctionEdge() = default;
        JunctionEdge(const JunctionEdge&) = default;
        JunctionEdge& operator=(const JunctionEdge&) = default;
        virtual ~JunctionEdge() = default;

        dbReference<DbRoutingEdge> m_routingEdgeReference;
        bool m_directionAB = false;
        // Starts at 255, not 0, so a zero-filled entry differs from a default one.
        uint8_t m_rampNumber = 255;
        uint8_t m_type = 0;
        dbReference<DbRoutingEdge> m_cloneReference;
    };
    DbLocationId() = default;
    DbLocationId(const DbLocationId&) = default;
    DbLocationId& operator=(const DbLocationId&) = default;
    virtual ~DbLocationId() = default;
    // Widens m_rect to cover r (no special case for an unset rectangle).
    void UniteRect(const dbRectangle& r);

    int32_t m_nextChainCounter = 0;
    dbArray<DbLocationId::LocationEdge> m_edgesToNext;
    int32_t m_previousChainCounter = 0;
    dbArray<DbLocationId::LocationEdge> m_edgesFromPrevious;
    dbArray<DbLocationId::JunctionEdge> m_posJunctionEdges;
    dbArray<DbLocationId::JunctionEdge> m_negJunctionEdges;
    int32_t m_type = 0;
    int32_t m_id = 0;
    // Assign a first real rectangle before calling UniteRect, or the default one becomes part of
    // the union.
    dbRectangle m_rect;
    uint8_t m_countryCode = 0;
    uint8_t m_locationTableNumber = 0;
    dbReference<DbLocationId> m_negOffLocationId;
    dbReference<DbLocationId> m_posOffLocationId;
    dbReference<DbLinearReference> m_linearReference;
    std::string m_locationName;
    DbCoord m_locationCoordinate;
    // Refers to a routing edge, not to a text record; the text is in m_locationName.
    dbReference<DbRoutingEdge> m_locationNameReference;
};

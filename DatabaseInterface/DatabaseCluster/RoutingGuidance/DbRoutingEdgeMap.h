#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbRoutingEdge;

class DbRoutingEdgeMap {
    QVF_DB_RECORD(DbRoutingEdgeMap)
public:
    // Stores the pair; out is the new record's reference (null before the insertion).
    static void Insert(int32_t lineFeatureOID, const dbReference<DbRoutingEdge>& edge,
                       dbReference<DbRoutingEdgeMap>& out);
    // The routing edge of a GDF line feature's object id; false (and null) when none. One lookup
    // cursor serves every call of the run.
    static bool Find(int32_t lineFeatureOID, dbReference<DbRoutingEdge>& edge);

    int32_t m_lineFeatureOID = 0;
    dbReference<DbRoutingEdge> m_routingEdge;
};

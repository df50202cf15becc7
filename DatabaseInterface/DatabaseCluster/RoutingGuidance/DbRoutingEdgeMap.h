#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbRoutingEdge;

class DbRoutingEdgeMap
{
    QVF_DB_RECORD(DbRoutingEdgeMap)
public:


    int32_t m_lineFeatureOID = 0;
    dbReference<DbRoutingEdge> m_routingEdge;
};

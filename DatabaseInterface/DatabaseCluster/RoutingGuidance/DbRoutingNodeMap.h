#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbRoutingNode;

class DbRoutingNodeMap
{
    QVF_DB_RECORD(DbRoutingNodeMap)
public:


    int32_t m_pointFeatureOID = 0;
    dbReference<DbRoutingNode> m_routingNode;
};

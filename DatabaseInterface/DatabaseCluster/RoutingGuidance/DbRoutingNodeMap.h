#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbRoutingNode;

class DbRoutingNodeMap {
    QVF_DB_RECORD(DbRoutingNodeMap)
public:
    static void Insert(int32_t pointFeatureOID, const dbReference<DbRoutingNode>& node,
                       dbReference<DbRoutingNodeMap>& out);
    // The routing node of a GDF point feature's object id; false (and null) when none.
    static bool Find(int32_t pointFeatureOID, dbReference<DbRoutingNode>& node);

    int32_t m_pointFeatureOID = 0;
    dbReference<DbRoutingNode> m_routingNode;
};

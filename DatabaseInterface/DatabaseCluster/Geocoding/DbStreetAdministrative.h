#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbRoutingEdge;
class DbRoutingNode;
class DbStreet;

class DbIntersection {
    QVF_DB_STRUCT("DbIntersection")
public:
    dbReference<DbStreet> m_thisStreet;
    dbReference<DbRoutingEdge> m_thisRoutingEdge;
    dbReference<DbRoutingNode> m_node;
    dbReference<DbStreet> m_otherStreet;
    dbReference<DbRoutingEdge> m_otherRoutingEdge;
};

class DbStreetAdministrative {
    QVF_DB_RECORD(DbStreetAdministrative)
public:
    std::string m_name;
    dbArray<dbReference<DbStreet>> m_streets;
    dbArray<DbIntersection> m_intersections;
};

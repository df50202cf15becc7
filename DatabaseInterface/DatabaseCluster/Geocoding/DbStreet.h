#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbRoutingCluster;
class DbRoutingEdge;
class DbSmallestUnit;

class DbStreet {
    QVF_DB_RECORD(DbStreet)
public:
    // Appends the edge (duplicates included).
    void AddEdge(const dbReference<DbRoutingEdge>& edge) { m_edges.push_back(edge); }
    // The routing clusters of the edges, appended to out unless listed there.
    void CollectReferencedClusters(dbArray<dbReference<DbRoutingCluster>>& out) const;

    std::string m_name;
    dbReference<DbSmallestUnit> m_smallestUnit;
    dbArray<dbReference<DbRoutingEdge>> m_edges;
    uint16_t m_firstEdge = 0;
    uint16_t m_secondEdge = 0;
    int32_t m_major_id = 0;
    int32_t m_minor_id = -1;
};

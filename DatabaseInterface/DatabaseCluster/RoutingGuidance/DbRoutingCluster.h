#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"

class DbRoutingEdge;
class DbRoutingNode;

class DbRoutingCluster {
    QVF_DB_RECORD(DbRoutingCluster)
public:
    // Indexes on "m_layer", "m_rect" (R-tree), "m_clusterNumber", "m_exportZone".
    static bool CreateIndexes();
    // Export zone of the highest-layer cluster whose rectangle holds (x, y); countryCode 0 = any
    // country. false (zone 0) when no cluster holds the point.
    static bool FindExportZoneAt(int32_t x, int32_t y, uint8_t countryCode, int32_t& zone);

    // A cluster holds at most 255 edges and 255 nodes: the on-board index of an element is 8 bits.
    static constexpr int kMaxElements = 255;

    DbRoutingCluster() = default;
    DbRoutingCluster(uint8_t layer, int32_t clusterNumber, uint8_t countryCode, bool drivingSideLeft,
                     int32_t exportZone)
        : m_layer(layer), m_clusterNumber(clusterNumber), m_countryCode(countryCode),
          m_drivingSideLeft(drivingSideLeft), m_exportZone(exportZone)
    {
    }

    // Appends the edge the cursor stands on and widens m_rect (the first edge sets it). A 256th
    // edge is refused with an assertion failure (false).
    bool AddEdge(dbCursor<DbRoutingEdge>& edge);
    bool AddEdge(const DbRoutingEdge& edge, const dbReference<DbRoutingEdge>& ref);
    // The same for an edge known by its rectangle.
    bool AddEdge(const dbRectangle& edgeRect, const dbReference<DbRoutingEdge>& ref);
    // Stores the edge at index (the array is lengthened with null references); an index of 255
    // or more is refused with an assertion failure.
    bool SetEdge(dbCursor<DbRoutingEdge>& edge, int index);
    bool SetEdge(const DbRoutingEdge& edge, const dbReference<DbRoutingEdge>& ref, int index);
    // Appends the node (the rectangle is not changed); a 256th node is refused.
    bool AddNode(dbCursor<DbRoutingNode>& node);
    bool AddNode(const dbReference<DbRoutingNode>& ref);
    // Stores the node at index and widens m_rect by its point (an empty cluster takes the point);
    // an index of 255 or more is refused.
    bool SetNode(dbCursor<DbRoutingNode>& node, int index);
    bool SetNode(const DbRoutingNode& node, const dbReference<DbRoutingNode>& ref, int index);
    // Position of the first occurrence, -1 when absent.
    int GetEdgeIndex(const dbReference<DbRoutingEdge>& ref) const;
    int GetNodeIndex(const dbReference<DbRoutingNode>& ref) const;

    dbArray<dbReference<DbRoutingEdge>> m_routingEdges;
    dbArray<dbReference<DbRoutingNode>> m_routingNodes;
    dbRectangle m_rect;
    uint8_t m_layer = 0;
    int32_t m_clusterNumber = 0;
    uint8_t m_countryCode = 0;
    bool m_drivingSideLeft = false;
    int32_t m_exportZone = 0;
    dbArray<dbReference<DbRoutingCluster>> m_additionalClustersForRouting;
};

// DivideAndConquerClusterer: groups the routing edges of the cluster database into routing
// clusters, per routing layer and export zone, one country at a time.
//
// Each country's edges are cut in halves along the longer side of their bounding rectangle
// until a piece fits one cluster: at most 255 edges, 255 end nodes new to the cluster, 255 end
// nodes of other clusters and 18000 shape points. Cluster numbers of every layer of a zone start
// at the zone's base offset (PSTIDProvider). Nodes that already belong to a cluster (border nodes,
// nodes of a cluster made before) stay where they are; edges already placed (the border edges)
// and outside edges are left alone.
//
// The network is read once at the start (one scan each of the guidance edges, nodes and routing
// edges) and clustered in memory; each cluster record is inserted once, complete, and at the end
// the cluster reference of every edge and node placed is written once (that field alone).
//
//     DivideAndConquerClusterer clusterer;
//     clusterer.SetIDProvider(&provider);
//     bool ok = clusterer.Run();   // false: the clusters cannot be right (see Run)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbRoutingEdge;
class PSTIDProvider;

class DivideAndConquerClusterer {
public:
    static constexpr uint32_t kMaxEdges = 255;
    static constexpr uint32_t kMaxNewNodes = 255;
    static constexpr uint32_t kMaxOtherNodes = 255;
    static constexpr uint32_t kMaxShapePoints = 18000;
    static constexpr uint32_t kBlock = 252;

    struct EdgePosition {
        int32_t x = 0; // centre of the edge's rectangle
        int32_t y = 0;
        oid_t edge = 0;
    };

    // The edges of one country of one layer and export zone.
    class ClusterUnit {
    public:
        explicit ClusterUnit(size_t capacity) { m_entries.reserve(capacity); }
        virtual ~ClusterUnit() = default;
        // Appends the edge: its rectangle's centre and reference; widens the unit's rectangle.
        void AddEdge(const DbRoutingEdge& edge, const dbReference<DbRoutingEdge>& ref);
        void AddEdge(const dbRectangle& rect, oid_t edge);

        dbRectangle m_rect;
        uint32_t m_country = 0;
        std::vector<EdgePosition> m_entries;
    };

    DivideAndConquerClusterer() = default;
    virtual ~DivideAndConquerClusterer() = default;

    void SetIDProvider(PSTIDProvider* provider) { m_idProvider = provider; }

    // Builds every routing cluster. false, after an assertion failure, when the ID provider is
    // missing, the configuration records are not exactly one each, or a zone needs more
    // clusters than its range holds; the other reports of the clustering do not fail it.
    bool Run();

    // Clusters one piece (recursive). The rectangle decides the split axis. Works on the
    // network read by Run.
    void CreateClusters(dbRectangle rect, EdgePosition* entries, uint32_t count);

private:
    struct PieceCounts {
        uint32_t newNodes = 0;
        uint32_t otherNodes = 0;
        uint32_t shapePoints = 0;
    };
    // What the clustering needs of a routing edge.
    struct EdgeFacts {
        oid_t id = 0;
        dbRectangle rect;
        oid_t nodeA = 0;
        oid_t nodeB = 0;
        uint32_t shapePoints = 0; // of all its guidance edges
        int32_t zone = 0;
        uint16_t countryCode = 0; // index into m_countryCodes
        uint8_t layer = 0;
        int8_t category = 0; // drawing category of its first guidance edge (0 without one)
        bool open = false;   // neither placed in a cluster nor outside
    };
    // Node states, by node reference.
    enum : uint8_t { kNoNode = 0, kFreeNode = 1, kClusteredNode = 2 };

    // Ascending order of edge positions along one axis.
    using Order = bool (*)(const EdgePosition&, const EdgePosition&);
    // CreateClusters on entries that come grouped by the split that made the piece, in the
    // given order (nullptr: the entries are in selection order).
    void Split(dbRectangle rect, EdgePosition* entries, uint32_t count, Order order);
    // One scan each of the guidance edges, the routing nodes and the routing edges.
    void ReadNetwork();
    const EdgeFacts& Facts(oid_t edge) const { return m_edges[m_edgeSlot[edge]]; }
    bool NodeClustered(oid_t node) const { return node < m_nodeState.size() && m_nodeState[node] == kClusteredNode; }
    uint32_t CountryOf(const EdgeFacts& edge);
    PieceCounts Count(const EdgePosition* entries, uint32_t count) const;
    void MakeCluster(const EdgePosition* entries, uint32_t count);
    // Clusters one layer of one zone; the number of clusters made.
    uint32_t ClusterZone(int32_t zone, const char* zoneName);
    // Writes the cluster of every edge and node placed by this run.
    void WriteAssignments();

    uint32_t m_nextClusterNumber = 0;
    uint8_t m_layer = 0;
    uint32_t m_country = 0;
    uint8_t m_leftHandTraffic = 0;
    uint32_t m_exportZone = 0;
    uint32_t m_block = kBlock;
    PSTIDProvider* m_idProvider = nullptr;

    std::vector<EdgeFacts> m_edges;     // every routing edge, in table order
    std::vector<uint32_t> m_edgeSlot;   // edge reference -> position in m_edges
    std::vector<uint8_t> m_nodeState;   // node reference -> kNoNode, kFreeNode or kClusteredNode
    std::vector<std::string> m_countryCodes;
    std::vector<uint32_t> m_countryIds; // per code: its country number once found (0: ask again)
    std::vector<oid_t> m_edgeCluster;   // edge reference -> cluster it got from this run (0: none)
    std::vector<oid_t> m_nodeCluster;   // node reference -> cluster it got from this run (0: none)
};

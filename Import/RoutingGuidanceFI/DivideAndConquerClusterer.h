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
// The network is read once at the start (one scan each of the guidance edges, routing edges and
// nodes; a large one in parts on the worker pool) and clustered in memory; each cluster record is inserted once, complete, and at the end
// the cluster reference of every edge and node placed is written once (that field alone). The
// same scans find the nodes the edge order has to check (TakeCloseOctantNodes).
//
//     DivideAndConquerClusterer clusterer;
//     clusterer.SetIDProvider(&provider);
//     bool ok = clusterer.Run();   // false: the clusters cannot be right (see Run)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeFacts.h"

class DbReaderShelf;
class DbRoutingEdge;
class PSTIDProvider;
class WorkerPool;

class DivideAndConquerClusterer {
public:
    static constexpr uint32_t kMaxEdges = 255;
    static constexpr uint32_t kMaxNewNodes = 255;
    static constexpr uint32_t kMaxOtherNodes = 255;
    static constexpr uint32_t kMaxShapePoints = 18000;
    static constexpr uint32_t kBlock = 252;
    // A second half of at least this many entries is cut ahead on the pool.
    static constexpr uint32_t kCutAheadEntries = 4096;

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
    // The pool that reads a large network in parts (null: the shared pool; a pool without
    // threads: one scan of each table on this thread).
    void SetWorkerPool(WorkerPool* pool) { m_pool = pool; }

    // Builds every routing cluster. false, after an assertion failure, when the ID provider is
    // missing, the configuration records are not exactly one each, or a zone needs more
    // clusters than its range holds; the other reports of the clustering do not fail it.
    bool Run();

    // The nodes with three or more meeting edges of which two have equal or adjacent octants at
    // the node, in table order, as the scans of Run found them (what EdgeOrder checks); empty
    // before Run has read the network. The first call hands them over, later calls find none.
    std::vector<oid_t> TakeCloseOctantNodes() { return std::exchange(m_closeOctantNodes, {}); }
    // Whether Run read the network (and so found the nodes above).
    bool HasReadNetwork() const { return m_readNetwork; }
    // Whether the last Run read the network in parts on the pool (a large network whose file
    // could be shared with read-only connections).
    bool ReadInParts() const { return m_readInParts; }
    // Whether the next Run also keeps, from the same scans, what the node steps after it ask of
    // the routing edges (RoutingEdgeFacts), with the cluster every edge has once Run has
    // written its assignments.
    void KeepEdgeFacts(bool keep) { m_keepEdgeFacts = keep; }
    // Those facts after a Run that kept them; null otherwise. The first call hands them over.
    std::unique_ptr<RoutingEdgeFacts> TakeEdgeFacts();
    // Whether the next Run leaves the clusters of the nodes it placed unwritten, for a later
    // step to write with its own writes of the nodes (TakeNodeClusters); the edges' clusters
    // and the cluster records are written as ever.
    void DeferNodeClusters(bool defer) { m_deferNodeClusters = defer; }
    // The clusters a Run that deferred them gave to nodes, by node reference (0: none given, the
    // node keeps the stored one); empty otherwise. The first call hands them over.
    std::vector<oid_t> TakeNodeClusters() { return std::exchange(m_deferredNodeClusters, {}); }
    // The same for the edges: whether the next Run leaves the clusters of the edges it placed
    // unwritten, for a later step to write with its own rewrite of the edges (TakeEdgeClusters).
    void DeferEdgeClusters(bool defer) { m_deferEdgeClusters = defer; }
    // The clusters a Run that deferred them gave to edges, by edge reference (0: none given, the
    // edge keeps the stored one); empty otherwise. The first call hands them over.
    std::vector<oid_t> TakeEdgeClusters() { return std::exchange(m_deferredEdgeClusters, {}); }
    // Called by the next Run once every cluster is made, before the cluster references are
    // written: from then on the run uses the cluster database alone (and logs nothing).
    void SetBeforeWrites(std::function<void()> call) { m_beforeWrites = std::move(call); }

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
        uint8_t octantA = 0; // at node A and node B
        uint8_t octantB = 0;
        bool open = false;   // neither placed in a cluster nor outside
    };
    // Node states, by node reference.
    enum : uint8_t { kNoNode = 0, kFreeNode = 1, kClusteredNode = 2 };

    // Ascending order of edge positions along one axis.
    using Order = bool (*)(const EdgePosition&, const EdgePosition&);
    // How a piece of more than kMaxEdges entries is cut (which depends on the positions alone),
    // and how its halves are, as far as they have more than kMaxEdges entries too.
    struct Cut {
        uint32_t h = 0; // entries in the first half
        bool byX = false;
        dbRectangle first, second;
        std::unique_ptr<Cut> firstCut, secondCut;
    };
    // Partitions the entries around the cut (the first h in the order of the axis go first).
    static Cut Halve(dbRectangle rect, EdgePosition* entries, uint32_t count, uint32_t block);
    // Every cut of a piece and of its halves down to pieces of kMaxEdges entries or fewer, done
    // ahead (on the pool) while the piece before it is clustered; null for such a small piece.
    static std::unique_ptr<Cut> CutAll(dbRectangle rect, EdgePosition* entries, uint32_t count, uint32_t block);
    // CreateClusters on entries that come grouped by the split that made the piece, in the
    // given order (nullptr: the entries are in selection order); cut: the piece's cuts when
    // they were made ahead.
    void Split(dbRectangle rect, EdgePosition* entries, uint32_t count, Order order, const Cut* cut);
    // One scan each of the guidance edges, the routing edges and the routing nodes (for a large
    // network on the pool, each table in parts through read-only connections).
    void ReadNetwork();
    // The scans of ReadNetwork, each table in parts of its ids: on the pool through the readers,
    // or, without readers, in one part each on this thread.
    void ReadNetworkParts(DbReaderShelf* readers, WorkerPool& pool, oid_t lastGuidance, oid_t lastEdge,
                          oid_t lastNode);
    // The facts of an edge; null for a reference without a stored edge.
    const EdgeFacts* Find(oid_t edge) const
    {
        if (edge >= m_edgeSlot.size() || m_edges.empty())
            return nullptr;
        const EdgeFacts& f = m_edges[m_edgeSlot[edge]];
        return f.id == edge ? &f : nullptr;
    }
    const EdgeFacts& Facts(oid_t edge) const { return m_edges[m_edgeSlot[edge]]; }
    bool NodeClustered(oid_t node) const { return node < m_nodeState.size() && m_nodeState[node] == kClusteredNode; }
    uint32_t CountryOf(const EdgeFacts& edge);
    PieceCounts Count(const EdgePosition* entries, uint32_t count);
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
    WorkerPool* m_pool = nullptr;

    std::vector<EdgeFacts> m_edges;     // every routing edge, in table order
    std::vector<uint32_t> m_edgeSlot;   // edge reference -> position in m_edges
    std::vector<uint8_t> m_nodeState;   // node reference -> kNoNode, kFreeNode or kClusteredNode
    std::vector<std::string> m_countryCodes;
    std::vector<uint32_t> m_countryIds; // per code: its country number once found (0: ask again)
    std::vector<oid_t> m_edgeCluster;   // edge reference -> cluster it got from this run (0: none)
    std::vector<oid_t> m_nodeCluster;   // node reference -> cluster it got from this run (0: none)
    std::vector<uint32_t> m_nodeMark;   // node reference -> number of the last Count that met it
    uint32_t m_countNumber = 0;
    std::vector<oid_t> m_closeOctantNodes;
    bool m_readNetwork = false;
    bool m_readInParts = false;
    bool m_keepEdgeFacts = false;
    bool m_deferNodeClusters = false;
    std::vector<oid_t> m_deferredNodeClusters;
    bool m_deferEdgeClusters = false;
    std::vector<oid_t> m_deferredEdgeClusters;
    std::function<void()> m_beforeWrites;
    std::vector<RoutingEdgeFacts::Edge> m_factEdges; // parallel to m_edges, when kept
};

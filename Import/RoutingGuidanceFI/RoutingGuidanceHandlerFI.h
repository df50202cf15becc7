// RoutingGuidanceHandlerFI: the format-independent driver of the routing and guidance import.
//
// Run performs the fixed sequence: roads and ferries (flavour), opposite lanes of complex roads,
// lane information (flavour), indexes, border connection over the permanent-ID store, connection
// matrices step 1 (clone edges), clusters, cluster index, connection matrices step 2,
// manoeuvres, commit. The handler factory sets the five members; the driver owns none of them.
#pragma once

#include <utility>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class ClusterDbConfig;
class EdgeOrder;
class ManoeuvreBuilderFD;
class PSTControl;
class PSTIDProvider;
class RoutingGuidanceHandlerFD;

class RoutingGuidanceHandlerFI {
public:
    RoutingGuidanceHandlerFI() = default;
    RoutingGuidanceHandlerFI(const RoutingGuidanceHandlerFI&) = delete;
    RoutingGuidanceHandlerFI& operator=(const RoutingGuidanceHandlerFI&) = delete;
    virtual ~RoutingGuidanceHandlerFI() = default;

    // The whole import on the open cluster and GDF databases. Every step runs; the answer is
    // false when the network cannot be right: a member is missing, the border connection could
    // not use the store or left a layer-7 slot empty, or a zone needs more clusters than its
    // range holds.
    bool Run();

    void SetFDHandler(RoutingGuidanceHandlerFD* handler) { m_fdHandler = handler; }
    void SetClusterDbConfig(ClusterDbConfig* config) { m_clusterDbConfig = config; }
    void SetIDProvider(PSTIDProvider* provider) { m_idProvider = provider; }
    void SetManoeuvreBuilder(ManoeuvreBuilderFD* builder) { m_manoeuvreBuilder = builder; }
    void SetPSTControl(PSTControl* store) { m_store = store; }
    RoutingGuidanceHandlerFD* GetFDHandler() const { return m_fdHandler; }
    ManoeuvreBuilderFD* GetManoeuvreBuilder() const { return m_manoeuvreBuilder; }

    // Marks the two carriageways of every complex road (GDF class 4140) as each other's
    // opposite lane at the junctions where they meet other roads.
    void ConnectOppositeLanes();

    // Whether the next Run may leave the clusters of the edges unwritten for the step after it,
    // which rewrites every edge row anyway (TakeEdgeClusters). It does so only when every step
    // of the run after the clusters reads the edges' clusters from memory; otherwise, and when
    // not asked, the rows get their clusters as ever.
    void DeferEdgeClusters(bool defer) { m_deferEdgeClusters = defer; }
    // The clusters a Run left unwritten, by edge reference (0: the edge keeps the stored one);
    // empty when it wrote them. The first call hands them over: whoever takes them writes them
    // (DbRoutingEdge::SetClustersByReference writes them alone).
    std::vector<oid_t> TakeEdgeClusters() { return std::exchange(m_edgeClusters, {}); }

private:
    // The clusters; hands the edge order the nodes it has to check, found by the same scans,
    // and step 2 the edges' facts. nodeClusters: the clusters given to nodes and left to the
    // manoeuvres to write (by node reference; empty when the clusterer wrote them).
    bool CreateClusters(EdgeOrder& edgeOrder, std::vector<oid_t>& nodeClusters);

    RoutingGuidanceHandlerFD* m_fdHandler = nullptr;
    ClusterDbConfig* m_clusterDbConfig = nullptr;
    PSTIDProvider* m_idProvider = nullptr;
    ManoeuvreBuilderFD* m_manoeuvreBuilder = nullptr;
    PSTControl* m_store = nullptr;
    bool m_deferEdgeClusters = false;
    std::vector<oid_t> m_edgeClusters;
};

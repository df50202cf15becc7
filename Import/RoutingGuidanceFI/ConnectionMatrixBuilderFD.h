// ConnectionMatrixBuilderFD: the turn permissions of the routing nodes from the GDF turn
// prohibitions.
//
// Step 1 (before clustering) reads the prohibitions over more than one junction (relationships
// of codes 2101 and 2103 with four or more parts) and creates their clone edges; step 2 (after
// clustering) orders each node's meeting edges by cluster, clears the matrix bits of the
// prohibitions at one junction (three-part relationships the flavour accepts, IsProhibitedTurn),
// applies the ramp rule and the flavour's hook, and then writes the restrictions along every
// clone chain.
//
// Matrix convention (DbRoutingNode): ForbidConnection(i, j) forbids turning from meeting edge i
// into meeting edge j.
#pragma once

#include <algorithm>
#include <future>
#include <memory>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/RoutingGuidanceFI/ComplexProhibitedManoeuvre.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeFacts.h"

class DbPointFeature;
class DbRoutingEdge;
class DbRoutingNode;
class WorkerPool;

class ConnectionMatrixBuilderFD {
public:
    ConnectionMatrixBuilderFD() = default;
    ConnectionMatrixBuilderFD(const ConnectionMatrixBuilderFD&) = delete;
    ConnectionMatrixBuilderFD& operator=(const ConnectionMatrixBuilderFD&) = delete;
    virtual ~ConnectionMatrixBuilderFD();

    // Called after the simple restrictions of a node; the caller writes the node back.
    virtual void AdjustNodeMatrix(dbCursor<DbRoutingNode>& node, dbCursor<DbPointFeature>& pointFeature);
    // Whether step 2 must visit the nodes one by one through cursors for AdjustNodeMatrix. A
    // flavour that keeps the empty hook, or does the same work in AdjustNodeInMemory, answers
    // false, and step 2 works on the nodes and edges read once into memory (same result, far
    // fewer reads).
    virtual bool AdjustsNodeMatrix() const { return true; }
    // The same hook in step 2's in-memory form: the node as the step read it (its meeting edges
    // ordered, its simple restrictions applied; the caller writes it when it changed) with the
    // relationship uses of its point feature. The flavour may read the databases here.
    virtual void AdjustNodeInMemory(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref,
                                    const DbRelationshipUse* uses, size_t count, int64_t pointFeatureId);
    // True when the relationship is a turn prohibition to apply at the node.
    virtual bool IsProhibitedTurn(const DbRelationshipUse& use) = 0;

    // Step 1.
    void CreateComplexProhibitedManoeuvres();
    // Step 2.
    void CreateConnectionMatrices();
    // The simple restrictions of the node under the cursor.
    void BuildNodeMatrix(dbCursor<DbRoutingNode>& node);
    // The restrictions of one path after the edge previous, then of its children. False after an
    // internal error: the rest of the manoeuvre is abandoned (nothing more is written for it).
    bool ImplementPath(const dbReference<DbRoutingEdge>& previous, const ComplexProhibitedManoeuvre::Path& path);

    const std::vector<ComplexProhibitedManoeuvre*>& GetManoeuvres() const { return m_manoeuvres; }
    // The edge facts and point features step 2 read (when it works on them in memory; null
    // otherwise, and after this call). Step 2 changes no edge, so they stand for the edges after
    // it as well, until an edge is changed.
    std::shared_ptr<const NodeStepFacts> TakeStepFacts() { return std::move(m_facts); }
    // The facts of the routing edges for the next step 2, when an earlier step of the import
    // has them as they will be then (DivideAndConquerClusterer::TakeEdgeFacts): step 2 in its
    // in-memory form then does not read the edges (the node-by-node form does not use them).
    // The step lets them go (or hands them on with its own facts) when it ends; null takes an
    // offer back.
    void UseEdgeFacts(std::unique_ptr<RoutingEdgeFacts> facts) { m_offeredEdges = std::move(facts); }
    // The clusters the clusterer gave to nodes and left unwritten
    // (DivideAndConquerClusterer::DeferNodeClusters), by node reference (0: the stored one
    // holds), for the next step 2 in its in-memory form, which takes a node's cluster from them;
    // null: the stored clusters hold. The list must outlive the step; the step forgets it.
    void UseNodeClusters(const std::vector<oid_t>* clusters) { m_nodeClusters = clusters; }
    // Begins the next step 2's read of the GDF point features now, beside whatever the caller
    // does next (ReadGdfAside), when the step works in memory (otherwise nothing). Until that
    // step 2 or WaitForGdfRead the caller must not use the GDF database.
    void StartGdfRead();
    // Waits for a read StartGdfRead began and drops what it read (its failure is not passed
    // on); nothing when none runs.
    void WaitForGdfRead();
    // The pool whose workers read the nodes of step 2's in-memory form, in parts of partIds
    // object ids (null: the shared pool; one without threads: one stream here).
    void SetWorkerPool(WorkerPool* pool, oid_t partIds = kNodePartIds)
    {
        m_pool = pool;
        m_partIds = std::max<oid_t>(partIds, 1);
    }
    static constexpr oid_t kNodePartIds = 2048;

private:
    // The node loop of step 2: one cursor position per node, or the nodes streamed once.
    void BuildMatricesOneByOne();
    void BuildMatricesInMemory();

    std::vector<ComplexProhibitedManoeuvre*> m_manoeuvres; // owned; emptied by step 2
    std::shared_ptr<NodeStepFacts> m_facts;                // read by step 2
    std::vector<oid_t> m_editedNodes;                      // by the complex bans of step 2
    std::unique_ptr<RoutingEdgeFacts> m_offeredEdges;      // for the next step 2
    const std::vector<oid_t>* m_nodeClusters = nullptr;    // not owned; for the next step 2
    std::shared_ptr<NodeStepFacts> m_early;                // filled by m_earlyRead
    std::future<void> m_earlyRead;
    WorkerPool* m_pool = nullptr;
    oid_t m_partIds = kNodePartIds;
};

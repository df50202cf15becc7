// ManoeuvreBuilderFD: assigns the manoeuvre code (DbRoutingNode::m_manoeuvre) of every routing
// node after clustering and connection matrices.
//
// Codes of the base: 0 a node where exactly two edges meet; 3 / 4 a junction of a roundabout
// travelled counter-clockwise / clockwise (derived from the geometry); 1 when no rule applies.
// A data flavour decides further cases from its GDF features through the two hooks, asked in
// this order after the roundabout rule. 0xFF marks a node not yet decided.
//
// Run reads the facts of the edges once and the nodes once (or takes both from step 2 of the
// connection matrices, UseStepFacts), deciding each node in the order of the ids;
// the codes of every node it decided (or a roundabout walk gave a code) are written at the end,
// that field alone: the flavour's hooks change nothing else of a node and write nothing to the
// cluster database while the run streams its nodes. The nodes the run hands to the rules carry
// their meeting edges, simple matrix (and its type), code and source (id and type); every other
// field is left at its default (a rule that needs one loads the node by its reference).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeFacts.h"

class DbLineFeature;
class DbRoutingEdge;
class DbRoutingNode;
class WorkerPool;

class ManoeuvreBuilderFD {
public:
    static constexpr uint8_t kUndecided = 0xFF;
    static constexpr uint8_t kContinuation = 0;
    static constexpr uint8_t kDefault = 1;
    static constexpr uint8_t kRoundaboutCounterClockwise = 3;
    static constexpr uint8_t kRoundaboutClockwise = 4;

    ManoeuvreBuilderFD() = default;
    virtual ~ManoeuvreBuilderFD() = default;

    // True when the hook has set node.m_manoeuvre (the only field Run writes back).
    virtual bool SetManoeuvreFromLineFeatures(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref) = 0;
    virtual bool SetManoeuvreFromPointFeature(DbRoutingNode& node) = 0;

    // Decides every undecided node of the cluster database, in selection order.
    void Run();
    // The edge facts and point features for the next Run, when an earlier step of the import has
    // them (ConnectionMatrixBuilderFD::TakeStepFacts) and no routing or guidance edge and no point
    // feature has changed since they were read: that run then does not read them again; nor the
    // nodes, when they come with them (NodeStepFacts::hasNodes) and no node has changed since. It
    // lets them go when it ends; null takes an offer back.
    void UseStepFacts(std::shared_ptr<const NodeStepFacts> facts) { m_offered = std::move(facts); }
    // The pool whose workers read the nodes of a run that was given none, in parts of partIds
    // object ids (null: the shared pool; one without threads: one stream here).
    void SetWorkerPool(WorkerPool* pool, oid_t partIds = kNodePartIds)
    {
        m_pool = pool;
        m_partIds = std::max<oid_t>(partIds, 1);
    }
    static constexpr oid_t kNodePartIds = 2048;
    // Clusters of nodes, by node reference (0: none), that an earlier step left unwritten
    // (DivideAndConquerClusterer::DeferNodeClusters): the next Run writes them with its codes,
    // in the same row writes, also when it decides no node.
    void WriteNodeClusters(std::vector<oid_t> clusters) { m_nodeClusters = std::move(clusters); }
    // The roundabout rule at one node: walks the roundabout that starts with a one-way
    // roundabout edge leaving the node, and gives its sense of travel to every junction of the
    // walk with more than two meeting edges (written back). True when the node's own code is
    // set afterwards (then also in node).
    bool BuildRoundaboutManoeuvre(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref);

protected:
    // Reads what the flavour's rules need of the GDF database for a whole run. Run calls it at
    // its start, on another thread while it reads the cluster database when the two databases
    // are apart, and waits for it before the first node is decided: it must touch nothing but
    // the GDF database and the flavour's own members. RunSerial() is already the new run's.
    virtual void ReadGdfForRun() {}
    // During Run: the facts of every routing edge, read once when the run starts (the step
    // changes no edge), and a number that is new for every run; null / the last run's number
    // outside Run. The flavour's rules may use them instead of loading edges.
    const RoutingEdgeFacts* RunFacts() const { return m_facts; }
    // During Run (ReadGdfForRun included): the GDF point features with every relationship use,
    // when the run was given them (UseStepFacts); null otherwise and outside Run.
    const PointFeatureUses* RunPointFeatures() const { return m_runPoints; }
    unsigned RunSerial() const { return m_runSerial; }

    // The line-feature rule of both flavours: when no edge arriving at the node has more than one
    // allowed continuation and a line feature of its meeting edges is a junction road (looked up
    // by its combined id; one that selects no record is reported under source and is none), the
    // node needs no manoeuvre: code 0, and true.
    bool SetContinuationAtJunctionRoad(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref,
                                       const std::function<bool(const DbLineFeature&)>& isJunctionRoad,
                                       const char* source);
    // The relationship uses of the node's point feature, handed to decide: during Run from the
    // run's point features or from own (read once a run with the uses keep takes); outside Run
    // from the record. A combined id that selects no single record is reported (source, line);
    // without a record decide is not asked and the answer is false.
    bool DecideByPointUses(const DbRoutingNode& node, PointFeatureUses& own, unsigned& ownRun,
                           const std::function<bool(const DbRelationshipUse&)>& keep, const char* source, int line,
                           const std::function<bool(const DbRelationshipUse*, size_t)>& decide);

private:
    // The facts of one edge: from the run's facts, or loaded (its line features left out).
    RoutingEdgeFacts::Edge Describe(const dbReference<DbRoutingEdge>& ref) const;
    bool IsRoundaboutEdge(const dbReference<DbRoutingEdge>& ref) const;
    // The position of the node: loaded during Run, which reads nodes without it.
    DbCoord Position(const DbRoutingNode& node, const dbReference<DbRoutingNode>& ref) const;
    // Gives a junction of a roundabout walk (more than two meeting edges) the code: in the run's
    // state, or loaded and written back.
    void SetJunctionCode(const dbReference<DbRoutingNode>& ref, uint8_t code);

    // During Run: the nodes seen so far and the codes walks gave to nodes not seen yet.
    struct RunNodes;

    std::shared_ptr<const NodeStepFacts> m_offered; // for the next Run
    std::vector<oid_t> m_nodeClusters;              // written by the next Run
    const RoutingEdgeFacts* m_facts = nullptr;
    const PointFeatureUses* m_runPoints = nullptr;
    unsigned m_runSerial = 0;
    RunNodes* m_nodes = nullptr;
    WorkerPool* m_pool = nullptr;
    oid_t m_partIds = kNodePartIds;
};

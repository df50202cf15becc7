// ManoeuvreBuilderFD: assigns the manoeuvre code (DbRoutingNode::m_manoeuvre) of every routing
// node after clustering and connection matrices.
//
// Codes of the base: 0 a node where exactly two edges meet; 3 / 4 a junction of a roundabout
// travelled counter-clockwise / clockwise (derived from the geometry); 1 when no rule applies.
// A data flavour decides further cases from its GDF features through the two hooks, asked in
// this order after the roundabout rule. 0xFF marks a node not yet decided.
//
// Run reads the nodes and the facts of the edges once, decides in memory and writes every node it
// decided (or a roundabout walk gave a code) once at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeFacts.h"

class DbRoutingEdge;
class DbRoutingNode;

class ManoeuvreBuilderFD {
public:
    static constexpr uint8_t kUndecided = 0xFF;
    static constexpr uint8_t kContinuation = 0;
    static constexpr uint8_t kDefault = 1;
    static constexpr uint8_t kRoundaboutCounterClockwise = 3;
    static constexpr uint8_t kRoundaboutClockwise = 4;

    ManoeuvreBuilderFD() = default;
    virtual ~ManoeuvreBuilderFD() = default;

    // True when the hook has set node.m_manoeuvre.
    virtual bool SetManoeuvreFromLineFeatures(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref) = 0;
    virtual bool SetManoeuvreFromPointFeature(DbRoutingNode& node) = 0;

    // Decides every undecided node of the cluster database, in selection order.
    void Run();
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
    unsigned RunSerial() const { return m_runSerial; }

private:
    // The facts of one edge: from the run's facts, or loaded (its line features left out).
    RoutingEdgeFacts::Edge Describe(const dbReference<DbRoutingEdge>& ref) const;
    bool IsRoundaboutEdge(const dbReference<DbRoutingEdge>& ref) const;
    // Gives a junction of a roundabout walk (more than two meeting edges) the code: in the
    // run's nodes held in memory, or loaded and written back.
    void SetJunctionCode(const dbReference<DbRoutingNode>& ref, uint8_t code);

    const RoutingEdgeFacts* m_facts = nullptr;
    unsigned m_runSerial = 0;
    // During Run: every node in selection order with its object id, and which were changed
    // (written back when the run ends). The ids ascend (a plain selection is ordered by them).
    std::vector<DbRoutingNode>* m_nodes = nullptr;
    const std::vector<oid_t>* m_nodeIds = nullptr;
    std::vector<char>* m_changed = nullptr;
};

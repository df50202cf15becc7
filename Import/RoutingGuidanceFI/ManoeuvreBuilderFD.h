// ManoeuvreBuilderFD: assigns the manoeuvre code (DbRoutingNode::m_manoeuvre) of every routing
// node after clustering and connection matrices.
//
// Codes of the base: 0 a node where exactly two edges meet; 3 / 4 a junction of a roundabout
// travelled counter-clockwise / clockwise (derived from the geometry); 1 when no rule applies.
// A data flavour decides further cases from its GDF features through the two hooks, asked in
// this order after the roundabout rule. 0xFF marks a node not yet decided.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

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

private:
    // Whether the edge (loaded as e) lies on a roundabout. During Run, which changes no edge,
    // the answer is kept per edge: every edge is asked from both its nodes and from the walks.
    bool IsRoundabout(const dbReference<DbRoutingEdge>& ref, const DbRoutingEdge& e);
    bool IsRoundaboutEdge(const dbReference<DbRoutingEdge>& ref);

    bool m_keepAnswers = false;
    std::unordered_map<oid_t, bool> m_roundabout;
};

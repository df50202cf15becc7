#pragma once
// A routing edge taken in one direction: forward runs from node A to node B.

#include <cstdint>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbRoutingEdge;
class DbRoutingNode;

class DirectedRoutingEdge {
public:
    DirectedRoutingEdge() = default;
    DirectedRoutingEdge(const dbReference<DbRoutingEdge>& edge, uint8_t forward) : m_edge(edge), m_forward(forward) {}
    bool operator==(const DirectedRoutingEdge& o) const { return m_edge == o.m_edge && m_forward == o.m_forward; }
    bool operator!=(const DirectedRoutingEdge& o) const { return !(*this == o); }

    uint8_t IsForward() const { return m_forward; }
    const dbReference<DbRoutingEdge>& GetEdge() const { return m_edge; }
    // The node the directed edge starts at: node A when forward, else node B.
    dbReference<DbRoutingNode> GetNode() const;
    // DbRoutingEdge::GetDirectionAngle at the start node.
    double GetDirectionAngle(uint32_t length) const;
    // Bearing (radians, clockwise from north) from the start of the directed edge to (x, y).
    double GetBearingTo(int32_t x, int32_t y) const;
    // Appends the directed edges one may turn into at the node ahead (no u-turn into this edge,
    // no clones); returns the array's new length.
    int GetSuccessors(VyArrayExtL<DirectedRoutingEdge>& out) const;
    // Appends the directed edges from which one may turn into this one at the node behind.
    int GetPredecessors(VyArrayExtL<DirectedRoutingEdge>& out) const;

    dbReference<DbRoutingEdge> m_edge;
    uint8_t m_forward = 1;
};

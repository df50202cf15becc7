// DividedJunctionFDNT: which turns a divided junction allows. Every meeting edge of the node is
// added with the angle in which it leaves the node and whether it is one of the junction's
// divided edges; BuildMatrix sorts them by angle (equal angles keep the order they were added
// in) and forbids the turn from edge r to edge c when a divided edge lies strictly between them
// on the walk round the junction: towards increasing angles in left-hand traffic, towards
// decreasing ones in right-hand traffic. A U-turn (c = r) walks past every other edge.
//
// Misuse is reported through the assertion handler ("DividedJunctionFDNT"): a second BuildMatrix
// is refused and keeps the first matrix; asking before BuildMatrix, or for an index never added,
// answers "allowed".
//
//     DividedJunctionFDNT j;
//     j.AddEdge(0, 0.0, false);  j.AddEdge(1, 1.5, true);  ...
//     j.BuildMatrix(leftHandTraffic);
//     if (!j.IsConnectionAllowed(2, 0)) ...
#pragma once

#include <cstdint>
#include <vector>

class DividedJunctionFDNT {
public:
    struct Edge {
        uint32_t m_index = 0; // in the node's meeting edge list
        double m_angle = 0;   // radians, leaving the node
        bool m_divided = false;
    };

    DividedJunctionFDNT() = default;
    virtual ~DividedJunctionFDNT();

    void AddEdge(int index, double angle, bool divided);
    void BuildMatrix(bool leftHandTraffic);
    bool IsConnectionAllowed(unsigned fromIndex, unsigned toIndex) const;

    // The edges in their order (sorted once the matrix is built).
    const std::vector<Edge>& Edges() const { return m_edges; }

private:
    // The position of the edge with the index (the last one added wins); -1 when none.
    int Position(unsigned index) const;

    std::vector<Edge> m_edges;
    std::vector<std::vector<uint8_t>> m_matrix; // empty until BuildMatrix
    bool m_built = false;
};

// ComplexProhibitedManoeuvre: a turn prohibition over a path of more than one junction (start
// edge, via node, intermediate edges, end edge), implemented by clone edges.
//
// The intermediate edges of an accepted manoeuvre are clones (DbRoutingEdge::m_cloneOf names the
// origin): travellers coming from the start edge are led onto the clone chain, and only at its
// end is the turn into the end edges forbidden. Manoeuvres of one start edge and via node share
// one tree of paths: a path's children continue it where several manoeuvres part.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbRoutingEdge;
class DbRoutingNode;

class ComplexProhibitedManoeuvre {
public:
    typedef dbReference<DbRoutingEdge> EdgeRef;

    class Path {
    public:
        // Counts per node the meeting edges it would have with this path's edges and its
        // children's edges cloned (the count of a node starts at its present meeting edges).
        void CountEdgesAtNodes(std::map<oid_t, int>& counts) const;
        // Merges the new path q (edges not cloned yet) into this stored path (edges are
        // clones); returns the number of clones made.
        int Merge(Path q);
        // Replaces every edge by a new clone of it; returns the number made (a refused clone
        // is reported and leaves the origin in the path).
        int CloneEdges();
        // The first edge, else the first end edge, else the first child's first edge; null with
        // an assertion failure for an empty path.
        EdgeRef GetFirstEdge() const;

        std::vector<EdgeRef> m_edges;    // intermediate edges in driving order
        std::vector<EdgeRef> m_endEdges; // turning into these is forbidden after the last edge
        std::vector<Path> m_children;    // continuations after the last edge
    };

    ComplexProhibitedManoeuvre() = default;
    virtual ~ComplexProhibitedManoeuvre() = default;

    // No node would hold more than 15 meeting edges once the path tree is cloned.
    bool CheckEdgeLimit() const;

    EdgeRef m_startEdge;
    dbReference<DbRoutingNode> m_viaNode;
    ComplexProhibitedManoeuvre* m_second = nullptr; // same start edge, other via node; not owned
    Path m_root;
};

// A new clone of the edge inserted and connected to both its nodes; null when refused.
dbReference<DbRoutingEdge> CloneRoutingEdge(const dbReference<DbRoutingEdge>& origin);

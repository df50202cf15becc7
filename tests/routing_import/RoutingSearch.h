#pragma once
// A search over the written turn permissions of the cluster database, for tests: from a start
// edge driven into a node, which edges can be reached, and whether a route makes a given
// sequence of consecutive edges (clones count as their origins).

#include <set>
#include <tuple>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

struct SearchResult {
    bool madeSequence = false;  // some route drives the whole sequence
    bool reachedTarget = false; // the target edge is reached without driving the sequence
};

inline oid_t OriginOf(const DbRoutingEdge& e, oid_t self)
{
    return e.m_cloneOf.isNull() ? self : e.m_cloneOf.getOid();
}

// sequence: origins, sequence[0] the start edge; the search starts on start, arrived at node.
inline SearchResult SearchRoutes(const dbReference<DbRoutingEdge>& start, const dbReference<DbRoutingNode>& node,
                                 const std::vector<dbReference<DbRoutingEdge>>& sequence,
                                 const dbReference<DbRoutingEdge>& target)
{
    SearchResult r;
    typedef std::tuple<oid_t, oid_t, size_t> State; // edge, node arrived at, matched prefix
    std::set<State> seen;
    std::vector<State> todo{State(start.getOid(), node.getOid(), 1)};
    seen.insert(todo.back());
    while (!todo.empty()) {
        const State s = todo.back();
        todo.pop_back();
        const dbReference<DbRoutingEdge> from(std::get<0>(s));
        const dbReference<DbRoutingNode> at(std::get<1>(s));
        DbRoutingNode n;
        if (!load(at, n))
            continue;
        for (const dbReference<DbRoutingEdge>& to : n.m_meetingEdges) {
            if (!n.IsConnectionAllowedByEdges(at, from, to))
                continue;
            DbRoutingEdge t;
            load(to, t);
            const oid_t o = OriginOf(t, to.getOid());
            size_t p = std::get<2>(s);
            p = p < sequence.size() && o == sequence[p].getOid() ? p + 1 : (o == sequence[0].getOid() ? 1 : 0);
            if (p == sequence.size()) {
                r.madeSequence = true;
                continue;
            }
            if (o == target.getOid())
                r.reachedTarget = true;
            const State next(to.getOid(), (t.m_nodeA == at ? t.m_nodeB : t.m_nodeA).getOid(), p);
            if (seen.insert(next).second)
                todo.push_back(next);
        }
    }
    return r;
}

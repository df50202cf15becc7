/*
 * Builds and grows the trees of cloned edges that carry turn bans over several junctions. A new
 * manoeuvre arrives as one path of original edges; it is tested against the edge limit before
 * cloning, then either cloned whole or merged into a stored tree. Stored paths hold clones and
 * incoming ones originals, so the two are matched through each clone's origin.
 */
#include "Import/RoutingGuidanceFI/ComplexProhibitedManoeuvre.h"

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Tailor/AssertionHandler.h"

namespace {
const char* const kComplexProhibitedManoeuvreSource = "ComplexProhibitedManoeuvre";

// Yields 0, the null id, when the edge cannot be loaded or is no clone, so Merge finds no match
// for it.
oid_t CloneOrigin(const dbReference<DbRoutingEdge>& clone)
{
    DbRoutingEdge e;
    if (!load(clone, e) || e.m_cloneOf.isNull()) {
        AssertionFailed(kComplexProhibitedManoeuvreSource, 61);
        return 0;
    }
    return e.m_cloneOf.getOid();
}
} // namespace

dbReference<DbRoutingEdge> CloneRoutingEdge(const dbReference<DbRoutingEdge>& origin)
{
    DbRoutingEdge copy;
    if (!load(origin, copy))
        return {};
    copy.m_cloneOf = origin;
    // The copied record still names the origin's cluster; the clone starts without one.
    copy.m_cluster.setNull();
    return copy.InsertAndConnect();
}

void ComplexProhibitedManoeuvre::Path::CountEdgesAtNodes(std::map<oid_t, int>& counts) const
{
    for (const EdgeRef& r : m_edges) {
        DbRoutingEdge e;
        if (!load(r, e))
            continue;
        for (const dbReference<DbRoutingNode>& n : {e.m_nodeA, e.m_nodeB}) {
            // Seeded once with the node's present edges, then raised per path edge end: a node
            // with 14 that joins two path edges comes to 16, over the limit of 15.
            auto it = counts.find(n.getOid());
            if (it == counts.end()) {
                DbRoutingNode node;
                load(n, node);
                it = counts.emplace(n.getOid(), int(node.m_meetingEdges.size())).first;
            }
            ++it->second;
        }
    }
    for (const Path& child : m_children)
        child.CountEdgesAtNodes(counts);
}

bool ComplexProhibitedManoeuvre::CheckEdgeLimit() const
{
    std::map<oid_t, int> counts;
    m_root.CountEdgesAtNodes(counts);
    for (const auto& c : counts)
        if (c.second > DbRoutingNode::kMaxMeetingEdges)
            return false;
    return true;
}

int ComplexProhibitedManoeuvre::Path::CloneEdges()
{
    int made = 0;
    for (EdgeRef& r : m_edges) {
        const EdgeRef clone = CloneRoutingEdge(r);
        if (clone.isNull()) {
            AssertionFailed(kComplexProhibitedManoeuvreSource, 96);
            continue;
        }
        r = clone;
        ++made;
    }
    return made;
}

int ComplexProhibitedManoeuvre::Path::Merge(Path q)
{
    // 1. Common prefix of the clones and the new edges.
    size_t k = 0;
    while (k < m_edges.size() && k < q.m_edges.size()) {
        if (CloneOrigin(m_edges[k]) != q.m_edges[k].getOid())
            break;
        ++k;
    }
    q.m_edges.erase(q.m_edges.begin(), q.m_edges.begin() + long(k));
    // 2. Split this path behind the prefix.
    if (k < m_edges.size()) {
        // Stored a b c merged with new a b d: this path keeps a b, while c moves to a child
        // together with the old end edges and children, which apply only after c. With no common
        // edge, this path stays empty as a mere branching point.
        Path rest;
        rest.m_edges.assign(m_edges.begin() + long(k), m_edges.end());
        rest.m_endEdges = std::move(m_endEdges);
        rest.m_children = std::move(m_children);
        m_edges.resize(k);
        m_endEdges.clear();
        m_children.clear();
        m_children.push_back(std::move(rest));
    }
    // 3. The new path ends here.
    if (q.m_edges.empty()) {
        if (q.m_endEdges.size() != 1)
            AssertionFailed(kComplexProhibitedManoeuvreSource, 131);
        m_endEdges.insert(m_endEdges.end(), q.m_endEdges.begin(), q.m_endEdges.end());
        return 0;
    }
    // 4. Into the child that continues with the same edge, or a new child.
    for (Path& child : m_children) {
        if (child.m_edges.empty()) {
            AssertionFailed(kComplexProhibitedManoeuvreSource, 140);
            continue;
        }
        if (CloneOrigin(child.m_edges[0]) == q.m_edges[0].getOid())
            return child.Merge(std::move(q));
    }
    // Only the part beyond the shared prefix is cloned: d in the example, so 1 is returned.
    const int made = q.CloneEdges();
    m_children.push_back(std::move(q));
    return made;
}

ComplexProhibitedManoeuvre::EdgeRef ComplexProhibitedManoeuvre::Path::GetFirstEdge() const
{
    if (!m_edges.empty())
        return m_edges.front();
    if (!m_endEdges.empty())
        return m_endEdges.front();
    // A path left empty by a split still yields an edge here, through its children.
    if (!m_children.empty())
        return m_children.front().GetFirstEdge();
    AssertionFailed(kComplexProhibitedManoeuvreSource, 161);
    return {};
}

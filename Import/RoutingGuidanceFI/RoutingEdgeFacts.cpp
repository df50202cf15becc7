/*
 * Turns streamed database rows into compact arrays that answer questions about edges, point
 * features and nodes without going back to the records. The edge facts and point features are
 * loaded in one pass and put in ascending order of their ids, because the lookups are binary
 * searches. The variable-length parts, relationship uses, meeting edges and matrix words, lie in
 * common arrays, and each entry keeps its offset and count into them. Connection checks combine a
 * node's matrix with the open directions of its edges. The last function decides whether a GDF
 * read runs on its own thread or inside the caller's get().
 */
#include "Import/RoutingGuidanceFI/RoutingEdgeFacts.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"

namespace {
// Object ids and their values, sorted by id when the stream did not deliver them in order.
template <class V> void SortById(std::vector<oid_t>& ids, std::vector<V>& values)
{
    // Both vectors must have the same length. Sorting a permutation keeps each value with its id:
    // ids 5, 2, 9 give the order 1, 0, 2, and both vectors are then copied in that order.
    if (std::is_sorted(ids.begin(), ids.end()))
        return;
    std::vector<size_t> order(ids.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&ids](size_t a, size_t b) { return ids[a] < ids[b]; });
    std::vector<oid_t> sortedIds(ids.size());
    std::vector<V> sortedValues(values.size());
    for (size_t k = 0; k < order.size(); ++k) {
        sortedIds[k] = ids[order[k]];
        sortedValues[k] = values[order[k]];
    }
    ids.swap(sortedIds);
    values.swap(sortedValues);
}

// Position of an id among ascending ids; ids.size() when absent. Object ids are mostly dense
// (rowids from 1), so the id's own place is tried first.
size_t Position(const std::vector<oid_t>& ids, oid_t id)
{
    // Must come before the direct try, where id 0 would pass the size test and index far outside
    // the vector.
    if (id == 0)
        return ids.size();
    // With ids 1, 2, 4, id 2 is found here at position 1. Id 4 exceeds the size 3, so the search
    // finds it at position 2; id 3 meets 4 in both tries and yields 3, the absent answer.
    if (size_t(id) <= ids.size() && ids[size_t(id) - 1] == id)
        return size_t(id) - 1;
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    return it != ids.end() && *it == id ? size_t(it - ids.begin()) : ids.size();
}

bool BitSet(int32_t word, int bit)
{
    // The unsigned cast makes the shift bring in zeros for negative words, and the modulo keeps
    // the shift count below 32, beyond which it would be undefined.
    return (uint32_t(word) >> (unsigned(bit) % 32u)) & 1u;
}
} // namespace

void RoutingEdgeFacts::Load()
{
    // Only the guidance edges with a flag set are read; the others answer false.
    std::unordered_map<oid_t, uint8_t> flagged;
    {
        // Bit 1 of the value stands for a ramp and bit 2 for a roundabout, so an edge that is both
        // gets 3. The enclosing block closes this stream before the routing edges are streamed.
        dbStream<DbGuidanceEdge> s(dbQuery("m_ramp=true or m_roundabout=true"));
        while (const DbGuidanceEdge* g = s.next())
            flagged[s.currentId()] = uint8_t((g->m_ramp ? 1 : 0) | (g->m_roundabout ? 2 : 0));
    }

    m_ids.clear();
    m_edges.clear();
    const size_t count = CountOf<DbRoutingEdge>();
    m_ids.reserve(count);
    m_edges.reserve(count);
    // The fields the facts come from; the guidance edges only when some are flagged.
    static const dbFieldSet<DbRoutingEdge> kFacts{"m_nodeA",       "m_nodeB",   "m_avgSpeedAtoB",
                                                  "m_avgSpeedBtoA", "m_cluster", "m_cloneOf"};
    static const dbFieldSet<DbRoutingEdge> kFactsAndGuidance{"m_nodeA",   "m_nodeB",   "m_avgSpeedAtoB", "m_avgSpeedBtoA",
                                                             "m_cluster", "m_cloneOf", "m_guidanceEdges"};
    // Without flagged guidance edges m_guidanceEdges is not requested, so the loop may read that
    // field only under the same flagged.empty() test.
    dbStream<DbRoutingEdge> s(flagged.empty() ? kFacts : kFactsAndGuidance);
    while (const DbRoutingEdge* e = s.next()) {
        Edge x;
        x.present = true;
        x.forward = e->m_avgSpeedAtoB != 0;
        x.backward = e->m_avgSpeedBtoA != 0;
        x.nodeA = e->m_nodeA.getOid();
        x.nodeB = e->m_nodeB.getOid();
        x.cluster = e->m_cluster.getOid();
        x.cloneOf = e->m_cloneOf.getOid();
        if (!flagged.empty())
            for (const dbReference<DbGuidanceEdge>& r : e->m_guidanceEdges) {
                const auto it = flagged.find(r.getOid());
                if (it == flagged.end())
                    continue;
                // One flagged guidance edge is enough: an edge whose guidance edges carry 1 and 2
                // becomes both ramp and roundabout.
                x.ramp = x.ramp || (it->second & 1) != 0;
                x.roundabout = x.roundabout || (it->second & 2) != 0;
            }
        m_ids.push_back(s.currentId());
        m_edges.push_back(x);
    }
    SortById(m_ids, m_edges);
}

void RoutingEdgeFacts::Assign(std::vector<oid_t> ids, std::vector<Edge> edges)
{
    // Tested before either member changes, so the former facts survive the exception.
    if (ids.size() != edges.size())
        throw std::invalid_argument("edge facts: as many ids as edges needed");
    m_ids = std::move(ids);
    m_edges = std::move(edges);
    SortById(m_ids, m_edges);
}

const RoutingEdgeFacts::Edge& RoutingEdgeFacts::Get(oid_t edge) const
{
    // The reference returned points into m_edges or to m_absent, so one to a known edge must not
    // be kept across Load or Assign.
    const size_t k = Position(m_ids, edge);
    return k == m_ids.size() ? m_absent : m_edges[k];
}

bool RoutingEdgeFacts::IsConnectionAllowed(const DbRoutingNode& node, oid_t n, int i, int j) const
{
    if (i < 0 || j < 0 || size_t(i) >= node.m_meetingEdges.size() || size_t(j) >= node.m_meetingEdges.size())
        return false;
    // The word is chosen by the leaving edge j and the bit by the arriving edge i: for i = 1 and j
    // = 2, word 2 must have bit 1 set, as the value 2 has. A missing word forbids the connection.
    // For other matrix types only the directions decide.
    if (node.m_connectionMatrixType == 1 &&
        (size_t(j) >= node.m_simpleConnectionMatrix.size() || !BitSet(node.m_simpleConnectionMatrix[size_t(j)], i)))
        return false;
    const Edge& arriving = Get(node.m_meetingEdges[size_t(i)]);
    const Edge& leaving = Get(node.m_meetingEdges[size_t(j)]);
    if (!arriving.present || !leaving.present)
        return false;
    // Arriving at end B needs the forward direction, arriving at end A the backward one. An edge
    // with both ends at n meets both conditions and so must be open both ways.
    if ((arriving.nodeB == n && !arriving.forward) || (arriving.nodeA == n && !arriving.backward))
        return false;
    if ((leaving.nodeA == n && !leaving.forward) || (leaving.nodeB == n && !leaving.backward))
        return false;
    return true;
}

std::vector<bool> RoutingEdgeFacts::OwnCluster(const DbRoutingNode& node) const
{
    std::vector<bool> own(node.m_meetingEdges.size());
    for (size_t k = 0; k < own.size(); ++k) {
        const Edge& e = Get(node.m_meetingEdges[k]);
        // An absent edge has cluster 0 and would match a node without a cluster if present were
        // not tested.
        own[k] = e.present && e.cluster == node.m_cluster.getOid();
    }
    return own;
}

void PointFeatureUses::Load(const std::function<bool(const DbRelationshipUse&)>& keep)
{
    m_points.clear();
    m_uses.clear();
    // Every point feature (the POIs among them) is read once: not through the file's memory map.
    const DbStreamedReads streamed(DbPointFeature::GetDatabase());
    m_points.reserve(CountOf<DbPointFeature>());
    // One entry per record in stream order; entries of one combined id are merged below.
    static const dbFieldSet<DbPointFeature> kUses{"m_combinedPointFeatureId", "m_usedInRelationship"};
    dbStream<DbPointFeature> s(kUses);
    while (const DbPointFeature* p = s.next()) {
        Point x;
        x.combinedId = p->m_combinedPointFeatureId;
        x.oid = s.currentId();
        x.records = 1;
        // Uses are addressed by position, not by pointer, since m_uses may reallocate while it
        // grows. Sorting the points later leaves these positions valid because the uses themselves
        // do not move.
        x.firstUse = uint32_t(m_uses.size());
        for (const DbRelationshipUse& use : p->m_usedInRelationship)
            if (keep(use))
                m_uses.push_back(use);
        x.useCount = uint32_t(m_uses.size()) - x.firstUse;
        m_points.push_back(x);
    }
    const auto byId = [](const Point& a, const Point& b) { return a.combinedId < b.combinedId; };
    if (!std::is_sorted(m_points.begin(), m_points.end(), byId))
        std::stable_sort(m_points.begin(), m_points.end(), byId);
    // The first record of an id (the stable order keeps stream order) stands for all of them.
    size_t out = 0;
    // Merges in place; out never passes k, so no unread entry is overwritten. Combined ids 7, 7, 9
    // become two points with 2 and 1 records. The uses of a merged record stay in m_uses, but no
    // point refers to them.
    for (size_t k = 0; k < m_points.size(); ++k) {
        if (out > 0 && m_points[out - 1].combinedId == m_points[k].combinedId) {
            ++m_points[out - 1].records;
            continue;
        }
        m_points[out++] = m_points[k];
    }
    m_points.resize(out);
}

const PointFeatureUses::Point* PointFeatureUses::Find(int64_t combinedId) const
{
    const auto it = std::lower_bound(m_points.begin(), m_points.end(), combinedId,
                                     [](const Point& p, int64_t id) { return p.combinedId < id; });
    // The pointer leads into m_points and is valid until the next Load.
    return it == m_points.end() || it->combinedId != combinedId ? nullptr : &*it;
}

RoutingNodeRecords::Head RoutingNodeRecords::Append(const DbRoutingNode& node)
{
    const size_t edges = node.m_meetingEdges.size(), words = node.m_simpleConnectionMatrix.size();
    // Head stores counts in 16 bits and offsets in 32, so larger values would be cut off silently.
    // The test precedes every append, leaving the arrays unchanged when it throws.
    if (edges > UINT16_MAX || words > UINT16_MAX || m_edges.size() + edges > UINT32_MAX ||
        m_words.size() + words > UINT32_MAX)
        throw std::length_error("routing nodes too large to be kept");
    Head h;
    // Both offsets are the array sizes before this node's data is appended.
    h.firstEdge = uint32_t(m_edges.size());
    h.firstWord = uint32_t(m_words.size());
    h.sourceId = node.m_sourceId;
    h.edges = uint16_t(edges);
    h.words = uint16_t(words);
    h.matrixType = node.m_connectionMatrixType;
    h.manoeuvre = node.m_manoeuvre;
    h.sourceType = node.m_sourceType;
    for (const dbReference<DbRoutingEdge>& e : node.m_meetingEdges)
        m_edges.push_back(e.getOid());
    m_words.insert(m_words.end(), node.m_simpleConnectionMatrix.begin(), node.m_simpleConnectionMatrix.end());
    return h;
}

void RoutingNodeRecords::Add(oid_t id, const DbRoutingNode& node)
{
    // Equal ids are refused too, as Replace relies on strictly ascending ids for its search.
    if (!m_ids.empty() && id <= m_ids.back())
        throw std::invalid_argument("routing nodes kept out of the order of their ids");
    // Append runs first, so when it refuses a node neither the heads nor the ids have grown and
    // their positions still agree.
    m_heads.push_back(Append(node));
    m_ids.push_back(id);
}

// Needs at least one node, and no Replace since the last Add: Replace puts arrays behind those of
// the last node, and the truncation here would remove them.
void RoutingNodeRecords::ReplaceLast(const DbRoutingNode& node)
{
    // The arrays of the last node are the last ones: they are given back and appended anew.
    m_edges.resize(m_heads.back().firstEdge);
    m_words.resize(m_heads.back().firstWord);
    m_heads.back() = Append(node);
}

bool RoutingNodeRecords::Replace(oid_t id, const DbRoutingNode& node)
{
    const auto it = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    if (it == m_ids.end() || *it != id)
        return false;
    // The node's former arrays stay unused where they are (a few nodes are rewritten).
    m_heads[size_t(it - m_ids.begin())] = Append(node);
    return true;
}

void RoutingNodeRecords::Reserve(size_t nodes)
{
    m_ids.reserve(nodes);
    m_heads.reserve(nodes);
}

void RoutingNodeRecords::Get(size_t k, DbRoutingNode& node) const
{
    // k must be below Size(). A head with firstEdge 10 and 3 edges restores entries 10 to 12 of
    // m_edges.
    const Head& h = m_heads[k];
    node.m_meetingEdges.resize(h.edges);
    for (size_t i = 0; i < h.edges; ++i)
        node.m_meetingEdges[i] = dbReference<DbRoutingEdge>(m_edges[h.firstEdge + i]);
    node.m_simpleConnectionMatrix.assign(m_words.begin() + h.firstWord, m_words.begin() + h.firstWord + h.words);
    node.m_connectionMatrixType = h.matrixType;
    node.m_manoeuvre = h.manoeuvre;
    node.m_sourceId = h.sourceId;
    node.m_sourceType = h.sourceType;
}

std::future<void> ReadGdfAside(std::function<void()> read)
{
    const ProDatabase* gdf = DbPointFeature::GetDatabase();
    const ProDatabase* cluster = DbRoutingEdge::GetDatabase();
    const bool apart = gdf != nullptr && cluster != nullptr && gdf != cluster;
    // The caller has to call get() or wait(): a deferred read never runs if its future is dropped,
    // whereas the future of an asynchronous one blocks in its destructor until the read ends.
    return std::async(apart ? std::launch::async : std::launch::deferred, std::move(read));
}

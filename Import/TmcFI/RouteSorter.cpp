/*
 * Orders the edge lists of each location into connected chains and stores how many leading entries
 * belong to the chain. SortChain tries every start through FindBestStart, walks the best one again
 * with GetChain, and puts the unreached edges behind it. GetChain steps from node to node through
 * the meeting edges and may insert border-layer edges that are not in the list. The stored
 * counters are what AddExitEntrance later uses to limit its walk.
 */
#include "Import/TmcFI/RouteSorter.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
constexpr const char* kRouteSorterSource = "RouteSorter";
constexpr uint8_t kRouteSorterBorderLayer = 7;

using LocationEdge = DbLocationId::LocationEdge;
} // namespace

RouteSorter::RouteSorter() = default;
RouteSorter::~RouteSorter() = default;

bool RouteSorter::Sort()
{
    dbCursor<DbLocationId> locations(dbCursorForUpdate);
    if (locations.select() > 0)
        do {
            DbLocationId& location = *locations;
            uint32_t count = 0;
            // SortChain sets count on every path, so one variable serves both chains; each value
            // must be stored before the next call overwrites it.
            SortChain(location.m_edgesFromPrevious, count);
            location.m_previousChainCounter = int32_t(count);
            SortChain(location.m_edgesToNext, count);
            location.m_nextChainCounter = int32_t(count);
            locations.update();
        } while (locations.next() != nullptr);
    return true;
}

bool RouteSorter::SortChain(dbArray<LocationEdge>& edges, uint32_t& chainCount)
{
    m_edgeMap.clear();
    const size_t n = edges.size();
    // An empty list or a single edge needs no sorting and is its own chain of 0 or 1 edges. The
    // edges are not loaded here, so a single clone counts as well.
    if (n < 2) {
        chainCount = uint32_t(n);
        return false;
    }
    for (const LocationEdge& e : edges)
        m_edgeMap[e.m_routingEdgeReference.getOid()] = e;

    uint32_t best = 0;
    // The search discards its trial chains and gives back only the start, so the chosen chain is
    // walked a second time to obtain its entries.
    const uint32_t start = FindBestStart(edges, best);
    dbArray<LocationEdge> sorted;
    // Without a start (every edge a clone) there is no chain; the list is rewritten below.
    chainCount = start == kNoStart ? 0 : GetChain(edges, sorted, start);
    if (sorted.size() < chainCount)
        AssertionFailed(kRouteSorterSource, 95);

    // The chain's entries leave the map; a connecting border edge was never in it.
    for (const LocationEdge& e : sorted) {
        // Erasing marks an edge as placed; what remains in the map afterwards is what the chain
        // missed. An entry not found there has to be a connecting edge on the border layer,
        // otherwise it is reported.
        if (m_edgeMap.erase(e.m_routingEdgeReference.getOid()) != 0)
            continue;
        DbRoutingEdge routing;
        if (!load(e.m_routingEdgeReference, routing) || routing.m_layer != kRouteSorterBorderLayer)
            AssertionFailed(kRouteSorterSource, 104);
    }
    // The edges the chain did not reach follow in the order of the list.
    for (const LocationEdge& e : edges)
        if (m_edgeMap.erase(e.m_routingEdgeReference.getOid()) != 0)
            sorted.append(e);

    bool changed = false;
    const size_t common = std::min(n, sorted.size());
    // Entries are compared by edge reference only, and just the differing positions are written,
    // so a list already in order answers false.
    for (size_t i = 0; i < common; ++i)
        if (edges[i].m_routingEdgeReference != sorted[i].m_routingEdgeReference) {
            edges[i] = sorted[i];
            changed = true;
        }
    // Connecting edges make the result longer than the input: 3 edges joined by one connector give
    // 4 entries, the last of which is appended here.
    for (size_t i = n; i < sorted.size(); ++i) {
        edges.append(sorted[i]);
        changed = true;
    }
    return changed;
}

uint32_t RouteSorter::FindBestStart(const dbArray<LocationEdge>& edges, uint32_t& bestCount)
{
    const size_t n = edges.size();
    if (n == 1) {
        bestCount = 1;
        return 0;
    }
    if (n == 0) {
        bestCount = 0;
        AssertionFailed(kRouteSorterSource, 150);
        return kNoStart;
    }
    uint32_t answer = kNoStart;
    dbArray<LocationEdge> scratch;
    for (uint32_t i = 0; i < n; ++i) {
        scratch.clear();
        const uint32_t count = GetChain(edges, scratch, i);
        // Strictly greater, so among equally long chains the earliest start wins, and a start that
        // counts 0 is never chosen.
        if (count > bestCount) {
            bestCount = count;
            answer = i;
        }
        if (count == n)
            break;
    }
    return answer;
}

uint32_t RouteSorter::GetChain(const dbArray<LocationEdge>& edges, dbArray<LocationEdge>& out, uint32_t start)
{
    const size_t n = edges.size();
    if (n == 0)
        return 0;
    if (start >= n) {
        AssertionFailed(kRouteSorterSource, 190);
        return 0;
    }
    // A private copy of the edges for this walk, since FindBestStart calls repeatedly and each
    // trial needs the full set.
    std::unordered_map<oid_t, LocationEdge> local;
    for (const LocationEdge& e : edges)
        local[e.m_routingEdgeReference.getOid()] = e;

    const LocationEdge& first = edges[start];
    local.erase(first.m_routingEdgeReference.getOid());
    out.append(first);
    uint32_t count = 1;
    bool lastInternal = first.m_internalLocation;
    // Every edge the walk has taken: none is taken twice (the one it arrived by included).
    std::set<oid_t> taken = {first.m_routingEdgeReference.getOid()};

    DbRoutingEdge edge;
    if (!load(first.m_routingEdgeReference, edge)) {
        AssertionFailed(kRouteSorterSource, 212);
        return count;
    }
    // The edge is already in out, but the count of 0 keeps FindBestStart from choosing a clone as
    // start.
    if (edge.IsClone())
        return 0;
    // The walk leaves the first edge at the end its direction points to and continues only that
    // way; edges before the start are not reached.
    dbReference<DbRoutingNode> node = first.m_directionAB ? edge.m_nodeB : edge.m_nodeA;
    if (node.isNull())
        AssertionFailed(kRouteSorterSource, 220);

    uint32_t steps = 0;
    while (!node.isNull()) {
        DbRoutingNode at;
        if (!load(node, at)) {
            AssertionFailed(kRouteSorterSource, 227);
            break;
        }
        if (at.m_meetingEdges.empty())
            AssertionFailed(kRouteSorterSource, 231);
        bool moved = false, connecting = false;
        // The first usable edge in the node's order is taken, without weighing alternatives or
        // going back. The best chain therefore comes from comparing starts, not branches.
        for (const dbReference<DbRoutingEdge>& meeting : at.m_meetingEdges) {
            const oid_t id = meeting.getOid();
            if (taken.count(id) != 0)
                continue;
            DbRoutingEdge candidate;
            if (!load(meeting, candidate)) {
                AssertionFailed(kRouteSorterSource, 240);
                continue;
            }
            const auto own = local.find(id);
            if (own != local.end()) {
                if (candidate.IsClone())
                    continue;
                out.append(own->second);
                lastInternal = own->second.m_internalLocation;
                local.erase(own);
            } else if (candidate.m_layer == kRouteSorterBorderLayer) {
                LocationEdge connector;
                connector.m_routingEdgeReference = meeting;
                connector.m_directionAB = true;
                // A connector has no entry of its own to take the flag from, so it inherits it
                // from the last listed edge before it.
                connector.m_internalLocation = lastInternal;
                out.append(connector);
                connecting = true;
            } else {
                continue;
            }
            // Move on to the far end of the edge just taken, whichever of its two nodes that is.
            node = candidate.m_nodeA == node ? candidate.m_nodeB : candidate.m_nodeA;
            taken.insert(id);
            ++count;
            moved = true;
            break;
        }
        if (!moved)
            break;
        // A connecting edge is no step of the walk.
        if (!connecting && ++steps > n + 1) {
            XLogger::Instance()->Log(XLOG_PROGRESS, "RouteSorter.GetChain: Warning in Loop with Node-Oid %d",
                                     int(node.getOid()));
            break;
        }
    }
    return count;
}

// RouteSorter puts the routing edges of each side of every DbLocationId into driving order: the
// longest connected run of edges (the chain) first, its length in m_previousChainCounter or
// m_nextChainCounter, the edges the chain did not reach after it.
//
// The chain is found by walking the road network from each edge of the side in turn (the
// first start with the longest walk wins): from the end of the edge in the location's direction
// to a meeting edge of the side, and so on. Border-layer (layer 7) edges that are no edge of the
// side are passed over as connecting entries: they join the chain with m_directionAB true and
// the internal flag of the entry before them, and the list grows by them. Clones never start or
// continue a chain. The walk does not check that an edge's m_directionAB agrees with the
// direction of travel.
//
// Rules of the walk: at a node the edge the walk arrived by is not taken back, nor an edge the
// walk has taken already (a connecting edge included); a walk of more than n + 1 steps over a
// side of n edges is cut off with a warning, its entries so far stay in the chain.
#pragma once

#include <cstdint>
#include <map>

#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"

class RouteSorter {
public:
    RouteSorter();
    virtual ~RouteSorter();

    // Orders both sides of every DbLocationId and writes each record back. True.
    bool Sort();
    // Orders one side; chainCount gets the chain's length. True when an entry changed.
    bool SortChain(dbArray<DbLocationId::LocationEdge>& edges, uint32_t& chainCount);
    // Index of the start edge with the longest chain (bestCount its length); kNoStart when no
    // start gives a chain (an empty side, or every edge a clone).
    uint32_t FindBestStart(const dbArray<DbLocationId::LocationEdge>& edges, uint32_t& bestCount);
    // Walks from edges[start], appending the chain to out; its number of entries (0 when the
    // start edge is a clone: it is appended all the same).
    uint32_t GetChain(const dbArray<DbLocationId::LocationEdge>& edges, dbArray<DbLocationId::LocationEdge>& out,
                      uint32_t start);

    static constexpr uint32_t kNoStart = 2147483647;

private:
    std::map<oid_t, DbLocationId::LocationEdge> m_edgeMap; // the side's edges not yet placed
};

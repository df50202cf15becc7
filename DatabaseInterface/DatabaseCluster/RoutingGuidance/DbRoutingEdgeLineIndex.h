#pragma once
// The routing edges by the GDF line features their guidance edges carry, for a step that looks
// up many line features while the routing network stays as it is (the POI import ties every
// POI to the edge of its road). Find answers what DbRoutingEdge::FindByLineFeature answers,
// without its R-tree on "m_rect" and without loading the edges around the line feature: the
// index is read once, in one pass over the guidance edges (their line-feature lists alone) and
// one over the routing edges (their rectangles and guidance-edge lists alone); with a pool of
// several threads both tables are read in parts on the pool, each through a connection of its
// own, while the cluster database shares its file with them.
//
//     DbRoutingEdgeLineIndex edges;                 // reads both tables; throws dbException
//     const dbReference<DbRoutingEdge> e = edges.Find(line);
//
// The index is a copy: a routing or guidance edge written after it was read is not seen.
// Memory: about 16 bytes per (line feature, routing edge) pair and 20 per routing edge.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbLineFeature;
class DbRoutingEdge;
class ProDatabase;
class WorkerPool;

class DbRoutingEdgeLineIndex {
public:
    // Reads the routing and guidance edges of the cluster database, in parts on pool when it has
    // several threads. Throws dbException when a table cannot be read.
    explicit DbRoutingEdgeLineIndex(WorkerPool* pool = nullptr);

    // Among the routing edges one of whose guidance edges lists the combined line-feature id,
    // the one of smallest id whose rectangle is valid (low <= high on both axes) and overlaps
    // rect (touching counts); null when there is none.
    dbReference<DbRoutingEdge> Find(int64_t combinedId, const dbRectangle& rect) const;
    // The same for the line feature's combined id and rectangle.
    dbReference<DbRoutingEdge> Find(const DbLineFeature& line) const;

    size_t EdgeCount() const { return m_edges.size(); }

private:
    // The two passes on the calling thread.
    void ReadHere();
    // The same in parts on the pool; false (nothing read) when the file cannot be shared with
    // readers or a part found no connection.
    bool ReadInParts(ProDatabase& cluster, WorkerPool& pool);

    struct Edge {
        oid_t id = 0;
        dbRectangle rect;
    };
    struct Entry {
        int64_t line = 0;
        uint32_t edge = 0; // index into m_edges
    };
    // The order of m_entries.
    static bool EntryLess(const Entry& a, const Entry& b) { return a.line != b.line ? a.line < b.line : a.edge < b.edge; }

    std::vector<Edge> m_edges;     // ascending id
    std::vector<Entry> m_entries;  // ascending line id, then edge index (that is, edge id)
};

// The records of the cluster database that converting one routing cluster reads: each record is
// read once and kept while the cache lives, so the routing and guidance conversions and their
// verifications of a cluster read every edge, node, guidance edge and lane record one time.
//
//     RoutingRecordCache records(&index);         // index: optional, see RoutingElementIndex
//     RoutingRecordCache::Scope scope(records);   // the converters of this thread read through it
//     converter.Convert(cluster, buffer);
//
// Invariants:
//  1. A record is read through load() on the thread that asks for it, at most once between two
//     Clears; a missing record (or a null reference) gives nullptr, and a missing one is not
//     asked for again.
//  2. Kept records do not move: a pointer stays valid until Clear or the cache's end. After a
//     Clear the cache reads into the records it made before (their arrays keep their memory);
//     each record read holds what a fresh one would.
//  3. Element identifiers are those the converters store: m_targetId for an element outside the
//     export, else its cluster's OnBClusterID << 8 | its first position in that cluster's list;
//     0 (assertion failure) when the element or its cluster's entry is missing.
//  4. A cache belongs to one thread at a time; the index and the row scan are shared read-only.
//  5. With a complete row scan (RoutingRowScan) given, the edges, nodes, guidance edges and lane
//     infos are read from the scan's rows instead of loaded; clusters are loaded.
#ifndef QVF_ROUTINGRECORDCACHE_H
#define QVF_ROUTINGRECORDCACHE_H

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbGuidanceEdge;
class DbLaneInfo;
class DbRoutingCluster;
class DbRoutingEdge;
class DbRoutingNode;
class RoutingRowScan;

// Positions of the elements in the lists of every routing cluster of the database, made from
// one pass over the clusters; afterwards only read (by any number of threads).
class RoutingElementIndex {
public:
    void AddCluster(oid_t cluster, const DbRoutingCluster& record);
    bool Knows(oid_t cluster) const { return m_clusters.count(cluster) != 0; }
    // The cluster's OnBClusterID; false when the cluster is unknown or has no 24-bit key.
    bool ClusterKey(oid_t cluster, uint32_t& key) const;
    // First position of the element in the cluster's list, -1 when it is not listed.
    int EdgeIndex(oid_t cluster, oid_t edge) const { return Find(m_edges, cluster, edge); }
    int NodeIndex(oid_t cluster, oid_t node) const { return Find(m_nodes, cluster, node); }

private:
    struct Entry {
        uint32_t layer = 0;
        int32_t number = 0;
    };
    // Where an element is listed: by element id, its first cluster and position there (dense
    // while the ids are); other listings, and elements of ids too far beyond the dense range,
    // by (cluster, element).
    struct Positions {
        static constexpr uint32_t kNone = 0xFFFFFFFFu;
        struct At {
            uint32_t cluster = kNone, index = 0;
        };
        std::vector<At> first;
        std::unordered_map<uint64_t, uint32_t> other;
        size_t added = 0;
        void Add(oid_t cluster, oid_t element, uint32_t index);
        int Find(oid_t cluster, oid_t element) const;
    };
    static uint64_t Key(oid_t cluster, oid_t element) { return uint64_t(cluster) << 32 | uint32_t(element); }
    static int Find(const Positions& positions, oid_t cluster, oid_t element)
    {
        return positions.Find(cluster, element);
    }

    std::unordered_map<oid_t, Entry> m_clusters;
    Positions m_edges, m_nodes;
};

class RoutingRecordCache {
public:
    explicit RoutingRecordCache(const RoutingElementIndex* index = nullptr, const RoutingRowScan* rows = nullptr);
    ~RoutingRecordCache();
    RoutingRecordCache(const RoutingRecordCache&) = delete;
    RoutingRecordCache& operator=(const RoutingRecordCache&) = delete;

    const DbRoutingEdge* Edge(const dbReference<DbRoutingEdge>& ref);
    const DbRoutingNode* Node(const dbReference<DbRoutingNode>& ref);
    const DbGuidanceEdge* Guidance(const dbReference<DbGuidanceEdge>& ref);
    const DbLaneInfo* Lanes(const dbReference<DbLaneInfo>& ref);
    const DbRoutingCluster* Cluster(const dbReference<DbRoutingCluster>& ref);
    // The record, or a default-made one when it is missing.
    const DbRoutingEdge& EdgeOrEmpty(const dbReference<DbRoutingEdge>& ref);
    const DbRoutingNode& NodeOrEmpty(const dbReference<DbRoutingNode>& ref);
    const DbGuidanceEdge& GuidanceOrEmpty(const dbReference<DbGuidanceEdge>& ref);
    const DbLaneInfo& LanesOrEmpty(const dbReference<DbLaneInfo>& ref);
    const DbRoutingCluster& ClusterOrEmpty(const dbReference<DbRoutingCluster>& ref);
    // Keeps a cluster record already read elsewhere (the exporter's pass over all clusters).
    void KeepCluster(const dbReference<DbRoutingCluster>& ref, const DbRoutingCluster& record);

    uint32_t EdgeID(const dbReference<DbRoutingEdge>& ref);
    uint32_t NodeID(const dbReference<DbRoutingNode>& ref);

    // Forgets every kept record (keeping their memory for the next reads).
    void Clear();

    // The cache the converters of the calling thread read through; nullptr outside a Scope.
    static RoutingRecordCache* Current();

    // Makes a cache the current one of the constructing thread until the scope ends (nests).
    class Scope {
    public:
        explicit Scope(RoutingRecordCache& cache);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RoutingRecordCache* m_outer;
    };

    // The current cache of the thread, or (without one) a cache of its own made current for the
    // lifetime of this object: what a converter call reads through.
    class Use {
    public:
        Use();
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        RoutingRecordCache& operator*() const { return *m_cache; }
        RoutingRecordCache* operator->() const { return m_cache; }

    private:
        std::unique_ptr<RoutingRecordCache> m_own;
        std::unique_ptr<Scope> m_scope;
        RoutingRecordCache* m_cache;
    };

private:
    template <class Record> const Record* Get(const dbReference<Record>& ref);
    template <class Record> uint32_t ElementID(const dbReference<Record>& ref);

    const RoutingElementIndex* m_index;
    const RoutingRowScan* m_rows;
    struct Tables;
    std::unique_ptr<Tables> m_tables;
};

#endif

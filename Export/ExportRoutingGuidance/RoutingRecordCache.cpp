/*
 * Keeps the database records that converting a routing cluster reads and turns element references
 * into the identifiers stored in the file. Lookups run through Get, which tries the records
 * already kept, then the row scan if one was given, then a load. ElementID builds on Get and takes
 * list positions and cluster keys from the shared index when it knows the cluster, otherwise from
 * the loaded cluster record. Scope makes a cache current for its thread, and Use picks that one up
 * or makes its own. The index must be filled before threads share it, and Clear ends the life of
 * the pointers handed out before it.
 */
#include "Export/ExportRoutingGuidance/RoutingRecordCache.h"

#include "Export/ExportRoutingGuidance/RoutingRowScan.h"

#include <algorithm>
#include <type_traits>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbLaneInfo.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRoutingCluster.h"

namespace {
// One pointer per thread, so each thread sees just the cache its own Scope set and needs no lock
// to reach it.
thread_local RoutingRecordCache* t_current = nullptr;

// A null pointer stored under an id records that the load failed, so the id is not loaded again.
template <class Record> using Kept = std::unordered_map<oid_t, std::unique_ptr<Record>>;

// The records of one table read for the current cluster, by object id (never 0): an open
// addressing table of (id, slot) pairs over records made once and read into again after each
// Clear, so that their arrays keep their memory from cluster to cluster.
template <class Record> class KeptRecords {
public:
    // Slot value of an id that was asked for and not found; Find then reports it as known with a
    // null record, which keeps Get from reading it again.
    static constexpr uint32_t kMissing = 0xFFFFFFFFu;

    // The record kept under id, null when it is missing; 'known' is false when id was not kept.
    const Record* Find(oid_t id, bool& known) const
    {
        known = false;
        // Before the first Keep there are no slots at all, so probing would read outside the empty
        // vector.
        if (m_count == 0)
            return nullptr;
        // Linear probing ends at the id or at a free slot. Keep leaves at least half of the slots
        // free, so the loop ends for an id that is not there.
        for (size_t i = Home(id);; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.id == 0)
                return nullptr;
            if (s.id == id) {
                known = true;
                return s.slot == kMissing ? nullptr : m_records[s.slot].get();
            }
        }
    }
    // The record the next Keep keeps: made fresh, or one of an earlier cluster (its fields as
    // that read left them; 'loaded' tells whether a load wrote them rather than the scan).
    Record& Spare(bool& loaded)
    {
        // Does not advance m_used: until a Keep with found set, further calls return the same
        // record.
        if (m_used == m_records.size()) {
            m_records.push_back(std::make_unique<Record>());
            m_loaded.push_back(false);
        }
        loaded = m_loaded[m_used];
        return *m_records[m_used];
    }
    // Keeps the spare record under id when found (loaded: read by a load), else marks id missing.
    const Record* Keep(oid_t id, bool found, bool loaded)
    {
        // The first call grows from 0 to 1024 slots. These hold 512 ids; the 513th gives 2 x 513 =
        // 1026 > 1024 and doubles the table to 2048.
        if (2 * (m_count + 1) > m_slots.size())
            Grow();
        size_t i = Home(id);
        while (m_slots[i].id != 0)
            i = (i + 1) & m_mask;
        ++m_count;
        // A missing id takes up a slot but no record, so the spare one serves the next read.
        if (!found) {
            m_slots[i] = Slot{id, kMissing};
            return nullptr;
        }
        m_loaded[m_used] = loaded;
        m_slots[i] = Slot{id, uint32_t(m_used)};
        return m_records[m_used++].get();
    }
    // Slots and records stay allocated; setting m_used back to 0 hands the same records out again,
    // so pointers from before now lead to objects that will be overwritten.
    void Clear()
    {
        if (m_count > 0)
            std::fill(m_slots.begin(), m_slots.end(), Slot());
        m_count = 0;
        m_used = 0;
    }

private:
    struct Slot {
        oid_t id = 0;
        uint32_t slot = 0;
    };
    // The multiplication spreads neighbouring ids, the shift keeps the upper 24 bits of the
    // product, and the mask cuts them to the table size; with 1024 slots the lowest 10 of the 24
    // count.
    size_t Home(oid_t id) const { return size_t((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 40) & m_mask; }
    void Grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        // Starting at 1024 and doubling keeps the size a power of two, which the mask in m_mask
        // depends on.
        m_slots.assign(std::max<size_t>(1024, 2 * old.size()), Slot());
        m_mask = m_slots.size() - 1;
        for (const Slot& s : old)
            if (s.id != 0) {
                size_t i = Home(s.id);
                while (m_slots[i].id != 0)
                    i = (i + 1) & m_mask;
                // Only the pair moves to its new place; the record number in it stays valid
                // because m_records is untouched.
                m_slots[i] = s;
            }
    }

    // Held by pointer, so growing this vector does not move records whose addresses callers hold.
    std::vector<std::unique_ptr<Record>> m_records; // the first m_used are kept
    std::vector<bool> m_loaded;                     // per record: last written by a load
    size_t m_used = 0;
    std::vector<Slot> m_slots; // a power of two, at most half full
    size_t m_mask = 0;
    size_t m_count = 0;
};
} // namespace

// ---------------------------------------------------------------------------------------------
void RoutingElementIndex::AddCluster(oid_t cluster, const DbRoutingCluster& c)
{
    m_clusters[cluster] = Entry{c.m_layer, c.m_clusterNumber};
    // The first position of an element listed twice in a cluster counts.
    for (size_t i = 0; i < c.m_routingEdges.size(); ++i)
        m_edges.Add(cluster, c.m_routingEdges[i].getOid(), uint32_t(i));
    for (size_t i = 0; i < c.m_routingNodes.size(); ++i)
        m_nodes.Add(cluster, c.m_routingNodes[i].getOid(), uint32_t(i));
}

// For an unknown cluster the key is left as the caller set it, so test the result before using it.
bool RoutingElementIndex::ClusterKey(oid_t cluster, uint32_t& key) const
{
    auto it = m_clusters.find(cluster);
    return it != m_clusters.end() && onbrouting::MakeClusterID(it->second.layer, uint32_t(it->second.number), key);
}

void RoutingElementIndex::Positions::Add(oid_t cluster, oid_t element, uint32_t index)
{
    // Ids grow the dense part while they stay within a few times the listings seen so far.
    ++added;
    // Bounds the memory that one large id can claim: at the first listing the limit is 4 x 1 +
    // 1048576, so ids up to 1048579 go to the dense part. Growing by at least half keeps repeated
    // resizing cheap.
    if (element >= first.size() && element < 4 * added + (1u << 20))
        first.resize(std::max<size_t>(size_t(element) + 1, first.size() + first.size() / 2));
    if (element < first.size()) {
        At& at = first[element];
        if (at.cluster == kNone) {
            at.cluster = cluster;
            at.index = index;
            return;
        }
        // The element is repeated within the same cluster; the position noted earlier stays.
        if (at.cluster == cluster)
            return;
    }
    // Reached for an id beyond the dense part or one whose dense entry belongs to another cluster.
    // emplace leaves an existing entry alone.
    other.emplace(Key(cluster, element), index);
}

int RoutingElementIndex::Positions::Find(oid_t cluster, oid_t element) const
{
    // The dense part names one cluster per element, so a mismatch does not mean "not listed"; the
    // map of other listings has to be asked too.
    if (element < first.size() && first[element].cluster == cluster)
        return int(first[element].index);
    auto it = other.find(Key(cluster, element));
    return it == other.end() ? -1 : int(it->second);
}

// ---------------------------------------------------------------------------------------------
struct RoutingRecordCache::Tables {
    KeptRecords<DbRoutingEdge> edges;
    KeptRecords<DbRoutingNode> nodes;
    KeptRecords<DbGuidanceEdge> guidance;
    KeptRecords<DbLaneInfo> lanes;
    Kept<DbRoutingCluster> clusters;

    // The argument serves only to pick the overload by record type; Get passes a null pointer,
    // which is never read.
    KeptRecords<DbRoutingEdge>& Of(const DbRoutingEdge*) { return edges; }
    KeptRecords<DbRoutingNode>& Of(const DbRoutingNode*) { return nodes; }
    KeptRecords<DbGuidanceEdge>& Of(const DbGuidanceEdge*) { return guidance; }
    KeptRecords<DbLaneInfo>& Of(const DbLaneInfo*) { return lanes; }
    Kept<DbRoutingCluster>& Of(const DbRoutingCluster*) { return clusters; }

    void Clear()
    {
        edges.Clear();
        nodes.Clear();
        guidance.Clear();
        lanes.Clear();
        // Unlike the four tables above, this frees the cluster records instead of keeping them for
        // reuse.
        clusters.clear();
    }
};

// Both pointers may be null and are not owned; the index and the scan must outlive the cache.
RoutingRecordCache::RoutingRecordCache(const RoutingElementIndex* index, const RoutingRowScan* rows)
    : m_index(index), m_rows(rows), m_tables(std::make_unique<Tables>())
{
}

// Defined here because Tables is complete only in this file, and the unique_ptr needs the full
// type to delete it.
RoutingRecordCache::~RoutingRecordCache() = default;

void RoutingRecordCache::Clear()
{
    m_tables->Clear();
}

template <class Record> const Record* RoutingRecordCache::Get(const dbReference<Record>& ref)
{
    if (ref.isNull())
        return nullptr;
    // Clusters are always loaded, never taken from the scan, and live in a plain map that
    // KeepCluster can fill beforehand.
    if constexpr (std::is_same_v<Record, DbRoutingCluster>) {
        Kept<Record>& kept = m_tables->clusters;
        auto it = kept.find(ref.getOid());
        if (it == kept.end()) {
            auto record = std::make_unique<Record>();
            if (!load(ref, *record))
                record.reset();
            it = kept.emplace(ref.getOid(), std::move(record)).first;
        }
        return it->second.get();
    } else {
        KeptRecords<Record>& kept = m_tables->Of(static_cast<const Record*>(nullptr));
        bool known = false;
        const Record* found = kept.Find(ref.getOid(), known);
        if (known)
            return found;
        bool loaded = false;
        Record& record = kept.Spare(loaded);
        // A scan read sets every field it reads, the others keep their defaults unless a load
        // wrote them; a load starts from a default record.
        RoutingRowScan::Answer answer = RoutingRowScan::kAsk;
        if (m_rows != nullptr) {
            // Without this reset, fields that the scan does not set would still show the values
            // loaded for an earlier object.
            if (loaded)
                record = Record();
            answer = m_rows->Read(ref.getOid(), record);
        }
        if (answer == RoutingRowScan::kAsk) {
            // The spare may hold an earlier cluster's record or what the scan attempt left, so the
            // load gets a default one. Keeping it as loaded makes a later scan read reset it
            // first.
            record = Record();
            return kept.Keep(ref.getOid(), load(ref, record), true);
        }
        // Any answer other than found is kept as missing, without trying a load.
        return kept.Keep(ref.getOid(), answer == RoutingRowScan::kFound, false);
    }
}

const DbRoutingEdge* RoutingRecordCache::Edge(const dbReference<DbRoutingEdge>& ref)
{
    return Get(ref);
}
const DbRoutingNode* RoutingRecordCache::Node(const dbReference<DbRoutingNode>& ref)
{
    return Get(ref);
}
const DbGuidanceEdge* RoutingRecordCache::Guidance(const dbReference<DbGuidanceEdge>& ref)
{
    return Get(ref);
}
const DbLaneInfo* RoutingRecordCache::Lanes(const dbReference<DbLaneInfo>& ref)
{
    return Get(ref);
}
const DbRoutingCluster* RoutingRecordCache::Cluster(const dbReference<DbRoutingCluster>& ref)
{
    return Get(ref);
}

namespace {
// One constant default record per type serves all callers and outlives every Clear. A caller
// cannot tell it from a real record with default values; where that matters, use the variant that
// returns a pointer.
template <class Record> const Record& OrEmpty(const Record* r)
{
    static const Record kEmpty;
    return r != nullptr ? *r : kEmpty;
}
} // namespace

const DbRoutingEdge& RoutingRecordCache::EdgeOrEmpty(const dbReference<DbRoutingEdge>& ref)
{
    return OrEmpty(Edge(ref));
}
const DbRoutingNode& RoutingRecordCache::NodeOrEmpty(const dbReference<DbRoutingNode>& ref)
{
    return OrEmpty(Node(ref));
}
const DbGuidanceEdge& RoutingRecordCache::GuidanceOrEmpty(const dbReference<DbGuidanceEdge>& ref)
{
    return OrEmpty(Guidance(ref));
}
const DbLaneInfo& RoutingRecordCache::LanesOrEmpty(const dbReference<DbLaneInfo>& ref)
{
    return OrEmpty(Lanes(ref));
}
const DbRoutingCluster& RoutingRecordCache::ClusterOrEmpty(const dbReference<DbRoutingCluster>& ref)
{
    return OrEmpty(Cluster(ref));
}

// Replaces and destroys a record already kept for this cluster, so call it before handing out
// pointers to that one. It also overrides an earlier "missing" mark.
void RoutingRecordCache::KeepCluster(const dbReference<DbRoutingCluster>& ref, const DbRoutingCluster& record)
{
    if (!ref.isNull())
        m_tables->clusters[ref.getOid()] = std::make_unique<DbRoutingCluster>(record);
}

// Example: an element at position 5 of the cluster with key 0x123 gets 0x123 << 8 | 5 = 0x12305.
template <class Record> uint32_t RoutingRecordCache::ElementID(const dbReference<Record>& ref)
{
    const Record* r = Get(ref);
    if (r == nullptr) {
        ONB_ASSERT(false);
        return 0;
    }
    // Tested before the cluster is looked at, because an outside element carries its finished
    // identifier and needs no list position.
    if (r->m_outside)
        return r->m_targetId;
    int index = -1;
    uint32_t id = 0;
    bool keyed = false;
    // The index saves loading the neighbouring cluster. If it knows the cluster but not the
    // element, the position stays -1 and the cluster record is not tried as a second source.
    if (m_index != nullptr && !r->m_cluster.isNull() && m_index->Knows(r->m_cluster.getOid())) {
        if constexpr (std::is_same_v<Record, DbRoutingEdge>)
            index = m_index->EdgeIndex(r->m_cluster.getOid(), ref.getOid());
        else
            index = m_index->NodeIndex(r->m_cluster.getOid(), ref.getOid());
        keyed = m_index->ClusterKey(r->m_cluster.getOid(), id);
    } else if (const DbRoutingCluster* c = Get(r->m_cluster)) {
        if constexpr (std::is_same_v<Record, DbRoutingEdge>)
            index = c->GetEdgeIndex(ref);
        else
            index = c->GetNodeIndex(ref);
        keyed = onbrouting::MakeClusterID(c->m_layer, uint32_t(c->m_clusterNumber), id);
    }
    // Also fires when the element has no cluster or its cluster record is missing, since no branch
    // then set the position. A cluster without a valid key gives 0 with no assertion of its own.
    ONB_ASSERT(index >= 0);
    if (index < 0 || !keyed)
        return 0;
    return onbrouting::MakeElementID(id, uint32_t(index));
}

uint32_t RoutingRecordCache::EdgeID(const dbReference<DbRoutingEdge>& ref)
{
    return ElementID(ref);
}
uint32_t RoutingRecordCache::NodeID(const dbReference<DbRoutingNode>& ref)
{
    return ElementID(ref);
}

// ---------------------------------------------------------------------------------------------
RoutingRecordCache* RoutingRecordCache::Current()
{
    return t_current;
}

// Remembers the cache that was current, so scopes can nest; they must end in reverse order, on the
// thread that made them, and before their cache does.
RoutingRecordCache::Scope::Scope(RoutingRecordCache& cache) : m_outer(t_current)
{
    t_current = &cache;
}

RoutingRecordCache::Scope::~Scope()
{
    t_current = m_outer;
}

RoutingRecordCache::Use::Use() : m_cache(t_current)
{
    if (m_cache == nullptr) {
        // This cache has neither index nor scan, so every record is loaded and positions come from
        // the loaded cluster records. Calls nested inside find it through Current and share it.
        m_own = std::make_unique<RoutingRecordCache>();
        m_scope = std::make_unique<Scope>(*m_own);
        m_cache = m_own.get();
    }
}

// Members go in reverse order of declaration: m_scope first restores the thread's former pointer,
// then m_own frees the cache. Swapping the two declarations would leave the thread pointing at a
// deleted cache for a moment.
RoutingRecordCache::Use::~Use() = default;

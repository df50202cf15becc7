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
thread_local RoutingRecordCache* t_current = nullptr;

template <class Record> using Kept = std::unordered_map<oid_t, std::unique_ptr<Record>>;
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

bool RoutingElementIndex::ClusterKey(oid_t cluster, uint32_t& key) const
{
    auto it = m_clusters.find(cluster);
    return it != m_clusters.end() && onbrouting::MakeClusterID(it->second.layer, uint32_t(it->second.number), key);
}

void RoutingElementIndex::Positions::Add(oid_t cluster, oid_t element, uint32_t index)
{
    // Ids grow the dense part while they stay within a few times the listings seen so far.
    ++added;
    if (element >= first.size() && element < 4 * added + (1u << 20))
        first.resize(std::max<size_t>(size_t(element) + 1, first.size() + first.size() / 2));
    if (element < first.size()) {
        At& at = first[element];
        if (at.cluster == kNone) {
            at.cluster = cluster;
            at.index = index;
            return;
        }
        if (at.cluster == cluster)
            return;
    }
    other.emplace(Key(cluster, element), index);
}

int RoutingElementIndex::Positions::Find(oid_t cluster, oid_t element) const
{
    if (element < first.size() && first[element].cluster == cluster)
        return int(first[element].index);
    auto it = other.find(Key(cluster, element));
    return it == other.end() ? -1 : int(it->second);
}

// ---------------------------------------------------------------------------------------------
struct RoutingRecordCache::Tables {
    Kept<DbRoutingEdge> edges;
    Kept<DbRoutingNode> nodes;
    Kept<DbGuidanceEdge> guidance;
    Kept<DbLaneInfo> lanes;
    Kept<DbRoutingCluster> clusters;

    Kept<DbRoutingEdge>& Of(const DbRoutingEdge*) { return edges; }
    Kept<DbRoutingNode>& Of(const DbRoutingNode*) { return nodes; }
    Kept<DbGuidanceEdge>& Of(const DbGuidanceEdge*) { return guidance; }
    Kept<DbLaneInfo>& Of(const DbLaneInfo*) { return lanes; }
    Kept<DbRoutingCluster>& Of(const DbRoutingCluster*) { return clusters; }
};

RoutingRecordCache::RoutingRecordCache(const RoutingElementIndex* index, const RoutingRowScan* rows)
    : m_index(index), m_rows(rows), m_tables(std::make_unique<Tables>())
{
}

RoutingRecordCache::~RoutingRecordCache() = default;

void RoutingRecordCache::Clear()
{
    m_tables = std::make_unique<Tables>();
}

template <class Record> const Record* RoutingRecordCache::Get(const dbReference<Record>& ref)
{
    if (ref.isNull())
        return nullptr;
    Kept<Record>& kept = m_tables->Of(static_cast<const Record*>(nullptr));
    auto it = kept.find(ref.getOid());
    if (it == kept.end()) {
        auto record = std::make_unique<Record>();
        RoutingRowScan::Answer answer = RoutingRowScan::kAsk;
        if constexpr (!std::is_same_v<Record, DbRoutingCluster>)
            if (m_rows != nullptr)
                answer = m_rows->Read(ref.getOid(), *record);
        if (answer == RoutingRowScan::kMissing || (answer == RoutingRowScan::kAsk && !load(ref, *record)))
            record.reset();
        it = kept.emplace(ref.getOid(), std::move(record)).first;
    }
    return it->second.get();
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

void RoutingRecordCache::KeepCluster(const dbReference<DbRoutingCluster>& ref, const DbRoutingCluster& record)
{
    if (!ref.isNull())
        m_tables->clusters[ref.getOid()] = std::make_unique<DbRoutingCluster>(record);
}

template <class Record> uint32_t RoutingRecordCache::ElementID(const dbReference<Record>& ref)
{
    const Record* r = Get(ref);
    if (r == nullptr) {
        ONB_ASSERT(false);
        return 0;
    }
    if (r->m_outside)
        return r->m_targetId;
    int index = -1;
    uint32_t id = 0;
    bool keyed = false;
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
        m_own = std::make_unique<RoutingRecordCache>();
        m_scope = std::make_unique<Scope>(*m_own);
        m_cache = m_own.get();
    }
}

RoutingRecordCache::Use::~Use() = default;

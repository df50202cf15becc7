#include "Import/RoutingGuidanceFI/ConnectionMatrixBuilderFD.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <unordered_map>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeFacts.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"
#include "VyCommon/RunSummary.h"

namespace {
const char* const kConnectionMatrixBuilderFDSource = "ConnectionMatrixBuilderFD";
constexpr size_t kStartEdgeBuckets = 100001;
typedef dbReference<DbRoutingEdge> EdgeRef;
typedef dbReference<DbRoutingNode> NodeRef;

bool LineEdge(const DbFeaturePart& part, EdgeRef& edge)
{
    return DbRoutingEdgeMap::Find(int32_t(part.m_line.getOid()), edge) && !edge.isNull();
}

// The node two edges share: node A of the first when the second has it, else its node B.
bool SharedNode(const EdgeRef& a, const EdgeRef& b, NodeRef& shared)
{
    DbRoutingEdge ea, eb;
    if (load(a, ea) && load(b, eb)) {
        if (ea.m_nodeA == eb.m_nodeA || ea.m_nodeA == eb.m_nodeB) {
            shared = ea.m_nodeA;
            return true;
        }
        if (ea.m_nodeB == eb.m_nodeA || ea.m_nodeB == eb.m_nodeB) {
            shared = ea.m_nodeB;
            return true;
        }
    }
    AssertionFailed(kConnectionMatrixBuilderFDSource, 331);
    return false;
}

bool SameEnds(const EdgeRef& a, const EdgeRef& b)
{
    DbRoutingEdge ea, eb;
    if (!load(a, ea) || !load(b, eb))
        return false;
    return (ea.m_nodeA == eb.m_nodeA && ea.m_nodeB == eb.m_nodeB) ||
           (ea.m_nodeA == eb.m_nodeB && ea.m_nodeB == eb.m_nodeA);
}

bool Origin(const EdgeRef& clone, EdgeRef& origin)
{
    DbRoutingEdge e;
    if (!load(clone, e) || e.m_cloneOf.isNull()) {
        AssertionFailed(kConnectionMatrixBuilderFDSource, 352);
        return false;
    }
    origin = e.m_cloneOf;
    return true;
}

// Whether the edge can be driven away from the node.
bool LeavesNode(const DbRoutingEdge& e, const NodeRef& node)
{
    return (e.m_nodeA == node && e.m_avgSpeedAtoB != 0) || (e.m_nodeB == node && e.m_avgSpeedBtoA != 0);
}

// Whether step 2 handles the node: not an outside node, and one with meeting edges (a node
// without them is reported).
bool Visited(const DbRoutingNode& node)
{
    if (node.m_outside)
        return false;
    if (node.m_meetingEdges.empty()) {
        AssertionFailed(kConnectionMatrixBuilderFDSource, 241);
        return false;
    }
    return true;
}

// Whether the node is a GDF junction (source type 0), whose matrix step 2 builds; types 2, 3 and 4
// are only ordered, any other is reported.
bool IsJunction(const DbRoutingNode& node)
{
    switch (node.m_sourceType) {
    case 0:
        return true;
    case 2:
    case 3:
    case 4:
        return false;
    default:
        AssertionFailed(kConnectionMatrixBuilderFDSource, 252);
        return false;
    }
}

// The meeting edges of a node as the turn rules ask about them, loaded from the database.
class LoadedEdges {
public:
    explicit LoadedEdges(const DbRoutingNode& node) : m_node(node), m_edges(node.m_meetingEdges.size())
    {
        // Every edge is loaded (the prohibitions need them); the ramp test reads the guidance
        // edges when asked.
        for (size_t i = 0; i < m_edges.size(); ++i)
            m_loaded.push_back(load(node.m_meetingEdges[i], m_edges[i]));
    }
    bool Ramp(size_t i) const { return m_loaded[i] && m_edges[i].IsRamp(); }
    bool BothWays(size_t i) const { return m_edges[i].m_avgSpeedAtoB != 0 && m_edges[i].m_avgSpeedBtoA != 0; }
    bool Leaves(size_t i, const NodeRef& node) const { return LeavesNode(m_edges[i], node); }
    int FindEdgeWithLineFeature(int64_t combinedId) const { return m_node.FindEdgeWithLineFeature(combinedId); }

private:
    const DbRoutingNode& m_node;
    std::vector<DbRoutingEdge> m_edges;
    std::vector<bool> m_loaded;
};

// The same questions answered from the facts read once for all edges (the line features,
// asked for the few three-part prohibitions only, from the database).
class KnownEdges {
public:
    KnownEdges(const RoutingEdgeFacts& facts, const DbRoutingNode& node) : m_facts(facts), m_node(node) {}
    const RoutingEdgeFacts::Edge& At(size_t i) const { return m_facts.Get(m_node.m_meetingEdges[i]); }
    bool Ramp(size_t i) const { return At(i).ramp; }
    bool BothWays(size_t i) const { return At(i).forward && At(i).backward; }
    bool Leaves(size_t i, const NodeRef& node) const { return At(i).Leaves(node.getOid()); }
    int FindEdgeWithLineFeature(int64_t combinedId) const { return m_node.FindEdgeWithLineFeature(combinedId); }

private:
    const RoutingEdgeFacts& m_facts;
    const DbRoutingNode& m_node;
};

// The simple restrictions of one junction node: the ramp rule, then the three-part turn
// prohibitions among the point feature's relationship uses that prohibited() accepts.
template <class Edges, class Prohibited>
void ApplyTurnRules(DbRoutingNode& node, const NodeRef& ref, const Edges& edges, const DbRelationshipUse* uses,
                    size_t useCount, Prohibited prohibited)
{
    // Ramp rule: where only ramps meet, no U-turn on a two-way ramp. The edges are asked only
    // while all so far are ramps.
    const size_t n = node.m_meetingEdges.size();
    bool allRamps = true;
    for (size_t i = 0; i < n && allRamps; ++i)
        allRamps = edges.Ramp(i);
    if (allRamps)
        for (size_t i = 0; i < n; ++i)
            if (edges.BothWays(i))
                node.ForbidConnection(int(i), int(i));

    for (size_t u = 0; u < useCount; ++u) {
        const DbRelationshipUse& use = uses[u];
        if (!prohibited(use))
            continue;
        DbRelationship rel;
        if (!load(use.m_relationship, rel) || rel.m_partList.size() != 3)
            continue;
        int index[2] = {-1, -1};
        for (int k = 0; k < 2; ++k) {
            const DbFeaturePart& part = rel.m_partList[size_t(k * 2)];
            DbLineFeature line;
            if (part.m_featureCategory != 2)
                AssertionFailed(kConnectionMatrixBuilderFDSource, 296);
            else if (load(part.m_line, line))
                index[k] = edges.FindEdgeWithLineFeature(line.m_combinedLineFeatureId);
        }
        // A prohibition whose roads have no edge here is skipped alone.
        if (index[0] < 0 || index[1] < 0)
            continue;
        if (edges.Leaves(size_t(index[1]), ref))
            node.ForbidConnection(index[0], index[1]);
    }
}

// A node loaded for a group of operations and written back afterwards; its id goes to the list
// of the nodes edited.
class NodeEdit {
public:
    NodeEdit(const NodeRef& ref, std::vector<oid_t>& edited) : m_ref(ref), m_ok(load(ref, m_node))
    {
        if (m_ok)
            edited.push_back(ref.getOid());
    }
    ~NodeEdit()
    {
        if (m_ok)
            update(m_ref, m_node);
    }
    NodeEdit(const NodeEdit&) = delete;
    NodeEdit& operator=(const NodeEdit&) = delete;
    DbRoutingNode* operator->() { return &m_node; }

private:
    NodeRef m_ref;
    DbRoutingNode m_node;
    bool m_ok;
};
} // namespace

ConnectionMatrixBuilderFD::~ConnectionMatrixBuilderFD()
{
    WaitForGdfRead();
    // Step 2 deletes the manoeuvres; a builder destroyed before it frees them here.
    for (ComplexProhibitedManoeuvre* m : m_manoeuvres)
        delete m;
}

void ConnectionMatrixBuilderFD::AdjustNodeMatrix(dbCursor<DbRoutingNode>&, dbCursor<DbPointFeature>&) {}

void ConnectionMatrixBuilderFD::AdjustNodeInMemory(DbRoutingNode&, const dbReference<DbRoutingNode>&,
                                                   const DbRelationshipUse*, size_t, int64_t)
{
}

void ConnectionMatrixBuilderFD::CreateComplexProhibitedManoeuvres()
{
    XLogger* log = XLogger::Instance();
    std::unordered_map<oid_t, ComplexProhibitedManoeuvre*> byStartEdge(kStartEdgeBuckets);
    int created = 0, merged = 0, clones = 0, leftOut = 0; // left out: a ban the network cannot carry
    dbCursor<DbRelationship> relationships;
    int selected = 0;
    {
        // The selection reads every relationship (the POIs' among them) once: not through the
        // file's memory map. The bans themselves are read as usual.
        const DbStreamedReads streamed(DbRelationship::GetDatabase());
        selected = relationships.select(dbQuery("m_relationshipCode in (2101,2103)"));
    }
    if (selected > 0) {
        do {
            const DbRelationship& rel = *relationships;
            const size_t n = rel.m_partList.size();
            if (n <= 3)
                continue;
            std::unique_ptr<ComplexProhibitedManoeuvre> m(new ComplexProhibitedManoeuvre);
            EdgeRef end;
            if (!LineEdge(rel.m_partList[0], m->m_startEdge) ||
                !DbRoutingNodeMap::Find(int32_t(rel.m_partList[1].m_point.getOid()), m->m_viaNode) ||
                m->m_viaNode.isNull() || !LineEdge(rel.m_partList[n - 1], end)) {
                ++leftOut;
                continue;
            }
            m->m_root.m_endEdges.push_back(end);
            if (m->m_startEdge == end)
                log->Log(XLOG_DETAIL,
                         "Warning: Complex manoeuvre using rel id=%lld has same start and end routing edge!",
                         static_cast<long long>(rel.m_combinedRelationshipId));
            bool resolved = true;
            for (size_t p = 2; p + 1 < n && resolved; ++p) {
                EdgeRef e;
                if (!LineEdge(rel.m_partList[p], e)) {
                    resolved = false;
                    break;
                }
                bool known = e == m->m_startEdge || e == end;
                for (const EdgeRef& x : m->m_root.m_edges)
                    known = known || x == e;
                if (!known)
                    m->m_root.m_edges.push_back(e);
            }
            if (!resolved) {
                ++leftOut;
                continue;
            }
            if (!m->CheckEdgeLimit()) {
                log->Log(XLOG_DETAIL,
                         "Warning: Unable to implement complex manoeuvre using rel id=%lld. Too many edeg at node!",
                         static_cast<long long>(rel.m_combinedRelationshipId));
                ++leftOut;
                continue;
            }
            ComplexProhibitedManoeuvre* stored = nullptr;
            auto it = byStartEdge.find(m->m_startEdge.getOid());
            if (it != byStartEdge.end()) {
                ComplexProhibitedManoeuvre* first = it->second;
                if (first->m_viaNode == m->m_viaNode)
                    stored = first;
                else if (first->m_second == nullptr) {
                    first->m_second = m.get();
                } else if (first->m_second->m_viaNode == m->m_viaNode)
                    stored = first->m_second;
                else {
                    // A start edge has two ends: a third via node cannot be right.
                    log->Log(XLOG_DETAIL,
                             "Warning: Complex manoeuvre using rel id=%lld has a third via node; not used.",
                             static_cast<long long>(rel.m_combinedRelationshipId));
                    ++leftOut;
                    continue;
                }
            }
            if (stored != nullptr) {
                clones += stored->m_root.Merge(m->m_root);
                ++created;
                ++merged;
                continue;
            }
            clones += m->m_root.CloneEdges();
            if (it == byStartEdge.end())
                byStartEdge.emplace(m->m_startEdge.getOid(), m.get());
            m_manoeuvres.push_back(m.release());
            ++created;
        } while (relationships.next() != nullptr);
    }
    log->Log(XLOG_DETAIL, "%d Complex prohibited manoeuvres (%d merged) created %d clone edges.", created, merged,
             clones);
    log->Log(XLOG_USER, "Turn bans of more than three parts: made %d (merged %d, clone edges %d), left out %d", created,
             merged, clones, leftOut);
    RunSummary::Instance().LeftOut(RunSummary::kRouting, "turn bans", uint64_t(leftOut));
}

void ConnectionMatrixBuilderFD::CreateConnectionMatrices()
{
    m_facts.reset();
    if (AdjustsNodeMatrix())
        BuildMatricesOneByOne();
    else
        BuildMatricesInMemory();
    m_offeredEdges.reset();
    m_nodeClusters = nullptr;
    m_editedNodes.clear();
    for (ComplexProhibitedManoeuvre* m : m_manoeuvres) {
        ImplementPath(m->m_startEdge, m->m_root);
        delete m;
    }
    m_manoeuvres.clear();
    // The nodes kept for the manoeuvres take what the complex bans wrote to the table.
    if (m_facts != nullptr && m_facts->hasNodes) {
        std::sort(m_editedNodes.begin(), m_editedNodes.end());
        m_editedNodes.erase(std::unique(m_editedNodes.begin(), m_editedNodes.end()), m_editedNodes.end());
        for (const oid_t id : m_editedNodes) {
            DbRoutingNode node;
            if (!load(NodeRef(id), node) || !m_facts->nodes.Replace(id, node))
                m_facts->hasNodes = false; // the kept nodes are not the table's: the manoeuvres read it
        }
    }
    m_editedNodes.clear();
}

void ConnectionMatrixBuilderFD::BuildMatricesOneByOne()
{
    dbCursor<DbRoutingNode> nodes(dbCursorForUpdate);
    if (nodes.select() > 0) {
        do {
            DbRoutingNode& node = *nodes;
            if (!Visited(node))
                continue;
            node.OrderMeetingEdgesByCluster();
            if (IsJunction(node))
                BuildNodeMatrix(nodes);
            nodes.update();
        } while (nodes.next() != nullptr);
    }
}

void ConnectionMatrixBuilderFD::StartGdfRead()
{
    if (AdjustsNodeMatrix() || m_earlyRead.valid())
        return;
    m_early = std::make_shared<NodeStepFacts>();
    PointFeatureUses& points = m_early->points;
    m_earlyRead = ReadGdfAside([&points] { points.Load([](const DbRelationshipUse&) { return true; }); });
}

void ConnectionMatrixBuilderFD::WaitForGdfRead()
{
    // A read deferred to get() (one database for both) has not begun: it is dropped unrun.
    if (m_earlyRead.valid() && m_earlyRead.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
        m_earlyRead.wait();
    m_earlyRead = {};
    m_early.reset();
}

void ConnectionMatrixBuilderFD::BuildMatricesInMemory()
{
    // The junctions' point features are read beside the edges (or were begun before the step);
    // the flavour's test of their relationship uses runs here, on this thread.
    std::shared_ptr<NodeStepFacts> read = std::move(m_early);
    std::future<void> pointsRead = std::move(m_earlyRead);
    if (!pointsRead.valid()) {
        read = std::make_shared<NodeStepFacts>();
        PointFeatureUses& points = read->points;
        pointsRead = ReadGdfAside([&points] { points.Load([](const DbRelationshipUse&) { return true; }); });
    }
    const PointFeatureUses& points = read->points;
    if (std::unique_ptr<RoutingEdgeFacts> offered = std::move(m_offeredEdges))
        read->edges = std::move(*offered);
    else
        read->edges.Load();
    const RoutingEdgeFacts& facts = read->edges;
    pointsRead.get();

    // Nodes are written after the stream has ended, in stream order, the fields the step may
    // change alone; a node the step leaves as it was is not written again. The stream reads what
    // the rules ask of a node, and the manoeuvre code, so that every node is kept for the
    // manoeuvres as the table holds it after the step. With threads in the pool the nodes are
    // read in parts on the workers, each through a connection of its own while this one only
    // reads (nothing is written before the stream ends), and worked on here in their order as
    // the parts come in: the rules, their reports and the writes are those of one stream. The
    // step changes no field of a node that it does not read, so a record of its own per node
    // stands for the stream's one record.
    std::vector<std::pair<NodeRef, DbRoutingNode>> changed;
    {
        static const dbFieldSet<DbRoutingNode> kReads{"m_meetingEdges", "m_connectionMatrixType",
                                                      "m_simpleConnectionMatrix", "m_penaltyConnectionMatrix",
                                                      "m_cluster", "m_sourceId", "m_sourceType", "m_outside",
                                                      "m_manoeuvre"};
        const std::vector<oid_t> noClusters;
        const std::vector<oid_t>& given = m_nodeClusters != nullptr ? *m_nodeClusters : noClusters;
        WorkerPool& pool = m_pool != nullptr ? *m_pool : WorkerPool::Shared();
        ProDatabase* db = DbRoutingNode::GetDatabase();
        const oid_t largest = db != nullptr ? db->LargestId(DbRoutingNode::DbTable()) : 0;
        RoutingNodeRecords& kept = read->nodes;
        kept.Reserve(largest);
        const auto visit = [&](oid_t id, DbRoutingNode& node) {
            const NodeRef ref(id);
            if (id < given.size() && given[id] != 0)
                node.m_cluster = dbReference<DbRoutingCluster>(given[id]);
            // As the table holds it unless the step writes it.
            kept.Add(id, node);
            if (!Visited(node))
                return;
            bool dirty = node.OrderMeetingEdgesByCluster(facts.OwnCluster(node));
            if (IsJunction(node)) {
                const uint8_t type = node.m_connectionMatrixType;
                const dbArray<int32_t> words = node.m_simpleConnectionMatrix;
                const PointFeatureUses::Point* point = points.Find(node.m_sourceId);
                if (point == nullptr || point->records != 1)
                    AssertionFailed(kConnectionMatrixBuilderFDSource, 270);
                if (point != nullptr) {
                    ApplyTurnRules(node, ref, KnownEdges(facts, node), points.Uses(*point), point->useCount,
                                   [this](const DbRelationshipUse& use) { return IsProhibitedTurn(use); });
                    AdjustNodeInMemory(node, ref, points.Uses(*point), point->useCount, point->combinedId);
                }
                dirty = dirty || type != node.m_connectionMatrixType || words != node.m_simpleConnectionMatrix;
            }
            if (dirty) {
                kept.ReplaceLast(node);
                changed.emplace_back(ref, std::move(node));
            }
        };
        DbSharedReads readers(db, pool.Threads() > 0 && largest / m_partIds >= 2);
        typedef std::pair<oid_t, DbRoutingNode> Read;
        StreamPartsInOrder<DbRoutingNode, Read>(
            nullptr, kReads, readers.Shelf(), pool,
            [](oid_t id, const DbRoutingNode& node, std::vector<Read>& part) { part.emplace_back(id, node); },
            [&visit](Read& r) { visit(r.first, r.second); }, m_partIds);
    }
    read->hasNodes = true;
    // What step 2 changes of a node: the order of its meeting edges and the matrices indexed by it.
    static const dbFieldSet<DbRoutingNode> kChanges{"m_meetingEdges", "m_connectionMatrixType",
                                                    "m_simpleConnectionMatrix", "m_penaltyConnectionMatrix"};
    for (const auto& c : changed)
        update(c.first, c.second, kChanges);
    m_facts = read;
}

void ConnectionMatrixBuilderFD::BuildNodeMatrix(dbCursor<DbRoutingNode>& cursor)
{
    DbRoutingNode& node = *cursor;
    if (node.m_sourceType != 0)
        AssertionFailed(kConnectionMatrixBuilderFDSource, 266);
    dbCursor<DbPointFeature> point;
    if (point.select(dbQuery("m_combinedPointFeatureId=", node.m_sourceId)) != 1)
        AssertionFailed(kConnectionMatrixBuilderFDSource, 270);
    if (point.get() == nullptr)
        return;
    const dbArray<DbRelationshipUse> uses = point->m_usedInRelationship;
    ApplyTurnRules(node, cursor.currentRef(), LoadedEdges(node), uses.data(), uses.size(),
                   [this](const DbRelationshipUse& use) { return IsProhibitedTurn(use); });
    AdjustNodeMatrix(cursor, point);
}

bool ConnectionMatrixBuilderFD::ImplementPath(const EdgeRef& previous, const ComplexProhibitedManoeuvre::Path& path)
{
    typedef ComplexProhibitedManoeuvre::Path Path;
    const EdgeRef first = path.GetFirstEdge();
    NodeRef entry;
    if (first.isNull() || !SharedNode(previous, first, entry))
        return false;

    if (path.m_edges.empty()) {
        {
            NodeEdit n(entry, m_editedNodes);
            for (const EdgeRef& e : path.m_endEdges)
                n->ForbidConnectionByEdges(previous, e);
        }
        for (const Path& child : path.m_children)
            if (!ImplementPath(previous, child))
                return false;
        return true;
    }

    // Origins of the clones; every check is made before the first node is changed.
    const size_t k = path.m_edges.size();
    std::vector<EdgeRef> origins(k);
    for (size_t i = 0; i < k; ++i)
        if (!Origin(path.m_edges[i], origins[i]))
            return false;
    std::vector<NodeRef> joints(k > 0 ? k - 1 : 0);
    for (size_t i = 0; i + 1 < k; ++i)
        if (!SharedNode(path.m_edges[i], path.m_edges[i + 1], joints[i]))
            return false;
    EdgeRef reference = path.m_endEdges.empty() ? EdgeRef() : path.m_endEdges.front();
    const EdgeRef& last = path.m_edges.back();
    const EdgeRef& lastOrigin = origins.back();
    if (reference.isNull() || SameEnds(last, reference)) {
        if (path.m_children.empty() || path.m_children.front().m_edges.empty()) {
            AssertionFailed(kConnectionMatrixBuilderFDSource, 402);
            return false;
        }
        reference = path.m_children.front().m_edges.front();
    }
    NodeRef exit;
    if (!SharedNode(last, reference, exit))
        return false;
    std::vector<EdgeRef> childOrigins(path.m_children.size());
    for (size_t c = 0; c < path.m_children.size(); ++c)
        if (!path.m_children[c].m_edges.empty() && !Origin(path.m_children[c].m_edges.front(), childOrigins[c]))
            return false;

    DbRoutingEdge previousEdge;
    load(previous, previousEdge);
    if (!previousEdge.IsClone()) {
        NodeEdit n(entry, m_editedNodes);
        n->CopyConnections(origins[0], path.m_edges[0]);
        n->ForbidConnectionWithClones(previous, origins[0], path.m_edges[0]);
        n->ForbidConnectionWithClones(path.m_edges[0], origins[0], path.m_edges[0]);
    }
    for (size_t i = 0; i + 1 < k; ++i) {
        NodeEdit n(joints[i], m_editedNodes);
        const EdgeRef &ci = path.m_edges[i], &cn = path.m_edges[i + 1];
        const EdgeRef &oi = origins[i], &on = origins[i + 1];
        n->CopyConnections(oi, ci);
        n->CopyConnections(on, cn);
        n->ForbidConnectionWithClones(ci, oi, ci);
        n->ForbidConnectionWithClones(ci, on, cn);
        n->ForbidConnectionWithClones(cn, oi, ci);
        n->ForbidConnectionWithClones(cn, on, cn);
    }
    {
        NodeEdit n(exit, m_editedNodes);
        n->CopyConnections(lastOrigin, last);
        for (size_t c = 0; c < path.m_children.size(); ++c)
            if (!path.m_children[c].m_edges.empty())
                n->CopyConnections(childOrigins[c], path.m_children[c].m_edges.front());
        n->ForbidConnectionWithClones(last, lastOrigin, last);
        for (size_t c = 0; c < path.m_children.size(); ++c) {
            if (path.m_children[c].m_edges.empty())
                continue;
            const EdgeRef& cc = path.m_children[c].m_edges.front();
            n->ForbidConnectionWithClones(cc, childOrigins[c], cc);
            n->ForbidConnectionWithClones(cc, lastOrigin, last);
            n->ForbidConnectionWithClones(last, childOrigins[c], cc);
        }
        for (const EdgeRef& e : path.m_endEdges)
            n->ForbidConnectionByEdges(last, e);
    }
    for (const Path& child : path.m_children)
        if (!ImplementPath(last, child))
            return false;
    return true;
}

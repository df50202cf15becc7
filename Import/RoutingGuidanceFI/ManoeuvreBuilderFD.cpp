#include "Import/RoutingGuidanceFI/ManoeuvreBuilderFD.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DirectedRoutingEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {
constexpr double kTwoPi = 6.28318530717958647692;
constexpr double kManoeuvreBuilderFDPi = 3.14159265358979323846;

bool Contains(const std::vector<DirectedRoutingEdge>& list, const DirectedRoutingEdge& d)
{
    for (const DirectedRoutingEdge& x : list)
        if (x == d)
            return true;
    return false;
}
} // namespace

RoutingEdgeFacts::Edge ManoeuvreBuilderFD::Describe(const dbReference<DbRoutingEdge>& ref) const
{
    if (m_facts != nullptr)
        return m_facts->Get(ref);
    RoutingEdgeFacts::Edge x;
    DbRoutingEdge e;
    if (!load(ref, e))
        return x;
    x.present = true;
    x.forward = e.m_avgSpeedAtoB != 0;
    x.backward = e.m_avgSpeedBtoA != 0;
    x.nodeA = e.m_nodeA.getOid();
    x.nodeB = e.m_nodeB.getOid();
    x.cluster = e.m_cluster.getOid();
    x.cloneOf = e.m_cloneOf.getOid();
    x.roundabout = e.IsRoundabout();
    return x;
}

bool ManoeuvreBuilderFD::IsRoundaboutEdge(const dbReference<DbRoutingEdge>& ref) const
{
    return Describe(ref).roundabout;
}

DbCoord ManoeuvreBuilderFD::Position(const DbRoutingNode& node, const dbReference<DbRoutingNode>& ref) const
{
    // The nodes of a run are read without their position.
    DbRoutingNode loaded;
    if (m_nodes != nullptr && load(ref, loaded))
        return loaded.m_coord;
    return node.m_coord;
}

struct ManoeuvreBuilderFD::RunNodes {
    struct Seen {
        uint8_t code;
        bool junction; // more than two meeting edges
        bool changed;
    };
    std::vector<oid_t> ids; // ascending: a plain selection is ordered by object id
    std::vector<Seen> seen;
    std::unordered_map<oid_t, uint8_t> ahead; // codes of walks for nodes not seen yet
};

void ManoeuvreBuilderFD::SetJunctionCode(const dbReference<DbRoutingNode>& ref, uint8_t code)
{
    if (m_nodes != nullptr) {
        const std::vector<oid_t>& ids = m_nodes->ids;
        const auto it = std::lower_bound(ids.begin(), ids.end(), ref.getOid());
        if (it == ids.end() || *it != ref.getOid()) {
            // Not seen yet: applied when the node comes, if it is a junction then.
            m_nodes->ahead[ref.getOid()] = code;
            return;
        }
        RunNodes::Seen& seen = m_nodes->seen[size_t(it - ids.begin())];
        if (!seen.junction)
            return;
        seen.code = code;
        seen.changed = true;
        return;
    }
    DbRoutingNode other;
    if (!load(ref, other) || other.m_meetingEdges.size() <= 2)
        return;
    other.m_manoeuvre = code;
    update(ref, other);
}

void ManoeuvreBuilderFD::Run()
{
    ++m_runSerial;
    const std::shared_ptr<const NodeStepFacts> offered = std::move(m_offered);
    const std::vector<oid_t> nodeClusters = std::exchange(m_nodeClusters, {});
    // The offered point features are visible to the flavour from its GDF read on, until the run
    // ends.
    struct PointsScope {
        const PointFeatureUses*& points;
        PointsScope(const PointFeatureUses*& p, const NodeStepFacts* f) : points(p)
        {
            points = f != nullptr ? &f->points : nullptr;
        }
        ~PointsScope() { points = nullptr; }
        PointsScope(const PointsScope&) = delete;
        PointsScope& operator=(const PointsScope&) = delete;
    } pointsScope(m_runPoints, offered.get());
    std::future<void> gdfRead = ReadGdfAside([this] { ReadGdfForRun(); });
    RoutingEdgeFacts read;
    if (offered == nullptr)
        read.Load();
    const RoutingEdgeFacts& facts = offered != nullptr ? offered->edges : read;
    gdfRead.get();

    // The nodes as step 2 left them, when it kept them (then they are the table's), or read.
    const RoutingNodeRecords* kept = offered != nullptr && offered->hasNodes ? &offered->nodes : nullptr;
    RunNodes nodes;
    const size_t count = kept != nullptr ? kept->Size() : CountOf<DbRoutingNode>();
    nodes.ids.reserve(count);
    nodes.seen.reserve(count);
    // The run's state is visible to the walks and the flavour only while the run lasts.
    struct Scope {
        ManoeuvreBuilderFD& b;
        Scope(ManoeuvreBuilderFD& builder, const RoutingEdgeFacts& f, RunNodes& n) : b(builder)
        {
            b.m_facts = &f;
            b.m_nodes = &n;
        }
        ~Scope()
        {
            b.m_facts = nullptr;
            b.m_nodes = nullptr;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    } scope(*this, facts, nodes);

    const auto decide = [this, &nodes](DbRoutingNode& node, const dbReference<DbRoutingNode>& ref) {
        if (!nodes.ids.empty() && ref.getOid() <= nodes.ids.back())
            throw dbException(dbException::QueryError, "routing nodes not selected in the order of their ids");
        const bool junction = node.m_meetingEdges.size() > 2;
        bool changed = false;
        const auto walked = nodes.ahead.find(ref.getOid());
        if (walked != nodes.ahead.end()) {
            if (junction) {
                node.m_manoeuvre = walked->second;
                changed = true;
            }
            nodes.ahead.erase(walked);
        }
        nodes.ids.push_back(ref.getOid());
        nodes.seen.push_back(RunNodes::Seen{node.m_manoeuvre, junction, changed});
        if (node.m_manoeuvre != kUndecided)
            return;
        if (node.m_meetingEdges.size() == 2)
            node.m_manoeuvre = kContinuation;
        else if (BuildRoundaboutManoeuvre(node, ref)) {
            // set by the roundabout walk
        } else if (SetManoeuvreFromLineFeatures(node, ref) || SetManoeuvreFromPointFeature(node)) {
            // set by the flavour
        } else
            node.m_manoeuvre = kDefault;
        nodes.seen.back().code = node.m_manoeuvre;
        nodes.seen.back().changed = true;
    };
    if (kept != nullptr) {
        // One record for all, filled with the kept fields as a stream fills its one record.
        DbRoutingNode node;
        for (size_t k = 0; k < kept->Size(); ++k) {
            kept->Get(k, node);
            decide(node, dbReference<DbRoutingNode>(kept->Id(k)));
        }
    } else {
        // Nothing is written while the nodes are read; walks read other nodes and edges only. With
        // threads in the pool the nodes are read in parts on the workers, each through a
        // connection of its own, and decided here in their order as the parts come in. The rules
        // change no field of a node that the run does not read, so a record of its own per node
        // stands for a stream's one record.
        static const dbFieldSet<DbRoutingNode> kReads{"m_meetingEdges", "m_connectionMatrixType",
                                                      "m_simpleConnectionMatrix", "m_manoeuvre",
                                                      "m_sourceId", "m_sourceType"};
        WorkerPool& pool = m_pool != nullptr ? *m_pool : WorkerPool::Shared();
        ProDatabase* db = DbRoutingNode::GetDatabase();
        const oid_t largest = db != nullptr && pool.Threads() > 0 ? db->LargestId(DbRoutingNode::DbTable()) : 0;
        DbSharedReads readers(db, largest / m_partIds >= 2);
        typedef std::pair<oid_t, DbRoutingNode> Read;
        StreamPartsInOrder<DbRoutingNode, Read>(
            nullptr, kReads, readers.Shelf(), pool,
            [](oid_t id, const DbRoutingNode& node, std::vector<Read>& part) { part.emplace_back(id, node); },
            [&decide](Read& r) { decide(r.second, dbReference<DbRoutingNode>(r.first)); }, m_partIds);
    }
    std::vector<std::pair<oid_t, uint8_t>> codes;
    for (size_t k = 0; k < nodes.ids.size(); ++k)
        if (nodes.seen[k].changed)
            codes.emplace_back(nodes.ids[k], nodes.seen[k].code);
    std::vector<std::pair<oid_t, oid_t>> clusters;
    for (size_t id = 0; id < nodeClusters.size(); ++id)
        if (nodeClusters[id] != 0)
            clusters.emplace_back(oid_t(id), nodeClusters[id]);
    DbRoutingNode::SetManoeuvres(codes, clusters);
}

bool ManoeuvreBuilderFD::BuildRoundaboutManoeuvre(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref)
{
    // 1. The first one-way roundabout edge leaving the node.
    DirectedRoutingEdge start;
    bool found = false;
    for (const dbReference<DbRoutingEdge>& m : node.m_meetingEdges) {
        const RoutingEdgeFacts::Edge e = Describe(m);
        if (!e.present || e.IsClone())
            continue;
        const bool forward = e.nodeA == ref.getOid() && e.forward;
        const bool backward = e.nodeB == ref.getOid() && e.backward;
        if ((!forward && !backward) || !e.roundabout)
            continue;
        if (e.forward && e.backward)
            return false;
        start = DirectedRoutingEdge(m, forward ? 1 : 0);
        found = true;
        break;
    }
    if (!found)
        return false;

    // 2. Forward along the ring; 3. backward from the start when the ring is interrupted.
    XLogger* log = XLogger::Instance();
    std::vector<DirectedRoutingEdge> list{start};
    for (;;) {
        VyArrayExtL<DirectedRoutingEdge> successors;
        if (list.back().GetSuccessors(successors) == 0)
            return false;
        const DirectedRoutingEdge* next = nullptr;
        for (int i = 0; i < successors.GetSize(); ++i) {
            if (!IsRoundaboutEdge(successors[i].GetEdge()))
                continue;
            if (next != nullptr) {
                const DbCoord at = Position(node, ref);
                log->Log(0x10000080, "ERROR: Found roundabout with second legal successor: (x,y) = (%d,%d).", at.m_x,
                         at.m_y);
                return false;
            }
            next = &successors[i];
        }
        if (next == nullptr) {
            log->Log(0x10000002, "Found interrupted roundabout!");
            for (;;) {
                VyArrayExtL<DirectedRoutingEdge> predecessors;
                if (list.front().GetPredecessors(predecessors) == 0)
                    return false;
                const DirectedRoutingEdge* previous = nullptr;
                for (int i = 0; i < predecessors.GetSize(); ++i) {
                    if (!IsRoundaboutEdge(predecessors[i].GetEdge()))
                        continue;
                    if (previous != nullptr)
                        AssertionFailed("ManoeuvreBuilderFD", 131);
                    else
                        previous = &predecessors[i];
                }
                // The walk ends without a roundabout predecessor, or where an edge repeats.
                if (previous == nullptr || Contains(list, *previous))
                    break;
                list.insert(list.begin(), *previous);
            }
            break;
        }
        // The ring closes at the start edge; an edge met again ends the walk as well.
        if (Contains(list, *next))
            break;
        list.push_back(*next);
    }

    // 4. Centre of every shape point of the listed edges.
    int64_t sumX = 0, sumY = 0, count = 0;
    for (const DirectedRoutingEdge& d : list) {
        DbRoutingEdge e;
        if (!load(d.GetEdge(), e))
            continue;
        for (const dbReference<DbGuidanceEdge>& gr : e.m_guidanceEdges) {
            DbGuidanceEdge g;
            if (!load(gr, g))
                continue;
            for (const DbCoord& c : g.m_coordList) {
                sumX += c.m_x;
                sumY += c.m_y;
                ++count;
            }
        }
    }
    if (count == 0)
        return false;
    const int32_t cx = int32_t(sumX / count), cy = int32_t(sumY / count);

    // 5. Votes: the centre to the left of the travel direction is counter-clockwise.
    int clockwise = 0, counterClockwise = 0;
    for (const DirectedRoutingEdge& d : list) {
        double diff = std::fmod(d.GetDirectionAngle(5) - d.GetBearingTo(cx, cy), kTwoPi);
        if (diff < 0)
            diff += kTwoPi;
        ++(diff < kManoeuvreBuilderFDPi ? counterClockwise : clockwise);
    }
    const uint8_t code = clockwise > counterClockwise ? kRoundaboutClockwise : kRoundaboutCounterClockwise;

    // 6. The junctions of the walk.
    bool own = false;
    for (const DirectedRoutingEdge& d : list) {
        const dbReference<DbRoutingNode> n = d.GetNode();
        if (n == ref) {
            if (node.m_meetingEdges.size() > 2) {
                node.m_manoeuvre = code;
                own = true;
            }
            continue;
        }
        SetJunctionCode(n, code);
    }
    return own;
}

bool ManoeuvreBuilderFD::SetContinuationAtJunctionRoad(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref,
                                                       const std::function<bool(const DbLineFeature&)>& isJunctionRoad,
                                                       const char* source)
{
    const RoutingEdgeFacts* facts = RunFacts();
    const int n = int(node.m_meetingEdges.size());
    for (int i = 0; i < n; ++i) {
        int continuations = 0;
        for (int j = 0; j < n; ++j) {
            const bool allowed = facts != nullptr ? facts->IsConnectionAllowed(node, ref.getOid(), i, j)
                                                  : node.IsConnectionAllowed(ref, i, j);
            continuations += allowed ? 1 : 0;
        }
        if (continuations > 1)
            return false;
    }
    dbCursor<DbLineFeature> lines;
    for (const dbReference<DbRoutingEdge>& edgeRef : node.m_meetingEdges) {
        DbRoutingEdge edge;
        if (!load(edgeRef, edge))
            continue;
        for (const dbReference<DbGuidanceEdge>& guidanceRef : edge.m_guidanceEdges) {
            DbGuidanceEdge guidance;
            if (!load(guidanceRef, guidance))
                continue;
            for (const DbLineFeatureRef& lineRef : guidance.m_lineFeatureList) {
                const int found = lines.select(dbQuery("m_combinedLineFeatureId=", lineRef.m_combinedID));
                if (found != 1)
                    AssertionFailed(source, 46);
                const DbLineFeature* line = lines.get();
                if (found != 0 && line != nullptr && isJunctionRoad(*line)) {
                    node.m_manoeuvre = kContinuation;
                    return true;
                }
            }
        }
    }
    return false;
}

bool ManoeuvreBuilderFD::DecideByPointUses(const DbRoutingNode& node, PointFeatureUses& own, unsigned& ownRun,
                                           const std::function<bool(const DbRelationshipUse&)>& keep,
                                           const char* source, int line,
                                           const std::function<bool(const DbRelationshipUse*, size_t)>& decide)
{
    if (RunFacts() != nullptr) {
        // During a run the point features are given to it or read once, keeping the uses asked for.
        const PointFeatureUses* points = RunPointFeatures();
        if (points == nullptr) {
            if (ownRun != RunSerial()) {
                own.Load(keep);
                ownRun = RunSerial();
            }
            points = &own;
        }
        const PointFeatureUses::Point* point = points->Find(node.m_sourceId);
        if (point == nullptr || point->records != 1)
            AssertionFailed(source, line);
        return point != nullptr && decide(points->Uses(*point), point->useCount);
    }
    dbCursor<DbPointFeature> cursor;
    const int found = cursor.select(dbQuery("m_combinedPointFeatureId=", node.m_sourceId));
    if (found != 1)
        AssertionFailed(source, line);
    const DbPointFeature* point = cursor.get();
    if (found == 0 || point == nullptr)
        return false;
    const dbArray<DbRelationshipUse> uses = point->m_usedInRelationship;
    return decide(uses.data(), uses.size());
}

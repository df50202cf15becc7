#include "Import/RoutingGuidanceFI/ManoeuvreBuilderFD.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DirectedRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
constexpr double kTwoPi = 6.28318530717958647692;
constexpr double kPi = 3.14159265358979323846;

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

void ManoeuvreBuilderFD::SetJunctionCode(const dbReference<DbRoutingNode>& ref, uint8_t code)
{
    if (m_nodes != nullptr) {
        const auto it = std::lower_bound(m_nodeIds->begin(), m_nodeIds->end(), ref.getOid());
        if (it == m_nodeIds->end() || *it != ref.getOid())
            return;
        const size_t k = size_t(it - m_nodeIds->begin());
        if ((*m_nodes)[k].m_meetingEdges.size() <= 2)
            return;
        (*m_nodes)[k].m_manoeuvre = code;
        (*m_changed)[k] = 1;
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
    std::future<void> gdfRead = ReadGdfAside([this] { ReadGdfForRun(); });
    RoutingEdgeFacts facts;
    facts.Load();
    std::vector<oid_t> ids;
    std::vector<DbRoutingNode> nodes;
    {
        const size_t count = CountOf<DbRoutingNode>();
        ids.reserve(count);
        nodes.reserve(count);
        dbStream<DbRoutingNode> s;
        while (DbRoutingNode* n = s.next()) {
            ids.push_back(s.currentId());
            nodes.push_back(std::move(*n));
        }
    }
    if (!std::is_sorted(ids.begin(), ids.end()))
        throw dbException(dbException::QueryError, "routing nodes not selected in the order of their ids");
    std::vector<char> changed(ids.size(), 0);
    gdfRead.get();

    // The run's state is visible to the walks and the flavour only while the run lasts.
    struct Scope {
        ManoeuvreBuilderFD& b;
        Scope(ManoeuvreBuilderFD& builder, const RoutingEdgeFacts& f, std::vector<DbRoutingNode>& n,
              const std::vector<oid_t>& i, std::vector<char>& c)
            : b(builder)
        {
            b.m_facts = &f;
            b.m_nodes = &n;
            b.m_nodeIds = &i;
            b.m_changed = &c;
        }
        ~Scope()
        {
            b.m_facts = nullptr;
            b.m_nodes = nullptr;
            b.m_nodeIds = nullptr;
            b.m_changed = nullptr;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    } scope(*this, facts, nodes, ids, changed);

    for (size_t k = 0; k < nodes.size(); ++k) {
        DbRoutingNode& node = nodes[k];
        if (node.m_manoeuvre != kUndecided)
            continue;
        const dbReference<DbRoutingNode> ref(ids[k]);
        if (node.m_meetingEdges.size() == 2)
            node.m_manoeuvre = kContinuation;
        else if (BuildRoundaboutManoeuvre(node, ref)) {
            // set by the roundabout walk
        } else if (SetManoeuvreFromLineFeatures(node, ref) || SetManoeuvreFromPointFeature(node)) {
            // set by the flavour
        } else
            node.m_manoeuvre = kDefault;
        changed[k] = 1;
    }
    for (size_t k = 0; k < nodes.size(); ++k)
        if (changed[k] != 0)
            update(dbReference<DbRoutingNode>(ids[k]), nodes[k]);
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
                log->Log(0x10000080, "ERROR: Found roundabout with second legal successor: (x,y) = (%d,%d).",
                         node.m_coord.m_x, node.m_coord.m_y);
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
        ++(diff < kPi ? counterClockwise : clockwise);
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

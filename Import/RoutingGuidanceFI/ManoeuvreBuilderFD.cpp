#include "Import/RoutingGuidanceFI/ManoeuvreBuilderFD.h"

#include <cmath>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DirectedRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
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

bool ManoeuvreBuilderFD::IsRoundabout(const dbReference<DbRoutingEdge>& ref, const DbRoutingEdge& e)
{
    if (!m_keepAnswers)
        return e.IsRoundabout();
    const auto it = m_roundabout.find(ref.getOid());
    if (it != m_roundabout.end())
        return it->second;
    const bool roundabout = e.IsRoundabout();
    m_roundabout.emplace(ref.getOid(), roundabout);
    return roundabout;
}

bool ManoeuvreBuilderFD::IsRoundaboutEdge(const dbReference<DbRoutingEdge>& ref)
{
    if (m_keepAnswers) {
        const auto it = m_roundabout.find(ref.getOid());
        if (it != m_roundabout.end())
            return it->second;
    }
    DbRoutingEdge e;
    return load(ref, e) && IsRoundabout(ref, e);
}

void ManoeuvreBuilderFD::Run()
{
    struct Answers {
        ManoeuvreBuilderFD& b;
        explicit Answers(ManoeuvreBuilderFD& builder) : b(builder) { b.m_keepAnswers = true; }
        ~Answers()
        {
            b.m_keepAnswers = false;
            b.m_roundabout.clear();
        }
        Answers(const Answers&) = delete;
        Answers& operator=(const Answers&) = delete;
    } answers(*this);
    dbCursor<DbRoutingNode> nodes(dbCursorForUpdate);
    if (nodes.select() == 0)
        return;
    do {
        DbRoutingNode& node = *nodes;
        if (node.m_manoeuvre == kUndecided) {
            if (node.m_meetingEdges.size() == 2)
                node.m_manoeuvre = kContinuation;
            else if (BuildRoundaboutManoeuvre(node, nodes.currentRef())) {
                // set by the roundabout walk
            } else if (SetManoeuvreFromLineFeatures(node, nodes.currentRef()) || SetManoeuvreFromPointFeature(node)) {
                // set by the flavour
            } else
                node.m_manoeuvre = kDefault;
        }
        nodes.update();
    } while (nodes.next() != nullptr);
}

bool ManoeuvreBuilderFD::BuildRoundaboutManoeuvre(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref)
{
    // 1. The first one-way roundabout edge leaving the node.
    DirectedRoutingEdge start;
    bool found = false;
    for (const dbReference<DbRoutingEdge>& m : node.m_meetingEdges) {
        DbRoutingEdge e;
        if (!load(m, e) || e.IsClone())
            continue;
        const bool forward = e.m_nodeA == ref && e.m_avgSpeedAtoB != 0;
        const bool backward = e.m_nodeB == ref && e.m_avgSpeedBtoA != 0;
        if ((!forward && !backward) || !IsRoundabout(m, e))
            continue;
        if (e.m_avgSpeedAtoB != 0 && e.m_avgSpeedBtoA != 0)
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
        DbRoutingNode other;
        if (!load(n, other) || other.m_meetingEdges.size() <= 2)
            continue;
        other.m_manoeuvre = code;
        update(n, other);
    }
    return own;
}

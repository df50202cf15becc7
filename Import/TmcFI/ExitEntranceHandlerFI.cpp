/*
 * Walks all stored locations with an update cursor and handles the two chains of each location one
 * after the other. For a chain, the edges are visited in list order and the meeting edges at their
 * nodes pass through AddJunction, which refuses a candidate or appends it to m_junctions. That
 * list and m_fromPreviousSide are shared state valid for one side only, so the list is cleared
 * before each side, numbered once it is complete and then copied into the location. The feature
 * proxy factory and the filter must be set before AddExitEntrance, and the chain counters must
 * already be stored.
 */
#include "Import/TmcFI/ExitEntranceHandlerFI.h"

#include <algorithm>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/TmcFI/TmcLineReferences.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
constexpr const char* kExitEntranceHandlerFISource = "ExitEntranceHandlerFI";
constexpr uint8_t kBorderLayer = 7;

using LocationEdge = DbLocationId::LocationEdge;
using JunctionEdge = DbLocationId::JunctionEdge;

// The chain may run against the edge's own A to B orientation: with m_directionAB false the walk
// enters at node B and leaves at node A. EndNode is the mirror image.
dbReference<DbRoutingNode> StartNode(const LocationEdge& e, const DbRoutingEdge& r)
{
    return e.m_directionAB ? r.m_nodeA : r.m_nodeB;
}
dbReference<DbRoutingNode> EndNode(const LocationEdge& e, const DbRoutingEdge& r)
{
    return e.m_directionAB ? r.m_nodeB : r.m_nodeA;
}

// Path direction and direction are left out of the comparison, so references to a location match
// whichever way they point.
bool SameLocation(const RdsTmcElementFI& e, const DbLocationId& l)
{
    return e.m_locationCode == uint32_t(l.m_id) && e.m_countryCode == l.m_countryCode &&
           e.m_locationTableNumber == l.m_locationTableNumber;
}

// A node with its meeting edges, loaded for a junction step; null when it cannot be read.
bool LoadNode(const dbReference<DbRoutingNode>& ref, DbRoutingNode& node, int line)
{
    // The line argument is only the number reported with the assertion, so that the callers can be
    // told apart. A node without meeting edges is reported too but still answers true; the
    // caller's loop then finds nothing to add.
    if (ref.isNull() || !load(ref, node)) {
        AssertionFailed(kExitEntranceHandlerFISource, line);
        return false;
    }
    if (node.m_meetingEdges.empty())
        AssertionFailed(kExitEntranceHandlerFISource, line + 1);
    return true;
}
} // namespace

ExitEntranceHandlerFI::ExitEntranceHandlerFI() = default;
ExitEntranceHandlerFI::~ExitEntranceHandlerFI() = default;

bool ExitEntranceHandlerFI::AddExitEntrance()
{
    if (m_featureProxyFactory == nullptr)
        AssertionFailed(kExitEntranceHandlerFISource, 70);
    m_positiveCount = m_negativeCount = 0;
    dbCursor<DbLocationId> locations(dbCursorForUpdate);
    if (locations.select() > 0)
        do {
            // A reference into the cursor's current object: changes to the location are stored by
            // locations.update(), which must come before next() moves on.
            DbLocationId& location = *locations;
            for (const bool fromPrevious : {true, false}) {
                // AddJunction reads the side from this member, so it has to be set before any step
                // of the side runs.
                m_fromPreviousSide = fromPrevious;
                m_junctions.clear();
                const dbArray<LocationEdge>& list =
                    fromPrevious ? location.m_edgesFromPrevious : location.m_edgesToNext;
                const int32_t counter = fromPrevious ? location.m_previousChainCounter : location.m_nextChainCounter;
                // Only the first counter entries form the connected chain; RouteSorter puts the
                // edges it could not reach behind them. A negative counter gives 0, and a counter
                // beyond the list is cut to its size: counter 5 with 3 entries visits 3.
                const size_t n = std::min(list.size(), size_t(std::max(counter, 0)));
                bool changed = false;
                LocationEdge previous;
                for (size_t i = 0; i < n; ++i) {
                    const LocationEdge current = list[i];
                    if (current.m_internalLocation) {
                        if (i == 0)
                            changed |= AddJunctionsAtEnd(current, location, kStart);
                        // For the first entry previous is still default-constructed, and
                        // AddJunctionsBetween relies on its null reference to answer false.
                        changed |= AddJunctionsBetween(previous, current, location);
                        if (i + 1 == n)
                            changed |= AddJunctionsAtEnd(current, location, kEnd);
                    }
                    // Taken over for external edges as well. The node between an external edge and
                    // a following internal one is therefore examined, while the node between an
                    // internal edge and a following external one is not.
                    previous = current;
                }
                // A side without new junctions keeps the list it already has stored and is not
                // counted.
                if (!changed)
                    continue;
                // Numbering needs the whole side, because a clone may stand in the list before the
                // edge it copies.
                NumberRamps();
                dbArray<JunctionEdge>& target =
                    fromPrevious ? location.m_negJunctionEdges : location.m_posJunctionEdges;
                target.assign(m_junctions.begin(), m_junctions.end());
                locations.update();
                ++(fromPrevious ? m_negativeCount : m_positiveCount);
            }
        } while (locations.next() != nullptr);
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_PROGRESS,
             "ExitEntranceHandlerFI.AddExitEntrance: found %d Locations with added Junctions on positive side",
             int(m_positiveCount));
    log->Log(XLOG_PROGRESS,
             "ExitEntranceHandlerFI.AddExitEntrance: found %d Locations with added Junctions on negative side",
             int(m_negativeCount));
    m_junctions.clear();
    // The proxy lives for one pass. CarriesLocation builds a new one on first need, with the
    // factory set at that time.
    m_lines.reset();
    return true;
}

bool ExitEntranceHandlerFI::IsChainEdge(const LocationEdge& edge)
{
    DbRoutingEdge r;
    if (edge.m_routingEdgeReference.isNull() || !load(edge.m_routingEdgeReference, r)) {
        AssertionFailed(kExitEntranceHandlerFISource, 130);
        return false;
    }
    // Edges open in both directions, and ramps, never collect junctions.
    return (r.m_avgSpeedAtoB == 0 || r.m_avgSpeedBtoA == 0) && !r.IsRamp();
}

bool ExitEntranceHandlerFI::AddJunctionsAtEnd(const LocationEdge& edge, const DbLocationId& location, Position position)
{
    // The null test comes first because IsChainEdge reports a null reference through the assertion
    // handler, while here it is merely skipped.
    if (edge.m_routingEdgeReference.isNull() || !IsChainEdge(edge))
        return false;
    DbRoutingEdge r;
    // IsChainEdge has just loaded the same reference but keeps its copy to itself; the edge is
    // needed again here for its nodes and the motorway flag.
    load(edge.m_routingEdgeReference, r);
    if (position != kStart && position != kEnd) {
        AssertionFailed(kExitEntranceHandlerFISource, 150);
        return false;
    }
    const dbReference<DbRoutingNode> nodeRef = position == kStart ? StartNode(edge, r) : EndNode(edge, r);
    DbRoutingNode node;
    if (!LoadNode(nodeRef, node, 156))
        return false;
    bool changed = false;
    for (const dbReference<DbRoutingEdge>& meeting : node.m_meetingEdges)
        if (meeting != edge.m_routingEdgeReference)
            changed |= AddJunction(meeting, nodeRef, location, !r.m_motorway, position);
    return changed;
}

bool ExitEntranceHandlerFI::AddJunctionsBetween(const LocationEdge& previous, const LocationEdge& current,
                                                const DbLocationId& location)
{
    // Null is the ordinary case for the first edge of a chain, which has no predecessor.
    if (previous.m_routingEdgeReference.isNull() || current.m_routingEdgeReference.isNull())
        return false;
    if (!IsChainEdge(previous) || !IsChainEdge(current))
        return false;
    DbRoutingEdge before, now;
    load(previous.m_routingEdgeReference, before);
    load(current.m_routingEdgeReference, now);
    const bool bothMotorway = before.m_motorway && now.m_motorway;
    if (previous.m_routingEdgeReference == current.m_routingEdgeReference)
        return false;
    // The node is taken from the later edge alone, so the two edges must follow each other in
    // walking order, as the sorted chain provides.
    const dbReference<DbRoutingNode> nodeRef = StartNode(current, now);
    DbRoutingNode node;
    if (!LoadNode(nodeRef, node, 186))
        return false;
    bool changed = false;
    for (const dbReference<DbRoutingEdge>& meeting : node.m_meetingEdges)
        if (meeting != previous.m_routingEdgeReference && meeting != current.m_routingEdgeReference)
            changed |= AddJunction(meeting, nodeRef, location, !bothMotorway, kBetween);
    return changed;
}

bool ExitEntranceHandlerFI::AddJunction(const dbReference<DbRoutingEdge>& junction,
                                        const dbReference<DbRoutingNode>& node, const DbLocationId& location,
                                        bool notMotorway, Position position)
{
    if (m_featureProxyFactory == nullptr || m_rdsTmcFilter == nullptr)
        AssertionFailed(kExitEntranceHandlerFISource, 203);
    DbRoutingEdge r;
    if (!load(junction, r)) {
        AssertionFailed(kExitEntranceHandlerFISource, 207);
        return false;
    }
    if (r.m_layer == kBorderLayer)
        return false;
    const bool ramp = r.IsRamp();
    // On a chain that is not all motorway only ramps can be junctions.
    if (notMotorway && !ramp)
        return false;
    if (r.m_hasTMCInfo) {
        // The edge may belong to the TMC road itself.
        DbLocationId positive, negative;
        const bool hasPositive = load(location.m_posOffLocationId, positive);
        const bool hasNegative = load(location.m_negOffLocationId, negative);
        const bool toNext = !m_fromPreviousSide;
        // Only the two chain ends can set this; kBetween never does. To-next side: the start
        // counts when the positive offset is missing, the end when the negative one is.
        // From-previous side: the start goes with the negative offset and the end with the
        // positive one. An offset whose load fails counts as missing.
        const bool roadGoesOn =
            (!hasPositive && position == kStart && toNext) || (!hasPositive && position == kEnd && !toNext) ||
            (!hasNegative && position == kEnd && toNext) || (!hasNegative && position == kStart && !toNext);
        // A ramp passes this test but must still pass the reference comparison below.
        if (roadGoesOn && !ramp)
            return false;
        if (CarriesLocation(r, location, hasPositive ? &positive : nullptr, hasNegative ? &negative : nullptr))
            return false;
    }

    // The node's role on the junction edge decides how its two speeds are read, so an edge that
    // has the node at neither end cannot be classified and is refused.
    const bool atA = node == r.m_nodeA;
    if (!atA && node != r.m_nodeB) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "Error: Junction-OID %d has not the same routingNodeReference",
                                 int(junction.getOid()));
        AssertionFailed(kExitEntranceHandlerFISource, 240);
        return false;
    }
    // Open away from the node: traffic leaves along it (exit); open towards it: arrives (entrance).
    const bool away = atA ? r.m_avgSpeedAtoB != 0 : r.m_avgSpeedBtoA != 0;
    const bool towards = atA ? r.m_avgSpeedBtoA != 0 : r.m_avgSpeedAtoB != 0;
    // Speeds A to B 50 and B to A 0 at node A give one exit with direction true; the same edge
    // seen from node B gives one entrance, also with direction true. An edge open both ways yields
    // two entries with opposite directions, and one closed both ways yields none and answers
    // false.
    auto append = [&](bool directionAB, uint8_t type) {
        JunctionEdge j;
        j.m_routingEdgeReference = junction;
        j.m_directionAB = directionAB;
        j.m_type = type;
        j.m_rampNumber = kUnnumbered;
        j.m_cloneReference = r.m_cloneOf;
        m_junctions.push_back(j);
    };
    if (away)
        append(atA, kExit);
    if (towards)
        append(!atA, kEntrance);
    return away || towards;
}

bool ExitEntranceHandlerFI::CarriesLocation(const DbRoutingEdge& junction, const DbLocationId& location,
                                            const DbLocationId* positive, const DbLocationId* negative)
{
    // Created only when the first candidate with TMC information needs it, then reused for the
    // rest of the pass.
    if (m_lines == nullptr)
        m_lines = std::make_unique<TmcLineReferences>(m_featureProxyFactory);
    VyArray<RdsTmcElementFI> references;
    for (const dbReference<DbGuidanceEdge>& g : junction.m_guidanceEdges) {
        DbGuidanceEdge guidance;
        // Guidance edges that are null or cannot be read are passed over; they do not refuse the
        // junction.
        if (g.isNull() || !load(g, guidance))
            continue;
        for (const DbLineFeatureRef& feature : guidance.m_lineFeatureList) {
            if (!m_lines->Read(feature.m_combinedID, m_rdsTmcFilter, references))
                continue;
            for (int i = 0; i < references.GetSize(); ++i) {
                const RdsTmcElementFI& e = references[i];
                // One matching reference on any line feature is enough. A null offset pointer
                // means that this offset does not exist and takes no part in the comparison.
                if (SameLocation(e, location) || (positive && SameLocation(e, *positive)) ||
                    (negative && SameLocation(e, *negative)))
                    return true;
            }
        }
    }
    return false;
}

void ExitEntranceHandlerFI::NumberRamps()
{
    uint8_t next[3] = {0, 0, 0}; // by type: 1 entrances, 2 exits
    // The type is the index into next, so it is checked before use; index 0 stays unused.
    auto number = [&](JunctionEdge& j) {
        if (j.m_type == kEntrance || j.m_type == kExit)
            j.m_rampNumber = next[j.m_type]++;
        else
            AssertionFailed(kExitEntranceHandlerFISource, 290);
    };
    // Example: exits in the order clone of E, E, F. The clone comes first, so E is numbered 0
    // ahead of its turn and the clone takes 0; E is then skipped as already numbered, and F gets
    // 1. Entrances run through their own counter.
    for (JunctionEdge& j : m_junctions) {
        if (j.m_cloneReference.isNull()) {
            if (j.m_rampNumber == kUnnumbered)
                number(j);
            continue;
        }
        // A clone shares the number of the edge it copies (the last match decides).
        const JunctionEdge* match = nullptr;
        for (JunctionEdge& other : m_junctions) {
            // The type must match as well, because an edge open both ways is in the list twice, as
            // exit and as entrance, with separate numbers.
            if (other.m_routingEdgeReference != j.m_cloneReference || other.m_type != j.m_type)
                continue;
            if (other.m_rampNumber == kUnnumbered)
                number(other);
            match = &other;
        }
        // Without its original in the list a clone is reported and keeps kUnnumbered.
        if (match == nullptr)
            AssertionFailed(kExitEntranceHandlerFISource, 309);
        else
            j.m_rampNumber = match->m_rampNumber;
    }
}

/*
 * Rebuilds a town's road network from decoded map clusters and searches it for drivable routes.
 * ReadMapTown must run first: it stores the junctions, then the nodes of all clusters, then the
 * edges, whose sub-edges get road names by matching their end positions to junctions. Drivable
 * then works on these tables alone, taking open directions from the edges and permitted turns from
 * the nodes. Nodes and edges are both keyed by (cluster key << 8) | index, in separate maps.
 */
#include "tests/gdf_compile/map_town.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

std::string MapTown::JunctionAt(int32_t x, int32_t y, uint32_t unit) const
{
    // The tolerance applies to x and y separately: with unit 3 a junction at x = 1000 matches 997
    // to 1003. If several junctions match, the first in name order wins.
    for (const auto& [name, p] : junctions)
        if (std::abs(p.m_x - x) <= int32_t(unit) && std::abs(p.m_y - y) <= int32_t(unit))
            return name;
    return "";
}

std::string MapTown::NodeName(uint32_t node) const
{
    // An id that is not in the map throws std::out_of_range.
    const MapNode& n = nodes.at(node);
    // MapNode keeps no grid unit, so the tolerance here is a fixed 3.
    return JunctionAt(n.x, n.y, 3);
}

const std::vector<std::string>& MapTown::RoadsOf(const TownEdge& e) const
{
    // A clone whose origin was not read falls back to its own roads. The result refers into the
    // map and is valid as long as that edge stays there.
    if (e.clone && edges.count(e.cloneOf) == 1)
        return edges.at(e.cloneOf).roads;
    return e.roads;
}

void ReadMapTown(const std::vector<MapCluster>& clusters, const std::vector<MapRoad>& roads,
                 const std::map<std::string, DbXYZ>& junctions, MapTown& map)
{
    map.junctions = junctions;
    // Nodes of all clusters come first, because an edge may end at a node of another cluster and
    // needs its position in the second pass.
    for (const MapCluster& c : clusters) {
        const uint32_t cid = c.entry.key;
        const qvftest::RoutingRecord& rr = c.routingRecord;
        const qvftest::GuidanceRecord& g = c.guidanceRecord;
        ASSERT_EQ(g.nodes.size(), rr.nodes.size());
        for (size_t i = 0; i < rr.nodes.size(); ++i) {
            MapNode n;
            // Grid steps become map coordinates: left 1000, step 250 and unit 3 give x = 1750.
            n.x = g.left + int32_t(g.nodes[i].first * g.unit);
            n.y = g.bottom + int32_t(g.nodes[i].second * g.unit);
            // The order, near edges and then far edges, must stay: Drivable uses positions in this
            // list as indexes into the node's turn matrix. Near edges are indexes within this
            // cluster and get its key; far edges are taken as whole ids.
            for (uint8_t e : rr.nodes[i].nearEdges)
                n.meeting.push_back((cid << 8) | e);
            for (uint32_t e : rr.nodes[i].farEdges)
                n.meeting.push_back(e);
            n.turns = rr.nodes[i];
            map.nodes[(cid << 8) | uint32_t(i)] = n;
        }
    }
    for (const MapCluster& c : clusters) {
        const uint32_t cid = c.entry.key;
        const qvftest::RoutingRecord& rr = c.routingRecord;
        const qvftest::GuidanceRecord& g = c.guidanceRecord;
        for (size_t i = 0; i < rr.edges.size(); ++i) {
            TownEdge e;
            e.id = (cid << 8) | uint32_t(i);
            e.routing = rr.edges[i];
            // A far index selects a whole node id from the cluster's far nodes. One out of range
            // becomes 0xFFFFFFFF, so that the node checks below report it.
            auto nodeId = [&](bool far, uint8_t index) {
                if (!far)
                    return (cid << 8) | index;
                return index < rr.farNodes.size() ? rr.farNodes[index] : 0xFFFFFFFFu;
            };
            e.nodeA = nodeId(e.routing.farA, e.routing.nodeA);
            e.nodeB = nodeId(e.routing.farB, e.routing.nodeB);
            ASSERT_EQ(map.nodes.count(e.nodeA), 1u) << "edge " << e.id;
            ASSERT_EQ(map.nodes.count(e.nodeB), 1u) << "edge " << e.id;
            const qvftest::GuidanceEdge& ge = g.edges[i];
            e.clone = (ge.flags & 0x40) != 0;
            e.cloneOf = ge.cloneOf;
            // Sub-edge ends: an omitted start is where the previous sub-edge ended (node A for
            // the first), an omitted end is node B.
            int32_t px = map.nodes[e.nodeA].x, py = map.nodes[e.nodeA].y;
            for (size_t k = 0; k < ge.subEdges.size(); ++k) {
                const qvftest::GuidanceSubEdge& s = ge.subEdges[k];
                int32_t sx = px, sy = py;
                // For an edge A-J-B of two sub-edges that stores only J as the first one's end,
                // the first runs from A to J, and the second starts at J and ends at B.
                if (!s.startOmitted) {
                    sx = g.left + int32_t(s.startX * g.unit);
                    sy = g.bottom + int32_t(s.startY * g.unit);
                }
                int32_t ex = map.nodes[e.nodeB].x, ey = map.nodes[e.nodeB].y;
                if (!s.endOmitted) {
                    ex = g.left + int32_t(s.endX * g.unit);
                    ey = g.bottom + int32_t(s.endY * g.unit);
                }
                const std::string from = map.JunctionAt(sx, sy, g.unit), to = map.JunctionAt(ex, ey, g.unit);
                std::string road;
                bool forward = true;
                // The loop doesn't stop at a match, so the last matching road gives the name. A
                // road from a junction to itself takes the first branch and counts as forward.
                for (const MapRoad& candidate : roads) {
                    if (candidate.from == from && candidate.to == to)
                        road = candidate.name;
                    else if (candidate.from == to && candidate.to == from) {
                        road = candidate.name;
                        forward = false;
                    }
                }
                EXPECT_FALSE(road.empty()) << "edge " << e.id << " sub-edge " << k << " from (" << sx << "," << sy
                                           << ") to (" << ex << "," << ey << ")";
                // Added even when no road was found, so that roads and forward keep one entry per
                // sub-edge.
                e.roads.push_back(road);
                e.forward.push_back(forward);
                px = ex;
                py = ey;
            }
            map.edges[e.id] = e;
        }
    }
}

bool MapTown::Drivable(const std::vector<std::string>& roads) const
{
    // legs[i] collects the edges that hold road i; a clone counts through its origin's roads, so
    // the search tries both. The list of roads must not be empty, as the search starts from
    // legs[0].
    std::vector<std::vector<const TownEdge*>> legs(roads.size());
    for (size_t i = 0; i < roads.size(); ++i)
        for (const auto& [id, e] : edges) {
            const auto& held = RoadsOf(e);
            if (std::find(held.begin(), held.end(), roads[i]) != held.end())
                legs[i].push_back(&e);
        }
    // A direction is open when its speed is above 0; which speed counts depends on the end being
    // left.
    auto open = [](const TownEdge& e, uint32_t leaving) {
        return leaving == e.nodeA ? e.routing.speedAB > 0 : e.routing.speedBA > 0;
    };
    // Arrive at `node` on legs[i] edge `e`; go on with leg i + 1.
    std::function<bool(size_t, const TownEdge&, uint32_t)> go = [&](size_t i, const TownEdge& e, uint32_t node) {
        // Each call moves on by one road, so the recursion ends after at most roads.size() levels
        // even where the network has loops.
        if (i + 1 == roads.size())
            return true;
        // The next road element on the same edge: driven already.
        const auto& held = RoadsOf(e);
        // No turn is made and the direction was checked on entering the edge, so the node stays
        // the same.
        if (std::find(held.begin(), held.end(), roads[i + 1]) != held.end())
            return go(i + 1, e, node);
        const MapNode& n = nodes.at(node);
        const auto in = std::find(n.meeting.begin(), n.meeting.end(), e.id);
        // An edge missing from the node's list has no place in its matrix, so no turn can be
        // looked up.
        if (in == n.meeting.end())
            return false;
        const size_t j = size_t(in - n.meeting.begin());
        for (const TownEdge* next : legs[i + 1]) {
            const auto out = std::find(n.meeting.begin(), n.meeting.end(), next->id);
            if (out == n.meeting.end() || !open(*next, node))
                continue;
            // With meeting edges 0x100, 0x102 and 0x205, going from 0x102 to 0x205 asks for
            // TurnAllowed(1, 2).
            const size_t k = size_t(out - n.meeting.begin());
            if (!n.turns.TurnAllowed(j, k))
                continue;
            const uint32_t far = next->nodeA == node ? next->nodeB : next->nodeA;
            if (go(i + 1, *next, far))
                return true;
        }
        return false;
    };
    // The first road may be driven either way, so both ends are tried as the start.
    for (const TownEdge* first : legs[0])
        for (uint32_t start : {first->nodeA, first->nodeB}) {
            const uint32_t end = start == first->nodeA ? first->nodeB : first->nodeA;
            if (open(*first, start) && go(0, *first, end))
                return true;
        }
    return false;
}


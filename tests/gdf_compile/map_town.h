// A town's routing network as a map file holds it, for the whole-compile tests: the routing
// clusters read by the tests' reader, their edges and nodes named in the town's terms (junctions
// by position, road elements by the junctions their sub-edges join), and route searches over the
// stored turn matrices.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "tests/qvf_frame/qvf_map_routing.h"

// One cluster of the map file: its index entry and its three records, decompressed.
using MapCluster = qvftest::MapRoutingCluster;

// A road element of the town: its name and the junctions it runs from and to.
struct MapRoad {
    std::string name, from, to;
};

// A routing edge of the map file with everything the checks need, in the town's terms.
struct TownEdge {
    uint32_t id = 0; // (cluster id << 8) | index
    qvftest::RoutingEdge routing;
    uint32_t nodeA = 0, nodeB = 0; // node ids
    bool clone = false;
    uint32_t cloneOf = 0;
    std::vector<std::string> roads; // road elements from node A to node B
    std::vector<bool> forward;      // each road element drawn from A towards B
};

struct MapNode {
    int32_t x = 0, y = 0;
    std::vector<uint32_t> meeting; // edge ids: near edges, then far edges
    qvftest::RoutingNode turns;    // the node as stored: its matrix
};

// The town as the map file holds it.
struct MapTown {
    std::map<uint32_t, TownEdge> edges;
    std::map<uint32_t, MapNode> nodes;
    std::map<std::string, DbXYZ> junctions;

    // The town's junction at a map position (within one grid unit), or "" when there is none.
    std::string JunctionAt(int32_t x, int32_t y, uint32_t unit) const;
    std::string NodeName(uint32_t node) const;
    // The road elements an edge stands for (a clone: those of its origin).
    const std::vector<std::string>& RoadsOf(const TownEdge& e) const;
    // True when some route through the map drives the road elements one after the other, each
    // on an edge (or clone) that holds it, turning only where the node's matrix allows and
    // driving every edge only in a direction that is open.
    bool Drivable(const std::vector<std::string>& roads) const;
};

// Edges and nodes of every cluster, road elements named from the guidance geometry (a sub-edge
// that joins no pair of the town's junctions is a test failure).
void ReadMapTown(const std::vector<MapCluster>& clusters, const std::vector<MapRoad>& roads,
                 const std::map<std::string, DbXYZ>& junctions, MapTown& map);


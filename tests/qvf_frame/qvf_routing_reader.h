// The routing part of the tests' map file reader, written from the file layout alone (it shares
// no code with the writer): the routing R-tree leaves walked back from a layer's last leaf, the
// routing B-tree walked from its root, routing cluster records, guidance cluster records and
// road-name clusters of nameless edges. Every offset and count is checked against the bytes.
#ifndef QVF_TEST_QVF_ROUTING_READER_H
#define QVF_TEST_QVF_ROUTING_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "qvf_file_reader.h"

namespace qvftest {

struct RoutingRTreeEntry {
    Rect rect;
    uint32_t key = 0, flags = 0; // bits 0-23 and 24-31 of the key word
    uint32_t routingOffset = 0, guidanceOffset = 0, guidanceSize = 0;
};

struct RoutingBTreeEntry {
    uint32_t key = 0, flags = 0;
    uint32_t routingOffset = 0, guidanceOffset = 0;
    uint16_t guidanceSize = 0, namesLength = 0;
    uint32_t namesOffset = 0;
};

// Leaves of one layer from its last leaf back to its first, each with its entries as stored.
bool ReadRoutingLeaves(QVFFileReader& r, uint32_t lastLeaf, std::vector<std::vector<RoutingRTreeEntry>>& leaves);
// All B-tree entries in key order, walked from the root through the inner nodes (at most
// kMaxRoutingBTreeHeight levels).
constexpr uint32_t kMaxRoutingBTreeHeight = 8;
bool ReadRoutingBTree(QVFFileReader& r, uint32_t root, uint32_t height, std::vector<RoutingBTreeEntry>& entries);

struct RoutingEdge {
    uint32_t length = 0; // metres
    uint32_t speedAB = 0, speedBA = 0, octantA = 0, octantB = 0;
    bool train = false, ferry = false, toll = false, tunnel = false, motorway = false, through = false;
    bool pedestrians = false, timed = false, farA = false, farB = false;
    uint8_t nodeA = 0, nodeB = 0;
};

struct RoutingNode {
    uint32_t offset = 0;
    bool isVirtual = false;
    uint32_t matrixType = 0;
    std::vector<uint8_t> nearEdges;
    std::vector<uint32_t> farEdges;
    // Type 1: one row per meeting edge (near edges, then far ones); bit i of row j allows the
    // turn from meeting edge i into meeting edge j.
    std::vector<uint32_t> rows;
    // Whether the turn from meeting edge `from` into meeting edge `into` is allowed (always
    // without a matrix; never for an edge the node does not have).
    bool TurnAllowed(size_t from, size_t into) const
    {
        const size_t t = nearEdges.size() + farEdges.size();
        if (from >= t || into >= t)
            return false;
        return matrixType != 1 || (into < rows.size() && ((rows[into] >> from) & 1u) != 0);
    }
};

struct RoutingRecord {
    uint32_t country = 0;
    std::vector<uint32_t> additional;
    std::vector<RoutingEdge> edges;
    std::vector<uint32_t> farNodes;
    std::vector<RoutingNode> nodes;
    uint32_t size = 0;
};

// Decodes a routing cluster record; the node table's anchors and deltas must agree with the
// nodes as they follow each other.
bool DecodeRoutingRecord(const uint8_t* p, size_t n, RoutingRecord& out, std::string& error);

struct GuidanceSubEdge {
    bool startOmitted = false, endOmitted = false;
    uint8_t roadClass = 0, flags1 = 0;
    std::vector<std::pair<int8_t, int8_t>> ips;
    uint32_t startX = 0, startY = 0, endX = 0, endY = 0;
    std::vector<uint8_t> extensionTypes;
};

struct GuidanceEdge {
    uint8_t flags = 0;
    uint32_t cloneOf = 0;
    std::vector<GuidanceSubEdge> subEdges;
};

struct GuidanceRecord {
    int32_t left = 0, bottom = 0, right = 0, top = 0;
    uint32_t subEdgeTotal = 0, flags = 0, unit = 0;
    std::vector<std::pair<uint32_t, uint32_t>> nodes; // grid offsets
    std::vector<uint8_t> manoeuvres;
    std::vector<GuidanceEdge> edges;
    uint32_t size = 0;
};

bool DecodeGuidanceRecord(const uint8_t* p, size_t n, GuidanceRecord& out, std::string& error);

// A road-name cluster whose edges have no names: the record offset of each edge (all records
// must be the empty record) and the house-number part's end byte.
struct NamelessRoadNames {
    uint8_t country = 0, flags = 0, language = 0;
    uint32_t houseNumbers = 0;
    std::vector<uint32_t> recordOffsets;
};
bool DecodeNamelessRoadNames(const uint8_t* p, size_t n, uint32_t edges, NamelessRoadNames& out, std::string& error);

// A road-name cluster as stored: the head, the smallest-unit references, each edge's record and
// the house-number ranges of each edge.
struct RoadNameText {
    std::string text;
    int language = -1; // the entry's language byte; -1 when the cluster stores none
    bool hasPhoneme = false;
    std::string phoneme;
    uint8_t info = 0; // route numbers and sign posts
};
struct RoadNameRecordText {
    uint32_t offset = 0;
    uint8_t flags = 0, unit = 0xFF;
    std::vector<RoadNameText> official, alternate, routes, signPosts;
    bool hasAdditional = false, hasExit = false;
    std::string additional, exit;
};
struct HouseNumberRangeText {
    uint32_t edge = 0;
    bool isShort = false, left = false, mixed = false, ascending = false;
    uint32_t first = 0, steps = 0;
    // The last number a device computes from first and steps.
    int64_t Last() const
    {
        const int64_t span = int64_t(steps) * (mixed ? 1 : 2);
        return ascending ? int64_t(first) + span : int64_t(first) - span;
    }
};
struct RoadNameClusterText {
    uint8_t country = 0, flags = 0, language = 0;
    uint32_t houseNumbers = 0;
    std::vector<uint32_t> units;
    std::vector<RoadNameRecordText> records; // one per edge
    std::vector<HouseNumberRangeText> ranges;
};
bool DecodeRoadNames(const uint8_t* p, size_t n, uint32_t edges, RoadNameClusterText& out, std::string& error);

} // namespace qvftest

#endif

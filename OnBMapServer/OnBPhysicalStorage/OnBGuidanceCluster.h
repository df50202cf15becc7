// On-board guidance cluster: the node positions and manoeuvres and, per routing edge, the shape as
// sub-edges of quantised points with speed-limit and lane extensions. Nodes and edges are numbered
// as in the routing cluster of the same routing cluster. Little-endian, unaligned.
//
// Header (24 bytes)
//   0 i32 left (origin x)  4 i32 bottom (origin y)  8 i32 right  12 i32 top
//   16 u16 sub-edges in the record   18 u16 shape points before quantisation (mod 65,536)
//   20 u8 flags: bit 0 wide (u32 offsets), bit 1 compact edge offset table, bit 2 drive on left
//   21 u8 grid unit   22 u8 N nodes   23 u8 E edges
// Edge offset table
//   full:    u16 offset of edge i at 24 + 2i; node table at 24 + 2E
//   compact: u16 anchor k (offset of edge 8k) at 24 + 2k (k < 32); edge i not a multiple of 8:
//            one byte at 87 + i - i/8 = offset minus anchor; node table at 88 + E - E/8
// Node entry (5 bytes narrow, 9 wide): u8 manoeuvre, x offset, y offset (0, 0 when outside)
// Edge record
//   0    bits 0-2 drawing category | bit 3 U-turn | bits 4-5 opposite lane (0 none, 1 index in
//        this cluster, 2 OnBEdgeID) | bit 6 clone (OnBEdgeID of the origin follows)
//   1    sub-edges of the edge
//   2..  opposite lane (0, 1 or 4 bytes), clone origin (0 or 4 bytes), then the sub-edges
// Sub-edge
//   0    bit 0 start omitted (= node A) | 1 end omitted (= node B) | 2 reverse (0) |
//        bits 3-5 road class | bits 6-7 lane category
//   1    bit 0 intersection internal | 1 fully digitized | 2 ramp | 3 roundabout |
//        4 plural junction | 5 urban | 6 paved | 7 extensions follow
//   2    n intermediate points; then n x (i8 dx, i8 dy) in grid units from the previous point
//   then start point (unless omitted), end point (unless omitted)
//   then u8 length of the extension chain (extensions follow and not the edge's last sub-edge)
//   then the extension chain
// Extension: byte 0 bits 0-6 type, bit 7 another follows. Type 1 simple speed limit (2 bytes:
//   limit). Type 2 extended speed limit: byte 1 high nibble periods P, low nibble length (4, or
//   5 + 2P for kind 7); byte 2 bit 0 A->B, bit 1 B->A, bits 2-6 kind; byte 3 limit; kind 7: byte 4
//   day mask, then P x (start, end) in quarter hours. Type 3 lane connectivity: byte 1 length
//   8 + 4F + 2C; u16 mask A->B, u16 mask B->A, u8 C, u8 F, F x u32 OnBEdgeID of far successors,
//   C x (bit 0 at node B, bit 1 far successor, bits 4-7 successor; from-lane | to-lane << 4).
#ifndef ONB_ONBGUIDANCECLUSTER_H
#define ONB_ONBGUIDANCECLUSTER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace onbguidance {

constexpr uint32_t kMaxRecordSize = 200000;
constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kCompactAnchors = 32;
constexpr uint32_t kMaxIPs = 253;
constexpr uint32_t kMaxPeriods = 5;
constexpr uint8_t kFlagWide = 0x01;
constexpr uint8_t kFlagCompact = 0x02;
constexpr uint8_t kFlagLeft = 0x04;
enum ExtensionType : uint8_t { kSimpleSpeedLimit = 1, kExtendedSpeedLimit = 2, kLaneConnectivity = 3 };
constexpr uint32_t kTimeDependentKind = 7;

inline uint32_t NodeTableOffset(uint32_t edges, bool compact)
{
    return compact ? 88 + edges - edges / 8 : kHeaderSize + 2 * edges;
}
inline uint32_t NodeEntrySize(bool wide)
{
    return wide ? 9 : 5;
}
inline uint32_t PointSize(bool wide)
{
    return wide ? 8 : 4;
}
// Bytes of an extension starting at p (0 for a type that ends the chain).
uint32_t ExtensionLength(const uint8_t* p);

struct SpeedLimitImage {
    uint8_t type = 0; // 1 simple, 2 extended
    uint8_t limit = 0;
    bool aToB = false, bToA = false;
    uint8_t kind = 0;
    uint8_t dayMask = 0;
    std::vector<std::pair<uint8_t, uint8_t>> periods; // quarter hours
};

struct LaneConnectionImage {
    bool atNodeB = false;
    bool far = false;
    uint8_t successor = 0; // meeting-edge position or far index
    uint8_t fromLane = 0, toLane = 0;
};

struct LaneImage {
    uint16_t maskAB = 0, maskBA = 0;
    std::vector<uint32_t> farSuccessors;
    std::vector<LaneConnectionImage> connections;
};

struct ExtensionImage {
    uint8_t type = 0;
    bool follows = false;
    uint32_t offset = 0; // in the record
    SpeedLimitImage speed;
    LaneImage lanes;
};

struct SubEdgeImage {
    uint32_t offset = 0;
    bool startOmitted = false, endOmitted = false, reverse = false;
    uint8_t roadClass = 0, laneCategory = 0;
    bool intersectionInternal = false, fullyDigitized = false, ramp = false, roundabout = false;
    bool pluralJunction = false, urban = false, paved = false, extensions = false;
    std::vector<std::pair<int8_t, int8_t>> ips;
    uint32_t startX = 0, startY = 0, endX = 0, endY = 0;
    bool hasSizeByte = false;
    uint8_t sizeByte = 0;
    std::vector<ExtensionImage> chain; // types 1-3 as walked
    uint32_t size = 0;                 // fixed part plus the chain
};

struct EdgeImage {
    uint32_t offset = 0;
    uint8_t drawingCategory = 0;
    bool uTurn = false;
    uint8_t oppositeKind = 0;
    uint32_t opposite = 0; // index (kind 1) or OnBEdgeID (kind 2)
    bool clone = false;
    uint32_t cloneOf = 0;
    uint8_t subEdgeCount = 0;
    std::vector<SubEdgeImage> subEdges;
    uint32_t size = 0;
};

struct NodeImage {
    uint8_t manoeuvre = 0;
    uint32_t x = 0, y = 0;
};

struct GuidanceClusterImage {
    int32_t left = 0, bottom = 0, right = 0, top = 0;
    uint16_t subEdgeTotal = 0, pointTotal = 0;
    uint8_t flags = 0, unit = 0;
    bool wide = false, compact = false, driveLeft = false;
    std::vector<uint32_t> edgeOffsets;
    std::vector<NodeImage> nodes;
    std::vector<EdgeImage> edges;
    uint32_t size = 0; // end of the last edge (or of the node table)
};

// Decodes a whole record of `length` bytes; every read is checked against the end. False with a
// message naming the part and offset when the bytes are not a well-formed record.
bool DecodeGuidanceCluster(const uint8_t* data, size_t length, GuidanceClusterImage& out, std::string& error);

// Whether the compact offset table can hold these edge starts (each within 255 bytes of the first
// edge of its group of eight).
bool CompactTableFits(const std::vector<uint32_t>& edgeStarts);

} // namespace onbguidance

#endif

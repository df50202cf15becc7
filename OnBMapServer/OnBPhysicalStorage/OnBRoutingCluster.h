// On-board routing cluster: up to 255 routing edges and 255 routing nodes of one routing layer in
// one bit-packed record of at most 50,000 bytes. All numbers little-endian, unaligned unless said.
//
// Record (E edges, N nodes, A additional clusters, F far nodes, G = N - floor(N / 4))
//   0                  u16       offset of the edge array (even): 135 + G + 3A rounded up to even
//   2                  u8        E
//   3                  u8        F
//   4                  u8        N
//   5                  u8        country code
//   6 + 2k             u16       anchor k (k = 0..63): offset of node 4k
//   133 + i - i/4      u8        node i not a multiple of 4: its offset minus its group's anchor
//   134 + G            u8        A
//   135 + G + 3k       u24       OnBClusterID of additional cluster k
//   [0] + 8i           8 bytes   routing edge i
//   [0] + 8E + 4k      u32       far node k (two u16 halves, low first, even offset)
//   [0] + 8E + 4F      variable  routing nodes 0..N-1, each directly behind the previous one
//
// Routing edge (8 bytes)
//   0-1  u16         bits 1-16 of the 17-bit length value L
//   2-3  u16         bit 15 bit 0 of L | bit 14 unit (1: L in 16 m) | bits 7-13 speed A->B |
//                    bits 0-6 speed B->A (km/h x 5 / 6)
//   4    bits 5-7 octant A | 2-4 octant B | 1 train | 0 ferry
//   5    bit 7 toll | 6 tunnel | 5 motorway | 4 through traffic | 3 pedestrians (not motorway) |
//        2 time or season restricted | 1 node A is a far node | 0 node B is a far node
//   6    index of node A (node list, or far-node table when far)
//   7    index of node B
//
// Routing node
//   0    bits 4-7 near edges (this cluster), bits 0-3 far edges (other clusters)
//   1    bit 7 virtual | bits 5-6 connection matrix type (0 none, 1 simple) | bits 0-4 zero
//   2..  one byte per near edge (index in the edge array), then a u32 OnBEdgeID per far edge
//   then type 1 only: T = near + far rows, one byte each when T <= 8, else a u16 each; row j
//        belongs to meeting edge j (near edges first, then far ones, as listed): bit i of row j
//        set = the turn from meeting edge i into meeting edge j is allowed (the rows of the
//        cluster database's matrix, copied)
//
// OnBClusterID (24 bits): (layer << 21) | cluster number (below 524,288).
// OnBEdgeID (32 bits): OnBClusterID << 8 | index of the element in its cluster; nodes likewise.
#ifndef ONB_ONBROUTINGCLUSTER_H
#define ONB_ONBROUTINGCLUSTER_H

#include <cstddef>
#include <cstdint>

namespace onbrouting {

constexpr uint32_t kMaxRecordSize = 50000;
constexpr uint32_t kMaxElements = 255;
constexpr uint32_t kMaxClusterNumber = 524287;
constexpr uint32_t kMaxLayer = 7;
constexpr uint32_t kEdgeSize = 8;
constexpr uint32_t kFarNodeSize = 4;
constexpr uint32_t kAnchorCount = 64;
constexpr uint32_t kAnchorsOffset = 6;
constexpr uint32_t kDeltaBase = 133; // delta of node i at kDeltaBase + i - i / 4
constexpr uint32_t kMaxExactLength = 0x1FFFF;
constexpr uint32_t kMaxLength = 0x1FFFF0; // longest storable length in metres
constexpr uint32_t kMaxSpeed = 127;
constexpr uint32_t kMaxOctant = 7;
constexpr uint32_t kMaxNodeEdges = 15; // per kind (near, far) in a node's count nibbles

// (layer << 21) | clusterNumber; false (assertion) when it does not fit 24 bits.
bool MakeClusterID(uint32_t layer, uint32_t clusterNumber, uint32_t& id);
inline uint32_t MakeElementID(uint32_t clusterId, uint32_t index)
{
    return (clusterId << 8) | (index & 0xFF);
}
// Speed as stored: km/h x 5 / 6, rounded down.
inline uint32_t ScaleSpeed(uint32_t kmh)
{
    return kmh * 5 / 6;
}
// Length in metres as a reader gets it back from what the writer stores for `metres`.
uint32_t StoredLength(int64_t metres);

} // namespace onbrouting

// View of one 8-byte routing edge slot.
class OnBRoutingEdge {
public:
    explicit OnBRoutingEdge(uint8_t* slot) : m_p(slot) {}

    uint32_t GetLengthValue() const; // L
    bool GetLengthUnit16() const;
    uint32_t GetLength() const { return GetLengthUnit16() ? GetLengthValue() * 16 : GetLengthValue(); }
    // Stores metres exactly up to 131,071, else in units of 16 m (rounded down); false (assertion)
    // above the longest storable length or below 0.
    bool SetLength(int64_t metres);

    uint32_t GetSpeedAtoB() const;
    uint32_t GetSpeedBtoA() const;
    bool SetSpeedAtoB(int64_t scaled);
    bool SetSpeedBtoA(int64_t scaled);
    uint32_t GetOctantA() const { return m_p[4] >> 5; }
    uint32_t GetOctantB() const { return (m_p[4] >> 2) & 7; }
    bool SetOctantA(int64_t v);
    bool SetOctantB(int64_t v);

    enum Flag4 : uint8_t { kTrain = 0x02, kFerry = 0x01 };
    enum Flag5 : uint8_t {
        kToll = 0x80,
        kTunnel = 0x40,
        kMotorway = 0x20,
        kThroughTraffic = 0x10,
        kPedestrians = 0x08,
        kTimeRestricted = 0x04,
        kFarA = 0x02,
        kFarB = 0x01
    };
    bool Get4(Flag4 f) const { return (m_p[4] & f) != 0; }
    void Set4(Flag4 f, bool on) { m_p[4] = uint8_t(on ? (m_p[4] | f) : (m_p[4] & ~f)); }
    bool Get5(Flag5 f) const { return (m_p[5] & f) != 0; }
    void Set5(Flag5 f, bool on) { m_p[5] = uint8_t(on ? (m_p[5] | f) : (m_p[5] & ~f)); }
    uint8_t GetNodeA() const { return m_p[6]; }
    uint8_t GetNodeB() const { return m_p[7]; }
    void SetNodeA(uint8_t i) { m_p[6] = i; }
    void SetNodeB(uint8_t i) { m_p[7] = i; }

private:
    uint8_t* m_p;
};

// View of one routing node.
class OnBRoutingNode {
public:
    explicit OnBRoutingNode(uint8_t* node) : m_p(node) {}
    // Bytes a node of these counts takes.
    static uint32_t SizeFor(uint32_t nearEdges, uint32_t farEdges, uint32_t matrixType);

    uint32_t GetNearCount() const { return m_p[0] >> 4; }
    uint32_t GetFarCount() const { return m_p[0] & 0x0F; }
    bool SetCounts(uint32_t nearEdges, uint32_t farEdges);
    bool IsVirtual() const { return (m_p[1] & 0x80) != 0; }
    void SetVirtual(bool v) { m_p[1] = uint8_t(v ? (m_p[1] | 0x80) : (m_p[1] & 0x7F)); }
    uint32_t GetMatrixType() const { return (m_p[1] >> 5) & 3; }
    void SetMatrixType(uint32_t type) { m_p[1] = uint8_t((m_p[1] & 0x80) | ((type & 3) << 5)); }
    uint8_t GetNearEdge(uint32_t j) const { return m_p[2 + j]; }
    void SetNearEdge(uint32_t j, uint8_t index) { m_p[2 + j] = index; }
    uint32_t GetFarEdge(uint32_t j) const;
    void SetFarEdge(uint32_t j, uint32_t id);
    // Rows of a type 1 matrix: one byte each up to 8 meeting edges, else two.
    uint32_t RowWidth() const { return GetNearCount() + GetFarCount() > 8 ? 2 : 1; }
    // Row j: the turns into meeting edge j, bit i for the turn from meeting edge i.
    uint32_t GetMatrixRow(uint32_t j) const;
    bool SetMatrixRow(uint32_t j, uint32_t row);
    // Whether the node's matrix allows the turn from meeting edge `from` into meeting edge
    // `into` (every turn without a matrix); false (assertion) for an index beyond the edges.
    bool IsTurnAllowed(uint32_t from, uint32_t into) const;
    uint32_t GetSize() const { return SizeFor(GetNearCount(), GetFarCount(), GetMatrixType()); }

private:
    uint32_t MatrixOffset() const { return 2 + GetNearCount() + 4 * GetFarCount(); }
    uint8_t* m_p;
};

// View of a routing cluster record in a buffer of `capacity` bytes. Readers check every index
// against the stored counts and the buffer: a failed check is an assertion, sets the fault flag
// and yields 0 / null.
class OnBRoutingCluster {
public:
    OnBRoutingCluster(uint8_t* data, size_t capacity) : m_p(data), m_capacity(capacity) {}

    static uint32_t GroupSize(uint32_t nodes) { return nodes - nodes / 4; }
    // Offset of the edge array for N nodes and A additional clusters.
    static uint32_t EdgeArrayOffsetFor(uint32_t nodes, uint32_t additional);

    uint32_t GetEdgeArrayOffset() const;
    uint32_t GetEdgeCount() const { return At(2); }
    uint32_t GetFarNodeCount() const { return At(3); }
    uint32_t GetNodeCount() const { return At(4); }
    uint32_t GetCountryCode() const { return At(5); }
    uint32_t GetAdditionalCount() const { return At(134 + GroupSize(GetNodeCount())); }
    uint32_t GetAdditionalCluster(uint32_t k) const;
    uint32_t GetAnchor(uint32_t k) const;
    uint32_t GetDelta(uint32_t i) const;

    // Writes E, N, the country code, A and the edge-array offset (in that order of dependence: the
    // node count fixes where A lives).
    bool SetHeader(uint32_t edges, uint32_t nodes, uint32_t countryCode, uint32_t additional);
    bool SetFarNodeCount(uint32_t farNodes);
    bool SetAdditionalCluster(uint32_t k, uint32_t clusterId);

    // Edge slot i (i < E), null otherwise.
    uint8_t* Edge(uint32_t i) const;
    uint32_t GetFarNode(uint32_t k) const;
    bool SetFarNode(uint32_t k, uint32_t id);

    // Offset of node i (i < N) from the anchor and delta tables.
    uint32_t NodeOffset(uint32_t i) const;
    // The same while nodes are written: a table entry still 0 is worked out (node 0: behind the
    // far-node table; node i: behind node i-1) and stored; a delta that does not fit its byte is
    // refused (0, fault and overflow flags, no entry stored).
    uint32_t ComputeNodeOffset(uint32_t i);
    // Node i: null (fault) unless all of it, as its counts and matrix type size it, lies inside.
    uint8_t* Node(uint32_t i) const;
    // End of the last node, or of the far-node table without nodes; 0 (fault) when that does not
    // lie in the record.
    uint32_t GetRecordSize() const;

    bool Faulted() const { return m_fault; }
    bool DeltaOverflow() const { return m_deltaOverflow; }

private:
    uint32_t At(size_t pos) const;
    bool Inside(size_t pos, size_t count) const;
    uint8_t* m_p;
    size_t m_capacity;
    mutable bool m_fault = false;
    bool m_deltaOverflow = false;
};

#endif

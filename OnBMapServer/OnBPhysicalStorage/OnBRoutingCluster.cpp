/*
 * Reads and writes routing clusters in place: a header, then edges, far nodes and nodes packed one
 * behind another. Edge and node objects work on raw pointers, while the cluster tests positions
 * with Inside and notes failures in m_fault, which nothing here clears. Table positions follow
 * from the stored counts, so SetHeader has to come before the edges and far nodes are reached.
 * Node offsets build on the size of the node before, so each node needs its counts and matrix type
 * before the next offset is computed.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBRoutingCluster.h"

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

using BM = BitMaskAccessor;

namespace onbrouting {

bool MakeClusterID(uint32_t layer, uint32_t clusterNumber, uint32_t& id)
{
    const bool ok = layer <= kMaxLayer && clusterNumber <= kMaxClusterNumber;
    ONB_ASSERT(ok);
    // The layer sits above the 21 bits of the cluster number: layer 1 with cluster 5 gives
    // 0x200005. Layer 0 with cluster 0 also gives 0, so only the return value tells a failure.
    id = ok ? (layer << 21) | clusterNumber : 0;
    return ok;
}

uint32_t StoredLength(int64_t metres)
{
    if (metres < 0)
        return 0;
    if (metres > kMaxLength)
        return kMaxLength;
    // Mirrors the rounding of SetLength for long edges: 200007 in units of 16 metres becomes
    // 200000.
    if (metres > kMaxExactLength)
        return uint32_t(metres / 16 * 16);
    return uint32_t(metres);
}

} // namespace onbrouting

using namespace onbrouting;

// ---------------------------------------------------------------------------------------------
uint32_t OnBRoutingEdge::GetLengthValue() const
{
    // The length value has 17 bits: the upper 16 fill the first word and the lowest is bit 15 of
    // the second. A value of 5 is stored as 2 and 1.
    return (uint32_t(BM::GetU16(m_p)) << 1) | (BM::GetU16(m_p + 2) >> 15);
}

bool OnBRoutingEdge::GetLengthUnit16() const
{
    return (BM::GetU16(m_p + 2) & 0x4000) != 0;
}

bool OnBRoutingEdge::SetLength(int64_t metres)
{
    const bool ok = metres >= 0 && metres <= kMaxLength;
    ONB_ASSERT(ok);
    if (!ok)
        return false;
    const bool unit16 = metres > kMaxExactLength;
    const uint32_t value = uint32_t(unit16 ? metres / 16 : metres);
    BM::SetU16(m_p, value >> 1);
    BM::SetBits16(m_p + 2, 15, 1, value & 1);
    BM::SetBits16(m_p + 2, 14, 1, unit16 ? 1 : 0);
    // Reads the length back and compares it with the rounded value, since units of 16 drop the
    // remainder of metres.
    return GetLength() == StoredLength(metres);
}

uint32_t OnBRoutingEdge::GetSpeedAtoB() const
{
    // The second word is shared: bits 0-6 hold the speed from B to A, bits 7-13 the speed from A
    // to B, bit 14 the length unit and bit 15 the lowest length bit.
    return BM::GetBits16(m_p + 2, 7, 7);
}
uint32_t OnBRoutingEdge::GetSpeedBtoA() const
{
    return BM::GetBits16(m_p + 2, 0, 7);
}
bool OnBRoutingEdge::SetSpeedAtoB(int64_t scaled)
{
    return BM::SetBits16(m_p + 2, 7, 7, scaled);
}
bool OnBRoutingEdge::SetSpeedBtoA(int64_t scaled)
{
    return BM::SetBits16(m_p + 2, 0, 7, scaled);
}

bool OnBRoutingEdge::SetOctantA(int64_t v)
{
    const bool ok = v >= 0 && v <= kMaxOctant;
    ONB_ASSERT(ok);
    if (ok)
        m_p[4] = uint8_t((m_p[4] & 0x1F) | (v << 5));
    return ok;
}

bool OnBRoutingEdge::SetOctantB(int64_t v)
{
    const bool ok = v >= 0 && v <= kMaxOctant;
    ONB_ASSERT(ok);
    if (ok)
        m_p[4] = uint8_t((m_p[4] & 0xE3) | (v << 2));
    return ok;
}

// ---------------------------------------------------------------------------------------------
uint32_t OnBRoutingNode::SizeFor(uint32_t nearEdges, uint32_t farEdges, uint32_t matrixType)
{
    const uint32_t t = nearEdges + farEdges;
    // Two leading bytes, one byte per near edge and four per far edge, then the matrix. Three near
    // edges and one far edge with matrix type 1 take 2 + 3 + 4 + 4 = 13 bytes.
    uint32_t size = 2 + nearEdges + 4 * farEdges;
    if (matrixType == 1)
        size += t <= 8 ? t : 2 * t;
    if (matrixType == 2)
        size += 2 * t * t;
    return size;
}

bool OnBRoutingNode::SetCounts(uint32_t nearEdges, uint32_t farEdges)
{
    const bool ok = nearEdges <= kMaxNodeEdges && farEdges <= kMaxNodeEdges;
    ONB_ASSERT(ok);
    if (ok)
        m_p[0] = uint8_t((nearEdges << 4) | farEdges);
    return ok;
}

uint32_t OnBRoutingNode::GetFarEdge(uint32_t j) const
{
    ONB_ASSERT(j < GetFarCount());
    return BM::GetU32(m_p + 2 + GetNearCount() + 4 * j);
}

void OnBRoutingNode::SetFarEdge(uint32_t j, uint32_t id)
{
    // The far edges lie behind the near ones, so SetCounts must come first; a later change of the
    // near count would shift this position.
    BM::SetU32(m_p + 2 + GetNearCount() + 4 * j, id);
}

uint32_t OnBRoutingNode::GetMatrixRow(uint32_t j) const
{
    ONB_ASSERT(GetMatrixType() == 1 && j < GetNearCount() + GetFarCount());
    const uint8_t* row = m_p + MatrixOffset() + RowWidth() * j;
    return RowWidth() == 1 ? row[0] : BM::GetU16(row);
}

bool OnBRoutingNode::SetMatrixRow(uint32_t j, uint32_t row)
{
    const bool ok = GetMatrixType() == 1 && j < GetNearCount() + GetFarCount();
    ONB_ASSERT(ok);
    if (!ok)
        return false;
    uint8_t* p = m_p + MatrixOffset() + RowWidth() * j;
    // Bits beyond the row's width are cut off.
    return RowWidth() == 1 ? BM::SetU8(p, row & 0xFF) : BM::SetU16(p, row & 0xFFFF);
}

bool OnBRoutingNode::IsTurnAllowed(uint32_t from, uint32_t into) const
{
    const uint32_t t = GetNearCount() + GetFarCount();
    const bool ok = from < t && into < t;
    ONB_ASSERT(ok);
    if (!ok)
        return false;
    // Only matrix type 1 is evaluated here; with other types each valid pair counts as allowed.
    if (GetMatrixType() != 1)
        return true;
    // The row belongs to the edge being entered and the bit to the edge being left. A row of
    // binary 101 for edge 2 admits turns from edges 0 and 2.
    return ((GetMatrixRow(into) >> from) & 1u) != 0;
}

// ---------------------------------------------------------------------------------------------
uint32_t OnBRoutingCluster::EdgeArrayOffsetFor(uint32_t nodes, uint32_t additional)
{
    const uint32_t end = 135 + GroupSize(nodes) + 3 * additional;
    // Rounds up to an even position, so an end of 151 becomes 152; the edge and far-node accessors
    // assert that evenness.
    return (end + 1) & ~1u;
}

bool OnBRoutingCluster::Inside(size_t pos, size_t count) const
{
    // Comparing count with the remaining space avoids a sum that could overflow, and testing pos
    // first keeps the subtraction from wrapping.
    const bool ok = pos <= m_capacity && count <= m_capacity - pos;
    ONB_ASSERT(ok);
    if (!ok)
        m_fault = true;
    return ok;
}

uint32_t OnBRoutingCluster::At(size_t pos) const
{
    // A failed read yields 0, which can also be a stored value; m_fault tells the two apart.
    return Inside(pos, 1) ? m_p[pos] : 0;
}

uint32_t OnBRoutingCluster::GetEdgeArrayOffset() const
{
    return Inside(0, 2) ? BM::GetU16(m_p) : 0;
}

uint32_t OnBRoutingCluster::GetAdditionalCluster(uint32_t k) const
{
    const size_t pos = 135 + GroupSize(GetNodeCount()) + 3 * size_t(k);
    const bool ok = k < GetAdditionalCount();
    ONB_ASSERT(ok);
    if (!ok)
        m_fault = true;
    return ok && Inside(pos, 3) ? BM::GetU24(m_p + pos) : 0;
}

uint32_t OnBRoutingCluster::GetAnchor(uint32_t k) const
{
    ONB_ASSERT(k < kAnchorCount);
    return k < kAnchorCount && Inside(kAnchorsOffset + 2 * k, 2) ? BM::GetU16(m_p + kAnchorsOffset + 2 * k) : 0;
}

uint32_t OnBRoutingCluster::GetDelta(uint32_t i) const
{
    ONB_ASSERT(i % 4 != 0);
    // Every fourth node has an anchor and no delta, so the index skips those: nodes 1, 2, 3, 5 and
    // 6 use slots 1, 2, 3, 4 and 5.
    return At(kDeltaBase + i - i / 4);
}

bool OnBRoutingCluster::SetHeader(uint32_t edges, uint32_t nodes, uint32_t countryCode, uint32_t additional)
{
    // The whole area up to the last additional cluster must fit before the first byte is written.
    if (!Inside(0, 135 + GroupSize(nodes) + 3 * size_t(additional)))
        return false;
    bool ok = edges <= kMaxElements && nodes <= kMaxElements && additional <= 0xFF;
    ONB_ASSERT(ok);
    ok &= BM::SetU8(m_p + 2, edges & 0xFF);
    ok &= BM::SetU8(m_p + 4, nodes & 0xFF);
    ok &= BM::SetU8(m_p + 5, countryCode);
    // The position of this count depends on the number of nodes, so changing the node count later
    // would move it.
    ok &= BM::SetU8(m_p + 134 + GroupSize(nodes), additional & 0xFF);
    const uint32_t offset = EdgeArrayOffsetFor(nodes, additional);
    ONB_ASSERT(offset % 2 == 0);
    ok &= BM::SetU16(m_p, offset);
    if (!ok)
        m_fault = true;
    return ok;
}

bool OnBRoutingCluster::SetFarNodeCount(uint32_t farNodes)
{
    const bool ok = farNodes <= kMaxElements;
    ONB_ASSERT(ok);
    if (!ok || !Inside(3, 1)) {
        m_fault = true;
        return false;
    }
    // This count shifts the first node, so it must be final before ComputeNodeOffset stores the
    // anchor of node 0, which is not recomputed afterwards.
    m_p[3] = uint8_t(farNodes);
    return true;
}

bool OnBRoutingCluster::SetAdditionalCluster(uint32_t k, uint32_t clusterId)
{
    const size_t pos = 135 + GroupSize(GetNodeCount()) + 3 * size_t(k);
    // The index is compared with the count already stored in the record, so SetHeader must have
    // run.
    const bool ok = k < GetAdditionalCount() && clusterId <= 0xFFFFFF && Inside(pos, 3);
    ONB_ASSERT(ok);
    if (!ok) {
        m_fault = true;
        return false;
    }
    return BM::SetU24(m_p + pos, clusterId);
}

uint8_t* OnBRoutingCluster::Edge(uint32_t i) const
{
    const size_t pos = GetEdgeArrayOffset() + size_t(kEdgeSize) * i;
    const bool ok = i < GetEdgeCount();
    ONB_ASSERT(ok);
    ONB_ASSERT(GetEdgeArrayOffset() % 2 == 0);
    if (!ok)
        m_fault = true;
    return ok && Inside(pos, kEdgeSize) ? m_p + pos : nullptr;
}

uint32_t OnBRoutingCluster::GetFarNode(uint32_t k) const
{
    const size_t pos = GetEdgeArrayOffset() + size_t(kEdgeSize) * GetEdgeCount() + size_t(kFarNodeSize) * k;
    const bool ok = k < GetFarNodeCount();
    ONB_ASSERT(ok);
    ONB_ASSERT(pos % 2 == 0);
    if (!ok)
        m_fault = true;
    // The number is kept as two 16-bit halves, low half first, because entries are only held to
    // even positions.
    return ok && Inside(pos, 4) ? BM::GetU16(m_p + pos) | (uint32_t(BM::GetU16(m_p + pos + 2)) << 16) : 0;
}

bool OnBRoutingCluster::SetFarNode(uint32_t k, uint32_t id)
{
    const size_t pos = GetEdgeArrayOffset() + size_t(kEdgeSize) * GetEdgeCount() + size_t(kFarNodeSize) * k;
    // The index is limited by kMaxElements, not by the stored far-node count, so entries can be
    // written before SetFarNodeCount. The edge count must be final, as the table starts behind the
    // edges.
    const bool ok = k < kMaxElements && pos % 2 == 0 && Inside(pos, 4);
    ONB_ASSERT(ok);
    if (!ok) {
        m_fault = true;
        return false;
    }
    BM::SetU16(m_p + pos, id & 0xFFFF);
    BM::SetU16(m_p + pos + 2, id >> 16);
    return true;
}

uint32_t OnBRoutingCluster::NodeOffset(uint32_t i) const
{
    const bool ok = i < GetNodeCount();
    ONB_ASSERT(ok);
    if (!ok) {
        m_fault = true;
        return 0;
    }
    const uint32_t anchor = GetAnchor(i / 4);
    // Four nodes share one anchor: with anchor 1 at 300 and a delta of 40, node 6 starts at 340.
    return i % 4 == 0 ? anchor : anchor + GetDelta(i);
}

// Returns the stored offset of node i, or works it out and stores it. Missing predecessors are
// filled in by recursion, back to the nearest entry that is set. Any earlier fault makes the
// result 0.
uint32_t OnBRoutingCluster::ComputeNodeOffset(uint32_t i)
{
    const uint32_t stored = NodeOffset(i);
    if (m_fault)
        return 0;
    // Zero can stand for an unset entry because a node takes at least two bytes, so a real delta
    // is never 0.
    const bool entrySet = i % 4 == 0 ? GetAnchor(i / 4) != 0 : GetDelta(i) != 0;
    if (entrySet)
        return stored;
    uint32_t offset;
    if (i == 0) {
        offset = GetEdgeArrayOffset() + kEdgeSize * GetEdgeCount() + kFarNodeSize * GetFarNodeCount();
    } else {
        const uint32_t previous = ComputeNodeOffset(i - 1);
        if (previous == 0)
            return 0;
        // The previous node must have its first two bytes inside the record before its size is
        // taken from them.
        if (!Inside(previous, 2))
            return 0;
        offset = previous + OnBRoutingNode(m_p + previous).GetSize();
    }
    if (i % 4 == 0) {
        if (!BM::SetU16(m_p + kAnchorsOffset + 2 * (i / 4), offset)) {
            m_fault = true;
            return 0;
        }
        return offset;
    }
    // The anchor of this group is already in place, since the recursion through i - 1 has reached
    // it.
    const uint32_t anchor = GetAnchor(i / 4);
    const uint32_t delta = offset - anchor;
    // A delta has one byte, so a node 260 bytes behind its anchor cannot be stored.
    // m_deltaOverflow separates this cause from other faults.
    if (delta > 0xFF) {
        m_deltaOverflow = true;
        m_fault = true;
        return 0;
    }
    m_p[kDeltaBase + i - i / 4] = uint8_t(delta);
    return offset;
}

uint8_t* OnBRoutingCluster::Node(uint32_t i) const
{
    const uint32_t offset = NodeOffset(i);
    if (offset == 0 || !Inside(offset, 2))
        return nullptr;
    // The whole node, as its counts and matrix type size it, lies in the record.
    return Inside(offset, OnBRoutingNode(m_p + offset).GetSize()) ? m_p + offset : nullptr;
}

uint32_t OnBRoutingCluster::GetRecordSize() const
{
    const uint32_t n = GetNodeCount();
    if (n == 0) {
        // The end of the far-node table, which must lie in the record.
        const uint32_t end = GetEdgeArrayOffset() + kEdgeSize * GetEdgeCount() + kFarNodeSize * GetFarNodeCount();
        return Inside(0, end) ? end : 0;
    }
    const uint8_t* last = Node(n - 1);
    if (last == nullptr)
        return 0;
    // Nodes are packed in order, so the end of the last one is the end of the record.
    return uint32_t(last - m_p) + OnBRoutingNode(const_cast<uint8_t*>(last)).GetSize();
}

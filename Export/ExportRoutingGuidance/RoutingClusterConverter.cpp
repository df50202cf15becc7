/*
 * Turns one database routing cluster into a flat on-board record in a caller's buffer, and can
 * read such a record back to compare it with the database. Convert first maps the cluster's node
 * and edge references to list positions, then writes the header, the edges with the far-node
 * table, and last the nodes, whose entries refer back to those positions. An element found in the
 * maps is stored as a small index, any other as a 32-bit id obtained through the thread's record
 * cache. The first failure ends Convert with 0, whereas Verify collects value mismatches in a
 * member flag and stops early only when the record's structure does not hold.
 */
#include "Export/ExportRoutingGuidance/RoutingClusterConverter.h"

#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"
#include "Export/ExportRoutingGuidance/RoutingRecordCache.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "VyCommon/XLogger.h"

using namespace onbrouting;

namespace {
}

std::string RoutingClusterConverter::Describe(const DbRoutingCluster& c)
{
    return "layer " + std::to_string(c.m_layer) + " cluster " + std::to_string(c.m_clusterNumber);
}

// The result is false in every case, so callers can log and leave in one statement. Convert writes
// "return Fail(c, reason), 0", where the comma operator drops the false and yields the size 0. The
// buffer may already hold part of a record by then, so its content must not be used after a 0.
bool RoutingClusterConverter::Fail(const DbRoutingCluster& c, const char* reason)
{
    XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Routing cluster %s cannot be stored: %s!", Describe(c).c_str(),
                             reason);
    return false;
}

namespace {
// Row j of a node's matrix as the record stores it: element j of the cluster database's matrix
// (bit i set: the turn from meeting edge i into meeting edge j is allowed) cut to the row's
// width; a row the database does not hold allows every turn.
uint32_t StoredMatrixRow(const dbArray<int32_t>& matrix, uint32_t j, uint32_t width)
{
    // With width 0xFF, an element 0x105 is stored as 0x05, and a row past the end of the matrix
    // becomes 0xFF. Convert passes the mask of the row's byte width, while Verify passes all 32
    // bits and masks afterwards.
    return (j < matrix.size() ? uint32_t(matrix[j]) : 0xFFFFFFFFu) & width;
}
} // namespace

uint32_t RoutingClusterConverter::GetEdgeID(const dbReference<DbRoutingEdge>& ref)
{
    // Convert and Verify call this while they hold a Use of their own, so a nested Use has to keep
    // working.
    RoutingRecordCache::Use records;
    return records->EdgeID(ref);
}
uint32_t RoutingClusterConverter::GetNodeID(const dbReference<DbRoutingNode>& ref)
{
    RoutingRecordCache::Use records;
    return records->NodeID(ref);
}

void RoutingClusterConverter::WriteEdgeAttributes(const DbRoutingEdge& e, uint8_t* slot)
{
    // The view writes straight into the slot, so the setters below change the record at once.
    // Convert adds the far bits and node indexes through a second view on the same slot.
    OnBRoutingEdge edge(slot);
    int64_t length = e.m_length;
    // The comparison is made in signed 64 bits, so a negative length is not mistaken for a huge
    // one. It would pass this test unchanged, which is why Convert refuses negative lengths before
    // calling.
    if (length > int64_t(kMaxLength)) {
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Routing edge too long (%d meter). Was truncated to %d meter!",
                                 e.m_length, int(kMaxLength));
        length = kMaxLength;
    }
    edge.SetLength(length);
    // A speed beyond the field is stored as the highest value rather than wrapped.
    const uint32_t ab = ScaleSpeed(e.m_avgSpeedAtoB);
    const uint32_t ba = ScaleSpeed(e.m_avgSpeedBtoA);
    // The asserts only report an excessive speed; the clamps below decide what is stored where
    // execution goes on. A scaled value of 130, for example, ends up as 127.
    ONB_ASSERT(ab <= kMaxSpeed);
    ONB_ASSERT(ba <= kMaxSpeed);
    edge.SetSpeedAtoB(ab > kMaxSpeed ? kMaxSpeed : ab);
    edge.SetSpeedBtoA(ba > kMaxSpeed ? kMaxSpeed : ba);
    edge.SetOctantA(e.m_octantA);
    edge.SetOctantB(e.m_octantB);
    edge.Set4(OnBRoutingEdge::kTrain, e.m_train);
    edge.Set4(OnBRoutingEdge::kFerry, e.m_ferry);
    edge.Set5(OnBRoutingEdge::kToll, e.m_tollRoad);
    edge.Set5(OnBRoutingEdge::kTunnel, e.m_tunnel);
    edge.Set5(OnBRoutingEdge::kMotorway, e.m_motorway);
    edge.Set5(OnBRoutingEdge::kThroughTraffic, e.m_throughTraffic);
    // The database value is derived, not read: an edge is open to pedestrians exactly when it is
    // no motorway. Verify repeats the same rule, so a change here must be made there too.
    edge.Set5(OnBRoutingEdge::kPedestrians, !e.m_motorway);
    // Two database flags share one bit, so the record cannot tell a time restriction from a
    // seasonal one.
    edge.Set5(OnBRoutingEdge::kTimeRestricted, e.m_timeRestricted || e.m_seasonRestricted);
}

uint32_t RoutingClusterConverter::Convert(const DbRoutingCluster& c, uint8_t* buffer)
{
    RoutingRecordCache::Use records;
    OnBRoutingCluster rec(buffer, kBufferSize);
    const uint32_t E = uint32_t(c.m_routingEdges.size());
    const uint32_t N = uint32_t(c.m_routingNodes.size());
    const uint32_t A = uint32_t(c.m_additionalClustersForRouting.size());
    // These limits come before anything is written because list positions are later narrowed to
    // uint8_t, for the node indexes of an edge and the near edges of a node. A longer list would
    // make those casts wrap.
    if (E > kMaxElements || N > kMaxElements || A > 0xFF)
        return Fail(c, "too many elements"), 0;

    // Step 1: references to list positions (tables and lists kept by the thread).
    thread_local IdMap<uint32_t> nodeIndex, edgeIndex, farIndex;
    thread_local std::vector<uint32_t> farIds;
    thread_local std::vector<uint8_t> nearRefs;
    // The tables and lists outlive the call, so without clearing them a reference could resolve to
    // a position in the cluster this thread converted before.
    nodeIndex.clear();
    edgeIndex.clear();
    farIndex.clear();
    for (uint32_t i = 0; i < N; ++i)
        nodeIndex.emplace(c.m_routingNodes[i].getOid(), i);
    for (uint32_t i = 0; i < E; ++i)
        edgeIndex.emplace(c.m_routingEdges[i].getOid(), i);

    // Step 2 and 3: header and additional clusters.
    if (!rec.SetHeader(E, N, c.m_countryCode, A))
        return Fail(c, "header"), 0;
    for (uint32_t k = 0; k < A; ++k) {
        const DbRoutingCluster* other = records->Cluster(c.m_additionalClustersForRouting[k]);
        uint32_t id = 0;
        // The conditions run left to right: the null test protects the member reads, and id is
        // filled by MakeClusterID before SetAdditionalCluster stores it.
        if (other == nullptr || !MakeClusterID(other->m_layer, uint32_t(other->m_clusterNumber), id) ||
            !rec.SetAdditionalCluster(k, id))
            return Fail(c, "additional cluster"), 0;
    }

    // Step 4: edges and far nodes.
    uint32_t farCount = 0;
    for (uint32_t i = 0; i < E; ++i) {
        const DbRoutingEdge* found = records->Edge(c.m_routingEdges[i]);
        if (found == nullptr)
            return Fail(c, "missing routing edge"), 0;
        const DbRoutingEdge& e = *found;
        uint8_t* slot = rec.Edge(i);
        if (slot == nullptr)
            return Fail(c, "edge array"), 0;
        if (e.m_length < 0)
            return Fail(c, "negative edge length"), 0;
        WriteEdgeAttributes(e, slot);
        OnBRoutingEdge edge(slot);
        // Suppose node A is entry 4 of the cluster's list and node B is the first outside node
        // met. Then the far bit of A is clear with index 4, and that of B is set with index 0. A
        // later edge reaching the same outside node finds it in farIndex and reuses 0, so the far
        // table holds it once.
        for (int end = 0; end < 2; ++end) {
            const dbReference<DbRoutingNode>& node = end == 0 ? e.m_nodeA : e.m_nodeB;
            const OnBRoutingEdge::Flag5 farBit = end == 0 ? OnBRoutingEdge::kFarA : OnBRoutingEdge::kFarB;
            uint32_t index;
            if (const uint32_t* near = nodeIndex.find(node.getOid())) {
                edge.Set5(farBit, false);
                index = *near;
            } else {
                edge.Set5(farBit, true);
                if (const uint32_t* far = farIndex.find(node.getOid())) {
                    index = *far;
                } else {
                    // Tested before the new entry is written, so the highest far index handed out
                    // is kMaxElements - 1. Nodes already in farIndex do not come here and still
                    // resolve when the table is full.
                    if (farCount >= kMaxElements)
                        return Fail(c, "more than 255 far nodes"), 0;
                    const uint32_t id = GetNodeID(node);
                    if (id == 0 && node.isNull())
                        return Fail(c, "edge without node"), 0;
                    if (!rec.SetFarNode(farCount, id))
                        return Fail(c, "far-node table"), 0;
                    // The post-increment maps the node to the slot SetFarNode has just filled and
                    // moves farCount on to the next free one. Both must use the same number, or
                    // edges would point at another node's id.
                    index = *farIndex.emplace(node.getOid(), farCount++).first;
                }
            }
            if (end == 0)
                edge.SetNodeA(uint8_t(index));
            else
                edge.SetNodeB(uint8_t(index));
        }
    }
    // Step 5.
    if (!rec.SetFarNodeCount(farCount))
        return Fail(c, "far nodes"), 0;

    // Steps 6 and 7: nodes.
    for (uint32_t i = 0; i < N; ++i) {
        const DbRoutingNode* found = records->Node(c.m_routingNodes[i]);
        if (found == nullptr)
            return Fail(c, "missing routing node"), 0;
        const DbRoutingNode& n = *found;
        // Nodes vary in size with their edge counts and matrix type, so their places cannot come
        // from a fixed stride. Offsets are requested in ascending order, each after the node
        // before it has been written in full.
        const uint32_t offset = rec.ComputeNodeOffset(i);
        // An offset of 0 means failure, and DeltaOverflow only selects which reason is logged.
        if (offset == 0) {
            return Fail(c, rec.DeltaOverflow() ? "node offset beyond its group's 255 bytes" : "node table"), 0;
        }
        uint32_t nearCount = 0;
        farIds.clear();
        nearRefs.clear();
        // Splits the meeting edges by whether this cluster lists them: near ones become one-byte
        // list positions, far ones 32-bit ids. Both are collected first because the node's size
        // must be known before its bytes are written.
        for (const auto& m : n.m_meetingEdges) {
            if (const uint32_t* it = edgeIndex.find(m.getOid())) {
                // Going over the limit is logged here but does not leave the loop. The lists are
                // growable, so collecting on does no harm, and the test after the loop rejects the
                // node before any of it reaches the buffer.
                if (++nearCount > kMaxNodeEdges) {
                    XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Too many near edges (%d) meeting one routing node!",
                                             int(nearCount));
                    ONB_ASSERT(false);
                }
                nearRefs.push_back(uint8_t(*it));
            } else {
                if (farIds.size() + 1 > kMaxNodeEdges) {
                    XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Too many far edges (%d) meeting one routing node!",
                                             int(farIds.size() + 1));
                    ONB_ASSERT(false);
                }
                farIds.push_back(GetEdgeID(m));
            }
        }
        if (nearCount > kMaxNodeEdges || farIds.size() > kMaxNodeEdges)
            return Fail(c, "more than 15 near or far edges at a node"), 0;
        // Only 0 (no matrix) and 1 (simple matrix) can be stored.
        const uint32_t type = n.m_connectionMatrixType;
        if (type > 1) {
            ONB_ASSERT(false);
            return Fail(c, "connection matrix type other than none or simple"), 0;
        }
        const uint32_t total = nearCount + uint32_t(farIds.size());
        // The whole node is measured against the buffer before its first byte is written, since
        // the node view below receives a bare address and no length.
        if (offset + OnBRoutingNode::SizeFor(nearCount, uint32_t(farIds.size()), type) > kBufferSize)
            return Fail(c, "record above 50,000 bytes"), 0;
        OnBRoutingNode node(buffer + offset);
        // The view knows only its address, so what it needs to know about the node's layout has to
        // be in the bytes already. Counts therefore go in before the edge entries, and counts and
        // matrix type before RowWidth is asked.
        node.SetCounts(nearCount, uint32_t(farIds.size()));
        for (uint32_t j = 0; j < nearCount; ++j)
            node.SetNearEdge(j, nearRefs[j]);
        for (uint32_t j = 0; j < farIds.size(); ++j)
            node.SetFarEdge(j, farIds[j]);
        node.SetVirtual(n.m_virtualNode);
        node.SetMatrixType(type);
        if (type == 1) {
            // A row is a 32-bit mask with one bit per meeting edge. The limits checked above allow
            // at most 15 near and 15 far edges, so 30 bits are the most a node can need.
            ONB_ASSERT(n.m_meetingEdges.size() < 32);
            const uint32_t width = node.RowWidth() == 1 ? 0xFF : 0xFFFF;
            for (uint32_t j = 0; j < total; ++j)
                node.SetMatrixRow(j, StoredMatrixRow(n.m_simpleConnectionMatrix, j, width));
        }
    }
    // Step 8.
    const uint32_t size = rec.GetRecordSize();
    // A computed size of 0 has to count as a failure too, because callers read 0 as "not stored".
    if (rec.Faulted() || size == 0 || size > kMaxRecordSize)
        return Fail(c, "record above 50,000 bytes"), 0;
    return size;
}

// ---------------------------------------------------------------------------------------------
void RoutingClusterConverter::Mismatch(const char* label)
{
    // Logs and clears the flag but does not end the verification by itself, so one pass can report
    // several differences. Callers that cannot go on return false themselves.
    XLogger::Instance()->Log(XLOG_ERROR, "ERROR: QVF Routing Cluster verification failed at %s!", label);
    ONB_ASSERT(false);
    m_verifyOk = false;
}

// The do/while(0) wrapper makes the macro a single statement, so it can be the body of an unbraced
// loop, as in the matrix check below. It calls Mismatch and therefore works only inside member
// functions.
#define ROUTING_VERIFY(cond, label)                                                                                    \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            Mismatch(label);                                                                                           \
    } while (0)

bool RoutingClusterConverter::Verify(const DbRoutingCluster& c, const uint8_t* buffer, size_t length)
{
    // The result is kept in a member that Mismatch clears, so it must be reset for each run, and
    // one converter object cannot serve two verifications at the same time.
    m_verifyOk = true;
    RoutingRecordCache::Use records;
    uint8_t* data = const_cast<uint8_t*>(buffer); // the views only read here
    OnBRoutingCluster rec(data, length);
    // The counts come from the record, not the database. The loops below are bounded by both, so a
    // wrong count is reported as a mismatch without running past the shorter list.
    const uint32_t E = rec.GetEdgeCount();
    const uint32_t N = rec.GetNodeCount();
    ROUTING_VERIFY(E == c.m_routingEdges.size(), "number of edges");
    ROUTING_VERIFY(N == c.m_routingNodes.size(), "number of internal nodes");
    ROUTING_VERIFY(rec.GetCountryCode() == c.m_countryCode, "country code");
    const uint32_t A = rec.GetAdditionalCount();
    ROUTING_VERIFY(A == c.m_additionalClustersForRouting.size(), "num required clusters");
    for (uint32_t k = 0; k < A && k < c.m_additionalClustersForRouting.size(); ++k) {
        const DbRoutingCluster& other = records->ClusterOrEmpty(c.m_additionalClustersForRouting[k]);
        // The expected id is rebuilt from layer and number instead of through MakeClusterID: layer
        // 2, cluster 5 gives (2 << 21) | 5 = 4194309.
        ROUTING_VERIFY(rec.GetAdditionalCluster(k) ==
                           ((uint32_t(other.m_layer) << 21) | uint32_t(other.m_clusterNumber)),
                       "add. cluster ID");
    }
    // A wrong value is reported and checking continues, but a structural fault ends it here, since
    // the edge and node positions read next depend on that structure.
    if (rec.Faulted()) {
        Mismatch("record structure");
        return false;
    }

    for (uint32_t i = 0; i < E && i < c.m_routingEdges.size(); ++i) {
        const DbRoutingEdge& e = records->EdgeOrEmpty(c.m_routingEdges[i]);
        uint8_t* slot = rec.Edge(i);
        if (slot == nullptr) {
            Mismatch("record structure");
            return false;
        }
        OnBRoutingEdge edge(slot);
        // Compared with the length as stored, so an edge that Convert shortened to the maximum
        // does not count as a mismatch.
        ROUTING_VERIFY(edge.GetLength() == StoredLength(e.m_length), "Edge: length");
        ROUTING_VERIFY(edge.GetOctantA() == e.m_octantA, "Edge: octant A");
        ROUTING_VERIFY(edge.GetOctantB() == e.m_octantB, "Edge: octant B");
        ROUTING_VERIFY(edge.Get4(OnBRoutingEdge::kTrain) == e.m_train, "Edge: train");
        ROUTING_VERIFY(edge.Get4(OnBRoutingEdge::kFerry) == e.m_ferry, "Edge: ferry");
        ROUTING_VERIFY(edge.Get5(OnBRoutingEdge::kToll) == e.m_tollRoad, "Edge: toll road");
        ROUTING_VERIFY(edge.Get5(OnBRoutingEdge::kTunnel) == e.m_tunnel, "Edge: tunnel");
        ROUTING_VERIFY(edge.Get5(OnBRoutingEdge::kThroughTraffic) == e.m_throughTraffic, "Edge: through traffic");
        ROUTING_VERIFY(edge.Get5(OnBRoutingEdge::kMotorway) == e.m_motorway, "Edge: motorway");
        ROUTING_VERIFY(edge.Get5(OnBRoutingEdge::kPedestrians) == !e.m_motorway, "Edge: pedestrians");
        ROUTING_VERIFY(edge.Get5(OnBRoutingEdge::kTimeRestricted) == (e.m_timeRestricted || e.m_seasonRestricted),
                       "Edge: time/season");
        for (int end = 0; end < 2; ++end) {
            const dbReference<DbRoutingNode>& node = end == 0 ? e.m_nodeA : e.m_nodeB;
            const bool far = edge.Get5(end == 0 ? OnBRoutingEdge::kFarA : OnBRoutingEdge::kFarB);
            const uint32_t index = end == 0 ? edge.GetNodeA() : edge.GetNodeB();
            const char* label = end == 0 ? "Edge: node A" : "Edge: node B";
            if (far) {
                // The range test guards the read: with an index outside the table, && skips
                // GetFarNode and the label is reported.
                const bool inTable = index < rec.GetFarNodeCount();
                ROUTING_VERIFY(inTable && rec.GetFarNode(index) == GetNodeID(node), label);
            } else {
                // A near index must lie within both the record's count and the database list
                // before it is used as a subscript. Near nodes are compared by reference, far
                // nodes by their 32-bit id.
                const bool inList = index < N && index < c.m_routingNodes.size();
                ROUTING_VERIFY(inList && c.m_routingNodes[index] == node, label);
            }
        }
    }

    for (uint32_t i = 0; i < N && i < c.m_routingNodes.size(); ++i) {
        const DbRoutingNode& n = records->NodeOrEmpty(c.m_routingNodes[i]);
        uint8_t* p = rec.Node(i);
        // The bounds are checked in two stages. The first two bytes must lie inside the record
        // before the node may be asked for its size; only then can its full extent be tested.
        if (p == nullptr || rec.NodeOffset(i) + 2 > length) {
            Mismatch("record structure");
            return false;
        }
        OnBRoutingNode node(p);
        if (rec.NodeOffset(i) + node.GetSize() > length) {
            Mismatch("record structure");
            return false;
        }
        const uint32_t nearCount = node.GetNearCount();
        const uint32_t farCount = node.GetFarCount();
        ROUTING_VERIFY(nearCount + farCount == n.m_meetingEdges.size(), "Node: number of edges");
        ROUTING_VERIFY(node.IsVirtual() == n.m_virtualNode, "Node: virtual");
        // Looks for each database edge among the near entries first and computes its 32-bit id
        // only when that fails. The position of an entry does not matter here, only that the edge
        // is present; the count test above catches surplus entries.
        for (const auto& m : n.m_meetingEdges) {
            bool found = false;
            for (uint32_t j = 0; j < nearCount && !found; ++j) {
                const uint32_t k = node.GetNearEdge(j);
                found = k < c.m_routingEdges.size() && c.m_routingEdges[k] == m;
            }
            if (!found) {
                const uint32_t id = GetEdgeID(m);
                for (uint32_t j = 0; j < farCount && !found; ++j)
                    found = node.GetFarEdge(j) == id;
            }
            ROUTING_VERIFY(found, "Node: edge refence");
        }
        ONB_ASSERT(n.m_connectionMatrixType <= 1);
        ROUTING_VERIFY(node.GetMatrixType() == (n.m_connectionMatrixType == 1 ? 1u : 0u),
                       "Node: connection matrix type");
        // Rows are compared only when both sides have a matrix; a differing type has already been
        // reported.
        if (n.m_connectionMatrixType == 1 && node.GetMatrixType() == 1) {
            // Each row as copied: row j is element j (all turns allowed without one), compared
            // in the lowest T bits.
            const uint32_t t = nearCount + farCount;
            // Shifting a 32-bit value by 32 is undefined, hence the separate case. With three
            // edges the mask is 7, so a row missing in the database, stored as 0xFF and expected
            // as 0xFFFFFFFF, compares as 7 on both sides.
            const uint32_t mask = t >= 32 ? 0xFFFFFFFFu : (1u << t) - 1u;
            for (uint32_t j = 0; j < t; ++j)
                ROUTING_VERIFY((node.GetMatrixRow(j) & mask) ==
                                   (StoredMatrixRow(n.m_simpleConnectionMatrix, j, 0xFFFFFFFFu) & mask),
                               "Node: simple conn. matrix");
        }
    }
    // Asked again because the edge and node reads since the first test can have raised a fault of
    // their own.
    if (rec.Faulted())
        Mismatch("record structure");
    return m_verifyOk;
}

// Routing cluster records: the byte layout written for small networks, read back and verified.
// Expected bytes are worked out by hand from the record layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Export/ExportRoutingGuidance/RoutingClusterConverter.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRoutingCluster.h"
#include "RoutingNet.h"

namespace {

uint32_t U16(const std::vector<uint8_t>& b, size_t pos)
{
    return uint32_t(b[pos]) | (uint32_t(b[pos + 1]) << 8);
}
uint32_t U32(const std::vector<uint8_t>& b, size_t pos)
{
    return U16(b, pos) | (U16(b, pos + 2) << 16);
}

class RoutingClusterTest : public RoutingNetTest {
protected:
    // Converts the cluster into a fresh zeroed buffer; the size comes back in size.
    std::vector<uint8_t> Convert(const dbReference<DbRoutingCluster>& r, uint32_t& size)
    {
        std::vector<uint8_t> b(RoutingClusterConverter::kBufferSize, 0);
        size = converter.Convert(LoadCluster(r), b.data());
        return b;
    }
    bool Verify(const dbReference<DbRoutingCluster>& r, std::vector<uint8_t>& b, uint32_t size)
    {
        for (size_t i = size; i < b.size(); ++i)
            b[i] = 0xFF;
        return converter.Verify(LoadCluster(r), b.data(), size);
    }
    // One edge between two nodes of one cluster (N = 2, G = 2: the edge array starts at 138).
    dbReference<DbRoutingCluster> OneEdge(const std::function<void(DbRoutingEdge&)>& setup)
    {
        dbReference<DbRoutingCluster> c = NewCluster(0, 1);
        auto a = NewNode(c);
        auto b = NewNode(c);
        NewEdge(c, a, b, setup);
        return c;
    }
    static constexpr size_t kSlot = 138;
    RoutingClusterConverter converter;
};

struct LengthCase {
    int32_t metres;
    uint32_t lowWord;  // bytes 0-1 of the slot
    uint32_t highWord; // bytes 2-3 (speeds 0)
    uint32_t readBack;
    bool truncationLine;
};

TEST_F(RoutingClusterTest, EdgeLengths)
{
    const LengthCase cases[] = {
        {0, 0x0000, 0x0000, 0, false},
        {1000, 0x01F4, 0x0000, 1000, false},
        {1001, 0x01F4, 0x8000, 1001, false},
        {131071, 0xFFFF, 0x8000, 131071, false},
        {131072, 0x1000, 0x4000, 131072, false},
        {131080, 0x1000, 0x4000, 131072, false},
        {2097136, 0xFFFF, 0xC000, 2097136, false},
        {3000000, 0xFFFF, 0xC000, 2097136, true},
    };
    for (const LengthCase& t : cases) {
        SCOPED_TRACE(t.metres);
        AllLog log;
        Asserts asserts;
        auto c = OneEdge([&](DbRoutingEdge& e) {
            e.m_length = t.metres;
            e.m_avgSpeedAtoB = 0;
            e.m_avgSpeedBtoA = 0;
        });
        uint32_t size = 0;
        std::vector<uint8_t> b = Convert(c, size);
        ASSERT_NE(size, 0u);
        EXPECT_EQ(U16(b, kSlot), t.lowWord);
        EXPECT_EQ(U16(b, kSlot + 2), t.highWord);
        EXPECT_EQ(OnBRoutingEdge(&b[kSlot]).GetLength(), t.readBack);
        EXPECT_EQ(log.Contains("ERROR: Routing edge too long (3000000 meter). Was truncated to 2097136 meter!"),
                  t.truncationLine);
        EXPECT_TRUE(Verify(c, b, size));
        EXPECT_EQ(asserts.Count(), 0u);
    }
}

struct SpeedCase {
    uint8_t ab, ba;
    uint32_t storedAB, storedBA;
    uint64_t assertions;
};

TEST_F(RoutingClusterTest, SpeedsAreScaledAndNeverWrap)
{
    const SpeedCase cases[] = {
        {152, 153, 126, 127, 0},
        {154, 0, 127, 0, 1},
        {60, 255, 50, 127, 1},
        {6, 5, 5, 4, 0},
    };
    for (const SpeedCase& t : cases) {
        SCOPED_TRACE(int(t.ab));
        Asserts asserts;
        auto c = OneEdge([&](DbRoutingEdge& e) {
            e.m_length = 0;
            e.m_avgSpeedAtoB = t.ab;
            e.m_avgSpeedBtoA = t.ba;
        });
        uint32_t size = 0;
        std::vector<uint8_t> b = Convert(c, size);
        ASSERT_NE(size, 0u);
        EXPECT_EQ(U16(b, kSlot + 2), (t.storedAB << 7) | t.storedBA);
        EXPECT_EQ(asserts.Count(), t.assertions);
    }
}

struct FlagCase {
    const char* name;
    std::function<void(DbRoutingEdge&)> setup;
    uint8_t byte4, byte5;
};

TEST_F(RoutingClusterTest, EdgeFlags)
{
    const FlagCase cases[] = {
        // Through traffic is allowed by default; pedestrians follow from "not a motorway" alone.
        {"plain", [](DbRoutingEdge&) {}, 0x00, 0x18},
        {"motorway with pedestrians",
         [](DbRoutingEdge& e) {
             e.m_motorway = true;
             e.m_pedestrians = true;
         },
         0x00, 0x30},
        {"no pedestrians flag", [](DbRoutingEdge& e) { e.m_pedestrians = false; }, 0x00, 0x18},
        {"toll tunnel timed, no through traffic",
         [](DbRoutingEdge& e) {
             e.m_tollRoad = true;
             e.m_tunnel = true;
             e.m_timeRestricted = true;
             e.m_throughTraffic = false;
         },
         0x00, 0xCC},
        {"season", [](DbRoutingEdge& e) { e.m_seasonRestricted = true; }, 0x00, 0x1C},
        {"octants train ferry",
         [](DbRoutingEdge& e) {
             e.m_octantA = 5;
             e.m_octantB = 3;
             e.m_train = true;
             e.m_ferry = true;
         },
         0xAF, 0x18},
    };
    for (const FlagCase& t : cases) {
        SCOPED_TRACE(t.name);
        auto c = OneEdge(t.setup);
        uint32_t size = 0;
        std::vector<uint8_t> b = Convert(c, size);
        ASSERT_NE(size, 0u);
        EXPECT_EQ(b[kSlot + 4], t.byte4);
        EXPECT_EQ(b[kSlot + 5], t.byte5);
        EXPECT_EQ(b[kSlot + 6], 0); // node A: node 0
        EXPECT_EQ(b[kSlot + 7], 1); // node B: node 1
        EXPECT_TRUE(Verify(c, b, size));
    }
}

TEST_F(RoutingClusterTest, FiveNodeChainLayout)
{
    // 0 - 1 - 2 - 3 - 4: G = 4, additional count at 138, edge array at 140 (4 edges, to 171), no
    // far nodes; node sizes 3, 4, 4, 4, 3 from 172.
    auto c = NewCluster(2, 300, 43);
    std::vector<dbReference<DbRoutingNode>> n;
    for (int i = 0; i < 5; ++i)
        n.push_back(NewNode(c));
    for (int i = 0; i < 4; ++i)
        NewEdge(c, n[size_t(i)], n[size_t(i) + 1]);
    uint32_t size = 0;
    std::vector<uint8_t> b = Convert(c, size);
    EXPECT_EQ(size, 190u);
    EXPECT_EQ(U16(b, 0), 140u);
    EXPECT_EQ(b[2], 4);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(b[4], 5);
    EXPECT_EQ(b[5], 43);
    EXPECT_EQ(U16(b, 6), 172u); // anchor 0: node 0
    EXPECT_EQ(U16(b, 8), 187u); // anchor 1: node 4
    EXPECT_EQ(U16(b, 10), 0u);  // anchors beyond stay 0
    EXPECT_EQ(b[134], 3);       // node 1 at 175
    EXPECT_EQ(b[135], 7);       // node 2 at 179
    EXPECT_EQ(b[136], 11);      // node 3 at 183
    EXPECT_EQ(b[137], 0);
    EXPECT_EQ(b[138], 0); // no additional clusters
    // Node 1: one near edge each side (edges 0 and 1), no matrix.
    EXPECT_EQ(b[175], 0x20);
    EXPECT_EQ(b[176], 0x00);
    EXPECT_EQ(b[177], 0);
    EXPECT_EQ(b[178], 1);
    // Node 4: edge 3 only.
    EXPECT_EQ(b[187], 0x10);
    EXPECT_EQ(b[189], 3);
    // Edge 2 runs from node 2 to node 3.
    EXPECT_EQ(b[140 + 16 + 6], 2);
    EXPECT_EQ(b[140 + 16 + 7], 3);
    EXPECT_TRUE(Verify(c, b, size));
}

TEST_F(RoutingClusterTest, FarNodesAreNumberedAsEdgesReachThem)
{
    // Cluster Y (layer 1, number 5) holds p and q; cluster X holds n0, an edge p -> q and an edge
    // n0 -> q. Far ids: (1 << 21 | 5) << 8 = 536872192 for p (index 0), +1 for q.
    auto x = NewCluster(0, 9);
    auto y = NewCluster(1, 5);
    auto p = NewNode(y);
    auto q = NewNode(y);
    auto n0 = NewNode(x);
    NewEdge(x, p, q);
    NewEdge(x, n0, q);
    uint32_t size = 0;
    std::vector<uint8_t> b = Convert(x, size);
    // N = 1, G = 1: edge array at 136, far nodes at 152 and 156, node 0 at 160 (one near edge).
    EXPECT_EQ(U16(b, 0), 136u);
    EXPECT_EQ(b[3], 2);
    EXPECT_EQ(b[136 + 5] & 0x03, 0x03); // edge 0: both ends far
    EXPECT_EQ(b[136 + 6], 0);
    EXPECT_EQ(b[136 + 7], 1);
    EXPECT_EQ(b[144 + 5] & 0x03, 0x01); // edge 1: A near, B far
    EXPECT_EQ(b[144 + 6], 0);
    EXPECT_EQ(b[144 + 7], 1); // q reuses far index 1
    EXPECT_EQ(U32(b, 152), 536872192u);
    EXPECT_EQ(U32(b, 156), 536872193u);
    EXPECT_EQ(U16(b, 6), 160u);
    EXPECT_EQ(b[160], 0x10);
    EXPECT_EQ(b[162], 1);
    EXPECT_EQ(size, 163u);
    EXPECT_TRUE(Verify(x, b, size));
}

TEST_F(RoutingClusterTest, ClusterWithoutNodesEndsAfterFarNodeTable)
{
    auto x = NewCluster(0, 9);
    auto y = NewCluster(0, 10);
    auto a = NewNode(y);
    auto b2 = NewNode(y);
    NewEdge(x, a, b2);
    uint32_t size = 0;
    std::vector<uint8_t> b = Convert(x, size);
    // N = 0: A at 134, edge array at 136, far nodes 144..151.
    EXPECT_EQ(U16(b, 0), 136u);
    EXPECT_EQ(size, 152u);
    EXPECT_EQ(U32(b, 144), 2560u); // (0 << 21 | 10) << 8
    EXPECT_EQ(U32(b, 148), 2561u);
    EXPECT_TRUE(Verify(x, b, size));
}

TEST_F(RoutingClusterTest, AdditionalClustersAndOutsideElements)
{
    auto x = NewCluster(0, 9);
    auto extra = NewCluster(7, 524287);
    DbRoutingCluster xc = LoadCluster(x);
    xc.m_additionalClustersForRouting.push_back(extra);
    update(x, xc);
    // An outside node keeps its target id.
    DbRoutingNode outside;
    outside.m_outside = true;
    outside.m_targetId = 0xE0001234u;
    auto o = insert(outside);
    auto a = NewNode(x);
    NewEdge(x, a, o);
    uint32_t size = 0;
    std::vector<uint8_t> b = Convert(x, size);
    // N = 1, G = 1: A at 135, cluster id at 136..138, 135 + 1 + 3 = 139 -> edge array at 140.
    EXPECT_EQ(b[135], 1);
    EXPECT_EQ(uint32_t(b[136]) | (uint32_t(b[137]) << 8) | (uint32_t(b[138]) << 16), 0xE7FFFFu);
    EXPECT_EQ(U16(b, 0), 140u);
    EXPECT_EQ(U32(b, 148), 0xE0001234u);
    EXPECT_TRUE(Verify(x, b, size));
}

TEST_F(RoutingClusterTest, MatrixRowWidthFollowsEdgeCount)
{
    struct Case {
        int edges;
        uint32_t nodeSize;
        uint32_t row0; // element 0 = 0x1FE as stored
    };
    const Case cases[] = {{8, 18, 0xFE}, {9, 29, 0x1FE}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.edges);
        auto c = NewCluster(0, uint8_t(t.edges));
        auto centre = NewNode(c);
        for (int i = 0; i < t.edges; ++i)
            NewEdge(c, centre, NewNode(c));
        SetMatrix(centre, 1, {0x1FE, 0x1FD});
        uint32_t size = 0;
        std::vector<uint8_t> b = Convert(c, size);
        ASSERT_NE(size, 0u);
        const uint32_t n = uint32_t(t.edges) + 1;
        const uint32_t node0 = OnBRoutingCluster::EdgeArrayOffsetFor(n, 0) + 8 * uint32_t(t.edges);
        EXPECT_EQ(U16(b, 6), node0);
        EXPECT_EQ(b[node0], uint8_t(t.edges << 4));
        EXPECT_EQ(b[node0 + 1], 0x20); // matrix type 1
        const uint32_t rows = node0 + 2 + uint32_t(t.edges);
        if (t.edges <= 8) {
            EXPECT_EQ(b[rows], 0xFE);
            EXPECT_EQ(b[rows + 1], 0xFD);
            EXPECT_EQ(b[rows + 2], 0xFF); // rows without an element allow every turn
        } else {
            EXPECT_EQ(U16(b, rows), 0x1FEu);
            EXPECT_EQ(U16(b, rows + 2), 0x1FDu);
            EXPECT_EQ(U16(b, rows + 4), 0xFFFFu);
        }
        // Node 1 follows node 0 directly.
        EXPECT_EQ(node0 + b[134], node0 + t.nodeSize);
        EXPECT_TRUE(Verify(c, b, size));
    }
}

TEST_F(RoutingClusterTest, StoredMatrixRowsAreTheDatabaseRows)
{
    // Bit i of row j allows the turn from meeting edge i into meeting edge j, in the cluster
    // database and in the record: row j is element j, copied. The matrices are asymmetric, so a
    // transposed copy would differ. Three meeting edges, rows of one byte.
    struct Case {
        const char* name;
        std::vector<int32_t> database;
        uint8_t stored[3];
        bool allowed[3][3]; // [from][into]
    };
    const Case cases[] = {
        {"every turn", {-1, -1, -1}, {0xFF, 0xFF, 0xFF}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
        {"from 0 into 2 forbidden", {-1, -1, -2}, {0xFF, 0xFF, 0xFE}, {{1, 1, 0}, {1, 1, 1}, {1, 1, 1}}},
        {"from 2 into 0 forbidden", {-5, -1, -1}, {0xFB, 0xFF, 0xFF}, {{1, 1, 1}, {1, 1, 1}, {0, 1, 1}}},
        {"from 1 into 0 and 2 forbidden", {-3, -1, -3}, {0xFD, 0xFF, 0xFD}, {{1, 1, 1}, {0, 1, 0}, {1, 1, 1}}},
        {"U-turns forbidden, row 2 missing", {-2, -3}, {0xFE, 0xFD, 0xFF}, {{0, 1, 1}, {1, 0, 1}, {1, 1, 1}}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        auto c = NewCluster(0, 9);
        auto centre = NewNode(c);
        for (int i = 0; i < 3; ++i)
            NewEdge(c, centre, NewNode(c));
        SetMatrix(centre, 1, t.database);
        uint32_t size = 0;
        std::vector<uint8_t> b = Convert(c, size);
        ASSERT_NE(size, 0u);
        const uint32_t node0 = OnBRoutingCluster::EdgeArrayOffsetFor(4, 0) + 8 * 3;
        const uint32_t rows = node0 + 2 + 3;
        for (uint32_t j = 0; j < 3; ++j)
            EXPECT_EQ(b[rows + j], t.stored[j]) << "row " << j;
        OnBRoutingCluster rc(b.data(), size);
        ASSERT_NE(rc.Node(0), nullptr);
        const OnBRoutingNode node(rc.Node(0));
        for (uint32_t from = 0; from < 3; ++from)
            for (uint32_t into = 0; into < 3; ++into)
                EXPECT_EQ(node.IsTurnAllowed(from, into), t.allowed[from][into]) << from << " into " << into;
        EXPECT_TRUE(Verify(c, b, size));
        // A row stored transposed (or otherwise changed) fails the verification, unless the
        // matrix is its own transposition.
        std::vector<uint8_t> transposed = b;
        for (uint32_t j = 0; j < 3; ++j) {
            uint8_t row = uint8_t(transposed[rows + j] & ~0x07);
            for (uint32_t k = 0; k < 3; ++k)
                if ((b[rows + k] >> j) & 1)
                    row = uint8_t(row | (1u << k));
            transposed[rows + j] = row;
        }
        const bool symmetric = std::equal(b.begin(), b.end(), transposed.begin());
        AllLog log;
        EXPECT_EQ(Verify(c, transposed, size), symmetric);
        EXPECT_EQ(log.Contains("ERROR: QVF Routing Cluster verification failed at Node: simple conn. matrix!"),
                  !symmetric);
    }
}

TEST_F(RoutingClusterTest, ElementIdentifiers)
{
    auto c = NewCluster(3, 77);
    auto a = NewNode(c);
    auto b = NewNode(c);
    auto d = NewNode(c);
    NewEdge(c, a, b);
    NewEdge(c, b, d);
    auto e2 = NewEdge(c, d, a);
    // (3 << 21 | 77) << 8 = 1610632448.
    EXPECT_EQ(RoutingClusterConverter::GetEdgeID(e2), 1610632450u);
    EXPECT_EQ(RoutingClusterConverter::GetNodeID(b), 1610632449u);
    DbRoutingEdge outside;
    outside.m_outside = true;
    outside.m_targetId = 77;
    EXPECT_EQ(RoutingClusterConverter::GetEdgeID(insert(outside)), 77u);
    // Not listed by its own cluster.
    DbRoutingEdge stray;
    stray.m_cluster = c;
    Asserts asserts;
    EXPECT_EQ(RoutingClusterConverter::GetEdgeID(insert(stray)), 0u);
    EXPECT_EQ(asserts.Count(), 1u);
}

struct UnstorableCase {
    const char* name;
    uint8_t matrixType;
    bool stored;
};

TEST_F(RoutingClusterTest, NodeGroupBeyond255BytesIsRefused)
{
    // Nodes 0-2 each meet 15 edges of another cluster: 2 + 60 bytes, plus 30 with a simple
    // matrix. Node 3 then lies 186 (fits) or 276 (does not fit) bytes behind node 0.
    const UnstorableCase cases[] = {{"no matrix", 0, true}, {"simple matrix", 1, false}};
    for (const UnstorableCase& t : cases) {
        SCOPED_TRACE(t.name);
        AllLog log;
        auto x = NewCluster(1, 40 + t.matrixType);
        auto y = NewCluster(1, 50 + t.matrixType);
        auto far = NewNode(y);
        std::vector<dbReference<DbRoutingEdge>> farEdges;
        for (int i = 0; i < 15; ++i)
            farEdges.push_back(NewEdge(y, far, far));
        for (int i = 0; i < 4; ++i) {
            auto n = NewNode(x);
            if (i == 3)
                continue;
            DbRoutingNode node = LoadNode(n);
            node.m_meetingEdges.assign(farEdges.begin(), farEdges.end());
            update(n, node);
            if (t.matrixType == 1)
                SetMatrix(n, 1, {});
        }
        uint32_t size = 0;
        std::vector<uint8_t> b = Convert(x, size);
        EXPECT_EQ(size != 0, t.stored);
        const std::string line = "ERROR: Routing cluster layer 1 cluster " + std::to_string(40 + t.matrixType) +
                                 " cannot be stored: node offset beyond its group's 255 bytes!";
        EXPECT_EQ(log.Contains(line), !t.stored);
        if (t.stored) {
            EXPECT_EQ(b[136], 186);
        }
    }
}

TEST_F(RoutingClusterTest, PenaltyMatrixAndOverfullNodesAreRefused)
{
    AllLog log;
    Asserts asserts;
    auto c = NewCluster(0, 3);
    auto a = NewNode(c);
    auto b = NewNode(c);
    NewEdge(c, a, b);
    SetMatrix(a, 2, {});
    uint32_t size = 0;
    Convert(c, size);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(log.Contains("ERROR: Routing cluster layer 0 cluster 3 cannot be stored: connection matrix type other "
                             "than none or simple!"));
    EXPECT_GE(asserts.Count(), 1u);

    // Sixteen near edges at one node (the import never makes them).
    auto d = NewCluster(0, 4);
    auto hub = NewNode(d);
    for (int i = 0; i < 16; ++i) {
        auto leaf = NewNode(d);
        NewEdge(d, leaf, hub);
    }
    Convert(d, size);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(log.Contains("ERROR: Too many near edges (16) meeting one routing node!"));
}

struct TamperCase {
    size_t pos;
    uint8_t xorMask;
    const char* label;
};

TEST_F(RoutingClusterTest, VerificationNamesTheField)
{
    // The five-node chain: edge array at 140, node 1 at 175.
    const TamperCase cases[] = {
        {5, 0x01, "country code"},
        {140 + 4, 0x20, "Edge: octant A"},
        {140 + 4, 0x04, "Edge: octant B"},
        {140 + 4, 0x02, "Edge: train"},
        {140 + 5, 0x80, "Edge: toll road"},
        {140 + 5, 0x08, "Edge: pedestrians"},
        {140 + 5, 0x04, "Edge: time/season"},
        {140 + 1, 0x01, "Edge: length"},
        {140 + 7, 0x02, "Edge: node B"},
        {176, 0x80, "Node: virtual"},
        {176, 0x20, "Node: connection matrix type"},
        {177, 0x04, "Node: edge refence"},
    };
    auto c = NewCluster(2, 300, 43);
    std::vector<dbReference<DbRoutingNode>> n;
    for (int i = 0; i < 5; ++i)
        n.push_back(NewNode(c));
    for (int i = 0; i < 4; ++i)
        NewEdge(c, n[size_t(i)], n[size_t(i) + 1]);
    uint32_t size = 0;
    const std::vector<uint8_t> clean = Convert(c, size);
    ASSERT_EQ(size, 190u);
    for (const TamperCase& t : cases) {
        SCOPED_TRACE(t.label);
        AllLog log;
        std::vector<uint8_t> b = clean;
        b[t.pos] ^= t.xorMask;
        EXPECT_FALSE(Verify(c, b, size));
        EXPECT_TRUE(log.Contains(std::string("ERROR: QVF Routing Cluster verification failed at ") + t.label + "!"));
    }
    std::vector<uint8_t> b = clean;
    EXPECT_TRUE(Verify(c, b, size));
}

} // namespace

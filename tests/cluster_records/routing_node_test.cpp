// Routing nodes and their turn matrices, clusters, lanes and directed edges.

#include <gtest/gtest.h>

#include <cmath>

#include "ClusterTestDb.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbLaneInfo.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DirectedRoutingEdge.h"
#include "tests/gdf_builder/GDFBuilder.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

class RoutingNodeTest : public ClusterDbTestBase {
protected:
    // A stored edge between two nodes with both speeds given (0 = closed in that direction).
    dbReference<DbRoutingEdge> Road(dbReference<DbRoutingNode> a, dbReference<DbRoutingNode> b, uint8_t speedAB = 50,
                                    uint8_t speedBA = 50, dbReference<DbRoutingEdge> cloneOf = {},
                                    dbReference<DbRoutingCluster> cluster = {}, int64_t lineFeature = 0)
    {
        // The edge is stored with its end nodes, but the nodes' own lists of meeting edges are not
        // touched; tests that need them fill them with WithEdges and update.
        DbRoutingEdge e;
        e.m_nodeA = a;
        e.m_nodeB = b;
        e.m_avgSpeedAtoB = speedAB;
        e.m_avgSpeedBtoA = speedBA;
        e.m_cloneOf = cloneOf;
        e.m_cluster = cluster;
        // Line feature 0 means that the edge gets no guidance edge at all.
        if (lineFeature != 0) {
            GuidanceSpec g{{C(0, 0), C(1, 1)}, lineFeature};
            e.m_guidanceEdges.push_back(Guidance(g));
        }
        return insert(e);
    }
    // Builds a node in memory. The place of an edge in the argument becomes its index in the turn
    // matrix, and the caller stores the node if a stored one is needed.
    static DbRoutingNode WithEdges(const std::vector<dbReference<DbRoutingEdge>>& edges)
    {
        DbRoutingNode n;
        for (const auto& e : edges)
            n.AddMeetingEdge(e);
        return n;
    }
    // The matrix words are signed; the cast lets them be compared with hexadecimal patterns. Word
    // i belongs to the leaving edge i, and bit k in it to the arriving edge k.
    static std::vector<uint32_t> Words(const DbRoutingNode& n)
    {
        std::vector<uint32_t> w;
        for (int32_t x : n.m_simpleConnectionMatrix)
            w.push_back(uint32_t(x));
        return w;
    }
};

TEST_F(RoutingNodeTest, Defaults)
{
    DbRoutingNode n;
    EXPECT_EQ(n.m_connectionMatrixType, 0);
    EXPECT_EQ(n.m_manoeuvre, 0xFF);
    EXPECT_EQ(n.m_sourceType, 2);
    EXPECT_TRUE(n.m_cluster.isNull());
    DbLaneInfo lanes;
    EXPECT_EQ(lanes.m_laneMaskAB, 0);
    DbRoutingCluster c(3, 77, 49, true, 5);
    EXPECT_EQ(c.m_layer, 3);
    EXPECT_EQ(c.m_clusterNumber, 77);
    EXPECT_EQ(c.m_countryCode, 49);
    EXPECT_TRUE(c.m_drivingSideLeft);
    EXPECT_EQ(c.m_exportZone, 5);
    EXPECT_TRUE(c.m_routingEdges.empty() && c.m_routingNodes.empty());
}

TEST_F(RoutingNodeTest, ConnectionMatrices)
{
    DbRoutingNode n =
        WithEdges({dbReference<DbRoutingEdge>(1), dbReference<DbRoutingEdge>(2), dbReference<DbRoutingEdge>(3)});
    // A new simple matrix allows every turn: all 32 bits are set, also those beyond the three
    // edges.
    n.CreateConnectionMatrix(1);
    EXPECT_EQ(n.m_connectionMatrixType, 1);
    EXPECT_EQ(Words(n), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
    // From edge 0 into edge 2 is bit 0 of word 2, giving 0xFFFFFFFE. The opposite turn below is
    // bit 2 of word 0, giving 0xFFFFFFFB.
    n.ForbidConnection(0, 2);
    EXPECT_EQ(Words(n), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE}));
    n.ForbidConnection(2, 0);
    EXPECT_EQ(Words(n)[0], 0xFFFFFFFBu);
    n.CreateConnectionMatrix(2); // a matrix exists: nothing changes
    EXPECT_EQ(n.m_connectionMatrixType, 1);
    EXPECT_TRUE(n.m_penaltyConnectionMatrix.empty());

    DbRoutingNode p = WithEdges({dbReference<DbRoutingEdge>(1), dbReference<DbRoutingEdge>(2)});
    p.CreateConnectionMatrix(2);
    EXPECT_EQ(p.m_connectionMatrixType, 2);
    ASSERT_EQ(p.m_penaltyConnectionMatrix.size(), 2u);
    for (const auto& row : p.m_penaltyConnectionMatrix) {
        ASSERT_EQ(row.size(), 2u);
        for (const DbConnectionPenalty& c : row) {
            EXPECT_EQ(c.m_length, 0);
            EXPECT_EQ(c.m_speedLimit, 15);
        }
    }
    Asserts a;
    // A turn can be forbidden this way only in the simple matrix; with a penalty matrix the call
    // reports an assertion.
    p.ForbidConnection(0, 1);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingNode", 293));
    DbRoutingNode q = WithEdges({dbReference<DbRoutingEdge>(1)});
    q.CreateConnectionMatrix(3);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingNode", 178));
    EXPECT_EQ(q.m_connectionMatrixType, 0);
    // The node has no matrix yet, so the call first creates a simple one. Index 1 is then out of
    // range for a single edge, which is reported, and the word stays untouched.
    q.ForbidConnection(0, 1);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingNode", 288));
    EXPECT_EQ(q.m_connectionMatrixType, 1); // created by the forbid
    EXPECT_EQ(Words(q), (std::vector<uint32_t>{0xFFFFFFFF}));
    EXPECT_EQ(a.Count(), 3u);
}

TEST_F(RoutingNodeTest, ConnectionsFollowSpeedsAndMatrix)
{
    auto n = Node(), m = Node(10, 0), k = Node(0, 10);
    // Speeds towards and away from n decide, the matrix only where it exists.
    const struct {
        bool arrivingAtB; // arriving edge runs m -> n (else n -> m)
        uint8_t arrAB, arrBA;
        bool leavingAtA; // leaving edge runs n -> k (else k -> n)
        uint8_t leaveAB, leaveBA;
        bool forbid;
        bool allowed;
    } cases[] = {
        {true, 50, 50, true, 50, 50, false, true},
        {true, 0, 50, true, 50, 50, false, false},  // cannot drive m -> n
        {false, 50, 0, true, 50, 50, false, false}, // cannot drive m -> n (edge n -> m, no B->A)
        {false, 0, 50, true, 50, 50, false, true},
        {true, 50, 50, true, 0, 50, false, false},  // cannot leave n -> k
        {true, 50, 50, false, 50, 0, false, false}, // edge k -> n, no B->A
        {true, 50, 50, false, 0, 50, false, true},
        {true, 50, 50, true, 50, 50, true, false}, // forbidden in the matrix
    };
    for (const auto& c : cases) {
        auto in = c.arrivingAtB ? Road(m, n, c.arrAB, c.arrBA) : Road(n, m, c.arrAB, c.arrBA);
        auto out = c.leavingAtA ? Road(n, k, c.leaveAB, c.leaveBA) : Road(k, n, c.leaveAB, c.leaveBA);
        DbRoutingNode node = WithEdges({in, out});
        if (c.forbid)
            node.ForbidConnectionByEdges(in, out);
        // The node in memory does not know its own reference, so n is passed along to tell which
        // end of each edge lies here. The arriving edge has index 0 and the leaving one index 1.
        EXPECT_EQ(node.IsConnectionAllowed(n, 0, 1), c.allowed);
        EXPECT_EQ(node.IsConnectionAllowedByEdges(n, in, out), c.allowed);
    }
    // A loop edge at n is tested against both speeds in each role.
    auto loop = Road(n, n, 50, 0);
    DbRoutingNode node = WithEdges({loop, loop});
    EXPECT_FALSE(node.IsConnectionAllowed(n, 0, 1));
    Asserts a;
    EXPECT_FALSE(node.IsConnectionAllowedByEdges(n, dbReference<DbRoutingEdge>(99), loop));
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingNode", 277));
    node.ForbidConnectionByEdges(loop, dbReference<DbRoutingEdge>(99));
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingNode", 288));
    EXPECT_GE(a.Count(), 2u);
}

TEST_F(RoutingNodeTest, ForbidIntoCloneExceptOne)
{
    auto n = Node(), x = Node(1, 1);
    auto a = Road(x, n), b = Road(n, x);
    auto c = Road(n, x, 50, 50, b), d = Road(n, x, 50, 50, b);
    DbRoutingNode node = WithEdges({a, b, c, d});
    // Forbids the turn from a into b and into every clone of b except c. The edges a, b, c, d have
    // the indices 0 to 3, so words 1 and 3 change while word 2 belongs to c.
    node.ForbidConnectionWithClones(a, b, c);
    // Bit 0 (from a) cleared in the words of b and d only.
    EXPECT_EQ(Words(node), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFE}));
    Asserts as;
    // An arriving edge that does not meet at the node ends the call with a single report.
    node.ForbidConnectionWithClones(dbReference<DbRoutingEdge>(77), b, c);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingNode", 336));
    EXPECT_EQ(as.Count(), 1u);
}

TEST_F(RoutingNodeTest, CopyConnectionsToAClone)
{
    DbRoutingNode none = WithEdges({dbReference<DbRoutingEdge>(1), dbReference<DbRoutingEdge>(2)});
    Asserts a;
    // Without a matrix every turn is allowed for the clone as well, so there is nothing to copy
    // and no reason to create one.
    none.CopyConnections(dbReference<DbRoutingEdge>(1), dbReference<DbRoutingEdge>(2));
    EXPECT_EQ(none.m_connectionMatrixType, 0);
    EXPECT_EQ(a.Count(), 0u);

    // Edges 0 (from), 1, 2 (the clone of 0). From 0 one may not turn into 1 nor make a u-turn;
    // 1 may not turn into 0.
    DbRoutingNode n =
        WithEdges({dbReference<DbRoutingEdge>(1), dbReference<DbRoutingEdge>(2), dbReference<DbRoutingEdge>(3)});
    n.ForbidConnection(0, 1);
    n.ForbidConnection(0, 0);
    n.ForbidConnection(1, 0);
    // The clone takes over the limits of its origin in both roles: as leaving edge through its
    // word, and as arriving edge through its bit in all words.
    n.CopyConnections(dbReference<DbRoutingEdge>(1), dbReference<DbRoutingEdge>(3));
    // word 2 = word 0 (0xFFFFFFFC); bit 2 cleared in every word k where bit 0 is clear: words 0 and 1;
    // word 0 bit 0 clear: bit 2 of word 2 cleared.
    EXPECT_EQ(Words(n), (std::vector<uint32_t>{0xFFFFFFF8, 0xFFFFFFFA, 0xFFFFFFF8}));

    DbRoutingNode penalty = WithEdges({dbReference<DbRoutingEdge>(1), dbReference<DbRoutingEdge>(2)});
    penalty.CreateConnectionMatrix(2);
    // The copy works on the simple matrix only, so a penalty matrix is reported.
    penalty.CopyConnections(dbReference<DbRoutingEdge>(1), dbReference<DbRoutingEdge>(2));
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingNode", 369));
    n.CopyConnections(dbReference<DbRoutingEdge>(1), dbReference<DbRoutingEdge>(9));
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingNode", 380));
}

TEST_F(RoutingNodeTest, FindEdgeWithLineFeatureSkipsClones)
{
    auto n = Node(), x = Node(5, 5);
    auto original = Road(n, x, 50, 50, {}, {}, 4242);
    auto clone = Road(n, x, 50, 50, original, {}, 4242);
    auto other = Road(n, x, 50, 50, {}, {}, 4343);
    // The clone stands first and carries the same line feature, so a search that did not skip
    // clones would return 0 and not 2.
    DbRoutingNode node = WithEdges({clone, other, original});
    EXPECT_EQ(node.FindEdgeWithLineFeature(4242), 2);
    EXPECT_EQ(node.FindEdgeWithLineFeature(4343), 1);
    EXPECT_EQ(node.FindEdgeWithLineFeature(1), -1);
}

TEST_F(RoutingNodeTest, OrderMeetingEdgesByClusterMovesTheMatrixAlong)
{
    auto own = insert(DbRoutingCluster(0, 1, 49, false, 5));
    auto foreign = insert(DbRoutingCluster(0, 2, 49, false, 5));
    auto n = Node(), o = Node(1, 1);
    auto x1 = Road(n, o, 50, 50, {}, own), y1 = Road(n, o, 50, 50, {}, foreign), x2 = Road(n, o, 50, 50, {}, own);
    auto y2 = Road(n, o, 50, 50, {}, foreign), y3 = Road(n, o, 50, 50, {}, foreign);
    DbRoutingNode node = WithEdges({x1, y1, x2, y2, y3});
    node.m_cluster = own;
    node.ForbidConnectionByEdges(x1, y1); // old (0 -> 1)
    node.ForbidConnectionByEdges(y3, x2); // old (4 -> 2)
    // Edges of the node's own cluster are placed from the front and the others from the back. So
    // x1 and x2 go to 0 and 1, while y1, y2 and y3 go to 4, 3 and 2, which reverses their order.
    node.OrderMeetingEdgesByCluster();
    EXPECT_EQ(node.m_meetingEdges, (dbArray<dbReference<DbRoutingEdge>>{x1, x2, y3, y2, y1}));
    // x1 is now 0, y1 4, y3 2, x2 1: bit 0 of word 4 and bit 2 of word 1 are clear.
    EXPECT_EQ(Words(node), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFB, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE}));
    EXPECT_FALSE(node.IsConnectionAllowedByEdges(n, x1, y1));
    EXPECT_FALSE(node.IsConnectionAllowedByEdges(n, y3, x2));
    EXPECT_TRUE(node.IsConnectionAllowedByEdges(n, y1, x1));

    DbRoutingNode p = WithEdges({y1, x1});
    p.m_cluster = own;
    p.CreateConnectionMatrix(2);
    // The entry must follow its pair of edges: y1 moves from 0 to 1 and x1 from 1 to 0, so [0][1]
    // becomes [1][0].
    p.m_penaltyConnectionMatrix[0][1].m_length = 7; // (y1, x1)
    p.OrderMeetingEdgesByCluster();
    EXPECT_EQ(p.m_meetingEdges, (dbArray<dbReference<DbRoutingEdge>>{x1, y1}));
    EXPECT_EQ(p.m_penaltyConnectionMatrix[1][0].m_length, 7);
    EXPECT_EQ(p.m_penaltyConnectionMatrix[0][1].m_length, 0);

    Asserts a;
    // This node has no cluster, so there is nothing to order by and the call reports it.
    DbRoutingNode lost = WithEdges({x1});
    lost.OrderMeetingEdgesByCluster();
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingNode", 211));
    EXPECT_EQ(a.Count(), 1u);
}

TEST_F(RoutingNodeTest, ClusterLimitsAndRectangle)
{
    DbRoutingCluster c(1, 5, 49, false, 3);
    DbRoutingNode node;
    node.m_coord = C(7, 8);
    auto nodeRef = insert(node);
    // Setting index 2 in an empty list makes it three long, with null references in front.
    ASSERT_TRUE(c.SetNode(node, nodeRef, 2));
    EXPECT_EQ(c.m_rect, dbRectangle(7, 8, 7, 8));
    EXPECT_EQ(c.m_routingNodes, (dbArray<dbReference<DbRoutingNode>>{{}, {}, nodeRef}));
    EXPECT_EQ(c.GetNodeIndex(nodeRef), 2);
    DbRoutingEdge edge;
    edge.m_rect = dbRectangle(20, 20, 30, 40);
    auto edgeRef = insert(edge);
    dbCursor<DbRoutingEdge> cursor;
    ASSERT_TRUE(cursor.at(edgeRef) != nullptr);
    // Here the edge and its rectangle come from the record the cursor stands on; another overload
    // takes the record and its reference.
    ASSERT_TRUE(c.AddEdge(cursor));
    EXPECT_EQ(c.m_rect, dbRectangle(20, 20, 30, 40)); // the first edge replaces the node's point
    ASSERT_TRUE(c.SetNode(node, nodeRef, 0));
    EXPECT_EQ(c.m_rect, dbRectangle(7, 8, 30, 40));
    edge.m_rect = dbRectangle(0, 50, 1, 60);
    // The list grows to four entries. The rectangle takes x 0 and y 60 from the new edge and keeps
    // y 8 and x 30 from before. The same reference now stands at 0 and 3, and the search returns
    // the lower place.
    ASSERT_TRUE(c.SetEdge(edge, edgeRef, 3));
    EXPECT_EQ(c.m_rect, dbRectangle(0, 8, 30, 60));
    EXPECT_EQ(c.GetEdgeIndex(edgeRef), 0);
    EXPECT_EQ(c.GetEdgeIndex(dbReference<DbRoutingEdge>(99)), -1);
    EXPECT_EQ(c.m_routingEdges.size(), 4u);

    Asserts a;
    // A list holds at most 255 entries, so 254 is the last usable index. A refused call leaves the
    // list at its old length.
    EXPECT_FALSE(c.SetEdge(edge, edgeRef, 255));
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingCluster", 120));
    EXPECT_FALSE(c.SetNode(node, nodeRef, 300));
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingCluster", 144));
    EXPECT_EQ(c.m_routingEdges.size(), 4u);
    EXPECT_EQ(c.m_routingNodes.size(), 3u);

    DbRoutingCluster full;
    // The same reference is added again and again, which works because the lists do not look for
    // duplicates.
    for (int i = 0; i < 255; ++i) {
        ASSERT_TRUE(full.AddEdge(edge, edgeRef));
        ASSERT_TRUE(full.AddNode(nodeRef));
    }
    EXPECT_FALSE(full.AddEdge(edge, edgeRef));
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingCluster", 106));
    EXPECT_FALSE(full.AddNode(nodeRef));
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingCluster", 136));
    EXPECT_EQ(full.m_routingEdges.size(), 255u);
    EXPECT_EQ(full.m_routingNodes.size(), 255u);
    EXPECT_EQ(a.Count(), 4u);
}

TEST(LaneInfo, LaneCount)
{
    // The count is the position of the highest lane used in either direction, not the number of
    // set bits: 0x00F0 with 0x0001 has five bits set, but its highest is bit 7, so there are 8
    // lanes.
    const struct {
        uint16_t ab, ba;
        uint32_t count;
    } cases[] = {{0, 0, 0}, {0x0005, 0x0002, 3}, {0x0001, 0, 1}, {0, 0x8000, 16}, {0x00F0, 0x0001, 8}};
    for (const auto& c : cases) {
        DbLaneInfo l;
        l.m_laneMaskAB = c.ab;
        l.m_laneMaskBA = c.ba;
        EXPECT_EQ(l.GetLaneCount(), c.count);
    }
}

TEST_F(RoutingNodeTest, DirectedEdgesAtAJunction)
{
    // Junction j with: in (w -> j), out (j -> e, one way), back (n -> j, closed towards j),
    // clone (clone of out), and a u-turn allowed by the matrix.
    auto j = Node(0, 0), w = Node(-10, 0), e = Node(10, 0), nn = Node(0, 10);
    auto in = Road(w, j), out = Road(j, e, 50, 0), back = Road(nn, j, 0, 50);
    auto clone = Road(j, e, 50, 0, out);
    DbRoutingNode junction = WithEdges({in, out, back, clone});
    // Road did not enter the edges at the nodes, and the searches below read stored nodes, so each
    // node is written back with its list.
    update(j, junction);
    DbRoutingNode west = WithEdges({in});
    update(w, west);
    DbRoutingNode east = WithEdges({out, clone});
    update(e, east);
    DbRoutingNode north = WithEdges({back});
    update(nn, north);

    VyArrayExtL<DirectedRoutingEdge> succ;
    // The second argument is 1 for travel from A to B and 0 for the opposite way. Neither the
    // clone nor the arriving edge itself is returned, although their speeds would allow leaving j
    // on them.
    EXPECT_EQ(DirectedRoutingEdge(in, 1).GetSuccessors(succ), 2);
    EXPECT_EQ(succ[0], DirectedRoutingEdge(out, 1));
    EXPECT_EQ(succ[1], DirectedRoutingEdge(back, 0)); // j is back's node B
    VyArrayExtL<DirectedRoutingEdge> pred;
    EXPECT_EQ(DirectedRoutingEdge(out, 1).GetPredecessors(pred), 1); // back cannot be driven into j
    EXPECT_EQ(pred[0], DirectedRoutingEdge(in, 1));
    VyArrayExtL<DirectedRoutingEdge> none;
    EXPECT_EQ(DirectedRoutingEdge(out, 0).GetSuccessors(none), 0); // out cannot be driven towards j

    junction.ForbidConnectionByEdges(in, back);
    update(j, junction);
    VyArrayExtL<DirectedRoutingEdge> fewer;
    fewer.Add(DirectedRoutingEdge(clone, 1)); // the array is appended to
    // The result counts the whole array: the entry that was already there plus the one successor
    // left after the ban on the turn into back.
    EXPECT_EQ(DirectedRoutingEdge(in, 1).GetSuccessors(fewer), 2);
    EXPECT_EQ(fewer[1], DirectedRoutingEdge(out, 1));

    // The node of a directed edge is the one it starts from: w when driven from A to B, j when
    // driven back.
    EXPECT_EQ(DirectedRoutingEdge(in, 1).GetNode(), w);
    EXPECT_EQ(DirectedRoutingEdge(in, 0).GetNode(), j);
}

TEST_F(RoutingNodeTest, DirectedAnglesAndBearings)
{
    DbRoutingEdge e = Edge({{{C(0, 0), C(0, 10)}}, {{C(0, 10), C(10, 10)}}});
    auto r = insert(e);
    // From (0, 0) the point (0, 10) lies within 15, but the next one is 20 along the line, so
    // north decides. From the other end the first step leads from (10, 10) to (0, 10), due west.
    EXPECT_NEAR(DirectedRoutingEdge(r, 1).GetDirectionAngle(15), 0.0, 1e-9);
    EXPECT_NEAR(DirectedRoutingEdge(r, 0).GetDirectionAngle(15), 1.5 * kPi, 1e-9);
    // The bearing is taken from the point where the directed edge starts: (0, 0) when driven
    // forward, (10, 10) when driven back. So the target (10, 0) lies due south for the backward
    // edge.
    const struct {
        uint8_t forward;
        int32_t x, y;
        double bearing;
    } cases[] = {{1, 0, 5, 0.0}, {1, 5, 0, 0.5 * kPi}, {1, -5, 5, 1.75 * kPi}, {0, 10, 0, kPi}, {0, 0, 10, 1.5 * kPi}};
    for (const auto& c : cases)
        EXPECT_NEAR(DirectedRoutingEdge(r, c.forward).GetBearingTo(c.x, c.y), c.bearing, 1e-9);
    Asserts a;
    // The target is the starting point itself, which has no bearing: one assertion is raised and
    // 0.5 pi is returned.
    EXPECT_NEAR(DirectedRoutingEdge(r, 1).GetBearingTo(0, 0), 0.5 * kPi, 1e-12);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DirectedRoutingEdge", 210));
    EXPECT_EQ(a.Count(), 1u);
}

TEST_F(RoutingNodeTest, NodeOfAGdfJunction)
{
    const std::string gdfPath = path + ".gdf";
    GDFBuilder b(GDFBuilder::TeleAtlas);
    auto n1 = b.Node(120, -40), n2 = b.Node(5, 5);
    auto junction = b.Point(4120, {n1});
    auto twoNodes = b.Point(4120, {n1, n2});
    // Gives the node a rectangle with an extent, from (5, 5) to (6, 7), where a junction is
    // expected to be a single point.
    b.EditNode(n2).m_rect = dbRectangle(5, 5, 6, 7);
    auto wide = b.Point(4120, {n2});
    b.WriteFile(gdfPath);
    ProDatabase& gdf = ProDatabase::GDF();
    ASSERT_TRUE(gdf.open(gdfPath, dbReadOnly));
    gdf.BindRecordClasses();
    DbPointFeature p;
    ASSERT_TRUE(load(junction, p));
    Asserts a;
    // The constructor fetches the coordinates through the point feature, so the GDF database has
    // to be open at this moment.
    DbRoutingNode node(p);
    EXPECT_EQ(node.m_coord.m_x, 120);
    EXPECT_EQ(node.m_coord.m_y, -40);
    // The cast to 64 bits must come before the shift, since shifting a 32-bit int by 32 is
    // undefined.
    EXPECT_EQ(node.m_sourceId, (int64_t(1) << 32) | 1);
    EXPECT_EQ(node.m_sourceType, 0);
    EXPECT_EQ(node.m_manoeuvre, 0xFF);
    EXPECT_EQ(a.Count(), 0u);
    ASSERT_TRUE(load(twoNodes, p));
    DbRoutingNode two(p);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingNode", 87));
    ASSERT_TRUE(load(wide, p));
    DbRoutingNode w(p);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingNode", 92));
    EXPECT_EQ(a.Count(), 3u);
    // Despite the report the node gets a position, the lower corner of the rectangle.
    EXPECT_EQ(w.m_coord.m_x, 5);
    // ProDatabase::GDF returns one shared object, so it is closed here to leave it free for other
    // tests, and before its file is removed.
    gdf.close();
    std::remove(gdfPath.c_str());
}
} // namespace

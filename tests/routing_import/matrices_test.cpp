// Connection matrices and complex prohibited manoeuvres on networks written by the test handler;
// bans are proven by searching routes over the written matrices.

#include <gtest/gtest.h>

#include <functional>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "Import/RoutingGuidanceFI/DivideAndConquerClusterer.h"
#include "RoutingSearch.h"
#include "RoutingTestDb.h"
#include "TestNetwork.h"
#include "TestRoutingHandlerFD.h"
#include "tests/common/AllRecords.h"

namespace {
// Writes small road networks with prohibited manoeuvres into a GDF database, runs the import steps
// up to the finished connection matrices, and checks the bans on the result. The tests describe
// roads and relationships in a builder, and Build turns them into routing edges, nodes, clusters
// and matrices. The longer bans are proven by searching routes, because they are kept by clone
// edges and not by one bit at one node. Bans at a single junction are read straight from its
// matrix. The expected clone counts and log lines pin down how bans are merged, skipped or
// refused.
typedef dbReference<DbRoutingEdge> EdgeRef;
typedef dbReference<DbRoutingNode> NodeRef;

// The map is keyed by the id of the GDF line record, so this works only after Build has created
// the roads.
EdgeRef EdgeOf(const dbReference<DbLineFeature>& line)
{
    EdgeRef e;
    DbRoutingEdgeMap::Find(int32_t(line.getOid()), e);
    return e;
}
NodeRef NodeOf(const dbReference<DbPointFeature>& point)
{
    NodeRef n;
    DbRoutingNodeMap::Find(int32_t(point.getOid()), n);
    return n;
}
int CountClones()
{
    int n = 0;
    for (const DbRoutingEdge& e : qvftest::AllRecords<DbRoutingEdge>())
        n += e.IsClone() ? 1 : 0;
    return n;
}

class MatricesTest : public RoutingDbTest {
protected:
    // Writes the network and runs roads, step 1, clusters and step 2.
    void Build(GDFBuilder& b)
    {
        // The order matters: step 1 needs the roads, the clusterer runs over the edges as step 1
        // left them, clones included, and step 2 finishes the matrices once the clusters exist.
        OpenGdf(b, {1});
        WriteClusterConfig(1);
        handler->roads = roads;
        handler->CreateRoadsAndFerries();
        handler->CreateConnectionMatricesStep1();
        DivideAndConquerClusterer clusterer;
        clusterer.SetIDProvider(&ranges);
        // A failed assertion leaves Build alone, not the calling test, which then goes on without
        // step 2.
        ASSERT_TRUE(clusterer.Run());
        handler->CreateConnectionMatricesStep2();
    }
    // Speeds and ramp flags by line record id, for roads that differ from the default; to be
    // filled before Build hands them to the handler.
    std::map<oid_t, TestRoad> roads;
    std::unique_ptr<TestRoutingHandlerFD> handler = std::make_unique<TestRoutingHandlerFD>();
    TestRanges ranges;
};

// Each ban must stop its exact sequence of edges while the end edge stays reachable by another
// way. A ban that blocked too much would fail the second check.
TEST_F(MatricesTest, BansProvenByRouting)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    TestNetwork net(b);
    // A grid of 4 x 3 junctions, 1000 apart; H[i][j] runs east from (i, j), V[i][j] north.
    dbReference<DbPointFeature> P[4][3];
    dbReference<DbLineFeature> H[3][3], V[4][2];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            P[i][j] = net.Junction(i * 1000, j * 1000);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            H[i][j] = net.Road(P[i][j], P[i + 1][j]);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j)
            V[i][j] = net.Road(P[i][j], P[i][j + 1]);
    auto L = [](const dbReference<DbLineFeature>& l) { return GDFBuilder::Part(l); };
    auto J = [](const dbReference<DbPointFeature>& p) { return GDFBuilder::Part(p); };
    // The order of travel: start edge, the junction where it is left, the edges between, and the
    // end edge. The same order makes up the parts of the relationship.
    struct Ban {
        dbReference<DbLineFeature> start;
        dbReference<DbPointFeature> via;
        std::vector<dbReference<DbLineFeature>> middle;
        dbReference<DbLineFeature> end;
        uint16_t code;
    };
    // The first ban is settled at one junction, which leaves five complex ones. The four-part ban
    // clones H[1][1], the five-part ban H[1][2] and H[2][2], and the last one V[0][1], which makes
    // 4 clones. The two bans in between reuse clones that exist already and count as merged.
    const std::vector<Ban> bans = {
        {H[0][0], P[1][0], {}, V[1][0], 2103},                 // three parts: one junction
        {H[0][1], P[1][1], {H[1][1]}, V[2][1], 2103},          // four parts
        {H[0][2], P[1][2], {H[1][2], H[2][2]}, V[3][1], 2101}, // five parts
        {H[0][1], P[1][1], {H[1][1]}, V[2][0], 2103},          // shares the clone of the four-part ban
        {H[0][2], P[1][2], {H[1][2]}, V[2][1], 2103},          // a prefix of the five-part ban
        {H[0][1], P[0][1], {V[0][1]}, H[0][2], 2101},          // the same start edge through its other end
    };
    for (const Ban& ban : bans) {
        std::vector<DbFeaturePart> parts{L(ban.start), J(ban.via)};
        for (const auto& m : ban.middle)
            parts.push_back(L(m));
        parts.push_back(L(ban.end));
        b.Relationship(ban.code, parts);
    }
    // A relationship of another code is no ban.
    b.Relationship(1000, {L(H[2][0]), J(P[3][0]), L(V[3][0])});
    AllLog log;
    Asserts a;
    Build(b);
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_TRUE(log.Contains("5 Complex prohibited manoeuvres (2 merged) created 4 clone edges.")) << log.lines.size();
    EXPECT_EQ(CountClones(), 4);
    // The matrix builder is gone after step 2, so nothing can be added to the matrices through it.
    EXPECT_EQ(handler->GetConnectionMatrixBuilder(), nullptr); // step 2 deleted it

    for (size_t k = 0; k < bans.size(); ++k) {
        SCOPED_TRACE(k);
        const Ban& ban = bans[k];
        // The sequence is given in the edges of the original roads; the clones are not named here.
        std::vector<EdgeRef> sequence{EdgeOf(ban.start)};
        for (const auto& m : ban.middle)
            sequence.push_back(EdgeOf(m));
        sequence.push_back(EdgeOf(ban.end));
        const SearchResult r = SearchRoutes(EdgeOf(ban.start), NodeOf(ban.via), sequence, EdgeOf(ban.end));
        EXPECT_FALSE(r.madeSequence);
        EXPECT_TRUE(r.reachedTarget);
    }
    // The turn of the other code stays open.
    const SearchResult open =
        SearchRoutes(EdgeOf(H[2][0]), NodeOf(P[3][0]), {EdgeOf(H[2][0]), EdgeOf(V[3][0])}, EdgeOf(V[3][0]));
    EXPECT_TRUE(open.madeSequence);
    // Leaving the chains elsewhere stays possible: from the four-part start straight on east.
    const SearchResult on = SearchRoutes(EdgeOf(H[0][1]), NodeOf(P[1][1]),
                                         {EdgeOf(H[0][1]), EdgeOf(H[1][1]), EdgeOf(H[2][1])}, EdgeOf(H[2][1]));
    EXPECT_TRUE(on.madeSequence);
}

// A node takes at most 15 meeting edges. With 14 spokes the clone is the 15th and the ban is kept;
// with 15 it would be the 16th, so the ban is given up with a warning and no clone or matrix
// remains.
TEST_F(MatricesTest, SixteenthMeetingEdgeLeavesNoTrace)
{
    // A star: spokes from the centre; a four-part ban from spoke 0 over spoke 1 into the road
    // beyond spoke 1's tip clones spoke 1 and so adds one meeting edge at the centre.
    const struct {
        int spokes;
        bool kept;
    } cases[] = {{14, true}, {15, false}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.spokes);
        TearDown();
        SetUp();
        handler = std::make_unique<TestRoutingHandlerFD>();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TestNetwork net(b);
        auto centre = net.Junction(0, 0);
        std::vector<dbReference<DbPointFeature>> tips;
        std::vector<dbReference<DbLineFeature>> spokes;
        for (int s = 0; s < t.spokes; ++s) {
            // Each tip has its own x, so no two junctions coincide: spoke 4 ends at (5000, 500).
            tips.push_back(net.Junction(1000 * (s + 1), 500 * (s % 3)));
            spokes.push_back(net.Road(centre, tips.back()));
        }
        auto beyond = net.Road(tips[1], net.Junction(1000 * 2, 5000));
        b.Relationship(2103, {GDFBuilder::Part(spokes[0]), GDFBuilder::Part(centre), GDFBuilder::Part(spokes[1]),
                              GDFBuilder::Part(beyond)});
        AllLog log;
        Build(b);
        EXPECT_EQ(CountClones(), t.kept ? 1 : 0);
        // 15 in both cases: 14 spokes and the clone, or 15 spokes alone.
        EXPECT_EQ(Load(NodeOf(centre)).m_meetingEdges.size(), size_t(t.spokes + (t.kept ? 1 : 0)));
        EXPECT_EQ(log.HasPrefix("Warning: Unable to implement complex manoeuvre using rel id="), !t.kept);
        // A ban that was given up is not counted, so the summary then reads 0 manoeuvres and 0
        // clones.
        EXPECT_EQ(log.Contains(std::string(t.kept ? "1" : "0") + " Complex prohibited manoeuvres (0 merged) created " +
                               (t.kept ? "1" : "0") + " clone edges."),
                  true);
        // Without the ban nothing at the centre is restricted.
        if (!t.kept) {
            // Type 0 means that the node has no matrix and all its connections are open.
            EXPECT_EQ(Load(NodeOf(centre)).m_connectionMatrixType, 0);
        }
    }
}
} // namespace

namespace {
// One node matrix case on a T junction J with roads w (W -> J), e (J -> E) and n (J -> N), and
// roads beyond the ends (w2: W -> W2, w3: W2 -> W3, e2: E -> E2, n2: N -> N2).
struct TJunction {
    dbReference<DbPointFeature> J, W, E, N, W2;
    // The road x lies apart from the others and shares no junction with them, so a ban that names
    // it at J cannot be resolved.
    dbReference<DbLineFeature> w, e, n, w2, w3, e2, n2, x;
};

// The checks are lambdas outside the class, so the protected members they use are made public
// here.
class NodeMatrixTest : public MatricesTest {
public:
    using MatricesTest::handler;
    using RoutingDbTest::Load;
    // Asks the stored node about the turn at J from one road to the other; the answer depends on
    // the order of the two.
    bool Allowed(const dbReference<DbLineFeature>& from, const dbReference<DbLineFeature>& to)
    {
        const NodeRef j = NodeOf(t.J);
        return Load(j).IsConnectionAllowedByEdges(j, EdgeOf(from), EdgeOf(to));
    }
    // Bit i of word i: the U-turn on meeting edge i is not forbidden by the matrix.
    bool UTurnBit(const dbReference<DbLineFeature>& on)
    {
        const DbRoutingNode node = Load(NodeOf(t.J));
        const int i = node.FirstIndexOf(EdgeOf(on));
        // The type is tested first, as a node of type 0 has no matrix word to look up. For meeting
        // edge 2 the test reads bit 2 of word 2. The road has to meet J, or the index is not
        // valid.
        return node.m_connectionMatrixType == 0 || ((uint32_t(node.m_simpleConnectionMatrix.at(size_t(i))) >> i) & 1u);
    }
    TJunction t;
};

// Each row adds its bans or road settings to the same T network, builds it and then inspects J,
// the clones or the log.
TEST_F(NodeMatrixTest, Cases)
{
    // Called after the network is drawn and before Build, so it can refer to the roads and still
    // change how they are written.
    typedef std::function<void(GDFBuilder&, TJunction&, std::map<oid_t, TestRoad>&)> Setup;
    typedef std::function<void(NodeMatrixTest&, const AllLog&)> Check;
    auto L = [](const dbReference<DbLineFeature>& l) { return GDFBuilder::Part(l); };
    auto P = [](const dbReference<DbPointFeature>& p) { return GDFBuilder::Part(p); };
    const struct {
        const char* name;
        Setup setup;
        Check check;
    } cases[] = {
        {"three parts clear one bit",
         [&](GDFBuilder& b, TJunction& j, auto&) {
             b.Relationship(2103, {L(j.w), P(j.J), L(j.n)});
         },
         [](NodeMatrixTest& m, const AllLog&) {
             // Only the banned direction closes: w to n is shut, while w to e and the way back
             // from n to w stay open.
             EXPECT_FALSE(m.Allowed(m.t.w, m.t.n));
             EXPECT_TRUE(m.Allowed(m.t.w, m.t.e));
             EXPECT_TRUE(m.Allowed(m.t.n, m.t.w));
             EXPECT_EQ(CountClones(), 0);
         }},
        {"a ban into a road one-way towards the node leaves the matrix",
         [&](GDFBuilder& b, TJunction& j, auto& roads) {
             // The road n is drawn from J to N, so without a speed from A to B it cannot be
             // entered at J. The ban forbids nothing that was possible, and no matrix is made.
             roads[j.n.getOid()].speedAB = 0;
             b.Relationship(2103, {L(j.w), P(j.J), L(j.n)});
         },
         [](NodeMatrixTest& m, const AllLog&) { EXPECT_EQ(m.Load(NodeOf(m.t.J)).m_connectionMatrixType, 0); }},
        {"an unresolvable ban is skipped alone",
         [&](GDFBuilder& b, TJunction& j, auto&) {
             // The second ban proves that the first one is dropped alone and does not end the
             // processing of the node.
             b.Relationship(2103, {L(j.x), P(j.J), L(j.n)});
             b.Relationship(2101, {L(j.w), P(j.J), L(j.e)});
         },
         [](NodeMatrixTest& m, const AllLog&) {
             EXPECT_FALSE(m.Allowed(m.t.w, m.t.e));
             EXPECT_TRUE(m.Allowed(m.t.w, m.t.n));
             // J, W, E, N, W2, the three outer ends and the two ends of x make the ten.
             EXPECT_EQ(m.handler->adjustedNodes, 10); // every node, J included
         }},
        {"ramps: no U-turn on two-way ramps",
         [&](GDFBuilder&, TJunction& j, auto& roads) {
             for (const auto& r : {j.w, j.e, j.n})
                 roads[r.getOid()].ramp = true;
             // The road e now leads only away from J. The ramp rule leaves its U-turn bit set,
             // whereas the two-way ramps w and n lose theirs; the turn from w to n is not touched.
             roads[j.e.getOid()].speedBA = 0;
         },
         [](NodeMatrixTest& m, const AllLog&) {
             EXPECT_FALSE(m.UTurnBit(m.t.w));
             EXPECT_FALSE(m.UTurnBit(m.t.n));
             EXPECT_TRUE(m.UTurnBit(m.t.e));
             EXPECT_TRUE(m.Allowed(m.t.w, m.t.n));
         }},
        {"no ramp rule when one road is no ramp",
         [&](GDFBuilder&, TJunction& j, auto& roads) { roads[j.w.getOid()].ramp = roads[j.e.getOid()].ramp = true; },
         [](NodeMatrixTest& m, const AllLog&) { EXPECT_EQ(m.Load(NodeOf(m.t.J)).m_connectionMatrixType, 0); }},
        {"four parts over the start edge itself: no clone, the junction's bit",
         [&](GDFBuilder& b, TJunction& j, auto&) {
             // The middle edge is the start edge again, so there is nothing to clone and the ban
             // ends up as the bit from w to n at J. It still counts as a complex manoeuvre in the
             // log.
             b.Relationship(2103, {L(j.w), P(j.J), L(j.w), L(j.n)});
         },
         [](NodeMatrixTest& m, const AllLog& log) {
             EXPECT_EQ(CountClones(), 0);
             EXPECT_FALSE(m.Allowed(m.t.w, m.t.n));
             EXPECT_TRUE(m.Allowed(m.t.w, m.t.e));
             EXPECT_TRUE(log.Contains("1 Complex prohibited manoeuvres (0 merged) created 0 clone edges."));
         }},
        {"same start and end edge warns",
         [&](GDFBuilder& b, TJunction& j, auto&) {
             // The warning does not drop the ban: e is still cloned. The low 32 bits of the id in
             // the message are the relationship's number, here 1.
             b.Relationship(2103, {L(j.w), P(j.J), L(j.e), L(j.w)});
         },
         [](NodeMatrixTest&, const AllLog& log) {
             EXPECT_TRUE(log.Contains(
                 "Warning: Complex manoeuvre using rel id=4294967297 has same start and end routing edge!"));
             EXPECT_EQ(CountClones(), 1);
         }},
        {"a third via node is dropped",
         [&](GDFBuilder& b, TJunction& j, auto&) {
             // The start edge w has two ends, J and W, and each can serve as via node. The third
             // ban names E, which is neither, so it is left out and the other two make one clone
             // each, of n and w2.
             b.Relationship(2103, {L(j.w), P(j.J), L(j.n), L(j.n2)});
             b.Relationship(2103, {L(j.w), P(j.W), L(j.w2), L(j.w3)});
             b.Relationship(2103, {L(j.w), P(j.E), L(j.e), L(j.e2)});
         },
         [](NodeMatrixTest&, const AllLog& log) {
             EXPECT_TRUE(
                 log.Contains("Warning: Complex manoeuvre using rel id=4294967299 has a third via node; not used."));
             EXPECT_TRUE(log.Contains("2 Complex prohibited manoeuvres (0 merged) created 2 clone edges."));
             EXPECT_EQ(CountClones(), 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        handler = std::make_unique<TestRoutingHandlerFD>();
        // Record ids repeat from one fresh database to the next, so settings left over from an
        // earlier case would apply to the wrong roads.
        roads.clear();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TestNetwork net(b);
        // The network is drawn in the same order for each case, before the setup adds to it.
        t.J = net.Junction(0, 0);
        t.W = net.Junction(-1000, 0);
        t.E = net.Junction(1000, 0);
        t.N = net.Junction(0, 1000);
        t.W2 = net.Junction(-2000, 0);
        t.w = net.Road(t.W, t.J);
        t.e = net.Road(t.J, t.E);
        t.n = net.Road(t.J, t.N);
        t.w2 = net.Road(t.W, t.W2);
        t.w3 = net.Road(t.W2, net.Junction(-3000, 0));
        t.e2 = net.Road(t.E, net.Junction(2000, 0));
        t.n2 = net.Road(t.N, net.Junction(0, 2000));
        t.x = net.Road(net.Junction(5000, 5000), net.Junction(6000, 5000));
        // The setup needs the finished references in t, and its bans have to be in the builder
        // before Build opens the database.
        c.setup(b, t, roads);
        AllLog log;
        Build(b);
        c.check(*this, log);
    }
}
} // namespace

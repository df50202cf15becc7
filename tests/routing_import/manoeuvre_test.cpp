// Manoeuvre codes of the base builder: continuation nodes, roundabouts and the flavour hooks.

#include <gtest/gtest.h>

#include "Import/RoutingGuidanceFI/ManoeuvreBuilderFD.h"
#include "RoutingTestDb.h"

namespace {
// The flavour hooks of the test: the line-feature hook answers lineCode for the nodes listed.
class TestManoeuvreBuilder : public ManoeuvreBuilderFD {
public:
    bool SetManoeuvreFromLineFeatures(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref) override
    {
        ++lineCalls;
        for (const auto& r : lineNodes)
            if (r == ref) {
                node.m_manoeuvre = 7;
                return true;
            }
        return false;
    }
    bool SetManoeuvreFromPointFeature(DbRoutingNode&) override
    {
        ++pointCalls;
        return false;
    }
    std::vector<dbReference<DbRoutingNode>> lineNodes;
    int lineCalls = 0;
    int pointCalls = 0;
};

class ManoeuvreTest : public RoutingDbTest {
protected:
    void SetUp() override
    {
        RoutingDbTest::SetUp();
        n = Node(0, 100);
        e = Node(100, 0);
        s = Node(0, -100);
        w = Node(-100, 0);
    }
    // A one-way roundabout edge from a to b.
    dbReference<DbRoutingEdge> Ring(const dbReference<DbRoutingNode>& a, const dbReference<DbRoutingNode>& b,
                                    bool twoWay = false)
    {
        EdgeSpec spec;
        spec.roundabout = true;
        spec.speedBA = twoWay ? 30 : 0;
        return Edge(a, b, spec);
    }
    // A two-way road leaving the node outwards.
    dbReference<DbRoutingEdge> Spur(const dbReference<DbRoutingNode>& at)
    {
        const DbRoutingNode node = Load(at);
        return Edge(at, Node(node.m_coord.m_x * 3, node.m_coord.m_y * 3));
    }
    uint8_t Code(const dbReference<DbRoutingNode>& r) { return Load(r).m_manoeuvre; }

    dbReference<DbRoutingNode> n, e, s, w;
    TestManoeuvreBuilder builder;
};

TEST_F(ManoeuvreTest, ClosedRoundaboutBothSenses)
{
    const struct {
        bool clockwise;
        uint8_t code;
    } cases[] = {{true, 4}, {false, 3}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.clockwise);
        TearDown();
        SetUp();
        builder = TestManoeuvreBuilder();
        if (t.clockwise) {
            Ring(n, e), Ring(e, s), Ring(s, w), Ring(w, n);
        } else {
            Ring(n, w), Ring(w, s), Ring(s, e), Ring(e, n);
        }
        auto spurN = Spur(n);
        auto spurS = Spur(s);
        builder.Run();
        EXPECT_EQ(Code(n), t.code);
        EXPECT_EQ(Code(s), t.code);
        EXPECT_EQ(Code(e), 0); // two meeting edges, also on a roundabout
        EXPECT_EQ(Code(w), 0);
        // The outer ends of the spurs: one meeting edge, no rule: the default.
        EXPECT_EQ(Code(Load(spurN).m_nodeB), 1);
        EXPECT_EQ(Code(Load(spurS).m_nodeB), 1);
        EXPECT_EQ(builder.lineCalls, 2);
        EXPECT_EQ(builder.pointCalls, 2);
    }
}

TEST_F(ManoeuvreTest, InterruptedRoundaboutWalksBackwards)
{
    // N -> E -> S -> W without W -> N; every ring node has a spur.
    Ring(n, e), Ring(e, s), Ring(s, w);
    Spur(n), Spur(e), Spur(s), Spur(w);
    AllLog log;
    builder.Run();
    // Centre of the six points (16, -16): all three edges vote clockwise.
    EXPECT_EQ(Code(e), 4);
    EXPECT_EQ(Code(s), 4);
    EXPECT_EQ(Code(n), 0);
    EXPECT_EQ(Code(w), 0);
    EXPECT_TRUE(log.Contains("Found interrupted roundabout!"));
}

TEST_F(ManoeuvreTest, NodesLeftToTheFlavour)
{
    const struct {
        const char* name;
        bool twoWayAtN;
        bool secondSuccessor;
        bool flavourTakesN;
        uint8_t codeN;
        bool errorLogged;
    } cases[] = {
        {"two-way roundabout edge: default", true, false, false, 1, false},
        {"two-way roundabout edge: flavour code", true, false, true, 7, false},
        {"second legal successor", false, true, false, 1, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        TearDown();
        SetUp();
        builder = TestManoeuvreBuilder();
        Ring(n, e, t.twoWayAtN), Ring(e, s), Ring(s, w), Ring(w, n);
        Spur(n);
        if (t.secondSuccessor)
            Ring(e, Node(200, -100));
        if (t.flavourTakesN)
            builder.lineNodes.push_back(n);
        AllLog log;
        builder.Run();
        EXPECT_EQ(Code(n), t.codeN);
        EXPECT_EQ(log.Contains("ERROR: Found roundabout with second legal successor: (x,y) = (0,100)."), t.errorLogged);
    }
}

TEST_F(ManoeuvreTest, DecidedNodesKeepTheirCode)
{
    auto x = Node(500, 500);
    Spur(x), Spur(x), Spur(x);
    DbRoutingNode node = Load(x);
    node.m_manoeuvre = 2;
    update(x, node);
    builder.Run();
    EXPECT_EQ(Code(x), 2);
    // Asked: the four bare nodes of the fixture and the three spur ends, not x.
    EXPECT_EQ(builder.lineCalls, 7);
}
} // namespace

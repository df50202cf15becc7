// The turn matrix of a Navteq divided junction: edges by angle, divided edges between two edges
// forbid the turn in the walking direction of the traffic side.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/ConnectionMatrixBuilderFDNT/DividedJunctionFDNT.h"
#include "tests/common/AssertionCount.h"

namespace {

struct EdgeIn {
    int index;
    double angle;
    bool divided;
};

// The matrix as rows of '1' (allowed) and '0', rows and columns by the indexes 0 .. n-1.
std::vector<std::string> Matrix(const std::vector<EdgeIn>& edges, bool leftHand)
{
    DividedJunctionFDNT j;
    for (const EdgeIn& e : edges)
        j.AddEdge(e.index, e.angle, e.divided);
    j.BuildMatrix(leftHand);
    std::vector<std::string> rows;
    for (size_t r = 0; r < edges.size(); ++r) {
        std::string row;
        for (size_t c = 0; c < edges.size(); ++c)
            row += j.IsConnectionAllowed(unsigned(r), unsigned(c)) ? '1' : '0';
        rows.push_back(row);
    }
    return rows;
}

struct Case {
    const char* name;
    std::vector<EdgeIn> edges;
    bool leftHand;
    std::vector<std::string> expected;
};

TEST(DividedJunction, MatrixByTrafficSide)
{
    // Four edges at 0, 1.5, 3 and 4.5 (indexes 0..3, added out of angle order in the second
    // case) with the one at 1.5 divided.
    const std::vector<EdgeIn> four = {{0, 0.0, false}, {1, 1.5, true}, {2, 3.0, false}, {3, 4.5, false}};
    const std::vector<EdgeIn> shuffled = {{2, 3.0, false}, {0, 0.0, false}, {3, 4.5, false}, {1, 1.5, true}};
    const std::vector<Case> cases = {
        {"one edge: the U-turn is allowed", {{0, 1.0, false}}, false, {"1"}},
        {"one divided edge alone: nothing lies between", {{0, 1.0, true}}, true, {"1"}},
        {"no divided edge: all allowed", {{0, 0.0, false}, {1, 2.0, false}, {2, 4.0, false}}, false, {"111", "111", "111"}},
        // Right-hand traffic walks to decreasing angles: 2 -> 0 passes 1 (forbidden), 0 -> 2
        // goes 0 -> 3 -> 2 (allowed); every U-turn but the divided edge's own passes it.
        {"right-hand traffic", four, false, {"0111", "1111", "0100", "0110"}},
        // Left-hand traffic walks to increasing angles: the answers swap.
        {"left-hand traffic", four, true, {"0100", "1111", "1101", "1100"}},
        {"right-hand traffic, edges added out of order", shuffled, false, {"0111", "1111", "0100", "0110"}},
        {"two divided edges", {{0, 0.0, true}, {1, 1.0, false}, {2, 2.0, true}, {3, 3.0, false}}, false,
         {"0011", "1000", "1100", "0010"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Matrix(c.edges, c.leftHand), c.expected) << c.name;
}

TEST(DividedJunction, EqualAnglesKeepInsertionOrder)
{
    // Two edges at the same angle, the divided one added first: it sorts before the other, so
    // from edge 2 (angle 2) walking to decreasing angles meets edge 1 before edge 0.
    DividedJunctionFDNT j;
    j.AddEdge(0, 1.0, true);
    j.AddEdge(1, 1.0, false);
    j.AddEdge(2, 2.0, false);
    j.BuildMatrix(false);
    ASSERT_EQ(j.Edges().size(), 3u);
    EXPECT_EQ(j.Edges()[0].m_index, 0u);
    EXPECT_EQ(j.Edges()[1].m_index, 1u);
    EXPECT_TRUE(j.IsConnectionAllowed(2, 1));  // 2 -> 1 directly
    EXPECT_FALSE(j.IsConnectionAllowed(1, 2)); // 1 -> 0 (divided) -> 2
    EXPECT_TRUE(j.IsConnectionAllowed(2, 0));  // 2 -> 1 -> 0: 1 is not divided
}

TEST(DividedJunction, MisuseIsReported)
{
    DividedJunctionFDNT j;
    j.AddEdge(0, 0.0, false);
    j.AddEdge(1, 1.0, true);
    j.AddEdge(2, 2.0, false);
    {
        Asserts asserts;
        EXPECT_TRUE(j.IsConnectionAllowed(0, 2)); // before the matrix: allowed, reported
        EXPECT_EQ(asserts.Count(), 1u);
        EXPECT_EQ(Asserts::Last(), Asserts::Text("DividedJunctionFDNT", 55));
    }
    j.BuildMatrix(false);
    EXPECT_FALSE(j.IsConnectionAllowed(2, 0));
    {
        Asserts asserts;
        j.BuildMatrix(true); // refused: the first matrix holds
        EXPECT_EQ(asserts.Count(), 1u);
        EXPECT_EQ(Asserts::Last(), Asserts::Text("DividedJunctionFDNT", 24));
        EXPECT_FALSE(j.IsConnectionAllowed(2, 0));
        EXPECT_TRUE(j.IsConnectionAllowed(0, 2));
    }
    {
        Asserts asserts;
        EXPECT_TRUE(j.IsConnectionAllowed(7, 0)); // never added: allowed, reported
        EXPECT_EQ(asserts.Count(), 1u);
    }
}

TEST(DividedJunction, IndexAddedTwiceLastWins)
{
    // Index 0 first as a divided edge at angle 0, then again undivided at angle 3: asked for
    // index 0, the later one answers. From 2 to it the walk passes 1 and the divided first one
    // (forbidden); to the first one it would pass 1 alone (allowed).
    DividedJunctionFDNT j;
    j.AddEdge(0, 0.0, true);
    j.AddEdge(1, 1.0, false);
    j.AddEdge(2, 2.0, false);
    j.AddEdge(0, 3.0, false);
    j.BuildMatrix(false);
    EXPECT_FALSE(j.IsConnectionAllowed(2, 0));
    EXPECT_TRUE(j.IsConnectionAllowed(0, 2));
}

} // namespace

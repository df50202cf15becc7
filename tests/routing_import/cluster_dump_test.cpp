// The stable text of the cluster dump on a hand-made routing network.

#include <gtest/gtest.h>

#include <sstream>

#include "ClusterDump.h"
#include "RoutingTestDb.h"

namespace {
class ClusterDumpTest : public RoutingDbTest {};

TEST_F(ClusterDumpTest, RoutingTablesAsText)
{
    auto a = Node(0, 0), b = Node(1000, 0);
    auto e = Edge(a, b);
    DbRoutingCluster c(0, 100, 49, false, 1);
    // Lists the edge in the cluster without setting the edge's own cluster reference, which is why
    // the expected text has "cluster -" for the edge and both nodes.
    c.AddEdge(Load(e), e);
    c.AddNode(a);
    c.AddNode(b);
    insert(c);
    // Loaded after the edge was made, so that the update below writes back a node that still lists
    // it.
    DbRoutingNode node = Load(a);
    node.CreateConnectionMatrix(1);
    // Clears the lowest bit of the matrix word, turning 0xFFFFFFFF into the 0xFFFFFFFE expected
    // below.
    node.ForbidConnection(0, 0);
    node.m_outside = true;
    node.m_targetId = 0xE0012C01;
    update(a, node);
    std::ostringstream out;
    DumpRoutingTables(out);
    EXPECT_EQ(out.str(),
              "cluster #1 layer 0 number 100 zone 1 country 49 left 0 rect (0,0)-(1000,0) edges [#1] nodes [#1 #2]\n"
              "node #1 (0,0) source 0:0 manoeuvre 255 cluster - outside 1 target 0xE0012C01 edges [#1] matrix 1 "
              "0xFFFFFFFE\n"
              "node #2 (1000,0) source 0:0 manoeuvre 255 cluster - outside 0 target 0x0 edges [#1] matrix 0\n"
              "edge #1 A #1 B #2 speed 50/50 layer 0 zone 1 country DEU cluster - outside 0 target 0x0 clone - "
              "opposite -\n"
              "  guidance #1 points 2 (0,0) (1000,0) limits 0\n");
}
} // namespace

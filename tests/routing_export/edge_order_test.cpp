// Edge order correction: nodes whose device order (3 m grid, integer degrees) differs from the GDF
// order, written straight into a cluster database and a GDF database. Near the equator the grid
// step is 3 map units; expected angles are worked out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "Import/RoutingGuidanceFI/EdgeOrder.h"
#include "RoutingNet.h"

namespace {

class EdgeOrderTest : public RoutingNetTest {
protected:
    void SetUp() override
    {
        RoutingNetTest::SetUp();
        gdfPath = path + ".gdf";
        std::remove(gdfPath.c_str());
        ASSERT_TRUE(ProDatabase::GDF().open(gdfPath, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        ProDatabase::GDF().BindRecordClasses();
        cluster = NewCluster(0, 1);
        DbRoutingCluster c = LoadCluster(cluster);
        c.m_rect = dbRectangle(0, 0, 6000, 6000);
        update(cluster, c);
        node = NewNode(cluster, 3000, 3000);
    }
    void TearDown() override
    {
        ProDatabase::GDF().close();
        std::remove(gdfPath.c_str());
        RoutingNetTest::TearDown();
    }
    // An edge leaving the node at 3000, 3000: its line feature runs along gdf, its guidance edge
    // along shape; octant at the node as given.
    dbReference<DbRoutingEdge> Arm(const std::vector<DbXYZ>& gdf, const std::vector<DbCoord>& shape, uint8_t octant)
    {
        DbLineFeature lf;
        lf.m_combinedLineFeatureId = ++nextFeature;
        lf.m_coordList.assign(gdf.begin(), gdf.end());
        insert(lf);
        DbGuidanceEdge g;
        g.m_coordList.assign(shape.begin(), shape.end());
        DbLineFeatureRef ref;
        ref.m_combinedID = nextFeature;
        ref.m_fromToEqualsAB = true;
        g.m_lineFeatureList.push_back(ref);
        auto gr = DbGuidanceEdge::Insert(g);
        auto end = NewNode(cluster, shape.back().m_x, shape.back().m_y);
        return NewEdge(cluster, node, end, [&](DbRoutingEdge& e) {
            e.m_guidanceEdges.push_back(gr);
            e.m_octantA = octant;
        });
    }
    static std::vector<DbCoord> Shape(const dbReference<DbRoutingEdge>& e)
    {
        DbRoutingEdge r;
        load(e, r);
        DbGuidanceEdge g;
        load(r.m_guidanceEdges.front(), g);
        return std::vector<DbCoord>(g.m_coordList.begin(), g.m_coordList.end());
    }

    std::string gdfPath;
    int64_t nextFeature = 100;
    dbReference<DbRoutingCluster> cluster;
    dbReference<DbRoutingNode> node;
};

TEST_F(EdgeOrderTest, CloseOctants)
{
    struct Case {
        std::vector<uint8_t> octants;
        bool close;
    };
    const Case cases[] = {{{0, 3, 5}, false}, {{0, 1, 4}, true}, {{0, 4, 7}, true}, {{2, 2, 6}, true}, {{1, 5}, false}};
    for (const Case& t : cases) {
        auto n = NewNode(cluster, 10, 10);
        for (uint8_t o : t.octants)
            NewEdge(cluster, n, NewNode(cluster), [o](DbRoutingEdge& e) { e.m_octantA = o; });
        EdgeOrder order;
        EXPECT_EQ(order.HasCloseOctants(LoadNode(n), n), t.close);
    }
}

TEST_F(EdgeOrderTest, StraddlePairs)
{
    struct Case {
        std::vector<double> device;
        bool fine;
        uint32_t first, second;
    };
    // Three edges in the same order in both lists; only the device angles differ.
    const Case cases[] = {
        {{10, 10, 200}, false, 0, 1},
        {{0, 180, 359}, true, 3, 3},
        {{0, 180, 359.5}, false, 0, 2},
        {{20, 100, 100.5}, false, 1, 2},
    };
    for (const Case& t : cases) {
        std::vector<DirectedRoutingEdgeAngle> gdf, device;
        for (size_t i = 0; i < t.device.size(); ++i) {
            DirectedRoutingEdgeAngle e;
            e.edge = DirectedRoutingEdge(dbReference<DbRoutingEdge>(oid_t(i + 1)), 1);
            e.angle = double(i);
            gdf.push_back(e);
            e.angle = t.device[i];
            device.push_back(e);
        }
        EdgeOrder order;
        order.SetGdfOrder(gdf);
        order.SetDeviceOrder(device);
        EXPECT_EQ(order.CompareOrders(), t.fine);
        EXPECT_FALSE(order.OrderDiffers());
        EXPECT_EQ(order.StraddleFirst(), t.first);
        EXPECT_EQ(order.StraddleSecond(), t.second);
    }
}

TEST_F(EdgeOrderTest, SwappedEdgesAreFoundWithTheirRotation)
{
    // GDF order e1, e2, e3; device order e2, e1, e3 (rotated lists compare equal).
    std::vector<DirectedRoutingEdgeAngle> gdf(3), device(3);
    for (int i = 0; i < 3; ++i)
        gdf[size_t(i)].edge = DirectedRoutingEdge(dbReference<DbRoutingEdge>(oid_t(i + 1)), 1);
    device[0].edge = gdf[2].edge;
    device[1].edge = gdf[0].edge;
    device[2].edge = gdf[1].edge;
    device[0].angle = 10;
    device[1].angle = 100;
    device[2].angle = 200;
    EdgeOrder order;
    order.SetGdfOrder(gdf);
    order.SetDeviceOrder(device);
    EXPECT_TRUE(order.CompareOrders()); // a rotation of the same cyclic order
    std::swap(device[1].edge, device[2].edge);
    order.SetDeviceOrder(device);
    EXPECT_FALSE(order.CompareOrders());
    EXPECT_TRUE(order.OrderDiffers());
}

TEST_F(EdgeOrderTest, EqualDeviceAnglesAreSeparatedByAnInsertedPoint)
{
    // North arm, and two arms east: GDF bearings 89.4 and 91.7 degrees, but both first guidance
    // points snap to the cell east of the node: device angles 0, 90, 90. The arm with the larger
    // deviation (e3, +1.7) gets a point 20 degrees further: sector 104-126, cell (+2, -1), point
    // (3006, 2997), device angle 118 (tan 62 <= 6/3 < tan 63, mirrored from 90).
    Arm({DbXYZ(3000, 3000), DbXYZ(3000, 3300)}, {C(3000, 3000), C(3000, 3300)}, 0);
    Arm({DbXYZ(3000, 3000), DbXYZ(3100, 3001)}, {C(3000, 3000), C(3004, 3000), C(3100, 3001)}, 2);
    auto e3 = Arm({DbXYZ(3000, 3000), DbXYZ(3100, 2997)}, {C(3000, 3000), C(3004, 2999), C(3100, 2999)}, 2);
    AllLog log;
    EdgeOrder order;
    order.Run();
    EXPECT_EQ(order.GetCorrections(), 1u);
    EXPECT_EQ(order.GetFailures(), 0u);
    EXPECT_TRUE(log.Contains("EdgeOrder made 1 corrections, therefrom 0 failed."));
    EXPECT_EQ(Shape(e3), (std::vector<DbCoord>{C(3000, 3000), C(3006, 2997), C(3004, 2999), C(3100, 2999)}));
    // The corrected node needs nothing more.
    EdgeOrder again;
    again.Run();
    EXPECT_EQ(again.GetCorrections(), 0u);
}

TEST_F(EdgeOrderTest, HandedNodesAreTheOnlyOnesChecked)
{
    // The node of EqualDeviceAnglesAreSeparatedByAnInsertedPoint, which needs a correction.
    Arm({DbXYZ(3000, 3000), DbXYZ(3000, 3300)}, {C(3000, 3000), C(3000, 3300)}, 0);
    Arm({DbXYZ(3000, 3000), DbXYZ(3100, 3001)}, {C(3000, 3000), C(3004, 3000), C(3100, 3001)}, 2);
    auto e3 = Arm({DbXYZ(3000, 3000), DbXYZ(3100, 2997)}, {C(3000, 3000), C(3004, 2999), C(3100, 2999)}, 2);
    const std::vector<DbCoord> before = Shape(e3);
    EdgeOrder none;
    none.UseCandidates({});
    none.Run();
    EXPECT_EQ(none.GetCorrections(), 0u);
    EXPECT_EQ(Shape(e3), before);
    // A node that is not stored is passed over.
    EdgeOrder handed;
    handed.UseCandidates({999, node.getOid()});
    handed.Run();
    EXPECT_EQ(handed.GetCorrections(), 1u);
    EXPECT_EQ(Shape(e3), (std::vector<DbCoord>{C(3000, 3000), C(3006, 2997), C(3004, 2999), C(3100, 2999)}));
}

TEST_F(EdgeOrderTest, ClustersNotYetInTheRowsAreTakenFromTheHandedTable)
{
    // The node of EqualDeviceAnglesAreSeparatedByAnInsertedPoint, its edges' rows without their
    // cluster (written later with another rewrite of the rows): the grid of each edge comes from
    // the cluster the table gives it. Without the table no edge has a grid: nothing is corrected.
    std::vector<dbReference<DbRoutingEdge>> arms;
    arms.push_back(Arm({DbXYZ(3000, 3000), DbXYZ(3000, 3300)}, {C(3000, 3000), C(3000, 3300)}, 0));
    arms.push_back(Arm({DbXYZ(3000, 3000), DbXYZ(3100, 3001)}, {C(3000, 3000), C(3004, 3000), C(3100, 3001)}, 2));
    arms.push_back(Arm({DbXYZ(3000, 3000), DbXYZ(3100, 2997)}, {C(3000, 3000), C(3004, 2999), C(3100, 2999)}, 2));
    std::vector<oid_t> clusters;
    for (const auto& arm : arms) {
        DbRoutingEdge e;
        ASSERT_TRUE(load(arm, e));
        clusters.resize(std::max<size_t>(clusters.size(), arm.getOid() + 1), 0);
        clusters[arm.getOid()] = e.m_cluster.getOid();
        e.m_cluster.setNull();
        update(arm, e);
    }
    const std::vector<DbCoord> before = Shape(arms[2]);
    EdgeOrder without;
    without.Run();
    EXPECT_EQ(without.GetCorrections(), 0u);
    EXPECT_EQ(Shape(arms[2]), before);
    EdgeOrder with;
    with.UseEdgeClusters(&clusters);
    with.Run();
    EXPECT_EQ(with.GetCorrections(), 1u);
    EXPECT_EQ(Shape(arms[2]), (std::vector<DbCoord>{C(3000, 3000), C(3006, 2997), C(3004, 2999), C(3100, 2999)}));
}

TEST_F(EdgeOrderTest, EdgeInsideOneGridCellIsIgnored)
{
    Arm({DbXYZ(3000, 3000), DbXYZ(3000, 3300)}, {C(3000, 3000), C(3000, 3300)}, 0);
    Arm({DbXYZ(3000, 3000), DbXYZ(3100, 3001)}, {C(3000, 3000), C(3100, 3001)}, 2);
    auto tiny = Arm({DbXYZ(3000, 3000), DbXYZ(3001, 3000)}, {C(3000, 3000), C(3001, 3000)}, 2);
    AllLog log;
    EdgeOrder order;
    order.Run();
    EXPECT_TRUE(log.Contains("IgnoreNode,start and end point of edge are identical."));
    EXPECT_EQ(order.GetCorrections(), 0u);
    EXPECT_EQ(Shape(tiny), (std::vector<DbCoord>{C(3000, 3000), C(3001, 3000)}));
}

TEST_F(EdgeOrderTest, IntegerSquareRoot)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0}, {1, 1}, {8, 2}, {9, 3}, {45, 6}, {4294836225u, 65535}, {0xFFFFFFFFu, 65535}};
    for (const auto& [v, root] : cases)
        EXPECT_EQ(EdgeOrder::IntegerSqrt(v), root) << v;
}

} // namespace

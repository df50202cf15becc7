// The Navteq routing and guidance edge proxies on single road elements, and the Navteq manoeuvre
// answers at junctions of the routing import.

#include <gtest/gtest.h>

#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/GuidanceEdgeProxyFDNT.h"
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/RoutingEdgeProxyFDNT.h"
#include "NavteqRoutingTest.h"
#include "tests/common/AssertionCount.h"

namespace {

class NavteqEdgeProxyTest : public NavteqRoutingTest {
protected:
    void TearDown() override
    {
        NumRoutingLayers = 0;
        NavteqRoutingTest::TearDown();
    }
    // The proxy on the road of the written database.
    void Stand(LineFeatureProxyFDNT& line, const dbReference<DbLineFeature>& road)
    {
        line.Reset();
        ASSERT_NE(line.m_cursor.at(road), nullptr);
    }
};

TEST_F(NavteqEdgeProxyTest, FerryTypes)
{
    const struct {
        uint8_t type;
        bool ferry, train;
        uint64_t reports;
    } cases[] = {{1, true, false, 0}, {2, false, true, 0}, {3, false, false, 1}, {0, false, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        Restart();
        GDFBuilder b(GDFBuilder::Navteq);
        AsciiNetwork net(b, {"A~~~B"});
        NavteqRoads(b, net);
        b.EditLine(net.Road("AB")).m_generalAttributes.m_ferryType = c.type;
        Open(b);
        NumRoutingLayers = 5;
        LineFeatureProxyFDNT line;
        Stand(line, net.Road("AB"));
        RoutingEdgeProxyFDNT routing;
        Asserts asserts;
        const DbRoutingEdge* e = routing.CreateEdge(line, net.Point('A'));
        EXPECT_EQ(asserts.Count(), c.reports) << Asserts::Last();
        EXPECT_EQ(e->m_ferry, c.ferry);
        EXPECT_EQ(e->m_train, c.train);
        EXPECT_FALSE(e->m_uTurnPossible);
        EXPECT_EQ(e->m_layer, 2); // functional road class 2
    }
}

TEST_F(NavteqEdgeProxyTest, GuidanceValuesOfOneRoadElement)
{
    GDFBuilder b(GDFBuilder::Navteq);
    NavteqLayer nt(b);
    AsciiNetwork net(b, {"A---B---C", "        |", "        D"});
    NavteqRoads(b, net);
    // AB: a ramp of lane category 2, not fully digitised, one point repeated; BC: in an
    // intersection whose "IT" is 3; CD: in one whose "IT" is 1 and with plural junction 2.
    {
        DbLineFeature& ab = b.EditLine(net.Road("AB"));
        ab.m_generalAttributes.m_ramp = true;
        ab.m_generalAttributes.m_formOfWay = 10;
        ab.m_generalAttributes.m_laneCategory = 2;
        ab.m_generalAttributes.m_fullyDigitized = false;
        ab.m_coordList.insert(ab.m_coordList.begin() + 1, ab.m_coordList[1]);
    }
    b.EditLine(net.Road("CD")).m_generalAttributes.m_pluralJunction = 2;
    b.Complex(4145, {GDFBuilder::Part(net.Road("BC"))}, {nt.Run({NavteqLayer::Int("IT", 3)})});
    b.Complex(4145, {GDFBuilder::Part(net.Road("CD"))}, {nt.Run({NavteqLayer::Int("IT", 1)})});
    Open(b);
    LineFeatureProxyFDNT line;
    GuidanceEdgeProxyFDNT guidance;

    Stand(line, net.Road("AB"));
    const DbGuidanceEdge ab = *guidance.CreateEdge(line, net.Point('B')); // entered against it
    const std::vector<DbCoord> abPoints = {DbCoord(200, 200), DbCoord(200, 200), DbCoord(0, 200)};
    EXPECT_EQ(std::vector<DbCoord>(ab.m_coordList.begin(), ab.m_coordList.end()), abPoints);
    ASSERT_EQ(ab.m_lineFeatureList.size(), 1u);
    EXPECT_FALSE(ab.m_lineFeatureList[0].m_fromToEqualsAB);
    EXPECT_TRUE(ab.m_ramp);
    EXPECT_EQ(ab.m_laneCategory, 2);
    EXPECT_FALSE(ab.m_fullyDigitized);
    EXPECT_FALSE(ab.m_intersectionInternal);

    Stand(line, net.Road("BC"));
    const DbGuidanceEdge bc = *guidance.CreateEdge(line, net.Point('B'));
    EXPECT_TRUE(bc.m_intersectionInternal);
    EXPECT_FALSE(bc.m_ramp);
    EXPECT_TRUE(bc.m_fullyDigitized);

    Stand(line, net.Road("CD"));
    const DbGuidanceEdge cd = *guidance.CreateEdge(line, net.Point('C'));
    EXPECT_FALSE(cd.m_intersectionInternal);
    EXPECT_FALSE(cd.m_pluralJunction); // never set for Navteq data

    // Appending CD to BC's guidance edge: one list without the doubled meeting point C, ramp and
    // roundabout only ever set.
    Stand(line, net.Road("BC"));
    guidance.CreateEdge(line, net.Point('B'));
    b.EditLine(net.Road("CD"));
    Stand(line, net.Road("CD"));
    guidance.AppendLineFeature(line, net.Point('C'));
    const DbGuidanceEdge both = *guidance.GetEdge();
    const std::vector<DbCoord> bothPoints = {DbCoord(200, 200), DbCoord(400, 200), DbCoord(400, 0)};
    EXPECT_EQ(std::vector<DbCoord>(both.m_coordList.begin(), both.m_coordList.end()), bothPoints);
    EXPECT_EQ(both.m_lineFeatureList.size(), 2u);
}

TEST_F(NavteqEdgeProxyTest, TunnelFromTheRelatedClass7500Line)
{
    const struct {
        const char* what;
        int bt;
        bool tunnel;
    } cases[] = {{"a class-7500 line of BT 4", 4, true}, {"of BT 1", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GDFBuilder b(GDFBuilder::Navteq);
        NavteqLayer nt(b);
        AsciiNetwork net(b, {"A---B"});
        NavteqRoads(b, net);
        const DbLineFeature ab = b.EditLine(net.Road("AB"));
        const dbReference<DbLineFeature> tube =
            b.Line(7500, {{ab.m_edgeList[0].m_edge, 0}}, {}, {}, {nt.Run({NavteqLayer::Int("BT", c.bt)})});
        b.Relationship(2200, {GDFBuilder::Part(net.Road("AB")), GDFBuilder::Part(tube)});
        Open(b);
        NumRoutingLayers = 5;
        LineFeatureProxyFDNT line;
        Stand(line, net.Road("AB"));
        RoutingEdgeProxyFDNT routing;
        EXPECT_EQ(routing.CreateEdge(line, net.Point('A'))->m_tunnel, c.tunnel);
    }
}

// Manoeuvres at a junction where a ramp meets: with every turn open the junction is ambiguous
// (the default 1); a relationship 9905 marks it (2). Drawn one way through (A to C, the ramp D up
// into B), no arriving edge has two continuations: with the ramp that needs no manoeuvre (0),
// also when a 9905 marks it (the ramp rule is asked first); without the ramp it keeps 1.
TEST_F(NavteqEdgeProxyTest, ManoeuvresOfJunctions)
{
    const struct {
        const char* what;
        bool ramp, marked, oneWay;
        int manoeuvre;
    } cases[] = {
        {"plain junction", false, false, false, 1},
        {"marked by 9905", false, true, false, 2},
        {"a ramp meets, every turn open: not unambiguous", true, false, false, 1},
        {"a ramp meets, one way through: unambiguous", true, false, true, 0},
        {"the same junction marked by 9905", true, true, true, 0},
        {"one way through without a ramp", false, false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GDFBuilder b(GDFBuilder::Navteq);
        AsciiNetwork net(b, c.oneWay ? std::vector<std::string>{"A->-B->-C", "    ^    ", "    D    "}
                                     : std::vector<std::string>{"A---B---C", "    |    ", "    D    "});
        NavteqRoads(b, net);
        b.EditLine(net.Road("BD")).m_generalAttributes.m_ramp = c.ramp;
        if (c.marked)
            Turn(b, net, 9905, "ABC");
        Open(b);
        ASSERT_TRUE(RunImport());
        EXPECT_EQ(Load(NodeOf(net.Point('B'))).m_manoeuvre, c.manoeuvre);
    }
}

} // namespace

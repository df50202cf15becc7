// Steps of the routing import driver and its format-dependent base: opposite lanes of complex
// roads, shape simplification, border node records.

#include <gtest/gtest.h>

#include <memory>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "Import/RoutingGuidanceFI/BorderNodeInfo.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "RoutingTestDb.h"
#include "TestNetwork.h"
#include "TestRoutingHandlerFD.h"
#include "tests/common/NamesOnlyLineProxy.h"

namespace {
// Looks up the routing edge through DbRoutingEdgeMap, keyed by the line's object id narrowed to 32
// bits. The result of Find itself is not examined: a line without an edge shows up as a null
// reference, which the case with skipped parts tests for.
dbReference<DbRoutingEdge> EdgeOf(const dbReference<DbLineFeature>& line)
{
    dbReference<DbRoutingEdge> e;
    DbRoutingEdgeMap::Find(int32_t(line.getOid()), e);
    return e;
}

class DriverStepsTest : public RoutingDbTest {
protected:
    // Turns the built network into routing edges. The builder must be complete and the roads map
    // filled before this call, since both are handed over here; EdgeOf gives usable references
    // only afterwards.
    void Roads(GDFBuilder& b)
    {
        OpenGdf(b, {1});
        handler->roads = roads;
        handler->CreateRoadsAndFerries();
    }
    // Settings per line, keyed by the line's object id. A test that needs none leaves the map
    // empty.
    std::map<oid_t, TestRoad> roads;
    std::unique_ptr<TestRoutingHandlerFD> handler = std::make_unique<TestRoutingHandlerFD>();
};

TEST_F(DriverStepsTest, OppositeLanes)
{
    const struct {
        const char* name;
        bool thirdRoad;  // a third road joins at the junction of the carriageways
        bool skipParts;  // the carriageways have no routing edges
        bool lanesTaken; // both carriageways already have other opposite lanes
        // The link is expected on one side only: the first carriageway points to the second, while
        // the second keeps a null reference.
        bool expectFirstToSecond;
        // Null means that the row makes no demand on the log.
        const char* log;
    } cases[] = {
        {"junction with a third road", true, false, false, true, nullptr},
        {"plain continuation", false, false, false, false, nullptr},
        {"parts without edges", true, true, false, false, nullptr},
        {"lanes taken", true, false, true, false, "Warning: Complex road 4294967297 not used. Routing edges full!"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // All rows run inside one test, so the fixture is cycled by hand. TearDown comes first
        // because gtest has already called SetUp, and the last SetUp is matched by gtest's own
        // TearDown. The roads map and the handler are members of this class and are renewed
        // separately, or settings from the previous row would carry over.
        TearDown();
        SetUp();
        roads.clear();
        handler = std::make_unique<TestRoutingHandlerFD>();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TestNetwork net(b);
        auto j = net.Junction(0, 0);
        auto first = net.Road(j, net.Junction(-1000, 0));
        auto second = net.Road(j, net.Junction(1000, 0));
        dbReference<DbLineFeature> other1, other2;
        if (t.thirdRoad)
            net.Road(j, net.Junction(0, 1000));
        // These two roads lie far from the junction and share no node with the carriageways; they
        // only serve as lanes that are already assigned.
        if (t.lanesTaken) {
            other1 = net.Road(net.Junction(0, 5000), net.Junction(100, 5000));
            other2 = net.Road(net.Junction(0, 6000), net.Junction(100, 6000));
        }
        if (t.skipParts)
            roads[first.getOid()].skip = roads[second.getOid()].skip = true;
        // The third road stays outside the complex feature, so only two of its parts meet at the
        // junction.
        b.Complex(4140, {GDFBuilder::Part(first), GDFBuilder::Part(second)});
        Roads(b);
        if (t.lanesTaken) {
            // Possible only after Roads, when the edges exist. Load yields a local record, so the
            // changed field has to be written back with update.
            for (auto [mine, theirs] : {std::pair{first, other1}, std::pair{second, other2}}) {
                DbRoutingEdge e = Load(EdgeOf(mine));
                e.m_oppositeLane = EdgeOf(theirs);
                update(EdgeOf(mine), e);
            }
        }
        AllLog log;
        RoutingGuidanceHandlerFI driver;
        driver.ConnectOppositeLanes();
        // There is no edge record to load in this case, so the remaining checks and the second run
        // are left out.
        if (t.skipParts) {
            EXPECT_TRUE(EdgeOf(first).isNull());
            continue;
        }
        const DbRoutingEdge a = Load(EdgeOf(first)), c = Load(EdgeOf(second));
        // Comparing with the flag also covers the negative rows: where it is false, a link from
        // first to second fails the test.
        EXPECT_EQ(a.m_oppositeLane == EdgeOf(second), t.expectFirstToSecond);
        EXPECT_TRUE(c.m_oppositeLane.isNull() || t.lanesTaken);
        if (t.lanesTaken) {
            EXPECT_EQ(a.m_oppositeLane, EdgeOf(other1));
            EXPECT_EQ(c.m_oppositeLane, EdgeOf(other2));
        }
        // With a null text both sides are false and the check passes whatever was logged;
        // otherwise the text must have been found.
        EXPECT_EQ(t.log != nullptr && log.Contains(t.log), t.log != nullptr);
        // Once more: nothing changes.
        driver.ConnectOppositeLanes();
        EXPECT_EQ(Load(EdgeOf(first)).m_oppositeLane, a.m_oppositeLane);
        EXPECT_EQ(Load(EdgeOf(second)).m_oppositeLane, c.m_oppositeLane);
    }
}

TEST_F(DriverStepsTest, StrangeComplexRoad)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    TestNetwork net(b);
    auto j = net.Junction(0, 0);
    auto r1 = net.Road(j, net.Junction(-1000, 0));
    auto r2 = net.Road(j, net.Junction(1000, 0));
    auto r3 = net.Road(j, net.Junction(0, 1000));
    // Unlike in OppositeLanes, the third road is itself a part of the complex feature. Three parts
    // then meet at one node, no pair can be singled out, and all three edges must stay unlinked.
    b.Complex(4140, {GDFBuilder::Part(r1), GDFBuilder::Part(r2), GDFBuilder::Part(r3)});
    Roads(b);
    AllLog log;
    RoutingGuidanceHandlerFI().ConnectOppositeLanes();
    EXPECT_TRUE(log.Contains("Strange complex road 4294967297. >2 LFs at one routing node"));
    for (const auto& r : {r1, r2, r3})
        EXPECT_TRUE(Load(EdgeOf(r)).m_oppositeLane.isNull());
}

TEST_F(DriverStepsTest, ShapeSimplification)
{
    const struct {
        const char* name;
        // Intermediate points only; the end points come from the two junctions, whereas the
        // expected list includes them.
        std::vector<DbXYZ> shape;
        std::vector<DbCoord> kept;
    } cases[] = {
        {"two points", {}, {DbCoord(0, 0), DbCoord(40000, 0)}},
        {"collinear points", {{10000, 0}, {20000, 0}, {30000, 0}}, {DbCoord(0, 0), DbCoord(40000, 0)}},
        {"a bend stays",
         {{10000, 0}, {20000, 20000}, {30000, 0}},
         {DbCoord(0, 0), DbCoord(10000, 0), DbCoord(20000, 20000), DbCoord(30000, 0), DbCoord(40000, 0)}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        TearDown();
        SetUp();
        handler = std::make_unique<TestRoutingHandlerFD>();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TestNetwork net(b);
        auto line = net.Road(net.Junction(0, 0), net.Junction(40000, 0), 1, t.shape);
        Roads(b);
        const DbRoutingEdge e = Load(EdgeOf(line));
        // An assertion that stops the test, because element 0 is read next.
        ASSERT_EQ(e.m_guidanceEdges.size(), 1u);
        const DbGuidanceEdge g = Load(e.m_guidanceEdges[0]);
        EXPECT_EQ(std::vector<DbCoord>(g.m_coordList.begin(), g.m_coordList.end()), t.kept);
    }
}

TEST_F(DriverStepsTest, BorderNodeRecords)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    TestNetwork net(b);
    // The level is passed as an unsigned byte, so -2 travels as 254 and must come back as -2 in
    // m_zLevel.
    auto border = net.Junction(-5, 7, 5, true, uint8_t(-2));
    auto lonely = net.Junction(300, 300, 1, true);
    auto named = b.Attribute(
        {GDFBuilder::NameField("ON", b.Name("Ringstrasse", "GER")), GDFBuilder::NameField("AN", b.Name("B 1", "GER"))});
    auto other = b.Attribute({GDFBuilder::NameField("ON", b.Name("Gasse", "GER"))});
    net.Road(border, net.Junction(-1000, 7, 5), 5, {}, {named});
    // This road ends at the border node while the other two start there, so names must be
    // collected from roads in both directions.
    net.Road(net.Junction(1000, 7, 5), border, 5, {}, {other});
    net.Road(border, net.Junction(-5, 1000, 5), 5);
    OpenGdf(b, {1, 5});
    NamesOnlyProxyFactory proxies;
    // An arbitrary reference that is only compared with m_node and never loaded here.
    const dbReference<DbRoutingNode> ref(42);
    dbCursor<DbPointFeature> c;
    c.at(border);
    BorderNodeInfo info(ref, c, &proxies);
    EXPECT_EQ(info.m_x, -5);
    EXPECT_EQ(info.m_y, 7);
    EXPECT_EQ(info.m_zLevel, -2);
    EXPECT_EQ(info.m_exportZone, 5);
    EXPECT_EQ(info.m_node, ref);
    std::vector<std::string> names;
    for (int i = 0; i < info.m_names.GetSize(); ++i)
        names.push_back(info.m_names[i]);
    // Names follow the order in which the roads were created and, within one road, the order of
    // its name fields. The third road has no name and adds no entry.
    EXPECT_EQ(names, (std::vector<std::string>{"Ringstrasse", "B 1", "Gasse"}));
    // One line proxy serves all three roads. The count is checked before the second record is
    // built with the same factory.
    EXPECT_EQ(proxies.lineProxies, 1);

    c.at(lonely);
    // No road touches this junction, so the name list is empty while the zone is still filled in.
    BorderNodeInfo none(ref, c, &proxies);
    EXPECT_TRUE(none.m_names.IsEmpty());
    EXPECT_EQ(none.m_exportZone, 1);
}
} // namespace

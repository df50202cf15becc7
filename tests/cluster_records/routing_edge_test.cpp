// Routing edges, guidance edges and the line-feature map.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "ClusterTestDb.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeLineIndex.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "VyCommon/WorkerPool.h"

namespace {
// Angles in these tests are bearings in radians, clockwise from north: 0 is +y, 0.5 pi is +x, pi
// is -y and 1.5 pi is -x.
constexpr double kPi = 3.14159265358979323846;

class RoutingEdgeTest : public ClusterDbTestBase {};

TEST(RoutingEdgeDefaults, NewRecords)
{
    // A fresh edge permits u-turns, through traffic and pedestrians until a flag is cleared, while
    // the special road kinds start switched off.
    DbRoutingEdge e;
    EXPECT_TRUE(e.m_uTurnPossible);
    EXPECT_TRUE(e.m_throughTraffic);
    EXPECT_TRUE(e.m_pedestrians);
    EXPECT_FALSE(e.m_ferry || e.m_tollRoad || e.m_motorway || e.m_outside || e.IsClone());
    EXPECT_EQ(e.m_length, 0);
    EXPECT_EQ(e.m_targetId, 0u);
    DbGuidanceEdge g;
    EXPECT_TRUE(g.m_fullyDigitized);
    EXPECT_TRUE(g.m_paved);
    EXPECT_FALSE(g.m_ramp || g.m_roundabout || g.m_reverseDirection);
    EXPECT_TRUE(g.m_laneInfo.isNull());
    DbGuidanceSpeedLimit s;
    EXPECT_EQ(s.m_limit, 0);
    EXPECT_TRUE(s.m_validityPeriods.empty());
    // Four different numbers in a row, so that two swapped constructor arguments would show.
    DbValidityPeriod p(7, 30, 18, 45);
    EXPECT_EQ(p.m_startHour, 7);
    EXPECT_EQ(p.m_startMinute, 30);
    EXPECT_EQ(p.m_endHour, 18);
    EXPECT_EQ(p.m_endMinute, 45);
}

TEST_F(RoutingEdgeTest, GuidanceEdgesWidenTheRectangle)
{
    Asserts a;
    // The first line spans (5, 2) to (10, 5), the second (8, 1) to (12, 9). The lower limits of
    // the union are 5 and 1, not 0, so the edge's unset rectangle takes no part in it.
    DbRoutingEdge e = Edge({{{C(5, 5), C(10, 2)}}, {{C(10, 2), C(12, 9), C(8, 1)}}});
    EXPECT_EQ(e.m_rect, dbRectangle(5, 1, 12, 9));
    EXPECT_EQ(e.m_guidanceEdges.size(), 2u);
    EXPECT_EQ(a.Count(), 0u);

    DbGuidanceEdge reversed;
    reversed.m_reverseDirection = true;
    reversed.m_coordList = {C(100, 100), C(200, 200)};
    auto r = DbGuidanceEdge::Insert(reversed);
    EXPECT_FALSE(r.isNull());
    // The record and its reference are both passed, so the guidance edge must be inserted first. A
    // reversed one is reported and does not widen the rectangle, yet its reference is still
    // appended to the list.
    e.AddGuidanceEdge(reversed, r);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingEdge", 132));
    EXPECT_EQ(e.m_rect, dbRectangle(5, 1, 12, 9));
    ASSERT_EQ(e.m_guidanceEdges.size(), 3u);
    EXPECT_EQ(e.m_guidanceEdges[2], r);

    DbGuidanceEdge none;
    EXPECT_EQ(none.GetBoundingRect(), dbRectangle());
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbGuidanceEdge", 180));
}

TEST_F(RoutingEdgeTest, DirectionAngles)
{
    // Each case builds an edge from lists of points, one list for each guidance edge, and asks for
    // the direction at one end.
    const struct {
        std::vector<std::vector<DbCoord>> guidance;
        // True asks at the start of the line, looking forward along it; false asks at its end,
        // looking back.
        bool atA;
        // How far along the line the walk may go. With 15, the line (0, 0), (3, 0), (3, 4) is
        // walked to its end, since 3 + 4 = 7; with points 100 apart the walk stops at once.
        uint32_t length;
        // atan2 is given x before y because zero is north. In the last two cases the line ends at
        // (6, 4): with length 15 the point (3, 0) decides, so the step is (-3, -4), about 217
        // degrees; with length 5 only (6, 0) is reached, 4 away, which is due south.
        double angle;
    } cases[] = {
        // The walk stops at a point beyond the length: the first segment decides.
        {{{C(0, 0), C(0, 100), C(100, 100)}}, true, 15, 0.0},
        // At B with one guidance edge nothing is walked: the last segment decides.
        {{{C(0, 0), C(0, 100), C(100, 100)}}, false, 15, 1.5 * kPi},
        {{{C(0, 0), C(10, 0)}}, true, 15, 0.5 * kPi},
        {{{C(0, 0), C(0, -10)}}, true, 15, kPi},
        {{{C(0, 0), C(-10, 0)}}, true, 15, 1.5 * kPi},
        {{{C(0, 0), C(-10, 10)}}, true, 15, 1.75 * kPi},
        {{{C(0, 0), C(-10, -10)}}, true, 15, 1.25 * kPi},
        // Within the length the farthest point reached decides: (3, 4) from (0, 0).
        {{{C(0, 0), C(3, 0), C(3, 4)}}, true, 15, std::atan2(3.0, 4.0)},
        // ... over guidance edge borders.
        {{{C(0, 0), C(5, 0)}, {C(5, 0), C(5, 5)}}, true, 100, 0.25 * kPi},
        // At B the walk goes back over the last guidance edge, never over the first one.
        {{{C(0, 0), C(1, 9)}, {C(0, 0), C(3, 0), C(6, 0), C(6, 4)}}, false, 15, 1.5 * kPi - std::atan2(4.0, 3.0)},
        {{{C(0, 0), C(1, 9)}, {C(0, 0), C(3, 0), C(6, 0), C(6, 4)}}, false, 5, kPi},
    };
    for (const auto& c : cases) {
        std::vector<GuidanceSpec> specs;
        for (const auto& pts : c.guidance)
            specs.push_back(GuidanceSpec{pts});
        DbRoutingEdge e = Edge(specs);
        // Created after the edge is built, so it counts only what the angle calculation reports.
        Asserts a;
        EXPECT_NEAR(e.GetDirectionAngle(c.atA, c.length), c.angle, 1e-9);
        EXPECT_EQ(a.Count(), 0u);
    }
}

TEST_F(RoutingEdgeTest, DirectionAngleFailures)
{
    Asserts a;
    // Two equal points have no direction. The result falls back to 0.5 pi and one assertion is
    // raised, just as for the edge below that has no guidance edges; together they make the count
    // of 2.
    DbRoutingEdge still = Edge({{{C(4, 4), C(4, 4)}}});
    EXPECT_DOUBLE_EQ(still.GetDirectionAngle(true, 15), 0.5 * kPi);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingEdge", 415));
    DbRoutingEdge empty;
    EXPECT_DOUBLE_EQ(empty.GetDirectionAngle(false, 15), 0.5 * kPi);
    EXPECT_EQ(a.Count(), 2u);

    // All points lie on x = 0 going north, so the angle at A is 0.0 whether or not the reversed
    // part takes part in the walk.
    DbRoutingEdge withReverse = Edge({{{C(0, 0), C(0, 5)}}});
    GuidanceSpec back{{C(0, 5), C(0, 9)}};
    back.reverse = true;
    // Pushing the reference straight into the list bypasses AddGuidanceEdge, which would have
    // reported the reversed direction itself.
    withReverse.m_guidanceEdges.push_back(Guidance(back)); // attached without the check
    Asserts b;
    EXPECT_NEAR(withReverse.GetDirectionAngle(true, 100), 0.0, 1e-9);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingEdge", 337));
    // Only the report matters here, so the angle is dropped. The walks from A and from B each
    // raise their own assertion, which is why the two expected texts differ.
    withReverse.GetDirectionAngle(false, 100);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingEdge", 384));
    EXPECT_EQ(b.Count(), 2u);
}

TEST_F(RoutingEdgeTest, OctantsAndMirroring)
{
    // An octant is the bearing divided by 45 degrees and rounded down: 90 gives 2, and 359 gives 7
    // where rounding to the nearest would give 0. Mirroring turns octant k into 7 - k, so 0 and 4
    // become 7 and 3, and 2 and 6 become 5 and 1.
    const struct {
        std::vector<DbCoord> points;
        bool mirror;
        uint8_t octantA, octantB;
    } cases[] = {
        {{C(0, 0), C(0, 10)}, false, 0, 4},   // north; at B south
        {{C(0, 0), C(10, 0)}, false, 2, 6},   // east; at B west
        {{C(0, 0), C(-2, 100)}, false, 7, 3}, // about 359 degrees; at B about 179
        {{C(0, 0), C(0, 10)}, true, 7, 3},    {{C(0, 0), C(10, 0)}, true, 5, 1},
    };
    for (const auto& c : cases) {
        DbRoutingEdge e = Edge({{c.points}});
        // The call returns true as long as a guidance edge is left to take the directions from,
        // and it fills both octants.
        EXPECT_TRUE(e.UpdateDerivedAttributes(c.mirror));
        EXPECT_EQ(e.m_octantA, c.octantA);
        EXPECT_EQ(e.m_octantB, c.octantB);
    }
}

TEST_F(RoutingEdgeTest, OnePointGuidanceEdgesAreRemoved)
{
    AllLog log;
    // The number after the points is the line feature id that the guidance edge carries and that
    // the log message names.
    GuidanceSpec single{{C(7, 7)}, 901};
    GuidanceSpec single2{{C(8, 8)}, 902};
    // The two one-point guidance edges are neighbours on purpose: a loop that steps on after
    // erasing an entry would miss the second one.
    DbRoutingEdge e = Edge({{{C(0, 0), C(0, 10)}, 900}, single, single2, {{C(0, 10), C(10, 10)}, 903}});
    // Copied before the update, because the update takes these entries out of the list and the
    // references are still needed to look for the records.
    const auto removed1 = e.m_guidanceEdges[1], removed2 = e.m_guidanceEdges[2];
    EXPECT_TRUE(e.UpdateDerivedAttributes(false));
    ASSERT_EQ(e.m_guidanceEdges.size(), 2u);
    EXPECT_TRUE(e.ContainsLineFeature(900));
    EXPECT_TRUE(e.ContainsLineFeature(903));
    EXPECT_TRUE(log.Contains("Guidance edge using LF 901 is just one point. Will be removed."));
    EXPECT_TRUE(log.Contains("Guidance edge using LF 902 is just one point. Will be removed."));
    DbGuidanceEdge gone;
    // The records themselves are deleted from the database, not merely dropped from the edge's
    // list.
    EXPECT_FALSE(load(removed1, gone));
    EXPECT_FALSE(load(removed2, gone));

    Asserts a;
    // Once its only guidance edge is removed nothing is left to measure: the update returns false,
    // reports one assertion and leaves the octant at its initial 0.
    DbRoutingEdge nothingLeft = Edge({single});
    EXPECT_FALSE(nothingLeft.UpdateDerivedAttributes(false));
    EXPECT_EQ(a.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingEdge", 163));
    EXPECT_EQ(nothingLeft.m_octantA, 0);
}

TEST_F(RoutingEdgeTest, RampsOutsideTheUnitedStatesGrow)
{
    // The countries must be stored before the updates, since the edge's code is looked up among
    // them. A code comes either as the three letters or as a dollar sign and the two letters, so
    // USA and $US name the same country.
    AddCountry(100, "USA", "US");
    AddCountry(49, "DEU", "DE");
    // Growth is one fifth, rounded down: 100 becomes 120, and 7 becomes 8 because 8.4 loses its
    // fraction. An empty country code counts as outside the United States, so 10 becomes 12.
    const struct {
        const char* iso;
        bool ramp;
        int32_t length, result;
    } cases[] = {
        {"USA", true, 100, 100}, {"$US", true, 100, 100},  {"DEU", true, 100, 120},
        {"DEU", true, 7, 8},     {"DEU", false, 100, 100}, {"", true, 10, 12},
    };
    for (const auto& c : cases) {
        GuidanceSpec g{{C(0, 0), C(0, 10)}};
        g.ramp = c.ramp;
        // Only the second guidance edge carries the ramp flag; one such part is enough to make the
        // whole edge a ramp.
        DbRoutingEdge e = Edge({{{C(0, -10), C(0, 0)}}, g});
        e.m_isoCountryCode = c.iso;
        e.m_length = c.length;
        e.UpdateDerivedAttributes(false);
        EXPECT_EQ(e.m_length, c.result) << c.iso;
    }
}

// The octants made on another thread (its assertions kept and reported afterwards) and the ramp
// length made after them give what UpdateDerivedAttributes gives, assertions included.
TEST_F(RoutingEdgeTest, DerivedAttributesInTwoStepsMatchTheWhole)
{
    AddCountry(100, "USA", "US");
    AddCountry(49, "DEU", "DE");
    GuidanceSpec ramp{{C(0, 10), C(7, 30)}};
    ramp.ramp = true;
    const struct {
        std::vector<GuidanceSpec> guidance;
        bool mirror;
        const char* iso;
        // The number of assertions expected from either way of computing. The line without length
        // gives 2, one for each end.
        uint64_t asserts;
    } cases[] = {
        {{{{C(0, 0), C(0, 10)}}}, false, "DEU", 0},
        {{{{C(0, 0), C(10, 0)}}}, true, "DEU", 0},
        {{{{C(0, 0), C(-2, 100)}}, {{C(-2, 100), C(50, 120), C(60, 60)}}}, false, "", 0},
        {{{{C(0, -10), C(0, 10)}}, ramp}, false, "DEU", 0},
        {{{{C(0, -10), C(0, 10)}}, ramp}, true, "USA", 0},
        {{{{C(3, 3), C(9, 1), C(3, 3)}}}, false, "DEU", 0}, // a loop: back where it started
        {{{{C(4, 4), C(4, 4)}}}, false, "DEU", 2},          // no length: both ends report
    };
    for (const auto& c : cases) {
        DbRoutingEdge whole = Edge(c.guidance);
        whole.m_isoCountryCode = c.iso;
        whole.m_length = 100;
        // Copied after the country and length are set but before anything is derived, so both
        // edges start from the same state. They share the stored guidance edges, which is harmless
        // to the comparison because no case has a one-point line that the update would delete.
        DbRoutingEdge steps = whole;
        std::vector<DbGuidanceEdge> guidance(c.guidance.size());
        // The guidance edges are loaded here, on the main thread, so that the worker gets finished
        // records and need not read them from the database.
        for (size_t i = 0; i < guidance.size(); ++i)
            ASSERT_TRUE(load(steps.m_guidanceEdges[i], guidance[i]));

        Asserts inWhole;
        ASSERT_TRUE(whole.UpdateDerivedAttributes(c.mirror));
        const uint64_t wholeCount = inWhole.Count();
        // Asserts::Last is static and will be overwritten by the second run, so the text is saved
        // now.
        const std::string wholeLast = wholeCount > 0 ? Asserts::Last() : std::string();

        Asserts inSteps;
        AssertionRecords kept;
        // The lambda captures by reference and writes the octants and the kept assertions. The
        // main thread must not read them before the join.
        std::thread worker([&] {
            // The recorder lives on the worker's stack and holds back the assertions raised there.
            // Its records must be taken before it goes out of scope at the end of the lambda.
            AssertionRecorder recorder;
            DbRoutingEdge::DirectionOctants(guidance, c.mirror, steps.m_octantA, steps.m_octantB);
            kept = recorder.Take();
        });
        worker.join();
        EXPECT_EQ(inSteps.Count(), 0u) << "kept, not reported, on the worker";
        EXPECT_EQ(kept.size(), c.asserts);
        // Reporting the kept records on the main thread raises them as if they had happened here.
        // Only from this point may the count equal that of the whole update.
        ReportAssertions(kept);
        // The ramp length depends on the edge's country, so it is left to the main thread after
        // the join, in the same order as in the whole update.
        steps.LengthenRamp(guidance);

        EXPECT_EQ(wholeCount, c.asserts);
        EXPECT_EQ(inSteps.Count(), wholeCount);
        if (wholeCount > 0)
            EXPECT_EQ(Asserts::Last(), wholeLast);
        EXPECT_EQ(steps.m_octantA, whole.m_octantA);
        EXPECT_EQ(steps.m_octantB, whole.m_octantB);
        EXPECT_EQ(steps.m_length, whole.m_length) << c.iso;
        EXPECT_EQ(steps.m_guidanceEdges, whole.m_guidanceEdges);
    }
}

TEST_F(RoutingEdgeTest, KindsAndLineFeatures)
{
    GuidanceSpec plain{{C(0, 0), C(1, 0)}, 11};
    GuidanceSpec ring{{C(1, 0), C(2, 0)}, 12};
    ring.roundabout = true;
    GuidanceSpec ramp{{C(2, 0), C(3, 0)}, 13};
    ramp.ramp = true;
    // The roundabout flag sits on the second guidance edge only, so the edge's kind cannot be read
    // from its first part alone.
    DbRoutingEdge e = Edge({plain, ring});
    EXPECT_TRUE(e.IsRoundabout());
    EXPECT_FALSE(e.IsRamp());
    EXPECT_TRUE(Edge({plain, ramp}).IsRamp());
    EXPECT_TRUE(e.ContainsLineFeature(12));
    EXPECT_FALSE(e.ContainsLineFeature(13));
    EXPECT_EQ(e.FindGuidanceEdge(12), e.m_guidanceEdges[1]);
    EXPECT_TRUE(e.FindGuidanceEdge(99).isNull());
    // Any reference that is not null makes the edge a clone; the origin with id 3 is never stored
    // here.
    e.m_cloneOf = dbReference<DbRoutingEdge>(3);
    EXPECT_TRUE(e.IsClone());
    AddCountry(43, "AUT", "AT");
    e.m_isoCountryCode = "AUT";
    EXPECT_EQ(e.GetCountryId(), 43);
    e.m_isoCountryCode = "$AT";
    EXPECT_EQ(e.GetCountryId(), 43);
    e.m_isoCountryCode = "";
    // Zero is the answer when there is no country code to look up.
    EXPECT_EQ(e.GetCountryId(), 0);
}

TEST_F(RoutingEdgeTest, ClusterPositions)
{
    DbRoutingEdge outside;
    outside.m_outside = true;
    // For an edge marked as outside, the position is packed into one word: layer from bit 29,
    // cluster number from bit 8 and edge index in the low 8 bits. The 3 at bit 27 would spoil the
    // number 291 if it were read with too many bits. The unsigned literals matter, as 5 << 29
    // reaches bit 31.
    outside.m_targetId = (5u << 29) | (3u << 27) | (291u << 8) | 69u;
    auto out = insert(outside);
    uint8_t layer = 0;
    uint32_t number = 0, index = 0;
    DbRoutingEdge::GetClusterPosition(out, layer, number, index);
    EXPECT_EQ(layer, 5);
    EXPECT_EQ(number, 291u);
    EXPECT_EQ(index, 69u);

    auto cluster = insert(DbRoutingCluster(2, 4711, 49, false, 5));
    DbRoutingEdge inside;
    // An edge that is not outside takes layer and number from its cluster record, and its index
    // from its place in that cluster's list.
    inside.m_cluster = cluster;
    auto first = insert(inside), second = insert(inside), absent = insert(inside);
    DbRoutingCluster c;
    ASSERT_TRUE(load(cluster, c));
    // The second edge is listed twice to show that the first match counts, index 1. The third edge
    // names the cluster but is not in its list and gets 0xFFFFFFFF.
    c.m_routingEdges = {first, second, second};
    // The change has to be written back, because the lookup is given only an edge reference and
    // reads the stored cluster.
    update(cluster, c);
    const struct {
        dbReference<DbRoutingEdge> edge;
        uint32_t index;
    } cases[] = {{first, 0}, {second, 1}, {absent, 0xFFFFFFFF}};
    for (const auto& t : cases) {
        DbRoutingEdge::GetClusterPosition(t.edge, layer, number, index);
        EXPECT_EQ(layer, 2);
        EXPECT_EQ(number, 4711u);
        EXPECT_EQ(index, t.index);
    }
}

TEST_F(RoutingEdgeTest, CompareSortsBySignedDrawingCategory)
{
    std::vector<dbReference<DbRoutingEdge>> refs;
    // The category is kept as an unsigned byte but compared as a signed one, so 0xFF sorts as -1,
    // before 0.
    for (uint8_t category : {uint8_t(3), uint8_t(0), uint8_t(0xFF), uint8_t(1)}) {
        GuidanceSpec g{{C(0, 0), C(1, 1)}};
        g.drawingCategory = category;
        refs.push_back(insert(Edge({g})));
    }
    // Compare has the signature qsort wants: it gets pointers to references, not to edges, and
    // must load the records to see their categories.
    std::qsort(refs.data(), refs.size(), sizeof(refs[0]), &DbRoutingEdge::Compare);
    std::vector<oid_t> order;
    for (const auto& r : refs)
        order.push_back(r.getOid());
    // Ids count from 1 in the order of insertion, so the categories 3, 0, -1 and 1 belong to ids
    // 1, 2, 3 and 4.
    EXPECT_EQ(order, (std::vector<oid_t>{3, 2, 4, 1})); // -1, 0, 1, 3
    EXPECT_EQ(DbRoutingEdge::Compare(&refs[0], &refs[0]), 0);
}

TEST_F(RoutingEdgeTest, InsertAndConnect)
{
    auto a = Node(0, 0), b = Node(10, 0);
    DbRoutingEdge e = Edge({{{C(0, 0), C(10, 0)}}}, a, b);
    // Storing the edge and entering it at both end nodes is one step. The nodes must exist
    // beforehand, and their stored records are changed.
    auto r = e.InsertAndConnect();
    ASSERT_FALSE(r.isNull());
    EXPECT_EQ(LoadNode(a).m_meetingEdges, (dbArray<dbReference<DbRoutingEdge>>{r}));
    EXPECT_EQ(LoadNode(b).m_meetingEdges, (dbArray<dbReference<DbRoutingEdge>>{r}));
    DbRoutingEdge stored;
    ASSERT_TRUE(load(r, stored));
    EXPECT_EQ(stored.m_nodeA, a);
    EXPECT_EQ(stored.m_guidanceEdges.size(), 1u);

    Asserts asserts;
    DbRoutingEdge loop = Edge({{{C(0, 0), C(5, 5), C(0, 0)}}}, a, a);
    auto l = loop.InsertAndConnect();
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingEdge", 484));
    // A loop is entered twice at its node, once for each end, and so uses two of the node's 15
    // places. It is reported but still stored.
    EXPECT_EQ(LoadNode(a).m_meetingEdges, (dbArray<dbReference<DbRoutingEdge>>{r, l, l}));
    EXPECT_EQ(asserts.Count(), 1u);
}

TEST_F(RoutingEdgeTest, SixteenthEdgeAtANodeIsRefused)
{
    auto hub = Node(3, 4);
    for (int i = 0; i < 15; ++i) {
        // Every edge gets a far node of its own, so that only the hub fills up.
        DbRoutingEdge e = Edge({{{C(3, 4), C(i, 9)}}}, hub, Node(i, 9));
        ASSERT_FALSE(e.InsertAndConnect().isNull());
    }
    dbCursor<DbRoutingEdge> all;
    EXPECT_EQ(all.select(), 15);
    AllLog log;
    Asserts a;
    const auto other = Node(50, 50);
    // The full node is tried at either end. When it is the second one, the free node must not keep
    // a reference to an edge that was refused, so both ends have to be accepted before anything is
    // written.
    for (bool hubFirst : {true, false}) {
        DbRoutingEdge e =
            hubFirst ? Edge({{{C(3, 4), C(50, 50)}}}, hub, other) : Edge({{{C(50, 50), C(3, 4)}}}, other, hub);
        EXPECT_TRUE(e.InsertAndConnect().isNull());
    }
    EXPECT_EQ(all.select(), 15); // nothing stored
    EXPECT_TRUE(LoadNode(other).m_meetingEdges.empty());
    EXPECT_EQ(LoadNode(hub).m_meetingEdges.size(), 15u);
    EXPECT_EQ(log.Count("Error: Number of edges at node > 15 (x=3, y=4)!"), 2);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbRoutingNode", 131));
    EXPECT_EQ(a.Count(), 2u);

    // The same limit holds on a record in memory: the call returns false and the list stays at 15.
    DbRoutingNode n = LoadNode(hub);
    EXPECT_FALSE(n.AddMeetingEdge(dbReference<DbRoutingEdge>(1)));
    EXPECT_EQ(n.m_meetingEdges.size(), 15u);
}

TEST_F(RoutingEdgeTest, KeyIndexesLeaveTheRectangleToItsReader)
{
    DbRoutingEdge west = Edge({{{C(0, 0), C(10, 0)}, 5001}});
    DbRoutingEdge east = Edge({{{C(10, 0), C(20, 0)}, 5002}});
    const dbReference<DbRoutingEdge> westRef = insert(west), eastRef = insert(east);
    ProDatabase& db = ProDatabase::Cluster();
    ASSERT_TRUE(DbRoutingEdge::CreateKeyIndexes());
    for (const char* f : {"m_layer", "m_exportZone", "m_hasTMCInfo"})
        EXPECT_TRUE(db.HasIndex("DbRoutingEdge", f)) << f;
    // The index on the rectangle is left out here because the first search that needs it creates
    // it, as the end of this test shows.
    EXPECT_FALSE(db.HasIndex("DbRoutingEdge", "m_rect"));

    // A read-only database is searched without the R-tree and gets none.
    db.close();
    ASSERT_TRUE(db.open(path, dbReadOnly));
    // The record classes are bound anew after each opening, before any record is read.
    db.BindRecordClasses();
    const struct {
        dbRectangle rect;
        int64_t id;
        dbReference<DbRoutingEdge> found;
    } cases[] = {
        {dbRectangle(5, -1, 15, 1), 5002, eastRef},
        {dbRectangle(-3, -1, 1, 1), 5001, westRef},
        {dbRectangle(11, -1, 12, 1), 5001, {}}, // carried by an edge that does not overlap
    };
    // Read-only has to come first: the search on the writable database leaves an R-tree behind,
    // and the check that there is none would then fail.
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly);
        if (!readOnly) {
            db.close();
            ASSERT_TRUE(db.open(path, dbAllAccess));
            db.BindRecordClasses();
        }
        for (const auto& c : cases) {
            DbLineFeature lf;
            lf.m_rect = c.rect;
            lf.m_combinedLineFeatureId = c.id;
            EXPECT_EQ(DbRoutingEdge::FindByLineFeature(lf), c.found) << c.id;
        }
        // The first search of a writable database makes the R-tree.
        EXPECT_EQ(db.HasIndex("DbRoutingEdge", "m_rect"), !readOnly);
    }
}

// The edge of a line feature: the one of smallest id among those overlapping its rectangle whose
// guidance edges carry it, through the R-tree query and through the index of one pass alike.
TEST_F(RoutingEdgeTest, FindByLineFeature)
{
    DbRoutingEdge west = Edge({{{C(0, 0), C(10, 0)}, 5001}});
    DbRoutingEdge east = Edge({{{C(10, 0), C(20, 0)}, 5002}, {{C(20, 0), C(30, 0)}, 5003}});
    const dbReference<DbRoutingEdge> westRef = insert(west), eastRef = insert(east);
    // A clone shares the guidance edges of its origin, with a larger id (and here a taller
    // rectangle, to be found where only it overlaps).
    DbRoutingEdge clone = west;
    // The clone is a copy of the origin's record, so it lists the same guidance edges and carries
    // line feature 5001 too.
    clone.m_cloneOf = westRef;
    clone.m_rect = dbRectangle(0, 0, 10, 5);
    const dbReference<DbRoutingEdge> cloneRef = insert(clone);
    // 5004 on an edge far to the north, then (larger id) on one close by: the first that
    // overlaps wins, not the first that carries it.
    const dbReference<DbRoutingEdge> farRef = insert(Edge({{{C(0, 500), C(10, 500)}, 5004}}));
    const dbReference<DbRoutingEdge> nearRef = insert(Edge({{{C(0, 1), C(10, 1)}, 5004}}));
    // An edge without a valid rectangle is never found; nor is a guidance edge that is gone.
    DbRoutingEdge empty = Edge({{{C(40, 0), C(50, 0)}, 5005}});
    empty.m_rect = dbRectangle(50, 0, 40, 0);
    insert(empty);
    DbRoutingEdge dangling = Edge({{{C(60, 0), C(70, 0)}, 5006}});
    // The missing guidance edge is put in front of the real one, so the search has to go on past a
    // record it cannot load.
    dangling.m_guidanceEdges.insert(dangling.m_guidanceEdges.begin(), dbReference<DbGuidanceEdge>(999));
    const dbReference<DbRoutingEdge> danglingRef = insert(dangling);
    // A guidance edge of two line features, and one that lists the same line feature twice.
    DbGuidanceEdge both;
    both.m_coordList = {C(80, 0), C(90, 0)};
    for (const int64_t id : {5007, 5008, 5008}) {
        DbLineFeatureRef lf;
        lf.m_combinedID = id;
        both.m_lineFeatureList.push_back(lf);
    }
    DbRoutingEdge pair;
    // Insert stores the guidance edge and returns its reference, which is then attached together
    // with the record it came from.
    pair.AddGuidanceEdge(both, DbGuidanceEdge::Insert(both));
    const dbReference<DbRoutingEdge> pairRef = insert(pair);

    const struct {
        dbRectangle rect;
        int64_t id;
        dbReference<DbRoutingEdge> found;
    } cases[] = {
        {dbRectangle(5, -1, 25, 1), 5003, eastRef},
        {dbRectangle(5, -1, 25, 1), 5001, westRef},  // the origin before its clone
        {dbRectangle(10, 0, 10, 0), 5001, westRef},  // touching counts
        {dbRectangle(0, 3, 10, 4), 5001, cloneRef},  // only the clone overlaps
        {dbRectangle(25, -1, 26, 1), 5001, {}},      // carried by edges that do not overlap
        {dbRectangle(0, 0, 10, 2), 5004, nearRef},   // the far edge does not overlap
        {dbRectangle(0, 0, 10, 500), 5004, farRef},  // both overlap: the smaller id
        {dbRectangle(40, 0, 50, 0), 5005, {}},       // its edge has no valid rectangle
        {dbRectangle(60, 0, 70, 0), 5006, danglingRef},
        {dbRectangle(85, 0, 85, 0), 5007, pairRef},
        {dbRectangle(85, 0, 85, 0), 5008, pairRef},
        {dbRectangle(0, 0, 30, 0), 7777, {}},        // carried by no edge
        {dbRectangle(10, 0, 0, 0), 5001, westRef},   // a line feature's rectangle is taken as it is
        {dbRectangle(20, 0, 15, 0), 5001, {}},
    };
    // Built after all inserts above, since it copies what the tables hold at this moment.
    const DbRoutingEdgeLineIndex index;
    // All eight stored edges count, also the clone and the one without a valid rectangle, which no
    // search returns.
    EXPECT_EQ(index.EdgeCount(), 8u);
    for (const auto& c : cases) {
        DbLineFeature lf;
        // The line feature is never stored; its rectangle and combined id are all the search is
        // given. Limits are compared without being put in order: (10, 0, 0, 0) meets the edge from
        // 0 to 10 because 10 <= 10 and 0 >= 0, while (20, 0, 15, 0) fails on 20 <= 10.
        lf.m_rect = c.rect;
        lf.m_combinedLineFeatureId = c.id;
        EXPECT_EQ(DbRoutingEdge::FindByLineFeature(lf), c.found) << c.id;
        EXPECT_EQ(index.Find(lf), c.found) << c.id;
        EXPECT_EQ(index.Find(c.id, c.rect), c.found) << c.id;
    }
    EXPECT_TRUE(ProDatabase::Cluster().HasIndex("DbRoutingEdge", "m_rect")); // the query made its R-tree
    // The index is a copy of the tables as they were: a later edge is not seen.
    const dbReference<DbRoutingEdge> later = insert(Edge({{{C(0, 0), C(10, 0)}, 7777}}));
    DbLineFeature lf;
    lf.m_rect = dbRectangle(0, 0, 30, 0);
    lf.m_combinedLineFeatureId = 7777;
    EXPECT_EQ(DbRoutingEdge::FindByLineFeature(lf), later);
    EXPECT_TRUE(index.Find(lf).isNull());
    // A new index reads the tables again and therefore sees the later edge, as the query does.
    EXPECT_EQ(DbRoutingEdgeLineIndex().Find(lf), later);
}

TEST_F(RoutingEdgeTest, LineIndexOfAnEmptyNetwork)
{
    // With no edges stored the index is still usable: it counts zero and every search gives a null
    // reference.
    const DbRoutingEdgeLineIndex index;
    EXPECT_EQ(index.EdgeCount(), 0u);
    EXPECT_TRUE(index.Find(5001, dbRectangle(0, 0, 10, 10)).isNull());
}

// A network large enough to be read in parts on a pool gives the index one pass gives: shared
// line features, clones, edges of two guidance edges, guidance edges gone and edges of none; the
// database writes as before afterwards.
TEST_F(RoutingEdgeTest, LineIndexReadInPartsAgreesWithOnePass)
{
    const int n = 20000;
    std::vector<dbReference<DbRoutingEdge>> edges;
    for (int i = 0; i < n; ++i) {
        // The edges form a grid of 2000 columns and 10 rows with a spacing of 10, so x runs to
        // 19990 and y to 90.
        const int32_t x = 10 * (i % 2000), y = 10 * (i / 2000);
        // 20000 edges share 7001 line ids, so each id is used by two or three of them and the
        // smallest id has to win across the borders of the parts.
        std::vector<GuidanceSpec> guidance{{{C(x, y), C(x + 10, y)}, 100000 + i % 7001}};
        if (i % 5 == 0)
            guidance.push_back({{C(x + 10, y), C(x + 20, y)}, 200000 + i % 313});
        DbRoutingEdge e = Edge(guidance);
        // Cleared after the edge is built, so it keeps a valid rectangle and still counts as an
        // edge.
        if (i % 97 == 0)
            e.m_guidanceEdges.clear(); // carries no line feature
        edges.push_back(insert(e));
        if (i % 41 == 0) {
            // The clone is stored right after its origin, with the next id, so a border between
            // parts may fall between the two.
            DbRoutingEdge clone = e;
            clone.m_cloneOf = edges.back();
            insert(clone);
        }
    }
    // Guidance edges are deleted while edges still refer to them, which leaves dangling references
    // scattered through the early part of the table.
    for (oid_t g = 3; g < 4000; g += 37)
        ProDatabase::Cluster().RemoveRecord(DbGuidanceEdge::DbTable(), g);

    const DbRoutingEdgeLineIndex here;
    WorkerPool pool(4);
    // Given a pool, the constructor divides the reading among its four threads; the index above,
    // made without one, is the reference result.
    const DbRoutingEdgeLineIndex parts(&pool);
    EXPECT_EQ(parts.EdgeCount(), here.EdgeCount());
    int found = 0;
    // The range starts ten ids below the first used one and ends ten above the last, so ids that
    // no edge carries are compared as well.
    for (int64_t line = 99990; line < 100000 + 7001 + 10; ++line)
        for (const dbRectangle& rect : {dbRectangle(0, 0, 20000, 100), dbRectangle(500, 0, 700, 40), dbRectangle(0, 50, 5, 60)}) {
            const dbReference<DbRoutingEdge> a = here.Find(line, rect), b = parts.Find(line, rect);
            EXPECT_EQ(a, b) << line;
            found += a.isNull() ? 0 : 1;
        }
    for (int64_t line = 200000; line < 200313; ++line)
        EXPECT_EQ(here.Find(line, dbRectangle(0, 0, 20000, 100)), parts.Find(line, dbRectangle(0, 0, 20000, 100)));
    // Guards against two indexes that agree only because neither finds anything.
    EXPECT_GT(found, 7000);
    // The file is held again: the connection writes.
    EXPECT_FALSE(insert(Edge({{{C(0, 0), C(1, 1)}, 7}})).isNull());
}

TEST_F(RoutingEdgeTest, LineFeatureAndPointFeatureMaps)
{
    dbReference<DbRoutingEdgeMap> m1;
    // The last argument receives the reference of the new map entry. The edge with id 4 need not
    // exist, as the map merely keeps the number pair.
    DbRoutingEdgeMap::Insert(17, dbReference<DbRoutingEdge>(4), m1);
    EXPECT_FALSE(m1.isNull());
    dbReference<DbRoutingEdgeMap> m2;
    DbRoutingEdgeMap::Insert(18, dbReference<DbRoutingEdge>(9), m2);
    // Starts with an unrelated id, so the test can tell that a failed search resets the reference
    // to null and does not leave the old value.
    dbReference<DbRoutingEdge> edge(55);
    EXPECT_TRUE(DbRoutingEdgeMap::Find(18, edge));
    EXPECT_EQ(edge.getOid(), 9u);
    EXPECT_TRUE(DbRoutingEdgeMap::Find(17, edge));
    EXPECT_EQ(edge.getOid(), 4u);
    EXPECT_FALSE(DbRoutingEdgeMap::Find(19, edge));
    EXPECT_TRUE(edge.isNull());

    dbReference<DbRoutingNodeMap> n1;
    DbRoutingNodeMap::Insert(300, dbReference<DbRoutingNode>(2), n1);
    dbReference<DbRoutingNode> node(8);
    EXPECT_TRUE(DbRoutingNodeMap::Find(300, node));
    EXPECT_EQ(node.getOid(), 2u);
    EXPECT_FALSE(DbRoutingNodeMap::Find(301, node));
    EXPECT_TRUE(node.isNull());
}
} // namespace

// Guidance cluster records: grid, sub-edges, extensions and offset tables for small networks.
// Near the equator 3 m are 3 map units, so the grid unit of every cluster here is 3; expected
// bytes are worked out by hand from the record layout.

#include <gtest/gtest.h>

#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbLaneInfo.h"
#include "Export/ExportRoutingGuidance/GuidanceClusterConverter.h"
#include "Export/ExportRoutingGuidance/RoutingClusterConverter.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGuidanceCluster.h"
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
std::vector<uint8_t> Bytes(const std::vector<uint8_t>& b, size_t pos, size_t n)
{
    return std::vector<uint8_t>(b.begin() + long(pos), b.begin() + long(pos + n));
}

class GuidanceClusterTest : public RoutingNetTest {
protected:
    dbReference<DbRoutingCluster> Cluster(int32_t right = 3000, int32_t top = 3000, int32_t number = 1)
    {
        auto c = NewCluster(0, number);
        DbRoutingCluster rc = LoadCluster(c);
        rc.m_rect = dbRectangle(0, 0, right, top);
        update(c, rc);
        return c;
    }
    // A guidance edge of the points, with its other fields set by setup.
    static dbReference<DbGuidanceEdge> Shape(const std::vector<DbCoord>& points,
                                             const std::function<void(DbGuidanceEdge&)>& setup = {})
    {
        DbGuidanceEdge g;
        g.m_coordList.assign(points.begin(), points.end());
        if (setup)
            setup(g);
        return DbGuidanceEdge::Insert(g);
    }
    static dbReference<DbRoutingEdge> Guided(const dbReference<DbRoutingCluster>& c, dbReference<DbRoutingNode> a,
                                             dbReference<DbRoutingNode> b,
                                             const std::vector<dbReference<DbGuidanceEdge>>& shapes,
                                             const std::function<void(DbRoutingEdge&)>& setup = {})
    {
        return NewEdge(c, a, b, [&](DbRoutingEdge& e) {
            e.m_guidanceEdges.assign(shapes.begin(), shapes.end());
            if (setup)
                setup(e);
        });
    }
    // Points x0, x0 + step, ... at height y.
    static std::vector<DbCoord> Row(int32_t x0, int32_t step, int count, int32_t y)
    {
        std::vector<DbCoord> p;
        for (int i = 0; i < count; ++i)
            p.push_back(C(x0 + step * i, y));
        return p;
    }
    std::vector<uint8_t> Convert(const dbReference<DbRoutingCluster>& r, uint32_t& size)
    {
        std::vector<uint8_t> b(GuidanceClusterConverter::kBufferSize, 0);
        size = converter.Convert(LoadCluster(r), b.data());
        return b;
    }
    bool Verify(const dbReference<DbRoutingCluster>& r, std::vector<uint8_t>& b, uint32_t size)
    {
        for (size_t i = size; i < b.size(); ++i)
            b[i] = 0xFF;
        return converter.Verify(LoadCluster(r), b.data(), size);
    }
    onbguidance::GuidanceClusterImage Decode(const std::vector<uint8_t>& b, uint32_t size)
    {
        onbguidance::GuidanceClusterImage image;
        std::string error;
        EXPECT_TRUE(onbguidance::DecodeGuidanceCluster(b.data(), size, image, error)) << error;
        return image;
    }
    GuidanceClusterConverter converter;
};

struct GridOffsetCase {
    int64_t value;
    int32_t origin;
    uint32_t unit;
    int64_t offset;
};

// (value - origin) / unit rounded half away from zero, on both sides of the origin, at the
// halves and at the ends of the coordinate range.
TEST(GuidanceGridOffsetTest, RoundsHalfAwayFromZero)
{
    const GridOffsetCase cases[] = {
        {0, 0, 3, 0},         {1, 0, 3, 0},       {2, 0, 3, 1},         {4, 0, 3, 1},
        {5, 0, 3, 2},         {1, 0, 2, 1},       {3, 0, 2, 2},         {-1, 0, 2, -1},
        {-3, 0, 2, -2},       {-1, 0, 3, 0},      {-2, 0, 3, -1},       {7, 10, 3, -1},
        {100, -50, 255, 1},   {227, 100, 255, 0}, {228, 100, 255, 1},   {2147483647, -2147483648, 255, 16843009},
        {-2147483648, 2147483647, 3, -1431655765}, {10, 0, 0x10000, 0}, {0x18000, 0, 0x10000, 2},
    };
    for (const GridOffsetCase& c : cases)
        EXPECT_EQ(GuidanceClusterConverter::GridOffset(c.value, c.origin, c.unit), c.offset)
            << c.value << " from " << c.origin << " in units of " << c.unit;
}

TEST_F(GuidanceClusterTest, StraightEdgeBetweenItsNodes)
{
    // Nodes at grid (10, 20) and (100, 20); one edge: compact table (one edge always fits), node
    // table at 88 + 1 = 89, edge at 99.
    auto c = Cluster();
    auto a = NewNode(c, 30, 60);
    auto b = NewNode(c, 300, 60);
    Guided(c, a, b, {Shape({C(30, 60), C(300, 60)}, [](DbGuidanceEdge& g) {
               g.m_drawingCategory = 2;
               g.m_roadClass = 4;
               g.m_laneCategory = 1;
           })});
    uint32_t size = 0;
    std::vector<uint8_t> r = Convert(c, size);
    ASSERT_EQ(size, 104u);
    EXPECT_EQ(U32(r, 0), 0u);
    EXPECT_EQ(U32(r, 8), 3000u);
    EXPECT_EQ(U16(r, 16), 1u); // sub-edges
    EXPECT_EQ(U16(r, 18), 2u); // shape points
    EXPECT_EQ(r[20], 0x02);    // narrow, compact, right-hand traffic
    EXPECT_EQ(r[21], 3);
    EXPECT_EQ(r[22], 2);
    EXPECT_EQ(r[23], 1);
    EXPECT_EQ(U16(r, 24), 99u);
    EXPECT_EQ(Bytes(r, 89, 10), (std::vector<uint8_t>{0xFF, 10, 0, 20, 0, 0xFF, 100, 0, 20, 0}));
    // Category 2 | U-turn; one sub-edge: both points omitted, road class 4, lane category 1;
    // fully digitized and paved; no IPs.
    EXPECT_EQ(Bytes(r, 99, 5), (std::vector<uint8_t>{0x0A, 1, 0x63, 0x42, 0}));
    EXPECT_TRUE(Verify(c, r, size));
}

struct StepCase {
    const char* name;
    std::vector<DbCoord> points;
    std::vector<std::pair<int8_t, int8_t>> ips;
    uint32_t direct, added;
};

TEST_F(GuidanceClusterTest, IntermediatePoints)
{
    const StepCase cases[] = {
        {"300 grid units in x", {C(30, 60), C(930, 60), C(960, 60)}, {{127, 0}, {127, 0}, {46, 0}}, 0, 3},
        {"point on the current grid point is dropped", {C(30, 60), C(31, 60), C(300, 60)}, {}, 0, 0},
        {"small steps", {C(30, 60), C(60, 30), C(63, 90), C(300, 60)}, {{10, -10}, {1, 20}}, 2, 0},
        {"254 in y: two equal steps", {C(30, 60), C(30, 822), C(300, 60)}, {{0, 127}, {0, 127}}, 0, 2},
        {"diagonal split", {C(30, 60), C(630, -210), C(300, 60)}, {{127, -57}, {73, -33}}, 0, 2},
    };
    int number = 1;
    for (const StepCase& t : cases) {
        SCOPED_TRACE(t.name);
        auto c = Cluster(3000, 3000, number++);
        auto a = NewNode(c, 30, 60);
        auto b = NewNode(c, 300, 60);
        Guided(c, a, b, {Shape(t.points)});
        GuidanceClusterConverter fresh;
        std::vector<uint8_t> r(GuidanceClusterConverter::kBufferSize, 0);
        const uint32_t size = fresh.Convert(LoadCluster(c), r.data());
        ASSERT_NE(size, 0u);
        const onbguidance::GuidanceClusterImage image = Decode(r, size);
        ASSERT_EQ(image.edges.size(), 1u);
        ASSERT_EQ(image.edges[0].subEdges.size(), 1u);
        EXPECT_EQ(image.edges[0].subEdges[0].ips, t.ips);
        EXPECT_EQ(fresh.GetStatistics().m_directIPs, t.direct);
        EXPECT_EQ(fresh.GetStatistics().m_addedIPs, t.added);
        // The IP bytes themselves: behind the edge header and the sub-edge's three bytes.
        const uint32_t edge = U16(r, 24);
        EXPECT_EQ(r[edge + 4], t.ips.size());
        for (size_t k = 0; k < t.ips.size(); ++k) {
            EXPECT_EQ(int8_t(r[edge + 5 + 2 * k]), t.ips[k].first);
            EXPECT_EQ(int8_t(r[edge + 6 + 2 * k]), t.ips[k].second);
        }
        for (size_t i = size; i < r.size(); ++i)
            r[i] = 0xFF;
        EXPECT_TRUE(fresh.Verify(LoadCluster(c), r.data(), size));
    }
}

TEST_F(GuidanceClusterTest, LongShapeIsCutIntoSubEdgesSharingTheirBoundary)
{
    // 600 points one grid step apart: sub-edges of 253, 253 and 90 IPs, cut at points 254 and 508
    // (grid x 264 and 518).
    auto c = Cluster();
    auto a = NewNode(c, 30, 60);
    auto b = NewNode(c, 30 + 3 * 599, 60);
    Guided(c, a, b, {Shape(Row(30, 3, 600, 60))});
    uint32_t size = 0;
    std::vector<uint8_t> r = Convert(c, size);
    ASSERT_NE(size, 0u);
    const onbguidance::GuidanceClusterImage image = Decode(r, size);
    ASSERT_EQ(image.edges.size(), 1u);
    const onbguidance::EdgeImage& e = image.edges[0];
    EXPECT_EQ(e.subEdgeCount, 3);
    ASSERT_EQ(e.subEdges.size(), 3u);
    EXPECT_EQ(e.subEdges[0].ips.size(), 253u);
    EXPECT_EQ(e.subEdges[1].ips.size(), 253u);
    EXPECT_EQ(e.subEdges[2].ips.size(), 90u);
    EXPECT_TRUE(e.subEdges[0].startOmitted);
    EXPECT_FALSE(e.subEdges[0].endOmitted);
    EXPECT_EQ(e.subEdges[0].endX, 264u);
    EXPECT_EQ(e.subEdges[1].startX, 264u);
    EXPECT_EQ(e.subEdges[1].endX, 518u);
    EXPECT_EQ(e.subEdges[2].startX, 518u);
    EXPECT_EQ(e.subEdges[2].startY, 20u);
    EXPECT_TRUE(e.subEdges[2].endOmitted);
    EXPECT_EQ(U16(r, 16), 3u);
    // Sizes: 3 + 506 + 4 (end), 3 + 506 + 8, 3 + 180 + 4 (start).
    EXPECT_EQ(e.subEdges[0].size, 513u);
    EXPECT_EQ(e.subEdges[1].size, 517u);
    EXPECT_EQ(e.subEdges[2].size, 187u);
    EXPECT_EQ(converter.GetStatistics().m_directIPs, 596u);
    EXPECT_TRUE(Verify(c, r, size));
}

TEST_F(GuidanceClusterTest, ParallelLongEdgesBetweenTwoNodes)
{
    // Edges from (0, 0) to (length, 0): edge 0 straight, edge k out to y = +-100 k by points at
    // x = 1000 and length - 1000, so that the long middle segment needs more intermediate points
    // than one sub-edge holds; the cluster's rectangle is the union of the edges' own, as the
    // clusterer makes it. Every edge is stored, verified and decoded with its points inside.
    const struct {
        int edges;
        int32_t length;
    } cases[] = {{2, 100000}, {3, 90000}, {3, 100000}, {16, 100000}, {16, 190000}};
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.edges) + " edges of " + std::to_string(t.length));
        TearDown();
        SetUp();
        const int32_t spread = 100 * ((t.edges) / 2);
        auto c = Cluster(t.length, spread, 1);
        DbRoutingCluster rc = LoadCluster(c);
        rc.m_rect = dbRectangle(0, -spread, t.length, spread);
        update(c, rc);
        auto a = NewNode(c, 0, 0);
        auto b = NewNode(c, t.length, 0);
        for (int k = 0; k < t.edges; ++k) {
            std::vector<DbCoord> points{C(0, 0), C(t.length, 0)};
            if (k > 0) {
                const int32_t y = (k % 2 == 0 ? 1 : -1) * 100 * ((k + 1) / 2);
                points = {C(0, 0), C(1000, y), C(t.length - 1000, y), C(t.length, 0)};
            }
            Guided(c, a, b, {Shape(points)});
        }
        uint32_t size = 0;
        std::vector<uint8_t> r = Convert(c, size);
        ASSERT_NE(size, 0u);
        const onbguidance::GuidanceClusterImage image = Decode(r, size);
        ASSERT_EQ(image.edges.size(), size_t(t.edges));
        for (const onbguidance::EdgeImage& e : image.edges) {
            ASSERT_FALSE(e.subEdges.empty());
            EXPECT_TRUE(e.subEdges.front().startOmitted);
            EXPECT_TRUE(e.subEdges.back().endOmitted);
            for (const onbguidance::SubEdgeImage& s : e.subEdges)
                if (!s.endOmitted) {
                    EXPECT_LE(image.left + int64_t(s.endX) * image.unit, int64_t(image.right) + image.unit);
                    EXPECT_LE(image.bottom + int64_t(s.endY) * image.unit, int64_t(image.top) + image.unit);
                }
        }
        EXPECT_TRUE(Verify(c, r, size));
    }
}

// One image read into again and again (as the verification of each worker does) holds only the
// last record: the long shape's three sub-edges, then the straight edge's one, then the three again.
TEST_F(GuidanceClusterTest, ImageReadIntoAgainHoldsOnlyTheLastRecord)
{
    auto longCluster = Cluster(3000, 3000, 1);
    auto a = NewNode(longCluster, 30, 60);
    auto b = NewNode(longCluster, 30 + 3 * 599, 60);
    Guided(longCluster, a, b, {Shape(Row(30, 3, 600, 60))});
    auto straightCluster = Cluster(3000, 3000, 2);
    auto c = NewNode(straightCluster, 30, 60);
    auto d = NewNode(straightCluster, 300, 60);
    Guided(straightCluster, c, d, {Shape({C(30, 60), C(300, 60)}, [](DbGuidanceEdge& g) { g.m_roadClass = 4; })});
    uint32_t longSize = 0, straightSize = 0;
    const std::vector<uint8_t> longRecord = Convert(longCluster, longSize);
    const std::vector<uint8_t> straightRecord = Convert(straightCluster, straightSize);
    ASSERT_EQ(straightSize, 104u);

    onbguidance::GuidanceClusterImage image;
    std::string error;
    auto expectLong = [&] {
        ASSERT_EQ(image.edges.size(), 1u);
        const onbguidance::EdgeImage& e = image.edges[0];
        ASSERT_EQ(e.subEdges.size(), 3u);
        EXPECT_EQ(e.subEdges[0].ips.size(), 253u);
        EXPECT_EQ(e.subEdges[1].ips.size(), 253u);
        EXPECT_EQ(e.subEdges[2].ips.size(), 90u);
        EXPECT_EQ(e.subEdges[1].startX, 264u);
        EXPECT_EQ(e.subEdges[1].endX, 518u);
        EXPECT_FALSE(e.subEdges[0].endOmitted);
        EXPECT_EQ(e.subEdges[2].size, 187u);
    };
    ASSERT_TRUE(onbguidance::DecodeGuidanceCluster(longRecord.data(), longSize, image, error)) << error;
    expectLong();
    ASSERT_TRUE(onbguidance::DecodeGuidanceCluster(straightRecord.data(), straightSize, image, error)) << error;
    EXPECT_EQ(image.edgeOffsets, (std::vector<uint32_t>{99}));
    ASSERT_EQ(image.nodes.size(), 2u);
    EXPECT_EQ(image.nodes[1].x, 100u);
    ASSERT_EQ(image.edges.size(), 1u);
    ASSERT_EQ(image.edges[0].subEdges.size(), 1u);
    const onbguidance::SubEdgeImage& s = image.edges[0].subEdges[0];
    EXPECT_TRUE(s.ips.empty());
    EXPECT_TRUE(s.startOmitted);
    EXPECT_TRUE(s.endOmitted);
    EXPECT_EQ(s.roadClass, 4);
    EXPECT_EQ(s.startX, 0u); // omitted points are not read
    EXPECT_EQ(s.endX, 0u);
    EXPECT_EQ(s.size, 3u);
    EXPECT_EQ(image.size, 104u);
    ASSERT_TRUE(onbguidance::DecodeGuidanceCluster(longRecord.data(), longSize, image, error)) << error;
    expectLong();
    // A record cut short fails and keeps none of the edges read before.
    EXPECT_FALSE(onbguidance::DecodeGuidanceCluster(straightRecord.data(), 100, image, error));
    EXPECT_TRUE(image.edges.empty());
}

TEST_F(GuidanceClusterTest, WideClusterIsCountedOnce)
{
    // 300,001 units across are 100,000 grid units: wide, 9-byte node entries, 8-byte points.
    auto c = Cluster(300000, 3000);
    auto a = NewNode(c, 30, 60);
    auto b = NewNode(c, 299970, 60);
    Guided(c, a, b, {Shape({C(0, 0), C(300000, 60)})});
    uint32_t size = 0;
    std::vector<uint8_t> r = Convert(c, size);
    ASSERT_NE(size, 0u);
    EXPECT_EQ(r[20], 0x03);
    // Node table at 89: two 9-byte entries; node 1 at grid x 99990.
    EXPECT_EQ(U32(r, 89 + 9 + 1), 99990u);
    EXPECT_EQ(U32(r, 89 + 9 + 5), 20u);
    // Edge at 107: header, sub-edge with both points stored (0, 0) and (100000, 20): 3 + 16.
    EXPECT_EQ(U16(r, 24), 107u);
    EXPECT_EQ(size, 107u + 2 + 19);
    EXPECT_EQ(U32(r, 107 + 2 + 3 + 8), 100000u);
    EXPECT_EQ(converter.GetStatistics().m_wideClusters, 1u);
    EXPECT_TRUE(Verify(c, r, size));
}

TEST_F(GuidanceClusterTest, OffsetTableForm)
{
    // Nine short edges fit the compact table (node table at 88 + 9 - 1 = 96); a first edge of 600
    // points pushes edge 1 more than 255 bytes behind edge 0, so the full table (node table at
    // 24 + 18 = 42) is kept.
    struct Case {
        bool longFirst;
        uint8_t flags;
        uint32_t nodeTable;
    };
    const Case cases[] = {{false, 0x02, 96}, {true, 0x00, 42}};
    int number = 1;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.longFirst);
        auto c = Cluster(3000, 3000, number++);
        auto a = NewNode(c, 30, 60);
        auto b = NewNode(c, 300, 60);
        for (int i = 0; i < 9; ++i) {
            const bool longOne = t.longFirst && i == 0;
            Guided(c, a, b, {Shape(longOne ? Row(30, 3, 600, 60) : std::vector<DbCoord>{C(30, 60), C(300, 60)})});
        }
        uint32_t size = 0;
        std::vector<uint8_t> r = Convert(c, size);
        ASSERT_NE(size, 0u);
        EXPECT_EQ(r[20], t.flags);
        const onbguidance::GuidanceClusterImage image = Decode(r, size);
        ASSERT_EQ(image.edges.size(), 9u);
        EXPECT_EQ(image.edges[0].offset, t.nodeTable + 10);
        // Short edges are 5 bytes: edge 2 in the compact form lies 5 bytes behind edge 1, at
        // delta 10 from the anchor of edge 0 (byte 88 + 1 = 89).
        if (!t.longFirst) {
            EXPECT_EQ(U16(r, 24), 106u);
            EXPECT_EQ(r[88], 5);
            EXPECT_EQ(r[89], 10);
            EXPECT_EQ(U16(r, 26), 146u); // anchor of edge 8: 106 + 8 x 5
        }
        EXPECT_TRUE(Verify(c, r, size));
    }
}

TEST_F(GuidanceClusterTest, SpeedLimitExtensions)
{
    auto c = Cluster();
    auto a = NewNode(c, 30, 60);
    auto b = NewNode(c, 300, 60);
    DbGuidanceSpeedLimit simple;
    simple.m_limit = 50;
    DbGuidanceSpeedLimit forward; // kind 0, A to B only
    forward.m_limit = 70;
    forward.m_direction = 1;
    DbGuidanceSpeedLimit timed;
    timed.m_limit = 30;
    timed.m_type = 7;
    timed.m_daymask = 0x1F;
    timed.m_validityPeriods.push_back(DbValidityPeriod(7, 30, 9, 0));
    timed.m_validityPeriods.push_back(DbValidityPeriod(16, 0, 18, 45));
    DbGuidanceSpeedLimit crowded = timed; // six periods do not fit the length nibble
    for (int i = 0; i < 4; ++i)
        crowded.m_validityPeriods.push_back(DbValidityPeriod(uint8_t(i), 0, uint8_t(i), 30));
    // Two guidance edges: the first one's sub-edge has a size byte, the second one's (last of the
    // edge) has none.
    Guided(c, a, b,
           {Shape({C(30, 60), C(150, 60)},
                  [&](DbGuidanceEdge& g) {
                      g.m_speedLimits.assign({simple, forward});
                  }),
            Shape({C(150, 60), C(300, 60)}, [&](DbGuidanceEdge& g) {
                g.m_speedLimits.assign({crowded, timed});
            })});
    AllLog log;
    uint32_t size = 0;
    std::vector<uint8_t> r = Convert(c, size);
    ASSERT_NE(size, 0u);
    EXPECT_TRUE(log.Contains("Warning: Time-dependent speed limit with 6 validity periods left out!"));
    EXPECT_EQ(converter.GetDroppedSpeedLimits(), 1u);
    const uint32_t edge = U16(r, 24);
    EXPECT_EQ(r[edge + 1], 2);
    // Sub-edge 1 at edge + 2: start omitted, end (50, 20) stored, size byte 6, then the chain.
    const uint32_t s1 = edge + 2;
    EXPECT_EQ(r[s1], 0x01);
    EXPECT_EQ(r[s1 + 1], 0xC2);
    EXPECT_EQ(Bytes(r, s1 + 3, 4), (std::vector<uint8_t>{50, 0, 20, 0}));
    EXPECT_EQ(Bytes(r, s1 + 7, 7), (std::vector<uint8_t>{6, 0x81, 50, 0x02, 0x04, 0x01, 70}));
    // Sub-edge 2: start (50, 20), end omitted, no size byte, the timed limit: 2 periods, length 9.
    const uint32_t s2 = s1 + 14;
    EXPECT_EQ(r[s2], 0x02);
    EXPECT_EQ(Bytes(r, s2 + 7, 9), (std::vector<uint8_t>{0x02, 0x29, 0x1F, 30, 0x1F, 30, 36, 64, 75}));
    EXPECT_EQ(size, s2 + 16);
    EXPECT_TRUE(Verify(c, r, size));
}

TEST_F(GuidanceClusterTest, LaneConnectivityAndCloneOrigin)
{
    // e runs a -> b; f leaves b; g belongs to another cluster and does not meet b.
    auto c = Cluster();
    auto other = Cluster(3000, 3000, 9);
    auto a = NewNode(c, 30, 60);
    auto b = NewNode(c, 300, 60);
    auto d = NewNode(c, 600, 60);
    auto far1 = NewNode(other, 900, 60);
    auto far2 = NewNode(other, 960, 60);
    auto g = Guided(other, far1, far2, {Shape({C(900, 60), C(960, 60)})});
    DbLaneInfo lanes;
    lanes.m_laneMaskAB = 0x0003;
    lanes.m_laneMaskBA = 0x0100;
    auto laneRef = insert(lanes);
    auto e = Guided(c, a, b, {Shape({C(30, 60), C(300, 60)}, [&](DbGuidanceEdge& x) { x.m_laneInfo = laneRef; })});
    auto f = Guided(c, b, d, {Shape({C(300, 60), C(600, 60)})}, [&](DbRoutingEdge& x) {
        x.m_cloneOf = g;
        x.m_uTurnPossible = false;
    });
    DbLaneConnection toF;
    toF.m_targetNode = b;
    toF.m_successor = f;
    toF.m_fromLane = 1;
    toF.m_toLane = 2;
    DbLaneConnection toG = toF;
    toG.m_successor = g;
    toG.m_toLane = 0;
    lanes.m_connections.assign({toF, toG, toG});
    update(laneRef, lanes);
    // Opposite lanes: e and f name each other (same cluster: kind 1 with the index).
    DbRoutingEdge er;
    load(e, er);
    er.m_oppositeLane = f;
    update(e, er);

    uint32_t size = 0;
    std::vector<uint8_t> r = Convert(c, size);
    ASSERT_NE(size, 0u);
    // Node b meets e (0) and f (1); g is far successor 0 with id (0 << 21 | 9) << 8 | 0 = 2304.
    const uint32_t e0 = U16(r, 24);
    EXPECT_EQ(r[e0], 0x18);  // category 0, U-turn, opposite lane kind 1
    EXPECT_EQ(r[e0 + 2], 1); // f's index
    const uint32_t s = e0 + 3;
    EXPECT_EQ(r[s], 0x03);
    EXPECT_EQ(r[s + 1], 0xC2);
    EXPECT_EQ(Bytes(r, s + 3, 18), (std::vector<uint8_t>{0x03, 18, 0x03, 0x00, 0x00, 0x01, 3, 1, 0x00, 0x09, 0x00, 0x00,
                                                         0x11, 0x21, 0x03, 0x01, 0x03, 0x01}));
    // f: no U-turn, clone of g.
    const uint32_t f0 = e0 + 3 + 3 + 18;
    EXPECT_EQ(r[f0], 0x40);
    EXPECT_EQ(U32(r, f0 + 2), 2304u);
    EXPECT_TRUE(Verify(c, r, size));

    // A connection at a node that is no end of the edge makes the cluster unstorable.
    AllLog log;
    DbLaneConnection stray = toF;
    stray.m_targetNode = d;
    lanes.m_connections.assign({stray});
    update(laneRef, lanes);
    Convert(c, size);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(log.Contains("ERROR: Guidance cluster layer 0 cluster 1 cannot be stored: lane connection at a node "
                             "that is no end of its edge!"));
}

TEST_F(GuidanceClusterTest, NodeOutsideTheRectangleHasOffsetsZero)
{
    auto c = Cluster();
    auto a = NewNode(c, 30, 60);
    auto b = NewNode(c, 300, 60);
    auto outside = NewNode(c, 5000, 60);
    DbRoutingNode o = LoadNode(outside);
    o.m_manoeuvre = 7;
    update(outside, o);
    Guided(c, a, b, {Shape({C(30, 60), C(300, 60)})});
    uint32_t size = 0;
    std::vector<uint8_t> r = Convert(c, size);
    ASSERT_NE(size, 0u);
    EXPECT_EQ(Bytes(r, 89 + 10, 5), (std::vector<uint8_t>{7, 0, 0, 0, 0}));
    EXPECT_TRUE(Verify(c, r, size));
}

TEST_F(GuidanceClusterTest, TooManySubEdgesAreRefused)
{
    // 66,000 points one grid step apart make 260 sub-edges of 253 steps (254 points each).
    AllLog log;
    auto c = Cluster(300000, 3000);
    auto a = NewNode(c, 0, 60);
    auto b = NewNode(c, 3 * 65999, 60);
    Guided(c, a, b, {Shape(Row(0, 3, 66000, 60))});
    uint32_t size = 0;
    Convert(c, size);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(
        log.Contains("ERROR: Guidance cluster layer 0 cluster 1 cannot be stored: more than 255 sub-edges on one "
                     "routing edge!"));
}

struct GuidanceTamper {
    size_t pos; // relative to the edge record (>= 1000: absolute pos - 1000)
    uint8_t xorMask;
    const char* label;
};

TEST_F(GuidanceClusterTest, VerificationNamesTheField)
{
    auto c = Cluster();
    auto a = NewNode(c, 30, 60);
    auto b = NewNode(c, 300, 60);
    DbGuidanceSpeedLimit simple;
    simple.m_limit = 50;
    Guided(c, a, b, {Shape({C(30, 60), C(60, 90), C(300, 60)}, [&](DbGuidanceEdge& g) {
               g.m_speedLimits.assign({simple});
               g.m_ramp = true;
           })});
    uint32_t size = 0;
    const std::vector<uint8_t> clean = Convert(c, size);
    ASSERT_NE(size, 0u);
    const uint32_t e = U16(clean, 24);
    // Edge: header 2; sub-edge: 0x03, flags, 1 IP, (10, 10), then the chain 0x01 50.
    ASSERT_EQ(Bytes(clean, e, 9), (std::vector<uint8_t>{0x08, 1, 0x03, 0xC6, 1, 10, 10, 0x01, 50}));
    const GuidanceTamper cases[] = {
        {1000 + 12, 0x01, "Top"},
        {1000 + 20, 0x04, "driving side"},
        {1000 + 89, 0x01, "node: manouevre"},
        {1000 + 90, 0x01, "node: x-offset"},
        {0, 0x08, "Edge: U-Turn"},
        {0, 0x01, "Edge: drawing cat"},
        {2, 0x04, "SubEdge: reverse"},
        {2, 0x08, "SubEdge: road class"},
        {3, 0x04, "SubEdge: ramp"},
        {3, 0x20, "SubEdge: urban"},
        {5, 0x01, "SubEdge: IP x-offset"},
        {6, 0x02, "SubEdge: IP y-offset"},
        {8, 0x01, "Edge: speed limit value"},
    };
    for (const GuidanceTamper& t : cases) {
        SCOPED_TRACE(t.label);
        AllLog log;
        std::vector<uint8_t> r = clean;
        r[t.pos >= 1000 ? t.pos - 1000 : e + t.pos] ^= t.xorMask;
        EXPECT_FALSE(Verify(c, r, size));
        EXPECT_TRUE(log.Contains(std::string("ERROR: QVF Guidance Cluster verification failed at ") + t.label + "!"));
    }
    std::vector<uint8_t> r = clean;
    EXPECT_TRUE(Verify(c, r, size));
}

} // namespace

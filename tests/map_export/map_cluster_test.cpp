// The on-board map cluster: written by MapClusterConverter from clusters drawn in the test, read
// back with the tests' own decoder (tests/qvf_frame/qvf_map_reader.h, written from the layout
// alone) and with the project's readers, and verified; a record changed after writing fails its
// verification at the changed field.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Export/ExportMapDrawing/MapClusterConverter.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBMapCluster.h"
#include "tests/common/AssertionCount.h"
#include "tests/qvf_frame/qvf_map_reader.h"

namespace {

using onbmap::Step;

// A cluster over (1000, 2000) - (4000, 5000), 3 mercator units a unit.
MapClusterSource Cluster(uint16_t unit = 3)
{
    MapClusterSource s;
    s.cluster.m_rect = dbRectangle(1000, 2000, 4000, 5000);
    s.cluster.m_unitSize = unit;
    s.cluster.m_zoomLevel = 2;
    s.cluster.m_clusterID = 7;
    return s;
}

// A polygon of rings given as unit offsets from the cluster origin (1000, 2000) of a 3-unit cluster.
DbMapPolygon Polygon(uint16_t type, const std::vector<std::vector<std::pair<int32_t, int32_t>>>& rings,
                     uint32_t unit = 3)
{
    DbMapPolygon p(type);
    for (const auto& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i)
            p.m_geometry.push_back(DbMapPolygonPoint(1000 + ring[i].first * int32_t(unit),
                                                     2000 + ring[i].second * int32_t(unit), false,
                                                     i + 1 == ring.size()));
    return p;
}

DbMapEdge Edge(uint16_t type, const std::vector<std::pair<int32_t, int32_t>>& points, const std::string& name = "",
               uint8_t nameType = 0, uint8_t country = 0)
{
    DbMapEdge e(type, name, nameType, country);
    for (const auto& [x, y] : points)
        e.m_geometry.push_back(DbCoord(1000 + 3 * x, 2000 + 3 * y));
    return e;
}

DbMapPoint Point(uint16_t type, int32_t x, int32_t y, const std::string& name = "", bool capital = false)
{
    DbMapPoint p(type, name, capital);
    p.m_pos = DbCoord(1000 + 3 * x, 2000 + 3 * y);
    return p;
}

// Writes the cluster, checks it verifies, and decodes it with the tests' reader.
struct Written {
    std::vector<uint8_t> bytes;
    qvftest::MapClusterRecord record;
};
Written Write(const MapClusterSource& s)
{
    Written w;
    std::vector<uint8_t> buffer(MapClusterConverter::kBufferSize, 0);
    MapClusterConverter c;
    const uint32_t size = c.WriteCluster(s, buffer.data(), buffer.size());
    EXPECT_GT(size, 0u);
    std::fill(buffer.begin() + size, buffer.end(), 0xFF);
    EXPECT_TRUE(c.Verify(s, buffer.data(), size));
    w.bytes.assign(buffer.begin(), buffer.begin() + size);
    std::string error;
    EXPECT_TRUE(qvftest::DecodeMapClusterRecord(w.bytes.data(), w.bytes.size(), w.record, error)) << error;
    return w;
}

uint16_t U16(const std::vector<uint8_t>& b, size_t pos)
{
    return static_cast<uint16_t>(b[pos] | (b[pos + 1] << 8));
}

} // namespace

TEST(MapClusterFormat, SplittingDeltas)
{
    struct Case {
        int64_t dx, dy;
        int bits;
        std::vector<std::pair<int32_t, int32_t>> steps;
    };
    const std::vector<Case> cases = {
        {130, 10, 7, {{63, 5}, {63, 5}, {4, 0}}},
        {0, 300, 8, {{0, 127}, {0, 127}, {0, 46}}},
        {0, 0, 7, {}},
        {5, -3, 7, {{5, -3}}},
        {-130, 0, 7, {{-64, 0}, {-64, 0}, {-2, 0}}},
        {-64, 63, 7, {{-64, 63}}},
        {200, -200, 8, {{127, -128}, {73, -72}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int32_t, int32_t>> steps;
        onbmap::SplitDelta(c.dx, c.dy, c.bits, steps);
        EXPECT_EQ(steps, c.steps) << c.dx << "," << c.dy;
    }
    // Whatever the delta, the steps fit their bits and add up to it (also near a ratio of 1,
    // where rounding leaves the other axis one unit outside).
    for (int64_t dx = -300; dx <= 300; dx += 7)
        for (int64_t dy = -300; dy <= 300; dy += 11) {
            std::vector<std::pair<int32_t, int32_t>> steps;
            onbmap::SplitDelta(dx, dy, 7, steps);
            int64_t sx = 0, sy = 0;
            for (const auto& [x, y] : steps) {
                ASSERT_TRUE(x >= -64 && x <= 63 && y >= -64 && y <= 63) << dx << "," << dy;
                sx += x;
                sy += y;
            }
            ASSERT_EQ(sx, dx);
            ASSERT_EQ(sy, dy);
        }
}

TEST(MapClusterFormat, LayoutOfKindsAndBlocks)
{
    struct Case {
        const char* name;
        MapClusterSource source;
        std::vector<uint32_t> polygonBlocks, edgeBlocks, pointBlocks; // block types
        uint32_t size;
    };
    std::vector<Case> cases;
    cases.push_back({"empty cluster", Cluster(), {}, {}, {}, 31});
    {
        MapClusterSource s = Cluster();
        s.points = {Point(60001, 10, 20, "Ulm", true), Point(60002, 0, 0)};
        // 31 + 2 block entries, then the point of "Ulm" (6 + 3) and the nameless one (5).
        cases.push_back({"points only", s, {}, {}, {60001, 60002}, 31 + 8 + 9 + 5});
    }
    {
        MapClusterSource s = Cluster();
        const std::vector<std::vector<std::pair<int32_t, int32_t>>> square = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}};
        s.polygons = {Polygon(5, square), Polygon(5, square), Polygon(7, square), Polygon(5, square)};
        // 4 polygons of 6 + 2 x 3 steps behind 3 block entries.
        cases.push_back({"polygons 5, 5, 7, 5", s, {5, 7, 5}, {}, {}, 31 + 12 + 4 * 12});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Written w = Write(c.source);
        EXPECT_EQ(w.bytes.size(), c.size);
        EXPECT_EQ(w.record.blocks[0], c.polygonBlocks.size());
        EXPECT_EQ(w.record.blocks[1], c.edgeBlocks.size());
        EXPECT_EQ(w.record.blocks[2], c.pointBlocks.size());
        // The records begin right behind the block table; kinds without blocks end there.
        const uint32_t tableEnd = 31 + 4 * uint32_t(c.polygonBlocks.size() + c.edgeBlocks.size() +
                                                    c.pointBlocks.size());
        if (c.polygonBlocks.empty()) {
            EXPECT_EQ(U16(w.bytes, 0x18), tableEnd);
        }
        if (c.polygonBlocks.empty() && c.edgeBlocks.empty()) {
            EXPECT_EQ(U16(w.bytes, 0x1A), tableEnd);
        }
        EXPECT_EQ(U16(w.bytes, 0x1C), c.size);
        // The project's readers see the same blocks.
        onbmap::OnBMapCluster r(w.bytes.data(), w.bytes.size());
        ASSERT_TRUE(r.Valid()) << r.Error();
        for (size_t i = 0; i < c.polygonBlocks.size(); ++i)
            EXPECT_EQ(r.GetBlockType(onbmap::kPolygons, uint32_t(i)), c.polygonBlocks[i]);
        for (size_t i = 0; i < c.pointBlocks.size(); ++i)
            EXPECT_EQ(r.GetBlockType(onbmap::kPoints, uint32_t(i)), c.pointBlocks[i]);
        // One past the last block gives the kind's end offset.
        EXPECT_EQ(r.GetBlockOffset(onbmap::kPoints, uint32_t(c.pointBlocks.size())), c.size);
    }
}

TEST(MapClusterFormat, PolygonSteps)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> ring; // unit offsets; the last point ends the ring
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        // (130, 10) units: two split steps with the continuation flag, then the step that arrives.
        {"a delta of (130, 10)", {{0, 0}, {130, 10}, {0, 10}},
         {{63, 5, true, false}, {63, 5, true, false}, {4, 0, false, false}, {-64, 0, true, false},
          {-64, 0, true, false}, {-2, 0, false, true}}},
        // The ring end rounds onto the point before it: that point's step carries the flag.
        {"a ring end that rounds to nothing", {{0, 0}, {5, 0}, {5, 5}, {5, 5}},
         {{5, 0, false, false}, {0, 5, false, true}}},
        // No step written yet: a zero step carries the ring end.
        {"a two-point ring on one spot", {{4, 4}, {4, 4}}, {{0, 0, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapClusterSource s = Cluster();
        s.polygons = {Polygon(5, {c.ring})};
        const Written w = Write(s);
        ASSERT_EQ(w.record.polygons.size(), 1u);
        const qvftest::MapPolygonRecord& p = w.record.polygons[0];
        ASSERT_EQ(p.steps.size(), c.steps.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(p.steps[i].dx, c.steps[i].dx) << i;
            EXPECT_EQ(p.steps[i].dy, c.steps[i].dy) << i;
            EXPECT_EQ(p.steps[i].flagX, c.steps[i].continuation) << i;
            EXPECT_EQ(p.steps[i].flagY, c.steps[i].ringEnd) << i;
        }
        // The ring decodes back to its points on the unit grid (points that rounded away drop).
        ASSERT_EQ(p.rings.size(), 1u);
        EXPECT_EQ(p.rings[0].front().x, 1000 + 3 * c.ring.front().first);
        EXPECT_EQ(p.rings[0].back().x, 1000 + 3 * c.ring.back().first);
        EXPECT_EQ(p.rings[0].back().y, 2000 + 3 * c.ring.back().second);
    }
}

TEST(MapClusterFormat, RingsWithHolesAndRoundedCoordinates)
{
    // A forest ring with a lake as hole; coordinates off the unit grid round half away from zero
    // and every step goes from the position the stored values decode to.
    MapClusterSource s = Cluster();
    DbMapPolygon forest(10);
    const std::vector<std::pair<int32_t, int32_t>> outer = {{1000, 2000}, {1000, 2601}, {1601, 2601}, {1601, 2000}};
    const std::vector<std::pair<int32_t, int32_t>> hole = {{1301, 2300}, {1400, 2300}, {1400, 2400}, {1301, 2400}};
    for (const auto* ring : {&outer, &hole})
        for (size_t i = 0; i < ring->size(); ++i)
            forest.m_geometry.push_back(DbMapPolygonPoint((*ring)[i].first, (*ring)[i].second, i == 1, i + 1 == 4));
    s.polygons = {forest};
    const Written w = Write(s);
    const qvftest::MapPolygonRecord& p = w.record.polygons.at(0);
    ASSERT_EQ(p.rings.size(), 2u);
    // 601 / 3 = 200.33 -> 200 units; 301 / 3 = 100.33 -> 100; 400 / 3 = 133.33 -> 133.
    EXPECT_EQ(p.rings[0][1].y, 2000 + 600);
    EXPECT_EQ(p.rings[0][2].x, 1000 + 600);
    EXPECT_EQ(p.rings[1][0].x, 1000 + 300);
    EXPECT_EQ(p.rings[1][1].x, 1000 + 399);
    EXPECT_EQ(p.rings[1].size(), 4u);
}

TEST(MapClusterFormat, EdgesNamesAndCountries)
{
    MapClusterSource s = Cluster();
    s.edges = {Edge(0, {{0, 0}, {0, 300}}, "A9", 1, 49), Edge(0, {{0, 0}, {10, 10}}, "A8", 2, 49),
               Edge(3, {{5, 5}, {6, 6}}), Edge(3, {{1, 1}, {2, 1}}, "B1", 7, 43)};
    const Written w = Write(s);
    const qvftest::MapClusterRecord& r = w.record;
    // Two named edges of one country share its entry; the nameless edge adds nothing.
    EXPECT_EQ(r.countries, (std::vector<uint8_t>{49, 43}));
    ASSERT_EQ(r.edges.size(), 4u);
    ASSERT_EQ(r.edges[0].steps.size(), 3u);
    EXPECT_EQ(r.edges[0].steps[0].dy, 127);
    EXPECT_EQ(r.edges[0].steps[1].dy, 127);
    EXPECT_EQ(r.edges[0].steps[2].dy, 46);
    EXPECT_EQ(r.edges[0].name, "A9");
    EXPECT_EQ(r.edges[0].nameType, 1u);
    EXPECT_EQ(r.edges[1].country, 49);
    EXPECT_FALSE(r.edges[2].named);
    EXPECT_EQ(r.edges[3].country, 43);
    EXPECT_EQ(r.edges[3].nameType, 7u);
    // The nameless edge is 6 + 2 bytes, without attribute byte or terminator; bit 0 clear.
    onbmap::OnBMapCluster c(w.bytes.data(), w.bytes.size());
    ASSERT_TRUE(c.Valid());
    uint32_t cursor = 0;
    onbmap::OnBMapEdge e;
    ASSERT_TRUE(c.NextEdge(1, cursor, e));
    EXPECT_EQ(e.GetSize(), 8u);
    EXPECT_FALSE(e.HasName());
    EXPECT_EQ(U16(w.bytes, c.GetBlockOffset(onbmap::kEdges, 1)) & 1, 0);
}

TEST(MapClusterFormat, PointSizesAndCountryLimit)
{
    MapClusterSource s = Cluster();
    s.points = {Point(60001, 1, 1), Point(60001, 2, 2, std::string(121, 'x'), true)};
    const Written w = Write(s);
    onbmap::OnBMapCluster c(w.bytes.data(), w.bytes.size());
    ASSERT_TRUE(c.Valid());
    uint32_t cursor = 0;
    onbmap::OnBMapPoint p;
    ASSERT_TRUE(c.NextPoint(0, cursor, p));
    EXPECT_EQ(p.GetSize(), 5u); // no name, no terminator
    ASSERT_TRUE(c.NextPoint(0, cursor, p));
    EXPECT_EQ(p.GetSize(), 127u);
    EXPECT_TRUE(p.IsCapital());
    EXPECT_EQ(p.GetName().size(), 121u);
    EXPECT_FALSE(c.NextPoint(0, cursor, p));
    EXPECT_TRUE(c.ElementError().empty());

    // 32 countries are the most a cluster holds; a 33rd fails the conversion.
    for (int n : {32, 33}) {
        MapClusterSource m = Cluster();
        for (int i = 0; i < n; ++i)
            m.edges.push_back(Edge(0, {{i, 0}, {i, 1}}, "E" + std::to_string(i), 0, uint8_t(i + 1)));
        std::vector<uint8_t> buffer(MapClusterConverter::kBufferSize, 0);
        Asserts asserts;
        MapClusterConverter conv;
        const uint32_t size = conv.WriteCluster(m, buffer.data(), buffer.size());
        EXPECT_EQ(size != 0, n == 32) << n;
        EXPECT_EQ(asserts.Count() != 0, n == 33) << n;
    }
    // A name of 122 characters does not fit a point record.
    MapClusterSource big = Cluster();
    big.points = {Point(60001, 1, 1, std::string(122, 'y'))};
    std::vector<uint8_t> buffer(MapClusterConverter::kBufferSize, 0);
    Asserts asserts;
    EXPECT_EQ(MapClusterConverter().WriteCluster(big, buffer.data(), buffer.size()), 0u);
    EXPECT_GT(asserts.Count(), 0u);
}

TEST(MapClusterFormat, RecordThatDoesNotFitItsBuffer)
{
    // 30,000 points of 1-unit steps: 60,006 bytes, more than the 50,000-byte buffer.
    MapClusterSource s = Cluster(1);
    DbMapEdge e(0, "", 0, 0);
    for (int i = 0; i < 30000; ++i)
        e.m_geometry.push_back(DbCoord(1000 + (i % 2), 2000 + i / 2));
    s.edges = {e};
    std::vector<uint8_t> buffer(MapClusterConverter::kBufferSize, 0);
    MapClusterConverter c;
    EXPECT_EQ(c.WriteCluster(s, buffer.data(), buffer.size()), 0u);
    EXPECT_TRUE(c.Overflowed());
    // Nothing was written past the buffer's end: the converter checked before each store.
    std::vector<uint8_t> small(64, 0);
    std::vector<uint8_t> guard(small.size() + 16, 0xAB);
    MapClusterSource two = Cluster();
    two.points = {Point(60001, 1, 1, std::string(60, 'n'))};
    std::memcpy(guard.data(), small.data(), small.size());
    EXPECT_EQ(MapClusterConverter().WriteCluster(two, guard.data(), small.size()), 0u);
    for (size_t i = small.size(); i < guard.size(); ++i)
        EXPECT_EQ(guard[i], 0xAB);
}

TEST(MapClusterFormat, VerificationNamesTheChangedField)
{
    MapClusterSource s = Cluster();
    s.polygons = {Polygon(5, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}})};
    s.edges = {Edge(2, {{0, 0}, {20, 5}}, "B2", 1, 49)};
    s.points = {Point(60001, 3, 4, "Ulm", true)};
    const Written w = Write(s);
    const uint32_t polygon = 31 + 1 + 12;     // behind one country and three block entries
    const uint32_t edge = polygon + 6 + 2 * 3; // behind the polygon of 3 steps
    const uint32_t point = edge + 6 + 2 + 1 + 3;
    struct Case {
        const char* label;
        uint32_t pos;
        uint8_t xorMask;
    };
    const std::vector<Case> cases = {
        {"cluster boundary", 0x00, 0x01},
        {"unit size", 0x10, 0x02},
        {"polygon block type", 31 + 1, 0x01},
        {"Polygon: start x-offset", polygon + 2, 0x01},
        {"Polygon: IP y-offset", polygon + 7, 0x02},
        {"Polygon: IP end point", polygon + 11, 0x01},
        {"edge block type", 31 + 1 + 4, 0x04},
        {"Edge: IP x-offset", edge + 6, 0x01},
        {"edge name type", edge + 8, 0x02},
        {"edge name", edge + 9, 0x20},
        {"edge country code", 31, 0x01},
        {"Point: capital", point, 0x80},
        {"Point: y-offset", point + 3, 0x01},
        {"Point: name", point + 6, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> bytes = w.bytes;
        bytes[c.pos] ^= c.xorMask;
        LogCapture log;
        Asserts asserts;
        MapClusterConverter conv;
        EXPECT_FALSE(conv.Verify(s, bytes.data(), bytes.size()));
        EXPECT_TRUE(log.Contains(std::string("ERROR: QVF Map Cluster verification failed at ") + c.label + "!"));
        EXPECT_GT(asserts.Count(), 0u);
    }
}

TEST(MapClusterFormat, ReadersRefuseDamagedRecords)
{
    MapClusterSource s = Cluster();
    s.polygons = {Polygon(5, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}})};
    s.edges = {Edge(2, {{0, 0}, {20, 5}}, "B2", 1, 49)};
    s.points = {Point(60001, 3, 4, "Ulm")};
    const Written w = Write(s);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool clusterValid; // the header and block table still hold (the damage is in an element)
    };
    const std::vector<Case> cases = {
        {"shorter than the header", [](std::vector<uint8_t>& b) { b.resize(30); }, false},
        {"33 countries", [](std::vector<uint8_t>& b) { b[0x1E] = 33; }, false},
        {"record size past the bytes", [](std::vector<uint8_t>& b) { b[0x1D] = 0xFF; }, false},
        {"edge block before the polygons end",
         [](std::vector<uint8_t>& b) { b[31 + 1 + 4 + 2] = static_cast<uint8_t>(b[31 + 1 + 4 + 2] - 1); }, false},
        {"polygon steps past their block", [](std::vector<uint8_t>& b) { b[31 + 1 + 12] = 0x7E; }, true},
        {"point size below 5",
         [](std::vector<uint8_t>& b) { b[b.size() - 9] = 4; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = w.bytes;
        c.damage(bytes);
        onbmap::OnBMapCluster r(bytes.data(), bytes.size());
        EXPECT_EQ(r.Valid(), c.clusterValid) << r.Error();
        onbmap::OnBMapClusterImage image;
        std::string error;
        EXPECT_FALSE(onbmap::DecodeMapCluster(bytes.data(), bytes.size(), image, error));
        EXPECT_NE(error.find("offset"), std::string::npos) << error;
        qvftest::MapClusterRecord record;
        EXPECT_FALSE(qvftest::DecodeMapClusterRecord(bytes.data(), bytes.size(), record, error));
    }
}

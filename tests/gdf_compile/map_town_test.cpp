// The map drawing from a TeleAtlas GDF database to a map file: the routing town of
// tests/gdf_builder/TeleAtlasTown.h grown with a forest holding a lake, the lake holding an
// island of the forest, a park and a railway, compiled by the console
// program (`-g town.db -o town.qvf`). The map block is read back with the tests' own reader
// (written from the layouts) and every stored cluster again with the project's readers; both must
// agree with each other and with the drawing.
//
//   y=25000  railway (0,25000) - (15000,25500) - (30000,25000)
//   y=21000            +---------------- forest ----------------+
//   y=17000            |    +----------- lake ------------+     |
//   y=13000            |    |      +--- island ---+       |     |
//   y= 9000            |    |      +--------------+       |     |
//   y= 5000            |    +-----------------------------+     |
//   y= 3000  park      |                                        |
//   y= 1000  (4000..6000) x=10000    14000  18000  22000  26000  x=30000
// The town's roads (x 0..3000, y 500..2800, net2 class 4) are drawn on no level.
//
// What each level shows follows from the smallest side its polygons keep (the map
// configuration): levels 0 and 1 keep water of 67 and 20 km, so the 12-km lake is on neither and
// they hold no cluster; level 2 keeps woods of 18 km and water of 6 km, so the forest and the
// lake are drawn without their holes (the lake, the island); levels 3 to 5 show everything. The
// railway is drawn on levels 4 and 5.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/OnBMapCluster.h"
#include "tests/gdf_builder/MapDrawingScenarios.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_compile/town_run.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_map_reader.h"

namespace {

struct Box {
    int64_t left, bottom, right, top;
};
constexpr Box kForest{10000, 1000, 30000, 21000};
constexpr Box kLake{14000, 5000, 26000, 17000};
constexpr Box kIsland{18000, 9000, 22000, 13000};
constexpr Box kPark{4000, 1000, 6000, 3000};
constexpr qvftest::MapPoint2 kRailway[] = {{0, 25000}, {15000, 25500}, {30000, 25000}};

// Drawing categories of the TeleAtlas classes drawn here.
constexpr uint32_t kForestCategory = 10; // 7120
constexpr uint32_t kLakeCategory = 3;    // 4310 with "WT" 1
constexpr uint32_t kParkCategory = 8;    // 7170
constexpr uint32_t kRailwayCategory = 8; // 4210, stored as the edge type category << 3 (no lanes, no toll)

std::vector<MapAreaSketch::Corner> Clockwise(const Box& b)
{
    return {{int32_t(b.left), int32_t(b.bottom)},
            {int32_t(b.left), int32_t(b.top)},
            {int32_t(b.right), int32_t(b.top)},
            {int32_t(b.right), int32_t(b.bottom)}};
}
std::vector<MapAreaSketch::Corner> CounterClockwise(const Box& b)
{
    std::vector<MapAreaSketch::Corner> c = Clockwise(b);
    std::reverse(c.begin(), c.end());
    return c;
}

void AddMapContent(GDFBuilder& b)
{
    TeleAtlasLayer ta(b);
    MapAreaSketch s(b);
    const auto forest = s.Face({Clockwise(kForest), CounterClockwise(kLake)});
    const auto lake = s.Face({Clockwise(kLake), CounterClockwise(kIsland)});
    const auto island = s.Face({Clockwise(kIsland)});
    s.Area(7120, {forest, island});
    const auto water = s.Area(4310, {lake});
    b.EditArea(water).m_segAttributeList.push_back(ta.Run({TAField::Int("WT", 1)}));
    const auto park = s.Area(7170, {s.Face({Clockwise(kPark)})});
    b.EditArea(park).m_segAttributeList.push_back(ta.Run({TAField::Int("PT", 1)}));
    auto from = b.Node(int32_t(kRailway[0].x), int32_t(kRailway[0].y));
    auto to = b.Node(int32_t(kRailway[2].x), int32_t(kRailway[2].y));
    const auto rail = b.Line(4210, {{b.Edge(from, to, {{int32_t(kRailway[1].x), int32_t(kRailway[1].y)}}), 0}},
                             b.Point(4220, {from}), b.Point(4220, {to}));
    b.EditLine(rail).m_exportZone = 1;
}

bool Near(int64_t a, int64_t b, int64_t tolerance)
{
    return std::llabs(a - b) <= tolerance;
}

// Whether a ring runs around the box: its bounding box is the box's within the tolerance.
bool RingIs(const std::vector<qvftest::MapPoint2>& ring, const Box& box, int64_t tolerance)
{
    if (ring.size() < 3)
        return false;
    Box r{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
    for (const qvftest::MapPoint2& p : ring) {
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.bottom = std::min(r.bottom, p.y);
        r.top = std::max(r.top, p.y);
    }
    return Near(r.left, box.left, tolerance) && Near(r.right, box.right, tolerance) &&
           Near(r.bottom, box.bottom, tolerance) && Near(r.top, box.top, tolerance);
}

// Distance of p from the segment a-b, rounded down.
int64_t Distance(const qvftest::MapPoint2& p, const qvftest::MapPoint2& a, const qvftest::MapPoint2& b)
{
    const double dx = double(b.x - a.x), dy = double(b.y - a.y);
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    const double x = a.x + t * dx - p.x, y = a.y + t * dy - p.y;
    return int64_t(std::sqrt(x * x + y * y));
}

// The rings of every polygon of one category on one level, polygon by polygon.
std::vector<std::vector<std::vector<qvftest::MapPoint2>>> Polygons(const qvftest::MapBlock& block, uint32_t level,
                                                                   uint32_t category)
{
    std::vector<std::vector<std::vector<qvftest::MapPoint2>>> out;
    for (const qvftest::MapBlock::Cluster& c : block.clusters)
        if (c.level == level)
            for (const qvftest::MapPolygonRecord& p : c.record.polygons)
                if (p.type == category)
                    out.push_back(p.rings);
    return out;
}

class MapTown : public ::testing::Test {
protected:
    TownRun townRun{true, &AddMapContent};
    const ScratchFolder& scratch = townRun.Folder();
};

TEST_F(MapTown, DrawsItsAreasAndLinesAndRerunsAlike)
{
    const ProgramRun run = townRun.Compile();
    ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(scratch.File("town.qvf")));
    qvftest::MapBlock block;
    std::string error;
    ASSERT_TRUE(qvftest::ReadMapBlock(r, block, error)) << error;

    // The zoom levels of the map drawing, the streets of the last one incomplete; two unused.
    const uint32_t zoom[8] = {6700, 2000, 200, 44, 14, 0x80000000u, 0x7FFFFFFF, 0x7FFFFFFF};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(block.zoomTable[i], zoom[i]) << "zoom table word " << i;

    // Every stored cluster decodes alike with the project's readers.
    qvftest::Header h;
    ASSERT_TRUE(r.ReadHeader(h));
    std::vector<bool> levels(8, false);
    for (const qvftest::MapBlock::Cluster& c : block.clusters) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " cluster " + std::to_string(c.entry.clusterId));
        levels[c.level] = true;
        std::vector<uint8_t> record;
        ASSERT_TRUE(qvftest::ReadStoredMapCluster(r.Bytes(), c.entry.offset, c.entry.size, (h.flags & 1) != 0, record,
                                                  error))
            << error;
        onbmap::OnBMapClusterImage image;
        ASSERT_TRUE(onbmap::DecodeMapCluster(record.data(), record.size(), image, error)) << error;
        EXPECT_EQ(image.xMin, c.record.xMin);
        EXPECT_EQ(image.yMax, c.record.yMax);
        EXPECT_EQ(image.unit, c.record.unit);
        size_t polygon = 0, edge = 0;
        for (const auto& b : image.blocks[onbmap::kPolygons])
            for (const onbmap::OnBMapPolygon& p : b.polygons) {
                ASSERT_LT(polygon, c.record.polygons.size());
                EXPECT_EQ(b.type, c.record.polygons[polygon].type);
                EXPECT_EQ(p.GetSteps().size(), c.record.polygons[polygon++].steps.size());
            }
        for (const auto& b : image.blocks[onbmap::kEdges])
            for (const onbmap::OnBMapEdge& e : b.edges) {
                ASSERT_LT(edge, c.record.edges.size());
                EXPECT_EQ(b.type, c.record.edges[edge].type);
                EXPECT_EQ(e.GetSteps().size(), c.record.edges[edge++].steps.size());
            }
        EXPECT_EQ(polygon, c.record.polygons.size());
        EXPECT_EQ(edge, c.record.edges.size());
    }
    for (uint32_t level = 0; level < 8; ++level)
        EXPECT_EQ(levels[level], level >= 2 && level <= 5) << "level " << level << " has clusters";
    // The run's lines count what the map file holds.
    uint64_t stored = h.zoomTableLength, largest = 0;
    for (const qvftest::MapBlock::Cluster& c : block.clusters) {
        stored += c.entry.size;
        largest = std::max<uint64_t>(largest, c.entry.size);
    }
    const std::string clusters = std::to_string(block.clusters.size());
    EXPECT_TRUE(run.Contains("Map drawing: zoom levels 6, map clusters " + clusters)) << JoinedLines(run.lines);
    EXPECT_TRUE(run.Contains("Map drawing block: clusters " + clusters + ", " + std::to_string(stored) +
                             " bytes (largest " + std::to_string(largest) + ")"))
        << JoinedLines(run.lines);

    // Per level, as far as it shows them: the forest holds the lake as a hole and the island as a
    // polygon of its own; the lake holds the island as a hole; the park apart.
    for (uint32_t level = 2; level < 6; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        // Corners lie within a unit of the level's resolution (its last level: 3).
        const int64_t tolerance = level == 5 ? 3 : zoom[level];
        const bool holes = level >= 3;
        const auto lakes = Polygons(block, level, kLakeCategory);
        ASSERT_EQ(lakes.size(), 1u);
        ASSERT_EQ(lakes[0].size(), holes ? 2u : 1u);
        EXPECT_TRUE(RingIs(lakes[0][0], kLake, tolerance));
        if (holes) {
            EXPECT_TRUE(RingIs(lakes[0][1], kIsland, tolerance));
        }
        const auto forests = Polygons(block, level, kForestCategory);
        ASSERT_EQ(forests.size(), holes ? 2u : 1u);
        int withHole = 0, island = 0, plain = 0;
        for (const auto& rings : forests) {
            if (rings.size() == 2 && RingIs(rings[0], kForest, tolerance) && RingIs(rings[1], kLake, tolerance))
                ++withHole;
            if (rings.size() == 1 && RingIs(rings[0], kIsland, tolerance))
                ++island;
            if (rings.size() == 1 && RingIs(rings[0], kForest, tolerance))
                ++plain;
        }
        EXPECT_EQ(withHole, holes ? 1 : 0);
        EXPECT_EQ(island, holes ? 1 : 0);
        EXPECT_EQ(plain, holes ? 0 : 1);
        // The park (2 km) is kept from level 3 on.
        const auto parks = Polygons(block, level, kParkCategory);
        ASSERT_EQ(parks.size(), holes ? 1u : 0u);
        if (holes) {
            EXPECT_TRUE(RingIs(parks[0][0], kPark, tolerance));
        }
    }

    // The railway on levels 4 and 5, within the level's edge accuracy (14 and 10) and a unit.
    for (uint32_t level : {4u, 5u}) {
        SCOPED_TRACE("railway on level " + std::to_string(level));
        const int64_t tolerance = level == 4 ? 14 + 14 : 10 + 3;
        std::vector<qvftest::MapPoint2> points;
        for (const qvftest::MapBlock::Cluster& c : block.clusters)
            if (c.level == level)
                for (const qvftest::MapEdgeRecord& e : c.record.edges)
                    if (e.type == kRailwayCategory << 3)
                        points.insert(points.end(), e.points.begin(), e.points.end());
        ASSERT_GE(points.size(), 2u);
        bool west = false, east = false;
        for (const qvftest::MapPoint2& p : points) {
            EXPECT_LE(std::min(Distance(p, kRailway[0], kRailway[1]), Distance(p, kRailway[1], kRailway[2])), tolerance)
                << p.x << " " << p.y;
            west = west || (Near(p.x, kRailway[0].x, tolerance) && Near(p.y, kRailway[0].y, tolerance));
            east = east || (Near(p.x, kRailway[2].x, tolerance) && Near(p.y, kRailway[2].y, tolerance));
        }
            EXPECT_TRUE(west && east) << "the railway runs from end to end";
    }

    // A rerun (in a later second) differs in the creation time alone.
    sleep(1);
    const ProgramRun second = townRun.Compile();
    ASSERT_EQ(second.status, 0) << JoinedLines(second.lines);
    qvftest::QVFFileReader again;
    ASSERT_TRUE(again.Load(scratch.File("town.qvf")));
    ASSERT_EQ(r.Bytes().size(), again.Bytes().size());
    std::vector<size_t> differ;
    for (size_t i = 0; i < r.Bytes().size(); ++i)
        if (r.Bytes()[i] != again.Bytes()[i])
            differ.push_back(i);
    ASSERT_FALSE(differ.empty());
    EXPECT_EQ(differ.front(), 0x164u);
    EXPECT_LT(differ.back(), 0x168u);
}

} // namespace

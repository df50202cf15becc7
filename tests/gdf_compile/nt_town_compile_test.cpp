// The whole road from a Navteq GDF database to a map file: the town of
// tests/gdf_builder/NavteqTown.h is written by the builder, compiled by the console program
// (`-g nt-town.db -o nt-town.qvf`) with a fresh SQLite permanent-ID store, and the routing and
// guidance blocks are read back with the tests' reader and the project's guidance decoder. The map
// drawing block is read back with the tests' map reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGuidanceCluster.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"
#include "tests/console/console_test_support.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_builder/NavteqTown.h"
#include "tests/gdf_compile/map_town.h"
#include "tests/gdf_compile/town_run.h"
#include "tests/geocoding_address/IndexHits.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_geocoding_reader.h"
#include "tests/qvf_frame/qvf_map_pois.h"
#include "tests/qvf_frame/qvf_map_reader.h"

namespace {

class NavteqTownCompile : public ::testing::Test {
protected:
    NavteqTownCompile() : builder(GDFBuilder::Navteq), town(builder)
    {
        builder.WriteFile(scratch.File("nt-town.db"));
        scratch.Write("work/Celdrith/BorderDB/BorderDB_Navteq2.cfg", "1\n0:sqlite:border.db\n");
        scratch.Write("settings.ini", "");
        std::filesystem::create_directories(scratch.File("tmp"));
    }
    ProgramRun Compile() const
    {
        ProgramOptions options;
        options.environment = {{"QVF_SETTINGS_FILE", scratch.File("settings.ini")}};
        return RunProgram({"-g", "nt-town.db", "-o", "nt-town.qvf"}, scratch.File("tmp"), scratch.Path(), options);
    }
    std::map<std::string, DbXYZ> Junctions() const
    {
        std::map<std::string, DbXYZ> out;
        for (const char* name : {"A", "B", "C", "D", "E", "F", "M", "N", "Q", "S", "T"})
            out[name] = town.At(name);
        return out;
    }
    std::vector<MapRoad> Roads() const
    {
        std::vector<MapRoad> out;
        for (const NavteqTown::Road& r : town.Roads())
            out.push_back(MapRoad{r.name, r.from, r.to});
        return out;
    }

    ScratchFolder scratch;
    GDFBuilder builder;
    NavteqTown town;
};

// Whether the ring's bounding box is the box's within the tolerance.
bool RingIs(const std::vector<qvftest::MapPoint2>& ring, const NavteqTown::Box& box, int64_t tolerance)
{
    if (ring.size() < 3)
        return false;
    int64_t left = ring[0].x, right = ring[0].x, bottom = ring[0].y, top = ring[0].y;
    for (const qvftest::MapPoint2& p : ring) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    auto near = [tolerance](int64_t a, int64_t b) { return std::llabs(a - b) <= tolerance; };
    return near(left, box.left) && near(right, box.right) && near(bottom, box.bottom) && near(top, box.top);
}

// The map drawing block of the compiled town: what the run's line counts, and on level 3 the
// junction point, the lake, the two built-up areas of one dataset section as one polygon and
// the third one apart.
void ExpectTheTownsMap(const ProgramRun& run, qvftest::QVFFileReader& r, const qvftest::Header& h)
{
    qvftest::MapBlock block;
    std::string error;
    ASSERT_TRUE(qvftest::ReadMapBlock(r, block, error)) << error;
    ASSERT_FALSE(block.clusters.empty());
    uint64_t stored = h.zoomTableLength;
    uint64_t largest = 0;
    for (const qvftest::MapBlock::Cluster& c : block.clusters) {
        stored += c.entry.size;
        largest = std::max<uint64_t>(largest, c.entry.size);
    }
    EXPECT_TRUE(run.Contains("Map drawing block: clusters " + std::to_string(block.clusters.size()) + ", " +
                             std::to_string(stored) + " bytes (largest " + std::to_string(largest) + ")"))
        << JoinedLines(run.lines);

    // Level 3 shows everything of the town.
    constexpr uint32_t kPointCategory = 60030, kLakeCategory = 3, kBuiltUpCategory = 9;
    const int64_t tolerance = 44; // the resolution of level 3
    std::vector<std::vector<std::vector<qvftest::MapPoint2>>> builtUp;
    int lakes = 0;
    for (uint32_t level = 0; level < 6; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        int points = 0;
        for (const qvftest::MapBlock::Cluster& c : block.clusters) {
            if (c.level != level)
                continue;
            for (const qvftest::MapPointRecord& p : c.record.points) {
                EXPECT_EQ(p.type, kPointCategory);
                EXPECT_LE(std::llabs(p.at.x - NavteqTown::kJunctionX), tolerance);
                EXPECT_LE(std::llabs(p.at.y - NavteqTown::kJunctionY), tolerance);
                ++points;
            }
            if (level != 3)
                continue;
            for (const qvftest::MapPolygonRecord& p : c.record.polygons) {
                if (p.type == kBuiltUpCategory)
                    builtUp.push_back(p.rings);
                if (p.type == kLakeCategory && p.rings.size() == 1 && RingIs(p.rings[0], NavteqTown::Lake(), tolerance))
                    ++lakes;
            }
        }
        EXPECT_EQ(points, level == 3 ? 1 : 0);
    }
    EXPECT_EQ(lakes, 1);
    ASSERT_EQ(builtUp.size(), 2u);
    const NavteqTown::Box merged{NavteqTown::BuiltUp(0).left, NavteqTown::BuiltUp(0).bottom,
                                 NavteqTown::BuiltUp(1).right, NavteqTown::BuiltUp(1).top};
    int mergedSeen = 0, apart = 0;
    for (const auto& rings : builtUp) {
        ASSERT_EQ(rings.size(), 1u);
        mergedSeen += RingIs(rings[0], merged, tolerance) ? 1 : 0;
        apart += RingIs(rings[0], NavteqTown::BuiltUp(2), tolerance) ? 1 : 0;
    }
    EXPECT_EQ(mergedSeen, 1);
    EXPECT_EQ(apart, 1);
}

TEST_F(NavteqTownCompile, CompilesAndReadsBackAsDrawn)
{
    const ProgramRun run = Compile();
    ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(scratch.File("nt-town.qvf"))) << r.Error();
    qvftest::Header h;
    qvftest::SectionTable t;
    ASSERT_TRUE(r.ReadHeader(h)) << r.Error();
    ASSERT_TRUE(r.ReadSectionTable(t)) << r.Error();
    EXPECT_EQ(h.supplier, 0);
    // -g runs the Navteq geocoding and map drawing imports; neither is left out.
    EXPECT_FALSE(run.Contains("Geocoding: not available for Navteq data in this build; the routing edges have no "
                              "road names, house numbers or streets"))
        << JoinedLines(run.lines);
    EXPECT_FALSE(run.Contains("Map drawing: not available for Navteq data in this build; the map file has no map "
                              "drawing block"))
        << JoinedLines(run.lines);
    for (const std::string& line : run.lines)
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    ASSERT_NO_FATAL_FAILURE(ExpectTheTownsMap(run, r, h));
    std::vector<MapCluster> clusters;
    std::string error;
    ASSERT_TRUE(qvftest::ReadMapRoutingClusters(r, t, clusters, error)) << error;
    ASSERT_FALSE(clusters.empty());
    MapTown map;
    ReadMapTown(clusters, Roads(), Junctions(), map);
    ASSERT_FALSE(HasFatalFailure());

    // Each road element in exactly one edge (no clones in this town); D is a pseudo node.
    std::map<std::string, int> seen;
    for (const auto& [id, e] : map.edges) {
        EXPECT_FALSE(e.clone);
        for (const std::string& road : e.roads)
            ++seen[road];
    }
    for (const NavteqTown::Road& road : town.Roads())
        EXPECT_EQ(seen[road.name], 1) << road.name;
    EXPECT_EQ(map.edges.size(), town.Roads().size() - 1);

    // Layers by functional road class (five layers: the class itself), from the cluster keys;
    // the tunnel and ferry flags.
    for (const MapCluster& c : clusters)
        for (size_t i = 0; i < c.routingRecord.edges.size(); ++i) {
            const MapEdge& e = map.edges.at((c.entry.key << 8) | uint32_t(i));
            const NavteqTown::Road& road = town.RoadNamed(e.roads.front());
            EXPECT_EQ(c.entry.key >> 21, road.functionalClass) << road.name;
            EXPECT_EQ(e.routing.tunnel, road.name == "mt") << road.name;
            EXPECT_EQ(e.routing.ferry, road.name == "nf") << road.name;
        }

    // No route makes a turn the gate, the ban or the divided junction forbids; the turns beside
    // them stay open.
    for (const NavteqTown::Turn& turn : town.ForbiddenTurns())
        EXPECT_FALSE(map.Drivable({turn.from, turn.to})) << turn.from << " " << turn.via << " " << turn.to;
    const std::vector<std::vector<std::string>> open = {
        {"bm", "ab"}, {"bc", "bm"}, {"bs", "bc"}, {"ab", "bs"}, {"ab", "bc"}, // at B
        {"mn", "nf"}, {"nf", "dn"}, {"dn", "mn"},                             // at N
        {"bm", "mn"}, {"mt", "bm"}, {"mn", "mt"},                             // at M
        {"bc", "ce"}, {"bc", "cq"}, {"cq", "ce"},                             // at C
    };
    for (const std::vector<std::string>& route : open)
        EXPECT_TRUE(map.Drivable(route)) << route[0] << " " << route[1];

    // Lanes: the masks of bc, ce and cq as the town gives them along or against each road's
    // line feature, and the connections of bc at C, in the sub-edge's direction.
    std::map<std::string, onbguidance::LaneImage> lanes;
    std::map<std::string, bool> forward;
    std::map<std::string, uint32_t> edgeOf;
    for (const MapCluster& c : clusters) {
        onbguidance::GuidanceClusterImage image;
        ASSERT_TRUE(onbguidance::DecodeGuidanceCluster(c.guidance.data(), c.guidance.size(), image, error)) << error;
        for (size_t i = 0; i < image.edges.size(); ++i) {
            const MapEdge& e = map.edges.at((c.entry.key << 8) | uint32_t(i));
            for (size_t k = 0; k < image.edges[i].subEdges.size(); ++k) {
                forward[e.roads[k]] = e.forward[k];
                edgeOf[e.roads[k]] = e.id;
                for (const onbguidance::ExtensionImage& x : image.edges[i].subEdges[k].chain)
                    if (x.type == onbguidance::kLaneConnectivity)
                        lanes[e.roads[k]] = x.lanes;
            }
        }
    }
    const std::set<std::string> laned = {"bc", "ce", "cq"};
    for (const NavteqTown::Road& road : town.Roads()) {
        SCOPED_TRACE(road.name);
        ASSERT_EQ(lanes.count(road.name), laned.count(road.name));
        if (laned.count(road.name) == 0)
            continue;
        const auto [along, against] = town.LaneMasks(road.name);
        EXPECT_EQ(lanes[road.name].maskAB, forward[road.name] ? along : against);
        EXPECT_EQ(lanes[road.name].maskBA, forward[road.name] ? against : along);
    }
    const onbguidance::LaneImage& bc = lanes["bc"];
    ASSERT_EQ(bc.connections.size(), town.LaneConnections().size());
    const auto count = [](uint16_t a, uint16_t b) {
        int n = 0;
        for (uint32_t m = uint32_t(a | b); m != 0; m >>= 1)
            ++n;
        return n;
    };
    for (size_t k = 0; k < bc.connections.size(); ++k) {
        const NavteqTown::LaneConnection& want = town.LaneConnections()[k];
        const onbguidance::LaneConnectionImage& got = bc.connections[k];
        SCOPED_TRACE(want.to);
        const auto [fromAlong, fromAgainst] = town.LaneMasks(want.from);
        const auto [toAlong, toAgainst] = town.LaneMasks(want.to);
        const int fromLanes = count(fromAlong, fromAgainst), toLanes = count(toAlong, toAgainst);
        EXPECT_EQ(got.fromLane, forward[want.from] ? want.fromLane : fromLanes - 1 - want.fromLane);
        EXPECT_EQ(got.toLane, forward[want.to] ? want.toLane : toLanes - 1 - want.toLane);
        // At C: node B of bc's edge when bc runs towards C along it.
        const MapEdge& from = map.edges.at(edgeOf[want.from]);
        EXPECT_EQ(map.NodeName(got.atNodeB ? from.nodeB : from.nodeA), want.via);
        ASSERT_FALSE(got.far);
        const uint32_t node = got.atNodeB ? from.nodeB : from.nodeA;
        ASSERT_LT(got.successor, map.nodes.at(node).meeting.size());
        EXPECT_EQ(map.nodes.at(node).meeting[got.successor], edgeOf[want.to]);
    }
}

TEST_F(NavteqTownCompile, RerunDiffersOnlyInTheCreationTime)
{
    const std::vector<size_t> differ = RerunDifferences([this] { return Compile(); }, scratch.File("nt-town.qvf"));
    // The low byte of the time changed, and nothing outside the time's four bytes.
    ASSERT_FALSE(differ.empty());
    EXPECT_EQ(differ.front(), 0x164u);
    EXPECT_LT(differ.back(), 0x168u);
}

// The town with its named area Muenchen and GDF POIs (NavteqTown::AddPlacesAndPois).
class NavteqTownPoisCompile : public NavteqTownCompile {
protected:
    NavteqTownPoisCompile()
    {
        town.AddPlacesAndPois();
        builder.WriteFile(scratch.File("nt-town.db"));
    }
};

// The POI block holds the three GDF POIs with their types, positions and routing edges and, in the
// administrative Muenchen (the named area's, into which the order-8 area merged), one virtual POI
// for each, naming it. The geocoding block holds that administrative as an alternative record
// over the municipality's units, and the city-name index leads MUENCHEN to it, not to the
// anonymous order-8 area. A rerun differs only at 0x164.
TEST_F(NavteqTownPoisCompile, GdfPoisAndMergedPlacesReachTheMapFile)
{
    // Two runs (each exits 0): the second's file is read below.
    const std::vector<size_t> differ = RerunDifferences([this] { return Compile(); }, scratch.File("nt-town.qvf"));
    ASSERT_FALSE(differ.empty());
    EXPECT_EQ(differ.front(), 0x164u);
    EXPECT_LT(differ.back(), 0x168u);
    std::vector<uint8_t> bytes;
    OnBQVFFrame frame;
    std::string error;
    ASSERT_TRUE(ReadQVFFile(scratch.File("nt-town.qvf"), bytes, frame, &error)) << error;

    // The geocoding block: areas by (cluster id, index), the alternative record of Muenchen.
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(scratch.File("nt-town.qvf")));
    std::vector<qvftest::GeoCountry> countries;
    ASSERT_TRUE(qvftest::ReadGeocoding(r, countries, error)) << error;
    ASSERT_EQ(countries.size(), 1u);
    const qvftest::GeoCountry& country = countries[0];
    EXPECT_EQ(country.id, 49);
    std::map<std::pair<uint32_t, uint32_t>, const qvftest::GeoArea*> areas;
    std::pair<uint32_t, uint32_t> alternative{0, 0}, order8{0, 0};
    size_t municipalityUnits = 0;
    for (const qvftest::GeoCluster& c : country.clusters)
        for (size_t i = 0; i < c.areas.size(); ++i) {
            const qvftest::GeoArea& a = c.areas[i];
            areas[{c.id, uint32_t(i)}] = &a;
            ASSERT_FALSE(a.names.empty());
            if (a.names[0].text != "Muenchen")
                continue;
            if (a.kind == -1) {
                alternative = {c.id, uint32_t(i)};
            } else if (a.kind == 2) {
                order8 = {c.id, uint32_t(i)};
                municipalityUnits = c.units.size();
            }
        }
    ASSERT_NE(alternative.first, 0u) << "no alternative record Muenchen";
    ASSERT_NE(order8.first, 0u) << "no municipality Muenchen";
    // Every unit of the municipality (its own, Muenchen Stadt's and the named area's) is a member.
    const qvftest::GeoArea& merged = *areas.at(alternative);
    EXPECT_EQ(merged.unitRefs.size(), municipalityUnits);
    EXPECT_EQ(municipalityUnits, 3u);
    for (const auto& [cluster, position] : merged.unitRefs)
        EXPECT_EQ(cluster, order8.first);
    // MUENCHEN in the city-name index names the alternative record only.
    const QVFSection citySection(country.sections[0][0], country.sections[0][1]);
    const addresstest::StoredIndex city = addresstest::ReadStoredIndex(scratch.File("nt-town.qvf"), citySection);
    const std::vector<addresstest::Bytes> hits = addresstest::IndexHits(city.m_head, city.m_data, "MUENCHEN");
    std::set<std::pair<uint32_t, uint32_t>> named;
    for (const addresstest::Bytes& hit : hits) {
        std::vector<OnBCityNameIndexDataNode::Entry> entries;
        std::string why;
        ASSERT_TRUE(OnBCityNameIndexDataNode::Read(hit.data(), uint32_t(hit.size()), entries, &why)) << why;
        for (const auto& e : entries)
            named.insert({e.m_clusterId, e.m_index});
    }
    EXPECT_EQ(named.count(alternative), 1u);
    EXPECT_EQ(named.count(order8), 0u);

    // The POI block, read by the tests' reader and decoded by the project's cluster decoder.
    std::vector<qvftest::MapPoiCluster> clusters;
    ASSERT_TRUE(qvftest::ReadMapPoiClusters(bytes, frame.m_poiBTree.m_rootOffset, frame.m_poiBTree.m_height,
                                            clusters, error))
        << error;
    std::map<std::string, uint32_t> idOf; // real POI -> its POI id (cluster key << 8 | position)
    std::vector<std::pair<const onbpoi::OnBPOIImage*, const qvftest::MapPoiCluster*>> virtuals;
    for (const qvftest::MapPoiCluster& c : clusters) {
        EXPECT_EQ(c.image.countryCode, 49);
        for (size_t i = 0; i < c.image.pois.size(); ++i) {
            const onbpoi::OnBPOIImage& p = c.image.pois[i];
            if (p.isVirtual)
                virtuals.push_back({&p, &c});
            else
                idOf[p.name] = onbpoi::MakePOIID(c.entry.key, uint32_t(i));
        }
    }
    ASSERT_EQ(idOf.size(), town.Pois().size());
    std::map<uint32_t, std::string> realOf;
    for (const NavteqTown::Poi& expected : town.Pois()) {
        SCOPED_TRACE(expected.name);
        ASSERT_EQ(idOf.count(expected.name), 1u);
        realOf[idOf[expected.name]] = expected.name;
        const uint32_t id = idOf[expected.name];
        const qvftest::MapPoiCluster* c = nullptr;
        for (const qvftest::MapPoiCluster& k : clusters)
            if (k.entry.key == id >> 8)
                c = &k;
        ASSERT_NE(c, nullptr);
        const onbpoi::OnBPOIImage& p = c->image.pois.at(id & 0xFF);
        EXPECT_EQ(p.type, expected.type);
        EXPECT_TRUE(p.hasEdge);
        EXPECT_TRUE(p.hasAdmin);
        EXPECT_LE(2 * std::abs(p.x - expected.at.m_x), c->image.unit);
        EXPECT_LE(2 * std::abs(p.y - expected.at.m_y), c->image.unit);
    }
    // One virtual POI a real one, each in the administrative Muenchen, with the real one's type.
    ASSERT_EQ(virtuals.size(), town.Pois().size());
    std::set<std::string> targets;
    for (const auto& [p, c] : virtuals) {
        ASSERT_EQ(realOf.count(p->targetId), 1u) << p->targetId;
        const std::string& target = realOf[p->targetId];
        targets.insert(target);
        for (const NavteqTown::Poi& expected : town.Pois()) {
            if (expected.name == target) {
                EXPECT_EQ(p->type, expected.type) << target;
            }
        }
        ASSERT_TRUE(p->hasAdmin);
        ASSERT_LT(p->adminIndex, c->image.adminTable.size());
        const auto [cluster, position] = c->image.adminTable[p->adminIndex];
        EXPECT_EQ(std::make_pair(uint32_t(cluster), uint32_t(position)), alternative) << target;
    }
    EXPECT_EQ(targets.size(), town.Pois().size());
}

} // namespace

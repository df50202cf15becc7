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
#include "VyCommon/MercatorGeometry.h"
#include "tests/console/console_test_support.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_builder/NavteqTown.h"
#include "tests/gdf_compile/geocoding_walk.h"
#include "tests/gdf_compile/map_town.h"
#include "tests/gdf_compile/town_run.h"
#include "tests/geocoding_address/IndexHits.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_geocoding_reader.h"
#include "tests/qvf_frame/qvf_map_pois.h"
#include "tests/qvf_frame/qvf_map_reader.h"
#include "tests/qvf_frame/qvf_routing_reader.h"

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
            const TownEdge& e = map.edges.at((c.entry.key << 8) | uint32_t(i));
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
            const TownEdge& e = map.edges.at((c.entry.key << 8) | uint32_t(i));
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
        const TownEdge& from = map.edges.at(edgeOf[want.from]);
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

// The town of AddPlacesAndPois as its map file holds it: the place whose order-8 area merged
// into the named area's administrative, with the key of its name in the city-name index, its
// country id and the units of its municipality.
struct MergedPlace {
    std::string name, key;
    int country;
    size_t municipalityUnits;
};

// The POI block holds the three GDF POIs with their types, positions and routing edges and, in the
// place's administrative (the named area's, into which the order-8 area merged), one virtual POI
// for each, naming it. The geocoding block holds that administrative as an alternative record
// over the municipality's units, and the city-name index leads the place's key to it, not to the
// anonymous order-8 area.
void ExpectPoisAndMergedPlace(const std::string& file, const NavteqTown& town, const MergedPlace& place)
{
    std::vector<uint8_t> bytes;
    OnBQVFFrame frame;
    std::string error;
    ASSERT_TRUE(ReadQVFFile(file, bytes, frame, &error)) << error;

    // The geocoding block: areas by (cluster id, index), the alternative record of the place.
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(file));
    std::vector<qvftest::GeoCountry> countries;
    ASSERT_TRUE(qvftest::ReadGeocoding(r, countries, error)) << error;
    ASSERT_EQ(countries.size(), 1u);
    const qvftest::GeoCountry& country = countries[0];
    EXPECT_EQ(country.id, place.country);
    std::map<std::pair<uint32_t, uint32_t>, const qvftest::GeoArea*> areas;
    std::pair<uint32_t, uint32_t> alternative{0, 0}, order8{0, 0};
    size_t municipalityUnits = 0;
    for (const qvftest::GeoCluster& c : country.clusters)
        for (size_t i = 0; i < c.areas.size(); ++i) {
            const qvftest::GeoArea& a = c.areas[i];
            areas[{c.id, uint32_t(i)}] = &a;
            ASSERT_FALSE(a.names.empty());
            if (a.names[0].text != place.name)
                continue;
            if (a.kind == -1) {
                alternative = {c.id, uint32_t(i)};
            } else if (a.kind == 2) {
                order8 = {c.id, uint32_t(i)};
                municipalityUnits = c.units.size();
            }
        }
    ASSERT_NE(alternative.first, 0u) << "no alternative record " << place.name;
    ASSERT_NE(order8.first, 0u) << "no municipality " << place.name;
    // Every unit of the municipality (its own, its built-up area's and the named area's) is a member.
    const qvftest::GeoArea& merged = *areas.at(alternative);
    EXPECT_EQ(merged.unitRefs.size(), municipalityUnits);
    EXPECT_EQ(municipalityUnits, place.municipalityUnits);
    for (const auto& [cluster, position] : merged.unitRefs)
        EXPECT_EQ(cluster, order8.first);
    // The place's key in the city-name index names the alternative record only.
    const QVFSection citySection(country.sections[0][0], country.sections[0][1]);
    const addresstest::StoredIndex city = addresstest::ReadStoredIndex(file, citySection);
    const std::vector<addresstest::Bytes> hits = addresstest::IndexHits(city.m_head, city.m_data, place.key.c_str());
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
        EXPECT_EQ(c.image.countryCode, place.country);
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
    // One virtual POI a real one, each in the place's administrative, with the real one's type.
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

// The German town: the administrative Muenchen, MUENCHEN in the index, three units (the order-8
// area's, Muenchen Stadt's and the named area's, all of district 80331). A rerun differs only at
// 0x164.
TEST_F(NavteqTownPoisCompile, GdfPoisAndMergedPlacesReachTheMapFile)
{
    // Two runs (each exits 0): the second's file is read.
    const std::vector<size_t> differ = RerunDifferences([this] { return Compile(); }, scratch.File("nt-town.qvf"));
    ASSERT_FALSE(differ.empty());
    EXPECT_EQ(differ.front(), 0x164u);
    EXPECT_LT(differ.back(), 0x168u);
    ExpectPoisAndMergedPlace(scratch.File("nt-town.qvf"), town, {"Muenchen", "MUENCHEN", 49, 3});
}

// The Navteq town placed in the Netherlands (NavteqTown::Netherlands), compiled with the Dutch
// postal-code file and the town's phoneme file switched on through the settings file.
class DutchNavteqTownCompile : public ::testing::Test {
protected:
    DutchNavteqTownCompile() : builder(GDFBuilder::Navteq), town(builder, NavteqTown::Netherlands)
    {
        builder.WriteFile(scratch.File("nt-town.db"));
        scratch.Write("work/Celdrith/BorderDB/BorderDB_Navteq2.cfg", "1\n0:sqlite:border.db\n");
        scratch.Write("nt-town-postal-codes.txt", NavteqTown::DutchPostalCodeFile());
        scratch.Write("voice/nt-town-phonemes.txt", NavteqTown::DutchPhonemeFile());
        std::filesystem::create_directories(scratch.File("tmp"));
    }
    // The settings of the run: the phoneme data root, the postal-code switch and file, and the
    // phoneme files of country 31 (relative to that root); extra lines at the end.
    std::string Settings(const std::string& postalFile, const std::string& phonemFiles,
                         const std::string& extra = "") const
    {
        return "[Software\\Tolvane\\QVFCreator\\Paths]\nPhonemDataRoot=sz:" + scratch.File("voice/") +
               "\n[Software\\Tolvane\\QVFCreator\\ClusterDbConfig]\nuse_postal_codes_NL=dword:1\n"
               "PostalCodeFileNL=sz:" + postalFile + "\n" + extra +
               "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig\\PhonemFiles]\n31=sz:" + phonemFiles + "\n";
    }
    ProgramRun Compile(const std::string& settings) const
    {
        scratch.Write("settings.ini", settings);
        ProgramOptions options;
        options.environment = {{"QVF_SETTINGS_FILE", scratch.File("settings.ini")}};
        return RunProgram({"-g", "nt-town.db", "-o", "nt-town.qvf"}, scratch.File("tmp"), scratch.Path(), options);
    }
    std::string GoodSettings() const
    {
        return Settings(scratch.File("nt-town-postal-codes.txt"), "nt-town-phonemes.txt");
    }

    ScratchFolder scratch;
    GDFBuilder builder;
    NavteqTown town;
};

// The Dutch town with its named area Amsterdam and GDF POIs (NavteqTown::AddPlacesAndPois).
class DutchNavteqTownPoisCompile : public DutchNavteqTownCompile {
protected:
    DutchNavteqTownPoisCompile()
    {
        town.AddPlacesAndPois();
        builder.WriteFile(scratch.File("nt-town.db"));
    }
};

// The Dutch town: the administrative Amsterdam, AMSTERDAM in the index, four units (the order-8
// area's in districts 1012 and 1013, Amsterdam Centrum's and the named area's in 1012). A rerun
// differs only at 0x164.
TEST_F(DutchNavteqTownPoisCompile, GdfPoisAndMergedPlacesReachTheMapFile)
{
    const std::string settings = GoodSettings();
    const std::vector<size_t> differ =
        RerunDifferences([&] { return Compile(settings); }, scratch.File("nt-town.qvf"));
    ASSERT_FALSE(differ.empty());
    EXPECT_EQ(differ.front(), 0x164u);
    EXPECT_LT(differ.back(), 0x168u);
    ExpectPoisAndMergedPlace(scratch.File("nt-town.qvf"), town, {"Amsterdam", "AMSTERDAM", 31, 4});
}

// The ranges of one side as "first-last" in the order stored.
std::vector<std::string> RangesOfSide(const std::vector<qvftest::HouseNumberRangeText>& ranges, uint32_t edge,
                                      bool left)
{
    std::vector<std::string> out;
    for (const auto& r : ranges)
        if (r.edge == edge && r.left == left)
            out.push_back(std::to_string(r.first) + "-" + std::to_string(r.Last()));
    return out;
}

// The readers of the road-name and geocoding blocks decode what the town and its files hold:
// every edge's Dutch names with the phonemes of the phoneme file (and none for a line not used),
// the sign on bc with its direction, the house numbers of ab, the administrative tree with its
// postal units and streets, and the extended postal codes with their positions and clusters. A
// rerun differs only in the creation time.
TEST_F(DutchNavteqTownCompile, NamesPhonemesSignsRangesAreasAndExtendedZipsReadBack)
{
    const std::string settings = GoodSettings();
    const ProgramRun run = Compile(settings);
    ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
    for (const std::string& line : run.lines)
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(scratch.File("nt-town.qvf"))) << r.Error();
    qvftest::SectionTable t;
    ASSERT_TRUE(r.ReadSectionTable(t)) << r.Error();
    std::vector<MapCluster> clusters;
    std::string error;
    ASSERT_TRUE(qvftest::ReadMapRoutingClusters(r, t, clusters, error)) << error;
    std::vector<MapRoad> roads;
    std::map<std::string, DbXYZ> junctions;
    for (const NavteqTown::Road& road : town.Roads()) {
        roads.push_back(MapRoad{road.name, road.from, road.to});
        junctions[road.from] = town.At(road.from);
        junctions[road.to] = town.At(road.to);
    }
    MapTown map;
    ReadMapTown(clusters, roads, junctions, map);
    ASSERT_FALSE(HasFatalFailure());

    std::map<std::string, std::string> phonemes; // text -> phoneme of the used lines
    for (const NavteqTown::Phoneme& p : NavteqTown::DutchPhonemes())
        if (p.used)
            phonemes[p.text] = p.phoneme;
    // The street name of a road element: its own name, "Damweg" for ad and dn.
    const auto street = [](const std::string& road) { return road == "ad" || road == "dn" ? "Damweg" : road; };
    std::set<std::string> named, signed_, ranged;
    for (const MapCluster& c : clusters) {
        qvftest::RoadNameClusterText names;
        const uint32_t count = uint32_t(c.routingRecord.edges.size());
        ASSERT_TRUE(qvftest::DecodeRoadNames(c.names.data(), c.names.size(), count, names, error)) << error;
        EXPECT_EQ(names.country, 31);
        for (uint32_t j = 0; j < count; ++j) {
            const TownEdge& e = map.edges.at((c.entry.key << 8) | j);
            const std::string& first = e.roads.front();
            SCOPED_TRACE(first);
            const qvftest::RoadNameRecordText& rec = names.records[j];
            if (first == "nf") // the ferry has no street name
                continue;
            ASSERT_EQ(rec.official.size(), 1u);
            EXPECT_EQ(rec.official[0].text, street(first));
            // A cluster with phonemes gives every entry its phoneme text (empty without one).
            EXPECT_EQ(rec.official[0].hasPhoneme, (names.flags & 4) != 0);
            const auto phoneme = phonemes.find(rec.official[0].text);
            EXPECT_EQ(rec.official[0].phoneme, phoneme == phonemes.end() ? "" : phoneme->second);
            named.insert(rec.official[0].text);
            // The sign on bc towards ce: a destination, along bc's line feature.
            if (first == "bc") {
                ASSERT_EQ(rec.signPosts.size(), 1u);
                EXPECT_EQ(rec.signPosts[0].text, town.SignText());
                EXPECT_EQ(rec.signPosts[0].phoneme, phonemes.at(town.SignText()));
                // The direction search walks back over the predecessors: the sign's direction
                // is the orientation of bc in the edge when the target ce is met first walking
                // back from the edge's direction A to B (ce meets bc at C: the edge's node A is C),
                // the opposite otherwise.
                const bool targetAtA = map.NodeName(e.nodeA) == "C";
                const bool direction = targetAtA ? e.forward.front() : !e.forward.front();
                EXPECT_EQ(rec.signPosts[0].info & 1, direction ? 1 : 0);
                signed_.insert(first);
            } else {
                EXPECT_TRUE(rec.signPosts.empty());
            }
            // The house numbers of ab: left 1-9 (odd), right 2-10 (even) along the line feature.
            const std::vector<std::string> left = RangesOfSide(names.ranges, j, true);
            const std::vector<std::string> right = RangesOfSide(names.ranges, j, false);
            if (first == "ab") {
                const bool along = e.forward.front();
                EXPECT_EQ(left, std::vector<std::string>{along ? "1-9" : "10-2"});
                EXPECT_EQ(right, std::vector<std::string>{along ? "2-10" : "9-1"});
                ranged.insert(first);
            } else {
                EXPECT_TRUE(left.empty() && right.empty());
            }
        }
    }
    EXPECT_TRUE(named.count("Damweg") == 1 && named.count("ab") == 1) << named.size();
    EXPECT_EQ(signed_, std::set<std::string>{"bc"});
    EXPECT_EQ(ranged, std::set<std::string>{"ab"});

    // The administrative tree, its postal units and the streets in them.
    GeocodingWalk walk;
    WalkGeocoding(r, clusters, walk);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(walk.countryIds, std::vector<int>{31});
    EXPECT_EQ(walk.parentOf, (std::map<std::string, std::string>{{"Noord-Holland", "-"},
                                                                 {"Amsterdam", "Noord-Holland"},
                                                                 {"Amsterdam Centrum", "Amsterdam"}}));
    std::map<std::string, std::set<std::string>> streets; // postal code -> street names
    for (const NavteqTown::Road& road : town.Roads())
        if (road.name != "nf")
            streets[town.PostalCodeOf(road.name)].insert(street(road.name));
    EXPECT_EQ(walk.streetsOfZip, streets);

    // The extended postal codes: each with a district is found in the zip index with its row's
    // position and the cluster of its district's units; the one without is not there.
    std::vector<qvftest::GeoCountry> countries;
    ASSERT_TRUE(qvftest::ReadGeocoding(r, countries, error)) << error;
    ASSERT_EQ(countries.size(), 1u);
    std::map<std::string, std::set<uint32_t>> unitClusters; // postal code -> clusters of its units
    for (const qvftest::GeoCluster& c : countries[0].clusters)
        for (const qvftest::GeoUnit& u : c.units)
            unitClusters[u.zip].insert(u.cluster);
    EXPECT_EQ(unitClusters.size(), 2u);
    const addresstest::StoredIndex zip = addresstest::ReadStoredIndex(
        scratch.File("nt-town.qvf"), QVFSection(countries[0].sections[1][0], countries[0].sections[1][1]));
    ASSERT_FALSE(zip.m_head.empty());
    const auto labels = AreaLabels(countries[0]);
    for (const char* code : {"1012", "1013"})
        EXPECT_FALSE(ReachedAreas(zip, code, labels).empty()) << code;
    for (const NavteqTown::ExtendedZip& z : NavteqTown::DutchExtendedZips()) {
        SCOPED_TRACE(z.code);
        std::vector<OnBZipNameIndexPositionNode::Entry> entries;
        ASSERT_TRUE(addresstest::PositionEntries(zip, z.code.c_str(), entries));
        if (z.district.empty()) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        ASSERT_EQ(entries.size(), 1u);
        MercatorPosition at;
        at.SetFromDegrees(z.latitude, z.longitude);
        EXPECT_EQ(entries[0].m_x, at.m_x);
        EXPECT_EQ(entries[0].m_y, at.m_y);
        EXPECT_EQ(unitClusters[z.district].count(entries[0].m_clusterId), 1u) << entries[0].m_clusterId;
        EXPECT_EQ(entries[0].m_extra, 0u);
    }

    // A rerun: the same bytes but for the creation time at 0x164.
    const std::vector<uint8_t> before = r.Bytes();
    const ProgramRun again = Compile(settings);
    ASSERT_EQ(again.status, 0) << JoinedLines(again.lines);
    qvftest::QVFFileReader other;
    ASSERT_TRUE(other.Load(scratch.File("nt-town.qvf"))) << other.Error();
    ASSERT_EQ(other.Bytes().size(), before.size());
    size_t differ = 0;
    for (size_t i = 0; i < before.size(); ++i)
        differ += before[i] != other.Bytes()[i] && (i < 0x164 || i >= 0x168) ? 1 : 0;
    EXPECT_EQ(differ, 0u);
}

// A postal-code file the settings switch on that does not open, and a setting that cannot be
// used, fail the run; the line that makes it fail names the file (the reader's own line) or the
// setting; no map file is left. (A named phoneme file that does not open: tests/navteq_geocoding.)
TEST_F(DutchNavteqTownCompile, MissingFilesAndBadSettingsFailTheRun)
{
    struct Case {
        const char* what;
        std::string settings;
        std::string line;
    };
    const std::string missing = scratch.File("none.txt");
    const Case cases[] = {
        {"postal-code file", Settings(missing, "nt-town-phonemes.txt"), "Error: can't open File " + missing},
        {"a switch given as text", Settings(missing, "nt-town-phonemes.txt", "phonemes=sz:yes\n"),
         "ERROR: Setting [Software\\Tolvane\\QVFCreator\\ClusterDbConfig] phonemes is a text; a switch is "
         "dword:0 or dword:1 in " + scratch.File("settings.ini") + "!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Compile(c.settings);
        EXPECT_EQ(run.status, 4) << JoinedLines(run.lines);
        EXPECT_TRUE(std::any_of(run.lines.begin(), run.lines.end(),
                                [&](const std::string& line) { return line.rfind(c.line, 0) == 0; }))
            << JoinedLines(run.lines);
        EXPECT_FALSE(std::filesystem::exists(scratch.File("nt-town.qvf")));
    }
}

} // namespace

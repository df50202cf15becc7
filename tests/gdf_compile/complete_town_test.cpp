// The complete towns of both flavours (tests/gdf_builder/TeleAtlasCompleteTown.h and
// NavteqCompleteTown.h) compiled end to end with `-g` by the console program, as
// examples/complete-town.sh and nt-complete-town.sh lay them out, with 1, 2 and 8 worker threads.
// The tests' own readers and the project's readers decode every block; both agree with each other
// and with the GDF input field by field, and the links between the blocks lead where the input
// says: a street's index entry to its street, its routing edges and their road-name records; a
// TMC location to the routing edges of its road; a GDF POI to its road's routing edge and, in the
// United States, to the administrative area of its locality. The run's console lines count what
// the file holds. A block that fails its read-back check, or damaged input (one bad field, or a
// seeded set of damaged cells and rows), leaves no map and the previous target as it was.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Import/RegionalSettings/RegionalSettingsFI/StreetNameSearchKeys.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBMapCluster.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBStorageTMC.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBStreetIndexDataNode.h"
#include "Export/Common/VariableKeyLengthIndex.h"
#include "tests/console/console_test_support.h"
#include "tests/gdf_builder/NavteqCompleteTown.h"
#include "tests/gdf_builder/TeleAtlasCompleteTown.h"
#include "tests/gdf_compile/map_town.h"
#include "tests/gdf_compile/town_run.h"
#include "tests/geocoding_address/IndexHits.h"
#include "tests/qvf_frame/qvf_dump.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_geocoding_reader.h"
#include "tests/qvf_frame/qvf_map_pois.h"
#include "tests/qvf_frame/qvf_map_reader.h"
#include "tests/qvf_frame/qvf_map_routing.h"

namespace {

// What the checks need of a town's input, in the same terms for both flavours.
struct TownRoad {
    std::string id;   // unique: name and junctions
    std::string name; // the street name it carries
    std::string from, to;
    std::string zip; // empty: not addressed
    int32_t leftFirst = 0, leftLast = 0, rightFirst = 0, rightLast = 0; // 0: none
    uint16_t tmc = 0;
    bool oneWay = false, ferry = false;
};
struct TownPoi {
    std::string name, telephone, road; // road: its id
    uint16_t type = 0;
    int32_t x = 0, y = 0;
    std::string locality; // the area its administrative names; empty: none
    // The area of the administrative of its virtual POI; empty: it has none.
    std::string virtualLocality;
};
struct TownFacts {
    std::vector<TownRoad> roads;
    std::map<std::string, DbXYZ> junctions;
    std::vector<TownPoi> pois;
    TmcLocationTable table;
    std::map<std::string, std::string> parents;      // area -> its parent area ("-": the country)
    std::map<std::string, std::set<std::string>> zips; // area of the units -> their postal codes
    std::string storeConfig;                          // the supplier's store configuration file
    std::string name;                                 // of the database and the map
};

TownFacts TeleAtlasFacts(GDFBuilder& b)
{
    TeleAtlasCompleteTown town(b);
    TownFacts f;
    for (const TeleAtlasCompleteTown::Road& r : town.Roads()) {
        TownRoad t;
        t.id = r.name + " " + r.from + "-" + r.to;
        t.name = r.name;
        t.from = r.from;
        t.to = r.to;
        t.zip = r.zip;
        t.leftFirst = r.leftFirst, t.leftLast = r.leftLast, t.rightFirst = r.rightFirst, t.rightLast = r.rightLast;
        t.tmc = r.tmcLocation;
        t.oneWay = r.tmcLocation != 0; // the motorway, eastwards only
        f.roads.push_back(t);
        f.junctions[r.from] = town.At(r.from);
        f.junctions[r.to] = town.At(r.to);
    }
    for (const TeleAtlasCompleteTown::Poi& p : town.Pois()) {
        const TeleAtlasCompleteTown::Road& road = town.RoadNamed(p.road);
        // Only POIs of the United States take their locality (the geocoding's place) as administrative.
        f.pois.push_back({p.name, p.telephone, road.name + " " + road.from + "-" + road.to, p.type, p.x, p.y,
                          p.road == "Main Street" ? "Springfield" : "", ""});
    }
    f.table = town.LocationTable();
    f.parents = {{"Bayern", "-"},   {"Muenchen", "Bayern"}, {"Muenchen Stadt", "Muenchen"}, {"Freising", "Bayern"},
                 {"Illinois", "-"}, {"Sangamon", "Illinois"}, {"Springfield", "Sangamon"}};
    // The motorway's units lie in Muenchen itself, the streets of the built-up area in it.
    f.zips = {{"Muenchen", {"80331"}},
              {"Muenchen Stadt", {"80331", "80333"}},
              {"Freising", {"85354"}},
              {"Springfield", {"62701", "62704"}}};
    f.storeConfig = "BorderDB_TeleAtlas.cfg";
    f.name = "complete-town";
    return f;
}

TownFacts NavteqFacts(GDFBuilder& b)
{
    NavteqCompleteTown town(b);
    TownFacts f;
    std::map<dbReference<DbLineFeature>, const NavteqCompleteTown::Street*> streets;
    for (const NavteqCompleteTown::Street& s : town.Streets())
        streets[s.line] = &s;
    auto add = [&](const std::string& name, const std::string& street, const std::string& from, const std::string& to,
                   const std::string& zip, const dbReference<DbLineFeature>& line, bool ferry) {
        TownRoad t;
        t.id = name + " " + from + "-" + to;
        t.name = street;
        t.from = from;
        t.to = to;
        t.zip = zip;
        t.ferry = ferry;
        const auto s = streets.find(line);
        if (s != streets.end()) {
            t.leftFirst = s->second->leftFirst, t.leftLast = s->second->leftLast;
            t.rightFirst = s->second->rightFirst, t.rightLast = s->second->rightLast;
            t.tmc = s->second->tmcLocation;
        }
        f.roads.push_back(t);
        f.junctions[from] = town.At(from);
        f.junctions[to] = town.At(to);
    };
    for (const NavteqTown::Road& r : town.Town().Roads())
        add(r.name, r.name == "ad" || r.name == "dn" ? "Dammweg" : r.name, r.from, r.to, "80331", r.line, r.name == "nf");
    for (const NavteqCompleteTown::Street& s : town.Streets())
        if (s.zip == "80333")
            add(s.name, s.name, s.from, s.to, s.zip, s.line, false);
    // The POIs of the built-up area take its administrative, the one of the order-8 area that of
    // Muenchen; each has a virtual POI in the administrative of the named area Muenchen, into which
    // the order-8 area merged.
    for (const NavteqTown::Poi& p : town.Town().Pois()) {
        const NavteqTown::Road& road = town.Town().RoadNamed(p.road);
        f.pois.push_back({p.name, "", road.name + " " + road.from + "-" + road.to, p.type, int32_t(p.at.m_x),
                          int32_t(p.at.m_y), p.name == "MCDONALD'S" ? "Muenchen" : "Muenchen Stadt",
                          "Muenchen (alternative)"});
    }
    f.table = town.LocationTable();
    f.parents = {{"Bayern", "-"}, {"Muenchen", "Bayern"}, {"Muenchen Stadt", "Muenchen"}};
    f.zips = {{"Muenchen", {"80331", "80333"}}};
    f.storeConfig = "BorderDB_Navteq2.cfg";
    f.name = "nt-complete-town";
    return f;
}

// A town compiled in a folder of its own as the example script lays it out.
struct CompiledTown {
    ScratchFolder folder;
    TownFacts facts;
    ProgramRun run;             // the run with one worker thread
    std::vector<uint8_t> bytes; // its map file
    std::vector<std::vector<uint8_t>> others; // the runs with 2 and 8 threads
    mutable qvftest::QVFFileReader reader; // its reads keep the last error
    qvftest::SectionTable table;
    std::vector<qvftest::MapRoutingCluster> routing;
    std::map<uint32_t, qvftest::RoadNameRecordText> names; // by edge id
    std::map<uint32_t, std::vector<qvftest::HouseNumberRangeText>> ranges; // by edge id
    std::vector<qvftest::GeoCountry> countries;
    MapTown map;
};

std::vector<uint8_t> Bytes(const std::string& path)
{
    qvftest::QVFFileReader r;
    return r.Load(path) ? r.Bytes() : std::vector<uint8_t>();
}

// Writes the database with its location table, the store configuration and the settings into the
// folder; the folder's work/Celdrith/ is the default data root of a run there.
void Prepare(const ScratchFolder& folder, TownFacts (*facts)(GDFBuilder&), TownFacts& out, bool navteq)
{
    GDFBuilder b(navteq ? GDFBuilder::Navteq : GDFBuilder::TeleAtlas);
    out = facts(b);
    b.WriteFile(folder.File(out.name + ".db"));
    out.table.Write(folder.File("work/Celdrith/TMC/German/TMC5_01/"));
    folder.Write("work/Celdrith/BorderDB/" + out.storeConfig, "1\n0:sqlite:border.db\n");
    folder.Write("settings.ini", "");
    folder.Write("tmp/.keep", "");
}

std::unique_ptr<StartedProgram> Start(const ScratchFolder& folder, const std::string& name, const std::string& map,
                                      std::vector<std::pair<std::string, std::string>> environment,
                                      bool captureErrors = false)
{
    ProgramOptions options;
    environment.emplace_back("QVF_SETTINGS_FILE", folder.File("settings.ini"));
    options.environment = environment;
    options.captureErrors = captureErrors;
    return std::make_unique<StartedProgram>(std::vector<std::string>{"-g", name + ".db", "-o", map},
                                            folder.File("tmp"), folder.Path(), options);
}

// The runs of a town with 1, 2 and 8 worker threads, the last one started in a later second.
struct TownRuns {
    ScratchFolder two, eight;
    std::unique_ptr<StartedProgram> runs[3];
};

void StartRuns(CompiledTown& t, TownFacts (*facts)(GDFBuilder&), bool navteq, TownRuns& r, bool later)
{
    if (!later) {
        TownFacts unused;
        Prepare(t.folder, facts, t.facts, navteq);
        Prepare(r.two, facts, unused, navteq);
        Prepare(r.eight, facts, unused, navteq);
    }
    const std::string map = t.facts.name + ".qvf";
    if (!later) {
        r.runs[0] = Start(t.folder, t.facts.name, map, {{"QVF_THREADS", "1"}});
        r.runs[1] = Start(r.two, t.facts.name, map, {{"QVF_THREADS", "2"}});
    } else {
        r.runs[2] = Start(r.eight, t.facts.name, map, {{"QVF_THREADS", "8"}});
    }
}

// Waits for the runs and reads the map of the first with the tests' readers.
void FinishRuns(CompiledTown& t, TownRuns& runs)
{
    t.run = runs.runs[0]->Wait();
    const ProgramRun others[] = {runs.runs[1]->Wait(), runs.runs[2]->Wait()};
    ASSERT_EQ(t.run.status, 0) << JoinedLines(t.run.lines);
    for (const ProgramRun& r : others)
        ASSERT_EQ(r.status, 0) << JoinedLines(r.lines);
    const std::string map = t.facts.name + ".qvf";
    t.bytes = Bytes(t.folder.File(map));
    t.others = {Bytes(runs.two.File(map)), Bytes(runs.eight.File(map))};

    qvftest::QVFFileReader& r = t.reader;
    r.SetBytes(t.bytes);
    std::string error;
    ASSERT_TRUE(r.ReadSectionTable(t.table)) << r.Error();
    ASSERT_TRUE(qvftest::ReadMapRoutingClusters(r, t.table, t.routing, error)) << error;
    for (const qvftest::MapRoutingCluster& c : t.routing) {
        qvftest::RoadNameClusterText text;
        const uint32_t count = uint32_t(c.routingRecord.edges.size());
        ASSERT_TRUE(qvftest::DecodeRoadNames(c.names.data(), c.names.size(), count, text, error)) << error;
        for (uint32_t j = 0; j < count; ++j)
            t.names[c.entry.key << 8 | j] = text.records[j];
        for (const qvftest::HouseNumberRangeText& h : text.ranges)
            t.ranges[c.entry.key << 8 | h.edge].push_back(h);
    }
    ASSERT_TRUE(qvftest::ReadGeocoding(r, t.countries, error)) << error;
    std::vector<MapRoad> roads;
    for (const TownRoad& road : t.facts.roads)
        roads.push_back({road.id, road.from, road.to});
    ReadMapTown(t.routing, roads, t.facts.junctions, t.map);
}

std::string OfficialName(const CompiledTown& t, uint32_t edge)
{
    const auto it = t.names.find(edge);
    return it == t.names.end() || it->second.official.empty() ? "" : it->second.official[0].text;
}

const TownRoad& RoadOf(const CompiledTown& t, const std::string& id)
{
    for (const TownRoad& r : t.facts.roads)
        if (r.id == id)
            return r;
    throw std::runtime_error("no road " + id);
}

// The search words of a name as the address export indexes them.
std::vector<std::string> Words(uint32_t country, const std::string& name)
{
    VyArray<VyString> words;
    NormaliseStreetName(country, name.c_str(), 0, words);
    std::vector<std::string> out;
    for (int i = 0; i < words.GetCount(); ++i)
        out.push_back(words[i].c_str());
    return out;
}

bool StartsWith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

class CompleteTown : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite()
    {
        // Both towns at once: 1 and 2 threads, then, in a later second, 8.
        TownRuns runs[2];
        for (bool navteq : {false, true}) {
            s_towns[navteq] = new CompiledTown();
            StartRuns(*s_towns[navteq], navteq ? &NavteqFacts : &TeleAtlasFacts, navteq, runs[navteq], false);
        }
        const auto started = std::chrono::system_clock::now();
        std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(started) + std::chrono::milliseconds(50));
        for (bool navteq : {false, true})
            StartRuns(*s_towns[navteq], navteq ? &NavteqFacts : &TeleAtlasFacts, navteq, runs[navteq], true);
        for (bool navteq : {false, true})
            FinishRuns(*s_towns[navteq], runs[navteq]);
    }
    static void TearDownTestSuite()
    {
        for (CompiledTown*& t : s_towns) {
            delete t;
            t = nullptr;
        }
    }
    void SetUp() override
    {
        ASSERT_NE(Town().bytes.size(), 0u) << JoinedLines(Town().run.lines);
    }
    static CompiledTown& Town() { return *s_towns[GetParam()]; }
    static bool Navteq() { return GetParam(); }
    static CompiledTown* s_towns[2];
};

CompiledTown* CompleteTown::s_towns[2] = {nullptr, nullptr};

TEST_P(CompleteTown, EveryBlockIsWrittenAlikeForAnyThreadCount)
{
    const CompiledTown& t = Town();
    // 2 and 8 threads give the same bytes but for the creation time. The 8-thread run starts a
    // second later, yet the slower single-thread run may stamp its file in that same second: the
    // stamps then agree and so must every byte.
    ASSERT_EQ(t.others[0].size(), t.bytes.size());
    ASSERT_EQ(t.others[1].size(), t.bytes.size());
    const auto stamp = [](const std::vector<uint8_t>& b) {
        return uint32_t(b[0x164]) | uint32_t(b[0x165]) << 8 | uint32_t(b[0x166]) << 16 | uint32_t(b[0x167]) << 24;
    };
    for (size_t k = 0; k < 2; ++k) {
        std::vector<size_t> differ;
        for (size_t i = 0; i < t.bytes.size(); ++i)
            if (t.bytes[i] != t.others[k][i])
                differ.push_back(i);
        EXPECT_EQ(differ.empty(), stamp(t.bytes) == stamp(t.others[k]));
        for (size_t i : differ)
            EXPECT_TRUE(i >= 0x164 && i < 0x168) << "byte " << i << " differs with " << (k == 0 ? 2 : 8) << " threads";
    }

    // Every block is in the file: routing, road names, map drawing, geocoding with its TMC part,
    // and the GDF POIs.
    qvftest::Header h;
    ASSERT_TRUE(t.reader.ReadHeader(h));
    EXPECT_FALSE(t.routing.empty());
    EXPECT_NE(h.zoomTableLength, 0u);
    EXPECT_NE(h.geocodingLength, 0u);
    EXPECT_NE(t.table.poiBTree.height, 0u);

    // The console tells every step and block, and the summary counts what the readers find.
    const std::vector<std::string> steps = {"Country table: countries 88", "Roads and ferries: line features read ",
                                            "Routing network: routing edges ", "Geocoding: administrative areas ",
                                            "Map drawing: zoom levels 6, map clusters ", "POIs: from the GDF database ",
                                            "TMC locations: location tables read 1 of 1, locations ",
                                            "Routing and guidance block: clusters ", "Road-name block: clusters ",
                                            "Map drawing block: clusters ", "TMC part: location table 13/1: locations ",
                                            "Geocoding block: countries ", "Map file " + t.facts.name + ".qvf: "};
    size_t at = 0;
    for (const std::string& step : steps) {
        const auto found = std::find_if(t.run.lines.begin() + long(at), t.run.lines.end(),
                                        [&](const std::string& l) { return StartsWith(l, step); });
        ASSERT_NE(found, t.run.lines.end()) << step << " after line " << at << "\n" << JoinedLines(t.run.lines);
        at = size_t(found - t.run.lines.begin());
    }
    size_t areas = 0, units = 0, streets = 0, clusters = 0;
    for (const qvftest::GeoCountry& c : t.countries) {
        clusters += c.clusters.size();
        for (const qvftest::GeoCluster& g : c.clusters) {
            areas += g.areas.size();
            units += g.units.size();
            for (const qvftest::GeoUnit& u : g.units)
                streets += u.streets.size();
        }
    }
    const std::string geocoding = "Geocoding: countries " + std::to_string(t.countries.size()) +
                                  ", administrative clusters " + std::to_string(clusters) + ", areas " +
                                  std::to_string(areas) + ", smallest units " + std::to_string(units) + ", streets " +
                                  std::to_string(streets) + ", ";
    const auto summary = std::find_if(t.run.lines.begin(), t.run.lines.end(),
                                      [&](const std::string& l) { return StartsWith(l, "  " + geocoding); });
    EXPECT_NE(summary, t.run.lines.end()) << geocoding << "\n" << JoinedLines(t.run.lines);
    // The TMC part: from the first location unit to the country's first cluster.
    const qvftest::TmcTable& tmc = t.countries.at(0).tmc.tables.at(0);
    uint32_t firstCluster = UINT32_MAX;
    for (const qvftest::GeoCluster& g : t.countries[0].clusters)
        firstCluster = std::min(firstCluster, g.offset);
    EXPECT_TRUE(t.run.Contains("  TMC: location tables 1, locations " + std::to_string(tmc.locations.size()) +
                               ", units " + std::to_string(tmc.units.size()) + ", " +
                               std::to_string(firstCluster - tmc.units.front().offset) +
                               " bytes; left out location tables (not read) 0, location offsets 0, linear references 0"))
        << JoinedLines(t.run.lines);
    // The POIs: the real ones of the GDF database and (Navteq data) their virtual ones.
    std::vector<qvftest::MapPoiCluster> pois;
    std::string error;
    ASSERT_TRUE(
        qvftest::ReadMapPoiClusters(t.bytes, t.table.poiBTree.rootOffset, t.table.poiBTree.height, pois, error))
        << error;
    size_t real = 0, virtuals = 0;
    for (const qvftest::MapPoiCluster& c : pois)
        for (const onbpoi::OnBPOIImage& p : c.image.pois)
            ++(p.isVirtual ? virtuals : real);
    EXPECT_EQ(real, t.facts.pois.size());
    EXPECT_EQ(virtuals, size_t(std::count_if(t.facts.pois.begin(), t.facts.pois.end(),
                                             [](const TownPoi& p) { return !p.virtualLocality.empty(); })));
    const std::string all = std::to_string(real + virtuals);
    EXPECT_TRUE(t.run.Contains("POIs: from the GDF database " + all + ", from the POI files 0"))
        << JoinedLines(t.run.lines);
    const auto line = std::find_if(t.run.lines.begin(), t.run.lines.end(),
                                   [](const std::string& l) { return StartsWith(l, "  POIs: "); });
    ASSERT_NE(line, t.run.lines.end());
    const std::string made = "GDF POIs " + std::to_string(real) +
                             (virtuals != 0 ? ", virtual GDF POIs " + std::to_string(virtuals) : std::string());
    EXPECT_TRUE(StartsWith(*line, "  POIs: " + made + ", POIs of the POI files 0, clusters " +
                                      std::to_string(pois.size()) + ", POIs " + all + ", "))
        << *line;
    // The Navteq import makes every point it reads; the TeleAtlas one leaves out those without a road.
    EXPECT_EQ(line->find("; left out") == std::string::npos, Navteq()) << *line;
}

TEST_P(CompleteTown, RoutingEdgesCarryTheirRoadsNamesAndHouseNumbers)
{
    const CompiledTown& t = Town();
    // Each road element in exactly one edge (or the clones of one), in the direction it is open.
    std::map<std::string, int> held;
    for (const auto& [id, e] : t.map.edges) {
        if (e.clone)
            continue;
        ASSERT_FALSE(e.roads.empty());
        for (size_t k = 0; k < e.roads.size(); ++k) {
            const TownRoad& road = RoadOf(t, e.roads[k]);
            ++held[road.id];
            // The edge's record names the street; a ferry and a nameless road have no street name.
            EXPECT_EQ(OfficialName(t, id), road.name) << road.id;
            if (road.oneWay) {
                EXPECT_EQ(e.routing.speedAB > 0, bool(e.forward[k])) << road.id;
                EXPECT_EQ(e.routing.speedBA > 0, !e.forward[k]) << road.id;
            }
        }
        // House numbers: the road's left odd and right even numbers, the sides and the order of
        // the numbers turned when the edge runs against the road element.
        const TownRoad& road = RoadOf(t, e.roads[0]);
        const auto ranges = t.ranges.find(id);
        if (road.leftFirst == 0) {
            EXPECT_EQ(ranges, t.ranges.end()) << road.id;
            continue;
        }
        ASSERT_NE(ranges, t.ranges.end()) << road.id;
        ASSERT_EQ(ranges->second.size(), 2u) << road.id;
        const bool forward = e.forward[0];
        for (const qvftest::HouseNumberRangeText& r : ranges->second) {
            const bool roadLeft = r.left == forward;
            const int64_t first = roadLeft ? road.leftFirst : road.rightFirst, last = roadLeft ? road.leftLast : road.rightLast;
            EXPECT_FALSE(r.mixed) << road.id;
            EXPECT_EQ(int64_t(r.first), forward ? first : last) << road.id;
            EXPECT_EQ(r.Last(), forward ? last : first) << road.id;
        }
    }
    for (const TownRoad& road : t.facts.roads)
        EXPECT_EQ(held[road.id], 1) << road.id;
}

TEST_P(CompleteTown, MapDrawingShowsTheAreasAsBothReadersDecodeThem)
{
    const CompiledTown& t = Town();
    qvftest::MapBlock block;
    std::string error;
    ASSERT_TRUE(qvftest::ReadMapBlock(t.reader, block, error)) << error;
    qvftest::Header h;
    ASSERT_TRUE(t.reader.ReadHeader(h));
    std::map<uint32_t, std::multiset<uint32_t>> categories; // by level
    for (const qvftest::MapBlock::Cluster& c : block.clusters) {
        std::vector<uint8_t> record;
        ASSERT_TRUE(qvftest::ReadStoredMapCluster(t.bytes, c.entry.offset, c.entry.size, (h.flags & 1) != 0, record,
                                                  error))
            << error;
        onbmap::OnBMapClusterImage image;
        ASSERT_TRUE(onbmap::DecodeMapCluster(record.data(), record.size(), image, error)) << error;
        size_t polygons = 0, edges = 0;
        for (const auto& b : image.blocks[onbmap::kPolygons])
            for (size_t i = 0; i < b.polygons.size(); ++i, ++polygons) {
                ASSERT_LT(polygons, c.record.polygons.size());
                EXPECT_EQ(b.type, c.record.polygons[polygons].type);
            }
        for (const auto& b : image.blocks[onbmap::kEdges])
            edges += b.edges.size();
        EXPECT_EQ(polygons, c.record.polygons.size());
        EXPECT_EQ(edges, c.record.edges.size());
        for (const qvftest::MapPolygonRecord& p : c.record.polygons)
            categories[c.level].insert(p.type);
    }
    // On the three finest levels the water, the built-up areas, the park and the forest.
    const uint32_t kWater = 3, kPark = 8, kBuiltUp = 9, kForest = 10;
    for (uint32_t level = 3; level <= 5; ++level)
        for (uint32_t category : {kWater, kPark, kBuiltUp})
            EXPECT_GE(categories[level].count(category), 1u) << "level " << level << " category " << category;
    for (uint32_t level = 4; level <= 5; ++level)
        EXPECT_GE(categories[level].count(kForest), 1u) << "level " << level;
}

TEST_P(CompleteTown, GeocodingIndexesLeadToStreetsEdgesAndRoadNames)
{
    const CompiledTown& t = Town();
    std::map<std::string, std::string> parents;
    std::map<std::string, std::set<std::string>> zips;
    std::set<std::string> streetsOfZips; // "zip name" of every street found
    std::string error;
    for (const qvftest::GeoCountry& country : t.countries) {
        SCOPED_TRACE("country " + std::to_string(country.id));
        std::map<std::pair<uint32_t, uint32_t>, std::string> named;
        for (const qvftest::GeoCluster& c : country.clusters)
            for (size_t i = 0; i < c.areas.size(); ++i)
                named[{c.id, uint32_t(i)}] = c.areas[i].names.empty() ? "" : c.areas[i].names[0].text;
        for (const qvftest::GeoCluster& c : country.clusters) {
            for (const qvftest::GeoArea& a : c.areas) {
                const auto parent = named.find({a.parentCluster, a.parentIndex});
                parents[a.names.at(0).text] = a.parentIndex == 0x3FFF ? "-" : parent == named.end() ? "?" : parent->second;
            }
            const uint8_t* cluster = t.bytes.data() + c.offset;
            for (const qvftest::GeoUnit& u : c.units) {
                const std::string area = named[{u.cluster, u.index}];
                zips[area].insert(u.zip);
                // The project's reader finds the same streets with the same edges.
                OnBStreetSet set(cluster + u.streetSetOffset, u.recordOffset + u.size - u.streetSetOffset);
                ASSERT_EQ(set.GetSimpleCount() + set.GetComplexCount(), u.streets.size());
                std::vector<std::string> streetNames;
                for (size_t k = 0; k < u.streets.size(); ++k) {
                    OnBStreetData street;
                    ASSERT_TRUE(set.GetStreet(uint32_t(k), street, &error)) << error;
                    EXPECT_EQ(street.m_edges, u.streets[k].edges);
                    // Every edge of a street carries the street's name, a road of the unit's postal code.
                    const std::string name = OfficialName(t, u.streets[k].edges.at(0));
                    for (uint32_t edge : u.streets[k].edges) {
                        EXPECT_EQ(OfficialName(t, edge), name);
                        const TownEdge& e = t.map.edges.at(edge);
                        EXPECT_EQ(RoadOf(t, e.roads.at(0)).zip, u.zip) << name;
                    }
                    streetNames.push_back(name);
                    streetsOfZips.insert(u.zip + " " + name);
                }
                // Each entry of the unit's local street index names a street whose name has a word
                // that begins with the key; the project's reader reads the node alike.
                ASSERT_FALSE(u.localKeys.empty()) << u.zip;
                for (const qvftest::IndexKey& k : u.localKeys) {
                    std::vector<qvftest::StreetIndexEntry> entries;
                    ASSERT_TRUE(qvftest::DecodeStreetNode(k.node, true, entries, error)) << error;
                    std::vector<OnBStreetIndexEntry> theirs;
                    ASSERT_TRUE(ReadStreetIndexDataNode(k.node.data(), uint32_t(k.node.size()), true, theirs, &error))
                        << error;
                    ASSERT_EQ(theirs.size(), entries.size());
                    for (size_t i = 0; i < entries.size(); ++i) {
                        EXPECT_EQ(theirs[i].m_streetIndex, entries[i].street);
                        EXPECT_EQ(theirs[i].m_majorId, entries[i].major);
                        ASSERT_LT(entries[i].street, streetNames.size()) << k.key;
                        const std::vector<std::string> words = Words(country.id, streetNames[entries[i].street]);
                        EXPECT_TRUE(std::any_of(words.begin(), words.end(),
                                                [&](const std::string& w) { return StartsWith(w, k.key); }))
                            << "key " << k.key << " of " << streetNames[entries[i].street];
                    }
                }
            }
        }
        // City-name keys reach the area they name, zip keys the areas of their units; the
        // project's reader reads every node alike, and its exact search finds each whole key.
        auto check = [&](const std::vector<qvftest::IndexKey>& keys, uint32_t section, uint32_t length, bool zip) {
            ASSERT_FALSE(keys.empty());
            const std::vector<uint8_t> head(t.bytes.begin() + section, t.bytes.begin() + section + length);
            const std::vector<uint8_t> rest(t.bytes.begin() + section + length, t.bytes.end());
            for (const qvftest::IndexKey& k : keys) {
                std::vector<qvftest::CityIndexEntry> entries;
                ASSERT_TRUE(qvftest::DecodeCityNode(k.node, entries, error)) << error;
                std::vector<OnBCityNameIndexDataNode::Entry> theirs;
                ASSERT_TRUE(OnBCityNameIndexDataNode::Read(k.node.data(), uint32_t(k.node.size()), theirs, &error))
                    << error;
                ASSERT_EQ(theirs.size(), entries.size());
                for (size_t i = 0; i < entries.size(); ++i) {
                    EXPECT_EQ(theirs[i].m_clusterId, entries[i].cluster);
                    EXPECT_EQ(theirs[i].m_index, entries[i].index);
                    const std::string area = named[{entries[i].cluster, entries[i].index}];
                    if (k.top)
                        continue;
                    if (zip) {
                        EXPECT_TRUE(std::any_of(zips[area].begin(), zips[area].end(),
                                                [&](const std::string& z) { return StartsWith(z, k.key); }))
                            << "zip key " << k.key << " -> " << area;
                    } else {
                        const std::vector<std::string> words = Words(country.id, area);
                        EXPECT_TRUE(std::any_of(words.begin(), words.end(),
                                                [&](const std::string& w) { return StartsWith(w, k.key); }) ||
                                    StartsWith(Words(country.id, area).empty() ? "" : area, k.key))
                            << "city key " << k.key << " -> " << area;
                    }
                }
                if (k.whole) {
                    const auto hits = addresstest::IndexHits(head, rest, k.key.c_str());
                    EXPECT_NE(std::find(hits.begin(), hits.end(), k.node), hits.end()) << k.key;
                }
            }
        };
        check(country.cityKeys, country.sections[0][0], country.sections[0][1], false);
        check(country.zipKeys, country.sections[1][0], country.sections[1][1], true);
    }
    EXPECT_EQ(parents, t.facts.parents);
    EXPECT_EQ(zips, t.facts.zips);
    // Every named road of a postal code (no ferry) is a street of a unit of that code.
    for (const TownRoad& road : t.facts.roads) {
        if (!road.zip.empty() && !road.ferry) {
            EXPECT_EQ(streetsOfZips.count(road.zip + " " + road.name), 1u) << road.id;
        }
    }
}

TEST_P(CompleteTown, TmcLocationsReachTheRoutingEdgesOfTheirRoads)
{
    const CompiledTown& t = Town();
    const qvftest::GeoCountry& germany = t.countries.at(0);
    EXPECT_EQ(germany.id, 49);
    ASSERT_EQ(germany.tmc.tables.size(), 1u);
    const qvftest::TmcTable& table = germany.tmc.tables[0];
    EXPECT_EQ(table.locations.size(), t.facts.table.points.size());
    std::map<uint32_t, std::string> linear;
    for (const TmcLocationTable::Linear& l : t.facts.table.roads)
        linear[l.code] = l.first + "|" + l.second;
    std::string error;
    for (const TmcLocationTable::Point& p : t.facts.table.points) {
        SCOPED_TRACE("location " + std::to_string(p.code));
        uint32_t unit = 0, element = 0;
        ASSERT_TRUE(qvftest::FindTmcLocation(t.bytes, table, p.code, unit, element));
        ASSERT_LT(unit, table.units.size());
        const qvftest::TmcUnit& u = table.units[unit];
        ASSERT_LT(element, u.elements.size());
        const qvftest::TmcElement& e = u.elements[element];
        ASSERT_TRUE(e.value);
        EXPECT_EQ(e.name, p.name);
        ASSERT_TRUE(e.hasLinear);
        EXPECT_EQ(e.linearFirst + "|" + e.linearSecond, linear.at(p.segment != 0 ? p.segment : p.road));
        // Its edges are those of the road carrying its code.
        std::set<std::string> roads;
        for (const auto* list : {&e.fromPrevious, &e.toNext})
            for (const qvftest::TmcEdgeRef& ref : *list)
                for (const std::string& road : t.map.edges.at(ref.clusterKey << 8 | ref.index).roads)
                    roads.insert(road);
        std::string carrier;
        for (const TownRoad& road : t.facts.roads)
            if (road.tmc == p.code)
                carrier = road.id;
        EXPECT_EQ(roads, std::set<std::string>{carrier});
        // The project's reader opens the unit and reads the value element alike.
        const std::vector<uint8_t> bytes(t.bytes.begin() + u.offset, t.bytes.begin() + u.offset + u.size);
        OnBLocationUnitReader reader;
        ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), error)) << error;
        ASSERT_EQ(reader.Header().size(), u.elements.size());
        OnBTMC::ValueElement v;
        ASSERT_TRUE(reader.GetValue(element, v, error)) << error;
        EXPECT_EQ(v.name, e.name);
        EXPECT_EQ(v.fromPrevious.size(), e.fromPrevious.size());
    }
}

// Each real POI names its road's routing edge and the area of its administrative (TeleAtlas data:
// in the United States only); each virtual one (Navteq data) names its real POI, takes its type and
// lies in the administrative of another area.
TEST_P(CompleteTown, GdfPoisNameTheirRoadsEdgeAndLocality)
{
    const CompiledTown& t = Town();
    std::string error;
    std::vector<qvftest::MapPoiCluster> clusters;
    ASSERT_TRUE(qvftest::ReadMapPoiClusters(t.bytes, t.table.poiBTree.rootOffset, t.table.poiBTree.height, clusters,
                                            error))
        << error;
    // The project's frame reader and POI reader give the same POIs.
    OnBQVFFrame frame;
    ASSERT_TRUE(ReadQVFFrame(t.bytes.data(), t.bytes.size(), frame, &error)) << error;
    std::vector<MapPoi> theirs;
    ASSERT_TRUE(qvftest::ReadMapPois(t.bytes, frame, theirs, error)) << error;
    // The areas of the geocoding block by (country, cluster id, index); an alternative record is
    // told from the area of the same name.
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::string> areas;
    for (const qvftest::GeoCountry& country : t.countries)
        for (const qvftest::GeoCluster& c : country.clusters)
            for (size_t i = 0; i < c.areas.size(); ++i)
                areas[{country.id, c.id, uint32_t(i)}] =
                    c.areas[i].names.at(0).text + (c.areas[i].kind == -1 ? " (alternative)" : "");
    auto areaOf = [&](const qvftest::MapPoiCluster& c, const onbpoi::OnBPOIImage& p) {
        const auto it = areas.find({c.image.countryCode, p.adminClusterId, p.adminPosition});
        return it == areas.end() ? std::string("?") : it->second;
    };
    std::map<uint32_t, const TownPoi*> realOf; // by POI id
    std::vector<std::pair<const onbpoi::OnBPOIImage*, const qvftest::MapPoiCluster*>> virtuals;
    for (const qvftest::MapPoiCluster& c : clusters)
        for (size_t i = 0; i < c.image.pois.size(); ++i) {
            const onbpoi::OnBPOIImage& p = c.image.pois[i];
            if (p.isVirtual) {
                virtuals.push_back({&p, &c});
                continue;
            }
            const auto expected = std::find_if(t.facts.pois.begin(), t.facts.pois.end(),
                                               [&](const TownPoi& f) { return f.name == p.name; });
            ASSERT_NE(expected, t.facts.pois.end()) << p.name;
            SCOPED_TRACE(p.name);
            EXPECT_TRUE(realOf.emplace(onbpoi::MakePOIID(c.entry.key, uint32_t(i)), &*expected).second);
            EXPECT_EQ(p.type, expected->type);
            EXPECT_LE(std::llabs(p.x - expected->x), int64_t(c.image.unit));
            EXPECT_LE(std::llabs(p.y - expected->y), int64_t(c.image.unit));
            EXPECT_EQ(p.hasTelephone ? p.telephone : "", expected->telephone);
            ASSERT_TRUE(p.hasEdge);
            EXPECT_EQ(t.map.edges.at(p.edgeId).roads, std::vector<std::string>{expected->road});
            EXPECT_EQ(p.hasAdmin, !expected->locality.empty());
            if (p.hasAdmin) {
                EXPECT_EQ(areaOf(c, p), expected->locality);
            }
            EXPECT_EQ(std::count_if(theirs.begin(), theirs.end(),
                                    [&](const MapPoi& m) { return m.poi.name == p.name && m.poi.type == p.type; }),
                      1);
        }
    EXPECT_EQ(realOf.size(), t.facts.pois.size());
    std::set<std::string> targets;
    for (const auto& [p, c] : virtuals) {
        const auto real = realOf.find(p->targetId);
        ASSERT_NE(real, realOf.end()) << "virtual POI with target " << p->targetId;
        const TownPoi& expected = *real->second;
        SCOPED_TRACE("virtual POI of " + expected.name);
        EXPECT_TRUE(targets.insert(expected.name).second);
        EXPECT_EQ(p->type, expected.type);
        EXPECT_FALSE(p->hasEdge);
        ASSERT_TRUE(p->hasAdmin);
        EXPECT_EQ(areaOf(*c, *p), expected.virtualLocality);
    }
    for (const TownPoi& p : t.facts.pois)
        EXPECT_EQ(targets.count(p.name), p.virtualLocality.empty() ? 0u : 1u) << p.name;
    EXPECT_EQ(theirs.size(), realOf.size() + virtuals.size());
}

INSTANTIATE_TEST_SUITE_P(Flavours, CompleteTown, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Navteq" : "TeleAtlas"; });

// One damaged block at a time (QVF_TEST_DAMAGE): the block's read-back check fails naming the
// record and field, the run fails (status 4), and the map file of the run before stays as it was
// with nothing left beside it.
TEST(CompleteTownFaults, AFailedBlockLeavesThePreviousMapAlone)
{
    struct Case {
        const char* part;
        std::string line; // the line that names the cause
    };
    const std::vector<Case> cases = {
        {"routing", "ERROR: QVF Routing Cluster verification failed at "},
        {"guidance", "ERROR: QVF Guidance Cluster verification failed at "},
        {"road-names", "ERROR: Road names of routing cluster layer 0 cluster 0 cannot be written: routing edge 0: "},
        {"map", "ERROR: QVF Map Cluster verification failed at "},
        {"geocoding", "ERROR: Geocoding block cannot be written: country Deutschland, administrative cluster 1000: check: "},
        {"tmc", "Error: TMC country code 13, location table 1, location 1001: chain check forward: unit 0: "},
        {"poi", "ERROR: POI cluster "},
    };
    const std::string previous = "the map file of the run before";
    std::vector<std::unique_ptr<ScratchFolder>> folders;
    std::vector<std::vector<std::string>> before;
    std::vector<std::unique_ptr<StartedProgram>> runs;
    for (const Case& c : cases) {
        folders.push_back(std::make_unique<ScratchFolder>());
        TownFacts facts;
        Prepare(*folders.back(), &TeleAtlasFacts, facts, false);
        folders.back()->Write("town.qvf", previous);
        before.push_back(ScratchFolder::Entries(folders.back()->Path()));
        runs.push_back(Start(*folders.back(), facts.name, "town.qvf", {{"QVF_TEST_DAMAGE", c.part}}, true));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].part);
        const ScratchFolder& folder = *folders[i];
        const ProgramRun run = runs[i]->Wait();
        EXPECT_EQ(run.status, 4) << JoinedLines(run.lines);
        EXPECT_TRUE(std::any_of(run.lines.begin(), run.lines.end(),
                                [&](const std::string& l) { return StartsWith(l, cases[i].line); }))
            << cases[i].line << "\n" << JoinedLines(run.lines);
        EXPECT_EQ(run.LastLine(), "Exit code: 0x40000000");
        EXPECT_FALSE(std::any_of(run.lines.begin(), run.lines.end(),
                                 [](const std::string& l) { return StartsWith(l, "Map file "); }));
        qvftest::QVFFileReader r;
        ASSERT_TRUE(r.Load(folder.File("town.qvf")));
        EXPECT_EQ(std::string(r.Bytes().begin(), r.Bytes().end()), previous);
        EXPECT_EQ(ScratchFolder::Entries(folder.Path()), before[i]) << "the run left a file beside the map";
    }
}

// The dump status of a map file with every block the dump knows; error says why on another.
int DumpEveryBlock(const std::string& map, std::string& error)
{
    std::vector<const qvftest::DumpBlock*> blocks;
    for (const qvftest::DumpBlock& b : qvftest::DumpBlocks())
        blocks.push_back(&b);
    std::string text;
    return qvftest::DumpMapFile(map, blocks, text, error);
}

// Bad data that only a later step meets fails the run there as a damaged block does: the line
// names the cause, the status is 4 and the map file of the run before stays as it was, with
// nothing the failed step made left beside it. The cause is the last line before the run's
// failure line: no line of an earlier step that did not fail (a missing phoneme file of the
// built-in lists, in the Navteq run) is named in its place. The damages: a junction's merge
// count out of range (read only by the map drawing, as it chains the motorway's line features
// into one edge), and a street name's row deleted (the street would have lost its name).
class CompleteTownBadData : public ::testing::TestWithParam<bool> {
protected:
    // Runs sql on the town's database with the values bound as ?1, ?2, ...; the first column of
    // its rows (RETURNING rowid).
    template <class... Values>
    static std::vector<std::string> Damage(const std::string& path, const std::string& sql, const Values&... values)
    {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        [[maybe_unused]] int k = 0;
        (Bind(s, ++k, values), ...);
        while (sqlite3_step(s) == SQLITE_ROW)
            rows.push_back(std::to_string(sqlite3_column_int64(s, 0)));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return rows;
    }
    static void Bind(sqlite3_stmt* s, int k, int64_t v) { sqlite3_bind_int64(s, k, v); }
    static void Bind(sqlite3_stmt* s, int k, const std::string& v)
    {
        sqlite3_bind_text(s, k, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
    }

    // Compiles the damaged town: one of the lines must be the cause, right above the failure.
    static void ExpectFailure(const ScratchFolder& folder, const TownFacts& facts,
                              const std::vector<std::string>& causes)
    {
        const std::string previous = "the map file of the run before";
        folder.Write("town.qvf", previous);
        const std::vector<std::string> before = ScratchFolder::Entries(folder.Path());
        const ProgramRun run = Start(folder, facts.name, "town.qvf", {}, true)->Wait();
        EXPECT_EQ(run.status, 4) << JoinedLines(run.lines);
        const auto cause = std::find_first_of(run.lines.begin(), run.lines.end(), causes.begin(), causes.end());
        ASSERT_NE(cause, run.lines.end()) << causes.front() << "\n" << JoinedLines(run.lines);
        ASSERT_NE(cause + 1, run.lines.end());
        EXPECT_EQ(*(cause + 1), "Internal Error occured!") << JoinedLines(run.lines);
        EXPECT_FALSE(std::any_of(run.lines.begin(), run.lines.end(),
                                 [](const std::string& l) { return StartsWith(l, "Map file "); }));
        EXPECT_EQ(run.LastLine(), "Exit code: 0x40000000");
        qvftest::QVFFileReader r;
        ASSERT_TRUE(r.Load(folder.File("town.qvf")));
        EXPECT_EQ(std::string(r.Bytes().begin(), r.Bytes().end()), previous);
        EXPECT_EQ(ScratchFolder::Entries(folder.Path()), before) << "the run left a file beside the map";
    }
};

TEST_P(CompleteTownBadData, MetByTheMapDrawingFailsTheRun)
{
    const bool navteq = GetParam();
    ScratchFolder folder;
    TownFacts facts;
    Prepare(folder, navteq ? &NavteqFacts : &TeleAtlasFacts, facts, navteq);
    std::string junction; // where the motorway's first two line features meet
    for (const TownRoad& a : facts.roads)
        for (const TownRoad& b : facts.roads)
            if (junction.empty() && a.tmc != 0 && b.tmc != 0 && a.to == b.from)
                junction = a.to;
    ASSERT_FALSE(junction.empty());
    const DbXYZ at = facts.junctions.at(junction);
    const std::vector<std::string> rows =
        Damage(folder.File(facts.name + ".db"),
               "UPDATE DbPointFeature SET m_mergeCount = 75654 WHERE \"m_rect.lowX\" = ?1 AND \"m_rect.lowY\" = ?2 AND "
               "m_featureClassCode = 4120 RETURNING rowid",
               int64_t(at.m_x), int64_t(at.m_y));
    ASSERT_EQ(rows.size(), 1u); // one junction point there
    ExpectFailure(folder, facts,
                  {"ERROR: Bad data in " + facts.name + ".db: table DbPointFeature, row " + rows[0] +
                   ", column m_mergeCount: 75654 lies outside the 16-bit unsigned range!"});
}

TEST_P(CompleteTownBadData, AStreetNameThatIsNotThereFailsTheRun)
{
    const bool navteq = GetParam();
    ScratchFolder folder;
    TownFacts facts;
    Prepare(folder, navteq ? &NavteqFacts : &TeleAtlasFacts, facts, navteq);
    std::string street;
    for (const TownRoad& r : facts.roads)
        if (street.empty() && !r.name.empty() && r.leftFirst != 0)
            street = r.name;
    ASSERT_FALSE(street.empty());
    std::vector<std::string> causes;
    for (const std::string& row :
         Damage(folder.File(facts.name + ".db"), "DELETE FROM DbName WHERE m_text = ?1 RETURNING rowid", street))
        causes.push_back("ERROR: Bad data in " + facts.name + ".db: the name reference " + row +
                         " names no row of DbName!");
    ASSERT_FALSE(causes.empty()) << street;
    ExpectFailure(folder, facts, causes);
}

// A row that references name but that is deleted from the GDF database (here a relationship:
// a turn ban, or the tie of a road to its area) is skipped by the readers, and the summary says
// so: the run does not pass over it in silence.
TEST_P(CompleteTownBadData, AMissingRowIsCountedInTheSummary)
{
    const bool navteq = GetParam();
    ScratchFolder folder;
    TownFacts facts;
    Prepare(folder, navteq ? &NavteqFacts : &TeleAtlasFacts, facts, navteq);
    const std::vector<std::string> rows =
        Damage(folder.File(facts.name + ".db"),
               "DELETE FROM DbRelationship WHERE rowid = (SELECT min(rowid) FROM DbRelationship) RETURNING rowid");
    ASSERT_EQ(rows.size(), 1u);
    const ProgramRun run = Start(folder, facts.name, "town.qvf", {}, true)->Wait();
    ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
    EXPECT_EQ(run.LastLine(),
              "  GDF database: left out references to missing rows 1 (the first: row " + rows[0] + " of DbRelationship)");
    std::string error;
    EXPECT_EQ(DumpEveryBlock(folder.File("town.qvf"), error), qvftest::kDumpOk) << error;
}

// A name whose search key is longer than a name-index key may be (a street's, a municipality's)
// keeps its place in the map: the run ends with status 0, the road-name block or the area record
// holds the whole name, and only the key is left out of its index, named in a warning and
// counted in the summary.
TEST_P(CompleteTownBadData, ANameTooLongForTheNameIndexesIsLeftOutOfThemAlone)
{
    const bool navteq = GetParam();
    const size_t most = VariableKeyLengthTree::kMaxNameLength;
    struct Case {
        const char* what;
        bool street; // else a municipality
        size_t bytes;
        const char* index;
    };
    const Case cases[] = {{"street", true, most + 1, "street-name indexes"},
                          {"street", true, 5000, "street-name indexes"},
                          {"municipality", false, most + 1, "city-name indexes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " of " + std::to_string(c.bytes) + " bytes");
        ScratchFolder folder;
        TownFacts facts;
        Prepare(folder, navteq ? &NavteqFacts : &TeleAtlasFacts, facts, navteq);
        const std::string db = folder.File(facts.name + ".db");
        // A name of one row of DbName, so that one key of one unit or area grows (the grown name
        // is a single word).
        std::vector<std::string> candidates;
        for (const TownRoad& r : facts.roads)
            if (c.street && r.leftFirst != 0)
                candidates.push_back(r.name);
        for (const auto& [area, parent] : facts.parents)
            if (!c.street && parent != "-") // a municipality or a built-up area, no state
                candidates.push_back(area);
        std::string name;
        for (const std::string& n : candidates)
            if (name.empty() && Damage(db, "SELECT rowid FROM DbName WHERE m_text = ?1", n).size() == 1)
                name = n;
        ASSERT_FALSE(name.empty());
        const std::string grown(c.bytes, 'q');
        ASSERT_EQ(Damage(db, "UPDATE DbName SET m_text = ?1 WHERE m_text = ?2 RETURNING rowid", grown, name).size(),
                  1u);
        const ProgramRun run = Start(folder, facts.name, "town.qvf", {}, true)->Wait();
        ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
        const std::string warning = "\"" + grown.substr(0, 40) + "...\": a search key of " + std::to_string(c.bytes) +
                                    " bytes is longer than a name-index key may be (" + std::to_string(most) +
                                    " bytes); the key is left out of the " + c.index;
        EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(),
                                [&](const std::string& l) {
                                    return StartsWith(l, "Warning: ") && l.size() > warning.size() &&
                                           l.compare(l.size() - warning.size(), warning.size(), warning) == 0;
                                }),
                  1)
            << JoinedLines(run.lines);
        const auto geocoding = std::find_if(run.lines.begin(), run.lines.end(),
                                            [](const std::string& l) { return StartsWith(l, "  Geocoding: "); });
        ASSERT_NE(geocoding, run.lines.end()) << JoinedLines(run.lines);
        const std::string counted = ", name-index keys (longer than 1024 bytes) 1";
        EXPECT_EQ(geocoding->substr(geocoding->size() - std::min(geocoding->size(), counted.size())), counted);
        std::vector<const qvftest::DumpBlock*> blocks;
        for (const qvftest::DumpBlock& b : qvftest::DumpBlocks())
            blocks.push_back(&b);
        std::string text, error;
        ASSERT_EQ(qvftest::DumpMapFile(folder.File("town.qvf"), blocks, text, error), qvftest::kDumpOk) << error;
        EXPECT_NE(text.find(c.street ? " official \"" + grown + "\"" : ": \"" + grown + "\""), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Flavours, CompleteTownBadData, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Navteq" : "TeleAtlas"; });

// Seeded damage of the complete towns' GDF databases: one to five cells set to other values (NULL,
// numbers at the edges of their ranges, texts and blobs, lists cut short, with bytes changed or
// added) or rows deleted, the same ones every run. Each compile either succeeds (status 0, a map
// file whose every block decodes) or fails (status 4) naming its cause on an ERROR line, with the
// map file of the run before left as it was: never a crash, a hang or a sanitizer's report.
class SeededDamage {
public:
    explicit SeededDamage(uint32_t seed) : m_rng(seed) {}

    // Damages the database at path; the lines say what was changed.
    void Apply(const std::string& path, std::vector<std::string>& what)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        struct Table {
            std::string name;
            std::vector<std::string> columns;
            int64_t rows = 0;
        };
        std::vector<Table> tables;
        for (const std::string& name : Texts(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                                                 "LIKE 'sqlite%' ORDER BY name")) {
            Table t{name, Texts(db, "SELECT name FROM pragma_table_info('" + name + "') ORDER BY cid"), 0};
            t.rows = std::stoll(Texts(db, "SELECT count(*) FROM \"" + name + "\"").at(0));
            if (t.rows > 0 && !t.columns.empty())
                tables.push_back(std::move(t));
        }
        ASSERT_FALSE(tables.empty());
        const uint32_t changes = 1 + Below(5);
        for (uint32_t k = 0; k < changes; ++k) {
            const Table& t = tables[Below(uint32_t(tables.size()))];
            const std::string& column = t.columns[Below(uint32_t(t.columns.size()))];
            sqlite3_stmt* s = nullptr;
            const std::string select =
                "SELECT rowid, \"" + column + "\" FROM \"" + t.name + "\" ORDER BY rowid LIMIT 1 OFFSET ?";
            ASSERT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            sqlite3_bind_int64(s, 1, Below(uint32_t(t.rows)));
            if (sqlite3_step(s) != SQLITE_ROW) { // deleted by an earlier change
                sqlite3_finalize(s);
                continue;
            }
            const int64_t row = sqlite3_column_int64(s, 0);
            sqlite3_value* old = sqlite3_value_dup(sqlite3_column_value(s, 1));
            sqlite3_finalize(s);
            const std::string at = t.name + " row " + std::to_string(row);
            sqlite3_stmt* u = nullptr;
            const uint32_t kind = Below(10);
            if (kind >= 8) {
                ASSERT_EQ(sqlite3_prepare_v2(db, ("DELETE FROM \"" + t.name + "\" WHERE rowid = ?2").c_str(), -1, &u,
                                             nullptr),
                          SQLITE_OK);
                what.push_back(at + " deleted");
            } else {
                const std::string update = "UPDATE \"" + t.name + "\" SET \"" + column + "\" = ?1 WHERE rowid = ?2";
                ASSERT_EQ(sqlite3_prepare_v2(db, update.c_str(), -1, &u, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
                what.push_back(at + ", column " + column + ": " + Bind(u, kind, old));
            }
            sqlite3_value_free(old);
            sqlite3_bind_int64(u, 2, row);
            EXPECT_EQ(sqlite3_step(u), SQLITE_DONE) << sqlite3_errmsg(db);
            sqlite3_finalize(u);
        }
        sqlite3_close(db);
    }

private:
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : uint32_t(m_rng() % n); }

    static std::vector<std::string> Texts(sqlite3* db, const std::string& sql)
    {
        std::vector<std::string> out;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }

    std::string Bytes(uint32_t most)
    {
        std::string b(Below(most + 1), '\0');
        for (char& c : b)
            c = char(Below(256));
        return b;
    }

    // Binds the new value of the cell (kind 0 to 7) as ?1 and says what it is.
    std::string Bind(sqlite3_stmt* u, uint32_t kind, sqlite3_value* old)
    {
        static const int64_t kEdges[] = {0,         -1,       1, 255, 65535, 2147483647, 2147483648LL, -2147483648LL,
                                         INT64_MAX, INT64_MIN};
        static const int64_t kSteps[] = {-1, 1, 1000, -1000, 1 << 20};
        static const char kLetters[] = "abcXYZ 0123;\\'\"%";
        const int type = sqlite3_value_type(old);
        if (kind >= 5 && type == SQLITE_BLOB && sqlite3_value_bytes(old) > 0) {
            std::string b(static_cast<const char*>(sqlite3_value_blob(old)), size_t(sqlite3_value_bytes(old)));
            if (kind == 5) {
                b.resize(Below(uint32_t(b.size())));
            } else if (kind == 6) {
                for (uint32_t n = 1 + Below(3); n > 0; --n)
                    b[Below(uint32_t(b.size()))] = char(Below(256));
            } else {
                b += Bytes(15) + char(Below(256));
            }
            sqlite3_bind_blob(u, 1, b.data(), int(b.size()), SQLITE_TRANSIENT);
            return "a blob of " + std::to_string(b.size()) + " bytes (kind " + std::to_string(kind) + ")";
        }
        if (kind >= 5 && type == SQLITE_INTEGER) {
            const int64_t v = int64_t(uint64_t(sqlite3_value_int64(old)) + uint64_t(kSteps[Below(5)]));
            sqlite3_bind_int64(u, 1, v);
            return std::to_string(v);
        }
        if (kind >= 5 && type == SQLITE_TEXT) {
            std::string t = reinterpret_cast<const char*>(sqlite3_value_text(old));
            static const char* const kEnds[] = {"", "\xff", "\xc3\xa4", ";"};
            t = t.substr(0, Below(uint32_t(t.size()) + 1)) + kEnds[Below(4)];
            sqlite3_bind_text(u, 1, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
            return "the text '" + t + "'";
        }
        switch (kind % 5) {
        case 0:
            sqlite3_bind_null(u, 1);
            return "NULL";
        case 1: {
            const int64_t v = kEdges[Below(10)];
            sqlite3_bind_int64(u, 1, v);
            return std::to_string(v);
        }
        case 2: {
            const int64_t v = int64_t(Below(101000)) - 1000;
            sqlite3_bind_int64(u, 1, v);
            return std::to_string(v);
        }
        case 3: {
            std::string t(Below(40), ' ');
            for (char& c : t)
                c = kLetters[Below(sizeof kLetters - 1)];
            sqlite3_bind_text(u, 1, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
            return "the text '" + t + "'";
        }
        default: {
            const std::string b = Bytes(63);
            sqlite3_bind_blob(u, 1, b.data(), int(b.size()), SQLITE_TRANSIENT);
            return "a blob of " + std::to_string(b.size()) + " bytes";
        }
        }
    }

    std::mt19937 m_rng;
};

class CompleteTownDamage : public ::testing::TestWithParam<bool> {};

TEST_P(CompleteTownDamage, SeededDamageCompilesOrFailsCleanly)
{
    const bool navteq = GetParam();
    constexpr uint32_t kCases = 40;
    constexpr size_t kAtOnce = 8;
    const std::string previous = "the map file of the run before";
    SeededDamage damage(navteq ? 20261218u : 20261217u);
    uint32_t compiled = 0, failed = 0;
    for (uint32_t first = 0; first < kCases; first += kAtOnce) {
        std::vector<std::unique_ptr<ScratchFolder>> folders;
        std::vector<std::vector<std::string>> what;
        std::vector<std::unique_ptr<StartedProgram>> runs;
        TownFacts facts;
        for (uint32_t i = first; i < std::min<uint32_t>(kCases, first + kAtOnce); ++i) {
            folders.push_back(std::make_unique<ScratchFolder>());
            Prepare(*folders.back(), navteq ? &NavteqFacts : &TeleAtlasFacts, facts, navteq);
            what.emplace_back();
            damage.Apply(folders.back()->File(facts.name + ".db"), what.back());
            folders.back()->Write("town.qvf", previous);
            runs.push_back(Start(*folders.back(), facts.name, "town.qvf", {}, true));
        }
        for (size_t k = 0; k < runs.size(); ++k) {
            std::string damaged;
            for (const std::string& w : what[k])
                damaged += "\n  " + w;
            SCOPED_TRACE("case " + std::to_string(first + k) + ":" + damaged);
            const ProgramRun run = runs[k]->Wait();
            ASSERT_TRUE(run.status == 0 || run.status == 4)
                << "status " << run.status << ", signal " << run.signal << "\n"
                << JoinedLines(run.lines) << "\n"
                << JoinedLines(run.errorLines);
            const std::string map = folders[k]->File("town.qvf");
            if (run.status == 0) {
                ++compiled;
                std::string error;
                EXPECT_EQ(DumpEveryBlock(map, error), qvftest::kDumpOk) << error;
            } else {
                ++failed;
                EXPECT_TRUE(std::any_of(run.lines.begin(), run.lines.end(), [](const std::string& l) {
                    return StartsWith(l, "ERROR") || StartsWith(l, "Error");
                })) << JoinedLines(run.lines);
                qvftest::QVFFileReader r;
                ASSERT_TRUE(r.Load(map));
                EXPECT_EQ(std::string(r.Bytes().begin(), r.Bytes().end()), previous);
            }
        }
    }
    // Both ends are met: damage the import lets pass and damage that stops it.
    EXPECT_GT(compiled, 0u);
    EXPECT_GT(failed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Flavours, CompleteTownDamage, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Navteq" : "TeleAtlas"; });

} // namespace

// The address town of the GDF builder (tests/gdf_builder/TeleAtlasAddressTown.h) compiled by the
// console program with `-g`: the geocoding import gives the routing edges their road names and
// postal units, and the road-name block carries them. Read back through the routing index's
// sections by the project's readers and by the tests' own reader, against the fixture.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBStorageRoadName.h"
#include "tests/console/console_test_support.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_builder/TeleAtlasAddressTown.h"
#include "tests/gdf_builder/TeleAtlasAmericanTown.h"
#include "tests/gdf_builder/TeleAtlasBelgianTown.h"
#include "tests/gdf_builder/TeleAtlasNamedGrid.h"
#include "tests/gdf_compile/geocoding_walk.h"
#include "tests/gdf_compile/town_run.h"
#include "tests/geocoding_address/IndexHits.h"
#include "Import/RegionalSettings/RegionalSettingsFI/StreetNameSearchKeys.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_geocoding_reader.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h"
#include "tests/qvf_frame/qvf_map_routing.h"

namespace {

class AddressTownCompile : public ::testing::Test {
protected:
    void SetUp() override
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TeleAtlasAddressTown town(b);
        b.WriteFile(scratch.File("town.db"));
        Prepare();
    }
    void Prepare()
    {
        scratch.Write("work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg", "1\n0:sqlite:border.db\n");
        scratch.Write("settings.ini", "");
        std::filesystem::create_directories(scratch.File("tmp"));
    }
    ProgramRun Compile(const std::string& threads)
    {
        ProgramOptions options;
        options.environment = {{"QVF_SETTINGS_FILE", scratch.File("settings.ini")}, {"QVF_THREADS", threads}};
        return RunProgram({"-g", "town.db", "-o", "town.qvf"}, scratch.File("tmp"), scratch.Path(), options);
    }
    // Compiles with the thread count and reads the routing clusters of the map file.
    void CompileAndRead(const std::string& threads, qvftest::QVFFileReader& r,
                        std::vector<qvftest::MapRoutingCluster>& clusters)
    {
        const ProgramRun run = Compile(threads);
        ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
        ASSERT_TRUE(r.Load(scratch.File("town.qvf")));
        qvftest::SectionTable t;
        ASSERT_TRUE(r.ReadSectionTable(t)) << r.Error();
        std::string error;
        ASSERT_TRUE(qvftest::ReadMapRoutingClusters(r, t, clusters, error)) << error;
    }
    // Compiles again with the thread count: the file equals before but for the creation time.
    void ExpectSameBytesOnRerun(const std::vector<uint8_t>& before, const std::string& threads)
    {
        const ProgramRun again = Compile(threads);
        ASSERT_EQ(again.status, 0) << JoinedLines(again.lines);
        qvftest::QVFFileReader other;
        ASSERT_TRUE(other.Load(scratch.File("town.qvf")));
        const std::vector<uint8_t> after = other.Bytes();
        ASSERT_EQ(before.size(), after.size());
        ASSERT_GT(before.size(), 0x168u);
        std::vector<size_t> differ;
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] != after[i] && (i < 0x164 || i >= 0x168))
                differ.push_back(i);
        EXPECT_TRUE(differ.empty()) << "first difference at " << (differ.empty() ? 0 : differ[0]);
    }
    ScratchFolder scratch;
};

// The fixture on another town of the GDF builder, written in SetUp (town: its description).
template <class Town> class BuiltTownCompile : public AddressTownCompile {
protected:
    void SetUp() override
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        town = std::make_unique<Town>(b);
        b.WriteFile(scratch.File("town.db"));
        Prepare();
    }
    std::unique_ptr<Town> town;
};

TEST_F(AddressTownCompile, EveryEdgeCarriesItsNamesAndItsPostalUnit)
{
    qvftest::QVFFileReader r;
    std::vector<qvftest::MapRoutingCluster> clusters;
    CompileAndRead("1", r, clusters);
    if (HasFatalFailure())
        return;
    std::string error;
    ASSERT_EQ(clusters.size(), 2u); // Germany and Austria

    // (official name, alternate names, unit as "cluster/index" or "-") of every routing edge.
    std::multiset<std::string> edges;
    for (const qvftest::MapRoutingCluster& c : clusters) {
        qvftest::RoadNameClusterText names;
        const uint32_t count = uint32_t(c.routingRecord.edges.size());
        ASSERT_TRUE(qvftest::DecodeRoadNames(c.names.data(), c.names.size(), count, names, error)) << error;
        EXPECT_EQ(names.flags, 0); // one language, no phonemes
        for (uint32_t j = 0; j < count; ++j) {
            const qvftest::RoadNameRecordText& rec = names.records[j];
            std::string line = rec.official.empty() ? "(none)" : rec.official[0].text;
            for (const auto& a : rec.alternate)
                line += " / " + a.text;
            std::string unit = "-";
            if (rec.unit != 0xFF) {
                ASSERT_LT(rec.unit, names.units.size());
                const uint32_t v = names.units[rec.unit];
                unit = std::to_string(v >> 16) + "/" + std::to_string(v & 0xFFFF);
            }
            edges.insert(line + " @" + unit);

            // The project's readers agree with the tests' reader.
            OnBStorageRoadNameRef ref;
            ASSERT_TRUE(OnBStorageRoadNameCluster::GetRoadName(c.names.data(), uint32_t(c.names.size()), j, ref));
            EXPECT_EQ(ref.m_clusterByte, names.country);
            ASSERT_EQ(OnBStorageRoadName::GetNameCount(ref), rec.official.size());
            for (uint32_t i = 0; i < rec.official.size(); ++i) {
                OnBRoadNameText text;
                ASSERT_TRUE(OnBStorageRoadName::GetName(ref, i, text));
                EXPECT_EQ(rec.official[i].text, text.m_text);
            }
            uint16_t high = 0, low = 0;
            EXPECT_EQ(OnBStorageRoadName::GetValue(ref, high, low), rec.unit != 0xFF);
            if (rec.unit != 0xFF) {
                EXPECT_EQ((uint32_t(high) << 16) | low, names.units[rec.unit]);
            }
        }
        EXPECT_TRUE(names.ranges.empty()); // the town has no house numbers
    }
    // From the drawing: the order-8 areas are administrative clusters 1000 (Muenchen, Kufstein)
    // and 1001 (Freising); Muenchen's units are 80331, then 80333. A-B and B-C are one edge of
    // Hauptstrasse 80331 with C-K Kirchgasse; B-D-K Seitenweg 80333; C-E Hauptstrasse and the
    // nameless E-F in 85354; Grenzstrasse (alternate Innstrasse) and Kaiserweg in 6330; the ferry
    // Innfaehre belongs to no unit.
    std::multiset<std::string> expected = {"Hauptstrasse @1000/0", "Hauptstrasse @1000/0", "Kirchgasse @1000/0",
                                           "Seitenweg @1000/1",    "Hauptstrasse @1001/0", "(none) @1001/0",
                                           "Grenzstrasse / Innstrasse @1000/0", "Kaiserweg @1000/0",
                                           "Innfaehre @-"};
    // Routing edges that join road elements (B-D-K) show up once.
    for (const std::string& e : expected)
        EXPECT_GE(edges.count(e), 1u) << e;
    for (const std::string& e : edges)
        EXPECT_GE(expected.count(e), 1u) << e;

    // Another thread count and a rerun: the same bytes but for the creation time at 0x164.
    ExpectSameBytesOnRerun(r.Bytes(), "4");
}


TEST_F(AddressTownCompile, GeocodingBlockLeadsFromTheWorldToTheRoutingEdges)
{
    qvftest::QVFFileReader r;
    std::vector<qvftest::MapRoutingCluster> routing;
    CompileAndRead("1", r, routing);
    if (HasFatalFailure())
        return;
    GeocodingWalk walk;
    WalkGeocoding(r, routing, walk);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(walk.countryIds, (std::vector<int>{49, 43})); // Germany, then Austria
    const std::map<std::string, std::string> parents = {
        {"Bayern", "-"}, {"Muenchen", "Bayern"}, {"Freising", "Bayern"}, {"Tirol", "-"}, {"Kufstein", "Tirol"}};
    EXPECT_EQ(walk.parentOf, parents);
    const std::map<std::string, std::set<std::string>> zips = {
        {"Muenchen", {"80331", "80333"}}, {"Freising", {"85354"}}, {"Kufstein", {"6330"}}};
    EXPECT_EQ(walk.zipsOf, zips);
    // The streets of each postal unit reach the road elements of that postal code (the nameless
    // E-F and the ferry make no street).
    const std::map<std::string, std::set<std::string>> streets = {{"80331", {"Hauptstrasse", "Kirchgasse"}},
                                                                  {"80333", {"Seitenweg"}},
                                                                  {"85354", {"Hauptstrasse"}},
                                                                  {"6330", {"Grenzstrasse", "Kaiserweg"}}};
    EXPECT_EQ(walk.streetsOfZip, streets);
}


// Every search word of a municipality's name and every postal code of the town is found by the
// project's resolver in its country's city-name or zip index; an entry of the hit leads through
// the cluster index to the record of the area that carries it. The tests' reading of the entries
// agrees with the project's.
TEST_F(AddressTownCompile, NameAndPostalCodeIndexesLeadToTheirAreas)
{
    qvftest::QVFFileReader r;
    std::vector<qvftest::MapRoutingCluster> routing;
    CompileAndRead("1", r, routing);
    if (HasFatalFailure())
        return;
    std::vector<qvftest::GeoCountry> countries;
    std::string error;
    ASSERT_TRUE(qvftest::ReadGeocoding(r, countries, error)) << error;
    ASSERT_EQ(countries.size(), 2u);
    // What the lookups reach: "country: word -> area" for names, "country: code -> area" for codes.
    std::set<std::string> found, expected;
    for (const qvftest::GeoCountry& country : countries) {
        SCOPED_TRACE(int(country.id));
        std::map<std::pair<uint32_t, uint32_t>, std::string> named; // (cluster id, index) -> area
        for (const auto& c : country.clusters)
            for (size_t i = 0; i < c.areas.size(); ++i)
                named[{c.id, uint32_t(i)}] = c.areas[i].names.empty() ? "" : c.areas[i].names[0].text;
        const QVFSection citySection(country.sections[0][0], country.sections[0][1]);
        const QVFSection zipSection(country.sections[1][0], country.sections[1][1]);
        const addresstest::StoredIndex city = addresstest::ReadStoredIndex(scratch.File("town.qvf"), citySection);
        const addresstest::StoredIndex zip = addresstest::ReadStoredIndex(scratch.File("town.qvf"), zipSection);
        ASSERT_FALSE(city.m_head.empty());
        ASSERT_FALSE(zip.m_head.empty());
        // Looks the key up; every area an entry of a hit names, as the tests read it.
        const auto lookUp = [&](const addresstest::StoredIndex& index, const std::string& key,
                                const std::string& kind) {
            const std::vector<addresstest::Bytes> hits = addresstest::IndexHits(index.m_head, index.m_data, key.c_str());
            EXPECT_FALSE(hits.empty()) << kind << " " << key;
            for (const addresstest::Bytes& hit : hits) {
                std::vector<OnBCityNameIndexDataNode::Entry> entries;
                std::string why;
                ASSERT_TRUE(OnBCityNameIndexDataNode::Read(hit.data(), uint32_t(hit.size()), entries, &why)) << why;
                const auto ours = CityEntries(hit);
                ASSERT_EQ(ours.size(), entries.size()) << key;
                for (size_t k = 0; k < entries.size(); ++k) {
                    EXPECT_EQ(ours[k], std::make_pair(entries[k].m_clusterId, entries[k].m_index)) << key;
                    const auto area = named.find(ours[k]);
                    ASSERT_NE(area, named.end()) << key << " names no area";
                    found.insert(std::to_string(country.id) + ": " + kind + " " + key + " -> " + area->second);
                }
            }
        };
        for (const auto& c : country.clusters) {
            for (const qvftest::GeoArea& a : c.areas) {
                if (a.kind != 2)
                    continue;
                VyArray<VyString> words;
                NormaliseStreetName(country.id, a.names[0].text.c_str(), 0, words);
                ASSERT_GT(words.GetCount(), 0) << a.names[0].text;
                for (int w = 0; w < words.GetCount(); ++w) {
                    const std::string word = words[w].c_str();
                    expected.insert(std::to_string(country.id) + ": name " + word + " -> " + a.names[0].text);
                    lookUp(city, word, "name");
                }
            }
            for (const qvftest::GeoUnit& u : c.units) {
                expected.insert(std::to_string(country.id) + ": code " + u.zip + " -> " + named[{u.cluster, u.index}]);
                lookUp(zip, u.zip, "code");
            }
        }
    }
    // The postal codes and municipality names of the drawing, each reaching its own area.
    const std::set<std::string> drawing = {"49: code 80331 -> Muenchen", "49: code 80333 -> Muenchen",
                                           "49: code 85354 -> Freising", "43: code 6330 -> Kufstein",
                                           "49: name MUENCHEN -> Muenchen", "49: name FREISING -> Freising",
                                           "43: name KUFSTEIN -> Kufstein"};
    for (const std::string& e : drawing)
        EXPECT_EQ(expected.count(e), 1u) << e;
    for (const std::string& e : expected)
        EXPECT_EQ(found.count(e), 1u) << e;
}

// The town in two states of the USA (tests/gdf_builder/TeleAtlasAmericanTown.h): every word of
// every locality name of the GDF input is found by the project's resolver in the country's
// city-name index and in the index of the locality's state, and nowhere else, each hit leading
// through the cluster index to the record of a place of that name in that state (Leland Grove's
// through its alternative area); every postal code leads to the places whose roads carry it; the
// counties are in no index.
using AmericanTownCompile = BuiltTownCompile<TeleAtlasAmericanTown>;

TEST_F(AmericanTownCompile, CityStateAndPostalCodeIndexesLeadToThePlaces)
{
    qvftest::QVFFileReader r;
    std::vector<qvftest::MapRoutingCluster> routing;
    CompileAndRead("2", r, routing);
    if (HasFatalFailure())
        return;
    std::vector<qvftest::GeoCountry> countries;
    std::string error;
    ASSERT_TRUE(qvftest::ReadGeocoding(r, countries, error)) << error;
    ASSERT_EQ(countries.size(), 1u);
    const qvftest::GeoCountry& us = countries[0];
    EXPECT_EQ(us.id, 100);
    EXPECT_EQ(us.flags & 0x30, 0x30); // built-up areas are the cities; state indexes
    const std::map<std::string, std::string> stateNames = {{"IL", "Illinois"}, {"IN", "Indiana"}};
    std::map<std::string, addresstest::StoredIndex> indexes; // "city", "zip" and the states
    indexes["city"] = addresstest::ReadStoredIndex(scratch.File("town.qvf"), QVFSection(us.sections[0][0], us.sections[0][1]));
    indexes["zip"] = addresstest::ReadStoredIndex(scratch.File("town.qvf"), QVFSection(us.sections[1][0], us.sections[1][1]));
    std::set<std::string> abbreviations;
    for (const qvftest::GeoState& s : us.states) {
        abbreviations.insert(s.abbreviation);
        indexes[s.abbreviation] = addresstest::ReadStoredIndex(scratch.File("town.qvf"), QVFSection(s.offset, s.length));
    }
    EXPECT_EQ(abbreviations, (std::set<std::string>{"IL", "IN"}));
    for (const auto& [name, index] : indexes)
        ASSERT_FALSE(index.m_head.empty()) << name;
    const auto labels = AreaLabels(us);

    // Names: word -> "place/state" of every place of the input whose name has that word.
    std::map<std::string, std::set<std::string>> byWord;
    for (const TeleAtlasAmericanTown::Place& p : town->Places()) {
        VyArray<VyString> words;
        NormaliseStreetName(100, p.name.c_str(), 0, words);
        ASSERT_GT(words.GetCount(), 0) << p.name;
        for (int w = 0; w < words.GetCount(); ++w)
            byWord[words[w].c_str()].insert(p.name + "/" + stateNames.at(p.state));
    }
    ASSERT_EQ(byWord.count("PETERSBURG"), 1u);
    EXPECT_EQ(byWord["PETERSBURG"].size(), 2u); // one in each state
    for (const auto& [word, places] : byWord) {
        SCOPED_TRACE(word);
        EXPECT_EQ(ReachedAreas(indexes["city"], word, labels), places);
        for (const auto& [abbreviation, state] : stateNames) {
            std::set<std::string> inState;
            for (const std::string& p : places)
                if (p.size() > state.size() && p.compare(p.size() - state.size(), state.size(), state) == 0)
                    inState.insert(p);
            EXPECT_EQ(ReachedAreas(indexes[abbreviation], word, labels), inState) << abbreviation;
        }
    }
    for (const char* county : {"SANGAMON", "MENARD", "PIKE", "VIGO"})
        for (const char* index : {"city", "IL", "IN"})
            EXPECT_TRUE(ReachedAreas(indexes[index], county, labels).empty()) << index << " " << county;

    // Postal codes: code -> the places of the roads that carry it.
    std::map<std::string, std::set<std::string>> byZip;
    for (const TeleAtlasAmericanTown::Road& road : town->Roads())
        for (const auto& [place, side] : road.localities)
            byZip[road.zip].insert(place.substr(0, place.find('/')) + "/" + stateNames.at(place.substr(place.find('/') + 1)));
    EXPECT_EQ(byZip.size(), 6u);
    for (const auto& [zip, places] : byZip) {
        // The anonymous place of Leland Grove carries its adornment in its name.
        std::set<std::string> reached;
        for (std::string label : ReachedAreas(indexes["zip"], zip, labels)) {
            const size_t open = label.find(" (");
            if (open != std::string::npos && label.find(")/", open) != std::string::npos)
                label.erase(open, label.find(")/", open) + 1 - open);
            reached.insert(label);
        }
        EXPECT_EQ(reached, places) << zip;
    }
}

// The named grid of 5 x 5 junctions (40 road elements: rows "Reihe 0..4" of four elements first,
// then columns "Spalte 0..4"), house numbers in the road elements' "HS" attributes: element k has
// left k0 + 1..k0 + 9 and right k0 + 2..k0 + 10 with k0 = 10 k. Every edge carries its street's
// name and both sides' ranges.
class NamedGridCompile : public AddressTownCompile {
protected:
    void SetUp() override
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        WriteTeleAtlasNamedGrid(b, 5, 20, true);
        b.WriteFile(scratch.File("town.db"));
        Prepare();
    }
};

TEST_F(NamedGridCompile, RangesOfBothSidesAsTheRoadElementsCarryThem)
{
    qvftest::QVFFileReader r;
    std::vector<qvftest::MapRoutingCluster> clusters;
    CompileAndRead("2", r, clusters);
    if (HasFatalFailure())
        return;
    std::string error;
    std::set<int64_t> elements; // road element k of every edge
    for (const qvftest::MapRoutingCluster& c : clusters) {
        qvftest::RoadNameClusterText names;
        const uint32_t count = uint32_t(c.routingRecord.edges.size());
        ASSERT_TRUE(qvftest::DecodeRoadNames(c.names.data(), c.names.size(), count, names, error)) << error;
        std::map<uint32_t, std::vector<qvftest::HouseNumberRangeText>> byEdge;
        for (const auto& h : names.ranges)
            byEdge[h.edge].push_back(h);
        for (uint32_t j = 0; j < count; ++j) {
            SCOPED_TRACE(j);
            const auto& ranges = byEdge[j];
            ASSERT_EQ(ranges.size(), 2u);
            const auto& left = ranges[0].left ? ranges[0] : ranges[1];
            const auto& right = ranges[0].left ? ranges[1] : ranges[0];
            ASSERT_TRUE(left.left);
            ASSERT_FALSE(right.left);
            EXPECT_FALSE(left.mixed || right.mixed);
            ASSERT_EQ(left.first % 10, 1u);
            const int64_t k = left.first / 10;
            EXPECT_EQ(left.Last(), int64_t(left.first) + 8);
            EXPECT_EQ(right.first, left.first + 1);
            EXPECT_EQ(right.Last(), int64_t(left.first) + 9);
            elements.insert(k);
            const std::string name = names.records[j].official.empty() ? "" : names.records[j].official[0].text;
            const std::string expected = k < 20 ? "Reihe " + std::to_string(k / 4) : "Spalte " + std::to_string((k - 20) / 4);
            EXPECT_EQ(name, expected);
            EXPECT_NE(names.records[j].unit, 0xFF);
        }
    }
    EXPECT_EQ(elements.size(), 40u);
    EXPECT_EQ(*elements.begin(), 0);
    EXPECT_EQ(*elements.rbegin(), 39);
}



// The ranges of one side as "first-last" (with "m" for mixed) in the order stored.
std::vector<std::string> SideRanges(const std::vector<qvftest::HouseNumberRangeText>& ranges, bool left)
{
    std::vector<std::string> out;
    for (const auto& r : ranges)
        if (r.left == left)
            out.push_back(std::string(r.mixed ? "m" : "") + std::to_string(r.first) + "-" + std::to_string(r.Last()));
    return out;
}

// The fixture's side as the device's range, reversed when the edge runs against the road
// element: the import cuts a side at its intermediate numbers and joins the touching pieces again.
std::vector<std::string> ExpectedRanges(const TeleAtlasBelgianTown::Side& s, bool reversed)
{
    const bool mixed = s.scheme == 4 || s.scheme == 5;
    return {std::string(mixed ? "m" : "") + (reversed ? s.last : s.first) + "-" + (reversed ? s.first : s.last)};
}

// The Belgian town (tests/gdf_builder/TeleAtlasBelgianTown.h): through the routing index's
// sections the project's readers and the tests' reader decode every edge's record and ranges, and
// both match the road elements as the fixture wrote them: French and Dutch names with their
// languages, route numbers, the signpost's texts with the exit, each side's numbers and the
// postal unit.
using BelgianTownCompile = BuiltTownCompile<TeleAtlasBelgianTown>;

TEST_F(BelgianTownCompile, EveryEdgeReadsBackAsTheRoadElementsWereWritten)
{
    qvftest::QVFFileReader r;
    std::vector<qvftest::MapRoutingCluster> clusters;
    CompileAndRead("1", r, clusters);
    if (HasFatalFailure())
        return;
    std::string error;
    ASSERT_EQ(clusters.size(), 1u);
    const qvftest::MapRoutingCluster& c = clusters[0];
    qvftest::RoadNameClusterText names;
    const uint32_t count = uint32_t(c.routingRecord.edges.size());
    ASSERT_EQ(count, town->Roads().size());
    ASSERT_TRUE(qvftest::DecodeRoadNames(c.names.data(), c.names.size(), count, names, error)) << error;
    EXPECT_EQ(names.flags & 1, 1); // French and Dutch: every entry carries its language
    std::vector<uint32_t> table;
    ASSERT_TRUE(OnBStorageRoadNameCluster::GetHouseNumberRanges(c.names.data(), uint32_t(c.names.size()), table));

    std::map<uint32_t, std::vector<qvftest::HouseNumberRangeText>> byEdge;
    for (const auto& h : names.ranges)
        byEdge[h.edge].push_back(h);
    std::set<size_t> matched;
    std::map<std::string, std::set<uint32_t>> unitsByZip;
    std::map<std::string, std::set<int>> languages; // stored bytes per GDF language code
    bool longForm = false, shortForm = false;
    for (uint32_t j = 0; j < count; ++j) {
        SCOPED_TRACE(j);
        const qvftest::RoadNameRecordText& rec = names.records[j];
        const auto& ranges = byEdge[j];
        // The road element of this edge: its names and its ranges in one orientation.
        const TeleAtlasBelgianTown::Road* road = nullptr;
        bool reversed = false;
        for (size_t k = 0; k < town->Roads().size(); ++k) {
            const TeleAtlasBelgianTown::Road& candidate = town->Roads()[k];
            if (rec.official.empty() || rec.official[0].text != candidate.names[0].text)
                continue;
            for (const bool rev : {false, true}) {
                const TeleAtlasBelgianTown::Side& left = rev ? candidate.right : candidate.left;
                const TeleAtlasBelgianTown::Side& right = rev ? candidate.left : candidate.right;
                if (SideRanges(ranges, true) == ExpectedRanges(left, rev) &&
                    SideRanges(ranges, false) == ExpectedRanges(right, rev)) {
                    road = &candidate;
                    reversed = rev;
                    matched.insert(k);
                }
            }
        }
        ASSERT_NE(road, nullptr) << (rec.official.empty() ? "(no name)" : rec.official[0].text) << " "
                                 << testing::PrintToString(SideRanges(ranges, true)) << " "
                                 << testing::PrintToString(SideRanges(ranges, false));
        for (const auto& h : ranges)
            (h.isShort ? shortForm : longForm) = true;
        EXPECT_NE(table[j], OnBStorageRoadNameCluster::kNoRange);

        OnBStorageRoadNameRef ref;
        ASSERT_TRUE(OnBStorageRoadNameCluster::GetRoadName(c.names.data(), uint32_t(c.names.size()), j, ref));
        // Names in the fixture's order (the country's French first), each with its language.
        ASSERT_EQ(rec.official.size(), road->names.size());
        ASSERT_EQ(OnBStorageRoadName::GetNameCount(ref), road->names.size());
        for (size_t i = 0; i < road->names.size(); ++i) {
            EXPECT_EQ(rec.official[i].text, road->names[i].text);
            languages[road->names[i].language].insert(rec.official[i].language);
            OnBRoadNameText text;
            ASSERT_TRUE(OnBStorageRoadName::GetName(ref, uint32_t(i), text));
            EXPECT_EQ(road->names[i].text, text.m_text);
            EXPECT_EQ(text.m_byte, rec.official[i].language);
        }
        // Route numbers: texts and types in order.
        ASSERT_EQ(rec.routes.size(), road->routes.size());
        EXPECT_EQ((rec.flags & OnBStorageRoadName::kPartB) != 0, !road->routes.empty());
        if (!road->routes.empty()) {
            ASSERT_EQ(OnBStorageRoadName::GetPartBCount(ref), road->routes.size());
        }
        for (size_t i = 0; i < road->routes.size(); ++i) {
            EXPECT_EQ(rec.routes[i].text, road->routes[i].number);
            EXPECT_EQ(rec.routes[i].info & 0x1F, road->routes[i].type);
            // The TeleAtlas line proxy hands on a route number without its "7G" directional.
            EXPECT_EQ(rec.routes[i].info & 0xE0, 0);
            uint8_t info = 0;
            const char* text = "";
            ASSERT_TRUE(OnBStorageRoadName::GetPartBEntry(ref, uint32_t(i), info, text));
            EXPECT_EQ(info, rec.routes[i].info);
            EXPECT_EQ(std::string(text), road->routes[i].number);
        }
        // The signpost's texts: a destination (official name, text type 1 for sign type 2), a
        // route number and the exit; all along the edge when it runs with the road element.
        ASSERT_EQ(rec.signPosts.size(), road->signs.size());
        EXPECT_EQ((rec.flags & OnBStorageRoadName::kPartC) != 0, !road->signs.empty());
        if (!road->signs.empty()) {
            ASSERT_EQ(OnBStorageRoadName::GetPartCCount(ref), road->signs.size());
        }
        for (size_t i = 0; i < road->signs.size(); ++i) {
            const TeleAtlasBelgianTown::Sign& s = road->signs[i];
            const uint8_t kind = s.field == "RN" ? 0 : s.field == "4E" ? 1 : 2;
            EXPECT_EQ(rec.signPosts[i].text, s.text.text);
            EXPECT_EQ((rec.signPosts[i].info >> 1) & 3, kind) << s.text.text;
            EXPECT_EQ((rec.signPosts[i].info >> 3) & 1, s.signType == 2 ? 1 : 0) << s.text.text;
            EXPECT_EQ(rec.signPosts[i].info & 1, reversed ? 0 : 1) << s.text.text;
            uint8_t byte = 0;
            OnBRoadNameText text;
            ASSERT_TRUE(OnBStorageRoadName::GetPartCEntry(ref, uint32_t(i), byte, text));
            EXPECT_EQ(byte, rec.signPosts[i].info);
            EXPECT_EQ(std::string(text.m_text), s.text.text);
        }
        // TeleAtlas road elements carry no exit number of their own: the exit is a signpost text.
        EXPECT_FALSE(rec.hasExit);
        // The unit reference names the smallest unit of the edge's postal code.
        ASSERT_NE(rec.unit, 0xFF);
        ASSERT_LT(rec.unit, names.units.size());
        unitsByZip[road->zip].insert(names.units[rec.unit]);
        uint16_t high = 0, low = 0;
        ASSERT_TRUE(OnBStorageRoadName::GetValue(ref, high, low));
        EXPECT_EQ((uint32_t(high) << 16) | low, names.units[rec.unit]);
    }
    EXPECT_EQ(matched.size(), town->Roads().size());
    // One stored byte per language; French, Belgium's first language, is the cluster's.
    ASSERT_EQ(languages.size(), 2u);
    ASSERT_EQ(languages["FRE"].size(), 1u);
    ASSERT_EQ(languages["DUT"].size(), 1u);
    EXPECT_EQ(*languages["FRE"].begin(), names.language);
    EXPECT_NE(*languages["DUT"].begin(), *languages["FRE"].begin());
    EXPECT_TRUE(shortForm);
    EXPECT_TRUE(longForm);
    // Rue Haute lies in 1000 and 1020: one unit per postal code, none shared.
    ASSERT_EQ(unitsByZip.size(), 3u);
    std::set<uint32_t> all;
    for (const auto& [zip, units] : unitsByZip) {
        EXPECT_EQ(units.size(), 1u) << zip;
        all.insert(units.begin(), units.end());
    }
    EXPECT_EQ(all.size(), 3u);

    // The geocoding block: Bruxelles with its three postal units, each unit's streets reaching the
    // road elements of its postal code (Rue Haute in 1000 and in 1020).
    GeocodingWalk walk;
    WalkGeocoding(r, clusters, walk);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(walk.countryIds.size(), 1u);
    std::map<std::string, std::set<std::string>> streets;
    std::set<std::string> zips;
    for (const auto& road : town->Roads()) {
        streets[road.zip].insert(road.names[0].text);
        zips.insert(road.zip);
    }
    EXPECT_EQ(walk.zipsOf, (std::map<std::string, std::set<std::string>>{{"Bruxelles", zips}}));
    EXPECT_EQ(walk.parentOf.at("Bruxelles"), "Bruxelles-Capitale");
    EXPECT_EQ(walk.streetsOfZip, streets);

    ExpectSameBytesOnRerun(r.Bytes(), "2");
}

} // namespace

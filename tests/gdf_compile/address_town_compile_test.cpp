// The address town of the GDF builder (tests/gdf_builder/TeleAtlasAddressTown.h) compiled by the
// console program with `-g`: the geocoding import gives the routing edges their road names and
// postal units, and the road-name block carries them. Read back through the routing index's
// sections by the project's readers and by the tests' own reader, against the fixture.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/OnBStorageRoadName.h"
#include "tests/console/console_test_support.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_builder/TeleAtlasAddressTown.h"
#include "tests/gdf_builder/TeleAtlasNamedGrid.h"
#include "tests/gdf_compile/town_run.h"
#include "tests/qvf_frame/qvf_file_reader.h"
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
    ScratchFolder scratch;
};

TEST_F(AddressTownCompile, EveryEdgeCarriesItsNamesAndItsPostalUnit)
{
    const ProgramRun run = Compile("1");
    ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(scratch.File("town.qvf")));
    qvftest::SectionTable t;
    ASSERT_TRUE(r.ReadSectionTable(t)) << r.Error();
    std::vector<qvftest::MapRoutingCluster> clusters;
    std::string error;
    ASSERT_TRUE(qvftest::ReadMapRoutingClusters(r, t, clusters, error)) << error;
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
    const ProgramRun again = Compile("4");
    ASSERT_EQ(again.status, 0) << JoinedLines(again.lines);
    qvftest::QVFFileReader other;
    ASSERT_TRUE(other.Load(scratch.File("town.qvf")));
    std::vector<uint8_t> a = r.Bytes(), b = other.Bytes();
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 0x168u);
    std::vector<size_t> differ;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && (i < 0x164 || i >= 0x168))
            differ.push_back(i);
    EXPECT_TRUE(differ.empty()) << "first difference at " << (differ.empty() ? 0 : differ[0]);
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
    const ProgramRun run = Compile("2");
    ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(scratch.File("town.qvf")));
    qvftest::SectionTable t;
    ASSERT_TRUE(r.ReadSectionTable(t)) << r.Error();
    std::vector<qvftest::MapRoutingCluster> clusters;
    std::string error;
    ASSERT_TRUE(qvftest::ReadMapRoutingClusters(r, t, clusters, error)) << error;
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

} // namespace

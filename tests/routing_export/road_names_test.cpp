// Named road-name clusters and house-number ranges: built from records written into a fresh
// cluster database, read back with the tests' own road-name reader (qvf_routing_reader), which
// shares no code with the writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbPhonemData.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "Export/ExportRoadNames/HouseNumberExporter.h"
#include "Export/ExportRoadNames/RoadNameRowScan.h"
#include "Export/ExportRoadNames/RoadNamesExporter.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "VyCommon/File.h"
#include "tests/common/LogCapture.h"
#include "tests/qvf_frame/qvf_routing_reader.h"
#include "tests/routing_export/RoutingNet.h"

namespace {

using Bytes = std::vector<uint8_t>;
using R = DbHouseNumberRange;

struct RangeCase {
    const char* name;
    std::vector<std::vector<R>> edges; // ranges per routing edge
    Bytes part;                        // the house-number part as stored
    const char* line;                  // a log line the build gives; "" none
};

// The house-number part alone, from the ranges of each edge (edge object ids 100 + index).
TEST(HouseNumberPart, RangesAreStoredInTheirShortestForm)
{
    const std::vector<R> none;
    const RangeCase cases[] = {
        {"no ranges", {none, none}, {0xF0}, ""},
        {"two edges with ranges, one without",
         {{R(false, false, 1, 9), R(false, true, 2, 2)}, none, {R(false, false, 100, 200)}},
         {0x09, 0x01, 0x04, 0x05, 0x02, 0x00, 0x29, 0x64, 0x32, 0xF0},
         ""},
        {"first ranges on edge 20", std::vector<std::vector<R>>(20, none), {0xF0}, ""},
        {"300-302, long form", {{R(true, false, 300, 302)}}, {0x0A, 0x2C, 0x01, 0x10, 0x00, 0x00, 0xF0}, ""},
        {"9-1 descending", {{R(false, false, 9, 1)}}, {0x01, 0x09, 0x04, 0xF0}, ""},
        {"first number 1,500,000",
         {{R(false, true, 1500000, 1500001)}},
         {0x0C, 0xFF, 0xFF, 0x1F, 0x00, 0x00, 0xF0},
         "Housenumber bigger 20 Bit on Routingedge (oid=100)!!!"},
        {"step count past 20 bits",
         {{R(false, true, 0, 3000000)}},
         {0x0C, 0x00, 0x00, 0xF0, 0xFF, 0xFF, 0xF0},
         "Housenumber bigger 20 Bit on Routingedge (oid=100)!!!"},
        {"1-10 not mixed", {{R(false, false, 1, 10)}}, {0x09, 0x01, 0x04, 0xF0},
         "House number with non mixed mode, but odd. id:(100)."},
        {"negative number left out",
         {{R(false, false, -4, 2), R(false, false, 2, 4)}},
         {0x09, 0x02, 0x01, 0xF0},
         "Warning: House number range -4-2 on Routingedge (oid=100) left out: negative numbers cannot be stored."},
    };
    // Edge 20 of the third case gets one range 1-3: step code 14 and the extended byte 20.
    std::vector<std::vector<R>> twenty = cases[2].edges;
    twenty.push_back({R(false, false, 1, 3)});
    const RangeCase edge20 = {"edge 20", twenty, {0xE9, 0x01, 0x01, 0x14, 0xF0}, ""};
    std::vector<RangeCase> all(std::begin(cases), std::end(cases));
    all[2] = edge20;
    for (const RangeCase& c : all) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::vector<HouseNumberExporter::EdgeRanges> edges;
        for (size_t j = 0; j < c.edges.size(); ++j) {
            DbRoutingEdge e;
            e.m_houseNumbers.assign(c.edges[j].begin(), c.edges[j].end());
            edges.push_back(HouseNumberExporter::Usable(e, uint32_t(100 + j)));
        }
        Bytes part;
        HouseNumberExporter exporter(edges, part);
        ASSERT_TRUE(exporter.Ok()) << exporter.Failure();
        EXPECT_EQ(part, c.part);
        EXPECT_EQ(exporter.GetCounts().partSize, part.size());
        if (*c.line != '\0') {
            EXPECT_TRUE(log.Contains(c.line)) << c.line;
        }
        // Behind a head of no road names, the tests' reader finds each range on its edge.
        Bytes cluster = {49, 0, 0, 0, 0, 0, 0};
        for (size_t j = 0; j < edges.size(); ++j)
            cluster.insert(cluster.end(), {0, 0});
        cluster[1] = uint8_t(cluster.size());
        cluster.insert(cluster.end(), part.begin(), part.end());
        std::string reason;
        EXPECT_TRUE(HouseNumberExporter::VerifyCluster(edges, cluster, reason)) << reason;
        size_t expected = 0;
        for (const auto& e : edges)
            expected += e.ranges.size();
        size_t counted = 0;
        for (uint32_t k : exporter.GetCounts().kinds)
            counted += k;
        EXPECT_EQ(counted, expected);
    }
}

// A routing cluster of named edges in a fresh database.
class RoadNamesTest : public RoutingNetTest {
protected:
    void SetUp() override
    {
        RoutingNetTest::SetUp();
        cluster = NewCluster(0, 3);
        a = NewNode(cluster, 0, 0);
        b = NewNode(cluster, 100, 0);
    }

    static dbReference<DbString> Str(const std::string& text, uint8_t language = 1, const std::string& phoneme = "")
    {
        DbString s;
        s.Set(text, language, 49);
        if (!phoneme.empty())
            s.m_phonem = insert(DbPhonemData(phoneme));
        return insert(s);
    }
    // An edge a-b with the road name (null: none) and ranges.
    dbReference<DbRoutingEdge> Edge(const dbReference<DbRoadName>& name, const std::vector<R>& ranges = {})
    {
        return NewEdge(cluster, a, b, [&](DbRoutingEdge& e) {
            e.m_roadName = name;
            e.m_houseNumbers.assign(ranges.begin(), ranges.end());
        });
    }
    // An order-8 area of administrative cluster id, with the given units (their records made).
    std::vector<dbReference<DbSmallestUnit>> Area(int32_t clusterId, int units)
    {
        DbAdministrativeCluster ac;
        ac.m_clusterId = clusterId;
        DbAdministrative area;
        area.m_order8 = insert(DbOrder8());
        area.m_administrativeCluster = insert(ac);
        const dbReference<DbAdministrative> areaRef = insert(area);
        std::vector<dbReference<DbSmallestUnit>> out;
        for (int i = 0; i < units; ++i) {
            DbSmallestUnit u;
            u.m_administrative = areaRef;
            out.push_back(insert(u));
            area.m_smallestUnits.push_back(out.back());
        }
        update(areaRef, area);
        return out;
    }

    qvftest::RoadNameClusterText Build(uint8_t language = 0)
    {
        qvftest::RoadNameClusterText out;
        const DbRoutingCluster c = LoadCluster(cluster);
        Bytes bytes;
        std::string reason, error;
        EXPECT_TRUE(RoadNamesExporter::BuildBytes(c, language, bytes, reason)) << reason;
        EXPECT_TRUE(RoadNamesExporter::VerifyCluster(c, bytes, reason)) << reason;
        EXPECT_TRUE(qvftest::DecodeRoadNames(bytes.data(), bytes.size(), uint32_t(c.m_routingEdges.size()), out, error))
            << error;
        built = bytes;
        return out;
    }
    std::string Failure()
    {
        Bytes bytes;
        std::string reason;
        EXPECT_FALSE(RoadNamesExporter::BuildBytes(LoadCluster(cluster), 0, bytes, reason));
        return reason;
    }
    static std::vector<std::string> Texts(const std::vector<qvftest::RoadNameText>& list)
    {
        std::vector<std::string> out;
        for (const auto& t : list)
            out.push_back(t.text);
        return out;
    }

    dbReference<DbRoutingCluster> cluster;
    dbReference<DbRoutingNode> a, b;
    Bytes built;
};

TEST_F(RoadNamesTest, EdgesWithoutNamesHaveRecordsOfTheirOwn)
{
    Edge({});
    Edge({});
    const auto c = Build(7);
    ASSERT_EQ(c.records.size(), 2u);
    EXPECT_EQ(c.records[0].offset, 7u + 2 * 2);
    EXPECT_EQ(c.records[1].offset, 7u + 2 * 2 + 3);
    EXPECT_EQ(c.language, 7); // the country's default
    EXPECT_EQ(c.flags, 0);
    EXPECT_TRUE(c.units.empty());
}

// Same official names and unit: one record, unless the records differ (here the exit number,
// which the name comparison leaves out).
TEST_F(RoadNamesTest, RoadNamesShareARecordOnlyWhenTheirBytesAreEqual)
{
    const auto main = Str("Hauptstrasse");
    DbRoadName rn;
    rn.m_officialNames.push_back(main);
    const auto first = insert(rn), same = insert(rn);
    rn.m_exitNumber = Str("12");
    const auto withExit = insert(rn);
    Edge(first);
    Edge(same);
    Edge(withExit);
    Edge({});
    Edge({});
    const auto c = Build();
    ASSERT_EQ(c.records.size(), 5u);
    EXPECT_EQ(c.records[0].offset, c.records[1].offset);
    EXPECT_NE(c.records[2].offset, c.records[0].offset);
    EXPECT_TRUE(c.records[2].hasExit);
    EXPECT_EQ(c.records[2].exit, "12");
    EXPECT_NE(c.records[3].offset, c.records[4].offset);
    EXPECT_EQ(Texts(c.records[1].official), std::vector<std::string>{"Hauptstrasse"});
}

// Two languages make every official, alternate and sign-post entry carry its language byte;
// one phoneme makes each carry a phoneme text; route numbers, the additional information and
// the exit number carry neither.
TEST_F(RoadNamesTest, LanguageAndPhonemeFieldsOnEveryEntryThatCarriesThem)
{
    DbRoadName rn;
    rn.m_officialNames.push_back(Str("Rue Haute", 2));
    rn.m_alternateNames.push_back(Str("Hoogstraat", 3, "ho:xstra:t"));
    rn.m_signPosts.push_back(Str("Centrum", 3));
    rn.m_signPostAttributes.push_back(DbRoadName::SignPostAttribute());
    rn.m_routeNumberNames.push_back(Str("N5", 2));
    rn.m_routeNumberTypes.push_back(3);
    rn.m_routeNumberCompassDirections.push_back(4);
    rn.m_additionalInfo.push_back(Str("Info", 2));
    Edge(insert(rn));
    const auto c = Build();
    EXPECT_EQ(c.flags, 0x05);
    const uint8_t french = RegionalSettingsManagerFI::GetOnBLanguageCode(2, 49);
    const uint8_t dutch = RegionalSettingsManagerFI::GetOnBLanguageCode(3, 49);
    EXPECT_EQ(c.language, french);
    const auto& r = c.records[0];
    ASSERT_EQ(r.official.size(), 1u);
    EXPECT_EQ(r.official[0].language, french);
    EXPECT_TRUE(r.official[0].hasPhoneme);
    EXPECT_EQ(r.official[0].phoneme, "");
    ASSERT_EQ(r.alternate.size(), 1u);
    EXPECT_EQ(r.alternate[0].language, dutch);
    EXPECT_EQ(r.alternate[0].phoneme, "ho:xstra:t");
    ASSERT_EQ(r.signPosts.size(), 1u);
    EXPECT_EQ(r.signPosts[0].language, dutch);
    ASSERT_EQ(r.routes.size(), 1u);
    EXPECT_EQ(r.routes[0].language, -1);
    EXPECT_FALSE(r.routes[0].hasPhoneme);
    EXPECT_EQ(r.routes[0].info, 3); // no direction: bits 5-7 clear
    EXPECT_EQ(r.additional, "Info");
}

// Types 5, 2, 5, 1 come out 1, 2, 5, 5 with the two of type 5 reversed, directions moved along;
// three equal sign posts are one; all five parts give a head of 12 bytes.
TEST_F(RoadNamesTest, RouteNumbersSortedSignPostsOnceAllPartsTwelveByteHead)
{
    DbRoadName rn;
    rn.m_officialNames.push_back(Str("A"));
    rn.m_alternateNames.push_back(Str("B"));
    const char* routes[] = {"n1", "n2", "n3", "n4"};
    const uint8_t types[] = {5, 2, 5, 1};
    const uint8_t directions[] = {0, 1, 2, 4};
    for (int i = 0; i < 4; ++i) {
        rn.m_routeNumberNames.push_back(Str(routes[i]));
        rn.m_routeNumberTypes.push_back(types[i]);
        rn.m_routeNumberCompassDirections.push_back(directions[i]);
    }
    DbRoadName::SignPostAttribute exit;
    exit.m_isExitNumber = true;
    exit.m_directionAB = true;
    exit.m_signTextType = 1;
    const auto centre = Str("Centre");
    for (int i = 0; i < 3; ++i) {
        rn.m_signPosts.push_back(centre);
        rn.m_signPostAttributes.push_back(exit);
    }
    rn.m_additionalInfo.push_back(Str("Info"));
    rn.m_exitNumber = Str("7a");
    Edge(insert(rn));
    const auto c = Build();
    const auto& r = c.records[0];
    EXPECT_EQ(r.flags, 0x1F);
    EXPECT_EQ(Texts(r.routes), (std::vector<std::string>{"n4", "n2", "n3", "n1"}));
    std::vector<uint8_t> info;
    for (const auto& t : r.routes)
        info.push_back(t.info);
    // n4 type 1 no direction; n2 type 2 direction 1; n3 type 5 direction 2; n1 type 5 direction 0.
    EXPECT_EQ(info, (std::vector<uint8_t>{1, 2 | 0x20 | 0x40, 5 | 0x20 | 0x80, 5 | 0x20}));
    ASSERT_EQ(r.signPosts.size(), 1u);
    EXPECT_EQ(r.signPosts[0].info, 0x01 | (1 << 1) | 0x08);
    // The official list starts right behind the 12-byte head: its count byte, then "A".
    ASSERT_GT(built.size(), r.offset + 14u);
    EXPECT_EQ(built[r.offset + 12], 1);
    EXPECT_EQ(built[r.offset + 13], 'A');
    EXPECT_EQ(r.exit, "7a");
}

TEST_F(RoadNamesTest, SmallestUnitReferencesNameTheOrder8IndexAndTheAdministrativeCluster)
{
    const auto units = Area(0x10007, 3);
    DbRoadName rn;
    rn.m_officialNames.push_back(Str("Kirchgasse"));
    rn.m_smallestUnits.push_back(units[2]);
    const auto first = insert(rn);
    rn.m_smallestUnits[0] = units[1];
    const auto second = insert(rn);
    Edge(second);
    Edge(first);
    Edge(second, {R(true, true, 1, 5)});
    const auto c = Build();
    // Units in road-name order, each once: unit 1, then unit 2; cluster id's low 16 bits.
    EXPECT_EQ(c.units, (std::vector<uint32_t>{(7u << 16) | 1, (7u << 16) | 2}));
    EXPECT_EQ(c.records[0].unit, 0);
    EXPECT_EQ(c.records[1].unit, 1);
    ASSERT_EQ(c.ranges.size(), 1u);
    EXPECT_EQ(c.ranges[0].edge, 2u);
    EXPECT_EQ(c.ranges[0].Last(), 5);
}

// The scans keep what the loads read: a cluster built from them (its texts, street units and
// smallest-unit references kept for the next cluster) has the bytes of one built from loads;
// before the scans are complete every read is a load, and an id without row reads as missing.
TEST_F(RoadNamesTest, ScannedRecordsBuildTheBytesOfTheLoadedOnes)
{
    const auto units = Area(0x10007, 3);
    DbStreet street;
    street.m_smallestUnit = units[2];
    DbRoadName rn;
    rn.m_officialNames.push_back(Str("Kirchgasse", 1, "kirx"));
    rn.m_alternateNames.push_back(Str("Church Lane", 2));
    rn.m_streets.push_back(insert(street));
    rn.m_routeNumberNames.push_back(Str("B 7"));
    rn.m_routeNumberTypes.push_back(3);
    rn.m_routeNumberCompassDirections.push_back(4);
    const auto first = insert(rn);
    DbRoadName other;
    other.m_officialNames.push_back(Str("Ring"));
    other.m_smallestUnits.push_back(units[1]);
    const auto second = insert(other);
    Edge(first, {R(false, false, 1, 9)});
    Edge(second);
    Edge({});
    Edge(first, {R(true, true, 2, 8)});
    const DbRoutingCluster c = LoadCluster(cluster);
    Bytes loaded, scanned;
    std::string reason;
    ASSERT_TRUE(RoadNamesExporter::BuildBytes(c, 0, loaded, reason)) << reason;

    RoadNameRowScan rows;
    sqlite3* handle = ProDatabase::Cluster().Handle();
    ASSERT_TRUE(rows.Prepare(handle, true));
    DbRoadName read;
    EXPECT_TRUE(rows.RoadName(first, read)); // a load before the scans
    EXPECT_EQ(read.m_officialNames.size(), 1u);
    {
        RoadNameRowScan::Scanner scanner(rows, handle);
        for (size_t k = 0; k < rows.PartCount(); ++k)
            scanner.Scan(k);
    }
    rows.Complete();
    // Edges, road names, the street, the texts and the phoneme's text record.
    EXPECT_EQ(rows.RowsFound(), 4u + 2u + 1u + ProDatabase::Cluster().CountRecords(DbString::DbTable(), nullptr));
    RoadNameClusterBuilder::Lookups lookups;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "lookups fresh" : "lookups kept");
        ASSERT_TRUE(RoadNamesExporter::BuildBytes(c, 0, scanned, reason, nullptr, nullptr, &rows, &lookups)) << reason;
        EXPECT_EQ(scanned, loaded);
    }
    EXPECT_FALSE(lookups.names.empty());
    EXPECT_FALSE(lookups.streetUnits.empty());
    EXPECT_FALSE(rows.RoadName(dbReference<DbRoadName>(99), read));
    EXPECT_FALSE(rows.RoadName(dbReference<DbRoadName>(), read));
    DbRoutingEdge e;
    EXPECT_FALSE(rows.Edge(dbReference<DbRoutingEdge>(999), e));
    DbStreet s;
    EXPECT_FALSE(rows.Street(dbReference<DbStreet>(), s));
    // Refused when the rows together exceed the bound: nothing is readied, reads stay loads.
    RoadNameRowScan few;
    EXPECT_FALSE(few.Prepare(handle, true, 3));
    EXPECT_EQ(few.PartCount(), 0u);
    EXPECT_TRUE(few.RoadName(second, read));
    EXPECT_EQ(read.m_smallestUnits.size(), 1u);
}

// Nothing is stored cut: the cluster fails, the reason naming the edge and the field.
TEST_F(RoadNamesTest, ValuesBeyondTheirBitsFailTheCluster)
{
    struct Case {
        const char* name;
        std::function<void(DbRoadName&)> setup;
        const char* reason;
    };
    const Case cases[] = {
        {"255 official names",
         [](DbRoadName& rn) {
             const auto s = Str("x");
             for (int i = 0; i < 255; ++i)
                 rn.m_officialNames.push_back(s);
         },
         "routing edge 0: 255 names in the official-name list"},
        {"route type 32",
         [](DbRoadName& rn) {
             rn.m_routeNumberNames.push_back(Str("E40"));
             rn.m_routeNumberTypes.push_back(32);
             rn.m_routeNumberCompassDirections.push_back(4);
         },
         "routing edge 0, route number \"E40\": type 32 or direction 4 beyond its bits"},
        {"sign posts without attributes", [](DbRoadName& rn) { rn.m_signPosts.push_back(Str("x")); },
         "routing edge 0: sign-post attributes do not match the sign posts"},
        {"unit outside its area",
         [](DbRoadName& rn) {
             DbAdministrativeCluster ac;
             DbAdministrative area;
             area.m_order8 = insert(DbOrder8());
             area.m_administrativeCluster = insert(ac);
             DbSmallestUnit u;
             u.m_administrative = insert(area); // the area does not list the unit
             rn.m_smallestUnits.push_back(insert(u));
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DbRoutingCluster rc = LoadCluster(cluster);
        rc.m_routingEdges.clear();
        update(cluster, rc);
        DbRoadName rn;
        c.setup(rn);
        Edge(insert(rn));
        const std::string reason = Failure();
        if (c.reason != nullptr) {
            EXPECT_EQ(reason, c.reason);
        } else {
            EXPECT_NE(reason.find("is missing from its order-8 area"), std::string::npos) << reason;
        }
    }
}

// The exporter selects the clusters of the listed zones only; every selected one gets a section.
TEST_F(RoadNamesTest, ZonesSelectTheExportedClusters)
{
    Edge({});
    for (int32_t zone : {1, 101, 5}) {
        const auto c = NewCluster(1, zone);
        DbRoutingCluster rc = LoadCluster(c);
        rc.m_exportZone = zone;
        update(c, rc);
        NewEdge(c, NewNode(c), NewNode(c));
    }
    const std::string path = ::testing::TempDir() + "road_names_zones.bin";
    struct Case {
        std::vector<uint32_t> zones;
        std::vector<uint32_t> keys;
    };
    const Case cases[] = {
        {{}, {3, (1u << 21) | 1, (1u << 21) | 101, (1u << 21) | 5}},
        {{1, 101}, {(1u << 21) | 1, (1u << 21) | 101}},
    };
    for (const Case& c : cases) {
        File file(MrString(path.c_str()), File::kGenericRead | File::kGenericWrite, 0, File::kCreateAlways,
                  File::kAttributeNormal);
        ASSERT_EQ(file.Open(), kStreamOk);
        RoadNamesExporter names;
        names.SetOutputFile(&file);
        names.SetExportZones(c.zones);
        std::map<uint32_t, QVFSection> sections;
        ASSERT_TRUE(names.Run(sections, true));
        std::vector<uint32_t> keys;
        for (const auto& [key, s] : sections) {
            keys.push_back(key);
            EXPECT_EQ(s.m_compressed, 1);
        }
        std::vector<uint32_t> expected = c.keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected);
    }
    std::remove(path.c_str());
}

} // namespace

// The TMC town (tests/gdf_builder/TeleAtlasTmcTown.h) compiled with `-g` by the console front end
// in this process, its German location table in the default TMC data root below the working
// folder: the geocoding block carries the TMC part. Every location of the fixture is looked up
// from the country record's TMC table through the location B-tree and block array to its element
// by the project's readers, and reaches the routing edges its road elements became (told by
// their road names), its name and its linear reference; the tests' reader agrees and walks the
// chain and the ring through the element headers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Export/Common/QVFOffsetArrayExporter.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBBTree.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBStorageTMC.h"
#include "QVFCreatorCustomerApp/CustomerApp.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/TeleAtlasTmcTown.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_geocoding_reader.h"
#include "tests/qvf_frame/qvf_map_routing.h"

using namespace OnBTMC;

namespace {

// The map file's bytes as a device's block cache hands them out.
class BytesCache : public OnBSyncQVFCache {
public:
    explicit BytesCache(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool FillBlock(const OnBCacheRequest& request, uint8_t* buffer) override
    {
        if (request.m_fileOffset + request.m_byteCount > m_bytes.size())
            return false;
        std::copy_n(m_bytes.begin() + long(request.m_fileOffset), request.m_byteCount, buffer);
        return true;
    }

private:
    const std::vector<uint8_t>& m_bytes;
};

// What a lookup reached, written the same way from both readers.
struct Reached {
    std::string name;
    bool hasLinear = false;
    std::string linearFirst, linearSecond;
    std::multiset<std::string> roads, junctions; // road names of the referenced routing edges
    bool operator==(const Reached&) const = default;
};

class TmcTown : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_run = new Run();
        Run& r = *s_run;
        char templ[] = "/tmp/qvf-tmc-town-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        r.dir = templ;
        GDFBuilder b(GDFBuilder::TeleAtlas);
        r.town = std::make_unique<TeleAtlasTmcTown>(b);
        b.WriteFile(r.dir + "/tmc-town.db");
        // The default data roots below the working folder: the store and the German table.
        r.town->WriteLocationTables(r.dir + "/work/Celdrith/" + TeleAtlasTmcTown::GermanTableFolder());
        std::filesystem::create_directories(r.dir + "/work/Celdrith/BorderDB");
        std::ofstream(r.dir + "/work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg") << "1\n0:sqlite:border.db\n";
        std::ofstream(r.dir + "/settings.ini") << "";
        const char* settings = std::getenv("QVF_SETTINGS_FILE");
        const std::string previousSettings = settings ? settings : "";
        setenv("QVF_SETTINGS_FILE", (r.dir + "/settings.ini").c_str(), 1);
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(r.dir.c_str()), 0);
        {
            AllLog log;
            CustomerApp app({"-g", r.dir + "/tmc-town.db", "-o", r.dir + "/tmc-town.qvf"}, r.dir + "/db.dbs");
            app.Configure();
            r.status = app.Execute();
            r.lines = log.lines;
        }
        EXPECT_EQ(chdir(previous), 0);
        if (settings)
            setenv("QVF_SETTINGS_FILE", previousSettings.c_str(), 1);
        else
            unsetenv("QVF_SETTINGS_FILE");
        std::ifstream in(r.dir + "/tmc-town.qvf", std::ios::binary);
        r.bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        std::filesystem::remove_all(s_run->dir, ec);
        delete s_run;
        s_run = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(s_run->status, 0u) << Joined(s_run->lines);
        ASSERT_FALSE(s_run->bytes.empty());
    }

    static std::string Joined(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& l : lines)
            text += l + "\n";
        return text;
    }
    static bool Logged(const std::string& line)
    {
        return std::find(s_run->lines.begin(), s_run->lines.end(), line) != s_run->lines.end();
    }
    static size_t LoggedStarting(const std::string& head)
    {
        return size_t(std::count_if(s_run->lines.begin(), s_run->lines.end(),
                                    [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
    }

    // Road name of every routing edge, by (cluster key, index), from the road-name block.
    static std::map<std::pair<uint32_t, uint32_t>, std::string> EdgeNames(qvftest::QVFFileReader& r)
    {
        std::map<std::pair<uint32_t, uint32_t>, std::string> names;
        qvftest::SectionTable t;
        std::vector<qvftest::MapRoutingCluster> clusters;
        std::string error;
        EXPECT_TRUE(r.ReadSectionTable(t)) << r.Error();
        EXPECT_TRUE(qvftest::ReadMapRoutingClusters(r, t, clusters, error)) << error;
        for (const qvftest::MapRoutingCluster& c : clusters) {
            qvftest::RoadNameClusterText text;
            const uint32_t count = uint32_t(c.routingRecord.edges.size());
            EXPECT_TRUE(qvftest::DecodeRoadNames(c.names.data(), c.names.size(), count, text, error)) << error;
            for (uint32_t j = 0; j < count && j < text.records.size(); ++j)
                names[{c.entry.key, j}] = text.records[j].official.empty() ? "" : text.records[j].official[0].text;
        }
        return names;
    }

    struct Run {
        std::string dir;
        std::unique_ptr<TeleAtlasTmcTown> town;
        uint32_t status = 1;
        std::vector<std::string> lines;
        std::vector<uint8_t> bytes;
    };
    static Run* s_run;
};

TmcTown::Run* TmcTown::s_run = nullptr;

TEST_F(TmcTown, RunChecksTheGermanTableAndLeavesOutTheUnloadedOne)
{
    EXPECT_TRUE(Logged("Check Chain from CountryCode 13 with LocationTableNumber 1 OK")) << Joined(s_run->lines);
    EXPECT_TRUE(Logged("Check Entry from CountryCode 13 with LocationTableNumber 1 OK"));
    EXPECT_EQ(LoggedStarting("Error: Check"), 0u);
    // Austria's table has a location (its road carries the code) but was not loaded.
    EXPECT_TRUE(Logged("Warning: StartTMCExport not possible; see table DbCountryCode (CountryCode=10)(Id=43) with "
                       "LocationTableNumber 1"));
    EXPECT_TRUE(Logged("Start TMC export from TMC-Country-Code 13...(Id=49) for LocationTable 1"));
    EXPECT_EQ(LoggedStarting("Start TMC export from TMC-Country-Code"), 1u);
    EXPECT_EQ(LoggedStarting("Warning: TMC location table"), 0u); // the line of the build without TMC part

    qvftest::QVFFileReader r;
    r.SetBytes(s_run->bytes);
    std::vector<qvftest::GeoCountry> countries;
    std::string error;
    ASSERT_TRUE(qvftest::ReadGeocoding(r, countries, error)) << error;
    ASSERT_EQ(countries.size(), 2u);
    EXPECT_EQ(countries[0].id, 49);
    EXPECT_EQ(countries[1].id, 43);
    EXPECT_EQ(countries[1].tmcTable, (std::vector<uint8_t>{0, 0}));
    ASSERT_EQ(countries[0].tmc.tables.size(), 1u);
    EXPECT_EQ(countries[0].tmcTable.size(), 15u);
    EXPECT_EQ(countries[0].tmc.rdsCode, TeleAtlasTmcTown::kRdsGermany); // not the country id 49
    const qvftest::TmcTable& t = countries[0].tmc.tables[0];
    EXPECT_EQ(t.number, TeleAtlasTmcTown::kTable);
    EXPECT_EQ(t.caType, 0u);
    EXPECT_EQ(t.levels, 1u); // 76 codes: one leaf
    EXPECT_EQ(t.locations.size(), s_run->town->Locations().size());
    // The location data lie in the geocoding block, before the country's clusters.
    qvftest::Header h;
    ASSERT_TRUE(r.ReadHeader(h));
    ASSERT_FALSE(countries[0].clusters.empty());
    for (const qvftest::TmcUnit& u : t.units) {
        EXPECT_LT(u.offset, countries[0].clusters.front().offset);
        EXPECT_LT(u.offset + u.size, h.geocodingOffset);
    }

    // The chain takes more than one unit, the ring one of its own; the tests' reader walks both
    // through the next deltas (a unit split: a kind-6 reference, then the next unit's kind-5
    // reference and the location).
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> place = t.locations;
    auto walk = [&](uint32_t code, size_t steps) {
        std::vector<uint32_t> codes = {code};
        uint32_t unit = place.at(code).first, element = place.at(code).second;
        for (size_t s = 0; s < steps; ++s) {
            const std::vector<qvftest::TmcElement>& e = t.units[unit].elements;
            if (e[element].next == 0)
                break;
            element = uint32_t(int32_t(element) + e[element].next);
            if (!e[element].value) {
                EXPECT_EQ(e[element].kind, 6u) << codes.back();
                const uint32_t nextCode = e[element].reference;
                unit = place.at(nextCode).first;
                element = place.at(nextCode).second;
                const qvftest::TmcElement& before = t.units[unit].elements.at(element - 1);
                EXPECT_EQ(before.kind, 5u);
                EXPECT_EQ(before.reference, codes.back());
            }
            for (const auto& [c, p] : place)
                if (p == std::make_pair(unit, element))
                    codes.push_back(c);
        }
        return codes;
    };
    std::vector<uint32_t> chain, ring;
    for (int k = 1; k <= TeleAtlasTmcTown::kChainLength; ++k)
        chain.push_back(1000 + k);
    EXPECT_EQ(walk(1001, 200), chain);
    EXPECT_GE(place.at(1070).first, place.at(1001).first + 1) << "the chain fits one unit";
    for (int k = 1; k <= TeleAtlasTmcTown::kRingLength; ++k)
        ring.push_back(2000 + k);
    ring.push_back(2001);
    EXPECT_EQ(walk(2001, TeleAtlasTmcTown::kRingLength), ring);
    const auto [ringUnit, ringFirst] = place.at(2001);
    ASSERT_EQ(t.units[ringUnit].elements.size(), size_t(TeleAtlasTmcTown::kRingLength));
    EXPECT_EQ(t.units[ringUnit].elements.front().previous, TeleAtlasTmcTown::kRingLength - 1);
    EXPECT_EQ(ringFirst, 0u);
}

TEST_F(TmcTown, EveryLocationReachesItsRoadsNameAndLinearReference)
{
    qvftest::QVFFileReader r;
    r.SetBytes(s_run->bytes);
    const auto edgeNames = EdgeNames(r);
    // The road names are unique: every road element is a routing edge of its own.
    std::set<std::string> distinct;
    for (const auto& [edge, name] : edgeNames)
        EXPECT_TRUE(distinct.insert(name).second) << name;
    auto named = [&](uint32_t key, uint32_t index) {
        const auto it = edgeNames.find({key, index});
        return it == edgeNames.end() ? "(no edge " + std::to_string(key) + "." + std::to_string(index) + ")" : it->second;
    };
    qvftest::Header h;
    ASSERT_TRUE(r.ReadHeader(h));
    std::vector<qvftest::GeoCountry> countries;
    std::string error;
    ASSERT_TRUE(qvftest::ReadGeocoding(r, countries, error)) << error;
    ASSERT_EQ(countries.size(), 2u);
    ASSERT_EQ(countries[0].tmc.tables.size(), 1u);
    const qvftest::TmcTable& ours = countries[0].tmc.tables[0];

    // The project's readers: world record, country record, its TMC table.
    const std::vector<uint8_t>& bytes = s_run->bytes;
    std::vector<uint32_t> offsets;
    ASSERT_TRUE(OnBWorld::GetCountryOffsets(bytes.data() + h.geocodingOffset, h.geocodingLength, offsets));
    ASSERT_EQ(offsets.size(), 2u);
    const uint8_t* record = bytes.data() + h.geocodingOffset + offsets[0];
    uint8_t rds = 0;
    std::vector<TableEntry> entries;
    ASSERT_TRUE(OnBTMCTableReader::Read(record + OnBCountryRecord::kTmcTablePos,
                                        h.geocodingLength - offsets[0] - OnBCountryRecord::kTmcTablePos, rds, entries,
                                        error))
        << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(rds, TeleAtlasTmcTown::kRdsGermany);
    const TableEntry& entry = entries[0];
    EXPECT_EQ(entry.tableNumber, ours.number);
    EXPECT_EQ(entry.root, ours.root);
    EXPECT_EQ(entry.arrayOffset, ours.arrayOffset);
    const uint8_t* array = bytes.data() + entry.arrayOffset;
    ASSERT_EQ(QVFOffsetArrayExporter::StoredSize(QVFOffsetArrayExporter::GetCount(array), false), entry.arraySize);

    BytesCache cache(bytes);
    OnBBTree<uint16_t, 4> tree(cache);
    tree.Start(OnBCacheRequest(entry.root, entry.root, 4000), entry.levels);
    for (const TeleAtlasTmcTown::Location& l : s_run->town->Locations()) {
        SCOPED_TRACE(l.code);
        Reached expected;
        expected.name = l.name;
        expected.roads.insert(l.roads.begin(), l.roads.end());
        for (const std::string& j : l.junctions)
            expected.junctions.insert({j, j}); // an exit and an entrance: the roads are two-way
        if (l.linearReference != 0) {
            const TeleAtlasTmcTown::LinearReference& lr = s_run->town->LinearReferences().at(l.linearReference);
            expected.hasLinear = true;
            expected.linearFirst = lr.first;
            expected.linearSecond = lr.second;
        }

        // The project's readers: B-tree, block array, unit, value element.
        uint8_t item[4] = {};
        bool found = false;
        ASSERT_EQ(tree.Find(l.code, item, found), 0);
        ASSERT_TRUE(found);
        const uint16_t unit = BitMaskAccessor::GetU16(item);
        const uint8_t element = item[2];
        ASSERT_LT(unit, QVFOffsetArrayExporter::GetCount(array));
        const uint32_t start = QVFOffsetArrayExporter::GetOffset24(array, unit);
        const uint32_t size = QVFOffsetArrayExporter::GetSize24(array, unit);
        ASSERT_LE(uint64_t(start) + size, bytes.size());
        OnBLocationUnitReader unitReader;
        ASSERT_TRUE(unitReader.Open(bytes.data() + start, size, error)) << error;
        ValueElement v;
        ASSERT_TRUE(unitReader.GetValue(element, v, error)) << error;
        Reached theirs;
        theirs.name = v.name;
        EXPECT_TRUE(v.flags & kFlagName);
        EXPECT_FALSE(v.flags & kFlagCode); // nothing was dropped
        theirs.hasLinear = v.linearReference != 0;
        if (theirs.hasLinear) {
            ASSERT_TRUE(unitReader.GetLinearReference(element, theirs.linearFirst, theirs.linearSecond, error))
                << error;
        }
        uint32_t key = 0;
        for (const auto* list : {&v.fromPrevious, &v.toNext})
            for (const RoutingEdgeRef& e : *list) {
                ASSERT_TRUE(unitReader.GetClusterKey(e.clusterIndex, key));
                theirs.roads.insert(named(key, e.edgeIndex));
            }
        for (const auto* list : {&v.posJunctions, &v.negJunctions})
            for (const JunctionEdgeRef& e : *list) {
                ASSERT_TRUE(unitReader.GetClusterKey(e.clusterIndex, key));
                theirs.junctions.insert(named(key, e.edgeIndex));
            }
        EXPECT_EQ(theirs, expected);

        // The tests' reader: its own descent of the B-tree, the same unit and element.
        uint32_t unit2 = 0, element2 = 0;
        ASSERT_TRUE(qvftest::FindTmcLocation(bytes, ours, l.code, unit2, element2));
        EXPECT_EQ(unit2, unit);
        EXPECT_EQ(element2, element);
        EXPECT_EQ(start, ours.units.at(unit2).offset);
        const qvftest::TmcElement& e = ours.units[unit2].elements.at(element2);
        Reached mine;
        mine.name = e.name;
        mine.hasLinear = e.hasLinear;
        mine.linearFirst = e.linearFirst;
        mine.linearSecond = e.linearSecond;
        for (const auto* list : {&e.fromPrevious, &e.toNext})
            for (const qvftest::TmcEdgeRef& ref : *list)
                mine.roads.insert(named(ref.clusterKey, ref.index));
        for (const auto* list : {&e.posJunctions, &e.negJunctions})
            for (const qvftest::TmcEdgeRef& ref : *list)
                mine.junctions.insert(named(ref.clusterKey, ref.index));
        EXPECT_EQ(mine, expected);
    }
}

} // namespace

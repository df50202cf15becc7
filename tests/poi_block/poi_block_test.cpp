// End to end: POI CSV -> cluster database -> POI clusters -> map file -> read back and compare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Configuration/AppConfig.h"
#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionHotel.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Export/Common/DefaultBlockExporters.h"
#include "Export/Common/ExportController.h"
#include "Export/Common/POIBlockExporter.h"
#include "Export/ExportPOI/POIExporter.h"
#include "Import/POIFI/POIHandlerFI.h"
#include "LogCapture.h"
#include "PoiBlockFixture.h"
#include "VyCommon/File.h"
#include "VyCommon/MercatorGeometry.h"

using namespace poitest;

namespace {

// Gives the bytes the map should hold for a row. Text ("T") is taken as it stands, and hex digits
// ("B") are read in pairs: "0A1F7F" gives 0A, 1F, 7F. Any other type gives an empty result, which
// the round-trip test takes to mean no extension.
std::vector<uint8_t> ExpectedExtension(const CsvRow& r)
{
    std::vector<uint8_t> out;
    if (r.extType == "T")
        out.assign(r.extContent.begin(), r.extContent.end());
    if (r.extType == "B")
        for (size_t i = 0; i + 1 < r.extContent.size(); i += 2)
            out.push_back(uint8_t(std::strtoul(r.extContent.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

// The import turns names, cities and streets into capitals, so expected values need the same
// treatment. Only a to z change, by their distance of 32 ("Cafe" becomes "CAFE"), so test rows
// should keep to ASCII letters.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}

// Imports all files in one run, in the order given. The country code 49 set on each file does not
// override a row's own ISO-3 code: in the four-country test the FRA rows still come out as 33.
bool ImportFiles(const std::vector<std::string>& files, ClusterDbConfig& config)
{
    VyArray<ImportFileSettings> list;
    for (const std::string& f : files) {
        ImportFileSettings s{MrString(f.c_str())};
        s.m_type = 0;
        s.m_countryCode = 49;
        list.Add(s);
    }
    POIHandlerFI handler;
    handler.SetClusterDbConfig(&config);
    handler.SetImportFiles(list);
    return handler.Run();
}

// Every POI of the file, by name.
std::multimap<std::string, std::pair<const FileCluster*, const onbpoi::OnBPOIImage*>> ByName(const PoiBlock& block)
{
    // The entries point into the block, which must stay alive and unchanged while the map is used.
    // Being a multimap, it keeps POIs of equal name, so a POI written twice shows up in the size.
    std::multimap<std::string, std::pair<const FileCluster*, const onbpoi::OnBPOIImage*>> m;
    for (const FileCluster& c : block.clusters)
        for (const onbpoi::OnBPOIImage& p : c.image.pois)
            m.emplace(p.name, std::make_pair(&c, &p));
    return m;
}

// Shows that B-tree and R-tree describe the same clusters: equal counts, no id twice, and each
// R-tree id found in the B-tree with the same offset and size. A failing ASSERT leaves only this
// function, and the calling test goes on.
void CheckIndexesAgree(const PoiBlock& block)
{
    ASSERT_EQ(block.btree.size(), block.clusters.size());
    // A map keeps just one entry per id, so a repeated id makes it smaller than the list of
    // clusters.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> byId(block.btree.begin(), block.btree.end());
    EXPECT_EQ(byId.size(), block.clusters.size()) << "cluster ids are unique";
    for (const FileCluster& c : block.clusters) {
        auto it = byId.find(c.id);
        ASSERT_NE(it, byId.end());
        EXPECT_EQ(it->second.first, c.offset);
        EXPECT_EQ(it->second.second, c.size);
        // Leaf rectangle: left, top, right, bottom; the cluster origin is its lower-left corner.
        EXPECT_EQ(c.rect[0], c.image.originX);
        EXPECT_EQ(c.rect[3], c.image.originY);
        EXPECT_LE(c.rect[0], c.rect[2]);
        // Mercator y grows to the north, so the top is the larger value.
        EXPECT_GE(c.rect[1], c.rect[3]);
    }
}

// Each row brings edge cases: house numbers that fit a byte (5), need a word (300) or stay text
// (12a, 007, 70000), postal codes with leading zeros, the position 0/0, and a source id "0" that
// must differ from none. Other tests pick rows by index, so new ones belong at the end.
const std::vector<CsvRow> kEveryField = {
    {"DEU", 5000, "Cafe", "10115", "Berlin", "Hauptstr.", "5", 13.4, 52.5, "030 123", 1, "77", "", ""},
    {"DEU", 5000, "Museum", "80331", "Muenchen", "Marienplatz", "300", 11.575, 48.137, "+49 (89) 1234-5", 0, "", "T",
     "open daily"},
    {"DEU", 7311, "Bahnhof", "", "Koeln", "", "12a", 6.958, 50.943, "", 1, "2000000000", "B", "0A1F7F"},
    {"DEU", 7311, "Kiosk", "01067", "Dresden", "Altmarkt", "", 13.738, 51.05, "0351-12", 0, "0", "", ""},
    {"DEU", 3, "Null Island Pier", "00000", "Nowhere", "Equator", "007", 0.0, 0.0, "", 0, "", "", ""},
    {"DEU", 3, "Meridian", "", "Greenwich", "", "70000", 0.0, 51.4779, "", 1, "12", "T", "x"},
};

// What the map holds of each row, worked out by hand: the mercator position
// (x = round(lon * 111194.92664492001), y = round(6371000 * ln(tan(lat / 2 + 45 degrees))))
// and the kind of the house number (none, a byte, a 16-bit word, text; "007" and "70000" do
// not read back unchanged as numbers).
struct MapValues {
    int64_t x, y;
    uint8_t houseNumberKind;
};
// For Cafe, 13.4 * 111194.92664492001 rounds to x = 1490012. House number 300 exceeds 255 and
// takes a word, while 70000 exceeds 65535 and stays text. Keys are in capitals, as the map stores
// the names.
const std::map<std::string, MapValues> kEveryFieldInMap = {
    {"CAFE", {1490012, 6883331, onbpoi::kHouseByte}},   {"MUSEUM", {1287081, 6122818, onbpoi::kHouseWord}},
    {"BAHNHOF", {773694, 6603819, onbpoi::kHouseText}}, {"KIOSK", {1527596, 6622724, onbpoi::kHouseNone}},
    {"NULL ISLAND PIER", {0, 0, onbpoi::kHouseText}},   {"MERIDIAN", {0, 6698764, onbpoi::kHouseText}},
};

} // namespace

TEST(PoiBlock, CsvToMapFileRoundTripsEveryField)
{
    ClusterDb db(MakeTempDir());
    const std::string csv = db.Dir() + "/pois-6-every-field.csv";
    WriteCsv(csv, kEveryField);
    ClusterDbConfig config;
    LogCapture log;
    ASSERT_TRUE(ImportFiles({csv}, config));
    // Both exports read the same imported database, so packed and plain maps must hold the same
    // values.
    for (bool compress : {true, false}) {
        const std::string target = db.Dir() + (compress ? "/packed.qvf" : "/plain.qvf");
        ASSERT_TRUE(ExportPoiMap(target, compress));
        PoiBlock block;
        std::string error;
        ASSERT_TRUE(ReadPoiBlock(target, block, error)) << error;
        EXPECT_EQ(block.compressed, compress);
        CheckIndexesAgree(block);
        auto byName = ByName(block);
        // The names in the table are all different, so an equal count together with finding each
        // name below means that no POI is missing, doubled or added.
        ASSERT_EQ(byName.size(), kEveryField.size());
        for (const CsvRow& r : kEveryField) {
            auto it = byName.find(Upper(r.name));
            ASSERT_NE(it, byName.end()) << r.name;
            const onbpoi::OnBPOIImage& p = *it->second.second;
            const FileCluster& c = *it->second.first;
            const MapValues& expected = kEveryFieldInMap.at(Upper(r.name));
            // Positions are stored in steps of the cluster's unit: at most half a unit away.
            EXPECT_LE(2 * std::llabs(p.x - expected.x), int64_t(c.image.unit)) << r.name;
            // Doubling the distance avoids halving an odd unit: with unit 5, a distance of 2
            // passes (4 <= 5) and 3 fails (6 > 5).
            EXPECT_LE(2 * std::llabs(p.y - expected.y), int64_t(c.image.unit)) << r.name;
            EXPECT_EQ(p.type, r.type) << r.name;
            EXPECT_EQ(p.cityName, Upper(r.city));
            EXPECT_EQ(p.streetName, Upper(r.street));
            // Postal code and house number are compared as text, so "01067" has to keep its zero
            // and "007" must not turn into "7".
            EXPECT_EQ(p.postalCode, r.postalCode);
            EXPECT_EQ(p.houseNumber, r.houseNumber);
            EXPECT_EQ(p.houseNumberKind, expected.houseNumberKind) << r.houseNumber;
            EXPECT_EQ(p.telephone, r.telephone);
            EXPECT_EQ(p.nationalImportance, r.importance != 0);
            // Presence is tested apart from the value: Kiosk's id "0" is present with value 0,
            // while an empty field is absent.
            EXPECT_EQ(p.sourceIdPresent, !r.sourceId.empty());
            if (!r.sourceId.empty()) {
                EXPECT_EQ(p.sourceId, uint32_t(std::strtoul(r.sourceId.c_str(), nullptr, 10)));
            }
            std::vector<uint8_t> ext = ExpectedExtension(r);
            EXPECT_EQ(p.hasExtension, !ext.empty()) << r.name;
            if (!ext.empty()) {
                EXPECT_EQ(p.extensionType, onbpoi::kExtGeneric);
                EXPECT_EQ(p.genericData, ext);
            }
            // Only POIs were imported, so there is no road edge for a POI to refer to.
            EXPECT_FALSE(p.hasEdge);
            EXPECT_EQ(c.image.countryCode, 49);
        }
        // Type runs are in ascending type order inside every cluster.
        for (const FileCluster& c : block.clusters)
            EXPECT_TRUE(std::is_sorted(c.image.typeRuns.begin(), c.image.typeRuns.end(),
                                       [](auto& a, auto& b) { return a.first < b.first; }));
    }
}

TEST(PoiBlock, SeveralCountriesAndCrowdedPlaceSplitWithUniqueIds)
{
    ClusterDb db(MakeTempDir());
    std::vector<CsvRow> countries;
    const char* iso[] = {"DEU", "FRA", "AUT", "ITA"};
    // The country changes with every step eastwards, so neighbours belong to different countries
    // and a split by place alone would mix them in one cluster. Each country gets 10 of the 40
    // rows.
    for (int i = 0; i < 40; ++i)
        countries.push_back({iso[i % 4], uint16_t(100 + i % 3), "C" + std::to_string(i), "", "", "", "", 2.0 + i * 0.3,
                             45.0 + (i % 7) * 0.4, "", 0, "", "", ""});
    std::vector<CsvRow> crowded;
    // All 600 share one position, so no cut by coordinates can part them, and they have to be
    // divided by number.
    for (int i = 0; i < 600; ++i)
        crowded.push_back(
            {"DEU", uint16_t(i % 5), "P" + std::to_string(i), "", "", "", "", 8.5, 47.3, "", 0, "", "", ""});
    WriteCsv(db.Dir() + "/pois-40-four-countries.csv", countries);
    WriteCsv(db.Dir() + "/pois-600-one-place.csv", crowded);
    ClusterDbConfig config;
    LogCapture log;
    ASSERT_TRUE(ImportFiles({db.Dir() + "/pois-40-four-countries.csv", db.Dir() + "/pois-600-one-place.csv"}, config));
    const std::string target = db.Dir() + "/content.qvf";
    ASSERT_TRUE(ExportPoiMap(target, true));
    PoiBlock block;
    std::string error;
    ASSERT_TRUE(ReadPoiBlock(target, block, error)) << error;
    CheckIndexesAgree(block);
    std::set<uint32_t> ids;
    size_t total = 0;
    std::map<uint8_t, size_t> perCountry;
    size_t crowdedClusters = 0;
    for (const FileCluster& c : block.clusters) {
        ids.insert(c.id);
        EXPECT_LE(c.image.pois.size(), 255u);
        total += c.image.pois.size();
        perCountry[c.image.countryCode] += c.image.pois.size();
        // Names tell the two files apart: crowded POIs start with P, the others with C. A cluster
        // counts once, however many crowded POIs it holds.
        bool anyCrowded = false;
        for (const auto& p : c.image.pois)
            anyCrowded |= p.name[0] == 'P';
        crowdedClusters += anyCrowded;
    }
    EXPECT_EQ(total, 640u);
    EXPECT_EQ(ids.size(), block.clusters.size());
    // 10 of the 40 scattered rows plus the 600 crowded ones, which are all DEU.
    EXPECT_EQ(perCountry[49], 610u);
    EXPECT_EQ(perCountry[33], 10u);
    EXPECT_EQ(perCountry[43], 10u);
    EXPECT_EQ(perCountry[39], 10u);
    // A cluster holds at most 255 POIs, so two could take only 510 of the 600.
    EXPECT_GE(crowdedClusters, 3u) << "600 POIs at one place need at least three clusters";
    // The database agrees: every POI points at a cluster that lists it.
    dbCursor<DbPOI> pois;
    // The loop below reads a record before it asks for the next one, so the selection must be
    // known not to be empty.
    ASSERT_EQ(pois.select(), 640);
    do {
        DbPOICluster c;
        ASSERT_TRUE(load(pois->m_cluster, c));
        // The link is stored on both sides, and each POI's cluster must list that same POI.
        EXPECT_NE(std::find(c.m_poiList.begin(), c.m_poiList.end(), pois.currentRef()), c.m_poiList.end());
        EXPECT_EQ(c.m_countryCode, pois->m_countryCode);
    } while (pois.next());
}

namespace {

// The POI block exporter with a fault injected between conversion and verification.
class TamperingPOIExporter : public POIBlockExporter {
public:
    // The hook decodes the finished cluster to find its first POI, then flips one bit in it. XOR
    // with 0x20 changes the case of a letter, so 'C' (0x43) becomes 'c' (0x63). Length and layout
    // stay as they were, which leaves the comparison of contents to notice the change. A cluster
    // that does not decode, or holds no POI, is left alone.
    TamperingPOIExporter()
    {
        Exporter().SetClusterTamperHook([](uint8_t* bytes, uint32_t size) {
            onbpoi::OnBPOIClusterImage image;
            std::string error;
            if (onbpoi::DecodePOICluster(bytes, size, image, error) && !image.pois.empty())
                bytes[image.pois[0].offset + onbpoi::kRecordEdgeOffset] ^= 0x20; // first letter of the name
        });
    }
};

} // namespace

TEST(PoiBlock, CorruptedClusterFailsVerificationAndTheExport)
{
    ClusterDb db(MakeTempDir());
    WriteCsv(db.Dir() + "/pois-2.csv", {kEveryField[0], kEveryField[1]});
    ClusterDbConfig config;
    LogCapture log;
    ASSERT_TRUE(ImportFiles({db.Dir() + "/pois-2.csv"}, config));

    // The controller is set up here and not through ExportPoiMap, because the exporter factory has
    // to be replaced before Run.
    AppConfig app;
    ExportConfig& e = app.GetExportConfig();
    e.routing_guidance = e.roadnames = e.geocoding = e.tmc = e.map = false;
    e.poi = true;
    const std::string target = db.Dir() + "/broken.qvf";
    e.SetOutputFile(MrString(target.c_str()));
    DbClusterConfig cluster;
    ExportController c;
    c.SetAppConfig(&app);
    c.SetClusterConfig(&cluster);
    c.SetPOIExporterFactory([] { return std::make_unique<TamperingPOIExporter>(); });
    EXPECT_FALSE(c.Run());
    // The altered byte belongs to the name, so verification has to stop at that very field; a
    // failure for some other reason would not satisfy the test.
    EXPECT_TRUE(log.Contains("ERROR: QVF POI Cluster verification failed at Official name!"));
    EXPECT_TRUE(log.Contains("ERROR: Conversion of POI cluster failed!"));
    // A failed export must not leave a map under the target name.
    EXPECT_FALSE(std::filesystem::exists(target));
}

// POIs that reach the export with what a cluster cannot hold (other imports than the CSV one,
// which leaves such numbers out itself): each is warned about, and the export ends with a count
// of each kind, as the import does. Telephone numbers: a tab is outside the codec's table, and
// 200 digits are more than 199 characters. Museum has a generic extension from its row; giving it
// a hotel extension too makes the converter leave the generic one out.
TEST(PoiBlock, WhatTheExportLeavesOutIsCountedTable)
{
    // One edit made to an imported POI. An empty telephone means "leave it", so a change cannot be
    // used to clear a number.
    struct Change {
        std::string name;      // POI (upper case, as imported)
        std::string telephone; // new number; empty: unchanged
        bool addHotel = false;
    };
    struct Case {
        const char* what;
        std::vector<Change> changes;
        std::vector<std::string> lines;  // count lines expected
        std::vector<std::string> absent; // count lines that must not appear
        std::set<std::string> withoutTelephone;
    };
    const std::string telephones = "1 telephone numbers left out at export: they cannot be packed";
    const std::string extensions = "1 generic extensions left out at export: the POI has a hotel extension";
    // The absent lines without a leading count match whatever the number, so they rule out any
    // telephone summary. In the case with two numbers, a tab and an excess length are added up in
    // a single line reading 2.
    const std::vector<Case> cases = {
        {"nothing to leave out", {}, {}, {telephones, extensions, "telephone numbers left out at export"}, {}},
        {"one number with a tab", {{"CAFE", "030\t123", false}}, {telephones}, {extensions}, {"CAFE"}},
        {"two numbers",
         {{"CAFE", "030\t123", false}, {"KIOSK", std::string(200, '1'), false}},
         {"2 telephone numbers left out at export: they cannot be packed"},
         {extensions},
         {"CAFE", "KIOSK"}},
        {"hotel and generic extension",
         {{"MUSEUM", "", true}},
         {extensions},
         {"telephone numbers left out at export"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh database, so edits and counts do not carry over to the
        // next.
        ClusterDb db(MakeTempDir());
        const std::string csv = db.Dir() + "/pois-3.csv";
        // Cafe, Museum and Kiosk all have a telephone number, which the check further down relies
        // on: each POI not named in withoutTelephone must still have one. Bahnhof has none and
        // would not fit here.
        WriteCsv(csv, {kEveryField[0], kEveryField[1], kEveryField[3]});
        ClusterDbConfig config;
        LogCapture log;
        ASSERT_TRUE(ImportFiles({csv}, config));
        // The edits go straight into the database after the import, since the CSV import would
        // drop such numbers itself.
        for (const Change& ch : c.changes) {
            dbCursor<DbPOI> poi(dbCursorForUpdate);
            bool found = false;
            if (poi.select() > 0) {
                do {
                    // In a do-while loop, continue jumps to the condition, so the cursor still
                    // moves on to the next POI.
                    if (poi->m_officialName != ch.name)
                        continue;
                    found = true;
                    if (!ch.telephone.empty())
                        poi->m_telephone = ch.telephone;
                    if (ch.addHotel) {
                        DbPOIExtensionHotel hotel;
                        hotel.m_rating = 3;
                        hotel.m_altTelephoneNumber = "0351 1";
                        // The hotel is a record of its own; insert gives the reference that ties
                        // it to the POI, and update then stores the POI with it.
                        poi->m_hotelExtension = insert(hotel);
                    }
                    poi.update();
                } while (poi.next());
            }
            // Without this check a misspelt name would change nothing, and the case would fail
            // later with a misleading message.
            ASSERT_TRUE(found) << ch.name;
        }
        const std::string target = db.Dir() + "/out.qvf";
        // Leaving out a number or an extension is a warning, not a failure: the export still
        // succeeds and all three POIs are in the map.
        ASSERT_TRUE(ExportPoiMap(target, true));
        for (const std::string& line : c.lines)
            EXPECT_TRUE(log.Contains(line)) << line;
        for (const std::string& line : c.absent)
            EXPECT_FALSE(log.Contains(line)) << line;
        PoiBlock block;
        std::string error;
        ASSERT_TRUE(ReadPoiBlock(target, block, error)) << error;
        auto byName = ByName(block);
        ASSERT_EQ(byName.size(), 3u);
        for (const auto& [name, where] : byName)
            EXPECT_EQ(where.second->hasTelephone, c.withoutTelephone.count(name) == 0) << name;
        for (const Change& ch : c.changes) {
            if (!ch.addHotel)
                continue;
            auto it = byName.find(ch.name);
            ASSERT_NE(it, byName.end());
            // Museum now has both extensions, and the map keeps the hotel one; the rating 3 shows
            // that its content came along too.
            EXPECT_EQ(it->second.second->extensionType, onbpoi::kExtHotel) << ch.name;
            EXPECT_EQ(it->second.second->hotel.rating, 3) << ch.name;
        }
    }
}

TEST(PoiBlock, NoPOIsGivesEmptyIndexes)
{
    ClusterDb db(MakeTempDir());
    ClusterDbConfig config;
    LogCapture log;
    // An import without files counts as a success and leaves a database without POIs.
    ASSERT_TRUE(ImportFiles({}, config));
    const std::string target = db.Dir() + "/empty.qvf";
    ASSERT_TRUE(ExportPoiMap(target, true));
    PoiBlock block;
    std::string error;
    ASSERT_TRUE(ReadPoiBlock(target, block, error)) << error;
    // The two empty indexes differ: the R-tree has no level at all, while the B-tree still reports
    // one.
    EXPECT_EQ(block.rtreeHeight, 0u);
    EXPECT_EQ(block.btreeHeight, 1u);
    EXPECT_TRUE(block.clusters.empty());
}

TEST(PoiBlock, FileValidInNeitherFormatFailsTheImport)
{
    ClusterDb db(MakeTempDir());
    const std::string good = db.Dir() + "/good.csv";
    WriteCsv(good, {kEveryField[0]});
    const std::string bad = db.Dir() + "/bad.csv";
    {
        std::ofstream out(bad);
        out << "only;two\r\n,\r\n";
    }
    ClusterDbConfig config;
    LogCapture log;
    // The last file does not exist. It stands after the bad one, and the log is searched for the
    // format error of the bad file.
    EXPECT_FALSE(ImportFiles({good, bad, db.Dir() + "/never-read.csv"}, config));
    EXPECT_TRUE(log.Contains("Invalid Format! File not imported"));
    dbCursor<DbPOICluster> clusters;
    // Even the valid first file leaves no clusters behind once a later file has failed the import.
    EXPECT_EQ(clusters.select(), 0);
}

namespace {

struct PassTwoCase {
    const char* name;
    uint32_t access; // of the map file the block is written to
    bool ok;
};

// The second index pass reads every leaf back and rewrites it: a read, seek or write that fails
// fails the pass, so no map with placeholder positions is published.
TEST(PoiBlock, IndexPassTwoChecksEveryFileOperationTable)
{
    // Write access alone is enough for the first pass and the block itself. Only the second pass
    // has to read, so the missing right shows up there and nowhere earlier.
    const std::vector<PassTwoCase> cases = {
        {"a map file that can be read back", File::kGenericRead | File::kGenericWrite, true},
        {"a map file that cannot be read back", File::kGenericWrite, false},
    };
    ClusterDb db(MakeTempDir());
    const std::string csv = db.Dir() + "/pois-6-every-field.csv";
    WriteCsv(csv, kEveryField);
    ClusterDbConfig config;
    {
        // This capture ends with its block, before the loop creates its own; otherwise the two
        // would reset the shared logger under each other.
        LogCapture importLog;
        ASSERT_TRUE(ImportFiles({csv}, config));
    }
    for (const PassTwoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = db.Dir() + "/pass2.qvf";
        // Both cases use the same path, and kCreateAlways makes the second start with an empty
        // file instead of the first one's content.
        File file(MrString(target.c_str()), c.access, 0, File::kCreateAlways, File::kAttributeNormal);
        ASSERT_EQ(file.Open(), kStreamOk);
        // The buffer has the 236 bytes that the fixture's reader expects of the section table. It
        // and the file are declared before the exporter that receives their addresses, so they
        // outlive it.
        uint8_t sectionTable[236] = {};
        LogCapture log;
        POIBlockExporter block;
        block.SetExportZones({});
        block.SetOutputFile(&file);
        block.SetSectionTable(sectionTable);
        MercatorRectangle covered;
        covered.Clear();
        // The order is fixed: the first pass writes leaves with placeholder positions, WriteBlock
        // puts the clusters in the file, and only then can the second pass fill in where they lie.
        ASSERT_TRUE(block.CreateIndexPass1(covered));
        ASSERT_TRUE(block.WriteBlock(false));
        EXPECT_EQ(block.CreateIndexPass2(), c.ok);
        // The error line must appear exactly when the pass fails, so a failure without a message
        // and a message without a failure are both caught.
        EXPECT_EQ(log.Contains("ERROR: POI index pass 2: cannot read the leaf at offset"), !c.ok);
        file.Close();
    }
}

} // namespace

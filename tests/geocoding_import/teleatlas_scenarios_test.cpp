// The TeleAtlas geocoding import end to end: the German and the American scenario of the GDF
// builder with a few roads drawn here, the import steps of the compiler driver (routing, then
// geocoding) through the TeleAtlas handler factory, on a permanent store of its own; the address
// dump against the tree drawn from the fixture.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "Configuration/AppConfig.h"
#include "Configuration/ClusterDbConfig.h"
#include "Configuration/ExportConfig.h"
#include "Configuration/QVFCreator.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbPhonemData.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Export/ExportGeocoding/GeocodingExporter.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h"
#include "tests/geocoding_address/IndexHits.h"
#include "tests/geocoding_export/GeocodingStatisticsOrder.h"
#include "VyCommon/File.h"
#include "GeocodingDump.h"
#include "GeocodingTestDb.h"
#include "Import/GeocodingFI/GeocodingHandlerFI.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/GeocodingHandlerFDTA.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbExtZip.h"
#include "tests/gdf_builder/TeleAtlasAmericanTown.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

namespace {

class TeleAtlasScenarioTest : public GeocodingDbTest {
protected:
    void SetUp() override
    {
        GeocodingDbTest::SetUp();
        AddCountry(100, "USA");
        char templ[] = "/tmp/qvf-ta-geo-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        std::ofstream(dir + "/BorderDB_Test.cfg") << "1\n0:sqlite:borderdb.sqlite\n";
    }
    void TearDown() override
    {
        creator.reset();
        GeocodingDbTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // A junction point of the drawing.
    void Junction(const std::string& name, int32_t x, int32_t y)
    {
        nodes[name] = b.Node(x, y);
        points[name] = b.Point(4120, {nodes[name]});
        b.EditPoint(points[name]).m_exportZone = 1;
    }
    // A two-way road element of class 5 from one junction to the other.
    dbReference<DbLineFeature> Road(const std::string& from, const std::string& to, const std::string& iso3,
                                    const std::vector<std::vector<TAField>>& runs)
    {
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        for (const auto& run : runs)
            attributes.push_back(ta.Run(run));
        const auto line =
            b.Line(4110, {{b.Edge(nodes.at(from), nodes.at(to)), 0}}, points.at(from), points.at(to), attributes);
        SetTownRoadAttributes(b.EditLine(line));
        b.EditLine(line).m_isoCountryCode = iso3;
        lines[from + to] = line;
        return line;
    }
    // Destination entries of a signpost relationship: line, the point, line.
    void SignPost(const std::string& from, const std::string& via, const std::string& to,
                  const std::vector<std::vector<TAField>>& destinations)
    {
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        for (const auto& d : destinations)
            attributes.push_back(ta.Run(d));
        b.Relationship(
            2128, {GDFBuilder::Part(lines.at(from)), GDFBuilder::Part(points.at(via)), GDFBuilder::Part(lines.at(to))},
            attributes);
    }

    // The import steps of the compiler driver with the routing and the geocoding switch on (or the
    // routing alone), through the TeleAtlas factory; every routing edge then names the cluster that
    // lists it.
    // withoutGeocodingHandler: the flavour lacks the geocoding import and the run leaves it out.
    void Import(bool geocoding = true, bool withoutGeocodingHandler = false)
    {
        struct WithoutGeocoding : HandlerFactoryFDTA {
            GeocodingHandlerFI* CreateGeocodingHandlerFI() override { return nullptr; }
        };
        OpenGdf(b, {1});
        std::unique_ptr<PSTControl> store = OpenTestStore(dir + "/BorderDB_Test.cfg", ranges);
        settings.SetGdfDatabaseName(MrString::FromUtf8(gdfPath));
        settings.global_elements = settings.poi = settings.tmc = settings.map = false;
        settings.routing_guidance = true;
        settings.geocoding = geocoding;
        settings.m_leaveOutMissingImports = withoutGeocodingHandler;
        HandlerFactoryFDTA teleAtlas;
        WithoutGeocoding lacking;
        HandlerFactoryFDTA& factory = withoutGeocodingHandler ? lacking : teleAtlas;
        factory.SetPSTControl(store.get());
        factory.SetIDProvider(&ranges);
        factory.SetClusterDbConfig(&settings);
        // Kept until the test ends: the driver closes the databases when it goes.
        creator = std::make_unique<QVFCreator>();
        creator->SetConfig(&config);
        ok = creator->RunImportSteps(factory);
        store->Close();
        if (ok)
            ExpectEdgesInTheirClusters();
    }
    // The routing step leaves the edges' clusters to the geocoding's rewrite of the edges (and
    // writes them alone without it): each listed edge's row holds its cluster.
    void ExpectEdgesInTheirClusters()
    {
        std::map<oid_t, oid_t> clusterOf;
        dbCursor<DbRoutingCluster> clusters;
        if (clusters.select() > 0)
            do
                for (const dbReference<DbRoutingEdge>& e : clusters->m_routingEdges)
                    clusterOf[e.getOid()] = clusters.currentRef().getOid();
            while (clusters.next());
        EXPECT_FALSE(clusterOf.empty());
        for (const auto& [edge, cluster] : clusterOf) {
            DbRoutingEdge e;
            ASSERT_TRUE(load(dbReference<DbRoutingEdge>(edge), e)) << edge;
            EXPECT_EQ(e.m_cluster.getOid(), cluster) << "edge " << edge;
        }
    }
    // The routing alone, asked for or with the geocoding left out of a run that asked for it: the
    // edges get their clusters all the same (checked by Import), and no road names.
    void RoutingAlone(bool leftOut)
    {
        const TeleAtlasLayer::German de = ta.MakeGerman();
        Junction("A", 0, 3000);
        Junction("B", 1000, 3000);
        Junction("C", 2000, 3000);
        const auto ab = Road("A", "B", "DEU", {{TAField::Name("ON", "Hauptstrasse", "GER")}});
        const auto bc = Road("B", "C", "DEU", {{TAField::Name("ON", "Domweg", "GER")}});
        for (const auto& l : {ab, bc})
            b.Relationship(1001, {GDFBuilder::Part(l), GDFBuilder::Part(de.muenchen)});
        AllLog log;
        Import(leftOut, leftOut);
        ASSERT_TRUE(ok);
        EXPECT_EQ(log.Contains("Geocoding: not available for TeleAtlas data in this build; the routing edges have no "
                               "road names, house numbers or streets"),
                  leftOut);
        dbCursor<DbRoutingEdge> edges;
        ASSERT_EQ(edges.select(), 2);
        do
            EXPECT_TRUE(edges->m_roadName.isNull());
        while (edges.next());
    }
    // The geocoding block written from the imported database, read back through the on-board
    // readers: per cluster (in index order) "id: kind name [zip zip...] ..." with each area's
    // units ("alt name ->cluster/position ..." for an alternative area).
    QVFSection lastWorld; // of the block ExportSummary wrote last
    std::string ExportSummary(ExportConfig* config = nullptr)
    {
        const std::string path = dir + "/geocoding.bin";
        std::vector<uint8_t> bytes;
        QVFSection world;
        {
            File out(MrString(path.c_str()), File::kGenericRead | File::kGenericWrite, 0, File::kCreateAlways,
                     File::kAttributeNormal);
            EXPECT_EQ(out.Open(), 0u);
            const std::vector<uint32_t> zones;
            GeocodingExporter exporter(config);
            exporter.SetOutputFile(&out);
            exporter.SetExportZones(&zones);
            EXPECT_TRUE(exporter.Run(false, false, false, world));
            lastWorld = world;
            out.Close();
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::ostringstream text;
        std::vector<uint32_t> countries;
        EXPECT_TRUE(OnBWorld::GetCountryOffsets(bytes.data() + world.m_offset, world.m_length, countries));
        for (uint32_t c : countries) {
            const uint8_t* country = bytes.data() + world.m_offset + c;
            text << "country " << int(country[19]) << "\n";
            const uint8_t* leaf = bytes.data() + BitMaskAccessor::GetU32(country + OnBCountryRecord::kRootPos);
            for (uint32_t i = 0; i < BitMaskAccessor::GetU32(leaf); ++i) {
                const uint8_t* cluster = bytes.data() + BitMaskAccessor::GetU32(leaf + 8 + 20 * i);
                const uint32_t length = BitMaskAccessor::GetU32(leaf + 12 + 20 * i);
                const uint32_t unitLength = BitMaskAccessor::GetU32(leaf + 20 + 20 * i);
                text << BitMaskAccessor::GetU32(leaf + 4 + 20 * i) << ":";
                const bool multi = (cluster[0] & OnBAdminCluster::kMultiLanguage) != 0;
                std::vector<OnBAdministrativeName> names;
                if ((cluster[0] & OnBAdminCluster::kAlternative) != 0) {
                    const uint8_t* r = cluster + 1;
                    const uint32_t n = BitMaskAccessor::GetU16(r + 34);
                    OnBAdministrative::ReadNames(r + 36 + 4 * n, length - 37 - 4 * n, multi, names);
                    text << " alt " << (names.empty() ? "?" : names[0].m_text);
                    for (uint32_t j = 0; j < n; ++j)
                        text << " ->" << BitMaskAccessor::GetU16(r + 36 + 4 * j) << "/"
                             << BitMaskAccessor::GetU16(r + 38 + 4 * j);
                    text << "\n";
                    continue;
                }
                std::vector<uint32_t> records;
                EXPECT_TRUE(OnBAdminCluster::GetRecordOffsets(cluster, length, records));
                uint32_t unitAt = length - unitLength;
                for (uint32_t r : records) {
                    const uint8_t* record = cluster + r;
                    const uint8_t kind = OnBAdministrative::GetKind(record);
                    uint32_t namesAt = 18;
                    std::vector<uint32_t> ends;
                    if (kind == OnBAdministrative::kKindOrder8) {
                        const uint32_t n = BitMaskAccessor::GetU16(record + 34);
                        for (uint32_t j = 0; j < n; ++j)
                            ends.push_back(BitMaskAccessor::GetU24(record + 40 + 3 * j));
                        namesAt = n == 0 ? 36 : 40 + 3 * n;
                    }
                    OnBAdministrative::ReadNames(record + namesAt, length - r - namesAt, multi, names);
                    text << " " << int(kind) << " " << (names.empty() ? "?" : names[0].m_text);
                    uint32_t start = 0;
                    for (uint32_t end : ends) {
                        std::string zip;
                        EXPECT_TRUE(OnBSmallestUnit::GetZipText(cluster + unitAt + start, end - start, zip));
                        text << " [" << zip << "]";
                        start = end;
                    }
                    unitAt += start;
                }
                text << "\n";
            }
        }
        // Kept for the name-index reading (the folder goes with the test).
        std::filesystem::rename(path, dir + "/geocoding-last.bin");
        return text.str();
    }
    std::string Dump()
    {
        std::ostringstream out;
        DumpGeocodingTables(out);
        return out.str();
    }

    GDFBuilder b{GDFBuilder::TeleAtlas};
    TeleAtlasLayer ta{b};
    std::map<std::string, dbReference<DbNewNode>> nodes;
    std::map<std::string, dbReference<DbPointFeature>> points;
    std::map<std::string, dbReference<DbLineFeature>> lines;
    std::unique_ptr<QVFCreator> creator;
    AppConfig config;
    ClusterDbConfig& settings = config.GetClusterDbConfig();
    TestRanges ranges;
    std::string dir;
    bool ok = false;
};

// The house numbers "HS" of both sides, left first, with the right side's intermediate numbers.
std::vector<TAField> HouseNumbers(const char* leftFirst, const char* leftLast, const char* rightFirst,
                                  const char* rightLast, const std::vector<const char*>& rightIntermediate = {})
{
    std::vector<TAField> run{TAField::Int("HS", 1),          TAField::Int("4L", 2),
                             TAField::Int("4R", 2),          TAField::Text("RS", rightFirst),
                             TAField::Text("LS", leftFirst), TAField::Text("RE", rightLast),
                             TAField::Text("LE", leftLast)};
    for (const char* n : rightIntermediate)
        run.push_back(TAField::Text("RI", n));
    return run;
}

// The German scenario with three roads at B:
//
//   D(1000,4000)
//   |  Domweg: Freising 85354 (also related to Freising by 1019)
//   |
//   A(0,3000) --Hauptstrasse-- B(1000,3000) --Marienplatz-- C(2000,3000)
//   Muenchen 80331                          Muenchen Stadt (built-up, 1011) 80333, house numbers
//                                           L 1-9, R 2-6-10; a sign at B for the way A-B-C
//
// Muenchen has neither city centres nor 1019/1011 lines: no centre. Muenchen Stadt's centres (by
// 1006) are "Muenchen" and "Muenchen Stadt", a capital: the one of its name. Freising's centre is
// the middle of Domweg's rectangle.
const char* const kGerman =
    "worlds 1\n"
    "country [\"Deutschland\"/1/49] hierarchy 276 cluster -\n"
    "  area [\"Bayern\"/1/49] hierarchy 276;09 cluster 0\n"
    "    order8 [\"Muenchen\"/1/49] hierarchy 276;09;9162000 cluster 1000 zone 1 rect (0,3000)-(1000,3000) centre "
    "-\n"
    "      unit 80331 rect (0,3000)-(1000,3000) clusters [4/100]\n"
    "        street \"Hauptstrasse\" edges [L4(0,3000)-(1000,3000)]\n"
    "      area [\"Muenchen Stadt\"/1/49] hierarchy 276;09;9162000;9162000001 cluster 1000 centre (700,700) "
    "capital\n"
    "        unit 80333 rect (1000,3000)-(2000,3000) clusters [4/100]\n"
    "          street \"Marienplatz\" edges [L4(1000,3000)-(2000,3000)]\n"
    "    order8 [\"Freising\"/1/49] hierarchy 276;09;9178124 cluster 1001 zone 1 rect (1000,3000)-(1000,4000) centre "
    "(1000,3500)\n"
    "      unit 85354 rect (1000,3000)-(1000,4000) clusters [4/100]\n"
    "        street \"Domweg\" edges [L4(1000,3000)-(1000,4000)]\n"
    "edge L4(0,3000)-(1000,3000) official [\"Hauptstrasse\"/1/49] alternate [] info [] route [] exit - "
    "streets [Hauptstrasse@80331] units [] houses []\n"
    "edge L4(1000,3000)-(1000,4000) official [\"Domweg\"/1/49] alternate [] info [] route [] exit - "
    "streets [Domweg@85354] units [] houses []\n"
    "edge L4(1000,3000)-(2000,3000) official [\"Marienplatz\"/1/49] alternate [] info [] route [] exit - "
    "streets [Marienplatz@80333] units [] houses [L1-9 R2-10] signs [\"B2R\"/1/49:dr0 \"Marienplatz\"/1/49:do1 "
    "\"12\"/1/49:de0]\n"
    "admincluster 0 order8 0 alternative 0 members [276;09]\n"
    "admincluster 1000 order8 1 alternative 0 members [276;09;9162000 276;09;9162000;9162000001]\n"
    "admincluster 1001 order8 1 alternative 0 members [276;09;9178124]\n";

TEST_F(TeleAtlasScenarioTest, GermanScenario)
{
    const TeleAtlasLayer::German de = ta.MakeGerman();
    const auto named = b.Point(7379, {b.Node(700, 700)},
                               {ta.Run({TAField::Name("ON", "Muenchen Stadt", "GER"), TAField::Int("9E", 0)})});
    b.Relationship(1006, {GDFBuilder::Part(de.builtUp), GDFBuilder::Part(named)});
    Junction("A", 0, 3000);
    Junction("B", 1000, 3000);
    Junction("C", 2000, 3000);
    Junction("D", 1000, 4000);
    const auto name = [](const char* text) { return std::vector<TAField>{TAField::Name("ON", text, "GER")}; };
    const auto zip = [](const char* code) { return std::vector<TAField>{TAField::Text("5M", code)}; };
    const auto ab = Road("A", "B", "DEU", {name("Hauptstrasse"), zip("80331")});
    const auto bc =
        Road("B", "C", "DEU", {name("Marienplatz"), zip("80333"), HouseNumbers("1", "9", "2", "10", {"6"})});
    const auto bd = Road("B", "D", "DEU", {name("Domweg"), zip("85354")});
    for (const auto& l : {ab, bc})
        b.Relationship(1001, {GDFBuilder::Part(l), GDFBuilder::Part(de.muenchen)});
    b.Relationship(1011, {GDFBuilder::Part(bc), GDFBuilder::Part(de.builtUp)});
    b.Relationship(1001, {GDFBuilder::Part(bd), GDFBuilder::Part(de.freising)});
    b.Relationship(1019, {GDFBuilder::Part(bd), GDFBuilder::Part(de.freising)});
    SignPost("AB", "B", "BC",
             {{TAField::Int("4J", 1), TAField::Name("RN", "B2R", "GER"), TAField::Int("6K", 1)},
              {TAField::Int("4J", 1), TAField::Name("9D", "Marienplatz", "GER"), TAField::Int("6K", 2)},
              {TAField::Int("4J", 1), TAField::Name("4E", "12", "GER"), TAField::Int("6K", 3)}});
    AllLog log;
    Asserts asserts;
    Import();
    ASSERT_TRUE(ok);
    EXPECT_EQ(Dump(), kGerman);
    EXPECT_EQ(asserts.Count(), 0u);
    EXPECT_TRUE(log.Contains("Country created: [276] Deutschland"));
    EXPECT_TRUE(log.Contains("Administrative(3) created: [276 09 9162000 9162000001] Muenchen Stadt"));
    EXPECT_EQ(log.Count("Unable to calc city centre: id(" + std::to_string(de.muenchen.getOid()) + "), fc(1119)"), 1);
    EXPECT_TRUE(log.Contains("PostProcessing Country:Deutschland"));
    dbCursor<DbCountry> countries;
    ASSERT_EQ(countries.select(), 1);
    EXPECT_EQ(countries->m_countryCode, 49);
    EXPECT_EQ(countries->m_speedLimitUnit, 0);
    EXPECT_TRUE(countries->m_streetIndexOnOrder8);
    // The geocoding block: the state, then the municipalities with their built-up area (kind 3)
    // and postal units.
    EXPECT_EQ(ExportSummary(), "country 49\n"
                               "0: 1 Bayern\n"
                               "1000: 2 Muenchen [80331] [80333] 3 Muenchen Stadt\n"
                               "1001: 2 Freising [85354]\n");
}

// What the name indexes of the first country of a block file (its world record at the section) give for each
// key: "index key: cluster/index ..." per key, the index "city", "zip" or a state's abbreviation.
std::string NameIndexSummary(const std::string& path, const QVFSection& world,
                             const std::map<std::string, std::vector<std::string>>& keys)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, QVFSection> sections;
    std::vector<uint32_t> offsets;
    if (world.m_offset + world.m_length > bytes.size() ||
        !OnBWorld::GetCountryOffsets(bytes.data() + world.m_offset, world.m_length, offsets) || offsets.empty())
        return "no country";
    const uint8_t* country = bytes.data() + world.m_offset + offsets[0];
    sections["city"].Read(country + OnBCountryRecord::kCityIndexPos);
    sections["zip"].Read(country + OnBCountryRecord::kZipIndexPos);
    if ((country[24] & OnBCountryRecord::kStates) != 0) {
        // After the TMC table (2 + 13 n bytes) and the count of its entries.
        const uint8_t* p = country + OnBCountryRecord::kTmcTablePos + 2 + 13 * country[69] + 2;
        std::vector<std::string> abbreviations;
        while (*p != 0) {
            abbreviations.emplace_back(reinterpret_cast<const char*>(p));
            p += abbreviations.back().size() + 1;
        }
        ++p;
        for (const std::string& a : abbreviations) {
            sections[a].Read(p);
            p += QVFSection::kStoredSize;
        }
    }
    std::ostringstream text;
    for (const auto& [index, words] : keys) {
        const addresstest::StoredIndex stored = addresstest::ReadStoredIndex(path, sections[index]);
        for (const std::string& word : words) {
            text << index << " " << word << ":";
            for (const addresstest::Bytes& hit : addresstest::IndexHits(stored.m_head, stored.m_data, word.c_str())) {
                std::vector<OnBCityNameIndexDataNode::Entry> entries;
                if (!OnBCityNameIndexDataNode::Read(hit.data(), uint32_t(hit.size()), entries))
                    text << " (no city node)";
                for (const auto& e : entries)
                    text << " " << e.m_clusterId << "/" << e.m_index;
            }
            text << "\n";
        }
    }
    return text.str();
}

// The American scenario: the town of tests/gdf_builder/TeleAtlasAmericanTown.h in Illinois and
// Indiana. Each locality is a place below its county; Leland Grove, on the right of B-C, also an
// alternative area below Illinois that lists the unit of B-C and (by the post-processing) the
// unit of Elm Street, whose place becomes anonymous. Pike and Vigo are the counties of Indiana
// (Vigo with Sangamon's county code), each with its place.
const char* const kAmerican =
    "worlds 1\n"
    "country [\"United States\"/2/100] hierarchy 840 cluster -\n"
    "  area [\"Illinois\"/2/100] hierarchy 840;17 cluster 0\n"
    "    alternative [\"Leland Grove\"/2/100] hierarchy 840;17;-2147483635 cluster 1004 zone 1 rect (1000,6000)-(3000,6000) centre (2500,500)\n"
    "      unit 62704 key 12345670012;12345670013;62704 rect (1000,6000)-(2000,6000) clusters [4/100] alternatives [840;17;-2147483635]\n"
    "        street \"Main Street\" edges [L4(1000,6000)-(2000,6000)]\n"
    "      unit 62704 key 12345670013;62704 rect (2000,6000)-(3000,6000) clusters [4/100] alternatives [840;17;-2147483635]\n"
    "        street \"Elm Street\" edges [L4(2000,6000)-(3000,6000)]\n"
    "    order8 [\"Menard\"/2/100] hierarchy 840;17;129 cluster 1001 zone 1 rect (5000,6000)-(6000,6000) centre (5500,500)\n"
    "      area [\"Petersburg\"/2/100] hierarchy 840;17;129;14 cluster 1001 centre (5500,500) population 5000\n"
    "        unit 62675 key 12345670014;62675 rect (5000,6000)-(6000,6000) clusters [4/100]\n"
    "          street \"Oak Road\" edges [L4(5000,6000)-(6000,6000)]\n"
    "    order8 [\"Sangamon\"/2/100] hierarchy 840;17;167 cluster 1000 zone 1 rect (0,6000)-(3000,7000) centre (1500,500)\n"
    "      area [\"Springfield\"/2/100] hierarchy 840;17;167;12 cluster 1000 centre (1500,500) population 50000\n"
    "        unit 62701 key 12345670012;62701 rect (0,6000)-(1000,7000) clusters [4/100]\n"
    "          street \"Capitol Avenue\" edges [L4(1000,6000)-(1000,7000)]\n"
    "          street \"Main Street\" edges [L4(0,6000)-(1000,6000)]\n"
    "        unit 62704 key 12345670012;12345670013;62704 rect (1000,6000)-(2000,6000) clusters [4/100] alternatives [840;17;-2147483635]\n"
    "          street \"Main Street\" edges [L4(1000,6000)-(2000,6000)]\n"
    "      area [\"Leland Grove\"/2/100] hierarchy 840;17;167;13 cluster 1000 anonymous adornment [\"Springfield\"/2/100]\n"
    "        unit 62704 key 12345670013;62704 rect (2000,6000)-(3000,6000) clusters [4/100] alternatives [840;17;-2147483635]\n"
    "          street \"Elm Street\" edges [L4(2000,6000)-(3000,6000)]\n"
    "  area [\"Indiana\"/2/100] hierarchy 840;18 cluster 0\n"
    "    order8 [\"Pike\"/2/100] hierarchy 840;18;125 cluster 1002 zone 1 rect (7000,6000)-(8000,6000) centre (7500,500)\n"
    "      area [\"Petersburg\"/2/100] hierarchy 840;18;125;15 cluster 1002 centre (7500,500) population 10000\n"
    "        unit 47567 key 12345670015;47567 rect (7000,6000)-(8000,6000) clusters [4/100]\n"
    "          street \"Main Street\" edges [L4(7000,6000)-(8000,6000)]\n"
    "    order8 [\"Vigo\"/2/100] hierarchy 840;18;167 cluster 1003 zone 1 rect (9000,6000)-(11000,6000) centre (9500,500)\n"
    "      area [\"Terre Haute\"/2/100] hierarchy 840;18;167;16 cluster 1003 centre (9500,500) population 20000\n"
    "        unit 47802 key 12345670016;47802 rect (9000,6000)-(11000,6000) clusters [4/100]\n"
    "          street \"Wabash Avenue\" edges [L4(9000,6000)-(11000,6000)]\n"
    "        unit 47807 key 12345670016;47807 rect (9000,6000)-(11000,6000) clusters [4/100]\n"
    "          street \"Wabash Avenue\" edges [L4(9000,6000)-(11000,6000)]\n"
    "edge L4(0,6000)-(1000,6000) official [\"Main Street\"/2/100] alternate [] info [] route [] exit - streets [Main Street@62701] units [] houses []\n"
    "edge L4(1000,6000)-(1000,7000) official [\"Capitol Avenue\"/2/100] alternate [] info [] route [] exit - streets [Capitol Avenue@62701] units [] houses []\n"
    "edge L4(1000,6000)-(2000,6000) official [\"Main Street\"/2/100] alternate [] info [] route [] exit - streets [Main Street@62704] units [] houses [L101-199 R100-198]\n"
    "edge L4(2000,6000)-(3000,6000) official [\"Elm Street\"/2/100] alternate [] info [] route [] exit - streets [Elm Street@62704] units [] houses [] signs [\"I-55\"/2/100:dr0 \"92A\"/2/100:de0]\n"
    "edge L4(5000,6000)-(6000,6000) official [\"Oak Road\"/2/100] alternate [] info [] route [] exit - streets [Oak Road@62675] units [] houses []\n"
    "edge L4(7000,6000)-(8000,6000) official [\"Main Street\"/2/100] alternate [] info [] route [] exit - streets [Main Street@47567] units [] houses []\n"
    "edge L4(9000,6000)-(11000,6000) official [\"Wabash Avenue\"/2/100] alternate [] info [] route [] exit - streets [Wabash Avenue@47807 Wabash Avenue@47802] units [] houses []\n"
    "admincluster 0 order8 0 alternative 0 members [840;17 840;18]\n"
    "admincluster 1000 order8 1 alternative 0 members [840;17;167 840;17;167;12 840;17;167;13]\n"
    "admincluster 1001 order8 1 alternative 0 members [840;17;129 840;17;129;14]\n"
    "admincluster 1002 order8 1 alternative 0 members [840;18;125 840;18;125;15]\n"
    "admincluster 1003 order8 1 alternative 0 members [840;18;167 840;18;167;16]\n"
    "admincluster 1004 order8 0 alternative 1 members [840;17;-2147483635]\n";

TEST_F(TeleAtlasScenarioTest, AmericanScenario)
{
    const TeleAtlasAmericanTown town(b);
    AllLog log;
    Asserts asserts;
    Import();
    ASSERT_TRUE(ok);
    EXPECT_EQ(Dump(), kAmerican);
    EXPECT_EQ(asserts.Count(), 0u);
    EXPECT_TRUE(log.Contains("Administrative(3) created: [840 17 167 12] Springfield"));
    EXPECT_TRUE(log.Contains("Administrative(2) created: [840 17 -2147483635] Leland Grove"));
    EXPECT_TRUE(log.Contains("PostProcessing Country:United States"));
    dbCursor<DbCountry> countries;
    ASSERT_EQ(countries.select(), 1);
    EXPECT_EQ(countries->m_countryCode, 100);
    EXPECT_EQ(countries->m_speedLimitUnit, 1);
    EXPECT_TRUE(countries->m_builtUpAreCities);
    EXPECT_FALSE(countries->m_streetIndexOnOrder8);
    // The geocoding block: the counties keep the units of their places (kind 3, Leland Grove with
    // its adornment); the alternative area Leland Grove refers to the two units it groups there.
    log.lines.clear();
    EXPECT_EQ(ExportSummary(), "country 100\n"
                               "0: 1 Illinois 1 Indiana\n"
                               "1000: 2 Sangamon [62701] [62704] [62704] 3 Springfield 3 Leland Grove (Springfield)\n"
                               "1001: 2 Menard [62675] 3 Petersburg\n"
                               "1002: 2 Pike [47567] 3 Petersburg\n"
                               "1003: 2 Vigo [47807] [47802] 3 Terre Haute\n"
                               "1004: alt Leland Grove ->1000/1 ->1000/2\n");
    // The country's index counts, then the block's statistics in their order.
    std::vector<std::string> order = {"# of city name index entries: ", "# of zip index entries: "};
    for (const char* line : geocodingtest::kStatisticsOrder)
        order.push_back(line);
    const size_t next = geocodingtest::LinesInOrder(log.lines, order);
    EXPECT_EQ(next, order.size()) << "missing or out of order: " << order[std::min(next, order.size() - 1)];
    // Built-up areas are the cities: the places and the alternative area are named in the city
    // index and in their state's index, the counties nowhere; the postal codes lead to the places
    // of their units (62704 to Springfield and to the anonymous Leland Grove place).
    const std::vector<std::string> words = {"SPRINGFIELD", "PETERSBURG", "LELAND GROVE", "GROVE",
                                            "TERRE HAUTE", "HAUTE",      "SANGAMON",     "VIGO"};
    EXPECT_EQ(NameIndexSummary(dir + "/geocoding-last.bin", lastWorld,
                               {{"city", words}, {"IL", words}, {"IN", words},
                                {"zip", {"62701", "62704", "62675", "47567", "47807", "47802"}}}),
              "IL SPRINGFIELD: 1000/1\n"
              "IL PETERSBURG: 1001/1\n"
              "IL LELAND GROVE: 1004/0\n"
              "IL GROVE: 1004/0\n"
              "IL TERRE HAUTE:\n"
              "IL HAUTE:\n"
              "IL SANGAMON:\n"
              "IL VIGO:\n"
              "IN SPRINGFIELD:\n"
              "IN PETERSBURG: 1002/1\n"
              "IN LELAND GROVE:\n"
              "IN GROVE:\n"
              "IN TERRE HAUTE: 1003/1\n"
              "IN HAUTE: 1003/1\n"
              "IN SANGAMON:\n"
              "IN VIGO:\n"
              "city SPRINGFIELD: 1000/1\n"
              "city PETERSBURG: 1002/1 1001/1\n"
              "city LELAND GROVE: 1004/0\n"
              "city GROVE: 1004/0\n"
              "city TERRE HAUTE: 1003/1\n"
              "city HAUTE: 1003/1\n"
              "city SANGAMON:\n"
              "city VIGO:\n"
              "zip 62701: 1000/1\n"
              "zip 62704: 1000/1 1000/2\n"
              "zip 62675: 1001/1\n"
              "zip 47567: 1002/1\n"
              "zip 47807: 1003/1\n"
              "zip 47802: 1003/1\n");
}

// The section of the zip index of the block's country with the internal id (zero when none).
QVFSection ZipIndexOf(const std::string& path, const QVFSection& world, uint8_t countryId)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> offsets;
    QVFSection zip;
    if (world.m_offset + world.m_length <= bytes.size() &&
        OnBWorld::GetCountryOffsets(bytes.data() + world.m_offset, world.m_length, offsets))
        for (uint32_t c : offsets) {
            const uint8_t* country = bytes.data() + world.m_offset + c;
            if (country[19] == countryId)
                zip.Read(country + OnBCountryRecord::kZipIndexPos);
        }
    return zip;
}

// British and Dutch TeleAtlas towns imported, then extended postal codes added to the cluster
// database as the Navteq import stores them, and the block exported with the British switch
// off and on: every code with a key is found in its country's zip index with its position and
// the cluster of its key's area (the first candidate's when no candidate's order-8 rectangle
// holds it); codes without key are not there; with the switch off no British code is.
TEST_F(TeleAtlasScenarioTest, BritishAndDutchExtendedZipsInTheZipIndexes)
{
    AddCountry(44, "GBR");
    AddCountry(31, "NLD");
    const TeleAtlasLayer::British gb = ta.MakeBritish();
    const TeleAtlasLayer::Dutch nl = ta.MakeDutch();
    struct Street {
        const char *name, *from, *to, *iso3, *zip;
        dbReference<DbAreaFeature> area;
    };
    const std::pair<const char*, std::pair<int32_t, int32_t>> junctions[] = {
        {"P", {0, 8000}},    {"Q", {1000, 8000}}, {"R", {2000, 8000}}, {"S", {3000, 8000}},
        {"T", {0, 9000}},    {"U", {1000, 9000}}, {"V", {2000, 9000}}, {"W", {5000, 9000}},
        {"X", {6000, 9000}}};
    for (const auto& [name, xy] : junctions)
        Junction(name, xy.first, xy.second);
    const Street streets[] = {{"High Street", "P", "Q", "GBR", "OX1 1", gb.oxford},
                              {"Banbury Road", "Q", "R", "GBR", "OX2 6", gb.oxford},
                              {"Cowley Road", "R", "S", "GBR", "OX4 1", gb.oxford},
                              {"Damrak", "T", "U", "NLD", "1012", nl.amsterdam},
                              {"Prinsengracht", "U", "V", "NLD", "1017", nl.amsterdam},
                              {"Grote Markt", "W", "X", "NLD", "2011", nl.haarlem}};
    for (const Street& st : streets) {
        const auto line = Road(st.from, st.to, st.iso3,
                               {{TAField::Name("ON", st.name, st.iso3 == std::string("NLD") ? "DUT" : "ENG")},
                                {TAField::Text("5M", st.zip)}});
        b.Relationship(1001, {GDFBuilder::Part(line), GDFBuilder::Part(st.area)});
    }
    Import();
    ASSERT_TRUE(ok);

    struct Code {
        uint8_t country;
        const char* code;
        int32_t x, y;
        const char* key; // the zip key it is tied to; null: none
    };
    const Code codes[] = {
        {44, "OX1 1AA", 500, 8000, "OX1 1"},  // inside Oxford, by its prefix key
        {44, "OX2 6NN", 3000, 8000, "OX2 6"}, // on the border of Oxford's rectangle
        {44, "OX4 9ZZ", 2500, 8000, "OX4 1"}, // no prefix key: the first word of "OX4 1"
        {44, "OX1 1ZZ", 50000, 50000, "OX1 1"}, // outside every candidate: the first one
        {44, "OX9 9ZZ", 500, 8000, nullptr},  // no candidate
        {31, "1012 AB", 500, 9000, "1012"},   {31, "1017 CD", 1500, 9000, "1017"},
        {31, "2011 HL", 5500, 9000, "2011"},  // in Haarlem
        {31, "1012 XY", 5500, 9000, "1012"},  // in Haarlem's rectangle, tied to Amsterdam's key
        {31, "3011 AA", 500, 9000, nullptr},  // no key; a Dutch code gets no first-word search
    };
    for (const Code& c : codes) {
        DbExtZip z;
        z.m_country = c.country;
        z.m_zipCode = c.code;
        z.m_position = DbCoord(c.x, c.y);
        insert(z);
    }
    DbExtZip::GetDatabase()->commit();

    for (const bool british : {false, true}) {
        SCOPED_TRACE(british ? "British switch on" : "British switch off");
        ExportConfig config;
        EXPECT_FALSE(config.GetExtendedZipsOfGreatBritain()); // off by default
        config.m_extendedZipsOfGreatBritain = british;
        AllLog log;
        ExportSummary(&config);
        const std::string path = dir + "/geocoding-last.bin";
        for (const Code& c : codes) {
            SCOPED_TRACE(c.code);
            const addresstest::StoredIndex zip = addresstest::ReadStoredIndex(path, ZipIndexOf(path, lastWorld, c.country));
            ASSERT_FALSE(zip.m_head.empty());
            std::vector<OnBZipNameIndexPositionNode::Entry> found;
            ASSERT_TRUE(addresstest::PositionEntries(zip, c.code, found));
            if (c.key == nullptr || (c.country == 44 && !british)) {
                EXPECT_TRUE(found.empty());
                continue;
            }
            // The cluster of the key's area.
            std::vector<OnBCityNameIndexDataNode::Entry> areas;
            for (const addresstest::Bytes& hit : addresstest::IndexHits(zip.m_head, zip.m_data, c.key)) {
                if ((hit[0] & OnBCityNameIndexDataNode::kPositionNodeBit) == 0) {
                    ASSERT_TRUE(OnBCityNameIndexDataNode::Read(hit.data(), uint32_t(hit.size()), areas));
                }
            }
            ASSERT_EQ(areas.size(), 1u) << c.key;
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0], (OnBZipNameIndexPositionNode::Entry{c.x, c.y, areas[0].m_clusterId, 0}));
        }
        EXPECT_EQ(log.Count("4 extended zips included. ( of 5 extended zips )"), british ? 2 : 1);
        EXPECT_EQ(log.Count("1 extended zips assigned to wrong Admin. ( of 5 extended zips )"), british ? 2 : 1);
        EXPECT_EQ(log.Count("1 extended zips without Admin. ( of 5 extended zips )"), british ? 2 : 1);
    }
}

TEST(TeleAtlasGeocodingFactory, CreatesTheTeleAtlasDriver)
{
    HandlerFactoryFDTA factory;
    ClusterDbConfig config;
    factory.SetClusterDbConfig(&config);
    GeocodingHandlerFI* handler = factory.CreateGeocodingHandler();
    EXPECT_NE(dynamic_cast<GeocodingHandlerFDTA*>(handler), nullptr);
    EXPECT_EQ(handler->GetFeatureProxyFactory(), factory.GetFeatureProxyFactory());
    EXPECT_EQ(handler->GetClusterDbConfig(), &config);
    EXPECT_EQ(handler->GetCountryAgent(), nullptr); // no permanent store
    factory.ReleaseGeocodingHandler(handler);
}

TEST_F(TeleAtlasScenarioTest, TheRoutingAloneWritesTheEdgesClusters)
{
    RoutingAlone(false);
}

TEST_F(TeleAtlasScenarioTest, AGeocodingLeftOutLeavesTheEdgesClustersWritten)
{
    RoutingAlone(true);
}

TEST_F(TeleAtlasScenarioTest, TheTeleAtlasPhonemeRunWritesNothing)
{
    const TeleAtlasLayer::German de = ta.MakeGerman();
    Junction("A", 0, 3000);
    Junction("B", 1000, 3000);
    const auto ab = Road("A", "B", "DEU", {{TAField::Name("ON", "Hauptstrasse", "GER")}});
    b.Relationship(1001, {GDFBuilder::Part(ab), GDFBuilder::Part(de.muenchen)});
    settings.phonemes = true;
    AllLog log;
    Import();
    ASSERT_TRUE(ok);
    dbCursor<DbPhonemData> phonemes;
    EXPECT_EQ(phonemes.select(), 0);
    EXPECT_TRUE(log.Contains("FI Geocoding finished"));
}

} // namespace

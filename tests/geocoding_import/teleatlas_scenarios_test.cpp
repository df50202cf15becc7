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
#include "Configuration/QVFCreator.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbPhonemData.h"
#include "Export/ExportGeocoding/GeocodingExporter.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h"
#include "VyCommon/File.h"
#include "GeocodingDump.h"
#include "GeocodingTestDb.h"
#include "Import/GeocodingFI/GeocodingHandlerFI.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/GeocodingHandlerFDTA.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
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

    // The import steps of the compiler driver with the routing and the geocoding switch on, through
    // the TeleAtlas factory.
    void Import()
    {
        OpenGdf(b, {1});
        std::unique_ptr<PSTControl> store = OpenTestStore(dir + "/BorderDB_Test.cfg", ranges);
        settings.SetGdfDatabaseName(MrString::FromUtf8(gdfPath));
        settings.global_elements = settings.poi = settings.tmc = settings.map = false;
        settings.routing_guidance = settings.geocoding = true;
        HandlerFactoryFDTA factory;
        factory.SetPSTControl(store.get());
        factory.SetIDProvider(&ranges);
        factory.SetClusterDbConfig(&settings);
        // Kept until the test ends: the driver closes the databases when it goes.
        creator = std::make_unique<QVFCreator>();
        creator->SetConfig(&config);
        ok = creator->RunImportSteps(factory);
        store->Close();
    }
    // The geocoding block written from the imported database, read back through the on-board
    // readers: per cluster (in index order) "id: kind name [zip zip...] ..." with each area's
    // units ("alt name ->cluster/position ..." for an alternative area).
    std::string ExportSummary()
    {
        const std::string path = dir + "/geocoding.bin";
        std::vector<uint8_t> bytes;
        QVFSection world;
        {
            File out(MrString(path.c_str()), File::kGenericRead | File::kGenericWrite, 0, File::kCreateAlways,
                     File::kAttributeNormal);
            EXPECT_EQ(out.Open(), 0u);
            const std::vector<uint32_t> zones;
            GeocodingExporter exporter;
            exporter.SetOutputFile(&out);
            exporter.SetExportZones(&zones);
            EXPECT_TRUE(exporter.Run(false, false, false, world));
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
        std::remove(path.c_str());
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

// The American scenario (MakeAmerican) with five roads, each in the localities named:
//
//                E(1000,7000)
//                |  Capitol Avenue: Springfield 62701
//   A(0,6000) --Main Street-- B(1000,6000) --Main Street-- C(2000,6000) --Elm Street-- D(3000,6000)
//   Springfield 62701          Springfield (left) and Leland Grove     Leland Grove 62704; a sign at
//                              (right) 62704, house numbers            C for the way B-C-D
//   F(5000,6000) --Oak Road-- G(6000,6000): Petersburg 62675 (in Menard)
//
// Each locality is a place below its county; Leland Grove, on the right of B-C, also an
// alternative area below Illinois that lists the unit of B-C and (by the post-processing) the
// unit of Elm Street, whose place becomes anonymous.
const char* const kAmerican =
    "worlds 1\n"
    "country [\"United States\"/2/100] hierarchy 840 cluster -\n"
    "  area [\"Illinois\"/2/100] hierarchy 840;17 cluster 0\n"
    "    alternative [\"Leland Grove\"/2/100] hierarchy 840;17;-2147483635 cluster 1002 zone 1 rect "
    "(1000,6000)-(3000,6000) centre (2500,500)\n"
    "      unit 62704 key 12345670012;12345670013;62704 rect (1000,6000)-(2000,6000) clusters [4/100] "
    "alternatives [840;17;-2147483635]\n"
    "        street \"Main Street\" edges [L4(1000,6000)-(2000,6000)]\n"
    "      unit 62704 key 12345670013;62704 rect (2000,6000)-(3000,6000) clusters [4/100] alternatives "
    "[840;17;-2147483635]\n"
    "        street \"Elm Street\" edges [L4(2000,6000)-(3000,6000)]\n"
    "    order8 [\"Menard\"/2/100] hierarchy 840;17;129 cluster 1001 zone 1 rect (5000,6000)-(6000,6000) centre "
    "(5500,500)\n"
    "      area [\"Petersburg\"/2/100] hierarchy 840;17;129;14 cluster 1001 centre (5500,500) population 5000\n"
    "        unit 62675 key 12345670014;62675 rect (5000,6000)-(6000,6000) clusters [4/100]\n"
    "          street \"Oak Road\" edges [L4(5000,6000)-(6000,6000)]\n"
    "    order8 [\"Sangamon\"/2/100] hierarchy 840;17;167 cluster 1000 zone 1 rect (0,6000)-(3000,7000) centre "
    "(1500,500)\n"
    "      area [\"Springfield\"/2/100] hierarchy 840;17;167;12 cluster 1000 centre (1500,500) population 50000\n"
    "        unit 62701 key 12345670012;62701 rect (0,6000)-(1000,7000) clusters [4/100]\n"
    "          street \"Capitol Avenue\" edges [L4(1000,6000)-(1000,7000)]\n"
    "          street \"Main Street\" edges [L4(0,6000)-(1000,6000)]\n"
    "        unit 62704 key 12345670012;12345670013;62704 rect (1000,6000)-(2000,6000) clusters [4/100] "
    "alternatives [840;17;-2147483635]\n"
    "          street \"Main Street\" edges [L4(1000,6000)-(2000,6000)]\n"
    "      area [\"Leland Grove\"/2/100] hierarchy 840;17;167;13 cluster 1000 anonymous adornment "
    "[\"Springfield\"/2/100]\n"
    "        unit 62704 key 12345670013;62704 rect (2000,6000)-(3000,6000) clusters [4/100] alternatives "
    "[840;17;-2147483635]\n"
    "          street \"Elm Street\" edges [L4(2000,6000)-(3000,6000)]\n"
    "edge L4(0,6000)-(1000,6000) official [\"Main Street\"/2/100] alternate [] info [] route [] exit - "
    "streets [Main Street@62701] units [] houses []\n"
    "edge L4(1000,6000)-(1000,7000) official [\"Capitol Avenue\"/2/100] alternate [] info [] route [] exit - "
    "streets [Capitol Avenue@62701] units [] houses []\n"
    "edge L4(1000,6000)-(2000,6000) official [\"Main Street\"/2/100] alternate [] info [] route [] exit - "
    "streets [Main Street@62704] units [] houses [L101-199 R100-198]\n"
    "edge L4(2000,6000)-(3000,6000) official [\"Elm Street\"/2/100] alternate [] info [] route [] exit - "
    "streets [Elm Street@62704] units [] houses [] signs [\"I-55\"/2/100:dr0 \"92A\"/2/100:de0]\n"
    "edge L4(5000,6000)-(6000,6000) official [\"Oak Road\"/2/100] alternate [] info [] route [] exit - "
    "streets [Oak Road@62675] units [] houses []\n"
    "admincluster 0 order8 0 alternative 0 members [840;17]\n"
    "admincluster 1000 order8 1 alternative 0 members [840;17;167 840;17;167;12 840;17;167;13]\n"
    "admincluster 1001 order8 1 alternative 0 members [840;17;129 840;17;129;14]\n"
    "admincluster 1002 order8 0 alternative 1 members [840;17;-2147483635]\n";

TEST_F(TeleAtlasScenarioTest, AmericanScenario)
{
    const TeleAtlasLayer::American us = ta.MakeAmerican();
    Junction("A", 0, 6000);
    Junction("B", 1000, 6000);
    Junction("C", 2000, 6000);
    Junction("D", 3000, 6000);
    Junction("E", 1000, 7000);
    Junction("F", 5000, 6000);
    Junction("G", 6000, 6000);
    const auto name = [](const char* text) { return std::vector<TAField>{TAField::Name("ON", text, "ENG")}; };
    const auto zip = [](const char* code) { return std::vector<TAField>{TAField::Text("5M", code)}; };
    const auto ab = Road("A", "B", "USA", {name("Main Street"), zip("62701")});
    const auto bc =
        Road("B", "C", "USA", {name("Main Street"), zip("62704"), HouseNumbers("101", "199", "100", "198")});
    const auto cd = Road("C", "D", "USA", {name("Elm Street"), zip("62704")});
    const auto be = Road("B", "E", "USA", {name("Capitol Avenue"), zip("62701")});
    const auto fg = Road("F", "G", "USA", {name("Oak Road"), zip("62675")});
    b.AddLocalityReference(ab, us.springfield, 'B');
    b.AddLocalityReference(be, us.springfield, 'B');
    b.AddLocalityReference(bc, us.springfield, 'L');
    b.AddLocalityReference(bc, us.lelandGrove, 'R');
    b.AddLocalityReference(cd, us.lelandGrove, 'B');
    b.AddLocalityReference(fg, us.petersburg, 'B');
    SignPost("BC", "C", "CD",
             {{TAField::Int("4J", 1), TAField::Name("RN", "I-55", "ENG"), TAField::Int("6K", 1)},
              {TAField::Int("4J", 1), TAField::Name("4E", "92A", "ENG"), TAField::Int("6K", 3)}});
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
    // The geocoding block: the county keeps the units of its places (kind 3, Leland Grove with its
    // adornment); the alternative area Leland Grove refers to the two units it groups there.
    EXPECT_EQ(ExportSummary(), "country 100\n"
                               "0: 1 Illinois\n"
                               "1000: 2 Sangamon [62701] [62704] [62704] 3 Springfield 3 Leland Grove (Springfield)\n"
                               "1001: 2 Menard [62675] 3 Petersburg\n"
                               "1002: alt Leland Grove ->1000/1 ->1000/2\n");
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

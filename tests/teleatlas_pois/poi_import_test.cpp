// The TeleAtlas POI import on builder-made data: the import steps of the compiler driver
// (routing, geocoding, POIs) through the TeleAtlas handler factory, then the DbPOI records, the
// log lines and the assertion reports; and the POI administrative handlers on their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "Configuration/AppConfig.h"
#include "Configuration/ClusterDbConfig.h"
#include "Configuration/POICsv/ImportFileSettings.h"
#include "Configuration/QVFCreator.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "ImportFD/ImportFDTA/POIFDTA/POIAdminHandlerFDTA.h"
#include "ImportFD/ImportFDTA/POIFDTA/POIHandlerFDTA.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_builder/TeleAtlasTown.h"
#include "tests/geocoding_import/GeocodingTestDb.h"

namespace {

// Each test builds its roads and points in b and ta, calls Import or runs a handler itself, then
// reads the stored records back through Pois and compares them and the captured log. Data must be
// built in order: junctions, then the roads between them, then the points that refer to those
// roads. nodes and points are the name index that lets Road find its ends.
class TeleAtlasPoiTest : public GeocodingDbTest {
protected:
    // Adds two country records to what the base fixture prepares and makes a private temporary
    // directory. Its border database configuration is the file Import opens the store with; tests
    // also put their POI files in this directory.
    void SetUp() override
    {
        GeocodingDbTest::SetUp();
        AddCountry(100, "USA");
        AddCountry(33, "FRA");
        char templ[] = "/tmp/qvf-ta-poi-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        std::ofstream(dir + "/BorderDB_Test.cfg") << "1\n0:sqlite:borderdb.sqlite\n";
    }
    void TearDown() override
    {
        // Import leaves the creator alive with a pointer to config, so it is released here, before
        // the base fixture takes down its own state.
        creator.reset();
        GeocodingDbTest::TearDown();
        // With an error code passed in, remove_all reports a failed deletion there instead of
        // throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Registers a node and a class 4120 point under the same name, since Road needs both for each
    // end. Road looks them up with at(), so a junction that was not made first throws
    // std::out_of_range; a repeated name replaces the earlier entry.
    void Junction(const std::string& name, int32_t x, int32_t y)
    {
        nodes[name] = b.Node(x, y);
        points[name] = b.Point(4120, {nodes[name]});
        b.EditPoint(points[name]).m_exportZone = 1;
    }
    // A two-way road element (class 4110 unless given) from one junction to the other.
    dbReference<DbLineFeature> Road(const std::string& from, const std::string& to, const std::string& iso3,
                                    const std::string& name, int32_t featureClass = 4110,
                                    const std::vector<TAField>& more = {})
    {
        std::vector<TAField> fields{TAField::Name("ON", name, "GER")};
        fields.insert(fields.end(), more.begin(), more.end());
        const auto line = b.Line(featureClass, {{b.Edge(nodes.at(from), nodes.at(to)), 0}}, points.at(from),
                                 points.at(to), {ta.Run(fields)});
        // The town attributes go in first, so the ISO code and class set after them are the values
        // that stay. Tests rely on this for the "XXX" road and for class 4165.
        SetTownRoadAttributes(b.EditLine(line));
        b.EditLine(line).m_isoCountryCode = iso3;
        b.EditLine(line).m_featureClassCode = featureClass;
        return line;
    }
    // A point feature of the class at (x, y) with the attribute fields, in export zone 1, tied to
    // each of the roads by a 1022 relationship.
    dbReference<DbPointFeature> Poi(int32_t featureClass, int32_t x, int32_t y, const std::vector<TAField>& fields,
                                    const std::vector<dbReference<DbLineFeature>>& roads)
    {
        // The point gets a node of its own even where a junction already lies at the same
        // coordinates, as with the POI at (1000, 3000) on junction B.
        const auto p = b.Point(featureClass, {b.Node(x, y)}, {ta.Run(fields)});
        b.EditPoint(p).m_exportZone = 1;
        // The road is the first part and the point the second, the only order the import accepts;
        // the misshapen-input test shows the reverse being reported. With an empty list the POI
        // has no relationship at all, which tests use to get a rejected POI or to attach one by
        // hand.
        for (const auto& road : roads)
            b.Relationship(1022, {GDFBuilder::Part(road), GDFBuilder::Part(p)});
        return p;
    }

    // The import steps of the driver with routing, geocoding (when asked) and POIs switched on.
    void Import(bool geocoding = true)
    {
        // The builder data is handed over here, so a test must finish building before it calls
        // Import. Settings that Import does not touch, such as the import rectangle, must also be
        // set beforehand.
        OpenGdf(b, {1});
        std::unique_ptr<PSTControl> store = OpenTestStore(dir + "/BorderDB_Test.cfg", ranges);
        settings.SetGdfDatabaseName(MrString::FromUtf8(gdfPath));
        settings.global_elements = settings.tmc = settings.map = false;
        // Routing runs along with the POIs because a POI is tied to the routing edge of its road;
        // without edges the street name checks would take the other branch.
        settings.routing_guidance = settings.poi = true;
        settings.geocoding = geocoding;
        settings.m_importGdfPois = true;
        // Declared after the store whose raw pointer it receives, so it is destroyed first when
        // Import returns. The creator, by contrast, is a member and outlives both.
        HandlerFactoryFDTA factory;
        factory.SetPSTControl(store.get());
        factory.SetIDProvider(&ranges);
        factory.SetClusterDbConfig(&settings);
        creator = std::make_unique<QVFCreator>();
        creator->SetConfig(&config);
        // The result is kept in a member rather than asserted here, because a failed ASSERT would
        // only leave this helper and let the test run on. Each test that calls Import asserts ok
        // itself.
        ok = creator->RunImportSteps(factory);
        store->Close();
    }
    // The POIs of the cluster database by official name.
    std::map<std::string, DbPOI> Pois()
    {
        // The name is the key, so two POIs with the same official name would collapse into one
        // entry. Tests give their POIs distinct names, which makes the map size equal to the
        // number of stored records.
        std::map<std::string, DbPOI> out;
        dbCursor<DbPOI> c;
        // A successful select leaves the cursor on the first record, hence the do loop that copies
        // before it moves on. An empty table skips the loop and gives an empty map.
        if (c.select() > 0)
            do
                out[c->m_officialName] = *c.get();
            while (c.next());
        return out;
    }
    int64_t PointId(const dbReference<DbPointFeature>& p) { return b.EditPoint(p).m_combinedPointFeatureId; }

    // ta is built from b, and settings is a reference into config, so b must stay declared before
    // ta and config before settings.
    GDFBuilder b{GDFBuilder::TeleAtlas};
    TeleAtlasLayer ta{b};
    std::map<std::string, dbReference<DbNewNode>> nodes;
    std::map<std::string, dbReference<DbPointFeature>> points;
    std::unique_ptr<QVFCreator> creator;
    AppConfig config;
    ClusterDbConfig& settings = config.GetClusterDbConfig();
    TestRanges ranges;
    std::string dir;
    bool ok = false;
};

// Germany:  A(0,3000) --Hauptstrasse-- B(1000,3000) --Marienplatz-- C(2000,3000)
//           B --Domweg (Freising)-- D(1000,4000);  E(3000,3000) --Feldweg (class 4165, no
//           routing edge)-- F(4000,3000);  F --Grenzweg (ISO "XXX", class 4165)-- G(5000,3000)
TEST_F(TeleAtlasPoiTest, GermanPoisGetTypesEdgesCountryAndStreetRule)
{
    const TeleAtlasLayer::German de = ta.MakeGerman();
    Junction("A", 0, 3000);
    Junction("B", 1000, 3000);
    Junction("C", 2000, 3000);
    Junction("D", 1000, 4000);
    Junction("E", 3000, 3000);
    Junction("F", 4000, 3000);
    Junction("G", 5000, 3000);
    const auto ab = Road("A", "B", "DEU", "Hauptstrasse");
    const auto bc = Road("B", "C", "DEU", "Marienplatz");
    const auto bd = Road("B", "D", "DEU", "Domweg");
    const auto ef = Road("E", "F", "DEU", "Feldweg", 4165);
    const auto fg = Road("F", "G", "XXX", "Grenzweg", 4165);
    // Relationship 1001 ties a road to its town. The two Feldweg and Grenzweg roads get none.
    for (const auto& l : {ab, bc})
        b.Relationship(1001, {GDFBuilder::Part(l), GDFBuilder::Part(de.muenchen)});
    b.Relationship(1001, {GDFBuilder::Part(bd), GDFBuilder::Part(de.freising)});

    // The fields reappear in the record checks below: 9H "12a" as house number, TL as telephone,
    // 9D as city, IM 1 as national importance. 6T does not, because this POI finds an edge.
    Poi(7311, 500, 3010,
        {TAField::Name("ON", "Aral Tankstelle", "GER"), TAField::Name("BN", "Aral", "GER"),
         TAField::Name("6T", "Hauptstrasse", "GER"), TAField::Text("9H", "12a"), TAField::Text("TL", "+49891234"),
         TAField::Name("9D", "Muenchen", "GER"), TAField::Int("IM", 1)},
        {ab});
    // There is no BN field, so the hotel brand has to be found inside the name. The missing IM
    // field also makes this the case for national importance staying false.
    Poi(7314, 1500, 3010, {TAField::Name("ON", "Hotel Ibis Muenchen", "GER")}, {bc});
    Poi(9910, 1010, 3500, {TAField::Name("ON", "Autohaus Bayern", "GER"), TAField::Name("BN", "BMW Niederlassung", "GER")},
        {bd});
    // Two roads: the later one gives edge and country.
    Poi(7315, 1000, 3000,
        {TAField::Name("ON", "Zum Burger", "GER"), TAField::Name("BN", "Burger King Express", "GER"),
         TAField::Int("9F", 9)},
        {ab, bc});
    Poi(7320, 3500, 3010, {TAField::Name("ON", "Werkstatt Feld", "GER"), TAField::Name("6T", "Feldweg", "GER")},
        {ef});
    Poi(7320, 3600, 3010, {TAField::Name("ON", "Werkstatt Ohne Strasse", "GER")}, {ef});
    const auto alone = Poi(7311, 200, 2900, {TAField::Name("ON", "Einsame Tankstelle", "GER")}, {});
    // The only road of this point has the ISO code "XXX", which yields no country, so the POI is
    // dropped just as if it had no relationship.
    const auto abroad = Poi(7311, 4500, 3010, {TAField::Name("ON", "Grenztankstelle", "GER")}, {fg});
    // Class 4120 has no type resolver. The point is passed over without a log line or an assertion
    // report, although its road is good.
    Poi(4120, 600, 3000, {TAField::Name("ON", "No POI class", "GER")}, {ab});

    AllLog log;
    Asserts asserts;
    Import();
    ASSERT_TRUE(ok);
    EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();

    std::map<std::string, DbPOI> pois = Pois();
    // Nine points are made and six stored: the one without a road, the one on the "XXX" road and
    // the one of class 4120 drop out. The size is asserted first because pois[...] below would
    // silently add an empty record for a missing name.
    ASSERT_EQ(pois.size(), 6u);
    const dbReference<DbRoutingEdge> abEdge = DbRoutingEdge::FindByLineFeature(b.EditLine(ab));
    const dbReference<DbRoutingEdge> bcEdge = DbRoutingEdge::FindByLineFeature(b.EditLine(bc));
    const dbReference<DbRoutingEdge> bdEdge = DbRoutingEdge::FindByLineFeature(b.EditLine(bd));
    ASSERT_FALSE(abEdge.isNull());
    ASSERT_FALSE(bcEdge.isNull());
    ASSERT_FALSE(bdEdge.isNull());
    // If both roads shared an edge, the check that the later of two roads wins could not tell them
    // apart.
    ASSERT_NE(abEdge, bcEdge);

    const DbPOI& aral = pois["Aral Tankstelle"];
    EXPECT_EQ(aral.m_type, 1001);
    EXPECT_EQ(aral.m_edge, abEdge);
    EXPECT_EQ(aral.m_streetName, ""); // the edge names the street
    EXPECT_EQ(aral.m_houseNumber, "12a");
    EXPECT_EQ(aral.m_telephone, "+49891234");
    EXPECT_EQ(aral.m_cityName, "Muenchen");
    EXPECT_TRUE(aral.m_nationalImportance);
    EXPECT_EQ(aral.m_countryCode, 49);
    EXPECT_EQ(aral.m_exportZone, 1);
    EXPECT_EQ(aral.m_position.m_x, 500);
    EXPECT_EQ(aral.m_position.m_y, 3010);
    // Country 49 gets the default administrative handler, which sets nothing. That is why all six
    // stored POIs appear in the "no admin" lines counted below.
    EXPECT_TRUE(aral.m_administrative.isNull());
    EXPECT_FALSE(aral.m_virtual);
    EXPECT_FALSE(aral.m_sourceIDPresent);
    EXPECT_EQ(aral.m_postalCode, "");
    EXPECT_FALSE(aral.m_cluster.isNull()); // clustered with the others by the POI step

    EXPECT_EQ(pois["Hotel Ibis Muenchen"].m_type, 1200);
    EXPECT_EQ(pois["Hotel Ibis Muenchen"].m_edge, bcEdge);
    EXPECT_FALSE(pois["Hotel Ibis Muenchen"].m_nationalImportance);
    EXPECT_EQ(pois["Autohaus Bayern"].m_type, 2455);
    EXPECT_EQ(pois["Autohaus Bayern"].m_edge, bdEdge);
    EXPECT_EQ(pois["Zum Burger"].m_type, 1741); // no brand matched: food type 9
    EXPECT_EQ(pois["Zum Burger"].m_edge, bcEdge);
    // No routing edge: the street name stays, an empty one without "6T".
    EXPECT_EQ(pois["Werkstatt Feld"].m_type, 16);
    EXPECT_TRUE(pois["Werkstatt Feld"].m_edge.isNull());
    EXPECT_EQ(pois["Werkstatt Feld"].m_streetName, "Feldweg");
    EXPECT_EQ(pois["Werkstatt Feld"].m_countryCode, 49);
    EXPECT_TRUE(pois["Werkstatt Ohne Strasse"].m_edge.isNull());
    EXPECT_EQ(pois["Werkstatt Ohne Strasse"].m_streetName, "");

    EXPECT_EQ(log.Count("POI has no admin (type=1001, name=Aral Tankstelle, city=Muenchen)"), 1);
    EXPECT_EQ(int(log.StartingWith("POI has no admin (").size()), 6);
    EXPECT_EQ(log.Count("POI without 1022 Relationship " + std::to_string(PointId(alone)) + "."), 1);
    // The unusable country code leaves two traces: this line for the road, then the "without 1022
    // Relationship" line for the POI. Together with the point that has no road, that makes two of
    // the latter.
    EXPECT_EQ(log.Count("not exact one country code for LF (feature ID = " +
                        std::to_string(b.EditLine(fg).m_combinedLineFeatureId) + ", country code = XXX)"),
              1);
    EXPECT_EQ(log.Count("POI without 1022 Relationship " + std::to_string(PointId(abroad)) + "."), 1);
    EXPECT_EQ(int(log.StartingWith("POI without 1022 Relationship").size()), 2);
    EXPECT_TRUE(log.Contains("... importing GDF"));
    EXPECT_TRUE(log.Contains("6 real POIs and 0 virtual POIs"));
}

// Relationships 1022 of another shape are reported and skipped; a point that is not a single
// point is reported and placed at its first corner.
TEST_F(TeleAtlasPoiTest, MisshapenInputIsReportedAndSkipped)
{
    Junction("A", 0, 3000);
    Junction("B", 1000, 3000);
    const auto ab = Road("A", "B", "DEU", "Hauptstrasse");
    const auto three = Poi(7311, 100, 3000, {TAField::Name("ON", "Three parts", "GER")}, {});
    // The POI is made with an empty road list, so this three-part relationship is the only one it
    // has and nothing else can rescue it. The next two POIs follow the same pattern.
    b.Relationship(1022, {GDFBuilder::Part(ab), GDFBuilder::Part(three), GDFBuilder::Part(points["A"])});
    const auto reversed = Poi(7311, 200, 3000, {TAField::Name("ON", "Point first", "GER")}, {});
    b.Relationship(1022, {GDFBuilder::Part(reversed), GDFBuilder::Part(ab)});
    const auto twoLines = Poi(7311, 300, 3000, {TAField::Name("ON", "Two lines", "GER")}, {});
    b.Relationship(1022, {GDFBuilder::Part(ab), GDFBuilder::Part(ab)});
    // Both parts of the relationship are the road, so nothing links it to the POI. It is therefore
    // added to the point's list by hand; back() on the road's list is the relationship made just
    // above, so no other may be created in between.
    b.EditPoint(twoLines).m_usedInRelationship.push_back(b.EditLine(ab).m_usedInRelationship.back());
    // A wrong relationship and then a good one: the good one counts.
    const auto mixed = Poi(7311, 400, 3000, {TAField::Name("ON", "Mixed", "GER")}, {});
    b.Relationship(1022, {GDFBuilder::Part(mixed), GDFBuilder::Part(ab)});
    b.Relationship(1022, {GDFBuilder::Part(ab), GDFBuilder::Part(mixed)});
    const auto wide = Poi(7311, 500, 3000, {TAField::Name("ON", "Wide", "GER")}, {ab});
    // The rectangle is 10 wide and 5 high instead of a single point. The import is expected to use
    // its first corner, (500, 3000), as the position.
    b.EditPoint(wide).m_rect = dbRectangle(500, 3000, 510, 3005);

    AllLog log;
    Asserts asserts;
    Import(false);
    ASSERT_TRUE(ok);
    std::map<std::string, DbPOI> pois = Pois();
    EXPECT_EQ(pois.size(), 2u);
    EXPECT_EQ(pois.count("Mixed"), 1u);
    ASSERT_EQ(pois.count("Wide"), 1u);
    EXPECT_EQ(pois["Wide"].m_position.m_x, 500);
    EXPECT_EQ(pois["Wide"].m_position.m_y, 3000);
    // The three POIs whose only relationship is misshapen end up here. "Mixed" does not, because
    // its second relationship is good.
    EXPECT_EQ(int(log.StartingWith("POI without 1022 Relationship").size()), 3);
    // The four bad relationships give one report each: the two with the point first are the pair
    // under 162, the three-part and the two-line ones account for 161 and 163. "Wide" adds 96 and
    // 97, which makes the total of six.
    EXPECT_EQ(log.Count(Asserts::Text("POIHandlerFDTA", 161)), 1);
    EXPECT_EQ(log.Count(Asserts::Text("POIHandlerFDTA", 162)), 2);
    EXPECT_EQ(log.Count(Asserts::Text("POIHandlerFDTA", 163)), 1);
    EXPECT_EQ(log.Count(Asserts::Text("POIHandlerFDTA", 96)), 1);
    EXPECT_EQ(log.Count(Asserts::Text("POIHandlerFDTA", 97)), 1);
    EXPECT_EQ(asserts.Count(), 6u);
}

// The rectangle covers x from -10 to 500 and y from 2000 to 4000, so the point at x = 100 is read
// and the one at x = 900 is not. Their common road runs on to x = 1000, outside the rectangle, and
// West is still imported with it.
TEST_F(TeleAtlasPoiTest, ImportRectangleLimitsThePointsRead)
{
    Junction("A", 0, 3000);
    Junction("B", 1000, 3000);
    const auto ab = Road("A", "B", "DEU", "Hauptstrasse");
    Poi(7311, 100, 3000, {TAField::Name("ON", "West", "GER")}, {ab});
    Poi(7311, 900, 3000, {TAField::Name("ON", "East", "GER")}, {ab});
    settings.m_useImportRect = true;
    settings.m_importRect = dbRectangle(-10, 2000, 500, 4000);
    Import(false);
    ASSERT_TRUE(ok);
    std::map<std::string, DbPOI> pois = Pois();
    ASSERT_EQ(pois.size(), 1u);
    EXPECT_EQ(pois.begin()->first, "West");
}

// The American scenario: Main Street A-B lies in Springfield, Cedar Lane B-C in no locality,
// Chatham Road C-D in Chatham (a locality of a ten-digit name id).
TEST_F(TeleAtlasPoiTest, UsPoisGetTheirLocalityAdministrative)
{
    const TeleAtlasLayer::American us = ta.MakeAmerican();
    Junction("A", 0, 6000);
    Junction("B", 1000, 6000);
    Junction("C", 2000, 6000);
    const auto ab = Road("A", "B", "USA", "Main Street", 4110, {TAField::Text("5M", "62701")});
    const auto bc = Road("B", "C", "USA", "Cedar Lane");
    Junction("D", 3000, 6000);
    const auto cd = Road("C", "D", "USA", "Chatham Road", 4110, {TAField::Text("5M", "62629")});
    const auto centre = b.Point(7379, {b.Node(2500, 500)}, {ta.Run({TAField::Name("ON", "Chatham", "ENG")})});
    // The centre point links the Chatham locality to Sangamon: it is tied to the county by
    // relationship 1006 and set as the locality's city centre below. The key 840;17;167;890 takes
    // its first three parts from that county.
    b.Relationship(1006, {GDFBuilder::Part(us.sangamon), GDFBuilder::Part(centre)});
    const auto chathamLocality = b.Locality(1234567890, "Chatham", "ENG", "USA");
    b.EditLocality(chathamLocality).m_cityCentre = centre;
    b.AddLocalityReference(cd, chathamLocality, 'B');
    Poi(7314, 2500, 6010, {TAField::Name("ON", "Chatham Motel", "ENG")}, {cd});
    // Only Main Street and Chatham Road get a locality reference. Cedar Lane has none, so its key
    // is empty and its POI stays without an administrative.
    b.AddLocalityReference(ab, us.springfield, 'B');
    Poi(7311, 500, 6010, {TAField::Name("ON", "Main Street Gas", "ENG"), TAField::Name("BN", "Chevron", "ENG")}, {ab});
    Poi(7311, 1500, 6010, {TAField::Name("ON", "Cedar Gas", "ENG")}, {bc});

    AllLog log;
    Import();
    ASSERT_TRUE(ok);
    std::map<std::string, DbPOI> pois = Pois();
    ASSERT_EQ(pois.size(), 3u);
    // Springfield (name id 12345670012: 12 from the seventh digit on) below Sangamon (840;17;167).
    dbCursor<DbAdministrative> springfield;
    // Exactly one record must carry the key, otherwise the comparison with currentRef() would
    // depend on which one the cursor stands on.
    ASSERT_EQ(springfield.select(dbQuery("m_officialCodeHierarchy=", std::string("840;17;167;12"))), 1);
    EXPECT_EQ(pois["Main Street Gas"].m_administrative, springfield.currentRef());
    EXPECT_EQ(pois["Main Street Gas"].m_type, 1022);
    EXPECT_EQ(pois["Main Street Gas"].m_countryCode, 100);
    EXPECT_EQ(USPOIAdminHandlerFDTA::LocalityKeyOfLine(ab), "840;17;167;12");
    EXPECT_EQ(USPOIAdminHandlerFDTA::LocalityKeyOfLine(bc), "");
    // A ten-digit name id: the number from the seventh digit on.
    EXPECT_EQ(USPOIAdminHandlerFDTA::LocalityKeyOfLine(cd), "840;17;167;890");
    dbCursor<DbAdministrative> chatham;
    ASSERT_EQ(chatham.select(dbQuery("m_officialCodeHierarchy=", std::string("840;17;167;890"))), 1);
    EXPECT_EQ(pois["Chatham Motel"].m_administrative, chatham.currentRef());
    // The name matches no hotel brand, so the type is the fallback 5. In the same way the POI on
    // Cedar Lane falls back to 34, the petrol station type seen in the log line below.
    EXPECT_EQ(pois["Chatham Motel"].m_type, 5);
    EXPECT_TRUE(pois["Cedar Gas"].m_administrative.isNull());
    EXPECT_EQ(log.Count("POI has no admin (type=34, name=Cedar Gas, city=)"), 1);
    EXPECT_EQ(int(log.StartingWith("POI has no admin (").size()), 1);
}

// Calls the handlers directly, without the import steps. The administrative records are inserted
// one at a time, so the same point is looked up with no match, one match and two matches.
TEST_F(TeleAtlasPoiTest, AdministrativeHandlersByCountry)
{
    const TeleAtlasLayer::American us = ta.MakeAmerican();
    Junction("A", 0, 6000);
    Junction("B", 1000, 6000);
    const auto ab = Road("A", "B", "USA", "Main Street", 4110, {TAField::Text("5M", "62701")});
    b.AddLocalityReference(ab, us.springfield, 'B');
    const auto gas = Poi(7311, 500, 6010, {TAField::Name("ON", "Gas", "ENG")}, {ab});
    OpenGdf(b, {1});
    const DbPointFeature point = b.EditPoint(gas);

    const struct {
        uint8_t country;
        bool us;
    } handlers[] = {{10, true}, {100, true}, {210, true}, {49, false}, {33, false}, {0, false}, {200, false}};
    for (const auto& h : handlers) {
        std::unique_ptr<POIAdminHandlerFI> handler(CreatePOIAdminHandlerFDTA(h.country));
        EXPECT_EQ(dynamic_cast<USPOIAdminHandlerFDTA*>(handler.get()) != nullptr, h.us) << int(h.country);
        // Checked for every country, the US ones included: the US handler is itself a kind of
        // default handler, so this cast alone would not tell the two apart.
        EXPECT_NE(dynamic_cast<DefaultPOIAdminHandlerFDTA*>(handler.get()), nullptr);
    }
    // The default handler sets nothing, whatever the point's road.
    {
        DefaultPOIAdminHandlerFDTA handler;
        DbPOI poi;
        Asserts asserts;
        // The point lies on a road with a valid locality key, so an unset administrative shows
        // that the default handler does not look at the road at all.
        handler.AssignAdministrativeFromFeature(poi, point);
        EXPECT_TRUE(poi.m_administrative.isNull());
        EXPECT_EQ(asserts.Count(), 0u);
    }
    // No administrative under the key: reported, none set.
    USPOIAdminHandlerFDTA handler;
    {
        DbPOI poi;
        Asserts asserts;
        handler.AssignAdministrativeFromFeature(poi, point);
        EXPECT_TRUE(poi.m_administrative.isNull());
        EXPECT_EQ(asserts.Count(), 1u);
        // The same check, 104, reports here with no match and again further down with two, because
        // it wants exactly one. Only the outcome differs: nothing is set here, the first record
        // there.
        EXPECT_EQ(Asserts::Last(), Asserts::Text("USPOIAdminHandlerFDTA", 104));
    }
    // Two administratives under the key: reported, the first taken.
    DbAdministrative record;
    // This is the key of the road under the point, so from here on the handler's lookup finds a
    // record.
    record.m_officialCodeHierarchy = "840;17;167;12";
    const dbReference<DbAdministrative> first = insert(record);
    {
        DbPOI poi;
        Asserts asserts;
        handler.AssignAdministrativeFromFeature(poi, point);
        EXPECT_EQ(poi.m_administrative, first);
        EXPECT_EQ(asserts.Count(), 0u);
    }
    insert(record);
    {
        DbPOI poi;
        Asserts asserts;
        handler.AssignAdministrativeFromFeature(poi, point);
        EXPECT_EQ(poi.m_administrative, first);
        EXPECT_EQ(asserts.Count(), 1u);
        EXPECT_EQ(Asserts::Last(), Asserts::Text("USPOIAdminHandlerFDTA", 104));
    }
}

// A GDF POI import that fails ends the POI step with its "ERROR:" line: the POI files are not read
// and nothing is clustered.
TEST_F(TeleAtlasPoiTest, AFailedGdfImportFailsThePoiStep)
{
    Junction("A", 0, 3000);
    Junction("B", 1000, 3000);
    const auto ab = Road("A", "B", "DEU", "Hauptstrasse");
    Poi(7311, 100, 3000, {TAField::Name("ON", "Aral", "GER")}, {ab});
    OpenGdf(b, {1});
    // The cluster database is gone.
    ProDatabase::Cluster().close();
    settings.SetGdfDatabaseName(MrString::FromUtf8(gdfPath));
    settings.m_importGdfPois = true;
    ImportFileSettings file;
    // The file is never created. Any attempt to read it shows up as a "Validation Failed!" line,
    // which is how the test tells whether the step got as far as the POI files.
    file.m_fileName = MrString::FromUtf8(dir + "/missing.csv");
    VyArray<ImportFileSettings> files;
    files.Add(file);

    AllLog log;
    POIHandlerFDTA handler;
    handler.SetClusterDbConfig(&settings);
    handler.SetImportFiles(files);
    EXPECT_FALSE(handler.Run());
    const std::vector<std::string> errors = log.StartingWith("ERROR: The GDF POIs cannot be imported: ");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(log.StartingWith("Validation").empty()); // the file was not looked at
    EXPECT_TRUE(log.StartingWith("Creating POI Cluster").empty());

    // The switch off: no GDF import, and the step goes on to the file (which fails on its own).
    AllLog second;
    settings.m_importGdfPois = false;
    EXPECT_FALSE(handler.Run());
    EXPECT_TRUE(second.StartingWith("ERROR: The GDF POIs cannot be imported").empty());
    EXPECT_FALSE(second.StartingWith("Validation Failed!").empty());
}

TEST_F(TeleAtlasPoiTest, PoiFilePoisAreClusteredWhateverTheZonesOfTheGdfDatabase)
{
    // The POIs of a POI file are in zone 1; the GDF database beside it has North American zones only.
    OpenGdf(b, {50, 51});
    const std::string csv = dir + "/pois.csv";
    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // file is complete before the handler opens it. Header and rows have fourteen columns, most of
    // them left empty.
    std::ofstream(csv) << "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;"
                          "NationalImportance;SourceID;ExtentionContentType;ExtentionContent\n"
                          "USA;5000;Radar;;;;;-89.6;39.8;;0;;;\nUSA;5000;Camera;;;;;-89.7;39.7;;0;;;\n";
    settings.SetGdfDatabaseName(MrString::FromUtf8(gdfPath));
    // With the GDF import off, the two records found below can only come from the file.
    settings.m_importGdfPois = false;
    VyArray<ImportFileSettings> files;
    files.Add(ImportFileSettings(MrString::FromUtf8(csv)));
    settings.SetImportFiles(files);

    AllLog log;
    POIHandlerFDTA handler;
    handler.SetClusterDbConfig(&settings);
    handler.SetImportFiles(files);
    ASSERT_TRUE(handler.Run());
    std::map<std::string, DbPOI> pois = Pois();
    ASSERT_EQ(pois.size(), 2u);
    for (const auto& [name, poi] : pois) {
        SCOPED_TRACE(name);
        EXPECT_EQ(poi.m_exportZone, 1);
        EXPECT_FALSE(poi.m_cluster.isNull()); // else the POI block leaves it out
    }
}

// Needs no database, hence no fixture. The handler goes back through the factory that created it
// instead of being deleted here.
TEST(TeleAtlasPoiFactory, CreatesTheTeleAtlasPoiHandler)
{
    HandlerFactoryFDTA factory;
    POIHandlerFI* handler = factory.CreatePOIHandler();
    EXPECT_NE(dynamic_cast<POIHandlerFDTA*>(handler), nullptr);
    factory.ReleasePOIHandler(handler);
}

} // namespace

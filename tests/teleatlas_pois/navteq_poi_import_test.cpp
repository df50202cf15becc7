// The Navteq POI import: the POI administrative handlers on hand-made hierarchies (both handlers,
// both orders of the relationships), and the import of builder-made Navteq data through the
// compiler driver's steps (routing, geocoding, POIs) with the log lines and assertion reports.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "ImportFD/ImportFDNT/POIFDNT/POIAdminHandlerFDNT.h"
#include "ImportFD/ImportFDNT/POIFDNT/POIHandlerFDNT.h"
#include "tests/navteq_geocoding/AdminTree.h"
#include "tests/navteq_geocoding/NavteqGeocodingTest.h"

namespace {

typedef AdminTree::AdminRef AdminRef;

class NavteqPoiTest : public NavteqGeocodingTest, public AdminTree {
protected:
    using AdminTree::Load;

    void SetUp() override
    {
        NavteqGeocodingTest::SetUp();
        AddCountry(100, "USA");
    }

    struct Step {
        Step(const AdminRef& a, bool s = false, bool alt = false,
             const dbReference<DbAreaFeature>& feature = dbReference<DbAreaFeature>())
            : administrative(a), secondary(s), alternative(alt), area(feature)
        {
        }
        AdminRef administrative;
        bool secondary;
        bool alternative;
        dbReference<DbAreaFeature> area; // the area cursor's feature (US handler)
    };
    // The handler's decisions for one POI over the steps: the POI's administrative and the
    // administratives of its virtual POIs, in order (records the import stores later: the handler
    // itself stores none).
    struct Outcome {
        AdminRef administrative;
        std::vector<AdminRef> virtuals;
    };
    static Outcome Assign(POIAdminHandlerFI& handler, const std::vector<Step>& steps,
                          const DbPointFeature* point = nullptr)
    {
        DbPOI poi;
        VirtualPOIs virtualPOIs;
        const int stored = dbCursor<DbPOI>().select();
        for (const Step& s : steps) {
            dbCursor<DbAreaFeature> area;
            if (!s.area.isNull())
                area.at(s.area);
            handler.AssignAdministrative(poi, s.administrative, virtualPOIs, s.secondary, point, s.alternative, area);
        }
        EXPECT_EQ(dbCursor<DbPOI>().select(), stored);
        Outcome out;
        out.administrative = poi.m_administrative;
        for (const DbPOI& record : virtualPOIs) {
            EXPECT_TRUE(record.m_virtual);
            EXPECT_EQ(record.m_position, DbAdministrative::GetRectCenter(record.m_administrative));
            out.virtuals.push_back(record.m_administrative);
        }
        return out;
    }
    static void Rect(const AdminRef& ref, int32_t x, int32_t y)
    {
        Edit(ref, [&](DbAdministrative& a) { a.m_rect = dbRectangle(x, y, x + 100, y + 200); });
    }

    // Navteq data of the German and American scenarios (NavteqLayer.h) with roads in Muenchen,
    // Muenchen Stadt (80802), Schwabing (80801) and San Francisco.
    struct Scenario {
        NavteqLayer::German de;
        NavteqLayer::American us;
        dbReference<DbLineFeature> marienplatz, schwabinger, market;
        dbReference<DbAreaFeature> haidhausen;
    };
    Scenario MakeScenario()
    {
        Scenario s;
        s.de = nt.MakeGerman();
        s.us = nt.MakeAmerican();
        s.marienplatz = nt.Road("DEU", {s.de.muenchen, s.de.muenchenStadt, s.de.district80802},
                                {nt.OfficialName("Marienplatz", "GER")});
        s.schwabinger = nt.Road("DEU", {s.de.muenchen, s.de.muenchenStadt, s.de.schwabing, s.de.district80801},
                                {nt.OfficialName("Schwabinger Strasse", "GER")});
        s.market = nt.Road("USA", {s.us.sanFrancisco, s.us.sanFranciscoCity, s.us.district94103},
                           {nt.OfficialName("Market Street")});
        for (const auto& road : {s.marienplatz, s.schwabinger, s.market, s.de.leopoldstrasse}) {
            DbLineFeature& l = b.EditLine(road);
            l.m_generalAttributes.m_functionalRoadClass = 4;
            l.m_generalAttributes.m_formOfWay = 3;
            l.m_generalAttributes.m_speedCategory = 3;
            l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
            l.m_exportZone = 1;
        }
        b.EditComplex(s.de.country).m_segAttributeList.push_back(nt.Run({NavteqLayer::Text("+U", "KPH")}));
        b.EditComplex(s.us.country).m_segAttributeList.push_back(nt.Run({NavteqLayer::Text("+U", "MPH")}));
        // A built-up area of Muenchen without roads: no administrative of its own.
        s.haidhausen = nt.Area(3110, "9162000002", "Haidhausen", "GER");
        nt.Relate(1007, GDFBuilder::Part(s.haidhausen), GDFBuilder::Part(s.de.muenchen));
        return s;
    }
    // A POI point feature of the class with its fields, in export zone 1; each relationship given
    // by its code, part and whether it carries "&V" 1.
    struct Use {
        uint16_t code;
        DbFeaturePart part;
        bool secondary = false;
    };
    dbReference<DbPointFeature> Poi(int32_t featureClass, int32_t x, int32_t y,
                                    const std::vector<DbSegAttributeField>& fields, const std::vector<Use>& uses)
    {
        const auto p = b.Point(featureClass, {b.Node(x, y)}, {nt.Run(fields)});
        b.EditPoint(p).m_exportZone = 1;
        for (const Use& u : uses) {
            std::vector<dbReference<DbSegmentedAttribute>> attributes;
            if (u.secondary)
                attributes.push_back(nt.Run({NavteqLayer::Int("&V", 1)}));
            b.Relationship(u.code, {u.part, GDFBuilder::Part(p)}, attributes);
        }
        return p;
    }
    std::map<std::string, std::vector<DbPOI>> PoisByName()
    {
        std::map<std::string, std::vector<DbPOI>> out;
        dbCursor<DbPOI> c;
        if (c.select() > 0)
            do
                out[c->m_officialName].push_back(*c.get());
            while (c.next());
        return out;
    }
};

// Deutschland > Bayern > Haar (order-8, code 5) with its built-up administrative B5; Muenchen
// (order-8, code 9) with Trudering (code 7, B7 "Trudering") and Muenchen Stadt (code 8, named
// "Muenchen", B8 "Muenchen"); the alternative area Isartal directly below Bayern.
TEST_F(NavteqPoiTest, DefaultHandlerDecisions)
{
    const AdminRef de = Country("Deutschland", 49, "276");
    const AdminRef by = Area(de, "276;09", "Bayern");
    const AdminRef haar = Area(by, "276;09;5", "Haar", Order8);
    const AdminRef b5 = Area(by, "276;09;-2147483643", "Haar", Alternative);
    const AdminRef muc = Area(by, "276;09;9", "Muenchen", Order8);
    const AdminRef trudering = Area(muc, "276;09;9;7", "Trudering");
    Area(muc, "276;09;9;8", "Muenchen"); // Muenchen Stadt
    const AdminRef b7 = Area(by, "276;09;-2147483641", "Trudering", Alternative);
    const AdminRef b8 = Area(by, "276;09;-2147483640", "Muenchen", Alternative);
    const AdminRef isartal = Area(by, "276;09;-2147483642", "Isartal", Alternative);
    Rect(b5, 1000, 2000);
    Rect(isartal, -500, 300);
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool anonymousMuenchen;
        AdminRef administrative;
        std::vector<AdminRef> virtuals;
        bool twoReal;
    } cases[] = {
        {"an order-8 area: its built-up administrative joins", {{haar}}, false, haar, {b5}, false},
        {"two real areas: the second is logged", {{haar}, {muc}}, false, haar, {b5}, true},
        {"\"&V\" on an area without order-8 relation, twice",
         {{isartal, true}, {isartal, true}},
         false,
         {},
         {isartal},
         false},
        {"\"&V\" on an order-8 area: the built-up administrative of its child named like it",
         {{muc, true}},
         false,
         {},
         {b8},
         false},
        {"an alternative area, then a visible one",
         {{isartal, false, true}, {trudering}},
         false,
         trudering,
         {isartal},
         false},
        {"a visible area, then an alternative one",
         {{trudering}, {isartal, false, true}},
         false,
         trudering,
         {b7, isartal},
         false},
        {"an area below an anonymous order-8 area", {{trudering}}, true, trudering, {b7, b8}, false},
    };
    DbPointFeature point;
    point.m_combinedPointFeatureId = 4711;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Edit(muc, [&](DbAdministrative& a) { a.m_isAnonymouse = c.anonymousMuenchen; });
        AllLog log;
        Asserts asserts;
        DefaultPOIAdminHandler handler;
        const Outcome out = Assign(handler, c.steps, &point);
        EXPECT_EQ(out.administrative, c.administrative);
        EXPECT_EQ(out.virtuals, c.virtuals);
        EXPECT_EQ(log.Contains("Warning: POI (PF 4711) has >1 real administratives!"), c.twoReal);
        EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
    }
}

// United States > California > San Francisco (order-8) with the place Daly City (code 17) and the
// anonymous place Colma (code 18) whose alternative lies below the state; the alternative area of
// Daly City's code. The area cursor stands on a feature of the class each step names.
TEST_F(NavteqPoiTest, USHandlerDecisions)
{
    const auto builtUp = nt.Area(3110, "17", "Daly City");
    const auto named = nt.Area(3120, "17", "Daly City");
    const auto order8 = nt.Area(1119, "075", "San Francisco");
    const auto district = nt.PostalDistrict("94014");
    OpenGdf(b, {1});
    const AdminRef us = Country("United States", 100, "840");
    const AdminRef ca = Area(us, "840;06", "California");
    const AdminRef sf = Area(ca, "840;06;075", "San Francisco", Order8);
    const AdminRef daly = Area(sf, "840;06;075;17", "Daly City");
    const AdminRef colma = Area(sf, "840;06;075;18", "Colma");
    Edit(colma, [](DbAdministrative& a) { a.m_isAnonymouse = true; });
    const AdminRef dalyAlternative = Area(ca, "840;06;-2147483631", "Daly City", Alternative);
    const AdminRef colmaAlternative = Area(ca, "840;06;-2147483630", "Colma", Alternative);
    struct Case {
        const char* what;
        std::vector<Step> steps;
        AdminRef administrative;
        std::vector<AdminRef> virtuals;
        int assertionLine; // 0: none
    } cases[] = {
        {"order-8 area, then built-up area", {{sf, false, false, order8}, {daly, false, false, builtUp}}, daly, {}, 0},
        {"named area, then built-up area",
         {{dalyAlternative, false, true, named}, {daly, false, false, builtUp}},
         daly,
         {dalyAlternative},
         0},
        {"built-up area, then order-8 area", {{daly, false, false, builtUp}, {sf, false, false, order8}}, daly, {}, 0},
        {"built-up area, then named area",
         {{daly, false, false, builtUp}, {dalyAlternative, false, true, named}},
         daly,
         {dalyAlternative},
         0},
        {"an anonymous built-up area gives way to its alternative",
         {{colma, false, false, builtUp}},
         colmaAlternative,
         {},
         0},
        {"\"&V\" twice", {{sf, true, false, order8}, {sf, true, false, order8}}, {}, {sf}, 0},
        {"another class", {{sf, false, false, district}}, {}, {}, 0},
        {"two built-up areas",
         {{daly, false, false, builtUp}, {colma, false, false, builtUp}},
         colmaAlternative,
         {},
         67},
        {"a named area that is no alternative", {{daly, false, false, named}}, daly, {}, 103},
        {"two order-8 areas", {{sf, false, false, order8}, {sf, false, false, order8}}, sf, {}, 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asserts asserts;
        USPOIAdminHandler handler;
        const Outcome out = Assign(handler, c.steps);
        EXPECT_EQ(out.administrative, c.administrative);
        EXPECT_EQ(out.virtuals, c.virtuals);
        if (c.assertionLine == 0) {
            EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
        } else {
            EXPECT_EQ(asserts.Count(), 1u);
            EXPECT_EQ(Asserts::Last(), Asserts::Text("USPOIAdminHandler", c.assertionLine));
        }
    }
}

// The alternative of an anonymous place with hierarchy c0;c1;c2;c3 and own code 17: c0;c1;N, then
// c0;N, N = 17 with bit 31 set.
TEST_F(NavteqPoiTest, AlternativeOfAnAnonymousPlace)
{
    const AdminRef us = Country("United States", 100, "840");
    const AdminRef ca = Area(us, "840;06", "California");
    const AdminRef sf = Area(ca, "840;06;075", "San Francisco", Order8);
    const AdminRef place = Area(sf, "840;06;075;17", "Daly City");
    Edit(place, [](DbAdministrative& a) { a.m_isAnonymouse = true; });
    AdminRef found;
    EXPECT_FALSE(USPOIAdminHandler::FindAlternativeOfAnonymousArea(Load(place), found));
    const AdminRef belowCountry = Area(us, "840;-2147483631", "Daly City", Alternative);
    EXPECT_TRUE(USPOIAdminHandler::FindAlternativeOfAnonymousArea(Load(place), found));
    EXPECT_EQ(found, belowCountry);
    const AdminRef belowState = Area(ca, "840;06;-2147483631", "Daly City", Alternative);
    EXPECT_TRUE(USPOIAdminHandler::FindAlternativeOfAnonymousArea(Load(place), found));
    EXPECT_EQ(found, belowState);

    // A place of three codes is reported and has none; nothing reads past its codes.
    Asserts asserts;
    const AdminRef shortPlace = Area(sf, "840;06;18", "Colma");
    Edit(shortPlace, [](DbAdministrative& a) { a.m_isAnonymouse = true; });
    EXPECT_FALSE(USPOIAdminHandler::FindAlternativeOfAnonymousArea(Load(shortPlace), found));
    EXPECT_TRUE(found.isNull());
    EXPECT_EQ(Asserts::Last(), Asserts::Text("USPOIAdminHandler", 201));
    EXPECT_EQ(CreatePOIAdminHandlerFDNT(0), nullptr);
}

// The import through the driver: POIs tied to roads (1022) and areas (1006, 1016, 9906).
TEST_F(NavteqPoiTest, ImportOfNavteqPois)
{
    using P = GDFBuilder;
    const Scenario s = MakeScenario();
    const auto name = [&](const std::string& text) { return nt.Name("ON", text, "GER"); };
    // Only a road: edge and country, no administrative.
    Poi(7311, 2100, 5000, {name("ARAL"), NavteqLayer::Int("%C", 6), nt.Name("TL", "+49 (89) 12-34")},
        {{1022, P::Part(s.marienplatz)}});
    // A built-up area without administrative of its own: that of its order-8 area.
    Poi(7314, 2200, 5000, {name("HOTEL"), NavteqLayer::Int("%C", 973), NavteqLayer::Text("10", "12a")},
        {{1022, P::Part(s.marienplatz)}, {1016, P::Part(s.haidhausen)}});
    // Muenchen Stadt, and Schwabing by "&V": a virtual POI in Schwabing's alternative area.
    Poi(7315, 2300, 5000, {name("BURGER KING"), nt.Name("11", "Marienplatz")},
        {{1022, P::Part(s.marienplatz)}, {1016, P::Part(s.de.muenchenStadt)}, {1006, P::Part(s.de.schwabing), true}});
    // Muenchen first, then San Francisco: the German handler serves both.
    const auto twoCountries =
        Poi(9101, 2400, 5000, {name("TWO COUNTRIES")},
            {{1022, P::Part(s.marienplatz)}, {9906, P::Part(s.de.muenchen)}, {9906, P::Part(s.us.sanFrancisco)}});
    // An area without administrative (Dachau has no roads) names the POI's city.
    Poi(9101, 2500, 5000, {name("LOST")}, {{1022, P::Part(s.marienplatz)}, {1006, P::Part(s.de.dachau)}});
    // Misshapen relationships: reported and skipped.
    const auto odd = Poi(9101, 2600, 5000, {name("ODD")}, {{1006, P::Part(s.marienplatz)}});
    b.Relationship(1022, {P::Part(odd)});
    // A class without resolver.
    Poi(4120, 2700, 5000, {name("NO POI")}, {{1022, P::Part(s.marienplatz)}});

    AllLog log;
    Asserts asserts;
    Import(true, true);
    ASSERT_TRUE(ok);
    auto pois = PoisByName();
    EXPECT_EQ(pois.count("NO POI"), 0u);

    const DbPOI& aral = pois.at("ARAL").at(0);
    EXPECT_EQ(aral.m_type, 1001);
    EXPECT_FALSE(aral.m_edge.isNull());
    EXPECT_EQ(aral.m_countryCode, 49);
    EXPECT_TRUE(aral.m_administrative.isNull());
    EXPECT_EQ(aral.m_telephone, "+49891234");
    EXPECT_EQ(aral.m_streetName, ""); // the edge names the street
    EXPECT_TRUE(log.Contains("POI has no admin (type=1001, name=ARAL, city=)"));

    const DbPOI& hotel = pois.at("HOTEL").at(0);
    EXPECT_EQ(hotel.m_type, 1202);
    EXPECT_EQ(Load(hotel.m_administrative).m_officialCodeHierarchy, "276;09;9162000");
    EXPECT_EQ(hotel.m_houseNumber, "12a");

    const std::vector<DbPOI>& burger = pois.at("BURGER KING");
    ASSERT_EQ(burger.size(), 1u);
    EXPECT_EQ(burger[0].m_type, 1501);
    EXPECT_EQ(Load(burger[0].m_administrative).m_officialCodeHierarchy, "276;09;9162000;9162000001");
    dbCursor<DbPOI> virtuals;
    ASSERT_EQ(virtuals.select(dbQuery("m_virtual=", true)), 1);
    const DbPOI v = *virtuals.get();
    EXPECT_EQ(Load(v.m_administrative).m_officialCodeHierarchy, "276;09;-2147483643");
    EXPECT_EQ(Load(v.m_targetPOI).m_officialName, "BURGER KING");
    EXPECT_EQ(v.m_type, 1501);
    EXPECT_EQ(v.m_exportZone, 1);
    EXPECT_EQ(v.m_countryCode, 49);
    EXPECT_EQ(v.m_position, DbAdministrative::GetRectCenter(v.m_administrative));
    EXPECT_TRUE(v.m_officialName.empty());
    // Written once with the others, clustered: the virtual POI just before the POI it names.
    EXPECT_EQ(v.m_targetPOI.getOid(), virtuals.currentId() + 1);
    EXPECT_FALSE(v.m_cluster.isNull());
    for (const auto& [text, records] : pois)
        for (const DbPOI& p : records)
            EXPECT_FALSE(p.m_cluster.isNull()) << text;

    const DbPOI& two = pois.at("TWO COUNTRIES").at(0);
    EXPECT_EQ(Load(two.m_administrative).m_officialCodeHierarchy, "276;09;9162000");
    EXPECT_TRUE(log.Contains("Warning: POI (PF " + std::to_string(b.EditPoint(twoCountries).m_combinedPointFeatureId) +
                             ") has >1 real administratives!"))
        << "the German handler";

    EXPECT_TRUE(pois.at("LOST").at(0).m_administrative.isNull());
    EXPECT_TRUE(log.Contains("WARNING: Cannot find administrative Dachau (276;09;9174115) in cluster db (AF ID " +
                             std::to_string(b.EditArea(s.de.dachau).m_combinedAreaFeatureId) + ", FCC 1119) !"));
    EXPECT_TRUE(log.Contains("POI has no admin (type=2, name=LOST, city=Dachau)"));

    EXPECT_EQ(pois.at("ODD").size(), 1u);
    EXPECT_EQ(asserts.Count(), 2u) << Asserts::Last();
    EXPECT_TRUE(log.Contains("POI Statistics:"));
    EXPECT_TRUE(log.Contains("6 real POIs and 1 virtual POIs"));
}

// POIs in the same areas: the import keeps what an area gave the first of them, so each POI gets
// what it would get alone: administrative, handler of its country, virtual POIs; an area without
// administrative is looked up, logged and named again for every POI in it.
TEST_F(NavteqPoiTest, PoisSharingTheirAreas)
{
    using P = GDFBuilder;
    const Scenario s = MakeScenario();
    const auto name = [&](const std::string& text) { return nt.Name("ON", text, "GER"); };
    for (const char* text : {"STADT 1", "STADT 2", "STADT 3"})
        Poi(7315, 2300, 5000, {name(text)},
            {{1022, P::Part(s.marienplatz)}, {1016, P::Part(s.de.muenchenStadt)}, {1006, P::Part(s.de.schwabing), true}});
    for (const char* text : {"LOST 1", "LOST 2"})
        Poi(9101, 2500, 5000, {name(text)}, {{1022, P::Part(s.marienplatz)}, {1006, P::Part(s.de.dachau)}});
    for (const char* text : {"SF 1", "SF 2"})
        Poi(9101, 2600, 5000, {name(text)}, {{1022, P::Part(s.market)}, {9906, P::Part(s.us.sanFrancisco)}});
    // Muenchen first, then San Francisco, after both areas were met alone: the German handler
    // serves both, as for a POI whose areas are new.
    const auto twoCountries =
        Poi(9101, 2400, 5000, {name("TWO COUNTRIES")},
            {{1022, P::Part(s.marienplatz)}, {9906, P::Part(s.de.muenchen)}, {9906, P::Part(s.us.sanFrancisco)}});
    Poi(9101, 2400, 5000, {name("MUENCHEN")}, {{1022, P::Part(s.marienplatz)}, {9906, P::Part(s.de.muenchen)}});

    AllLog log;
    Asserts asserts;
    Import(true, true);
    ASSERT_TRUE(ok);
    auto pois = PoisByName();

    dbCursor<DbPOI> virtuals;
    ASSERT_EQ(virtuals.select(dbQuery("m_virtual=", true)), 3) << "one for each POI in Muenchen Stadt";
    std::map<std::string, int> targets;
    do {
        EXPECT_EQ(Load(virtuals->m_administrative).m_officialCodeHierarchy, "276;09;-2147483643");
        ++targets[Load(virtuals->m_targetPOI).m_officialName];
    } while (virtuals.next());
    EXPECT_EQ(targets, (std::map<std::string, int>{{"STADT 1", 1}, {"STADT 2", 1}, {"STADT 3", 1}}));
    for (const char* text : {"STADT 1", "STADT 2", "STADT 3"})
        EXPECT_EQ(Load(pois.at(text).at(0).m_administrative).m_officialCodeHierarchy, "276;09;9162000;9162000001")
            << text;

    for (const char* text : {"LOST 1", "LOST 2"}) {
        EXPECT_TRUE(pois.at(text).at(0).m_administrative.isNull()) << text;
        EXPECT_TRUE(log.Contains(std::string("POI has no admin (type=2, name=") + text + ", city=Dachau)")) << text;
    }
    EXPECT_EQ(log.Count("WARNING: Cannot find administrative Dachau (276;09;9174115) in cluster db (AF ID " +
                        std::to_string(b.EditArea(s.de.dachau).m_combinedAreaFeatureId) + ", FCC 1119) !"),
              2);

    const AdminRef sf1 = pois.at("SF 1").at(0).m_administrative, sf2 = pois.at("SF 2").at(0).m_administrative;
    ASSERT_FALSE(sf1.isNull());
    EXPECT_EQ(sf1, sf2);
    EXPECT_EQ(pois.at("SF 1").at(0).m_countryCode, pois.at("SF 2").at(0).m_countryCode);

    const DbPOI& two = pois.at("TWO COUNTRIES").at(0);
    EXPECT_EQ(Load(two.m_administrative).m_officialCodeHierarchy, "276;09;9162000");
    EXPECT_TRUE(log.Contains("Warning: POI (PF " + std::to_string(b.EditPoint(twoCountries).m_combinedPointFeatureId) +
                             ") has >1 real administratives!"));
    EXPECT_EQ(pois.at("MUENCHEN").at(0).m_administrative, two.m_administrative);
    EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
    EXPECT_TRUE(log.Contains("9 real POIs and 3 virtual POIs"));
}

} // namespace

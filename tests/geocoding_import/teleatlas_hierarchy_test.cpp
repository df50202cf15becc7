// The TeleAtlas administrative hierarchy on small GDF databases of the builder: city centres,
// the hierarchy build, the locality units of North-American road elements and the
// post-processing, with the reports each case expects.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"
#include "GeocodingTestDb.h"
#include "Import/GeocodingFI/NameWriterFI.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/AdministrativeHandlerFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/CityCentreFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/PostProcessingFDTA/AdministrativePostProcessorFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"

namespace {

// Fixture shared by the tests below. Features are first described through b and ta, then Open()
// makes them a database, and only after that do proxies and the handler read them. A feature added
// after Open() would come too late for the code under test. Tests with a table of cases start each
// case from empty databases.
class TeleAtlasHierarchyTest : public GeocodingDbTest {
public:
    // Besides the base set-up, the tests need these country rows: 100, 44 and 200 come back as
    // country ids in the expectations for the United States, Great Britain and the North-American
    // post-processing.
    void SetUp() override
    {
        GeocodingDbTest::SetUp();
        AddCountry(100, "USA");
        AddCountry(44, "GBR");
        AddCountry(200, "CAN");
        writer = std::make_unique<NameWriterFI>();
        handler = std::make_unique<AdministrativeHandlerFDTA>();
        // The handler gets a raw pointer, while the fixture stays the owner. The writer therefore
        // has to outlive the handler.
        handler->SetNameWriter(writer.get());
    }
    void TearDown() override
    {
        // The handler goes before the writer it was given a pointer to, and both go before the
        // base class takes its databases down.
        handler.reset();
        writer.reset();
        GeocodingDbTest::TearDown();
    }
    void Open() { OpenGdf(b, {1}); }
    // Fresh databases and builder for the next case of a table.
    void Restart()
    {
        // The test framework has already called SetUp() before the test body and calls TearDown()
        // after it, so this pair in the reverse order keeps the calls balanced. The builder is
        // assigned in place: b stays the same object, and ta, which was constructed on it, does
        // not have to be rebuilt.
        TearDown();
        b = GDFBuilder(GDFBuilder::TeleAtlas);
        SetUp();
    }

    // A city-centre point at (x, y) with its official names (and more fields).
    dbReference<DbPointFeature> Centre(int32_t x, int32_t y, const std::string& name, std::vector<TAField> more = {},
                                       int32_t featureClass = 7379)
    {
        // The name goes in front of the extra fields, so the run begins with "ON" whatever the
        // caller adds. The vector is taken by value, so the caller's own fields stay as they were.
        more.insert(more.begin(), TAField::Name("ON", name, "GER"));
        return b.Point(featureClass, {b.Node(x, y)}, {ta.Run(more)});
    }
    // A line feature over one edge of the two corners: its rectangle.
    dbReference<DbLineFeature> Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        return b.Line(4110, {{b.Edge(b.Node(x1, y1), b.Node(x2, y2)), 0}});
    }
    OfficialCodeHierarchy HierarchyOf(const dbReference<DbAreaFeature>& area)
    {
        // Needs an opened database. If the area cannot be selected the result is an empty
        // hierarchy, not a failure, so the mistake shows only in the caller's expectations.
        AreaFeatureProxyFDTA proxy;
        OfficialCodeHierarchy h;
        if (proxy.SelectAt(area) != nullptr)
            proxy.GetOfficialCodeHierarchy(h);
        return h;
    }
    static std::string HierarchyText(oid_t administrative)
    {
        // Reads the stored record, not a copy held by the handler. The id must be that of an
        // existing administrative, so callers test for 0 first.
        return Load(dbReference<DbAdministrative>(administrative)).m_officialCodeHierarchy;
    }
    static std::vector<std::string> Texts(const dbArray<dbReference<DbString>>& refs)
    {
        std::vector<std::string> out;
        for (const auto& r : refs)
            out.push_back(Load(r).m_text);
        return out;
    }
    // A selection without a query covers all records of the type, and its return value is their
    // number.
    template <class T> static int Count()
    {
        dbCursor<T> c;
        return c.select();
    }
    // A North-American path of the locality in the county, with its postal code.
    static SmallestUnitPathFIPtr LocalityPath(const dbReference<DbAreaFeature>& county,
                                              const dbReference<DbLocality>& locality, const char* zip,
                                              const std::vector<const char*>& subCodes = {})
    {
        // The new containers pass straight into smart pointers that own them. A null county gives
        // an empty first container, which is how the tests make a path that leads to no
        // administrative.
        auto* path = new SmallestUnitPathFDTA(
            AdministrativeContainerFIPtr(county.isNull() ? nullptr : new AdministrativeContainerFDTA(county)),
            AdministrativeContainerFIPtr(), AdministrativeContainerFIPtr());
        path->m_northAmerican = 1;
        path->m_locality = AdministrativeContainerFIPtr(new AdministrativeContainerFDTA(locality));
        CompositePostalInfoFDTA info;
        info.m_postalCode = GDFName(zip, "");
        // Sub-codes are kept apart from the postal code here. They are joined to it later: "62704"
        // with sub-code "1234" is expected as the zip "627041234".
        for (const char* s : subCodes)
            info.m_subCodes.Add(GDFName(s, ""));
        path->SetPostalInfo(info);
        return SmallestUnitPathFIPtr(path);
    }

    // b must be declared before ta, because members are initialised in the order of declaration
    // and ta is constructed from b.
    GDFBuilder b{GDFBuilder::TeleAtlas};
    TeleAtlasLayer ta{b};
    std::unique_ptr<NameWriterFI> writer;
    std::unique_ptr<AdministrativeHandlerFDTA> handler;
};

// ---- city centres -----------------------------------------------------------------------------

TEST_F(TeleAtlasHierarchyTest, CityCentres)
{
    // One row of the table. The build function sets exactly one of its two references, and the
    // test picks the area or the complex calculation by looking at which one is set.
    struct Case {
        const char* what;
        // Builds the feature (an area, or a complex feature when complexOut is set).
        std::function<void(TeleAtlasHierarchyTest&, dbReference<DbAreaFeature>&, dbReference<DbComplexFeature>&)> build;
        // The name handed to the calculation. It need not be the name of the feature itself, so a
        // row can decide which centre matches.
        const char* name;
        DbCoord point;
        bool valid, capital;
        // How often each of the three messages is expected for the feature of the row. An area
        // that has neither centres nor lines writes two of them, the complex feature only its own.
        int areaWithoutCentre, unable, unableComplex; // log lines
    };
    // The area is called "Ort", while the rows with centres ask for "B". A match in those rows can
    // therefore come only from the name passed in, not from the area's own name.
    const auto area = [](TeleAtlasHierarchyTest& t) {
        return t.b.Area(3110, {t.ta.NextFace()}, {t.ta.OfficialName("Ort", "GER")});
    };
    const std::vector<Case> cases = {
        {"the candidate of the area's name wins, with its capital flag",
         [area](TeleAtlasHierarchyTest& t, auto& a, auto&) {
             a = area(t);
             // Only the second centre is called "B" and only it carries the field "9E", here with
             // value 0. The expected capital flag of true shows that this value sets it.
             const auto first = t.Centre(10, 10, "A"), second = t.Centre(20, 20, "B", {TAField::Int("9E", 0)});
             t.b.Relationship(1016, {GDFBuilder::Part(a), GDFBuilder::Part(first), GDFBuilder::Part(second)});
         },
         "B", DbCoord(20, 20), true, true, 0, 0, 0},
        {"a later match replaces an earlier one; a second name counts too",
         [area](TeleAtlasHierarchyTest& t, auto& a, auto&) {
             // Both centres match "B", the first through relationship 1016 and the second through
             // 1029. The expected point is (30, 30), so the search goes on after a first match.
             // The second point also has "X" as its first name, so comparing just the first name
             // would leave (10, 10).
             a = area(t);
             const auto first = t.Centre(10, 10, "B");
             const auto second =
                 t.b.Point(8000, {t.b.Node(30, 30)},
                           {t.ta.Run({TAField::Name("ON", "X", "GER"), TAField::Name("ON", "B", "GER")})});
             t.b.Relationship(1016, {GDFBuilder::Part(a), GDFBuilder::Part(first)});
             t.b.Relationship(1029, {GDFBuilder::Part(a), GDFBuilder::Part(second)});
         },
         "B", DbCoord(30, 30), true, false, 0, 0, 0},
        {"no name matches: the first in code order 1016, 1006, 9502, 1029; the capital flag stays",
         [area](TeleAtlasHierarchyTest& t, auto& a, auto&) {
             a = area(t);
             // The 1029 relationship is written first, yet (40, 40) from 1006 is expected: the
             // order of the codes decides, not the order in the database. The centre at (40, 40)
             // has "9E" of 0 like the capital above, but without a matching name the flag stays
             // false.
             const auto late = t.Centre(10, 10, "A"), early = t.Centre(40, 40, "C", {TAField::Int("9E", 0)});
             // It has the wanted name and hangs on the same 1006 relationship. If its class were
             // accepted, the result would be (50, 50).
             const auto other = t.Centre(50, 50, "B", {}, 7321); // not a city centre
             t.b.Relationship(1029, {GDFBuilder::Part(a), GDFBuilder::Part(late)});
             t.b.Relationship(1006, {GDFBuilder::Part(a), GDFBuilder::Part(early), GDFBuilder::Part(other)});
         },
         "B", DbCoord(40, 40), true, false, 0, 0, 0},
        {"no city centre: the middle of the 1019 and 1011 lines",
         [area](TeleAtlasHierarchyTest& t, auto& a, auto&) {
             a = area(t);
             // The first two lines together span 0 to 30 on both axes, which gives the middle 15.
             // The third is attached through 1001, which must not count; with it the span would
             // reach 2000 and the middle would be 1000.
             const auto one = t.Line(0, 0, 10, 10), two = t.Line(20, 20, 30, 30), far = t.Line(1000, 1000, 2000, 2000);
             t.b.Relationship(1019, {GDFBuilder::Part(one), GDFBuilder::Part(a)});
             t.b.Relationship(1011, {GDFBuilder::Part(two), GDFBuilder::Part(a)});
             t.b.Relationship(1001, {GDFBuilder::Part(far), GDFBuilder::Part(a)});
         },
         "Ort", DbCoord(15, 15), true, false, 1, 0, 0},
        {"neither centres nor lines", [area](TeleAtlasHierarchyTest& t, auto& a, auto&) { a = area(t); }, "Ort",
         DbCoord(0, 0), false, false, 1, 1, 0},
        {"an order-8 complex feature takes its 1006 centres only",
         [](TeleAtlasHierarchyTest& t, auto&, auto& c) {
             // Both centres carry the wanted name. Since a later match replaces an earlier one for
             // areas, (70, 70) would show up here if the 1016 relationship were read for complex
             // features as well.
             c = t.b.Complex(1119, {}, {t.ta.OfficialName("Kreis", "GER")});
             const auto centre = t.Centre(60, 60, "Kreis"), other = t.Centre(70, 70, "Kreis");
             t.b.Relationship(1006, {GDFBuilder::Part(c), GDFBuilder::Part(centre)});
             t.b.Relationship(1016, {GDFBuilder::Part(c), GDFBuilder::Part(other)});
         },
         "Kreis", DbCoord(60, 60), true, false, 0, 0, 0},
        {"an order-8 complex feature without them has no centre, whatever its lines",
         [](TeleAtlasHierarchyTest& t, auto&, auto& c) {
             // For an area, the same line through 1019 would give the point (5, 5). A complex
             // feature has no such fallback and reports that it has no centre.
             c = t.b.Complex(1119, {}, {t.ta.OfficialName("Kreis", "GER")});
             t.b.Relationship(1019, {GDFBuilder::Part(t.Line(0, 0, 10, 10)), GDFBuilder::Part(c)});
         },
         "Kreis", DbCoord(0, 0), false, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        dbReference<DbAreaFeature> a;
        dbReference<DbComplexFeature> complex;
        c.build(*this, a, complex);
        Open();
        // Both stand after the set-up of the case and before the calculation, so the counts below
        // concern the calculation.
        AllLog log;
        Asserts asserts;
        // The start values differ from what a row without a centre expects: point and valid must
        // be overwritten with (0, 0) and false. The capital flag starts as false because the
        // calculation may leave it alone when no name matches.
        DbCoord point(-1, -1);
        bool valid = true, capital = false;
        std::string id;
        if (!a.isNull()) {
            AreaFeatureProxyFDTA proxy;
            // A fatal check, since the calculation works on the selected feature and would have
            // nothing to work on.
            ASSERT_NE(proxy.SelectAt(a), nullptr);
            CalculateAreaCityCentre(point, proxy, c.name, valid, capital);
            id = std::to_string(a.getOid());
        } else {
            ComplexFeatureProxyFDTA proxy;
            ASSERT_NE(proxy.SelectAt(complex), nullptr);
            CalculateComplexCityCentre(point, proxy, c.name, valid, capital);
            id = std::to_string(complex.getOid());
        }
        EXPECT_EQ(point, c.point);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(capital, c.capital);
        // The id is part of the compared text, so a message about another feature does not count.
        // All three messages are checked in every row, which also catches the area's message for a
        // complex feature and the other way round.
        EXPECT_EQ(log.Count("Area without 7379 city centre: id(" + id + "), fc(3110)"), c.areaWithoutCentre);
        EXPECT_EQ(log.Count("Unable to calc city centre: id(" + id + "), fc(3110)"), c.unable);
        EXPECT_EQ(log.Count("Unable to calc city centre of complex Feature Order8: id(" + id + "), fc(1119)"),
                  c.unableComplex);
        EXPECT_EQ(asserts.Count(), 0u);
    }
}

// ---- the hierarchy build ----------------------------------------------------------------------

TEST_F(TeleAtlasHierarchyTest, SharedLevelsAreCreatedOnceAndACountryIsFoundByName)
{
    // Two cities of the same state, which is what makes levels 0 and 1 shared between the first
    // two builds.
    const TeleAtlasLayer::German de = ta.MakeGerman();
    // A second country feature of the same name (another code): its hierarchy reuses the country.
    const auto elsewhere = b.Area(1119, {ta.NextFace()}, {ta.Code("1000"), ta.OfficialName("Anderswo", "GER")});
    b.Complex(1111, {GDFBuilder::Part(elsewhere)},
              {ta.Run({TAField::Name("OC", "277", ""), TAField::Name("ON", "Deutschland", "GER")})}, "DEU");
    Open();
    AllLog log;
    Asserts asserts;
    // The order matters for the counts: the first build creates country, state and city, the
    // second only its city, and the third nothing, since it returns the administrative of the
    // first.
    const oid_t muenchen = handler->CreateAdministrative(HierarchyOf(de.muenchen));
    const oid_t freising = handler->CreateAdministrative(HierarchyOf(de.freising));
    const oid_t again = handler->CreateAdministrative(HierarchyOf(de.muenchen));
    EXPECT_EQ(HierarchyText(muenchen), "276;09;9162000");
    EXPECT_EQ(HierarchyText(freising), "276;09;9178124");
    EXPECT_EQ(again, muenchen);
    const DbAdministrative m = Load(dbReference<DbAdministrative>(muenchen));
    // Equal parent references prove that the state was reused and not created a second time with
    // the same text.
    EXPECT_EQ(m.m_parent, Load(dbReference<DbAdministrative>(freising)).m_parent);
    EXPECT_TRUE(m.IsOrder8());
    EXPECT_EQ(Texts(m.m_names), std::vector<std::string>{"Muenchen"});

    const oid_t other = handler->CreateAdministrative(HierarchyOf(elsewhere));
    const DbAdministrative o = Load(dbReference<DbAdministrative>(other));
    // The text is made of the feature's own codes and starts with 277, while the parent is the
    // existing country with the text "276". The text of a child therefore need not begin with the
    // text of its parent.
    EXPECT_EQ(o.m_officialCodeHierarchy, "277;1000");
    EXPECT_EQ(Load(o.m_parent).m_officialCodeHierarchy, "276");
    EXPECT_EQ(Count<DbCountry>(), 1);
    const auto levels = handler->GetLevelCounts();
    // The counters tell creations, not lookups. There is one country, two administratives on level
    // 1 ("276;09" and "277;1000") and two on level 2, the cities.
    EXPECT_EQ(std::vector<uint32_t>(levels.begin(), levels.end()), (std::vector<uint32_t>{1, 2, 2, 0, 0, 0}));
    EXPECT_EQ(log.Count("Country created: [276] Deutschland"), 1);
    EXPECT_EQ(log.Count("Administrative(1) created: [276 09] Bayern"), 1);
    EXPECT_EQ(log.Count("Administrative(1) created: [277 1000] Anderswo"), 1);
    EXPECT_EQ(asserts.Count(), 0u);
}

TEST_F(TeleAtlasHierarchyTest, CountriesAndLevels)
{
    // The features of a case, described before the database is written.
    struct Features {
        TeleAtlasLayer::German de;
        TeleAtlasLayer::British gb;
        TeleAtlasLayer::American us;
        dbReference<DbComplexFeature> country, state, kreis;
    };
    // One row: build describes the features before Open(), hierarchy composes the levels
    // afterwards, and the remaining members say what CreateAdministrative() must leave behind.
    struct Case {
        const char* what;
        std::function<void(TeleAtlasHierarchyTest&, Features&)> build;
        std::function<OfficialCodeHierarchy(TeleAtlasHierarchyTest&, Features&)> hierarchy;
        // An empty text stands for the result 0. Levels built before the failure stay in the
        // database and are listed in the next member.
        std::string result;                // hierarchy text of the result, "" for none
        std::vector<std::string> existing; // hierarchy texts that exist afterwards
        int countryId, speedUnit;
        // There are six counters, for levels 0 to 5. Levels 6 and 7 are still created, but they
        // change no counter.
        std::vector<uint32_t> levels;
        std::vector<std::string> logLines;
        std::string lastAssertion; // "" for none
        // Runs on the resulting administrative only, so it is skipped when there is none. It may
        // be null.
        std::function<void(const DbAdministrative&)> check;
    };
    const auto german = [](TeleAtlasHierarchyTest& t, Features& f) { f.de = t.ta.MakeGerman(); };
    // Makes a hierarchy of n levels without any feature behind them. Level 0 is the country, so n
    // of 7 ends at level 6 and n of 8 at level 7.
    const auto virtualLevels = [](int n) {
        return [n](TeleAtlasHierarchyTest&, Features&) {
            OfficialCodeHierarchy h;
            // Only this level carries a country id, 44. The levels below pass 0 and use the same
            // text as name and code.
            h.AppendVirtualLevel(VirtualAdministrative(44, GDFName("Great Britain", "ENG")), GDFName("9999", ""));
            for (int i = 1; i < n; ++i) {
                const std::string code = "L" + std::to_string(i);
                h.AppendVirtualLevel(VirtualAdministrative(0, GDFName(code.c_str(), "ENG")), GDFName(code.c_str(), ""));
            }
            return h;
        };
    };
    const std::vector<Case> cases = {
        {"a third level code beginning with $ gives none; levels 0 and 1 stay",
         german,
         [](TeleAtlasHierarchyTest& t, Features& f) {
             // The levels of a real city are copied one by one into a new hierarchy, so that only
             // the code of the last differs. The first two come from complex features and the
             // third from an area, hence the two append methods.
             const OfficialCodeHierarchy h = t.HierarchyOf(f.de.muenchen);
             OfficialCodeHierarchy out;
             out.AppendLevelB(h.GetRefB(0), h.GetCode(0));
             out.AppendLevelB(h.GetRefB(1), h.GetCode(1));
             // The dollar sign in front of the code is the only change. It stops the build at this
             // level with the result 0, after country and state have been created.
             out.AppendLevelA(h.GetRefA(2), GDFName("$9162000", ""));
             return out;
         },
         "",
         {"276", "276;09"},
         49,
         0,
         {1, 1, 0, 0, 0, 0},
         {},
         "",
         nullptr},
        {"a country of miles per hour",
         [](TeleAtlasHierarchyTest& t, Features& f) { f.us = t.ta.MakeAmerican(); },
         [](TeleAtlasHierarchyTest&, Features& f) {
             OfficialCodeHierarchy h;
             h.AppendLevelB(f.us.country, GDFName("840", ""));
             return h;
         },
         "840",
         {"840"},
         100,
         1,
         {1, 0, 0, 0, 0, 0},
         {"Country created: [840] United States"},
         "",
         [](const DbAdministrative& a) { EXPECT_FALSE(a.m_cityCenterValid); }},
        {"a country without unit: kilometres per hour after the proxy's line",
         [](TeleAtlasHierarchyTest& t, Features& f) {
             // No field "1F" is given, which is what makes the unit missing. As the only complex
             // feature of a fresh database it has the id 1 that the expected log line names.
             f.country = t.b.Complex(1111, {}, {t.ta.Run({TAField::Name("ON", "Oesterreich", "GER")})}, "AUT");
         },
         [](TeleAtlasHierarchyTest&, Features& f) {
             OfficialCodeHierarchy h;
             h.AppendLevelB(f.country, GDFName("040", ""));
             return h;
         },
         "040",
         {"040"},
         43,
         0,
         {1, 0, 0, 0, 0, 0},
         {"Cannot find Unit of Measurment on Complex Feature oid(1)"},
         "",
         nullptr},
        {"the virtual Great Britain level: id 44 and miles without any complex feature",
         [](TeleAtlasHierarchyTest& t, Features& f) { f.gb = t.ta.MakeBritish(); },
         [](TeleAtlasHierarchyTest& t, Features& f) { return t.HierarchyOf(f.gb.oxford); },
         "9999;826;E10;E07000178",
         {"9999", "9999;826", "9999;826;E10"},
         44,
         1,
         {1, 1, 1, 1, 0, 0},
         {"Country created: [9999] Great Britain", "Administrative(1) created: [9999 826] 826",
          "Administrative(3) created: [9999 826 E10 E07000178] Oxford"},
         "",
         [](const DbAdministrative& a) { EXPECT_TRUE(a.IsOrder8()); }},
        {"an order-8 complex level gets its DbOrder8 and centre, a complex level that is not order-8 neither",
         [](TeleAtlasHierarchyTest& t, Features& f) {
             // Built from the inside out, since each complex feature takes its parts when it is
             // created. The population of 800 is looked for in the resulting administrative.
             f.kreis = t.b.Complex(1119, {}, {t.ta.OfficialName("Kreis", "GER"), t.ta.Run({TAField::Int("PO", 800)})});
             f.state = t.b.Complex(1112, {GDFBuilder::Part(f.kreis)}, {t.ta.OfficialName("Land", "GER")});
             f.country =
                 t.b.Complex(1111, {GDFBuilder::Part(f.state)},
                             {t.ta.Run({TAField::Name("ON", "Deutschland", "GER"), TAField::Int("1F", 1)})}, "DEU");
             t.b.Relationship(1006, {GDFBuilder::Part(f.kreis), GDFBuilder::Part(t.Centre(60, 60, "Kreis"))});
             // The state gets a centre too, although none is expected in its record. This shows
             // that its class decides and not the lack of a centre.
             t.b.Relationship(1006, {GDFBuilder::Part(f.state), GDFBuilder::Part(t.Centre(70, 70, "Land"))});
         },
         [](TeleAtlasHierarchyTest&, Features& f) {
             OfficialCodeHierarchy h;
             h.AppendLevelB(f.country, GDFName("276", ""));
             h.AppendLevelB(f.state, GDFName("09", ""));
             h.AppendLevelB(f.kreis, GDFName("123", ""));
             return h;
         },
         "276;09;123",
         {"276", "276;09"},
         49,
         0,
         {1, 1, 1, 0, 0, 0},
         {},
         "",
         [](const DbAdministrative& a) {
             EXPECT_TRUE(a.IsOrder8());
             EXPECT_TRUE(a.m_cityCenterValid);
             EXPECT_EQ(a.m_cityCenter, DbCoord(60, 60));
             EXPECT_EQ(a.m_population, 800);
             // The parent is checked as well because it was created by the same build: the same
             // kind of level, but without order 8, centre or population.
             const DbAdministrative state = Load(a.m_parent);
             EXPECT_FALSE(state.IsOrder8());
             EXPECT_FALSE(state.m_cityCenterValid);
             EXPECT_EQ(state.m_population, 0);
         }},
        {"a level-6 creation is logged and counted nowhere",
         nullptr,
         virtualLevels(7),
         "9999;L1;L2;L3;L4;L5;L6",
         {"9999;L1;L2;L3;L4;L5"},
         44,
         1,
         {1, 1, 1, 1, 1, 1},
         {"Administrative(6) created: [9999 L1 L2 L3 L4 L5 L6] L6"},
         "",
         nullptr},
        {"a level-7 creation is reported instead of logged",
         nullptr,
         virtualLevels(8),
         "9999;L1;L2;L3;L4;L5;L6;L7",
         {"9999;L1;L2;L3;L4;L5;L6"},
         44,
         1,
         {1, 1, 1, 1, 1, 1},
         {},
         Asserts::Text("AdministrativeHandlerFDTA", 96),
         nullptr},
        {"a level of no kind ends the build",
         german,
         [](TeleAtlasHierarchyTest& t, Features& f) {
             // The three valid levels stay in front, so they are created before the appended
             // locality level stops the build. The result is 0 even though the city exists.
             OfficialCodeHierarchy h = t.HierarchyOf(f.de.muenchen);
             h.AppendLocalityLevel(dbReference<DbLocality>(1), GDFName("12", ""));
             return h;
         },
         "",
         {"276;09;9162000"},
         49,
         0,
         {1, 1, 1, 0, 0, 0},
         {},
         Asserts::Text("AdministrativeHandlerFDTA", 160),
         nullptr},
        {"a level without official names uses its code for the log line",
         [](TeleAtlasHierarchyTest& t, Features& f) {
             f.de = t.ta.MakeGerman();
             // Works on the builder's record and so has to happen before Open(). The first run,
             // which holds the code, must stay, because the hierarchy text and the log line are
             // made from it.
             auto& runs = t.b.EditArea(f.de.freising).m_segAttributeList;
             runs.erase(runs.begin() + 1); // its name
         },
         [](TeleAtlasHierarchyTest& t, Features& f) { return t.HierarchyOf(f.de.freising); },
         "276;09;9178124",
         {"276;09"},
         49,
         0,
         {1, 1, 1, 0, 0, 0},
         {"Administrative(2) created: [276 09 9178124] 9178124"},
         "",
         [](const DbAdministrative& a) { EXPECT_TRUE(a.m_names.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Features f;
        // Rows with only virtual levels describe no features and leave this empty. The database is
        // opened all the same.
        if (c.build)
            c.build(*this, f);
        Open();
        // Composed before the log and the assertions are set up, so what is counted afterwards
        // belongs to CreateAdministrative().
        const OfficialCodeHierarchy h = c.hierarchy(*this, f);
        AllLog log;
        Asserts asserts;
        const oid_t result = handler->CreateAdministrative(h);
        // The id 0 refers to no record, so it is turned into the empty text without loading
        // anything.
        EXPECT_EQ(result == 0 ? std::string() : HierarchyText(result), c.result);
        for (const std::string& text : c.existing) {
            dbCursor<DbAdministrative> found;
            // Exactly one record per text: 0 would mean a level was lost, 2 that it was created
            // twice.
            EXPECT_EQ(found.select(dbQuery("m_officialCodeHierarchy=", text)), 1) << text;
        }
        dbCursor<DbCountry> countries;
        // Fatal, because the next two checks read the record the cursor stands on.
        ASSERT_EQ(countries.select(), 1);
        EXPECT_EQ(int(countries->m_countryCode), c.countryId);
        EXPECT_EQ(int(countries->m_speedLimitUnit), c.speedUnit);
        const auto levels = handler->GetLevelCounts();
        EXPECT_EQ(std::vector<uint32_t>(levels.begin(), levels.end()), c.levels);
        // Only the presence of the lines is checked. A row may write further lines, such as those
        // for its upper levels, without listing them.
        for (const std::string& line : c.logLines)
            EXPECT_TRUE(log.Contains(line)) << line;
        // At most one assertion is expected in a row, so comparing the last one below covers it
        // completely.
        EXPECT_EQ(asserts.Count(), c.lastAssertion.empty() ? 0u : 1u);
        if (!c.lastAssertion.empty()) {
            EXPECT_EQ(Asserts::Last(), c.lastAssertion);
        }
        if (c.check && result != 0)
            c.check(Load(dbReference<DbAdministrative>(result)));
    }
}

TEST_F(TeleAtlasHierarchyTest, SmallestUnitsOfPaths)
{
    const TeleAtlasLayer::German de = ta.MakeGerman();
    // The codes above it are ordinary, 278 and 10. Only the third level, "$1", keeps this path
    // from getting a unit.
    const auto dollar = b.Area(1119, {ta.NextFace()}, {ta.Code("$1"), ta.OfficialName("Nirgends", "GER")});
    b.Complex(1111, {GDFBuilder::Part(b.Complex(1112, {GDFBuilder::Part(dollar)}, {ta.Code("10")}))},
              {ta.Run({TAField::Name("OC", "278", ""), TAField::Name("ON", "Anderland", "GER")})}, "DEU");
    Open();
    // The area is the first of the three containers and the other two stay empty. No locality is
    // set, so these paths take the ordinary way through the handler.
    const auto path = [](const dbReference<DbAreaFeature>& area, const char* zip, bool anonymous = false) {
        auto* p = new SmallestUnitPathFDTA(AdministrativeContainerFIPtr(new AdministrativeContainerFDTA(area)),
                                           AdministrativeContainerFIPtr(), AdministrativeContainerFIPtr());
        CompositePostalInfoFDTA info;
        info.m_postalCode = GDFName(zip, "");
        p->SetPostalInfo(info);
        p->m_anonymous = anonymous ? 1 : 0;
        return SmallestUnitPathFIPtr(p);
    };
    AllLog log;
    Asserts asserts;
    // A unit is identified by its administrative together with its postal key. The second call
    // therefore finds the first unit, and the third creates another one under the same
    // administrative.
    const auto first = handler->GetSmallestUnit(path(de.muenchen, "80331"));
    const auto again = handler->GetSmallestUnit(path(de.muenchen, "80331"));
    const auto other = handler->GetSmallestUnit(path(de.muenchen, "80333"));
    EXPECT_EQ(again, first);
    EXPECT_NE(other, first);
    const DbSmallestUnit a = Load(first), c = Load(other);
    EXPECT_EQ(a.m_administrative, c.m_administrative);
    // Without localities the key is just the postal code. With localities, their name ids stand in
    // front of it.
    EXPECT_EQ(std::make_pair(a.m_zip, a.m_key), std::make_pair(std::string("80331"), std::string("80331")));
    EXPECT_EQ(c.m_zip, "80333");
    // Loaded after all three calls, so its list holds both units. The repeated call has not added
    // a third entry.
    DbAdministrative muenchen = Load(a.m_administrative);
    EXPECT_EQ(muenchen.m_smallestUnits.size(), 2u);
    EXPECT_FALSE(muenchen.m_isAnonymouse);
    EXPECT_EQ(log.Count("Administrative(2) created: [276 09 9162000] Muenchen"), 1);
    // An anonymous path marks its administrative.
    EXPECT_EQ(handler->GetSmallestUnit(path(de.muenchen, "80331", true)), first);
    // The record is loaded again, since the copy above was read before the anonymous path. The
    // unit itself is the same; only the administrative changes.
    EXPECT_TRUE(Load(a.m_administrative).m_isAnonymouse);
    // A hierarchy whose code begins with '$' has no unit.
    EXPECT_TRUE(handler->GetSmallestUnit(path(dollar, "1")).isNull());
    EXPECT_EQ(asserts.Count(), 0u);
}

// ---- locality units ---------------------------------------------------------------------------

TEST_F(TeleAtlasHierarchyTest, LocalityUnits)
{
    // The last digits of the name id become the place's own code: 12345670012 gives the level 12
    // and 12345670209 gives 209.
    struct Locality {
        int64_t nameId;
        const char* name;
        const char* centreName;  // nullptr: no city centre
        int32_t populationClass; // 0: none
    };
    // The later members have defaults, so the usual path needs only its locality and its zip.
    struct PathSpec {
        int locality; // index into the case's localities
        const char* zip;
        bool subCode = false;    // the postal code has the sub-code "1234"
        bool noCounty = false;   // no level-3 container
        bool otherState = false; // a county whose state is not in the hierarchy
    };
    // The expected unit. Its key lists the name ids of all localities of the group, then the
    // postal key, joined by semicolons.
    struct Unit {
        std::string administrative, zip, key;
        std::vector<std::string> alternatives;
    };
    struct Case {
        const char* what;
        std::vector<Locality> localities;
        // The calls of a row go to the same handler one after the other, so a later call meets the
        // places and units of the earlier ones.
        std::vector<std::vector<PathSpec>> calls; // road elements, one call each
        std::vector<std::vector<Unit>> units;     // per call
        // Their number must match the assertions of all calls together. Of the texts, only the
        // last is compared.
        std::vector<std::string> assertions;
        int skippedGroups;
    };
    // Three kinds of centre: Springfield has one of its own name with a class, Leland Grove one of
    // its own name without a class, Jerome none. Only the second leads to an assertion, and only
    // when its place or alternative is created.
    const std::vector<Locality> three = {{12345670012LL, "Springfield", "Springfield", 8},
                                         {12345670013LL, "Leland Grove", "Leland Grove", 0},
                                         {12345670209LL, "Jerome", nullptr, 0}};
    // Paths with equal postal keys form one group and one unit. The group's first locality gives
    // the place; each further one gives an alternative below the state, with its own code added to
    // -2147483648. Springfield and Leland Grove share 62704, so the unit belongs to
    // "840;17;167;12" and has the alternative "840;17;-2147483635", which is -2147483648 + 13.
    // Jerome has 62701 and a unit of its own.
    const std::vector<Case> cases = {
        {"postal keys A, A, B: two units; the second locality is an alternative of the first unit",
         three,
         {{{0, "62704"}, {1, "62704"}, {2, "62701"}}},
         {{{"840;17;167;12", "62704", "12345670012;12345670013;62704", {"840;17;-2147483635"}},
           {"840;17;167;209", "62701", "12345670209;62701", {}}}},
         {Asserts::Text("AdministrativeHandlerFDTA", 548)}, // Leland Grove's centre has no class
         0},
        {"further localities in the text order of their name ids; the first stays first",
         {{12345670030LL, "C", nullptr, 0}, {12345670200LL, "B", nullptr, 0}, {123456700100LL, "A", nullptr, 0}},
         {{{0, "62704"}, {1, "62704"}, {2, "62704"}}},
         {{{"840;17;167;30",
            "62704",
            "12345670030;123456700100;12345670200;62704",
            {"840;17;-2147483448", "840;17;-2147483548"}}}},
         {},
         0},
        {"sub-codes are part of the postal key; a centre of the locality's name without class gives 0",
         three,
         {{{0, "62704"}, {1, "62704", true}}},
         {{{"840;17;167;12", "62704", "12345670012;62704", {}},
           {"840;17;167;13", "627041234", "12345670013;627041234", {}}}},
         {Asserts::Text("AdministrativeHandlerFDTA", 548)},
         0},
        {"a second road element of the same localities finds the place and lists each alternative once",
         three,
         {{{0, "62704"}, {1, "62704"}}, {{0, "62704"}, {1, "62704"}}},
         {{{"840;17;167;12", "62704", "12345670012;12345670013;62704", {"840;17;-2147483635"}}},
          {{"840;17;167;12", "62704", "12345670012;12345670013;62704", {"840;17;-2147483635"}}}},
         {Asserts::Text("AdministrativeHandlerFDTA", 548)},
         0},
        {"a group without administrative is skipped after its report",
         three,
         {{{0, "62704", false, true}, {2, "62701"}}},
         {{{"840;17;167;209", "62701", "12345670209;62701", {}}}},
         {Asserts::Text("ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA", 84)},
         1},
        {"a further path whose first two levels are not in the hierarchy is skipped after its report",
         three,
         {{{0, "62704"}, {1, "62704", false, false, true}}},
         {{{"840;17;167;12", "62704", "12345670012;12345670013;62704", {}}}},
         {Asserts::Text("AdministrativeHandlerFDTA", 484)},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything is rebuilt per row, because places left from an earlier row would be found
        // instead of created and the expected assertions would not come.
        Restart();
        const TeleAtlasLayer::American us = ta.MakeAmerican();
        // A county of another state of another country code, never built as a hierarchy.
        const auto lone = b.Area(1119, {ta.NextFace()}, {ta.Code("5"), ta.OfficialName("Lone")});
        // Its first two codes are 841 and 99, which no other path of the table uses. The path is
        // therefore skipped as an alternative, but its locality still appears in the key of the
        // unit.
        b.Complex(1111, {GDFBuilder::Part(b.Complex(1112, {GDFBuilder::Part(lone)}, {ta.Code("99")}))},
                  {ta.Run({TAField::Name("OC", "841", ""), TAField::Int("1F", 2)})}, "USA");
        std::vector<dbReference<DbLocality>> localities;
        for (const Locality& l : c.localities) {
            localities.push_back(b.Locality(l.nameId, l.name, "ENG", "USA"));
            if (l.centreName != nullptr) {
                std::vector<TAField> fields{TAField::Name("ON", l.centreName)};
                // The field is left out for 0 and not written as 0, since the rows are about a
                // centre that has no class at all.
                if (l.populationClass != 0)
                    fields.push_back(TAField::Int("6B", l.populationClass));
                // All centres share one position; these rows look at names and classes, not at
                // coordinates.
                b.EditLocality(localities.back()).m_cityCentre = b.Point(7379, {b.Node(100, 100)}, {ta.Run(fields)});
            }
        }
        Open();
        // Set up once for all calls of the row. In the row with two road elements a single
        // assertion is expected, which shows that the second call creates nothing anew.
        AllLog log;
        Asserts asserts;
        for (size_t k = 0; k < c.calls.size(); ++k) {
            AdministrativeHandlerFDTA::Paths paths;
            for (const PathSpec& p : c.calls[k]) {
                // A missing county is tested first and wins over the county of the other state.
                // Otherwise all paths use the same county.
                const dbReference<DbAreaFeature> county = p.noCounty     ? dbReference<DbAreaFeature>()
                                                          : p.otherState ? lone
                                                                         : us.sangamon;
                paths.Add(LocalityPath(county, localities[size_t(p.locality)], p.zip,
                                       p.subCode ? std::vector<const char*>{"1234"} : std::vector<const char*>{}));
            }
            AdministrativeHandlerFDTA::Units units;
            handler->GetLocalitySmallestUnits(paths, units);
            // Fatal, since the loop below indexes the units by position. A skipped group leaves no
            // empty entry, so the units of later groups move up.
            ASSERT_EQ(size_t(units.GetSize()), c.units[k].size());
            for (size_t i = 0; i < c.units[k].size(); ++i) {
                const DbSmallestUnit unit = Load(units[int(i)]);
                EXPECT_EQ(Load(unit.m_administrative).m_officialCodeHierarchy, c.units[k][i].administrative);
                EXPECT_EQ(unit.m_zip, c.units[k][i].zip);
                EXPECT_EQ(unit.m_key, c.units[k][i].key);
                std::vector<std::string> alternatives;
                for (const auto& a : unit.m_altAdmins) {
                    const DbAdministrative alternative = Load(a);
                    EXPECT_TRUE(alternative.IsAlternative());
                    // The link has two ends: the unit lists the alternative and the alternative
                    // lists the unit. Exactly one entry is required, also after a second road
                    // element with the same localities.
                    EXPECT_EQ(std::count(alternative.m_smallestUnits.begin(), alternative.m_smallestUnits.end(),
                                         units[int(i)]),
                              1);
                    alternatives.push_back(alternative.m_officialCodeHierarchy);
                }
                // Order counts here. In the row of the text order the key names 123456700100
                // before 12345670200, while the alternatives keep the order of the paths, code 200
                // before code 100.
                EXPECT_EQ(alternatives, c.units[k][i].alternatives);
            }
        }
        EXPECT_EQ(asserts.Count(), c.assertions.size());
        if (!c.assertions.empty()) {
            EXPECT_EQ(Asserts::Last(), c.assertions.back());
        }
        // One warning is written per skipped group. A single path that is skipped inside a group
        // writes none.
        EXPECT_EQ(int(log.StartingWith("Warning: The locality paths of postal code").size()), c.skippedGroups);
        // The places count in no level counter.
        EXPECT_EQ(handler->GetLevelCounts()[3], 0u);
    }
}

TEST_F(TeleAtlasHierarchyTest, PlacesTakeTheirLocalitysNameCentreAndAdornment)
{
    const TeleAtlasLayer::American us = ta.MakeAmerican();
    Open();
    Asserts asserts;
    AdministrativeHandlerFDTA::Paths paths;
    // The two paths have different postal codes, so each is a group of its own with a place of its
    // own. With equal codes the second would become just an alternative of the first.
    paths.Add(LocalityPath(us.sangamon, us.lelandGrove, "62704"));
    paths.Add(LocalityPath(us.sangamon, us.springfield, "62701"));
    AdministrativeHandlerFDTA::Units units;
    handler->GetLocalitySmallestUnits(paths, units);
    ASSERT_EQ(units.GetSize(), 2);
    const DbAdministrative leland = Load(Load(units[0]).m_administrative);
    const DbAdministrative springfield = Load(Load(units[1]).m_administrative);
    // A centre of another name: valid, population 0.
    EXPECT_EQ(Texts(leland.m_names), std::vector<std::string>{"Leland Grove"});
    EXPECT_TRUE(leland.m_cityCenterValid);
    EXPECT_EQ(leland.m_cityCenter, DbCoord(2500, 500));
    EXPECT_EQ(leland.m_population, 0);
    // The centre is called Springfield and not Leland Grove. The differing name is kept as
    // adornment, and the place has no population from that centre.
    EXPECT_EQ(Texts(leland.m_adornment), std::vector<std::string>{"Springfield"});
    EXPECT_FALSE(leland.m_isAnonymouse);
    // A centre of its name: the population of its class in the country.
    EXPECT_EQ(springfield.m_population, 50000);
    EXPECT_TRUE(springfield.m_adornment.empty());
    EXPECT_EQ(Load(springfield.m_parent).m_officialCodeHierarchy, "840;17;167");
    // A centre of another name is an ordinary case and makes no assertion, unlike a centre of the
    // locality's own name without a class.
    EXPECT_EQ(asserts.Count(), 0u);
}

// ---- post-processing --------------------------------------------------------------------------

TEST_F(TeleAtlasHierarchyTest, SplitSemicolonList)
{
    // A long item checks that the length of a single part does not cut it.
    const std::string longItem(150, 'x');
    // Each semicolon separates, so n semicolons give n + 1 items. Empty parts are kept: "a;" gives
    // "a" and an empty item, and an empty text gives one empty item, not an empty list.
    const struct {
        std::string text;
        std::vector<std::string> items;
    } cases[] = {
        {"840;36;77", {"840", "36", "77"}}, {"a;;b", {"a", "", "b"}}, {"", {""}}, {"a;", {"a", ""}},
        {longItem + ";1", {longItem, "1"}},
    };
    for (const auto& c : cases) {
        VyArray<VyString> items;
        SplitSemicolonList(c.text.c_str(), items);
        std::vector<std::string> got;
        for (const VyString& i : items)
            got.emplace_back(i.c_str());
        EXPECT_EQ(got, c.items) << c.text;
    }
}

TEST_F(TeleAtlasHierarchyTest, AlternativeHierarchy)
{
    // The result keeps the first two levels and replaces everything below by the own code added to
    // -2147483648: 12 gives -2147483636 and 0 gives -2147483648. This keeps alternative codes
    // negative and apart from ordinary ones. At least three levels and a code that is not negative
    // are required.
    const struct {
        const char* text;
        int ownCode;
        const char* result; // nullptr: none
        int assertionLine;
    } cases[] = {
        {"840;36;77", 12, "840;36;-2147483636", 0},
        {"840;36;77;5", 0, "840;36;-2147483648", 0},
        {"840;36", 12, nullptr, 141},
        {"840;36;77", -3, nullptr, 145},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Asserts asserts;
        // A start text that no result can have. On failure the output must still hold it, so
        // callers can rely on it not being half written.
        VyString out("untouched");
        const bool found = NorthAmericaPostProcessorFDTA::GetAlternativeHierarchy(VyString(c.text), c.ownCode, out);
        EXPECT_EQ(found, c.result != nullptr);
        EXPECT_STREQ(out.c_str(), c.result != nullptr ? c.result : "untouched");
        EXPECT_EQ(asserts.Count(), c.assertionLine != 0 ? 1u : 0u);
        if (c.assertionLine != 0) {
            // Read only when an assertion is expected, since otherwise there is no last one
            // belonging to this row.
            EXPECT_EQ(Asserts::Last(), Asserts::Text("NorthAmericaPostProcessorFDTA", c.assertionLine));
        }
    }
}

TEST_F(TeleAtlasHierarchyTest, PostProcessingPairsPlacesWithTheirAlternativesInNorthAmericaOnly)
{
    // The hierarchy text starts with "840" in all three rows and only the country id differs. This
    // shows that the id decides whether places are paired.
    const struct {
        uint8_t countryId;
        bool paired;
    } cases[] = {{100, true}, {200, true}, {49, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.countryId));
        // The builder is not renewed as in Restart(), because this test inserts its records
        // directly and describes no features.
        TearDown();
        SetUp();
        // Country > state > county (order 8) > places 12 (with an alternative) and 13 (without).
        dbReference<DbAdministrative> country;
        AdministrativeHandlerFI& base = *handler;
        base.AddCountryToWorld("Land", country);
        // Load() gives a copy, so each change has to be written back with update(). The country id
        // is set on the separate country record, to which the administrative only refers.
        DbAdministrative countryRecord = Load(country);
        DbCountry countryCode = Load(countryRecord.m_country);
        countryCode.m_countryCode = c.countryId;
        update(countryRecord.m_country, countryCode);
        VyArrayExtL<GDFName> landName;
        landName.Add(GDFName("Land", "ENG"));
        // The name has to be written before the run, because the log line expected below contains
        // it.
        countryRecord.m_names = writer->WriteNames(landName, c.countryId);
        countryRecord.m_officialCodeHierarchy = "840";
        update(country, countryRecord);
        // Links both ends: the child is inserted first to obtain its reference, which is then
        // added to the parent. The parent is loaded anew on each call, since writing back an older
        // copy would drop children added in between.
        const auto child = [](const dbReference<DbAdministrative>& parent, const std::string& text,
                              std::function<void(DbAdministrative&)> edit) {
            DbAdministrative a;
            a.m_parent = parent;
            a.m_officialCodeHierarchy = text;
            edit(a);
            const auto ref = insert(a);
            DbAdministrative p = Load(parent);
            p.AddChild(ref);
            update(parent, p);
            return ref;
        };
        const auto none = [](DbAdministrative&) {};
        const auto state = child(country, "840;17", none);
        const auto county = child(state, "840;17;167", [](DbAdministrative& a) { a.m_order8 = insert(DbOrder8()); });
        // Both places get a valid centre, so that its loss in the paired place can be seen.
        const auto centre = [](DbAdministrative& a) {
            a.m_cityCenterValid = true;
            a.m_cityCenter = DbCoord(5, 5);
        };
        const auto paired = child(county, "840;17;167;12", centre);
        const auto lonely = child(county, "840;17;167;13", centre);
        // The code is -2147483648 + 12, which matches the place 12. It is a child of the state and
        // not of the county, as its text with three levels says. For place 13 the code would be
        // -2147483635, and no such record exists.
        const auto alternative = child(state, "840;17;-2147483636", [](DbAdministrative& a) {
            a.m_alternativeAdministrative = insert(DbAlternativeAdministrative());
        });
        dbReference<DbSmallestUnit> u1, u2, u3;
        // The first place comes up twice. It is loaded again in each round, so the second unit is
        // added to the first instead of replacing it.
        for (auto [place, unit, zip] : {std::tuple{paired, &u1, "1"}, {paired, &u2, "2"}, {lonely, &u3, "3"}}) {
            DbAdministrative p = Load(place);
            p.AddSmallestUnit(place, zip, *unit);
            update(place, p);
        }
        // The alternative lists one of the place's units already (the locality units did it).
        {
            // Both ends are written, as in a real link. The run then has to add only the second
            // unit and must not list the first one again.
            DbAdministrative a = Load(alternative);
            a.m_smallestUnits.push_back(u1);
            update(alternative, a);
            DbSmallestUnit u = Load(u1);
            u.m_altAdmins.push_back(alternative);
            update(u1, u);
        }
        AllLog log;
        // The caller owns the post-processor that the handler creates, so it is put into a smart
        // pointer at once.
        std::unique_ptr<AdministrativePostProcessorFI> post(handler->CreatePostProcessor());
        post->Run(*handler);
        EXPECT_TRUE(log.Contains("PostProcessing Country:Land"));
        // All records are read again after the run, since the copies from the set-up do not show
        // what it wrote.
        const DbAdministrative p = Load(paired), l = Load(lonely);
        // Pairing makes the place anonymous and takes away its valid centre. The place without an
        // alternative keeps its state in every country.
        EXPECT_EQ(p.m_isAnonymouse, c.paired);
        EXPECT_EQ(p.m_cityCenterValid, !c.paired);
        EXPECT_FALSE(l.m_isAnonymouse);
        EXPECT_TRUE(l.m_cityCenterValid);
        const DbAdministrative a = Load(alternative);
        // Paired, the alternative gains the second unit and has 2; elsewhere it keeps the 1 from
        // the set-up. The first unit has one alternative in both cases.
        EXPECT_EQ(a.m_smallestUnits.size(), c.paired ? 2u : 1u);
        EXPECT_EQ(Load(u1).m_altAdmins.size(), 1u);
        EXPECT_EQ(Load(u2).m_altAdmins.size(), c.paired ? 1u : 0u);
        EXPECT_TRUE(Load(u3).m_altAdmins.empty());
    }
}

TEST_F(TeleAtlasHierarchyTest, AddAlternativeAdministrativesListsEachUnitOnce)
{
    // The record is inserted with an empty unit list, and a stays as the copy in memory that the
    // function fills.
    DbAdministrative a;
    a.m_alternativeAdministrative = insert(DbAlternativeAdministrative());
    const auto ref = insert(a);
    const auto u = insert(DbSmallestUnit()), v = insert(DbSmallestUnit());
    DbAdministrative::UnitRefs units;
    // The unit u occurs twice in the list and the whole list is passed twice, so repetition is
    // tested within a call and between calls.
    for (const auto& x : {u, u, v})
        units.Add(x);
    AddAlternativeAdministratives(ref, a, units);
    AddAlternativeAdministratives(ref, a, units);
    // The order of first appearance is kept, u before v.
    EXPECT_EQ(std::vector<dbReference<DbSmallestUnit>>(a.m_smallestUnits.begin(), a.m_smallestUnits.end()),
              (std::vector<dbReference<DbSmallestUnit>>{u, v}));
    // The units, in contrast to the area, are written by the function itself, so the link is
    // visible in freshly loaded records.
    EXPECT_EQ(Load(u).m_altAdmins.size(), 1u);
    EXPECT_EQ(Load(v).m_altAdmins.size(), 1u);
    // The caller writes the area.
    EXPECT_TRUE(Load(ref).m_smallestUnits.empty());
}

} // namespace

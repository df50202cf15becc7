// The Navteq geocoding sub-handlers on small fixtures: house-number ranges, the city-centre
// search, the administrative hierarchy, signposts, phonemes and the postal-code point files.

#include "tests/navteq_geocoding/NavteqGeocodingTest.h"

#include <array>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbExtZip.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbPhonemData.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/AdministrativeHandlerFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/CityCentreFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/GeocodingHandlerFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/HouseNumberHandlerFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/PhonemHandlerFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/SmallestUnitPathFDNT.h"
#include "VyCommon/MercatorGeometry.h"

namespace {

// ---- house-number ranges ------------------------------------------------------------------

struct RangeCase {
    // Shown through SCOPED_TRACE, so a failing expectation names the row it belongs to.
    const char* name;
    std::vector<DbSegAttributeField> fields;
    // Turning a segment round swaps both the side and the ends of a range: left 1 to 99 is
    // expected as R99-1.
    bool reversed;
    bool northAmerican;
    std::string ranges; // L/R, first-last, "m" when mixed; blank-separated
    // The expected return value of AppendRanges, checked apart from the ranges. In this table
    // false occurs in North American rows alone, and some of those still deliver a range: a start
    // of 0 returns false and yet gives L0-9.
    bool valid;
    // Texts the log must contain. Their number matters as well, because the test allows no further
    // lines except assertion reports.
    std::vector<std::string> logs;
    // The number of entries must equal the number of assertions raised, while the text is compared
    // for the last one alone. The values follow the position of the assertions in the handler's
    // source, so moving code there means adapting them here.
    std::vector<int> asserts; // lines of HouseNumberHandlerFDNT
};

// Turns the ranges into one comparable string in the order in which they were appended, so the
// expectations check order too. Left 1 to 7 followed by right 2 to 8 becomes "L1-7 R2-8"; a mixed
// right range 2 to 100 becomes "R2-100m". No ranges give an empty string.
std::string Describe(const HouseNumberRanges& ranges)
{
    std::string out;
    for (const DbHouseNumberRange& r : ranges)
        out += (out.empty() ? "" : " ") + std::string(r.m_leftSide ? "L" : "R") + std::to_string(r.m_firstNumber) +
               "-" + std::to_string(r.m_lastNumber) + (r.m_mixed ? "m" : "");
    return out;
}

DbSegAttributeField F(const char* code, const char* value)
{
    return NavteqLayer::Text(code, value);
}

// Runs AppendRanges on one attribute per row, without a database. The rows pair the same irregular
// input with and without the North American flag: elsewhere it is repaired or merely reported and
// the result stays true, while under the flag it makes the result false.
TEST(NavteqHouseNumbers, RangesOfOneSegmentedAttribute)
{
    // Three things are easy to miss here. The left source range comes first whatever the field
    // order, also after reversal: left 101 to 199 and right 100 to 198 reversed give "R199-101
    // L198-100". A start of -5 is raised to 0 with a log line, but under the North American flag
    // the range is dropped silently. A range without its end is dropped, whereas one without its
    // scheme is kept and counts as not mixed.
    const std::vector<RangeCase> cases = {
        {"left only", {F("@A", "B"), F("LS", "1"), F("LE", "99"), F("@L", "O")}, false, false, "L1-99", true, {}, {}},
        {"left only reversed", {F("LS", "1"), F("LE", "99"), F("@L", "O")}, true, false, "R99-1", true, {}, {}},
        {"right mixed", {F("RS", "2"), F("RE", "100"), F("@R", "M")}, false, false, "R2-100m", true, {}, {}},
        {"both sides, left first", {F("RS", "2"), F("RE", "8"), F("@R", "E"), F("LS", "1"), F("LE", "7"),
                                    F("@L", "O")},
         false, false, "L1-7 R2-8", true, {}, {}},
        {"negative start", {F("LS", "-5"), F("LE", "9"), F("@L", "O")}, false, false, "L0-9", true,
         {"Negative HouseNumber"}, {}},
        {"negative start, North America", {F("LS", "-5"), F("LE", "9"), F("@L", "O")}, false, true, "", false, {}, {}},
        {"start 0, North America", {F("LS", "0"), F("LE", "9"), F("@L", "O")}, false, true, "L0-9", false, {}, {}},
        {"no numbers", {F("HS", "1"), F("@A", "B")}, false, false, "", true, {}, {}},
        {"other address type", {F("@A", "P"), F("LS", "1"), F("LE", "3"), F("@L", "O")}, false, false, "L1-3", true,
         {"Unexpected Addresstype"}, {}},
        {"other address type, North America", {F("@A", "P"), F("LS", "1"), F("LE", "3"), F("@L", "O")}, false, true,
         "L1-3", false, {"Unexpected Addresstype"}, {}},
        {"range kinds", {F("@8", "X"), F("@9", "Z"), F("LS", "1"), F("LE", "3"), F("@L", "O")}, false, false, "L1-3",
         true, {}, {303}},
        {"right range kind", {F("@9", "Q"), F("RS", "2"), F("RE", "4"), F("@R", "E")}, false, false, "R2-4", true, {},
         {325}},
        {"range kind, North America", {F("@8", "X"), F("LS", "1"), F("LE", "3"), F("@L", "O")}, false, true, "L1-3",
         false, {}, {}},
        {"missing left end", {F("LS", "1"), F("@L", "O")}, false, false, "", true, {}, {340}},
        {"missing right end reversed", {F("RS", "2"), F("@R", "E")}, true, false, "", true, {}, {369}},
        {"missing left scheme", {F("LS", "1"), F("LE", "5")}, false, false, "L1-5", true, {}, {353}},
        {"missing right scheme", {F("RS", "2"), F("RE", "6")}, false, false, "R2-6", true, {}, {382}},
        {"missing end, North America, reversed", {F("RS", "2"), F("@R", "E")}, true, true, "", false, {}, {}},
        {"negative end, North America", {F("RS", "2"), F("RE", "-4"), F("@R", "E")}, false, true, "", false, {}, {}},
        {"sound, North America", {F("@A", "B"), F("LS", "101"), F("LE", "199"), F("@L", "O"), F("@8", "N"),
                                  F("RS", "100"), F("RE", "198"), F("@R", "E"), F("@9", "@")},
         true, true, "R199-101 L198-100", true, {}, {}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DbSegmentedAttribute attribute;
        for (const DbSegAttributeField& f : c.fields)
            attribute.m_fieldList.push_back(f);
        // Both captures have to exist before AppendRanges is called, and they are created anew for
        // each row so that counts from an earlier row do not carry over.
        AllLog log;
        Asserts asserts;
        HouseNumberRanges ranges;
        EXPECT_EQ(HouseNumberHandlerFDNT::AppendRanges(attribute, c.reversed, c.northAmerican, ranges), c.valid);
        EXPECT_EQ(Describe(ranges), c.ranges);
        EXPECT_EQ(asserts.Count(), c.asserts.size());
        // Asserts::Last may only be consulted when the row expects an assertion; with an empty
        // list there is no text to compare with.
        if (!c.asserts.empty()) {
            EXPECT_EQ(Asserts::Last(), Asserts::Text("HouseNumberHandlerFDNT", c.asserts.back()));
        }
        for (const std::string& line : c.logs)
            EXPECT_TRUE(log.Contains(line)) << line;
        // Nothing else is logged beside the assertion reports.
        EXPECT_EQ(log.lines.size() - log.StartingWith("Assertion failed").size(), c.logs.size());
    }
}

// ---- the city-centre search -------------------------------------------------------------------

TEST_F(NavteqGeocodingTest, CityCentreSearch)
{
    using P = GDFBuilder;
    // Builds a point feature on a node of its own, with name and population in one attribute run.
    // Further fields join that same run, and the class can be changed to build a point the search
    // has to pass over.
    const auto point = [&](int32_t x, int32_t y, const std::string& name, int32_t population,
                           std::vector<DbSegAttributeField> more = {}, int32_t featureClass = 7379) {
        std::vector<DbSegAttributeField> fields = {nt.Name("ON", name), NavteqLayer::Int("$P", population)};
        fields.insert(fields.end(), more.begin(), more.end());
        return b.Point(featureClass, {b.Node(x, y)}, {nt.Run(fields)});
    };
    // Builds a line of a single edge between two new nodes, so its two end points are its whole
    // geometry.
    const auto line = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return b.Line(4110, {{b.Edge(b.Node(x0, y0), b.Node(x1, y1)), 0}});
    };
    struct Case {
        const char* name;
        std::string name1, name2;
        // The expected position is filled in even when no centre bears the name: the first centre
        // then still gives the position, but its population is not taken over, hence (10,10) with
        // population 0 in the second row.
        DbCoord position;
        int32_t population1;
        // When this is false, position2 and population2 are not compared, so their values in the
        // row carry no meaning.
        bool found2;
        DbCoord position2;
        int32_t population2;
        bool capital, estimated;
        std::vector<std::string> logs;
        // Left empty in the table and set further down, because each area needs its own relations.
        dbReference<DbAreaFeature> area;
    };
    // The rows are tied by index to the fixture blocks below, so inserting or moving a row means
    // renumbering those blocks and the capital loop. In the third row both names are "Au" and no
    // centre bears it, so the first centre, (10,10) with population 100, also serves as the second
    // result.
    std::vector<Case> cases = {
        {"the second centre bears the name", "Au", "Land", {20, 20}, 200, false, {}, 0, false, false, {}, {}},
        {"a centre named like the parent", "Au", "Land", {10, 10}, 0, true, {20, 20}, 300, false, false, {}, {}},
        {"area and parent of one name, no centre of it", "Au", "Au", {10, 10}, 0, true, {10, 10}, 100, false, false,
         {}, {}},
        {"a capital with 12 values 2 and 0", "Au", "Land", {10, 10}, 5, false, {}, 0, true, false,
         {"Capital of country found."}, {}},
        {"a capital with 12 values 2 and 3", "Au", "Land", {10, 10}, 5, false, {}, 0, false, false, {}, {}},
        {"a capital without 12 values", "Au", "Land", {10, 10}, 5, false, {}, 0, false, false, {}, {}},
        {"no centre, three lines", "Au", "Land", {3, 4}, 0, false, {}, 0, false, true, {"Area without 7379"}, {}},
        {"no centre, no line", "Au", "Land", {0, 0}, 0, false, {}, 0, false, true,
         {"Area without 7379", "Unable to calc city centre"}, {}},
        {"other codes give nothing", "Au", "Land", {0, 0}, 0, false, {}, 0, false, true,
         {"Area without 7379", "Unable to calc city centre"}, {}},
        {"9906 after 1016, a point of another class skipped", "Au", "Land", {30, 30}, 7, false, {}, 0, false, false,
         {}, {}},
    };
    // The areas share code and name on purpose; what separates the cases is the relations attached
    // to each and the names passed to the search.
    const auto area = [&]() { return nt.Area(3110, "1", "Au"); };
    const auto relate = [&](const dbReference<DbAreaFeature>& a, uint16_t code, const DbFeaturePart& part) {
        nt.Relate(code, P::Part(a), part);
    };
    cases[0].area = area();
    relate(cases[0].area, 1016, P::Part(point(10, 10, "Zell", 100)));
    relate(cases[0].area, 1016, P::Part(point(20, 20, "Au", 200)));
    cases[1].area = area();
    relate(cases[1].area, 1016, P::Part(point(10, 10, "Zell", 100)));
    relate(cases[1].area, 1016, P::Part(point(20, 20, "Land", 300)));
    cases[2].area = area();
    relate(cases[2].area, 1016, P::Part(point(10, 10, "Zell", 100)));
    relate(cases[2].area, 1016, P::Part(point(20, 20, "Dorf", 300)));
    // The three capital cases differ just in their "12" values, with "$T" set to 1 in each. Values
    // 2 and 0 make a capital, values 2 and 3 do not, and neither does a point without such a
    // value; a value 0 among them is what decides.
    for (int i = 3; i < 6; ++i) {
        std::vector<DbSegAttributeField> more = {NavteqLayer::Int("$T", 1)};
        if (i == 3)
            more.insert(more.end(), {NavteqLayer::Int("12", 2), NavteqLayer::Int("12", 0)});
        if (i == 4)
            more.insert(more.end(), {NavteqLayer::Int("12", 2), NavteqLayer::Int("12", 3)});
        cases[size_t(i)].area = area();
        relate(cases[size_t(i)].area, 1016, P::Part(point(10, 10, "Au", 5, more)));
    }
    // Without a centre the position is estimated from the lines of relations 1019 and 1011
    // together. The six end points add up to x = 0+2+4+6+0+6 = 18 and y = 0+2+4+6+6+6 = 24, and
    // divided by six this gives the expected (3,4). The centre of the bounding box would be (3,3).
    cases[6].area = area();
    relate(cases[6].area, 1019, P::Part(line(0, 0, 2, 2)));
    relate(cases[6].area, 1011, P::Part(line(4, 4, 6, 6)));
    relate(cases[6].area, 1019, P::Part(line(0, 6, 6, 6)));
    cases[7].area = area();
    // Relations 1006 and 1001 must contribute neither a centre nor a line, so this case expects
    // the same result and log lines as the area without relations.
    cases[8].area = area();
    relate(cases[8].area, 1006, P::Part(point(10, 10, "Au", 5)));
    relate(cases[8].area, 1001, P::Part(line(0, 0, 2, 2)));
    // Relation 9906 supplies a centre as 1016 does. The 1016 point has the right name and a larger
    // population, but its class 7380 rules it out, so (30,30) is expected.
    cases[9].area = area();
    relate(cases[9].area, 9906, P::Part(point(30, 30, "Au", 7)));
    relate(cases[9].area, 1016, P::Part(point(40, 40, "Au", 9, {}, 7380)));
    // The builder data is complete at this point: areas, points, lines and relations are all added
    // before the database is opened for the searches.
    OpenGdf(b, {1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AllLog log;
        // A fresh counter map for each case, since the check at the end of the loop expects a
        // count of exactly one or none.
        IntegerCounterMap distribution;
        CityCentreSearchFDNT search(distribution);
        AreaFeatureProxyFDNT proxy;
        // An ASSERT, unlike the expectations after it, because the search cannot be judged without
        // a selected area.
        ASSERT_NE(proxy.SelectAt(c.area), nullptr);
        const CityCentreSearchFDNT::Result r = search.Find(proxy, c.name1, c.name2);
        EXPECT_EQ(r.position, c.position) << r.position.m_x << "," << r.position.m_y;
        EXPECT_EQ(r.population1, c.population1);
        EXPECT_EQ(r.found2, c.found2);
        if (c.found2) {
            EXPECT_EQ(r.position2, c.position2);
            EXPECT_EQ(r.population2, c.population2);
        }
        EXPECT_EQ(r.capital, c.capital);
        EXPECT_EQ(r.estimated, c.estimated);
        for (const std::string& prefix : c.logs)
            EXPECT_TRUE(log.HasPrefix(prefix)) << prefix;
        // Together with the prefixes this pins the log completely: a search that finds its centre
        // in the ordinary way must log nothing.
        EXPECT_EQ(log.lines.size(), c.logs.size());
        std::string counts;
        distribution.GetDistribution(counts, 1);
        // Counter 10168 goes up once when an estimate produced a position, as with the three
        // lines. An estimate that ends at the default coordinate, as in the cases without usable
        // lines, must leave it untouched, and so must a centre that was really found.
        if (c.estimated && r.position != DbCoord()) {
            EXPECT_NE(counts.find("(10168:1)"), std::string::npos) << counts;
        } else {
            EXPECT_EQ(counts.find("10168"), std::string::npos) << counts;
        }
    }
}

// ---- the administrative hierarchy -------------------------------------------------------------

class NavteqHierarchyTest : public NavteqGeocodingTest {
protected:
    // The base class has to run first, since it prepares the databases into which the additional
    // country goes. The handler gets its name writer here, before a test asks it to create
    // anything.
    void SetUp() override
    {
        NavteqGeocodingTest::SetUp();
        AddCountry(100, "USA");
        handler.SetNameWriter(&writer);
    }
    // A failed load is reported with the id and a default object is returned, so the test goes on
    // and later comparisons on that object may fail as a consequence.
    static DbAdministrative Get(oid_t id)
    {
        DbAdministrative a;
        EXPECT_TRUE(load(dbReference<DbAdministrative>(id), a)) << id;
        return a;
    }
    // Follows the m_country reference of the administrative, so the id must be that of a
    // country-level area; GetCountryArea leads there from a deeper one.
    static DbCountry CountryOf(oid_t id)
    {
        DbCountry c;
        EXPECT_TRUE(load(Get(id).m_country, c));
        return c;
    }
    // Reads the code hierarchy from the area's own GDF data, as opposed to the tests that assemble
    // one level by level. It therefore needs the database to be open, and the tests call it after
    // OpenGdf.
    OfficialCodeHierarchy HierarchyOf(const dbReference<DbAreaFeature>& area)
    {
        AreaFeatureProxyFDNT proxy;
        proxy.SelectAt(area);
        OfficialCodeHierarchy h;
        proxy.GetOfficialCodeHierarchy(h);
        return h;
    }
    // The handler keeps working with this object's address. Being declared before the handler, the
    // writer is destroyed after it.
    NameWriterFI writer;
    AdministrativeHandlerFDNT handler;
};

TEST_F(NavteqHierarchyTest, SpeedUnitsOfTheCountry)
{
    struct Case {
        const char* name;
        const char* unit; // null: no "+U"
        // 1 stands for MPH. KPH gives 0, and so does each unit that is not recognised, which is
        // why the log has to tell these two apart.
        uint8_t expected;
        const char* log;
        int asserts;
    };
    // The unit is compared exactly: neither lower case nor a leading blank is accepted, and the
    // log repeats the text as it was read. A country without the attribute is reported with an
    // empty unit and raises an assertion in addition.
    const std::vector<Case> cases = {
        {"KPH", "KPH", 0, nullptr, 0},
        {"MPH", "MPH", 1, nullptr, 0},
        {"lower case", "kph", 0, "Unknown Speed Limit Unit: kph", 0},
        {"a blank before", " KPH", 0, "Unknown Speed Limit Unit:  KPH", 0},
        {"none", nullptr, 0, "Unknown Speed Limit Unit: ", 1},
    };
    // One country each: its own code text and name.
    std::vector<dbReference<DbComplexFeature>> countries;
    for (const Case& c : cases) {
        // The case name is appended to code and name because a country whose name is already known
        // is reused and not filled again; with a shared name, all the later cases would see the
        // speed unit of the first.
        std::vector<dbReference<DbSegmentedAttribute>> runs = {nt.Code(std::string("276") + c.name),
                                                               nt.OfficialName(c.name)};
        if (c.unit != nullptr)
            runs.push_back(nt.Run({NavteqLayer::Text("+U", c.unit)}));
        countries.push_back(b.Complex(1111, {}, runs, "DEU"));
    }
    OpenGdf(b, {1});
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        OfficialCodeHierarchy h;
        // A hierarchy of the country level alone; its code text has to match the one given to the
        // fixture above.
        h.AppendLevelB(countries[i], GDFName((std::string("276") + cases[i].name).c_str(), ""));
        AllLog log;
        Asserts asserts;
        const oid_t id = handler.CreateAdministrative(h);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(CountryOf(id).m_speedLimitUnit, cases[i].expected);
        // The code texts differ from case to case, but each fixture carries "DEU", and each
        // country must still come out as 49.
        EXPECT_EQ(CountryOf(id).m_countryCode, 49);
        if (cases[i].log != nullptr) {
            EXPECT_TRUE(log.Contains(cases[i].log)) << cases[i].log;
        } else {
            EXPECT_FALSE(log.HasPrefix("Unknown Speed Limit Unit"));
        }
        EXPECT_EQ(asserts.Count(), uint64_t(cases[i].asserts));
        if (cases[i].asserts != 0) {
            EXPECT_EQ(Asserts::Last(), Asserts::Text("AdministrativeHandlerFDNT", 267));
        }
    }
}

// Two towns below the same district show that shared levels are created once. Then a country with
// another code but a known name shows that the existing one is returned unchanged.
TEST_F(NavteqHierarchyTest, SharedLevelsAreCreatedOnceAndAKnownCountryIsReused)
{
    const NavteqLayer::German de = nt.MakeGerman();
    // MPH is chosen so that a refill would be noticed: the second country fixture has no unit, and
    // filling from it would turn the stored 1 into 0.
    b.EditComplex(de.country).m_segAttributeList.push_back(nt.Run({NavteqLayer::Text("+U", "MPH")}));
    const auto other = b.Complex(1111, {}, {nt.Code("276X"), nt.OfficialName("Deutschland", "GER")}, "DEU");
    OpenGdf(b, {1});
    AllLog log;
    const oid_t stadt = handler.CreateAdministrative(HierarchyOf(de.muenchenStadt));
    const oid_t garching = handler.CreateAdministrative(HierarchyOf(de.garching));
    EXPECT_NE(stadt, garching);
    EXPECT_EQ(Get(stadt).m_parent, Get(garching).m_parent);
    EXPECT_EQ(Get(stadt).m_officialCodeHierarchy, "276;09;9162000;9162000001");
    // One country, one unit on each of the next two levels and two towns below them; the two
    // deepest counters stay at 0.
    EXPECT_EQ((std::array<uint32_t, 6>{1, 1, 1, 2, 0, 0}), handler.GetLevelCounts());
    EXPECT_EQ(log.Count("Country created: [276] Deutschland"), 1);
    EXPECT_EQ(log.Count("Administrative(2) created: [276 09 9162000] Muenchen"), 1);

    // Another code text, the same first name: the country of the world, not filled again.
    OfficialCodeHierarchy h;
    h.AppendLevelB(other, GDFName("276X", ""));
    const oid_t country = handler.CreateAdministrative(h);
    // The comparison is by reference, so it proves that the same record was returned and not a
    // second country with equal contents.
    EXPECT_EQ(dbReference<DbAdministrative>(country), DbAdministrative::GetCountryArea(dbReference<DbAdministrative>(stadt)));
    EXPECT_EQ(CountryOf(country).m_speedLimitUnit, 1);
    EXPECT_EQ(handler.GetLevelCounts()[0], 1u);
}

// Builds a country with seven levels below it, deeper than the handler's counters reach, to show
// where logging and counting end while the records are still created.
TEST_F(NavteqHierarchyTest, LevelsSixAndSeven)
{
    const auto country = b.Complex(1111, {}, {nt.Code("276"), nt.OfficialName("Deutschland", "GER"),
                                              nt.Run({NavteqLayer::Text("+U", "KPH")})},
                                   "DEU");
    std::vector<dbReference<DbAreaFeature>> areas;
    for (int i = 1; i <= 7; ++i)
        areas.push_back(nt.Area(3110, std::to_string(i), "L" + std::to_string(i)));
    OpenGdf(b, {1});
    OfficialCodeHierarchy h;
    h.AppendLevelB(country, GDFName("276", ""));
    // The country is level 0, so area i becomes level i and the deepest path has eight parts.
    for (int i = 1; i <= 7; ++i)
        h.AppendLevelA(areas[size_t(i - 1)], GDFName(std::to_string(i).c_str(), ""));
    AllLog log;
    Asserts asserts;
    const oid_t deepest = handler.CreateAdministrative(h);
    // The seventh level exists as a record with its full path although, as the checks below show,
    // its creation is not logged and an assertion is raised.
    EXPECT_EQ(Get(deepest).m_officialCodeHierarchy, "276;1;2;3;4;5;6;7");
    EXPECT_TRUE(log.Contains("Administrative(5) created: [276 1 2 3 4 5] L5"));
    EXPECT_TRUE(log.Contains("Administrative(6) created: [276 1 2 3 4 5 6] L6"));
    EXPECT_FALSE(log.HasPrefix("Administrative(7)"));
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("AdministrativeHandlerFDNT", 465));
    // Six counters, one each; levels 6 and 7 count nowhere.
    EXPECT_EQ((std::array<uint32_t, 6>{1, 1, 1, 1, 1, 1}), handler.GetLevelCounts());
}

// The American city and the area above it are both created from one hierarchy. The centre belongs
// to the city, and the order-8 parent must not take over its position or population.
TEST_F(NavteqHierarchyTest, WhereBuiltUpAreasAreCitiesTheParentKeepsItsCentre)
{
    using P = GDFBuilder;
    const NavteqLayer::American us = nt.MakeAmerican();
    b.EditComplex(us.country).m_segAttributeList.push_back(nt.Run({NavteqLayer::Text("+U", "MPH")}));
    // "$T" of 1 together with a "12" value of 0 marks the centre of a country's capital, the
    // combination that the city-centre search test also expects to be recognised.
    const auto centre = b.Point(7379, {b.Node(50, 60)},
                                {nt.Run({nt.Name("ON", "San Francisco"), NavteqLayer::Int("$P", 800000),
                                         NavteqLayer::Int("$T", 1), NavteqLayer::Int("12", 0)})});
    nt.Relate(1016, P::Part(us.sanFranciscoCity), P::Part(centre));
    OpenGdf(b, {1});
    const oid_t city = handler.CreateAdministrative(HierarchyOf(us.sanFranciscoCity));
    const DbAdministrative c = Get(city), parent = Get(c.m_parent.getOid());
    EXPECT_TRUE(parent.IsOrder8());
    // The parent's centre stays invalid and its population 0, although the city below it has a
    // valid centre and the fixture gives that centre 800000 inhabitants.
    EXPECT_FALSE(parent.m_cityCenterValid);
    EXPECT_EQ(parent.m_population, 0);
    EXPECT_EQ(c.m_cityCenter, DbCoord(50, 60));
    EXPECT_TRUE(c.m_cityCenterValid);
    EXPECT_TRUE(c.m_isCapitalOfCountry);
    EXPECT_EQ(CountryOf(DbAdministrative::GetCountryArea(dbReference<DbAdministrative>(city)).getOid()).m_speedLimitUnit,
              1);
}

// Compares a postal district with a named area in its path with one that has none, and asks for
// the first twice. This separates what happens on each call (the counter) from what happens once
// per unit (the record and its link).
TEST_F(NavteqHierarchyTest, ALevel1UnitCountsOnEveryCallAndIsLinkedOnce)
{
    const NavteqLayer::German de = nt.MakeGerman();
    b.EditComplex(de.country).m_segAttributeList.push_back(nt.Run({NavteqLayer::Text("+U", "KPH")}));
    OpenGdf(b, {1});
    const auto container = [](const dbReference<DbAreaFeature>& area) {
        return AdministrativeContainerFIPtr(new AdministrativeContainerFI(area));
    };
    // The last container is the named area. It leads to the anonymous administrative below the
    // town and to the alternative one further up.
    const SmallestUnitPathFIPtr named(new SmallestUnitPathFDNT(container(de.district80801), container(de.muenchen),
                                                               container(de.muenchenStadt), container(de.schwabing)));
    // An empty last container means that there is no named area: this unit gets no alternative
    // link, and its administrative is not anonymous.
    const SmallestUnitPathFIPtr builtUp(new SmallestUnitPathFDNT(container(de.district80802), container(de.muenchen),
                                                                 container(de.muenchenStadt), AdministrativeContainerFIPtr()));
    const dbReference<DbSmallestUnit> first = handler.GetSmallestUnit(named);
    const dbReference<DbSmallestUnit> again = handler.GetSmallestUnit(named);
    const dbReference<DbSmallestUnit> other = handler.GetSmallestUnit(builtUp);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // Three calls but a count of 2: both calls with the named path count, even though the second
    // returns the existing unit, and the call without a named area does not.
    EXPECT_EQ(handler.GetAlternativeAdministrativeCount(), 2u);
    DbSmallestUnit unit = Load(first), plain = Load(other);
    EXPECT_EQ(unit.m_zip, "80801");
    EXPECT_EQ(plain.m_zip, "80802");
    // The unit belongs to the order-8 area, listed by the administrative of its path, which is
    // anonymous: the named area's code marked below the built-up area.
    const DbAdministrative owner = Get(unit.m_administrative.getOid());
    EXPECT_TRUE(owner.IsOrder8());
    dbCursor<DbAdministrative> anonymous;
    // The last part of the path is -2147483648 + 5, a 32-bit value with its top bit set. The same
    // marked code returns in the path of the alternative administrative, there directly below
    // "276;09".
    ASSERT_EQ(anonymous.select(dbQuery("m_officialCodeHierarchy=", std::string("276;09;9162000;9162000001;-2147483643"))),
              1);
    EXPECT_TRUE(anonymous->m_isAnonymouse);
    // The unit refers to the order-8 area, yet it is the anonymous administrative that lists it,
    // so the two directions do not mirror each other.
    EXPECT_EQ(anonymous->m_smallestUnits, (dbArray<dbReference<DbSmallestUnit>>{first}));
    EXPECT_FALSE(Get(plain.m_administrative.getOid()).m_isAnonymouse);
    // The links come with the post-processing, once.
    EXPECT_TRUE(unit.m_altAdmins.empty());
    // Until this call the links exist only inside the handler. Although the named path was
    // requested twice, a single link may be written.
    handler.WriteAlternativeLinks();
    // The earlier object is a copy from before the links were written, so the unit has to be
    // loaded again.
    unit = Load(first);
    ASSERT_EQ(unit.m_altAdmins.size(), 1u);
    const DbAdministrative alternative = Get(unit.m_altAdmins[0].getOid());
    EXPECT_TRUE(alternative.IsAlternative());
    EXPECT_EQ(alternative.m_officialCodeHierarchy, "276;09;-2147483643");
    EXPECT_EQ(alternative.m_smallestUnits, (dbArray<dbReference<DbSmallestUnit>>{first}));
    EXPECT_TRUE(Load(other).m_altAdmins.empty());
}

// ---- postal-code point files --------------------------------------------------------------

// A world of countries by internal id (each with its DbCountry).
void AddWorld(const std::vector<uint8_t>& countries)
{
    // The records are inserted from the bottom up, because each one stores the reference that
    // inserting the previous one returned: country, then its area, then the world with the list of
    // areas.
    DbWorld world;
    for (uint8_t id : countries) {
        DbCountry country;
        country.m_countryCode = id;
        DbAdministrative area;
        area.m_country = insert(country);
        world.m_countries.push_back(insert(area));
    }
    insert(world);
}

// Takes the table dump and keeps just the lines starting with "extzip ", each ended by a line
// feed. The order of the dump is preserved, so expectations with several postal codes depend on
// it; no postal codes give an empty string.
std::string ExtZips()
{
    std::ostringstream out;
    DumpGeocodingTables(out);
    std::string zips;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("extzip ", 0) == 0)
            zips += line + "\n";
    return zips;
}

// Takes latitude first, whereas the rows of the files hold longitude before latitude. The expected
// value goes through the same Mercator conversion class as the map data, so the tests check
// parsing and field order and not the projection itself.
std::string Position(double latitude, double longitude)
{
    MercatorPosition p;
    p.SetFromDegrees(latitude, longitude);
    return "(" + std::to_string(p.m_x) + "," + std::to_string(p.m_y) + ")";
}

TEST_F(NavteqGeocodingTest, PostalCodeFileRows)
{
    struct Case {
        const char* name;
        const char* content;
        std::string zips;
        int warnings;
    };
    // Blanks around the postal code are stored as they are, while those around the numbers do no
    // harm, nor does a fifth field or a carriage return. A title line is not recognised as such:
    // it drops out because "lon" and "lat" are no numbers. Equal rows are stored twice.
    const std::vector<Case> cases = {
        {"one row", "0;1234 AB;4.9;52.37\n", "extzip 31 \"1234 AB\" " + Position(52.37, 4.9) + "\n", 0},
        {"blanks around the fields", "0; 1234 AB ; 4.9 ;52.37 ;more\r\n",
         "extzip 31 \" 1234 AB \" " + Position(52.37, 4.9) + "\n", 0},
        {"title line skipped", "id;postcode;lon;lat\n0;1234 AB;4.9;52.37\n",
         "extzip 31 \"1234 AB\" " + Position(52.37, 4.9) + "\n", 1},
        {"short rows and empty lines", "0;1234 AB;4.9\n\n0;9999\n", "", 0},
        {"duplicates kept", "0;1;4.9;52.37\n0;1;4.9;52.37\n",
         "extzip 31 \"1\" " + Position(52.37, 4.9) + "\nextzip 31 \"1\" " + Position(52.37, 4.9) + "\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the postal codes of the previous case have to go first;
        // the cursor is opened for update because it deletes.
        dbCursor<DbExtZip> old(dbCursorForUpdate);
        if (old.select() > 0)
            old.removeAllSelected();
        AllLog log;
        ZipCodeReaderFDNT reader(MrString::FromUtf8(File("nl.txt", c.content)), 31);
        // Rows that are skipped do not make the reading fail; Read returns false for a file that
        // cannot be opened, as checked after the loop.
        EXPECT_TRUE(reader.Read());
        EXPECT_EQ(ExtZips(), c.zips);
        EXPECT_EQ(int(log.StartingWith("Warning: " + dir + "/nl.txt line 1: the coordinates").size()), c.warnings);
    }
    AllLog log;
    ZipCodeReaderFDNT missing(MrString::FromUtf8(dir + "/none.txt"), 31);
    EXPECT_FALSE(missing.Read());
    EXPECT_EQ(log.StartingWith("Error: can't open File " + dir + "/none.txt (Error : ").size(), 1u);
}

// A row the reader leaves out is said on the console (the lines a console run shows), with the
// file and the line; the rows around it are read.
TEST_F(NavteqGeocodingTest, PostalCodeRowsLeftOutAreSaidOnTheConsole)
{
    struct Case {
        const char* name;
        const char* content;
        std::string warning;
    };
    // The warnings contain the full path, so this must be the same name that File writes to inside
    // the loop.
    const std::string file = dir + "/nl.txt";
    const std::vector<Case> cases = {
        {"a row cut short at the end of the file", "0;1;4.9;52.37\n0;2;4.9",
         "Warning: " + file + " line 2: 3 fields, not the 4 of a postal code with its position; the row is skipped."},
        {"a row without its position", "0;1;4.9;52.37\n\n0;2\n",
         "Warning: " + file + " line 3: 2 fields, not the 4 of a postal code with its position; the row is skipped."},
        {"coordinates that are no numbers", "0;1;4.9;52.37\n0;2;4,9;52.37\n",
         "Warning: " + file + " line 2: the coordinates \"4,9\" and \"52.37\" (fields 3 and 4) are no numbers; the "
                              "row is skipped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbCursor<DbExtZip> old(dbCursorForUpdate);
        if (old.select() > 0)
            old.removeAllSelected();
        LogCapture console;
        // With the masks at XLOG_USER the capture holds what a console run would show, which
        // allows the comparison below to demand exactly one line.
        XLogger::Instance()->SetMasks(XLOG_USER, XLOG_USER);
        ZipCodeReaderFDNT reader(MrString::FromUtf8(File("nl.txt", c.content)), 31);
        EXPECT_TRUE(reader.Read());
        EXPECT_EQ(ExtZips(), "extzip 31 \"1\" " + Position(52.37, 4.9) + "\n");
        EXPECT_EQ(console.lines, std::vector<std::string>{c.warning});
    }
}

// A point off the earth has no position in the map: its row is skipped with a warning naming
// the file and the line, and the points at the edges of the range are kept.
TEST_F(NavteqGeocodingTest, PostalCodeRowsOffTheEarthAreSkipped)
{
    struct Case {
        const char* longitude;
        const char* latitude;
        bool kept;
    };
    // Both ends of the longitude range are still valid, but a latitude of 90 is not: the Mercator
    // projection has no finite y at the pole, whereas -89.99 still has one. "inf", "nan" and
    // "1e308" do parse as numbers, so they must be caught by the range check and get its warning,
    // not the one for text that is no number.
    const std::vector<Case> cases = {
        {"500", "52.37", false},   {"-180.5", "52.37", false}, {"4.9", "90", false},    {"4.9", "-95", false},
        {"1e308", "52.37", false}, {"inf", "52.37", false},    {"4.9", "nan", false},   {"180", "52.37", true},
        {"-180", "-89.99", true},
    };
    const std::string file = dir + "/nl.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.longitude) + " " + c.latitude);
        dbCursor<DbExtZip> old(dbCursorForUpdate);
        if (old.select() > 0)
            old.removeAllSelected();
        LogCapture console;
        XLogger::Instance()->SetMasks(XLOG_USER, XLOG_USER);
        // The sound first row shows that skipping the second leaves the rest of the file intact,
        // and it makes the reported line number 2.
        ZipCodeReaderFDNT reader(
            MrString::FromUtf8(File("nl.txt", "0;1;4.9;52.37\n0;2;" + std::string(c.longitude) + ";" + c.latitude + "\n")),
            31);
        EXPECT_TRUE(reader.Read());
        std::string zips = "extzip 31 \"1\" " + Position(52.37, 4.9) + "\n";
        std::vector<std::string> warnings;
        // The expected position is computed from the same texts that were written to the file. A
        // kept row must leave the console empty, a skipped one must give one warning.
        if (c.kept)
            zips += "extzip 31 \"2\" " + Position(std::stod(c.latitude), std::stod(c.longitude)) + "\n";
        else
            warnings.push_back("Warning: " + file + " line 2: the coordinates \"" + c.longitude + "\" and \"" +
                               c.latitude + "\" (fields 3 and 4) are no longitude and latitude; the row is skipped.");
        EXPECT_EQ(ExtZips(), zips);
        EXPECT_EQ(console.lines, warnings);
    }
}

// A country's files are read when its switch is on and the world contains it; either condition
// alone leaves the table empty without being an error.
TEST_F(NavteqGeocodingTest, ExtendedZipStepBySwitchesAndCountries)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> countries;
        bool nl, uk;
        bool nlExists;
        bool ok;
        std::string zips;
    };
    const std::string nl = "extzip 31 \"1011\" " + Position(52.37, 4.9) + "\n";
    const std::string gb = "extzip 44 \"OX1\" " + Position(51.75, -1.25) + "\n";
    const std::string ni = "extzip 44 \"BT1\" " + Position(54.6, -5.93) + "\n";
    // The British switch reads two files, both stored under 44, with the Northern Irish row
    // expected first. In the last row the British files exist and are switched on, but the Dutch
    // one cannot be opened, and the step ends before anything is stored.
    const std::vector<Case> cases = {
        {"both switches off", {31, 44}, false, false, true, true, ""},
        {"Great Britain not in the world", {31}, false, true, true, true, ""},
        {"the Netherlands not in the world", {44}, true, false, true, true, ""},
        {"the Netherlands", {31, 44}, true, false, true, true, nl},
        {"Great Britain and Northern Ireland, both 44", {44}, false, true, true, true, ni + gb},
        {"a missing Dutch file stops the step", {31, 44}, true, true, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case empty databases and a new temporary directory, so it has to come before
        // AddWorld and before a path is built from dir. The settings object survives it, which is
        // why both switches are set for each case.
        Restart();
        AddWorld(c.countries);
        settings.use_postal_codes_NL = c.nl;
        settings.use_postal_codes_UK = c.uk;
        settings.m_postalCodeFileNL =
            MrString::FromUtf8(c.nlExists ? File("nl.txt", "0;1011;4.9;52.37\n") : dir + "/none.txt");
        settings.m_postalCodeFileUK = MrString::FromUtf8(File("gb.txt", "0;OX1;-1.25;51.75\n"));
        settings.m_postalCodeFileNI = MrString::FromUtf8(File("ni.txt", "0;BT1;-5.93;54.6\n"));
        GeocodingHandlerFDNT handler;
        handler.SetClusterDbConfig(&settings);
        std::string failed;
        // On failure the step hands back the path of the file it could not open; on success the
        // string stays empty.
        EXPECT_EQ(handler.BuildDbExtZipCodeTable(failed), c.ok);
        EXPECT_EQ(failed, c.ok ? "" : dir + "/none.txt");
        EXPECT_EQ(ExtZips(), c.zips);
    }
}

// ---- phonemes ---------------------------------------------------------------------------------

dbReference<DbString> String(const std::string& text, uint8_t language, uint8_t country)
{
    DbString s;
    s.Set(text, language, country);
    return insert(s);
}

// "-" means that the string has no phoneme, and "?" that it refers to a phoneme record that cannot
// be loaded, so a broken reference does not pass for an unassigned string.
std::string PhonemOf(const dbReference<DbString>& ref)
{
    DbString s;
    DbPhonemData p;
    if (!load(ref, s) || s.m_phonem.isNull())
        return "-";
    return load(s.m_phonem, p) ? p.m_phonem : "?";
}

// A select without a condition covers the whole table, so this counts stored records and not
// assigned strings. The difference shows whether strings share a phoneme.
int PhonemCount()
{
    dbCursor<DbPhonemData> c;
    return c.select();
}

TEST_F(NavteqGeocodingTest, PhonemeFiles)
{
    const uint8_t ger = NameWriterFI::ConvertLanguageCode("GER");
    const uint8_t eng = NameWriterFI::ConvertLanguageCode("ENG");
    // If such a line were read in pieces, the pieces would have the wrong number of fields and end
    // the file with a parse error.
    const std::string longText(3000, 'x');
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> phonemes; // of the strings below, in order
        // Can be smaller than the number of strings with a phoneme: in the first case four strings
        // get one but three records are stored, because the two equal "Berg" strings share theirs.
        int records;
        // The total includes the header and a line with the wrong field count, but not the closing
        // line that starts with 99. In the first case the header and four entries make 5, of which
        // 3 are assigned.
        std::string closing;
        bool parseError;
    };
    // An entry is used when its last field is Y and a string of the same text, language and
    // country exists. "Bach" in the first case has such a string but stands in the line starting
    // with 99, which ends the file. A wrong field count stops the reading too, and what was
    // assigned before it stays.
    const std::vector<Case> cases = {
        {"three used lines, one unused, the end",
         "header\n1\tx\tBerg\tb e r k\tGER\tY\n1\tx\tTal\tt a: l\tGER\tY\n1\tx\tAu\tau\tGER\tN\n"
         "1\tx\tWeg\tv e: k\tGER\tY\n99\tx\tBach\tb a x\tGER\tY\n",
         {"b e r k", "b e r k", "-", "-", "t a: l", "v e: k", "-", "-", "-"}, 3, "3 Phonem Data of 5 assigned", false},
        {"CR LF line ends, no end line", "header\r\n1\tx\tBach\tb a x\tGER\tY\r\n",
         {"-", "-", "-", "-", "-", "-", "b a x", "-", "-"}, 1, "1 Phonem Data of 2 assigned", false},
        {"another language or country is not assigned", "header\n1\tx\tAu\tau\tGER\tY\n1\tx\tTal\tt\tENG\tY\n",
         {"-", "-", "-", "-", "-", "-", "-", "-", "-"}, 0, "0 Phonem Data of 3 assigned", false},
        {"five fields stop the file", "header\n1\tx\tBerg\tb\tGER\n1\tx\tTal\tt\tGER\tY\n",
         {"-", "-", "-", "-", "-", "-", "-", "-", "-"}, 0, "0 Phonem Data of 2 assigned", true},
        {"seven fields stop the file", "header\n1\tx\tTal\tt\tGER\tY\n1\tx\tWeg\tv\tGER\tY\tz\n",
         {"-", "-", "-", "-", "t", "-", "-", "-", "-"}, 1, "1 Phonem Data of 3 assigned", true},
        {"a 3,000-byte line is one line", "header\n1\tx\t" + longText + "\tlong\tGER\tY\n",
         {"-", "-", "-", "-", "-", "-", "-", "-", "long"}, 1, "1 Phonem Data of 2 assigned", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Berg twice in German for Germany (one phoneme shared), Tal, Weg in English (not German),
        // Weg in German for Austria, Weg in German, Bach, Au, the long text.
        const std::vector<dbReference<DbString>> strings = {
            String("Berg", ger, 49), String("Berg", ger, 49), String("Weg", eng, 49),  String("Weg", ger, 43),
            String("Tal", ger, 49),  String("Weg", ger, 49),  String("Bach", ger, 49), String("Au", ger, 43),
            String(longText, ger, 49)};
        AllLog log;
        PhonemHandlerFDNT handler;
        // The country comes from the call and the language from each line. That is why the English
        // "Weg" and the Austrian one stay without a phoneme while the German one for 49 gets it.
        handler.ReadPhonemFile(VyString(File("de.txt", c.content).c_str()), 49);
        std::vector<std::string> got;
        for (const auto& s : strings)
            got.push_back(PhonemOf(s));
        EXPECT_EQ(got, c.phonemes);
        EXPECT_EQ(PhonemCount(), c.records);
        EXPECT_TRUE(log.Contains("Parsing Phonem file " + dir + "/de.txt"));
        EXPECT_TRUE(log.Contains(c.closing));
        EXPECT_EQ(log.Contains("Parse Error"), c.parseError);
    }
    AllLog log;
    PhonemHandlerFDNT handler;
    handler.ReadPhonemFile(VyString((dir + "/none.txt").c_str()), 49);
    EXPECT_TRUE(log.Contains("Error: Could not open file!"));
}

// A line that ends the reading of a phoneme file is said on the console with the file, the line
// and its field count; the lines before it keep their phonemes.
TEST_F(NavteqGeocodingTest, PhonemeLineEndingTheFileIsSaidOnTheConsole)
{
    const uint8_t ger = NameWriterFI::ConvertLanguageCode("GER");
    struct Case {
        const char* name;
        const char* content;
        int line, fields;
    };
    // A tab after the last field opens a seventh, empty one and is thus as wrong as a field too
    // few. The third row breaks off inside its third field without a line end and is still counted
    // and reported.
    const std::vector<Case> cases = {
        {"five fields", "header\n1\tx\tBerg\tb\tGER\tY\n1\tx\tTal\tt\tGER\n", 3, 5},
        {"a tab after the last field", "header\n1\tx\tBerg\tb\tGER\tY\n1\tx\tTal\tt\tGER\tY\t\n", 3, 7},
        {"the last line cut short", "header\n1\tx\tBerg\tb\tGER\tY\n1\tx\tTa", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Built after Restart, because that call changes dir and the expected warning contains the
        // path.
        const std::string file = dir + "/de.txt";
        const auto berg = String("Berg", ger, 49), tal = String("Tal", ger, 49);
        LogCapture console;
        XLogger::Instance()->SetMasks(XLOG_USER, XLOG_USER);
        PhonemHandlerFDNT handler;
        // Stopping early still counts as having read the file; the console line is what tells the
        // user that the rest was left out.
        EXPECT_TRUE(handler.ReadPhonemFile(VyString(File("de.txt", c.content).c_str()), 49));
        EXPECT_EQ(PhonemOf(berg), "b");
        EXPECT_EQ(PhonemOf(tal), "-");
        EXPECT_EQ(console.lines, std::vector<std::string>{"Warning: The phoneme file " + file + " line " +
                                                          std::to_string(c.line) + " has " + std::to_string(c.fields) +
                                                          " fields, not 6; the rest of the file is not read."});
    }
}

TEST_F(NavteqGeocodingTest, PhonemeRunReadsTheFilesOfEachCountry)
{
    const uint8_t ger = NameWriterFI::ConvertLanguageCode("GER");
    // Both countries have to be in the world, since the run goes through the files of each
    // country.
    AddWorld({49, 43});
    // Text and language are equal and just the country differs, so a phoneme from the wrong
    // country's file would show at once.
    const auto de = String("Berg", ger, 49), at = String("Berg", ger, 43);
    VyArray<VyString> german, austrian;
    german.Add(VyString(File("de.txt", "h\n1\tx\tBerg\tb e r k\tGER\tY\n").c_str()));
    // The path that cannot be opened stands in the first list, and the Austrian file is read all
    // the same, so one failure does not end the run.
    german.Add(VyString((dir + "/missing.txt").c_str()));
    austrian.Add(VyString(File("at.txt", "h\n1\tx\tBerg\tb e a g\tGER\tY\n").c_str()));
    settings.SetPhonemFiles(49, german);
    settings.SetPhonemFiles(43, austrian);
    // A missing file of the built-in lists is skipped; one the run's settings named fails the
    // run, after every file was read, with the line naming it.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "files named by the settings" : "built-in files");
        // Both rounds use the same strings and file lists; this flag alone decides whether a file
        // that cannot be opened is tolerated or makes the run fail.
        settings.m_phonemFilesNamed = named;
        AllLog log;
        PhonemHandlerFDNT handler;
        handler.SetClusterDbConfig(&settings);
        handler.Run();
        EXPECT_EQ(PhonemOf(de), "b e r k");
        EXPECT_EQ(PhonemOf(at), "b e a g");
        // The general message appears in both rounds. The line naming the file, and with it
        // Failed, belongs to files named by the settings.
        EXPECT_TRUE(log.Contains("Error: Could not open file!"));
        EXPECT_EQ(handler.Failed(), named);
        EXPECT_EQ(log.Contains("ERROR: The phoneme file " + dir + "/missing.txt cannot be opened!"), named);
    }
}

} // namespace

// The TeleAtlas line feature proxy on built GDF databases: names, route numbers, the preferred
// route number, the country, RDS-TMC references, the classifications it hands on, and the
// European and North-American smallest-unit walks.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "DbAccess/DbGeneral/GdfReadCache.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA.h"
#include "tests/teleatlas_proxies/TeleAtlasFixture.h"

namespace {

// Source name passed to Reports() together with a report number, to count what the line proxy
// itself raised: 799 in the route number test, 692 in the house number test.
const char* const kLine = "LineFeatureProxyFDTA";

// Turns the proxy's string type into a Latin-1 std::string, so that results compare directly with
// the std::string values in the case tables.
std::string Str(const MrString& s)
{
    return s.ToLatin1();
}

// The tests here follow one order: build the records with Road or the builder, call Open(), then
// move a proxy to a feature with Go and read it. Records and relationships are finished before
// Open(), so a new case belongs in the building part, not between two reads.
class LineProxyTest : public TeleAtlasFixture {
protected:
    // The sub-area caches are cleared through the class, without an object, so their content is
    // not tied to one proxy and could outlast a test. Each test builds its own database, and
    // entries remembered from an earlier one must not answer for it.
    void SetUp() override
    {
        TeleAtlasFixture::SetUp();
        OpenCountries();
        AreaFeatureProxyFDTA::ClearSubAreaCaches();
    }

    // A line feature of one edge between two new junctions, with the given attribute runs.
    dbReference<DbLineFeature> Road(const std::string& iso, const std::vector<std::vector<TAField>>& runs = {},
                                    int32_t featureClass = 4110)
    {
        // Gives each road its own stretch: the first runs from x 1000 to 1500, the second from
        // 2000 to 2500. No two roads share a junction, so a test that needs touching lines has to
        // build its nodes itself, as MergingAtACommonPoint does.
        const int32_t x = 1000 * ++roads;
        auto from = b.Node(x, 0), to = b.Node(x + 500, 0);
        auto a = b.Point(4120, {from}), z = b.Point(4120, {to});
        // Each inner list of fields becomes one segmented attribute, in the order given. The order
        // matters, because the proxy splits names, route numbers and RDS-TMC references by the
        // sequence of the fields.
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        for (const auto& run : runs)
            attributes.push_back(ta.Run(run));
        auto line = b.Line(featureClass, {{b.Edge(from, to)}}, a, z, attributes);
        // The country is set on the finished record, as the builder call above takes none. An
        // empty iso makes a feature without a country, which several tests use on purpose.
        b.EditLine(line).m_isoCountryCode = iso;
        return line;
    }
    // Keeps the order of the elements, so comparing the result checks the sequence as well as the
    // content.
    static std::vector<std::string> Codes(const VyArray<RdsTmcElementFI>& elements)
    {
        std::vector<std::string> out;
        for (const RdsTmcElementFI& e : elements)
            out.push_back(Str(e.GetFirstText()));
        return out;
    }
    // Gives null for an empty pointer or for a container of another class, so the result needs a
    // check before its fields are read where that is not already established.
    static AdministrativeContainerFDTA* Container(const AdministrativeContainerFIPtr& p)
    {
        return dynamic_cast<AdministrativeContainerFDTA*>(p.Get());
    }

    // Counts the roads of one test. GoogleTest makes a new fixture object for each test, so the
    // positions start at 1000 again every time.
    int roads = 0;
};

// Each case is one road with a single run, so what separates the names is the sequence of fields
// inside that run and not a boundary between runs.
TEST_F(LineProxyTest, OfficialAndAlternateNames)
{
    const struct {
        const char* what;
        std::vector<TAField> run;
        std::vector<std::string> official, alternate;
    } cases[] = {
        {"two consecutive ON: two official names, in their order",
         {TAField::Name("ON", "Ring"), TAField::Name("ON", "Altstadtring")},
         {"Ring", "Altstadtring"},
         {}},
        {"a closing 7A ends the first name",
         {TAField::Name("ON", "Ring"), TAField::Int("7A", 1), TAField::Name("ON", "Altstadtring")},
         {"Ring", "Altstadtring"},
         {}},
        {"an AN ends the official name and starts an alternate one",
         {TAField::Name("ON", "Ring"), TAField::Name("AN", "B2R")},
         {"Ring"},
         {"B2R"}},
        {"an unlisted code is an alternate name",
         {TAField::Name("ON", "Ring"), TAField::Int("7A", 1), TAField::Name("Q7", "Ringstrasse")},
         {"Ring"},
         {"Ringstrasse"}},
        {"plain attributes give no name", {TAField::Int("PO", 3)}, {}, {}},
    };
    // The roads are all created before Open(), and one proxy then visits them in turn. Names left
    // over from the road before would show up: the last case expects two empty lists straight
    // after a road that had "Ring" and "Ringstrasse".
    std::vector<dbReference<DbLineFeature>> lines;
    for (const auto& c : cases)
        lines.push_back(Road("DEU", {c.run}));
    Open();
    LineFeatureProxyFDTA p;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        Go(p, lines[i]);
        EXPECT_EQ(Texts(p.GetOfficialNames()), cases[i].official);
        EXPECT_EQ(Texts(p.GetAlternateNames()), cases[i].alternate);
    }
    // Not even the unlisted code Q7 may raise a report; taking it as an alternate name is normal
    // handling.
    EXPECT_EQ(AllReports(), 0);
}

// The level comes from the country together with the 6W type, and sometimes from the text too:
// both British numbers carry type 2, yet M40 is expected as level 1 and A34 as level 2.
TEST_F(LineProxyTest, RouteNumbersTakeTheRouteLevelOfTheCountry)
{
    // Expected pair of level and text for one route number, in the order the proxy lists them.
    struct Route {
        int type;
        std::string text;
    };
    const struct {
        const char* what;
        std::string iso;
        std::vector<TAField> run;
        std::vector<Route> routes;
        // Two separate channels: this one is a line in the log about a missing 6W, while
        // levelReports counts report 799. The Chinese case raises the second without the first,
        // and still keeps its route number.
        bool missingTypeLogged;
        int levelReports;
    } cases[] = {
        {"Germany: levels of types 1 and 2 are the types",
         "DEU",
         {TAField::Name("RN", "A9"), TAField::Int("6W", 1), TAField::Name("RN", "B13"), TAField::Int("6W", 2)},
         {{1, "A9"}, {2, "B13"}},
         false,
         0},
        {"Great Britain: type 2 M40 is level 1, type 2 A34 level 2",
         "GBR",
         {TAField::Name("RN", "M40"), TAField::Int("6W", 2), TAField::Name("RN", "A34"), TAField::Int("6W", 2)},
         {{1, "M40"}, {2, "A34"}},
         false,
         0},
        {"no 6W: logged and left out", "DEU", {TAField::Name("RN", "A9")}, {}, true, 0},
        {"no ISO country code: no route numbers and no log line",
         "",
         {TAField::Name("RN", "A9"), TAField::Int("6W", 1)},
         {},
         false,
         0},
        {"China keeps the type: level 40 is reported and kept",
         "CHN",
         {TAField::Name("RN", "G4"), TAField::Int("6W", 40)},
         {{40, "G4"}},
         false,
         1},
    };
    std::vector<dbReference<DbLineFeature>> lines;
    for (const auto& c : cases)
        lines.push_back(Road(c.iso, {c.run}));
    Open();
    LineFeatureProxyFDTA p;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // The log is emptied for each case, whereas reports are measured as the difference to the
        // count taken here, so a report 799 from an earlier case is not charged to this one.
        log.Clear();
        const int levelReportsBefore = Reports(kLine, 799);
        Go(p, lines[i]);
        VyArrayExtL<RouteNumber>& routes = p.GetRouteNumbers();
        // Must stop the test on a mismatch, because the loop below indexes the proxy's list by the
        // number of expected routes.
        ASSERT_EQ(routes.GetSize(), int(cases[i].routes.size()));
        for (size_t r = 0; r < cases[i].routes.size(); ++r) {
            EXPECT_EQ(routes[int(r)].m_type, cases[i].routes[r].type);
            EXPECT_EQ(std::string(routes[int(r)].m_number.GetText()), cases[i].routes[r].text);
            // The runs hold just RN and 6W fields, so nothing may have filled in a direction.
            EXPECT_FALSE(routes[int(r)].m_direction.IsValid());
        }
        // The object id ties the message to this road. In the case without a country the count has
        // to be 0 even though no route number comes out, which tells it apart from the case with a
        // missing 6W.
        const std::string missing = "No RouteNumber on LineFeature (oid=" + std::to_string(lines[i].getOid()) + ")";
        EXPECT_EQ(log.Count(missing), cases[i].missingTypeLogged ? 1 : 0);
        EXPECT_EQ(Reports(kLine, 799) - levelReportsBefore, cases[i].levelReports);
    }
}

// Checks the choice among several route numbers and the type handed back with it. Where nothing
// qualifies, the answer is an empty text with type 0, whether the cause is the country's rule, the
// feature class or a level without priority.
TEST_F(LineProxyTest, PreferredRouteNumber)
{
    const struct {
        const char* what;
        std::string iso;
        int32_t featureClass;
        std::vector<TAField> run;
        std::string expected;
        int type;
    } cases[] = {
        {"Germany prefers type 2 and drops its letter",
         "DEU",
         4110,
         {TAField::Name("RN", "A9"), TAField::Int("6W", 1), TAField::Name("RN", "B13"), TAField::Int("6W", 2)},
         "13",
         2},
        {"Germany does not use type 1", "DEU", 4110, {TAField::Name("RN", "A9"), TAField::Int("6W", 1)}, "", 0},
        {"Great Britain ranks level 2 before level 1, text unchanged",
         "GBR",
         4110,
         {TAField::Name("RN", "M40"), TAField::Int("6W", 2), TAField::Name("RN", "A34"), TAField::Int("6W", 2)},
         "A34",
         2},
        {"of two of the same priority the first wins",
         "GBR",
         4110,
         {TAField::Name("RN", "A34"), TAField::Int("6W", 2), TAField::Name("RN", "A40"), TAField::Int("6W", 2)},
         "A34",
         2},
        {"a ferry has none", "DEU", 4130, {TAField::Name("RN", "B13"), TAField::Int("6W", 2)}, "", 0},
        {"no route numbers", "DEU", 4110, {TAField::Name("ON", "Ring")}, "", 0},
        {"a level above 6 has no priority", "CHN", 4110, {TAField::Name("RN", "G4"), TAField::Int("6W", 7)}, "", 0},
    };
    std::vector<dbReference<DbLineFeature>> lines;
    // The feature class varies here because a ferry (4130) must give no number even with the B13
    // of type 2 that would win on a 4110 road in Germany.
    for (const auto& c : cases)
        lines.push_back(Road(c.iso, {c.run}, c.featureClass));
    Open();
    LineFeatureProxyFDTA p;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        Go(p, lines[i]);
        // 99 is not an expected type in the table, so a call that returned early without writing
        // the parameter would fail, also in the cases that expect 0.
        unsigned char type = 99;
        EXPECT_EQ(Str(p.GetPreferredRouteNumber(type)), cases[i].expected);
        EXPECT_EQ(int(type), cases[i].type);
        // The interface slot answers the same.
        uint8_t nameType = 99;
        EXPECT_EQ(Str(p.GetRouteNumber(nameType)), cases[i].expected);
        EXPECT_EQ(int(nameType), cases[i].type);
    }
    // Level 7 of the Chinese case has no priority but raises no report, unlike level 40 in the
    // route number test.
    EXPECT_EQ(AllReports(), 0);
}

// Moves one proxy over three features, so the code has to follow the current record instead of
// staying at the first one read.
TEST_F(LineProxyTest, CountryCodeOfTheIsoCode)
{
    auto de = Road("DEU"), gb = Road("GBR"), none = Road("");
    Open();
    LineFeatureProxyFDTA p;
    Go(p, de);
    EXPECT_EQ(p.GetCountryCode(), 49);
    EXPECT_EQ(p.GetCountryId(), 49);
    Go(p, gb);
    EXPECT_EQ(p.GetCountryCode(), 44);
    // Visited last on purpose: the expected 0 shows that the 44 of the British road does not
    // linger when a feature has no country.
    Go(p, none);
    EXPECT_EQ(p.GetCountryCode(), 0);
    EXPECT_EQ(AllReports(), 0);
}

// Five references, one of them malformed, differing in country, table and version so that the
// filter cases further down can pick them apart. Each run closes its reference with a 6G or a 1L,
// which keeps the five separate.
TEST_F(LineProxyTest, RdsTmcReferencesAndTheirFilter)
{
    // "+D01+12345": direction byte 1, country 13, table 1, path byte 1, location 12345.
    auto line = Road("DEU", {{TAField::Text("RD", "+D01+12345"), TAField::Text("6G", "A1")},
                             {TAField::Text("RD", "+D02+00007"), TAField::Text("6G", "a1")},
                             {TAField::Text("RD", "bad"), TAField::Int("1L", 1)},
                             {TAField::Text("RD", "-D01P00042"), TAField::Int("1L", 1)},
                             {TAField::Text("RD", "+E01-00005"), TAField::Text("6G", "A1")}});
    Open();
    LineFeatureProxyFDTA p;
    Go(p, line);
    // A reference to the proxy's own list, not a copy made by the test; the proxy stays on this
    // road for as long as it is used.
    VyArray<RdsTmcElementFI>& all = p.GetAllRdsTmcElements();
    // The refused code is reported (by the element) and logged, and not kept.
    EXPECT_EQ(Codes(all), (std::vector<std::string>{"+D01+12345", "+D02+00007", "-D01P00042", "+E01-00005"}));
    EXPECT_EQ(Reports("RdsTmcElementFI", 79), 1);
    EXPECT_EQ(
        log.Count("Invalid RDS-TMC code 'bad' on LineFeature (oid=" + std::to_string(line.getOid()) + ") skipped"), 1);
    // Five references less the refused one leave four, so index 2 is "-D01P00042", the fourth run.
    // The checks below rely on that shift.
    ASSERT_EQ(all.GetSize(), 4);
    EXPECT_EQ(all[0].m_locationCode, 12345u);
    EXPECT_EQ(all[0].m_countryCode, 13);
    EXPECT_EQ(all[0].m_locationTableNumber, 1);
    EXPECT_EQ(Str(all[0].GetSecondText()), "A1");
    // Set because this reference came with a 6G field, which is also where its second text "A1"
    // comes from.
    EXPECT_EQ(all[0].m_hasTableVersion, 1);
    EXPECT_EQ(all[2].m_locationCode, 42u);
    // The sign characters decide these values: 'P' before the location gives path direction 3,
    // against the path byte 1 of a '+', and the leading '-' gives direction 0 where a '+' gives 1.
    EXPECT_EQ(all[2].m_pathDirection, 3);
    EXPECT_EQ(all[2].m_direction, 0);
    // This reference was closed by 1L and has no 6G, so its version stays empty. The filter case
    // with the empty version finds it through exactly that.
    EXPECT_EQ(Str(all[2].GetSecondText()), "");
    // The letter after the sign selects the country: 'D' gave 13 above, 'E' gives 14 here.
    EXPECT_EQ(all[3].m_countryCode, 14);

    // Version, country and table must all agree. For "A1", 13 and 1 the first element fits; the
    // second is in table 2, the third has an empty version and the fourth is in country 14, so one
    // code remains.
    const struct {
        const char* what;
        const char* version;
        uint8_t country, table;
        std::vector<std::string> codes;
    } cases[] = {
        {"same table, version ignoring case", "a1", 13, 1, {"+D01+12345"}},
        {"upper case too", "A1", 13, 1, {"+D01+12345"}},
        {"table 2", "A1", 13, 2, {"+D02+00007"}},
        {"the element without 6G carries the empty version", "", 13, 1, {"-D01P00042"}},
        {"another version", "B1", 13, 1, {}},
        {"another country", "A1", 14, 1, {"+E01-00005"}},
        {"no such table", "A1", 13, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same question is put to both methods, which have to give the same list for every
        // case.
        EXPECT_EQ(Codes(p.GetRdsTmcElements(MrString(c.version), c.country, c.table)), c.codes);
        EXPECT_EQ(Codes(p.GetTmcElements(MrString(c.version), c.country, c.table)), c.codes);
    }
    // The full list is not touched by the filter.
    EXPECT_EQ(p.GetAllTmcElements().GetSize(), 4);
}

TEST_F(LineProxyTest, EachRdsTmcReferenceStartsFromAFreshElement)
{
    // A 'Z' in the country position leaves the country code as it was: 0 in a fresh element,
    // not the 13 of the reference before it.
    // (A reference closes at the next "RD" only after a "6G" or "1L": two bare "RD" fields are one
    // reference.)
    auto line = Road("DEU", {{TAField::Text("RD", "+D01+12345"), TAField::Int("1L", 0)},
                             {TAField::Text("RD", "+Z01+00005"), TAField::Int("1L", 0)}});
    // Neither run has a 6G or 1L, so the two RD fields count as one reference although they sit in
    // separate runs. The later text replaces the earlier one, which is why "+D01+00005" alone is
    // expected below.
    auto merged = Road("DEU", {{TAField::Text("RD", "+D01+12345")}, {TAField::Text("RD", "+D01+00005")}});
    auto without = Road("DEU", {{TAField::Name("ON", "Ring")}});
    Open();
    LineFeatureProxyFDTA p;
    Go(p, line);
    VyArray<RdsTmcElementFI>& all = p.GetAllRdsTmcElements();
    ASSERT_EQ(all.GetSize(), 2);
    EXPECT_EQ(all[0].m_countryCode, 13);
    EXPECT_EQ(all[1].m_countryCode, 0);
    EXPECT_EQ(all[1].m_locationCode, 5u);
    // A 'Z' as country is accepted quietly, in contrast to the code "bad" in the test before,
    // which is reported.
    EXPECT_EQ(AllReports(), 0);
    Go(p, merged);
    EXPECT_EQ(Codes(p.GetAllRdsTmcElements()), (std::vector<std::string>{"+D01+00005"}));
    // A feature without references: every filter answers the empty list.
    Go(p, without);
    EXPECT_EQ(p.GetAllRdsTmcElements().GetSize(), 0);
    // The filter must cope with an empty list; it is asked with the empty version, which could
    // match an element lacking 6G if one were left over from the roads before.
    EXPECT_EQ(p.GetRdsTmcElements(MrString(""), 13, 1).GetSize(), 0);
}

TEST_F(LineProxyTest, ResetForgetsTheRecord)
{
    // One run that fills the names, route numbers, RDS-TMC references and house number range, so
    // that each of them has something to lose on Reset.
    auto first = Road("DEU", {{TAField::Name("ON", "Ring"), TAField::Int("7A", 1), TAField::Name("RN", "B13"),
                               TAField::Int("6W", 2), TAField::Text("RD", "+D01+12345"), TAField::Int("HS", 1)}});
    auto second = Road("GBR", {{TAField::Name("AN", "High Street")}});
    Open();
    LineFeatureProxyFDTA p;
    Go(p, first);
    // These reads come before Reset so that the proxy demonstrably holds the first feature's
    // values when it is told to forget them.
    EXPECT_EQ(Texts(p.GetOfficialNames()), (std::vector<std::string>{"Ring"}));
    EXPECT_EQ(p.GetRouteNumbers().GetSize(), 1);
    EXPECT_EQ(p.GetAllRdsTmcElements().GetSize(), 1);
    EXPECT_TRUE(p.GetHouseNumberRange().m_valueHS.IsValid());
    EXPECT_EQ(p.GetCountryCode(), 49);
    p.Reset();
    // The cursor is moved directly instead of through Go, so the checks below rest on the explicit
    // Reset having dropped the first feature's values.
    ASSERT_NE(p.m_cursor.at(second), nullptr);
    EXPECT_EQ(Texts(p.GetOfficialNames()), std::vector<std::string>{});
    // The second road has an AN field alone, so its name belongs here and the official list above
    // must be empty, not still "Ring".
    EXPECT_EQ(Texts(p.GetAlternateNames()), (std::vector<std::string>{"High Street"}));
    EXPECT_EQ(p.GetRouteNumbers().GetSize(), 0);
    EXPECT_EQ(p.GetAllRdsTmcElements().GetSize(), 0);
    EXPECT_FALSE(p.GetHouseNumberRange().m_valueHS.IsValid());
    EXPECT_EQ(p.GetCountryCode(), 44);
    // A preset value shows that a false return leaves the caller's name as it was.
    GDFName untouched("keep", "ENG");
    EXPECT_FALSE(p.GetExtraName(untouched));
    EXPECT_EQ(std::string(untouched.GetText()), "keep");
    EXPECT_FALSE(p.GetAuxiliaryFlag());
}

TEST_F(LineProxyTest, TheOneHouseNumberRangeTakesItsFieldsOrReportsASecondStart)
{
    // The first range is past step 1 after "4L"; a later "HS" is out of order for it, so the
    // range refuses its start field (reported) and keeps the first values.
    auto once = Road("DEU", {{TAField::Int("HS", 1), TAField::Int("4L", 2), TAField::Int("4R", 3)}});
    // The name between 4L and the second HS is there to show that refusing the late HS does not
    // disturb the fields around it: "Ring" must still arrive as an official name.
    auto twice = Road(
        "DEU", {{TAField::Int("HS", 1), TAField::Int("4L", 2), TAField::Name("ON", "Ring"), TAField::Int("HS", 5)}});
    Open();
    LineFeatureProxyFDTA p;
    Go(p, once);
    const CompositeHNRangeFDTA& range = p.GetHouseNumberRange();
    EXPECT_EQ(range.m_valueHS.Value(), 1);
    EXPECT_EQ(range.m_valueLeft.Value(), 2);
    EXPECT_EQ(range.m_valueRight.Value(), 3);
    // The count is not reset between the two roads. Being 0 here is what makes the 1 further down
    // belong to the second road.
    EXPECT_EQ(Reports(kLine, 692), 0);
    Go(p, twice);
    // Asked from the proxy again after the move. The value must be the 1 of the first HS, not the
    // refused 5.
    EXPECT_EQ(p.GetHouseNumberRange().m_valueHS.Value(), 1);
    EXPECT_EQ(Texts(p.GetOfficialNames()), (std::vector<std::string>{"Ring"}));
    EXPECT_EQ(Reports(kLine, 692), 1);
    // The refused field went nowhere else: no alternate name, nothing on the attribute stack.
    EXPECT_EQ(p.GetAlternateNames().GetSize(), 0);
    EXPECT_EQ(p.GetAttributeStack().GetSize(), 0);
}

// The same stored speed of 60 has to come out differently by country, and the region set in the
// configuration decides which flag makes a motorway.
TEST_F(LineProxyTest, ClassificationsUseTheProxysRegionAndTheCountrysSpeedUnit)
{
    b.Config().m_worldRegion = 1;
    // World region 1 reads table A; net2 0 and form of way 1 give column 0. Speed 60: in km/h
    // class 5 (51-70) gives 70; in mph 60 * 1.6093 = 96 gives class 3 (91-100) and 97.
    auto de = Road("DEU"), gb = Road("GBR"), freeway = Road("DEU"), back = Road("DEU");
    // All four roads start from identical attributes. The freeway and back road then differ from
    // the plain German road in one flag each, so a changed answer can be put down to that flag.
    for (auto line : {de, gb, freeway, back}) {
        DbGeneralAttributes& g = b.EditLine(line).m_generalAttributes;
        g.m_speedCategory = 60;
        g.m_net2Class = 0;
        g.m_formOfWay = 1;
        g.m_functionalRoadClass = 0;
        g.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
    }
    b.EditLine(freeway).m_generalAttributes.m_freeway = 1;
    b.EditLine(back).m_generalAttributes.m_backRoad = 1;
    Open();
    LineFeatureProxyFDTA p;
    Go(p, de);
    EXPECT_EQ(p.GetAverageSpeed(), 70u);
    EXPECT_EQ(p.GetSpeed(), 70u);
    // World region 1 asks for the freeway flag, not the functional road class 0.
    EXPECT_FALSE(p.IsMotorway());
    EXPECT_TRUE(p.IsRoutable());
    // The answer is false even when the proxy is compared with itself, so the call cannot be used
    // as a plain equality test.
    EXPECT_FALSE(p.HasSameGuidanceAttributes(p));
    Go(p, gb);
    EXPECT_EQ(p.GetAverageSpeed(), 97u);
    Go(p, freeway);
    EXPECT_TRUE(p.IsMotorway());
    // The road class stays 0 with the freeway flag set, the same value as the functional road
    // class given to all four roads.
    EXPECT_EQ(p.GetRoadClass(), 0u);
    Go(p, back);
    // The plain German road was routable with the same values otherwise, so the back road flag
    // alone rules this one out.
    EXPECT_FALSE(p.IsRoutable());
    EXPECT_EQ(AllReports(), 0);
}

TEST_F(LineProxyTest, MergingAtACommonPoint)
{
    // Two road elements A -> P and P -> B in a row, both one-way forward (flow 2); a third
    // P -> C of another net2 class.
    auto a = b.Node(0, 0), pn = b.Node(100, 0), bn = b.Node(200, 0), cn = b.Node(100, 100);
    // The point at P is built once and used as the end of the first line and the start of the
    // other two. That shared point is what CanMergeWith is asked about.
    auto pa = b.Point(4120, {a}), pp = b.Point(4120, {pn}), pb = b.Point(4120, {bn}), pc = b.Point(4120, {cn});
    auto first = b.Line(4110, {{b.Edge(a, pn)}}, pa, pp);
    auto second = b.Line(4110, {{b.Edge(pn, bn)}}, pp, pb);
    auto third = b.Line(4110, {{b.Edge(pn, cn)}}, pp, pc);
    for (auto line : {first, second, third}) {
        DbGeneralAttributes& g = b.EditLine(line).m_generalAttributes;
        g.m_net2Class = 2;
        g.m_passengerCarFlow.m_directionOfTrafficFlow = 2;
        b.EditLine(line).m_isoCountryCode = "DEU";
    }
    b.EditLine(third).m_generalAttributes.m_net2Class = 3;
    Open();
    // Two proxies are needed because the check compares two features that are current at the same
    // time. The first stays on A -> P while the second moves from one candidate to the other.
    LineFeatureProxyFDTA l, m;
    Go(l, first);
    Go(m, second);
    EXPECT_TRUE(l.CanMergeWith(m, pp));
    Go(m, third);
    EXPECT_FALSE(l.CanMergeWith(m, pp));
    EXPECT_EQ(AllReports(), 0);
}

// Adds localities, with or without a city centre, and the exact log texts of the North American
// walk. Both helpers advance one shared counter, so in a test the localities get distinct numbers.
class LineProxyWalkTest : public LineProxyTest {
protected:
    // A city centre point in an area of class 1119 (relationship 1006), and a locality with it.
    dbReference<DbLocality> LocalityWithCentre(const std::string& name, dbReference<DbAreaFeature>& area)
    {
        // Handed back through the parameter, because a test has to compare the level 3 container
        // of a path with exactly this area.
        area = b.Area(1119, {ta.NextFace()}, {ta.Code(name)});
        // The counter is advanced here and read again for the locality number. The first call puts
        // the centre at x 60 and numbers the locality 1001; the second gives 70 and 1002.
        auto centre = b.Point(7379, {b.Node(50 + 10 * ++centres, 50)}, {ta.OfficialName(name)});
        b.Relationship(1006, {GDFBuilder::Part(area), GDFBuilder::Part(centre)});
        auto locality = b.Locality(1000 + centres, name, "ENG", "USA");
        // This link is what separates the two kinds of locality; without it the walk logs that the
        // city centre is missing.
        b.EditLocality(locality).m_cityCentre = centre;
        return locality;
    }
    dbReference<DbLocality> LocalityWithoutCentre(const std::string& name)
    {
        // Numbers start from 2000 to stay apart from localities with a centre: after two of those,
        // the next one without gets 2003.
        return b.Locality(2000 + ++centres, name, "ENG", "USA");
    }
    // Names the locality by its object id, while NoPath below names the line feature. The two
    // messages can therefore be counted separately for one road.
    std::string NoCentre(const dbReference<DbLocality>& l) const
    {
        return "Do not have CityCentre on Locality with OID:" + std::to_string(l.getOid());
    }
    static std::string NoPath(const dbReference<DbLineFeature>& l)
    {
        return "Do not have valid LocalityReference on LineFeature with OID:" + std::to_string(l.getOid());
    }
    int centres = 0;
};

// The North American walk goes from the line's locality references, by priority, to the locality's
// city centre and the area around it, and makes one path for each postal information. The roads
// below vary one of these steps at a time.
TEST_F(LineProxyWalkTest, NorthAmericanLocalityReferences)
{
    dbReference<DbAreaFeature> springfield, shelbyville;
    auto withCentre = LocalityWithCentre("Springfield", springfield);
    auto secondCentre = LocalityWithCentre("Shelbyville", shelbyville);
    auto lost = LocalityWithoutCentre("Nowhere");
    const std::vector<TAField> postal = {TAField::Text("5M", "62701")};

    // Priority 1 without city centre: the walk ends at once.
    auto endsAtOnce = Road("USA", {postal});
    b.AddLocalityReference(endsAtOnce, lost, 'B', 1);
    b.AddLocalityReference(endsAtOnce, withCentre, 'B', 2);
    // Priority 2 without city centre: the next reference is taken.
    auto goesOn = Road("USA", {postal});
    b.AddLocalityReference(goesOn, lost, 'R', 2);
    b.AddLocalityReference(goesOn, withCentre, 'L', 3);
    // Two postal informations: a path each; Canada walks the same way.
    // ("5S" closes a postal information; two bare "5M" fields would be one.)
    auto twoCodes = Road("CAN", {{TAField::Text("5M", "62701"), TAField::Text("5S", "1")},
                                 {TAField::Text("5M", "62702"), TAField::Text("5S", "2")}});
    b.AddLocalityReference(twoCodes, secondCentre, 'R', 1);
    // A locality without postal information adds no path.
    auto noPostal = Road("USA");
    b.AddLocalityReference(noPostal, withCentre, 'B', 1);
    // The side decides the locality container's first flag byte.
    const uint8_t sides[] = {'B', 'L', 'R', 'X'};
    std::vector<dbReference<DbLineFeature>> sided;
    for (uint8_t side : sides) {
        sided.push_back(Road("USA", {postal}));
        b.AddLocalityReference(sided.back(), withCentre, side, 1);
    }
    Open();
    LineFeatureProxyFDTA p;
    VyArray<SmallestUnitPathFIPtr> paths;
    bool northAmerica = false;

    Go(p, endsAtOnce);
    p.GetAdministrativeContainers(paths, northAmerica);
    // The second reference has a usable centre, but it is not reached after the failure at
    // priority 1. The region flag is still set, so it does not depend on a path being found.
    EXPECT_EQ(paths.GetSize(), 0);
    EXPECT_TRUE(northAmerica);
    EXPECT_EQ(log.Count(NoCentre(lost)), 1);
    EXPECT_EQ(log.Count(NoPath(endsAtOnce)), 1);

    log.Clear();
    Go(p, goesOn);
    // The list is still empty from the walk before. Later the test empties it by hand ahead of a
    // new walk, so the size checks hold whether or not the walk appends.
    p.GetAdministrativeContainers(paths, northAmerica);
    EXPECT_EQ(log.Count(NoCentre(lost)), 1);
    EXPECT_EQ(log.Count(NoPath(goesOn)), 0);
    ASSERT_EQ(paths.GetSize(), 1);
    {
        auto* path = dynamic_cast<SmallestUnitPathFDTA*>(paths[0].Get());
        ASSERT_NE(path, nullptr);
        ASSERT_FALSE(path->GetLevel3Container().IsNull());
        // Level 3 is the area tied to the city centre by relationship 1006. Levels 2 and 1 stay
        // empty here.
        EXPECT_EQ(path->GetLevel3Container()->m_areaFeature.getOid(), springfield.getOid());
        EXPECT_TRUE(path->GetLevel2Container().IsNull());
        EXPECT_TRUE(path->GetLevel1Container().IsNull());
        EXPECT_EQ(path->m_northAmerican, 1);
        // The priority is the one stored with the reference that succeeded, 3, not its position in
        // the list.
        EXPECT_EQ(path->m_priority, 3);
        EXPECT_EQ(path->GetPostalInfo().m_postalCode.Text().ToLatin1(), "62701");
        AdministrativeContainerFDTA* locality = Container(path->m_locality);
        ASSERT_NE(locality, nullptr);
        // The locality container is identified by the locality's object id, whereas the level 3
        // container is identified by its area.
        EXPECT_EQ(locality->m_localityRef, withCentre.getOid());
        EXPECT_EQ(locality->m_kind, 0u);
        EXPECT_EQ(locality->m_flag1, 1); // side 'L'
    }

    log.Clear();
    paths.RemoveAll();
    // Set back to false so that the Canadian road has to raise it again by itself.
    northAmerica = false;
    Go(p, twoCodes);
    p.GetAdministrativeContainers(paths, northAmerica);
    EXPECT_TRUE(northAmerica);
    ASSERT_EQ(paths.GetSize(), 2);
    // The paths must come in the order of the postal runs on the road.
    const char* codes[] = {"62701", "62702"};
    for (int i = 0; i < 2; ++i) {
        auto* path = dynamic_cast<SmallestUnitPathFDTA*>(paths[i].Get());
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->GetLevel3Container()->m_areaFeature.getOid(), shelbyville.getOid());
        EXPECT_EQ(path->GetPostalInfo().m_postalCode.Text().ToLatin1(), codes[i]);
        EXPECT_EQ(Container(path->m_locality)->m_flag1, 2); // side 'R'
    }
    // Both paths share the one locality container.
    EXPECT_EQ(static_cast<SmallestUnitPathFDTA*>(paths[0].Get())->m_locality.Get(),
              static_cast<SmallestUnitPathFDTA*>(paths[1].Get())->m_locality.Get());

    paths.RemoveAll();
    Go(p, noPostal);
    p.GetAdministrativeContainers(paths, northAmerica);
    EXPECT_EQ(paths.GetSize(), 0);
    // The locality has a city centre, so the cause is the missing postal information; the walk
    // logs the same message as when no centre is found.
    EXPECT_EQ(log.Count(NoPath(noPostal)), 1);

    // Read side by side with sides: 'B' gives 0, 'L' 1, 'R' 2 and 'X' 0.
    const uint8_t flags[] = {0, 1, 2, 0};
    for (size_t i = 0; i < sided.size(); ++i) {
        SCOPED_TRACE(sides[i]);
        paths.RemoveAll();
        Go(p, sided[i]);
        uint32_t flag = 0;
        p.GetSmallestUnitPaths(paths, flag);
        // This entry point reports North America through a number that becomes 1, in place of the
        // bool used above.
        EXPECT_EQ(flag, 1u);
        ASSERT_EQ(paths.GetSize(), 1);
        EXPECT_EQ(Container(static_cast<SmallestUnitPathFDTA*>(paths[0].Get())->m_locality)->m_flag1, flags[i]);
    }
}

// The European walk starts from the areas the road lies in instead of locality references. It
// leaves the caller's region flag alone, whatever value that has, so a caller must initialise it.
TEST_F(LineProxyWalkTest, EuropeanAreas)
{
    auto de = ta.MakeGerman();
    // Belongs to no area at all, so the result is an empty list.
    auto nowhere = Road("DEU");
    // In Muenchen's built-up area and in Freising, which no finer area covers.
    auto covered = Road("DEU", {{TAField::Text("5M", "80331")}});
    // Relationship 1001 places the road in the order 8 areas and 1011 in the built-up area;
    // GetOrder8Areas and GetBuiltUpAreas read them back separately below, the former in the order
    // they are added here.
    b.Relationship(1001, {GDFBuilder::Part(covered), GDFBuilder::Part(de.muenchen)});
    b.Relationship(1001, {GDFBuilder::Part(covered), GDFBuilder::Part(de.freising)});
    b.Relationship(1011, {GDFBuilder::Part(covered), GDFBuilder::Part(de.builtUp)});
    Open();
    LineFeatureProxyFDTA p;
    VyArray<SmallestUnitPathFIPtr> paths;
    bool northAmerica = false;

    Go(p, nowhere);
    p.GetAdministrativeContainers(paths, northAmerica);
    EXPECT_EQ(paths.GetSize(), 0);
    EXPECT_FALSE(northAmerica);
    // The messages about missing centres and locality references belong to the North American walk
    // and must not appear for a European road, even when it has no path.
    EXPECT_TRUE(log.StartingWith("Do not have").empty());
    uint32_t flag = 7; // the interface slot leaves it as well
    p.GetSmallestUnitPaths(paths, flag);
    EXPECT_EQ(flag, 7u);

    Go(p, covered);
    VyArray<AdministrativeContainerFIPtr> order8, builtUp;
    p.GetOrder8Areas(order8);
    p.GetBuiltUpAreas(builtUp);
    ASSERT_EQ(order8.GetSize(), 2);
    EXPECT_EQ(order8[0]->m_areaFeature.getOid(), de.muenchen.getOid());
    EXPECT_EQ(order8[1]->m_areaFeature.getOid(), de.freising.getOid());
    ASSERT_EQ(builtUp.GetSize(), 1);
    EXPECT_EQ(builtUp[0]->m_areaFeature.getOid(), de.builtUp.getOid());

    northAmerica = true; // left as it is
    p.GetAdministrativeContainers(paths, northAmerica);
    EXPECT_TRUE(northAmerica);
    // The built-up area's path (Muenchen above it), then Freising's own; Muenchen gets none of
    // its own because the built-up area covered it.
    ASSERT_EQ(paths.GetSize(), 2);
    auto* inTown = dynamic_cast<SmallestUnitPathFDTA*>(paths[0].Get());
    auto* outside = dynamic_cast<SmallestUnitPathFDTA*>(paths[1].Get());
    ASSERT_NE(inTown, nullptr);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(inTown->GetLevel3Container()->m_areaFeature.getOid(), de.muenchen.getOid());
    // The level 2 container tells the two paths apart: the town path has the built-up area there,
    // while Freising's own path has none.
    ASSERT_FALSE(inTown->GetLevel2Container().IsNull());
    EXPECT_EQ(inTown->GetLevel2Container()->m_areaFeature.getOid(), de.builtUp.getOid());
    // The road has a single postal run, and both paths carry its code.
    EXPECT_EQ(inTown->GetPostalInfo().m_postalCode.Text().ToLatin1(), "80331");
    EXPECT_EQ(outside->GetLevel3Container()->m_areaFeature.getOid(), de.freising.getOid());
    EXPECT_TRUE(outside->GetLevel2Container().IsNull());
    EXPECT_EQ(outside->GetPostalInfo().m_postalCode.Text().ToLatin1(), "80331");
    EXPECT_EQ(outside->m_northAmerican, 0);
    EXPECT_EQ(AllReports(), 0);
}

TEST_F(LineProxyWalkTest, ReadThroughAReadCacheAsWithout)
{
    // Road elements sharing their name and postal-code runs, each with a house-number run of its
    // own, in Muenchen's built-up area and in Freising: read through one read cache they give the
    // names, house numbers and paths they give without.
    auto de = ta.MakeGerman();
    // These two runs are created once and referenced by all four roads. Passing them to Road would
    // make a separate record for each road, and there would be nothing shared for the cache to
    // keep.
    const dbReference<DbSegmentedAttribute> name = ta.Run({TAField::Name("ON", "Ringstrasse", "GER")});
    const dbReference<DbSegmentedAttribute> zip = ta.Run({TAField::Text("5M", "80331")});
    // Inside this test the name hides the fixture's counter; Road still counts in the member.
    std::vector<dbReference<DbLineFeature>> roads;
    for (int i = 0; i < 4; ++i) {
        // House numbers differ by road, so a cached run handed to the wrong road would be noticed:
        // road 0 has 1 to 9, road 2 has 21 to 29.
        roads.push_back(Road("DEU", {{TAField::Int("HS", 1), TAField::Int("4L", 2), TAField::Int("4R", 2),
                                      TAField::Text("LS", std::to_string(10 * i + 1)),
                                      TAField::Text("LE", std::to_string(10 * i + 9))}}));
        auto& list = b.EditLine(roads.back()).m_segAttributeList;
        // The shared runs go in front of the road's own house number run, so each road lists name,
        // postal code and house numbers in that order.
        list.insert(list.begin(), {name, zip});
        // Roads alternate between the two order 8 areas, starting with Muenchen, so neighbouring
        // reads through the cache change their area.
        b.Relationship(1001, {GDFBuilder::Part(roads.back()), GDFBuilder::Part(i % 2 ? de.freising : de.muenchen)});
        b.Relationship(1011, {GDFBuilder::Part(roads.back()), GDFBuilder::Part(de.builtUp)});
    }
    Open();
    // Holds plain strings taken out of the proxy, so two results can be compared after the proxies
    // have moved on.
    struct Read {
        std::vector<std::string> names;
        std::string numbers;
        std::vector<std::string> paths;
    };
    // Runs the same calls in the same order for both proxies, leaving the cache as the one
    // difference between them.
    auto read = [&](LineFeatureProxyFDTA& p, const dbReference<DbLineFeature>& road) {
        Read r;
        Go(p, road);
        r.names = Texts(p.GetOfficialNames());
        GDFName first = p.GetHouseNumberRange().m_firstLeft.m_houseNumber;
        GDFName last = p.GetHouseNumberRange().m_lastLeft.m_houseNumber;
        r.numbers = std::string(first.GetText()) + "-" + last.GetText();
        VyArray<SmallestUnitPathFIPtr> paths;
        uint32_t flag = 0;
        p.GetSmallestUnitPaths(paths, flag);
        for (const SmallestUnitPathFIPtr& path : paths) {
            auto* fdta = static_cast<SmallestUnitPathFDTA*>(path.Get());
            const AdministrativeContainerFIPtr level2 = fdta->GetLevel2Container();
            // A path becomes "level 3 id/level 2 id/postal code", with "-" when there is no level
            // 2 container, so a difference in any of the three parts shows in the comparison.
            r.paths.push_back(std::to_string(fdta->GetLevel3Container()->m_areaFeature.getOid()) + "/" +
                              (level2.IsNull() ? std::string("-") : std::to_string(level2->m_areaFeature.getOid())) +
                              "/" + fdta->GetPostalInfo().m_postalCode.Text().ToLatin1());
        }
        return r;
    };
    LineFeatureProxyFDTA plain, cached;
    GdfReadCache cache;
    // The proxy is given the address of a cache owned by the test, which has to keep it alive
    // while the proxy reads through it.
    cached.SetReadCache(&cache);
    // Within the first pass the shared runs already repeat from the second road on. The second
    // pass also repeats the house number runs, which belong to one road each.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < roads.size(); ++i) {
            SCOPED_TRACE(std::to_string(pass) + "/" + std::to_string(i));
            const Read want = read(plain, roads[i]), got = read(cached, roads[i]);
            EXPECT_EQ(got.names, want.names);
            // The fixed value is checked besides the comparison, since both proxies could agree on
            // the same wrong answer.
            EXPECT_EQ(got.names, std::vector<std::string>{"Ringstrasse"});
            EXPECT_EQ(got.numbers, want.numbers);
            EXPECT_EQ(got.numbers, std::to_string(10 * i + 1) + "-" + std::to_string(10 * i + 9));
            EXPECT_EQ(got.paths, want.paths);
            EXPECT_EQ(got.paths.size(), 1u);
        }
    // The shared runs are kept from their second read on; a run of no record is none.
    const DbSegmentedAttribute* kept = cache.Attribute(name);
    ASSERT_NE(kept, nullptr);
    // Getting the same pointer again shows that the record is kept and not read anew.
    EXPECT_EQ(cache.Attribute(name), kept);
    EXPECT_EQ(cache.Attribute(dbReference<DbSegmentedAttribute>(999999)), nullptr);
    int32_t featureClass = 0;
    // The class comes back through the parameter and the return value says whether the area
    // exists, so the class is to be used after a true answer.
    EXPECT_TRUE(cache.AreaClass(de.freising, featureClass));
    EXPECT_EQ(featureClass, 1119);
    EXPECT_FALSE(cache.AreaClass(dbReference<DbAreaFeature>(999999), featureClass));
    EXPECT_EQ(AllReports(), 0);
}

TEST_F(LineProxyTest, TheFactoryHandsOutTheLineProxy)
{
    auto line = Road("DEU", {{TAField::Name("ON", "Ring")}});
    Open();
    FeatureProxyFactoryFDTA factory;
    // The factory returns a raw pointer that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<LineFeatureProxy> proxy(factory.CreateLineFeatureProxy());
    // The factory's type promises just the base class. The cast proves which proxy was made and
    // gives access to the names read below.
    auto* p = dynamic_cast<LineFeatureProxyFDTA*>(proxy.get());
    ASSERT_NE(p, nullptr);
    Go(*p, line);
    EXPECT_EQ(Texts(p->GetOfficialNames()), (std::vector<std::string>{"Ring"}));
}

} // namespace

// The name writer (strings written once per text, language and country; GDF language codes; route
// numbers; road names) and the house-number rule of the sub-handler base.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "Import/GeocodingFI/HouseNumberHandlerFI.h"
#include "Import/GeocodingFI/NameWriterFI.h"
#include "Import/GeocodingFI/NamedCityCentreFI.h"
#include "Import/GeocodingFI/RoadElemGeocodingInfoFI.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "tests/common/NamesOnlyLineProxy.h"
#include "tests/routing_import/RoutingTestDb.h"

namespace {

// Checks how names become string and road-name records, and how the house-number ranges of an edge
// are merged, checked and counted. The name tests write through a NameWriterFI into a test
// database and load the records back, so they see what was stored and not only what was returned.
// Strings are shared between equal names, while road names are written at once or, after
// KeepRoadNames, held back until a batch or WriteKeptRoadNames writes them. The house-number tests
// need no database: they merge a list of ranges in place, check it and read the distributions the
// handler gathers over its life.
class NameWriterTest : public RoutingDbTest {
protected:
    void SetUp() override
    {
        RoutingDbTest::SetUp();
        WriteClusterConfig(5);
        // The settings are reached through static calls and so outlive a single test; forgetting
        // the supplier keeps one test from working with that of another.
        RegionalSettingsManagerFI::ForgetSupplier();
        // Several tests provoke assertions and count them, which works only if an assertion does
        // not end the process.
        SetAssertionAbort(false);
    }
    // Loads the strings in the order of the references, which the test of the language order
    // relies on.
    static std::vector<std::string> Texts(const dbArray<dbReference<DbString>>& refs)
    {
        std::vector<std::string> out;
        for (const auto& r : refs)
            out.push_back(Load(r).m_text);
        return out;
    }
    // Size of the whole string table, so a surplus string is noticed even if nothing refers to it.
    static int Strings()
    {
        dbCursor<DbString> c;
        return c.select();
    }
    // New for each test, as gtest builds a new fixture; tests that count names within a loop make
    // their own.
    NameWriterFI writer;
};

// A string is shared only if text, language and country all agree; the second and third cases
// change one of them and get two records.
TEST_F(NameWriterTest, OneStringPerTextLanguageAndCountry)
{
    struct Write {
        const char* text;
        const char* language;
        uint8_t country;
    };
    const struct {
        const char* what;
        std::vector<Write> writes;
        // Records expected in the string table; when it is 1, both writes must return the same
        // reference.
        int strings;
    } cases[] = {
        {"one name for two road elements of one country",
         {{"Hauptstrasse", "GER", 49}, {"Hauptstrasse", "GER", 49}},
         1},
        {"one name in two countries", {{"Hauptstrasse", "GER", 49}, {"Hauptstrasse", "GER", 43}}, 2},
        {"one text in two languages", {{"Ring", "GER", 49}, {"Ring", "ENG", 49}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the database between cases, since the strings of the whole table are counted
        // below.
        TearDown();
        SetUp();
        // The name count runs over the life of a writer, so each case needs one that starts at
        // zero.
        NameWriterFI w;
        std::vector<dbReference<DbString>> refs;
        for (const Write& write : c.writes) {
            GDFName name(write.text, write.language);
            refs.push_back(w.WriteName(name, write.country));
        }
        EXPECT_EQ(Strings(), c.strings);
        // Counts the calls and not the records: the first case writes two names but stores one
        // string.
        EXPECT_EQ(w.GetNameCount(), c.writes.size());
        EXPECT_EQ(refs[0] == refs[1], c.strings == 1);
        const DbString second = Load(refs[1]);
        EXPECT_EQ(second.m_text, c.writes[1].text);
        EXPECT_EQ(second.m_countryCode, c.writes[1].country);
        EXPECT_EQ(second.m_languageCode, NameWriterFI::ConvertLanguageCode(c.writes[1].language));
    }
}

// Codes are matched by case: "GER" gives 1 but "ger" is unknown. Several codes may share one
// value, as GER, LIE and SGR do.
TEST_F(NameWriterTest, GdfLanguageCodes)
{
    const struct {
        const char* code;
        // An unknown code gives 255 and is reported, whereas "UND" is a known code that gives 0 in
        // silence.
        uint8_t internal;
        // Serves for the assertions too: an unknown code writes one log line and raises one
        // assertion.
        int logLines;
    } cases[] = {
        {"", 0, 0},     {"UND", 0, 0},   {"GER", 1, 0},   {"LIE", 1, 0},   {"SGR", 1, 0},
        {"UKE", 2, 0},  {"SFR", 3, 0},   {"SIT", 5, 0},   {"FLM", 12, 0},  {"RST", 29, 0},
        {"JPN", 41, 0}, {"ger", 255, 1}, {"lie", 255, 1}, {"DEU", 255, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        AllLog log;
        Asserts asserts;
        EXPECT_EQ(NameWriterFI::ConvertLanguageCode(c.code), c.internal);
        EXPECT_EQ(log.Count(std::string("Unknown Language code: ") + c.code), c.logLines);
        EXPECT_EQ(asserts.Count(), uint64_t(c.logLines));
    }
}

TEST_F(NameWriterTest, RouteNumbersWithDirections)
{
    const struct {
        const char* number;
        const char* direction;
        const char* text;
        // A missing direction and an unrecognised one such as "x" both give 4, but the
        // unrecognised text is still added to the number, as in "B4 x".
        uint8_t compass;
    } cases[] = {
        {"A7", "N", "A7 N", 0}, {"A7", "", "A7", 4},        {"A8", "East", "A8 East", 1}, {"A9", "S", "A9 S", 2},
        {"B2", "W", "B2 W", 3}, {"B3", "Ost", "B3 Ost", 3}, {"B4", "x", "B4 x", 4},
    };
    RoadElemGeocodingInfoFI info;
    // The country code 49 expected on the strings below is derived from this name.
    info.m_country = GDFName("DEU", "");
    for (const auto& c : cases) {
        RouteNumber r(3, GDFName(c.number, "GER"));
        r.m_direction = GDFName(c.direction, "");
        info.m_routeNumbers.Add(r);
    }
    const DbRoadName road = Load(writer.WriteRoadName(info));
    // Names, compass directions and types are parallel arrays with one entry per route number; the
    // loop indexes them together, so a wrong length has to end the test here.
    ASSERT_EQ(road.m_routeNumberNames.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        const DbString s = Load(road.m_routeNumberNames[i]);
        EXPECT_EQ(s.m_text, cases[i].text);
        // The language is that of the number, "GER"; the direction was given none.
        EXPECT_EQ(s.m_languageCode, 1);
        EXPECT_EQ(s.m_countryCode, 49);
        EXPECT_EQ(road.m_routeNumberCompassDirections[i], cases[i].compass);
        EXPECT_EQ(road.m_routeNumberTypes[i], 3);
    }
}

TEST_F(NameWriterTest, LongRouteNumberTextIsWrittenWhole)
{
    VyArray<GDFName> numbers, directions;
    // With the blank and the direction the text is 122 characters long, enough to raise an
    // assertion though nothing is cut off.
    const std::string number(120, 'R');
    numbers.Add(GDFName(number.c_str(), "GER"));
    directions.Add(GDFName("N", ""));
    Asserts asserts;
    const dbArray<dbReference<DbString>> refs = writer.WriteRouteNumberNames(numbers, directions, 49);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(Load(refs[0]).m_text, number + " N");
    EXPECT_EQ(asserts.Count(), 1u);

    // Lists of different lengths: reported, written as far as both go.
    numbers.Add(GDFName("B1", "GER"));
    // There are now two numbers but one direction, so only the first pair is written and B1 is
    // left out.
    EXPECT_EQ(writer.WriteRouteNumberNames(numbers, directions, 49).size(), 1u);
    EXPECT_EQ(asserts.Count(), 3u); // the long text again, and the lengths
}

// The default language comes from the ISO country code handed over, not from the order in which
// the names were added.
TEST_F(NameWriterTest, DefaultLanguageFirst)
{
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> names;
        const char* iso3;
        // In the third case C at index 2 changes places with A at index 0, giving C, B, A, D. The
        // names are not moved up one by one, and the second German name D stays where it was.
        std::vector<std::string> order;
    } cases[] = {
        {"English and German in Germany: German first",
         {{"Main Street", "ENG"}, {"Hauptstrasse", "GER"}},
         "DEU",
         {"Hauptstrasse", "Main Street"}},
        {"German already first",
         {{"Hauptstrasse", "GER"}, {"Main Street", "ENG"}},
         "DEU",
         {"Hauptstrasse", "Main Street"}},
        {"the first German one is swapped with the first",
         {{"A", "ENG"}, {"B", "FRE"}, {"C", "GER"}, {"D", "GER"}},
         "DEU",
         {"C", "B", "A", "D"}},
        {"a country without settings keeps the order", {{"A", "ENG"}, {"B", "GER"}}, "XYZ", {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Serves only to hold the list of names; the country that counts is passed to
        // PutDefaultLanguageFirst.
        RoadElemGeocodingInfoFI info;
        info.m_country = GDFName("DEU", "");
        for (const auto& [text, language] : c.names)
            info.m_officialNames.Add(GDFName(text, language));
        dbArray<dbReference<DbString>> refs = writer.WriteNames(info.m_officialNames, 49);
        // Reorders the references in place; the string records themselves are not touched.
        writer.PutDefaultLanguageFirst(refs, c.iso3);
        EXPECT_EQ(Texts(refs), c.order);
    }
}

// Puts one entry into each list of an info and follows it to its field in the road name.
TEST_F(NameWriterTest, RoadNameOfAnInfo)
{
    RoadElemGeocodingInfoFI info;
    info.m_country = GDFName("AUT", "");
    info.m_officialNames.Add(GDFName("Grenzstrasse", "GER"));
    info.m_alternateNames.Add(GDFName("Innstrasse", "GER"));
    info.m_additionalInfoNames.Add(GDFName("Zoll", "GER"));
    info.m_exitNumber = GDFName("12a", "");
    DbStreet s;
    s.m_name = "Grenzstrasse";
    info.m_streets.Add(insert(s));
    // No unit with the id 77 is written here: the reference is only copied into the road name and
    // never loaded.
    info.m_namelessSmallestUnits.Add(dbReference<DbSmallestUnit>(77));
    const DbRoadName road = Load(writer.WriteRoadName(info));
    EXPECT_EQ(Texts(road.m_officialNames), std::vector<std::string>{"Grenzstrasse"});
    EXPECT_EQ(Texts(road.m_alternateNames), std::vector<std::string>{"Innstrasse"});
    EXPECT_EQ(Texts(road.m_additionalInfo), std::vector<std::string>{"Zoll"});
    // Ends the test before a null reference would be loaded below.
    ASSERT_FALSE(road.m_exitNumber.isNull());
    EXPECT_EQ(Load(road.m_exitNumber).m_text, "12a");
    // 43 follows from the country "AUT" of the info; the exit number itself names no country.
    EXPECT_EQ(Load(road.m_exitNumber).m_countryCode, 43);
    EXPECT_EQ(road.m_streets.size(), 1u);
    EXPECT_EQ(road.m_smallestUnits, (dbArray<dbReference<DbSmallestUnit>>{dbReference<DbSmallestUnit>(77)}));
    EXPECT_TRUE(road.m_signPosts.empty());

    // An info without an exit number must leave the reference null and not point to an empty
    // string.
    RoadElemGeocodingInfoFI none;
    none.m_country = GDFName("AUT", "");
    EXPECT_TRUE(Load(writer.WriteRoadName(none)).m_exitNumber.isNull());
}

TEST_F(NameWriterTest, KeptRoadNamesGetTheIdsOfImmediateInserts)
{
    // A road name written before keeping starts, then more than a batch kept: the ids run on
    // from the table's last one, a kept record reads and changes through the writer, and every
    // record is in the table once keeping ends.
    const size_t kept = 4096 + 10;
    RoadElemGeocodingInfoFI info;
    info.m_country = GDFName("DEU", "");
    info.m_officialNames.Add(GDFName("Ringstrasse", "GER"));
    // Its id is the base for the expected ones: the kept record i must get this id plus i + 1.
    const dbReference<DbRoadName> first = writer.WriteRoadName(info);
    writer.KeepRoadNames();
    std::vector<dbReference<DbRoadName>> refs;
    for (size_t i = 0; i < kept; ++i) {
        // The unit id i + 1 marks the record, so contents that end up under another record's id
        // would show.
        info.m_namelessSmallestUnits.RemoveAll();
        info.m_namelessSmallestUnits.Add(dbReference<DbSmallestUnit>(oid_t(i + 1)));
        refs.push_back(writer.WriteRoadName(info));
        EXPECT_EQ(refs.back().getOid(), first.getOid() + oid_t(i + 1));
    }
    DbRoadName road;
    // Read through the writer, because this record is not in the table yet. Its unit id is kept,
    // 4106, as i ended at 4105.
    ASSERT_TRUE(writer.LoadRoadName(refs.back(), road));
    EXPECT_EQ(road.m_smallestUnits, (dbArray<dbReference<DbSmallestUnit>>{dbReference<DbSmallestUnit>(oid_t(kept))}));
    // Reuses strings that are already stored, so the change is visible without writing a new one.
    road.m_signPosts = road.m_officialNames;
    writer.UpdateRoadName(refs.back(), road);
    ASSERT_TRUE(writer.LoadRoadName(refs.front(), road)); // written with the first batch
    EXPECT_EQ(road.m_smallestUnits, (dbArray<dbReference<DbSmallestUnit>>{dbReference<DbSmallestUnit>(1)}));
    // Another field than for the last record, so that a change written to the wrong one of the two
    // would be noticed.
    road.m_additionalInfo = road.m_officialNames;
    writer.UpdateRoadName(refs.front(), road);
    // Ends the keeping; from here on the records may be read directly from the table.
    writer.WriteKeptRoadNames();

    dbCursor<DbRoadName> all;
    // The kept records and the one written before keeping began, 4107 in all.
    EXPECT_EQ(all.select(), int(kept + 1));
    // Samples the indices 0, 997, 1994, 2991 and 3988; the last record, from the second batch, is
    // checked after the loop.
    for (size_t i = 0; i < kept; i += 997) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Load(refs[i]).m_smallestUnits,
                  (dbArray<dbReference<DbSmallestUnit>>{dbReference<DbSmallestUnit>(oid_t(i + 1))}));
    }
    EXPECT_EQ(Texts(Load(refs.back()).m_signPosts), std::vector<std::string>{"Ringstrasse"});
    EXPECT_TRUE(Load(refs.front()).m_signPosts.empty());
    EXPECT_EQ(Texts(Load(refs.front()).m_additionalInfo), std::vector<std::string>{"Ringstrasse"});
    // Written at once again after keeping ended.
    const dbReference<DbRoadName> after = writer.WriteRoadName(info);
    // The ids go on without a gap: the base, then 4106 kept records, then this one.
    EXPECT_EQ(after.getOid(), first.getOid() + oid_t(kept + 1));
    EXPECT_EQ(Load(after).m_officialNames.size(), 1u);
}

// ---- house numbers --------------------------------------------------------------------------

typedef DbHouseNumberRange R;

// Writes a range as side, first and last number, "L1-9" for example, so that expected lists are
// short and failures readable. The second flag of a range is not shown.
std::vector<std::string> Text(const HouseNumberRanges& ranges)
{
    std::vector<std::string> out;
    for (const R& r : ranges)
        out.push_back(std::string(r.m_leftSide ? "L" : "R") + std::to_string(r.m_firstNumber) + "-" +
                      std::to_string(r.m_lastNumber));
    return out;
}

// Merges first and checks the merged list, as ranges that merely touch should not stand apart.
// Numbers touch when they are one step apart: 9 and 11 join, while 5 and 9 in the last case leave
// a gap.
TEST(HouseNumberHandler, MergeAndCheck)
{
    const struct {
        const char* what;
        std::vector<R> ranges;
        std::vector<std::string> merged;
        // False only where 7 down to 3 lies within 1 to 9 on the same side; on different sides the
        // numbers are not held against each other.
        bool check;
    } cases[] = {
        {"the base collects nothing and the check succeeds", {}, {}, true},
        {"three touching ranges on one side merge into one",
         {R(true, false, 1, 9), R(true, false, 11, 19), R(true, false, 21, 29)},
         {"L1-29"},
         true},
        {"sides stay apart", {R(true, false, 1, 9), R(false, false, 2, 10)}, {"L1-9", "R2-10"}, true},
        {"overlapping left ranges of opposite directions fail the check",
         {R(true, false, 1, 9), R(true, false, 7, 3)},
         {"L1-9", "L7-3"},
         false},
        {"a gap of more than one step stays", {R(true, false, 1, 5), R(true, false, 9, 13)}, {"L1-5", "L9-13"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new handler for each case, because the distributions add up over its life and exactly
        // one check is expected in them.
        HouseNumberHandlerFI handler;
        HouseNumberRanges ranges;
        for (const R& r : c.ranges)
            ranges.Add(r);
        handler.MergeRanges(ranges);
        EXPECT_EQ(Text(ranges), c.merged);
        EXPECT_EQ(handler.CheckRanges(ranges), c.check);
        // The failed check is counted as well: its two ranges give "(2:1)" with a sum of 2. An
        // empty list counts under the key 0.
        std::string distribution;
        handler.m_rangesPerEdgeDistribution.GetDistribution(distribution, 1);
        EXPECT_EQ(distribution, "(" + std::to_string(c.merged.size()) +
                                    ":1), Total: (different keys: 1, sum(values): 1, "
                                    "sum(key*value): " +
                                    std::to_string(c.merged.size()) + ")");
    }
}

// Both collecting calls must report success and leave the list as it was, so that an edge without
// a flavour's own collecting is no failure.
TEST(HouseNumberHandler, TheBaseCollectsNothing)
{
    HouseNumberHandlerFI handler;
    NamesOnlyLineProxy line; // on no record: the base does not read it
    HouseNumberRanges ranges;
    // Put in beforehand to show that the calls neither add to the list nor clear it.
    ranges.Add(R(true, false, 1, 3));
    EXPECT_TRUE(handler.CollectRanges(line, false, ranges));
    EXPECT_TRUE(handler.CollectNorthAmericanRanges(line, true, ranges));
    EXPECT_EQ(ranges.GetSize(), 1);
}

TEST(NamedCityCentre, StartsWithoutValueFlagAndNames)
{
    NamedCityCentreFI centre;
    EXPECT_EQ(centre.m_value, 0u);
    EXPECT_EQ(centre.m_capital, 0);
    EXPECT_TRUE(centre.m_names.IsEmpty());
    centre.m_names.Add(GDFName("Muenchen", "GER"));
    centre.m_position = DbCoord(5, 6);
    // The copy must carry the name list and the position along with it.
    const NamedCityCentreFI copy = centre;
    ASSERT_EQ(copy.m_names.GetSize(), 1);
    EXPECT_EQ(copy.m_position, DbCoord(5, 6));
}

// Each check adds to four distributions, and two checks are made so that sums over several edges
// can be seen.
TEST(HouseNumberHandler, DistributionsOfTheRun)
{
    HouseNumberHandlerFI handler;
    HouseNumberRanges edge;
    edge.Add(R(true, false, 1, 9));
    // Runs downwards: the first number is 10 and the last 2, and the difference is counted without
    // its sign as 8, the same as for 1 to 9. Hence "(8:2)" with the sum 16.
    edge.Add(R(false, false, 10, 2));
    handler.CheckRanges(edge);
    // An edge without ranges adds only to the ranges per edge, under the key 0; the other three
    // distributions keep a value sum of 2.
    handler.CheckRanges(HouseNumberRanges());
    std::string text;
    // The first numbers 1 and 10 give the sum 11. Keys are listed in rising order, which is why 2
    // precedes 9 among the last numbers. The string is used again for the next calls, and each
    // expected text holds just one distribution.
    EXPECT_EQ(handler.m_firstHouseNumberDistribution.GetDistribution(text, 1),
              "(1:1), (10:1), Total: (different keys: 2, sum(values): 2, sum(key*value): 11)");
    EXPECT_EQ(handler.m_lastHouseNumberDistribution.GetDistribution(text, 1),
              "(2:1), (9:1), Total: (different keys: 2, sum(values): 2, sum(key*value): 11)");
    EXPECT_EQ(handler.m_houseNumberDifferenceDistribution.GetDistribution(text, 1),
              "(8:2), Total: (different keys: 1, sum(values): 2, sum(key*value): 16)");
    EXPECT_EQ(handler.m_rangesPerEdgeDistribution.GetDistribution(text, 1),
              "(0:1), (2:1), Total: (different keys: 2, sum(values): 2, sum(key*value): 2)");
}
} // namespace

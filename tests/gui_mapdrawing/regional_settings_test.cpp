// The GUI compiler's regional settings: the manager's registrations, major routes, route-number
// labels from GDF road elements, language codes and state abbreviations.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QVFCreatorApp/RegionalSettings/RegionalSettings.h"
#include "tests/gui_mapdrawing/MapDrawingDb.h"

using gui::RegionalSettings;
using gui::RegionalSettingsManager;

namespace {

// Checks what the settings object of each country answers, and how a route-number label is made
// from a road element. The tests reach the objects through this one shared manager and only read
// from it, so they do not depend on each other's order. The tests of plain table data need no
// database. Those of GuiRouteNumberLabel register countries, build a road and load it before
// asking for its label. Unknown keys lead to a default object, and bad input is expected to give
// an empty or zero result together with a counted report.
const RegionalSettingsManager& Manager()
{
    return RegionalSettingsManager::Instance();
}

// Ties the table to the manager's list: the default object takes index 0, so table entry i belongs
// to all[i + 1], and 33 entries give 34 objects.
TEST(GuiRegionalSettings, RegistrationsAreConsistent)
{
    int count = 0;
    // The call fills count through a reference, and the loop below depends on it.
    const gui::CountryEntry* table = gui::GetCountryTable(count);
    ASSERT_EQ(count, 33);
    const auto& all = Manager().GetAll();
    ASSERT_EQ(all.GetSize(), 34);
    EXPECT_EQ(all[0]->GetEntry(), nullptr) << "the default object comes first";
    // insert returns false in its second part for a value already in the set, which is how a
    // duplicate shows up.
    std::set<uint32_t> numbers;
    std::set<std::string> codes;
    for (int i = 0; i < count; ++i) {
        const gui::CountryEntry& e = table[i];
        SCOPED_TRACE(e.m_className);
        EXPECT_TRUE(numbers.insert(e.m_number).second) << "number registered twice";
        EXPECT_TRUE(codes.insert(e.m_iso3).second) << "ISO code registered twice";
        // Compares addresses, so each object has to point into the table itself and not at a copy
        // of the entry.
        EXPECT_EQ(all[i + 1]->GetEntry(), &e) << "table order";
        EXPECT_EQ(Manager().GetSettings(e.m_number), all[i + 1]);
        EXPECT_EQ(Manager().GetSettings(e.m_iso3), all[i + 1]);
        EXPECT_EQ(all[i + 1]->GetFirstFlag(), 1);
        EXPECT_NE(all[i + 1]->GetDefaultLanguageCode(), 0);
        // Every country number has a row of route-type priorities.
        EXPECT_NE(RegionalSettings::GetRouteTypePriorities(e.m_number), nullptr);
        // Every major route is a major route of its own country.
        for (const char* const* r = e.m_majorRoutes; **r != '\0'; ++r)
            EXPECT_TRUE(all[i + 1]->IsMajorRouteNumber(*r)) << *r;
    }
}

// A lookup that finds nothing returns the default object instead of null, so callers can use the
// result at once. Its answers are neutral: language 0, no major route, and only query 6 true.
TEST(GuiRegionalSettings, UnknownKeysGiveTheDefault)
{
    const RegionalSettings* d = Manager().GetAll()[0];
    EXPECT_EQ(Manager().GetSettings(999u), d);
    EXPECT_EQ(Manager().GetSettings("XYZ"), d);
    // The cast selects the overload for text keys.
    EXPECT_EQ(Manager().GetSettings(static_cast<const char*>(nullptr)), d);
    EXPECT_EQ(d->GetDefaultLanguageCode(), 0);
    EXPECT_FALSE(d->IsMajorRouteNumber("A7"));
    EXPECT_FALSE(d->GetCountryFlag());
    EXPECT_TRUE(d->GetQuery6());
    EXPECT_FALSE(d->GetQuery7());
    EXPECT_FALSE(d->GetQuery8());
}

// The whole text must match, including case and spacing: A7 is major in Germany, a7 and "A 7" are
// not. Prefixes belong to the number, so HWY-401 matches and 401 does not. An empty number is
// never major here, although the route lists end with an empty string.
TEST(GuiRegionalSettings, MajorRouteNumbers)
{
    struct Case {
        const char* country;
        const char* number;
        bool major;
    };
    const std::vector<Case> cases = {
        {"DEU", "A7", true},   {"DEU", "A24", true},   {"DEU", "A13", false},    {"DEU", "a7", false},
        {"DEU", "", false},    {"DEU", "A12", true},   {"DEU", "A19", true},     {"DEU", "A 7", false},
        {"AUT", "A9", true},   {"AUT", "A2", false},   {"CAN", "HWY-401", true}, {"CAN", "401", false},
        {"USA", "I-95", true}, {"USA", "I-96", false}, {"ESP", "E-15", true},    {"TUR", "O-51", true},
        {"BGR", "66", true},   {"GBR", "M9", true},    {"GBR", "M10", false},    {"PRT", "E802", true},
        {"AUS", "M1", false},  {"AUS", "", false},     {"ROU", "A1", false},     {"PRI", "I-95", false},
        {"VIR", "E6", false},  {"NOR", "E6", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Manager().GetSettings(c.country)->IsMajorRouteNumber(c.number), c.major)
            << c.country << " " << c.number;
    }
}

// In all these rows query 7 equals the country flag and query 6 is its opposite, while query 8 is
// true for CAN and USA alone. CAN shows that query 8 does not follow the flag.
TEST(GuiRegionalSettings, CountryFlagsAndQueries)
{
    struct Case {
        const char* country;
        uint8_t second;
        bool flag5, q6, q7, q8;
    };
    const std::vector<Case> cases = {
        {"AUS", 1, false, true, false, false}, {"GBR", 1, false, true, false, false},
        {"IRL", 1, false, true, false, false}, {"DEU", 0, false, true, false, false},
        {"CAN", 0, false, true, false, true},  {"USA", 0, true, false, true, true},
        {"PRI", 0, true, false, true, false},  {"VIR", 0, true, false, true, false},
    };
    for (const Case& c : cases) {
        const RegionalSettings* s = Manager().GetSettings(c.country);
        SCOPED_TRACE(c.country);
        EXPECT_EQ(s->GetSecondFlag(), c.second);
        EXPECT_EQ(s->GetCountryFlag(), c.flag5);
        EXPECT_EQ(s->GetQuery6(), c.q6);
        EXPECT_EQ(s->GetQuery7(), c.q7);
        EXPECT_EQ(s->GetQuery8(), c.q8);
    }
}

// Looked up by country number, not by ISO code.
TEST(GuiRegionalSettings, DefaultLanguageCodes)
{
    const std::vector<std::pair<uint32_t, uint8_t>> cases = {{49, 1},  {33, 3}, {59, 20}, {90, 33},
                                                             {100, 2}, {10, 4}, {16, 13}, {85, 26}};
    for (const auto& c : cases)
        EXPECT_EQ(Manager().GetSettings(c.first)->GetDefaultLanguageCode(), c.second) << c.first;
}

// For most codes one country is tried, but code 20 depends on it: 16 gives 15, 17 gives 37 and 59
// gives 35. Code 20 with country 49 gives 0 without a report, whereas the codes 0, 34 and 41 give
// 0 with one. A result of 0 alone therefore does not tell the two apart.
TEST(GuiRegionalSettings, OnBoardLanguageCodes)
{
    struct Case {
        uint8_t internal;
        uint32_t country;
        uint8_t onBoard;
        uint64_t asserts;
    };
    const std::vector<Case> cases = {
        {1, 49, 3, 0},   {2, 44, 1, 0},   {19, 0, 34, 0},  {21, 11, 24, 0}, {33, 90, 14, 0},
        {29, 0, 15, 0},  {20, 16, 15, 0}, {20, 17, 37, 0}, {20, 18, 23, 0}, {20, 59, 35, 0},
        {20, 89, 36, 0}, {20, 49, 0, 0},  {0, 49, 0, 1},   {34, 49, 0, 1},  {41, 49, 0, 1},
    };
    // Comes before the loop because three of the cases are expected to report, and the test has to
    // continue after them.
    SetAssertionAbort(false);
    for (const Case& c : cases) {
        Asserts a;
        // Converted to int for the message, since a uint8_t would be printed as a character.
        EXPECT_EQ(RegionalSettingsManager::GetOnBLanguageCode(c.internal, c.country), c.onBoard)
            << int(c.internal) << "/" << c.country;
        EXPECT_EQ(a.Count(), c.asserts) << int(c.internal);
    }
}

// Names must match exactly, in capitals and with their accents. A name that is not found gives an
// empty text and one report.
TEST(GuiRegionalSettings, StateAbbreviations)
{
    SetAssertionAbort(false);
    struct Case {
        const char* country;
        const char* name;
        const char* abbreviation;
    };
    // The Canadian name is split into two literals because B, E and C are hexadecimal digits: in
    // one literal they would be read as part of the escape \xC9.
    const std::vector<Case> cases = {
        {"USA", "TEXAS", "TX"},
        {"USA", "DISTRICT OF COLUMBIA", "DC"},
        {"USA", "WYOMING", "WY"},
        {"CAN",
         "QU\xC9"
         "BEC",
         "QC"},
        {"CAN", "NEWFOUNDLAND AND LABRADOR", "NL"},
        {"CAN", "YUKON TERRITORY", "YT"},
        {"CAN", "PRINCE EDWARD ISLAND", "PE"},
        {"CAN", "NORTHWEST TERRITORIES", "NT"},
    };
    for (const Case& c : cases) {
        Asserts a;
        EXPECT_EQ(Manager().GetSettings(c.country)->GetStateAbbreviation(c.name), c.abbreviation) << c.name;
        EXPECT_EQ(a.Count(), 0u);
    }
    // Each row fails for a different reason: lower case, no accent, a state of another country, a
    // country other than these two, and an empty name.
    const std::vector<std::pair<const char*, const char*>> unknown = {
        {"USA", "Texas"}, {"CAN", "QUEBEC"}, {"CAN", "TEXAS"}, {"DEU", "BAYERN"}, {"USA", ""}};
    for (const auto& u : unknown) {
        Asserts a;
        EXPECT_EQ(Manager().GetSettings(u.first)->GetStateAbbreviation(u.second), "") << u.second;
        EXPECT_EQ(a.Count(), 1u) << u.second;
        EXPECT_EQ(Asserts::Last(), Asserts::Text("RegionalSettings", 300));
    }
}

TEST(GuiRegionalSettings, StateTableSizes)
{
    // Walks to the entry whose name is null, which ends the table. It must be given a known
    // country, because the default object has no entry to read from.
    auto count = [](const char* iso3) {
        int n = 0;
        for (const RegionalStateEntry* s = Manager().GetSettings(iso3)->GetEntry()->m_states; s->name; ++s)
            ++n;
        return n;
    };
    // The fifty states and the District of Columbia.
    EXPECT_EQ(count("USA"), 51);
    EXPECT_EQ(count("CAN"), 13);
}

TEST(GuiRegionalSettings, BuiltOnceAcrossThreads)
{
    const RegionalSettingsManager* seen[4] = {};
    std::vector<std::thread> threads;
    // Here s refers to an element of seen, so each thread writes to its own slot and no lock is
    // needed. The slots are read only after all threads are joined.
    for (auto& s : seen)
        threads.emplace_back([&s] { s = &RegionalSettingsManager::Instance(); });
    for (auto& t : threads)
        t.join();
    for (const auto* s : seen)
        EXPECT_EQ(s, &RegionalSettingsManager::Instance());
}

// ---- labels from road elements of a GDF database ---------------------------------------------

class GuiRouteNumberLabel : public MapDrawingDbTest {
protected:
    // A road element of the country with route-number sets (number, type; type -1: none).
    DbLineFeature Road(const std::string& iso3, const std::vector<std::pair<std::string, int>>& sets,
                       int featureClass = 4110)
    {
        // The database holds this one line only. Use has to come before Load, which reads the
        // stored feature back. The country is just written on the line, so a test registers it
        // with AddCountry first.
        GDFBuilder b(GDFBuilder::TeleAtlas);
        auto n1 = b.Node(0, 0), n2 = b.Node(1000, 0);
        auto e = b.Edge(n1, n2);
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        for (const auto& s : sets)
            attributes.push_back(RouteSet(b, s.first, s.second));
        auto r = b.Line(featureClass, {{e, 0}}, {}, {}, attributes);
        b.EditLine(r).m_isoCountryCode = iso3;
        Use(b);
        return Load(r);
    }
};

// The set whose type has the lowest priority number wins, and 0 means never. The winner's text is
// then shortened by the rule of the country: HWY-401 becomes 401, while 17 has no hyphen and stays
// whole.
TEST_F(GuiRouteNumberLabel, ChosenByPriorityAndWritten)
{
    struct Case {
        const char* what;
        const char* iso3;
        std::vector<std::pair<std::string, int>> sets;
        std::string label;
        uint8_t type;
        uint32_t country;
    };
    const std::vector<Case> cases = {
        // Germany: type 1 never chosen, type 2 has priority 1; the first character is dropped.
        {"Germany types 1 and 2", "DEU", {{"A7", 1}, {"B27", 2}}, "27", 2, 49},
        {"Germany type 2 first", "DEU", {{"B27", 2}, {"A7", 1}}, "27", 2, 49},
        // France (priorities 4, 1, 2, 3): type 4 (3) beats type 1 (4), type 2 (1) beats type 4.
        {"France types 4 and 1", "FRA", {{"D10", 4}, {"A6", 1}}, "D10", 4, 33},
        {"France types 4 and 2", "FRA", {{"D10", 4}, {"N7", 2}}, "N7", 2, 33},
        // Ties keep the earlier set.
        {"tie", "GBR", {{"A1", 2}, {"A2", 2}}, "A1", 2, 44},
        // Austria drops the first character only for type 4.
        {"Austria type 4", "AUT", {{"B17", 4}}, "17", 4, 43},
        {"Austria type 2", "AUT", {{"A1", 2}}, "A1", 2, 43},
        {"USA after hyphen", "USA", {{"I-95", 1}}, "95", 1, 100},
        {"Canada after hyphen", "CAN", {{"HWY-401", 1}}, "401", 1, 200},
        {"Canada no hyphen", "CAN", {{"17", 1}}, "17", 1, 200},
        // Nothing chosen: priority 0, no type, type out of range, no sets.
        {"priority 0", "DEU", {{"A7", 1}}, "", 0, 0},
        {"no type", "DEU", {{"A7", -1}}, "", 0, 0},
        {"type 7", "FRA", {{"A6", 7}}, "", 0, 0},
        {"no sets", "FRA", {}, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case on a fresh database, since Road stores a new one and the countries have
        // to be registered again.
        TearDown();
        SetUp();
        AddCountry(49, "DEU");
        AddCountry(33, "FRA");
        AddCountry(43, "AUT");
        AddCountry(100, "USA");
        AddCountry(200, "CAN");
        AddCountry(44, "GBR");
        const DbLineFeature road = Road(c.iso3, c.sets);
        // Values that no case expects, so an output left unwritten is noticed. When nothing is
        // chosen both must become 0, and that is no reason for a report.
        uint8_t type = 99;
        uint32_t country = 99;
        Asserts a;
        EXPECT_EQ(Manager().GetSettings(c.iso3)->GetRouteNumber(road, type, country), c.label);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(country, c.country);
        EXPECT_EQ(a.Count(), 0u);
    }
}

// The set would give a label on a German road, so only the class 4130 prevents it. The type is
// cleared but the country is not, so a caller must not read the country when the label is empty.
TEST_F(GuiRouteNumberLabel, NotARoadElement)
{
    AddCountry(49, "DEU");
    const DbLineFeature ferry = Road("DEU", {{"A7", 2}}, 4130);
    uint8_t type = 99;
    uint32_t country = 77;
    EXPECT_EQ(Manager().GetSettings("DEU")->GetRouteNumber(ferry, type, country), "");
    EXPECT_EQ(type, 0);
    EXPECT_EQ(country, 77u) << "the country is left as it was";
}

// The country is in the database, but 201 is not a registered number, so the default object
// answers. Without a row of priorities no type can be chosen: the label is empty, both outputs are
// 0 and one report is made.
TEST_F(GuiRouteNumberLabel, UnknownCountries)
{
    SetAssertionAbort(false);
    AddCountry(201, "XXX"); // a number without a row of priorities
    {
        const DbLineFeature road = Road("XXX", {{"A7", 1}});
        uint8_t type = 9;
        uint32_t country = 9;
        Asserts a;
        EXPECT_EQ(Manager().GetSettings(201u)->GetRouteNumber(road, type, country), "");
        EXPECT_EQ(type, 0);
        EXPECT_EQ(country, 0u);
        EXPECT_EQ(a.Count(), 1u);
        EXPECT_EQ(Asserts::Last(), Asserts::Text("RegionalSettings", 220));
    }
}

TEST_F(GuiRouteNumberLabel, CountryMissingFromTheTable)
{
    SetAssertionAbort(false);
    // Number 0 has a priority row: the route number is still chosen, after two reports.
    const DbLineFeature road = Road("ZZZ", {{"E45", 1}});
    uint8_t type = 9;
    uint32_t country = 9;
    Asserts a;
    // The text comes back uncut.
    EXPECT_EQ(Manager().GetSettings("ZZZ")->GetRouteNumber(road, type, country), "E45");
    EXPECT_EQ(type, 1);
    // A country of 0 does not mean that no label was found. The type does: it is 1 here, and 0
    // when nothing is chosen.
    EXPECT_EQ(country, 0u);
    EXPECT_EQ(a.Count(), 2u);
}

} // namespace

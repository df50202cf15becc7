// The format-independent country settings: invariants of the country rows in both managers, a
// few rows against their known values, route numbers, state abbreviations, street words.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDNT/RegionalSettingsManagerFDNT.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsManagerFDTA.h"
#include "tests/regional_settings/AssertionProbe.h"

namespace {

// Runs the country rows through both flavour managers and compares what the settings objects
// answer. Three small helpers turn calls that fill an argument into values: word lists become
// vectors, and an edited route text becomes a string, so a test can compare whole results at once.
// The first two tests loop over the row table, one checking that codes and lookups lead to the
// same object and the other that the two flavours agree. The later tests pin single countries with
// literal values, mostly through the TeleAtlas manager, and so lean on the agreement proved before
// them.
std::vector<std::string> Words(const VyArray<VyString>& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.emplace_back(list[i].c_str());
    return out;
}

// Index 0 belongs to AddStreetWordsA, 1 to AddStreetTypeWords and 2 to AddStreetWordsB, in both
// arrays. The return value is kept apart from the words because a call can return true and still
// add nothing.
struct StreetWords {
    bool results[3];
    std::vector<std::string> lists[3];
};

// Each call gets its own empty array, so a word that lands in the wrong list shows up as a
// difference instead of being lost in a merged one.
StreetWords StreetWordsOf(const RegionalSettingsFI& s)
{
    StreetWords w;
    VyArray<VyString> a, t, b;
    w.results[0] = s.AddStreetWordsA(a);
    w.results[1] = s.AddStreetTypeWords(t);
    w.results[2] = s.AddStreetWordsB(b);
    w.lists[0] = Words(a);
    w.lists[1] = Words(t);
    w.lists[2] = Words(b);
    return w;
}

// NormaliseRouteNumber edits its argument in place, so the text is first put into a local MrString
// and the edited result is returned as Latin-1.
std::string Normalised(const RegionalSettingsFI& s, const char* text, uint8_t type)
{
    MrString route(text);
    s.NormaliseRouteNumber(route, type);
    return route.ToLatin1();
}

TEST(CountrySettings, CodesAreUniqueAndEveryCountryIsInBothManagers)
{
    std::set<uint32_t> codes;
    std::set<std::string> isoCodes;
    const RegionalCountryRow* rows = RegionalCountryRows();
    for (int i = 0; i < kRegionalCountryCount; ++i) {
        const RegionalCountryRow& row = rows[i];
        SCOPED_TRACE(row.word);
        // The country value of a row must equal its index; inserting a row in the middle of the
        // table without the same change to the enumeration fails here.
        EXPECT_EQ(static_cast<int>(row.country), i);
        // insert() returns false in second for a value already in the set, so a duplicate is
        // reported at the row that repeats it.
        EXPECT_TRUE(codes.insert(row.code).second);
        EXPECT_TRUE(isoCodes.insert(row.iso3).second);
        EXPECT_EQ(strlen(row.iso3), 3u);
        // The casts give both list elements the common base pointer type; with two different
        // pointer types the loop could not deduce the type of the braced list.
        for (const RegionalSettingsManagerFI* m :
             {static_cast<const RegionalSettingsManagerFI*>(&RegionalSettingsManagerFDTA::Instance()),
              static_cast<const RegionalSettingsManagerFI*>(&RegionalSettingsManagerFDNT::Instance())}) {
            const RegionalSettingsFI& s = m->GetSettings(row.code);
            // Addresses are compared, not contents: the numeric and the three-letter code must
            // lead to one and the same object.
            EXPECT_EQ(&s, &m->GetSettings(row.iso3));
            // Element 0 is what unknown codes get. Without this check a country absent from a
            // manager would pass the line above, because both lookups would return that same
            // default object.
            EXPECT_NE(&s, &m->GetSettingsAt(0));
            // Registration order: the object of row i is element i + 1.
            EXPECT_EQ(&s, &m->GetSettingsAt(i + 1));
        }
    }
    // The loop follows kRegionalCountryCount, but this number is fixed. A new country has to raise
    // it here, and also the count of 35 in regional_settings_test.cpp, which includes the default
    // object.
    EXPECT_EQ(codes.size(), 34u);
}

TEST(CountrySettings, BothFlavoursGiveEqualFormatIndependentAnswers)
{
    const RegionalCountryRow* rows = RegionalCountryRows();
    for (int i = 0; i < kRegionalCountryCount; ++i) {
        const RegionalCountryRow& row = rows[i];
        SCOPED_TRACE(row.word);
        const RegionalSettingsFI& ta = RegionalSettingsManagerFDTA::Instance().GetSettings(row.code);
        const RegionalSettingsFI& nt = RegionalSettingsManagerFDNT::Instance().GetSettings(row.code);
        // The flavours must hold separate objects; otherwise the comparisons below would compare
        // an object with itself and prove nothing.
        EXPECT_NE(&ta, &nt);
        EXPECT_EQ(ta.GetDefaultLanguage(), nt.GetDefaultLanguage());
        EXPECT_EQ(ta.GetDefaultLanguage(), row.language);
        EXPECT_EQ(ta.m_firstFlag, 1);
        EXPECT_EQ(nt.m_firstFlag, 1);
        EXPECT_EQ(ta.m_leftHandTraffic, nt.m_leftHandTraffic);
        EXPECT_EQ(ta.m_milesPerHour, nt.m_milesPerHour);
        EXPECT_EQ(ta.HasStateTable(), nt.HasStateTable());
        EXPECT_EQ(ta.HasSpecialNameRules(), nt.HasSpecialNameRules());
        // The routes need not be major in the country at hand; only the agreement of the two
        // flavours counts, also for the lower-case and the empty text.
        for (const char* route : {"A1", "A9", "I-95", "E6", "M1", "D1", "a1", ""})
            EXPECT_EQ(ta.IsMajorRouteNumber(route), nt.IsMajorRouteNumber(route)) << route;
        // Types 3 and 4 are both tried because the type can decide the result: for AUT, B27 stays
        // B27 with type 3 and becomes 27 with type 4.
        for (const char* route : {"A9", "I-95", "B27", ""})
            for (uint8_t type : {3, 4})
                EXPECT_EQ(Normalised(ta, route, type), Normalised(nt, route, type));
        const StreetWords wta = StreetWordsOf(ta);
        const StreetWords wnt = StreetWordsOf(nt);
        for (int l = 0; l < 3; ++l) {
            EXPECT_EQ(wta.results[l], wnt.results[l]);
            EXPECT_EQ(wta.lists[l], wnt.lists[l]);
        }
        // Both keys start with the same text because the old content can matter: the USA rules
        // work on the key itself and those of China append to it.
        QString keyTa = "OLD", keyNt = "OLD";
        ta.BuildSearchKey("W MAIN ST E", keyTa);
        nt.BuildSearchKey("W MAIN ST E", keyNt);
        EXPECT_EQ(keyTa, keyNt);
    }
}

TEST(CountrySettings, RowsAgainstTheirKnownValues)
{
    const RegionalSettingsManagerFI& m = RegionalSettingsManagerFDTA::Instance();
    const RegionalSettingsFI& britain = m.GetSettings("GBR");
    EXPECT_EQ(&britain, &m.GetSettings(44ul));
    EXPECT_EQ(britain.m_leftHandTraffic, 1);
    EXPECT_EQ(britain.m_milesPerHour, 1);
    EXPECT_EQ(britain.GetDefaultLanguage(), 2);
    // M9 counts and M10 does not, which fixes the upper end of the range in Britain.
    EXPECT_TRUE(britain.IsMajorRouteNumber("M9"));
    EXPECT_FALSE(britain.IsMajorRouteNumber("M10"));

    const RegionalSettingsFI& bulgaria = m.GetSettings(59ul);
    EXPECT_EQ(bulgaria.GetDefaultLanguage(), 20); // Cyrillic script
    // Internal language 20 stands for several on-board languages, so the country code has to be
    // passed too; with 59 it becomes 35.
    EXPECT_EQ(RegionalSettingsManagerFI::GetOnBLanguageCode(bulgaria.GetDefaultLanguage(), 59), 35);
    EXPECT_TRUE(bulgaria.IsMajorRouteNumber("66"));

    const RegionalSettingsFI& canada = m.GetSettings("CAN");
    EXPECT_TRUE(canada.HasStateTable());
    EXPECT_TRUE(canada.HasSpecialNameRules());
    int provinces = 0;
    // The table carries no length. It ends with an entry whose name is null, and both counting
    // loops here run past the end if that entry is lost.
    for (const RegionalStateEntry* e = canada.m_stateTable; e->name; ++e)
        ++provinces;
    EXPECT_EQ(provinces, 13);
    int states = 0;
    for (const RegionalStateEntry* e = m.GetSettings("USA").m_stateTable; e->name; ++e)
        ++states;
    // The 51 entries are the fifty states and the District of Columbia, which the abbreviation
    // test also looks up.
    EXPECT_EQ(states, 51);

    EXPECT_EQ(m.GetSettings("AUS").m_leftHandTraffic, 1);
    EXPECT_EQ(m.GetSettings("IRL").m_leftHandTraffic, 1);
    EXPECT_EQ(m.GetSettings("DEU").m_leftHandTraffic, 0);
    EXPECT_EQ(m.GetSettings("PRI").m_milesPerHour, 1);
    EXPECT_EQ(m.GetSettings("VIR").m_milesPerHour, 1);
    // A state table and special name rules are independent of each other: China has only the
    // rules, while Canada above has both.
    EXPECT_TRUE(m.GetSettings("CHN").HasSpecialNameRules());
    EXPECT_FALSE(m.GetSettings("CHN").HasStateTable());
    EXPECT_EQ(m.GetSettings("TUR").GetDefaultLanguage(), 33);
}

TEST(CountrySettings, MajorRouteNumbersAreExact)
{
    const RegionalSettingsManagerFI& m = RegionalSettingsManagerFDNT::Instance();
    // The match takes the whole text and respects case, so a lower-case letter, a trailing blank
    // or a missing "I-" makes the answer false.
    EXPECT_TRUE(m.GetSettings("DEU").IsMajorRouteNumber("A24"));
    EXPECT_FALSE(m.GetSettings("DEU").IsMajorRouteNumber("a1"));
    EXPECT_FALSE(m.GetSettings("DEU").IsMajorRouteNumber("A1 "));
    EXPECT_FALSE(m.GetSettings("AUS").IsMajorRouteNumber("A1"));
    EXPECT_FALSE(m.GetSettings("AUS").IsMajorRouteNumber(""));
    EXPECT_TRUE(m.GetSettings("USA").IsMajorRouteNumber("I-95"));
    EXPECT_FALSE(m.GetSettings("USA").IsMajorRouteNumber("95"));
    EXPECT_TRUE(m.GetSettings("TUR").IsMajorRouteNumber("O-51"));
}

// The type belongs to the input, since the same text can be shortened for one route type and left
// alone for another.
struct RouteCase {
    const char* iso3;
    const char* text;
    uint8_t type;
    const char* expected;
};

TEST(CountrySettings, NormaliseRouteNumber)
{
    // For DEU the leading letter goes, so "A" alone leaves an empty text. For USA the cut is after
    // the first hyphen only: "US-1-A" gives "1-A", while "95" has no hyphen and stays. FRA, CHE
    // and the default object return the text unchanged.
    const std::vector<RouteCase> cases = {
        {"DEU", "A9", 1, "9"},   {"DEU", "B27", 3, "27"},  {"DEU", "", 1, ""},           {"DEU", "A", 1, ""},
        {"AUT", "B27", 4, "27"}, {"AUT", "B27", 3, "B27"}, {"USA", "I-95", 1, "95"},     {"USA", "US-1-A", 2, "1-A"},
        {"USA", "95", 1, "95"},  {"USA", "I-", 1, ""},     {"CAN", "HWY-401", 1, "401"}, {"FRA", "A9", 1, "A9"},
        {"XXX", "A9", 1, "A9"},  {"CHE", "A1", 4, "A1"},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(std::string(c.iso3) + " " + c.text);
        EXPECT_EQ(Normalised(RegionalSettingsManagerFDTA::Instance().GetSettings(c.iso3), c.text, c.type), c.expected);
    }
}

struct StateCase {
    const char* iso3;
    const char* name;
    const char* abbreviation; // "" with one assertion
};

TEST(CountrySettings, StateAbbreviations)
{
    // The name must match in full apart from case, so "NEW" does not find New York. The literal
    // for Quebec is split because a hex escape takes all hex digits that follow, and b, e and c
    // are such digits.
    const std::vector<StateCase> cases = {
        {"CAN", "ontario", "ON"},
        {"CAN",
         "Qu\xE9"
         "bec",
         "QC"}, // Latin-1 case folding of the accented letter
        {"CAN", "YUKON TERRITORY", "YT"},
        {"USA", "new york", "NY"},
        {"USA", "WYOMING", "WY"},
        {"USA", "District Of Columbia", "DC"},
        {"USA", "Bavaria", ""},
        {"USA", "NEW", ""},
        {"DEU", "BAYERN", ""},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The probe takes its starting count when constructed, so it has to stand before the
        // lookup. A new one for each case keeps the reports of earlier cases out of the count.
        AssertionProbe probe;
        const MrString got = RegionalSettingsManagerFDTA::Instance().GetSettings(c.iso3).GetStateAbbreviation(c.name);
        EXPECT_EQ(got.ToLatin1(), c.abbreviation);
        if (*c.abbreviation == '\0') {
            EXPECT_EQ(probe.Count(), 1u);
            // The expected text contains the number 121, so a report that gives another line or
            // source name fails even when the lookup result is right.
            EXPECT_EQ(probe.Last(),
                      AssertionProbe::Text("RegionalSettings/RegionalSettingsFI/RegionalSettingsFI", 121));
        } else {
            EXPECT_EQ(probe.Count(), 0u);
        }
    }
}

TEST(CountrySettings, StateAbbreviationLeavesTheNumberFormatAlone)
{
    // A number written before and after the lookup reads the same: the lookup does not switch
    // the process locale.
    char before[32];
    // The decimal sign printed by %.2f follows the process locale. A lookup that switched to a
    // locale with a decimal comma would make the second text "1,50".
    snprintf(before, sizeof before, "%.2f", 1.5);
    RegionalSettingsManagerFDTA::Instance().GetSettings("USA").GetStateAbbreviation("OHIO");
    char after[32];
    snprintf(after, sizeof after, "%.2f", 1.5);
    // Checking the first text against a literal also makes sure that the test started with a
    // decimal point; two equal texts alone would not show that.
    EXPECT_STREQ(before, "1.50");
    EXPECT_STREQ(after, "1.50");
}

TEST(CountrySettings, StreetWords)
{
    const RegionalSettingsManagerFI& m = RegionalSettingsManagerFDTA::Instance();
    const StreetWords swiss = StreetWordsOf(m.GetSettings("CHE"));
    // ASSERT stops the test on a wrong size, because the fixed indexes below would otherwise read
    // outside the vector. With 9 words first, the French ones take indexes 9 to 16.
    ASSERT_EQ(swiss.lists[1].size(), 17u); // the 9 Italian words, then the 8 French ones
    EXPECT_EQ(swiss.lists[1][0], "PIAZETTA");
    EXPECT_EQ(swiss.lists[1][2], "LOCALIT\xC1");
    EXPECT_EQ(swiss.lists[1][8], "STRADA");
    EXPECT_EQ(swiss.lists[1][9], "RUE");
    EXPECT_EQ(swiss.lists[1][16], "ROUTE");
    // All three calls return true although two of them add no words, so the return value must not
    // be read as a sign that a list was filled.
    EXPECT_TRUE(swiss.results[0] && swiss.results[1] && swiss.results[2]);
    EXPECT_TRUE(swiss.lists[0].empty());
    EXPECT_TRUE(swiss.lists[2].empty());

    // The words come from the PRI settings, not from those of ESP.
    const StreetWords spain = StreetWordsOf(m.GetSettings("PRI"));
    ASSERT_EQ(spain.lists[1].size(), 23u);
    // Split for the same reason as above: the A after the escape is a hex digit and would become
    // part of it.
    EXPECT_EQ(spain.lists[1][12], "PLA\xC7"
                                  "A");
    EXPECT_EQ(spain.lists[1][22], "VIA");
    const StreetWords portugal = StreetWordsOf(m.GetSettings(51ul));
    ASSERT_EQ(portugal.lists[1].size(), 10u);
    EXPECT_EQ(portugal.lists[1][9], "RODOVIA");
    // Belgium and Canada must give the same type words in the same order, as comparing vectors
    // also compares positions.
    EXPECT_EQ(StreetWordsOf(m.GetSettings("BEL")).lists[1], StreetWordsOf(m.GetSettings("CAN")).lists[1]);

    // Only the lists are checked here, for two countries and for the default object that the
    // unknown code XXX leads to.
    for (const char* iso3 : {"DEU", "XXX", "USA"}) {
        const StreetWords none = StreetWordsOf(m.GetSettings(iso3));
        for (int l = 0; l < 3; ++l)
            EXPECT_TRUE(none.lists[l].empty()) << iso3;
    }
}

} // namespace

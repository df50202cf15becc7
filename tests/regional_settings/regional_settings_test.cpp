// Lookups of the two flavour managers, the flavour flags, and the TeleAtlas route levels and
// populations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDNT/RegionalSettingsManagerFDNT.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsManagerFDTA.h"
#include "tests/regional_settings/AssertionProbe.h"

namespace {

// Checks how the two flavour managers find a settings object and what the flavour part of that
// object answers. The lookup tests go through the common base and compare addresses, with element
// 0 as the object for unknown codes. The flavour tests fetch the TeleAtlas or Navteq part directly
// and run tables of literal cases through it. Where a call can report a failed assertion, a probe
// made for that case counts the reports, because the returned value alone does not show a failure.
std::vector<const RegionalSettingsManagerFI*> BothManagers()
{
    return {&RegionalSettingsManagerFDTA::Instance(), &RegionalSettingsManagerFDNT::Instance()};
}

TEST(RegionalSettingsLookup, UnknownCountriesGetTheDefaultObject)
{
    for (const RegionalSettingsManagerFI* m : BothManagers()) {
        // Every failed lookup must end at this one object, so callers get a usable reference and
        // need no null check.
        const RegionalSettingsFI& fallback = m->GetSettingsAt(0);
        EXPECT_EQ(&m->GetSettings(0ul), &fallback);
        EXPECT_EQ(&m->GetSettings(999ul), &fallback);
        EXPECT_EQ(&m->GetSettings("XXX"), &fallback);
        // The cast makes the argument a C string pointer; a null one has to be treated like an
        // unknown code.
        EXPECT_EQ(&m->GetSettings(static_cast<const char*>(nullptr)), &fallback);
        EXPECT_EQ(fallback.GetDefaultLanguage(), 0);
        EXPECT_FALSE(fallback.IsMajorRouteNumber("A1"));
        EXPECT_FALSE(fallback.IsMajorRouteNumber(""));
        EXPECT_FALSE(fallback.HasStateTable());
        EXPECT_EQ(fallback.m_firstFlag, 1);
        EXPECT_EQ(fallback.m_leftHandTraffic, 0);
        EXPECT_EQ(fallback.m_milesPerHour, 0);
        // The default object plus 34 countries.
        EXPECT_EQ(m->GetSettingsCount(), 35);
    }
}

TEST(RegionalSettingsLookup, NumericAndIsoCodeGiveOneObject)
{
    for (const RegionalSettingsManagerFI* m : BothManagers()) {
        const RegionalSettingsFI& germany = m->GetSettings(49ul);
        EXPECT_EQ(&germany, &m->GetSettings("DEU"));
        // Needed beside the line above, which would also hold if both lookups failed and returned
        // the default object.
        EXPECT_NE(&germany, &m->GetSettingsAt(0));
        EXPECT_EQ(germany.GetDefaultLanguage(), 1);
        EXPECT_TRUE(germany.IsMajorRouteNumber("A9"));
    }
}

// Both arrays use the order given for the first. The two codes name the same country, so a case
// can be looked up either way.
struct FlagCase {
    const char* iso3;
    unsigned long code;
    bool teleAtlas[3]; // built-up areas are cities, street index on order 8, on built-up areas
    bool navteq[3];
};

TEST(RegionalSettingsFlavour, AddressIndexFlags)
{
    // CAN and PRI are the cases where the flavours differ, with opposite flags; the others agree.
    // In each row the first and third flags are equal and the second is their opposite. XXX and
    // 999 are both unknown and so reach the default object.
    const std::vector<FlagCase> cases = {
        {"USA", 100, {true, false, true}, {true, false, true}},
        {"CAN", 200, {true, false, true}, {false, true, false}},
        {"PRI", 10, {false, true, false}, {true, false, true}},
        {"AUS", 210, {true, false, true}, {true, false, true}},
        {"DEU", 49, {false, true, false}, {false, true, false}},
        {"XXX", 999, {false, true, false}, {false, true, false}},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.iso3);
        const RegionalSettingsFDTA& ta = RegionalSettingsManagerFDTA::Instance().GetFlavourSettings(c.iso3);
        // TeleAtlas settings are fetched by ISO code and compared with the numeric lookup; the
        // Navteq ones below go the other way round, so both overloads deliver the object under
        // test.
        EXPECT_EQ(&ta, &RegionalSettingsManagerFDTA::Instance().GetFlavourSettings(c.code));
        EXPECT_EQ(ta.AreBuiltUpAreasCities(), c.teleAtlas[0]);
        EXPECT_EQ(ta.HasStreetIndexOnOrder8(), c.teleAtlas[1]);
        EXPECT_EQ(ta.HasStreetIndexOnBuiltUp(), c.teleAtlas[2]);
        const RegionalSettingsFDNT& nt = RegionalSettingsManagerFDNT::Instance().GetFlavourSettings(c.code);
        EXPECT_EQ(&nt, &RegionalSettingsManagerFDNT::Instance().GetFlavourSettings(c.iso3));
        EXPECT_EQ(nt.AreBuiltUpAreasCities(), c.navteq[0]);
        EXPECT_EQ(nt.HasStreetIndexOnOrder8(), c.navteq[1]);
        EXPECT_EQ(nt.HasStreetIndexOnBuiltUp(), c.navteq[2]);
    }
}

TEST(RegionalSettingsFlavour, FlavourPartBelongsToTheSameObject)
{
    // Both parts of one country object: the flavour lookup and the format-independent lookup
    // meet in one object.
    const RegionalSettingsManagerFDTA& ta = RegionalSettingsManagerFDTA::Instance();
    // dynamic_cast finds the format-independent part of the complete object, whatever its address
    // inside that object. It gives null if there is no such part, and the comparison then fails.
    EXPECT_EQ(dynamic_cast<const RegionalSettingsFI*>(&ta.GetFlavourSettings("GBR")), &ta.GetSettings("GBR"));
    // The default object must have both parts as well, since an unknown code can come in through
    // either lookup.
    EXPECT_EQ(dynamic_cast<const RegionalSettingsFI*>(&ta.GetFlavourSettings(999ul)), &ta.GetSettingsAt(0));
    const RegionalSettingsManagerFDNT& nt = RegionalSettingsManagerFDNT::Instance();
    EXPECT_EQ(dynamic_cast<const RegionalSettingsFI*>(&nt.GetFlavourSettings(100ul)), &nt.GetSettings(100ul));
}

// The level and the number of reports are separate expectations: a text that does not fit can be
// reported and still get a level.
struct LevelCase {
    const char* iso3;
    uint32_t type;
    const char* text;
    uint32_t level;
    uint64_t assertions;
};

TEST(RegionalSettingsFlavour, TeleAtlasRouteLevels)
{
    // The text can choose the level: GBR type 2 gives 1 for M25 and 2 for A1, but 0 and a report
    // for B12. For other types it is only checked: AUT type 4 gives 4 for both B1 and L100, with a
    // report for L100. NLD accepts r12 and reports R12, so case counts. The default object and CHN
    // return the type itself, as in 17 to 17. PRI type 3 gives 0 without a report, so 0 alone does
    // not mean failure.
    const std::vector<LevelCase> cases = {
        {"DEU", 4, "B27", 5, 0},   {"DEU", 5, "K12", 4, 0},    {"DEU", 8, "", 5, 0},      {"DEU", 9, "", 0, 1},
        {"GBR", 2, "M25", 1, 0},   {"GBR", 2, "A1", 2, 0},     {"GBR", 2, "B12", 0, 1},   {"GBR", 4, "B12", 3, 0},
        {"POL", 2, "12", 4, 0},    {"POL", 2, "S7", 3, 0},     {"POL", 2, "123", 0, 1},   {"POL", 3, "x", 5, 0},
        {"USA", 7, "", 0, 1},      {"USA", 99, "", 4, 0},      {"USA", 51, "", 3, 0},     {"XXX", 17, "", 17, 0},
        {"CHN", 33, "", 33, 0},    {"PRI", 3, "", 0, 0},       {"AUS", 5, "S1", 2, 0},    {"AUS", 5, "M1", 2, 1},
        {"AUT", 4, "L100", 4, 1},  {"AUT", 4, "B1", 4, 0},     {"BEL", 6, "P3", 5, 0},    {"BEL", 6, "R3", 5, 1},
        {"CZE", 3, "7a", 3, 0},    {"CZE", 3, "1A2", 4, 0},    {"CZE", 3, "1-2", 0, 1},   {"EST", 2, "45", 3, 0},
        {"EST", 2, "4a", 0, 1},    {"LTU", 3, "A123", 4, 0},   {"NLD", 5, "r12", 5, 0},   {"NLD", 5, "R12", 5, 1},
        {"NOR", 3, "Ring3", 2, 0}, {"NOR", 3, "Ring33", 2, 1}, {"PRT", 2, "IC19", 4, 0},  {"PRT", 7, "", 5, 0},
        {"SVK", 3, "123", 4, 0},   {"TUR", 2, "O-4", 2, 0},    {"TUR", 3, "D-100", 3, 0}, {"TUR", 3, "D100", 3, 1},
        {"TUR", 4, "34-02", 4, 0}, {"TUR", 4, "3402", 4, 1},   {"HUN", 4, "710B", 4, 0},  {"ITA", 6, "SC12", 4, 0},
        {"CAN", 41, "", 4, 0},     {"CAN", 7, "", 0, 1},       {"ESP", 6, "", 5, 0},      {"IRL", 4, "", 3, 0},
    };
    const RegionalSettingsManagerFDTA& m = RegionalSettingsManagerFDTA::Instance();
    for (const LevelCase& c : cases) {
        // The trace names country, type and text, because one country appears several times with
        // only one of them changed.
        SCOPED_TRACE(std::string(c.iso3) + " " + std::to_string(c.type) + " " + c.text);
        AssertionProbe probe;
        EXPECT_EQ(m.GetFlavourSettings(c.iso3).GetRouteLevel(c.type, c.text), c.level);
        EXPECT_EQ(probe.Count(), c.assertions);
    }
}

// The same class can stand for different numbers of inhabitants, so the country is part of each
// case.
struct PopulationCase {
    const char* iso3;
    uint32_t populationClass;
    uint32_t inhabitants;
    uint64_t assertions;
};

TEST(RegionalSettingsFlavour, TeleAtlasPopulations)
{
    // Class 2 is 1000000 for DEU but 5000000 for USA, and class 9 is 20000 for USA but unknown to
    // FRA. In these cases an unknown class gives 0 and exactly one report, also just outside the
    // range, as with 0 for DEU and 13 for USA.
    const std::vector<PopulationCase> cases = {
        {"DEU", 2, 1000000, 0}, {"USA", 2, 5000000, 0}, {"CAN", 3, 2000000, 0}, {"DEU", 3, 0, 1},
        {"USA", 1, 0, 1},       {"USA", 9, 20000, 0},   {"FRA", 9, 0, 1},       {"XXX", 12, 1000, 0},
        {"XXX", 5, 500000, 0},  {"DEU", 0, 0, 1},       {"USA", 13, 0, 1},      {"CAN", 6, 200000, 0},
    };
    const RegionalSettingsManagerFDTA& m = RegionalSettingsManagerFDTA::Instance();
    for (const PopulationCase& c : cases) {
        SCOPED_TRACE(std::string(c.iso3) + " " + std::to_string(c.populationClass));
        // Made anew for each case, so that the report of one unknown class is not counted again in
        // the next.
        AssertionProbe probe;
        EXPECT_EQ(m.GetFlavourSettings(c.iso3).GetPopulation(c.populationClass), c.inhabitants);
        EXPECT_EQ(probe.Count(), c.assertions);
    }
}

} // namespace

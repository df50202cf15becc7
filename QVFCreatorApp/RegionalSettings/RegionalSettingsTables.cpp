// The data of the GUI compiler's regional settings: countries and route-type priorities.
#include <cstddef>
#include <cstdint>

#include "Import/RegionalSettings/RegionalSettingsFI/MajorRoutes.h"
#include "Import/RegionalSettings/RegionalSettingsFI/StateTables.h"
#include "QVFCreatorApp/RegionalSettings/RegionalSettings.h"
#include "Tailor/AssertionHandler.h"

namespace gui {
namespace {

// A list that holds nothing but its end marker. Rows without major routes point here rather than
// to null, because the search reads the first text without testing the list pointer.
const char* const kNone[] = {""};
const char* const* const kAustria = major_routes::kAustriaRoutes;
// One list shared by the rows for Belgium, the Netherlands and Switzerland, so a change to it
// affects all three.
const char* const* const kA1ToA9 = major_routes::kA1ToA9Routes;
const char* const* const kBulgaria = major_routes::kBulgariaRoutes;
const char* const* const kCanada = major_routes::kCanadaRoutes;
const char* const* const kCroatia = major_routes::kCroatiaRoutes;
const char* const* const kCzech = major_routes::kCzechRoutes;
const char* const* const kDenmark = major_routes::kDenmarkRoutes;
const char* const* const kEstonia = major_routes::kEstoniaRoutes;
const char* const* const kFinland = major_routes::kFinlandRoutes;
const char* const* const kFrance = major_routes::kFranceRoutes;
const char* const* const kGermany = major_routes::kGermanyRoutes;
const char* const* const kGreatBritain = major_routes::kBritainRoutes;
const char* const* const kGreece = major_routes::kGreeceRoutes;
const char* const* const kHungary = major_routes::kHungaryRoutes;
const char* const* const kIreland = major_routes::kIrelandRoutes;
const char* const* const kItaly = major_routes::kItalyRoutes;
const char* const* const kLatvia = major_routes::kLatviaRoutes;
const char* const* const kLithuania = major_routes::kLithuaniaRoutes;
const char* const* const kNorway = major_routes::kNorwayRoutes;
const char* const* const kPoland = major_routes::kPolandRoutes;
const char* const* const kPortugal = major_routes::kPortugalRoutes;
const char* const* const kSlovakia = major_routes::kSlovakRoutes;
const char* const* const kSlovenia = major_routes::kSloveniaRoutes;
const char* const* const kSpain = major_routes::kSpainRoutes;
const char* const* const kSweden = major_routes::kSwedenRoutes;
const char* const* const kTurkey = major_routes::kTurkeyRoutes;
const char* const* const kUSA = major_routes::kUSARoutes;

using R = RouteLabelRule;

// Registration order of the manager. Columns: class, number, ISO-3, language code, major routes,
// label rule, second flag, country flag, queries 6, 7, 8, states.
const CountryEntry kCountries[] = {
    {"SettingsAustralia", 210, "AUS", 2, kNone, R::kBase, 1, false, true, false, false, nullptr},
    {"SettingsAustria", 43, "AUT", 1, kAustria, R::kAustria, 0, false, true, false, false, nullptr},
    {"SettingsBelgium", 32, "BEL", 3, kA1ToA9, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsBulgaria", 59, "BGR", 20, kBulgaria, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsCanada", 200, "CAN", 2, kCanada, R::kAfterHyphen, 0, false, true, false, true,
     state_tables::kCanadaStates},
    {"SettingsCroatia", 85, "HRV", 26, kCroatia, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsCzechRepublic", 1, "CZE", 9, kCzech, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsDenmark", 45, "DNK", 11, kDenmark, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsEstonia", 11, "EST", 21, kEstonia, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsFinland", 58, "FIN", 8, kFinland, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsFrance", 33, "FRA", 3, kFrance, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsGermany", 49, "DEU", 1, kGermany, R::kGermany, 0, false, true, false, false, nullptr},
    {"SettingsGreatBritain", 44, "GBR", 2, kGreatBritain, R::kBase, 1, false, true, false, false, nullptr},
    {"SettingsGreece", 30, "GRC", 18, kGreece, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsHungaria", 36, "HUN", 14, kHungary, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsIreland", 53, "IRL", 2, kIreland, R::kBase, 1, false, true, false, false, nullptr},
    {"SettingsItaly", 39, "ITA", 5, kItaly, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsLatvia", 13, "LVA", 22, kLatvia, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsLithuania", 14, "LTU", 23, kLithuania, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsNetherlands", 31, "NLD", 12, kA1ToA9, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsNorway", 47, "NOR", 7, kNorway, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsPoland", 48, "POL", 24, kPoland, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsPortugal", 51, "PRT", 6, kPortugal, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsPuertoRico", 10, "PRI", 4, kNone, R::kBase, 0, true, false, true, false, nullptr},
    {"SettingsRumania", 40, "ROU", 25, kNone, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsSlovakRepublic", 16, "SVK", 13, kSlovakia, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsSlovenia", 86, "SVN", 27, kSlovenia, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsSpain", 34, "ESP", 4, kSpain, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsSweden", 46, "SWE", 10, kSweden, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsSwitzerland", 41, "CHE", 1, kA1ToA9, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsTurkey", 90, "TUR", 33, kTurkey, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsUSA", 100, "USA", 2, kUSA, R::kAfterHyphen, 0, true, false, true, true, state_tables::kUSAStates},
    {"SettingsVirginIslands", 102, "VIR", 2, kNone, R::kBase, 0, true, false, true, false, nullptr},
};

// Route-type priorities: one row of six bytes for route types 1 to 6, and the country numbers
// that use it (ended by -1).
struct PriorityRow {
    // Indexed by route type minus 1. A smaller value is preferred, and 0 means that the type is
    // never chosen for a label.
    uint8_t m_priorities[6];
    // The -1 is essential: elements left out of the initializer are 0, and 0 is itself a listed
    // country number. Without the marker the search would take that padding for countries and run
    // past the end of the array. A full row may thus hold 47 numbers and the marker.
    int m_countries[48];
};

// No number stands in two rows, so the order of the rows does not matter. Every country of the
// table above is listed here, along with numbers that have no settings row, such as 0, 20 and 50.
// For country 31, with 3, 1, 2, 0, 0, 0, type 2 is preferred, then type 3, then type 1, and types
// 4 to 6 are ignored. A new country needs an entry here as well, or its road elements get no route
// number and raise an assertion failure.
const PriorityRow kPriorityRows[] = {
    {{1, 2, 3, 0, 0, 0}, {0,  10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 27, 30, 32, 40,  45,  46,  47,  48,  50, 53,
                          54, 55, 56, 57, 59, 60, 65, 81, 85, 86, 87, 89, 90, 98, 100, 102, 200, 202, 210, -1}},
    {{2, 1, 3, 4, 5, 0}, {1, -1}},
    {{1, 2, 3, 4, 5, 0}, {2, 34, -1}},
    {{4, 1, 2, 3, 0, 0}, {7, 33, 39, 43, 93, 96, -1}},
    {{3, 1, 2, 0, 0, 0}, {31, 36, 41, 44, 75, -1}},
    {{0, 1, 2, 0, 0, 0}, {49, -1}},
    {{1, 2, 3, 4, 5, 6}, {51, -1}},
    {{1, 2, 3, 4, 0, 0}, {52, 58, 62, -1}},
};

} // namespace

const CountryEntry* GetCountryTable(int& count)
{
    // The count comes from the array itself, so a new row is registered without any other change
    // here. The table is static, so the manager's objects can keep pointers into it.
    count = static_cast<int>(sizeof(kCountries) / sizeof(kCountries[0]));
    return kCountries;
}

// Searches row by row and returns a pointer into the static table, which the caller neither frees
// nor changes. It needs no settings object, so the base selection can ask for the country of any
// road.
const uint8_t* RegionalSettings::GetRouteTypePriorities(uint32_t countryNumber)
{
    for (const PriorityRow& row : kPriorityRows) {
        for (const int* c = row.m_countries; *c >= 0; ++c) {
            // The loop condition has already ruled out negative values, so the cast cannot turn
            // the end marker into a large country number.
            if (static_cast<uint32_t>(*c) == countryNumber)
                return row.m_priorities;
        }
    }
    return nullptr;
}

// Most codes are translated by position alone, for example 9 to 6. Code 20 takes the country into
// account: with country 59 it gives 35. Different inputs can share a result, as code 29 and code
// 20 with country 16 both give 15, so the on-board code cannot always be mapped back.
uint8_t RegionalSettingsManager::GetOnBLanguageCode(uint8_t languageCode, uint32_t countryNumber)
{
    // Internal language codes 1 to 33 (index = code); 20 depends on the country.
    static const uint8_t kOnBCodes[34] = {0,  3,  1,  2, 4,  7,  8,  11, 12, 6,  10, 9,  5,  18, 19, 20, 21,
                                          22, 16, 34, 0, 24, 25, 26, 13, 27, 28, 29, 30, 15, 31, 32, 33, 14};
    struct CountryCode20 {
        uint32_t m_country;
        uint8_t m_onBoard;
    };
    // The countries for which code 20 has a meaning. The zero at index 20 of the array above is a
    // filler that is never read.
    static const CountryCode20 kCode20[] = {{16, 15}, {17, 37}, {18, 23}, {59, 35}, {89, 36}};
    // This test must come before the array access, since the last valid index is 33.
    if (languageCode == 0 || languageCode > 33) {
        AssertionFailed("RegionalSettingsManager", 120);
        return 0;
    }
    if (languageCode != 20)
        return kOnBCodes[languageCode];
    for (const CountryCode20& c : kCode20) {
        if (c.m_country == countryNumber)
            return c.m_onBoard;
    }
    // Code 20 with an unlisted country gives 0 without an assertion failure, unlike a code out of
    // range.
    return 0;
}

} // namespace gui

// The data of the GUI compiler's regional settings: countries, route-type priorities, states.
#include <cstddef>
#include <cstdint>

#include "QVFCreatorApp/RegionalSettings/RegionalSettings.h"
#include "Tailor/AssertionHandler.h"

namespace gui {
namespace {

const char* const kNone[] = {""};
const char* const kAustria[] = {"A1", "A4", "A9", "A10", "A12", ""};
const char* const kA1ToA9[] = {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", ""};
const char* const kBulgaria[] = {"A1", "A2", "1", "2", "3", "4", "5", "6", "9", "66", ""};
const char* const kCanada[] = {"HWY-1", "HWY-401", "AUT-20", "AUT-10", ""};
const char* const kCroatia[] = {"A1", "A3", "A4", "A6", "A7", ""};
const char* const kCzech[] = {"D1", "D2", "D5", "D8", ""};
const char* const kDenmark[] = {"E20", "E45", ""};
const char* const kEstonia[] = {"E20", "E67", ""};
const char* const kFinland[] = {"E8", "E18", "E75", ""};
const char* const kFrance[] = {"E3", "E5", "E9", "E11", "E15", "E17", "E19", "E50", ""};
const char* const kGermany[] = {"A1", "A2",  "A3",  "A4",  "A5",  "A6",  "A7",  "A8",
                                "A9", "A10", "A11", "A12", "A19", "A20", "A24", ""};
const char* const kGreatBritain[] = {"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9", ""};
const char* const kGreece[] = {"E65", "E75", ""};
const char* const kHungary[] = {"M1", "M3", "M5", "M7", ""};
const char* const kIreland[] = {"E1", "E20", ""};
const char* const kItaly[] = {"A1", "A3", "A4", "A6", "A7", "A10", "A12", "A14", "A20", "A22", ""};
const char* const kLatvia[] = {"A1", "A2", "A7", "A8", "A9", "A13", ""};
const char* const kLithuania[] = {"A1", "A2", "A5", "A6", "A10", "A12", "A17", ""};
const char* const kNorway[] = {"E6", ""};
const char* const kPoland[] = {"E40", "E30", "E28", "E77", "E75", "E67", ""};
const char* const kPortugal[] = {"E1", "E90", "E802", ""};
const char* const kSlovakia[] = {"D1", ""};
const char* const kSlovenia[] = {"A1", "A2", "A3", "H1", "H3", ""};
const char* const kSpain[] = {"E-1", "E-5", "E-15", "E-90", ""};
const char* const kSweden[] = {"E4", "E6", ""};
const char* const kTurkey[] = {"E80", "E87", "E89", "E90", "E96", "O-51", "D715", "D300", ""};
const char* const kUSA[] = {"I-5",  "I-8",  "I-10", "I-15", "I-20", "I-25", "I-30", "I-35", "I-40",
                            "I-45", "I-55", "I-70", "I-75", "I-80", "I-90", "I-95", ""};

const StateEntry kUSAStates[] = {{"ALABAMA", "AL"},
                                 {"ALASKA", "AK"},
                                 {"ARIZONA", "AZ"},
                                 {"ARKANSAS", "AR"},
                                 {"CALIFORNIA", "CA"},
                                 {"COLORADO", "CO"},
                                 {"CONNECTICUT", "CT"},
                                 {"DELAWARE", "DE"},
                                 {"DISTRICT OF COLUMBIA", "DC"},
                                 {"FLORIDA", "FL"},
                                 {"GEORGIA", "GA"},
                                 {"HAWAII", "HI"},
                                 {"IDAHO", "ID"},
                                 {"ILLINOIS", "IL"},
                                 {"INDIANA", "IN"},
                                 {"IOWA", "IA"},
                                 {"KANSAS", "KS"},
                                 {"KENTUCKY", "KY"},
                                 {"LOUISIANA", "LA"},
                                 {"MAINE", "ME"},
                                 {"MARYLAND", "MD"},
                                 {"MASSACHUSETTS", "MA"},
                                 {"MICHIGAN", "MI"},
                                 {"MINNESOTA", "MN"},
                                 {"MISSISSIPPI", "MS"},
                                 {"MISSOURI", "MO"},
                                 {"MONTANA", "MT"},
                                 {"NEBRASKA", "NE"},
                                 {"NEVADA", "NV"},
                                 {"NEW HAMPSHIRE", "NH"},
                                 {"NEW JERSEY", "NJ"},
                                 {"NEW MEXICO", "NM"},
                                 {"NEW YORK", "NY"},
                                 {"NORTH CAROLINA", "NC"},
                                 {"NORTH DAKOTA", "ND"},
                                 {"OHIO", "OH"},
                                 {"OKLAHOMA", "OK"},
                                 {"OREGON", "OR"},
                                 {"PENNSYLVANIA", "PA"},
                                 {"RHODE ISLAND", "RI"},
                                 {"SOUTH CAROLINA", "SC"},
                                 {"SOUTH DAKOTA", "SD"},
                                 {"TENNESSEE", "TN"},
                                 {"TEXAS", "TX"},
                                 {"UTAH", "UT"},
                                 {"VERMONT", "VT"},
                                 {"VIRGINIA", "VA"},
                                 {"WASHINGTON", "WA"},
                                 {"WEST VIRGINIA", "WV"},
                                 {"WISCONSIN", "WI"},
                                 {"WYOMING", "WY"},
                                 {"", ""}};

const StateEntry kCanadaProvinces[] = {{"ALBERTA", "AB"},
                                       {"BRITISH COLUMBIA", "BC"},
                                       {"MANITOBA", "MB"},
                                       {"NEW BRUNSWICK", "NB"},
                                       {"NEWFOUNDLAND AND LABRADOR", "NL"},
                                       {"NOVA SCOTIA", "NS"},
                                       {"NORTHWEST TERRITORIES", "NT"},
                                       {"NUNAVUT", "NU"},
                                       {"ONTARIO", "ON"},
                                       {"PRINCE EDWARD ISLAND", "PE"},
                                       {"QU\xC9"
                                        "BEC",
                                        "QC"},
                                       {"SASKATCHEWAN", "SK"},
                                       {"YUKON TERRITORY", "YT"},
                                       {"", ""}};

using R = RouteLabelRule;

// Registration order of the manager. Columns: class, number, ISO-3, language code, major routes,
// label rule, second flag, country flag, queries 6, 7, 8, states.
const CountryEntry kCountries[] = {
    {"SettingsAustralia", 210, "AUS", 2, kNone, R::kBase, 1, false, true, false, false, nullptr},
    {"SettingsAustria", 43, "AUT", 1, kAustria, R::kAustria, 0, false, true, false, false, nullptr},
    {"SettingsBelgium", 32, "BEL", 3, kA1ToA9, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsBulgaria", 59, "BGR", 20, kBulgaria, R::kBase, 0, false, true, false, false, nullptr},
    {"SettingsCanada", 200, "CAN", 2, kCanada, R::kAfterHyphen, 0, false, true, false, true, kCanadaProvinces},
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
    {"SettingsUSA", 100, "USA", 2, kUSA, R::kAfterHyphen, 0, true, false, true, true, kUSAStates},
    {"SettingsVirginIslands", 102, "VIR", 2, kNone, R::kBase, 0, true, false, true, false, nullptr},
};

// Route-type priorities: one row of six bytes for route types 1 to 6, and the country numbers
// that use it (ended by -1).
struct PriorityRow {
    uint8_t m_priorities[6];
    int m_countries[48];
};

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
    count = static_cast<int>(sizeof(kCountries) / sizeof(kCountries[0]));
    return kCountries;
}

const uint8_t* RegionalSettings::GetRouteTypePriorities(uint32_t countryNumber)
{
    for (const PriorityRow& row : kPriorityRows) {
        for (const int* c = row.m_countries; *c >= 0; ++c) {
            if (static_cast<uint32_t>(*c) == countryNumber)
                return row.m_priorities;
        }
    }
    return nullptr;
}

uint8_t RegionalSettingsManager::GetOnBLanguageCode(uint8_t languageCode, uint32_t countryNumber)
{
    // Internal language codes 1 to 33 (index = code); 20 depends on the country.
    static const uint8_t kOnBCodes[34] = {0,  3,  1,  2, 4,  7,  8,  11, 12, 6,  10, 9,  5,  18, 19, 20, 21,
                                          22, 16, 34, 0, 24, 25, 26, 13, 27, 28, 29, 30, 15, 31, 32, 33, 14};
    struct CountryCode20 {
        uint32_t m_country;
        uint8_t m_onBoard;
    };
    static const CountryCode20 kCode20[] = {{16, 15}, {17, 37}, {18, 23}, {59, 35}, {89, 36}};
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
    return 0;
}

} // namespace gui

/*
 * Holds the built-in country rows as constant data and hands them out through Rows. GlobalHandler
 * walks the rows from first to last and inserts one record for each, so the place of a row here
 * decides its place in that sequence. The two shared lists and the helper One shorten the last
 * field of a row. They must stand above kRows, because objects in one source file are initialised
 * from top to bottom and the rows copy their lists from them.
 */
#include "Global/CountryTable.h"

namespace CountryTable {

namespace {

// Shorthands for the location-table lists.
const std::vector<LocationTable> kNone = {};
// One entry with table number 0, which is not the same as the empty kNone. A loop over this list
// runs once, so GlobalHandler stores one location table element with number 0 for such a country,
// while a row with kNone gets an empty array.
const std::vector<LocationTable> kNoTmc = {{0, 0}};
// Builds the list for a country with a single location table and conditional access type 0:
// One(25) gives {{25, 0}}. A row that needs another access type or several tables writes its list
// out instead, as in {{7, 1}} or {{30, 1}, {32, 0}}.
std::vector<LocationTable> One(uint8_t n)
{
    // The inner braces make one LocationTable, the outer ones the vector that holds it.
    return {{n, 0}};
}

// Names are ISO-8859-1 bytes; string literals are split after a hex escape so that the next
// letter is not read as part of it.
const std::vector<Country> kRows = {
    {20,
     "\xC4"
     "gypten",
     "EG", "EGY", "ET", 13, 15, kNoTmc},
    {55, "Albanien", "AL", "ALB", "AL", 1, 9, kNoTmc},
    {77, "Algerien", "DZ", "DZA", "DZ", 2, 2, kNoTmc},
    {62, "Andorra", "AD", "AND", "AND", 3, 3, kNoTmc},
    {95, "Armenien", "AM", "ARM", "ARM", 0, 0, kNoTmc},
    {94, "Aserbaidschan", "AZ", "AZE", "AZ", 0, 0, kNoTmc},
    {210, "Australien", "AU", "AUS", "AU", 0, 0, kNoTmc},
    {32, "Belgien", "BE", "BEL", "B", 6, 6, One(1)},
    {87, "Bosnien", "BA", "BIH", "BIH", 7, 15, kNoTmc},
    {202, "Brasilien", "BR", "BRA", "BRA", 0, 0, kNoTmc},
    {59, "Bulgarien", "BG", "BGR", "BG", 8, 8, kNoTmc},
    {1, "Tschechische Republik", "CZ", "CZE", "CZ", 11, 2, One(25)},
    {45,
     "D\xE4"
     "nemark",
     "DK", "DNK", "DK", 12, 9, One(9)},
    {49, "Deutschland", "DE", "DEU", "D", 58, 13, One(1)},
    {30, "Griechenland", "GR", "GRC", "GR", 19, 1, kNoTmc},
    {44,
     "Gro\xDF"
     "britannien",
     "GB",
     "GBR",
     "GB",
     55,
     12,
     {{7, 1}}},
    {34, "Spanien", "ES", "ESP", "E", 49, 14, One(17)},
    {11, "Estland", "EE", "EST", "EW", 14, 2, kNoTmc},
    {98,
     "F\xE4"
     "r\xF6"
     "er",
     "FO", "FRO", "FR", 0, 0, kNoTmc},
    {33, "Frankreich", "FR", "FRA", "F", 16, 15, {{30, 1}, {32, 0}}},
    {73, "Gaza-Streifen", "", "PLA_GZ", "PLA", 0, 0, kNoTmc},
    {12, "Georgien", "GE", "GEO", "GEO", 0, 0, kNoTmc},
    {50, "Gibraltar", "GI", "GIB", "GBZ", 18, 10, kNoTmc},
    {91, "Indien", "IN", "IND", "IND", 0, 0, kNoTmc},
    {53, "Irland", "IE", "IRL", "IRL", 23, 2, kNoTmc},
    {54, "Island", "IS", "ISL", "IS", 21, 10, kNoTmc},
    {72, "Israel", "IL", "ISR", "IL", 24, 4, kNoTmc},
    {39, "Italien", "IT", "ITA", "I", 25, 5, One(1)},
    {83, "Jordanien", "JO", "JOR", "JO", 26, 5, kNoTmc},
    {200, "Kanada", "CA", "CAN", "", 996, 12, {{30, 0}, {28, 0}, {27, 0}, {24, 0}, {23, 0}, {9, 0}}},
    {215, "Bahrain", "BH", "BHR", "BRN", 0, 0, kNoTmc},
    {85, "Kroatien", "HR", "HRV", "HR", 9, 12, kNoTmc},
    {218, "Kuwait", "KW", "KWT", "KWT", 0, 0, kNoTmc},
    {13, "Lettland", "LV", "LVA", "LV", 27, 9, kNoTmc},
    {61, "Libanon", "LB", "LBN", "RL", 28, 10, kNoTmc},
    {71, "Libyen", "LY", "LBY", "LAR", 29, 13, kNoTmc},
    {75, "Liechtenstein", "LI", "LIE", "FL", 30, 9, kNoTmc},
    {14, "Litauen", "LT", "LTU", "LT", 31, 12, kNoTmc},
    {52, "Luxemburg", "LU", "LUX", "L", 32, 7, kNoTmc},
    {36, "Ungarn", "HU", "HUN", "H", 20, 11, kNoTmc},
    {60, "Malaysia", "MY", "MYS", "MAL", 0, 0, kNoTmc},
    {56, "Malta", "MT", "MLT", "MT", 34, 12, kNoTmc},
    {76, "Marokko", "MA", "MAR", "MA", 38, 1, kNoTmc},
    {80, "Mauretanien", "MR", "MRT", "RIM", 0, 0, kNoTmc},
    {89, "Mazedonien", "MK", "MKD", "MK", 33, 4, kNoTmc},
    {15, "Moldawien", "MD", "MDA", "MD", 35, 1, kNoTmc},
    {93, "Monaco", "MC", "MCO", "MC", 36, 11, kNoTmc},
    {31, "Niederlande", "NL", "NLD", "NL", 39, 8, One(17)},
    {64, "Neuseeland", "NZ", "NZL", "NZ", 0, 0, kNoTmc},
    {47, "Norwegen", "NO", "NOR", "N", 40, 15, One(49)},
    {43,
     "\xD6"
     "sterreich",
     "AT", "AUT", "A", 4, 10, One(1)},
    {92, "Pakistan", "PK", "PAK", "PK", 0, 0, kNoTmc},
    {48, "Polen", "PL", "POL", "PL", 41, 3, kNoTmc},
    {51, "Portugal", "PT", "PRT", "P", 42, 8, One(41)},
    {10, "Puerto Rico", "PR", "PRI", "PR", 0, 0, kNoTmc},
    {213, "Katar", "QA", "QAT", "Q", 0, 0, kNoTmc},
    {40,
     "Rum\xE4"
     "nien",
     "RO", "ROU", "RO", 43, 14, kNoTmc},
    {16,
     "Ru\xDF"
     "land",
     "RU", "RUS", "RUS", 44, 7, kNoTmc},
    {7, "San Marino", "SM", "SMR", "RSM", 45, 3, kNoTmc},
    {214, "Saudi-Arabien", "SA", "SAU", "KSA", 0, 0, kNoTmc},
    {41, "Schweiz", "CH", "CHE", "CH", 51, 4, One(9)},
    {81, "Serbia and Montenego", "CS", "SCG", "SCG", 0, 0, kNoTmc},
    {65, "Singapore", "SG", "SGP", "SGP", 0, 0, kNoTmc},
    {66, "Thailand", "TH", "THA", "THA", 0, 0, kNoTmc},
    {2, "Slowakische Republik", "SK", "SVK", "SK", 47, 5, kNoTmc},
    {86, "Slowenien", "SI", "SVN", "SLO", 48, 9, kNoTmc},
    {96, "Vatikanstadt", "VA", "VAT", "V", 57, 4, kNoTmc},
    {82,
     "S\xFC"
     "d Korea (Rep.)",
     "KR", "KOR", "ROK", 0, 0, kNoTmc},
    {27,
     "S\xFC"
     "dafrika",
     "ZA", "ZAF", "ZA", 0, 0, kNoTmc},
    {216, "Oman", "OM", "OMN", "OM", 0, 0, kNoTmc},
    {58, "Finnland", "FI", "FIN", "FIN", 15, 6, One(17)},
    {46, "Schweden", "SE", "SWE", "S", 50, 14, One(33)},
    {63, "Syrien", "SY", "SYR", "SYR", 52, 6, kNoTmc},
    {211, "Hong Kong", "HK", "HKG", "HKG", 0, 0, kNoTmc},
    {212, "Taiwan", "TW", "TWN", "RC", 0, 0, kNoTmc},
    {78, "Tunesien", "TN", "TUN", "TN", 53, 7, kNoTmc},
    {90,
     "T\xFC"
     "rkei",
     "TR", "TUR", "TR", 54, 3, kNoTmc},
    {17, "Ukraine", "UA", "UKR", "UA", 56, 6, kNoTmc},
    {217, "UAE", "AE", "ARE", "UAE", 0, 0, kNoTmc},
    {100, "USA", "US", "USA", "USA", 999, 1, {{33, 0}, {32, 0}, {29, 0}, {26, 0}, {25, 0}, {22, 0}, {21, 0},
                                              {20, 0}, {19, 0}, {18, 0}, {17, 0}, {16, 0}, {15, 0}, {14, 0},
                                              {13, 0}, {12, 0}, {11, 0}, {10, 0}, {8, 0},  {7, 0},  {6, 0},
                                              {5, 0},  {4, 0},  {3, 0},  {2, 0},  {1, 0}}},
    {74, "Uzbekistan", "UZ", "UZB", "USB", 0, 0, kNoTmc},
    {84, "Vietnam", "VN", "VNM", "VN", 0, 0, kNoTmc},
    {102, "Virgin Islands(US)", "VI", "VIR", "", 0, 0, kNoTmc},
    {18,
     "Wei\xDF"
     "ru\xDF"
     "land",
     "BY", "BLR", "BY", 5, 15, kNoTmc},
    {79, "West-Sahara", "EH", "ESH", "DAS", 0, 0, kNoTmc},
    {57, "Zypern", "CY", "CYP", "CY", 10, 2, kNoTmc},
    {219, "China", "CN", "CHN", "CN", 0, 0, kNoTmc},
    {220, "Japan", "JP", "JPN", "J", 0, 0, kNone},
};

} // namespace

// Returns the table itself, not a copy, so the reference stays good until static objects are
// destroyed at program end. The vector is filled while static objects are being initialised, and
// the order between source files is not fixed, so a static initialiser elsewhere must not call
// this and expect the rows to be there. The text pointers in a row refer to string literals and
// therefore stay valid in a copied row too.
const std::vector<Country>& Rows()
{
    return kRows;
}

} // namespace CountryTable

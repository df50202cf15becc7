// Invariants of the built-in country table.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Global/CountryTable.h"

namespace {

// Searches by the id field, not by position, and returns a pointer to the row in the table, or
// null when no row has that id.
const CountryTable::Country* ById(uint8_t id)
{
    for (const auto& c : CountryTable::Rows()) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

TEST(CountryTableTest, EightyEightRowsWithUniqueNumbersAndCodes)
{
    const auto& rows = CountryTable::Rows();
    ASSERT_EQ(rows.size(), 88u);
    std::set<int> ids;
    std::set<std::string> iso3, iso2;
    for (const auto& c : rows) {
        EXPECT_TRUE(ids.insert(c.id).second) << int(c.id);
        EXPECT_TRUE(iso3.insert(c.iso3).second) << c.iso3;
        // Some rows have no two-letter code, such as id 73. They are left out, as their empty
        // texts would count as duplicates of one another.
        if (*c.iso2 != '\0') {
            EXPECT_TRUE(iso2.insert(c.iso2).second) << c.iso2;
        }
        EXPECT_LE(c.countryCodeTMC, 15);
    }
    // The rows are not sorted by id: the first is 20 although a row with id 1 exists. First and
    // last are fixed to catch a changed order.
    EXPECT_EQ(rows.front().id, 20);
    EXPECT_EQ(rows.back().id, 220);
}

TEST(CountryTableTest, NamedRowsAsTheSystemKnowsThem)
{
    struct Case {
        uint8_t id;
        const char* name;
        const char* iso2;
        const char* iso3;
        const char* plate;
        uint16_t idTMC;
        uint8_t codeTMC;
    };
    // Names hold one Latin-1 byte per umlaut, for example \xC4 for the first letter of the
    // Egyptian row. The literals are split after such an escape because a hexadecimal escape would
    // also take in any hex digits that follow it.
    const Case cases[] = {
        {49, "Deutschland", "DE", "DEU", "D", 58, 13},
        {33, "Frankreich", "FR", "FRA", "F", 16, 15},
        {100, "USA", "US", "USA", "USA", 999, 1},
        {200, "Kanada", "CA", "CAN", "", 996, 12},
        {73, "Gaza-Streifen", "", "PLA_GZ", "PLA", 0, 0},
        {102, "Virgin Islands(US)", "VI", "VIR", "", 0, 0},
        {81, "Serbia and Montenego", "CS", "SCG", "SCG", 0, 0},
        {1, "Tschechische Republik", "CZ", "CZE", "CZ", 11, 2},
        {220, "Japan", "JP", "JPN", "J", 0, 0},
        {20,
         "\xC4"
         "gypten",
         "EG", "EGY", "ET", 13, 15},
        {16,
         "Ru\xDF"
         "land",
         "RU", "RUS", "RUS", 44, 7},
        {90,
         "T\xFC"
         "rkei",
         "TR", "TUR", "TR", 54, 3},
    };
    for (const Case& k : cases) {
        const CountryTable::Country* c = ById(k.id);
        // Ends the test when a row is missing, since the checks below dereference the pointer.
        ASSERT_NE(c, nullptr) << int(k.id);
        EXPECT_STREQ(c->name, k.name);
        EXPECT_STREQ(c->iso2, k.iso2);
        EXPECT_STREQ(c->iso3, k.iso3);
        EXPECT_STREQ(c->licensePlate, k.plate);
        EXPECT_EQ(c->countryIdTMC, k.idTMC);
        EXPECT_EQ(c->countryCodeTMC, k.codeTMC);
    }
    // One byte plus the six of "gypten" makes 7; in UTF-8 it would be 8.
    EXPECT_EQ(std::strlen(ById(20)->name), 7u);                          // one byte for the umlaut
    EXPECT_STREQ(CountryTable::Rows()[61].name, "Serbia and Montenego"); // row 62
}

TEST(CountryTableTest, LocationTableLists)
{
    int conditional = 0;
    for (const auto& c : CountryTable::Rows()) {
        for (const auto& t : c.locationTables) {
            // The comparison adds 0 or 1. The total of 2 expected below is made up of France's
            // table 30 and Britain's table 7, both checked further down.
            conditional += t.conditionalAccess != 0;
        }
        // Must be tested first: this row also has a countryIdTMC of 0 but an empty list, so the
        // next branch would reject it.
        if (c.id == 220) {
            EXPECT_TRUE(c.locationTables.empty());
        } else if (c.countryIdTMC == 0) {
            // A country without a TMC id has exactly one entry, numbered 0, and not an empty list.
            ASSERT_EQ(c.locationTables.size(), 1u) << c.iso3;
            EXPECT_EQ(c.locationTables[0].number, 0);
        } else {
            EXPECT_FALSE(c.locationTables.empty()) << c.iso3;
        }
    }
    EXPECT_EQ(conditional, 2);

    const auto* usa = ById(100);
    ASSERT_EQ(usa->locationTables.size(), 26u);
    EXPECT_EQ(usa->locationTables.front().number, 33);
    EXPECT_EQ(usa->locationTables.back().number, 1);
    std::set<int> usaTables;
    for (const auto& t : usa->locationTables) {
        usaTables.insert(t.number);
    }
    // As many distinct numbers as entries, so no table is listed twice.
    EXPECT_EQ(usaTables.size(), 26u);
    EXPECT_EQ(usaTables.count(9), 0u); // Canada's
    EXPECT_EQ(usaTables.count(23), 0u);

    const auto* canada = ById(200);
    ASSERT_EQ(canada->locationTables.size(), 6u);
    EXPECT_EQ(canada->locationTables[0].number, 30);
    EXPECT_EQ(canada->locationTables[5].number, 9);

    const auto* france = ById(33);
    ASSERT_EQ(france->locationTables.size(), 2u);
    // The order counts here: the table with conditional access comes before the one without.
    EXPECT_EQ(france->locationTables[0].number, 30);
    EXPECT_EQ(france->locationTables[0].conditionalAccess, 1);
    EXPECT_EQ(france->locationTables[1].number, 32);
    EXPECT_EQ(france->locationTables[1].conditionalAccess, 0);

    const auto* gb = ById(44);
    ASSERT_EQ(gb->locationTables.size(), 1u);
    EXPECT_EQ(gb->locationTables[0].number, 7);
    EXPECT_EQ(gb->locationTables[0].conditionalAccess, 1);
}

} // namespace

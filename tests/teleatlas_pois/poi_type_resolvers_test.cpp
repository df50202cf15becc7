// The TeleAtlas POI type resolvers: the registry after the defaults and the TeleAtlas list, and
// the five brand resolvers with their search orders, match rules and fallbacks.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ImportFD/ImportFDTA/POIFDTA/POITypeResolverManagerFDTA.h"
#include "tests/common/AssertionCount.h"

namespace {

// The TeleAtlas list as the map should hold it: class -> type; 0 for a brand resolver.
const std::map<uint32_t, uint32_t> kTeleAtlasList = {
    {9911, 2},  {7314, 0},  {7315, 0},  {9379, 7},  {7341, 8},  {7342, 9},  {7320, 16}, {9360, 19},
    {9902, 23}, {9910, 0},  {7311, 0},  {7312, 0},  {7349, 45}, {7397, 47}, {9363, 49}, {9913, 50},
    {7356, 57}, {9357, 58}, {7360, 59}, {9390, 60}, {9352, 40}, {9367, 61}, {9377, 13}, {7319, 20},
    {9374, 62}, {9373, 54}, {9387, 63}, {7367, 14}, {9388, 64}, {9935, 65}, {9364, 66}, {9372, 61},
    {9389, 67}, {9365, 20}, {9362, 21}, {7339, 68}, {7324, 69}, {7310, 70}, {9359, 71}, {7337, 22},
    {9361, 32}, {7374, 16}, {7338, 72}, {9369, 73}, {9375, 74}, {9371, 75}, {9380, 4},  {7336, 76},
};

TEST(TeleAtlasPOITypes, RegistryHoldsTheDefaultsAndTheTeleAtlasList)
{
    ASSERT_EQ(POITypeResolverManagerFDTA::Registrations().size(), 48u);
    ASSERT_EQ(kTeleAtlasList.size(), 48u); // no class twice in the list
    POITypeResolverManagerFDTA resolvers;
    // Only 7320 is in both lists.
    EXPECT_EQ(resolvers.GetResolverCount(), 28 + 48 - 1);
    for (const auto& [featureClass, type] : kTeleAtlasList) {
        SCOPED_TRACE(featureClass);
        ASSERT_TRUE(resolvers.HasResolver(featureClass));
        if (type != 0) {
            EXPECT_EQ(resolvers.Resolve(featureClass, "Any", "Brand", -1, 49, -1), type);
        }
    }
    // The defaults outside the TeleAtlas list answer their own types; 7320 answers 16, not 15.
    for (const auto& d : POITypeResolverManager::DefaultResolvers()) {
        SCOPED_TRACE(d.featureClass);
        const uint32_t expected = d.featureClass == 7320 ? 16 : d.poiType;
        EXPECT_EQ(resolvers.Resolve(d.featureClass, "", "", -1, 49, -1), expected);
    }
    // A class in neither list.
    EXPECT_FALSE(resolvers.HasResolver(4120));
    EXPECT_FALSE(resolvers.HasResolver(7379));
    Asserts asserts;
    EXPECT_EQ(resolvers.Resolve(4120, "", "", -1, 49, -1), 0u);
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("POITypeResolverManager", 68));
}

struct BrandCase {
    uint32_t featureClass;
    const char* name; // null: no name at all
    const char* brand;
    int32_t foodType;
    uint32_t type;
};

TEST(TeleAtlasPOITypes, BrandResolvers)
{
    const BrandCase cases[] = {
        // Petrol stations: brand, else name; contained, letter case ignored; first hit wins.
        {7311, "", "SHELL Station", -1, 1000},
        {7311, "Aral Tankstelle", "", -1, 1001},
        {7311, "", "Agip Eni", -1, 1003},
        {7311, "", "Total Fina Elf", -1, 1005},
        {7311, "Shell", "Freie Tankstelle", -1, 34}, // a brand hides the name
        {7311, "Tankstelle", nullptr, -1, 34},
        {7311, "", "Mobil", -1, 1027},
        // Restaurants: whole brand, letter case ignored; then the food type.
        {7315, "", "Burger King", -1, 1501},
        {7315, "", "burger king", -1, 1501},
        {7315, "", "Burger King Express", 9, 1741},
        {7315, "", "Burger King Express", -1, 6},
        {7315, "", "Wendy's", -1, 1506},
        {7315, "", "Taco Bell", -1, 1506},
        {7315, "", "TGI Fridays", 0, 1518},
        {7315, "McDonald's", "", 255, 1758}, // the name is not searched
        // Car dealers: the brand begins with the name, exact bytes.
        {9910, "", "BMW Niederlassung", -1, 2455},
        {9910, "", "bmw", -1, 29},
        {9910, "", "Citro\xEBn Autohaus", -1, 2473},
        {9910, "", "Citroen", -1, 29},
        {9910, "", "Autohaus BMW", -1, 29},
        {9910, "Volvo", "", -1, 29},
        // Rental cars: the whole brand, letter case ignored.
        {7312, "", "Hertz", -1, 2005},
        {7312, "", "hertz", -1, 2005},
        {7312, "", "Hertz Airport", -1, 35},
        {7312, "", "Enterprise Rent a car", -1, 2003},
        {7312, "Sixt", "", -1, 35},
        // Hotels: brand, else name; contained, letter case ignored, Latin-1 folded.
        {7314, "", "Best Western Plus", -1, 1214},
        {7314, "Hotel M\xD6VENPICK", "", -1, 1209},
        {7314, "", "ibis budget", -1, 1200},
        {7314, "Gasthof Post", "", -1, 5},
    };
    POITypeResolverManagerFDTA resolvers;
    Asserts asserts;
    for (const BrandCase& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " / " + (c.brand ? c.brand : "(null)"));
        EXPECT_EQ(resolvers.Resolve(c.featureClass, c.name, c.brand, -1, 49, c.foodType), c.type);
    }
    EXPECT_EQ(asserts.Count(), 0u);
}

TEST(TeleAtlasPOITypes, ANullNameWithoutBrandIsReported)
{
    POITypeResolverManagerFDTA resolvers;
    const struct {
        uint32_t featureClass;
        const char* source;
        uint32_t type;
    } cases[] = {{7311, "PetrolStationPOITypeResolverFDTA", 34}, {7314, "HotelPOITypeResolverFDTA", 5}};
    for (const auto& c : cases) {
        Asserts asserts;
        EXPECT_EQ(resolvers.Resolve(c.featureClass, nullptr, "", -1, 49, -1), c.type);
        EXPECT_EQ(asserts.Count(), 1u);
        EXPECT_EQ(Asserts::Last(), Asserts::Text(c.source, 62));
        // With a brand the name is not needed.
        EXPECT_NE(resolvers.Resolve(c.featureClass, nullptr, "Shell Hilton", -1, 49, -1), c.type);
        EXPECT_EQ(asserts.Count(), 1u);
    }
}

TEST(TeleAtlasPOITypes, FoodTypes)
{
    const std::map<int32_t, uint32_t> table = {
        {0, 1753},   {1, 1746},   {2, 1761},   {3, 1744},   {4, 1747},   {5, 1748},   {6, 1750},   {7, 1749},
        {8, 1751},   {9, 1741},   {10, 1790},  {11, 1752},  {12, 1755},  {13, 1766},  {14, 1757},  {15, 1742},
        {16, 1759},  {17, 1764},  {18, 1765},  {19, 1792},  {20, 1770},  {21, 1772},  {22, 1774},  {23, 1778},
        {24, 1787},  {25, 1771},  {26, 1773},  {27, 1779},  {28, 1781},  {29, 1791},  {30, 1777},  {31, 1788},
        {32, 1780},  {33, 1776},  {34, 1743},  {35, 1775},  {36, 1793},  {100, 1756}, {101, 1768}, {102, 1769},
        {103, 1754}, {104, 1782}, {105, 1789}, {106, 1762}, {107, 1760}, {254, 1740}, {255, 1758},
    };
    POITypeResolverManagerFDTA resolvers;
    for (int32_t food = -2; food <= 300; ++food) {
        const auto it = table.find(food);
        const uint32_t expected = it != table.end() ? it->second : 6;
        EXPECT_EQ(resolvers.Resolve(7315, "Zur Post", "", -1, 49, food), expected) << food;
    }
}

TEST(TeleAtlasPOITypes, BrandListsKeepTheirOrderAndLength)
{
    EXPECT_EQ(RentACarPOITypeResolverFDTA::Brands().size(), 11u);
    EXPECT_EQ(PetrolStationPOITypeResolverFDTA::Brands().size(), 28u);
    EXPECT_EQ(AutoDealershipPOITypeResolverFDTA::Brands().size(), 24u);
    EXPECT_EQ(RestaurantPOITypeResolverFDTA::Brands().size(), 19u);
    EXPECT_EQ(HotelPOITypeResolverFDTA::Brands().size(), 25u);
    // Every brand of a list resolves to its own type when asked alone: no earlier entry hides it
    // (Taco Bell and Wendy's share 1506).
    POITypeResolverManagerFDTA resolvers;
    const struct {
        uint32_t featureClass;
        std::span<const POIBrand> brands;
    } lists[] = {{7312, RentACarPOITypeResolverFDTA::Brands()},
                 {7311, PetrolStationPOITypeResolverFDTA::Brands()},
                 {9910, AutoDealershipPOITypeResolverFDTA::Brands()},
                 {7315, RestaurantPOITypeResolverFDTA::Brands()},
                 {7314, HotelPOITypeResolverFDTA::Brands()}};
    for (const auto& list : lists)
        for (const POIBrand& b : list.brands)
            EXPECT_EQ(resolvers.Resolve(list.featureClass, "", b.text, -1, 49, -1), b.poiType) << b.text;
}

TEST(POIBrandTables, MatchRules)
{
    const struct {
        const char* text;
        const char* brand;
        POIBrandMatch how;
        bool match;
    } cases[] = {
        {"ARAL", "Aral", POIBrandMatch::EqualNoCase, true},
        {"Aral ", "Aral", POIBrandMatch::EqualNoCase, false},
        {"\xC4rger", "\xE4rger", POIBrandMatch::EqualNoCase, true}, // Latin-1 A/a with diaeresis
        {"x BP y", "bp", POIBrandMatch::ContainsNoCase, true},
        {"b p", "bp", POIBrandMatch::ContainsNoCase, false},
        {"BMW 1", "BMW", POIBrandMatch::BeginsWith, true},
        {"BM", "BMW", POIBrandMatch::BeginsWith, false},
        {"Bmw", "BMW", POIBrandMatch::BeginsWith, false},
        {"A EUROPCAR", "EUROPCAR", POIBrandMatch::Contains, true},
        {"A Europcar", "EUROPCAR", POIBrandMatch::Contains, false},
        {"QUICK", "QUICK", POIBrandMatch::Equal, true},
        {"Quick", "QUICK", POIBrandMatch::Equal, false},
        {"QUICK BURGER", "QUICK", POIBrandMatch::Equal, false},
        {"anything", "", POIBrandMatch::ContainsNoCase, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesPOIBrand(c.text, c.brand, c.how), c.match) << c.text << " / " << c.brand;
}

} // namespace

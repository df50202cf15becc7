/*
 * Finds the POI type of a point by comparing its brand or name with constant brand tables.
 * RegisterResolvers gives the base manager a list of feature classes and a factory, and the
 * classes flagged true in that list are the ones the factory has a brand resolver for. Each brand
 * resolver only hands its table and search rule to BrandPOITypeResolverFDTA, whose Resolve picks
 * the text and runs the search; the restaurant resolver adds a second lookup by food type. The
 * tables live as long as the program, so the spans that the rules and the static getters hold stay
 * valid.
 */
#include "ImportFD/ImportFDTA/POIFDTA/POITypeResolverManagerFDTA.h"

#include <array>
#include <string_view>
#include <utility>

#include "Tailor/AssertionHandler.h"

namespace {

// A string_view must not be built from a null pointer, so null becomes an empty view here and
// Resolve has a single test for a missing brand.
std::string_view BrandTextOfFDTA(const char* text)
{
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// Compared as whole texts, so an entry must be the complete brand: "HERTZ" gives 2005, "Hertz
// Rent" gives 35.
constexpr POIBrand kPOITypeResolverManagerFDTARentACar[] = {
    {"Avis", 2000},     {"Budget", 2001}, {"CC Raule", 2002}, {"Enterprise Rent a car", 2003},
    {"Europcar", 2004}, {"Hertz", 2005},  {"National", 2006}, {"Sixt", 2007},
    {"Thrifty", 2008},  {"Alamo", 2009},  {"Dollar", 2010},
};

// Looked for inside the text, so "SHELL Station" gives 1000. A short entry also matches within a
// longer word, which a new entry has to take into account.
constexpr POIBrand kPetrolStations[] = {
    {"Shell", 1000},     {"Aral", 1001},    {"Esso", 1002},    {"Agip", 1003},      {"OMV", 1004},
    {"Total", 1005},     {"JET", 1006},     {"Baywa", 1007},   {"Fina", 1008},      {"Elf", 1009},
    {"Sprint", 1010},    {"Minol", 1011},   {"bft", 1012},     {"e-Leclerc", 1013}, {"Carrefour", 1014},
    {"Teboil", 1015},    {"Neste", 1016},   {"ST1", 1017},     {"Q8", 1018},        {"Tamoil", 1019},
    {"Erg", 1020},       {"Exxon", 1021},   {"Chevron", 1022}, {"Texaco", 1023},    {"bp", 1024},
    {"Speedway", 1025},  {"Marathon", 1026}, {"Mobil", 1027},
};

// "Citro\xEBn": the e with diaeresis is the Latin-1 byte 235.
constexpr POIBrand kAutoDealers[] = {
    {"Alfa Romeo", 2463}, {"Audi", 2466},    {"BMW", 2455},     {"Chrysler", 2472},      {"Citro\xEBn", 2473},
    {"Fiat", 2479},       {"Ford", 2461},    {"Honda", 2451},   {"Lancia", 2492},        {"Mazda", 2497},
    {"Mitsubishi", 2501}, {"Mercedes-Benz", 2454},              {"Nissan", 2504},        {"Opel", 2457},
    {"Peugeot", 2459},    {"Porsche", 2506}, {"Renault", 2456}, {"Rover", 2508},         {"Saab", 2509},
    {"Seat", 2511},       {"Skoda", 2512},   {"Toyota", 2453},  {"Volkswagen", 2458},    {"Volvo", 2519},
};

// Taco Bell and Wendy's share 1506; 1507 has no brand.
constexpr POIBrand kPOITypeResolverManagerFDTARestaurants[] = {
    {"McDonald's", 1500},    {"Burger King", 1501},
    {"Pizza Hut", 1502},     {"Kentucky Fried Chicken", 1503},
    {"Quick", 1504},         {"Pastarito-Pizzarito", 1505},
    {"Taco Bell", 1506},     {"Wendy's", 1506},
    {"Steak n Shake", 1508}, {"Subway", 1509},
    {"Applebee's", 1510},    {"Domino's Pizza", 1511},
    {"Dunkin Donuts", 1512}, {"Friendly's", 1513},
    {"El Pollo Loco", 1514}, {"Red Lobster", 1515},
    {"Sizzler", 1516},       {"TCBY", 1517},
    {"TGI Fridays", 1518},
};

// Pairs of food type code and POI type. The codes have gaps (37 to 99, 108 to 253), so the table
// is searched and cannot be indexed by code.
constexpr std::pair<int32_t, uint16_t> kFoodTypes[] = {
    {0, 1753},   {1, 1746},   {2, 1761},   {3, 1744},   {4, 1747},   {5, 1748},   {6, 1750},   {7, 1749},
    {8, 1751},   {9, 1741},   {10, 1790},  {11, 1752},  {12, 1755},  {13, 1766},  {14, 1757},  {15, 1742},
    {16, 1759},  {17, 1764},  {18, 1765},  {19, 1792},  {20, 1770},  {21, 1772},  {22, 1774},  {23, 1778},
    {24, 1787},  {25, 1771},  {26, 1773},  {27, 1779},  {28, 1781},  {29, 1791},  {30, 1777},  {31, 1788},
    {32, 1780},  {33, 1776},  {34, 1743},  {35, 1775},  {36, 1793},  {100, 1756}, {101, 1768}, {102, 1769},
    {103, 1754}, {104, 1782}, {105, 1789}, {106, 1762}, {107, 1760}, {254, 1740}, {255, 1758},
};

// "M\xF6venpick": the o with diaeresis is the Latin-1 byte 246.
constexpr POIBrand kHotels[] = {
    {"Ibis", 1200},        {"Maritim", 1201},     {"Sheraton", 1202},   {"Hilton", 1203},   {"Steigenberger", 1204},
    {"Holiday Inn", 1205}, {"Dorint", 1206},      {"Marriott", 1207},   {"Kempinski", 1208}, {"M\xF6venpick", 1209},
    {"Novotel", 1210},     {"Choice", 1211},      {"Radisson", 1212},   {"Hyatt", 1213},    {"Best Western", 1214},
    {"Ringhotels", 1215},  {"Romantik", 1216},    {"Mercure", 1217},    {"Formule 1", 1218}, {"Etap", 1219},
    {"Campanile", 1220},   {"Cumulus", 1221},     {"Sokos", 1222},      {"Crowne Plaza", 1223}, {"Sofitel", 1224},
};

using R = POITypeResolverManager::Registration;
// Each feature class occurs once, while the second number may repeat (7320 and 7374 both have 16).
// Entries flagged true carry 0 there, and their classes are exactly the cases of
// BrandResolverOfFDTA; a further flagged class needs a case there too, or the factory answers null
// for it.
constexpr R kPOITypeResolverManagerFDTARegistrations[] = {
    {9911, 2, false},  {7314, 0, true},   {7315, 0, true},   {9379, 7, false},  {7341, 8, false},  {7342, 9, false},
    {7320, 16, false}, {9360, 19, false}, {9902, 23, false}, {9910, 0, true},   {7311, 0, true},   {7312, 0, true},
    {7349, 45, false}, {7397, 47, false}, {9363, 49, false}, {9913, 50, false}, {7356, 57, false}, {9357, 58, false},
    {7360, 59, false}, {9390, 60, false}, {9352, 40, false}, {9367, 61, false}, {9377, 13, false}, {7319, 20, false},
    {9374, 62, false}, {9373, 54, false}, {9387, 63, false}, {7367, 14, false}, {9388, 64, false}, {9935, 65, false},
    {9364, 66, false}, {9372, 61, false}, {9389, 67, false}, {9365, 20, false}, {9362, 21, false}, {7339, 68, false},
    {7324, 69, false}, {7310, 70, false}, {9359, 71, false}, {7337, 22, false}, {9361, 32, false}, {7374, 16, false},
    {7338, 72, false}, {9369, 73, false}, {9375, 74, false}, {9371, 75, false}, {9380, 4, false},  {7336, 76, false},
};
// Stops the build when an entry is added or lost without the count being changed along with it.
static_assert(std::size(kPOITypeResolverManagerFDTARegistrations) == 48);

// Makes a new resolver on each call and keeps no pointer to it, so the receiver has to take
// ownership. A class without a brand table gives null.
POITypeResolver* BrandResolverOfFDTA(uint32_t featureClass)
{
    switch (featureClass) {
    case 7314:
        return new HotelPOITypeResolverFDTA;
    case 7315:
        return new RestaurantPOITypeResolverFDTA;
    case 9910:
        return new AutoDealershipPOITypeResolverFDTA;
    case 7311:
        return new PetrolStationPOITypeResolverFDTA;
    case 7312:
        return new RentACarPOITypeResolverFDTA;
    default:
        return nullptr;
    }
}

} // namespace

// A brand that is present but unknown does not lead to the name: for a petrol station, brand "Foo"
// with name "Shell Station" gives 34, while an empty brand with the same name gives 1000. Chain
// id, country and food type play no part at this level.
uint32_t BrandPOITypeResolverFDTA::Resolve(const char* name, const char* brand, int32_t, int32_t, int32_t) const
{
    std::string_view text = BrandTextOfFDTA(brand);
    if (text.empty() && m_rule.nameFallbackSource != nullptr) {
        // Tested before the assignment below, which would build a string_view from the null
        // pointer.
        if (name == nullptr) {
            AssertionFailed(m_rule.nameFallbackSource, 62);
            return m_rule.noMatch;
        }
        text = name;
    }
    return FindPOIBrand(m_rule.brands, text, m_rule.match, m_rule.noMatch);
}

// The null source name keeps the POI's name out of the search: an office named "Hertz" with an
// empty brand gets 35.
RentACarPOITypeResolverFDTA::RentACarPOITypeResolverFDTA()
    : BrandPOITypeResolverFDTA({7312, kPOITypeResolverManagerFDTARentACar, POIBrandMatch::EqualNoCase, 35, nullptr})
{
}

// The same table the constructor puts into the rule, readable without making a resolver.
std::span<const POIBrand> RentACarPOITypeResolverFDTA::Brands()
{
    return kPOITypeResolverManagerFDTARentACar;
}

// Passing a source name is what switches on the search in the name: an empty brand with the name
// "Aral Tankstelle" gives 1001.
PetrolStationPOITypeResolverFDTA::PetrolStationPOITypeResolverFDTA()
    : BrandPOITypeResolverFDTA(
          {7311, kPetrolStations, POIBrandMatch::ContainsNoCase, 34, "PetrolStationPOITypeResolverFDTA"})
{
}

std::span<const POIBrand> PetrolStationPOITypeResolverFDTA::Brands()
{
    return kPetrolStations;
}

// Case and bytes must agree at the start of the brand: "BMW Center" gives 2455, "bmw" gives 29.
// The brand has to arrive in Latin-1, as the import passes it, or the accented entry cannot match.
AutoDealershipPOITypeResolverFDTA::AutoDealershipPOITypeResolverFDTA()
    : BrandPOITypeResolverFDTA({9910, kAutoDealers, POIBrandMatch::BeginsWith, 29, nullptr})
{
}

std::span<const POIBrand> AutoDealershipPOITypeResolverFDTA::Brands()
{
    return kAutoDealers;
}

// Without a matching brand the food type decides (the rule's no-match type is 0).
RestaurantPOITypeResolverFDTA::RestaurantPOITypeResolverFDTA()
    : BrandPOITypeResolverFDTA({7315, kPOITypeResolverManagerFDTARestaurants, POIBrandMatch::EqualNoCase, 0, nullptr})
{
}

std::span<const POIBrand> RestaurantPOITypeResolverFDTA::Brands()
{
    return kPOITypeResolverManagerFDTARestaurants;
}

// Code 34 gives 1743; a code outside the table, such as 50 or the -1 of an absent food type, gives
// 6. Code 0 is an ordinary entry and gives 1753.
uint32_t RestaurantPOITypeResolverFDTA::FoodType(int32_t foodType)
{
    for (const auto& [code, type] : kFoodTypes)
        if (code == foodType)
            return type;
    return 6;
}

// Zero can mean "no brand found" because no restaurant brand has type 0. Brand "Subway" with food
// type 5 gives 1509; an unknown brand with food type 5 gives 1748.
uint32_t RestaurantPOITypeResolverFDTA::Resolve(const char* name, const char* brand, int32_t chainId,
                                                int32_t countryId, int32_t foodType) const
{
    // The qualified name calls the base version; an unqualified call would come back to this
    // override without end.
    const uint32_t type = BrandPOITypeResolverFDTA::Resolve(name, brand, chainId, countryId, foodType);
    return type != 0 ? type : FoodType(foodType);
}

// Searches the name like the petrol stations do: an empty brand with the name "Hilton Munich"
// gives 1203.
HotelPOITypeResolverFDTA::HotelPOITypeResolverFDTA()
    : BrandPOITypeResolverFDTA({7314, kHotels, POIBrandMatch::ContainsNoCase, 5, "HotelPOITypeResolverFDTA"})
{
}

std::span<const POIBrand> HotelPOITypeResolverFDTA::Brands()
{
    return kHotels;
}

std::span<const POITypeResolverManager::Registration> POITypeResolverManagerFDTA::Registrations()
{
    return kPOITypeResolverManagerFDTARegistrations;
}

// Called from this class's constructor, where a virtual call reaches this version even if a
// derived class overrides it.
void POITypeResolverManagerFDTA::RegisterResolvers()
{
    RegisterList(kPOITypeResolverManagerFDTARegistrations, &BrandResolverOfFDTA);
}

/*
 * Turns the name, chain number, country and food type of a Navteq point feature into a numeric POI
 * type. RegisterResolvers passes the registration list to RegisterList together with
 * BrandResolverOf, the factory for the five classes that need a brand decision. Each of their
 * Resolve methods searches a constant table through FindNameRule, FindChain or a binary search,
 * and falls back to a general type for its class when nothing fits. The results come from the
 * arguments and the tables alone, so calls may come in any order. Car-dealer types are not stored
 * but computed from a chain's position in a sorted list.
 */
#include "ImportFD/ImportFDNT/POIFDNT/POITypeResolverManagerFDNT.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "VyCommon/XLogger.h"

namespace {

constexpr uint32_t kPOITypeResolverManagerFDNTPoiLog = 0x10000400;

// A string_view must not be built from a null pointer, so a missing name becomes an empty text
// here, before any comparison.
std::string_view BrandTextOfFDNT(const char* text)
{
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// A name rule: the brand text matched in the given way, for the listed countries only (none
// listed: every country; 0 ends the list).
struct NameRule {
    const char* brand;
    POIBrandMatch match;
    uint16_t poiType;
    // Zero-filled when a rule names no country, and FindNameRule reads a zero in the first place
    // as "valid everywhere".
    std::array<int32_t, 3> countries{};
};

// The first rule that fits both name and country wins, so table order decides when a name contains
// two brands. A rule whose name fits but whose country does not is passed over and the search goes
// on, which lets a later rule still match.
uint32_t FindNameRule(std::span<const NameRule> rules, std::string_view name, int32_t countryId, uint32_t none)
{
    for (const NameRule& rule : rules) {
        if (!MatchesPOIBrand(name, rule.brand, rule.match))
            continue;
        // The test for countryId 0 is needed because short lists are padded with zeros: without it
        // an unknown country would be found in the padding of {100, 200, 0} and pass as USA or
        // Canada.
        if (rule.countries[0] == 0 || (countryId != 0 && std::find(rule.countries.begin(), rule.countries.end(),
                                                                   countryId) != rule.countries.end()))
            return rule.poiType;
    }
    return none;
}

// Returns the type paired with the chain number, or the caller's none value. The search is linear,
// so these tables need no particular order.
uint32_t FindChain(std::span<const std::pair<int32_t, uint16_t>> chains, int32_t chainId, uint32_t none)
{
    for (const auto& [chain, type] : chains)
        if (chain == chainId)
            return type;
    return none;
}

using M = POIBrandMatch;

const NameRule kRentACar[] = {
    {"AVIS", M::BeginsWith, 2000},       {"BUDGET", M::BeginsWith, 2001}, {"CC RAULE", M::BeginsWith, 2002},
    {"ENTERPRISE", M::BeginsWith, 2003}, {"EUROPCAR", M::Contains, 2004}, {"HERTZ", M::BeginsWith, 2005},
    {"NATIONAL", M::BeginsWith, 2006},   {"SIXT", M::BeginsWith, 2007},   {"THRIFTY", M::BeginsWith, 2008},
    {"ALAMO", M::BeginsWith, 2009},      {"DOLLAR", M::BeginsWith, 2010},
};

// Taco Bell and Wendy's share 1506; 1507 has no brand.
const NameRule kRestaurants[] = {
    {"MCDONALD", M::Contains, 1500},
    {"BURGER KING", M::Contains, 1501},
    {"BURGERKING", M::Contains, 1501},
    {"PIZZA HUT", M::Contains, 1502},
    {"KENTUCKY FRIED CHICKEN", M::Contains, 1503},
    {"QUICK", M::Equal, 1504, {{32, 33, 52}}},        // Belgium, France, Luxembourg
    {"PASTARITO", M::Contains, 1505, {{39, 34, 30}}}, // Italy, Spain, Greece
    {"TACO BELL", M::Contains, 1506},
    {"WENDY'S", M::Contains, 1506},
    {"STEAK N SHAKE", M::Contains, 1508},
    {"SUBWAY", M::Contains, 1509},
    {"APPLEBEE'S", M::Contains, 1510},
    {"DOMINO'S PIZZA", M::Contains, 1511},
    {"DUNKIN DONUTS", M::Contains, 1512},
    {"FRIENDLY'S", M::Contains, 1513, {{100}}},
    {"EL POLLO LOCO", M::Contains, 1514, {{100}}},
    {"RED LOBSTER", M::Equal, 1515, {{100, 200}}}, // USA, Canada
    {"SIZZLER", M::Contains, 1516, {{100}}},
    {"TCBY", M::Contains, 1517},
    {"TGI FRIDAY'S", M::Contains, 1518},
};

// Pairs of chain number and POI type: chain 10 gives 1000, for instance. Type 1017 is absent
// because it is given by name in PetrolStationPOITypeResolver::Resolve. No type may be 0, which
// that method uses to mean "not found".
constexpr std::pair<int32_t, uint16_t> kPetrolChains[] = {
    {4, 1003},   {6, 1001},   {7, 1024},   {8, 1002},   {9, 1006},   {10, 1000},   {11, 1023},
    {13, 1008},  {15, 1009},  {17, 1012},  {33, 1027},  {35, 1005},  {42, 1014},   {46, 1011},
    {79, 1020},  {81, 1019},  {82, 1018},  {112, 1022}, {136, 1021}, {143, 1026},  {253, 1013},
    {286, 1004}, {287, 1010}, {616, 1025}, {783, 1016}, {784, 1015}, {1070, 1007},
};

constexpr std::pair<int32_t, uint16_t> kHotelChains[] = {
    {1, 1205},   {2, 1214},   {18, 1210},  {23, 1200},  {25, 1224},  {30, 1206},  {32, 1215},  {39, 1209},  {51, 1220},
    {52, 1217},  {62, 1203},  {69, 1207},  {73, 1204},  {77, 1213},  {86, 1201},  {88, 1218},  {171, 1211}, {221, 1212},
    {291, 1216}, {363, 1208}, {403, 1223}, {676, 1219}, {920, 1221}, {922, 1222}, {973, 1202},
};

// The handled car-dealer chains as runs of consecutive numbers, ascending.
constexpr std::pair<int32_t, int32_t> kDealerRuns[] = {
    {116, 116}, {119, 119},   {250, 252},   {265, 265},   {269, 269},   {271, 272}, {276, 276},
    {282, 282}, {294, 299},   {301, 309},   {311, 315},   {317, 340},   {343, 357}, {938, 938},
    {987, 989}, {1012, 1013}, {1033, 1033}, {1063, 1065}, {1219, 1225},
};

// Both ends of a run count, hence the + 1: {250, 252} adds three chains. The sum sizes the array
// at compile time.
constexpr size_t DealerCount()
{
    size_t n = 0;
    for (const auto& [first, last] : kDealerRuns)
        n += size_t(last - first + 1);
    return n;
}

// Writes the runs out one number at a time. The result is ascending only because the runs are, and
// the binary search in AutoDealershipPOITypeResolver::Resolve relies on that.
constexpr std::array<int32_t, DealerCount()> MakeDealerChains()
{
    std::array<int32_t, DealerCount()> out{};
    size_t i = 0;
    for (const auto& [first, last] : kDealerRuns)
        for (int32_t c = first; c <= last; ++c)
            out[i++] = c;
    return out;
}

// The position of a chain here fixes its type: 116 is at 0 and gives 2450, 119 gives 2451, 250
// gives 2452, and the last, 1225, gives 2536. Adding or removing a chain in the middle therefore
// shifts the types of all chains after it.
constexpr std::array<int32_t, DealerCount()> kDealerChains = MakeDealerChains();
// Stops the build when an edit of the runs changes the count, since that would also renumber
// dealer types.
static_assert(kDealerChains.size() == 87);

constexpr uint32_t kFirstDealerType = 2450;

using R = POITypeResolverManager::Registration;
// The five entries marked true are exactly the classes BrandResolverOf has a case for; a new one
// must be added in both places.
constexpr R kRegistrations[] = {
    {7314, 0, true},   {7315, 0, true},   {9126, 0, true},   {7311, 0, true},   {7312, 0, true},   {9101, 2, false},
    {9108, 4, false},  {9122, 7, false},  {9119, 8, false},  {9120, 9, false},  {9124, 16, false}, {9118, 18, false},
    {9121, 19, false}, {9112, 23, false}, {9113, 24, false}, {9137, 30, false}, {9110, 41, false}, {9138, 43, false},
    {9123, 44, false}, {9125, 45, false}, {9996, 46, false}, {9102, 47, false}, {9995, 48, false}, {9111, 49, false},
    {9107, 50, false}, {5183, 54, false},
};
static_assert(std::size(kRegistrations) == 26);

// Makes a new object on each call and keeps no pointer to it, so ownership passes to the caller.
// Classes without a brand resolver give null.
POITypeResolver* BrandResolverOf(uint32_t featureClass)
{
    switch (featureClass) {
    case 7314:
        return new HotelPOITypeResolver;
    case 7315:
        return new RestaurantPOITypeResolver;
    case 9126:
        return new AutoDealershipPOITypeResolver;
    case 7311:
        return new PetrolStationPOITypeResolver;
    case 7312:
        return new RentACarPOITypeResolver;
    default:
        return nullptr;
    }
}

} // namespace

uint32_t RentACarPOITypeResolver::Resolve(const char* name, const char*, int32_t, int32_t countryId, int32_t) const
{
    return FindNameRule(kRentACar, BrandTextOfFDNT(name), countryId, 35);
}

uint32_t PetrolStationPOITypeResolver::Resolve(const char* name, const char*, int32_t chainId, int32_t countryId,
                                               int32_t) const
{
    // The chain number takes precedence over the name. An absent number, 0, is not in the table
    // and so falls through to the name test.
    const uint32_t type = FindChain(kPetrolChains, chainId, 0);
    if (type != 0)
        return type;
    // The whole name must be equal, so "ST1 HELSINKI" ends at the general type 34.
    if (countryId == 58 && BrandTextOfFDNT(name) == "ST1") // Finland
        return 1017;
    return 34;
}

std::span<const int32_t> AutoDealershipPOITypeResolver::HandledChains()
{
    return kDealerChains;
}

uint32_t AutoDealershipPOITypeResolver::Resolve(const char*, const char*, int32_t chainId, int32_t, int32_t) const
{
    // lower_bound gives the first chain not below chainId, which need not be the chain itself: 117
    // lands on 119. The equality test below rejects such neighbours, and the end test must come
    // before the dereference.
    const auto found = std::lower_bound(kDealerChains.begin(), kDealerChains.end(), chainId);
    if (found != kDealerChains.end() && *found == chainId)
        return kFirstDealerType + uint32_t(found - kDealerChains.begin());
    if (chainId >= 0)
        XLogger::Instance()->Log(kPOITypeResolverManagerFDNTPoiLog, "POI: Auto Dealership chain ID %d not handled!",
                                 int(chainId));
    return 29;
}

uint32_t RestaurantPOITypeResolver::Resolve(const char* name, const char*, int32_t, int32_t countryId,
                                            int32_t foodType) const
{
    // A brand outranks the food type, which counts only when no name rule fits the country as
    // well; "QUICK" outside its three countries is thus typed by its food.
    const uint32_t type = FindNameRule(kRestaurants, BrandTextOfFDNT(name), countryId, 0);
    if (type != 0)
        return type;
    // Food types 1 to 58 map to 1742 to 1799 without gaps; anything else, such as -1 for an absent
    // value, ends at 6.
    if (foodType >= 1 && foodType <= 58)
        return 1741 + uint32_t(foodType);
    return 6;
}

uint32_t HotelPOITypeResolver::Resolve(const char*, const char*, int32_t chainId, int32_t, int32_t) const
{
    return FindChain(kHotelChains, chainId, 5);
}

std::span<const POITypeResolverManager::Registration> POITypeResolverManagerFDNT::Registrations()
{
    return kRegistrations;
}

// Called from the constructor, where the virtual call resolves to this class, so an override in a
// further derived class would not run at that point.
void POITypeResolverManagerFDNT::RegisterResolvers()
{
    RegisterList(kRegistrations, &BrandResolverOf);
}

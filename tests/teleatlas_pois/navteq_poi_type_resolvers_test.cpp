// The Navteq POI type resolvers: the registry after the defaults and the Navteq list, and the five
// brand resolvers by chain number, name pattern, country and food type.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ImportFD/ImportFDNT/POIFDNT/POITypeResolverManagerFDNT.h"
#include "tests/common/AssertionCount.h"

namespace {

// The Navteq list as the map should hold it: class -> type; 0 for a brand resolver.
const std::map<uint32_t, uint32_t> kNavteqList = {
    {7314, 0},  {7315, 0},  {9126, 0},  {7311, 0},  {7312, 0},  {9101, 2},  {9108, 4},  {9122, 7},  {9119, 8},
    {9120, 9},  {9124, 16}, {9118, 18}, {9121, 19}, {9112, 23}, {9113, 24}, {9137, 30}, {9110, 41}, {9138, 43},
    {9123, 44}, {9125, 45}, {9996, 46}, {9102, 47}, {9995, 48}, {9111, 49}, {9107, 50}, {5183, 54},
};

TEST(NavteqPOITypes, RegistryHoldsTheDefaultsAndTheNavteqList)
{
    ASSERT_EQ(POITypeResolverManagerFDNT::Registrations().size(), 26u);
    ASSERT_EQ(kNavteqList.size(), 26u); // no class twice in the list
    POITypeResolverManagerFDNT resolvers;
    // No Navteq class replaces a default.
    EXPECT_EQ(resolvers.GetResolverCount(), 28 + 26);
    for (const auto& [featureClass, type] : kNavteqList) {
        SCOPED_TRACE(featureClass);
        ASSERT_TRUE(resolvers.HasResolver(featureClass));
        if (type != 0) {
            EXPECT_EQ(resolvers.Resolve(featureClass, "HERTZ", "Brand", 10, 49, 1), type);
        }
    }
    for (const auto& d : POITypeResolverManager::DefaultResolvers())
        EXPECT_EQ(resolvers.Resolve(d.featureClass, "", "", 0, 49, -1), d.poiType) << d.featureClass;
    // The TeleAtlas car-dealer class is none of Navteq's.
    EXPECT_FALSE(resolvers.HasResolver(9910));
}

struct NavteqCase {
    uint32_t featureClass;
    const char* name;
    int32_t chainId, countryId, foodType;
    uint32_t type;
};

TEST(NavteqPOITypes, BrandResolvers)
{
    const NavteqCase cases[] = {
        // Rental cars: the name begins with the brand, EUROPCAR anywhere; exact bytes.
        {7312, "HERTZ AIRPORT", 0, 49, -1, 2005},
        {7312, "CAR HERTZ", 0, 49, -1, 35},
        {7312, "THE EUROPCAR DESK", 0, 49, -1, 2004},
        {7312, "Hertz", 0, 49, -1, 35},
        {7312, "DOLLAR", 0, 100, -1, 2010},
        {7312, nullptr, 0, 49, -1, 35},
        // Petrol stations: the chain number; ST1 only in Finland.
        {7311, "ST1", 0, 58, -1, 1017},
        {7311, "ST1", 0, 49, -1, 34},
        {7311, "ST1 EXPRESS", 0, 58, -1, 34},
        {7311, "ANY NAME", 10, 49, -1, 1000},
        {7311, "ST1", 1070, 58, -1, 1007},
        {7311, "", 5, 49, -1, 34},
        // Restaurants: name rules with their countries, then the food type.
        {7315, "QUICK", 0, 49, -1, 6},
        {7315, "QUICK", 0, 49, 3, 1744},
        {7315, "QUICK", 0, 33, -1, 1504},
        {7315, "QUICK BURGER", 0, 33, -1, 6},
        {7315, "AT WENDY'S", 0, 49, -1, 1506},
        {7315, "AT WENDY'S", 0, 100, -1, 1506},
        {7315, "MCDONALD'S", 0, 49, 1, 1500},
        {7315, "BURGERKING", 0, 49, -1, 1501},
        {7315, "PASTARITO", 0, 39, -1, 1505},
        {7315, "PASTARITO", 0, 49, -1, 6},
        {7315, "FRIENDLY'S", 0, 100, -1, 1513},
        {7315, "FRIENDLY'S", 0, 200, -1, 6},
        {7315, "RED LOBSTER", 0, 200, -1, 1515},
        {7315, "RED LOBSTER GRILL", 0, 200, -1, 6},
        {7315, "TGI FRIDAY'S", 0, 49, -1, 1518},
        {7315, "", 0, 49, 0, 6},
        {7315, "", 0, 49, 1, 1742},
        {7315, "", 0, 49, 58, 1799},
        {7315, "", 0, 49, 59, 6},
        // Hotels: the chain number.
        {7314, "ANY", 973, 49, -1, 1202},
        {7314, "HILTON", 0, 49, -1, 5},
        {7314, "", 1, 49, -1, 1205},
    };
    POITypeResolverManagerFDNT resolvers;
    for (const NavteqCase& c : cases)
        EXPECT_EQ(resolvers.Resolve(c.featureClass, c.name, "", c.chainId, c.countryId, c.foodType), c.type)
            << c.featureClass << " " << (c.name ? c.name : "(null)") << " chain " << c.chainId << " country "
            << c.countryId << " food " << c.foodType;
}

// Car dealers: the n-th handled chain number gives 2450 + n; other numbers of 0 or more are
// logged, negative ones not.
TEST(NavteqPOITypes, AutoDealershipChains)
{
    const auto chains = AutoDealershipPOITypeResolver::HandledChains();
    ASSERT_EQ(chains.size(), 87u);
    for (size_t i = 1; i < chains.size(); ++i)
        ASSERT_LT(chains[i - 1], chains[i]);
    POITypeResolverManagerFDNT resolvers;
    AllLog log;
    for (size_t i = 0; i < chains.size(); ++i)
        ASSERT_EQ(resolvers.Resolve(9126, "", "", chains[i], 49, -1), 2450 + i) << chains[i];
    EXPECT_TRUE(log.lines.empty());
    const struct {
        int32_t chain;
        uint32_t type;
        bool logged;
    } cases[] = {{116, 2450, false}, {357, 2519, false}, {1225, 2536, false}, {343, 2505, false},
                 {300, 29, true},    {1226, 29, true},   {0, 29, true},       {-1, 29, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        log.Clear();
        EXPECT_EQ(resolvers.Resolve(9126, "", "", c.chain, 49, -1), c.type);
        EXPECT_EQ(log.Contains("POI: Auto Dealership chain ID " + std::to_string(c.chain) + " not handled!"), c.logged);
        EXPECT_EQ(log.lines.size(), c.logged ? 1u : 0u);
    }
}

} // namespace

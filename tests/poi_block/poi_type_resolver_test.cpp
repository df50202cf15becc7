// The registry of POI type resolvers: its default registrations, a flavour's own, replacement and
// ownership, and the simple resolver.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Import/POIFI/POITypeResolverManager.h"
#include "Tailor/AssertionHandler.h"

namespace {

// Counts the resolvers alive and records the last arguments it was asked with.
class CountingResolver : public POITypeResolver {
public:
    CountingResolver(uint32_t featureClass, uint32_t poiType) : m_featureClass(featureClass), m_poiType(poiType)
    {
        // The count is shared by all instances, so a test can see from it how many resolvers the
        // manager has deleted.
        ++s_alive;
    }
    ~CountingResolver() override { --s_alive; }
    uint32_t Resolve(const char* name, const char* brand, int32_t chainId, int32_t countryId,
                     int32_t foodType) const override
    {
        // Name and brand become std::string copies, so they stay readable after the call but must
        // not be null here. The tuple keeps the order of the parameters, which lets a test spot
        // swapped arguments.
        m_asked = {name, brand, chainId, countryId, foodType};
        return m_poiType;
    }
    uint32_t GetFeatureClass() const override { return m_featureClass; }

    static int s_alive;
    mutable std::tuple<std::string, std::string, int32_t, int32_t, int32_t> m_asked;

private:
    uint32_t m_featureClass;
    uint32_t m_poiType;
};
int CountingResolver::s_alive = 0;

// A flavour that registers its own resolvers after the defaults, as the flavours do.
class TestFlavourResolvers : public POITypeResolverManager {
public:
    // The base constructor has already registered the defaults when this body runs, and m_own is
    // filled by then too. A virtual call made in the base constructor would not reach this
    // override, so the class calls it itself.
    explicit TestFlavourResolvers(std::vector<CountingResolver*> own) : m_own(std::move(own)) { RegisterResolvers(); }
    void RegisterResolvers() override
    {
        for (CountingResolver* r : m_own)
            RegisterResolver(r);
    }

private:
    // Borrowed pointers: the manager owns the resolvers once they are registered. An entry dangles
    // as soon as a later one with the same code replaces it, so do not read the list after
    // construction.
    std::vector<CountingResolver*> m_own;
};

TEST(POITypeResolvers, DefaultRegistrations)
{
    const auto defaults = POITypeResolverManager::DefaultResolvers();
    ASSERT_EQ(defaults.size(), 28u);
    // Distinct codes, and the types 0 to 53 split into those with a default and those without.
    std::set<uint32_t> codes, types;
    for (const auto& d : defaults) {
        codes.insert(d.featureClass);
        types.insert(d.poiType);
    }
    EXPECT_EQ(codes.size(), defaults.size());
    EXPECT_EQ(types.size(), defaults.size());
    std::set<uint32_t> without = {2, 16, 18, 19, 23, 24, 29, 30, 34, 35, 36, 41};
    for (uint32_t t = 4; t <= 9; ++t)
        without.insert(t);
    for (uint32_t t = 43; t <= 50; ++t)
        without.insert(t);
    // Both counts are 0 or 1, so unequal means the type is in exactly one of the two sets. 12 + 6
    // + 8 = 26 types have no default, which leaves 28 of the 54.
    for (uint32_t t = 0; t <= 53; ++t)
        EXPECT_NE(types.count(t), without.count(t)) << "type " << t;
    EXPECT_LE(*types.rbegin(), 53u);
    // The first, the last and two in between.
    EXPECT_EQ(defaults.front().featureClass, 7380u);
    EXPECT_EQ(defaults.front().poiType, 0u);
    EXPECT_EQ(defaults.back().featureClass, 7372u);
    EXPECT_EQ(defaults.back().poiType, 53u);

    const POITypeResolverManager base;
    EXPECT_EQ(base.GetResolverCount(), 28);
    for (const auto& d : defaults) {
        ASSERT_TRUE(base.HasResolver(d.featureClass)) << d.featureClass;
        EXPECT_EQ(base.Resolve(d.featureClass, "", "", -1, 49, -1), d.poiType) << d.featureClass;
    }
    EXPECT_EQ(base.Resolve(7313, "Bahnhof", "", -1, 49, -1), 26u);
    EXPECT_EQ(base.Resolve(7320, "", "", -1, 49, -1), 15u);
}

TEST(POITypeResolvers, CodeWithoutResolver)
{
    const POITypeResolverManager base;
    // 0 is also the regular answer for code 7380, so the result alone does not show a missing
    // resolver; HasResolver and the assertion count do.
    for (uint32_t code : {7311u, 0u, 9910u}) {
        EXPECT_FALSE(base.HasResolver(code)) << code;
        const uint64_t before = AssertionFailureCount();
        EXPECT_EQ(base.Resolve(code, "Shell", "Shell", -1, 49, -1), 0u) << code;
        EXPECT_EQ(AssertionFailureCount(), before + 1) << code;
        EXPECT_EQ(LastAssertionText(), "Assertion failed in 'POITypeResolverManager' line 68");
    }
}

TEST(POITypeResolvers, FlavourReplacesADefaultAndGetsTheValuesInOrder)
{
    // The raw pointers stay valid for reading m_asked as long as flavour lives, which deletes them
    // at the end of the test.
    CountingResolver* hotel = new CountingResolver(7320, 16);
    CountingResolver* petrol = new CountingResolver(7311, 34);
    const TestFlavourResolvers flavour({hotel, petrol});
    EXPECT_EQ(flavour.GetResolverCount(), 29); // 7320 replaced, 7311 added
    EXPECT_EQ(flavour.Resolve(7320, "Hotel Am Markt", "Ibis", -1, 49, 7), 16u);
    EXPECT_EQ(hotel->m_asked, std::make_tuple(std::string("Hotel Am Markt"), std::string("Ibis"), -1, 49, 7));
    EXPECT_EQ(flavour.Resolve(7311, "Tankstelle", "", 12, 40, -1), 34u);
    EXPECT_EQ(petrol->m_asked, std::make_tuple(std::string("Tankstelle"), std::string(""), 12, 40, -1));
    EXPECT_EQ(flavour.Resolve(7313, "", "", -1, 49, -1), 26u); // the other defaults stay
}

TEST(POITypeResolvers, ManagerDeletesEveryResolverItHolds)
{
    // The counter is static and outlives a single test, so start from a known value.
    CountingResolver::s_alive = 0;
    {
        // Two for the same code: the second replaces and deletes the first.
        const TestFlavourResolvers flavour(
            {new CountingResolver(9000, 1), new CountingResolver(9000, 2), new CountingResolver(7380, 3)});
        // Three were created and the first 9000 is already gone: deletion happens on replacement,
        // not just when the manager ends.
        EXPECT_EQ(CountingResolver::s_alive, 2);
        EXPECT_EQ(flavour.Resolve(9000, "", "", 0, 0, 0), 2u);
        EXPECT_EQ(flavour.Resolve(7380, "", "", 0, 0, 0), 3u);
    }
    // The flavour was destroyed at the closing brace above; a value over 0 would mean a leak.
    EXPECT_EQ(CountingResolver::s_alive, 0);
}

TEST(POITypeResolvers, SimpleResolverIgnoresItsArguments)
{
    const SimplePOITypeResolver simple(7313, 26);
    EXPECT_EQ(simple.GetFeatureClass(), 7313u);
    const struct {
        const char* name;
        const char* brand;
        int32_t chainId, countryId, foodType;
    } asks[] = {{"Hauptbahnhof", "DB", -1, 49, -1}, {"", "", 0, 0, 0}, {nullptr, nullptr, 7, 255, 12}};
    // The null strings of the last entry would break a resolver that copies them into a
    // std::string, as CountingResolver does; this one must still answer 26.
    for (const auto& a : asks)
        EXPECT_EQ(simple.Resolve(a.name, a.brand, a.chainId, a.countryId, a.foodType), 26u)
            << (a.name ? a.name : "(null)");
}

} // namespace

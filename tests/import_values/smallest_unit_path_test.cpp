// Administrative containers and the level rules of smallest-unit paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Import/GeocodingFI/SmallestUnitPathFI.h"
#include "Tailor/AssertionHandler.h"

namespace {

// The container is built from a bare record number, and these tests open no database. The numbers
// are therefore free to choose and only have to differ where a test needs different units.
AdministrativeContainerFIPtr Area(oid_t id)
{
    return AdministrativeContainerFIPtr(new AdministrativeContainerFI(dbReference<DbAreaFeature>(id)));
}

AdministrativeContainerFIPtr Complex(oid_t id)
{
    return AdministrativeContainerFIPtr(new AdministrativeContainerFI(dbReference<DbComplexFeature>(id)));
}

// Gives a valid pointer to a container that refers to nothing. This is a different case from
// None(), where the pointer itself is null, and the level table below uses both.
AdministrativeContainerFIPtr EmptyContainer()
{
    return AdministrativeContainerFIPtr(new AdministrativeContainerFI());
}

AdministrativeContainerFIPtr None()
{
    return AdministrativeContainerFIPtr();
}

// The base leaves the hierarchy to the flavours.
class TestPath : public SmallestUnitPathFI {
public:
    using SmallestUnitPathFI::SmallestUnitPathFI;
    void GetOfficialCodeHierarchy(OfficialCodeHierarchy&) const override {}
};

TEST(AdministrativeContainer, KindsAndEquality)
{
    const AdministrativeContainerFI empty;
    EXPECT_EQ(empty.m_kind, 0u);
    EXPECT_FALSE(empty.HasReference());
    const AdministrativeContainerFI area{dbReference<DbAreaFeature>(12)};
    EXPECT_EQ(area.m_kind, 1u);
    EXPECT_TRUE(area.HasAreaReference());
    const AdministrativeContainerFI complex{dbReference<DbComplexFeature>(12)};
    EXPECT_EQ(complex.m_kind, 2u);
    EXPECT_FALSE(complex.HasAreaReference());
    EXPECT_TRUE(complex.HasReference());

    EXPECT_TRUE(area == AdministrativeContainerFI(dbReference<DbAreaFeature>(12)));
    EXPECT_FALSE(area == AdministrativeContainerFI(dbReference<DbAreaFeature>(13)));
    EXPECT_FALSE(area == complex);
    // Only the kind is changed and the area reference stays 12, so the inequality shows that
    // equality looks at the kind as well as the reference.
    AdministrativeContainerFI rekinded = area;
    rekinded.m_kind = 3;
    EXPECT_FALSE(area == rekinded);

    // Two missing units count as the same unit. The next check uses two separate allocations with
    // the same number, so the comparison goes by content and not by pointer, while number 5 as an
    // area and number 5 as a complex feature stay different.
    EXPECT_TRUE(SameAdministrativeUnit(None(), None()));
    EXPECT_TRUE(SameAdministrativeUnit(Area(5), Area(5)));
    const AdministrativeContainerFIPtr shared = Area(5);
    EXPECT_TRUE(SameAdministrativeUnit(shared, shared));
    EXPECT_FALSE(SameAdministrativeUnit(Area(5), None()));
    EXPECT_FALSE(SameAdministrativeUnit(Area(5), Complex(5)));
}

struct LevelCase {
    const char* what;
    AdministrativeContainerFIPtr level1;
    AdministrativeContainerFIPtr level2;
    AdministrativeContainerFIPtr level3;
    int level;           // the one level test that holds
    uint64_t assertions; // while asking the three tests and the container
};

TEST(SmallestUnitPath, LevelRules)
{
    // The rows hold these shared pointers, so the loop can check that a path hands back the very
    // object it was given.
    const AdministrativeContainerFIPtr a1 = Area(1), a2 = Area(2), a3 = Area(3), c3 = Complex(3);
    // The rows pin the order of choice: an area at level 1 wins even when level 2 is an area too,
    // otherwise an area at level 2 wins, otherwise the answer is level 3. The last two rows show
    // that a level 3 that is missing or has no reference changes nothing in that choice, but costs
    // two assertions over the four calls.
    const std::vector<LevelCase> cases = {
        {"level-1 area", a1, a2, a3, 1, 0},
        {"complex level 1, area level 2", Complex(1), a2, a3, 2, 0},
        {"missing level 1, area level 2", None(), a2, c3, 2, 0},
        {"no areas below level 3", Complex(1), Complex(2), c3, 3, 0},
        {"nothing below level 3", None(), None(), a3, 3, 0},
        {"level 3 without reference", a1, None(), EmptyContainer(), 1, 2},
        {"level 3 missing", None(), None(), None(), 3, 2},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The last two rows fail assertions on purpose. They must be counted here, not end the
        // test run.
        SetAssertionAbort(false);
        const uint64_t before = AssertionFailureCount();
        // The constructor takes top, level 3, level 2, level 1, the reverse of the field order in
        // LevelCase. All four have the same type, so the compiler does not notice a swap.
        const TestPath path(None(), c.level3, c.level2, c.level1);
        EXPECT_EQ(path.IsLevel1Path(), c.level == 1);
        EXPECT_EQ(path.IsLevel2Path(), c.level == 2);
        EXPECT_EQ(path.IsLevel3Path(), c.level == 3);
        const AdministrativeContainerFIPtr expected = c.level == 1 ? c.level1 : c.level == 2 ? c.level2 : c.level3;
        EXPECT_EQ(path.GetAdministrativeContainer().Get(), expected.Get());
        EXPECT_EQ(AssertionFailureCount() - before, c.assertions);
    }
}

TEST(SmallestUnitPath, SharedContainersAndEquality)
{
    const AdministrativeContainerFIPtr level3 = Complex(30);
    const TestPath path(None(), level3, Area(20), Area(10));
    EXPECT_EQ(path.GetLevel3Container().Get(), level3.Get());
    EXPECT_EQ(level3.GetCount(), 2); // ours and the path's
    EXPECT_TRUE(path.GetTopContainer().IsNull());
    EXPECT_EQ(path.GetLevel2Container()->m_areaFeature.getOid(), 20u);
    EXPECT_EQ(path.GetLevel1Container()->m_areaFeature.getOid(), 10u);

    // The other path is built from new containers with the same numbers. Each of the three checks
    // after it changes a single container: another number, an added top, a missing level 2.
    EXPECT_TRUE(path == TestPath(None(), Complex(30), Area(20), Area(10)));
    EXPECT_FALSE(path == TestPath(None(), Complex(30), Area(20), Area(11)));
    EXPECT_FALSE(path == TestPath(Area(1), Complex(30), Area(20), Area(10)));
    EXPECT_FALSE(path == TestPath(None(), Complex(30), None(), Area(10)));

    SetAssertionAbort(false);
    const uint64_t before = AssertionFailureCount();
    // The base class answers false even when a path is matched with itself, and reports one
    // assertion for the call.
    EXPECT_FALSE(path.MatchesAdministrative(path));
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    // The expected text contains a source line number, so it has to follow when the asserting line
    // moves.
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'SmallestUnitPathFI' line 136");
}

} // namespace

// The road-element area walks of the TeleAtlas area proxy (caches, intersections, sub-area and
// order-8 paths) and the TeleAtlas smallest-unit path.
#include <string>

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "tests/teleatlas_proxies/TeleAtlasFixture.h"

namespace {

// Source name that Asserts::Text joins with a position to build an expected assertion text. It has
// to match what the proxy's own assertion reports, so moving that assertion changes the expected
// text too.
const char* const kSource = "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA";

// Each call makes a new container object. Two calls with one oid therefore give containers that
// are equal but not identical, which the tests use to tell equality from identity. The oid is just
// wrapped here, so tests without a database can pass made-up numbers.
AdministrativeContainerFIPtr AreaUnit(oid_t oid)
{
    return AdministrativeContainerFIPtr(new AdministrativeContainerFDTA(dbReference<DbAreaFeature>(oid)));
}
// Same as AreaUnit, but the reference is to a complex feature. With the same oid as an area it
// must still count as a different container.
AdministrativeContainerFIPtr ComplexUnit(oid_t oid)
{
    return AdministrativeContainerFIPtr(new AdministrativeContainerFDTA(dbReference<DbComplexFeature>(oid)));
}

// Copies the ids in the order in which the cache hands them out, so a comparison checks the order
// as well as the content.
std::vector<uint32_t> Ids(const AreaRelatedAreaCache& cache)
{
    std::vector<uint32_t> out;
    for (uint32_t id : cache.GetAreaIds())
        out.push_back(id);
    return out;
}

TEST(AreaRelatedAreaCache, MostRecentlyUsedFirstAndTheTwelfthEvicts)
{
    AreaRelatedAreaCache cache;
    VyArray<AdministrativeContainerFIPtr> list;
    list.Add(AreaUnit(7));
    // Every Add puts its id in front, so after 1 to 11 the list reads 11 down to 1. Eleven entries
    // is the full capacity; nothing has been evicted yet.
    for (uint32_t id = 1; id <= 11; ++id)
        cache.Add(id, list);
    EXPECT_EQ(cache.GetCount(), 11);
    EXPECT_EQ(Ids(cache), (std::vector<uint32_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

    VyArray<AdministrativeContainerFIPtr> out;
    // A hit also moves the entry to the front. Id 1 was next to be evicted; after this lookup id 2
    // stands last instead.
    ASSERT_TRUE(cache.Lookup(1, out));
    ASSERT_EQ(out.GetSize(), 1);
    EXPECT_EQ(out[0].Get(), list[0].Get()); // the containers are shared, not copied
    EXPECT_EQ(Ids(cache), (std::vector<uint32_t>{1, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));

    // A twelfth id pushes out the last entry. That is 2, because the lookup above moved 1 forward;
    // without that move 1 would have gone.
    cache.Add(12, list);
    EXPECT_EQ(cache.GetCount(), 11);
    EXPECT_EQ(Ids(cache), (std::vector<uint32_t>{12, 1, 11, 10, 9, 8, 7, 6, 5, 4, 3}));
    VyArray<AdministrativeContainerFIPtr> untouched;
    // A miss returns false and leaves the caller's list as it was.
    EXPECT_FALSE(cache.Lookup(2, untouched));
    EXPECT_EQ(untouched.GetSize(), 0);

    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0);
}

TEST(IntersectAdministrativeContainers, KeepsEveryMatchingPair)
{
    // a and a2 are equal but separate objects, c shares their id 16 as a complex feature, and d is
    // a different area.
    AdministrativeContainerFIPtr a = AreaUnit(16), c = ComplexUnit(16), a2 = AreaUnit(16), d = AreaUnit(32);
    // The expected results are raw pointers, compared by identity. The smart pointers declared
    // above keep those objects alive for the whole test.
    struct Case {
        const char* what;
        std::vector<AdministrativeContainerFIPtr> first, second;
        std::vector<AdministrativeContainerFI*> out;
    };
    // Duplicates are not folded: [A, A] against [A] has two matching pairs and gives A twice. In
    // the second row a2 matches a, and the pointer expected in the result is a, the object from
    // the second list.
    const std::vector<Case> cases = {
        {"[A, A] and [A]", {a, a}, {a}, {a.Get(), a.Get()}},
        {"equal objects count, the second list's object is kept", {a2}, {a}, {a.Get()}},
        {"area and complex of one id differ", {c}, {a}, {}},
        {"order of the first, then the second", {d, a}, {a, d}, {d.Get(), a.Get()}},
        {"empty first", {}, {a}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VyArray<AdministrativeContainerFIPtr> first, second, out;
        for (const auto& p : k.first)
            first.Add(p);
        for (const auto& p : k.second)
            second.Add(p);
        out.Add(d); // out is not cleared
        IntersectAdministrativeContainers(first, second, out);
        // d was put in before the call and stays in front, so the size is one more than expected
        // and the results start at index 1.
        ASSERT_EQ(out.GetSize(), int(k.out.size()) + 1);
        for (size_t i = 0; i < k.out.size(); ++i)
            EXPECT_EQ(out[int(i) + 1].Get(), k.out[i]);
    }
}

TEST(MarkContainerUsed, SetsTheFlagOrReports)
{
    VyArray<AdministrativeContainerFIPtr> list;
    list.Add(AreaUnit(16));
    list.Add(AreaUnit(32));
    // Runs parallel to the list: flag i belongs to container i, so it needs one entry per
    // container before the call.
    VyArray<uint8_t> flags;
    flags.Add(0);
    flags.Add(0);
    Asserts asserts;
    // The container passed in is a fresh object, so it can be found by equality alone. It matches
    // the second entry and sets flags[1].
    AreaFeatureProxyFDTA::MarkContainerUsed(AreaUnit(32), list, flags);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(asserts.Count(), 0u);
    // Id 16 is in the list as an area, not as a complex feature. Nothing matches, so one assertion
    // is raised and the flags stay as they are.
    AreaFeatureProxyFDTA::MarkContainerUsed(ComplexUnit(16), list, flags);
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text(kSource, 466));
    EXPECT_EQ(flags[0], 0);
}

class RoadElementAreasTest : public TeleAtlasFixture {
protected:
    // The sub-area caches belong to the class, not to a proxy object, so their entries would
    // outlive a test. They are keyed by object id, and an id from an earlier test could stand for
    // another area here.
    void SetUp() override
    {
        TeleAtlasFixture::SetUp();
        AreaFeatureProxyFDTA::ClearSubAreaCaches();
    }
    // n order-8 areas of one state; a built-up area related to each of them by 1007.
    void MakeOrder8Areas(int n, dbReference<DbAreaFeature>& builtUp)
    {
        std::vector<DbFeaturePart> parts;
        builtUp = b.Area(3110, {ta.NextFace()}, {ta.Code("B")});
        for (int i = 0; i < n; ++i) {
            // Codes run from 100, so area i has code 100 + i. A second call starts at 100 again
            // but appends to order8.
            order8.push_back(b.Area(1119, {ta.NextFace()}, {ta.Code(std::to_string(100 + i))}));
            parts.push_back(GDFBuilder::Part(order8.back()));
            // The relationships are made in the order of the areas, and the walk later returns the
            // related areas in that order.
            b.Relationship(1007, {GDFBuilder::Part(builtUp), GDFBuilder::Part(order8.back())});
        }
        // The complex supplies the top code 276 of the hierarchies checked below.
        b.Complex(1111, parts, {ta.Code("276")}, "DEU");
    }
    static CompositePostalInfoFDTA Postal(const char* code)
    {
        CompositePostalInfoFDTA info;
        info.m_postalCode = GDFName(code, "");
        return info;
    }
    // Areas of all MakeOrder8Areas calls in creation order; a second call's areas follow those of
    // the first.
    std::vector<dbReference<DbAreaFeature>> order8;
};

TEST_F(RoadElementAreasTest, SubAreaPathsForTheOrder8AreasOfTheRoadElement)
{
    dbReference<DbAreaFeature> builtUp;
    MakeOrder8Areas(3, builtUp);
    auto elsewhere = b.Area(3110, {ta.NextFace()}, {ta.Code("E")});
    Open();
    // The road element lies in order-8 areas 2 and 0 (in that order) and in one the built-up
    // area is not related to.
    VyArray<AdministrativeContainerFIPtr> roadOrder8;
    roadOrder8.Add(AreaUnit(order8[2].getOid()));
    // An id that matches none of the related areas. Its flag has to stay 0.
    roadOrder8.Add(AreaUnit(999999));
    roadOrder8.Add(AreaUnit(order8[0].getOid()));
    VyArray<uint8_t> flags;
    // One flag per entry of roadOrder8. They are zeroed by hand so that the sums below start from
    // known values.
    flags.SetSize(3);
    for (uint8_t& f : flags)
        f = 0;
    VyArray<CompositePostalInfoFDTA> infos;
    infos.Add(Postal("80331"));
    infos.Add(Postal("80333"));

    AreaFeatureProxyFDTA p;
    // This built-up area has no related order-8 areas, so the call adds no path and marks nothing.
    Go(p, elsewhere);
    VyArray<SmallestUnitPathFIPtr> paths;
    p.AppendSubAreaPaths(AreaFeatureProxyFDTA::SubArea3110, infos, roadOrder8, flags, paths);
    EXPECT_EQ(paths.GetSize(), 0);
    EXPECT_EQ(flags[0] + flags[1] + flags[2], 0);

    Go(p, builtUp);
    p.AppendSubAreaPaths(AreaFeatureProxyFDTA::SubArea3110, infos, roadOrder8, flags, paths);
    // Related list order (order-8 areas 0, 1, 2) decides: area 0 first, then area 2; one path
    // per postal info each.
    ASSERT_EQ(paths.GetSize(), 4);
    // The pointers show which object ends up in a path: the road element's own container, not the
    // equal one from the related list. Area 0 stands at index 2 of roadOrder8 and area 2 at index
    // 0, hence this order.
    const AdministrativeContainerFI* expectedLevel3[] = {roadOrder8[2].Get(), roadOrder8[2].Get(), roadOrder8[0].Get(),
                                                         roadOrder8[0].Get()};
    const char* expectedPostal[] = {"80331", "80333", "80331", "80333"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto* path = static_cast<SmallestUnitPathFDTA*>(paths[i].Get());
        EXPECT_EQ(path->GetLevel3Container().Get(), expectedLevel3[i]);
        // Level 2 is the area the proxy stands on, here with kind 4. Level 1 stays empty for this
        // variant, which makes it a level-2 path.
        ASSERT_FALSE(path->GetLevel2Container().IsNull());
        EXPECT_EQ(path->GetLevel2Container()->m_kind, 4u);
        EXPECT_EQ(path->GetLevel2Container()->m_areaFeature.getOid(), builtUp.getOid());
        EXPECT_TRUE(path->GetLevel1Container().IsNull());
        EXPECT_TRUE(path->IsLevel2Path());
        EXPECT_EQ(path->GetPostalInfo().m_postalCode.Text().ToLatin1(), expectedPostal[i]);
    }
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(AllReports(), 0);

    OfficialCodeHierarchy h;
    // The first path belongs to order-8 area 0, so the codes are 276 from the complex, 100 from
    // the area and B from the built-up area.
    paths[0]->GetOfficialCodeHierarchy(h);
    EXPECT_EQ(h.ToStdString(), "276;100;B");
    // Three related units are not kept.
    EXPECT_EQ(AreaFeatureProxyFDTA::SubAreaCache(AreaFeatureProxyFDTA::SubArea3110).GetCount(), 0);
}

TEST_F(RoadElementAreasTest, OnlyListsOfMoreThanFiveAreCached)
{
    dbReference<DbAreaFeature> five, six;
    // Five related areas are the longest list that is not cached, six the shortest one that is.
    MakeOrder8Areas(5, five);
    MakeOrder8Areas(6, six);
    Open();
    VyArray<AdministrativeContainerFIPtr> roadOrder8;
    VyArray<uint8_t> flags;
    VyArray<CompositePostalInfoFDTA> infos;
    VyArray<SmallestUnitPathFIPtr> paths;
    AreaFeatureProxyFDTA p;
    // A reference to the shared cache, so the counts below show what the later calls, and finally
    // the factory, do to it.
    AreaRelatedAreaCache& cache = AreaFeatureProxyFDTA::SubAreaCache(AreaFeatureProxyFDTA::SubArea3110);
    Go(p, five);
    p.AppendSubAreaPaths(AreaFeatureProxyFDTA::SubArea3110, infos, roadOrder8, flags, paths);
    EXPECT_EQ(cache.GetCount(), 0);
    Go(p, six);
    // roadOrder8 is empty, so no path can result. The related list is cached all the same,
    // complete with its six entries and not cut down to the road element's areas.
    p.AppendSubAreaPaths(AreaFeatureProxyFDTA::SubArea3110, infos, roadOrder8, flags, paths);
    EXPECT_EQ(Ids(cache), (std::vector<uint32_t>{uint32_t(six.getOid())}));
    VyArray<AdministrativeContainerFIPtr> kept;
    ASSERT_TRUE(cache.Lookup(uint32_t(six.getOid()), kept));
    EXPECT_EQ(kept.GetSize(), 6);
    // The other variants keep caches of their own.
    EXPECT_EQ(AreaFeatureProxyFDTA::SubAreaCache(AreaFeatureProxyFDTA::SubArea1120).GetCount(), 0);
    EXPECT_EQ(AreaFeatureProxyFDTA::SubAreaCache(AreaFeatureProxyFDTA::SubArea9200).GetCount(), 0);
    // A new import run starts with empty caches.
    {
        // Constructing the factory is what empties the caches: the count is read while the factory
        // still exists.
        HandlerFactoryFDTA factory;
        EXPECT_EQ(cache.GetCount(), 0);
    }
}

TEST_F(RoadElementAreasTest, Order8PathsWithAndWithoutPostalInfos)
{
    dbReference<DbAreaFeature> builtUp;
    MakeOrder8Areas(1, builtUp);
    Open();
    AreaFeatureProxyFDTA p;
    Go(p, order8[0]);
    VyArray<CompositePostalInfoFDTA> infos;
    VyArray<SmallestUnitPathFIPtr> paths;
    // Without postal infos there is still one path for the area. With infos there is one per info,
    // appended to what the list holds, so the second call takes it from 1 to 3.
    p.AppendSmallestUnitPaths(infos, paths);
    ASSERT_EQ(paths.GetSize(), 1);
    EXPECT_EQ(paths[0]->GetLevel3Container()->m_areaFeature.getOid(), order8[0].getOid());
    EXPECT_EQ(paths[0]->GetLevel3Container()->m_kind, 1u);
    EXPECT_TRUE(paths[0]->GetLevel2Container().IsNull());
    EXPECT_TRUE(paths[0]->IsLevel3Path());
    infos.Add(Postal("1"));
    infos.Add(Postal("2"));
    p.AppendSmallestUnitPaths(infos, paths);
    ASSERT_EQ(paths.GetSize(), 3);
    EXPECT_EQ(static_cast<SmallestUnitPathFDTA*>(paths[2].Get())->GetPostalInfo().m_postalCode.Text().ToLatin1(), "2");
    OfficialCodeHierarchy h;
    // This path carries postal code "1", yet the hierarchy holds area codes only.
    paths[1]->GetOfficialCodeHierarchy(h);
    EXPECT_EQ(h.ToStdString(), "276;100");
}

TEST_F(RoadElementAreasTest, PathHierarchies)
{
    auto de = ta.MakeGerman();
    auto quarter = b.Area(9200, {ta.NextFace()}, {ta.Run({TAField::Name("OC", "Q1", "GER")})});
    Open();
    AdministrativeContainerFIPtr muenchen = AreaUnit(de.muenchen.getOid());
    AdministrativeContainerFIPtr builtUp = AreaUnit(de.builtUp.getOid());
    // The kinds are set by hand because these containers do not come from a proxy walk. 4 is the
    // kind that AppendSubAreaPaths gives to a built-up area.
    builtUp->m_kind = 4;
    AdministrativeContainerFIPtr q = AreaUnit(quarter.getOid());
    q->m_kind = 5;

    // Arguments run from level 3 down to level 1. The level-3 container brings the codes of its
    // parents along, here 276 and 09; the other two add one code each.
    SmallestUnitPathFDTA full(muenchen, builtUp, q);
    OfficialCodeHierarchy h;
    full.GetOfficialCodeHierarchy(h);
    EXPECT_EQ(h.ToStdString(), "276;09;9162000;9162000001;Q1");
    ASSERT_EQ(h.GetLevelCount(), 5);
    // The level-2 code keeps its text only, the level-1 code as read.
    GDFName level2 = h.GetCode(3), level1 = h.GetCode(4);
    EXPECT_STREQ(level2.GetLanguageCode(), "");
    EXPECT_STREQ(level1.GetLanguageCode(), "GER");
    EXPECT_EQ(h.GetRefA(4).getOid(), quarter.getOid());

    // With this flag set the level-2 and level-1 codes are left out. h is used again, and the
    // result has three codes and not eight, so the call replaces the old content.
    full.m_northAmerican = 1;
    full.GetOfficialCodeHierarchy(h);
    EXPECT_EQ(h.ToStdString(), "276;09;9162000");

    // A path of a complex feature alone: the hierarchy ends with the state itself.
    SmallestUnitPathFDTA ofState(ComplexUnit(de.state.getOid()), AdministrativeContainerFIPtr(),
                                 AdministrativeContainerFIPtr());
    ofState.GetOfficialCodeHierarchy(h);
    EXPECT_EQ(h.ToStdString(), "276;09");
    EXPECT_EQ(AllReports(), 0);
}

TEST(SmallestUnitPathFDTA, EqualityHashAndDeepestContainer)
{
    AdministrativeContainerFIPtr l3 = AreaUnit(0x120), l2 = AreaUnit(0x230), l1 = AreaUnit(0x340);
    AdministrativeContainerFIPtr complexOnly = ComplexUnit(0x450);
    AdministrativeContainerFIPtr berlin(new AdministrativeContainerFDTA(dbReference<DbLocality>(5)));
    AdministrativeContainerFIPtr berlinAgain(new AdministrativeContainerFDTA(dbReference<DbLocality>(5)));
    AdministrativeContainerFIPtr potsdam(new AdministrativeContainerFDTA(dbReference<DbLocality>(6)));

    // b consists of fresh containers, so the paths are equal by what the containers refer to, not
    // by pointer.
    SmallestUnitPathFDTA a(l3, l2, l1), b(AreaUnit(0x120), AreaUnit(0x230), AreaUnit(0x340));
    EXPECT_TRUE(a == b);
    // A locality on one side only makes the paths differ, whichever side is asked.
    a.m_locality = berlin;
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b == a);
    b.m_locality = berlinAgain;
    EXPECT_TRUE(a == b);
    b.m_locality = potsdam;
    EXPECT_FALSE(a == b);
    // 0x341 and 0x340 both give 0x34 when shifted right by 4, so unequal paths can share a hash.
    // Equality has to compare the full ids.
    SmallestUnitPathFDTA other(l3, l2, AreaUnit(0x341));
    EXPECT_FALSE(SmallestUnitPathFDTA(l3, l2, l1) == other);

    // Deepest container and hash (its feature's object id shifted right by 4).
    EXPECT_EQ(a.GetAdministrativeContainer().Get(), l1.Get());
    EXPECT_EQ(a.Hash(), 0x34u);
    // A level-1 container without an area feature is passed over, and level 2 counts as the
    // deepest: 0x230 gives 0x23. In the next path level 2 is a complex too, so level 3 is taken.
    SmallestUnitPathFDTA level2(l3, l2, complexOnly);
    EXPECT_EQ(level2.GetAdministrativeContainer().Get(), l2.Get());
    EXPECT_EQ(level2.Hash(), 0x23u);
    SmallestUnitPathFDTA level3(l3, ComplexUnit(0x999), complexOnly);
    EXPECT_EQ(level3.GetAdministrativeContainer().Get(), l3.Get());
    EXPECT_EQ(level3.Hash(), 0x12u);
    // When no level has an area feature, the hash comes from the level-3 complex: 0x560 gives
    // 0x56.
    SmallestUnitPathFDTA ofComplex(ComplexUnit(0x560), AdministrativeContainerFIPtr(), AdministrativeContainerFIPtr());
    EXPECT_EQ(ofComplex.Hash(), 0x56u);

    Asserts asserts;
    // The report names SmallestUnitPathFI, the base type, which answers false with one assertion.
    EXPECT_FALSE(a.MatchesLocality(b));
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("SmallestUnitPathFI", 136));
}

} // namespace

// The official code hierarchies of the Navteq area proxy on the British scenario (named areas
// under one complex, under two, under Great Britain only; equal candidates; broken and cyclic
// chains), its postal code, the run's cache of named-area parents, and the Navteq smallest-unit
// path.
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/SmallestUnitPathFDNT.h"
#include "tests/navteq_proxies/NavteqFixture.h"

namespace {

// Reports takes this name together with a line number (262, or a case's reportLine), so the
// expected numbers must follow when reports move in the proxy's source.
const char* const kArea = "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT";

// The decimal text of a 32-bit value with bit 31 set: value - 2^31.
std::string Marked(uint32_t value)
{
    // For example, 11 becomes "-2147483637", the text of a signed 32-bit integer whose top bit is
    // set and whose other bits hold 11.
    return std::to_string(int64_t(value) - 2147483648LL);
}

// A null reference gives an empty pointer, which lets a case written with {} leave that level out
// of the path.
AdministrativeContainerFIPtr AreaUnit(const dbReference<DbAreaFeature>& area)
{
    return area.isNull() ? AdministrativeContainerFIPtr()
                         : AdministrativeContainerFIPtr(new AdministrativeContainerFI(area));
}

class AreaHierarchyTest : public NavteqFixture {
protected:
    std::string HierarchyOf(const dbReference<DbAreaFeature>& area)
    {
        // The proxy is new on each call, but the run cache is static and outlives it. Entries left
        // by one call are therefore seen by the next within a test, and the fixture clears them in
        // SetUp.
        AreaFeatureProxyFDNT p;
        p.ResetCache();
        // GetOfficialCodeHierarchy takes no area and works from the cursor, so the cursor must be
        // placed first. EXPECT is used because ASSERT cannot stand in a function that returns a
        // value.
        EXPECT_NE(p.m_cursor.at(area), nullptr);
        OfficialCodeHierarchy h;
        p.GetOfficialCodeHierarchy(h);
        return h.ToStdString();
    }
    // Levels run from coarse to fine, and the path's first argument stays empty throughout.
    std::string PathOf(const dbReference<DbAreaFeature>& level3, const dbReference<DbAreaFeature>& level2,
                       const dbReference<DbAreaFeature>& level1)
    {
        SmallestUnitPathFDNT path(AdministrativeContainerFIPtr(), AreaUnit(level3), AreaUnit(level2),
                                  AreaUnit(level1));
        OfficialCodeHierarchy h;
        path.GetOfficialCodeHierarchy(h);
        return h.ToStdString();
    }
};

TEST_F(AreaHierarchyTest, BritishNamedAreasFindTheirParents)
{
    const NavteqLayer::British g = nt.MakeBritish();
    Open();
    struct Case {
        const char* what;
        dbReference<DbAreaFeature> area;
        std::string hierarchy;
    };
    // A hierarchy reads from the top level down to the area's own code. Jericho gives
    // "9999;E92;E10;-2147483637"; Thames Valley has no E10 because its candidates first meet at
    // E92.
    const std::vector<Case> cases = {
        {"an order-8 area up its complex features", g.oxford, "9999;E92;E10;E07000178"},
        {"a built-up area through its order-8 area", g.oxfordCity, "9999;E92;E10;E07000178;E07000178001"},
        {"candidates under one complex: the walk goes on there", g.jericho, "9999;E92;E10;" + Marked(11)},
        {"candidates under two complexes: at their shared parent", g.thamesValley, "9999;E92;" + Marked(12)},
        {"candidates sharing only Great Britain: that level, and the walk ends", g.borders, "9999;" + Marked(13)},
        {"equal candidates count once", g.summertown, "9999;E92;E10;" + Marked(14)},
    };
    // The order of the cases matters for the cache check below: Jericho, Thames Valley and
    // Summertown are resolved in that order and come back reversed, most recently used first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HierarchyOf(c.area), c.hierarchy);
    }
    EXPECT_EQ(AllReports(), 0);
    // Only complex results are kept; the virtual one of Borders is worked out again each time.
    EXPECT_EQ(CachedIds(AreaFeatureProxyFDNT::NamedAreaParents),
              (std::vector<uint32_t>{Id(g.summertown), Id(g.thamesValley), Id(g.jericho)}));
    // Asking for Borders a second time must give the same text and still leave three entries.
    EXPECT_EQ(HierarchyOf(g.borders), "9999;" + Marked(13));
    EXPECT_EQ(AreaFeatureProxyFDNT::GetRunCache(AreaFeatureProxyFDNT::NamedAreaParents).GetCount(), 3);
}

TEST_F(AreaHierarchyTest, ACachedParentIsAnsweredWithoutSearching)
{
    const NavteqLayer::British g = nt.MakeBritish();
    Open();
    EXPECT_EQ(HierarchyOf(g.jericho), "9999;E92;E10;" + Marked(11));
    // Pretend the run had found Berkshire for Jericho: the answer comes from the cache.
    AreaRelatedAreaCache& cache = AreaFeatureProxyFDNT::GetRunCache(AreaFeatureProxyFDNT::NamedAreaParents);
    // The call above has already stored Jericho's real parent, so that entry has to go before the
    // false one is added.
    cache.Clear();
    VyArray<AdministrativeContainerFIPtr> parent;
    parent.Add(AdministrativeContainerFIPtr(new AdministrativeContainerFI(g.berkshire)));
    cache.Add(Id(g.jericho), parent);
    // E06 replaces E10 because the levels above come from the cached container, while the last
    // level is still Jericho's own code.
    EXPECT_EQ(HierarchyOf(g.jericho), "9999;E92;E06;" + Marked(11));
    // An entry that is not one container is reported; the parent is searched again.
    cache.Clear();
    // An empty array stands for the malformed entry. The result must equal that of the first,
    // uncached call, with one report.
    cache.Add(Id(g.jericho), VyArray<AdministrativeContainerFIPtr>());
    EXPECT_EQ(HierarchyOf(g.jericho), "9999;E92;E10;" + Marked(11));
    EXPECT_EQ(Reports(kArea, 262), 1);
}

TEST_F(AreaHierarchyTest, BrokenChainsEndWithTheLevelsGathered)
{
    const NavteqLayer::British g = nt.MakeBritish();
    using P = GDFBuilder;
    // A cycle of complex features: A in B, B in A.
    auto loop = nt.Area(1119, "L1", "Loop");
    auto a = nt.Complex(1112, "A1", "A", {P::Part(loop)});
    auto bb = nt.Complex(1112, "B1", "B", {P::Part(a)});
    DbComplexFeatureUse aUse;
    aUse.m_featureClassCode = 1112;
    aUse.m_complexFeature = a;
    // A was built before B existed, so the link from B up to A is added by hand. The walk from
    // Loop then goes A1, B1 and back to A1, where it stops with "B1;A1;L1".
    b.EditComplex(bb).m_usedInComplexFeature.push_back(aUse);
    auto orphan = nt.Area(1119, "O1", "Orphan");
    auto lonelyBuiltUp = nt.Area(3110, "B7", "Lonely");
    auto noCandidates = nt.Area(3120, "21", "Nowhere");
    // Candidates in two trees that share no level.
    auto ulm = nt.Area(1119, "8421000", "Ulm", "GER");
    // Ulm gets a complex feature of its own country, so its chain and Oxford's have no level in
    // common.
    auto bw = nt.Complex(1111, "276", "Deutschland", {P::Part(ulm)}, "DEU");
    (void)bw;
    auto apart = nt.Area(3120, "22", "Apart");
    nt.Relate(1009, P::Part(apart), P::Part(g.oxford));
    nt.Relate(1009, P::Part(apart), P::Part(ulm));
    // This class yields an empty hierarchy, without even the area's own code, unlike the other
    // broken cases.
    auto parkland = nt.Area(7170, "P1", "Park");
    Open();
    struct Case {
        const char* what;
        dbReference<DbAreaFeature> area;
        std::string hierarchy;
        int reportLine;
    };
    const std::vector<Case> cases = {
        {"a cyclic chain of complex features ends at the repeat", loop, "B1;A1;L1", 227},
        {"an order-8 area in no complex feature", orphan, "O1", 214},
        {"a built-up area without order-8 area", lonelyBuiltUp, "B7", 204},
        {"a named area without candidates", noCandidates, Marked(21), 323},
        {"candidates that share no level", apart, Marked(22), 360},
        {"another area class", parkland, "", 221},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reports add up over the whole test, so the total is compared before and after. The count
        // per line needs no such difference because each case has its own line.
        const int before = AllReports();
        EXPECT_EQ(HierarchyOf(c.area), c.hierarchy);
        EXPECT_EQ(AllReports() - before, 1);
        EXPECT_EQ(Reports(kArea, c.reportLine), 1);
    }
    // Nothing was cached for the named areas without a parent.
    EXPECT_EQ(AreaFeatureProxyFDNT::GetRunCache(AreaFeatureProxyFDNT::NamedAreaParents).GetCount(), 0);
}

TEST_F(AreaHierarchyTest, PostalCodeIsAName)
{
    auto district = nt.PostalDistrict("OX1 2JD");
    auto area = nt.Area(1119, "1", "Without");
    // Here the postal code is a "PS" text among the area's attributes instead of coming from the
    // PostalDistrict helper.
    auto textual = b.Area(3136, {nt.NextFace()}, {nt.Run({nt.Text("PS", "OX2 6GG")})});
    Open();
    // One proxy visits all three areas. The one without a code stands between two that have one,
    // so a code carried over from the previous area would show.
    AreaFeatureProxyFDNT p;
    struct Case {
        dbReference<DbAreaFeature> area;
        bool has;
        std::string code;
    };
    const Case cases[] = {{district, true, "OX1 2JD"}, {area, false, ""}, {textual, true, "OX2 6GG"}};
    for (const Case& c : cases) {
        Go(p, c.area);
        GDFName code;
        EXPECT_EQ(p.GetPsName(code), c.has);
        EXPECT_EQ(std::string(code.GetText()), c.code);
    }
    EXPECT_EQ(AllReports(), 0);
}

TEST_F(AreaHierarchyTest, SmallestUnitPathExtendsItsOrder8Hierarchy)
{
    const NavteqLayer::British g = nt.MakeBritish();
    // Built directly with only a name, so it has no official code and its object id must appear in
    // the path.
    auto uncoded = b.Area(3110, {nt.NextFace()}, {nt.OfficialName("Uncoded Town")});
    nt.Relate(1007, GDFBuilder::Part(uncoded), GDFBuilder::Part(g.oxford));
    Open();
    const std::string oxford = "9999;E92;E10;E07000178";
    struct Case {
        const char* what;
        dbReference<DbAreaFeature> level3, level2, level1;
        std::string hierarchy;
    };
    // The slot decides how a code is written: Jericho ends the path with "11" as level 2 but with
    // "-2147483637" as level 1.
    const std::vector<Case> cases = {
        {"only an order-8 area", g.oxford, {}, {}, oxford},
        {"a built-up area as level 2: its code's text", g.oxford, g.oxfordCity, {}, oxford + ";E07000178001"},
        {"a named area as level 1: its marked code", g.oxford, {}, g.jericho, oxford + ";" + Marked(11)},
        {"the same area as level 2 names another administrative", g.oxford, g.jericho, {}, oxford + ";11"},
        {"all three levels", g.oxford, g.oxfordCity, g.summertown, oxford + ";E07000178001;" + Marked(14)},
        {"an area without code stands in with its object id", g.oxford, uncoded, {},
         oxford + ";" + std::to_string(Id(uncoded))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PathOf(c.level3, c.level2, c.level1), c.hierarchy);
    }
    // The levels of a path.
    SmallestUnitPathFDNT level1(AdministrativeContainerFIPtr(), AreaUnit(g.oxford), AdministrativeContainerFIPtr(),
                                AreaUnit(g.jericho));
    // The container of a path is its finest level given: Jericho here, and Oxford below where only
    // level 3 is set.
    EXPECT_TRUE(level1.IsLevel1Path());
    EXPECT_EQ(level1.GetAdministrativeContainer()->m_areaFeature, g.jericho);
    SmallestUnitPathFDNT level3(AdministrativeContainerFIPtr(), AreaUnit(g.oxford), AdministrativeContainerFIPtr(),
                                AdministrativeContainerFIPtr());
    EXPECT_TRUE(level3.IsLevel3Path());
    EXPECT_EQ(level3.GetAdministrativeContainer()->m_areaFeature, g.oxford);
    // Both paths share Oxford as level 3, so the differing level 1 alone must make them unequal.
    EXPECT_FALSE(level1 == level3);
}

} // namespace

// The TeleAtlas area feature proxy on built GDF databases: decoding, hierarchies, related units.
#include <string>

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "tests/teleatlas_proxies/TeleAtlasFixture.h"

namespace {

// Builds small databases in which areas, complex features and relationships point at one another,
// then reads them back through the area proxy. Records and links go into the builder first, Open()
// makes the database, and Go() places a proxy on one record before its accessors are asked. The
// tests cover the names, postal data and attribute stack decoded from one record, the official
// code hierarchy found by walking up from an area, and the containers reached through
// relationships. Expected failures are matched as report counts per line of the source named here,
// so those numbers have to follow that source when its lines move.
const char* const kSource = "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA";

class AreaProxyTest : public TeleAtlasFixture {
protected:
    // Uses a fresh proxy per call, so nothing decoded for an earlier start can leak into the walk.
    // The text joins the level codes with semicolons, top level first and the starting area last.
    std::string Hierarchy(const dbReference<DbAreaFeature>& ref)
    {
        AreaFeatureProxyFDTA p;
        Go(p, ref);
        OfficialCodeHierarchy h;
        p.GetOfficialCodeHierarchy(h);
        return h.ToStdString();
    }
    // Puts the fields into a single run, so they reach the proxy as one ordered sequence; the
    // order of the list therefore matters. Call it before Open().
    dbReference<DbAreaFeature> AreaWith(int32_t featureClass, const std::vector<TAField>& fields)
    {
        return b.Area(featureClass, {ta.NextFace()}, {ta.Run(fields)});
    }
};

TEST_F(AreaProxyTest, NamesPostalCodeAndPostalInfos)
{
    // The order decides the result. Of the two "PS" fields the later gives 80333. "5S" belongs to
    // the "5M" before it, so 80335 gets one sub code, and 80336 starts a second postal information
    // without any. "Q7" is an unlisted code and counts as an alternate name, and the last "ON"
    // carries no name and adds nothing to the official names.
    auto area =
        AreaWith(1119, {TAField::Name("ON", "Muenchen", "GER"), TAField::Name("AN", "Munich"),
                        TAField::Name("Q7", "Monaco"), TAField::Text("PS", "80331"), TAField::Text("PS", "80333"),
                        TAField::Name("5M", "80335", ""), TAField::Name("5S", "A", ""),
                        TAField::Name("5M", "80336", ""), TAField::Int("FC", 4), TAField::NoName("ON")});
    auto bare = AreaWith(1119, {TAField::Int("FC", 4)});
    Open();
    AreaFeatureProxyFDTA p;
    Go(p, area);
    EXPECT_EQ(Texts(p.GetOfficialNames()), (std::vector<std::string>{"Muenchen"}));
    EXPECT_EQ(Texts(p.GetAlternateNames()), (std::vector<std::string>{"Munich", "Monaco"}));
    GDFName ps;
    ASSERT_TRUE(p.GetPsName(ps));
    EXPECT_STREQ(ps.GetText(), "80333");
    const VyArray<CompositePostalInfoFDTA>& infos = p.GetPostalInfos();
    ASSERT_EQ(infos.GetSize(), 2);
    GDFName first = infos[0].m_postalCode, second = infos[1].m_postalCode;
    EXPECT_STREQ(first.GetText(), "80335");
    ASSERT_EQ(infos[0].m_subCodes.GetSize(), 1);
    EXPECT_STREQ(second.GetText(), "80336");
    EXPECT_EQ(infos[1].m_subCodes.GetSize(), 0);
    // "FC" closed the second postal information and went on the stack.
    AttributeStackFDTA& stack = p.GetAttributeStack();
    ASSERT_EQ(stack.GetSize(), 1);
    EXPECT_EQ(stack[0].m_attribute.m_index, 16);
    EXPECT_EQ(stack[0].m_value, 4);
    EXPECT_EQ(stack[0].m_secondValue, 4);
    EXPECT_TRUE(stack[0].m_flag);
    EXPECT_EQ(Reports(kSource, 256), 0);

    // The next record without "PS" answers false, not the previous value.
    Go(p, bare);
    // Preset so that the failing call can be seen to leave the caller's name as it was.
    GDFName none("kept", "");
    EXPECT_FALSE(p.GetPsName(none));
    EXPECT_STREQ(none.GetText(), "kept");
    EXPECT_EQ(Reports(kSource, 219), 1);
    // The same proxy was moved, so its lists must start anew. The stack size of 1 is this record's
    // own "FC"; an entry left over from the first area would make it 2.
    EXPECT_EQ(p.GetPostalInfos().GetSize(), 0);
    EXPECT_EQ(p.GetOfficialNames().GetSize(), 0);
    EXPECT_EQ(p.GetAttributeStack().GetSize(), 1);
}

TEST_F(AreaProxyTest, HierarchiesOfTheGermanScenario)
{
    auto de = ta.MakeGerman();
    Open();
    EXPECT_EQ(Hierarchy(de.muenchen), "276;09;9162000");
    EXPECT_EQ(Hierarchy(de.freising), "276;09;9178124");
    // The built-up area by 1007: two area levels below the complex levels.
    EXPECT_EQ(Hierarchy(de.builtUp), "276;09;9162000;9162000001");
    EXPECT_EQ(AllReports(), 0);

    AreaFeatureProxyFDTA p;
    Go(p, de.builtUp);
    OfficialCodeHierarchy h;
    p.GetOfficialCodeHierarchy(h);
    // Levels 0 and 1 are complex features and are read with GetRefB; levels 2 and 3 are areas and
    // are read with GetRefA.
    ASSERT_EQ(h.GetLevelCount(), 4);
    EXPECT_EQ(h.GetRefB(0).getOid(), de.country.getOid());
    EXPECT_EQ(h.GetRefB(1).getOid(), de.state.getOid());
    EXPECT_EQ(h.GetRefA(2).getOid(), de.muenchen.getOid());
    EXPECT_EQ(h.GetRefA(3).getOid(), de.builtUp.getOid());
    // The walk visits other records, yet the proxy must still stand on the area it was placed on.
    EXPECT_EQ(p.m_cursor.currentId(), de.builtUp.getOid());
}

TEST_F(AreaProxyTest, GreatBritainAndTheOtherWalks)
{
    auto gb = ta.MakeBritish();
    // 1120 by 9503 to a complex order-8 unit: the walk goes on with complex levels.
    auto unit = b.Complex(1119, {}, {ta.Code("90001")});
    b.Complex(1111, {GDFBuilder::Part(unit)}, {ta.Code("40")}, "AUT");
    auto a1120 = AreaWith(1120, {TAField::Name("OC", "77", "")});
    b.Relationship(9503, {GDFBuilder::Part(a1120), GDFBuilder::Part(unit)});
    // 1120 by 9503 to an order-8 area, which goes on to its complex feature.
    auto a1120b = AreaWith(1120, {TAField::Name("OC", "78", "")});
    b.Relationship(9503, {GDFBuilder::Part(a1120b), GDFBuilder::Part(gb.oxford)});
    Open();
    // British hierarchies get the extra level 9999 above the country's 826, which is why a
    // county's district has four codes here.
    EXPECT_EQ(Hierarchy(gb.oxford), "9999;826;E10;E07000178");
    EXPECT_EQ(Hierarchy(a1120), "40;90001;77");
    EXPECT_EQ(Hierarchy(a1120b), "9999;826;E10;E07000178;78");
    EXPECT_EQ(AllReports(), 0);
}

TEST_F(AreaProxyTest, WalksThatEndEarly)
{
    struct Case {
        const char* what;
        dbReference<DbAreaFeature> start;
        const char* hierarchy;
        // Both the lines and their counts are listed, because one early end can raise two
        // different reports.
        std::vector<std::pair<int, int>> reports; // line, count
    };
    // An area of another class.
    auto other = AreaWith(9200, {TAField::Name("OC", "1", "")});
    // An order-8 area in no complex feature.
    auto loose = AreaWith(1119, {TAField::Name("OC", "2", "")});
    // A built-up area related to nothing, and one related to two order-8 areas.
    auto lonely = AreaWith(3110, {TAField::Name("OC", "3", "")});
    auto de = ta.MakeGerman();
    auto twice = AreaWith(3110, {TAField::Name("OC", "4", "")});
    // The order of these two relationships matters: the walk follows the first, so the expected
    // hierarchy runs through Freising's 9178124, and the ambiguity is reported once.
    b.Relationship(1007, {GDFBuilder::Part(twice), GDFBuilder::Part(de.freising)});
    b.Relationship(1007, {GDFBuilder::Part(twice), GDFBuilder::Part(de.muenchen)});
    // A level without any code: reported, the level stays with an empty code.
    auto nameless = b.Area(1119, {ta.NextFace()}, {ta.Run({TAField::Int("FC", 1)})});
    b.Complex(1111, {GDFBuilder::Part(nameless)}, {ta.Code("5")}, "DNK");
    // Complex parents that go round.
    auto inRing = AreaWith(1119, {TAField::Name("OC", "A", "")});
    auto x = b.Complex(1112, {GDFBuilder::Part(inRing)}, {ta.Code("X")});
    auto y = b.Complex(1112, {GDFBuilder::Part(x)}, {ta.Code("Y")});
    // A part must exist before the feature that contains it, so the builder calls can link X into
    // Y but not Y back into X. The second link is written by hand. From A the walk then meets X, Y
    // and X again, and stops with "Y;X;A".
    DbComplexFeatureUse back;
    back.m_featureClassCode = 1112;
    back.m_complexFeature = x;
    b.EditComplex(y).m_usedInComplexFeature.push_back(back);
    Open();
    // In "no code" the text ends in a semicolon because the empty level is still printed after the
    // 5.
    const std::vector<Case> cases = {
        {"other class", other, "", {{179, 1}, {207, 1}}},
        {"order-8 without complex", loose, "2", {{172, 1}, {207, 1}}},
        {"built-up related to nothing", lonely, "3", {{141, 1}, {207, 1}}},
        {"built-up related twice", twice, "276;09;9178124;4", {{141, 1}}},
        {"no code", nameless, "5;", {{169, 1}}},
        {"ring of complex features", inRing, "Y;X;A", {{197, 1}, {207, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one test and its counters, and several of them raise the same line.
        // Counts are therefore taken before the walk and compared as differences.
        const int before = AllReports();
        std::vector<int> counts;
        for (const auto& r : c.reports)
            counts.push_back(Reports(kSource, r.first));
        EXPECT_EQ(Hierarchy(c.start), c.hierarchy);
        int expectedTotal = 0;
        for (size_t i = 0; i < c.reports.size(); ++i) {
            EXPECT_EQ(Reports(kSource, c.reports[i].first) - counts[i], c.reports[i].second)
                << "line " << c.reports[i].first;
            expectedTotal += c.reports[i].second;
        }
        // Catches reports from lines the case does not list. The ring, for example, expects 1 + 1
        // = 2 new reports in total.
        EXPECT_EQ(AllReports() - before, expectedTotal);
    }
    (void)y;
}

TEST_F(AreaProxyTest, RelatedContainersCarryTheEightDFlag)
{
    auto de = ta.MakeGerman();
    auto subArea = AreaWith(9200, {TAField::Name("OC", "S", "")});
    auto unit = b.Complex(1119, {}, {ta.Code("C")});
    // Two "8D" fields: the later wins; parts of other classes and a point give nothing.
    b.Relationship(2400, {GDFBuilder::Part(subArea), GDFBuilder::Part(de.freising), GDFBuilder::Part(unit)},
                   {ta.Run({TAField::Int("8D", 3)}), ta.Run({TAField::Int("FC", 1), TAField::Int("8D", 0x105)})});
    b.Relationship(2400, {GDFBuilder::Part(subArea), GDFBuilder::Part(de.muenchen)});
    b.Relationship(2400, {GDFBuilder::Part(subArea), GDFBuilder::Part(de.centre), GDFBuilder::Part(de.builtUp)});
    // Has a different relationship type from the one collected below, so neither a second Freising
    // nor the flag 9 may turn up.
    b.Relationship(1007, {GDFBuilder::Part(subArea), GDFBuilder::Part(de.freising)}, {ta.Run({TAField::Int("8D", 9)})});
    Open();
    AreaFeatureProxyFDTA p;
    Go(p, subArea);
    VyArray<AdministrativeContainerFIPtr> related;
    p.CollectRelatedOrder8Containers(2400, related);
    // Freising and the complex unit come from the first relationship and Muenchen from the second.
    // The third adds nothing, as its other parts are a point and an area of class 3110.
    ASSERT_EQ(related.GetSize(), 3);
    struct Expected {
        uint32_t kind;
        oid_t oid;
        uint8_t flag;
    };
    // The flag is a single byte: 0x105 is 261, and 261 - 256 leaves 5. Both containers of the
    // first relationship carry it, while Muenchen's relationship has no "8D" and gives 0. Results
    // are expected in the order of relationships and, within one, of parts.
    const Expected expected[] = {{1, de.freising.getOid(), 5}, {2, unit.getOid(), 5}, {1, de.muenchen.getOid(), 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* c = dynamic_cast<AdministrativeContainerFDTA*>(related[i].Get());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->m_kind, expected[i].kind);
        EXPECT_EQ(c->m_kind == 1 ? c->m_areaFeature.getOid() : c->m_complexFeature.getOid(), expected[i].oid);
        EXPECT_EQ(c->m_flag1, expected[i].flag);
        EXPECT_EQ(c->m_flag2, 0);
    }
    // The built-up class through 1006 from the centre's relationship list.
    VyArray<AdministrativeContainerFIPtr> places;
    DbPointFeature centre;
    ASSERT_TRUE(load(de.centre, centre));
    // Needs no positioned proxy: the relationship list, the relationship type and the wanted area
    // class are all passed in.
    AreaFeatureProxyFDTA::CollectRelatedContainers(centre.m_usedInRelationship, 1006, 3110, places);
    ASSERT_EQ(places.GetSize(), 1);
    EXPECT_EQ(places[0]->m_areaFeature.getOid(), de.builtUp.getOid());
}

} // namespace

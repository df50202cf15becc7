// Names, segmented attribute readers, official codes and official code hierarchies.

#include <gtest/gtest.h>

#include "DatabaseInterface/DatabaseGDF/DBHelper/DBHelper.h"
#include "GdfTestDb.h"

namespace {
// Tests that need stored records fill a GDFBuilder and pass it to Use() before a reference is
// followed. The tests of hierarchies alone skip this and work with made-up reference ids, which
// are compared but not loaded.
class OfficialCodeTest : public GdfDbTest {};

// The codes come out from the top level down, joined by semicolons, so one string comparison
// checks number, order and content of the levels.
std::string Text(const OfficialCodeHierarchy& h)
{
    MrString s;
    h.ToString(s);
    return s.ToLatin1();
}

// Level kinds from the top: 'A' area, 'B' complex feature, 'V' virtual.
std::string Kinds(const OfficialCodeHierarchy& h)
{
    std::string k;
    // A level that answers to none of the three checks becomes '?', so it shows up in the compared
    // string instead of shortening it.
    for (int i = 0; i < h.GetLevelCount(); ++i)
        k += h.HasRefA(i) ? 'A' : h.HasRefB(i) ? 'B' : h.IsVirtualLevel(i) ? 'V' : '?';
    return k;
}

TEST_F(OfficialCodeTest, GdfNameEqualityAndResolving)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    auto n1 = b.Name("Hauptstrasse", "GER");
    auto n2 = b.Name("Hauptstrasse", "GER");
    Use(b);

    // r1 and r1b point to the same record, r2 to a second record with the same texts, and t
    // carries its texts itself. The plain comparisons below have to run before IsEqualResolved,
    // because that call loads r1, and its text is then no longer empty.
    GDFName r1(n1), r1b(n1), r2(n2), t("Hauptstrasse", "GER"), empty;
    EXPECT_FALSE(r1.IsLoaded());
    EXPECT_TRUE(r1.IsEqual(r1b));
    EXPECT_FALSE(r1.IsEqual(r2)); // different records, same texts
    EXPECT_FALSE(r1.IsEqual(t));  // the by-reference name is compared with its still empty text
    // Equal although one name has a record and the other has none: r1 is not loaded yet, so both
    // sides compare as empty texts.
    EXPECT_TRUE(r1.IsEqual(empty));
    EXPECT_TRUE(r1.IsEqualResolved(t));
    EXPECT_TRUE(r1.IsLoaded());
    // r2 has not been resolved explicitly up to here. Asking for its text is enough to load the
    // record.
    EXPECT_STREQ(r2.GetText(), "Hauptstrasse");
    EXPECT_STREQ(r2.GetLanguageCode(), "GER");
    EXPECT_FALSE(GDFName("Hauptstrasse", "GER", 1).IsEqual(t)); // extra value compared too
    EXPECT_FALSE(GDFName("Hauptstrasse", "ENG").IsEqual(t));

    // A name counts as valid when it has a text or is by reference. A language alone is not
    // enough, a text without a language is, and even a null reference makes the name valid.
    const struct {
        GDFName name;
        bool valid;
    } validity[] = {{GDFName(), false},
                    {GDFName("", "GER"), false},
                    {GDFName("x", ""), true},
                    {GDFName(dbReference<DbName>()), true}};
    for (const auto& v : validity)
        EXPECT_EQ(v.name.IsValid(), v.valid);

    // The counter starts here, so the assertion expected below comes from asking a text name for
    // its record. The same question to r1 is legitimate and leaves the count at 0.
    Asserts a;
    EXPECT_EQ(r1.GetNameRef(), n1);
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_TRUE(t.GetNameRef().isNull());
    EXPECT_EQ(a.Count(), 1u);
    // The number is the source line of the assertion in the named unit. Adding or removing lines
    // above that assertion means adapting the number here, as in the other checks of this kind.
    EXPECT_EQ(Asserts::Last(), Asserts::Text("GDFName", 101));

    // r2 is already loaded when it is copied, and the copy still gives the text. Assigning r1 over
    // a default name must carry over the by-reference state and the record as well.
    GDFName copy(r2), assigned;
    assigned = r1;
    EXPECT_STREQ(copy.GetText(), "Hauptstrasse");
    EXPECT_TRUE(assigned.IsByReference());
    EXPECT_EQ(assigned.GetNameRef(), n1);
}

TEST_F(OfficialCodeTest, HierarchyTextAndLevels)
{
    OfficialCodeHierarchy h;
    h.AppendLevelB(dbReference<DbComplexFeature>(4), GDFName("276", ""));
    h.AppendLevelA(dbReference<DbAreaFeature>(2), GDFName("9162000", ""));
    // Prepending moves the existing levels down: the complex feature goes from 0 to 1 and the area
    // from 1 to 2. The indexes used below refer to the positions after this shift.
    h.PrependVirtualLevel(VirtualAdministrative(44, GDFName("Great Britain", "ENG")), GDFName("9999", ""));
    h.AppendLocalityLevel(dbReference<DbLocality>(3), GDFName("12", ""));
    EXPECT_EQ(Text(h), "9999;276;9162000;12");
    // The locality at index 3 shows as 'V' too, since it answers to IsVirtualLevel. Code that has
    // to tell it from a virtual administrative level must also ask HasLocality.
    EXPECT_EQ(Kinds(h), "VBAV");
    EXPECT_TRUE(h.HasLocality(3));
    EXPECT_EQ(h.GetLocalityRef(3), dbReference<DbLocality>(3));
    EXPECT_EQ(h.GetRefB(1), dbReference<DbComplexFeature>(4));
    EXPECT_EQ(h.GetRefA(2), dbReference<DbAreaFeature>(2));
    uint8_t order = 0;
    GDFName name;
    h.GetVirtualAdministrative(0, order, name);
    EXPECT_EQ(order, 44);
    EXPECT_STREQ(name.GetText(), "Great Britain");
    MrString parent;
    // The parent text is the full text without its last code, so the locality's "12" drops out.
    h.ParentToString(parent);
    EXPECT_EQ(parent.ToLatin1(), "9999;276;9162000");

    // Each of the three calls asks a level for something of another kind: level 1 is a complex
    // feature, level 0 is virtual, and level 1 again is not virtual. Each adds one assertion, and
    // the two reference getters return null.
    Asserts a;
    EXPECT_TRUE(h.GetRefA(1).isNull());
    EXPECT_EQ(Asserts::Last(), Asserts::Text("OfficialCodeHierarchy", 229));
    EXPECT_TRUE(h.GetRefB(0).isNull());
    EXPECT_EQ(Asserts::Last(), Asserts::Text("OfficialCodeHierarchy", 237));
    h.GetVirtualAdministrative(1, order, name);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("OfficialCodeHierarchy", 245));
    EXPECT_EQ(a.Count(), 3u);
}

TEST_F(OfficialCodeTest, ParentTextOfShortHierarchies)
{
    // A parent exists from two levels on: "276;09" gives "276" and "1;2;3" gives "1;2". With one
    // level or none the result is empty and one assertion is raised.
    const struct {
        std::vector<const char*> codes;
        const char* parent;
        uint64_t asserts;
    } cases[] = {{{"276", "09"}, "276", 0}, {{"276"}, "", 1}, {{}, "", 1}, {{"1", "2", "3"}, "1;2", 0}};
    for (const auto& c : cases) {
        OfficialCodeHierarchy h;
        for (const char* code : c.codes)
            h.AppendVirtualLevel(VirtualAdministrative(), GDFName(code, ""));
        Asserts a;
        // The preset text proves that the output is overwritten even when there is no parent. A
        // caller does not get its old content back.
        MrString p("unchanged");
        h.ParentToString(p);
        EXPECT_EQ(p.ToLatin1(), c.parent);
        EXPECT_EQ(a.Count(), c.asserts);
    }
}

TEST_F(OfficialCodeTest, HierarchyEqualityComparesCodesOnly)
{
    // a and b both read "276;9" but differ in level kinds and references. c starts as the first
    // level of a, and d is a with one more level, so the comparison has to notice a difference in
    // depth in both directions.
    OfficialCodeHierarchy a, b, c, d;
    a.AppendLevelB(dbReference<DbComplexFeature>(1), GDFName("276", ""));
    a.AppendLevelA(dbReference<DbAreaFeature>(1), GDFName("9", ""));
    b.AppendVirtualLevel(VirtualAdministrative(), GDFName("276", ""));
    b.AppendLevelB(dbReference<DbComplexFeature>(7), GDFName("9", ""));
    c.AppendLevelB(dbReference<DbComplexFeature>(1), GDFName("276", ""));
    d = a;
    d.AppendLevelA(dbReference<DbAreaFeature>(2), GDFName("1", ""));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    c.AppendLevelA(dbReference<DbAreaFeature>(1), GDFName("09", ""));
    EXPECT_FALSE(a == c); // "9" and "09" differ byte for byte
}

TEST_F(OfficialCodeTest, NullReferencesAreReported)
{
    // Captureless lambdas convert to plain function pointers, which lets one table drive four
    // different methods. The empty braces stand for a null reference of whichever type the method
    // takes.
    const struct {
        void (*call)(OfficialCodeHierarchy&);
        int line;
    } cases[] = {
        {[](OfficialCodeHierarchy& h) { h.PrependLevelA({}, GDFName("1", "")); }, 104},
        {[](OfficialCodeHierarchy& h) { h.PrependLevelB({}, GDFName("1", "")); }, 117},
        {[](OfficialCodeHierarchy& h) { h.AppendLevelA({}, GDFName("1", "")); }, 56},
        {[](OfficialCodeHierarchy& h) { h.AppendLevelB({}, GDFName("1", "")); }, 69},
    };
    for (const auto& c : cases) {
        OfficialCodeHierarchy h;
        Asserts a;
        c.call(h);
        EXPECT_EQ(a.Count(), 1u);
        EXPECT_EQ(Asserts::Last(), Asserts::Text("OfficialCodeHierarchy", c.line));
        // The level is added in spite of the null reference, so a caller that ignores the
        // assertion ends up with a level that has a code but no feature.
        EXPECT_EQ(h.GetLevelCount(), 1);
    }
}

TEST_F(OfficialCodeTest, ReadersTakeExactTypeCodesInOrder)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    auto on = b.Name("Muenchen", "GER");
    // "O" is a prefix of "OC", and "OC" is a prefix of "OCX". A reader that compared only the
    // beginning of a type code would collect 12 or 13 among the values of "OC".
    auto a1 = b.Attribute({GDFBuilder::IntField("OC", 11), GDFBuilder::IntField("O", 12),
                           GDFBuilder::IntField("OCX", 13), GDFBuilder::TextField("XY", "alpha")});
    auto a2 = b.Attribute(
        {GDFBuilder::NameField("ON", on), GDFBuilder::IntField("OC", 21), GDFBuilder::TextField("XY", "beta")});
    Use(b);
    SegmentedAttributeReaderInt codes("OC");
    SegmentedAttributeReaderInt prefix("O");
    // The text and name readers put their results into these arrays, so the arrays are declared
    // first and outlive the readers. The integer readers keep their values themselves.
    VyArrayExtL<GDFName> texts, names;
    SegmentedAttributeReaderText xy("XY", texts);
    SegmentedAttributeReaderName official("ON", 99, names);
    VyArrayExtL<SegmentedAttributeReader*> readers;
    readers.Add(&codes);
    readers.Add(&prefix);
    readers.Add(&xy);
    readers.Add(&official);
    // One pass serves the four readers. Values arrive in the order of the attributes passed in,
    // hence 11 from a1 before 21 from a2.
    DBHelper::ReadSegmentedAttributes({a1, a2}, readers);
    ASSERT_EQ(codes.GetValues().GetSize(), 2);
    EXPECT_EQ(codes.GetValues()[0], 11);
    EXPECT_EQ(codes.GetValues()[1], 21);
    ASSERT_EQ(prefix.GetValues().GetSize(), 1);
    EXPECT_EQ(prefix.GetValues()[0], 12);
    ASSERT_EQ(texts.GetSize(), 2);
    EXPECT_STREQ(texts[0].GetText(), "alpha");
    EXPECT_STREQ(texts[1].GetText(), "beta");
    EXPECT_FALSE(texts[0].IsByReference());
    ASSERT_EQ(names.GetSize(), 1);
    // A name field stays a reference to its record, while a text field becomes a name with a text
    // of its own, as checked for texts[0].
    EXPECT_TRUE(names[0].IsByReference());
    EXPECT_EQ(names[0].GetNameRef(), on);
    EXPECT_STREQ(names[0].GetText(), "Muenchen");

    VyArrayExtL<GDFName> officialNames;
    DBHelper::GetOfficialNames({a1, a2}, officialNames);
    ASSERT_EQ(officialNames.GetSize(), 1);
    EXPECT_STREQ(officialNames[0].GetLanguageCode(), "GER");
}

TEST_F(OfficialCodeTest, OfficialCodeFromAttributes)
{
    GDFBuilder b(GDFBuilder::Navteq);
    auto one = b.OfficialCode(276);
    auto two = b.OfficialCode(40);
    auto none = b.Attribute({GDFBuilder::IntField("ZZ", 5)});
    Use(b);
    // One code is taken as it is; two codes give 0, since neither is preferred; no code falls back
    // to the oid. The negative flag sets bit 31 on whatever results: 276 is 0x114 and becomes
    // 0x80000114, and oid 8 becomes 0x80000008. An oid of 0 cannot replace a code and raises an
    // assertion.
    const struct {
        SegAttributeRefs attributes;
        bool negative;
        oid_t oid;
        int32_t code;
        uint64_t asserts;
        bool logged;
    } cases[] = {
        {{one}, false, 8, 276, 0, false},    {{one}, true, 8, int32_t(0x80000114u), 0, false},
        {{one, two}, false, 8, 0, 0, false}, {{one, two}, true, 8, int32_t(0x80000000u), 0, false},
        {{none}, false, 8, 8, 0, true},      {{}, true, 8, int32_t(0x80000008u), 0, true},
        {{none}, false, 0, 0, 1, true},
    };
    for (const auto& c : cases) {
        AllLog log;
        Asserts a;
        EXPECT_EQ(DBHelper::GetOfficialCode(c.attributes, c.negative, c.oid), c.code);
        EXPECT_EQ(a.Count(), c.asserts);
        const std::string line =
            "Error: Area with oid=" + std::to_string(c.oid) + " has no official code. Using oid instead!";
        // The message belongs to the oid fallback. Two competing codes also give no usable code,
        // but they return 0 without this line.
        EXPECT_EQ(log.Contains(line), c.logged) << c.code;
    }
}

// A small administrative tree of two countries:
//   DEU (276) > district Oberbayern (9) > order-8 Muenchen (9162000) < built-up Schwabing (5)
//                                       > order-8 Freising (9178000)
//             > district Schwaben (7)   > order-8 Augsburg (9761000)
//   AUT (40)  > order-8 Salzburg (50101)
//   GBR (826) > order-8 York (1), GBR (827) > order-8 Leeds (2): two country features of one ISO code
struct AdminTree {
    // Builds from the bottom up, because a complex feature takes references to its parts: areas
    // first, then districts, then countries. Salzburg, York and Leeds are put directly into a
    // country, which gives chains without a district level.
    explicit AdminTree(GDFBuilder& b)
    {
        muenchen = b.Area(1119, {}, {b.OfficialCode(9162000)});
        freising = b.Area(1119, {}, {b.OfficialCode(9178000)});
        augsburg = b.Area(1119, {}, {b.OfficialCode(9761000)});
        salzburg = b.Area(1119, {}, {b.OfficialCode(50101)});
        york = b.Area(1119, {}, {b.OfficialCode(1)});
        leeds = b.Area(1119, {}, {b.OfficialCode(2)});
        schwabing = b.Area(3110, {}, {b.OfficialCode(5)});
        // The built-up area is not a part of any complex feature. This relationship is its sole
        // link upwards, so its path to the country leads through Muenchen.
        b.Relationship(1007, {GDFBuilder::Part(schwabing), GDFBuilder::Part(muenchen)});
        oberbayern = b.Complex(1112, {GDFBuilder::Part(muenchen), GDFBuilder::Part(freising)}, {b.OfficialCode(9)});
        schwaben = b.Complex(1112, {GDFBuilder::Part(augsburg)}, {b.OfficialCode(7)});
        deu = b.Complex(1111, {GDFBuilder::Part(oberbayern), GDFBuilder::Part(schwaben)}, {b.OfficialCode(276)}, "DEU");
        aut = b.Complex(1111, {GDFBuilder::Part(salzburg)}, {b.OfficialCode(40)}, "AUT");
        england = b.Complex(1111, {GDFBuilder::Part(york)}, {b.OfficialCode(826)}, "GBR");
        scotland = b.Complex(1111, {GDFBuilder::Part(leeds)}, {b.OfficialCode(827)}, "GBR");
    }
    // A named area (code 77) related to order-8 areas directly (1009) and through built-up areas (1018).
    static dbReference<DbAreaFeature> Named(GDFBuilder& b, const std::vector<dbReference<DbAreaFeature>>& order8,
                                            const std::vector<dbReference<DbAreaFeature>>& builtUp = {})
    {
        auto named = b.Area(3120, {}, {b.OfficialCode(77)});
        // Every area gets a relationship of its own instead of one relationship with many parts,
        // so the code under test has to gather areas across several relationships.
        for (const auto& a : order8)
            b.Relationship(1009, {GDFBuilder::Part(named), GDFBuilder::Part(a)});
        for (const auto& a : builtUp)
            b.Relationship(1018, {GDFBuilder::Part(named), GDFBuilder::Part(a)});
        return named;
    }
    dbReference<DbAreaFeature> muenchen, freising, augsburg, salzburg, york, leeds, schwabing;
    dbReference<DbComplexFeature> oberbayern, schwaben, deu, aut, england, scotland;
};

TEST_F(OfficialCodeTest, HierarchiesOfOrder8AndBuiltUpAreas)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    AdminTree t(b);
    Use(b);
    // Schwabing shows the longest walk: built-up area 5, order-8 area 9162000, district 9, country
    // 276, written top first as "276;9;9162000;5". York has no district, but its GBR country gets
    // the virtual level 9999 above it.
    const struct {
        dbReference<DbAreaFeature> area;
        const char* text;
        const char* kinds;
    } cases[] = {
        {t.muenchen, "276;9;9162000", "BBA"},
        {t.schwabing, "276;9;9162000;5", "BBAA"},
        {t.salzburg, "40;50101", "BA"},
        {t.york, "9999;826;1", "VBA"},
    };
    for (const auto& c : cases) {
        Asserts a;
        OfficialCodeHierarchy h;
        EXPECT_TRUE(DBHelper::BuildOfficialCodeHierarchy(c.area, h));
        EXPECT_EQ(Text(h), c.text);
        EXPECT_EQ(Kinds(h), c.kinds);
        EXPECT_EQ(a.Count(), 0u);
    }
    OfficialCodeHierarchy h;
    DBHelper::BuildOfficialCodeHierarchy(t.schwabing, h);
    // The codes alone do not prove which features stand behind the levels, so the references are
    // compared as well.
    EXPECT_EQ(h.GetRefB(0), t.deu);
    EXPECT_EQ(h.GetRefB(1), t.oberbayern);
    EXPECT_EQ(h.GetRefA(2), t.muenchen);
    EXPECT_EQ(h.GetRefA(3), t.schwabing);
    OfficialCodeHierarchy gb;
    DBHelper::BuildOfficialCodeHierarchy(t.york, gb);
    uint8_t order = 0;
    GDFName name;
    gb.GetVirtualAdministrative(0, order, name);
    EXPECT_EQ(order, 44);
    EXPECT_STREQ(name.GetText(), "Great Britain");
    EXPECT_STREQ(name.GetLanguageCode(), "ENG");
}

TEST_F(OfficialCodeTest, NamedAreasHangBelowTheDeepestCommonLevel)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    AdminTree t(b);
    // With one related area the parent is the district above it, not the city itself: the result
    // is "276;9" plus the own code, without 9162000.
    auto inOneCity = AdminTree::Named(b, {t.muenchen});
    // Freising is related directly, Schwabing by way of Muenchen. Both lead to district 9, so the
    // two kinds of relationship are weighed together.
    auto inOneDistrict = AdminTree::Named(b, {t.freising}, {t.schwabing});
    // The districts 9 and 7 differ, so the common level moves up to country 276.
    auto inOneCountry = AdminTree::Named(b, {t.muenchen, t.augsburg});
    // The country features 826 and 827 differ too, and what is left in common is the virtual level
    // 9999.
    auto inGreatBritain = AdminTree::Named(b, {t.york, t.leeds});
    // The same area related twice agrees with itself and must not push the parent above district
    // 7.
    auto twice = AdminTree::Named(b, {t.augsburg, t.augsburg});
    Use(b);
    // Codes are printed as signed numbers, so the value is -2147483648 + 77.
    const char* negative77 = "-2147483571"; // 77 with bit 31 set
    const struct {
        dbReference<DbAreaFeature> area;
        std::string text;
        const char* kinds;
    } cases[] = {
        {inOneCity, std::string("276;9;") + negative77, "BBA"},
        {inOneDistrict, std::string("276;9;") + negative77, "BBA"},
        {inOneCountry, std::string("276;") + negative77, "BA"},
        {inGreatBritain, std::string("9999;") + negative77, "VA"},
        {twice, std::string("276;7;") + negative77, "BBA"},
    };
    for (const auto& c : cases) {
        Asserts a;
        OfficialCodeHierarchy h;
        EXPECT_TRUE(DBHelper::BuildOfficialCodeHierarchy(c.area, h)) << c.text;
        EXPECT_EQ(Text(h), c.text);
        EXPECT_EQ(Kinds(h), c.kinds) << c.text;
        EXPECT_EQ(a.Count(), 0u) << c.text;
    }
}

TEST_F(OfficialCodeTest, FindNamedAreaParentLeavesOutputsWithoutAgreement)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    AdminTree t(b);
    // Muenchen lies in DEU and Salzburg in AUT, and no virtual level joins the two, so there is no
    // common parent.
    auto across = AdminTree::Named(b, {t.muenchen, t.salzburg});
    Use(b);
    DbAreaFeature named;
    ASSERT_TRUE(load(across, named));
    // The three outputs start with recognisable values. Without agreement they must come back
    // untouched, so a caller has to initialise them before the call.
    dbReference<DbComplexFeature> parent(99);
    VirtualAdministrative admin(5, GDFName("keep", ""));
    bool stop = true;
    DBHelper::FindNamedAreaParent(named, parent, admin, stop);
    EXPECT_EQ(parent, dbReference<DbComplexFeature>(99));
    EXPECT_TRUE(stop);
    EXPECT_EQ(admin.m_order, 5);

    OfficialCodeHierarchy h;
    // The result is false, yet the hierarchy is not empty: the area's own level was added before
    // the search for a parent failed.
    EXPECT_FALSE(DBHelper::BuildOfficialCodeHierarchy(across, h));
    EXPECT_EQ(Text(h), "-2147483571");
}

TEST_F(OfficialCodeTest, BrokenChainsEndTheWalk)
{
    GDFBuilder b(GDFBuilder::Navteq);
    auto region = b.Area(1112, {}, {b.OfficialCode(3)});
    auto loneBuiltUp = b.Area(3110, {}, {b.OfficialCode(4)});
    auto loneOrder8 = b.Area(1119, {}, {b.OfficialCode(6)});
    auto loneNamed = b.Area(3120, {}, {b.OfficialCode(8)});
    auto cyclic = b.Area(1119, {}, {b.OfficialCode(10)});
    auto c1 = b.Complex(1112, {GDFBuilder::Part(cyclic)}, {b.OfficialCode(11)});
    auto c2 = b.Complex(1112, {GDFBuilder::Part(c1)}, {b.OfficialCode(12)});
    // Complex() takes parts that already exist, so it cannot close a loop. The use of c1 in c2 is
    // there already; this entry adds the opposite one by hand.
    DbComplexFeatureUse back;
    back.m_featureClassCode = 1112;
    back.m_complexFeature = c1;
    b.EditComplex(c2).m_usedInComplexFeature.push_back(back); // c1 in c2 in c1 ...
    auto notCountry = b.Area(1119, {}, {b.OfficialCode(13)});
    b.Complex(1112, {GDFBuilder::Part(notCountry)}, {b.OfficialCode(14)});
    Use(b);
    // The text shows what was collected before the walk stopped. An area of class 1112 gives no
    // level at all, the lone areas give their own code, and the chain 13, 14 ends below a district
    // without a country. In the cyclic case 10, 11 and 12 appear once each before the loop is
    // noticed. The lone named area prints -2147483648 + 8.
    const struct {
        dbReference<DbAreaFeature> area;
        const char* text;
        int line;
    } cases[] = {
        {region, "", 466},         {loneBuiltUp, "4", 450},    {loneOrder8, "6", 459}, {loneNamed, "-2147483640", 952},
        {cyclic, "12;11;10", 481}, {notCountry, "14;13", 487},
    };
    for (const auto& c : cases) {
        Asserts a;
        OfficialCodeHierarchy h;
        EXPECT_FALSE(DBHelper::BuildOfficialCodeHierarchy(c.area, h)) << c.text;
        EXPECT_EQ(Text(h), c.text);
        // Further assertions may come earlier on the way, so just the last one is pinned to a
        // line.
        EXPECT_GE(a.Count(), 1u);
        EXPECT_EQ(Asserts::Last(), Asserts::Text("DBHelper", c.line)) << c.text;
    }
}

TEST_F(OfficialCodeTest, RelatedAreasByCodeAndClass)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    auto named = b.Area(3120, {});
    auto o1 = b.Area(1119, {}), o2 = b.Area(1119, {}), bu = b.Area(3110, {});
    auto point = b.Point(4120, {b.Node(0, 0)});
    // The point feature takes part in the relationship but is not an area, and must not appear
    // among the order-8 areas.
    b.Relationship(1009, {GDFBuilder::Part(named), GDFBuilder::Part(o1), GDFBuilder::Part(point)});
    b.Relationship(1018, {GDFBuilder::Part(named), GDFBuilder::Part(bu)});
    // A built-up area under code 1009 separates the two filters: the relationship code chooses the
    // relationships, the feature class then chooses the parts. The order-8 query takes o2 and
    // skips bu, and the built-up query with 1009 does the reverse.
    b.Relationship(1009, {GDFBuilder::Part(named), GDFBuilder::Part(o2), GDFBuilder::Part(bu)});
    Use(b);
    DbAreaFeature n;
    ASSERT_TRUE(load(named, n));
    AreaRefArray order8, builtUp, builtUpBy1009;
    DBHelper::GetRelatedOrder8Areas(n.m_usedInRelationship, 1009, order8);
    DBHelper::GetRelatedBuiltUpAreas(n.m_usedInRelationship, 1018, builtUp);
    DBHelper::GetRelatedBuiltUpAreas(n.m_usedInRelationship, 1009, builtUpBy1009);
    // o1 and o2 come in the order of the relationships, and the named area, itself a part of both,
    // is left out.
    ASSERT_EQ(order8.GetSize(), 2);
    EXPECT_EQ(order8[0], o1);
    EXPECT_EQ(order8[1], o2);
    ASSERT_EQ(builtUp.GetSize(), 1);
    EXPECT_EQ(builtUp[0], bu);
    EXPECT_EQ(builtUpBy1009.GetSize(), 1);
}
} // namespace

// The address data of one road element: junction-word abbreviation, name limits, names that
// repeat the additional information, equality of infos and the same-geocoding test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/GeocodingFI/RoadElemGeocodingInfoFI.h"
#include "Platform/Platform.h"
#include "tests/common/AssertionCount.h"
#include "tests/common/NamesOnlyLineProxy.h"
#include "tests/gdf_builder/GDFBuilder.h"

namespace {

// A line proxy whose names, route numbers, paths and order-8 areas the test sets; the record
// fields come from the GDF database.
class ScriptedLineProxy : public NamesOnlyLineProxy {
public:
    // Each name and route getter goes through Loaded, so the base's Load() runs before the test's
    // list is handed out by reference.
    VyArrayExtL<GDFName>& GetOfficialNames() override { return Loaded(official); }
    VyArrayExtL<GDFName>& GetAlternateNames() override { return Loaded(alternate); }
    VyArrayExtL<RouteNumber>& GetRouteNumbers() override { return Loaded(routes); }
    // Appends to the caller's list and counts the call, so a test can prove whether the code under
    // test asked for paths at all. The flag is written only when it is nonzero; otherwise the
    // caller's own starting value stays.
    void GetSmallestUnitPaths(VyArray<SmallestUnitPathFIPtr>& out, uint32_t& northAmerican) override
    {
        ++pathCalls;
        for (const SmallestUnitPathFIPtr& p : paths)
            out.Add(p);
        if (northAmericanFlag != 0)
            northAmerican = northAmericanFlag;
    }
    void GetOrder8Areas(VyArray<AdministrativeContainerFIPtr>& out) override
    {
        for (const AdministrativeContainerFIPtr& a : order8)
            out.Add(a);
    }

    VyArrayExtL<GDFName> official, alternate;
    VyArrayExtL<RouteNumber> routes;
    VyArray<SmallestUnitPathFIPtr> paths;
    uint32_t northAmericanFlag = 0;
    VyArray<AdministrativeContainerFIPtr> order8;
    // Adds up over the proxy's whole life, so a second info built from the same proxy is measured
    // against the count the first one left.
    int pathCalls = 0;

private:
    template <class A> A& Loaded(A& a)
    {
        Load();
        return a;
    }
};

// A path whose containers are the areas given by object id (level 3 always present).
class TestPath : public SmallestUnitPathFI {
public:
    // Only the second and fourth containers can be set. A level1 of 0 stands for "no such
    // container" and gives a null pointer, so 0 can't be used as an area id here.
    TestPath(oid_t level3, oid_t level1)
        : SmallestUnitPathFI(AdministrativeContainerFIPtr(), Area(level3), AdministrativeContainerFIPtr(),
                             level1 == 0 ? AdministrativeContainerFIPtr() : Area(level1))
    {
    }
    void GetOfficialCodeHierarchy(OfficialCodeHierarchy&) const override {}
    // Makes a new container on each call. Two areas with the same id are therefore different
    // objects, and tests that expect them to match rely on a comparison by content, not by
    // pointer.
    static AdministrativeContainerFIPtr Area(oid_t oid)
    {
        return AdministrativeContainerFIPtr(new AdministrativeContainerFI(dbReference<DbAreaFeature>(oid)));
    }
};

SmallestUnitPathFIPtr Path(oid_t level3, oid_t level1 = 0)
{
    return SmallestUnitPathFIPtr(new TestPath(level3, level1));
}

// Latin-1 keeps an umlaut as a single byte, so results can be compared with literals such as
// "S\xFC" followed by "d".
std::vector<std::string> Texts(VyArray<GDFName>& names)
{
    std::vector<std::string> out;
    for (GDFName& n : names)
        out.push_back(n.Text().ToLatin1());
    return out;
}

TEST(AbbreviateJunctionWords, TheFourWordsInOrder)
{
    // Matching ignores case and also works inside a word: "Gas.werk" contains "as." and becomes
    // "GASwerk", while "A.S." has no match and stays. In "Anschlussstelle. Nord" the long word
    // goes first, giving "AS. Nord", and then "as." is replaced, giving "AS Nord". The literal
    // with \xFC is split because the "d" after it would otherwise be read as another hex digit.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Autobahnkreuz Nord", "AK Nord"},
        {"Anschlussstelle Mitte", "AS Mitte"},
        {"AS. Mitte", "AS Mitte"},
        {"Gas.werk", "GASwerk"},
        {"gAs.werk", "gASwerk"},
        {"ANSCHLUSSSTELLEN", "ASN"},
        {"Autobahndreieck S\xFC"
         "d",
         "AD S\xFC"
         "d"},
        {"AUTOBAHNKREUZ", "AK"},
        // The first step leaves "AS." for the second one.
        {"Anschlussstelle. Nord", "AS Nord"},
        {"Kreuzautobahnkreuzung", "KreuzAKung"},
        {"Anschlussstelle Autobahnkreuz", "AS AK"},
        {"Hauptstrasse", "Hauptstrasse"},
        {"", ""},
        {"Anschlussstell", "Anschlussstell"},
        {"A.S.", "A.S."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // The text is changed in place, so the language code and the extra value 7 are set here to
        // show that both survive the replacement.
        GDFName name(c.in, "GER", 7);
        RoadElemGeocodingInfoFI::AbbreviateJunctionWords(name);
        EXPECT_EQ(name.Text().ToLatin1(), c.out);
        EXPECT_EQ(name.LanguageCode().ToLatin1(), "GER");
        EXPECT_EQ(name.GetExtraValue(), 7u);
    }
}

TEST(AbbreviateJunctionWords, NamesOfAnyLength)
{
    // The input has 1500 + 14 + 1500 + 3 = 3017 characters, with one match in the middle and one
    // at the very end. A fixed buffer shorter than that would lose the tail. The filler "x" can't
    // form a match of its own.
    const std::string head(1500, 'x');
    GDFName name((head + "Autobahnkreuz " + head + "as.").c_str(), "GER");
    RoadElemGeocodingInfoFI::AbbreviateJunctionWords(name);
    EXPECT_EQ(name.Text().ToLatin1(), head + "AK " + head + "AS");
}

class RoadGeocodingInfoTest : public ::testing::Test {
protected:
    RoadGeocodingInfoTest() : b(GDFBuilder::TeleAtlas) {}
    void SetUp() override
    {
        // Lets a failed assertion in the code under test be recorded instead of ending the run;
        // the test with seventeen route numbers triggers one on purpose and counts it.
        SetAssertionAbort(false);
        // The test's name is part of the file name, so tests of this fixture don't share a
        // database file. A file left by an earlier run is removed before the new one is written.
        path = ::testing::TempDir() + "qvf_geoinfo_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               ".gdf";
        std::remove(path.c_str());
    }
    void TearDown() override
    {
        // Closes the database before its file is deleted, and only if Open got to its end. The
        // tick source is reset here too, so a stepping clock can't leak into the next test.
        if (opened)
            ProDatabase::GDF().close();
        std::remove(path.c_str());
        Platform::SetTickSource(nullptr);
    }
    // A road element of its own topology, of the country, with the additional-info names.
    dbReference<DbLineFeature> Road(const std::string& country, const std::vector<std::string>& info = {})
    {
        auto n1 = b.Node(x, 0), n2 = b.Node(x + 100, 0);
        // Moves the next road 1000 units on, so the first lies at 0 to 100 and the second at 1000
        // to 1100. They share no node, which keeps their topologies apart.
        x += 1000;
        auto e = b.Edge(n1, n2);
        auto line = b.Line(4110, {{e, 0}}, b.Point(4120, {n1}), b.Point(4120, {n2}));
        // Changes the record inside the builder. This has an effect on the database only before
        // Open, which writes the builder's content to the file.
        DbLineFeature& rec = b.EditLine(line);
        rec.m_isoCountryCode = country;
        for (const std::string& text : info)
            rec.m_generalAttributes.m_additionalInfo.push_back(b.Name(text, "GER"));
        return line;
    }
    void Open()
    {
        // Writes everything built so far and opens it read-only, so each Road a test needs has to
        // be created before this call. The flag is set last: if opening fails, the assertion
        // leaves the method early and TearDown doesn't close anything.
        b.WriteFile(path);
        ASSERT_TRUE(ProDatabase::GDF().open(path, dbReadOnly));
        ProDatabase::GDF().BindRecordClasses();
        opened = true;
    }
    static void Go(ScriptedLineProxy& p, const dbReference<DbLineFeature>& line)
    {
        // Clears what the proxy has cached before the cursor moves, so no data of a previous line
        // is used for the new one. A null result from at() means the record wasn't found and fails
        // the test.
        p.ResetCache();
        ASSERT_NE(p.m_cursor.at(line), nullptr);
    }
    // The language is fixed to "GER", the same as that of the additional-info names from Road.
    // Since the language takes part in the comparison, a test that needs another one adds its
    // names directly.
    static void AddNames(VyArrayExtL<GDFName>& to, const std::vector<std::string>& texts)
    {
        for (const std::string& t : texts)
            to.Add(GDFName(t.c_str(), "GER"));
    }

    GDFBuilder b;
    std::string path;
    bool opened = false;
    int32_t x = 0;
};

TEST_F(RoadGeocodingInfoTest, FieldsOfOneRoadElement)
{
    auto line = Road("DEU", {"Messe", "Flughafen"});
    Open();
    ScriptedLineProxy p;
    Go(p, line);
    AddNames(p.official, {"Autobahnkreuz Nord"});
    AddNames(p.alternate, {"Anschlussstelle Mitte", "Ringstrasse"});
    p.routes.Add(RouteNumber(1, GDFName("A9", "")));
    p.paths.Add(Path(16));
    p.northAmericanFlag = 1;

    // With false as the second argument the info asks the proxy for its paths and its North
    // American flag.
    RoadElemGeocodingInfoFI info(p, false);
    EXPECT_EQ(Texts(info.m_officialNames), (std::vector<std::string>{"AK Nord"}));
    EXPECT_EQ(Texts(info.m_alternateNames), (std::vector<std::string>{"AS Mitte", "Ringstrasse"}));
    EXPECT_EQ(Texts(info.m_additionalInfoNames), (std::vector<std::string>{"Messe", "Flughafen"}));
    EXPECT_EQ(info.m_additionalInfoNames[1].LanguageCode().ToLatin1(), "GER");
    EXPECT_EQ(info.m_country.Text().ToLatin1(), "DEU");
    EXPECT_TRUE(info.m_country.LanguageCode().IsEmpty());
    EXPECT_TRUE(info.m_exitNumber.Text().IsEmpty());
    ASSERT_EQ(info.m_routeNumbers.GetSize(), 1);
    EXPECT_EQ(info.m_routeNumbers[0].m_number.Text().ToLatin1(), "A9");
    ASSERT_EQ(info.m_smallestUnitPaths.GetSize(), 1);
    // Compares raw pointers: the info holds the very path object the proxy handed out, not a copy
    // of it.
    EXPECT_EQ(info.m_smallestUnitPaths[0].Get(), p.paths[0].Get());
    EXPECT_EQ(info.m_northAmerican, 1u);
    EXPECT_EQ(p.pathCalls, 1);

    // With true the paths are not requested at all. The count stays at 1 from the first info, and
    // the flag stays 0 although the proxy would deliver 1.
    RoadElemGeocodingInfoFI skipped(p, true);
    EXPECT_EQ(skipped.m_smallestUnitPaths.GetSize(), 0);
    EXPECT_EQ(skipped.m_northAmerican, 0u);
    EXPECT_EQ(p.pathCalls, 1);

    // Starts from an empty info to show that assignment fills it completely enough for IsEqual,
    // with names, route number and path in place.
    RoadElemGeocodingInfoFI copy;
    EXPECT_EQ(copy.m_officialNames.GetSize(), 0);
    copy = info;
    EXPECT_TRUE(copy.IsEqual(info));
    EXPECT_EQ(Texts(copy.m_alternateNames), (std::vector<std::string>{"AS Mitte", "Ringstrasse"}));
}

TEST_F(RoadGeocodingInfoTest, OfficialNamesThatRepeatTheAdditionalInformation)
{
    // One official name that equals an additional-info name in text, case and language is enough
    // to drop the whole official list, wherever it stands. The comparison comes after the
    // abbreviation: "Anschlussstelle Mitte" turns into "AS Mitte", matches the info and goes.
    const struct {
        const char* what;
        std::vector<std::string> official;
        const char* officialLanguage;
        std::vector<std::string> info;
        std::vector<std::string> kept;
    } cases[] = {
        {"the only official name", {"Messe"}, "GER", {"Messe"}, {}},
        {"the last of two: all go", {"Hauptstrasse", "Messe"}, "GER", {"Flughafen", "Messe"}, {}},
        {"the first of two: all go", {"Messe", "Hauptstrasse"}, "GER", {"Messe"}, {}},
        {"compared after the abbreviation", {"Anschlussstelle Mitte"}, "GER", {"AS Mitte"}, {}},
        {"case counts", {"MESSE"}, "GER", {"Messe"}, {"MESSE"}},
        {"language counts", {"Messe"}, "ENG", {"Messe"}, {"Messe"}},
        {"no additional information", {"Messe"}, "GER", {}, {"Messe"}},
    };
    // All roads are created first because the database file is written once, in Open; the loop
    // below then uses one road per case.
    std::vector<dbReference<DbLineFeature>> lines;
    for (const auto& c : cases)
        lines.push_back(Road("DEU", c.info));
    Open();
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        ScriptedLineProxy p;
        Go(p, lines[i]);
        for (const std::string& t : cases[i].official)
            p.official.Add(GDFName(t.c_str(), cases[i].officialLanguage));
        // The alternate name equals the additional information in several cases, yet it has to be
        // kept in each of them: the rule touches official names only.
        AddNames(p.alternate, {"Messe"});
        RoadElemGeocodingInfoFI info(p, true);
        EXPECT_EQ(Texts(info.m_officialNames), cases[i].kept);
        EXPECT_EQ(Texts(info.m_alternateNames), (std::vector<std::string>{"Messe"}));
    }
}

TEST_F(RoadGeocodingInfoTest, SeventeenNamesAreCutToSixteenWithOneWarning)
{
    auto line = Road("DEU");
    Open();
    ScriptedLineProxy p;
    Go(p, line);
    std::vector<std::string> seventeen;
    for (int i = 1; i <= 17; ++i)
        seventeen.push_back("N" + std::to_string(i));
    // Holds N1 to N16, so the cut is expected to drop the last name and keep the order. It also
    // serves as the alternate list, which sits exactly at the limit and must not cause a warning.
    const std::vector<std::string> sixteen(seventeen.begin(), seventeen.end() - 1);
    AddNames(p.official, seventeen);
    AddNames(p.alternate, sixteen);
    for (int i = 0; i < 17; ++i)
        p.routes.Add(RouteNumber(1, GDFName(("B" + std::to_string(i)).c_str(), "")));
    // Both collectors are created right before the info, so the counts below cover its
    // construction and not the setup. The id in the warnings is 1 * 4294967296 + 1, with the
    // section in the upper 32 bits and the line feature in the lower.
    AllLog log;
    Asserts asserts;
    RoadElemGeocodingInfoFI info(p, true);
    EXPECT_EQ(Texts(info.m_officialNames), sixteen);
    EXPECT_EQ(Texts(info.m_alternateNames), sixteen);
    // Line feature 1 of section 1.
    EXPECT_EQ(log.Count("Warning: LF 4294967297 has 17 official names. Truncated to 16!"), 1);
    EXPECT_TRUE(log.StartingWith("Warning: LF 4294967297 has 16 alternate").empty());
    // Too many route numbers are only reported.
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("RoadElemGeocodingInfoFI", 92));
    // Unlike names, route numbers are not cut: all 17 stay in the info.
    EXPECT_EQ(info.m_routeNumbers.GetSize(), 17);

    // Without official names and route numbers, only the alternate list can exceed a limit. It
    // still holds its 16 names, so the two added next make the 18 that the warning reports.
    p.official.RemoveAll();
    p.routes.RemoveAll();
    AddNames(p.alternate, {"N16", "N17"});
    log.Clear();
    RoadElemGeocodingInfoFI alternates(p, true);
    EXPECT_EQ(alternates.m_alternateNames.GetSize(), 16);
    EXPECT_EQ(log.Count("Warning: LF 4294967297 has 18 alternate names. Truncated to 16!"), 1);
}

uint32_t g_tick = 0;
uint32_t g_step = 0;
// A clock that moves on by g_step at each reading, so two successive readings differ by exactly
// that step. The counter is not reset between cases, which doesn't matter because only the
// difference is measured.
uint32_t SteppingTicks()
{
    g_tick += g_step;
    return g_tick;
}

TEST_F(RoadGeocodingInfoTest, SlowInfosAreLogged)
{
    auto line = Road("DEU");
    Open();
    ScriptedLineProxy p;
    Go(p, line);
    // The limit is exclusive: 1000 ms is still silent and 1001 ms is logged. The exact "1001 ms"
    // in the text also shows that the constructor's start and end readings are one step apart, so
    // an extra reading between them would break this test.
    const struct {
        uint32_t step;
        bool logged;
    } cases[] = {{1000, false}, {1001, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        AllLog log;
        g_step = c.step;
        // The stepping clock is active only while the info is built, which keeps the other calls
        // in the loop from advancing it.
        Platform::SetTickSource(&SteppingTicks);
        RoadElemGeocodingInfoFI info(p, true);
        Platform::SetTickSource(nullptr);
        EXPECT_EQ(log.Contains("RoadElemGeocodingInfo took 1001 ms"), c.logged);
        // The prefix check also rules out a message with some other duration, which the exact text
        // above would miss in the 1000 ms case.
        EXPECT_EQ(log.HasPrefix("RoadElemGeocodingInfo took"), c.logged);
    }
}

TEST_F(RoadGeocodingInfoTest, EqualInfosNeedEqualPathsEverywhere)
{
    auto line = Road("DEU");
    Open();
    // Each path of one info has to equal each path of the other. For {16, 32} against {16, 32} the
    // pair 16 and 32 already fails, so the infos are unequal, while {16, 16} against {16, 16}
    // passes. The counts must agree as well: 16 against {16, 16} has only equal pairs and is still
    // unequal.
    const struct {
        const char* what;
        std::vector<std::pair<oid_t, oid_t>> a, b;
        uint32_t flagA, flagB;
        bool equal;
    } cases[] = {
        {"no paths", {}, {}, 0, 0, true},
        {"one equal path", {{16, 32}}, {{16, 32}}, 0, 0, true},
        {"one path each, other level 1", {{16, 32}}, {{16, 48}}, 0, 0, false},
        {"two equal paths each", {{16, 0}, {16, 0}}, {{16, 0}, {16, 0}}, 0, 0, true},
        {"two distinct paths never equal", {{16, 0}, {32, 0}}, {{16, 0}, {32, 0}}, 0, 0, false},
        {"path counts differ", {{16, 0}}, {{16, 0}, {16, 0}}, 0, 0, false},
        {"flag differs", {{16, 0}}, {{16, 0}}, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedLineProxy pa, pb;
        // Both proxies stand on the same road, so country and additional information agree and
        // only the paths and the flag can decide the result.
        Go(pa, line);
        Go(pb, line);
        for (const auto& x : c.a)
            pa.paths.Add(Path(x.first, x.second));
        for (const auto& x : c.b)
            pb.paths.Add(Path(x.first, x.second));
        pa.northAmericanFlag = c.flagA;
        pb.northAmericanFlag = c.flagB;
        RoadElemGeocodingInfoFI a(pa, false), b(pb, false);
        // Checked in both directions, since the result must not depend on which info is asked.
        EXPECT_EQ(a.IsEqual(b), c.equal);
        EXPECT_EQ(b.IsEqual(a), c.equal);
    }
}

TEST_F(RoadGeocodingInfoTest, SameGeocoding)
{
    // Two records with equal content, so a match in the table comes from comparing the data and
    // not from both sides being the same line.
    auto deuMesse = Road("DEU", {"Messe"});
    auto deuMesse2 = Road("DEU", {"Messe"});
    auto deuFlughafen = Road("DEU", {"Flughafen"});
    auto aut = Road("AUT", {"Messe"});
    Open();
    // The table fills this by position: line, official names, alternate names, route numbers,
    // order-8 areas. Changing the member order would silently swap the string lists.
    struct Side {
        dbReference<DbLineFeature> line;
        std::vector<std::string> official, alternate, routes;
        std::vector<oid_t> order8;
    };
    // Order-8 areas matter only when there is an official or alternate name: "Hauptstrasse" with
    // area 16 against area 32 is different, but two nameless roads with "A9" and the same areas 16
    // and 32 are the same. Areas are compared without regard to order, names with regard to it.
    const struct {
        const char* what;
        Side a, b;
        bool same;
    } cases[] = {
        {"equal names, equal order-8 areas in another order",
         {deuMesse, {"Hauptstrasse"}, {}, {}, {16, 32}},
         {deuMesse2, {"Hauptstrasse"}, {}, {}, {32, 16}},
         true},
        {"equal names, different order-8 areas",
         {deuMesse, {"Hauptstrasse"}, {}, {}, {16}},
         {deuMesse2, {"Hauptstrasse"}, {}, {}, {32}},
         false},
        {"equal names, one list longer",
         {deuMesse, {"Hauptstrasse"}, {}, {}, {16}},
         {deuMesse2, {"Hauptstrasse"}, {}, {}, {16, 32}},
         false},
        {"equal names, one without order-8 areas",
         {deuMesse, {"Hauptstrasse"}, {}, {}, {}},
         {deuMesse2, {"Hauptstrasse"}, {}, {}, {16}},
         false},
        {"equal names, neither with order-8 areas",
         {deuMesse, {"Hauptstrasse"}, {}, {}, {}},
         {deuMesse2, {"Hauptstrasse"}, {}, {}, {}},
         true},
        {"only alternate names, areas differ",
         {deuMesse, {}, {"Ring"}, {}, {16}},
         {deuMesse2, {}, {"Ring"}, {}, {32}},
         false},
        {"nameless, areas differ", {deuMesse, {}, {}, {"A9"}, {16}}, {deuMesse2, {}, {}, {"A9"}, {32}}, true},
        {"nameless, route numbers differ", {deuMesse, {}, {}, {"A9"}, {}}, {deuMesse2, {}, {}, {"A92"}, {}}, false},
        {"nameless, additional information differs", {deuMesse, {}, {}, {}, {}}, {deuFlughafen, {}, {}, {}, {}}, false},
        {"nameless, country differs", {deuMesse, {}, {}, {}, {}}, {aut, {}, {}, {}, {}}, false},
        {"official names differ", {deuMesse, {"Hauptstrasse"}, {}, {}, {}}, {deuMesse2, {"Ring"}, {}, {}, {}}, false},
        {"names in another order",
         {deuMesse, {"Hauptstrasse", "Ring"}, {}, {}, {}},
         {deuMesse2, {"Ring", "Hauptstrasse"}, {}, {}, {}},
         false},
        {"alternate names differ", {deuMesse, {}, {"Ring"}, {}, {}}, {deuMesse2, {}, {}, {}, {}}, false},
        {"equal after the abbreviation",
         {deuMesse, {"Autobahnkreuz Nord"}, {}, {}, {}},
         {deuMesse2, {"AK Nord"}, {}, {}, {}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedLineProxy pa, pb;
        const Side* sides[] = {&c.a, &c.b};
        ScriptedLineProxy* proxies[] = {&pa, &pb};
        for (int k = 0; k < 2; ++k) {
            ScriptedLineProxy& p = *proxies[k];
            Go(p, sides[k]->line);
            AddNames(p.official, sides[k]->official);
            AddNames(p.alternate, sides[k]->alternate);
            for (const std::string& r : sides[k]->routes)
                p.routes.Add(RouteNumber(1, GDFName(r.c_str(), "")));
            for (oid_t o : sides[k]->order8)
                p.order8.Add(TestPath::Area(o));
            // Gives both sides a path that could be fetched, so the zero call count below means
            // that the comparison didn't ask, not that there was nothing to get.
            p.paths.Add(Path(16));
        }
        EXPECT_EQ(RoadElemGeocodingInfoFI::IsSameGeocoding(pa, pb), c.same);
        // The paths are never asked for.
        EXPECT_EQ(pa.pathCalls + pb.pathCalls, 0);
    }
}

} // namespace

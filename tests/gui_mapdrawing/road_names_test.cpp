// Names and route numbers of a road element, collected for labels and geocoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QVFCreatorApp/MapDrawing/MapProvider/RoadElemGeocodingInfo.h"
#include "tests/common/LogCapture.h"
#include "tests/gui_mapdrawing/MapDrawingDb.h"

using gui::RoadElemGeocodingInfo;

namespace {

// Checks how names and route numbers of a road element are collected, shortened and limited. Apart
// from this test of the plain text function, each test builds a database with one road, loads it
// and constructs a RoadElemGeocodingInfo, whose constructor does all the collecting. The log or
// assertion counter has to be set up before that construction, because the messages are made
// there. Official names, alternate names and route numbers are each limited to 16. Too many names
// cause a log warning, too many route numbers a report.
TEST(GuiRoadElemNames, JunctionWordsAbbreviated)
{
    // The replacement is plain text work: it needs capitals, drops a dot after the word, and acts
    // on every occurrence. It does not look for word limits, so two words written together become
    // AKAK.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AUTOBAHNKREUZ NUERNBERG", "AK NUERNBERG"},
        {"ANSCHLUSSSTELLE. KASSEL", "AS KASSEL"},
        {"ANSCHLUSSSTELLE KASSEL", "AS KASSEL"},
        {"AUTOBAHNDREIECK HOLLEDAU", "AD HOLLEDAU"},
        {"AS. WEST AS. OST", "AS WEST AS OST"},
        {"Autobahnkreuz Nuernberg", "Autobahnkreuz Nuernberg"},
        {"AUTOBAHNKREUZAUTOBAHNKREUZ", "AKAK"},
        {"HAUPTSTRASSE", "HAUPTSTRASSE"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoadElemGeocodingInfo::AbbreviateJunctionWords(c.first), c.second) << c.first;
}

// The builder is passed in because the attributes and their names have to be made with the same
// one. Road may be called once per builder, since it also hands the database over.
class GuiRoadElemNamesDb : public MapDrawingDbTest {
protected:
    // A road element with the given attributes (the first line of the database: GDF id 1).
    DbLineFeature Road(GDFBuilder& b, const std::vector<dbReference<DbSegmentedAttribute>>& attributes)
    {
        auto e = b.Edge(b.Node(0, 0), b.Node(100, 0));
        auto r = b.Line(4110, {{e, 0}}, {}, {}, attributes);
        Use(b);
        return Load(r);
    }
};

// The two kinds of names are limited separately: the two alternate names are all kept although the
// official ones are already too many. The cut keeps the first 16 in the order they were added.
TEST_F(GuiRoadElemNamesDb, SeventeenOfficialNamesAreCutToSixteen)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    std::vector<dbReference<DbSegmentedAttribute>> attributes;
    for (int i = 1; i <= 17; ++i)
        attributes.push_back(b.OfficialName("NAME" + std::to_string(i), "GER"));
    attributes.push_back(b.Attribute({GDFBuilder::NameField("AN", b.Name("AUTOBAHNKREUZ NORD", "GER"))}));
    attributes.push_back(b.Attribute({GDFBuilder::NameField("AN", b.Name("ANSCHLUSSSTELLE. SUED", "GER"))}));
    const DbLineFeature road = Road(b, attributes);
    LogCapture log;
    RoadElemGeocodingInfo info(road);
    // Combined id of line 1 in section 1: (1 << 32) | 1.
    EXPECT_EQ(log.Count("Warning: LF 4294967297 has 17 official names. Truncated to 16!"), 1);
    // One warning in all, so the alternate names cause none.
    EXPECT_EQ(log.StartingWith("Warning: LF").size(), 1u);
    ASSERT_EQ(info.GetOfficialNames().GetSize(), 16);
    EXPECT_EQ(info.GetOfficialNames()[0].m_text, "NAME1");
    EXPECT_EQ(info.GetOfficialNames()[0].m_second, "GER");
    EXPECT_EQ(info.GetOfficialNames()[15].m_text, "NAME16");
    ASSERT_EQ(info.GetAlternateNames().GetSize(), 2);
    EXPECT_EQ(info.GetAlternateNames()[0].m_text, "AK NORD");
    EXPECT_EQ(info.GetAlternateNames()[1].m_text, "AS SUED");
    EXPECT_EQ(info.GetRouteNumbers().GetSize(), 0) << "no route-number sets";
}

// The same limit from the other side: only alternate names are given, and the list of official
// names must stay empty.
TEST_F(GuiRoadElemNamesDb, SeventeenAlternateNamesAreCutToSixteen)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    std::vector<dbReference<DbSegmentedAttribute>> attributes;
    for (int i = 1; i <= 17; ++i)
        attributes.push_back(b.Attribute({GDFBuilder::NameField("AN", b.Name("ALT" + std::to_string(i), "GER"))}));
    const DbLineFeature road = Road(b, attributes);
    LogCapture log;
    RoadElemGeocodingInfo info(road);
    EXPECT_EQ(log.Count("Warning: LF 4294967297 has 17 alternate names. Truncated to 16!"), 1);
    EXPECT_EQ(info.GetAlternateNames().GetSize(), 16);
    EXPECT_EQ(info.GetOfficialNames().GetSize(), 0);
}

// The largest number that fits. No line starting with "Warning" may appear, whatever it is about.
TEST_F(GuiRoadElemNamesDb, SixteenNamesNeedNoWarning)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    std::vector<dbReference<DbSegmentedAttribute>> attributes;
    for (int i = 1; i <= 16; ++i)
        attributes.push_back(b.OfficialName("NAME" + std::to_string(i), "GER"));
    const DbLineFeature road = Road(b, attributes);
    LogCapture log;
    RoadElemGeocodingInfo info(road);
    EXPECT_TRUE(log.StartingWith("Warning").empty());
    EXPECT_EQ(info.GetOfficialNames().GetSize(), 16);
}

TEST_F(GuiRoadElemNamesDb, RouteNumbersWithTypesFlagsAndCodes)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    // The set is built by hand because it needs a flag and a code as well. A negative type would
    // leave out the type field.
    auto set = [&b](const std::string& number, int type, int flag, const std::string& code) {
        std::vector<DbSegAttributeField> f = {GDFBuilder::NameField("&R", b.Name(number, "GER"))};
        if (type >= 0)
            f.push_back(GDFBuilder::IntField("@7", type));
        f.push_back(GDFBuilder::IntField("#R", flag));
        f.push_back(GDFBuilder::TextField("RC", code));
        return b.Attribute(f);
    };
    // The third attribute has a type but no number. It is skipped without a report, so two entries
    // are expected and not three.
    const DbLineFeature road = Road(b, {set("A7", 2, 1, "E045"), set("E45", 1, 1, "Z"),
                                        b.Attribute({GDFBuilder::IntField("@7", 3)}) /* no route number */});
    Asserts a;
    RoadElemGeocodingInfo info(road);
    EXPECT_EQ(a.Count(), 0u);
    ASSERT_EQ(info.GetRouteNumbers().GetSize(), 2);
    EXPECT_EQ(info.GetRouteNumbers()[0].m_text, "A7");
    EXPECT_EQ(info.GetRouteNumbers()[1].m_text, "E45");
    // The route lists run in parallel: index 0 in each of them describes A7, index 1 describes
    // E45.
    EXPECT_EQ(info.GetRouteTypes()[0], 2);
    EXPECT_EQ(info.GetRouteTypes()[1], 1);
    EXPECT_EQ(info.GetRouteFlags()[0], 1);
    // The code is split after its first character: E045 gives E and 045, and Z gives Z and an
    // empty rest.
    EXPECT_EQ(info.GetRouteCodePrefixes()[0], "E");
    EXPECT_EQ(info.GetRouteCodeSuffixes()[0], "045");
    EXPECT_EQ(info.GetRouteCodePrefixes()[1], "Z");
    EXPECT_EQ(info.GetRouteCodeSuffixes()[1], "");
}

// Only the 17th number is lost. A set without a type or with flag 2 is reported but still kept,
// and it also gets an entry in the list of types, so the lists stay equally long.
TEST_F(GuiRoadElemNamesDb, FaultyRouteNumberSetsAreReported)
{
    struct Case {
        const char* what;
        int sets;
        int type;
        int flag;
        int kept;
        std::vector<int> lines;
    };
    const std::vector<Case> cases = {
        {"17 route numbers", 17, 1, 1, 16, {120}},
        {"no type", 1, -1, 1, 1, {130}},
        {"flag 2", 1, 1, 2, 1, {135}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new database for each case, as Road can store only one per set-up here.
        TearDown();
        SetUp();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        for (int i = 0; i < c.sets; ++i) {
            std::vector<DbSegAttributeField> f = {GDFBuilder::NameField("&R", b.Name("B" + std::to_string(i), "GER"))};
            if (c.type >= 0)
                f.push_back(GDFBuilder::IntField("@7", c.type));
            f.push_back(GDFBuilder::IntField("#R", c.flag));
            attributes.push_back(b.Attribute(f));
        }
        const DbLineFeature road = Road(b, attributes);
        Asserts a;
        RoadElemGeocodingInfo info(road);
        EXPECT_EQ(info.GetRouteNumbers().GetSize(), c.kept);
        EXPECT_EQ(info.GetRouteTypes().GetSize(), c.kept);
        // Stops the case when the number of reports is wrong, since the next check looks only at
        // the last one. Each row expects exactly one.
        ASSERT_EQ(a.Count(), c.lines.size());
        EXPECT_EQ(Asserts::Last(), Asserts::Text("RoadElemGeocodingInfo", c.lines.back()));
    }
}

TEST_F(GuiRoadElemNamesDb, AdditionalInformationNamesAreAbbreviated)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    auto e = b.Edge(b.Node(0, 0), b.Node(100, 0));
    auto r = b.Line(4110, {{e, 0}});
    // These names are set on the line itself and not through an attribute, so the edit must come
    // before Use. They end up in the list of own names.
    b.EditLine(r).m_generalAttributes.m_additionalInfo.push_back(b.Name("AUTOBAHNDREIECK WEST", "GER"));
    Use(b);
    RoadElemGeocodingInfo info(Load(r));
    ASSERT_EQ(info.GetOwnNames().GetSize(), 1);
    EXPECT_EQ(info.GetOwnNames()[0].m_text, "AD WEST");
}

} // namespace

// The Navteq map classes on builder-made data: the element provider's line groups, points and
// area filter per zoom level, and the shape factories' categories, merge test, edges and points.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DbAccess/DbAccessFDNT/DbGeneralFDNT/FeatureProxyFactoryFDNT.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "ImportFD/ImportFDNT/MapDrawingFDNT/MapElementProviderFDNT.h"
#include "ImportFD/ImportFDNT/MapDrawingFDNT/MapShapeFactoriesFDNT.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/AsciiNetwork.h"
#include "tests/gdf_builder/MapDrawingScenarios.h"
#include "tests/gdf_builder/NavteqLayer.h"
#include "tests/map_drawing_import/MapDrawingTestDb.h"

namespace {

using Groups = std::vector<std::vector<std::string>>;
using NT = NavteqLayer;

// Runs the Navteq element provider and the polygon, edge and point factories on databases written
// by GDFBuilder. Each test lays out its network or areas in a builder, calls Reopen, and only then
// creates the providers, proxies and factories that work on the open database. Line and Road make
// the styles that turn the letter pairs of an ASCII network into features of a given class. Bad
// input is checked by the number of assertions and the text of the last one. That text contains a
// line number of the tested source, so moving code there changes the expected values here.
class NavteqMapTest : public MapDrawingTestDb {
protected:
    // The provider keeps pointers to the fixture's members, so it must not outlive the fixture. A
    // test that needs other settings changes m_config before it calls this.
    std::unique_ptr<MapElementProviderFDNT> Provider()
    {
        auto p = std::make_unique<MapElementProviderFDNT>();
        p->SetFeatureProxyFactory(&m_proxies);
        p->SetClusterDbConfig(&m_config);
        return p;
    }
    // A line of the class with the "12" values (bounding-line types) given.
    static AsciiRoadStyle Line(NavteqLayer& nt, int32_t featureClass, const std::vector<int32_t>& types,
                               int32_t zone = 1)
    {
        std::vector<DbSegAttributeField> fields;
        for (int32_t t : types)
            fields.push_back(NT::Int("12", t));
        // Without types the reference stays null and the line gets no segmented attribute at all,
        // which is how the edge test makes a bounding line without a "12" value. Otherwise the run
        // is created once here and shared by every line drawn with the style.
        const auto run = fields.empty() ? dbReference<DbSegmentedAttribute>() : nt.Run(fields);
        // The values are captured by copy, because the network applies the style after this
        // function has returned.
        return AsciiRoadStyle{"", [run, zone, featureClass](DbLineFeature& l) {
                                  l.m_featureClassCode = featureClass;
                                  if (!run.isNull())
                                      l.m_segAttributeList.push_back(run);
                                  l.m_exportZone = zone;
                              }};
    }
    static AsciiRoadStyle Road(uint8_t functionalClass, std::function<void(DbLineFeature&)> edit = {},
                               int32_t featureClass = 4110)
    {
        // The edit is applied last, so it can add to or overrule the class and functional class
        // set before it.
        return AsciiRoadStyle{"", [=](DbLineFeature& l) {
                                  l.m_featureClassCode = featureClass;
                                  l.m_generalAttributes.m_functionalRoadClass = functionalClass;
                                  if (edit)
                                      edit(l);
                              }};
    }

    FeatureProxyFactoryFDNT m_proxies;
    ClusterDbConfig m_config;
};

} // namespace

TEST_F(NavteqMapTest, LineGroupsByLevelAndRegion)
{
    struct Case {
        const char* name;
        int32_t worldRegion;
        std::vector<int32_t> zones; // of the GDF configuration
        uint32_t level;
        // The order of the groups and of the lines within them counts. An empty inner list is a
        // group that is delivered without lines, which differs from no group.
        Groups groups;
    };
    // AB "12" 0 zone 5 | BC "12" 1 zone 7 | CD "12" 0 zone 7 | DE motorway A9, class 0 | EF class 0 |
    // FG ramp class 0 | GH plural junction class 1 | HI class 3 | IJ railway | JK water line |
    // KL class 7190 | LM ferry class 0 | MN class 4
    const std::vector<Case> cases = {
        {"world region 3, level 0: bounding lines of type 0, no roads", 3, {5, 7}, 0, {{"AB", "CD"}, {}}},
        {"world region 1, zones 5 and 7: types 0 and 1 per zone",
         1,
         {5, 7},
         2,
         {{"AB"}, {"BC", "CD"}, {"DE", "EF", "LM"}}},
        {"world region 2, level 0: major routes only", 2, {5, 7}, 0, {{"AB"}, {"BC", "CD"}, {"DE"}}},
        {"world region 3, level 1: major routes only", 3, {}, 1, {{"AB", "CD"}, {"DE"}}},
        {"world region 1, level 1: every road and ferry of class 0 but the ramp",
         1,
         {5},
         1,
         {{"AB"}, {"DE", "EF", "LM"}}},
        {"level 3: classes 0 and 1 without ramps and plural junctions", 3, {}, 3, {{"AB", "CD"}, {"DE", "EF", "LM"}}},
        {"level 4: roads and ferries to class 3 with the ramp, then railways, water and 7190",
         3,
         {},
         4,
         {{"AB", "CD"}, {"DE", "EF", "FG", "GH", "HI", "LM", "IJ", "JK", "KL"}}},
        {"level 5: railways, water and 7190", 3, {}, 5, {{"AB", "CD"}, {"IJ", "JK", "KL"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builder, attribute runs and styles are made anew for each case, since the references in
        // the styles belong to the database of their own builder.
        GDFBuilder b(GDFBuilder::Navteq);
        NavteqLayer nt(b);
        // This run is all that sets DE apart from EF, which is also a road of class 0. It is what
        // makes DE the one line expected where only major routes are taken.
        const auto a9 = nt.Run({nt.Name("&R", "A9", "GER"), NT::Int("@7", 1)});
        const std::map<std::string, AsciiRoadStyle> styles = {
            {"AB", Line(nt, 1199, {0}, 5)},
            {"BC", Line(nt, 1199, {1}, 7)},
            {"CD", Line(nt, 1199, {0}, 7)},
            {"DE", Road(0, [a9](DbLineFeature& l) { l.m_segAttributeList.push_back(a9); })},
            {"EF", Road(0)},
            {"FG", Road(0, [](DbLineFeature& l) { l.m_generalAttributes.m_ramp = true; })},
            {"GH", Road(1, [](DbLineFeature& l) { l.m_generalAttributes.m_pluralJunction = 1; })},
            {"HI", Road(3)},
            {"IJ", Road(0, {}, 4210)},
            {"JK", Road(0, {}, 4310)},
            {"KL", Road(0, {}, 7190)},
            {"LM", Road(0, {}, 4130)},
            {"MN", Road(4)},
        };
        // Each pair of neighbouring letters becomes one line, named by the pair, so this chain
        // gives the thirteen lines AB to MN.
        AsciiNetwork net(b, {"A-B-C-D-E-F-G-H-I-J-K-L-M-N"}, styles);
        // Only the zones of the case may remain. In regions 1 and 2 the bounding lines come in one
        // group for each listed zone: zones 5 and 7 give AB and then BC, CD, while zone 5 alone
        // gives just AB. Region 3 puts the type 0 lines of both zones into one group.
        b.Config().m_exportZoneList.clear();
        for (int32_t z : c.zones)
            b.Config().m_exportZoneList.push_back(DbExportZone(z));
        // Has to follow the changes to the configuration, which reach the database with the
        // builder.
        Reopen(b, c.worldRegion);
        auto provider = Provider();
        EXPECT_EQ(provider->GetWorldRegion(), c.worldRegion);
        LineFeatureGroupList groups;
        provider->GetLineFeatureGroups(c.level, groups);
        // At level 4, LM stands before IJ although it comes later in the chain: roads and ferries
        // are collected first, and railways, water and class 7190 after them.
        EXPECT_EQ(GroupNames(groups, net), c.groups);
    }
    // A level beyond 5 adds nothing, after its assertion.
    Asserts asserts;
    LineFeatureGroupList none;
    Provider()->GetLineFeatureGroups(6, none);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("MapElementProviderFDNT", 101));
}

TEST_F(NavteqMapTest, MotorwayJunctionPointsOnLevelThree)
{
    // Class-8000 points, each over a complex of two lines as the case makes it, related by 1029.
    struct Case {
        const char* name;
        bool delivered;
        // Cases 1 to 3 are valid data that merely doesn't qualify, so they are passed over
        // silently. Cases 4 to 6 break the expected form of the relationship and are reported.
        int asserts;
        int line; // of the assertion
    };
    const std::vector<Case> cases = {
        {"first relationship 1029, complex 4145 with a motorway carrying additional information", true, 0, 0},
        {"the 1029 is the point's second relationship", false, 0, 0},
        {"the motorway has no additional information", false, 0, 0},
        {"the line with additional information is no motorway", false, 0, 0},
        {"the relationship has three parts", false, 1, 138},
        {"the second part is a line feature", false, 1, 139},
        {"the complex is of class 4140", false, 1, 141},
    };
    GDFBuilder b(GDFBuilder::Navteq);
    std::vector<dbReference<DbPointFeature>> points;
    const dbReference<DbName> info = b.Name("Exit 12", "GER");
    for (size_t i = 0; i < cases.size(); ++i) {
        // The cases lie 1000 apart and reach 500 to the right, so that the rectangle further down
        // can pick out a single one.
        const int32_t x = int32_t(i) * 1000;
        auto n0 = b.Node(x, 0), n1 = b.Node(x + 500, 0), n2 = b.Node(x + 500, 500);
        auto p0 = b.Point(4120, {n0}), p1 = b.Point(4120, {n1}), p2 = b.Point(4120, {n2});
        const auto motorway = b.Line(4110, {{b.Edge(n0, n1), 0}}, p0, p1);
        const auto ramp = b.Line(4110, {{b.Edge(n1, n2), 0}}, p1, p2);
        DbGeneralAttributes& m = b.EditLine(motorway).m_generalAttributes;
        // Case 3 keeps the additional information but has another form of way, and case 2 the
        // other way round. Each of them lacks exactly one of the two conditions.
        m.m_formOfWay = i == 3 ? 3 : 1;
        if (i != 2)
            m.m_additionalInfo.push_back(info);
        b.EditLine(ramp).m_generalAttributes.m_formOfWay = 10;
        // The ramp is the first part, so the motorway is found only if the search goes beyond the
        // first line of the complex.
        const auto complex = b.Complex(i == 6 ? 4140 : 4145, {GDFBuilder::Part(ramp), GDFBuilder::Part(motorway)});
        const auto point = b.Point(8000, {n1});
        // Created before the 1029, so that it becomes the point's first relationship and pushes
        // the 1029 to second place.
        if (i == 1)
            b.Relationship(1022, {GDFBuilder::Part(point), GDFBuilder::Part(motorway)});
        std::vector<DbFeaturePart> parts = {GDFBuilder::Part(point),
                                            i == 5 ? GDFBuilder::Part(motorway) : GDFBuilder::Part(complex)};
        if (i == 4)
            parts.push_back(GDFBuilder::Part(ramp));
        b.Relationship(1029, parts);
        points.push_back(point);
    }
    Reopen(b, 1);
    // All the cases share one database, so each level is checked against the full list: level 3
    // delivers the point of case 0 and the other levels nothing.
    for (uint32_t level = 0; level < 6; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        PointFeatureList got;
        Provider()->GetPointFeatures(level, got);
        std::vector<dbReference<DbPointFeature>> want;
        for (size_t i = 0; i < cases.size(); ++i)
            if (level == 3 && cases[i].delivered)
                want.push_back(points[i]);
        std::vector<dbReference<DbPointFeature>> delivered;
        for (int i = 0; i < got.GetSize(); ++i)
            delivered.push_back(got[i]);
        EXPECT_EQ(delivered, want);
    }
    // The reports, one case at a time.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        m_config.m_useImportRect = true;
        // Covers one case only: for case 2 it runs from x = 2000 to 2600, which takes in the nodes
        // at 2000 and 2500 and ends before case 3 at 3000. The count and the last assertion then
        // belong to that case alone.
        m_config.m_importRect = dbRectangle(int32_t(i) * 1000, 0, int32_t(i) * 1000 + 600, 600);
        Asserts asserts;
        PointFeatureList got;
        Provider()->GetPointFeatures(3, got);
        EXPECT_EQ(got.GetSize(), cases[i].delivered ? 1 : 0);
        EXPECT_EQ(asserts.Count(), uint64_t(cases[i].asserts));
        if (cases[i].asserts > 0) {
            EXPECT_EQ(Asserts::Last(), Asserts::Text("MapElementProviderFDNT", cases[i].line));
        }
    }
}

TEST_F(NavteqMapTest, AreaFilterByLevelAndRegion)
{
    struct Area {
        int32_t featureClass;
        int32_t wt; // -1: none
    };
    // In cursor order: water WT 1, water WT 2, water without WT, water WT 3, built-up area, park
    // (7170), wood (9057), 9050, 9051, 7110, 7111.
    const std::vector<Area> areas = {{4310, 1},  {4310, 2},  {4310, -1}, {4310, 3},  {3110, -1}, {7170, -1},
                                     {9057, -1}, {9050, -1}, {9051, -1}, {7110, -1}, {7111, -1}};
    struct Case {
        int32_t worldRegion;
        uint32_t level;
        std::vector<int> accepted; // indexes of areas
        int warnings;
    };
    // At levels 0 and 1 the WT value decides: region 1 at level 0 takes 1 and 2, region 3 only 1,
    // and the water without WT is left out with a warning. From level 2 on all water is accepted,
    // with or without WT, so there is no warning. Level 4 adds 9050 and 9051, level 5 adds 7110
    // and 7111.
    const std::vector<Case> cases = {
        {1, 0, {0, 1}, 1},
        {3, 0, {0}, 1},
        {3, 1, {0}, 1},
        {3, 2, {0, 1, 2, 3, 4, 5, 6}, 0},
        {1, 3, {0, 1, 2, 3, 4, 5, 6}, 0},
        {3, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {3, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("region " + std::to_string(c.worldRegion) + " level " + std::to_string(c.level));
        GDFBuilder b(GDFBuilder::Navteq);
        NavteqLayer nt(b);
        MapAreaSketch s(b);
        std::vector<dbReference<DbAreaFeature>> refs;
        for (size_t i = 0; i < areas.size(); ++i) {
            // Squares of size 50 at a distance of 100, so that no two areas touch.
            const int32_t x = int32_t(i) * 100;
            refs.push_back(s.Square(areas[i].featureClass, x, 1000, 50));
            if (areas[i].wt >= 0)
                b.EditArea(refs.back()).m_segAttributeList.push_back(nt.Run({NT::Int("WT", areas[i].wt)}));
        }
        Reopen(b, c.worldRegion);
        LogCapture log;
        AreaFeatureList got;
        EXPECT_EQ(Provider()->GetAreaFeatures(c.level, got), c.accepted.size());
        std::vector<int> indexes;
        // Turns each delivered reference back into its place in the areas table. A reference that
        // isn't in the list would give 11, which no case expects.
        for (int i = 0; i < got.GetSize(); ++i)
            indexes.push_back(int(std::find(refs.begin(), refs.end(), got[i]) - refs.begin()));
        EXPECT_EQ(indexes, c.accepted);
        EXPECT_EQ(int(log.StartingWith("Warning: Water area").size()), c.warnings);
    }
}

TEST_F(NavteqMapTest, PolygonCategoriesAndMerging)
{
    struct Case {
        int32_t featureClass;
        int32_t wt;       // -1: none
        int32_t category; // -1: none
        std::string line; // logged when there is none
    };
    // The places in this table are used again below: 14 is class 9776, 8 is 3110, 10 is 9050 and 5
    // is water with WT 5. The messages name the place plus one, so WT 5 at place 5 is area feature
    // 6. Insert new rows only together with those numbers.
    const std::vector<Case> cases = {
        {4310, 1, 3, ""},
        {4310, 2, 4, ""},
        {4310, 3, 5, ""},
        {4310, 4, 6, ""},
        {4310, 6, 7, ""},
        {4310, 5, -1,
         "MapPolygonFactoryFDNT::GetDrawingCategory: Invalid WATER_ELEMENT_TYPE 5 in area feature 6: afcc 4310"},
        {4310, 0, -1,
         "MapPolygonFactoryFDNT::GetDrawingCategory: Invalid WATER_ELEMENT_TYPE 0 in area feature 7: afcc 4310"},
        {4310, -1, -1,
         "MapPolygonFactoryFDNT::GetDrawingCategory: No attribute WATER_ELEMENT_TYPE in area feature 8: afcc 4310"},
        {3110, -1, 9, ""},
        {7111, -1, 1, ""},
        {9050, -1, 2, ""},
        {9051, -1, 0, ""},
        {9055, -1, 9, ""},
        {9057, -1, 9, ""},
        {9776, -1, -1, "MapPolygonFactoryFDNT::GetDrawingCategory: Not configured area feature class 9776."},
    };
    GDFBuilder b(GDFBuilder::Navteq);
    NavteqLayer nt(b);
    MapAreaSketch s(b);
    std::vector<dbReference<DbAreaFeature>> refs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const int32_t x = int32_t(i) * 100;
        refs.push_back(s.Square(cases[i].featureClass, x, 1000, 50));
        // WT 0 is written as a real value and only -1 leaves the attribute out. The two cases have
        // different messages, invalid value and no attribute.
        if (cases[i].wt >= 0)
            b.EditArea(refs.back()).m_segAttributeList.push_back(nt.Run({NT::Int("WT", cases[i].wt)}));
        b.EditArea(refs.back()).m_combinedAreaFeatureId = int64_t(i + 1); // the id the messages name
    }
    // Pairs for the merge test: (class, WT, section, zone) of a and b, far apart.
    struct Pair {
        const char* name;
        int32_t featureClass;
        int32_t wtA, wtB; // -1: none
        int64_t sectionB; // a is in section 1
        int32_t zoneB;
        bool merge;
    };
    // Water needs the same WT and the same section, where a missing WT counts as 0. The distance
    // between the areas plays no part. Built-up areas need the same section and the same zone.
    // Classes 7120 and 9050 don't merge even when everything agrees.
    const std::vector<Pair> pairs = {
        {"water of WT 1 and 2", 4310, 1, 2, 1, 1, false},
        {"water of equal WT, 500 km apart", 4310, 2, 2, 1, 1, true},
        {"water without WT and of WT 0", 4310, -1, 0, 1, 1, true},
        {"water of equal WT in another section", 4310, 2, 2, 2, 1, false},
        {"built-up areas of one section", 3110, -1, -1, 1, 1, true},
        {"built-up areas of two sections", 3110, -1, -1, 2, 1, false},
        {"built-up areas of two zones", 3110, -1, -1, 1, 2, false},
        {"class 9055", 9055, -1, -1, 1, 1, true},
        {"class 9057", 9057, -1, -1, 1, 1, true},
        {"woods (7120), never", 7120, -1, -1, 1, 1, false},
        {"class 9050, never", 9050, -1, -1, 1, 1, false},
    };
    std::vector<std::pair<dbReference<DbAreaFeature>, dbReference<DbAreaFeature>>> pairRefs;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        // One row for each pair, starting well above the category squares at y = 1000.
        const int32_t y = 10000 + int32_t(i) * 1000;
        auto make = [&](int32_t x, int32_t wt, int64_t section, int32_t zone) {
            auto ref = s.Square(p.featureClass, x, y, 50, zone);
            if (wt >= 0)
                b.EditArea(ref).m_segAttributeList.push_back(nt.Run({NT::Int("WT", wt)}));
            // The section is the upper half of the id. Both areas of a pair have the same lower
            // half, so for pair 3 the ids are 1 and 2 in the upper half with 103 below, and only
            // the section can tell them apart.
            b.EditArea(ref).m_combinedAreaFeatureId = (section << 32) | int64_t(100 + i);
            return ref;
        };
        pairRefs.emplace_back(make(0, p.wtA, 1, 1), make(500000, p.wtB, p.sectionB, p.zoneB));
    }
    Reopen(b, 1);
    std::unique_ptr<AreaFeatureProxyFD> proxy = MapFeatureProxies::CreateAreaProxy(&m_proxies);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].featureClass) + " WT " + std::to_string(cases[i].wt));
        LogCapture log;
        // Fatal, because without a selected area the category query below would have nothing to
        // read.
        ASSERT_NE(proxy->SelectAt(refs[i]), nullptr);
        // 99 is the category of no case, so it shows whether a failed query has left the output
        // alone.
        uint32_t category = 99;
        EXPECT_EQ(MapPolygonFactoryFDNT::GetDrawingCategory(*proxy, category), cases[i].category >= 0);
        EXPECT_EQ(category, cases[i].category >= 0 ? uint32_t(cases[i].category) : 99u) << "written only on success";
        if (!cases[i].line.empty()) {
            EXPECT_TRUE(log.Contains(cases[i].line)) << (log.lines.empty() ? "" : log.lines.front());
        }
    }
    // A group whose first area has no category (9776) is reported and drawn with the category of
    // its first area that has one (3110: 9); a group without any draws nothing.
    MapPolygonFactoryFDNT factory;
    // The factory needs the proxy factory before CreatePolygons, which gets only references and
    // has to read the areas itself.
    factory.SetFeatureProxyFactory(&m_proxies);
    for (const auto& [members, category] :
         std::vector<std::pair<std::vector<size_t>, int>>{{{14, 8, 10}, 9}, {{14, 5}, -1}}) {
        AreaFeatureList group;
        for (size_t i : members)
            group.Add(refs[i]);
        VyArray<MapPolygon*> out;
        Asserts asserts;
        // The range is given by its first and last index, both included, hence the size less one.
        factory.CreatePolygons(group, 0, uint32_t(members.size() - 1), out);
        // One report for the group, not one for each area: the second group has two areas without
        // a category and still counts 1.
        EXPECT_EQ(asserts.Count(), 1u);
        EXPECT_EQ(Asserts::Last(), Asserts::Text("MapPolygonFactoryFDNT", 255));
        // The areas are not merged here, so a group of three gives three polygons, or none at all
        // if no category was found.
        EXPECT_EQ(out.GetSize(), category < 0 ? 0 : int(members.size()));
        for (int k = 0; k < out.GetSize(); ++k) {
            // All polygons of the group get the same category, even the one of class 9050, which
            // alone would have 2.
            EXPECT_EQ(out[k]->m_category, category);
            EXPECT_EQ(out[k]->m_sourceId, 15u) << "the first area's id";
            delete out[k];
        }
    }
    // CanMerge compares two selected areas at the same time, so a second proxy is needed; one
    // proxy holds only one selection.
    std::unique_ptr<AreaFeatureProxyFD> other = MapFeatureProxies::CreateAreaProxy(&m_proxies);
    for (size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(pairs[i].name);
        proxy->SelectAt(pairRefs[i].first);
        other->SelectAt(pairRefs[i].second);
        EXPECT_EQ(factory.CanMerge(*proxy, *other), pairs[i].merge);
    }
    // Proxies of the other flavour are reported: not merged, not taken.
    FeatureProxyFactoryFDTA teleAtlas;
    std::unique_ptr<AreaFeatureProxyFD> foreign = MapFeatureProxies::CreateAreaProxy(&teleAtlas);
    // Pair 4 merges when both proxies are of the Navteq flavour, so the refusal below can come
    // only from the foreign proxy.
    ASSERT_NE(foreign->SelectAt(pairRefs[4].second), nullptr);
    proxy->SelectAt(pairRefs[4].first);
    Asserts asserts;
    EXPECT_FALSE(factory.CanMerge(*proxy, *foreign));
    EXPECT_EQ(Asserts::Last(), Asserts::Text("MapPolygonFactoryFDNT", 446));
    // Starts as true, so that the false expected below must have been written by the call. The
    // return value is separate from it: the call returns true and still turns the area down.
    bool accept = true;
    EXPECT_TRUE(Provider()->AcceptAreaFeature(2, *foreign, accept));
    EXPECT_FALSE(accept);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("MapElementProviderFDNT", 774));
    EXPECT_EQ(asserts.Count(), 2u);
}

TEST_F(NavteqMapTest, EdgesOfEachClassAndPoints)
{
    GDFBuilder b(GDFBuilder::Navteq);
    NavteqLayer nt(b);
    // Motorway D-E-F chained with its look-alike; water line W-X-Y and 7190 line U-V-Z not
    // chained; railway R-S-T and 9060 line a-b-c chained; bounding lines; a ferry; a class
    // without an edge.
    auto motorway = [](DbLineFeature& l) {
        l.m_generalAttributes.m_formOfWay = 1;
        l.m_generalAttributes.m_tollRoad = true;
    };
    // The bounding lines differ in their "12" values: BC has 1, GH has 1 and 0, IJ has none and KL
    // has 3. The first two give an edge, the other two an assertion.
    const std::map<std::string, AsciiRoadStyle> styles = {
        {"DE", Road(0, motorway)},  {"EF", Road(0, motorway)},   {"WX", Road(0, {}, 4310)},
        {"XY", Road(0, {}, 4310)},  {"UV", Road(0, {}, 7190)},   {"VZ", Road(0, {}, 7190)},
        {"RS", Road(0, {}, 4210)},  {"ST", Road(0, {}, 4210)},   {"ab", Road(0, {}, 9060)},
        {"bc", Road(0, {}, 9060)},  {"BC", Line(nt, 1199, {1})}, {"GH", Line(nt, 1199, {1, 0})},
        {"IJ", Line(nt, 1199, {})}, {"KL", Line(nt, 1199, {3})}, {"MN", Road(4, {}, 4130)},
        {"OP", Road(0, {}, 4165)},
    };
    // Chains separated by blanks are not connected, so an edge can grow only within its own chain.
    AsciiNetwork net(b, {"D-E-F W-X-Y U-V-Z R-S-T a-b-c B-C G-H I-J K-L M-N O-P"}, styles);
    const auto junction = b.Point(8000, {b.Node(4321, 8765)});
    b.EditPoint(junction).m_exportZone = 3;
    Reopen(b, 1);
    struct Case {
        const char* start;
        std::vector<std::string> group;
        int category; // -1: no edge
        int consumed;
        int line; // of the assertion, 0: none
    };
    // DE, RS and ab use up both lines of their group, which makes one edge of the two. WX and UV
    // are offered a second line as well but consume 1, because their classes are not chained.
    const std::vector<Case> cases = {
        {"DE", {"DE", "EF"}, 0, 2, 0}, {"WX", {"WX", "XY"}, 10, 1, 0}, {"UV", {"UV", "VZ"}, 13, 1, 0},
        {"RS", {"RS", "ST"}, 8, 2, 0}, {"ab", {"ab", "bc"}, 11, 2, 0}, {"BC", {"BC"}, 11, 1, 0},
        {"GH", {"GH"}, 11, 1, 0},      {"IJ", {"IJ"}, -1, 0, 99},      {"KL", {"KL"}, -1, 0, 113},
        {"MN", {"MN"}, 7, 1, 0},       {"OP", {"OP"}, -1, 0, 133},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // A new factory for each case, so that no state of an earlier group can affect the result.
        MapEdgeFactoryFDNT factory;
        const EdgeRun run = RunEdgeFactory(factory, m_proxies, net, c.start, c.group);
        EXPECT_EQ(run.asserts, c.line == 0 ? 0u : 1u);
        if (c.line != 0) {
            EXPECT_EQ(Asserts::Last(), Asserts::Text("MapEdgeFactoryFDNT", c.line));
        }
        const std::unique_ptr<MapEdge>& edge = run.edge;
        // Fatal when an edge is missing or unexpected; after it, a null edge is known to be
        // intended and the case ends there.
        ASSERT_EQ(edge != nullptr, c.category >= 0);
        if (!edge)
            continue;
        EXPECT_EQ(edge->m_category, c.category);
        EXPECT_EQ(run.consumed, c.consumed);
        // The motorway style is the only one that sets the toll road attribute, and DE is the only
        // case of category 0, so the category can stand in for it.
        EXPECT_EQ(edge->m_flag1, c.category == 0 ? 1 : 0) << "the toll flag of the motorway";
    }
    // Points: class 8000 at its first rectangle corner, another class none.
    MapPointFactoryFDNT points;
    // The factory returns a raw pointer that the caller owns.
    std::unique_ptr<MapPoint> point(points.CreatePoint(junction));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->m_category, 60030);
    // The zone given to the junction above, not an id of the point.
    EXPECT_EQ(point->m_identifier, 3u);
    EXPECT_EQ(point->m_name.ToLatin1(), "");
    EXPECT_EQ(point->m_flag, 0);
    EXPECT_EQ(point->m_position.GetX(), 4321);
    EXPECT_EQ(point->m_position.GetY(), 8765);
    Asserts asserts;
    // D is an ordinary junction of the network and not of class 8000. The factory reports it and
    // returns null, so there is nothing to delete.
    EXPECT_EQ(points.CreatePoint(net.Point('D')), nullptr);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("MapPointFactoryFDNT", 70));
    EXPECT_EQ(asserts.Count(), 1u);
}

// The TeleAtlas map classes on builder-made data: the element provider's line groups and area
// filter per zoom level, the "BX" query of the bounding lines against a plain scan, and the
// shape factories' categories, merge test and edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapElementProviderFDTA.h"
#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapShapeFactoriesFDTA.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/AsciiNetwork.h"
#include "tests/gdf_builder/MapDrawingScenarios.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/map_drawing_import/MapDrawingTestDb.h"
#include "Configuration/AppConfig.h"
#include "Configuration/QVFCreator.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "Import/MapDrawingFI/MapConfiguration.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "tests/common/AllRecords.h"
#include <tuple>

namespace {

// Supplies providers on the opened test database and the line styles from which the ASCII networks
// are built.
class TeleAtlasMapTest : public MapDrawingTestDb {
protected:
    // Each call makes a new provider that is given pointers to the fixture's proxy factory and
    // configuration. Changes to m_config made before the call therefore apply to it, and the
    // provider must not outlive the fixture.
    std::unique_ptr<MapElementProviderFDTA> Provider()
    {
        auto p = std::make_unique<MapElementProviderFDTA>();
        p->SetFeatureProxyFactory(&m_proxies);
        p->SetClusterDbConfig(&m_config);
        return p;
    }
    // The attribute record is created here, once, and the style only adds a reference to it. The
    // lambda captures by value because it runs later, when the network is built and this function
    // has long returned.
    static AsciiRoadStyle Bounding(TeleAtlasLayer& ta, int32_t bx, int32_t zone)
    {
        const auto run = ta.Run({TAField::Int("BX", bx)});
        return AsciiRoadStyle{"", [run, zone](DbLineFeature& l) {
                                  l.m_featureClassCode = 1199;
                                  l.m_segAttributeList.push_back(run);
                                  l.m_exportZone = zone;
                              }};
    }
    // The feature class is set before the edit runs, so an edit could still override it. An empty
    // edit is skipped, since calling an empty std::function throws.
    static AsciiRoadStyle Road(std::function<void(DbLineFeature&)> edit = {}, int32_t featureClass = 4110)
    {
        return AsciiRoadStyle{"", [edit, featureClass](DbLineFeature& l) {
                                  l.m_featureClassCode = featureClass;
                                  if (edit)
                                      edit(l);
                              }};
    }

    FeatureProxyFactoryFDTA m_proxies;
    ClusterDbConfig m_config;
};

} // namespace

// The expected groups are compared in order, with empty ones included. In world region 3 one group
// takes the bounding lines of type 0 whatever their zone. In region 1 there is one group per
// configured zone: the first takes type 0 only, the second takes type 0 and type 1. The roads
// follow in a group of their own.
TEST_F(TeleAtlasMapTest, LineGroupsByLevelAndRegion)
{
    using Groups = std::vector<std::vector<std::string>>;
    // An empty inner list among the groups is itself an expectation: the provider must deliver the
    // group although no feature fell into it.
    struct Case {
        const char* name;
        int32_t worldRegion;
        std::vector<int32_t> zones; // of the GDF configuration
        uint32_t level;
        Groups groups;
    };
    // AB BX 20 zone 5 | BC BX 21 zone 7 | CD BX 20 zone 7 | DE motorway A9, net2 0 | EF net2 0 |
    // FG slip road net2 0 | GH plural junction net2 1 | HI net2 3 | IJ railway | JK water line
    const std::vector<Case> cases = {
        {"world region 3, level 0: bounding lines of type 0, no roads", 3, {5, 7}, 0, {{"AB", "CD"}, {}}},
        {"world region 1, zones 5 and 7: types 0 and 1 per zone", 1, {5, 7}, 2,
         {{"AB"}, {"BC", "CD"}, {"DE", "EF"}}},
        {"world region 1, level 0: major routes only", 1, {5, 7}, 0, {{"AB"}, {"BC", "CD"}, {"DE"}}},
        {"world region 3, level 1: major routes only", 3, {}, 1, {{"AB", "CD"}, {"DE"}}},
        {"world region 1, level 1: every road of net2 class 0", 1, {5}, 1, {{"AB"}, {"DE", "EF"}}},
        {"level 3: net2 classes 0 and 1 without plural junctions", 3, {}, 3, {{"AB", "CD"}, {"DE", "EF"}}},
        {"level 4: roads to net2 class 3 with slip roads, then railways and water", 3, {}, 4,
         {{"AB", "CD"}, {"DE", "EF", "FG", "GH", "HI", "IJ", "JK"}}},
        {"level 5: railways and water", 3, {}, 5, {{"AB", "CD"}, {"IJ", "JK"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The builder is made anew for each case, because the zones belong to the database being
        // built and must be in place before it is reopened.
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TeleAtlasLayer ta(b);
        const auto a9 = ta.Run({TAField::Name("RN", "A9"), TAField::Int("6W", 1)});
        const std::map<std::string, AsciiRoadStyle> styles = {
            {"AB", Bounding(ta, 20, 5)},
            {"BC", Bounding(ta, 21, 7)},
            {"CD", Bounding(ta, 20, 7)},
            {"DE", Road([a9](DbLineFeature& l) { l.m_segAttributeList.push_back(a9); })},
            {"EF", Road()},
            {"FG", Road([](DbLineFeature& l) { l.m_generalAttributes.m_formOfWay = 10; })},
            {"GH",
             Road([](DbLineFeature& l) {
                 l.m_generalAttributes.m_net2Class = 1;
                 l.m_generalAttributes.m_pluralJunction = 1;
             })},
            {"HI", Road([](DbLineFeature& l) { l.m_generalAttributes.m_net2Class = 3; })},
            {"IJ", Road({}, 4210)},
            {"JK", Road({}, 4310)},
        };
        // Each pair of neighbouring letters makes one line named after both, so this chain gives
        // the ten lines AB to JK, each styled by the entry of that name.
        AsciiNetwork net(b, {"A-B-C-D-E-F-G-H-I-J-K"}, styles);
        // Drops the zones the builder starts with. A case without zones thus runs on an empty
        // list, as the cases of world region 3 do.
        b.Config().m_exportZoneList.clear();
        for (int32_t z : c.zones)
            b.Config().m_exportZoneList.push_back(DbExportZone(z));
        Reopen(b, c.worldRegion);
        auto provider = Provider();
        EXPECT_EQ(provider->GetWorldRegion(), c.worldRegion);
        LineFeatureGroupList groups;
        provider->GetLineFeatureGroups(c.level, groups);
        EXPECT_EQ(GroupNames(groups, net), c.groups);
    }
    // A plural junction is taken at level 2 when its net2 class is 0.
    GDFBuilder b(GDFBuilder::TeleAtlas);
    AsciiNetwork net(b, {"A-B"}, {{"AB", Road([](DbLineFeature& l) { l.m_generalAttributes.m_pluralJunction = 1; })}});
    Reopen(b, 3);
    // The network has no bounding line, so the first group is empty on both levels. The second
    // holds AB on level 2 only, as level 3 leaves plural junctions out even with net2 class 0.
    for (uint32_t level : {2u, 3u}) {
        LineFeatureGroupList groups;
        Provider()->GetLineFeatureGroups(level, groups);
        EXPECT_EQ(GroupNames(groups, net), (Groups{{}, level == 2 ? std::vector<std::string>{"AB"} : std::vector<std::string>{}}))
            << level;
    }
    // A level beyond 5 adds nothing, after its assertion.
    Asserts asserts;
    // The list starts empty and must stay so: level 6 adds not even an empty group, unlike a valid
    // level on which nothing matches.
    LineFeatureGroupList none;
    Provider()->GetLineFeatureGroups(6, none);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(asserts.Count(), 1u);
}

TEST_F(TeleAtlasMapTest, DuplicateBoundingLines)
{
    // P -> Q twice (the second one over a shape point): the second is ignored. P -> Q' along the
    // same coordinates as the first but to another point: ignored too, although the first line
    // taken is the first of the whole collection. P -> R elsewhere is taken.
    GDFBuilder b(GDFBuilder::TeleAtlas);
    TeleAtlasLayer ta(b);
    const auto bx = ta.Run({TAField::Int("BX", 20)});
    auto np = b.Node(0, 1000), nq = b.Node(500, 1000), nr = b.Node(0, 1500);
    // q and q2 are two point features on the same node. A line ending at q2 therefore matches one
    // ending at q in its coordinates but not in its end point.
    auto p = b.Point(4120, {np}), q = b.Point(4120, {nq}), q2 = b.Point(4120, {nq}), r = b.Point(4120, {nr});
    auto pq = b.Edge(np, nq);
    // The order of creation matters: of lines that count as duplicates the one met first is kept,
    // so this one has to be made before the two that repeat it.
    const auto first = b.Line(1199, {{pq, 0}}, p, q, {bx});
    const auto again = b.Line(1199, {{b.Edge(np, nq, {{250, 1100}}), 0}}, p, q, {bx});
    const auto along = b.Line(1199, {{pq, 0}}, p, q2, {bx});
    const auto other = b.Line(1199, {{b.Edge(np, nr), 0}}, p, r, {bx});
    Reopen(b, 3);
    LogCapture log;
    LineFeatureGroup group;
    // The arguments 0 and 0 ask for bounding lines of type 0 in any zone. Of the four lines made,
    // two are taken and two ignored, and the return value counts only those taken.
    EXPECT_EQ(Provider()->CollectBoundingLines(group, 0, 0), 2u);
    ASSERT_EQ(group.GetSize(), 2);
    // The group keeps the order of the collection, so the kept lines stand in the order in which
    // they were built.
    EXPECT_EQ(group[0], first);
    EXPECT_EQ(group[1], other);
    EXPECT_TRUE(log.Contains("Got 2 BoundingLines."));
    EXPECT_TRUE(log.Contains("2 BoundingLines ignored."));
    (void)again;
    (void)along;
}

// The provider's query and a plain loop over all lines must select the same set. The loop does not
// know the rule about duplicates, which is why no two lines here may share a start point.
TEST_F(TeleAtlasMapTest, BoundingLineQueryAgainstAPlainScan)
{
    // Lines of every start point of their own, with "BX" values 20 to 22 or none, in attributes
    // of one or two fields, in zones 5 and 7, inside and outside the import rectangle.
    GDFBuilder b(GDFBuilder::TeleAtlas);
    TeleAtlasLayer ta(b);
    // In the last list the "BX" field comes second, behind another one, so a query that looked
    // only at the first field of an attribute would miss those lines.
    const std::vector<std::vector<TAField>> attributes = {
        {TAField::Int("BX", 20)}, {TAField::Int("BX", 21)}, {TAField::Int("BX", 22)},
        {TAField::Int("6W", 1)},  {TAField::Int("6W", 1), TAField::Int("BX", 21)}};
    // The attributes repeat every 5 lines and zone 7 every 3. As 5 and 3 have no common factor,
    // each attribute list occurs in both zones within the 40 lines.
    for (int i = 0; i < 40; ++i) {
        auto from = b.Node(i * 1000, 1000), to = b.Node(i * 1000, 1600);
        const auto line = b.Line(1199, {{b.Edge(from, to), 0}}, b.Point(4120, {from}), b.Point(4120, {to}),
                                 {ta.Run(attributes[i % attributes.size()])});
        b.EditLine(line).m_exportZone = i % 3 == 0 ? 7 : 5;
    }
    Reopen(b, 3);
    // The plain filter: class 1199 and some "BX" field of at most 20 + extra.
    auto plain = [](int32_t extra, int32_t zone, const dbRectangle* rect) {
        // A set, because only the selection is compared and not the order in which the query
        // returns it.
        std::set<oid_t> out;
        dbStream<DbLineFeature> s;
        while (const DbLineFeature* l = s.next()) {
            bool bx = false;
            // A line matches as soon as one field of one of its attributes does. With extra 0 the
            // limit is 20, with extra 1 it is 21, so the lines with value 22 are never wanted.
            for (const auto& ref : l->m_segAttributeList) {
                DbSegmentedAttribute a;
                if (load(ref, a))
                    for (const DbSegAttributeField& f : a.m_fieldList)
                        bx = bx || (f.m_type == "BX" && f.m_valueInt <= 20 + extra);
            }
            // Zone 0 stands for any zone and a null rectangle for no limit, mirroring the
            // arguments and the configuration given to the provider below.
            if (l->m_featureClassCode == 1199 && bx && (zone == 0 || l->m_exportZone == zone) &&
                (rect == nullptr || l->m_rect.overlaps(*rect)))
                out.insert(s.currentId());
        }
        return out;
    };
    const dbRectangle rect(9500, 0, 25000, 1200);
    // Two limits, three zones and two settings of the rectangle make twelve combinations, all run
    // on the same database.
    for (int32_t extra : {0, 1})
        for (int32_t zone : {0, 5, 7})
            for (bool limited : {false, true}) {
                SCOPED_TRACE(std::to_string(extra) + " zone " + std::to_string(zone) + (limited ? " rect" : ""));
                // Set before the provider is made, so that its query is built with this case's
                // rectangle.
                m_config.m_useImportRect = limited;
                m_config.m_importRect = rect;
                LineFeatureGroup group;
                Provider()->CollectBoundingLines(group, extra, zone);
                std::set<oid_t> got;
                for (int i = 0; i < group.GetSize(); ++i)
                    got.insert(group[i].getOid());
                const std::set<oid_t> want = plain(extra, zone, limited ? &rect : nullptr);
                EXPECT_EQ(got, want);
                // Guards against an empty agreement: if the filter matched nothing, a query that
                // also found nothing would pass.
                EXPECT_FALSE(want.empty());
            }
}

// Levels 0 and 1 take only water with WT 1. Level 2 takes any water, even without WT, as well as
// parks with PT 1 and built-up areas, and level 4 adds the wood. Parks with PT 2 or without PT are
// taken on none of the levels tried.
TEST_F(TeleAtlasMapTest, AreaFilterByLevel)
{
    struct Area {
        int32_t featureClass;
        std::vector<TAField> attributes;
    };
    // In cursor order: water WT 1, water without WT, water WT 2, park PT 2, park without PT,
    // park PT 1, built-up area, wood (7110).
    const std::vector<Area> areas = {
        {4310, {TAField::Int("WT", 1)}}, {4310, {}}, {4310, {TAField::Int("WT", 2)}}, {7170, {TAField::Int("PT", 2)}},
        {7170, {}},                      {7170, {TAField::Int("PT", 1)}}, {3110, {}}, {7110, {}}};
    struct Case {
        uint32_t level;
        // The indexes are compared as a sequence, so the provider has to deliver the areas in
        // cursor order.
        std::vector<int> accepted; // indexes of areas
        int warnings;
    };
    const std::vector<Case> cases = {
        {0, {0}, 1},
        {1, {0}, 1},
        {2, {0, 1, 2, 5, 6}, 1},
        {4, {0, 1, 2, 5, 6, 7}, 1},
    };
    GDFBuilder b(GDFBuilder::TeleAtlas);
    TeleAtlasLayer ta(b);
    MapAreaSketch s(b);
    std::vector<dbReference<DbAreaFeature>> refs;
    for (size_t i = 0; i < areas.size(); ++i) {
        // Each square starts 100 further along x, so every area has a place of its own.
        const int32_t x = int32_t(i) * 100;
        refs.push_back(s.Square(areas[i].featureClass, x, 1000, 50));
        // An area listed without attributes gets no attribute record at all, which is a different
        // case from a record without the wanted field.
        if (!areas[i].attributes.empty())
            b.EditArea(refs.back()).m_segAttributeList.push_back(ta.Run(areas[i].attributes));
    }
    Reopen(b, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        LogCapture log;
        AreaFeatureList got;
        EXPECT_EQ(Provider()->GetAreaFeatures(c.level, got), c.accepted.size());
        std::vector<int> indexes;
        for (int i = 0; i < got.GetSize(); ++i)
            indexes.push_back(int(std::find(refs.begin(), refs.end(), got[i]) - refs.begin()));
        EXPECT_EQ(indexes, c.accepted);
        EXPECT_EQ(int(log.StartingWith("Warning:").size()), c.warnings);
    }
    // No query beyond level 5; no points on any level.
    dbQuery q;
    // Asked directly, an unknown level is reported through the return value.
    EXPECT_FALSE(Provider()->CreateAreaQuery(6, q));
    for (uint32_t level = 0; level < 6; ++level) {
        PointFeatureList points;
        Provider()->GetPointFeatures(level, points);
        EXPECT_EQ(points.GetSize(), 0);
    }
}

TEST_F(TeleAtlasMapTest, PolygonCategoriesAndMerging)
{
    struct Case {
        int32_t featureClass;
        // At most one attribute record is made from these fields; with an empty list the area has
        // none.
        std::vector<TAField> attributes;
        int32_t category; // -1: none
        std::string line; // logged when there is none
    };
    // For class 4310 the value of WT decides: 0 and 7 give category 5, 1 gives 3 and 2 gives 4. An
    // unlisted value or a missing attribute gives no category but a log line. The other classes
    // map directly. The numbers 5 and 6 in the messages are the positions of those cases counted
    // from 1, so inserting a case above them means changing the texts.
    const std::vector<Case> cases = {
        {4310, {TAField::Int("WT", 7)}, 5, ""},
        {4310, {TAField::Int("WT", 0)}, 5, ""},
        {4310, {TAField::Int("WT", 1)}, 3, ""},
        {4310, {TAField::Int("WT", 2)}, 4, ""},
        {4310, {TAField::Int("WT", 3)}, -1,
         "MapPolygonFactoryFDTA::GetDrawingCategory: Invalid WATER_ELEMENT_TYPE 3 in area feature 5: afcc 4310"},
        {4310, {}, -1,
         "MapPolygonFactoryFDTA::GetDrawingCategory: No attribute WATER_ELEMENT_TYPE in area feature 6: afcc 4310"},
        {9776, {}, 0, ""},
        {3110, {}, 9, ""},
        {7170, {}, 8, ""},
        {9710, {}, 12, ""},
        {7000, {}, -1, "MapPolygonFactoryFDTA::GetDrawingCategory: Not configured area feature class 7000."},
    };
    GDFBuilder b(GDFBuilder::TeleAtlas);
    TeleAtlasLayer ta(b);
    MapAreaSketch s(b);
    std::vector<dbReference<DbAreaFeature>> refs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const int32_t x = int32_t(i) * 100;
        refs.push_back(s.Square(cases[i].featureClass, x, 1000, 50));
        if (!cases[i].attributes.empty())
            b.EditArea(refs.back()).m_segAttributeList.push_back(ta.Run(cases[i].attributes));
        // The id the messages name.
        b.EditArea(refs.back()).m_combinedAreaFeatureId = int64_t(i + 1);
    }
    // Two woods of one zone 20 km and 40 km away from a third.
    const auto near = s.Area(7120, {s.Face({{{0, 5000}, {0, 5100}, {100, 5100}, {100, 5000}}})});
    // Near enough to be merged with the wood at x 0, whereas the one at 40 km is not: the limit
    // lies somewhere between the two distances.
    const auto at20 = s.Area(7120, {s.Face({{{20000, 5000}, {20000, 5100}, {20100, 5100}, {20100, 5000}}})});
    const auto at40 = s.Area(7120, {s.Face({{{40000, 5000}, {40000, 5100}, {40100, 5100}, {40100, 5000}}})});
    // Only 200 m from the first wood, so distance cannot be what prevents the merge; the last
    // argument puts it into zone 2.
    const auto otherZone = s.Area(7120, {s.Face({{{200, 5000}, {200, 5100}, {300, 5100}, {300, 5000}}})}, 2);
    Reopen(b, 1);
    std::unique_ptr<AreaFeatureProxyFD> proxy = MapFeatureProxies::CreateAreaProxy(&m_proxies);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].featureClass);
        LogCapture log;
        ASSERT_NE(proxy->SelectAt(refs[i]), nullptr);
        // A value that no category in the table has. If it is still there after a failed call, the
        // call did not write to its output.
        uint32_t category = 99;
        EXPECT_EQ(MapPolygonFactoryFDTA::GetDrawingCategory(*proxy, category), cases[i].category >= 0);
        EXPECT_EQ(category, cases[i].category >= 0 ? uint32_t(cases[i].category) : 99u) << "written only on success";
        if (!cases[i].line.empty()) {
            // On a failure the first captured line is printed, with a guard for an empty log,
            // where front() would be invalid.
            EXPECT_TRUE(log.Contains(cases[i].line)) << (log.lines.empty() ? "" : log.lines.front());
        }
    }
    MapPolygonFactoryFDTA factory;
    std::unique_ptr<AreaFeatureProxyFD> other = MapFeatureProxies::CreateAreaProxy(&m_proxies);
    // This proxy stays on the first wood through the whole loop, while the second one moves from
    // area to area. Two proxies are needed because each has one selected feature at a time.
    proxy->SelectAt(near);
    // Each refusal has one cause: the distance, the zone, or the category. The last area, refs[7],
    // is the built-up area of the table above.
    for (const auto& [area, merge] : std::vector<std::pair<dbReference<DbAreaFeature>, bool>>{
             {at20, true}, {at40, false}, {otherZone, false}, {refs[7], false}}) {
        other->SelectAt(area);
        EXPECT_EQ(factory.CanMerge(*proxy, *other), merge) << area.getOid();
    }
}

TEST_F(TeleAtlasMapTest, EdgesOfEachClass)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    TeleAtlasLayer ta(b);
    // Route-number type 2: the first that names a road in Germany.
    const auto a9 = ta.Run({TAField::Name("RN", "A9"), TAField::Int("6W", 2)});
    const auto type1 = ta.Run({TAField::Int("BX", 21)});
    // Two "BX" fields in one attribute make the type of the bounding line ambiguous. The factory
    // then still makes an edge, of the category for type 0, but asserts twice.
    const auto twoTypes = ta.Run({TAField::Int("BX", 20), TAField::Int("BX", 21)});
    // The value 23 would be type 3, for which the factory makes no edge.
    const auto type3 = ta.Run({TAField::Int("BX", 23)});
    // Motorway D-E-F chained with its look-alike; water line W-X-Y not chained; railway R-S-T
    // chained; bounding lines; a ferry; a class without an edge.
    const std::map<std::string, AsciiRoadStyle> styles = {
        {"DE", Road([a9](DbLineFeature& l) {
             l.m_segAttributeList.push_back(a9);
             l.m_generalAttributes.m_functionalRoadClass = 0;
             // The next section repeats the route, the road class and the toll flag. Only lines
             // that look alike are chained into one edge, so a change to one of the two must be
             // made to both.
             l.m_generalAttributes.m_tollRoad = true;
         })},
        {"EF", Road([a9](DbLineFeature& l) {
             l.m_segAttributeList.push_back(a9);
             l.m_generalAttributes.m_functionalRoadClass = 0;
             l.m_generalAttributes.m_tollRoad = true;
         })},
        {"WX", Road({}, 4310)},
        {"XY", Road({}, 4310)},
        {"RS", Road({}, 4210)},
        {"ST", Road({}, 4210)},
        {"BC", AsciiRoadStyle{"", [type1](DbLineFeature& l) {
                                  l.m_featureClassCode = 1199;
                                  l.m_segAttributeList.push_back(type1);
                              }}},
        {"GH", AsciiRoadStyle{"", [twoTypes](DbLineFeature& l) {
                                  l.m_featureClassCode = 1199;
                                  l.m_segAttributeList.push_back(twoTypes);
                              }}},
        {"IJ", AsciiRoadStyle{"", [](DbLineFeature& l) { l.m_featureClassCode = 1199; }}},
        {"KL", AsciiRoadStyle{"", [type3](DbLineFeature& l) {
                                  l.m_featureClassCode = 1199;
                                  l.m_segAttributeList.push_back(type3);
                              }}},
        {"MN", Road({}, 4130)},
        {"OP", Road({}, 4165)},
    };
    // The blanks separate chains that do not touch. D-E-F, W-X-Y and R-S-T each offer a second
    // line to go on with; the others are single lines.
    AsciiNetwork net(b, {"D-E-F W-X-Y R-S-T B-C G-H I-J K-L M-N O-P"}, styles);
    Reopen(b, 1);
    struct Case {
        const char* start;
        std::vector<std::string> group;
        int category; // -1: no edge
        // How many lines of the group went into the edge: 2 for the motorway and the railway, 1
        // for the water line although its neighbour is in the group, and 0 when no edge is made.
        int consumed;
        std::string name;
        uint64_t asserts;
    };
    // Bounding lines of type 0 get category 9 and those of type 1 category 11. The bounding lines
    // with no "BX" field or with an unlisted type, and the class 4165, give no edge and one
    // assertion each.
    const std::vector<Case> cases = {
        {"DE", {"DE", "EF"}, 0, 2, "9", 0}, {"WX", {"WX", "XY"}, 10, 1, "", 0}, {"RS", {"RS", "ST"}, 8, 2, "", 0},
        {"BC", {"BC"}, 11, 1, "", 0},        {"GH", {"GH"}, 9, 1, "", 2},         {"IJ", {"IJ"}, -1, 0, "", 1},
        {"KL", {"KL"}, -1, 0, "", 1},         {"MN", {"MN"}, 7, 1, "", 0},          {"OP", {"OP"}, -1, 0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // A new factory for each case, so nothing remembered from one start line can affect the
        // next.
        MapEdgeFactoryFDTA factory;
        const EdgeRun run = RunEdgeFactory(factory, m_proxies, net, c.start, c.group);
        EXPECT_EQ(run.asserts, c.asserts);
        const std::unique_ptr<MapEdge>& edge = run.edge;
        // Stops the test if an edge is missing or unexpected. After it, a null edge can only be
        // the expected outcome, and the case is done.
        ASSERT_EQ(edge != nullptr, c.category >= 0);
        if (!edge)
            continue;
        EXPECT_EQ(edge->m_category, c.category);
        EXPECT_EQ(run.consumed, c.consumed);
        EXPECT_EQ(edge->m_name.ToLatin1(), c.name);
        if (c.name == "9") { // A9 as German route numbers are stored: without the letter
            EXPECT_EQ(edge->m_flag1, 1);
            EXPECT_EQ(edge->m_nameAttribute, 2);
            EXPECT_EQ(edge->m_nameAttributeValue, 49u);
        }
    }
    // The TeleAtlas drawing has no points, which agrees with the provider returning none on any
    // level.
    EXPECT_EQ(MapPointFactoryFDTA().CreatePoint(net.Point('D')), nullptr);
}

namespace {

// What one zoom level of the cluster database draws: "edge <type> <name>" and "polygon <type>",
// each kind and name once.
std::set<std::string> DrawnOnLevel(uint32_t level)
{
    std::set<std::string> drawn;
    for (const DbMapCluster& c : qvftest::AllRecords<DbMapCluster>()) {
        if (c.m_zoomLevel != level)
            continue;
        for (const dbReference<DbMapEdge>& ref : c.m_edges) {
            DbMapEdge e;
            // A reference that cannot be loaded adds nothing, and the comparison in the test then
            // reports the entry as missing.
            if (load(ref, e))
                drawn.insert("edge " + std::to_string(e.m_type) + " " + e.m_name);
        }
        for (const dbReference<DbMapPolygon>& ref : c.m_polygons) {
            DbMapPolygon p;
            if (load(ref, p))
                drawn.insert("polygon " + std::to_string(p.m_type));
        }
    }
    return drawn;
}

} // namespace

TEST_F(TeleAtlasMapTest, GermanScenarioPerZoomLevel)
{
    // The German administrative scenario in world region 1, grown with three lakes of 25 km (the
    // second 20 km east of the first's centre, the third 40 km north of it), a built-up area of
    // 1 km, bounding lines of types 0 and 1 in export zones 1 and 2, a railway, and a motorway of
    // three road elements: A9, A9 with toll, A99. The scenario's own built-up area is a square face
    // drawn counter-clockwise: by the drawing's rule no outer ring, so it makes no polygon.
    GDFBuilder b(GDFBuilder::TeleAtlas);
    TeleAtlasLayer ta(b);
    ta.MakeGerman();
    b.Config().m_exportZoneList.clear();
    for (int32_t z : {1, 2})
        b.Config().m_exportZoneList.push_back(DbExportZone(z));
    MapAreaSketch s(b);
    const auto wt1 = ta.Run({TAField::Int("WT", 1)});
    // The first lake has its centre at x 12500 and y 22500. The second starts at x 32500, which is
    // 20000 east of it, and the third at y 62500, which is 40000 north.
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{0, 10000}, {32500, 10000}, {0, 62500}}) {
        // The ring goes up, then right, then down: clockwise, as an outer ring has to be drawn to
        // make a polygon.
        const auto lake = s.Area(4310, {s.Face({{{x, y}, {x, y + 25000}, {x + 25000, y + 25000}, {x + 25000, y}}})});
        b.EditArea(lake).m_segAttributeList.push_back(wt1);
    }
    // Straight lines of 60 km along y: the junctions (class 4120) at every 20 km.
    std::map<std::pair<int32_t, int32_t>, std::pair<dbReference<DbNewNode>, dbReference<DbPointFeature>>> junctions;
    // Returns the node and the point feature at a position and makes them only on the first
    // request. Neighbouring sections thus share a real junction; with two separate points at one
    // place they would not be connected.
    auto junction = [&](int32_t x, int32_t y) {
        auto [at, made] = junctions.try_emplace({x, y});
        if (made) {
            at->second.first = b.Node(x, y);
            at->second.second = b.Point(4120, {at->second.first});
        }
        return at->second;
    };
    // Builds a straight line along x at height y and returns the stored record, so that the caller
    // can set further attributes before the database is reopened.
    auto line = [&](int32_t featureClass, int32_t x0, int32_t x1, int32_t y,
                    const std::vector<dbReference<DbSegmentedAttribute>>& attributes, int32_t zone) -> DbLineFeature& {
        const auto from = junction(x0, y), to = junction(x1, y);
        DbLineFeature& l =
            b.EditLine(b.Line(featureClass, {{b.Edge(from.first, to.first), 0}}, from.second, to.second, attributes));
        l.m_exportZone = zone;
        // The country selects the regional settings for route numbers. It has to match the
        // settings asked for further down, or the expected names and major routes would not apply.
        l.m_isoCountryCode = "DEU";
        return l;
    };
    // Type 0 in zone 1 and type 1 in zone 2 fit the order of the zone list: the second zone's
    // group is the one that also takes type 1. The two lines lie at different heights, so neither
    // is a duplicate of the other.
    line(1199, 0, 60000, 100000, {ta.Run({TAField::Int("BX", 20)})}, 1);
    line(1199, 0, 60000, 110000, {ta.Run({TAField::Int("BX", 21)})}, 2);
    line(4210, 0, 60000, 90000, {}, 1);
    // Its side of 1000 is the value that the expectation for polygon 9 uses below; the two have to
    // be changed together.
    s.Area(3110, {s.Face({{{70000, 10000}, {70000, 11000}, {71000, 11000}, {71000, 10000}}})});
    const auto a9 = ta.Run({TAField::Name("RN", "A9"), TAField::Int("6W", 2)});
    const auto a99 = ta.Run({TAField::Name("RN", "A99"), TAField::Int("6W", 2)});
    // The three sections join at x 20000 and 40000. The toll flag differs between the first two
    // and the route number between the last two, so no two neighbours look alike.
    for (const auto& [x, route, toll] : std::vector<std::tuple<int32_t, dbReference<DbSegmentedAttribute>, bool>>{
             {0, a9, false}, {20000, a9, true}, {40000, a99, false}}) {
        DbLineFeature& l = line(4110, x, x + 20000, 80000, {route}, 1);
        l.m_generalAttributes.m_functionalRoadClass = 0;
        // With net2 class 0 the motorway qualifies for the road groups of levels 1 to 4; on level
        // 0 it must also be a major route.
        l.m_generalAttributes.m_net2Class = 0;
        l.m_generalAttributes.m_formOfWay = 1;
        l.m_generalAttributes.m_tollRoad = toll;
    }
    Reopen(b, 1);

    AppConfig config;
    ClusterDbConfig& cluster = config.GetClusterDbConfig();
    cluster.global_elements = false;
    cluster.routing_guidance = false;
    cluster.geocoding = false;
    cluster.poi = false;
    cluster.tmc = false;
    cluster.map = true;
    QVFCreator creator;
    creator.SetConfig(&config);
    HandlerFactoryFDTA factory;
    factory.SetClusterDbConfig(&cluster);
    ASSERT_TRUE(creator.RunImportSteps(factory));

    // The drawing, level by level, from the classes' rules and the configuration's smallest sides.
    MapConfiguration configuration;
    // Compares the area of a square with the smallest area the configuration allows for the
    // category and level, the limit itself included. A side of 1000 gives an area of 1,000,000.
    auto keeps = [&](uint32_t category, uint32_t level, int64_t side) {
        uint32_t accuracy = 0;
        uint64_t minimalArea = 0;
        configuration.GetPolygonAccuracy(category, level, accuracy, minimalArea);
        return uint64_t(side * side) >= minimalArea;
    };
    // Asks the same regional settings for the major routes instead of fixing the answer here, so
    // the expectation for level 0 follows the settings.
    const bool a9Major = RegionalSettingsManagerFI::Instance().GetSettings("DEU").IsMajorRouteNumber("A9");
    const bool a99Major = RegionalSettingsManagerFI::Instance().GetSettings("DEU").IsMajorRouteNumber("A99");
    for (uint32_t level = 0; level < 6; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        // The type of an edge is its category shifted left by three bits: 9 gives 72 and 11 gives
        // 88. Both kinds of bounding line are expected on all six levels, the railway with type 64
        // only from level 4.
        std::set<std::string> want = {"edge " + std::to_string(9 << 3) + " ", "edge " + std::to_string(11 << 3) + " "};
        if (level >= 4)
            want.insert("edge " + std::to_string(8 << 3) + " ");
        // Motorway category 0; the toll section apart (bit 0); A9 is stored as "9".
        if (level <= 4) {
            // Level 0 shows major routes only, the levels after it any road of net2 class 0. The
            // two A9 sections differ in the toll bit and so appear as types 0 and 1 under the same
            // name.
            if (level > 0 || a9Major) {
                want.insert("edge 0 9");
                want.insert("edge 1 9");
            }
            // The A99 section has no toll, so it is expected with type 0 only.
            if (level > 0 || a99Major)
                want.insert("edge 0 99");
        }
        if (keeps(3, level, 25000))
            want.insert("polygon 3");
        // Two conditions have to hold: the area filter takes built-up areas from level 2 on, and
        // the square must not be smaller than the level's minimum.
        if (level >= 2 && keeps(9, level, 1000))
            want.insert("polygon 9");
        // Compares whole sets, so an extra drawing fails the test just as a missing one does,
        // including anything drawn from the scenario's own features.
        EXPECT_EQ(DrawnOnLevel(level), want);
    }
}

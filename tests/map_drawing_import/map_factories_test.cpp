// The flavour bases of the map drawing import: the element provider's queries and area scan, the
// chaining of line features into edges, and the merging of faces into polygons.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/AsciiNetwork.h"
#include "tests/gdf_builder/MapDrawingScenarios.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/map_drawing_import/MapDrawingTestDb.h"

namespace {

// ---- element provider --------------------------------------------------------------------------

std::string QueryText(const dbQuery& q)
{
    std::string text;
    // A bound value shows only as a question mark, so tests that care about the value look at the
    // element itself.
    for (const dbQuery::Element& e : q.Elements())
        text += e.isParam ? "?" : e.text;
    return text;
}

class ProviderTest : public MapDrawingTestDb {};

// Covers the table format, in which -1 ends the codes of a level, together with the failures of a
// bad table and a query text that grows too long.
TEST_F(ProviderTest, FeatureClassQueries)
{
    TestMapProvider provider;
    // Two levels: 4110 from level 0, then 4130 and 7170 from level 1. Lists add up, so the query
    // of level 1 names all three codes, and level 2 does not exist.
    const int32_t two[] = {4110, -1, 4130, 7170, -1};
    // The code is repeated across two levels. As the lists add up this counts as a duplicate, and
    // it is refused even when only level 0 is asked for.
    const int32_t twice[] = {4110, -1, 4110, -1};
    // Level 0 has no codes of its own. That gives no query but also no error line, because a level
    // may simply have nothing to draw.
    const int32_t empty[] = {-1, 4110, -1};
    struct Case {
        const int32_t* table;
        uint32_t count, level;
        bool ok;
        std::string text; // the query, or the log line of a failure
    };
    const std::vector<Case> cases = {
        {two, 5, 0, true, "m_featureClassCode in (4110)"},
        {two, 5, 1, true, "m_featureClassCode in (4110,4130,7170)"},
        {two, 5, 2, false,
         "MapElementProviderFD::CreateFeatureDbQuery Attempt to access configuration for non-existing zoom level 2 "
         "(demanded level: 2)."},
        {twice, 4, 0, false,
         "MapElementProviderFD::CreateFeatureDbQuery feature configuration contains double element 4110 at positions "
         "[0] and [2]"},
        {twice, 4, 1, false,
         "MapElementProviderFD::CreateFeatureDbQuery feature configuration contains double element 4110 at positions "
         "[0] and [2]"},
        {empty, 3, 0, false, ""},
        {empty, 3, 1, true, "m_featureClassCode in (4110)"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        dbQuery q;
        EXPECT_EQ(provider.CreateFeatureDbQuery(c.level, c.table, c.count, -1, q), c.ok) << c.text;
        // Three outcomes: the query text of a success, silence where a failure expects no text, or
        // the expected log line.
        if (c.ok)
            EXPECT_EQ(QueryText(q), c.text);
        else if (c.text.empty())
            EXPECT_TRUE(log.lines.empty());
        else
            EXPECT_TRUE(log.Contains(c.text)) << c.text;
    }
    // 40 codes make a text of more than 200 characters.
    std::vector<int32_t> many;
    // The codes have five digits: 23 characters up to the bracket, 40 x 5 digits, 39 commas and
    // the closing bracket make 263, and one more for the terminating zero gives the 264 of the
    // message.
    for (int32_t i = 0; i < 40; ++i)
        many.push_back(10000 + i);
    // The table still needs its end mark; without it the list of level 0 would not be closed.
    many.push_back(-1);
    LogCapture log;
    dbQuery q;
    EXPECT_FALSE(provider.CreateFeatureDbQuery(0, many.data(), static_cast<uint32_t>(many.size()), -1, q));
    // One line only: the failure is reported once and nothing else is logged.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("expression buffer too small. Required: >= 264 for string"), std::string::npos)
        << log.lines[0];
    // The run's area limit adds the rectangle as a bound value.
    ClusterDbConfig config;
    // The rectangle counts only with this switch on; the queries above were made before the
    // provider had any config.
    config.m_useImportRect = true;
    config.m_importRect = dbRectangle(1, 2, 3, 4);
    provider.SetClusterDbConfig(&config);
    // The same query object was passed to the failing call before; the text checked next shows
    // that nothing is left over from it.
    ASSERT_TRUE(provider.CreateFeatureDbQuery(0, two, 5, -1, q));
    EXPECT_EQ(QueryText(q), "m_featureClassCode in (4110) and m_rect overlaps?");
    // The rectangle is the last element and travels as a value, not as digits in the text.
    EXPECT_EQ(q.Elements().back().value.r, dbRectangle(1, 2, 3, 4));
}

TEST_F(ProviderTest, AreaScanByLevelAndStop)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    MapAreaSketch s(b);
    // Four woods of 10 x 10, at x = 0, 20, 40 and 60, so that none touches another.
    for (int i = 0; i < 4; ++i)
        s.Area(7120, {s.Face({{{i * 20, 0}, {i * 20, 10}, {i * 20 + 10, 10}, {i * 20 + 10, 0}}})});
    s.Area(7170, {s.Face({{{0, 50}, {0, 60}, {10, 60}, {10, 50}}})});
    // A class that the flavour does not draw; it must be missing from the counts of both levels.
    s.Area(9999, {s.Face({{{0, 80}, {0, 90}, {10, 90}, {10, 80}}})});
    Open(b);
    FeatureProxyFactoryFDTA proxies;
    TestMapProvider provider;
    provider.SetFeatureProxyFactory(&proxies);
    struct Case {
        uint32_t level;
        int stopAt;
        uint32_t areas;
    };
    // Level 0 takes the 4 woods, level 1 also the park. Stopping at feature 2 leaves features 0
    // and 1, stopping at 0 leaves none. One provider serves all four scans, so each has to count
    // its features from 0 again.
    for (const Case& c : std::vector<Case>{{0, -1, 4}, {1, -1, 5}, {1, 2, 2}, {1, 0, 0}}) {
        provider.m_stopAt = c.stopAt;
        AreaFeatureList areas;
        // The returned number and the length of the list must agree, also when the scan was
        // stopped early.
        EXPECT_EQ(provider.GetAreaFeatures(c.level, areas), c.areas) << c.level << "/" << c.stopAt;
        EXPECT_EQ(areas.GetSize(), static_cast<int>(c.areas));
    }
}

// ---- edge factory ------------------------------------------------------------------------------

class EdgeFactoryTest : public MapDrawingTestDb {
protected:
    // The edge the flavour makes from the start feature, with the group as its used-feature map:
    // its points as "x,y ..." (in the direction A first when the edge holds A), and the number of
    // group features it consumed.
    std::pair<std::string, int> EdgeFrom(const std::vector<dbReference<DbLineFeature>>& group,
                                         const dbReference<DbLineFeature>& start, uint32_t level = 5)
    {
        UsedLineFeatureMap used;
        // Null marks a feature as free. The factory enters the edge that consumes it, which is
        // what is counted below.
        for (const auto& l : group)
            used.emplace(l.getOid(), nullptr);
        TestMapEdgeFactory factory;
        factory.SetFeatureProxyFactory(&m_proxies);
        // The level decides how road complexes are treated, so it must be set before CreateEdge.
        factory.SetZoomLevel(level);
        factory.SetUsedLineFeatures(&used);
        // The factory hands over a new edge, which the caller has to delete; null means that the
        // feature gives no shape.
        std::unique_ptr<MapEdge> edge(factory.CreateEdge(start));
        if (edge == nullptr)
            return {"none", 0};
        // Only features that point to this very edge count, so a feature the factory looked at but
        // left alone does not.
        int consumed = 0;
        for (const auto& l : group)
            consumed += *used.find(l.getOid()) == edge.get() ? 1 : 0;
        std::vector<std::string> points;
        for (int i = 0; i < edge->m_points.GetSize(); ++i)
            points.push_back(std::to_string(edge->m_points[i].GetX()) + "," + std::to_string(edge->m_points[i].GetY()));
        // The direction of an edge depends on its start feature, so the ends are put in a fixed
        // order. They are compared as text, not as numbers, which is enough for a fixed order: a
        // chain from "600,0" to "0,0" is turned round. A ring has equal ends and stays as it is.
        if (!points.empty() && points.back() < points.front() && points.back() != points.front())
            std::reverse(points.begin(), points.end());
        std::string text;
        for (const std::string& p : points)
            text += (text.empty() ? "" : " ") + p;
        return {text, consumed};
    }
    static AsciiRoadStyle Water()
    {
        return AsciiRoadStyle{"", [](DbLineFeature& l) { l.m_featureClassCode = 4310; }};
    }
    static AsciiRoadStyle Route(TeleAtlasLayer& ta, const std::string& number, int32_t zone = 1)
    {
        // The run is created right away, while the style is applied later when the network is
        // drawn. The lambda therefore holds its reference and the zone by value.
        const dbReference<DbSegmentedAttribute> run = ta.Run({TAField::Name("RN", number), TAField::Int("6W", 2)});
        return AsciiRoadStyle{"", [run, zone](DbLineFeature& l) {
                                  l.m_segAttributeList.push_back(run);
                                  l.m_exportZone = zone;
                              }};
    }
    // Gives the features of a drawing in the order of its road names, to be used as the group of
    // EdgeFrom.
    std::vector<dbReference<DbLineFeature>> All(const AsciiNetwork& net)
    {
        std::vector<dbReference<DbLineFeature>> lines;
        for (const std::string& r : net.Roads())
            lines.push_back(net.Road(r));
        return lines;
    }

    FeatureProxyFactoryFDTA m_proxies;
};

// One character across is 50 units and one row is 100, with y = 0 at the bottom row: in "A---B"
// the nodes are 200 apart, and in a drawing of three rows the top one lies at y = 200.
TEST_F(EdgeFactoryTest, PlainChains)
{
    struct Case {
        const char* name;
        std::vector<std::string> drawing;
        std::map<std::string, AsciiRoadStyle> styles; // water unless said otherwise
        std::vector<std::pair<std::string, std::pair<std::string, int>>> starts;
    };
    std::vector<Case> cases;
    // Started from the middle feature BC the chain has to grow at both ends, so all three starts
    // give the same 4 points and consume 3 features.
    cases.push_back({"A-B-C-D through two degree-2 nodes, from any start",
                     {"A---B---C---D"},
                     {},
                     {{"AB", {"0,0 200,0 400,0 600,0", 3}},
                      {"BC", {"0,0 200,0 400,0 600,0", 3}},
                      {"CD", {"0,0 200,0 400,0 600,0", 3}}}});
    // At B three lines meet and none is the plain continuation of another, so an edge consists of
    // its start feature alone.
    cases.push_back({"a node of degree 3 ends the chain",
                     {"A---B---C", "    |    ", "    D    "},
                     {},
                     {{"AB", {"0,200 200,200", 1}}, {"BD", {"200,0 200,200", 1}}}});
    // All nodes have degree 2, so nothing but the used features stops the chain. It leaves B,
    // passes C, D and A and closes at B: 4 features and 5 points, the first repeated as the last.
    cases.push_back({"a ring stops where it began",
                     {"A---B", "|   |", "D---C"},
                     {},
                     {{"AB", {"200,200 200,0 0,0 0,200 200,200", 4}}}});
    // B has degree 2 and both lines are waterways; only the zone differs, and that alone must keep
    // them apart.
    cases.push_back({"an export-zone border cuts the chain",
                     {"A---B---C"},
                     {{"BC", AsciiRoadStyle{"",
                                            [](DbLineFeature& l) {
                                                l.m_featureClassCode = 4310;
                                                l.m_exportZone = 2;
                                            }}}},
                     {{"AB", {"0,0 200,0", 1}}, {"BC", {"200,0 400,0", 1}}}});
    // Not const, as the lookup of a style by operator[] below needs a map it may change.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        GDFBuilder b(GDFBuilder::TeleAtlas);
        std::map<std::string, AsciiRoadStyle> styles;
        AsciiNetwork probe(b, c.drawing); // the roads' names, on a builder thrown away
        GDFBuilder real(GDFBuilder::TeleAtlas);
        // Styles are looked up by road name, so the names must be known before the final network
        // is drawn. A road without a style of its own becomes water.
        for (const std::string& r : probe.Roads())
            styles[r] = c.styles.count(r) ? c.styles[r] : Water();
        AsciiNetwork net(real, c.drawing, styles);
        Reopen(real);
        // EdgeFrom starts with a fresh used-feature map, so an earlier start takes no features
        // from a later one.
        for (const auto& [start, expected] : c.starts)
            EXPECT_EQ(EdgeFrom(All(net), net.Road(start)), expected) << "from " << start;
    }
}

TEST_F(EdgeFactoryTest, NamedChainsAndRoadComplexes)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    TeleAtlasLayer ta(b);
    // B13 runs from A over B to C, B14 leaves at B; E, F, G form a second B13 with two look-alikes
    // at F; H-I-J-K is one road complex whose middle part is named otherwise.
    AsciiNetwork net(b,
                     {"A---B---C   E---F---G", "    |           |    ", "    D           L    ",
                      "                     ", "H---I---J---K        "},
                     {{"AB", Route(ta, "B13")},
                      {"BC", Route(ta, "B13")},
                      {"BD", Route(ta, "B14")},
                      {"EF", Route(ta, "B13")},
                      {"FG", Route(ta, "B13")},
                      {"FL", Route(ta, "B13")},
                      {"HI", Route(ta, "B20")},
                      {"IJ", Route(ta, "B21")},
                      {"JK", Route(ta, "B20")}});
    // The complex joins the three parts in their order along the line. It has to be in the builder
    // before the database is opened from it.
    b.Complex(4140,
              {GDFBuilder::Part(net.Road("HI")), GDFBuilder::Part(net.Road("IJ")), GDFBuilder::Part(net.Road("JK"))});
    Open(b);
    // The whole network serves as the group for each start, so features that must not be joined
    // are there to be picked wrongly.
    const auto group = All(net);
    struct Case {
        std::string start;
        uint32_t level;
        std::pair<std::string, int> edge;
    };
    // On level 4 the chain from HI stops at I, because the next part has another route number; on
    // level 3 the complex overrides that. Started at IJ it runs only forward, giving x = 200 to
    // 600 and 2 features.
    const std::vector<Case> cases = {
        {"AB", 5, {"0,400 200,400 400,400", 2}}, // on through B: only BC looks alike
        {"BD", 5, {"200,200 200,400", 1}},       // B14 alone
        {"EF", 5, {"600,400 800,400", 1}},       // two look-alikes at F end the chain
        {"HI", 3, {"0,0 200,0 400,0 600,0", 3}}, // the road complex on a coarse level
        {"HI", 4, {"0,0 200,0", 1}},             // a part like any other feature
        {"IJ", 3, {"200,0 400,0 600,0", 2}},     // from its middle part: the part behind stays free
    };
    for (const Case& c : cases)
        EXPECT_EQ(EdgeFrom(group, net.Road(c.start), c.level), c.edge) << c.start << " on level " << c.level;
}

// ---- polygon factory ---------------------------------------------------------------------------

using Loop = MapAreaSketch::Loop;

// A ring as "x,y ..." starting at its smallest point (rotation only; the direction is kept).
std::string Canonical(const MapPolygon& p, uint32_t first, uint32_t last)
{
    // Both ends belong to the ring. Start becomes the point with the smallest x and, among equals,
    // the smallest y, so rings that differ only in their first point give the same text.
    uint32_t start = first;
    for (uint32_t i = first; i <= last; ++i) {
        const MapMercatorPoint a = p.GetPoint(i), b = p.GetPoint(start);
        if (a.GetX() < b.GetX() || (a.GetX() == b.GetX() && a.GetY() < b.GetY()))
            start = i;
    }
    std::string text;
    const uint32_t n = last - first + 1;
    for (uint32_t k = 0; k < n; ++k) {
        // Steps round within the ring: with first 4, last 7 and start 6 the points are taken as 6,
        // 7, 4, 5. The direction is left alone because outer rings and holes differ in it.
        const MapMercatorPoint q = p.GetPoint(first + (start - first + k) % n);
        text += (k ? " " : "") + std::to_string(q.GetX()) + "," + std::to_string(q.GetY());
    }
    return text;
}

// Every polygon as its rings, outer rings first.
std::vector<std::vector<std::string>> Rings(const VyArray<MapPolygon*>& polygons)
{
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < polygons.GetSize(); ++i) {
        std::vector<std::string> rings;
        // Goes from ring to ring: the range of the ring holding this point is fetched, then the
        // walk continues behind its last point.
        for (uint32_t at = 0; at < polygons[i]->GetPointCount();) {
            uint32_t first = 0, last = 0;
            polygons[i]->GetRingRange(at, first, last);
            rings.push_back(Canonical(*polygons[i], first, last));
            at = last + 1;
        }
        out.push_back(rings);
    }
    return out;
}

class PolygonFactoryTest : public MapDrawingTestDb {
protected:
    // The polygons are kept as text, so the result stays valid after Build has deleted them.
    struct Built {
        bool ok = false;
        std::vector<std::vector<std::string>> polygons;
        uint32_t failed = 0;
    };
    Built Build(const GDFBuilder& b, const std::vector<dbReference<DbAreaFeature>>& group)
    {
        // The areas are references into the builder's data, so a database of the same builder must
        // be open before the factory follows them.
        Reopen(b);
        AreaFeatureList areas;
        for (const auto& a : group)
            areas.Add(a);
        TestMapPolygonFactory factory;
        factory.SetFeatureProxyFactory(&m_proxies);
        VyArray<MapPolygon*> out;
        Built built;
        // The last index belongs to the group, so the group must hold at least one area: size 0
        // would wrap round to 4294967295. The 10 is the category that the polygons have to carry.
        built.ok = factory.BuildPolygons(areas, 0, static_cast<uint32_t>(areas.GetSize() - 1), 10, out);
        built.polygons = Rings(out);
        built.failed = factory.GetFailedGroups();
        // The factory leaves the polygons to the caller, who checks and deletes them here; their
        // rings were already turned into text.
        for (int i = 0; i < out.GetSize(); ++i) {
            EXPECT_EQ(out[i]->m_category, 10);
            EXPECT_EQ(out[i]->m_attributes[0], 1u);
            delete out[i];
        }
        return built;
    }
    FeatureProxyFactoryFDTA m_proxies;
};

TEST_F(PolygonFactoryTest, MergedFacesAndRings)
{
    const Loop left = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const Loop right = {{10, 0}, {10, 10}, {20, 10}, {20, 0}};
    // The common edge from (10,0) to (10,10) is gone, but its two end nodes stay in the ring
    // although they lie on straight sides, hence 6 points and not 4.
    const std::string merged = "0,0 0,10 10,10 20,10 20,0 10,0";
    struct Case {
        const char* name;
        std::function<std::vector<dbReference<DbAreaFeature>>(MapAreaSketch&)> draw;
        std::vector<std::vector<std::string>> polygons;
    };
    const std::vector<Case> cases = {
        {"two faces of one area sharing an edge",
         [&](MapAreaSketch& s) {
             // Here the two faces have the border as one common edge, used once from either side.
             return std::vector{s.Area(7120, {s.Face({left}), s.Face({right})})};
         },
         {{merged}}},
        {"two areas whose border is drawn twice",
         [&](MapAreaSketch& s) {
             // Each area brings edges of its own, so the border exists twice in the data. It must
             // still cancel out and give the same ring as the case before.
             return std::vector{s.Area(7120, {s.FaceOfOwnEdges({left})}), s.Area(7120, {s.FaceOfOwnEdges({right})})};
         },
         {{merged}}},
        {"a face with a hole",
         [&](MapAreaSketch& s) {
             // The hole is drawn against the direction of the outer ring and has to come out that
             // way, as a second ring of the same polygon.
             return std::vector{s.Area(
                 7120, {s.Face({{{0, 0}, {0, 30}, {30, 30}, {30, 0}}, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}})})};
         },
         {{"0,0 0,30 30,30 30,0", "10,10 20,10 20,20 10,20"}}},
        {"a boundary run wrapping round its loop's end",
         [&](MapAreaSketch& s) {
             // The shared border is the second edge of the second face, so what remains of its
             // loop goes over the loop's end back to the beginning.
             return std::vector{s.Area(7120, {s.Face({left}), s.Face({{{20, 0}, {10, 0}, {10, 10}, {20, 10}}})})};
         },
         {{merged}}},
        {"areas touching at a node",
         [&](MapAreaSketch& s) {
             // The triangle meets the merged rectangle only in the node (10,10), where four
             // boundary edges come together. The rings must part there correctly and give two
             // polygons, not one that crosses itself.
             return std::vector{s.Area(7120, {s.Face({left}), s.Face({right})}),
                                s.Area(7120, {s.Face({{{10, 10}, {5, 20}, {15, 20}}})})};
         },
         {{"5,20 15,20 10,10"}, {merged}}}, // the smaller box first
        {"an island in a lake in a forest",
         [&](MapAreaSketch& s) {
             // All areas are of one class. The small square lies within the hole, so it is no part
             // of the big polygon, and the hole must go to the outer ring around it, not to the
             // square.
             return std::vector{s.Area(7120, {s.Face({{{0, 0}, {0, 100}, {100, 100}, {100, 0}},
                                                      {{30, 30}, {70, 30}, {70, 70}, {30, 70}}})}),
                                s.Area(7120, {s.Face({{{45, 45}, {45, 55}, {55, 55}, {55, 45}}})})};
         },
         {{"45,45 45,55 55,55 55,45"}, {"0,0 0,100 100,100 100,0", "30,30 70,30 70,70 30,70"}}},
    };
    for (const Case& c : cases) {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        MapAreaSketch s(b);
        // The areas are drawn first, since Build opens the database from the finished builder.
        const auto group = c.draw(s);
        const Built built = Build(b, group);
        EXPECT_TRUE(built.ok) << c.name;
        EXPECT_EQ(built.polygons, c.polygons) << c.name;
    }
}

// Looks at the maps behind the wrapping case of MergedFacesAndRings, where a run broken in two at
// the loop's end could still lead to the right polygon.
TEST_F(PolygonFactoryTest, RunsOfAWrappingLoop)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    MapAreaSketch s(b);
    const auto area = s.Area(
        7120, {s.Face({{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}), s.Face({{{20, 0}, {10, 0}, {10, 10}, {20, 10}}})});
    Reopen(b);
    AreaFeatureList areas;
    areas.Add(area);
    TestMapPolygonFactory factory;
    MapPolygonFactoryFD::MergingMaps maps;
    // Range 0 to 0 is the one area with its two faces; the second drawn is face 1.
    ASSERT_TRUE(factory.CreateMergingMaps(areas, 0, 0, maps));
    // The second face: one run from its third edge round to its first; its shared edge is no part.
    std::vector<std::vector<uint32_t>> runs;
    // Removed runs stay in the list with a mark, so they have to be skipped.
    for (const auto& r : maps.m_runs) {
        if (r.m_face == 1 && !r.m_removed)
            runs.push_back(r.m_edges);
    }
    // The edges of the loop are 0 from (20,0) to (10,0), 1 the shared one, 2 along the top and 3
    // down the right side. Without edge 1 they follow each other as 2, 3, 0, in a single run.
    EXPECT_EQ(runs, (std::vector<std::vector<uint32_t>>{{2, 3, 0}}));
    // The shared edge is used by both faces, which is why it is no border.
    EXPECT_EQ(maps.m_useCases[maps.m_faces[1].m_useCase[1]].Count(), 2);
}

// An edge can have a face on either side but no third one. Such a group is given up as a whole,
// with a warning, and the caller gets a false result.
TEST_F(PolygonFactoryTest, GroupsThatCannotBeBuilt)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    MapAreaSketch s(b);
    // Three faces on the edge from (0,0) to (0,10).
    const Loop a = {{0, 0}, {0, 10}, {10, 10}};
    // Runs along the common edge downwards, while the other two go upwards: the first two faces
    // would make a regular pair, and the third is one too many.
    const Loop c = {{0, 10}, {0, 0}, {-10, 0}};
    const Loop d = {{0, 0}, {0, 10}, {-5, 20}};
    const auto group = std::vector{s.Area(7120, {s.Face({a}), s.Face({c}), s.Face({d})})};
    LogCapture log;
    const Built built = Build(b, group);
    EXPECT_FALSE(built.ok);
    // Nothing is handed out for a failed group, not even the part that could have been merged.
    EXPECT_TRUE(built.polygons.empty());
    EXPECT_EQ(built.failed, 1u);
    EXPECT_TRUE(log.Contains("Attempt to register edge as used by a third face:"));
    // The warning names the range of areas concerned, so the data can be found from the log.
    EXPECT_EQ(log.StartingWith("Warning: The polygons of the area features 0 -> 0").size(), 1u);
}

// ---- groups of areas ---------------------------------------------------------------------------

using MergeFacts = MapPolygonFactoryFD::MergeFacts;

// The groups of the scan of every pair: the first area not taken begins a group, every later area
// not taken that may join it is swapped behind the group's last.
void PairwiseGroups(const std::vector<MergeFacts>& facts, std::vector<uint32_t>& order, std::vector<uint32_t>& ends)
{
    const uint32_t n = static_cast<uint32_t>(facts.size());
    // The result is an order of the area indices plus, for each group, the position behind its
    // last area. The start of a group is the end of the one before.
    order.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    ends.clear();
    // A candidate is compared only with the first area of the group, not with those that joined
    // later. For classes X, Y, X the third area is swapped with the second: order 0, 2, 1 and ends
    // 2, 3. A swap also moves the area left out, so the exact order matters to the result.
    for (uint32_t i = 0; i < n;) {
        uint32_t last = i;
        for (uint32_t j = i + 1; j < n; ++j)
            if (MapPolygonFactoryFD::CanMerge(facts[order[i]], facts[order[j]]))
                std::swap(order[j], order[++last]);
        ends.push_back(last + 1);
        i = last + 1;
    }
}

// An area of a rectangle; reach > 0 makes it near, with the square of that half side around its
// centre.
MergeFacts GroupArea(int32_t zone, int32_t featureClass, uint64_t key, int64_t x, int64_t y, int64_t w, int64_t h,
                     int64_t reach = 0, bool alone = false)
{
    // Builds the facts directly, without a database, as the grouping looks at nothing else.
    MergeFacts f;
    f.m_exportZone = zone;
    f.m_featureClass = featureClass;
    f.m_key = key;
    f.m_alone = alone;
    f.m_low[0] = x;
    f.m_low[1] = y;
    f.m_high[0] = x + w;
    f.m_high[1] = y + h;
    // Without a reach the area is not near and the reach fields keep their initial values.
    f.m_near = reach > 0;
    if (f.m_near) {
        // Halves are rounded down for these sizes: a width of 5 puts the centre at x + 2. The
        // reach square depends on the centre alone and may be smaller than the area itself.
        const int64_t cx = x + w / 2, cy = y + h / 2;
        f.m_reachLow[0] = cx - reach;
        f.m_reachLow[1] = cy - reach;
        f.m_reachHigh[0] = cx + reach;
        f.m_reachHigh[1] = cy + reach;
    }
    return f;
}

// The groups found from the facts are those of the pairwise scan, area for area and in the same
// order: alone areas, areas of mixed zones, classes and keys, near areas scattered over a field
// (negative coordinates, areas larger than any reach among them), near and not near mixed.
TEST(AreaGroups, AsThePairwiseScanOfEveryPair)
{
    // A fixed seed repeats the same number sequence in each run. Several calls within one argument
    // list may be evaluated in another order by another compiler, which changes the areas but not
    // the check, as both groupings get the same facts.
    uint64_t seed = 12345;
    auto next = [&seed](uint64_t below) {
        // Unsigned overflow wraps by definition and is wanted here. The result is below the limit,
        // which must not be 0.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % below;
    };
    struct Case {
        const char* name;
        std::vector<MergeFacts> facts;
    };
    std::vector<Case> cases;
    // No areas at all: both order and ends must come out empty.
    cases.push_back({"none", {}});
    cases.push_back({"alone", {}});
    // Two classes in turn, but each area is marked as alone, so areas that agree in all else must
    // not be joined.
    for (int i = 0; i < 20; ++i)
        cases.back().facts.push_back(GroupArea(1, 7120 + i % 2, 0, i, i, 1, 1, 0, true));
    cases.push_back({"two classes", {}});
    // 10 areas of 7170 are spread among 20 of 7120, so groups can only form by swapping, and the
    // order after the swaps is put to the test.
    for (int i = 0; i < 30; ++i)
        cases.back().facts.push_back(GroupArea(1, i % 3 == 0 ? 7170 : 7120, 0, i, 0, 1, 1));
    cases.push_back({"zones, classes, keys", {}});
    // 3 zones, 2 classes and 4 keys make 24 combinations for 500 areas, so many areas agree in all
    // three; about one in ten is alone.
    for (int i = 0; i < 500; ++i)
        cases.back().facts.push_back(GroupArea(int32_t(next(3)), 3110 + int32_t(next(2)), next(4), 0, 0, 1, 1, 0,
                                               next(10) == 0));
    cases.push_back({"near", {}});
    for (int i = 0; i < 800; ++i) {
        // About one area in 40 is 5000 wide, more than the largest reach of 1999. A search that
        // only looks around an area's reach could miss these.
        const bool wide = next(40) == 0;
        const int64_t size = wide ? 5000 : int64_t(next(300));
        cases.back().facts.push_back(GroupArea(1, 7120, 0, int64_t(next(10000)) - 5000, int64_t(next(10000)) - 5000,
                                               size, int64_t(next(uint64_t(size) + 1)), 200 + int64_t(next(1800))));
    }
    // About half of the areas have a reach of 300 and the others none, in a small field of 3000 x
    // 3000, so both kinds meet within the same zone and key.
    cases.push_back({"near and not near", {}});
    for (int i = 0; i < 400; ++i)
        cases.back().facts.push_back(GroupArea(int32_t(next(2)), 7120, next(2), int64_t(next(3000)), int64_t(next(3000)),
                                               int64_t(next(50)), int64_t(next(50)), next(2) == 0 ? 0 : 300,
                                               next(20) == 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> order, ends, expectedOrder, expectedEnds;
        MapPolygonFactoryFD::GroupAreas(c.facts, order, ends);
        PairwiseGroups(c.facts, expectedOrder, expectedEnds);
        // The order is compared as well as the ends: the same groups with their areas in another
        // order would fail.
        EXPECT_EQ(order, expectedOrder);
        EXPECT_EQ(ends, expectedEnds);
    }
    // The cases group: some areas join others, not all of one group.
    std::vector<uint32_t> order, ends;
    // Index 4 is the case "near" with its 800 areas.
    MapPolygonFactoryFD::GroupAreas(cases[4].facts, order, ends);
    // More than 10 groups but fewer than 400. With one single group, or with hardly any areas
    // joined, the comparison above would prove little.
    EXPECT_GT(ends.size(), 10u);
    EXPECT_LT(ends.size(), cases[4].facts.size() / 2);
}

} // namespace

// Road networks drawn as text: what the drawing helper makes of a drawing.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/gdf_builder/AsciiNetwork.h"

namespace {

// One road a drawing should give. The cases show the flow values: 1 for a road without an arrow, 2
// for an arrow from the first letter to the second, 3 for one against that direction.
struct Expected {
    std::string road; // "AB": from A to B
    int32_t featureClass;
    uint8_t flow;
    std::vector<std::pair<int32_t, int32_t>> points;
};

// Reduces the shape to plain x/y pairs, so that one comparison covers the number, order and
// position of the points.
std::vector<std::pair<int32_t, int32_t>> Points(const DbLineFeature& l)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const DbXYZ& p : l.m_coordList)
        out.emplace_back(p.m_x, p.m_y);
    return out;
}

// The expected coordinates follow from the character grid: a column is 50 units wide, a row 100
// high, and the bottom row has y 0. In the corner case A stands in column 0 two rows up, giving
// (0,200), and the plus sign in column 2 gives (100,200).
TEST(AsciiNetwork, DrawingsBecomeRoads)
{
    const struct {
        const char* what;
        std::vector<std::string> drawing;
        std::map<std::string, AsciiRoadStyle> styles;
        std::vector<Expected> roads;
    } cases[] = {
        {"a straight road on the bottom row", {"A---B"}, {}, {{"AB", 4110, 1, {{0, 0}, {200, 0}}}}},
        {"a style keyed the other way round turns it", {"A---B"}, {{"BA", {}}}, {{"BA", 4110, 1, {{200, 0}, {0, 0}}}}},
        {"an arrow along the road", {"A->-B"}, {}, {{"AB", 4110, 2, {{0, 0}, {200, 0}}}}},
        {"an arrow against the road", {"A-<-B"}, {}, {{"AB", 4110, 3, {{0, 0}, {200, 0}}}}},
        {"a turned one-way road", {"A->-B"}, {{"BA", {}}}, {{"BA", 4110, 3, {{200, 0}, {0, 0}}}}},
        {"a corner is a shape point", {"A-+", "  |", "  B"}, {}, {{"AB", 4110, 1, {{0, 200}, {100, 200}, {100, 0}}}}},
        {"a diagonal", {"A  ", " \\ ", "  B"}, {}, {{"AB", 4110, 1, {{0, 200}, {100, 0}}}}},
        {"an upward arrow on a vertical road", {"A", "^", "B"}, {}, {{"AB", 4110, 3, {{0, 200}, {0, 0}}}}},
        {"a ferry", {"A~~B"}, {}, {{"AB", 4130, 1, {{0, 0}, {150, 0}}}}},
        {"roads in reading order",
         {"A-B", "| |", "C-D"},
         {},
         {{"AB", 4110, 1, {{0, 200}, {100, 200}}},
          {"AC", 4110, 1, {{0, 200}, {0, 0}}},
          {"BD", 4110, 1, {{100, 200}, {100, 0}}},
          {"CD", 4110, 1, {{0, 0}, {100, 0}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GDFBuilder b(GDFBuilder::TeleAtlas);
        AsciiNetwork net(b, c.drawing, c.styles);
        std::vector<std::string> order;
        for (const Expected& e : c.roads)
            order.push_back(e.road);
        // Compares names and order together, so the roads of a case must be listed in the order
        // the network reports them.
        EXPECT_EQ(net.Roads(), order);
        for (const Expected& e : c.roads) {
            SCOPED_TRACE(e.road);
            const DbLineFeature& l = b.EditLine(net.Road(e.road));
            EXPECT_EQ(l.m_featureClassCode, e.featureClass);
            EXPECT_EQ(l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow, e.flow);
            EXPECT_EQ(Points(l), e.points);
            // The first letter of the name must be the from point, which also proves that a style
            // key such as "BA" turned the line itself and not just its name.
            EXPECT_EQ(l.m_fromPoint, net.Point(e.road[0]));
            EXPECT_EQ(l.m_toPoint, net.Point(e.road[1]));
            EXPECT_EQ(l.m_isoCountryCode, "DEU");
            EXPECT_EQ(l.m_exportZone, 1);
            EXPECT_EQ(l.m_generalAttributes.m_net2Class, 0);
        }
    }
}

// The key "CB" turns the second road, yet Road("BC") still finds it: lookup takes the letters
// either way round, while Roads() reports the direction of the key.
TEST(AsciiNetwork, StylesNameAndEditRoads)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    AsciiNetwork net(b, {"A---B---C"},
                     {{"AB", {"Hauptstrasse", {}}},
                      {"CB", {"", [](DbLineFeature& l) { l.m_generalAttributes.m_backRoad = true; }}}});
    EXPECT_EQ(net.Roads(), (std::vector<std::string>{"AB", "CB"}));
    EXPECT_EQ(b.EditLine(net.Road("AB")).m_segAttributeList.size(), 1u);
    EXPECT_FALSE(b.EditLine(net.Road("AB")).m_generalAttributes.m_backRoad);
    // The empty name in the style adds no segment attribute, but its edit function still runs.
    EXPECT_EQ(b.EditLine(net.Road("BC")).m_segAttributeList.size(), 0u);
    EXPECT_TRUE(b.EditLine(net.Road("BC")).m_generalAttributes.m_backRoad);
    // C stands in column 8, and 8 * 50 = 400.
    EXPECT_EQ(net.X('C'), 400);
    EXPECT_EQ(net.Y('C'), 0);
    // B is used by both roads.
    EXPECT_EQ(b.EditPoint(net.Point('B')).m_usedInLineFeature.size(), 2u);
}

// Each case breaks one rule. In the third, the direct road and the one round the lower corners
// both join A and B; in the last the drawing is good, but the key "AC" matches no road.
TEST(AsciiNetwork, UnreadableDrawingsAreRefused)
{
    const struct {
        const char* what;
        std::vector<std::string> drawing;
        std::map<std::string, AsciiRoadStyle> styles;
    } cases[] = {
        {"a road that ends nowhere", {"A--- "}, {}},
        {"a letter used twice", {"A-B-A"}, {}},
        {"two roads between one pair", {"A---B", "|   |", "+---+"}, {}},
        {"a style for no road", {"A-B"}, {{"AC", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GDFBuilder b(GDFBuilder::TeleAtlas);
        // The refusal comes from the constructor, so building the temporary is the whole test.
        // Each case has its own builder, so nothing drawn before a throw reaches the next one.
        EXPECT_THROW(AsciiNetwork(b, c.drawing, c.styles), std::runtime_error);
    }
}

} // namespace

#pragma once
// AsciiNetwork: a small road network drawn as text and written through the GDF builder, so that
// a test shows the network it runs on:
//
//     AsciiNetwork net(b, {"A---B---C",
//                          "    |    ",
//                          "    D    "});
//
//  - a letter is a junction: a point feature of class 4120 on a node of its own (export zone 1);
//  - '-' and '|' and '/' and '\' draw a road element (line feature 4110 over one edge) from one
//    letter to the next; '+' is a corner, which becomes a shape point of the edge;
//  - '~' anywhere on a road makes it a ferry connection (4130, ferry type 1);
//  - '>' '<' '^' 'v' on a road make it one-way in the arrow's direction ('v' is no junction);
//  - a column is 50 units wide and a row 100 units high (text cells are about twice as high as
//    wide), x to the right and y upwards, the left column at x 0 and the bottom row at y 0.
//    Near the equator one unit is one metre: "A---B" on the bottom row is a road of 200 m
//    (higher up the cosine of the latitude takes a centimetre off: 199 m).
// A road runs from the letter met first in reading order (top to bottom, left to right) unless
// a style is keyed the other way round: the style "BA" makes the road of A and B run from B to A.
// Every road gets: net2 class 0, form of way 1, speed category 60, open in both directions
// (unless an arrow says otherwise), ISO code "DEU", export zone 1; then its style's name ("ON",
// language "GER") and its edit. A drawing that cannot be read (a road that ends nowhere, two
// roads between the same pair of letters, a letter used twice, a style for no road) throws
// std::runtime_error.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/gdf_builder/GDFBuilder.h"

struct AsciiRoadStyle {
    std::string name;                         // official name; none when empty
    std::function<void(DbLineFeature&)> edit; // any other field, after the defaults
};

class AsciiNetwork {
public:
    static constexpr int32_t kColumn = 50;
    static constexpr int32_t kRow = 100;

    AsciiNetwork(GDFBuilder& builder, const std::vector<std::string>& drawing,
                 const std::map<std::string, AsciiRoadStyle>& styles = {});

    // The junction of a letter.
    dbReference<DbPointFeature> Point(char letter) const;
    // The road between two letters ("AB" and "BA" name the same road).
    dbReference<DbLineFeature> Road(const std::string& ends) const;
    // Position of a letter.
    int32_t X(char letter) const;
    int32_t Y(char letter) const;
    // Every road in the order written: "AB" for a road from A to B.
    const std::vector<std::string>& Roads() const { return m_order; }

private:
    struct Junction {
        int32_t x = 0, y = 0;
        dbReference<DbNewNode> node;
        dbReference<DbPointFeature> point;
    };

    GDFBuilder& m_builder;
    std::map<char, Junction> m_junctions;
    std::map<std::string, dbReference<DbLineFeature>> m_roads; // both orders of the two letters
    std::vector<std::string> m_order;
};

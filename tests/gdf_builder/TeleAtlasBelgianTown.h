#pragma once
// A Belgian TeleAtlas town for the geocoding import: French and Dutch names, route numbers of
// three types with route directionals, a signpost with a destination, a route number and an
// exit, house numbers of every form on both sides and a street in two postal units. Include
// "tests/gdf_builder/TeleAtlasBelgianTown.h" and link `qvf_gdf_builder`.
//
//   y=2000            M(1000)
//                     |
//                     Avenue Louise / Louizalaan (1050)
//                     |
//   y=1000   A(0)--Rue Haute--B(1000)--Rue Haute--C(2000)--Boulevard du Midi--D(3000)
//                  (1000)              (1020)              (1000; E40, A12, N9)
//
// Belgique (complex 1111 "056", BEL) > Bruxelles-Capitale (1112 "04000") > Bruxelles (1119
// "21004"). Every road element lies in Bruxelles, is two-way, class 5, export zone 1, and has
// its French name before its Dutch one (separate "ON" runs). The signpost (relationship 2128)
// leads from A-B through B onto B-M.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/gdf_builder/TeleAtlasLayer.h"

class TeleAtlasBelgianTown {
public:
    struct Name {
        std::string text, language; // GDF language code
    };
    struct Route {
        std::string number;
        int32_t type = 0;      // "6W"
        int32_t direction = 0; // "7G"
    };
    // One side of the "HS" run: scheme ("4L"/"4R"), first, intermediate and last numbers.
    struct Side {
        int32_t scheme = 0;
        std::string first;
        std::vector<std::string> intermediate;
        std::string last;
    };
    struct Sign {
        Name text;
        int32_t signType = 0; // "6K"
        std::string field;    // "6T", "RN" or "4E"
    };
    struct Road {
        std::vector<Name> names;
        std::string from, to, zip;
        std::vector<Route> routes;
        Side left, right;
        std::vector<Sign> signs; // of the signpost leading onto this road element
        dbReference<DbLineFeature> line;
    };

    explicit TeleAtlasBelgianTown(GDFBuilder& builder);

    const std::vector<Road>& Roads() const { return m_roads; }

private:
    void Junction(const std::string& name, int32_t x, int32_t y);
    Road& Add(Road road);

    GDFBuilder& m_b;
    TeleAtlasLayer m_ta;
    dbReference<DbAreaFeature> m_order8;
    std::map<std::string, dbReference<DbPointFeature>> m_points;
    std::map<std::string, dbReference<DbNewNode>> m_nodes;
    std::vector<Road> m_roads;
};

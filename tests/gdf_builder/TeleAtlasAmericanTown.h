#pragma once
// A TeleAtlas town in two states of the United States for the geocoding import and the address
// search: the localities of TeleAtlasLayer::MakeAmericanOfTwoStates (Illinois and Indiana), each
// road element with its names, its postal code ("5M") and its locality references. Include
// "tests/gdf_builder/TeleAtlasAmericanTown.h" and link `qvf_gdf_builder`.
//
//                E(1000,7000)
//                |  Capitol Avenue: Springfield 62701
//   A(0,6000) --Main Street-- B(1000,6000) --Main Street-- C(2000,6000) --Elm Street-- D(3000,6000)
//   Springfield 62701          Springfield (left) and Leland Grove     Leland Grove 62704; a sign at
//                              (right) 62704, house numbers L 101-199  C for the way B-C-D
//                              R 100-198
//   F(5000,6000) --Oak Road-- G(6000,6000): Petersburg 62675 (in Menard, Illinois)
//
//   H(7000,6000) --Main Street-- I(8000,6000): Petersburg 47567 (in Pike, Indiana)
//   J(9000,6000) --Wabash Avenue-- K(10000,6000) --Wabash Avenue-- L(11000,6000): Terre Haute
//   47807, then 47802 (in Vigo, Indiana)
//
// Every road is two-way, functional road class 5, export zone 1, in "USA"; the sign at C carries
// the route number "I-55" ("RN", "6K" 1) and the exit "92A" ("4E", "6K" 3).
#include <map>
#include <string>
#include <vector>

#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

class TeleAtlasAmericanTown {
public:
    struct Road {
        std::string name;
        std::string from, to;
        std::string zip;
        // The localities of the road element ("name/state", as "Springfield/IL") and their sides
        // ('B' both, 'L' left, 'R' right).
        std::vector<std::pair<std::string, char>> localities;
        dbReference<DbLineFeature> line;
    };
    // A locality of the town: its name, its state's abbreviation and its county.
    struct Place {
        std::string name, state, county;
        dbReference<DbLocality> locality;
    };

    explicit TeleAtlasAmericanTown(GDFBuilder& builder);

    const TeleAtlasLayer::American& Areas() const { return m_us; }
    const std::vector<Road>& Roads() const { return m_roads; }
    const std::vector<Place>& Places() const { return m_places; }
    DbXYZ At(const std::string& junction) const { return m_junctions.positions.at(junction); }

private:
    Road& Add(const std::string& name, const std::string& from, const std::string& to, const std::string& zip,
              const std::vector<std::pair<std::string, char>>& localities, const std::vector<TAField>& houses = {});

    GDFBuilder& m_b;
    TeleAtlasLayer m_ta;
    TeleAtlasLayer::American m_us;
    TownJunctions m_junctions;
    std::map<std::string, dbReference<DbLocality>> m_localities; // by "name/state"
    std::vector<Road> m_roads;
    std::vector<Place> m_places;
};

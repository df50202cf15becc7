#pragma once
// A TeleAtlas town of two countries for the geocoding import: every road element carries its
// names, its postal code ("5M") and its order-8 area (relationship 1001). Include
// "tests/gdf_builder/TeleAtlasAddressTown.h" and link `qvf_gdf_builder`.
//
//   y=2000            D(1000)---Seitenweg---K(2000)            F(3000)   H(4000)~~Innfaehre~~I(5000)
//                     |                     |                  |         |  (ferry)
//                     Seitenweg             Kirchgasse         (no name) Kaiserweg
//                     |                     |                  |         |
//   y=1000   A(0)--Hauptstr.--B(1000)--Hauptstr.--C(2000)--Hauptstr.--E(3000)--Grenzstrasse--G(4000)
//
// Areas and codes:
//   Deutschland (complex 1111 "276", DEU) > Bayern (1112 "09") > Muenchen (1119 "9162000"),
//                                                            Freising (1119 "9178124");
//   Oesterreich (complex 1111 "040", AUT) > Tirol (1112 "7") > Kufstein (1119 "70501").
// Roads (official names in German; Grenzstrasse also has the alternate name Innstrasse):
//   A-B, B-C Hauptstrasse, C-K Kirchgasse: Muenchen 80331; B-D, D-K Seitenweg: Muenchen 80333
//   (D joins only these two, so they make one routing edge); C-E Hauptstrasse and the nameless
//   E-F: Freising 85354; E-G Grenzstrasse, G-H Kaiserweg and the ferry H-I Innfaehre: Kufstein
//   6330, in Austria. Every road is two-way, functional road class 5, export zone 1.
#include <map>
#include <string>
#include <vector>

#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

class TeleAtlasAddressTown {
public:
    struct Road {
        std::string name; // empty: no name
        std::string from, to;
        std::string country; // ISO alpha-3
        std::string order8;  // name of the order-8 area
        std::string zip;
        dbReference<DbLineFeature> line;
    };

    explicit TeleAtlasAddressTown(GDFBuilder& builder);

    const std::vector<Road>& Roads() const { return m_roads; }
    const Road& RoadBetween(const std::string& from, const std::string& to) const;
    DbXYZ At(const std::string& junction) const;

private:
    void Add(const std::string& name, const std::string& from, const std::string& to, const std::string& order8,
             const std::string& zip, int32_t featureClass = 4110, const std::string& alternate = "");

    GDFBuilder& m_b;
    TeleAtlasLayer m_ta;
    TownJunctions m_junctions;
    std::map<std::string, std::pair<dbReference<DbAreaFeature>, std::string>> m_order8; // area, country
    std::vector<Road> m_roads;
};

#pragma once
// A small town of Navteq data for whole-compile runs. Include "tests/gdf_builder/NavteqTown.h"
// and link `qvf_gdf_builder`.
//
// (x east, y north; one unit about one metre)
//
//   y=2500  D(0)-----dn-------N(1000)~~~~~~~~nf ferry~~~~~~F(1800)
//           |                 |
//           ad                mn                 Q(2000)
//           |                 |                  |
//   y=2000  |                 M(1000)--mt tunnel--T(1600)   cq
//           |                 |                  |
//           |                 bm                 |
//   y=1500  A(0)-----ab-------B(1000)----bc------C(2000)----ce----E(3000)
//                             |
//                             bs
//   y=1000                    S(1000)
//
// Functional road classes: ab, bc 0; bm, mn 1; ce, bs, cq 2; ad, dn 3; mt 4; the ferry 4. Every
// road is named by its own name ("ON") but ad and dn, which are both "Dammweg": D is a pseudo node
// (ad and dn are of one class and name), so A-D-N is one edge (of two guidance edges: dn has a
// lane category of its own); every other letter is a node.
//  - B is a divided junction: relationships 1030 name ab and bc as its divided edges;
//  - a gate (9904, "#3" 1) closes the turn mn -> dn at N;
//  - a turn ban (2103) forbids bm -> mt at M;
//  - lane connectivity (2110) bc -> ce ("1/1") and bc -> cq ("2/1", "2/2") at C; bc has two
//    lanes ("R11" both ways), ce one ("R1" both ways), cq two ("R11" along it only);
//  - mt is a tunnel: a relationship 2200 pairs it with a class-7500 line of "BT" 4 over its edge;
//  - nf is a ferry connection (4130, ferry type 1).
// Every road is two-way, form of way 3, speed category 3, in Germany, export zone 1; but ab is a
// motorway (form of way 1) with exit information.
//
// What the map drawing shows beside the roads (all in export zone 1):
//  - the motorway junction J at (500, 1500) on ab: a point of class 8000 whose relationship 1029
//    names an intersection (complex 4145) of ab and bm; drawn on level 3 only;
//  - a lake (4310, "WT" 1) east of the town, Lake();
//  - three built-up areas (3110) side by side: BuiltUp(0) and BuiltUp(1) of one dataset section
//    meet along x=1500, and the map drawing merges them into one polygon; BuiltUp(2), of another
//    section, meets BuiltUp(1) along x=3500 and stays a polygon of its own.
//
// Addresses (areas without faces, drawn nowhere): Deutschland (1111, "276", "+U" KPH) > Bayern (1112, "09") > the order-8 area
// Muenchen (1119, "9162000"; every road by 1001) with the postal district 80331 (3136, 1009 from
// Muenchen and 1018 from Muenchen Stadt; every road by 1019) and the built-up area Muenchen Stadt (3110, "9162000001", 1007 to
// Muenchen; ab, bc and ce by 1011; AddressBuiltUp(), no city centre point of its own, so that the
// map drawing shows none). House numbers on ab: left 1-9 ("@L" "O"), right 2-10 ("@R" "E"). A sign
// (2128) stands on bc and points to ce: "Erding" ("ON", "T").
//
// Placed in the Netherlands (NavteqTown(builder, NavteqTown::Netherlands)) the roads are in
// "NLD", named in Dutch ("DUT"; ad and dn are "Damweg"), and the addresses are Nederland (1111,
// "528", "+U" KPH) > Noord-Holland (1112, "27") > the order-8 area Amsterdam (1119, "0363"; every
// road by 1001) with the built-up area Amsterdam Centrum (3110, "0363001", 1007 to Amsterdam; ab,
// bc and ce by 1011) and two postal districts (3136, 1009 from Amsterdam): 1012 (also 1018 from
// Amsterdam Centrum) of ab, bc, ce, bs and cq, and 1013 of the others (every road by 1019 to its
// district). The house numbers are those of the German town; the sign on bc points to "Haarlem".
// DutchPostalCodeFile() and DutchPhonemeFile() are the Dutch postal-code and phoneme files of
// this town (for ClusterDbConfig's postal-code file of the Netherlands and the phoneme files of
// country 31).
//
// AddPlacesAndPois() adds, when asked: the named area Muenchen (3120, "9162000", 1009 Muenchen;
// bs by 1019), so that the order-8 area Muenchen merges into the named area's own administrative
// (276;09;-2138321648) and becomes anonymous; and GDF POIs tied to their roads by 1022, all in export
// zone 1: ARAL (7311, chain 6, on bc, in Muenchen Stadt by 1016), HOTEL (7314, chain 973, on ab, in
// Muenchen Stadt by 1016 and by "&V" 1006 in the named area) and MCDONALD'S (7315, on ce, in the
// order-8 area Muenchen by 9906). Each gets one virtual POI in the named area's administrative: the
// first two through their anonymous order-8 area, the third through its own (the "&V" finds it
// there already).
// In the Dutch town the same is done with the order-8 area Amsterdam: the named area Amsterdam
// (3120, "0363", 1009 Amsterdam; bs by 1019) and administrative 528;27;-2147483285, the POIs
// named in Dutch, ARAL and HOTEL in Amsterdam Centrum, MCDONALD'S in Amsterdam.
#include <map>
#include <string>
#include <vector>

#include "tests/gdf_builder/GDFBuilder.h"

class NavteqTown {
public:
    struct Road {
        std::string name;
        std::string from, to; // junction names, in the line feature's direction
        uint8_t functionalClass = 0;
        dbReference<DbLineFeature> line;
    };
    // A turn the town forbids: from a road over a junction into another.
    struct Turn {
        std::string from, via, to;
    };
    struct LaneConnection {
        std::string from, via, to;
        int fromLane, toLane; // counted from 0
    };

    enum Country { Germany, Netherlands };
    // An extended postal code of DutchPostalCodeFile(): the code, the row's position in degrees
    // and the postal district whose key is its prefix (empty: none).
    struct ExtendedZip {
        std::string code;
        double longitude, latitude;
        std::string district;
    };
    // A line of DutchPhonemeFile(): the text, its phoneme, and whether the line is used ("Y").
    struct Phoneme {
        std::string text, phoneme;
        bool used;
    };

    // Writes the town into the builder (of the Navteq flavour).
    explicit NavteqTown(GDFBuilder& builder, Country country = Germany);

    Country GetCountry() const { return m_country; }
    // The postal code of a road's district (in the Dutch town; empty in the German one).
    std::string PostalCodeOf(const std::string& road) const;
    // The sign's destination text.
    std::string SignText() const { return m_country == Netherlands ? "Haarlem" : "Erding"; }
    static const std::vector<ExtendedZip>& DutchExtendedZips();
    static const std::vector<Phoneme>& DutchPhonemes();
    // The files themselves: "0;code;longitude;latitude" lines, and a header line with TAB-separated
    // lines of six fields ended by a "99" line.
    static std::string DutchPostalCodeFile();
    static std::string DutchPhonemeFile();

    const std::vector<Road>& Roads() const { return m_roads; }
    const Road& RoadNamed(const std::string& name) const;
    // Turns the gate, the ban and the divided junction forbid (U-turns left out).
    const std::vector<Turn>& ForbiddenTurns() const { return m_forbidden; }
    const std::vector<LaneConnection>& LaneConnections() const { return m_lanes; }
    // The lane masks of a road's lanes along and against its line feature (0 and 0 without lanes).
    std::pair<uint16_t, uint16_t> LaneMasks(const std::string& road) const;
    DbXYZ At(const std::string& junction) const;
    // The built-up area Muenchen Stadt (Amsterdam Centrum) of the addresses.
    dbReference<DbAreaFeature> AddressBuiltUp() const { return m_builtUp; }
    // The name of the order-8 area (Muenchen, Amsterdam), which AddPlacesAndPois gives a named
    // area of its own.
    const std::string& PlaceName() const { return m_placeName; }
    // The named area and the POIs (see above); each POI by its name.
    struct Poi {
        std::string name;
        int32_t featureClass;
        uint16_t type; // the POI type its class, name and chain give
        DbXYZ at;
        dbReference<DbPointFeature> point;
        std::string road; // the road it is tied to by 1022
    };
    void AddPlacesAndPois();
    const std::vector<Poi>& Pois() const { return m_pois; }
    // The junction point feature and its topology node.
    dbReference<DbPointFeature> JunctionPoint(const std::string& junction) const { return m_points.at(junction); }
    dbReference<DbNewNode> JunctionNode(const std::string& junction) const { return m_nodes.at(junction); }
    // The order-8 area Muenchen (Amsterdam) of the addresses.
    dbReference<DbAreaFeature> AddressMunicipality() const { return m_order8; }

    // A box of the map drawing: left, bottom, right, top.
    struct Box {
        int32_t left, bottom, right, top;
    };
    static constexpr Box Lake() { return {6000, 500, 8500, 3000}; }
    static constexpr Box BuiltUp(int i) { return {-500 + 2000 * i, 500, 1500 + 2000 * i, 3000}; }
    static constexpr int32_t kJunctionX = 500, kJunctionY = 1500;

private:
    // The administrative areas, the house numbers and the sign of the town.
    void AddAddresses();
    void AddDutchAddresses();
    // The house numbers on ab and the sign on bc.
    void AddHouseNumbersAndSign();
    dbReference<DbPointFeature> Junction(const std::string& name, int32_t x, int32_t y);
    // A road element named by its street name ("ON"; the road's own name when empty).
    DbLineFeature& Add(const std::string& name, const std::string& from, const std::string& to, uint8_t fc,
                       int32_t featureClass = 4110, const std::string& street = "");
    // The junction point, the lake and the built-up areas.
    void AddMapContent();
    dbReference<DbRelationship> Relate(uint16_t code, const std::string& from, const std::string& via,
                                       const std::string& to,
                                       const std::vector<dbReference<DbSegmentedAttribute>>& attributes = {});

    GDFBuilder& m_b;
    std::map<std::string, dbReference<DbPointFeature>> m_points;
    std::map<std::string, dbReference<DbNewNode>> m_nodes;
    std::map<std::string, DbXYZ> m_positions;
    std::vector<Road> m_roads;
    std::vector<Turn> m_forbidden;
    std::vector<LaneConnection> m_lanes;
    std::map<std::string, std::pair<uint16_t, uint16_t>> m_masks;
    dbReference<DbAreaFeature> m_builtUp;
    Country m_country;
    std::string m_iso, m_language;
    std::map<std::string, std::string> m_postalCodes; // road -> postal code
    dbReference<DbAreaFeature> m_order8;
    std::string m_placeCode, m_placeName; // of the order-8 area
    std::vector<Poi> m_pois;
};

// The grid of WriteTeleAtlasGrid (TeleAtlasTown.h) as Navteq data: every road element of
// functional road class 4 (the lowest of five layers) and speed category 3.
void WriteNavteqGrid(GDFBuilder& builder, int32_t n, int32_t spacing, int32_t x0 = 0, int32_t y0 = 1000);

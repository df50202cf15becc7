#pragma once
// The complete grid town of the whole-compile benchmark: a square road grid that gives every
// import step and every block of the map file something to do, written as GDF data of either
// flavour. The layout is a value of its own (CompleteGrid), so the same town can be written in
// another form (the benchmark writes it as OpenStreetMap data for a peer compiler). Include
// "tests/gdf_builder/CompleteGrid.h" and link `qvf_gdf_builder`.
//
//     CompleteGrid grid(300);                      // 300 x 300 junctions, 100 units apart
//     GDFBuilder b(GDFBuilder::TeleAtlas);         // or GDFBuilder::Navteq
//     grid.Write(b);
//     b.WriteFile("grid.db");
//     grid.WriteLocationTables("work/Celdrith/" + CompleteGrid::TableFolder(), GDFBuilder::TeleAtlas);
//
// The town (x east, y north, one unit about one metre; junction (i, j) at x0 + i * spacing,
// y0 + j * spacing):
//  - streets: every row j is the street "Reihe j", every column i the street "Spalte i"; a road
//    element joins two neighbouring junctions (rows first, j then i, then the columns, i then
//    j: 2 n (n - 1) road elements, two-way, export zone 1, in Germany). A street runs west to
//    east (rows) or south to north (columns), except the two on the outer ring's far sides:
//    the top row runs east to west and the left column north to south, so that the ring reads
//    counter-clockwise in the direction of its road elements;
//  - house numbers on every road element: the p-th element of its street (counted in the
//    street's direction) has 10 p + 1 .. 10 p + 9 on its left (odd) and 10 p + 2 .. 10 p + 10
//    on its right (even);
//  - districts of kDistrictSide x kDistrictSide junctions (unless the grid is made with another
//    side): each an order-8 area ("Bezirk k", official code 8000000 + k in the west state,
//    9000000 + k in the east one) with one postal code (80000 + k) whose face is the district's
//    box; a road element belongs to the district of its lower left junction;
//  - a state per half: the districts of the western half of the district columns are in
//    "Baden-Wuerttemberg" ("08"), the others in "Bayern" ("09"), both in Deutschland ("276",
//    DEU);
//  - one area in every block of kAreaBlock x kAreaBlock grid cells, inset by a tenth of the
//    spacing from the block's roads: forest (7120), lake (4310, "WT" 1) and park (7170, "PT" 1)
//    in turn, block by block, rows of blocks from the south;
//  - a POI at every kPoiEvery-th junction (junction number j n + i), a little north-east of it,
//    of the kinds in Pois() in turn, tied by a 1022 relationship to the road element leaving the
//    junction eastwards (westwards on the east edge);
//  - RDS-TMC codes on the outer ring: its 4 (n - 1) road elements, counter-clockwise from the
//    south-west corner, are the locations 1 .. 4 (n - 1) of the German table 13/1 ("+D01+" and
//    the code), one chain (each location's offsets its neighbours; the chain is open at the
//    south-west corner), on the linear reference 4 (n - 1) + 1, the road "Aussenring".
// Navteq data name their streets and house numbers, districts, postal districts (3136, related
// by 1009 to their order-8 area and by 1019 to their roads), POIs (also related by 9906 to the
// order-8 area of their road element) and the rest in the Navteq form.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/gdf_builder/GDFBuilder.h"

class CompleteGrid {
public:
    static constexpr int32_t kAreaBlock = 3;
    static constexpr int32_t kDistrictSide = 30;
    static constexpr int32_t kPoiEvery = 10;
    static constexpr uint8_t kRdsGermany = 13;
    static constexpr uint8_t kTable = 1;

    enum class AreaKind { Forest, Lake, Park };

    struct Junction {
        int32_t i = 0, j = 0;
    };
    struct Street {
        std::string name;
        bool row = true; // a row (west-east) or a column (south-north)
        int32_t index = 0;
        bool reversed = false; // runs east to west, or north to south
    };
    struct Segment {
        int32_t street = 0;   // 0 .. n - 1 the rows, n .. 2 n - 1 the columns
        int32_t position = 0; // along the street, in its direction
        Junction from, to;    // in the direction of the road element
        int32_t district = 0;
        int32_t leftFirst = 0, leftLast = 0, rightFirst = 0, rightLast = 0;
        uint16_t tmcLocation = 0; // 0: none
    };
    struct District {
        std::string name, officialCode, postalCode;
        int32_t state = 0; // 0 west, 1 east
        int32_t left = 0, bottom = 0, right = 0, top = 0;
    };
    struct State {
        std::string name, code;
    };
    struct Area {
        AreaKind kind = AreaKind::Forest;
        int32_t left = 0, bottom = 0, right = 0, top = 0;
    };
    struct PoiKind {
        int32_t featureClass;
        const char* kind;  // what it is, in words
        const char* brand; // empty: none
        int32_t navteqFeatureClass; // the class of such a POI in Navteq data
        int32_t navteqChain;        // its Navteq chain id ("%C"), 0: none
    };
    struct Poi {
        Junction at;
        int32_t x = 0, y = 0;
        int32_t kind = 0; // index into PoiKinds()
        std::string name, telephone;
        int64_t segment = 0; // the road element it is tied to
    };

    // districtSide: junctions a district side (kDistrictSide; smaller for small test towns).
    explicit CompleteGrid(int32_t n, int32_t spacing = 100, int32_t x0 = 0, int32_t y0 = 1000,
                          int32_t districtSide = kDistrictSide);

    int32_t Side() const { return m_n; }
    int32_t Spacing() const { return m_spacing; }
    int32_t X(int32_t i) const { return m_x0 + i * m_spacing; }
    int32_t Y(int32_t j) const { return m_y0 + j * m_spacing; }

    int32_t StreetCount() const { return 2 * m_n; }
    Street StreetAt(int32_t s) const;
    int64_t SegmentCount() const { return 2 * int64_t(m_n) * int64_t(m_n - 1); }
    Segment SegmentAt(int64_t k) const;
    // The road element of a street's p-th step (in the street's direction).
    int64_t SegmentOf(int32_t street, int32_t position) const;
    // The junction a street reaches after position steps (0 .. n - 1, in the street's direction).
    Junction StreetJunction(int32_t street, int32_t position) const;

    int32_t DistrictsPerRow() const { return (m_n + m_districtSide - 1) / m_districtSide; }
    int32_t DistrictCount() const { return DistrictsPerRow() * DistrictsPerRow(); }
    District DistrictAt(int32_t d) const;
    static const State& StateAt(int32_t s);

    int32_t AreasPerRow() const { return (m_n - 1) / kAreaBlock; }
    int32_t AreaCount() const { return AreasPerRow() * AreasPerRow(); }
    Area AreaAt(int32_t a) const;

    static const std::vector<PoiKind>& PoiKinds();
    int64_t PoiCount() const { return (int64_t(m_n) * m_n + kPoiEvery - 1) / kPoiEvery; }
    Poi PoiAt(int64_t p) const;

    // The ring's TMC locations, 1 .. RingLength(), and the road element of each.
    int32_t RingLength() const { return 4 * (m_n - 1); }
    int64_t RingSegment(uint16_t location) const;
    uint16_t RingRoad() const { return uint16_t(RingLength() + 1); }

    // Writes the town into the builder (which should hold nothing else) in its flavour.
    void Write(GDFBuilder& builder) const;
    // Writes the exchange files of the German location table of the ring into folder, in the
    // release the flavour's data name (TeleAtlas 2007.4, version "5.01"; Navteq 2007.1,
    // "5.01D"); throws when a file cannot be written.
    void WriteLocationTables(const std::string& folder, GDFBuilder::Flavour flavour) const;
    // The folder of the German table below a TMC data root: "TMC/German/TMC5_01/".
    static std::string TableFolder();

private:
    void WriteTeleAtlas(GDFBuilder& b) const;
    void WriteNavteq(GDFBuilder& b) const;
    // Junctions, junction points and the area features of the map drawing, both flavours.
    void WriteTopology(GDFBuilder& b, std::vector<dbReference<DbNewNode>>& nodes,
                       std::vector<dbReference<DbPointFeature>>& points) const;
    dbReference<DbLineFeature> WriteRoad(GDFBuilder& b, const Segment& s,
                                         const std::vector<dbReference<DbNewNode>>& nodes,
                                         const std::vector<dbReference<DbPointFeature>>& points,
                                         const std::vector<dbReference<DbSegmentedAttribute>>& attributes) const;
    size_t Index(const Junction& at) const { return size_t(at.j) * size_t(m_n) + size_t(at.i); }
    std::string TmcCode(uint16_t location) const;

    int32_t m_n, m_spacing, m_x0, m_y0, m_districtSide;
};

#pragma once
// Road networks of TeleAtlas data for whole-compile runs: a small town with every kind of
// junction the routing import treats apart, and square grids of any size. Include
// "tests/gdf_builder/TeleAtlasTown.h" and link `qvf_gdf_builder`.
//
// The town (x east, y north; one unit about one metre; all of it north of y = 1000 so that no
// segment lies on the equator):
//
//   y=2800                                            Q(2600)====R(3000)        Q-R road
//                                                     ||  ferry H-Q
//   y=2000  D(0)---r4---E(1000)-r7-P1-r8-P2-r9-F(2000)<--hf--H(2600)           hf one-way F -> H
//           |           ^                      |          |
//           r3          r5 one-way B -> E      kf         nh
//           |           |                      |          N(2600,1530)
//   y=1500  |           |                      K(2000)-kw-W(2560)  roundabout W N E' S
//           |           |                      |          S(2600,1470)        (E' at 2640,1500)
//           |           |                      ck         gs
//   y=1000  A(0)---r1---B(1000)------r2--------C(2000)-cg-G(2600)-gt-T(3000)
//                       |
//   y=500               X  bx: back road
//
// A, D, P1, P2 and the roundabout's east point E' are pseudo nodes (two road elements of equal
// attributes meet there), so B-A-D-E, E-P1-P2-F and S-E'-N are chains of several road elements.
// The roundabout runs counter-clockwise: S -> E' -> N -> W -> S, one-way, form of way 4.
// Bans (2103): r1 -> r5 at B (three parts); r2 -> cg -> gs at C (four parts); kf -> kw -> rb3 ->
// gs at K (five parts). Every road is two-way unless said, functional road class 5, form of
// way 3, net2 class 4, in Germany, export zone 1.
//
// A grid of n x n junctions at the given spacing has 2 n (n - 1) road elements: the rows from
// west to east, then the columns from south to north.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/gdf_builder/GDFBuilder.h"

class TeleAtlasTown {
public:
    struct Road {
        std::string name;
        std::string from, to; // junction names, in the line feature's direction
        dbReference<DbLineFeature> line;
    };
    struct Ban {
        std::string via;                // the junction where the manoeuvre starts
        std::vector<std::string> roads; // in driving order
        dbReference<DbRelationship> relationship;
    };

    // Writes the town into the builder (which should hold nothing else of the road network).
    explicit TeleAtlasTown(GDFBuilder& builder);

    const std::vector<Road>& Roads() const { return m_roads; }
    const std::vector<Ban>& Bans() const { return m_bans; }
    const Road& RoadNamed(const std::string& name) const;
    // Position of a junction.
    DbXYZ At(const std::string& junction) const;

private:
    dbReference<DbPointFeature> Junction(const std::string& name, int32_t x, int32_t y);
    DbLineFeature& Add(const std::string& name, const std::string& from, const std::string& to,
                       int32_t featureClass = 4110);
    void AddBan(const std::string& via, const std::vector<std::string>& roads);

    GDFBuilder& m_b;
    std::map<std::string, dbReference<DbPointFeature>> m_points;
    std::map<std::string, dbReference<DbNewNode>> m_nodes;
    std::map<std::string, DbXYZ> m_positions;
    std::vector<Road> m_roads;
    std::vector<Ban> m_bans;
};

// Sets the attributes every road of these networks shares: two-way, functional road class 5,
// form of way 3, net2 class 4, Germany, export zone 1.
void SetTownRoadAttributes(DbLineFeature& line);

// The junctions of a town by name: a topology node, its junction point (class 4120, export zone
// 1) and its position.
struct TownJunctions {
    void Add(GDFBuilder& builder, const std::string& name, int32_t x, int32_t y);
    std::map<std::string, dbReference<DbPointFeature>> points;
    std::map<std::string, dbReference<DbNewNode>> nodes;
    std::map<std::string, DbXYZ> positions;
};

// n x n junctions (point features of class 4120) at x = x0 + i * spacing, y = y0 + j * spacing,
// joined to their east and north neighbours by two-way road elements; export zone 1 in the
// configuration record.
// road: changes each road element after the shared attributes (for the grids of other flavours).
void WriteTeleAtlasGrid(GDFBuilder& builder, int32_t n, int32_t spacing, int32_t x0 = 0, int32_t y0 = 1000,
                        const std::function<void(DbLineFeature&)>& road = {});

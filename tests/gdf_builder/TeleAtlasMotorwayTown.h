#pragma once
// A TeleAtlas motorway with RDS-TMC references for the TMC import: one carriageway eastwards
// over an export-zone border, with slip roads, a turn ban that clones a slip road, a local road
// and a Swiss road of a second location table. Include "tests/gdf_builder/TeleAtlasMotorwayTown.h"
// and link `qvf_gdf_builder`.
//
// (x east, y north; zone 1 west of x = 4000, zone 5 east of it; all in Germany but "ch")
//
//   y=2000  W0 ==a1==> W1 ==a2==> W2 ==a3==> W3 ==a4==> X | X' ==a5==> E1 ==a6==> E2
//                        \        ^            \            (border)     \ .
//                         o      n              z                         x
//                          \    /                \                         \ .
//   y=1500                   S                     Z                         Y
//                            |
//                            l1                         P --ch-- Q   (y=3000, Switzerland)
//                            |
//   y=1000                   L
//
// a1..a6: motorway (functional road class 0, form of way 1), open eastwards only. o, n, z, x:
// slip roads (form of way 10), open in their drawn direction only. l1 and ch: two-way roads.
// X (zone 1) and X' (zone 5) lie on the database border at the same place: the routing import
// joins them by a border-layer edge. The ban (2103) a1 -> o -> l1 at W1 makes a clone of o.
//
// RDS-TMC references (text "RD", version "6G"; table 13/1 version "5.01" unless said):
//   a1 "+D01+01001", and "+D01+01099" of version "4.0" (another release of the table)
//   a2, a3 "+D01P01002"   a4 "+D01+01003"   a5 "+D01P01003"   a6 "+D01+01005"
//   l1 "-D01-01004"       ch "+409+00010" (Switzerland's table 4/9, version "5.01")
// The configuration record names supplier 1, release 2007.4.
#include <map>
#include <string>

#include "tests/gdf_builder/GDFBuilder.h"

class TeleAtlasMotorwayTown {
public:
    explicit TeleAtlasMotorwayTown(GDFBuilder& builder);

    // The road element of a name of the drawing.
    dbReference<DbLineFeature> Road(const std::string& name) const;
    const std::map<std::string, dbReference<DbLineFeature>>& Roads() const { return m_roads; }

private:
    dbReference<DbPointFeature> Junction(const std::string& name, int32_t x, int32_t y, int32_t zone,
                                         bool onBorder = false);
    DbLineFeature& Add(const std::string& name, const std::string& from, const std::string& to, int32_t zone);

    GDFBuilder& m_b;
    std::map<std::string, dbReference<DbPointFeature>> m_points;
    std::map<std::string, dbReference<DbNewNode>> m_nodes;
    std::map<std::string, dbReference<DbLineFeature>> m_roads;
};

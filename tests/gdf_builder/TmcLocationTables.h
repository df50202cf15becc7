#pragma once
// The exchange files of one RDS-TMC location table, written the way the TMC import reads them:
// LOCATIONDATASETS.DAT, NAMES.DAT, POINTS.DAT, POFFSETS.DAT, ROADS.DAT and SEGMENTS.DAT, each a
// header line and ";"-separated rows. Include "tests/gdf_builder/TmcLocationTables.h" and link
// `qvf_gdf_builder`.
//
//     TmcLocationTable t;
//     t.countryId = 58; t.table = 1; t.version = "5.01";
//     t.roads.push_back({400, false, 400, "A99", "Muenchen", "Salzburg"});
//     t.points.push_back({1001, "Muenchen-Nord", 0, 1002, 0, 400, 1159001, 4813000});
//     t.Write("work/Celdrith/TMC/German/TMC5_01/");
//
// Names get ids from 1 in the order they are first met: the points' names, then the names of the
// linear references.
#include <cstdint>
#include <string>
#include <vector>

struct TmcLocationTable {
    // A point location of class P, type 1.3 (a junction).
    struct Point {
        uint16_t code = 0;
        std::string name;
        uint16_t negative = 0, positive = 0; // offsets: 0 for none
        uint32_t segment = 0, road = 0;      // its linear references: 0 for none
        int32_t x = 0, y = 0;                // in 1/100,000 degree, as the files write them
    };
    // A linear reference: a segment (of a road) or a road.
    struct Linear {
        uint32_t code = 0;
        bool segment = false;
        uint32_t road = 0; // a segment's road
        std::string roadNumber, first, second;
        bool motorway = true; // class L1.1 (a road of another kind: L2.0)
    };

    int countryId = 0; // the table's country id of the files (Germany: 58)
    int table = 0;
    std::string version, comment = "test town", countryName = "Deutschland";
    std::vector<Point> points;
    std::vector<Linear> roads; // segments and roads, in the order the files list them

    // Writes the six files into folder (made when missing); throws std::runtime_error when a
    // file cannot be written.
    void Write(const std::string& folder) const;
};

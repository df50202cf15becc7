#pragma once
// The exchange files of one RDS-TMC location table, as the builder's towns write them beside
// their GDF databases: LOCATIONDATASETS.DAT, NAMES.DAT, POINTS.DAT, POFFSETS.DAT, ROADS.DAT and
// SEGMENTS.DAT, ";"-separated with a header line each. Include
// "tests/gdf_builder/TmcLocationFiles.h" and link `qvf_gdf_builder`.
//
//     TmcLocationFiles files(58, 1, "Deutschland", "5.01", "TMC town");
//     files.Point(1001, "Anschlussstelle 1", 500, 400, 1159001, 4813000);   // segment, road
//     files.Offsets(1001, 0, 1002);
//     files.Road(400, "1;1", "A99", "Muenchen", "Salzburg");
//     files.Segment(500, "A99", "Nordstadt", "Suedstadt", 400);
//     files.Write("work/Celdrith/TMC/German/TMC5_01/");
//
// Names get ids from 1 in the order they are first used (an empty name is id 0 and no row; of a
// road's or segment's two names the second is used first).
// Points are junctions (class P, type 1.3) at x, y in 1/100,000 degree.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TmcLocationFiles {
public:
    TmcLocationFiles(int countryId, int table, const std::string& countryName, const std::string& version,
                     const std::string& comment);

    int NameId(const std::string& text);
    void Point(uint32_t code, const std::string& name, uint32_t segment, uint32_t road, int32_t x, int32_t y);
    void Offsets(uint32_t code, uint32_t negative, uint32_t positive);
    // classes: the row's TCD and STCD, e.g. "1;1" or "2;0".
    void Road(uint32_t code, const std::string& classes, const std::string& roadNumber, const std::string& first,
              const std::string& second);
    void Segment(uint32_t code, const std::string& roadNumber, const std::string& first, const std::string& second,
                 uint32_t road);

    // Writes the six files into folder (made when missing); throws when a file cannot be written.
    void Write(const std::string& folder) const;

private:
    std::string m_head; // "CID;TABCD;"
    int m_countryId;
    std::string m_dataset;
    std::vector<std::string> m_names, m_points, m_offsets, m_roads, m_segments;
    std::map<std::string, int> m_nameIds;
};

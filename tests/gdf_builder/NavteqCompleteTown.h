#pragma once
// The complete Navteq town: the town of NavteqTown.h (routing, lanes, gates, a divided junction, a
// tunnel and a ferry, the motorway junction point, a lake and built-up areas, Deutschland > Bayern
// > Muenchen with the postal district 80331) grown by what a `-g` run needs for every block of the
// map file. Include "tests/gdf_builder/NavteqCompleteTown.h" and link `qvf_gdf_builder`.
//
//   y=3500  U --Lindenweg-- V --Lindenweg-- W        new streets of the postal district 80333
//           |               |
//        Am Anger        Birkenweg
//           |               |
//   y=2500  D               N                        (NavteqTown above and below)
//
// What it adds to NavteqTown:
//  - the streets of the drawing (functional road class 4, two-way, in Muenchen by 1001 and in the
//    postal district 80333 by 1019; 80333 belongs to Muenchen by 1009);
//  - house numbers on both sides ("@L" odd, "@R" even) on the new streets and on bc and ce;
//  - a forest (7120) and a park (7170) north of the town;
//  - RDS-TMC codes "+D01+0100k" on ab, bc and ce: the locations 1001..1003 of the German table
//    13/1 (version "5.01D") form one chain on the road 400 "A99"; WriteLocationTables writes the
//    table's exchange files. The configuration record names release 2007.1 (supplier 0: the
//    catalogue's folder TMC/German/TMC5_01/);
//  - AddPois: NavteqTown::AddPlacesAndPois, the named area Muenchen (into whose administrative the
//    order-8 area Muenchen merges) and the GDF POIs ARAL (on bc), HOTEL (on ab) and MCDONALD'S (on
//    ce), each with one virtual POI in the named area's administrative (Town().Pois()).
#include <map>
#include <string>
#include <vector>

#include "tests/gdf_builder/NavteqTown.h"
#include "tests/gdf_builder/TmcLocationTables.h"

class NavteqCompleteTown {
public:
    struct Street {
        std::string name;
        std::string from, to;
        std::string zip;
        int32_t leftFirst = 0, leftLast = 0, rightFirst = 0, rightLast = 0; // 0: no house numbers
        uint16_t tmcLocation = 0;
        dbReference<DbLineFeature> line;
    };
    struct Box {
        int32_t left, bottom, right, top;
    };
    static constexpr Box Forest() { return {0, 4000, 3000, 6000}; }
    static constexpr Box Park() { return {4000, 4000, 5000, 5000}; }

    explicit NavteqCompleteTown(GDFBuilder& builder);

    const NavteqTown& Town() const { return m_town; }
    // The streets of the drawing and the roads of NavteqTown that got house numbers or TMC codes.
    const std::vector<Street>& Streets() const { return m_streets; }
    const Street& StreetNamed(const std::string& name, const std::string& from = "") const;
    DbXYZ At(const std::string& junction) const;
    const TmcLocationTable& LocationTable() const { return m_table; }
    void WriteLocationTables(const std::string& folder) const { m_table.Write(folder); }
    static std::string GermanTableFolder() { return "TMC/German/TMC5_01/"; }

private:
    void AddStreets();
    void AddHouseNumbers();
    void AddMapAreas();
    void AddTmcCodes();
    // The POI point features of the town, their relationships to its roads and areas.
    void AddPois();
    void Numbers(Street& street, int32_t first);

    GDFBuilder& m_b;
    NavteqTown m_town;
    std::map<std::string, dbReference<DbPointFeature>> m_points;
    std::map<std::string, dbReference<DbNewNode>> m_nodes;
    std::map<std::string, DbXYZ> m_positions;
    std::vector<Street> m_streets;
    TmcLocationTable m_table;
};

#pragma once
// A TeleAtlas town with address data and RDS-TMC references for the TMC part of the geocoding
// block, and the exchange files of its German location table. Include
// "tests/gdf_builder/TeleAtlasTmcTown.h" and link `qvf_gdf_builder`.
//
//   y=3000                     R5 --- R4
//                             /         \          the ring "Stadtring": R0..R5, each with a
//   y=2500                  R0           R3        stub road "Ringzufahrt k" to Tk; R0 is
//                             \         /          joined to J70 by the "Ringanschluss"
//   y=2000  J0 ==> J1 ==> ... J69 ==> J70 ...R1 -- R2
//                  |           |
//   y=1500         Z1   ...    Z69                 access roads "Zufahrt k", J k to Z k
//
//   y=0     K0 --- K1                              "Innstrasse" in Austria
//
// Germany (complex 1111 "276") > Bayern (1112 "09") > Muenchen (1119 "9162000"), postal code
// 80331 for every German road; Austria (1111 "040") > Tirol (1112 "7") > Kufstein (1119
// "70501"), postal code 6330. Every road is in export zone 1 and named after itself (the names
// are unique, so the road-name block tells which routing edge a road element became).
//
// The motorway A99: segments "A99 Abschnitt k" (k = 1..70, J k-1 to J k, x = 1000 k), functional
// road class 0, form of way 1, open eastwards only; segment k carries "+D01P0(1000 + k)" (RDS-TMC
// location 1000 + k of the German table 13/1, internal, from previous; version "5.01"). The
// access roads are two-way local roads, so each location gets an exit and an entrance at each of
// its junctions. The locations 1001..1070 form one chain (negative and positive offsets), long
// enough for more than one location unit; 1070 has no linear reference, the others the segment
// 500 of the road 400 "A99".
// The ring: segments "Stadtring k" (R k to R k+1, two-way) carry "+D01+0(2001 + k)"; the
// locations 2001..2006 link into a ring (2006's positive offset is 2001) on the road 401.
// "Innstrasse" carries "+A01+00010" (version "2.0"), a location of the Austrian table 10/1,
// whose exchange files are not written: the table is not loaded and its start flag stays 0.
// The configuration record names supplier 1, release 2007.4 (the German table's folder in the
// catalogue: TMC/German/TMC5_01/ below the TMC data root).
#include <map>
#include <string>
#include <vector>

#include "tests/gdf_builder/TeleAtlasLayer.h"

class TeleAtlasTmcTown {
public:
    static constexpr int kChainLength = 70;
    static constexpr int kRingLength = 6;
    static constexpr uint8_t kRdsGermany = 13;
    static constexpr uint8_t kTable = 1;
    static constexpr uint8_t kRdsAustria = 10;

    // One location of the German table as its exchange files state it.
    struct Location {
        uint16_t code = 0;
        std::string name;
        uint16_t negative = 0, positive = 0; // 0: none
        uint32_t linearReference = 0;        // 0: none
        std::vector<std::string> roads;      // names of the road elements carrying its code
        std::vector<std::string> junctions;  // names of the roads met at its ends (both directions)
    };
    struct LinearReference {
        uint32_t id = 0;
        std::string roadNumber, first, second;
    };

    explicit TeleAtlasTmcTown(GDFBuilder& builder);

    const std::vector<Location>& Locations() const { return m_locations; }
    const Location& LocationOf(uint16_t code) const;
    const std::map<uint32_t, LinearReference>& LinearReferences() const { return m_linear; }
    // Writes LOCATIONDATASETS.DAT, NAMES.DAT, POINTS.DAT, POFFSETS.DAT, ROADS.DAT and SEGMENTS.DAT
    // of the German table into folder (made when missing); throws when a file cannot be written.
    void WriteLocationTables(const std::string& folder) const;
    // The folder of the German table below a TMC data root: "TMC/German/TMC5_01/".
    static std::string GermanTableFolder();

private:
    dbReference<DbPointFeature> Junction(const std::string& name, int32_t x, int32_t y);
    DbLineFeature& Add(const std::string& name, const std::string& from, const std::string& to,
                       const std::string& order8, const std::string& tmcCode = "",
                       const std::string& tmcVersion = "5.01");

    GDFBuilder& m_b;
    TeleAtlasLayer m_ta;
    std::map<std::string, dbReference<DbPointFeature>> m_points;
    std::map<std::string, dbReference<DbNewNode>> m_nodes;
    std::map<std::string, std::pair<dbReference<DbAreaFeature>, std::string>> m_order8; // area, zip
    std::vector<Location> m_locations;
    std::map<uint32_t, LinearReference> m_linear;
};

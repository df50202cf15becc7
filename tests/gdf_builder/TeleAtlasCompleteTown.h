#pragma once
// The complete TeleAtlas town: one GDF database from which a `-g` run writes every block of the
// map file (routing and guidance, road names with house numbers, map drawing, the geocoding block
// with its indexes and its TMC part, POIs from GDF). Include
// "tests/gdf_builder/TeleAtlasCompleteTown.h" and link `qvf_gdf_builder`.
//
// (x east, y north; one unit about one metre)
//
//   y=5000  J0 ==1==> J1 ==2==> J2 ==3==> J3 ==4==> J4 ==5==> J5    motorway "A99 Abschnitt k"
//           |         |         |         |         |               (TMC 1001..1005, eastwards)
//   y=4500  |         Z1        Z2        Z3        Z4              "Zufahrt k"
//           Zubringer
//   y=3000  F --Lindenweg-- G --Lindenweg-- H
//           |               |               |
//    Bahnhofstrasse     Kirchgasse       Ringweg
//           |               |               |
//   y=2000  A --Hauptstr.-- B --Hauptstr.-- C --Hauptstr.-- D --Freisinger Str.-- E
//          x=0            1000            2000            3000                  4000
//
// Addresses: Deutschland (complex 1111 "276", DEU) > the state Bayern (1112 "09") > the
// municipalities Muenchen (1119 "9162000"; postal units 80331 and 80333) and Freising (1119
// "9178124"; 85354); the built-up area Muenchen Stadt (3110 "9162000001", 1007 to Muenchen with
// "8D" 1) with its city centre (7379 "Muenchen", population class 7, 1006), its face around the
// streets of Muenchen, which lie in it (1011). Every road element carries its name ("ON"), its
// postal code ("5M") and its municipality (1001); the streets of the town house numbers on both
// sides ("HS": left odd, right even numbers).
// Every road is two-way, functional road class 5, net2 class 4, in export zone 1; the motorway
// segments are of functional road class 0, form of way 1, net2 class 0 and open eastwards only.
//
// Map drawing (beside the town, from x = 20000): a forest (7120) holding a lake (4310, "WT" 1)
// holding an island of the forest, a park (7170, "PT" 1) and a railway (4210); the built-up area.
//
// POIs from GDF: four point features tied to their roads by 1022 (a petrol station of a brand,
// a hotel, a car dealer of a brand, a restaurant of a brand), each with its expected POI type.
//
// RDS-TMC: the segments carry "+D01P0100k" (internal, from previous) of the German table 13/1
// (version "5.01"): the locations 1001..1005 form one chain on the road 400 "A99", the first
// four on its segment 500; WriteLocationTables writes the table's exchange files. The
// configuration record names supplier 1, release 2007.4 (folder TMC/German/TMC5_01/).
#include <map>
#include <string>
#include <vector>

#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_builder/TeleAtlasTown.h"
#include "tests/gdf_builder/TmcLocationTables.h"

class TeleAtlasCompleteTown {
public:
    static constexpr int kMotorwaySegments = 5;
    static constexpr uint8_t kRdsGermany = 13;
    static constexpr uint8_t kTable = 1;

    struct Road {
        std::string name;
        std::string from, to;       // junctions, in the line feature's direction
        std::string municipality;   // empty: none (not addressed)
        std::string zip;
        int32_t leftFirst = 0, leftLast = 0, rightFirst = 0, rightLast = 0; // 0: no house numbers
        uint16_t tmcLocation = 0;   // 0: none
        dbReference<DbLineFeature> line;
    };
    struct Poi {
        int32_t featureClass;
        std::string name, brand, telephone;
        std::string road; // by 1022
        int32_t x, y;
        uint16_t type; // the POI type the import gives it
    };
    // A box of the map drawing: left, bottom, right, top.
    struct Box {
        int32_t left, bottom, right, top;
    };
    static constexpr Box Forest() { return {20000, 1000, 40000, 21000}; }
    static constexpr Box Lake() { return {24000, 5000, 36000, 17000}; }
    static constexpr Box Island() { return {28000, 9000, 32000, 13000}; }
    static constexpr Box Park() { return {6000, 1500, 8000, 3500}; }
    static constexpr Box BuiltUp() { return {-200, 1800, 2200, 3200}; }

    explicit TeleAtlasCompleteTown(GDFBuilder& builder);

    const std::vector<Road>& Roads() const { return m_roads; }
    const Road& RoadNamed(const std::string& name, const std::string& from = "") const;
    const std::vector<Poi>& Pois() const { return m_pois; }
    DbXYZ At(const std::string& junction) const;
    // The German location table as its exchange files state it.
    const TmcLocationTable& LocationTable() const { return m_table; }
    void WriteLocationTables(const std::string& folder) const { m_table.Write(folder); }
    // The folder of the German table below a TMC data root: "TMC/German/TMC5_01/".
    static std::string GermanTableFolder() { return "TMC/German/TMC5_01/"; }

private:
    void AddAddresses();
    void AddStreets();
    void AddMotorway();
    void AddMapContent();
    void AddPois();
    void AddPoi(const Poi& poi, const std::string& language);
    void AddAmericanQuarter();
    dbReference<DbPointFeature> Junction(const std::string& name, int32_t x, int32_t y);
    Road& Add(const std::string& name, const std::string& from, const std::string& to,
              const std::string& municipality, const std::string& zip, int32_t firstNumber);

    GDFBuilder& m_b;
    TeleAtlasLayer m_ta;
    TownJunctions m_junctions;
    std::map<std::string, dbReference<DbAreaFeature>> m_municipalities;
    dbReference<DbAreaFeature> m_builtUp;
    std::vector<Road> m_roads;
    std::vector<Poi> m_pois;
    TmcLocationTable m_table;
};

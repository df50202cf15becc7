#pragma once
// The Navteq layer of the GDF builder: segmented attributes written the way Navteq data stores
// them (literal two-character codes, fields in the given order), one segmented attribute per route
// number, names as DbName records, and named administrative scenarios. Include
// "tests/gdf_builder/NavteqLayer.h" and link `qvf_gdf_builder`.
//
//     GDFBuilder b(GDFBuilder::Navteq);
//     NavteqLayer nt(b);
//     auto run = nt.Run({nt.Name("ON", "Muenchen", "GER"), NavteqLayer::Text("OC", "9162000")});
//     auto a8 = b.Area(1119, {nt.NextFace()}, {run, nt.RouteNumber("A9", 2)});
//     auto road = nt.Road("DEU", {a8, builtUp, namedArea, district});   // 1001, 1011, 1019 ...
//
// Relationships made through the builder carry their back links (m_usedInRelationship) in the
// parts they name; complex features theirs (m_usedInComplexFeature).
//
// Scenarios (each written into the builder it is given; the references are those of the written
// database). Official codes are "OC" value texts; postal codes "PS" names.
//  - German(): "DEU" (1111, "276") > Bayern (1112, "09") > order-8 areas Muenchen ("9162000"),
//    Freising ("9178124") and Dachau ("9174115"). Built-up areas (3110): Muenchen Stadt
//    ("9162000001", 1007 Muenchen), Garching ("9184119001", 1007 Muenchen) and Erding
//    ("9177117001", 1007 to no area of Bayern's order-8 list: an order-8 area "Erding" of its own
//    ("9177117") in Bayern). Named areas (3120): Schwabing ("5"; 1018 Muenchen Stadt, 1009
//    Muenchen) and Isartal ("6"; 1018 Muenchen Stadt and Garching, 1009 Muenchen). Postal
//    districts (3136): 80801 and 80802 (1018 from Muenchen Stadt, 1009 from Muenchen), 85354 and
//    85356 (1009 from nothing: Freising has none of its own). A 2200 relationship pairs a road
//    element "Leopoldstrasse" with a class-7500 line of "BT" 4 and the same rectangle.
//  - British(): the countries England ("E92") and Scotland ("S92"), both complex features 1111 of
//    "GBR" (so "9999" Great Britain stands above each); England > Oxfordshire (1112, "E10") and
//    Berkshire (1112, "E06"); Scotland > Lothian (1112, "S12"). Order-8 areas: Oxford ("E07000178")
//    and Cherwell ("E07000177") in Oxfordshire, Reading ("E06000038") in Berkshire, Edinburgh
//    ("S12000036") in Lothian. Built-up Oxford City ("E07000178001", 1007 Oxford). Named areas by
//    the order-8 areas around them: Jericho ("11"; 1009 Oxford and Cherwell: under one complex),
//    Thames Valley ("12"; Oxford and Reading: two complexes under England), Borders ("13";
//    Reading and Edinburgh: under Great Britain only), Summertown ("14"; 1018 Oxford City and 1009
//    Oxford: two equal candidates).
//  - American(): "USA" (1111, "840") > California (1112, "06") > order-8 San Francisco
//    ("06075"); built-up San Francisco City ("0667000", 1007 San Francisco); postal district
//    94103 (1018 from the built-up area).
// Places the administrative post-processing merges, written beside a scenario:
//  - AddGermanPlaces: Freising as a named area too (3120, "9178124", 1009 Freising), with a centre
//    point named "Freising" (population 45000, by 1016): the order-8 area Freising merges into the
//    named area's own administrative; the built-up area Haar ("7", 1007 Muenchen) and the named
//    area Haar ("7", 1018 Haar, 1009 Muenchen): the built-up area merges into the named area's
//    administrative alone ("Merging only BuiltUp").
//  - AddAmericanPlaces: the county San Mateo (1119, "06081", in California); Daly City
//    ("0617918") as a built-up area of San Francisco and one of San Mateo (two places of one code:
//    grouped into one alternative area); Colma ("0614736", built-up area of San Mateo) and the
//    named area Colma of the same code (1018 Colma, 1009 San Mateo): the place merges into the
//    named area's administrative; the postal district 94199 of nobody.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/gdf_builder/GDFBuilder.h"

class NavteqLayer {
public:
    explicit NavteqLayer(GDFBuilder& builder) : m_builder(builder) {}

    GDFBuilder& Builder() { return m_builder; }

    // Fields: an integer value; a value text; a name (a DbName record); a name field with
    // neither a DbName record nor a value text.
    static DbSegAttributeField Int(const std::string& code, int32_t value);
    static DbSegAttributeField Text(const std::string& code, const std::string& text);
    DbSegAttributeField Name(const std::string& code, const std::string& text, const std::string& language = "ENG");
    static DbSegAttributeField NoName(const std::string& code);

    // One segmented attribute with the fields in the given order.
    dbReference<DbSegmentedAttribute> Run(const std::vector<DbSegAttributeField>& fields, uint8_t direction = 0);
    // One segmented attribute of a route number: "&R" number, "@7" type, "#R" 1 when flagged,
    // "@F" direction (language code and letter, e.g. "ENGN") when given.
    dbReference<DbSegmentedAttribute> RouteNumber(const std::string& number, int32_t type, bool flag = false,
                                                  const std::string& direction = "");
    // "OC" with the code text; "ON" with the name.
    dbReference<DbSegmentedAttribute> Code(const std::string& code);
    dbReference<DbSegmentedAttribute> OfficialName(const std::string& text, const std::string& language = "ENG");
    // A square face for an area (side 1000, placed by a running counter).
    dbReference<DbFace> NextFace();
    // An area of the class with its code and official name.
    dbReference<DbAreaFeature> Area(int32_t featureClass, const std::string& code, const std::string& name,
                                    const std::string& language = "ENG");
    // A postal district (3136) whose "PS" name is the postal code.
    dbReference<DbAreaFeature> PostalDistrict(const std::string& postalCode);
    // A complex feature of the class with its code and official name over the parts.
    dbReference<DbComplexFeature> Complex(int32_t featureClass, const std::string& code, const std::string& name,
                                          const std::vector<DbFeaturePart>& parts, const std::string& iso = "");
    // A relationship of two parts.
    dbReference<DbRelationship> Relate(uint16_t code, const DbFeaturePart& a, const DbFeaturePart& b);
    // A road element (4110) of one edge between two new junctions, related to each area by the
    // relationship its class asks for (1119: 1001, 3110: 1011, 3120 and 3136: 1019).
    dbReference<DbLineFeature> Road(const std::string& iso, const std::vector<dbReference<DbAreaFeature>>& areas = {},
                                    const std::vector<dbReference<DbSegmentedAttribute>>& attributes = {},
                                    int32_t featureClass = 4110);

    struct German {
        dbReference<DbComplexFeature> country, state;
        dbReference<DbAreaFeature> muenchen, freising, dachau, erding;
        dbReference<DbAreaFeature> muenchenStadt, garching, erdingTown;
        dbReference<DbAreaFeature> schwabing, isartal;
        dbReference<DbAreaFeature> district80801, district80802, district85354, district85356;
        dbReference<DbLineFeature> leopoldstrasse, class7500;
        dbReference<DbRelationship> pair2200;
    };
    German MakeGerman();

    struct British {
        dbReference<DbComplexFeature> england, scotland, oxfordshire, berkshire, lothian;
        dbReference<DbAreaFeature> oxford, cherwell, reading, edinburgh, oxfordCity;
        dbReference<DbAreaFeature> jericho, thamesValley, borders, summertown;
    };
    British MakeBritish();

    struct American {
        dbReference<DbComplexFeature> country, state;
        dbReference<DbAreaFeature> sanFrancisco, sanFranciscoCity, district94103;
    };
    American MakeAmerican();

    struct GermanPlaces {
        dbReference<DbAreaFeature> freisingNamed, haarBuiltUp, haarNamed;
        dbReference<DbPointFeature> freisingCentre;
    };
    GermanPlaces AddGermanPlaces(const German& german);

    struct AmericanPlaces {
        dbReference<DbAreaFeature> sanMateo, dalyCitySF, dalyCitySM, colma, colmaNamed, district94199;
    };
    AmericanPlaces AddAmericanPlaces(const American& american);

private:
    GDFBuilder& m_builder;
    int32_t m_faces = 0;
    int32_t m_roads = 0;
};

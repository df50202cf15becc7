#pragma once
// The TeleAtlas layer of the GDF builder: segmented-attribute runs written the way TeleAtlas
// data stores them, and named administrative scenarios. Include
// "tests/gdf_builder/TeleAtlasLayer.h" and link `qvf_gdf_builder`.
//
//     GDFBuilder b(GDFBuilder::TeleAtlas);
//     TeleAtlasLayer ta(b);
//     auto run = ta.Run({TAField::Name("ON", "Muenchen", "GER"), TAField::Int("7A", 2),
//                        TAField::Text("IC", "09"), TAField::NoName("AN")});
//     auto area = b.Area(1119, {face}, {run});
//
// A run is one segmented attribute whose fields keep the given order. Name fields get a DbName
// record each (text and language code); TAField::NoName is a name field without a reference and
// without a value text. Relationships and complex features made through the builder carry their
// back links (m_usedInRelationship, m_usedInComplexFeature) in the parts they name.
//
// Scenarios (each written into the builder it is given; the references are those of the
// written database):
//  - German(): country "DEU" (complex 1111, code "276", "1F" 1) > state (complex 1112, code "09")
//    > order-8 areas "Muenchen" (code "9162000") and "Freising" (code "9178124"), each used in
//    the state; a built-up area "Muenchen Stadt" (3110, code "9162000001") related to Muenchen
//    by 1007 (with "8D" 1 on the relationship), and its city centre (point 7379, "ON"
//    "Muenchen", population class "6B" 7) related to the built-up area by 1006.
//  - British(): country "GBR" (complex 1111, code "826", "1F" 2) > county (complex 1112, code
//    "E10") > order-8 area "Oxford" (1119, code "E07000178").
//  - American(): country "USA" (complex 1111, code "840", "United States", "1F" 2) > state
//    "Illinois" (complex 1112, code "17") > counties "Sangamon" (1119, code "167") and "Menard"
//    (1119, code "129"). Localities of the locality index with city-centre points (7379, each
//    related to its county by 1006, the county first): "Springfield" (name id 12345670012, point
//    "Springfield" at (1500,500) with population class "6B" 8), "Leland Grove" (12345670013,
//    point "Leland Grove Village" at (2500,500) without class, adorned by Springfield), both in
//    Sangamon; "Petersburg" (12345670014, point "Petersburg" at (5500,500), class 11) in Menard.
//  - AmericanOfTwoStates(): American() with a second state below the country, after Illinois:
//    "Indiana" (complex 1112, code "18") > counties "Pike" (1119, code "125") and "Vigo" (1119,
//    code "167", the code of Sangamon in Illinois). Localities: "Petersburg" (12345670015, point
//    "Petersburg" at (7500,500), class 10) in Pike, named like the one in Illinois, and "Terre
//    Haute" (12345670016, point "Terre Haute" at (9500,500), class 9) in Vigo.
//  - Dutch(): country "NLD" (complex 1111, code "528", "Nederland" in "DUT", "1F" 1) > province
//    "Noord-Holland" (complex 1112, code "27") > order-8 areas "Amsterdam" (1119, code "0363")
//    and "Haarlem" (1119, code "0392").
#include <cstdint>
#include <string>
#include <vector>

#include "tests/gdf_builder/GDFBuilder.h"

struct TAField {
    enum Kind { IntKind, NameKind, TextKind, NoNameKind };

    static TAField Int(const std::string& code, int32_t value);
    static TAField Name(const std::string& code, const std::string& text, const std::string& language = "ENG");
    static TAField Text(const std::string& code, const std::string& text);
    static TAField NoName(const std::string& code);

    Kind kind = IntKind;
    std::string code;
    int32_t value = 0;
    std::string text;
    std::string language;
};

class TeleAtlasLayer {
public:
    explicit TeleAtlasLayer(GDFBuilder& builder) : m_builder(builder) {}

    GDFBuilder& Builder() { return m_builder; }
    // One segmented attribute with the fields in the given order.
    dbReference<DbSegmentedAttribute> Run(const std::vector<TAField>& fields, uint8_t direction = 0);
    DbSegAttributeField Field(const TAField& field);
    // A run of one "OC" name field with the code text; of one "ON" name.
    dbReference<DbSegmentedAttribute> Code(const std::string& code);
    dbReference<DbSegmentedAttribute> OfficialName(const std::string& text, const std::string& language = "ENG");
    // A square face for an area (side 1000, placed by a running counter).
    dbReference<DbFace> NextFace();

    struct German {
        dbReference<DbComplexFeature> country, state;
        dbReference<DbAreaFeature> muenchen, freising, builtUp;
        dbReference<DbPointFeature> centre;
        dbReference<DbRelationship> builtUpToOrder8, centreToBuiltUp;
    };
    German MakeGerman();

    struct British {
        dbReference<DbComplexFeature> country, county;
        dbReference<DbAreaFeature> oxford;
    };
    British MakeBritish();

    struct American {
        dbReference<DbComplexFeature> country, state;
        dbReference<DbAreaFeature> sangamon, menard;
        dbReference<DbPointFeature> springfieldCentre, lelandGroveCentre, petersburgCentre;
        dbReference<DbLocality> springfield, lelandGrove, petersburg;
        // Of AmericanOfTwoStates() only.
        dbReference<DbComplexFeature> indiana;
        dbReference<DbAreaFeature> pike, vigo;
        dbReference<DbPointFeature> petersburgInCentre, terreHauteCentre;
        dbReference<DbLocality> petersburgIn, terreHaute;
    };
    American MakeAmerican();
    American MakeAmericanOfTwoStates();

    struct Dutch {
        dbReference<DbComplexFeature> country, province;
        dbReference<DbAreaFeature> amsterdam, haarlem;
    };
    Dutch MakeDutch();

private:
    American MakeAmericanStates(bool indiana);

    GDFBuilder& m_builder;
    int32_t m_faces = 0;
};

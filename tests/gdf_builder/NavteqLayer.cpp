/*
 * Writes map features into a GDFBuilder in small layers: field helpers make single coded values,
 * Run joins fields into one segmented attribute, and the area, complex and road helpers hang those
 * attributes on features. The Make and Add scenarios then combine these helpers into fixed
 * administrative worlds and return the references they wrote. Parts are written before the
 * complexes and relationships that name them, because those take finished references. An Add call
 * extends the result of the matching Make call, so both must use the same builder. The two running
 * counters keep generated faces and roads from landing on each other.
 */
#include "tests/gdf_builder/NavteqLayer.h"

DbSegAttributeField NavteqLayer::Int(const std::string& code, int32_t value)
{
    return GDFBuilder::IntField(code, value);
}

DbSegAttributeField NavteqLayer::Text(const std::string& code, const std::string& text)
{
    return GDFBuilder::TextField(code, text);
}

// The text first becomes a record of the builder and the field holds the reference to it. That is
// why this helper needs an instance, while Int, Text and NoName are static.
DbSegAttributeField NavteqLayer::Name(const std::string& code, const std::string& text, const std::string& language)
{
    return GDFBuilder::NameField(code, m_builder.Name(text, language));
}

// The field still exists under its code but holds a null name reference, which is a different case
// from leaving the field out of the run.
DbSegAttributeField NavteqLayer::NoName(const std::string& code)
{
    return GDFBuilder::NameField(code, dbReference<DbName>());
}

dbReference<DbSegmentedAttribute> NavteqLayer::Run(const std::vector<DbSegAttributeField>& fields, uint8_t direction)
{
    return m_builder.Attribute(fields, direction);
}

// Optional fields are left out, not written as 0 or as empty text: RouteNumber("A9", 2) gives just
// "&R" and "@7". The number is stored as a name with an empty language.
dbReference<DbSegmentedAttribute> NavteqLayer::RouteNumber(const std::string& number, int32_t type, bool flag,
                                                           const std::string& direction)
{
    std::vector<DbSegAttributeField> fields = {Name("&R", number, ""), Int("@7", type)};
    if (flag)
        fields.push_back(Int("#R", 1));
    if (!direction.empty())
        fields.push_back(Text("@F", direction));
    return Run(fields);
}

dbReference<DbSegmentedAttribute> NavteqLayer::Code(const std::string& code)
{
    return Run({Text("OC", code)});
}

dbReference<DbSegmentedAttribute> NavteqLayer::OfficialName(const std::string& text, const std::string& language)
{
    return Run({Name("ON", text, language)});
}

// Squares stand in a row with gaps of 1000: the first call covers x 0 to 1000, the second 2000 to
// 3000. Neighbours therefore share no edge or node.
dbReference<DbFace> NavteqLayer::NextFace()
{
    const int32_t x = 2000 * m_faces++;
    return m_builder.SquareFace(x, 0, x + 1000, 1000);
}

dbReference<DbAreaFeature> NavteqLayer::Area(int32_t featureClass, const std::string& code, const std::string& name,
                                             const std::string& language)
{
    return m_builder.Area(featureClass, {NextFace()}, {Code(code), OfficialName(name, language)});
}

// The code is written twice, as a "PS" name without language and as "OC" text, in two separate
// attributes.
dbReference<DbAreaFeature> NavteqLayer::PostalDistrict(const std::string& postalCode)
{
    return m_builder.Area(3136, {NextFace()}, {Run({Name("PS", postalCode, "")}), Code(postalCode)});
}

// There is no language parameter, so the name is stored under the default "ENG", also for Bayern
// and Deutschland in MakeGerman.
dbReference<DbComplexFeature> NavteqLayer::Complex(int32_t featureClass, const std::string& code,
                                                   const std::string& name, const std::vector<DbFeaturePart>& parts,
                                                   const std::string& iso)
{
    return m_builder.Complex(featureClass, parts, {Code(code), OfficialName(name)}, iso);
}

dbReference<DbRelationship> NavteqLayer::Relate(uint16_t code, const DbFeaturePart& a, const DbFeaturePart& b)
{
    return m_builder.Relationship(code, {a, b});
}

// Each road stands alone at y 5000, clear of the faces, which end at y 1000. The counter is raised
// before use, so the first road runs from x 1000 to 1500 and the second from 2000 to 2500;
// consecutive roads never meet at a junction.
dbReference<DbLineFeature> NavteqLayer::Road(const std::string& iso, const std::vector<dbReference<DbAreaFeature>>& areas,
                                             const std::vector<dbReference<DbSegmentedAttribute>>& attributes,
                                             int32_t featureClass)
{
    const int32_t x = 1000 * ++m_roads;
    auto from = m_builder.Node(x, 5000), to = m_builder.Node(x + 500, 5000);
    auto a = m_builder.Point(4120, {from}), z = m_builder.Point(4120, {to});
    auto road = m_builder.Line(featureClass, {{m_builder.Edge(from, to)}}, a, z, attributes);
    m_builder.EditLine(road).m_isoCountryCode = iso;
    for (const dbReference<DbAreaFeature>& area : areas) {
        const int32_t areaClass = m_builder.EditArea(area).m_featureClassCode;
        // The last branch is a catch-all: an area of a class other than 1119 and 3110 gets 1019,
        // whether or not that code suits it. A new area class with its own code needs a case here.
        const uint16_t code = areaClass == 1119 ? 1001 : areaClass == 3110 ? 1011 : 1019;
        Relate(code, GDFBuilder::Part(road), GDFBuilder::Part(area));
    }
    return road;
}

// Membership rests on relationships and complex parts, not on geometry. With a fresh layer
// Muenchen gets the square at x 0 and Muenchen Stadt the one at x 8000, yet 1007 puts the second
// inside the first.
NavteqLayer::German NavteqLayer::MakeGerman()
{
    using P = GDFBuilder;
    German g;
    g.muenchen = Area(1119, "9162000", "Muenchen", "GER");
    g.freising = Area(1119, "9178124", "Freising", "GER");
    g.dachau = Area(1119, "9174115", "Dachau", "GER");
    g.erding = Area(1119, "9177117", "Erding", "GER");
    g.state = Complex(1112, "09", "Bayern",
                      {P::Part(g.muenchen), P::Part(g.freising), P::Part(g.dachau), P::Part(g.erding)});
    g.country = Complex(1111, "276", "Deutschland", {P::Part(g.state)}, "DEU");

    g.muenchenStadt = Area(3110, "9162000001", "Muenchen Stadt", "GER");
    g.garching = Area(3110, "9184119001", "Garching", "GER");
    g.erdingTown = Area(3110, "9177117001", "Erding Stadt", "GER");
    // In 1007 the contained place comes first and the area around it second; swapping the parts
    // would turn the containment round.
    Relate(1007, P::Part(g.muenchenStadt), P::Part(g.muenchen));
    Relate(1007, P::Part(g.garching), P::Part(g.muenchen));
    Relate(1007, P::Part(g.erdingTown), P::Part(g.erding));

    g.schwabing = Area(3120, "5", "Schwabing", "GER");
    g.isartal = Area(3120, "6", "Isartal", "GER");
    // A named area is the first part of 1018 and the built-up area the second. The postal
    // districts below use the same code with the built-up area first.
    Relate(1018, P::Part(g.schwabing), P::Part(g.muenchenStadt));
    Relate(1009, P::Part(g.schwabing), P::Part(g.muenchen));
    Relate(1018, P::Part(g.isartal), P::Part(g.muenchenStadt));
    Relate(1018, P::Part(g.isartal), P::Part(g.garching));
    Relate(1009, P::Part(g.isartal), P::Part(g.muenchen));

    g.district80801 = PostalDistrict("80801");
    g.district80802 = PostalDistrict("80802");
    g.district85354 = PostalDistrict("85354");
    g.district85356 = PostalDistrict("85356");
    // Only two of the four districts are linked. The other two stay without any relationship on
    // purpose of the scenario, so extending this loop would change what it covers.
    for (const auto& district : {g.district80801, g.district80802}) {
        Relate(1018, P::Part(g.muenchenStadt), P::Part(district));
        Relate(1009, P::Part(g.muenchen), P::Part(district));
    }

    // A road element and a class-7500 line of the same place, paired by 2200.
    g.leopoldstrasse = Road("DEU", {}, {OfficialName("Leopoldstrasse", "GER")});
    // Reusing the road's own edge, instead of drawing a second one at the same coordinates, gives
    // both lines identical geometry. The class-7500 line gets null end points, so it adds no
    // junctions.
    const dbReference<DbEdge> edge = m_builder.EditLine(g.leopoldstrasse).m_edgeList[0].m_edge;
    g.class7500 = m_builder.Line(7500, {{edge, 0}}, {}, {}, {Run({Int("BT", 4)})});
    g.pair2200 = m_builder.Relationship(2200, {P::Part(g.leopoldstrasse), P::Part(g.class7500)});
    return g;
}

// The four named areas differ only in which 1009 and 1018 links they carry. Each pair of order-8
// areas is chosen by how far one must climb to a common parent: Oxford and Cherwell meet in
// Oxfordshire, Oxford and Reading only one level higher in England. Moving an order-8 area to
// another complex changes these cases.
NavteqLayer::British NavteqLayer::MakeBritish()
{
    using P = GDFBuilder;
    British g;
    g.oxford = Area(1119, "E07000178", "Oxford");
    g.cherwell = Area(1119, "E07000177", "Cherwell");
    g.reading = Area(1119, "E06000038", "Reading");
    g.edinburgh = Area(1119, "S12000036", "Edinburgh");
    g.oxfordshire = Complex(1112, "E10", "Oxfordshire", {P::Part(g.oxford), P::Part(g.cherwell)});
    g.berkshire = Complex(1112, "E06", "Berkshire", {P::Part(g.reading)});
    g.lothian = Complex(1112, "S12", "Lothian", {P::Part(g.edinburgh)});
    g.england = Complex(1111, "E92", "England", {P::Part(g.oxfordshire), P::Part(g.berkshire)}, "GBR");
    g.scotland = Complex(1111, "S92", "Scotland", {P::Part(g.lothian)}, "GBR");

    g.oxfordCity = Area(3110, "E07000178001", "Oxford City");
    Relate(1007, P::Part(g.oxfordCity), P::Part(g.oxford));

    g.jericho = Area(3120, "11", "Jericho");
    Relate(1009, P::Part(g.jericho), P::Part(g.oxford));
    Relate(1009, P::Part(g.jericho), P::Part(g.cherwell));
    g.thamesValley = Area(3120, "12", "Thames Valley");
    Relate(1009, P::Part(g.thamesValley), P::Part(g.oxford));
    Relate(1009, P::Part(g.thamesValley), P::Part(g.reading));
    g.borders = Area(3120, "13", "Borders");
    Relate(1009, P::Part(g.borders), P::Part(g.reading));
    Relate(1009, P::Part(g.borders), P::Part(g.edinburgh));
    g.summertown = Area(3120, "14", "Summertown");
    Relate(1018, P::Part(g.summertown), P::Part(g.oxfordCity));
    Relate(1009, P::Part(g.summertown), P::Part(g.oxford));
    return g;
}

// The postal district has no 1009 link, so its county is reached only in two steps: 1018 to the
// built-up city, then 1007 from there to San Francisco.
NavteqLayer::American NavteqLayer::MakeAmerican()
{
    using P = GDFBuilder;
    American g;
    g.sanFrancisco = Area(1119, "06075", "San Francisco");
    g.state = Complex(1112, "06", "California", {P::Part(g.sanFrancisco)});
    g.country = Complex(1111, "840", "United States", {P::Part(g.state)}, "USA");
    g.sanFranciscoCity = Area(3110, "0667000", "San Francisco City");
    Relate(1007, P::Part(g.sanFranciscoCity), P::Part(g.sanFrancisco));
    g.district94103 = PostalDistrict("94103");
    Relate(1018, P::Part(g.sanFranciscoCity), P::Part(g.district94103));
    return g;
}

// Needs the result of MakeGerman from the same builder, because the new places are related to its
// Freising and Muenchen.
NavteqLayer::GermanPlaces NavteqLayer::AddGermanPlaces(const German& g)
{
    using P = GDFBuilder;
    GermanPlaces p;
    p.freisingNamed = Area(3120, "9178124", "Freising", "GER");
    Relate(1009, P::Part(p.freisingNamed), P::Part(g.freising));
    // The centre belongs to Freising through the 1016 relationship below. Its fixed position (600,
    // 600) is not taken from Freising's square.
    p.freisingCentre = m_builder.Point(7379, {m_builder.Node(600, 600)},
                                       {Run({Name("ON", "Freising", "GER"), Int("$P", 45000)})});
    Relate(1016, P::Part(p.freisingNamed), P::Part(p.freisingCentre));
    // The built-up and the named Haar must keep the same code "7" and be joined by 1018; no
    // order-8 area of that code exists, which sets this case apart from Freising above.
    p.haarBuiltUp = Area(3110, "7", "Haar", "GER");
    Relate(1007, P::Part(p.haarBuiltUp), P::Part(g.muenchen));
    p.haarNamed = Area(3120, "7", "Haar", "GER");
    Relate(1018, P::Part(p.haarNamed), P::Part(p.haarBuiltUp));
    Relate(1009, P::Part(p.haarNamed), P::Part(g.muenchen));
    return p;
}

// Needs the result of MakeAmerican from the same builder. California was written there with San
// Francisco as its single part, so San Mateo is appended to the existing complex.
NavteqLayer::AmericanPlaces NavteqLayer::AddAmericanPlaces(const American& g)
{
    using P = GDFBuilder;
    AmericanPlaces p;
    p.sanMateo = Area(1119, "06081", "San Mateo");
    m_builder.AddComplexPart(g.state, P::Part(p.sanMateo));
    // Two separate features share code and name, and only their 1007 targets differ. Giving them
    // different codes would remove the duplicate this pair stands for.
    p.dalyCitySF = Area(3110, "0617918", "Daly City");
    Relate(1007, P::Part(p.dalyCitySF), P::Part(g.sanFrancisco));
    p.dalyCitySM = Area(3110, "0617918", "Daly City");
    Relate(1007, P::Part(p.dalyCitySM), P::Part(p.sanMateo));
    p.colma = Area(3110, "0614736", "Colma");
    Relate(1007, P::Part(p.colma), P::Part(p.sanMateo));
    p.colmaNamed = Area(3120, "0614736", "Colma");
    Relate(1018, P::Part(p.colmaNamed), P::Part(p.colma));
    Relate(1009, P::Part(p.colmaNamed), P::Part(p.sanMateo));
    p.district94199 = PostalDistrict("94199");
    return p;
}

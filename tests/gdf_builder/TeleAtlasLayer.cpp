/*
 * Turns short field descriptions into database attributes and builds ready-made address
 * hierarchies of several countries from them. A TAField only records its kind and values; Field
 * converts it into the builder's form, and Run bundles converted fields into one attribute. The
 * country methods work from the bottom up, areas first, then states and the country, because a
 * complex feature needs references to its parts. NextFace gives each area its own square from a
 * counter shared by all calls on the same layer.
 */
#include "tests/gdf_builder/TeleAtlasLayer.h"

// Sets just the members its kind uses; Field decides by the kind which of them to read.
TAField TAField::Int(const std::string& code, int32_t value)
{
    TAField f;
    f.kind = IntKind;
    f.code = code;
    f.value = value;
    return f;
}

// Unlike Text, the content becomes a name record made by the builder, with its language, and the
// field refers to that record.
TAField TAField::Name(const std::string& code, const std::string& text, const std::string& language)
{
    TAField f;
    f.kind = NameKind;
    f.code = code;
    f.text = text;
    f.language = language;
    return f;
}

TAField TAField::Text(const std::string& code, const std::string& text)
{
    TAField f;
    f.kind = TextKind;
    f.code = code;
    f.text = text;
    return f;
}

// Stands for a name field whose reference is null, so that a field code can be present without any
// name behind it.
TAField TAField::NoName(const std::string& code)
{
    TAField f;
    f.kind = NoNameKind;
    f.code = code;
    return f;
}

DbSegAttributeField TeleAtlasLayer::Field(const TAField& field)
{
    switch (field.kind) {
    case TAField::NameKind:
        return GDFBuilder::NameField(field.code, m_builder.Name(field.text, field.language));
    case TAField::TextKind:
        return GDFBuilder::TextField(field.code, field.text);
    case TAField::NoNameKind:
        return GDFBuilder::NameField(field.code, dbReference<DbName>());
    // Leaves the switch for the return below, which also gives the function a result for a kind
    // not listed here.
    case TAField::IntKind:
        break;
    }
    return GDFBuilder::IntField(field.code, field.value);
}

// Keeps the fields in the order given. Fields that belong together must go into one call, since
// each call creates a separate attribute; the direction applies to the whole run.
dbReference<DbSegmentedAttribute> TeleAtlasLayer::Run(const std::vector<TAField>& fields, uint8_t direction)
{
    std::vector<DbSegAttributeField> out;
    for (const TAField& f : fields)
        out.push_back(Field(f));
    return m_builder.Attribute(out, direction);
}

// Codes are stored as names with an empty language, not as integers, so leading zeros as in "0363"
// or "09" survive.
dbReference<DbSegmentedAttribute> TeleAtlasLayer::Code(const std::string& code)
{
    return Run({TAField::Name("OC", code, "")});
}

dbReference<DbSegmentedAttribute> TeleAtlasLayer::OfficialName(const std::string& text, const std::string& language)
{
    return Run({TAField::Name("ON", text, language)});
}

// Squares have sides of 1000 and start 2000 apart, so they never touch. A counter of 3 gives x
// 6000 to 7000, and the next call starts at 8000. The order of the calls therefore fixes where
// each area lies.
dbReference<DbFace> TeleAtlasLayer::NextFace()
{
    int32_t x = 2000 * m_faces++;
    return m_builder.SquareFace(x, 0, x + 1000, 1000);
}

TeleAtlasLayer::German TeleAtlasLayer::MakeGerman()
{
    German g;
    g.muenchen = m_builder.Area(1119, {NextFace()}, {Code("9162000"), OfficialName("Muenchen", "GER")});
    g.freising = m_builder.Area(1119, {NextFace()}, {Code("9178124"), OfficialName("Freising", "GER")});
    // The built-up area is not a part of the state; it reaches the hierarchy only through
    // relationship 1007 to Muenchen.
    g.builtUp = m_builder.Area(3110, {NextFace()}, {Code("9162000001"), OfficialName("Muenchen Stadt", "GER")});
    g.state = m_builder.Complex(1112, {GDFBuilder::Part(g.muenchen), GDFBuilder::Part(g.freising)},
                                {Code("09"), OfficialName("Bayern", "GER")});
    g.country = m_builder.Complex(
        1111, {GDFBuilder::Part(g.state)},
        {Run({TAField::Name("OC", "276", ""), TAField::Name("ON", "Deutschland", "GER"), TAField::Int("1F", 1)})},
        "DEU");
    g.builtUpToOrder8 = m_builder.Relationship(1007, {GDFBuilder::Part(g.builtUp), GDFBuilder::Part(g.muenchen)},
                                               {Run({TAField::Int("8D", 1)})});
    g.centre = m_builder.Point(7379, {m_builder.Node(500, 500)},
                               {Run({TAField::Name("ON", "Muenchen", "GER"), TAField::Int("6B", 7)})});
    // The area comes first and its centre second, the same order the American centres use.
    g.centreToBuiltUp = m_builder.Relationship(1006, {GDFBuilder::Part(g.builtUp), GDFBuilder::Part(g.centre)});
    return g;
}

TeleAtlasLayer::British TeleAtlasLayer::MakeBritish()
{
    British g;
    g.oxford = m_builder.Area(1119, {NextFace()}, {Code("E07000178"), OfficialName("Oxford")});
    g.county = m_builder.Complex(1112, {GDFBuilder::Part(g.oxford)}, {Code("E10"), OfficialName("Oxfordshire")});
    // This country has only a code and "1F", with no "ON" name, unlike the other countries built
    // here.
    g.country = m_builder.Complex(1111, {GDFBuilder::Part(g.county)},
                                  {Run({TAField::Name("OC", "826", ""), TAField::Int("1F", 2)})}, "GBR");
    return g;
}

TeleAtlasLayer::American TeleAtlasLayer::MakeAmerican()
{
    return MakeAmericanStates(false);
}

TeleAtlasLayer::American TeleAtlasLayer::MakeAmericanOfTwoStates()
{
    return MakeAmericanStates(true);
}

// Builds Illinois and, if asked, Indiana beside it. The Illinois faces are taken first in either
// case, so the flag does not move them. Without Indiana the members for its areas, centres and
// localities are left as American g starts them.
TeleAtlasLayer::American TeleAtlasLayer::MakeAmericanStates(bool indiana)
{
    American g;
    g.sangamon = m_builder.Area(1119, {NextFace()}, {Code("167"), OfficialName("Sangamon")});
    g.menard = m_builder.Area(1119, {NextFace()}, {Code("129"), OfficialName("Menard")});
    g.state = m_builder.Complex(1112, {GDFBuilder::Part(g.sangamon), GDFBuilder::Part(g.menard)},
                                {Code("17"), OfficialName("Illinois")});
    // Collected in a list so that the country is created once, with one or two states as parts.
    std::vector<DbFeaturePart> states{GDFBuilder::Part(g.state)};
    if (indiana) {
        g.pike = m_builder.Area(1119, {NextFace()}, {Code("125"), OfficialName("Pike")});
        // Vigo has the same code "167" as Sangamon, so a county is identified only together with
        // its state: "17" with "167" against "18" with "167".
        g.vigo = m_builder.Area(1119, {NextFace()}, {Code("167"), OfficialName("Vigo")});
        g.indiana = m_builder.Complex(1112, {GDFBuilder::Part(g.pike), GDFBuilder::Part(g.vigo)},
                                      {Code("18"), OfficialName("Indiana")});
        states.push_back(GDFBuilder::Part(g.indiana));
    }
    g.country = m_builder.Complex(
        1111, states,
        {Run({TAField::Name("OC", "840", ""), TAField::Name("ON", "United States"), TAField::Int("1F", 2)})}, "USA");
    // Ties the centre directly to the county area, as there is no built-up area here. A population
    // class of 0 leaves the "6B" field out, as for "Leland Grove Village".
    auto centre = [&](const dbReference<DbAreaFeature>& county, int32_t x, const char* name, int32_t populationClass) {
        std::vector<TAField> fields{TAField::Name("ON", name)};
        if (populationClass != 0)
            fields.push_back(TAField::Int("6B", populationClass));
        const auto point = m_builder.Point(7379, {m_builder.Node(x, 500)}, {Run(fields)});
        m_builder.Relationship(1006, {GDFBuilder::Part(county), GDFBuilder::Part(point)});
        return point;
    };
    g.springfieldCentre = centre(g.sangamon, 1500, "Springfield", 8);
    g.lelandGroveCentre = centre(g.sangamon, 2500, "Leland Grove Village", 0);
    g.petersburgCentre = centre(g.menard, 5500, "Petersburg", 11);
    if (indiana) {
        // A second Petersburg, in the other state, so the name alone does not identify the place;
        // its locality also gets a name id of its own.
        g.petersburgInCentre = centre(g.pike, 7500, "Petersburg", 10);
        g.terreHauteCentre = centre(g.vigo, 9500, "Terre Haute", 9);
    }
    // The centre points must exist before this runs, as each locality stores a reference to its
    // own. The names may differ: the centre "Leland Grove Village" belongs to the locality "Leland
    // Grove".
    auto locality = [&](int64_t nameId, const char* name, const dbReference<DbPointFeature>& point) {
        const auto l = m_builder.Locality(nameId, name, "ENG", "USA");
        m_builder.EditLocality(l).m_cityCentre = point;
        return l;
    };
    g.springfield = locality(12345670012LL, "Springfield", g.springfieldCentre);
    g.lelandGrove = locality(12345670013LL, "Leland Grove", g.lelandGroveCentre);
    g.petersburg = locality(12345670014LL, "Petersburg", g.petersburgCentre);
    if (indiana) {
        g.petersburgIn = locality(12345670015LL, "Petersburg", g.petersburgInCentre);
        g.terreHaute = locality(12345670016LL, "Terre Haute", g.terreHauteCentre);
    }
    // Links Leland Grove to Springfield, which is possible only once both localities have been
    // created.
    m_builder.EditLocality(g.lelandGrove).m_adornment = g.springfield;
    return g;
}

// Two municipalities under one province, with neither centres nor a built-up area, so the
// addresses rest on the areas alone.
TeleAtlasLayer::Dutch TeleAtlasLayer::MakeDutch()
{
    Dutch g;
    g.amsterdam = m_builder.Area(1119, {NextFace()}, {Code("0363"), OfficialName("Amsterdam", "DUT")});
    g.haarlem = m_builder.Area(1119, {NextFace()}, {Code("0392"), OfficialName("Haarlem", "DUT")});
    g.province = m_builder.Complex(1112, {GDFBuilder::Part(g.amsterdam), GDFBuilder::Part(g.haarlem)},
                                   {Code("27"), OfficialName("Noord-Holland", "DUT")});
    g.country = m_builder.Complex(
        1111, {GDFBuilder::Part(g.province)},
        {Run({TAField::Name("OC", "528", ""), TAField::Name("ON", "Nederland", "DUT"), TAField::Int("1F", 1)})},
        "NLD");
    return g;
}

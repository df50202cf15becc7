/*
 * Writes a road network of two countries into the GDFBuilder it is given and keeps a record of
 * each road for lookups. The constructor builds the areas from the bottom up, then the junctions,
 * then the roads, and this order is needed: Add looks up its junctions and its order-8 area by
 * name, and std::map::at throws for a name not yet entered. RoadBetween and At read what the
 * constructor stored.
 */
#include "tests/gdf_builder/TeleAtlasAddressTown.h"

#include <stdexcept>

#include "tests/gdf_builder/TeleAtlasTown.h"

TeleAtlasAddressTown::TeleAtlasAddressTown(GDFBuilder& builder) : m_b(builder), m_ta(builder)
{
    auto order8 = [&](const char* name, const char* code) {
        return m_b.Area(1119, {m_ta.NextFace()}, {m_ta.Code(code), m_ta.OfficialName(name, "GER")});
    };
    const auto muenchen = order8("Muenchen", "9162000");
    const auto freising = order8("Freising", "9178124");
    const auto kufstein = order8("Kufstein", "70501");
    // The keys are the strings passed to Add as order8. The country code beside each area becomes
    // the country of its roads, so the Kufstein roads get "AUT".
    m_order8["Muenchen"] = {muenchen, "DEU"};
    m_order8["Freising"] = {freising, "DEU"};
    m_order8["Kufstein"] = {kufstein, "AUT"};
    // Takes the finished state, as a complex lists its parts when it is built; hence areas, then
    // states, then countries.
    auto country = [&](const char* name, const char* code, const char* iso3, int32_t driving,
                       const dbReference<DbComplexFeature>& state) {
        m_b.Complex(
            1111, {GDFBuilder::Part(state)},
            {m_ta.Run({TAField::Name("OC", code, ""), TAField::Name("ON", name, "GER"), TAField::Int("1F", driving)})},
            iso3);
    };
    const auto bayern = m_b.Complex(1112, {GDFBuilder::Part(muenchen), GDFBuilder::Part(freising)},
                                    {m_ta.Code("09"), m_ta.OfficialName("Bayern", "GER")});
    const auto tirol =
        m_b.Complex(1112, {GDFBuilder::Part(kufstein)}, {m_ta.Code("7"), m_ta.OfficialName("Tirol", "GER")});
    country("Deutschland", "276", "DEU", 1, bayern);
    country("Oesterreich", "040", "AUT", 1, tirol);

    m_junctions.Add(m_b, "A", 0, 1000);
    m_junctions.Add(m_b, "B", 1000, 1000);
    m_junctions.Add(m_b, "C", 2000, 1000);
    m_junctions.Add(m_b, "E", 3000, 1000);
    m_junctions.Add(m_b, "G", 4000, 1000);
    m_junctions.Add(m_b, "D", 1000, 2000);
    m_junctions.Add(m_b, "K", 2000, 2000);
    m_junctions.Add(m_b, "F", 3000, 2000);
    m_junctions.Add(m_b, "H", 4000, 2000);
    m_junctions.Add(m_b, "I", 5000, 2000);

    Add("Hauptstrasse", "A", "B", "Muenchen", "80331");
    Add("Hauptstrasse", "B", "C", "Muenchen", "80331");
    Add("Kirchgasse", "C", "K", "Muenchen", "80331");
    Add("Seitenweg", "B", "D", "Muenchen", "80333");
    Add("Seitenweg", "D", "K", "Muenchen", "80333");
    Add("Hauptstrasse", "C", "E", "Freising", "85354");
    Add("", "E", "F", "Freising", "85354");
    // The feature class is spelled out, although 4110 is the default, because the alternate name
    // comes after it.
    Add("Grenzstrasse", "E", "G", "Kufstein", "6330", 4110, "Innstrasse");
    Add("Kaiserweg", "G", "H", "Kufstein", "6330");
    Add("Innfaehre", "H", "I", "Kufstein", "6330", 4130);

    // Cleared first, so that zone 1 is the only entry whatever the builder's configuration held.
    DbGDFConfig& config = m_b.Config();
    config.m_exportZoneList.clear();
    config.m_exportZoneList.push_back(DbExportZone(1));
}

void TeleAtlasAddressTown::Add(const std::string& name, const std::string& from, const std::string& to,
                               const std::string& order8, const std::string& zip, int32_t featureClass,
                               const std::string& alternate)
{
    std::vector<TAField> names;
    if (!name.empty())
        names.push_back(TAField::Name("ON", name, "GER"));
    if (!alternate.empty())
        names.push_back(TAField::Name("AN", alternate, "GER"));
    // The postal code has a run of its own, and the names share a second one. With both names
    // empty that run is left out, so E-F carries its postal code 85354 and no name attribute.
    std::vector<dbReference<DbSegmentedAttribute>> attributes{m_ta.Run({TAField::Text("5M", zip)})};
    if (!names.empty())
        attributes.push_back(m_ta.Run(names));
    const dbReference<DbEdge> e = m_b.Edge(m_junctions.nodes.at(from), m_junctions.nodes.at(to));
    Road road;
    road.name = name;
    road.from = from;
    road.to = to;
    road.order8 = order8;
    road.country = m_order8.at(order8).second;
    road.zip = zip;
    road.line = m_b.Line(featureClass, {{e, 0}}, m_junctions.points.at(from), m_junctions.points.at(to), attributes);
    DbLineFeature& line = m_b.EditLine(road.line);
    SetTownRoadAttributes(line);
    // Set after the shared town attributes, so that the country of the road's area is the one that
    // stands.
    line.m_isoCountryCode = road.country;
    if (featureClass == 4130)
        line.m_generalAttributes.m_ferryType = 1;
    m_b.Relationship(1001, {GDFBuilder::Part(road.line), GDFBuilder::Part(m_order8.at(order8).first)});
    m_roads.push_back(road);
}

// The order of the two junctions does not matter: asked for B and A it returns A-B, whose from is
// still "A". The first match wins, so a second road between the same junctions would not be found.
const TeleAtlasAddressTown::Road& TeleAtlasAddressTown::RoadBetween(const std::string& from,
                                                                    const std::string& to) const
{
    for (const Road& r : m_roads)
        if ((r.from == from && r.to == to) || (r.from == to && r.to == from))
            return r;
    throw std::runtime_error("TeleAtlasAddressTown: no road " + from + "-" + to);
}

DbXYZ TeleAtlasAddressTown::At(const std::string& junction) const
{
    const auto it = m_junctions.positions.find(junction);
    if (it == m_junctions.positions.end())
        throw std::runtime_error("TeleAtlasAddressTown: no junction " + junction);
    return it->second;
}

/*
 * Writes a road network in two states into the GDFBuilder, with localities in place of order-8
 * areas. The constructor first makes the localities and indexes them by name and state, then adds
 * junctions, roads and one sign. Add depends on both lookups being filled, and the sign depends on
 * the order in which the roads were added.
 */
#include "tests/gdf_builder/TeleAtlasAmericanTown.h"

#include "tests/gdf_builder/TeleAtlasTown.h"

TeleAtlasAmericanTown::TeleAtlasAmericanTown(GDFBuilder& builder) : m_b(builder), m_ta(builder)
{
    m_us = m_ta.MakeAmericanOfTwoStates();
    m_places = {{"Springfield", "IL", "Sangamon", m_us.springfield},
                {"Leland Grove", "IL", "Sangamon", m_us.lelandGrove},
                {"Petersburg", "IL", "Menard", m_us.petersburg},
                {"Petersburg", "IN", "Pike", m_us.petersburgIn},
                {"Terre Haute", "IN", "Vigo", m_us.terreHaute}};
    // The state is part of the key because two places are called Petersburg; by name alone the one
    // in "IN" would replace the one in "IL".
    for (const Place& p : m_places)
        m_localities[p.name + "/" + p.state] = p.locality;

    // The roads below link only A to E with each other; F-G, H-I and J-K-L are separate pieces of
    // the network.
    const std::pair<const char*, std::pair<int32_t, int32_t>> junctions[] = {
        {"A", {0, 6000}},    {"B", {1000, 6000}}, {"C", {2000, 6000}}, {"D", {3000, 6000}},
        {"E", {1000, 7000}}, {"F", {5000, 6000}}, {"G", {6000, 6000}}, {"H", {7000, 6000}},
        {"I", {8000, 6000}}, {"J", {9000, 6000}}, {"K", {10000, 6000}}, {"L", {11000, 6000}}};
    for (const auto& [name, xy] : junctions)
        m_junctions.Add(m_b, name, xy.first, xy.second);

    // The sign takes its roads by index: m_roads[1] is B-C and m_roads[2] is C-D. A road inserted
    // before them would move the sign to other roads.
    Add("Main Street", "A", "B", "62701", {{"Springfield/IL", 'B'}});
    // Only B-C gets these. Its left side is Springfield and its right side Leland Grove, so 101 to
    // 199 lie in the first and 100 to 198 in the second.
    const std::vector<TAField> houses{TAField::Int("HS", 1),        TAField::Int("4L", 2),
                                      TAField::Int("4R", 2),        TAField::Text("RS", "100"),
                                      TAField::Text("LS", "101"),   TAField::Text("RE", "198"),
                                      TAField::Text("LE", "199")};
    Add("Main Street", "B", "C", "62704", {{"Springfield/IL", 'L'}, {"Leland Grove/IL", 'R'}}, houses);
    Add("Elm Street", "C", "D", "62704", {{"Leland Grove/IL", 'B'}});
    Add("Capitol Avenue", "B", "E", "62701", {{"Springfield/IL", 'B'}});
    Add("Oak Road", "F", "G", "62675", {{"Petersburg/IL", 'B'}});
    Add("Main Street", "H", "I", "47567", {{"Petersburg/IN", 'B'}});
    Add("Wabash Avenue", "J", "K", "47807", {{"Terre Haute/IN", 'B'}});
    Add("Wabash Avenue", "K", "L", "47802", {{"Terre Haute/IN", 'B'}});

    // The sign at C for the way B-C-D.
    m_b.Relationship(2128,
                     {GDFBuilder::Part(m_roads[1].line), GDFBuilder::Part(m_junctions.points.at("C")),
                      GDFBuilder::Part(m_roads[2].line)},
                     {m_ta.Run({TAField::Int("4J", 1), TAField::Name("RN", "I-55", "ENG"), TAField::Int("6K", 1)}),
                      m_ta.Run({TAField::Int("4J", 1), TAField::Name("4E", "92A", "ENG"), TAField::Int("6K", 3)})});

    DbGDFConfig& config = m_b.Config();
    config.m_exportZoneList.clear();
    config.m_exportZoneList.push_back(DbExportZone(1));
}

// The reference returned points into m_roads, so the next call may invalidate it when the vector
// grows.
TeleAtlasAmericanTown::Road& TeleAtlasAmericanTown::Add(const std::string& name, const std::string& from,
                                                       const std::string& to, const std::string& zip,
                                                       const std::vector<std::pair<std::string, char>>& localities,
                                                       const std::vector<TAField>& houses)
{
    std::vector<dbReference<DbSegmentedAttribute>> attributes{m_ta.Run({TAField::Name("ON", name, "ENG")}),
                                                              m_ta.Run({TAField::Text("5M", zip)})};
    if (!houses.empty())
        attributes.push_back(m_ta.Run(houses));
    Road road;
    road.name = name;
    road.from = from;
    road.to = to;
    road.zip = zip;
    road.line = m_b.Line(4110, {{m_b.Edge(m_junctions.nodes.at(from), m_junctions.nodes.at(to)), 0}},
                         m_junctions.points.at(from), m_junctions.points.at(to), attributes);
    DbLineFeature& line = m_b.EditLine(road.line);
    SetTownRoadAttributes(line);
    line.m_isoCountryCode = "USA";
    // One reference for each locality, with the side passed as its character code. B-C gets two,
    // 'L' and 'R'; a road within one place gets a single 'B'. A key missing from m_localities
    // throws.
    for (const auto& [place, side] : localities) {
        m_b.AddLocalityReference(road.line, m_localities.at(place), uint8_t(side));
        road.localities.emplace_back(place, side);
    }
    // Stores a copy, so the line and the localities have to be filled in before this.
    m_roads.push_back(road);
    return m_roads.back();
}

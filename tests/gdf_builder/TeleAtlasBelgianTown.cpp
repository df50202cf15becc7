/*
 * Builds a small Belgian map database through the given builder, all of it inside the constructor.
 * The administrative areas come first, because each road is tied to the municipality as it is
 * added. Junctions follow and then roads, which look their end points up by name. The signpost and
 * the export zone come last, since the signpost refers to two finished roads. Afterwards the
 * object only serves as a record of the expected roads.
 */
#include "tests/gdf_builder/TeleAtlasBelgianTown.h"

#include "tests/gdf_builder/TeleAtlasTown.h"

TeleAtlasBelgianTown::TeleAtlasBelgianTown(GDFBuilder& builder) : m_b(builder), m_ta(builder)
{
    // The two names are separate attributes, French first, in the same order the streets use.
    m_order8 = m_b.Area(1119, {m_ta.NextFace()},
                        {m_ta.Code("21004"), m_ta.OfficialName("Bruxelles", "FRE"), m_ta.OfficialName("Brussel", "DUT")});
    const auto region = m_b.Complex(1112, {GDFBuilder::Part(m_order8)},
                                    {m_ta.Code("04000"), m_ta.OfficialName("Bruxelles-Capitale", "FRE")});
    // Unlike the areas below it, the country packs code, name and "1F" into one run.
    m_b.Complex(1111, {GDFBuilder::Part(region)},
                {m_ta.Run({TAField::Name("OC", "056", ""), TAField::Name("ON", "Belgique", "FRE"),
                           TAField::Int("1F", 1)})},
                "BEL");

    Junction("A", 0, 1000);
    Junction("B", 1000, 1000);
    Junction("C", 2000, 1000);
    Junction("D", 3000, 1000);
    Junction("M", 1000, 2000);

    const std::vector<Name> haute{{"Rue Haute", "FRE"}, {"Hoogstraat", "DUT"}};
    Road ab;
    ab.names = haute;
    ab.from = "A";
    ab.to = "B";
    ab.zip = "1000";
    ab.left = {2, "2", {}, "20"};  // even, ascending
    ab.right = {3, "19", {}, "1"}; // odd, descending
    Add(ab);
    Road bc;
    bc.names = haute;
    bc.from = "B";
    bc.to = "C";
    bc.zip = "1020";
    bc.left = {4, "1", {}, "10"};           // mixed
    bc.right = {2, "120000", {}, "120010"}; // numbers past the short form
    Add(bc);
    Road cd;
    cd.names = {{"Boulevard du Midi", "FRE"}, {"Zuidlaan", "DUT"}};
    cd.from = "C";
    cd.to = "D";
    cd.zip = "1000";
    // Each entry is number, type, direction, so "A12" has type 2 and direction 2.
    cd.routes = {{"E40", 1, 1}, {"A12", 2, 2}, {"N9", 3, 3}};
    cd.left = {2, "2", {"10"}, "20"}; // split by an intermediate number
    cd.right = {5, "30", {}, "21"};   // mixed, descending
    Add(cd);
    Road bm;
    bm.names = {{"Avenue Louise", "FRE"}, {"Louizalaan", "DUT"}};
    bm.from = "B";
    bm.to = "M";
    bm.zip = "1050";
    bm.left = {3, "1", {}, "1"}; // a single number
    bm.right = {2, "2", {}, "8"};
    bm.signs = {{{"Centre", "FRE"}, 2, "6T"}, {{"N9", "FRE"}, 1, "RN"}, {{"12", "FRE"}, 3, "4E"}};
    // The reference points into m_roads and holds only until the next Add, so this road has to
    // stay the last one added.
    const Road& louise = Add(bm);

    std::vector<dbReference<DbSegmentedAttribute>> destinations;
    // Add does not write the signs, so they become attributes here, one run per sign. The first
    // gives "4J" 1, "6T" "Centre" and "6K" 2.
    for (const Sign& s : louise.signs)
        destinations.push_back(m_ta.Run(
            {TAField::Int("4J", 1), TAField::Name(s.field, s.text.text, s.text.language), TAField::Int("6K", s.signType)}));
    // The order of the parts gives the path: road A-B, junction B, road B-M. m_roads[0] is A-B
    // only because it was added first.
    m_b.Relationship(2128, {GDFBuilder::Part(m_roads[0].line), GDFBuilder::Part(m_points.at("B")),
                            GDFBuilder::Part(louise.line)},
                     destinations);

    DbGDFConfig& config = m_b.Config();
    config.m_exportZoneList.clear();
    config.m_exportZoneList.push_back(DbExportZone(1));
}

// Stores the node and the point feature built on it under the same name, because Add needs the
// node for the edge and the point for the line's ends.
void TeleAtlasBelgianTown::Junction(const std::string& name, int32_t x, int32_t y)
{
    const dbReference<DbNewNode> n = m_b.Node(x, y);
    const dbReference<DbPointFeature> p = m_b.Point(4120, {n});
    m_b.EditPoint(p).m_exportZone = 1;
    m_points[name] = p;
    m_nodes[name] = n;
}

// Takes its own copy of the road, fills in the line reference and returns the stored element. Both
// junctions must exist already, as an unknown name makes at() throw std::out_of_range.
TeleAtlasBelgianTown::Road& TeleAtlasBelgianTown::Add(Road road)
{
    std::vector<dbReference<DbSegmentedAttribute>> attributes{m_ta.Run({TAField::Text("5M", road.zip)})};
    for (const Name& n : road.names)
        attributes.push_back(m_ta.Run({TAField::Name("ON", n.text, n.language)}));
    if (!road.routes.empty()) {
        std::vector<TAField> fields;
        // All routes share one run as repeated triples, so the order of the three fields ties a
        // direction and type to its number. C-D gets nine fields, beginning "RN" "E40", "7G" 1,
        // "6W" 1.
        for (const Route& r : road.routes) {
            fields.push_back(TAField::Name("RN", r.number, ""));
            fields.push_back(TAField::Int("7G", r.direction));
            fields.push_back(TAField::Int("6W", r.type));
        }
        attributes.push_back(m_ta.Run(fields));
    }
    // For A-B this gives "4L" 2, "4R" 3, "RS" 19, "LS" 2, "RE" 1 and "LE" 20.
    std::vector<TAField> numbers{TAField::Int("HS", 1), TAField::Int("4L", road.left.scheme),
                                 TAField::Int("4R", road.right.scheme), TAField::Text("RS", road.right.first),
                                 TAField::Text("LS", road.left.first), TAField::Text("RE", road.right.last),
                                 TAField::Text("LE", road.left.last)};
    for (const std::string& n : road.right.intermediate)
        numbers.push_back(TAField::Text("RI", n));
    for (const std::string& n : road.left.intermediate)
        numbers.push_back(TAField::Text("LI", n));
    attributes.push_back(m_ta.Run(numbers));
    road.line = m_b.Line(4110, {{m_b.Edge(m_nodes.at(road.from), m_nodes.at(road.to)), 0}}, m_points.at(road.from),
                         m_points.at(road.to), attributes);
    DbLineFeature& line = m_b.EditLine(road.line);
    // The shared road attributes go in first, so that the country code set next has the last word.
    SetTownRoadAttributes(line);
    line.m_isoCountryCode = "BEL";
    m_b.Relationship(1001, {GDFBuilder::Part(road.line), GDFBuilder::Part(m_order8)});
    m_roads.push_back(road);
    return m_roads.back();
}

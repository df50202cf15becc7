/*
 * Builds a small motorway network through the given GDFBuilder, all of it in the constructor.
 * Junctions come first, because Add looks up its end nodes and points by name; then the roads,
 * whose returned attributes the constructor adjusts per road kind; then the turn ban, which looks
 * up finished roads and a point; and last the export zones and supplier release in the
 * configuration. The names used as map keys tie these steps together and later serve Road.
 */
#include "tests/gdf_builder/TeleAtlasMotorwayTown.h"

#include <stdexcept>
#include <tuple>
#include <vector>

#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

namespace {
constexpr int32_t kWest = 1, kEast = 5; // export zones
constexpr uint8_t kTeleAtlasMotorwayTownMotorwayForm = 1, kSlipRoad = 10;
constexpr uint8_t kTeleAtlasMotorwayTownOpenPositive = 2; // passenger car flow: open in the drawn direction only

// Plain pointers are enough here, because the entries are filled from string literals, which live
// as long as the program.
struct Reference {
    const char* code;
    const char* version;
};

const std::map<std::string, std::vector<Reference>>& References()
{
    // Keyed by road name. A road may have several entries, as a1 has, and each becomes a segmented
    // attribute of its own. Roads without an entry, such as o or ch's neighbours in the slip-road
    // list, simply get no reference.
    static const std::map<std::string, std::vector<Reference>> references = {
        {"a1", {{"+D01+01001", "5.01"}, {"+D01+01099", "4.0"}}},
        {"a2", {{"+D01P01002", "5.01"}}},
        {"a3", {{"+D01P01002", "5.01"}}},
        {"a4", {{"+D01+01003", "5.01"}}},
        {"a5", {{"+D01P01003", "5.01"}}},
        {"a6", {{"+D01+01005", "5.01"}}},
        {"l1", {{"-D01-01004", "5.01"}}},
        {"ch", {{"+409+00010", "5.01"}}},
    };
    return references;
}
} // namespace

TeleAtlasMotorwayTown::TeleAtlasMotorwayTown(GDFBuilder& builder) : m_b(builder)
{
    // X and X' share the coordinates (4000, 2000) but are separate nodes and points, one per zone,
    // so no road element joins the two sides: a4 ends at X and a5 starts at X'.
    const std::vector<std::tuple<const char*, int32_t, int32_t, int32_t, bool>> junctions = {
        {"W0", 0, 2000, kWest, false},    {"W1", 1000, 2000, kWest, false}, {"W2", 2000, 2000, kWest, false},
        {"W3", 3000, 2000, kWest, false}, {"X", 4000, 2000, kWest, true},   {"X'", 4000, 2000, kEast, true},
        {"E1", 5000, 2000, kEast, false}, {"E2", 6000, 2000, kEast, false}, {"S", 1500, 1500, kWest, false},
        {"L", 1500, 1000, kWest, false},  {"Z", 3500, 1500, kWest, false},  {"Y", 5500, 1500, kEast, false},
        {"P", 0, 3000, kWest, false},     {"Q", 1000, 3000, kWest, false}};
    for (const auto& [name, x, y, zone, border] : junctions)
        Junction(name, x, y, zone, border);

    const std::vector<std::tuple<const char*, const char*, const char*, int32_t>> motorway = {
        {"a1", "W0", "W1", kWest}, {"a2", "W1", "W2", kWest}, {"a3", "W2", "W3", kWest},
        {"a4", "W3", "X", kWest},  {"a5", "X'", "E1", kEast}, {"a6", "E1", "E2", kEast}};
    for (const auto& [name, from, to, zone] : motorway) {
        // Add has already run SetTownRoadAttributes on the line, so these assignments must follow
        // it to take effect.
        DbGeneralAttributes& g = Add(name, from, to, zone).m_generalAttributes;
        g.m_functionalRoadClass = 0;
        g.m_formOfWay = kTeleAtlasMotorwayTownMotorwayForm;
        g.m_net2Class = 0;
        g.m_passengerCarFlow.m_directionOfTrafficFlow = kTeleAtlasMotorwayTownOpenPositive;
    }
    const std::vector<std::tuple<const char*, const char*, const char*, int32_t>> slipRoads = {
        {"o", "W1", "S", kWest}, {"n", "S", "W2", kWest}, {"z", "W3", "Z", kWest}, {"x", "E1", "Y", kEast}};
    // Slip roads change only form of way and traffic flow; their road class and net class stay as
    // SetTownRoadAttributes leaves them.
    for (const auto& [name, from, to, zone] : slipRoads) {
        DbGeneralAttributes& g = Add(name, from, to, zone).m_generalAttributes;
        g.m_formOfWay = kSlipRoad;
        g.m_passengerCarFlow.m_directionOfTrafficFlow = kTeleAtlasMotorwayTownOpenPositive;
    }
    Add("l1", "S", "L", kWest);
    // The country code is set on the road itself; ch lies in the western zone like its neighbours.
    Add("ch", "P", "Q", kWest).m_isoCountryCode = "CHE";

    // A turn ban over three road elements: a1 -> o -> l1, via W1.
    m_b.Relationship(2103, {GDFBuilder::Part(Road("a1")), GDFBuilder::Part(m_points.at("W1")),
                            GDFBuilder::Part(Road("o")), GDFBuilder::Part(Road("l1"))});

    DbGDFConfig& config = m_b.Config();
    // Clearing first makes the list hold exactly the two zones used by the junctions and roads
    // above, whatever the builder put there before.
    config.m_exportZoneList.clear();
    config.m_exportZoneList.push_back(DbExportZone(kWest));
    config.m_exportZoneList.push_back(DbExportZone(kEast));
    config.m_majorSupplierVersion = 2007;
    config.m_minorSupplierVersion = 4;
}

// Records the point and its node under the same name, since Add needs both: the node for the edge,
// the point for the line feature. A repeated name would replace the earlier entries without an
// error.
dbReference<DbPointFeature> TeleAtlasMotorwayTown::Junction(const std::string& name, int32_t x, int32_t y, int32_t zone,
                                                            bool onBorder)
{
    const dbReference<DbNewNode> n = m_b.Node(x, y);
    const dbReference<DbPointFeature> p = m_b.Point(4120, {n});
    DbPointFeature& point = m_b.EditPoint(p);
    point.m_exportZone = zone;
    point.m_onDatabaseBorder = onBorder;
    m_points[name] = p;
    m_nodes[name] = n;
    return p;
}

// Needs both junctions to exist, since the at() lookups throw std::out_of_range for an unknown
// name. The result refers to the builder's own record, so callers change the stored road through
// it.
DbLineFeature& TeleAtlasMotorwayTown::Add(const std::string& name, const std::string& from, const std::string& to,
                                          int32_t zone)
{
    std::vector<dbReference<DbSegmentedAttribute>> attributes;
    std::vector<std::string> codes;
    const auto refs = References().find(name);
    // A missing entry is normal and leaves both lists empty. Otherwise each reference is stored
    // twice: as a run of code and version, and as a bare code in the line's general attributes.
    // For a1 that gives two runs and two codes.
    if (refs != References().end()) {
        TeleAtlasLayer ta(m_b);
        for (const Reference& r : refs->second) {
            attributes.push_back(ta.Run({TAField::Text("RD", r.code), TAField::Text("6G", r.version)}));
            codes.push_back(r.code);
        }
    }
    const dbReference<DbEdge> e = m_b.Edge(m_nodes.at(from), m_nodes.at(to));
    const dbReference<DbLineFeature> l = m_b.Line(4110, {{e, 0}}, m_points.at(from), m_points.at(to), attributes);
    m_roads[name] = l;
    DbLineFeature& line = m_b.EditLine(l);
    SetTownRoadAttributes(line);
    line.m_exportZone = zone;
    for (const std::string& c : codes)
        line.m_generalAttributes.m_rdsTmc.push_back(c);
    return line;
}

dbReference<DbLineFeature> TeleAtlasMotorwayTown::Road(const std::string& name) const
{
    // Uses find rather than operator[], which would not compile in a const method and would
    // otherwise insert an empty reference for a misspelt name.
    const auto it = m_roads.find(name);
    if (it == m_roads.end())
        throw std::runtime_error("TeleAtlasMotorwayTown: no road " + name);
    return it->second;
}

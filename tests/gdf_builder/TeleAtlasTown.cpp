/*
 * Fills a GDFBuilder with test road networks: a fixed named town with banned manoeuvres, or an n x
 * n grid. Both make the junctions first, because a road is built from the nodes and points of its
 * two ends. The town's bans come last, since they look up finished roads by name. A new line first
 * gets the shared attributes and only then its own deviations, so a later override wins. Both end
 * by leaving zone 1 as the sole export zone in the configuration, matching the zone set on their
 * junctions and lines.
 */
#include "tests/gdf_builder/TeleAtlasTown.h"

#include <array>
#include <stdexcept>

void SetTownRoadAttributes(DbLineFeature& line)
{
    DbGeneralAttributes& g = line.m_generalAttributes;
    g.m_functionalRoadClass = 5;
    g.m_formOfWay = 3;
    g.m_net2Class = 4;
    // 1 is open both ways; 2 opens only the drawn direction, as for r5 from B to E, and 3 only the
    // opposite one, as for hf.
    g.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
    line.m_isoCountryCode = "DEU";
    line.m_exportZone = 1;
}

namespace {
void SetJunctionZone(GDFBuilder& b, const dbReference<DbPointFeature>& p)
{
    b.EditPoint(p).m_exportZone = 1;
}
} // namespace

TeleAtlasTown::TeleAtlasTown(GDFBuilder& builder) : m_b(builder)
{
    Junction("A", 0, 1000);
    Junction("B", 1000, 1000);
    Junction("C", 2000, 1000);
    Junction("G", 2600, 1000);
    Junction("T", 3000, 1000);
    Junction("X", 1000, 500);
    Junction("K", 2000, 1500);
    // The ring is centred on (2600, 1500), with W and E' 40 units to the sides and S and N 30
    // units below and above, so each of its four road elements is 50 units long.
    Junction("W", 2560, 1500);
    Junction("S", 2600, 1470);
    Junction("E'", 2640, 1500);
    Junction("N", 2600, 1530);
    Junction("D", 0, 2000);
    Junction("E", 1000, 2000);
    Junction("P1", 1300, 2000);
    Junction("P2", 1600, 2000);
    Junction("F", 2000, 2000);
    Junction("H", 2600, 2000);
    Junction("Q", 2600, 2800);
    Junction("R", 3000, 2800);

    Add("r1", "A", "B");
    Add("r2", "B", "C");
    Add("r3", "A", "D");
    Add("r4", "D", "E");
    // Add has already set direction 1 on the line it returns, so this assignment replaces it.
    Add("r5", "B", "E").m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 2;
    Add("r7", "E", "P1");
    Add("r8", "P1", "P2");
    Add("r9", "P2", "F");
    Add("ck", "C", "K");
    Add("kf", "K", "F");
    // Drawn from H to F, open only against that direction.
    Add("hf", "H", "F").m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 3;
    Add("cg", "C", "G");
    Add("gt", "G", "T");
    Add("gs", "G", "S");
    Add("kw", "K", "W");
    Add("nh", "N", "H");
    // Each element ends where the next one starts, and direction 2 follows the drawn line, so the
    // drawing order alone makes the ring run counter-clockwise. Swapping the ends of one element
    // would break the circulation.
    for (const auto& [name, from, to] : std::vector<std::array<const char*, 3>>{
             {"rb4", "S", "E'"}, {"rb1", "E'", "N"}, {"rb2", "N", "W"}, {"rb3", "W", "S"}}) {
        DbGeneralAttributes& g = Add(name, from, to).m_generalAttributes;
        g.m_formOfWay = 4;
        g.m_passengerCarFlow.m_directionOfTrafficFlow = 2;
    }
    // Class 4130 replaces the default 4110, but the line still receives the shared road attributes
    // from Add.
    Add("ferry", "H", "Q", 4130).m_generalAttributes.m_ferryType = 1;
    Add("qr", "Q", "R");
    Add("bx", "B", "X").m_generalAttributes.m_backRoad = true;

    AddBan("B", {"r1", "r5"});
    AddBan("C", {"r2", "cg", "gs"});
    // kf is drawn from K to F and gs from G to S, yet the manoeuvre drives both against their
    // drawing. The ban lists only the roads and the junction K, not the directions.
    AddBan("K", {"kf", "kw", "rb3", "gs"});

    DbGDFConfig& config = m_b.Config();
    config.m_exportZoneList.clear();
    config.m_exportZoneList.push_back(DbExportZone(1));
}

// A repeated name replaces the entries in all three maps, so lookups then give the latest
// junction.
void TownJunctions::Add(GDFBuilder& b, const std::string& name, int32_t x, int32_t y)
{
    nodes[name] = b.Node(x, y);
    points[name] = b.Point(4120, {nodes[name]});
    SetJunctionZone(b, points[name]);
    DbXYZ xyz;
    xyz.m_x = x;
    xyz.m_y = y;
    positions[name] = xyz;
}

dbReference<DbPointFeature> TeleAtlasTown::Junction(const std::string& name, int32_t x, int32_t y)
{
    const dbReference<DbNewNode> n = m_b.Node(x, y);
    const dbReference<DbPointFeature> p = m_b.Point(4120, {n});
    SetJunctionZone(m_b, p);
    m_points[name] = p;
    m_nodes[name] = n;
    DbXYZ xyz;
    xyz.m_x = x;
    xyz.m_y = y;
    m_positions[name] = xyz;
    return p;
}

// Both end junctions must exist already: the at() lookups throw std::out_of_range for an unknown
// name. The returned reference is the builder's editable line, through which the constructor sets
// what differs from the shared attributes.
DbLineFeature& TeleAtlasTown::Add(const std::string& name, const std::string& from, const std::string& to,
                                  int32_t featureClass)
{
    const dbReference<DbEdge> e = m_b.Edge(m_nodes.at(from), m_nodes.at(to));
    Road road;
    road.name = name;
    road.from = from;
    road.to = to;
    road.line = m_b.Line(featureClass, {{e, 0}}, m_points.at(from), m_points.at(to));
    m_roads.push_back(road);
    DbLineFeature& line = m_b.EditLine(road.line);
    SetTownRoadAttributes(line);
    return line;
}

// The list needs at least one road, otherwise at(0) throws. For via C and the roads r2, cg, gs the
// parts become r2, C, cg, gs, so the junction stands between the road driven in on and the first
// one driven out on.
void TeleAtlasTown::AddBan(const std::string& via, const std::vector<std::string>& roads)
{
    // Parts: the first road, the junction, then the other roads in driving order.
    std::vector<DbFeaturePart> parts{GDFBuilder::Part(RoadNamed(roads.at(0)).line), GDFBuilder::Part(m_points.at(via))};
    for (size_t i = 1; i < roads.size(); ++i)
        parts.push_back(GDFBuilder::Part(RoadNamed(roads[i]).line));
    Ban ban;
    ban.via = via;
    ban.roads = roads;
    ban.relationship = m_b.Relationship(2103, parts);
    m_bans.push_back(ban);
}

// Returns the first match, so of two roads with one name the later would be unreachable here. The
// reference points into m_roads, which no longer grows once the constructor is done.
const TeleAtlasTown::Road& TeleAtlasTown::RoadNamed(const std::string& name) const
{
    for (const Road& r : m_roads)
        if (r.name == name)
            return r;
    throw std::runtime_error("TeleAtlasTown: no road " + name);
}

DbXYZ TeleAtlasTown::At(const std::string& junction) const
{
    const auto it = m_positions.find(junction);
    if (it == m_positions.end())
        throw std::runtime_error("TeleAtlasTown: no junction " + junction);
    return it->second;
}

void WriteTeleAtlasGrid(GDFBuilder& b, int32_t n, int32_t spacing, int32_t x0, int32_t y0,
                        const std::function<void(DbLineFeature&)>& finish)
{
    // The sizes are widened before multiplying, so n * n is not computed in 32 bits.
    std::vector<dbReference<DbPointFeature>> points(size_t(n) * size_t(n));
    std::vector<dbReference<DbNewNode>> nodes(points.size());
    // Row by row from the south: with n = 3, column 2 of row 1 has index 1 * 3 + 2 = 5.
    auto index = [n](int32_t i, int32_t j) { return size_t(j) * size_t(n) + size_t(i); };
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
            const size_t k = index(i, j);
            // These sums are 32-bit, so the origin plus (n - 1) * spacing must fit int32_t.
            nodes[k] = b.Node(x0 + i * spacing, y0 + j * spacing);
            points[k] = b.Point(4120, {nodes[k]});
            SetJunctionZone(b, points[k]);
        }
    auto road = [&](size_t from, size_t to) {
        const dbReference<DbEdge> e = b.Edge(nodes[from], nodes[to]);
        DbLineFeature& line = b.EditLine(b.Line(4110, {{e, 0}}, points[from], points[to]));
        SetTownRoadAttributes(line);
        // The callback is optional, and calling an empty std::function would throw.
        if (finish)
            finish(line);
    };
    // Stopping at i + 1 < n keeps the last column from joining a neighbour outside the grid. With
    // n = 3 this gives 6 road elements and the columns below another 6; n = 1 gives none.
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i + 1 < n; ++i)
            road(index(i, j), index(i + 1, j));
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j + 1 < n; ++j)
            road(index(i, j), index(i, j + 1));
    DbGDFConfig& config = b.Config();
    config.m_exportZoneList.clear();
    config.m_exportZoneList.push_back(DbExportZone(1));
}

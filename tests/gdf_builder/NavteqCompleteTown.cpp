/*
 * Extends a NavteqTown in the same builder with further streets, house numbers, map areas, a TMC
 * location table and POIs, all done by the constructor. The steps work on one street list, which
 * the first fills and later ones complete and extend, so that the list matches the line records in
 * the builder. Lookups by street or junction name then read what was collected.
 */
#include "tests/gdf_builder/NavteqCompleteTown.h"

#include <cstdio>
#include <stdexcept>

#include "tests/gdf_builder/MapDrawingScenarios.h"
#include "tests/gdf_builder/NavteqLayer.h"

namespace {

constexpr int32_t kNavteqCompleteTownZone = 1;
constexpr int kNavteqCompleteTownTmcCountryId = 58; // Germany's country number in the location-table files
constexpr uint32_t kMotorwayRoad = 400;

// A street of the town's road, in the postal district 80331 of NavteqTown.
NavteqCompleteTown::Street NavteqTownStreet(const NavteqTown::Road& road)
{
    // House numbers and location code are left for the caller to fill in.
    NavteqCompleteTown::Street s;
    s.name = road.name;
    s.from = road.from;
    s.to = road.to;
    s.zip = "80331";
    s.line = road.line;
    return s;
}

} // namespace

// The order matters. AddHouseNumbers numbers the streets that AddStreets listed and then adds two
// more, and AddTmcCodes looks all of them up by line. Were the codes added first, bc and ce would
// end up in the list twice and ab would get a second run of house numbers.
NavteqCompleteTown::NavteqCompleteTown(GDFBuilder& builder) : m_b(builder), m_town(builder)
{
    AddStreets();
    AddHouseNumbers();
    AddMapAreas();
    AddTmcCodes();
    AddPois();
    DbGDFConfig& config = m_b.Config();
    config.m_majorSupplierVersion = 2007;
    config.m_minorSupplierVersion = 1;
}

void NavteqCompleteTown::AddStreets()
{
    using P = GDFBuilder;
    NavteqLayer nt(m_b);
    // These two existing junctions go into the same maps as the new ones, so the street loop below
    // can join old and new ends alike.
    for (const char* name : {"D", "N"}) {
        m_points[name] = m_town.JunctionPoint(name);
        m_nodes[name] = m_town.JunctionNode(name);
        m_positions[name] = m_town.At(name);
    }
    const struct {
        const char* name;
        int32_t x, y;
    } junctions[] = {{"U", 0, 3500}, {"V", 1000, 3500}, {"W", 2000, 3500}};
    for (const auto& j : junctions) {
        const dbReference<DbNewNode> n = m_b.Node(j.x, j.y);
        const dbReference<DbPointFeature> p = m_b.Point(4120, {n});
        m_b.EditPoint(p).m_exportZone = kNavteqCompleteTownZone;
        m_points[j.name] = p;
        m_nodes[j.name] = n;
        DbXYZ xyz;
        xyz.m_x = j.x;
        xyz.m_y = j.y;
        m_positions[j.name] = xyz;
    }
    // The district is an area without faces; it is tied to the municipality and to the new streets
    // by relationships alone.
    const auto district = m_b.Area(3136, {}, {nt.Run({nt.Name("PS", "80333", "")}), nt.Code("80333")});
    nt.Relate(1009, P::Part(m_town.AddressMunicipality()), P::Part(district));
    const struct {
        const char* name;
        const char* from;
        const char* to;
    } streets[] = {{"Am Anger", "D", "U"}, {"Lindenweg", "U", "V"}, {"Lindenweg", "V", "W"}, {"Birkenweg", "N", "V"}};
    // Each street is one straight edge used in its own direction, so the line's end points must be
    // given in the same order as the edge's nodes. The two Lindenweg entries differ only by their
    // junctions and meet at V.
    for (const auto& s : streets) {
        Street street;
        street.name = s.name;
        street.from = s.from;
        street.to = s.to;
        street.zip = "80333";
        const dbReference<DbEdge> e = m_b.Edge(m_nodes.at(s.from), m_nodes.at(s.to));
        street.line = m_b.Line(4110, {{e, 0}}, m_points.at(s.from), m_points.at(s.to),
                               {nt.Run({nt.Name("ON", s.name, "GER")})});
        DbLineFeature& l = m_b.EditLine(street.line);
        DbGeneralAttributes& g = l.m_generalAttributes;
        g.m_functionalRoadClass = 4;
        g.m_formOfWay = 3;
        g.m_speedCategory = 3;
        g.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
        l.m_isoCountryCode = "DEU";
        l.m_exportZone = kNavteqCompleteTownZone;
        nt.Relate(1001, P::Part(street.line), P::Part(m_town.AddressMunicipality()));
        nt.Relate(1019, P::Part(street.line), P::Part(district));
        m_streets.push_back(street);
    }
}

// Fills the street entry and appends the same ranges to its line record, so it must run once per
// line. With first = 11 the left side gets 11 to 19 and the right side 12 to 20; an odd first
// keeps the left bounds odd and the right ones even.
void NavteqCompleteTown::Numbers(Street& street, int32_t first)
{
    NavteqLayer nt(m_b);
    street.leftFirst = first;
    street.leftLast = first + 8;
    street.rightFirst = first + 1;
    street.rightLast = first + 9;
    m_b.EditLine(street.line)
        .m_segAttributeList.push_back(nt.Run(
            {NavteqLayer::Text("@A", "B"), NavteqLayer::Text("LS", std::to_string(street.leftFirst)),
             NavteqLayer::Text("LE", std::to_string(street.leftLast)), NavteqLayer::Text("@L", "O"),
             NavteqLayer::Text("@8", "N"), NavteqLayer::Text("RS", std::to_string(street.rightFirst)),
             NavteqLayer::Text("RE", std::to_string(street.rightLast)), NavteqLayer::Text("@R", "E"),
             NavteqLayer::Text("@9", "N")}));
}

void NavteqCompleteTown::AddHouseNumbers()
{
    // Each street takes a block of ten numbers: the four new streets use 1 to 40, then bc gets 41
    // to 50 and ce 51 to 60.
    int32_t first = 1;
    for (Street& s : m_streets) {
        Numbers(s, first);
        first += 10;
    }
    // Two roads of NavteqTown (ab has its numbers already: left 1-9, right 2-10).
    for (const char* name : {"bc", "ce"}) {
        Street s = NavteqTownStreet(m_town.RoadNamed(name));
        // The entry is a copy, but its line reference leads to the town's own record, which gets
        // the numbers too. It is listed only after it has been numbered.
        Numbers(s, first);
        first += 10;
        m_streets.push_back(s);
    }
}

void NavteqCompleteTown::AddMapAreas()
{
    // One sketch draws both areas, so any corners they had in common would share nodes and edges.
    MapAreaSketch s(m_b);
    auto clockwise = [](const Box& b) {
        return MapAreaSketch::Loop{{b.left, b.bottom}, {b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}};
    };
    s.Area(7120, {s.Face({clockwise(Forest())})}, kNavteqCompleteTownZone);
    s.Area(7170, {s.Face({clockwise(Park())})}, kNavteqCompleteTownZone);
}

void NavteqCompleteTown::AddTmcCodes()
{
    m_table.countryId = kNavteqCompleteTownTmcCountryId;
    m_table.table = 1;
    m_table.version = "5.01D";
    m_table.comment = "complete Navteq town";
    m_table.roads.push_back({kMotorwayRoad, false, 0, "A99", "Muenchen", "Erding", true});
    const char* roads[] = {"ab", "bc", "ce"};
    const int count = int(sizeof roads / sizeof roads[0]);
    // The three points form a chain in road order, with 0 where there is no neighbour: 1001 has 0
    // and 1002, 1002 has 1001 and 1003, and 1003 has 1002 and 0.
    for (int k = 0; k < count; ++k) {
        TmcLocationTable::Point p;
        p.code = uint16_t(1001 + k);
        p.name = "Muenchen-Ost " + std::to_string(k + 1);
        p.negative = k > 0 ? uint16_t(p.code - 1) : 0;
        p.positive = k + 1 < count ? uint16_t(p.code + 1) : 0;
        p.road = kMotorwayRoad;
        p.x = 1158000 + k;
        p.y = 4813000;
        m_table.points.push_back(p);
        char code[16];
        // The code is padded to five digits, as in "+D01+01001". A 16-bit value never needs more,
        // so the text is always ten characters and fits the buffer.
        std::snprintf(code, sizeof code, "+D01+%05u", unsigned(p.code));
        const NavteqTown::Road& road = m_town.RoadNamed(roads[k]);
        m_b.EditLine(road.line).m_generalAttributes.m_rdsTmc.push_back(code);
        // The line reference identifies the street, since names can repeat. bc and ce are already
        // listed and just receive their code.
        bool listed = false;
        for (Street& s : m_streets)
            if (s.line == road.line) {
                s.tmcLocation = p.code;
                listed = true;
            }
        // Only ab gets here. Its numbers are copied into the entry without calling Numbers, which
        // would append a second run to a line that already has one.
        if (!listed) {
            Street s = NavteqTownStreet(road);
            s.leftFirst = 1, s.leftLast = 9, s.rightFirst = 2, s.rightLast = 10; // NavteqTown's numbers of ab
            s.tmcLocation = p.code;
            m_streets.push_back(s);
        }
    }
}

void NavteqCompleteTown::AddPois()
{
    // The town's named area Muenchen and its three GDF POIs, each with a virtual POI in the named
    // area's administrative.
    m_town.AddPlacesAndPois();
}

// An empty from accepts any start, and the first match wins: "Lindenweg" alone gives the street
// from U, and with from "V" the one from V to W. The reference points into m_streets, so it holds
// only while that list does not grow.
const NavteqCompleteTown::Street& NavteqCompleteTown::StreetNamed(const std::string& name,
                                                                 const std::string& from) const
{
    for (const Street& s : m_streets)
        if (s.name == name && (from.empty() || s.from == from))
            return s;
    throw std::runtime_error("NavteqCompleteTown: no street " + name + (from.empty() ? "" : " from " + from));
}

DbXYZ NavteqCompleteTown::At(const std::string& junction) const
{
    // Junctions recorded here are answered first; any other name is passed on to the underlying
    // town, which also decides what happens to an unknown one.
    const auto it = m_positions.find(junction);
    return it != m_positions.end() ? it->second : m_town.At(junction);
}

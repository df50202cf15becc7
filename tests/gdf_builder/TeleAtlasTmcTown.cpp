/*
 * Builds a town whose roads carry RDS-TMC codes and keeps, beside it, the matching description of
 * the German location table. The constructor writes areas, junctions and roads into the builder
 * and fills the location and linear-reference lists in the same loops, so that the codes on the
 * roads and those in the lists agree. WriteLocationTables later turns these lists into exchange
 * files without touching the builder. Areas and junctions must be recorded before Add is called,
 * since it finds them by name.
 */
#include "tests/gdf_builder/TeleAtlasTmcTown.h"

#include <cstdio>
#include <stdexcept>

#include "tests/gdf_builder/TeleAtlasTown.h"
#include "tests/gdf_builder/TmcLocationTables.h"

namespace {

constexpr int32_t kTeleAtlasTmcTownZone = 1;
constexpr uint8_t kTeleAtlasTmcTownMotorwayForm = 1;
constexpr uint8_t kTeleAtlasTmcTownOpenPositive = 2; // passenger car flow: open in the drawn direction only
constexpr int kTeleAtlasTmcTownTmcCountryId = 58;    // Germany's country number in the location-table files
constexpr uint32_t kTeleAtlasTmcTownMotorwayRoad = 400, kRingRoad = 401, kTeleAtlasTmcTownMotorwaySegment = 500;

// The format must take exactly one int. Text beyond 95 characters would be cut off, which the
// formats used here stay well below.
std::string NumberedTmc(const char* format, int n)
{
    char text[96];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// Joins direction, country digit in hexadecimal, two-digit table, path sign and five-digit
// location: '+', 13, 1, 'P', 1001 gives "+D01P01001". Even the largest argument values need 12
// characters, so the buffer is long enough.
std::string Code(char direction, uint8_t rds, uint8_t table, char path, uint16_t location)
{
    char text[16];
    std::snprintf(text, sizeof text, "%c%X%02u%c%05u", direction, unsigned(rds), unsigned(table), path,
                  unsigned(location));
    return text;
}

} // namespace

TeleAtlasTmcTown::TeleAtlasTmcTown(GDFBuilder& builder) : m_b(builder), m_ta(builder)
{
    auto order8 = [&](const char* name, const char* code) {
        return m_b.Area(1119, {m_ta.NextFace()}, {m_ta.Code(code), m_ta.OfficialName(name, "GER")});
    };
    const auto muenchen = order8("Muenchen", "9162000");
    const auto kufstein = order8("Kufstein", "70501");
    // Pairs each area with its postal code, so that Add can derive both from the one area name it
    // is given.
    m_order8["Muenchen"] = {muenchen, "80331"};
    m_order8["Kufstein"] = {kufstein, "6330"};
    auto country = [&](const char* name, const char* code, const char* iso3, const dbReference<DbComplexFeature>& state) {
        m_b.Complex(1111, {GDFBuilder::Part(state)},
                    {m_ta.Run({TAField::Name("OC", code, ""), TAField::Name("ON", name, "GER"), TAField::Int("1F", 1)})},
                    iso3);
    };
    // The inner call makes the state first, because the country needs it as its part.
    country("Deutschland", "276", "DEU",
            m_b.Complex(1112, {GDFBuilder::Part(muenchen)}, {m_ta.Code("09"), m_ta.OfficialName("Bayern", "GER")}));
    country("Oesterreich", "040", "AUT",
            m_b.Complex(1112, {GDFBuilder::Part(kufstein)}, {m_ta.Code("7"), m_ta.OfficialName("Tirol", "GER")}));

    m_linear[kTeleAtlasTmcTownMotorwaySegment] = {kTeleAtlasTmcTownMotorwaySegment, "A99", "Nordstadt", "Suedstadt"};
    m_linear[kTeleAtlasTmcTownMotorwayRoad] = {kTeleAtlasTmcTownMotorwayRoad, "A99", "Muenchen", "Salzburg"};
    m_linear[kRingRoad] = {kRingRoad, "", "Stadtring", ""};

    // The motorway with an access road at every junction between two segments.
    for (int k = 0; k <= kChainLength; ++k)
        Junction(NumberedTmc("J%d", k), 1000 * k, 2000);
    // Only junctions between two segments get an access road, hence 1 to 69. J0 has none, and J70
    // is joined to the ring instead.
    for (int k = 1; k < kChainLength; ++k)
        Junction(NumberedTmc("Z%d", k), 1000 * k, 1500);
    // Each pass makes one location and the road element that carries its code. For k = 1 the code
    // is 1001 with no negative neighbour and 1002 as positive; for k = 70 it is 1070 with 1069 as
    // negative, no positive neighbour and no linear reference.
    for (int k = 1; k <= kChainLength; ++k) {
        Location l;
        l.code = uint16_t(1000 + k);
        l.name = NumberedTmc("Anschlussstelle Muenchen-Nord %d (Gewerbegebiet)", k);
        l.negative = k > 1 ? uint16_t(l.code - 1) : 0;
        l.positive = k < kChainLength ? uint16_t(l.code + 1) : 0;
        l.linearReference = k < kChainLength ? kTeleAtlasTmcTownMotorwaySegment : 0;
        l.roads = {NumberedTmc("A99 Abschnitt %d", k)};
        // Lists the roads met at the start and end of the segment: k = 1 has only "Zufahrt 1", k =
        // 2 has "Zufahrt 1" and "Zufahrt 2", k = 70 has "Zufahrt 69" and "Ringanschluss". These
        // texts must match the names given to Add below, or the list would name roads that do not
        // exist.
        if (k > 1)
            l.junctions.push_back(NumberedTmc("Zufahrt %d", k - 1));
        l.junctions.push_back(k < kChainLength ? NumberedTmc("Zufahrt %d", k) : "Ringanschluss");
        m_locations.push_back(l);
        DbGeneralAttributes& g = Add(l.roads[0], NumberedTmc("J%d", k - 1), NumberedTmc("J%d", k), "Muenchen",
                                     Code('+', kRdsGermany, kTable, 'P', l.code))
                                     .m_generalAttributes;
        // Set after Add, which first applies the ordinary town road attributes.
        g.m_functionalRoadClass = 0;
        g.m_formOfWay = kTeleAtlasTmcTownMotorwayForm;
        g.m_net2Class = 0;
        g.m_passengerCarFlow.m_directionOfTrafficFlow = kTeleAtlasTmcTownOpenPositive;
    }
    for (int k = 1; k < kChainLength; ++k)
        Add(NumberedTmc("Zufahrt %d", k), NumberedTmc("J%d", k), NumberedTmc("Z%d", k), "Muenchen");

    // The ring, joined to the motorway's end; a stub at every ring junction.
    const int32_t ring[kRingLength][2] = {{71000, 2500}, {72000, 2000}, {73000, 2000},
                                          {74000, 2500}, {73000, 3000}, {72000, 3000}};
    for (int k = 0; k < kRingLength; ++k) {
        Junction(NumberedTmc("R%d", k), ring[k][0], ring[k][1]);
        // Stubs point away from the ring: R4 at y = 3000 gets its end at 3300, R1 at y = 2000 gets
        // it at 1700. The two corners at y = 2500 count as upper ones.
        Junction(NumberedTmc("T%d", k), ring[k][0], ring[k][1] + (ring[k][1] >= 2500 ? 300 : -300));
    }
    // Must come after the loop that creates R0.
    Add("Ringanschluss", NumberedTmc("J%d", kChainLength), "R0", "Muenchen");
    for (int k = 0; k < kRingLength; ++k) {
        Location l;
        l.code = uint16_t(2001 + k);
        l.name = NumberedTmc("Stadtring Ausfahrt %d", k + 1);
        // Adding kRingLength keeps the left operand of % from going negative: k = 0 gives 5 and so
        // code 2006. In the same way the positive neighbour of k = 5 wraps to 2001.
        l.negative = uint16_t(2001 + (k + kRingLength - 1) % kRingLength);
        l.positive = uint16_t(2001 + (k + 1) % kRingLength);
        l.linearReference = kRingRoad;
        l.roads = {NumberedTmc("Stadtring %d", k + 1)};
        // The junction list stays empty for ring locations; only the motorway locations fill it.
        m_locations.push_back(l);
        Add(l.roads[0], NumberedTmc("R%d", k), NumberedTmc("R%d", (k + 1) % kRingLength), "Muenchen",
            Code('+', kRdsGermany, kTable, '+', l.code));
        Add(NumberedTmc("Ringzufahrt %d", k + 1), NumberedTmc("R%d", k), NumberedTmc("T%d", k), "Muenchen");
    }

    // Austria: one road of a location table that is not loaded.
    Junction("K0", 0, 0);
    Junction("K1", 1000, 0);
    // This road gets no entry in the location list, so the written German table does not mention
    // it.
    Add("Innstrasse", "K0", "K1", "Kufstein", Code('+', kRdsAustria, kTable, '+', 10), "2.0").m_isoCountryCode = "AUT";

    DbGDFConfig& config = m_b.Config();
    config.m_exportZoneList.clear();
    config.m_exportZoneList.push_back(DbExportZone(kTeleAtlasTmcTownZone));
    config.m_majorSupplierVersion = 2007;
    config.m_minorSupplierVersion = 4;
}

// Keeps point and node under one name, because Add takes the edge ends from one map and the line
// ends from the other.
dbReference<DbPointFeature> TeleAtlasTmcTown::Junction(const std::string& name, int32_t x, int32_t y)
{
    const dbReference<DbNewNode> n = m_b.Node(x, y);
    const dbReference<DbPointFeature> p = m_b.Point(4120, {n});
    m_b.EditPoint(p).m_exportZone = kTeleAtlasTmcTownZone;
    m_points[name] = p;
    m_nodes[name] = n;
    return p;
}

// Gives each road a postal code, its own name as street name and a relationship to its area; an
// empty tmcCode leaves out the reference. Unknown junction or area names make at() throw
// std::out_of_range.
DbLineFeature& TeleAtlasTmcTown::Add(const std::string& name, const std::string& from, const std::string& to,
                                     const std::string& order8, const std::string& tmcCode,
                                     const std::string& tmcVersion)
{
    std::vector<dbReference<DbSegmentedAttribute>> attributes{
        m_ta.Run({TAField::Text("5M", m_order8.at(order8).second)}), m_ta.Run({TAField::Name("ON", name, "GER")})};
    if (!tmcCode.empty())
        attributes.push_back(m_ta.Run({TAField::Text("RD", tmcCode), TAField::Text("6G", tmcVersion)}));
    const dbReference<DbEdge> e = m_b.Edge(m_nodes.at(from), m_nodes.at(to));
    const dbReference<DbLineFeature> l = m_b.Line(4110, {{e, 0}}, m_points.at(from), m_points.at(to), attributes);
    DbLineFeature& line = m_b.EditLine(l);
    SetTownRoadAttributes(line);
    line.m_exportZone = kTeleAtlasTmcTownZone;
    // The code is stored a second time in the general attributes, here without its version.
    if (!tmcCode.empty())
        line.m_generalAttributes.m_rdsTmc.push_back(tmcCode);
    m_b.Relationship(1001, {GDFBuilder::Part(l), GDFBuilder::Part(m_order8.at(order8).first)});
    // Fetched anew because the relationship made just before leaves a back link in the line.
    return m_b.EditLine(l);
}

// The returned reference stays valid as long as the town object, since the list is filled only in
// the constructor. A linear search is enough for its 76 entries.
const TeleAtlasTmcTown::Location& TeleAtlasTmcTown::LocationOf(uint16_t code) const
{
    for (const Location& l : m_locations)
        if (l.code == code)
            return l;
    throw std::runtime_error("TeleAtlasTmcTown: no location " + std::to_string(code));
}

std::string TeleAtlasTmcTown::GermanTableFolder()
{
    return "TMC/German/TMC5_01/";
}

void TeleAtlasTmcTown::WriteLocationTables(const std::string& folder) const
{
    TmcLocationTable t;
    t.countryId = kTeleAtlasTmcTownTmcCountryId;
    t.table = kTable;
    t.version = "5.01";
    t.comment = "TMC town";
    for (const Location& l : m_locations) {
        // The linear reference alone tells the three kinds of location apart: the ring road, the
        // motorway segment, or 0 for the last motorway location.
        const bool ring = l.linearReference == kRingRoad;
        TmcLocationTable::Point p;
        p.code = l.code;
        p.name = l.name;
        p.negative = l.negative;
        p.positive = l.positive;
        // Ring locations get segment 0 and road 401, motorway locations 1001 to 1069 get segment
        // 500 and road 400, and location 1070 gets 0 for both.
        p.segment = ring || l.linearReference == 0 ? 0 : l.linearReference;
        p.road = ring ? kRingRoad : l.linearReference == 0 ? 0 : kTeleAtlasTmcTownMotorwayRoad;
        // Derived from the code, so each point has its own x, for example 1159001 for location
        // 1001. These values are independent of the junction coordinates in the builder.
        p.x = int32_t(1158000 + l.code);
        p.y = 4813000;
        t.points.push_back(p);
    }
    // The map hands out the ids in ascending order: 400, 401, 500. Only 500 is marked as a segment
    // and names 400 as its road; 400 and 401 are roads with no parent, and 401 alone is not marked
    // as motorway.
    for (const auto& [id, r] : m_linear) {
        TmcLocationTable::Linear linear;
        linear.code = id;
        linear.segment = id == kTeleAtlasTmcTownMotorwaySegment;
        linear.road = linear.segment ? kTeleAtlasTmcTownMotorwayRoad : 0;
        linear.roadNumber = r.roadNumber;
        linear.first = r.first;
        linear.second = r.second;
        linear.motorway = id != kRingRoad;
        t.roads.push_back(linear);
    }
    t.Write(folder);
}

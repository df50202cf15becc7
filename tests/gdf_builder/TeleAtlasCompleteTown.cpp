/*
 * Assembles one database holding addresses, streets, a motorway with traffic message locations,
 * map areas and points of interest, and keeps a plain record of what it wrote for later
 * comparison. The constructor runs the steps in a fixed order, since later ones look up
 * municipalities, junctions and roads that earlier ones registered by name. Every road passes
 * through Add, which writes the line with its relationships and stores a matching Road. Steps that
 * need something special, such as the motorway, edit the line after Add has returned.
 */
#include "tests/gdf_builder/TeleAtlasCompleteTown.h"

#include <cstdio>
#include <stdexcept>

#include "tests/gdf_builder/MapDrawingScenarios.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

namespace {

constexpr int32_t kTeleAtlasCompleteTownZone = 1;
constexpr uint8_t kMotorwayForm = 1;
constexpr uint8_t kOpenPositive = 2; // passenger car flow: open in the drawn direction only
constexpr int kTeleAtlasCompleteTownTmcCountryId = 58; // Germany's country number in the location-table files
constexpr uint32_t kTeleAtlasCompleteTownMotorwayRoad = 400, kMotorwaySegment = 500;

// The format must hold exactly one int conversion: "J%d" with 3 gives "J3". Text beyond 95
// characters would be cut off by snprintf.
std::string Numbered(const char* format, int n)
{
    char text[96];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// Starts at the lower left corner and goes up first, which is clockwise with y pointing north. The
// faces below use this direction for their outer border; the first corner is not repeated at the
// end.
MapAreaSketch::Loop Clockwise(const TeleAtlasCompleteTown::Box& b)
{
    return {{b.left, b.bottom}, {b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}};
}

// Same starting corner as Clockwise but the opposite way round, used for the holes in a face.
MapAreaSketch::Loop CounterClockwise(const TeleAtlasCompleteTown::Box& b)
{
    return {{b.left, b.bottom}, {b.right, b.bottom}, {b.right, b.top}, {b.left, b.top}};
}

} // namespace

// AddAddresses must come first because Add needs the municipalities and the built-up area.
// AddMotorway needs junction F from AddStreets, and AddPois needs the streets. AddAmericanQuarter
// must follow AddPois, which assigns the whole of m_pois and would drop an entry made earlier.
TeleAtlasCompleteTown::TeleAtlasCompleteTown(GDFBuilder& builder) : m_b(builder), m_ta(builder)
{
    AddAddresses();
    AddStreets();
    AddMotorway();
    AddMapContent();
    AddPois();
    AddAmericanQuarter();
    DbGDFConfig& config = m_b.Config();
    config.m_exportZoneList.clear();
    config.m_exportZoneList.push_back(DbExportZone(kTeleAtlasCompleteTownZone));
    config.m_majorSupplierVersion = 2007;
    config.m_minorSupplierVersion = 4;
}

void TeleAtlasCompleteTown::AddAddresses()
{
    // Registers the area under its name, the key by which Add later finds a road's municipality.
    auto order8 = [&](const char* name, const char* code) {
        const auto area = m_b.Area(1119, {m_ta.NextFace()}, {m_ta.Code(code), m_ta.OfficialName(name, "GER")});
        m_municipalities[name] = area;
        return area;
    };
    const auto muenchen = order8("Muenchen", "9162000");
    const auto freising = order8("Freising", "9178124");
    const auto state = m_b.Complex(1112, {GDFBuilder::Part(muenchen), GDFBuilder::Part(freising)},
                                   {m_ta.Code("09"), m_ta.OfficialName("Bayern", "GER")});
    m_b.Complex(
        1111, {GDFBuilder::Part(state)},
        {m_ta.Run({TAField::Name("OC", "276", ""), TAField::Name("ON", "Deutschland", "GER"), TAField::Int("1F", 1)})},
        "DEU");
    // The built-up area around the streets of Muenchen, drawn on the map, and its city centre.
    MapAreaSketch s(m_b);
    const auto builtUp = s.Area(3110, {s.Face({Clockwise(BuiltUp())})}, kTeleAtlasCompleteTownZone);
    // Kept for Add, which ties the numbered streets of Muenchen to this area.
    m_builtUp = builtUp;
    // The area is drawn without attributes, so its code and name are appended afterwards.
    DbAreaFeature& area = m_b.EditArea(builtUp);
    area.m_segAttributeList.push_back(m_ta.Code("9162000001"));
    area.m_segAttributeList.push_back(m_ta.OfficialName("Muenchen Stadt", "GER"));
    m_b.Relationship(1007, {GDFBuilder::Part(builtUp), GDFBuilder::Part(muenchen)}, {m_ta.Run({TAField::Int("8D", 1)})});
    // The point (1500, 2500) lies inside the BuiltUp box, which spans x -200 to 2200 and y 1800 to
    // 3200.
    const auto centre = m_b.Point(7379, {m_b.Node(1500, 2500)},
                                  {m_ta.Run({TAField::Name("ON", "Muenchen", "GER"), TAField::Int("6B", 7)})});
    m_b.Relationship(1006, {GDFBuilder::Part(builtUp), GDFBuilder::Part(centre)});
}

void TeleAtlasCompleteTown::AddStreets()
{
    const char* names = "ABCDEFGH";
    const int32_t at[][2] = {{0, 2000},    {1000, 2000}, {2000, 2000}, {3000, 2000},
                             {4000, 2000}, {0, 3000},    {1000, 3000}, {2000, 3000}};
    // Letter i takes coordinate pair i, so F, at index 5, lands at (0, 3000). Both lists must keep
    // the same length and order as the loop's count of eight.
    for (int i = 0; i < 8; ++i)
        Junction(std::string(1, names[i]), at[i][0], at[i][1]);
    Add("Hauptstrasse", "A", "B", "Muenchen", "80331", 1);
    // The first block runs from 1 to 10, so starting at 11 continues the numbering without a gap.
    Add("Hauptstrasse", "B", "C", "Muenchen", "80333", 11);
    // Same street name in another municipality, with the numbers starting again at 1. RoadNamed
    // needs the start junction "C" to tell this piece from the first.
    Add("Hauptstrasse", "C", "D", "Freising", "85354", 1);
    Add("Freisinger Strasse", "D", "E", "Freising", "85354", 1);
    Add("Bahnhofstrasse", "A", "F", "Muenchen", "80331", 1);
    Add("Kirchgasse", "B", "G", "Muenchen", "80331", 1);
    Add("Lindenweg", "F", "G", "Muenchen", "80331", 1);
    Add("Lindenweg", "G", "H", "Muenchen", "80333", 11);
    Add("Ringweg", "C", "H", "Muenchen", "80333", 1);
}

void TeleAtlasCompleteTown::AddMotorway()
{
    for (int k = 0; k <= kMotorwaySegments; ++k)
        Junction(Numbered("J%d", k), 1000 * k, 5000);
    // Only the inner junctions J1 to J4 get a counterpart below them, hence the bounds that leave
    // out both ends.
    for (int k = 1; k < kMotorwaySegments; ++k)
        Junction(Numbered("Z%d", k), 1000 * k, 4500);
    m_table.countryId = kTeleAtlasCompleteTownTmcCountryId;
    m_table.table = kTable;
    m_table.version = "5.01";
    m_table.comment = "complete town";
    m_table.roads.push_back({kTeleAtlasCompleteTownMotorwayRoad, false, 0, "A99", "Muenchen", "Salzburg", true});
    m_table.roads.push_back(
        {kMotorwaySegment, true, kTeleAtlasCompleteTownMotorwayRoad, "A99", "Nordstadt", "Suedstadt", true});
    // Stretch k runs from J(k-1) to Jk and carries location 1000 + k.
    for (int k = 1; k <= kMotorwaySegments; ++k) {
        TmcLocationTable::Point p;
        p.code = uint16_t(1000 + k);
        p.name = Numbered("Anschlussstelle Muenchen-Nord %d", k);
        // Neighbours are linked by code, with 0 marking the ends of the chain: 1001 has 0 and
        // 1002, 1003 has 1002 and 1004, and 1005 has 1004 and 0.
        p.negative = k > 1 ? uint16_t(p.code - 1) : 0;
        p.positive = k < kMotorwaySegments ? uint16_t(p.code + 1) : 0;
        // The last location belongs to no segment and hangs on the road alone.
        p.segment = k < kMotorwaySegments ? kMotorwaySegment : 0;
        p.road = kTeleAtlasCompleteTownMotorwayRoad;
        p.x = 1158000 + k;
        p.y = 4813000;
        m_table.points.push_back(p);

        char code[16];
        // The country is written in hexadecimal, 13 becoming D, and the other numbers are padded
        // with zeros, so k = 1 gives "+D01P01001". That is ten characters, within the buffer of
        // 16.
        std::snprintf(code, sizeof code, "+%X%02uP%05u", unsigned(kRdsGermany), unsigned(kTable), unsigned(p.code));
        // First number 0 means no house numbers and no tie to the built-up area. The reference is
        // used only until the next pass calls Add again, which may move the stored roads.
        Road& r = Add(Numbered("A99 Abschnitt %d", k), Numbered("J%d", k - 1), Numbered("J%d", k), "Muenchen",
                      "80331", 0);
        r.tmcLocation = p.code;
        DbLineFeature& line = m_b.EditLine(r.line);
        // The location code goes in twice, as an "RD" attribute with its table version and in the
        // line's general attributes, so a change must reach both.
        line.m_segAttributeList.push_back(m_ta.Run({TAField::Text("RD", code), TAField::Text("6G", "5.01")}));
        line.m_generalAttributes.m_rdsTmc.push_back(code);
        // These values replace those Add has set, so they have to be written after it. The open
        // direction is eastwards because each line is drawn from the lower J number to the higher
        // one.
        DbGeneralAttributes& g = line.m_generalAttributes;
        g.m_functionalRoadClass = 0;
        g.m_formOfWay = kMotorwayForm;
        g.m_net2Class = 0;
        g.m_passengerCarFlow.m_directionOfTrafficFlow = kOpenPositive;
    }
    for (int k = 1; k < kMotorwaySegments; ++k)
        Add(Numbered("Zufahrt %d", k), Numbered("J%d", k), Numbered("Z%d", k), "Muenchen", "80331", 0);
    // The only road joining the town to the motorway; without it no route could lead from one to
    // the other.
    Add("Zubringer", "F", "J0", "Muenchen", "80331", 0);
}

void TeleAtlasCompleteTown::AddMapContent()
{
    MapAreaSketch s(m_b);
    // The lake's box is both the hole in the forest and the lake's outer border, and the island's
    // box is used the same way, so neighbouring faces meet without gap or overlap.
    const auto forest = s.Face({Clockwise(Forest()), CounterClockwise(Lake())});
    const auto lake = s.Face({Clockwise(Lake()), CounterClockwise(Island())});
    const auto island = s.Face({Clockwise(Island())});
    // One forest area made of two faces, the ring around the lake and the island within it.
    s.Area(7120, {forest, island}, kTeleAtlasCompleteTownZone);
    const auto water = s.Area(4310, {lake}, kTeleAtlasCompleteTownZone);
    m_b.EditArea(water).m_segAttributeList.push_back(m_ta.Run({TAField::Int("WT", 1)}));
    const auto park = s.Area(7170, {s.Face({Clockwise(Park())})}, kTeleAtlasCompleteTownZone);
    m_b.EditArea(park).m_segAttributeList.push_back(m_ta.Run({TAField::Int("PT", 1)}));
    const auto from = m_b.Node(10000, 25000);
    const auto to = m_b.Node(40000, 25000);
    // A single edge with one bend at (25000, 25500), north of the forest, which ends at y 21000.
    const auto rail = m_b.Line(4210, {{m_b.Edge(from, to, {{25000, 25500}}), 0}}, m_b.Point(4220, {from}),
                               m_b.Point(4220, {to}));
    m_b.EditLine(rail).m_exportZone = kTeleAtlasCompleteTownZone;
}

void TeleAtlasCompleteTown::AddPois()
{
    m_pois = {
        {7311, "Aral Tankstelle", "Aral", "+49891234", "Hauptstrasse", 500, 2010, 1001},
        {7314, "Hotel Ibis", "", "+4989777", "Bahnhofstrasse", 10, 2500, 1200},
        {9910, "Autohaus", "BMW Niederlassung", "", "Freisinger Strasse", 3500, 2010, 2455},
        {7315, "Pizza am Eck", "Pizza Hut", "+4930111", "Kirchgasse", 1010, 2500, 1502},
    };
    for (const Poi& p : m_pois)
        AddPoi(p, "GER");
}

// Name, brand and telephone share one run, and an empty brand or telephone leaves its field out.
// The type is not written to the database; it stays in m_pois as the expected result.
void TeleAtlasCompleteTown::AddPoi(const Poi& p, const std::string& language)
{
    std::vector<TAField> fields{TAField::Name("ON", p.name, language)};
    if (!p.brand.empty())
        fields.push_back(TAField::Name("BN", p.brand, language));
    if (!p.telephone.empty())
        fields.push_back(TAField::Text("TL", p.telephone));
    const auto point = m_b.Point(p.featureClass, {m_b.Node(p.x, p.y)}, {m_ta.Run(fields)});
    m_b.EditPoint(point).m_exportZone = kTeleAtlasCompleteTownZone;
    // With a name alone RoadNamed returns the first match, so a point on "Hauptstrasse" is tied to
    // the piece A-B.
    m_b.Relationship(1022, {GDFBuilder::Part(RoadNamed(p.road).line), GDFBuilder::Part(point)});
}

void TeleAtlasCompleteTown::AddAmericanQuarter()
{
    const TeleAtlasLayer::American us = m_ta.MakeAmerican();
    // Registered by hand because this area comes from the layer and not from AddAddresses, and Add
    // would otherwise throw for "Sangamon".
    m_municipalities["Sangamon"] = us.sangamon;
    Junction("P", 0, 8000);
    Junction("Q", 1000, 8000);
    Junction("R", 2000, 8000);
    const Road& main = Add("Main Street", "P", "Q", "Sangamon", "62701", 101);
    // Must come before the next Add, which may reallocate m_roads and leave this reference
    // dangling. The loop below looks both roads up again by name for the same reason.
    m_b.AddLocalityReference(main.line, us.springfield, 'B');
    const Road& oak = Add("Oak Street", "Q", "R", "Sangamon", "62704", 201);
    m_b.AddLocalityReference(oak.line, us.springfield, 'B');
    for (const char* name : {"Main Street", "Oak Street"}) {
        DbLineFeature& line = m_b.EditLine(RoadNamed(name).line);
        line.m_isoCountryCode = "USA";
    }
    const Poi gas{7311, "Main Street Gas", "Chevron", "", "Main Street", 500, 8010, 1022};
    // The loop in AddPois has already run, so this entry is recorded and written separately.
    m_pois.push_back(gas);
    AddPoi(gas, "ENG");
}

dbReference<DbPointFeature> TeleAtlasCompleteTown::Junction(const std::string& name, int32_t x, int32_t y)
{
    m_junctions.Add(m_b, name, x, y);
    return m_junctions.points.at(name);
}

// Writes the road element with its attributes and relationships, then records it. Both junctions
// and the municipality must be registered beforehand; a municipality without an entry makes at()
// throw std::out_of_range.
TeleAtlasCompleteTown::Road& TeleAtlasCompleteTown::Add(const std::string& name, const std::string& from,
                                                        const std::string& to, const std::string& municipality,
                                                        const std::string& zip, int32_t firstNumber)
{
    Road r;
    r.name = name;
    r.from = from;
    r.to = to;
    r.municipality = municipality;
    r.zip = zip;
    std::vector<dbReference<DbSegmentedAttribute>> attributes{m_ta.Run({TAField::Text("5M", zip)}),
                                                              m_ta.Run({TAField::Name("ON", name, "GER")})};
    // A first number of 11 gives 11 to 19 on the left and 12 to 20 on the right. With 0 the four
    // members stay 0 and no "HS" run is written.
    if (firstNumber > 0) {
        // Left the odd numbers, right the even ones, each side five numbers.
        r.leftFirst = firstNumber;
        r.leftLast = firstNumber + 8;
        r.rightFirst = firstNumber + 1;
        r.rightLast = firstNumber + 9;
        attributes.push_back(m_ta.Run({TAField::Int("HS", 1), TAField::Int("4L", 2), TAField::Int("4R", 2),
                                       TAField::Text("RS", std::to_string(r.rightFirst)),
                                       TAField::Text("LS", std::to_string(r.leftFirst)),
                                       TAField::Text("RE", std::to_string(r.rightLast)),
                                       TAField::Text("LE", std::to_string(r.leftLast))}));
    }
    const dbReference<DbEdge> e = m_b.Edge(m_junctions.nodes.at(from), m_junctions.nodes.at(to));
    r.line = m_b.Line(4110, {{e, 0}}, m_junctions.points.at(from), m_junctions.points.at(to), attributes);
    DbLineFeature& line = m_b.EditLine(r.line);
    SetTownRoadAttributes(line);
    line.m_exportZone = kTeleAtlasCompleteTownZone;
    m_b.Relationship(1001, {GDFBuilder::Part(r.line), GDFBuilder::Part(m_municipalities.at(municipality))});
    // The streets of Muenchen lie in its built-up area.
    if (municipality == "Muenchen" && firstNumber > 0)
        m_b.Relationship(1011, {GDFBuilder::Part(r.line), GDFBuilder::Part(m_builtUp)});
    // Stored only now, once the copy holds its line reference. The returned reference lasts until
    // the next Add.
    m_roads.push_back(r);
    return m_roads.back();
}

// Searches in the order the roads were added and returns the first match; an empty start junction
// matches any. "Hauptstrasse" alone gives A-B, with "C" it gives C-D. An unknown road throws, so a
// mistyped name cannot pass unnoticed.
const TeleAtlasCompleteTown::Road& TeleAtlasCompleteTown::RoadNamed(const std::string& name,
                                                                    const std::string& from) const
{
    for (const Road& r : m_roads)
        if (r.name == name && (from.empty() || r.from == from))
            return r;
    throw std::runtime_error("TeleAtlasCompleteTown: no road " + name + (from.empty() ? "" : " from " + from));
}

// Knows the names given to Junction, such as "J0", "Z4" or "P".
DbXYZ TeleAtlasCompleteTown::At(const std::string& junction) const
{
    return m_junctions.positions.at(junction);
}

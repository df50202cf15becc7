/*
 * Generates a square town of n by n junctions, with streets, districts, areas, POIs and a ring of
 * traffic locations, and writes it as a map database and as location tables. The const methods
 * compute each element from its number alone, so both map flavours and the tables describe the
 * same town. Write picks the flavour's writer, which lays down nodes, points and areas through
 * WriteTopology first, then the roads between them and last the POIs on the roads.
 * WriteLocationTables needs no written map; it walks the ring through RingSegment and SegmentAt.
 */
#include "tests/gdf_builder/CompleteGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "tests/gdf_builder/MapDrawingScenarios.h"
#include "tests/gdf_builder/NavteqLayer.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_builder/TeleAtlasTown.h"
#include "tests/gdf_builder/TmcLocationTables.h"

namespace {

constexpr int32_t kZone = 1;
constexpr int kTmcCountryId = 58; // Germany's country number in the location-table files

// Mercator metres to 1/100,000 degree, as the location-table files give positions.
int32_t Longitude(int32_t x)
{
    // The divisor is the length of one degree on a sphere of radius 6371000 m, so x 1000 gives
    // 899.
    return int32_t(std::lround(x / 111194.92664492001 * 1e5));
}

int32_t Latitude(int32_t y)
{
    // Undoes the Mercator projection on the same sphere; the constant subtracted is a quarter of
    // pi, so y 0 gives latitude 0.
    const double radians = 2 * (std::atan(std::exp(y / 6371000.0)) - 0.7853981633974483);
    return int32_t(std::lround(radians * 180.0 / M_PI * 1e5));
}

} // namespace

// The lower limits keep later integer divisions meaningful: with n at least 2, m_n - 1 is no zero
// divisor, and a spacing of at least 10 keeps the tenth used for insets and POI offsets at 1 or
// more. The ring needs 4 * (n - 1) codes; for n 16384 that is 65532, with the road at 65533.
CompleteGrid::CompleteGrid(int32_t n, int32_t spacing, int32_t x0, int32_t y0, int32_t districtSide)
    : m_n(n), m_spacing(spacing), m_x0(x0), m_y0(y0), m_districtSide(districtSide)
{
    // The ring's location codes are 16 bits wide, its road's code one above them.
    if (n < 2 || spacing < 10 || districtSide < 1 || 4 * (int64_t(n) - 1) + 1 > 65535)
        throw std::runtime_error("CompleteGrid: " + std::to_string(n) + " junctions a side, " +
                                 std::to_string(spacing) + " units apart, districts of " +
                                 std::to_string(districtSide) +
                                 ": 2 to 16384 junctions, at least 10 apart, districts of at least 1");
}

// Streets 0 to n - 1 are the rows from the south, the next n the columns from the west. The top
// row and the left column run backwards, so that the four outer streets form one counter-clockwise
// ring. With n 4, street 3 is row 3 running west and street 4 is column 0 running south.
CompleteGrid::Street CompleteGrid::StreetAt(int32_t s) const
{
    Street street;
    street.row = s < m_n;
    street.index = street.row ? s : s - m_n;
    street.name = (street.row ? "Reihe " : "Spalte ") + std::to_string(street.index);
    street.reversed = street.row ? street.index == m_n - 1 : street.index == 0;
    return street;
}

// The inverse of SegmentAt, for a street and a position along its own direction. Row elements are
// numbered first, then column elements. With n 4 there are 12 row elements; street 3 at position 0
// has step 2 and gives 3 * 3 + 2 = 11, street 7 at position 0 gives 12 + 9 + 0 = 21.
int64_t CompleteGrid::SegmentOf(int32_t s, int32_t position) const
{
    const Street street = StreetAt(s);
    const int32_t step = street.reversed ? m_n - 2 - position : position; // west or south end first
    const int64_t rows = int64_t(m_n) * (m_n - 1);
    return street.row ? int64_t(street.index) * (m_n - 1) + step : rows + int64_t(street.index) * (m_n - 1) + step;
}

CompleteGrid::Junction CompleteGrid::StreetJunction(int32_t s, int32_t position) const
{
    const Street street = StreetAt(s);
    // A street has n junctions but n - 1 elements, hence m_n - 1 here where SegmentOf has m_n - 2.
    const int32_t along = street.reversed ? m_n - 1 - position : position;
    return street.row ? Junction{along, street.index} : Junction{street.index, along};
}

// Splits the number into street and step, both counted from the south-west, and then applies the
// street's direction. With n 4, element 11 is row 3, step 2; that row is reversed, so the element
// runs from junction (3, 3) to (2, 3) at position 0 and gets ring location 1 + 2 * 3 + 0 = 7.
CompleteGrid::Segment CompleteGrid::SegmentAt(int64_t k) const
{
    if (k < 0 || k >= SegmentCount())
        throw std::runtime_error("CompleteGrid: no road element " + std::to_string(k));
    const int64_t rows = int64_t(m_n) * (m_n - 1);
    const bool row = k < rows;
    const int64_t r = row ? k : k - rows;
    const int32_t line = int32_t(r / (m_n - 1)), step = int32_t(r % (m_n - 1));
    Segment s;
    s.street = row ? line : m_n + line;
    const Street street = StreetAt(s.street);
    Junction low = row ? Junction{step, line} : Junction{line, step};
    Junction high = row ? Junction{step + 1, line} : Junction{line, step + 1};
    s.from = street.reversed ? high : low;
    s.to = street.reversed ? low : high;
    s.position = street.reversed ? m_n - 2 - step : step;
    // The west or south end decides the district, whichever way the street runs, so an element
    // crossing a border belongs to one district.
    s.district = (low.j / m_districtSide) * DistrictsPerRow() + low.i / m_districtSide;
    // Ten numbers per element, odd on the left and even on the right, rising in the street's
    // direction: position 3 has 31 to 39 and 32 to 40.
    s.leftFirst = 10 * s.position + 1;
    s.leftLast = 10 * s.position + 9;
    s.rightFirst = 10 * s.position + 2;
    s.rightLast = 10 * s.position + 10;
    // The ring, counter-clockwise from the south-west corner: bottom row, right column, top row,
    // left column.
    const int32_t side = m_n - 1;
    // Each side takes n - 1 codes; with n 4 they are 1 to 3, 4 to 6, 7 to 9 and 10 to 12. Elements
    // inside the ring are given none here, and the writers take 0 as off the ring.
    if (row && line == 0)
        s.tmcLocation = uint16_t(1 + s.position);
    else if (!row && line == m_n - 1)
        s.tmcLocation = uint16_t(1 + side + s.position);
    else if (row && line == m_n - 1)
        s.tmcLocation = uint16_t(1 + 2 * side + s.position);
    else if (!row && line == 0)
        s.tmcLocation = uint16_t(1 + 3 * side + s.position);
    return s;
}

// Takes the code apart again: with n 4, location 8 lies in quarter 2 at position 1, which is
// street 3 and element 10. The order of the streets has to match the order of the sides in
// SegmentAt.
int64_t CompleteGrid::RingSegment(uint16_t location) const
{
    if (location < 1 || location > RingLength())
        throw std::runtime_error("CompleteGrid: no ring location " + std::to_string(location));
    const int32_t side = m_n - 1;
    const int32_t quarter = (location - 1) / side, position = (location - 1) % side;
    const int32_t streets[4] = {0, 2 * m_n - 1, m_n - 1, m_n}; // bottom, right, top, left
    return SegmentOf(streets[quarter], position);
}

CompleteGrid::District CompleteGrid::DistrictAt(int32_t d) const
{
    const int32_t perRow = DistrictsPerRow();
    const int32_t di = d % perRow, dj = d / perRow;
    District district;
    district.name = "Bezirk " + std::to_string(d);
    // The western half goes to state 0, with the middle column when the count is odd: of three
    // columns, 0 and 1. With a single column state 1 has no district, and the writers then leave
    // that state out.
    district.state = di < (perRow + 1) / 2 ? 0 : 1;
    district.officialCode = std::to_string((district.state == 0 ? 8000000 : 9000000) + d);
    district.postalCode = std::to_string(80000 + d);
    // The junctions' half cells around the district's junctions: districts tile the town.
    const int32_t half = m_spacing / 2;
    district.left = X(di * m_districtSide) - half;
    // The same half cell is taken off both borders, so neighbours share the border exactly even
    // with an odd spacing. The minimum cuts the last district at the town's edge: with n 5 and
    // side 2, the third in a row covers junction column 4 alone.
    district.right = X(std::min(m_n, (di + 1) * m_districtSide)) - half;
    district.bottom = Y(dj * m_districtSide) - half;
    district.top = Y(std::min(m_n, (dj + 1) * m_districtSide)) - half;
    return district;
}

const CompleteGrid::State& CompleteGrid::StateAt(int32_t s)
{
    static const State kStates[2] = {{"Baden-Wuerttemberg", "08"}, {"Bayern", "09"}};
    return kStates[s == 0 ? 0 : 1];
}

CompleteGrid::Area CompleteGrid::AreaAt(int32_t a) const
{
    const int32_t perRow = AreasPerRow();
    const int32_t bi = a % perRow, bj = a / perRow;
    const int32_t inset = m_spacing / 10, block = kAreaBlock * m_spacing;
    Area area;
    area.kind = a % 3 == 0 ? AreaKind::Forest : a % 3 == 1 ? AreaKind::Lake : AreaKind::Park;
    area.left = m_x0 + bi * block + inset;
    area.right = m_x0 + (bi + 1) * block - inset;
    area.bottom = m_y0 + bj * block + inset;
    area.top = m_y0 + (bj + 1) * block - inset;
    return area;
}

const std::vector<CompleteGrid::PoiKind>& CompleteGrid::PoiKinds()
{
    // PoiAt picks a kind by the POI's number modulo the size of this list, so reordering or adding
    // rows changes the POIs of a given town. The last number of a row is written by WriteNavteq as
    // %C when it is not 0.
    static const std::vector<PoiKind> kKinds = {{7311, "petrol station", "Aral", 7311, 0},
                                                {7314, "hotel", "Ibis Budget", 7314, 0},
                                                {7315, "restaurant", "Burger King", 7315, 0},
                                                {7312, "car rental", "Hertz", 7312, 0},
                                                {9910, "car dealer", "BMW Autohaus", 9126, 116}};
    return kKinds;
}

CompleteGrid::Poi CompleteGrid::PoiAt(int64_t p) const
{
    const int64_t junction = p * kPoiEvery;
    Poi poi;
    poi.at = Junction{int32_t(junction % m_n), int32_t(junction / m_n)};
    poi.x = X(poi.at.i) + m_spacing / 10;
    poi.y = Y(poi.at.j) + m_spacing / 10;
    poi.kind = int32_t(p % int64_t(PoiKinds().size()));
    poi.name = std::string(PoiKinds()[size_t(poi.kind)].brand) + " " + std::to_string(p);
    poi.telephone = "+4989" + std::to_string(1000000 + p);
    // The POI lies on the row element east of its junction; the last column has none, so it takes
    // the one to the west. Row elements count from the west even on the reversed top row, so the
    // formula below needs no direction.
    const int32_t i = poi.at.i < m_n - 1 ? poi.at.i : poi.at.i - 1;
    poi.segment = int64_t(poi.at.j) * (m_n - 1) + i;
    return poi;
}

std::string CompleteGrid::TmcCode(uint16_t location) const
{
    char text[16];
    std::snprintf(text, sizeof text, "+%X%02u+%05u", unsigned(kRdsGermany), unsigned(kTable), unsigned(location));
    return text;
}

std::string CompleteGrid::TableFolder()
{
    return "TMC/German/TMC5_01/";
}

// Has to run before the roads: both arrays are filled here by Index(junction), and WriteRoad looks
// up its ends in them.
void CompleteGrid::WriteTopology(GDFBuilder& b, std::vector<dbReference<DbNewNode>>& nodes,
                                 std::vector<dbReference<DbPointFeature>>& points) const
{
    nodes.resize(size_t(m_n) * size_t(m_n));
    points.resize(nodes.size());
    for (int32_t j = 0; j < m_n; ++j)
        for (int32_t i = 0; i < m_n; ++i) {
            const size_t k = Index(Junction{i, j});
            nodes[k] = b.Node(X(i), Y(j));
            points[k] = b.Point(4120, {nodes[k]});
            b.EditPoint(points[k]).m_exportZone = kZone;
        }
    const bool navteq = b.GetFlavour() == GDFBuilder::Navteq;
    MapAreaSketch sketch(b);
    for (int32_t a = 0; a < AreaCount(); ++a) {
        const Area area = AreaAt(a);
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        int32_t featureClass = 7120;
        if (area.kind == AreaKind::Lake) {
            featureClass = 4310;
            attributes.push_back(b.Attribute({GDFBuilder::IntField("WT", 1)}));
        } else if (area.kind == AreaKind::Park) {
            featureClass = 7170;
            if (!navteq) // TeleAtlas draws a park of class 7170 by its "PT"
                attributes.push_back(b.Attribute({GDFBuilder::IntField("PT", 1)}));
        }
        const dbReference<DbFace> face = sketch.FaceOfOwnEdges(
            {{{area.left, area.bottom}, {area.left, area.top}, {area.right, area.top}, {area.right, area.bottom}}});
        b.EditArea(b.Area(featureClass, {face}, attributes)).m_exportZone = kZone;
    }
}

dbReference<DbLineFeature>
CompleteGrid::WriteRoad(GDFBuilder& b, const Segment& s, const std::vector<dbReference<DbNewNode>>& nodes,
                        const std::vector<dbReference<DbPointFeature>>& points,
                        const std::vector<dbReference<DbSegmentedAttribute>>& attributes) const
{
    // The edge and both points follow the street's direction, so on the ring the codes count up in
    // the direction of the lines.
    const size_t from = Index(s.from), to = Index(s.to);
    const dbReference<DbLineFeature> line =
        b.Line(4110, {{b.Edge(nodes[from], nodes[to]), 0}}, points[from], points[to], attributes);
    DbLineFeature& record = b.EditLine(line);
    SetTownRoadAttributes(record);
    if (s.tmcLocation != 0)
        record.m_generalAttributes.m_rdsTmc.push_back(TmcCode(s.tmcLocation));
    return line;
}

void CompleteGrid::Write(GDFBuilder& b) const
{
    if (b.GetFlavour() == GDFBuilder::Navteq)
        WriteNavteq(b);
    else
        WriteTeleAtlas(b);
    DbGDFConfig& config = b.Config();
    // Emptied first, so that the town's zone is the only entry whatever the list held before.
    config.m_exportZoneList.clear();
    config.m_exportZoneList.push_back(DbExportZone(kZone));
}

// Works from the parts to the whole, since each record names others by reference: districts, then
// states, then the country; the shared name and postal attributes before the roads; the POIs last,
// as they refer to roads.
void CompleteGrid::WriteTeleAtlas(GDFBuilder& b) const
{
    TeleAtlasLayer ta(b);
    std::vector<dbReference<DbNewNode>> nodes;
    std::vector<dbReference<DbPointFeature>> points;
    WriteTopology(b, nodes, points);

    std::vector<dbReference<DbAreaFeature>> districts;
    std::vector<dbReference<DbSegmentedAttribute>> zips;
    std::vector<DbFeaturePart> stateParts[2];
    for (int32_t d = 0; d < DistrictCount(); ++d) {
        const District district = DistrictAt(d);
        districts.push_back(b.Area(1119, {b.SquareFace(district.left, district.bottom, district.right, district.top)},
                                   {ta.Code(district.officialCode), ta.OfficialName(district.name, "GER")}));
        zips.push_back(ta.Run({TAField::Text("5M", district.postalCode)}));
        stateParts[district.state].push_back(GDFBuilder::Part(districts.back()));
    }
    std::vector<DbFeaturePart> states;
    for (int32_t s = 0; s < 2; ++s)
        if (!stateParts[s].empty())
            states.push_back(GDFBuilder::Part(
                b.Complex(1112, stateParts[s], {ta.Code(StateAt(s).code), ta.OfficialName(StateAt(s).name, "GER")})));
    b.Complex(
        1111, states,
        {ta.Run({TAField::Name("OC", "276", ""), TAField::Name("ON", "Deutschland", "GER"), TAField::Int("1F", 1)})},
        "DEU");

    std::vector<dbReference<DbSegmentedAttribute>> names;
    for (int32_t s = 0; s < StreetCount(); ++s)
        names.push_back(ta.Run({TAField::Name("ON", StreetAt(s).name, "GER")}));
    std::vector<dbReference<DbLineFeature>> lines(static_cast<size_t>(SegmentCount()));
    for (int64_t k = 0; k < SegmentCount(); ++k) {
        const Segment s = SegmentAt(k);
        std::vector<dbReference<DbSegmentedAttribute>> runs{
            names[size_t(s.street)], zips[size_t(s.district)],
            ta.Run({TAField::Int("HS", 1), TAField::Int("4L", 2), TAField::Int("4R", 2),
                    TAField::Text("RS", std::to_string(s.rightFirst)), TAField::Text("LS", std::to_string(s.leftFirst)),
                    TAField::Text("RE", std::to_string(s.rightLast)),
                    TAField::Text("LE", std::to_string(s.leftLast))})};
        if (s.tmcLocation != 0)
            runs.push_back(ta.Run({TAField::Text("RD", TmcCode(s.tmcLocation)), TAField::Text("6G", "5.01")}));
        lines[size_t(k)] = WriteRoad(b, s, nodes, points, runs);
        b.Relationship(1001, {GDFBuilder::Part(lines[size_t(k)]), GDFBuilder::Part(districts[size_t(s.district)])});
    }

    for (int64_t p = 0; p < PoiCount(); ++p) {
        const Poi poi = PoiAt(p);
        const PoiKind& kind = PoiKinds()[size_t(poi.kind)];
        std::vector<TAField> fields{TAField::Text("ON", poi.name), TAField::Text("TL", poi.telephone)};
        if (*kind.brand != 0)
            fields.push_back(TAField::Text("BN", kind.brand));
        // Has no node, so its position is given below as a rectangle of zero size.
        const dbReference<DbPointFeature> point = b.Point(kind.featureClass, {}, {ta.Run(fields)});
        DbPointFeature& record = b.EditPoint(point);
        record.m_rect = dbRectangle(poi.x, poi.y, poi.x, poi.y);
        record.m_exportZone = kZone;
        b.Relationship(1022, {GDFBuilder::Part(lines[size_t(poi.segment)]), GDFBuilder::Part(point)});
    }
    b.Config().m_majorSupplierVersion = 2007;
    b.Config().m_minorSupplierVersion = 4;
}

// Follows the order of WriteTeleAtlas, but gives postal codes as areas related to districts and
// roads instead of as an attribute on each road.
void CompleteGrid::WriteNavteq(GDFBuilder& b) const
{
    NavteqLayer nt(b);
    using P = GDFBuilder;
    std::vector<dbReference<DbNewNode>> nodes;
    std::vector<dbReference<DbPointFeature>> points;
    WriteTopology(b, nodes, points);

    std::vector<dbReference<DbAreaFeature>> districts, postal;
    std::vector<DbFeaturePart> stateParts[2];
    for (int32_t d = 0; d < DistrictCount(); ++d) {
        const District district = DistrictAt(d);
        // The district and its postal area lie on the same face, so their borders coincide.
        const dbReference<DbFace> face = b.SquareFace(district.left, district.bottom, district.right, district.top);
        districts.push_back(
            b.Area(1119, {face}, {nt.Code(district.officialCode), nt.OfficialName(district.name, "GER")}));
        postal.push_back(
            b.Area(3136, {face}, {nt.Run({nt.Name("PS", district.postalCode, "")}), nt.Code(district.postalCode)}));
        nt.Relate(1009, P::Part(districts.back()), P::Part(postal.back()));
        stateParts[district.state].push_back(P::Part(districts.back()));
    }
    std::vector<DbFeaturePart> states;
    for (int32_t s = 0; s < 2; ++s)
        if (!stateParts[s].empty())
            states.push_back(P::Part(nt.Complex(1112, StateAt(s).code, StateAt(s).name, stateParts[s])));
    b.Complex(1111, states,
              {nt.Code("276"), nt.OfficialName("Deutschland", "GER"), nt.Run({NavteqLayer::Text("+U", "KPH")})}, "DEU");

    std::vector<dbReference<DbSegmentedAttribute>> names;
    for (int32_t s = 0; s < StreetCount(); ++s)
        names.push_back(nt.Run({nt.Name("ON", StreetAt(s).name, "GER")}));
    std::vector<dbReference<DbLineFeature>> lines(static_cast<size_t>(SegmentCount()));
    for (int64_t k = 0; k < SegmentCount(); ++k) {
        const Segment s = SegmentAt(k);
        const dbReference<DbSegmentedAttribute> numbers =
            nt.Run({NavteqLayer::Text("@A", "B"), NavteqLayer::Text("LS", std::to_string(s.leftFirst)),
                    NavteqLayer::Text("LE", std::to_string(s.leftLast)), NavteqLayer::Text("@L", "O"),
                    NavteqLayer::Text("@8", "N"), NavteqLayer::Text("RS", std::to_string(s.rightFirst)),
                    NavteqLayer::Text("RE", std::to_string(s.rightLast)), NavteqLayer::Text("@R", "E"),
                    NavteqLayer::Text("@9", "N")});
        const dbReference<DbLineFeature> line = WriteRoad(b, s, nodes, points, {names[size_t(s.street)], numbers});
        lines[size_t(k)] = line;
        DbGeneralAttributes& g = b.EditLine(line).m_generalAttributes;
        g.m_functionalRoadClass = 4;
        g.m_speedCategory = 3;
        nt.Relate(1001, P::Part(line), P::Part(districts[size_t(s.district)]));
        nt.Relate(1019, P::Part(line), P::Part(postal[size_t(s.district)]));
    }

    // The POIs as Navteq gives them: name, telephone and brand in one run, on their road element
    // (1022) and in the order-8 area of that road element's district (9906).
    for (int64_t p = 0; p < PoiCount(); ++p) {
        const Poi poi = PoiAt(p);
        const PoiKind& kind = PoiKinds()[size_t(poi.kind)];
        std::vector<DbSegAttributeField> fields{nt.Name("ON", poi.name, "GER"), NavteqLayer::Text("TL", poi.telephone)};
        if (*kind.brand != 0)
            fields.push_back(NavteqLayer::Text("BN", kind.brand));
        if (kind.navteqChain != 0)
            fields.push_back(NavteqLayer::Int("%C", kind.navteqChain));
        const dbReference<DbPointFeature> point = b.Point(kind.navteqFeatureClass, {}, {nt.Run(fields)});
        DbPointFeature& record = b.EditPoint(point);
        record.m_rect = dbRectangle(poi.x, poi.y, poi.x, poi.y);
        record.m_exportZone = kZone;
        b.Relationship(1022, {P::Part(lines[size_t(poi.segment)]), P::Part(point)});
        // The district is that of the road element, which can differ from the junction's: with n 5
        // and district side 2, a POI at column 4 sits on the element starting at column 3, in the
        // district to the west.
        b.Relationship(9906, {P::Part(districts[size_t(SegmentAt(poi.segment).district)]), P::Part(point)});
    }
    b.Config().m_majorSupplierVersion = 2007;
    b.Config().m_minorSupplierVersion = 1;
}

void CompleteGrid::WriteLocationTables(const std::string& folder, GDFBuilder::Flavour flavour) const
{
    TmcLocationTable t;
    t.countryId = kTmcCountryId;
    t.table = kTable;
    // The plain 5.01 is also what WriteTeleAtlas puts beside each code in 6G, so the two have to
    // change together.
    t.version = flavour == GDFBuilder::Navteq ? "5.01D" : "5.01";
    t.comment = "complete grid";
    for (int32_t code = 1; code <= RingLength(); ++code) {
        const Segment s = SegmentAt(RingSegment(uint16_t(code)));
        TmcLocationTable::Point p;
        p.code = uint16_t(code);
        p.name = "Aussenring " + std::to_string(code);
        // 0 marks an end: the chain stays open although the ring closes. With n 4, location 1 has
        // the neighbours 0 and 2, location 12 has 11 and 0.
        p.negative = code > 1 ? uint16_t(code - 1) : 0;
        p.positive = code < RingLength() ? uint16_t(code + 1) : 0;
        p.road = RingRoad();
        p.x = Longitude(X(s.from.i));
        p.y = Latitude(Y(s.from.j));
        t.points.push_back(p);
    }
    TmcLocationTable::Linear ring;
    ring.code = RingRoad();
    ring.first = "Aussenring";
    ring.motorway = false;
    t.roads.push_back(ring);
    t.Write(folder);
}

/*
 * Writes a small fixed town into a GDFBuilder and keeps, beside the map data, the results a test
 * can compare with: forbidden turns, lane connections, lane masks, POIs and postal codes. The
 * constructor goes from junctions to roads to relationships, then adds map content and the German
 * or Dutch administration, since each step looks up what earlier ones stored by name. Places and
 * POIs are added by a separate call after construction. Written data and recorded expectations are
 * set side by side by hand, so a change to one needs the same change to the other.
 */
#include "tests/gdf_builder/NavteqTown.h"

#include <cstdio>
#include <stdexcept>

#include "tests/gdf_builder/MapDrawingScenarios.h"
#include "tests/gdf_builder/NavteqLayer.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

NavteqTown::NavteqTown(GDFBuilder& builder, Country country)
    : m_b(builder), m_country(country), m_iso(country == Netherlands ? "NLD" : "DEU"),
      m_language(country == Netherlands ? "DUT" : "GER")
{
    const std::string dammweg = country == Netherlands ? "Damweg" : "Dammweg";
    // All junctions come before the first road, because Add finds its ends by name and throws for
    // one that is not there yet.
    Junction("A", 0, 1500);
    Junction("B", 1000, 1500);
    Junction("C", 2000, 1500);
    Junction("E", 3000, 1500);
    Junction("S", 1000, 1000);
    Junction("M", 1000, 2000);
    Junction("T", 1600, 2000);
    Junction("Q", 2000, 2000);
    Junction("D", 0, 2500);
    Junction("N", 1000, 2500);
    Junction("F", 1800, 2500);
    // The number after the end junctions is the functional road class. A road without a street
    // name is named after its key, so "bc" is also the official name of that road.
    Add("ab", "A", "B", 0);
    Add("bc", "B", "C", 0);
    Add("bm", "B", "M", 1);
    Add("mn", "M", "N", 1);
    Add("ce", "C", "E", 2);
    Add("bs", "B", "S", 2);
    Add("cq", "C", "Q", 2);
    Add("ad", "A", "D", 3, 4110, dammweg);
    // A lane category of its own: a guidance edge of its own on the edge A-D-N.
    Add("dn", "D", "N", 3, 4110, dammweg).m_generalAttributes.m_laneCategory = 1;
    Add("mt", "M", "T", 4);
    // The ferry has its own feature class and sets the ferry type through the reference Add
    // returns, on top of the defaults set there.
    Add("nf", "N", "F", 4, 4130).m_generalAttributes.m_ferryType = 1;

    NavteqLayer nt(m_b);
    using P = GDFBuilder;
    // The divided junction B: ab and bc divided. Leaving B: bm 0, bc 90, bs 180, ab 270 degrees;
    // in right-hand traffic a turn passes the divided arms walking to smaller angles.
    for (const char* arm : {"ab", "bc"})
        m_b.Relationship(1030, {P::Part(m_points.at("B")), P::Part(RoadNamed(arm).line)});
    // These six turns are not written as bans; they follow from the two 1030 relationships. From
    // bm at 0 degrees to bc at 90 the walk goes 270, 180, 90 and passes the divided arm ab, so the
    // turn is forbidden. From bm to ab the next arm at 270 is already the target, so nothing is
    // passed. From ab to bc only the undivided bs is passed, so that turn stays allowed and is not
    // listed.
    m_forbidden.insert(m_forbidden.end(), {{"bm", "B", "bc"},
                                           {"bm", "B", "bs"},
                                           {"bc", "B", "bs"},
                                           {"bs", "B", "bm"},
                                           {"bs", "B", "ab"},
                                           {"ab", "B", "bm"}});
    // The gate at N and the ban at M.
    Relate(9904, "mn", "N", "dn", {nt.Run({NavteqLayer::Int("#3", 1)})});
    // Only the direction from mn to dn is recorded; the way back from dn to mn is not in the list.
    m_forbidden.push_back({"mn", "N", "dn"});
    // The ban names the roads in driving order, so it covers bm to mt and says nothing about mt to
    // bm.
    Relate(2103, "bm", "M", "mt");
    m_forbidden.push_back({"bm", "M", "mt"});

    // Lanes at C.
    const auto lanes = [&](const std::string& road, int count, const std::string& pattern, int direction,
                           uint16_t along, uint16_t against) {
        // The lane fields are appended to the road's attribute list, so the name run written by
        // Add stays in place.
        m_b.EditLine(RoadNamed(road).line)
            .m_segAttributeList.push_back(nt.Run({NavteqLayer::Int("44", count), NavteqLayer::Text("LD", pattern),
                                                  NavteqLayer::Int("7F", direction)}));
        // The masks are passed in by hand, not derived from the fields, and hold one bit per lane:
        // two lanes give 3, one lane gives 1. A changed lane count needs new masks in the same
        // call.
        m_masks[road] = {along, against};
    };
    lanes("bc", 2, "R11", 1, 3, 3);
    lanes("ce", 1, "R1", 1, 1, 1);
    // Direction value 2 goes with lanes on one side only, hence 3 along and 0 against; the two
    // roads above use value 1 and have equal masks both ways.
    lanes("cq", 2, "R11", 2, 3, 0);
    // The "7C" texts count lanes from one, while m_lanes counts from zero: "1/1" is recorded as 0,
    // 0.
    Relate(2110, "bc", "C", "ce", {nt.Run({NavteqLayer::Text("7C", "1/1")})});
    m_lanes.push_back({"bc", "C", "ce", 0, 0});
    // One relationship carries two lane pairs and yields two expected entries: "2/1" becomes 1, 0
    // and "2/2" becomes 1, 1.
    Relate(2110, "bc", "C", "cq", {nt.Run({NavteqLayer::Text("7C", "2/1"), NavteqLayer::Text("7C", "2/2")})});
    m_lanes.push_back({"bc", "C", "cq", 1, 0});
    m_lanes.push_back({"bc", "C", "cq", 1, 1});

    // The tunnel.
    const DbLineFeature mt = m_b.EditLine(RoadNamed("mt").line);
    // The tunnel line runs on the very edge of mt and has no end junctions. The 2200 relationship
    // then pairs it with the road.
    const dbReference<DbLineFeature> tube =
        m_b.Line(7500, {{mt.m_edgeList[0].m_edge, 0}}, {}, {}, {nt.Run({NavteqLayer::Int("BT", 4)})});
    m_b.Relationship(2200, {P::Part(RoadNamed("mt").line), P::Part(tube)});

    // Must follow the last Add: the address methods loop over m_roads, so a road added later would
    // get no area or postal district from them.
    AddMapContent();
    if (country == Netherlands)
        AddDutchAddresses();
    else
        AddAddresses();

    // Zone 1 becomes the only exported zone. Junction, Add and the POI code stamp the same number
    // on their features, so the values have to change together.
    DbGDFConfig& config = m_b.Config();
    config.m_exportZoneList.clear();
    config.m_exportZoneList.push_back(DbExportZone(1));
}

void NavteqTown::AddMapContent()
{
    using P = GDFBuilder;
    // Overrides the form of way 3 that Add gave to ab and attaches the junction's name to this
    // road alone.
    DbGeneralAttributes& ab = m_b.EditLine(RoadNamed("ab").line).m_generalAttributes;
    ab.m_formOfWay = 1;
    ab.m_additionalInfo.push_back(m_country == Netherlands ? m_b.Name("Knooppunt Damweg", "DUT")
                                                           : m_b.Name("Kreuz Dammweg", "GER"));
    // This point gets a node of its own and is not entered in m_points, so it cannot serve as the
    // end of a road. Its link to the network is the complex of ab and bm, through 1029.
    const dbReference<DbPointFeature> junction = m_b.Point(8000, {m_b.Node(kJunctionX, kJunctionY)});
    m_b.EditPoint(junction).m_exportZone = 1;
    const dbReference<DbComplexFeature> intersection =
        m_b.Complex(4145, {P::Part(RoadNamed("ab").line), P::Part(RoadNamed("bm").line)});
    m_b.Relationship(1029, {P::Part(junction), P::Part(intersection)});

    MapAreaSketch s(m_b);
    NavteqLayer nt(m_b);
    auto clockwise = [](const Box& b) {
        // Going left-bottom, left-top, right-top, right-bottom is clockwise with y pointing up.
        // The loop is left open: the first corner is not repeated at the end.
        return MapAreaSketch::Loop{{b.left, b.bottom}, {b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}};
    };
    const dbReference<DbAreaFeature> lake = s.Area(4310, {s.Face({clockwise(Lake())})});
    m_b.EditArea(lake).m_segAttributeList.push_back(nt.Run({NavteqLayer::Int("WT", 1)}));
    for (int i = 0; i < 3; ++i) {
        const dbReference<DbAreaFeature> area = s.Area(3110, {s.Face({clockwise(BuiltUp(i))})});
        // Raises the upper 32 bits by one and keeps the lower 32: 0x0000000100000007 becomes
        // 0x0000000200000007. The cast to uint32_t matters, because a signed low half with its top
        // bit set would spill ones into the upper half. The reference writes the new id straight
        // into the record.
        if (i == 2) { // another dataset section
            int64_t& id = m_b.EditArea(area).m_combinedAreaFeatureId;
            id = (int64_t((id >> 32) + 1) << 32) | uint32_t(id);
        }
    }
}

void NavteqTown::AddAddresses()
{
    using P = GDFBuilder;
    NavteqLayer nt(m_b);
    // The administrative areas have no faces: they are drawn nowhere.
    const auto area = [&](int32_t featureClass, const std::string& code, const std::string& name) {
        return m_b.Area(featureClass, {}, {nt.Code(code), nt.OfficialName(name, "GER")});
    };
    const auto muenchen = area(1119, "9162000", "Muenchen");
    const auto state = nt.Complex(1112, "09", "Bayern", {P::Part(muenchen)});
    // Goes to the builder directly because the country needs a third attribute, the "+U" unit,
    // which NavteqLayer::Complex has no parameter for.
    m_b.Complex(1111, {P::Part(state)},
                {nt.Code("276"), nt.OfficialName("Deutschland", "GER"), nt.Run({NavteqLayer::Text("+U", "KPH")})},
                "DEU");
    const auto stadt = area(3110, "9162000001", "Muenchen Stadt");
    nt.Relate(1007, P::Part(stadt), P::Part(muenchen));
    const auto district = m_b.Area(3136, {}, {nt.Run({nt.Name("PS", "80331", "")}), nt.Code("80331")});
    nt.Relate(1009, P::Part(muenchen), P::Part(district));
    nt.Relate(1018, P::Part(stadt), P::Part(district));
    // AddPlacesAndPois later ties its named area and POIs to these references and reuses the code
    // and name, so they must be set whichever country is built.
    m_builtUp = stadt;
    m_order8 = muenchen;
    m_placeCode = "9162000";
    m_placeName = "Muenchen";
    // Every road, the ferry included, belongs to the town and the postal district. Only the three
    // roads along y 1500 also lie in the built-up area.
    for (const Road& road : m_roads) {
        nt.Relate(1001, P::Part(road.line), P::Part(muenchen));
        nt.Relate(1019, P::Part(road.line), P::Part(district));
        if (road.name == "ab" || road.name == "bc" || road.name == "ce")
            nt.Relate(1011, P::Part(road.line), P::Part(stadt));
    }
    AddHouseNumbersAndSign();
}

// Differs from the German version in having two postal districts, so each road must be given one,
// and the choice is kept for PostalCodeOf.
void NavteqTown::AddDutchAddresses()
{
    using P = GDFBuilder;
    NavteqLayer nt(m_b);
    const auto area = [&](int32_t featureClass, const std::string& code, const std::string& name) {
        return m_b.Area(featureClass, {}, {nt.Code(code), nt.OfficialName(name, "DUT")});
    };
    const auto amsterdam = area(1119, "0363", "Amsterdam");
    const auto province = nt.Complex(1112, "27", "Noord-Holland", {P::Part(amsterdam)});
    m_b.Complex(1111, {P::Part(province)},
                {nt.Code("528"), nt.OfficialName("Nederland", "DUT"), nt.Run({NavteqLayer::Text("+U", "KPH")})},
                "NLD");
    const auto centrum = area(3110, "0363001", "Amsterdam Centrum");
    nt.Relate(1007, P::Part(centrum), P::Part(amsterdam));
    std::map<std::string, dbReference<DbAreaFeature>> districts;
    for (const char* code : {"1012", "1013"}) {
        districts[code] = m_b.Area(3136, {}, {nt.Run({nt.Name("PS", code, "")}), nt.Code(code)});
        nt.Relate(1009, P::Part(amsterdam), P::Part(districts[code]));
    }
    // Only district 1012 is tied to the built-up area; 1013 is linked to the municipality alone.
    nt.Relate(1018, P::Part(centrum), P::Part(districts["1012"]));
    m_builtUp = centrum;
    m_order8 = amsterdam;
    m_placeCode = "0363";
    m_placeName = "Amsterdam";
    for (const Road& road : m_roads) {
        const bool centre = road.name == "ab" || road.name == "bc" || road.name == "ce";
        // The whole chain of || is the condition of the ?: operator. So ab, bc, ce, bs and cq get
        // 1012, and the rest, such as bm, get 1013. Note that bs and cq share the district of the
        // centre without getting the 1011 link below.
        const std::string zip = centre || road.name == "bs" || road.name == "cq" ? "1012" : "1013";
        m_postalCodes[road.name] = zip;
        nt.Relate(1001, P::Part(road.line), P::Part(amsterdam));
        nt.Relate(1019, P::Part(road.line), P::Part(districts[zip]));
        if (centre)
            nt.Relate(1011, P::Part(road.line), P::Part(centrum));
    }
    AddHouseNumbersAndSign();
}

void NavteqTown::AddHouseNumbersAndSign()
{
    using P = GDFBuilder;
    NavteqLayer nt(m_b);
    // Left numbers run 1 to 9 with "O" and right ones 2 to 10 with "E"; range ends and parity
    // texts have to agree on each side.
    m_b.EditLine(RoadNamed("ab").line)
        .m_segAttributeList.push_back(nt.Run({NavteqLayer::Text("@A", "B"), NavteqLayer::Text("LS", "1"),
                                              NavteqLayer::Text("LE", "9"), NavteqLayer::Text("@L", "O"),
                                              NavteqLayer::Text("@8", "N"), NavteqLayer::Text("RS", "2"),
                                              NavteqLayer::Text("RE", "10"), NavteqLayer::Text("@R", "E"),
                                              NavteqLayer::Text("@9", "N")}));
    // The sign relationship has two parts, ce and then bc, and names no junction. That is why it
    // does not use Relate, which always puts a junction in the middle.
    m_b.Relationship(2128, {P::Part(RoadNamed("ce").line), P::Part(RoadNamed("bc").line)},
                     {nt.Run({nt.Name("ON", SignText(), m_language), NavteqLayer::Text("@S", "T")})});
}

// Codes are recorded only by AddDutchAddresses, so the German town gives an empty string for every
// road, just like an unknown name does.
std::string NavteqTown::PostalCodeOf(const std::string& road) const
{
    const auto it = m_postalCodes.find(road);
    return it == m_postalCodes.end() ? std::string() : it->second;
}

// The degrees can be checked by multiplying: 0.0135 gives about 1,499 for y and 0.0100 about 1,110
// for x, which is next to bc, while 0.0250 gives x 2,775 on ce. The last entry has the coordinates
// of the first, so only the district digits tell the two apart. The list is a static local, so the
// returned reference stays valid.
const std::vector<NavteqTown::ExtendedZip>& NavteqTown::DutchExtendedZips()
{
    // A degree is about 111,000 units near the equator, where the town lies: two codes on the
    // roads of district 1012 (y 1500), one on those of 1013 (y 2000 to 2500), one of 1012 far
    // from the town, and one whose district the town does not have.
    static const std::vector<ExtendedZip> zips = {{"1012 AB", 0.0100, 0.0135, "1012"},
                                                  {"1012 LG", 0.0250, 0.0135, "1012"},
                                                  {"1013 CD", 0.0100, 0.0200, "1013"},
                                                  {"1012 XZ", 0.5000, 0.5000, "1012"},
                                                  {"2011 HL", 0.0100, 0.0135, ""}};
    return zips;
}

// The texts must match names written elsewhere: "Damweg" is the street of ad and dn, "Amsterdam"
// the place name, and "bc" a road named after its key. The last one is flagged as not used and
// ends up as "N" in the phoneme file.
const std::vector<NavteqTown::Phoneme>& NavteqTown::DutchPhonemes()
{
    static const std::vector<Phoneme> phonemes = {{"Damweg", "\"dAm.wEx", true},
                                                  {"Haarlem", "\"har.lEm", true},
                                                  {"Amsterdam", "Am.st@r.\"dAm", true},
                                                  {"bc", "be:.se:", false}};
    return phonemes;
}

// Call it once on a finished town. Every call writes another named area and appends three more
// entries to m_pois.
void NavteqTown::AddPlacesAndPois()
{
    using P = GDFBuilder;
    NavteqLayer nt(m_b);
    // The named area repeats the code and name of the order-8 area and is linked to it by 1009.
    // Among the roads only bs is related to it directly.
    const auto named = m_b.Area(3120, {}, {nt.Code(m_placeCode), nt.OfficialName(m_placeName, m_language)});
    nt.Relate(1009, P::Part(named), P::Part(m_order8));
    nt.Relate(1019, P::Part(RoadNamed("bs").line), P::Part(named));
    struct Use {
        uint16_t code;
        DbFeaturePart part;
        bool secondary;
    };
    // The chain number goes into the map as "%C" but is not kept in the Poi entry. The type is the
    // reverse: it is recorded as an expectation and never written to the map.
    const auto poi = [&](const std::string& name, int32_t featureClass, int32_t chain, uint16_t type, int32_t x,
                         int32_t y, const std::string& road, const std::vector<Use>& uses) {
        const auto point = m_b.Point(featureClass, {m_b.Node(x, y)},
                                     {nt.Run({nt.Name("ON", name, m_language), NavteqLayer::Int("%C", chain)})});
        m_b.EditPoint(point).m_exportZone = 1;
        m_b.Relationship(1022, {P::Part(RoadNamed(road).line), P::Part(point)});
        // A secondary use differs from a primary one only by the extra "&V" attribute with value 1
        // on its relationship.
        for (const Use& u : uses)
            m_b.Relationship(u.code, {u.part, P::Part(point)},
                             u.secondary ? std::vector<dbReference<DbSegmentedAttribute>>{nt.Run({NavteqLayer::Int("&V", 1)})}
                                         : std::vector<dbReference<DbSegmentedAttribute>>{});
        DbXYZ at;
        at.m_x = x;
        at.m_y = y;
        m_pois.push_back(Poi{name, featureClass, type, at, point, road});
    };
    // Each POI sits beside the middle of its road, ten units off the line at y 1500: at 1510 for
    // bc and ce, at 1490 for ab.
    poi("ARAL", 7311, 6, 1001, 1500, 1510, "bc", {{1016, P::Part(m_builtUp), false}});
    // The one POI with two uses: a primary link to the built-up area and a secondary one to the
    // named area.
    poi("HOTEL", 7314, 973, 1202, 500, 1490, "ab",
        {{1016, P::Part(m_builtUp), false}, {1006, P::Part(named), true}});
    // Tied to the order-8 area by 9906 and to no built-up area, unlike the two above.
    poi("MCDONALD'S", 7315, 0, 1500, 2500, 1510, "ce", {{9906, P::Part(m_order8), false}});
}

// A misspelt name throws instead of returning a default. The reference points into m_roads, to
// which Add appends, so use it at once and do not keep it across an Add.
const NavteqTown::Road& NavteqTown::RoadNamed(const std::string& name) const
{
    for (const Road& r : m_roads)
        if (r.name == name)
            return r;
    throw std::runtime_error("NavteqTown: no road " + name);
}

// Roads without lane data give (0, 0), and so does an unknown name; nothing is thrown here. Only
// bc, ce and cq have entries.
std::pair<uint16_t, uint16_t> NavteqTown::LaneMasks(const std::string& road) const
{
    auto it = m_masks.find(road);
    return it == m_masks.end() ? std::pair<uint16_t, uint16_t>(0, 0) : it->second;
}

DbXYZ NavteqTown::At(const std::string& junction) const
{
    return m_positions.at(junction);
}

// Stores point, node and position under one name. Using a name twice would replace the three
// entries while the first point stays in the map.
dbReference<DbPointFeature> NavteqTown::Junction(const std::string& name, int32_t x, int32_t y)
{
    const dbReference<DbNewNode> n = m_b.Node(x, y);
    const dbReference<DbPointFeature> p = m_b.Point(4120, {n});
    m_b.EditPoint(p).m_exportZone = 1;
    m_points[name] = p;
    m_nodes[name] = n;
    DbXYZ xyz;
    xyz.m_x = x;
    xyz.m_y = y;
    m_positions[name] = xyz;
    return p;
}

// Builds the edge from the stored nodes and the line from the stored points, so both ends must
// exist. The returned reference lets the constructor override single defaults, such as the lane
// category of dn, directly after the call.
DbLineFeature& NavteqTown::Add(const std::string& name, const std::string& from, const std::string& to, uint8_t fc,
                               int32_t featureClass, const std::string& street)
{
    const dbReference<DbEdge> e = m_b.Edge(m_nodes.at(from), m_nodes.at(to));
    NavteqLayer nt(m_b);
    const dbReference<DbLineFeature> line = m_b.Line(featureClass, {{e, 0}}, m_points.at(from), m_points.at(to),
                                                     {nt.Run({nt.Name("ON", street.empty() ? name : street, m_language)})});
    m_roads.push_back(Road{name, from, to, fc, line});
    DbLineFeature& l = m_b.EditLine(line);
    DbGeneralAttributes& g = l.m_generalAttributes;
    g.m_functionalRoadClass = fc;
    g.m_formOfWay = 3;
    g.m_speedCategory = 3;
    g.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
    l.m_isoCountryCode = m_iso;
    l.m_exportZone = 1;
    return l;
}

// Part order is driving order: incoming road, junction, outgoing road. Relate(2103, "bm", "M",
// "mt") therefore concerns the turn from bm into mt.
dbReference<DbRelationship> NavteqTown::Relate(uint16_t code, const std::string& from, const std::string& via,
                                               const std::string& to,
                                               const std::vector<dbReference<DbSegmentedAttribute>>& attributes)
{
    using P = GDFBuilder;
    return m_b.Relationship(
        code, {P::Part(RoadNamed(from).line), P::Part(m_points.at(via)), P::Part(RoadNamed(to).line)}, attributes);
}

// The grid itself comes from the TeleAtlas writer; the callback only replaces the road class and
// speed category on the line it is handed.
void WriteNavteqGrid(GDFBuilder& b, int32_t n, int32_t spacing, int32_t x0, int32_t y0)
{
    WriteTeleAtlasGrid(b, n, spacing, x0, y0, [](DbLineFeature& line) {
        line.m_generalAttributes.m_functionalRoadClass = 4;
        line.m_generalAttributes.m_speedCategory = 3;
    });
}

// One line per code, longitude before latitude, for example "0;1012 AB;0.0100;0.0135". The
// district is not written, so the entry without one looks like the others. Text longer than the
// 128-byte buffer would be cut by snprintf, losing its line end.
std::string NavteqTown::DutchPostalCodeFile()
{
    std::string text;
    char line[128];
    for (const ExtendedZip& z : DutchExtendedZips()) {
        std::snprintf(line, sizeof line, "0;%s;%.4f;%.4f\n", z.code.c_str(), z.longitude, z.latitude);
        text += line;
    }
    return text;
}

// Tab-separated rows between a heading and a closing "99" line. Ids start at 1 because the counter
// is raised before use, so the first row begins with 1, 0 and Damweg.
std::string NavteqTown::DutchPhonemeFile()
{
    std::string text = "ID\tSOURCE\tNAME\tPHONEME\tLANGUAGE\tUSE\n";
    int id = 0;
    for (const Phoneme& p : DutchPhonemes())
        text += std::to_string(++id) + "\t0\t" + p.text + "\t" + p.phoneme + "\tDUT\t" + (p.used ? "Y" : "N") + "\n";
    return text + "99\n";
}

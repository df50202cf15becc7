// The Navteq geocoding import end to end on builder data: routing, then geocoding, through the
// Navteq handler factory; the address dump against the tree drawn here.

#include "tests/navteq_geocoding/NavteqGeocodingTest.h"

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "tests/gdf_builder/NavteqTown.h"
#include "tests/teleatlas_pois/PoiDump.h"

namespace {

// The Navteq town (tests/gdf_builder/NavteqTown.h): every road in Muenchen and its postal district
// 80331, ab, bc and ce also in the built-up area Muenchen Stadt, whose centre point (added here)
// carries its name and population (the order-8 area Muenchen has no centre of its own). The
// motorway ab has its exit information as additional info, and house numbers; the sign on bc
// pointing to ce lies against bc's edge: searched backwards, the edge reaches ce at once from C
// and only round the town from B. The ferry gets no streets.
const char* const kNavteqTown =
    "worlds 1\n"
    "country [\"Deutschland\"/1/49] hierarchy 276 cluster -\n"
    "  area [\"Bayern\"/2/49] hierarchy 276;09 cluster 0\n"
    "    order8 [\"Muenchen\"/1/49] hierarchy 276;09;9162000 cluster 1000 zone 1 rect (0,1000)-(3000,2500) centre -\n"
    "      unit 80331 rect (0,1000)-(2000,2500) clusters [1/100 2/100 3/100 4/100]\n"
    "        street \"Dammweg\" edges [L3(0,1500)-(1000,2500)] ids 7/0\n"
    "        street \"bm\" edges [L1(1000,1500)-(1000,2000)] ids 2/0\n"
    "        street \"bs\" edges [L2(1000,1000)-(1000,1500)] ids 5/0\n"
    "        street \"cq\" edges [L2(2000,1500)-(2000,2000)] ids 6/0\n"
    "        street \"mn\" edges [L1(1000,2000)-(1000,2500)] ids 3/0\n"
    "        street \"mt\" edges [L4(1000,2000)-(1600,2000)] ids 8/0\n"
    "      area [\"Muenchen Stadt\"/1/49] hierarchy 276;09;9162000;9162000001 cluster 1000 centre (1500,1600) population 1200000\n"
    "        unit 80331 rect (0,1500)-(3000,1500) clusters [0/100 2/100]\n"
    "          street \"ab\" edges [(0,1500)-(1000,1500)] ids 0/0\n"
    "          street \"bc\" edges [(1000,1500)-(2000,1500)] ids 1/0\n"
    "          street \"ce\" edges [L2(2000,1500)-(3000,1500)] ids 4/0\n"
    "edge (0,1500)-(1000,1500) official [\"ab\"/1/49] alternate [] info [\"Kreuz Dammweg\"/1/49] route [] exit - streets [ab@80331] units [] houses [L1-9 R2-10]\n"
    "edge (1000,1500)-(2000,1500) official [\"bc\"/1/49] alternate [] info [] route [] exit - streets [bc@80331] units [] houses [] signs [\"Erding\"/1/49:o1]\n"
    "edge L1(1000,1500)-(1000,2000) official [\"bm\"/1/49] alternate [] info [] route [] exit - streets [bm@80331] units [] houses []\n"
    "edge L1(1000,2000)-(1000,2500) official [\"mn\"/1/49] alternate [] info [] route [] exit - streets [mn@80331] units [] houses []\n"
    "edge L2(1000,1000)-(1000,1500) official [\"bs\"/1/49] alternate [] info [] route [] exit - streets [bs@80331] units [] houses []\n"
    "edge L2(2000,1500)-(2000,2000) official [\"cq\"/1/49] alternate [] info [] route [] exit - streets [cq@80331] units [] houses []\n"
    "edge L2(2000,1500)-(3000,1500) official [\"ce\"/1/49] alternate [] info [] route [] exit - streets [ce@80331] units [] houses []\n"
    "edge L3(0,1500)-(1000,2500) official [\"Dammweg\"/1/49] alternate [] info [] route [] exit - streets [Dammweg@80331] units [] houses []\n"
    "edge L4(1000,2000)-(1600,2000) official [\"mt\"/1/49] alternate [] info [] route [] exit - streets [mt@80331] units [] houses []\n"
    "edge L4(1000,2500)-(1800,2500) official [\"nf\"/1/49] alternate [] info [] route [] exit - streets [] units [] houses []\n"
    "admincluster 0 order8 0 alternative 0 members [276;09]\n"
    "admincluster 1000 order8 1 alternative 0 members [276;09;9162000 276;09;9162000;9162000001]\n";

TEST_F(NavteqGeocodingTest, NavteqTown)
{
    NavteqTown town(b);
    const auto centre = b.Point(7379, {b.Node(1500, 1600)},
                                {nt.Run({nt.Name("ON", "Muenchen Stadt", "GER"), NavteqLayer::Int("$P", 1200000)})});
    nt.Relate(1016, GDFBuilder::Part(town.AddressBuiltUp()), GDFBuilder::Part(centre));
    AllLog log;
    Asserts asserts;
    Import();
    ASSERT_TRUE(ok);
    EXPECT_EQ(Dump(), kNavteqTown);
    EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
    EXPECT_TRUE(log.Contains("Country created: [276] Deutschland"));
    EXPECT_TRUE(log.Contains("Administrative(3) created: [276 09 9162000 9162000001] Muenchen Stadt"));
    EXPECT_TRUE(log.Contains("PostProcessing Country:Deutschland"));
    EXPECT_TRUE(log.Contains("Geocoding Finished!"));
    // The one centre, reached through 1016; no estimate.
    const std::vector<std::string> distribution = log.StartingWith("m_cityCentreDistribution: ");
    ASSERT_EQ(distribution.size(), 1u);
    EXPECT_NE(distribution[0].find("(10169:1)"), std::string::npos) << distribution[0];
    EXPECT_NE(distribution[0].find("(101601:1)"), std::string::npos) << distribution[0];
    EXPECT_EQ(distribution[0].find("10168"), std::string::npos) << distribution[0];
    dbCursor<DbCountry> countries;
    ASSERT_EQ(countries.select(), 1);
    EXPECT_EQ(countries->m_countryCode, 49);
    EXPECT_EQ(countries->m_speedLimitUnit, 0);
    EXPECT_FALSE(countries->m_builtUpAreCities);
    EXPECT_TRUE(countries->m_streetIndexOnOrder8);
}

// The road values of a two-way street of class 4.
void StreetValues(DbLineFeature& l)
{
    l.m_generalAttributes.m_functionalRoadClass = 4;
    l.m_generalAttributes.m_formOfWay = 3;
    l.m_generalAttributes.m_speedCategory = 3;
    l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
    l.m_exportZone = 1;
}

DbAdministrative AdministrativeOf(const std::string& hierarchy)
{
    dbCursor<DbAdministrative> c;
    DbAdministrative out;
    EXPECT_EQ(c.select(dbQuery("m_officialCodeHierarchy=", hierarchy)), 1) << hierarchy;
    if (c.get() != nullptr)
        out = *c.get();
    return out;
}

// A two-way street of class 4 in the areas (each by the relationship its class asks for).
dbReference<DbLineFeature> Street(GDFBuilder& b, NavteqLayer& nt, const std::string& iso, const std::string& name,
                                  const std::vector<dbReference<DbAreaFeature>>& areas,
                                  std::vector<DbSegAttributeField> more = {})
{
    std::vector<dbReference<DbSegmentedAttribute>> attributes = {nt.OfficialName(name, iso == "GBR" ? "ENG" : "GER")};
    if (!more.empty())
        attributes.push_back(nt.Run(more));
    const dbReference<DbLineFeature> line = nt.Road(iso, areas, attributes);
    StreetValues(b.EditLine(line));
    return line;
}

dbReference<DbPointFeature> Centre(GDFBuilder& b, NavteqLayer& nt, int32_t x, int32_t y, const std::string& name,
                                   int32_t population, bool capital = false)
{
    std::vector<DbSegAttributeField> fields = {nt.Name("ON", name, "ENG"), NavteqLayer::Int("$P", population)};
    if (capital) {
        fields.push_back(NavteqLayer::Int("$T", 1));
        fields.push_back(NavteqLayer::Int("12", 0));
    }
    return b.Point(7379, {b.Node(x, y)}, {nt.Run(fields)});
}

// The German scenario (NavteqLayer::MakeGerman) with three streets:
//  - Marienplatz in Muenchen Stadt (postal district 80802), whose one centre point is named
//    "Muenchen": Muenchen Stadt takes it as its first candidate (population 0), and its parent
//    order-8 area Muenchen takes it as its own named centre, with the population;
//  - Schwabinger Strasse in the named area Schwabing (80801): a level-1 unit, so its area is
//    anonymous and the unit is listed by Schwabing's own administrative, an alternative area;
//    house numbers 1-9 and 2-10 mixed; a phoneme;
//  - Garchinger Weg in Garching (no district), which has no centre point: an estimated centre,
//    not valid.
const char* const kGerman =
    "worlds 1\n"
    "country [\"Deutschland\"/2/49] hierarchy 276 cluster -\n"
    "  area [\"Bayern\"/2/49] hierarchy 276;09 cluster 0\n"
    "    alternative [\"Schwabing\"/1/49] hierarchy 276;09;-2147483643 cluster 1001 zone 1 rect (3000,5000)-(3500,5000)\n"
    "      unit 80801 rect (3000,5000)-(3500,5000) clusters [4/100] alternatives [276;09;-2147483643]\n"
    "        street \"Schwabinger Strasse\" edges [L4(3000,5000)-(3500,5000)] ids 1/0\n"
    "    order8 [\"Muenchen\"/1/49] hierarchy 276;09;9162000 cluster 1000 zone 1 rect (2000,5000)-(4500,5000) centre (500,500) population 1500000\n"
    "      area [\"Muenchen Stadt\"/1/49] hierarchy 276;09;9162000;9162000001 cluster 1000 centre (500,500)\n"
    "        unit 80802 rect (2000,5000)-(2500,5000) clusters [4/100]\n"
    "          street \"Marienplatz\" edges [L4(2000,5000)-(2500,5000)] ids 0/0\n"
    "        area [\"Schwabing\"/1/49] hierarchy 276;09;9162000;9162000001;-2147483643 cluster 1000 anonymous\n"
    "          unit 80801 rect (3000,5000)-(3500,5000) clusters [4/100] alternatives [276;09;-2147483643]\n"
    "            street \"Schwabinger Strasse\" edges [L4(3000,5000)-(3500,5000)] ids 1/0\n"
    "      area [\"Garching\"/1/49] hierarchy 276;09;9162000;9184119001 cluster 1000\n"
    "        unit  rect (4000,5000)-(4500,5000) clusters [4/100]\n"
    "          street \"Garchinger Weg\" edges [L4(4000,5000)-(4500,5000)] ids 2/0\n"
    "edge L4(1000,5000)-(1500,5000) official [\"Leopoldstrasse\"/1/49] alternate [] info [] route [] exit - streets [] units [] houses []\n"
    "edge L4(2000,5000)-(2500,5000) official [\"Marienplatz\"/1/49] alternate [] info [] route [] exit - streets [Marienplatz@80802] units [] houses []\n"
    "edge L4(3000,5000)-(3500,5000) official [\"Schwabinger Strasse\"/1/49~\"S v a: b I N 6\"] alternate [] info [] route [] exit - streets [Schwabinger Strasse@80801] units [] houses [L1-9 Rm2-10]\n"
    "edge L4(4000,5000)-(4500,5000) official [\"Garchinger Weg\"/1/49] alternate [] info [] route [] exit - streets [Garchinger Weg@] units [] houses []\n"
    "admincluster 0 order8 0 alternative 0 members [276;09]\n"
    "admincluster 1000 order8 1 alternative 0 members [276;09;9162000 276;09;9162000;9162000001 276;09;9162000;9162000001;-2147483643 276;09;9162000;9184119001]\n"
    "admincluster 1001 order8 0 alternative 1 members [276;09;-2147483643]\n";

TEST_F(NavteqGeocodingTest, GermanScenario)
{
    const NavteqLayer::German de = nt.MakeGerman();
    b.EditComplex(de.country).m_segAttributeList.push_back(nt.Run({NavteqLayer::Text("+U", "KPH")}));
    StreetValues(b.EditLine(de.leopoldstrasse));
    nt.Relate(1016, GDFBuilder::Part(de.muenchenStadt), GDFBuilder::Part(Centre(b, nt, 500, 500, "Muenchen", 1500000)));
    Street(b, nt, "DEU", "Marienplatz", {de.muenchen, de.muenchenStadt, de.district80802});
    Street(b, nt, "DEU", "Schwabinger Strasse", {de.muenchen, de.muenchenStadt, de.schwabing, de.district80801},
           {NavteqLayer::Text("@A", "B"), NavteqLayer::Text("LS", "1"), NavteqLayer::Text("LE", "9"),
            NavteqLayer::Text("@L", "O"), NavteqLayer::Text("RS", "2"), NavteqLayer::Text("RE", "10"),
            NavteqLayer::Text("@R", "M")});
    Street(b, nt, "DEU", "Garchinger Weg", {de.muenchen, de.garching});
    VyArray<VyString> files;
    files.Add(VyString(File("de.txt", "h\n1\tx\tSchwabinger Strasse\tS v a: b I N 6\tGER\tY\n").c_str()));
    settings.SetPhonemFiles(49, files);
    settings.phonemes = true;
    AllLog log;
    Asserts asserts;
    Import();
    ASSERT_TRUE(ok);
    EXPECT_EQ(Dump(), kGerman);
    EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
    // Garching's estimate: the middle of Garchinger Weg, not valid.
    const DbAdministrative garching = AdministrativeOf("276;09;9162000;9184119001");
    EXPECT_EQ(garching.m_cityCenter, DbCoord(4250, 5000));
    EXPECT_FALSE(garching.m_cityCenterValid);
    EXPECT_TRUE(log.Contains("Area without 7379 city centre: id(" + std::to_string(de.garching.getOid()) +
                             "), fc(3110)"));
    EXPECT_FALSE(log.HasPrefix("Unable to calc city centre"));
    EXPECT_TRUE(log.Contains("Number of Alternative Admins: 1"));
    EXPECT_TRUE(log.Contains("1 Phonem Data of 2 assigned"));
}

// The British scenario (NavteqLayer::MakeBritish) with a London of its own (LONDON, an order-8
// area of Greater London in a second GBR country complex, with the built-up area Westminster):
//   P(0,8000) --High Street-- Q(1000,8000) --Banbury Road-- R(2000,8000)     (Oxford City, Oxford)
//   Whitehall (Westminster, LONDON), elsewhere
// Westminster's and Oxford City's centre points carry the names of their parents and are
// capitals: both parents take the centres, only LONDON the capital flag. A sign on High Street
// points to Banbury Road (against High Street's edge: searched backwards, only the way from Q
// reaches it): the route number A40 with its compass text "North", the exit 7 and "Oxford" (once;
// one field: text type 0). A sign on Banbury Road points back to High Street (along its edge).
// The British postal-code files give three extended zips.
const char* const kBritish =
    "worlds 1\n"
    "country [\"Great Britain\"/2/44] hierarchy 9999 cluster -\n"
    "  area [\"England\"/2/44] hierarchy 9999;E92 cluster 0\n"
    "    area [\"Oxfordshire\"/2/44] hierarchy 9999;E92;E10 cluster 0\n"
    "      order8 [\"Oxford\"/2/44] hierarchy 9999;E92;E10;E07000178 cluster 1001 zone 1 rect (0,8000)-(2000,8000) centre (300,300) population 150000\n"
    "        area [\"Oxford City\"/2/44] hierarchy 9999;E92;E10;E07000178;E07000178001 cluster 1001 centre (300,300)\n"
    "          unit  rect (0,8000)-(2000,8000) clusters [4/100]\n"
    "            street \"Banbury Road\" edges [L4(1000,8000)-(2000,8000)] ids 2/0\n"
    "            street \"High Street\" edges [L4(0,8000)-(1000,8000)] ids 1/0\n"
    "  area [\"Metropolis\"/2/44] hierarchy 9999;E93 cluster 0\n"
    "    area [\"Greater London\"/2/44] hierarchy 9999;E93;E12 cluster 0\n"
    "      order8 [\"LONDON\"/2/44] hierarchy 9999;E93;E12;E09000001 cluster 1000 zone 1 rect (1000,5000)-(1500,5000) centre (700,700) population 7000000 capital\n"
    "        area [\"Westminster\"/2/44] hierarchy 9999;E93;E12;E09000001;E09000001001 cluster 1000 centre (700,700)\n"
    "          unit  rect (1000,5000)-(1500,5000) clusters [4/100]\n"
    "            street \"Whitehall\" edges [L4(1000,5000)-(1500,5000)] ids 0/0\n"
    "edge L4(0,8000)-(1000,8000) official [\"High Street\"/2/44] alternate [] info [] route [] exit - streets [High Street@] units [] houses [] signs [\"A40\"/2/44:r0 \"North\"/2/44:c0 \"7\"/2/44:e0 \"Oxford\"/2/44:o0]\n"
    "edge L4(1000,5000)-(1500,5000) official [\"Whitehall\"/2/44] alternate [] info [] route [] exit - streets [Whitehall@] units [] houses []\n"
    "edge L4(1000,8000)-(2000,8000) official [\"Banbury Road\"/2/44] alternate [] info [] route [] exit - streets [Banbury Road@] units [] houses [] signs [\"City Centre\"/2/44:do1]\n"
    "admincluster 0 order8 0 alternative 0 members [9999;E92 9999;E92;E10 9999;E93 9999;E93;E12]\n"
    "admincluster 1000 order8 1 alternative 0 members [9999;E93;E12;E09000001 9999;E93;E12;E09000001;E09000001001]\n"
    "admincluster 1001 order8 1 alternative 0 members [9999;E92;E10;E07000178 9999;E92;E10;E07000178;E07000178001]\n"
    "extzip 44 \"BT1 1AA\" (-659386,7276467)\n"
    "extzip 44 \"OX1 2JD\" (-138994,6747489)\n"
    "extzip 44 \"SW1A 2AA\" (-13343,6702710)\n";

TEST_F(NavteqGeocodingTest, BritishScenario)
{
    using P = GDFBuilder;
    const NavteqLayer::British gb = nt.MakeBritish();
    const auto london = nt.Area(1119, "E09000001", "LONDON");
    const auto greater = nt.Complex(1112, "E12", "Greater London", {P::Part(london)});
    nt.Complex(1111, "E93", "Metropolis", {P::Part(greater)}, "GBR");
    const auto westminster = nt.Area(3110, "E09000001001", "Westminster");
    nt.Relate(1007, P::Part(westminster), P::Part(london));
    nt.Relate(1016, P::Part(westminster), P::Part(Centre(b, nt, 700, 700, "LONDON", 7000000, true)));
    nt.Relate(1016, P::Part(gb.oxfordCity), P::Part(Centre(b, nt, 300, 300, "Oxford", 150000, true)));
    Street(b, nt, "GBR", "Whitehall", {london, westminster});

    const auto p = b.Node(0, 8000), q = b.Node(1000, 8000), r = b.Node(2000, 8000);
    const auto pp = b.Point(4120, {p}), pq = b.Point(4120, {q}), pr = b.Point(4120, {r});
    const auto road = [&](const char* name, const dbReference<DbNewNode>& from, const dbReference<DbNewNode>& to,
                          const dbReference<DbPointFeature>& a, const dbReference<DbPointFeature>& z) {
        const auto line = b.Line(4110, {{b.Edge(from, to), 0}}, a, z, {nt.OfficialName(name)});
        StreetValues(b.EditLine(line));
        b.EditLine(line).m_isoCountryCode = "GBR";
        for (const auto& area : {gb.oxford, gb.oxfordCity})
            nt.Relate(b.EditArea(area).m_featureClassCode == 1119 ? 1001 : 1011, P::Part(line), P::Part(area));
        return line;
    };
    const auto high = road("High Street", p, q, pp, pq);
    const auto banbury = road("Banbury Road", q, r, pq, pr);
    b.Relationship(2128, {P::Part(banbury), P::Part(high)},
                   {nt.Run({nt.Name("&R", "A40", "ENG"), NavteqLayer::Int("@7", 3), NavteqLayer::Text("@F", "ENGNorth")}),
                    nt.Run({nt.Name("@X", "7", "ENG")}), nt.Run({nt.Name("ON", "Oxford", "ENG")}),
                    nt.Run({nt.Name("ON", "Oxford", "ENG"), NavteqLayer::Text("@S", "T")}),
                    nt.Run({nt.Name("4X", "not a sign", "ENG")})});
    b.Relationship(2128, {P::Part(high), P::Part(banbury)},
                   {nt.Run({nt.Name("ON", "City Centre", "ENG"), NavteqLayer::Text("@S", "T")})});

    settings.use_postal_codes_UK = true;
    settings.m_postalCodeFileUK = MrString::FromUtf8(File("gb.txt", "0;OX1 2JD;-1.25;51.75\n0;SW1A 2AA;-0.12;51.5\n"));
    settings.m_postalCodeFileNI = MrString::FromUtf8(File("ni.txt", "0;BT1 1AA;-5.93;54.6\n"));
    AllLog log;
    Asserts asserts;
    Import();
    ASSERT_TRUE(ok);
    EXPECT_EQ(Dump(), kBritish);
    EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
    EXPECT_TRUE(log.Contains("Country created: [9999] Great Britain"));
    EXPECT_EQ(log.Count("Capital of country found."), 2);
    dbCursor<DbCountry> countries;
    ASSERT_EQ(countries.select(), 1);
    EXPECT_EQ(countries->m_countryCode, 44);
    EXPECT_EQ(countries->m_speedLimitUnit, 1);
}

// POI point features of the scenarios: the class, the name ("ON"), the chain number ("%C") and
// the relationships (code, part, "&V" 1).
struct ScenarioUse {
    uint16_t code;
    DbFeaturePart part;
    bool secondary = false;
};
void ScenarioPoi(GDFBuilder& b, NavteqLayer& nt, int32_t featureClass, int32_t x, int32_t y, const std::string& name,
                 int32_t chain, const std::vector<ScenarioUse>& uses)
{
    const auto p = b.Point(featureClass, {b.Node(x, y)}, {nt.Run({nt.Name("ON", name), NavteqLayer::Int("%C", chain)})});
    b.EditPoint(p).m_exportZone = 1;
    for (const ScenarioUse& u : uses) {
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        if (u.secondary)
            attributes.push_back(nt.Run({NavteqLayer::Int("&V", 1)}));
        b.Relationship(u.code, {u.part, GDFBuilder::Part(p)}, attributes);
    }
}

std::string PoiDump()
{
    std::ostringstream out;
    DumpPoiTable(out);
    return out.str();
}

// The German scenario with the places of NavteqLayer::AddGermanPlaces, POIs, and two streets of
// one name in Muenchen:
//  - Freising (order-8) merges into the named area Freising's administrative (276;09;-2138305524),
//    which takes its units (Domberg's and Hauptstrasse's) and its centre; Freising becomes
//    anonymous;
//  - the built-up area Haar merges alone into the named area Haar's administrative
//    (276;09;-2147483641); Muenchen stays visible;
//  - the two Bahnhofstrassen (Muenchen Stadt and Garching, not connected) get minor ids 1 and 0;
//  - POIs: ARAL on Marienplatz only (no administrative); HOTEL HAAR in the built-up area Haar (its
//    built-up administrative joins as a virtual POI); BURGER KING in Muenchen Stadt and, by "&V",
//    in Freising's named area (a virtual POI there).
const char* const kGermanPlaces =
    "worlds 1\n"
    "country [\"Deutschland\"/2/49] hierarchy 276 cluster -\n"
    "  area [\"Bayern\"/2/49] hierarchy 276;09 cluster 0\n"
    "    alternative [\"Freising\"/1/49] hierarchy 276;09;-2138305524 cluster 1002 zone 1 rect (3000,5000)-(4500,5000) centre (600,600) population 45000\n"
    "      unit  rect (3000,5000)-(3500,5000) clusters [4/100] alternatives [276;09;-2138305524]\n"
    "        street \"Domberg\" edges [L4(3000,5000)-(3500,5000)] ids 1/0\n"
    "      unit  rect (4000,5000)-(4500,5000) clusters [4/100] alternatives [276;09;-2138305524]\n"
    "        street \"Hauptstrasse\" edges [L4(4000,5000)-(4500,5000)] ids 2/0\n"
    "    alternative [\"Haar\"/1/49] hierarchy 276;09;-2147483641 cluster 1003 zone 1 rect (5000,5000)-(5500,5000)\n"
    "      unit  rect (5000,5000)-(5500,5000) clusters [4/100] alternatives [276;09;-2147483641]\n"
    "        street \"Haarer Strasse\" edges [L4(5000,5000)-(5500,5000)] ids 3/0\n"
    "    order8 [\"Muenchen\"/1/49] hierarchy 276;09;9162000 cluster 1000 zone 1 rect (2000,5000)-(7500,5000) centre -\n"
    "      area [\"Haar\"/1/49] hierarchy 276;09;9162000;7 cluster 1000 anonymous\n"
    "        area [\"Haar\"/1/49] hierarchy 276;09;9162000;7;-2147483641 cluster 1000 anonymous\n"
    "          unit  rect (5000,5000)-(5500,5000) clusters [4/100] alternatives [276;09;-2147483641]\n"
    "            street \"Haarer Strasse\" edges [L4(5000,5000)-(5500,5000)] ids 3/0\n"
    "      area [\"Muenchen Stadt\"/1/49] hierarchy 276;09;9162000;9162000001 cluster 1000\n"
    "        unit 80802 rect (2000,5000)-(6500,5000) clusters [4/100]\n"
    "          street \"Bahnhofstrasse\" edges [L4(6000,5000)-(6500,5000)] ids 4/1\n"
    "          street \"Marienplatz\" edges [L4(2000,5000)-(2500,5000)] ids 0/0\n"
    "      area [\"Garching\"/1/49] hierarchy 276;09;9162000;9184119001 cluster 1000\n"
    "        unit  rect (7000,5000)-(7500,5000) clusters [4/100]\n"
    "          street \"Bahnhofstrasse\" edges [L4(7000,5000)-(7500,5000)] ids 4/0\n"
    "    order8 [\"Freising\"/1/49] hierarchy 276;09;9178124 cluster 1001 zone 1 rect (3000,5000)-(4500,5000) centre (600,600) population 45000 anonymous\n"
    "      unit  rect (3000,5000)-(3500,5000) clusters [4/100] alternatives [276;09;-2138305524]\n"
    "        street \"Domberg\" edges [L4(3000,5000)-(3500,5000)] ids 1/0\n"
    "      area [\"Freising\"/1/49] hierarchy 276;09;9178124;-2138305524 cluster 1001 centre (600,600) population 45000 anonymous\n"
    "        unit  rect (4000,5000)-(4500,5000) clusters [4/100] alternatives [276;09;-2138305524]\n"
    "          street \"Hauptstrasse\" edges [L4(4000,5000)-(4500,5000)] ids 2/0\n"
    "edge L4(1000,5000)-(1500,5000) official [\"Leopoldstrasse\"/1/49] alternate [] info [] route [] exit - streets [] units [] houses []\n"
    "edge L4(2000,5000)-(2500,5000) official [\"Marienplatz\"/1/49] alternate [] info [] route [] exit - streets [Marienplatz@80802] units [] houses []\n"
    "edge L4(3000,5000)-(3500,5000) official [\"Domberg\"/1/49] alternate [] info [] route [] exit - streets [Domberg@] units [] houses []\n"
    "edge L4(4000,5000)-(4500,5000) official [\"Hauptstrasse\"/1/49] alternate [] info [] route [] exit - streets [Hauptstrasse@] units [] houses []\n"
    "edge L4(5000,5000)-(5500,5000) official [\"Haarer Strasse\"/1/49] alternate [] info [] route [] exit - streets [Haarer Strasse@] units [] houses []\n"
    "edge L4(6000,5000)-(6500,5000) official [\"Bahnhofstrasse\"/1/49] alternate [] info [] route [] exit - streets [Bahnhofstrasse@80802] units [] houses []\n"
    "edge L4(7000,5000)-(7500,5000) official [\"Bahnhofstrasse\"/1/49] alternate [] info [] route [] exit - streets [Bahnhofstrasse@] units [] houses []\n"
    "admincluster 0 order8 0 alternative 0 members [276;09]\n"
    "admincluster 1000 order8 1 alternative 0 members [276;09;9162000 276;09;9162000;9162000001 276;09;9162000;7 276;09;9162000;7;-2147483641 276;09;9162000;9184119001]\n"
    "admincluster 1001 order8 1 alternative 0 members [276;09;9178124 276;09;9178124;-2138305524]\n"
    "admincluster 1002 order8 0 alternative 1 members [276;09;-2138305524]\n"
    "admincluster 1003 order8 0 alternative 1 members [276;09;-2147483641]\n";
const char* const kGermanPois =
    "poi #1 type 1001 (2100,5010) zone 1 country 49 name \"ARAL\" edge #2 street \"\" house \"\" phone \"\" city \"\" postal \"\" important 0 admin - cluster #1 virtual 0 target - source - hotel - generic -\n"
    "poi #2 type 1205 (5250,5000) zone 1 country 49 name \"\" edge - street \"\" house \"\" phone \"\" city \"\" postal \"\" important 0 admin #10 (276;09;-2147483641) cluster #1 virtual 1 target #3 source - hotel - generic -\n"
    "poi #3 type 1205 (5100,5010) zone 1 country 49 name \"HOTEL HAAR\" edge #5 street \"\" house \"\" phone \"\" city \"\" postal \"\" important 0 admin #8 (276;09;9162000;7) cluster #1 virtual 0 target - source - hotel - generic -\n"
    "poi #4 type 1501 (3750,5000) zone 1 country 49 name \"\" edge - street \"\" house \"\" phone \"\" city \"\" postal \"\" important 0 admin #7 (276;09;-2138305524) cluster #1 virtual 1 target #5 source - hotel - generic -\n"
    "poi #5 type 1501 (2200,5010) zone 1 country 49 name \"BURGER KING\" edge #2 street \"\" house \"\" phone \"\" city \"\" postal \"\" important 0 admin #4 (276;09;9162000;9162000001) cluster #1 virtual 0 target - source - hotel - generic -\n";

TEST_F(NavteqGeocodingTest, GermanScenarioMergesPlacesAndImportsPois)
{
    using P = GDFBuilder;
    const NavteqLayer::German de = nt.MakeGerman();
    const NavteqLayer::GermanPlaces places = nt.AddGermanPlaces(de);
    b.EditComplex(de.country).m_segAttributeList.push_back(nt.Run({NavteqLayer::Text("+U", "KPH")}));
    StreetValues(b.EditLine(de.leopoldstrasse));
    const auto marienplatz = Street(b, nt, "DEU", "Marienplatz", {de.muenchen, de.muenchenStadt, de.district80802});
    Street(b, nt, "DEU", "Domberg", {de.freising});
    Street(b, nt, "DEU", "Hauptstrasse", {de.freising, places.freisingNamed});
    const auto haarer = Street(b, nt, "DEU", "Haarer Strasse", {de.muenchen, places.haarBuiltUp, places.haarNamed});
    Street(b, nt, "DEU", "Bahnhofstrasse", {de.muenchen, de.muenchenStadt, de.district80802});
    Street(b, nt, "DEU", "Bahnhofstrasse", {de.muenchen, de.garching});
    ScenarioPoi(b, nt, 7311, 2100, 5010, "ARAL", 6, {{1022, P::Part(marienplatz)}});
    ScenarioPoi(b, nt, 7314, 5100, 5010, "HOTEL HAAR", 1, {{1022, P::Part(haarer)}, {1016, P::Part(places.haarBuiltUp)}});
    ScenarioPoi(b, nt, 7315, 2200, 5010, "BURGER KING", 0,
                {{1022, P::Part(marienplatz)},
                 {1016, P::Part(de.muenchenStadt)},
                 {1006, P::Part(places.freisingNamed), true}});
    AllLog log;
    Asserts asserts;
    Import(true, true);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Dump(), kGermanPlaces);
    EXPECT_EQ(PoiDump(), kGermanPois);
    EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
    EXPECT_EQ(log.Count("Merging only BuiltUp"), 1);
    EXPECT_TRUE(log.Contains("Biggest Minor ID In Country <Deutschland>: 1"));
    EXPECT_TRUE(log.Contains("POI has no admin (type=1001, name=ARAL, city=)"));
    EXPECT_TRUE(log.Contains("3 real POIs and 2 virtual POIs"));
}

// The American scenario with the places of NavteqLayer::AddAmericanPlaces, streets and POIs:
//  - Mission Street lies in San Francisco only, with the postal code 94103 of the unit of Market
//    Street in San Francisco City: its unit moves to the city; Bay Street's (94199) stays ("#1 ...");
//  - the two places Daly City (code 0617918, one in each county) are grouped into one new
//    alternative area below California (840;06;-2146865730), both anonymous; their streets
//    Junipero Serra, now in linked order-8 areas, get minor ids 1 and 0;
//  - Colma merges into the named area Colma's administrative (840;06;-2146868912);
//  - POIs: SHELL in the anonymous Colma takes the alternative of its place; HERTZ SFO (order-8
//    area, then built-up area) takes San Francisco City; HOTEL (named area Colma, then San
//    Francisco City) takes the city and leaves a virtual POI in Colma's administrative; SUBWAY in
//    San Francisco, by "&V" also in San Mateo.
const char* const kAmericanPlaces =
    "worlds 1\n"
    "country [\"United States\"/2/100] hierarchy 840 cluster -\n"
    "  area [\"California\"/2/100] hierarchy 840;06 cluster 0\n"
    "    alternative [\"Daly City\"/2/100] hierarchy 840;06;-2146865730 cluster 1003 zone 1 rect (4000,5000)-(5500,5000)\n"
    "      unit  rect (4000,5000)-(4500,5000) clusters [4/100] alternatives [840;06;-2146865730]\n"
    "        street \"Junipero Serra\" edges [L4(4000,5000)-(4500,5000)] ids 3/1\n"
    "      unit  rect (5000,5000)-(5500,5000) clusters [4/100] alternatives [840;06;-2146865730]\n"
    "        street \"Junipero Serra\" edges [L4(5000,5000)-(5500,5000)] ids 3/0\n"
    "    alternative [\"Colma\"/2/100] hierarchy 840;06;-2146868912 cluster 1002 zone 1 rect (6000,5000)-(6500,5000)\n"
    "      unit  rect (6000,5000)-(6500,5000) clusters [4/100] alternatives [840;06;-2146868912]\n"
    "        street \"El Camino Real\" edges [L4(6000,5000)-(6500,5000)] ids 4/0\n"
    "    order8 [\"San Francisco\"/2/100] hierarchy 840;06;06075 cluster 1000 zone 1 rect (1000,5000)-(4500,5000) centre -\n"
    "      unit 94199 rect (3000,5000)-(3500,5000) clusters [4/100]\n"
    "        street \"Bay Street\" edges [L4(3000,5000)-(3500,5000)] ids 2/0\n"
    "      area [\"Daly City\"/2/100] hierarchy 840;06;06075;0617918 cluster 1000 anonymous\n"
    "        unit  rect (4000,5000)-(4500,5000) clusters [4/100] alternatives [840;06;-2146865730]\n"
    "          street \"Junipero Serra\" edges [L4(4000,5000)-(4500,5000)] ids 3/1\n"
    "      area [\"San Francisco City\"/2/100] hierarchy 840;06;06075;0667000 cluster 1000\n"
    "        unit 94103 rect (1000,5000)-(1500,5000) clusters [4/100]\n"
    "          street \"Market Street\" edges [L4(1000,5000)-(1500,5000)] ids 0/0\n"
    "        unit 94103 rect (2000,5000)-(2500,5000) clusters [4/100]\n"
    "          street \"Mission Street\" edges [L4(2000,5000)-(2500,5000)] ids 1/0\n"
    "    order8 [\"San Mateo\"/2/100] hierarchy 840;06;06081 cluster 1001 zone 1 rect (5000,5000)-(6500,5000) centre -\n"
    "      area [\"Colma\"/2/100] hierarchy 840;06;06081;0614736 cluster 1001 anonymous\n"
    "        area [\"Colma\"/2/100] hierarchy 840;06;06081;0614736;-2146868912 cluster 1001 anonymous\n"
    "          unit  rect (6000,5000)-(6500,5000) clusters [4/100] alternatives [840;06;-2146868912]\n"
    "            street \"El Camino Real\" edges [L4(6000,5000)-(6500,5000)] ids 4/0\n"
    "      area [\"Daly City\"/2/100] hierarchy 840;06;06081;0617918 cluster 1001 anonymous\n"
    "        unit  rect (5000,5000)-(5500,5000) clusters [4/100] alternatives [840;06;-2146865730]\n"
    "          street \"Junipero Serra\" edges [L4(5000,5000)-(5500,5000)] ids 3/0\n"
    "edge L4(1000,5000)-(1500,5000) official [\"Market Street\"/1/100] alternate [] info [] route [] exit - streets [Market Street@94103] units [] houses []\n"
    "edge L4(2000,5000)-(2500,5000) official [\"Mission Street\"/1/100] alternate [] info [] route [] exit - streets [Mission Street@94103] units [] houses []\n"
    "edge L4(3000,5000)-(3500,5000) official [\"Bay Street\"/1/100] alternate [] info [] route [] exit - streets [Bay Street@94199] units [] houses []\n"
    "edge L4(4000,5000)-(4500,5000) official [\"Junipero Serra\"/1/100] alternate [] info [] route [] exit - streets [Junipero Serra@] units [] houses []\n"
    "edge L4(5000,5000)-(5500,5000) official [\"Junipero Serra\"/1/100] alternate [] info [] route [] exit - streets [Junipero Serra@] units [] houses []\n"
    "edge L4(6000,5000)-(6500,5000) official [\"El Camino Real\"/1/100] alternate [] info [] route [] exit - streets [El Camino Real@] units [] houses []\n"
    "admincluster 0 order8 0 alternative 0 members [840;06]\n"
    "admincluster 1000 order8 1 alternative 0 members [840;06;06075 840;06;06075;0667000 840;06;06075;0617918]\n"
    "admincluster 1001 order8 1 alternative 0 members [840;06;06081 840;06;06081;0617918 840;06;06081;0614736 840;06;06081;0614736;-2146868912]\n"
    "admincluster 1002 order8 0 alternative 1 members [840;06;-2146868912]\n"
    "admincluster 1003 order8 0 alternative 1 members [840;06;-2146865730]\n";
const char* const kAmericanPois =
    "poi #1 type 1000 (6100,5010) zone 1 country 100 name \"SHELL\" edge #6 street \"\" house \"\" phone \"\" city \"\" postal \"\" important 0 admin #10 (840;06;-2146868912) cluster #1 virtual 0 target - source - hotel - generic -\n"
    "poi #2 type 2005 (1100,5010) zone 1 country 100 name \"HERTZ SFO\" edge #1 street \"\" house \"\" phone \"\" city \"\" postal \"\" important 0 admin #4 (840;06;06075;0667000) cluster #1 virtual 0 target - source - hotel - generic -\n"
    "poi #3 type 1214 (6250,5000) zone 1 country 100 name \"\" edge - street \"\" house \"\" phone \"\" city \"\" postal \"\" important 0 admin #10 (840;06;-2146868912) cluster #1 virtual 1 target #4 source - hotel - generic -\n"
    "poi #4 type 1214 (1200,5010) zone 1 country 100 name \"HOTEL\" edge #1 street \"\" house \"\" phone \"\" city \"\" postal \"\" important 0 admin #4 (840;06;06075;0667000) cluster #1 virtual 0 target - source - hotel - generic -\n"
    "poi #5 type 1509 (5750,5000) zone 1 country 100 name \"\" edge - street \"\" house \"\" phone \"\" city \"\" postal \"\" important 0 admin #6 (840;06;06081) cluster #1 virtual 1 target #6 source - hotel - generic -\n"
    "poi #6 type 1509 (1300,5010) zone 1 country 100 name \"SUBWAY\" edge #1 street \"\" house \"\" phone \"\" city \"\" postal \"\" important 0 admin #3 (840;06;06075) cluster #1 virtual 0 target - source - hotel - generic -\n";

TEST_F(NavteqGeocodingTest, AmericanScenarioMovesUnitsGroupsPlacesAndImportsPois)
{
    using P = GDFBuilder;
    AddCountry(100, "USA");
    const NavteqLayer::American us = nt.MakeAmerican();
    const NavteqLayer::AmericanPlaces places = nt.AddAmericanPlaces(us);
    b.EditComplex(us.country).m_segAttributeList.push_back(nt.Run({NavteqLayer::Text("+U", "MPH")}));
    const auto market = Street(b, nt, "USA", "Market Street", {us.sanFrancisco, us.sanFranciscoCity, us.district94103});
    const auto district = [&](const dbReference<DbLineFeature>& road, const dbReference<DbAreaFeature>& d) {
        nt.Relate(1019, P::Part(road), P::Part(d));
    };
    district(Street(b, nt, "USA", "Mission Street", {us.sanFrancisco}), us.district94103);
    district(Street(b, nt, "USA", "Bay Street", {us.sanFrancisco}), places.district94199);
    Street(b, nt, "USA", "Junipero Serra", {us.sanFrancisco, places.dalyCitySF});
    Street(b, nt, "USA", "Junipero Serra", {places.sanMateo, places.dalyCitySM});
    const auto camino = Street(b, nt, "USA", "El Camino Real", {places.sanMateo, places.colma, places.colmaNamed});
    ScenarioPoi(b, nt, 7311, 6100, 5010, "SHELL", 10, {{1022, P::Part(camino)}, {1016, P::Part(places.colma)}});
    ScenarioPoi(b, nt, 7312, 1100, 5010, "HERTZ SFO", 0,
                {{1022, P::Part(market)}, {1006, P::Part(us.sanFrancisco)}, {1016, P::Part(us.sanFranciscoCity)}});
    ScenarioPoi(b, nt, 7314, 1200, 5010, "HOTEL", 2,
                {{1022, P::Part(market)}, {1006, P::Part(places.colmaNamed)}, {1016, P::Part(us.sanFranciscoCity)}});
    ScenarioPoi(b, nt, 7315, 1300, 5010, "SUBWAY", 0,
                {{1022, P::Part(market)}, {1006, P::Part(us.sanFrancisco)}, {1006, P::Part(places.sanMateo), true}});
    AllLog log;
    Asserts asserts;
    Import(true, true);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Dump(), kAmericanPlaces);
    EXPECT_EQ(PoiDump(), kAmericanPois);
    EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
    EXPECT_TRUE(log.Contains("#1 SmallestUnits could not assigned to a appropriate BuiltUp in the US"));
    EXPECT_TRUE(log.Contains("Biggest Minor ID In Country <United States>: 1"));
    EXPECT_TRUE(log.Contains("4 real POIs and 2 virtual POIs"));
}

} // namespace

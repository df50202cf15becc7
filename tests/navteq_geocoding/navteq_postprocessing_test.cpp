// The Navteq administrative post-processing on hand-made hierarchies of the cluster database: the
// country-step base (alternative populations, street numbering, alternative copies), the merge of
// order-8 areas with their built-up administratives, and the United States step.
//
// Navteq layout of the units (as the hierarchy build makes it): a unit below an order-8 area is
// owned by that area (m_administrative) and listed by the area of its path.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/AdministrativeHandlerFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/PostProcessingFDNT/AdministrativePostProcessorFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/PostProcessingFDNT/USSpecificAdminPostProcessorFDNT.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/PostProcessingFDTA/AdministrativePostProcessorFDTA.h"
#include "VyCommon/WorkerPool.h"
#include "tests/navteq_geocoding/AdminTree.h"
#include "tests/routing_import/RoutingTestDb.h"

namespace {

typedef AdminTree::AdminRef AdminRef;
typedef AdminTree::UnitRef UnitRef;
typedef AdminTree::StreetRef StreetRef;

class NavteqPostProcessingTest : public RoutingDbTest, public AdminTree {
protected:
    using AdminTree::Load;

    void SetUp() override
    {
        RoutingDbTest::SetUp();
        SetAssertionAbort(false);
        DbClusterConfig c;
        c.m_numRoutingLayers = 5;
        insert(c);
        AddCountry(100, "USA");
        AddCountry(10, "PRI");
        AddCountry(210, "AUS");
        AddCountry(102, "VIR");
    }
    static int32_t Minor(const StreetRef& s) { return Load(s).m_minor_id; }
};

// ---- the country-step base ---------------------------------------------------------------------

// Deutschland > Bayern > the order-8 area Haar (population p) listing four units it owns; the
// alternative area Haar-Ost lists `shared` of them.
TEST_F(NavteqPostProcessingTest, AlternativePopulationsShareTheOwnersPopulation)
{
    struct Case {
        int32_t population, alternativePopulation;
        int shared;
        int32_t expected;
    } cases[] = {
        {1000, 5, 4, 1000}, // every unit shared: the whole population
        {1001, 5, 3, 750},  // three quarters of 1001, truncated (not the integer quotient 0)
        {1001, 0, 3, 0},    // an alternative area without population keeps it
        {0, 5, 4, 0},       // an order-8 area without population gives none
        {1001, 5, 0, 0},    // no unit shared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.population << " " << c.shared);
        TearDown();
        SetUp();
        const AdminRef de = Country("Deutschland", 49, "276");
        const AdminRef by = Area(de, "276;09", "Bayern");
        const AdminRef haar = Area(by, "276;09;7", "Haar", Order8);
        Population(haar, c.population);
        const AdminRef ost = Area(by, "276;09;-2147483641", "Haar-Ost", Alternative);
        Population(ost, c.alternativePopulation);
        for (int i = 0; i < 4; ++i) {
            const UnitRef u = Unit(haar, haar, "8554" + std::to_string(i));
            if (i < c.shared)
                Member(ost, u);
        }
        DefaultAdminPostProcessorFDNT step(nullptr);
        step.UpdateAlternativePopulations(de);
        EXPECT_EQ(Load(ost).m_population, c.expected);
    }
}

// The share of a unit goes to its owner (m_administrative), each owner once, whichever area lists
// the unit: Muenchen (1000) owns four units, two listed by its built-up area Muenchen Stadt (300,
// owning none), and the alternative area has three of them: three quarters of Muenchen, 750, and
// nothing of Muenchen Stadt. A place that owns its units (Garching, 200, owning two, one of them
// in the alternative area) gives its own share, 100. The United States step gives none for an
// order-8 area passed to it.
TEST_F(NavteqPostProcessingTest, PopulationSharesGoToTheOwners)
{
    const AdminRef de = Country("Deutschland", 49, "276");
    const AdminRef by = Area(de, "276;09", "Bayern");
    const AdminRef muc = Area(by, "276;09;9", "Muenchen", Order8);
    Population(muc, 1000);
    const AdminRef stadt = Area(muc, "276;09;9;8", "Muenchen Stadt");
    Population(stadt, 300);
    const UnitRef a = Unit(stadt, muc, "80331"), b = Unit(stadt, muc, "80333"), c = Unit(muc, muc, "80999");
    Unit(muc, muc, "80998");
    const AdminRef garching = Area(muc, "276;09;9;7", "Garching");
    Population(garching, 200);
    const UnitRef g = Unit(garching, garching, "85748");
    Unit(garching, garching, "85747");
    const AdminRef alt = Area(by, "276;09;-2147483640", "Innenstadt", Alternative);
    Population(alt, 1);
    for (const UnitRef& u : {a, b, c, g})
        Member(alt, u);
    DefaultAdminPostProcessorFDNT step(nullptr);
    step.UpdateAlternativePopulations(de);
    EXPECT_EQ(Load(alt).m_population, 750 + 100);

    CountrySpecificAdminPostProcessorFDNT::Marks marks = CountrySpecificAdminPostProcessorFDNT::MakeMarks(Load(alt));
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].GetAdministrative(), muc);
    EXPECT_EQ(marks[2].GetAdministrative(), muc);
    EXPECT_EQ(marks[3].GetAdministrative(), garching);
    USSpecificAdminPostProcessorFDNT us(nullptr);
    EXPECT_EQ(us.GetPopulationShare(muc, marks), 0);
    EXPECT_EQ(step.GetPopulationShare(muc, marks), 750);
    EXPECT_TRUE(marks[0].m_marked && marks[1].m_marked && marks[2].m_marked);
    EXPECT_FALSE(marks[3].m_marked);
    EXPECT_EQ(us.GetPopulationShare(stadt, marks), 0);
    EXPECT_EQ(us.GetPopulationShare(garching, marks), 100);
    EXPECT_TRUE(marks[3].m_marked);
}

TEST_F(NavteqPostProcessingTest, AMarkWithoutUnitIsReported)
{
    Asserts asserts;
    CountrySpecificAdminPostProcessorFDNT::MarkedSmallestUnit mark;
    EXPECT_TRUE(mark.GetAdministrative().isNull());
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("CountrySpecificAdminPostProcessorFDNT", 72));
}

// Two same-named streets S1 and S2 in two units of one order-8 area, each on its own edges whose
// road names list only it.
TEST_F(NavteqPostProcessingTest, StreetsOfOneNameAreNumberedByTheirConnections)
{
    enum Join { Direct, ThroughUnnamedEdge, ByRoadName, None };
    struct Case {
        const char* what;
        Join join;
        int32_t minor1, minor2, biggest;
    } cases[] = {
        {"meeting at a node", Direct, 0, 0, 0},
        {"through an edge without road name", ThroughUnnamedEdge, 0, 0, 0},
        {"listed in the road name of the other's edge", ByRoadName, 0, 0, 0},
        // Apart: S2 joined the name's list last and gets 0.
        {"not connected", None, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const AdminRef de = Country("Deutschland", 49, "276");
        const AdminRef muc = Area(Area(de, "276;09", "Bayern"), "276;09;9", "Muenchen", Order8);
        const UnitRef u1 = Unit(muc, muc, "80331"), u2 = Unit(muc, muc, "80333");
        const StreetRef s1 = Street(u1, "Ringstrasse"), s2 = Street(u2, "Ringstrasse");
        const StreetRef other = Street(u1, "Bahnhofstrasse");
        const auto n1 = Node(0, 0), n2 = Node(100, 0), n3 = Node(200, 0), n4 = Node(300, 0);
        Link(n1, n2, Road(c.join == ByRoadName ? std::vector<StreetRef>{s1, s2} : std::vector<StreetRef>{s1}), s1);
        Link(n3, n4, Road({s2}), s2);
        Link(n4, Node(400, 0), Road({other}), other);
        if (c.join == Direct)
            Link(n2, n3, Road({s2}), s2);
        if (c.join == ThroughUnnamedEdge)
            Link(n2, n3, dbReference<DbRoadName>());
        AllLog log;
        Asserts asserts;
        DefaultAdminPostProcessorFDNT step(nullptr);
        step.NumberStreets(de);
        EXPECT_EQ(Minor(s1), c.minor1);
        EXPECT_EQ(Minor(s2), c.minor2);
        EXPECT_EQ(Minor(other), 0);
        EXPECT_TRUE(log.Contains("Biggest Minor ID In Country <Deutschland>: " + std::to_string(c.biggest)))
            << (log.lines.empty() ? "" : log.lines.back());
        EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
    }
}

// Same-named streets of two order-8 areas that are not connected: numbered together only when an
// alternative area lists a unit of each (the areas then form one group); a street without edges
// gets no number.
TEST_F(NavteqPostProcessingTest, GroupsAreOrder8AreasLinkedThroughAlternativeAreas)
{
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "linked" : "apart");
        TearDown();
        SetUp();
        const AdminRef de = Country("Deutschland", 49, "276");
        const AdminRef by = Area(de, "276;09", "Bayern");
        const AdminRef a = Area(by, "276;09;1", "Aying", Order8);
        const AdminRef b = Area(by, "276;09;2", "Baldham", Order8);
        const AdminRef c = Area(by, "276;09;3", "Chiemsee", Order8);
        const UnitRef ua = Unit(a, a, "1"), ub = Unit(b, b, "2"), uc = Unit(c, c, "3");
        const StreetRef sa = Street(ua, "Dorfstrasse"), sb = Street(ub, "Dorfstrasse"), sc = Street(uc, "Dorfstrasse");
        const StreetRef empty = Street(uc, "Dorfstrasse");
        Link(Node(0, 0), Node(1, 0), Road({sa}), sa);
        Link(Node(5, 0), Node(6, 0), Road({sb}), sb);
        Link(Node(9, 0), Node(10, 0), Road({sc}), sc);
        if (linked) {
            // b and c reach a through two alternative areas, c only through b's units.
            const AdminRef ab = Area(by, "276;09;-2147483647", "Au", Alternative);
            Member(ab, ua);
            Member(ab, ub);
            const AdminRef bc = Area(by, "276;09;-2147483646", "Bach", Alternative);
            Member(bc, ub);
            Member(bc, uc);
        }
        DefaultAdminPostProcessorFDNT step(nullptr);
        AllLog log;
        step.NumberStreets(de);
        if (linked) {
            EXPECT_EQ(Minor(sa), 2);
            EXPECT_EQ(Minor(sb), 1);
            EXPECT_EQ(Minor(sc), 0);
        } else {
            EXPECT_EQ(Minor(sa), 0);
            EXPECT_EQ(Minor(sb), 0);
            EXPECT_EQ(Minor(sc), 0);
        }
        EXPECT_EQ(Minor(empty), -1);
        EXPECT_TRUE(log.Contains(std::string("Biggest Minor ID In Country <Deutschland>: ") + (linked ? "2" : "0")));

        CountrySpecificAdminPostProcessorFDNT::RemainingAreas remaining([&] {
            DbAdministrative::AdminRefs all;
            Load(de).CollectOrder8Descendants(all);
            return all;
        }());
        CountrySpecificAdminPostProcessorFDNT::Group group;
        step.CollectLinkedOrder8Areas(remaining, c, group);
        const CountrySpecificAdminPostProcessorFDNT::Group expected =
            linked ? CountrySpecificAdminPostProcessorFDNT::Group{c, b, a}
                   : CountrySpecificAdminPostProcessorFDNT::Group{c};
        EXPECT_EQ(group, expected);
        EXPECT_EQ(remaining.First(), linked ? AdminRef() : a);
    }
}

// One street name on 100,000 connected routing edges, split into 1,000 streets of as many
// smallest units of one order-8 area: the walks keep their own stacks, and every street gets the
// one major id and minor id 0.
TEST_F(NavteqPostProcessingTest, NumberingAHundredThousandConnectedEdges)
{
    constexpr int kStreets = 1000, kEdgesPerStreet = 100;
    const AdminRef de = Country("Deutschland", 49, "276");
    const AdminRef muc = Area(Area(de, "276;09", "Bayern"), "276;09;9", "Muenchen", Order8);

    // Records written in bulk into fresh tables, whose record numbers then run from 1 in
    // insertion order: node i (number i + 1) between edges i - 1 and i (number i + 1), edge i from
    // node i to node i + 1; the streets' units listed by the order-8 area, one road name a street.
    ProDatabase& db = ProDatabase::Cluster();
    const int edges = kStreets * kEdgesPerStreet;
    const auto edgeRef = [](int i) { return dbReference<DbRoutingEdge>(oid_t(i + 1)); };
    const auto nodeRef = [](int i) { return dbReference<DbRoutingNode>(oid_t(i + 1)); };
    std::vector<StreetRef> streets;
    std::vector<dbReference<DbRoadName>> roads;
    DbAdministrative area = Load(muc);
    for (int s = 0; s < kStreets; ++s) {
        DbSmallestUnit u;
        u.m_zip = u.m_key = std::to_string(10000 + s);
        u.m_administrative = muc;
        const UnitRef unit = insert(u);
        area.m_smallestUnits.push_back(unit);
        DbStreet street;
        street.m_name = "Lange Strasse";
        street.m_smallestUnit = unit;
        for (int k = 0; k < kEdgesPerStreet; ++k)
            street.m_edges.push_back(edgeRef(s * kEdgesPerStreet + k));
        streets.push_back(insert(street));
        u.m_streets.push_back(streets.back());
        update(unit, u);
        DbRoadName road;
        road.m_streets.push_back(streets.back());
        roads.push_back(insert(road));
    }
    // From the middle of the chain: the walk goes both ways.
    std::rotate(area.m_smallestUnits.begin(), area.m_smallestUnits.begin() + kStreets / 2, area.m_smallestUnits.end());
    update(muc, area);
    std::vector<DbRoutingEdge> edgeRecords(edges);
    std::vector<DbRoutingNode> nodeRecords(edges + 1);
    std::vector<const void*> edgeRows, nodeRows;
    for (int i = 0; i < edges; ++i) {
        edgeRecords[i].m_nodeA = nodeRef(i);
        edgeRecords[i].m_nodeB = nodeRef(i + 1);
        edgeRecords[i].m_roadName = roads[i / kEdgesPerStreet];
        edgeRows.push_back(&edgeRecords[i]);
    }
    for (int i = 0; i <= edges; ++i) {
        if (i > 0)
            nodeRecords[i].m_meetingEdges.push_back(edgeRef(i - 1));
        if (i < edges)
            nodeRecords[i].m_meetingEdges.push_back(edgeRef(i));
        nodeRows.push_back(&nodeRecords[i]);
    }
    db.InsertRecords(DbRoutingEdge::DbTable(), edgeRows.data(), edgeRows.size());
    db.InsertRecords(DbRoutingNode::DbTable(), nodeRows.data(), nodeRows.size());
    {
        dbCursor<DbRoutingEdge> e;
        ASSERT_EQ(e.select(), edges);
        ASSERT_EQ(e.currentId(), edgeRef(0).getOid());
        dbCursor<DbRoutingNode> n;
        ASSERT_EQ(n.select(), edges + 1);
        ASSERT_EQ(n.currentId(), nodeRef(0).getOid());
        ASSERT_EQ(Load(edgeRef(edges - 1)).m_nodeB, nodeRef(edges));
    }

    DefaultAdminPostProcessorFDNT step(nullptr);
    CountrySpecificAdminPostProcessorFDNT::Group group{muc};
    CountrySpecificAdminPostProcessorFDNT::StreetMajors majors;
    CountrySpecificAdminPostProcessorFDNT::NamedStreets names;
    Asserts asserts;
    step.AssignMajorIds(group, majors, names);
    ASSERT_EQ(majors.size(), size_t(kStreets));
    for (const StreetRef& s : streets)
        ASSERT_EQ(majors.at(s.getOid()), 1u);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.begin()->second.size(), size_t(kStreets));
    step.AssignMinorIds(majors, names);
    for (const StreetRef& s : streets)
        ASSERT_EQ(Minor(s), 0);
    EXPECT_EQ(step.GetBiggestMinorId(), 0u);
    EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
}

// The numbering from the tables read ahead, streamed on the calling thread or in parts on three
// workers, is the numbering that reads each record as the tracing meets it: 40 streets of three
// names, each on a chain of 330 routing edges, in units of two order-8 areas linked through an
// alternative area and of a third apart; a street's chain meets the next one's at a node, through
// an edge without road name, through its road name (which lists the next street too) or not at all.
TEST_F(NavteqPostProcessingTest, TablesReadAheadNumberAsRecordByRecord)
{
    constexpr int kStreets = 40, kEdgesPerStreet = 330;
    const char* const kNames[] = {"Lindenweg", "Hauptstrasse", "Ringstrasse"};
    enum Join { AtANode, ThroughUnnamedEdge, ByRoadName, Apart };
    const auto joinAfter = [](int street) { return Join(street % 4); };
    struct Result {
        std::vector<int32_t> minors;
        std::vector<std::string> log;
        uint64_t assertions = 0;
        uint32_t edgesReadAhead = 0;
    };
    const auto run = [&](bool ahead, unsigned threads) {
        TearDown();
        SetUp();
        const AdminRef de = Country("Deutschland", 49, "276");
        const AdminRef by = Area(de, "276;09", "Bayern");
        const AdminRef areas[] = {Area(by, "276;09;1", "Aying", Order8), Area(by, "276;09;2", "Baldham", Order8),
                                  Area(by, "276;09;3", "Chiemsee", Order8)};
        std::vector<UnitRef> units;
        for (int u = 0; u < 6; ++u)
            units.push_back(Unit(areas[u % 3], areas[u % 3], std::to_string(80000 + u)));
        const AdminRef link = Area(by, "276;09;-2147483647", "Au", Alternative);
        Member(link, units[0]);
        Member(link, units[1]);
        std::vector<StreetRef> streets;
        for (int i = 0; i < kStreets; ++i)
            streets.push_back(Street(units[size_t(i) % units.size()], kNames[(i / 2) % 3]));
        std::vector<dbReference<DbRoadName>> roads;
        for (int i = 0; i < kStreets; ++i)
            roads.push_back(joinAfter(i) == ByRoadName && i + 1 < kStreets ? Road({streets[i], streets[i + 1]})
                                                                            : Road({streets[i]}));
        // Edges and nodes written in bulk into their fresh tables: record numbers from 1 in order.
        struct Piece {
            int a, b, road; // road -1: none
        };
        std::vector<Piece> pieces;
        std::vector<std::vector<int>> streetEdges(kStreets);
        int nodes = 0, last = -1;
        for (int i = 0; i < kStreets; ++i) {
            const Join before = i > 0 ? joinAfter(i - 1) : Apart;
            const int start = before == AtANode ? last : nodes++;
            if (before == ThroughUnnamedEdge)
                pieces.push_back({last, start, -1});
            int at = start;
            for (int k = 0; k < kEdgesPerStreet; ++k) {
                streetEdges[size_t(i)].push_back(int(pieces.size()));
                pieces.push_back({at, nodes, i});
                at = nodes++;
            }
            last = at;
        }
        std::vector<DbRoutingEdge> edgeRecords(pieces.size());
        std::vector<DbRoutingNode> nodeRecords(static_cast<size_t>(nodes));
        std::vector<const void*> edgeRows, nodeRows;
        for (size_t e = 0; e < pieces.size(); ++e) {
            edgeRecords[e].m_nodeA = dbReference<DbRoutingNode>(oid_t(pieces[e].a + 1));
            edgeRecords[e].m_nodeB = dbReference<DbRoutingNode>(oid_t(pieces[e].b + 1));
            if (pieces[e].road >= 0)
                edgeRecords[e].m_roadName = roads[size_t(pieces[e].road)];
            for (int n : {pieces[e].a, pieces[e].b})
                nodeRecords[size_t(n)].m_meetingEdges.push_back(dbReference<DbRoutingEdge>(oid_t(e + 1)));
            edgeRows.push_back(&edgeRecords[e]);
        }
        for (const DbRoutingNode& n : nodeRecords)
            nodeRows.push_back(&n);
        ProDatabase& db = ProDatabase::Cluster();
        db.InsertRecords(DbRoutingEdge::DbTable(), edgeRows.data(), edgeRows.size());
        db.InsertRecords(DbRoutingNode::DbTable(), nodeRows.data(), nodeRows.size());
        for (int i = 0; i < kStreets; ++i) {
            DbStreet street = Load(streets[size_t(i)]);
            for (int e : streetEdges[size_t(i)])
                street.m_edges.push_back(dbReference<DbRoutingEdge>(oid_t(e + 1)));
            update(streets[size_t(i)], street);
        }
        db.commit();

        WorkerPool pool(threads);
        DefaultAdminPostProcessorFDNT step(nullptr);
        step.SetReadAhead(ahead, &pool);
        Result r;
        {
            AllLog log;
            Asserts asserts;
            step.NumberStreets(de);
            r.log = log.lines;
            r.assertions = asserts.Count();
        }
        r.edgesReadAhead = step.GetEdgesReadAhead();
        for (const StreetRef& street : streets)
            r.minors.push_back(Minor(street));
        return r;
    };
    const Result own = run(false, 3);
    EXPECT_EQ(own.edgesReadAhead, 0u);
    // Numbered: some streets of a name apart from each other.
    EXPECT_GT(*std::max_element(own.minors.begin(), own.minors.end()), 0);
    EXPECT_EQ(std::count(own.minors.begin(), own.minors.end(), -1), 0);
    for (const unsigned threads : {0u, 3u}) {
        SCOPED_TRACE(threads);
        const Result ahead = run(true, threads);
        EXPECT_EQ(ahead.edgesReadAhead, uint32_t(kStreets * kEdgesPerStreet + kStreets / 4));
        EXPECT_EQ(ahead.minors, own.minors);
        EXPECT_EQ(ahead.log, own.log);
        EXPECT_EQ(ahead.assertions, own.assertions);
    }
}

// A place copied into a new alternative area below the area of the first two components: names,
// centre and population kept, units as members, children left with the place; without that parent
// nothing is made.
TEST_F(NavteqPostProcessingTest, CreateAlternativeAdministrativeCopiesAPlace)
{
    const AdminRef us = Country("United States", 100, "840");
    const AdminRef ca = Area(us, "840;06", "California");
    const AdminRef sf = Area(ca, "840;06;075", "San Francisco", Order8);
    const AdminRef place = Area(sf, "840;06;075;17", "Daly City");
    const AdminRef part = Area(place, "840;06;075;17;-2147483647", "Westlake");
    Centre(place, 40, 50);
    Population(place, 100000);
    const UnitRef u1 = Unit(place, sf, "94014"), u2 = Unit(part, sf, "94015");
    VyArray<VyString> components;
    for (const char* c : {"840", "06", "-2147483631"})
        components.Add(VyString(c));
    USSpecificAdminPostProcessorFDNT step(nullptr);
    AdminRef made;
    ASSERT_EQ(step.CreateAlternativeAdministrative(made, place, components), made);
    ASSERT_FALSE(made.isNull());
    const DbAdministrative copy = Load(made);
    EXPECT_TRUE(copy.IsAlternative());
    EXPECT_FALSE(copy.m_isAnonymouse);
    EXPECT_EQ(copy.m_parent, ca);
    EXPECT_EQ(copy.m_officialCodeHierarchy, "840;06;-2147483631");
    EXPECT_EQ(Load(copy.m_names[0]).m_text, "Daly City");
    EXPECT_EQ(copy.m_cityCenter, DbCoord(40, 50));
    EXPECT_EQ(copy.m_population, 100000);
    EXPECT_TRUE(copy.m_childs.empty());
    EXPECT_EQ(Units(made), (std::vector<UnitRef>{u1, u2}));
    EXPECT_EQ(AltAdmins(u1), std::vector<AdminRef>{made});
    EXPECT_EQ(AltAdmins(u2), std::vector<AdminRef>{made});
    EXPECT_TRUE(Load(ca).HasChild(made));
    EXPECT_EQ(Load(part).m_parent, place);

    Asserts asserts;
    components.SetAt(1, VyString("99"));
    AdminRef none;
    EXPECT_TRUE(step.CreateAlternativeAdministrative(none, place, components).isNull());
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(Asserts::Last(), Asserts::Text("CountrySpecificAdminPostProcessorFDNT", 134));
    ByHierarchy("840;99;-2147483631", 0);
}

// ---- the default country step ------------------------------------------------------------------

TEST_F(NavteqPostProcessingTest, FindBuiltUpAdministrative)
{
    const AdminRef de = Country("Deutschland", 49, "276");
    const AdminRef by = Area(de, "276;09", "Bayern");
    const AdminRef haar = Area(by, "276;09;5", "Haar", Order8);
    const AdminRef muc = Area(by, "276;09;9", "Muenchen", Order8);
    const AdminRef stadt = Area(muc, "276;09;9;7", "Trudering");
    const AdminRef named = Area(muc, "276;09;9;-2147483641", "Trudering"); // a built-up administrative
    const AdminRef b5 = Area(by, "276;09;-2147483643", "Haar", Alternative);
    const AdminRef b7 = Area(by, "276;09;-2147483641", "Trudering", Alternative);
    // Perlach's counterpart by code (9 | bit 31 = -2147483639), of another name.
    Area(by, "276;09;-2147483639", "Neuperlach", Alternative);
    const AdminRef lonely = Area(muc, "276;09;9;9", "Perlach");
    Area(by, "276;09;-2147483638", "Twin", Alternative);
    Area(by, "276;09;-2147483638", "Twin", Alternative);
    const AdminRef twin = Area(muc, "276;09;9;10", "Twin");
    struct Case {
        const char* what;
        AdminRef area;
        int levels;
        bool found;
        AdminRef expected;
        int assertionLine; // 0: none
    } cases[] = {
        {"an order-8 area at its own place", haar, 0, true, b5, 0},
        {"a child at its parent's level", stadt, 1, true, b7, 0},
        {"a child at its own place", stadt, 0, true, named, 0},
        {"a counterpart of another name", lonely, 1, false, {}, 0},
        {"a negative own code", named, 1, false, {}, 171},
        {"fewer codes than dropped", de, 1, false, {}, 175},
        {"two counterparts", twin, 1, false, {}, 197},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asserts asserts;
        AdminRef result;
        EXPECT_EQ(DefaultAdminPostProcessorFDNT::FindBuiltUpAdministrative(c.area, result, c.levels), c.found);
        if (c.found) {
            EXPECT_EQ(result, c.expected);
        }
        if (c.assertionLine == 0) {
            EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
        } else {
            EXPECT_EQ(Asserts::Last(), Asserts::Text("DefaultAdminPostProcessorFDNT", c.assertionLine));
        }
    }
}

// The order-8 area Haar (own code 5, centre (100,100)) and the built-up administrative at its
// place, 276;09;-2147483643 (centre (7,7)).
TEST_F(NavteqPostProcessingTest, AnOrder8AreaMergesIntoItsBuiltUpAdministrative)
{
    for (const bool sameName : {true, false}) {
        SCOPED_TRACE(sameName ? "same name" : "another name");
        TearDown();
        SetUp();
        const AdminRef de = Country("Deutschland", 49, "276");
        const AdminRef by = Area(de, "276;09", "Bayern");
        const AdminRef haar = Area(by, "276;09;5", "Haar", Order8);
        Centre(haar, 100, 100);
        const AdminRef ort = Area(haar, "276;09;5;1", "Haar Ort");
        const UnitRef own = Unit(haar, haar, "85540"), placed = Unit(ort, haar, "85541");
        const AdminRef builtUp = Area(by, "276;09;-2147483643", sameName ? "Haar" : "Haar bei Muenchen", Alternative);
        Centre(builtUp, 7, 7);
        DefaultAdminPostProcessorFDNT step(nullptr);
        step.MergeOrder8WithBuiltUp(haar);
        const DbAdministrative b = Load(builtUp);
        if (sameName) {
            EXPECT_EQ(Units(builtUp), (std::vector<UnitRef>{own, placed}));
            EXPECT_EQ(AltAdmins(own), std::vector<AdminRef>{builtUp});
            EXPECT_EQ(b.m_cityCenter, DbCoord(100, 100)); // also over a valid centre of its own
            EXPECT_TRUE(Load(haar).m_isAnonymouse);
        } else {
            EXPECT_TRUE(Units(builtUp).empty());
            EXPECT_EQ(b.m_cityCenter, DbCoord(7, 7));
            EXPECT_FALSE(Load(haar).m_isAnonymouse);
        }
        EXPECT_FALSE(Load(ort).m_isAnonymouse);
    }
}

// Muenchen (order-8, code 9, centre (9,9)) with the children Trudering (code 7), Muenchen Stadt
// (code 8), Pasing (code 6) and a built-up administrative of its own (negative code); built-up
// administratives below Bayern for codes 7 ("Trudering"), 8 ("Muenchen", no centre) and 6.
TEST_F(NavteqPostProcessingTest, ChildrenMergeWithBuiltUpAdministrativesAtTheOrder8Level)
{
    const AdminRef de = Country("Deutschland", 49, "276");
    const AdminRef by = Area(de, "276;09", "Bayern");
    const AdminRef muc = Area(by, "276;09;9", "Muenchen", Order8);
    Centre(muc, 9, 9);
    const AdminRef trudering = Area(muc, "276;09;9;7", "Trudering");
    Centre(trudering, 7, 7);
    const AdminRef negative = Area(muc, "276;09;9;-2147483641", "Trudering");
    const AdminRef stadt = Area(muc, "276;09;9;8", "Muenchen");
    const AdminRef pasing = Area(muc, "276;09;9;6", "Pasing");
    const UnitRef u0 = Unit(muc, muc, "80000"), u7 = Unit(trudering, muc, "81825"), u8 = Unit(stadt, muc, "80331");
    const AdminRef b7 = Area(by, "276;09;-2147483641", "Trudering", Alternative);
    const AdminRef b8 = Area(by, "276;09;-2147483640", "Muenchen", Alternative);
    const AdminRef b6 = Area(by, "276;09;-2147483642", "Pasing", Alternative);
    AllLog log;
    Asserts asserts;
    DefaultAdminPostProcessorFDNT step(nullptr);
    step.MergeOrder8WithBuiltUp(muc);
    EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last(); // the negative child is not examined
    EXPECT_EQ(log.Count("Merging only BuiltUp"), 1);
    // Trudering merged alone, Muenchen Stadt with Muenchen; Pasing not examined.
    EXPECT_EQ(Units(b7), std::vector<UnitRef>{u7});
    EXPECT_EQ(Load(b7).m_cityCenter, DbCoord(7, 7));
    EXPECT_TRUE(Load(trudering).m_isAnonymouse);
    EXPECT_EQ(Units(b8), (std::vector<UnitRef>{u0, u7, u8}));
    EXPECT_EQ(AltAdmins(u7), (std::vector<AdminRef>{b7, b8}));
    EXPECT_TRUE(Load(b8).m_cityCenterValid);
    EXPECT_EQ(Load(b8).m_cityCenter, DbCoord(9, 9));
    EXPECT_TRUE(Load(muc).m_isAnonymouse);
    EXPECT_TRUE(Load(stadt).m_isAnonymouse);
    EXPECT_FALSE(Load(pasing).m_isAnonymouse);
    EXPECT_FALSE(Load(negative).m_isAnonymouse);
    EXPECT_TRUE(Units(b6).empty());
}

// The country steps by numeric id; the default step's countries get the centre propagation first
// (long-haul databases), the United States step's not.
TEST_F(NavteqPostProcessingTest, CountryStepsByCountry)
{
    struct Case {
        uint8_t id;
        bool us;
    } cases[] = {{10, true}, {100, true}, {210, true}, {102, false}, {49, false}, {200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.id));
        const std::unique_ptr<CountrySpecificAdminPostProcessorFDNT> step(
            AdministrativePostProcessorFDNT::CreateCountryStep(c.id, nullptr));
        EXPECT_EQ(dynamic_cast<USSpecificAdminPostProcessorFDNT*>(step.get()) != nullptr, c.us);
        EXPECT_EQ(dynamic_cast<DefaultAdminPostProcessorFDNT*>(step.get()) != nullptr, !c.us);
    }

    {
        dbCursor<DbClusterConfig> config(dbCursorForUpdate);
        ASSERT_EQ(config.select(), 1);
        config->m_longHaul = true;
        config.update();
    }
    struct Land {
        std::string name;
        uint8_t id;
        std::string code;
    };
    std::map<std::string, AdminRef> children;
    for (const Land& land : {Land{"Deutschland", 49, "276"}, Land{"United States", 100, "840"}}) {
        const AdminRef country = Country(land.name, land.id, land.code);
        const AdminRef order8 = Area(Area(country, land.code + ";1", "State"), land.code + ";1;2", "County", Order8);
        Centre(order8, 5, 6);
        children[land.name] = Area(order8, land.code + ";1;2;3", "Town");
    }
    AllLog log;
    AdministrativePostProcessorFDNT post;
    AdministrativeHandlerFDNT handler;
    post.Run(handler);
    EXPECT_TRUE(log.Contains("PostProcessing Country:Deutschland"));
    EXPECT_TRUE(log.Contains("PostProcessing Country:United States"));
    EXPECT_TRUE(Load(children["Deutschland"]).m_cityCenterValid);
    EXPECT_FALSE(Load(children["United States"]).m_cityCenterValid);
}

// ---- the United States step ----------------------------------------------------------------------

// San Francisco (order-8) lists two units of its own, 94103 and 94104; its place Daly City lists
// one of 94103.
TEST_F(NavteqPostProcessingTest, UnitsMoveToThePlacesOfTheirPostalCode)
{
    const AdminRef us = Country("United States", 100, "840");
    const AdminRef ca = Area(us, "840;06", "California");
    const AdminRef sf = Area(ca, "840;06;075", "San Francisco", Order8);
    const AdminRef daly = Area(sf, "840;06;075;17", "Daly City");
    const AdminRef colma = Area(sf, "840;06;075;18", "Colma");
    const UnitRef a = Unit(sf, sf, "94103"), b = Unit(sf, sf, "94104");
    const UnitRef inPlace = Unit(daly, sf, "94103");
    Unit(colma, sf, "94103"); // a later child: not chosen
    AllLog log;
    USSpecificAdminPostProcessorFDNT step(nullptr);
    int left = 0;
    step.MoveUnitsToPlaces(sf, left);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(Units(sf), std::vector<UnitRef>{b});
    EXPECT_EQ(Units(daly), (std::vector<UnitRef>{inPlace, a}));
    EXPECT_EQ(Load(a).m_administrative, sf); // still owned by the county
    step.Run(us);
    EXPECT_TRUE(log.Contains("#1 SmallestUnits could not assigned to a appropriate BuiltUp in the US"));
}

// Places of one state: one with a built-up administrative below the state, one with one only below
// the country, three of one code in three counties without one, a place alone with its code, and
// a place whose hierarchy is short.
TEST_F(NavteqPostProcessingTest, PlacesAreFiledBelowTheirState)
{
    const AdminRef us = Country("United States", 100, "840");
    const AdminRef ca = Area(us, "840;06", "California");
    std::vector<AdminRef> counties;
    for (int i = 0; i < 3; ++i)
        counties.push_back(Area(ca, "840;06;07" + std::to_string(i), "County" + std::to_string(i), Order8));
    const AdminRef merged = Area(counties[0], "840;06;070;100", "Berkeley");
    const AdminRef toCountry = Area(counties[0], "840;06;070;200", "Oakland");
    const AdminRef bState = Area(ca, "840;06;-2147483548", "Berkeley", Alternative);
    const AdminRef bCountry = Area(us, "840;-2147483448", "Oakland", Alternative);
    std::vector<AdminRef> group;
    std::vector<UnitRef> groupUnits;
    for (int i = 0; i < 3; ++i) {
        group.push_back(Area(counties[i], "840;06;07" + std::to_string(i) + ";300", "Springfield"));
        groupUnits.push_back(Unit(group.back(), counties[i], "9430" + std::to_string(i)));
    }
    Centre(group[1], 11, 12);
    const AdminRef alone = Area(counties[1], "840;06;071;400", "Lonely");
    const AdminRef shortOne = Area(counties[2], "840;06;072", "Short");
    const UnitRef mu = Unit(merged, counties[0], "94700"), ou = Unit(toCountry, counties[0], "94600");
    Asserts asserts;
    USSpecificAdminPostProcessorFDNT step(nullptr);
    step.Run(us);
    EXPECT_EQ(Units(bState), std::vector<UnitRef>{mu});
    EXPECT_EQ(Units(bCountry), std::vector<UnitRef>{ou});
    EXPECT_TRUE(Load(merged).m_isAnonymouse);
    EXPECT_TRUE(Load(toCountry).m_isAnonymouse);
    const AdminRef made = ByHierarchy("840;06;-2147483348");
    const DbAdministrative r = Load(made);
    EXPECT_TRUE(r.IsAlternative());
    EXPECT_EQ(r.m_parent, ca);
    EXPECT_EQ(Load(r.m_names[0]).m_text, "Springfield");
    EXPECT_EQ(r.m_cityCenter, DbCoord(11, 12)); // the first valid centre of the later places
    EXPECT_EQ(Units(made), groupUnits);
    for (const AdminRef& p : group)
        EXPECT_TRUE(Load(p).m_isAnonymouse);
    EXPECT_FALSE(Load(alone).m_isAnonymouse);
    ByHierarchy("840;06;-2147483248", 0);
    EXPECT_FALSE(Load(shortOne).m_isAnonymouse);
    // The short place: its hierarchy is reported when merging and when grouping, nothing else.
    EXPECT_EQ(asserts.Count(), 2u) << Asserts::Last();
    EXPECT_EQ(Asserts::Last(), Asserts::Text("USSpecificAdminPostProcessorFDNT", 276));
}

} // namespace

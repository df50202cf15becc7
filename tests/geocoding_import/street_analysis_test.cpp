// The street analysis of the street export on hand-made routing networks: pieces, entry edges,
// direction flags, borders to the same name in other smallest units, and the checker.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "Export/ExportGeocoding/StreetExporter.h"
#include "tests/routing_import/RoutingTestDb.h"

namespace {

// Builds small routing networks in a test database, runs StreetAnalyser on a street made of some
// of their edges and compares the resulting StreetData with entry edges, flags and names worked
// out by hand. Road stores an edge and lists it in the fixture's cluster, Street groups chosen
// edges under a name, and Analyse loads that street and runs the analysis. An edge that carries
// the street's name but is not handed to Street plays the part of another unit. Tests that loop
// over cases rebuild the fixture themselves and must then reset clusterRef.
class StreetAnalysisTest : public RoutingDbTest {
public:
    typedef dbReference<DbRoutingEdge> EdgeRef;

    // A road name with the official names (and one alternate name when given).
    static dbReference<DbRoadName> RoadName(const std::vector<std::string>& official, const std::string& alternate = "")
    {
        DbRoadName r;
        for (const std::string& n : official) {
            DbString s;
            s.Set(n, 1, 49);
            r.m_officialNames.push_back(insert(s));
        }
        if (!alternate.empty()) {
            DbString s;
            s.Set(alternate, 1, 49);
            r.m_alternateNames.push_back(insert(s));
        }
        return insert(r);
    }
    // An edge a-b with the road name (none for an empty text) on the layer, listed in the cluster.
    EdgeRef Road(const dbReference<DbRoutingNode>& a, const dbReference<DbRoutingNode>& b, const std::string& name,
                 uint8_t layer = 0)
    {
        EdgeSpec spec;
        spec.layer = layer;
        const EdgeRef e = Edge(a, b, spec);
        DbRoutingEdge record = Load(e);
        if (!name.empty())
            record.m_roadName = RoadName({name});
        // ClusterRef has to run before cluster.AddEdge below: its first call assigns a fresh
        // DbRoutingCluster to the member, which would drop an edge added earlier.
        record.m_cluster = ClusterRef();
        update(e, record);
        cluster.AddEdge(record, e);
        // The in-memory cluster gathers edges over successive Road calls and is written back
        // whole, so an edge's index in the cluster is the number of Road calls made before it
        // since the cluster was created.
        update(ClusterRef(), cluster);
        return e;
    }
    dbReference<DbRoutingCluster> ClusterRef()
    {
        // A null reference means that no cluster has been stored yet for the present database. The
        // tests see the one made here as layer 0, cluster 100.
        if (clusterRef.isNull()) {
            cluster = DbRoutingCluster(0, 100, 49, false, 1);
            clusterRef = insert(cluster);
        }
        return clusterRef;
    }
    static dbReference<DbStreet> Street(const std::string& name, const std::vector<EdgeRef>& edges, int32_t major = 7,
                                        int32_t minor = -1)
    {
        DbStreet s;
        s.m_name = name;
        s.m_major_id = major;
        s.m_minor_id = minor;
        for (const EdgeRef& e : edges)
            s.AddEdge(e);
        return insert(s);
    }
    static VyArray<StreetExporter::StreetData> Analyse(const dbReference<DbStreet>& ref)
    {
        const DbStreet street = Load(ref);
        StreetExporter::StreetAnalyser analyser(street, ref);
        analyser.Run();
        // Returned by value, because the analyser ends with this call.
        return analyser.GetResult();
    }
    // The analysis through a network cache read whole (NetworkCache::ReadAll) gives the streets
    // the analysis reading record by record gave.
    static void ExpectSameWithWholeNetwork(const dbReference<DbStreet>& ref,
                                           const VyArray<StreetExporter::StreetData>& expected)
    {
        // The cache is handed by pointer to both the analyser and the checker, so it has to stay
        // in scope until Check has run.
        StreetExporter::NetworkCache whole;
        whole.ReadAll();
        const DbStreet street = Load(ref);
        StreetExporter::StreetAnalyser analyser(street, ref, &whole);
        analyser.Run();
        const VyArray<StreetExporter::StreetData>& result = analyser.GetResult();
        // Stops on a size mismatch because the loop indexes both arrays with the same i. Inside a
        // helper ASSERT_EQ leaves just this function, so the calling test goes on.
        ASSERT_EQ(result.GetSize(), expected.GetSize());
        for (int i = 0; i < result.GetSize(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Entries(result[i]), Entries(expected[i]));
            EXPECT_EQ(std::vector<uint32_t>(result[i].m_entryEdges.GetData(),
                                            result[i].m_entryEdges.GetData() + result[i].m_entryEdges.GetSize()),
                      std::vector<uint32_t>(expected[i].m_entryEdges.GetData(),
                                            expected[i].m_entryEdges.GetData() + expected[i].m_entryEdges.GetSize()));
            EXPECT_EQ(result[i].m_directionFlag, expected[i].m_directionFlag);
            EXPECT_EQ(result[i].m_nameKind, expected[i].m_nameKind);
            EXPECT_EQ(result[i].m_nameIndex, expected[i].m_nameIndex);
            EXPECT_EQ(result[i].m_name, expected[i].m_name);
            EXPECT_EQ(result[i].m_major_id, expected[i].m_major_id);
            EXPECT_EQ(result[i].m_minor_id, expected[i].m_minor_id);
        }
        StreetExporter::StreetChecker checker(street, ref, result, &whole);
        EXPECT_TRUE(checker.Check());
    }
    static std::vector<uint32_t> Entries(const StreetExporter::StreetData& s)
    {
        // Order and repeats are kept. The test with borders at both ends relies on this, as its
        // edge must show up as two equal ids.
        return std::vector<uint32_t>(s.m_entryEdgeRefs.GetData(),
                                     s.m_entryEdgeRefs.GetData() + s.m_entryEdgeRefs.GetSize());
    }
    // The edge the hash order of the analysis takes first among the street's edges.
    static uint32_t FirstInHashOrder(const std::vector<EdgeRef>& edges)
    {
        // In a ring no node marks an end, so the expected start edge depends on how the ids hash.
        // It is therefore found with a map at run time instead of being written down. The list
        // must hold at least one edge.
        VyMap<uint32_t, uint32_t, char, char> map(10);
        for (const EdgeRef& e : edges)
            map[uint32_t(e.getOid())] = 0;
        VyPosition pos = map.GetStartPosition();
        uint32_t key = 0;
        char v = 0;
        map.GetNextAssoc(pos, key, v);
        return key;
    }
    static uint32_t Id(const EdgeRef& e) { return uint32_t(e.getOid()); }

    DbRoutingCluster cluster;
    dbReference<DbRoutingCluster> clusterRef;
};

TEST_F(StreetAnalysisTest, PiecesAndEntryEdges)
{
    // The entries list has one set per resulting street, so its size is also the expected number
    // of streets. A negative flag leaves the direction unchecked.
    struct Case {
        const char* what;
        const char* name;
        // Builds the network; answers the street's edges and, per expected street, the allowed
        // first entry edges and the expected direction flag.
        std::function<void(StreetAnalysisTest&, std::vector<EdgeRef>&, std::vector<std::set<uint32_t>>&,
                           std::vector<int>&)>
            build;
    };
    const std::vector<Case> cases = {
        {"one edge between other names: flag 1 (end B found first, then end A)", "Main",
         [](StreetAnalysisTest& t, auto& edges, auto& entries, auto& flags) {
             auto a = Node(0, 1000), b = Node(1000, 1000);
             const EdgeRef e = t.Road(a, b, "Main");
             t.Road(Node(0, 2000), a, "Other");
             t.Road(b, Node(2000, 1000), "Other");
             // Both ends of the edge meet another name, yet one entry is expected.
             // BorderAtBothEndsListsTheEdgeTwice shows the contrast, with the same name going on
             // at both ends.
             edges = {e};
             entries = {{Id(e)}};
             flags = {1};
         }},
        {"a chain of three: one street entered at one of its ends", "Main",
         [](StreetAnalysisTest& t, auto& edges, auto& entries, auto& flags) {
             auto a = Node(0, 1000), b = Node(1000, 1000), c = Node(2000, 1000), d = Node(3000, 1000);
             const EdgeRef e1 = t.Road(a, b, "Main"), e2 = t.Road(b, c, "Main"), e3 = t.Road(c, d, "Main");
             edges = {e1, e2, e3};
             // Either end edge is accepted, as this case leaves open which end is found first. e2
             // is not, since its nodes b and c both lead on within the street.
             entries = {{Id(e1), Id(e3)}};
             flags = {-1};
         }},
        {"two separate pieces: two streets", "Main",
         [](StreetAnalysisTest& t, auto& edges, auto& entries, auto& flags) {
             const EdgeRef e1 = t.Road(Node(0, 1000), Node(1000, 1000), "Main");
             const EdgeRef e2 = t.Road(Node(5000, 1000), Node(6000, 1000), "Main");
             edges = {e1, e2};
             // The order of the two pieces is left open, so both results allow both edges. The
             // check of distinct first edges after the loop stops one piece from counting twice.
             entries = {{Id(e1), Id(e2)}, {Id(e1), Id(e2)}};
             flags = {1, 1};
         }},
        {"a ring without other same-name edges: its start edge, flag 1", "Ring",
         [](StreetAnalysisTest& t, auto& edges, auto& entries, auto& flags) {
             auto a = Node(0, 1000), b = Node(1000, 1000), c = Node(500, 2000);
             const EdgeRef e1 = t.Road(a, b, "Ring"), e2 = t.Road(b, c, "Ring"), e3 = t.Road(c, a, "Ring");
             // Gives node a an edge of another name, which must not turn it into an end of the
             // street: e1 and e3 still meet there.
             t.Road(a, Node(-1000, 1000), "Other");
             edges = {e1, e2, e3};
             entries = {{FirstInHashOrder(edges)}};
             flags = {1};
         }},
        {"the same name goes on in another unit at node B: the border edge, flag 0", "Main",
         [](StreetAnalysisTest& t, auto& edges, auto& entries, auto& flags) {
             auto a = Node(0, 1000), b = Node(1000, 1000), c = Node(2000, 1000);
             const EdgeRef e1 = t.Road(Node(-1000, 1000), a, "Main"), e2 = t.Road(a, b, "Main");
             t.Road(b, c, "Main"); // in another smallest unit
             // Leaving the edge b-c out of the street is what puts it in another unit. e1 has a
             // free end at x = -1000, but the border at b decides the entry, so e2 is expected.
             edges = {e1, e2};
             entries = {{Id(e2)}};
             flags = {0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Torn down first because the framework has already called SetUp. The SetUp of the last
        // case is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        // Otherwise ClusterRef would hand out a reference from the previous case, and Road would
        // go on adding to a cluster that still lists that case's edges.
        clusterRef = {};
        std::vector<EdgeRef> edges;
        std::vector<std::set<uint32_t>> entries;
        std::vector<int> flags;
        c.build(*this, edges, entries, flags);
        const dbReference<DbStreet> street = Street(c.name, edges);
        // Created after the network is built, so that the count of zero expected below is about
        // the analysis and the checker.
        Asserts asserts;
        const VyArray<StreetExporter::StreetData> result = Analyse(street);
        // A wrong count ends the test at once, as entries and flags are indexed by result position
        // below.
        ASSERT_EQ(result.GetSize(), int(entries.size()));
        std::set<uint32_t> firsts;
        for (int i = 0; i < result.GetSize(); ++i) {
            ASSERT_EQ(result[i].m_entryEdgeRefs.GetSize(), 1);
            EXPECT_TRUE(entries[size_t(i)].count(result[i].m_entryEdgeRefs[0]) == 1) << result[i].m_entryEdgeRefs[0];
            firsts.insert(result[i].m_entryEdgeRefs[0]);
            if (flags[size_t(i)] >= 0) {
                EXPECT_EQ(result[i].m_directionFlag, flags[size_t(i)]);
            }
        }
        EXPECT_EQ(firsts.size(), entries.size()); // no piece entered twice
        StreetExporter::StreetChecker checker(Load(street), street, result);
        EXPECT_TRUE(checker.Check());
        EXPECT_EQ(asserts.Count(), 0u);
        ExpectSameWithWholeNetwork(street, result);
        EXPECT_EQ(asserts.Count(), 0u);
    }
}

TEST_F(StreetAnalysisTest, BorderAtBothEndsListsTheEdgeTwice)
{
    auto a = Node(0, 1000), b = Node(1000, 1000);
    const EdgeRef e = Road(a, b, "Main");
    Road(Node(-1000, 1000), a, "Main");
    Road(b, Node(2000, 1000), "Main");
    // The street owns just e while both neighbours carry its name, so nodes a and b are both
    // borders. The expected outcome is one StreetData with the same id twice, not two streets.
    const dbReference<DbStreet> street = Street("Main", {e});
    const VyArray<StreetExporter::StreetData> result = Analyse(street);
    ASSERT_EQ(result.GetSize(), 1);
    EXPECT_EQ(Entries(result[0]), (std::vector<uint32_t>{Id(e), Id(e)}));
    EXPECT_EQ(result[0].m_directionFlag, 1);
    StreetExporter::StreetChecker checker(Load(street), street, result);
    EXPECT_TRUE(checker.Check());
}

TEST_F(StreetAnalysisTest, EntryEdgeFields)
{
    auto a = Node(0, 1000), b = Node(1000, 1000);
    Road(Node(0, 0), Node(0, 500), "Filler"); // index 0 of the cluster
    // Made without a name because Road can give just a single official one. The record is loaded
    // again afterwards so that the update keeps the cluster reference Road stored.
    const EdgeRef e = Road(a, b, "");
    DbRoutingEdge record = Load(e);
    // The street's name matches the alternate name and not the official one, so the kind must come
    // out as 1 and the index as 0, the first place in that list.
    record.m_roadName = RoadName({"Bundesstrasse"}, "Main");
    update(e, record);
    const dbReference<DbStreet> street = Street("Main", {e}, 42, -3);
    const VyArray<StreetExporter::StreetData> result = Analyse(street);
    ASSERT_EQ(result.GetSize(), 1);
    const StreetExporter::StreetData& s = result[0];
    ASSERT_EQ(s.m_entryEdges.GetSize(), 1);
    // Worked out, 100 << 8 is 25600, and index 1 makes it 25601. The filler edge keeps the
    // expected index from being 0, which an unset value could also show.
    EXPECT_EQ(s.m_entryEdges[0], ((0u << 21 | 100u) << 8) | 1u); // layer 0, cluster 100, index 1
    EXPECT_EQ(s.m_nameKind, 1);                                  // an alternate name
    EXPECT_EQ(s.m_nameIndex, 0u);
    EXPECT_EQ(s.m_name, "Main");
    EXPECT_EQ(s.m_major_id, 42);
    EXPECT_EQ(s.m_minor_id, 0); // negative minor ids are stored as 0
    ExpectSameWithWholeNetwork(street, result);
}

TEST_F(StreetAnalysisTest, EntryEdgePositionsAndNamesReadWhole)
{
    // An edge of the cluster, an edge standing outside its cluster (its target id gives layer,
    // cluster number and index), an edge listed in no cluster, and a street whose first entry
    // edge's road name does not carry the street's name.
    auto a = Node(0, 1000), b = Node(1000, 1000), c = Node(5000, 1000), d = Node(6000, 1000);
    const EdgeRef inside = Road(a, b, "Main");
    // Road lists this edge in cluster 100 at index 1 as well. With m_outside set, the analysis
    // must take the target id instead of that position.
    const EdgeRef outside = Road(c, d, "Main");
    DbRoutingEdge record = Load(outside);
    record.m_outside = true;
    // Layer 5 sits from bit 29 up, cluster 77 in bits 8 to 28 and index 9 in the low 8 bits. This
    // equals ((5 << 21 | 77) << 8) | 9 as checked below, since 21 + 8 is 29.
    record.m_targetId = (5u << 29) | (77u << 8) | 9u;
    update(outside, record);
    const EdgeRef unlisted = Road(Node(9000, 1000), Node(9500, 1000), "Main");
    record = Load(unlisted);
    // The cluster still lists the edge at index 2. Clearing the edge's own reference is enough to
    // leave it without a position.
    record.m_cluster = {};
    update(unlisted, record);
    const EdgeRef other = Road(Node(0, 5000), Node(1000, 5000), "Other");
    const dbReference<DbStreet> main = Street("Main", {inside, outside, unlisted});
    const VyArray<StreetExporter::StreetData> result = Analyse(main);
    ASSERT_EQ(result.GetSize(), 3);
    // A set, because the order of the three pieces is left open. With three results, the three
    // counts of 1 below account for each of them.
    std::set<uint32_t> packed;
    for (const StreetExporter::StreetData& s : result)
        packed.insert(s.m_entryEdges[0]);
    EXPECT_EQ(packed.count(((0u << 21 | 100u) << 8) | 0u), 1u); // the first of the cluster
    EXPECT_EQ(packed.count(((5u << 21 | 77u) << 8) | 9u), 1u);  // by its target id
    EXPECT_EQ(packed.count(0xFFu), 1u);                          // no cluster: index 0xFF
    ExpectSameWithWholeNetwork(main, result);

    Asserts asserts;
    // The sole edge is named Other, so none of its names match. The analysis still yields a
    // street, with index 0xFFFFFFFF in place of a position in a name list, and raises one
    // assertion.
    const dbReference<DbStreet> misnamed = Street("Main", {other});
    const VyArray<StreetExporter::StreetData> named = Analyse(misnamed);
    ASSERT_EQ(named.GetSize(), 1);
    EXPECT_EQ(named[0].m_nameKind, 2);
    EXPECT_EQ(named[0].m_nameIndex, 0xFFFFFFFFu);
    EXPECT_EQ(asserts.Count(), 1u);
    ExpectSameWithWholeNetwork(misnamed, named);
    EXPECT_EQ(asserts.Count(), 2u); // the same failure through the network read whole
}

TEST_F(StreetAnalysisTest, EdgesWithoutRoadName)
{
    // The same nameless edge is expected to be logged on layer 0 and passed over silently on layer
    // 7.
    const struct {
        uint8_t layer;
        int lines;
    } cases[] = {{7, 0}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.layer));
        TearDown();
        SetUp();
        clusterRef = {};
        auto a = Node(0, 1000), b = Node(1000, 1000);
        const EdgeRef e = Road(a, b, "Main");
        // Touches e at node b, so the analysis can meet it as a neighbour there although it is not
        // part of the street.
        const EdgeRef silent = Road(b, Node(2000, 1000), "", c.layer);
        AllLog log;
        const dbReference<DbStreet> street = Street("Main", {e});
        const VyArray<StreetExporter::StreetData> result = Analyse(street);
        ASSERT_EQ(result.GetSize(), 1);
        EXPECT_EQ(Entries(result[0]), std::vector<uint32_t>{Id(e)});
        // An exact count, so that a second report of the same edge would fail too.
        EXPECT_EQ(log.Count("Edge without roadname. oid(" + std::to_string(Id(silent)) + ")"), c.lines);
    }
}

TEST_F(StreetAnalysisTest, CheckerReportsWhatAResultMisses)
{
    const EdgeRef e1 = Road(Node(0, 1000), Node(1000, 1000), "Main");
    const EdgeRef e2 = Road(Node(5000, 1000), Node(6000, 1000), "Main");
    const dbReference<DbStreet> street = Street("Main", {e1, e2});
    VyArray<StreetExporter::StreetData> result = Analyse(street);
    ASSERT_EQ(result.GetSize(), 2);
    // Takes out one of the two pieces. Which one does not matter: either way an edge of the street
    // is no longer reached from an entry edge.
    result.RemoveAt(1, 1);
    AllLog log;
    StreetExporter::StreetChecker checker(Load(street), street, result);
    EXPECT_FALSE(checker.Check());
    EXPECT_TRUE(
        log.Contains("StreetChecker: Not all edges reached: DBStreet(" + std::to_string(street.getOid()) + ")."));

    VyArray<dbReference<DbStreet>> streets;
    streets.Add(street);
    // e1 now belongs to two streets. The first street yields two results, one per piece, and this
    // one a single result, which makes the three expected below.
    streets.Add(Street("Main", {e1}));
    VyArray<StreetExporter::StreetData> all;
    StreetExporter::AnalyseStreets(streets, all);
    ASSERT_EQ(all.GetSize(), 3);
    // The last street first.
    EXPECT_EQ(Entries(all[0]), std::vector<uint32_t>{Id(e1)});
}
} // namespace

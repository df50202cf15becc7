// The element filter of table versions and the route sorter of the locations' edge lists.

#include <gtest/gtest.h>

#include "Configuration/ClusterDbConfig.h"
#include "Import/TmcFI/RdsTmcFilter.h"
#include "Import/TmcFI/RouteSorter.h"
#include "TmcTestSupport.h"

namespace {

using namespace tmctest;

// Checks how table versions decide which TMC references survive a filter, and how the edges of a
// location are put into driving order. The filter tests build elements from a code and an optional
// version, run them through RdsTmcFilter against a small configuration and compare the codes left
// in the list. The sorter tests draw nodes and edges into the test database, give each edge a
// short name by its oid, and compare the sorted lists as names. SortChain is tested on single
// lists first, then Sort on stored locations, where the results have to be read back from the
// database.
RdsTmcElementFI Element(const char* code, const char* version = nullptr)
{
    RdsTmcElementFI e;
    e.SetCode(MrString(code));
    // A null version leaves the second text unset, while \"\" sets it to an empty text; the cases
    // cover both, and both count as no version.
    if (version != nullptr)
        e.SetSecondText(MrString(version));
    return e;
}

TEST(RdsTmcFilterTest, KeepsOtherTablesMatchingVersionsAndReferencesWithoutVersion)
{
    ClusterDbConfig config;
    // Leaves only the two tables added below, so the expected results depend on nothing else.
    config.ClearLocationTables();
    // The last three values, 1, 2007 and 4, are the ones the filter is built with; the older table
    // has 0, 2005 and 4, so its version 4.0 doesn't make a reference with 4.0 acceptable.
    CountryCodeElement german(13, 1, 1, 2007, 4);
    german.m_locationTableVersion = MrString("5.01D");
    config.AddLocationTable(german, MrString("/tables/de/"));
    CountryCodeElement older(13, 1, 0, 2005, 4); // another release: not this run's
    older.m_locationTableVersion = MrString("4.0");
    config.AddLocationTable(older, MrString("/tables/de4/"));

    const struct {
        const char* what;
        std::vector<RdsTmcElementFI> in;
        std::vector<std::string> kept;
    } cases[] = {
        {"the version in another letter case", {Element("+D01+00001", "5.01d")}, {"+D01+00001"}},
        {"another version", {Element("+D01+00001", "4.0")}, {}},
        {"no version", {Element("+D01+00001")}, {"+D01+00001"}},
        {"an empty version", {Element("+D01+00001", "")}, {"+D01+00001"}},
        {"a table the catalogue lacks for this release", {Element("+D02+00001", "9.9")}, {"+D02+00001"}},
        // Each reference is judged under its own table: the one without a version stays also
        // after one of a refused version.
        {"no version after a refused one",
         {Element("+D01+00001", "4.0"), Element("+D01+00002"), Element("+D01-00003", "5.01D"),
          Element("+D01+00004", "x"), Element("+D01+00005", "x")},
         {"+D01+00002", "+D01-00003"}},
    };
    // One filter serves all cases, so anything it carried over from one list to the next would
    // show.
    RdsTmcFilter filter(&config, 1, 2007, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VyArray<RdsTmcElementFI> list;
        for (const RdsTmcElementFI& e : c.in)
            list.Add(e);
        // Works on the list in place. In the last case the first, fourth and fifth elements go and
        // the second and third stay in order; the two refused neighbours at the end check that
        // removing one doesn't skip the element that moves into its place.
        filter.Filter(list);
        std::vector<std::string> kept;
        for (int i = 0; i < list.GetSize(); ++i)
            kept.push_back(list[i].GetFirstText().ToUtf8());
        EXPECT_EQ(kept, c.kept);
    }

    // Without a configuration nothing is removed, and that is reported.
    Asserts asserts;
    // The missing configuration raises an assertion, which is to be counted here and not to end
    // the run.
    SetAssertionAbort(false);
    RdsTmcFilter blind(nullptr, 1, 2007, 4);
    VyArray<RdsTmcElementFI> list;
    list.Add(Element("+D01+00001", "4.0"));
    blind.Filter(list);
    // Version 4.0 was removed above under the same release values, so it stays here only because
    // there is no configuration to judge it by.
    EXPECT_EQ(list.GetSize(), 1);
    EXPECT_EQ(asserts.Count(), 1u);
}

class RouteSorterTest : public TmcGraphTest {
protected:
    // n + 1 nodes in a row from x = 0, 1000 apart, joined by n edges from west to east.
    std::vector<dbReference<DbRoutingEdge>> Row(int n, int32_t y, const std::string& name)
    {
        std::vector<dbReference<DbRoutingNode>> nodes;
        for (int i = 0; i <= n; ++i)
            nodes.push_back(Node(i * 1000, y));
        std::vector<dbReference<DbRoutingEdge>> edges;
        for (int i = 0; i < n; ++i) {
            edges.push_back(Edge(nodes[i], nodes[i + 1]));
            // Names count from 1 while the vector counts from 0: e[0] is \"e1\".
            names[edges.back().getOid()] = name + std::to_string(i + 1);
        }
        return edges;
    }
    std::vector<std::string> Sorted(std::vector<LocationEdge> list, uint32_t& count, bool& changed)
    {
        dbArray<LocationEdge> edges(list.begin(), list.end());
        RouteSorter sorter;
        // A value no case expects, so SortChain has to write the counter itself, even when the
        // result is 0.
        count = 12345;
        changed = sorter.SortChain(edges, count);
        return Names(edges, names);
    }

    // Maps edge oids to the names used in expectations. An edge made outside Row must be entered
    // by the test, as c, k and b7 are.
    std::map<oid_t, std::string> names;
    Asserts asserts;
};

TEST_F(RouteSorterTest, ChainsOfTheDrawnSides)
{
    // e1 e2 e3 in a row; f1 f2 a second row; c joins the end of e1 to a third row g1 over the
    // border layer; k is a clone of e2 beside it.
    const auto e = Row(3, 1000, "e");
    const auto f = Row(2, 5000, "f");
    const auto g = Row(1, 9000, "g");
    const DbRoutingEdge e1 = Load(e[0]), g1 = Load(g[0]);
    RoutingEdgeSpec border;
    border.layer = 7;
    // Starts where e1 ends and ends where g1 starts, so it is the only link between the two rows.
    const auto c = Edge(e1.m_nodeB, g1.m_nodeA, border);
    names[c.getOid()] = "c";
    const DbRoutingEdge e2 = Load(e[1]);
    const auto k = Edge(e2.m_nodeA, e2.m_nodeB);
    // k has the same end nodes as e2, so only this reference tells the sorter that it isn't an
    // edge to chain.
    Change(k, [&](DbRoutingEdge& r) { r.m_cloneOf = e[1]; });
    names[k.getOid()] = "k";
    const auto h = Row(2, 7000, "h");
    const auto b7 = Edge(Load(h[1]).m_nodeB, Node(3000, 7000), border); // a border edge of the side itself
    names[b7.getOid()] = "b7";

    // The count is the length of the chain at the front, not of the list. With f2 e1 f1 e2, the
    // starts e1 and f1 both reach two edges; e1 stands earlier and wins, then f2 and f1 follow in
    // list order, giving count 2. The list may also grow: g1 and e1 become e1, c, g1, with c
    // taking over their mark. If b7 is already listed, it must not be added a second time.
    const struct {
        const char* what;
        std::vector<LocationEdge> list;
        std::vector<std::string> sorted;
        uint32_t count;
        bool changed;
    } cases[] = {
        {"no edge", {}, {}, 0, false},
        {"one edge", {At(e[2])}, {"e3"}, 1, false},
        {"e3 e1 e2", {At(e[2]), At(e[0]), At(e[1])}, {"e1", "e2", "e3"}, 3, true},
        {"two runs: the first longest start wins, the rest in list order",
         {At(f[1]), At(e[0]), At(f[0]), At(e[1])},
         {"e1", "e2", "f2", "f1"},
         2,
         true},
        {"a border edge between two edges joins the chain",
         {At(g[0], true, true), At(e[0], true, true)},
         {"e1i", "ci", "g1i"},
         3,
         true},
        {"a border edge of the side that the chain reached stays once",
         {At(b7), At(h[0]), At(h[1])},
         {"h1", "h2", "b7"},
         3,
         true},
        {"a clone neither starts nor continues a chain", {At(k), At(e[0]), At(e[1])}, {"e1", "e2", "k"}, 2, true},
        {"every edge a clone: no chain", {At(k), At(k)}, {"k", "k"}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t count = 0;
        bool changed = false;
        // Has to run before the two checks below, as it fills count and changed.
        EXPECT_EQ(Sorted(c.list, count, changed), c.sorted);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(changed, c.changed);
    }
    EXPECT_EQ(asserts.Count(), 0u);
}

TEST_F(RouteSorterTest, SortWritesBothSidesAndTheirCounters)
{
    const auto e = Row(2, 1000, "e");
    DbLocationId l;
    l.m_id = 7;
    // The sides are prepared differently: this one is out of order with a wrong counter of 99, the
    // other holds a single edge in reverse direction, shown as \"e1<\".
    l.m_edgesToNext = {At(e[1]), At(e[0])};
    l.m_edgesFromPrevious = {At(e[0], false)};
    l.m_nextChainCounter = 99;
    const auto ref = insert(l);
    DbLocationId empty;
    empty.m_id = 8;
    // A leftover counter on a location without edges, which sorting must set back to 0.
    empty.m_previousChainCounter = 5;
    const auto emptyRef = insert(empty);
    EXPECT_TRUE(RouteSorter().Sort());
    // l is only the local copy that was inserted, so the sorted state has to be loaded through the
    // reference.
    const DbLocationId sorted = Load(ref);
    EXPECT_EQ(Names(sorted.m_edgesToNext, names), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ(sorted.m_nextChainCounter, 2);
    EXPECT_EQ(Names(sorted.m_edgesFromPrevious, names), (std::vector<std::string>{"e1<"}));
    EXPECT_EQ(sorted.m_previousChainCounter, 1);
    EXPECT_EQ(Load(emptyRef).m_previousChainCounter, 0);
}

} // namespace

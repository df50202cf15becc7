// The geocoding import driver with the test flavour: routing edges made by hand over TeleAtlas
// road elements, the progress of the hierarchy build, the switches, the failures, the handler
// factory's wiring; and the whole import on the address town of the GDF builder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/PermStorImpl/PSTControl.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "Export/ExportGeocoding/StreetExporter.h"
#include "GeocodingDump.h"
#include "GeocodingTestDb.h"
#include "Import/HandlerFactoryFD.h"
#include "Import/POIFI/POIHandlerFI.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "TestGeocodingFlavour.h"
#include "tests/gdf_builder/TeleAtlasAddressTown.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"

namespace {

// Runs the geocoding import over small hand-made maps and checks the records, log lines and
// counters it leaves. A typical test draws areas and road elements with the GDF builder, opens the
// GDF database, adds routing edges that list the elements and calls RunGeocoding, which wires a
// fresh handler from the fixture's agent, proxies, config and setup. The setup works both ways:
// tests put house-number ranges in and read the post-processor and phoneme run counts out. Tests
// that loop over maps call Restart between rounds. The factory test at the end checks the wiring
// alone.
class GeocodingDriverTest : public GeocodingDbTest {
public:
    // The handler goes first because it was given pointers to fixture members and works on the
    // database that the base then takes down. Resetting is harmless when no run was made and the
    // pointer is still null.
    void TearDown() override
    {
        handler.reset();
        RoutingDbTest::TearDown();
    }
    // Gives a new round of a table-driven test the state of a new fixture, since gtest builds the
    // fixture only once per TEST_F. The old handler must be gone before config is replaced, hence
    // TearDown at the start. The German areas are not redrawn: de keeps its old values until
    // German() is called again.
    void Restart()
    {
        TearDown();
        b = std::make_unique<GDFBuilder>(GDFBuilder::TeleAtlas);
        // Built after the new GDF builder, as it works on the one it is given here.
        ta = std::make_unique<TeleAtlasLayer>(*b);
        setup = TestGeocodingSetup();
        agent = FakeAgent();
        config = std::make_unique<ClusterDbConfig>();
        // Positions start again at x = 1000, so a map looks the same whichever round draws it.
        roads = 0;
        SetUp();
    }
    // Replaces the handler of a former run and sets its agent, proxies and config before Run,
    // which reports false without an agent or proxies. The handler stays in the fixture afterwards
    // so that tests can ask it for counts.
    bool RunGeocoding(PSTCountryAgent* countryAgent)
    {
        handler = std::make_unique<TestGeocodingHandler>(setup);
        handler->SetCountryAgent(countryAgent);
        handler->SetFeatureProxyFactory(&proxies);
        handler->SetClusterDbConfig(config.get());
        return handler->Run();
    }
    bool RunGeocoding() { return RunGeocoding(&agent); }

    // Muenchen (order 8, "276;09;9162000") in Bayern in Germany, as the TeleAtlas layer draws it.
    void German() { de = ta->MakeGerman(); }
    // A road element of Muenchen with its name runs and postal code.
    dbReference<DbLineFeature> RoadElement(const std::vector<TAField>& names, const std::string& zip = "80331",
                                           int32_t featureClass = 4110)
    {
        // Gives the element a stretch of its own: the first runs from x = 1000 to 1500, the second
        // from 2000 to 2500, so two elements never share a node.
        const int32_t x = 1000 * ++roads;
        // The postal code is a run of its own, so an element without names still carries one and
        // can lead to a smallest unit.
        std::vector<dbReference<DbSegmentedAttribute>> runs{ta->Run({TAField::Text("5M", zip)})};
        if (!names.empty())
            runs.push_back(ta->Run(names));
        auto from = b->Node(x, 1000), to = b->Node(x + 500, 1000);
        auto line = b->Line(featureClass, {{b->Edge(from, to)}}, b->Point(4120, {from}), b->Point(4120, {to}), runs);
        b->EditLine(line).m_isoCountryCode = "DEU";
        // Ties the element to Muenchen; the administrative code "276;09;9162000" that the tests
        // expect on its unit comes from this relationship.
        b->Relationship(1001, {GDFBuilder::Part(line), GDFBuilder::Part(de.muenchen)});
        return line;
    }
    // A routing edge listing the road elements (each along the edge); written after the GDF
    // database is open.
    dbReference<DbRoutingEdge> RoutingEdge(const std::vector<dbReference<DbLineFeature>>& lines, bool ferry = false)
    {
        // The specification stays at its defaults; the tests here vary only the listed lines and
        // the ferry flag, and edit the stored guidance edge where they need more.
        return RoutingEdgeOf(*b, lines, RoutingEdgeSpec(), ferry);
    }
    // Called once the areas, road elements and relationships are drawn and before a routing edge
    // is written.
    void OpenGdf() { RoutingDbTest::OpenGdf(*b, {1}); }

    // Keeps the order of the references, so comparing the result also checks which name comes
    // first.
    static std::vector<std::string> Texts(const dbArray<dbReference<DbString>>& refs)
    {
        std::vector<std::string> out;
        for (const auto& r : refs)
            out.push_back(Load(r).m_text);
        return out;
    }
    static std::vector<std::string> StreetNames(const dbArray<dbReference<DbStreet>>& refs)
    {
        std::vector<std::string> out;
        for (const auto& r : refs)
            out.push_back(Load(r).m_name);
        return out;
    }
    // A select without a condition covers the whole table, and its return value is the number of
    // records found.
    template <class T> static int Count()
    {
        dbCursor<T> c;
        return c.select();
    }

    // Has to stand before the layer, which is initialised from *b: members are initialised in the
    // order of their declaration.
    std::unique_ptr<GDFBuilder> b = std::make_unique<GDFBuilder>(GDFBuilder::TeleAtlas);
    std::unique_ptr<TeleAtlasLayer> ta = std::make_unique<TeleAtlasLayer>(*b);
    TeleAtlasLayer::German de;
    // Not renewed by Restart, unlike the builder, the config, the agent and the setup.
    FeatureProxyFactoryFDTA proxies;
    std::unique_ptr<ClusterDbConfig> config = std::make_unique<ClusterDbConfig>();
    FakeAgent agent;
    // Shared with the handler under test: ranges, keyed by the object id of a road element, go in
    // before the run, and the run counters are read here after it.
    TestGeocodingSetup setup;
    // Declared after the objects it points to, so it is also destroyed before them.
    std::unique_ptr<TestGeocodingHandler> handler;
    // Number of road elements drawn so far; RoadElement derives the x position from it.
    int roads = 0;
};

// Runs one routing edge per case and follows the result from both ends: from the edge to its road
// name and streets, and from the streets back to the edge, the unit, the area and the cluster.
TEST_F(GeocodingDriverTest, RoadElementsOfOneRoutingEdge)
{
    struct Expect {
        // Compared with the handler's smallest-unit path count, except for the ferry, where that
        // count has to be 0.
        uint32_t infos;                   // distinct road-element infos (each has one smallest-unit path here)
        std::vector<std::string> streets; // of the routing edge's road name
        std::vector<std::string> official;
        std::vector<std::string> alternate;
        size_t namelessUnits;
        // Assertions raised during the run alone; the counter is created after the map is built.
        uint64_t assertions;
    };
    struct Case {
        const char* what;
        // A function and not a ready list, because the elements must be drawn by the builder that
        // Restart has just made, while the table exists before the first round.
        std::function<std::vector<dbReference<DbLineFeature>>(GeocodingDriverTest&)> lines;
        bool ferry;
        Expect expect;
    };
    const std::vector<Case> cases = {
        {"two equal road elements keep one info",
         [](GeocodingDriverTest& t) {
             return std::vector{t.RoadElement({TAField::Name("ON", "Hauptstrasse", "GER")}),
                                t.RoadElement({TAField::Name("ON", "Hauptstrasse", "GER")})};
         },
         false,
         {1, {"Hauptstrasse"}, {"Hauptstrasse"}, {}, 0, 0}},
        // The second info leads to the unit the first one handled already, so it adds no street;
        // the road name, the last info's, then lacks the street's name, which the street
        // analysis of the unit splitting reports.
        {"different official names keep two; the road name is the last one's",
         [](GeocodingDriverTest& t) {
             return std::vector{t.RoadElement({TAField::Name("ON", "Hauptstrasse", "GER")}),
                                t.RoadElement({TAField::Name("ON", "Marktplatz", "GER")})};
         },
         false,
         {2, {"Hauptstrasse"}, {"Marktplatz"}, {}, 0, 1}},
        {"a ferry gets its road name but no streets",
         [](GeocodingDriverTest& t) {
             // Both signs of a ferry are given: another feature class on the element and, in the
             // next field, the ferry flag of the routing edge.
             return std::vector{t.RoadElement({TAField::Name("ON", "Innfaehre", "GER")}, "80331", 4130)};
         },
         true,
         {1, {}, {"Innfaehre"}, {}, 0, 1}}, // no unit, so no world to cluster: reported
        {"an official name among the additional information: streets of the alternate names only",
         [](GeocodingDriverTest& t) {
             auto line = t.RoadElement({TAField::Name("ON", "Hauptstrasse", "GER"), TAField::Name("AN", "B13", "GER")});
             // Repeats text and language of the ON name. Expected is a road name without official
             // names, and B13 as the only street.
             t.b->EditLine(line).m_generalAttributes.m_additionalInfo.push_back(t.b->Name("Hauptstrasse", "GER"));
             return std::vector{line};
         },
         false,
         {1, {"B13"}, {}, {"B13"}, 0, 0}},
        {"a road element without names: its unit is a nameless unit of the edge",
         [](GeocodingDriverTest& t) { return std::vector{t.RoadElement({})}; },
         false,
         {1, {}, {}, {}, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        German();
        const std::vector<dbReference<DbLineFeature>> lines = c.lines(*this);
        OpenGdf();
        const dbReference<DbRoutingEdge> edge = RoutingEdge(lines, c.ferry);
        // Only the first element gets a range, so the edge must end with exactly one, 1 to 9, also
        // in the cases with two elements.
        setup.ranges[lines[0].getOid()] = {DbHouseNumberRange(true, false, 1, 9)};
        Asserts asserts;
        ASSERT_TRUE(RunGeocoding());
        const DbRoutingEdge e = Load(edge);
        const DbRoadName road = Load(e.m_roadName);
        EXPECT_EQ(StreetNames(road.m_streets), c.expect.streets);
        EXPECT_EQ(Texts(road.m_officialNames), c.expect.official);
        EXPECT_EQ(Texts(road.m_alternateNames), c.expect.alternate);
        EXPECT_EQ(road.m_smallestUnits.size(), c.expect.namelessUnits);
        // The whole street table is counted, so a street that was written but is missing from the
        // road name would show up here.
        EXPECT_EQ(Count<DbStreet>(), int(c.expect.streets.size()));
        ASSERT_EQ(e.m_houseNumbers.size(), 1u);
        EXPECT_EQ(e.m_houseNumbers[0].m_lastNumber, 9);
        for (const auto& s : road.m_streets) {
            const DbStreet street = Load(s);
            // The street must list this edge once and no other, even when two road elements led to
            // it.
            EXPECT_EQ(std::vector<dbReference<DbRoutingEdge>>(street.m_edges.begin(), street.m_edges.end()),
                      std::vector{edge});
            const DbSmallestUnit unit = Load(street.m_smallestUnit);
            EXPECT_EQ(unit.m_zip, "80331");
            EXPECT_EQ(Load(unit.m_administrative).m_officialCodeHierarchy, "276;09;9162000");
            EXPECT_EQ(std::vector<dbReference<DbRoutingCluster>>(unit.m_referencedClusters.begin(),
                                                                 unit.m_referencedClusters.end()),
                      std::vector{clusterRef});
        }
        EXPECT_EQ(handler->GetStreetCount(), c.expect.streets.size());
        // Two equal elements share one info and give 1 path, two differently named ones give 2.
        EXPECT_EQ(handler->GetSmallestUnitPathCount(), c.ferry ? 0u : c.expect.infos);
        EXPECT_EQ(asserts.Count(), c.expect.assertions);
    }
}

TEST_F(GeocodingDriverTest, ALevelTwoPathLeadsBelowTheOrder8Area)
{
    // The road element lies in Muenchen's built-up area: its path is a level-2 path, whose
    // hierarchy names the built-up area below Muenchen.
    German();
    const auto line = RoadElement({TAField::Name("ON", "Marienplatz", "GER")});
    // Comes on top of the tie to Muenchen that RoadElement made, so the element belongs to both
    // areas and the deeper one has to win.
    b->Relationship(1011, {GDFBuilder::Part(line), GDFBuilder::Part(de.builtUp)});
    OpenGdf();
    const dbReference<DbRoutingEdge> edge = RoutingEdge({line});
    ASSERT_TRUE(RunGeocoding());
    const DbRoadName road = Load(Load(edge).m_roadName);
    ASSERT_EQ(road.m_streets.size(), 1u);
    // Follows road name, street, smallest unit and area in turn; the size check above keeps the
    // index valid.
    const DbAdministrative area = Load(Load(Load(road.m_streets[0]).m_smallestUnit).m_administrative);
    EXPECT_EQ(area.m_officialCodeHierarchy, "276;09;9162000;9162000001");
    EXPECT_EQ(Texts(area.m_names), std::vector<std::string>{"Muenchen Stadt"});
    EXPECT_EQ(Load(area.m_parent).m_officialCodeHierarchy, "276;09;9162000");
    const auto levels = handler->GetAdministrativeHandler()->GetLevelCounts();
    // One area on each of the first four levels, matching the four parts of
    // "276;09;9162000;9162000001", and none on the two below.
    EXPECT_EQ(std::vector<uint32_t>(levels.begin(), levels.end()), (std::vector<uint32_t>{1, 1, 1, 1, 0, 0}));
    EXPECT_TRUE(handler->HasCountry(49));
    // The counter-check: a country without any road element must not be reported.
    EXPECT_FALSE(handler->HasCountry(43));
}

TEST_F(GeocodingDriverTest, HouseNumbersThatOverlapAreCheckedTwice)
{
    German();
    const auto line = RoadElement({TAField::Name("ON", "Hauptstrasse", "GER")});
    const auto reversed = RoadElement({TAField::Name("ON", "Hauptstrasse", "GER")});
    OpenGdf();
    const dbReference<DbRoutingEdge> edge = RoutingEdge({line, reversed});
    {
        // The second road element runs against the edge: its left side is the edge's right side.
        DbRoutingEdge e = Load(edge);
        // Load yields a copy, so the changed flag reaches the run only through the update below.
        DbGuidanceEdge g = Load(e.m_guidanceEdges[0]);
        g.m_lineFeatureList[1].m_fromToEqualsAB = false;
        update(e.m_guidanceEdges[0], g);
    }
    // On the left side 13 down to 5 overlaps 1 to 9 in the numbers 5 to 9 and runs the other way,
    // which makes the check fail.
    setup.ranges[line.getOid()] = {DbHouseNumberRange(true, false, 1, 9), DbHouseNumberRange(true, false, 13, 5)};
    // Given as left, 20 down to 2. Because the element runs against the edge, side and direction
    // both turn, and the edge must get right, 2 to 20.
    setup.ranges[reversed.getOid()] = {DbHouseNumberRange(true, false, 20, 2)};
    AllLog log;
    ASSERT_TRUE(RunGeocoding());
    // The check runs twice but the edge is reported only once, and the run still succeeds.
    EXPECT_EQ(log.Count("Strange house numbers in routing edge: id(" + std::to_string(edge.getOid()) + ")"), 1);
    EXPECT_EQ(dynamic_cast<TestHouseNumberHandler*>(handler->GetHouseNumberHandler())->checks, 2);
    const DbRoutingEdge e = Load(edge);
    ASSERT_EQ(e.m_houseNumbers.size(), 3u);
    EXPECT_EQ(
        std::tie(e.m_houseNumbers[2].m_leftSide, e.m_houseNumbers[2].m_firstNumber, e.m_houseNumbers[2].m_lastNumber),
        std::make_tuple(false, 2, 20));
    // Both checks count: one edge of three ranges, twice.
    EXPECT_TRUE(log.Contains("m_rangesPerEdgeDistribution: (3:2), Total: (different keys: 1, sum(values): 2, "
                             "sum(key*value): 6)."));
}

TEST_F(GeocodingDriverTest, ALineFeatureThatSelectsNotExactlyOneRecordIsSkipped)
{
    // A line-feature id of a guidance edge that no record carries, and one two records carry.
    const struct {
        const char* what;
        bool twice;
        int selected;
    } cases[] = {{"no record", false, 0}, {"two records", true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        German();
        const auto line = RoadElement({TAField::Name("ON", "Hauptstrasse", "GER")});
        int64_t id = 0x7777;
        if (c.twice) {
            const auto first = RoadElement({TAField::Name("ON", "Nebenstrasse", "GER")});
            const auto second = RoadElement({TAField::Name("ON", "Nebenstrasse", "GER")});
            // Both records now carry the same id, so looking it up selects two. Neither of them is
            // listed by the routing edge under an id of its own.
            id = b->EditLine(first).m_combinedLineFeatureId;
            b->EditLine(second).m_combinedLineFeatureId = id;
        }
        OpenGdf();
        const dbReference<DbRoutingEdge> edge = RoutingEdge({line});
        DbRoutingEdge e = Load(edge);
        DbGuidanceEdge g = Load(e.m_guidanceEdges[0]);
        DbLineFeatureRef other;
        other.m_combinedID = id;
        // Put in front of the good reference, so the test also shows that the loop goes on to the
        // next road element after skipping one.
        g.m_lineFeatureList.insert(g.m_lineFeatureList.begin(), other);
        update(e.m_guidanceEdges[0], g);
        AllLog log;
        Asserts asserts;
        ASSERT_TRUE(RunGeocoding());
        EXPECT_EQ(asserts.Count(), 1u);
        EXPECT_EQ(log.Count("Warning: Line feature " + std::to_string(id) + " of routing edge " +
                            std::to_string(edge.getOid()) + " selects " + std::to_string(c.selected) +
                            " records; the road element is skipped."),
                  1);
        // Only the good element counts: with two matching records neither is taken, so
        // Nebenstrasse must not appear.
        EXPECT_EQ(StreetNames(Load(Load(edge).m_roadName).m_streets), std::vector<std::string>{"Hauptstrasse"});
    }
}

// Checks when the hierarchy build reports its progress; the clusters have no road elements, as
// only the log matters here.
TEST_F(GeocodingDriverTest, ProgressLinesOfFortyClusters)
{
    OpenGdf();
    for (uint32_t i = 0; i < 40; ++i)
        insert(DbRoutingCluster(0, 100 + i, 49, false, 1));
    AllLog log;
    // The result is left unused, because the test is about the lines written on the way.
    RunGeocoding();
    const std::vector<std::string> lines = log.StartingWith("");
    std::vector<std::string> progress;
    for (const std::string& l : lines)
        if (l.find("% done") != std::string::npos)
            progress.push_back(l);
    // Nineteen steps of 5% and the closing line. One step is 2 of 40 clusters, and its line comes
    // with the cluster after it: 5% at 3, 10% at 5, and 95% at 2 * 19 + 1 = 39.
    ASSERT_EQ(progress.size(), 20u);
    EXPECT_EQ(progress[0], "5% done (3 Routing Cluster)");
    EXPECT_EQ(progress[1], "10% done (5 Routing Cluster)");
    EXPECT_EQ(progress[2], "15% done (7 Routing Cluster)");
    EXPECT_EQ(progress[18], "95% done (39 Routing Cluster)");
    // The last step names no cluster count, and the commit message follows on the same line.
    EXPECT_EQ(progress[19], "100% done.Committing DB.");
    EXPECT_TRUE(log.Contains("# of RoutingClusters: 40"));
}

// Shows which results hang on the hierarchy switch, which on the phoneme switch, and which log
// lines appear whatever the switches say.
TEST_F(GeocodingDriverTest, Switches)
{
    const struct {
        const char* what;
        bool hierarchy, phonemes;
    } cases[] = {{"hierarchy on", true, false}, {"hierarchy off", false, false}, {"phonemes on", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        German();
        const auto line = RoadElement({TAField::Name("ON", "Hauptstrasse", "GER")});
        OpenGdf();
        const dbReference<DbRoutingEdge> edge = RoutingEdge({line});
        // Set before RunGeocoding, which hands this config to the handler and runs it at once.
        config->geocoding_hierarchy = c.hierarchy;
        config->phonemes = c.phonemes;
        AllLog log;
        ASSERT_TRUE(RunGeocoding());
        // Without the hierarchy the routing edge is left without a road name.
        EXPECT_EQ(Load(edge).m_roadName.isNull(), !c.hierarchy);
        EXPECT_EQ(log.Contains("Create Geocoding hierarchy..."), c.hierarchy);
        EXPECT_EQ(setup.postProcessorRuns, c.hierarchy ? 1 : 0);
        EXPECT_EQ(setup.phonemeRuns, c.phonemes ? 1 : 0);
        // Expected in all three cases, also with the hierarchy off. Inside this loop "line" is a
        // log text and hides the road element of the same name.
        for (const char* line :
             {"Start Geocoding...", "Clusters administratives...", "...administratives clustering done",
              "Number of DbCompressedStrings: 0", "FI Geocoding finished"})
            EXPECT_TRUE(log.Contains(line)) << line;
        EXPECT_EQ(log.Contains("Number of Strings: 4"), c.hierarchy); // three areas and the road name
        EXPECT_EQ(log.Contains("# of Administratives(2): 1"), c.hierarchy);
    }
}

// Takes away one need of the run at a time; each time Run must return false, name the cause in the
// log and leave the edge without a road name.
TEST_F(GeocodingDriverTest, RunFailsWithoutStreetNameIdsOrProxies)
{
    const struct {
        const char* what;
        bool agent, proxies;
        const char* line;
    } cases[] = {
        {"no country agent", false, true, "ERROR: Geocoding needs the permanent store, which is not available!"},
        {"an agent without ids", true, true,
         "ERROR: The permanent store gives no id for the street name \"Hauptstrasse\" (country 49)!"},
        {"no feature proxies", true, false, "ERROR: Geocoding needs the feature proxies of the data flavour!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        German();
        const auto line = RoadElement({TAField::Name("ON", "Hauptstrasse", "GER")});
        OpenGdf();
        const dbReference<DbRoutingEdge> edge = RoutingEdge({line});
        // Holds in all three cases but decides only the second: the first passes no agent, and the
        // third has to report the missing proxies even so.
        agent.give = false;
        AllLog log;
        // Wired by hand, since RunGeocoding always passes the feature proxies.
        handler = std::make_unique<TestGeocodingHandler>(setup);
        handler->SetCountryAgent(c.agent ? &agent : nullptr);
        handler->SetFeatureProxyFactory(c.proxies ? &proxies : nullptr);
        handler->SetClusterDbConfig(config.get());
        EXPECT_FALSE(handler->Run());
        EXPECT_TRUE(log.Contains(c.line));
        // A failed run must stop before its closing line.
        EXPECT_FALSE(log.Contains("FI Geocoding finished"));
        EXPECT_TRUE(Load(edge).m_roadName.isNull());
    }
}

// A flavour factory whose geocoding driver is the test flavour's.
class TestFactory : public HandlerFactoryFD {
public:
    // Keeps a reference, so the setup has to outlive the factory and the handlers it creates.
    explicit TestFactory(TestGeocodingSetup& setup) : m_setup(setup) {}
    POIHandlerFI* CreatePOIHandler() override { return nullptr; }
    const char* FlavourName() const override { return "Test"; }
    FeatureProxyFactory* GetFeatureProxyFactory() override { return &proxies; }
    // Public so that the test can compare its address with the pointer the handler was given.
    FeatureProxyFactoryFDTA proxies;

protected:
    // Returns a bare driver; the agent, proxies and config are expected to be set by the time
    // CreateGeocodingHandler returns it.
    GeocodingHandlerFI* CreateGeocodingHandlerFI() override { return new TestGeocodingHandler(m_setup); }

private:
    TestGeocodingSetup& m_setup;
};

// A permanent store reduced to its country agent: opening always succeeds, and there is no border
// agent.
class TestControl : public PSTControl {
public:
    bool Open() override { return true; }
    void Close() override {}
    void ReleaseAgents() override {}
    PSTBorderAgent* GetBorderAgent() override { return nullptr; }
    PSTCountryAgent* GetCountryAgent() override { return &agent; }
    FakeAgent agent;
};

// Creates the driver through the factory, once with a permanent store and once without, and checks
// what it was given by comparing addresses.
TEST(GeocodingFactory, WiresTheFlavoursDriver)
{
    TestGeocodingSetup setup;
    TestFactory factory(setup);
    TestControl control;
    ClusterDbConfig config;
    factory.SetPSTControl(&control);
    factory.SetClusterDbConfig(&config);
    GeocodingHandlerFI* handler = factory.CreateGeocodingHandler();
    // Stops the test on a null or foreign handler, as the lines below call through the pointer.
    ASSERT_NE(dynamic_cast<TestGeocodingHandler*>(handler), nullptr);
    EXPECT_EQ(handler->GetCountryAgent(), &control.agent);
    EXPECT_EQ(handler->GetFeatureProxyFactory(), &factory.proxies);
    EXPECT_EQ(handler->GetClusterDbConfig(), &config);
    factory.ReleaseGeocodingHandler(handler); // deleted (the sanitizer would report a leak)

    // Without a store the factory still creates a driver, only with no agent; the run would then
    // fail with the "no country agent" message tested above.
    factory.SetPSTControl(nullptr);
    handler = factory.CreateGeocodingHandler();
    EXPECT_EQ(handler->GetCountryAgent(), nullptr);
    factory.ReleaseGeocodingHandler(handler);
}
} // namespace

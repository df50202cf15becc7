// What the TeleAtlas geocoding gives a routing edge: house-number ranges from the "HS" composite,
// signs from the signpost relationships, and the streets of North-American road elements in the
// smallest units of their localities.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"
#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeAddressAttributesFDTA.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "GeocodingDump.h"
#include "GeocodingTestDb.h"
#include "Import/GeocodingFI/NameWriterFI.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/GeocodingHandlerFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/HouseNumberHandlerFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SignPostHandlerFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA.h"
#include "TestGeocodingFlavour.h"
#include "VyCommon/WorkerPool.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

namespace {

// ---- house numbers ----------------------------------------------------------------------------

// One side of a composite: scheme ("4L"/"4R"; 0 absent), first, intermediate and last numbers.
struct Side {
    int32_t scheme = 0;
    const char* first = "";
    std::vector<const char*> intermediate;
    const char* last = "";
};

// Builds the composite AppendRanges reads from two plain sides. Everything not given stays as the
// default composite has it or is an empty text, so a case written as {} stands for a side that
// carries no data.
CompositeHNRangeFDTA Composite(const Side& left, const Side& right)
{
    CompositeHNRangeFDTA c;
    // Scheme 0 leaves the value unset instead of setting it to 0. The case with explicit zeros
    // depends on this: it has numbers but no scheme, and still expects L0-0 and R0-0.
    if (left.scheme != 0)
        c.m_valueLeft.Set(left.scheme);
    if (right.scheme != 0)
        c.m_valueRight.Set(right.scheme);
    c.m_firstLeft.m_houseNumber = GDFName(left.first, "");
    c.m_lastLeft.m_houseNumber = GDFName(left.last, "");
    c.m_firstRight.m_houseNumber = GDFName(right.first, "");
    c.m_lastRight.m_houseNumber = GDFName(right.last, "");
    // The order of the intermediate numbers matters, because they cut the side into consecutive
    // pairs: first 2, intermediates 10 and 20, last 30 give the pairs 2-10, 10-20 and 20-30.
    for (const char* n : left.intermediate)
        c.m_intermediateLeft.Add(GDFName(n, ""));
    for (const char* n : right.intermediate)
        c.m_intermediateRight.Add(GDFName(n, ""));
    return c;
}

// Writes the ranges in list order, separated by blanks, so that one string comparison checks
// number, order, side, mixed flag and limits together. A mixed left range from 1 to 10 reads
// "Lm1-10"; an empty list gives an empty string.
std::string Ranges(const HouseNumberRanges& ranges)
{
    std::string out;
    for (const DbHouseNumberRange& r : ranges)
        out += std::string(out.empty() ? "" : " ") + (r.m_leftSide ? "L" : "R") + (r.m_mixed ? "m" : "") +
               std::to_string(r.m_firstNumber) + "-" + std::to_string(r.m_lastNumber);
    return out;
}

TEST(TeleAtlasHouseNumbers, RangesOfOneRoadElement)
{
    // Some rows differ only in a detail. Empty texts give no range while the text "0" gives 0-0,
    // so presence of a number is judged by its text and not by its value. For 2, 4, -6, 8, 10 both
    // pairs that contain -6 drop out, which leaves 2-4 and 8-10. " 7a" reads as 7, "+13" as 13 and
    // "x" as 0.
    const struct {
        const char* what;
        Side left, right;
        bool reversed;
        const char* ranges;
    } cases[] = {
        {"intermediate numbers split a side", {2, "2", {"10", "20"}, "30"}, {}, false, "L2-10 L10-20 L20-30"},
        {"reversed: the other side, backwards", {2, "2", {"10", "20"}, "30"}, {}, true, "R30-20 R20-10 R10-2"},
        {"scheme 1 on both sides: none", {1, "1", {}, "9"}, {1, "2", {}, "10"}, false, ""},
        {"the default range: no numbers, no ranges", {}, {}, false, ""},
        {"explicit zeros still give ranges", {0, "0", {}, "0"}, {0, "0", {}, "0"}, false, "L0-0 R0-0"},
        {"schemes 4 and 5 are mixed", {4, "1", {}, "10"}, {5, "11", {}, "20"}, false, "Lm1-10 Rm11-20"},
        {"a pair with a negative number is skipped", {2, "2", {"4", "-6", "8"}, "10"}, {}, false, "L2-4 L8-10"},
        {"one side without numbers", {}, {3, "1", {}, "9"}, false, "R1-9"},
        {"numbers read from their leading digits", {2, " 7a", {}, "+13"}, {2, "x", {}, "4"}, false, "L7-13 R0-4"},
    };
    for (const auto& c : cases) {
        // AppendRanges adds to the list it is given, so each case needs a new one; otherwise the
        // ranges of the cases before would show up in the comparison.
        HouseNumberRanges out;
        HouseNumberHandlerFDTA::AppendRanges(Composite(c.left, c.right), c.reversed, out);
        EXPECT_EQ(Ranges(out), c.ranges) << c.what;
    }
    // Eleven digits do not fit in 32 bits: the number stops at the limit of its sign instead of
    // wrapping around, and a null text counts as 0.
    EXPECT_EQ(HouseNumberHandlerFDTA::ReadNumber("99999999999"), INT32_MAX);
    EXPECT_EQ(HouseNumberHandlerFDTA::ReadNumber("-99999999999"), INT32_MIN);
    EXPECT_EQ(HouseNumberHandlerFDTA::ReadNumber(nullptr), 0);
}

TEST(TeleAtlasHouseNumbers, MergeAndCheck)
{
    // One handler serves the whole test because CheckRanges collects its counts in the handler's
    // distribution, which is read at the end.
    HouseNumberHandlerFDTA handler;
    // 1-5 and 9-13 do not touch; 5-9 joins the first, and the joined range then the second.
    HouseNumberRanges ranges;
    // The order of adding is the point of the case: when 1-5 meets 9-13 there is nothing to join,
    // and only the later 5-9 closes the gap. A merge that looks at each pair once would leave two
    // ranges. The right-hand 2-8 overlaps the left ones in numbers but must stay apart.
    for (const auto& r : {DbHouseNumberRange(true, false, 1, 5), DbHouseNumberRange(true, false, 9, 13),
                          DbHouseNumberRange(true, false, 5, 9), DbHouseNumberRange(false, false, 2, 8)})
        ranges.Add(r);
    handler.MergeRanges(ranges);
    EXPECT_EQ(Ranges(ranges), "L1-13 R2-8");
    EXPECT_TRUE(handler.CheckRanges(ranges));
    // An empty list counts once under 0 and is not strange.
    EXPECT_TRUE(handler.CheckRanges(HouseNumberRanges()));
    std::string text;
    EXPECT_NE(handler.m_rangesPerEdgeDistribution.GetDistribution(text, 1).find("(0:1)"), std::string::npos) << text;
}

// ---- routing edges of hand-made road elements ---------------------------------------------------

class TeleAtlasEdgeTest : public GeocodingDbTest {
public:
    // Code 100 is the country number that later shows up in the error text about a missing street
    // name id.
    void SetUp() override
    {
        GeocodingDbTest::SetUp();
        AddCountry(100, "USA");
    }

    // Fresh databases and builder for the next case of a table.
    void Restart()
    {
        // TearDown and SetUp are virtual, so a derived fixture also drops its handler and builds
        // its own data again. The old databases are closed before the builder is replaced, and the
        // node map is emptied because its entries belong to the old builder.
        TearDown();
        b = GDFBuilder(GDFBuilder::TeleAtlas);
        nodes.clear();
        SetUp();
    }
    // Remembers the node under the id of its point, since Line gets only points but needs the
    // nodes to build its edge.
    dbReference<DbPointFeature> Junction(int32_t x, int32_t y)
    {
        const auto node = b.Node(x, y);
        const auto point = b.Point(4120, {node});
        nodes[point.getOid()] = node;
        return point;
    }
    // Makes a road element of one edge between two junctions, with one segmented attribute per
    // run, in the order given. Both points must come from Junction since the last restart:
    // nodes.at throws for a point it does not know.
    dbReference<DbLineFeature> Line(const dbReference<DbPointFeature>& from, const dbReference<DbPointFeature>& to,
                                    const std::string& iso3, const std::vector<std::vector<TAField>>& runs = {})
    {
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        for (const auto& run : runs)
            attributes.push_back(ta.Run(run));
        const auto line =
            b.Line(4110, {{b.Edge(nodes.at(from.getOid()), nodes.at(to.getOid())), 0}}, from, to, attributes);
        SetTownRoadAttributes(b.EditLine(line));
        // Set after the town attributes, so that the country given here is the one that stays.
        b.EditLine(line).m_isoCountryCode = iso3;
        return line;
    }
    // Gives both directions the same speed; a speed of 0 therefore closes the edge both ways,
    // which the signpost case without signs uses.
    dbReference<DbRoutingEdge> RoutingEdge(const std::vector<dbReference<DbLineFeature>>& lines, uint8_t speed = 50)
    {
        RoutingEdgeSpec spec;
        spec.speedAB = spec.speedBA = speed;
        return RoutingEdgeOf(b, lines, spec);
    }
    // Signs of the edge as "text:flags" (d along, r route, e exit, o official name; text type).
    static std::string Signs(const DbRoadName& road)
    {
        // Texts and attributes are two parallel lists joined by index. The flags come in the fixed
        // order d, r, e, o, so "A7:dr0" is a route number along the edge with text type 0, and
        // "Ziel:o0" is an official name against it.
        std::string out;
        for (size_t i = 0; i < road.m_signPosts.size(); ++i) {
            const DbRoadName::SignPostAttribute& a = road.m_signPostAttributes[i];
            out += std::string(out.empty() ? "" : " ") + Load(road.m_signPosts[i]).m_text + ":" +
                   (a.m_directionAB ? "d" : "") + (a.m_isRoute ? "r" : "") + (a.m_isExitNumber ? "e" : "") +
                   (a.m_isOfficialName ? "o" : "") + std::to_string(int(a.m_signTextType));
        }
        return out;
    }

    // Must be declared before ta, which is constructed from it; members are initialised in the
    // order of their declaration.
    GDFBuilder b{GDFBuilder::TeleAtlas};
    TeleAtlasLayer ta{b};
    std::map<oid_t, dbReference<DbNewNode>> nodes; // of the junction points
};

// ---- signs ------------------------------------------------------------------------------------

TEST_F(TeleAtlasEdgeTest, Signs)
{
    // P(0) -L1- Q(1000) -L2- R(2000) -L3- S(3000); L4 runs from S back to R.
    struct Lines {
        // L3 and L4 join the same two points in opposite directions, so a manoeuvre over R can
        // enter one at its from point and the other at its to point.
        dbReference<DbPointFeature> p, q, r, s;
        dbReference<DbLineFeature> l1, l2, l3, l4;
    };
    typedef std::vector<TAField> Run;
    // Wraps the fields of a case in what all destinations share: 4J in front and the sign type as
    // 6K at the end. The fields are taken by value, so the caller's list is not changed.
    const auto destination = [](std::vector<TAField> fields, int32_t signType) {
        fields.insert(fields.begin(), TAField::Int("4J", 1));
        fields.push_back(TAField::Int("6K", signType));
        return fields;
    };
    struct Case {
        const char* what;
        // Runs once the four lines exist and before the database is opened; edgeLines then picks
        // the lines that make up the routing edge under test.
        std::function<void(TeleAtlasEdgeTest&, Lines&)> relationships;
        std::function<std::vector<dbReference<DbLineFeature>>(Lines&)> edgeLines;
        uint8_t speed;
        const char* signs;
        int warnings;
        std::string lastAssertion;
    };
    // Adds one signpost relationship with its parts in the order from, via, to, and one attribute
    // run per destination, so a single relationship can give several signs.
    const auto sign = [](TeleAtlasEdgeTest& t, const dbReference<DbLineFeature>& from,
                         const dbReference<DbPointFeature>& via, const dbReference<DbLineFeature>& to,
                         const std::vector<Run>& destinations) {
        std::vector<dbReference<DbSegmentedAttribute>> runs;
        for (const Run& d : destinations)
            runs.push_back(t.ta.Run(d));
        t.b.Relationship(2128, {GDFBuilder::Part(from), GDFBuilder::Part(via), GDFBuilder::Part(to)}, runs);
    };
    const auto l2 = [](Lines& l) { return std::vector{l.l2}; };
    const std::vector<Case> cases = {
        {"a route number wins over 6T; 6T with sign type 2 gives text type 1; 4I without 9D",
         [=](TeleAtlasEdgeTest& t, Lines& l) {
             // Three destinations give three signs in the same order. The first has both RN and
             // 6T, but only "A7" may appear, so "Nord" must be missing from the result.
             sign(t, l.l1, l.q, l.l2,
                  {destination({TAField::Name("RN", "A7", "GER"), TAField::Name("6T", "Nord", "GER")}, 1),
                   destination({TAField::Name("6T", "Hafen", "GER")}, 2),
                   destination({TAField::Name("4I", "Messe", "GER")}, 1)});
         },
         l2, 50, "A7:dr0 Hafen:do1 Messe:do0", 0, ""},
        {"with 4H, neither 9D nor 4I; an exit without 4E adds nothing",
         [=](TeleAtlasEdgeTest& t, Lines& l) {
             // Four destinations, two signs: the first is silenced by its 4H, the second is an
             // exit without a 4E text, the third gives "12a", and in the fourth 9D wins over 4I,
             // so "Messe" does not appear.
             sign(t, l.l1, l.q, l.l2,
                  {destination(
                       {TAField::Name("4I", "Messe", "GER"), TAField::Int("4H", 1), TAField::Name("9D", "Dom", "GER")},
                       1),
                   destination({}, 3), destination({TAField::Name("4E", "12a", "GER")}, 3),
                   destination({TAField::Name("9D", "Dom", "GER"), TAField::Name("4I", "Messe", "GER")}, 1)});
         },
         l2, 50, "12a:de0 Dom:do0", 0, ""},
        {"the same text of two road elements is stored once, with its first attributes",
         [=](TeleAtlasEdgeTest& t, Lines& l) {
             // The two signs have the same text but sign types 1 and 2. Type 2 alone would give
             // text type 1, so the 0 in "Ziel:do0" shows that the attributes of the first one were
             // kept.
             sign(t, l.l1, l.q, l.l2, {destination({TAField::Name("6T", "Ziel", "GER")}, 1)});
             sign(t, l.l2, l.r, l.l3, {destination({TAField::Name("6T", "Ziel", "GER")}, 2)});
         },
         [](Lines& l) {
             return std::vector{l.l2, l.l3};
         },
         50, "Ziel:do0", 0, ""},
        {"entered at its to point: against the road element's direction",
         [=](TeleAtlasEdgeTest& t, Lines& l) {
             // L4 runs from S to R and is entered at R, its end. The sign is kept, only without
             // the d flag.
             sign(t, l.l2, l.r, l.l4, {destination({TAField::Name("6T", "Ziel", "GER")}, 1)});
         },
         [](Lines& l) { return std::vector{l.l4}; }, 50, "Ziel:o0", 0, ""},
        {"closed in both directions: a warning per signpost and no signs",
         [=](TeleAtlasEdgeTest& t, Lines& l) {
             // L2 is entered from both of its ends, once at Q and once at R, and each of the two
             // signposts must give its own warning.
             sign(t, l.l1, l.q, l.l2, {destination({TAField::Name("6T", "Ziel", "GER")}, 1)});
             sign(t, l.l3, l.r, l.l2, {destination({TAField::Name("6T", "Dom", "GER")}, 1)});
         },
         l2, 0, "", 2, ""},
        {"another sign type gives text type 0 after its report",
         [=](TeleAtlasEdgeTest& t, Lines& l) {
             sign(t, l.l1, l.q, l.l2, {destination({TAField::Name("6T", "Ziel", "GER")}, 7)});
         },
         l2, 50, "Ziel:do0", 0, Asserts::Text("SignPostHandlerFDTA", 183)},
        {"a relationship of another shape is skipped after its report",
         [=](TeleAtlasEdgeTest& t, Lines& l) {
             // The middle part is a line where a point is expected. The relationship is reported
             // and left out, so no sign remains.
             t.b.Relationship(2128, {GDFBuilder::Part(l.l1), GDFBuilder::Part(l.l3), GDFBuilder::Part(l.l2)},
                              {t.ta.Run(destination({TAField::Name("6T", "Ziel", "GER")}, 1))});
         },
         l2, 50, "", 0, Asserts::Text("SignPostHandlerFDTA", 117)},
        {"lines of a manoeuvre that do not touch are reported",
         [=](TeleAtlasEdgeTest& t, Lines& l) {
             // L1 ends at Q, but L3 starts at R, so the via point is on neither end of L3. This is
             // reported, yet the sign is still stored, without the d flag.
             sign(t, l.l1, l.q, l.l3, {destination({TAField::Name("6T", "Ziel", "GER")}, 1)});
         },
         [](Lines& l) { return std::vector{l.l3}; }, 50, "Ziel:o0", 0, Asserts::Text("SignPostHandlerFDTA", 201)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Lines l;
        l.p = Junction(0, 0);
        l.q = Junction(1000, 0);
        l.r = Junction(2000, 0);
        l.s = Junction(3000, 0);
        l.l1 = Line(l.p, l.q, "DEU");
        l.l2 = Line(l.q, l.r, "DEU");
        l.l3 = Line(l.r, l.s, "DEU");
        l.l4 = Line(l.s, l.r, "DEU");
        c.relationships(*this, l);
        // The order holds in the tests below too: road elements and relationships are finished
        // first, then the database is opened, and the routing edges are made after that.
        OpenGdf(b, {1});
        const dbReference<DbRoutingEdge> edge = RoutingEdge(c.edgeLines(l), c.speed);
        NameWriterFI writer;
        {
            // The signpost handler runs alone here, so the test itself gives the edge the road
            // name in which the signs are stored.
            DbRoutingEdge e = Load(edge);
            e.m_roadName = insert(DbRoadName());
            update(edge, e);
        }
        // Created only now, so that the log and the assertion count cover the handler's work and
        // not the building of the data.
        AllLog log;
        Asserts asserts;
        SignPostHandlerFDTA handler;
        handler.SetNameWriter(&writer);
        dbCursor<DbRoutingEdge> cursor(dbCursorForUpdate);
        ASSERT_NE(cursor.at(edge), nullptr);
        handler.ProcessRoutingEdge(cursor);
        // Loaded again from the database, so the checks see what the handler stored and not a copy
        // held in memory.
        const DbRoadName road = Load(Load(edge).m_roadName);
        EXPECT_EQ(Signs(road), c.signs);
        EXPECT_EQ(road.m_signPosts.size(), road.m_signPostAttributes.size());
        // All lines of these cases are DEU, and the stored sign texts must carry the matching
        // country code 49.
        for (const auto& s : road.m_signPosts)
            EXPECT_EQ(int(Load(s).m_countryCode), 49);
        EXPECT_EQ(log.Count("WARNING: AvgSpeed 0 in both directions, but has signposts. Routing edge: id(" +
                            std::to_string(edge.getOid()) + ")"),
                  c.warnings);
        // The number of assertions is checked in both cases, but the last text only where one is
        // expected, as a case without a report has no text of its own to compare.
        EXPECT_EQ(asserts.Count(), c.lastAssertion.empty() ? 0u : 1u);
        if (!c.lastAssertion.empty()) {
            EXPECT_EQ(Asserts::Last(), c.lastAssertion);
        }
    }
}

// ---- runs of the TeleAtlas driver on hand-made routing edges ----------------------------------

class GeocodingRunTest : public TeleAtlasEdgeTest {
public:
    void SetUp() override
    {
        // The base builds the databases and the country first. The road counter starts again at 0,
        // so after each restart the first road lies at x = 1000, which the rectangle checks rely
        // on.
        TeleAtlasEdgeTest::SetUp();
        us = ta.MakeAmerican();
        roads = 0;
    }
    void TearDown() override
    {
        // The handler goes before the databases it worked on are torn down.
        handler.reset();
        TeleAtlasEdgeTest::TearDown();
    }
    // A road element of Sangamon with the names given, in the locality, with the postal code.
    dbReference<DbLineFeature> Road(const std::vector<TAField>& names, const dbReference<DbLocality>& locality,
                                    const char* zip = "62701")
    {
        // Each road gets its own place: the n-th runs from x = 1000n to 1000n + 500, so no two
        // roads share a junction and their rectangles can be worked out from the counter.
        const int32_t x = 1000 * ++roads;
        // The postal code run is added even when there are no names. A nameless road element thus
        // still belongs to a smallest unit, which the test without names needs.
        std::vector<std::vector<TAField>> runs{{TAField::Text("5M", zip)}};
        if (!names.empty())
            runs.push_back(names);
        const auto line = Line(Junction(x, 9000), Junction(x + 500, 9100), "USA", runs);
        b.AddLocalityReference(line, locality, 'B');
        return line;
    }
    bool Run(PSTCountryAgent* countryAgent)
    {
        // The handler is kept in the fixture after the run, so a test can still ask it for its
        // counts. A null agent is passed on as it is; one case expects the run to fail on it.
        handler = std::make_unique<GeocodingHandlerFDTA>();
        handler->SetCountryAgent(countryAgent);
        handler->SetFeatureProxyFactory(&proxies);
        handler->SetClusterDbConfig(&config);
        return handler->Run();
    }
    // What a run on a pool of threads gives: the geocoding tables as text, the log, the assertions
    // and the edges whose road elements were read on the workers.
    struct Outcome {
        bool ok = false;
        std::string tables;
        std::vector<std::string> log;
        uint64_t assertions = 0;
        uint32_t readOnWorkers = 0;
    };
    // Does the same as Run, but with a worker pool and with everything observable captured. With 0
    // threads the calling thread reads the road elements itself, and that outcome is the measure
    // for the runs with workers.
    Outcome RunCaptured(unsigned threads)
    {
        Outcome o;
        AllLog log;
        Asserts asserts;
        WorkerPool pool(threads);
        handler = std::make_unique<GeocodingHandlerFDTA>();
        handler->SetCountryAgent(&agent);
        handler->SetFeatureProxyFactory(&proxies);
        handler->SetClusterDbConfig(&config);
        handler->SetWorkerPool(&pool);
        o.ok = handler->Run();
        o.readOnWorkers = handler->GetEdgesReadOnWorkers();
        std::ostringstream tables;
        // The tables are turned into text because the two outcomes come from different databases,
        // the first of which is gone when they are compared.
        DumpGeocodingTables(tables);
        o.tables = tables.str();
        o.log = log.lines;
        o.assertions = asserts.Count();
        return o;
    }
    // A run whose road elements were read on the workers gives what the calling thread's run gives.
    static void ExpectSameAsCallingThread(const Outcome& here, const Outcome& ahead, uint32_t readOnWorkers)
    {
        // A failed ASSERT leaves only this function, not the test that called it. Callers
        // therefore ask HasFatalFailure before they go on.
        ASSERT_TRUE(here.ok);
        ASSERT_TRUE(ahead.ok);
        EXPECT_EQ(here.readOnWorkers, 0u);
        EXPECT_EQ(ahead.readOnWorkers, readOnWorkers);
        EXPECT_EQ(here.tables, ahead.tables);
        // The logs are compared as lists, so a line in another place fails just like a missing
        // one: workers must not change the order of the reports.
        EXPECT_EQ(here.log, ahead.log);
        EXPECT_EQ(here.assertions, ahead.assertions);
    }
    static std::vector<std::string> StreetNames(const dbArray<dbReference<DbStreet>>& refs)
    {
        std::vector<std::string> out;
        for (const auto& r : refs)
            out.push_back(Load(r).m_name);
        return out;
    }

    TeleAtlasLayer::American us;
    // Proxies, configuration and agent are handed to the handler as pointers, so they are declared
    // before it and outlive it.
    FeatureProxyFactoryFDTA proxies;
    ClusterDbConfig config;
    FakeAgent agent;
    std::unique_ptr<GeocodingHandlerFDTA> handler;
    int roads = 0;
};

TEST(TeleAtlasPaths, EqualPathsCarryTheSamePostalCode)
{
    // The containers are made from bare ids; no database is opened in this test, as comparing
    // paths needs only the ids and the postal codes.
    const AdministrativeContainerFIPtr area(new AdministrativeContainerFDTA(dbReference<DbAreaFeature>(7)));
    const AdministrativeContainerFIPtr locality(new AdministrativeContainerFDTA(dbReference<DbLocality>(3)));
    const auto path = [&](const char* zip, std::vector<const char*> subCodes, bool withLocality) {
        SmallestUnitPathFDTA p(area, AdministrativeContainerFIPtr(), AdministrativeContainerFIPtr());
        CompositePostalInfoFDTA info;
        info.m_postalCode = GDFName(zip, "");
        for (const char* s : subCodes)
            info.m_subCodes.Add(GDFName(s, ""));
        p.SetPostalInfo(info);
        if (withLocality)
            p.m_locality = locality;
        return p;
    };
    const struct {
        const char* what;
        SmallestUnitPathFDTA a, b;
        bool equal;
    } cases[] = {
        {"same units and code", path("80331", {}, false), path("80331", {}, false), true},
        {"other code", path("80331", {}, false), path("80333", {}, false), false},
        {"other sub-codes", path("62704", {"1"}, true), path("62704", {"2"}, true), false},
        {"same locality and codes", path("62704", {"1"}, true), path("62704", {"1"}, true), true},
        {"a locality on one side only", path("62704", {}, true), path("62704", {}, false), false},
    };
    for (const auto& c : cases) {
        // Compared both ways round, because a check that looks at the locality of one side only
        // could pass in one order and fail in the other.
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
    }
}

TEST_F(GeocodingRunTest, RoadElementsOfOneEdgeInTwoPostalCodesGiveStreetsInBoth)
{
    const TeleAtlasLayer::German de = ta.MakeGerman();
    std::vector<dbReference<DbLineFeature>> lines;
    for (const char* zip : {"80331", "80333"}) {
        const int32_t x = 1000 * ++roads;
        lines.push_back(Line(Junction(x, 9000), Junction(x + 500, 9000), "DEU",
                             {{TAField::Text("5M", zip)}, {TAField::Name("ON", "Hauptstrasse", "GER")}}));
        // The German roads get their place through a relationship with the town, while Road uses a
        // locality reference for the American ones.
        b.Relationship(1001, {GDFBuilder::Part(lines.back()), GDFBuilder::Part(de.muenchen)});
    }
    OpenGdf(b, {1});
    const auto edge = RoutingEdge(lines);
    ASSERT_TRUE(Run(&agent));
    std::vector<std::string> units;
    for (const auto& s : Load(Load(edge).m_roadName).m_streets)
        units.push_back(Load(Load(s).m_smallestUnit).m_zip);
    // The road name is the last distinct element's: both streets are listed.
    EXPECT_EQ(units, (std::vector<std::string>{"80331", "80333"}));
}

// The road elements read ahead on workers give what the calling thread reads itself: the same
// tables, and the same log with the warnings and assertions of the reading in their places (road
// elements sharing a combined id are reported and skipped). With workers the guidance and routing
// edges are read before the build in several parts of their tables, each through a connection of
// its own (the edges of two countries, so that the parts' country codes are joined), against one
// stream each on the calling thread without workers.
TEST_F(GeocodingRunTest, RoadElementsReadOnWorkersGiveWhatTheCallingThreadReads)
{
    // Each call starts from a restart and builds the same data by the same steps, so that the
    // number of threads is the only difference between the two outcomes.
    const auto run = [&](unsigned threads) {
        Restart();
        const TeleAtlasLayer::German de = ta.MakeGerman();
        std::vector<dbReference<DbLineFeature>> lines;
        for (int i = 0; i < 300; ++i) {
            // Six of the 300 road elements (7, 57, up to 257) are American, so the table of edges
            // holds two countries.
            if (i % 50 == 7) {
                lines.push_back(Road({TAField::Name("ON", "Main Street")}, us.springfield));
                continue;
            }
            const int32_t x = 1000 * ++roads;
            const std::string name = "Strasse " + std::to_string(i % 17);
            lines.push_back(Line(
                Junction(x, 9000), Junction(x + 500, 9000), "DEU",
                {{TAField::Text("5M", i % 3 == 0 ? "80333" : "80331")}, {TAField::Name("ON", name.c_str(), "GER")}}));
            b.Relationship(1001, {GDFBuilder::Part(lines.back()), GDFBuilder::Part(de.muenchen)});
        }
        // Gives neighbours the same combined id: 0 and 1, 37 and 38, up to 296 and 297. That makes
        // 9 pairs, and no American road element is among them.
        for (size_t i = 0; i + 1 < lines.size(); i += 37)
            b.EditLine(lines[i + 1]).m_combinedLineFeatureId = b.EditLine(lines[i]).m_combinedLineFeatureId;
        OpenGdf(b, {1});
        // Of four lines the first two share an edge and the others have one each, so 300 lines
        // give 75 times 3 = 225 edges, and each line is in exactly one. That is below the 255
        // edges a cluster can hold.
        for (size_t i = 0; i < lines.size(); i += i % 4 == 0 ? 2 : 1) {
            std::vector<dbReference<DbLineFeature>> of{lines[i]};
            if (i % 4 == 0 && i + 1 < lines.size())
                of.push_back(lines[i + 1]); // an edge of two road elements
            RoutingEdge(of);
        }
        return RunCaptured(threads);
    };
    const Outcome here = run(0), ahead = run(3);
    ExpectSameAsCallingThread(here, ahead, 225); // every edge, in one chunk
    if (HasFatalFailure())
        return;
    // The shared combined ids were met: each is reported with its assertion, in edge order.
    int skipped = 0;
    for (const std::string& line : ahead.log)
        skipped += line.find("selects 2 records; the road element is skipped") != std::string::npos ? 1 : 0;
    // Both road elements of each of the 9 pairs are reported, and each is in one edge only: 9
    // times 2 = 18.
    EXPECT_EQ(skipped, 18);
    EXPECT_GE(ahead.assertions, 18u);
    // Makes sure that the equal tables are not just two empty ones; the names run from "Strasse 0"
    // to "Strasse 16".
    EXPECT_NE(here.tables.find("Strasse 16"), std::string::npos);
}

// Road elements read on workers in several chunks, each read ahead with the relationships and
// attributes its road elements name (attributes shared by many road elements among them, and
// American road elements whose walk reads no relationship), give what the calling thread reads
// record by record.
TEST_F(GeocodingRunTest, RoadElementsReadAheadInChunksGiveWhatTheCallingThreadReads)
{
    const auto run = [&](unsigned threads) {
        Restart();
        const TeleAtlasLayer::German de = ta.MakeGerman();
        // A single attribute record, added below to many road elements, so that a chunk meets the
        // same record more than once.
        const dbReference<DbSegmentedAttribute> shared = ta.Run({TAField::Name("AN", "Ring", "GER")});
        std::vector<dbReference<DbLineFeature>> lines;
        for (int i = 0; i < 1300; ++i) {
            if (i % 97 == 5) {
                lines.push_back(Road({TAField::Name("ON", "Main Street")}, us.springfield));
                continue;
            }
            const int32_t x = 1000 * ++roads;
            const std::string name = "Weg " + std::to_string(i % 41);
            lines.push_back(Line(Junction(x, 9000), Junction(x + 500, 9000), "DEU",
                                 {{TAField::Text("5M", i % 5 == 0 ? "80333" : "80331")},
                                  {TAField::Name("ON", name.c_str(), "GER")}}));
            if (i % 3 == 0)
                b.EditLine(lines.back()).m_segAttributeList.push_back(shared);
            b.Relationship(1001, {GDFBuilder::Part(lines.back()), GDFBuilder::Part(de.muenchen)});
        }
        OpenGdf(b, {1});
        // Of five lines the first two share an edge, so 1300 lines give 260 times 4 = 1040 edges.
        // The counter made counts edges and not lines; a new cluster is begun at 0, 200, 400 and
        // so on.
        for (size_t i = 0, made = 0; i < lines.size(); i += i % 5 == 0 ? 2 : 1, ++made) {
            if (made % 200 == 0)
                clusterRef.setNull(); // a cluster holds at most 255 edges
            std::vector<dbReference<DbLineFeature>> of{lines[i]};
            if (i % 5 == 0 && i + 1 < lines.size())
                of.push_back(lines[i + 1]);
            RoutingEdge(of);
        }
        return RunCaptured(threads);
    };
    const Outcome here = run(0), ahead = run(3);
    ExpectSameAsCallingThread(here, ahead, 1040); // three chunks
    if (HasFatalFailure())
        return;
    // "Weg 40" is the last of the 41 names and "Ring" comes only from the shared attribute, so
    // both kinds of names must have reached the tables.
    EXPECT_NE(here.tables.find("Weg 40"), std::string::npos);
    EXPECT_NE(here.tables.find("Ring"), std::string::npos);
}

TEST_F(GeocodingRunTest, TwoRoadElementsOfOneUnitAddTheirStreetsOnce)
{
    const auto one = Road({TAField::Name("ON", "Main Street")}, us.springfield);
    // Same locality and default postal code as the first road element, hence the same unit. The
    // additional "US 66" shows whether the second one is really passed over.
    const auto two = Road({TAField::Name("ON", "Main Street"), TAField::Name("AN", "US 66")}, us.springfield);
    OpenGdf(b, {1});
    const auto edge = RoutingEdge({one, two});
    Asserts asserts;
    ASSERT_TRUE(Run(&agent));
    const DbRoadName road = Load(Load(edge).m_roadName);
    // The second road element finds the unit handled: no street of its own names.
    EXPECT_EQ(StreetNames(road.m_streets), std::vector<std::string>{"Main Street"});
    dbCursor<DbStreet> streets;
    ASSERT_EQ(streets.select(), 1);
    // The street lists the edge once, although two road elements of that edge carry its name.
    EXPECT_EQ(streets->m_edges.size(), 1u);
    EXPECT_EQ(handler->GetStreetCount(), 1u);
    EXPECT_EQ(asserts.Count(), 0u);
}

TEST_F(GeocodingRunTest, ARoadElementWithoutNames)
{
    const struct {
        const char* what;
        bool namedFirst;
        std::vector<std::string> namelessUnits; // keys of the edge's nameless units
    } cases[] = {
        {"alone: its unit is a nameless unit of the edge", false, {"12345670012;62701"}},
        {"after a named one of another unit: in no list", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        std::vector<dbReference<DbLineFeature>> lines;
        // Another locality and another postal code, so the named road element is in a different
        // unit and cannot mark the nameless one's unit as handled.
        if (c.namedFirst)
            lines.push_back(Road({TAField::Name("ON", "Elm Street")}, us.lelandGrove, "62704"));
        const auto nameless = Road({}, us.springfield);
        lines.push_back(nameless);
        OpenGdf(b, {1});
        const auto edge = RoutingEdge(lines);
        ASSERT_TRUE(Run(&agent));
        const DbRoadName road = Load(Load(edge).m_roadName);
        std::vector<std::string> keys;
        for (const auto& u : road.m_smallestUnits)
            keys.push_back(Load(u).m_key);
        EXPECT_EQ(keys, c.namelessUnits);
        // Handled all the same: the unit has the cluster and, its rectangle empty before, the
        // edge's rectangle (that of its road elements).
        dbCursor<DbSmallestUnit> units;
        ASSERT_GT(units.select(dbQuery("m_key=", std::string("12345670012;62701"))), 0);
        const DbSmallestUnit unit = *units.get();
        EXPECT_EQ(unit.m_referencedClusters.size(), 1u);
        // The counter gives the last road's x. Alone, the rectangle is 1000 to 1500; after a named
        // road it is 1000 to 2500, since the unit takes the rectangle of the whole edge and not
        // only that of its own road element.
        const int32_t lastX = 1000 * roads;
        EXPECT_EQ(unit.m_boundingRect, dbRectangle(1000, 9000, lastX + 500, 9100));
    }
}

TEST_F(GeocodingRunTest, AnElementWhoseFlagIsNotOneIsSkipped)
{
    OpenGdf(b, {1});
    GeocodingHandlerFDTA geocoding;
    RoadElemGeocodingInfoFI info, edgeInfo;
    // Any street would come from the name added next. With a flag of 2 the element must be left
    // before that name is used, so both the handled units and the edge's streets stay empty.
    info.m_northAmerican = 2;
    info.m_officialNames.Add(GDFName("Main Street", "ENG"));
    GeocodingHandlerFI::UnitList handled;
    Asserts asserts;
    geocoding.ProcessNorthAmericanRoadElement(info, 1, dbRectangle(0, 0, 10, 10), edgeInfo, handled);
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("GeocodingHandlerFDTA", 67));
    EXPECT_TRUE(handled.IsEmpty());
    EXPECT_TRUE(edgeInfo.m_streets.IsEmpty());
}

TEST_F(GeocodingRunTest, WithoutStreetNameIdsOrAgentTheStepFails)
{
    const struct {
        const char* what;
        bool agent;
        const char* line;
    } cases[] = {
        {"no country agent", false, "ERROR: Geocoding needs the permanent store, which is not available!"},
        {"an agent without ids", true,
         "ERROR: The permanent store gives no id for the street name \"Main Street\" (country 100)!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        const auto line = Road({TAField::Name("ON", "Main Street")}, us.springfield);
        OpenGdf(b, {1});
        const auto edge = RoutingEdge({line});
        // Matters only for the second case, since the first passes no agent at all. It is set
        // after the restart and before the run that asks for the ids.
        agent.give = false;
        AllLog log;
        EXPECT_FALSE(Run(c.agent ? &agent : nullptr));
        EXPECT_TRUE(log.Contains(c.line));
        EXPECT_FALSE(log.Contains("FI Geocoding finished"));
        // A failed step leaves the edge without a road name, and the closing message must not be
        // logged either.
        EXPECT_TRUE(Load(edge).m_roadName.isNull());
    }
}

} // namespace

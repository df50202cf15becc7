// The assignment of routing edges to TMC locations, on routing edges made by hand that list
// TeleAtlas line features with RDS-TMC references, read through the TeleAtlas proxies.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "TmcTestSupport.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/WorkerPool.h"

namespace {

using namespace tmctest;

using AssignmentTest = TmcLineTest;

TEST_F(AssignmentTest, ReferencesOfTheEdgesLineFeatures)
{
    // Germany is RDS country 13 with table 1; Switzerland 4 with table 9; France 15 (32).
    const int64_t plus100 = Line({{"+D01+00100", ""}}), internal100 = Line({{"+D01P00100", "5.01"}});
    const int64_t bothSides = Line({{"+D01+00200", ""}, {"+D01-00200", ""}});
    const int64_t twoTables = Line({{"+D01+00300", ""}, {"+D02+00300", ""}});
    const int64_t reversed = Line({{"+D01+00400", ""}, {"-D01-00401", ""}});
    const int64_t french = Line({{"+F32+00500", ""}}), american = Line({{"+105-00600", ""}}),
                  canadian = Line({{"-C23N00700", ""}});
    const int64_t liechtenstein = Line({{"+909+24665", ""}}), swiss = Line({{"+409+00800", ""}});
    const int64_t none = Line({});
    OpenGdf(b, {1});

    const auto e1 = TmcEdge({{plus100, true}, {internal100, true}});
    const auto e2 = TmcEdge({{bothSides, true}});
    const auto e3 = TmcEdge({{twoTables, true}});
    const auto e4 = TmcEdge({{reversed, false}});
    const auto e5 = TmcEdge({{french, true}}, "FRA");
    const auto e6 = TmcEdge({{american, true}}, "USA");
    const auto e7 = TmcEdge({{canadian, true}}, "CAN");
    const auto e8 = TmcEdge({{liechtenstein, true}}, "LIE");
    const auto e9 = TmcEdge({{swiss, true}});
    TmcEdge({{none, true}});
    TmcEdge({});
    const auto e10 = TmcEdge({{plus100, true}}); // a second edge of location 100
    RoutingEdgeSpec plain;
    plain.lineFeature = plus100; // not flagged: never visited
    Edge(Node(0, 5000), Node(10, 5000), plain);

    ASSERT_TRUE(handler.Run());
    EXPECT_TRUE(log.Contains("Inserted 12 DBRoutingEdges"));
    EXPECT_EQ(handler.GetAssignedEdgeCount(), 12u);

    using E = std::vector<std::tuple<oid_t, bool, bool>>;
    // '+' by one line feature and 'P' by another: once, from-previous, not internal.
    const DbLocationId l100 = Location(100, 13, 1);
    EXPECT_EQ(Entries(l100.m_edgesFromPrevious), (E{{e1.getOid(), true, false}, {e10.getOid(), true, false}}));
    EXPECT_TRUE(l100.m_edgesToNext.empty());
    const DbRoutingEdge r1 = Load(e1), r10 = Load(e10);
    EXPECT_EQ(l100.m_rect, dbRectangle(r1.m_rect.lowX(), r1.m_rect.lowY(), r10.m_rect.highX(), r10.m_rect.highY()));
    // '+' and '-': once on each side.
    const DbLocationId l200 = Location(200, 13, 1);
    EXPECT_EQ(Entries(l200.m_edgesFromPrevious), (E{{e2.getOid(), true, false}}));
    EXPECT_EQ(Entries(l200.m_edgesToNext), (E{{e2.getOid(), true, false}}));
    // The same code and path direction of another table: only the first one met.
    EXPECT_EQ(Entries(Location(300, 13, 1).m_edgesFromPrevious), (E{{e3.getOid(), true, false}}));
    // A line feature running against the edge: '+' gives B to A, '-' gives A to B.
    EXPECT_EQ(Entries(Location(400, 13, 1).m_edgesFromPrevious), (E{{e4.getOid(), false, false}}));
    EXPECT_EQ(Entries(Location(401, 13, 1).m_edgesToNext), (E{{e4.getOid(), true, false}}));
    // France, the USA and Canada are not compared with the reference's table.
    EXPECT_EQ(Entries(Location(500, 15, 32).m_edgesFromPrevious), (E{{e5.getOid(), true, false}}));
    EXPECT_EQ(Entries(Location(600, 1, 5).m_edgesToNext), (E{{e6.getOid(), true, false}}));
    EXPECT_EQ(Entries(Location(700, 12, 23).m_edgesToNext), (E{{e7.getOid(), false, true}}));
    // A known wrong reference on an edge of Liechtenstein is repaired to Switzerland's table.
    EXPECT_EQ(Entries(Location(24665, 4, 9).m_edgesFromPrevious), (E{{e8.getOid(), true, false}}));
    // Another country's table on a German edge is warned about and entered as it is.
    EXPECT_EQ(Entries(Location(800, 4, 9).m_edgesFromPrevious), (E{{e9.getOid(), true, false}}));
    EXPECT_TRUE(log.Contains("Warning: can't repair LocationId 800 with NLCountryCode 49, LocationCountryCode 4 and "
                             "LocationTableNumber 9  !"));
    EXPECT_EQ(Locations().size(), 10u);
    // The tables in the order met; the second table of location 300 was never entered.
    EXPECT_EQ(Tables(), (std::vector<std::pair<int, int>>{{13, 1}, {15, 32}, {1, 5}, {12, 23}, {4, 9}}));
    EXPECT_TRUE(log.Contains("Error: can't find path for CountryCode 13 with LocationTableNumber 1 (Supplier: 1; "
                             "MajorNumber: 0; MinorNumber: 0) "));
    EXPECT_TRUE(log.Contains("TMC finished"));
}

TEST_F(AssignmentTest, CountryChecks)
{
    OpenGdf(b, {1});
    LocationCode code;
    ASSERT_TRUE(code.Transform("+D01+00042"));
    const struct {
        const char* what;
        uint32_t country;
        bool accepted;
    } cases[] = {
        {"Germany, its own table", 49, true},
        {"no country", 0, true},
        {"France", 33, true},
        {"the USA", 100, true},
        {"Canada", 200, true},
        {"Austria: warned, kept", 43, true},
        {"a country without a record", 250, false},
        {"a number beyond the one-byte country ids", 256 + 49, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocationCode copy = code;
        EXPECT_EQ(handler.CheckLocationCountry(copy, NLCountryCode(c.country)), c.accepted);
        EXPECT_EQ(copy.m_countryCode, 13);
        EXPECT_EQ(copy.m_locationTableNumber, 1);
    }
    EXPECT_TRUE(log.Contains("Error: can't find  NLCountryCode 250 for LocationId 42 with LocationCountryCode 13 and "
                             "LocationTableNumber 1  !"));
    // A rejected code never enters the edge's list.
    EXPECT_FALSE(handler.AddLocationCode(code, NLCountryCode(250)));
    EXPECT_EQ(handler.EdgeLocationCodes().GetSize(), 0);
    EXPECT_TRUE(handler.AddLocationCode(code, NLCountryCode(49)));
    EXPECT_FALSE(handler.AddLocationCode(code, NLCountryCode(49)));
    EXPECT_EQ(handler.EdgeLocationCodes().GetSize(), 1);
}

TEST_F(AssignmentTest, InternalDuplicatesGiveWayToPlainReferences)
{
    const struct {
        const char* what;
        std::vector<const char*> in;
        std::vector<std::string> out;
    } cases[] = {
        {"internal first", {"+D01N00100", "+D01-00100", "+D01P00200"}, {"-100", "P200"}},
        {"plain first", {"+D01+00100", "+D01N00100", "+D01P00100"}, {"+100"}},
        {"internal only", {"+D01N00100", "+D01P00100"}, {"N100", "P100"}},
        {"plain only", {"+D01-00100", "+D01+00100"}, {"-100", "+100"}},
        {"other codes untouched", {"+D01P00100", "+D02+00101", "+D01N00101"}, {"P100", "+101"}},
    };
    const char kPath[] = "-+NP";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VyArray<LocationCode>& codes = handler.EdgeLocationCodes();
        codes.RemoveAll();
        for (const char* text : c.in) {
            LocationCode code;
            code.Transform(text);
            codes.Add(code);
        }
        handler.RemoveInternalDuplicates();
        std::vector<std::string> out;
        for (int i = 0; i < codes.GetSize(); ++i)
            out.push_back(kPath[codes[i].m_pathDirection] + std::to_string(codes[i].m_locationCode));
        EXPECT_EQ(out, c.out);
    }
}

} // namespace

namespace {
using namespace tmctest;

// Every location's key and edges, as text, in the table's order.
std::vector<std::string> LocationDump()
{
    std::vector<std::string> out;
    for (const DbLocationId& l : qvftest::AllRecords<DbLocationId>()) {
        std::string line = std::to_string(l.m_id) + "/" + std::to_string(l.m_countryCode) + "/" +
                           std::to_string(l.m_locationTableNumber) + ":";
        for (const auto* list : {&l.m_edgesFromPrevious, &l.m_edgesToNext}) {
            for (const auto& e : *list)
                line += " " + std::to_string(e.m_routingEdgeReference.getOid()) + (e.m_directionAB ? ">" : "<") +
                        (e.m_internalLocation ? "i" : "");
            line += " |";
        }
        out.push_back(line);
    }
    return out;
}

TEST_F(AssignmentTest, ReferencesReadOnTheWorkersAsInOnePass)
{
    // Sixty flagged edges over line features with plain and internal references, references
    // whose country the edge's rejects (reported while the edge is assigned), invalid ones
    // (reported by the proxy while it reads the feature) and none. On the workers, in parts of
    // a few edges, the log (assertions included) and the locations are those of one pass.
    std::vector<int64_t> lines;
    for (int n = 0; n < 12; ++n) {
        const std::string code = std::to_string(100 + n);
        std::vector<Reference> refs;
        switch (n % 4) {
        case 0:
            refs = {{"+D01+00" + code, ""}, {"+D01N00" + code, "5.01"}};
            break;
        case 1:
            refs = {{"+409+00" + code, ""}}; // Switzerland on German edges
            break;
        case 2:
            refs = {{"+D0" + std::to_string(n), ""}, {"-D01-00" + code, ""}}; // the first too short
            break;
        default:
            break; // none
        }
        lines.push_back(Line(refs));
    }
    OpenGdf(b, {1});
    for (int e = 0; e < 60; ++e) {
        std::vector<std::pair<int64_t, bool>> features;
        for (int f = 0; f <= e % 3; ++f)
            features.emplace_back(lines[size_t((e * 5 + f * 7) % 12)], (e + f) % 2 == 0);
        TmcEdge(features);
    }
    const struct {
        const char* name;
        unsigned threads;
        oid_t partIds;
        size_t partEdges;
        bool onWorkers;
    } cases[] = {{"one pass", 0, 8, 4, false},
                 {"three workers, parts of four edges", 3, 8, 4, true},
                 {"one worker, parts of seven edges", 1, 16, 7, true},
                 {"too few edges for two parts", 3, 8, 40, false}};
    std::vector<std::string> firstLog, firstLocations;
    uint64_t firstAssertions = 0;
    uint32_t firstAssigned = 0;
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(sqlite3_exec(ProDatabase::Cluster().Handle(), "DELETE FROM DbLocationId", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        WorkerPool pool(t.threads);
        TMCHandlerFI run;
        run.SetFeatureProxyFactory(&proxies);
        run.SetClusterDbConfig(&config);
        run.SetWorkerPool(&pool, t.partIds, t.partEdges);
        log.Clear();
        const uint64_t assertionsBefore = AssertionFailureCount();
        ASSERT_TRUE(run.Run());
        EXPECT_EQ(run.ReadOnWorkers(), t.onWorkers);
        const uint64_t assertions = AssertionFailureCount() - assertionsBefore;
        if (firstLog.empty()) {
            // Both kinds of report are there to be put in order, and most edges are assigned.
            firstLog = log.lines;
            firstLocations = LocationDump();
            firstAssertions = assertions;
            firstAssigned = run.GetAssignedEdgeCount();
            EXPECT_GT(log.StartingWith("Invalid RDS-TMC code").size(), 10u);
            EXPECT_GT(log.StartingWith("Warning: can't repair").size(), 10u);
            EXPECT_GT(assertions, 0u);
            EXPECT_GT(firstAssigned, 30u);
            EXPECT_GT(firstLocations.size(), 5u);
            continue;
        }
        EXPECT_EQ(log.lines, firstLog);
        EXPECT_EQ(assertions, firstAssertions);
        EXPECT_EQ(run.GetAssignedEdgeCount(), firstAssigned);
        EXPECT_EQ(LocationDump(), firstLocations);
    }
}
} // namespace

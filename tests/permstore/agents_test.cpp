// Country and border agents on both back ends.
#include "permstore_fixture.h"

#include "DatabaseInterface/PermStorImpl/BorderImpl/PSTBorderAgentImpl.h"
#include "DatabaseInterface/PermStorImpl/CountryImpl/PSTCountryAgentImpl.h"
#include "DatabaseInterface/PermStorImpl/Db2Objects/Db2Objects.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"
#include "pg_test_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

class LogCapture : public XLoggerListener {
public:
    LogCapture()
    {
        XLogger::Instance()->Reset();
        XLogger::Instance()->SetMasks(0x100000FF, 0x10000000);
        XLogger::Instance()->Open(this, nullptr);
    }
    ~LogCapture() override { XLogger::Instance()->Reset(); }
    void OnLogLine(const char* text) override { m_lines.emplace_back(text); }
    int Count(const std::string& line) const
    {
        int n = 0;
        for (const auto& l : m_lines)
            n += l == line;
        return n;
    }
    std::vector<std::string> m_lines;
};

struct OwnedPoints {
    VyArray<PSTBorderPoint*> points;
    ~OwnedPoints()
    {
        for (int i = 0; i < points.GetSize(); ++i)
            delete points[i];
    }
};

PSTBorderPoint* Add(PSTBorderAgent* agent, int32_t x, int32_t y, int32_t level, uint32_t zone1, uint32_t zone2,
                    int32_t tolerance = 1)
{
    return agent->AddBorderPoint(x, tolerance, y, tolerance, level, zone1, zone2, Names({"A-Straße"}),
                                 Names({"B-Strasse", "B2"}), "gdf_de.gdb");
}

// Adds and returns the numbers (the transfer object is freed).
PointNumbers AddNumbers(PSTBorderAgent* agent, int32_t x, int32_t y, int32_t level, uint32_t zone1, uint32_t zone2,
                        int32_t tolerance = 1)
{
    std::unique_ptr<PSTBorderPoint> p(Add(agent, x, y, level, zone1, zone2, tolerance));
    EXPECT_NE(p, nullptr);
    return p ? NumbersOf(p.get()) : PointNumbers{};
}

} // namespace

TEST_P(PermStoreTest, CountryIdentifiersCountPerCountryAndKind)
{
    LogCapture log;
    auto control = OpenControl();
    PSTCountryAgent* agent = control->GetCountryAgent();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(static_cast<PSTCountryAgentImpl*>(agent)->m_firstAdministrativeClusterID, 1000u);

    EXPECT_EQ(agent->GetStreetNameId(276, "Hauptstraße"), 0u);
    EXPECT_EQ(log.Count("Permanent DB: Creating country with code 276"), 1);
    EXPECT_EQ(agent->GetStreetNameId(276, "Hauptstraße"), 0u);
    EXPECT_EQ(agent->GetStreetNameId(276, "Bahnhofstraße"), 1u);
    // Cluster numbers start at 1000 even though street names exist already.
    EXPECT_EQ(agent->GetAdministrativeClusterId(276, "09;162;000"), 1000u);
    EXPECT_EQ(log.Count("Permanent DB: Creating administrative cluster 09;162;000 with id=1000"), 1);
    EXPECT_EQ(agent->GetAdministrativeClusterId(276, "09;162;001"), 1001u);
    EXPECT_EQ(agent->GetAdministrativeClusterId(276, "09;162;000"), 1000u);
    // A long common beginning and letter case make different texts.
    std::string longName(300, 'x');
    EXPECT_EQ(agent->GetStreetNameId(276, (longName + "a").c_str()), 2u);
    EXPECT_EQ(agent->GetStreetNameId(276, (longName + "b").c_str()), 3u);
    EXPECT_EQ(agent->GetStreetNameId(276, "hauptstraße"), 4u);
    EXPECT_EQ(agent->GetStreetNameId(276, (longName + "a").c_str()), 2u);
    // Another country has its own sequences; the same text there is a new entry.
    EXPECT_EQ(agent->GetStreetNameId(250, "Hauptstraße"), 0u);
    EXPECT_EQ(agent->GetAdministrativeClusterId(250, "09;162;000"), 1000u);
    EXPECT_EQ(agent->GetAdministrativeClusterId(40, "x"), 1000u);
    EXPECT_EQ(log.Count("Permanent DB: Creating country with code 276"), 1);
    EXPECT_EQ(log.Count("Permanent DB: Creating country with code 250"), 1);
    // Texts with quotes and percent signs are data, not SQL or format text.
    EXPECT_EQ(agent->GetStreetNameId(276, "O'Brien %s %n \"; DROP TABLE db2_country; --"), 5u);
    EXPECT_EQ(agent->GetStreetNameId(276, "O'Brien %s %n \"; DROP TABLE db2_country; --"), 5u);
    EXPECT_EQ(agent->GetStreetNameId(276, "Hauptstraße"), 0u);
}

TEST_P(PermStoreTest, ReopeningGivesTheSameIdentifiers)
{
    PointNumbers first{};
    {
        auto control = OpenControl();
        EXPECT_EQ(control->GetCountryAgent()->GetAdministrativeClusterId(276, "01"), 1000u);
        EXPECT_EQ(control->GetCountryAgent()->GetAdministrativeClusterId(276, "02"), 1001u);
        EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "Ring"), 0u);
        first = AddNumbers(control->GetBorderAgent(), 100, 200, 0, 7, 12);
        control->Close();
        control->ReleaseAgents();
    }
    LogCapture log;
    auto control = OpenControl();
    EXPECT_EQ(control->GetCountryAgent()->GetAdministrativeClusterId(276, "02"), 1001u);
    EXPECT_EQ(control->GetCountryAgent()->GetAdministrativeClusterId(276, "01"), 1000u);
    EXPECT_EQ(control->GetCountryAgent()->GetAdministrativeClusterId(276, "03"), 1002u);
    EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "Ring"), 0u);
    EXPECT_EQ(log.Count("Permanent DB: Creating country with code 276"), 0);
    EXPECT_EQ(AddNumbers(control->GetBorderAgent(), 100, 200, 0, 7, 12), first);
    EXPECT_EQ(first, (PointNumbers{7, 500, 0, 12, 900, 0, 7, 500, 0}));
    // The counters went on from where the first run left them.
    EXPECT_EQ(AddNumbers(control->GetBorderAgent(), 5000, 200, 0, 7, 12),
              (PointNumbers{7, 500, 1, 12, 900, 1, 7, 500, 1}));
}

TEST_P(PermStoreTest, SameCrossingTwiceCreatesNothingAndLevelsAreApart)
{
    auto control = OpenControl();
    PSTBorderAgent* agent = control->GetBorderAgent();
    PointNumbers a = AddNumbers(agent, 100, 200, 0, 7, 12);
    EXPECT_EQ(a, (PointNumbers{7, 500, 0, 12, 900, 0, 7, 500, 0}));
    EXPECT_EQ(AddNumbers(agent, 100, 200, 0, 7, 12), a);
    // One unit away in x or y, same level: the stored point.
    EXPECT_EQ(AddNumbers(agent, 101, 200, 0, 7, 12), a);
    EXPECT_EQ(AddNumbers(agent, 100, 199, 0, 7, 12), a);
    EXPECT_EQ(AddNumbers(agent, 99, 201, 0, 7, 12), a);
    // Two units away, or another level: a new point; zone 7 counts node and edge, zone 12 the node.
    EXPECT_EQ(AddNumbers(agent, 102, 200, 0, 7, 12), (PointNumbers{7, 500, 1, 12, 900, 1, 7, 500, 1}));
    EXPECT_EQ(AddNumbers(agent, 100, 200, 1, 7, 12), (PointNumbers{7, 500, 2, 12, 900, 2, 7, 500, 2}));
    EXPECT_EQ(AddNumbers(agent, 100, 200, -1, 12, 7), (PointNumbers{12, 900, 3, 7, 500, 3, 12, 900, 0}));
    // Tolerance 0: only the exact key.
    EXPECT_EQ(AddNumbers(agent, 103, 200, 0, 7, 12, 0), (PointNumbers{7, 500, 4, 12, 900, 4, 7, 500, 3}));

    OwnedPoints read;
    VyArray<uint32_t> zones;
    zones.Add(7);
    agent->GetBorderPoints(zones, read.points);
    EXPECT_EQ(read.points.GetSize(), 5);
}

TEST_P(PermStoreTest, WindowSearchOrderXOuterYInner)
{
    auto control = OpenControl();
    PSTBorderAgent* agent = control->GetBorderAgent();
    const int32_t x = 1000, y = 2000;
    // (x-1, y+1) comes before (x, y-1).
    PointNumbers a = AddNumbers(agent, x - 1, y + 1, 0, 3, 4);
    PointNumbers b = AddNumbers(agent, x, y - 1, 0, 3, 4);
    EXPECT_NE(a, b);
    EXPECT_EQ(AddNumbers(agent, x, y, 0, 3, 4), a);
    // (x+10, y+1) comes before (x+11, y-1).
    PointNumbers c = AddNumbers(agent, x + 11, y - 1, 0, 3, 4);
    PointNumbers d = AddNumbers(agent, x + 10, y + 1, 0, 3, 4);
    EXPECT_NE(c, d);
    EXPECT_EQ(AddNumbers(agent, x + 10, y, 0, 3, 4), d);
    // The exact key wins over every neighbour.
    PointNumbers e = AddNumbers(agent, x + 20, y, 0, 3, 4, 0);
    PointNumbers f = AddNumbers(agent, x + 21, y, 0, 3, 4, 0);
    EXPECT_NE(e, f);
    EXPECT_EQ(AddNumbers(agent, x + 21, y, 0, 3, 4), f);
    // The level is never varied; a negative tolerance only looks at the exact key.
    PointNumbers g = AddNumbers(agent, x, y, 1, 3, 4);
    EXPECT_NE(g, a);
    PointNumbers h = AddNumbers(agent, x + 30, y + 1, 0, 3, 4);
    EXPECT_NE(AddNumbers(agent, x + 30, y, 0, 3, 4, -1), h);
    EXPECT_EQ(AddNumbers(agent, x + 30, y + 1, 0, 3, 4, -1), h);
}

TEST_P(PermStoreTest, NumberingMovesToTheNextClusterAfter255)
{
    auto control = OpenControl();
    PSTBorderAgent* agent = control->GetBorderAgent();
    // Ten points numbered in zone 12 first: zone 7 hands out nodes 0..9 but no edge.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(AddNumbers(agent, i * 10, 0, 0, 12, 7),
                  (PointNumbers{12, 900, uint32_t(i), 7, 500, uint32_t(i), 12, 900, uint32_t(i)}));
    uint64_t before = AssertionFailureCount();
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> nodes;
    for (int i = 10; i < 254; ++i) {
        PointNumbers p = AddNumbers(agent, i * 10, 0, 0, 7, 12);
        ASSERT_EQ(p.c1, 500u);
        ASSERT_EQ(p.n1, uint32_t(i));
        ASSERT_EQ(p.ce, 500u);
        ASSERT_EQ(p.ne, uint32_t(i - 10));
        EXPECT_TRUE(nodes.insert({p.z2, p.c2, p.n2}).second);
    }
    EXPECT_EQ(AssertionFailureCount(), before);
    // Zone 7's 255th node (254) fills cluster 500: the edge of the same point already opens 501,
    // though only 244 edges were used in 500. Zone 12 (single cluster 900) runs past its range.
    PointNumbers last = AddNumbers(agent, 2540, 0, 0, 7, 12);
    EXPECT_EQ(last, (PointNumbers{7, 500, 254, 12, 900, 254, 7, 501, 0}));
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    EXPECT_NE(LastAssertionText().find("Db2ExportZone"), std::string::npos);
    EXPECT_NE(LastAssertionText().find("63"), std::string::npos);
    // The 256th node of the zone is (501, 0).
    EXPECT_EQ(AddNumbers(agent, 2550, 0, 0, 7, 12), (PointNumbers{7, 501, 0, 12, 901, 0, 7, 501, 1}));
    EXPECT_EQ(AssertionFailureCount(), before + 1); // zone 7's range 500..502 still holds
}

TEST_P(PermStoreTest, ReadBackReportsEachPointOnceAtItsFirstZone)
{
    auto control = OpenControl();
    PSTBorderAgent* agent = control->GetBorderAgent();
    PointNumbers p712 = AddNumbers(agent, 100, 200, 0, 7, 12);
    PointNumbers p75 = AddNumbers(agent, 100, -200, 0, 7, 5); // y negative: last in key order
    PointNumbers p125 = AddNumbers(agent, 300, 200, 2, 12, 5);
    for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{7, 12}, std::vector<uint32_t>{12, 7}}) {
        OwnedPoints read;
        VyArray<uint32_t> zones;
        for (uint32_t z : order)
            zones.Add(z);
        zones.Add(99); // not in the store: nothing
        agent->GetBorderPoints(zones, read.points);
        ASSERT_EQ(read.points.GetSize(), 3);
        std::vector<PointNumbers> got;
        for (int i = 0; i < read.points.GetSize(); ++i)
            got.push_back(NumbersOf(read.points[i]));
        if (order[0] == 7)
            EXPECT_EQ(got, (std::vector<PointNumbers>{p712, p75, p125}));
        else
            EXPECT_EQ(got, (std::vector<PointNumbers>{p712, p125, p75}));
    }
    OwnedPoints read;
    VyArray<uint32_t> zones;
    zones.Add(5);
    agent->GetBorderPoints(zones, read.points);
    ASSERT_EQ(read.points.GetSize(), 2);
    const PSTBorderPoint* q = read.points[1]; // key order: y = 200 before y = -200
    EXPECT_EQ(NumbersOf(q), p75);
    ASSERT_EQ(q->m_positions.GetSize(), 1);
    EXPECT_EQ(q->m_positions[0].m_x, 100);
    EXPECT_EQ(q->m_positions[0].m_y, -200);
    EXPECT_EQ(q->m_positions[0].m_z, 0);
    ASSERT_EQ(q->m_node1.m_names.GetSize(), 1);
    EXPECT_STREQ(q->m_node1.m_names[0], "A-Straße");
    ASSERT_EQ(q->m_node2.m_names.GetSize(), 2);
    EXPECT_STREQ(q->m_node2.m_names[0], "B-Strasse");
    EXPECT_STREQ(q->m_node2.m_names[1], "B2");
    OwnedPoints none;
    VyArray<uint32_t> unknown;
    unknown.Add(42);
    agent->GetBorderPoints(unknown, none.points);
    EXPECT_EQ(none.points.GetSize(), 0);
}

TEST_P(PermStoreTest, KeysPackTheLevelIntoX)
{
    // Read back in unsigned key order: the level bits sort the points of one x and y.
    auto control = OpenControl();
    PSTBorderAgent* agent = control->GetBorderAgent();
    std::vector<PointNumbers> added;
    for (int32_t level : {5, -1, 0, -4}) // keys ...28000064, ...78000064, ...00000064, ...60000064
        added.push_back(AddNumbers(agent, 100, 200, level, 3, 4, 0));
    OwnedPoints read;
    VyArray<uint32_t> zones;
    zones.Add(3);
    agent->GetBorderPoints(zones, read.points);
    ASSERT_EQ(read.points.GetSize(), 4);
    std::vector<int> levels;
    for (int i = 0; i < read.points.GetSize(); ++i)
        levels.push_back(read.points[i]->m_positions[0].m_z);
    EXPECT_EQ(levels, (std::vector<int>{0, 5, -4, -1}));
}

TEST_P(PermStoreTest, UpdateMovesAPointFromThePlainKeyToItsLevel)
{
    auto control = OpenControl();
    PSTBorderAgent* agent = control->GetBorderAgent();
    // A point stored at level 0 with x >= 0 sits under the plain key.
    PointNumbers a = AddNumbers(agent, 100, 200, 0, 7, 12, 0);
    agent->UpdateBorderPoint(100, 200, 2, 7, 12, Names({"N1"}), Names({"N2a", "N2b"}), 0);
    EXPECT_EQ(AddNumbers(agent, 100, 200, 2, 7, 12, 0), a);
    OwnedPoints read;
    VyArray<uint32_t> zones;
    zones.Add(12);
    agent->GetBorderPoints(zones, read.points);
    ASSERT_EQ(read.points.GetSize(), 1);
    EXPECT_EQ(read.points[0]->m_positions[0].m_z, 2);
    ASSERT_EQ(read.points[0]->m_node2.m_names.GetSize(), 2);
    EXPECT_STREQ(read.points[0]->m_node2.m_names[1], "N2b");
    EXPECT_STREQ(read.points[0]->m_node1.m_names[0], "N1");
    // Level 0 is free again: a new point there.
    EXPECT_NE(AddNumbers(agent, 100, 200, 0, 7, 12, 0), a);
    // A negative x at level 0 is not under the plain key: nothing moves.
    PointNumbers b = AddNumbers(agent, -100, 200, 0, 7, 12, 0);
    agent->UpdateBorderPoint(-100, 200, 3, 7, 12, Names({}), Names({}), 0);
    EXPECT_EQ(AddNumbers(agent, -100, 200, 0, 7, 12, 0), b);
    // An unknown zone is reported and nothing changes.
    uint64_t before = AssertionFailureCount();
    agent->UpdateBorderPoint(100, 200, 1, 77, 12, Names({}), Names({}), 0);
    EXPECT_EQ(AssertionFailureCount(), before + 1);
}

// LastCallSucceeded answers for the update itself, whatever the call before it gave.
TEST_P(PermStoreTest, UpdateTellsWhetherItCouldUseTheStore)
{
    auto control = OpenControl();
    auto* agent = static_cast<PSTBorderAgentImpl*>(control->GetBorderAgent());
    AddNumbers(agent, 100, 200, 0, 7, 12, 0);
    // A call that fails before it, on a store that works.
    agent->SetIDProvider(nullptr);
    EXPECT_EQ(Add(agent, 300, 200, 0, 7, 12), nullptr);
    ASSERT_FALSE(agent->LastCallSucceeded());
    agent->SetIDProvider(&m_ranges);
    agent->UpdateBorderPoint(100, 200, 2, 7, 12, Names({"N1"}), Names({"N2"}), 0);
    EXPECT_TRUE(agent->LastCallSucceeded());
    // A call that succeeds before it, on a store that is gone.
    AddNumbers(agent, 100, 200, 2, 7, 12, 0);
    ASSERT_TRUE(agent->LastCallSucceeded());
    control->Close();
    agent->UpdateBorderPoint(100, 200, 3, 7, 12, Names({}), Names({}), 0);
    EXPECT_FALSE(agent->LastCallSucceeded());
}

TEST_P(PermStoreTest, OpeningPreparesAnEmptyStoreOnceAndChangesNothingLater)
{
    auto count = [&](const char* table) {
        std::string error;
        std::unique_ptr<Db2Store> store = Db2OpenStore(m_configPath, &error);
        EXPECT_NE(store, nullptr) << error;
        std::vector<Db2Row> rows;
        EXPECT_TRUE(store && store->Execute(std::string("SELECT COUNT(*) FROM ") + table, {}, &rows)) << table;
        return rows.empty() ? int64_t(-1) : rows[0][0].AsInt();
    };
    {
        auto control = OpenControl();
    }
    EXPECT_EQ(count("db2_root"), 1);
    EXPECT_EQ(count("db2_country"), 0);
    EXPECT_EQ(count("db2_export_zone"), 0);
    {
        auto control = OpenControl();
        EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(1, "a"), 0u);
        PointNumbers n = AddNumbers(control->GetBorderAgent(), 1, 2, 0, 7, 12);
        EXPECT_EQ(n.c1, 500u);
    }
    {
        auto control = OpenControl();
    }
    EXPECT_EQ(count("db2_root"), 1);
    EXPECT_EQ(count("db2_country"), 1);
    EXPECT_EQ(count("db2_street_name"), 1);
    EXPECT_EQ(count("db2_export_zone"), 2);
    EXPECT_EQ(count("db2_border_point"), 1);
    EXPECT_EQ(count("db2_zone_point"), 2);
    EXPECT_EQ(count("db2_border_node"), 2);
    EXPECT_EQ(count("db2_border_edge"), 1);
}

// A store that lacks some of its tables lost their rows: opening it must not make them afresh
// (its known texts and crossings would get new identifiers and numbers).
TEST_P(PermStoreTest, StoreLackingSomeTablesIsRefusedAndLeftAsItIs)
{
    const std::vector<std::vector<const char*>> cases = {
        {"db2_street_name"}, {"db2_zone_point"}, {"db2_position", "db2_zone_point"}};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i][0]);
        // A store of its own per case, beside the test's.
        std::string config = "1\n0:sqlite:case" + std::to_string(i) + ".sqlite\n";
        if (IsPg()) {
            std::string why;
            PgTestServer* server = PgTestServer::Get(&why);
            ASSERT_NE(server, nullptr) << why;
            config = server->ConfigForSocket(server->CreateDatabase());
        }
        const std::string path = m_dir + "/case" + std::to_string(i) + ".cfg";
        WriteTextFile(path, config);
        PSTInitData init;
        init.SetConfigFile(MrString(path.c_str()));
        init.m_idProvider = &m_ranges;
        {
            std::unique_ptr<PSTControlImpl> control(static_cast<PSTControlImpl*>(PSTControl::Create(init)));
            ASSERT_TRUE(control->Open()) << control->GetOpenError();
            EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "A"), 0u);
            EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "B"), 1u);
            EXPECT_EQ(AddNumbers(control->GetBorderAgent(), 1, 2, 0, 7, 12).c1, 500u);
        }
        std::string error;
        std::unique_ptr<Db2Store> raw = Db2OpenStore(path, &error);
        ASSERT_NE(raw, nullptr) << error;
        for (const char* table : cases[i])
            ASSERT_TRUE(raw->Execute(std::string("DROP TABLE ") + table, {}, nullptr)) << raw->LastError();

        std::unique_ptr<PSTControlImpl> control(static_cast<PSTControlImpl*>(PSTControl::Create(init)));
        EXPECT_FALSE(control->Open());
        EXPECT_NE(control->GetOpenError().find("damaged"), std::string::npos) << control->GetOpenError();
        for (const char* table : cases[i])
            EXPECT_NE(control->GetOpenError().find(table), std::string::npos) << control->GetOpenError();
        // Left as it was: the lost tables are not made again, the others keep their rows.
        std::vector<Db2Row> rows;
        EXPECT_FALSE(raw->Execute(std::string("SELECT COUNT(*) FROM ") + cases[i][0], {}, &rows));
        rows.clear();
        ASSERT_TRUE(raw->Execute("SELECT COUNT(*) FROM db2_country", {}, &rows)) << raw->LastError();
        EXPECT_EQ(rows.at(0).at(0).AsInt(), 1);
    }
}

TEST_P(PermStoreTest, ClosedStoreFailsCleanly)
{
    auto control = OpenControl();
    EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "A"), 0u);
    control->Close();
    EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "A"), PSTCountryAgent::kNoId);
    EXPECT_EQ(Add(control->GetBorderAgent(), 1, 2, 0, 7, 12), nullptr);
    OwnedPoints read;
    VyArray<uint32_t> zones;
    zones.Add(7);
    control->GetBorderAgent()->GetBorderPoints(zones, read.points);
    EXPECT_EQ(read.points.GetSize(), 0);
    control->ReleaseAgents();
    control->ReleaseAgents();
    EXPECT_EQ(control->GetBorderAgent(), nullptr);
    EXPECT_EQ(control->GetCountryAgent(), nullptr);
}

namespace {
// Rows of a table as another connection sees them (what is committed).
int64_t Committed(const std::string& configPath, const char* table)
{
    std::string error;
    std::unique_ptr<Db2Store> store = Db2OpenStore(configPath, &error);
    EXPECT_NE(store, nullptr) << error;
    std::vector<Db2Row> rows;
    EXPECT_TRUE(store && store->Execute(std::string("SELECT COUNT(*) FROM ") + table, {}, &rows)) << table;
    return rows.empty() ? int64_t(-1) : rows[0][0].AsInt();
}

Db2Root* RootOf(PSTControlImpl& control)
{
    return static_cast<PSTCountryAgentImpl*>(control.GetCountryAgent())->GetRoot();
}

// One agent call of each kind, as a step of a run asks for them.
struct IdCall {
    bool cluster;
    uint32_t country;
    const char* text;
    uint32_t id;
};
const IdCall kRunCalls[] = {
    {false, 276, "Known", 0},    {false, 276, "Ring", 1},     {true, 276, "09;162", 1000}, {false, 276, "Weg", 2},
    {false, 250, "Ring", 0},     {true, 276, "09;163", 1001}, {false, 276, "Ring", 1},     {true, 250, "75;056", 1000},
    {true, 276, "09;162", 1000}, {false, 276, "Known", 0},
};

uint32_t Ask(PSTCountryAgent* agent, const IdCall& c)
{
    return c.cluster ? agent->GetAdministrativeClusterId(c.country, c.text) : agent->GetStreetNameId(c.country, c.text);
}
} // namespace

TEST_P(PermStoreTest, BatchHandsOutTheSameIdsAndStoresThemTogetherAtItsEnd)
{
    LogCapture log;
    auto control = OpenControl();
    PSTCountryAgent* agent = control->GetCountryAgent();
    ASSERT_EQ(agent->GetStreetNameId(276, "Known"), 0u); // stored before the batch
    {
        PSTCountryBatch batch(agent);
        for (const IdCall& c : kRunCalls)
            EXPECT_EQ(Ask(agent, c), c.id) << c.text;
        // The border agent's calls on the same store join the batch.
        EXPECT_EQ(AddNumbers(control->GetBorderAgent(), 100, 200, 0, 7, 12),
                  (PointNumbers{7, 500, 0, 12, 900, 0, 7, 500, 0}));
        EXPECT_EQ(log.Count("Permanent DB: Creating country with code 250"), 1);
        EXPECT_EQ(log.Count("Permanent DB: Creating administrative cluster 09;163 with id=1001"), 1);
        // Nothing of the batch is committed yet: another connection sees the store as before.
        EXPECT_EQ(Committed(m_configPath, "db2_street_name"), 1);
        EXPECT_EQ(Committed(m_configPath, "db2_administrative_cluster"), 0);
        EXPECT_EQ(Committed(m_configPath, "db2_country"), 1);
        EXPECT_EQ(Committed(m_configPath, "db2_border_point"), 0);
        EXPECT_TRUE(batch.End());
    }
    EXPECT_EQ(Committed(m_configPath, "db2_street_name"), 4);
    EXPECT_EQ(Committed(m_configPath, "db2_administrative_cluster"), 3);
    EXPECT_EQ(Committed(m_configPath, "db2_country"), 2);
    EXPECT_EQ(Committed(m_configPath, "db2_border_point"), 1);
    control->Close();
    control->ReleaseAgents();

    // A rerun reads what the batch stored, and the counters go on from there.
    auto again = OpenControl();
    for (const IdCall& c : kRunCalls)
        EXPECT_EQ(Ask(again->GetCountryAgent(), c), c.id) << c.text;
    EXPECT_EQ(again->GetCountryAgent()->GetStreetNameId(276, "Neu"), 3u);
    EXPECT_EQ(again->GetCountryAgent()->GetAdministrativeClusterId(276, "09;164"), 1002u);
}

TEST_P(PermStoreTest, RunDyingInsideABatchLeavesNothingAndTheRerunGetsTheSameIds)
{
    {
        auto control = OpenControl();
        EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "Known"), 0u);
    }
    const std::string result = m_dir + "/ids";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        PSTInitData init;
        init.SetConfigFile(MrString(m_configPath.c_str()));
        init.m_idProvider = &m_ranges;
        std::unique_ptr<PSTControl> control(PSTControl::Create(init));
        if (!control->Open())
            _exit(2);
        control->GetCountryAgent()->BeginBatch();
        std::ofstream out(result);
        for (const IdCall& c : kRunCalls)
            out << Ask(control->GetCountryAgent(), c) << "\n";
        out.close();
        _exit(out ? 0 : 3); // dies without ending the batch
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Committed(m_configPath, "db2_street_name"), 1);
    EXPECT_EQ(Committed(m_configPath, "db2_administrative_cluster"), 0);
    EXPECT_EQ(Committed(m_configPath, "db2_country"), 1);

    std::ifstream in(result);
    auto control = OpenControl();
    PSTCountryBatch batch(control->GetCountryAgent());
    for (const IdCall& c : kRunCalls) {
        uint32_t given = PSTCountryAgent::kNoId;
        in >> given;
        EXPECT_EQ(given, c.id) << c.text;
        EXPECT_EQ(Ask(control->GetCountryAgent(), c), given) << c.text;
    }
    EXPECT_TRUE(batch.End());
    EXPECT_EQ(Committed(m_configPath, "db2_street_name"), 4);
}

TEST_P(PermStoreTest, BatchCommitsOnTheWayOnceItHeldTheLockLongEnough)
{
    auto control = OpenControl();
    RootOf(*control)->SetHoldLimit(0); // every call that writes commits at once
    PSTCountryBatch batch(control->GetCountryAgent());
    EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "A"), 0u);
    EXPECT_EQ(Committed(m_configPath, "db2_street_name"), 1);
    EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "B"), 1u);
    EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "A"), 0u);
    EXPECT_EQ(Committed(m_configPath, "db2_street_name"), 2);
    EXPECT_TRUE(batch.End());
}

TEST_P(PermStoreTest, FailingCallInsideABatchUndoesItselfAlone)
{
    auto control = OpenControl();
    Db2Root* root = RootOf(*control);
    PSTCountryBatch batch(control->GetCountryAgent());
    EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "A"), 0u);
    root->BeginWrite();
    root->Exec("UPDATE db2_country SET next_street_name_id = 77");
    EXPECT_THROW(root->Exec("SELECT no_such_column FROM db2_country"), Db2Failure);
    root->Rollback();
    EXPECT_EQ(control->GetCountryAgent()->GetStreetNameId(276, "B"), 1u);
    EXPECT_TRUE(batch.End());
    EXPECT_EQ(Committed(m_configPath, "db2_street_name"), 2);
}

TEST_P(PermStoreTest, StoreFailingInsideABatchFailsTheRestOfIt)
{
    LogCapture log;
    auto control = OpenControl();
    Db2Root* root = RootOf(*control);
    PSTCountryAgent* agent = control->GetCountryAgent();
    {
        PSTCountryBatch batch(agent);
        EXPECT_EQ(agent->GetStreetNameId(276, "A"), 0u);
        // A call whose own savepoint is gone: its rollback cannot be confined to it.
        root->BeginWrite();
        root->Exec("RELEASE SAVEPOINT db2_call");
        root->Rollback();
        // "A" was handed out but is not stored: no later call of the batch may hand out 0 again.
        EXPECT_EQ(agent->GetStreetNameId(276, "B"), PSTCountryAgent::kNoId);
        EXPECT_EQ(agent->GetStreetNameId(276, "A"), PSTCountryAgent::kNoId);
        EXPECT_FALSE(batch.End());
    }
    int errors = 0;
    for (const std::string& line : log.m_lines)
        errors += line.rfind("ERROR: Permanent DB: the batch of this step was rolled back", 0) == 0;
    EXPECT_EQ(errors, 3); // both refused calls and the batch's end
    EXPECT_EQ(Committed(m_configPath, "db2_street_name"), 0);
    // The next batch starts afresh.
    PSTCountryBatch next(agent);
    EXPECT_EQ(agent->GetStreetNameId(276, "B"), 0u);
    EXPECT_TRUE(next.End());
    EXPECT_EQ(Committed(m_configPath, "db2_street_name"), 1);
}

// A crossing found again whose call ends with a commit that fails: nothing is handed out, and the
// transfer object made for it is freed (LeakSanitizer checks).
TEST(PermStoreBatchCommit, FoundCrossingWhoseCommitFailsGivesNothing)
{
    char templ[] = "/tmp/pst-commit-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = templ;
    WriteTextFile(dir + "/s.cfg", "1\n0:sqlite:s.db\n");
    TestRanges ranges;
    PSTInitData init;
    init.SetConfigFile(MrString((dir + "/s.cfg").c_str()));
    init.m_idProvider = &ranges;
    std::unique_ptr<PSTControlImpl> control(static_cast<PSTControlImpl*>(PSTControl::Create(init)));
    ASSERT_TRUE(control->Open()) << control->GetOpenError();
    PSTBorderAgent* agent = control->GetBorderAgent();
    AddNumbers(agent, 100, 200, 0, 7, 12);
    Db2Root* root = RootOf(*control);
    PSTCountryBatch batch(control->GetCountryAgent());
    root->SetHoldLimit(3600);
    // The batch holds a row that the store refuses only when it commits.
    root->BeginWrite();
    root->Exec("PRAGMA defer_foreign_keys = ON");
    root->Exec("INSERT INTO db2_string (array_id, seq, text) VALUES (999999, 0, x'41')");
    root->Commit();
    root->SetHoldLimit(0); // the next call commits the batch
    EXPECT_EQ(Add(agent, 100, 200, 0, 7, 12), nullptr);
    EXPECT_FALSE(agent->LastCallSucceeded());
    EXPECT_FALSE(batch.End());
    control.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, PermStoreTest, ::testing::Values("sqlite", "postgresql"), BackEndName);

// ---------------------------------------------------------------------------------------------

TEST(PermStoreKeys, PackingTable)
{
    struct Case {
        int32_t x, y, level;
        uint64_t key;
    };
    const Case cases[] = {
        {100, 200, -1, 0x000000C878000064ull},    {100, 200, 0, 0x000000C800000064ull},
        {100, 200, 5, 0x000000C828000064ull},     {-100, 200, 0, 0x000000C887FFFF9Cull},
        {0, -1, 0, 0xFFFFFFFF00000000ull},        {-0x2000000, 0, -4, 0x00000000E6000000ull},
        {0x1FFFFFF, 0, 5, 0x0000000029FFFFFFull},
    };
    uint64_t before = AssertionFailureCount();
    for (const Case& c : cases)
        EXPECT_EQ(Db2BorderPoint::MakeKey(c.x, c.y, c.level), c.key) << c.x << "," << c.y << "," << c.level;
    EXPECT_EQ(AssertionFailureCount(), before);
    // Outside the ranges: reported, the key formed all the same.
    struct Bad {
        int32_t x, level;
        const char* where;
    };
    for (const Bad& b :
         {Bad{0x2000000, 0, "line 60"}, Bad{-0x2000001, 0, "line 60"}, Bad{0, 6, "line 59"}, Bad{0, -5, "line 59"}}) {
        uint64_t n = AssertionFailureCount();
        EXPECT_EQ(Db2BorderPoint::MakeKey(b.x, 7, b.level), Db2BorderPoint::PackKey(b.x, 7, b.level));
        EXPECT_EQ(AssertionFailureCount(), n + 1);
        EXPECT_NE(LastAssertionText().find("Db2BorderPoint"), std::string::npos);
        EXPECT_NE(LastAssertionText().find(b.where), std::string::npos) << LastAssertionText();
    }
}

TEST(PermStoreKeys, LevelIsCutTo8BitsWithAReport)
{
    uint64_t n = AssertionFailureCount();
    EXPECT_EQ(Db2SecureCastInt8(127), 127);
    EXPECT_EQ(Db2SecureCastInt8(-128), -128);
    EXPECT_EQ(AssertionFailureCount(), n);
    EXPECT_EQ(Db2SecureCastInt8(128), -128);
    EXPECT_NE(LastAssertionText().find("line 95"), std::string::npos);
    EXPECT_EQ(Db2SecureCastInt8(-129), 127);
    EXPECT_NE(LastAssertionText().find("line 94"), std::string::npos);
    EXPECT_EQ(AssertionFailureCount(), n + 2);
}

// The routing import driver through the handler factory, with the test handler, on GDF
// databases of two export zones and a permanent-ID store on each back end.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "DatabaseInterface/PermStorImpl/PSTControlImpl.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "RoutingTestDb.h"
#include "TestNetwork.h"
#include "TestRoutingHandlerFD.h"
#include "tests/common/NamesOnlyLineProxy.h"
#include "tests/common/RequireServer.h"
#include "tests/permstore/pg_test_server.h"

namespace {
// The TeleAtlas factory with the test handler and manoeuvre builder.
class TestFactory : public HandlerFactoryFDTA {
protected:
    RoutingGuidanceHandlerFD* CreateRoutingGuidanceHandlerFD() override { return new TestRoutingHandlerFD; }
    ManoeuvreBuilderFD* CreateManoeuvreBuilderFD() override { return new TestManoeuvreBuilderFD; }
    FeatureProxyFactory* GetFeatureProxyFactory() override { return &proxies; }
    NamesOnlyProxyFactory proxies;
};

std::string Hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Every layer-7 edge as "(x,y) A <side> B <side> E <edge>", a side being "7/<number>#<index> s<source>"
// or "out <target>", sorted.
std::vector<std::string> Layer7()
{
    std::vector<std::string> rows;
    dbCursor<DbRoutingEdge> edges;
    if (edges.select(dbQuery("m_layer=", 7)) == 0)
        return rows;
    do {
        const DbRoutingEdge& e = *edges;
        DbGuidanceEdge g;
        load(e.m_guidanceEdges.at(0), g);
        std::string row =
            "(" + std::to_string(g.m_coordList.at(0).m_x) + "," + std::to_string(g.m_coordList.at(0).m_y) + ")";
        for (const auto& [label, ref] : {std::pair{" A ", e.m_nodeA}, std::pair{" B ", e.m_nodeB}}) {
            const std::string name = label;
            DbRoutingNode n;
            load(ref, n);
            DbRoutingCluster c;
            if (n.m_outside)
                row += name + "out " + Hex(n.m_targetId);
            else if (load(n.m_cluster, c))
                row += name + "7/" + std::to_string(c.m_clusterNumber) + "#" + std::to_string(c.GetNodeIndex(ref)) +
                       " s" + std::to_string(n.m_sourceType);
            else
                row += name + "unplaced";
        }
        DbRoutingCluster c;
        if (e.m_outside)
            row += " E out " + Hex(e.m_targetId);
        else if (load(e.m_cluster, c))
            row +=
                " E 7/" + std::to_string(c.m_clusterNumber) + "#" + std::to_string(c.GetEdgeIndex(edges.currentRef()));
        rows.push_back(row);
    } while (edges.next() != nullptr);
    std::sort(rows.begin(), rows.end());
    return rows;
}

class RoutingDriverTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/qvf-rgi-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        storeConfig = dir + "/BorderDB_Test.cfg";
        std::string text = "1\n0:sqlite:borderdb.sqlite\n";
        if (GetParam() == "postgresql") {
            std::string why;
            PgTestServer* server = PgTestServer::Get(&why);
            QVF_REQUIRE(server != nullptr, "a PostgreSQL test server: " << why);
            text = server->ConfigForSocket(server->CreateDatabase());
        }
        std::ofstream(storeConfig) << text;
    }
    void TearDown() override
    {
        ProDatabase::GDF().close();
        ProDatabase::Cluster().close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::unique_ptr<PSTControl> OpenStore() { return OpenTestStore(storeConfig, ranges); }

    // The network of zone 1 (DEU) and zone 5 (AUT) meeting at x = 1000 in two crossings, and a
    // border node of zone 1 without partner; only the parts of the given zones are written.
    void WriteGdf(const std::vector<int32_t>& zones, const std::string& name)
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TestNetwork net(b);
        auto has = [&](int32_t z) { return std::find(zones.begin(), zones.end(), z) != zones.end(); };
        if (has(1)) {
            auto named = b.Attribute({GDFBuilder::NameField("ON", b.Name("Hauptstrasse", "GER"))});
            net.Road(net.Junction(0, 0), net.Junction(1000, 0, 1, true), 1, {}, {named});
            net.Road(net.Junction(0, 2000), net.Junction(1000, 2000, 1, true));
            net.Road(net.Junction(-1000, 5000), net.Junction(0, 5000, 1, true));
            net.Road(net.Junction(0, 0 + 1), net.Junction(0, 2000 - 1)); // a second road of zone 1
        }
        if (has(5)) {
            auto named = b.Attribute({GDFBuilder::NameField("ON", b.Name("Wiener Strasse", "GER"))});
            net.Road(net.Junction(1000, 0, 5, true), net.Junction(2000, 0, 5), 5, {}, {named}, "AUT");
            net.Road(net.Junction(1000, 2000, 5, true), net.Junction(2000, 2000, 5), 5, {}, {}, "AUT");
        }
        b.Config().m_exportZoneList.clear();
        for (int32_t z : zones)
            b.Config().m_exportZoneList.push_back(DbExportZone(z));
        gdfPath = dir + "/" + name + ".gdf";
        b.WriteFile(gdfPath);
    }

    // One import run of the written GDF database into a fresh cluster database.
    bool RunImport(PSTControl* store, const std::string& name)
    {
        ProDatabase::GDF().close();
        ProDatabase::Cluster().close();
        EXPECT_TRUE(ProDatabase::GDF().open(gdfPath, dbReadOnly));
        ProDatabase::GDF().BindRecordClasses();
        EXPECT_TRUE(
            ProDatabase::Cluster().open(dir + "/" + name + ".dbs", dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        ProDatabase::Cluster().BindRecordClasses();
        DbClusterConfig c;
        c.m_numRoutingLayers = 1;
        c.m_supplier = 1;
        insert(c);
        for (auto [id, iso] : {std::pair<uint8_t, const char*>{49, "DEU"}, {43, "AUT"}}) {
            DbCountryCode cc;
            cc.m_id = id;
            cc.m_iso3 = iso;
            insert(cc);
        }
        ClusterDbConfig settings;
        settings.SetGdfDatabaseName(MrString::FromUtf8("/srv/gdf/" + name + ".gdf"));
        TestFactory factory;
        factory.SetPSTControl(store);
        factory.SetIDProvider(&ranges);
        factory.SetClusterDbConfig(&settings);
        RoutingGuidanceHandlerFI* handler = factory.CreateRoutingGuidanceHandler();
        EXPECT_NE(handler, nullptr);
        if (handler == nullptr)
            return false;
        const bool ok = handler->Run();
        factory.ReleaseRoutingGuidanceHandler(handler);
        return ok;
    }

    std::string dir, storeConfig, gdfPath;
    TestRanges ranges;
};

TEST_P(RoutingDriverTest, ZonesCompiledTogetherAndApartShareTheBorder)
{
    std::unique_ptr<PSTControl> store = OpenStore();
    // Both zones: two new crossings, numbered in zone 1's cluster 100 and zone 5's cluster 300.
    WriteGdf({1, 5}, "both");
    {
        AllLog log;
        EXPECT_TRUE(RunImport(store.get(), "both"));
        EXPECT_TRUE(log.Contains("BorderConnector: got 0 border points from permanent DB."));
        EXPECT_TRUE(log.Contains("BorderConnector: 2 border points added to permanent DB."));
        EXPECT_EQ(Layer7(), (std::vector<std::string>{
                                "(1000,0) A 7/100#0 s0 B 7/300#0 s0 E 7/100#0",
                                "(1000,2000) A 7/100#1 s0 B 7/300#1 s0 E 7/100#1",
                            }));
    }
    // Zone 1 alone: its sides and the edges as before, zone 5's nodes as outside references.
    WriteGdf({1}, "zone1");
    {
        AllLog log;
        EXPECT_TRUE(RunImport(store.get(), "zone1"));
        EXPECT_TRUE(log.Contains("BorderConnector: got 2 border points from permanent DB."));
        EXPECT_TRUE(log.Contains("BorderConnector: 0 border points added to permanent DB."));
        EXPECT_EQ(Layer7(), (std::vector<std::string>{
                                "(1000,0) A 7/100#0 s0 B out 0xE0012C00 E 7/100#0",
                                "(1000,2000) A 7/100#1 s0 B out 0xE0012C01 E 7/100#1",
                            }));
    }
    // Zone 5 alone: the edges live in zone 1, so they are outside too.
    WriteGdf({5}, "zone5");
    {
        AllLog log;
        EXPECT_TRUE(RunImport(store.get(), "zone5"));
        EXPECT_TRUE(log.Contains("BorderConnector: 0 border points added to permanent DB."));
        EXPECT_EQ(Layer7(), (std::vector<std::string>{
                                "(1000,0) A out 0xE0006400 B 7/300#0 s0 E out 0xE0006400",
                                "(1000,2000) A out 0xE0006401 B 7/300#1 s0 E out 0xE0006401",
                            }));
    }
    // A rerun of both adds nothing and gives the same layer 7.
    WriteGdf({1, 5}, "again");
    {
        AllLog log;
        EXPECT_TRUE(RunImport(store.get(), "again"));
        EXPECT_TRUE(log.Contains("BorderConnector: got 2 border points from permanent DB."));
        EXPECT_TRUE(log.Contains("BorderConnector: 0 border points added to permanent DB."));
        EXPECT_EQ(Layer7(), (std::vector<std::string>{
                                "(1000,0) A 7/100#0 s0 B 7/300#0 s0 E 7/100#0",
                                "(1000,2000) A 7/100#1 s0 B 7/300#1 s0 E 7/100#1",
                            }));
        // The other layers are clustered after the border: every edge and node has its cluster.
        dbCursor<DbRoutingEdge> edges;
        ASSERT_EQ(edges.select(), 6 + 2);
        do
            EXPECT_FALSE(edges->m_cluster.isNull());
        while (edges.next() != nullptr);
        dbCursor<DbRoutingNode> nodes;
        ASSERT_GT(nodes.select(), 0);
        do {
            EXPECT_FALSE(nodes->m_cluster.isNull());
            EXPECT_NE(nodes->m_manoeuvre, 0xFF);
        } while (nodes.next() != nullptr);
    }
}

TEST_P(RoutingDriverTest, ClosedStoreFailsTheRun)
{
    std::unique_ptr<PSTControl> store = OpenStore();
    store->Close();
    WriteGdf({1, 5}, "closed");
    AllLog log;
    EXPECT_FALSE(RunImport(store.get(), "closed"));
    EXPECT_TRUE(log.HasPrefix("ERROR: Permanent DB:"));
    // Nothing the store did not return is connected.
    EXPECT_TRUE(Layer7().empty());
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RoutingDriverTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

class RoutingDriverMembers : public RoutingDbTest {};

TEST_F(RoutingDriverMembers, MissingMembersAreReportedAndFailTheRun)
{
    OpenGdf({1});
    WriteClusterConfig(1);
    Asserts a;
    RoutingGuidanceHandlerFI driver;
    EXPECT_FALSE(driver.Run());
    // The five members, the store and border list of the border connection, the ID provider of
    // the clusterer.
    EXPECT_EQ(a.Count(), 5u + 2u + 1u);
}
} // namespace

#pragma once
// A GDF database written by the GDF builder (opened as ProDatabase::GDF()) and a fresh cluster
// database (ProDatabase::Cluster()) with its configuration record and two countries, plus
// helpers that build routing nodes and edges directly in the cluster database.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/PermStorImpl/PSTControlImpl.h"
#include "DatabaseInterface/PermStorImpl/PSTIDProvider.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/GDFBuilder.h"

// Cluster ranges of the tests: zone 1 from 100 (50 numbers), zone 5 from 300 (50), zone 4 from
// 700 (1 number); any other zone from 900 (10).
class TestRanges : public PSTIDProvider {
public:
    uint32_t GetBaseOffset(uint32_t zone) override { return Find(zone).first; }
    uint32_t GetRangeSize(uint32_t zone) override { return Find(zone).second; }

private:
    static std::pair<uint32_t, uint32_t> Find(uint32_t zone)
    {
        static const std::map<uint32_t, std::pair<uint32_t, uint32_t>> ranges = {
            {1, {100, 50}}, {5, {300, 50}}, {4, {700, 1}}};
        auto it = ranges.find(zone);
        return it == ranges.end() ? std::pair<uint32_t, uint32_t>(900, 10) : it->second;
    }
};

// Opens a permanent-ID store from its configuration file with the given cluster ranges.
inline std::unique_ptr<PSTControl> OpenTestStore(const std::string& configFile, PSTIDProvider& ranges)
{
    PSTInitData init;
    init.SetConfigFile(MrString(configFile.c_str()));
    init.m_idProvider = &ranges;
    std::unique_ptr<PSTControl> store(PSTControl::Create(init));
    EXPECT_TRUE(store->Open()) << static_cast<PSTControlImpl*>(store.get())->GetOpenError();
    return store;
}

// The whole routing import through the handler factory of a flavour (Factory), with a SQLite
// permanent-ID store configured in dir; the factory's handler must be of the type Handler.
template <class Factory, class Handler>
bool RunRoutingImport(const std::string& dir, const std::string& gdfPath, TestRanges& ranges)
{
    const std::string config = dir + "/BorderDB_Test.cfg";
    std::ofstream(config) << "1\n0:sqlite:borderdb.sqlite\n";
    std::unique_ptr<PSTControl> store = OpenTestStore(config, ranges);
    ClusterDbConfig settings;
    settings.SetGdfDatabaseName(MrString::FromUtf8(gdfPath));
    Factory factory;
    factory.SetPSTControl(store.get());
    factory.SetIDProvider(&ranges);
    factory.SetClusterDbConfig(&settings);
    RoutingGuidanceHandlerFI* handler = factory.CreateRoutingGuidanceHandler();
    EXPECT_NE(handler, nullptr);
    if (handler == nullptr)
        return false;
    EXPECT_NE(dynamic_cast<Handler*>(handler->GetFDHandler()), nullptr);
    const bool ok = handler->Run();
    factory.ReleaseRoutingGuidanceHandler(handler);
    store->Close();
    return ok;
}

struct RoutingEdgeSpec {
    int points = 2; // shape points of its one guidance edge (evenly from A to B)
    std::string country = "DEU";
    uint8_t layer = 0;
    int32_t zone = 1;
    uint8_t speedAB = 50, speedBA = 50;
    bool roundabout = false;
    bool ramp = false;
    int64_t lineFeature = 0; // combined id listed by the guidance edge
    uint8_t drawingCategory = 0;
};

class RoutingDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        gdfPath = ::testing::TempDir() + "qvf_rgi_" + name + ".gdf";
        clusterPath = ::testing::TempDir() + "qvf_rgi_" + name + ".dbs";
        std::remove(clusterPath.c_str());
        ASSERT_TRUE(ProDatabase::Cluster().open(clusterPath, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        ProDatabase::Cluster().BindRecordClasses();
        AddCountry(49, "DEU");
        AddCountry(43, "AUT");
    }
    void TearDown() override
    {
        ProDatabase::GDF().close();
        ProDatabase::Cluster().close();
        std::remove(gdfPath.c_str());
        std::remove(clusterPath.c_str());
    }

    // Writes and opens the GDF database; the configuration record lists the zones.
    void OpenGdf(GDFBuilder& b, const std::vector<int32_t>& zones)
    {
        b.Config().m_exportZoneList.clear();
        for (int32_t z : zones)
            b.Config().m_exportZoneList.push_back(DbExportZone(z));
        b.WriteFile(gdfPath);
        ASSERT_TRUE(ProDatabase::GDF().open(gdfPath, dbReadOnly));
        ProDatabase::GDF().BindRecordClasses();
    }
    void OpenGdf(const std::vector<int32_t>& zones)
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        OpenGdf(b, zones);
    }
    static void WriteClusterConfig(int32_t layers)
    {
        DbClusterConfig c;
        c.m_numRoutingLayers = layers;
        c.m_supplier = 1;
        insert(c);
    }
    static void AddCountry(uint8_t id, const char* iso3)
    {
        DbCountryCode c;
        c.m_id = id;
        c.m_iso3 = iso3;
        insert(c);
    }

    static dbReference<DbRoutingNode> Node(int32_t x, int32_t y)
    {
        DbRoutingNode n;
        n.m_coord = DbCoord(x, y);
        n.m_sourceType = 0;
        return insert(n);
    }
    using EdgeSpec = RoutingEdgeSpec;
    // An edge from a to b, inserted and connected to both nodes.
    static dbReference<DbRoutingEdge> Edge(const dbReference<DbRoutingNode>& a, const dbReference<DbRoutingNode>& b,
                                           const EdgeSpec& s = EdgeSpec())
    {
        DbRoutingNode na, nb;
        load(a, na);
        load(b, nb);
        DbGuidanceEdge g;
        for (int i = 0; i < s.points; ++i) {
            const int d = s.points > 1 ? s.points - 1 : 1;
            g.m_coordList.push_back(
                DbCoord(na.m_coord.m_x + int32_t(int64_t(nb.m_coord.m_x - na.m_coord.m_x) * i / d),
                        na.m_coord.m_y + int32_t(int64_t(nb.m_coord.m_y - na.m_coord.m_y) * i / d)));
        }
        g.m_roundabout = s.roundabout;
        g.m_ramp = s.ramp;
        g.m_drawingCategory = s.drawingCategory;
        if (s.lineFeature != 0) {
            DbLineFeatureRef lf;
            lf.m_combinedID = s.lineFeature;
            lf.m_fromToEqualsAB = true;
            g.m_lineFeatureList.push_back(lf);
        }
        const dbReference<DbGuidanceEdge> gr = DbGuidanceEdge::Insert(g);
        DbRoutingEdge e;
        e.m_nodeA = a;
        e.m_nodeB = b;
        e.m_isoCountryCode = s.country;
        e.m_layer = s.layer;
        e.m_exportZone = s.zone;
        e.m_avgSpeedAtoB = s.speedAB;
        e.m_avgSpeedBtoA = s.speedBA;
        e.AddGuidanceEdge(g, gr);
        return e.InsertAndConnect();
    }
    template <class T> static T Load(const dbReference<T>& r)
    {
        T t;
        load(r, t);
        return t;
    }

    std::string gdfPath;
    std::string clusterPath;
};

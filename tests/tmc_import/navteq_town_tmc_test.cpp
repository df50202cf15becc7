// The TMC import on Navteq data: the Navteq town of the GDF builder with RDS-TMC codes on its
// roads, through the routing import and the TMC import of the Navteq handler factory.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "ImportFD/ImportFDNT/HandlerFactoryFDNT.h"
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/RoutingGuidanceHandlerFDNT.h"
#include "TmcTestSupport.h"
#include "tests/gdf_builder/NavteqTown.h"

namespace {

using namespace tmctest;

class NavteqTownTmc : public TmcDbTest {
protected:
    void SetUp() override
    {
        TmcDbTest::SetUp();
        char templ[] = "/tmp/qvf-tmc-nt-town-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        storeDir = templ;
        SetAssertionAbort(false);
    }
    void TearDown() override
    {
        TmcDbTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(storeDir, ec);
    }

    std::string storeDir;
    TestRanges ranges;
};

TEST_F(NavteqTownTmc, EachRoadsCodesReachItsRoutingEdge)
{
    // Every road gets a code of its own in table 13/1 ("D01"): positive along its line feature,
    // and the even ones a second, negative one.
    GDFBuilder b(GDFBuilder::Navteq);
    NavteqTown town(b);
    std::map<std::string, std::vector<std::pair<uint32_t, bool>>> codes; // road -> (location, positive)
    uint32_t location = 100;
    for (size_t i = 0; i < town.Roads().size(); ++i) {
        const NavteqTown::Road& road = town.Roads()[i];
        std::vector<std::string>& list = b.EditLine(road.line).m_generalAttributes.m_rdsTmc;
        char text[16];
        std::snprintf(text, sizeof text, "+D01+%05u", location);
        list.push_back(text);
        codes[road.name].push_back({location++, true});
        if (i % 2 == 0) {
            std::snprintf(text, sizeof text, "+D01-%05u", location);
            list.push_back(text);
            codes[road.name].push_back({location++, false});
        }
    }
    OpenGdf(b, {1});
    DbClusterConfig config;
    config.m_numRoutingLayers = 5;
    config.m_supplier = 0;
    insert(config);
    ASSERT_TRUE((RunRoutingImport<HandlerFactoryFDNT, RoutingGuidanceHandlerFDNT>(storeDir, gdfPath, ranges)));

    ClusterDbConfig settings;
    settings.ClearLocationTables(); // no table: nothing is filtered, every table is only logged
    HandlerFactoryFDNT factory;
    factory.SetClusterDbConfig(&settings);
    TMCHandlerFI* tmc = factory.CreateTMCHandler();
    ASSERT_NE(tmc, nullptr);
    EXPECT_TRUE(tmc->Run());
    factory.ReleaseTMCHandler(tmc);

    std::set<uint32_t> seen;
    for (const NavteqTown::Road& road : town.Roads()) {
        SCOPED_TRACE(road.name);
        dbReference<DbRoutingEdge> edge;
        ASSERT_TRUE(DbRoutingEdgeMap::Find(int32_t(road.line.getOid()), edge));
        for (const auto& [id, positive] : codes[road.name]) {
            dbCursor<DbLocationId> c;
            ASSERT_EQ(c.select(dbQuery("m_id =", int32_t(id), " and m_countryCode =", uint8_t(13),
                                       " and m_locationTableNumber =", uint8_t(1))),
                      1)
                << id;
            const dbArray<DbLocationId::LocationEdge>& list = positive ? c->m_edgesFromPrevious : c->m_edgesToNext;
            ASSERT_EQ(list.size(), 1u) << id;
            EXPECT_EQ(list[0].m_routingEdgeReference, edge) << id;
            seen.insert(id);
        }
    }
    EXPECT_EQ(seen.size(), size_t(location - 100));
    EXPECT_EQ(qvftest::AllRecords<DbLocationId>().size(), seen.size());
}

} // namespace

#pragma once
// Routing imports of Navteq networks drawn as text (AsciiNetwork) for the tests: the databases of
// RoutingDbTest with a Navteq GDF database, Navteq road values, relationships by letters, the
// whole routing import through the Navteq handler factory or the road build alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbLaneInfo.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "DbAccess/DbAccessFDNT/DbGeneralFDNT/FeatureProxyFactoryFDNT.h"
#include "Import/RoutingGuidanceFI/BorderNodeInfo.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "ImportFD/ImportFDNT/HandlerFactoryFDNT.h"
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/RoutingGuidanceHandlerFDNT.h"
#include "tests/gdf_builder/AsciiNetwork.h"
#include "tests/gdf_builder/NavteqLayer.h"
#include "tests/routing_import/RoutingTestDb.h"

class NavteqRoutingTest : public RoutingDbTest {
protected:
    void SetUp() override
    {
        RoutingDbTest::SetUp();
        SetAssertionAbort(false);
        char templ[] = "/tmp/qvf-nt-net-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override
    {
        DeleteBorderNodes();
        handler.reset();
        RoutingDbTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Restart()
    {
        TearDown();
        SetUp();
    }

public:
    // Every road of the drawing as a Navteq road element: functional road class fc, speed
    // category 3, form of way 3.
    static void NavteqRoads(GDFBuilder& b, const AsciiNetwork& net, uint8_t fc = 2)
    {
        for (const std::string& r : net.Roads()) {
            DbGeneralAttributes& a = b.EditLine(net.Road(r)).m_generalAttributes;
            a.m_functionalRoadClass = fc;
            a.m_speedCategory = 3;
            a.m_formOfWay = 3;
        }
    }
    // A relationship of a road, the junction between two roads, and the second road
    // (turn ban "WXN": from W over X towards N).
    static dbReference<DbRelationship> Turn(GDFBuilder& b, const AsciiNetwork& net, uint16_t code,
                                            const std::string& path,
                                            const std::vector<dbReference<DbSegmentedAttribute>>& attributes = {})
    {
        return b.Relationship(code,
                              {GDFBuilder::Part(net.Road(path.substr(0, 2))), GDFBuilder::Part(net.Point(path[1])),
                               GDFBuilder::Part(net.Road(path.substr(1, 2)))},
                              attributes);
    }

    static dbReference<DbRoutingEdge> EdgeOfRoad(const AsciiNetwork& net, const std::string& road)
    {
        return EdgeOf(net.Road(road));
    }
    static dbReference<DbRoutingNode> NodeOfPoint(const AsciiNetwork& net, char letter)
    {
        return NodeOf(net.Point(letter));
    }
protected:
    void Open(GDFBuilder& b, int32_t layers = 5)
    {
        OpenGdf(b, {1});
        WriteClusterConfig(layers);
    }

    // The whole routing import through the Navteq handler factory.
    bool RunImport() { return RunRoutingImport<HandlerFactoryFDNT, RoutingGuidanceHandlerFDNT>(dir, gdfPath, ranges); }

    // The road build alone (and the lane step when asked), with the Navteq proxies.
    void CreateRoads(bool lanes = false)
    {
        handler = std::make_unique<RoutingGuidanceHandlerFDNT>();
        handler->SetClusterDbConfig(&roadSettings);
        handler->SetFeatureProxyFactory(&proxies);
        handler->CreateRoadsAndFerries();
        if (lanes)
            handler->CreateLaneInfo();
    }
    void DeleteBorderNodes()
    {
        if (handler == nullptr)
            return;
        for (int i = 0; i < handler->GetBorderNodes().GetSize(); ++i)
            delete handler->GetBorderNodes()[i];
        handler->GetBorderNodes().RemoveAll();
    }

    static dbReference<DbRoutingEdge> EdgeOf(const dbReference<DbLineFeature>& line)
    {
        dbReference<DbRoutingEdge> e;
        EXPECT_TRUE(DbRoutingEdgeMap::Find(int32_t(line.getOid()), e)) << "line " << line.getOid();
        return e;
    }
    static dbReference<DbRoutingNode> NodeOf(const dbReference<DbPointFeature>& p)
    {
        dbReference<DbRoutingNode> n;
        DbRoutingNodeMap::Find(int32_t(p.getOid()), n);
        return n;
    }
    static std::vector<DbGuidanceEdge> Guidance(const DbRoutingEdge& e)
    {
        std::vector<DbGuidanceEdge> out;
        for (const dbReference<DbGuidanceEdge>& g : e.m_guidanceEdges)
            out.push_back(Load(g));
        return out;
    }
    // Whether the node lets a vehicle turn from the road into the other (by their edges).
    static bool Allowed(const dbReference<DbPointFeature>& at, const dbReference<DbLineFeature>& from,
                        const dbReference<DbLineFeature>& to)
    {
        const dbReference<DbRoutingNode> n = NodeOf(at);
        return Load(n).IsConnectionAllowedByEdges(n, EdgeOf(from), EdgeOf(to));
    }

    std::string dir;
    TestRanges ranges;
    ClusterDbConfig roadSettings;
    FeatureProxyFactoryFDNT proxies;
    std::unique_ptr<RoutingGuidanceHandlerFDNT> handler;
};

#pragma once
// The databases of the geocoding tests: those of RoutingDbTest (tests/routing_import), the
// configuration record of five routing layers and TeleAtlas supplier, assertions that report and
// go on; routing edges made by hand over road elements of a GDF builder; and the TeleAtlas routing
// import of a handler factory.

#include <vector>

#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "tests/routing_import/RoutingTestDb.h"

class GeocodingDbTest : public RoutingDbTest {
public:
    void SetUp() override
    {
        RoutingDbTest::SetUp();
        SetAssertionAbort(false);
        RegionalSettingsManagerFI::ForgetSupplier();
        WriteClusterConfig(5);
        cluster = DbRoutingCluster();
        clusterRef = {};
        edges = 0;
    }

    // A routing edge of layer 0 in the test's one routing cluster (layer 0, number 100), each new
    // one 1000 units above the last; its one guidance edge lists the road elements, each along the
    // edge unless along says otherwise. Written after the GDF database is open.
    dbReference<DbRoutingEdge> RoutingEdgeOf(GDFBuilder& b, const std::vector<dbReference<DbLineFeature>>& lines,
                                             const RoutingEdgeSpec& spec = RoutingEdgeSpec(), bool ferry = false,
                                             const std::vector<bool>& along = {})
    {
        const int32_t y = 1000 * ++edges;
        const dbReference<DbRoutingEdge> e = Edge(Node(0, y), Node(500, y), spec);
        DbRoutingEdge record = Load(e);
        DbGuidanceEdge g = Load(record.m_guidanceEdges[0]);
        for (size_t i = 0; i < lines.size(); ++i) {
            DbLineFeatureRef ref;
            ref.m_combinedID = b.EditLine(lines[i]).m_combinedLineFeatureId;
            ref.m_fromToEqualsAB = i < along.size() ? bool(along[i]) : true;
            g.m_lineFeatureList.push_back(ref);
        }
        update(record.m_guidanceEdges[0], g);
        record.m_ferry = ferry;
        if (clusterRef.isNull()) {
            cluster = DbRoutingCluster(0, 100, 49, false, 1);
            clusterRef = insert(cluster);
        }
        record.m_cluster = clusterRef;
        update(e, record);
        cluster.AddEdge(record, e);
        update(clusterRef, cluster);
        return e;
    }

    DbRoutingCluster cluster;
    dbReference<DbRoutingCluster> clusterRef;
    int edges = 0;
};

// The routing import through the factory, its pointers set; true when it ran.
inline bool RunTeleAtlasRouting(HandlerFactoryFDTA& factory, PSTControl* store, PSTIDProvider* ranges,
                                ClusterDbConfig* settings)
{
    factory.SetPSTControl(store);
    factory.SetIDProvider(ranges);
    factory.SetClusterDbConfig(settings);
    RoutingGuidanceHandlerFI* routing = factory.CreateRoutingGuidanceHandler();
    const bool ok = routing != nullptr && routing->Run();
    factory.ReleaseRoutingGuidanceHandler(routing);
    return ok;
}

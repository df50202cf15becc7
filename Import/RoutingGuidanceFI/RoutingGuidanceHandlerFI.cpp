#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"

#include "Import/RoutingGuidanceFI/EdgeOrder.h"

#include <map>
#include <utility>
#include <vector>
#include <set>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/RoutingGuidanceFI/BorderConnector.h"
#include "Import/RoutingGuidanceFI/DivideAndConquerClusterer.h"
#include "Import/RoutingGuidanceFI/ManoeuvreBuilderFD.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeFacts.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFD.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"
#include "VyCommon/RunSummary.h"

namespace {
const char* const kRoutingGuidanceHandlerFISource = "RoutingGuidanceHandlerFI";
constexpr uint32_t kSub = 0x10000002;
} // namespace

bool RoutingGuidanceHandlerFI::Run()
{
    XLogger* log = XLogger::Instance();
    bool ok = true;
    const void* members[5] = {m_idProvider, m_clusterDbConfig, m_store, m_fdHandler, m_manoeuvreBuilder};
    for (int i = 0; i < 5; ++i)
        if (members[i] == nullptr) {
            AssertionFailed(kRoutingGuidanceHandlerFISource, 40 + i);
            ok = false;
        }

    m_edgeClusters.clear();
    log->Log(XLOG_PROGRESS, "Start importing GDF...");
    if (m_fdHandler != nullptr)
        m_fdHandler->CreateRoadsAndFerries();
    log->Log(kSub, "... connecting opposite lanes");
    ConnectOppositeLanes();
    log->Log(kSub, "Creating lane info...");
    if (m_fdHandler != nullptr)
        m_fdHandler->CreateLaneInfo();
    // The run-time indexes of the edges are not built here: no step of the import or of the
    // export looks edges or guidance edges up by layer, zone, TMC flag, road class or drawing
    // category (every step reads them by reference or in one scan), and on a large network the
    // five indexes took longer than clustering it. The R-tree on the edges' rectangles is made
    // by its one reader (DbRoutingEdge::FindByLineFeature) on first use.
    log->Log(XLOG_PROGRESS, "Creating index for DbRoutingEdge...");
    log->Log(XLOG_PROGRESS, "Creating index for DbGuidanceEdge...");

    log->Log(XLOG_PROGRESS, "Creating border nodes...");
    BorderConnector connector;
    if (m_fdHandler != nullptr)
        connector.SetBorderNodes(&m_fdHandler->GetBorderNodes());
    connector.SetPSTControl(m_store);
    if (m_clusterDbConfig != nullptr)
        connector.SetGdfDatabaseName(m_clusterDbConfig->GetGdfDatabaseName());
    ok = connector.Run() && ok;

    log->Log(kSub, "Creating connection matrices step 1 ...");
    if (m_fdHandler != nullptr)
        m_fdHandler->CreateConnectionMatricesStep1();
    log->Log(XLOG_PROGRESS, "Creating clusters...");
    EdgeOrder edgeOrder;
    std::vector<oid_t> nodeClusters; // by node reference; written with the manoeuvre codes
    // A GDF read begun for step 2 has ended before anything leaves this function (step 2 waits
    // for it; an exception before step 2 waits here).
    struct GdfReadWait {
        RoutingGuidanceHandlerFD* handler;
        ~GdfReadWait()
        {
            if (handler != nullptr)
                handler->WaitForStep2GdfRead();
        }
    } gdfReadWait{m_fdHandler};
    ok = CreateClusters(edgeOrder, nodeClusters) && ok;
    log->Log(XLOG_PROGRESS, "Creating index for DbRoutingCluster...");
    DbRoutingCluster::CreateIndexes();
    log->Log(kSub, "Creating connection matrices step 2 ...");
    if (m_fdHandler != nullptr) {
        m_fdHandler->UseNodeClusters(nodeClusters.empty() ? nullptr : &nodeClusters);
        m_fdHandler->CreateConnectionMatricesStep2();
    }
    log->Log(kSub, "Creating manoeuvres...");
    if (m_manoeuvreBuilder != nullptr) {
        // Nothing between the two steps changes an edge, a point feature or a node: the
        // manoeuvres take what step 2 read (and the nodes as it left them) instead of reading it
        // again.
        std::shared_ptr<const NodeStepFacts> stepFacts;
        if (m_fdHandler != nullptr)
            stepFacts = m_fdHandler->TakeStepFacts();
        // Without them the manoeuvres read the edges' clusters from the rows.
        if (stepFacts == nullptr && !m_edgeClusters.empty())
            DbRoutingEdge::SetClustersByReference(std::exchange(m_edgeClusters, {}));
        m_manoeuvreBuilder->UseStepFacts(std::move(stepFacts));
        m_manoeuvreBuilder->WriteNodeClusters(std::move(nodeClusters));
        m_manoeuvreBuilder->Run();
    }
    nodeClusters.clear();
    log->Log(kSub, "Correct edge order...");
    edgeOrder.UseEdgeClusters(m_edgeClusters.empty() ? nullptr : &m_edgeClusters);
    edgeOrder.Run();
    edgeOrder.UseEdgeClusters(nullptr);
    ProDatabase& cluster = ProDatabase::Cluster();
    cluster.commit();
    const size_t edges = cluster.CountRecords(DbRoutingEdge::DbTable(), nullptr);
    const size_t nodes = cluster.CountRecords(DbRoutingNode::DbTable(), nullptr);
    const size_t guidanceEdges = cluster.CountRecords(DbGuidanceEdge::DbTable(), nullptr);
    log->Log(XLOG_USER, "Routing network: routing edges %zu, routing nodes %zu, guidance edges %zu, clusters %zu", edges,
             nodes, guidanceEdges, cluster.CountRecords(DbRoutingCluster::DbTable(), nullptr));
    RunSummary& summary = RunSummary::Instance();
    summary.Holds(RunSummary::kRouting, "routing edges", edges);
    summary.Holds(RunSummary::kRouting, "routing nodes", nodes);
    summary.Holds(RunSummary::kRouting, "guidance edges", guidanceEdges);
    return ok;
}

bool RoutingGuidanceHandlerFI::CreateClusters(EdgeOrder& edgeOrder, std::vector<oid_t>& nodeClusters)
{
    DivideAndConquerClusterer clusterer;
    clusterer.SetIDProvider(m_idProvider);
    const bool factsForStep2 = m_fdHandler != nullptr && m_fdHandler->Step2UsesEdgeFacts();
    clusterer.KeepEdgeFacts(factsForStep2);
    // Every node row is rewritten by the manoeuvres' codes: the nodes' clusters go into the same
    // writes instead of a rewrite of their own here. Until then only two steps read a node's
    // cluster: step 2 in memory (given them) and step 2 node by node (not deferred for it). The
    // complex manoeuvres of step 2 load a node and write it back as loaded, the manoeuvre rules
    // and the cluster index read no node's cluster, and nothing writes one.
    clusterer.DeferNodeClusters(factsForStep2 && m_manoeuvreBuilder != nullptr);
    // The edges' clusters wait for the rewrite of every edge row by the step after this one when
    // the driver asks for it and the steps up to there read them from memory: step 2 and the
    // manoeuvres from the facts, the edge order from the table kept here (see Run).
    clusterer.DeferEdgeClusters(m_deferEdgeClusters && factsForStep2);
    // Step 2's read of the GDF point features runs beside the cluster references' writes: from
    // there to step 2 the main thread uses the cluster database alone (the clusterer's writes,
    // the hand-overs, the cluster index).
    if (factsForStep2)
        clusterer.SetBeforeWrites([this] { m_fdHandler->StartStep2GdfRead(); });
    const bool ok = clusterer.Run();
    nodeClusters = clusterer.TakeNodeClusters();
    m_edgeClusters = clusterer.TakeEdgeClusters();
    // The clusterer's scans saw every routing and guidance edge after step 1 (the last step that
    // adds or changes edges before step 2: clone edges), and its facts carry the cluster it
    // wrote to every edge it placed; between here and step 2 only the cluster index is made. So
    // the facts are what step 2 would read.
    if (factsForStep2)
        m_fdHandler->UseEdgeFacts(clusterer.TakeEdgeFacts());
    // The steps between the clusters and the edge order reorder meeting edges and write matrices
    // and manoeuvres, but change no edge's end nodes or octants and no node's set of meeting
    // edges: the nodes the clusterer's scans found are the ones the edge order would find.
    if (clusterer.HasReadNetwork())
        edgeOrder.UseCandidates(clusterer.TakeCloseOctantNodes());
    return ok;
}

void RoutingGuidanceHandlerFI::ConnectOppositeLanes()
{
    XLogger* log = XLogger::Instance();
    dbCursor<DbComplexFeature> roads;
    if (roads.select(dbQuery("m_featureClassCode=4140")) == 0)
        return;
    do {
        const DbComplexFeature& road = *roads;
        const unsigned long long id = static_cast<unsigned long long>(road.m_combinedComplexFeatureId);
        std::set<oid_t> edges;
        for (const DbFeaturePart& part : road.m_partList) {
            dbReference<DbRoutingEdge> e;
            if (part.m_featureCategory == 2 && DbRoutingEdgeMap::Find(int32_t(part.m_line.getOid()), e) && !e.isNull())
                edges.insert(e.getOid());
        }
        std::map<oid_t, int> counts;
        for (oid_t e : edges) {
            DbRoutingEdge edge;
            if (!load(dbReference<DbRoutingEdge>(e), edge))
                continue;
            ++counts[edge.m_nodeA.getOid()];
            ++counts[edge.m_nodeB.getOid()];
        }
        for (const auto& c : counts) {
            if (c.second > 2) {
                log->Log(kSub, "Strange complex road %llu. >2 LFs at one routing node", id);
                continue;
            }
            if (c.second != 2)
                continue;
            DbRoutingNode node;
            if (!load(dbReference<DbRoutingNode>(c.first), node) || node.m_meetingEdges.size() <= 2)
                continue;
            dbReference<DbRoutingEdge> first, second;
            for (const dbReference<DbRoutingEdge>& m : node.m_meetingEdges) {
                if (edges.count(m.getOid()) == 0)
                    continue;
                if (first.isNull())
                    first = m;
                else {
                    if (!second.isNull())
                        AssertionFailed(kRoutingGuidanceHandlerFISource, 131);
                    second = m;
                }
            }
            DbRoutingEdge a, b;
            if (first.isNull() || second.isNull() || !load(first, a) || !load(second, b))
                continue;
            if (a.m_oppositeLane == second || b.m_oppositeLane == first)
                continue;
            if (a.m_oppositeLane.isNull()) {
                a.m_oppositeLane = second;
                update(first, a);
            } else if (b.m_oppositeLane.isNull()) {
                b.m_oppositeLane = first;
                update(second, b);
            } else
                log->Log(XLOG_PROGRESS, "Warning: Complex road %llu not used. Routing edges full!", id);
        }
    } while (roads.next() != nullptr);
}

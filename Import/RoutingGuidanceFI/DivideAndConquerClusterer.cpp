#include "Import/RoutingGuidanceFI/DivideAndConquerClusterer.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/PermStorImpl/PSTIDProvider.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsFI.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kSource = "DivideAndConquerClusterer";
constexpr uint32_t kStep = 0x10000002;
constexpr size_t kNodeBuckets = 307;

int32_t Middle(int32_t low, int32_t high)
{
    return int32_t(int64_t(low) + (int64_t(high) - int64_t(low)) / 2);
}

// Ascending by one coordinate; equal coordinates by edge reference, so that runs repeat.
bool LessX(const DivideAndConquerClusterer::EdgePosition& a, const DivideAndConquerClusterer::EdgePosition& b)
{
    return a.x != b.x ? a.x < b.x : a.edge < b.edge;
}
bool LessY(const DivideAndConquerClusterer::EdgePosition& a, const DivideAndConquerClusterer::EdgePosition& b)
{
    return a.y != b.y ? a.y < b.y : a.edge < b.edge;
}
} // namespace

void DivideAndConquerClusterer::ClusterUnit::AddEdge(const DbRoutingEdge& edge, const dbReference<DbRoutingEdge>& ref)
{
    EdgePosition p;
    p.x = Middle(edge.m_rect.lowX(), edge.m_rect.highX());
    p.y = Middle(edge.m_rect.lowY(), edge.m_rect.highY());
    p.edge = ref.getOid();
    if (m_entries.empty())
        m_rect = edge.m_rect;
    else
        m_rect =
            dbRectangle(std::min(m_rect.lowX(), edge.m_rect.lowX()), std::min(m_rect.lowY(), edge.m_rect.lowY()),
                        std::max(m_rect.highX(), edge.m_rect.highX()), std::max(m_rect.highY(), edge.m_rect.highY()));
    m_entries.push_back(p);
}

bool DivideAndConquerClusterer::Run()
{
    m_block = kBlock;
    if (m_block > kMaxEdges)
        AssertionFailed(kSource, 101);
    if (m_idProvider == nullptr) {
        AssertionFailed(kSource, 104);
        return false;
    }
    dbCursor<DbGDFConfig> gdfConfig;
    dbCursor<DbClusterConfig> clusterConfig;
    if (gdfConfig.select() != 1 || clusterConfig.select() != 1) {
        AssertionFailed(kSource, 111);
        return false;
    }
    const int32_t layers = clusterConfig->m_numRoutingLayers;
    const dbArray<DbExportZone> zones = gdfConfig->m_exportZoneList;
    XLogger* log = XLogger::Instance();
    bool ok = true;
    for (int32_t layer = 0; layer < layers; ++layer) {
        m_layer = uint8_t(layer);
        log->Log(kStep, "Clustering layer %d ...", layer);
        for (const DbExportZone& zone : zones) {
            const uint32_t start = m_idProvider->GetBaseOffset(uint32_t(zone.m_zone));
            m_nextClusterNumber = start;
            log->Log(kStep, "Export zone is %s, cluster number start is %u.", zone.m_name.c_str(), start);
            const uint32_t made = ClusterZone(zone.m_zone, zone.m_name.c_str());
            log->Log(kStep, "%u clusters created.", made);
            if (made > m_idProvider->GetRangeSize(uint32_t(zone.m_zone))) {
                AssertionFailed(kSource, 142);
                ok = false;
            }
        }
    }
    return ok;
}

uint32_t DivideAndConquerClusterer::ClusterZone(int32_t zone, const char*)
{
    m_edgeFacts.clear();
    m_nodeClustered.clear();
    m_exportZone = uint32_t(zone);
    const uint32_t start = m_nextClusterNumber;
    dbCursor<DbRoutingEdge> edges;
    const int selected = edges.select(dbQuery("m_layer=", m_layer, " and m_exportZone=", zone));
    std::vector<ClusterUnit> groups;
    if (selected > 0) {
        do {
            const DbRoutingEdge& edge = *edges;
            // Border edges are placed already; outside edges belong to another run.
            if (!edge.m_cluster.isNull() || edge.m_outside)
                continue;
            const uint32_t c = edge.GetCountryId();
            ClusterUnit* taker = nullptr;
            for (ClusterUnit& g : groups)
                if (c == 0 || g.m_country == c || g.m_country == 0) {
                    taker = &g;
                    break;
                }
            if (taker == nullptr) {
                groups.emplace_back(size_t(selected));
                taker = &groups.back();
                taker->m_country = c;
            } else if (taker->m_country == 0)
                taker->m_country = c;
            taker->AddEdge(edge, edges.currentRef());
        } while (edges.next() != nullptr);
    }

    XLogger* log = XLogger::Instance();
    for (ClusterUnit& g : groups) {
        if (g.m_country == 0)
            AssertionFailed(kSource, 183);
        if (g.m_entries.empty()) {
            AssertionFailed(kSource, 186);
            continue;
        }
        m_country = g.m_country;
        m_leftHandTraffic = RegionalSettingsManagerFI::Instance().GetSettings(m_country).m_leftHandTraffic;
        const uint32_t before = m_nextClusterNumber;
        CreateClusters(g.m_rect, g.m_entries.data(), uint32_t(g.m_entries.size()));
        std::vector<EdgePosition>().swap(g.m_entries);
        dbCursor<DbCountryCode> country;
        std::string iso3;
        if (country.select(dbQuery("m_id=", m_country)) != 1)
            AssertionFailed(kSource, 198);
        if (country.get() != nullptr)
            iso3 = country->m_iso3;
        log->Log(kStep, "Country code %s has %u cluster.", iso3.c_str(), m_nextClusterNumber - before);
    }
    return m_nextClusterNumber - start;
}

const DivideAndConquerClusterer::EdgeFacts& DivideAndConquerClusterer::Facts(oid_t edgeId)
{
    const auto it = m_edgeFacts.find(edgeId);
    if (it != m_edgeFacts.end())
        return it->second;
    EdgeFacts f;
    DbRoutingEdge edge;
    if (load(dbReference<DbRoutingEdge>(edgeId), edge)) {
        f.exists = true;
        f.nodeA = edge.m_nodeA.getOid();
        f.nodeB = edge.m_nodeB.getOid();
        for (size_t i = 0; i < edge.m_guidanceEdges.size(); ++i) {
            DbGuidanceEdge guidance;
            if (!load(edge.m_guidanceEdges[i], guidance))
                continue;
            f.shapePoints += uint32_t(guidance.m_coordList.size());
            if (i == 0)
                f.category = int8_t(guidance.m_drawingCategory);
        }
    }
    return m_edgeFacts.emplace(edgeId, f).first->second;
}

bool DivideAndConquerClusterer::NodeClustered(oid_t nodeId)
{
    const auto it = m_nodeClustered.find(nodeId);
    if (it != m_nodeClustered.end())
        return it->second;
    DbRoutingNode node;
    const bool clustered = load(dbReference<DbRoutingNode>(nodeId), node) && !node.m_cluster.isNull();
    m_nodeClustered.emplace(nodeId, clustered);
    return clustered;
}

DivideAndConquerClusterer::PieceCounts DivideAndConquerClusterer::Count(const EdgePosition* entries, uint32_t count)
{
    PieceCounts counts;
    std::unordered_map<oid_t, bool> nodes(kNodeBuckets); // node -> seen in this piece
    for (uint32_t i = 0; i < count; ++i) {
        const EdgeFacts& edge = Facts(entries[i].edge);
        if (!edge.exists)
            continue;
        for (const oid_t n : {edge.nodeA, edge.nodeB}) {
            if (n == 0 || nodes.count(n) != 0)
                continue;
            const bool clustered = NodeClustered(n);
            nodes.emplace(n, clustered);
            ++(clustered ? counts.otherNodes : counts.newNodes);
        }
        counts.shapePoints += edge.shapePoints;
    }
    return counts;
}

void DivideAndConquerClusterer::MakeCluster(const EdgePosition* entries, uint32_t count)
{
    DbRoutingCluster cluster(m_layer, int32_t(m_nextClusterNumber), uint8_t(m_country), m_leftHandTraffic != 0,
                             int32_t(m_exportZone));
    const dbReference<DbRoutingCluster> ref = insert(cluster);
    ++m_nextClusterNumber;
    for (uint32_t i = 0; i < count; ++i) {
        const dbReference<DbRoutingEdge> edgeRef(entries[i].edge);
        DbRoutingEdge edge;
        if (!load(edgeRef, edge))
            continue;
        if (!cluster.AddEdge(edge, edgeRef))
            AssertionFailed(kSource, 233);
        edge.m_cluster = ref;
        update(edgeRef, edge);
        for (const dbReference<DbRoutingNode>& n : {edge.m_nodeA, edge.m_nodeB}) {
            if (n.isNull() || NodeClustered(n.getOid()))
                continue;
            DbRoutingNode node;
            if (!load(n, node))
                continue;
            m_nodeClustered[n.getOid()] = true;
            if (!node.m_cluster.isNull())
                continue;
            if (!cluster.AddNode(n))
                AssertionFailed(kSource, 242);
            node.m_cluster = ref;
            update(n, node);
        }
    }
    // The index of an edge in its cluster is its place after this sort: by the drawing category
    // of its first guidance edge (0 without one); equal categories keep the order of their
    // references.
    std::sort(cluster.m_routingEdges.begin(), cluster.m_routingEdges.end(),
              [this](const dbReference<DbRoutingEdge>& a, const dbReference<DbRoutingEdge>& b) {
                  const int ca = Facts(a.getOid()).category, cb = Facts(b.getOid()).category;
                  return ca != cb ? ca < cb : a < b;
              });
    update(ref, cluster);
}

void DivideAndConquerClusterer::CreateClusters(dbRectangle rect, EdgePosition* entries, uint32_t count)
{
    if (count == 0)
        return;
    if (count <= kMaxEdges) {
        const PieceCounts counts = Count(entries, count);
        if (counts.newNodes <= kMaxNewNodes && counts.otherNodes <= kMaxOtherNodes &&
            counts.shapePoints <= kMaxShapePoints) {
            MakeCluster(entries, count);
            return;
        }
        if (counts.shapePoints > kMaxShapePoints) {
            if (count == 1) {
                // One edge cannot be split further: it gets a cluster of its own.
                XLogger::Instance()->Log(kStep,
                                         "Warning: Routing edge %u has %u shape points; it is a cluster of its own.",
                                         unsigned(entries[0].edge), counts.shapePoints);
                MakeCluster(entries, count);
                return;
            }
            XLogger::Instance()->Log(kStep, "Splitting cluster due to too many points (%d).", int(counts.shapePoints));
        }
    }
    uint32_t h = count / 2;
    if (count > 2 * m_block)
        h -= h % m_block;
    const bool byX = int64_t(rect.highX()) - rect.lowX() > int64_t(rect.highY()) - rect.lowY();
    std::sort(entries, entries + count, byX ? LessX : LessY);
    if (byX) {
        CreateClusters(dbRectangle(rect.lowX(), rect.lowY(), entries[h - 1].x, rect.highY()), entries, h);
        CreateClusters(dbRectangle(entries[h].x, rect.lowY(), rect.highX(), rect.highY()), entries + h, count - h);
    } else {
        CreateClusters(dbRectangle(rect.lowX(), rect.lowY(), rect.highX(), entries[h - 1].y), entries, h);
        CreateClusters(dbRectangle(rect.lowX(), entries[h].y, rect.highX(), rect.highY()), entries + h, count - h);
    }
}

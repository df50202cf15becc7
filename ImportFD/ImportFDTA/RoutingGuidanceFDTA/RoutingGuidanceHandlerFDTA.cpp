#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingGuidanceHandlerFDTA.h"

#include <set>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/PointFeatureProxyFDTA.h"
#include "Import/GeocodingFI/RoadElemGeocodingInfoFI.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsManagerFDTA.h"
#include "Import/RoutingGuidanceFI/BorderNodeInfo.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/ConnectionMatrixBuilderFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/GuidanceEdgeProxyFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingEdgeProxyFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kSource = "RoutingGuidanceHandlerFDTA";
constexpr uint32_t kDetail = 0x10000002;
constexpr uint32_t kRoutingWarning = 0x10000010;

const DbLineFeature* PositionLine(LineFeatureProxyFDTA& proxy, oid_t line)
{
    proxy.Reset();
    return proxy.m_cursor.at(dbReference<DbLineFeature>(line));
}

// A node of its own for a chain end without point feature stands where the chain ends.
void PlaceNode(const dbReference<DbRoutingNode>& node, const DbCoord& at)
{
    dbCursor<DbRoutingNode> nodes(dbCursorForUpdate);
    if (nodes.at(node) == nullptr)
        return;
    nodes->m_coord = at;
    nodes.update();
}

const DbPointFeature* PositionPoint(PointFeatureProxyFDTA& proxy, const dbReference<DbPointFeature>& point)
{
    proxy.ResetCache();
    return proxy.m_cursor.at(point);
}
} // namespace

RoutingGuidanceHandlerFDTA::RoutingGuidanceHandlerFDTA()
{
    m_matrixBuilder = new ConnectionMatrixBuilderFDTA;
}

RoutingGuidanceHandlerFDTA::~RoutingGuidanceHandlerFDTA() = default;

void RoutingGuidanceHandlerFDTA::CreateRoadsAndFerries()
{
    XLogger* log = XLogger::Instance();
    if (m_clusterDbConfig == nullptr)
        AssertionFailed(kSource, 62);

    {
        dbCursor<DbClusterConfig> config;
        if (config.select() != 1)
            AssertionFailed(kSource, 68);
        NumRoutingLayers = config.get() != nullptr ? uint32_t(config->m_numRoutingLayers) : 0;
    }

    dbCursor<DbLineFeature> lines;
    const uint32_t n = uint32_t(m_clusterDbConfig != nullptr && m_clusterDbConfig->m_useImportRect
                                    ? lines.select(dbQuery("m_featureClassCode in (4110,4130) and m_rect overlaps",
                                                           m_clusterDbConfig->m_importRect))
                                    : lines.select(dbQuery("m_featureClassCode in (4110,4130)")));
    log->Log(kDetail, "... creating roads/ferries (%u LFs)", n);

    if (n > 0) {
        uint64_t threshold = 5 * uint64_t(n);
        int percent = 0;
        do {
            dbReference<DbRoutingEdge> known;
            if (!DbRoutingEdgeMap::Find(int32_t(lines.currentId()), known))
                CreateRoutingEdge(lines.currentId());
            if (m_processed > threshold / 100) {
                threshold += 5 * uint64_t(n);
                percent += 5;
                log->Log(kDetail, "%d%% done (%u LFs)", percent, m_processed);
            }
        } while (lines.next() != nullptr);
    }

    // Nothing selected: nothing excluded.
    const uint32_t share = n == 0 ? 0 : uint32_t(uint64_t(m_excluded) * 100 / n);
    log->Log(kDetail, "%u (%u%%) roads and ferries excluded for routing/guidance.", m_excluded, share);
}

bool RoutingGuidanceHandlerFDTA::Continues(LineFeatureProxyFDTA& current, LineFeatureProxyFDTA& candidate,
                                           PointFeatureProxyFDTA& point, const dbReference<DbPointFeature>& ring,
                                           oid_t start, bool backward)
{
    const DbPointFeature* p = point.m_cursor.get();
    const DbLineFeature* l = current.m_cursor.get();
    if (p == nullptr || l == nullptr)
        return false;
    if (p->m_usedInLineFeature.size() != 2)
        return false;
    for (const DbRelationshipUse& use : p->m_usedInRelationship)
        if (use.m_relationshipCode == 2103 || use.m_relationshipCode == 2101)
            return false;
    if (p->m_onDatabaseBorder)
        return false;
    dbReference<DbLineFeature> other;
    int pos = 0;
    p->NextUsedInLineFeature(other, pos, current.m_cursor.currentRef());
    if (other.isNull())
        return false;
    dbReference<DbRoutingEdge> known;
    if (DbRoutingEdgeMap::Find(int32_t(other.getOid()), known))
        return false;
    const DbLineFeature* m = PositionLine(candidate, other.getOid());
    if (m == nullptr || !candidate.IsRoutable())
        return false;
    const dbReference<DbPointFeature> at = point.m_cursor.currentRef();
    if (!current.CanMergeWith(candidate, at))
        return false;
    if (l->m_exportZone != m->m_exportZone)
        return false;
    if (m->m_fromPoint == m->m_toPoint)
        return false;
    if (!RoadElemGeocodingInfoFI::IsSameGeocoding(current, candidate))
        return false;
    if (m->GetOtherEnd(at) == ring)
        return false;
    // Walking back, the ring test keeps the walk from coming round to where it started; the
    // forward walk passes the line feature it started with on its way.
    if (backward && other.getOid() == start)
        AssertionFailed(kSource, 190);
    return true;
}

dbReference<DbRoutingNode> RoutingGuidanceHandlerFDTA::NodeFor(const dbReference<DbPointFeature>& end,
                                                               PointFeatureProxyFDTA& point)
{
    if (end.isNull())
        return insert(DbRoutingNode());
    dbReference<DbRoutingNode> node;
    if (DbRoutingNodeMap::Find(int32_t(end.getOid()), node))
        return node;
    if (point.m_cursor.currentRef() != end || point.m_cursor.get() == nullptr) {
        AssertionFailed(kSource, 214);
        if (PositionPoint(point, end) == nullptr)
            return insert(DbRoutingNode());
    }
    const DbPointFeature& p = *point.m_cursor.get();
    node = insert(DbRoutingNode(p));
    dbReference<DbRoutingNodeMap> entry;
    DbRoutingNodeMap::Insert(int32_t(end.getOid()), node, entry);
    if (p.m_onDatabaseBorder)
        m_borderNodes.Add(new BorderNodeInfo(node, point.m_cursor, m_proxyFactory));
    return node;
}

dbReference<DbRoutingNode> RoutingGuidanceHandlerFDTA::Connect(const dbReference<DbRoutingNode>& node,
                                                               const dbReference<DbRoutingEdge>& edge,
                                                               int64_t lineFeatureId)
{
    dbCursor<DbRoutingNode> nodes(dbCursorForUpdate);
    DbRoutingNode* n = nodes.at(node);
    if (n == nullptr) {
        AssertionFailed(kSource, 236);
        return node;
    }
    if (n->AddMeetingEdge(edge)) {
        nodes.update();
        return node;
    }
    // The node is full: the edge ends in a node of its own at the same point.
    DbRoutingNode own = *n;
    own.m_meetingEdges.clear();
    own.m_meetingEdges.push_back(edge);
    const dbReference<DbRoutingNode> ref = insert(own);
    XLogger::Instance()->Log(kRoutingWarning,
                             "Warning: LF %llu ends in a node of its own at (x,y) = (%d,%d): the node is full!",
                             static_cast<unsigned long long>(lineFeatureId), own.m_coord.m_x, own.m_coord.m_y);
    return ref;
}

void RoutingGuidanceHandlerFDTA::CreateRoutingEdge(oid_t start)
{
    LineFeatureProxyFDTA line, candidate;
    PointFeatureProxyFDTA point;
    RoutingEdgeProxyFDTA routing;
    GuidanceEdgeProxyFDTA guidance;

    // 1. Not routable: recorded with a null edge.
    if (PositionLine(line, start) == nullptr) {
        AssertionFailed(kSource, 262);
        return;
    }
    if (!line.IsRoutable()) {
        dbReference<DbRoutingEdgeMap> entry;
        DbRoutingEdgeMap::Insert(int32_t(start), dbReference<DbRoutingEdge>(), entry);
        ++m_excluded;
        return;
    }

    // 2. Back to the first line feature of the chain.
    const dbReference<DbPointFeature> ring = line.m_cursor->m_toPoint;
    dbReference<DbPointFeature> p = ring;
    std::set<oid_t> visited;
    for (;;) {
        p = line.m_cursor->GetOtherEnd(p);
        if (p.isNull() || PositionPoint(point, p) == nullptr)
            break;
        if (!Continues(line, candidate, point, ring, start, true))
            break;
        visited.insert(line.m_cursor.currentId());
        if (visited.count(candidate.m_cursor.currentId()) != 0) {
            XLogger::Instance()->Log(kRoutingWarning, "Warning: Isolated cycle detected using LF %llu!",
                                     static_cast<unsigned long long>(candidate.m_cursor->m_combinedLineFeatureId));
            break;
        }
        PositionLine(line, candidate.m_cursor.currentId());
    }

    // 3. The edge record, stored at once; the proxy edits the stored copy from here on.
    DbRoutingEdge* created = routing.CreateEdge(line, p);
    const dbReference<DbRoutingEdge> edgeRef = insert(*created);
    dbCursor<DbRoutingEdge> edges(dbCursorForUpdate);
    DbRoutingEdge* edge = edges.at(edgeRef);
    routing.SetEdge(edge);

    // 4. Node A.
    edge->m_nodeA = Connect(NodeFor(p, point), edgeRef, line.m_cursor->m_combinedLineFeatureId);

    // 5. The first guidance edge.
    guidance.CreateEdge(line, p);
    const dbReference<DbPointFeature> chainStart = p;
    if (p.isNull() && !guidance.GetEdge()->m_coordList.empty())
        PlaceNode(edge->m_nodeA, guidance.GetEdge()->m_coordList.front());

    // 6. Forward along the chain.
    uint32_t count = 1;
    for (;;) {
        p = line.m_cursor->GetOtherEnd(p);
        dbReference<DbRoutingEdgeMap> entry;
        DbRoutingEdgeMap::Insert(int32_t(line.m_cursor.currentId()), edgeRef, entry);
        ++m_processed;
        if (p.isNull() || count >= kMaxChainLength)
            break;
        if (PositionPoint(point, p) == nullptr || !Continues(line, candidate, point, chainStart, start, false))
            break;
        if (line.HasSameGuidanceAttributes(candidate))
            guidance.AppendLineFeature(candidate, p);
        else {
            const dbReference<DbGuidanceEdge> g = DbGuidanceEdge::Insert(*guidance.GetEdge());
            edge->AddGuidanceEdge(*guidance.GetEdge(), g);
            guidance.CreateEdge(candidate, p);
        }
        routing.AppendLineFeature(candidate, p);
        PositionLine(line, candidate.m_cursor.currentId());
        ++count;
    }

    // 7. The last guidance edge and node B.
    const dbReference<DbGuidanceEdge> g = DbGuidanceEdge::Insert(*guidance.GetEdge());
    edge->AddGuidanceEdge(*guidance.GetEdge(), g);
    if (!p.isNull() && point.m_cursor.currentRef() != p)
        PositionPoint(point, p);
    edge->m_nodeB = Connect(NodeFor(p, point), edgeRef, line.m_cursor->m_combinedLineFeatureId);
    if (p.isNull() && !guidance.GetEdge()->m_coordList.empty())
        PlaceNode(edge->m_nodeB, guidance.GetEdge()->m_coordList.back());

    // 8. Derived attributes, thinned shapes, the record written back.
    const RegionalSettingsFI& settings =
        RegionalSettingsManagerFDTA::Instance().GetSettings(edge->m_isoCountryCode.c_str());
    edge->UpdateDerivedAttributes(settings.m_leftHandTraffic != 0);
    SimplifyEdgeShapes(*edge);
    edges.update();
}

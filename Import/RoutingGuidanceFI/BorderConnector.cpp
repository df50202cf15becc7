/*
 * Joins the road networks of neighbouring export zones by building, for each border point, two
 * nodes and one edge in the border layer. Points already in the permanent store are connected
 * first; the border nodes left over are then matched by position, stored as new points and
 * connected the same way. Both passes share the list of border nodes, which this class owns and
 * shortens as nodes are used, until it is empty at the end of a run. The list must be sorted
 * before either pass, because both rely on nodes of equal x lying together.
 */
#include "Import/RoutingGuidanceFI/BorderConnector.h"

#include <algorithm>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/PermStorImpl/BorderImpl/PSTBorderAgent.h"
#include "DatabaseInterface/PermStorImpl/PSTControl.h"
#include "Import/RoutingGuidanceFI/BorderNodeInfo.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kBorderConnectorSource = "BorderConnector";
constexpr uint32_t kError = XLOG_ERROR | XLOG_USER; // shown on the console too

// The array holds pointers, not copies of the texts, so info has to stay alive while it is used.
VyArray<const char*> NameList(const BorderNodeInfo& info)
{
    VyArray<const char*> names;
    for (int i = 0; i < info.m_names.GetSize(); ++i)
        names.Add(info.m_names[i]);
    return names;
}
} // namespace

BorderConnector::~BorderConnector() = default;

// Cuts off the folders, with either kind of slash: "data/in/x.gdf" gives "x.gdf". A name that ends
// in a slash gives an empty text.
std::string BorderConnector::SourceName(const std::string& name)
{
    const size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// FindBorderNode searches this order by halving, and AddNewBorderPoints stops at the first
// different x. Later removals must keep the order.
void BorderConnector::SortBorderNodes()
{
    BorderNodeInfo** data = m_borderNodes->GetData();
    // By x; equal x by the rest, so that every run pairs alike.
    std::sort(data, data + m_borderNodes->GetSize(), [](const BorderNodeInfo* a, const BorderNodeInfo* b) {
        if (a->m_x != b->m_x)
            return a->m_x < b->m_x;
        if (a->m_y != b->m_y)
            return a->m_y < b->m_y;
        if (a->m_zLevel != b->m_zLevel)
            return a->m_zLevel < b->m_zLevel;
        if (a->m_exportZone != b->m_exportZone)
            return a->m_exportZone < b->m_exportZone;
        return a->m_node < b->m_node;
    });
}

// Takes a node out of the list and deletes it. Pointers to it in m_pair are set to null first,
// which tells AddNewBorderPoints that the node is gone.
void BorderConnector::RemoveBorderNode(int index)
{
    BorderNodeInfo* gone = (*m_borderNodes)[index];
    for (BorderNodeInfo*& p : m_pair)
        if (p == gone)
            p = nullptr;
    m_borderNodes->RemoveAt(index);
    delete gone;
}

// Answers false if a step failed or a point was refused, but carries on with the remaining work
// where it can. The border nodes are deleted on each way out.
bool BorderConnector::Run()
{
    if (m_store == nullptr)
        AssertionFailed(kBorderConnectorSource, 71);
    if (m_borderNodes == nullptr)
        AssertionFailed(kBorderConnectorSource, 73);
    // Tested again because execution can continue after a reported assertion.
    if (m_store == nullptr || m_borderNodes == nullptr) {
        if (m_borderNodes != nullptr)
            while (!m_borderNodes->IsEmpty())
                RemoveBorderNode(m_borderNodes->GetSize() - 1);
        return false;
    }
    if (m_configCursor.select() != 1)
        AssertionFailed(kBorderConnectorSource, 82);
    // A record count other than one is reported, but the run goes on as long as there is a current
    // record.
    bool ok = m_configCursor.get() != nullptr;
    if (ok) {
        SortBorderNodes();
        // Stored points go first and use up their nodes. In the other order those nodes would be
        // paired and stored as new points.
        ok = ConnectStoredBorderPoints();
        // The call stands before "&& ok" so that it also runs when the stored points failed.
        ok = AddNewBorderPoints() && ok;
    }
    // Checks the finished border clusters, which were filled by number, point by point. A null
    // entry among their edges or nodes makes the run fail.
    dbCursor<DbRoutingCluster> clusters;
    if (clusters.select(dbQuery("m_layer=", kBorderLayer)) > 0) {
        do {
            for (const auto& e : clusters->m_routingEdges)
                if (e.isNull()) {
                    AssertionFailed(kBorderConnectorSource, 97);
                    ok = false;
                }
            for (const auto& n : clusters->m_routingNodes)
                if (n.isNull()) {
                    AssertionFailed(kBorderConnectorSource, 103);
                    ok = false;
                }
        } while (clusters.next() != nullptr);
    }
    // Nodes are left here when there was no configuration record; otherwise AddNewBorderPoints has
    // already emptied the list.
    while (!m_borderNodes->IsEmpty())
        RemoveBorderNode(m_borderNodes->GetSize() - 1);
    // ConnectBorderPoint's own answer is not used by its callers, so a refused cluster number
    // reaches the result through m_refused.
    return ok && !m_refused;
}

// Fetches the stored points for the configured export zones and connects them. Points that did
// arrive are connected even if the call reported a failure.
bool BorderConnector::ConnectStoredBorderPoints()
{
    VyArray<uint32_t> zones;
    for (const DbExportZone& z : m_configCursor->m_exportZoneList)
        zones.Add(uint32_t(z.m_zone));
    PSTBorderAgent* agent = m_store->GetBorderAgent();
    if (agent == nullptr) {
        AssertionFailed(kBorderConnectorSource, 121);
        return false;
    }
    VyArray<PSTBorderPoint*> points;
    agent->GetBorderPoints(zones, points);
    const bool ok = agent->LastCallSucceeded();
    XLogger::Instance()->Log(XLOG_DETAIL, "BorderConnector: got %u border points from permanent DB.",
                             unsigned(points.GetSize()));
    for (int i = 0; i < points.GetSize(); ++i) {
        ConnectBorderPoint(points[i]);
        // The points belong to this method once fetched, so each is deleted after use.
        delete points[i];
    }
    return ok;
}

// Pairs the remaining nodes and stores a new point for each pair. Without an agent the list is
// still emptied, but the answer is false.
bool BorderConnector::AddNewBorderPoints()
{
    const std::string source = SourceName(m_gdfDatabaseName.ToUtf8());
    PSTBorderAgent* agent = m_store->GetBorderAgent();
    bool ok = agent != nullptr;
    unsigned added = 0;
    // Each round removes at least the first node, so the loop ends.
    while (!m_borderNodes->IsEmpty()) {
        BorderNodeInfo* f = (*m_borderNodes)[0];
        BorderNodeInfo* partner = nullptr;
        for (int i = 1; i < m_borderNodes->GetSize() && (*m_borderNodes)[i]->m_x == f->m_x; ++i) {
            BorderNodeInfo* p = (*m_borderNodes)[i];
            // The position must match exactly here and the zone must differ. With three nodes at
            // one place in zones 1, 1 and 2, the first pairs with the third; the second then finds
            // no partner and leaves the list without a point.
            if (p->m_y == f->m_y && p->m_zLevel == f->m_zLevel && p->m_exportZone != f->m_exportZone) {
                partner = p;
                break;
            }
        }
        m_pair[0] = f;
        m_pair[1] = partner;
        if (partner != nullptr && agent != nullptr) {
            PSTBorderPoint* point = agent->AddBorderPoint(f->m_x, 1, f->m_y, 1, f->m_zLevel, uint32_t(f->m_exportZone),
                                                          uint32_t(partner->m_exportZone), NameList(*f),
                                                          NameList(*partner), source.c_str());
            if (point != nullptr) {
                // This normally finds the two nodes again by position and deletes them, so f and
                // partner must not be used after it.
                ConnectBorderPoint(point);
                delete point;
                ++added;
            } else
                ok = false;
        }
        // The pair leaves the list whatever the store returned: what the connection did not
        // remove (and delete) is still alive and found by its pointer.
        for (BorderNodeInfo*& done : m_pair) {
            for (int i = 0; done != nullptr && i < m_borderNodes->GetSize(); ++i)
                if ((*m_borderNodes)[i] == done) {
                    RemoveBorderNode(i); // sets done to null
                    break;
                }
            done = nullptr;
        }
    }
    XLogger::Instance()->Log(XLOG_DETAIL, "BorderConnector: %u border points added to permanent DB.", added);
    return ok;
}

// Finds the border-layer cluster with this number or creates it, so that points can share one. The
// zone is used for a new cluster; an existing one keeps its own.
dbReference<DbRoutingCluster> BorderConnector::BorderCluster(uint32_t number, uint32_t zone)
{
    dbCursor<DbRoutingCluster> c;
    if (c.select(dbQuery("m_layer=", kBorderLayer, " and m_clusterNumber=", number)) > 0)
        return c.currentRef();
    return insert(DbRoutingCluster(kBorderLayer, int32_t(number), 0, false, int32_t(zone)));
}

// Builds the nodes and the edge of one point and enters them under the numbers the store gave. A
// point without positions connects nothing.
bool BorderConnector::ConnectBorderPoint(const PSTBorderPoint* point)
{
    if (point == nullptr || point->m_positions.IsEmpty())
        return false;
    const PSTPosition& at = point->m_positions[0];
    // Every cluster number of the point ends up in a 19-bit field: of an outside address, or of
    // the identifier of a layer-7 cluster of this run. One that does not fit connects nothing.
    const struct {
        const char* what;
        uint32_t number;
    } numbers[] = {{"node cluster of side 1", point->m_node1.m_clusterNumber},
                   {"node cluster of side 2", point->m_node2.m_clusterNumber},
                   {"edge cluster", point->m_edge.m_clusterNumber}};
    // All numbers are tested before the first insert, so a refused point leaves no half-built
    // records. The largest value for 19 bits is 524287.
    for (const auto& n : numbers) {
        uint32_t id = 0;
        if (!TargetId(n.number, 0, id)) {
            XLogger::Instance()->Log(kError,
                                     "ERROR: Border cluster %u (%s of the border point at x=%d, y=%d) does not fit the "
                                     "19 bits of a cluster number!",
                                     n.number, n.what, at.m_x, at.m_y);
            m_refused = true;
            return false;
        }
    }
    const DbCoord coord(at.m_x, at.m_y);
    const DbGDFConfig& config = *m_configCursor;

    dbReference<DbRoutingNode> sides[2];
    const PSTBorderNode* nodes[2] = {&point->m_node1, &point->m_node2};
    for (int s = 0; s < 2; ++s) {
        const PSTBorderNode& n = *nodes[s];
        if (config.HasExportZone(int32_t(n.m_exportZone))) {
            int index = -1;
            // The reference is copied into sides before the list entry is deleted, and index is
            // used at once because removals shift positions.
            if (FindBorderNode(point->m_positions, n.m_exportZone, sides[s], index))
                RemoveBorderNode(index);
            else {
                DbRoutingNode placeholder;
                placeholder.m_sourceType = 3;
                placeholder.m_manoeuvre = 0;
                placeholder.m_coord = coord;
                sides[s] = insert(placeholder);
            }
            const dbReference<DbRoutingCluster> clusterRef = BorderCluster(n.m_clusterNumber, n.m_exportZone);
            DbRoutingCluster cluster;
            DbRoutingNode node;
            // Loaded afresh for each side: if both have the same cluster, the second must see the
            // node the first entered.
            load(clusterRef, cluster);
            load(sides[s], node);
            cluster.SetNode(node, sides[s], n.m_nodeNumber);
            update(clusterRef, cluster);
            node.m_cluster = clusterRef;
            update(sides[s], node);
        } else {
            DbRoutingNode outside;
            outside.m_sourceType = 4;
            outside.m_outside = true;
            outside.m_manoeuvre = 0;
            TargetId(n.m_clusterNumber, n.m_nodeNumber, outside.m_targetId);
            outside.m_coord = coord;
            sides[s] = insert(outside);
        }
    }

    const PSTBorderEdge& be = point->m_edge;
    DbGuidanceEdge guidance;
    // Both ends have the same coordinate, so the edge has no length.
    guidance.m_coordList = {coord, coord};
    const dbReference<DbGuidanceEdge> guidanceRef = DbGuidanceEdge::Insert(guidance);
    DbRoutingEdge edge;
    edge.m_nodeA = sides[0];
    edge.m_nodeB = sides[1];
    edge.m_avgSpeedAtoB = 2;
    edge.m_avgSpeedBtoA = 2;
    edge.m_layer = kBorderLayer;
    edge.m_exportZone = int32_t(be.m_exportZone);
    edge.m_isoCountryCode = "";
    edge.AddGuidanceEdge(guidance, guidanceRef);
    // Inserted before it is complete, because the nodes and the cluster need its reference.
    const dbReference<DbRoutingEdge> edgeRef = insert(edge);
    for (const dbReference<DbRoutingNode>& n : sides) {
        DbRoutingNode node;
        if (!load(n, node))
            continue;
        node.AddMeetingEdge(edgeRef);
        update(n, node);
    }
    if (config.HasExportZone(int32_t(be.m_exportZone))) {
        const dbReference<DbRoutingCluster> clusterRef = BorderCluster(be.m_clusterNumber, be.m_exportZone);
        DbRoutingCluster cluster;
        // This may be a cluster changed above for a node, so it is read again to keep that change.
        load(clusterRef, cluster);
        cluster.SetEdge(edge, edgeRef, be.m_edgeNumber);
        update(clusterRef, cluster);
        edge.m_cluster = clusterRef;
    } else {
        edge.m_outside = true;
        TargetId(be.m_clusterNumber, be.m_edgeNumber, edge.m_targetId);
    }
    // Writes the cluster or outside address, which was set after the insert.
    update(edgeRef, edge);
    return true;
}

// Looks for a border node of the zone within one unit in x and y of one of the positions, with the
// same z level. If none fits, node and index stay unchanged.
bool BorderConnector::FindBorderNode(const VyArray<PSTPosition>& positions, uint32_t zone,
                                     dbReference<DbRoutingNode>& node, int& index)
{
    bool found = false;
    BorderNodeInfo* const* data = m_borderNodes->GetData();
    const int count = m_borderNodes->GetSize();
    for (int p = 0; p < positions.GetSize(); ++p) {
        const PSTPosition& pos = positions[p];
        // Tries three x values, for example 499, 500 and 501 for 500. The 64-bit type keeps the
        // steps by one from overflowing at the ends of the range.
        for (int64_t x = int64_t(pos.m_x) - 1; x <= int64_t(pos.m_x) + 1; ++x) {
            const auto first =
                std::lower_bound(data, data + count, x, [](const BorderNodeInfo* a, int64_t v) { return a->m_x < v; });
            for (auto it = first; it != data + count && (*it)->m_x == x; ++it) {
                const BorderNodeInfo& b = **it;
                if (int64_t(b.m_y) >= int64_t(pos.m_y) - 1 && int64_t(b.m_y) <= int64_t(pos.m_y) + 1 &&
                    b.m_zLevel == pos.m_z && uint32_t(b.m_exportZone) == zone) {
                    // A second hit is reported, and the last one found is the one returned.
                    if (found)
                        AssertionFailed(kBorderConnectorSource, 281);
                    found = true;
                    node = b.m_node;
                    index = int(it - data);
                }
            }
        }
    }
    return found;
}

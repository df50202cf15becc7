/*
 * Turns the selected GDF line features into a stored routing network in one pass. For each line
 * the pass stores a guidance edge, gets a routing node for either end, and then derives, connects
 * and stores the routing edge. The node map, keyed by the point's object id, is shared state: it
 * lets two lines that meet at a point end in the same node.
 */
#include "TestRoutingHandlerFD.h"

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "Import/RoutingGuidanceFI/BorderNodeInfo.h"

namespace {
// Asks the map first, so a point shared by several lines gets one node and at most one border
// record. A point that cannot be read gives a null reference.
dbReference<DbRoutingNode> NodeFor(const dbReference<DbPointFeature>& point, VyArray<BorderNodeInfo*>& border,
                                   FeatureProxyFactory* factory)
{
    dbReference<DbRoutingNode> node;
    if (DbRoutingNodeMap::Find(int32_t(point.getOid()), node))
        return node;
    dbCursor<DbPointFeature> cursor;
    const DbPointFeature* p = cursor.at(point);
    if (p == nullptr)
        return {};
    node = insert(DbRoutingNode(*p));
    dbReference<DbRoutingNodeMap> mapRef;
    DbRoutingNodeMap::Insert(int32_t(point.getOid()), node, mapRef);
    if (p->m_onDatabaseBorder)
        border.Add(new BorderNodeInfo(node, cursor, factory));
    return node;
}
} // namespace

void TestRoutingHandlerFD::CreateRoadsAndFerries()
{
    dbCursor<DbLineFeature> lines;
    if (lines.select(dbQuery("m_featureClassCode in (4110,4130)")) == 0)
        return;
    do {
        const DbLineFeature& line = *lines;
        const oid_t oid = lines.currentId();
        const auto it = roads.find(oid);
        const TestRoad road = it == roads.end() ? TestRoad() : it->second;
        // In a do-while loop `continue` jumps to the condition, so the cursor still moves on to
        // the next line.
        if (road.skip)
            continue;
        DbGuidanceEdge g;
        for (const DbXYZ& c : line.m_coordList)
            g.m_coordList.push_back(DbCoord(c.m_x, c.m_y));
        DbLineFeatureRef lf;
        lf.m_combinedID = line.m_combinedLineFeatureId;
        // True because the points are copied in the line's order and node A is made from its from
        // point.
        lf.m_fromToEqualsAB = true;
        g.m_lineFeatureList.push_back(lf);
        g.m_roundabout = road.roundabout;
        g.m_ramp = road.ramp;
        const dbReference<DbGuidanceEdge> gr = DbGuidanceEdge::Insert(g);
        DbRoutingEdge e;
        e.m_nodeA = NodeFor(line.m_fromPoint, m_borderNodes, m_proxyFactory);
        e.m_nodeB = NodeFor(line.m_toPoint, m_borderNodes, m_proxyFactory);
        e.m_avgSpeedAtoB = road.speedAB;
        e.m_avgSpeedBtoA = road.speedBA;
        e.m_layer = road.layer;
        e.m_isoCountryCode = line.m_isoCountryCode;
        e.m_exportZone = line.m_exportZone;
        e.AddGuidanceEdge(g, gr);
        if (!e.UpdateDerivedAttributes(false))
            continue;
        const dbReference<DbRoutingEdge> ref = e.InsertAndConnect();
        if (ref.isNull())
            continue;
        dbReference<DbRoutingEdgeMap> mapRef;
        // Reached only when the edge was derived and inserted; a line given up earlier has no
        // entry in the edge map.
        DbRoutingEdgeMap::Insert(int32_t(oid), ref, mapRef);
        SimplifyEdgeShapes(e);
    } while (lines.next() != nullptr);
}

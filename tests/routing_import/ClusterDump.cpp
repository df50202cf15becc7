/*
 * Writes the open cluster database to a stream in three passes, first clusters, then nodes, then
 * edges, each driven by its own cursor. Guidance edges are not scanned as a table: they are loaded
 * through the edge that lists them, so one that no edge lists does not appear. The small helpers
 * fix how references, points and bit masks look in all three passes, so a change to one of them
 * alters the text that callers compare.
 */
#include "ClusterDump.h"

#include <cstdio>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbLaneInfo.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"

namespace {
// A null reference becomes "-" and record 12 becomes "#12", so an unset field still fills its
// place in the line.
template <class T> std::string Ref(const dbReference<T>& r)
{
    return r.isNull() ? "-" : "#" + std::to_string(r.getOid());
}
// The separator is skipped at index 0, giving "[#1 #2]" for two references and "[]" for none.
template <class T> std::string Refs(const dbArray<dbReference<T>>& refs)
{
    std::string s = "[";
    for (size_t i = 0; i < refs.size(); ++i)
        s += (i ? " " : "") + Ref(refs[i]);
    return s + "]";
}
std::string DumpPoint(int32_t x, int32_t y)
{
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}
std::string Hex(uint32_t v)
{
    // The longest result, "0xFFFFFFFF", takes 10 characters plus the terminator, so 16 bytes hold
    // any 32-bit value.
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}
} // namespace

void DumpRoutingTables(std::ostream& out)
{
    dbCursor<DbRoutingCluster> clusters;
    // The do-while reads the cursor before it first calls next(), so an empty selection has to be
    // kept out here.
    if (clusters.select() > 0)
        do {
            const DbRoutingCluster& c = *clusters;
            // The int() casts make byte-sized fields print as numbers; streamed directly, a
            // uint8_t of 50 would come out as the character 2.
            out << "cluster " << Ref(clusters.currentRef()) << " layer " << int(c.m_layer) << " number "
                << c.m_clusterNumber << " zone " << c.m_exportZone << " country " << int(c.m_countryCode) << " left "
                << int(c.m_drivingSideLeft) << " rect " << DumpPoint(c.m_rect.lowX(), c.m_rect.lowY()) << "-"
                << DumpPoint(c.m_rect.highX(), c.m_rect.highY()) << " edges " << Refs(c.m_routingEdges) << " nodes "
                << Refs(c.m_routingNodes) << "\n";
        } while (clusters.next() != nullptr);
    dbCursor<DbRoutingNode> nodes;
    if (nodes.select() > 0)
        do {
            const DbRoutingNode& n = *nodes;
            out << "node " << Ref(nodes.currentRef()) << " " << DumpPoint(n.m_coord.m_x, n.m_coord.m_y) << " source "
                << int(n.m_sourceType) << ":" << n.m_sourceId << " manoeuvre " << int(n.m_manoeuvre) << " cluster "
                << Ref(n.m_cluster) << " outside " << int(n.m_outside) << " target " << Hex(n.m_targetId) << " edges "
                << Refs(n.m_meetingEdges) << " matrix " << int(n.m_connectionMatrixType);
            // The matrix words follow the matrix type on the same line. The cast to unsigned shows
            // the bit pattern, so -1 prints as 0xFFFFFFFF.
            for (int32_t w : n.m_simpleConnectionMatrix)
                out << " " << Hex(uint32_t(w));
            out << "\n";
        } while (nodes.next() != nullptr);
    dbCursor<DbRoutingEdge> edges;
    if (edges.select() > 0)
        do {
            const DbRoutingEdge& e = *edges;
            out << "edge " << Ref(edges.currentRef()) << " A " << Ref(e.m_nodeA) << " B " << Ref(e.m_nodeB) << " speed "
                << int(e.m_avgSpeedAtoB) << "/" << int(e.m_avgSpeedBtoA) << " layer " << int(e.m_layer) << " zone "
                << e.m_exportZone << " country " << (e.m_isoCountryCode.empty() ? "-" : e.m_isoCountryCode)
                << " cluster " << Ref(e.m_cluster) << " outside " << int(e.m_outside) << " target " << Hex(e.m_targetId)
                << " clone " << Ref(e.m_cloneOf) << " opposite " << Ref(e.m_oppositeLane) << "\n";
            // Flags an edge rarely has, on a line of their own when it has one.
            if (e.m_tunnel || e.m_ferry || e.m_train)
                out << "  flags" << (e.m_tunnel ? " tunnel" : "") << (e.m_ferry ? " ferry" : "")
                    << (e.m_train ? " train" : "") << "\n";
            for (const dbReference<DbGuidanceEdge>& gr : e.m_guidanceEdges) {
                DbGuidanceEdge g;
                load(gr, g);
                // The point count comes before the coordinates, so the list has a known length
                // when read back.
                out << "  guidance " << Ref(gr) << " points " << g.m_coordList.size();
                for (const DbCoord& c : g.m_coordList)
                    out << " " << DumpPoint(c.m_x, c.m_y);
                out << " limits " << g.m_speedLimits.size() << "\n";
                // A guidance edge of several road elements, and lane information, below it.
                if (g.m_lineFeatureList.size() > 1) {
                    out << "    line features";
                    // The sign after the id gives m_fromToEqualsAB: id 17 prints as "17+" when it
                    // is true and "17-" when it is false.
                    for (const DbLineFeatureRef& l : g.m_lineFeatureList)
                        out << " " << l.m_combinedID << (l.m_fromToEqualsAB ? "+" : "-");
                    out << "\n";
                }
                DbLaneInfo lanes;
                // The null test comes first, so load is only tried on a set reference; if either
                // check fails, no lane line is written.
                if (!g.m_laneInfo.isNull() && load(g.m_laneInfo, lanes)) {
                    out << "    lanes AB " << Hex(lanes.m_laneMaskAB) << " BA " << Hex(lanes.m_laneMaskBA)
                        << " connections";
                    // A connection from lane 0 to lane 1 with target node 4 and successor 7 prints
                    // as "0->1@#4:#7"; a null reference shows "-" in its place.
                    for (const DbLaneConnection& c : lanes.m_connections)
                        out << " " << int(c.m_fromLane) << "->" << int(c.m_toLane) << "@" << Ref(c.m_targetNode)
                            << ":" << Ref(c.m_successor);
                    out << "\n";
                }
            }
        } while (edges.next() != nullptr);
}

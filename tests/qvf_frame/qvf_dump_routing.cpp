// qvf_dump --routing and --names: the routing and guidance block and the road-name block, both
// through the routing B-tree. Routing elements are named "layer:number.index" (a far node or far
// edge by the id stored for it); coordinates are map units, speeds as stored (km/h x 5 / 6).
//
//   cluster 4:0 flags 0x07 country 49 edges 17 nodes 15 far-nodes - additional - routing 216 ...
//   edge 4:0.0 A 4:0.0 B 4:0.1 length 2997 speed 41/41 octants 2/6 flags -
//   node 4:0.0 edges 4:0.0 4:0.2 virtual 0 matrix -
#include <cstdio>

#include "qvf_dump_blocks.h"
#include "qvf_map_routing.h"

namespace qvftest {

namespace {

// The names appear in the order of this table, joined by commas, for example "ferry,toll".
// Reordering the table changes the text of existing dumps.
std::string EdgeFlags(const RoutingEdge& e)
{
    std::string s;
    const std::pair<bool, const char*> flags[] = {
        {e.train, "train"},     {e.ferry, "ferry"},         {e.toll, "toll"},
        {e.tunnel, "tunnel"},   {e.motorway, "motorway"},   {e.through, "through"},
        {e.pedestrians, "pedestrians"}, {e.timed, "timed"},
    };
    for (const auto& [on, name] : flags)
        if (on)
            s += (s.empty() ? "" : ",") + std::string(name);
    return s.empty() ? "-" : s;
}

// Turns a stored step into a map coordinate: origin -1000, step 20 and unit 64 give -1000 + 1280 =
// 280. The widening to 64 bits comes first, because mixing the signed origin with unsigned 32-bit
// values would wrap for a negative origin.
std::string Point(bool omitted, int32_t origin, uint32_t step, uint32_t unit)
{
    return omitted ? std::string("-") : std::to_string(int64_t(origin) + int64_t(step) * unit);
}

// Writes everything known of one cluster: its header line, the routing edges and nodes, then the
// guidance record with its nodes, edges and sub-edges. It cannot fail, since the records were
// decoded when the clusters were read.
void DumpCluster(const MapRoutingCluster& c, std::string& text)
{
    const uint32_t id = c.entry.key;
    const std::string cluster = ClusterName(id);
    const RoutingRecord& rr = c.routingRecord;
    std::string far, additional;
    for (uint32_t n : rr.farNodes)
        far += " " + ElementName(n);
    for (uint32_t a : rr.additional)
        additional += " " + ClusterName(a);
    DumpLine(text, "cluster %s flags 0x%02X country %u edges %zu nodes %zu far-nodes%s additional%s routing %zu bytes "
                   "guidance %zu bytes names %zu bytes",
             cluster.c_str(), c.entry.flags, rr.country, rr.edges.size(), rr.nodes.size(),
             far.empty() ? " -" : far.c_str(), additional.empty() ? " -" : additional.c_str(), c.routing.size(),
             c.guidance.size(), c.names.size());
    // An edge end is stored as a small index. For a far node it selects a full id from the
    // cluster's far-node list, otherwise it is combined with the cluster's own id: near index 1 in
    // cluster 4:0 gives "4:0.1".
    auto node = [&](bool isFar, uint8_t index) {
        return isFar ? ElementName(rr.farNodes[index]) : ElementName((id << 8) | index);
    };
    for (size_t i = 0; i < rr.edges.size(); ++i) {
        const RoutingEdge& e = rr.edges[i];
        DumpLine(text, "edge %s A %s B %s length %u speed %u/%u octants %u/%u flags %s",
                 ElementName((id << 8) | uint32_t(i)).c_str(), node(e.farA, e.nodeA).c_str(),
                 node(e.farB, e.nodeB).c_str(), e.length, e.speedAB, e.speedBA, e.octantA, e.octantB,
                 EdgeFlags(e).c_str());
    }
    for (size_t i = 0; i < rr.nodes.size(); ++i) {
        const RoutingNode& n = rr.nodes[i];
        // The meeting edges in the order of the matrix rows: near edges, then far edges.
        std::string edges, matrix;
        for (uint8_t e : n.nearEdges)
            edges += " " + ElementName((id << 8) | e);
        for (uint32_t e : n.farEdges)
            edges += " " + ElementName(e);
        // The width of a matrix row follows the number of meeting edges: 5 edges give 0x1F, 9
        // edges give 0x001F for the same value.
        const int digits = n.nearEdges.size() + n.farEdges.size() <= 8 ? 2 : 4;
        for (uint32_t row : n.rows) {
            char buf[16];
            // The longest result is a space, "0x", eight digits and the closing zero, 12 bytes in
            // all, which fits the buffer.
            std::snprintf(buf, sizeof buf, " 0x%0*X", digits, row);
            matrix += buf;
        }
        // The matrix type, not the number of rows, decides whether "-" is shown.
        DumpLine(text, "node %s edges%s virtual %d matrix%s", ElementName((id << 8) | uint32_t(i)).c_str(),
                 edges.empty() ? " -" : edges.c_str(), n.isVirtual ? 1 : 0, n.matrixType == 0 ? " -" : matrix.c_str());
    }
    const GuidanceRecord& g = c.guidanceRecord;
    // The rectangle is printed as left, bottom, right, top, while the R-tree lines of DumpRouting
    // give left, top, right, bottom. Keep that in mind when comparing the two.
    DumpLine(text, "guidance %s rect %d %d %d %d unit %u flags 0x%02X sub-edges %u", cluster.c_str(), g.left, g.bottom,
             g.right, g.top, g.unit, g.flags, g.subEdgeTotal);
    // Guidance nodes and edges get the same ids as the routing elements of equal index, so their
    // lines can be matched by name. The manoeuvres run parallel to the nodes and must be at least
    // as many.
    for (size_t i = 0; i < g.nodes.size(); ++i)
        DumpLine(text, "guidance-node %s at %s %s manoeuvre 0x%02X", ElementName((id << 8) | uint32_t(i)).c_str(),
                 Point(false, g.left, g.nodes[i].first, g.unit).c_str(),
                 Point(false, g.bottom, g.nodes[i].second, g.unit).c_str(), g.manoeuvres[i]);
    for (size_t i = 0; i < g.edges.size(); ++i) {
        const GuidanceEdge& e = g.edges[i];
        const std::string name = ElementName((id << 8) | uint32_t(i));
        // The clone id has a meaning only when flag 0x40 is set, so it is not shown otherwise.
        DumpLine(text, "guidance-edge %s flags 0x%02X clone-of %s sub-edges %zu", name.c_str(), e.flags,
                 (e.flags & 0x40) ? ElementName(e.cloneOf).c_str() : "-", e.subEdges.size());
        for (size_t k = 0; k < e.subEdges.size(); ++k) {
            const GuidanceSubEdge& s = e.subEdges[k];
            std::string ips, ext;
            // Intermediate points are printed as the stored pairs of differences, neither
            // multiplied by the unit nor added to the origin, unlike the start and end points.
            for (const auto& [dx, dy] : s.ips)
                ips += " " + std::to_string(dx) + "," + std::to_string(dy);
            for (uint8_t type : s.extensionTypes)
                ext += " " + std::to_string(type);
            // One omitted mark covers both coordinates of an end, so either both are numbers or
            // both are "-".
            DumpLine(text, "sub-edge %s/%zu class %u flags 0x%02X start %s %s end %s %s points%s ext%s", name.c_str(), k,
                     s.roadClass, s.flags1, Point(s.startOmitted, g.left, s.startX, g.unit).c_str(),
                     Point(s.startOmitted, g.bottom, s.startY, g.unit).c_str(),
                     Point(s.endOmitted, g.left, s.endX, g.unit).c_str(),
                     Point(s.endOmitted, g.bottom, s.endY, g.unit).c_str(), ips.empty() ? " -" : ips.c_str(),
                     ext.empty() ? " -" : ext.c_str());
        }
    }
}

// Reads the clusters for both dumps of this file. A map without a routing tree is no error: the
// "none" line is written, the list stays empty and the result is true, so callers must test for an
// empty list before going on.
bool Clusters(QVFFileReader& r, const SectionTable& t, const char* block, std::vector<MapRoutingCluster>& clusters,
              std::string& text, std::string& error)
{
    if (t.routingBTree.Absent()) {
        DumpLine(text, "%s: none", block);
        return true;
    }
    return ReadMapRoutingClusters(r, t, clusters, error);
}

} // namespace

// Writes the totals, then the R-tree entries layer by layer, then the clusters. An error in a
// later layer leaves the lines of the earlier ones in the text, but no cluster lines.
bool DumpRouting(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error)
{
    std::vector<MapRoutingCluster> clusters;
    if (!Clusters(r, t, "routing block", clusters, text, error))
        return false;
    if (clusters.empty())
        return true;
    size_t edges = 0, nodes = 0;
    for (const MapRoutingCluster& c : clusters) {
        edges += c.routingRecord.edges.size();
        nodes += c.routingRecord.nodes.size();
    }
    DumpLine(text, "routing block: %zu clusters, %zu edges, %zu nodes", clusters.size(), edges, nodes);
    // The R-tree of each layer, its leaves in file order (the file links them from the last).
    for (uint32_t l = 0; l < 8; ++l) {
        // The layer number fills the three bits above the 21-bit cluster number, which gives the
        // eight trees. Layers without a tree are skipped silently.
        const TreeEntry& tree = t.routingRTree[l];
        if (tree.Absent())
            continue;
        std::vector<std::vector<RoutingRTreeEntry>> leaves;
        if (!ReadRoutingLeaves(r, tree.third, leaves)) {
            // The reader has its own message only when a read failed. If it is empty, the leaves
            // could be read but their chain did not hold together.
            error = "routing layer " + std::to_string(l) + " R-tree: " +
                    (r.Error().empty() ? std::string("damaged leaf chain") : r.Error());
            return false;
        }
        for (size_t k = 0; k < leaves.size(); ++k) {
            // The leaves are taken from the back: of three, k = 0 shows leaves[2] and k = 2 shows
            // leaves[0]. The printed leaf number is k, not the place in the list.
            const std::vector<RoutingRTreeEntry>& leaf = leaves[leaves.size() - 1 - k];
            for (size_t j = 0; j < leaf.size(); ++j) {
                const RoutingRTreeEntry& e = leaf[j];
                DumpLine(text, "rtree layer %u leaf %zu entry %zu cluster %s flags 0x%02X rect %d %d %d %d", l, k, j,
                         ClusterName(e.key).c_str(), e.flags, e.rect.left, e.rect.top, e.rect.right, e.rect.bottom);
            }
        }
    }
    for (const MapRoutingCluster& c : clusters)
        DumpCluster(c, text);
    return true;
}

bool DumpRoadNames(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error)
{
    std::vector<MapRoutingCluster> clusters;
    if (!Clusters(r, t, "road-name block", clusters, text, error))
        return false;
    if (clusters.empty())
        return true;
    DumpLine(text, "road-name block: %zu clusters", clusters.size());
    for (const MapRoutingCluster& c : clusters) {
        const std::string cluster = ClusterName(c.entry.key);
        // A cluster without road names still gets its line, so the clusters listed here match
        // those of the routing dump.
        if (c.names.empty()) {
            DumpLine(text, "names %s -", cluster.c_str());
            continue;
        }
        RoadNameClusterText names;
        std::string why;
        // The message goes to a string of its own and is then joined to the cluster's name, so the
        // error tells where the damage lies.
        if (!DecodeRoadNames(c.names.data(), c.names.size(), uint32_t(c.routingRecord.edges.size()), names, why)) {
            error = "routing cluster " + cluster + ", road-name cluster: " + why;
            return false;
        }
        std::string units;
        for (uint32_t u : names.units)
            units += " " + std::to_string(u >> 16) + "/" + std::to_string(u & 0xFFFF);
        DumpLine(text, "names %s country %u flags 0x%02X language %u house-numbers at %u units%s", cluster.c_str(),
                 names.country, names.flags, names.language, names.houseNumbers, units.empty() ? " -" : units.c_str());
        for (size_t j = 0; j < names.records.size(); ++j) {
            // From here on r is the record and hides the file reader of the same name. The lambda
            // below hides names and t in the same way.
            const RoadNameRecordText& r = names.records[j];
            std::string line = "  edge " + std::to_string(j) + " record " + std::to_string(r.offset);
            // Edge numbers stay complete because a record without flags, unit and official name
            // still gets a line, with "-" in place of its fields.
            if (r.flags == 0 && r.unit == 0xFF && r.official.empty()) {
                DumpLine(text, "%s -", line.c_str());
                continue;
            }
            char head[32];
            // Unit 0xFF stands for no unit and is shown as -1.
            std::snprintf(head, sizeof head, " flags 0x%02X unit %d", r.flags, r.unit == 0xFF ? -1 : int(r.unit));
            line += head;
            // Appends one labelled list to the line, or nothing at all if it is empty. Each text
            // may be followed by its info number after a colon, its language in brackets and its
            // phoneme after a slash. A negative language means that none is stored.
            auto list = [&](const char* label, const std::vector<RoadNameText>& names, bool info) {
                if (names.empty())
                    return;
                line += std::string(" ") + label;
                for (const RoadNameText& t : names) {
                    line += " " + Quoted(t.text);
                    if (info)
                        line += ":" + std::to_string(t.info);
                    if (t.language >= 0)
                        line += "[" + std::to_string(t.language) + "]";
                    if (!t.phoneme.empty())
                        line += "/" + Quoted(t.phoneme);
                }
            };
            list("official", r.official, false);
            list("alternate", r.alternate, false);
            // The info number is printed for routes and sign posts only, for example routes "B
            // 12":1.
            list("routes", r.routes, true);
            list("signs", r.signPosts, true);
            if (r.hasAdditional)
                line += " info " + Quoted(r.additional);
            if (r.hasExit)
                line += " exit " + Quoted(r.exit);
            // The line contains stored texts, so it is passed as an argument. As the format
            // itself, a percent sign in a road name would be read as a conversion.
            DumpLine(text, "%s", line.c_str());
        }
        // The ranges are kept per cluster, not per record, so they follow after all edge lines and
        // each names its edge.
        for (const HouseNumberRangeText& h : names.ranges)
            DumpLine(text, "  edge %u numbers %s %s %u-%lld", h.edge, h.left ? "left" : "right",
                     h.mixed ? "all" : "odd/even", h.first, static_cast<long long>(h.Last()));
    }
    return true;
}

} // namespace qvftest

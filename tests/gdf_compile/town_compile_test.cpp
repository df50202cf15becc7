// The whole road from a TeleAtlas GDF database to a map file: the town of
// tests/gdf_builder/TeleAtlasTown.h is written by the builder, compiled by the console program
// (`-g town.db -o town.qvf`) with a fresh SQLite permanent-ID store, and the routing, guidance and
// road-name blocks are read back twice: with the tests' own reader (written from the layouts)
// and with the project's record readers. Both must agree with each other and with the town.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/OnBGuidanceCluster.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRoutingCluster.h"
#include "tests/console/console_test_support.h"
#include "tests/gdf_builder/TeleAtlasTown.h"
#include "tests/gdf_compile/map_town.h"
#include "tests/gdf_compile/town_run.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_map_routing.h"
#include "tests/qvf_frame/qvf_routing_reader.h"

namespace {

// The edges the import must make of the town (worked out from the drawing in TeleAtlasTown.h):
// the road elements from one end to the other, the length in metres, whether it is open from
// `from` to `to` and back. Every segment lies north of the equator, where the cosine of the
// latitude is a little below 1, so a segment of d units is d * 100 - 1 whole centimetres, and a
// road element's length is that sum divided by 100, rounded down: 1000 units give 999 m, 50 units
// (the roundabout's 40 x 30 diagonals) 49 m.
struct ExpectedEdge {
    const char* from;
    const char* to;
    std::vector<std::string> roads;
    uint32_t length;
    bool openForward, openBackward;
    bool ferry = false;
};

const std::vector<ExpectedEdge> kExpectedEdges = {
    {"B", "E", {"r1", "r3", "r4"}, 999 * 3, true, true}, // through the pseudo nodes A and D
    {"B", "C", {"r2"}, 999, true, true},
    {"B", "E", {"r5"}, 999, true, false},
    {"E", "F", {"r7", "r8", "r9"}, 299 + 299 + 399, true, true}, // through P1 and P2
    {"C", "K", {"ck"}, 499, true, true},
    {"K", "F", {"kf"}, 499, true, true},
    {"F", "H", {"hf"}, 599, true, false}, // drawn from H, open towards H only
    {"C", "G", {"cg"}, 599, true, true},
    {"G", "T", {"gt"}, 399, true, true},
    {"G", "S", {"gs"}, 469, true, true},
    {"K", "W", {"kw"}, 559, true, true},
    {"N", "H", {"nh"}, 469, true, true},
    {"S", "N", {"rb4", "rb1"}, 49 + 49, true, false}, // the roundabout through its pseudo node E'
    {"N", "W", {"rb2"}, 49, true, false},
    {"W", "S", {"rb3"}, 49, true, false},
    {"H", "Q", {"ferry"}, 799, true, true, true},
    {"Q", "R", {"qr"}, 399, true, true},
};

// The middle road elements of the two bans of more than three parts: each gets one clone.
const std::set<std::string> kClonedRoads = {"cg", "kw", "rb3"};

class TownCompile : public ::testing::Test {
protected:
    ProgramRun Compile() { return townRun.Compile(); }

    // Reads every cluster through the B-tree and decodes its records with the tests' reader.
    static void ReadClusters(qvftest::QVFFileReader& r, const qvftest::SectionTable& t,
                             std::vector<MapCluster>& clusters)
    {
        std::string error;
        ASSERT_TRUE(qvftest::ReadMapRoutingClusters(r, t, clusters, error)) << error;
        // The reader takes each record whole: its decoded size is its stored size.
        for (const MapCluster& c : clusters) {
            SCOPED_TRACE(c.entry.key);
            EXPECT_EQ(c.routingRecord.size, c.routing.size());
            EXPECT_EQ(c.guidanceRecord.size, c.guidance.size());
            ASSERT_EQ(c.guidanceRecord.edges.size(), c.routingRecord.edges.size());
        }
    }

    // The town's junctions by name.
    std::map<std::string, DbXYZ> Junctions() const
    {
        std::map<std::string, DbXYZ> out;
        for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H", "K", "N", "P1", "P2", "Q", "R", "S", "T",
                                 "W", "X", "E'"})
            out[name] = town->At(name);
        return out;
    }
    std::vector<MapRoad> MapRoads() const
    {
        std::vector<MapRoad> out;
        for (const TeleAtlasTown::Road& r : town->Roads())
            out.push_back(MapRoad{r.name, r.from, r.to});
        return out;
    }
    void BuildTown(const std::vector<MapCluster>& clusters, MapTown& map)
    {
        ReadMapTown(clusters, MapRoads(), Junctions(), map);
    }
    std::string NodeName(const MapTown& map, uint32_t node) const { return map.NodeName(node); }
    static bool Drivable(const MapTown& map, const std::vector<std::string>& roads)
    {
        return map.Drivable(roads);
    }

    // The permanent-ID store of TeleAtlas data in the default folder below the working folder: a
    // SQLite file that does not exist yet.
    TownRun townRun;
    const ScratchFolder& scratch = townRun.Folder();
    const TeleAtlasTown* town = &townRun.Town();
};

TEST_F(TownCompile, CompilesAndReadsBackAsDrawn)
{
    const ProgramRun run = Compile();
    ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
    EXPECT_TRUE(std::filesystem::exists(scratch.File("work/Celdrith/BorderDB/border.db")));

    // The project's frame reader and the tests' reader see the same header and index.
    std::vector<uint8_t> bytes;
    OnBQVFFrame frame;
    std::string error;
    ASSERT_TRUE(ReadQVFFile(scratch.File("town.qvf"), bytes, frame, &error)) << error;
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(scratch.File("town.qvf"))) << r.Error();
    qvftest::Header h;
    qvftest::SectionTable t;
    ASSERT_TRUE(r.ReadHeader(h)) << r.Error();
    ASSERT_TRUE(r.ReadSectionTable(t)) << r.Error();
    EXPECT_EQ(h.contentKind, 1);
    EXPECT_EQ(frame.m_contentKind, 1);
    EXPECT_EQ(h.supplier, 1);
    EXPECT_EQ(frame.m_layer0Clusters, h.layer0Clusters);
    EXPECT_EQ(frame.m_maxRoutingClusterSize, h.maxRoutingCluster);
    EXPECT_EQ(frame.m_routingBTree.m_height, t.routingBTree.height);
    EXPECT_EQ(frame.m_routingBTree.m_rootOffset, t.routingBTree.rootOffset);

    std::vector<MapCluster> clusters;
    ReadClusters(r, t, clusters);
    ASSERT_FALSE(clusters.empty());
    ASSERT_FALSE(HasFatalFailure());

    // Every layer's R-tree leaves name the same clusters at the same places as the B-tree.
    std::map<uint32_t, const MapCluster*> byKey;
    for (const MapCluster& c : clusters)
        byKey[c.entry.key] = &c;
    size_t inRTrees = 0;
    for (int layer = 0; layer < 8; ++layer) {
        EXPECT_EQ(frame.m_routingRTree[layer].m_height, t.routingRTree[layer].height) << layer;
        if (t.routingRTree[layer].height == 0)
            continue;
        std::vector<std::vector<qvftest::RoutingRTreeEntry>> leaves;
        ASSERT_TRUE(qvftest::ReadRoutingLeaves(r, t.routingRTree[layer].third, leaves)) << r.Error();
        for (const auto& leaf : leaves)
            for (const auto& e : leaf) {
                ++inRTrees;
                ASSERT_EQ(byKey.count(e.key), 1u) << e.key;
                EXPECT_EQ(e.key >> 21, uint32_t(layer));
                EXPECT_EQ(e.routingOffset, byKey[e.key]->entry.routingOffset);
                EXPECT_EQ(e.guidanceOffset, byKey[e.key]->entry.guidanceOffset);
                EXPECT_EQ(e.guidanceSize, byKey[e.key]->entry.guidanceSize);
            }
    }
    EXPECT_EQ(inRTrees, clusters.size());

    // The project's record readers agree with the tests' reader field by field.
    for (MapCluster& c : clusters) {
        SCOPED_TRACE(c.entry.key);
        OnBRoutingCluster rc(c.routing.data(), c.routing.size());
        const qvftest::RoutingRecord& rr = c.routingRecord;
        ASSERT_EQ(rc.GetEdgeCount(), rr.edges.size());
        ASSERT_EQ(rc.GetNodeCount(), rr.nodes.size());
        ASSERT_EQ(rc.GetFarNodeCount(), rr.farNodes.size());
        EXPECT_EQ(rc.GetCountryCode(), 49u); // Germany in the built-in country table
        EXPECT_EQ(rr.country, 49u);
        EXPECT_EQ(rc.GetRecordSize(), rr.size);
        for (uint32_t i = 0; i < rc.GetEdgeCount(); ++i) {
            OnBRoutingEdge e(rc.Edge(i));
            EXPECT_EQ(e.GetLength(), rr.edges[i].length) << i;
            EXPECT_EQ(e.GetSpeedAtoB(), rr.edges[i].speedAB) << i;
            EXPECT_EQ(e.GetSpeedBtoA(), rr.edges[i].speedBA) << i;
            EXPECT_EQ(e.GetNodeA(), rr.edges[i].nodeA) << i;
            EXPECT_EQ(e.GetNodeB(), rr.edges[i].nodeB) << i;
        }
        for (uint32_t k = 0; k < rc.GetFarNodeCount(); ++k)
            EXPECT_EQ(rc.GetFarNode(k), rr.farNodes[k]);
        for (uint32_t i = 0; i < rc.GetNodeCount(); ++i) {
            OnBRoutingNode n(rc.Node(i));
            ASSERT_EQ(n.GetNearCount(), rr.nodes[i].nearEdges.size()) << i;
            ASSERT_EQ(n.GetFarCount(), rr.nodes[i].farEdges.size()) << i;
            EXPECT_EQ(n.GetMatrixType(), rr.nodes[i].matrixType) << i;
            for (uint32_t j = 0; j < n.GetNearCount(); ++j)
                EXPECT_EQ(n.GetNearEdge(j), rr.nodes[i].nearEdges[j]);
            if (n.GetMatrixType() == 1) {
                ASSERT_EQ(rr.nodes[i].rows.size(), n.GetNearCount() + n.GetFarCount());
                for (uint32_t j = 0; j < rr.nodes[i].rows.size(); ++j)
                    EXPECT_EQ(n.GetMatrixRow(j), rr.nodes[i].rows[j]) << i << " row " << j;
            }
            const uint32_t t = n.GetNearCount() + n.GetFarCount();
            for (uint32_t from = 0; from < t; ++from)
                for (uint32_t into = 0; into < t; ++into)
                    EXPECT_EQ(n.IsTurnAllowed(from, into), rr.nodes[i].TurnAllowed(from, into))
                        << i << " from " << from << " into " << into;
        }
        EXPECT_FALSE(rc.Faulted());

        onbguidance::GuidanceClusterImage image;
        ASSERT_TRUE(onbguidance::DecodeGuidanceCluster(c.guidance.data(), c.guidance.size(), image, error)) << error;
        const qvftest::GuidanceRecord& g = c.guidanceRecord;
        EXPECT_EQ(image.size, g.size);
        EXPECT_EQ(image.left, g.left);
        EXPECT_EQ(image.bottom, g.bottom);
        EXPECT_EQ(image.unit, g.unit);
        ASSERT_EQ(image.nodes.size(), g.nodes.size());
        for (size_t i = 0; i < g.nodes.size(); ++i) {
            EXPECT_EQ(image.nodes[i].x, g.nodes[i].first);
            EXPECT_EQ(image.nodes[i].y, g.nodes[i].second);
        }
        ASSERT_EQ(image.edges.size(), g.edges.size());
        for (size_t i = 0; i < g.edges.size(); ++i) {
            EXPECT_EQ(image.edges[i].clone, (g.edges[i].flags & 0x40) != 0) << i;
            EXPECT_EQ(image.edges[i].cloneOf, g.edges[i].cloneOf) << i;
            ASSERT_EQ(image.edges[i].subEdges.size(), g.edges[i].subEdges.size()) << i;
            for (size_t k = 0; k < g.edges[i].subEdges.size(); ++k) {
                EXPECT_EQ(image.edges[i].subEdges[k].startOmitted, g.edges[i].subEdges[k].startOmitted);
                EXPECT_EQ(image.edges[i].subEdges[k].endOmitted, g.edges[i].subEdges[k].endOmitted);
                EXPECT_EQ(image.edges[i].subEdges[k].startX, g.edges[i].subEdges[k].startX);
                EXPECT_EQ(image.edges[i].subEdges[k].endY, g.edges[i].subEdges[k].endY);
            }
        }

        // No edge of the town has a name: every road-name record is the empty one.
        qvftest::NamelessRoadNames names;
        ASSERT_TRUE(qvftest::DecodeNamelessRoadNames(c.names.data(), c.names.size(), uint32_t(rr.edges.size()), names,
                                                     error))
            << error;
        EXPECT_EQ(names.country, 49);
    }

    MapTown map;
    BuildTown(clusters, map);
    ASSERT_FALSE(HasFatalFailure());

    // Each routable road element is in exactly one edge (clones aside); the back road in none.
    std::map<std::string, int> seen;
    for (const auto& [id, e] : map.edges)
        if (!e.clone)
            for (const std::string& road : e.roads)
                ++seen[road];
    for (const TeleAtlasTown::Road& road : town->Roads())
        EXPECT_EQ(seen[road.name], road.name == "bx" ? 0 : 1) << road.name;

    // The edges, as worked out by hand.
    size_t originals = 0;
    for (const auto& [id, e] : map.edges) {
        if (e.clone)
            continue;
        ++originals;
        SCOPED_TRACE(testing::Message() << "edge " << id << " " << NodeName(map, e.nodeA) << "-"
                                        << NodeName(map, e.nodeB));
        const ExpectedEdge* want = nullptr;
        bool reversed = false;
        for (const ExpectedEdge& x : kExpectedEdges) {
            std::vector<std::string> back(x.roads.rbegin(), x.roads.rend());
            if (e.roads == x.roads && NodeName(map, e.nodeA) == x.from && NodeName(map, e.nodeB) == x.to)
                want = &x;
            else if (e.roads == back && NodeName(map, e.nodeA) == x.to && NodeName(map, e.nodeB) == x.from) {
                want = &x;
                reversed = true;
            }
        }
        if (want == nullptr) {
            ADD_FAILURE() << "no such edge in the town";
            continue;
        }
        EXPECT_EQ(e.routing.length, want->length);
        EXPECT_EQ(e.routing.speedAB > 0, reversed ? want->openBackward : want->openForward);
        EXPECT_EQ(e.routing.speedBA > 0, reversed ? want->openForward : want->openBackward);
        EXPECT_EQ(e.routing.ferry, want->ferry);
        if (want->ferry) {
            // A TeleAtlas ferry goes at 18 km/h, stored as 18 x 5 / 6.
            EXPECT_EQ(e.routing.speedAB, 15u);
            EXPECT_EQ(e.routing.speedBA, 15u);
        }
    }
    EXPECT_EQ(originals, kExpectedEdges.size());

    // Clones: one for each middle road element of the longer bans, with the ends, length and
    // speeds of the edge they name as their origin.
    std::set<std::string> cloned;
    for (const auto& [id, e] : map.edges) {
        if (!e.clone)
            continue;
        SCOPED_TRACE(testing::Message() << "clone " << id);
        ASSERT_EQ(map.edges.count(e.cloneOf), 1u);
        const TownEdge& origin = map.edges.at(e.cloneOf);
        EXPECT_FALSE(origin.clone);
        EXPECT_EQ(NodeName(map, e.nodeA), NodeName(map, origin.nodeA));
        EXPECT_EQ(NodeName(map, e.nodeB), NodeName(map, origin.nodeB));
        EXPECT_EQ(e.routing.length, origin.routing.length);
        EXPECT_EQ(e.routing.speedAB, origin.routing.speedAB);
        EXPECT_EQ(e.routing.speedBA, origin.routing.speedBA);
        if (!e.roads.empty()) {
            EXPECT_EQ(e.roads, origin.roads);
        }
        for (const std::string& road : origin.roads)
            EXPECT_TRUE(cloned.insert(road).second) << road << " cloned twice";
    }
    EXPECT_EQ(cloned, kClonedRoads);

    // Routes: no ban can be driven, one-way streets only their way, the rest stays open.
    const struct {
        std::vector<std::string> roads;
        bool drivable;
    } routes[] = {
        {{"r1", "r5"}, false},                 // the three-part ban at B
        {{"r2", "r5"}, true},                  // C -> B -> E
        {{"r5", "r7"}, true},                  // B -> E -> P1
        {{"r7", "r5"}, false},                 // E -> B against the one-way street
        {{"r2", "cg", "gs"}, false},           // the four-part ban B -> C -> G -> S
        {{"r2", "cg", "gt"}, true},            // B -> C -> G -> T, on the clone
        {{"ck", "cg", "gs"}, true},            // K -> C -> G -> S
        {{"kf", "kw", "rb3", "gs"}, false},    // the five-part ban F -> K -> W -> S -> G
        {{"kf", "kw", "rb3", "rb4"}, true},    // F -> K -> W -> S and on round the roundabout
        {{"ck", "kw", "rb3", "gs"}, true},     // C -> K -> W -> S -> G
        {{"kf", "hf"}, true},                  // K -> F -> H
        {{"r9", "hf"}, true},                  // P2 -> F -> H
        {{"nh", "hf"}, false},                 // N -> H -> F against the one-way street
        {{"rb2", "rb3"}, true},                // N -> W -> S
        {{"rb3", "rb2"}, false},               // S -> W -> N against the roundabout
        {{"nh", "ferry", "qr"}, true},         // N -> H, the ferry to Q, Q -> R
        {{"gs", "rb4", "rb1", "nh"}, true},    // G -> S, round to N, N -> H
        {{"r3", "r4", "r7", "r9"}, true},      // along the chain to E, then the chain to F
    };
    for (const auto& route : routes) {
        std::string text;
        for (const std::string& road : route.roads)
            text += road + " ";
        EXPECT_EQ(Drivable(map, route.roads), route.drivable) << text;
    }
}

TEST_F(TownCompile, RerunDiffersOnlyInTheCreationTime)
{
    const std::vector<size_t> differ = RerunDifferences([this] { return Compile(); }, scratch.File("town.qvf"));
    // The low byte of the time changed, and nothing outside the time's four bytes.
    ASSERT_FALSE(differ.empty());
    EXPECT_EQ(differ.front(), 0x164u);
    EXPECT_LT(differ.back(), 0x168u);
}

} // namespace

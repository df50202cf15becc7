// The routing and guidance block in a whole map file: a small network written straight into the
// cluster database, exported by the map file writer and read back with the tests' own reader
// (routing part written from the layouts alone) and with the project's record readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "Configuration/AppConfig.h"
#include "Configuration/ExportConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbPhonemData.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "Export/Common/CompressionSupport.h"
#include "Export/Common/ExportController.h"
#include "Export/ExportRoadNames/RoadNamesExporter.h"
#include "Export/ExportRoutingGuidance/RoutingGuidanceExporter.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGuidanceCluster.h"
#include "RoutingNet.h"
#include "VyCommon/File.h"
#include "VyCommon/WorkerPool.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_routing_reader.h"

namespace fs = std::filesystem;

namespace {

class RoutingMapFileTest : public RoutingNetTest {
protected:
    void SetUp() override
    {
        RoutingNetTest::SetUp();
        dir =
            ::testing::TempDir() + "qvf_routing_map_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        ExportConfig& e = app.GetExportConfig();
        e.geocoding = e.tmc = e.map = e.poi = false;
        e.routing_guidance = e.roadnames = true;
        e.compress_routing = e.compress_guidance = e.compress_roadnames = false;
        cluster.m_numRoutingLayers = 8;
        cluster.m_supplier = 1;
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        RoutingNetTest::TearDown();
    }

    dbReference<DbRoutingCluster> Cluster(uint8_t layer, int32_t number, dbRectangle rect)
    {
        auto c = NewCluster(layer, number, 49);
        DbRoutingCluster rc = LoadCluster(c);
        rc.m_rect = rect;
        update(c, rc);
        return c;
    }
    // An edge with one guidance edge along its two nodes.
    dbReference<DbRoutingEdge> Road(const dbReference<DbRoutingCluster>& c, const dbReference<DbRoutingNode>& a,
                                    const dbReference<DbRoutingNode>& b,
                                    const std::function<void(DbRoutingEdge&)>& setup = {},
                                    const std::function<void(DbGuidanceEdge&)>& shape = {})
    {
        DbGuidanceEdge g;
        g.m_coordList.push_back(LoadNode(a).m_coord);
        g.m_coordList.push_back(LoadNode(b).m_coord);
        if (shape)
            shape(g);
        auto gr = DbGuidanceEdge::Insert(g);
        return NewEdge(c, a, b, [&](DbRoutingEdge& e) {
            e.m_guidanceEdges.push_back(gr);
            if (setup)
                setup(e);
        });
    }

    // Junction cluster J (layer 0, number 5): arms a -> c (one-way), c -> b, c -> d, a clone of
    // c -> b for the ban a -> c -> d, a timed limit on c -> b. Chain cluster K (layer 0, number 6)
    // b -> p -> q. Cluster Z (layer 7, number 1): one edge.
    void BuildTown()
    {
        j = Cluster(0, 5, dbRectangle(0, 0, 1000, 1000));
        k = Cluster(0, 6, dbRectangle(500, 0, 1500, 1000));
        z = Cluster(7, 1, dbRectangle(0, 0, 100, 100));
        a = NewNode(j, 30, 300);
        c = NewNode(j, 300, 300);
        b = NewNode(j, 600, 300);
        d = NewNode(j, 300, 600);
        e0 = Road(j, a, c, [](DbRoutingEdge& e) { e.m_avgSpeedBtoA = 0; });
        DbGuidanceSpeedLimit timed;
        timed.m_limit = 30;
        timed.m_type = 7;
        timed.m_daymask = 0x1F;
        timed.m_validityPeriods.push_back(DbValidityPeriod(7, 0, 9, 0));
        e1 = Road(j, c, b, {}, [&](DbGuidanceEdge& g) { g.m_speedLimits.push_back(timed); });
        e2 = Road(j, c, d);
        e3 = Road(j, c, b, [&](DbRoutingEdge& e) { e.m_cloneOf = e1; });
        // At c the meeting edges are e0, e1, e2, e3: from e0 only into e3 (the clone), not into
        // e0, e1 or e2. Bit i of row j allows the turn from meeting edge i into meeting edge j,
        // in the cluster database and in the map file alike.
        SetMatrix(c, 1, {0xE, 0xE, 0xE, 0xF});
        p = NewNode(k, 900, 300);
        q = NewNode(k, 1200, 300);
        f0 = Road(k, b, p, [](DbRoutingEdge& e) { e.m_length = 300; });
        f1 = Road(k, p, q, [](DbRoutingEdge& e) { e.m_motorway = true; });
        auto z0 = NewNode(z, 10, 10);
        auto z1 = NewNode(z, 90, 90);
        Road(z, z0, z1, [](DbRoutingEdge& e) { e.m_ferry = true; });
    }

    bool Export(uint32_t creationTime = 1, ExportController::BlockFactory factory = {})
    {
        ExportController ctl;
        app.GetExportConfig().SetOutputFile(MrString(Target().c_str()));
        ctl.SetAppConfig(&app);
        ctl.SetClusterConfig(&cluster);
        ctl.SetCreationTime(creationTime);
        if (factory)
            ctl.SetRoutingExporterFactory(std::move(factory));
        return ctl.Run();
    }
    std::string Target() const { return dir + "/town.qvf"; }
    // The routing B-tree entries of the written file; none when it does not read.
    std::vector<qvftest::RoutingBTreeEntry> WrittenEntries() const
    {
        qvftest::QVFFileReader r;
        qvftest::SectionTable t;
        std::vector<qvftest::RoutingBTreeEntry> entries;
        EXPECT_TRUE(r.Load(Target()) && r.ReadSectionTable(t) &&
                    qvftest::ReadRoutingBTree(r, t.routingBTree.rootOffset, t.routingBTree.height, entries))
            << r.Error();
        return entries;
    }
    std::vector<uint8_t> At(const qvftest::QVFFileReader& r, uint32_t offset, uint32_t size) const
    {
        const auto& bytes = r.Bytes();
        if (offset > bytes.size() || size > bytes.size() - offset)
            return {};
        return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size);
    }
    // The routing R-tree entries of a layer, in the order the blocks store the clusters.
    std::vector<qvftest::RoutingRTreeEntry> LayerEntries(qvftest::QVFFileReader& r, const qvftest::SectionTable& t,
                                                         int layer)
    {
        std::vector<std::vector<qvftest::RoutingRTreeEntry>> leaves;
        EXPECT_TRUE(qvftest::ReadRoutingLeaves(r, t.routingRTree[layer].third, leaves)) << r.Error();
        std::vector<qvftest::RoutingRTreeEntry> out;
        for (const auto& leaf : leaves)
            for (auto it = leaf.rbegin(); it != leaf.rend(); ++it)
                out.push_back(*it);
        return out;
    }

    AppConfig app;
    DbClusterConfig cluster;
    std::string dir;
    dbReference<DbRoutingCluster> j, k, z;
    dbReference<DbRoutingNode> a, b, c, d, p, q;
    dbReference<DbRoutingEdge> e0, e1, e2, e3, f0, f1;
};

TEST_F(RoutingMapFileTest, TownReadsBackThroughBothIndexes)
{
    BuildTown();
    ASSERT_TRUE(Export());
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(Target()));
    qvftest::Header h;
    qvftest::SectionTable t;
    ASSERT_TRUE(r.ReadHeader(h));
    ASSERT_TRUE(r.ReadSectionTable(t));
    EXPECT_EQ(h.layer0Clusters, 2u);
    EXPECT_EQ(h.layer7Clusters, 1u);
    EXPECT_EQ(h.contentKind, 1);
    EXPECT_EQ(h.bounds.left, 0);
    EXPECT_EQ(h.bounds.top, 1000);
    EXPECT_EQ(h.bounds.right, 1500);
    EXPECT_EQ(h.bounds.bottom, 0);
    for (int layer = 1; layer < 7; ++layer) {
        EXPECT_EQ(t.routingRTree[layer].height, 0u);
        EXPECT_EQ(t.routingRTree[layer].rootOffset, 0u);
        EXPECT_EQ(t.routingRTree[layer].third, 0u);
    }
    EXPECT_EQ(t.routingRTree[0].height, 1u);
    EXPECT_EQ(t.routingRTree[0].rootOffset, t.routingRTree[0].third); // one leaf is the root
    EXPECT_EQ(t.routingRTree[7].height, 1u);
    EXPECT_EQ(t.routingKeyMin, 1u);
    EXPECT_EQ(t.routingKeyMax, 6u);
    EXPECT_EQ(t.routingBTree.height, 1u);

    const auto layer0 = LayerEntries(r, t, 0);
    ASSERT_EQ(layer0.size(), 2u);
    std::map<uint32_t, qvftest::RoutingRTreeEntry> byKey;
    for (const auto& e : layer0)
        byKey[e.key] = e;
    ASSERT_EQ(byKey.count(5), 1u);
    ASSERT_EQ(byKey.count(6), 1u);
    EXPECT_EQ(byKey[5].rect.left, 0);
    EXPECT_EQ(byKey[5].rect.top, 1000);
    EXPECT_EQ(byKey[5].rect.right, 1000);
    EXPECT_EQ(byKey[5].rect.bottom, 0);
    EXPECT_EQ(byKey[5].flags, 0u); // nothing compressed, no additional clusters

    // The junction's routing record.
    const uint32_t largest = h.maxRoutingCluster;
    std::vector<uint8_t> jr = At(r, byKey[5].routingOffset, largest);
    qvftest::RoutingRecord junction;
    std::string error;
    ASSERT_TRUE(qvftest::DecodeRoutingRecord(jr.data(), jr.size(), junction, error)) << error;
    EXPECT_EQ(junction.country, 49u);
    ASSERT_EQ(junction.edges.size(), 4u);
    ASSERT_EQ(junction.nodes.size(), 4u);
    EXPECT_EQ(junction.edges[0].speedAB, 41u); // 50 km/h
    EXPECT_EQ(junction.edges[0].speedBA, 0u);  // one-way
    EXPECT_EQ(junction.edges[0].length, 100u);
    EXPECT_EQ(junction.edges[0].nodeA, 0);
    EXPECT_EQ(junction.edges[0].nodeB, 1);
    EXPECT_TRUE(junction.farNodes.empty());
    const qvftest::RoutingNode& centre = junction.nodes[1];
    EXPECT_EQ(centre.nearEdges, (std::vector<uint8_t>{0, 1, 2, 3}));
    ASSERT_EQ(centre.matrixType, 1u);
    ASSERT_EQ(centre.rows.size(), 4u);
    // The rows as the cluster database holds them; no route turns from e0 into e0, e1 or e2:
    // only the clone e3 is open. From the others every turn is allowed.
    EXPECT_EQ(centre.rows, (std::vector<uint32_t>{0xE, 0xE, 0xE, 0xF}));
    for (size_t into = 0; into < 4; ++into) {
        EXPECT_EQ(centre.TurnAllowed(0, into), into == 3) << into;
        for (size_t from = 1; from < 4; ++from)
            EXPECT_TRUE(centre.TurnAllowed(from, into)) << from << " into " << into;
    }

    // The chain reaches b in the junction's cluster: far node (5 << 8) | 2.
    std::vector<uint8_t> kr =
        At(r, byKey[6].routingOffset, std::min<uint32_t>(largest, uint32_t(r.Bytes().size()) - byKey[6].routingOffset));
    qvftest::RoutingRecord chain;
    ASSERT_TRUE(qvftest::DecodeRoutingRecord(kr.data(), kr.size(), chain, error)) << error;
    ASSERT_EQ(chain.farNodes.size(), 1u);
    EXPECT_EQ(chain.farNodes[0], 0x502u);
    EXPECT_TRUE(chain.edges[0].farA);
    EXPECT_EQ(chain.edges[0].length, 300u);
    EXPECT_TRUE(chain.edges[1].motorway);
    EXPECT_FALSE(chain.edges[1].pedestrians);

    // Guidance: the clone names its origin e1 = (5 << 8) | 1; e1 carries the timed limit.
    std::vector<uint8_t> jg = At(r, byKey[5].guidanceOffset, byKey[5].guidanceSize);
    qvftest::GuidanceRecord guidance;
    ASSERT_TRUE(qvftest::DecodeGuidanceRecord(jg.data(), jg.size(), guidance, error)) << error;
    EXPECT_EQ(guidance.size, byKey[5].guidanceSize);
    ASSERT_EQ(guidance.edges.size(), 4u);
    EXPECT_EQ(guidance.edges[3].flags & 0x40, 0x40);
    EXPECT_EQ(guidance.edges[3].cloneOf, 0x501u);
    ASSERT_EQ(guidance.edges[1].subEdges.size(), 1u);
    EXPECT_EQ(guidance.edges[1].subEdges[0].extensionTypes, (std::vector<uint8_t>{2}));
    EXPECT_EQ(guidance.nodes[1], (std::pair<uint32_t, uint32_t>(100, 100))); // c at (300, 300), unit 3
    // The project's reader agrees.
    onbguidance::GuidanceClusterImage image;
    ASSERT_TRUE(onbguidance::DecodeGuidanceCluster(jg.data(), jg.size(), image, error)) << error;
    EXPECT_EQ(image.size, guidance.size);
    EXPECT_EQ(image.edges[3].cloneOf, guidance.edges[3].cloneOf);

    // The B-tree finds every cluster with its road-name section.
    std::vector<qvftest::RoutingBTreeEntry> entries;
    ASSERT_TRUE(qvftest::ReadRoutingBTree(r, t.routingBTree.rootOffset, t.routingBTree.height, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, 5u);
    EXPECT_EQ(entries[1].key, 6u);
    EXPECT_EQ(entries[2].key, 0xE00001u);
    EXPECT_EQ(entries[0].routingOffset, byKey[5].routingOffset);
    EXPECT_EQ(entries[0].guidanceOffset, byKey[5].guidanceOffset);
    EXPECT_EQ(entries[0].guidanceSize, byKey[5].guidanceSize);
    const uint32_t edgeCounts[] = {4, 2, 1};
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].flags, 0u);
        // 7 + 5 bytes per edge + the end byte.
        EXPECT_EQ(entries[i].namesLength, 8u + 5u * edgeCounts[i]);
        std::vector<uint8_t> names = At(r, entries[i].namesOffset, entries[i].namesLength);
        qvftest::NamelessRoadNames rn;
        ASSERT_TRUE(qvftest::DecodeNamelessRoadNames(names.data(), names.size(), edgeCounts[i], rn, error)) << error;
        EXPECT_EQ(rn.country, 49);
        EXPECT_EQ(rn.flags, 0);
        EXPECT_EQ(rn.recordOffsets[0], 7u + 2u * edgeCounts[i]);
    }
}

TEST_F(RoutingMapFileTest, ContentKindWithPOIs)
{
    // POIs with routing make a full map (1); the same run without routing is a POI-only map (0).
    BuildTown();
    const std::pair<bool, uint8_t> cases[] = {{true, 1}, {false, 0}};
    for (const auto& [routing, kind] : cases) {
        SCOPED_TRACE(routing);
        app.GetExportConfig().poi = true;
        app.GetExportConfig().routing_guidance = routing;
        ASSERT_TRUE(Export());
        qvftest::QVFFileReader r;
        ASSERT_TRUE(r.Load(Target()));
        qvftest::Header h;
        ASSERT_TRUE(r.ReadHeader(h));
        EXPECT_EQ(h.contentKind, kind);
        EXPECT_EQ(h.layer0Clusters, routing ? 2u : 0u);
    }
}

TEST_F(RoutingMapFileTest, CompressionFollowsItsSwitches)
{
    BuildTown();
    ASSERT_TRUE(Export());
    qvftest::QVFFileReader raw;
    ASSERT_TRUE(raw.Load(Target()));
    qvftest::SectionTable rawTable;
    ASSERT_TRUE(raw.ReadSectionTable(rawTable));
    const auto rawZ = LayerEntries(raw, rawTable, 7);
    ASSERT_EQ(rawZ.size(), 1u);

    ExportConfig& e = app.GetExportConfig();
    e.compress_routing = e.compress_guidance = e.compress_roadnames = true;
    e.compress_routing_start_layer = 3;
    ASSERT_TRUE(Export());
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(Target()));
    qvftest::SectionTable t;
    ASSERT_TRUE(r.ReadSectionTable(t));
    // Layer 0 below the first compressed layer: routing raw, guidance compressed.
    for (const auto& entry : LayerEntries(r, t, 0))
        EXPECT_EQ(entry.flags, 0x02u);
    const auto zEntries = LayerEntries(r, t, 7);
    ASSERT_EQ(zEntries.size(), 1u);
    EXPECT_EQ(zEntries[0].flags, 0x03u);
    std::vector<qvftest::RoutingBTreeEntry> entries;
    ASSERT_TRUE(qvftest::ReadRoutingBTree(r, t.routingBTree.rootOffset, t.routingBTree.height, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].flags, 0x06u); // guidance and road names compressed
    EXPECT_EQ(entries[2].flags, 0x07u);
    // The compressed guidance record of Z decodes to the raw run's record.
    std::vector<uint8_t> stored = At(r, zEntries[0].guidanceOffset, zEntries[0].guidanceSize);
    std::vector<uint8_t> plain(onbguidance::kMaxRecordSize);
    uint32_t plainSize = uint32_t(plain.size());
    ASSERT_TRUE(CompressionSupport::LZMACompression::Instance().DecodeBlock(stored.data(), uint32_t(stored.size()),
                                                                            plain.data(), &plainSize));
    plain.resize(plainSize);
    EXPECT_EQ(plain, At(raw, rawZ[0].guidanceOffset, rawZ[0].guidanceSize));
}

TEST_F(RoutingMapFileTest, RerunDiffersOnlyInCreationTime)
{
    BuildTown();
    ASSERT_TRUE(Export(1));
    qvftest::QVFFileReader first;
    ASSERT_TRUE(first.Load(Target()));
    ASSERT_TRUE(Export(2));
    qvftest::QVFFileReader second;
    ASSERT_TRUE(second.Load(Target()));
    ASSERT_EQ(first.Bytes().size(), second.Bytes().size());
    std::vector<size_t> differ;
    for (size_t i = 0; i < first.Bytes().size(); ++i)
        if (first.Bytes()[i] != second.Bytes()[i])
            differ.push_back(i);
    EXPECT_EQ(differ, std::vector<size_t>{0x164});
}

TEST_F(RoutingMapFileTest, RoadNamesOffLeaveEmptySections)
{
    BuildTown();
    app.GetExportConfig().roadnames = false;
    Asserts asserts;
    ASSERT_TRUE(Export());
    EXPECT_EQ(asserts.Count(), 0u);
    const std::vector<qvftest::RoutingBTreeEntry> entries = WrittenEntries();
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.namesLength, 0u);
        EXPECT_EQ(e.namesOffset, 0u);
    }
}

TEST_F(RoutingMapFileTest, ManyClustersSpanSeveralLeaves)
{
    // 300 clusters of layer 2: two R-tree leaves (255 + 45), one inner node above them.
    for (int i = 0; i < 300; ++i) {
        auto cl = Cluster(2, 1000 + i, dbRectangle(10 * i, 0, 10 * i + 9, 9));
        NewNode(cl, 10 * i, 0);
    }
    ASSERT_TRUE(Export());
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(Target()));
    qvftest::SectionTable t;
    ASSERT_TRUE(r.ReadSectionTable(t));
    EXPECT_EQ(t.routingRTree[2].height, 2u);
    std::vector<std::vector<qvftest::RoutingRTreeEntry>> leaves;
    ASSERT_TRUE(qvftest::ReadRoutingLeaves(r, t.routingRTree[2].third, leaves));
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0].size() + leaves[1].size(), 300u);
    std::vector<uint32_t> keys;
    for (const auto& leaf : leaves)
        for (const auto& e : leaf) {
            keys.push_back(e.key);
            // Every entry got its positions in pass 2: its routing record holds one node.
            std::vector<uint8_t> rec = At(r, e.routingOffset, 138);
            qvftest::RoutingRecord x;
            std::string error;
            ASSERT_TRUE(qvftest::DecodeRoutingRecord(rec.data(), rec.size(), x, error)) << error;
            EXPECT_EQ(x.nodes.size(), 1u);
            EXPECT_NE(e.guidanceSize, 0u);
        }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys.front(), (2u << 21) | 1000u);
    EXPECT_EQ(keys.back(), (2u << 21) | 1299u);
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    EXPECT_EQ(t.routingKeyMin, 1000u);
    EXPECT_EQ(t.routingKeyMax, 1299u);
}

struct FailureCase {
    const char* name;
    std::function<void()> setup;
    bool tamperRouting;
    const char* line;
};

TEST_F(RoutingMapFileTest, FailuresLeaveNoMapFile)
{
    BuildTown();
    const FailureCase cases[] = {
        {"corrupted routing cluster", {}, true, "ERROR: Conversion of DB routing cluster failed (layer=0, number=5)!"},
        {"edge with a road name that cannot be read",
         [this] {
             DbRoutingEdge e;
             load(f1, e);
             e.m_roadName = dbReference<DbRoadName>(77);
             update(f1, e);
         },
         false,
         "ERROR: Road names of routing cluster layer 0 cluster 6 cannot be written: routing edge 1: road name 77 "
         "cannot be read!"},
    };
    for (const FailureCase& f : cases) {
        SCOPED_TRACE(f.name);
        fs::remove(Target());
        if (f.setup)
            f.setup();
        AllLog log;
        ExportController::BlockFactory factory;
        if (f.tamperRouting)
            factory = [] {
                auto block = std::make_unique<RoutingBlockExporter>();
                block->Exporter().SetRoutingTamperHook([](uint8_t* bytes, uint32_t) {
                    if (bytes[5] == 49)
                        bytes[5] = 50; // the country code of the first cluster
                });
                return std::unique_ptr<QVFBlockExporter>(std::move(block));
            };
        EXPECT_FALSE(Export(1, factory));
        EXPECT_TRUE(log.Contains(f.line));
        EXPECT_EQ(log.Contains("ERROR: QVF Routing Cluster verification failed at country code!"), f.tamperRouting);
        EXPECT_FALSE(fs::exists(Target()));
    }
}

struct EdgeCheckCase {
    const char* name;
    bool withCheck;
    RoadNameEdgeCheck check;
    bool built;
    const char* reason;
};

// Cluster K's edge 1 (f1) has a road name in the database that cannot be read. Without a check,
// or with one that names an edge with a road name, the edges are read; a check of a missing edge
// or of no edge to read decides alone, and nothing is read.
TEST_F(RoutingMapFileTest, RoadNameBytesFollowTheEdgeCheck)
{
    BuildTown();
    DbRoutingEdge e;
    ASSERT_TRUE(load(f1, e));
    e.m_roadName = dbReference<DbRoadName>(77);
    update(f1, e);
    const DbRoutingCluster cluster = LoadCluster(k);
    const EdgeCheckCase cases[] = {
        {"edges read", false, {}, false, "routing edge 1: road name 77 cannot be read"},
        {"check names edge 1: edges read", true, {1, false}, false, "routing edge 1: road name 77 cannot be read"},
        {"check: edge 0 missing", true, {0, true}, false, "routing edge 0 cannot be read"},
        {"check: all edges writable", true, {-1, false}, true, ""},
    };
    for (const EdgeCheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        std::string reason;
        EXPECT_EQ(RoadNamesExporter::BuildBytes(cluster, 3, bytes, reason, c.withCheck ? &c.check : nullptr), c.built);
        EXPECT_EQ(reason, c.reason);
        if (c.built) {
            // Head of 7 bytes, two offsets, two empty records of 3 bytes, the end mark.
            ASSERT_EQ(bytes.size(), 7u + 2 * 2 + 2 * 3 + 1);
            EXPECT_EQ(bytes[0], 49);
            EXPECT_EQ(bytes[4], 3);
            EXPECT_EQ(bytes.back(), RoadNamesExporter::kHouseNumberEnd);
        }
    }
}

struct PreparedRoadNamesCase {
    const char* name;
    bool prepareCompressed;   // the switch given to Prepare; Run writes uncompressed
    RoadNameEdgeCheck handed; // the check the hook is given with cluster K
    bool ok;
};

// Cluster K (layer 0, number 6) is handed to the prepared work with a check; J and Z are not. A
// prepared cluster is written as the hook built it, from the handed check alone; one handed with
// an edge to read (edge 1 named), and the others, are built by Run from their edges (K's edges in
// the database have neither names nor numbers, so it is stored: the check did not decide). With
// a missing edge handed, K fails without being read. Prepared with another compression switch
// than Run's, nothing prepared is used.
TEST_F(RoutingMapFileTest, PreparedRoadNamesAreWrittenAsTheHookBuiltThem)
{
    BuildTown();
    const PreparedRoadNamesCase cases[] = {
        {"K handed as writable", false, {-1, false}, true},
        {"K handed with a road name on edge 1", false, {1, false}, true},
        {"K handed with edge 0 missing", false, {0, true}, false},
        {"prepared compressed, written raw", true, {1, false}, true},
    };
    const char* const refused =
        "ERROR: Road names of routing cluster layer 0 cluster 6 cannot be written: routing edge 0 cannot be read!";
    for (const PreparedRoadNamesCase& c : cases) {
        SCOPED_TRACE(c.name);
        File file(MrString((dir + "/names.bin").c_str()), File::kGenericRead | File::kGenericWrite, 0,
                  File::kCreateAlways, File::kAttributeNormal);
        ASSERT_EQ(file.Open(), kStreamOk);
        AllLog log;
        RoadNamesExporter names;
        names.SetOutputFile(&file);
        const ConvertedClusterHook hook = names.Prepare(c.prepareCompressed);
        ASSERT_TRUE(hook);
        hook(uint32_t(k.getOid()), LoadCluster(k), c.handed, nullptr);
        std::map<uint32_t, QVFSection> sections;
        EXPECT_EQ(names.Run(sections, false), c.ok);
        EXPECT_EQ(log.Contains(refused), !c.ok);
        EXPECT_FALSE(names.WorkersRead()); // the hook ran on this thread, Run had no workers
        // Head of 7 bytes, 2 bytes of offset and an empty record of 3 per edge, the end mark:
        // J 4 edges, K 2, Z 1. A refused cluster gets no section.
        const std::map<uint32_t, uint32_t> lengths =
            c.ok ? std::map<uint32_t, uint32_t>{{5, 28}, {6, 18}, {(7u << 21) | 1, 13}}
                 : std::map<uint32_t, uint32_t>{{5, 28}, {(7u << 21) | 1, 13}};
        ASSERT_EQ(sections.size(), lengths.size());
        for (const auto& [key, length] : lengths) {
            ASSERT_EQ(sections.count(key), 1u) << key;
            EXPECT_EQ(sections.at(key).m_length, length) << key;
            EXPECT_EQ(sections.at(key).m_compressed, 0) << key;
        }
    }
}

// Z and two more clusters of one edge each have the same road-name bytes (country 49, no
// language, one empty record); J and K have their own. Compressed, every section reads back as
// its cluster's bytes, and the three of one edge are stored alike.
TEST_F(RoutingMapFileTest, RoadNameClustersOfTheSameBytesAreStoredAlike)
{
    BuildTown();
    std::vector<dbReference<DbRoutingCluster>> clusters = {j, k, z};
    for (int i = 0; i < 2; ++i) {
        const auto cl = Cluster(2, 100 + i, dbRectangle(10 * i, 0, 10 * i + 9, 9));
        Road(cl, NewNode(cl, 10 * i, 0), NewNode(cl, 10 * i + 5, 5));
        clusters.push_back(cl);
    }
    const std::string path = dir + "/names.bin";
    std::map<uint32_t, QVFSection> sections;
    {
        File file(MrString(path.c_str()), File::kGenericRead | File::kGenericWrite, 0, File::kCreateAlways,
                  File::kAttributeNormal);
        ASSERT_EQ(file.Open(), kStreamOk);
        RoadNamesExporter names;
        names.SetOutputFile(&file);
        ASSERT_TRUE(names.Run(sections, true));
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<uint32_t, std::vector<uint8_t>> stored; // by key
    for (const auto& r : clusters) {
        const DbRoutingCluster cluster = LoadCluster(r);
        const uint32_t key = (uint32_t(cluster.m_layer) << 21) | uint32_t(cluster.m_clusterNumber);
        SCOPED_TRACE(key);
        ASSERT_EQ(sections.count(key), 1u);
        const QVFSection& s = sections.at(key);
        EXPECT_EQ(s.m_compressed, 1);
        ASSERT_LE(size_t(s.m_offset) + s.m_length, written.size());
        stored[key].assign(written.begin() + s.m_offset, written.begin() + s.m_offset + s.m_length);
        std::vector<uint8_t> expected;
        std::string reason;
        ASSERT_TRUE(RoadNamesExporter::BuildBytes(cluster, 0, expected, reason));
        std::vector<uint8_t> back(expected.size() + 16, 0);
        uint32_t size = uint32_t(expected.size());
        ASSERT_TRUE(CompressionSupport::LZMACompression::Instance().Decompress(back.data(), &size, stored[key].data(),
                                                                               uint32_t(stored[key].size())));
        back.resize(size);
        EXPECT_EQ(back, expected);
    }
    const uint32_t z1 = (7u << 21) | 1, a = (2u << 21) | 100, b = (2u << 21) | 101;
    EXPECT_EQ(stored[a], stored[z1]);
    EXPECT_EQ(stored[b], stored[z1]);
    EXPECT_NE(stored[5], stored[z1]); // J: four edges
}

// The map file writer as the console program runs it: the cluster database open read-only on a
// file, so that the routing, guidance and road-name clusters are read, converted, verified and
// compressed on workers with read connections of their own.
class RoutingWorkersTest : public RoutingMapFileTest {
protected:
    // A routing writer on the given workers that remembers whether they read the clusters.
    struct Probe : RoutingBlockExporter {
        bool* workersRead = nullptr;
        uint64_t* rowsScanned = nullptr;
        ~Probe() override
        {
            *workersRead = Exporter().WorkersRead();
            if (rowsScanned)
                *rowsScanned = Exporter().RowsScanned();
        }
    };

    void ReopenReadOnly()
    {
        ProDatabase::Cluster().close();
        ASSERT_TRUE(ProDatabase::Cluster().open(path, dbReadOnly));
        ASSERT_TRUE(ProDatabase::Cluster().isReadOnly());
    }
    void ReopenWritable()
    {
        ProDatabase::Cluster().close();
        ASSERT_TRUE(ProDatabase::Cluster().open(path, dbAllAccess));
    }
    // Exports through `pool`; tamper, when set, changes every routing (or guidance) record.
    bool ExportOn(WorkerPool& pool, bool& workersRead, std::function<void(uint8_t*, uint32_t)> tamperRouting = {},
                  std::function<void(uint8_t*, uint32_t)> tamperGuidance = {}, uint64_t* rowsScanned = nullptr)
    {
        ExportController ctl;
        app.GetExportConfig().SetOutputFile(MrString(Target().c_str()));
        ctl.SetAppConfig(&app);
        ctl.SetClusterConfig(&cluster);
        ctl.SetCreationTime(1);
        ctl.SetRoadNameWorkerPool(&pool);
        workersRead = false;
        ctl.SetRoutingExporterFactory([&] {
            auto block = std::make_unique<Probe>();
            block->workersRead = &workersRead;
            block->rowsScanned = rowsScanned;
            block->Exporter().SetWorkerPool(&pool);
            if (tamperRouting)
                block->Exporter().SetRoutingTamperHook(tamperRouting);
            if (tamperGuidance)
                block->Exporter().SetGuidanceTamperHook(tamperGuidance);
            return std::unique_ptr<QVFBlockExporter>(std::move(block));
        });
        return ctl.Run();
    }
    std::vector<uint8_t> Written() const
    {
        qvftest::QVFFileReader r;
        EXPECT_TRUE(r.Load(Target())) << r.Error();
        return r.Bytes();
    }
    // The town and 12 one-node clusters of layer 2: more clusters than workers.
    void BuildTownAndMore()
    {
        BuildTown();
        for (int i = 0; i < 12; ++i) {
            auto cl = Cluster(2, 100 + i, dbRectangle(10 * i, 0, 10 * i + 9, 9));
            NewNode(cl, 10 * i, 0);
        }
    }
};

TEST_F(RoutingWorkersTest, SameBytesWhateverTheWorkers)
{
    BuildTownAndMore();
    ExportConfig& config = app.GetExportConfig();
    config.compress_routing = config.compress_guidance = config.compress_roadnames = true;
    // Written by this thread alone: the database is open for writing.
    WorkerPool none(0);
    bool workersRead = true;
    ASSERT_TRUE(ExportOn(none, workersRead));
    EXPECT_FALSE(workersRead);
    const std::vector<uint8_t> alone = Written();
    ASSERT_FALSE(alone.empty());
    // The workers read every row of the routing tables by scans (the loads above by id).
    uint64_t rows = 0;
    for (const char* table : {"DbRoutingEdge", "DbRoutingNode", "DbGuidanceEdge", "DbLaneInfo"})
        rows += ProDatabase::Cluster().CountRecords(*ProDatabase::Cluster().FindTable(table), nullptr);
    ASSERT_GT(rows, 0u);
    ReopenReadOnly();
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        fs::remove(Target());
        WorkerPool pool(threads);
        uint64_t scanned = 0;
        ASSERT_TRUE(ExportOn(pool, workersRead, {}, {}, &scanned));
        EXPECT_TRUE(workersRead);
        EXPECT_EQ(scanned, rows);
        const std::vector<uint8_t> bytes = Written();
        ASSERT_EQ(bytes.size(), alone.size());
        for (size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], alone[i]) << "byte " << i;
    }
    // The file holds every cluster: 3 of the town and 12 of layer 2.
    const std::vector<qvftest::RoutingBTreeEntry> entries = WrittenEntries();
    EXPECT_EQ(entries.size(), 15u);
    for (const auto& e : entries)
        EXPECT_EQ(e.flags & 0x7u, 0x7u) << "cluster " << e.key; // all three records compressed
}

// The town's edges named as the geocoding import names them: official and alternate names (one
// with a phoneme, one in another language), a street of a smallest unit in an order-8 area, a
// road name of units alone, house numbers; two edges share one road name. The road-name clusters
// are then built by the routing block's workers from the edges they converted and the scanned
// road names, streets and texts: the same bytes as this thread alone makes from its loads.
TEST_F(RoutingWorkersTest, NamedEdgesGiveTheSameBytesWhateverTheWorkers)
{
    BuildTownAndMore();
    auto text = [](const std::string& t, uint8_t language, const std::string& phoneme = "") {
        DbString s;
        s.Set(t, language, 49);
        if (!phoneme.empty())
            s.m_phonem = insert(DbPhonemData(phoneme));
        return insert(s);
    };
    DbAdministrativeCluster ac;
    ac.m_clusterId = 0x1234;
    DbAdministrative area;
    area.m_order8 = insert(DbOrder8());
    area.m_administrativeCluster = insert(ac);
    const dbReference<DbAdministrative> areaRef = insert(area);
    std::vector<dbReference<DbSmallestUnit>> units;
    for (int i = 0; i < 3; ++i) {
        DbSmallestUnit u;
        u.m_administrative = areaRef;
        units.push_back(insert(u));
        area.m_smallestUnits.push_back(units.back());
    }
    update(areaRef, area);
    DbStreet street;
    street.m_name = "Hauptstrasse";
    street.m_smallestUnit = units[2];
    const dbReference<DbStreet> streetRef = insert(street);
    DbRoadName main;
    main.m_officialNames.push_back(text("Hauptstrasse", 1, "hawpt"));
    main.m_alternateNames.push_back(text("Main Street", 2));
    main.m_streets.push_back(streetRef);
    DbRoadName side;
    side.m_officialNames.push_back(text("Nebenweg", 1));
    side.m_smallestUnits.push_back(units[1]);
    const dbReference<DbRoadName> mainRef = insert(main), sideRef = insert(side);
    const std::pair<dbReference<DbRoutingEdge>, dbReference<DbRoadName>> named[] = {
        {e0, mainRef}, {e1, mainRef}, {e2, sideRef}, {f1, sideRef}};
    for (const auto& [edge, name] : named) {
        DbRoutingEdge e;
        ASSERT_TRUE(load(edge, e));
        e.m_roadName = name;
        e.m_houseNumbers.push_back(DbHouseNumberRange(false, false, 1, 9));
        update(edge, e);
    }
    ExportConfig& config = app.GetExportConfig();
    config.compress_routing = config.compress_guidance = config.compress_roadnames = true;
    WorkerPool none(0);
    bool workersRead = true;
    ASSERT_TRUE(ExportOn(none, workersRead));
    EXPECT_FALSE(workersRead);
    const std::vector<uint8_t> alone = Written();
    ASSERT_FALSE(alone.empty());
    ReopenReadOnly();
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        fs::remove(Target());
        WorkerPool pool(threads);
        ASSERT_TRUE(ExportOn(pool, workersRead));
        EXPECT_TRUE(workersRead);
        const std::vector<uint8_t> bytes = Written();
        ASSERT_EQ(bytes.size(), alone.size());
        for (size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], alone[i]) << "byte " << i;
    }
    ReopenWritable();
}

struct WorkerFailureCase {
    const char* name;
    bool tamperRouting, tamperGuidance, roadName;
    std::vector<const char*> lines;
};

TEST_F(RoutingWorkersTest, FailuresLeaveNoMapFileWhateverTheWorkers)
{
    BuildTownAndMore();
    const WorkerFailureCase cases[] = {
        {"corrupted routing cluster",
         true,
         false,
         false,
         {"ERROR: QVF Routing Cluster verification failed at country code!",
          "ERROR: Conversion of DB routing cluster failed (layer=0, number=5)!"}},
        {"corrupted guidance cluster",
         false,
         true,
         false,
         {"ERROR: QVF Guidance Cluster verification failed at driving side!",
          "ERROR: Conversion of DB guidance cluster failed (layer=0, number=6)!"}},
        // Last: it leaves the edge with its road name.
        {"edge with a road name that cannot be read",
         false,
         false,
         true,
         {"ERROR: Road names of routing cluster layer 0 cluster 6 cannot be written: routing edge 1: road name 77 "
          "cannot be read!"}},
    };
    for (const WorkerFailureCase& f : cases) {
        SCOPED_TRACE(f.name);
        if (f.roadName) {
            DbRoutingEdge e;
            ASSERT_TRUE(load(f1, e));
            e.m_roadName = dbReference<DbRoadName>(77);
            update(f1, e);
        }
        ReopenReadOnly();
        for (unsigned threads : {1u, 2u, 8u}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            fs::remove(Target());
            WorkerPool pool(threads);
            AllLog log;
            bool workersRead = false;
            std::function<void(uint8_t*, uint32_t)> routing, guidance;
            if (f.tamperRouting)
                routing = [](uint8_t* bytes, uint32_t) { bytes[5] = uint8_t(bytes[5] + 1); }; // country code
            if (f.tamperGuidance)
                guidance = [](uint8_t* bytes, uint32_t) { bytes[20] ^= onbguidance::kFlagLeft; }; // driving side
            EXPECT_FALSE(ExportOn(pool, workersRead, routing, guidance));
            EXPECT_TRUE(workersRead);
            for (const char* line : f.lines)
                EXPECT_TRUE(log.Contains(line)) << line;
            EXPECT_EQ(log.HasPrefix("ERROR: QVF Routing Cluster verification failed"), f.tamperRouting);
            EXPECT_EQ(log.HasPrefix("ERROR: QVF Guidance Cluster verification failed"), f.tamperGuidance);
            EXPECT_FALSE(fs::exists(Target()));
        }
        ReopenWritable();
    }
}

} // namespace

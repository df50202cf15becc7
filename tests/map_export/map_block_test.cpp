// The map drawing block in whole map files: clusters written straight into the cluster database,
// exported by the map file writer and read back with the tests' own reader (the map part written
// from the layouts alone): zoom table, trees per zoom level, leaf chains, cluster records; the
// selections by export zone, compression, the thread count, and the runs that must fail.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "Configuration/AppConfig.h"
#include "Configuration/ExportConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapConfiguration.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPoint.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Export/Common/ExportController.h"
#include "Export/ExportMapDrawing/MapDrawingExporter.h"
#include "VyCommon/WorkerPool.h"
#include "tests/common/AssertionCount.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_map_reader.h"

namespace fs = std::filesystem;

namespace {

// Each test fills a fresh cluster database through Configure and Cluster, runs the exporter with
// Export, and decodes the resulting file with Read. The database is reached through
// ProDatabase::Cluster() and not held by the fixture, so SetUp must open it before anything is
// inserted and TearDown must close it for the next test. gtest builds a new fixture object per
// test, so changes to app and cluster last only within one test, but there they carry over from
// one Export to the next.
class MapBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory carries the test's name, so tests of this fixture do not share files;
        // remove_all clears what an aborted run left behind.
        dir = ::testing::TempDir() + "qvf_map_block_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir + "/cluster.dbs";
        // A fatal failure here makes gtest skip the test body, so no test inserts into a database
        // that did not open.
        ASSERT_TRUE(ProDatabase::Cluster().open(path, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        ProDatabase::Cluster().BindRecordClasses();
        ExportConfig& e = app.GetExportConfig();
        // With the other parts switched off, a run depends only on the map records; a test needs
        // no routing, name or POI data.
        e.routing_guidance = e.roadnames = e.geocoding = e.tmc = e.poi = false;
        e.map = true;
        e.compress_map = false;
        cluster.m_supplier = 1;
        cluster.m_numRoutingLayers = 5;
    }
    void TearDown() override
    {
        // The database has to be closed before its directory goes, since some platforms refuse to
        // delete an open file.
        ProDatabase::Cluster().close();
        fs::remove_all(dir);
    }

    // The zoom levels as (real metres per pixel, incomplete streets).
    static void Configure(const std::vector<std::pair<int32_t, bool>>& levels)
    {
        // Each call inserts one more configuration record and replaces none, so a test that wants
        // a valid export calls this exactly once. Being static, it can be called from the lambdas
        // in RunsThatFail, which capture nothing.
        DbMapConfiguration c;
        for (const auto& [metres, incomplete] : levels) {
            DbZoomLevel z;
            z.m_realMetersPerPixel = metres;
            z.m_incompleteStreets = incomplete;
            c.m_zoomLevelList.push_back(z);
        }
        insert(c);
    }
    // A cluster of 10 x 10 units of 4 at (x, y) with a square polygon, a named edge and a point.
    static dbReference<DbMapCluster> Cluster(uint8_t level, uint16_t id, int32_t zone, int32_t x, int32_t y)
    {
        DbMapCluster c(level, id, zone);
        // All offsets used below are multiples of the unit size 4, so they decode without
        // rounding: the polygon corner at 20 is 5 units, the point at (8, 12) is (2, 3) units.
        // Tests can therefore compare exact coordinates.
        c.m_rect = dbRectangle(x, y, x + 40, y + 40);
        c.m_unitSize = 4;
        DbMapPolygon p(10);
        const int32_t corners[4][2] = {{0, 0}, {0, 20}, {20, 20}, {20, 0}};
        // The last flag marks the end of a ring and is set on the fourth corner only, which makes
        // the four points one ring.
        for (int i = 0; i < 4; ++i)
            p.m_geometry.push_back(DbMapPolygonPoint(x + corners[i][0], y + corners[i][1], false, i == 3));
        c.m_polygons.push_back(insert(p));
        // The name contains the cluster id, so a decoded edge shows which cluster it came from: id
        // 1 gives "A1".
        DbMapEdge e(2, "A" + std::to_string(id), 1, 49);
        e.m_geometry.push_back(DbCoord(x, y + 40));
        e.m_geometry.push_back(DbCoord(x + 40, y));
        c.m_edges.push_back(insert(e));
        DbMapPoint m(60001, "Ort", false);
        m.m_pos = DbCoord(x + 8, y + 12);
        c.m_points.push_back(insert(m));
        return insert(c);
    }

    std::string Target() const { return dir + "/map.qvf"; }
    // Exports; pool and tamper, when set, go to the map writer.
    bool Export(WorkerPool* pool = nullptr, std::function<void(uint8_t*, uint32_t)> tamper = {},
                bool* workersRead = nullptr)
    {
        ExportController ctl;
        app.GetExportConfig().SetOutputFile(MrString(Target().c_str()));
        ctl.SetAppConfig(&app);
        ctl.SetClusterConfig(&cluster);
        // A constant creation time keeps the clock out of the input; SameBytesForAnyThreadCount
        // compares whole files from separate runs.
        ctl.SetCreationTime(1);
        struct Probe : MapBlockExporter {
            bool* read = nullptr;
            // The controller receives the exporter as a unique_ptr, so the test cannot query it
            // after the run. The destructor is the last moment to copy the result out, and the
            // base class is still intact while this body runs. The flag that read points to must
            // outlive the controller.
            ~Probe() override
            {
                if (read)
                    *read = Exporter().WorkersRead();
            }
        };
        // The captures are copies, so the factory does not depend on the parameters staying in
        // place; the pool and the flag themselves are still the caller's and must live until
        // Export returns.
        ctl.SetMapExporterFactory([=] {
            auto block = std::make_unique<Probe>();
            block->read = workersRead;
            if (pool)
                block->Exporter().SetWorkerPool(pool);
            if (tamper)
                block->Exporter().SetClusterTamperHook(tamper);
            return std::unique_ptr<QVFBlockExporter>(std::move(block));
        });
        return ctl.Run();
    }
    qvftest::MapBlock Read(qvftest::QVFFileReader& r) const
    {
        // EXPECT is used because gtest's ASSERT macros need a function returning void. A failure
        // is thus recorded but the test goes on with whatever was decoded, so callers check the
        // cluster count before indexing. The reader stays loaded for further header and section
        // checks.
        qvftest::MapBlock block;
        std::string error;
        EXPECT_TRUE(r.Load(Target())) << r.Error();
        EXPECT_TRUE(qvftest::ReadMapBlock(r, block, error)) << error;
        return block;
    }
    void ReopenReadOnly()
    {
        // Records inserted so far are committed before the close. From here on the database is
        // read only, so Configure and Cluster must be called earlier.
        ProDatabase::Cluster().commit();
        ProDatabase::Cluster().close();
        ASSERT_TRUE(ProDatabase::Cluster().open(path, dbReadOnly));
    }

    AppConfig app;
    DbClusterConfig cluster;
    std::string dir, path;
};

} // namespace

TEST_F(MapBlockTest, ZoomTableLevelsAndClusters)
{
    Configure({{6700, false}, {2000, false}, {200, true}});
    Cluster(0, 0, 1, 100000, 200000);
    Cluster(2, 0, 1, 100000, 200000);
    Cluster(2, 1, 1, 100040, 200000);
    LogCapture log;
    ASSERT_TRUE(Export());
    qvftest::QVFFileReader r;
    const qvftest::MapBlock block = Read(r);
    qvftest::Header h;
    ASSERT_TRUE(r.ReadHeader(h));
    EXPECT_EQ(h.zoomTableLength, 32u);
    EXPECT_NE(h.zoomTableOffset, 0u);
    // Three levels: the rest hold 0x7FFFFFFF.
    const uint32_t words[8] = {6700, 2000, 200 | 0x80000000u, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF,
                               0x7FFFFFFF};
    // The top bit of a word marks incomplete streets and the lower 31 bits hold the metres: 200
    // with the flag is stored as 0x800000C8.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(block.zoomTable[i], words[i]) << i;
    // Clusters come back ordered by zoom level, then by id here, so index 2 is cluster 1 of level
    // 2, the one at x = 100040.
    ASSERT_EQ(block.clusters.size(), 3u);
    EXPECT_EQ(block.clusters[0].level, 0u);
    EXPECT_EQ(block.clusters[1].level, 2u);
    const qvftest::MapClusterRecord& c = block.clusters[2].record;
    EXPECT_EQ(block.clusters[2].entry.clusterId, 1u);
    EXPECT_EQ(c.xMin, 100040);
    EXPECT_EQ(c.unit, 4u);
    ASSERT_EQ(c.polygons.size(), 1u);
    EXPECT_EQ(c.polygons[0].rings.at(0).size(), 4u);
    EXPECT_EQ(c.polygons[0].rings[0][2].x, 100040 + 20);
    ASSERT_EQ(c.edges.size(), 1u);
    EXPECT_EQ(c.edges[0].name, "A1");
    EXPECT_EQ(c.edges[0].country, 49);
    EXPECT_EQ(c.points.at(0).at.y, 200000 + 12);
    // Level 1 has no clusters: a zero tree entry; its statistics line counts 0.
    qvftest::SectionTable t;
    ASSERT_TRUE(r.ReadSectionTable(t));
    EXPECT_EQ(t.mapRTree[1].height, 0u);
    EXPECT_EQ(t.mapRTree[1].rootOffset, 0u);
    EXPECT_EQ(t.mapRTree[0].height, 1u);
    EXPECT_TRUE(log.Contains("Map clusters in zoom level 1 (2000 real meters) = 0"));
    EXPECT_TRUE(log.Contains("Map clusters in zoom level 2 (200 real meters) = 2"));
    EXPECT_TRUE(log.Contains("Total map cluster count = 3"));
    EXPECT_FALSE(log.HasPrefix("Map zoom level 1:"));
    // The header rectangle covers the clusters.
    EXPECT_EQ(h.bounds.left, 100000);
    // The rightmost cluster starts at 100040 and is 40 wide, which gives 100080.
    EXPECT_EQ(h.bounds.right, 100080);
}

TEST_F(MapBlockTest, NoClustersAndSelectedZones)
{
    Configure({{6700, false}, {2000, false}});
    {
        LogCapture log;
        ASSERT_TRUE(Export());
        qvftest::QVFFileReader r;
        const qvftest::MapBlock block = Read(r);
        EXPECT_TRUE(block.clusters.empty());
        qvftest::Header h;
        ASSERT_TRUE(r.ReadHeader(h));
        // The block is the zoom table alone: the file ends behind it.
        EXPECT_EQ(uint64_t(h.zoomTableOffset) + 32, r.Bytes().size());
        EXPECT_TRUE(log.Contains("Total map cluster count = 0"));
        EXPECT_FALSE(log.HasPrefix("Map cluster size total="));
    }
    // Every cluster has its zone's number as id, so the ids in the file tell which zones were
    // exported.
    for (int32_t zone = 1; zone <= 4; ++zone)
        Cluster(1, uint16_t(zone), zone, 1000 * zone, 5000);
    app.GetExportConfig().action = 2;
    app.GetExportConfig().selected_zones.Add(DbExportZone(1));
    app.GetExportConfig().selected_zones.Add(DbExportZone(3));
    // This run writes to the same target path as the empty one, and the zone selection leaves
    // clusters 1 and 3 of the four.
    ASSERT_TRUE(Export());
    qvftest::QVFFileReader r;
    const qvftest::MapBlock block = Read(r);
    ASSERT_EQ(block.clusters.size(), 2u);
    EXPECT_EQ(block.clusters[0].entry.clusterId, 1u);
    EXPECT_EQ(block.clusters[1].entry.clusterId, 3u);
}

TEST_F(MapBlockTest, LeafChainsAndCompressedSizes)
{
    Configure({{6700, false}, {2000, false}, {200, false}});
    // 700 clusters on level 2: three leaves of at most 340, chained back to 0.
    for (int i = 0; i < 700; ++i)
        Cluster(2, uint16_t(i), 1, 40 * (i % 30), 40 * (i / 30));
    Cluster(1, 0, 1, 0, 0);
    ASSERT_TRUE(Export());
    qvftest::QVFFileReader plain;
    const qvftest::MapBlock raw = Read(plain);
    qvftest::SectionTable t;
    ASSERT_TRUE(plain.ReadSectionTable(t));
    // 700 clusters at 340 a leaf need three leaves, so a single leaf cannot be the root and the
    // tree has a second level.
    EXPECT_EQ(t.mapRTree[2].height, 2u);
    std::vector<qvftest::MapLeaf> leaves;
    ASSERT_TRUE(qvftest::ReadMapLeaves(plain, t.mapRTree[2].rootOffset, t.mapRTree[2].height, leaves));
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[0].previous, 0u);
    EXPECT_EQ(leaves[1].previous, leaves[0].offset);
    EXPECT_EQ(leaves[2].previous, leaves[1].offset);
    // Level 1's only leaf starts a chain of its own.
    std::vector<qvftest::MapLeaf> one;
    ASSERT_TRUE(qvftest::ReadMapLeaves(plain, t.mapRTree[1].rootOffset, t.mapRTree[1].height, one));
    EXPECT_EQ(one.at(0).previous, 0u);
    EXPECT_EQ(t.mapRTree[1].third, 12u + 24u);

    // The same records are exported again over the same path. The first file's clusters are
    // already decoded in raw, so they remain available for comparison.
    app.GetExportConfig().compress_map = true;
    ASSERT_TRUE(Export());
    qvftest::QVFFileReader packed;
    const qvftest::MapBlock lzma = Read(packed);
    qvftest::Header h;
    ASSERT_TRUE(packed.ReadHeader(h));
    EXPECT_EQ(h.flags & 1, 1u);
    ASSERT_EQ(lzma.clusters.size(), raw.clusters.size());
    // Clusters are paired by index, which relies on both exports listing them in the same order;
    // the size check above keeps the index in range.
    for (size_t i = 0; i < raw.clusters.size(); ++i) {
        // Raw, the leaf holds the record's size; compressed, the LZMA block's: the blocks lie one
        // after the other (ReadMapBlock checks) and each one's header names the record's size.
        EXPECT_EQ(raw.clusters[i].entry.size, raw.clusters[i].record.size);
        const uint8_t* block = packed.Bytes().data() + lzma.clusters[i].entry.offset;
        // An LZMA header has one properties byte and four bytes of dictionary size, then the
        // unpacked size in little-endian order. Bytes 5 and 6 are its low 16 bits, enough for
        // records below 65,536 bytes: 0x2C and 0x01 give 44 + 256 = 300.
        EXPECT_EQ(uint32_t(block[5] | block[6] << 8), lzma.clusters[i].record.size);
        EXPECT_EQ(lzma.clusters[i].record.size, raw.clusters[i].record.size);
        EXPECT_EQ(lzma.clusters[i].record.edges.at(0).name, raw.clusters[i].record.edges.at(0).name);
    }
}

TEST_F(MapBlockTest, SameBytesForAnyThreadCount)
{
    Configure({{6700, false}, {2000, false}});
    // Both levels get 30 clusters, spread over three zones, so that several threads have work to
    // share.
    for (int i = 0; i < 60; ++i)
        Cluster(uint8_t(i % 2), uint16_t(i), 1 + i % 3, 40 * i, 1000);
    app.GetExportConfig().compress_map = true;
    ReopenReadOnly();
    std::vector<uint8_t> first;
    for (unsigned threads : {0u, 1u, 3u}) {
        SCOPED_TRACE(threads);
        WorkerPool pool(threads);
        bool read = false;
        ASSERT_TRUE(Export(&pool, {}, &read));
        // With no threads the exporter must report that no worker read clusters; with one or more
        // it must report that they did. Without this check, equal bytes could come from runs that
        // never used the pool.
        EXPECT_EQ(read, threads > 0);
        qvftest::QVFFileReader r;
        ASSERT_TRUE(r.Load(Target()));
        // The run without threads comes first and sets the reference that the runs with 1 and 3
        // threads must match byte for byte.
        if (first.empty())
            first = r.Bytes();
        else
            EXPECT_EQ(r.Bytes(), first);
    }
}

TEST_F(MapBlockTest, RunsThatFail)
{
    // setup fills an empty database, tamper, if set, alters a written cluster before it is
    // verified, and line is the log text the failed run must contain.
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<void(uint8_t*, uint32_t)> tamper;
        std::string line;
    };
    // The tampering case flips a bit in the record's first byte, part of the cluster rectangle,
    // hence the message about the boundary. The -1 case has the top bit set in 32 bits, which
    // would collide with the incomplete streets flag of the zoom table.
    const std::vector<Case> cases = {
        {"a corrupted cluster", [] { Configure({{6700, false}}); },
         [](uint8_t* p, uint32_t) { p[0] ^= 1; }, "ERROR: QVF Map Cluster verification failed at cluster boundary!"},
        {"no map configuration", [] {}, {}, "ERROR: The cluster database holds 0 DbMapConfiguration records, not one!"},
        {"two map configurations",
         [] {
             Configure({{6700, false}});
             Configure({{6700, false}});
         },
         {}, "ERROR: The cluster database holds 2 DbMapConfiguration records, not one!"},
        {"nine zoom levels", [] { Configure(std::vector<std::pair<int32_t, bool>>(9, {100, false})); }, {},
         "ERROR: The map configuration holds 9 zoom levels, more than 8!"},
        {"a value above 0x7FFFFFFF", [] { Configure({{-1, false}}); }, {},
         "ERROR: Zoom level 0 of the map configuration has -1 real meters per pixel!"},
        {"a missing edge record",
         [] {
             Configure({{6700, false}});
             DbMapCluster c(0, 9, 1);
             c.m_rect = dbRectangle(0, 0, 40, 40);
             c.m_unitSize = 4;
             // No edge is ever inserted under 4711, so the reference dangles and the message must
             // name both the record and the cluster that refers to it.
             c.m_edges.push_back(dbReference<DbMapEdge>(4711));
             insert(c);
         },
         {},
         "ERROR: Map cluster zoom level 0, cluster 9 (zone 1) cannot be read: the DbMapEdge record 4711 of zoom level "
         "0, cluster 9 (zone 1) cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening with truncation drops the records of the previous case; otherwise
        // configurations would add up and each later case would fail for the wrong reason. The
        // record classes are bound again after the open.
        ProDatabase::Cluster().close();
        ASSERT_TRUE(ProDatabase::Cluster().open(path, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        ProDatabase::Cluster().BindRecordClasses();
        c.setup();
        // The tamper hook needs a cluster to act on; the other cases fail without this one.
        if (c.tamper)
            Cluster(0, 0, 1, 0, 0);
        // A file left from an earlier run would defeat the check at the end that a failed export
        // leaves none. The error_code overload does not throw if the removal fails.
        std::error_code ec;
        fs::remove(Target(), ec);
        LogCapture log;
        EXPECT_FALSE(Export(nullptr, c.tamper));
        EXPECT_TRUE(log.Contains(c.line));
        EXPECT_FALSE(fs::exists(Target())) << "no map file";
    }
}

// The export's sequential scans of the POI table: the compact row form, the cutting of the object
// ids into ranges, the scan itself on a read-only database, and the export through the scans
// (same bytes as through the writing thread's lookups, whatever the thread count, with its errors
// and counts).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Configuration/AppConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionGeneric.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Export/Common/ExportController.h"
#include "Export/Common/POIBlockExporter.h"
#include "Export/ExportPOI/POIExporter.h"
#include "Export/ExportPOI/POIRowScan.h"
#include "LogCapture.h"
#include "PoiBlockFixture.h"
#include "VyCommon/WorkerPool.h"

using namespace poitest;

namespace {

DbPOI MakePOI(uint16_t type, const std::string& name, int32_t x, int32_t y)
{
    DbPOI p(type, 1);
    p.m_officialName = name;
    p.m_position = DbCoord(x, y);
    p.m_countryCode = 49;
    return p;
}

void ExpectSamePOI(const DbPOI& got, const DbPOI& want)
{
    EXPECT_EQ(got.m_type, want.m_type);
    EXPECT_EQ(got.m_virtual, want.m_virtual);
    EXPECT_EQ(got.m_nationalImportance, want.m_nationalImportance);
    EXPECT_EQ(got.m_sourceIDPresent, want.m_sourceIDPresent);
    EXPECT_EQ(got.m_sourceID, want.m_sourceID);
    EXPECT_EQ(got.m_position, want.m_position);
    EXPECT_EQ(got.m_targetPOI, want.m_targetPOI);
    EXPECT_EQ(got.m_administrative, want.m_administrative);
    EXPECT_EQ(got.m_edge, want.m_edge);
    EXPECT_EQ(got.m_hotelExtension, want.m_hotelExtension);
    EXPECT_EQ(got.m_genericExtension, want.m_genericExtension);
    EXPECT_EQ(got.m_officialName, want.m_officialName);
    EXPECT_EQ(got.m_telephone, want.m_telephone);
    EXPECT_EQ(got.m_houseNumber, want.m_houseNumber);
    EXPECT_EQ(got.m_streetName, want.m_streetName);
    EXPECT_EQ(got.m_cityName, want.m_cityName);
    EXPECT_EQ(got.m_postalCode, want.m_postalCode);
}

dbArray<dbReference<DbPOI>> List(std::initializer_list<uint32_t> ids)
{
    dbArray<dbReference<DbPOI>> l;
    for (uint32_t id : ids)
        l.push_back(dbReference<DbPOI>(id));
    return l;
}

void ReopenReadOnly(ClusterDb& db)
{
    const std::string file = db.Dir() + "/db.dbs";
    db.Db().close();
    ASSERT_TRUE(db.Db().open(file, dbReadOnly, 0x2800, dbOpenParameters::dbNoAttributes));
}

std::vector<uint8_t> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct ExportRun {
    bool ok = false;
    bool workersRead = false;
    uint32_t scannedRows = 0;
};

// The POI block exporter on a pool of its own; its figures are kept when the controller lets it
// go (at the end of the run).
class PooledPOIExporter : public POIBlockExporter {
public:
    PooledPOIExporter(WorkerPool* pool, ExportRun* run, uint32_t groupPOIs) : m_run(run)
    {
        Exporter().SetWorkerPool(pool);
        if (groupPOIs != 0)
            Exporter().SetScanGroupPOIs(groupPOIs);
    }
    ~PooledPOIExporter() override
    {
        m_run->workersRead = Exporter().WorkersRead();
        m_run->scannedRows = Exporter().GetScannedRows();
    }

private:
    ExportRun* m_run;
};

// groupPOIs: the POIs whose rows the scans keep at once; 0 keeps the default.
ExportRun Export(const std::string& target, WorkerPool& pool, uint32_t groupPOIs = 0)
{
    AppConfig app;
    ExportConfig& e = app.GetExportConfig();
    e.routing_guidance = e.roadnames = e.geocoding = e.tmc = e.map = false;
    e.poi = e.compress_poi = true;
    e.SetOutputFile(MrString(target.c_str()));
    DbClusterConfig cluster;
    ExportRun r;
    ExportController c;
    c.SetPOIExporterFactory([&] { return std::make_unique<PooledPOIExporter>(&pool, &r, groupPOIs); });
    c.SetAppConfig(&app);
    c.SetClusterConfig(&cluster);
    c.SetCreationTime(1);
    r.ok = c.Run();
    return r;
}

} // namespace

// Every field the on-board cluster uses comes back from the compact form unchanged: texts of
// 0, 127, 128 and 20000 bytes (one, two and three length bytes), every reference alone and all
// together, extreme numbers.
TEST(POIRowScan, CompactFormKeepsEveryField)
{
    struct Case {
        const char* what;
        DbPOI poi;
    };
    std::vector<Case> cases;
    cases.push_back({"empty record", DbPOI()});
    {
        DbPOI p = MakePOI(65535, "Hotel am Markt", -2147483647 - 1, 2147483647);
        p.m_telephone = "+49 30 1234567";
        p.m_houseNumber = "12a";
        p.m_streetName = std::string(127, 's');
        p.m_cityName = std::string(128, 'c');
        p.m_postalCode = std::string(20000, 'p');
        p.m_sourceID = -5;
        p.m_sourceIDPresent = true;
        p.m_nationalImportance = true;
        cases.push_back({"long texts and extreme numbers", p});
    }
    const char* refNames[] = {"target", "administrative", "edge", "hotel", "generic"};
    for (int i = 0; i < 6; ++i) {
        DbPOI p = MakePOI(7, "Ref", 10, 20);
        if (i == 0 || i == 5)
            p.m_targetPOI = dbReference<DbPOI>(11), p.m_virtual = true;
        if (i == 1 || i == 5)
            p.m_administrative = dbReference<DbAdministrative>(22);
        if (i == 2 || i == 5)
            p.m_edge = dbReference<DbRoutingEdge>(0xFFFFFFFFu);
        if (i == 3 || i == 5)
            p.m_hotelExtension = dbReference<DbPOIExtensionHotel>(44);
        if (i == 4 || i == 5)
            p.m_genericExtension = dbReference<DbPOIExtensionGeneric>(55);
        cases.push_back({i < 5 ? refNames[i] : "every reference", p});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Behind another record, as in a scan's chunk.
        std::vector<uint8_t> bytes;
        POIRowScan::Encode(MakePOI(1, "before", 1, 2), bytes);
        const size_t at = bytes.size();
        POIRowScan::Encode(c.poi, bytes);
        DbPOI got = MakePOI(9, "stale", 99, 99);
        got.m_telephone = "stale";
        got.m_edge = dbReference<DbRoutingEdge>(66);
        POIRowScan::Decode(bytes.data() + at, got);
        ExpectSamePOI(got, c.poi);
    }
}

// Ranges of object ids with about equal numbers of listed POIs. Listed: 12 9 11 10 | 3 1 2 | 5 4
// (slots 0-3, 4-6, 7-8). A new range starts at the first id once (ids before it) x parts >=
// (slots cut) x (ranges so far).
TEST(POIRowScan, RangesShareTheListedIds)
{
    struct Case {
        unsigned parts;
        uint32_t firstSlot, endSlot; // the slots whose ids are cut
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    };
    const std::vector<Case> cases = {
        {0, 0, 9, {{1, 12}}},
        {1, 0, 9, {{1, 12}}},
        {2, 0, 9, {{1, 5}, {9, 12}}},
        {3, 0, 9, {{1, 3}, {4, 9}, {10, 12}}},
        {20, 0, 9, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {9, 9}, {10, 10}, {11, 11}, {12, 12}}},
        // The second and third cluster only (ids 1 2 3 4 5): cut at the id with 3 before it.
        {2, 4, 9, {{1, 3}, {4, 5}}},
        // The first cluster only (ids 9 10 11 12).
        {2, 0, 4, {{9, 10}, {11, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.parts) + " parts, slots " + std::to_string(c.firstSlot) + ".." +
                     std::to_string(c.endSlot));
        POIRowScan scan;
        scan.AddCluster(30, List({12, 9, 11, 10}));
        scan.AddCluster(10, List({3, 1, 2}));
        scan.AddCluster(20, List({5, 4}));
        ASSERT_TRUE(scan.Prepare());
        EXPECT_EQ(scan.ClusterCount(), 3u);
        EXPECT_EQ(scan.FirstSlot(1), 4u);
        EXPECT_EQ(scan.FirstSlot(3), 9u);
        EXPECT_EQ(scan.SlotRef(4), 3u);
        EXPECT_EQ(scan.Ranges(c.parts, c.firstSlot, c.endSlot), c.ranges);
    }
}

// Object ids far above the listed POIs would make the id index mostly empty: the scan is then
// not used. The bound is 8 x listed + 65536.
TEST(POIRowScan, SparseIdsAreNotIndexed)
{
    const struct {
        uint32_t largest;
        bool usable;
    } cases[] = {{65536 + 16, true}, {65536 + 17, false}, {0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.largest);
        POIRowScan scan;
        scan.AddCluster(1, List({1, c.largest}));
        EXPECT_EQ(scan.Prepare(), c.usable);
    }
}

// A scan keeps the listed rows of its range only: an unlisted row is skipped, a row listed twice
// fills its first slot, a listed id without a row fills none; the rows come back as stored.
TEST(POIRowScan, ScanOfAReadOnlyDatabaseFindsTheListedRows)
{
    ClusterDb db(MakeTempDir());
    std::vector<DbPOI> stored;
    for (int i = 0; i < 6; ++i) {
        DbPOI p = MakePOI(uint16_t(100 + i), "POI " + std::to_string(i), 1000 * i, -1000 * i);
        p.m_telephone = i % 2 ? "030 " + std::to_string(i) : "";
        p.m_cityName = "City " + std::to_string(i);
        if (i == 4) {
            DbPOIExtensionGeneric g;
            g.m_data.assign({1, 2, 3});
            p.m_genericExtension = insert(g);
        }
        ASSERT_EQ(insert(p).getOid(), oid_t(i + 1));
        stored.push_back(p);
    }
    db.Db().commit();
    ReopenReadOnly(db);
    std::unique_ptr<ProDatabase> reader = db.Db().OpenReader();
    ASSERT_NE(reader, nullptr);

    POIRowScan scan;
    scan.AddCluster(7, List({5, 2, 9})); // 9: no such row
    scan.AddCluster(8, List({1, 2, 6})); // 2 again; 3 and 4 listed by nobody
    ASSERT_TRUE(scan.Prepare());
    const auto ranges = scan.Ranges(2);
    // Six slots over five ids: the second range starts at the id with three ids before it.
    ASSERT_EQ(ranges, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 5}, {6, 9}}));
    for (unsigned part = 0; part < ranges.size(); ++part)
        scan.Scan(reader->Handle(), part, ranges);
    EXPECT_EQ(scan.RowsFound(), 4u);
    const struct {
        uint32_t slot;
        int row; // index into stored; -1: not found
    } expected[] = {{0, 4}, {1, 1}, {2, -1}, {3, 0}, {4, -1}, {5, 5}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.slot);
        DbPOI got;
        ASSERT_EQ(scan.Row(e.slot, got), e.row >= 0);
        if (e.row >= 0)
            ExpectSamePOI(got, stored[size_t(e.row)]);
    }
    // The one generic extension (of POI 5, kept) is scanned after the rows.
    ASSERT_TRUE(scan.PrepareExtensions());
    const uint32_t generic = stored[4].m_genericExtension.getOid();
    const auto extensionRanges = scan.ExtensionRanges(2);
    ASSERT_EQ(extensionRanges, (std::vector<std::pair<uint32_t, uint32_t>>{{generic, generic}}));
    scan.ScanExtensions(reader->Handle(), 0, extensionRanges);
    EXPECT_EQ(scan.ExtensionsFound(), 1u);
    std::vector<uint8_t> data;
    ASSERT_TRUE(scan.Extension(generic, data));
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(scan.Extension(generic + 1, data));
}

// Without a kept row that refers to a generic extension there is nothing to scan.
TEST(POIRowScan, NoExtensionScanWithoutExtensions)
{
    ClusterDb db(MakeTempDir());
    ASSERT_EQ(insert(MakePOI(1, "Plain", 0, 0)).getOid(), oid_t(1));
    db.Db().commit();
    ReopenReadOnly(db);
    std::unique_ptr<ProDatabase> reader = db.Db().OpenReader();
    ASSERT_NE(reader, nullptr);
    POIRowScan scan;
    scan.AddCluster(1, List({1}));
    ASSERT_TRUE(scan.Prepare());
    const auto ranges = scan.Ranges(1);
    scan.Scan(reader->Handle(), 0, ranges);
    EXPECT_EQ(scan.RowsFound(), 1u);
    EXPECT_FALSE(scan.PrepareExtensions());
}

namespace {

// Three clusters of a zone-1 database written by hand: 40 POIs of five types, one with a generic
// extension; the third cluster lists its POIs against object id order. 'idShift' moves the POIs'
// object ids up by that much before the clusters list them.
void WriteClusters(ClusterDb& db, uint32_t idShift = 0)
{
    const int32_t x0 = 1490000, y0 = 6883000;
    std::vector<dbArray<dbReference<DbPOI>>> lists(3);
    for (int i = 0; i < 40; ++i) {
        const int c = i % 3;
        DbPOI p = MakePOI(uint16_t(5000 + c), "POI " + std::to_string(i), x0 + 10000 * c + 7 * i, y0 + 11 * i);
        p.m_telephone = i % 4 == 0 ? "030 " + std::to_string(1000 + i) : "";
        p.m_streetName = "Street " + std::to_string(i % 5);
        p.m_cityName = "Berlin";
        if (i == 13) {
            DbPOIExtensionGeneric g;
            g.m_data.assign({'o', 'p', 'e', 'n'});
            p.m_genericExtension = insert(g);
        }
        lists[size_t(c)].push_back(dbReference<DbPOI>(insert(p).getOid() + idShift));
    }
    if (idShift != 0) {
        db.Db().commit();
        const std::string sql = "UPDATE \"DbPOI\" SET rowid = rowid + " + std::to_string(idShift);
        ASSERT_EQ(sqlite3_exec(db.Db().Handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    std::reverse(lists[2].begin(), lists[2].end());
    for (int c = 0; c < 3; ++c) {
        DbPOICluster cluster(49, uint32_t(c), 1);
        cluster.m_unitSize = 10;
        cluster.m_rect = dbRectangle(x0 + 10000 * c, y0, x0 + 10000 * c + 300, y0 + 500);
        cluster.m_poiList = lists[size_t(c)];
        insert(cluster);
    }
    db.Db().commit();
}

} // namespace

// The export through the scans writes the bytes the writing thread's own reads give, on 1, 2 and
// 3 workers, with every POI read by a scan; every POI decodes in its cluster's list order. The
// rows kept at once may be fewer than all: with at most 15 or 27 POIs (clusters of 14, 13 and 13)
// the clusters go in three or two groups.
TEST(POIRowScan, ExportThroughTheScansWritesTheSameBytes)
{
    ClusterDb db(MakeTempDir());
    WriteClusters(db);
    WorkerPool inline0(0);
    // The map file's name is in its header: every run writes "map.qvf", each in a folder of its own.
    std::filesystem::create_directory(db.Dir() + "/reference");
    const std::string reference = db.Dir() + "/reference/map.qvf";
    const ExportRun first = Export(reference, inline0);
    ASSERT_TRUE(first.ok);
    EXPECT_FALSE(first.workersRead);
    EXPECT_EQ(first.scannedRows, 0u);
    const std::vector<uint8_t> expected = Bytes(reference);
    ASSERT_GT(expected.size(), 1000u);

    ReopenReadOnly(db);
    const struct {
        unsigned threads;
        uint32_t groupPOIs;
    } cases[] = {{1, 0}, {2, 0}, {3, 0}, {2, 15}, {3, 27}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, groups of " + std::to_string(c.groupPOIs));
        WorkerPool pool(c.threads);
        const std::string folder =
            db.Dir() + "/scanned-" + std::to_string(c.threads) + "-" + std::to_string(c.groupPOIs);
        std::filesystem::create_directory(folder);
        const std::string target = folder + "/map.qvf";
        const ExportRun run = Export(target, pool, c.groupPOIs);
        ASSERT_TRUE(run.ok);
        EXPECT_TRUE(run.workersRead);
        EXPECT_EQ(run.scannedRows, 40u);
        const std::vector<uint8_t> bytes = Bytes(target);
        ASSERT_EQ(bytes.size(), expected.size());
        const auto diff = std::mismatch(bytes.begin(), bytes.end(), expected.begin());
        EXPECT_TRUE(diff.first == bytes.end()) << "first difference at byte " << (diff.first - bytes.begin());
        PoiBlock block;
        std::string error;
        ASSERT_TRUE(ReadPoiBlock(target, block, error)) << error;
        ASSERT_EQ(block.clusters.size(), 3u);
        for (const FileCluster& c : block.clusters) {
            // Cluster c holds POIs c, c + 3, ... (the third one from the highest down).
            std::vector<std::string> names;
            for (int i = int(c.id); i < 40; i += 3)
                names.push_back("POI " + std::to_string(i));
            if (c.id == 2)
                std::reverse(names.begin(), names.end());
            std::vector<std::string> got;
            for (const onbpoi::OnBPOIImage& p : c.image.pois)
                got.push_back(p.name);
            EXPECT_EQ(got, names) << "cluster " << c.id;
        }
    }
}

// Object ids far above the number of POIs (here 40 POIs from id 1,000,001) are not indexed: the
// workers then read cluster by cluster, and the bytes are the same.
TEST(POIRowScan, SparseIdsAreReadClusterByCluster)
{
    ClusterDb db(MakeTempDir());
    WriteClusters(db, 1000000);
    WorkerPool inline0(0);
    std::filesystem::create_directory(db.Dir() + "/reference");
    const std::string reference = db.Dir() + "/reference/map.qvf";
    ASSERT_TRUE(Export(reference, inline0).ok);
    ReopenReadOnly(db);
    WorkerPool pool(2);
    std::filesystem::create_directory(db.Dir() + "/sparse");
    const std::string target = db.Dir() + "/sparse/map.qvf";
    const ExportRun run = Export(target, pool);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(run.workersRead);
    EXPECT_EQ(run.scannedRows, 0u);
    EXPECT_EQ(Bytes(target), Bytes(reference));
    PoiBlock block;
    std::string error;
    ASSERT_TRUE(ReadPoiBlock(target, block, error)) << error;
    size_t pois = 0;
    for (const FileCluster& c : block.clusters)
        pois += c.image.pois.size();
    EXPECT_EQ(pois, 40u);
}

// A cluster listing a POI that is not in the database fails the export with its line, also when
// the workers read through the scans.
TEST(POIRowScan, MissingPOIFailsTheExportThroughTheScans)
{
    ClusterDb db(MakeTempDir());
    WriteClusters(db);
    {
        dbCursor<DbPOICluster> clusters(dbCursorForUpdate);
        ASSERT_EQ(clusters.select(dbQuery("m_clusterID=", 1u)), 1);
        clusters->m_poiList.push_back(dbReference<DbPOI>(777));
        clusters.update();
    }
    db.Db().commit();
    ReopenReadOnly(db);
    WorkerPool pool(2);
    LogCapture log;
    const std::string target = db.Dir() + "/broken.qvf";
    EXPECT_FALSE(Export(target, pool).ok);
    EXPECT_TRUE(log.Contains("ERROR: POI cluster 1 cannot be read: POI 777 of POI cluster 1 is missing"));
    EXPECT_FALSE(std::filesystem::exists(target));
}

// What the clusters cannot hold is counted over the workers too: two numbers with a tab (outside
// the codec's table), in two clusters, give one count line of 2.
TEST(POIRowScan, LeftOutTelephonesAreCountedThroughTheScans)
{
    ClusterDb db(MakeTempDir());
    WriteClusters(db);
    {
        dbCursor<DbPOI> pois(dbCursorForUpdate);
        ASSERT_EQ(pois.select(dbQuery("m_officialName='POI 4' or m_officialName='POI 8'")), 2);
        do {
            pois->m_telephone = "030\t123";
            pois.update();
        } while (pois.next());
    }
    db.Db().commit();
    ReopenReadOnly(db);
    WorkerPool pool(3);
    LogCapture log;
    const ExportRun run = Export(db.Dir() + "/map.qvf", pool);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(run.workersRead);
    EXPECT_TRUE(log.Contains("2 telephone numbers left out at export: they cannot be packed"));
}

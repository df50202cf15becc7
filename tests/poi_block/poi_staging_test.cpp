// POIs kept aside until they are clustered: the scratch file, the ids, the rows written once with
// their cluster, and the same clusters, rows and log lines as clustering the table itself; the
// GDF POI imports' writer (PendingPOIs) and the ids it answers ahead.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionGeneric.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIStore.h"
#include "DatabaseInterface/DatabaseShared/ExportZone/DbExportZone.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Import/POIFI/POIClusterer.h"
#include "Import/POIFI/POIHandlerFI.h"
#include "Import/POIFI/POIStaging.h"
#include "Import/POIFI/PendingPOIs.h"
#include "LogCapture.h"
#include "PoiBlockFixture.h"
#include "VyCommon/WorkerPool.h"

using namespace poitest;
namespace fs = std::filesystem;

namespace {

// Record i of the scratch-file test: every field different from its default somewhere.
DbPOI Sample(uint32_t i)
{
    DbPOI p;
    p.m_type = uint16_t(i);
    p.m_officialName = i == 5 ? std::string() : "POI " + std::to_string(i);
    if (i == 7)
        p.m_officialName = std::string("a\0b;c", 5) + std::string(300, 'x');
    p.m_virtual = i % 2 == 1;
    p.m_targetPOI = dbReference<DbPOI>(i * 3);
    p.m_administrative = dbReference<DbAdministrative>(i + 100000);
    p.m_telephone = i % 3 == 0 ? "+49 30 " + std::to_string(i) : "";
    p.m_nationalImportance = i % 5 == 0;
    p.m_houseNumber = std::to_string(i % 400) + "a";
    p.m_edge = dbReference<DbRoutingEdge>(i % 4 == 0 ? 0 : 0x7FFFFFF0u + i % 4);
    p.m_streetName = "STREET";
    p.m_cityName = "CITY " + std::to_string(i % 7);
    p.m_postalCode = "0" + std::to_string(1000 + i);
    p.m_sourceID = -int32_t(i) * 1000;
    p.m_sourceIDPresent = i % 2 == 0;
    p.m_cluster = dbReference<DbPOICluster>(i / 10);
    p.m_countryCode = uint8_t(200 + i % 56);
    p.m_exportZone = i == 9 ? -1 : int32_t(i % 3 + 1);
    p.m_hotelExtension = dbReference<DbPOIExtensionHotel>(i % 11 == 0 ? i : 0);
    p.m_genericExtension = dbReference<DbPOIExtensionGeneric>(i % 13 == 0 ? i + 1 : 0);
    p.m_position.m_x = -20000000 + int32_t(i) * 7;
    p.m_position.m_y = i == 11 ? 0x7FFFFFFF : 6000000 - int32_t(i);
    return p;
}

void ExpectSame(const DbPOI& a, const DbPOI& b, uint32_t i)
{
    EXPECT_EQ(a.m_type, b.m_type) << i;
    EXPECT_EQ(a.m_officialName, b.m_officialName) << i;
    EXPECT_EQ(a.m_virtual, b.m_virtual) << i;
    EXPECT_EQ(a.m_targetPOI, b.m_targetPOI) << i;
    EXPECT_EQ(a.m_administrative, b.m_administrative) << i;
    EXPECT_EQ(a.m_telephone, b.m_telephone) << i;
    EXPECT_EQ(a.m_nationalImportance, b.m_nationalImportance) << i;
    EXPECT_EQ(a.m_houseNumber, b.m_houseNumber) << i;
    EXPECT_EQ(a.m_edge, b.m_edge) << i;
    EXPECT_EQ(a.m_streetName, b.m_streetName) << i;
    EXPECT_EQ(a.m_cityName, b.m_cityName) << i;
    EXPECT_EQ(a.m_postalCode, b.m_postalCode) << i;
    EXPECT_EQ(a.m_sourceID, b.m_sourceID) << i;
    EXPECT_EQ(a.m_sourceIDPresent, b.m_sourceIDPresent) << i;
    EXPECT_EQ(a.m_cluster, b.m_cluster) << i;
    EXPECT_EQ(a.m_countryCode, b.m_countryCode) << i;
    EXPECT_EQ(a.m_exportZone, b.m_exportZone) << i;
    EXPECT_EQ(a.m_hotelExtension, b.m_hotelExtension) << i;
    EXPECT_EQ(a.m_genericExtension, b.m_genericExtension) << i;
    EXPECT_EQ(a.m_position.m_x, b.m_position.m_x) << i;
    EXPECT_EQ(a.m_position.m_y, b.m_position.m_y) << i;
}

DbPOI At(uint16_t type, uint8_t country, int32_t zone, int32_t x, int32_t y, const std::string& name)
{
    DbPOI p;
    p.m_type = type;
    p.m_countryCode = country;
    p.m_exportZone = zone;
    p.m_position.m_x = x;
    p.m_position.m_y = y;
    p.m_officialName = name;
    return p;
}

// Every stored value of DbPOI and DbPOICluster, row by row, with its SQLite type.
std::vector<std::string> Dump()
{
    std::vector<std::string> rows;
    sqlite3* handle = ProDatabase::Cluster().Handle();
    const struct {
        const char* label;
        const char* sql;
    } tables[] = {{"POI", "SELECT rowid, * FROM DbPOI ORDER BY rowid"},
                  {"cluster", "SELECT rowid, * FROM DbPOICluster ORDER BY rowid"}};
    for (const auto& [label, sql] : tables) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row = label;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const int type = sqlite3_column_type(stmt, i);
                row += " " + std::string(sqlite3_column_name(stmt, i)) + "=";
                if (type == SQLITE_NULL)
                    row += "NULL";
                else if (type == SQLITE_BLOB)
                    for (int b = 0; b < sqlite3_column_bytes(stmt, i); ++b)
                        row += std::to_string(int(static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i))[b])) +
                               ",";
                else {
                    const std::string quote = type == SQLITE_TEXT ? "'" : "";
                    row += quote + reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)) + quote;
                }
            }
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
    }
    return rows;
}

void SetZones(const std::vector<int32_t>& zones)
{
    dbCursor<DbClusterConfig> cfg;
    ASSERT_EQ(cfg.select(), 1);
    DbClusterConfig c = *cfg.get();
    c.m_exportZoneList.clear();
    for (int32_t z : zones)
        c.m_exportZoneList.push_back(DbExportZone(z));
    update(cfg.currentRef(), c);
}

} // namespace

TEST(POIScratchFile, KeepsEveryFieldAndFindsRecordsByPosition)
{
    const std::string dir = MakeTempDir();
    {
        DbPOIScratchFile file(dir);
        EXPECT_TRUE(fs::is_empty(dir)) << "the scratch file has no name in its folder";
        // More than one write chunk of records, so that reading crosses chunk boundaries.
        const uint32_t n = 9000;
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(file.Append(Sample(i)));
        EXPECT_EQ(file.Count(), n);
        DbPOI p;
        file.Rewind();
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(file.Next(p)) << i;
            ExpectSame(p, Sample(i), i);
        }
        EXPECT_FALSE(file.Next(p));
        EXPECT_FALSE(file.Failed()) << "the end is not an error";
        // By position: around the kept marks (every 64th record) and at both ends.
        for (uint32_t i : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 4095u, 8999u}) {
            ASSERT_TRUE(file.Load(i, p)) << i;
            ExpectSame(p, Sample(i), i);
        }
        EXPECT_FALSE(file.Load(n, p));
        // Appending after reading goes on where the file ends.
        ASSERT_TRUE(file.Append(Sample(n)));
        ASSERT_TRUE(file.Load(n, p));
        ExpectSame(p, Sample(n), n);
        ASSERT_TRUE(file.Load(3, p));
        ExpectSame(p, Sample(3), 3);
    }
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

namespace {
// The POI rows of Dump: every stored value and its type, by rowid.
std::vector<std::string> PoiRows()
{
    std::vector<std::string> rows = Dump();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("POI ", 0) != 0; }),
               rows.end());
    return rows;
}

std::vector<std::string> AttachedNames()
{
    std::vector<std::string> names;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(ProDatabase::Cluster().Handle(), "PRAGMA database_list", -1, &stmt, nullptr),
              SQLITE_OK);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    sqlite3_finalize(stmt);
    return names;
}
} // namespace

// The rows built in parts side by side and copied over are the rows of one insert: ids, values,
// their types and cluster references; the part files leave nothing in the folder, and the parts
// go once the transaction is committed.
TEST(POIScratchFile, RowsBuiltInPartsAreTheRowsOfOneInsert)
{
    struct Case {
        const char* name;
        uint32_t records;
        uint32_t tableRows; // rows in the table before: the ids of the records follow them
        uint32_t parts;
        unsigned threads;
        size_t made;     // parts attached: at most 8, at least 64 records each, none below two
        int attachLimit; // the connection's limit of attached databases (-1: SQLite's own)
    } cases[] = {
        {"three parts on the inserting thread", 9000, 0, 3, 0, 3, -1},
        {"three parts on three threads", 9000, 0, 3, 3, 3, -1},
        {"eight parts after two table rows", 9000, 2, 8, 4, 8, -1},
        {"more parts asked than allowed", 9000, 0, 50, 2, 8, -1},
        {"parts of 64 records and a short last one", 200, 0, 3, 2, 3, -1},
        {"too few records to cut: one insert", 100, 0, 3, 2, 0, -1},
        {"room for two attached parts: the rest row by row", 9000, 0, 8, 3, 2, 2},
    };
    // The cluster of record k: none for every fifth, none past the end of the list.
    auto clusters = [](uint32_t records) {
        std::vector<uint32_t> c(records - 7);
        for (uint32_t k = 0; k < c.size(); ++k)
            c[k] = k % 5 == 0 ? 0 : k / 7 + 1;
        return c;
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> results;
        for (bool inParts : {false, true}) {
            ClusterDb db(MakeTempDir());
            for (uint32_t i = 0; i < c.tableRows; ++i)
                insert(At(1, 49, 1, 0, 6000000, "T" + std::to_string(i)));
            const oid_t firstId = c.tableRows + 1;
            {
                DbPOIScratchFile file(db.Dir());
                for (uint32_t i = 0; i < c.records; ++i)
                    ASSERT_TRUE(file.Append(Sample(i)));
                WorkerPool pool(c.threads);
                if (c.attachLimit >= 0)
                    sqlite3_limit(db.Db().Handle(), SQLITE_LIMIT_ATTACHED, c.attachLimit);
                if (inParts)
                    file.InsertAllInParts(db.Db(), firstId, clusters(c.records), pool, c.parts);
                else
                    file.InsertAll(db.Db(), firstId, clusters(c.records));
                results.push_back(PoiRows());
                std::vector<std::string> inFolder;
                for (const auto& entry : fs::directory_iterator(db.Dir()))
                    inFolder.push_back(entry.path().filename().string());
                EXPECT_EQ(inFolder.size(), 1u) << c.name << ": only the database itself";
                EXPECT_EQ(AttachedNames().size(), 1 + (inParts ? c.made : 0)) << c.name;
                db.Db().commit();
                file.ReleaseParts();
                EXPECT_EQ(AttachedNames(), (std::vector<std::string>{"main"})) << c.name;
            }
        }
        ASSERT_EQ(results[0].size(), c.tableRows + c.records) << c.name;
        EXPECT_EQ(results[1], results[0]) << c.name;
        // Spot checks against the records themselves (hand-derived from Sample and the list).
        const std::string& first = results[0][c.tableRows];
        EXPECT_EQ(first.rfind("POI rowid=" + std::to_string(c.tableRows + 1) + " m_type=0 m_officialName='POI 0' ", 0),
                  0u)
            << first;
        EXPECT_NE(first.find(" m_cluster=NULL "), std::string::npos) << first;
        const std::string& eighth = results[0][c.tableRows + 8];
        EXPECT_NE(eighth.find(" m_cluster=2 "), std::string::npos) << eighth;
        EXPECT_NE(results[0].back().find(" m_cluster=NULL "), std::string::npos) << "past the end of the list";
    }
}

// A folder whose name holds quotes and a blank: each part is attached under its own file name.
TEST(POIScratchFile, RowsInPartsInAFolderWithQuotesInItsName)
{
    const std::string outer = MakeTempDir();
    const std::string dir = outer + "/it's \"one\" folder";
    fs::create_directories(dir);
    {
        ClusterDb db(dir);
        DbPOIScratchFile file(db.Dir());
        for (uint32_t i = 0; i < 9000; ++i)
            ASSERT_TRUE(file.Append(Sample(i)));
        WorkerPool pool(2);
        file.InsertAllInParts(db.Db(), 1, {}, pool, 3);
        EXPECT_EQ(AttachedNames().size(), 4u) << "the database and three parts";
        const std::vector<std::string> rows = PoiRows();
        ASSERT_EQ(rows.size(), 9000u);
        EXPECT_EQ(rows.back().rfind("POI rowid=9000 ", 0), 0u) << rows.back();
        db.Db().commit();
        file.ReleaseParts();
    }
    fs::remove_all(outer);
}

// A table that already holds an id of the records: no copy, the row by row insert names the POI.
TEST(POIScratchFile, RowsInPartsIntoATableThatHoldsTheirIdsFailLikeOneInsert)
{
    ClusterDb db(MakeTempDir());
    insert(At(1, 49, 1, 0, 6000000, "inserted"));
    DbPOIScratchFile file(db.Dir());
    for (uint32_t i = 0; i < 500; ++i)
        ASSERT_TRUE(file.Append(Sample(i)));
    WorkerPool pool(2);
    try {
        file.InsertAllInParts(db.Db(), 1, {}, pool, 4);
        ADD_FAILURE() << "the insert should fail";
    } catch (const dbException& ex) {
        EXPECT_STREQ(ex.what(), "insert of POI 1 into DbPOI: UNIQUE constraint failed: DbPOI.rowid");
    }
}

TEST(POIStaging, GivesTheTablesIdsAndWritesEachRowOnceWithItsCluster)
{
    ClusterDb db(MakeTempDir());
    const int32_t y = 6000000;
    // Two rows already in the table (a store list, say): ids 1 and 2.
    insert(At(4, 49, 1, 1000, y, "D0"));
    insert(At(4, 49, 1, 1000, y, "D1"));
    POIStaging staging(db.Db());
    EXPECT_EQ(staging.FirstId(), 3u);
    staging.Install();
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(StoreNewPOI(At(4, 49, 1, 1000, y, "S" + std::to_string(i))).getOid(), 3 + i);
    staging.Uninstall();
    EXPECT_EQ(db.Db().CountRecords(DbPOI::DbTable(), nullptr), 2u) << "kept POIs are no rows yet";

    LogCapture log;
    POIClusterer clusterer;
    clusterer.SetStaging(&staging);
    ASSERT_TRUE(clusterer.Run());
    EXPECT_TRUE(staging.Written());
    // 258 POIs at one place: one split into 129 and 129.
    EXPECT_TRUE(log.Contains("2 POI clusters created in country DEU."));
    std::map<oid_t, oid_t> clusterOf;
    dbStream<DbPOICluster> clusters;
    std::vector<size_t> sizes;
    while (const DbPOICluster* c = clusters.next()) {
        sizes.push_back(c->m_poiList.size());
        for (const auto& r : c->m_poiList)
            EXPECT_TRUE(clusterOf.emplace(r.getOid(), clusters.currentId()).second);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{129, 129}));
    std::vector<std::string> names;
    dbStream<DbPOI> pois;
    oid_t expectedId = 1;
    while (const DbPOI* p = pois.next()) {
        EXPECT_EQ(pois.currentId(), expectedId++);
        names.push_back(p->m_officialName);
        ASSERT_EQ(clusterOf.count(pois.currentId()), 1u) << pois.currentId();
        EXPECT_EQ(p->m_cluster.getOid(), clusterOf[pois.currentId()]) << pois.currentId();
    }
    ASSERT_EQ(names.size(), 258u);
    EXPECT_EQ(names[0], "D0");
    EXPECT_EQ(names[1], "D1");
    EXPECT_EQ(names[2], "S0");
    EXPECT_EQ(names[257], "S255");
}

// The same POIs, once inserted into the table and once kept in a staging, give the same rows,
// clusters and log lines: zones, countries, a country 0, a zone the list does not name, a zone
// the list names twice, rows of the table before the staged ones, a POI too large for a cluster.
TEST(POIStaging, SameRowsClustersAndLogLinesAsTheTable)
{
    struct Case {
        const char* name;
        std::vector<int32_t> zones;
        uint32_t direct;   // POIs inserted into the table before the others are staged
        uint32_t rejected; // the large POI is in zone 1: left out once per naming of the zone
    } cases[] = {
        {"one zone, all staged", {1}, 0, 1},
        {"two zones, table rows first", {1, 3}, 150, 1},
        {"a zone named twice", {1, 3, 1}, 40, 2},
    };
    const uint8_t countries[] = {49, 33, 0, 43};
    const int32_t zones[] = {1, 1, 3, 2, 1};
    auto poi = [&](uint32_t i) {
        // Spread POIs (several splits by position and by count), with a few large records.
        DbPOI p = At(uint16_t(i % 9), countries[i % 4], zones[i % 5], int32_t((i * 7919) % 400000) * 5,
                     6000000 + int32_t((i * 104729) % 300000) * 3, "N" + std::to_string(i));
        if (i % 97 == 0)
            p.m_telephone = std::string(2000, '1');
        if (i % 9 == 8)
            p.m_type = 40000; // stored as a signed 16-bit value
        p.m_houseNumber = std::to_string(i % 300);
        p.m_streetName = i % 2 ? "STRASSE" : "";
        p.m_cityName = "ORT";
        p.m_postalCode = "0815";
        p.m_sourceID = int32_t(i) * 1000 - 5;
        p.m_sourceIDPresent = i % 3 == 0;
        p.m_nationalImportance = i % 7 == 0;
        p.m_virtual = i % 19 == 0;
        p.m_targetPOI = dbReference<DbPOI>(i % 19 == 0 ? i + 2 : 0);
        p.m_administrative = dbReference<DbAdministrative>(i % 5 == 0 ? 0 : 0xF0000000u + i);
        if (i == 1234)
            p.m_officialName = "HUGE" + std::string(70000, 'h'); // more than a cluster can hold
        return p;
    };
    const uint32_t n = 3000;
    for (const Case& c : cases) {
        // The table clustered on one thread is the reference; the staging and more threads
        // (the countries are then split side by side) must not change a row or a line.
        const struct {
            bool staged;
            unsigned threads;
            uint32_t rowsPerPart; // 0: the default (no parts at this size)
        } variants[] = {{false, 0, 0},  {true, 0, 0},   {true, 4, 0},  {false, 4, 0},
                        {true, 4, 700}, {true, 0, 700}, {true, 1, 300}}; // 300: 8 parts on one worker
        std::vector<std::string> tableRows, tableLog;
        for (const auto& v : variants) {
            ClusterDb db(MakeTempDir());
            SetZones(c.zones);
            std::unique_ptr<POIStaging> staging;
            for (uint32_t i = 0; i < n; ++i) {
                if (v.staged && i == c.direct) {
                    staging = std::make_unique<POIStaging>(db.Db());
                    staging->Install();
                }
                // Every eleventh POI has a generic extension of its own (some large enough to
                // split clusters by size): stored first, as the import does.
                DbPOI p = poi(i);
                DbPOIExtensionGeneric extension;
                if (i % 11 == 0) {
                    extension.m_data.assign(i % 22 == 0 ? 3000 : 40, uint8_t(i));
                    p.m_genericExtension = insert(extension);
                }
                EXPECT_EQ(StoreNewPOI(p, i % 11 == 0 ? &extension : nullptr).getOid(), i + 1);
            }
            WorkerPool pool(v.threads);
            if (staging) {
                staging->Uninstall();
                staging->SetWorkerPool(&pool);
                if (v.rowsPerPart)
                    staging->SetRowsPerPart(v.rowsPerPart);
            }
            LogCapture log;
            POIClusterer clusterer;
            clusterer.SetWorkerPool(&pool);
            clusterer.SetStaging(staging.get());
            ASSERT_TRUE(clusterer.Run()) << c.name;
            EXPECT_EQ(clusterer.GetRejectedCount(), c.rejected) << c.name;
            EXPECT_TRUE(log.Contains("ERROR: POI HUGEhhh")) << c.name << ": the left-out POI is named";
            if (!v.staged && v.threads == 0) {
                tableRows = Dump();
                tableLog = log.lines;
                continue;
            }
            EXPECT_EQ(Dump(), tableRows) << c.name << ", staged " << v.staged << ", threads " << v.threads
                                         << ", rows per part " << v.rowsPerPart;
            EXPECT_EQ(log.lines, tableLog) << c.name << ", staged " << v.staged << ", threads " << v.threads
                                           << ", rows per part " << v.rowsPerPart;
        }
        // The POIs of zone 2 (not listed) stay without a cluster.
        ASSERT_GT(tableRows.size(), 3u);
        EXPECT_NE(tableRows[3].find(" m_cluster=NULL m_countryCode=43 m_exportZone=2 "), std::string::npos)
            << tableRows[3];
    }
}

TEST(POIStaging, ARowInsertedBesideTheStagingFailsTheClustering)
{
    ClusterDb db(MakeTempDir());
    POIStaging staging(db.Db());
    staging.Install();
    EXPECT_EQ(StoreNewPOI(At(1, 49, 1, 0, 6000000, "kept")).getOid(), 1u);
    staging.Uninstall();
    insert(At(1, 49, 1, 0, 6000000, "inserted")); // takes id 1 from the kept POI
    LogCapture log;
    POIClusterer clusterer;
    clusterer.SetStaging(&staging);
    EXPECT_FALSE(clusterer.Run());
    EXPECT_TRUE(
        log.Contains("ERROR: POI clustering failed: insert of POI 1 into DbPOI: UNIQUE constraint failed: DbPOI.rowid"))
        << log.lines.size();
}

// The import step: a file that no format accepts ends it; the POIs of the files before stay in
// the table, without clusters, as they were stored.
TEST(POIStaging, AFailedFileLeavesTheEarlierPOIsInTheTable)
{
    ClusterDb db(MakeTempDir());
    const std::string good = db.Dir() + "/two-pois-germany.csv";
    CsvRow a;
    a.country = "DEU";
    a.type = 3;
    a.name = "ERSTER";
    a.longitude = 13.4;
    a.latitude = 52.5;
    CsvRow b = a;
    b.name = "ZWEITER";
    b.longitude = 13.5;
    WriteCsv(good, {a, b});
    const std::string bad = db.Dir() + "/not-a-poi-file.csv";
    {
        std::ofstream out(bad, std::ios::binary);
        out << "only;two\r\n,\r\n";
    }
    VyArray<ImportFileSettings> files;
    files.Add(ImportFileSettings(MrString(good.c_str())));
    files.Add(ImportFileSettings(MrString(bad.c_str())));
    ClusterDbConfig config;
    LogCapture log;
    POIHandlerFI handler;
    handler.SetClusterDbConfig(&config);
    handler.SetImportFiles(files);
    EXPECT_FALSE(handler.Run());
    EXPECT_TRUE(log.Contains("Invalid Format! File not imported"));
    EXPECT_EQ(DbPOIStore::Installed(), nullptr);
    std::vector<std::string> rows = Dump();
    ASSERT_EQ(rows.size(), 2u) << "no cluster was made";
    EXPECT_NE(rows[0].find("POI rowid=1 m_type=3 m_officialName='ERSTER' "), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("POI rowid=2 m_type=3 m_officialName='ZWEITER' "), std::string::npos) << rows[1];
    for (const std::string& row : rows)
        EXPECT_NE(row.find(" m_cluster=NULL m_countryCode=49 m_exportZone=1 "), std::string::npos) << row;
}

// A record packed ahead, with the country and the generic extension the storing thread gives it
// patched in, is the record Append stores of the final POI, byte for byte.
TEST(POIScratchFile, RecordsPackedAheadArePatchedToTheRecordsOfAppend)
{
    const std::string dir = MakeTempDir();
    {
        DbPOIScratchFile appended(dir), packed(dir);
        const uint32_t n = 600;
        for (uint32_t i = 0; i < n; ++i) {
            const DbPOI final = Sample(i);
            // As the reading thread has it: another country, and no extension reference yet
            // (or another one).
            DbPOI early = final;
            early.m_countryCode = uint8_t(i % 3 == 0 ? 0 : final.m_countryCode + 1);
            early.m_genericExtension = dbReference<DbPOIExtensionGeneric>(i % 2 == 0 ? 0 : 77);
            DbPOIPrepared ahead;
            DbPOIScratchFile::Pack(early, ahead);
            ASSERT_TRUE(ahead.made);
            DbPOIScratchFile::Patch(final, ahead);
            DbPOIPrepared reference;
            DbPOIScratchFile::Pack(final, reference);
            ASSERT_EQ(ahead.bytes, reference.bytes) << i;
            ASSERT_TRUE(appended.Append(final));
            ASSERT_TRUE(packed.AppendPacked(ahead.bytes));
        }
        ASSERT_EQ(packed.Count(), n);
        DbPOI a, b;
        appended.Rewind();
        packed.Rewind();
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(appended.Next(a));
            ASSERT_TRUE(packed.Next(b)) << i;
            ExpectSame(b, Sample(i), i);
            ExpectSame(a, b, i);
        }
        EXPECT_FALSE(packed.Next(b));
        EXPECT_FALSE(packed.Failed());
        for (uint32_t i : {0u, 63u, 64u, 599u}) {
            ASSERT_TRUE(packed.Load(i, b));
            ExpectSame(b, Sample(i), i);
        }
    }
    fs::remove_all(dir);
}

// Kept with what Prepare worked out on another thread, the POIs get the ids, clusterer entries
// (record and extension sizes included) and records of plain keeps; what was prepared for
// another extension, or cannot be prepared, is worked out again when kept.
TEST(POIStaging, PreparedPOIsGiveTheEntriesAndRecordsOfPlainKeeps)
{
    ClusterDb db(MakeTempDir());
    DbPOIExtensionGeneric ext;
    for (uint8_t v : {1, 2, 3, 250, 0, 7, 7, 7, 9})
        ext.m_data.push_back(v);
    struct Case {
        const char* name;
        bool extensionKept;     // kept with a generic extension
        bool extensionPrepared; // prepared with one
        bool hotel;             // refers to a hotel extension: nothing can be prepared
        bool made;              // Prepare worked something out
    };
    const Case cases[] = {
        {"plain", false, false, false, true},
        {"with an extension", true, true, false, true},
        {"prepared without the extension it is kept with", true, false, false, true},
        {"prepared with an extension it is kept without", false, true, false, true},
        {"a hotel", false, false, true, false},
    };
    auto make = [&](uint32_t i, const Case& c, bool kept) {
        DbPOI p = At(uint16_t(100 + i), uint8_t(kept ? 49 : 0), 1, int32_t(i) * 1000, 6000000,
                     "NAME " + std::string(i * 7 % 40, 'N'));
        p.m_telephone = i % 2 ? "+49 30 1234" + std::to_string(i) : "";
        p.m_streetName = "STREET";
        p.m_houseNumber = std::to_string(i);
        if (c.hotel)
            p.m_hotelExtension = dbReference<DbPOIExtensionHotel>(5);
        if (kept && c.extensionKept)
            p.m_genericExtension = dbReference<DbPOIExtensionGeneric>(1000 + i);
        return p;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<POIClusterEntry> entries[2];
        std::vector<DbPOI> records[2];
        for (int prepared = 0; prepared < 2; ++prepared) {
            POIStaging staging(db.Db());
            staging.Install();
            for (uint32_t i = 0; i < 20; ++i) {
                const DbPOI final = make(i, c, true);
                const DbPOIExtensionGeneric* kept = c.extensionKept ? &ext : nullptr;
                if (prepared) {
                    DbPOIPrepared ahead;
                    PrepareNewPOI(make(i, c, false), c.extensionPrepared ? &ext : nullptr, ahead);
                    EXPECT_EQ(ahead.made, c.made);
                    EXPECT_EQ(StoreNewPOI(final, kept, &ahead).getOid(), 1 + i);
                } else {
                    EXPECT_EQ(StoreNewPOI(final, kept).getOid(), 1 + i);
                }
            }
            staging.Uninstall();
            for (const POIStaging::Group& g : staging.Groups())
                entries[prepared].insert(entries[prepared].end(), g.entries.begin(), g.entries.end());
            for (uint32_t i = 0; i < 20; ++i) {
                DbPOI p;
                ASSERT_TRUE(staging.Load(1 + i, p));
                records[prepared].push_back(p);
            }
        }
        ASSERT_EQ(entries[0].size(), 20u);
        ASSERT_EQ(entries[1].size(), 20u);
        for (uint32_t i = 0; i < 20; ++i) {
            const POIClusterEntry &a = entries[0][i], &b = entries[1][i];
            EXPECT_EQ(a.x, b.x) << i;
            EXPECT_EQ(a.y, b.y) << i;
            EXPECT_EQ(a.ref, b.ref) << i;
            EXPECT_EQ(a.type, b.type) << i;
            EXPECT_EQ(a.recordSize, b.recordSize) << i;
            EXPECT_EQ(a.extensionSize, b.extensionSize) << i;
            EXPECT_EQ(a.index, b.index) << i;
            if (c.extensionKept && !c.hotel) {
                EXPECT_GT(b.extensionSize, 0u) << i;
            }
            ExpectSame(records[1][i], records[0][i], i);
            EXPECT_EQ(records[1][i].m_countryCode, 49) << i;
        }
    }
}

// The GDF POI imports' writer: the ids it answers ahead are the ids the POIs get, straight in the
// table (rows after those there, across a full group) and in a staging; a virtual POI kept before
// its real POI names it by the id answered ahead.
TEST(PendingPOIs, IdsAnsweredAheadAreTheIdsThePOIsGet)
{
    ClusterDb db(MakeTempDir());
    const int32_t y = 6000000;
    insert(At(4, 49, 1, 1000, y, "D0"));
    insert(At(4, 49, 1, 1000, y, "D1"));
    const size_t count = PendingPOIs::kGroup + 10;
    {
        PendingPOIs pending;
        pending.Next() = At(4, 49, 1, 1000, y, "T0"); // before any id was asked
        pending.Keep();
        for (size_t i = 1; i < count; ++i) {
            EXPECT_EQ(pending.NextId(), 3 + i) << i;
            pending.Next() = At(4, 49, 1, 1000, y, "T" + std::to_string(i));
            pending.Keep();
        }
        pending.Next() = At(4, 49, 1, 1000, y, "not kept");
        pending.Flush();
        EXPECT_EQ(pending.NextId(), 3 + count);
    }
    std::vector<std::string> names;
    dbStream<DbPOI> rows;
    while (const DbPOI* p = rows.next()) {
        EXPECT_EQ(rows.currentId(), oid_t(names.size() + 1));
        names.push_back(p->m_officialName);
    }
    ASSERT_EQ(names.size(), count + 2);
    EXPECT_EQ(names[2], "T0");
    EXPECT_EQ(names.back(), "T" + std::to_string(count - 1));

    // In a staging: a virtual POI, then its real POI.
    POIStaging staging(db.Db());
    staging.Install();
    {
        PendingPOIs pending;
        const oid_t first = pending.NextId();
        EXPECT_EQ(first, staging.FirstId());
        DbPOI& v = pending.Next();
        v = At(4, 49, 1, 1000, y, "");
        v.m_virtual = true;
        v.m_targetPOI = dbReference<DbPOI>(pending.NextId() + 1);
        pending.Keep();
        pending.Next() = At(4, 49, 1, 1000, y, "REAL");
        pending.Keep();
        pending.Flush();
        EXPECT_EQ(staging.Count(), 2u);
        EXPECT_EQ(db.Db().CountRecords(DbPOI::DbTable(), nullptr), count + 2) << "kept POIs are no rows yet";
    }
    staging.Uninstall();
    POIClusterer clusterer;
    clusterer.SetStaging(&staging);
    ASSERT_TRUE(clusterer.Run());
    dbCursor<DbPOI> virtuals;
    ASSERT_EQ(virtuals.select(dbQuery("m_virtual=", true)), 1);
    EXPECT_EQ(virtuals.currentId(), staging.FirstId());
    DbPOI real;
    ASSERT_TRUE(load(virtuals->m_targetPOI, real));
    EXPECT_EQ(real.m_officialName, "REAL");
    EXPECT_FALSE(real.m_cluster.isNull());
}

// A POI stored beside the writer after its ids were answered takes one of them: the write fails
// (in the table and in a staging) instead of giving the POIs other ids.
TEST(PendingPOIs, AnIdTakenMeanwhileFailsTheWrite)
{
    ClusterDb db(MakeTempDir());
    {
        PendingPOIs pending;
        EXPECT_EQ(pending.NextId(), 1u);
        insert(At(1, 49, 1, 0, 6000000, "inserted"));
        pending.Next() = At(1, 49, 1, 0, 6000000, "pending");
        pending.Keep();
        EXPECT_THROW(pending.Flush(), dbException);
    }
    POIStaging staging(db.Db());
    staging.Install();
    PendingPOIs pending;
    EXPECT_EQ(pending.NextId(), 2u);
    EXPECT_EQ(StoreNewPOI(At(1, 49, 1, 0, 6000000, "kept")).getOid(), 2u);
    pending.Next() = At(1, 49, 1, 0, 6000000, "pending");
    pending.Keep();
    EXPECT_THROW(pending.Flush(), dbException);
    staging.Uninstall();
}

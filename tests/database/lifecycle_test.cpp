#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/Schemas.h"
#include "db_test_support.h"

namespace {
using Points = std::vector<std::pair<int32_t, int32_t>>;
TEST(ProDatabase, PoolSizeFromTheEnvironmentOnlyWhenNoneIsGiven)
{
    setenv("DB_POOL_SIZE", "4321", 1);
    ProDatabase a(ClusterSchema());
    ProDatabase b(ClusterSchema(), dbAllAccess, 0x2800);
    unsetenv("DB_POOL_SIZE");
    ProDatabase c(ClusterSchema());
    EXPECT_EQ(a.poolSize(), 4321u);
    EXPECT_EQ(b.poolSize(), 0x2800u);
    EXPECT_EQ(c.poolSize(), 0u);
    // Every opening passes its own pool size, which replaces the constructed one.
    TempDir dir;
    ASSERT_TRUE(a.open(dir.File("p.dbs"), dbAllAccess, 0xF000));
    EXPECT_EQ(a.poolSize(), 0xF000u);
    a.close();
}

TEST(ProDatabase, CloseCommitsTruncateEmptiesReopenWorks)
{
    TempDir dir;
    std::string file = dir.File("c.dbs");
    ProDatabase db(ClusterSchema());
    db.BindRecordClasses();
    ASSERT_TRUE(db.open(file));
    DbClusterConfig cfg;
    cfg.m_gdfDbFile = "gdf.dbs";
    cfg.m_exportZoneList = {DbExportZone(1), DbExportZone(2)};
    dbReference<DbClusterConfig> ref = insert(cfg);
    ASSERT_FALSE(ref.isNull());
    db.close(); // no explicit commit

    ASSERT_TRUE(db.open(file, dbReadOnly));
    {
        dbCursor<DbClusterConfig> c;
        ASSERT_EQ(c.select(), 1);
        EXPECT_EQ(c->m_gdfDbFile, "gdf.dbs");
        ASSERT_EQ(c->m_exportZoneList.size(), 2u);
        EXPECT_EQ(c->m_exportZoneList[1].m_name, "GermanyNorth");
        EXPECT_EQ(c->m_supplier, 255);
        EXPECT_EQ(c.currentRef(), ref);
        dbCursor<DbClusterConfig> u(dbCursorForUpdate);
        u.select();
        EXPECT_THROW(u.update(), dbException) << "read-only database accepted an update";
    }
    db.close();

    ASSERT_TRUE(db.open(file, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
    dbCursor<DbClusterConfig> c;
    EXPECT_EQ(c.select(), 0) << "truncate starts an empty file";
    db.close();
    EXPECT_THROW(c.select(), dbException) << "closed database";
}

struct BindingCase {
    const char* name;
    bool open;  // state of the database when the record classes are asked
    bool bound; // DbClusterConfig and DbPOI reach the database
};

TEST(ProDatabase, RecordClassesLoseTheirBindingOnCloseTable)
{
    TempDir dir;
    const std::string file = dir.File("b.dbs");
    const std::vector<BindingCase> cases = {
        {"open", true, true},
        {"closed", false, false},
        {"opened again", true, true},
        {"closed again", false, false},
    };
    {
        ProDatabase db(ClusterSchema());
        db.BindRecordClasses();
        for (const BindingCase& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.open)
                ASSERT_TRUE(db.open(file));
            else
                db.close();
            EXPECT_EQ(DbClusterConfig::GetDatabase(), c.bound ? &db : nullptr);
            EXPECT_EQ(DbPOI::GetDatabase(), c.bound ? &db : nullptr);
            DbClusterConfig cfg;
            EXPECT_EQ(insert(cfg).isNull(), !c.bound) << "insert";
            dbCursor<DbClusterConfig> cursor;
            if (c.bound)
                EXPECT_GE(cursor.select(), 1);
            else
                EXPECT_THROW(cursor.select(), dbException);
        }
    }
    // The object is gone: the classes do not point at it.
    EXPECT_EQ(DbClusterConfig::GetDatabase(), nullptr);
    // Another open database keeps its binding when a second one with the same schema opens.
    ProDatabase first(ClusterSchema());
    ProDatabase second(ClusterSchema());
    ASSERT_TRUE(first.open(dir.File("first.dbs")));
    ASSERT_TRUE(second.open(dir.File("second.dbs")));
    EXPECT_EQ(DbPOI::GetDatabase(), &first);
    first.close();
    EXPECT_EQ(DbPOI::GetDatabase(), nullptr);
    second.close();
}

TEST(ProDatabase, RollbackForgetsUncommittedRecords)
{
    ScratchDb s(ClusterSchema());
    insert(DbPOI(1, 1));
    s.db().commit();
    insert(DbPOI(2, 1));
    s.db().rollback();
    dbCursor<DbPOI> c;
    ASSERT_EQ(c.select(), 1);
    EXPECT_EQ(c->m_type, 1);
}

TEST(dbCursor, NavigationRemoveAndRemoveAll)
{
    ScratchDb s(ClusterSchema());
    for (uint16_t t = 1; t <= 5; ++t)
        insert(DbPOI(t, t % 2 ? 1 : 2));
    dbCursor<DbPOI> c(dbCursorForUpdate);
    ASSERT_EQ(c.select(dbQuery("m_exportZone=", 1)), 3);
    EXPECT_EQ(c->m_type, 1);
    EXPECT_EQ(c.next()->m_type, 3);
    EXPECT_EQ(c.next()->m_type, 5);
    EXPECT_EQ(c.next(), nullptr);
    EXPECT_EQ(c->m_type, 5) << "next at the end stays on the last record";
    EXPECT_EQ(c.prev()->m_type, 3);
    c.remove();
    EXPECT_EQ(c->m_type, 5) << "remove moves to the next record";
    EXPECT_EQ(c.first()->m_type, 1);
    c->m_officialName = "changed";
    c.update();
    dbCursor<DbPOI> v;
    EXPECT_EQ(v.select(), 4);
    EXPECT_EQ(v->m_officialName, "changed");
    EXPECT_EQ(v.select(dbQuery("m_type=", uint16_t(3))), 0);
    dbCursor<DbPOI> viewOnly;
    viewOnly.select();
    EXPECT_THROW(viewOnly.remove(), dbException);
    c.removeAll();
    EXPECT_EQ(v.select(), 0);
    EXPECT_EQ(c.get(), nullptr);
}
} // namespace

namespace {
TEST(ProDatabase, SqliteErrorsArriveAsDbException)
{
    ScratchDb s(ClusterSchema());
    insert(DbPOI(1, 1));
    // Take the table away underneath the layer: the next write fails inside SQLite.
    ASSERT_EQ(sqlite3_exec(s.db().Handle(), "DROP TABLE \"DbPOI\"", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        insert(DbPOI(2, 1));
        ADD_FAILURE() << "no exception";
    } catch (const dbException& e) {
        EXPECT_EQ(e.getErrCode(), dbException::SqlError);
        EXPECT_NE(std::string(e.getMsg()).find("DbPOI"), std::string::npos) << e.getMsg();
    }
}
} // namespace

// Many records of one table in few statements: 130 map entries after two inserted one by one
// (64 rows a statement: 64 + 64 + 2) take the ids 3 to 132 in their order.
TEST(ProDatabase, InsertRecordsNumbersTheRowsInTheirOrder)
{
    ScratchDb s(ClusterSchema());
    ProDatabase& db = s.db();
    for (int i = 1; i <= 2; ++i) {
        DbRoutingEdgeMap m;
        m.m_lineFeatureOID = -i;
        ASSERT_EQ(insert(m).getOid(), oid_t(i));
    }
    std::vector<DbRoutingEdgeMap> rows(130);
    std::vector<const void*> pointers;
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].m_lineFeatureOID = int32_t(1000 + i);
        rows[i].m_routingEdge = dbReference<DbRoutingEdge>(oid_t(7 * i + 1));
        pointers.push_back(&rows[i]);
    }
    EXPECT_EQ(db.InsertRecords(DbRoutingEdgeMap::DbTable(), pointers.data(), pointers.size()), 3u);
    EXPECT_EQ(db.InsertRecords(DbRoutingEdgeMap::DbTable(), pointers.data(), 0), 0u);
    dbCursor<DbRoutingEdgeMap> c;
    ASSERT_EQ(c.select(), 132);
    const struct {
        oid_t id;
        int32_t line;
        oid_t edge;
    } cases[] = {{1, -1, 0}, {2, -2, 0}, {3, 1000, 1}, {66, 1063, 442}, {67, 1064, 449}, {131, 1128, 897}, {132, 1129, 904}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        const DbRoutingEdgeMap* m = c.at(dbReference<DbRoutingEdgeMap>(k.id));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->m_lineFeatureOID, k.line);
        EXPECT_EQ(m->m_routingEdge.getOid(), k.edge);
    }
    // The index of the table knows the rows of a statement too.
    dbReference<DbRoutingEdge> edge;
    EXPECT_TRUE(DbRoutingEdgeMap::Find(1100, edge));
    EXPECT_EQ(edge.getOid(), 701u);
}

// A table selected in parts: 20 map entries, line 100 + i in row i (1..20), the odd rows
// selected. The parts join to what the whole selection gives; an ordered query is refused.
TEST(ProDatabase, SelectIdsBetweenGivesThePartOfTheSelection)
{
    ScratchDb s(ClusterSchema());
    ProDatabase& db = s.db();
    dbmeta::TableDesc& table = DbRoutingEdgeMap::DbTable();
    EXPECT_EQ(db.LargestId(table), 0u);
    for (int i = 1; i <= 20; ++i) {
        DbRoutingEdgeMap m;
        m.m_lineFeatureOID = 100 + i;
        m.m_routingEdge = dbReference<DbRoutingEdge>(oid_t(i % 2));
        ASSERT_EQ(insert(m).getOid(), oid_t(i));
    }
    EXPECT_EQ(db.LargestId(table), 20u);
    const dbQuery odd("m_routingEdge=", 1);
    const struct {
        oid_t first, last;
        std::vector<oid_t> ids;
    } cases[] = {
        {0, 7, {1, 3, 5, 7}},
        {8, 14, {9, 11, 13}},
        {15, 20, {15, 17, 19}},
        {4, 4, {}},
        {21, 99, {}},
        {0, 99, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        std::vector<oid_t> ids{77}; // appended to
        ASSERT_TRUE(db.SelectIdsBetween(table, &odd, c.first, c.last, ids));
        std::vector<oid_t> expected{77};
        expected.insert(expected.end(), c.ids.begin(), c.ids.end());
        EXPECT_EQ(ids, expected);
    }
    // Without a query every row of the part.
    std::vector<oid_t> all;
    ASSERT_TRUE(db.SelectIdsBetween(table, nullptr, 18, 25, all));
    EXPECT_EQ(all, (std::vector<oid_t>{18, 19, 20}));
    // Ordered by another field, parts would not join.
    const dbQuery ordered("m_routingEdge=", 1, " order by m_lineFeatureOID desc");
    std::vector<oid_t> none{5};
    EXPECT_FALSE(db.SelectIdsBetween(table, &ordered, 0, 20, none));
    EXPECT_EQ(none, (std::vector<oid_t>{5}));
}

// Rows inserted under ids of their own: 70 rows (two statements) with ids 5, 7, ... 143 after a
// row 1; the next row inserted gets 144. An id taken already, or 0, fails the insert.
TEST(ProDatabase, InsertRecordsUnderGivenIdsKeepsTheIds)
{
    ScratchDb s(ClusterSchema());
    ProDatabase& db = s.db();
    DbGuidanceEdge single;
    single.m_roadClass = 9;
    ASSERT_EQ(insert(single).getOid(), 1u);
    std::vector<DbGuidanceEdge> rows(70);
    std::vector<const void*> pointers;
    std::vector<oid_t> ids;
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].m_roadClass = uint8_t(i % 7);
        rows[i].m_coordList = {DbCoord{int32_t(i), 2}, DbCoord{int32_t(i), 3}};
        pointers.push_back(&rows[i]);
        ids.push_back(oid_t(5 + 2 * i));
    }
    db.InsertRecords(DbGuidanceEdge::DbTable(), pointers.data(), ids.data(), ids.size());
    const struct {
        oid_t id;
        bool found;
        uint8_t roadClass;
        int32_t x;
    } cases[] = {{1, true, 9, 0}, {2, false, 0, 0}, {5, true, 0, 0}, {6, false, 0, 0}, {131, true, 0, 63},
                 {133, true, 1, 64}, {143, true, 6, 69}, {144, false, 0, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        DbGuidanceEdge g;
        ASSERT_EQ(load(dbReference<DbGuidanceEdge>(k.id), g), k.found);
        if (!k.found)
            continue;
        EXPECT_EQ(g.m_roadClass, k.roadClass);
        if (k.id != 1) {
            ASSERT_EQ(g.m_coordList.size(), 2u);
            EXPECT_EQ(g.m_coordList[1].m_x, k.x);
            EXPECT_EQ(g.m_coordList[1].m_y, 3);
        }
    }
    EXPECT_EQ(insert(single).getOid(), 144u);

    const oid_t taken[] = {20, 7};
    EXPECT_THROW(db.InsertRecords(DbGuidanceEdge::DbTable(), pointers.data(), taken, 2), dbException);
    const oid_t none[] = {0};
    EXPECT_THROW(db.InsertRecords(DbGuidanceEdge::DbTable(), pointers.data(), none, 1), dbException);
    // The failed statement inserted nothing: 20 is still free.
    DbGuidanceEdge g;
    EXPECT_FALSE(load(dbReference<DbGuidanceEdge>(20), g));
    dbCursor<DbGuidanceEdge> c;
    EXPECT_EQ(c.select(), 72);
}

// The same statement of two rows run three times: each run stores what its rows hold, not what
// an earlier run bound (arrays longer before, a reference set before and null now, a text), and
// what was stored stays when the records bound are changed or gone afterwards.
TEST(ProDatabase, InsertRecordsRunAgainStoresEachRowAsGiven)
{
    ScratchDb s(ClusterSchema());
    ProDatabase& db = s.db();
    const struct {
        oid_t id;
        std::vector<oid_t> guidance;
        size_t houseNumbers;
        oid_t nodeA;
        const char* country;
    } cases[] = {{1, {7, 8, 9}, 2, 4, "DEU"}, {2, {11, 12}, 1, 5, "FRA"}, {3, {13}, 0, 0, ""},
                 {4, {}, 3, 6, "AUT"},        {5, {}, 0, 0, "X"},         {6, {21, 22, 23, 24}, 0, 9, "ITA"}};
    for (size_t run = 0; run < 3; ++run) {
        std::vector<DbRoutingEdge> rows(2);
        const void* pointers[2] = {&rows[0], &rows[1]};
        const oid_t ids[2] = {cases[2 * run].id, cases[2 * run + 1].id};
        for (size_t r = 0; r < 2; ++r) {
            const auto& k = cases[2 * run + r];
            for (const oid_t g : k.guidance)
                rows[r].m_guidanceEdges.push_back(dbReference<DbGuidanceEdge>(g));
            for (size_t h = 0; h < k.houseNumbers; ++h)
                rows[r].m_houseNumbers.push_back(
                    DbHouseNumberRange(h % 2 == 0, false, int32_t(10 * h + 1), int32_t(10 * h + 9)));
            rows[r].m_nodeA = dbReference<DbRoutingNode>(k.nodeA);
            rows[r].m_isoCountryCode = k.country;
            rows[r].m_length = int32_t(100 + k.id);
        }
        db.InsertRecords(DbRoutingEdge::DbTable(), pointers, ids, 2);
        // Changed after the insert: not what is stored.
        rows[0].m_isoCountryCode = "ZZZ";
        rows[0].m_guidanceEdges.clear();
    }
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        DbRoutingEdge e;
        ASSERT_TRUE(load(dbReference<DbRoutingEdge>(k.id), e));
        ASSERT_EQ(e.m_guidanceEdges.size(), k.guidance.size());
        for (size_t g = 0; g < k.guidance.size(); ++g)
            EXPECT_EQ(e.m_guidanceEdges[g].getOid(), k.guidance[g]);
        ASSERT_EQ(e.m_houseNumbers.size(), k.houseNumbers);
        for (size_t h = 0; h < k.houseNumbers; ++h) {
            EXPECT_EQ(e.m_houseNumbers[h].m_firstNumber, int32_t(10 * h + 1));
            EXPECT_EQ(e.m_houseNumbers[h].m_lastNumber, int32_t(10 * h + 9));
        }
        EXPECT_EQ(e.m_nodeA.getOid(), k.nodeA);
        EXPECT_EQ(e.m_isoCountryCode, k.country);
        EXPECT_EQ(e.m_length, int32_t(100 + k.id));
    }
    // A null reference is stored as SQL NULL also after a run that bound one there.
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.Handle(), "SELECT rowid FROM DbRoutingEdge WHERE m_nodeA IS NULL ORDER BY rowid",
                                 -1, &q, nullptr),
              SQLITE_OK);
    std::vector<sqlite3_int64> nulls;
    while (sqlite3_step(q) == SQLITE_ROW)
        nulls.push_back(sqlite3_column_int64(q, 0));
    sqlite3_finalize(q);
    EXPECT_EQ(nulls, (std::vector<sqlite3_int64>{3, 5}));
}

// The same statement of four rows run again and again leaves the parameters that hold a row's
// value already as they are: what every run stores is what an insert of each record alone
// stores, also where a run keeps a value of the run before (a reference, a count, a text), where
// bytes change in the same room with the same length (a text changed in place, arrays of the same
// length), where a reference goes null and back, and where a value moves to another row of the
// statement. Every column of each row is compared with that of its record inserted alone.
TEST(ProDatabase, InsertRecordsRunAgainStoresWhatInsertsAloneStore)
{
    ScratchDb s(ClusterSchema());
    ProDatabase& db = s.db();
    const struct {
        std::vector<oid_t> guidance;
        oid_t nodeA;
        const char* country;
        int32_t length;
        bool ferry;
        int32_t lowX;
    } runs[][4] = {
        {{{7, 8}, 4, "DEU", 100, false, 1},
         {{7, 8}, 4, "DEU", 100, false, 1},
         {{}, 0, "", 0, true, -5},
         {{9}, 6, "AUT", 7, false, 2}},
        {{{7, 8}, 4, "DEU", 100, false, 1},
         {{9, 8}, 0, "FRA", 100, true, 1},
         {{}, 0, "", 0, true, -5},
         {{9}, 6, "AUT", 8, false, 2}},
        {{{3, 4}, 5, "ITA", 101, true, 3},
         {{9, 8}, 4, "FRA", 100, true, 1},
         {{1}, 2, "", 0, false, -5},
         {{}, 0, "AUT", 8, false, 2}},
        {{{3, 4}, 5, "ITA", 101, true, 3},
         {{9, 8}, 4, "FRA", 100, true, 1},
         {{1}, 2, "", 0, false, -5},
         {{}, 0, "AUT", 8, false, 2}},
    };
    // The records of every run are the same objects: a text or an array changed in place keeps
    // its room.
    std::vector<DbRoutingEdge> rows(4);
    std::vector<DbRoutingEdge> alone;
    const void* pointers[4] = {&rows[0], &rows[1], &rows[2], &rows[3]};
    oid_t next = 1;
    for (const auto& run : runs) {
        oid_t ids[4];
        for (size_t r = 0; r < 4; ++r) {
            const auto& k = run[r];
            DbRoutingEdge& e = rows[r];
            if (e.m_guidanceEdges.size() == k.guidance.size())
                for (size_t g = 0; g < k.guidance.size(); ++g)
                    e.m_guidanceEdges[g] = dbReference<DbGuidanceEdge>(k.guidance[g]);
            else {
                e.m_guidanceEdges.clear();
                for (const oid_t g : k.guidance)
                    e.m_guidanceEdges.push_back(dbReference<DbGuidanceEdge>(g));
            }
            if (e.m_isoCountryCode.size() == std::string(k.country).size())
                e.m_isoCountryCode.replace(0, e.m_isoCountryCode.size(), k.country);
            else
                e.m_isoCountryCode = k.country;
            e.m_nodeA = dbReference<DbRoutingNode>(k.nodeA);
            e.m_length = k.length;
            e.m_ferry = k.ferry;
            e.m_rect = dbRectangle(k.lowX, 0, k.lowX + 10, 10);
            alone.push_back(e);
            ids[r] = next++;
        }
        db.InsertRecords(DbRoutingEdge::DbTable(), pointers, ids, 4);
    }
    const oid_t first = next;
    for (const DbRoutingEdge& e : alone)
        ASSERT_EQ(insert(e).getOid(), next++);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.Handle(), "SELECT * FROM DbRoutingEdge WHERE rowid = ?", -1, &q, nullptr),
              SQLITE_OK);
    const auto row = [q](oid_t id) {
        std::vector<std::pair<int, std::string>> values;
        sqlite3_reset(q);
        sqlite3_bind_int64(q, 1, id);
        if (sqlite3_step(q) != SQLITE_ROW)
            return values;
        for (int c = 0; c < sqlite3_column_count(q); ++c) {
            const int type = sqlite3_column_type(q, c);
            const void* blob = sqlite3_column_blob(q, c);
            values.emplace_back(type, std::string(static_cast<const char*>(blob ? blob : ""),
                                                  size_t(sqlite3_column_bytes(q, c))));
        }
        return values;
    };
    for (oid_t id = 1; id < first; ++id) {
        SCOPED_TRACE(id);
        const auto bulk = row(id);
        ASSERT_FALSE(bulk.empty());
        EXPECT_EQ(bulk, row(first - 1 + id));
        DbRoutingEdge e;
        ASSERT_TRUE(load(dbReference<DbRoutingEdge>(id), e));
        const DbRoutingEdge& k = alone[id - 1];
        EXPECT_EQ(e.m_isoCountryCode, k.m_isoCountryCode);
        EXPECT_EQ(e.m_nodeA, k.m_nodeA);
        EXPECT_EQ(e.m_guidanceEdges, k.m_guidanceEdges);
        EXPECT_EQ(e.m_rect.lowX(), k.m_rect.lowX());
    }
    sqlite3_finalize(q);
}

// Rows under ids that follow the table's last row one by one (numbered as the database would)
// and rows after a gap: after row 1, ids 2..71 (64 + 6 rows), 80..85 (a gap before them), 86..87;
// every row under its id with its values, the next insert gets 88. Ids taken already fail also
// when they follow one another, and insert nothing.
TEST(ProDatabase, InsertRecordsUnderIdsAfterTheLastRowAndAfterAGap)
{
    ScratchDb s(ClusterSchema());
    ProDatabase& db = s.db();
    DbRoutingNode single;
    single.m_coord.m_x = -1;
    ASSERT_EQ(insert(single).getOid(), 1u);
    const struct {
        oid_t first;
        size_t count;
    } runs[] = {{2, 70}, {80, 6}, {86, 2}};
    for (const auto& run : runs) {
        std::vector<DbRoutingNode> rows(run.count);
        std::vector<const void*> pointers;
        std::vector<oid_t> ids;
        for (size_t i = 0; i < run.count; ++i) {
            rows[i].m_coord.m_x = int32_t(10 * (run.first + i));
            rows[i].m_coord.m_y = 7;
            pointers.push_back(&rows[i]);
            ids.push_back(oid_t(run.first + i));
        }
        db.InsertRecords(DbRoutingNode::DbTable(), pointers.data(), ids.data(), ids.size());
    }
    const struct {
        oid_t id;
        bool found;
        int32_t x;
    } cases[] = {{1, true, -1},  {2, true, 20},   {65, true, 650}, {66, true, 660}, {71, true, 710}, {72, false, 0},
                 {79, false, 0}, {80, true, 800}, {85, true, 850}, {86, true, 860}, {87, true, 870}, {88, false, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        DbRoutingNode n;
        ASSERT_EQ(load(dbReference<DbRoutingNode>(k.id), n), k.found);
        if (k.found) {
            EXPECT_EQ(n.m_coord.m_x, k.x);
        }
    }
    EXPECT_EQ(insert(single).getOid(), 88u);
    DbRoutingNode again[2];
    const void* pointers[2] = {&again[0], &again[1]};
    const oid_t taken[2] = {50, 51};
    EXPECT_THROW(db.InsertRecords(DbRoutingNode::DbTable(), pointers, taken, 2), dbException);
    dbCursor<DbRoutingNode> c;
    EXPECT_EQ(c.select(), 80); // 1 + 70 + 6 + 2 + 88
}

// Rows whose arrays were made ahead (RowArrays, as another thread would) are stored as the
// inserts that make them themselves store them: guidance edges of 2, 0 and 3 points with 1, 0
// and 2 line features, under ids 1..3 (appended) and 10..12 (after a gap).
TEST(ProDatabase, InsertRecordsWithArraysMadeAheadStoresThem)
{
    ScratchDb s(ClusterSchema());
    ProDatabase& db = s.db();
    const ProDatabase::RowArrays made(DbGuidanceEdge::DbTable());
    ASSERT_EQ(made.Count(), 3u); // the line features, the points and the speed limits
    const struct {
        Points points;
        std::vector<int64_t> lines;
    } rows[] = {{{{1, 2}, {3, 4}}, {77}}, {{}, {}}, {{{-5, 6}, {7, -8}, {9, 10}}, {88, 99}}};
    for (const oid_t first : {oid_t(1), oid_t(10)}) {
        std::vector<DbGuidanceEdge> records(3);
        std::vector<std::string> arrays(3 * made.Count());
        const void* pointers[3];
        const std::string* ahead[3];
        oid_t ids[3];
        for (size_t i = 0; i < 3; ++i) {
            for (const auto& [x, y] : rows[i].points)
                records[i].m_coordList.push_back(DbCoord{x, y});
            for (const int64_t lf : rows[i].lines) {
                DbLineFeatureRef ref;
                ref.m_combinedID = lf;
                records[i].m_lineFeatureList.push_back(ref);
            }
            records[i].m_roadClass = uint8_t(i + 1);
            made.Make(&records[i], &arrays[i * made.Count()]);
            pointers[i] = &records[i];
            ahead[i] = &arrays[i * made.Count()];
            ids[i] = first + oid_t(i);
        }
        db.InsertRecords(DbGuidanceEdge::DbTable(), pointers, ids, 3, ahead);
    }
    for (const oid_t first : {oid_t(1), oid_t(10)})
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(first + i);
            DbGuidanceEdge g;
            ASSERT_TRUE(load(dbReference<DbGuidanceEdge>(first + oid_t(i)), g));
            Points points;
            for (const DbCoord& c : g.m_coordList)
                points.emplace_back(c.m_x, c.m_y);
            EXPECT_EQ(points, rows[i].points);
            std::vector<int64_t> lines;
            for (const DbLineFeatureRef& ref : g.m_lineFeatureList)
                lines.push_back(ref.m_combinedID);
            EXPECT_EQ(lines, rows[i].lines);
            EXPECT_EQ(g.m_roadClass, uint8_t(i + 1));
        }
}

TEST(ProDatabase, InsertRecordsIntoAReadOnlyDatabaseInsertsNothing)
{
    TempDir dir;
    const std::string file = dir.File("r.dbs");
    {
        ProDatabase w(ClusterSchema());
        ASSERT_TRUE(w.open(file));
        w.close();
    }
    ProDatabase db(ClusterSchema(), dbReadOnly);
    ASSERT_TRUE(db.open(file, dbReadOnly));
    DbRoutingEdgeMap m;
    const void* one = &m;
    EXPECT_EQ(db.InsertRecords(DbRoutingEdgeMap::DbTable(), &one, 1), 0u);
    EXPECT_EQ(db.CountRecords(DbRoutingEdgeMap::DbTable(), nullptr), 0u);
    db.close();
}

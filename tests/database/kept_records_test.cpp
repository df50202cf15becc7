// Records and query results kept by a connection for repeated reads: every read gives what is
// stored, whatever changed the row. And the stored forms of arrays read back in place.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/DbStorage.h"
#include "DatabaseInterface/ProDatabase/dbColumnScan.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/Schemas.h"
#include "db_test_support.h"

namespace {

// A database that keeps records and results (the default keeps results only).
class KeepingDb {
public:
    // Opens a new, truncated file with the given budget for records and a fixed 1 MiB for query
    // results. A budget of 0 leaves just the results being kept. A failed open throws, so no test
    // runs on a closed database.
    explicit KeepingDb(size_t recordBytes) : m_file(m_dir.File("kept.dbs")), m_db(ClusterSchema())
    {
        dbOpenParameters p;
        p.databaseName = m_file;
        p.fileOpenFlags = dbOpenParameters::dbTruncate;
        p.recordCacheBytes = recordBytes;
        p.resultCacheBytes = 1 << 20;
        if (!m_db.open(p))
            throw std::runtime_error("cannot open " + m_file);
        // Has to follow a successful open and come before the tests call insert and load, which
        // are given no database of their own.
        m_db.BindRecordClasses();
    }
    // Closes the connection in the destructor body, before the members are destroyed.
    ~KeepingDb() { m_db.close(); }
    ProDatabase& db() { return m_db; }

private:
    // Members are built in this order and destroyed in reverse: the directory must exist before
    // the file name is formed from it, and it must outlive the connection to the file inside it.
    TempDir m_dir;
    std::string m_file;
    ProDatabase m_db;
};

// Builds a node with one matrix row per edge and one penalty in each row. The values depend on the
// position, so a mixed-up row shows: three edges give lengths 100, 200, 300 and speed limits 30,
// 31, 32. The casts keep their values up to 226 edges, where the speed limit reaches 255.
DbRoutingNode Node(int64_t sourceId, std::vector<oid_t> edges)
{
    DbRoutingNode n;
    n.m_sourceId = sourceId;
    for (oid_t e : edges)
        n.m_meetingEdges.push_back(dbReference<DbRoutingEdge>(e));
    n.m_penaltyConnectionMatrix.resize(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) {
        DbConnectionPenalty p;
        p.m_length = uint16_t(100 * (i + 1));
        p.m_speedLimit = uint8_t(30 + i);
        n.m_penaltyConnectionMatrix[i].push_back(p);
    }
    return n;
}

// The stored source id of a node, read through the layer; -1 when the node is gone.
int64_t SourceId(oid_t oid)
{
    // Uses a fresh record for each call, so nothing from an earlier load can pass for a stored
    // value. The tests store positive source ids, which keeps -1 free to mean that the load
    // failed.
    DbRoutingNode n;
    return load(dbReference<DbRoutingNode>(oid), n) ? n.m_sourceId : -1;
}

// Reads the same value with plain SQLite calls, past the layer's kept records. Taking the handle
// has a side effect on what is kept, so calls to this come after the layer's own reads. Should
// preparing fail, the statement stays null, SQLite refuses to step it and the result is -1.
int64_t SourceIdInFile(ProDatabase& db, oid_t oid)
{
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.Handle(), "SELECT \"m_sourceId\" FROM \"DbRoutingNode\" WHERE rowid = ?", -1, &s,
                                 nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(s, 1, oid);
    int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return v;
}

void Sql(sqlite3* h, const std::string& sql)
{
    // A fatal assertion leaves just this function; the calling lambda and the test go on, with the
    // failure recorded.
    ASSERT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

TEST(KeptRecords, EveryChangeOfARowIsSeenByTheNextLoad)
{
    // Each case: three nodes with source ids 11, 12, 13, each loaded twice (so kept), then one
    // change; afterwards the source ids the layer reads, as the file holds them.
    struct Case {
        const char* change;
        // Receives the database and a raw handle taken before the loads. Changes made on that
        // early handle must be noticed although the layer's own update functions are not involved.
        std::function<void(ProDatabase&, sqlite3*)> act;
        int64_t expected[3];
    } cases[] = {
        {"update through the layer",
         [](ProDatabase&, sqlite3*) {
             // Loads the whole record before changing one field, since update is given a complete
             // record and not a single column.
             DbRoutingNode n;
             ASSERT_TRUE(load(dbReference<DbRoutingNode>(2), n));
             n.m_sourceId = 22;
             update(dbReference<DbRoutingNode>(2), n);
         },
         {11, 22, 13}},
        {"update through a cursor",
         [](ProDatabase&, sqlite3*) {
             dbCursor<DbRoutingNode> c(dbCursorForUpdate);
             // Finds the record by its stored source id, so node 3 becomes the current record, and
             // the change goes through the cursor's own copy.
             ASSERT_EQ(c.select(dbQuery("m_sourceId=", int64_t(13))), 1);
             c->m_sourceId = 33;
             c.update();
         },
         {11, 12, 33}},
        {"SQL update on a handle taken before the loads",
         [](ProDatabase&, sqlite3* h) { Sql(h, "UPDATE \"DbRoutingNode\" SET \"m_sourceId\" = 31 WHERE rowid = 1"); },
         {31, 12, 13}},
        {"SQL update of every row",
         [](ProDatabase&, sqlite3* h) { Sql(h, "UPDATE \"DbRoutingNode\" SET \"m_sourceId\" = \"m_sourceId\" + 100"); },
         {111, 112, 113}},
        {"SQL delete of one row",
         [](ProDatabase&, sqlite3* h) { Sql(h, "DELETE FROM \"DbRoutingNode\" WHERE rowid = 3"); }, {11, 12, -1}},
        {"remove through the layer",
         [](ProDatabase& db, sqlite3*) { db.RemoveRecord(DbRoutingNode::DbTable(), 1); }, {-1, 12, 13}},
        {"remove every record", [](ProDatabase& db, sqlite3*) { db.RemoveAll(DbRoutingNode::DbTable()); },
         {-1, -1, -1}},
        {"SQL delete of every row on a fresh handle",
         [](ProDatabase& db, sqlite3*) { Sql(db.Handle(), "DELETE FROM \"DbRoutingNode\""); }, {-1, -1, -1}},
        {"update, then rollback",
         [](ProDatabase& db, sqlite3*) {
             DbRoutingNode n;
             ASSERT_TRUE(load(dbReference<DbRoutingNode>(1), n));
             n.m_sourceId = 41;
             update(dbReference<DbRoutingNode>(1), n);
             // Inside the transaction the new value must already be visible. This load may also
             // leave 41 among the kept records, which the rollback then has to drop.
             ASSERT_EQ(SourceId(1), 41);
             db.rollback();
         },
         {-1, -1, -1}}, // the rows were written in the same transaction
        {"commit, update, rollback",
         [](ProDatabase& db, sqlite3*) {
             // The commit makes the three inserted rows permanent, so the rollback below undoes
             // the update alone and node 3 returns to 13. Without it the rows would vanish, as in
             // the case before.
             db.commit();
             DbRoutingNode n;
             ASSERT_TRUE(load(dbReference<DbRoutingNode>(3), n));
             n.m_sourceId = 43;
             update(dbReference<DbRoutingNode>(3), n);
             db.rollback();
         },
         {11, 12, 13}},
    };
    // Runs each case with no records kept, with ample room, and with a budget of one byte, which
    // is too small for a node. The results must not depend on the budget.
    for (size_t kept : {size_t(0), size_t(1) << 20, size_t(1)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.change) + ", record bytes kept " + std::to_string(kept));
            KeepingDb s(kept);
            // Taken before anything is loaded, because asking for the handle later would drop the
            // kept records and the case would no longer test them.
            sqlite3* h = s.db().Handle();
            // The table is new, so the nodes get the oids 1, 2 and 3, and the source id of each is
            // 10 plus its oid.
            for (int64_t id : {11, 12, 13})
                ASSERT_FALSE(insert(Node(id, {1, 2})).isNull());
            // The first round reads the rows and the second can be answered from kept records;
            // both must agree before the change is made.
            for (int round = 0; round < 2; ++round)
                for (oid_t oid = 1; oid <= 3; ++oid)
                    ASSERT_EQ(SourceId(oid), int64_t(10 + oid));
            // Assertions inside the lambda end the lambda alone, so the checks below run even if
            // the change itself failed.
            c.act(s.db(), h);
            // The layer's reads first: taking the handle for the file's own view drops what is kept.
            for (int round = 0; round < 2; ++round)
                for (oid_t oid = 1; oid <= 3; ++oid)
                    EXPECT_EQ(SourceId(oid), c.expected[oid - 1]) << "node " << oid << ", round " << round;
            // Compares the file with the same expectations, so that a change seen by the layer but
            // not written, or the reverse, is found.
            for (oid_t oid = 1; oid <= 3; ++oid)
                EXPECT_EQ(SourceIdInFile(s.db(), oid), c.expected[oid - 1]) << "node " << oid;
        }
    }
}

// Changes one loaded copy in depth and loads the record again. The lists need their own storage in
// each copy: if b shared its edges or matrix rows with the kept record, c would come back
// shortened or with a length of 9.
TEST(KeptRecords, ALoadedCopyIsTheCallersOwn)
{
    KeepingDb s(1 << 20);
    ASSERT_EQ(insert(Node(7, {4, 5, 6})).getOid(), 1u);
    DbRoutingNode a, b, c;
    ASSERT_TRUE(load(dbReference<DbRoutingNode>(1), a));
    // By now the record has been loaded once and can come from memory, which is the copy that must
    // not be tied to the kept one.
    ASSERT_TRUE(load(dbReference<DbRoutingNode>(1), b));
    b.m_meetingEdges.clear();
    b.m_penaltyConnectionMatrix[0][0].m_length = 9;
    b.m_sourceId = 8;
    ASSERT_TRUE(load(dbReference<DbRoutingNode>(1), c));
    ASSERT_EQ(c.m_meetingEdges.size(), 3u);
    EXPECT_EQ(c.m_meetingEdges[0].getOid(), 4u);
    EXPECT_EQ(c.m_meetingEdges[2].getOid(), 6u);
    ASSERT_EQ(c.m_penaltyConnectionMatrix.size(), 3u);
    // Row 0 must show 100 again and not the 9 written into b. Row 2 holds 300 and 32, the values
    // Node gives to the third edge.
    EXPECT_EQ(c.m_penaltyConnectionMatrix[0][0].m_length, 100);
    EXPECT_EQ(c.m_penaltyConnectionMatrix[2][0].m_length, 300);
    EXPECT_EQ(c.m_penaltyConnectionMatrix[2][0].m_speedLimit, 32);
    EXPECT_EQ(c.m_sourceId, 7);
}

TEST(KeptRecords, FewBytesKeptStillReadEveryRecordRight)
{
    // Room for about two nodes: loads in a pattern that keeps pushing the oldest out.
    KeepingDb s(1200);
    // Source id, edge and oid all follow from the same number: node 5 has source id 1005 and an
    // edge to 5. A record handed out under the wrong oid therefore shows in both fields.
    for (int64_t id = 1; id <= 20; ++id)
        ASSERT_FALSE(insert(Node(1000 + id, {oid_t(id)})).isNull());
    // Returns to 1, 2 and 3 after other nodes have come between, so they may have been pushed out,
    // and reads 5 three times running, where it may still be kept. Both paths must give the same
    // record.
    const oid_t order[] = {1, 2, 1, 3, 2, 20, 1, 19, 20, 5, 5, 5, 1, 2, 3};
    for (int round = 0; round < 3; ++round)
        for (oid_t oid : order) {
            DbRoutingNode n;
            ASSERT_TRUE(load(dbReference<DbRoutingNode>(oid), n));
            EXPECT_EQ(n.m_sourceId, 1000 + int64_t(oid));
            ASSERT_EQ(n.m_meetingEdges.size(), 1u);
            EXPECT_EQ(n.m_meetingEdges[0].getOid(), oid);
        }
}

// The table starts with source ids 5, 4, 5, so the query for 5 gives oids 1 and 3. That answer is
// asked for until it can be a kept one, then the table is changed and the query and the count must
// both follow.
TEST(KeptResults, QueriesAndCountsFollowEveryChangeOfTheirTable)
{
    struct Case {
        const char* change;
        std::function<void(ProDatabase&, sqlite3*)> act;
        std::vector<oid_t> ids; // of m_sourceId = 5
        // Stated apart from the ids because CountRecords is a request of its own, whose kept
        // answer can go stale separately from that of SelectIds.
        size_t count;
    } cases[] = {
        {"nothing", [](ProDatabase&, sqlite3*) {}, {1, 3}, 2},
        {"insert", [](ProDatabase&, sqlite3*) { ASSERT_FALSE(insert(Node(5, {})).isNull()); }, {1, 3, 4}, 3},
        {"update through the layer",
         [](ProDatabase&, sqlite3*) {
             // Node 2 held source id 4 and did not match. After the update it does, so the result
             // has to gain a row although none was inserted.
             DbRoutingNode n = Node(5, {});
             update(dbReference<DbRoutingNode>(2), n);
         },
         {1, 2, 3}, 3},
        {"SQL update on a handle taken before",
         [](ProDatabase&, sqlite3* h) { Sql(h, "UPDATE \"DbRoutingNode\" SET \"m_sourceId\" = 6 WHERE rowid = 1"); },
         {3}, 1},
        {"remove", [](ProDatabase& db, sqlite3*) { db.RemoveRecord(DbRoutingNode::DbTable(), 3); }, {1}, 1},
        {"remove every record", [](ProDatabase& db, sqlite3*) { db.RemoveAll(DbRoutingNode::DbTable()); }, {}, 0},
        {"rollback after commit and insert",
         [](ProDatabase& db, sqlite3*) {
             // Makes the first three nodes permanent. The rollback then takes back the fourth
             // alone, and the result must be 1 and 3 again.
             db.commit();
             ASSERT_FALSE(insert(Node(5, {})).isNull());
             db.rollback();
         },
         {1, 3}, 2},
        {"a change of another table",
         [](ProDatabase&, sqlite3*) { ASSERT_FALSE(insert(DbGuidanceEdge()).isNull()); }, {1, 3}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // No records are kept here, so a stale answer can come from the kept results alone.
        KeepingDb s(0);
        sqlite3* h = s.db().Handle();
        for (int64_t id : {5, 4, 5})
            ASSERT_FALSE(insert(Node(id, {})).isNull());
        // The same query object serves before and after the change, so both requests have equal
        // text and an equal bound value.
        const dbQuery q("m_sourceId=", int64_t(5));
        // Repeats the question so that the later rounds can be answered from the kept result.
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(s.db().SelectIds(DbRoutingNode::DbTable(), &q), (std::vector<oid_t>{1, 3}));
            EXPECT_EQ(s.db().CountRecords(DbRoutingNode::DbTable(), &q), 2u);
        }
        c.act(s.db(), h);
        // Round 0 follows directly on the change; round 1 checks the answer that may have been
        // kept since.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(s.db().SelectIds(DbRoutingNode::DbTable(), &q), c.ids) << "round " << round;
            EXPECT_EQ(s.db().CountRecords(DbRoutingNode::DbTable(), &q), c.count) << "round " << round;
        }
    }
}

// The queries share their text and differ in the bound number alone. A result kept under the text
// without the value would answer the query for 6 with the rows of 5.
TEST(KeptResults, TheBoundValuesTellQueriesApart)
{
    KeepingDb s(0);
    for (int64_t id : {5, 6, 5, 7})
        ASSERT_FALSE(insert(Node(id, {})).isNull());
    // 8 matches nothing, and its empty result must not be taken for that of another value. 5 and 6
    // come again at the end, after other values have been asked for.
    struct Case {
        int64_t id;
        std::vector<oid_t> ids;
    } cases[] = {{5, {1, 3}}, {6, {2}}, {7, {4}}, {8, {}}, {5, {1, 3}}, {6, {2}}};
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            const dbQuery q("m_sourceId=", c.id);
            EXPECT_EQ(s.db().SelectIds(DbRoutingNode::DbTable(), &q), c.ids) << c.id;
            EXPECT_EQ(s.db().CountRecords(DbRoutingNode::DbTable(), &q), c.ids.size()) << c.id;
        }
}

// Packed arrays: little-endian elements of their width.
TEST(StoredArrays, PackedFormsByteForByte)
{
    // Each case packs an array, compares the bytes, and unpacks the expected bytes rather than the
    // ones just produced, so an error shared by both directions cannot cancel itself out.
    struct Case {
        const char* what;
        std::function<std::string()> pack;
        std::string bytes;
        std::function<bool(const std::string&)> unpackedRight;
    } cases[] = {
        {"int8", [] { std::string o; dbArray<int8_t> a{-1, 127, 0}; dbstore::ToPacked(dbmeta::TypeOf<dbArray<int8_t>>(), &a, o); return o; },
         std::string("\xFF\x7F\x00", 3),
         [](const std::string& b) {
             // The target already holds an element, which unpacking must replace and not add to.
             dbArray<int8_t> a{9};
             return dbstore::FromPacked(dbmeta::TypeOf<dbArray<int8_t>>(), b.data(), b.size(), &a) &&
                    a == dbArray<int8_t>{-1, 127, 0};
         }},
        {"int16", [] { std::string o; dbArray<int16_t> a{1, -2}; dbstore::ToPacked(dbmeta::TypeOf<dbArray<int16_t>>(), &a, o); return o; },
         std::string("\x01\x00\xFE\xFF", 4),
         [](const std::string& b) {
             dbArray<int16_t> a;
             return dbstore::FromPacked(dbmeta::TypeOf<dbArray<int16_t>>(), b.data(), b.size(), &a) &&
                    a == dbArray<int16_t>{1, -2};
         }},
        {"uint16", [] { std::string o; dbArray<uint16_t> a{0xFFFF, 0x1234}; dbstore::ToPacked(dbmeta::TypeOf<dbArray<uint16_t>>(), &a, o); return o; },
         std::string("\xFF\xFF\x34\x12", 4),
         [](const std::string& b) {
             dbArray<uint16_t> a;
             return dbstore::FromPacked(dbmeta::TypeOf<dbArray<uint16_t>>(), b.data(), b.size(), &a) &&
                    a == dbArray<uint16_t>{0xFFFF, 0x1234};
         }},
        {"int32", [] { std::string o; dbArray<int32_t> a{-2147483647 - 1, 0x01020304}; dbstore::ToPacked(dbmeta::TypeOf<dbArray<int32_t>>(), &a, o); return o; },
         std::string("\x00\x00\x00\x80\x04\x03\x02\x01", 8),
         [](const std::string& b) {
             // The target starts longer than the result, so it also has to shrink, from five
             // elements to two.
             dbArray<int32_t> a{1, 2, 3, 4, 5};
             return dbstore::FromPacked(dbmeta::TypeOf<dbArray<int32_t>>(), b.data(), b.size(), &a) &&
                    a == dbArray<int32_t>{-2147483647 - 1, 0x01020304};
         }},
        {"int64", [] { std::string o; dbArray<int64_t> a{-2}; dbstore::ToPacked(dbmeta::TypeOf<dbArray<int64_t>>(), &a, o); return o; },
         std::string("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8),
         [](const std::string& b) {
             dbArray<int64_t> a;
             return dbstore::FromPacked(dbmeta::TypeOf<dbArray<int64_t>>(), b.data(), b.size(), &a) &&
                    a == dbArray<int64_t>{-2};
         }},
        {"references",
         [] {
             std::string o;
             // A null reference is stored as four zero bytes. The second oid has its top bit set
             // and must come back unsigned: 0x80000001 is stored as 01 00 00 80.
             dbArray<dbReference<DbRoutingNode>> a{dbReference<DbRoutingNode>(), dbReference<DbRoutingNode>(0x80000001u)};
             dbstore::ToPacked(dbmeta::TypeOf<dbArray<dbReference<DbRoutingNode>>>(), &a, o);
             return o;
         },
         std::string("\x00\x00\x00\x00\x01\x00\x00\x80", 8),
         [](const std::string& b) {
             dbArray<dbReference<DbRoutingNode>> a;
             return dbstore::FromPacked(dbmeta::TypeOf<dbArray<dbReference<DbRoutingNode>>>(), b.data(), b.size(), &a) &&
                    a.size() == 2 && a[0].isNull() && a[1].getOid() == 0x80000001u;
         }},
        {"empty", [] { std::string o = "x"; dbArray<int32_t> a; dbstore::ToPacked(dbmeta::TypeOf<dbArray<int32_t>>(), &a, o); return o; },
         std::string(),
         [](const std::string& b) {
             dbArray<int32_t> a{7};
             return dbstore::FromPacked(dbmeta::TypeOf<dbArray<int32_t>>(), b.data(), b.size(), &a) && a.empty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.pack(), c.bytes);
        EXPECT_TRUE(c.unpackedRight(c.bytes));
    }
    // A length that is no multiple of the width: the whole elements, and false.
    dbArray<int16_t> a;
    // The bytes 05 00 form the number 5; the single 07 behind them is half an element and is
    // dropped.
    EXPECT_FALSE(dbstore::FromPacked(dbmeta::TypeOf<dbArray<int16_t>>(), "\x05\x00\x07", 3, &a));
    EXPECT_EQ(a, dbArray<int16_t>{5});
}

// Reads JSON lists straight into structures. Keys may come in any order, a key the structure lacks
// is skipped together with its nested value, and a member without a key keeps its default. Text
// that does not parse as a whole gives false.
TEST(StoredArrays, JsonTextsOfStructuresReadInPlace)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::pair<int64_t, bool>> refs; // m_combinedID, m_fromToEqualsAB
    } cases[] = {
        {"[]", true, {}},
        {"[{\"m_combinedID\":12,\"m_fromToEqualsAB\":1}]", true, {{12, true}}},
        {" [ { \"m_combinedID\" : -7 , \"m_fromToEqualsAB\" : true } , {\"m_combinedID\":0} ] ", true,
         {{-7, true}, {0, false}}},
        {"[{\"m_fromToEqualsAB\":false,\"m_combinedID\":+5}]", true, {{5, false}}}, // keys out of order
        {"[{\"m_combinedID\":9223372036854775807}]", true, {{9223372036854775807LL, false}}},
        {"[{\"m_combinedID\":-9223372036854775807}]", true, {{-9223372036854775807LL, false}}},
        {"[{\"m_combinedID\":123456789012345678}]", true, {{123456789012345678LL, false}}},
        // Numbers with a fraction or an exponent: whole numbers read, others fail the text.
        {"[{\"m_combinedID\":-2e1},{\"m_combinedID\":1E3},{\"m_combinedID\":7.0}]", true,
         {{-20, false}, {1000, false}, {7, false}}},
        {"[{\"m_combinedID\":1.9}]", false, {}},
        {"[{\"m_combinedID\":1e30}]", false, {}},
        {"[{\"m_unknown\":[1,{\"a\":\"b\"}],\"m_combinedID\":3}]", true, {{3, false}}},
        {"[{\"m\\u005fcombinedID\":4}]", true, {{4, false}}}, // an escaped key
        // null stands for a null reference alone: an integer or a bool of null fails.
        {"[{\"m_combinedID\":null}]", false, {}},
        {"[{\"m_fromToEqualsAB\":null}]", false, {}},
        {"[{\"m_combinedID\":1}] x", false, {}}, // text behind the value
        {"[{\"m_combinedID\":}]", false, {}},
        {"[{\"m_combinedID\":1", false, {}},
        {"[{\"m_combinedID\" 1}]", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dbArray<DbLineFeatureRef> a;
        EXPECT_EQ(dbstore::FromJson(dbmeta::TypeOf<dbArray<DbLineFeatureRef>>(), c.text, std::strlen(c.text), &a),
                  c.ok);
        // After a failure the content of the array is not specified here, so nothing more is
        // checked.
        if (!c.ok)
            continue;
        ASSERT_EQ(a.size(), c.refs.size());
        for (size_t i = 0; i < a.size(); ++i) {
            // Large numbers must be read exactly: going through a double would turn
            // 123456789012345678 into 123456789012345680.
            EXPECT_EQ(a[i].m_combinedID, c.refs[i].first) << i;
            EXPECT_EQ(a[i].m_fromToEqualsAB, c.refs[i].second) << i;
        }
    }
}

// Covers both directions: the escapes that a reader must accept, and the narrower set that ToJson
// itself writes.
TEST(StoredArrays, JsonStringsRoundTrip)
{
    struct Case {
        const char* text; // a JSON array of strings
        std::vector<std::string> values;
    } cases[] = {
        {"[\"\"]", {""}},
        {"[\"plain text\",\"two\"]", {"plain text", "two"}},
        {"[\"a\\\"b\\\\c\"]", {"a\"b\\c"}},
        {"[\"\\n\\t\\r\\b\\f\\/\"]", {"\n\t\r\b\f/"}},
        {"[\"\\u0041\\u00e9\\u20AC\"]", {"A\xE9\xE2\x82\xAC"}}, // below 0x100 one byte, else UTF-8
        {"[\"\\u0001x\"]", {"\x01x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dbArray<std::string> a;
        ASSERT_TRUE(dbstore::FromJson(dbmeta::TypeOf<dbArray<std::string>>(), c.text, std::strlen(c.text), &a));
        EXPECT_EQ(std::vector<std::string>(a.begin(), a.end()), c.values);
    }
    // What ToJson writes reads back as it was, control characters and 8-bit bytes included.
    dbArray<std::string> written{"tab\there", "quote\"", std::string("nul\0byte", 8), "\x7F\x80\xFF", "\x1F"};
    std::string text;
    dbstore::ToJson(dbmeta::TypeOf<dbArray<std::string>>(), &written, text);
    EXPECT_EQ(text, std::string("[\"tab\\u0009here\",\"quote\\\"\",\"nul\\u0000byte\",\"\x7F\x80\xFF\",\"\\u001f\"]"));
    dbArray<std::string> back;
    ASSERT_TRUE(dbstore::FromJson(dbmeta::TypeOf<dbArray<std::string>>(), text.data(), text.size(), &back));
    EXPECT_EQ(back, written);
}

// Fixes the bytes of the compact form and then reads back extreme values. Existing databases hold
// lists in this form, so a change of the expected bytes means that stored data no longer reads the
// same.
TEST(StoredArrays, CompactListsByteForByteAndBack)
{
    const dbmeta::TypeDesc* refs = dbmeta::TypeOf<dbArray<DbLineFeatureRef>>();
    const dbmeta::TypeDesc* texts = dbmeta::TypeOf<dbArray<std::string>>();
    const dbmeta::TypeDesc* matrix = dbmeta::TypeOf<dbArray<dbArray<DbConnectionPenalty>>>();
    // The bytes behind the 4-byte shape: count, then zigzag varints and texts.
    const auto body = [](const dbmeta::TypeDesc* t, const void* v) {
        std::string out;
        dbstore::ToCompact(t, v, out);
        const uint32_t shape = dbstore::CompactShape(t);
        // The shape comes first, with its lowest byte in front. It is compared here and cut off,
        // so the expectations below do not depend on its value.
        EXPECT_EQ(out.substr(0, 4), std::string({char(shape & 0xFF), char((shape >> 8) & 0xFF),
                                                 char((shape >> 16) & 0xFF), char(shape >> 24)}));
        return out.substr(4);
    };
    dbArray<DbLineFeatureRef> small(1);
    small[0].m_combinedID = -7;
    small[0].m_fromToEqualsAB = true;
    // 01 is the count. Zigzag maps -7 to 13, written 0d, and true, as 1, to 2, written 02.
    EXPECT_EQ(body(refs, &small), std::string("\x01\x0d\x02", 3));
    const dbArray<std::string> ab{"ab"};
    // The count is 1 and the text length 2, both written plain and not as zigzag. The literal is
    // split because "\x02ab" would be read as one long hex escape.
    EXPECT_EQ(body(texts, &ab), std::string("\x01\x02" "ab", 4));
    const dbArray<DbLineFeatureRef> none;
    EXPECT_EQ(body(refs, &none), std::string(1, '\0'));

    // Whatever a field holds comes back as it was.
    dbArray<DbLineFeatureRef> extremes(4);
    // Zigzag turns INT64_MIN into 64 set bits, which need ten varint bytes of seven bits each.
    // INT64_MAX also takes ten, while -1 becomes 1 and takes a single byte.
    extremes[0].m_combinedID = INT64_MIN;
    extremes[1].m_combinedID = INT64_MAX;
    extremes[1].m_fromToEqualsAB = true;
    extremes[2].m_combinedID = -1;
    std::string bytes;
    dbstore::ToCompact(refs, &extremes, bytes);
    dbArray<DbLineFeatureRef> back;
    std::string why;
    ASSERT_TRUE(dbstore::FromCompact(refs, bytes.data(), bytes.size(), &back, &why)) << why;
    ASSERT_EQ(back.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back[i].m_combinedID, extremes[i].m_combinedID) << i;
        EXPECT_EQ(back[i].m_fromToEqualsAB, extremes[i].m_fromToEqualsAB) << i;
    }
    const dbArray<std::string> odd{"", "tab\there", std::string("nul\0byte", 8), "\x7F\x80\xFF"};
    bytes.clear();
    dbstore::ToCompact(texts, &odd, bytes);
    // Starts with a leftover element that reading has to replace.
    dbArray<std::string> oddBack{"left over"};
    ASSERT_TRUE(dbstore::FromCompact(texts, bytes.data(), bytes.size(), &oddBack));
    EXPECT_EQ(oddBack, odd);
    // Rows of 2, 0 and 1 elements: the empty row in the middle must keep its place. 65535 and 255
    // are the largest values of their members and would come back negative if read as signed.
    dbArray<dbArray<DbConnectionPenalty>> rows(3);
    rows[0].resize(2);
    rows[0][1].m_length = 65535;
    rows[0][1].m_speedLimit = 255;
    rows[2].resize(1);
    rows[2][0].m_length = 7;
    bytes.clear();
    dbstore::ToCompact(matrix, &rows, bytes);
    dbArray<dbArray<DbConnectionPenalty>> rowsBack;
    ASSERT_TRUE(dbstore::FromCompact(matrix, bytes.data(), bytes.size(), &rowsBack));
    ASSERT_EQ(rowsBack.size(), 3u);
    ASSERT_EQ(rowsBack[0].size(), 2u);
    EXPECT_EQ(rowsBack[0][1].m_length, 65535);
    EXPECT_EQ(rowsBack[0][1].m_speedLimit, 255);
    EXPECT_TRUE(rowsBack[1].empty());
    ASSERT_EQ(rowsBack[2].size(), 1u);
    EXPECT_EQ(rowsBack[2][0].m_length, 7);
    // Counts the outer rows, the empty one included, without building the array.
    EXPECT_EQ(dbstore::CompactLength(bytes.data(), bytes.size()), 3u);

    // A list of one type does not read as another.
    EXPECT_NE(dbstore::CompactShape(refs), dbstore::CompactShape(texts));
    // The bytes still hold the matrix. The stored shape must rule out reading them as texts,
    // however well the bytes behind it might happen to parse.
    EXPECT_FALSE(dbstore::FromCompact(texts, bytes.data(), bytes.size(), &oddBack, &why));
    EXPECT_EQ(why, "a list stored for another shape of array of string");
}

TEST(StoredArrays, ListsStoredCompactAndAsJsonTextReadAlike)
{
    KeepingDb s(0);
    DbGuidanceEdge e;
    for (int32_t i = 0; i < 3; ++i) {
        DbCoord c;
        c.m_x = 100 * i;
        c.m_y = -7 * i;
        e.m_coordList.push_back(c);
    }
    // Inserts the same record twice, so any difference between the two rows comes from the storage
    // form alone. The first stays compact, the second is rewritten below.
    const oid_t compact = insert(e).getOid(), text = insert(e).getOid();
    insert(DbGuidanceEdge()); // no shape points
    sqlite3* db = s.db().Handle();
    // The second row's list as the JSON text of a file written before the compact form.
    ASSERT_EQ(sqlite3_exec(db,
                           ("UPDATE DbGuidanceEdge SET m_coordList = qvf_json(m_coordList, 'DbGuidanceEdge', "
                            "'m_coordList') WHERE rowid = " +
                            std::to_string(text))
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    // Returns the storage class of the column and its content as JSON, for example "text" followed
    // by the list. The column texts are copied into strings before finalize, because SQLite frees
    // them with the statement.
    const auto typeOf = [&](oid_t id) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("SELECT typeof(m_coordList), qvf_json(m_coordList, 'DbGuidanceEdge', 'm_coordList') FROM "
                                "DbGuidanceEdge WHERE rowid = " +
                                std::to_string(id))
                                   .c_str(),
                           -1, &st, nullptr);
        std::string type, json;
        if (sqlite3_step(st) == SQLITE_ROW) {
            type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            json = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        }
        sqlite3_finalize(st);
        return type + " " + json;
    };
    const std::string json = "[{\"m_x\":0,\"m_y\":0},{\"m_x\":100,\"m_y\":-7},{\"m_x\":200,\"m_y\":-14}]";
    // The storage classes prove that the two rows really differ in form, while qvf_json gives the
    // same text for both.
    EXPECT_EQ(typeOf(compact), "blob " + json);
    EXPECT_EQ(typeOf(text), "text " + json);
    for (oid_t id : {compact, text}) {
        DbGuidanceEdge b;
        ASSERT_TRUE(load(dbReference<DbGuidanceEdge>(id), b));
        ASSERT_EQ(b.m_coordList.size(), 3u) << id;
        EXPECT_EQ(b.m_coordList[2].m_x, 200) << id;
        EXPECT_EQ(b.m_coordList[2].m_y, -14) << id;
    }
    // The number of elements from the stored list alone.
    ColumnScan scan(&s.db(), "DbGuidanceEdge", {"m_coordList"});
    std::vector<size_t> counts;
    while (scan.Step())
        counts.push_back(scan.Elements(0));
    EXPECT_EQ(counts, (std::vector<size_t>{3, 3, 0}));
    EXPECT_EQ(dbstore::JsonLength("[]", 2), 0u);
    // Three top-level elements: a list, an object and a number. The comma and bracket inside the
    // string "x,]", like the comma in [1,2], must not be counted.
    const char* nested = " [ [1,2], {\"a\":\"x,]\"}, 3 ] ";
    EXPECT_EQ(dbstore::JsonLength(nested, std::strlen(nested)), 3u);
}

TEST(StoredArrays, AGuidanceEdgeReadsBackFieldForField)
{
    // Runs once with records read from the file each time and once with room to keep them, so both
    // ways of loading are compared with the same values.
    for (size_t kept : {size_t(0), size_t(1) << 20}) {
        SCOPED_TRACE(kept);
        KeepingDb s(kept);
        DbGuidanceEdge e;
        DbLineFeatureRef r;
        // This is minus 2 to the power of 32, whose low 32 bits are zero: cut to 32 bits anywhere
        // on the way, it would come back as 0.
        r.m_combinedID = -4294967296LL;
        r.m_fromToEqualsAB = true;
        e.m_lineFeatureList.push_back(r);
        for (int32_t i = 0; i < 3; ++i) {
            DbCoord c;
            c.m_x = -1000000 * i;
            c.m_y = 2000000 * i + 1;
            e.m_coordList.push_back(c);
        }
        DbGuidanceSpeedLimit l;
        l.m_limit = 130;
        l.m_daymask = 0x7F;
        e.m_speedLimits.push_back(l);
        e.m_roundabout = true;
        ASSERT_EQ(insert(e).getOid(), 1u);
        // The first load reads the row; with records kept, the later ones can come from memory and
        // must not lose a list.
        for (int round = 0; round < 3; ++round) {
            DbGuidanceEdge b;
            ASSERT_TRUE(load(dbReference<DbGuidanceEdge>(1), b));
            ASSERT_EQ(b.m_lineFeatureList.size(), 1u);
            EXPECT_EQ(b.m_lineFeatureList[0].m_combinedID, -4294967296LL);
            EXPECT_TRUE(b.m_lineFeatureList[0].m_fromToEqualsAB);
            ASSERT_EQ(b.m_coordList.size(), 3u);
            EXPECT_EQ(b.m_coordList[2].m_x, -2000000);
            EXPECT_EQ(b.m_coordList[2].m_y, 4000001);
            ASSERT_EQ(b.m_speedLimits.size(), 1u);
            EXPECT_EQ(b.m_speedLimits[0].m_limit, 130);
            EXPECT_EQ(b.m_speedLimits[0].m_daymask, 0x7F);
            EXPECT_TRUE(b.m_roundabout);
            // Left at its default while m_roundabout is set, so two flags stored in each other's
            // place would show.
            EXPECT_FALSE(b.m_ramp);
        }
    }
}
} // namespace

namespace {
// An element of every kind a compact list holds, a structure and a list inside it.
struct CompactInner {
    QVF_DB_STRUCT("CompactInner")
public:
    uint16_t m_small = 0;
    std::string m_text;
};
// Mixes members of different widths, signed and unsigned, with texts, a nested structure and
// lists. The narrow members m_tiny, m_unsigned and m_value serve the range checks below.
struct CompactElement {
    QVF_DB_STRUCT("CompactElement")
public:
    bool m_flag = false;
    int8_t m_tiny = 0;
    uint16_t m_unsigned = 0;
    int32_t m_value = 0;
    int64_t m_wide = 0;
    std::string m_text;
    dbReference<DbRoutingNode> m_node;
    dbRectangle m_rect;
    CompactInner m_inner;
    dbArray<CompactInner> m_list;
    dbArray<int32_t> m_numbers;
};
// These two lists describe the members to the storage code, and the names given here are those
// that appear in its error messages. A new member has to be added to its list and to
// DescribeElements.
QVF_DB_STRUCT_FIELDS(CompactInner, QVF_FIELD(m_small), QVF_FIELD(m_text))
QVF_DB_STRUCT_FIELDS(CompactElement, QVF_FIELD(m_flag), QVF_FIELD(m_tiny), QVF_FIELD(m_unsigned), QVF_FIELD(m_value),
                     QVF_FIELD(m_wide), QVF_FIELD(m_text), QVF_FIELD(m_node), QVF_FIELD(m_rect), QVF_FIELD(m_inner),
                     QVF_FIELD(m_list), QVF_FIELD(m_numbers))

std::string DescribeElements(const dbArray<CompactElement>& a)
{
    // Flattens every member of each element into one text, so a single comparison covers them all
    // and a mismatch prints both sides. Each element ends with a bar, so lists of different
    // lengths give different texts.
    std::string out;
    for (const CompactElement& e : a) {
        out += std::to_string(e.m_flag) + "," + std::to_string(e.m_tiny) + "," + std::to_string(e.m_unsigned) + "," +
               std::to_string(e.m_value) + "," + std::to_string(e.m_wide) + "," + e.m_text + "," +
               std::to_string(e.m_node.getOid()) + ",";
        for (int32_t c : e.m_rect.boundary)
            out += std::to_string(c) + " ";
        out += "," + std::to_string(e.m_inner.m_small) + e.m_inner.m_text + ",[";
        for (const CompactInner& i : e.m_list)
            out += std::to_string(i.m_small) + ":" + i.m_text + ";";
        out += "],[";
        for (int32_t n : e.m_numbers)
            out += std::to_string(n) + ";";
        out += "]|";
    }
    return out;
}
} // namespace

// Lists of elements of every kind read back as they were written, whatever the elements held
// before (members are at their places whatever the element's position); every list cut short
// fails with the reason, and so does a value beyond its member's range, naming the element and
// the member.
TEST(StoredArrays, CompactListsOfEveryKindReadBackAndBrokenOnesFail)
{
    const dbmeta::TypeDesc* t = dbmeta::TypeOf<dbArray<CompactElement>>();
    // Four lists: an empty one, one element with little but a text, five elements with varied
    // values, and those five twice over.
    std::vector<dbArray<CompactElement>> lists(4);
    lists[1].resize(1);
    lists[1][0].m_text = "one";
    for (int i = 0; i < 5; ++i) {
        CompactElement e;
        e.m_flag = i % 2 == 1;
        // Gives -128, the lower limit, for the first element and 126 down to 123 for the rest. The
        // members below likewise take their limits at different elements, so that each limit is
        // met beside ordinary values.
        e.m_tiny = int8_t(i == 0 ? -128 : 127 - i);
        e.m_unsigned = uint16_t(i == 1 ? 65535 : 300 * i);
        e.m_value = i == 2 ? INT32_MIN : 1000003 * i;
        e.m_wide = i == 3 ? INT64_MAX : -(int64_t(1) << (10 * i));
        // Lengths run from 0 to 160. The last exceeds 127, so its length needs a two-byte varint,
        // A0 01.
        e.m_text = std::string(size_t(40 * i), char('a' + i));
        e.m_node = dbReference<DbRoutingNode>(i == 4 ? 0xFFFFFFFFu : oid_t(i * 77));
        // Corners near both ends of the 32-bit range. The rectangle need not be a sensible one,
        // since nothing but storage is tested.
        e.m_rect = dbRectangle(-i, INT32_MIN + i, INT32_MAX - i, i * 1000);
        e.m_inner.m_small = uint16_t(7 * i);
        e.m_inner.m_text = "inner" + std::to_string(i);
        for (int k = 0; k < i; ++k) {
            CompactInner in;
            in.m_small = uint16_t(k + 1);
            in.m_text = std::to_string(i * 10 + k);
            e.m_list.push_back(in);
        }
        // Twice as many numbers as the element's index, negated for odd ones: element 1 holds 0
        // and -1, element 2 holds 0, 1, 2, 3.
        for (int k = 0; k < 2 * i; ++k)
            e.m_numbers.push_back(k * (i % 2 == 0 ? 1 : -1));
        lists[2].push_back(e);
    }
    lists[3] = lists[2];
    // Copies from another vector on purpose of length: ten elements put the same values at new
    // positions, behind elements of other sizes.
    lists[3].insert(lists[3].end(), lists[2].begin(), lists[2].end());
    for (size_t l = 0; l < lists.size(); ++l) {
        SCOPED_TRACE(l);
        std::string bytes;
        dbstore::ToCompact(t, &lists[l], bytes);
        // Read into a list that held other elements before.
        dbArray<CompactElement> back = lists[2];
        // Element 0 had an empty m_list, so these three entries are leftovers that reading must
        // clear along with the old texts and numbers.
        back[0].m_list.resize(3);
        std::string why;
        ASSERT_TRUE(dbstore::FromCompact(t, bytes.data(), bytes.size(), &back, &why)) << why;
        EXPECT_EQ(DescribeElements(back), DescribeElements(lists[l]));
        // Starts at 4, where the shape is complete, so it is the list itself that is found cut
        // short. The empty list has 5 bytes and gives one cut, which lacks the count.
        for (size_t cut = 4; cut < bytes.size(); ++cut) {
            dbArray<CompactElement> part;
            why.clear();
            EXPECT_FALSE(dbstore::FromCompact(t, bytes.data(), cut, &part, &why)) << cut;
            EXPECT_FALSE(why.empty()) << cut;
        }
        why.clear();
        dbArray<CompactElement> longer;
        // One byte too many must fail as well. The joined string is a temporary that lives until
        // the call has returned.
        EXPECT_FALSE(dbstore::FromCompact(t, (bytes + '\0').data(), bytes.size() + 1, &longer, &why));
        EXPECT_EQ(why, "bytes behind the end of the list at byte " + std::to_string(bytes.size() + 1));
    }
    // One element with a value beyond its member: as a list of the wider member writes it.
    struct Beyond {
        const char* what;
        std::function<void(CompactElement&)> make;
        // The first number above the member's range: 128 for a signed byte, 65536 for two unsigned
        // bytes, 2147483648 for four signed ones.
        int64_t stored;
        const char* member;
    };
    const Beyond beyond[] = {
        {"int1", [](CompactElement& e) { e.m_tiny = 1; }, 128, "m_tiny"},
        {"int2 without sign", [](CompactElement& e) { e.m_unsigned = 1; }, 65536, "m_unsigned"},
        {"int4", [](CompactElement& e) { e.m_value = 1; }, int64_t(INT32_MAX) + 1, "m_value"},
    };
    for (const Beyond& b : beyond) {
        SCOPED_TRACE(b.what);
        // Element 0 keeps its defaults and element 1 gets the change, so the message has to name
        // the right element, counted from 0.
        dbArray<CompactElement> one(2);
        b.make(one[1]);
        std::string bytes;
        dbstore::ToCompact(t, &one, bytes);
        // The member's 1 is the zigzag varint 02 after the same bytes in both elements: the
        // second element's is rewritten with the stored value.
        dbArray<CompactElement> plain(1);
        std::string plainBytes;
        dbstore::ToCompact(t, &plain, plainBytes);
        // Holds for the two-element list too: its count also takes one byte and its first element
        // has the same default values.
        const size_t elementStart = plainBytes.size(); // shape, count and the first element
        std::string second = bytes.substr(elementStart);
        std::string first = bytes.substr(0, elementStart);
        // Skips the 4 bytes of the shape and the 1 byte of the count, leaving the bytes of one
        // default element.
        const std::string plainElement = plainBytes.substr(5);
        size_t at = 0;
        // Walks to the first byte that differs, which is the changed member. Both elements are
        // equally long, since 0 and 1 each take one byte, so the index stays inside plainElement
        // too.
        while (at < second.size() && second[at] == plainElement[at])
            ++at;
        ASSERT_LT(at, second.size());
        ASSERT_EQ(second[at], '\x02');
        // Zigzag doubles a number that is not negative: 128 becomes 256.
        uint64_t z = (uint64_t(b.stored) << 1) ^ uint64_t(b.stored >> 63);
        std::string varint;
        // Writes seven bits at a time, lowest first, with the top bit set while more follow: 256
        // becomes 80 02.
        while (z >= 0x80) {
            varint += char(uint8_t(z) | 0x80);
            z >>= 7;
        }
        varint += char(z);
        second.replace(at, 1, varint);
        const std::string broken = first + second;
        dbArray<CompactElement> back;
        std::string why;
        // Searching backwards from position 0 can match at the start alone, so the message must
        // begin with this text, for example "element 1, m_tiny: 128 lies outside".
        EXPECT_FALSE(dbstore::FromCompact(t, broken.data(), broken.size(), &back, &why));
        EXPECT_EQ(why.rfind(std::string("element 1, ") + b.member + ": " + std::to_string(b.stored) + " lies outside",
                            0),
                  0u)
            << why;
    }
}

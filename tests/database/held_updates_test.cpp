// Field writes held for one rewrite of their table (ProDatabase::HoldUpdatesOfRecords and
// ApplyHeldUpdates): the rewritten table stores what updates of the rows one by one store, every
// call that touches the table meanwhile sees the held values, and a table the rewrite cannot take
// gets its rows updated one by one.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DatabaseInterface/Schemas.h"
#include "VyCommon/WorkerPool.h"
#include "db_test_support.h"

namespace {
const dbFieldSet<DbRoutingEdge> kNameAndNumbers{"m_roadName", "m_houseNumbers"};
const dbFieldSet<DbRoutingEdge> kCountry{"m_isoCountryCode"};
constexpr int kLines = 6000;

dbmeta::TableDesc& Lines()
{
    return DbRoutingEdge::DbTable();
}

void Fill(ProDatabase& db, int count)
{
    std::vector<DbRoutingEdge> lines(static_cast<size_t>(count));
    std::vector<const void*> rows;
    for (int n = 1; n <= count; ++n) {
        DbRoutingEdge& f = lines[size_t(n - 1)];
        f.m_avgSpeedAtoB = n % 100;
        f.m_motorway = n % 3 == 0;
        f.m_isoCountryCode = "D" + std::to_string(n);
        f.m_roadName = dbReference<DbRoadName>(1);
        f.m_guidanceEdges = {dbReference<DbGuidanceEdge>(oid_t(n))};
        rows.push_back(&f);
    }
    ASSERT_EQ(db.InsertRecords(Lines(), rows.data(), rows.size()), oid_t(1));
}

// The writes of the tests: road names and house numbers of every row in a shuffled order (every
// seventh list empty, a zero-length value), then the country of rows 100 .. 400 (held a second
// time: later values win, the names and numbers stay; every other country empty), then the name
// and numbers of row 5 once more.
struct Writes {
    std::vector<std::pair<const dbFields*, std::vector<std::pair<oid_t, DbRoutingEdge>>>> batches;

    Writes()
    {
        std::vector<std::pair<oid_t, DbRoutingEdge>> all;
        for (int n = 1; n <= kLines; ++n) {
            DbRoutingEdge f;
            f.m_roadName = dbReference<DbRoadName>(oid_t(n % 5 + 2));
            if (n % 7 != 0)
                f.m_houseNumbers = {DbHouseNumberRange(true, false, n, n + 8),
                                    DbHouseNumberRange(false, n % 2 == 0, 2, 4)};
            all.emplace_back(oid_t(n), f);
        }
        std::shuffle(all.begin(), all.end(), std::mt19937(17));
        batches.emplace_back(&kNameAndNumbers, all);
        std::vector<std::pair<oid_t, DbRoutingEdge>> countries;
        for (int n = 400; n >= 100; --n) {
            DbRoutingEdge f;
            f.m_isoCountryCode = n % 2 ? "" : "W" + std::to_string(n);
            countries.emplace_back(oid_t(n), f);
        }
        batches.emplace_back(&kCountry, countries);
        DbRoutingEdge five;
        five.m_roadName = dbReference<DbRoadName>(99);
        five.m_houseNumbers = {};
        batches.emplace_back(&kNameAndNumbers, std::vector<std::pair<oid_t, DbRoutingEdge>>{{oid_t(5), five}});
    }

    void Apply(ProDatabase& db, bool hold) const
    {
        for (const auto& [fields, rows] : batches) {
            std::vector<oid_t> ids;
            std::vector<const void*> records;
            for (const auto& r : rows) {
                ids.push_back(r.first);
                records.push_back(&r.second);
            }
            if (hold)
                db.HoldUpdatesOfRecords(Lines(), *fields, ids.data(), records.data(), ids.size());
            else
                db.UpdateFieldsOfRecords(Lines(), *fields, ids.data(), records.data(), ids.size());
        }
    }
};

// Every stored value of the table, with its type, row by row.
std::vector<std::string> Stored(ProDatabase& db)
{
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.Handle(), "SELECT rowid, * FROM \"DbRoutingEdge\" ORDER BY rowid", -1, &s, nullptr),
              SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            row += std::to_string(sqlite3_column_type(s, c)) + ":";
            const int type = sqlite3_column_type(s, c);
            if (type == SQLITE_BLOB) {
                const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(s, c));
                for (int i = 0; i < sqlite3_column_bytes(s, c); ++i)
                    row += std::to_string(b[i]) + ".";
            } else if (type != SQLITE_NULL)
                row += reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            row += "|";
        }
        out.push_back(row);
    }
    sqlite3_finalize(s);
    return out;
}

// What updates one by one store: the reference for every way of writing held rows.
std::vector<std::string> UpdatedOneByOne()
{
    ScratchDb s(ClusterSchema(), "reference.dbs");
    Fill(s.db(), kLines);
    Writes().Apply(s.db(), false);
    return Stored(s.db());
}

bool RewriteFilesLeft(const std::string& dbFile)
{
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dbFile).parent_path()))
        if (e.is_regular_file() && e.path().filename().string().find(".rewrite-") != std::string::npos)
            return true;
    return false;
}
} // namespace

// The rewrite in parts on the pool stores every value as the updates one by one do (types and
// bytes: texts, empty texts, integers, lists and empty lists), keeps the ids and the fields not
// written, leaves no file of its parts behind, and the table takes writes after it.
TEST(HeldUpdates, RewriteStoresWhatUpdatesStore)
{
    const std::vector<std::string> reference = UpdatedOneByOne();
    ScratchDb s(ClusterSchema());
    Fill(s.db(), kLines);
    Writes().Apply(s.db(), true);
    EXPECT_EQ(s.db().HeldRows(), size_t(kLines + 301 + 1));
    WorkerPool pool(4);
    EXPECT_TRUE(s.db().ApplyHeldUpdates(&pool));
    EXPECT_EQ(s.db().HeldRows(), 0u);
    EXPECT_FALSE(RewriteFilesLeft(s.path()));
    EXPECT_EQ(Stored(s.db()), reference);

    DbRoutingEdge five;
    ASSERT_TRUE(load(dbReference<DbRoutingEdge>(5), five));
    EXPECT_EQ(five.m_roadName.getOid(), oid_t(99));
    EXPECT_TRUE(five.m_houseNumbers.empty());
    EXPECT_EQ(five.m_guidanceEdges.size(), 1u);
    EXPECT_EQ(five.m_avgSpeedAtoB, 5);
    EXPECT_EQ(s.db().LargestId(Lines()), oid_t(kLines));
    EXPECT_EQ(insert(DbRoutingEdge()).getOid(), oid_t(kLines + 1));
    s.db().commit();
    EXPECT_EQ(s.db().CountRecords(Lines(), nullptr), size_t(kLines + 1));
}

// A call that touches the table before the rewrite (a load, a count, a query through the
// connection's own SQL, a commit) sees the held values: the rows are updated one by one then,
// and nothing is left for the rewrite. Calls on other tables leave the rows held.
TEST(HeldUpdates, CallsOnTheTableSeeTheHeldValues)
{
    const std::vector<std::string> reference = UpdatedOneByOne();
    using Touch = void (*)(ProDatabase&);
    const std::vector<std::pair<const char*, Touch>> touches = {
        {"load",
         [](ProDatabase&) {
             DbRoutingEdge f;
             ASSERT_TRUE(load(dbReference<DbRoutingEdge>(300), f));
             EXPECT_EQ(f.m_isoCountryCode, "W300");
             EXPECT_EQ(f.m_houseNumbers.size(), 2u);
         }},
        {"stream",
         [](ProDatabase&) {
             dbStream<DbRoutingEdge> lines(nullptr, kNameAndNumbers, 5, 5);
             const DbRoutingEdge* f = lines.next();
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->m_roadName.getOid(), oid_t(99));
         }},
        {"commit", [](ProDatabase& db) { db.commit(); }},
        {"handle", [](ProDatabase& db) { EXPECT_NE(db.Handle(), nullptr); }},
    };
    for (const auto& [name, touch] : touches) {
        SCOPED_TRACE(name);
        ScratchDb s(ClusterSchema());
        Fill(s.db(), kLines);
        Writes().Apply(s.db(), true);
        // Another table and the count of ids leave them held.
        EXPECT_EQ(s.db().CountRecords(DbRoadName::DbTable(), nullptr), 0u);
        EXPECT_EQ(s.db().LargestId(Lines()), oid_t(kLines));
        EXPECT_GT(s.db().HeldRows(), 0u);
        touch(s.db());
        EXPECT_EQ(s.db().HeldRows(), 0u);
        WorkerPool pool(2);
        EXPECT_FALSE(s.db().ApplyHeldUpdates(&pool));
        EXPECT_EQ(Stored(s.db()), reference);
    }
}

// Where the rewrite cannot take the table (no pool, ids with a gap, an index on the table, a part
// that cannot be written, too few rows) the rows are updated one by one, with the same result.
TEST(HeldUpdates, TablesTheRewriteCannotTakeAreUpdatedRowByRow)
{
    const std::vector<std::string> reference = UpdatedOneByOne();
    struct Case {
        const char* name;
        bool pool;
        void (*prepare)(ProDatabase&);
        bool sameAsReference;
    };
    const Case cases[] = {
        {"no pool", false, [](ProDatabase&) {}, true},
        {"a gap in the ids", true, [](ProDatabase& db) { db.RemoveRecord(Lines(), oid_t(kLines / 2)); }, false},
        {"an index", true, [](ProDatabase& db) { ASSERT_TRUE(db.CreateIndex("DbRoutingEdge", "m_layer")); }, true},
        // A part whose file cannot be made (a folder in its place).
        {"a part that fails", true,
         [](ProDatabase& db) { std::filesystem::create_directory(db.fileName() + ".rewrite-1"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDb s(ClusterSchema());
        Fill(s.db(), kLines);
        c.prepare(s.db());
        Writes().Apply(s.db(), true);
        WorkerPool pool(3);
        EXPECT_FALSE(s.db().ApplyHeldUpdates(c.pool ? &pool : nullptr));
        EXPECT_EQ(s.db().HeldRows(), 0u);
        EXPECT_FALSE(RewriteFilesLeft(s.path()));
        std::vector<std::string> stored = Stored(s.db());
        if (c.sameAsReference) {
            EXPECT_EQ(stored, reference);
            continue;
        }
        // The removed row stays removed, the others are as updated.
        std::vector<std::string> expected = reference;
        expected.erase(expected.begin() + (kLines / 2 - 1));
        EXPECT_EQ(stored, expected);
    }
    // A small table: updated one by one as well.
    ScratchDb small(ClusterSchema());
    Fill(small.db(), 50);
    DbRoutingEdge f;
    f.m_avgSpeedAtoB = 4;
    const oid_t id = 7;
    const void* record = &f;
    small.db().HoldUpdatesOfRecords(Lines(), dbFieldSet<DbRoutingEdge>{"m_avgSpeedAtoB"}, &id, &record, 1);
    WorkerPool pool(2);
    EXPECT_FALSE(small.db().ApplyHeldUpdates(&pool));
    DbRoutingEdge seven;
    ASSERT_TRUE(load(dbReference<DbRoutingEdge>(7), seven));
    EXPECT_EQ(seven.m_avgSpeedAtoB, 4);
    EXPECT_EQ(seven.m_isoCountryCode, "D7");
}

// Rows held through a WriteBehind: taken on its thread, written by the rewrite after Finish; a
// load of the table while they are handed over sees them.
TEST(HeldUpdates, HeldThroughAWriteBehind)
{
    const std::vector<std::string> reference = UpdatedOneByOne();
    ScratchDb s(ClusterSchema());
    Fill(s.db(), kLines);
    const Writes writes;
    {
        ProDatabase::WriteBehind behind(s.db());
        ASSERT_TRUE(behind.Behind());
        for (const auto& [fields, rows] : writes.batches)
            behind.HoldUpdates(fields == &kCountry ? kCountry : kNameAndNumbers, rows);
        behind.Finish();
    }
    EXPECT_EQ(s.db().HeldRows(), size_t(kLines + 301 + 1));
    WorkerPool pool(4);
    EXPECT_TRUE(s.db().ApplyHeldUpdates(&pool));
    EXPECT_EQ(Stored(s.db()), reference);

    // A load while rows are handed over waits for them and writes them in place.
    ProDatabase::WriteBehind behind(s.db());
    ASSERT_TRUE(behind.Behind());
    DbRoutingEdge f;
    f.m_avgSpeedAtoB = 42;
    behind.HoldUpdates(dbFieldSet<DbRoutingEdge>{"m_avgSpeedAtoB"},
                       std::vector<std::pair<oid_t, DbRoutingEdge>>{{9, f}});
    DbRoutingEdge nine;
    ASSERT_TRUE(load(dbReference<DbRoutingEdge>(9), nine));
    EXPECT_EQ(nine.m_avgSpeedAtoB, 42);
    behind.Finish();
    EXPECT_EQ(s.db().HeldRows(), 0u);
}

// A rollback undoes held rows as it undoes every write; a close writes them first.
TEST(HeldUpdates, RollbackAndClose)
{
    TempDir dir;
    const std::string file = dir.File("close.dbs");
    {
        ProDatabase db(ClusterSchema());
        ASSERT_TRUE(db.open(file, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        Fill(db, 100);
        db.commit();
        DbRoutingEdge f;
        f.m_avgSpeedAtoB = 55;
        const void* record = &f;
        const oid_t first = 3, second = 4;
        db.HoldUpdatesOfRecords(Lines(), dbFieldSet<DbRoutingEdge>{"m_avgSpeedAtoB"}, &first, &record, 1);
        db.rollback();
        EXPECT_EQ(db.HeldRows(), 0u);
        db.HoldUpdatesOfRecords(Lines(), dbFieldSet<DbRoutingEdge>{"m_avgSpeedAtoB"}, &second, &record, 1);
        db.close();
    }
    ProDatabase db(ClusterSchema());
    ASSERT_TRUE(db.open(file, dbReadOnly));
    DbRoutingEdge three, four;
    ASSERT_TRUE(db.LoadRecord(Lines(), 3, &three));
    ASSERT_TRUE(db.LoadRecord(Lines(), 4, &four));
    EXPECT_EQ(three.m_avgSpeedAtoB, 3);
    EXPECT_EQ(four.m_avgSpeedAtoB, 55);
}

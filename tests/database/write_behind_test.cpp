// Writes handed to a thread of their own (ProDatabase::WriteBehind): every call meanwhile answers
// as if they were done, in the order given; failures reach the thread that handed them over.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DatabaseInterface/Schemas.h"
#include "db_test_support.h"

namespace {
const dbFieldSet<DbLineFeature> kZoneAndCountry{"m_exportZone", "m_isoCountryCode"};

DbLineFeature Line(int n)
{
    DbLineFeature f;
    f.m_combinedLineFeatureId = 1000 + n;
    f.m_featureClassCode = 4110;
    f.m_isoCountryCode = "D" + std::to_string(n);
    f.m_exportZone = 1;
    return f;
}

// Rows (id, record) whose zone and country tell the write they come from.
std::vector<std::pair<oid_t, DbLineFeature>> Changes(int first, int last, int zone)
{
    std::vector<std::pair<oid_t, DbLineFeature>> rows;
    for (int i = first; i <= last; ++i) {
        DbLineFeature f;
        f.m_exportZone = zone;
        f.m_isoCountryCode = "W" + std::to_string(zone);
        rows.emplace_back(oid_t(i), f);
    }
    return rows;
}

int ZoneOf(oid_t id)
{
    DbLineFeature f;
    return load(dbReference<DbLineFeature>(id), f) ? f.m_exportZone : -1;
}

// Writes of one table handed over one after the other: a later one wins where they overlap, a
// load of the table sees them at once, inserts count in the largest id before they are done,
// and the rest of each record stays as stored.
TEST(WriteBehind, CallsAnswerAsIfTheWritesWereDone)
{
    ScratchDb s(GDFSchema());
    for (int n = 1; n <= 300; ++n)
        insert(Line(n));
    ProDatabase& db = s.db();
    ProDatabase::WriteBehind behind(db);
    ASSERT_TRUE(behind.Behind());
    behind.UpdateFields(kZoneAndCountry, Changes(1, 200, 7));
    behind.UpdateFields(kZoneAndCountry, Changes(150, 250, 8));
    std::vector<DbLineFeature> added;
    for (int n = 301; n <= 340; ++n)
        added.push_back(Line(n));
    behind.Insert(std::move(added), 301);
    // Inserts waiting count without a wait; a load of the table waits for its writes.
    EXPECT_EQ(db.LargestId(DbLineFeature::DbTable()), oid_t(340));
    EXPECT_EQ(ZoneOf(180), 8);
    EXPECT_EQ(ZoneOf(120), 7);
    EXPECT_EQ(ZoneOf(260), 1);
    EXPECT_EQ(ZoneOf(340), 1);
    behind.UpdateFields(kZoneAndCountry, Changes(300, 320, 9));
    EXPECT_EQ(db.CountRecords(DbLineFeature::DbTable(), nullptr), size_t(340));
    behind.Finish();

    dbStream<DbLineFeature> lines;
    int seen = 0;
    while (const DbLineFeature* f = lines.next()) {
        const int id = int(lines.currentId());
        SCOPED_TRACE(id);
        ++seen;
        const int zone = id >= 300 && id <= 320 ? 9 : id >= 150 && id <= 250 ? 8 : id <= 200 ? 7 : 1;
        EXPECT_EQ(f->m_exportZone, zone);
        EXPECT_EQ(f->m_isoCountryCode, zone == 1 ? "D" + std::to_string(id) : "W" + std::to_string(zone));
        EXPECT_EQ(f->m_combinedLineFeatureId, 1000 + id);
        EXPECT_EQ(f->m_featureClassCode, 4110);
    }
    EXPECT_EQ(seen, 340);
}

// Calls on other tables go on meanwhile, from this thread and from others; a query that reads
// a table with writes waiting through a reference sees them.
TEST(WriteBehind, OtherTablesAndQueriesThroughReferences)
{
    ScratchDb s(GDFSchema());
    ProDatabase& db = s.db();
    for (int n = 1; n <= 50; ++n)
        insert(Line(n));
    DbSegmentedAttribute plain;
    DbSegAttributeField other;
    other.m_type = "12";
    plain.m_fieldList = {other};
    const oid_t plainId = insert(plain).getOid();

    ProDatabase::WriteBehind behind(db);
    ASSERT_TRUE(behind.Behind());
    // Attribute 2, not stored yet, is named by line 5.
    DbSegmentedAttribute bx;
    DbSegAttributeField f;
    f.m_type = "BX";
    bx.m_fieldList = {f};
    behind.Insert(std::vector<DbSegmentedAttribute>{bx}, plainId + 1);
    DbLineFeature five = Line(5);
    five.m_segAttributeList = {dbReference<DbSegmentedAttribute>(plainId + 1)};
    behind.UpdateFields(dbFieldSet<DbLineFeature>{"m_segAttributeList"},
                        std::vector<std::pair<oid_t, DbLineFeature>>{{oid_t(5), five}});
    behind.UpdateFields(kZoneAndCountry, Changes(1, 50, 3));

    // The reader reads while the points go in and at least once after the last one went in, so
    // the points it must find do not depend on which thread runs first.
    std::atomic<int> pointsRead{0};
    std::atomic<bool> inserted{false};
    std::thread reader([&] {
        for (int k = 0;; ++k) {
            const bool last = inserted.load();
            DbPointFeature p;
            if (load(dbReference<DbPointFeature>(oid_t(1 + k % 20)), p))
                ++pointsRead;
            if (last && k >= 200)
                break;
        }
    });
    for (int n = 1; n <= 20; ++n) {
        DbPointFeature p;
        p.m_featureClassCode = 7000 + n;
        insert(p);
    }
    inserted = true;
    reader.join();
    EXPECT_GT(pointsRead.load(), 0);

    dbCursor<DbLineFeature> c;
    ASSERT_EQ(c.select(dbQuery("exists i:(exists j:(m_segAttributeList[i].m_fieldList[j].m_type = 'BX'))")), 1);
    EXPECT_EQ(c.currentRef().getOid(), oid_t(5));
    EXPECT_EQ(c->m_exportZone, 3);
    behind.Finish();
    EXPECT_EQ(db.CountRecords(DbPointFeature::DbTable(), nullptr), size_t(20));
}

// A write that fails (an insert under an id taken) drops the writes after it; the next hand-over
// and Finish throw its failure, which names the table.
TEST(WriteBehind, AFailedWriteReachesTheCaller)
{
    ScratchDb s(GDFSchema());
    ProDatabase& db = s.db();
    for (int n = 1; n <= 10; ++n)
        insert(Line(n));
    {
        ProDatabase::WriteBehind behind(db);
        ASSERT_TRUE(behind.Behind());
        behind.Insert(std::vector<DbLineFeature>{Line(11), Line(12)}, 10); // 10 is taken
        behind.UpdateFields(kZoneAndCountry, Changes(1, 5, 6));
        // Waits for the writes of the table (the failed one and those dropped after it).
        EXPECT_EQ(ZoneOf(3), 1);
        EXPECT_THROW(behind.UpdateFields(kZoneAndCountry, Changes(6, 6, 6)), dbException);
        try {
            behind.Finish();
            ADD_FAILURE() << "Finish did not throw";
        } catch (const dbException& e) {
            EXPECT_NE(std::string(e.what()).find("DbLineFeature"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(db.CountRecords(DbLineFeature::DbTable(), nullptr), size_t(10));
    EXPECT_EQ(ZoneOf(6), 1);
    // The connection writes as before.
    insert(Line(11));
    EXPECT_EQ(db.LargestId(DbLineFeature::DbTable()), oid_t(11));
}

// SQL of the caller's own (Handle) sees every write handed over; later ones are done in place.
// A second WriteBehind of the process writes in place as well.
TEST(WriteBehind, HandleAndASecondOneWriteInPlace)
{
    ScratchDb s(GDFSchema());
    ProDatabase& db = s.db();
    for (int n = 1; n <= 40; ++n)
        insert(Line(n));
    auto zoneBySql = [&db](int id) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db.Handle(), "SELECT m_exportZone FROM DbLineFeature WHERE rowid = ?", -1, &st,
                                     nullptr),
                  SQLITE_OK);
        sqlite3_bind_int(st, 1, id);
        const int zone = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return zone;
    };
    ProDatabase::WriteBehind behind(db);
    ASSERT_TRUE(behind.Behind());
    ProDatabase::WriteBehind second(db);
    EXPECT_FALSE(second.Behind());
    second.UpdateFields(kZoneAndCountry, Changes(40, 40, 2));
    behind.UpdateFields(kZoneAndCountry, Changes(1, 30, 4));
    EXPECT_EQ(zoneBySql(30), 4);
    EXPECT_EQ(zoneBySql(40), 2);
    behind.UpdateFields(kZoneAndCountry, Changes(31, 31, 5));
    EXPECT_EQ(zoneBySql(31), 5);
    behind.Finish();
    second.Finish();
    EXPECT_EQ(ZoneOf(1), 4);
}
} // namespace

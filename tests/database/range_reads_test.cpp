// Reads by ranges of object ids: the stream of the rows of a query between two ids, the records
// of many ids read range by range, and a table streamed in parts on the worker pool.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/dbColumnScan.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DatabaseInterface/Schemas.h"
#include "VyCommon/WorkerPool.h"
#include "db_test_support.h"

namespace {
// Line n of the tables below: zone n % 4, country "L<n>".
DbLineFeature RangeLine(int n)
{
    DbLineFeature f;
    f.m_featureClassCode = n % 3 == 0 ? 4130 : 4110;
    f.m_exportZone = n % 4;
    f.m_isoCountryCode = "L" + std::to_string(n);
    f.m_fromPoint = dbReference<DbPointFeature>(oid_t(n));
    return f;
}

void InsertRangeLines(int count)
{
    for (int n = 1; n <= count; ++n)
        ASSERT_EQ(insert(RangeLine(n)).getOid(), oid_t(n));
}

// Stores a text in the export zone of a row: a value its field cannot hold.
void BreakRow(ProDatabase& db, oid_t row)
{
    const std::string sql = "UPDATE DbLineFeature SET \"m_exportZone\" = 'x' WHERE rowid = " + std::to_string(row);
    ASSERT_EQ(sqlite3_exec(db.Handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
}

// The ids and countries a stream gives.
std::vector<std::pair<oid_t, std::string>> Rows(dbStream<DbLineFeature>& s)
{
    std::vector<std::pair<oid_t, std::string>> rows;
    while (const DbLineFeature* l = s.next())
        rows.emplace_back(s.currentId(), l->m_isoCountryCode);
    return rows;
}

std::vector<std::pair<oid_t, std::string>> Expected(oid_t first, oid_t last, int zone, int count)
{
    std::vector<std::pair<oid_t, std::string>> rows;
    for (int n = 1; n <= count; ++n)
        if (oid_t(n) >= first && oid_t(n) <= last && n % 4 == zone)
            rows.emplace_back(oid_t(n), "L" + std::to_string(n));
    return rows;
}

// The rows of the query between the two ids, whole or the fields of a set, in the query's order;
// a query in another order than that of the ids gives no stream.
TEST(RangeReads, StreamsBetweenTwoIdsKeepTheQuery)
{
    ScratchDb s(GDFSchema());
    InsertRangeLines(40);
    const dbQuery zone("m_exportZone=", 1);
    const dbFieldSet<DbLineFeature> country{"m_isoCountryCode"};
    const std::pair<oid_t, oid_t> ranges[] = {{0, 40}, {5, 12}, {13, 13}, {41, 90}, {12, 5}};
    for (const auto& [first, last] : ranges) {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
        dbStream<DbLineFeature> whole(&zone, first, last);
        EXPECT_TRUE(whole.Parted());
        EXPECT_EQ(Rows(whole), Expected(first, last, 1, 40));
        dbStream<DbLineFeature> fields(&zone, country, first, last);
        EXPECT_TRUE(fields.Parted());
        EXPECT_EQ(Rows(fields), Expected(first, last, 1, 40));
    }
    // Whole records are read whole, a set's fields alone.
    dbStream<DbLineFeature> whole(nullptr, 7, 7);
    const DbLineFeature* seven = whole.next();
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->m_fromPoint.getOid(), 7u);
    dbStream<DbLineFeature> fields(nullptr, country, 7, 7);
    const DbLineFeature* alone = fields.next();
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->m_isoCountryCode, "L7");
    EXPECT_TRUE(alone->m_fromPoint.isNull());
    const dbQuery ordered("m_exportZone=", 1, " order by m_isoCountryCode");
    dbStream<DbLineFeature> none(&ordered, 1, 40);
    EXPECT_FALSE(none.Parted());
    EXPECT_EQ(none.next(), nullptr);
}

// The columns of the rows between two ids are those the scan of the whole table gives for them,
// in rowid order (ids missing from the table passed over), through the writer and through a
// reader of a shared file; the ranges of a table's parts join to the whole scan.
TEST(RangeReads, ColumnScansBetweenTwoIdsAreThoseOfTheWholeScan)
{
    ScratchDb scratch(GDFSchema(), "columns.dbs");
    ProDatabase& db = scratch.db();
    InsertRangeLines(60);
    for (const oid_t gone : {oid_t(1), oid_t(17), oid_t(18), oid_t(60)})
        db.RemoveRecord(DbLineFeature::DbTable(), gone);
    using Row = std::pair<oid_t, std::pair<int64_t, std::string>>;
    const auto rows = [](ColumnScan& scan) {
        std::vector<Row> out;
        while (scan.Step()) {
            const unsigned char* text = scan.Bytes(1);
            out.push_back({scan.Id(), {scan.Int(0), std::string(reinterpret_cast<const char*>(text), scan.Size(1))}});
        }
        return out;
    };
    std::vector<Row> all;
    {
        // Every scan ends before the database closes.
        ColumnScan whole(&db, "DbLineFeature", {"m_exportZone", "m_isoCountryCode"});
        all = rows(whole);
    }
    ASSERT_EQ(all.size(), 56u);
    EXPECT_EQ(all.front(), (Row{2, {2, "L2"}}));
    const auto between = [&all](oid_t first, oid_t last) {
        std::vector<Row> out;
        for (const Row& r : all)
            if (r.first >= first && r.first <= last)
                out.push_back(r);
        return out;
    };
    ASSERT_TRUE(db.ShareFileWithReaders());
    std::unique_ptr<ProDatabase> reader = db.OpenReader();
    ASSERT_NE(reader, nullptr);
    const std::pair<oid_t, oid_t> ranges[] = {{0, 60}, {1, 1}, {2, 16}, {17, 18}, {16, 19}, {59, 90}, {30, 29}};
    for (const ProDatabase* on : {static_cast<const ProDatabase*>(&db), static_cast<const ProDatabase*>(reader.get())})
        for (const auto& [first, last] : ranges) {
            SCOPED_TRACE(std::string(on == &db ? "writer " : "reader ") + std::to_string(first) + ".." +
                         std::to_string(last));
            ColumnScan part(on, "DbLineFeature", {"m_exportZone", "m_isoCountryCode"}, first, last);
            EXPECT_EQ(rows(part), between(first, last));
        }
    std::vector<Row> joined;
    for (const auto& [first, last] : {std::pair<oid_t, oid_t>{1, 20}, {21, 40}, {41, 60}}) {
        ColumnScan part(reader.get(), "DbLineFeature", {"m_exportZone", "m_isoCountryCode"}, first, last);
        const std::vector<Row> got = rows(part);
        joined.insert(joined.end(), got.begin(), got.end());
    }
    EXPECT_EQ(joined, all);
    reader.reset();
    db.KeepFileToItself();
}

// ReadRecordsOf finds what load() finds, in the order of the ids, whether they lie close
// together (read by ranges) or apart (read one by one), and an id without a record is passed over.
// A row that does not read fails the read only when it is asked for.
TEST(RangeReads, RecordsOfManyIdsAsLoadFindsThem)
{
    ScratchDb s(GDFSchema());
    InsertRangeLines(300);
    std::vector<oid_t> ids;
    for (oid_t id = 2; id <= 120; id += 3) // a dense run
        ids.push_back(id);
    for (oid_t id : {150u, 190u, 230u, 231u}) // apart
        ids.push_back(id);
    for (oid_t id = 260; id <= 320; ++id) // a run into ids without rows
        ids.push_back(id);
    auto read = [&ids] {
        std::vector<std::pair<oid_t, std::string>> found;
        ReadRecordsOf<DbLineFeature>(ids, [&found](oid_t id, DbLineFeature& l) {
            EXPECT_EQ(l.m_fromPoint.getOid(), id);
            found.emplace_back(id, l.m_isoCountryCode);
        });
        return found;
    };
    std::vector<std::pair<oid_t, std::string>> expected;
    for (oid_t id : ids) {
        DbLineFeature l;
        if (load(dbReference<DbLineFeature>(id), l))
            expected.emplace_back(id, l.m_isoCountryCode);
    }
    ASSERT_EQ(expected.size(), ids.size() - 20);
    EXPECT_EQ(read(), expected);
    // Rows between the ids asked for, in a range and beyond the ranges, break: nothing changes.
    BreakRow(s.db(), 3);
    BreakRow(s.db(), 170);
    EXPECT_EQ(read(), expected);
    // A row asked for breaks: the read fails with the row.
    BreakRow(s.db(), 38);
    try {
        read();
        ADD_FAILURE() << "a broken row was read";
    } catch (const dbException& e) {
        EXPECT_EQ(e.getErrCode(), dbException::BadValue);
        EXPECT_EQ(e.getRow(), 38u);
    }
}

// A table streamed in parts on the pool gives what one stream gives, in its order, on readers of
// a read-only file, and also where the parts cannot be read apart (a writer that keeps its file,
// a query in another order).
TEST(RangeReads, StreamInPartsJoinsThePartsInOrder)
{
    TempDir dir;
    const std::string file = dir.File("parts.dbs");
    {
        ProDatabase w(GDFSchema());
        ASSERT_TRUE(w.open(file, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        w.BindRecordClasses();
        InsertRangeLines(1000);
        w.close();
    }
    const dbFieldSet<DbLineFeature> country{"m_isoCountryCode"};
    auto keep = [](oid_t id, const DbLineFeature& l, std::vector<std::pair<oid_t, std::string>>& out) {
        out.emplace_back(id, l.m_isoCountryCode);
    };
    const dbQuery zone("m_exportZone=", 2);
    const dbQuery ordered("m_exportZone=", 2, " order by m_isoCountryCode");
    std::vector<std::pair<oid_t, std::string>> sorted = Expected(0, 1000, 2, 1000);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    WorkerPool pool(4);
    for (const dbAccessType access : {dbReadOnly, dbAllAccess}) {
        SCOPED_TRACE(access == dbReadOnly ? "read-only" : "writer");
        ProDatabase db(GDFSchema());
        ASSERT_TRUE(db.open(file, access));
        db.BindRecordClasses();
        int count = 1000;
        if (access == dbAllAccess) {
            // A writer keeps its file for itself once it wrote: no reader opens.
            ++count;
            ASSERT_EQ(insert(RangeLine(count)).getOid(), oid_t(count));
            db.commit();
            EXPECT_EQ(db.OpenReader(), nullptr);
        }
        DbReaderShelf shelf(&db);
        using Rows = std::vector<std::pair<oid_t, std::string>>;
        EXPECT_EQ((StreamInParts<DbLineFeature, std::pair<oid_t, std::string>>(&zone, country, shelf, pool, keep, 10)),
                  Expected(0, 1000, 2, 1000));
        EXPECT_EQ(
            (StreamInParts<DbLineFeature, std::pair<oid_t, std::string>>(&ordered, country, shelf, pool, keep, 10)),
            sorted);
        const Rows all =
            StreamInParts<DbLineFeature, std::pair<oid_t, std::string>>(nullptr, country, shelf, pool, keep, 10);
        ASSERT_EQ(all.size(), size_t(count));
        EXPECT_EQ(all.back(), (std::pair<oid_t, std::string>(oid_t(count), "L" + std::to_string(count))));
        db.close();
    }
}

// The records of many ids read in parts on the pool are those ReadRecordsOf finds, handed over in
// the order of the ids, on readers of a read-only file, with parts of every size down to one id;
// a writer that keeps its file and too few ids a part are read on the calling thread alike. A row
// asked for that does not read fails the read with that row once the records before it are
// handed over, as ReadRecordsOf hands them over.
TEST(RangeReads, RecordsInPartsAsReadRecordsOfFindsThem)
{
    TempDir dir;
    const std::string file = dir.File("records.dbs");
    {
        ProDatabase w(GDFSchema());
        ASSERT_TRUE(w.open(file, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        w.BindRecordClasses();
        InsertRangeLines(1200);
        BreakRow(w, 700);
        w.commit();
        w.close();
    }
    std::vector<oid_t> ids;
    for (oid_t id = 2; id <= 600; id += 3) // dense runs
        ids.push_back(id);
    for (oid_t id : {640u, 655u, 690u, 699u, 701u}) // apart, around the broken row
        ids.push_back(id);
    for (oid_t id = 1100; id <= 1260; ++id) // a run into ids without rows
        ids.push_back(id);
    using Found = std::vector<std::pair<oid_t, std::string>>;
    const auto keep = [](Found& out) {
        return [&out](oid_t id, DbLineFeature& l) {
            EXPECT_EQ(l.m_fromPoint.getOid(), id);
            out.emplace_back(id, l.m_isoCountryCode);
        };
    };
    WorkerPool pool(4);
    for (const dbAccessType access : {dbReadOnly, dbAllAccess}) {
        SCOPED_TRACE(access == dbReadOnly ? "read-only" : "writer");
        ProDatabase db(GDFSchema());
        ASSERT_TRUE(db.open(file, access));
        db.BindRecordClasses();
        if (access == dbAllAccess) {
            ASSERT_EQ(insert(RangeLine(1201)).getOid(), 1201u);
            db.commit();
        }
        DbReaderShelf shelf(&db);
        Found expected;
        ReadRecordsOf<DbLineFeature>(ids, keep(expected));
        ASSERT_EQ(expected.size(), ids.size() - (access == dbReadOnly ? 60 : 59));
        for (const size_t minPart : {size_t(1), size_t(7), size_t(100), size_t(100000)}) {
            SCOPED_TRACE("at least " + std::to_string(minPart) + " ids a part");
            Found parts;
            ReadRecordsInParts<DbLineFeature>(ids, keep(parts), shelf, pool, minPart);
            EXPECT_EQ(parts, expected);
        }
        std::vector<oid_t> broken = ids;
        broken.insert(std::lower_bound(broken.begin(), broken.end(), 700u), 700u);
        Found before, inParts;
        try {
            ReadRecordsOf<DbLineFeature>(broken, keep(before));
            ADD_FAILURE() << "a broken row was read";
        } catch (const dbException& e) {
            EXPECT_EQ(e.getRow(), 700u);
        }
        try {
            ReadRecordsInParts<DbLineFeature>(broken, keep(inParts), shelf, pool, 7);
            ADD_FAILURE() << "a broken row was read in parts";
        } catch (const dbException& e) {
            EXPECT_EQ(e.getErrCode(), dbException::BadValue);
            EXPECT_EQ(e.getRow(), 700u);
        }
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(inParts, before);
        db.close();
    }
}
// A table read in parts on the pool and handed over part by part gives, in its order, on the
// calling thread, what one stream gives; parts are read at most a window ahead of the one in use;
// a writer that shares its file serves readers and writes again afterwards; a row that does not
// read fails the read at that row once the rows before it are used, as one stream fails.
TEST(RangeReads, StreamPartsInOrderUsesThePartsInTheirOrder)
{
    ScratchDb scratch(GDFSchema(), "ordered.dbs");
    ProDatabase& db = scratch.db();
    InsertRangeLines(1000);
    const dbFieldSet<DbLineFeature> country{"m_isoCountryCode"};
    using Rows = std::vector<std::pair<oid_t, std::string>>;
    const dbQuery zone("m_exportZone=", 3);
    const dbQuery ordered("m_exportZone=", 3, " order by m_isoCountryCode");
    Rows sorted = Expected(0, 1000, 3, 1000);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::thread::id caller = std::this_thread::get_id();
    const struct {
        const char* name;
        unsigned threads;
        oid_t partIds;
        size_t window;
        const dbQuery* query;
        bool share;
    } cases[] = {{"no threads", 0, 10, 0, &zone, true},          {"three threads", 3, 10, 0, &zone, true},
                 {"a window of one part", 3, 7, 1, &zone, true}, {"one thread", 1, 64, 2, &zone, true},
                 {"every row", 3, 10, 0, nullptr, true},         {"one part", 3, 600, 0, &zone, true},
                 {"another order", 3, 10, 0, &ordered, true},    {"not shared", 3, 10, 0, &zone, false}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        WorkerPool pool(t.threads);
        std::atomic<oid_t> largestTaken{0};
        Rows used;
        bool onCaller = true, withinWindow = true;
        {
            DbSharedReads readers(&db, t.share);
            const size_t parts = 1000 / t.partIds;
            const size_t window = t.window > 0 ? t.window : 2 * t.threads;
            StreamPartsInOrder<DbLineFeature, std::pair<oid_t, std::string>>(
                t.query, country, readers.Shelf(), pool,
                [&largestTaken](oid_t id, const DbLineFeature& l, Rows& out) {
                    oid_t seen = largestTaken.load();
                    while (seen < id && !largestTaken.compare_exchange_weak(seen, id)) {
                    }
                    out.emplace_back(id, l.m_isoCountryCode);
                },
                [&](std::pair<oid_t, std::string>& row) {
                    onCaller = onCaller && std::this_thread::get_id() == caller;
                    // The part of the row and the window after it are all that can be read yet.
                    size_t part = 0;
                    while (uint64_t(row.first) > 1000 * (part + 1) / parts)
                        ++part;
                    const size_t lastRead = std::min(part + window, parts) - 1;
                    if (t.query == &zone && parts >= 2 && t.threads > 0 && t.share)
                        withinWindow = withinWindow && largestTaken.load() <= oid_t(1000 * (lastRead + 1) / parts);
                    used.push_back(std::move(row));
                },
                t.partIds, t.window);
        }
        EXPECT_TRUE(onCaller);
        EXPECT_TRUE(withinWindow);
        if (t.query == nullptr) {
            ASSERT_EQ(used.size(), 1000u);
            for (size_t k = 0; k < used.size(); ++k)
                EXPECT_EQ(used[k].first, oid_t(k + 1));
        } else
            EXPECT_EQ(used, t.query == &ordered ? sorted : Expected(0, 1000, 3, 1000));
        // The readers are closed and the file is held again: the writer writes.
        EXPECT_NE(insert(RangeLine(2000)).getOid(), 0u);
        db.RemoveRecord(DbLineFeature::DbTable(), db.LargestId(DbLineFeature::DbTable()));
    }
    BreakRow(db, 700);
    const dbFieldSet<DbLineFeature> zoneAndCountry{"m_exportZone", "m_isoCountryCode"};
    for (const unsigned threads : {0u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        WorkerPool pool(threads);
        Rows used;
        DbSharedReads readers(&db, true);
        try {
            StreamPartsInOrder<DbLineFeature, std::pair<oid_t, std::string>>(
                nullptr, zoneAndCountry, readers.Shelf(), pool,
                [](oid_t id, const DbLineFeature& l, Rows& out) { out.emplace_back(id, l.m_isoCountryCode); },
                [&used](std::pair<oid_t, std::string>& row) { used.push_back(row); }, 50);
            ADD_FAILURE() << "a broken row was read";
        } catch (const dbException& e) {
            EXPECT_EQ(e.getErrCode(), dbException::BadValue);
            EXPECT_EQ(e.getRow(), 700u);
        }
        ASSERT_EQ(used.size(), 699u);
        EXPECT_EQ(used.back().first, 699u);
    }
}
} // namespace

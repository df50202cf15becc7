// Reads and writes of some fields of a record alone: the columns a set names, in stored order;
// the other members of the record untouched, the other columns of the row unchanged.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <thread>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DatabaseInterface/Schemas.h"
#include "db_test_support.h"

namespace {
typedef std::vector<std::string> Names;

// A line feature whose stored fields all differ from their defaults; n makes it unique.
DbLineFeature Feature(int n)
{
    // With n = 6 the rectangle is (6, 60, 11, 65), the combined id 1006, the references 6 and 7,
    // the points (6, -6) and (13, -13), and the country D6.
    DbLineFeature f;
    f.m_rect = dbRectangle(n, 10 * n, n + 5, 10 * n + 5);
    f.m_combinedLineFeatureId = 1000 + n;
    f.m_featureClassCode = 4110;
    f.m_fromPoint = dbReference<DbPointFeature>(oid_t(n));
    f.m_toPoint = dbReference<DbPointFeature>(oid_t(n + 1));
    // The value has to fit in 8 bits and stay off the default 0xFF; the largest n used here is
    // 152.
    f.m_generalAttributes.m_functionalRoadClass = uint8_t(n);
    f.m_generalAttributes.m_ramp = true;
    f.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 2;
    f.m_generalAttributes.m_passengerCarFlow.m_timeRestricted = true;
    DbXYZ a, b;
    a.m_x = n;
    a.m_y = -n;
    b.m_x = n + 7;
    b.m_y = -n - 7;
    f.m_coordList = {a, b};
    f.m_isoCountryCode = "D" + std::to_string(n);
    // Odd n gives zone 1 and even n zone 0, which lets the tests select half of the rows by zone.
    f.m_exportZone = n % 2;
    return f;
}

// Whole records of every stored kind (integers of each width, bool, text, reference, rectangle,
// embedded structures two deep, packed and JSON arrays) come back as written, by load, stream
// and after an update.
TEST(dbFieldSet, WholeRecordsComeBackAsWritten)
{
    ScratchDb s(GDFSchema());
    DbLineFeature a = Feature(6);
    // 200 and 65000 lie above the signed 8-bit and 16-bit ranges, so a value read back with the
    // wrong sign would show.
    a.m_splitIndicator = 200;
    a.m_mergeCount = 65000;
    a.m_segAttributeIdList = {-1, 7};
    a.m_generalAttributes.m_speedCategory = 0x1234;
    // The default is true, so false proves that the column is really stored and read.
    a.m_generalAttributes.m_passengerCarFlow.m_throughTraffic = false;
    // The quote character has to survive the escaping of the JSON array, and the empty text has to
    // remain an element of its own.
    a.m_generalAttributes.m_rdsTmc = {"x\"y", ""};
    const dbReference<DbLineFeature> ref = insert(a);
    insert(Feature(7));
    // An ASSERT inside the lambda leaves only the lambda. It guards the element accesses after it;
    // the test itself goes on.
    auto check = [](const DbLineFeature& r, const char* how) {
        EXPECT_TRUE(r.m_rect == dbRectangle(6, 60, 11, 65)) << how;
        EXPECT_EQ(r.m_combinedLineFeatureId, 1006) << how;
        EXPECT_EQ(r.m_featureClassCode, 4110) << how;
        EXPECT_EQ(r.m_splitIndicator, 200) << how;
        EXPECT_EQ(r.m_mergeCount, 65000) << how;
        EXPECT_EQ(r.m_segAttributeIdList, (dbArray<int32_t>{-1, 7})) << how;
        EXPECT_EQ(r.m_fromPoint.getOid(), 6u) << how;
        EXPECT_EQ(r.m_toPoint.getOid(), 7u) << how;
        EXPECT_EQ(r.m_generalAttributes.m_functionalRoadClass, 6) << how;
        EXPECT_EQ(r.m_generalAttributes.m_speedCategory, 0x1234) << how;
        EXPECT_TRUE(r.m_generalAttributes.m_ramp) << how;
        EXPECT_EQ(r.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow, 2) << how;
        EXPECT_FALSE(r.m_generalAttributes.m_passengerCarFlow.m_throughTraffic) << how;
        EXPECT_TRUE(r.m_generalAttributes.m_passengerCarFlow.m_timeRestricted) << how;
        EXPECT_EQ(r.m_generalAttributes.m_rdsTmc, (dbArray<std::string>{"x\"y", ""})) << how;
        ASSERT_EQ(r.m_coordList.size(), 2u) << how;
        EXPECT_EQ(r.m_coordList[0].m_x, 6) << how;
        EXPECT_EQ(r.m_coordList[1].m_y, -13) << how;
        EXPECT_EQ(r.m_isoCountryCode, "D6") << how;
        EXPECT_EQ(r.m_exportZone, 0) << how;
    };
    DbLineFeature loaded;
    ASSERT_TRUE(load(ref, loaded));
    check(loaded, "load");
    {
        // The stream lives in a block of its own, so it has ended before the row is updated.
        dbStream<DbLineFeature> st(dbQuery("m_combinedLineFeatureId=", 1006));
        const DbLineFeature* r = st.next();
        ASSERT_NE(r, nullptr);
        check(*r, "stream");
    }
    loaded.m_exportZone = 3;
    update(ref, loaded);
    DbLineFeature again;
    ASSERT_TRUE(load(ref, again));
    EXPECT_EQ(again.m_exportZone, 3);
    // Once the new zone is confirmed, it is set back in memory so that the same check covers the
    // remaining fields.
    again.m_exportZone = 0;
    check(again, "update");
}

// The selected columns of a set, one per line, as the set reports them.
TEST(dbFieldSet, SelectsTheNamedColumnsInStoredOrder)
{
    struct Case {
        Names names;
        const char* columns;
    };
    // A rectangle or an embedded structure expands to its columns, while an array is one column.
    // Names given twice, or covered by a structure also named, select a column once, and the order
    // of the names has no effect.
    const Case cases[] = {
        {{"m_exportZone"}, "m_exportZone\n"},
        {{"m_rect"}, "m_rect.lowX\nm_rect.lowY\nm_rect.highX\nm_rect.highY\n"},
        {{"m_toPoint", "m_fromPoint"}, "m_fromPoint\nm_toPoint\n"},
        {{"m_exportZone", "m_exportZone"}, "m_exportZone\n"},
        {{"m_coordList"}, "m_coordList\n"},
        {{"m_generalAttributes.m_passengerCarFlow.m_timeRestricted"},
         "m_generalAttributes.m_passengerCarFlow.m_timeRestricted\n"},
        {{"m_generalAttributes.m_passengerCarFlow", "m_generalAttributes.m_passengerCarFlow.m_throughTraffic"},
         "m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow\n"
         "m_generalAttributes.m_passengerCarFlow.m_throughTraffic\n"
         "m_generalAttributes.m_passengerCarFlow.m_seasonRestricted\n"
         "m_generalAttributes.m_passengerCarFlow.m_timeRestricted\n"},
        {{"m_generalAttributes.m_ramp", "m_combinedLineFeatureId"}, "m_combinedLineFeatureId\nm_generalAttributes.m_ramp\n"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        const dbFieldSet<DbLineFeature> f(c.names);
        EXPECT_EQ(f.Key(), c.columns) << c.names.size() << " names, first " << (c.names.empty() ? "" : c.names[0]);
        // The addresses are compared: the set must refer to the one table description of the
        // class, not to a copy.
        EXPECT_EQ(&f.Table(), &DbLineFeature::DbTable());
    }
}

TEST(dbFieldSet, RefusesNamesThatAreNoFieldPath)
{
    // A path may descend into embedded structures only. A rectangle is named as a whole although
    // it has a column m_rect.lowX, and neither an array nor a plain number has members to name. An
    // empty name or an empty last part is refused too.
    const char* const bad[] = {"m_nope", "m_rect.lowX", "m_coordList.m_x", "m_exportZone.x",
                               "m_generalAttributes.", "", "m_generalAttributes.m_passengerCarFlow.m_none"};
    for (const char* name : bad) {
        // Catching by hand instead of using EXPECT_THROW gives access to the error code and to the
        // message, which must name the record class.
        try {
            dbFieldSet<DbLineFeature> f({name});
            ADD_FAILURE() << "'" << name << "' was accepted";
        } catch (const dbException& e) {
            EXPECT_EQ(e.getErrCode(), dbException::QueryError) << name;
            EXPECT_NE(std::string(e.getMsg()).find("DbLineFeature"), std::string::npos) << e.getMsg();
        }
    }
}

TEST(dbFieldSet, StreamReadsTheSetAndLeavesTheRestDefault)
{
    ScratchDb s(GDFSchema());
    for (int n = 1; n <= 4; ++n)
        insert(Feature(n));
    const dbFieldSet<DbLineFeature> f{"m_fromPoint", "m_generalAttributes.m_ramp", "m_coordList", "m_rect"};
    // The condition uses m_exportZone, which is not in the set: a column can be filtered on
    // without being read. Of the rows 1 to 4 it selects 2 and 4.
    dbStream<DbLineFeature> stream(dbQuery("m_exportZone=", 0), f);
    std::vector<oid_t> ids;
    while (const DbLineFeature* r = stream.next()) {
        // Ids in a fresh table count from 1 in the order of insertion, so the id is also the n
        // given to Feature.
        const oid_t id = stream.currentId();
        ids.push_back(id);
        const int n = int(id);
        EXPECT_EQ(r->m_fromPoint.getOid(), oid_t(n));
        EXPECT_TRUE(r->m_generalAttributes.m_ramp);
        ASSERT_EQ(r->m_coordList.size(), 2u);
        EXPECT_EQ(r->m_coordList[1].m_x, n + 7);
        EXPECT_EQ(r->m_coordList[1].m_y, -n - 7);
        EXPECT_TRUE(r->m_rect == dbRectangle(n, 10 * n, n + 5, 10 * n + 5));
        // Not in the set: as a fresh record has them.
        EXPECT_EQ(r->m_combinedLineFeatureId, 0);
        EXPECT_TRUE(r->m_toPoint.isNull());
        EXPECT_EQ(r->m_isoCountryCode, "");
        EXPECT_EQ(r->m_featureClassCode, 0);
        // These are defaults, not stored values: row 2 stores road class 2 and direction 2.
        // Reading m_ramp must not bring in its neighbours in the same structure.
        EXPECT_EQ(r->m_generalAttributes.m_functionalRoadClass, 0xFF);
        EXPECT_EQ(r->m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow, 4);
        EXPECT_FALSE(r->m_generalAttributes.m_passengerCarFlow.m_timeRestricted);
    }
    EXPECT_EQ(ids, (std::vector<oid_t>{2, 4}));

    // An empty set: the object ids alone.
    const dbFieldSet<DbLineFeature> none{};
    dbStream<DbLineFeature> all(none);
    ids.clear();
    while (const DbLineFeature* r = all.next()) {
        ids.push_back(all.currentId());
        // Rows 1 and 3 store zone 1, so a 0 here shows that the column was not read.
        EXPECT_EQ(r->m_exportZone, 0);
    }
    EXPECT_EQ(ids, (std::vector<oid_t>{1, 2, 3, 4}));
}

TEST(dbFieldSet, LoadOverwritesTheSetAlone)
{
    ScratchDb s(GDFSchema());
    // This row takes id 1, so the load below has to find row 2 by its id and not merely the first
    // row.
    insert(Feature(1));
    const dbReference<DbLineFeature> ref = insert(Feature(3));
    const dbFieldSet<DbLineFeature> f{"m_isoCountryCode", "m_generalAttributes.m_passengerCarFlow"};
    DbLineFeature r;
    // These values differ from the stored ones (zone 1, id 1003, ramp true), so a field
    // overwritten by mistake is noticed.
    r.m_exportZone = 77;
    r.m_combinedLineFeatureId = 55;
    r.m_generalAttributes.m_ramp = false;
    ASSERT_TRUE(load(ref, r, f));
    EXPECT_EQ(r.m_isoCountryCode, "D3");
    EXPECT_EQ(r.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow, 2);
    EXPECT_TRUE(r.m_generalAttributes.m_passengerCarFlow.m_timeRestricted);
    // Feature does not set this member, so true is the default as stored in the row. Naming the
    // structure reads all of its members.
    EXPECT_TRUE(r.m_generalAttributes.m_passengerCarFlow.m_throughTraffic);
    EXPECT_EQ(r.m_exportZone, 77) << "a field outside the set was read";
    EXPECT_EQ(r.m_combinedLineFeatureId, 55);
    EXPECT_FALSE(r.m_generalAttributes.m_ramp);

    // A null reference and an id without a row both give false, and the record keeps what the
    // earlier load put there.
    EXPECT_FALSE(load(dbReference<DbLineFeature>(), r, f));
    EXPECT_FALSE(load(dbReference<DbLineFeature>(9), r, f));
    EXPECT_EQ(r.m_isoCountryCode, "D3");
}

// A set of whole fields (an embedded structure, a rectangle, packed and JSON arrays, texts
// among them) is read through their flat layout: the same values a whole load gives, by load and
// by stream, and the members outside the set left as they were.
TEST(dbFieldSet, WholeFieldsReadAsTheWholeRecordHasThem)
{
    ScratchDb s(GDFSchema());
    DbLineFeature a = Feature(6);
    a.m_segAttributeIdList = {-1, 7};
    a.m_generalAttributes.m_speedCategory = 0x1234;
    a.m_generalAttributes.m_rdsTmc = {"x\"y", ""};
    insert(Feature(2));
    const dbReference<DbLineFeature> ref = insert(a);
    // The set mixes kinds of columns: four numbers for the rectangle, the nested structure, both
    // sorts of array, a text and a reference.
    const dbFieldSet<DbLineFeature> f{"m_rect", "m_generalAttributes", "m_coordList", "m_segAttributeIdList",
                                      "m_isoCountryCode", "m_toPoint"};
    auto check = [&](const DbLineFeature& r, const char* how) {
        EXPECT_TRUE(r.m_rect == a.m_rect) << how;
        EXPECT_EQ(r.m_generalAttributes.m_speedCategory, 0x1234) << how;
        EXPECT_EQ(r.m_generalAttributes.m_functionalRoadClass, 6) << how;
        EXPECT_TRUE(r.m_generalAttributes.m_ramp) << how;
        EXPECT_EQ(r.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow, 2) << how;
        EXPECT_TRUE(r.m_generalAttributes.m_passengerCarFlow.m_timeRestricted) << how;
        EXPECT_EQ(r.m_generalAttributes.m_rdsTmc, (dbArray<std::string>{"x\"y", ""})) << how;
        ASSERT_EQ(r.m_coordList.size(), 2u) << how;
        EXPECT_EQ(r.m_coordList[1].m_y, -13) << how;
        EXPECT_EQ(r.m_segAttributeIdList, (dbArray<int32_t>{-1, 7})) << how;
        EXPECT_EQ(r.m_isoCountryCode, "D6") << how;
        EXPECT_EQ(r.m_toPoint.getOid(), 7u) << how;
    };
    DbLineFeature r;
    // Row 2 stores zone 0, id 1006 and from-point 6. Other values are placed here so that a read
    // outside the set would show.
    r.m_exportZone = 77;
    r.m_combinedLineFeatureId = 55;
    r.m_fromPoint = dbReference<DbPointFeature>(99);
    ASSERT_TRUE(load(ref, r, f));
    check(r, "load");
    EXPECT_EQ(r.m_exportZone, 77) << "a field outside the set was read";
    EXPECT_EQ(r.m_combinedLineFeatureId, 55);
    EXPECT_EQ(r.m_fromPoint.getOid(), 99u);
    dbStream<DbLineFeature> stream(dbQuery("m_combinedLineFeatureId=", 1006), f);
    const DbLineFeature* streamed = stream.next();
    ASSERT_NE(streamed, nullptr);
    check(*streamed, "stream");
    // The query matched on 1006, yet the member is 0: the record of the stream starts from
    // defaults, and the id is not in the set.
    EXPECT_EQ(streamed->m_combinedLineFeatureId, 0);
    EXPECT_EQ(stream.next(), nullptr);
}

TEST(dbFieldSet, UpdateWritesTheSetAloneAndKeptCopiesFollow)
{
    TempDir dir;
    ProDatabase db(GDFSchema());
    // The parameter object is used because ScratchDb offers no way to set the record cache, here 1
    // MiB.
    dbOpenParameters p;
    p.databaseName = dir.File("kept.dbs");
    p.fileOpenFlags = dbOpenParameters::dbTruncate;
    p.recordCacheBytes = 1 << 20;
    ASSERT_TRUE(db.open(p));
    db.BindRecordClasses();
    const dbReference<DbLineFeature> ref = insert(Feature(5));
    DbLineFeature whole;
    ASSERT_TRUE(load(ref, whole)); // the second load keeps a copy
    ASSERT_TRUE(load(ref, whole));

    DbLineFeature change; // every other field default: none of them may reach the row
    change.m_exportZone = 9;
    change.m_toPoint = dbReference<DbPointFeature>(42);
    // The row holds two points; three are written, so a stale list is recognised by its length as
    // well.
    change.m_coordList.resize(3);
    change.m_coordList[2].m_x = 123;
    update(ref, change, dbFieldSet<DbLineFeature>{"m_exportZone", "m_toPoint", "m_coordList"});

    DbLineFeature after;
    // A copy kept from before the update would still show zone 1, to-point 6 and two points.
    ASSERT_TRUE(load(ref, after));
    EXPECT_EQ(after.m_exportZone, 9);
    EXPECT_EQ(after.m_toPoint.getOid(), 42u);
    ASSERT_EQ(after.m_coordList.size(), 3u);
    EXPECT_EQ(after.m_coordList[2].m_x, 123);
    EXPECT_EQ(after.m_combinedLineFeatureId, 1005) << "a column outside the set changed";
    EXPECT_EQ(after.m_fromPoint.getOid(), 5u);
    EXPECT_EQ(after.m_isoCountryCode, "D5");
    EXPECT_EQ(after.m_generalAttributes.m_functionalRoadClass, 5);
    EXPECT_TRUE(after.m_rect == dbRectangle(5, 50, 10, 55));

    // The stored text of the row, read past the layer.
    sqlite3_stmt* q = nullptr;
    // Reading through SQLite itself rules out that only the kept copy was changed. The row is the
    // first one inserted, hence rowid 1.
    ASSERT_EQ(sqlite3_prepare_v2(db.Handle(),
                                 "SELECT m_exportZone, m_toPoint, m_isoCountryCode FROM DbLineFeature WHERE rowid = 1",
                                 -1, &q, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 9);
    EXPECT_EQ(sqlite3_column_int(q, 1), 42);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)), "D5");
    // An open statement would keep SQLite from fully closing the connection, so it is finalized
    // before close().
    sqlite3_finalize(q);
    db.close();
}

TEST(dbFieldSet, UpdateOfManyRecordsWritesEachRowsSet)
{
    // 150 rows written in statements of 64, 16, 4 and 1 rows, in an order of their own: each row
    // gets its own record's set, the other columns stay, a kept copy follows.
    TempDir dir;
    ProDatabase db(GDFSchema());
    dbOpenParameters p;
    p.databaseName = dir.File("many.dbs");
    p.fileOpenFlags = dbOpenParameters::dbTruncate;
    p.recordCacheBytes = 1 << 20;
    ASSERT_TRUE(db.open(p));
    db.BindRecordClasses();
    // 150 is 64 + 64 + 16 + 4 + 1 + 1, which takes in each of the statement sizes named above.
    const int n = 150;
    // Rows 151 and 152 get no update and must come out unchanged.
    for (int i = 1; i <= n + 2; ++i)
        insert(Feature(i));
    DbLineFeature whole;
    ASSERT_TRUE(load(dbReference<DbLineFeature>(7), whole)); // the second load keeps a copy
    ASSERT_TRUE(load(dbReference<DbLineFeature>(7), whole));

    // The vector has its full size from the start, because pointers to its elements are collected
    // below and growing it would move them.
    std::vector<DbLineFeature> changes(n);
    std::vector<oid_t> ids;
    std::vector<const void*> records;
    for (int k = 0; k < n; ++k) {
        // 37 and 150 have no common factor, so no id repeats: k = 0, 1, 2 give 1, 38, 75, and k =
        // 5 gives 36.
        const oid_t id = oid_t((k * 37) % n + 1); // every row of 1..n once, out of order
        DbLineFeature& c = changes[size_t(k)];
        c.m_exportZone = int32_t(1000 + id);
        c.m_toPoint = dbReference<DbPointFeature>(id + 500);
        c.m_isoCountryCode = "X" + std::to_string(id);
        // The lists have 0, 1 or 2 points, so rows of one statement carry values of different
        // length, some of them empty.
        c.m_coordList.resize(size_t(id % 3));
        ids.push_back(id);
        records.push_back(&c);
    }
    const dbFieldSet<DbLineFeature> set{"m_exportZone", "m_toPoint", "m_coordList", "m_isoCountryCode"};
    // The two arrays run in parallel: ids[k] names the row that takes the fields of records[k].
    db.UpdateFieldsOfRecords(DbLineFeature::DbTable(), set, ids.data(), records.data(), ids.size());

    for (int i = 1; i <= n + 2; ++i) {
        SCOPED_TRACE(i);
        DbLineFeature after;
        // Row 7 is the one with a kept copy, so its turn in this loop checks that the copy follows
        // the update of many rows.
        ASSERT_TRUE(load(dbReference<DbLineFeature>(oid_t(i)), after));
        const DbLineFeature before = Feature(i);
        if (i <= n) {
            EXPECT_EQ(after.m_exportZone, 1000 + i);
            EXPECT_EQ(after.m_toPoint.getOid(), oid_t(i + 500));
            EXPECT_EQ(after.m_isoCountryCode, "X" + std::to_string(i));
            EXPECT_EQ(after.m_coordList.size(), size_t(i % 3));
        } else {
            EXPECT_EQ(after.m_exportZone, before.m_exportZone);
            EXPECT_EQ(after.m_isoCountryCode, before.m_isoCountryCode);
        }
        EXPECT_EQ(after.m_combinedLineFeatureId, before.m_combinedLineFeatureId);
        EXPECT_EQ(after.m_fromPoint, before.m_fromPoint);
        EXPECT_TRUE(after.m_rect == before.m_rect);
    }
    db.close();

    ProDatabase readOnly(GDFSchema());
    ASSERT_TRUE(readOnly.open(dir.File("many.dbs"), dbReadOnly));
    // The ids and records are valid for the file and one row is enough: the refusal comes from the
    // read-only opening.
    EXPECT_THROW(readOnly.UpdateFieldsOfRecords(DbLineFeature::DbTable(), set, ids.data(), records.data(), 1),
                 dbException);
    readOnly.close();
}

TEST(dbFieldSet, CursorLoadsAndUpdatesTheSet)
{
    ScratchDb s(GDFSchema());
    for (int n = 1; n <= 3; ++n)
        insert(Feature(n));
    dbCursor<DbLineFeature> c(dbCursorForUpdate);
    // The set is chosen before select(), which already loads the first record.
    c.setFields(dbFieldSet<DbLineFeature>{"m_combinedLineFeatureId", "m_exportZone"});
    // select() returns the number of matches and stands on the first, so the loop handles a record
    // before calling next().
    ASSERT_EQ(c.select(), 3);
    std::vector<int64_t> seen;
    do {
        seen.push_back(c->m_combinedLineFeatureId);
        // Outside the set: default at first, then what the caller put there.
        EXPECT_EQ(c->m_isoCountryCode, seen.size() == 1 ? "" : "XX");
        c->m_exportZone = 5;
        c->m_isoCountryCode = "XX"; // outside the set: not written
        c.update();
    } while (c.next());
    EXPECT_EQ(seen, (std::vector<int64_t>{1001, 1002, 1003}));

    // The set also applies when the cursor is moved to a record by reference.
    DbLineFeature* r = c.at(dbReference<DbLineFeature>(2));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_combinedLineFeatureId, 1002);

    // With the set cleared, whole records are read again. All three rows are found by zone 5,
    // which proves the updates, and their countries are still D1 to D3, so XX never reached the
    // file.
    c.clearFields();
    ASSERT_EQ(c.select(dbQuery("m_exportZone=", 5)), 3);
    do {
        EXPECT_EQ(c->m_isoCountryCode, "D" + std::to_string(c.currentId()));
    } while (c.next());
}

TEST(dbFieldSet, WrongTableReadOnlyAndReaderThreads)
{
    TempDir dir;
    const std::string file = dir.File("r.dbs");
    {
        // The writing database is confined to this block and closed before the file is opened
        // again read-only.
        ProDatabase w(GDFSchema());
        ASSERT_TRUE(w.open(file, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        w.BindRecordClasses();
        for (int n = 1; n <= 3; ++n)
            insert(Feature(n));
        const dbFieldSet<DbLineFeature> f{"m_exportZone"};
        DbPointFeature point;
        try {
            // The table and the set belong to different record classes. This must be refused
            // before line feature columns are read into a point feature.
            w.LoadFields(DbPointFeature::DbTable(), 1, f, &point);
            ADD_FAILURE() << "a set of line features read a point feature";
        } catch (const dbException& e) {
            EXPECT_EQ(e.getErrCode(), dbException::QueryError);
        }
        w.close();
    }
    ProDatabase db(GDFSchema());
    ASSERT_TRUE(db.open(file, dbReadOnly));
    // load(), update() and the streams take no database, so the classes are bound again, now to
    // the read-only one.
    db.BindRecordClasses();
    const dbFieldSet<DbLineFeature> f{"m_isoCountryCode"};
    DbLineFeature r;
    try {
        update(dbReference<DbLineFeature>(1), r, f);
        ADD_FAILURE() << "a read-only database was written";
    } catch (const dbException& e) {
        EXPECT_EQ(e.getErrCode(), dbException::ReadOnly);
    }
    // Threads of their own reach the file through readers of their own.
    std::vector<std::string> seen(3);
    // Each thread writes to its own element of seen, which has its full size beforehand, so no
    // lock is needed.
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] {
            // Without a reader the thread returns and its text stays empty, which fails the
            // comparison at the end.
            std::unique_ptr<ProDatabase> reader = db.OpenReader();
            if (!reader)
                return;
            // While route lives, calls of this thread on db go through its reader. It is declared
            // after reader and therefore ends first.
            ProDatabase::ThreadReader route(db, *reader);
            DbLineFeature x;
            if (load(dbReference<DbLineFeature>(oid_t(i + 1)), x, f))
                seen[size_t(i)] = x.m_isoCountryCode;
            // Rows 1 and 3 have zone 1, so every thread appends ",D1,D3" to the country of its own
            // row; thread 1 ends with "D2,D1,D3".
            dbStream<DbLineFeature> s(dbQuery("m_exportZone=", 1), f);
            while (const DbLineFeature* y = s.next())
                seen[size_t(i)] += "," + y->m_isoCountryCode;
        });
    // All threads must have ended before seen is read and before the database that their readers
    // came from is closed.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"D1,D1,D3", "D2,D1,D3", "D3,D1,D3"}));
    db.close();
}
} // namespace

/*
 * Checks the storage layer beneath the record classes: that both schemas list the expected tables
 * and fields, that records survive writing and reopening, that unfit files are refused and that
 * bad column values are reported precisely. The helpers work on type descriptions instead of
 * concrete classes, so a table added to a schema joins the round trip by itself. The later tests
 * damage rows with plain SQL through the SQLite handle, past the layer's own writing code, and
 * then read them back through the layer.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/ProDatabase/DbStorage.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DatabaseInterface/Schemas.h"
#include "db_test_support.h"

using dbmeta::Kind;
using dbmeta::TypeDesc;

namespace {
// Empty lines are dropped, so a trailing newline in a fixture makes no difference to the
// comparison or to the line positions.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (!l.empty())
            out.push_back(l);
    return out;
}

// The path hangs on the source folder given at build time, not on the working directory. A file
// that cannot be opened yields an empty text, which ExpectListing turns into a failure through its
// check on want.
std::string ReadFixture(const char* name)
{
    std::ifstream f(std::string(QVF_SOURCE_DIR) + "/tests/database/data/" + name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Tables in registration order must match line by line; element structures as a set.
void ExpectListing(const dbSchema& schema, const char* fixture, size_t tables)
{
    // The listing comes from the schema alone; the database is never opened.
    ProDatabase db(schema);
    std::vector<std::string> got = Lines(db.SchemaListing()), want = Lines(ReadFixture(fixture));
    ASSERT_FALSE(want.empty()) << fixture;
    ASSERT_EQ(schema.size(), tables);
    for (size_t i = 0; i < tables; ++i) {
        ASSERT_LT(i, got.size());
        EXPECT_EQ(got[i], want[i]);
    }
    std::set<std::string> ge(got.begin() + long(tables), got.end()), we(want.begin() + long(tables), want.end());
    EXPECT_EQ(ge, we);
}

TEST(Schema, GDFListingNamesEveryTableAndField)
{
    // The count is both the expected schema size and the place where the table lines end, so a new
    // table needs a new fixture and a new number.
    ExpectListing(GDFSchema(), "gdf-schema-16-tables.txt", 16);
}

TEST(Schema, ClusterListingNamesEveryTableAndField)
{
    ExpectListing(ClusterSchema(), "cluster-schema-34-tables.txt", 34);
}

TEST(Schema, SqliteColumnsCarryTheFieldPaths)
{
    ScratchDb s(ClusterSchema());
    sqlite3_stmt* st = nullptr;
    // The handle is borrowed from the open ScratchDb, so just the statement is finalized here.
    // Column 1 of each table_info row is the column's name.
    ASSERT_EQ(sqlite3_prepare_v2(s.db().Handle(), "PRAGMA table_info(\"DbPOI\")", -1, &st, nullptr), SQLITE_OK);
    std::vector<std::string> cols;
    while (sqlite3_step(st) == SQLITE_ROW)
        cols.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    ASSERT_EQ(cols.size(), 21u);
    EXPECT_EQ(cols.front(), "m_type");
    EXPECT_EQ(cols[16], "m_exportZone");
    // A nested structure has no column of its own. Its members become separate columns named by
    // their dotted path, which is why m_position takes up the last two of the 21.
    EXPECT_EQ(cols[19], "m_position.m_x");
    EXPECT_EQ(cols[20], "m_position.m_y");
}

// Fills every field of a value with values that differ from field to field.
void Fill(const TypeDesc* t, void* v, int& n)
{
    // The counter is shared by the whole recursion and also advances for structures and arrays.
    // The outer structure takes 1, so its first field is filled from 2, and neighbouring fields
    // get different values that would reveal swapped columns.
    ++n;
    switch (t->kind) {
    case Kind::Bool:
        *static_cast<bool*>(v) = (n & 1) != 0;
        break;
    case Kind::Int1: {
        // The bytes are copied because the kind tells the width but not the exact C++ type. For n
        // = 2 this gives 324, cut down to 68; for n = 3 it gives 421, cut down to 165, so values
        // above 127 occur as well.
        uint8_t x = uint8_t(n * 97 + 130);
        std::memcpy(v, &x, 1);
        break;
    }
    case Kind::Int2: {
        // Starting from 40000 puts small n above 32767, where a signed 16-bit column value turns
        // negative: n = 2 gives 48198.
        uint16_t x = uint16_t(n * 4099 + 40000);
        std::memcpy(v, &x, 2);
        break;
    }
    case Kind::Int4: {
        // Multiplying unsigned lets the product wrap without undefined behaviour. The conversion
        // then also yields negative numbers: n = 1 gives 2654435761, stored as -1640531535.
        int32_t x = int32_t(uint32_t(n) * 2654435761u);
        std::memcpy(v, &x, 4);
        break;
    }
    case Kind::Int8: {
        int64_t x = int64_t(uint64_t(n) * 0x9E3779B97F4A7C15ull);
        std::memcpy(v, &x, 8);
        break;
    }
    case Kind::Reference: {
        // The id need not belong to an existing record, since the round trip compares the
        // reference itself and never follows it. The counter is at least 1 here, so the reference
        // is not null.
        uint32_t x = uint32_t(n);
        std::memcpy(v, &x, 4);
        break;
    }
    // Besides the number, the text carries a byte outside ASCII, a double quote, a backslash, a
    // control character and an apostrophe, which are the characters that quoting or escaping could
    // damage on the way through SQL or JSON.
    case Kind::String:
        *static_cast<std::string*>(v) = "s" + std::to_string(n) + "\xE9\"\\\x01'";
        break;
    case Kind::Rectangle:
        *static_cast<dbRectangle*>(v) = dbRectangle(-n, n, n + 10, n + 20);
        break;
    case Kind::Struct:
        for (const auto& f : t->fields())
            Fill(f.type, f.access(v), n);
        break;
    case Kind::Array:
        // Two elements with different contents show whether the order is kept and whether elements
        // are stored apart. Elements that are structures or arrays are filled by the same
        // recursion.
        t->arrayResize(v, 2);
        Fill(t->element, t->arrayAt(v, 0), n);
        Fill(t->element, t->arrayAt(v, 1), n);
        break;
    }
}

std::string Json(dbmeta::TableDesc& t, const void* rec)
{
    // A table description is not a type description, so its fields are borrowed for a temporary
    // structure that the generic functions accept.
    TypeDesc d{Kind::Struct};
    d.fields = t.fields;
    std::string out;
    dbstore::ToJson(&d, rec, out);
    return out;
}

void RoundTripEveryTable(const dbSchema& schema)
{
    TempDir dir;
    std::string file = dir.File("roundtrip.dbs");
    // Filled in schema order, so written[i] belongs to schema[i] in the second pass.
    std::vector<std::pair<oid_t, std::string>> written;
    {
        ProDatabase db(schema);
        // Truncating guarantees that the file starts without older rows.
        ASSERT_TRUE(db.open(file, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        for (dbmeta::TableDesc* t : schema) {
            void* rec = t->create();
            int n = 0;
            TypeDesc d{Kind::Struct};
            d.fields = t->fields;
            Fill(&d, rec, n);
            oid_t id = db.InsertRecord(*t, rec);
            EXPECT_NE(id, 0u) << t->name;
            // Loading into a second, newly created record makes sure the compared values came from
            // the database. Records are untyped here, so their JSON texts stand in for an equality
            // operator.
            void* back = t->create();
            ASSERT_TRUE(db.LoadRecord(*t, id, back)) << t->name;
            EXPECT_EQ(Json(*t, back), Json(*t, rec)) << t->name;
            written.push_back({id, Json(*t, rec)});
            t->destroy(back);
            t->destroy(rec);
        }
        // The writer is closed before the file is opened again, so the second pass sees what
        // reached the file and not what this object still held.
        db.close();
    }
    // The same values after reopening the file read-only.
    ProDatabase db(schema);
    ASSERT_TRUE(db.open(file, dbReadOnly));
    for (size_t i = 0; i < schema.size(); ++i) {
        dbmeta::TableDesc* t = schema[i];
        void* back = t->create();
        ASSERT_TRUE(db.LoadRecord(*t, written[i].first, back)) << t->name;
        EXPECT_EQ(Json(*t, back), written[i].second) << t->name;
        // Writing to a read-only database is reported by the id 0, not by an exception.
        EXPECT_EQ(db.InsertRecord(*t, back), 0u) << "read-only database accepted an insert";
        t->destroy(back);
    }
    db.close();
}

TEST(Schema, RoundTripOfOneRecordOfEveryGDFTable)
{
    RoundTripEveryTable(GDFSchema());
}

TEST(Schema, RoundTripOfOneRecordOfEveryClusterTable)
{
    RoundTripEveryTable(ClusterSchema());
}

TEST(Schema, OpeningFailuresAndMismatchedFiles)
{
    TempDir dir;
    ProDatabase gdf(GDFSchema());
    // Opening with full access may create a file, but it does not create the folder for it.
    EXPECT_FALSE(gdf.open(dir.File("missing/none.dbs"), dbAllAccess)) << "no such folder";
    EXPECT_FALSE(gdf.open(dir.File("none.dbs"), dbReadOnly)) << "read-only open of a missing file";
    EXPECT_FALSE(gdf.isOpen());
    // A cluster database is not a GDF database.
    {
        ProDatabase cluster(ClusterSchema());
        // This file is used twice: here as a wrong file for the GDF schema, and at the end as a
        // good one for the cluster schema.
        ASSERT_TRUE(cluster.open(dir.File("c.dbs")));
        cluster.close();
    }
    EXPECT_FALSE(gdf.open(dir.File("c.dbs"), dbReadOnly));
    // The message names the first GDF table that the file lacks, and the failed open leaves the
    // file as it was.
    EXPECT_EQ(gdf.LastOpenError(), "no such table: DbName");
    // Bytes that are no database: SQLite's own message.
    std::ofstream(dir.File("junk.dbs")) << std::string(2048, 'j');
    // The stream above is a temporary and closes at the end of its statement, so the 2048 bytes
    // are in the file by now.
    EXPECT_FALSE(gdf.open(dir.File("junk.dbs"), dbReadOnly));
    EXPECT_EQ(gdf.LastOpenError(), "file is not a database");
    // A file whose table has other columns is refused.
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(dir.File("odd.dbs").c_str(), &raw), SQLITE_OK);
        // Plain SQLite is needed to build this table, because the layer would create it with the
        // right columns.
        sqlite3_exec(raw, "CREATE TABLE \"DbName\" (m_text TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    // Full access does not help: the table is refused, not extended by the columns it lacks.
    EXPECT_FALSE(gdf.open(dir.File("odd.dbs"), dbAllAccess));
    EXPECT_EQ(gdf.LastOpenError(), "table DbName does not have the fields of its record class");
    // Close and open again.
    ProDatabase cluster(ClusterSchema());
    ASSERT_TRUE(cluster.open(dir.File("c.dbs")));
    cluster.close();
    // A good open after earlier failures shows that a ProDatabase object can be closed and opened
    // again in another mode.
    ASSERT_TRUE(cluster.open(dir.File("c.dbs"), dbReadOnly));
    EXPECT_TRUE(cluster.isReadOnly());
    EXPECT_EQ(cluster.LastOpenError(), "");
    cluster.close();
}

TEST(Schema, ValuesAFieldCannotHoldAreNamedByTableRowAndColumn)
{
    ScratchDb s(GDFSchema());
    const dbReference<DbLineFeature> row = insert(DbLineFeature());
    ASSERT_FALSE(row.isNull());
    s.db().commit();
    // Compact lists of m_edgeList ({m_edgeId, m_edge, m_lineDirection} elements): the shape of
    // the list type, then the bytes given.
    char shape[9];
    // The shape is written lowest byte first, so 0x11223344 would become 44332211. Eight hex
    // digits and the terminating zero fill the nine characters exactly.
    const uint32_t edgeListShape = dbstore::CompactShape(dbmeta::TypeOf<dbArray<DbLineFeatureEdge>>());
    std::snprintf(shape, sizeof shape, "%02x%02x%02x%02x", edgeListShape & 0xFF, (edgeListShape >> 8) & 0xFF,
                  (edgeListShape >> 16) & 0xFF, edgeListShape >> 24);
    // Positions in the expected messages count from 1 and include the shape. It takes bytes 1 to
    // 4, the list 01060502 takes 5 to 8, and one byte more is therefore reported at byte 9.
    const auto compact = [&](const std::string& bytes) { return "x'" + std::string(shape) + bytes + "'"; };
    // NULL is good for references and lists but bad for plain integers. Elements are numbered from
    // 0, characters and bytes from 1. In the compact lists the element count comes first and is
    // held against the bytes left before any element is read, so 5 elements in 3 bytes are refused
    // at once. The bytes 8080808010 read as 2147483648 in m_edgeId but as 4294967296 in m_edge,
    // because the two fields encode numbers differently.
    const struct {
        const char* column;
        std::string value;  // SQL
        const char* reason; // empty: the value is good
    } cases[] = {
        {"m_featureClassCode", "NULL", "NULL where an integer is stored"},
        {"m_featureClassCode", "'road'", "the text 'road' where an integer is stored"},
        {"m_featureClassCode", "4110.5", "the real number 4110.5 where an integer is stored"},
        {"m_featureClassCode", "2147483648", "2147483648 lies outside the 32-bit signed range"},
        {"m_featureClassCode", "-2147483648", ""},
        {"m_combinedLineFeatureId", "x'00'", "a blob where an integer is stored"},
        // Unsigned fields: the layer stores the signed integer of the same bits; a writer of its
        // own may store the unsigned value.
        {"m_splitIndicator", "255", ""},
        {"m_splitIndicator", "-128", ""},
        {"m_splitIndicator", "256", "256 lies outside the 8-bit unsigned range"},
        {"m_splitIndicator", "-129", "-129 lies outside the 8-bit unsigned range"},
        {"m_mergeCount", "65535", ""},
        {"m_mergeCount", "65536", "65536 lies outside the 16-bit unsigned range"},
        {"m_fromPoint", "NULL", ""},
        {"m_fromPoint", "-1", "-1 lies outside the object ids"},
        {"m_fromPoint", "'B'", "the text 'B' where an integer is stored"},
        {"m_rect.lowY", "1.5", "the real number 1.5 where an integer is stored"},
        {"m_rect.highX", "4294967296", "4294967296 lies outside the 32-bit signed range"},
        {"m_segAttributeIdList", "NULL", ""},
        {"m_segAttributeIdList", "x'010203'", "a packed list of 3 bytes, no whole number of 4-byte elements"},
        {"m_segAttributeIdList", "'1,2'", "the text '1,2' where a packed list is stored"},
        {"m_edgeList", "'[{\"m_edgeId\":1.5}]'", "element 0, m_edgeId: 1.5 is no integer"},
        {"m_edgeList", "'[{\"m_edgeId\":3},{\"m_edge\":-4}]'", "element 1, m_edge: -4 lies outside the object ids"},
        {"m_edgeList", "'[{\"m_edgeId\":null}]'", "element 0, m_edgeId: null where a value is stored"},
        {"m_edgeList", "'[{\"m_edge\":null}]'", ""},
        {"m_edgeList", "'edges'", "a text that does not parse (at character 1)"},
        {"m_edgeList", "'[] []'", "text behind the end of the value at character 4"},
        {"m_edgeList", compact("01060502"), ""},
        {"m_edgeList", "x''", ""},
        {"m_edgeList", compact("01808080"), "element 0, m_edgeId: a list that breaks off after 8 bytes"},
        {"m_edgeList", compact("0106"), "1 elements where 1 bytes are left"},
        {"m_edgeList", compact("0106050200"), "bytes behind the end of the list at byte 9"},
        {"m_edgeList", compact("01808080801005"),
         "element 0, m_edgeId: 2147483648 lies outside the 32-bit signed range"},
        {"m_edgeList", compact("0106808080801002"), "element 0, m_edge: 4294967296 lies outside the object ids"},
        {"m_edgeList", compact("0106058080808080808080808001"),
         "element 0, m_lineDirection: a number of more than 64 bits at byte 17"},
        {"m_edgeList", compact("01060580808080808080808002"),
         "element 0, m_lineDirection: a number of more than 64 bits at byte 17"},
        {"m_edgeList", compact("05060502"), "5 elements where 3 bytes are left"},
        {"m_edgeList", "x'0000000000'", "a list stored for another shape of array of DbLineFeatureEdge"},
        {"m_edgeList", "x'0102'", "a list of 2 bytes, shorter than its shape"},
    };
    // Must cover the column of every case. A partial load does not look at other columns, so a bad
    // value there would pass without an exception. Naming m_rect takes in its members such as
    // m_rect.lowY.
    static const dbFieldSet<DbLineFeature> kFields{"m_featureClassCode",   "m_combinedLineFeatureId",
                                                   "m_splitIndicator",     "m_mergeCount",
                                                   "m_fromPoint",          "m_rect",
                                                   "m_segAttributeIdList", "m_edgeList"};
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.column) + " = " + t.value);
        // A fresh row of default values, then the one value.
        update(row, DbLineFeature());
        // The column is quoted because a name like m_rect.lowY holds a dot and would otherwise be
        // read as table and column. The value goes in unquoted, since the cases already give it as
        // SQL.
        const std::string sql = "UPDATE DbLineFeature SET \"" + std::string(t.column) + "\" = " + t.value +
                                " WHERE rowid = " + std::to_string(row.getOid());
        ASSERT_EQ(sqlite3_exec(s.db().Handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        // Every way of reading the row says the same.
        const std::function<void()> reads[] = {
            [&] {
                DbLineFeature l;
                load(row, l);
            },
            [&] {
                // The table holds a single row, so running through the whole stream has to meet
                // the changed one.
                dbStream<DbLineFeature> all;
                while (all.next() != nullptr) {
                }
            },
            [&] {
                DbLineFeature l;
                load(row, l, kFields);
            },
        };
        for (const auto& read : reads) {
            if (*t.reason == '\0') {
                EXPECT_NO_THROW(read());
                continue;
            }
            try {
                read();
                ADD_FAILURE() << "read without complaint";
            } catch (const dbException& e) {
                EXPECT_EQ(e.getErrCode(), dbException::BadValue);
                EXPECT_EQ(e.getTable(), "DbLineFeature");
                EXPECT_EQ(e.getRow(), row.getOid());
                EXPECT_EQ(e.getColumn(), t.column);
                // The cause is the bare reason, while the message checked below it puts the
                // database path, table, row and column in front. Changing a reason text therefore
                // changes both.
                EXPECT_EQ(e.getCause(), t.reason);
                EXPECT_EQ(std::string(e.getMsg()), s.path() + ": table DbLineFeature, row " +
                                                       std::to_string(row.getOid()) + ", column " + t.column + ": " +
                                                       t.reason);
            }
        }
    }
}

TEST(Schema, IntegerColumnsAreCheckedWithoutReadingTheRecords)
{
    ScratchDb s(GDFSchema());
    DbLineFeature road;
    road.m_featureClassCode = 4110;
    // A fresh table numbers its rows from 1, so the four inserts give the rows 3 and 4 that the
    // updates address.
    for (int i = 0; i < 4; ++i)
        insert(road);
    ASSERT_NO_THROW(
        s.db().CheckIntegerColumns(DbLineFeature::DbTable(), {"m_featureClassCode", "m_rect", "m_fromPoint"}));
    // The first bad row by object id, its first bad column in stored order.
    sqlite3_exec(s.db().Handle(),
                 "UPDATE DbLineFeature SET m_featureClassCode = NULL WHERE rowid = 4;"
                 "UPDATE DbLineFeature SET \"m_rect.highY\" = 'top', m_fromPoint = 'p' WHERE rowid = 3;",
                 nullptr, nullptr, nullptr);
    // Row 4 has a bad m_featureClassCode, row 3 a bad m_rect.highY and m_fromPoint. Checking the
    // class code alone therefore reports row 4, and adding m_rect moves the report to row 3,
    // because the lower row comes first whatever the order of the fields.
    const struct {
        std::vector<std::string> fields;
        uint32_t row;
        const char* column;
    } cases[] = {{{"m_featureClassCode"}, 4, "m_featureClassCode"},
                 {{"m_featureClassCode", "m_rect"}, 3, "m_rect.highY"},
                 {{"m_fromPoint", "m_featureClassCode"}, 3, "m_fromPoint"}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.column);
        try {
            s.db().CheckIntegerColumns(DbLineFeature::DbTable(), t.fields);
            ADD_FAILURE() << "no bad row found";
        } catch (const dbException& e) {
            EXPECT_EQ(e.getErrCode(), dbException::BadValue);
            EXPECT_EQ(e.getRow(), t.row);
            EXPECT_EQ(e.getColumn(), t.column);
        }
    }
    // The bad rows are still there, but just the named columns are examined, so m_exportZone
    // passes. The next call throws although no update touched m_isoCountryCode.
    EXPECT_NO_THROW(s.db().CheckIntegerColumns(DbLineFeature::DbTable(), {"m_exportZone"}));
    EXPECT_THROW(s.db().CheckIntegerColumns(DbLineFeature::DbTable(), {"m_isoCountryCode"}), dbException);
}
} // namespace

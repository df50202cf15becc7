// ColumnScan: a few columns of every row of one table of the cluster database, walked row by row
// through one prepared SELECT on the connection of the table's class. What a dbStream gives
// without decoding whole records: the steps that need two or three fields of every edge or node
// read just those columns (names and stored forms as DbTypes.h lists them).
//
//     ColumnScan s(DbRoutingEdge::GetDatabase(), "DbRoutingEdge", {"m_nodeA", "m_octantA"});
//     while (s.Step())
//         use(s.Id(), s.Int(0), s.Int(1));
//
// Failures: no open database, a column the table lacks or an SQLite error throw dbException.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

class ColumnScan {
public:
    // The rowid and the named columns (in this order, 0-based for the getters) of every row,
    // in rowid order.
    ColumnScan(const ProDatabase* db, const char* table, std::initializer_list<const char*> columns) : m_table(table)
    {
        if (db == nullptr || !db->isOpen())
            throw dbException(dbException::NotOpened, std::string("no database bound for ") + table);
        // The names are the program's own constants (field paths, no quotes in them).
        std::string sql = "SELECT rowid";
        for (const char* c : columns)
            sql += std::string(", \"") + c + '"';
        sql += std::string(" FROM \"") + table + "\" ORDER BY rowid";
        m_db = db->Handle();
        const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_stmt, nullptr);
        if (rc != SQLITE_OK)
            Fail("prepare of the scan of ", rc);
    }
    ~ColumnScan() { sqlite3_finalize(m_stmt); }
    ColumnScan(const ColumnScan&) = delete;
    ColumnScan& operator=(const ColumnScan&) = delete;

    // The next row; false after the last.
    bool Step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            Fail("scan of ", rc);
        return rc == SQLITE_ROW;
    }
    oid_t Id() const { return oid_t(sqlite3_column_int64(m_stmt, 0)); }
    // The largest rowid of the scanned table (0 when it is empty), for sizing what a scan fills.
    oid_t LastId() const
    {
        const std::string sql = std::string("SELECT coalesce(max(rowid), 0) FROM \"") + m_table + '"';
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr);
        const oid_t last =
            rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW ? oid_t(sqlite3_column_int64(stmt, 0)) : 0;
        sqlite3_finalize(stmt);
        if (rc != SQLITE_OK)
            Fail("size of ", rc);
        return last;
    }
    // Integer column c (a null reference reads 0).
    int64_t Int(int c) const { return sqlite3_column_int64(m_stmt, c + 1); }
    // Bytes of a text or blob column (none for NULL).
    const unsigned char* Bytes(int c) const
    {
        return static_cast<const unsigned char*>(sqlite3_column_blob(m_stmt, c + 1));
    }
    size_t Size(int c) const { return size_t(sqlite3_column_bytes(m_stmt, c + 1)); }
    // Element i of a packed array of references (4 bytes each, little-endian, 0 = null), read
    // with Bytes/Size: Size(c) / 4 elements.
    static oid_t PackedRef(const unsigned char* bytes, size_t i)
    {
        const unsigned char* p = bytes + 4 * i;
        return oid_t(p[0]) | oid_t(p[1]) << 8 | oid_t(p[2]) << 16 | oid_t(p[3]) << 24;
    }

private:
    [[noreturn]] void Fail(const char* what, int rc) const
    {
        throw dbException(dbException::SqlError, std::string(what) + m_table + ": " + sqlite3_errmsg(m_db), rc);
    }

    const char* m_table;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

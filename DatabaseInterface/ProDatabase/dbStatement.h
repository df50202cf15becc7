#pragma once
// One prepared SQL statement on a connection, finalized on every way out. For the readers that
// walk a few columns of a table row by row on a connection of their own (ProDatabase::Handle(),
// or a reader of ProDatabase::OpenReader): the column names are the program's own constants,
// every value is bound.
//
//     dbStatement s(db, "SELECT rowid, \"m_nodeA\" FROM \"DbRoutingEdge\" WHERE rowid BETWEEN ?1 AND ?2",
//                   "DbRoutingEdge");
//     s.Bind(1, first);
//     s.Bind(2, last);
//     while (s.Step())
//         use(s.Int(0), s.Int(1));
//
// Failures throw dbException: NotOpened for no connection, SqlError (parameter: the SQLite
// result code) naming the table for a statement SQLite refuses or a step that fails.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string>

#include "DatabaseInterface/ProDatabase/dbException.h"

// SQLite's message of a failure, with the database file it happened in when the cause lies in the
// file's disk (full, or an input or output error): the place a user has to free or mend.
inline std::string dbSqliteCause(const std::string& message, int rc, const std::string& file)
{
    const int primary = rc & 0xFF;
    if ((primary == SQLITE_FULL || primary == SQLITE_IOERR) && !file.empty())
        return message + " in " + file;
    return message;
}

class dbStatement {
public:
    dbStatement(sqlite3* db, const std::string& sql, const char* table) : m_db(db), m_table(table)
    {
        if (db == nullptr)
            throw dbException(dbException::NotOpened, std::string("no database open for ") + table);
        const int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK)
            Fail("prepare of the scan of ", rc);
    }
    ~dbStatement() { sqlite3_finalize(m_stmt); }
    dbStatement(const dbStatement&) = delete;
    dbStatement& operator=(const dbStatement&) = delete;

    // Parameter index (1-based) takes value.
    void Bind(int index, int64_t value)
    {
        const int rc = sqlite3_bind_int64(m_stmt, index, value);
        if (rc != SQLITE_OK)
            Fail("binding of the scan of ", rc);
    }
    // Back to the first row, bindings kept.
    void Reset() { sqlite3_reset(m_stmt); }

    // The next row; false after the last.
    bool Step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            Fail("scan of ", rc);
        return rc == SQLITE_ROW;
    }

    // Column c (0-based) of the current row: an integer (NULL reads 0), the bytes of a text or
    // blob (none for NULL) and their count.
    int64_t Int(int c) const { return sqlite3_column_int64(m_stmt, c); }
    const unsigned char* Bytes(int c) const { return static_cast<const unsigned char*>(sqlite3_column_blob(m_stmt, c)); }
    size_t Size(int c) const { return size_t(sqlite3_column_bytes(m_stmt, c)); }
    // SQLITE_INTEGER, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL ...
    int Type(int c) const { return sqlite3_column_type(m_stmt, c); }

    sqlite3_stmt* Get() const { return m_stmt; }
    sqlite3* Connection() const { return m_db; }

private:
    [[noreturn]] void Fail(const char* what, int rc) const
    {
        const char* file = sqlite3_db_filename(m_db, "main");
        throw dbException(dbException::SqlError,
                          std::string(what) + m_table + ": " + dbSqliteCause(sqlite3_errmsg(m_db), rc, file ? file : ""),
                          rc);
    }

    sqlite3* m_db;
    const char* m_table;
    sqlite3_stmt* m_stmt = nullptr;
};

// ColumnScan: a few columns of every row of one table of a database, walked row by row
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
#include "DatabaseInterface/ProDatabase/dbStatement.h"

class ColumnScan {
public:
    // The rowid and the named columns (in this order, 0-based for the getters) of every row,
    // in rowid order.
    ColumnScan(const ProDatabase* db, const char* table, std::initializer_list<const char*> columns)
        : m_table(table), m_scan(Connection(db, table), Select(table, columns, false), table)
    {
    }
    // The same for the rows whose rowid lies in first..last alone (a table read in parts, each
    // part on a connection of its own).
    ColumnScan(const ProDatabase* db, const char* table, std::initializer_list<const char*> columns, oid_t first,
               oid_t last)
        : m_table(table), m_scan(Connection(db, table), Select(table, columns, true), table)
    {
        m_scan.Bind(1, int64_t(first));
        m_scan.Bind(2, int64_t(last));
    }

    // The next row; false after the last.
    bool Step() { return m_scan.Step(); }
    oid_t Id() const { return oid_t(m_scan.Int(0)); }
    // The largest rowid of the scanned table (0 when it is empty), for sizing what a scan fills.
    oid_t LastId() const
    {
        dbStatement last(m_scan.Connection(), std::string("SELECT coalesce(max(rowid), 0) FROM \"") + m_table + '"',
                         m_table);
        return last.Step() ? oid_t(last.Int(0)) : 0;
    }
    // Integer column c (a null reference reads 0).
    int64_t Int(int c) const { return m_scan.Int(c + 1); }
    // Bytes of a text or blob column (none for NULL).
    const unsigned char* Bytes(int c) const { return m_scan.Bytes(c + 1); }
    size_t Size(int c) const { return m_scan.Size(c + 1); }
    // Number of elements of an array column that is not packed (a compact list, or a JSON text
    // of a file written before; 0 for NULL).
    size_t Elements(int c) const;
    // Element i of a packed array of references (4 bytes each, little-endian, 0 = null), read
    // with Bytes/Size: Size(c) / 4 elements.
    static oid_t PackedRef(const unsigned char* bytes, size_t i)
    {
        const unsigned char* p = bytes + 4 * i;
        return oid_t(p[0]) | oid_t(p[1]) << 8 | oid_t(p[2]) << 16 | oid_t(p[3]) << 24;
    }

private:
    static sqlite3* Connection(const ProDatabase* db, const char* table)
    {
        if (db == nullptr || !db->isOpen())
            throw dbException(dbException::NotOpened, std::string("no database bound for ") + table);
        return db->Handle();
    }
    // The names are the program's own constants (field paths, no quotes in them).
    static std::string Select(const char* table, std::initializer_list<const char*> columns, bool range)
    {
        std::string sql = "SELECT rowid";
        for (const char* c : columns)
            sql += std::string(", \"") + c + '"';
        sql += std::string(" FROM \"") + table + '"';
        if (range)
            sql += " WHERE rowid BETWEEN ?1 AND ?2";
        return sql + " ORDER BY rowid";
    }

    const char* m_table;
    dbStatement m_scan;
};

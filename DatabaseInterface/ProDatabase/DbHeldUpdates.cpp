// ProDatabase's held updates: the field writes of many rows of one table kept until the table is
// rewritten whole (see HoldUpdatesOfRecords and ApplyHeldUpdates in ProDatabase.h).
//
// The values are kept as the update would bind them: a statement "SELECT ?1, ?2, ..." of the
// connection takes the bound values and its row hands them back, so that every type of field is
// kept in the form SQLite stores. A rewrite copies each part of the table's rows, with the held
// values put in by a function of the part's connection, into a file of its own; the database's
// own connection then empties the table and copies the parts' rows in, record by record without
// decoding them (SQLite's transfer of a whole table). That transfer numbers the rows anew, one
// after the other: so the rows must have the ids 1 .. n, and each part must hold all of its ids.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbStorage.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/WriteBehindState.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "VyCommon/WorkerPool.h"

using dbmeta::TableDesc;
using dbstore::Quote;

namespace {
// Rows a table must have for a rewrite: below, the updates one by one cost little.
constexpr oid_t kLeastRowsToRewrite = 4096;
// Parts of a rewrite at most (each is a database the connection attaches at once).
constexpr unsigned kMostRewriteParts = 8;

// A statement finalized on every way out.
struct HeldStmt {
    sqlite3_stmt* s = nullptr;
    ~HeldStmt() { sqlite3_finalize(s); }
};

void PutHeldU32(std::string& out, uint32_t v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}
uint32_t GetHeldU32(const char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
} // namespace

// The held values: per row a record of cells (column, type, value) in one string, the rows in the
// order they were held.
struct ProDatabase::HeldUpdates {
    TableDesc* table = nullptr;
    std::vector<std::string> columns;             // the columns of the cells, in order of first use
    std::vector<std::pair<oid_t, uint64_t>> rows; // (id, offset of its record in bytes)
    std::string bytes;
    bool sorted = true;                     // rows by id, one record an id
    std::vector<uint64_t> byId;             // after IndexBy: 1 + offset of the record of an id, 0: none
    bool applying = false;                  // the held rows are being written
    std::map<size_t, sqlite3_stmt*> takers; // "SELECT ?1, ..." by number of columns

    ~HeldUpdates()
    {
        for (auto& [n, s] : takers)
            sqlite3_finalize(s);
    }

    // A cell: column index, SQLite type, value.
    struct Cell {
        uint16_t column;
        int type;
        int64_t integer;
        double real;
        const char* data;
        uint32_t size;
    };
    // Reads the cell at p into c; the cell after it.
    static const char* ReadCell(const char* p, Cell& c)
    {
        uint16_t col;
        std::memcpy(&col, p, 2);
        c.column = col;
        c.type = uint8_t(p[2]);
        p += 3;
        switch (c.type) {
        case SQLITE_INTEGER:
            std::memcpy(&c.integer, p, 8);
            return p + 8;
        case SQLITE_FLOAT:
            std::memcpy(&c.real, p, 8);
            return p + 8;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            c.size = GetHeldU32(p);
            c.data = p + 4;
            return p + 4 + c.size;
        default:
            return p;
        }
    }
    // The cells of the record at offset.
    std::vector<Cell> CellsAt(uint64_t offset) const
    {
        const char* p = bytes.data() + offset;
        std::vector<Cell> cells(uint8_t(*p++));
        for (Cell& c : cells)
            p = ReadCell(p, c);
        return cells;
    }
    // The cell of a column in the record at offset; false when it holds none.
    bool CellAt(uint64_t offset, unsigned column, Cell& c) const
    {
        const char* p = bytes.data() + offset;
        for (unsigned count = uint8_t(*p++); count > 0; --count) {
            p = ReadCell(p, c);
            if (c.column == column)
                return true;
        }
        return false;
    }
    static void PutCell(std::string& out, uint16_t column, int type, int64_t integer, double real, const void* data,
                        uint32_t size)
    {
        char head[3];
        std::memcpy(head, &column, 2);
        head[2] = char(type);
        out.append(head, 3);
        if (type == SQLITE_INTEGER)
            out.append(reinterpret_cast<const char*>(&integer), 8);
        else if (type == SQLITE_FLOAT)
            out.append(reinterpret_cast<const char*>(&real), 8);
        else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            PutHeldU32(out, size);
            out.append(static_cast<const char*>(data), size);
        }
    }

    // A record of the cells of the records at offsets, in order (a later cell of a column wins),
    // appended to bytes; its offset.
    uint64_t AppendMerged(const std::vector<uint64_t>& offsets)
    {
        std::map<uint16_t, Cell> last;
        for (uint64_t offset : offsets)
            for (const Cell& c : CellsAt(offset))
                last[c.column] = c;
        std::string record(1, char(last.size()));
        for (const auto& [col, c] : last)
            PutCell(record, col, c.type, c.integer, c.real, c.data, c.size);
        const uint64_t at = bytes.size();
        bytes += record;
        return at;
    }
    // Rows by id, a row held more than once merged into one record (its later values win).
    void Sort()
    {
        if (sorted)
            return;
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<oid_t, uint64_t>> merged;
        merged.reserve(rows.size());
        for (size_t i = 0; i < rows.size();) {
            size_t j = i + 1;
            std::vector<uint64_t> offsets{rows[i].second};
            for (; j < rows.size() && rows[j].first == rows[i].first; ++j)
                offsets.push_back(rows[j].second);
            merged.emplace_back(rows[i].first, offsets.size() == 1 ? offsets[0] : AppendMerged(offsets));
            i = j;
        }
        rows.swap(merged);
        sorted = true;
    }
    // The record of every id 1 .. largest (a row held more than once merged) for Find, in the
    // order held: no sort on the way to a rewrite. False for an id outside.
    bool IndexBy(oid_t largest)
    {
        byId.assign(size_t(largest) + 1, 0);
        for (const auto& [id, offset] : rows) {
            if (id == 0 || id > largest)
                return false;
            uint64_t& slot = byId[id];
            slot = 1 + (slot == 0 ? offset : AppendMerged({slot - 1, offset}));
        }
        return true;
    }
    // The offset of the record of id after IndexBy; false when the row has none.
    bool Find(oid_t id, uint64_t& offset) const
    {
        if (id >= byId.size() || byId[id] == 0)
            return false;
        offset = byId[id] - 1;
        return true;
    }
};

namespace {
// qvf_held(rowid, column, value): the held value of the column of the row, else value.
void HeldValue(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto* held = static_cast<const ProDatabase::HeldUpdates*>(sqlite3_user_data(ctx));
    uint64_t offset = 0;
    ProDatabase::HeldUpdates::Cell c{};
    if (held->Find(oid_t(sqlite3_value_int64(argv[0])), offset) &&
        held->CellAt(offset, unsigned(sqlite3_value_int(argv[1])), c)) {
        switch (c.type) {
        case SQLITE_INTEGER:
            sqlite3_result_int64(ctx, c.integer);
            return;
        case SQLITE_FLOAT:
            sqlite3_result_double(ctx, c.real);
            return;
        case SQLITE_TEXT:
            sqlite3_result_text(ctx, c.data, int(c.size), SQLITE_STATIC);
            return;
        case SQLITE_BLOB:
            sqlite3_result_blob(ctx, c.data, int(c.size), SQLITE_STATIC);
            return;
        default:
            sqlite3_result_null(ctx);
            return;
        }
    }
    sqlite3_result_value(ctx, argv[2]);
}

void BindHeldCell(sqlite3_stmt* s, int k, const ProDatabase::HeldUpdates::Cell& c)
{
    switch (c.type) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(s, k, c.integer);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(s, k, c.real);
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text(s, k, c.data, int(c.size), SQLITE_STATIC);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(s, k, c.data, int(c.size), SQLITE_STATIC);
        break;
    default:
        sqlite3_bind_null(s, k);
        break;
    }
}

// A connection of a part of a rewrite, closed on every way out.
struct RewritePartConnection {
    sqlite3* db = nullptr;
    ~RewritePartConnection() { sqlite3_close(db); }
    void Exec(const std::string& sql) const
    {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string cause = err != nullptr ? err : sqlite3_errmsg(db);
            sqlite3_free(err);
            throw dbException(dbException::SqlError, sql + ": " + cause);
        }
    }
};

// "file:" URI of a path, read-only: every byte but letters, digits and "/._-" escaped.
std::string ReadOnlyFileUri(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-')
            uri += char(c);
        else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?mode=ro";
}
} // namespace

size_t ProDatabase::HeldRows() const
{
    return m_held ? m_held->rows.size() : 0;
}

bool ProDatabase::HeldTouched(const std::vector<const TableDesc*>* tables) const
{
    if (!m_held || m_held->applying)
        return false;
    return tables == nullptr || std::find(tables->begin(), tables->end(), m_held->table) != tables->end();
}

void ProDatabase::HoldUpdatesOfRecords(TableDesc& t, const dbFields& fields, const oid_t* ids,
                                       const void* const* records, size_t count)
{
    // Neither waits nor writes what is held: held later than the writes handed over so far, the
    // rows are written after them in any case.
    const Use use(*this, &t, false);
    Require(true);
    if (&fields.Table() != &t)
        throw dbException(dbException::QueryError,
                          std::string("fields of ") + fields.Table().name + " used on " + t.name);
    const std::vector<dbstore::Column>& cols = fields.Selected().columns;
    if (cols.empty() || count == 0)
        return;
    if (cols.size() > 255)
        throw dbException(dbException::QueryError, std::string("too many fields held for ") + t.name);
    if (m_held && m_held->table != &t)
        WriteHeldInPlace();
    if (!m_held) {
        m_held = std::make_unique<HeldUpdates>();
        m_held->table = &t;
    }
    HeldUpdates& held = *m_held;
    std::vector<uint16_t> at(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
        auto found = std::find(held.columns.begin(), held.columns.end(), cols[i].name);
        at[i] = uint16_t(found - held.columns.begin());
        if (found == held.columns.end())
            held.columns.push_back(cols[i].name);
    }
    sqlite3_stmt*& taker = held.takers[cols.size()];
    if (taker == nullptr) {
        std::string sql = "SELECT ?1";
        for (size_t i = 1; i < cols.size(); ++i)
            sql += ", ?" + std::to_string(i + 1);
        taker = Prepare(sql);
    }
    for (size_t r = 0; r < count; ++r) {
        sqlite3_reset(taker);
        dbstore::BindSelected(taker, 1, fields.Selected(), records[r]);
        if (sqlite3_step(taker) != SQLITE_ROW)
            Fail(std::string("update of ") + t.name, sqlite3_errcode(m_db), t.name);
        if (!held.rows.empty() && held.rows.back().first >= ids[r])
            held.sorted = false;
        held.rows.emplace_back(ids[r], held.bytes.size());
        held.bytes += char(cols.size());
        for (size_t i = 0; i < cols.size(); ++i) {
            // Each value read in its own type alone (a text read of a number would convert it).
            const int k = int(i);
            const int type = sqlite3_column_type(taker, k);
            int64_t integer = 0;
            double real = 0;
            const void* data = "";
            uint32_t size = 0;
            if (type == SQLITE_INTEGER)
                integer = sqlite3_column_int64(taker, k);
            else if (type == SQLITE_FLOAT)
                real = sqlite3_column_double(taker, k);
            else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
                const void* v = type == SQLITE_BLOB ? sqlite3_column_blob(taker, k)
                                                    : static_cast<const void*>(sqlite3_column_text(taker, k));
                size = uint32_t(sqlite3_column_bytes(taker, k));
                if (v != nullptr)
                    data = v;
            }
            HeldUpdates::PutCell(held.bytes, at[i], type, integer, real, data, size);
        }
    }
    sqlite3_reset(taker);
    sqlite3_clear_bindings(taker);
}

void ProDatabase::WriteHeldInPlace()
{
    if (!m_held || m_held->applying)
        return;
    std::unique_ptr<HeldUpdates> held = std::move(m_held);
    held->applying = true;
    held->Sort();
    TableDesc& t = *held->table;
    // One statement a set of columns.
    std::map<std::vector<uint16_t>, std::unique_ptr<HeldStmt>> updates;
    for (const auto& [id, offset] : held->rows) {
        const std::vector<HeldUpdates::Cell> cells = held->CellsAt(offset);
        std::vector<uint16_t> key;
        for (const HeldUpdates::Cell& c : cells)
            key.push_back(c.column);
        std::unique_ptr<HeldStmt>& kept = updates[key];
        if (!kept) {
            std::string sql = "UPDATE " + Quote(t.name) + " SET ";
            for (size_t i = 0; i < key.size(); ++i)
                sql += (i ? ", " : "") + Quote(held->columns[key[i]]) + " = ?" + std::to_string(i + 1);
            sql += " WHERE rowid = ?" + std::to_string(key.size() + 1);
            kept = std::make_unique<HeldStmt>();
            kept->s = Prepare(sql);
        }
        sqlite3_stmt* s = kept->s;
        sqlite3_reset(s);
        for (size_t i = 0; i < cells.size(); ++i)
            BindHeldCell(s, int(i) + 1, cells[i]);
        sqlite3_bind_int64(s, int(cells.size()) + 1, id);
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE)
            Fail(std::string("update of ") + t.name, rc, t.name);
    }
}

bool ProDatabase::ApplyHeldUpdates(WorkerPool* pool)
{
    if (!m_held)
        return false;
    // Held rows still handed to a WriteBehind come in while the turn is waited for.
    m_held->applying = true;
    const Use use(*this, nullptr);
    TableDesc& t = *m_held->table;
    const unsigned threads = pool != nullptr ? pool->Threads() : 0;
    bool rewrite = threads > 0 && !m_readOnly && !m_fileName.empty() && m_fileName != ":memory:";
    // The columns of the table, and whether its rows are 1 .. n with nothing kept beside them.
    std::vector<std::string> columns;
    std::string createSql;
    oid_t largest = 0;
    if (rewrite) {
        HeldStmt info;
        info.s = Prepare("SELECT name FROM pragma_table_info(?1)");
        sqlite3_bind_text(info.s, 1, t.name, -1, SQLITE_TRANSIENT);
        while (sqlite3_step(info.s) == SQLITE_ROW)
            columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.s, 0)));
        HeldStmt others;
        others.s = Prepare("SELECT count(*) FROM sqlite_master WHERE tbl_name = ?1 AND type IN ('index', 'trigger')");
        sqlite3_bind_text(others.s, 1, t.name, -1, SQLITE_TRANSIENT);
        rewrite = sqlite3_step(others.s) == SQLITE_ROW && sqlite3_column_int64(others.s, 0) == 0;
        HeldStmt create;
        create.s = Prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1");
        sqlite3_bind_text(create.s, 1, t.name, -1, SQLITE_TRANSIENT);
        if (rewrite && sqlite3_step(create.s) == SQLITE_ROW && sqlite3_column_text(create.s, 0) != nullptr)
            createSql = reinterpret_cast<const char*>(sqlite3_column_text(create.s, 0));
        else
            rewrite = false;
        // Two statements: a count alone walks the table's pages without reading its rows, the
        // largest id alone is a seek to the end.
        HeldStmt count, last;
        count.s = Prepare("SELECT count(*) FROM " + Quote(t.name));
        last.s = Prepare("SELECT coalesce(max(rowid), 0) FROM " + Quote(t.name));
        rewrite = rewrite && sqlite3_step(count.s) == SQLITE_ROW && sqlite3_step(last.s) == SQLITE_ROW &&
                  sqlite3_column_int64(count.s, 0) == sqlite3_column_int64(last.s, 0);
        largest = oid_t(sqlite3_column_int64(last.s, 0));
        rewrite = rewrite && largest >= kLeastRowsToRewrite;
        for (const std::string& c : m_held->columns)
            rewrite = rewrite && std::find(columns.begin(), columns.end(), c) != columns.end();
        rewrite = rewrite && m_held->IndexBy(largest);
    }
    if (!rewrite) {
        m_held->applying = false;
        WriteHeldInPlace();
        return false;
    }
    // The parts read what is committed.
    if (!ShareFileWithReaders()) {
        m_held->applying = false;
        WriteHeldInPlace();
        return false;
    }
    const std::string readUri = ReadOnlyFileUri(m_fileName);
    std::string select = "SELECT rowid";
    for (const std::string& c : columns) {
        auto held = std::find(m_held->columns.begin(), m_held->columns.end(), c);
        if (held == m_held->columns.end())
            select += ", " + Quote(c);
        else
            select += ", qvf_held(rowid, " + std::to_string(held - m_held->columns.begin()) + ", " + Quote(c) + ")";
    }
    std::string names = "rowid";
    for (const std::string& c : columns)
        names += ", " + Quote(c);
    const std::string insert = "INSERT INTO main." + Quote(t.name) + " (" + names + ") " + select + " FROM src." +
                               Quote(t.name) + " WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid";

    const unsigned parts =
        std::min(std::min(threads, kMostRewriteParts), unsigned(largest / (kLeastRowsToRewrite / 4)));
    struct Part {
        oid_t first, last;
        std::string file;
        bool whole = false;
        std::future<void> done;
    };
    std::vector<Part> all(std::max(1u, parts));
    const HeldUpdates* held = m_held.get();
    auto removeFiles = [&all] {
        for (const Part& p : all)
            if (!p.file.empty())
                ::unlink(p.file.c_str());
    };
    bool failed = false;
    for (size_t k = 0; k < all.size(); ++k) {
        Part& p = all[k];
        p.first = oid_t(uint64_t(largest) * k / all.size() + 1);
        p.last = oid_t(uint64_t(largest) * (k + 1) / all.size());
        p.file = m_fileName + ".rewrite-" + std::to_string(k);
        ::unlink(p.file.c_str());
        p.done = pool->Submit([&p, &readUri, &createSql, &insert, held] {
            RewritePartConnection c;
            if (sqlite3_open_v2(p.file.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                                nullptr) != SQLITE_OK)
                throw dbException(dbException::SqlError, "cannot open " + p.file + ": " + sqlite3_errmsg(c.db));
            c.Exec("PRAGMA journal_mode=OFF");
            c.Exec("PRAGMA synchronous=OFF");
            c.Exec("PRAGMA page_size=" + std::to_string(kPageSize));
            sqlite3_create_function(c.db, "qvf_held", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                    const_cast<HeldUpdates*>(held), HeldValue, nullptr, nullptr);
            {
                HeldStmt attach;
                sqlite3_prepare_v2(c.db, "ATTACH ?1 AS src", -1, &attach.s, nullptr);
                sqlite3_bind_text(attach.s, 1, readUri.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(attach.s) != SQLITE_DONE)
                    throw dbException(dbException::SqlError, "cannot read " + readUri + ": " + sqlite3_errmsg(c.db));
            }
            c.Exec("BEGIN");
            c.Exec(createSql);
            HeldStmt copy;
            if (sqlite3_prepare_v2(c.db, insert.c_str(), -1, &copy.s, nullptr) != SQLITE_OK)
                throw dbException(dbException::SqlError, insert + ": " + sqlite3_errmsg(c.db));
            sqlite3_bind_int64(copy.s, 1, p.first);
            sqlite3_bind_int64(copy.s, 2, p.last);
            if (sqlite3_step(copy.s) != SQLITE_DONE)
                throw dbException(dbException::SqlError, insert + ": " + sqlite3_errmsg(c.db));
            p.whole = sqlite3_changes64(c.db) == int64_t(p.last) - int64_t(p.first) + 1;
            c.Exec("COMMIT");
        });
    }
    for (Part& p : all) {
        try {
            p.done.get();
        } catch (...) {
            failed = true; // the rows are updated one by one below
        }
    }
    KeepFileToItself();
    const bool whole = std::all_of(all.begin(), all.end(), [](const Part& p) { return p.whole; });
    if (failed || !whole) {
        // A part that could not be written (no room for its file, a row missing): the rows are
        // updated one by one instead, to the same end.
        removeFiles();
        m_held->applying = false;
        WriteHeldInPlace();
        return false;
    }
    // The table emptied and filled again from the parts, in their order, in this transaction.
    try {
        for (size_t k = 0; k < all.size(); ++k) {
            HeldStmt attach;
            attach.s = Prepare("ATTACH ?1 AS " + Quote("qvf_rewrite_" + std::to_string(k)));
            sqlite3_bind_text(attach.s, 1, all[k].file.c_str(), -1, SQLITE_TRANSIENT);
            const int rc = sqlite3_step(attach.s);
            if (rc != SQLITE_DONE)
                Fail("rewrite of " + std::string(t.name), rc, t.name);
        }
        Exec(("DELETE FROM main." + Quote(t.name)).c_str());
        for (size_t k = 0; k < all.size(); ++k)
            Exec(("INSERT INTO main." + Quote(t.name) + " SELECT * FROM " + Quote("qvf_rewrite_" + std::to_string(k)) +
                  "." + Quote(t.name))
                     .c_str());
        Exec("COMMIT");
        for (size_t k = 0; k < all.size(); ++k)
            Exec(("DETACH " + Quote("qvf_rewrite_" + std::to_string(k))).c_str());
        Exec("BEGIN");
    } catch (...) {
        // The run fails with the table half written: the held rows go with the transaction.
        removeFiles();
        m_held.reset();
        throw;
    }
    removeFiles();
    // The emptying reports no row; the kept records and results of the table are old.
    ForgetKept();
    m_held.reset();
    return true;
}

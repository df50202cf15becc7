// SQLite back end of the permanent-ID store: one database file on the local host.
//
// Writers are serialised by BEGIN IMMEDIATE (the file's write lock); readers and the writer
// share the file in WAL mode. Waiting for another process's lock is left to SQLite's busy
// handler, with a generous timeout: a compile run holds the lock only for one agent call.
#include "DatabaseInterface/PermStorImpl/Db2Objects/Db2Store.h"

#include <sqlite3.h>

#include <unordered_map>

namespace {

// In milliseconds, so 120 seconds: a statement that finds the file locked is retried this long
// before it fails with a busy error.
constexpr int kBusyTimeoutMs = 120000;

// Runs the store's statements on a single SQLite connection. Open must succeed first; Begin then
// sets m_inTransaction, which Commit, Rollback and Close consult and clear. Execute takes its
// compiled statement from m_statements, which Prepare fills and only Close empties. Failures come
// back as false, with the reason in m_lastError.
class Db2SqliteStore final : public Db2Store {
public:
    ~Db2SqliteStore() override { Close(); }

    bool Open(const std::string& path)
    {
        sqlite3* db = nullptr;
        // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use one
        // store at the same time.
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails; it carries the message
            // and still has to be closed. Without one, the text comes from the return code.
            m_lastError = "cannot open SQLite store '" + path + "': " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
            sqlite3_close(db);
            return false;
        }
        m_db = db;
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        sqlite3_extended_result_codes(m_db, 1);
        std::vector<Db2Row> rows;
        // WAL mode stays with the file, but foreign_keys applies per connection and has no effect
        // inside a transaction, so it is set here, before any Begin.
        if (!Execute("PRAGMA journal_mode=WAL", {}, &rows) || !Execute("PRAGMA foreign_keys=ON", {}, nullptr)) {
            std::string err = m_lastError;
            Close();
            m_lastError = "cannot open SQLite store '" + path + "': " + err;
            return false;
        }
        return true;
    }

    const char* BackEndName() const override { return "sqlite"; }
    bool IsOpen() const override { return m_db != nullptr; }
    const char* BytesType() const override { return "BLOB"; }
    const char* TableExistsSql() const override
    {
        // Byte strings are bound as blobs, and SQLite never treats a blob as equal to text;
        // without the CAST the count would be 0 for every table.
        return "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = CAST(? AS TEXT)";
    }

    void Close() override
    {
        // Statements go first: sqlite3_close refuses with a busy error while any of them is not
        // finalized, and the connection would stay open.
        for (auto& entry : m_statements)
            sqlite3_finalize(entry.second);
        m_statements.clear();
        if (m_db) {
            if (m_inTransaction)
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        m_inTransaction = false;
    }

    // DEFERRED takes no lock yet; the read snapshot starts with the first SELECT.
    bool BeginRead() override { return Begin("BEGIN DEFERRED"); }
    bool BeginWrite() override { return Begin("BEGIN IMMEDIATE"); }

    bool Commit() override
    {
        if (!CheckCanCommit())
            return false;
        bool ok = Plain("COMMIT");
        // A COMMIT that fails, for example as busy, can leave the transaction open; the next BEGIN
        // would then fail, so it is ended here.
        if (!ok)
            Plain("ROLLBACK");
        m_inTransaction = false;
        return ok;
    }

    void Rollback() override
    {
        // Calls sqlite3_exec directly instead of Plain, so m_lastError still holds the error that
        // led to the rollback.
        if (m_inTransaction && m_db)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_inTransaction = false;
    }

    bool InTransaction() const override { return m_inTransaction; }

    // Rows are appended to what the caller's vector already holds; after a failure midway, those
    // read so far remain in it.
    bool Execute(const std::string& sql, const Db2Params& params, std::vector<Db2Row>* rows) override
    {
        if (!CheckOpen())
            return false;
        sqlite3_stmt* stmt = Prepare(sql);
        if (!stmt)
            return false;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        // SQLite would silently read an unbound placeholder as NULL, so a count mismatch is
        // refused.
        if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt)) {
            m_lastError = "wrong number of parameters for: " + sql;
            return false;
        }
        for (size_t i = 0; i < params.size(); ++i) {
            // Placeholders count from 1: params[0] goes to index 1.
            int index = static_cast<int>(i) + 1;
            const Db2Value& v = params[i];
            int rc = SQLITE_OK;
            switch (v.GetKind()) {
            case Db2Value::Kind::Null:
                rc = sqlite3_bind_null(stmt, index);
                break;
            case Db2Value::Kind::Integer:
                rc = sqlite3_bind_int64(stmt, index, v.AsInt());
                break;
            case Db2Value::Kind::Bytes:
                // TRANSIENT makes SQLite copy the bytes, since the cached statement outlives the
                // caller's params.
                rc = sqlite3_bind_blob(stmt, index, v.AsBytes().data(), static_cast<int>(v.AsBytes().size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            if (rc != SQLITE_OK)
                return Fail(sql);
        }
        for (;;) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                Fail(sql);
                sqlite3_reset(stmt);
                return false;
            }
            // Without a row vector the statement is still stepped to its end, so that it takes
            // full effect.
            if (!rows)
                continue;
            Db2Row row;
            int n = sqlite3_column_count(stmt);
            row.reserve(static_cast<size_t>(n));
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_NULL:
                    row.emplace_back();
                    break;
                case SQLITE_INTEGER:
                    row.push_back(Db2Value::Int(sqlite3_column_int64(stmt, c)));
                    break;
                // Text columns also land here and come back as bytes.
                default: {
                    const void* data = sqlite3_column_blob(stmt, c);
                    int size = sqlite3_column_bytes(stmt, c);
                    // A zero-length blob yields a null pointer; it becomes an empty byte string,
                    // distinct from the NULL value above.
                    row.push_back(Db2Value::Blob(
                        data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string()));
                    break;
                }
                }
            }
            rows->push_back(std::move(row));
        }
        // Ends the run now; a cached statement left in the middle of its rows would keep its read
        // open.
        sqlite3_reset(stmt);
        return true;
    }

private:
    bool Begin(const char* sql)
    {
        if (!CheckCanBegin())
            return false;
        if (!Plain(sql))
            return false;
        m_inTransaction = true;
        return true;
    }

    bool Plain(const char* sql)
    {
        char* msg = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            m_lastError = std::string(sql) + ": " + (msg ? msg : sqlite3_errmsg(m_db));
            sqlite3_free(msg);
            return false;
        }
        return true;
    }

    // The key is the exact SQL text, so values belong in params: each different text adds an entry
    // kept until Close. A text that fails to compile is not cached.
    sqlite3_stmt* Prepare(const std::string& sql)
    {
        auto it = m_statements.find(sql);
        if (it != m_statements.end())
            return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            Fail(sql);
            return nullptr;
        }
        m_statements.emplace(sql, stmt);
        return stmt;
    }

    // Reads the connection's latest error, so call it before any other SQLite call; always returns
    // false for the caller to pass on.
    bool Fail(const std::string& sql)
    {
        m_lastError = std::string(sqlite3_errmsg(m_db)) + " in: " + sql;
        return false;
    }

    sqlite3* m_db = nullptr;
    bool m_inTransaction = false;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

} // namespace

// The caller owns the store. On failure the result is null and the reason is copied out before the
// store is destroyed; error may be null.
std::unique_ptr<Db2Store> Db2OpenSqliteStore(const std::string& path, std::string* error)
{
    auto store = std::make_unique<Db2SqliteStore>();
    if (!store->Open(path)) {
        if (error)
            *error = store->LastError();
        return nullptr;
    }
    return store;
}

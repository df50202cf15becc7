// Db2Store: the connection under the permanent-ID store.
//
// The store's objects (Db2Root, Db2Country, Db2ExportZone, ...) keep their rows in a handful of
// tables that are the same on every back end. A back end only moves statements and values:
//
//   SQLite   (Db2SqliteStore)  one file, the embedded default for a single host;
//   PostgreSQL (Db2PgStore)    a server shared by several hosts.
//
// Invariants every back end keeps:
//   1. At most one transaction is open on a connection; Execute outside a transaction runs in
//      autocommit mode.
//   2. BeginWrite excludes every other writer of the same store (in any process, on any host) until
//      Commit or Rollback; statements after it see everything committed before it.
//   3. After Close, or when opening failed, every call fails and returns false; nothing is retried.
//   4. Statements use '?' placeholders bound in order; values are never pasted into the text.
#ifndef DATABASEINTERFACE_PERMSTORIMPL_DB2OBJECTS_DB2STORE_H
#define DATABASEINTERFACE_PERMSTORIMPL_DB2OBJECTS_DB2STORE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One value bound to or read from a statement: NULL, a 64-bit integer or a byte string.
class Db2Value {
public:
    enum class Kind { Null, Integer, Bytes };

    Db2Value() = default;
    static Db2Value Int(int64_t value)
    {
        Db2Value v;
        v.m_kind = Kind::Integer;
        v.m_int = value;
        return v;
    }
    static Db2Value Blob(std::string bytes)
    {
        Db2Value v;
        v.m_kind = Kind::Bytes;
        v.m_bytes = std::move(bytes);
        return v;
    }

    Kind GetKind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }
    int64_t AsInt() const { return m_int; }
    const std::string& AsBytes() const { return m_bytes; }

private:
    Kind m_kind = Kind::Null;
    int64_t m_int = 0;
    std::string m_bytes;
};

using Db2Row = std::vector<Db2Value>;
using Db2Params = std::vector<Db2Value>;

class Db2Store {
public:
    virtual ~Db2Store() = default;

    // "sqlite" or "postgresql".
    virtual const char* BackEndName() const = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;

    // Column type for byte strings in table definitions ("BLOB", "BYTEA").
    virtual const char* BytesType() const = 0;
    // Statement with one byte-string parameter, a table name: one row holding 1 when the store
    // has that table, else 0.
    virtual const char* TableExistsSql() const = 0;

    virtual bool BeginRead() = 0;
    virtual bool BeginWrite() = 0;
    virtual bool Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;

    // Runs one statement; result rows (all columns) are appended to rows when it is given.
    virtual bool Execute(const std::string& sql, const Db2Params& params, std::vector<Db2Row>* rows) = 0;

    // Text of the last failure, for the log; never holds a password.
    const std::string& LastError() const { return m_lastError; }

protected:
    // State checks shared by the back ends: false, with the reason in m_lastError, when the call
    // may not go on.
    bool CheckOpen()
    {
        if (IsOpen())
            return true;
        m_lastError = "the store is not open";
        return false;
    }
    bool CheckCanBegin()
    {
        if (!CheckOpen())
            return false;
        if (!InTransaction())
            return true;
        m_lastError = "a transaction is already open";
        return false;
    }
    bool CheckCanCommit()
    {
        if (InTransaction())
            return true;
        m_lastError = "commit without a transaction";
        return false;
    }

    std::string m_lastError;
};

// Where a store configuration file sends us.
struct Db2StoreAddress {
    enum class BackEnd { None, Sqlite, PostgreSql };
    BackEnd m_backEnd = BackEnd::None;
    std::string m_sqlitePath;                                    // SQLite: file of the store
    std::vector<std::pair<std::string, std::string>> m_pgParams; // PostgreSQL: libpq keywords
};

// Reads a store configuration file:
//
//   1                              number of servers
//   0:sqlite:/path/to/borderdb.db  server 0: an SQLite file (relative paths: beside the file)
//   0:dbhost:5432/borderdb         server 0: a PostgreSQL server, host:port[/database]
//   0:postgresql://dbhost/borderdb server 0: a PostgreSQL connection URI (no password in it)
//
// Only server 0 holds the store; further lines are ignored. User names and passwords of a server
// come from the settings (key Software\Tolvane\QVFCreator\PermanentDB, names User and Password)
// or the environment (PGUSER, PGPASSWORD, PGPASSFILE), never from this
// file: a file naming a password is refused. Returns false with a message in error.
bool Db2ParseStoreConfig(const std::string& configPath, Db2StoreAddress* address, std::string* error);
bool Db2ParseStoreConfigText(const std::string& text, const std::string& baseFolder, Db2StoreAddress* address,
                             std::string* error);

// Opens the store that a configuration file names; null with a message in error on failure.
std::unique_ptr<Db2Store> Db2OpenStore(const std::string& configPath, std::string* error);

std::unique_ptr<Db2Store> Db2OpenSqliteStore(const std::string& path, std::string* error);
std::unique_ptr<Db2Store> Db2OpenPgStore(const std::vector<std::pair<std::string, std::string>>& params,
                                         std::string* error);

#endif

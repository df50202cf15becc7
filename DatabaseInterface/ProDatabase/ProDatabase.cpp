#include "DatabaseInterface/ProDatabase/ProDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DatabaseInterface/ProDatabase/DbStorage.h"
#include "DatabaseInterface/ProDatabase/QueryTranslator.h"
#include "DatabaseInterface/Schemas.h"
#include "Tailor/AssertionHandler.h"

using dbmeta::FieldDesc;
using dbmeta::FieldList;
using dbmeta::Kind;
using dbmeta::TableDesc;
using dbstore::Quote;

namespace {
const char* const kSource = "ProDatabase";
const char* const kCorners[4] = {".lowX", ".lowY", ".highX", ".highY"};

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// Resets a kept statement on every way out, so that it holds no read of the file between calls.
struct Rewind {
    sqlite3_stmt* s;
    ~Rewind() { sqlite3_reset(s); }
};

// Splits "a.b.c" at the dots.
std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : path) {
        if (c == '.') {
            out.push_back(cur);
            cur.clear();
        } else
            cur += c;
    }
    out.push_back(cur);
    return out;
}

// Scalar columns of a field (all scalar components of a structure; arrays skipped).
void IndexColumns(const FieldDesc& f, const std::string& path, std::vector<std::string>& out)
{
    switch (f.type->kind) {
    case Kind::Struct:
        for (const FieldDesc& c : f.type->fields())
            IndexColumns(c, path + "." + c.name, out);
        break;
    case Kind::Array:
        break;
    case Kind::Rectangle:
        for (const char* c : kCorners)
            out.push_back(path + c);
        break;
    default:
        out.push_back(path);
        break;
    }
}

// Indexed fields of the schema, with their paths.
void IndexedFields(const FieldList& fields, const std::string& prefix,
                   std::vector<std::pair<std::string, const FieldDesc*>>& out)
{
    for (const FieldDesc& f : fields) {
        std::string path = prefix + f.name;
        if (f.indexed && f.type->kind != Kind::Array)
            out.push_back({path, &f});
        if (f.type->kind == Kind::Struct)
            IndexedFields(f.type->fields(), path + ".", out);
    }
}

size_t PoolFromEnvironment(size_t poolSize)
{
    if (poolSize != 0)
        return poolSize;
    const char* env = std::getenv("DB_POOL_SIZE");
    if (env && *env)
        return size_t(std::strtoull(env, nullptr, 10));
    return 0;
}
} // namespace

struct ProDatabase::TableState {
    std::vector<dbstore::Column> columns;
    Stmt insert, load, update, remove;
};

ProDatabase::ProDatabase(const dbSchema& tables, dbAccessType accessType, size_t poolSize, size_t, size_t, int)
    : m_tables(tables), m_accessType(accessType), m_poolSize(PoolFromEnvironment(poolSize))
{
}

ProDatabase::~ProDatabase()
{
    if (m_db) {
        try {
            close();
        } catch (const dbException&) {
        }
    }
    for (TableDesc* t : m_tables)
        if (t->database == this)
            t->database = nullptr;
}

ProDatabase& ProDatabase::GDF()
{
    static ProDatabase db(GDFSchema());
    return db;
}

ProDatabase& ProDatabase::Cluster()
{
    static ProDatabase db(ClusterSchema());
    return db;
}

void ProDatabase::BindRecordClasses()
{
    for (TableDesc* t : m_tables)
        t->database = this;
}

TableDesc* ProDatabase::FindTable(const std::string& name) const
{
    for (TableDesc* t : m_tables)
        if (name == t->name)
            return t;
    return nullptr;
}

bool ProDatabase::open(const std::string& fileName, dbAccessType accessType, size_t poolSize, int fileOpenFlags)
{
    dbOpenParameters p;
    p.databaseName = fileName;
    p.accessType = accessType;
    p.poolSize = poolSize;
    p.fileOpenFlags = fileOpenFlags;
    return open(p);
}

namespace {
// Once per process, before the first connection: SQLite keeps no memory statistics (they cost
// a process-wide lock on every allocation, which the connections of parallel readers would
// fight over). Too late, when something else started SQLite first; that only costs speed.
void ConfigureSqlite()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)configured;
}
} // namespace

bool ProDatabase::open(const dbOpenParameters& params)
{
    ConfigureSqlite();
    if (m_db) {
        std::fprintf(stderr, "Database %s is already open\n", m_fileName.c_str());
        return false;
    }
    m_readOnly = params.accessType == dbReadOnly;
    if (params.poolSize != 0)
        m_poolSize = params.poolSize;
    if (!m_readOnly && (params.fileOpenFlags & dbOpenParameters::dbTruncate)) {
        std::remove(params.databaseName.c_str());
        std::remove((params.databaseName + "-journal").c_str());
    }
    // A connection is used by one thread at a time: no locking inside SQLite.
    int flags =
        (m_readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(params.databaseName.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "Cannot open database %s: %s\n", params.databaseName.c_str(),
                     db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    m_fileName = params.databaseName;
    std::string error;
    try {
        dbstore::RegisterEach(m_db);
        size_t pool = m_poolSize ? m_poolSize : 0x2800;
        // A writable connection keeps only what a transaction changes before it spills: reads
        // of the rest come from the operating system's file cache, so the page cache need not
        // grow with the data. A memory map would be cheaper per read, but every mapped page
        // counts as memory of the process (once per connection mapping it), so only the
        // read-only connection of a thread of its own maps the file.
        if (!m_readOnly)
            pool = std::min(pool, kMaxWritePoolPages);
        std::string cache = "PRAGMA cache_size=-" + std::to_string(pool * (kPageSize / 1024));
        Exec(cache.c_str());
        const bool mapped = m_readOnly && !m_isReader;
        Exec(("PRAGMA mmap_size=" + std::to_string(mapped ? kMapSize : 0)).c_str());
        if (m_readOnly) {
            Exec("PRAGMA query_only=1");
        } else {
            // The cluster database is rebuilt every run: bulk writes, no durability needed.
            Exec("PRAGMA page_size=8192");
            Exec("PRAGMA journal_mode=MEMORY");
            Exec("PRAGMA synchronous=OFF");
            Exec("PRAGMA locking_mode=EXCLUSIVE");
            Exec("PRAGMA temp_store=MEMORY");
        }
        Exec("BEGIN");
        if (!PrepareSchema(error)) {
            std::fprintf(stderr, "Cannot open database %s: %s\n", params.databaseName.c_str(), error.c_str());
            DropStatements();
            sqlite3_close(m_db);
            m_db = nullptr;
            return false;
        }
        if (!m_readOnly) {
            Exec("COMMIT");
            Exec("BEGIN");
        }
    } catch (const dbException& e) {
        std::fprintf(stderr, "Cannot open database %s: %s\n", params.databaseName.c_str(), e.getMsg());
        DropStatements();
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // Record classes without a database reach this one again (close unbound them).
    if (!m_isReader)
        for (TableDesc* t : m_tables)
            if (t->database == nullptr)
                t->database = this;
    return true;
}

bool ProDatabase::PrepareSchema(std::string& error)
{
    for (TableDesc* t : m_tables) {
        std::vector<dbstore::Column> cols;
        dbstore::Flatten(t->fields(), "", cols);
        std::vector<std::string> existing;
        {
            Stmt s;
            std::string sql = "PRAGMA table_info(" + Quote(t->name) + ")";
            if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s.s, nullptr) != SQLITE_OK)
                Fail("table_info", sqlite3_errcode(m_db));
            while (sqlite3_step(s.s) == SQLITE_ROW)
                existing.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s.s, 1)));
        }
        if (existing.empty()) {
            if (m_readOnly) {
                error = std::string("table ") + t->name + " is missing";
                return false;
            }
            std::string sql = "CREATE TABLE " + Quote(t->name) + " (";
            for (size_t i = 0; i < cols.size(); ++i)
                sql += (i ? ", " : "") + Quote(cols[i].name) + " " + cols[i].decl;
            sql += ")";
            Exec(sql.c_str());
            std::vector<std::pair<std::string, const FieldDesc*>> idx;
            IndexedFields(t->fields(), "", idx);
            for (auto& [path, fd] : idx) {
                if (fd->type->kind == Kind::Rectangle) {
                    CreateIndex(t->name, path.c_str());
                    continue;
                }
                std::vector<std::string> icols;
                IndexColumns(*fd, path, icols);
                std::string s =
                    "CREATE INDEX " + Quote(std::string(t->name) + "." + path) + " ON " + Quote(t->name) + " (";
                for (size_t i = 0; i < icols.size(); ++i)
                    s += (i ? ", " : "") + Quote(icols[i]);
                s += ")";
                Exec(s.c_str());
            }
        } else {
            bool same = existing.size() == cols.size();
            for (size_t i = 0; same && i < cols.size(); ++i)
                same = existing[i] == cols[i].name;
            if (!same) {
                error = std::string("table ") + t->name + " does not have the fields of its record class";
                return false;
            }
        }
    }
    return true;
}

void ProDatabase::close()
{
    if (!m_db)
        return;
    if (!m_readOnly)
        Exec("COMMIT");
    else
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    DropStatements();
    sqlite3_close(m_db);
    m_db = nullptr;
    // A closed database binds no record class: a record operation now fails as "not opened"
    // instead of reaching a closed (or destroyed) object.
    for (TableDesc* t : m_tables)
        if (t->database == this)
            t->database = nullptr;
}

void ProDatabase::commit()
{
    Require(false);
    Exec("COMMIT");
    Exec("BEGIN");
}

void ProDatabase::rollback()
{
    Require(false);
    DropStatements();
    Exec("ROLLBACK");
    Exec("BEGIN");
}

void ProDatabase::Require(bool write) const
{
    if (!m_db)
        throw dbException(dbException::NotOpened, "database is not open");
    if (write && m_readOnly)
        throw dbException(dbException::ReadOnly, "database " + m_fileName + " is opened read-only");
}

void ProDatabase::Fail(const std::string& what, int rc)
{
    std::string msg = what + ": " + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    throw dbException(dbException::SqlError, msg, rc);
}

void ProDatabase::Exec(const char* sql)
{
    char* err = nullptr;
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = std::string(sql) + ": " + (err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        throw dbException(dbException::SqlError, msg, rc);
    }
}

sqlite3_stmt* ProDatabase::Prepare(const std::string& sql)
{
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK)
        Fail(sql, rc);
    return s;
}

sqlite3_stmt* ProDatabase::Query(const std::string& sql)
{
    auto it = m_queries.find(sql);
    if (it != m_queries.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* s = Prepare(sql);
    m_queries.emplace(sql, s);
    return s;
}

void ProDatabase::DropStatements()
{
    m_states.clear();
    for (auto& [sql, s] : m_queries)
        sqlite3_finalize(s);
    m_queries.clear();
}

ProDatabase::TableState& ProDatabase::State(TableDesc& t)
{
    auto it = m_states.find(&t);
    if (it != m_states.end())
        return *it->second;
    if (!FindTable(t.name))
        throw dbException(dbException::SchemaMismatch,
                          std::string("table ") + t.name + " is not registered in this database");
    auto st = std::make_unique<TableState>();
    dbstore::Flatten(t.fields(), "", st->columns);
    std::string names, marks, sets;
    for (size_t i = 0; i < st->columns.size(); ++i) {
        names += (i ? ", " : "") + Quote(st->columns[i].name);
        marks += (i ? ", ?" : "?");
        sets += (i ? ", " : "") + Quote(st->columns[i].name) + " = ?";
    }
    std::string q = Quote(t.name);
    st->load.s = Prepare("SELECT " + names + " FROM " + q + " WHERE rowid = ?");
    if (!m_readOnly) {
        st->insert.s = Prepare("INSERT INTO " + q + " (" + names + ") VALUES (" + marks + ")");
        st->update.s = Prepare("UPDATE " + q + " SET " + sets + " WHERE rowid = ?");
        st->remove.s = Prepare("DELETE FROM " + q + " WHERE rowid = ?");
    }
    TableState& ref = *st;
    m_states[&t] = std::move(st);
    return ref;
}

oid_t ProDatabase::InsertRecord(TableDesc& t, const void* record)
{
    if (!m_db || m_readOnly)
        return 0;
    TableState& st = State(t);
    sqlite3_reset(st.insert.s);
    dbstore::BindFields(st.insert.s, 1, t.fields(), record);
    int rc = sqlite3_step(st.insert.s);
    sqlite3_reset(st.insert.s);
    sqlite3_clear_bindings(st.insert.s);
    if (rc != SQLITE_DONE)
        Fail(std::string("insert into ") + t.name, rc);
    sqlite3_int64 id = sqlite3_last_insert_rowid(m_db);
    if (id <= 0 || id >= 0x80000000LL)
        throw dbException(dbException::SqlError, std::string("object id out of range in ") + t.name, int(id));
    return oid_t(id);
}

namespace {
// The read route of this thread (ProDatabase::ThreadReader).
struct ReadRoute {
    const ProDatabase* primary = nullptr;
    ProDatabase* reader = nullptr;
};
thread_local ReadRoute t_route;
} // namespace

ProDatabase::ThreadReader::ThreadReader(const ProDatabase& primary, ProDatabase& reader)
    : m_primary(t_route.primary), m_reader(t_route.reader)
{
    t_route.primary = &primary;
    t_route.reader = &reader;
}

ProDatabase::ThreadReader::~ThreadReader()
{
    t_route.primary = m_primary;
    t_route.reader = m_reader;
}

ProDatabase* ProDatabase::RoutedReader() const
{
    return t_route.primary == this ? t_route.reader : nullptr;
}

std::unique_ptr<ProDatabase> ProDatabase::OpenReader(size_t poolPages) const
{
    if (!m_db || m_fileName.empty() || m_fileName == ":memory:")
        return nullptr;
    auto reader = std::make_unique<ProDatabase>(m_tables, dbReadOnly, poolPages);
    reader->m_isReader = true;
    dbOpenParameters p;
    p.databaseName = m_fileName;
    p.accessType = dbReadOnly;
    p.poolSize = poolPages;
    if (!reader->open(p))
        return nullptr;
    return reader;
}

bool ProDatabase::LoadRecord(TableDesc& t, oid_t oid, void* record)
{
    if (ProDatabase* r = RoutedReader())
        return r->LoadRecord(t, oid, record);
    Require(false);
    if (oid == 0)
        return false;
    TableState& st = State(t);
    sqlite3_reset(st.load.s);
    sqlite3_bind_int64(st.load.s, 1, oid);
    int rc = sqlite3_step(st.load.s);
    bool found = false;
    if (rc == SQLITE_ROW) {
        dbstore::ReadFields(st.load.s, 0, t.fields(), record);
        found = true;
    } else if (rc != SQLITE_DONE)
        Fail(std::string("load from ") + t.name, rc);
    sqlite3_reset(st.load.s);
    return found;
}

void ProDatabase::UpdateRecord(TableDesc& t, oid_t oid, const void* record)
{
    Require(true);
    TableState& st = State(t);
    sqlite3_reset(st.update.s);
    int next = dbstore::BindFields(st.update.s, 1, t.fields(), record);
    sqlite3_bind_int64(st.update.s, next, oid);
    int rc = sqlite3_step(st.update.s);
    sqlite3_reset(st.update.s);
    sqlite3_clear_bindings(st.update.s);
    if (rc != SQLITE_DONE)
        Fail(std::string("update of ") + t.name, rc);
}

void ProDatabase::RemoveRecord(TableDesc& t, oid_t oid)
{
    Require(true);
    TableState& st = State(t);
    sqlite3_reset(st.remove.s);
    sqlite3_bind_int64(st.remove.s, 1, oid);
    int rc = sqlite3_step(st.remove.s);
    sqlite3_reset(st.remove.s);
    if (rc != SQLITE_DONE)
        Fail(std::string("remove from ") + t.name, rc);
}

void ProDatabase::RemoveAll(TableDesc& t)
{
    Require(true);
    State(t);
    Exec(("DELETE FROM " + Quote(t.name)).c_str());
}

bool ProDatabase::TableHasRTree(const std::string& table, const std::string& field)
{
    Rewind s{Query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?")};
    std::string name = table + "." + field;
    sqlite3_bind_text(s.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(s.s) == SQLITE_ROW;
}

namespace {
void BindAll(sqlite3_stmt* s, const std::vector<dbQueryValue>& binds)
{
    for (size_t i = 0; i < binds.size(); ++i) {
        const dbQueryValue& v = binds[i];
        int k = int(i) + 1;
        switch (v.type) {
        case dbQueryValue::Null:
            sqlite3_bind_null(s, k);
            break;
        case dbQueryValue::Int:
            sqlite3_bind_int64(s, k, v.i);
            break;
        case dbQueryValue::Text:
            sqlite3_bind_text(s, k, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT);
            break;
        case dbQueryValue::Rect:
            sqlite3_bind_null(s, k);
            break; // only used through overlaps
        }
    }
}
} // namespace

std::string ProDatabase::TranslateQuery(TableDesc& t, const dbQuery& query)
{
    Require(false);
    dbquery::Translation tr = dbquery::Translate(
        t, &query, [this](const std::string& n) { return static_cast<const TableDesc*>(FindTable(n)); },
        [this](const std::string& tab, const std::string& f) { return TableHasRTree(tab, f); });
    return "SELECT t0.rowid FROM " + Quote(t.name) + " AS t0 WHERE " + tr.where + " ORDER BY " + tr.orderBy;
}

std::vector<oid_t> ProDatabase::SelectIds(TableDesc& t, const dbQuery* query)
{
    if (ProDatabase* r = RoutedReader())
        return r->SelectIds(t, query);
    Require(false);
    State(t);
    dbquery::Translation tr = dbquery::Translate(
        t, query, [this](const std::string& n) { return static_cast<const TableDesc*>(FindTable(n)); },
        [this](const std::string& tab, const std::string& f) { return TableHasRTree(tab, f); });
    std::string sql = "SELECT t0.rowid FROM " + Quote(t.name) + " AS t0 WHERE " + tr.where + " ORDER BY " + tr.orderBy;
    Rewind s{Query(sql)};
    BindAll(s.s, tr.binds);
    std::vector<oid_t> ids;
    int rc;
    while ((rc = sqlite3_step(s.s)) == SQLITE_ROW)
        ids.push_back(oid_t(sqlite3_column_int64(s.s, 0)));
    if (rc != SQLITE_DONE)
        Fail("select from " + std::string(t.name), rc);
    return ids;
}

sqlite3_stmt* ProDatabase::StartStream(TableDesc& t, const dbQuery* query)
{
    if (ProDatabase* r = RoutedReader())
        return r->StartStream(t, query);
    Require(false);
    TableState& st = State(t);
    dbquery::Translation tr = dbquery::Translate(
        t, query, [this](const std::string& n) { return static_cast<const TableDesc*>(FindTable(n)); },
        [this](const std::string& tab, const std::string& f) { return TableHasRTree(tab, f); });
    std::string sql = "SELECT t0.rowid";
    for (const dbstore::Column& c : st.columns)
        sql += ", t0." + Quote(c.name);
    sql += " FROM " + Quote(t.name) + " AS t0 WHERE " + tr.where + " ORDER BY " + tr.orderBy;
    sqlite3_stmt* s = Prepare(sql);
    BindAll(s, tr.binds);
    return s;
}

oid_t ProDatabase::StepStream(sqlite3_stmt* stream, TableDesc& t, void* record)
{
    if (ProDatabase* r = RoutedReader())
        return r->StepStream(stream, t, record);
    Require(false);
    const int rc = sqlite3_step(stream);
    if (rc == SQLITE_DONE)
        return 0;
    if (rc != SQLITE_ROW)
        Fail("select from " + std::string(t.name), rc);
    dbstore::ReadFields(stream, 1, t.fields(), record);
    return oid_t(sqlite3_column_int64(stream, 0));
}

void ProDatabase::FinishStream(sqlite3_stmt* stream)
{
    sqlite3_finalize(stream);
}

size_t ProDatabase::CountRecords(TableDesc& t, const dbQuery* query)
{
    if (ProDatabase* r = RoutedReader())
        return r->CountRecords(t, query);
    Require(false);
    State(t);
    dbquery::Translation tr = dbquery::Translate(
        t, query, [this](const std::string& n) { return static_cast<const TableDesc*>(FindTable(n)); },
        [this](const std::string& tab, const std::string& f) { return TableHasRTree(tab, f); });
    Rewind s{Query("SELECT count(*) FROM " + Quote(t.name) + " AS t0 WHERE " + tr.where)};
    BindAll(s.s, tr.binds);
    if (sqlite3_step(s.s) != SQLITE_ROW)
        Fail("count of " + std::string(t.name), sqlite3_errcode(m_db));
    return size_t(sqlite3_column_int64(s.s, 0));
}

bool ProDatabase::HasIndex(const char* tableName, const char* fieldPath)
{
    Require(false);
    Rewind s{Query("SELECT 1 FROM sqlite_master WHERE name = ? AND type IN ('index', 'table')")};
    std::string name = std::string(tableName) + "." + fieldPath;
    sqlite3_bind_text(s.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(s.s) == SQLITE_ROW;
}

bool ProDatabase::CreateIndex(const char* tableName, const char* fieldPath)
{
    TableDesc* t = FindTable(tableName ? tableName : "");
    if (!t) {
        AssertionFailed(kSource, 66);
        return false;
    }
    std::vector<std::string> names = SplitPath(fieldPath ? fieldPath : "");
    const FieldDesc* fd = nullptr;
    for (const FieldDesc& f : t->fields())
        if (names[0] == f.name)
            fd = &f;
    if (!fd) {
        AssertionFailed(kSource, 78);
        return false;
    }
    for (size_t i = 1; i < names.size(); ++i) {
        const FieldDesc* next = nullptr;
        if (fd->type->kind == Kind::Struct)
            for (const FieldDesc& f : fd->type->fields())
                if (names[i] == f.name)
                    next = &f;
        if (!next) {
            AssertionFailed(kSource, 89);
            return false;
        }
        fd = next;
    }
    if (fd->type->kind == Kind::Array) {
        AssertionFailed(kSource, 96);
        return false;
    }
    std::string path = fieldPath;
    if (HasIndex(tableName, fieldPath)) {
        AssertionFailed(kSource, 102);
        return false;
    }
    Require(true);
    std::string q = Quote(t->name);
    std::string name = std::string(t->name) + "." + path;
    if (fd->type->kind == Kind::Rectangle) {
        auto c = [&](const char* corner) { return Quote(path + corner); };
        auto nc = [&](const char* pre, const char* corner) { return std::string(pre) + "." + Quote(path + corner); };
        std::string valid = c(".lowX") + " <= " + c(".highX") + " AND " + c(".lowY") + " <= " + c(".highY");
        std::string newValid = nc("new", ".lowX") + " <= " + nc("new", ".highX") + " AND " + nc("new", ".lowY") +
                               " <= " + nc("new", ".highY");
        std::string newVals = "new.rowid, " + nc("new", ".lowX") + ", " + nc("new", ".highX") + ", " +
                              nc("new", ".lowY") + ", " + nc("new", ".highY");
        Exec(("CREATE VIRTUAL TABLE " + Quote(name) + " USING rtree_i32(id, minX, maxX, minY, maxY)").c_str());
        Exec(("INSERT INTO " + Quote(name) + " SELECT rowid, " + c(".lowX") + ", " + c(".highX") + ", " + c(".lowY") +
              ", " + c(".highY") + " FROM " + q + " WHERE " + valid)
                 .c_str());
        Exec(("CREATE TRIGGER " + Quote(name + ".insert") + " AFTER INSERT ON " + q + " WHEN " + newValid +
              " BEGIN INSERT INTO " + Quote(name) + " VALUES (" + newVals + "); END")
                 .c_str());
        Exec(("CREATE TRIGGER " + Quote(name + ".delete") + " AFTER DELETE ON " + q + " BEGIN DELETE FROM " +
              Quote(name) + " WHERE id = old.rowid; END")
                 .c_str());
        // An update that keeps the rectangle (most updates: a record's links or flags change)
        // leaves the tree alone; only a moved rectangle is taken out and put in again.
        std::string moved;
        for (const char* corner : {".lowX", ".highX", ".lowY", ".highY"})
            moved += (moved.empty() ? "" : " OR ") + nc("old", corner) + " IS NOT " + nc("new", corner);
        Exec(("CREATE TRIGGER " + Quote(name + ".update") + " AFTER UPDATE ON " + q + " WHEN " + moved +
              " BEGIN DELETE FROM " +
              Quote(name) + " WHERE id = old.rowid; INSERT INTO " + Quote(name) + " SELECT " + newVals + " WHERE " +
              newValid + "; END")
                 .c_str());
    } else {
        std::vector<std::string> icols;
        IndexColumns(*fd, path, icols);
        std::string s = "CREATE INDEX " + Quote(name) + " ON " + q + " (";
        for (size_t i = 0; i < icols.size(); ++i)
            s += (i ? ", " : "") + Quote(icols[i]);
        s += ")";
        Exec(s.c_str());
    }
    // Prepared statements of the table see the new triggers only after preparing again.
    m_states.erase(t);
    return true;
}

namespace {
void ListFields(const FieldList& fields, const std::string& prefix, std::string& out, bool& first,
                std::vector<const dbmeta::TypeDesc*>& structs)
{
    for (const FieldDesc& f : fields) {
        std::string path = prefix + f.name;
        if (f.type->kind == Kind::Struct) {
            ListFields(f.type->fields(), path + ".", out, first, structs);
            continue;
        }
        out += (first ? " " : ", ") + path + " " + dbmeta::TypeName(f.type);
        first = false;
        const dbmeta::TypeDesc* e = f.type;
        while (e->kind == Kind::Array)
            e = e->element;
        if (e->kind == Kind::Struct) {
            bool known = false;
            for (auto* s : structs)
                known = known || std::strcmp(s->structName, e->structName) == 0;
            if (!known)
                structs.push_back(e);
        }
    }
}
} // namespace

std::string ProDatabase::SchemaListing() const
{
    std::string out;
    std::vector<const dbmeta::TypeDesc*> structs;
    for (TableDesc* t : m_tables) {
        out += t->name;
        out += ":";
        bool first = true;
        ListFields(t->fields(), "", out, first, structs);
        out += "\n";
    }
    for (size_t i = 0; i < structs.size(); ++i) // grows while nested element structures are found
    {
        out += std::string("element ") + structs[i]->structName + ":";
        bool first = true;
        ListFields(structs[i]->fields(), "", out, first, structs);
        out += "\n";
    }
    return out;
}

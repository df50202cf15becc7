#include "DatabaseInterface/ProDatabase/ProDatabase.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "DatabaseInterface/ProDatabase/DbStorage.h"
#include "DatabaseInterface/ProDatabase/QueryTranslator.h"
#include "DatabaseInterface/ProDatabase/WriteBehindState.h"
#include "DatabaseInterface/ProDatabase/dbStatement.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/Schemas.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/HugePages.h"
#include "VyCommon/WorkerPool.h"

using dbmeta::FieldDesc;
using dbmeta::FieldList;
using dbmeta::Kind;
using dbmeta::TableDesc;
using dbstore::Quote;

namespace {
const char* const kProDatabaseSource = "ProDatabase";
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

struct ProDatabase::FieldStatements {
    Stmt load, update; // update: null for a read-only connection or an empty set
    std::vector<dbstore::Column> columns; // of the set
    // The updates of UpdateFieldsOfRecords by number of rows.
    std::map<size_t, std::unique_ptr<Stmt>> updates;
};

// A kept insert of many rows at a time, with the room its rows' arrays are bound from.
struct BulkInsert {
    Stmt stmt;
    std::vector<std::string> arrays;
    std::vector<dbstore::BoundValue> bound; // what each parameter holds (the arrays' rows)
};

struct ProDatabase::TableState {
    std::vector<dbstore::Column> columns;
    Stmt insert, load, update, remove, last;
    // The inserts of InsertRows by number of rows, with the row ids given or without.
    std::map<std::pair<size_t, bool>, std::unique_ptr<BulkInsert>> bulk;
    uint32_t index = 0; // position in the schema
    dbstore::Layout layout;
    bool flat = false; // layout holds every column: records are read and bound through it
    // Statements of the field sets used on this table, by their keys.
    std::unordered_map<std::string, std::unique_ptr<FieldStatements>> fieldSets;
    // The reads ahead by set of columns ("\n*": whole records).
    std::map<std::string, std::unique_ptr<Stmt>> ahead;
};

// Rows read ahead for the loads to come (ReadAhead): one batch per table and set of columns, its
// records decoded as the loads would decode them, each answered once.
struct ProDatabase::ReadAheadRows {
    struct Batch {
        const TableDesc* table = nullptr;
        bool whole = false;     // whole records (LoadRecord), else the columns of key (LoadFields)
        std::string key;        // dbFields::Key of the set
        uint64_t generation = 0; // of the table when read (connections that keep results)
        std::vector<oid_t> ids;  // ascending
        std::vector<void*> records; // of ids; null once answered
        std::vector<uint32_t> loads; // of ids: the loads each answers yet
        size_t left = 0;            // loads answered yet
        Batch() = default;
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch()
        {
            for (void* r : records)
                if (r != nullptr)
                    table->destroy(r);
        }
        bool Of(const TableDesc& t, const dbFields* fields) const
        {
            return table == &t && whole == (fields == nullptr) && (whole || key == fields->Key());
        }
    };
    std::vector<std::unique_ptr<Batch>> batches;
    // Records answered (holding what the loads' records held before), read into again: their
    // texts and arrays keep their room, as a load into the same record does.
    static constexpr size_t kMostSpare = 2048;
    std::map<const TableDesc*, std::vector<void*>> spare;

    ReadAheadRows() = default;
    ReadAheadRows(const ReadAheadRows&) = delete;
    ReadAheadRows& operator=(const ReadAheadRows&) = delete;
    ~ReadAheadRows() { Clear(); }
    void Clear()
    {
        batches.clear();
        for (auto& [t, records] : spare)
            for (void* r : records)
                t->destroy(r);
        spare.clear();
    }
    void* Spare(const TableDesc& t)
    {
        auto it = spare.find(&t);
        if (it == spare.end() || it->second.empty())
            return t.create();
        void* r = it->second.back();
        it->second.pop_back();
        return r;
    }
    void GiveBack(const TableDesc& t, void* record)
    {
        std::vector<void*>& mine = spare[&t];
        if (mine.size() < kMostSpare)
            mine.push_back(record);
        else
            t.destroy(record);
    }
};

// Decoded records kept for repeated loads, and query results; the least recently used go
// first when over the limit. Object ids are dense row numbers, so each table finds its kept
// records by id in a plain vector.
struct ProDatabase::RecordCache {
    // Bookkeeping bytes of one kept record or result besides its contents.
    static constexpr size_t kEntryOverhead = 96;

    struct Entry {
        Entry* prev = nullptr; // towards the most recently used
        Entry* next = nullptr;
        const TableDesc* table;
        uint32_t tableIndex;
        oid_t oid;
        void* record;
        size_t bytes;
        bool valid; // false once the row changed behind the copy (refreshed or reloaded)
    };
    struct Result {
        std::string key;
        uint32_t tableIndex;
        uint64_t generation; // of the table when the result was read
        std::vector<oid_t> ids;
        size_t bytes;
    };

    RecordCache(const dbSchema& tables, size_t recordLimit, size_t resultLimit)
        : recordLimit(recordLimit), resultLimit(resultLimit), slots(tables.size()), seen(tables.size()), generations(tables.size()),
          queried(tables.size(), ~uint64_t(0))
    {
        for (size_t i = 0; i < tables.size(); ++i) {
            tableIndex.emplace(std::string_view(tables[i]->name), uint32_t(i));
            tableNames.push_back(tables[i]->name);
        }
    }
    ~RecordCache() { Clear(); }
    RecordCache(const RecordCache&) = delete;
    RecordCache& operator=(const RecordCache&) = delete;

    Entry* Find(uint32_t table, oid_t oid)
    {
        const std::vector<Entry*>& s = slots[table];
        Entry* e = oid < s.size() ? s[oid] : nullptr;
        if (e && e != head) {
            Unlink(e);
            PushFront(e);
        }
        return e;
    }
    bool KeepsRecords() const { return recordLimit > 0; }
    // A record is kept from its second load on: many are read once only (a pass over a table).
    bool Admit(uint32_t table, oid_t oid)
    {
        std::vector<bool>& s = seen[table];
        if (oid >= s.size())
            s.resize(std::max<size_t>(size_t(oid) + 1, s.size() * 2), false);
        if (s[oid])
            return true;
        s[oid] = true;
        return false;
    }
    void Add(uint32_t table, oid_t oid, const TableDesc& t, const void* from)
    {
        std::vector<Entry*>& s = slots[table];
        if (oid >= s.size())
            s.resize(std::max<size_t>(size_t(oid) + 1, s.size() * 2), nullptr);
        Entry* e = new Entry{nullptr, nullptr, &t, table, oid, t.create(), 0, true};
        e->bytes = kEntryOverhead + t.recordSize + dbstore::CopyFields(t.fields(), from, e->record);
        s[oid] = e;
        PushFront(e);
        used += e->bytes;
        Trim();
    }
    void Refresh(Entry& e, const void* from)
    {
        used -= e.bytes;
        e.bytes = kEntryOverhead + e.table->recordSize + dbstore::CopyFields(e.table->fields(), from, e.record);
        e.valid = true;
        used += e.bytes;
        Trim();
    }
    // A row changed in SQLite: a kept copy of it is stale, the table's results are.
    // A statement changes the rows of one table after the other: the table of the last change
    // is compared before the names are looked up.
    void Changed(const char* table, sqlite3_int64 rowid, bool removed)
    {
        uint32_t index = lastChanged;
        if (index >= tableNames.size() || std::strcmp(table, tableNames[index]) != 0) {
            auto t = tableIndex.find(std::string_view(table));
            if (t == tableIndex.end())
                return;
            index = lastChanged = t->second;
        }
        ++generations[index];
        const std::vector<Entry*>& s = slots[index];
        if (rowid <= 0 || uint64_t(rowid) >= s.size() || s[size_t(rowid)] == nullptr)
            return;
        if (removed)
            Release(s[size_t(rowid)]);
        else
            s[size_t(rowid)]->valid = false;
    }
    void DropTable(uint32_t table)
    {
        ++generations[table];
        for (Entry* e : slots[table])
            if (e)
                Release(e);
        std::vector<Entry*>().swap(slots[table]);
    }
    const std::vector<oid_t>* FindResult(const std::string& key)
    {
        auto it = results.find(key);
        if (it == results.end())
            return nullptr;
        if (it->second->generation != generations[it->second->tableIndex]) {
            resultBytes -= it->second->bytes;
            resultOrder.erase(it->second);
            results.erase(it);
            return nullptr;
        }
        resultOrder.splice(resultOrder.begin(), resultOrder, it->second);
        return &it->second->ids;
    }
    bool KeepsResults() const { return resultLimit > 0; }
    uint64_t Generation(uint32_t table) const { return generations[table]; }
    // Results of a table are worth keeping while it stays unchanged between its queries; a
    // table written between its lookups would only fill the results with old ones.
    bool Quiet(uint32_t table)
    {
        const bool quiet = queried[table] == generations[table];
        queried[table] = generations[table];
        return quiet;
    }
    // generation: of the table before the query ran (a change since makes the result old).
    // false when the result is too large to keep.
    bool AddResult(std::string key, uint32_t table, uint64_t generation, const std::vector<oid_t>& ids)
    {
        const size_t bytes = kEntryOverhead + 2 * key.size() + ids.size() * sizeof(oid_t);
        if (bytes > ResultLimit() / 8)
            return false; // a large selection would push out many others
        if (generation != generations[table])
            return true;
        auto old = results.find(key);
        if (old != results.end()) {
            resultBytes -= old->second->bytes;
            resultOrder.erase(old->second);
            results.erase(old);
        }
        resultOrder.push_front(Result{key, table, generation, ids, bytes});
        results[std::move(key)] = resultOrder.begin();
        resultBytes += bytes;
        while (resultBytes > ResultLimit()) {
            auto last = std::prev(resultOrder.end());
            resultBytes -= last->bytes;
            results.erase(last->key);
            resultOrder.erase(last);
        }
        return true;
    }
    void Clear()
    {
        resultOrder.clear();
        results.clear();
        resultBytes = 0;
        while (head)
            Release(head);
        for (std::vector<Entry*>& s : slots)
            std::vector<Entry*>().swap(s);
        for (std::vector<bool>& s : seen)
            std::vector<bool>().swap(s);
        for (uint64_t& g : generations)
            ++g;
    }

private:
    size_t ResultLimit() const { return resultLimit; }
    size_t RecordLimit() const { return recordLimit; }
    void PushFront(Entry* e)
    {
        e->prev = nullptr;
        e->next = head;
        if (head)
            head->prev = e;
        head = e;
        if (!tail)
            tail = e;
    }
    void Unlink(Entry* e)
    {
        (e->prev ? e->prev->next : head) = e->next;
        (e->next ? e->next->prev : tail) = e->prev;
        e->prev = e->next = nullptr;
    }
    void Release(Entry* e)
    {
        Unlink(e);
        slots[e->tableIndex][e->oid] = nullptr;
        used -= e->bytes;
        e->table->destroy(e->record);
        delete e;
    }
    void Trim()
    {
        while (used > RecordLimit() && tail)
            Release(tail);
    }

    size_t recordLimit;
    size_t resultLimit;
    size_t used = 0;        // records
    size_t resultBytes = 0; // results
    std::unordered_map<std::string_view, uint32_t> tableIndex;
    std::vector<const char*> tableNames;    // by position in the schema
    uint32_t lastChanged = ~uint32_t(0);    // the table of the last change (none yet)
    std::vector<std::vector<Entry*>> slots; // per table, by object id
    std::vector<std::vector<bool>> seen;    // per table, by object id: loaded before
    std::vector<uint64_t> generations;      // per table, counts its changes
    std::vector<uint64_t> queried;          // per table, its generation at the last query
    Entry* head = nullptr;                  // most recently used
    Entry* tail = nullptr;
    std::list<Result> resultOrder; // most recently used first
    std::unordered_map<std::string, std::list<Result>::iterator> results;
};

// Queries whose results are too large to keep, on tables left unchanged between their queries,
// translated before, by what they say (texts and bound values): the values to bind and the
// statement kept for their SQL.
struct ProDatabase::QueryMemoEntry {
    std::vector<dbQueryValue> binds;
    bool alone = false;           // reads no table but its own
    sqlite3_stmt* stmt = nullptr; // one of m_queries
};
struct ProDatabase::QueryMemo {
    static constexpr size_t kMaxEntries = 4096;
    std::unordered_map<std::string, QueryMemoEntry> entries;
};

namespace {
// What a query says, as a key: the kind of statement, the table, each text and bound value.
void QueryKey(char kind, uint32_t table, const dbQuery* query, std::string& key)
{
    key.clear();
    key += kind;
    key.append(reinterpret_cast<const char*>(&table), sizeof table);
    if (query == nullptr)
        return;
    for (const dbQuery::Element& e : query->Elements()) {
        if (!e.isParam) {
            key += 'T';
            const uint32_t n = uint32_t(e.text.size());
            key.append(reinterpret_cast<const char*>(&n), sizeof n);
            key += e.text;
            continue;
        }
        const dbQueryValue& v = e.value;
        key += char('0' + int(v.type));
        switch (v.type) {
        case dbQueryValue::Int:
            key.append(reinterpret_cast<const char*>(&v.i), sizeof v.i);
            break;
        case dbQueryValue::Text: {
            const uint32_t n = uint32_t(v.s.size());
            key.append(reinterpret_cast<const char*>(&n), sizeof n);
            key += v.s;
            break;
        }
        case dbQueryValue::Rect:
            key.append(reinterpret_cast<const char*>(v.r.boundary), sizeof v.r.boundary);
            break;
        case dbQueryValue::Null:
            break;
        }
    }
}

void OnRowChange(void* cache, int op, const char*, const char* table, sqlite3_int64 rowid)
{
    static_cast<ProDatabase::RecordCache*>(cache)->Changed(table, rowid, op == SQLITE_DELETE);
}
void OnRollback(void* cache)
{
    static_cast<ProDatabase::RecordCache*>(cache)->Clear();
}
} // namespace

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
// Pages of 8 KiB that SQLite's page caches take from one block of their own before they ask the
// allocator: the writing connection of a large import holds its whole transaction there.
constexpr size_t kPageCacheSlots = ProDatabase::kReservedPageSlots;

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

// A writable connection keeps its pages after a commit, clean. In the reserved block they take
// slots that other connections' caches need: once fewer than ten slots are free, SQLite lets no
// cache of the block grow, and each connection recycles its own pages for every new one, so a
// reader opened later holds hardly more than the pages of one b-tree descent and reads the same
// interior pages again for every row (some 700,000 reads a second at 1,000 x 1,000 junctions).
// After a commit that leaves the block nearly full, a connection holding a large share of it
// gives its clean pages back; it reads again from the operating system's file cache what it
// needs.
void GiveBackReservedPages(sqlite3* db)
{
    sqlite3_int64 used = 0, highest = 0;
    if (sqlite3_status64(SQLITE_STATUS_PAGECACHE_USED, &used, &highest, 0) != SQLITE_OK ||
        size_t(used) < kPageCacheSlots - kPageCacheSlots / 8)
        return;
    int bytes = 0, unused = 0;
    if (sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &bytes, &unused, 0) != SQLITE_OK ||
        size_t(bytes) < kPageCacheSlots / 4 * ProDatabase::kPageSize)
        return;
    sqlite3_db_release_memory(db);
}
} // namespace

// The block is reserved with transparent huge pages asked for. Pages from the allocator are small
// ones, each a page fault when first touched and each copied on its own when a commit writes it;
// on virtual machines both are dear (a 52 MB commit took 0.11-0.16 s from small pages, 0.03-0.05 s
// from huge ones, measured with pwrite). SQLite links every slot into its free list when it
// starts, so the block is resident from then on: only runs that build a large database ask for
// it. Caches beyond it fall back to the allocator as before.
bool ProDatabase::ReservePageCache()
{
    static std::mutex guard;
    static bool reserved = false;
    std::lock_guard<std::mutex> lock(guard);
    if (reserved)
        return true;
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK || header < 0)
        return false; // SQLite has started already
    constexpr size_t kHugePage = kHugePageBytes;
    const size_t slot = (kPageSize + size_t(header) + 7) & ~size_t(7);
    const size_t bytes = slot * kPageCacheSlots;
    void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    void* block = reinterpret_cast<void*>((uintptr_t(mapped) + kHugePage - 1) & ~uintptr_t(kHugePage - 1));
    AdviseHugePages(block, bytes);
    // SQLite touches every slot when it starts, one after the other; the same bytes are touched
    // before by threads of their own, each a run of the slots (on a virtual machine a fresh page
    // can cost the host a fault of its own: 0.15 s for the block on one thread, about 0.01 s on
    // eight). The run's worker pool is not made for it: its size may still be set.
    {
        const size_t shares = std::clamp<size_t>(WorkerPool::ThreadCount(), 1, WorkerPool::kDefaultMaxThreads);
        char* const first = static_cast<char*>(block);
        auto touch = [=](size_t k) {
            for (size_t i = kPageCacheSlots * k / shares; i < kPageCacheSlots * (k + 1) / shares; ++i)
                reinterpret_cast<volatile char*>(first)[i * slot] = 0;
        };
        std::vector<std::jthread> touching;
        size_t started = 1;
        try {
            for (; started < shares; ++started)
                touching.emplace_back(touch, started);
        } catch (const std::system_error&) {
            // no thread to be had: this one touches the rest
        }
        for (size_t k = started; k < shares; ++k)
            touch(k);
        touch(0);
    } // the threads are joined here
    if (sqlite3_config(SQLITE_CONFIG_PAGECACHE, block, int(slot), int(kPageCacheSlots)) != SQLITE_OK) {
        munmap(mapped, bytes + kHugePage);
        return false;
    }
    reserved = true;
    return true;
}

bool ProDatabase::open(const dbOpenParameters& params)
{
    ConfigureSqlite();
    if (m_db) {
        std::fprintf(stderr, "Database %s is already open\n", m_fileName.c_str());
        m_openError = "the database is open already";
        return false;
    }
    m_openError.clear();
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
        m_openError = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        std::fprintf(stderr, "Cannot open database %s: %s\n", params.databaseName.c_str(), m_openError.c_str());
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    m_fileName = params.databaseName;
    m_memo = std::make_unique<QueryMemo>();
    m_ahead = std::make_unique<ReadAheadRows>();
    std::string error;
    try {
        dbstore::RegisterEach(m_db);
        dbstore::RegisterJson(m_db, m_tables);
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
        // A reader reads the file its primary connection opened, whose tables that connection
        // checked or made: it need not look at each table again.
        if (!m_isReader && !PrepareSchema(error)) {
            m_openError = error;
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
        m_openError = e.getCause().empty() ? std::string(e.getMsg()) : e.getCause();
        if (!e.getTable().empty())
            m_openError += " (table " + e.getTable() + ")";
        std::fprintf(stderr, "Cannot open database %s: %s\n", params.databaseName.c_str(), e.getMsg());
        DropStatements();
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    size_t records = params.recordCacheBytes;
    if (const char* env = std::getenv("DB_RECORD_CACHE"); env && *env)
        records = size_t(std::strtoull(env, nullptr, 10));
    if (!m_isReader && (records > 0 || params.resultCacheBytes > 0)) {
        m_cache = std::make_unique<RecordCache>(m_tables, records, params.resultCacheBytes);
        sqlite3_update_hook(m_db, OnRowChange, m_cache.get());
        sqlite3_rollback_hook(m_db, OnRollback, m_cache.get());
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
                error = std::string("no such table: ") + t->name;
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
    const Use use(*this, nullptr);
    // A commit that fails (a full disk, a transaction an error has ended) is thrown once the
    // connection is closed all the same.
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, m_readOnly ? nullptr : &err);
    DropStatements();
    sqlite3_update_hook(m_db, nullptr, nullptr);
    sqlite3_rollback_hook(m_db, nullptr, nullptr);
    m_cache.reset();
    m_memo.reset();
    m_ahead.reset();
    sqlite3_close(m_db);
    m_db = nullptr;
    m_sharing = false;
    // A closed database binds no record class: a record operation now fails as "not opened"
    // instead of reaching a closed (or destroyed) object.
    for (TableDesc* t : m_tables)
        if (t->database == this)
            t->database = nullptr;
    if (!m_readOnly && rc != SQLITE_OK)
        ThrowExecError("COMMIT", rc, err);
}

void ProDatabase::commit()
{
    const Use use(*this, nullptr);
    Require(false);
    Exec("COMMIT");
    // A read-only connection starts a new view of the file: another writer may have changed it.
    // A writable one holds the file exclusively, so what it keeps stays true.
    if (m_readOnly && m_cache)
        m_cache->Clear();
    if (m_readOnly)
        m_ahead->Clear();
    else
        GiveBackReservedPages(m_db);
    Exec("BEGIN");
}

void ProDatabase::GiveBackCachedPages()
{
    if (!m_db)
        return;
    const Use use(*this, nullptr);
    GiveBackReservedPages(m_db);
}

bool ProDatabase::ShareFileWithReaders()
{
    const Use use(*this, nullptr);
    Require(false);
    if (m_readOnly || m_sharing)
        return m_sharing;
    // A commit that cannot end the transaction (a statement still writing) leaves all as it was.
    // One that failed and ended it (a full disk: SQLite rolls the transaction back) lost what the
    // transaction held, and that is the failure to report.
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        if (sqlite3_get_autocommit(m_db) != 0)
            ThrowExecError("COMMIT", rc, err);
        sqlite3_free(err);
        return false;
    }
    Exec("PRAGMA locking_mode=NORMAL");
    // The lock of the exclusive mode is given up at the next access of the file, a read
    // outside a transaction; the next transaction takes its locks as it needs them.
    Exec("SELECT count(*) FROM sqlite_master");
    GiveBackReservedPages(m_db); // the readers' caches take their pages from the block too
    Exec("BEGIN");
    m_sharing = true;
    return true;
}

void ProDatabase::KeepFileToItself()
{
    const Use use(*this, nullptr);
    Require(false);
    if (!m_sharing)
        return;
    Exec("PRAGMA locking_mode=EXCLUSIVE");
    m_sharing = false;
}

sqlite3* ProDatabase::Handle() const
{
    if (Background* b = m_background.load(std::memory_order_acquire); b != nullptr && t_proDatabaseHolding != this) {
        // SQL of the caller's own cannot wait for its turn: the writes handed over are done, the
        // later ones are done in place.
        {
            const std::lock_guard<std::mutex> lock(b->queueMutex);
            b->inPlace = true;
        }
        b->Drain(nullptr);
    }
    // SQL of the caller's own reads the table as the layer would.
    if (HeldTouched(nullptr))
        const_cast<ProDatabase*>(this)->WriteHeldInPlace();
    ForgetKept();
    return m_db;
}

void ProDatabase::ForgetKept() const
{
    if (m_cache)
        m_cache->Clear();
    if (m_memo)
        m_memo->entries.clear(); // SQL may change the schema
    if (m_ahead)
        m_ahead->Clear();
}

void ProDatabase::rollback()
{
    const Use use(*this, nullptr);
    Require(false);
    if (m_cache)
        m_cache->Clear();
    m_ahead->Clear();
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

void ProDatabase::Fail(const std::string& what, int rc, const char* table)
{
    const std::string cause = dbSqliteCause(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc), rc, m_fileName);
    dbException e(dbException::SqlError, what + ": " + cause, rc);
    e.Because(cause);
    if (table != nullptr)
        e.At(table);
    throw e;
}

void ProDatabase::ValueFault(const TableDesc& t, sqlite3_stmt* s, oid_t oid, const dbstore::BadValue& bad) const
{
    const char* column = sqlite3_column_name(s, bad.column);
    throw dbException::InvalidValue(m_fileName, t.name, oid, column ? column : "?", bad.reason);
}

void ProDatabase::Exec(const char* sql)
{
    char* err = nullptr;
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK)
        ThrowExecError(sql, rc, err);
}

void ProDatabase::ThrowExecError(const char* sql, int rc, char* err) const
{
    const std::string cause = dbSqliteCause(err ? err : sqlite3_errstr(rc), rc, m_fileName);
    sqlite3_free(err);
    dbException e(dbException::SqlError, std::string(sql) + ": " + cause, rc);
    e.Because(cause);
    throw e;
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
    if (m_memo)
        m_memo->entries.clear();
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
    st->index = uint32_t(std::find(m_tables.begin(), m_tables.end(), &t) - m_tables.begin());
    dbstore::Flatten(t.fields(), "", st->columns);
    st->flat = t.create && t.destroy && t.recordSize > 0 && dbstore::MakeLayout(t, st->layout);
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
    const Use use(*this, &t);
    TableState& st = State(t);
    sqlite3_reset(st.insert.s);
    if (st.flat)
        dbstore::BindLayout(st.insert.s, 1, st.layout, record);
    else
        dbstore::BindFields(st.insert.s, 1, t.fields(), record);
    int rc = sqlite3_step(st.insert.s);
    sqlite3_reset(st.insert.s);
    sqlite3_clear_bindings(st.insert.s);
    if (rc != SQLITE_DONE)
        Fail(std::string("insert into ") + t.name, rc, t.name);
    sqlite3_int64 id = sqlite3_last_insert_rowid(m_db);
    if (id <= 0 || id >= 0x80000000LL)
        throw dbException(dbException::SqlError, std::string("object id out of range in ") + t.name, int(id));
    return oid_t(id);
}

namespace {
// The text of an insert of rows records into a table (made once per table and number of rows).
// withIds: the rowid is the first column of every row.
const std::string& BulkInsertSql(const ProDatabase* db, const TableDesc* t, const std::vector<dbstore::Column>& columns,
                                 size_t rows, bool withIds = false)
{
    static std::mutex mutex;
    static std::map<std::tuple<const ProDatabase*, const TableDesc*, size_t, bool>, std::string> texts;
    std::lock_guard<std::mutex> lock(mutex);
    std::string& sql = texts[{db, t, rows, withIds}];
    if (sql.empty()) {
        std::string names = withIds ? "rowid" : "", marks = withIds ? "?" : "";
        for (size_t i = 0; i < columns.size(); ++i) {
            names += (i || withIds ? ", " : "") + Quote(columns[i].name);
            marks += (i || withIds ? ", ?" : "?");
        }
        sql = "INSERT INTO " + Quote(t->name) + " (" + names + ") VALUES ";
        for (size_t r = 0; r < rows; ++r)
            sql += (r ? ", (" : "(") + marks + ")";
    }
    return sql;
}
} // namespace

oid_t ProDatabase::InsertRecords(TableDesc& t, const void* const* records, size_t count)
{
    if (!m_db || m_readOnly || count == 0)
        return 0;
    const Use use(*this, &t);
    return InsertRows(t, records, nullptr, count);
}

void ProDatabase::InsertRecords(TableDesc& t, const void* const* records, const oid_t* ids, size_t count)
{
    const Use use(*this, &t);
    Require(true);
    InsertRows(t, records, ids, count);
}

bool ProDatabase::Appends(TableState& st, TableDesc& t, const oid_t* ids, size_t rows)
{
    for (size_t r = 1; r < rows; ++r)
        if (ids[r] != ids[0] + r)
            return false;
    if (!st.last.s)
        st.last.s = Prepare("SELECT max(rowid) FROM " + Quote(t.name));
    Rewind rewind{st.last.s};
    if (sqlite3_step(st.last.s) != SQLITE_ROW)
        return false;
    return sqlite3_column_int64(st.last.s, 0) + 1 == sqlite3_int64(ids[0]);
}

void ProDatabase::InsertRecords(TableDesc& t, const void* const* records, const oid_t* ids, size_t count,
                                const std::string* const* arrays)
{
    const Use use(*this, &t);
    Require(true);
    InsertRows(t, records, ids, count, arrays);
}

ProDatabase::RowArrays::RowArrays(const TableDesc& t)
{
    auto layout = std::make_unique<dbstore::Layout>();
    if (t.create && t.destroy && t.recordSize > 0 && dbstore::MakeLayout(t, *layout)) {
        m_count = dbstore::ArraySteps(*layout);
        m_layout = std::move(layout);
    }
}

ProDatabase::RowArrays::~RowArrays() = default;

void ProDatabase::RowArrays::Make(const void* record, std::string* out) const
{
    if (m_layout)
        dbstore::PackArrays(*m_layout, record, out);
}

oid_t ProDatabase::InsertRows(TableDesc& t, const void* const* records, const oid_t* ids, size_t count,
                              const std::string* const* made)
{
    TableState& st = State(t);
    // SQLite takes at most 32766 parameters in one statement.
    const size_t columns = std::max<size_t>(st.columns.size() + (ids != nullptr ? 1 : 0), 1);
    const size_t most = std::max<size_t>(1, std::min<size_t>(64, 32766 / columns));
    const size_t arrays = st.flat ? dbstore::ArraySteps(st.layout) : 0;
    oid_t first = 0;
    for (size_t done = 0; done < count;) {
        const size_t rows = std::min(most, count - done);
        const oid_t* given = ids;
        if (given != nullptr && Appends(st, t, ids + done, rows))
            given = nullptr;
        // The statement is kept with its bindings: every parameter is bound again before it
        // runs, so they are neither cleared nor copied (the arrays are bound from the
        // statement's own room).
        std::unique_ptr<BulkInsert>& bulk = st.bulk[{rows, given != nullptr}];
        if (!bulk) {
            auto made = std::make_unique<BulkInsert>();
            made->stmt.s = Prepare(BulkInsertSql(this, &t, st.columns, rows, given != nullptr));
            made->arrays.resize(rows * arrays);
            made->bound.resize(rows * columns + 1);
            bulk = std::move(made);
        }
        sqlite3_stmt* s = bulk->stmt.s;
        int next = 1;
        for (size_t r = 0; r < rows; ++r) {
            if (given != nullptr) {
                const oid_t id = given[done + r];
                if (id == 0 || id >= 0x80000000U)
                    throw dbException(dbException::SqlError, std::string("object id out of range in ") + t.name,
                                      int(id));
                sqlite3_bind_int64(s, next++, id);
            }
            if (!st.flat)
                next = dbstore::BindFields(s, next, t.fields(), records[done + r]);
            else {
                // The parameters that hold the row's value already (a row before bound the same)
                // are left as they are.
                const std::string* packed = made != nullptr ? made[done + r] : bulk->arrays.data() + r * arrays;
                if (made == nullptr)
                    dbstore::PackArrays(st.layout, records[done + r], bulk->arrays.data() + r * arrays);
                next = dbstore::BindLayoutChanged(s, next, st.layout, records[done + r], packed, bulk->bound);
            }
        }
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE)
            Fail(std::string("insert into ") + t.name, rc, t.name);
        if (ids != nullptr && given == nullptr) {
            // Numbered by the database: as given.
            const sqlite3_int64 last = sqlite3_last_insert_rowid(m_db);
            if (last != sqlite3_int64(ids[done + rows - 1]))
                throw dbException(dbException::SqlError, std::string("unexpected object id in ") + t.name, int(last));
        } else if (ids == nullptr) {
            const sqlite3_int64 last = sqlite3_last_insert_rowid(m_db);
            const sqlite3_int64 start = last - sqlite3_int64(rows) + 1;
            if (start <= 0 || last >= 0x80000000LL || (first != 0 && start != sqlite3_int64(first + done)))
                throw dbException(dbException::SqlError, std::string("object id out of range in ") + t.name,
                                  int(last));
            if (first == 0)
                first = oid_t(start);
        }
        done += rows;
    }
    return first;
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

namespace {
std::mutex& MissedMutex()
{
    static std::mutex m;
    return m;
}
// The rows asked for and not found, each once however often it is asked for: by file, table and
// id, so a file's first row in table and id order leads its entries whichever thread met it first.
std::set<std::tuple<std::string, std::string, oid_t>>& MissedSeen()
{
    static std::set<std::tuple<std::string, std::string, oid_t>> seen;
    return seen;
}
} // namespace

ProDatabase::MissedRows ProDatabase::Missed(const std::string& fileName)
{
    const std::lock_guard<std::mutex> lock(MissedMutex());
    MissedRows m;
    for (auto at = MissedSeen().lower_bound({fileName, std::string(), 0});
         at != MissedSeen().end() && std::get<0>(*at) == fileName; ++at)
        if (m.count++ == 0) {
            m.table = std::get<1>(*at);
            m.first = std::get<2>(*at);
        }
    return m;
}

void ProDatabase::ForgetMissed()
{
    const std::lock_guard<std::mutex> lock(MissedMutex());
    MissedSeen().clear();
}

void ProDatabase::NoteMissed(const TableDesc& t, oid_t oid) const
{
    if (!m_readOnly || oid == 0)
        return;
    const std::lock_guard<std::mutex> lock(MissedMutex());
    MissedSeen().emplace(m_fileName, t.name, oid);
}

bool ProDatabase::LoadRecord(TableDesc& t, oid_t oid, void* record)
{
    if (ProDatabase* r = RoutedReader())
        return r->LoadRecord(t, oid, record);
    const Use use(*this, &t);
    Require(false);
    if (oid == 0)
        return false;
    TableState& st = State(t);
    RecordCache::Entry* kept = m_cache ? m_cache->Find(st.index, oid) : nullptr;
    if (kept && kept->valid) {
        dbstore::CopyFields(t.fields(), kept->record, record);
        return true;
    }
    // A row read ahead is answered as the statement's would be, and kept alike.
    bool found = m_ahead && !m_ahead->batches.empty() && TakeReadAhead(t, nullptr, oid, record);
    if (!found) {
        sqlite3_reset(st.load.s);
        sqlite3_bind_int64(st.load.s, 1, oid);
        const int rc = sqlite3_step(st.load.s);
        if (rc == SQLITE_ROW) {
            try {
                if (st.flat)
                    dbstore::ReadLayout(st.load.s, 0, st.layout, record);
                else
                    dbstore::ReadFields(st.load.s, 0, t.fields(), record);
            } catch (const dbstore::BadValue& bad) {
                const Rewind rewind{st.load.s};
                ValueFault(t, st.load.s, oid, bad);
            }
            found = true;
        } else if (rc != SQLITE_DONE)
            Fail(std::string("load from ") + t.name, rc, t.name);
        sqlite3_reset(st.load.s);
    }
    if (!found)
        NoteMissed(t, oid);
    if (found && kept)
        m_cache->Refresh(*kept, record);
    else if (found && m_cache && m_cache->KeepsRecords() && m_cache->Admit(st.index, oid))
        m_cache->Add(st.index, oid, t, record);
    return found;
}

void ProDatabase::UpdateRecord(TableDesc& t, oid_t oid, const void* record)
{
    const Use use(*this, &t);
    Require(true);
    TableState& st = State(t);
    sqlite3_reset(st.update.s);
    const int next = st.flat ? dbstore::BindLayout(st.update.s, 1, st.layout, record)
                             : dbstore::BindFields(st.update.s, 1, t.fields(), record);
    sqlite3_bind_int64(st.update.s, next, oid);
    int rc = sqlite3_step(st.update.s);
    sqlite3_reset(st.update.s);
    sqlite3_clear_bindings(st.update.s);
    if (rc != SQLITE_DONE)
        Fail(std::string("update of ") + t.name, rc, t.name);
    // The row hook marked a kept copy stale; it now takes what was written.
    if (m_cache && sqlite3_changes(m_db) > 0)
        if (RecordCache::Entry* kept = m_cache->Find(st.index, oid))
            m_cache->Refresh(*kept, record);
}

void ProDatabase::RemoveRecord(TableDesc& t, oid_t oid)
{
    const Use use(*this, &t);
    Require(true);
    TableState& st = State(t);
    sqlite3_reset(st.remove.s);
    sqlite3_bind_int64(st.remove.s, 1, oid);
    int rc = sqlite3_step(st.remove.s);
    sqlite3_reset(st.remove.s);
    if (rc != SQLITE_DONE)
        Fail(std::string("remove from ") + t.name, rc, t.name);
}

void ProDatabase::RemoveAll(TableDesc& t)
{
    const Use use(*this, &t);
    Require(true);
    TableState& st = State(t);
    // A DELETE of every row reports no row to the hook.
    if (m_cache)
        m_cache->DropTable(st.index);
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

dbquery::Translation ProDatabase::Translate(TableDesc& t, const dbQuery* query, bool* alone)
{
    bool others = false;
    dbquery::Translation tr = dbquery::Translate(
        t, query,
        [this, &t, &others](const std::string& n) {
            others = others || n != t.name;
            return static_cast<const TableDesc*>(FindTable(n));
        },
        [this](const std::string& tab, const std::string& f) { return TableHasRTree(tab, f); });
    if (alone)
        *alone = !others;
    return tr;
}

std::string ProDatabase::TranslateQuery(TableDesc& t, const dbQuery& query)
{
    const Use use(*this, &t);
    Require(false);
    dbquery::Translation tr = Translate(t, &query);
    return "SELECT t0.rowid FROM " + Quote(t.name) + " AS t0 WHERE " + tr.where + " ORDER BY " + tr.orderBy;
}

ProDatabase::QueryMemoEntry& ProDatabase::Memo(TableDesc& t, const dbQuery* query, char kind,
                                                const std::string& key)
{
    auto it = m_memo->entries.find(key);
    if (it != m_memo->entries.end()) {
        sqlite3_reset(it->second.stmt);
        sqlite3_clear_bindings(it->second.stmt);
        return it->second;
    }
    bool alone = false;
    dbquery::Translation tr = Translate(t, query, &alone);
    const std::string sql = kind == 'c' ? "SELECT count(*) FROM " + Quote(t.name) + " AS t0 WHERE " + tr.where
                                        : "SELECT t0.rowid FROM " + Quote(t.name) + " AS t0 WHERE " + tr.where +
                                              " ORDER BY " + tr.orderBy;
    QueryMemoEntry e;
    e.stmt = Query(sql);
    e.binds = std::move(tr.binds);
    e.alone = alone;
    if (m_memo->entries.size() >= QueryMemo::kMaxEntries)
        m_memo->entries.clear(); // the statements stay kept by their text
    return m_memo->entries.emplace(key, std::move(e)).first->second;
}

std::vector<oid_t> ProDatabase::SelectIds(TableDesc& t, const dbQuery* query)
{
    if (ProDatabase* r = RoutedReader())
        return r->SelectIds(t, query);
    const Use use(*this, t, query);
    Require(false);
    TableState& st = State(t);
    // A query of this table alone gives the same ids until the table changes: on a table left
    // unchanged since its last query, the result is looked up. Elsewhere (a table written
    // between its lookups) nothing is kept: it would be old.
    std::string key;
    const bool keep = m_cache && m_cache->KeepsResults() && m_cache->Quiet(st.index);
    if (keep) {
        QueryKey('s', st.index, query, key);
        if (const std::vector<oid_t>* kept = m_cache->FindResult(key))
            return *kept;
    }
    const uint64_t generation = m_cache ? m_cache->Generation(st.index) : 0;
    std::vector<oid_t> ids;
    bool alone = false;
    auto run = [&](sqlite3_stmt* stmt, const std::vector<dbQueryValue>& binds) {
        Rewind s{stmt};
        BindAll(s.s, binds);
        int rc;
        while ((rc = sqlite3_step(s.s)) == SQLITE_ROW)
            ids.push_back(oid_t(sqlite3_column_int64(s.s, 0)));
        if (rc != SQLITE_DONE)
            Fail("select from " + std::string(t.name), rc, t.name);
    };
    if (keep) {
        auto memo = m_memo->entries.find(key);
        if (memo != m_memo->entries.end()) {
            run(memo->second.stmt, memo->second.binds);
            return ids;
        }
    }
    dbquery::Translation tr = Translate(t, query, &alone);
    run(Query("SELECT t0.rowid FROM " + Quote(t.name) + " AS t0 WHERE " + tr.where + " ORDER BY " + tr.orderBy),
        tr.binds);
    // A result too large to keep is read again each time, but not translated again.
    if (keep && alone && !m_cache->AddResult(key, st.index, generation, ids))
        Memo(t, query, 's', key);
    return ids;
}

namespace {
std::string StreamSql(const TableDesc& t, const std::vector<dbstore::Column>& columns, const dbquery::Translation& tr)
{
    std::string sql = "SELECT t0.rowid";
    for (const dbstore::Column& c : columns)
        sql += ", t0." + Quote(c.name);
    sql += " FROM " + Quote(t.name) + " AS t0 WHERE " + tr.where + " ORDER BY " + tr.orderBy;
    return sql;
}
} // namespace

sqlite3_stmt* ProDatabase::StartStream(TableDesc& t, const dbQuery* query)
{
    if (ProDatabase* r = RoutedReader())
        return r->StartStream(t, query);
    const Use use(*this, t, query);
    Require(false);
    TableState& st = State(t);
    dbquery::Translation tr = Translate(t, query);
    sqlite3_stmt* s = Prepare(StreamSql(t, st.columns, tr));
    BindAll(s, tr.binds);
    return s;
}

oid_t ProDatabase::StepStream(sqlite3_stmt* stream, TableDesc& t, void* record)
{
    if (ProDatabase* r = RoutedReader())
        return r->StepStream(stream, t, record);
    const Use use(*this, &t);
    Require(false);
    const int rc = sqlite3_step(stream);
    if (rc == SQLITE_DONE)
        return 0;
    if (rc != SQLITE_ROW)
        Fail("select from " + std::string(t.name), rc, t.name);
    const TableState& st = State(t);
    const oid_t oid = oid_t(sqlite3_column_int64(stream, 0));
    try {
        if (st.flat)
            dbstore::ReadLayout(stream, 1, st.layout, record);
        else
            dbstore::ReadFields(stream, 1, t.fields(), record);
    } catch (const dbstore::BadValue& bad) {
        ValueFault(t, stream, oid, bad);
    }
    return oid;
}

void ProDatabase::FinishStream(sqlite3_stmt* stream)
{
    // A stream of a connection with a WriteBehind is finished in the connection's turn.
    const ProDatabase* behind = g_proDatabaseBehind.load();
    if (behind != nullptr && stream != nullptr && sqlite3_db_handle(stream) == behind->m_db) {
        const Use use(*behind, nullptr, false);
        sqlite3_finalize(stream);
        return;
    }
    sqlite3_finalize(stream);
}

oid_t ProDatabase::LargestId(TableDesc& t)
{
    if (ProDatabase* r = RoutedReader())
        return r->LargestId(t);
    // Inserts handed to a WriteBehind count without being waited for (read first: one done
    // meanwhile is counted by the table).
    oid_t waiting = 0;
    if (Background* b = m_background.load(std::memory_order_acquire); b != nullptr && t_proDatabaseHolding != this)
        waiting = b->LargestWaiting(&t);
    const Use use(*this, &t, false);
    Require(false);
    State(t);
    Rewind s{Query("SELECT max(rowid) FROM " + Quote(t.name))};
    if (sqlite3_step(s.s) != SQLITE_ROW)
        Fail("largest id of " + std::string(t.name), sqlite3_errcode(m_db), t.name);
    return std::max(waiting, oid_t(sqlite3_column_int64(s.s, 0)));
}

void ProDatabase::CheckIntegerColumns(TableDesc& t, const std::vector<std::string>& fieldPaths)
{
    if (ProDatabase* r = RoutedReader())
        return r->CheckIntegerColumns(t, fieldPaths);
    const Use use(*this, &t);
    Require(false);
    State(t);
    dbstore::Selection selection;
    std::string unknown;
    if (!dbstore::Select(t.fields(), fieldPaths, selection, unknown))
        throw dbException(dbException::QueryError, std::string("no field ") + unknown + " in " + t.name);
    // The integer type of every selected column (the four corners of a rectangle are 32-bit).
    std::vector<const dbmeta::TypeDesc*> types;
    for (const dbstore::Selection::Item& item : selection.items) {
        const dbmeta::TypeDesc* type = item.path.back()->type;
        if (dbmeta::IsIntegerType(type))
            types.push_back(type);
        else if (type->kind == Kind::Rectangle)
            types.insert(types.end(), 4, dbmeta::TypeOf<int32_t>());
        else
            throw dbException(dbException::QueryError,
                              std::string("field ") + item.path.back()->name + " of " + t.name + " is no integer");
    }
    if (types.size() != selection.columns.size() || types.empty())
        return;
    std::string sql = "SELECT rowid";
    std::string where;
    for (size_t i = 0; i < types.size(); ++i) {
        const std::string c = Quote(selection.columns[i].name);
        sql += ", " + c;
        // No integer, or one beyond the field's range; a NULL reference is the null reference.
        int64_t low = 0, high = 0;
        dbstore::IntegerRange(types[i], low, high);
        std::string rule = "(typeof(" + c + ") <> 'integer' OR " + c + " NOT BETWEEN " + std::to_string(low) +
                           " AND " + std::to_string(high) + ")";
        if (types[i]->kind == Kind::Reference)
            rule = "(" + c + " IS NOT NULL AND " + rule + ")";
        where += (where.empty() ? " WHERE " : " OR ") + rule;
    }
    sql += " FROM " + Quote(t.name) + where + " ORDER BY rowid LIMIT 1";
    Stmt s;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s.s, nullptr) != SQLITE_OK)
        Fail("check of " + std::string(t.name), sqlite3_errcode(m_db), t.name);
    const int rc = sqlite3_step(s.s);
    if (rc == SQLITE_DONE)
        return;
    if (rc != SQLITE_ROW)
        Fail("check of " + std::string(t.name), rc, t.name);
    const oid_t oid = oid_t(sqlite3_column_int64(s.s, 0));
    for (size_t i = 0; i < types.size(); ++i) {
        const std::string problem = dbstore::IntegerProblem(s.s, int(i) + 1, types[i]);
        if (!problem.empty())
            throw dbException::InvalidValue(m_fileName, t.name, oid, selection.columns[i].name, problem);
    }
}

bool ProDatabase::SelectIdsBetween(TableDesc& t, const dbQuery* query, oid_t first, oid_t last, std::vector<oid_t>& ids)
{
    if (ProDatabase* r = RoutedReader())
        return r->SelectIdsBetween(t, query, first, last, ids);
    const Use use(*this, t, query);
    Require(false);
    State(t);
    dbquery::Translation tr;
    if (!TranslateBetween(t, query, first, last, tr))
        return false;
    Rewind s{Query("SELECT t0.rowid FROM " + Quote(t.name) + " AS t0 WHERE " + tr.where + " ORDER BY " + tr.orderBy)};
    BindAll(s.s, tr.binds);
    int rc;
    while ((rc = sqlite3_step(s.s)) == SQLITE_ROW)
        ids.push_back(oid_t(sqlite3_column_int64(s.s, 0)));
    if (rc != SQLITE_DONE)
        Fail("select from " + std::string(t.name), rc, t.name);
    return true;
}

size_t ProDatabase::CountRecords(TableDesc& t, const dbQuery* query)
{
    if (ProDatabase* r = RoutedReader())
        return r->CountRecords(t, query);
    const Use use(*this, t, query);
    Require(false);
    TableState& st = State(t);
    // As SelectIds: kept only for a table unchanged since its last query.
    std::string key;
    const bool keep = m_cache && m_cache->KeepsResults() && m_cache->Quiet(st.index);
    if (keep) {
        QueryKey('c', st.index, query, key);
        if (const std::vector<oid_t>* kept = m_cache->FindResult(key))
            return kept->front();
    }
    const uint64_t generation = m_cache ? m_cache->Generation(st.index) : 0;
    size_t count = 0;
    bool alone = false;
    auto run = [&](sqlite3_stmt* stmt, const std::vector<dbQueryValue>& binds) {
        Rewind s{stmt};
        BindAll(s.s, binds);
        if (sqlite3_step(s.s) != SQLITE_ROW)
            Fail("count of " + std::string(t.name), sqlite3_errcode(m_db), t.name);
        count = size_t(sqlite3_column_int64(s.s, 0));
    };
    dbquery::Translation tr = Translate(t, query, &alone);
    run(Query("SELECT count(*) FROM " + Quote(t.name) + " AS t0 WHERE " + tr.where), tr.binds);
    if (keep && alone && count <= 0xFFFFFFFFu)
        m_cache->AddResult(std::move(key), st.index, generation, std::vector<oid_t>{oid_t(count)});
    return count;
}

bool ProDatabase::HasIndex(const char* tableName, const char* fieldPath)
{
    const Use use(*this, nullptr);
    Require(false);
    Rewind s{Query("SELECT 1 FROM sqlite_master WHERE name = ? AND type IN ('index', 'table')")};
    std::string name = std::string(tableName) + "." + fieldPath;
    sqlite3_bind_text(s.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(s.s) == SQLITE_ROW;
}

bool ProDatabase::CreateIndex(const char* tableName, const char* fieldPath)
{
    const Use use(*this, nullptr);
    TableDesc* t = FindTable(tableName ? tableName : "");
    if (!t) {
        AssertionFailed(kProDatabaseSource, 66);
        return false;
    }
    std::vector<std::string> names = SplitPath(fieldPath ? fieldPath : "");
    const FieldDesc* fd = nullptr;
    for (const FieldDesc& f : t->fields())
        if (names[0] == f.name)
            fd = &f;
    if (!fd) {
        AssertionFailed(kProDatabaseSource, 78);
        return false;
    }
    for (size_t i = 1; i < names.size(); ++i) {
        const FieldDesc* next = nullptr;
        if (fd->type->kind == Kind::Struct)
            for (const FieldDesc& f : fd->type->fields())
                if (names[i] == f.name)
                    next = &f;
        if (!next) {
            AssertionFailed(kProDatabaseSource, 89);
            return false;
        }
        fd = next;
    }
    if (fd->type->kind == Kind::Array) {
        AssertionFailed(kProDatabaseSource, 96);
        return false;
    }
    std::string path = fieldPath;
    if (HasIndex(tableName, fieldPath)) {
        AssertionFailed(kProDatabaseSource, 102);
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
    // Prepared statements of the table see the new triggers only after preparing again; a
    // query may translate differently with the new index.
    m_states.erase(t);
    m_memo->entries.clear();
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

// ---------------------------------------------------------------------------------------------
// Sets of fields.

dbFields::dbFields(const TableDesc& table, const std::vector<std::string>& names) : m_table(&table)
{
    auto selection = std::make_shared<dbstore::Selection>();
    std::string unknown;
    if (!dbstore::Select(table.fields(), names, *selection, unknown))
        throw dbException(dbException::QueryError, std::string("no field ") + unknown + " in " + table.name);
    for (const dbstore::Column& c : selection->columns) {
        m_key += c.name;
        m_key += '\n';
    }
    m_columns = selection->columns.size();
    // Whole fields alone are read through their flat layout, as a whole record is.
    dbmeta::FieldList whole;
    for (const dbstore::Selection::Item& item : selection->items)
        if (item.path.size() == 1)
            whole.push_back(*item.path.front());
    if (!whole.empty() && whole.size() == selection->items.size() && table.create != nullptr) {
        void* sample = table.create();
        dbstore::MakeLayout(whole, sample, table.recordSize, selection->layout);
        table.destroy(sample);
    }
    m_selection = std::move(selection);
}

ProDatabase::FieldStatements& ProDatabase::Statements(TableDesc& t, const dbFields& fields)
{
    if (&fields.Table() != &t)
        throw dbException(dbException::QueryError,
                          std::string("fields of ") + fields.Table().name + " used on " + t.name);
    TableState& st = State(t);
    auto it = st.fieldSets.find(fields.Key());
    if (it != st.fieldSets.end())
        return *it->second;
    auto fs = std::make_unique<FieldStatements>();
    const std::vector<dbstore::Column>& cols = fields.Selected().columns;
    fs->columns = cols;
    std::string names, sets;
    for (size_t i = 0; i < cols.size(); ++i) {
        names += (i ? ", " : "") + Quote(cols[i].name);
        sets += (i ? ", " : "") + Quote(cols[i].name) + " = ?";
    }
    const std::string q = Quote(t.name);
    fs->load.s = Prepare("SELECT " + (cols.empty() ? std::string("rowid") : names) + " FROM " + q + " WHERE rowid = ?");
    if (!m_readOnly && !cols.empty())
        fs->update.s = Prepare("UPDATE " + q + " SET " + sets + " WHERE rowid = ?");
    FieldStatements& ref = *fs;
    st.fieldSets.emplace(fields.Key(), std::move(fs));
    return ref;
}

bool ProDatabase::LoadFields(TableDesc& t, oid_t oid, const dbFields& fields, void* record)
{
    if (ProDatabase* r = RoutedReader())
        return r->LoadFields(t, oid, fields, record);
    const Use use(*this, &t);
    Require(false);
    if (oid == 0)
        return false;
    if (m_ahead && !m_ahead->batches.empty() && &fields.Table() == &t && TakeReadAhead(t, &fields, oid, record))
        return true;
    sqlite3_stmt* s = Statements(t, fields).load.s;
    Rewind rewind{s};
    sqlite3_bind_int64(s, 1, oid);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        try {
            dbstore::ReadSelected(s, 0, fields.Selected(), record);
        } catch (const dbstore::BadValue& bad) {
            ValueFault(t, s, oid, bad);
        }
        return true;
    }
    if (rc != SQLITE_DONE)
        Fail(std::string("load from ") + t.name, rc, t.name);
    NoteMissed(t, oid);
    return false;
}

void ProDatabase::ReadAhead(TableDesc& t, const dbFields* fields, std::vector<oid_t> ids,
                            const std::function<void(oid_t, const void*)>& visit)
{
    if (ProDatabase* r = RoutedReader())
        return r->ReadAhead(t, fields, std::move(ids), visit);
    const Use use(*this, &t);
    Require(false);
    // A writable connection without kept results has no count of its tables' changes to tell
    // rows read ahead from changed ones.
    if (!m_readOnly && !m_cache)
        return;
    if (t.create == nullptr || t.destroy == nullptr)
        return;
    TableState& st = State(t);
    const std::vector<dbstore::Column>& cols = fields != nullptr ? Statements(t, *fields).columns : st.columns;
    auto& batches = m_ahead->batches;
    batches.erase(std::remove_if(batches.begin(), batches.end(),
                                 [&](const std::unique_ptr<ReadAheadRows::Batch>& b) { return b->Of(t, fields); }),
                  batches.end());
    // Each listing of an id answers one load.
    std::sort(ids.begin(), ids.end());
    std::vector<std::pair<oid_t, uint32_t>> listed;
    for (const oid_t id : ids)
        if (id != 0) {
            if (!listed.empty() && listed.back().first == id)
                ++listed.back().second;
            else
                listed.emplace_back(id, 1);
        }
    ids.clear();
    for (const auto& l : listed)
        ids.push_back(l.first);
    if (ids.empty() || cols.empty())
        return;
    auto batch = std::make_unique<ReadAheadRows::Batch>();
    batch->table = &t;
    batch->whole = fields == nullptr;
    if (fields != nullptr)
        batch->key = fields->Key();
    batch->generation = m_cache ? m_cache->Generation(st.index) : 0;
    // The rows decoded so far, dropped when the reading stops at a failure.
    struct Decoded {
        const TableDesc& table;
        std::vector<std::pair<oid_t, void*>> rows;
        ~Decoded()
        {
            for (const auto& r : rows)
                if (r.second != nullptr)
                    table.destroy(r.second);
        }
    } decoded{t, {}};
    std::vector<std::pair<oid_t, void*>>& read = decoded.rows;
    read.reserve(ids.size());
    // One statement for all: the table joined to the list of the ids (qvf_each of their packed
    // form), each row found by its id.
    std::unique_ptr<Stmt>& kept = st.ahead[batch->key + (batch->whole ? "\n*" : "")];
    if (!kept) {
        std::string sql = "SELECT t.rowid";
        for (const dbstore::Column& c : cols)
            sql += ", t." + Quote(c.name);
        sql += " FROM qvf_each(?, 4) AS e CROSS JOIN " + Quote(t.name) + " AS t ON t.rowid = e.value";
        kept = std::make_unique<Stmt>();
        kept->s = Prepare(sql);
    }
    sqlite3_stmt* s = kept->s;
    const Rewind rewind{s};
    sqlite3_bind_blob(s, 1, ids.data(), int(ids.size() * sizeof(oid_t)), SQLITE_STATIC);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const oid_t id = oid_t(sqlite3_column_int64(s, 0));
        void* record = m_ahead->Spare(t);
        try {
            if (fields != nullptr)
                dbstore::ReadSelected(s, 1, fields->Selected(), record);
            else if (st.flat)
                dbstore::ReadLayout(s, 1, st.layout, record);
            else
                dbstore::ReadFields(s, 1, t.fields(), record);
        } catch (const dbstore::BadValue&) {
            // Left to the load, which tells what is wrong when the row is asked for.
            m_ahead->GiveBack(t, record);
            continue;
        }
        read.emplace_back(id, record);
    }
    // A statement that fails leaves the rest to the loads (which meet the failure themselves).
    sqlite3_clear_bindings(s);
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    batch->ids.reserve(read.size());
    batch->records.reserve(read.size());
    batch->loads.reserve(read.size());
    size_t l = 0;
    for (auto& [id, record] : read) {
        while (listed[l].first != id)
            ++l;
        batch->ids.push_back(id);
        batch->records.push_back(record);
        record = nullptr;
        batch->loads.push_back(listed[l].second);
        batch->left += listed[l].second;
    }
    if (batch->left == 0)
        return;
    const ReadAheadRows::Batch& stored = *batch;
    batches.push_back(std::move(batch));
    if (visit)
        for (size_t i = 0; i < stored.ids.size(); ++i)
            visit(stored.ids[i], stored.records[i]);
}

bool ProDatabase::TakeReadAhead(TableDesc& t, const dbFields* fields, oid_t oid, void* record)
{
    auto& batches = m_ahead->batches;
    for (size_t k = 0; k < batches.size(); ++k) {
        ReadAheadRows::Batch& b = *batches[k];
        if (!b.Of(t, fields))
            continue;
        if (m_cache && m_cache->Generation(State(t).index) != b.generation) {
            // The table changed since: none of its rows read ahead may answer.
            batches.erase(batches.begin() + long(k));
            return false;
        }
        const auto at = std::lower_bound(b.ids.begin(), b.ids.end(), oid);
        if (at == b.ids.end() || *at != oid)
            return false;
        const size_t i = size_t(at - b.ids.begin());
        void*& kept = b.records[i];
        if (kept == nullptr)
            return false;
        if (--b.loads[i] > 0) {
            // Listed again: a copy now, the row itself to the last load.
            if (fields != nullptr)
                dbstore::CopySelected(fields->Selected(), kept, record);
            else
                dbstore::CopyFields(t.fields(), kept, record);
        } else {
            if (fields != nullptr)
                dbstore::SwapSelected(fields->Selected(), kept, record);
            else
                dbstore::SwapFields(t.fields(), kept, record);
            m_ahead->GiveBack(t, kept);
            kept = nullptr;
        }
        if (--b.left == 0)
            batches.erase(batches.begin() + long(k));
        return true;
    }
    return false;
}

size_t ProDatabase::RowsReadAhead() const
{
    if (ProDatabase* r = RoutedReader())
        return r->RowsReadAhead();
    const Use use(*this, nullptr);
    size_t n = 0;
    if (m_ahead)
        for (const auto& b : m_ahead->batches)
            n += b->left;
    return n;
}

void ProDatabase::UpdateFields(TableDesc& t, oid_t oid, const dbFields& fields, const void* record)
{
    const Use use(*this, &t);
    Require(true);
    sqlite3_stmt* s = Statements(t, fields).update.s;
    if (s == nullptr)
        return; // no field to write
    sqlite3_reset(s);
    const int next = dbstore::BindSelected(s, 1, fields.Selected(), record);
    sqlite3_bind_int64(s, next, oid);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE)
        Fail(std::string("update of ") + t.name, rc, t.name);
    // The row hook marked a kept copy of the row old: the next load reads it again.
}

void ProDatabase::UpdateFieldsOfRecords(TableDesc& t, const dbFields& fields, const oid_t* ids,
                                        const void* const* records, size_t count)
{
    const Use use(*this, &t);
    Require(true);
    FieldStatements& fs = Statements(t, fields);
    const std::vector<dbstore::Column>& cols = fields.Selected().columns;
    if (fs.update.s == nullptr)
        return; // no field to write
    // Rows of one statement: as many as fit, of a few sizes (SQLite takes at most 32766
    // parameters), so that few statements are kept.
    const size_t most = std::max<size_t>(1, std::min<size_t>(64, 32766 / (cols.size() + 1)));
    for (size_t done = 0; done < count;) {
        size_t rows = most;
        while (rows > count - done)
            rows = rows / 4 > 0 ? rows / 4 : 1;
        if (rows == 1) {
            UpdateFields(t, ids[done], fields, records[done]);
            ++done;
            continue;
        }
        std::unique_ptr<Stmt>& kept = fs.updates[rows];
        if (!kept) {
            // WITH v(id, c0, ...) AS (VALUES (?, ?, ...), ...) UPDATE t SET a = v.c0, ... FROM v
            // WHERE t.rowid = v.id
            std::string names = "id", marks = "?", sets;
            for (size_t i = 0; i < cols.size(); ++i) {
                names += ", c" + std::to_string(i);
                marks += ", ?";
                sets += (i ? ", " : "") + Quote(cols[i].name) + " = v.c" + std::to_string(i);
            }
            std::string sql = "WITH v(" + names + ") AS (VALUES ";
            for (size_t r = 0; r < rows; ++r)
                sql += (r ? ", (" : "(") + marks + ")";
            sql += ") UPDATE " + Quote(t.name) + " SET " + sets + " FROM v WHERE " + Quote(t.name) + ".rowid = v.id";
            auto made = std::make_unique<Stmt>();
            made->s = Prepare(sql);
            kept = std::move(made);
        }
        sqlite3_stmt* s = kept->s;
        sqlite3_reset(s);
        int next = 1;
        for (size_t r = 0; r < rows; ++r) {
            sqlite3_bind_int64(s, next++, ids[done + r]);
            next = dbstore::BindSelected(s, next, fields.Selected(), records[done + r]);
        }
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE)
            Fail(std::string("update of ") + t.name, rc, t.name);
        done += rows;
    }
}

sqlite3_stmt* ProDatabase::StartStream(TableDesc& t, const dbQuery* query, const dbFields& fields)
{
    if (ProDatabase* r = RoutedReader())
        return r->StartStream(t, query, fields);
    const Use use(*this, t, query);
    Require(false);
    if (&fields.Table() != &t)
        throw dbException(dbException::QueryError,
                          std::string("fields of ") + fields.Table().name + " used on " + t.name);
    State(t);
    dbquery::Translation tr = Translate(t, query);
    sqlite3_stmt* s = Prepare(StreamSql(t, fields.Selected().columns, tr));
    BindAll(s, tr.binds);
    return s;
}

sqlite3_stmt* ProDatabase::StartStream(TableDesc& t, const dbQuery* query, const dbFields& fields, oid_t first,
                                       oid_t last)
{
    if (ProDatabase* r = RoutedReader())
        return r->StartStream(t, query, fields, first, last);
    const Use use(*this, t, query);
    Require(false);
    if (&fields.Table() != &t)
        throw dbException(dbException::QueryError,
                          std::string("fields of ") + fields.Table().name + " used on " + t.name);
    State(t);
    dbquery::Translation tr;
    if (!TranslateBetween(t, query, first, last, tr))
        return nullptr;
    sqlite3_stmt* s = Prepare(StreamSql(t, fields.Selected().columns, tr));
    BindAll(s, tr.binds);
    return s;
}

sqlite3_stmt* ProDatabase::StartStream(TableDesc& t, const dbQuery* query, oid_t first, oid_t last)
{
    if (ProDatabase* r = RoutedReader())
        return r->StartStream(t, query, first, last);
    const Use use(*this, t, query);
    Require(false);
    TableState& st = State(t);
    dbquery::Translation tr;
    if (!TranslateBetween(t, query, first, last, tr))
        return nullptr;
    sqlite3_stmt* s = Prepare(StreamSql(t, st.columns, tr));
    BindAll(s, tr.binds);
    return s;
}

bool ProDatabase::TranslateBetween(TableDesc& t, const dbQuery* query, oid_t first, oid_t last,
                                   dbquery::Translation& tr)
{
    tr = Translate(t, query);
    if (tr.orderBy != "t0.rowid")
        return false;
    // The range's two bounds follow the query's own parameters.
    const size_t from = tr.binds.size() + 1;
    tr.where = "(" + tr.where + ") AND t0.rowid BETWEEN ?" + std::to_string(from) + " AND ?" + std::to_string(from + 1);
    dbQueryValue bound;
    bound.type = dbQueryValue::Int;
    bound.i = int64_t(first);
    tr.binds.push_back(bound);
    bound.i = int64_t(last);
    tr.binds.push_back(bound);
    return true;
}

oid_t ProDatabase::StepStream(sqlite3_stmt* stream, TableDesc& t, const dbFields& fields, void* record)
{
    if (ProDatabase* r = RoutedReader())
        return r->StepStream(stream, t, fields, record);
    const Use use(*this, &t);
    Require(false);
    const int rc = sqlite3_step(stream);
    if (rc == SQLITE_DONE)
        return 0;
    if (rc != SQLITE_ROW)
        Fail("select from " + std::string(t.name), rc, t.name);
    const oid_t oid = oid_t(sqlite3_column_int64(stream, 0));
    try {
        dbstore::ReadSelected(stream, 1, fields.Selected(), record);
    } catch (const dbstore::BadValue& bad) {
        ValueFault(t, stream, oid, bad);
    }
    return oid;
}

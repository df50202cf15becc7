#include "DatabaseInterface/DatabaseCluster/POI/DbPOIStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>

#include "DatabaseInterface/ProDatabase/DbStorage.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "VyCommon/WorkerPool.h"

using dbmeta::FieldDesc;
using dbmeta::FieldList;
using dbmeta::Kind;

namespace {
DbPOIStore* g_installed = nullptr;

// Record layout: the fields in stored order; integers, booleans and references in their width
// (little-endian, as in memory), texts as a 32-bit length and their bytes, rectangles as four
// 32-bit corners, structures by their fields.
bool Packable(const FieldList& fields)
{
    for (const FieldDesc& f : fields) {
        if (f.type->kind == Kind::Array)
            return false;
        if (f.type->kind == Kind::Struct && !Packable(f.type->fields()))
            return false;
    }
    return true;
}

size_t Width(const dbmeta::TypeDesc* t)
{
    return t->kind == Kind::Bool ? sizeof(bool) : t->kind == Kind::Rectangle ? sizeof(dbRectangle) : size_t(t->width);
}

// Packs the fields into 'out', noting the offsets of the members at the addresses in 'watch' and
// their stored widths (the k-th address found sets at[k] and width[k]).
void Pack(const FieldList& fields, const void* cobj, std::string& out, const void* const* watch = nullptr,
          size_t* at = nullptr, size_t* width = nullptr, size_t count = 0)
{
    void* obj = const_cast<void*>(cobj); // the accessors are shared by reading and writing
    for (const FieldDesc& f : fields) {
        const void* m = f.access(obj);
        if (f.type->kind == Kind::Struct) {
            Pack(f.type->fields(), m, out, watch, at, width, count);
            continue;
        }
        for (size_t k = 0; k < count; ++k)
            if (m == watch[k] && f.type->kind != Kind::String) {
                at[k] = out.size();
                width[k] = Width(f.type);
            }
        switch (f.type->kind) {
        case Kind::String: {
            const std::string& s = *static_cast<const std::string*>(m);
            const uint32_t n = uint32_t(s.size());
            out.append(reinterpret_cast<const char*>(&n), sizeof n);
            out.append(s);
            break;
        }
        case Kind::Array:
            break; // refused by the constructor
        default:
            out.append(static_cast<const char*>(m), Width(f.type));
            break;
        }
    }
}

// A packed text at p: its bytes [text, text + n); false when the record ends before it does.
bool TakeText(const char*& p, const char* end, const char*& text, uint32_t& n)
{
    if (size_t(end - p) < sizeof n)
        return false;
    std::memcpy(&n, p, sizeof n);
    p += sizeof n;
    if (size_t(end - p) < n)
        return false;
    text = p;
    p += n;
    return true;
}

// Reads the fields from [p, end); false when the record is shorter than its fields.
bool Unpack(const FieldList& fields, const char*& p, const char* end, void* obj)
{
    for (const FieldDesc& f : fields) {
        void* m = f.access(obj);
        switch (f.type->kind) {
        case Kind::String: {
            const char* text = nullptr;
            uint32_t n = 0;
            if (!TakeText(p, end, text, n))
                return false;
            static_cast<std::string*>(m)->assign(text, n);
            break;
        }
        case Kind::Struct:
            if (!Unpack(f.type->fields(), p, end, m))
                return false;
            break;
        case Kind::Array:
            break;
        case Kind::Bool: {
            if (p == end)
                return false;
            *static_cast<bool*>(m) = *p++ != 0; // any other byte would not be a valid bool
            break;
        }
        default: {
            const size_t w = Width(f.type);
            if (size_t(end - p) < w)
                return false;
            std::memcpy(m, p, w);
            p += w;
            break;
        }
        }
    }
    return true;
}

constexpr size_t kWriteChunk = size_t(1) << 20;
constexpr size_t kReadChunk = size_t(1) << 20;
} // namespace

// Reads records of the file from a position on: its own buffer, pread only, so readers on any
// number of threads may share the file.
class DbPOIScratchFile::RangeReader {
public:
    enum Outcome { kRecord, kEnd, kError };
    explicit RangeReader(int fd, uint64_t from = 0, uint64_t limit = 0) : m_fd(fd), m_pos(from), m_limit(limit) {}
    void Seek(uint64_t pos) { m_pos = pos; }
    uint64_t Position() const { return m_pos; }
    // The bytes of the file that may be read: [0, limit); always the end of a record.
    void SetLimit(uint64_t limit) { m_limit = limit; }
    uint64_t Limit() const { return m_limit; }
    // The next record's bytes [begin, end) (valid until the next call); kEnd at the limit,
    // kError for a record cut by the limit or a failed read.
    Outcome Next(const char*& begin, const char*& end)
    {
        uint32_t length = 0;
        if (m_pos + sizeof length > m_limit)
            return m_pos == m_limit ? kEnd : kError;
        if (!Fill(sizeof length))
            return kError;
        std::memcpy(&length, &m_buf[m_pos - m_bufStart], sizeof length);
        if (!Fill(sizeof length + size_t(length)))
            return kError;
        begin = m_buf.data() + (m_pos - m_bufStart) + sizeof length;
        end = begin + length;
        m_pos += sizeof length + length;
        return kRecord;
    }

private:
    // Makes [m_pos, m_pos + n) available in m_buf.
    bool Fill(size_t n)
    {
        if (m_pos >= m_bufStart && m_pos + n <= m_bufStart + m_buf.size())
            return true;
        if (m_pos + n > m_limit)
            return false;
        m_buf.resize(size_t(std::min<uint64_t>(std::max(n, kReadChunk), m_limit - m_pos)));
        m_bufStart = m_pos;
        size_t got = 0;
        while (got < m_buf.size()) {
            ssize_t r = pread(m_fd, &m_buf[got], m_buf.size() - got, off_t(m_bufStart + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                m_buf.clear();
                return false;
            }
            got += size_t(r);
        }
        return true;
    }

    int m_fd;
    uint64_t m_pos;
    uint64_t m_limit;
    std::string m_buf; // bytes of the file from m_bufStart on
    uint64_t m_bufStart = 0;
};

DbPOIStore* DbPOIStore::Installed()
{
    return g_installed;
}

void DbPOIStore::Install(DbPOIStore* store)
{
    g_installed = store;
}

dbReference<DbPOI> StoreNewPOI(const DbPOI& poi, const DbPOIExtensionGeneric* extension, DbPOIPrepared* prepared)
{
    if (DbPOIStore* store = DbPOIStore::Installed())
        return dbReference<DbPOI>(store->Keep(poi, extension, prepared));
    return insert(poi);
}

void PrepareNewPOI(const DbPOI& poi, const DbPOIExtensionGeneric* extension, DbPOIPrepared& out)
{
    out.made = false;
    if (const DbPOIStore* store = DbPOIStore::Installed())
        store->Prepare(poi, extension, out);
}

oid_t NextPOIRowId(ProDatabase& db)
{
    sqlite3* handle = db.Handle();
    if (handle == nullptr)
        throw dbException(dbException::NotOpened, "database is not open");
    if (db.isReadOnly())
        throw dbException(dbException::ReadOnly, "database " + db.fileName() + " is opened read-only");
    const std::string sql = std::string("SELECT coalesce(max(rowid), 0) FROM \"") + DbPOI::DbTableName() + "\"";
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr);
    sqlite3_int64 last = 0;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            last = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW)
        throw dbException(dbException::SqlError, std::string("object ids of DbPOI: ") + sqlite3_errmsg(handle), rc);
    return oid_t(last + 1);
}

oid_t NextNewPOIId()
{
    if (const DbPOIStore* store = DbPOIStore::Installed())
        return store->NextId();
    ProDatabase* db = DbPOI::GetDatabase();
    if (db == nullptr)
        throw dbException(dbException::NotOpened, "no database for DbPOI");
    return NextPOIRowId(*db);
}

DbPOIScratchFile::DbPOIScratchFile(const std::string& folder)
{
    if (!Packable(DbPOI::DbFields()))
        throw dbException(dbException::SchemaMismatch, "DbPOI records cannot be kept in a scratch file");
    std::vector<std::string> folders;
    if (!folder.empty())
        folders.push_back(folder);
    const char* tmp = std::getenv("TMPDIR");
    folders.push_back(tmp && *tmp ? tmp : "/tmp");
    for (const std::string& f : folders) {
        std::string name = f + "/poi-scratch-XXXXXX";
        m_fd = mkstemp(name.data());
        if (m_fd >= 0) {
            unlink(name.c_str()); // nameless from now on: nothing is left behind
            break;
        }
    }
    if (m_fd < 0)
        throw dbException(dbException::SqlError,
                          std::string("no scratch file for POIs in ") + folders.front() + ": " + std::strerror(errno));
    m_out.reserve(kWriteChunk + 4096);
    m_pending.reserve(kWriteChunk + 4096);
    m_reader = std::make_unique<RangeReader>(m_fd);
}

DbPOIScratchFile::~DbPOIScratchFile()
{
    if (m_writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_writer.join(); // writes what was handed over before it stops
    }
    if (m_fd >= 0)
        close(m_fd);
}

bool DbPOIScratchFile::WriteAt(const std::string& bytes, uint64_t offset)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = pwrite(m_fd, p, left, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

void DbPOIScratchFile::WriterLoop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_hasPending || m_stop; });
        if (!m_hasPending)
            return;
        lock.unlock();
        const bool ok = WriteAt(m_pending, m_pendingAt);
        lock.lock();
        if (!ok)
            m_writeFailed = true;
        m_pending.clear();
        m_hasPending = false;
        m_wake.notify_all();
    }
}

bool DbPOIScratchFile::Flush()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait(lock, [this] { return !m_hasPending; });
    if (m_writeFailed)
        m_broken = true; // what was written of that chunk is not known
    if (m_broken)
        return false;
    if (m_out.empty())
        return true;
    if (!m_writer.joinable())
        m_writer = std::thread([this] { WriterLoop(); });
    // The writer takes the full buffer; its previous one, emptied, is filled next.
    m_pending.swap(m_out);
    m_pendingAt = m_written;
    m_written += m_pending.size();
    m_hasPending = true;
    m_wake.notify_all();
    return true;
}

bool DbPOIScratchFile::Drain()
{
    if (!Flush())
        return false;
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait(lock, [this] { return !m_hasPending; });
    if (m_writeFailed)
        m_broken = true;
    if (!m_broken)
        m_reader->SetLimit(m_written);
    return !m_broken;
}

bool DbPOIScratchFile::Append(const DbPOI& poi)
{
    if (m_broken)
        return false;
    const size_t start = m_out.size();
    const uint32_t placeholder = 0;
    m_out.append(reinterpret_cast<const char*>(&placeholder), sizeof placeholder);
    ::Pack(DbPOI::DbFields(), &poi, m_out);
    return Appended(start);
}

void DbPOIScratchFile::Pack(const DbPOI& poi, DbPOIPrepared& out)
{
    out.bytes.clear();
    const void* watch[2] = {&poi.m_countryCode, &poi.m_genericExtension};
    size_t at[2] = {std::string::npos, std::string::npos};
    size_t width[2] = {0, 0};
    ::Pack(DbPOI::DbFields(), &poi, out.bytes, watch, at, width, 2);
    // Only what is stored as it lies in memory, in full, can be patched later.
    out.made = at[0] != std::string::npos && width[0] == sizeof poi.m_countryCode && at[1] != std::string::npos &&
               width[1] == sizeof poi.m_genericExtension;
    out.countryAt = at[0];
    out.extensionAt = at[1];
}

void DbPOIScratchFile::Patch(const DbPOI& poi, DbPOIPrepared& packed)
{
    // Both are stored in full as they lie in memory (Pack made the record only then).
    if (!packed.made)
        return;
    std::memcpy(&packed.bytes[packed.countryAt], &poi.m_countryCode, sizeof poi.m_countryCode);
    std::memcpy(&packed.bytes[packed.extensionAt], &poi.m_genericExtension, sizeof poi.m_genericExtension);
}

bool DbPOIScratchFile::AppendPacked(const std::string& bytes)
{
    if (m_broken)
        return false;
    const size_t start = m_out.size();
    const uint32_t placeholder = 0;
    m_out.append(reinterpret_cast<const char*>(&placeholder), sizeof placeholder);
    m_out.append(bytes);
    return Appended(start);
}

bool DbPOIScratchFile::Appended(size_t start)
{
    const uint32_t length = uint32_t(m_out.size() - start - sizeof(uint32_t));
    std::memcpy(&m_out[start], &length, sizeof length);
    if (m_count % kSparse == 0)
        m_marks.push_back(m_written + start);
    if (m_out.size() >= kWriteChunk && !Flush())
        return false;
    ++m_count;
    return true;
}

void DbPOIScratchFile::Rewind()
{
    m_reader->Seek(0);
    m_failed = false;
}

bool DbPOIScratchFile::NextBytes(const char*& begin, const char*& end)
{
    if (m_broken) {
        m_failed = true;
        return false;
    }
    RangeReader::Outcome got = m_reader->Next(begin, end);
    if (got != RangeReader::kRecord && (m_reader->Limit() < m_written || !m_out.empty())) {
        // Records appended since the file was last read: write them out first.
        if (!Drain()) {
            m_failed = true;
            return false;
        }
        m_reader->SetLimit(m_written);
        got = m_reader->Next(begin, end);
    }
    if (got == RangeReader::kError)
        m_failed = true;
    return got == RangeReader::kRecord;
}

bool DbPOIScratchFile::Next(DbPOI& poi)
{
    const char* p = nullptr;
    const char* end = nullptr;
    if (!NextBytes(p, end))
        return false;
    if (!Unpack(DbPOI::DbFields(), p, end, &poi) || p != end) {
        m_failed = true;
        return false;
    }
    return true;
}

namespace {
// One column of the packed layout as the insert binds it.
struct Column {
    std::string name;
    Kind kind;            // Bool, Int1..Int8, Reference or String (a rectangle: four Int4 columns)
    bool cluster = false; // the POI's cluster reference: bound from the clustering instead
};

void Columns(const FieldList& fields, const std::string& prefix, void* obj, const void* cluster,
             std::vector<Column>& out)
{
    for (const FieldDesc& f : fields) {
        const std::string path = prefix + f.name;
        void* m = f.access(obj);
        switch (f.type->kind) {
        case Kind::Struct:
            Columns(f.type->fields(), path + ".", m, cluster, out);
            break;
        case Kind::Rectangle:
            for (const char* corner : {".lowX", ".lowY", ".highX", ".highY"})
                out.push_back(Column{path + corner, Kind::Int4, false});
            break;
        case Kind::Array:
            break;
        default:
            out.push_back(Column{path, f.type->kind, m == cluster});
            break;
        }
    }
}

// A packed value as the record layer binds it: integers signed in their width, booleans 0/1,
// references as their unsigned id or NULL, texts byte for byte.
// A packed integer of type T, bound as its signed value (references: as id, NULL for 0).
template <class T> bool BindInteger(sqlite3_stmt* stmt, int index, const char*& p, const char* end, bool reference)
{
    T v{};
    if (size_t(end - p) < sizeof v)
        return false;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    if (reference && v == 0)
        return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    return sqlite3_bind_int64(stmt, index, sqlite3_int64(v)) == SQLITE_OK;
}

static_assert(sizeof(bool) == 1, "a bool is packed as one byte");

bool BindPacked(sqlite3_stmt* stmt, int index, Kind kind, const char*& p, const char* end)
{
    switch (kind) {
    case Kind::Bool:
    case Kind::Int1:
        return BindInteger<int8_t>(stmt, index, p, end, false); // a packed bool is 0 or 1
    case Kind::Int2:
        return BindInteger<int16_t>(stmt, index, p, end, false);
    case Kind::Int4:
        return BindInteger<int32_t>(stmt, index, p, end, false);
    case Kind::Int8:
        return BindInteger<int64_t>(stmt, index, p, end, false);
    case Kind::Reference:
        return BindInteger<uint32_t>(stmt, index, p, end, true);
    case Kind::String: {
        const char* text = nullptr;
        uint32_t n = 0;
        return TakeText(p, end, text, n) && sqlite3_bind_text(stmt, index, text, int(n), SQLITE_STATIC) == SQLITE_OK;
    }
    default:
        return false;
    }
}
} // namespace

namespace {
// The columns of a DbPOI row in the scratch file's order, the cluster reference marked.
std::vector<Column> PoiColumns()
{
    DbPOI layout;
    std::vector<Column> columns;
    Columns(DbPOI::DbFields(), "", &layout, &layout.m_cluster, columns);
    return columns;
}

sqlite3_stmt* PrepareInsert(sqlite3* handle, const std::vector<Column>& columns)
{
    std::string sql = "INSERT INTO " + dbstore::Quote(DbPOI::DbTableName()) + " (rowid";
    std::string marks = "?";
    for (const Column& c : columns) {
        sql += ", " + dbstore::Quote(c.name);
        marks += ", ?";
    }
    sql += ") VALUES (" + marks + ")";
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql.c_str(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw dbException(dbException::SqlError, std::string("insert into DbPOI: ") + sqlite3_errmsg(handle), rc);
    }
    return stmt;
}

void Run(sqlite3* handle, const std::string& sql, const std::string& what)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string text = what + ": " + (err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        throw dbException(dbException::SqlError, text, rc);
    }
}

// Attaches the database file under alias (the program's own name); the path is bound, not
// written into the statement. false when SQLite refuses (e.g. no room for another attached
// database).
bool Attach(sqlite3* handle, const std::string& file, const std::string& alias)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, ("ATTACH DATABASE ?1 AS " + alias).c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(stmt, 1, file.c_str(), int(file.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// One integer a query answers (its first column of its first row); 'fallback' without a row.
sqlite3_int64 QueryInteger(sqlite3* handle, const std::string& sql, sqlite3_int64 fallback)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql.c_str(), int(sql.size()), &stmt, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return sqlite3_column_type(stmt, 0) == SQLITE_NULL ? fallback : sqlite3_column_int64(stmt, 0);
    if (rc == SQLITE_DONE)
        return fallback;
    throw dbException(dbException::SqlError, sql + ": " + sqlite3_errmsg(handle), rc);
}
} // namespace

void DbPOIScratchFile::InsertRange(sqlite3* handle, sqlite3_stmt* stmt, uint32_t begin, uint32_t end, oid_t firstId,
                                   const std::vector<uint32_t>& clusterOf) const
{
    static const std::vector<Column> columns = PoiColumns();
    auto what = [&](uint32_t k) { return "POI " + std::to_string(uint64_t(firstId) + k); }; // for errors only
    if (begin >= end)
        return;
    RangeReader reader(m_fd, m_marks[begin / kSparse], m_written);
    for (uint32_t k = begin - begin % kSparse; k < begin; ++k) {
        const char* p = nullptr;
        const char* e = nullptr;
        if (reader.Next(p, e) != RangeReader::kRecord)
            throw dbException(dbException::SqlError, what(begin) + " cannot be read back from its scratch file");
    }
    for (uint32_t k = begin; k < end; ++k) {
        const char* p = nullptr;
        const char* e = nullptr;
        if (reader.Next(p, e) != RangeReader::kRecord)
            throw dbException(dbException::SqlError, what(k) + " cannot be read back from its scratch file");
        sqlite3_bind_int64(stmt, 1, sqlite3_int64(firstId) + k);
        for (size_t i = 0; i < columns.size(); ++i) {
            const int index = int(i) + 2;
            bool ok = BindPacked(stmt, index, columns[i].kind, p, e);
            if (ok && columns[i].cluster) {
                const uint32_t cluster = k < clusterOf.size() ? clusterOf[k] : 0;
                ok = (cluster == 0 ? sqlite3_bind_null(stmt, index) : sqlite3_bind_int64(stmt, index, cluster)) ==
                     SQLITE_OK;
            }
            if (!ok)
                throw dbException(dbException::SqlError, what(k) + " is damaged in its scratch file");
        }
        if (p != e)
            throw dbException(dbException::SqlError, what(k) + " is damaged in its scratch file");
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            throw dbException(dbException::SqlError, "insert of " + what(k) + " into DbPOI: " + sqlite3_errmsg(handle),
                              rc);
    }
}

void DbPOIScratchFile::InsertAll(ProDatabase& db, oid_t firstId, const std::vector<uint32_t>& clusterOf)
{
    sqlite3* handle = WritableHandle(db);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(PrepareInsert(handle, PoiColumns()), sqlite3_finalize);
    if (m_count > 0 && (m_broken || !Drain()))
        throw dbException(dbException::SqlError,
                          "POI " + std::to_string(uint64_t(firstId)) + " cannot be read back from its scratch file");
    InsertRange(handle, stmt.get(), 0, m_count, firstId, clusterOf);
}

sqlite3* DbPOIScratchFile::WritableHandle(ProDatabase& db)
{
    sqlite3* handle = db.Handle();
    if (handle == nullptr)
        throw dbException(dbException::NotOpened, "database is not open");
    if (db.isReadOnly())
        throw dbException(dbException::ReadOnly, "database " + db.fileName() + " is opened read-only");
    return handle;
}

void DbPOIScratchFile::InsertAllInParts(ProDatabase& db, oid_t firstId, const std::vector<uint32_t>& clusterOf,
                                        WorkerPool& pool, uint32_t parts)
{
    sqlite3* handle = WritableHandle(db);
    const std::string table = dbstore::Quote(DbPOI::DbTableName());
    const std::string& file = db.fileName();
    parts = std::min({parts, kMaxParts, m_count / kSparse});
    // The rows are copied as they are, with the ids they were given: only into a table that ends
    // before them (else the row by row insert names the POI whose id is taken).
    if (parts < 2 || file.empty() || file == ":memory:" || m_broken || !Drain() ||
        QueryInteger(handle, "SELECT max(rowid) FROM " + table, 0) >= sqlite3_int64(firstId)) {
        InsertAll(db, firstId, clusterOf);
        return;
    }
    std::string create;
    {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(handle, "SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?1", -1,
                                    &stmt, nullptr);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(stmt, 1, DbPOI::DbTableName(), -1, SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW)
            throw dbException(dbException::SqlError, std::string("schema of DbPOI: ") + sqlite3_errmsg(handle), rc);
        create = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    const sqlite3_int64 pageSize = QueryInteger(handle, "PRAGMA main.page_size", 4096);

    // Every part is a database file of its own beside the cluster database, named while it is
    // made and copied, removed by name as soon as it is attached to the copy (or on any way out).
    struct Part {
        uint32_t begin = 0, end = 0;
        std::string name;
        std::future<void> built;
    };
    std::vector<Part> list(parts);
    struct Names {
        std::vector<Part>& list;
        ~Names()
        {
            for (Part& p : list)
                if (!p.name.empty())
                    unlink(p.name.c_str());
        }
    } names{list};
    for (uint32_t i = 0; i < parts; ++i) {
        Part& p = list[i];
        p.begin = uint32_t(uint64_t(m_count) * i / parts / kSparse * kSparse);
        p.end = i + 1 == parts ? m_count : uint32_t(uint64_t(m_count) * (i + 1) / parts / kSparse * kSparse);
        std::string name = file + ".rows-XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0)
            throw dbException(dbException::SqlError,
                              "no file for a part of the POI rows beside " + file + ": " + std::strerror(errno));
        close(fd);
        p.name = name;
    }
    // A part is built by whichever thread comes to it first.
    std::vector<std::atomic<bool>> claimed(parts);
    auto build = [&](uint32_t i) {
        if (claimed[i].exchange(true))
            return;
        const Part& p = list[i];
        sqlite3* part = nullptr;
        int rc = sqlite3_open_v2(p.name.c_str(), &part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(part, sqlite3_close);
        if (rc != SQLITE_OK)
            throw dbException(
                dbException::SqlError,
                "part of the POI rows " + p.name + ": " + (part ? sqlite3_errmsg(part) : sqlite3_errstr(rc)), rc);
        // A file only for the copy: no journal, no sync.
        Run(part,
            "PRAGMA page_size=" + std::to_string(pageSize) +
                "; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-1024; " + create + "; BEGIN",
            "part of the POI rows " + p.name);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(PrepareInsert(part, PoiColumns()), sqlite3_finalize);
        InsertRange(part, stmt.get(), p.begin, p.end, firstId, clusterOf);
        stmt.reset();
        Run(part, "COMMIT", "part of the POI rows " + p.name);
    };
    // Every part handed out is waited for on every way out: they use this frame.
    InFlightWait inFlight(list, [](Part& p) -> std::future<void>& { return p.built; });
    for (uint32_t i = 1; i < parts && pool.Threads() > 0; ++i)
        list[i].built = pool.Submit([&build, i] { build(i); });
    // Copied whole, part after part as each is ready (the next ones are built meanwhile): the
    // rows of a table of the same layout go over as they are stored. A part no worker has begun
    // is built here; the first failure in id order is the one reported.
    static std::atomic<unsigned> aliases{0};
    m_attachedTo = &db;
    for (uint32_t i = 0; i < parts; ++i) {
        Part& p = list[i];
        build(i);
        if (p.built.valid())
            p.built.get();
        const std::string alias = "qvf_poi_rows_" + std::to_string(aliases++);
        if (!Attach(handle, p.name, alias)) {
            // No room for another attached database (the connection's limit): the rest of the
            // records go in row by row.
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(PrepareInsert(handle, PoiColumns()),
                                                                       sqlite3_finalize);
            InsertRange(handle, stmt.get(), p.begin, m_count, firstId, clusterOf);
            break;
        }
        m_attached.push_back(alias);
        unlink(p.name.c_str()); // open now: the file goes with the connection
        p.name.clear();
        // Its pages are read once, in order: little cache.
        Run(handle, "PRAGMA " + alias + ".cache_size=-256", "cache of " + alias);
        Run(handle, "INSERT INTO main." + table + " SELECT * FROM " + alias + "." + table,
            "insert of POIs " + std::to_string(uint64_t(firstId) + p.begin) + " to " +
                std::to_string(uint64_t(firstId) + p.end - 1) + " into DbPOI");
    }
    const sqlite3_int64 last = QueryInteger(handle, "SELECT max(rowid) FROM main." + table, 0);
    if (last != sqlite3_int64(firstId) + m_count - 1)
        throw dbException(dbException::SqlError, "insert of POIs into DbPOI: the last row has id " +
                                                     std::to_string(last) + " instead of " +
                                                     std::to_string(uint64_t(firstId) + m_count - 1));
}

void DbPOIScratchFile::ReleaseParts()
{
    if (m_attachedTo == nullptr)
        return;
    if (m_attachedTo->isOpen())
        if (sqlite3* handle = m_attachedTo->Handle())
            for (const std::string& alias : m_attached)
                sqlite3_exec(handle, ("DETACH DATABASE " + alias).c_str(), nullptr, nullptr, nullptr);
    m_attached.clear();
    m_attachedTo = nullptr;
}

bool DbPOIScratchFile::Load(uint32_t index, DbPOI& poi)
{
    if (index >= m_count)
        return false;
    const uint64_t keep = m_reader->Position();
    m_reader->Seek(m_marks[index / kSparse]);
    bool ok = true;
    for (uint32_t i = index - index % kSparse; ok && i <= index; ++i)
        ok = Next(poi);
    m_reader->Seek(keep);
    return ok;
}

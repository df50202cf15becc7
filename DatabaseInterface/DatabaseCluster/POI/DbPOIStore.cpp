#include "DatabaseInterface/DatabaseCluster/POI/DbPOIStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DatabaseInterface/ProDatabase/DbStorage.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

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

void Pack(const FieldList& fields, const void* cobj, std::string& out)
{
    void* obj = const_cast<void*>(cobj); // the accessors are shared by reading and writing
    for (const FieldDesc& f : fields) {
        const void* m = f.access(obj);
        switch (f.type->kind) {
        case Kind::String: {
            const std::string& s = *static_cast<const std::string*>(m);
            const uint32_t n = uint32_t(s.size());
            out.append(reinterpret_cast<const char*>(&n), sizeof n);
            out.append(s);
            break;
        }
        case Kind::Struct:
            Pack(f.type->fields(), m, out);
            break;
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

DbPOIStore* DbPOIStore::Installed()
{
    return g_installed;
}

void DbPOIStore::Install(DbPOIStore* store)
{
    g_installed = store;
}

dbReference<DbPOI> StoreNewPOI(const DbPOI& poi, const DbPOIExtensionGeneric* extension)
{
    if (DbPOIStore* store = DbPOIStore::Installed())
        return dbReference<DbPOI>(store->Keep(poi, extension));
    return insert(poi);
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
    return !m_broken;
}

bool DbPOIScratchFile::Append(const DbPOI& poi)
{
    if (m_broken)
        return false;
    const size_t start = m_out.size();
    const uint32_t placeholder = 0;
    m_out.append(reinterpret_cast<const char*>(&placeholder), sizeof placeholder);
    Pack(DbPOI::DbFields(), &poi, m_out);
    const uint32_t length = uint32_t(m_out.size() - start - sizeof placeholder);
    std::memcpy(&m_out[start], &length, sizeof length);
    if (m_count % kSparse == 0)
        m_marks.push_back(m_written + start);
    if (m_out.size() >= kWriteChunk && !Flush())
        return false;
    ++m_count;
    return true;
}

bool DbPOIScratchFile::Fill(size_t n)
{
    if (m_pos >= m_inStart && m_pos + n <= m_inStart + m_in.size())
        return true;
    if (m_broken || !Drain()) {
        m_failed = true;
        return false;
    }
    if (m_pos + n > m_written)
        return false;
    m_in.resize(std::max(n, kReadChunk));
    m_inStart = m_pos;
    size_t got = 0;
    while (got < m_in.size() && m_inStart + got < m_written) {
        ssize_t r = pread(m_fd, &m_in[got], m_in.size() - got, off_t(m_inStart + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += size_t(r);
    }
    m_in.resize(got);
    if (got < n) {
        m_failed = true;
        return false;
    }
    return true;
}

void DbPOIScratchFile::Rewind()
{
    m_pos = 0;
    m_failed = false;
}

bool DbPOIScratchFile::NextBytes(const char*& begin, const char*& end)
{
    uint32_t length = 0;
    if (!Fill(sizeof length))
        return false;
    std::memcpy(&length, &m_in[m_pos - m_inStart], sizeof length);
    m_pos += sizeof length;
    if (!Fill(length)) {
        m_failed = true;
        return false;
    }
    begin = m_in.data() + (m_pos - m_inStart);
    end = begin + length;
    m_pos += length;
    return true;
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

void DbPOIScratchFile::InsertAll(ProDatabase& db, oid_t firstId, const std::vector<uint32_t>& clusterOf)
{
    sqlite3* handle = db.Handle();
    if (handle == nullptr)
        throw dbException(dbException::NotOpened, "database is not open");
    if (db.isReadOnly())
        throw dbException(dbException::ReadOnly, "database " + db.fileName() + " is opened read-only");
    DbPOI layout;
    std::vector<Column> columns;
    Columns(DbPOI::DbFields(), "", &layout, &layout.m_cluster, columns);
    std::string sql = "INSERT INTO " + dbstore::Quote(DbPOI::DbTableName()) + " (rowid";
    std::string marks = "?";
    for (const Column& c : columns) {
        sql += ", " + dbstore::Quote(c.name);
        marks += ", ?";
    }
    sql += ") VALUES (" + marks + ")";
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql.c_str(), int(sql.size()), &stmt, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    if (rc != SQLITE_OK)
        throw dbException(dbException::SqlError, std::string("insert into DbPOI: ") + sqlite3_errmsg(handle), rc);
    Rewind();
    for (uint32_t k = 0; k < m_count; ++k) {
        auto what = [&] { return "POI " + std::to_string(uint64_t(firstId) + k); }; // for errors only
        const char* p = nullptr;
        const char* end = nullptr;
        if (!NextBytes(p, end))
            throw dbException(dbException::SqlError, what() + " cannot be read back from its scratch file");
        sqlite3_bind_int64(stmt, 1, sqlite3_int64(firstId) + k);
        for (size_t i = 0; i < columns.size(); ++i) {
            const int index = int(i) + 2;
            bool ok = BindPacked(stmt, index, columns[i].kind, p, end);
            if (ok && columns[i].cluster) {
                const uint32_t cluster = k < clusterOf.size() ? clusterOf[k] : 0;
                ok = (cluster == 0 ? sqlite3_bind_null(stmt, index) : sqlite3_bind_int64(stmt, index, cluster)) ==
                     SQLITE_OK;
            }
            if (!ok)
                throw dbException(dbException::SqlError, what() + " is damaged in its scratch file");
        }
        if (p != end)
            throw dbException(dbException::SqlError, what() + " is damaged in its scratch file");
        rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            throw dbException(dbException::SqlError, "insert of " + what() + " into DbPOI: " + sqlite3_errmsg(handle),
                              rc);
    }
}

bool DbPOIScratchFile::Load(uint32_t index, DbPOI& poi)
{
    if (index >= m_count)
        return false;
    const uint64_t keep = m_pos;
    m_pos = m_marks[index / kSparse];
    bool ok = true;
    for (uint32_t i = index - index % kSparse; ok && i <= index; ++i)
        ok = Next(poi);
    m_pos = keep;
    return ok;
}

#include "Export/ExportRoutingGuidance/RoutingRowScan.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbLaneInfo.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/DbStorage.h"
#include "DatabaseInterface/ProDatabase/dbException.h"
#include "DatabaseInterface/ProDatabase/dbStatement.h"
#include "Export/Common/RowLength.h"

namespace {

// The stored fields of a record class but the named ones, in stored order.
template <class Record> dbmeta::FieldList FieldsBut(std::initializer_list<const char*> skipped)
{
    dbmeta::FieldList fields;
    for (const dbmeta::FieldDesc& f : Record::DbFields())
        if (std::none_of(skipped.begin(), skipped.end(), [&](const char* s) { return std::strcmp(s, f.name) == 0; }))
            fields.push_back(f);
    return fields;
}

// What the conversion reads of each table (see the header, invariant 1).
template <class Record> const dbmeta::FieldList& ReadFieldsOf();
template <> const dbmeta::FieldList& ReadFieldsOf<DbRoutingEdge>()
{
    static const dbmeta::FieldList f = FieldsBut<DbRoutingEdge>(
        {"m_layer", "m_rect", "m_isoCountryCode", "m_hasTMCInfo", "m_exportZone", "m_pedestrians"});
    return f;
}
template <> const dbmeta::FieldList& ReadFieldsOf<DbRoutingNode>()
{
    static const dbmeta::FieldList f =
        FieldsBut<DbRoutingNode>({"m_penaltyConnectionMatrix", "m_translatedNodes", "m_sourceId", "m_sourceType",
                                  "m_internalLineFeatureList"});
    return f;
}
template <> const dbmeta::FieldList& ReadFieldsOf<DbGuidanceEdge>()
{
    static const dbmeta::FieldList f = FieldsBut<DbGuidanceEdge>({"m_lineFeatureList"});
    return f;
}
template <> const dbmeta::FieldList& ReadFieldsOf<DbLaneInfo>()
{
    return DbLaneInfo::DbFields();
}

// Memory for the first bytes of every part of a table, asked of the system in one piece that may
// be backed by huge pages: touched for the first time page by page, fresh memory costs more than
// the scan that fills it. Empty when the system refuses it (the parts then take memory of their
// own).
class PartRegion {
public:
    static constexpr size_t kHugePage = size_t(2) << 20;

    PartRegion() = default;
    explicit PartRegion(size_t bytes)
    {
        if (bytes == 0)
            return;
        const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return;
        madvise(p, size, MADV_HUGEPAGE); // only advice: without it the pages come one by one
        m_base = static_cast<uint8_t*>(p);
        m_size = size;
    }
    ~PartRegion()
    {
        if (m_base != nullptr)
            munmap(m_base, m_size);
    }
    PartRegion(const PartRegion&) = delete;
    PartRegion& operator=(const PartRegion&) = delete;
    PartRegion(PartRegion&& o) noexcept : m_base(o.m_base), m_size(o.m_size) { o.m_base = nullptr; }
    PartRegion& operator=(PartRegion&& o) noexcept
    {
        std::swap(m_base, o.m_base);
        std::swap(m_size, o.m_size);
        return *this;
    }
    // The bytes from pos, null when the region does not hold pos + n of them.
    uint8_t* At(size_t pos, size_t n) const { return m_base != nullptr && pos + n <= m_size ? m_base + pos : nullptr; }

private:
    uint8_t* m_base = nullptr;
    size_t m_size = 0;
};

// The bytes kept for one part: appended without being cleared first, grown in large steps; they
// start in a slice of the table's region when there is one.
class PartBytes {
public:
    // Starts empty in the given memory (kept by its region).
    void UseSlice(uint8_t* slice, size_t capacity)
    {
        m_owned.reset();
        m_data = slice;
        m_size = 0;
        m_capacity = capacity;
    }
    void Reserve(size_t n)
    {
        if (n <= m_capacity)
            return;
        std::unique_ptr<uint8_t[]> grown(new uint8_t[n]);
        if (m_size > 0)
            std::memcpy(grown.get(), m_data, m_size);
        m_owned = std::move(grown);
        m_data = m_owned.get();
        m_capacity = n;
    }
    uint8_t* Room(size_t n)
    {
        if (m_size + n > m_capacity)
            Reserve(std::max(m_capacity + m_capacity / 2, m_size + n + 4096));
        uint8_t* p = m_data + m_size;
        m_size += n;
        return p;
    }
    void Put(const void* bytes, size_t n) { std::memcpy(Room(n), bytes, n); }
    void PutLength(size_t n)
    {
        rowlength::Put(n, [this](uint8_t b) { *Room(1) = b; });
    }
    size_t Size() const { return m_size; }
    size_t Capacity() const { return m_capacity; }
    const uint8_t* At(size_t pos) const { return m_data + pos; }

private:
    std::unique_ptr<uint8_t[]> m_owned; // null while the bytes are in a region's slice
    uint8_t* m_data = nullptr;
    size_t m_size = 0, m_capacity = 0;
};

// The compact form of the read fields of a record: integers, booleans and references in their
// own width, texts and arrays with a base-128 length first, structures field by field.
void PackFields(const dbmeta::FieldList& fields, const void* obj, PartBytes& out);
void UnpackFields(const dbmeta::FieldList& fields, void* obj, const uint8_t*& p);

void Pack(const dbmeta::TypeDesc* t, const void* v, PartBytes& out)
{
    switch (t->kind) {
    case dbmeta::Kind::Bool:
    case dbmeta::Kind::Int1:
    case dbmeta::Kind::Int2:
    case dbmeta::Kind::Int4:
    case dbmeta::Kind::Int8:
    case dbmeta::Kind::Reference:
        out.Put(v, size_t(t->width));
        break;
    case dbmeta::Kind::String: {
        const std::string& text = *static_cast<const std::string*>(v);
        out.PutLength(text.size());
        out.Put(text.data(), text.size());
        break;
    }
    case dbmeta::Kind::Rectangle: {
        out.Put(static_cast<const dbRectangle*>(v)->boundary, sizeof(dbRectangle::boundary));
        break;
    }
    case dbmeta::Kind::Struct:
        PackFields(t->fields(), v, out);
        break;
    case dbmeta::Kind::Array: {
        const size_t n = t->arraySize(v);
        out.PutLength(n);
        for (size_t i = 0; i < n; ++i)
            Pack(t->element, t->arrayAt(const_cast<void*>(v), i), out);
        break;
    }
    }
}

void Unpack(const dbmeta::TypeDesc* t, void* v, const uint8_t*& p)
{
    switch (t->kind) {
    case dbmeta::Kind::Bool:
    case dbmeta::Kind::Int1:
    case dbmeta::Kind::Int2:
    case dbmeta::Kind::Int4:
    case dbmeta::Kind::Int8:
    case dbmeta::Kind::Reference:
        std::memcpy(v, p, size_t(t->width));
        p += t->width;
        break;
    case dbmeta::Kind::String: {
        const size_t n = rowlength::Get(p);
        static_cast<std::string*>(v)->assign(reinterpret_cast<const char*>(p), n);
        p += n;
        break;
    }
    case dbmeta::Kind::Rectangle:
        std::memcpy(static_cast<dbRectangle*>(v)->boundary, p, sizeof(dbRectangle::boundary));
        p += sizeof(dbRectangle::boundary);
        break;
    case dbmeta::Kind::Struct:
        UnpackFields(t->fields(), v, p);
        break;
    case dbmeta::Kind::Array: {
        const size_t n = rowlength::Get(p);
        t->arrayResize(v, n);
        for (size_t i = 0; i < n; ++i)
            Unpack(t->element, t->arrayAt(v, i), p);
        break;
    }
    }
}

void PackFields(const dbmeta::FieldList& fields, const void* obj, PartBytes& out)
{
    for (const dbmeta::FieldDesc& f : fields)
        Pack(f.type, f.access(const_cast<void*>(obj)), out);
}

void UnpackFields(const dbmeta::FieldList& fields, void* obj, const uint8_t*& p)
{
    for (const dbmeta::FieldDesc& f : fields)
        Unpack(f.type, f.access(obj), p);
}

} // namespace

// ---------------------------------------------------------------------------------------------
template <class Record> struct ScannedRows {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Bytes a part readies per id at first (most compact rows take fewer).
    static constexpr size_t kRowBytes = 64;
    // Ids 1 + k * kPartRows .. (k + 1) * kPartRows in chunk k, filled by the scan of its part:
    // the compact form of each row found, at its offset.
    struct Chunk {
        PartBytes bytes;
        std::vector<uint32_t> offset; // kNone: no row of that id
    };
    std::vector<Chunk> chunks;
    PartRegion region; // the first kSliceBytes of chunk k at k * kSliceBytes
    uint32_t largest = 0;
    bool prepared = false;
    static constexpr size_t kSliceBytes = size_t(RoutingRowScan::kPartRows) * kRowBytes;

    void Ready(uint32_t largestId)
    {
        largest = largestId;
        chunks.clear();
        chunks.resize((uint64_t(largestId) + RoutingRowScan::kPartRows - 1) / RoutingRowScan::kPartRows);
        region = PartRegion(chunks.size() * kSliceBytes);
        prepared = true;
    }
    RoutingRowScan::Answer Read(oid_t id, Record& record) const
    {
        if (!prepared)
            return RoutingRowScan::kAsk;
        if (id == 0 || id > largest)
            return RoutingRowScan::kMissing;
        const Chunk& c = chunks[(id - 1) / RoutingRowScan::kPartRows];
        const size_t at = (id - 1) % RoutingRowScan::kPartRows;
        if (at >= c.offset.size() || c.offset[at] == kNone)
            return RoutingRowScan::kMissing;
        const uint8_t* p = c.bytes.At(c.offset[at]);
        UnpackFields(ReadFieldsOf<Record>(), &record, p);
        return RoutingRowScan::kFound;
    }

    void Scan(sqlite3* db, uint32_t first, uint32_t last)
    {
        if (first == 0 || first > last || last > largest || (first - 1) % RoutingRowScan::kPartRows != 0)
            throw dbException(dbException::SqlError, std::string("scan of ") + Record::DbTableName() + ": bad part");
        const size_t k = (first - 1) / RoutingRowScan::kPartRows;
        Chunk& chunk = chunks[k];
        chunk.offset.assign(size_t(last - first) + 1, kNone);
        chunk.bytes = PartBytes();
        if (uint8_t* slice = region.At(k * kSliceBytes, kSliceBytes))
            chunk.bytes.UseSlice(slice, kSliceBytes);
        else
            chunk.bytes.Reserve(size_t(last - first + 1) * kRowBytes);
        const dbmeta::FieldList& fields = ReadFieldsOf<Record>();
        std::vector<dbstore::Column> columns;
        dbstore::Flatten(fields, "", columns);
        std::string sql = "SELECT rowid";
        for (const dbstore::Column& c : columns)
            sql += ", " + dbstore::Quote(c.name);
        sql += " FROM " + dbstore::Quote(Record::DbTableName()) + " WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid";
        dbStatement scan(db, sql, Record::DbTableName());
        scan.Bind(1, first);
        scan.Bind(2, last);
        // One record decoded again and again: its arrays keep their memory from row to row.
        Record row;
        PartBytes& out = chunk.bytes;
        while (scan.Step()) {
            const int64_t id = scan.Int(0);
            if (id < first || id > last)
                continue;
            dbstore::ReadFields(scan.Get(), 1, fields, &row);
            if (out.Size() >= kNone)
                throw dbException(dbException::SqlError, std::string("scan of ") + Record::DbTableName() +
                                                             ": more bytes than a part can index");
            chunk.offset[size_t(id - first)] = uint32_t(out.Size());
            PackFields(fields, &row, out);
        }
    }
    uint64_t Found() const
    {
        uint64_t n = 0;
        for (const Chunk& c : chunks)
            n += uint64_t(std::count_if(c.offset.begin(), c.offset.end(), [](uint32_t o) { return o != kNone; }));
        return n;
    }
    uint64_t Bytes() const
    {
        uint64_t n = 0;
        for (const Chunk& c : chunks)
            n += c.bytes.Capacity() + c.offset.capacity() * sizeof(uint32_t);
        return n;
    }
};

struct RoutingRowScan::Stores {
    ScannedRows<DbRoutingEdge> edges;
    ScannedRows<DbRoutingNode> nodes;
    ScannedRows<DbGuidanceEdge> guidance;
    ScannedRows<DbLaneInfo> lanes;
};

RoutingRowScan::RoutingRowScan() : m_stores(std::make_unique<Stores>()) {}
RoutingRowScan::~RoutingRowScan() = default;

bool RoutingRowScan::Prepare(sqlite3* db, uint64_t maxRows)
{
    m_stores = std::make_unique<Stores>();
    m_complete = false;
    auto largest = [db](const char* table) {
        dbStatement s(db, "SELECT max(rowid) FROM " + dbstore::Quote(table), table);
        return s.Step() ? uint32_t(std::max<int64_t>(0, s.Int(0))) : 0u;
    };
    const uint32_t counts[kTables] = {largest(DbRoutingEdge::DbTableName()), largest(DbRoutingNode::DbTableName()),
                                      largest(DbGuidanceEdge::DbTableName()), largest(DbLaneInfo::DbTableName())};
    uint64_t total = 0;
    for (uint32_t n : counts)
        total += n;
    if (total > maxRows)
        return false;
    m_stores->edges.Ready(counts[kEdges]);
    m_stores->nodes.Ready(counts[kNodes]);
    m_stores->guidance.Ready(counts[kGuidance]);
    m_stores->lanes.Ready(counts[kLanes]);
    return true;
}

std::vector<RoutingRowScan::Part> RoutingRowScan::Parts() const
{
    std::vector<Part> parts;
    const uint32_t largest[kTables] = {m_stores->edges.largest, m_stores->nodes.largest, m_stores->guidance.largest,
                                       m_stores->lanes.largest};
    for (int t = 0; t < kTables; ++t)
        for (uint64_t first = 1; first <= largest[t]; first += kPartRows)
            parts.push_back(Part{Table(t), uint32_t(first),
                                 uint32_t(std::min<uint64_t>(largest[t], first + kPartRows - 1))});
    return parts;
}

void RoutingRowScan::Scan(sqlite3* db, const Part& part)
{
    switch (part.table) {
    case kEdges:
        m_stores->edges.Scan(db, part.first, part.last);
        break;
    case kNodes:
        m_stores->nodes.Scan(db, part.first, part.last);
        break;
    case kGuidance:
        m_stores->guidance.Scan(db, part.first, part.last);
        break;
    case kLanes:
        m_stores->lanes.Scan(db, part.first, part.last);
        break;
    case kTables:
        break;
    }
}

RoutingRowScan::Answer RoutingRowScan::Read(oid_t id, DbRoutingEdge& record) const
{
    return m_complete ? m_stores->edges.Read(id, record) : kAsk;
}
RoutingRowScan::Answer RoutingRowScan::Read(oid_t id, DbRoutingNode& record) const
{
    return m_complete ? m_stores->nodes.Read(id, record) : kAsk;
}
RoutingRowScan::Answer RoutingRowScan::Read(oid_t id, DbGuidanceEdge& record) const
{
    return m_complete ? m_stores->guidance.Read(id, record) : kAsk;
}
RoutingRowScan::Answer RoutingRowScan::Read(oid_t id, DbLaneInfo& record) const
{
    return m_complete ? m_stores->lanes.Read(id, record) : kAsk;
}

uint64_t RoutingRowScan::KeptBytes() const
{
    return m_stores->edges.Bytes() + m_stores->nodes.Bytes() + m_stores->guidance.Bytes() + m_stores->lanes.Bytes();
}

uint64_t RoutingRowScan::RowsFound() const
{
    return m_stores->edges.Found() + m_stores->nodes.Found() + m_stores->guidance.Found() + m_stores->lanes.Found();
}

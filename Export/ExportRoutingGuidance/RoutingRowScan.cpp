#include "Export/ExportRoutingGuidance/RoutingRowScan.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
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

// Memory for the kept rows, in blocks. The thread that readies the scan sets blocks aside for
// the expected rows: the C library hands it memory the run used before and freed where it has
// some, and memory touched for the first time costs more than the scan that fills it (each
// page is zeroed, on this kind of machine slowly). The scanning threads take them as their
// parts grow; a part that finds none left takes memory of its own.
class BlockPool {
public:
    static constexpr size_t kBlockBytes = size_t(32) << 10;

    // Sets 'count' blocks aside (before the scans start).
    void Reserve(size_t count)
    {
        m_blocks.clear();
        m_blocks.reserve(count);
        for (size_t i = 0; i < count; ++i)
            m_blocks.emplace_back(new uint8_t[kBlockBytes]);
        m_next.store(0);
    }
    // A block set aside, null when none is left. Any thread.
    uint8_t* Take()
    {
        const size_t k = m_next.fetch_add(1);
        return k < m_blocks.size() ? m_blocks[k].get() : nullptr;
    }
    // Gives back the blocks no part took (after the scans).
    void ReleaseUntaken()
    {
        const size_t taken = std::min(m_next.load(), m_blocks.size());
        m_blocks.resize(taken);
    }
    size_t Bytes() const { return m_blocks.size() * kBlockBytes; }

private:
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    std::atomic<size_t> m_next{0};
};

// Bytes of one row while it is packed: appended without being cleared first, grown in large steps.
class RowBytes {
public:
    void Clear() { m_size = 0; }
    uint8_t* Room(size_t n)
    {
        if (m_size + n > m_capacity) {
            const size_t capacity = std::max(m_capacity + m_capacity / 2, m_size + n + 4096);
            std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
            if (m_size > 0)
                std::memcpy(grown.get(), m_data.get(), m_size);
            m_data = std::move(grown);
            m_capacity = capacity;
        }
        uint8_t* p = m_data.get() + m_size;
        m_size += n;
        return p;
    }
    void Put(const void* bytes, size_t n) { std::memcpy(Room(n), bytes, n); }
    void PutLength(size_t n)
    {
        rowlength::Put(n, [this](uint8_t b) { *Room(1) = b; });
    }
    size_t Size() const { return m_size; }
    const uint8_t* Data() const { return m_data.get(); }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0, m_capacity = 0;
};

// The rows kept for one part, one after the other in blocks (of the pool, or of its own when
// the pool has none left); a row never spans two blocks, and one larger than a block gets a
// block of its own size. A row is found by its position: block number << 16 | offset there.
class PartRows {
public:
    static constexpr uint32_t kMaxBlocks = 0xFFFF;

    void Clear()
    {
        m_blocks.clear();
        m_own.clear();
        m_used = m_capacity = m_bytes = 0;
    }
    // Keeps a row; its position. Throws dbException when the part cannot index more.
    uint32_t Add(const uint8_t* row, size_t n, BlockPool& pool, const char* table)
    {
        if (m_blocks.empty() || m_used + n > m_capacity) {
            if (m_blocks.size() >= kMaxBlocks)
                throw dbException(dbException::SqlError,
                                  std::string("scan of ") + table + ": more bytes than a part can index");
            uint8_t* block = n <= BlockPool::kBlockBytes ? pool.Take() : nullptr;
            const size_t capacity = std::max(n, BlockPool::kBlockBytes);
            if (block == nullptr) {
                m_own.emplace_back(new uint8_t[capacity]);
                block = m_own.back().get();
            }
            m_blocks.push_back(block);
            m_used = 0;
            m_capacity = capacity;
            m_bytes += capacity;
        }
        const uint32_t pos = uint32_t(m_blocks.size() - 1) << 16 | uint32_t(m_used);
        if (n > 0)
            std::memcpy(m_blocks.back() + m_used, row, n);
        m_used += n;
        return pos;
    }
    const uint8_t* At(uint32_t pos) const { return m_blocks[pos >> 16] + (pos & 0xFFFF); }
    // Bytes of the blocks the part took.
    size_t Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t*> m_blocks;
    std::vector<std::unique_ptr<uint8_t[]>> m_own; // blocks not of the pool
    size_t m_used = 0, m_capacity = 0;             // of the last block
    size_t m_bytes = 0;
};

// The compact form of the read fields of a record: integers and references in their own width,
// texts and arrays with a base-128 length first, structures field by field (as Pack and Unpack
// write and read it); the plans below keep booleans that follow each other as bits of one byte.
void PackFields(const dbmeta::FieldList& fields, const void* obj, RowBytes& out);
void UnpackFields(const dbmeta::FieldList& fields, void* obj, const uint8_t*& p);

void Pack(const dbmeta::TypeDesc* t, const void* v, RowBytes& out)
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

void PackFields(const dbmeta::FieldList& fields, const void* obj, RowBytes& out)
{
    for (const dbmeta::FieldDesc& f : fields)
        Pack(f.type, f.access(const_cast<void*>(obj)), out);
}

void UnpackFields(const dbmeta::FieldList& fields, void* obj, const uint8_t*& p)
{
    for (const dbmeta::FieldDesc& f : fields)
        Unpack(f.type, f.access(obj), p);
}

// A field list laid out for one class: each field's kind and place in the object, so that a row
// is packed and unpacked by walking a flat list (the same compact form as Pack and Unpack give)
// instead of calling each field's accessor and each integer's copy by its width.
struct FieldStep;
using FieldPlan = std::vector<FieldStep>;
struct FieldStep {
    dbmeta::Kind kind = dbmeta::Kind::Bool;
    size_t offset = 0; // of the field in its object
    const dbmeta::TypeDesc* type = nullptr;
    FieldPlan nested;        // a structure's fields; for an array, its structure elements' fields
    bool contiguous = false; // an array whose elements lie in memory as in the compact form
    size_t elementBytes = 0; // of a contiguous array's elements
    // Up to eight booleans that follow each other in the field list, kept as the bits of one
    // byte (the first field the lowest bit); 'offset' is unused then.
    std::vector<size_t> bits;
};

bool IsInteger(const dbmeta::TypeDesc* t)
{
    switch (t->kind) {
    case dbmeta::Kind::Bool:
    case dbmeta::Kind::Int1:
    case dbmeta::Kind::Int2:
    case dbmeta::Kind::Int4:
    case dbmeta::Kind::Int8:
    case dbmeta::Kind::Reference:
        return true;
    default:
        return false;
    }
}

// The plan of the fields of the object 'sample' (its arrays are resized to look at their
// elements and emptied again).
FieldPlan MakePlan(const dbmeta::FieldList& fields, void* sample)
{
    FieldPlan plan;
    for (const dbmeta::FieldDesc& f : fields) {
        FieldStep step;
        step.kind = f.type->kind;
        step.type = f.type;
        void* member = f.access(sample);
        step.offset = size_t(static_cast<uint8_t*>(member) - static_cast<uint8_t*>(sample));
        if (step.kind == dbmeta::Kind::Struct) {
            step.nested = MakePlan(f.type->fields(), member);
        } else if (step.kind == dbmeta::Kind::Array) {
            const dbmeta::TypeDesc* e = f.type->element;
            f.type->arrayResize(member, 2);
            uint8_t* first = static_cast<uint8_t*>(f.type->arrayAt(member, 0));
            uint8_t* second = static_cast<uint8_t*>(f.type->arrayAt(member, 1));
            const size_t stride = size_t(second - first);
            if (IsInteger(e)) {
                step.contiguous = stride == size_t(e->width);
                step.elementBytes = stride;
            } else if (e->kind == dbmeta::Kind::Struct) {
                step.nested = MakePlan(e->fields(), first);
                // A structure of integers only, one after the other without gaps, lies in memory
                // as it is packed (coordinates, for one).
                size_t end = 0;
                bool flat = true;
                for (const FieldStep& n : step.nested) {
                    flat = flat && n.bits.empty() && IsInteger(n.type) && n.offset == end;
                    end += size_t(n.type->width);
                }
                if (flat && end == stride && stride > 0) {
                    step.contiguous = true;
                    step.elementBytes = stride;
                }
            }
            f.type->arrayResize(member, 0);
        }
        if (step.kind == dbmeta::Kind::Bool) {
            // Joins the booleans before it while their byte has room.
            if (!plan.empty() && !plan.back().bits.empty() && plan.back().bits.size() < 8) {
                plan.back().bits.push_back(step.offset);
                continue;
            }
            step.bits.push_back(step.offset);
        }
        plan.push_back(std::move(step));
    }
    return plan;
}

void PackPlan(const FieldPlan& plan, const uint8_t* obj, RowBytes& out)
{
    for (const FieldStep& s : plan) {
        if (!s.bits.empty()) {
            uint8_t byte = 0;
            for (size_t i = 0; i < s.bits.size(); ++i)
                byte = uint8_t(byte | ((obj[s.bits[i]] != 0 ? 1u : 0u) << i));
            *out.Room(1) = byte;
            continue;
        }
        const uint8_t* v = obj + s.offset;
        switch (s.kind) {
        case dbmeta::Kind::Bool:
        case dbmeta::Kind::Int1:
            *out.Room(1) = *v;
            break;
        case dbmeta::Kind::Int2:
            std::memcpy(out.Room(2), v, 2);
            break;
        case dbmeta::Kind::Int4:
        case dbmeta::Kind::Reference:
            std::memcpy(out.Room(4), v, 4);
            break;
        case dbmeta::Kind::Int8:
            std::memcpy(out.Room(8), v, 8);
            break;
        case dbmeta::Kind::Struct:
            PackPlan(s.nested, v, out);
            break;
        case dbmeta::Kind::Array: {
            if (!s.contiguous && s.nested.empty()) {
                Pack(s.type, v, out);
                break;
            }
            void* a = const_cast<uint8_t*>(v);
            const size_t n = s.type->arraySize(a);
            out.PutLength(n);
            if (n == 0)
                break;
            if (s.contiguous)
                out.Put(s.type->arrayAt(a, 0), n * s.elementBytes);
            else
                for (size_t i = 0; i < n; ++i)
                    PackPlan(s.nested, static_cast<const uint8_t*>(s.type->arrayAt(a, i)), out);
            break;
        }
        default:
            Pack(s.type, v, out);
            break;
        }
    }
}

void UnpackPlan(const FieldPlan& plan, uint8_t* obj, const uint8_t*& p)
{
    for (const FieldStep& s : plan) {
        if (!s.bits.empty()) {
            const uint8_t byte = *p++;
            for (size_t i = 0; i < s.bits.size(); ++i)
                *reinterpret_cast<bool*>(obj + s.bits[i]) = ((byte >> i) & 1u) != 0;
            continue;
        }
        uint8_t* v = obj + s.offset;
        switch (s.kind) {
        case dbmeta::Kind::Bool:
        case dbmeta::Kind::Int1:
            *v = *p++;
            break;
        case dbmeta::Kind::Int2:
            std::memcpy(v, p, 2);
            p += 2;
            break;
        case dbmeta::Kind::Int4:
        case dbmeta::Kind::Reference:
            std::memcpy(v, p, 4);
            p += 4;
            break;
        case dbmeta::Kind::Int8:
            std::memcpy(v, p, 8);
            p += 8;
            break;
        case dbmeta::Kind::Struct:
            UnpackPlan(s.nested, v, p);
            break;
        case dbmeta::Kind::Array: {
            if (!s.contiguous && s.nested.empty()) {
                Unpack(s.type, v, p);
                break;
            }
            const size_t n = rowlength::Get(p);
            s.type->arrayResize(v, n);
            if (n == 0)
                break;
            if (s.contiguous) {
                const size_t bytes = n * s.elementBytes;
                std::memcpy(s.type->arrayAt(v, 0), p, bytes);
                p += bytes;
            } else {
                for (size_t i = 0; i < n; ++i)
                    UnpackPlan(s.nested, static_cast<uint8_t*>(s.type->arrayAt(v, i)), p);
            }
            break;
        }
        default:
            Unpack(s.type, v, p);
            break;
        }
    }
}

template <class Record> const dbstore::Layout& ReadLayoutOf()
{
    static const dbstore::Layout layout = [] {
        // The read fields as the database layer's flat column layout (what ReadFields reads,
        // without its recursion and accessor calls); empty when a member lies outside the record.
        dbstore::Layout l;
        Record sample;
        dbstore::MakeLayout(ReadFieldsOf<Record>(), &sample, sizeof(Record), l);
        return l;
    }();
    return layout;
}

// The plan of the fields the conversion reads of a record class.
template <class Record> const FieldPlan& ReadPlanOf()
{
    static const FieldPlan plan = [] {
        Record sample;
        return MakePlan(ReadFieldsOf<Record>(), &sample);
    }();
    return plan;
}

} // namespace

// ---------------------------------------------------------------------------------------------
template <class Record> struct ScannedRows {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Ids 1 + k * kPartRows .. (k + 1) * kPartRows in chunk k, filled by the scan of its part:
    // the compact form of each row found, at its position.
    struct Chunk {
        PartRows rows;
        std::vector<uint32_t> position; // kNone: no row of that id
    };
    std::vector<Chunk> chunks;
    uint32_t largest = 0;
    bool prepared = false;

    void Ready(uint32_t largestId)
    {
        largest = largestId;
        chunks.clear();
        chunks.resize((uint64_t(largestId) + RoutingRowScan::kPartRows - 1) / RoutingRowScan::kPartRows);
        // The position lists, from the readying thread's memory like the pool's blocks.
        for (size_t k = 0; k < chunks.size(); ++k)
            chunks[k].position.reserve(
                std::min<uint64_t>(RoutingRowScan::kPartRows, uint64_t(largestId) - k * RoutingRowScan::kPartRows));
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
        if (at >= c.position.size() || c.position[at] == kNone)
            return RoutingRowScan::kMissing;
        const uint8_t* p = c.rows.At(c.position[at]);
        UnpackPlan(ReadPlanOf<Record>(), reinterpret_cast<uint8_t*>(&record), p);
        return RoutingRowScan::kFound;
    }

    // 'statement': the scan's prepared statement on db, made at the first part and kept.
    void Scan(sqlite3* db, uint32_t first, uint32_t last, BlockPool& pool, std::unique_ptr<dbStatement>& statement)
    {
        if (first == 0 || first > last || last > largest || (first - 1) % RoutingRowScan::kPartRows != 0)
            throw dbException(dbException::SqlError, std::string("scan of ") + Record::DbTableName() + ": bad part");
        Chunk& chunk = chunks[(first - 1) / RoutingRowScan::kPartRows];
        chunk.position.assign(size_t(last - first) + 1, kNone);
        chunk.rows.Clear();
        const dbmeta::FieldList& fields = ReadFieldsOf<Record>();
        const FieldPlan& plan = ReadPlanOf<Record>();
        const dbstore::Layout& layout = ReadLayoutOf<Record>();
        if (!statement) {
            std::vector<dbstore::Column> columns;
            dbstore::Flatten(fields, "", columns);
            std::string sql = "SELECT rowid";
            for (const dbstore::Column& c : columns)
                sql += ", " + dbstore::Quote(c.name);
            sql += " FROM " + dbstore::Quote(Record::DbTableName()) + " WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid";
            statement = std::make_unique<dbStatement>(db, sql, Record::DbTableName());
        } else {
            statement->Reset();
        }
        dbStatement& scan = *statement;
        scan.Bind(1, first);
        scan.Bind(2, last);
        // One record decoded again and again, and one row's bytes: both keep their memory from
        // row to row.
        Record row;
        thread_local RowBytes packed;
        while (scan.Step()) {
            const int64_t id = scan.Int(0);
            if (id < first || id > last)
                continue;
            if (layout.steps.empty())
                dbstore::ReadFields(scan.Get(), 1, fields, &row);
            else
                dbstore::ReadLayout(scan.Get(), 1, layout, &row);
            packed.Clear();
            PackPlan(plan, reinterpret_cast<const uint8_t*>(&row), packed);
            chunk.position[size_t(id - first)] = chunk.rows.Add(packed.Data(), packed.Size(), pool, Record::DbTableName());
        }
    }
    uint64_t Found() const
    {
        uint64_t n = 0;
        for (const Chunk& c : chunks)
            n += uint64_t(std::count_if(c.position.begin(), c.position.end(), [](uint32_t o) { return o != kNone; }));
        return n;
    }
    uint64_t Bytes() const
    {
        uint64_t n = 0;
        for (const Chunk& c : chunks)
            n += c.rows.Bytes() + c.position.capacity() * sizeof(uint32_t);
        return n;
    }
};

struct RoutingRowScan::Stores {
    ScannedRows<DbRoutingEdge> edges;
    ScannedRows<DbRoutingNode> nodes;
    ScannedRows<DbGuidanceEdge> guidance;
    ScannedRows<DbLaneInfo> lanes;
    BlockPool pool;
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
    m_stores->pool.Reserve(size_t((total * kExpectedRowBytes + BlockPool::kBlockBytes - 1) / BlockPool::kBlockBytes));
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
    Scanner(*this, db).Scan(part);
}

RoutingRowScan::Scanner::Scanner(RoutingRowScan& rows, sqlite3* db) : m_rows(rows), m_db(db) {}
RoutingRowScan::Scanner::~Scanner() = default;

void RoutingRowScan::Scanner::Scan(const Part& part)
{
    Stores& s = *m_rows.m_stores;
    switch (part.table) {
    case kEdges:
        s.edges.Scan(m_db, part.first, part.last, s.pool, m_statements[kEdges]);
        break;
    case kNodes:
        s.nodes.Scan(m_db, part.first, part.last, s.pool, m_statements[kNodes]);
        break;
    case kGuidance:
        s.guidance.Scan(m_db, part.first, part.last, s.pool, m_statements[kGuidance]);
        break;
    case kLanes:
        s.lanes.Scan(m_db, part.first, part.last, s.pool, m_statements[kLanes]);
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

void RoutingRowScan::Complete()
{
    m_stores->pool.ReleaseUntaken();
    m_complete = true;
}

uint64_t RoutingRowScan::KeptBytes() const
{
    return m_stores->edges.Bytes() + m_stores->nodes.Bytes() + m_stores->guidance.Bytes() + m_stores->lanes.Bytes();
}

uint64_t RoutingRowScan::RowsFound() const
{
    return m_stores->edges.Found() + m_stores->nodes.Found() + m_stores->guidance.Found() + m_stores->lanes.Found();
}

/*
 * Turns database rows into a compact byte form and back, and manages the memory the kept rows lie
 * in. A ScanForm measures a sample record once, to get a plan of member offsets for packing and a
 * column layout for reading statements. In a scan, Read fills a record, Pack appends it to a
 * RowBytes, and PartRows::Add copies those bytes into a block and returns their position; Unpack
 * later walks the same plan from there. The bytes carry no field names or kinds, so a row can only
 * be unpacked by the form that packed it.
 */
#include "Export/Common/ScannedTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "DatabaseInterface/ProDatabase/DbStorage.h"
#include "Export/Common/RowLength.h"

namespace rowscan {

dbmeta::FieldList FieldsBut(const dbmeta::FieldList& all, std::initializer_list<const char*> skipped)
{
    dbmeta::FieldList fields;
    for (const dbmeta::FieldDesc& f : all)
        if (std::none_of(skipped.begin(), skipped.end(), [&](const char* s) { return std::strcmp(s, f.name) == 0; }))
            fields.push_back(f);
    return fields;
}

// The result follows the order of 'all', whatever the order of the names; a name that matches no
// field is passed over silently.
dbmeta::FieldList FieldsOf(const dbmeta::FieldList& all, std::initializer_list<const char*> named)
{
    dbmeta::FieldList fields;
    for (const dbmeta::FieldDesc& f : all)
        if (std::any_of(named.begin(), named.end(), [&](const char* s) { return std::strcmp(s, f.name) == 0; }))
            fields.push_back(f);
    return fields;
}

// Frees the blocks of an earlier call, so rows kept in them must no longer be read.
void BlockPool::Reserve(size_t count)
{
    m_blocks.clear();
    m_blocks.reserve(count);
    // Plain new leaves the bytes unset, which spares clearing memory that rows overwrite anyway.
    for (size_t i = 0; i < count; ++i)
        m_blocks.emplace_back(new uint8_t[kBlockBytes]);
    m_next.store(0);
}

void BlockPool::ReleaseUntaken()
{
    // Take goes on counting when no block is left, so m_next can exceed the number of blocks: 13
    // calls on 10 blocks keep 10. Blocks are handed out in index order, so the untaken ones are at
    // the tail.
    const size_t taken = std::min(m_next.load(), m_blocks.size());
    m_blocks.resize(taken);
}

void RowBytes::Grow(size_t n)
{
    // Grows by half, or to the needed size plus 4096 if that is more: a first request of 10 bytes
    // allocates 4106. The move ends the validity of pointers that Room gave out before.
    const size_t capacity = std::max(m_capacity + m_capacity / 2, m_size + n + 4096);
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
    if (m_size > 0)
        std::memcpy(grown.get(), m_data.get(), m_size);
    m_data = std::move(grown);
    m_capacity = capacity;
}

void RowBytes::Put(const void* bytes, size_t n)
{
    std::memcpy(Room(n), bytes, n);
}

void RowBytes::PutLength(size_t n)
{
    // Each byte carries seven bits: 200 is stored as 0xC8, 0x01, and 0 still takes one byte.
    rowlength::Put(n, [this](uint8_t b) { *Room(1) = b; });
}

void PartRows::Clear()
{
    // Pool blocks are only forgotten here, not handed back, so a part scanned again takes further
    // ones. Blocks of the part's own are freed.
    m_blocks.clear();
    m_own.clear();
    m_used = m_capacity = m_bytes = 0;
}

uint32_t PartRows::Add(const uint8_t* row, size_t n, BlockPool& pool, const char* table)
{
    // The test for no blocks is needed for an empty row, which would pass the size test and then
    // find no last block. Where a row does not fit, the rest of the current block stays unused.
    if (m_blocks.empty() || m_used + n > m_capacity) {
        // Block numbers end at 0xFFFE, so a position can never equal 0xFFFFFFFF, which
        // ScannedTable uses for a missing row.
        if (m_blocks.size() >= kMaxBlocks)
            throw dbException(dbException::SqlError, std::string("scan of ") + table + ": more bytes than a part can index");
        // A row larger than a pool block does not ask the pool, so no pool block is used up for
        // it.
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
    // Offset 100 in the third block gives 2 << 16 | 100 = 131172, which At takes apart again.
    const uint32_t pos = uint32_t(m_blocks.size() - 1) << 16 | uint32_t(m_used);
    if (n > 0)
        std::memcpy(m_blocks.back() + m_used, row, n);
    m_used += n;
    return pos;
}

namespace {

// The compact form of the read fields of a record: integers and references in their own width,
// texts and arrays with a base-128 length first, structures field by field (as Pack and Unpack
// write and read it); the plans below keep booleans that follow each other as bits of one byte.
void PackFields(const dbmeta::FieldList& fields, const void* obj, RowBytes& out);
void UnpackFields(const dbmeta::FieldList& fields, void* obj, const uint8_t*& p);

// The recursive form, which the plans fall back on for texts, rectangles and arrays whose elements
// have no plan of their own. Unlike a plan, it gives each boolean its full width, so a value must
// be unpacked by the same route that packed it.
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

// Reverses Pack and leaves p just past the value, which is how the next field is found.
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
        // The elements must exist before arrayAt can give places to unpack into.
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
// One step of a plan: a group of booleans when 'bits' is not empty, otherwise a single field of
// another kind.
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

// True for the kinds whose compact form is simply their t->width bytes as they lie in memory.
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
        // The distance within the sample holds for every object of the same class, so the accessor
        // is not needed again for this field.
        step.offset = size_t(static_cast<uint8_t*>(member) - static_cast<uint8_t*>(sample));
        if (step.kind == dbmeta::Kind::Struct) {
            // The member itself is the sample here, so nested offsets count from the start of the
            // structure, not of the record.
            step.nested = MakePlan(f.type->fields(), member);
        } else if (step.kind == dbmeta::Kind::Array) {
            const dbmeta::TypeDesc* e = f.type->element;
            // Two elements are needed to measure the stride, the distance from one element to the
            // next including any padding.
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
                // Two Int4 at offsets 0 and 4 with stride 8 are flat, and the array is copied as
                // one block. An Int4 followed by an Int8 at offset 8 is not, since 8 differs from
                // the 4 bytes packed so far. Grouped booleans rule it out too, as their packed
                // form is not their memory form.
                for (const FieldStep& n : step.nested) {
                    flat = flat && n.bits.empty() && IsInteger(n.type) && n.offset == end;
                    end += size_t(n.type->width);
                }
                if (flat && end == stride && stride > 0) {
                    step.contiguous = true;
                    step.elementBytes = stride;
                }
            }
            // The plan holds only offsets and sizes, so nothing in it refers to the elements
            // dropped here.
            f.type->arrayResize(member, 0);
        }
        // Ten booleans in a row become two steps, of eight and two bits. A field of another kind
        // between them starts a new byte, because only the last step of the plan is looked at.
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

// Appends the fields of obj in plan order. For nested structures it calls itself with the address
// of the structure, which their offsets count from.
void PackPlan(const FieldPlan& plan, const uint8_t* obj, RowBytes& out)
{
    for (const FieldStep& s : plan) {
        if (!s.bits.empty()) {
            uint8_t byte = 0;
            // True, false, true gives 1 + 4 = 5.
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
            // Arrays of texts, for one, go this way. UnpackPlan tests the same condition, and the
            // two must stay alike, or the bytes would be read in another form than they were
            // written.
            if (!s.contiguous && s.nested.empty()) {
                Pack(s.type, v, out);
                break;
            }
            void* a = const_cast<uint8_t*>(v);
            const size_t n = s.type->arraySize(a);
            out.PutLength(n);
            // An empty array is its length alone; it has no element 0 to take an address from.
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

// Mirrors PackPlan step for step. p must stand at the start of a row packed with this plan, as its
// end is found only by unpacking every field.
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
            // Done for a length of 0 as well, so that a reused record loses the elements it held
            // before.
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

} // namespace

// Two layouts of the same fields: 'layout' takes them from statement columns, 'plan' moves them
// between the record and the compact bytes.
struct ScanForm::Plan {
    FieldPlan plan;
    // The fields as the database layer's flat column layout (what ReadFields reads, without its
    // recursion and accessor calls); empty when a member lies outside the record.
    dbstore::Layout layout;
};

ScanForm::ScanForm(dbmeta::FieldList fields, void* sample, size_t recordSize)
    : m_fields(std::move(fields)), m_plan(std::make_unique<Plan>())
{
    // The member m_fields is used from here on, since the parameter has been moved from. If
    // MakeLayout returns false, the plan's layout stays empty, and Read takes that as the sign to
    // go through ReadFields.
    dbstore::Layout layout;
    if (dbstore::MakeLayout(m_fields, sample, recordSize, layout))
        m_plan->layout = std::move(layout);
    m_plan->plan = MakePlan(m_fields, sample);
}

// Defined here and not in the header, because unique_ptr needs the complete Plan to destroy it.
ScanForm::~ScanForm() = default;
ScanForm::ScanForm(ScanForm&&) noexcept = default;

std::string ScanForm::Select(const char* table) const
{
    std::vector<dbstore::Column> columns;
    // Structures are flattened into single columns, and the order of this list is the order in
    // which Read expects the values. The rowid stands in column 0, so ScannedTable::Scan reads the
    // form's fields from column 1.
    dbstore::Flatten(m_fields, "", columns);
    std::string sql = "SELECT rowid";
    for (const dbstore::Column& c : columns)
        sql += ", " + dbstore::Quote(c.name);
    // BETWEEN includes both ends, matching the first and last id that a part binds.
    sql += " FROM " + dbstore::Quote(table) + " WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid";
    return sql;
}

void ScanForm::Read(sqlite3_stmt* stmt, int first, void* record) const
{
    if (m_plan->layout.steps.empty())
        dbstore::ReadFields(stmt, first, m_fields, record);
    else
        dbstore::ReadLayout(stmt, first, m_plan->layout, record);
}

void ScanForm::Pack(const void* record, RowBytes& out) const
{
    PackPlan(m_plan->plan, static_cast<const uint8_t*>(record), out);
}

void ScanForm::Unpack(const uint8_t*& p, void* record) const
{
    UnpackPlan(m_plan->plan, static_cast<uint8_t*>(record), p);
}

// The max over an empty table still yields one row, holding NULL. The lower bound of 0 keeps a
// negative rowid from turning into a huge unsigned id.
uint32_t LargestId(sqlite3* db, const char* table)
{
    dbStatement s(db, "SELECT max(rowid) FROM " + dbstore::Quote(table), table);
    return s.Step() ? uint32_t(std::max<int64_t>(0, s.Int(0))) : 0u;
}

} // namespace rowscan

/*
 * Reads POI rows in bulk through SQLite range scans and keeps them in a compact byte form, from
 * which single POIs are rebuilt by slot, the POI's place in the list of all clusters' POIs.
 * Clusters are added first and indexed once by Prepare. For each group of slots, Ranges then
 * splits the ids into parts, Scan fills one part per call, and PrepareExtensions and
 * ScanExtensions fetch the generic extensions those rows name. Row and Extension read the results.
 * A new call of Ranges drops what the group before it kept.
 */
#include "Export/ExportPOI/POIRowScan.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/ProDatabase/dbException.h"
#include "DatabaseInterface/ProDatabase/dbStatement.h"
#include "Export/Common/RowLength.h"

namespace {

// Flags byte of the compact form.
constexpr uint8_t kVirtual = 1, kNationalImportance = 2, kSourceIdPresent = 4;
// Which references follow (in this order).
constexpr uint8_t kTarget = 1, kAdministrative = 2, kEdge = 4, kHotel = 8, kGeneric = 16;

// Low byte first, so 0x01020304 is stored as 04 03 02 01. ReadRowU32 puts it together byte by
// byte, as numbers in a record can start at any address.
void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out.insert(out.end(), b, b + 4);
}
uint32_t ReadRowU32(const uint8_t*& p)
{
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    return v;
}
// A length as a base-128 number, low bits first.
void PutLength(std::vector<uint8_t>& out, size_t n)
{
    rowlength::Put(n, [&out](uint8_t b) { out.push_back(b); });
}
size_t GetLength(const uint8_t*& p) { return rowlength::Get(p); }
void PutText(std::vector<uint8_t>& out, const std::string& s)
{
    PutLength(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
}
// Leaves p just behind the text, where the next field starts; Decode depends on this to walk the
// record.
void GetText(const uint8_t*& p, std::string& s)
{
    const size_t n = GetLength(p);
    s.assign(reinterpret_cast<const char*>(p), n);
    p += n;
}

} // namespace

// Builds a table from id to slot, one entry for every number up to the largest id. On false the
// table stays empty and Ranges yields nothing.
bool POIKeptRows::Index(const std::vector<uint32_t>& ids)
{
    m_slotOfId.clear();
    m_where.clear();
    m_slots = ids.size();
    uint32_t largest = 0;
    for (uint32_t id : ids)
        largest = std::max(largest, id);
    // The table grows with the largest id, not with the count of ids, so a widely scattered list
    // is refused. The fixed 65536 lets a short list pass: ids up to 65536 are never refused. The
    // product is taken in 64 bits so that it can't wrap.
    if (uint64_t(largest) > uint64_t(kSparseFactor) * ids.size() + 65536)
        return false;
    m_slotOfId.assign(size_t(largest) + 1, kNoSlot);
    // A repeated id keeps its first slot. Its later slots never receive a row, so At gives null
    // for them.
    for (uint32_t slot = 0; slot < ids.size(); ++slot)
        if (m_slotOfId[ids[slot]] == kNoSlot)
            m_slotOfId[ids[slot]] = slot;
    m_where.assign(ids.size(), Where{});
    return true;
}

// Splits the listed ids whose slot lies in [firstSlot, endSlot) into at most `parts` ascending
// ranges that don't overlap. It must run before Keep, since it alone sizes m_parts, and it makes
// pointers obtained from At invalid.
std::vector<std::pair<uint32_t, uint32_t>> POIKeptRows::Ranges(unsigned parts, uint32_t firstSlot, uint32_t endSlot)
{
    // What earlier ranges kept goes.
    m_where.assign(m_where.size(), Where{});
    m_parts.clear();
    // A new range starts at the first listed id once (slots before it) x parts reaches
    // (all slots) x (ranges so far).
    endSlot = uint32_t(std::min<uint64_t>(endSlot, m_slots));
    const uint64_t slots = endSlot > firstSlot ? endSlot - firstSlot : 0;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    parts = std::max(1u, parts);
    uint64_t seen = 0;
    for (uint32_t id = 0; id < m_slotOfId.size(); ++id) {
        const uint32_t slot = m_slotOfId[id];
        if (slot == kNoSlot || slot < firstSlot || slot >= endSlot)
            continue;
        // With 10 slots and 3 parts, ranges start after 0, 4 (4 x 3 >= 10) and 7 (7 x 3 >= 20)
        // ids, giving 4, 3 and 3 ids. Repeated ids count in `slots` but not in `seen`, so they can
        // only make the ranges fewer or the last one shorter.
        if (ranges.empty() || seen * parts >= slots * ranges.size())
            ranges.emplace_back(id, id);
        // The range ends at a listed id, so the gap up to the next range is not scanned.
        ranges.back().second = id;
        ++seen;
    }
    m_parts.assign(ranges.size(), {});
    return ranges;
}

// Needs no lock between parts: each part appends to its own chunks, and as the ranges don't
// overlap, a slot's entry in m_where is written from one part only.
void POIKeptRows::Keep(unsigned part, uint32_t slot, const std::vector<uint8_t>& bytes, const char* table)
{
    // Chunks of a fixed capacity (a larger record gets one of its own): nothing kept is moved
    // again, and no store holds twice what it needs.
    std::vector<std::vector<uint8_t>>& chunks = m_parts[part];
    if (chunks.empty() || chunks.back().capacity() - chunks.back().size() < bytes.size()) {
        if (chunks.size() >= kMaxChunks)
            throw dbException(dbException::SqlError,
                              std::string("scan of ") + table + ": more rows than the store can index");
        chunks.emplace_back();
        chunks.back().reserve(std::max<size_t>(kChunkBytes, bytes.size()));
    }
    Where& w = m_where[slot];
    w.part = part;
    // Chunk index and offset share one 32-bit number, which is why the count of chunks is capped
    // above. A record at offset 40 of chunk 2 gets 2 x kChunkBytes + 40, and At splits it again by
    // division and remainder. This holds for oversized records too, as they start at offset 0 of
    // their chunk.
    w.pos = uint32_t(chunks.size() - 1) * kChunkBytes + uint32_t(chunks.back().size());
    chunks.back().insert(chunks.back().end(), bytes.begin(), bytes.end());
}

// Null when no row was kept for the slot: the scan did not meet it, or the slot repeats an earlier
// id.
const uint8_t* POIKeptRows::At(uint32_t slot) const
{
    const Where& w = m_where[slot];
    return w.part == kNoSlot ? nullptr : m_parts[w.part][w.pos / kChunkBytes].data() + w.pos % kChunkBytes;
}

uint32_t POIKeptRows::Found() const
{
    return uint32_t(std::count_if(m_where.begin(), m_where.end(), [](const Where& w) { return w.part != kNoSlot; }));
}

// Counts the reserved capacity of the chunks, not just the bytes filled.
uint64_t POIKeptRows::Bytes() const
{
    uint64_t n = 0;
    for (const std::vector<std::vector<uint8_t>>& part : m_parts)
        for (const std::vector<uint8_t>& chunk : part)
            n += chunk.capacity();
    return n;
}

POIRowScan::POIRowScan() = default;
POIRowScan::~POIRowScan() = default;

void POIRowScan::AddCluster(uint32_t clusterRef, const dbArray<dbReference<DbPOI>>& pois)
{
    for (const dbReference<DbPOI>& r : pois)
        m_slotRef.push_back(r.getOid());
    // Stores the end of this cluster's slots, which is also the first slot of the next cluster.
    m_firstSlot.push_back(uint32_t(m_slotRef.size()));
    m_clusterRef.push_back(clusterRef);
}

// Call it after the last AddCluster; slots added later would not be in the index. False means the
// ids are too scattered for the table.
bool POIRowScan::Prepare()
{
    return m_rows.Index(m_slotRef);
}

std::vector<std::pair<uint32_t, uint32_t>> POIRowScan::Ranges(unsigned parts, uint32_t firstSlot, uint32_t endSlot)
{
    m_firstKept = firstSlot;
    m_endKept = std::min(endSlot, SlotCount());
    m_generic = POIKeptRows();
    std::vector<std::pair<uint32_t, uint32_t>> ranges = m_rows.Ranges(parts, m_firstKept, m_endKept);
    // One list per range, sized before the scans start, so that each scan appends to its own list
    // without a lock.
    m_genericIds.assign(ranges.size(), {});
    return ranges;
}

void POIRowScan::Scan(sqlite3* db, unsigned part, const std::vector<std::pair<uint32_t, uint32_t>>& ranges)
{
    // The columns are named like the fields (a structure's components as "field.component").
    static const char* const kSelect =
        "SELECT rowid, \"m_type\", \"m_virtual\", \"m_nationalImportance\", \"m_sourceIDPresent\", \"m_sourceID\", "
        "\"m_position.m_x\", \"m_position.m_y\", \"m_targetPOI\", \"m_administrative\", \"m_edge\", "
        "\"m_hotelExtension\", \"m_genericExtension\", \"m_officialName\", \"m_telephone\", \"m_houseNumber\", "
        "\"m_streetName\", \"m_cityName\", \"m_postalCode\" FROM \"DbPOI\" WHERE rowid BETWEEN ?1 AND ?2 "
        "AND qvf_scan_keeps(rowid) ORDER BY rowid";
    // The rows of other groups are passed over inside SQLite, before their columns are read.
    if (db == nullptr)
        throw dbException(dbException::NotOpened, "database is not open");
    // The function belongs to the connection and holds a bare pointer to this object, so each Scan
    // registers it anew for its own scan. It may be declared deterministic because the kept slots
    // change only in Ranges, not while a statement runs.
    const int rc = sqlite3_create_function_v2(
        db, "qvf_scan_keeps", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, this,
        [](sqlite3_context* context, int, sqlite3_value** argv) {
            const POIRowScan* self = static_cast<const POIRowScan*>(sqlite3_user_data(context));
            sqlite3_result_int(context, self->Keeps(sqlite3_value_int64(argv[0])) ? 1 : 0);
        },
        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw dbException(dbException::SqlError, std::string("scan of DbPOI: ") + sqlite3_errmsg(db), rc);
    dbStatement scan(db, kSelect, "DbPOI");
    scan.Bind(1, ranges[part].first);
    scan.Bind(2, ranges[part].second);
    sqlite3_stmt* stmt = scan.Get();
    // The ranges must come from the latest call of Ranges on this object; otherwise `part` could
    // index past the lists.
    if (m_genericIds.size() < ranges.size())
        throw dbException(dbException::SqlError, "scan of DbPOI: ranges not readied");
    std::vector<uint32_t>& generics = m_genericIds[part];
    std::vector<uint8_t> record;
    DbPOI p;
    // The text is fetched before its byte count, since fetching may convert the value and change
    // its length. NULL becomes an empty string.
    auto text = [&](int col, std::string& s) {
        const unsigned char* t = sqlite3_column_text(stmt, col);
        s.assign(t ? reinterpret_cast<const char*>(t) : "", t ? size_t(sqlite3_column_bytes(stmt, col)) : 0);
    };
    // SQLite reads NULL as 0, which is the null reference here, and Encode leaves it out.
    auto id = [&](int col) { return oid_t(uint32_t(sqlite3_column_int64(stmt, col))); };
    while (scan.Step()) {
        const uint32_t slot = m_rows.SlotOf(sqlite3_column_int64(stmt, 0));
        // Keep uses the slot as an index, so a row outside the current group must not get that
        // far.
        if (!Keeps(sqlite3_column_int64(stmt, 0)))
            continue;
        p.m_type = uint16_t(sqlite3_column_int64(stmt, 1));
        p.m_virtual = sqlite3_column_int64(stmt, 2) != 0;
        p.m_nationalImportance = sqlite3_column_int64(stmt, 3) != 0;
        p.m_sourceIDPresent = sqlite3_column_int64(stmt, 4) != 0;
        p.m_sourceID = int32_t(sqlite3_column_int64(stmt, 5));
        p.m_position.m_x = int32_t(sqlite3_column_int64(stmt, 6));
        p.m_position.m_y = int32_t(sqlite3_column_int64(stmt, 7));
        p.m_targetPOI = dbReference<DbPOI>(id(8));
        p.m_administrative = dbReference<DbAdministrative>(id(9));
        p.m_edge = dbReference<DbRoutingEdge>(id(10));
        p.m_hotelExtension = dbReference<DbPOIExtensionHotel>(id(11));
        p.m_genericExtension = dbReference<DbPOIExtensionGeneric>(id(12));
        text(13, p.m_officialName);
        text(14, p.m_telephone);
        text(15, p.m_houseNumber);
        text(16, p.m_streetName);
        text(17, p.m_cityName);
        text(18, p.m_postalCode);
        record.clear();
        Encode(p, record);
        m_rows.Keep(part, slot, record, "DbPOI");
        // Several POIs may add the same extension id; the index then uses its first slot, and
        // Extension finds the data by id.
        if (!p.m_genericExtension.isNull())
            generics.push_back(p.m_genericExtension.getOid());
    }
}

// On false `out` is untouched and the caller has to get the POI in another way.
bool POIRowScan::Row(uint32_t slot, DbPOI& out) const
{
    const uint8_t* bytes = m_rows.At(slot);
    if (bytes == nullptr)
        return false;
    Decode(bytes, out);
    return true;
}

// Run it once all parts of Scan are done, as it joins their lists. False means either that no row
// names an extension or that the ids are too scattered. After true, m_generic still needs its own
// Ranges before ScanExtensions can keep anything.
bool POIRowScan::PrepareExtensions()
{
    m_genericSlotIds.clear();
    for (const std::vector<uint32_t>& ids : m_genericIds)
        m_genericSlotIds.insert(m_genericSlotIds.end(), ids.begin(), ids.end());
    return !m_genericSlotIds.empty() && m_generic.Index(m_genericSlotIds);
}

void POIRowScan::ScanExtensions(sqlite3* db, unsigned part, const std::vector<std::pair<uint32_t, uint32_t>>& ranges)
{
    dbStatement scan(db, "SELECT rowid, \"m_data\" FROM \"DbPOIExtensionGeneric\" WHERE rowid BETWEEN ?1 AND ?2",
                     "DbPOIExtensionGeneric");
    scan.Bind(1, ranges[part].first);
    scan.Bind(2, ranges[part].second);
    sqlite3_stmt* stmt = scan.Get();
    std::vector<uint8_t> record;
    while (scan.Step()) {
        // The query has no filter for listed ids, so rows lying between them are dropped here.
        const uint32_t slot = m_generic.SlotOf(sqlite3_column_int64(stmt, 0));
        if (slot == POIKeptRows::kNoSlot)
            continue;
        // The data are stored as the bytes themselves (a packed array of one-byte elements).
        const uint8_t* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, 1));
        // A NULL or empty blob is kept as a record of length 0, so Extension returns true with no
        // data, unlike for a row that was not found.
        const size_t n = data ? size_t(sqlite3_column_bytes(stmt, 1)) : 0;
        record.clear();
        PutLength(record, n);
        record.insert(record.end(), data, data + n);
        m_generic.Keep(part, slot, record, "DbPOIExtensionGeneric");
    }
}

bool POIRowScan::Extension(uint32_t id, std::vector<uint8_t>& data) const
{
    const uint32_t slot = m_generic.SlotOf(id);
    const uint8_t* bytes = slot == POIKeptRows::kNoSlot ? nullptr : m_generic.At(slot);
    if (bytes == nullptr)
        return false;
    const size_t n = GetLength(bytes);
    data.assign(bytes, bytes + n);
    return true;
}

// Writes 16 fixed bytes (type 2, flags 1, refs 1, three numbers of 4), then 4 bytes for each
// reference that is not null, then six texts with their lengths. With only an edge and a generic
// extension, refs is 4 + 16 = 20 and the texts start at byte 24. Any change of order or width must
// be made in Decode as well.
void POIRowScan::Encode(const DbPOI& p, std::vector<uint8_t>& out)
{
    uint8_t flags = 0, refs = 0;
    flags |= p.m_virtual ? kVirtual : 0;
    flags |= p.m_nationalImportance ? kNationalImportance : 0;
    flags |= p.m_sourceIDPresent ? kSourceIdPresent : 0;
    const uint32_t ids[5] = {p.m_targetPOI.getOid(), p.m_administrative.getOid(), p.m_edge.getOid(),
                             p.m_hotelExtension.getOid(), p.m_genericExtension.getOid()};
    const uint8_t bits[5] = {kTarget, kAdministrative, kEdge, kHotel, kGeneric};
    for (int i = 0; i < 5; ++i)
        refs |= ids[i] != 0 ? bits[i] : 0;
    out.push_back(uint8_t(p.m_type));
    out.push_back(uint8_t(p.m_type >> 8));
    out.push_back(flags);
    out.push_back(refs);
    // The casts keep the bit pattern, so negative values survive: -1 is stored as FF FF FF FF and
    // Decode casts it back to -1.
    AppendU32(out, uint32_t(p.m_sourceID));
    AppendU32(out, uint32_t(p.m_position.m_x));
    AppendU32(out, uint32_t(p.m_position.m_y));
    for (int i = 0; i < 5; ++i)
        if (ids[i] != 0)
            AppendU32(out, ids[i]);
    for (const std::string* s : {&p.m_officialName, &p.m_telephone, &p.m_houseNumber, &p.m_streetName,
                                 &p.m_cityName, &p.m_postalCode})
        PutText(out, *s);
}

// `data` must point to the start of a record made by Encode, as the form carries neither a total
// length nor a version.
void POIRowScan::Decode(const uint8_t* data, DbPOI& p)
{
    // Every field the form carries is set; the others keep what they hold.
    p.m_type = uint16_t(data[0] | data[1] << 8);
    const uint8_t flags = data[2], refs = data[3];
    p.m_virtual = (flags & kVirtual) != 0;
    p.m_nationalImportance = (flags & kNationalImportance) != 0;
    p.m_sourceIDPresent = (flags & kSourceIdPresent) != 0;
    data += 4;
    p.m_sourceID = int32_t(ReadRowU32(data));
    p.m_position.m_x = int32_t(ReadRowU32(data));
    p.m_position.m_y = int32_t(ReadRowU32(data));
    // A read moves `data` only when its bit is set, so these lines must stay in the order in which
    // Encode wrote the references.
    p.m_targetPOI = dbReference<DbPOI>((refs & kTarget) ? ReadRowU32(data) : 0);
    p.m_administrative = dbReference<DbAdministrative>((refs & kAdministrative) ? ReadRowU32(data) : 0);
    p.m_edge = dbReference<DbRoutingEdge>((refs & kEdge) ? ReadRowU32(data) : 0);
    p.m_hotelExtension = dbReference<DbPOIExtensionHotel>((refs & kHotel) ? ReadRowU32(data) : 0);
    p.m_genericExtension = dbReference<DbPOIExtensionGeneric>((refs & kGeneric) ? ReadRowU32(data) : 0);
    for (std::string* s : {&p.m_officialName, &p.m_telephone, &p.m_houseNumber, &p.m_streetName, &p.m_cityName,
                           &p.m_postalCode})
        GetText(data, *s);
}

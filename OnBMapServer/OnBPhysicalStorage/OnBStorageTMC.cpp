/*
 * Packs and unpacks the byte records of a TMC location unit and of the country table, and checks a
 * stored unit as a whole. The writers of headers, edge references, value elements and table
 * entries decode what they have just written and compare it with the input, so each layout must be
 * changed in Write and Read together. Value elements are built from the edge reference records and
 * carry their own counts. OnBLocationUnitReader::Open has to succeed before the element getters
 * are used, since they rely on the offsets and the block start it has checked.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBStorageTMC.h"

#include <cstring>

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

using namespace OnBTMC;

bool OnBLocationElementHeaderWriter::Write(uint8_t* dest, const HeaderEntry& e)
{
    // An offset above 8191 would lose its top bits in the 13-bit field and point to another
    // element, so it is refused before anything is written.
    if (e.kind > kAfter || e.offset > kMaxElementOffset)
        return false;
    // Offset 41 with kind 2 gives 41 * 8 + 2 = 330; Read takes 330 & 7 = 2 and 330 >> 3 = 41.
    BitMaskAccessor::SetU16(dest, (uint32_t(e.offset) << 3) | e.kind);
    dest[2] = static_cast<uint8_t>(e.nextDelta);
    dest[3] = static_cast<uint8_t>(e.previousDelta);
    return Read(dest) == e;
}

HeaderEntry OnBLocationElementHeaderWriter::Read(const uint8_t* src)
{
    HeaderEntry e;
    const uint16_t w = BitMaskAccessor::GetU16(src);
    e.kind = w & 7;
    e.offset = w >> 3;
    // The cast restores the sign: a delta of -1 is stored as byte 255 and must come back as -1,
    // not as 255 entries forward.
    e.nextDelta = static_cast<int8_t>(src[2]);
    e.previousDelta = static_cast<int8_t>(src[3]);
    return e;
}

bool OnBLocationRoutingEdgeWriter::Write(uint8_t* dest, const RoutingEdgeRef& r)
{
    // Only six bits are left beside the two flags. Index 64 shifted by two is 256, which the byte
    // would store as cluster 0.
    if (r.clusterIndex >= kMaxClusters)
        return false;
    // Direction A to B, not internal, cluster index 5 gives 1 + 0 + 20 = 21, and 21 >> 2 gives the
    // 5 back.
    dest[0] = static_cast<uint8_t>((r.directionAB ? 1 : 0) | (r.internal ? 2 : 0) | (r.clusterIndex << 2));
    dest[1] = r.edgeIndex;
    return Read(dest) == r;
}

RoutingEdgeRef OnBLocationRoutingEdgeWriter::Read(const uint8_t* src)
{
    return RoutingEdgeRef{(src[0] & 1) != 0, (src[0] & 2) != 0, static_cast<uint8_t>(src[0] >> 2), src[1]};
}

bool OnBLocationJunctionEdgeWriter::Write(uint8_t* dest, const JunctionEdgeRef& r)
{
    if (r.clusterIndex >= kMaxClusters)
        return false;
    dest[0] = r.rampNumber;
    // The same packing as in a routing edge reference, but one byte further on because the ramp
    // number comes first, and with bit 1 meaning type 2 instead of internal.
    dest[1] = static_cast<uint8_t>((r.directionAB ? 1 : 0) | (r.type2 ? 2 : 0) | (r.clusterIndex << 2));
    dest[2] = r.edgeIndex;
    return Read(dest) == r;
}

JunctionEdgeRef OnBLocationJunctionEdgeWriter::Read(const uint8_t* src)
{
    return JunctionEdgeRef{src[0], (src[1] & 1) != 0, (src[1] & 2) != 0, static_cast<uint8_t>(src[1] >> 2), src[2]};
}

void OnBLocationElementReferenceWriter::Write(uint8_t* dest, uint16_t code) { BitMaskAccessor::SetU16(dest, code); }

uint16_t OnBLocationElementReferenceWriter::Read(const uint8_t* src) { return BitMaskAccessor::GetU16(src); }

uint32_t OnBLocationElementValueWriter::Size(const ValueElement& v)
{
    // The flags decide whether code and name count, not the fields' contents. Three routing
    // references, one junction reference and a code take 8 + 6 + 3 + 2 = 19 bytes; a name of two
    // letters would add 3 with its NUL.
    return kValueFixedSize + kRoutingRefSize * uint32_t(v.fromPrevious.size() + v.toNext.size()) +
           kJunctionRefSize * uint32_t(v.posJunctions.size() + v.negJunctions.size()) +
           ((v.flags & kFlagCode) ? 2 : 0) + ((v.flags & kFlagName) ? uint32_t(v.name.size()) + 1 : 0);
}

bool OnBLocationElementValueWriter::Write(const ValueElement& v, std::vector<uint8_t>& out)
{
    // An element refused by the checks below leaves out empty. When an edge reference or the
    // read-back fails later, out keeps the bytes already written, so callers must go by the
    // result.
    out.clear();
    const bool cut = (v.flags & (kFlagRoutingCut | kFlagJunctionCut)) != 0;
    // Routing counts have a byte each, junction counts share one byte with three bits each. The
    // code flag must be set exactly when an edge was cut. A NUL inside the name would end it early
    // on reading.
    if (v.fromPrevious.size() > 255 || v.toNext.size() > 255 || v.posJunctions.size() > 7 ||
        v.negJunctions.size() > 7 || (v.flags & ~(kFlagCode | kFlagName | kFlagRoutingCut | kFlagJunctionCut)) != 0 ||
        ((v.flags & kFlagCode) != 0) != cut || ((v.flags & kFlagName) == 0 && !v.name.empty()) ||
        v.name.find('\0') != std::string::npos)
        return false;
    out.assign(Size(v), 0);
    uint8_t* p = out.data();
    BitMaskAccessor::SetU16(p, v.linearReference);
    p[2] = static_cast<uint8_t>(v.fromPrevious.size());
    p[3] = v.previousChainCounter;
    p[4] = static_cast<uint8_t>(v.toNext.size());
    p[5] = v.nextChainCounter;
    p[6] = v.flags;
    // Two positive and three negative junctions give 2 + 3 * 8 = 26; Read gets 26 & 7 = 2 and (26
    // >> 3) & 7 = 3.
    p[7] = static_cast<uint8_t>(v.posJunctions.size() | (v.negJunctions.size() << 3));
    uint32_t pos = kValueFixedSize;
    bool ok = true;
    // Nothing in the bytes marks where one list ends, Read splits them by the counts alone. The
    // order of the lists here must therefore match the order there.
    for (const auto* list : {&v.fromPrevious, &v.toNext})
        for (const RoutingEdgeRef& r : *list) {
            // The call stands before ok so that a failed reference does not stop the later ones
            // from being written, and no failure is overwritten by a later success.
            ok = OnBLocationRoutingEdgeWriter::Write(p + pos, r) && ok;
            pos += kRoutingRefSize;
        }
    for (const auto* list : {&v.posJunctions, &v.negJunctions})
        for (const JunctionEdgeRef& r : *list) {
            ok = OnBLocationJunctionEdgeWriter::Write(p + pos, r) && ok;
            pos += kJunctionRefSize;
        }
    if (v.flags & kFlagCode) {
        BitMaskAccessor::SetU16(p + pos, v.code);
        pos += 2;
    }
    if (v.flags & kFlagName)
        std::memcpy(p + pos, v.name.data(), v.name.size()); // the NUL is the zero after it
    ValueElement back;
    uint32_t used = 0;
    std::string error;
    // Comparing used with the full size also catches a disagreement between Size and the fields
    // really laid out.
    ok = ok && Read(out.data(), out.size(), back, used, error) && used == out.size();
    // The code is stored only with flag bit 0; compare what is stored.
    ValueElement expected = v;
    if ((v.flags & kFlagCode) == 0)
        expected.code = 0;
    ok = ok && back == expected;
    ONB_ASSERT(ok);
    return ok;
}

bool OnBLocationElementValueWriter::Read(const uint8_t* src, size_t size, ValueElement& v, uint32_t& used,
                                         std::string& error)
{
    // On failure used stays 0, while v may already hold some of the fields.
    v = ValueElement();
    used = 0;
    if (size < kValueFixedSize) {
        error = "value element shorter than 8 bytes";
        return false;
    }
    v.linearReference = BitMaskAccessor::GetU16(src);
    const uint32_t p = src[2], n = src[4], jp = src[7] & 7, jn = (src[7] >> 3) & 7;
    v.previousChainCounter = src[3];
    v.nextChainCounter = src[5];
    v.flags = src[6];
    uint32_t pos = kValueFixedSize;
    // The smallest size the counts and flags allow. A name counts with one byte here, its NUL,
    // because its length is known only after the search below.
    const uint64_t need = uint64_t(pos) + kRoutingRefSize * (p + n) + kJunctionRefSize * (jp + jn) +
                          ((v.flags & kFlagCode) ? 2 : 0) + ((v.flags & kFlagName) ? 1 : 0);
    if (need > size) {
        error = "value element runs past its bounds (edge references, code or name)";
        return false;
    }
    // One run over both lists: the first p references belong to fromPrevious, the other n to
    // toNext.
    for (uint32_t i = 0; i < p + n; ++i, pos += kRoutingRefSize)
        (i < p ? v.fromPrevious : v.toNext).push_back(OnBLocationRoutingEdgeWriter::Read(src + pos));
    for (uint32_t i = 0; i < jp + jn; ++i, pos += kJunctionRefSize)
        (i < jp ? v.posJunctions : v.negJunctions).push_back(OnBLocationJunctionEdgeWriter::Read(src + pos));
    if (v.flags & kFlagCode) {
        v.code = BitMaskAccessor::GetU16(src + pos);
        pos += 2;
    }
    if (v.flags & kFlagName) {
        // The size check has reserved at least one byte for the name, so the search never starts
        // past the end.
        const void* nul = std::memchr(src + pos, 0, size - pos);
        if (nul == nullptr) {
            error = "location name without its NUL";
            return false;
        }
        const uint32_t len = uint32_t(static_cast<const uint8_t*>(nul) - (src + pos));
        v.name.assign(reinterpret_cast<const char*>(src + pos), len);
        pos += len + 1;
    }
    used = pos;
    return true;
}

bool OnBLocationUnitReader::Open(const uint8_t* unit, size_t size, std::string& error)
{
    // The pointer is kept and the bytes are not copied, so the unit must stay in memory while
    // elements and names are read through this object.
    m_unit = unit;
    m_size = size;
    m_clusters.clear();
    m_header.clear();
    m_linearStart = 0;
    if (unit == nullptr || size < 1) {
        error = "empty unit";
        return false;
    }
    if (size > kMaxUnitSize) {
        error = "unit larger than 8192 bytes";
        return false;
    }
    const uint32_t c = unit[0];
    // Two clusters need 1 + 2 * 3 = 7 bytes, and the header then starts at byte 7.
    if (c > kMaxClusters || 1 + 3 * c > size) {
        error = "cluster array runs past the unit or holds more than 64 keys";
        return false;
    }
    for (uint32_t i = 0; i < c; ++i)
        m_clusters.push_back(BitMaskAccessor::GetU24(unit + 1 + 3 * i));
    const uint32_t headStart = 1 + 3 * c;
    if (headStart + kHeaderEntrySize > size) {
        error = "unit without element header";
        return false;
    }
    // The first element starts right after the header: its offset gives the header's length.
    const HeaderEntry first = OnBLocationElementHeaderWriter::Read(unit + headStart);
    // With the header at byte 7, a first offset of 15 means (15 - 7) / 4 = 2 entries. An offset
    // that is no whole number of entries away cannot be the end of the header.
    if (first.offset <= headStart || (first.offset - headStart) % kHeaderEntrySize != 0 || first.offset > size) {
        error = "first element offset does not end the header";
        return false;
    }
    const uint32_t count = (first.offset - headStart) / kHeaderEntrySize;
    uint32_t expected = first.offset;
    for (uint32_t i = 0; i < count; ++i) {
        const HeaderEntry e = OnBLocationElementHeaderWriter::Read(unit + headStart + kHeaderEntrySize * i);
        // Three bits can also hold 7, which is no kind.
        if (e.kind > kAfter) {
            error = "element " + std::to_string(i) + " of unknown kind";
            return false;
        }
        // Elements must follow each other without gap or overlap. If a reference element starts at
        // 15, the next element has to start at 17.
        if (e.offset != expected) {
            error = "element " + std::to_string(i) + " does not start where the element before it ends";
            return false;
        }
        // The sum is formed in signed 64 bits, so entry 0 with a delta of -1 gives -1 and is
        // refused instead of wrapping to a large index.
        if (int64_t(i) + e.nextDelta < 0 || int64_t(i) + e.nextDelta >= count || int64_t(i) + e.previousDelta < 0 ||
            int64_t(i) + e.previousDelta >= count) {
            error = "element " + std::to_string(i) + " has a delta leaving the header";
            return false;
        }
        uint32_t used = kReferenceSize;
        if (IsValueKind(e.kind)) {
            ValueElement v;
            // The element is decoded in full only to learn its length and to prove that it fits;
            // its contents are dropped and read again by GetValue.
            if (!OnBLocationElementValueWriter::Read(unit + e.offset, size - e.offset, v, used, error)) {
                error = "element " + std::to_string(i) + ": " + error;
                return false;
            }
        } else if (e.offset + kReferenceSize > size) {
            error = "element " + std::to_string(i) + " runs past the unit";
            return false;
        }
        m_header.push_back(e);
        expected = e.offset + used;
    }
    // What is left of the unit after the last element holds the linear reference names. It may be
    // empty.
    m_linearStart = expected;
    return true;
}

bool OnBLocationUnitReader::GetValue(uint32_t element, ValueElement& v, std::string& error) const
{
    if (element >= m_header.size() || !IsValueKind(m_header[element].kind)) {
        error = "element " + std::to_string(element) + " is no value element";
        return false;
    }
    uint32_t used = 0;
    const uint32_t offset = m_header[element].offset;
    // The bound is the end of the last element and not the end of the unit, so a value element
    // cannot reach into the linear reference names.
    return OnBLocationElementValueWriter::Read(m_unit + offset, m_linearStart - offset, v, used, error);
}

bool OnBLocationUnitReader::GetReference(uint32_t element, uint16_t& code, std::string& error) const
{
    if (element >= m_header.size() || IsValueKind(m_header[element].kind)) {
        error = "element " + std::to_string(element) + " is no reference element";
        return false;
    }
    // No size check is needed here, as Open has already shown that both bytes lie in the unit.
    code = OnBLocationElementReferenceWriter::Read(m_unit + m_header[element].offset);
    return true;
}

bool OnBLocationUnitReader::ReadName(uint32_t pos, std::string& name, uint32_t& next) const
{
    if (pos >= m_size)
        return false;
    const void* nul = std::memchr(m_unit + pos, 0, m_size - pos);
    if (nul == nullptr)
        return false;
    const uint32_t len = uint32_t(static_cast<const uint8_t*>(nul) - (m_unit + pos));
    name.assign(reinterpret_cast<const char*>(m_unit + pos), len);
    // Points just behind the NUL, where the second name of a pair starts.
    next = pos + len + 1;
    return true;
}

bool OnBLocationUnitReader::GetLinearReference(uint32_t element, std::string& first, std::string& second,
                                               std::string& error) const
{
    ValueElement v;
    if (!GetValue(element, v, error))
        return false;
    if (v.linearReference == 0) {
        error = "element " + std::to_string(element) + " has no linear reference";
        return false;
    }
    // The distance counts from the element itself: an element at 15 with distance 30 has its names
    // at 45.
    const uint32_t pos = m_header[element].offset + uint32_t(v.linearReference);
    uint32_t next = 0;
    // The names must not start among the elements. In the second call next is both the start and
    // the result, which works because pos is passed by value.
    if (pos < m_linearStart || !ReadName(pos, first, next) || !ReadName(next, second, next)) {
        error = "linear reference of element " + std::to_string(element) + " lies outside the block";
        return false;
    }
    return true;
}

bool OnBLocationUnitReader::GetClusterKey(uint8_t index, uint32_t& key) const
{
    // A reference can hold indexes up to 63 while the array may be shorter, so the index has to be
    // tested for each reference.
    if (index >= m_clusters.size())
        return false;
    key = m_clusters[index];
    return true;
}

bool OnBTMCTableEntryWriter::Write(uint8_t* dest, const TableEntry& e)
{
    // The fields are packed without padding, 1 + 1 + 1 + 4 + 4 + 2 = 13 bytes, so the wide ones
    // lie at odd offsets and go through the accessor instead of a struct copy.
    dest[0] = e.tableNumber;
    dest[1] = e.caType;
    dest[2] = e.levels;
    BitMaskAccessor::SetU32(dest + 3, e.root);
    BitMaskAccessor::SetU32(dest + 7, e.arrayOffset);
    BitMaskAccessor::SetU16(dest + 11, e.arraySize);
    const bool ok = Read(dest) == e;
    ONB_ASSERT(ok);
    return ok;
}

TableEntry OnBTMCTableEntryWriter::Read(const uint8_t* src)
{
    TableEntry e;
    e.tableNumber = src[0];
    e.caType = src[1];
    e.levels = src[2];
    e.root = BitMaskAccessor::GetU32(src + 3);
    e.arrayOffset = BitMaskAccessor::GetU32(src + 7);
    e.arraySize = BitMaskAccessor::GetU16(src + 11);
    return e;
}

bool OnBTMCTableReader::Read(const uint8_t* table, size_t available, uint8_t& countryCode,
                             std::vector<TableEntry>& entries, std::string& error)
{
    // Both results are reset first, so a refused table leaves no entries and country code 0.
    entries.clear();
    countryCode = 0;
    if (table == nullptr || available < kTableHeadSize) {
        error = "TMC table shorter than its 2-byte head";
        return false;
    }
    const uint32_t n = table[1];
    // Three entries need 2 + 3 * 13 = 41 bytes. Since this is checked for the whole table at once,
    // the loop below needs no test of its own.
    if (kTableHeadSize + uint64_t(kTableEntrySize) * n > available) {
        error = "TMC table of " + std::to_string(n) + " entries runs past its record";
        return false;
    }
    countryCode = table[0];
    for (uint32_t i = 0; i < n; ++i)
        entries.push_back(OnBTMCTableEntryWriter::Read(table + kTableHeadSize + kTableEntrySize * i));
    return true;
}

/*
 * Packs and unpacks small byte records: postal codes, street sets and house-number lists, along
 * with an integer direction and a guidance length. OnBZip works in place on memory supplied by its
 * caller, so SetZipCode must run before the getters mean anything. OnBStreetSet only reads:
 * GetStreet checks that the tables fit, then Edge turns each position and reference index into an
 * edge number. The list walkers test each position against the record's size before they read it.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

// ---- OnBZip ------------------------------------------------------------------------------------

uint32_t OnBZip::SetZipCode(const char* text)
{
    // Null is treated like an empty text: both store a single byte with kind kCharacters and
    // length 0.
    const size_t len = text == nullptr ? 0 : std::strlen(text);
    ONB_ASSERT(len <= kMaxLength);
    if (len > kMaxLength)
        return 0;

    // A number only when it reads back unchanged: no leading zeros, signs, blanks or letters.
    bool number = len > 0 && len <= 10;
    // Ten digits can exceed 32 bits, so the value is gathered in 64 and its range is tested
    // afterwards.
    uint64_t value = 0;
    for (size_t i = 0; number && i < len; ++i) {
        if (text[i] < '0' || text[i] > '9')
            number = false;
        else
            value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (number) {
        char back[24];
        std::snprintf(back, sizeof back, "%llu", static_cast<unsigned long long>(value));
        // "01234" prints back as "1234" and so stays text, as does "4294967296", which is one more
        // than 32 bits can hold.
        number = value <= 0xFFFFFFFFull && std::strcmp(back, text) == 0;
    }
    uint32_t bytes = 0;
    Kind kind = kCharacters;
    if (number) {
        // The narrowest width wins. "80331" is 0x0139CB, above 0xFFFF, so it takes three bytes:
        // the record is 31 CB 39 01 and the result is 4.
        if (value > 0xFFFFFF) {
            kind = kNumber4;
            bytes = 4;
        } else if (value > 0xFFFF) {
            kind = kNumber3;
            bytes = 3;
        } else {
            kind = kNumber2;
            bytes = 2;
        }
    } else {
        bytes = static_cast<uint32_t>(len);
    }
    // The kind goes in first and overwrites the whole byte, which clears old bits; SetLength then
    // keeps the low nibble and adds the length above it.
    m_record[0] = kind;
    if (!SetLength(bytes))
        return 0;
    for (uint32_t i = 0; i < bytes; ++i)
        m_record[1 + i] = number ? static_cast<uint8_t>(value >> (8 * i)) : static_cast<uint8_t>(text[i]);
    return 1 + bytes;
}

bool OnBZip::SetLength(uint32_t length)
{
    ONB_ASSERT(length <= kMaxLength);
    if (length > kMaxLength)
        return false;
    m_record[0] = static_cast<uint8_t>((m_record[0] & 0x0F) | (length << 4));
    const bool back = GetLength() == length;
    ONB_ASSERT(back);
    return back;
}

std::string OnBZip::GetZipCode() const
{
    const uint32_t len = GetLength();
    if (GetKind() == kCharacters)
        return std::string(reinterpret_cast<const char*>(m_record + 1), len);
    uint64_t v = 0;
    // Goes from the last byte to the first because the number is little-endian: CB 39 01 gives
    // back 80331.
    for (uint32_t i = len; i > 0; --i)
        v = (v << 8) | m_record[i];
    return std::to_string(v);
}

// ---- OnBStreetSet ------------------------------------------------------------------------------

namespace {
void SetError(std::string* error, const char* text, uint32_t pos)
{
    if (error)
        *error = std::string("street set: ") + text + " at byte " + std::to_string(pos);
}
} // namespace

// Appends one edge after checking its reference index. It relies on GetStreet having verified that
// the reference table lies within the record. Reference 0x000102 with edge position 5 becomes
// 0x00010205.
bool OnBStreetSet::Edge(uint32_t edgePos, uint32_t refIndex, OnBStreetData& street, std::string* error) const
{
    const uint32_t refs = GetReferenceCount();
    if (refIndex >= refs) {
        SetError(error, "cluster reference index out of range", refIndex);
        return false;
    }
    const uint32_t reference = BitMaskAccessor::GetU24(m_record + 3 + 3 * refIndex);
    street.m_edges.push_back((reference << 8) | edgePos);
    return true;
}

bool OnBStreetSet::GetStreet(uint32_t index, OnBStreetData& street, std::string* error) const
{
    street = OnBStreetData();
    if (m_size < 3) {
        SetError(error, "record shorter than its counts", 0);
        return false;
    }
    const uint32_t s = GetSimpleCount(), c = GetComplexCount(), r = GetReferenceCount();
    // With 2 simple streets, 1 complex street and 3 references, the simple table starts at byte
    // 12, the complex table at 16 and the lists at 21. The counts are single bytes, so these sums
    // cannot overflow.
    const uint32_t simpleStart = 3 + 3 * r;
    const uint32_t complexStart = simpleStart + 2 * s;
    const uint32_t listsStart = complexStart + 5 * c;
    if (listsStart > m_size) {
        SetError(error, "tables pass the end of the record", listsStart);
        return false;
    }
    if (index < s) {
        const uint8_t* p = m_record + simpleStart + 2 * index;
        street.m_flag = (p[1] & 0x10) != 0;
        return Edge(p[0], p[1] & 0x0F, street, error);
    }
    if (index >= s + c)
        return false;
    const uint8_t* p = m_record + complexStart + 5 * (index - s);
    const bool hasList = (p[0] & 0x80) != 0;
    street.m_flag = (p[0] & 0x40) != 0;
    street.m_value4 = static_cast<uint8_t>((p[0] >> 2) & 0x0F);
    street.m_value2 = static_cast<uint8_t>(p[0] & 0x03);
    if (!Edge(p[1], p[2], street, error))
        return false;
    // Without a list, bytes 3 and 4 are always taken as a second edge, so such a street has
    // exactly two.
    if (!hasList)
        return Edge(p[3], p[4], street, error);
    const uint16_t word = BitMaskAccessor::GetU16(p + 3);
    // A clear bit 0 means that the first edge is the only one.
    if ((word & 1) == 0)
        return true;
    // A word of 5 has bit 0 set and places the list 2 bytes behind the complex table.
    uint32_t pos = listsStart + (word >> 1);
    for (;;) {
        // Tested for each entry, so a list that lacks its closing entry ends here. Edges gathered
        // before the failure stay in street.
        if (pos + 2 > m_size) {
            SetError(error, "edge list passes the end of the record", pos);
            return false;
        }
        if (!Edge(m_record[pos], m_record[pos + 1] & 0x7F, street, error))
            return false;
        if ((m_record[pos + 1] & 0x80) == 0)
            return true;
        pos += 2;
    }
}

// ---- House-number ranges -----------------------------------------------------------------------

namespace OnBStorageRoadNameCluster {

bool GetHouseNumberRanges(const uint8_t* cluster, uint32_t clusterSize, std::vector<uint32_t>& table)
{
    table.assign(kHouseNumberEntries, kNoRange);
    if (clusterSize < 3)
        return false;
    uint32_t pos = BitMaskAccessor::GetU16(cluster + 1);
    // -1 marks that no range has been seen yet, which lets the first value act as an entry number
    // instead of a distance.
    int64_t entry = -1;
    for (;;) {
        if (pos >= clusterSize)
            return false;
        const uint8_t first = cluster[pos];
        uint32_t value = first >> 4;
        if (value == 15)
            return true;
        const uint32_t rangeSize = (first & 1) ? 3 : 6;
        uint32_t size = rangeSize;
        if (value == 14) {
            // The extra byte must lie inside the cluster before it is read; it then counts towards
            // the size of this range.
            if (pos + rangeSize >= clusterSize)
                return false;
            value = cluster[pos + rangeSize];
            size += 1;
        }
        if (pos + size > clusterSize)
            return false;
        // Values 3, 0, 2 lead to entries 3, 3 and 5. The second range does not replace the
        // position stored for entry 3, so the table keeps the first range of each.
        const bool newEntry = entry < 0 || value != 0;
        entry = entry < 0 ? value : entry + value;
        ONB_ASSERT(entry < static_cast<int64_t>(kHouseNumberEntries));
        if (entry >= static_cast<int64_t>(kHouseNumberEntries))
            return false;
        if (newEntry)
            table[static_cast<size_t>(entry)] = pos;
        pos += size;
    }
}

} // namespace OnBStorageRoadNameCluster

// ---- Angles and sizes ----------------------------------------------------------------------------

namespace {

// Slot k holds the tangent of k + 1 degrees times 10000, rounded down. The small addend keeps the
// tangent of 45 degrees at 10000 should the floating-point result fall just short.
struct TanTable {
    int32_t t[89];
    TanTable()
    {
        const double kPi = 3.14159265358979323846;
        for (int k = 0; k < 89; ++k)
            t[k] = static_cast<int32_t>(std::floor(std::tan((k + 1) * kPi / 180.0) * 10000.0 + 1e-6));
    }
};

} // namespace

int32_t ComputeAngleDegrees(int32_t dx, int32_t dy)
{
    // Zero components are settled first, which also keeps dy = 0 out of the division; (0, 0) gives
    // 90.
    if (dy == 0)
        return dx < 0 ? 270 : 90;
    if (dx == 0)
        return dy < 0 ? 180 : 0;
    static const TanTable table;
    // The product needs 64 bits, as dx times 10000 passes the 32-bit range from 214749 on.
    const int64_t q = static_cast<int64_t>(dx) * 10000 / dy;
    const int64_t r = q < 0 ? -q : q;
    // 572899 is the table's last slot, the tangent of 89 degrees, so steeper ratios never reach
    // the search.
    if (r >= 572899)
        return dx < 0 ? 270 : 90;
    int32_t base = 0;
    bool mirrored = false;
    if (dx < 0 && dy < 0)
        base = 180;
    else if (dx < 0) {
        base = 270;
        mirrored = true;
    } else if (dy < 0) {
        base = 90;
        mirrored = true;
    }
    // The step halves through 22, 11, 5, 2 and 1, so k stays between 3 and 85 and slot k + 1
    // always exists. The search ends on a matching pair of slots or when the step reaches 0.
    int32_t k = 44, s = 44;
    for (;;) {
        s /= 2;
        if (table.t[k] <= r && r < table.t[k + 1])
            break;
        if (s == 0)
            break;
        k = r < table.t[k] ? k - s : k + s;
    }
    return mirrored ? base + (90 - k) : base + k;
}

uint32_t GuidanceExtensionLength(const uint8_t* extension)
{
    // Type 1 is settled by the first byte alone, while types 2 and 3 need a second readable byte.
    switch (extension[0]) {
    case 1:
        return 2;
    case 2:
        return extension[1] & 0x0F;
    case 3:
        return extension[1];
    default:
        ONB_ASSERT(false);
        return 0;
    }
}

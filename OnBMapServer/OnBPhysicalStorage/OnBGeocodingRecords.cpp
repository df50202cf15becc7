/*
 * Decodes pieces of the geocoding records straight from their bytes: offset tables, name lists,
 * rectangles and postal codes. Functions that search or follow stored lengths take the number of
 * bytes available and answer 0 or false when the data does not fit; 0 is free for this because a
 * valid length or position is at least 1. The getters for fixed positions take no size, so their
 * caller must know that the record is long enough. Clusters and the world record share one offset
 * table reader.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h"

#include <cstdio>
#include <cstring>

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"

namespace {

// Length of the text at p including its zero; 0 when no zero comes within available.
uint32_t TextLength(const uint8_t* p, uint32_t available)
{
    // The zero is counted, so an empty text has length 1 and stays distinct from the failure
    // value.
    const void* zero = std::memchr(p, 0, available);
    return zero == nullptr ? 0 : uint32_t(static_cast<const uint8_t*>(zero) - p) + 1;
}

// A u16 count at byte 1 and as many u16 offsets counted from byte 1; each must point before
// limit (at == limit allowed with atEnd).
bool ReadOffsetTable(const uint8_t* p, uint32_t size, bool atEnd, std::vector<uint32_t>& out)
{
    out.clear();
    const uint32_t n = BitMaskAccessor::GetU16(p + 1);
    // The caller has checked that size is at least 3, which the count needs. Two offsets need 3 +
    // 2 * 2 = 7 bytes.
    if (3 + 2ull * n > size)
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        // Adding 1 turns an offset counted from byte 1 into one counted from p: a stored 6 becomes
        // 7, the first byte after a table of two.
        const uint32_t at = 1 + BitMaskAccessor::GetU16(p + 3 + 2 * i);
        if (at > size || (at == size && !atEnd))
            return false;
        out.push_back(at);
    }
    return true;
}

} // namespace

namespace OnBAdministrative {

uint32_t GetLanguageChainLength(const uint8_t* chain, uint32_t available)
{
    // The last language of a chain is the one without the continuation flag, and it is counted
    // too.
    for (uint32_t i = 0; i < available; ++i)
        if (!HasMoreLanguages(chain[i]))
            return i + 1;
    return 0;
}

uint32_t SkipName(const uint8_t* entry, uint32_t available, bool multiLanguage)
{
    const uint32_t text = TextLength(entry, available);
    if (text == 0 || !multiLanguage)
        return text;
    const uint32_t chain = GetLanguageChainLength(entry + text, available - text);
    return chain == 0 ? 0 : text + chain;
}

uint32_t GetNameListSize(const uint8_t* block, uint32_t available, bool multiLanguage)
{
    uint32_t pos = 0;
    while (pos < available) {
        // A zero where a name would start ends the list and is part of its size. Without
        // languages, the bytes 'A' 0 'B' 'C' 0 0 are passed at 0, 2 and 5, giving 6; an empty list
        // gives 1.
        if (block[pos] == 0)
            return pos + 1;
        const uint32_t n = SkipName(block + pos, available - pos, multiLanguage);
        if (n == 0)
            return 0;
        pos += n;
    }
    return 0;
}

bool ReadNames(const uint8_t* block, uint32_t available, bool multiLanguage, std::vector<OnBAdministrativeName>& out)
{
    out.clear();
    uint32_t pos = 0;
    while (pos < available) {
        // Running out of bytes before this closing zero is a failure, and out then keeps the names
        // completed so far.
        if (block[pos] == 0)
            return true;
        const uint32_t text = TextLength(block + pos, available - pos);
        if (text == 0)
            return false;
        OnBAdministrativeName name;
        name.m_text.assign(reinterpret_cast<const char*>(block + pos), text - 1);
        pos += text;
        if (multiLanguage) {
            const uint32_t chain = GetLanguageChainLength(block + pos, available - pos);
            if (chain == 0)
                return false;
            for (uint32_t i = 0; i < chain; ++i)
                name.m_languages.push_back(ReadLanguage(block[pos + i]));
            pos += chain;
        }
        out.push_back(std::move(name));
    }
    return false;
}

// The two low bits of the word are not part of the index: 0x0016 gives 5.
uint32_t GetParentIndex(const uint8_t* record) { return BitMaskAccessor::GetU16(record) >> 2; }
uint32_t GetParentCluster(const uint8_t* record) { return BitMaskAccessor::GetU16(record + 2); }

void GetRect(const uint8_t* record, int32_t out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = BitMaskAccessor::GetI32(record + kHeaderSize + 4 * i);
}

} // namespace OnBAdministrative

namespace OnBAdminCluster {

bool GetRecordOffsets(const uint8_t* cluster, uint32_t size, std::vector<uint32_t>& out)
{
    out.clear();
    // The size test comes first because the flag byte and the count after it take three bytes.
    if (size < 3 || (cluster[0] & kAlternative) != 0)
        return false;
    return ReadOffsetTable(cluster, size, false, out);
}

} // namespace OnBAdminCluster

namespace OnBSmallestUnit {

uint32_t GetStreetSetPos(const uint8_t* record, uint32_t size)
{
    if (size <= kZipPos)
        return 0;
    // The high four bits of the zip byte give the number of bytes after it, 0 to 15. A value of
    // 0x3 there puts the result at kZipPos + 4, which may equal size.
    const uint32_t end = kZipPos + 1 + (record[kZipPos] >> 4);
    return end <= size ? end : 0;
}

bool GetZipText(const uint8_t* record, uint32_t size, std::string& out)
{
    out.clear();
    // This check also guarantees that the zip bytes read below lie inside the record.
    if (GetStreetSetPos(record, size) == 0)
        return false;
    const uint8_t* zip = record + kZipPos;
    const uint32_t length = zip[0] >> 4;
    const uint32_t kind = zip[0] & 0x0F;
    uint32_t value = 0;
    switch (kind) {
    case OnBZip::kNumber2:
    case OnBZip::kNumber3:
    case OnBZip::kNumber4:
        // The number kinds have a fixed length, two more than the kind's code, so a differing
        // length is refused.
        if (length != kind + 2)
            return false;
        for (uint32_t i = 0; i < length; ++i)
            value |= uint32_t(zip[1 + i]) << (8 * i);
        // The bytes are little-endian and the text has no leading zeros: 39 30 is 0x3039 and gives
        // "12345".
        out = std::to_string(value);
        return true;
    case OnBZip::kCharacters:
        out.assign(reinterpret_cast<const char*>(zip + 1), length);
        return true;
    default:
        return false;
    }
}

} // namespace OnBSmallestUnit

namespace OnBCountryRecord {

void GetRect(const uint8_t* record, int32_t out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = BitMaskAccessor::GetI32(record + kRectPos + 4 * i);
}

} // namespace OnBCountryRecord

namespace OnBWorld {

bool GetCountryOffsets(const uint8_t* world, uint32_t size, std::vector<uint32_t>& out)
{
    out.clear();
    if (size < 3 || world[0] != 1)
        return false;
    // Unlike in a cluster, an offset may equal the size here: in 100 bytes a stored 99 becomes 100
    // and is accepted.
    return ReadOffsetTable(world, size, true, out);
}

} // namespace OnBWorld

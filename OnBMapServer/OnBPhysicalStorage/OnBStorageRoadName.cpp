/*
 * Reads road-name records straight out of a cluster's bytes, without copying them. GetRoadName
 * comes first: it finds the record through the position table and fills the reference that the
 * accessors work on. They go from the flags byte to a part through PartPos, or past the header
 * through HeaderEnd, and then step over zero-terminated texts one by one, since no text has a
 * stored length. Every text handed out points into the cluster or at an empty literal, so the
 * cluster's bytes must stay in place and unchanged while a reference or a text from it is in use.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBStorageRoadName.h"

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

namespace {

// The sum is formed in 64 bits, so a position near the 32-bit limit cannot wrap round and pass the
// check. A cleared reference fails here too, which lets callers test position and reference at
// once.
bool Inside(const OnBStorageRoadNameRef& ref, uint64_t pos, uint64_t count)
{
    return ref.m_cluster != nullptr && pos + count <= ref.m_clusterSize;
}

// Position behind the zero-terminated text at pos; 0 when it does not end inside the cluster.
uint32_t SkipText(const OnBStorageRoadNameRef& ref, uint32_t pos)
{
    // A found text ends at position 1 or later, because pos is raised before the return; 0 is
    // therefore free to mean failure.
    while (pos < ref.m_clusterSize) {
        if (ref.m_cluster[pos++] == 0)
            return pos;
    }
    return 0;
}

// Reads entry n of the text table at pos (cluster position).
bool TextEntry(const OnBStorageRoadNameRef& ref, uint32_t pos, uint32_t n, OnBRoadNameText& out)
{
    out = OnBRoadNameText();
    const bool withByte = (ref.m_textFlags & OnBStorageRoadNameCluster::kTextByteFollows) != 0;
    const bool withSecond = (ref.m_textFlags & OnBStorageRoadNameCluster::kSecondTextFollows) != 0;
    // Entries differ in length, so entry n is reached by walking over all those before it. The
    // loop knows no entry count and stops only at n or at the cluster's end; keeping n below the
    // list's count is up to the caller.
    for (uint32_t i = 0;; ++i) {
        const uint32_t textPos = pos;
        pos = SkipText(ref, pos);
        if (pos == 0)
            return false;
        // Without a byte per entry, each entry takes the cluster-wide one that GetRoadName copied
        // from byte 4.
        uint8_t byte = ref.m_defaultByte;
        if (withByte) {
            if (!Inside(ref, pos, 1))
                return false;
            byte = ref.m_cluster[pos++];
        }
        uint32_t secondPos = 0;
        if (withSecond) {
            secondPos = pos;
            pos = SkipText(ref, pos);
            if (pos == 0)
                return false;
        }
        if (i == n) {
            out.m_text = reinterpret_cast<const char*>(ref.m_cluster + textPos);
            out.m_byte = byte;
            if (withSecond)
                out.m_second = reinterpret_cast<const char*>(ref.m_cluster + secondPos);
            return true;
        }
    }
}

// A plain zero-terminated text at pos (cluster position); null when it does not end inside.
const char* PlainText(const OnBStorageRoadNameRef& ref, uint32_t pos)
{
    if (!Inside(ref, pos, 1) || SkipText(ref, pos) == 0)
        return nullptr;
    return reinterpret_cast<const char*>(ref.m_cluster + pos);
}

uint8_t Flags(const OnBStorageRoadNameRef& ref)
{
    // Giving 0 for a cleared reference makes every part look absent, so callers need no check of
    // their own.
    return Inside(ref, ref.m_recordPos, 2) ? ref.m_cluster[ref.m_recordPos] : 0;
}

// Cluster position of part (bit) of the record, 0 when absent or outside.
uint32_t PartPos(const OnBStorageRoadNameRef& ref, uint8_t bit)
{
    const uint8_t flags = Flags(ref);
    if ((flags & bit) == 0)
        return 0;
    // Only set flags have a slot, so the slot of a part depends on the lower flags. With flags
    // 0x05, part C's position stands at record byte 4: 2 fixed bytes plus 2 for part A.
    uint32_t slot = ref.m_recordPos + 2;
    for (uint8_t b = OnBStorageRoadName::kPartA; b < bit; b = static_cast<uint8_t>(b << 1))
        if (flags & b)
            slot += 2;
    if (!Inside(ref, slot, 2))
        return 0;
    const uint32_t pos = ref.m_recordPos + BitMaskAccessor::GetU16(ref.m_cluster + slot);
    return Inside(ref, pos, 1) ? pos : 0;
}

// Position behind the header (the positions of parts A, B, C).
uint32_t HeaderEnd(const OnBStorageRoadNameRef& ref)
{
    const uint8_t flags = Flags(ref);
    // Flag bits 3 and 4 are left out here although they add two bytes each; callers add those
    // themselves. Flags 0x03 give record position + 6.
    uint32_t pos = ref.m_recordPos + 2;
    for (uint8_t b : {OnBStorageRoadName::kPartA, OnBStorageRoadName::kPartB, OnBStorageRoadName::kPartC})
        if (flags & b)
            pos += 2;
    return pos;
}

uint32_t CountAt(const OnBStorageRoadNameRef& ref, uint8_t bit)
{
    const bool present = (Flags(ref) & bit) != 0;
    // Asking for a part that a valid record lacks counts as a caller's error, while a cleared
    // reference quietly gives 0.
    ONB_ASSERT(!ref.IsSet() || present);
    const uint32_t pos = PartPos(ref, bit);
    return pos == 0 ? 0 : ref.m_cluster[pos];
}

} // namespace

namespace OnBStorageRoadNameCluster {

void Reset(OnBStorageRoadNameRef& ref)
{
    ref = OnBStorageRoadNameRef();
}

bool GetRoadName(const uint8_t* cluster, uint32_t clusterSize, uint32_t index, OnBStorageRoadNameRef& ref)
{
    Reset(ref);
    // Seven bytes are the least that hold the fixed bytes up to the count at 5, so the reads of
    // bytes 0, 3 and 4 below need no further check.
    if (cluster == nullptr || clusterSize < kValueTablePos + 2 || index > 255)
        return false;
    const uint32_t n = BitMaskAccessor::GetU16(cluster + kValueTablePos);
    // An empty table is just its count word; otherwise four more bytes follow the n values. With n
    // = 2 the table takes 14 bytes, so the slot of index 3 is at 5 + 14 + 6 = 25.
    const uint64_t tableSize = n == 0 ? 2 : 6 + 4ull * n;
    const uint64_t slot = kValueTablePos + tableSize + 2ull * index;
    if (slot + 2 > clusterSize)
        return false;
    const uint32_t recordPos = BitMaskAccessor::GetU16(cluster + slot);
    // Both fixed record bytes must lie inside; GetValue relies on this when it reads the second
    // one unchecked.
    if (recordPos + 2ull > clusterSize)
        return false;
    ref.m_cluster = cluster;
    ref.m_clusterSize = clusterSize;
    ref.m_recordPos = recordPos;
    ref.m_clusterByte = cluster[0];
    ref.m_textFlags = cluster[3] & (kTextByteFollows | kCopiedBit | kSecondTextFollows);
    ref.m_defaultByte = cluster[4];
    ref.m_valueTablePos = kValueTablePos;
    return true;
}

} // namespace OnBStorageRoadNameCluster

namespace OnBStorageRoadName {

uint32_t GetPartACount(const OnBStorageRoadNameRef& ref)
{
    return CountAt(ref, kPartA);
}
uint32_t GetPartBCount(const OnBStorageRoadNameRef& ref)
{
    return CountAt(ref, kPartB);
}
uint32_t GetPartCCount(const OnBStorageRoadNameRef& ref)
{
    return CountAt(ref, kPartC);
}

uint32_t GetPartCPosition(const OnBStorageRoadNameRef& ref)
{
    const uint32_t pos = PartPos(ref, kPartC);
    return pos == 0 ? 0 : pos - ref.m_recordPos;
}

uint32_t HasReferencedText(const OnBStorageRoadNameRef& ref)
{
    return (Flags(ref) & kReferencedText) ? 1 : 0;
}

bool GetByteBehindHeader(const OnBStorageRoadNameRef& ref, uint8_t& byte, uint32_t& referencedPos, uint8_t two[2])
{
    byte = 0;
    referencedPos = 0;
    two[0] = two[1] = 0;
    if (!ref.IsSet())
        return false;
    // The order is fixed: referenced position, two bytes, count byte. With flags 0x19 they stand
    // at record bytes 4, 6 and 8. On a false return the earlier outputs may already be filled.
    const uint8_t flags = Flags(ref);
    uint32_t pos = HeaderEnd(ref);
    if (flags & kReferencedText) {
        if (!Inside(ref, pos, 2))
            return false;
        referencedPos = BitMaskAccessor::GetU16(ref.m_cluster + pos);
        pos += 2;
    }
    if (flags & kTwoBytes) {
        if (!Inside(ref, pos, 2))
            return false;
        two[0] = ref.m_cluster[pos];
        two[1] = ref.m_cluster[pos + 1];
        pos += 2;
    }
    if (!Inside(ref, pos, 1))
        return false;
    byte = ref.m_cluster[pos];
    return true;
}

bool GetName(const OnBStorageRoadNameRef& ref, uint32_t n, OnBRoadNameText& out)
{
    out = OnBRoadNameText();
    if (!ref.IsSet())
        return false;
    const uint8_t flags = Flags(ref);
    // The last + 1 steps over the count byte. n is not compared with that count here, so callers
    // must stay below GetNameCount.
    uint32_t pos = HeaderEnd(ref) + ((flags & kReferencedText) ? 2 : 0) + ((flags & kTwoBytes) ? 2 : 0) + 1;
    return TextEntry(ref, pos, n, out);
}

bool GetPartAText(const OnBStorageRoadNameRef& ref, uint32_t n, OnBRoadNameText& out)
{
    out = OnBRoadNameText();
    ONB_ASSERT(!ref.IsSet() || (Flags(ref) & kPartA));
    const uint32_t pos = PartPos(ref, kPartA);
    if (pos == 0 || n >= ref.m_cluster[pos])
        return false;
    return TextEntry(ref, pos + 1, n, out);
}

bool GetPartCEntry(const OnBStorageRoadNameRef& ref, uint32_t n, uint8_t& byte, OnBRoadNameText& out)
{
    out = OnBRoadNameText();
    byte = 0;
    ONB_ASSERT(!ref.IsSet() || (Flags(ref) & kPartC));
    const uint32_t pos = PartPos(ref, kPartC);
    if (pos == 0)
        return false;
    const uint32_t count = ref.m_cluster[pos];
    if (n >= count || !Inside(ref, pos + 1, count))
        return false;
    byte = ref.m_cluster[pos + 1 + n];
    // The texts start behind all the info bytes: with the part at 40 and a count of 3, the info
    // bytes are 41 to 43 and the first text is at 44.
    return TextEntry(ref, pos + 1 + count, n, out);
}

const char* GetReferencedText(const OnBStorageRoadNameRef& ref)
{
    uint8_t byte = 0, two[2];
    uint32_t rel = 0;
    // The flag has to be tested first, since rel stays 0 without it and would point at the
    // record's own flags byte.
    if (!HasReferencedText(ref) || !GetByteBehindHeader(ref, byte, rel, two))
        return "";
    const char* text = PlainText(ref, ref.m_recordPos + rel);
    return text == nullptr ? "" : text;
}

uint32_t GetNameCount(const OnBStorageRoadNameRef& ref)
{
    uint8_t byte = 0, two[2];
    uint32_t rel = 0;
    return GetByteBehindHeader(ref, byte, rel, two) ? byte : 0;
}

bool GetPartBEntry(const OnBStorageRoadNameRef& ref, uint32_t n, uint8_t& info, const char*& text)
{
    info = 0;
    text = "";
    ONB_ASSERT(!ref.IsSet() || (Flags(ref) & kPartB));
    const uint32_t pos = PartPos(ref, kPartB);
    if (pos == 0)
        return false;
    const uint32_t count = ref.m_cluster[pos];
    if (n >= count || !Inside(ref, pos + 1, count))
        return false;
    info = ref.m_cluster[pos + 1 + n];
    uint32_t at = pos + 1 + count;
    for (uint32_t i = 0; i < n; ++i) {
        at = SkipText(ref, at);
        if (at == 0)
            return false;
    }
    const char* found = PlainText(ref, at);
    if (found == nullptr)
        return false;
    text = found;
    return true;
}

const char* GetTwoBytesText(const OnBStorageRoadNameRef& ref)
{
    uint8_t byte = 0, two[2];
    uint32_t rel = 0;
    if ((Flags(ref) & kTwoBytes) == 0 || !GetByteBehindHeader(ref, byte, rel, two))
        return "";
    // The position is stored low byte first and counts from the record: bytes 0x34, 0x01 give
    // 0x134.
    const char* text = PlainText(ref, ref.m_recordPos + (two[0] | (uint32_t(two[1]) << 8)));
    return text == nullptr ? "" : text;
}

bool GetValue(const OnBStorageRoadNameRef& ref, uint16_t& high, uint16_t& low)
{
    high = low = 0;
    if (!ref.IsSet())
        return false;
    const uint8_t index = ref.m_cluster[ref.m_recordPos + 1];
    if (index == kNoValue)
        return false;
    const uint32_t t = ref.m_valueTablePos;
    if (!Inside(ref, t, 2))
        return false;
    const uint32_t n = BitMaskAccessor::GetU16(ref.m_cluster + t);
    uint64_t pos = 0;
    // Both branches amount to t + 2 + 4 * index, so with t = 5 index 2 reads at 15. An index equal
    // to n is accepted and reads the four bytes behind the n values.
    if (index == 0) {
        if (n == 0)
            return false;
        pos = t + 2;
    } else {
        if (index > n)
            return false;
        pos = t + 6 + 4ull * (index - 1);
    }
    if (!Inside(ref, pos, 4))
        return false;
    const uint32_t v = BitMaskAccessor::GetU32(ref.m_cluster + pos);
    high = static_cast<uint16_t>(v >> 16);
    low = static_cast<uint16_t>(v);
    return true;
}

} // namespace OnBStorageRoadName

/*
 * Packs element sizes or offsets into little byte arrays for the map file and reads them back. One
 * form stores a count, a base and running end sums of 3 or 4 bytes each; the condensed form stores
 * a count and finished 16-bit offsets. Each constructor runs its Export and keeps the result in
 * m_ok. Export writes into the caller's vector, cuts it to the stored size, then checks it through
 * the same static getters that read a stored array.
 */
#include "Export/Common/QVFOffsetArrayExporter.h"

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

QVFOffsetArrayExporter::QVFOffsetArrayExporter(uint32_t base, const std::vector<uint32_t>& sizes, bool relative,
                                               std::vector<uint8_t>& out, bool use32)
    : m_ok(Export(base, sizes, relative, out, use32))
{
}

// Entry i holds the sum of sizes 0 to i, the end of element i counted from the base. Sizes 10, 20,
// 5 with base 100 and relative false store base 100 and entries 10, 30, 35. The entry width is not
// stored, so a reader must know it and pick the 24 or 32 getters to match.
bool QVFOffsetArrayExporter::Export(uint32_t base, const uint32_t* sizes, uint32_t n, bool relative,
                                    std::vector<uint8_t>& out, bool use32)
{
    const uint32_t entryWidth = use32 ? 4u : 3u;
    const uint64_t stored64 = n == 0 ? kEmptySize : kEntriesPos + static_cast<uint64_t>(entryWidth) * n;
    // The format counts the array size in 16 bits; a larger array cannot be stored.
    ONB_ASSERT(stored64 <= kMaxStoredSize);
    // This refusal leaves the output empty; a later failure returns false with the bytes still in
    // it, so callers must go by the result.
    if (stored64 > kMaxStoredSize) {
        out.clear();
        return false;
    }
    const uint32_t storedSize = static_cast<uint32_t>(stored64);

    // The 100 spare bytes make room for the count and base in front of the entries, also when n is
    // 0. They must not drop below kEntriesPos, or the last entries would land past the end.
    out.assign(static_cast<size_t>(entryWidth) * n + 100, 0);
    bool ok = BitMaskAccessor::SetU16(&out[kCountPos], n);
    if (n > 0) {
        // With relative set, the base counts from the end of this array: base 0 then places the
        // first element directly behind it.
        const uint64_t storedBase = static_cast<uint64_t>(base) + (relative ? storedSize : 0);
        // The setter stands before "&& ok" so that it still runs after an earlier failure.
        ok = BitMaskAccessor::SetU32(&out[kBasePos], static_cast<int64_t>(storedBase)) && ok;
        uint64_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            sum += sizes[i];
            uint8_t* entry = &out[kEntriesPos + entryWidth * i];
            if (use32) {
                ok = BitMaskAccessor::SetU32(entry, static_cast<int64_t>(sum)) && ok;
            } else {
                ok = BitMaskAccessor::SetU24(entry, static_cast<int64_t>(sum)) && ok;
            }
        }
    }
    out.resize(storedSize);

    // Read the array back.
    const uint32_t storedCount = GetCount(out.data());
    ONB_ASSERT(storedCount == n);
    ok = ok && storedCount == n;
    // Repeats the start computed for writing, so each stored start is checked against the input
    // sizes rather than against the entries.
    uint64_t start = static_cast<uint64_t>(base) + (relative ? storedSize : 0);
    for (uint32_t i = 0; i < n && ok; ++i) {
        const uint32_t storedStart = use32 ? GetOffset32(out.data(), i) : GetOffset24(out.data(), i);
        const uint32_t storedElemSize = use32 ? GetSize32(out.data(), i) : GetSize24(out.data(), i);
        const bool startOk = storedStart == static_cast<uint32_t>(start);
        const bool sizeOk = (storedElemSize & 0xFFFF) == (sizes[i] & 0xFFFF);
        ONB_ASSERT(startOk);
        ONB_ASSERT(sizeOk);
        ok = ok && startOk && sizeOk;
        start += sizes[i];
    }
    return ok;
}

uint32_t QVFOffsetArrayExporter::GetCount(const uint8_t* stored)
{
    return BitMaskAccessor::GetU16(stored + kCountPos);
}

uint32_t QVFOffsetArrayExporter::GetBase(const uint8_t* stored)
{
    // An empty array has no base written, hence 0 without reading that far.
    return GetCount(stored) == 0 ? 0 : BitMaskAccessor::GetU32(stored + kBasePos);
}

uint32_t QVFOffsetArrayExporter::GetOffset24(const uint8_t* stored, uint32_t i)
{
    ONB_ASSERT(i < GetCount(stored));
    if (i >= GetCount(stored))
        return 0;
    const uint32_t base = BitMaskAccessor::GetU32(stored + kBasePos);
    // An element starts where the one before it ends. In the example, element 1 starts at 100 + 10
    // = 110; element 0 has no entry before it and starts at the base.
    return i == 0 ? base : base + BitMaskAccessor::GetU24(stored + kEntriesPos + 3 * (i - 1));
}

uint32_t QVFOffsetArrayExporter::GetOffset32(const uint8_t* stored, uint32_t i)
{
    ONB_ASSERT(i < GetCount(stored));
    if (i >= GetCount(stored))
        return 0;
    const uint32_t base = BitMaskAccessor::GetU32(stored + kBasePos);
    return i == 0 ? base : base + BitMaskAccessor::GetU32(stored + kEntriesPos + 4 * (i - 1));
}

uint32_t QVFOffsetArrayExporter::GetSize24(const uint8_t* stored, uint32_t i)
{
    ONB_ASSERT(i < GetCount(stored));
    if (i >= GetCount(stored))
        return 0;
    const uint32_t end = BitMaskAccessor::GetU24(stored + kEntriesPos + 3 * i);
    // The size is the difference of two neighbouring ends, 30 - 10 = 20 for element 1 in the
    // example; the base plays no part.
    return i == 0 ? end : end - BitMaskAccessor::GetU24(stored + kEntriesPos + 3 * (i - 1));
}

uint32_t QVFOffsetArrayExporter::GetSize32(const uint8_t* stored, uint32_t i)
{
    ONB_ASSERT(i < GetCount(stored));
    if (i >= GetCount(stored))
        return 0;
    const uint32_t end = BitMaskAccessor::GetU32(stored + kEntriesPos + 4 * i);
    return i == 0 ? end : end - BitMaskAccessor::GetU32(stored + kEntriesPos + 4 * (i - 1));
}

CondensedOffsetArrayExporter::CondensedOffsetArrayExporter(const std::vector<uint32_t>& offsets, uint32_t base,
                                                           bool relative, std::vector<uint8_t>& out)
    : m_ok(Export(offsets, base, relative, out))
{
}

// Offsets 0 and 12 with base 0 and relative set give s = 6 and are stored as 6 and 18, behind the
// count 2.
bool CondensedOffsetArrayExporter::Export(const std::vector<uint32_t>& offsets, uint32_t base, bool relative,
                                          std::vector<uint8_t>& out)
{
    // kPreparedSize must hold at least 2 + 2 * kMaxCount bytes, since entries are written before
    // the vector is cut to s.
    out.assign(kPreparedSize, 0);
    const uint64_t n = offsets.size();
    ONB_ASSERT(n <= kMaxCount);
    if (n > kMaxCount) {
        out.clear();
        return false;
    }
    bool ok = BitMaskAccessor::SetU16(&out[0], static_cast<int64_t>(n));
    const uint64_t s = (n + 1) * 2;
    std::vector<int64_t> values(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        // Kept in 64 bits for the comparison below: a value above 65535 cannot come back equal
        // from two bytes, so the export returns false.
        values[i] = static_cast<int64_t>(offsets[i]) + base + (relative ? s : 0);
        ok = BitMaskAccessor::SetU16(&out[2 + 2 * i], values[i]) && ok;
    }
    out.resize(static_cast<size_t>(s));

    const uint32_t storedCount = GetCount(out.data());
    const bool sizeOk = out.size() == (static_cast<size_t>(storedCount) + 1) * 2;
    ONB_ASSERT(sizeOk);
    ok = ok && sizeOk;
    for (size_t i = 0; i < offsets.size() && ok; ++i) {
        const bool same = GetOffset(out.data(), static_cast<uint32_t>(i)) == values[i];
        ONB_ASSERT(same);
        ok = ok && same;
    }
    return ok;
}

uint32_t CondensedOffsetArrayExporter::GetCount(const uint8_t* stored)
{
    return BitMaskAccessor::GetU16(stored);
}

uint32_t CondensedOffsetArrayExporter::GetOffset(const uint8_t* stored, uint32_t i)
{
    ONB_ASSERT(i < GetCount(stored));
    // An index out of range gives 0, which a caller cannot tell from a stored 0.
    if (i >= GetCount(stored))
        return 0;
    return BitMaskAccessor::GetU16(stored + 2 + 2 * i);
}

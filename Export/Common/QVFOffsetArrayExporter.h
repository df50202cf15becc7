// Offset arrays: how one stored piece of the map file points to a run of elements.
//
// QVFOffsetArrayExporter, 24-bit form (little-endian):
//   byte 0          u16  count n of elements
//   byte 2          u32  base offset (present only when n > 0)
//   byte 6 + 3*i    u24  end offset of element i relative to the base (sum of sizes 0..i)
// The 32-bit form has u32 entries at 6 + 4*i. Stored size: 2 when n = 0, else 6 + 3n (6 + 4n).
// Element i starts at base (i = 0) or base + entry(i-1); its size is entry(i) - entry(i-1).
// With the relative flag the stored base counts from the end of the array itself
// (given base + stored size of the array).
//
// CondensedOffsetArrayExporter (little-endian):
//   byte 0          u16  count n
//   byte 2 + 2*i    u16  absolute offset of element i
// Stored size (n + 1) * 2; at most 4999 offsets.
//
// Both writers read their output back and assert on any difference; they return false when a
// value does not fit its field or the read-back differs.
#ifndef QVF_QVFOFFSETARRAYEXPORTER_H
#define QVF_QVFOFFSETARRAYEXPORTER_H

#include <cstddef>
#include <cstdint>
#include <vector>

class QVFOffsetArrayExporter {
public:
    static constexpr uint32_t kCountPos = 0;
    static constexpr uint32_t kBasePos = 2;
    static constexpr uint32_t kEntriesPos = 6;
    static constexpr uint32_t kEmptySize = 2;
    static constexpr uint32_t kMaxStoredSize = 0xFFFF;
    static constexpr uint32_t kMaxEntry24 = 0xFFFFFF;

    // Constructing the exporter performs the export (see Export); Ok() tells the result.
    QVFOffsetArrayExporter(uint32_t base, const std::vector<uint32_t>& sizes, bool relative, std::vector<uint8_t>& out,
                           bool use32 = false);
    virtual ~QVFOffsetArrayExporter() = default;
    bool Ok() const { return m_ok; }

    // Writes the array into out (resized to the stored size) and verifies it.
    static bool Export(uint32_t base, const uint32_t* sizes, uint32_t count, bool relative, std::vector<uint8_t>& out,
                       bool use32 = false);
    static bool Export(uint32_t base, const std::vector<uint32_t>& sizes, bool relative, std::vector<uint8_t>& out,
                       bool use32 = false)
    {
        return Export(base, sizes.data(), static_cast<uint32_t>(sizes.size()), relative, out, use32);
    }

    // Stored size of an array of n elements.
    static uint32_t StoredSize(uint32_t n, bool use32)
    {
        return n == 0 ? kEmptySize : kEntriesPos + (use32 ? 4u : 3u) * n;
    }

    // Readers of a stored array; i must be below the stored count (asserted; 0 otherwise).
    static uint32_t GetCount(const uint8_t* stored);
    static uint32_t GetBase(const uint8_t* stored);
    static uint32_t GetOffset24(const uint8_t* stored, uint32_t i);
    static uint32_t GetOffset32(const uint8_t* stored, uint32_t i);
    static uint32_t GetSize24(const uint8_t* stored, uint32_t i);
    static uint32_t GetSize32(const uint8_t* stored, uint32_t i);

private:
    bool m_ok = false;
};

class CondensedOffsetArrayExporter {
public:
    static constexpr uint32_t kPreparedSize = 10000;
    static constexpr uint32_t kMaxCount = kPreparedSize / 2 - 1; // 4999

    CondensedOffsetArrayExporter(const std::vector<uint32_t>& offsets, uint32_t base, bool relative,
                                 std::vector<uint8_t>& out);
    virtual ~CondensedOffsetArrayExporter() = default;
    bool Ok() const { return m_ok; }

    static bool Export(const std::vector<uint32_t>& offsets, uint32_t base, bool relative, std::vector<uint8_t>& out);

    static uint32_t GetCount(const uint8_t* stored);
    static uint32_t GetOffset(const uint8_t* stored, uint32_t i);

private:
    bool m_ok = false;
};

#endif

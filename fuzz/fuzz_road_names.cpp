// Fuzz target: the road-name readers of the map server (a road-name cluster and its records).
// Whatever the bytes, every position and text is checked against the cluster: each text handed
// out starts inside it and ends with its zero byte inside it, and nothing is read outside.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/OnBStorageRoadName.h"

namespace {
volatile uint64_t g_sink = 0;
const uint8_t* g_begin = nullptr;
const uint8_t* g_end = nullptr;

// A text of the cluster: inside it and terminated inside it; the empty text of no record is a
// constant of the reader.
void CheckText(const char* text)
{
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
    if (t == nullptr)
        __builtin_trap();
    if (t < g_begin || t >= g_end) {
        if (*text != '\0')
            __builtin_trap();
        return;
    }
    if (std::memchr(t, 0, size_t(g_end - t)) == nullptr)
        __builtin_trap();
}

void CheckEntry(const OnBRoadNameText& e)
{
    CheckText(e.m_text);
    CheckText(e.m_second);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input, so that a read past its end is one past the allocation.
    const std::vector<uint8_t> bytes(data, data + size);
    g_begin = bytes.data();
    g_end = bytes.data() + size;
    const uint32_t clusterSize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
    uint64_t sink = 0;
    for (uint32_t index = 0; index < 256; ++index) {
        OnBStorageRoadNameRef ref;
        if (!OnBStorageRoadNameCluster::GetRoadName(bytes.data(), clusterSize, index, ref))
            break;
        if (ref.m_recordPos >= size)
            __builtin_trap();
        namespace R = OnBStorageRoadName;
        // The counts of the parts the record has (asking for an absent one is the caller's fault).
        const uint8_t flags = bytes[ref.m_recordPos];
        const uint32_t a = flags & R::kPartA ? R::GetPartACount(ref) : 0;
        const uint32_t b = flags & R::kPartB ? R::GetPartBCount(ref) : 0;
        const uint32_t c = flags & R::kPartC ? R::GetPartCCount(ref) : 0;
        sink += a + b + c + R::HasReferencedText(ref);
        if (flags & R::kPartC)
            sink += R::GetPartCPosition(ref);
        uint8_t byte = 0, two[2] = {0, 0};
        uint32_t referenced = 0;
        if (R::GetByteBehindHeader(ref, byte, referenced, two))
            sink += byte + referenced + two[0] + two[1];
        OnBRoadNameText text;
        for (uint32_t n = 0; n < 4 && R::GetName(ref, n, text); ++n)
            CheckEntry(text);
        for (uint32_t n = 0; flags & R::kPartA && n < a + 1 && R::GetPartAText(ref, n, text); ++n)
            CheckEntry(text);
        for (uint32_t n = 0; flags & R::kPartC && n < c + 1 && R::GetPartCEntry(ref, n, byte, text); ++n) {
            CheckEntry(text);
            sink += byte;
        }
        CheckText(R::GetReferencedText(ref));
        uint16_t high = 0, low = 0;
        if (R::GetValue(ref, high, low))
            sink += high + low;
    }
    g_sink = sink; // what was read is used
    return 0;
}

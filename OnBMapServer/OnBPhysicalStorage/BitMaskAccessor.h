// Byte-wise little-endian access to on-board records.
//
// Every on-board number is stored least significant byte first, at any byte offset (records are
// packed, so no alignment is assumed). A 24-bit value takes three bytes. Bit fields live inside a
// 16- or 24-bit little-endian word: field (shift, width) holds bits shift .. shift+width-1.
//
// The setters take a wide signed value, assert that it fits the field (0 .. 2^width - 1), store
// its low bits and return whether it fitted; the getters never fail.
#ifndef ONB_BITMASKACCESSOR_H
#define ONB_BITMASKACCESSOR_H

#include <cstdint>

#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

class BitMaskAccessor {
public:
    static constexpr int64_t kMaxU8 = 0xFF;
    static constexpr int64_t kMaxU16 = 0xFFFF;
    static constexpr int64_t kMaxU24 = 0xFFFFFF;
    static constexpr int64_t kMaxU32 = 0xFFFFFFFFLL;

    static uint8_t GetU8(const uint8_t* p) { return p[0]; }
    static uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
    static uint32_t GetU24(const uint8_t* p)
    {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    }
    static uint32_t GetU32(const uint8_t* p) { return GetU24(p) | (static_cast<uint32_t>(p[3]) << 24); }
    static uint64_t GetU64(const uint8_t* p)
    {
        return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
    }
    static int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }

    static bool SetU8(uint8_t* p, int64_t v) { return Store(p, v, 1, kMaxU8); }
    static bool SetU16(uint8_t* p, int64_t v) { return Store(p, v, 2, kMaxU16); }
    static bool SetU24(uint8_t* p, int64_t v) { return Store(p, v, 3, kMaxU24); }
    static bool SetU32(uint8_t* p, int64_t v) { return Store(p, v, 4, kMaxU32); }
    static void SetU64(uint8_t* p, uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    static void SetI32(uint8_t* p, int32_t v) { Store(p, static_cast<uint32_t>(v), 4, kMaxU32); }

    // Bit field inside a 16-bit word.
    static uint32_t GetBits16(const uint8_t* p, unsigned shift, unsigned width)
    {
        return (GetU16(p) >> shift) & Mask(width);
    }
    static bool SetBits16(uint8_t* p, unsigned shift, unsigned width, int64_t v)
    {
        ONB_ASSERT(shift + width <= 16);
        const bool ok = v >= 0 && v <= static_cast<int64_t>(Mask(width));
        ONB_ASSERT(ok);
        const uint32_t m = Mask(width) << shift;
        const uint32_t w = (GetU16(p) & ~m) | ((static_cast<uint32_t>(v) << shift) & m);
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
        return ok;
    }
    // Bit field inside a 24-bit word.
    static uint32_t GetBits24(const uint8_t* p, unsigned shift, unsigned width)
    {
        return (GetU24(p) >> shift) & Mask(width);
    }
    static bool SetBits24(uint8_t* p, unsigned shift, unsigned width, int64_t v)
    {
        ONB_ASSERT(shift + width <= 24);
        const bool ok = v >= 0 && v <= static_cast<int64_t>(Mask(width));
        ONB_ASSERT(ok);
        const uint32_t m = Mask(width) << shift;
        const uint32_t w = (GetU24(p) & ~m) | ((static_cast<uint32_t>(v) << shift) & m);
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
        p[2] = static_cast<uint8_t>(w >> 16);
        return ok;
    }

private:
    static uint32_t Mask(unsigned width) { return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u); }
    static bool Store(uint8_t* p, int64_t v, int bytes, int64_t max)
    {
        const bool ok = v >= 0 && v <= max;
        ONB_ASSERT(v >= 0);
        ONB_ASSERT(v <= max);
        const uint64_t u = static_cast<uint64_t>(v);
        for (int i = 0; i < bytes; ++i)
            p[i] = static_cast<uint8_t>(u >> (8 * i));
        return ok;
    }
};

#endif

#pragma once
// Lengths in the compact row forms the export scans keep in memory: a base-128 number, low
// bits first, the high bit of a byte set while more follow. Written and read by the same run
// only (nothing of it is stored).

#include <cstddef>
#include <cstdint>

namespace rowlength {

// Appends n through put(byte).
template <class PutByte> void Put(size_t n, PutByte&& put)
{
    do {
        put(uint8_t((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
        n >>= 7;
    } while (n != 0);
}

// Reads a length at p and moves p past it.
inline size_t Get(const uint8_t*& p)
{
    size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = *p++;
        n |= size_t(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return n;
    }
}

} // namespace rowlength

/*
 * Lends out buffers that a derived class fills through FillBlock, freeing them only in the
 * destructor, and folds byte runs into an eight-byte exclusive-or hash.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFCache.h"

#include <cstring>

OnBSyncQVFCache::~OnBSyncQVFCache()
{
    for (uint8_t* b : m_buffers)
        delete[] b;
}

int OnBSyncQVFCache::ReadBlock(const OnBCacheRequest& request, uint8_t** buffer)
{
    // A byte count of 0 still allocates one byte, and the trailing parentheses zero the buffer.
    uint8_t* b = new uint8_t[request.m_byteCount > 0 ? request.m_byteCount : 1]();
    m_buffers.push_back(b);
    *buffer = b;
    if (!FillBlock(request, b)) {
        // FillBlock may have written part of the block before it failed.
        std::memset(b, 0, request.m_byteCount);
        return 1;
    }
    return 0;
}

namespace OnBQVFCache {

void HashCalculator::Calculate(const uint8_t* bytes, uint32_t count, uint8_t* hash8)
{
    uint8_t h[kHashSize] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t i = 0;
    // Eight bytes at a time, then the rest.
    for (; i + kHashSize <= count; i += kHashSize) {
        for (uint32_t j = 0; j < kHashSize; ++j)
            h[j] ^= bytes[i + j];
    }
    for (uint32_t j = 0; i < count; ++i, ++j)
        h[j] ^= bytes[i];
    std::memcpy(hash8, h, kHashSize);
}

} // namespace OnBQVFCache

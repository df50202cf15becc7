// Block cache of written map data and the 8-byte block hash.
//
// OnBCacheRequest: one read request (file offset, position, byte count, flag byte).
// OnBSyncQVFCache: hands out buffers filled by FillBlock (implemented by the user, e.g. from the
// output file) and frees them all when it goes.
// OnBQVFCache::HashCalculator: byte j of the hash is the exclusive or of all input bytes at
// positions i with i mod 8 = j (all zero for no input).
#ifndef ONB_ONBQVFCACHE_H
#define ONB_ONBQVFCACHE_H

#include <cstddef>
#include <cstdint>
#include <vector>

class OnBCacheRequest {
public:
    OnBCacheRequest() = default;
    OnBCacheRequest(uint64_t fileOffset, uint32_t position, uint32_t byteCount)
        : m_fileOffset(fileOffset), m_position(position), m_byteCount(byteCount)
    {
    }
    uint64_t m_fileOffset = 0;
    uint32_t m_position = 0;
    uint32_t m_byteCount = 0;
    uint8_t m_flags = 0;
};

class OnBSyncQVFCache {
public:
    OnBSyncQVFCache() = default;
    virtual ~OnBSyncQVFCache();
    OnBSyncQVFCache(const OnBSyncQVFCache&) = delete;
    OnBSyncQVFCache& operator=(const OnBSyncQVFCache&) = delete;

    // Fills buffer (request.m_byteCount bytes). False when the bytes cannot be read.
    virtual bool FillBlock(const OnBCacheRequest& request, uint8_t* buffer) = 0;

    // Allocates a buffer of the request's byte count (owned by the cache), lets FillBlock fill
    // it and hands it out. Result 0 on success, 1 when FillBlock failed (the buffer is then
    // still handed out, zero-filled).
    int ReadBlock(const OnBCacheRequest& request, uint8_t** buffer);

private:
    std::vector<uint8_t*> m_buffers;
};

namespace OnBQVFCache {

class HashCalculator {
public:
    static constexpr uint32_t kHashSize = 8;
    HashCalculator() = default;
    virtual ~HashCalculator() = default;
    // Writes the 8-byte hash of count bytes into hash8.
    static void Calculate(const uint8_t* bytes, uint32_t count, uint8_t* hash8);
};

} // namespace OnBQVFCache

#endif

// Block cache over the map file being written: the on-board B-tree readers check freshly written
// trees through it. Each block is read at its file offset and the writer's position is restored
// afterwards, so the next write still appends where it would have.
//
//     SyncQVFCache cache(file);
//     uint8_t* node = nullptr;
//     if (cache.ReadBlock(OnBCacheRequest(offset, id, 4000), &node) != 0) ...   // short read
//
// A block that ends behind the written end of the file is a short read: reported through the
// assertion handler, the buffer stays zero-filled and ReadBlock answers 1.
#ifndef QVF_SYNCQVFCACHE_H
#define QVF_SYNCQVFCACHE_H

#include "OnBMapServer/OnBPhysicalStorage/OnBQVFCache.h"

class File;

class SyncQVFCache : public OnBSyncQVFCache {
public:
    explicit SyncQVFCache(File* file = nullptr) : m_file(file) {}
    ~SyncQVFCache() override = default;
    void SetFile(File* file) { m_file = file; }

    bool FillBlock(const OnBCacheRequest& request, uint8_t* buffer) override;

private:
    File* m_file; // owned by the caller
};

#endif

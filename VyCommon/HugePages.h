// Advice to back large blocks of memory with huge pages.
//
//     std::vector<Entry> table;
//     table.reserve(n);
//     AdviseHugePages(table.data(), table.capacity() * sizeof(Entry));
//
// Each fresh small page costs a page fault when first touched, and on virtual machines those are
// dear; a few huge pages cost a few. Only the whole 2 MiB pages inside the block are advised (the
// kernel cannot back a part of one); nothing is checked, and without the advice the pages come
// one by one as before.
#ifndef QVF_HUGEPAGES_H
#define QVF_HUGEPAGES_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

constexpr size_t kHugePageBytes = size_t(2) << 20;

inline void AdviseHugePages(const void* block, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t begin = (uintptr_t(block) + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    const uintptr_t end = (uintptr_t(block) + bytes) & ~uintptr_t(kHugePageBytes - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

// Makes the pages of a fresh block now, as if each were written. Worth it where a block is read
// before it is written (the free slots of a hash table are probed first): a page first read is the
// shared zero page, and the write after it copies the page and flushes the other processors' address
// caches, page by page (a huge zero page is split for it). Pages written first need no touching.
inline void TouchPages(void* block, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (madvise(block, bytes, MADV_POPULATE_WRITE) == 0)
        return;
#endif
    volatile char* p = static_cast<char*>(block);
    for (size_t i = 0; i < bytes; i += 4096)
        p[i] = 0;
}

#endif

// Search in a stored simplified B-tree (written by SimplifiedBTreeBuilder), nodes fetched
// through a block cache.
//
// Nodes have a fixed byte size; K gives the stored key's width and sign (int32_t, uint32_t,
// uint16_t ...), ItemSize the bytes of a leaf item. Little-endian:
//   leaf   u32 n, then n x (key, item)
//   inner  u32 m, u32 child 0, then m x (key i, u32 child i); key i is the first key under child i
// Child offsets are absolute file positions; the tree has `height` levels (1: the root is a leaf).
//
//     SyncQVFCache cache(file);
//     OnBBTree<int32_t, 16> tree(cache);
//     tree.Start(OnBCacheRequest(root, 123456789, 4000), height);
//     uint8_t item[16];
//     bool found = false;
//     if (tree.Find(key, item, found) == 0 && found) ...
//
// Find answers 0 when the search completed at once (the nodes could be read), 1 when a node could
// not be read or does not fit its node size (counts beyond the node, a height of 0 or above 16).
#ifndef ONB_ONBBTREE_H
#define ONB_ONBBTREE_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "OnBMapServer/OnBPhysicalStorage/OnBQVFCache.h"

// Reads one node of a simplified B-tree.
template <class K, uint32_t ItemSize> class OnBSimplifiedBTreeResolver {
public:
    static constexpr uint32_t kKeySize = sizeof(K);
    static_assert(kKeySize == 1 || kKeySize == 2 || kKeySize == 4, "keys of 1, 2 or 4 bytes");

    static K ReadKey(const uint8_t* p)
    {
        uint32_t v = 0;
        for (uint32_t i = 0; i < kKeySize; ++i)
            v |= uint32_t(p[i]) << (8 * i);
        if constexpr (std::is_signed_v<K>)
            return static_cast<K>(static_cast<std::make_unsigned_t<K>>(v));
        else
            return static_cast<K>(v);
    }
    static uint32_t ReadU32(const uint8_t* p)
    {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    // The child to descend into for key; false when the node's count does not fit nodeSize.
    static bool Descend(const uint8_t* node, uint32_t nodeSize, K key, uint32_t& child)
    {
        const uint32_t m = ReadU32(node);
        const uint64_t need = 8 + uint64_t(m) * (kKeySize + 4);
        if (need > nodeSize)
            return false;
        child = ReadU32(node + 4);
        for (uint32_t i = 0; i < m; ++i) {
            const uint8_t* pair = node + 8 + i * (kKeySize + 4);
            if (ReadKey(pair) > key)
                break;
            child = ReadU32(pair + kKeySize);
        }
        return true;
    }
    // The item of key in a leaf; false in ok when the count does not fit nodeSize.
    static bool FindInLeaf(const uint8_t* node, uint32_t nodeSize, K key, uint8_t* item, bool& ok)
    {
        const uint32_t n = ReadU32(node);
        ok = 4 + uint64_t(n) * (kKeySize + ItemSize) <= nodeSize;
        if (!ok)
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* entry = node + 4 + i * (kKeySize + ItemSize);
            if (ReadKey(entry) == key) {
                std::memcpy(item, entry + kKeySize, ItemSize);
                return true;
            }
        }
        return false;
    }
};

template <class K, uint32_t ItemSize> class OnBBTree {
public:
    using Resolver = OnBSimplifiedBTreeResolver<K, ItemSize>;
    static constexpr uint32_t kMaxHeight = 16;

    explicit OnBBTree(OnBSyncQVFCache& cache) : m_cache(cache) {}
    virtual ~OnBBTree() = default;

    // The root's request (its file offset, an identifier, the node size) and the height.
    void Start(const OnBCacheRequest& root, uint32_t height)
    {
        m_root = root;
        m_height = height;
    }

    int Find(K key, uint8_t* item, bool& found)
    {
        found = false;
        if (m_height == 0 || m_height > kMaxHeight || m_root.m_byteCount < 8)
            return 1;
        OnBCacheRequest request = m_root;
        for (uint32_t level = m_height; level > 0; --level) {
            uint8_t* node = nullptr;
            if (m_cache.ReadBlock(request, &node) != 0 || node == nullptr)
                return 1;
            if (level == 1) {
                bool ok = false;
                found = Resolver::FindInLeaf(node, request.m_byteCount, key, item, ok);
                return ok ? 0 : 1;
            }
            uint32_t child = 0;
            if (!Resolver::Descend(node, request.m_byteCount, key, child))
                return 1;
            request.m_fileOffset = child;
        }
        return 1;
    }

private:
    OnBSyncQVFCache& m_cache;
    OnBCacheRequest m_root;
    uint32_t m_height = 0;
};

#endif

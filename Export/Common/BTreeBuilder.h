// Static B-tree, packed bottom-up from a complete list of key-value pairs.
//
// Inner node image (OnBBTreeSimpleInnerNode), little-endian u32 words:
//   word 0          k: number of keys = number of children - 1
//   word 1          file offset of child 0
//   word 2*j        key j (j = 1..k): the first (smallest) key stored under child j
//   word 2*j + 1    file offset of child j
// Byte size 8*k + 8 = 8 * children. All keys under child j-1 are not greater than key j.
// Leaves are written by the receiver in its own layout; they hold runs of consecutive pairs in
// key order. The last node handed to the receiver is the root.
#ifndef QVF_BTREEBUILDER_H
#define QVF_BTREEBUILDER_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

template <class K, class V> class KeyValuePair {
public:
    KeyValuePair() = default;
    KeyValuePair(const K& key, const V& value) : m_key(key), m_value(value) {}
    virtual ~KeyValuePair() = default;
    KeyValuePair(const KeyValuePair&) = default;
    KeyValuePair& operator=(const KeyValuePair&) = default;

    K m_key{};
    V m_value{};
};

// Inner node image of KeyBytes-wide stored keys, little-endian:
//   byte 0                 u32 k: number of keys = number of children - 1
//   byte 4                 u32 file offset of child 0
//   byte 8 + P(j-1)        key j (j = 1..k; u32, or u16 with KeyBytes 2), then the u32 file
//                          offset of child j; P = KeyBytes + 4 bytes per pair
// Byte size 8 + P k. With KeyBytes 4 this is the word layout above (OnBBTreeSimpleInnerNode);
// with KeyBytes 2 (OnBBTreeShortKeyInnerNode) a key above 0xFFFF is refused.
template <uint32_t KeyBytes> class OnBBTreeInnerNode {
    static_assert(KeyBytes == 2 || KeyBytes == 4, "stored keys are 16 or 32 bits");

public:
    static constexpr uint32_t kKeyCountWord = 0;
    static constexpr uint32_t kFirstChildWord = 1;
    static constexpr uint32_t kBytesPerChild = KeyBytes + 4;

    explicit OnBBTreeInnerNode(uint32_t bufferSize) : m_image(bufferSize, 0) {}

    // Zero-fills the image and sets the key count (children - 1).
    void Reset(uint32_t keyCount)
    {
        std::fill(m_image.begin(), m_image.end(), 0);
        m_keys = keyCount;
        const bool fits = ImageSize() <= m_image.size();
        ONB_ASSERT(fits);
        if (!fits)
            m_keys = m_image.size() < 8 ? 0 : static_cast<uint32_t>((m_image.size() - 8) / kBytesPerChild);
        BitMaskAccessor::SetU32(m_image.data(), m_keys);
    }
    bool SetChild(uint32_t j, uint32_t position)
    {
        ONB_ASSERT(j <= m_keys);
        if (j > m_keys)
            return false;
        BitMaskAccessor::SetU32(&m_image[ChildPos(j)], position);
        return true;
    }
    bool SetKey(uint32_t j, uint32_t key)
    {
        const bool ok = j >= 1 && j <= m_keys && (KeyBytes == 4 || key <= 0xFFFF);
        ONB_ASSERT(ok);
        if (!ok)
            return false;
        if constexpr (KeyBytes == 2)
            BitMaskAccessor::SetU16(&m_image[KeyPos(j)], key);
        else
            BitMaskAccessor::SetU32(&m_image[KeyPos(j)], key);
        return true;
    }

    uint32_t KeyCount() const { return m_keys; }
    uint32_t ImageSize() const { return 8 + kBytesPerChild * m_keys; }
    const uint8_t* Image() const { return m_image.data(); }

    // Readers of a stored image.
    static uint32_t GetKeyCount(const uint8_t* img) { return BitMaskAccessor::GetU32(img); }
    static uint32_t GetChild(const uint8_t* img, uint32_t j) { return BitMaskAccessor::GetU32(img + ChildPos(j)); }
    static uint32_t GetKey(const uint8_t* img, uint32_t j)
    {
        if constexpr (KeyBytes == 2)
            return BitMaskAccessor::GetU16(img + KeyPos(j));
        else
            return BitMaskAccessor::GetU32(img + KeyPos(j));
    }

private:
    static uint32_t KeyPos(uint32_t j) { return 8 + kBytesPerChild * (j - 1); }
    static uint32_t ChildPos(uint32_t j) { return j == 0 ? 4 : KeyPos(j) + KeyBytes; }

    uint32_t m_keys = 0;
    std::vector<uint8_t> m_image;
};

using OnBBTreeSimpleInnerNode = OnBBTreeInnerNode<4>;
using OnBBTreeShortKeyInnerNode = OnBBTreeInnerNode<2>;

template <class K, class V, class Inner = OnBBTreeSimpleInnerNode> class BTreeNodeReceiver {
public:
    virtual ~BTreeNodeReceiver() = default;
    // Writes one leaf at the current file position; returns that position.
    virtual uint32_t WriteNode(const KeyValuePair<K, V>* pairs, uint32_t count) = 0;
    // Writes the inner node image at the current file position; returns that position.
    virtual uint32_t GetFilePosition(const Inner& node) = 0;
};

// Stored 32-bit form of a key in the inner nodes.
template <class K> inline uint32_t BTreeStoredKey(const K& key)
{
    return static_cast<uint32_t>(key);
}

template <class K, class V, class Inner = OnBBTreeSimpleInnerNode> class BTreeBuilder {
public:
    using Pair = KeyValuePair<K, V>;
    using Receiver = BTreeNodeReceiver<K, V, Inner>;

    static constexpr uint32_t kPOILeafCapacity = 682;
    static constexpr uint32_t kRoutingLeafCapacity = 409;
    static constexpr uint32_t kInnerFanOut = 1024;
    static constexpr uint32_t kInnerBufferSize = 8192;

    BTreeBuilder(Receiver& receiver, uint32_t leafCapacity, uint32_t innerFanOut, uint32_t innerBufferSize)
        : m_innerFanOut(innerFanOut < 2 ? 2 : innerFanOut), m_leafCapacity(leafCapacity < 1 ? 1 : leafCapacity),
          m_innerBufferSize(innerBufferSize), m_receiver(receiver)
    {
        ONB_ASSERT(innerFanOut >= 2);
        ONB_ASSERT(leafCapacity >= 1);
        ONB_ASSERT(static_cast<uint64_t>(m_innerFanOut) * OnBBTreeSimpleInnerNode::kBytesPerChild <= innerBufferSize);
    }
    virtual ~BTreeBuilder() = default;

    // Sorts the pairs by key (pairs with equal keys keep their order) and builds the tree.
    // Result: the height; 1 and no node for no pairs.
    uint32_t Build(Pair* pairs, uint32_t count)
    {
        std::vector<std::pair<K, uint32_t>> next;
        next.reserve(10);
        if (count == 0 || pairs == nullptr)
            return 1;
        std::stable_sort(pairs, pairs + count, [](const Pair& a, const Pair& b) { return a.m_key < b.m_key; });

        for (uint32_t first = 0; first < count; first += m_leafCapacity) {
            const uint32_t n = std::min(m_leafCapacity, count - first);
            const uint32_t pos = m_receiver.WriteNode(pairs + first, n);
            next.emplace_back(pairs[first].m_key, pos);
        }
        uint32_t levels = 1;
        Inner node(m_innerBufferSize);
        while (next.size() > 1) {
            std::vector<std::pair<K, uint32_t>> children;
            children.swap(next);
            const uint32_t total = static_cast<uint32_t>(children.size());
            for (uint32_t first = 0; first < total; first += m_innerFanOut) {
                const uint32_t n = std::min(m_innerFanOut, total - first);
                node.Reset(n - 1);
                node.SetChild(0, children[first].second);
                for (uint32_t j = 1; j < n; ++j) {
                    node.SetKey(j, BTreeStoredKey(children[first + j].first));
                    node.SetChild(j, children[first + j].second);
                }
                const uint32_t pos = m_receiver.GetFilePosition(node);
                next.emplace_back(children[first].first, pos);
            }
            ++levels;
        }
        return levels;
    }

private:
    uint32_t m_innerFanOut;
    uint32_t m_leafCapacity;
    uint32_t m_innerBufferSize;
    Receiver& m_receiver;
};

#endif

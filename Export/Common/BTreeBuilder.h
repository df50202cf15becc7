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

class OnBBTreeSimpleInnerNode {
public:
    static constexpr uint32_t kKeyCountWord = 0;
    static constexpr uint32_t kFirstChildWord = 1;
    static constexpr uint32_t kBytesPerChild = 8;

    explicit OnBBTreeSimpleInnerNode(uint32_t bufferSize) : m_image(bufferSize, 0) {}

    // Zero-fills the image and sets the key count (children - 1).
    void Reset(uint32_t keyCount)
    {
        std::fill(m_image.begin(), m_image.end(), 0);
        m_keys = keyCount;
        const bool fits = ImageSize() <= m_image.size();
        ONB_ASSERT(fits);
        if (!fits)
            m_keys = static_cast<uint32_t>(m_image.size() / kBytesPerChild) - 1;
        SetWord(kKeyCountWord, m_keys);
    }
    bool SetChild(uint32_t j, uint32_t position)
    {
        ONB_ASSERT(j <= m_keys);
        if (j > m_keys)
            return false;
        SetWord(j == 0 ? kFirstChildWord : 2 * j + 1, position);
        return true;
    }
    bool SetKey(uint32_t j, uint32_t key)
    {
        ONB_ASSERT(j >= 1 && j <= m_keys);
        if (j < 1 || j > m_keys)
            return false;
        SetWord(2 * j, key);
        return true;
    }

    uint32_t KeyCount() const { return m_keys; }
    uint32_t ImageSize() const { return kBytesPerChild * (m_keys + 1); }
    const uint8_t* Image() const { return m_image.data(); }

    // Readers of a stored image.
    static uint32_t GetKeyCount(const uint8_t* img) { return BitMaskAccessor::GetU32(img); }
    static uint32_t GetChild(const uint8_t* img, uint32_t j)
    {
        return BitMaskAccessor::GetU32(img + 4 * (j == 0 ? kFirstChildWord : 2 * j + 1));
    }
    static uint32_t GetKey(const uint8_t* img, uint32_t j) { return BitMaskAccessor::GetU32(img + 8 * j); }

private:
    void SetWord(uint32_t w, uint32_t v) { BitMaskAccessor::SetU32(&m_image[4 * w], v); }

    uint32_t m_keys = 0;
    std::vector<uint8_t> m_image;
};

// Inner node image with 16-bit keys (OnBBTreeShortKeyInnerNode), little-endian:
//   byte 0          u32 k: number of keys = number of children - 1
//   byte 4          u32 file offset of child 0
//   byte 8 + 6(j-1) u16 key j (j = 1..k), then u32 file offset of child j at 10 + 6(j-1)
// Byte size 8 + 6k. Same interface as OnBBTreeSimpleInnerNode; a key above 0xFFFF is refused.
class OnBBTreeShortKeyInnerNode {
public:
    static constexpr uint32_t kBytesPerPair = 6;

    explicit OnBBTreeShortKeyInnerNode(uint32_t bufferSize) : m_image(bufferSize, 0) {}

    void Reset(uint32_t keyCount)
    {
        std::fill(m_image.begin(), m_image.end(), 0);
        m_keys = keyCount;
        const bool fits = ImageSize() <= m_image.size();
        ONB_ASSERT(fits);
        if (!fits)
            m_keys = m_image.size() < 8 ? 0 : static_cast<uint32_t>((m_image.size() - 8) / kBytesPerPair);
        BitMaskAccessor::SetU32(m_image.data(), m_keys);
    }
    bool SetChild(uint32_t j, uint32_t position)
    {
        ONB_ASSERT(j <= m_keys);
        if (j > m_keys)
            return false;
        BitMaskAccessor::SetU32(&m_image[j == 0 ? 4 : 10 + kBytesPerPair * (j - 1)], position);
        return true;
    }
    bool SetKey(uint32_t j, uint32_t key)
    {
        const bool ok = j >= 1 && j <= m_keys && key <= 0xFFFF;
        ONB_ASSERT(ok);
        if (!ok)
            return false;
        BitMaskAccessor::SetU16(&m_image[8 + kBytesPerPair * (j - 1)], key);
        return true;
    }

    uint32_t KeyCount() const { return m_keys; }
    uint32_t ImageSize() const { return 8 + kBytesPerPair * m_keys; }
    const uint8_t* Image() const { return m_image.data(); }

    // Readers of a stored image.
    static uint32_t GetKeyCount(const uint8_t* img) { return BitMaskAccessor::GetU32(img); }
    static uint32_t GetChild(const uint8_t* img, uint32_t j)
    {
        return BitMaskAccessor::GetU32(img + (j == 0 ? 4 : 10 + kBytesPerPair * (j - 1)));
    }
    static uint32_t GetKey(const uint8_t* img, uint32_t j)
    {
        return BitMaskAccessor::GetU16(img + 8 + kBytesPerPair * (j - 1));
    }

private:
    uint32_t m_keys = 0;
    std::vector<uint8_t> m_image;
};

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

// B-tree with fixed leaf items, written straight into the map file in one pass.
//
// Leaf image (little-endian): u32 count, then per pair the u32 key followed by the item as
// WriteLeafItem stores it. Inner image as OnBBTreeSimpleInnerNode (BTreeBuilder.h).
// Leaf capacity = (leaf byte limit - 4) / (4 + item size); inner fan-out = (inner byte limit - 8) / 8.
// Every node takes exactly its byte limit in the file (zeros after its content), so a reader
// fetches any node with one read of a fixed size. Keys and items are final when written; there
// is no second pass.
#ifndef QVF_SIMPLIFIEDBTREEBUILDER_H
#define QVF_SIMPLIFIEDBTREEBUILDER_H

#include <cstdint>
#include <vector>

#include "Export/Common/BTreeBuilder.h"
#include "VyCommon/File.h"

template <class K, class Item>
class SimplifiedBTreeBuilder : public BTreeNodeReceiver<K, Item, OnBBTreeSimpleInnerNode> {
public:
    static constexpr uint32_t kLeafBufferSize = 20000;
    static constexpr uint32_t kInnerBufferSize = 40000;

    SimplifiedBTreeBuilder(File* file, uint32_t leafByteLimit, uint32_t innerByteLimit)
        : m_file(file), m_leafByteLimit(leafByteLimit), m_innerByteLimit(innerByteLimit), m_leaf(kLeafBufferSize, 0)
    {
    }
    ~SimplifiedBTreeBuilder() override = default;

    // Stores one item at dest; returns its size (the same for every item).
    virtual uint32_t WriteLeafItem(const Item& item, uint8_t* dest) = 0;
    virtual uint32_t GetLeafItemSize() const = 0;

    // Builds the tree at the file's current position. Result: the height (1 for no pairs);
    // false in Ok() when a write failed.
    uint32_t Build(KeyValuePair<K, Item>* pairs, uint32_t count)
    {
        const uint32_t entry = 4 + GetLeafItemSize();
        uint32_t leafCap = m_leafByteLimit > 4 ? (m_leafByteLimit - 4) / entry : 1;
        if ((4 + static_cast<uint64_t>(leafCap) * entry) > kLeafBufferSize)
            leafCap = (kLeafBufferSize - 4) / entry;
        if (leafCap < 1)
            leafCap = 1;
        uint32_t fanOut = m_innerByteLimit > 8 ? (m_innerByteLimit - 8) / 8 : 2;
        if (fanOut * 8 > kInnerBufferSize)
            fanOut = kInnerBufferSize / 8;
        if (fanOut < 2)
            fanOut = 2;
        BTreeBuilder<K, Item, OnBBTreeSimpleInnerNode> builder(*this, leafCap, fanOut, fanOut * 8);
        return builder.Build(pairs, count);
    }

    bool Ok() const { return m_ok; }
    uint32_t GetRootPosition() const { return m_lastPosition; }
    uint32_t GetRootSize() const { return m_lastSize; }

    uint32_t WriteNode(const KeyValuePair<K, Item>* pairs, uint32_t count) override
    {
        uint32_t pos = 4;
        BitMaskAccessor::SetU32(m_leaf.data(), count);
        for (uint32_t i = 0; i < count; ++i) {
            BitMaskAccessor::SetU32(&m_leaf[pos], BTreeStoredKey(pairs[i].m_key));
            pos += 4;
            pos += WriteLeafItem(pairs[i].m_value, &m_leaf[pos]);
        }
        return Put(m_leaf.data(), pos, m_leafByteLimit);
    }

    uint32_t GetFilePosition(const OnBBTreeSimpleInnerNode& node) override
    {
        const bool sizeOk = node.ImageSize() == 8 * node.KeyCount() + 8;
        ONB_ASSERT(sizeOk);
        return Put(node.Image(), node.ImageSize(), m_innerByteLimit);
    }

private:
    // Writes the content and zeros up to the node size (a content beyond it is written whole).
    uint32_t Put(const uint8_t* bytes, uint32_t size, uint32_t nodeSize)
    {
        uint64_t pos = 0;
        uint32_t written = 0;
        if (size < nodeSize) {
            m_padded.assign(bytes, bytes + size);
            m_padded.resize(nodeSize, 0);
            bytes = m_padded.data();
            size = nodeSize;
        }
        if (m_file == nullptr || m_file->GetPosition(pos) != kStreamOk ||
            m_file->Write(bytes, size, written) != kStreamOk || written != size) {
            m_ok = false;
        }
        m_lastPosition = static_cast<uint32_t>(pos);
        m_lastSize = size;
        return m_lastPosition;
    }

    File* m_file;
    uint32_t m_leafByteLimit;
    uint32_t m_innerByteLimit;
    std::vector<uint8_t> m_leaf;
    std::vector<uint8_t> m_padded;
    bool m_ok = true;
    uint32_t m_lastPosition = 0;
    uint32_t m_lastSize = 0;
};

#endif

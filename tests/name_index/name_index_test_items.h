// Index items of the name index tests and a plain reader of stored clusters.
//
// ShortChainItem: the city-name form, 5-byte entries chained by bit 3:
//   byte 0 bits 0-2 0, bit 3 another entry follows; u16 at 0 bits 4-15 the entry's index (12
//   bits); u16 at 2 a cluster id; byte 4 the importance (also the entry's priority).
// LongChainItem: the position form, 13-byte entries chained by bit 5:
//   byte 0 bits 0-1 0, bit 2 1, bit 5 another entry follows; i32 x at 1, i32 y at 5, u16 cluster
//   id at 9, u16 at 11.
// RawItem: a data node of given bytes (first byte with bits 0-1 clear), for layout tests.
#ifndef QVF_TESTS_NAME_INDEX_TEST_ITEMS_H
#define QVF_TESTS_NAME_INDEX_TEST_ITEMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Export/Common/VariableKeyLengthIndexBuilder.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"

namespace nametest {

struct ShortEntry {
    uint16_t m_index = 0;
    uint16_t m_cluster = 0;
    uint8_t m_importance = 0;
    bool operator==(const ShortEntry&) const = default;
};

class ShortChainItem : public VariableKeyLengthIndexItem {
public:
    ShortChainItem(const std::string& name, std::vector<ShortEntry> entries)
        : VariableKeyLengthIndexItem(name.c_str()), m_entries(std::move(entries))
    {
    }
    void CreateDataNode(std::vector<uint8_t>& node) const override;
    void CreateEntryDataNode(uint32_t entry, std::vector<uint8_t>& node) const override;
    uint32_t GetEntryCount() const override { return static_cast<uint32_t>(m_entries.size()); }
    uint32_t GetEntryPriority(uint32_t entry) const override { return m_entries[entry].m_importance; }
    const std::vector<ShortEntry>& GetEntries() const { return m_entries; }

    static void WriteEntry(const ShortEntry& e, bool more, uint8_t* out);
    // The entries of a stored chain; false when it is not one.
    static bool Decode(const uint8_t* node, uint32_t size, std::vector<ShortEntry>& entries);

private:
    std::vector<ShortEntry> m_entries;
};

struct LongEntry {
    int32_t m_x = 0;
    int32_t m_y = 0;
    uint16_t m_cluster = 0;
    uint16_t m_extra = 0;
    bool operator==(const LongEntry&) const = default;
};

class LongChainItem : public VariableKeyLengthIndexItem {
public:
    LongChainItem(const std::string& name, std::vector<LongEntry> entries)
        : VariableKeyLengthIndexItem(name.c_str()), m_entries(std::move(entries))
    {
    }
    void CreateDataNode(std::vector<uint8_t>& node) const override;
    uint32_t GetEntryCount() const override { return static_cast<uint32_t>(m_entries.size()); }
    const std::vector<LongEntry>& GetEntries() const { return m_entries; }
    static bool Decode(const uint8_t* node, uint32_t size, std::vector<LongEntry>& entries);

private:
    std::vector<LongEntry> m_entries;
};

class RawItem : public VariableKeyLengthIndexItem {
public:
    RawItem(const std::string& name, std::vector<uint8_t> bytes, uint32_t entries = 1)
        : VariableKeyLengthIndexItem(name.c_str()), m_bytes(std::move(bytes)), m_entries(entries)
    {
    }
    void CreateDataNode(std::vector<uint8_t>& node) const override { node = m_bytes; }
    uint32_t GetEntryCount() const override { return m_entries; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_entries;
};

// A data node of n bytes that the short-chain size function reads as one node (n a multiple
// of 5), tagged with 'tag' in its cluster id.
std::vector<uint8_t> ShortChainBytes(uint32_t n, uint16_t tag);

// ---- plain reader of one stored cluster ----

struct DecodedNode {
    uint8_t m_kind = 0;         // 0 data, 1 reference, 2 index
    uint8_t m_key = 0;          // key byte of the entry that leads here (root: 0)
    uint32_t m_offset = 0;      // position in its cluster
    uint32_t m_cluster = 0;     // references: cluster index
    uint32_t m_hits = 0;        // references: stored hit count
    std::vector<uint8_t> m_data; // data nodes
    std::vector<DecodedNode> m_children;
};

// Reads the node at offset of one cluster (not following references), sizing data nodes with
// the given function. False with a reason for anything the format does not allow.
bool DecodeCluster(const std::vector<uint8_t>& cluster, uint32_t offset, OnBNameIndexDataNodeSize size,
                   DecodedNode& node, std::string& error);

// Every (path of key bytes, data node) of a stored index, following references; the path ends
// with the key byte of the entry that leads to the data node.
struct PathAndData {
    std::string m_path;
    std::vector<uint8_t> m_data;
};
bool ListPaths(const std::vector<uint8_t>& root, const VariableKeyLengthClusterList& clusters,
               OnBNameIndexDataNodeSize size, std::vector<PathAndData>& out, std::string& error);

// ---- builds ----

// The index of the items in mode 0, 1 or 2.
VariableKeyLengthIndexResult BuildInMode(int mode, const std::vector<const VariableKeyLengthIndexItem*>& items);
template <class Item> std::vector<const VariableKeyLengthIndexItem*> ItemView(const std::vector<std::unique_ptr<Item>>& items)
{
    std::vector<const VariableKeyLengthIndexItem*> view;
    for (const auto& i : items)
        view.push_back(i.get());
    return view;
}

// ---- generated names ----

// n distinct Latin-1 names (upper case, accented letters, blanks and hyphens), fixed by seed.
std::vector<std::string> GenerateNames(uint32_t n, uint64_t seed);

} // namespace nametest

#endif

// Items of extended postal codes in the zip index: a postal code and the positions it names,
// each tied to the administrative cluster of the order-8 area holding it. Data-node layout:
// OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h (position node).
//
//     PositionIndexItemCollector positions;
//     PositionIndexItem item("AB1 2CD");
//     item.AddEntry({x, y, clusterId, 0});
//     positions.Add(item);                  // 1 for a new key, else the merged entry count
#ifndef QVF_POSITIONINDEXITEM_H
#define QVF_POSITIONINDEXITEM_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Export/Common/VariableKeyLengthIndex.h"
#include "Export/ExportGeocoding/IndexItemStore.h"

class PositionIndexItem : public VariableKeyLengthIndexItem {
public:
    struct Entry {
        int32_t m_x = 0;
        int32_t m_y = 0;
        uint32_t m_clusterId = 0; // 16 bits stored
        uint32_t m_extra = 0;     // 16 bits stored
    };
    static constexpr uint32_t kMergeWarning = 100;

    PositionIndexItem() = default;
    explicit PositionIndexItem(const char* key) : VariableKeyLengthIndexItem(key) {}

    void AddEntry(const Entry& e) { m_entries.push_back(e); }
    // Appends the other item's entries; logs a line when the item then holds more than 100.
    void Merge(const PositionIndexItem& other);
    const std::vector<Entry>& GetEntries() const { return m_entries; }

    void CreateDataNode(std::vector<uint8_t>& node) const override;
    uint32_t GetEntryCount() const override { return uint32_t(m_entries.size()); }
    // True when the node is a position chain holding exactly the entries, in order.
    bool VerifyDataNode(const uint8_t* node, uint32_t size, std::string* reason = nullptr) const;
    // Whether every entry fits its stored bits; false with the first that does not.
    bool CheckEntries(std::string& reason) const;

private:
    std::vector<Entry> m_entries;
};

class PositionIndexItemCollector {
public:
    PositionIndexItemCollector() = default;
    PositionIndexItemCollector(const PositionIndexItemCollector&) = delete;
    PositionIndexItemCollector& operator=(const PositionIndexItemCollector&) = delete;

    // Copies the item, or merges it into the item of its key: 1 for a new key, else the entry
    // count of the merged item. An item without entries is an assertion, not taken, 0.
    uint32_t Add(const PositionIndexItem& item);
    // The same for an item of one entry.
    uint32_t Add(const char* key, const PositionIndexItem::Entry& entry);
    uint32_t GetCount() const { return m_items.GetCount(); }
    const PositionIndexItem& GetItem(uint32_t i) const { return m_items.GetItem(i); }
    const PositionIndexItem* Find(std::string_view key) const { return m_items.Find(key); }
    std::vector<const PositionIndexItem*> GetItems() const { return m_items.GetItems(); }
    void Reserve(size_t items) { m_items.Reserve(items); }

private:
    IndexItemStore<PositionIndexItem> m_items;
};

#endif

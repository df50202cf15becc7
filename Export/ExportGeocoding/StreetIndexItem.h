// Items of the two street-name indexes of the geocoding block: a search word of street names and
// the streets that carry it. StreetIndexItem serves the index of an area (the streets of all its
// smallest units), LocalStreetIndexItem the index of one smallest unit. The street export makes
// one item of each kind per street and search word; items of the same word are merged. Data-node
// layout: OnBMapServer/OnBPhysicalStorage/OnBStreetIndexDataNode.h.
//
//     NameIndexItems<StreetIndexItem> items;
//     StreetIndexItem item("HAUPTSTRASSE");
//     item.AddEntry({unitIndex, streetIndex, unitRef, majorId, minorId});
//     items.Add(item);                       // merged into an item of the same word
//
// An entry whose value does not fit its stored bits (street index above 255, unit index above
// 19 bits in the first node or 21 in the following ones, major id above 23 bits, minor id above
// 65,535) cannot be written: CheckEntry tells why; CreateDataNode reports it to the assertion
// handler and stores the bits that fit.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Export/Common/VariableKeyLengthIndex.h"

class StreetIndexItem : public VariableKeyLengthIndexItem {
public:
    struct Entry {
        uint32_t m_unitIndex = 0;   // the unit's position in the area's list of units
        uint32_t m_streetIndex = 0; // the street's position in the unit's street set
        uint32_t m_unit = 0;        // database reference of the unit (not stored)
        uint32_t m_majorId = 0;
        uint32_t m_minorId = 0; // 0: none
    };
    static constexpr uint32_t kMergeWarning = 100;

    StreetIndexItem() = default;
    explicit StreetIndexItem(const char* name) : VariableKeyLengthIndexItem(name) {}

    void AddEntry(const Entry& e) { m_entries.push_back(e); }
    // Appends the other item's entries; logs a line above 100 entries.
    void Merge(const StreetIndexItem& other);
    bool IsSameName(const StreetIndexItem& other) const { return CompareNames(this, &other) == 0; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }

    void CreateDataNode(std::vector<uint8_t>& node) const override;
    uint32_t GetEntryCount() const override { return uint32_t(m_entries.size()); }
    // Reads the node back and compares every field with the entries.
    bool VerifyDataNode(const std::vector<uint8_t>& node, std::string* reason = nullptr) const;

    // Whether the entry fits its stored bits (first: the first node of a key); false with why.
    static bool CheckEntry(const Entry& e, bool first, std::string& reason);

private:
    std::vector<Entry> m_entries;
};

class LocalStreetIndexItem : public VariableKeyLengthIndexItem {
public:
    struct Entry {
        uint32_t m_streetIndex = 0;
        uint32_t m_majorId = 0;
        uint32_t m_minorId = 0;
    };

    LocalStreetIndexItem() = default;
    explicit LocalStreetIndexItem(const char* name) : VariableKeyLengthIndexItem(name) {}

    void AddEntry(const Entry& e) { m_entries.push_back(e); }
    void Merge(const LocalStreetIndexItem& other);
    bool IsSameName(const LocalStreetIndexItem& other) const { return CompareNames(this, &other) == 0; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }

    void CreateDataNode(std::vector<uint8_t>& node) const override;
    uint32_t GetEntryCount() const override { return uint32_t(m_entries.size()); }
    bool VerifyDataNode(const std::vector<uint8_t>& node, std::string* reason = nullptr) const;

    static bool CheckEntry(const Entry& e, std::string& reason);

private:
    std::vector<Entry> m_entries;
};

// Items of one index, at most one per name, in order of first appearance.
template <class Item> class NameIndexItems {
public:
    // Merges item into the item of its name, or appends it.
    void Add(const Item& item)
    {
        const std::string name = item.GetName();
        const auto it = m_byName.find(name);
        if (it != m_byName.end()) {
            m_items[it->second].Merge(item);
            return;
        }
        m_byName.emplace(name, m_items.size());
        m_items.push_back(item);
    }
    void Reserve(size_t more) { m_items.reserve(m_items.size() + more); }
    const std::vector<Item>& Items() const { return m_items; }
    size_t Size() const { return m_items.size(); }
    const Item* Find(const std::string& name) const
    {
        const auto it = m_byName.find(name);
        return it == m_byName.end() ? nullptr : &m_items[it->second];
    }

private:
    std::vector<Item> m_items;
    std::unordered_map<std::string, size_t> m_byName;
};

// Items of the city-name, state and zip indexes: a search word of area names (or a postal code)
// and the areas that carry it. Data-node layout: OnBMapServer/OnBPhysicalStorage/
// OnBCityNameIndexDataNode.h.
//
//     CityIndexItemCollector cities;
//     CityIndexItem item("MUENCHEN");
//     item.AddEntry({clusterId, index, areaRef, isOrder8, lastWord, importance});
//     cities.Add(item);                     // copied, or merged into the item of the same key
//
// Merging keeps the entries grouped by (order-8, last word): order-8 last-word entries first,
// then other last-word entries, then order-8 and other entries of earlier words; inside a group
// by descending importance, equal importances in the order they came (own entries before the
// merged item's), so a map comes out the same on every run.
//
// Invariants of a collector:
//  1. Every key occurs in one item; items stay in the order of their first Add.
//  2. Every item has at least one entry.
#ifndef QVF_CITYINDEXITEM_H
#define QVF_CITYINDEXITEM_H

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Export/Common/VariableKeyLengthIndex.h"
#include "Export/ExportGeocoding/IndexItemStore.h"

class DbAdministrative;

class CityIndexItem : public VariableKeyLengthIndexItem {
public:
    struct Entry {
        uint32_t m_clusterId = 0; // administrative cluster id of the area (16 bits stored)
        uint32_t m_index = 0;     // index of the area inside its cluster (12 bits stored)
        dbReference<DbAdministrative> m_area; // not stored
        bool m_order8 = false;
        bool m_lastWord = false;
        uint32_t m_importance = 0; // 0..255
    };
    static constexpr uint32_t kMergeWarning = 100;

    CityIndexItem() = default;
    explicit CityIndexItem(const char* key) : VariableKeyLengthIndexItem(key) {}

    void AddEntry(const Entry& e) { m_entries.push_back(e); }
    // Takes over the other item's entries in the merge order above; logs a line when the item
    // then holds more than 100 entries.
    void Merge(const CityIndexItem& other);
    const std::vector<Entry>& GetEntries() const { return m_entries; }

    void CreateDataNode(std::vector<uint8_t>& node) const override;
    // Entry i alone as a node of one entry.
    void CreateEntryDataNode(uint32_t entry, std::vector<uint8_t>& node) const override;
    uint32_t GetEntryCount() const override { return uint32_t(m_entries.size()); }
    uint32_t GetEntryPriority(uint32_t entry) const override { return GetEntryImportance(entry); }
    // Importance of entry i (i out of range: assertion, 0).
    uint32_t GetEntryImportance(uint32_t entry) const;

    // True when the node is this item's node: a city chain of as many entries as the item has,
    // index and cluster id of each equal to the list (the importance too).
    bool VerifyDataNode(const uint8_t* node, uint32_t size, std::string* reason = nullptr) const;
    // Whether every entry fits its stored bits; false with the first that does not.
    bool CheckEntries(std::string& reason) const;

private:
    std::vector<Entry> m_entries;
};

class CityIndexItemCollector {
public:
    // Decides for each entry whether a derived collector keeps it.
    class IndexItemFilter {
    public:
        virtual ~IndexItemFilter() = default;
        virtual bool Accept(const CityIndexItem::Entry& entry) = 0;
    };
    // The order-1 area above an area (null for the country, an area directly below it, or an
    // area whose parents end without a country), remembered for every area looked at; the
    // filters of one country's states can share one.
    class Order1Lookup {
    public:
        dbReference<DbAdministrative> Order1Of(dbReference<DbAdministrative> area);

    private:
        std::unordered_map<oid_t, oid_t> m_known;
    };
    // Keeps the entries of areas below one order-1 area (a state: the first level below the
    // country). The entry of the order-1 area itself is rejected, as is every area directly
    // below the country.
    class Order1IndexItemFilter : public IndexItemFilter {
    public:
        explicit Order1IndexItemFilter(dbReference<DbAdministrative> order1, Order1Lookup* shared = nullptr)
            : m_order1(order1), m_lookup(shared ? shared : &m_own)
        {
        }
        Order1IndexItemFilter(const Order1IndexItemFilter&) = delete;
        Order1IndexItemFilter& operator=(const Order1IndexItemFilter&) = delete;
        bool Accept(const CityIndexItem::Entry& entry) override;

    private:
        dbReference<DbAdministrative> m_order1;
        Order1Lookup m_own;
        Order1Lookup* m_lookup;
    };

    CityIndexItemCollector() = default;
    CityIndexItemCollector(const CityIndexItemCollector&) = delete;
    CityIndexItemCollector& operator=(const CityIndexItemCollector&) = delete;

    // Copies the item, or merges it into the item of its key. An item without entries is an
    // assertion and is not taken.
    void Add(const CityIndexItem& item);
    uint32_t GetCount() const { return m_items.GetCount(); }
    const CityIndexItem& GetItem(uint32_t i) const { return m_items.GetItem(i); }
    const CityIndexItem* Find(std::string_view key) const { return m_items.Find(key); }
    // Every item, in the order of first appearance.
    std::vector<const CityIndexItem*> GetItems() const { return m_items.GetItems(); }

    // Adds to target, for every item, a copy holding only the accepted entries (items that keep
    // none are left out).
    void CopyFiltered(CityIndexItemCollector& target, IndexItemFilter& filter) const;

    // The item of the longest key that the name begins with: true, and the areas and cluster
    // ids of its entries appended (in entry order). Each prefix of the name is looked up, the
    // whole name first; the keys are never walked.
    bool FindPrefix(std::string_view name, std::vector<dbReference<DbAdministrative>>& areas,
                    std::vector<uint32_t>& clusterIds) const;
    // The same with the first word of the keys (up to the first blank, the whole key without
    // one): the longest first word that the name begins with; of several keys with that first
    // word the byte-wise smallest.
    bool FindFirstWordPrefix(std::string_view name, std::vector<dbReference<DbAdministrative>>& areas,
                             std::vector<uint32_t>& clusterIds) const;

private:
    struct Hash {
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // First words are views of the items' own names.
    using KeyMap = std::unordered_map<std::string_view, uint32_t, Hash>;
    static void AppendEntries(const CityIndexItem& item, std::vector<dbReference<DbAdministrative>>& areas,
                              std::vector<uint32_t>& clusterIds);

    IndexItemStore<CityIndexItem> m_items;
    // First word -> item of the smallest key with it; made on first use after a change.
    mutable KeyMap m_byFirstWord;
    mutable bool m_firstWordsValid = false;
};

#endif

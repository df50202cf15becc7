// The items of one collector of the geocoding name indexes: each key once, in the order of first
// appearance, found by key without walking the items.
#ifndef QVF_INDEXITEMSTORE_H
#define QVF_INDEXITEMSTORE_H

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

template <class Item> class IndexItemStore {
public:
    uint32_t GetCount() const { return uint32_t(m_items.size()); }
    const Item& GetItem(uint32_t i) const { return *m_items[i]; }
    Item* Find(std::string_view key) const
    {
        const auto it = m_byKey.find(key);
        return it == m_byKey.end() ? nullptr : m_items[it->second].get();
    }
    // Appends a copy of an item whose key is not there yet.
    Item& Append(const Item& item)
    {
        m_items.push_back(std::make_unique<Item>(item));
        m_byKey.emplace(std::string_view(m_items.back()->GetName()), uint32_t(m_items.size() - 1));
        return *m_items.back();
    }
    std::vector<const Item*> GetItems() const
    {
        std::vector<const Item*> out;
        out.reserve(m_items.size());
        for (const auto& i : m_items)
            out.push_back(i.get());
        return out;
    }
    void Reserve(size_t items)
    {
        m_items.reserve(items);
        m_byKey.reserve(items);
    }

private:
    std::vector<std::unique_ptr<Item>> m_items;
    // Keys are views of the items' own names (the items never move).
    std::unordered_map<std::string_view, uint32_t> m_byKey;
};

#endif

// The items of one collector of the geocoding name indexes: each key once, in the order of first
// appearance, found by key without walking the items.
//
// The key table is open addressing over item positions (4 bytes a slot, at most half full), the
// keys being the items' own names: a million extended postal codes cost their items and 8 MB.
#ifndef QVF_INDEXITEMSTORE_H
#define QVF_INDEXITEMSTORE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

template <class Item> class IndexItemStore {
public:
    uint32_t GetCount() const { return uint32_t(m_items.size()); }
    const Item& GetItem(uint32_t i) const { return *m_items[i]; }
    Item* Find(std::string_view key) const
    {
        if (m_slots.empty())
            return nullptr;
        const uint32_t at = m_slots[Slot(key)];
        return at == kFree ? nullptr : m_items[at].get();
    }
    // Appends a copy of an item (or a new item of a key) whose key is not there yet.
    template <class From> Item& Append(const From& itemOrKey)
    {
        m_items.push_back(std::make_unique<Item>(itemOrKey));
        if (2 * m_items.size() > m_slots.size())
            Grow(2 * m_items.size());
        m_slots[Slot(m_items.back()->GetName())] = uint32_t(m_items.size() - 1);
        return *m_items.back();
    }
    // Merges the item into the item of its key, or appends a copy (fresh set): the item that
    // holds it. An item without entries is an assertion and is not taken (null).
    Item* AddOrMerge(const Item& item, bool& fresh)
    {
        fresh = false;
        if (item.GetEntryCount() == 0) {
            ONB_ASSERT(item.GetEntryCount() > 0);
            return nullptr;
        }
        if (Item* known = Find(item.GetName())) {
            known->Merge(item);
            return known;
        }
        fresh = true;
        return &Append(item);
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
        if (2 * items > m_slots.size())
            Grow(2 * items);
    }

private:
    static constexpr uint32_t kFree = UINT32_MAX;

    // The slot of the key, or the free slot where it would go.
    size_t Slot(std::string_view key) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t s = std::hash<std::string_view>()(key) & mask;; s = (s + 1) & mask)
            if (m_slots[s] == kFree || std::string_view(m_items[m_slots[s]]->GetName()) == key)
                return s;
    }
    void Grow(size_t atLeast)
    {
        size_t size = 16;
        while (size < atLeast)
            size *= 2;
        m_slots.assign(size, kFree);
        for (uint32_t i = 0; i < m_items.size(); ++i)
            m_slots[Slot(m_items[i]->GetName())] = i;
    }

    std::vector<std::unique_ptr<Item>> m_items;
    std::vector<uint32_t> m_slots;
};

// Whether the entries read back from an item's node (readOk: the node could be read) equal the
// item's entries in their stored form; with reason the mismatch names the node kind and key.
template <class Read, class Entries, class Stored>
bool StoredEntriesMatch(bool readOk, const std::vector<Read>& read, const Entries& entries, Stored stored,
                        const char* kind, const char* key, std::string* reason)
{
    if (!readOk)
        return false;
    bool ok = read.size() == entries.size();
    for (size_t i = 0; ok && i < read.size(); ++i)
        ok = read[i] == stored(entries[i]);
    if (!ok && reason != nullptr)
        *reason = std::string(kind) + " node of \"" + key + "\" does not match its " + std::to_string(entries.size()) +
                  " entries";
    return ok;
}

#endif

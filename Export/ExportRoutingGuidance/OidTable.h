// Object ids to small numbers for the lookups a converter makes within one cluster: an open
// addressing table that a thread keeps from cluster to cluster and clears without giving its
// memory back (a node-based hash map allocates and frees every entry of every cluster).
//
//     thread_local OidTable positions;
//     positions.Clear();
//     positions.Emplace(ref.getOid(), i);       // the first value of an id stays
//     if (const uint32_t* at = positions.Find(ref.getOid())) ...
//
// Invariants:
//  1. Emplace keeps the first value given for an id and returns it; Find gives the kept value or
//     null. Every id, 0 included, is a key like any other.
//  2. The table is at most half full; Clear empties it in time proportional to its size.
#ifndef QVF_OIDTABLE_H
#define QVF_OIDTABLE_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class OidTable {
public:
    void Clear()
    {
        if (m_count > 0)
            std::fill(m_slots.begin(), m_slots.end(), Slot());
        m_count = 0;
    }
    // The value kept for id: 'value' when id was not there yet.
    uint32_t Emplace(oid_t id, uint32_t value)
    {
        if (2 * (m_count + 1) > m_slots.size())
            Grow();
        Slot& s = m_slots[Place(id)];
        if (s.key == 0) {
            s = Slot{uint64_t(id) + 1, value};
            ++m_count;
        }
        return s.value;
    }
    const uint32_t* Find(oid_t id) const
    {
        if (m_count == 0)
            return nullptr;
        const Slot& s = m_slots[Place(id)];
        return s.key == 0 ? nullptr : &s.value;
    }
    size_t Size() const { return m_count; }

private:
    struct Slot {
        uint64_t key = 0; // id + 1; 0: empty
        uint32_t value = 0;
    };
    // The slot of id, or the empty slot where it goes.
    size_t Place(oid_t id) const
    {
        const uint64_t key = uint64_t(id) + 1;
        size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> 40) & (m_slots.size() - 1);
        while (m_slots[i].key != 0 && m_slots[i].key != key)
            i = (i + 1) & (m_slots.size() - 1);
        return i;
    }
    void Grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(512, 2 * old.size()), Slot());
        for (const Slot& s : old)
            if (s.key != 0)
                m_slots[Place(oid_t(s.key - 1))] = s;
    }

    std::vector<Slot> m_slots; // a power of two
    size_t m_count = 0;
};

#endif

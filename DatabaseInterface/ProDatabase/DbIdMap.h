// Memory and maps for large id-keyed tables kept in memory by the import and the export.
//
//     IdMap<uint32_t> index;
//     index.reserve(n);                            // room for n ids without growing
//     index.emplace(ref.getOid(), i);              // the first value of an id stays
//     if (const uint32_t* at = index.find(ref.getOid())) ...
//     index.clear();                               // empty again, the room kept
//
// Invariants:
//  1. emplace keeps the first value given for an id; find gives the kept value or null. Every id,
//     0 included, is a key like any other.
//  2. Values are trivially copyable; a map's entries may move when it grows.
#ifndef QVF_DBIDMAP_H
#define QVF_DBIDMAP_H

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/HugePages.h"

// Zeroed memory for a large array: from 1 MiB on asked of the system in whole 2 MiB
// pages that may be backed by huge pages (each fresh small page costs a page fault, and on
// virtual machines those are dear; a few huge pages cost a few), smaller ones from the heap.
// Room that is read before it is written is made at once (touched).
class ZeroedRoom {
public:
    static constexpr size_t kHugePage = kHugePageBytes;

    ZeroedRoom() = default;
    explicit ZeroedRoom(size_t bytes, bool touched = false)
    {
        if (bytes >= kHugePage / 2) {
            const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED) {
                AdviseHugePages(p, size);
                if (touched)
                    TouchPages(p, bytes);
                m_data = p;
                m_mapped = size;
                return;
            }
        }
        // The heap's zeroed blocks may be fresh pages too, which it leaves untouched.
        m_data = touched ? std::malloc(bytes == 0 ? 1 : bytes) : std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (m_data == nullptr)
            throw std::bad_alloc();
        if (touched)
            std::memset(m_data, 0, bytes);
    }
    ZeroedRoom(ZeroedRoom&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_mapped(std::exchange(other.m_mapped, 0))
    {
    }
    ZeroedRoom& operator=(ZeroedRoom&& other) noexcept
    {
        if (this != &other) {
            Free();
            m_data = std::exchange(other.m_data, nullptr);
            m_mapped = std::exchange(other.m_mapped, 0);
        }
        return *this;
    }
    ZeroedRoom(const ZeroedRoom&) = delete;
    ZeroedRoom& operator=(const ZeroedRoom&) = delete;
    ~ZeroedRoom() { Free(); }
    void* get() const { return m_data; }

private:
    void Free()
    {
        if (m_mapped != 0)
            munmap(m_data, m_mapped);
        else
            std::free(m_data);
        m_data = nullptr;
        m_mapped = 0;
    }
    void* m_data = nullptr;
    size_t m_mapped = 0; // 0: from the heap
};

// Values by id in one array (open addressing, linear probing over the keys): no heap block per
// entry, and nothing to free entry by entry. Entries are never removed; adding one may move the
// others.
template <class V> class IdMap {
public:
    // Room for n entries without growing.
    void reserve(size_t n)
    {
        size_t capacity = 16;
        while (capacity * kLoad < n * 10)
            capacity *= 2;
        if (capacity > m_capacity)
            Grow(capacity);
    }
    size_t size() const { return m_size + (m_hasZero ? 1 : 0); }
    // Empties the map and keeps its room (for a map used again and again, e.g. per cluster).
    void clear()
    {
        if (m_size > 0)
            std::fill(m_keys, m_keys + m_capacity, oid_t(0));
        m_size = 0;
        m_hasZero = false;
    }
    V* find(oid_t id)
    {
        if (id == 0)
            return m_hasZero ? &m_zero : nullptr;
        if (m_capacity == 0)
            return nullptr;
        for (size_t i = SlotOf(id);; i = (i + 1) & m_mask) {
            if (m_keys[i] == id)
                return &m_values[i];
            if (m_keys[i] == 0)
                return nullptr;
        }
    }
    size_t count(oid_t id) { return find(id) != nullptr ? 1 : 0; }
    // The entry of id, made with value when there is none (an entry there is kept, as the first
    // entry of an id wins); second: whether it was made.
    std::pair<V*, bool> emplace(oid_t id, const V& value)
    {
        if (id == 0) {
            const bool made = !m_hasZero;
            if (made)
                m_zero = value;
            m_hasZero = true;
            return {&m_zero, made};
        }
        if ((m_size + 1) * 10 > m_capacity * kLoad)
            Grow(m_capacity == 0 ? 16 : 2 * m_capacity);
        size_t i = SlotOf(id);
        for (; m_keys[i] != 0; i = (i + 1) & m_mask)
            if (m_keys[i] == id)
                return {&m_values[i], false};
        m_keys[i] = id;
        new (&m_values[i]) V(value);
        ++m_size;
        return {&m_values[i], true};
    }

private:
    static constexpr size_t kLoad = 7; // tenths filled at most
    size_t SlotOf(oid_t id) const { return size_t((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> m_shift) & m_mask; }
    // The value of a free slot is never read: the room is used as it comes.
    static_assert(std::is_trivially_copyable_v<V> && std::is_trivially_destructible_v<V>,
                  "values are kept in raw room");
    void Grow(size_t capacity)
    {
        // The keys are probed before a slot is taken; the values are only written into taken slots.
        ZeroedRoom keyRoom(capacity * sizeof(oid_t), true), valueRoom(capacity * sizeof(V));
        const oid_t* keys = m_keys;
        const V* values = m_values;
        const size_t old = m_capacity;
        std::swap(keyRoom, m_keyRoom);
        std::swap(valueRoom, m_valueRoom);
        m_keys = static_cast<oid_t*>(m_keyRoom.get());
        m_values = static_cast<V*>(m_valueRoom.get());
        m_capacity = capacity;
        m_mask = capacity - 1;
        m_shift = 64;
        for (size_t c = capacity; c > 1; c /= 2)
            --m_shift;
        for (size_t j = 0; j < old; ++j)
            if (keys[j] != 0) {
                size_t i = SlotOf(keys[j]);
                while (m_keys[i] != 0)
                    i = (i + 1) & m_mask;
                m_keys[i] = keys[j];
                new (&m_values[i]) V(values[j]);
            }
    }

    ZeroedRoom m_keyRoom, m_valueRoom;
    oid_t* m_keys = nullptr; // 0: a free slot
    V* m_values = nullptr;
    size_t m_capacity = 0;
    size_t m_size = 0, m_mask = 0;
    unsigned m_shift = 64;
    bool m_hasZero = false;
    V m_zero{};
};

#endif

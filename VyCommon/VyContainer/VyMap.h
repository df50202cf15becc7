// Chained hash map of the common library.
//
// Hashing: string keys (char*, compared by content; the map stores the pointer, the caller keeps
// the text alive) h = h * 33 + c over the bytes taken as signed 8-bit values, unsigned 32-bit;
// integer, enum and pointer keys h = key >> 4. Bucket = h % table size (default 17).
// Other key types: specialise VyMapKeyTraits<KEY> or provide VyHashKey(const KEY&) and operator==.
// Iteration runs in bucket order, each chain from its most recently inserted association.
// Associations come from VyPlex blocks (10 per block by default) and are reused via a free list.
//
//     VyMap<const char*, const char*, int, int> m;
//     m["abc"] = 4;  int v; if (m.Lookup("abc", v)) ...
//     VyPosition pos = m.GetStartPosition();
//     while (pos) { const char* k; int v; m.GetNextAssoc(pos, k, v); }
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Tailor/AssertionHandler.h"
#include "VyCommon/VyContainer/VyObject.h"
#include "VyCommon/VyContainer/VyPlex.h"

// The string hash of the map: h = h * 33 + c, c a signed byte, unsigned 32-bit arithmetic.
inline uint32_t VyHashString(const char* key)
{
    uint32_t h = 0;
    if (key)
        for (; *key; ++key)
            h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*key)));
    return h;
}

template <class KEY, class Enable = void> struct VyMapKeyTraits {
    // Class keys: found by argument-dependent lookup next to the key type.
    static uint32_t Hash(const KEY& key) { return VyHashKey(key); }
    static bool Equal(const KEY& a, const KEY& b) { return a == b; }
};

template <class KEY> struct VyMapKeyTraits<KEY, std::enable_if_t<std::is_integral_v<KEY> || std::is_enum_v<KEY>>> {
    static uint32_t Hash(KEY key) { return static_cast<uint32_t>(key) >> 4; }
    static bool Equal(KEY a, KEY b) { return a == b; }
};

template <class KEY>
struct VyMapKeyTraits<KEY, std::enable_if_t<std::is_pointer_v<KEY> &&
                                            !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<KEY>>, char>>> {
    static uint32_t Hash(KEY key) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 4); }
    static bool Equal(KEY a, KEY b) { return a == b; }
};

template <class KEY>
struct VyMapKeyTraits<KEY, std::enable_if_t<std::is_pointer_v<KEY> &&
                                            std::is_same_v<std::remove_cv_t<std::remove_pointer_t<KEY>>, char>>> {
    static uint32_t Hash(const char* key) { return VyHashString(key); }
    static bool Equal(const char* a, const char* b)
    {
        if (a == b)
            return true;
        if (!a || !b)
            return false;
        return strcmp(a, b) == 0;
    }
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE, class LOCK = NullLocking>
class VyMapExtL : public VyObjectExtL<LOCK> {
public:
    struct Assoc {
        Assoc* pNext;
        uint32_t nHashValue; // bucket index of the key
        alignas(KEY) unsigned char keyStorage[sizeof(KEY)];
        alignas(VALUE) unsigned char valueStorage[sizeof(VALUE)];
        KEY& key() { return *std::launder(reinterpret_cast<KEY*>(keyStorage)); }
        VALUE& value() { return *std::launder(reinterpret_cast<VALUE*>(valueStorage)); }
    };

    explicit VyMapExtL(LOCK* locking = nullptr, int blockSize = 10) : VyObjectExtL<LOCK>(locking)
    {
        if (blockSize < 1) {
            AssertionFailed("VyMapExtL", 64);
            blockSize = 10;
        }
        m_nBlockSize = blockSize;
    }
    VyMapExtL(const VyMapExtL&) = delete;
    VyMapExtL& operator=(const VyMapExtL&) = delete;

    ~VyMapExtL() override
    {
        RemoveAll();
        if (m_nCount != 0)
            AssertionFailed("VyMapExtL", 558);
    }

    static uint32_t HashKey(ARG_KEY key) { return VyMapKeyTraits<KEY>::Hash(key); }

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    uint32_t GetHashTableSize() const { return m_nHashTableSize; }
    bool HasHashTable() const { return m_pHashTable != nullptr; }
    int GetBlockSize() const { return m_nBlockSize; }

    // Sets the number of buckets. Refused (with an assertion, map unchanged) when the map holds
    // associations, because re-bucketing would lose them, and when size is 0.
    void InitHashTable(uint32_t size, bool allocNow = true)
    {
        if (m_nCount != 0) {
            AssertionFailed("VyMapExtL", 767);
            return;
        }
        if (size == 0) {
            AssertionFailed("VyMapExtL", 768);
            return;
        }
        delete[] m_pHashTable;
        m_pHashTable = nullptr;
        if (allocNow) {
            m_pHashTable = new Assoc*[size];
            memset(m_pHashTable, 0, sizeof(Assoc*) * size);
        }
        m_nHashTableSize = size;
    }

    bool Lookup(ARG_KEY key, VALUE& value) const
    {
        uint32_t bucket = 0;
        Assoc* a = GetAssocAt(key, bucket);
        if (!a)
            return false;
        value = a->value();
        return true;
    }

    // Pointer to the value of key, or null.
    VALUE* LookupPtr(ARG_KEY key)
    {
        uint32_t bucket = 0;
        Assoc* a = GetAssocAt(key, bucket);
        return a ? &a->value() : nullptr;
    }

    VALUE& operator[](ARG_KEY key)
    {
        uint32_t bucket = 0;
        Assoc* a = GetAssocAt(key, bucket);
        if (a)
            return a->value();
        if (!m_pHashTable)
            InitHashTable(m_nHashTableSize, true);
        a = NewAssoc(key);
        a->nHashValue = bucket;
        a->pNext = m_pHashTable[bucket];
        m_pHashTable[bucket] = a;
        return a->value();
    }

    void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }

    bool RemoveKey(ARG_KEY key)
    {
        if (!m_pHashTable)
            return false;
        const uint32_t bucket = HashKey(key) % m_nHashTableSize;
        Assoc** link = &m_pHashTable[bucket];
        for (Assoc* a = *link; a; link = &a->pNext, a = a->pNext) {
            if (VyMapKeyTraits<KEY>::Equal(a->key(), key)) {
                *link = a->pNext;
                FreeAssoc(a);
                return true;
            }
        }
        return false;
    }

    void RemoveAll()
    {
        if (m_pHashTable) {
            if constexpr (!std::is_trivially_destructible_v<KEY> || !std::is_trivially_destructible_v<VALUE>) {
                for (uint32_t b = 0; b < m_nHashTableSize; ++b)
                    for (Assoc* a = m_pHashTable[b]; a; a = a->pNext) {
                        a->key().~KEY();
                        a->value().~VALUE();
                    }
            }
            delete[] m_pHashTable;
            m_pHashTable = nullptr;
        }
        m_nCount = 0;
        m_pFreeList = nullptr;
        VyPlex::FreeDataChain(m_pBlocks);
        m_pBlocks = nullptr;
    }
    // For maps whose values are objects: the values' destructors run in place (as RemoveAll does).
    void RemoveAllDestroyValues() { RemoveAll(); }

    VyPosition GetStartPosition() const { return m_nCount == 0 ? nullptr : VY_BEFORE_START_POSITION; }

    void GetNextAssoc(VyPosition& position, KEY& key, VALUE& value) const
    {
        if (!m_pHashTable) {
            AssertionFailed("VyMapExtL", 722);
            position = nullptr;
            return;
        }
        if (!position) {
            AssertionFailed("VyMapExtL", 725);
            return;
        }
        Assoc* a = static_cast<Assoc*>(position);
        if (position == VY_BEFORE_START_POSITION) {
            a = nullptr;
            for (uint32_t b = 0; b < m_nHashTableSize && !a; ++b)
                a = m_pHashTable[b];
            if (!a) {
                position = nullptr;
                return;
            }
        }
        Assoc* next = a->pNext;
        if (!next)
            for (uint32_t b = a->nHashValue + 1; b < m_nHashTableSize && !next; ++b)
                next = m_pHashTable[b];
        position = next;
        key = a->key();
        value = a->value();
    }

protected:
    Assoc* GetAssocAt(ARG_KEY key, uint32_t& bucket) const
    {
        bucket = HashKey(key) % m_nHashTableSize;
        if (!m_pHashTable)
            return nullptr;
        for (Assoc* a = m_pHashTable[bucket]; a; a = a->pNext)
            if (VyMapKeyTraits<KEY>::Equal(a->key(), key))
                return a;
        return nullptr;
    }

    Assoc* NewAssoc(ARG_KEY key)
    {
        if (!m_pFreeList) {
            VyPlex* block = VyPlex::Create(m_pBlocks, static_cast<size_t>(m_nBlockSize), sizeof(Assoc));
            Assoc* first = static_cast<Assoc*>(block->data());
            for (int i = m_nBlockSize - 1; i >= 0; --i) {
                Assoc* a = new (first + i) Assoc;
                a->pNext = m_pFreeList;
                m_pFreeList = a;
            }
        }
        if (!m_pFreeList)
            AssertionFailed("VyMapExtL", 429);
        Assoc* a = m_pFreeList;
        m_pFreeList = a->pNext;
        if (m_nCount == INT_MAX)
            AssertionFailed("VyMapExtL", 435);
        ++m_nCount;
        memset(a->keyStorage, 0, sizeof(KEY));
        memset(a->valueStorage, 0, sizeof(VALUE));
        new (a->keyStorage) KEY(key);
        if constexpr (!std::is_trivially_default_constructible_v<VALUE>)
            new (a->valueStorage) VALUE();
        return a;
    }

    void FreeAssoc(Assoc* a)
    {
        a->key().~KEY();
        a->value().~VALUE();
        a->pNext = m_pFreeList;
        m_pFreeList = a;
        --m_nCount;
        if (m_nCount < 0)
            AssertionFailed("VyMapExtL", 453);
        if (m_nCount <= 0)
            RemoveAll();
    }

    Assoc** m_pHashTable = nullptr;
    uint32_t m_nHashTableSize = 17;
    int m_nCount = 0;
    Assoc* m_pFreeList = nullptr;
    VyPlex* m_pBlocks = nullptr;
    int m_nBlockSize = 10;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE, class LOCK = NullLocking>
class VyMap : public VyMapExtL<KEY, ARG_KEY, VALUE, ARG_VALUE, LOCK> {
public:
    explicit VyMap(int blockSize = 10) : VyMapExtL<KEY, ARG_KEY, VALUE, ARG_VALUE, LOCK>(nullptr, blockSize)
    {
        this->m_pLocking = &m_ownLocking;
    }
    ~VyMap() override { this->m_pLocking = nullptr; }

    void SetLocking(LOCK*) override { AssertionFailed("VyMap", 171); }

private:
    LOCK m_ownLocking;
};

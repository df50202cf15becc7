// The record ids of the TMC locations (DbLocationId) or linear references (DbLinearReference) by
// their key (location code, TMC country code, table number), for the many lookups of one pass of
// the TMC import: what a query by the key answers (the record of smallest id among equal keys),
// from one read of the three key columns instead of a query per lookup (neither table has an
// index on the key, so each query read the whole table).
//
//     TmcKeyIndex locations = TmcKeyIndex::Read<DbLocationId>();
//     const oid_t id = locations.Find(code, countryCode, tableNumber); // 0: none
//
// The index is a copy: a record the pass inserts is entered with Add; one written by others
// after the read is not seen.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"

class TmcKeyIndex {
public:
    // The keys of every record of the table, in one pass. Throws dbException when it cannot be read.
    template <class T> static TmcKeyIndex Read()
    {
        static const dbFieldSet<T> kKey{"m_id", "m_countryCode", "m_locationTableNumber"};
        TmcKeyIndex index;
        dbStream<T> records(kKey);
        while (const T* r = records.next())
            index.Add(records.currentId(), uint32_t(r->m_id), r->m_countryCode, r->m_locationTableNumber);
        return index;
    }

    // The record of the key; 0 when there is none. The code is compared as the stored (signed
    // 32-bit) m_id.
    oid_t Find(uint32_t code, uint8_t countryCode, uint8_t tableNumber) const
    {
        const auto found = m_ids.find(Key(code, countryCode, tableNumber));
        return found == m_ids.end() ? 0 : found->second;
    }
    // Enters a record; a key already entered keeps its (smaller) id.
    void Add(oid_t id, uint32_t code, uint8_t countryCode, uint8_t tableNumber)
    {
        m_ids.emplace(Key(code, countryCode, tableNumber), id);
    }
    size_t Size() const { return m_ids.size(); }

private:
    static uint64_t Key(uint32_t code, uint8_t countryCode, uint8_t tableNumber)
    {
        return uint64_t(code) << 16 | uint64_t(countryCode) << 8 | tableNumber;
    }

    std::unordered_map<uint64_t, oid_t> m_ids;
};

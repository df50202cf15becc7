// A small most-recently-used cache of related-container lists, keyed by the object id of an area
// feature: Lookup moves a found entry to the front; Add puts a new entry at the front after
// dropping the least recently used one when the cache holds more than its limit (10), so it
// holds at most 11 entries. Add does not look for an entry of the same id.
#pragma once

#include <cstdint>

#include "Import/GeocodingFI/AdministrativeContainerFI.h"
#include "VyCommon/VyContainer/VyArray.h"
#include "VyCommon/VyContainer/VyList.h"

class AreaRelatedAreaCache {
public:
    struct AreaRelatedAreas {
        uint32_t m_areaId = 0;
        VyArray<AdministrativeContainerFIPtr> m_containers;
    };

    AreaRelatedAreaCache() : m_entries(10) {}
    AreaRelatedAreaCache(const AreaRelatedAreaCache&) = delete;
    AreaRelatedAreaCache& operator=(const AreaRelatedAreaCache&) = delete;
    ~AreaRelatedAreaCache() { Clear(); }

    bool Lookup(uint32_t areaId, VyArray<AdministrativeContainerFIPtr>& out);
    void Add(uint32_t areaId, const VyArray<AdministrativeContainerFIPtr>& containers);
    // Deletes every entry.
    void Clear();
    int GetCount() const { return m_entries.GetCount(); }
    // The area ids, most recently used first.
    VyArray<uint32_t> GetAreaIds() const;

    int32_t m_limit = 10;

private:
    VyList<AreaRelatedAreas*> m_entries;
};

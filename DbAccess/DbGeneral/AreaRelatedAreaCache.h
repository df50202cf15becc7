// What the road-element area walks of both data flavours share: a small most-recently-used cache
// of related-container lists, and the intersection and marking of container lists.
//
// AreaRelatedAreaCache is keyed by the object id of an area feature: Lookup moves a found entry to
// the front; Add puts a new entry at the front after dropping the least recently used one when the
// cache holds more than its limit (10), so it holds at most 11 entries. Add does not look for an
// entry of the same id. Each use site owns one cache; the caches belong to one import run and
// the flavour's handler factory empties them when an import starts.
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
    // Fetch without a threshold: every search result is kept.
    static constexpr int kKeepAll = -1;

    AreaRelatedAreaCache() : m_entries(10) {}
    AreaRelatedAreaCache(const AreaRelatedAreaCache&) = delete;
    AreaRelatedAreaCache& operator=(const AreaRelatedAreaCache&) = delete;
    ~AreaRelatedAreaCache() { Clear(); }

    bool Lookup(uint32_t areaId, VyArray<AdministrativeContainerFIPtr>& out);
    void Add(uint32_t areaId, const VyArray<AdministrativeContainerFIPtr>& containers);
    // The cached list of areaId, else the list search(out) appends to out, kept when it holds
    // more than threshold containers (kKeepAll: always).
    template <class Search>
    void Fetch(uint32_t areaId, int threshold, VyArray<AdministrativeContainerFIPtr>& out, Search&& search)
    {
        if (Lookup(areaId, out))
            return;
        search(out);
        if (threshold == kKeepAll || out.GetSize() > threshold)
            Add(areaId, out);
    }
    // Deletes every entry.
    void Clear();
    int GetCount() const { return m_entries.GetCount(); }
    // The area ids, most recently used first.
    VyArray<uint32_t> GetAreaIds() const;

    int32_t m_limit = 10;

private:
    VyList<AreaRelatedAreas*> m_entries;
};

// Appends to out every element b of second that is (or equals) an element of first, once per
// matching pair, in the order of first, then of second; out is not emptied first.
void IntersectAdministrativeContainers(const VyArray<AdministrativeContainerFIPtr>& first,
                                       const VyArray<AdministrativeContainerFIPtr>& second,
                                       VyArray<AdministrativeContainerFIPtr>& out);
// Sets the flag at the container's position in list; false, with no flag changed, when the
// container is not in the list (the caller reports it).
bool MarkContainerInList(const AdministrativeContainerFIPtr& container,
                         const VyArray<AdministrativeContainerFIPtr>& list, VyArray<uint8_t>& flags);

/*
 * Keeps recently used container lists per area in a linked list ordered by use, and compares
 * container lists by SameAdministrativeUnit. The cache owns its entries as raw pointers, so
 * whatever leaves the list for good must be deleted.
 */
#include "DbAccess/DbGeneral/AreaRelatedAreaCache.h"

bool AreaRelatedAreaCache::Lookup(uint32_t areaId, VyArray<AdministrativeContainerFIPtr>& out)
{
    VyPosition pos = m_entries.GetHeadPosition();
    while (pos != nullptr) {
        // GetNext advances pos, so the entry's own position is saved for RemoveAt.
        VyPosition at = pos;
        AreaRelatedAreas* entry = m_entries.GetNext(pos);
        if (entry->m_areaId != areaId)
            continue;
        // Replaces what out held, whereas a miss leaves it untouched.
        out = entry->m_containers;
        m_entries.RemoveAt(at);
        m_entries.AddHead(entry);
        return true;
    }
    return false;
}

// If the id is already cached, the older entry stays behind the new one and Lookup finds the new
// one first.
void AreaRelatedAreaCache::Add(uint32_t areaId, const VyArray<AdministrativeContainerFIPtr>& containers)
{
    if (m_entries.GetCount() > m_limit)
        delete m_entries.RemoveTail();
    auto* entry = new AreaRelatedAreas;
    entry->m_areaId = areaId;
    entry->m_containers = containers;
    m_entries.AddHead(entry);
}

void AreaRelatedAreaCache::Clear()
{
    while (!m_entries.IsEmpty())
        delete m_entries.RemoveHead();
}

VyArray<uint32_t> AreaRelatedAreaCache::GetAreaIds() const
{
    VyArray<uint32_t> ids;
    VyPosition pos = m_entries.GetHeadPosition();
    while (pos != nullptr)
        ids.Add(m_entries.GetNext(pos)->m_areaId);
    return ids;
}

// The array out must be neither input, as both are iterated while it grows.
void IntersectAdministrativeContainers(const VyArray<AdministrativeContainerFIPtr>& first,
                                       const VyArray<AdministrativeContainerFIPtr>& second,
                                       VyArray<AdministrativeContainerFIPtr>& out)
{
    for (const AdministrativeContainerFIPtr& a : first)
        for (const AdministrativeContainerFIPtr& b : second)
            if (SameAdministrativeUnit(a, b))
                out.Add(b);
}

bool MarkContainerInList(const AdministrativeContainerFIPtr& container,
                         const VyArray<AdministrativeContainerFIPtr>& list, VyArray<uint8_t>& flags)
{
    for (int i = 0; i < list.GetSize(); ++i) {
        if (SameAdministrativeUnit(container, list[i])) {
            // With flags shorter than the list the answer is still true, but nothing is marked.
            if (i < flags.GetSize())
                flags[i] = 1;
            return true;
        }
    }
    return false;
}

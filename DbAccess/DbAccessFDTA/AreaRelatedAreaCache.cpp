/*
 * Entries are heap-allocated and owned by the list, whose order is their recency of use: a hit is
 * relinked at the head, which leaves the tail as the one an insertion may evict.
 */
#include "DbAccess/DbAccessFDTA/AreaRelatedAreaCache.h"

bool AreaRelatedAreaCache::Lookup(uint32_t areaId, VyArray<AdministrativeContainerFIPtr>& out)
{
    VyPosition pos = m_entries.GetHeadPosition();
    while (pos != nullptr) {
        // GetNext moves pos on to the following entry, so the entry's own position is kept for
        // RemoveAt.
        VyPosition at = pos;
        AreaRelatedAreas* entry = m_entries.GetNext(pos);
        if (entry->m_areaId != areaId)
            continue;
        out = entry->m_containers;
        m_entries.RemoveAt(at);
        m_entries.AddHead(entry);
        return true;
    }
    return false;
}

void AreaRelatedAreaCache::Add(uint32_t areaId, const VyArray<AdministrativeContainerFIPtr>& containers)
{
    // Tested before the insertion: with a limit of 10, the eleventh entry evicts nothing and the
    // twelfth drops one first.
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

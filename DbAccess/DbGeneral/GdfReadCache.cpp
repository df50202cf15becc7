/*
 * Answers repeated reads of GDF records from memory and goes to the database only for the rest.
 * Attributes and names pass from a bitmap of ids already asked for, through a small ring, to a
 * permanent store. Class codes are kept from their first successful read, with only that one field
 * loaded.
 */
#include "DbAccess/DbGeneral/GdfReadCache.h"

#include <utility>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"

namespace {
const dbFieldSet<DbAreaFeature>& AreaClassField()
{
    static const dbFieldSet<DbAreaFeature> fields{"m_featureClassCode"};
    return fields;
}
const dbFieldSet<DbComplexFeature>& ComplexClassField()
{
    static const dbFieldSet<DbComplexFeature> fields{"m_featureClassCode"};
    return fields;
}
} // namespace

template <class T> bool GdfReadCache::Kept<T>::SeenBefore(oid_t id)
{
    const size_t byte = size_t(id) / 8;
    const uint8_t bit = uint8_t(1u << (id % 8));
    // Growing by half again spares a resize for each higher id: id 800 needs byte 100, so an empty
    // bitmap grows to 151 bytes.
    if (byte >= m_seen.size())
        m_seen.resize(byte + 1 + byte / 2, 0);
    const bool seen = (m_seen[byte] & bit) != 0;
    m_seen[byte] = uint8_t(m_seen[byte] | bit);
    return seen;
}

template <class T> bool GdfReadCache::Kept<T>::Has(oid_t id)
{
    if (m_index.find(id) != nullptr)
        return true;
    for (size_t i = 0; i < kRecent; ++i)
        if (m_recentIds[i] == id)
            return true;
    return false;
}

template <class T> const T* GdfReadCache::Kept<T>::Get(const dbReference<T>& ref)
{
    if (ref.isNull())
        return nullptr;
    const oid_t id = ref.getOid();
    if (const uint32_t* at = m_index.find(id))
        return &m_records[*at];
    // A hit here does not move the record to the permanent store; that takes a read after the ring
    // has dropped it.
    for (size_t i = 0; i < kRecent; ++i)
        if (m_recentIds[i] == id)
            return &m_recent[i];
    // The id is marked even if the load then fails; a later call takes the path below and tries
    // the load again.
    if (!SeenBefore(id)) {
        // Read beside the ring: a record that cannot be read takes no place of another.
        if (!load(ref, m_read))
            return nullptr;
        const size_t slot = m_nextRecent;
        m_nextRecent = (m_nextRecent + 1) % kRecent;
        // The swap leaves the displaced record in m_read, where the next first read loads over it.
        std::swap(m_recent[slot], m_read);
        m_recentIds[slot] = id;
        return &m_recent[slot];
    }
    T record;
    if (!load(ref, record))
        return nullptr;
    // The size before the push is the new record's index. The deque keeps earlier records in place
    // as it grows.
    m_index.emplace(ref.getOid(), uint32_t(m_records.size()));
    m_records.push_back(std::move(record));
    return &m_records.back();
}

// Get and Has are defined only here but called from inline methods in the header, so each record
// type used there must be instantiated.
template class GdfReadCache::Kept<DbSegmentedAttribute>;
template class GdfReadCache::Kept<DbName>;

bool GdfReadCache::AreaClass(const dbReference<DbAreaFeature>& ref, int32_t& featureClass)
{
    if (const int32_t* known = m_areaClasses.find(ref.getOid())) {
        featureClass = *known;
        return true;
    }
    DbAreaFeature area;
    if (!load(ref, area, AreaClassField()))
        return false;
    m_areaClasses.emplace(ref.getOid(), area.m_featureClassCode);
    featureClass = area.m_featureClassCode;
    return true;
}

bool GdfReadCache::ComplexClass(const dbReference<DbComplexFeature>& ref, int32_t& featureClass)
{
    if (const int32_t* known = m_complexClasses.find(ref.getOid())) {
        featureClass = *known;
        return true;
    }
    DbComplexFeature complex;
    if (!load(ref, complex, ComplexClassField()))
        return false;
    m_complexClasses.emplace(ref.getOid(), complex.m_featureClassCode);
    featureClass = complex.m_featureClassCode;
    return true;
}

const dbArray<DbRelationshipUse>* GdfReadCache::UsesOf(const dbReference<DbAreaFeature>& area)
{
    // Each call loads into the same m_usesOf, so the array returned earlier changes with it.
    static const dbFieldSet<DbAreaFeature> kUses{"m_usedInRelationship"};
    return load(area, m_usesOf, kUses) ? &m_usesOf.m_usedInRelationship : nullptr;
}

#include "DbAccess/DbGeneral/GdfReadCache.h"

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

bool GdfReadCache::SeenBefore(oid_t id)
{
    const size_t byte = size_t(id) / 8;
    const uint8_t bit = uint8_t(1u << (id % 8));
    if (byte >= m_seen.size())
        m_seen.resize(byte + 1 + byte / 2, 0);
    const bool seen = (m_seen[byte] & bit) != 0;
    m_seen[byte] = uint8_t(m_seen[byte] | bit);
    return seen;
}

const DbSegmentedAttribute* GdfReadCache::Attribute(const dbReference<DbSegmentedAttribute>& ref)
{
    if (ref.isNull())
        return nullptr;
    if (const uint32_t* at = m_kept.find(ref.getOid()))
        return &m_attributes[*at];
    if (!SeenBefore(ref.getOid()))
        return load(ref, m_once) ? &m_once : nullptr;
    DbSegmentedAttribute attribute;
    if (!load(ref, attribute))
        return nullptr;
    m_kept.emplace(ref.getOid(), uint32_t(m_attributes.size()));
    m_attributes.push_back(std::move(attribute));
    return &m_attributes.back();
}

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

// GdfReadCache: what the road-element reads of one worker keep from road element to road element
// while they walk many road elements of one GDF database: the segmented attributes read more than
// once (the names and postal codes many road elements share; an attribute of one road element
// alone is read again each time, kept nowhere), and the class codes of area and complex features.
//
//     GdfReadCache cache;                       // one per thread at a time, not shared
//     line->SetReadCache(&cache);               // the proxy's decoding reads through it
//     if (const DbSegmentedAttribute* a = cache.Attribute(ref)) ...
//
// The GDF database is read-only while a cache lives, so what it keeps stays true; every read goes
// through the calling thread's connection (ProDatabase::ThreadReader). A record that cannot be
// read answers null or false, as the loads do, and is not kept.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"

class GdfReadCache {
public:
    GdfReadCache() = default;
    GdfReadCache(const GdfReadCache&) = delete;
    GdfReadCache& operator=(const GdfReadCache&) = delete;

    // The attribute, valid until the next call; null when it cannot be read.
    const DbSegmentedAttribute* Attribute(const dbReference<DbSegmentedAttribute>& ref);
    // The feature class code of the area or complex feature; false when it cannot be read.
    bool AreaClass(const dbReference<DbAreaFeature>& ref, int32_t& featureClass);
    bool ComplexClass(const dbReference<DbComplexFeature>& ref, int32_t& featureClass);

private:
    // Whether the id was asked for before (and marks it).
    bool SeenBefore(oid_t id);

    IdMap<uint32_t> m_kept; // attribute id -> index in m_attributes
    std::deque<DbSegmentedAttribute> m_attributes;
    std::vector<uint8_t> m_seen; // attribute ids read once, a bit each
    DbSegmentedAttribute m_once;
    IdMap<int32_t> m_areaClasses;
    IdMap<int32_t> m_complexClasses;
};

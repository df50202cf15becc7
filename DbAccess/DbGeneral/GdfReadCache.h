// GdfReadCache: what the road-element reads of one worker keep from road element to road element
// while they walk many road elements of one GDF database: the segmented attributes and the names
// read more than once (the names and postal codes many road elements share; a record of one road
// element alone is read again each time, kept nowhere), and the class codes of area and complex
// features.
//
//     GdfReadCache cache;                       // one per thread at a time, not shared
//     line->SetReadCache(&cache);               // the proxy's decoding reads through it
//     if (const DbSegmentedAttribute* a = cache.Attribute(ref)) ...
//     if (const DbName* n = cache.Name(nameRef)) ...
//
// The GDF database is read-only while a cache lives, so what it keeps stays true; every read goes
// through the calling thread's connection (ProDatabase::ThreadReader). A record that cannot be
// read answers null or false, as the loads do, and is not kept.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbName.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"

class GdfReadCache {
public:
    GdfReadCache() = default;
    GdfReadCache(const GdfReadCache&) = delete;
    GdfReadCache& operator=(const GdfReadCache&) = delete;

    // The attribute or name, valid until the next call of the same kind; null when it cannot be
    // read. A record read once is answered again from memory while it is among the last few of its
    // kind read once (the attributes of the road element being read, read again by its house
    // numbers), and kept from its next read on.
    const DbSegmentedAttribute* Attribute(const dbReference<DbSegmentedAttribute>& ref)
    {
        return m_attributes.Get(ref);
    }
    const DbName* Name(const dbReference<DbName>& ref) { return m_names.Get(ref); }
    // Whether the attribute is answered from memory (kept, or among the last read once).
    bool HasAttribute(const dbReference<DbSegmentedAttribute>& ref) { return m_attributes.Has(ref.getOid()); }
    // The feature class code of the area or complex feature; false when it cannot be read.
    bool AreaClass(const dbReference<DbAreaFeature>& ref, int32_t& featureClass);
    bool ComplexClass(const dbReference<DbComplexFeature>& ref, int32_t& featureClass);
    // The areas of a class that an area is related to by a relationship code, as the flavour
    // found them: search(uses, out) appends them from the area's relationship uses, which are read
    // (that field alone) the first time a key is asked for; later calls give the same list. False,
    // and nothing appended, when the area cannot be read.
    template <class Search>
    bool RelatedAreas(const dbReference<DbAreaFeature>& area, uint16_t relationshipCode, int32_t featureClass,
                      std::vector<oid_t>& out, Search&& search)
    {
        const Key key{area.getOid(), relationshipCode, featureClass};
        auto known = m_related.find(key);
        if (known == m_related.end()) {
            const dbArray<DbRelationshipUse>* uses = UsesOf(area);
            if (uses == nullptr)
                return false;
            std::vector<oid_t> found;
            search(*uses, found);
            known = m_related.emplace(key, std::move(found)).first;
        }
        out.insert(out.end(), known->second.begin(), known->second.end());
        return true;
    }

private:
    // Records of one table, kept from their second read on.
    template <class T> class Kept {
    public:
        const T* Get(const dbReference<T>& ref);
        bool Has(oid_t id);

    private:
        // Records read once that are answered again from memory at most.
        static constexpr size_t kRecent = 16;

        // Whether the id was asked for before (and marks it).
        bool SeenBefore(oid_t id);

        IdMap<uint32_t> m_index; // id -> index in m_records
        std::deque<T> m_records;
        std::vector<uint8_t> m_seen; // ids read once, a bit each
        // The last records read once, a ring (id 0: a free place).
        T m_recent[kRecent];
        oid_t m_recentIds[kRecent] = {};
        size_t m_nextRecent = 0;
        T m_read; // the record being read once
    };

    struct Key {
        oid_t area;
        uint16_t code;
        int32_t featureClass;
        bool operator<(const Key& o) const
        {
            return area != o.area ? area < o.area : code != o.code ? code < o.code : featureClass < o.featureClass;
        }
    };
    // The relationship uses of the area (read for the key asked for; valid until the next call).
    const dbArray<DbRelationshipUse>* UsesOf(const dbReference<DbAreaFeature>& area);

    Kept<DbSegmentedAttribute> m_attributes;
    Kept<DbName> m_names;
    IdMap<int32_t> m_areaClasses;
    IdMap<int32_t> m_complexClasses;
    std::map<Key, std::vector<oid_t>> m_related;
    DbAreaFeature m_usesOf;
};

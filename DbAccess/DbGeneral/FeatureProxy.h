// FeatureProxy: the base of every feature proxy of the data flavours, for one record type and
// the interface it implements (LineFeatureProxy on DbLineFeature, AreaFeatureProxy on
// DbAreaFeature, ...; FeatureProxyInterfaces.h).
//
// A proxy reads the GDF database only through its own view-only cursors, kept for its whole
// life: the public cursor on its feature table, and one on the segmented attributes (one read
// per attribute of a record), or a read cache it is given (GdfReadCache.h) for the attributes.
// Names come as GDFName references; their texts are read when a text is first asked for.
//
// Life of a proxy:
//  1. created by the flavour's FeatureProxyFactory;
//  2. positioned: Select (runs a query with bound values; records come in insertion order) or
//     SelectAt (one record by reference), both of which call ResetCache first; or ResetCache and
//     then the caller positions m_cursor itself;
//  3. the first getter decodes the record's attributes once (Load, DecodeAttributes); further
//     getters answer from the cache. Arrays returned by reference stay valid until the next
//     ResetCache and are then refilled for the next record;
//  4. deleted by the caller.
// A getter while the cursor holds no record is reported through the assertion handler and
// answers empty values; nothing is read through a missing record.
//
//     LineFeatureProxy* p = factory->CreateLineFeatureProxy();
//     auto* line = static_cast<FeatureProxy<DbLineFeature, LineFeatureProxy>*>(p);
//     if (line->Select(dbQuery("m_combinedLineFeatureId=", id)) == 1)
//         use(line->GetOfficialNames());
#pragma once

#include <algorithm>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DbAccess/DbGeneral/FeatureProxyInterfaces.h"
#include "DbAccess/DbGeneral/GdfReadCache.h"
#include "DbAccess/DbGeneral/RouteNumber.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/Strings/VyString.h"
#include "VyCommon/VyContainer/VyArray.h"

template <class Record, class Interface> class FeatureProxy : public Interface {
public:
    FeatureProxy() = default;
    FeatureProxy(const FeatureProxy&) = delete;
    FeatureProxy& operator=(const FeatureProxy&) = delete;
    ~FeatureProxy() override = default;

    // The six operations behind the interface's slots.
    // Appends the text of every official name, then every alternate name, then every route number.
    virtual void GetAllNames(VyArray<VyString>& texts)
    {
        if (!Load())
            return;
        for (GDFName& name : GetOfficialNames())
            texts.Add(VyString(name.GetText()));
        for (GDFName& name : GetAlternateNames())
            texts.Add(VyString(name.GetText()));
        for (RouteNumber& route : GetRouteNumbers())
            texts.Add(VyString(route.m_number.GetText()));
    }
    // The official ("ON") and alternate ("AN") names in record order, owned by the proxy.
    virtual VyArrayExtL<GDFName>& GetOfficialNames() = 0;
    virtual VyArrayExtL<GDFName>& GetAlternateNames() = 0;
    // The values of the bounding-line attribute, one per occurrence.
    virtual VyArrayExtL<unsigned char>& GetBoundingLineKinds() = 0;
    virtual VyArrayExtL<RouteNumber>& GetRouteNumbers() = 0;
    // Forgets every decoded value; a derived proxy empties its cache and calls this one.
    virtual void ResetCache() { m_loaded = false; }

    // Runs the query on the cursor and positions it on the first selected record; answers the
    // number of selected records.
    int Select(const dbQuery& query)
    {
        ResetCache();
        return m_cursor.select(query);
    }
    // Positions the cursor on one record; null when there is none.
    Record* SelectAt(const dbReference<Record>& ref)
    {
        ResetCache();
        return m_cursor.at(ref);
    }
    bool IsLoaded() const { return m_loaded; }
    // Reads the records of ids ahead (the fields the cursor loads), with what the getters read of
    // other tables for them (their segmented attributes that the read cache does not answer, and
    // what the flavour adds: ReadRelatedAhead), so that the loads of the cursor and the getters on
    // these records are answered from memory (ProDatabase::ReadAhead). Any order; what is read
    // ahead and never loaded is dropped with the next read ahead.
    void ReadAhead(const std::vector<oid_t>& ids)
    {
        ProDatabase* db = Record::GetDatabase();
        if (db == nullptr || ids.empty())
            return;
        std::vector<oid_t> attributes;
        m_relatedAhead.clear();
        db->ReadAhead(Record::DbTable(), m_cursor.fieldSet(), ids, [&](oid_t, const void* read) {
            const Record& record = *static_cast<const Record*>(read);
            for (const dbReference<DbSegmentedAttribute>& ref : record.m_segAttributeList)
                attributes.push_back(ref.getOid());
            NoteReadAhead(record, m_relatedAhead);
        });
        ReadRelatedAhead(m_relatedAhead, attributes);
        if (m_readCache != nullptr)
            attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                            [this](oid_t id) {
                                                return m_readCache->HasAttribute(
                                                    dbReference<DbSegmentedAttribute>(id));
                                            }),
                             attributes.end());
        if (ProDatabase* adb = DbSegmentedAttribute::GetDatabase())
            adb->ReadAhead(DbSegmentedAttribute::DbTable(), nullptr, std::move(attributes));
    }
    // Reads the segmented attributes (and what the flavour's walks read of other features)
    // through the cache from now on; null (the default) reads them itself. Not owned.
    void SetReadCache(GdfReadCache* cache) { m_readCache = cache; }
    GdfReadCache* GetReadCache() const { return m_readCache; }

    // The cursor on the feature table: callers position it and read the current record's fields.
    dbCursor<Record> m_cursor;

protected:
    // Decodes the current record once. False, after a report through the assertion handler and
    // with the cache emptied, when the cursor holds no record.
    bool Load()
    {
        Record* record = m_cursor.get();
        if (record == nullptr) {
            AssertionFailed("FeatureProxy", 105);
            ResetCache();
            return false;
        }
        if (m_loaded)
            return true;
        m_loaded = true;
        DecodeAttributes(*record);
        return true;
    }
    // Fills the cache from the record; called by Load.
    virtual void DecodeAttributes(Record& record) = 0;
    // For ReadAhead: adds the ids of the records of other tables the getters read for a record
    // read ahead (its relationships, say) to related; then reads those ahead and adds the
    // segmented attributes they name to attributes. Nothing here.
    virtual void NoteReadAhead(const Record& record, std::vector<oid_t>& related)
    {
        (void)record;
        (void)related;
    }
    virtual void ReadRelatedAhead(std::vector<oid_t>& related, std::vector<oid_t>& attributes)
    {
        (void)related;
        (void)attributes;
    }
    // Offers every field of the record's segmented attributes, in stored order, to onField
    // (const DbSegAttributeField&, attribute direction).
    template <class F> void ForEachAttributeField(const Record& record, F&& onField)
    {
        ForEachSegmentedAttribute(record, [&](const DbSegmentedAttribute& attribute) {
            for (const DbSegAttributeField& field : attribute.m_fieldList)
                onField(field, attribute.m_attributeDirection);
        });
    }
    // Offers every segmented attribute of the record that can be read, in stored order, to
    // onAttribute (const DbSegmentedAttribute&).
    template <class F> void ForEachSegmentedAttribute(const Record& record, F&& onAttribute)
    {
        for (const dbReference<DbSegmentedAttribute>& ref : record.m_segAttributeList) {
            const DbSegmentedAttribute* attribute =
                m_readCache != nullptr ? m_readCache->Attribute(ref) : m_attributeCursor.at(ref);
            if (attribute != nullptr)
                onAttribute(*attribute);
        }
    }

private:
    dbCursor<DbSegmentedAttribute> m_attributeCursor;
    GdfReadCache* m_readCache = nullptr;
    std::vector<oid_t> m_relatedAhead; // room of ReadAhead
    bool m_loaded = false;
};

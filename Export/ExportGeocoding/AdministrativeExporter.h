// Writers of the records of the geocoding block's administrative clusters (layouts in
// OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h):
//
//   SmallestUnitExporter           one postal unit: its area's position, its postal code, its
//                                  street set (the street export fills the street-name items)
//   AdministrativeExporter         the shared parts: record head, name block in its two forms,
//                                  the units of an area, the unit table, street indexes
//   Order8Exporter                 a municipality (kind 2) with its units and street index
//   GeneralAdministrativeExporter  the other areas below the country (kinds 1 and 3)
//   CountryExporter                the country's own record in its cluster (kind 0)
//   AlternativeAdminExporter       an alternative area: references to the units of the
//                                  municipalities that keep them
//
//     GeoExportFlags flags{multiLanguage, 0};
//     Order8Exporter area(ref, flags, country);
//     std::string reason;
//     if (!area.Export(record, head, data, units, items, buildIndex, reason)) ...   // nothing stored
//
// Nothing is stored cut: a value beyond its field (a cluster id above 65,535, a parent index past
// 14 bits, more than 65,535 units, a language code above 127, a position past 65,534 in an
// alternative record), a missing record, a text holding a zero byte or a read-back difference
// fails the writer with a reason naming the field; the caller fails the export with it.
//
// A parent that is the country (countries are in no cluster) is stored as cluster 0 with the
// index all ones (0x3FFF, in the alternative record 0xFFFF).
//
// The city-name and postal-code index items of the areas are collected by the cluster export
// (GeocodingExporter) after each record is written (CityIndexItemSources.h).
#ifndef QVF_ADMINISTRATIVEEXPORTER_H
#define QVF_ADMINISTRATIVEEXPORTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "Export/Common/GenericCounterMap.h"
#include "Export/ExportGeocoding/StreetExporter.h"
#include "Export/ExportGeocoding/StreetIndexItem.h"

// The two export flag bytes of a cluster, shared by its record writers: byte 0 the cluster has
// names in a second language (multi-language name blocks), byte 1 an area of the cluster was
// asked for a street index.
struct GeoExportFlags {
    uint8_t m_multiLanguage = 0;
    uint8_t m_streetIndex = 0;
};

// Counters of the geocoding block's statistics, kept by the writing thread.
struct GeocodingStatistics {
    IntegerCounterMap m_unitSizes;           // byte size of each unit record
    IntegerCounterMap m_unitClusterRefs;     // routing clusters a unit's streets refer to
    IntegerCounterMap m_streetsPerUnit;      // on-board streets of a unit (key 0: units without)
    uint64_t m_totalUnitSize = 0;
    IntegerCounterMap m_unitStreetTypes;     // weighted street records of a unit
    IntegerCounterMap m_order8Sizes;         // byte size of each municipality record
    IntegerCounterMap m_unitsPerOrder8;      // units of each municipality
    IntegerCounterMap m_order8UnitTotals;    // bytes of a municipality's unit records
    IntegerCounterMap m_order8StreetBlocks;  // bytes of a municipality's street-index data
    IntegerCounterMap m_streetIndexDataSize; // bytes of the data part of each street index
    IntegerCounterMap m_streetNodeSizes;     // bytes of each street-index data node
    uint64_t m_streetIndexBytes = 0;         // head and data of all street indexes
    uint64_t m_streetIncompleteTreeNodes = 0; // index and data nodes of all street indexes
    uint64_t m_streetInternalNodes = 0, m_streetExternalNodes = 0, m_streetDataNodes = 0; // of the last index
    IntegerCounterMap m_clusterSizes;        // bytes of each cluster
    IntegerCounterMap m_adminsPerCluster;    // administratives of each cluster
    uint64_t m_clusterBytes = 0;             // head, offset table and records of all clusters
    uint64_t m_leftOutNameKeys = 0;          // search keys too long for a name index

    // Adds the counts of another (the node counts of the last index are the other's, when it
    // built one).
    void AddAll(const GeocodingStatistics& other);
};

// A search key of a street's or an area's name that is longer than a name-index key may be and
// is left out of its index: one warning on the console naming where (where), the name and the
// key's length, counted in the statistics (when given) for the run's summary.
void ReportLeftOutNameKey(GeocodingStatistics* statistics, const std::string& where, const std::string& name,
                          size_t bytes, const char* index);

// What the writers of one country share.
struct GeoCountryContext {
    uint8_t m_countryId = 0; // internal id (DbCountryCode::m_id)
    DbCountry m_country;
    GeocodingStatistics* m_statistics = nullptr; // null: nothing counted
    // The whole routing network as the street writers read it, shared by every writer (null:
    // each unit reads the records it needs through a cache of its own).
    StreetExporter::NetworkCache* m_network = nullptr;
};

class SmallestUnitExporter {
public:
    // One unit's record, the head and the data of its local street index.
    struct SmallestUnitResultData {
        std::vector<uint8_t> m_record;
        std::vector<uint8_t> m_head;
        std::vector<uint8_t> m_data;
        // The items the local street index was built from (the cluster's check reads them back).
        NameIndexItems<LocalStreetIndexItem> m_local;
    };
    static constexpr uint32_t kMaxStreets = 255;
    static constexpr uint32_t kWarnSize = 0xFFFF;

    SmallestUnitExporter(uint32_t index, const dbReference<DbSmallestUnit>& unit, const GeoCountryContext& country)
        : m_index(index), m_unit(unit), m_country(country)
    {
    }
    // Writes the record; the street export appends to items (area index) and local (this unit).
    bool Export(std::vector<uint8_t>& record, NameIndexItems<StreetIndexItem>& items,
                NameIndexItems<LocalStreetIndexItem>& local, std::string& reason);
    // The record around a street set written before (the street export's two counts go into the
    // statistics). A record above kWarnSize bytes is logged with a warning and kept whole: the
    // unit table's 24-bit offsets hold it.
    bool WriteRecord(const DbSmallestUnit& unit, const std::vector<uint8_t>& set, uint32_t clusterRefs,
                     uint32_t sizeCount, std::vector<uint8_t>& record, std::string& reason);

private:
    uint32_t m_index;
    dbReference<DbSmallestUnit> m_unit;
    const GeoCountryContext& m_country;
};

class AdministrativeExporter {
public:
    static constexpr uint32_t kMaxParentIndex = 0x3FFF;
    static constexpr uint32_t kMaxUnits = 0xFFFF;
    static constexpr uint32_t kStreetIndexUnits = 120; // more units than this: a street index

    AdministrativeExporter(const dbReference<DbAdministrative>& area, GeoExportFlags& flags,
                           const GeoCountryContext& country);
    virtual ~AdministrativeExporter() = default;

    // Reads the area; false when it cannot be read.
    bool Load(std::string& reason);
    const DbAdministrative& Area() const { return m_area; }
    // The area's first name, for messages ("(no name)" without).
    std::string FirstName() const;

    // Appends the name block in the form of the flag.
    bool WriteNames(std::vector<uint8_t>& out, bool multiLanguage, std::string& reason) const;
    // Reads a stored name block back and compares it with the area's names.
    bool VerifyNames(const uint8_t* block, uint32_t available, bool multiLanguage, std::string& reason) const;

    // Bytes 0-11 of a record of the kind (kindBits: the parent index shifted past the kind bits,
    // else the whole u16) and a zero section at 12-17; the record is resized to 18 bytes.
    bool WriteHeader(std::vector<uint8_t>& record, uint8_t kind, bool kindBits, bool cityCenter,
                     std::string& reason) const;
    bool VerifyHeader(const std::vector<uint8_t>& record, uint8_t kind, bool kindBits, std::string& reason) const;
    // m_rect at 18-33 as x-min, y-max, x-max, y-min (the record must hold 34 bytes).
    void WriteRect(std::vector<uint8_t>& record) const;
    bool VerifyRect(const std::vector<uint8_t>& record, std::string& reason) const;

    // The units of the area (a municipality: DbAdministrative::CollectOrder8SmallestUnits, its
    // own and those of the built-up areas and districts below it; any other area: those whose
    // area it is), each exported with its local street index; sizes gets each record's size.
    bool ExportSmallestUnits(std::vector<uint32_t>& sizes, std::vector<SmallestUnitExporter::SmallestUnitResultData>& results,
                             NameIndexItems<StreetIndexItem>& items, DbAdministrative::UnitRefs& units,
                             std::string& reason);
    // The unit table (u16 n; n > 0: u32 base 0 and n u24 end offsets).
    static bool WriteSmallestUnitTable(const std::vector<uint32_t>& sizes, std::vector<uint8_t>& out,
                                       std::string& reason);

    // A street index over the items: head (offset array of the data nodes and key tree) and data;
    // every item is searched again in the result and must find exactly its own data node.
    static bool BuildStreetIndex(const NameIndexItems<StreetIndexItem>& items, std::vector<uint8_t>& head,
                                 std::vector<uint8_t>& data, GeocodingStatistics* statistics, std::string& reason);
    static bool BuildLocalStreetIndex(const NameIndexItems<LocalStreetIndexItem>& items, std::vector<uint8_t>& head,
                                      std::vector<uint8_t>& data, GeocodingStatistics* statistics,
                                      std::string& reason);

protected:
    struct NameEntry {
        std::string m_text;
        std::vector<uint8_t> m_languages; // stored bytes (multi-language form)
    };
    // The entries of the name block in the form of the flag.
    bool NameEntries(bool multiLanguage, std::vector<NameEntry>& out, std::string& reason) const;
    // False (with the reason) when an entry's text is empty.
    static bool NoEmptyName(const std::vector<NameEntry>& entries, std::string& reason);

    dbReference<DbAdministrative> m_ref;
    DbAdministrative m_area;
    GeoExportFlags& m_flags;
    const GeoCountryContext& m_country;
};

class Order8Exporter : public AdministrativeExporter {
public:
    using AdministrativeExporter::AdministrativeExporter;
    // The record (kind 2), the area's units appended to results, its street index into head and
    // data when buildIndex is set and the area has streets; items receives the streets.
    bool Export(std::vector<uint8_t>& record, std::vector<uint8_t>& head, std::vector<uint8_t>& data,
                std::vector<SmallestUnitExporter::SmallestUnitResultData>& results,
                NameIndexItems<StreetIndexItem>& items, bool buildIndex, std::string& reason);
    // The units exported by the last Export, in the order of the unit table.
    const DbAdministrative::UnitRefs& Units() const { return m_units; }

private:
    DbAdministrative::UnitRefs m_units;
};

class GeneralAdministrativeExporter : public AdministrativeExporter {
public:
    using AdministrativeExporter::AdministrativeExporter;
    // A record of kind 1 or 3; for kind 3 with buildIndex a street index over the streets of the
    // cluster's items that lie in the area's own units.
    bool Export(uint8_t kind, std::vector<uint8_t>& record, std::vector<uint8_t>& head, std::vector<uint8_t>& data,
                const NameIndexItems<StreetIndexItem>& clusterItems, bool buildIndex, std::string& reason);
};

class CountryExporter : public AdministrativeExporter {
public:
    using AdministrativeExporter::AdministrativeExporter;
    bool Export(std::vector<uint8_t>& record, std::string& reason);
};

class AlternativeAdminExporter : public AdministrativeExporter {
public:
    static constexpr uint32_t kMaxReferences = 65534;
    static constexpr uint32_t kStreetIndexUnits = 50;
    using AdministrativeExporter::AdministrativeExporter;
    bool Export(std::vector<uint8_t>& record, std::vector<uint8_t>& head, std::vector<uint8_t>& data,
                NameIndexItems<StreetIndexItem>& items, bool buildIndex, std::string& reason);

private:
    bool WriteSmallestUnitRefs(std::vector<uint8_t>& record, NameIndexItems<StreetIndexItem>& items,
                               std::string& reason);
};

#endif

// The city-name, state and zip indexes of a country in the geocoding block: the collected items
// become a name index that is read back in memory and then written at the file's position.
//
//   mode 0  city names of the country or of a state (complete tree with top entries)
//   mode 1  postal codes of the smallest units and extended postal codes (complete tree)
//
// Stored index (little-endian): the head (offset array of the further clusters, 32-bit form,
// then the root cluster) and right after it the further clusters. The section handed back holds
// the head's offset and the head's length; the clusters start at offset + length.
//
//     GeocodingNameIndexStatistics stats;                    // one per map file
//     GeocodingNameIndexWriter writer(stats);
//     QVFSection city;
//     if (!writer.BuildCityNameIndex(city, cities, noPositions, {"DEU", "city-name index"}, file))
//         ... the export fails; the error was logged and names country, index and key
//
// Read-back of every item before anything is written: the resolver must find its key; every
// hit must begin with bits 0-1 clear; a city or zip item must match one of its hits; an
// extended postal code must have exactly one position hit, which must match it (a postal code
// and an extended postal code of one key are both stored: the key then has two hits). Any
// failure, an entry that does not fit (an index past 12 bits names the area), or a head past
// 65,535 bytes fails the build: nothing is written, the section stays zero, "ERROR: ..." is
// logged and the assertion handler told.
#ifndef QVF_GEOCODINGNAMEINDEXWRITER_H
#define QVF_GEOCODINGNAMEINDEXWRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "Export/Common/GenericCounterMap.h"
#include "Export/Common/QVFSection.h"
#include "Export/Common/VariableKeyLengthIndex.h"
#include "Export/ExportGeocoding/CityIndexItem.h"
#include "Export/ExportGeocoding/PositionIndexItem.h"

class File;

// What the statistics of the geocoding block print about the city-name and zip indexes.
struct GeocodingNameIndexStatistics {
    struct Slot {
        uint64_t m_completeSize = 0; // head and further clusters of every index of the run
        // Nodes of the index built last.
        uint64_t m_internalNodes = 0;
        uint64_t m_externalNodes = 0;
        uint64_t m_dataNodes = 0;
        IntegerCounterMap m_dataNodeSizes; // size of each further cluster, every index
    };
    Slot m_city; // "CityNameIndex": country and state indexes
    Slot m_zip;  // "ZipIndex"
    uint64_t m_completeTreeNodes = 0; // nodes the complete-tree builders made over the run
};

// Names an index in messages: the country (ISO code) and which index.
struct GeocodingNameIndexLabel {
    std::string m_country;
    std::string m_index;
};

// One index built and read back, not yet written.
struct GeocodingNameIndex {
    bool m_ok = false;
    std::string m_error;
    std::vector<uint8_t> m_head;
    std::vector<uint8_t> m_data;
};

class GeocodingNameIndexWriter {
public:
    static constexpr uint32_t kLogMain = 0x10000001u;
    static constexpr uint32_t kLogOffsets = 0x10000002u;

    explicit GeocodingNameIndexWriter(GeocodingNameIndexStatistics& statistics) : m_statistics(statistics) {}

    // Mode 0 over the items (positions: normally empty). Built, checked and written at the
    // file's position; false (nothing written, section zero) on any failure.
    bool BuildCityNameIndex(QVFSection& section, const CityIndexItemCollector& items,
                            const PositionIndexItemCollector& positions, const GeocodingNameIndexLabel& label,
                            File* file);
    // Mode 1 over the postal codes and the extended postal codes.
    bool BuildZipIndex(QVFSection& section, const CityIndexItemCollector& zips, const PositionIndexItemCollector& positions,
                       const GeocodingNameIndexLabel& label, File* file);

    // The build and read-back alone (mode 0 or 1); counts the index in the statistics.
    GeocodingNameIndex Build(uint32_t mode, const CityIndexItemCollector& items,
                             const PositionIndexItemCollector& positions, const GeocodingNameIndexLabel& label);
    // Reads every item back from a stored index; false with the reason naming the key.
    static bool CheckNameIndex(const std::vector<uint8_t>& head, const std::vector<uint8_t>& data,
                               const CityIndexItemCollector& items, const PositionIndexItemCollector& positions,
                               std::string& error);
    // Writes head and data at the file's position; the section gets the head's offset and
    // length. Logs "Index size is %u bytes." with head and data together.
    static bool WriteNameIndex(const GeocodingNameIndex& index, QVFSection& section, File* file, std::string& error);

private:
    bool BuildAndWrite(uint32_t mode, QVFSection& section, const CityIndexItemCollector& items,
                       const PositionIndexItemCollector& positions, const GeocodingNameIndexLabel& label, File* file);

    GeocodingNameIndexStatistics& m_statistics;
};

#endif

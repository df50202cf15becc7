// The name indexes of one country, written after its clusters and its administrative-cluster
// index, in this order:
//   1. the city-name index over the country's city collector (also when it is empty);
//   2. the country's extended postal codes (Great Britain only with its switch on, the
//      Netherlands always), then the zip index over postal codes and extended postal codes,
//      when either has an entry;
//   3. in a country with states, for each child of the country area in order, the city-name
//      index of the city items below it, when there are any, with the state's abbreviation.
// A state without names is reported ("Warning: ..." and the assertion handler) and gets no
// index. Any index that fails fails the whole step (the error names country, index and key).
//
// The statistics lines of the city-name and zip indexes are printed by the Log... functions,
// each group where the block's statistics place it.
#ifndef QVF_COUNTRYNAMEINDEXES_H
#define QVF_COUNTRYNAMEINDEXES_H

#include <cstdint>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Export/Common/QVFSection.h"
#include "Export/ExportGeocoding/CityIndexItem.h"
#include "Export/ExportGeocoding/ExtendedZipExporter.h"
#include "Export/ExportGeocoding/GeocodingNameIndexWriter.h"

class DbAdministrative;
class File;

struct CountryNameIndexInput {
    dbReference<DbAdministrative> m_countryArea;
    uint8_t m_countryId = 0;        // m_id of the country's DbCountryCode
    std::string m_iso3;             // names the country in messages
    bool m_extendedZipsOfGreatBritain = false; // the export configuration's switch
    std::vector<uint32_t> m_exportZones;       // of the map file; empty: all
};

struct StateIndexSection {
    std::string m_abbreviation;
    QVFSection m_section;
};

struct CountryNameIndexSections {
    QVFSection m_city;
    QVFSection m_zip; // zero without a zip index
    std::vector<StateIndexSection> m_states;
    ExtendedZipCounts m_extendedZips;
};

bool WriteCountryNameIndexes(GeocodingNameIndexWriter& writer, const CityIndexItemCollector& cities,
                             const CityIndexItemCollector& zips, const CountryNameIndexInput& input, File* file,
                             CountryNameIndexSections& out, std::string& error);

// "Name index m_externalBlocksDistribution of cityname tree: %s." and of the zip tree.
void LogNameIndexDistributions(const GeocodingNameIndexStatistics& stats);
// "Complete size of CityNameIndex: %d" and of ZipIndex.
void LogNameIndexSizes(const GeocodingNameIndexStatistics& stats);
// The internal, external and data node counts of CityNameIndex, then of ZipIndex.
void LogNameIndexNodeCounts(const GeocodingNameIndexStatistics& stats);

#endif

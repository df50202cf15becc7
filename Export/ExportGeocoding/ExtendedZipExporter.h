// Extended postal codes of a country (Great Britain and the Netherlands): each DbExtZip record
// becomes a position entry of the zip index, tied to the administrative cluster of an order-8
// area through the postal codes the country's smallest units carry.
//
//     ExtendedZipCounts counts = ExportExtendedZips(31, zips, positions, exportZones);
//
// Candidates of a code: the zip item of the longest key the code begins with (for Great
// Britain, when there is none, the item of the longest first word of a key the code begins
// with). The first candidate whose order-8 area's rectangle holds the position (borders
// included) gives the cluster id; when none does, the first candidate's (counted as assigned to
// a wrong area). A code without candidates is counted and, when the map file has exactly one
// export zone and the position lies in it, logged by name. Records of other countries, and every
// record of countries other than 44 and 31, are left alone. A code longer than a name-index key
// may be (VariableKeyLengthTree::kMaxNameLength) is left out with a warning that names it and
// counted (m_tooLong; the geocoding export adds it to the left-out name-index keys of the run's
// summary).
#ifndef QVF_EXTENDEDZIPEXPORTER_H
#define QVF_EXTENDEDZIPEXPORTER_H

#include <cstdint>
#include <vector>

#include "Export/ExportGeocoding/CityIndexItem.h"
#include "Export/ExportGeocoding/PositionIndexItem.h"

struct ExtendedZipCounts {
    uint32_t m_total = 0;
    uint32_t m_included = 0;
    uint32_t m_wrongAdmin = 0;
    uint32_t m_withoutAdmin = 0;
    uint32_t m_tooLong = 0;
};

constexpr uint8_t kExtendedZipCountryGreatBritain = 44;
constexpr uint8_t kExtendedZipCountryNetherlands = 31;

ExtendedZipCounts ExportExtendedZips(uint8_t countryId, const CityIndexItemCollector& zips,
                                     PositionIndexItemCollector& positions, const std::vector<uint32_t>& exportZones);

#endif

#ifndef CONFIGURATION_TMCLOCATIONTABLECATALOGUE_H
#define CONFIGURATION_TMCLOCATIONTABLECATALOGUE_H

// The built-in catalogue of RDS-TMC location tables: for every table the compiler knows, per data
// supplier and release, the version text the source data names and the folder (relative to the TMC
// data root) that holds the table's exchange files.
//
// The data lives in exactly one table (TmcLocationTableCatalogue.cpp). European rows list the
// releases they cover; the North American tables follow one pattern per table number. Expanding
// the rows gives the entries in the order ClusterDbConfig::SetDefaults adds them: country by
// country, and within a country release by release.

#include <cstdint>
#include <string>
#include <vector>

namespace TmcCatalogue {

// One release of a supplier's data.
struct Release {
    uint32_t supplier;
    uint16_t majorVersion;
    uint16_t minorVersion;
};

// The eight releases the catalogue covers, in catalogue order: the six of supplier 0, then the
// two of supplier 1.
constexpr int kReleaseCount = 8;
extern const Release kReleases[kReleaseCount];

// One catalogue entry after expansion.
struct Entry {
    uint8_t countryCode;         // RDS-TMC country code (1..15)
    uint8_t locationTableNumber; // location table number
    uint32_t supplier;
    uint16_t majorVersion;
    uint16_t minorVersion;
    std::string versionText; // version text as the source data names it
    std::string folder;      // relative to the TMC data root, ends in a backslash
};

// All entries in insertion order (174: 110 European, 64 North American).
const std::vector<Entry>& BuiltInEntries();

} // namespace TmcCatalogue

#endif

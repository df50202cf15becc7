#ifndef GLOBAL_COUNTRYTABLE_H
#define GLOBAL_COUNTRYTABLE_H

// The built-in country table: the 88 countries the whole system knows by their one-byte number.
// The global import step writes exactly these rows, in this order, into the DbCountryCode table
// of the cluster database. The data lives once, in CountryTable.cpp; nothing computes a number.

#include <cstdint>
#include <vector>

namespace CountryTable {

struct LocationTable {
    uint8_t number;            // TMC location table number (0: the country has no TMC data)
    uint8_t conditionalAccess; // conditional access type
};

struct Country {
    uint8_t id;                                // internal country number
    const char* name;                          // German name (a few English), ISO-8859-1 bytes
    const char* iso2;                          // ISO 3166 alpha-2 (exceptions as listed)
    const char* iso3;                          // ISO 3166 alpha-3 (exceptions as listed)
    const char* licensePlate;                  // international vehicle registration code
    uint16_t countryIdTMC;                     // TMC country id, 0 when none
    uint8_t countryCodeTMC;                    // RDS country code 1..15, 0 when none
    std::vector<LocationTable> locationTables; // stored order
};

// The rows in insertion order.
const std::vector<Country>& Rows();

} // namespace CountryTable

#endif

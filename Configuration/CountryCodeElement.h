#ifndef CONFIGURATION_COUNTRYCODEELEMENT_H
#define CONFIGURATION_COUNTRYCODEELEMENT_H

// Key of one RDS-TMC location table in the TMC location-table catalogue of ClusterDbConfig:
// TMC country code, table number, version text, data supplier and release.
//
// Equality compares country code, table number, supplier and release; the version text does
// not take part, so the catalogue holds one entry per (country code, table, supplier, release)
// and a lookup finds the entry whatever version text the key carries.

#include <cstdint>

#include "VyCommon/MrString.h"

class CountryCodeElement {
public:
    CountryCodeElement();
    CountryCodeElement(uint8_t countryCode, uint8_t locationTableNumber, uint32_t supplier, uint16_t majorVersion,
                       uint16_t minorVersion);
    CountryCodeElement(const CountryCodeElement& other) = default;
    CountryCodeElement& operator=(const CountryCodeElement& other) = default;
    virtual ~CountryCodeElement();

    bool operator==(const CountryCodeElement& other) const;
    bool operator!=(const CountryCodeElement& other) const { return !(*this == other); }

    // Bucket hash of the catalogue: country code and table number.
    uint32_t Hash() const { return (uint32_t(m_countryCode) << 8) | m_locationTableNumber; }

    uint8_t m_countryCode;           // RDS-TMC country code (1..15), 0 when not set
    uint8_t m_locationTableNumber;   // location table number
    MrString m_locationTableVersion; // version text as the source data names it
    uint32_t m_supplier;             // data supplier, 255 = none
    uint16_t m_majorVersion;         // release of the supplier's data
    uint16_t m_minorVersion;
};

#endif

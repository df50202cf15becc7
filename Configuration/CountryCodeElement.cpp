/*
 * Constructs the catalogue key and defines when two keys count as equal.
 */
#include "Configuration/CountryCodeElement.h"

CountryCodeElement::CountryCodeElement()
    : m_countryCode(0), m_locationTableNumber(0), m_locationTableVersion(), m_supplier(255), m_majorVersion(0),
      m_minorVersion(0)
{
}

// The version text starts empty; code that needs it sets the member afterwards.
CountryCodeElement::CountryCodeElement(uint8_t countryCode, uint8_t locationTableNumber, uint32_t supplier,
                                       uint16_t majorVersion, uint16_t minorVersion)
    : m_countryCode(countryCode), m_locationTableNumber(locationTableNumber), m_locationTableVersion(),
      m_supplier(supplier), m_majorVersion(majorVersion), m_minorVersion(minorVersion)
{
}

CountryCodeElement::~CountryCodeElement() = default;

// Both fields used by Hash are compared here, so equal keys share a bucket. A field added to Hash
// alone would make lookups miss.
bool CountryCodeElement::operator==(const CountryCodeElement& other) const
{
    return m_countryCode == other.m_countryCode && m_locationTableNumber == other.m_locationTableNumber &&
           m_supplier == other.m_supplier && m_majorVersion == other.m_majorVersion &&
           m_minorVersion == other.m_minorVersion;
}

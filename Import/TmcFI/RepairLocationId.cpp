/*
 * Holds a correction entry as plain values and supplies the built-in list of them. The constructor
 * goes through Set, so both assign the same six fields.
 */
#include "Import/TmcFI/RepairLocationId.h"

RepairLocationId::RepairLocationId(uint32_t locationCode, uint8_t countryCode, uint8_t locationTableNumber,
                                   NLCountryCode nlCountryCode, uint8_t newCountryCode, uint8_t newLocationTableNumber)
{
    Set(locationCode, countryCode, locationTableNumber, nlCountryCode, newCountryCode, newLocationTableNumber);
}

RepairLocationId::~RepairLocationId() = default;

void RepairLocationId::Set(uint32_t locationCode, uint8_t countryCode, uint8_t locationTableNumber,
                           NLCountryCode nlCountryCode, uint8_t newCountryCode, uint8_t newLocationTableNumber)
{
    m_locationCode = locationCode;
    m_countryCode = countryCode;
    m_locationTableNumber = locationTableNumber;
    m_nlCountryCode = nlCountryCode;
    m_newCountryCode = newCountryCode;
    m_newLocationTableNumber = newLocationTableNumber;
}

void RepairLocationId::AppendKnownRepairs(VyArray<RepairLocationId>& list)
{
    // References on roads of Liechtenstein that carry TMC country code 9 get country code 4.
    const NLCountryCode liechtenstein = NLCountryCode(75);
    // Each entry changes the country code from 9 to 4 and repeats table number 9 as the new one,
    // so the table stays the same. Entries are added without a look at the list's contents; a
    // second call would add them again.
    for (uint32_t code : {24665u, 24664u, 24663u, 20924u, 20926u, 24661u})
        list.Add(RepairLocationId(code, 9, 9, liechtenstein, 4, 9));
}

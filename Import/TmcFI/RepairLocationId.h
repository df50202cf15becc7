// One known wrong RDS-TMC reference and its correction: references of the location code, TMC
// country code and table number on a routing edge of the country get the new country code and
// table number. Two entries are equal when the first four fields are equal.
#pragma once

#include <cstdint>

#include "Global/NLCountryCode.h"
#include "VyCommon/VyContainer/VyArray.h"

class RepairLocationId {
public:
    RepairLocationId() = default;
    RepairLocationId(uint32_t locationCode, uint8_t countryCode, uint8_t locationTableNumber,
                     NLCountryCode nlCountryCode, uint8_t newCountryCode, uint8_t newLocationTableNumber);
    RepairLocationId(const RepairLocationId&) = default;
    RepairLocationId& operator=(const RepairLocationId&) = default;
    virtual ~RepairLocationId();

    void Set(uint32_t locationCode, uint8_t countryCode, uint8_t locationTableNumber, NLCountryCode nlCountryCode,
             uint8_t newCountryCode, uint8_t newLocationTableNumber);

    bool operator==(const RepairLocationId& other) const
    {
        return m_locationCode == other.m_locationCode && m_countryCode == other.m_countryCode &&
               m_locationTableNumber == other.m_locationTableNumber && m_nlCountryCode == other.m_nlCountryCode;
    }

    // The fixed list of known wrong references, in registration order.
    static void AppendKnownRepairs(VyArray<RepairLocationId>& list);

    uint32_t m_locationCode = 0;
    uint8_t m_countryCode = 0;
    uint8_t m_locationTableNumber = 0;
    NLCountryCode m_nlCountryCode = NLCountryCode(0); // internal id of the routing edge's country
    uint8_t m_newCountryCode = 0;
    uint8_t m_newLocationTableNumber = 0;
};

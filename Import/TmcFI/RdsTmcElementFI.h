// One RDS-TMC location reference as a GDF line feature states it (the line feature proxies
// produce them, the TMC import consumes them): the reference text (LocationCode.h gives its
// form), the five code fields parsed from it, and the location-table version the supplier
// states with it.
#pragma once

#include <cstdint>

#include "VyCommon/MrString.h"

class RdsTmcElementFI {
public:
    RdsTmcElementFI() = default;
    RdsTmcElementFI(const RdsTmcElementFI&) = default;
    RdsTmcElementFI& operator=(const RdsTmcElementFI&) = default;
    virtual ~RdsTmcElementFI();

    MrString GetFirstText() const { return m_reference; }
    MrString GetSecondText() const { return m_tableVersion; }

    // Stores the reference and parses it into the code fields; an invalid text is reported
    // through the assertion handler and kept all the same.
    void SetCode(const MrString& reference);
    // Stores the table version and marks it as set.
    void SetSecondText(const MrString& version);
    // False for a reference shorter than 10 characters; otherwise parses it into the code fields
    // and answers whether positions 0 and 4 are valid.
    bool IsValid();

    uint32_t m_locationCode = 0;
    uint8_t m_countryCode = 0;
    uint8_t m_locationTableNumber = 0;
    uint8_t m_pathDirection = 4; // 4: unset
    uint8_t m_direction = 2;     // 2: unset
    MrString m_reference{MrString::Narrow};
    MrString m_tableVersion{MrString::Narrow};
    uint8_t m_hasTableVersion = 0;
};

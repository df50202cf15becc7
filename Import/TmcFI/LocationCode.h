// RDS-TMC location references.
//
// A reference is a text of 10 characters, positions from 0:
//   0     '-' or '+'                  direction 0 or 1 (anything else: invalid)
//   1     hexadecimal digit 0-9, A-F  TMC country code 0-15 (anything else leaves it unchanged)
//   2-3   decimal digits              location table number
//   4     '-', '+', 'N' or 'P'        path direction 0, 1, 2, 3 (anything else: invalid)
//   5-9   decimal digits              location code
// Decimal fields are read from their characters alone: leading blanks skipped, one sign
// allowed, reading stops at the first non-digit, no digits give 0.
//
// LocationCode is the parsed form the assignment of routing edges works with. Two codes are
// equal when location code and path direction are equal.
//
//     LocationCode c;
//     bool ok = c.Transform("+D01+12345");   // direction 1, country 13, table 1, path 1, 12345
#pragma once

#include <cstddef>
#include <cstdint>

// The five code fields of a reference, parsed from text (at least 10 characters). Answers false
// when position 0 or 4 is invalid; the other fields are set all the same.
bool ParseTmcReference(const char* text, uint32_t& locationCode, uint8_t& countryCode, uint8_t& tableNumber,
                       uint8_t& pathDirection, uint8_t& direction);

class LocationCode {
public:
    LocationCode() = default;
    LocationCode(const LocationCode&) = default;
    LocationCode& operator=(const LocationCode&) = default;
    virtual ~LocationCode();

    // Sets the fields from the reference text. A text shorter than 10 characters answers false
    // and changes nothing.
    bool Transform(const char* text);

    bool operator==(const LocationCode& other) const
    {
        return m_locationCode == other.m_locationCode && m_pathDirection == other.m_pathDirection;
    }
    bool operator!=(const LocationCode& other) const { return !(*this == other); }

    uint32_t m_locationCode = 0;
    uint8_t m_countryCode = 0;
    uint8_t m_locationTableNumber = 0;
    uint8_t m_pathDirection = 4;  // 4: unset
    uint8_t m_direction = 2;      // 2: unset
    uint8_t m_fromToEqualsAB = 0; // from the line-feature entry of the guidance edge
};

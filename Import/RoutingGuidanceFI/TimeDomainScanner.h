#pragma once
// Reads the GDF time domain of a timed speed restriction into a day mask and validity periods.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingStructures.h"

struct ParsedTimeDomain {
    uint8_t m_daymask = 0;
    std::vector<DbValidityPeriod> m_periods;
};

namespace timedomain {
// Largest number a value of a time domain may hold (every value lands in an 8-bit field).
constexpr unsigned kMaxValue = 255;

// Matches the text against the pattern like a formatted scan: literal characters one by one,
// "%u" an unsigned decimal number (leading blanks skipped). Returns the number of values read
// before the first mismatch; characters after the last value are not checked. A number above
// kMaxValue still counts as read but sets tooLarge.
int Scan(const char* text, const char* pattern, std::vector<unsigned>& values, bool& tooLarge);

// Day mask of the days (t, n): bit ((t + 5 + k) mod 7) for k = 0 .. n-1.
uint8_t DayMask(unsigned firstDay, unsigned dayCount);
} // namespace timedomain

// The first known form the text matches, or nothing when none matches, the day parts of the
// eight-value form differ, a start hour is above 23, a minute above 59 or a number too large;
// then "Could not parse time domain %s" is logged.
std::optional<ParsedTimeDomain> ParseTimeDomain(const std::string& text);

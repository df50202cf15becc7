/*
 * Turns the text of a GDF time domain into a day mask and validity periods by trying a fixed list
 * of patterns. ParseTimeDomain runs Scan with one pattern after another, takes the first whose
 * value count is complete and hands the values to Build, which checks their ranges and fills the
 * result. Build's case numbers are indexes into kForms, so the table and the switch must change
 * together.
 */
#include "Import/RoutingGuidanceFI/TimeDomainScanner.h"

#include <cctype>
#include <iterator>

#include "VyCommon/XLogger.h"

namespace {
constexpr uint32_t kTimeDomainMessage = 0x10000001;

// The count must equal the number of %u in the pattern, because Build indexes the values up to it
// without checking the vector's size.
struct Form {
    const char* pattern;
    int count;
};

// In the order they are tried.
constexpr Form kForms[] = {
    {"[(h%u){h%u}]", 2},
    {"[[(h%u){h%u}]+[(h%u){h%u}]]", 4},
    {"[[(t%u){d%u}]*[(h%u){h%u}]]", 4},
    {"[[[(t%u){d%u}]*[(h%u){h%u}]]+[[(t%u){d%u}]*[(h%u){h%u}]]]", 8},
    {"[(h%um%u){h%um%u}]]", 4},
    {"[[(t%u){d%u}]*[(h%um%u){h%um%u}]]", 6},
};

// The end wraps past midnight: hour 22 with duration 8 gives 30 % 24 = 6, so 22:00 to 06:00.
DbValidityPeriod HourPeriod(unsigned hour, unsigned duration)
{
    return DbValidityPeriod(uint8_t(hour), 0, uint8_t((hour + duration) % 24), 0);
}

void TwoIntervals(unsigned h1, unsigned d1, unsigned h2, unsigned d2, std::vector<DbValidityPeriod>& out)
{
    // A first interval that ends at midnight and a second that starts there become one period:
    // (h22){h2} and (h0){h6} give 22:00 to 06:00.
    if (h1 + d1 == 24 && h2 == 0) {
        out.push_back(HourPeriod(h1, d1 + d2));
    } else {
        out.push_back(HourPeriod(h1, d1));
        out.push_back(HourPeriod(h2, d2));
    }
}

DbValidityPeriod MinutePeriod(unsigned h, unsigned m, unsigned dh, unsigned dm)
{
    // Adding up in minutes carries them into the hour: 22:30 plus 2 h 45 min is 1515 minutes,
    // stored as 01:15.
    const unsigned total = (h + dh) * 60 + m + dm;
    return DbValidityPeriod(uint8_t(h), uint8_t(m), uint8_t((total / 60) % 24), uint8_t(total % 60));
}

bool HoursValid(std::initializer_list<unsigned> hours)
{
    for (unsigned h : hours) {
        if (h > 23) {
            return false;
        }
    }
    return true;
}
} // namespace

namespace timedomain {
int Scan(const char* text, const char* pattern, std::vector<unsigned>& values, bool& tooLarge)
{
    values.clear();
    tooLarge = false;
    const char* t = text;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 'u') {
            ++p;
            while (*t != '\0' && std::isspace(static_cast<unsigned char>(*t))) {
                ++t;
            }
            if (!std::isdigit(static_cast<unsigned char>(*t))) {
                break;
            }
            unsigned long long v = 0;
            while (std::isdigit(static_cast<unsigned char>(*t))) {
                // Growth stops once the value passes kMaxValue, so a long run of digits cannot
                // overflow v while the loop still consumes it.
                if (v <= kMaxValue) {
                    v = v * 10 + unsigned(*t - '0');
                }
                ++t;
            }
            if (v > kMaxValue) {
                tooLarge = true;
            }
            values.push_back(unsigned(v > kMaxValue ? kMaxValue + 1 : v));
            continue;
        }
        if (*t != *p) {
            break;
        }
        ++t;
    }
    return int(values.size());
}

uint8_t DayMask(unsigned firstDay, unsigned dayCount)
{
    uint8_t mask = 0;
    // Day 2 with count 5 sets bits 0 to 4 (0x1F), and day 1 starts at bit 6. Seven steps already
    // reach all seven bits, so a larger count adds nothing.
    for (unsigned k = 0; k < dayCount && k < 7; ++k) {
        mask = uint8_t(mask | (1u << ((firstDay + 5 + k) % 7)));
    }
    return mask;
}
} // namespace timedomain

namespace {
// Fills the result for form index f from its values; false when a value is out of range.
bool Build(int f, const std::vector<unsigned>& v, ParsedTimeDomain& out)
{
    switch (f) {
    case 0:
        if (!HoursValid({v[0]})) {
            return false;
        }
        out.m_daymask = 0x7F;
        out.m_periods.push_back(HourPeriod(v[0], v[1]));
        return true;
    case 1:
        if (!HoursValid({v[0], v[2]})) {
            return false;
        }
        out.m_daymask = 0x7F;
        TwoIntervals(v[0], v[1], v[2], v[3], out.m_periods);
        return true;
    case 2:
        if (!HoursValid({v[2]})) {
            return false;
        }
        out.m_daymask = timedomain::DayMask(v[0], v[1]);
        out.m_periods.push_back(HourPeriod(v[2], v[3]));
        return true;
    case 3:
        // The result holds a single day mask, so both halves must name the same days.
        if (v[0] != v[4] || v[1] != v[5] || !HoursValid({v[2], v[6]})) {
            return false;
        }
        out.m_daymask = timedomain::DayMask(v[0], v[1]);
        TwoIntervals(v[2], v[3], v[6], v[7], out.m_periods);
        return true;
    case 4:
        if (!HoursValid({v[0]}) || v[1] > 59 || v[3] > 59) {
            return false;
        }
        out.m_daymask = 0x7F;
        out.m_periods.push_back(MinutePeriod(v[0], v[1], v[2], v[3]));
        return true;
    case 5:
        if (!HoursValid({v[2]}) || v[3] > 59 || v[5] > 59) {
            return false;
        }
        out.m_daymask = timedomain::DayMask(v[0], v[1]);
        out.m_periods.push_back(MinutePeriod(v[2], v[3], v[4], v[5]));
        return true;
    default:
        return false;
    }
}
} // namespace

std::optional<ParsedTimeDomain> ParseTimeDomain(const std::string& text)
{
    std::vector<unsigned> values;
    bool tooLarge = false;
    for (int f = 0; f < int(std::size(kForms)); ++f) {
        if (timedomain::Scan(text.c_str(), kForms[f].pattern, values, tooLarge) != kForms[f].count) {
            continue;
        }
        ParsedTimeDomain out;
        if (!tooLarge && Build(f, values, out)) {
            return out;
        }
        // A complete match with bad values ends the search; the later forms are not tried.
        break;
    }
    XLogger::Instance()->Log(kTimeDomainMessage, "Could not parse time domain %s", text.c_str());
    return std::nullopt;
}

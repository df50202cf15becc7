/*
 * Fills a date stamp from the local clock and turns its fields into seconds since 1970 by counting
 * whole days first and then adding the time of day, with no time-zone step.
 */
#include "VyCommon/TimeDate.h"

#include "Platform/Platform.h"

namespace {
bool IsLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int64_t y, int m)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (m == 2 && IsLeap(y)) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day falls at the year's end: 1970-01-01 is day 306
    // (from 0) of year 1969, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
} // namespace

void TimeDate::SetToLocalTime()
{
    const struct tm t = Platform::LocalTimeNow();
    m_year = t.tm_year + 1900;
    m_month = static_cast<uint16_t>(t.tm_mon + 1);
    m_day = static_cast<uint16_t>(t.tm_mday);
    m_hour = static_cast<uint16_t>(t.tm_hour);
    m_minute = static_cast<uint16_t>(t.tm_min);
    // A leap second (60) would fail the range check in ToUnixTime.
    m_second = static_cast<uint16_t>(t.tm_sec > 59 ? 59 : t.tm_sec);
    m_dayOfWeek = t.tm_wday;
}

uint32_t TimeDate::ToUnixTime() const
{
    if (m_year == -1)
        return 0;
    // The month is tested before DaysInMonth, which indexes its table with month - 1.
    if (m_year < 1601 || m_year > 30827 || m_month < 1 || m_month > 12 || m_day < 1 ||
        m_day > DaysInMonth(m_year, m_month) || m_hour > 23 || m_minute > 59 || m_second > 59)
        return 0xFFFFFFFFu;
    const int64_t seconds =
        DaysFromCivil(m_year, m_month, m_day) * 86400 + int64_t(m_hour) * 3600 + int64_t(m_minute) * 60 + m_second;
    return static_cast<uint32_t>(seconds);
}

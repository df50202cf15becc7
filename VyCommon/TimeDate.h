#pragma once
// Local date and time stamp, and its seconds since 1970 (counted as if the local wall-clock
// time were UTC, which is what the map file header holds).

#include <cstdint>

class TimeDate {
public:
    static constexpr uint16_t kUnset = 0xFFFF;

    TimeDate() = default;
    virtual ~TimeDate() = default;

    // Fills every field from the local clock (milliseconds are not kept).
    void SetToLocalTime();
    void Set(int32_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second)
    {
        m_year = year;
        m_month = month;
        m_day = day;
        m_hour = hour;
        m_minute = minute;
        m_second = second;
    }
    // Seconds since 1970-01-01 00:00; 0 when the year is unset, 0xFFFFFFFF (-1) when the fields
    // do not form a valid time (years 1601..30827, months 1..12, real days, 00:00:00..23:59:59).
    uint32_t ToUnixTime() const;

    uint16_t m_second = kUnset;
    uint16_t m_minute = kUnset;
    uint16_t m_hour = kUnset;
    uint16_t m_day = kUnset;
    uint16_t m_month = kUnset;
    int32_t m_year = -1;
    int32_t m_dayOfWeek = 0; // 0 Sunday .. 6 Saturday once set
};

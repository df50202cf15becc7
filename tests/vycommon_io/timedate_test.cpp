/*
 * These tests check the conversion of calendar fields to Unix seconds and the filling of those
 * fields from a replaceable clock.
 */
#include <gtest/gtest.h>

#include "Platform/Platform.h"
#include "VyCommon/TimeDate.h"

TEST(TimeDate, ToUnixTime)
{
    // Impossible fields and years before 1970 give 0xFFFFFFFF. 29 February is valid in 2000 but
    // not in 2001. The 2038 case is 2 to the power of 31, one more than a signed 32-bit value can
    // hold.
    struct Case {
        int32_t year;
        uint16_t month, day, hour, minute, second;
        uint32_t expected;
    } cases[] = {
        {1970, 1, 1, 0, 0, 1, 1u},
        {1970, 1, 1, 0, 0, 0, 0u},
        {2000, 2, 29, 12, 0, 0, 951825600u},
        {2007, 7, 15, 13, 45, 1, 1184507101u},
        {2038, 1, 19, 3, 14, 8, 2147483648u},
        {1970, 13, 1, 0, 0, 0, 0xFFFFFFFFu},
        {1970, 0, 1, 0, 0, 0, 0xFFFFFFFFu},
        {2001, 2, 29, 0, 0, 0, 0xFFFFFFFFu},
        {2000, 1, 1, 24, 0, 0, 0xFFFFFFFFu},
        {2000, 1, 1, 0, 60, 0, 0xFFFFFFFFu},
        {2000, 1, 1, 0, 0, 60, 0xFFFFFFFFu},
        {1600, 1, 1, 0, 0, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        TimeDate t;
        t.Set(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(t.ToUnixTime(), c.expected) << c.year << "-" << c.month << "-" << c.day;
    }
    TimeDate unset;
    // An unset date gives 0, just like the first second of 1970, so the result alone cannot tell
    // them apart.
    EXPECT_EQ(unset.ToUnixTime(), 0u);
    EXPECT_EQ(unset.m_month, TimeDate::kUnset);
    EXPECT_EQ(unset.m_dayOfWeek, 0);
}

namespace {
time_t FixedClock()
{
    struct tm t = {};
    t.tm_year = 2007 - 1900;
    t.tm_mon = 6;
    t.tm_mday = 15;
    t.tm_hour = 13;
    t.tm_min = 45;
    t.tm_sec = 1;
    // With -1 the library works out daylight saving itself, so local time reads 13:45:01 in
    // whatever zone the test runs.
    t.tm_isdst = -1;
    return mktime(&t);
}
} // namespace

TEST(TimeDate, SetToLocalTimeCountsWallClockAsUtc)
{
    Platform::SetTimeSource(FixedClock);
    TimeDate t;
    t.SetToLocalTime();
    Platform::SetTimeSource(nullptr);
    EXPECT_EQ(t.m_year, 2007);
    EXPECT_EQ(t.m_month, 7);
    EXPECT_EQ(t.m_day, 15);
    EXPECT_EQ(t.m_hour, 13);
    EXPECT_EQ(t.m_minute, 45);
    EXPECT_EQ(t.m_second, 1);
    EXPECT_EQ(t.m_dayOfWeek, 0); // a Sunday
    // No zone offset is applied, so the value equals that of the 2007 case above.
    EXPECT_EQ(t.ToUnixTime(), 1184507101u);
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Import/RoutingGuidanceFI/TimeDomainScanner.h"
#include "tests/common/LogCapture.h"

namespace {
struct Period {
    int sh, sm, eh, em;
};

struct TakenCase {
    const char* text;
    int daymask;
    std::vector<Period> periods;
};

class TimeDomainTaken : public testing::TestWithParam<TakenCase> {};

TEST_P(TimeDomainTaken, GivesMaskAndPeriods)
{
    const TakenCase& c = GetParam();
    LogCapture log;
    const auto parsed = ParseTimeDomain(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(int(parsed->m_daymask), c.daymask) << c.text;
    ASSERT_EQ(parsed->m_periods.size(), c.periods.size()) << c.text;
    for (size_t i = 0; i < c.periods.size(); ++i) {
        const DbValidityPeriod& p = parsed->m_periods[i];
        EXPECT_EQ(int(p.m_startHour), c.periods[i].sh) << c.text << " period " << i;
        EXPECT_EQ(int(p.m_startMinute), c.periods[i].sm) << c.text << " period " << i;
        EXPECT_EQ(int(p.m_endHour), c.periods[i].eh) << c.text << " period " << i;
        EXPECT_EQ(int(p.m_endMinute), c.periods[i].em) << c.text << " period " << i;
    }
    EXPECT_FALSE(log.HasPrefix("Could not parse time domain")) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TimeDomainTaken,
    testing::Values(
        // whole-hour interval over midnight
        TakenCase{"[(h22){h4}]", 0x7F, {{22, 0, 2, 0}}},
        // final bracket missing: characters after the last value are not checked
        TakenCase{"[(h22){h4}", 0x7F, {{22, 0, 2, 0}}},
        // blanks before a number are skipped
        TakenCase{"[(h 7){h 2}]", 0x7F, {{7, 0, 9, 0}}},
        // start hour kept as read, end wraps
        TakenCase{"[(h23){h25}]", 0x7F, {{23, 0, 0, 0}}},
        // two intervals meeting at midnight become one
        TakenCase{"[[(h20){h4}]+[(h0){h6}]]", 0x7F, {{20, 0, 6, 0}}},
        TakenCase{"[[(h7){h2}]+[(h16){h3}]]", 0x7F, {{7, 0, 9, 0}, {16, 0, 19, 0}}},
        // days: Monday-like day 2 for five days is bits 0..4
        TakenCase{"[[(t2){d5}]*[(h7){h12}]]", 0x1F, {{7, 0, 19, 0}}},
        // no days at all
        TakenCase{"[[(t2){d0}]*[(h7){h1}]]", 0x00, {{7, 0, 8, 0}}},
        // eight-value form with equal day parts; seven days set every bit
        TakenCase{"[[[(t1){d7}]*[(h7){h2}]]+[[(t1){d7}]*[(h16){h3}]]]", 0x7F, {{7, 0, 9, 0}, {16, 0, 19, 0}}},
        TakenCase{"[[[(t3){d2}]*[(h22){h2}]]+[[(t3){d2}]*[(h0){h5}]]]", 0x06, {{22, 0, 5, 0}}},
        // minute interval: 07:30 + 1:45
        TakenCase{"[(h7m30){h1m45}]]", 0x7F, {{7, 30, 9, 15}}},
        // minute interval over midnight
        TakenCase{"[(h23m50){h0m20}]]", 0x7F, {{23, 50, 0, 10}}},
        // days with a minute interval; day 1 is bit 6
        TakenCase{"[[(t1){d1}]*[(h7m0){h0m30}]]", 0x40, {{7, 0, 7, 30}}}));

class TimeDomainDropped : public testing::TestWithParam<const char*> {};

TEST_P(TimeDomainDropped, IsReported)
{
    const std::string text = GetParam();
    LogCapture log;
    EXPECT_FALSE(ParseTimeDomain(text).has_value()) << text;
    EXPECT_EQ(log.StartingWith("Could not parse time domain " + text).size(), 1u) << text;
}

INSTANTIATE_TEST_SUITE_P(Bad, TimeDomainDropped,
                         testing::Values(
                             // day parts of the two halves differ
                             "[[[(t2){d5}]*[(h7){h2}]]+[[(t3){d5}]*[(h16){h3}]]]",
                             "[[[(t2){d5}]*[(h7){h2}]]+[[(t2){d4}]*[(h16){h3}]]]",
                             // start hour above 23, in each form
                             "[(h24){h1}]", "[[(h7){h2}]+[(h24){h3}]]", "[[(t2){d5}]*[(h25){h1}]]", "[(h24m0){h1m0}]]",
                             // minute above 59
                             "[(h7m60){h1m0}]]", "[(h7m0){h1m60}]]", "[[(t2){d1}]*[(h7m75){h0m30}]]",
                             // a number too large for its 8-bit field is not cut (300 would become 44)
                             "[(h300){h1}]", "[(h7){h300}]", "[[(t2){d256}]*[(h7){h1}]]",
                             "[(h7){h99999999999999999999}]",
                             // only part of a form
                             "[(h7){", "[(h7m30){h1", "", "(h7){h2}", "[(t7){d2}]"));

struct DayCase {
    unsigned first, count;
    int mask;
};

TEST(TimeDomainDays, MaskFromFirstDayAndCount)
{
    const DayCase cases[] = {
        {2, 1, 0x01}, {1, 1, 0x40}, {7, 2, 0x60}, {2, 0, 0x00}, {3, 9, 0x7F}, {4, 3, 0x1C},
    };
    for (const DayCase& c : cases) {
        EXPECT_EQ(int(timedomain::DayMask(c.first, c.count)), c.mask) << c.first << "," << c.count;
    }
}

TEST(TimeDomainScan, CountsValuesUpToTheFirstMismatch)
{
    std::vector<unsigned> values;
    bool tooLarge = false;
    // a minute text read with the whole-hour form stops after one value
    EXPECT_EQ(timedomain::Scan("[(h7m30){h1m45}]]", "[(h%u){h%u}]", values, tooLarge), 1);
    EXPECT_EQ(values, std::vector<unsigned>{7});
    EXPECT_FALSE(tooLarge);
    EXPECT_EQ(timedomain::Scan("[(h12){h3}]", "[(h%u){h%u}]", values, tooLarge), 2);
    EXPECT_EQ(values, (std::vector<unsigned>{12, 3}));
    EXPECT_EQ(timedomain::Scan("[(h256){h3}]", "[(h%u){h%u}]", values, tooLarge), 2);
    EXPECT_TRUE(tooLarge);
    EXPECT_EQ(timedomain::Scan("x", "[(h%u){h%u}]", values, tooLarge), 0);
}
} // namespace

// Edge proxy bases: record ownership and the speed limits of a guidance edge.

#include <gtest/gtest.h>

#include <optional>

#include "Import/RoutingGuidanceFI/GuidanceEdgeProxyFD.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeProxyFD.h"
#include "RoutingTestDb.h"

namespace {
// Runs CreateSpeedLimits over a table of source limits and compares what ends up on the guidance
// edge, then checks how the edge proxies treat the records they hold. A case fills a builder and
// an input array, opens the GDF database made from it, and calls the proxy on a record on the
// stack. The time domains live in that database, so it has to be open before the limits are
// converted. The ownership test needs no database and hands owned and borrowed records through
// both proxy classes.
class EdgeProxyTest : public RoutingDbTest {};

struct LimitIn {
    uint16_t limit;
    uint8_t type;
    uint8_t direction;
    const char* time = nullptr; // time domain text (type 6)
};
// Types are renumbered on the way: source 1 to 5 become 0 to 4, 7 and 8 become 5 and 6, and the
// timed type 6 becomes 7. A period is start hour, start minute, end hour, end minute.
struct LimitOut {
    uint8_t limit, type, direction, daymask;
    std::vector<std::array<uint8_t, 4>> periods;
};

// A period's end is its start plus the duration, taken round the clock: (h22){h4} gives 22 + 4 =
// 26, stored as hour 2, and (h7m30){h1m45} gives 9:15. Without a day part the mask is 0x7F, all
// seven days; (t2){d5} sets the five low bits, 0x1F.
TEST_F(EdgeProxyTest, SpeedLimits)
{
    const struct {
        const char* name;
        // Source directions 2 and 3 become 1 and 2 when this is true and change places when it is
        // false; 1 becomes 0 either way.
        bool fromToEqualsAB;
        std::vector<LimitIn> in;
        std::vector<LimitOut> out;
        // One assertion for each unknown value: direction 0, type 9, type 0 and direction 4 make
        // the 4 of the unknown row, though its three limits are still stored.
        uint64_t asserts;
        bool parseLogged;
    } cases[] = {
        {"255 kept, 256 skipped", true, {{255, 1, 1}, {256, 1, 1}, {0xFFFF, 1, 1}}, {{255, 0, 0, 0, {}}}, 0, false},
        {"types 1..8",
         true,
         {{10, 1, 1}, {20, 2, 1}, {30, 3, 1}, {40, 4, 1}, {50, 5, 1}, {70, 7, 1}, {80, 8, 1}},
         {{10, 0, 0, 0, {}},
          {20, 1, 0, 0, {}},
          {30, 2, 0, 0, {}},
          {40, 3, 0, 0, {}},
          {50, 4, 0, 0, {}},
          {70, 5, 0, 0, {}},
          {80, 6, 0, 0, {}}},
         0,
         false},
        {"directions with the line", true, {{30, 1, 2}, {30, 1, 3}}, {{30, 0, 1, 0, {}}, {30, 0, 2, 0, {}}}, 0, false},
        {"directions against the line",
         false,
         {{30, 1, 2}, {30, 1, 3}},
         {{30, 0, 2, 0, {}}, {30, 0, 1, 0, {}}},
         0,
         false},
        {"unknown direction and type kept as 0",
         true,
         {{30, 1, 0}, {30, 9, 1}, {30, 0, 4}},
         {{30, 0, 0, 0, {}}, {30, 0, 0, 0, {}}, {30, 0, 0, 0, {}}},
         4,
         false},
        {"timed, hour interval over midnight",
         true,
         {{60, 6, 1, "[(h22){h4}]"}},
         {{60, 7, 0, 0x7F, {{22, 0, 2, 0}}}},
         0,
         false},
        {"timed, days and hours",
         true,
         {{60, 6, 1, "[[(t2){d5}]*[(h7){h12}]]"}},
         {{60, 7, 0, 0x1F, {{7, 0, 19, 0}}}},
         0,
         false},
        {"timed, minute interval",
         true,
         {{40, 6, 2, "[(h7m30){h1m45}]]"}},
         {{40, 7, 1, 0x7F, {{7, 30, 9, 15}}}},
         0,
         false},
        {"timed, two intervals",
         true,
         {{50, 6, 1, "[[(h7){h2}]+[(h16){h3}]]"}},
         {{50, 7, 0, 0x7F, {{7, 0, 9, 0}, {16, 0, 19, 0}}}},
         0,
         false},
        {"timed, unreadable dropped, others stay",
         true,
         {{30, 1, 1}, {60, 6, 1, "[(x1){h2}]"}, {40, 2, 1}},
         {{30, 0, 0, 0, {}}, {40, 1, 0, 0, {}}},
         0,
         true},
        {"timed, start hour 24 dropped", true, {{60, 6, 1, "[(h24){h2}]"}}, {}, 0, true},
        {"a time domain on another type is not read", true, {{60, 2, 1, "[(h22){h4}]"}}, {{60, 1, 0, 0, {}}}, 0, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // The rows share one test body, so the fixture is torn down and set up by hand to give
        // each row fresh databases.
        TearDown();
        SetUp();
        GDFBuilder b(GDFBuilder::TeleAtlas);
        dbArray<DbSpeedLimit> limits;
        for (const LimitIn& in : t.in) {
            DbSpeedLimit l;
            l.m_limit = in.limit;
            l.m_type = in.type;
            l.m_direction = in.direction;
            if (in.time != nullptr)
                l.m_time = b.TimeDomain(in.time);
            limits.push_back(l);
        }
        OpenGdf(b, {1});
        DbGuidanceEdge g;
        DbLineFeatureRef first, last;
        // The two lines carry opposite flags. The expected directions follow the last one, so
        // reading the first would swap 1 and 2 and fail the direction rows.
        first.m_fromToEqualsAB = !t.fromToEqualsAB;
        last.m_fromToEqualsAB = t.fromToEqualsAB;
        g.m_lineFeatureList = {first, last};
        GuidanceEdgeProxyFD proxy(&g);
        // Log and assertion counter start after the database is open, so that the checks see what
        // CreateSpeedLimits itself reports.
        AllLog log;
        Asserts a;
        proxy.CreateSpeedLimits(limits);
        EXPECT_EQ(a.Count(), t.asserts);
        EXPECT_EQ(log.HasPrefix("Could not parse time domain"), t.parseLogged);
        // The loop below indexes both lists by the same i, so a wrong size must stop here; it also
        // ends the remaining rows.
        ASSERT_EQ(g.m_speedLimits.size(), t.out.size());
        for (size_t i = 0; i < t.out.size(); ++i) {
            const DbGuidanceSpeedLimit& s = g.m_speedLimits[i];
            const LimitOut& e = t.out[i];
            EXPECT_EQ(s.m_limit, e.limit) << i;
            EXPECT_EQ(s.m_type, e.type) << i;
            EXPECT_EQ(s.m_direction, e.direction) << i;
            EXPECT_EQ(s.m_daymask, e.daymask) << i;
            ASSERT_EQ(s.m_validityPeriods.size(), e.periods.size()) << i;
            for (size_t k = 0; k < e.periods.size(); ++k) {
                const DbValidityPeriod& p = s.m_validityPeriods[k];
                // The extra parentheses keep the commas of the array inside one macro argument.
                EXPECT_EQ((std::array<uint8_t, 4>{p.m_startHour, p.m_startMinute, p.m_endHour, p.m_endMinute}),
                          e.periods[k]);
            }
        }
    }
}

// New limits go behind those already on the edge: 99 stays first and 30 follows.
TEST_F(EdgeProxyTest, AppendsToExistingLimits)
{
    OpenGdf({1});
    DbGuidanceEdge g;
    g.m_lineFeatureList.resize(1);
    DbGuidanceSpeedLimit old;
    old.m_limit = 99;
    g.m_speedLimits.push_back(old);
    dbArray<DbSpeedLimit> limits(1);
    limits[0].m_limit = 30;
    GuidanceEdgeProxyFD proxy(&g);
    proxy.CreateSpeedLimits(limits);
    ASSERT_EQ(g.m_speedLimits.size(), 2u);
    EXPECT_EQ(g.m_speedLimits[0].m_limit, 99);
    EXPECT_EQ(g.m_speedLimits[1].m_limit, 30);
}

// The freeing of owned records is checked by the leak and double-free detection of the
// sanitizer build; the test walks every hand-over.
TEST(EdgeProxyOwnership, OwnedRecordsDieWithTheProxyOrWhenReplaced)
{
    // Declared before the proxies, so it outlives them; a proxy that freed it would free stack
    // memory.
    DbRoutingEdge onStack;
    {
        RoutingEdgeProxyFD p(&onStack); // not owned: must not be freed
        EXPECT_FALSE(p.IsOwner());
        EXPECT_EQ(p.GetEdge(), &onStack);
    }
    {
        RoutingEdgeProxyFD p(new DbRoutingEdge);
        p.SetOwner(true);
        p.SetEdge(&onStack); // frees the owned one; the new one is not owned
        EXPECT_FALSE(p.IsOwner());
        EXPECT_EQ(p.GetEdge(), &onStack);
        // SetEdge clears the owner flag, so ownership has to be claimed after the hand-over, not
        // before it.
        p.SetEdge(new DbRoutingEdge);
        p.SetOwner(true); // freed with the proxy
    }
    DbGuidanceEdge guidance;
    {
        GuidanceEdgeProxyFD p(new DbGuidanceEdge);
        p.SetOwner(true);
        p.SetEdge(&guidance);
        EXPECT_FALSE(p.IsOwner());
        EXPECT_EQ(p.GetEdge(), &guidance);
    }
    {
        GuidanceEdgeProxyFD p(new DbGuidanceEdge);
        p.SetOwner(true);
    }
}
} // namespace

/*
 * Checks how IDProvider divides the identifier space among numbered zones: the base offset and
 * size of known zones, ranges that abut without overlapping inside a group, and the assertions and
 * fallback values for numbers outside the groups. The tests share no state, as each builds its own
 * provider, and an AssertionWatch counts what is reported while it lives. The last test overrides
 * the size lookup to show that base offsets are summed from it.
 */
#include <gtest/gtest.h>

#include "Configuration/IDProvider.h"
#include "db_test_support.h"

namespace {
struct Range {
    uint32_t zone, base, size;
};

TEST(IDProvider, BaseOffsetsAndSizesOfTheTable)
{
    AssertionWatch w;
    IDProvider p;
    EXPECT_EQ(w.Count(), 0u) << "construction check fired";
    const Range cases[] = {
        {1, 0, 15000},        {2, 15000, 15000},    {5, 60000, 10000},   {27, 280000, 5000},  {28, 285000, 15000},
        {43, 385000, 5000},   {50, 0, 15000},       {69, 285000, 15000}, {90, 0, 15000},      {101, 0, 15000},
        {102, 15000, 15000},  {128, 285000, 15000}, {143, 385000, 5000}, {200, 0, 15000},     {301, 0, 2000},
        {378, 154000, 2000},  {400, 0, 15000},      {500, 0, 10000},     {503, 30000, 10000}, {600, 0, 10000},
        {602, 20000, 10000},  {700, 0, 10000},      {705, 50000, 10000}, {800, 0, 5000},      {808, 41000, 1000},
        {852, 282000, 15000}, {853, 297000, 0},     {854, 297000, 0},    {855, 297000, 0},    {900, 0, 30000},
        {908, 240000, 30000},
    };
    for (const Range& r : cases) {
        EXPECT_EQ(p.GetBaseOffset(r.zone), r.base) << "zone " << r.zone;
        EXPECT_EQ(p.GetRangeSize(r.zone), r.size) << "zone " << r.zone;
    }
    EXPECT_EQ(w.Count(), 0u);
}

TEST(IDProvider, NeighbouringZonesNeverShareAnIdentifier)
{
    IDProvider p;
    // First and last zone of each group. The neighbour checks stop one zone early, because z + 1
    // would leave the group; the last zone is compared with kIdSpace alone.
    const uint32_t groups[][2] = {{1, 43},    {50, 69},   {101, 143}, {301, 378}, {500, 503},
                                  {600, 602}, {700, 705}, {800, 855}, {900, 908}};
    for (const auto& g : groups) {
        for (uint32_t z = g[0]; z < g[1]; ++z) {
            uint32_t end = p.GetRangeEnd(z);
            EXPECT_EQ(end, p.GetBaseOffset(z + 1)) << "zone " << z;
            if (p.GetRangeSize(z) > 0) {
                EXPECT_TRUE(p.IsInRange(z, p.GetBaseOffset(z)));
                EXPECT_TRUE(p.IsInRange(z, p.GetLastId(z)));
                EXPECT_EQ(p.GetLastId(z), end - 1);
            }
            // The first number of the next zone belongs to the next zone only.
            EXPECT_FALSE(p.IsInRange(z, end)) << "zone " << z << " would share " << end;
        }
        EXPECT_LE(p.GetRangeEnd(g[1]), IDProvider::kIdSpace);
    }
    EXPECT_FALSE(p.IsInRange(853, 297000)) << "an empty range holds nothing";
}

TEST(IDProvider, UnnamedZonesReportAssertions)
{
    IDProvider p;
    // Each number lies one past a run of known zones, such as 44 after 43. The size falls back to
    // 0 with exactly one assertion per call.
    for (uint32_t z : {44u, 70u, 144u, 201u, 379u, 504u, 856u, 909u}) {
        AssertionWatch w;
        EXPECT_EQ(p.GetRangeSize(z), 0u) << z;
        EXPECT_EQ(w.Count(), 1u) << z;
        EXPECT_TRUE(AssertionWatch::LastIs("Global\\IDProvider", 375)) << LastAssertionText();
    }
    AssertionWatch w;
    EXPECT_EQ(p.GetBaseOffset(0), 0u);
    EXPECT_TRUE(AssertionWatch::LastIs("Global\\IDProvider", 140));
    // Just above a group: that group's end.
    EXPECT_EQ(p.GetBaseOffset(44), 390000u);
    // Zone 908 starts at 240000 and holds 30000 numbers, so the group ends at 270000.
    EXPECT_EQ(p.GetBaseOffset(909), 270000u);
    EXPECT_GE(w.Count(), 3u);
    // Far away from every group the walk gives up.
    EXPECT_EQ(p.GetBaseOffset(100000), 0u);
}

class HalfSizes : public IDProvider {
public:
    // Must stay an override: GetBaseOffset has to reach it through the virtual call while adding
    // up sizes. Halved sizes give halved offsets, so zone 5 moves from 60000 to 30000.
    uint32_t GetRangeSize(uint32_t zone) override { return IDProvider::GetRangeSize(zone) / 2; }
};

TEST(IDProvider, BaseOffsetUsesTheSizesOfADerivedProvider)
{
    HalfSizes p;
    EXPECT_EQ(p.GetBaseOffset(5), 30000u);
    EXPECT_EQ(p.GetBaseOffset(808), 20500u);
}
} // namespace

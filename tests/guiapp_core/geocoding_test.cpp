/*
 * Checks how GeocodingHandler merges and verifies house number ranges, first through its static
 * list functions and then through a complete Run. Table cases fill a RangeList, merge it in place
 * and compare the bounds that are left. Each merged list must also pass CheckList, which ties the
 * two functions to one idea of overlap.
 */
#include <gtest/gtest.h>

#include "QVFCreatorApp/GeoCoding/GeocodingHandler.h"
#include "Tailor/AssertionHandler.h"

using gui::GeocodingHandler;

namespace {

GeocodingHandler::RangeList List(std::initializer_list<DbHouseNumberRange> ranges)
{
    GeocodingHandler::RangeList l;
    for (const DbHouseNumberRange& r : ranges)
        l.Add(r);
    return l;
}

struct MergeCase {
    std::vector<DbHouseNumberRange> in;
    std::vector<std::pair<int32_t, int32_t>> out; // first, last of each range left
};

class RangeListMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(RangeListMerge, MergedRanges)
{
    const MergeCase& c = GetParam();
    GeocodingHandler::RangeList l;
    for (const DbHouseNumberRange& r : c.in)
        l.Add(r);
    GeocodingHandler::MergeList(l);
    // A fatal check, because the loop below uses the index of the merged list on c.out and a
    // longer list would read past its end.
    ASSERT_EQ(static_cast<size_t>(l.GetSize()), c.out.size());
    for (int i = 0; i < l.GetSize(); ++i) {
        EXPECT_EQ(l[i].m_firstNumber, c.out[i].first) << i;
        EXPECT_EQ(l[i].m_lastNumber, c.out[i].second) << i;
    }
    EXPECT_TRUE(GeocodingHandler::CheckList(l));
}

// With mixed false a range holds numbers of one parity, so R(2, 8) does not contain 3; with mixed
// true it does.
DbHouseNumberRange R(int32_t first, int32_t last, bool mixed = false)
{
    return DbHouseNumberRange(true, mixed, first, last);
}

INSTANTIATE_TEST_SUITE_P(Table, RangeListMerge,
                         ::testing::Values(MergeCase{{R(1, 11), R(1, 15)}, {{1, 15}}},
                                           // 11 and 13: consecutive numbers of one parity continue each other
                                           MergeCase{{R(1, 11), R(13, 15)}, {{1, 15}}},
                                           MergeCase{{R(11, 1), R(15, 13)}, {{15, 1}}},
                                           MergeCase{{R(15, 5), R(15, 1)}, {{15, 1}}},
                                           MergeCase{{R(2, 8), R(3, 3)}, {{2, 8}, {3, 3}}},
                                           MergeCase{{R(2, 8, true), R(3, 3, true)}, {{2, 8}}},
                                           // a gap of 4 stays; a third range that bridges it merges all
                                           MergeCase{{R(1, 5), R(11, 15)}, {{1, 5}, {11, 15}}},
                                           MergeCase{{R(1, 5), R(11, 15), R(7, 9)}, {{1, 15}}}));

TEST(GeocodingHandlerTest, CheckFindsOverlaps)
{
    EXPECT_FALSE(GeocodingHandler::CheckList(List({R(1, 11), R(5, 15)})));
    // Touching is not overlapping: 11 and 13 pass here, although MergeList would join the two
    // ranges.
    EXPECT_TRUE(GeocodingHandler::CheckList(List({R(1, 11), R(13, 15)})));
    EXPECT_TRUE(GeocodingHandler::CheckList(List({R(2, 8), R(3, 3)}))); // other parity
    EXPECT_FALSE(GeocodingHandler::CheckList(List({R(2, 8, true), R(3, 3, true)})));
}

TEST(GeocodingHandlerTest, SelfCheckPassesWithTheRangeMerge)
{
    GeocodingHandler h;
    // The counter outlives single tests, so the difference counts and not its value.
    const uint64_t before = AssertionFailureCount();
    h.Run();
    EXPECT_EQ(h.GetFailureCount(), 0);
    EXPECT_EQ(AssertionFailureCount(), before);
}

} // namespace

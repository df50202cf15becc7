// Value distribution counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Export/Common/GenericCounterMap.h"

namespace {

// One row of the table: adds are applied in order with +=, so a repeated key would add up instead
// of replacing the earlier count.
struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> adds; // key, count
    // Width handed to GetDistribution. The table expects 0 to give the same text form as 1, with
    // single keys instead of ranges.
    int bucket;
    std::string text;
};

TEST(IntegerCounterMapTest, DistributionTexts)
{
    // The sums can be checked by hand: the buckets of ten give 1*1 + 9*2 + 10*1 + 25*4 = 129. With
    // width 3 the lowest bucket would start at -2147483649 and the highest end at 2147483648, so
    // both are cut to the 32-bit range.
    const std::vector<Case> cases = {
        {"empty", {}, 1, "Total: (different keys: 0, sum(values): 0, sum(key*value): 0)"},
        {"two keys",
         {{7, 1}, {5, 3}},
         1,
         "(5:3), (7:1), Total: (different keys: 2, sum(values): 4, sum(key*value): 22)"},
        {"negative keys sorted",
         {{3, 1}, {-2, 2}, {0, 1}},
         1,
         "(-2:2), (0:1), (3:1), Total: (different keys: 3, sum(values): 4, sum(key*value): -1)"},
        {"buckets of ten",
         {{1, 1}, {9, 2}, {10, 1}, {25, 4}},
         10,
         "(0-9:3), (10-19:1), (20-29:4), Total: (different keys: 4, sum(values): 8, sum(key*value): 129)"},
        {"width below one counts as one",
         {{4, 2}},
         0,
         "(4:2), Total: (different keys: 1, sum(values): 2, sum(key*value): 8)"},
        // House numbers of 2147483647 and the like: key times count and the sum go past 32 bits,
        // the buckets at the ends of the key range past the range.
        {"keys at the ends of the range",
         {{2147483647, 5}, {-2147483647 - 1, 1}},
         1,
         "(-2147483648:1), (2147483647:5), Total: (different keys: 2, sum(values): 6, sum(key*value): 8589934587)"},
        {"buckets at the ends of the range",
         {{2147483647, 5}, {-2147483647 - 1, 1}},
         3,
         "(-2147483648--2147483647:1), (2147483646-2147483647:5), Total: (different keys: 2, sum(values): 6, "
         "sum(key*value): 8589934587)"},
        {"sum beyond 32 bits of keys that fit",
         {{1000000, 3000}},
         1,
         "(1000000:3000), Total: (different keys: 1, sum(values): 3000, sum(key*value): 3000000000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IntegerCounterMap m;
        for (const auto& [k, n] : c.adds)
            m[k] += n;
        std::string text;
        // The text is checked twice because GetDistribution both fills the string passed in and
        // returns the text.
        EXPECT_EQ(m.GetDistribution(text, c.bucket), c.text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(IntegerCounterMapTest, GenericWeightIsTheCount)
{
    // With nullptr as the third argument each key weighs 1, so sum(key*value) is 3 + 1 = 4;
    // weighting by key would give 5*3 + 7*1 = 22.
    GenericCounterMap<int32_t, int32_t, int32_t> g("%i", "; ", nullptr);
    g.Add(5, 3);
    g.Add(7);
    std::string text;
    EXPECT_EQ(g.GetDistribution(text), "(5:3); (7:1); Total: (different keys: 2, sum(values): 4, sum(key*value): 4)");
    MrString m;
    g.GetDistribution(m);
    EXPECT_EQ(m.ToLatin1(), text);
}

// Small keys are counted apart from the others: the texts, totals, copies and sums must not show it.
TEST(IntegerCounterMapTest, KeysOnBothSidesOfTheSmallRange)
{
    IntegerCounterMap m;
    // 4095 and 4096 lie on the two sides of the small range's upper end, -1 lies just below 0, and
    // 4095 comes twice to show counting.
    for (const int32_t key : {100000, 4096, 4095, 0, -1, 4095, 7})
        m.Add(key);
    (void)m[12]; // asked for and left at 0: a key all the same
    EXPECT_EQ(m.GetCount(), 7u);
    EXPECT_EQ(m.TotalCount(), 7u);
    EXPECT_EQ(m.TotalWeight(), uint64_t(100000 + 4096 + 2 * 4095 + 0 - 1 + 7));
    std::string text;
    // Key 12 appears with count 0: it adds to the different keys but to neither sum.
    EXPECT_EQ(m.GetDistribution(text),
              "(-1:1), (0:1), (7:1), (12:0), (4095:2), (4096:1), (100000:1), Total: (different keys: 7, sum(values): 7, "
              "sum(key*value): 112292)");
    // Key -1 must fall into -4096--1, so the division rounds down and not towards zero. The bucket
    // 0-4095 collects keys 0, 7, 12 and 4095: 1 + 1 + 0 + 2 = 4.
    EXPECT_EQ(m.GetDistribution(text, 4096),
              "(-4096--1:1), (0-4095:4), (4096-8191:1), (98304-102399:1), Total: (different keys: 7, sum(values): 7, "
              "sum(key*value): 112292)");

    IntegerCounterMap copy = m;
    // Adding the source to its own copy doubles the counts from 7 to 14 but brings no new key, and
    // m must stay at 7.
    copy.AddAll(m);
    EXPECT_EQ(copy.TotalCount(), 14u);
    EXPECT_EQ(copy.GetCount(), 7u);
    EXPECT_EQ(m.TotalCount(), 7u);
    IntegerCounterMap assigned;
    assigned.Add(3);
    assigned = copy;
    EXPECT_EQ(assigned.GetDistribution(text), copy.GetDistribution(text));
    m.RemoveAll();
    EXPECT_EQ(m.GetCount(), 0u);
    EXPECT_EQ(m.GetDistribution(text), "Total: (different keys: 0, sum(values): 0, sum(key*value): 0)");
    // A cleared map must be usable again, with no count left over from before.
    m.Add(5, 2);
    EXPECT_EQ(m.GetDistribution(text), "(5:2), Total: (different keys: 1, sum(values): 2, sum(key*value): 10)");
}

} // namespace

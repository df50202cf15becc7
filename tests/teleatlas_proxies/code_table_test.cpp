// The TeleAtlas attribute code table and the route-number name-type priorities.
#include <gtest/gtest.h>

#include <string>

#include "DbAccess/DbAccessFDTA/AttributeAccess/AttributeResolverFDTA.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBStorageRoadNameCache.h"
#include "tests/common/AssertionCount.h"

namespace {

// Checks two lookups: attribute code to index and kind, and country to a row of name-type
// priorities. The code table is one instance shared by the whole program and it grows when an
// unlisted code is resolved, so its total is compared with an earlier reading while the number of
// listed codes is fixed. The priority lookup answers a default row for a country it does not know
// and reports it, and the tests tell a real row from the default by counting assertion reports.
struct CodeCase {
    const char* code;
    int32_t index;
    int32_t kind;
    const char* storedCode;
};

// Index 0 has two meanings: it belongs to "AN" and is also the answer for an unlisted code. Kind 3
// and the stored code "AN" tell the listed row apart, since an unlisted code gives kind 0 and an
// empty stored code.
TEST(AttributeCodeTable, CodesResolveToTheirIndexAndKind)
{
    const CodeCase cases[] = {
        {"AN", 0, 3, "AN"},       {"BP", 1, 1, "BP"},       {"SH", 205, 1, "SH"}, {"POST", 159, 7, "POST"},
        {"VT", 146, 1, "VT"},     {"ON", 29, 3, "ON"},      {"OC", 96, 2, "OC"},  {"7L", 118, 0, "7L"},
        {"HI", 204, 4, "HI"},     {"OP", 30, 5, "OP"},      {"7C", 126, 6, "7C"}, {"ADDR", 95, 7, "ADDR"},
        {"CONC", 195, 7, "CONC"}, {"4J", 169, 4, "4J"},     {"5M", 157, 2, "5M"}, {"9M", 193, 1, "9M"},
        {"2M", 200, 0, "2M"},     {"VERE", 145, 7, "VERE"}, {"7M", 147, 3, "7M"}, {"BX", 77, 1, "BX"},
    };
    AttributeResolverFDTA& table = AttributeResolverFDTA::Instance();
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.code);
        AttributeFDTA out;
        // Set to a value no row has, so that a Resolve which leaves the output alone cannot pass
        // for index 0.
        out.m_index = -1;
        table.Resolve(VyString(c.code), out);
        EXPECT_EQ(out.m_index, c.index);
        EXPECT_EQ(out.m_kind, c.kind);
        EXPECT_STREQ(out.m_code.c_str(), c.storedCode);
        EXPECT_STREQ(out.m_secondText.c_str(), "");
        // The proxies resolve the code text of every field, through the same rows.
        EXPECT_EQ(table.IndexOf(c.code), c.index);
        AttributeFDTA byText;
        table.Resolve(c.code, byText);
        EXPECT_EQ(byText.m_index, c.index);
        EXPECT_EQ(byText.m_kind, c.kind);
    }
    // Texts that are no listed code (longer, shorter, a prefix or an extension of one) find none
    // of the rows: they count as unlisted codes.
    for (const char* other : {"HNRAX", "HNR", "H", "ANN", "POSTS", "OST", "VERES"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(table.IndexOf(other), 0);
    }
}

TEST(AttributeCodeTable, HoldsTwoHundredFiveCodesAndGrowsByUnlistedOnes)
{
    AttributeResolverFDTA& table = AttributeResolverFDTA::Instance();
    EXPECT_EQ(&table, &AttributeResolverFDTA::Instance());
    // Other tests of this program may have met unlisted codes already; the listed ones are 205.
    EXPECT_EQ(table.GetListedCount(), 205);
    EXPECT_GE(table.GetCount(), 205);

    // Only "VT" could give 144, and its later row wins.
    EXPECT_NE(table.IndexOf("VT"), 144);

    // "an" shows that the lookup is case-sensitive, as "AN" is listed.
    for (const char* unlisted : {"Q7", "an"}) {
        SCOPED_TRACE(unlisted);
        // The first Resolve of an unlisted text adds one to the count and the second finds it
        // again, so the count goes n, n + 1, n + 1. The answer is the same both times.
        const int count = table.GetCount();
        AttributeFDTA first, second;
        first.m_index = second.m_index = -1;
        table.Resolve(VyString(unlisted), first);
        EXPECT_EQ(first.m_index, 0);
        EXPECT_EQ(first.m_kind, 0);
        EXPECT_STREQ(first.m_code.c_str(), "");
        EXPECT_EQ(table.GetCount(), count + 1);
        table.Resolve(VyString(unlisted), second);
        EXPECT_EQ(second.m_index, 0);
        EXPECT_STREQ(second.m_code.c_str(), "");
        EXPECT_EQ(table.GetCount(), count + 1);
    }
    EXPECT_EQ(table.GetListedCount(), 205);
}

struct PriorityCase {
    int32_t country;
    // Entry t holds the priority of name type t + 1. For country 49 the row starts with 0, so type
    // 1 has priority 0 and type 2 has priority 1.
    uint8_t row[6];
};

TEST(NameTypePriorities, RowsOfTheCountries)
{
    const PriorityCase cases[] = {
        {1, {2, 1, 3, 4, 5, 0}},   {2, {1, 2, 3, 4, 5, 0}},   {34, {1, 2, 3, 4, 5, 0}}, {33, {4, 1, 2, 3, 0, 0}},
        {43, {4, 1, 2, 3, 0, 0}},  {96, {4, 1, 2, 3, 0, 0}},  {44, {3, 1, 2, 0, 0, 0}}, {75, {3, 1, 2, 0, 0, 0}},
        {100, {1, 2, 3, 0, 0, 0}}, {200, {1, 2, 3, 0, 0, 0}}, {49, {0, 1, 2, 0, 0, 0}}, {51, {1, 2, 3, 4, 5, 6}},
        {58, {1, 2, 3, 4, 0, 0}},  {62, {1, 2, 3, 4, 0, 0}},  {0, {1, 2, 3, 0, 0, 0}},  {215, {1, 2, 3, 0, 0, 0}},
        {202, {1, 2, 3, 0, 0, 0}},
    };
    Asserts asserts;
    for (const PriorityCase& c : cases) {
        SCOPED_TRACE(c.country);
        const uint8_t* row = OnBStorageRoadNameCache::GetNameTypePriorities(c.country);
        ASSERT_NE(row, nullptr);
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(row[t], c.row[t]) << "type " << t + 1;
    }
    // Several of these countries, such as 100 and 215, have a row equal to the default one. The
    // absence of a report is what shows that they are known.
    EXPECT_EQ(asserts.Count(), 0u);
}

TEST(NameTypePriorities, UnknownCountryIsReportedAndGetsTheDefaultRow)
{
    for (int32_t country : {3, 99, 209, 221, -1}) {
        SCOPED_TRACE(country);
        // Made anew for each country, so the count of 1 below is that country's own report and not
        // a running sum.
        Asserts asserts;
        const uint8_t* row = OnBStorageRoadNameCache::GetNameTypePriorities(country);
        EXPECT_EQ(asserts.Count(), 1u);
        EXPECT_EQ(Asserts::Last(), Asserts::Text("OnBStorageRoadNameCache", 360));
        const uint8_t expected[6] = {1, 2, 3, 0, 0, 0};
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(row[t], expected[t]);
    }
}

// For country 51, type 6 reads the last entry of the row and gives 6, while 7, 0 and -3 lie
// outside the row and give 0. A 0 can also come from the row itself, as for country 49 and type 1.
TEST(NameTypePriorities, TypesOutsideOneToSixHavePriorityZero)
{
    EXPECT_EQ(OnBStorageRoadNameCache::GetNameTypePriority(51, 6), 6);
    EXPECT_EQ(OnBStorageRoadNameCache::GetNameTypePriority(51, 1), 1);
    EXPECT_EQ(OnBStorageRoadNameCache::GetNameTypePriority(49, 1), 0);
    EXPECT_EQ(OnBStorageRoadNameCache::GetNameTypePriority(1, 1), 2);
    EXPECT_EQ(OnBStorageRoadNameCache::GetNameTypePriority(51, 0), 0);
    EXPECT_EQ(OnBStorageRoadNameCache::GetNameTypePriority(51, 7), 0);
    EXPECT_EQ(OnBStorageRoadNameCache::GetNameTypePriority(51, -3), 0);
}

} // namespace

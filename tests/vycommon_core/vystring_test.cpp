/*
 * Pins down the string class, its static search and compare helpers and the iterator algorithms by
 * their exact results. Capacity counts the terminating zero, positions start at 0, and several
 * calls report problems through a non-zero return value while leaving a valid string behind. Text
 * is handled as single bytes, and the cases with bytes above 0x7F fix how case folding and
 * ordering treat them. Behaviour with many variants is laid out in tables, one row per case.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "VyCommon/Strings/VyString.h"

namespace {

TEST(VyString, AppendReservesExactly)
{
    VyString s;
    EXPECT_EQ(s.GetEncoding(), 0);
    EXPECT_EQ(s.Append("abc"), 0);
    EXPECT_EQ(s.GetEncoding(), 1);
    EXPECT_EQ(s.GetLength(), 3);
    // Three characters plus the terminator; appending two more gives 6, with no spare room added.
    EXPECT_EQ(s.GetCapacity(), 4);
    EXPECT_EQ(s.Append("de"), 0);
    EXPECT_EQ(s.GetCapacity(), 6);
    EXPECT_STREQ(s.c_str(), "abcde");
    EXPECT_EQ(s.Reserve(10), 0);
    const char* buf = s.GetBuffer();
    // Index 5 holds the terminator, so the unused bytes start at 6 and carry the fill value 0xDF.
    // The cast matters where char is signed, as 0xDF would otherwise compare as a negative number.
    for (int i = 6; i < 10; ++i)
        EXPECT_EQ(static_cast<unsigned char>(buf[i]), 0xDF) << i;
    EXPECT_STREQ(s.c_str(), "abcde");
}

TEST(VyString, ShrinkingReserveReportsCut)
{
    VyString s("abcdef");
    // Room for 4 bytes leaves 3 characters and the terminator; the return value 2 tells the caller
    // that text was lost.
    EXPECT_EQ(s.Reserve(4), 2);
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(s.GetLength(), 3);
}

struct PosCase {
    const char* text;
    int position;
    const char* insert; // null: Truncate(position)
    int expectedResult;
    const char* expectedText;
};

class VyStringPositions : public ::testing::TestWithParam<PosCase> {};

TEST_P(VyStringPositions, TruncateAndInsert)
{
    const PosCase c = GetParam();
    VyString s(c.text);
    // The null insert text selects Truncate, so both operations share one table of position rules.
    const int r = c.insert ? s.Insert(c.position, c.insert) : s.Truncate(c.position);
    EXPECT_EQ(r, c.expectedResult);
    EXPECT_STREQ(s.c_str(), c.expectedText);
    EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.expectedText)));
}

// A position equal to the length is valid: Truncate(3) on "abc" changes nothing and Insert there
// appends. Positions beyond it, or negative, return 4 and leave the text as it was.
INSTANTIATE_TEST_SUITE_P(Table, VyStringPositions,
                         ::testing::Values(PosCase{"abc", 5, nullptr, 4, "abc"}, PosCase{"abc", 3, nullptr, 0, "abc"},
                                           PosCase{"abc", 1, nullptr, 0, "a"}, PosCase{"abc", 4, "xy", 4, "abc"},
                                           PosCase{"abc", 3, "xy", 0, "abcxy"}, PosCase{"abc", 0, "xy", 0, "xyabc"},
                                           PosCase{"abc", 1, "xy", 0, "axybc"}, PosCase{"abc", -1, "xy", 4, "abc"}));

struct ReplaceCase {
    const char* text;
    const char* find;
    const char* with;
    const char* expected;
};

class VyStringReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(VyStringReplace, AllOccurrences)
{
    const ReplaceCase c = GetParam();
    VyString s(c.text);
    EXPECT_EQ(s.Replace(c.find, c.with), 0);
    EXPECT_STREQ(s.c_str(), c.expected);
    EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.expected)));
}

// The scan runs from left to right without overlap, so "aaa" with "aa" to "b" gives "ba". Inserted
// text is not searched again, or "x" to "xx" would never end. Matching is case-sensitive, and an
// empty replacement deletes.
INSTANTIATE_TEST_SUITE_P(Table, VyStringReplace,
                         ::testing::Values(ReplaceCase{"abca", "a", "bb", "bbbcbb"},
                                           ReplaceCase{"bbbcbb", "bb", "a", "abca"},
                                           ReplaceCase{"abab", "ab", "xy", "xyxy"}, ReplaceCase{"aaa", "aa", "b", "ba"},
                                           ReplaceCase{"abc", "x", "yyy", "abc"}, ReplaceCase{"abc", "b", "", "ac"},
                                           ReplaceCase{"Aa", "a", "XYZ", "AXYZ"},
                                           ReplaceCase{"xx", "x", "xx", "xxxx"}));

TEST(VyString, LongerReplaceRaisesCapacityOnce)
{
    VyString s("abca");
    EXPECT_EQ(s.GetCapacity(), 5);
    s.Replace("a", "bb");
    EXPECT_EQ(s.GetCapacity(), 7); // 5 + 2 occurrences * 1
    EXPECT_STREQ(s.c_str(), "bbbcbb");
}

TEST(VyString, ToUpperFoldsSharpS)
{
    // The literal is split because the e after \xDF would be read as a further hex digit.
    VyString s("stra\xDF"
               "e \xE9\xF7\xFF");
    s.ToUpper();
    // Sharp s becomes a single S, so the length stays the same. 0xE9 turns into 0xC9, while 0xF7,
    // the division sign in Latin-1, and 0xFF, which has no capital there, stay unchanged.
    EXPECT_STREQ(s.c_str(), "STRASE \xC9\xF7\xFF");
}

TEST(VyString, MidLeftRightCompare)
{
    const VyString s("Hauptstrasse");
    EXPECT_STREQ(s.Mid(5, 6).c_str(), "strass");
    EXPECT_STREQ(s.Left(5).c_str(), "Haupt");
    EXPECT_STREQ(s.Right(5).c_str(), "rasse");
    EXPECT_STREQ(s.Mid(5).c_str(), "strasse");
    EXPECT_STREQ(s.Mid(2, 0).c_str(), "");
    // An empty result of Mid still has encoding 1, unlike a default-constructed string, which has
    // 0.
    EXPECT_EQ(s.Mid(2, 0).GetEncoding(), 1);
    EXPECT_EQ(VyString("a").Compare("\xE4"), -1); // unsigned bytes
    EXPECT_EQ(VyString().Compare(""), 0);
    EXPECT_TRUE(VyString("abc").Equals("abc"));
    EXPECT_FALSE(VyString("abc").Equals("abcd"));
    VyString d("abcdef");
    // Position and count: drops "bc".
    d.Delete(1, 2);
    EXPECT_STREQ(d.c_str(), "adef");
    EXPECT_EQ(d.GetLength(), 4);
    VyString sum = VyString("ab") + VyString("cd");
    EXPECT_STREQ(sum.c_str(), "abcd");
}

TEST(VyString, FormatAndAssign)
{
    VyString s;
    EXPECT_EQ(s.Format("%s-%04d", "zone", 42), 9);
    EXPECT_STREQ(s.c_str(), "zone-0042");
    // Format leaves a capacity of 2048 even for short results, unlike the exact fit of Append.
    EXPECT_EQ(s.GetCapacity(), 2048);
    EXPECT_EQ(s.GetLength(), 9);
    s = "x";
    EXPECT_STREQ(s.c_str(), "x");
    VyString t;
    t = s;
    EXPECT_STREQ(t.c_str(), "x");
    s = s.c_str(); // from its own text
    EXPECT_STREQ(s.c_str(), "x");
}

struct CompareNCase {
    const char* a;
    const char* b;
    int n;
    bool ignoreCase;
    int expected;
};

class CompareNTable : public ::testing::TestWithParam<CompareNCase> {};

TEST_P(CompareNTable, Result)
{
    const CompareNCase c = GetParam();
    EXPECT_EQ(VyStringBase::CompareN(VyStringBase(c.a), VyStringBase(c.b), c.n, c.ignoreCase), c.expected);
}

// Folding covers bytes above 0x7F, so 0xC4 equals 0xE4. 0xE9 sorts below "A" here, whereas Compare
// treats bytes as unsigned; the two orders are not interchangeable. A null text sorts before any
// other, and a count past the end of both texts stops there: "ab" against "ab" with 5 is equal.
INSTANTIATE_TEST_SUITE_P(
    Table, CompareNTable,
    ::testing::Values(CompareNCase{"\xC4", "\xE4", 1, true, 0}, CompareNCase{"\xE9", "A", 1, true, -1},
                      CompareNCase{"ABC", "abd", 2, true, 0}, CompareNCase{"ABC", "abd", 3, true, -1},
                      CompareNCase{"ABC", "abc", 3, false, -1}, CompareNCase{nullptr, "a", 1, true, -1},
                      CompareNCase{"a", nullptr, 1, false, 1}, CompareNCase{"ab", "ab", 5, true, 0}));

TEST(VyStringBase, Searches)
{
    EXPECT_EQ(VyStringBase::FindText(VyStringBase("Strasse"), VyStringBase("ss"), true, 0), 4);
    EXPECT_EQ(VyStringBase::FindText(VyStringBase("Strasse"), VyStringBase("ST"), true, 0), 0);
    EXPECT_EQ(VyStringBase::FindText(VyStringBase("Strasse"), VyStringBase("ST"), false, 0), -1);
    // The start position is itself searched, and the result counts from the beginning of the text,
    // not from the start position.
    EXPECT_EQ(VyStringBase::FindText(VyStringBase("Strasse"), VyStringBase("s"), false, 5), 5);
    EXPECT_EQ(VyStringBase::FindChar(VyStringBase("M\xDCNCHEN"), '\xFC', true, 0), 1);
    EXPECT_EQ(VyStringBase::FindChar(VyStringBase("abc"), 'c', false, 3), -1);
    EXPECT_EQ(VyStringBase("a;b;c").FindChar(';', 2), 3);
    // A null text must give no match and a count of 0 even though the other constructor arguments
    // are not zero.
    VyStringBase other(nullptr, 2, 1);
    EXPECT_EQ(VyStringBase::FindChar(other, 'a', false, 0), -1);
    EXPECT_EQ(VyStringBase::CharCount(other), 0);
    char target[32];
    // Both "Am " and "am " are removed, since matching ignores case.
    EXPECT_TRUE(VyStringBase::ReplaceAllNoCase(VyStringBase("Am Markt, am Ring"), target, sizeof target,
                                               VyStringBase("am "), VyStringBase(""), true));
    EXPECT_STREQ(target, "Markt, Ring");
    EXPECT_TRUE(VyStringBase::ReplaceAllNoCase(VyStringBase(""), target, sizeof target, VyStringBase("a"),
                                               VyStringBase("b"), true));
    EXPECT_STREQ(target, "");
    char small[4];
    // The size includes the terminator: 4 bytes take "abc", and false reports the cut. Exactly
    // three characters fit, and a null source counts as success.
    EXPECT_FALSE(VyStringBase::CopyBounded(small, "abcdef", sizeof small));
    EXPECT_STREQ(small, "abc");
    EXPECT_TRUE(VyStringBase::CopyBounded(small, "abc", sizeof small));
    EXPECT_TRUE(VyStringBase::CopyBounded(small, nullptr, sizeof small));
}

TEST(VyStringAlgorithms, CountAndFind)
{
    char text[] = "a-b-c-d";
    // Start position 0 and end 7, the length without the terminator.
    const VyStrIterator it{text, 0, 7};
    EXPECT_EQ(VyStrCountOccurrences(VyStr8BitCallbacks(false), it, "-", 1), 3);
    EXPECT_EQ(VyStrFindPattern(VyStr8BitCallbacks(false), VyStrIterator{text, 2, 7}, "-c", 2), 3);
    // Walking back from index 6 to the "b" at index 2 passes 4 positions.
    EXPECT_EQ(VyStrCountBackUntil(VyStr8BitCallbacks(false), VyStrIterator{text, 6, 7}, 'b'), 4);
}

} // namespace

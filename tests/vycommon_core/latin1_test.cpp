/*
 * Pins down Latin-1 case folding, the null-tolerant C string helpers and the conversions among
 * Latin-1, UTF-8 and UTF-16. Two tables feed parameterised fixtures whose bodies run once per row,
 * while the plain tests hold the awkward inputs: surrogates, short buffers, null pointers and
 * malformed UTF-8. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VyCommon/Strings/Latin1.h"

namespace {

struct FoldCase {
    unsigned char upper;
    unsigned char lower;
    // When false, upper must survive lowering and lower must survive uppering, although the two
    // codes lie 0x20 apart just like a real pair.
    bool folds; // upper/lower pair folds together
};

class Latin1Fold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Latin1Fold, LowerAndUpper)
{
    const FoldCase c = GetParam();
    const char u = static_cast<char>(c.upper);
    const char l = static_cast<char>(c.lower);
    if (c.folds) {
        // char may be signed, so 0xE0 can come back as -32; the cast makes it comparable with the
        // 224 in the table.
        EXPECT_EQ(static_cast<unsigned char>(LowerLatin1(u)), c.lower);
        EXPECT_EQ(static_cast<unsigned char>(UpperLatin1(l)), c.upper);
        EXPECT_EQ(LowerLatin1(static_cast<char16_t>(c.upper)), static_cast<char16_t>(c.lower));
        EXPECT_EQ(UpperLatin1(static_cast<char16_t>(c.lower)), static_cast<char16_t>(c.upper));
    } else {
        EXPECT_EQ(LowerLatin1(u), u);
        EXPECT_EQ(UpperLatin1(l), l);
    }
}

// The rows sit on range ends: '@' and '[' flank A to Z, and 0xD6 and 0xD8 flank the sign at 0xD7.
// 0xDF and 0xFF are sharp s and y with diaeresis, which are no case pair.
INSTANTIATE_TEST_SUITE_P(
    Table, Latin1Fold,
    ::testing::Values(FoldCase{'A', 'a', true}, FoldCase{'Z', 'z', true}, FoldCase{0xC0, 0xE0, true},
                      FoldCase{0xC4, 0xE4, true}, FoldCase{0xD6, 0xF6, true}, FoldCase{0xD8, 0xF8, true},
                      FoldCase{0xDE, 0xFE, true}, FoldCase{0xD7, 0xF7, false}, // multiplication / division signs
                      FoldCase{'@', '`', false}, FoldCase{'[', '{', false}, FoldCase{0xDF, 0xFF, false}));

TEST(Latin1, WideUnitsAboveLatin1AreUnchanged)
{
    // U+0100 and U+0101 are a case pair in Unicode, yet folding stops at 0xFF.
    EXPECT_EQ(LowerLatin1(u'\u0100'), u'\u0100');
    EXPECT_EQ(UpperLatin1(u'\u0101'), u'\u0101');
}

TEST(Latin1, StringHelpers)
{
    // The literal is split because a hex escape swallows the hex digits after it, and 'e' is one.
    char text[] = "stra\xDF"
                  "e \xE4\xF7";
    UpperLatin1String(text);
    EXPECT_STREQ(text, "STRA\xDF"
                       "E \xC4\xF7");
    UpperLatin1String(nullptr);
    EXPECT_EQ(CompareNoCaseNullSafe(nullptr, nullptr), 0);
    // A null pointer sorts below a real string, whichever side it stands on, and equals only
    // another null.
    EXPECT_LT(CompareNoCaseNullSafe(nullptr, ""), 0);
    EXPECT_GT(CompareNoCaseNullSafe("", nullptr), 0);
    EXPECT_EQ(CompareNoCaseNullSafe("\xC4PFEL", "\xE4pfel"), 0);
    // Folding decides the order here: c comes before d, whereas raw bytes would put 'a' (0x61)
    // after 'A' (0x41).
    EXPECT_LT(CompareNoCaseNullSafe("abc", "ABD"), 0);
    char* dup = DuplicateNullSafe("copy");
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "copy");
    // The copy belongs to the caller and is freed as an array.
    delete[] dup;
    EXPECT_EQ(DuplicateNullSafe(nullptr), nullptr);
}

struct ConvCase {
    std::u16string wide;
    std::string narrow; // Latin-1
    std::string utf8;
};

class Conversions : public ::testing::TestWithParam<ConvCase> {};

TEST_P(Conversions, RoundTrips)
{
    const ConvCase c = GetParam();
    EXPECT_EQ(Utf16ToLatin1(c.wide), c.narrow);
    EXPECT_EQ(Utf16ToUtf8(c.wide), c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.wide);
    EXPECT_EQ(Utf8ToLatin1(c.utf8), c.narrow);
    char buf[64];
    // The returned count leaves out the terminator; the next check needs that terminator to find
    // the end of the text.
    EXPECT_EQ(WideToNarrow(buf, sizeof buf, c.wide.c_str()), c.narrow.size());
    EXPECT_EQ(std::string(buf), c.narrow);
}

INSTANTIATE_TEST_SUITE_P(Table, Conversions,
                         ::testing::Values(ConvCase{u"", "", ""}, ConvCase{u"abc", "abc", "abc"},
                                           ConvCase{u"M\u00FCnchen", "M\xFCnchen", "M\xC3\xBCnchen"},
                                           ConvCase{u"\u00FF\u00C0", "\xFF\xC0", "\xC3\xBF\xC3\x80"},
                                           ConvCase{u"5\u20AC", "5?", "5\xE2\x82\xAC"}));

TEST(Latin1, CharactersBeyondTheBasicPlane)
{
    // UTF-16 to 8-bit works unit by unit: a surrogate pair gives two '?'; from UTF-8 one '?'.
    EXPECT_EQ(Utf16ToLatin1(u"\U0001F600"), "??");
    EXPECT_EQ(Utf8ToLatin1("\xF0\x9F\x98\x80"), "?");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    std::u16string lone = u"a";
    // Appended as a number because a universal character name may not denote a surrogate.
    lone += static_cast<char16_t>(0xD800);
    lone += u'b';
    EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD"
                                 "b"); // a lone surrogate
}

TEST(Latin1, NarrowToWideAndBounds)
{
    char16_t w[8];
    EXPECT_EQ(NarrowToWide(w, 8, "\xE4\xF6\xFC"), 3u);
    EXPECT_EQ(std::u16string(w), u"\u00E4\u00F6\u00FC");
    EXPECT_EQ(Latin1ToUtf16("\xDF"), u"\u00DF");
    EXPECT_EQ(Latin1ToUtf8("\xDF"), "\xC3\x9F");
    char small[3];
    // Room for three units means two characters and the terminator, so the count is 2 and not the
    // source length of 6.
    EXPECT_EQ(WideToNarrow(small, sizeof small, u"abcdef"), 2u);
    EXPECT_STREQ(small, "ab");
    // Marks the buffer, so the empty result below proves that a null source still writes a
    // terminator.
    small[0] = 'x';
    EXPECT_EQ(WideToNarrow(small, sizeof small, nullptr), 0u);
    EXPECT_STREQ(small, "");
    // Invalid UTF-8 bytes are taken as Latin-1 bytes.
    EXPECT_EQ(Utf8ToLatin1("a\xFC"
                           "b"),
              "a\xFC"
              "b");
    EXPECT_EQ(Utf8ToLatin1("\xC3"), "\xC3");
}

TEST(Latin1, WellFormedUtf8)
{
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"Stra\xC3\x9F" "e", true},         // U+00DF
        {"\xE2\x82\xAC", true},             // U+20AC
        {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF
        {"Stra\xDF" "e", false},             // Latin-1
        {"\xC3", false},                     // cut short at the end
        {"\xC0\xAF", false},                 // overlong '/'
        {"\xE0\x80\xAF", false},             // overlong '/'
        {"\xED\xA0\x80", false},             // a surrogate
        {"\xF4\x90\x80\x80", false},         // beyond U+10FFFF
        {"\xE2\x28\xA1", false},             // no continuation byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

} // namespace

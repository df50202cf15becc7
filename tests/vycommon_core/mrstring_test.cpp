/*
 * Checks MrString, which holds either 8-bit Latin-1 or 16-bit text in a reference-counted
 * representation. Copies share that representation until one of them is written to, and in mixed
 * operations the left operand fixes the type while the right one is converted. Direct buffer
 * access goes in pairs: GetBuffer hands out room, the caller writes and terminates the text, and
 * ReleaseBuffer takes over the new length. Later tests cover UTF-8 at the edges, the program
 * folder, uppercasing and trimming.
 */
#include <gtest/gtest.h>

#include <string>

#include "VyCommon/MrString.h"

namespace {

TEST(MrString, WideAppendedWithNarrowConverts)
{
    MrString w(MrString::Wide);
    w += ConstRep("abc");
    ASSERT_EQ(w.GetType(), MrString::Wide);
    EXPECT_EQ(w.ToUtf16(), u"abc");
    // A wide string has no narrow text to lend, so callers get null here and must check the type
    // or convert.
    EXPECT_EQ(w.GetNarrow(), nullptr);
    const MrString upper("ABC");
    EXPECT_EQ(w.CompareNoCase(upper), 0);
    // The same pair is equal without case; with case, 'a' (0x61) is greater than 'A' (0x41).
    EXPECT_GT(w.Compare(upper), 0);
}

// The expected value is the 1-based position of the first difference, negative when a sorts first
// and 0 when the two are equal.
struct NoCaseCase {
    const char* a;
    const char* b;
    int expected;
};

class MrStringCompareNoCase : public ::testing::TestWithParam<NoCaseCase> {};

TEST_P(MrStringCompareNoCase, PositionOfFirstDifference)
{
    const NoCaseCase c = GetParam();
    EXPECT_EQ(MrString(c.a).CompareNoCase(MrString(c.b)), c.expected);
    // The same with a wide left operand: the right one is converted.
    EXPECT_EQ(MrString(MrString::Wide, c.a).CompareNoCase(MrString(c.b)), c.expected);
}

// "abcd" and "abXd" part at the third character, and c sorts before x, which gives -3. "ab" ends
// where "abc" has its third character, also -3. Sharp s is not expanded to SS, so that row differs
// at position 5.
INSTANTIATE_TEST_SUITE_P(Table, MrStringCompareNoCase,
                         ::testing::Values(NoCaseCase{"abcd", "abXd", -3}, NoCaseCase{"ab", "abc", -3},
                                           NoCaseCase{"abc", "ab", 3},
                                           NoCaseCase{"Stra\xDF"
                                                      "e",
                                                      "STRASSE", 5},
                                           NoCaseCase{"\xC4"
                                                      "BC",
                                                      "\xE4"
                                                      "bc",
                                                      0},
                                           NoCaseCase{"\xD7", "\xF7", -1}, NoCaseCase{"", "", 0},
                                           NoCaseCase{"", "a", -1}, NoCaseCase{"\xDE", "\xFE", 0}));

TEST(MrString, CompareIsUnsignedUnitByUnit)
{
    // Taken as signed char, 0xE4 would be negative and sort before 'a'. The result here is a plain
    // sign, unlike the position that CompareNoCase returns.
    EXPECT_EQ(MrString("a").Compare(MrString("\xE4")), -1);
    EXPECT_EQ(MrString("abc").Compare(MrString("abc")), 0);
    EXPECT_EQ(MrString("abc").Compare(MrString("ab")), 1);
    EXPECT_EQ(MrString(u"\u0100").Compare(MrString(u"\u00FF")), 1);
}

// For rows with right set, start is not used.
struct SubCase {
    const char* text;
    unsigned start;
    unsigned count;
    const char* expected;
    bool right; // Right(count) instead of Mid
};

class MrStringSubstrings : public ::testing::TestWithParam<SubCase> {};

TEST_P(MrStringSubstrings, MidAndRight)
{
    const SubCase c = GetParam();
    const MrString s(c.text);
    const MrString r = c.right ? s.Right(c.count) : s.Mid(c.start, c.count);
    EXPECT_EQ(r.GetType(), MrString::Narrow);
    EXPECT_STREQ(r.GetNarrow(), c.expected);
}

// Asking for too much is treated differently by the two calls: Right(5) of "abc" is empty, while
// Mid(1, 10) is clipped to "bc". A start at or past the end gives an empty string.
INSTANTIATE_TEST_SUITE_P(Table, MrStringSubstrings,
                         ::testing::Values(SubCase{"abc", 0, 5, "", true}, SubCase{"abc", 0, 3, "abc", true},
                                           SubCase{"abc", 0, 2, "bc", true}, SubCase{"abc", 3, 0, "", false},
                                           SubCase{"abcdef", 2, 3, "cde", false}, SubCase{"abc", 4, 1, "", false},
                                           SubCase{"abc", 1, 10, "bc", false}));

TEST(MrString, FindAndReverseFind)
{
    const MrString path("C:\\dir\\file");
    EXPECT_EQ(path.ReverseFind(u'\\'), 6);
    EXPECT_EQ(MrString("nobackslash").ReverseFind(u'\\'), -1);
    EXPECT_EQ(path.Find(ConstRep("dir")), 3);
    // The separators stand at 2 and 6; starting at 3 skips the first one.
    EXPECT_EQ(path.Find(ConstRep("\\"), 3), 6);
    EXPECT_EQ(path.Find(ConstRep("xyz")), -1);
    const MrString wide(u"a\u00E4b\u00E4");
    EXPECT_EQ(wide.Find(ConstRep("\xE4"), 2), 3); // narrow pattern converted
    // This variant returns an untyped pointer into the string's own buffer, since the units may
    // have either width. Subtracting the start of the text gives index 3.
    const void* hit = MrStringUtilities::Find(path, u'd', 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(static_cast<const char*>(hit) - path.GetNarrow(), 3);
    EXPECT_EQ(MrStringUtilities::Find(path, u'z', 0), nullptr);
}

TEST(MrString, CopiesShareAndWritesCopy)
{
    MrString a("shared");
    MrString b(a);
    EXPECT_EQ(a.GetRepresentation(), b.GetRepresentation());
    // The count covers both a and b, so making a copy allocated no second text.
    EXPECT_EQ(a.GetRepresentation()->refCount.load(), 2);
    // Writing through b first gives it a representation of its own, which drops the count of a
    // back to 1.
    b.SetAt(0, u'S');
    EXPECT_NE(a.GetRepresentation(), b.GetRepresentation());
    EXPECT_STREQ(a.GetNarrow(), "shared");
    EXPECT_STREQ(b.GetNarrow(), "Shared");
    EXPECT_EQ(a.GetRepresentation()->refCount.load(), 1);
    a.Release();
    EXPECT_EQ(a.GetLength(), 0u);
    EXPECT_EQ(a.GetType(), MrString::Narrow);
    // A released string points at a static empty representation and not at null, so its text can
    // still be read.
    EXPECT_TRUE(MrStringUtilities::IsStaticRepresentation(a.GetRepresentation()));
    EXPECT_STREQ(a.GetNarrow(), "");
}

TEST(MrString, AppendInPlaceAfterFirstGrowth)
{
    MrString s("abc");
    MrString other(s); // shared: the first append must not write into it
    // The result needs 5 characters, and room for 2 more is added, which makes the 7 checked
    // below.
    s += ConstRep("de");
    EXPECT_STREQ(s.GetNarrow(), "abcde");
    EXPECT_STREQ(other.GetNarrow(), "abc");
    // A narrow string is allocated for one more append of the same size.
    EXPECT_EQ(s.GetRepresentation()->allocLength, 7u);
    MrStringRepresentation* rep = s.GetRepresentation();
    // 5 + 2 fills the 7 exactly, so the representation must stay where it is.
    s += ConstRep("fg");
    EXPECT_EQ(s.GetRepresentation(), rep);
    EXPECT_STREQ(s.GetNarrow(), "abcdefg");
    // Source and target are the same object, so growing must not lose the 7 characters still to be
    // copied.
    s += s;
    EXPECT_STREQ(s.GetNarrow(), "abcdefgabcdefg");
    const MrString sum = MrString("x") + MrString(u"y") + ConstRep("z");
    EXPECT_STREQ(sum.GetNarrow(), "xyz");
}

TEST(MrString, FormatIntoNarrowAndWide)
{
    MrString n(MrString::Narrow);
    EXPECT_EQ(n.Format("Assertion failed in '%s' line %d", "Global\\GlobalHandler", 84), 50);
    EXPECT_STREQ(n.GetNarrow(), "Assertion failed in 'Global\\GlobalHandler' line 84");
    MrString w(MrString::Wide);
    // The %s argument is 8-bit even for a wide target; the formatted text is widened afterwards,
    // turning 0xFC into U+00FC.
    w.Format("%d-%s", 7, "\xFC");
    EXPECT_EQ(w.ToUtf16(), u"7-\u00FC");
    const std::string long1023(1023, 'x');
    n.Format("%s", long1023.c_str());
    EXPECT_EQ(n.GetLength(), 1023u);
    const std::string long2000(2000, 'y');
    // The text is cut at 1023 characters, the longest that fitted above.
    n.Format("%s", long2000.c_str());
    EXPECT_EQ(n.GetLength(), 1023u); // bounded
}

TEST(MrString, GetBufferAndReleaseBuffer)
{
    MrString w(MrString::Wide);
    // The size counts 16-bit units here, not bytes, and the pointer must be cast to the type that
    // was asked for.
    char16_t* buf = static_cast<char16_t*>(MrStringUtilities::GetBuffer(w, MrString::Wide, 260));
    ASSERT_NE(buf, nullptr);
    EXPECT_GE(w.GetRepresentation()->allocLength, 260u);
    const std::u16string text = u"/opt/qvf/";
    for (size_t i = 0; i < text.size(); ++i)
        buf[i] = text[i];
    // ReleaseBuffer with -1 measures the text up to its terminator, so the writer has to set one.
    buf[text.size()] = 0;
    buf[259] = u'!'; // the whole room is writable
    buf[259] = 0;
    MrStringUtilities::ReleaseBuffer(w, MrString::Wide, -1);
    EXPECT_EQ(w.GetLength(), text.size());
    EXPECT_EQ(w.ToUtf16(), text);

    // A narrow buffer of a wide string: converted out and back.
    char* nb = static_cast<char*>(MrStringUtilities::GetBuffer(w, MrString::Narrow, 20));
    ASSERT_NE(nb, nullptr);
    EXPECT_STREQ(nb, "/opt/qvf/");
    // Index 9 held the terminator of the nine-character text, so a new one must follow at index
    // 10.
    nb[9] = 'x';
    nb[10] = 0;
    MrStringUtilities::ReleaseBuffer(w, MrString::Narrow, -1);
    EXPECT_EQ(w.ToUtf16(), u"/opt/qvf/x");
    // The separate narrow buffer is gone once its text has been converted back.
    EXPECT_EQ(w.GetRepresentation()->pending, nullptr);

    // Refused on a shared representation.
    MrString n("abc");
    char* p = static_cast<char*>(MrStringUtilities::GetBuffer(n, MrString::Narrow, -1));
    ASSERT_NE(p, nullptr);
    // Copying while the buffer is out makes the representation shared. Applying the length 1 would
    // then shorten the copy too, so the release leaves both at 3.
    MrString share(n);
    MrStringUtilities::ReleaseBuffer(n, MrString::Narrow, 1);
    EXPECT_EQ(n.GetLength(), 3u);
    EXPECT_STREQ(share.GetNarrow(), "abc");
}

TEST(MrString, Utf8AtTheBoundary)
{
    // The two bytes 0xC3 0xBC become the single byte 0xFC.
    const MrString s = MrString::FromUtf8("M\xC3\xBCnchen");
    EXPECT_EQ(s.GetType(), MrString::Narrow);
    EXPECT_STREQ(s.GetNarrow(), "M\xFCnchen");
    EXPECT_EQ(s.ToUtf8(), "M\xC3\xBCnchen");
    const MrString w = MrString::FromUtf8("\xE2\x82\xAC", MrString::Wide);
    EXPECT_EQ(w.ToUtf16(), u"\u20AC");
    // The wide string keeps U+20AC; the loss happens on conversion to Latin-1, which has no such
    // character.
    EXPECT_EQ(w.ToLatin1(), "?");
    EXPECT_EQ(MrString(MrString::Narrow, w).ToLatin1(), "?");
}

TEST(MrString, ProgramFolderEndsWithSeparator)
{
    const MrString folder = ProgramFolder();
    ASSERT_GT(folder.GetLength(), 0u);
    EXPECT_EQ(folder.GetType(), MrString::Wide);
    // The closing separator lets a file name be appended directly. The ASSERT above keeps the
    // index from wrapping round on an empty string.
    EXPECT_EQ(folder.GetAt(folder.GetLength() - 1), u'/');
}

} // namespace

TEST(MrString, MakeUpperAndTrimRight)
{
    // The two expected texts are independent: trimmed is made from the input, not from its
    // uppercase form.
    struct Case {
        const char* in; // Latin-1 bytes
        const char* upper;
        const char* trimmed; // of the input
    };
    const Case cases[] = {
        {"Blitzer 50  ", "BLITZER 50  ", "Blitzer 50"},
        // ä ö ü ß: 0xE4 0xF6 0xFC become 0xC4 0xD6 0xDC, 0xDF (sharp s) stays
        {"M\xE4"
         "nnerstra\xDF"
         "e\t\r\n",
         "M\xC4"
         "NNERSTRA\xDF"
         "E\t\r\n",
         "M\xE4"
         "nnerstra\xDF"
         "e"},
        // 0xF7 (division sign) and 0xFF (y with diaeresis) stay
        {"\xF7\xFF\xFE", "\xF7\xFF\xDE", "\xF7\xFF\xFE"},
        {"   ", "   ", ""},
        {"", "", ""},
    };
    // Separate strings are built per operation, so a fault in uppercasing cannot hide one in
    // trimming.
    for (const Case& c : cases) {
        MrString a(MrString::Narrow, c.in);
        a.MakeUpper();
        EXPECT_EQ(a.ToLatin1(), c.upper) << c.in;
        EXPECT_EQ(a.GetType(), MrString::Narrow);
        MrString b(MrString::Narrow, c.in);
        b.TrimRight();
        EXPECT_EQ(b.ToLatin1(), c.trimmed) << c.in;
        // The wide form follows the same rule.
        MrString w(MrString::Wide, c.in);
        w.MakeUpper();
        EXPECT_EQ(w.GetType(), MrString::Wide);
        EXPECT_EQ(w.ToLatin1(), c.upper) << c.in;
    }
    // Alpha lies above Latin-1 and keeps its case, while the b beside it becomes B and the closing
    // space goes.
    MrString greek(u"\u03B1b ");
    greek.MakeUpper();
    greek.TrimRight();
    EXPECT_EQ(greek.ToUtf16(), std::u16string(u"\u03B1B"));
}

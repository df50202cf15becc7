/*
 * Checks LineTokenizer, which splits a C string into tokens by one separator character, and
 * StringTableWalker, which steps through entries packed one after another as terminated strings.
 * Tokenizer tests set m_separator first, then tokenize and read the tokens by index. Walker tests
 * pass an entry number and, in the bounded form, the end of the table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VyCommon/LineTokenizer.h"

namespace {
// Copies the tokens, so the result does not depend on the line buffer behind them.
std::vector<std::string> Tokens(const LineTokenizer& t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t.GetTokenCount(); ++i)
        out.emplace_back(t.GetToken(i));
    return out;
}
} // namespace

TEST(LineTokenizer, SplitsAtSeparatorsAndLineFeeds)
{
    // A line feed separates like the separator itself, so one at the end adds an empty token. An
    // empty line still has one token, which is empty.
    struct Case {
        const char* line;
        char sep;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a;;b", ';', {"a", "", "b"}},
        {"a;b\nc", ';', {"a", "b", "c"}},
        {"", ';', {""}},
        {"abc", ';', {"abc"}},
        {";", ';', {"", ""}},
        {"1,2,3", ',', {"1", "2", "3"}},
        {"a;b\n", ';', {"a", "b", ""}},
    };
    for (const Case& c : cases) {
        LineTokenizer t;
        t.m_separator = c.sep;
        EXPECT_EQ(t.TokenizeCopy(c.line), static_cast<int>(c.tokens.size())) << c.line;
        EXPECT_EQ(Tokens(t), c.tokens) << c.line;
        // The indexes just outside the valid range give null and not an empty string.
        EXPECT_EQ(t.GetToken(-1), nullptr);
        EXPECT_EQ(t.GetToken(t.GetTokenCount()), nullptr);
    }
}

TEST(LineTokenizer, StopsAfter511TokensWithTheRestInTheLast)
{
    const std::string line(600, ';');
    LineTokenizer t;
    t.m_separator = ';';
    EXPECT_EQ(t.TokenizeCopy(line.c_str()), 511);
    EXPECT_STREQ(t.GetToken(0), "");
    // Tokens 0 to 509 use up one separator each, so the last token starts at character 510 and
    // keeps the other 90.
    EXPECT_EQ(std::string(t.GetToken(510)), std::string(600 - 510, ';'));
}

TEST(LineTokenizer, InPlaceAndNullAndReset)
{
    // The line is a writable array because the tokens are terminated inside it; it has to live as
    // long as they are used.
    char line[] = "x|y|z";
    LineTokenizer t;
    t.m_separator = '|';
    EXPECT_EQ(t.TokenizeInPlace(line), 3);
    EXPECT_EQ(t.GetToken(1), line + 2); // points into the line
    // Null gives -1, which keeps it apart from an empty line with its count of 1. The tokenizer
    // stays usable, as the next copy shows.
    EXPECT_EQ(t.TokenizeInPlace(nullptr), -1);
    EXPECT_EQ(t.TokenizeCopy(nullptr), -1);
    EXPECT_EQ(t.TokenizeCopy("p|q"), 2);
    t.Reset();
    EXPECT_EQ(t.GetTokenCount(), 0);
    EXPECT_EQ(t.GetToken(0), nullptr);
}

TEST(StringTableWalker, SkipsEntries)
{
    // Entries: name, second name.
    const char table[] = "alpha\0A\0beta\0B\0gamma\0G\0";
    const char* second = nullptr;
    EXPECT_STREQ(StringTableWalker::Skip(0, table, &second, true), "alpha");
    EXPECT_STREQ(second, "A");
    // Skipping two entries means passing four strings, because the flag says that each entry has a
    // second one.
    EXPECT_STREQ(StringTableWalker::Skip(2, table, &second, true), "gamma");
    EXPECT_STREQ(second, "G");
    const char plain[] = "one\0two\0three\0";
    EXPECT_STREQ(StringTableWalker::Skip(2, plain, nullptr, false), "three");
    // Bounded walks never leave the table.
    EXPECT_EQ(StringTableWalker::Skip(3, table, &second, true, table + sizeof table - 1), nullptr);
    // The -1 excludes the terminator that the compiler adds to the literal. The three entries thus
    // end exactly at the bound, and entry 3 gives null instead of an empty name.
    EXPECT_STREQ(StringTableWalker::Skip(2, table, &second, true, table + sizeof table - 1), "gamma");
    const char cut[] = {'a', 'b'}; // no terminator
    EXPECT_EQ(StringTableWalker::Skip(1, cut, nullptr, false, cut + 2), nullptr);
}

TEST(StringTableWalker, SkipsEntriesWithAByte)
{
    // Entries: name, one byte, second name.
    const char table[] = "ab\0\x05X\0cd\0\x07Y\0";
    const char* second = nullptr;
    uint8_t byte = 0;
    // The byte between the two strings has to be stepped over by itself: it is neither text nor
    // terminated, and a zero there would look like the end of a string.
    EXPECT_STREQ(StringTableWalker::SkipWithByte(1, table, &second, true, &byte), "cd");
    EXPECT_EQ(byte, 7);
    EXPECT_STREQ(second, "Y");
    EXPECT_STREQ(StringTableWalker::SkipWithByte(0, table, &second, true, &byte, table + sizeof table - 1), "ab");
    EXPECT_EQ(byte, 5);
    EXPECT_STREQ(second, "X");
    EXPECT_EQ(StringTableWalker::SkipWithByte(2, table, &second, true, &byte, table + sizeof table - 1), nullptr);
}

/*
 * Checks how text files are read and written line by line. Reading turns the different line ends
 * into a single line feed and sixteen-bit text into UTF-8, while writing ends lines with CR LF. A
 * read returns false once no further line end follows, but still hands out the unfinished last
 * line. The tests lay out raw bytes in a scratch folder and compare lines, rest, position or
 * written bytes.
 */
#include "synctool/TextFile.h"
#include "test_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SyncTool;
using synctool_test::ReadBytes;
using synctool_test::ScratchDir;
using synctool_test::WriteBytes;

namespace {

struct Read {
    std::vector<std::string> lines; // lines that ended with a line end
    std::string rest;               // what the last, false read kept
};

// Collects lines until the first false, then keeps what that last call left in line. A file that
// does not open gives an empty result.
Read ReadAll(const std::string& path, bool wide)
{
    TextFile f;
    Read r;
    if (!f.Open(path, SyncFile::Mode::Read))
        return r;
    std::string line;
    while (wide ? f.ReadLineWide(line) : f.ReadLine(line))
        r.lines.push_back(line);
    r.rest = line;
    return r;
}

} // namespace

TEST(TextFileTest, LineEndsOfEveryKindBecomeOneLineFeed)
{
    ScratchDir dir("text");
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
        std::string rest;
    } cases[] = {
        {"a\r\nb\nc\rd", {"a\n", "b\n", "c\n"}, "d"},
        {"x=1\r\n\r\n[B]\r\n", {"x=1\n", "\n", "[B]\n"}, ""},
        {"", {}, ""},
        {"\r\r\n", {"\n", "\n"}, ""},
        // CR at the last byte of one buffer filling, LF at the first of the next: one line end
        {std::string(1999, 'k') + "\r\nx\n", {std::string(1999, 'k') + "\n", "x\n"}, ""},
        // a line longer than the buffer is read in pieces and joined
        {std::string(4500, 'L') + "\nend", {std::string(4500, 'L') + "\n"}, "end"},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "t.txt", c.bytes);
        const Read r = ReadAll(dir / "t.txt", false);
        EXPECT_EQ(r.lines, c.lines) << c.bytes.substr(0, 20);
        EXPECT_EQ(r.rest, c.rest) << c.bytes.substr(0, 20);
    }
}

TEST(TextFileTest, SixteenBitTextIsReadIntoUtf8)
{
    // Strings with zero bytes are built with an explicit length below, because a plain literal
    // would end at the first zero.
    ScratchDir dir("text16");
    // "Ä" CR LF "b", UTF-16 little-endian
    WriteBytes(dir / "w.txt", std::string("\xC4\x00\r\x00\n\x00"
                                          "b\x00",
                                          8));
    const Read r = ReadAll(dir / "w.txt", true);
    EXPECT_EQ(r.lines, std::vector<std::string>{"\xC3\x84\n"});
    EXPECT_EQ(r.rest, "b");
    // 1100 units in one line: two pieces of the 1000-unit buffer
    std::string longLine;
    for (int i = 0; i < 1100; ++i)
        longLine += std::string("z\0", 2);
    WriteBytes(dir / "l.txt", longLine + std::string("\n\0", 2));
    EXPECT_EQ(ReadAll(dir / "l.txt", true).lines, std::vector<std::string>{std::string(1100, 'z') + "\n"});
}

TEST(TextFileTest, PositionCountsWhatWasHandedOut)
{
    ScratchDir dir("pos");
    WriteBytes(dir / "p.txt", "ab\r\ncd\nef");
    TextFile f;
    ASSERT_TRUE(f.Open(dir / "p.txt", SyncFile::Mode::Read));
    std::string line;
    // Positions count bytes of the file, not of the returned line: "ab" CR LF moves it to 4, "cd"
    // LF to 7, and the unfinished "ef" to 9 although that read returns false.
    EXPECT_EQ(f.Position(), 0);
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(f.Position(), 4);
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(f.Position(), 7);
    EXPECT_FALSE(f.ReadLine(line));
    EXPECT_EQ(f.Position(), 9);
}

TEST(TextFileTest, WriteLineEndsWithCrLf)
{
    ScratchDir dir("write");
    {
        TextFile f;
        ASSERT_TRUE(f.Open(dir / "o.txt", SyncFile::Mode::Write));
        ASSERT_TRUE(f.WriteLine("[PoiCategories]"));
        ASSERT_TRUE(f.WriteLine(""));
        ASSERT_TRUE(f.WriteLine(u"\u00E9"));
    }
    // 25 bytes: 15 and CR LF, an empty line of 2, then 6 for the sixteen-bit overload, which
    // writes the letter, CR and LF as two bytes each, low byte first.
    EXPECT_EQ(ReadBytes(dir / "o.txt"), std::string("[PoiCategories]\r\n\r\n\xE9\x00\r\x00\n\x00", 25));
}

TEST(TextFileTest, AMissingFileDoesNotOpen)
{
    ScratchDir dir("missing");
    TextFile f;
    EXPECT_FALSE(f.Open(dir / "none.txt", SyncFile::Mode::Read));
    // Starts out filled to show that a failed read empties the string.
    std::string line = "x";
    EXPECT_FALSE(f.ReadLine(line));
    EXPECT_EQ(line, "");
}

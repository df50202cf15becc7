/*
 * Checks IniFile through whole files: bytes are written to a scratch folder, loaded, edited or
 * queried, and then compared as saved bytes or as the lines held in memory. The expected texts pin
 * down the format, including CR LF line ends, blank lines before sections, the place where new
 * keys go and the comments that survive an edit. Section names are passed with their brackets and
 * must match in case, while keys match in either case. Further tests cover a load that finds no
 * file, saves that fail and a header that appears twice.
 */
#include "synctool/IniFile.h"
#include "synctool/ScriptedSyncUi.h"
#include "test_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace SyncTool;
using synctool_test::ReadBytes;
using synctool_test::ScratchDir;
using synctool_test::WriteBytes;

namespace {

// The comment line looks like a second x in [A], so a lookup or delete that read comments as keys
// would show up. Its place at the end of [A] also shows where a new key lands: after the comment
// and before [B].
const std::string kFiveLines = "[A]\r\nx=1\r\n; x=2\r\n[B]\r\nx=3\r\n";

} // namespace

TEST(IniFileTest, EditingCasesWithCrLfLineEnds)
{
    // In the saved texts a blank line precedes each later line that holds a bracket. That covers
    // headers such as [B], and also the key line n=[x], which is why that case expects an empty
    // line after [A].
    struct Case {
        const char* what;
        std::string input;
        // Works on the loaded object only. The file changes when the loop calls Save. For the
        // value "v\r\n[Evil]\nq=1" each CR and each LF becomes one blank, so the result is "v
        // [Evil] q=1" on a single line and no new section arises.
        std::function<void(IniFile&)> edit;
        std::string saved;
    } cases[] = {
        {"unchanged", kFiveLines, [](IniFile&) {}, "[A]\r\nx=1\r\n; x=2\r\n\r\n[B]\r\nx=3\r\n"},
        {"new key before the next section", kFiveLines, [](IniFile& i) { i.SetValue("[A]", "y", "2"); },
         "[A]\r\nx=1\r\n; x=2\r\ny=2\r\n\r\n[B]\r\nx=3\r\n"},
        {"new section at the end", kFiveLines, [](IniFile& i) { i.SetValue("[C]", "z", "5"); },
         "[A]\r\nx=1\r\n; x=2\r\n\r\n[B]\r\nx=3\r\n\r\n[C]\r\nz=5\r\n"},
        {"last section ending in a comment", "[A]\r\nx=1\r\n[B]\r\nx=3\r\n; end\r\n",
         [](IniFile& i) { i.SetValue("[B]", "y", "7"); }, "[A]\r\nx=1\r\n\r\n[B]\r\nx=3\r\n; end\r\ny=7\r\n"},
        {"header as the last line", "[A]\r\nx=1\r\n[B]\r\n", [](IniFile& i) { i.SetValue("[B]", "k", "v"); },
         "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n"},
        {"change keeps the caller's spelling", kFiveLines, [](IniFile& i) { i.SetValue("[A]", "X", "9"); },
         "[A]\r\nX=9\r\n; x=2\r\n\r\n[B]\r\nx=3\r\n"},
        {"delete a section, its comment stays", kFiveLines, [](IniFile& i) { i.DeleteSection("[A]"); },
         "; x=2\r\n\r\n[B]\r\nx=3\r\n"},
        {"delete a key", kFiveLines, [](IniFile& i) { i.DeleteKey("[B]", "X"); }, "[A]\r\nx=1\r\n; x=2\r\n\r\n[B]\r\n"},
        {"delete what is not there", kFiveLines,
         [](IniFile& i) {
             // Three misses in a row: an unknown key in a known section, a key in an unknown
             // section, and an unknown section. All must leave the lines as they were.
             i.DeleteKey("[A]", "zz");
             i.DeleteKey("[Q]", "x");
             i.DeleteSection("[Q]");
         },
         "[A]\r\nx=1\r\n; x=2\r\n\r\n[B]\r\nx=3\r\n"},
        {"a value with a bracket", "[A]\r\n", [](IniFile& i) { i.SetValue("[A]", "n", "[x]"); },
         "[A]\r\n\r\nn=[x]\r\n"},
        {"blank lines and white space go", "  [A]  \r\n\r\n\t x = 1 \r\n\r\n", [](IniFile&) {}, "[A]\r\nx = 1\r\n"},
        {"a value cannot add lines", "[A]\r\n", [](IniFile& i) { i.SetValue("[A]", "k", "v\r\n[Evil]\nq=1"); },
         "[A]\r\n\r\nk=v  [Evil] q=1\r\n"},
        {"a section that is no header is refused", "[A]\r\n",
         [](IniFile& i) {
             // A section name without brackets, or an empty one, must add neither a header nor a
             // key, so the file stays at its one line.
             i.SetValue("PoiCategories", "k", "v");
             i.SetValue("", "k", "v");
         },
         "[A]\r\n"},
        {"a last line without line end", "[A]\r\nx=1", [](IniFile& i) { i.SetValue("[A]", "y", "2"); },
         "[A]\r\nx=1\r\ny=2\r\n"},
    };
    ScratchDir dir("ini");
    for (const Case& c : cases) {
        WriteBytes(dir / "poi.cfg", c.input);
        IniFile ini;
        ASSERT_TRUE(ini.Load(dir / "poi.cfg")) << c.what;
        c.edit(ini);
        // Saves over the file it was loaded from, so the comparison also shows that no old bytes
        // remain when the new text is shorter.
        ASSERT_TRUE(ini.Save(dir / "poi.cfg")) << c.what;
        EXPECT_EQ(ReadBytes(dir / "poi.cfg"), c.saved) << c.what;
    }
}

TEST(IniFileTest, Lookups)
{
    ScratchDir dir("ini_get");
    // Each line is a parsing case: three comment styles, a value that itself holds an equals sign,
    // a word without one, a line with an empty key and a last line without line end. "Name =
    // Blitzer = fix " splits at the first equals sign and is trimmed on both sides, giving
    // "Blitzer = fix".
    WriteBytes(dir / "poi.cfg", "// head\r\n[A]\r\nx=1\r\n; x=2\r\n# y=5\r\nName = Blitzer = fix \r\nflag\r\n"
                                "[B]\r\nx=3\r\n=nokey\r\nlast=4");
    IniFile ini;
    ASSERT_TRUE(ini.Load(dir / "poi.cfg"));
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"[A]", "X", "1"},       {"[A]", "y", ""},  {"[A]", "name", "Blitzer = fix"},
        {"[A]", "flag", "flag"}, {"[B]", "x", "3"}, {"[B]", "LAST", "4"},
        {"[a]", "x", ""},        {"[C]", "x", ""},  {"[A]", "last", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.GetValue(c.section, c.key), c.value) << c.section << " " << c.key;

    // Filled beforehand to show that the call replaces the contents and does not append. The line
    // "=nokey" has no key and is left out of both lists, which keeps them the same length.
    std::vector<std::string> keys{"old"}, values{"old"};
    ASSERT_TRUE(ini.GetKeysAndValues("[B]", &keys, &values));
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "last"}));
    EXPECT_EQ(values, (std::vector<std::string>{"3", "4"}));
    ASSERT_TRUE(ini.GetKeysAndValues("[A]", &keys, &values));
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "Name", "flag"}));
    EXPECT_EQ(values, (std::vector<std::string>{"1", "Blitzer = fix", "flag"}));
    EXPECT_FALSE(ini.GetKeysAndValues("[A]", &keys, nullptr));
    EXPECT_FALSE(ini.GetKeysAndValues("[A]", nullptr, &values));
}

TEST(IniFileTest, AMissingFileStartsEmptyAndIsBuiltFromScratch)
{
    ScratchDir dir("ini_new");
    IniFile ini;
    // A failed Load leaves a usable empty object, so a caller can go on with SetValue and create
    // the file later.
    EXPECT_FALSE(ini.Load(dir / "none.cfg"));
    EXPECT_EQ(ini.GetValue("[PoiCategories]", "count"), "");
    ini.SetValue("[PoiCategories]", "count", "2");
    ini.SetValue("[PoiCategories]", "cat1", "Blitzer");
    ini.SetValue("[Layers]", "layer1", "1");
    // Key lines added by SetValue carry a "\n" in memory, while headers and loaded lines have
    // none. Save still has to write exactly one CR LF for each.
    EXPECT_EQ(ini.Lines(),
              (std::vector<std::string>{"[PoiCategories]", "count=2\n", "cat1=Blitzer\n", "[Layers]", "layer1=1\n"}));
    ASSERT_TRUE(ini.Save(dir / "poi.cfg"));
    EXPECT_EQ(ReadBytes(dir / "poi.cfg"), "[PoiCategories]\r\ncount=2\r\ncat1=Blitzer\r\n\r\n[Layers]\r\nlayer1=1\r\n");
    EXPECT_EQ(ini.GetValue("[PoiCategories]", "cat1"), "Blitzer");
}

TEST(IniFileTest, ASaveThatFailsTellsTheUserAndKeepsTheOldFile)
{
    ScratchDir dir("ini_fail");
    ScriptedSyncUi ui;
    // Declared after ui, so it is destroyed first and the scripted UI outlives its installation.
    ScopedSyncUi installed(ui);
    IniFile ini;
    ini.SetValue("[A]", "x", "1");
    EXPECT_FALSE(ini.Save(dir / "missing/poi.cfg"));
    EXPECT_EQ(ui.NoticeTexts(), std::vector<std::string>{"Fehler beim schreiben der Ini-Datei!"});
    WriteBytes(dir / "busy/poi.cfg", "[old]\r\n"); // a folder where the file should go
    EXPECT_FALSE(ini.Save(dir / "busy"));
    EXPECT_EQ(ReadBytes(dir / "busy/poi.cfg"), "[old]\r\n");
    EXPECT_EQ(ui.NoticeTexts().size(), 2u);
    // Counts whatever lies beside the busy folder, so a leftover from either failed save would be
    // found.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        entries += e.path().filename() != "busy";
    EXPECT_EQ(entries, 0u); // no temporary file left behind
}

TEST(IniFileTest, DuplicateHeadersMapToTheLaterOne)
{
    ScratchDir dir("ini_dup");
    WriteBytes(dir / "poi.cfg", "[A]\r\nx=1\r\n[A]\r\nx=2\r\n");
    IniFile ini;
    ASSERT_TRUE(ini.Load(dir / "poi.cfg"));
    EXPECT_EQ(ini.GetValue("[A]", "x"), "2");
    ini.DeleteSection("[A]");
    // Only the later section goes. The earlier header and its key stay in the lines, yet [A] is no
    // longer found: the lookup does not fall back to the first one.
    EXPECT_EQ(ini.Lines(), (std::vector<std::string>{"[A]", "x=1"}));
    EXPECT_EQ(ini.GetValue("[A]", "x"), "");
}

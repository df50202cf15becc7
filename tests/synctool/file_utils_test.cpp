/*
 * Runs the file, process, resource and number helpers against real files, real child processes and
 * tables of input. File tests build their trees in `ScratchDir` folders, some with a second folder
 * outside the tree to show where symbolic links must not lead. Where progress matters, a
 * `ScriptedSyncUi` installed through `ScopedSyncUi` records the events, and `Events` flattens them
 * to text so that order and content are compared exactly. The process tests need /bin/sh. Two
 * tests change environment variables of the whole test process and restore or unset them at their
 * end.
 */
#include "synctool/Common/DecimalText.h"
#include "synctool/FileUtils.h"
#include "synctool/ScriptedSyncUi.h"
#include "synctool/TextFile.h"
#include "test_tree.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace SyncTool;
using synctool_test::ReadBytes;
using synctool_test::ScratchDir;
using synctool_test::WriteBytes;

namespace {

// Gives `kind=text` for each event, or the bare kind when the text is empty, as in
// `progress-close`.
std::vector<std::string> Events(const ScriptedSyncUi& ui)
{
    std::vector<std::string> out;
    for (const UiEvent& e : ui.Events())
        out.push_back(e.kind + (e.text.empty() ? "" : "=" + e.text));
    return out;
}

bool IsLink(const std::string& path)
{
    struct stat st {};
    // lstat describes the link itself, where stat would follow it and report the target. A path
    // that does not exist gives false.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

TEST(ProgramArgumentsTest, FileNameThenTheArgumentsEachWhole)
{
    // Both kinds of slash end the folder part of the program path.
    EXPECT_EQ(ProgramArguments("C:\\Tools\\conv.exe", {"a", "b"}), (std::vector<std::string>{"conv.exe", "a", "b"}));
    EXPECT_EQ(ProgramArguments("/usr/bin/gpsbabel", {"-i", "tomtom", "a b.ov2"}),
              (std::vector<std::string>{"gpsbabel", "-i", "tomtom", "a b.ov2"}));
    EXPECT_EQ(ProgramArguments("conv", {}), std::vector<std::string>{"conv"});
}

TEST(ProcessRunnerTest, ArgumentsReachTheProgramUnchangedInItsWorkingFolder)
{
    ScratchDir dir("run");
    ScriptedSyncUi ui;
    // Declared after `ui`, so it is destroyed first, while `ui` still exists.
    ScopedSyncUi installed(ui);
    // After the script, sh takes the first word as $0 and the rest as "$@", and printf repeats its
    // format to give each a line. If the arguments passed through a shell again, `$(touch pwned)`
    // would run and leave a file. The sleep keeps the program alive long enough for the waiting
    // side to pump.
    ASSERT_TRUE(ProcessRunner("/bin/sh",
                              {"-c", "pwd > out.txt; printf '%s\\n' \"$@\" >> out.txt; sleep 0.2", "sh", "a b",
                               "$(touch pwned)", ";rm -rf x"},
                              dir.Path()));
    // The scratch path may contain links that `pwd` prints resolved, so the expected folder is
    // resolved too.
    const std::string folder = std::filesystem::canonical(dir.Path()).string();
    EXPECT_EQ(ReadBytes(dir / "out.txt"), folder + "\na b\n$(touch pwned)\n;rm -rf x\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    EXPECT_GT(ui.PumpCount(), 0); // the user interface was served while the program ran
    EXPECT_FALSE(ProcessRunning());
}

TEST(ProcessRunnerTest, AProgramThatCannotStartGivesFalseQuietly)
{
    ScriptedSyncUi ui;
    ScopedSyncUi installed(ui);
    ScratchDir dir("nostart");
    WriteBytes(dir / "not-executable", "#!/bin/sh\n");
    EXPECT_FALSE(ProcessRunner("/nonexistent/conv.exe", {"a"}, ""));
    EXPECT_FALSE(ProcessRunner(dir / "not-executable", {}, ""));
    EXPECT_TRUE(ui.Events().empty());
}

TEST(ProcessRunnerTest, ASecondRunStartedWhileOneWaitsIsRefused)
{
    ScratchDir dir("nested");
    ScriptedSyncUi ui;
    ScopedSyncUi installed(ui);
    int nestedTries = 0;
    // Starts as true, so that false at the end can only come from the nested call.
    bool nestedResult = true;
    ui.OnPump = [&] {
        // The counter is raised before the nested call, so only the first pump tries a second run,
        // even if that run were to pump as well.
        if (nestedTries++ == 0)
            nestedResult = ProcessRunner("/bin/sh", {"-c", "touch second"}, dir.Path());
    };
    ASSERT_TRUE(ProcessRunner("/bin/sh", {"-c", "sleep 0.2"}, dir.Path()));
    EXPECT_GE(nestedTries, 1);
    EXPECT_FALSE(nestedResult);
    EXPECT_FALSE(std::filesystem::exists(dir / "second"));
}

TEST(RunProgramTest, ExitStatusAndEnvironmentOfTheRun)
{
    ScratchDir dir("status");
    ScriptedSyncUi ui;
    ScopedSyncUi installed(ui);
    ::setenv("QVF_RUN_AROUND", "outer", 1);
    ::setenv("QVF_RUN_KEPT", "kept", 1);
    struct Case {
        const char* script;
        // Laid over the inherited variables: a name listed here replaces the outer value, while
        // others, such as QVF_RUN_KEPT, still reach the program.
        std::vector<std::string> environment;
        // The exit code, or -1 when a signal ended the program.
        int status;
        const char* output;
    };
    // In `QVF_RUN_NEW=a=b c` the name ends at the first equals sign, so the value is `a=b c`. Exit
    // code 255 must stay 255 and not turn into -1, which is kept for the last case, where the
    // shell kills itself after writing its output.
    const Case cases[] = {
        {"printf '%s|%s' \"$QVF_RUN_AROUND\" \"$QVF_RUN_KEPT\" > out.txt", {}, 0, "outer|kept"},
        {"printf '%s|%s' \"$QVF_RUN_AROUND\" \"$QVF_RUN_KEPT\" > out.txt; exit 3",
         {"QVF_RUN_AROUND=inner"},
         3,
         "inner|kept"},
        {"printf '%s' \"$QVF_RUN_NEW\" > out.txt; exit 255", {"QVF_RUN_NEW=a=b c"}, 255, "a=b c"},
        {"printf x > out.txt; kill -KILL $$", {}, -1, "x"},
    };
    for (const Case& c : cases) {
        // No exit code can be 1000, so a status that was never written shows up.
        int status = 1000;
        ASSERT_TRUE(RunProgram("/bin/sh", {"-c", c.script}, dir.Path(), c.environment, status)) << c.script;
        EXPECT_EQ(status, c.status) << c.script;
        EXPECT_EQ(ReadBytes(dir / "out.txt"), c.output) << c.script;
    }
    // The caller's own environment is left as it was.
    EXPECT_STREQ(std::getenv("QVF_RUN_AROUND"), "outer");
    EXPECT_EQ(std::getenv("QVF_RUN_NEW"), nullptr);
    // A program that cannot start must leave the caller's status variable alone.
    int untouched = 1000;
    EXPECT_FALSE(RunProgram("/nonexistent/conv.exe", {}, "", {}, untouched));
    EXPECT_EQ(untouched, 1000);
    ::unsetenv("QVF_RUN_AROUND");
    ::unsetenv("QVF_RUN_KEPT");
}

TEST(TemporaryFolderTest, TempThenTmpdirThenTmp)
{
    ScratchDir dir("tempvars");
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    const char* oldTemp = std::getenv("TEMP");
    const char* oldTmpdir = std::getenv("TMPDIR");
    // Copied now because later setenv calls may invalidate what getenv returned; the old pointers
    // serve afterwards only to tell set from unset.
    const std::string savedTemp = oldTemp ? oldTemp : "";
    const std::string savedTmpdir = oldTmpdir ? oldTmpdir : "";
    struct Case {
        const char* temp; // nullptr: not set
        const char* tmpdir;
        std::string expected;
    };
    // The cases keep pointers into these strings, so they have to live until the loop is done.
    const std::string a = dir / "a";
    const std::string b = dir / "b";
    const std::string bSlash = b + "/";
    const std::string missing = dir / "missing";
    // An empty TEMP counts as unset and gives way to TMPDIR. A TEMP that names a missing folder
    // gives an empty result instead, with no fallback to TMPDIR. The result ends in one slash
    // whether or not the variable had it.
    const Case cases[] = {
        {a.c_str(), b.c_str(), a + "/"}, {nullptr, b.c_str(), b + "/"},    {"", bSlash.c_str(), b + "/"},
        {nullptr, nullptr, "/tmp/"},     {missing.c_str(), b.c_str(), ""},
    };
    for (const Case& c : cases) {
        c.temp ? ::setenv("TEMP", c.temp, 1) : ::unsetenv("TEMP");
        c.tmpdir ? ::setenv("TMPDIR", c.tmpdir, 1) : ::unsetenv("TMPDIR");
        EXPECT_EQ(TemporaryFolder(), c.expected) << (c.temp ? c.temp : "-") << " " << (c.tmpdir ? c.tmpdir : "-");
    }
    // Only EXPECT checks stand between the first change and this point, so a failed case does not
    // skip the restoring.
    oldTemp ? ::setenv("TEMP", savedTemp.c_str(), 1) : ::unsetenv("TEMP");
    oldTmpdir ? ::setenv("TMPDIR", savedTmpdir.c_str(), 1) : ::unsetenv("TMPDIR");
}

TEST(MaskTest, ShellWildcardsWithoutCase)
{
    // `*.*` matches `data` although it has no dot, as on Windows. `?` takes exactly one character,
    // so `ac` fails `a?c`, and a mask must cover the whole name, so `x.csv.bak` fails `*.csv`.
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"a.csv", "*.csv", true}, {"A.CSV", "*.csv", true}, {"x.csv.bak", "*.csv", false}, {"data", "*.csv", false},
        {"data", "*.*", true},    {"abc", "a?c", true},     {"ac", "a?c", false},          {"poi.cfg", "Poi.cfg", true},
        {"", "*", true},          {"a.b.c", "*.c", true},   {"abc", "*b*", true},          {"abd", "*c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

// The mask applies to folders as well: `data` fails `*.csv`, so b.csv is not found, while `x.csv`
// is entered. Links are judged by where they lead: in.csv points into the tree and is listed, but
// link.csv and dirlink.csv lead out of it and are not.
TEST(FindFilesTest, EntersOnlyMatchingFoldersAndNoLinkOut)
{
    ScratchDir outside("outside");
    WriteBytes(outside / "e.csv", "e");
    std::filesystem::create_directories(outside / "dir.csv");
    WriteBytes(outside / "dir.csv/f.csv", "f");
    ScratchDir dir("find");
    WriteBytes(dir / "a.csv", "a");
    WriteBytes(dir / "data/b.csv", "b");
    WriteBytes(dir / "x.csv/c.csv", "c");
    WriteBytes(dir / "x.csv/d.txt", "d");
    std::filesystem::create_symlink(outside / "e.csv", dir / "link.csv");
    std::filesystem::create_symlink(outside / "dir.csv", dir / "dirlink.csv");
    std::filesystem::create_symlink(dir / "a.csv", dir / "in.csv");
    // Results are appended, so what the lists already hold must survive.
    std::vector<std::string> paths{"kept"};
    std::vector<std::string> names{"kept"};
    FindFilesRecursive(dir.Path(), paths, names, "*.csv");
    EXPECT_EQ(paths, (std::vector<std::string>{"kept", dir / "a.csv", dir / "in.csv", dir / "x.csv/c.csv"}));
    // Runs parallel to `paths`: the same index in both lists belongs to the same file.
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "a.csv", "in.csv", "c.csv"}));
}

TEST(CopyTreeTest, CopiesWithProgressAndReplacesALinkInsteadOfWritingThroughIt)
{
    ScratchDir outside("copy_outside");
    WriteBytes(outside / "secret.txt", "outside stays");
    WriteBytes(outside / "victim.txt", "victim stays");
    ScratchDir source("copy_src");
    WriteBytes(source / "a.txt", "alpha");
    WriteBytes(source / "sub/b.txt", "beta");
    std::filesystem::create_symlink(outside / "secret.txt", source / "outside.txt");
    ScratchDir target("copy_dst");
    // A copy that simply opened a.txt for writing would overwrite victim.txt through this link.
    std::filesystem::create_symlink(outside / "victim.txt", target / "a.txt");

    ScriptedSyncUi ui;
    ScopedSyncUi installed(ui);
    ASSERT_TRUE(CopyTreeWithProgress(source.Path(), target.Path(), "*.*"));
    EXPECT_EQ(ReadBytes(target / "a.txt"), "alpha");
    EXPECT_FALSE(IsLink(target / "a.txt"));
    EXPECT_EQ(ReadBytes(outside / "victim.txt"), "victim stays");
    EXPECT_EQ(ReadBytes(target / "sub/b.txt"), "beta");
    EXPECT_FALSE(std::filesystem::exists(target / "outside.txt"));
    // The total is 2 because outside.txt, a link out of the source, is not counted. Each file
    // sends its position first and then its name without the folder.
    EXPECT_EQ(Events(ui),
              (std::vector<std::string>{"progress-open=2", "progress-pos=1", "progress-text=Kopiere\na.txt",
                                        "progress-pos=2", "progress-text=Kopiere\nb.txt", "progress-close"}));
}

TEST(CopyTreeTest, NothingToCopyOrATargetThatIsNoFolderFails)
{
    ScriptedSyncUi ui;
    ScopedSyncUi installed(ui);
    ScratchDir source("copy_none");
    ScratchDir target("copy_none_dst");
    WriteBytes(source / "a.txt", "x");
    EXPECT_FALSE(CopyTreeWithProgress(source.Path(), target.Path(), "*.csv"));
    WriteBytes(target / "file", "a file, not a folder");
    EXPECT_FALSE(CopyTreeWithProgress(source.Path(), target / "file/", "*.*"));
    EXPECT_EQ(ReadBytes(target / "file"), "a file, not a folder");
    // Both calls must fail before a progress display is opened.
    EXPECT_TRUE(ui.Events().empty());
}

TEST(DeleteTreeTest, FilesThenFoldersWithProgressAndTheFolderItselfStays)
{
    ScratchDir outside("del_outside");
    WriteBytes(outside / "keep/k.txt", "keep");
    ScratchDir dir("del");
    WriteBytes(dir / "pois/a", "1");
    WriteBytes(dir / "pois/sub/b", "2");
    WriteBytes(dir / "pois/sub/deeper/c", "3");
    // The link is one item to delete; the folder behind it and its file must stay.
    std::filesystem::create_symlink(outside / "keep", dir / "pois/link");
    ScriptedSyncUi ui;
    ScopedSyncUi installed(ui);
    const std::string pois = dir / "pois/";
    ASSERT_TRUE(DeleteTreeWithProgress(pois + "*.*", true));
    EXPECT_TRUE(std::filesystem::is_directory(pois));
    EXPECT_TRUE(std::filesystem::is_empty(pois));
    EXPECT_EQ(ReadBytes(outside / "keep/k.txt"), "keep");
    // files a, link, sub/b, sub/deeper/c, then folders sub/deeper, sub: k * 100 / 6
    EXPECT_EQ(Events(ui),
              (std::vector<std::string>{"progress-open=100", "progress-text=Entferne Dateien...", "progress-pos=0",
                                        "progress-pos=16", "progress-text=Entferne\n" + pois, "progress-pos=33",
                                        "progress-text=Entferne\n" + pois, "progress-pos=50",
                                        "progress-text=Entferne\n" + pois + "sub/", "progress-pos=66",
                                        "progress-text=Entferne\n" + pois + "sub/deeper/", "progress-pos=83",
                                        "progress-text=Entferne\n" + pois + "sub/", "progress-pos=100",
                                        "progress-text=Entferne\n" + pois, "progress-close"}));
}

TEST(DeleteTreeTest, AnEmptyFolderIsDoneAndAMaskLeavesOthers)
{
    ScratchDir dir("del_empty");
    ScriptedSyncUi ui;
    ScopedSyncUi installed(ui);
    EXPECT_TRUE(DeleteTreeWithProgress(dir / "*.*", true));
    // With no items there is no count to divide by, and the position goes from 0 straight to 100.
    EXPECT_EQ(Events(ui), (std::vector<std::string>{"progress-open=100", "progress-text=Entferne Dateien...",
                                                    "progress-pos=0", "progress-pos=100", "progress-close"}));
    // Without this, the events of the first call would still be there for the last check, which
    // expects none when the second argument is false.
    ui.ClearEvents();
    WriteBytes(dir / "a.ov2", "1");
    WriteBytes(dir / "b.csv", "2");
    EXPECT_TRUE(DeleteTreeWithProgress(dir / "*.ov2", false));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.ov2"));
    EXPECT_TRUE(std::filesystem::exists(dir / "b.csv"));
    EXPECT_TRUE(ui.Events().empty());
}

TEST(FileExistsTest, FilesAndFolders)
{
    ScratchDir dir("exists");
    WriteBytes(dir / "sync/account.set", "x");
    EXPECT_TRUE(FileExists(dir.Path(), "sync"));
    EXPECT_TRUE(FileExists(dir / "sync/", "account.set"));
    EXPECT_FALSE(FileExists(dir / "sync/", "sync.set"));
}

TEST(LengthPrefixedStringTest, WritesAndReadsAndRefusesTruncation)
{
    ScratchDir dir("lps");
    {
        SyncFile f;
        ASSERT_TRUE(f.Open(dir / "s.set", SyncFile::Mode::Write));
        ASSERT_TRUE(WriteLengthPrefixedString(f, "abc"));
        ASSERT_TRUE(WriteLengthPrefixedString(f, ""));
    }
    // Each string is a 4-byte little-endian length and its bytes, without a terminator: 4 + 3 for
    // `abc` and 4 for the empty string make 11.
    EXPECT_EQ(ReadBytes(dir / "s.set"), std::string("\x03\0\0\0abc\0\0\0\0", 11));
    // A length of -1 reads as an empty string and succeeds, while 0x0A announces 10 bytes where 3
    // follow and fails. 01 01 00 00 is 1 + 256 = 257, so a reader that used the first byte alone
    // would be caught.
    struct Case {
        std::string bytes;
        bool ok;
        std::string text;
    } cases[] = {
        {std::string("\x03\0\0\0abc", 7), true, "abc"},
        {std::string("\0\0\0\0", 4), true, ""},
        {std::string("\xFF\xFF\xFF\xFFxyz", 7), true, ""}, // negative length
        {std::string("\x0A\0\0\0abc", 7), false, ""},      // runs past the end
        {std::string("\x03\0", 2), false, ""},             // no whole length
        {std::string("\x01\x01\0\0", 4) + std::string(257, 'q'), true, std::string(257, 'q')},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "r.set", c.bytes);
        SyncFile f;
        ASSERT_TRUE(f.Open(dir / "r.set", SyncFile::Mode::Read));
        // Old content must be gone after a failed read too.
        std::string text = "old";
        EXPECT_EQ(ReadLengthPrefixedString(f, text), c.ok) << c.bytes.size();
        EXPECT_EQ(text, c.text);
    }
}

TEST(ProgramFolderTest, FolderOfAPath)
{
    EXPECT_EQ(DirectoryOfPath("C:\\Prog\\tool.exe"), "C:\\Prog\\");
    EXPECT_EQ(DirectoryOfPath("/opt/tarvix/tarvixsynctool"), "/opt/tarvix/");
    // A name with no folder part gives a lone slash, not an empty string.
    EXPECT_EQ(DirectoryOfPath("tool"), "/");
    const std::string folder = GetModuleDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Holds only while the test executable has this name; renaming it breaks this check and the
    // next.
    EXPECT_TRUE(FileExists(folder, "test_synctool_core"));
    EXPECT_EQ(GetProgramPath(), folder + "test_synctool_core");
}

TEST(ResourceTest, WritesTheResourceOrAnEmptyFile)
{
    ScratchDir dir("res");
    RegisterResource("BINARY", 140, std::string("MZ\0\x01", 4));
    ASSERT_TRUE(ExtractResourceToFile("BINARY", 140, dir / "tool.bin"));
    EXPECT_EQ(ReadBytes(dir / "tool.bin"), std::string("MZ\0\x01", 4));
    WriteBytes(dir / "other.bin", "old content");
    // Nothing is registered under 141, yet the call succeeds and empties the existing file.
    ASSERT_TRUE(ExtractResourceToFile("BINARY", 141, dir / "other.bin"));
    EXPECT_EQ(ReadBytes(dir / "other.bin"), "");
    EXPECT_FALSE(ExtractResourceToFile("BINARY", 140, dir / "missing/tool.bin"));
    // A full disk: the file is created, but the resource does not reach it whole.
    EXPECT_FALSE(ExtractResourceToFile("BINARY", 140, "/dev/full"));
}

TEST(NumberParsingTest, ParseInt)
{
    // Digits are collected and other characters skipped, so `-1a2` is -12. A minus counts only
    // before the first digit: `x-9` is -9, but `12-3` is 123 and `4-` is 4. Values out of range
    // stop at the int32_t limits instead of wrapping.
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12-3", 123},
        {"-1a2", -12},
        {"-", 0},
        {"", 0},
        {"abc", 0},
        {"--5", -5},
        {"4-", 4},
        {" 7 ", 7},
        {"x-9", -9},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"0042", 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(NumberParsingTest, ParseDoubleAndItsLengthLimit)
{
    // `ParseDouble` gives 0 for text longer than 11 characters, counted after trimming:
    // `-7.12345678` has exactly 11 and passes, `12.3456789012` has 13 and does not. Both functions
    // stop at the first character that cannot continue a decimal number, so `8,5` is 8, and
    // neither takes the hexadecimal or `inf` forms that strtod accepts.
    struct Case {
        const char* text;
        double limited;
        double any;
    } cases[] = {
        {"  47.3 ", 47.3, 47.3},
        {"8.5", 8.5, 8.5},
        {"+8.25", 8.25, 8.25},
        {"-0.5x", -0.5, -0.5},
        {"8,5", 8.0, 8.0},
        {"1e3", 1000.0, 1000.0},
        {"abc", 0.0, 0.0},
        {"", 0.0, 0.0},
        {"12345678901", 12345678901.0, 12345678901.0}, // 11 characters
        {"123456789012", 0.0, 123456789012.0},         // 12 characters
        {"12.3456789012", 0.0, 12.3456789012},
        {" \t-7.12345678 \r\n", -7.12345678, -7.12345678}, // 11 once trimmed
        {"8.5abc", 8.5, 8.5},
        {"2e", 2.0, 2.0},
        {"0x1A", 0.0, 0.0},
        {"inf", 0.0, 0.0},
        {".5E-1", 0.05, 0.05},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ParseDouble(c.text), c.limited) << c.text;
        EXPECT_DOUBLE_EQ(ParseDoubleAnyLength(c.text), c.any) << c.text;
    }
}

TEST(NumberParsingTest, DecimalPrefixTextAndValue)
{
    // An exponent belongs to the number only if digits follow it: `7E` yields `7`, while
    // `-4.5e-1x` yields `-4.5e-1`. The text keeps its sign and a trailing dot, as in `+3.`, but
    // loses the blanks around it.
    struct Case {
        const char* text;
        bool found;
        const char* number;
        double value;
    } cases[] = {
        {" 8.5 ", true, "8.5", 8.5},  {"1e1", true, "1e1", 10.0},
        {"8.5abc", true, "8.5", 8.5}, {"-4.5e-1x", true, "-4.5e-1", -0.45},
        {"7E", true, "7", 7.0},       {"+3.", true, "+3.", 3.0},
        {"", false, "", 0.0},         {" - ", false, "", 0.0},
        {"e5", false, "", 0.0},       {"x8", false, "", 0.0},
        {"nan", false, "", 0.0},
    };
    for (const Case& c : cases) {
        // Both outputs start with values no case expects, which proves that a failed read resets
        // them to an empty string and 0.
        std::string number = "old";
        double value = -1.0;
        EXPECT_EQ(ReadDecimalPrefix(c.text, number, value), c.found) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

TEST(NumberParsingTest, ToLowerTouchesOnlyAToZ)
{
    EXPECT_EQ(ToLower("PoiCategories"), "poicategories");
    // C3 84 is a capital A with umlaut in UTF-8 and must pass unchanged. The literal is split
    // because B and C are hexadecimal digits and would otherwise be read as part of the \x84
    // escape.
    EXPECT_EQ(ToLower("\xC3\x84"
                      "BC-Xy_1"),
              "\xC3\x84"
              "bc-xy_1");
}

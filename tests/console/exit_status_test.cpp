// The console program as a process: exit status (the result code's top four bits), the full code
// as the last line of standard output, and the private temporary database of every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console_test_support.h"

namespace {

// One call of the program and what it must leave behind. `status` is the top four bits of the code
// in `lastLine`: 0x20700003 shifted right by 28 bits gives 2, and the lower bits, 0x0700003, can
// be read only from the printed line. The two are written out separately, so each is checked on
// its own.
struct StatusCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string lastLine;           // empty: no "Exit code" line at all
    std::vector<std::string> lines; // must appear on standard output
};

TEST(ConsoleProgram, ExitStatusTable)
{
    const std::string valid = Fixture("pois-2-standard-valid.csv");
    // The range cases use values just or well past the limit: 256 for 8 bits, 0x10000 (65536) for
    // 16 bits. In the content version case -w 255 and -ma 65535 sit exactly on their limits and
    // must pass, so that the error names -mi alone.
    const std::vector<StatusCase> cases = {
        {"usage", {}, 0, "", {"Examples:"}},
        {"valid file", {"-vs", valid}, 0, "", {"Validation OK!"}},
        {"wrong field count",
         {"-vs", Fixture("pois-standard-row-13-fields.csv")},
         1,
         "Exit code: 0x10000000",
         {"ERROR: Parameters in line 2 are missing!"}},
        {"empty mandatory column",
         {"-vs", Fixture("pois-standard-empty-longitude-line-3.csv")},
         2,
         "Exit code: 0x20700003",
         {}},
        {"unreadable file", {"-vs", Fixture("no-such-file.csv")}, 3, "Exit code: 0x30000000", {}},
        {"no valid line",
         {"-v", Fixture("pois-nonstandard-comments-only.csv")},
         5,
         "Exit code: 0x50000000",
         {"No valid line found in file!"}},
        {"input asked, none found",
         {"-i", Fixture("no-such-file.csv")},
         4,
         "Exit code: 0x40000000",
         {"File not found!", "Examples:"}},
        {"world region beyond its 8 bits",
         {"-i", valid, "-w", "256"},
         4,
         "Exit code: 0x40000000",
         {"ERROR: Switch -w 256: the world region is a number from 0 to 255!", "Internal Error occured!"}},
        {"content version beyond its 16 bits",
         {"-i", valid, "-w", "255", "-ma", "65535", "-mi", "70000"},
         4,
         "Exit code: 0x40000000",
         {"ERROR: Switch -mi 70000: the minor content version is a number from 0 to 65535!"}},
        {"master type beyond its 16 bits",
         {"-i", valid, "-mt", "0x10000"},
         4,
         "Exit code: 0x40000000",
         {"ERROR: Switch -mt 0x10000: the master type is a number from 0 to 65535 (0x0 to 0xFFFF)!"}},
        {"no validator accepts the input",
         {"-i", Fixture("pois-3-columns-no-comma.csv")},
         4,
         "Exit code: 0x40000000",
         {"Internal Error occured!"}},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are new for each case, so anything found in them afterwards was left by
        // this one run.
        ScratchFolder temp;
        ScratchFolder work;
        const ProgramRun run = RunProgram(c.args, temp.Path(), work.Path());
        EXPECT_EQ(run.status, c.status);
        // An empty lastLine stands for success: the program prints no code then, and the whole
        // output is searched for one, not just its end.
        if (c.lastLine.empty()) {
            for (const std::string& l : run.lines)
                EXPECT_EQ(l.rfind("Exit code:", 0), std::string::npos) << l;
        } else {
            // On failure the code has to be the very last line, after all error messages and the
            // usage text.
            EXPECT_EQ(run.LastLine(), c.lastLine);
        }
        for (const std::string& l : c.lines)
            EXPECT_TRUE(run.Contains(l)) << "missing line: " << l;
        // Whatever happened, the run's temporary folder and its database are gone.
        EXPECT_TRUE(ScratchFolder::Entries(temp.Path()).empty());
        // Nothing was compiled into the working folder.
        EXPECT_FALSE(std::filesystem::exists(work.File("content.qvf")));
    }
}

TEST(ConsoleProgram, FailingCompilationRemovesTheTemporaryDatabase)
{
    ScratchFolder temp;
    ScratchFolder work;
    // A folder of someone else's beside ours stays untouched.
    const std::string other = temp.Write("QVFCreator-other/db.dbs", "not ours");
    // This input makes the run fail after it has started compiling, at the POI import, so there is
    // a temporary folder to clean up.
    const ProgramRun run = RunProgram({"-i", Fixture("pois-3-columns-no-comma.csv"), "-o", work.File("out.qvf")},
                                      temp.Path(), work.Path());
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(run.Contains("Invalid Format! File not imported"));
    EXPECT_TRUE(run.Contains("Internal Error occured!"));
    // The full listing is compared: a leftover folder of this run would add a second entry, and a
    // clean-up that went by the QVFCreator- prefix alone would have removed the only one.
    EXPECT_EQ(ScratchFolder::Entries(temp.Path()), std::vector<std::string>{"QVFCreator-other"});
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_FALSE(std::filesystem::exists(work.File("out.qvf")));
}

TEST(ConsoleProgram, CompilesIntoMissingFoldersAndCleansUp)
{
    ScratchFolder temp;
    ScratchFolder work;
    // Neither a nor a/b exists yet; the program has to create both levels before it writes the
    // file.
    const std::string out = work.File("a/b/out.qvf");
    const ProgramRun run =
        RunProgram({"-i", Fixture("pois-2-standard-valid.csv"), "-o", out, "-w", "0"}, temp.Path(), work.Path());
    EXPECT_EQ(run.status, 0);
    for (const std::string& l : run.lines)
        EXPECT_EQ(l.rfind("Exit code:", 0), std::string::npos) << l;
    // Asserted, because file_size throws when the file does not exist.
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_GT(std::filesystem::file_size(out), 0u);
    EXPECT_TRUE(ScratchFolder::Entries(temp.Path()).empty());
}

// Without -o the result goes to content.qvf in the working folder. When -i and -vs are both given,
// the compilation is done and the separate validation is left out.
TEST(ConsoleProgram, DefaultOutputAndInputBeatsValidation)
{
    ScratchFolder temp;
    ScratchFolder work;
    const std::string valid = Fixture("pois-2-standard-valid.csv");
    const ProgramRun run = RunProgram({"-i", valid, "-vs", valid}, temp.Path(), work.Path());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::filesystem::exists(work.File("content.qvf")));
    // The POI import validates once; the -vs branch would have validated a second time.
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "Validating with ORVA-Standard-Format..."), 1);
}

TEST(ConsoleProgram, TempUnsetFallsBackToTmp)
{
    // There is no scratch folder for temporary files in this test, so it checks the result and not
    // the clean-up: other processes may have entries in /tmp too.
    ScratchFolder work;
    const ProgramRun run =
        RunProgram({"-i", Fixture("pois-2-standard-valid.csv"), "-o", work.File("x.qvf")}, "", work.Path());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::filesystem::exists(work.File("x.qvf")));
}

TEST(ConsoleProgram, UnusableTempFolderFailsTheCompilation)
{
    ScratchFolder work;
    // The input and the output path are both usable, so the temporary folder is the one reason to
    // fail. Missing folders are created for the output but not for the temporary database, whose
    // parent has to exist.
    const ProgramRun run = RunProgram({"-i", Fixture("pois-2-standard-valid.csv"), "-o", work.File("x.qvf")},
                                      work.File("no/such/folder"), work.Path());
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.LastLine(), "Exit code: 0x40000000");
    EXPECT_TRUE(run.Contains("ERROR: Cannot create a temporary folder in " + work.File("no/such/folder") + "!"));
    EXPECT_TRUE(run.Contains("Internal Error occured!"));
    EXPECT_FALSE(std::filesystem::exists(work.File("x.qvf")));
}

} // namespace

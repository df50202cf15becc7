/*
 * Drives the process-wide XLogger through masks, console or listener output, file output and its
 * memory of errors. A test sets the masks, opens the logger with an optional listener and file,
 * logs lines under an id, then compares what arrived at either side. An id carries a category in
 * its top four bits and topic bits in the low 28, and a line passes a side when it shares a topic
 * bit with that category's mask. Because the logger is a singleton, the fixture resets it around
 * each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "VyCommon/XLogger.h"

namespace {

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string as
// well, the same result as an empty log.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The process id keeps test processes running at the same time from sharing a file; within one
// process the name must differ.
std::string TempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "vycore_" + std::to_string(getpid()) + "_" + name;
}

// Masks, listener and open file live in the singleton and would otherwise carry over to the next
// test. Resetting on both sides also covers a test that stops early at a failed ASSERT.
class XLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { XLogger::Instance()->Reset(); }
    void TearDown() override { XLogger::Instance()->Reset(); }
};

// One selector for each side and the id to log under. A selector names its category in the top
// four bits, so the two sides may configure different categories.
struct MaskCase {
    uint32_t consoleSelector;
    uint32_t fileSelector;
    uint32_t id;
    bool toConsole;
    bool toFile;
};

// Takes the parameter interface alone, since TestWithParam would bring in a second Test base
// beside the one from XLoggerTest.
class XLoggerMasks : public XLoggerTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(XLoggerMasks, LineGoesWhereTheMasksSay)
{
    const MaskCase c = GetParam();
    const std::string logFile = TempPath("masks.log");
    XLogger* log = XLogger::Instance();
    log->SetMasks(c.consoleSelector, c.fileSelector);
    // With no listener, console lines go to standard output, where the capture below picks them
    // up.
    ASSERT_TRUE(log->Open(nullptr, logFile.c_str()));
    ::testing::internal::CaptureStdout();
    log->Log(c.id, "message %d", 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Closed before the file is read, so the check does not depend on when lines are flushed.
    log->Close();
    EXPECT_EQ(out, c.toConsole ? "message 1\n" : "");
    EXPECT_EQ(ReadFile(logFile), c.toFile ? "message 1\n" : "");
    std::remove(logFile.c_str());
}

// In the fourth row the console mask is 0x81 and the id has topic 0x01, so 0x81 & 0x01 lets the
// line through, while the file mask of 0 blocks it. In the sixth row both selectors fill category
// 1, which leaves the masks of category 2 empty.
INSTANTIATE_TEST_SUITE_P(
    Table, XLoggerMasks,
    ::testing::Values(MaskCase{0x10001000, 0x10001000, 0x10001000, true, true},   // user message
                      MaskCase{0x10001000, 0x10001000, 0x10000080, false, false}, // error topic filtered
                      MaskCase{0x10001000, 0x10000080, 0x10000080, false, true},  // file only
                      MaskCase{0x10000081, 0x10000000, 0x10000001, true, false},  // console only
                      MaskCase{0x1FFFFFFF, 0x1FFFFFFF, 0x10000000, false, false}, // no topic bit never passes
                      MaskCase{0x1FFFFFFF, 0x1FFFFFFF, 0x20000001, false, false}, // category 2 masks are 0
                      MaskCase{0x20000004, 0x20000008, 0x20000004, true, false},  // category 2 when set
                      MaskCase{0xF0000001, 0xF0000001, 0xF0000001, true, true})); // category 15

TEST_F(XLoggerTest, NothingBeforeOpen)
{
    XLogger* log = XLogger::Instance();
    log->SetMasks(0x10001000, 0x10001000);
    ::testing::internal::CaptureStdout();
    log->Log(0x10001000, "too early");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // Setting masks does not enable the logger; that takes Open.
    EXPECT_FALSE(log->IsEnabled());
}

TEST_F(XLoggerTest, SetMasksKeepsLow28BitsPerCategory)
{
    XLogger* log = XLogger::Instance();
    log->SetMasks(0x1ABCDEF1, 0x30000400);
    // The leading digit 1 of 0x1ABCDEF1 picks the category and the other seven digits become its
    // mask. The file selector 0x30000400 likewise touches category 3 alone, so the two cross
    // checks below find 0.
    EXPECT_EQ(log->GetConsoleMask(1), 0x0ABCDEF1u);
    EXPECT_EQ(log->GetFileMask(3), 0x00000400u);
    EXPECT_EQ(log->GetConsoleMask(3), 0u);
    EXPECT_EQ(log->GetFileMask(1), 0u);
}

TEST_F(XLoggerTest, LongMessageIsCut)
{
    XLogger* log = XLogger::Instance();
    // The file selector names category 1 without a topic bit, which switches the file side off.
    log->SetMasks(0x10001000, 0x10000000);
    log->Open(nullptr, nullptr);
    const std::string text(5000, 'q');
    ::testing::internal::CaptureStdout();
    log->Log(0x10001000, "%s", text.c_str());
    const std::string out = ::testing::internal::GetCapturedStdout();
    // 5000 characters are cut to 4086, and the newline is added after the cut, so an overlong line
    // still ends properly.
    EXPECT_EQ(out, std::string(4086, 'q') + "\n");
}

// Copies each line into a string of its own, so nothing depends on how long the logger's text
// pointer stays valid. Lines arrive without the newline that standard output and the file get.
class Collector : public XLoggerListener {
public:
    void OnLogLine(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

TEST_F(XLoggerTest, ListenerReplacesStandardOutput)
{
    Collector c;
    XLogger* log = XLogger::Instance();
    // Mask 3 admits topics 1 and 2; the line with topic 4 is dropped, since 4 & 3 is 0.
    log->SetMasks(0x10000003, 0x10000000);
    log->Open(&c, nullptr);
    ::testing::internal::CaptureStdout();
    log->Log(0x10000001, "phase %s", "import");
    log->Log(0x10000002, "step");
    log->Log(0x10000004, "hidden");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(c.lines, (std::vector<std::string>{"phase import", "step"}));
}

// Four threads write 200 lines each, and a thread repeats its own letter 200 times. A line torn by
// another thread would have a wrong length or a second letter in it, and a lost line would show in
// the total of 800.
TEST_F(XLoggerTest, LinesOfThreadsDoNotMix)
{
    const std::string logFile = TempPath("threads.log");
    XLogger* log = XLogger::Instance();
    log->SetMasks(0x10000000, 0x10000001);
    log->Open(nullptr, logFile.c_str());
    std::vector<std::thread> threads;
    // The lambda copies t, because the loop goes on changing it while the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([log, t] {
            const std::string body(200, static_cast<char>('a' + t));
            for (int i = 0; i < 200; ++i)
                log->Log(0x10000001, "%s", body.c_str());
        });
    // Closing comes after the joins, so no thread is still logging when the file goes away.
    for (auto& th : threads)
        th.join();
    log->Close();
    std::ifstream in(logFile);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        // An ASSERT and not an EXPECT: the next check reads line[0], which needs a line that is
        // not empty.
        ASSERT_EQ(line.size(), 200u);
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
        ++count;
    }
    EXPECT_EQ(count, 800);
    std::remove(logFile.c_str());
}

TEST_F(XLoggerTest, BackslashLogFileNameIsOpenedNatively)
{
    const std::string dir = TempPath("dir");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    // The escape stands for one backslash, which on this platform would be an ordinary character
    // in a file name if it were not converted.
    std::string name = dir + "\\run.log";
    XLogger* log = XLogger::Instance();
    log->SetMasks(0x10000000, 0x10001000);
    ASSERT_TRUE(log->Open(nullptr, name.c_str()));
    log->Log(0x10001000, "done");
    log->Close();
    EXPECT_EQ(ReadFile(dir + "/run.log"), "done\n");
    std::remove((dir + "/run.log").c_str());
    // rmdir takes only empty folders, so the log has to be removed first.
    rmdir(dir.c_str());
    EXPECT_FALSE(log->Open(nullptr, "/nonexistent-folder-qvf/x.log"));
    // A file that cannot be opened makes Open return false, yet the logger stays enabled.
    EXPECT_TRUE(log->IsEnabled());
}

TEST_F(XLoggerTest, TimePrefixGoesToListenerAndFile)
{
    const std::string file = TempPath("timed.log");
    Collector c;
    XLogger* log = XLogger::Instance();
    log->SetMasks(0x10000001, 0x10000001);
    ASSERT_TRUE(log->Open(&c, file.c_str()));
    log->SetTimePrefix(true);
    log->Log(0x10000001, "with %d", 1);
    // The switch works from the next line on, without opening the logger again.
    log->SetTimePrefix(false);
    log->Log(0x10000001, "without");
    log->SetTimePrefix(true);
    // The text is cut to 4086 and the nine characters of "00:00:00 " stand in front, so the whole
    // line has 4095.
    log->Log(0x10000001, "%s", std::string(5000, 'q').c_str());
    log->Close();
    // Logged at once after Open: no second has passed. The cut applies to the text, not the prefix.
    const std::vector<std::string> expected = {"00:00:00 with 1", "without", "00:00:00 " + std::string(4086, 'q')};
    EXPECT_EQ(c.lines, expected);
    EXPECT_EQ(ReadFile(file), expected[0] + "\n" + expected[1] + "\n" + expected[2] + "\n");
    std::remove(file.c_str());
}

TEST_F(XLoggerTest, DroppedListenerGetsNoMoreLines)
{
    Collector mine, other;
    XLogger* log = XLogger::Instance();
    log->SetMasks(0x10000001, 0x10000000);
    log->Open(&mine, nullptr);
    log->DropListener(&other); // not the logger's listener: nothing changes
    log->Log(0x10000001, "first");
    // After its listener is dropped the logger stays open and falls back to standard output.
    log->DropListener(&mine);
    ::testing::internal::CaptureStdout();
    log->Log(0x10000001, "second");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "second\n");
    EXPECT_EQ(mine.lines, std::vector<std::string>{"first"});
    EXPECT_TRUE(other.lines.empty());
}

} // namespace

namespace {

// The console side of these tests: the lines are not looked at.
struct Shown : XLoggerListener {
    // Receiving the lines here keeps them out of the test program's own output.
    void OnLogLine(const char*) override {}
};

// The logger from its start state, the user lines to the console side, the error memory on.
XLogger& Remembering(Shown& shown)
{
    // Reset comes first, so no error from an earlier case is remembered. The logger holds on to
    // shown, which therefore has to outlive the logging; callers declare both in the same loop
    // pass.
    XLogger* log = XLogger::Instance();
    log->Reset();
    log->SetMasks(0x10001000u, 0x10000000u);
    log->Open(&shown, nullptr);
    log->RememberFirstError(true);
    return *log;
}

// The line that names the file of the kept first error: the LogDetail line right after it under
// its id, and no other.
TEST_F(XLoggerTest, FirstErrorKeepsTheDetailThatNamesItsFile)
{
    // The console mask is 0x1000, so lines under kDb (0x8) stay hidden and lines under kUser reach
    // the console.
    const uint32_t kDb = 0x10000008u, kUser = 0x10001000u;
    // The kept line is found by its format, so each step logs a literal one.
    using Step = std::function<void(XLogger&)>;
    const Step error = [&](XLogger& l) { l.Log(kDb, "ERROR: Cannot open permanent db!"); };
    const Step laterError = [&](XLogger& l) { l.Log(kDb, "ERROR: second"); };
    const Step detail = [&](XLogger& l) { l.LogDetail(kDb, "Store: %s", "a.cfg"); };
    const Step detailOfUser = [&](XLogger& l) { l.LogDetail(kUser, "Store: %s", "a.cfg"); };
    // Same id and text as the detail step, but sent through Log, to show that the call counts and
    // not the wording.
    const Step ordinary = [&](XLogger& l) { l.Log(kDb, "Store: %s", "a.cfg"); };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool kept;
        const char* detail;
    };
    // An ordinary line after the error uses up the one chance for a detail, so the third case
    // keeps none. In the fifth case the detail follows the second error and must not be credited
    // to the first.
    const std::vector<Case> cases = {
        {"right after, same id", {error, detail}, true, "Store: a.cfg"},
        {"another id", {error, detailOfUser}, false, ""},
        {"a line between", {error, ordinary, detail}, false, ""},
        {"an ordinary line", {error, ordinary}, false, ""},
        {"the detail of a later error", {error, laterError, detail}, false, ""},
        {"no error before", {detail}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        XLogger* log = &Remembering(shown);
        for (const Step& step : c.steps)
            step(*log);
        // The starting text shows that the call overwrites its argument even when it returns
        // false.
        std::string text = "unchanged";
        EXPECT_EQ(log->FirstErrorDetail(text), c.kept);
        EXPECT_EQ(text, c.detail);
        // Switching the memory on again forgets it.
        log->RememberFirstError(true);
        EXPECT_FALSE(log->FirstErrorDetail(text));
        log->Reset();
    }
}

// A run that went on after an error that did not stop it and then failed at another: the first
// error alone would name the wrong cause, so the last error that did not reach the console is
// kept beside it (not when it is the first one again, nor when it reached the console).
TEST_F(XLoggerTest, TheLastHiddenErrorIsKeptBesideTheFirst)
{
    const uint32_t kHidden = 0x10000008u, kUser = 0x10001000u;
    // The kept lines are found by their format, so each step logs a literal one.
    using Step = std::function<void(XLogger&)>;
    const Step truncated = [&](XLogger& l) { l.Log(kHidden, "ERROR: edge truncated"); };
    // Recognised by its format but kept as formatted text, so the expected line contains the 7.
    const Step cannotStore = [&](XLogger& l) { l.Log(kHidden, "ERROR: cluster %d cannot be stored", 7); };
    const Step ordinary = [&](XLogger& l) { l.Log(kHidden, "Not an error"); };
    const Step shownError = [&](XLogger& l) { l.Log(kUser, "ERROR: shown"); };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool kept;
        const char* last;
    };
    // In the fourth case the closing error repeats the first one and is passed over, so the
    // cluster error before it remains the last. In the sixth case the later error was shown on the
    // console and is not kept as hidden.
    const std::vector<Case> cases = {
        {"one error", {truncated}, false, ""},
        {"two hidden errors", {truncated, ordinary, cannotStore}, true, "ERROR: cluster 7 cannot be stored"},
        {"the last of three", {truncated, cannotStore, truncated, cannotStore}, true,
         "ERROR: cluster 7 cannot be stored"},
        {"the first one again", {truncated, cannotStore, truncated}, true, "ERROR: cluster 7 cannot be stored"},
        {"only the first one again", {truncated, truncated}, false, ""},
        {"a later error on the console", {truncated, shownError}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        XLogger* log = &Remembering(shown);
        for (const Step& step : c.steps)
            step(*log);
        std::string first;
        // Starts as true so that the false expected below must come from the call.
        bool firstShown = true;
        EXPECT_TRUE(log->FirstError(first, firstShown));
        EXPECT_EQ(first, "ERROR: edge truncated");
        EXPECT_FALSE(firstShown);
        std::string last;
        EXPECT_EQ(log->LastHiddenError(last), c.kept);
        // The text is compared only when an error was kept; what it holds otherwise is left open.
        if (c.kept)
            EXPECT_EQ(last, c.last);
        log->RememberFirstError(true);
        EXPECT_FALSE(log->LastHiddenError(last));
        // Done while shown still exists, so the next pass starts from a fresh logger.
        log->Reset();
    }
}

} // namespace

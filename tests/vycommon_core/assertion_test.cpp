/*
 * Checks what a failed assertion leaves behind: a line on standard error, a higher failure count,
 * the text kept as the last one, and, when switched on, a log line or an abort. Later tests defer
 * reports: a recorder or capture on a worker thread keeps them until the caller replays them in an
 * order of its choosing. The count, last text, mail switch, trace hook and logger are shared by
 * the whole process. Tests therefore compare counts with a value read beforehand and put back the
 * switch and the hook they set.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Tailor/AssertionHandler.h"
#include "Tailor/DevelopHelper.h"
#include "Tailor/ReportCapture.h"
#include "VyCommon/XLogger.h"

namespace {

struct AssertCase {
    const char* file;
    int line;
    // Holds the text without its line end: the test adds "\n" for standard error, while
    // LastAssertionText() must match it as it stands.
    const char* expected;
};

class AssertionLine : public ::testing::TestWithParam<AssertCase> {};

TEST_P(AssertionLine, WrittenToStandardErrorAndTheProgramGoesOn)
{
    const AssertCase c = GetParam();
    // The count runs on across tests in the same process, so only the difference to this value can
    // be checked.
    const uint64_t before = AssertionFailureCount();
    ::testing::internal::CaptureStderr();
    AssertionFailed(c.file, c.line);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string(c.expected) + "\n");
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    EXPECT_EQ(LastAssertionText(), c.expected);
}

// The rows show that backslashes and the line number pass through unchecked, even -1, and that a
// null file name prints like an empty one.
INSTANTIATE_TEST_SUITE_P(
    Table, AssertionLine,
    ::testing::Values(AssertCase{".\\Configuration\\ClusterDbConfig.cpp", 84,
                                 "Assertion failed in '.\\Configuration\\ClusterDbConfig.cpp' line 84"},
                      AssertCase{"VyMapExtL", 767, "Assertion failed in 'VyMapExtL' line 767"},
                      AssertCase{"", -1, "Assertion failed in '' line -1"},
                      AssertCase{nullptr, 0, "Assertion failed in '' line 0"}));

TEST(AssertionHandler, SourcePathsRelativeToTheRepository)
{
    namespace fs = std::filesystem;
    const std::string root = QVF_SOURCE_DIR;
    // What a compiler cache hands the compiler: the path relative to the build folder.
    const std::string fromBuild = fs::path(root + "/Tailor/AssertionHandler.h").lexically_relative(QVF_BUILD_DIR).string();
    // A file the build generates: relative to the repository when the build folder lies in it,
    // else (a build folder beside the repository) as given, like any other file outside it.
    const std::string generated = std::string(QVF_BUILD_DIR) + "/gen/moc_x.cpp";
    // lexically_relative works on the text alone, so the file need not exist. With the repository
    // in /r, a build folder /r/build gives "build/gen/moc_x.cpp", while /b gives
    // "../b/gen/moc_x.cpp"; the leading ".." marks a file outside, which is expected under its
    // full path.
    const std::string generatedInRepository = fs::path(generated).lexically_relative(root).generic_string();
    const std::string generatedReported =
        generatedInRepository.rfind("..", 0) == 0 ? fs::path(generated).lexically_normal().string() : generatedInRepository;
    struct Case {
        const char* name;
        std::string file, reported;
    };
    const std::vector<Case> cases = {
        {"absolute, in the repository", root + "/Export/ExportPOI/POIClusterConverter.cpp",
         "Export/ExportPOI/POIClusterConverter.cpp"},
        {"absolute, not normalised", root + "/Export/../Tailor/./DevelopHelper.cpp", "Tailor/DevelopHelper.cpp"},
        {"relative to the build folder", fromBuild, "Tailor/AssertionHandler.h"},
        {"generated in the build folder", generated, generatedReported},
        {"outside the repository", "/usr/include/c++/12/bits/stl_vector.h", "/usr/include/c++/12/bits/stl_vector.h"},
        {"a plain name", "VyArrayExtL", "VyArrayExtL"},
        {"a name of the original system", "Configuration\\ClusterDbConfig", "Configuration\\ClusterDbConfig"},
    };
    for (const Case& c : cases) {
        // Names the failing row in the test output, since all rows share the same check.
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        AssertionFailed(c.file.c_str(), 5);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Assertion failed in '" + c.reported + "' line 5\n");
    }
}

TEST(AssertionHandler, AlsoGoesToTheLog)
{
    XLogger* log = XLogger::Instance();
    // The logger is a single shared instance, so it is reset before the masks are set and again
    // once the output has been read.
    log->Reset();
    log->SetMasks(0x10000080, 0x10000000);
    log->Open(nullptr, nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    AssertionFailed("Global\\GlobalHandler", 12);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    log->Reset();
    // The same text is expected once on each stream: the log writes to standard output, the
    // handler itself to standard error.
    EXPECT_EQ(out, "Assertion failed in 'Global\\GlobalHandler' line 12\n");
    EXPECT_EQ(err, "Assertion failed in 'Global\\GlobalHandler' line 12\n");
}

TEST(AssertionHandler, MailSwitchOffByDefaultAndNoMailWithoutSettings)
{
    // Holds only while no earlier test leaves the switch on, which is why this test turns it off
    // again at its end.
    EXPECT_FALSE(GetSendEmailOnEvent());
    ::testing::internal::CaptureStderr();
    AssertionFailed("x", 1);
    ::testing::internal::GetCapturedStderr();
    SetSendEmailOnEvent(true);
    EXPECT_TRUE(GetSendEmailOnEvent());
    ::testing::internal::CaptureStderr();
    AssertionFailed("x", 2); // no mail settings: nothing is sent, the handler still returns
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Assertion failed in 'x' line 2\n");
    SetSendEmailOnEvent(false);
}

TEST(AssertionHandlerDeathTest, AbortModeForTests)
{
    // The statement runs in a child process, so the abort switch set there does not reach the
    // other tests. The expected text is a regular expression: four backslashes in the source are
    // two in the pattern and match one in the output.
    EXPECT_DEATH(
        {
            SetAssertionAbort(true);
            AssertionFailed("abort\\me", 3);
        },
        "Assertion failed in 'abort\\\\me' line 3");
}

TEST(AssertionHandler, MacroPassesFileAndLine)
{
    ::testing::internal::CaptureStderr();
    // The assertion must stay on the line directly below this one, or the computed number no
    // longer matches.
    const int line = __LINE__ + 1;
    QVF_ASSERT(1 + 1 == 3);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(LastAssertionText(),
              "Assertion failed in 'tests/vycommon_core/assertion_test.cpp' line " + std::to_string(line));
    // A condition that holds must not touch the count.
    const uint64_t before = AssertionFailureCount();
    QVF_ASSERT(1 + 1 == 2);
    EXPECT_EQ(AssertionFailureCount(), before);
}

std::string g_traced;
void Hook(uint32_t, int, const char* text)
{
    // The bar closes each entry, so one string shows both the order and the limits of the traced
    // texts.
    g_traced += std::string(text) + "|";
}

TEST(DevelopHelper, ScopeTraceAndLongNames)
{
    // The hook stays set for the process until it is replaced, so the test clears it with a null
    // pointer at the end.
    DevelopHelper::SetTraceHook(&Hook);
    g_traced.clear();
    {
        // The scope traces its name with "+" when built and with "-" when destroyed, so the inner
        // block decides where the closing entry falls.
        DevelopHelper::ScopeTrace scope(1, 2, "Export %s", "POI");
        DevelopHelper::Trace(1, 2, "inside %d", 7);
    }
    EXPECT_EQ(g_traced, "+Export POI|inside 7|-Export POI|");

    const uint64_t before = AssertionFailureCount();
    ::testing::internal::CaptureStderr();
    {
        // A name of 300 characters is cut to 255 and reported as one failed assertion; the scope
        // stays usable.
        const std::string longName(300, 'n');
        DevelopHelper::ScopeTrace scope(1, 2, "%s", longName.c_str());
        EXPECT_EQ(std::string(scope.Name()).size(), 255u);
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'Tailor/DevelopHelper' line 51");

    ::testing::internal::CaptureStderr();
    DevelopHelper::Assert(false, "a.cpp", 9);
    DevelopHelper::Assert(true, "a.cpp", 10);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'a.cpp' line 9");
    DevelopHelper::SetTraceHook(nullptr);
}

} // namespace

TEST(AssertionHandler, RecordedOnAWorkerAndReportedInTheCallersOrder)
{
    // Filled on the worker and read only after join(), so no lock is needed.
    AssertionRecords first, second;
    std::thread worker([&] {
        AssertionRecorder recorder;
        AssertionFailed("PointReader", 1);
        AssertionFailed("PointReader", 2);
        // Take() hands over what was kept and leaves the recorder empty, so the later failure
        // cannot end up in this batch.
        first = recorder.Take();
        {
            AssertionRecorder inner; // the innermost recorder keeps
            AssertionFailed("RoadReader", 3);
            second = inner.Take();
        }
        // Empty for two reasons: the first two records were taken, and the third went to the inner
        // recorder alone.
        EXPECT_TRUE(recorder.Take().empty());
    });
    worker.join();
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 1u);
    const uint64_t before = AssertionFailureCount();
    ::testing::internal::CaptureStderr();
    AssertionFailed("Caller", 9);
    // The second batch is reported first to show that the caller sets the order. With the direct
    // failure this makes 1 + 1 + 2 = 4 new counts.
    ReportAssertions(second);
    ReportAssertions(first);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Assertion failed in 'Caller' line 9\nAssertion failed in 'RoadReader' line 3\n"
              "Assertion failed in 'PointReader' line 1\nAssertion failed in 'PointReader' line 2\n");
    EXPECT_EQ(AssertionFailureCount(), before + 4);

    // What a recorder still keeps when it ends is reported then, on its own thread.
    ::testing::internal::CaptureStderr();
    {
        AssertionRecorder recorder;
        AssertionFailed("Left", 4);
        // While the recorder keeps a failure it is not counted; its end at the closing brace
        // writes the line.
        EXPECT_EQ(AssertionFailureCount(), before + 4);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Assertion failed in 'Left' line 4\n");
}

// Lines and assertions of work done on a worker come out on the caller's thread interleaved as
// they came, an inner capture's replay included, and nothing is written before the replay.
TEST(AssertionHandler, CapturedReportsReplayInTheOrderTheyCame)
{
    XLogger* log = XLogger::Instance();
    log->Reset();
    log->SetMasks(0x100000FF, 0x10000000);
    log->Open(nullptr, nullptr);
    DeferredReports first, second;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::thread worker([&] {
        ReportCapture capture;
        log->Log(0x10000001, "line A");
        AssertionFailed("Reader", 1);
        XLogCapture::Lines lines;
        {
            // Takes over the log lines only. The assertion inside still goes to the outer capture,
            // and its place among the lines has to survive the replay below.
            XLogCapture inner;
            log->Log(0x10000001, "line B");
            AssertionFailed("Reader", 2); // no recorder inside: the capture's own keeps it
            lines = inner.TakeLines();
        }
        // Still under the outer capture, so the replayed lines are kept there in sequence and not
        // written yet.
        log->Replay(lines);
        log->Log(0x10000001, "line C");
        // Cuts the stream in two: line A, assertion 1, line B, assertion 2 and line C go into the
        // first batch, assertion 3 into the second.
        first = capture.Take();
        AssertionFailed("Reader", 3);
        second = capture.Take();
        EXPECT_TRUE(capture.Take().Empty());
    });
    worker.join();
    const uint64_t before = AssertionFailureCount();
    // Both streams were captured before the worker started, so anything it wrote too early would
    // show here.
    const std::string quiet = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(quiet, "");
    ASSERT_EQ(first.assertions.size(), 2u);
    ASSERT_EQ(second.assertions.size(), 1u);
    EXPECT_EQ(second.lines.size(), 1u); // the mark alone
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ReplayReports(first);
    ReplayReports(second);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    log->Reset();
    EXPECT_EQ(out, "line A\nAssertion failed in 'Reader' line 1\nline B\nAssertion failed in 'Reader' line 2\n"
                   "line C\nAssertion failed in 'Reader' line 3\n");
    // Replaying raises the count by one for each kept assertion: two from the first batch and one
    // from the second.
    EXPECT_EQ(AssertionFailureCount(), before + 3);
}

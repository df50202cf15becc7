/*
 * Checks the trace log writer end to end: the line format, which messages its settings let through
 * and how the file is cut at a size limit, plus the tick arithmetic of the stop watch. A fixture
 * points the module folder at a temporary directory, freezes the clock and hands Tracer its own
 * settings store, so the file name is known in advance and the tests can read the file back.
 * Tracer, the clock and the tick source are process-wide, so whoever replaces them puts the
 * defaults back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"
#include "VyCommon/GDSAccess.h"
#include "VyCommon/MrString.h"
#include "VyCommon/StopWatch.h"
#include "VyCommon/Tracer.h"

namespace fs = std::filesystem;

namespace {

// Clock value behind FixedNow. SetUp sets it again for each test, so a test may advance it freely.
time_t g_now = 0;
time_t FixedNow()
{
    return g_now;
}

time_t LocalTime(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // -1 lets mktime decide whether daylight saving applies, so the wall-clock time holds in
    // whatever time zone the test runs.
    t.tm_isdst = -1;
    return mktime(&t);
}

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps byte counts exact. A file that cannot be opened reads as an empty string,
    // so the filter test can search the result whether or not a file was created.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class TracerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side apart. Tests within one process
        // share the path, hence the removal of old content first.
        m_dir = fs::path(::testing::TempDir()) / ("vycore_tracer_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        // Tracer does not create this folder itself, so it must exist before the first trace.
        fs::create_directories(m_dir / "output");
        m_settingsFile = (m_dir / "settings.ini").string();
        m_store.emplace(m_settingsFile);
        Platform::SetModuleFolderOverride(m_dir.string());
        g_now = LocalTime(2007, 7, 15, 13, 45, 1);
        Platform::SetTimeSource(&FixedNow);
        // Comes last, so that the tracer starts afresh with the folder, clock and store set above.
        Tracer::ResetForTest(&*m_store);
    }
    void TearDown() override
    {
        // Detaches the tracer from m_store while the store still exists; the member is destroyed
        // only after TearDown.
        Tracer::ResetForTest(nullptr);
        Platform::SetTimeSource(nullptr);
        Platform::SetModuleFolderOverride("");
        fs::remove_all(m_dir);
    }
    void SetTracerValue(const char* name, uint32_t value)
    {
        m_store->SetDword("Software\\Tolvane\\Tracer", name, value);
        // Tracer keeps the settings it has read, so a new value needs a reset to take effect.
        Tracer::ResetForTest(&*m_store);
    }
    std::string TraceFile() const { return (m_dir / "output" / "trace20070715_134501.log").string(); }

    fs::path m_dir;
    std::string m_settingsFile;
    // Optional because its path is known only once SetUp has built the directory name.
    std::optional<SettingsStore> m_store;
};

TEST_F(TracerTest, FileIsNamedByStartTimeAndLinesHaveThePrefix)
{
    Tracer::Trace(TRACE_MODULE_MRSTRING, 2, "hello %d\n", 5);
    EXPECT_EQ(Tracer::CurrentFileName(), TraceFile());
    const std::string text = ReadFile(TraceFile());
    // "-[134501," + 10-character tick + "]-" + 8 hex digits + tab + message
    ASSERT_EQ(text.size(), 1u + 29u + 8u) << text;
    EXPECT_EQ(text.substr(0, 9), "-[134501,");
    // The tick and the hex digits have no predictable value here, so only their width and
    // character set are checked.
    EXPECT_EQ(text.substr(9, 10).find_first_not_of(" 0123456789"), std::string::npos);
    EXPECT_EQ(text.substr(19, 2), "]-");
    EXPECT_EQ(text.substr(21, 8).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(text.substr(29), "\thello 5\n");
}

struct FilterCase {
    const char* valueName; // null: no settings
    uint32_t value;
    uint32_t moduleId;
    int level;
    bool written;
};

class TracerFilter : public TracerTest, public ::testing::WithParamInterface<FilterCase> {};

// Asks IsEnabled and then traces for real, so the query and the write path have to agree for each
// case.
TEST_P(TracerFilter, LevelsAndMasks)
{
    const FilterCase c = GetParam();
    if (c.valueName)
        SetTracerValue(c.valueName, c.value);
    EXPECT_EQ(Tracer::IsEnabled(c.moduleId, c.level), c.written);
    Tracer::Trace(c.moduleId, c.level, "probe\n");
    const std::string text = ReadFile(TraceFile());
    EXPECT_EQ(text.find("probe") != std::string::npos, c.written) << text;
}

// The level is an inclusive upper bound: with 15 set, level 15 is written and 16 is not. Names
// ending in 07 govern both TRACE_MODULE_MRSTRING and TRACE_MODULE_FILES, yet mask 0x80 passes only
// the second, so a mask selects among modules that share a level setting.
INSTANTIATE_TEST_SUITE_P(
    Table, TracerFilter,
    ::testing::Values(FilterCase{nullptr, 0, TRACE_MODULE_MRSTRING, 2, true},
                      FilterCase{nullptr, 0, TRACE_MODULE_FILES, 12, false},
                      FilterCase{nullptr, 0, TRACE_MODULE_SAX, 10, true},
                      FilterCase{"TRACE_LEVEL07", 15, TRACE_MODULE_FILES, 15, true},
                      FilterCase{"trace_level07", 15, TRACE_MODULE_FILES, 16, false}, // names are case-insensitive
                      FilterCase{"TRACE_MASK07", 0, TRACE_MODULE_MRSTRING, 2, false},
                      FilterCase{"TRACE_MASK07", 0x80, TRACE_MODULE_MRSTRING, 2, false},
                      FilterCase{"TRACE_MASK07", 0x80, TRACE_MODULE_FILES, 2, true},
                      FilterCase{"TRACE_LEVEL03", 0, 0x30000001, 1, false},
                      FilterCase{"TRACE_LEVEL07", 0xFFFFFFFF, TRACE_MODULE_MRSTRING, 0, false})); // -1, signed

TEST_F(TracerTest, StringValuesAreIgnored)
{
    // Read as a number, this 0 would mask the module out, as in the filter table; the message
    // staying enabled shows that the text was skipped.
    m_store->SetString("Software\\Tolvane\\Tracer", "TRACE_MASK07", "0");
    Tracer::ResetForTest(&*m_store);
    EXPECT_TRUE(Tracer::IsEnabled(TRACE_MODULE_MRSTRING, 2));
}

TEST_F(TracerTest, SettingsAreReadOnce)
{
    Tracer::Trace(TRACE_MODULE_MRSTRING, 2, "first\n");
    // Written to the store directly, without the reset in SetTracerValue, so the mask must not
    // affect the next trace.
    m_store->SetDword("Software\\Tolvane\\Tracer", "TRACE_MASK07", 0);
    Tracer::Trace(TRACE_MODULE_MRSTRING, 2, "second\n");
    EXPECT_NE(ReadFile(TraceFile()).find("second"), std::string::npos);
}

TEST_F(TracerTest, NoOutputFolderMeansNoFile)
{
    fs::remove_all(m_dir / "output");
    Tracer::Trace(TRACE_MODULE_MRSTRING, 2, "nowhere\n");
    Tracer::Trace(TRACE_MODULE_MRSTRING, 2, "still nowhere\n");
    EXPECT_EQ(Tracer::CurrentFileName(), "");
    // The failed open is remembered: creating the folder afterwards does not bring the trace file
    // back.
    fs::create_directories(m_dir / "output");
    Tracer::Trace(TRACE_MODULE_MRSTRING, 2, "not retried\n");
    EXPECT_FALSE(fs::exists(TraceFile()));
}

TEST_F(TracerTest, CloseStartsANewFileWithTheCurrentTime)
{
    Tracer::Trace(TRACE_MODULE_MRSTRING, 2, "one\n");
    Tracer::Close();
    // File names resolve to one second, so the clock must move for a new name: 13:45:01 plus 61
    // seconds gives 134602.
    g_now += 61;
    Tracer::Trace(TRACE_MODULE_MRSTRING, 2, "two\n");
    const std::string second = (m_dir / "output" / "trace20070715_134602.log").string();
    EXPECT_EQ(Tracer::CurrentFileName(), second);
    EXPECT_NE(ReadFile(second).find("two"), std::string::npos);
    EXPECT_EQ(ReadFile(TraceFile()).find("two"), std::string::npos);
}

// Each line: "-" + 29-character prefix + 100-character message + "\n" = 131 bytes.
void TraceNumberedLines(int from, int to)
{
    // The message is 5 + 5 + 1 + 89 = 100 characters; a changed format would upset the byte counts
    // of the limit tests.
    for (int i = from; i <= to; ++i)
        Tracer::Trace(TRACE_MODULE_MRSTRING, 2, "line %05d %089d\n", i, 0);
}

TEST_F(TracerTest, SmallLimitEmptiesTheFile)
{
    SetTracerValue("TRACE_LIMIT07", 50000);
    TraceNumberedLines(1, 450);
    // Size tests at lines 2, 101, 201, 301, 401; only before line 401 is the file >= 50000.
    const std::string text = ReadFile(TraceFile());
    EXPECT_EQ(text.size(), 50u * 131u);
    EXPECT_EQ(text.find("line 00400"), std::string::npos);
    EXPECT_NE(text.find("line 00401"), std::string::npos);
    EXPECT_EQ(text.compare(0, 1, "-"), 0);
}

TEST_F(TracerTest, LargeLimitKeepsTheLast10240Bytes)
{
    SetTracerValue("TRACE_LIMIT07", 200000);
    TraceNumberedLines(1, 1650);
    // First size test at or above 200000 bytes: before line 1601 (1600 * 131 = 209600).
    const std::string text = ReadFile(TraceFile());
    EXPECT_EQ(text.size(), 10240u + 50u * 131u);
    EXPECT_NE(text.find("line 01600"), std::string::npos);
    EXPECT_NE(text.find("line 01590"), std::string::npos);
    EXPECT_EQ(text.find("line 01500"), std::string::npos);
    // size - 131 is where the last line starts; its message begins after 30 characters of prefix.
    EXPECT_EQ(text.substr(text.size() - 132 + 1, 41).substr(30, 10), "line 01650");
}

TEST_F(TracerTest, NoLimitNoCut)
{
    TraceNumberedLines(1, 500);
    EXPECT_EQ(ReadFile(TraceFile()).size(), 500u * 131u);
}

TEST_F(TracerTest, WideFormat)
{
    // In a wide format %s takes UTF-16 text and %hs narrow text. The file receives single bytes:
    // U+00E4 arrives as 0xE4.
    Tracer::TraceWide(TRACE_MODULE_FILES, 2, u"File::Open(): CreateFile of %s failed (%d)\n", u"c:\\x\u00E4.txt", 2);
    Tracer::TraceWide(TRACE_MODULE_FILES, 2, u"%hs|%5d|%-3s|%c|%x\n", "narrow", 42, u"w", u'Z', 255u);
    const std::string text = ReadFile(TraceFile());
    EXPECT_NE(text.find("\tFile::Open(): CreateFile of c:\\x\xE4.txt failed (2)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tnarrow|   42|w  |Z|ff\n"), std::string::npos) << text;
}

TEST_F(TracerTest, LibraryTracesArriveInTheFile)
{
    // Each of the next calls fails in its own way and must leave its message in the trace file,
    // besides returning its error value.
    EXPECT_EQ(GDSAccess(), nullptr);
    MrString undefined(7);
    EXPECT_EQ(undefined.GetType(), MrString::Undefined);
    EXPECT_EQ(undefined.Find(ConstRep("x")), -1);
    const std::string text = ReadFile(TraceFile());
    EXPECT_NE(text.find("\tSkinInterface* GDSAccess: ERROR! No GDS.\n"), std::string::npos);
    EXPECT_NE(text.find("\tMrStringUtilities::CreateRepresentation: CreateRepresenation with Undefined Type: (7)\n"),
              std::string::npos);
    EXPECT_NE(text.find("\tFind: Wanted representation(0) for String not supported\n"), std::string::npos);
}

uint32_t g_tick = 0;
uint32_t FakeTick()
{
    return g_tick;
}

struct WatchCase {
    uint32_t start;
    uint32_t now;
    uint32_t elapsed;
};

class StopWatchTable : public ::testing::TestWithParam<WatchCase> {};

TEST_P(StopWatchTable, ElapsedIsUnsignedDifference)
{
    const WatchCase c = GetParam();
    // Must precede the construction of the StopWatch, which takes its start tick at that moment.
    Platform::SetTickSource(&FakeTick);
    g_tick = c.start;
    StopWatch w;
    EXPECT_EQ(w.StartTick(), c.start);
    g_tick = c.now;
    EXPECT_EQ(w.Elapsed(), c.elapsed);
    Platform::SetTickSource(nullptr);
}

// Subtraction modulo 2^32 survives a wrap of the counter: 0x10 - 0xFFFFFFF0 gives 0x20.
INSTANTIATE_TEST_SUITE_P(Table, StopWatchTable,
                         ::testing::Values(WatchCase{1000, 1500, 500}, WatchCase{0xFFFFFFF0u, 0x10u, 0x20u},
                                           WatchCase{0xFFFFFFFFu, 0u, 1u}, WatchCase{7, 7, 0}));

TEST(PlatformTicks, MonotonicMilliseconds)
{
    const uint32_t a = Platform::GetTickCount();
    usleep(20000);
    const uint32_t b = Platform::GetTickCount();
    // The lower bound leaves slack below the 20 ms sleep for a coarse clock, the upper one for a
    // busy machine.
    EXPECT_GE(b - a, 15u);
    EXPECT_LT(b - a, 5000u);
}

} // namespace

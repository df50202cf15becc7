// The lines of a CSV file worked on by a worker pool and taken in file order: the same outcomes
// in the same order whatever the thread count, a stop at any line, a read failure on the last
// line, and the POI file validation over files longer than one batch.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Configuration/POICsv/CsvRowPipeline.h"
#include "Configuration/POICsv/CsvValidation.h"
#include "VyCommon/InputStreamMemory.h"
#include "VyCommon/WorkerPool.h"
#include "tests/common/LogCapture.h"

namespace {

struct Seen {
    bool blank = false;
    int value = -1; // field 1 of the row
    int fields = 0;
};

// Line n (from 1) is "n;3n", except the blank lines named.
std::string NumberedLines(int count, const std::vector<int>& blank = {})
{
    std::string s;
    for (int n = 1; n <= count; ++n) {
        bool isBlank = false;
        for (int b : blank)
            isBlank = isBlank || b == n;
        s += isBlank ? std::string("   \n") : std::to_string(n) + ";" + std::to_string(3 * n) + "\n";
    }
    return s;
}

void Look(uint32_t, const CSVRow& row, Seen& out)
{
    out.blank = row.IsEmptyLine();
    if (!out.blank) {
        out.value = row.GetField(1).toInt();
        out.fields = row.GetFieldCount();
    }
}

struct Taken {
    uint32_t line;
    bool cut;
    Seen seen;
};

} // namespace

TEST(CsvRowPipeline, EveryLineInFileOrderWhateverTheThreadCount)
{
    // 2600 lines are three batches; blank lines on both sides of the first batch boundary.
    const std::string data = NumberedLines(2600, {1024, 1025, 2600});
    for (unsigned threads : {0u, 1u, 3u}) {
        WorkerPool pool(threads);
        InputStreamMemory in(data);
        CSVParser parser(&in, QChar(';'));
        std::vector<Taken> taken;
        const uint32_t last =
            csvpipeline::ForEachLine<Seen>(pool, parser, QChar(';'), 0, Look, [&](uint32_t line, bool cut, Seen& s) {
                taken.push_back({line, cut, s});
                return true;
            });
        EXPECT_EQ(last, 2600u) << threads;
        ASSERT_EQ(taken.size(), 2600u) << threads;
        for (uint32_t i = 0; i < 2600; ++i) {
            const uint32_t line = i + 1;
            ASSERT_EQ(taken[i].line, line) << threads;
            EXPECT_FALSE(taken[i].cut) << line;
            const bool blank = line == 1024 || line == 1025 || line == 2600;
            EXPECT_EQ(taken[i].seen.blank, blank) << line;
            if (!blank) {
                EXPECT_EQ(taken[i].seen.value, int(3 * line)) << line;
                EXPECT_EQ(taken[i].seen.fields, 2) << line;
            }
        }
        EXPECT_FALSE(parser.ReadFailed());
    }
}

TEST(CsvRowPipeline, StartsAfterTheLinesAlreadyReadAndStopsWhereTakeSays)
{
    struct Case {
        uint32_t stopAt;     // the line whose take answers false
        uint32_t takenLines; // lines taken, the stopping one included
    };
    const Case cases[] = {{2, 1}, {1024, 1023}, {1025, 1024}, {2048, 2047}, {3000, 2999}};
    const std::string data = "header\n" + NumberedLines(2999);
    for (const Case& c : cases) {
        WorkerPool pool(2);
        InputStreamMemory in(data);
        CSVParser parser(&in, QChar(';'));
        ASSERT_NE(parser.ReadRow(), nullptr); // the header: line 1
        std::vector<uint32_t> lines;
        const uint32_t last =
            csvpipeline::ForEachLine<Seen>(pool, parser, QChar(';'), 1, Look, [&](uint32_t line, bool, Seen& s) {
                lines.push_back(line);
                // line n of the file holds the numbered line n - 1
                EXPECT_EQ(s.value, int(3 * (line - 1))) << line;
                return line != c.stopAt;
            });
        EXPECT_EQ(last, c.stopAt);
        ASSERT_EQ(lines.size(), size_t(c.takenLines)) << c.stopAt;
        EXPECT_EQ(lines.front(), 2u);
        EXPECT_EQ(lines.back(), c.stopAt);
    }
}

TEST(CsvRowPipeline, ALineEndedByAReadFailureIsTheLastAndMarkedCut)
{
    const std::string data = NumberedLines(1500);
    // Line n starts after the lines before it; line 1100 is "1100;3300\n" (10 bytes).
    size_t start1100 = 0;
    for (int n = 1; n < 1100; ++n)
        start1100 += std::to_string(n).size() + 1 + std::to_string(3 * n).size() + 1;
    struct Case {
        size_t failAt;
        uint32_t lastLine;
        bool cut;
    };
    const Case cases[] = {
        {start1100 + 4, 1100, true}, // inside line 1100: its first four bytes are the last line
        {start1100, 1099, false},    // right after line 1099's line feed: nothing more comes
    };
    for (const Case& c : cases) {
        WorkerPool pool(3);
        InputStreamMemory in(data);
        in.FailAt(c.failAt, kStreamError);
        CSVParser parser(&in, QChar(';'));
        std::vector<Taken> taken;
        csvpipeline::ForEachLine<Seen>(pool, parser, QChar(';'), 0, Look, [&](uint32_t line, bool cut, Seen& s) {
            taken.push_back({line, cut, s});
            return true;
        });
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(taken.back().line, c.lastLine) << c.failAt;
        EXPECT_EQ(taken.back().cut, c.cut) << c.failAt;
        for (size_t i = 0; i + 1 < taken.size(); ++i)
            EXPECT_FALSE(taken[i].cut) << taken[i].line;
        EXPECT_TRUE(parser.ReadFailed()) << c.failAt;
    }
}

TEST(CsvRowPipeline, AnExceptionOfTakeLeavesNoWorkBehind)
{
    WorkerPool pool(3);
    InputStreamMemory in(NumberedLines(20000));
    CSVParser parser(&in, QChar(';'));
    std::atomic<int> working{0};
    auto work = [&](uint32_t line, const CSVRow& row, Seen& out) {
        ++working;
        Look(line, row, out);
        --working;
    };
    EXPECT_THROW(csvpipeline::ForEachLine<Seen>(pool, parser, QChar(';'), 0, work,
                                                [](uint32_t line, bool, Seen&) -> bool {
                                                    if (line == 1500)
                                                        throw std::runtime_error("stop");
                                                    return true;
                                                }),
                 std::runtime_error);
    // Every batch handed out has been waited for before the exception left the walk.
    EXPECT_EQ(working.load(), 0);
}

// The standard validation over files longer than one batch: the first failing row in file
// order decides, with its own message only, and 'lines' names it.
TEST(StdCsvValidationRows, FirstFailingRowAcrossBatchesDecides)
{
    const std::string good = "DEU;1;n;;;;;13;52;;1;;;\n";
    struct Case {
        std::vector<std::pair<int, std::string>> bad; // line, row
        uint32_t code;
        uint32_t lines;
        const char* message;
    };
    const Case cases[] = {
        {{}, 0u, 3001u, nullptr},
        {{{2600, "DEU;1;n;;;;;13;;;1;;;\n"}},
         0x20800A28u,
         2600u,
         "ERROR: mandatory column 'Latitude' in line 2600 is missing!"},
        {{{1700, "DEU;1;n;;;;;13;52;;1;;\n"}, {2600, "DEU;1;n;;;;;13;;;1;;;\n"}},
         0x10000000u,
         1700u,
         "ERROR: Parameters in line 1700 are missing!"},
        {{{1025, "DEU;;n;;;;;13;52;;1;;;\n"}, {1026, ";1;n;;;;;13;52;;1;;;\n"}},
         0x20100401u,
         1025u,
         "ERROR: mandatory column 'Type' in line 1025 is missing!"},
    };
    for (const Case& c : cases) {
        std::string data = "header\n";
        for (int line = 2; line <= 3001; ++line) {
            std::string row = good;
            for (const auto& b : c.bad)
                if (b.first == line)
                    row = b.second;
            data += row;
        }
        LogCapture log;
        InputStreamMemory in(data);
        uint32_t lines = 0;
        EXPECT_EQ(ValidateStdCsvRows(in, lines), c.code);
        EXPECT_EQ(lines, c.lines);
        const auto errors = log.StartingWith("ERROR");
        if (c.message == nullptr) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.message);
        }
    }
}

TEST(NonStdCsvValidationRows, ADataRowAfterManyCommentsIsFoundAcrossBatches)
{
    struct Case {
        int dataLine; // 0: none
        uint32_t code;
    };
    const Case cases[] = {{0, 0x50000000u}, {2500, 0u}, {1, 0u}};
    for (const Case& c : cases) {
        std::string data;
        for (int line = 1; line <= 2600; ++line)
            data += line == c.dataLine ? "13.4,52.5,Cafe\n" : ";comment\n";
        LogCapture log;
        InputStreamMemory in(data);
        uint32_t lines = 0;
        EXPECT_EQ(ValidateNonStdCsvRows(in, lines), c.code) << c.dataLine;
        EXPECT_EQ(lines, 2600u);
        EXPECT_EQ(log.Contains("No valid line found in file!"), c.dataLine == 0);
    }
}

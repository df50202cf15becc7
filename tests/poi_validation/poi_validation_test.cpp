/*
 * Checks the validation of two POI file formats at two levels: the handlers take fixture files by
 * path, and the row functions read in-memory streams that can be made to fail at a chosen byte.
 * Both levels report through a 32-bit code, where 0 means valid, and through log lines, so a
 * LogCapture is set up before the call it observes. A missing field packs its column and line into
 * the code. Further tests pin that packing and the text and degree conversions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Configuration/POICsv/CsvValidation.h"
#include "Configuration/POICsv/NonStdCsvHandler.h"
#include "Configuration/POICsv/StdCsvHandler.h"
#include "VyCommon/InputStreamMemory.h"
#include "VyCommon/QVFHelper/CSVParser.h"
#include "VyCommon/XLogger.h"
#include "tests/common/LogCapture.h"

namespace {
std::string Fixture(const std::string& name)
{
    // The source directory is a string macro set at compile time, so the tests do not depend on
    // the working directory.
    return std::string(QVF_SOURCE_DIR) + "/tests/poi_validation/data/" + name;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + " | ";
    return s;
}

struct Case {
    const char* file;
    uint32_t code;
    const char* message; // a line that must be logged
};
} // namespace

TEST(StdCsvValidation, FixtureTable)
{
    const Case cases[] = {
        {"std-empty.csv", 0, "1 lines processed"},
        {"std-header-only.csv", 0, "1 lines processed"},
        {"std-2-rows-valid.csv", 0, "3 lines processed"},
        {"std-1-row-no-final-newline.csv", 0, "2 lines processed"},
        {"std-1-row-crlf.csv", 0, "2 lines processed"},
        {"std-blank-first-line-short-header.csv", 0x10000000, "ERROR: Parameters in line 2 are missing!"},
        {"std-blank-line-then-empty-type-line4.csv", 0x20100004,
         "ERROR: mandatory column 'Type' in line 4 is missing!"},
        {"std-row-13-fields.csv", 0x10000000, "ERROR: Parameters in line 2 are missing!"},
        {"std-row-15-fields.csv", 0x10000000, "ERROR: Parameters in line 2 are missing!"},
        {"std-empty-country.csv", 0x20000002, "ERROR: mandatory column 'Country Code' in line 2 is missing!"},
        {"std-empty-type-and-latitude.csv", 0x20100002, "ERROR: mandatory column 'Type' in line 2 is missing!"},
        {"std-line5-empty-importance.csv", 0x20A00005,
         "ERROR: mandatory column 'National Importance' in line 5 is missing!"},
        {"std-empty-longitude.csv", 0x20700002, "ERROR: mandatory column 'Longitude' in line 2 is missing!"},
        {"std-blank-latitude.csv", 0x20800002, "ERROR: mandatory column 'Latitude' in line 2 is missing!"},
        {"std-empty-longitude-and-importance.csv", 0x20A00002,
         "ERROR: mandatory column 'National Importance' in line 2 is missing!"},
        {"std-bad-content-present-fields.csv", 0, "2 lines processed"}, // only presence is validated
        {"does-not-exist.csv", 0x30000000, "Error: Validation failed! Could not open file!"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        StdCsvHandler h;
        // A marker value that shows afterwards whether Validate wrote the field.
        h.m_numberOfLines = 12345;
        const uint32_t code = h.Validate(MrString(Fixture(c.file).c_str()));
        EXPECT_EQ(code, c.code) << c.file << std::hex << " got 0x" << code;
        EXPECT_TRUE(log.Contains(c.message)) << c.file << ": " << Join(log.lines);
        ASSERT_GE(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0], "%Validating POI file " + Fixture(c.file));
        EXPECT_EQ(log.lines[1], "Validating with ORVA-Standard-Format...");
        if (code == 0) {
            EXPECT_NE(h.m_numberOfLines, 12345u) << c.file;
        } else {
            EXPECT_EQ(h.m_numberOfLines, 12345u) << c.file; // only a valid file stores its count
        }
        // An error ends the validation at once: its message is the last line.
        if (code != 0) {
            EXPECT_EQ(log.lines.back(), c.message) << c.file;
        }
    }
}

TEST(StdCsvValidation, StoresTheLineCount)
{
    LogCapture log;
    StdCsvHandler h;
    EXPECT_EQ(h.Validate(MrString(Fixture("std-2-rows-valid.csv").c_str())), 0u);
    EXPECT_EQ(h.m_numberOfLines, 3u);
}

TEST(NonStdCsvValidation, FixtureTable)
{
    const Case cases[] = {
        {"nonstd-3-fields.csv", 0, "1 lines processed"},
        {"nonstd-single-field-skipped-then-12-fields.csv", 0, "3 lines processed"},
        {"nonstd-comments-only.csv", 0x50000000, "No valid line found in file!"},
        {"nonstd-empty.csv", 0x50000000, "No valid line found in file!"},
        {"std-header-only.csv", 0x50000000, "No valid line found in file!"}, // ';' lines give one field
        {"nonstd-row-2-fields.csv", 0x10000000, "ERROR: Wrong numbers of parameters in line 1!"},
        {"nonstd-row-13-fields.csv", 0x10000000, "ERROR: Wrong numbers of parameters in line 1!"},
        {"nonstd-empty-latitude-line2.csv", 0x20100002, "ERROR in line 2!"},
        {"nonstd-blank-name.csv", 0x20200001, "ERROR in line 1!"},
        {"nonstd-empty-longitude.csv", 0x20000001, "ERROR in line 1!"},
        {"does-not-exist.csv", 0x30000000, "Error: Validation failed! Could not open file!"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        NonStdCsvHandler h;
        h.m_numberOfLines = 777;
        const uint32_t code = h.Validate(MrString(Fixture(c.file).c_str()));
        EXPECT_EQ(code, c.code) << c.file << std::hex << " got 0x" << code;
        EXPECT_TRUE(log.Contains(c.message)) << c.file << ": " << Join(log.lines);
        ASSERT_GE(log.lines.size(), 2u);
        // The two opening lines come in the reverse order of the standard handler's.
        EXPECT_EQ(log.lines[0], "Validating with NON-ORVA-Standard-Format...");
        EXPECT_EQ(log.lines[1], "%Validating POI file " + Fixture(c.file));
        EXPECT_EQ(h.m_numberOfLines, 777u); // never changed by this validator
    }
}

TEST(CsvHandler, DefaultsAndCodes)
{
    StdCsvHandler s;
    NonStdCsvHandler n;
    EXPECT_EQ(s.m_poiType, 0u);
    EXPECT_EQ(s.m_countryCode, 49u);
    EXPECT_EQ(n.m_numberOfLines, 0u);
    EXPECT_STREQ(n.m_encoding.GetNarrow(), "Latin1");
    EXPECT_EQ(CsvHandler::MissingFieldCode(10, 5), 0x20A00005u);
    EXPECT_EQ(CsvHandler::MissingFieldCode(8, 0xFFFFF), 0x208FFFFFu);
    EXPECT_EQ(CsvHandler::MissingFieldCode(8, 0x100000), 0x208FFFFFu); // saturates, no carry into the column
    EXPECT_EQ(CsvHandler::MissingFieldCode(1, 0xFFFFFFFF), 0x201FFFFFu);
}

TEST(CsvHandler, Latin1AndDegreeConversions)
{
    // Upper-casing happens before the conversion: y-diaeresis and micro have upper forms outside Latin-1.
    const QString name = QString::fromLatin1("caf\xE9 \xFF\xB5").toUpper();
    // The upper forms are U+0178 and U+039C, so each becomes one question mark, while the accented
    // E stays in range as 0xC9.
    EXPECT_EQ(CsvHandler::ToLatin1(name), std::string("CAF\xC9 ??"));
    // Three UTF-8 bytes but one character, the euro sign, hence a single question mark.
    EXPECT_EQ(CsvHandler::ToLatin1(QString::fromUtf8("\xE2\x82\xAC")), "?");
    EXPECT_STREQ(CsvHandler::ToLatin1String(QString::fromLatin1("M\xFCnchen")).GetNarrow(), "M\xFCnchen");
    EXPECT_EQ(QString::fromLatin1("\xA0 x \t").trimmed(), QString("x")); // Qt trims the no-break space too

    const char* saved = setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    const std::string previous = saved ? saved : "C";
    // If this locale is not installed, the call returns null and changes nothing, and the checks
    // run under the previous one. Where it is, the C library expects a decimal comma, and both
    // 13,4 and -52.5 must still be read.
    const bool german = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_DOUBLE_EQ(CsvHandler::ToDegrees(QString("13,4")), 13.4);
    EXPECT_DOUBLE_EQ(CsvHandler::ToDegrees(QString("-52.5")), -52.5);
    // A text without a number gives 0.0, the same as a real zero; ReadDegrees tells the two apart.
    EXPECT_DOUBLE_EQ(CsvHandler::ToDegrees(QString("abc")), 0.0);
    EXPECT_DOUBLE_EQ(CsvHandler::ToDegrees(QString("  8.25xyz")), 8.25);
    // The locale is process-wide and would carry over into later tests. A failed EXPECT does not
    // leave the function, so this line is still reached.
    setlocale(LC_NUMERIC, previous.c_str());
    (void)german;
}

TEST(CsvHandler, ReadDegreesRefusesATextWithoutANumber)
{
    // The number has to come first, after optional blanks: 8.25xyz is read up to the x, while N 52
    // is refused.
    const struct {
        const char* text;
        bool read;
        double degrees;
    } cases[] = {
        {"13,4", true, 13.4}, {" -52.5 ", true, -52.5}, {"8.25xyz", true, 8.25}, {"0", true, 0.0},
        {"abc", false, 0.0},  {"", false, 0.0},         {"E13.4", false, 0.0},   {"N 52", false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double degrees = -1.0;
        EXPECT_EQ(CsvHandler::ReadDegrees(QString::fromLatin1(c.text), degrees), c.read);
        if (c.read)
            EXPECT_DOUBLE_EQ(degrees, c.degrees);
    }
}

TEST(CsvValidationRows, LineNumbersSaturateButMessagesNameTheRealLine)
{
    // Line 0x100001 (1048577) holds a row with an empty Type.
    std::string data = "header\n";
    data.append(0x100000 - 1, '\n');
    data += "DEU;;n;;;;;1;2;;1;;;\n";
    InputStreamMemory in(data);
    LogCapture log;
    uint32_t lines = 0;
    const uint32_t code = ValidateStdCsvRows(in, lines);
    EXPECT_EQ(lines, 0x100001u);
    // Column 1 with the line held at 0xFFFFF, while the counter keeps the real number.
    EXPECT_EQ(code, 0x201FFFFFu);
    EXPECT_TRUE(log.Contains("ERROR: mandatory column 'Type' in line 1048577 is missing!")) << Join(log.lines);
}

TEST(CsvValidationRows, HostileInputNeverCrashes)
{
    struct Row {
        // Rows with a NUL byte are built with an explicit length, because a std::string made from
        // the bare literal would end at that byte.
        std::string data;
        uint32_t stdCode;
        uint32_t nonStdCode;
    } rows[] = {
        {std::string("h\nDEU;1;\0;;;;;1;2;;1;;;\n", 24), 0, 0x50000000},
        {std::string("1,\0,3\n", 6), 0, 0}, // header only for the standard reader
        {"h\nDEU;1;\"unterminated;;;;;1;2;;1;;;\n", 0x10000000, 0x50000000},
        {"h\n" + std::string(2000, ';') + "\n", 0x10000000, 0x50000000},
        {"h\n" + std::string(5000, ',') + "\n", 0x10000000, 0x10000000},
        {"h\nDEU;1;n;;;;;1;2;;1;;;", 0, 0x50000000},
        {"h\n\"\"\"\"\n\"\n", 0x10000000, 0x50000000},
    };
    // The 2000 semicolons are one field to the comma reader and skipped there. The 5000 commas are
    // 5001 fields to it and one to the standard reader, wrong for both. Each validator gets its
    // own stream because reading uses it up.
    for (const Row& r : rows) {
        LogCapture log;
        uint32_t lines = 0;
        InputStreamMemory a(r.data);
        EXPECT_EQ(ValidateStdCsvRows(a, lines), r.stdCode) << r.data.substr(0, 40);
        InputStreamMemory b(r.data);
        EXPECT_EQ(ValidateNonStdCsvRows(b, lines), r.nonStdCode) << r.data.substr(0, 40);
    }
}

TEST(CsvValidationRows, OverlongLineIsAWrongRow)
{
    std::string data = "h\nDEU;1;";
    // With a shorter name this row would have the required 14 fields, so its length alone makes it
    // wrong. The valid row after it is not reached: lines stays at 2.
    data.append(CSVParser::kMaxLineLength + 100, 'x');
    data += ";;;;;1;2;;1;;;\nDEU;1;n;;;;;1;2;;1;;;\n";
    LogCapture log;
    uint32_t lines = 0;
    InputStreamMemory in(data);
    EXPECT_EQ(ValidateStdCsvRows(in, lines), 0x10000000u);
    EXPECT_EQ(lines, 2u);
}

TEST(CsvValidationRows, ReadFailureIsNotSuccess)
{
    const std::string data = "h\nDEU;1;n;;;;;1;2;;1;;;\nDEU;1;n;;;;;1;2;;1;;;\n";
    LogCapture log;
    uint32_t lines = 0;
    InputStreamMemory in(data);
    // The header and the first row take 24 bytes, so reading breaks after "DEU;1;" in the second
    // row. That stump has too few fields, yet the result has to be the read failure and not
    // 0x10000000.
    in.FailAt(30, kStreamError);
    EXPECT_EQ(ValidateStdCsvRows(in, lines), 0x30000000u);
    EXPECT_TRUE(log.Contains("Error: Validation failed! Could not read file!"));
    InputStreamMemory in2("1,2,3\n4,5,6\n");
    in2.FailAt(8, kStreamError);
    EXPECT_EQ(ValidateNonStdCsvRows(in2, lines), 0x30000000u);
}

/*
 * Checks the writers that turn a payload of "lon|lat|name" lines into a comma file or a compiler
 * file with 12 or 14 columns. Golden files fix the complete output, and tables of short payloads
 * fix which rows are kept, skipped or end the reading. The Format functions return text and set a
 * row count, while the Write functions fill an AtomicFile, which must be opened first and
 * committed before the result is read. Where the console program is configured, its own validation
 * is run on the written files too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "synctool/Writers/PoiFileWriters.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, the same as an empty file. Binary mode keeps
// CR LF as it is, so comparisons are exact.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Data(const char* name)
{
    return ReadFile(fs::path(QVF_SOURCE_DIR) / "tests/synctool_writers/data" / name);
}

// Gives a test its own temporary folder and removes it with its contents at the end. A failed
// removal is ignored.
struct Scratch {
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "poi_writers_XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST(PoiFileWriters, GoldenFilesOfTheThreeTextForms)
{
    const std::string payload = Data("payload_mixed.txt");
    Scratch s;
    struct Case {
        const char* file;
        int form; // 0 comma, 12, 14
        const char* expected;
    };
    const Case cases[] = {
        {"mixed.asc", 0, "payload_mixed.comma.expected"},
        {"mixed12.csv", 12, "payload_mixed.csv12.expected"},
        {"mixed14.csv", 14, "payload_mixed.csv14.expected"},
    };
    for (const Case& c : cases) {
        LocalFiles::AtomicFile f((s.dir / c.file).string());
        ASSERT_TRUE(f.Open());
        // The type "9002" goes into the compiler forms only, and the last argument picks 14
        // columns over 12.
        const int rows = c.form == 0 ? WriteCommaCsv(f, payload) : WriteCompilerCsv(f, payload, "9002", c.form == 14);
        ASSERT_TRUE(f.Commit());
        EXPECT_EQ(rows, 3) << c.file;
        // The writer object is still in scope here, so the content has to be in place after Commit
        // and not just after destruction.
        EXPECT_EQ(ReadFile(s.dir / c.file), Data(c.expected)) << c.file;
    }
}

TEST(PoiFileWriters, RowRules)
{
    struct Case {
        const char* name;
        std::string payload;
        std::string comma; // the comma form of the rows that are used
    };
    // Two outcomes must be kept apart. A line without '|', with an empty first field or with
    // nothing on it ends the reading, so "5|6|c" after it is lost. A line with a bad coordinate is
    // skipped and reading goes on: 181 is dropped, while -180 and 90 lie on the limits and stay.
    const Case cases[] = {
        {"third line lacks '|'", "1|2|a\n3|4|b\nno bar\n5|6|c\n", "1,2,\"a\"\n3,4,\"b\"\n"},
        {"a line beginning with '|' ends the file", "1|2|a\n|4|b\n5|6|c\n", "1,2,\"a\"\n"},
        {"an empty line ends the file", "1|2|a\n\n5|6|c\n", "1,2,\"a\"\n"},
        {"CR LF line ends", "1|2|a\r\n3|4|b\r\n", "1,2,\"a\"\n3,4,\"b\"\n"},
        {"a line of only CR ends the file", "1|2|a\r\n\r\n3|4|b\n", "1,2,\"a\"\n"},
        {"missing fields are empty", "1|2\n", "1,2,\"\"\n"},
        {"last line without a line feed", "1|2|a", "1,2,\"a\"\n"},
        {"out of range and non-numbers are skipped", "181|2|a\n1|-90.5|b\nx|2|c\n1|2e1|d\n-180|90|e\n1.|.5|f\n",
         "1,2e1,\"d\"\n-180,90,\"e\"\n1.,.5,\"f\"\n"},
        {"empty payload", "", ""},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a count of 0 must really have been set by the call.
        int rows = -1;
        EXPECT_EQ(FormatCommaCsv(c.payload, rows), c.comma) << c.name;
        // Each row ends in one line feed, so the expected text also gives the expected count.
        EXPECT_EQ(rows, static_cast<int>(std::count(c.comma.begin(), c.comma.end(), '\n'))) << c.name;
    }
}

// Coordinates as ParseDouble reads them: white space trimmed, an exponent read, conversion
// stopping at the first character that does not fit; the number's own text is written. A field
// that holds no number, or a number off the globe, drops the row.
TEST(PoiFileWriters, CoordinatesReadAsParseDoubleReadsThem)
{
    struct Case {
        const char* name;
        std::string lon, lat;
        const char* written; // "lon;lat" in the compiler file, null: the row is dropped
    };
    // Limits apply to the value, not to the text: 1.9e2 is 190 and beyond 180, 9.1e1 is 91 and
    // beyond 90. The output keeps the number's own spelling, so 1e1 stays 1e1, and what follows
    // the number is cut off. In "\xB0N" the escape ends before N because N is no hex digit; an E
    // there would be read as part of it.
    const Case cases[] = {
        {"padded", " 8.5 ", "\t49.1  ", "8.5;49.1"},
        {"exponent", "1e1", "4.91E+1", "1e1;4.91E+1"},
        {"suffix after the number", "8.5abc", "49.1\xB0N", "8.5;49.1"},
        {"an exponent letter without digits is not part of the number", "8e", "49.1e+x", "8;49.1"},
        {"a long text is read whole", "8.123456789012345", "49.0000000000001", "8.123456789012345;49.0000000000001"},
        {"sign and bare fraction", "+.5", "-1.", "+.5;-1."},
        {"no number", "abc", "49", nullptr},
        {"only blanks", "   ", "49", nullptr},
        {"a sign alone", "8", "-", nullptr},
        {"a point alone", ".", "49", nullptr},
        {"hexadecimal is no decimal: 0x10 reads as 0", "0x10", "49", "0;49"},
        {"inf and nan are no numbers", "inf", "nan", nullptr},
        {"off the globe once the exponent is read", "1.9e2", "49", nullptr},
        {"latitude beyond the pole", "8", "9.1e1", nullptr},
        {"too large for a double", "1e999", "49", nullptr},
    };
    for (const Case& c : cases) {
        int rows = -1;
        const std::string csv = FormatCompilerCsv(c.lon + "|" + c.lat + "|P\n", "9000", false, rows);
        // The header runs up to and including the first line feed and is written even when no row
        // survives, so a dropped row leaves exactly this text.
        const std::string header = csv.substr(0, csv.find('\n') + 1);
        if (c.written == nullptr) {
            EXPECT_EQ(rows, 0) << c.name;
            EXPECT_EQ(csv, header) << c.name;
        } else {
            EXPECT_EQ(rows, 1) << c.name;
            EXPECT_EQ(csv.substr(header.size()), "DEU;9000;\"P\";;;;;" + std::string(c.written) + ";;0;\n") << c.name;
        }
    }
}

TEST(PoiFileWriters, TheRowOfTheBlitzerExample)
{
    int rows = 0;
    // A semicolon separates columns in this form, so the one in the name becomes a space. The
    // comma form below keeps it inside the quotes.
    EXPECT_EQ(FormatCompilerCsv("8.5|49.1|Blitzer A;B\n", "9002", false, rows),
              "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;"
              "NationalImportance;SourceID\n"
              "DEU;9002;\"Blitzer A B\";;;;;8.5;49.1;;0;\n");
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(FormatCommaCsv("8.5|49.1|Blitzer A;B\n", rows), "8.5,49.1,\"Blitzer A;B\"\n");
    // Longitude 200 is out of range and drops its line, the fourth field "z" is cut off, and CR LF
    // becomes a plain line feed.
    EXPECT_EQ(CleanPayload("8.5|49.1|Blitzer A;B\r\n200|1|x\n1|2|y|z\n"), "8.5|49.1|Blitzer A;B\n1|2|y\n");
}

#ifdef QVF_CONSOLE_PROGRAM
// A 14-column file passes the console compiler's validation of the standard format.
TEST(PoiFileWriters, FourteenColumnFilePassesTheConsoleValidation)
{
    Scratch s;
    const fs::path file = s.dir / "Blitzer.csv";
    LocalFiles::AtomicFile f(file.string());
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(WriteCompilerCsv(f, Data("payload_mixed.txt"), "9000", true), 3);
    ASSERT_TRUE(f.Commit());
    // The output goes to a file so that the program's messages can be shown if the check below
    // fails.
    const std::string command = std::string("'") + QVF_CONSOLE_PROGRAM + "' -vs '" + file.string() + "' > '" +
                                (s.dir / "out.txt").string() + "'";
    const int status = std::system(command.c_str());
    // The exit status has a meaning only if the program ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(s.dir / "out.txt");
    EXPECT_EQ(ReadFile(s.dir / "out.txt").find("Exit code"), std::string::npos);
    // The same validation refuses the 12-column form: the check can fail.
    const fs::path twelve = s.dir / "Twelve.csv";
    LocalFiles::AtomicFile g(twelve.string());
    ASSERT_TRUE(g.Open());
    ASSERT_EQ(WriteCompilerCsv(g, Data("payload_mixed.txt"), "9000", false), 3);
    ASSERT_TRUE(g.Commit());
    const int refused =
        std::system((std::string("'") + QVF_CONSOLE_PROGRAM + "' -vs '" + twelve.string() + "' > /dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(refused));
    EXPECT_NE(WEXITSTATUS(refused), 0);
}
#endif

} // namespace

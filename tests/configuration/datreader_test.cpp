// The base reader of the TMC location-table exchange files and the country-code reader.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Global/CountryCodeReader.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/DATReader.h"
#include "tests/common/LogCapture.h"

namespace {

// Readers are locals of the test body and so are destroyed before TearDown removes their files.
// Paths are collected in Write, which lets one test use several files.
class DATReaderTest : public ::testing::Test {
protected:
    // Writes a file into the test's temporary folder and points the reader at it.
    void Write(DATReader& r, const std::string& name, const std::string& content)
    {
        // Binary mode keeps line ends as written, which the CR LF test relies on, and the
        // temporary stream is closed before the reader opens the file.
        std::ofstream(dir + name, std::ios::binary) << content;
        r.SetDirectory(MrString(dir.c_str()));
        r.SetFileName(MrString(name.c_str()));
        files.push_back(dir + name);
    }
    // Reads until ReadDataLine returns false, which happens at the end of the file and also at an
    // empty line.
    std::vector<std::vector<std::string>> ReadAll(DATReader& r)
    {
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> fields;
        while (r.ReadDataLine(fields)) {
            rows.push_back(fields);
        }
        return rows;
    }
    void TearDown() override
    {
        for (const auto& f : files) {
            std::remove(f.c_str());
        }
    }
    std::string dir = ::testing::TempDir() + "qvf_config_dat_";
    std::vector<std::string> files;
    LogCapture log;
};

TEST_F(DATReaderTest, StartsUnopenedWithAnUnsetSeparator)
{
    DATReader r;
    EXPECT_FALSE(r.IsOpen());
    // 0xFF means that no separator is known yet; after Open it is ';' in the test files below.
    EXPECT_EQ(r.GetSeparator(), 0xFF);
    EXPECT_TRUE(r.GetColumnMap().empty());
    EXPECT_TRUE(r.GetFileName().IsEmpty());
    std::vector<std::string> fields;
    EXPECT_FALSE(r.ReadDataLine(fields));
    EXPECT_FALSE(r.ReadColumnNames(1));
    // The two blanks are right: the file name between them is empty.
    EXPECT_TRUE(log.Contains("Error: File  is not open"));
    r.Close(); // closing a closed reader is harmless
}

TEST_F(DATReaderTest, TokenizeAndUnquoteFollowTheExchangeFormat)
{
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    };
    // A separator ends a field and does not start a new one at the end of the line, so "a;b;"
    // gives two fields and "a;;" gives "a" and one empty field. An empty line gives none.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a;b;c", {"a", "b", "c"}},
        {"a;;c", {"a", "", "c"}},
        {"a;b;", {"a", "b"}},
        {";a", {"", "a"}},
        {"a;;", {"a", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        DATReader::Tokenize(c.line, out);
        EXPECT_EQ(out, c.fields) << c.line;
    }
    EXPECT_EQ(DATReader::Unquote("\"Berlin\""), "Berlin");
    EXPECT_EQ(DATReader::Unquote("\"\""), "");
    // A lone quote becomes empty, just like a pair with nothing inside.
    EXPECT_EQ(DATReader::Unquote("\""), "");
    EXPECT_EQ(DATReader::Unquote("plain"), "plain");
    // Leading blanks are skipped and reading stops at the first character that is no digit; text
    // without a number gives 0.
    EXPECT_EQ(DATReader::ToWhole("  -42x"), -42);
    EXPECT_EQ(DATReader::ToWhole("x"), 0);
    EXPECT_DOUBLE_EQ(DATReader::ToReal("13.4"), 13.4);
}

TEST_F(DATReaderTest, CrLfAndLfFilesReadTheSameRows)
{
    DATReader lf, crlf;
    Write(lf, "LF.DAT", "CID;TABCD;VERSION\n58;1;5.01\n58;2;\"x\"\n");
    Write(crlf, "CRLF.DAT", "CID;TABCD;VERSION\r\n58;1;5.01\r\n58;2;\"x\"\r\n");
    // Both readers are open at once, so they must not share any state.
    for (DATReader* r : {&lf, &crlf}) {
        ASSERT_TRUE(r->Open());
        EXPECT_EQ(r->GetSeparator(), ';');
        ASSERT_TRUE(r->ReadColumnNames(3));
        EXPECT_EQ(r->FindColumn("VERSION"), 2);
    }
    const auto a = ReadAll(lf), b = ReadAll(crlf);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a, b);
    // Quotes stay in the field; removing them is a separate call to Unquote.
    EXPECT_EQ(a[1][2], "\"x\"");
    EXPECT_FALSE(lf.IsOpen()); // the end closes the file
}

TEST_F(DATReaderTest, ColumnsAreFoundByExactName)
{
    DATReader r;
    Write(r, "LOCATIONDATASETS.DAT", "TABCD;CID;DCOMMENT;VERSION;VERSIONDESCRIPTION\n");
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.ReadColumnNames(5));
    EXPECT_EQ(r.FindColumn("VERSION"), 3);
    EXPECT_EQ(r.FindColumn("CID"), 1);
    // Case counts in column names.
    EXPECT_EQ(r.FindColumn("version"), DATReader::kColumnNotFound);
    EXPECT_EQ(r.GetColumnMap().size(), 5u);
}

TEST_F(DATReaderTest, LongLinesContinueAsTheNextLine)
{
    DATReader r;
    // Lines are read in pieces of at most 255 characters, so 300 become 255 and 45, two rows in
    // all.
    const std::string longLine(300, 'x');
    const std::string exact(255, 'y');
    Write(r, "LONG.DAT", "A\n" + longLine + "\n" + exact + "\nlast\n");
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.ReadColumnNames(1));
    const auto rows = ReadAll(r);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], std::string(255, 'x'));
    EXPECT_EQ(rows[1][0], std::string(45, 'x'));
    // Reaching the limit exactly must not leave an empty piece behind, because an empty line would
    // end the data before "last".
    EXPECT_EQ(rows[2][0], exact); // a line of exactly 255 characters is one line
    EXPECT_EQ(rows[3][0], "last");
}

TEST_F(DATReaderTest, AnEmptyLineEndsTheData)
{
    DATReader r;
    Write(r, "EMPTY.DAT", "A;B\n1;2\n\n3;4\n");
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.ReadColumnNames(2));
    const auto rows = ReadAll(r);
    // The row 3;4 after the gap is never delivered, although the file holds it.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "2"}));
}

TEST_F(DATReaderTest, HeaderFailures)
{
    {
        DATReader r;
        Write(r, "BLANKHEAD.DAT", "\nA;B\n");
        ASSERT_TRUE(r.Open());
        EXPECT_FALSE(r.ReadColumnNames(1));
        EXPECT_TRUE(log.Contains("Error: Incorrect first line in File BLANKHEAD.DAT"));
        // A blank header also closes the file, so no data can be read with unknown columns.
        EXPECT_FALSE(r.IsOpen());
    }
    {
        DATReader r;
        Write(r, "SHORTHEAD.DAT", "A;B\n");
        ASSERT_TRUE(r.Open());
        // The header has 2 columns where 5 are asked for. That counts as an assertion as well as a
        // logged error, unlike the blank header above, for which only the log line is checked.
        const uint64_t before = AssertionFailureCount();
        EXPECT_FALSE(r.ReadColumnNames(5));
        EXPECT_EQ(AssertionFailureCount(), before + 1);
        EXPECT_TRUE(log.Contains("Error: Differences in TokenizeCounter 2 to tableNumber 5"));
    }
    {
        DATReader r;
        r.SetDirectory(MrString(dir.c_str()));
        r.SetFileName(MrString("MISSING.DAT"));
        EXPECT_FALSE(r.Open());
        // Only the beginning is compared, since the rest of the line is the error itself.
        EXPECT_EQ(log.StartingWith("Error: can't open File MISSING.DAT (Error : ").size(), 1u);
    }
}

TEST(CountryCodeReaderTest, ElevenUnsetColumns)
{
    CountryCodeReader r;
    EXPECT_EQ(r.GetMinimumColumns(), 11);
    // Before a header is read, each position holds the not-found value, so an unset column cannot
    // be mistaken for column 0.
    for (int i = 0; i < CountryCodeReader::kColumnCount; ++i) {
        EXPECT_EQ(r.GetColumnPosition(i), DATReader::kColumnNotFound);
    }
    EXPECT_FALSE(r.IsOpen());
}

} // namespace

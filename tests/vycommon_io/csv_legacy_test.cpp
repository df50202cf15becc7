// The legacy rules of the CSV reader (the GUI compiler's POI files).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tailor/AssertionHandler.h"
#include "VyCommon/InputStreamMemory.h"
#include "VyCommon/QVFHelper/CSVParser.h"

namespace {

struct Row {
    std::vector<std::string> fields;
    bool truncated;
};

std::vector<Row> ReadAll(const std::string& text)
{
    InputStreamMemory in(text);
    CSVParser p(&in, QLatin1Char(';'), CSVRules::Legacy);
    std::vector<Row> rows;
    while (CSVRow* r = p.ReadRow()) {
        Row row{{}, r->IsTruncated()};
        for (int i = 0; i < r->GetFieldCount(); ++i)
            row.fields.push_back(r->GetField(i).toLatin1().toStdString());
        rows.push_back(row);
    }
    return rows;
}

struct LineCase {
    std::string line;
    std::vector<std::string> fields;
};

class LegacyLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LegacyLine, Fields)
{
    const LineCase& c = GetParam();
    const std::vector<Row> rows = ReadAll(c.line);
    ASSERT_EQ(rows.size(), 1u) << c.line;
    EXPECT_EQ(rows[0].fields, c.fields) << c.line;
    EXPECT_FALSE(rows[0].truncated);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LegacyLine,
    ::testing::Values(LineCase{"a;b;c\n", {"a", "b", "c"}}, LineCase{"a;;c;\n", {"a", "", "c", ""}},
                      // not trimmed: blanks stay, a blank field is not empty
                      LineCase{" a ; ;c  \n", {" a ", " ", "c  "}}, LineCase{"\"Blitzer 50\";x\n", {"Blitzer 50", "x"}},
                      LineCase{"\"a;b\";c\n", {"a;b", "c"}},
                      // characters after the closing quote are dropped; no escaped quote
                      LineCase{"\"ab\"cd;e\n", {"ab", "e"}}, LineCase{"\"a\"\"b\";c\n", {"a", "c"}},
                      // a quote later in the field is an ordinary character
                      LineCase{"a\"b;c\n", {"a\"b", "c"}}, LineCase{"\"open;to the end\n", {"open;to the end"}},
                      // the data ends at the first CR
                      LineCase{"a;b\r\n", {"a", "b"}}, LineCase{"a;b\rc;d\n", {"a", "b"}}, LineCase{"\n", {""}},
                      LineCase{"last;line", {"last", "line"}}));

TEST(LegacyCsv, RowsOfAFile)
{
    const std::vector<Row> rows = ReadAll("h1;h2\n1;2\n\n3;4\r\n");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(rows[2].fields, (std::vector<std::string>{""}));
    EXPECT_EQ(rows[3].fields, (std::vector<std::string>{"3", "4"}));
}

TEST(LegacyCsv, LinesOverTheLimitAreMarkedNotSplit)
{
    const std::string ok(1023, 'x');
    const std::string longer(1024, 'y');
    const std::string muchLonger(5000, 'z');
    const std::vector<Row> rows = ReadAll(ok + "\n" + longer + "\n" + muchLonger + "\nnext;row\n");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FALSE(rows[0].truncated);
    EXPECT_EQ(rows[0].fields[0].size(), 1023u);
    EXPECT_TRUE(rows[1].truncated);
    EXPECT_TRUE(rows[2].truncated);
    EXPECT_FALSE(rows[3].truncated);
    EXPECT_EQ(rows[3].fields, (std::vector<std::string>{"next", "row"}));
}

TEST(LegacyCsv, FieldLimitAndIndexPastTheCountAreReported)
{
    // 512 separators: 513 fields in 512 bytes, within the line limit.
    const std::string line = "f" + std::string(511, ';') + "x;y";
    uint64_t before = AssertionFailureCount();
    std::vector<Row> rows = ReadAll(line + "\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].truncated);
    ASSERT_EQ(rows[0].fields.size(), 512u);
    EXPECT_EQ(rows[0].fields[0], "f");
    EXPECT_EQ(rows[0].fields[511], "x");
    EXPECT_EQ(AssertionFailureCount() - before, 1u);

    InputStreamMemory in("a;b\n");
    CSVParser p(&in, QLatin1Char(';'), CSVRules::Legacy);
    CSVRow* r = p.ReadRow();
    ASSERT_NE(r, nullptr);
    before = AssertionFailureCount();
    EXPECT_TRUE(r->GetField(2).isEmpty());
    EXPECT_EQ(AssertionFailureCount() - before, 1u);
    // The standard rules answer an empty text without a report.
    InputStreamMemory in2("a;b\n");
    CSVParser standard(&in2, QLatin1Char(';'));
    CSVRow* s = standard.ReadRow();
    ASSERT_NE(s, nullptr);
    before = AssertionFailureCount();
    EXPECT_TRUE(s->GetField(2).isEmpty());
    EXPECT_EQ(AssertionFailureCount(), before);
}

} // namespace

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
    // Copied from the parser's row; the legacy tests expect it to stay false even where a line is
    // split or fields are dropped.
    bool truncated;
};

// Parses the whole text under the legacy rules with ';' as separator. The fields are copied out
// before the next ReadRow, so the result does not depend on the lifetime of the parser's row.
std::vector<Row> ReadAll(const std::string& text)
{
    InputStreamMemory in(text);
    CSVParser p(&in, QLatin1Char(';'), CSVRules::Legacy);
    std::vector<Row> rows;
    while (CSVRow* r = p.ReadRow()) {
        Row row{{}, r->IsTruncated()};
        // Latin-1 turns each character back into one byte, so the expected values can be plain
        // byte strings.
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
    // Guards the access to rows[0] and also shows that nothing after a CR turns into a row of its
    // own.
    ASSERT_EQ(rows.size(), 1u) << c.line;
    EXPECT_EQ(rows[0].fields, c.fields) << c.line;
    EXPECT_FALSE(rows[0].truncated);
}

// A trailing separator yields one more, empty field, and a bare line feed yields a row with a
// single empty field. An unclosed quote runs to the end of the line, separators included. The
// final line needs no line feed.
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
    // The blank line is kept as a row, so row numbers stay in step with the lines of the file; the
    // header line is a row as well.
    EXPECT_EQ(rows[2].fields, (std::vector<std::string>{""}));
    EXPECT_EQ(rows[3].fields, (std::vector<std::string>{"3", "4"}));
}

TEST(LegacyCsv, LinesOverTheLimitContinueAsTheNextRow)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::vector<std::string>> rows;
    };
    const std::string x1023(1023, 'x');
    // A row takes at most 1023 bytes of a line. In the fourth case 1020 + ";b;" makes exactly
    // 1023, so the cut falls right after a separator: the first row ends with an empty field and
    // "c" opens the next. A line of 2100 bytes splits into 1023 + 1023 + 54. After a CR the
    // remainder of an overlong line is skipped, not continued as further rows.
    const std::vector<Case> cases = {
        {"exactly 1023 bytes", x1023 + "\nnext;row\n", {{x1023}, {"next", "row"}}},
        {"1023 bytes and CR LF", x1023 + "\r\nnext\n", {{x1023}, {"next"}}},
        {"1024 bytes", x1023 + "y\nnext\n", {{x1023}, {"y"}, {"next"}}},
        {"fields go on in the next row",
         std::string(1020, 'a') + ";b;c;d;e\n",
         {{std::string(1020, 'a'), "b", ""}, {"c", "d", "e"}}},
        {"three pieces",
         std::string(2100, 'z'),
         {{std::string(1023, 'z')}, {std::string(1023, 'z')}, {std::string(54, 'z')}}},
        {"a CR ends the data before the limit",
         std::string(10, 'c') + "\r" + std::string(2000, 'd') + "\n",
         {{std::string(10, 'c')}}},
    };
    for (const Case& c : cases) {
        const std::vector<Row> rows = ReadAll(c.text);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].fields, c.rows[i]) << c.name << " row " << i;
            EXPECT_FALSE(rows[i].truncated) << c.name;
        }
    }
}

TEST(LegacyCsv, FieldLimitAndIndexPastTheCountAreReported)
{
    // 512 separators: 513 fields in 512 bytes, within the line limit.
    const std::string line = "f" + std::string(511, ';') + "x;y";
    // The failure count keeps growing over the whole process, so only differences are compared.
    uint64_t before = AssertionFailureCount();
    std::vector<Row> rows = ReadAll(line + "\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].truncated);
    // The row stops at 512 fields: "x" lands at index 511, the last one, and "y" is dropped with
    // one reported failure.
    ASSERT_EQ(rows[0].fields.size(), 512u);
    EXPECT_EQ(rows[0].fields[0], "f");
    EXPECT_EQ(rows[0].fields[511], "x");
    EXPECT_EQ(AssertionFailureCount() - before, 1u);

    InputStreamMemory in("a;b\n");
    CSVParser p(&in, QLatin1Char(';'), CSVRules::Legacy);
    CSVRow* r = p.ReadRow();
    ASSERT_NE(r, nullptr);
    before = AssertionFailureCount();
    // Index 2 is the first one past the two fields. The legacy rules still return an empty text
    // but count a failure.
    EXPECT_TRUE(r->GetField(2).isEmpty());
    EXPECT_EQ(AssertionFailureCount() - before, 1u);
    // The standard rules answer an empty text without a report.
    InputStreamMemory in2("a;b\n");
    // Without a third argument the parser uses its standard rules.
    CSVParser standard(&in2, QLatin1Char(';'));
    CSVRow* s = standard.ReadRow();
    ASSERT_NE(s, nullptr);
    // Taken again because the legacy access above has already raised the count.
    before = AssertionFailureCount();
    EXPECT_TRUE(s->GetField(2).isEmpty());
    EXPECT_EQ(AssertionFailureCount(), before);
}

} // namespace

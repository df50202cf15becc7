/*
 * Checks how CSVParser cuts a byte stream into lines and how CSVRow splits a line into fields.
 * Most tests wrap bytes in an InputStreamMemory, one reads a real File, and each calls ReadRow and
 * compares the fields before asking for the next row. A null row means the end of the data, while
 * a blank line still gives a row, marked by IsEmptyLine. The last two tests go round the stream
 * and call SetLine and SetLineText directly, reusing one object so that text left over from an
 * earlier line would show.
 */
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "VyCommon/File.h"
#include "VyCommon/InputStreamMemory.h"
#include "VyCommon/QVFHelper/CSVParser.h"
#include "io_test_util.h"

namespace {
// Copies the fields into std::string, so whole rows compare with one EXPECT_EQ. The conversion
// yields UTF-8, hence the tests with non-ASCII fields compare QString values instead.
std::vector<std::string> Fields(const CSVRow& row)
{
    std::vector<std::string> out;
    for (int i = 0; i < row.GetFieldCount(); ++i)
        out.push_back(row.GetField(i).toStdString());
    return out;
}

// Parses only the first line of the text. The fields are copied out because the stream and the
// parser are gone when the function returns.
std::vector<std::string> ParseOne(const std::string& line, char sep = ';')
{
    InputStreamMemory in(line);
    CSVParser p(&in, QLatin1Char(sep));
    CSVRow* row = p.ReadRow();
    // An ASSERT would not compile in a function that returns a value, so the null check is an
    // EXPECT followed by an early return.
    EXPECT_NE(row, nullptr);
    if (!row)
        return {};
    EXPECT_FALSE(row->IsEmptyLine()) << line;
    return Fields(*row);
}
} // namespace

TEST(CSVRow, SeparatorAndQuotingCases)
{
    // A quoted field ends at a quote followed by the separator or the end of the line, and doubled
    // quotes inside it become one. Without such an end the field takes everything after the
    // opening quote except the last character: "a"b;c leaves a"b;c, and cutting the c gives the
    // single field a"b; with its separator. A separator at the end of a line adds an empty field.
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    } cases[] = {
        {"a;b;c", {"a", "b", "c"}},
        {"a;;c", {"a", "", "c"}},
        {"a;b;", {"a", "b", ""}},
        {";", {"", ""}},
        {"1;\"x;y\";2", {"1", "x;y", "2"}},
        {"\"he said \"\"hi\"\"\";2", {"he said \"hi\"", "2"}},
        {"\"\"x", {"\""}},
        {"a; \"q\";b", {"a", " \"q\"", "b"}}, // a blank before the quote keeps blank and quotes
        {"a; b", {"a", " b"}},
        {"\"\";x", {"", "x"}},
        {"\"a\"\"b\";c", {"a\"b", "c"}},
        {"x;\"open;never closed", {"x", "open;never close"}}, // no closing quote: rest of the line
        {"\"a\"b;c", {"a\"b;"}},                              // quote not followed by the separator
        {"\"", {""}},
        {"  lead;trail  \r\n", {"lead", "trail"}}, // the line is trimmed, fields are not
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseOne(c.line), c.fields) << c.line;
    // With a comma as the separator, the quotes protect a comma just as they protect a semicolon
    // above.
    EXPECT_EQ(ParseOne("1,\"a,b\",3", ','), (std::vector<std::string>{"1", "a,b", "3"}));
}

TEST(CSVRow, GetFieldBeyondTheCountIsEmpty)
{
    InputStreamMemory in("a;b;c\n");
    CSVParser p(&in, QLatin1Char(';'));
    CSVRow* row = p.ReadRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetFieldCount(), 3);
    // Index 5 and index -1 both lie outside 0..2 and give an empty string, so a caller may ask for
    // a column that a short row lacks.
    EXPECT_TRUE(row->GetField(5).isEmpty());
    EXPECT_TRUE(row->GetField(-1).isEmpty());
    EXPECT_TRUE(row->IsFieldBlank(5));
    EXPECT_FALSE(row->IsFieldBlank(0));
}

TEST(CSVParser, BlankLinesKeepThePreviousRow)
{
    // Four lines: two fields, blanks with CR LF, a bare line feed, and three fields that end with
    // the data.
    InputStreamMemory in("a;b\n   \r\n\nc;d;e");
    CSVParser p(&in, QLatin1Char(';'));
    CSVRow* row = p.ReadRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Fields(*row), (std::vector<std::string>{"a", "b"}));
    row = p.ReadRow();
    ASSERT_NE(row, nullptr);
    // The row is not null here but still holds "a" and "b". A caller has to ask IsEmptyLine before
    // it uses the fields, or it handles the previous row twice.
    EXPECT_TRUE(row->IsEmptyLine());
    EXPECT_EQ(row->GetFieldCount(), 2); // untouched
    row = p.ReadRow();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->IsEmptyLine());
    row = p.ReadRow(); // last line without a line break
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->IsEmptyLine());
    EXPECT_EQ(Fields(*row), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(p.ReadRow(), nullptr);
    // A further call after the end gives null again instead of starting over.
    EXPECT_EQ(p.ReadRow(), nullptr);
}

TEST(CSVParser, BytesAreLatin1AndTrimmingIsQts)
{
    // 0xE4 = a-umlaut, 0xA0 = no-break space (white space for Qt), NUL kept inside a field.
    const char bytes[] = "\xA0M\xFCnchen;x\0y;\xE4\xA0\n";
    // The explicit length keeps the NUL in the middle, where a plain C string would stop; the -1
    // leaves out the terminator of the literal.
    InputStreamMemory in(std::string(bytes, sizeof bytes - 1));
    CSVParser p(&in, QLatin1Char(';'));
    CSVRow* row = p.ReadRow();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->GetFieldCount(), 3);
    EXPECT_EQ(row->GetField(0), QString::fromUtf8("M\xC3\xBCnchen"));
    // The three characters are x, NUL and y.
    EXPECT_EQ(row->GetField(1).size(), 3);
    EXPECT_EQ(row->GetField(1)[1].unicode(), 0);
    EXPECT_EQ(row->GetField(2), QString(QChar(0xE4)));
}

TEST(CSVParser, AUtf8ByteOrderMarkIsDroppedAndTheLinesReadAsUtf8WhereAccepted)
{
    // "\xC3\xA0" is a-grave: its second byte is the Latin-1 no-break space, which must not be trimmed.
    const std::string bom = "\xEF\xBB\xBF";
    // Both lines hold multi-byte text, so the second one shows that the encoding found at the
    // start stays in force for later lines.
    const std::string data = bom + "13.4;M\xC3\xBCnchen\n1;\xE2\x82\xAC \xC3\xA0\n";
    // Without the call to AcceptUtf8Bom the three mark bytes stay in front of 13.4 as Latin-1
    // characters. The second line then ends in 0xA0, which is trimmed as a blank and leaves only
    // 0xC3 of the last letter.
    const struct {
        bool accept;
        std::vector<QString> firsts, seconds;
    } cases[] = {
        {true, {"13.4", "1"}, {QString::fromUtf8("M\xC3\xBCnchen"), QString::fromUtf8("\xE2\x82\xAC \xC3\xA0")}},
        {false,
         {QString::fromLatin1((bom + "13.4").c_str()), "1"},
         {QString::fromLatin1("M\xC3\xBCnchen"), QString::fromLatin1("\xE2\x82\xAC \xC3")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accept);
        InputStreamMemory in(data);
        CSVParser p(&in, QLatin1Char(';'));
        // Called before the first ReadRow, since the mark stands at the very start of the data.
        if (c.accept)
            p.AcceptUtf8Bom();
        for (size_t i = 0; i < c.firsts.size(); ++i) {
            CSVRow* row = p.ReadRow();
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->GetField(0), c.firsts[i]);
            EXPECT_EQ(row->GetField(1), c.seconds[i]);
        }
        EXPECT_EQ(p.IsUtf8(), c.accept);
        EXPECT_EQ(p.ReadRow(), nullptr);
    }
}

TEST(CSVParser, MoreThan512FieldsKeepTheRestInTheLastField)
{
    std::string line;
    // Writes 0; to 599; so that each field holds its own index.
    for (int i = 0; i < 600; ++i)
        line += std::to_string(i) + ";";
    InputStreamMemory in(line);
    CSVParser p(&in, QLatin1Char(';'));
    CSVRow* row = p.ReadRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetFieldCount(), CSVRow::kMaxFields);
    // Field 510 is the last one split off normally. Field 511, the last that fits, takes the
    // remaining text with its separators, from 511; to 599;.
    EXPECT_EQ(row->GetField(510).toStdString(), "510");
    EXPECT_TRUE(row->GetField(511).startsWith(QLatin1String("511;512;")));
    EXPECT_TRUE(row->GetField(511).endsWith(QLatin1String("599;")));
}

TEST(CSVParser, ReadsAFileThroughItsRing)
{
    TempDir dir;
    std::string content;
    // Each row carries its number in both fields, the second time behind a quoted separator.
    for (int i = 0; i < 3000; ++i)
        content += "row" + std::to_string(i) + ";\"v;" + std::to_string(i) + "\"\n";
    dir.Write("rows-3000.csv", content);
    File f(MrString(dir.Path("rows-3000.csv").c_str()), File::kGenericRead, File::kShareRead, File::kOpenExisting,
           File::kAttributeNormal);
    ASSERT_EQ(f.Open(), kStreamOk);
    CSVParser p(&f, QLatin1Char(';'));
    int n = 0;
    while (CSVRow* row = p.ReadRow()) {
        ASSERT_EQ(row->GetFieldCount(), 2);
        // n counts the rows and also predicts the text, so a line lost, repeated or cut between
        // two reads fails at its own row.
        ASSERT_EQ(row->GetField(1).toStdString(), "v;" + std::to_string(n));
        ++n;
    }
    EXPECT_EQ(n, 3000);
}

TEST(CSVParser, ReadErrorEndsTheData)
{
    InputStreamMemory in("a;b\nc;d\n");
    // Five bytes get through, a;b with its line feed and then c, before the stream reports the
    // error.
    in.FailAt(5, kStreamError);
    CSVParser p(&in, QLatin1Char(';'));
    ASSERT_NE(p.ReadRow(), nullptr);
    CSVRow* row = p.ReadRow(); // "c" arrived before the failure
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Fields(*row), (std::vector<std::string>{"c"}));
    // ReadRow answers a read error with null, the same as the normal end, so its result alone does
    // not tell the two apart.
    EXPECT_EQ(p.ReadRow(), nullptr);
}

TEST(CSVRow, RowsSplitOneAfterTheOtherKeepNoTextOfTheRowBefore)
{
    // One row object splits every line; fields longer, shorter, empty, quoted and missing
    // after each other, and a copy taken from an earlier row keeps its text.
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    } cases[] = {
        {"a long first field;second;third", {"a long first field", "second", "third"}},
        {"xy;;z", {"xy", "", "z"}},
        {"\"q;q\";b\"\"b;", {"q;q", "b\"\"b", ""}},
        {"only", {"only"}},
        {";;;;", {"", "", "", "", ""}},
        {"\"", {""}},
        {"1234567890123456789012345;w", {"1234567890123456789012345", "w"}},
    };
    CSVRow row;
    row.SetLine(QStringLiteral("kept;copy"), false, QLatin1Char(';'));
    // QString copies share their data until one of them changes. The check after the loop proves
    // that refilling the row does not write into text that a caller still holds.
    const QString kept = row.GetField(0);
    for (const Case& c : cases) {
        row.SetLine(QString::fromLatin1(c.line), false, QLatin1Char(';'));
        EXPECT_EQ(Fields(row), c.fields) << c.line;
    }
    EXPECT_EQ(kept.toStdString(), "kept");
    // An empty field is an empty string, not a null one; a lone quote gives a null field.
    row.SetLine(QStringLiteral("a;;c;"), false, QLatin1Char(';'));
    // Field 1 lies between two separators and field 3 follows the last one; both count as present
    // but empty.
    EXPECT_FALSE(row.GetField(1).isNull());
    EXPECT_FALSE(row.GetField(3).isNull());
    row.SetLine(QStringLiteral("\""), false, QLatin1Char(';'));
    // The table above cannot show this difference, because toStdString turns a null and an empty
    // QString into the same empty string.
    EXPECT_TRUE(row.GetField(0).isNull());
}

TEST(CSVParser, LineTextIsTrimmedLatin1WhateverTheLineBefore)
{
    // One string takes line after line; blanks of every kind go at both ends, not inside.
    struct Case {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"  a;b \r\n", u"a;b"},
        {"\t\v\f x y \xA0", u"x y"},
        {"\xA0\x85z", u"z"},
        {"caf\xE9;\xFF", u"caf\u00E9;\u00FF"},
        {" \r\n", u""},
        {"", u""},
        {"a much longer line than the ones before;1;2;3", u"a much longer line than the ones before;1;2;3"},
        {"q", u"q"},
    };
    QString text;
    // The length 6 covers the blank and the line feed, which are trimmed away.
    CSVParser::SetLineText(text, "kept \n", 6);
    const QString kept = text;
    for (const Case& c : cases) {
        // The target still holds the previous line, so a short text after a long one, such as q in
        // the last case, would reveal leftover characters.
        CSVParser::SetLineText(text, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(text.toStdU16String(), c.text) << c.bytes;
        // LineText returns a new string and has to agree with the variant that refills an existing
        // one.
        EXPECT_EQ(CSVParser::LineText(c.bytes.data(), c.bytes.size()).toStdU16String(), c.text) << c.bytes;
    }
    EXPECT_EQ(kept.toStdU16String(), u"kept");
}

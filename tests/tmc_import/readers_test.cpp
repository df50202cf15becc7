// The five readers of the location-table exchange files on small files written by the tests.

#include <gtest/gtest.h>

#include <functional>

#include "Import/TmcFI/DATReader/LocationTableReaders.h"
#include "TmcTestSupport.h"

namespace {

using namespace tmctest;

// Runs the location-table readers over small semicolon-separated tables and checks the entries,
// log messages and assertions that come out. The tests write their tables into folder, point a
// reader at directory and file name, then call Open, ReadHeader and ReadLine in that order until
// ReadLine returns false; NameIdReader does the whole pass in ReadFile and is then asked by id.
// Columns are found by their header names, so the header has to be read before the rows. The
// shared log and Asserts objects record what a reader reports, and table-driven tests clear the
// log or open a nested Asserts for each case so that one case's reports don't count for the next.
class ReadersTest : public TmcDbTest {
protected:
    template <class Reader> void Point(Reader& r, const std::string& file)
    {
        r.SetDirectory(MrString(folder.Path().c_str()));
        r.SetFileName(MrString(file.c_str()));
    }
    // Whether the reader takes the header of the file (and, with Entry, its first row).
    template <class Reader> bool TakesHeader(const std::string& file, uint8_t minimum = 0)
    {
        Reader r;
        Point(r, file);
        // Zero leaves the reader's own minimum in place. As this is a plain if, the call is
        // compiled for every Reader given, so each of them needs SetMinimumColumns even when no
        // minimum is passed.
        if (minimum != 0)
            r.SetMinimumColumns(minimum);
        return r.Open() && r.ReadHeader();
    }
    // The rows a reader takes of the file, and what it says it refused ("N: FIRST").
    struct Taken {
        // Counts only the rows ReadLine delivered; refused ones appear in the text below alone.
        int rows = 0;
        std::string refused;
    };
    // A refused row doesn't end the loop, because ReadLine goes on to the next row that it can
    // take; false means there are no more. If Open or ReadHeader fails, rows stays 0 and the
    // refusal text is still filled in.
    template <class Reader, class Entry> Taken TakeAll(const std::string& file)
    {
        Reader r;
        Point(r, file);
        Taken t;
        Entry e;
        if (r.Open() && r.ReadHeader())
            while (r.ReadLine(e))
                ++t.rows;
        t.refused = std::to_string(r.RefusedRows()) + ": " + r.FirstRefused();
        return t;
    }
    // Returns an empty vector when the file can't be opened or its header is not accepted, so
    // callers assert the size before they index. One entry object serves all rows, which means a
    // field that a reader failed to reset would show up in the following row.
    std::vector<LocationPointsReader::LocationPointEntry> Points(const std::string& content)
    {
        folder.Write("POINTS.DAT", content);
        LocationPointsReader r;
        Point(r, "POINTS.DAT");
        std::vector<LocationPointsReader::LocationPointEntry> rows;
        if (!r.Open() || !r.ReadHeader())
            return rows;
        LocationPointsReader::LocationPointEntry e;
        while (r.ReadLine(e))
            rows.push_back(e);
        return rows;
    }

    TableFolder folder{"readers"};
    AllLog log;
    Asserts asserts;
};

// Germany's TMC country id is 58 (RDS country code 13); 999 is the USA (code 1).
TEST_F(ReadersTest, OffsetRowsWithEitherLineEndAndAnyColumnOrder)
{
    // The second row holds the awkward values: a quoted number, a zero offset, and \" 6x\", whose
    // leading blank and trailing letter must still give 6.
    const std::vector<Row> rows = {
        {{"CID", "58"}, {"TABCD", "1"}, {"LCD", "1001"}, {"NEG_OFF_LCD", "1000"}, {"POS_OFF_LCD", "1002"}},
        {{"CID", "999"}, {"TABCD", "\"7\""}, {"LCD", "5"}, {"NEG_OFF_LCD", "0"}, {"POS_OFF_LCD", " 6x"}}};
    // EXTRA is a column the reader doesn't use and CID is no longer first, so a reader going by
    // position would pick up wrong values here.
    const std::vector<std::string> reordered = {"POS_OFF_LCD", "EXTRA", "LCD", "CID", "NEG_OFF_LCD", "TABCD"};
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"LF", Table(kOffsetsColumns, rows)},
        {"CR LF", Table(kOffsetsColumns, rows, "\r\n")},
        {"columns by name", Table(reordered, rows)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("POFFSETS.DAT", c.content);
        OffsetLocationIdReader r;
        Point(r, "POFFSETS.DAT");
        ASSERT_TRUE(r.Open());
        ASSERT_TRUE(r.ReadHeader());
        OffsetLocationIdReader::LocationEntry e;
        ASSERT_TRUE(r.ReadLine(e));
        EXPECT_EQ(e.m_countryCode, 13);
        EXPECT_EQ(e.m_locationTableNumber, 1);
        EXPECT_EQ(e.m_locationCode, 1001u);
        EXPECT_EQ(e.m_negativeOffsetLocationCode, 1000u);
        EXPECT_EQ(e.m_positiveOffsetLocationCode, 1002u);
        // The same entry is filled again, so these checks also show that the values of the first
        // row were replaced.
        ASSERT_TRUE(r.ReadLine(e));
        EXPECT_EQ(e.m_countryCode, 1);
        EXPECT_EQ(e.m_locationTableNumber, 7); // quotes removed before the number is read
        EXPECT_EQ(e.m_positiveOffsetLocationCode, 6u);
        EXPECT_FALSE(r.ReadLine(e));
        // Reaching the end of the file closes it: no Close is called here, yet the reader is no
        // longer open.
        EXPECT_FALSE(r.IsOpen());
    }
    EXPECT_EQ(asserts.Count(), 0u);
}

TEST_F(ReadersTest, VersionColumnFoundWhereverItStands)
{
    folder.Write(
        "LOCATIONDATASETS.DAT", kDataSetsColumns,
        {{{"CID", "58"}, {"TABCD", "1"}, {"DCOMMENT", "x"}, {"VERSION", "\"5.01\""}, {"VERSIONDESCRIPTION", "y"}}});
    VersionReader r;
    Point(r, "LOCATIONDATASETS.DAT");
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.ReadHeader());
    // The index counts from zero: CID is 0, TABCD 1, DCOMMENT 2 and VERSION 3.
    EXPECT_EQ(r.FindColumn("VERSION"), 3);
    VersionReader::LocationDataSetEntry e;
    ASSERT_TRUE(r.ReadLine(e));
    EXPECT_EQ(e.m_countryCode, 13);
    EXPECT_EQ(e.m_locationTableNumber, 1);
    // The version stays text, with its quotes removed.
    EXPECT_EQ(e.m_version, "5.01");
}

// A short row is refused, and the reading goes on: the row after it is taken.
TEST_F(ReadersTest, RowsWithTooFewFieldsAreRefused)
{
    std::string points25 = Table(kPointsColumns, {});
    // Three fields plus 22 separators make 25 fields, one fewer than the 26 columns of the header;
    // the x fills the last of them.
    points25 += "58;1;1001" + std::string(22, ';') + "x\n"; // 25 fields
    // A complete row after the bad one, which must still be delivered.
    points25 += Line(kPointsColumns, {{"CID", "58"}, {"TABCD", "1"}, {"LCD", "1002"}}) + "\n";
    // The header has seven columns. The first row stops after B with five fields, just before
    // NEG_OFF_LCD, while the second has all seven.
    std::string wideHeader = "CID;TABCD;LCD;A;B;NEG_OFF_LCD;POS_OFF_LCD\n58;1;1001;0;0\n58;1;1002;0;0;0;0\n";
    const struct {
        const char* what;
        std::function<Taken(const std::string&)> read;
        std::string file, content, message;
        // Class name and position from which the reader raises its assertion. They have to follow
        // the reader's source when code moves there; an empty source with 0 stands for a refusal
        // that is logged without an assertion, as with VersionReader, whose bad row has six fields
        // against five columns.
        std::string source;
        int line;
    } cases[] = {
        {"POINTS.DAT row of 25 fields",
         [&](const std::string& f) { return TakeAll<LocationPointsReader, LocationPointsReader::LocationPointEntry>(f); },
         "POINTS.DAT", points25, "Error: Differences in TokenizeCounter 25 to m_columnCounter 26",
         "LocationPointsReader", 172},
        {"LOCATIONDATASETS.DAT row of 6 fields",
         [&](const std::string& f) { return TakeAll<VersionReader, VersionReader::LocationDataSetEntry>(f); },
         "LOCATIONDATASETS.DAT", Table(kDataSetsColumns, {}) + "58;1;c;5.0;d;e\n58;1;c;5.0;d\n",
         "Error: Differences in TokenizeCounter 6 to COLUMN_COUNTER 5", "", 0},
        {"a row that ends before a used column",
         [&](const std::string& f) {
             return TakeAll<OffsetLocationIdReader, OffsetLocationIdReader::LocationEntry>(f);
         },
         "POFFSETS.DAT", wideHeader, "Error: Differences in TokenizeCounter 5 to COLUMN_COUNTER 7",
         "OffsetLocationIdReader", 105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        folder.Write(c.file, c.content);
        // Created per case, so its count covers this one read and not the assertions of earlier
        // cases.
        Asserts here;
        const Taken taken = c.read(c.file);
        EXPECT_EQ(taken.rows, 1);
        EXPECT_EQ(taken.refused, "1: line 2 of " + folder.Path() + c.file);
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_TRUE(log.Contains("Error: row of File " + c.file + " line 2 refused"));
        if (c.line != 0) {
            EXPECT_EQ(here.Count(), 1u);
            EXPECT_EQ(Asserts::Last(), Asserts::Text(c.source, c.line));
        } else {
            EXPECT_EQ(here.Count(), 0u);
        }
    }
}

TEST_F(ReadersTest, PointCoordinatesAndFields)
{
    // Whole numbers are hundred-thousandths of a degree: 500 / 100000 = 0.005 and -1234567 /
    // 100000 = -12.34567. A value with a decimal point is already in degrees, and so are the small
    // whole numbers 100 and -100. Quotes don't change the reading.
    const struct {
        const char* x;
        double degrees;
    } cases[] = {
        {"500", 0.005},   {"13.4", 13.4},          {"100", 100.0},
        {"-100", -100.0}, {"-1234567", -12.34567}, {"\"1340000\"", 13.4},
    };
    std::vector<Row> rows;
    for (const auto& c : cases)
        rows.push_back({{"CID", "58"}, {"TABCD", "1"}, {"LCD", "1001"}, {"XCOORD", c.x}, {"YCOORD", "5210000"}});
    // The last row has no coordinates and serves the field checks. TABCD and STCD exceed 255 on
    // purpose, to show what is left of them in the entry.
    rows.push_back({{"CID", "58"},
                    {"TABCD", "257"},
                    {"LCD", "7"},
                    {"SEG_LCD", "500"},
                    {"ROA_LCD", "400"},
                    {"N1ID", "11"},
                    {"N2ID", "12"},
                    {"CLASS", "\"P\""},
                    {"TCD", "1"},
                    {"STCD", "263"}});
    const auto read = Points(Table(kPointsColumns, rows));
    // The extra one is the field row. Stopping here on a wrong size keeps the indexing below and
    // read.back() within the vector.
    ASSERT_EQ(read.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].x);
        EXPECT_DOUBLE_EQ(read[i].m_longitude, cases[i].degrees);
        // Every coordinate row has YCOORD 5210000, and 5210000 / 100000 = 52.1.
        EXPECT_DOUBLE_EQ(read[i].m_latitude, 52.1);
    }
    const auto& p = read.back();
    EXPECT_EQ(p.m_locationTableNumber, 1); // 257 keeps its low 8 bits
    EXPECT_EQ(p.m_locationCode, 7u);
    EXPECT_EQ(p.m_segmentLocationCode, 500u);
    EXPECT_EQ(p.m_roadLocationCode, 400u);
    EXPECT_EQ(p.m_firstNameId, 11u);
    EXPECT_EQ(p.m_secondNameId, 12u);
    EXPECT_EQ(p.m_class, 'P');
    EXPECT_EQ(p.m_type, 1);
    // STCD is cut to its low 8 bits like the table number: 263 - 256 = 7.
    EXPECT_EQ(p.m_subtype, 7);
    EXPECT_EQ(read[0].m_class, '\0'); // an empty CLASS
}

TEST_F(ReadersTest, UnknownCountryIdGivesCountryCodeZero)
{
    const auto read = Points(Table(kPointsColumns, {{{"CID", "58"}, {"LCD", "1"}}, {{"CID", "4711"}, {"LCD", "2"}}}));
    // A row with an unknown country is reported but not refused, so both rows arrive.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].m_countryCode, 13);
    // Not the 13 of the row before: a row of no known country belongs to no country.
    EXPECT_EQ(read[1].m_countryCode, 0);
    EXPECT_TRUE(log.Contains("Error: unknown CountryCode 4711 in DbCountryCode"));
    // The second data row is the third line of the file, as the header counts too.
    EXPECT_TRUE(log.Contains("Error: row of File POINTS.DAT line 3 has country code 0"));
    // The known country raises nothing; the single assertion belongs to 4711.
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("LocationPointsReader", 194));
}

TEST_F(ReadersTest, MissingColumnsFailTheHeader)
{
    const struct {
        const char* what;
        // Only stored here and run in the loop, after T.DAT has been written.
        std::function<bool()> header;
        const char* source;
        int line; // 0: no assertion
        // Whether the reader itself logs the missing columns. NameIdReader returns false silently
        // and leaves the report to its caller.
        bool message;
    } cases[] = {
        {"offsets", [&] { return TakesHeader<OffsetLocationIdReader>("T.DAT"); }, "OffsetLocationIdReader", 195, true},
        {"points", [&] { return TakesHeader<LocationPointsReader>("T.DAT"); }, "LocationPointsReader", 125, true},
        {"linear references", [&] { return TakesHeader<LinearReferenceReader>("T.DAT", 5); }, "LinearReferenceReader",
         119, true},
        {"version", [&] { return TakesHeader<VersionReader>("T.DAT"); }, "VersionReader", 0, true},
        {"names: the caller reports", [&] { return TakesHeader<NameIdReader>("T.DAT"); }, "NameIdReader", 0, false},
    };
    // 26 columns, none of them a used one.
    std::string header;
    // Builds C0;C1;...;C25. That is well above the minimum of 5 set for LinearReferenceReader, so
    // its header fails for the missing names and not for its width.
    for (int i = 0; i < 26; ++i)
        header += (i ? ";C" : "C") + std::to_string(i);
    folder.Write("T.DAT", header + "\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        Asserts here;
        EXPECT_FALSE(c.header());
        // Compares both ways: for NameIdReader the message must be absent.
        EXPECT_EQ(log.Contains("Error: not all tables of File T.DAT are initialized"), c.message);
        EXPECT_EQ(here.Count(), c.line ? 1u : 0u);
        if (c.line) {
            EXPECT_EQ(Asserts::Last(), Asserts::Text(c.source, c.line));
        }
    }
}

TEST_F(ReadersTest, NamesWithQuotesAndRepeatedIds)
{
    folder.Write("NAMES.DAT", kNamesColumns,
                 {{{"CID", "58"}, {"NID", "1"}, {"NAME", "\"Kreuz Nord\""}},
                  {{"CID", "58"}, {"NID", "2"}, {"NAME", "\"\""}},
                  {{"CID", "58"}, {"NID", "3"}, {"NAME", "Alt"}},
                  {{"CID", "58"}, {"NID", "3"}, {"NAME", "Neu"}}});
    NameIdReader r;
    Point(r, "NAMES.DAT");
    // ReadFile opens the file, reads header and rows and closes it again, so no other call is
    // needed before FindName.
    ASSERT_TRUE(r.ReadFile());
    EXPECT_FALSE(r.IsOpen());
    ASSERT_NE(r.FindName(1), nullptr);
    EXPECT_EQ(*r.FindName(1), "Kreuz Nord");
    ASSERT_NE(r.FindName(2), nullptr);
    // A name that is empty in the file is still found, as an empty string; only an id that never
    // occurred gives a null pointer, as 4 does below.
    EXPECT_EQ(*r.FindName(2), "");
    ASSERT_NE(r.FindName(3), nullptr);
    // When an id repeats, the later row replaces the earlier one: 3 first means Alt and ends as
    // Neu. That is why four rows leave three names.
    EXPECT_EQ(*r.FindName(3), "Neu");
    EXPECT_EQ(r.FindName(4), nullptr);
    EXPECT_EQ(r.GetNameCount(), 3u);
    r.ClearNames();
    EXPECT_EQ(r.FindName(1), nullptr);
}

TEST_F(ReadersTest, FileNamesAreFoundWhateverTheirCase)
{
    const std::string rows = Table(kNamesColumns, {{{"CID", "58"}, {"NID", "1"}, {"NAME", "A"}}});
    // An exact match wins even if another spelling lies beside it, and a single file in another
    // case is accepted. Two candidates without an exact match are refused rather than picked by
    // chance, and the message names them in sorted order, not in the order they were written. The
    // cases need a file system that tells letter case apart, since otherwise both spellings would
    // be one file.
    const struct {
        const char* what;
        std::vector<std::string> files;
        bool opens;
        std::string error;
    } cases[] = {
        {"as written", {"NAMES.DAT", "names.dat"}, true, ""},
        {"another case", {"Names.Dat"}, true, ""},
        {"two in other cases",
         {"names.dat", "Names.dat"},
         false,
         "Error: can't open File NAMES.DAT: the files Names.dat and names.dat of folder " + folder.Path() +
             " differ only in case"},
        {"none", {"NAMES.TXT"}, false, "Error: can't open File NAMES.DAT (Error : 2) "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Files of the previous case would otherwise take part in the search. remove_all deletes
        // the folder itself as well, so it has to be created again before writing.
        std::filesystem::remove_all(folder.Path());
        std::filesystem::create_directories(folder.Path());
        for (const std::string& f : c.files)
            folder.Write(f, rows);
        log.Clear();
        NameIdReader r;
        Point(r, "NAMES.DAT");
        EXPECT_EQ(r.ReadFile(), c.opens);
        if (c.opens)
            EXPECT_NE(r.FindName(1), nullptr);
        else
            EXPECT_TRUE(log.Contains(c.error));
    }
}

TEST_F(ReadersTest, LinearReferencesOfRoadsAndSegments)
{
    folder.Write("ROADS.DAT", kRoadsColumns,
                 {{{"CID", "58"},
                   {"TABCD", "1"},
                   {"LCD", "400"},
                   {"CLASS", "L"},
                   {"TCD", "1"},
                   {"STCD", "1"},
                   {"ROADNUMBER", "\"A1\""},
                   {"RNID", "9"},
                   {"N1ID", "1"},
                   {"N2ID", "2"}}});
    folder.Write("SEGMENTS.DAT", kSegmentsColumns,
                 {{{"CID", "58"}, {"TABCD", "1"}, {"LCD", "500"}, {"CLASS", "L"}, {"TCD", "2"}}});
    // One reader and one entry go through both files, which shows that a reader can be pointed at
    // another file after Close.
    LinearReferenceReader r;
    r.SetDirectory(MrString(folder.Path().c_str()));
    LinearReferenceReader::LinearReferenceEntry e;
    // ROADS.DAT comes last because the checks after the loop look at the entry it leaves in e. The
    // minimum differs by file: 11 columns for segments, 12 for roads.
    for (const auto& [file, minimum, code] :
         std::vector<std::tuple<const char*, int, uint32_t>>{{"SEGMENTS.DAT", 11, 500}, {"ROADS.DAT", 12, 400}}) {
        SCOPED_TRACE(file);
        r.SetFileName(MrString(file));
        // Set before ReadHeader, which compares the header's column count with it.
        r.SetMinimumColumns(uint8_t(minimum));
        ASSERT_TRUE(r.Open());
        ASSERT_TRUE(r.ReadHeader());
        ASSERT_TRUE(r.ReadLine(e));
        EXPECT_EQ(e.m_locationCode, code);
        // The failed read must leave the entry as it was, since the road's values are checked
        // after the loop.
        EXPECT_FALSE(r.ReadLine(e));
        r.Close();
    }
    EXPECT_EQ(e.m_roadNumber, "A1");
    EXPECT_EQ(e.m_roadNameId, 9u);
    EXPECT_EQ(e.m_firstNameId, 1u);
    EXPECT_EQ(e.m_secondNameId, 2u);
    EXPECT_EQ(e.m_class, 'L');
    EXPECT_EQ(e.m_type, 1);
    EXPECT_EQ(e.m_subtype, 1);
    EXPECT_EQ(e.m_countryCode, 13);
    // ROADS.DAT needs its twelve columns: with SEGMENTS.DAT's eleven the header fails.
    r.SetFileName(MrString("SEGMENTS.DAT"));
    // Eleven columns against a minimum of twelve: Open succeeds and the header is where it fails.
    r.SetMinimumColumns(12);
    ASSERT_TRUE(r.Open());
    EXPECT_FALSE(r.ReadHeader());
    EXPECT_TRUE(log.Contains("Error: Differences in TokenizeCounter 11 to tableNumber 12"));
}

} // namespace

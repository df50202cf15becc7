/*
 * Checks the path of the country table from the CSV file to the cluster database.
 * CountryCodeFileTest drives CountryCodeReader alone: it writes a file, opens it, reads the header
 * and collects records until ReadRecord returns false. GuiGlobalHandlerTest runs the GlobalHandler
 * on such a file and reads the DbCountryCode records back. The header decides which column feeds
 * which field, so it must be read before the first row, and a row that cannot be split ends the
 * table.
 */
#include <gtest/gtest.h>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "Global/CountryCodeReader.h"
#include "QVFCreatorApp/Configuration/ClusterDbConfig.h"
#include "QVFCreatorApp/Global/GlobalHandler.h"
#include "Tailor/AssertionHandler.h"
#include "tests/common/LogCapture.h"
#include "tests/guiapp_core/GuiClusterDb.h"

namespace {

using guitest::WriteWhole;

// Columns in another order than the reader's table; the last line has no line feed.
const char* const kReordered =
    "ISO3;CC;TMC_CCD;NAME;ICC_TO;OFFICIAL_NAME;ISO2;TMC_LTN;licensePlate;ICC_FROM;TMC_CID\r\n"
    "DEU;49;D;Germany;49;Federal Republic of Germany;DE;1;D;49;58\r\n"
    "AUT;43;a;Austria;43;Republic of Austria;AT;300;A;43;1\r\n"
    "CHE;41;4;Switzerland;41;Swiss Confederation;CH;9;CH;41;257";

// Holds one expected row in plain types, so the table in the test can be written as literals and
// compared field by field.
struct Expected {
    uint32_t cc;
    const char* name;
    const char* official;
    const char* iso2;
    const char* iso3;
    const char* plate;
    uint8_t cid, ccd, ltn, from, to;
};

class CountryCodeFileTest : public guitest::TempFolderTest {
protected:
    // Writes the text as the country file, replacing one from an earlier call, and returns the
    // rows read before ReadRecord first gives false. The result of ReadHeader goes to headerOk if
    // the caller passes a pointer.
    std::vector<CountryCodeRecord> ReadAll(const std::string& text, bool* headerOk = nullptr)
    {
        WriteWhole(m_dir / "CountryCode.csv", text);
        CountryCodeReader r;
        r.SetDirectory(MrString::FromUtf8(m_dir.string() + "/"));
        r.SetFileName(MrString("CountryCode.csv"));
        std::vector<CountryCodeRecord> out;
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // a vector.
        EXPECT_TRUE(r.Open());
        const bool ok = r.ReadHeader();
        if (headerOk)
            *headerOk = ok;
        CountryCodeRecord rec;
        // Rows are read only after a good header, because without it the columns are not assigned
        // to fields.
        while (ok && r.ReadRecord(rec))
            out.push_back(rec);
        return out;
    }
};

TEST_F(CountryCodeFileTest, ColumnsAreFoundByNameInAnyOrder)
{
    const std::vector<CountryCodeRecord> rows = ReadAll(kReordered);
    const Expected expected[] = {
        // TMC_CCD is hexadecimal (D = 13, a = 10); TMC_LTN 300 keeps its low 8 bits (44);
        // TMC_CID 257 gives 1.
        {49, "Germany", "Federal Republic of Germany", "DE", "DEU", "D", 58, 13, 1, 49, 49},
        {43, "Austria", "Republic of Austria", "AT", "AUT", "A", 1, 10, 44, 43, 43},
        {41, "Switzerland", "Swiss Confederation", "CH", "CHE", "CH", 1, 4, 9, 41, 41},
    };
    // The loop below indexes three rows, so a wrong count has to stop the test first.
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const CountryCodeRecord& r = rows[i];
        const Expected& e = expected[i];
        EXPECT_EQ(r.m_countryCode, e.cc);
        EXPECT_EQ(r.m_name.ToLatin1(), e.name);
        EXPECT_EQ(r.m_officialName.ToLatin1(), e.official);
        EXPECT_EQ(r.m_iso2.ToLatin1(), e.iso2);
        // The CR of CR LF is not part of the last field (ISO3 is first here, TMC_CID last).
        EXPECT_EQ(r.m_iso3.ToLatin1(), e.iso3);
        EXPECT_EQ(r.m_licensePlate.ToLatin1(), e.plate);
        EXPECT_EQ(r.m_tmcCountryId, e.cid) << i;
        EXPECT_EQ(r.m_tmcCountryCode, e.ccd) << i;
        EXPECT_EQ(r.m_locationTableNumber, e.ltn) << i;
        EXPECT_EQ(r.m_internalCodeFrom, e.from);
        EXPECT_EQ(r.m_internalCodeTo, e.to);
    }
}

TEST_F(CountryCodeFileTest, LastFieldWithoutCarriageReturn)
{
    // ICC_TO is the last column here, so its value is followed directly by the carriage return.
    // The line feed at the end of the text must not add a second, empty row.
    const std::vector<CountryCodeRecord> rows =
        ReadAll("CC;NAME;OFFICIAL_NAME;ISO2;ISO3;licensePlate;TMC_CID;TMC_CCD;TMC_LTN;ICC_FROM;ICC_TO\r\n"
                "33;France;French Republic;FR;FRA;F;1;f;32;33;33\r\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].m_internalCodeTo, 33); // "33", not "33\r"
    EXPECT_EQ(rows[0].m_tmcCountryCode, 15);
}

TEST_F(CountryCodeFileTest, MissingOrExtraColumns)
{
    LogCapture log;
    bool ok = true;
    // A column renamed: one of the eleven is not found.
    ReadAll("CC;NAME;OFFICIAL_NAME;ISO2;ISO_3;licensePlate;TMC_CID;TMC_CCD;TMC_LTN;ICC_FROM;ICC_TO\n"
            "49;Germany;x;DE;DEU;D;58;D;1;49;49\n",
            &ok);
    // The file has eleven columns, but ISO_3 is not the name the reader looks for. The header is
    // matched by name and not by the number of columns.
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.Contains("Error: not all tables of File CountryCode.csv are initialized"));

    // A twelfth column: every row has 12 fields and the first already fails.
    log.Clear();
    const uint64_t before = AssertionFailureCount();
    const std::vector<CountryCodeRecord> rows =
        ReadAll("CC;NAME;OFFICIAL_NAME;ISO2;ISO3;licensePlate;TMC_CID;TMC_CCD;TMC_LTN;ICC_FROM;ICC_TO;EXTRA\n"
                "49;Germany;x;DE;DEU;D;58;D;1;49;49;e\n"
                "43;Austria;x;AT;AUT;A;1;a;1;43;43;e\n",
                &ok);
    // An extra column does not fail the header, as all eleven names are found. The mismatch shows
    // up only when a row is split into 12 fields.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(log.Contains("Error: Differences in TokenizeCounter 12 to m_columnCounter 11"));
    // One report for two bad rows: reading stops at the first, and the second is not tried.
    EXPECT_EQ(AssertionFailureCount() - before, 1u);
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'CountryCodeReader' line 192");
}

TEST_F(CountryCodeFileTest, AnEmptyLineEndsTheTable)
{
    const std::vector<CountryCodeRecord> rows =
        ReadAll("CC;NAME;OFFICIAL_NAME;ISO2;ISO3;licensePlate;TMC_CID;TMC_CCD;TMC_LTN;ICC_FROM;ICC_TO\n"
                "49;Germany;x;DE;DEU;D;58;D;1;49;49\n"
                "\n"
                "43;Austria;x;AT;AUT;A;1;a;1;43;43\n");
    // The line for Austria is well formed but stands after the empty one, so it is not reached.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].m_iso3.ToLatin1(), "DEU");
}

// ---- the GUI compiler's global step --------------------------------------------------------

class GuiGlobalHandlerTest : public guitest::ClusterDbTest {};

TEST_F(GuiGlobalHandlerTest, CountryTableFromTheFile)
{
    Write("CountryCode.csv", kReordered);
    gui::ClusterDbConfig config;
    config.SetDefaults();
    // The trailing slash is part of the folder setting, because the file name is appended directly
    // to it.
    config.m_countryCodeFolder = MrString::FromUtf8(m_dir.string() + "/");
    gui::GlobalHandler h;
    // Until a path is set, the handler points to the file in the program folder.
    EXPECT_EQ(h.GetFilePath().ToUtf8(), ProgramFolder().ToUtf8() + "CountryCode.csv");
    h.SetFilePath(MrString("CountryCode.csv")); // the folder comes from the configuration
    h.SetClusterDbConfig(&config);
    LogCapture log;
    h.Run();
    EXPECT_TRUE(log.Contains("Start GlobalHandler..."));
    EXPECT_EQ(h.GetInsertedCount(), 3);
    const std::vector<DbCountryCode> rows = All<DbCountryCode>();
    ASSERT_EQ(rows.size(), 3u);
    // Rows come back in the order of the file, so index 1 is the second line, Austria. The record
    // id is the country code itself.
    EXPECT_EQ(rows[1].m_id, 43);
    EXPECT_EQ(rows[1].m_iso3, "AUT");
    EXPECT_EQ(rows[1].m_iso2, "AT");
    EXPECT_EQ(rows[1].m_name, "Austria");
    EXPECT_EQ(rows[1].m_officialName, "Republic of Austria");
    EXPECT_EQ(rows[1].m_licensePlate, "A");
    EXPECT_EQ(rows[1].m_countryIdTMC, 1);
    EXPECT_EQ(rows[1].m_countryCodeTMC, 10);
    // The database record holds its location tables as an array. The one table number from the
    // file becomes its single element.
    ASSERT_EQ(rows[1].m_locationTableArray.size(), 1u);
    EXPECT_EQ(rows[1].m_locationTableArray[0].m_locationTableNumberTMC, 44);
    EXPECT_FALSE(rows[1].m_locationTableArray[0].m_startTMCExport);
    EXPECT_EQ(rows[1].m_internalCountryCodeFrom, 43);
    EXPECT_EQ(rows[1].m_internalCountryCodeTo, 43);
}

TEST_F(GuiGlobalHandlerTest, Failures)
{
    gui::ClusterDbConfig config;
    config.SetDefaults();
    config.m_countryCodeFolder = MrString::FromUtf8(m_dir.string() + "/");
    gui::GlobalHandler h;
    h.SetFilePath(MrString("CountryCode.csv"));
    h.SetClusterDbConfig(&config);
    LogCapture log;
    // The folder is still empty at this point. The handler returns false and logs the full path,
    // which shows that the configured folder was used.
    EXPECT_FALSE(h.Run()); // no file
    EXPECT_TRUE(log.Contains("Error: can't open File for inserting the CountryCode !"));
    EXPECT_TRUE(log.Contains("Country code file: " + m_dir.string() + "/CountryCode.csv"));
    // Only two of the eleven columns are present, so the run ends at the header and stores no
    // record.
    Write("CountryCode.csv", "CC;NAME\n49;Germany\n");
    log.Clear();
    EXPECT_FALSE(h.Run());
    EXPECT_TRUE(log.Contains("Error: can't read Header of File CountryCode.csv"));
    EXPECT_TRUE(All<DbCountryCode>().empty());

    // A line the reader cannot split ends the table: the countries after it are missing.
    std::string text = kReordered;
    // The inner search finds the end of the header, the outer one the end of the Germany row. The
    // bad line is inserted right after that, between Germany and Austria.
    const size_t second = text.find('\n', text.find('\n') + 1);
    text.insert(second + 1, "49;only two fields\n");
    Write("CountryCode.csv", text);
    log.Clear();
    // The run counts as failed although Germany was inserted, so a false result does not mean that
    // nothing was stored.
    EXPECT_FALSE(h.Run());
    EXPECT_EQ(h.GetInsertedCount(), 1);
    EXPECT_TRUE(log.Contains("ERROR: The country code file " + m_dir.string() +
                             "/CountryCode.csv could not be read after 1 countries!"));

    Write("CountryCode.csv", kReordered);
    EXPECT_TRUE(h.Run());
    // The same handler is used again after a failed run. Its count starts afresh and gives 3, not
    // the earlier 1 plus 3.
    EXPECT_EQ(h.GetInsertedCount(), 3);
}

} // namespace

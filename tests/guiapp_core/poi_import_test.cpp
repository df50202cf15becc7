/*
 * Tests the import of a POI file with twelve columns separated by semicolons into the cluster
 * database, including the clusters that POIHandler builds after reading. The fixture loads the
 * country table first, because the rows name a country by its ISO-3 code while a stored POI holds
 * the number found in that table. A test then writes a file, runs the handler and compares the
 * captured log lines and the objects read back from the database. Imports add to the database, so
 * a test with several imports has to tell old POIs from new ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "QVFCreatorApp/Configuration/ClusterDbConfig.h"
#include "QVFCreatorApp/Global/GlobalHandler.h"
#include "QVFCreatorApp/POIs/POIHandler.h"
#include "QVFCreatorApp/POIs/VestrelPOIHandler.h"
#include "Tailor/AssertionHandler.h"
#include "tests/common/LogCapture.h"
#include "tests/guiapp_core/GuiClusterDb.h"

namespace {

// Two countries are enough: DEU leads to 49 and AUT to 43, and other codes serve as unknown ones.
const char* const kCountries = "CC;NAME;OFFICIAL_NAME;ISO2;ISO3;licensePlate;TMC_CID;TMC_CCD;TMC_LTN;ICC_FROM;ICC_TO\n"
                               "49;Germany;Federal Republic of Germany;DE;DEU;D;58;D;1;49;49\n"
                               "43;Austria;Republic of Austria;AT;AUT;A;1;A;1;43;43\n";

const char* const kHeader = "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;"
                            "NationalImportance;SourceID\n";

class LegacyPOIImportTest : public guitest::ClusterDbTest {
protected:
    void SetUp() override
    {
        ClusterDbTest::SetUp();
        Write("CountryCode.csv", kCountries);
        m_config.SetDefaults();
        // The folder ends in a slash, as the file name set below is given without a path.
        m_config.m_countryCodeFolder = MrString::FromUtf8(m_dir.string() + "/");
        gui::GlobalHandler global;
        global.SetFilePath(MrString("CountryCode.csv"));
        global.SetClusterDbConfig(&m_config);
        global.Run();
        // Without the two countries the rows below would lose their country. A fatal failure in
        // SetUp keeps the test body from running on such a database.
        ASSERT_EQ(global.GetInsertedCount(), 2);
    }
    // Can be called several times in a test. It writes to the same file name each time, while POIs
    // of earlier calls stay in the database.
    void Import(const std::string& text)
    {
        const std::string path = Write("pois.csv", text);
        gui::POIHandler h;
        h.SetPOIFileName(MrString::FromUtf8(path));
        h.SetClusterDbConfig(&m_config);
        h.Run();
    }
    // The handlers get a pointer to it, so it lives in the fixture and outlasts them.
    gui::ClusterDbConfig m_config;
};

TEST_F(LegacyPOIImportTest, TwelveColumnFileWithItsCounts)
{
    std::string file = kHeader;
    file += "DEU;9001;\"Blitzer 50  \";80331;M\xFCnchen ;Hauptstra\xDF"
            "e;12a;11,5755;48,1374;089 1234  ;0;\n";                      // 1
    file += "AUT;9002;Radar;1010;Wien;Ring;1;16.3725;48.2083;;1;0\n";     // 2
    // A semicolon inside quotes does not separate, the comma is accepted as decimal point, and the
    // line may end in CR LF.
    file += "DEU;9003;\"Semi;colon\";;;;;8,5;50,1;;0;77\r\n";             // 3
    file += "DEU;9004;Eleven;;;;;8.5;50.1;;0\n";                          // 4: 11 fields
    file += "DEU;9005;Thirteen;;;;;8.5;50.1;;0;1;extra\n";                // 5: 13 fields
    file += "DEU;9006;NoImportance;;;;;8.5;50.1;;;5\n";                   // 6: empty mandatory
    file += "XYZ;9007;Unknown;;;;;8.5;50.1;;0;\n";                        // 7: unknown country
    file += "\n";                                                         // 8: one empty field
    // The name made of two blanks passes the mandatory check and is trimmed to an empty text
    // later. The type abc becomes 0, the importance 2 counts as true, and the source x counts as
    // present with the value 0.
    file += "DEU;abc;  ;;;;;8.6;50.2;;2;x\n";                             // 9: blanks are not empty
    // The row has 1126 bytes and is read in pieces of at most 1023. The first piece ends inside
    // the name and has 3 fields; the remaining 103 bytes have 10. Both are rejected and both count
    // as lines.
    file += "DEU;9010;" + std::string(1100, 'L') + ";;;;;8.5;50.1;;0;\n"; // 10, 11: two pieces
    file += ";9011;NoCountry;;;;;8.5;50.1;;0;\n";                         // 12: empty country
    LogCapture log;
    Import(file);

    const std::vector<std::string> expectedErrors = {
        "ERROR: Parameters in line 4 are missing! No POI created!",
        "ERROR: Parameters in line 5 are missing! No POI created!",
        "ERROR: Mandatory columns in line 6 are empty! No POI created!",
        "ERROR: Parameters in line 8 are missing! No POI created!",
        "ERROR: Parameters in line 10 are missing! No POI created!",
        "ERROR: Parameters in line 11 are missing! No POI created!",
        "ERROR: Mandatory columns in line 12 are empty! No POI created!",
    };
    EXPECT_EQ(log.StartingWith("ERROR: "), expectedErrors);
    EXPECT_EQ(log.StartingWith("Assertion failed in "),
              std::vector<std::string>{"Assertion failed in 'DbCountryCode' line 70"});
    EXPECT_TRUE(log.Contains("Start creating POIs ..."));
    EXPECT_EQ(log.StartingWith("Parsing Vestrel POI file ").size(), 1u);
    EXPECT_TRUE(log.Contains("12 lines processed"));
    EXPECT_TRUE(log.Contains("5 Vestrel POIs created"));
    EXPECT_TRUE(log.Contains("Creating POI Cluster ..."));
    EXPECT_TRUE(log.Contains("1 POI clusters created in country Germany."));
    EXPECT_TRUE(log.Contains("1 POI clusters created in country Austria."));

    const std::vector<DbPOI> pois = All<DbPOI>();
    ASSERT_EQ(pois.size(), 5u);
    struct Expected {
        uint16_t type;
        const char* name;
        const char* postal;
        const char* city;
        const char* street;
        const char* house;
        const char* phone;
        bool important;
        // Tells a missing source from source 0: row 1 leaves the column empty and is not present,
        // row 2 has 0 and is present.
        bool sourcePresent;
        int32_t source;
        uint8_t country;
        int32_t x, y;
    };
    // Names, cities and streets are stored in upper case and without blanks at the end, while
    // house number and telephone keep their case. x is the longitude in radians times 6371000 with
    // the fraction cut off: 8.5 degrees give 945156.88 and thus 945156.
    const Expected expected[] = {
        {9001, "BLITZER 50", "80331", "M\xDCNCHEN",
         "HAUPTSTRA\xDF"
         "E",
         "12a", "089 1234", false, false, 0, 49, 1287136, 6122884},
        {9002, "RADAR", "1010", "WIEN", "RING", "1", "", true, true, 0, 43, 1820538, 6134706},
        {9003, "SEMI;COLON", "", "", "", "", "", false, true, 77, 49, 945156, 6456379},
        {9007, "UNKNOWN", "", "", "", "", "", false, false, 0, 0, 945156, 6456379}, // no country
        {0, "", "", "", "", "", "", true, true, 0, 49, 956276, 6473732},
    };
    for (size_t i = 0; i < pois.size(); ++i) {
        const DbPOI& p = pois[i];
        const Expected& e = expected[i];
        EXPECT_EQ(p.m_type, e.type) << i;
        EXPECT_EQ(p.m_officialName, e.name) << i;
        EXPECT_EQ(p.m_postalCode, e.postal) << i;
        EXPECT_EQ(p.m_cityName, e.city) << i;
        EXPECT_EQ(p.m_streetName, e.street) << i;
        EXPECT_EQ(p.m_houseNumber, e.house) << i;
        EXPECT_EQ(p.m_telephone, e.phone) << i;
        EXPECT_EQ(p.m_nationalImportance, e.important) << i;
        EXPECT_EQ(p.m_sourceIDPresent, e.sourcePresent) << i;
        EXPECT_EQ(p.m_sourceID, e.source) << i;
        EXPECT_EQ(p.m_countryCode, e.country) << i;
        EXPECT_EQ(p.m_position.m_x, e.x) << i;
        EXPECT_EQ(p.m_position.m_y, e.y) << i;
        EXPECT_EQ(p.m_exportZone, 1) << i;
        EXPECT_FALSE(p.m_virtual);
        EXPECT_TRUE(p.m_targetPOI.isNull());
        EXPECT_TRUE(p.m_administrative.isNull());
        EXPECT_TRUE(p.m_edge.isNull());
        EXPECT_TRUE(p.m_hotelExtension.isNull());
        EXPECT_FALSE(p.m_cluster.isNull()) << i; // set by the clustering
    }
    const std::vector<DbPOICluster> clusters = All<DbPOICluster>();
    ASSERT_EQ(clusters.size(), 3u);
    // Country and number of POIs, sorted below because the order of the clusters is not part of
    // what is tested. The POI without a country gets a cluster of its own under country 0, and the
    // three of Germany are rows 1, 3 and 9.
    std::vector<std::pair<int, size_t>> byCountry;
    for (const DbPOICluster& c : clusters) {
        byCountry.emplace_back(c.m_countryCode, c.m_poiList.size());
        EXPECT_EQ(c.m_exportZone, 1);
    }
    std::sort(byCountry.begin(), byCountry.end());
    EXPECT_EQ(byCountry, (std::vector<std::pair<int, size_t>>{{0, 1}, {43, 1}, {49, 3}}));
    ProDatabase& db = ProDatabase::Cluster();
    // The import has to leave these indexes behind along with the objects.
    EXPECT_TRUE(db.HasIndex("DbPOI", "m_exportZone"));
    EXPECT_TRUE(db.HasIndex("DbPOICluster", "m_rect"));
    EXPECT_TRUE(db.HasIndex("DbPOICluster", "m_exportZone"));
}

TEST_F(LegacyPOIImportTest, HeaderOnlyEmptyAndMissingFiles)
{
    struct Case {
        const char* text; // null: no file
        const char* opened;
    };
    for (const Case c : {Case{kHeader, nullptr}, Case{"", nullptr}, Case{nullptr, "Error: Could not open file!"}}) {
        LogCapture log;
        if (c.text) {
            Import(c.text);
        } else {
            // Import would create a file, so the case without one sets up the handler itself.
            gui::POIHandler h;
            h.SetPOIFileName(MrString::FromUtf8((m_dir / "missing.csv").string()));
            h.Run();
        }
        // An empty file and one with just a header are read to the end and report zero counts; a
        // file that cannot be opened has no counts to report.
        if (c.opened) {
            // The reader stops at once: no counts.
            EXPECT_TRUE(log.Contains(c.opened));
            EXPECT_FALSE(log.HasPrefix("0 lines processed"));
        } else {
            EXPECT_TRUE(log.Contains("0 lines processed"));
            EXPECT_TRUE(log.Contains("0 Vestrel POIs created"));
        }
        // The later steps still run.
        EXPECT_TRUE(log.Contains("Creating POI Cluster ..."));
        EXPECT_TRUE(All<DbPOI>().empty());
        EXPECT_TRUE(All<DbPOICluster>().empty());
    }
}

TEST_F(LegacyPOIImportTest, CommaAndFullStopGiveTheSamePosition)
{
    LogCapture log;
    Import(std::string(kHeader) + "DEU;1;A;;;;;8,5;50,1;;0;\nDEU;1;B;;;;;8.5;50.1;;0;\n");
    const std::vector<DbPOI> pois = All<DbPOI>();
    ASSERT_EQ(pois.size(), 2u);
    EXPECT_EQ(pois[0].m_position.m_x, pois[1].m_position.m_x);
    EXPECT_EQ(pois[0].m_position.m_y, pois[1].m_position.m_y);
    // Equal positions alone would not be enough: if both texts were cut to 8 degrees, they would
    // agree as well.
    EXPECT_EQ(pois[0].m_position.m_x, 945156);
}

TEST_F(LegacyPOIImportTest, ACountryListedTwiceIsReportedAndTheFirstIsTaken)
{
    // Same ISO-3 code as the row for Germany but another number. It is inserted after SetUp, so
    // the row with 49 comes first.
    DbCountryCode twin;
    twin.m_id = 77;
    twin.m_iso3 = "DEU";
    insert(twin);
    const uint64_t before = AssertionFailureCount();
    LogCapture log;
    Import(std::string(kHeader) + "DEU;1;A;;;;;8.5;50.1;;0;\n");
    // One report for the one lookup of DEU: the double entry is reported, but the row is still
    // imported.
    EXPECT_EQ(AssertionFailureCount() - before, 1u);
    const std::vector<DbPOI> pois = All<DbPOI>();
    ASSERT_EQ(pois.size(), 1u);
    EXPECT_EQ(pois[0].m_countryCode, 49);
}

// Rows the reader keeps with a report, and rows it rejects: the reports of the file in order
// (errors, warnings, assertion reports) and the POIs made, by name and country.
TEST_F(LegacyPOIImportTest, RowsKeptWithAReportAndRowsRejected)
{
    struct Case {
        const char* name;
        // A std::string because rows may contain NUL bytes. Such literals need their length given,
        // as the 36 of the first case; otherwise the text would end at the NUL.
        std::string rows;
        std::vector<std::string> reports;
        std::vector<std::pair<std::string, uint8_t>> pois;
    };
    const std::string l1023 = std::string(1023 - 23, 'L'); // with "DEU;1;" and ";;;;;8.5;50.1;;0;" 1023 bytes
    // In the case of the overlong line the first 1023 bytes form a row with a single field and are
    // rejected. What follows happens to be a complete row and is imported as POI 2. The last case
    // has exactly 1023 bytes before its line end, so the line end does not count towards the
    // limit.
    const std::vector<Case> cases = {
        {"a NUL byte inside the name is removed, the row kept",
         std::string("DEU;1;Blitzer\0Null;;;;;8.5;50.1;;0;\n", 36),
         {"Warning: Control characters removed from column 'Name' in line 1!"},
         {{"BLITZERNULL", 49}}},
        {"control characters of two columns: one warning each",
         std::string("DEU;1;A;;M\x01nchen;;;8.5;50.1;0\t89\0 1;0;\n", 39),
         {"Warning: Control characters removed from column 'City' in line 1!",
          "Warning: Control characters removed from column 'Telephone' in line 1!"},
         {{"A", 49}}},
        {"an unknown ISO-3 country: reported, kept with country 0",
         "XYZ;1;Fremd;;;;;8.5;50.1;;0;\nAUT;2;Wien;;;;;16.3;48.2;;0;\n",
         {"Assertion failed in 'DbCountryCode' line 70"},
         {{"FREMD", 0}, {"WIEN", 43}}},
        {"an alpha-2 code is not known either",
         "DE;1;Zwei;;;;;8.5;50.1;;0;\n",
         {"Assertion failed in 'DbCountryCode' line 70"},
         {{"ZWEI", 0}}},
        {"13 fields", "DEU;1;A;;;;;8.5;50.1;;0;;x\n", {"ERROR: Parameters in line 1 are missing! No POI created!"}, {}},
        {"a line over 1023 bytes continues as the next row",
         std::string(1023, 'L') + "DEU;2;Rest;;;;;8.5;50.1;;0;\n",
         {"ERROR: Parameters in line 1 are missing! No POI created!"},
         {{"REST", 49}}},
        {"a line of exactly 1023 bytes is one row", "DEU;1;" + l1023 + ";;;;;8.5;50.1;;0;\n", {}, {{l1023, 49}}},
    };
    // Guards the length arithmetic above: 1000 letters and 23 other bytes. Were it wrong, the last
    // case would no longer test the limit.
    ASSERT_EQ(("DEU;1;" + l1023 + ";;;;;8.5;50.1;;0;").size(), 1023u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the POIs of this case are those behind the number found
        // before the import.
        const size_t before = All<DbPOI>().size();
        LogCapture log;
        Import(kHeader + c.rows);
        std::vector<std::string> reports;
        // Keeps the reports in the order they were logged and leaves out progress lines, so that a
        // surplus or misplaced report fails the case too.
        for (const std::string& line : log.lines)
            if (line.rfind("ERROR: ", 0) == 0 || line.rfind("Warning: ", 0) == 0 ||
                line.rfind("Assertion failed in ", 0) == 0)
                reports.push_back(line);
        EXPECT_EQ(reports, c.reports);
        std::vector<std::pair<std::string, uint8_t>> pois;
        const std::vector<DbPOI> all = All<DbPOI>();
        for (size_t i = before; i < all.size(); ++i)
            pois.emplace_back(all[i].m_officialName, all[i].m_countryCode);
        EXPECT_EQ(pois, c.pois);
    }
}

// The sync tool runs this program on German desktops: the positions must not depend on the
// locale's decimal point. A locale whose decimal point is the comma is made for the test.
TEST_F(LegacyPOIImportTest, PositionsDoNotDependOnTheLocale)
{
    const std::string folder = (m_dir / "locales").string();
    std::filesystem::create_directories(folder);
    Write("comma.def", "comment_char %\nescape_char /\nLC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\n"
                       "grouping -1\nEND LC_NUMERIC\n");
    // Warnings for the categories left out; the numeric one is written all the same.
    const std::string make = "localedef -c -i '" + (m_dir / "comma.def").string() + "' -f ANSI_X3.4-1968 '" + folder +
                             "/comma' >/dev/null 2>&1";
    (void)std::system(make.c_str());
    // The pointer from getenv may become invalid with the setenv below. The text is therefore
    // copied, and the pointer then merely tells whether the variable was set.
    const char* oldPath = std::getenv("LOCPATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("LOCPATH", folder.c_str(), 1);
    // Copied at once, because the next setlocale call may overwrite the returned text.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "comma") == nullptr) {
        // Has to come before FAIL and GTEST_SKIP, since both leave the function.
        oldPath ? setenv("LOCPATH", saved.c_str(), 1) : unsetenv("LOCPATH");
        // On a build server the missing locale is a failure, so the check cannot drop out
        // unnoticed; elsewhere the test is skipped.
        if (std::getenv("CI") != nullptr)
            FAIL() << "localedef made no locale";
        GTEST_SKIP() << "localedef made no locale";
    }
    // Shows that the locale has taken effect: atof stops at the full stop and returns 8. Without
    // this the test could pass under the usual locale and prove nothing.
    EXPECT_EQ(std::atof("8.5"), 8.0) << "the comma is the decimal point now";
    Import(std::string(kHeader) + "DEU;1;A;;;;;8.5;50.1;;0;\nDEU;1;B;;;;;8,5;50,1;;0;\n");
    // Locale and search path are process-wide, so they are put back before the fatal check below
    // could leave the function early.
    std::setlocale(LC_NUMERIC, before.c_str());
    oldPath ? setenv("LOCPATH", saved.c_str(), 1) : unsetenv("LOCPATH");
    const std::vector<DbPOI> pois = All<DbPOI>();
    ASSERT_EQ(pois.size(), 2u);
    for (const DbPOI& p : pois) {
        EXPECT_EQ(p.m_position.m_x, 945156) << p.m_officialName;
        EXPECT_EQ(p.m_position.m_y, 6456379) << p.m_officialName;
    }
}

} // namespace

// The GUI compiler's conversion driver in-process: phases, database lifetime, failures.
// The country table comes from CountryCode.csv beside this test program (copied by the build).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "QVFCreatorApp/Configuration/AppConfig.h"
#include "QVFCreatorApp/Configuration/QVFCreator.h"
#include "tests/common/LogCapture.h"

namespace {

namespace fs = std::filesystem;

// Runs gui::QVFCreator inside the test process and judges it by its captured log lines, its
// success flag and the files it leaves. The fixture gives each test a scratch folder, a two-row
// POI file and a configuration, which the test adjusts before Run. Tests that call
// SetDatabaseFolder work in a folder they made themselves; the one that does not makes the driver
// create its own under TEMP. ProDatabase::Cluster() is shared by the whole process, so several
// tests check that a run has closed it.
std::string ReadFile(const fs::path& p)
{
    // A file that cannot be opened yields an empty string, so callers check the size before they
    // index into the result.
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GuiDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string;
        // afterwards it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "guiapp_driver_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_config.SetDefaults();
        m_config.m_exportConfig.m_outputFile = MrString::FromUtf8((m_dir / "out.qvf").string(), MrString::Wide);
        // One row writes its coordinates with decimal commas, the other with points, and both must
        // be counted as POIs. The two countries let a later test tell the rows apart.
        WritePois("DEU;5000;Blitzer;10115;Berlin;Hauptstr.;5;13,4;52,5;;1;77\n"
                  "AUT;5000;Radar;1010;Wien;Ring;1;16.3725;48.2083;;0;78\n");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Opening the stream truncates the file, so a second call replaces the earlier rows. The
    // header line is added here; callers pass only data rows, each with its own newline.
    void WritePois(const std::string& rows)
    {
        std::ofstream out(m_dir / "pois.csv", std::ios::binary);
        out << "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;"
               "NationalImportance;SourceID\n"
            << rows;
        m_config.m_csvFileName = MrString::FromUtf8((m_dir / "pois.csv").string());
    }
    // The trailing slash is needed because the tests append the database file name directly to
    // this string.
    std::string Folder() const { return (m_dir / "db").string() + "/"; }

    fs::path m_dir;
    gui::AppConfig m_config;
};

TEST_F(GuiDriverTest, ConversionInAKeptFolder)
{
    fs::create_directories(m_dir / "db");
    LogCapture log;
    gui::QVFCreator driver;
    driver.SetAppConfig(&m_config);
    driver.SetDatabaseFolder(Folder());
    EXPECT_TRUE(driver.Run());
    EXPECT_TRUE(driver.Succeeded());
    const std::string db = Folder() + "PoiCluster.dbs";
    EXPECT_EQ(driver.GetDatabasePath(), db);
    EXPECT_TRUE(log.Contains("Creating cluster database: " + db));
    EXPECT_TRUE(log.Contains("Opening cluster database: " + db));
    EXPECT_TRUE(log.Contains("2 Vestrel POIs created"));
    EXPECT_EQ(log.lines.back(), "QVF Creator finished");
    EXPECT_FALSE(fs::exists(db)) << "the export removes the database";
    EXPECT_TRUE(fs::exists(m_dir / "db")) << "a kept folder stays";
    EXPECT_FALSE(ProDatabase::Cluster().isOpen());
    const std::string map = ReadFile(m_dir / "out.qvf");
    // Stops the test before the indexed reads below if the map is missing or too short.
    ASSERT_GT(map.size(), 712u);
    // Offset 4 holds version 32 and offset 8 the low byte of the header size, 476 or 0x1DC. The
    // cast matters where char is signed: the stored byte then reads as -36 and would never equal
    // 220.
    EXPECT_EQ(map[4], 32);
    EXPECT_EQ(map[8], static_cast<char>(0xDC));
}

TEST_F(GuiDriverTest, PrivateTemporaryFolderIsRemoved)
{
    const fs::path temp = m_dir / "temp";
    fs::create_directories(temp);
    const char* old = std::getenv("TEMP");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards the pointer
    // is only tested for null, to choose between restoring TEMP and unsetting it for the tests
    // that follow.
    const std::string saved = old ? old : "";
    ::setenv("TEMP", temp.c_str(), 1);
    LogCapture log;
    gui::QVFCreator driver;
    driver.SetAppConfig(&m_config);
    // No database folder was set, so the driver has to make one itself under the TEMP just
    // assigned.
    driver.Run();
    if (old)
        ::setenv("TEMP", saved.c_str(), 1);
    else
        ::unsetenv("TEMP");
    EXPECT_TRUE(driver.Succeeded());
    const std::string db = driver.GetDatabasePath();
    // rfind with position 0 matches only at the start, so this is a prefix test. With process id
    // 4711 the folder name must begin with QVFCreatorApp-4711-; what follows is left open.
    EXPECT_EQ(db.rfind(temp.string() + "/QVFCreatorApp-" + std::to_string(::getpid()) + "-", 0), 0u) << db;
    EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(GuiDriverTest, UnreadablePoiFileStillExportsAndFinishes)
{
    fs::create_directories(m_dir / "db");
    m_config.m_csvFileName = MrString::FromUtf8((m_dir / "missing.csv").string());
    LogCapture log;
    gui::QVFCreator driver;
    driver.SetAppConfig(&m_config);
    driver.SetDatabaseFolder(Folder());
    // Run answers true although the POI file is missing; that such a run is no success is checked
    // in FailedPhasesAreNoSuccess.
    EXPECT_TRUE(driver.Run());
    EXPECT_TRUE(log.Contains("Error: Could not open file!"));
    EXPECT_TRUE(log.Contains("POI file: " + (m_dir / "missing.csv").string()));
    EXPECT_TRUE(log.HasPrefix("Opening cluster database: "));
    EXPECT_EQ(log.lines.back(), "QVF Creator finished");
    EXPECT_FALSE(ProDatabase::Cluster().isOpen());
    EXPECT_TRUE(fs::exists(m_dir / "out.qvf")) << "a map without POIs";
}

TEST_F(GuiDriverTest, LeftOverDatabaseIsTruncated)
{
    fs::create_directories(m_dir / "db");
    {
        gui::QVFCreator first;
        first.SetAppConfig(&m_config);
        first.SetDatabaseFolder(Folder());
        // Changed after SetAppConfig, so the test relies on the driver reading the configuration
        // through its pointer during Run.
        m_config.m_exportQVF = false; // the database stays behind
        first.Run();
    }
    ASSERT_TRUE(fs::exists(Folder() + "PoiCluster.dbs"));
    // Only the German row remains, so an Austrian cluster in the second run could come only from
    // the database left by the first.
    WritePois("DEU;5000;Blitzer;10115;Berlin;Hauptstr.;5;13,4;52,5;;1;77\n");
    m_config.m_exportQVF = true;
    LogCapture log;
    gui::QVFCreator second;
    second.SetAppConfig(&m_config);
    second.SetDatabaseFolder(Folder());
    second.Run();
    EXPECT_TRUE(second.Succeeded());
    EXPECT_TRUE(log.Contains("1 POI clusters created in country Germany."));
    EXPECT_FALSE(log.HasPrefix("1 POI clusters created in country Austria.")) << "nothing of the first run is left";
}

TEST_F(GuiDriverTest, FailedPhasesAreNoSuccess)
{
    // The last two members have defaults, so a row names them only when it needs another input or
    // country folder.
    struct Case {
        const char* name;
        bool create;
        bool exportQvf;
        std::string output;
        std::string errorPrefix;
        std::string input = "pois.csv"; // a link to /proc/self/mem for "mem.csv"
        std::string countryFolder = "";  // put in front of the country code file's path
    };
    // The order matters: all rows share one database folder, and the export-only row needs it
    // without a database, so it comes before the rows that create one.
    const std::vector<Case> cases = {
        {"export only without a database", false, true, "out.qvf", "ERROR: Cannot open db file "},
        {"map file in a folder that does not exist", true, true, "no/such/folder/out.qvf", "ERROR: "},
        {"POI file that cannot be opened", true, true, "out.qvf", "Error: Could not open file!", "missing.csv"},
        // A file whose every read fails (EIO): not a file without rows.
        {"POI file whose reading fails", true, true, "out.qvf",
         "ERROR: Reading the POI file " + (m_dir / "mem.csv").string() + " failed after line 0", "mem.csv"},
        {"POI file whose reading fails, no export", true, false, "out.qvf", "ERROR: Reading the POI file ", "mem.csv"},
        // Without the country table every POI would get country 0.
        {"country code file that cannot be opened", true, true, "out.qvf",
         "Error: can't open File for inserting the CountryCode !", "pois.csv", (m_dir / "nowhere").string()},
    };
    fs::create_directories(m_dir / "db");
    // The link can be opened and fails only on reading, which separates these rows from the
    // missing.csv row, where opening already fails.
    fs::create_symlink("/proc/self/mem", m_dir / "mem.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_config.m_csvFileName = MrString::FromUtf8((m_dir / c.input).string(), MrString::Wide);
        m_config.m_createClusterDB = c.create;
        m_config.m_exportQVF = c.exportQvf;
        m_config.m_exportConfig.m_outputFile = MrString::FromUtf8((m_dir / c.output).string(), MrString::Wide);
        m_config.m_clusterDbConfig.m_countryCodeFolder = MrString::FromUtf8(c.countryFolder, MrString::Wide);
        // A new capture for each row keeps the prefix and last-line checks from matching lines of
        // an earlier row.
        LogCapture log;
        gui::QVFCreator driver;
        driver.SetAppConfig(&m_config);
        driver.SetDatabaseFolder(Folder());
        // True even for a failed phase: the return value does not report the outcome, Succeeded
        // does.
        EXPECT_TRUE(driver.Run());
        EXPECT_FALSE(driver.Succeeded());
        EXPECT_TRUE(log.HasPrefix(c.errorPrefix));
        // A failed run must still reach its closing line and close the shared database, or the
        // next row would start with it open.
        EXPECT_EQ(log.lines.back(), "QVF Creator finished");
        EXPECT_FALSE(ProDatabase::Cluster().isOpen());
    }
}

} // namespace

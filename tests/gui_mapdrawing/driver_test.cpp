// The GUI compiler's conversion driver with its map option set: the map drawing chain runs on
// the GDF database the configuration names, and a run without one reports it and goes on.
// The country table comes from CountryCode.csv beside this test program (copied by the build).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapConfiguration.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPoint.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "QVFCreatorApp/Configuration/AppConfig.h"
#include "QVFCreatorApp/Configuration/QVFCreator.h"
#include "Tailor/AssertionHandler.h"
#include "tests/common/AllRecords.h"
#include "tests/common/LogCapture.h"
#include "tests/gdf_builder/GDFBuilder.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder with the POI table, the GDF file and the output side by
// side and the cluster database in the subfolder db. m_config belongs to the fixture, so a test
// changes just the settings it is about and then calls RunDriver(). Both databases are reached
// through static ProDatabase functions, so their open state outlasts a test unless TearDown()
// closes them.
class GuiDriverMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAssertionAbort(false);
        std::string pattern = (fs::temp_directory_path() / "guimap_driver_XXXXXX").string();
        // mkdtemp() replaces the six X in place, so the pattern has to be a writable string and
        // holds the real folder name after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "db");
        m_config.SetDefaults();
        m_config.m_clusterDbConfig.m_createMap = true;
        m_config.m_exportConfig.m_outputFile = MrString::FromUtf8((m_dir / "out.qvf").string(), MrString::Wide);
        std::FILE* f = std::fopen((m_dir / "pois.csv").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Semicolons separate the fields because the coordinates use a decimal comma (13,4 and
        // 52,5). The empty field before the 1 is the telephone number. This single data row is the
        // one POI that the tests count later.
        std::fputs("CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;"
                   "NationalImportance;SourceID\n"
                   "DEU;5000;Blitzer;10115;Berlin;Hauptstr.;5;13,4;52,5;;1;77\n",
                   f);
        // Closing writes the buffered text to disk; the driver opens the file by its name and
        // would otherwise find it incomplete.
        std::fclose(f);
        m_config.m_csvFileName = MrString::FromUtf8((m_dir / "pois.csv").string());
    }
    void TearDown() override
    {
        // The databases are closed before their files go. A test that stops at a failed ASSERT
        // after opening one would otherwise hand the open database on to the next test.
        ProDatabase::Cluster().close();
        ProDatabase::GDF().close();
        fs::remove_all(m_dir);
    }

    // The slash at the end is needed: ClusterPath() appends the file name directly.
    std::string Folder() const { return (m_dir / "db").string() + "/"; }
    std::string ClusterPath() const { return Folder() + gui::QVFCreator::kDatabaseName; }
    // Changes the configuration only, so it has to come before RunDriver(). An empty path stands
    // for no configured GDF database.
    void UseGdf(const std::string& path)
    {
        m_config.m_clusterDbConfig.m_gdfDatabaseName = MrString::FromUtf8(path, MrString::Wide);
    }
    // Runs the driver in the kept folder; the cluster database stays when the export is off.
    bool RunDriver()
    {
        // A new driver for each call keeps one run's state out of the next; one test below runs
        // three conversions on the same fixture.
        gui::QVFCreator driver;
        driver.SetAppConfig(&m_config);
        driver.SetDatabaseFolder(Folder());
        // Run() and Succeeded() are separate results: the first is checked here for every run, the
        // second goes to the caller. An ASSERT is not possible in a function that returns a value.
        EXPECT_TRUE(driver.Run());
        return driver.Succeeded();
    }

    // Two roads of class 2 meeting at (1000, 0) with nothing else there, a city of 100,000
    // inhabitants and a lake of water type 2.
    static GDFBuilder SmallMap()
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        auto junction = [&b](int32_t x, int32_t y) { return b.Point(4120, {b.Node(x, y)}); };
        // The edge takes over the nodes of its two junctions instead of making new ones. Two roads
        // given the same junction therefore share a node, which lets the map drawing join them.
        auto road = [&b](const dbReference<DbPointFeature>& from, const dbReference<DbPointFeature>& to) {
            auto e = b.Edge(b.EditPoint(from).m_nodeList[0], b.EditPoint(to).m_nodeList[0]);
            auto r = b.Line(4110, {{e, 0}}, from, to);
            b.EditLine(r).m_generalAttributes.m_functionalRoadClass = 2;
            b.EditLine(r).m_isoCountryCode = "DEU";
        };
        auto j1 = junction(0, 0), j2 = junction(1000, 0), j3 = junction(2000, 1000);
        road(j1, j2);
        road(j2, j3);
        b.Point(7379, {b.Node(500, 5000)}, {b.Attribute({GDFBuilder::IntField("$P", 100000)})});
        b.Area(4310, {b.SquareFace(5000, 5000, 6000, 6000)}, {b.Attribute({GDFBuilder::IntField("WT", 2)})});
        return b;
    }

    fs::path m_dir;
    gui::AppConfig m_config;
};

// Checks the run twice: first by the log, for the order of the steps, then by reopening the
// cluster database and reading the records that were drawn.
TEST_F(GuiDriverMapTest, MapOptionDrawsFromTheGdfDatabase)
{
    const std::string gdfPath = (m_dir / "map_gdf.dbs").string();
    SmallMap().WriteFile(gdfPath);
    UseGdf(gdfPath);
    m_config.m_exportQVF = false; // the cluster database stays to be read
    LogCapture log;
    EXPECT_TRUE(RunDriver());
    EXPECT_TRUE(log.Contains("Opening GDF database: " + gdfPath));
    EXPECT_EQ(log.Count("Start creating map ..."), 1);
    EXPECT_FALSE(log.HasPrefix("ERROR"));
    // The driver has to close both databases itself. The cluster database is opened again below
    // through the same ProDatabase object.
    EXPECT_FALSE(ProDatabase::GDF().isOpen());
    EXPECT_FALSE(ProDatabase::Cluster().isOpen());
    // The map drawing runs after the country table and before the POI import.
    const auto at = [&log](const std::string& line) {
        // Gives the index of the first equal line, or the number of lines if there is none. The
        // line expected to come first thus fails the comparison when it was not logged.
        return std::find(log.lines.begin(), log.lines.end(), line) - log.lines.begin();
    };
    EXPECT_LT(at("Start GlobalHandler..."), at("Start creating map ..."));
    EXPECT_LT(at("Start creating map ..."), at("1 Vestrel POIs created"));

    ASSERT_TRUE(ProDatabase::Cluster().open(ClusterPath(), dbReadOnly));
    EXPECT_EQ(qvftest::AllRecords<DbPOI>().size(), 1u) << "the POI import ran after the map";
    const std::vector<DbMapConfiguration> configs = qvftest::AllRecords<DbMapConfiguration>();
    ASSERT_EQ(configs.size(), 1u);
    ASSERT_EQ(configs[0].m_zoomLevelList.size(), 6u);
    const int32_t meters[] = {6700, 2000, 200, 44, 14, 0};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(configs[0].m_zoomLevelList[i].m_realMetersPerPixel, meters[i]) << i;

    // Levels 0 and 1 draw nothing in world region 0 (no boundary, no major route, no city of a
    // million, no lake of water type 1). The city is drawn from level 2 on; the lake of 1000 by
    // 1000 units from level 3 on (level 2 keeps polygons of at least 30 * 200 units square,
    // level 3 of 20 * 44); the roads of class 2 at level 4 only, as one edge through their
    // shared junction.
    struct Level {
        int zoom;
        size_t edges, polygons, points;
    };
    // The columns are zoom level, edges, polygons and points. The lake covers 1000 * 1000 =
    // 1,000,000 square units: too little for level 2, which asks for 6000 * 6000 = 36,000,000, but
    // enough for level 3 with 880 * 880 = 774,400. Levels 0 and 1 have no row because a level
    // without shapes gets no cluster record.
    const std::vector<Level> expected = {{2, 0, 0, 1}, {3, 0, 1, 1}, {4, 1, 1, 1}, {5, 0, 1, 1}};
    const std::vector<DbMapCluster> clusters = qvftest::AllRecords<DbMapCluster>();
    ASSERT_EQ(clusters.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].zoom);
        // Records are matched to the expected rows by position, so this relies on the clusters
        // being stored in ascending zoom level, one for each drawn level.
        const DbMapCluster& c = clusters[i];
        EXPECT_EQ(c.m_zoomLevel, expected[i].zoom);
        ASSERT_EQ(c.m_edges.size(), expected[i].edges);
        ASSERT_EQ(c.m_polygons.size(), expected[i].polygons);
        ASSERT_EQ(c.m_points.size(), expected[i].points);
        for (const auto& ref : c.m_polygons) {
            DbMapPolygon lake;
            ASSERT_TRUE(load(ref, lake));
            EXPECT_EQ(lake.m_type, 4) << "water type 2 is a lake";
        }
        DbMapPoint city;
        // Index 0 is valid here, as every expected row has exactly one point and the size was
        // asserted above.
        ASSERT_TRUE(load(c.m_points[0], city));
        EXPECT_EQ(city.m_type, 60008) << "100,000 inhabitants";
    }
    DbMapEdge edge;
    // Index 2 is zoom level 4, the one level with an edge.
    ASSERT_TRUE(load(clusters[2].m_edges[0], edge));
    // The stored edge type is eight times the drawing category, here 2 * 8 = 16. Polygon and point
    // types are stored as the plain category.
    EXPECT_EQ(edge.m_type, 16) << "road drawing category 2";
    // The shared junction (1000, 0) appears once, although it ends the first road and starts the
    // second.
    EXPECT_EQ(edge.m_geometry, (dbArray<DbCoord>{DbCoord(0, 0), DbCoord(1000, 0), DbCoord(2000, 1000)}));
}

// Same map as above, but with the export left on: the output file has to appear and the cluster
// database has to go, while the GDF source stays.
TEST_F(GuiDriverMapTest, MapOptionRunIsExportedAndCleanedUp)
{
    const std::string gdfPath = (m_dir / "map_gdf.dbs").string();
    SmallMap().WriteFile(gdfPath);
    UseGdf(gdfPath);
    LogCapture log;
    EXPECT_TRUE(RunDriver());
    EXPECT_EQ(log.Count("Start creating map ..."), 1);
    EXPECT_TRUE(log.Contains("Opening cluster database: " + ClusterPath()));
    EXPECT_EQ(log.lines.back(), "QVF Creator finished");
    EXPECT_TRUE(fs::exists(m_dir / "out.qvf"));
    EXPECT_FALSE(fs::exists(ClusterPath())) << "the export removes the database";
    EXPECT_TRUE(fs::exists(gdfPath)) << "the GDF database is only read";
    EXPECT_FALSE(ProDatabase::GDF().isOpen());
}

TEST_F(GuiDriverMapTest, MapOptionWithoutAGdfDatabaseStillConverts)
{
    // A cluster database is no GDF database: its tables differ.
    const std::string notGdf = (m_dir / "cluster_only.dbs").string();
    // Creates a real database file with the cluster tables, so that the open fails over the
    // content and not over a missing file. It is closed at once because the driver uses the same
    // Cluster() object for its own database.
    ASSERT_TRUE(ProDatabase::Cluster().open(notGdf, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
    ProDatabase::Cluster().close();
    // Each text in lines has to be logged exactly once; their order is not compared.
    struct Case {
        const char* name;
        std::string gdf;
        std::vector<std::string> lines;
    };
    const std::string missing = (m_dir / "missing_gdf.dbs").string();
    const std::vector<Case> cases = {
        {"none configured", "", {"ERROR: The map drawing needs a GDF database, none is configured: no map drawn!"}},
        {"missing file",
         missing,
         {"Opening GDF database: " + missing, "ERROR: Cannot open db file " + missing + "!",
          "ERROR: The map drawing needs a GDF database: no map drawn!"}},
        {"not a GDF database",
         notGdf,
         {"Opening GDF database: " + notGdf, "ERROR: Cannot open db file " + notGdf + "!",
          "ERROR: The map drawing needs a GDF database: no map drawn!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseGdf(c.gdf);
        // Removes the output of the previous case, so that finding the file at the end proves that
        // this run wrote it.
        fs::remove(m_dir / "out.qvf");
        LogCapture log;
        // Succeeded() stays true although ERROR lines were logged: a map that can't be drawn does
        // not fail the conversion.
        EXPECT_TRUE(RunDriver()) << "the POI conversion is written";
        for (const std::string& line : c.lines)
            EXPECT_EQ(log.Count(line), 1) << line;
        EXPECT_FALSE(log.Contains("Start creating map ..."));
        EXPECT_TRUE(log.Contains("1 Vestrel POIs created"));
        EXPECT_EQ(log.lines.back(), "QVF Creator finished");
        EXPECT_TRUE(fs::exists(m_dir / "out.qvf"));
        EXPECT_FALSE(ProDatabase::GDF().isOpen());
        EXPECT_FALSE(ProDatabase::Cluster().isOpen());
    }
    EXPECT_FALSE(fs::exists(missing)) << "a read-only open creates nothing";
}

// The configuration names a usable GDF database, so the switched-off option is the one reason left
// for not opening it.
TEST_F(GuiDriverMapTest, MapOptionOffLeavesTheGdfDatabaseAlone)
{
    const std::string gdfPath = (m_dir / "map_gdf.dbs").string();
    SmallMap().WriteFile(gdfPath);
    UseGdf(gdfPath);
    m_config.m_clusterDbConfig.m_createMap = false;
    m_config.m_exportQVF = false;
    LogCapture log;
    EXPECT_TRUE(RunDriver());
    // Compares the beginning of the line only, so an attempt to open any path would be noticed.
    EXPECT_FALSE(log.HasPrefix("Opening GDF database: "));
    EXPECT_FALSE(log.Contains("Start creating map ..."));
    // Opening succeeds because the cluster database is built without a map too; just its map
    // tables stay empty.
    ASSERT_TRUE(ProDatabase::Cluster().open(ClusterPath(), dbReadOnly));
    EXPECT_TRUE(qvftest::AllRecords<DbMapConfiguration>().empty());
    EXPECT_TRUE(qvftest::AllRecords<DbMapCluster>().empty());
}

} // namespace

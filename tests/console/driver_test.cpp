// The compiler driver in-process: steps without a handler in this build, the side outputs, the
// configuration record of a run without GDF data, the backup of an existing cluster database,
// and the clean-up after a database exception.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Configuration/AppConfig.h"
#include "Configuration/QVFCreator.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/GeocodingFI/GeocodingHandlerFI.h"
#include "Import/HandlerFactoryFD.h"
#include "Import/POIFI/POIHandlerFI.h"
#include "ImportFD/ImportFDNT/HandlerFactoryFDNT.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "console_test_support.h"

namespace {

// A POI-only run into a scratch folder, as the console front end configures it.
void ConfigurePoiRun(AppConfig& config, const std::string& dbPath, const std::string& output, const std::string& input)
{
    // The references c and e point into the caller's AppConfig, so what is set here stays there
    // and a test can still change single switches afterwards. The three paths arrive as UTF-8 and
    // are converted to wide strings.
    ClusterDbConfig& c = config.GetClusterDbConfig();
    config.SetClusterDBFileName(MrString::FromUtf8(dbPath, MrString::Wide));
    // Routing, geocoding, map and TMC are switched off here, so a test that wants one of them has
    // to set it after this call; a switch set earlier would be undone. The export switches below
    // work the same way.
    c.routing_guidance = c.geocoding = c.geocoding_hierarchy = c.map = c.tmc = false;
    c.poi = c.global_elements = true;
    ExportConfig& e = config.GetExportConfig();
    e.SetOutputFile(MrString::FromUtf8(output, MrString::Wide));
    e.SetOutputFolder(MrString::FromUtf8(output, MrString::Wide));
    e.routing_guidance = e.roadnames = e.geocoding = e.tmc = e.map = false;
    e.poi = true;
    e.action = 2;
    VyArray<ImportFileSettings> files;
    files.Add(ImportFileSettings(MrString::FromUtf8(input, MrString::Wide)));
    c.SetImportFiles(files);
}

// Both databases are reached through static accessors and outlive a single QVFCreator, so one left
// open by a run would still be open in the next test. The tests ask this after failed runs as well
// as after successful ones.
bool AllClosed()
{
    return !ProDatabase::Cluster().isOpen() && !ProDatabase::GDF().isOpen();
}

// One extra import step switched on over a POI run. `enable` is a plain function pointer, so the
// lambdas in the table cannot capture anything and have to work through the AppConfig they are
// given.
struct MissingStepCase {
    const char* name;
    void (*enable)(AppConfig&);
    std::string line;
};

// Each case adds one step to a POI run that names no GDF database. The POI input itself is valid,
// so the failure and its log line come from the added step.
TEST(Driver, StepWithoutHandlerFailsWithErrorLine)
{
    const std::vector<MissingStepCase> cases = {
        // Both flavours have a routing import: without a GDF database the road build has no line
        // features to read, and the run ends on the database's failure.
        {"routing", [](AppConfig& c) { c.GetClusterDbConfig().routing_guidance = true; }, "Database Error"},
        // Both flavours have a geocoding import: without a GDF database there is no permanent
        // store for its street names.
        {"geocoding", [](AppConfig& c) { c.GetClusterDbConfig().geocoding = true; },
         "ERROR: The address data could not be built!"},
        // Both flavours have a map drawing import: without a GDF database it has nothing to read.
        {"map", [](AppConfig& c) { c.GetClusterDbConfig().map = true; }, "Database Error"},
        // Both flavours have a TMC import: without a GDF database it cannot build anything.
        {"tmc", [](AppConfig& c) { c.GetClusterDbConfig().tmc = true; },
         "ERROR: The TMC locations could not be built!"},
    };
    // The scratch folder, configuration and creator are new for each case. With a shared folder,
    // an out.qvf or database left by one case could decide the checks of the next.
    for (const MissingStepCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        AppConfig config;
        ConfigurePoiRun(config, scratch.File("db.dbs"), scratch.File("out.qvf"), Fixture("pois-2-standard-valid.csv"));
        // Has to follow ConfigurePoiRun, which clears the very switch that is set here.
        c.enable(config);
        CapturedLog log;
        QVFCreator creator;
        creator.SetConfig(&config);
        // Without this a failing assertion could end the whole test process; with it Run can come
        // back and report false.
        SetAssertionAbort(false);
        EXPECT_FALSE(creator.Run());
        // The joined log serves only as the message of a failed check, to show what the run
        // reported in place of the expected line.
        std::string lines;
        for (const std::string& l : log.Lines())
            lines += l + "\n";
        EXPECT_TRUE(log.Contains(c.line)) << lines;
        EXPECT_TRUE(AllClosed());
        // A failed import skips the export.
        EXPECT_FALSE(std::filesystem::exists(scratch.File("out.qvf")));
    }
}

// Import and export are both off, so the side output is the only work left and has to read a
// cluster database that does not exist.
TEST(Driver, SideOutputsWithoutClusterDatabaseFail)
{
    ScratchFolder scratch;
    // Pass 0 asks for the server SQL, pass 1 for the phoneme XML; the conditional below picks the
    // flag to assign to. Both passes can share the scratch folder, because neither is expected to
    // create the database.
    for (int which = 0; which < 2; ++which) {
        AppConfig config;
        config.CreateClusterDB = false;
        config.ExportQVF = false;
        const std::string db = scratch.File("missing/none.dbs");
        config.SetClusterDBFileName(MrString::FromUtf8(db, MrString::Wide));
        (which == 0 ? config.CreateServerSQL : config.CreatePhonemXML) = true;
        CapturedLog log(XLOG_DATABASE);
        QVFCreator creator;
        creator.SetConfig(&config);
        EXPECT_FALSE(creator.Run());
        // The message must carry the path as it was configured, which also shows that the
        // conversion to a wide string and back kept it intact.
        EXPECT_TRUE(log.Contains("ERROR: Cannot open db file " + db + "!"));
        EXPECT_TRUE(AllClosed());
    }
}

// The import runs first and the SQL file is then written from its result, in a single Run and
// without a QVF export.
TEST(Driver, SideOutputsAfterAnImport)
{
    ScratchFolder scratch;
    AppConfig config;
    const std::string db = scratch.File("db.dbs");
    ConfigurePoiRun(config, db, scratch.File("out.qvf"), Fixture("pois-2-standard-valid.csv"));
    config.ExportQVF = false;
    config.CreateServerSQL = true;
    config.SetServerSQLFileName(MrString::FromUtf8(scratch.File("server.sql"), MrString::Wide));
    CapturedLog log;
    QVFCreator creator;
    creator.SetConfig(&config);
    // Asserted, since the file read below would be missing or incomplete after a failed run and
    // the count would then mislead.
    ASSERT_TRUE(creator.Run());
    EXPECT_TRUE(AllClosed());
    std::ifstream in(scratch.File("server.sql"));
    std::string line;
    int countries = 0;
    // rfind with position 0 can match only at the start of the line, so it works as a "begins
    // with" test. Each country is expected as one INSERT statement on a line of its own;
    // statements for other tables do not count.
    while (std::getline(in, line))
        countries += line.rfind("INSERT INTO CountryTable VALUES (", 0) == 0 ? 1 : 0;
    EXPECT_EQ(countries, 88); // the built-in country table of the global step
}

// SetConfig is left out on purpose: Run has to notice the missing configuration through an
// assertion and return false, not go on without one.
TEST(Driver, RunWithoutConfigurationFails)
{
    CapturedLog log(XLOG_USER | XLOG_ERROR);
    QVFCreator creator;
    SetAssertionAbort(false);
    // The failure counter runs on through the whole process and may already be above zero from
    // earlier tests, so the difference is checked and not the value itself.
    const uint64_t before = AssertionFailureCount();
    EXPECT_FALSE(creator.Run());
    EXPECT_GT(AssertionFailureCount(), before);
}

TEST(Driver, ImportWithoutGdfWritesConfigurationRecordAndPois)
{
    ScratchFolder scratch;
    AppConfig config;
    const std::string db = scratch.File("db.dbs");
    ConfigurePoiRun(config, db, scratch.File("out.qvf"), Fixture("pois-2-standard-valid.csv"));
    config.ExportQVF = false;
    // Three different numbers, so that a field that was dropped or swapped shows up. With no GDF
    // database the record takes them from the export configuration; with one it takes them from
    // there, as GdfRunsChooseTheFamilyByFormat checks.
    config.GetExportConfig().m_worldRegion = 7;
    config.GetExportConfig().m_majorContentVersion = 2007;
    config.GetExportConfig().m_minorContentVersion = 4;
    CapturedLog log;
    QVFCreator creator;
    creator.SetConfig(&config);
    ASSERT_TRUE(creator.Run());
    // Asserted before the reopening below, because the test uses the same database object as the
    // driver. Were it still open, the checks would not show what the run had written to disk.
    ASSERT_TRUE(AllClosed());

    ProDatabase& cluster = ProDatabase::Cluster();
    ASSERT_TRUE(cluster.open(db, dbReadOnly));
    {
        // The cursors live in a block of their own, so they are gone before cluster.close() is
        // called.
        dbCursor<DbClusterConfig> records;
        // select returns the number of records found. There has to be exactly one, and the
        // assertion also keeps the dereference below from reading an empty cursor.
        ASSERT_EQ(records.select(), 1);
        const DbClusterConfig& r = *records;
        EXPECT_EQ(r.m_gdfDbFile, "");
        // The supplier, the layer count and the zones are the values of a run without GDF data;
        // nothing in this test sets them.
        EXPECT_EQ(r.m_supplier, 255);
        EXPECT_EQ(r.m_numRoutingLayers, 5);
        // The size is asserted first because the loop indexes the list. The expected zones count
        // from 1: index 0 holds zone 1 and index 3 holds zone 4.
        ASSERT_EQ(r.m_exportZoneList.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r.m_exportZoneList[i].m_zone, i + 1);
        EXPECT_EQ(r.m_worldRegion, 7);
        EXPECT_EQ(r.m_majorContentVersion, 2007);
        EXPECT_EQ(r.m_minorContentVersion, 4);
        EXPECT_FALSE(r.m_longHaul);
        EXPECT_FALSE(r.m_containsLowerCaseLetters);
        dbCursor<DbCountryCode> countries;
        EXPECT_EQ(countries.select(), 88); // the global step ran first
        dbCursor<DbPOI> pois;
        EXPECT_EQ(pois.select(), 2);
    }
    cluster.close();
}

// The second run finds both db.dbs and db.dbs.bak. It has to delete the old backup first and then
// move the database into its place, before it creates a new one.
TEST(Driver, ExistingDatabaseAndBackupAreMovedAside)
{
    ScratchFolder scratch;
    const std::string db = scratch.File("db.dbs");
    const std::string input = Fixture("pois-2-standard-valid.csv");
    // A first run leaves a database behind, a stale backup sits beside it.
    {
        // The block ends the first run's creator and configuration before the second run starts on
        // the same path.
        AppConfig config;
        ConfigurePoiRun(config, db, scratch.File("out.qvf"), input);
        config.ExportQVF = false;
        QVFCreator creator;
        creator.SetConfig(&config);
        ASSERT_TRUE(creator.Run());
    }
    // These 12 bytes stand for the old backup. If the second run failed to replace them, the size
    // comparison at the end would find 12 and not the database's size.
    scratch.Write("db.dbs.bak", "stale backup");
    // Taken before the second run, since that run moves this file away and puts a new one under
    // the same name.
    const auto firstSize = std::filesystem::file_size(db);

    AppConfig config;
    ConfigurePoiRun(config, db, scratch.File("out.qvf"), input);
    config.ExportQVF = false;
    CapturedLog log(XLOG_PROGRESS | XLOG_ERROR | XLOG_USER);
    QVFCreator creator;
    creator.SetConfig(&config);
    ASSERT_TRUE(creator.Run());
    EXPECT_TRUE(log.Contains("Backup of cluster database (" + db + ".bak) already exists and will be deleted."));
    EXPECT_TRUE(log.Contains("Moved existing cluster database " + db + " to *.bak"));
    EXPECT_EQ(std::filesystem::file_size(db + ".bak"), firstSize);
    EXPECT_TRUE(std::filesystem::exists(db));
}

// The counterpart of the test above, with the same log mask: messages that were captured there
// would be captured here too, so their absence means they were not written.
TEST(Driver, NoBackupMessagesForAFreshDatabase)
{
    ScratchFolder scratch;
    AppConfig config;
    ConfigurePoiRun(config, scratch.File("db.dbs"), scratch.File("out.qvf"), Fixture("pois-2-standard-valid.csv"));
    config.ExportQVF = false;
    CapturedLog log(XLOG_PROGRESS | XLOG_ERROR | XLOG_USER);
    QVFCreator creator;
    creator.SetConfig(&config);
    ASSERT_TRUE(creator.Run());
    for (const std::string& l : log.Lines()) {
        EXPECT_EQ(l.find("Backup of cluster database"), std::string::npos) << l;
        EXPECT_EQ(l.find("Moved existing cluster database"), std::string::npos) << l;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.File("db.dbs.bak")));
}

// Two ways to fail at opening: a named GDF database that is missing, and a cluster database that
// is missing when only the export is wanted.
TEST(Driver, UnopenableDatabasesFailTheRun)
{
    ScratchFolder scratch;
    {
        // The GDF database named by the configuration does not exist.
        AppConfig config;
        ConfigurePoiRun(config, scratch.File("db.dbs"), scratch.File("out.qvf"), Fixture("pois-2-standard-valid.csv"));
        config.GetClusterDbConfig().SetGdfDatabaseName(MrString::FromUtf8(scratch.File("missing.gdf"), MrString::Wide));
        CapturedLog log(XLOG_DATABASE | XLOG_USER);
        QVFCreator creator;
        creator.SetConfig(&config);
        EXPECT_FALSE(creator.Run());
        EXPECT_TRUE(log.Contains("ERROR: Cannot open db file " + scratch.File("missing.gdf") + "!"));
        EXPECT_TRUE(AllClosed());
        // The failed run must not leave a new cluster database behind, although creating one was
        // switched on.
        EXPECT_FALSE(std::filesystem::exists(scratch.File("db.dbs")));
    }
    {
        // Export only, from a cluster database that is not there.
        AppConfig config;
        ConfigurePoiRun(config, scratch.File("none.dbs"), scratch.File("out.qvf"),
                        Fixture("pois-2-standard-valid.csv"));
        // With creation off, the run has to open the configured file as it is. The import settings
        // made by ConfigurePoiRun stay in the configuration but do not bring the file into being.
        config.CreateClusterDB = false;
        CapturedLog log(XLOG_DATABASE | XLOG_USER);
        QVFCreator creator;
        creator.SetConfig(&config);
        EXPECT_FALSE(creator.Run());
        EXPECT_TRUE(log.Contains("Database Error, cannot open db file. Check rights!"));
        EXPECT_TRUE(log.Contains("Cluster database: " + scratch.File("none.dbs")));
        EXPECT_FALSE(std::filesystem::exists(scratch.File("out.qvf")));
    }
}

// The first run imports and exports nothing; the second, with its own creator and configuration,
// exports from the file the first one left.
TEST(Driver, ExportOnlyReadsAnExistingClusterDatabase)
{
    ScratchFolder scratch;
    const std::string db = scratch.File("db.dbs");
    {
        AppConfig config;
        ConfigurePoiRun(config, db, scratch.File("out.qvf"), Fixture("pois-2-standard-valid.csv"));
        config.ExportQVF = false;
        QVFCreator creator;
        creator.SetConfig(&config);
        ASSERT_TRUE(creator.Run());
    }
    AppConfig config;
    // The test does not create the folder "sub", so the export has to do that before it can write
    // the file.
    ConfigurePoiRun(config, db, scratch.File("sub/out.qvf"), Fixture("pois-2-standard-valid.csv"));
    config.CreateClusterDB = false;
    CapturedLog log(0x1FFFFFFFu);
    QVFCreator creator;
    creator.SetConfig(&config);
    // The result is kept in a variable so that the log can be printed when the run fails.
    const bool ok = creator.Run();
    EXPECT_TRUE(ok);
    if (!ok) {
        for (const std::string& l : log.Lines())
            std::printf("  log: %s\n", l.c_str());
    }
    EXPECT_TRUE(std::filesystem::exists(scratch.File("sub/out.qvf")));
    EXPECT_TRUE(AllClosed());
}

// Throws the database layer's exception when the driver reports a given step.
class ThrowingEvents : public EventHandler {
public:
    explicit ThrowingEvents(std::string step) : m_step(std::move(step)) {}
    void Step(const char* text) override
    {
        // Recorded before the comparison, so the step that throws is in the list as well, along
        // with whatever the driver reports after the exception.
        m_steps.emplace_back(text);
        // m_step is a std::string, so this compares the characters and not the pointers; a step
        // given by a different literal with the same text matches too.
        if (m_step == text)
            throw dbException(dbException::SqlError, "disk I/O error", 10);
    }
    // Public because the test reads the order of the steps once the run is over.
    std::vector<std::string> m_steps;

private:
    std::string m_step;
};

// The exception is thrown once during the import and once at the start of the export. In both
// cases the driver has to catch it, log it, close both databases and return false.
TEST(Driver, DatabaseExceptionClosesEverything)
{
    for (const char* step : {"Creating POIs", "Exporting QVF"}) {
        SCOPED_TRACE(step);
        ScratchFolder scratch;
        AppConfig config;
        ConfigurePoiRun(config, scratch.File("db.dbs"), scratch.File("out.qvf"), Fixture("pois-2-standard-valid.csv"));
        ThrowingEvents events(step);
        // The driver reaches the handler through this registered pointer, so `events` has to stay
        // alive until it is taken back below.
        EventHandler::Set(&events);
        CapturedLog log(XLOG_PROGRESS | XLOG_USER);
        QVFCreator creator;
        creator.SetConfig(&config);
        const bool ok = creator.Run();
        // Taken back straight after the run and before any check. The ASSERT further down can
        // leave the test early, and the pointer would then refer to a destroyed object.
        EventHandler::Set(nullptr);
        EXPECT_FALSE(ok);
        // The three arguments of the thrown exception in the driver's wording: SqlError appears as
        // 2, followed by the message and the parameter 10.
        EXPECT_TRUE(log.Contains("GigaBase error 2, msg=disk I/O error, param=10"));
        EXPECT_TRUE(log.Contains("Database Error"));
        EXPECT_TRUE(log.Contains("QVF Creator finished"));
        ASSERT_FALSE(events.m_steps.empty());
        // The driver reports this step after catching the exception. It differs from both texts of
        // the loop, so Step records it without throwing a second time.
        EXPECT_EQ(events.m_steps.back(), "Database Error");
        EXPECT_TRUE(AllClosed());
        EXPECT_FALSE(std::filesystem::exists(scratch.File("out.qvf")));
    }
}

// Here the step fails by its return value and not by an exception: the input has a format the
// import does not accept. The export was switched on, so the missing file shows that it was
// skipped.
TEST(Driver, FailingPoiStepSkipsExport)
{
    ScratchFolder scratch;
    AppConfig config;
    ConfigurePoiRun(config, scratch.File("db.dbs"), scratch.File("out.qvf"), Fixture("pois-3-columns-no-comma.csv"));
    CapturedLog log;
    QVFCreator creator;
    creator.SetConfig(&config);
    EXPECT_FALSE(creator.Run());
    EXPECT_TRUE(AllClosed());
    EXPECT_FALSE(std::filesystem::exists(scratch.File("out.qvf")));
}

TEST(HandlerFactories, PoiHandlersAndMissingFamilies)
{
    HandlerFactoryFDNT navteq;
    HandlerFactoryFDTA teleAtlas;
    // The casts give both entries the same type, which the braced list needs, and the loop then
    // sees the factories through their common base class alone.
    for (HandlerFactoryFD* f : {static_cast<HandlerFactoryFD*>(&navteq), static_cast<HandlerFactoryFD*>(&teleAtlas)}) {
        SCOPED_TRACE(f->FlavourName());
        POIHandlerFI* poi = f->CreatePOIHandler();
        ASSERT_NE(poi, nullptr);
        // A handler goes back to the factory that made it, here and for the other kinds below.
        f->ReleasePOIHandler(poi);
        // Releasing nothing does nothing.
        const uint64_t before = AssertionFailureCount();
        // `before` is also the baseline for the routing check at the end of the loop body, so
        // nothing from here to there may raise an assertion.
        f->ReleasePOIHandler(nullptr);
        f->ReleaseGeocodingHandler(nullptr);
        f->ReleaseTMCHandler(nullptr);
        f->ReleaseMapDrawingHandler(nullptr);
        f->ReleaseRoutingGuidanceHandler(nullptr);
        EXPECT_EQ(AssertionFailureCount(), before);
        // Both have a geocoding import.
        GeocodingHandlerFI* geocoding = f->CreateGeocodingHandler();
        EXPECT_NE(geocoding, nullptr);
        f->ReleaseGeocodingHandler(geocoding);
        // Both have a map drawing import, made on the open cluster database
        // (tests/map_drawing_import).
        // The TMC driver reads line features through the flavour's proxies: both have them.
        TMCHandlerFI* tmc = f->CreateTMCHandler();
        EXPECT_NE(tmc, nullptr);
        f->ReleaseTMCHandler(tmc);
        // Routing asserts each of its three missing inputs; both flavours have a routing import.
        SetAssertionAbort(false);
        // With `before` at 10, for example, the counter has to stand at 13 after this call. The
        // handler is still created despite the three assertions, so it has to be released like the
        // others.
        RoutingGuidanceHandlerFI* routing = f->CreateRoutingGuidanceHandler();
        EXPECT_EQ(AssertionFailureCount(), before + 3);
        EXPECT_NE(routing, nullptr);
        f->ReleaseRoutingGuidanceHandler(routing);
    }
    EXPECT_STREQ(navteq.FlavourName(), "Navteq");
    EXPECT_STREQ(teleAtlas.FlavourName(), "TeleAtlas");
}

} // namespace

namespace {

// A GDF database holding only its configuration record.
std::string MakeGdfDatabase(const ScratchFolder& scratch, int32_t supplier, int32_t format)
{
    // Returns the path for SetGdfDatabaseName. The file lies in the caller's scratch folder, so
    // that folder has to outlive the run that reads it.
    const std::string path = scratch.File("source.gdf");
    ProDatabase& gdf = ProDatabase::GDF();
    gdf.BindRecordClasses();
    // Checked with EXPECT because ASSERT returns without a value and so cannot be used in a
    // function that returns a string. dbTruncate makes the database start out empty.
    EXPECT_TRUE(gdf.open(path, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
    DbGDFConfig config;
    config.m_supplier = supplier;
    config.m_format = format;
    // Four different numbers, so that mixed-up edges are noticed: the test later expects 10 as the
    // low x and 40 as the high y.
    config.m_coveredArea = dbRectangle(10, 20, 30, 40);
    // Zone 5 lies outside the zones 1 to 4 of a run without GDF data, so finding it later proves
    // that the list was taken from this record.
    config.m_exportZoneList.push_back(DbExportZone(5));
    config.m_worldRegion = 2;
    config.m_majorSupplierVersion = 2009;
    config.m_minorSupplierVersion = 3;
    insert(config);
    // The driver opens the same ProDatabase::GDF() object itself, so it has to be closed before
    // the run.
    gdf.close();
    return path;
}

// A GDF database's supplier and format with the outcome expected from them. The last two members
// have defaults because failing cases end before the record is read and can leave them out.
struct GdfCase {
    const char* name;
    int32_t supplier;
    int32_t format;
    bool routing; // switch the routing step on as well
    bool ok;
    std::string line;       // a line that must appear
    int32_t layers = 5;     // routing layers of the configuration record (successful runs)
    bool lowerCase = false; // the record's lower-case-names flag (successful runs)
};

// The format picks the family: 1 gives TeleAtlas and 0 Navteq, whatever the supplier; supplier 2
// with format 1 still gets the lower-case flag. The supplier matters for the layers, where 3
// yields 6 instead of 5. An unreachable permanent database is logged but does not fail a POI run;
// with routing on, the run fails.
TEST(Driver, GdfRunsChooseTheFamilyByFormat)
{
    const std::vector<GdfCase> cases = {
        {"TeleAtlas POIs", 1, 1, false, true, "ERROR: Cannot open permanent db! Server down?", 5, true},
        {"TeleAtlas POIs of supplier 2", 2, 1, false, true, "ERROR: Cannot open permanent db! Server down?", 5, true},
        {"Navteq POIs", 0, 0, false, true, "ERROR: Cannot open permanent db! Server down?", 5, false},
        {"Navteq POIs of supplier 3: one layer more", 3, 0, false, true,
         "ERROR: Cannot open permanent db! Server down?", 6, false},
        {"TeleAtlas routing without the permanent db", 1, 1, true, false,
         "ERROR: The routing network could not be built!"},
        {"Navteq routing without the permanent db", 3, 0, true, false,
         "ERROR: The routing network could not be built!"},
        {"unknown format", 1, 7, false, false, "ERROR: Unknown data format 7 in the GDF database"},
    };
    for (const GdfCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string gdfPath = MakeGdfDatabase(scratch, c.supplier, c.format);
        AppConfig config;
        const std::string db = scratch.File("db.dbs");
        ConfigurePoiRun(config, db, scratch.File("out.qvf"), Fixture("pois-2-standard-valid.csv"));
        config.ExportQVF = false;
        config.GetClusterDbConfig().SetGdfDatabaseName(MrString::FromUtf8(gdfPath, MrString::Wide));
        config.GetClusterDbConfig().routing_guidance = c.routing;
        config.GetClusterDbConfig().m_importGdfPois = false;
        CapturedLog log(XLOG_DATABASE | XLOG_USER | XLOG_ERROR);
        SetAssertionAbort(false);
        QVFCreator creator;
        creator.SetConfig(&config);
        EXPECT_EQ(creator.Run(), c.ok);
        // A log line has to begin with the expected text but may go on after it, so details that
        // follow are not compared.
        bool found = false;
        for (const std::string& l : log.Lines())
            found = found || l.rfind(c.line, 0) == 0;
        EXPECT_TRUE(found) << c.line;
        EXPECT_TRUE(AllClosed());
        // A failed run has no configuration record worth comparing, so its case ends here.
        if (!c.ok)
            continue;
        // The configuration record takes the GDF database's values.
        ProDatabase& cluster = ProDatabase::Cluster();
        ASSERT_TRUE(cluster.open(db, dbReadOnly));
        {
            dbCursor<DbClusterConfig> records;
            ASSERT_EQ(records.select(), 1);
            const DbClusterConfig& r = *records;
            EXPECT_EQ(r.m_gdfDbFile, gdfPath);
            EXPECT_EQ(r.m_supplier, c.supplier);
            EXPECT_EQ(r.m_coveredArea.lowX(), 10);
            EXPECT_EQ(r.m_coveredArea.highY(), 40);
            // One zone and not four: the GDF database's list replaces the default zones and is not
            // added to them.
            ASSERT_EQ(r.m_exportZoneList.size(), 1u);
            EXPECT_EQ(r.m_exportZoneList[0].m_zone, 5);
            EXPECT_EQ(r.m_worldRegion, 2);
            // The supplier version 2009.3 of the GDF record becomes the content version of the
            // cluster record.
            EXPECT_EQ(r.m_majorContentVersion, 2009);
            EXPECT_EQ(r.m_minorContentVersion, 3);
            EXPECT_EQ(r.m_numRoutingLayers, c.layers);
            EXPECT_EQ(r.m_containsLowerCaseLetters, c.lowerCase);
        }
        // Closed after the cursor's block has ended and before the next case, whose run opens the
        // same object on another file.
        cluster.close();
    }
}

} // namespace

// The XML configuration file of the GUI compiler: names with their version tags, switches, zones,
// the derived log file name, missing attributes and broken files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "QVFCreatorApp/Configuration/AppConfig.h"
#include "Tailor/AssertionHandler.h"
#include "tests/common/AssertionCount.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new object for each test, so directory, configuration and the two outputs
// are fresh each time. The e-mail switch is outside the object and has to be put back by hand.
class XmlConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() writes the final name over the X letters, so it needs a buffer of its own that
        // can be changed. If it fails, the ASSERT ends SetUp() and GoogleTest skips the test body.
        std::string pattern = (fs::temp_directory_path() / "guiapp_xml_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_config.SetDefaults();
        SetSendEmailOnEvent(false);
    }
    void TearDown() override
    {
        // The file with all options turns this on for the whole process; left on, it would reach
        // tests that run later.
        SetSendEmailOnEvent(false);
        fs::remove_all(m_dir);
    }
    bool Load(const std::string& xml)
    {
        const fs::path p = m_dir / "config.xml";
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // it is loaded. Each call overwrites the file of the one before.
        std::ofstream(p, std::ios::binary) << xml;
        return m_config.LoadFromXml(MrString::FromUtf8(p.string()), m_logInFile, m_logFileName);
    }

    fs::path m_dir;
    gui::AppConfig m_config;
    bool m_logInFile = false;
    // A marker that no load produces: it tells a name that was not touched from one that was set
    // to empty.
    MrString m_logFileName{"unchanged"};
};

// Besides good values this holds a number with a letter after it, one without digits and an
// unknown element. None of them may raise an assertion.
const char* const kAllOptions = R"(<?xml version="1.0"?>
<qvfcreatorapp log="yes" send_email_on_event="yes">
  <gdf release="R1" dir="d/" basename="eur"/>
  <cluster dir="c/" basename="eur"/>
  <qvf dir="q/" basename="eur"/>
  <general clusterdb="yes" export_qvf="yes"/>
  <clusterdb_options routing_guidance="yes" geocoding="no" geocoding_hierarchy="yes" tmc="no" map="yes"
      poi="no" global_elements="no" delete_existing_db="no" no_db_buffering="yes" use_postal_codes_NL="yes"
      use_postal_codes_UK="no" use_filter_rect="yes" filter_rect_left="-12" filter_rect_bottom="7"
      filter_rect_right="300x" filter_rect_top="abc"/>
  <qvf_options action="2" selected_zones="3;7;12" routing_guidance="yes" roadnames="yes" geocoding="yes"
      tmc="yes" map="yes" poi="no" uk_tmc="yes" compress_routing="no" compress_guidance="no"
      compress_roadnames="no" compress_map="no" compress_geocoding="yes" compress_poi="no"
      compress_routing_start_layer="3"/>
  <unknown whatever="1"/>
</qvfcreatorapp>
)";

TEST_F(XmlConfigTest, EveryElementAndItsValues)
{
    Asserts asserts;
    ASSERT_TRUE(Load(kAllOptions));
    EXPECT_EQ(asserts.Count(), 0u);
    EXPECT_TRUE(GetSendEmailOnEvent());
    const gui::ClusterDbConfig& db = m_config.m_clusterDbConfig;
    const gui::ExportConfig& e = m_config.m_exportConfig;
    // Directory "d/", release "R1", a version tag, base name "eur" and the extension. The cluster
    // name carries more tags and the map name one more still; m_directory is the map name without
    // ".qvf".
    EXPECT_EQ(db.m_gdfDatabaseName.ToUtf8(), "d/R1_G012_eur.dbs");
    EXPECT_EQ(m_config.m_clusterDbFileName.ToUtf8(), "c/R1_G012C053_B283.0_eur.dbs");
    EXPECT_EQ(e.m_directory.ToUtf8(), "q/R1_G012C053P032_B283.0_eur");
    EXPECT_EQ(e.m_outputFile.ToUtf8(), "q/R1_G012C053P032_B283.0_eur.qvf");
    EXPECT_TRUE(m_config.m_createClusterDB);
    EXPECT_TRUE(m_config.m_exportQVF);

    struct Switch {
        const char* name;
        bool value;
        bool expected;
    };
    // The values are copied when the table is built, so it has to come after the load.
    const std::vector<Switch> switches = {
        {"CreateRoutingGuidance", db.m_createRoutingGuidance, true},
        {"CreateGeoCoding", db.m_createGeoCoding, false},
        {"CreateGeoCodingHierarchy", db.m_createGeoCodingHierarchy, true},
        {"CreateTMC", db.m_createTMC, false},
        {"CreateMap", db.m_createMap, true},
        {"CreatePOI", db.m_createPOI, false},
        {"CreateGlobalElements", db.m_createGlobalElements, false},
        {"DeleteExistingDB", db.m_deleteExistingDB, false},
        {"NoDbBuffering", db.m_noDbBuffering, true},
        {"UsePostalCodesNL", db.m_usePostalCodesNL, true},
        {"UsePostalCodesUK", db.m_usePostalCodesUK, false},
        {"UseFilterRect", db.m_useFilterRect, true},
        {"ExportRoutingGuidance", e.m_exportRoutingGuidance, true},
        {"ExportRoadnames", e.m_exportRoadnames, true},
        {"ExportGeoCoder", e.m_exportGeoCoder, true},
        {"ExportTMC", e.m_exportTMC, true},
        {"ExportMAP", e.m_exportMAP, true},
        {"ExportPOI", e.m_exportPOI, false},
        {"ExportUK_TMC", e.m_exportUK_TMC, true},
        {"compress routing", e.m_compressRouting, false},
        {"compress guidance", e.m_compressGuidance, false},
        {"compress road names", e.m_compressRoadNames, false},
        {"compress map", e.m_compressMap, false},
        {"compress geocoding", e.m_compressGeocoding, true},
        {"compress POI", e.m_compressPOI, false},
    };
    for (const Switch& s : switches)
        EXPECT_EQ(s.value, s.expected) << s.name;
    // atoi rules: leading digits count, none give 0.
    EXPECT_EQ(db.m_filterRectLeft, -12);
    EXPECT_EQ(db.m_filterRectBottom, 7);
    EXPECT_EQ(db.m_filterRectRight, 300);
    EXPECT_EQ(db.m_filterRectTop, 0);
    EXPECT_EQ(e.m_action, 2);
    EXPECT_EQ(e.m_compressRoutingStartLayer, 3);
    // An ASSERT, because the elements are read by index below. "3;7;12" is split at the semicolons
    // and keeps its order.
    ASSERT_EQ(e.m_selectedZones.GetSize(), 3);
    EXPECT_EQ(e.m_selectedZones[0].m_zone, 3);
    EXPECT_EQ(e.m_selectedZones[1].m_zone, 7);
    EXPECT_EQ(e.m_selectedZones[2].m_zone, 12);
    EXPECT_TRUE(m_logInFile);
    EXPECT_EQ(m_logFileName.ToUtf8(), "c/R1_G012C053_B283.0_eur.log") << "from the cluster DB name";
}

TEST_F(XmlConfigTest, SmallFiles)
{
    struct Case {
        const char* name;
        const char* xml;
        bool createClusterDB;
        bool exportQVF;
        const char* clusterDb;
        const char* output;
        bool logInFile;
        const char* logFile;
        uint64_t asserts;
    };
    // The second file has no general element, so both switches keep their default of true, and its
    // cluster name is built before the release is read: "c/", nothing, then "_G012C053". In the
    // third the cluster database is off and the log takes the map name. In the fourth it is off
    // too, and with no map name only ".log" remains, although a cluster name is set.
    const std::vector<Case> cases = {
        {"YES is not yes", R"(<qvfcreatorapp log="no"><general clusterdb="yes" export_qvf="YES"/></qvfcreatorapp>)",
         true, false, "", "", false, "", 0},
        {"cluster before gdf: no release text",
         R"(<qvfcreatorapp log="no"><cluster dir="c/" basename="eur"/><gdf release="R9" dir="d/" basename="x"/></qvfcreatorapp>)",
         true, true, "c/_G012C053_B283.0_eur.dbs", "", false, "", 0},
        {"log from the map file name",
         R"(<qvfcreatorapp log="yes"><gdf release="R2" dir="/maps/" basename="g"/><qvf dir="/maps/out/" basename="demo"/><general clusterdb="no" export_qvf="yes"/></qvfcreatorapp>)",
         false, true, "", "/maps/out/R2_G012C053P032_B283.0_demo.qvf", true,
         "/maps/out/R2_G012C053P032_B283.0_demo.log", 0},
        {"missing required switch and empty name parts",
         R"(<qvfcreatorapp log="yes"><general export_qvf="yes"/><cluster dir="" basename="b"/></qvfcreatorapp>)", false,
         true, "_G012C053_B283.0_b.dbs", "", true, ".log", 2},
        {"no log attribute", R"(<qvfcreatorapp><general clusterdb="yes" export_qvf="no"/></qvfcreatorapp>)", true,
         false, "", "", false, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_config.SetDefaults();
        // Emptied by hand so that a name from the case before cannot pass for a result of this
        // one.
        m_config.m_clusterDbFileName = MrString(MrString::Wide);
        m_config.m_exportConfig.m_outputFile = MrString(MrString::Wide);
        m_logFileName = MrString("unchanged");
        Asserts asserts;
        ASSERT_TRUE(Load(c.xml));
        EXPECT_EQ(asserts.Count(), c.asserts);
        EXPECT_EQ(m_config.m_createClusterDB, c.createClusterDB);
        EXPECT_EQ(m_config.m_exportQVF, c.exportQVF);
        EXPECT_EQ(m_config.m_clusterDbFileName.ToUtf8(), c.clusterDb);
        EXPECT_EQ(m_config.m_exportConfig.m_outputFile.ToUtf8(), c.output);
        // m_logInFile is not reset between the cases. The fourth leaves it true, so the last one
        // shows that a missing log attribute sets it to false.
        EXPECT_EQ(m_logInFile, c.logInFile);
        EXPECT_EQ(m_logFileName.ToUtf8(), c.logFile);
    }
}

TEST_F(XmlConfigTest, MissingOrBrokenFileChangesNoOutput)
{
    // Set against the default and against the log="no" of the broken file, so a change by either
    // load would be seen.
    m_logInFile = true;
    Asserts none;
    EXPECT_FALSE(m_config.LoadFromXml(MrString::FromUtf8((m_dir / "absent.xml").string()), m_logInFile, m_logFileName));
    // A missing file is reported by the return value alone, unlike the broken one below, which
    // also raises an assertion.
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_TRUE(m_logInFile);
    EXPECT_EQ(m_logFileName.ToUtf8(), "unchanged");

    Asserts broken;
    // The general element is not closed, so the end tag of the root does not match. The log
    // attribute stands before that point and still must not reach the outputs.
    EXPECT_FALSE(Load(R"(<qvfcreatorapp log="no"><general clusterdb="yes" export_qvf="yes"></qvfcreatorapp>)"));
    EXPECT_GE(broken.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("AppConfig", 194));
    EXPECT_TRUE(m_logInFile);
    EXPECT_EQ(m_logFileName.ToUtf8(), "unchanged");
}

} // namespace

// Defaults and printout of the run configuration and the choice of the permanent-ID store
// configuration file.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Configuration/AppConfig.h"
#include "Platform/SettingsStore.h"
#include "Tailor/AssertionHandler.h"
#include "tests/common/LogCapture.h"

namespace {

class AppConfigTest : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::Instance().SetFilePath("/nonexistent/qvf-settings.ini"); }
    void TearDown() override { SettingsStore::Instance().SetFilePath("/nonexistent/qvf-settings.ini"); }
    LogCapture log;
};

TEST_F(AppConfigTest, FreshConfigurationHasTheBuiltInDefaults)
{
    SetSendEmailOnEvent(true);
    AppConfig app;
    EXPECT_FALSE(GetSendEmailOnEvent());
    EXPECT_TRUE(app.CreateClusterDB);
    EXPECT_TRUE(app.ExportQVF);
    EXPECT_FALSE(app.CreateServerSQL);
    EXPECT_FALSE(app.CreatePhonemXML);
    EXPECT_TRUE(app.GetClusterDBFileName().IsEmpty());
    EXPECT_EQ(app.GetClusterDBFileName().GetType(), MrString::Wide);
    EXPECT_TRUE(app.GetServerSQLFileName().IsEmpty());

    const ClusterDbConfig& c = app.GetClusterDbConfig();
    EXPECT_TRUE(c.GetGdfDatabaseName().IsEmpty());
    EXPECT_EQ(c.m_numRoutingLayers, 5);
    const bool steps[] = {c.routing_guidance, c.geocoding,         c.geocoding_hierarchy, c.poi, c.map, c.tmc,
                          c.global_elements,  c.delete_existing_db};
    for (bool s : steps) {
        EXPECT_TRUE(s);
    }
    EXPECT_FALSE(c.no_db_buffering);
    EXPECT_FALSE(c.use_postal_codes_NL);
    EXPECT_FALSE(c.use_postal_codes_UK);
    EXPECT_TRUE(c.m_importGdfPois);
    EXPECT_FALSE(c.m_importAldiList);
    EXPECT_FALSE(c.m_importHotelList);
    EXPECT_TRUE(c.m_mapFromGdf);
    EXPECT_FALSE(c.m_publicTransport);
    EXPECT_TRUE(c.phonemes);
    EXPECT_EQ(c.GetImportFiles().GetSize(), 0);
    EXPECT_EQ(c.GetLocationTableCount(), 174u);

    const ExportConfig& e = app.GetExportConfig();
    EXPECT_EQ(e.action, 0);
    EXPECT_TRUE(e.GetOutputFile().IsEmpty());
    EXPECT_TRUE(e.GetOutputFolder().IsEmpty());
    EXPECT_EQ(e.selected_zones.GetSize(), 0);
    const bool blocks[] = {e.routing_guidance, e.roadnames, e.geocoding, e.tmc, e.map, e.poi};
    for (bool b : blocks) {
        EXPECT_TRUE(b);
    }
    EXPECT_TRUE(e.compress_routing);
    EXPECT_EQ(e.compress_routing_start_layer, 0);
    EXPECT_TRUE(e.compress_guidance);
    EXPECT_TRUE(e.compress_roadnames);
    EXPECT_TRUE(e.compress_map);
    EXPECT_FALSE(e.compress_geocoding);
    EXPECT_TRUE(e.compress_poi);
    EXPECT_FALSE(e.uk_tmc);
    EXPECT_EQ(e.m_worldRegion, 0);
    EXPECT_EQ(e.m_majorContentVersion, 0);
    EXPECT_EQ(e.m_minorContentVersion, 0);
    EXPECT_EQ(e.m_masterType, 0u);
    EXPECT_FALSE(e.m_geocodingWriterSwitch);
    EXPECT_FALSE(e.GetPayTmc());
    EXPECT_FALSE(e.GetFrenchCALiteAlias());
    ExportConfig on;
    on.uk_tmc = true;
    on.m_geocodingWriterSwitch = true;
    EXPECT_TRUE(on.GetPayTmc() && on.GetFrenchCALiteAlias()) << "the TMC options are those two switches";
}

TEST_F(AppConfigTest, SetDefaultsUndoesChanges)
{
    AppConfig app;
    app.CreateServerSQL = true;
    app.SetClusterDBFileName(MrString("/tmp/db.dbs"));
    app.GetClusterDbConfig().routing_guidance = false;
    app.GetClusterDbConfig().ClearLocationTables();
    app.GetExportConfig().action = 2;
    app.GetExportConfig().selected_zones.Add(DbExportZone(1));
    app.GetExportConfig().SetOutputFile(MrString("x.qvf"));
    VyArray<ImportFileSettings> files;
    files.Add(ImportFileSettings(MrString("a.csv")));
    app.GetClusterDbConfig().SetImportFiles(files);
    ASSERT_EQ(app.GetClusterDbConfig().GetImportFiles().GetSize(), 1);

    app.SetDefaults();
    EXPECT_FALSE(app.CreateServerSQL);
    EXPECT_TRUE(app.GetClusterDBFileName().IsEmpty());
    EXPECT_TRUE(app.GetClusterDbConfig().routing_guidance);
    EXPECT_EQ(app.GetClusterDbConfig().GetLocationTableCount(), 174u);
    EXPECT_EQ(app.GetExportConfig().action, 0);
    EXPECT_EQ(app.GetExportConfig().selected_zones.GetSize(), 0);
    EXPECT_TRUE(app.GetExportConfig().GetOutputFile().IsEmpty());
    // The input files are the command line's, not a default.
    EXPECT_EQ(app.GetClusterDbConfig().GetImportFiles().GetSize(), 1);
}

TEST_F(AppConfigTest, PrintoutListsEverySettingWithItsValue)
{
    AppConfig app;
    app.GetExportConfig().m_masterType = 0x0130FFFF;
    app.GetExportConfig().SetOutputFile(MrString("content.qvf"));
    VyArray<ImportFileSettings> files;
    ImportFileSettings f(MrString("speedcams.csv"));
    f.m_type = 400;
    f.m_countryCode = 49;
    files.Add(f);
    app.GetClusterDbConfig().SetImportFiles(files);

    const std::string text = app.Describe();
    const char* expected[] = {
        "  CreateClusterDB = on\n",
        "  CreateServerSQL = off\n",
        "  BorderDbConfig[0] = work\\Celdrith\\BorderDB\\BorderDB_Navteq2.cfg\n",
        "  BorderDbConfig[6] = fallback\\work\\Celdrith\\BorderDB\\BorderDB_Navteq2.cfg\n",
        "  routing layers = 5\n",
        "  TMC location tables = 174\n",
        "  no_db_buffering = off\n",
        "  input files = 1\n",
        "    speedcams.csv type 400 country 49\n",
        "  action = 0\n",
        "  output file = content.qvf\n",
        "  compress_geocoding = off\n",
        "  master type = 0x0130FFFF\n",
    };
    for (const char* line : expected) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    app.Print();
    EXPECT_TRUE(log.Contains("  master type = 0x0130FFFF"));
    EXPECT_TRUE(log.Contains("ExportConfig:"));
}

TEST_F(AppConfigTest, BorderDbConfigPathPerSupplier)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "qvf_borderdb";
    fs::remove_all(root);
    fs::create_directories(root / "main");
    fs::create_directories(root / "fallback");
    const std::string ini = (root / "settings.ini").string();
    {
        std::ofstream out(ini);
        out << "[Software\\Tolvane\\QVFCreator\\Paths]\n"
            << "BorderDbFolder=sz:" << (root / "main").string() << "/\n"
            << "BorderDbFallbackFolder=sz:" << (root / "fallback").string() << "/\n";
    }
    SettingsStore::Instance().SetFilePath(ini);
    const std::string mainDir = (root / "main").string() + "/";
    const std::string fallbackDir = (root / "fallback").string() + "/";

    AppConfig app;
    struct Case {
        int supplier;
        std::string path;
    };
    // Nothing on the main server: suppliers 0 and 4 fall back.
    const Case missing[] = {
        {0, fallbackDir + "BorderDB_Navteq2.cfg"}, {1, mainDir + "BorderDB_TeleAtlas.cfg"},
        {2, mainDir + "BorderDB_AND.cfg"},         {3, mainDir + "BorderDB_LOGIBALL.cfg"},
        {4, fallbackDir + "BorderDB_Nav2.cfg"},
    };
    for (const Case& c : missing) {
        EXPECT_EQ(app.GetBorderDbConfigPath(c.supplier).ToUtf8(), c.path) << c.supplier;
    }
    std::ofstream(mainDir + "BorderDB_Navteq2.cfg") << "x";
    std::ofstream(mainDir + "BorderDB_Nav2.cfg") << "x";
    EXPECT_EQ(app.GetBorderDbConfigPath(0).ToUtf8(), mainDir + "BorderDB_Navteq2.cfg");
    EXPECT_EQ(app.GetBorderDbConfigPath(4).ToUtf8(), mainDir + "BorderDB_Nav2.cfg");

    for (int bad : {-1, 5, 255}) {
        const uint64_t before = AssertionFailureCount();
        EXPECT_TRUE(app.GetBorderDbConfigPath(bad).IsEmpty());
        EXPECT_EQ(AssertionFailureCount(), before + 1);
    }
    fs::remove_all(root);
}

} // namespace

// Defaults and printout of the run configuration and the choice of the permanent-ID store
// configuration file.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Configuration/AppConfig.h"
#include "Configuration/RunSettings.h"
#include "Platform/SettingsStore.h"
#include "Tailor/AssertionHandler.h"
#include "tests/common/LogCapture.h"

namespace {

// Settings come from a process-wide store, so each test starts and ends with that store pointed at
// a path where no file is expected. The built-in values then show through, whatever the machine
// has configured.
class AppConfigTest : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::Instance().SetFilePath("/nonexistent/qvf-settings.ini"); }
    // A test may have pointed the store at its own ini file; without this the next test would read
    // that file's folders.
    void TearDown() override { SettingsStore::Instance().SetFilePath("/nonexistent/qvf-settings.ini"); }
    // As a member it is constructed before SetUp runs and destroyed after TearDown, so it listens
    // during both.
    LogCapture log;
};

TEST_F(AppConfigTest, FreshConfigurationHasTheBuiltInDefaults)
{
    // The flag lives outside AppConfig. It is switched on first so that the false expected below
    // proves that constructing the configuration resets it.
    SetSendEmailOnEvent(true);
    AppConfig app;
    EXPECT_FALSE(GetSendEmailOnEvent());
    EXPECT_TRUE(app.CreateClusterDB);
    EXPECT_TRUE(app.ExportQVF);
    EXPECT_FALSE(app.CreateServerSQL);
    EXPECT_FALSE(app.CreatePhonemXML);
    EXPECT_TRUE(app.GetClusterDBFileName().IsEmpty());
    // An empty name still has a string type, and that type is part of the default.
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
    // This is the full built-in catalogue: a new configuration has it loaded without any call to
    // SetDefaults.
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
    EXPECT_FALSE(e.GetExtendedZipsOfGreatBritain());
    // Both getters returned false above. A second configuration with the two switches set shows
    // that they follow the fields and do not return a constant.
    ExportConfig on;
    on.uk_tmc = true;
    on.m_geocodingWriterSwitch = true;
    EXPECT_TRUE(on.GetPayTmc() && on.GetFrenchCALiteAlias()) << "the TMC options are those two switches";
}

// One value of each kind is changed, namely a switch, a file name, the location tables, a number
// and a list, and then one SetDefaults call on the outer object must reach both nested
// configurations.
TEST_F(AppConfigTest, SetDefaultsUndoesChanges)
{
    AppConfig app;
    app.CreateServerSQL = true;
    app.SetClusterDBFileName(MrString("/tmp/db.dbs"));
    app.GetClusterDbConfig().routing_guidance = false;
    // This takes the table count to 0, so the 174 expected later can only come from a refill.
    app.GetClusterDbConfig().ClearLocationTables();
    app.GetExportConfig().action = 2;
    app.GetExportConfig().selected_zones.Add(DbExportZone(1));
    app.GetExportConfig().SetOutputFile(MrString("x.qvf"));
    VyArray<ImportFileSettings> files;
    files.Add(ImportFileSettings(MrString("a.csv")));
    app.GetClusterDbConfig().SetImportFiles(files);
    // Makes sure the input file was really stored. Otherwise the last check, that SetDefaults
    // leaves it in place, would say nothing about SetDefaults.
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

// Describe returns the whole printout as one string and Print sends it to the log line by line;
// the test checks a sample of lines in the first and two in the second.
TEST_F(AppConfigTest, PrintoutListsEverySettingWithItsValue)
{
    AppConfig app;
    // The leading zero matters: the printout pads the hexadecimal value to eight digits, giving
    // 0x0130FFFF and not 0x130FFFF.
    app.GetExportConfig().m_masterType = 0x0130FFFF;
    app.GetExportConfig().SetOutputFile(MrString("content.qvf"));
    VyArray<ImportFileSettings> files;
    ImportFileSettings f(MrString("speedcams.csv"));
    f.m_type = 400;
    f.m_countryCode = 49;
    files.Add(f);
    app.GetClusterDbConfig().SetImportFiles(files);

    const std::string text = app.Describe();
    // Each text keeps its indentation and its line end, so a value must match completely: "routing
    // layers = 5\n" is not found in a line that ends in 50. The input file has four blanks because
    // it is listed below its count.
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
    // A plain search in the whole text, so the order of the lines is not checked.
    for (const char* line : expected) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    app.Print();
    // Contains compares whole lines, and a logged line carries no line end, so the "\n" of the
    // list above is left out here.
    EXPECT_TRUE(log.Contains("  master type = 0x0130FFFF"));
    EXPECT_TRUE(log.Contains("ExportConfig:"));
}

// The lookup depends on which files exist, so the test builds a main and a fallback folder of its
// own and asks before and after the files appear in the main one.
TEST_F(AppConfigTest, BorderDbConfigPathPerSupplier)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "qvf_borderdb";
    // A file left in the main folder by an interrupted run would stop suppliers 0 and 4 from
    // falling back.
    fs::remove_all(root);
    fs::create_directories(root / "main");
    fs::create_directories(root / "fallback");
    const std::string ini = (root / "settings.ini").string();
    {
        // The stream lives in an inner block so that it is flushed and closed before the store is
        // pointed at the file.
        std::ofstream out(ini);
        out << "[Software\\Tolvane\\QVFCreator\\Paths]\n"
            << "BorderDbFolder=sz:" << (root / "main").string() << "/\n"
            << "BorderDbFallbackFolder=sz:" << (root / "fallback").string() << "/\n";
    }
    // Comes before the AppConfig is constructed, so the folders are in place whether they are read
    // at construction or at lookup.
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
    // Suppliers 1 to 3 get their path in the main folder although no such file exists there; a
    // missing file changes the answer only for 0 and 4.
    for (const Case& c : missing) {
        EXPECT_EQ(app.GetBorderDbConfigPath(c.supplier).ToUtf8(), c.path) << c.supplier;
    }
    // The temporary stream closes at the end of the statement, so the file exists for the lookups
    // below. The same AppConfig now gives another answer, which shows that existence is tested at
    // each call and not remembered.
    std::ofstream(mainDir + "BorderDB_Navteq2.cfg") << "x";
    std::ofstream(mainDir + "BorderDB_Nav2.cfg") << "x";
    EXPECT_EQ(app.GetBorderDbConfigPath(0).ToUtf8(), mainDir + "BorderDB_Navteq2.cfg");
    EXPECT_EQ(app.GetBorderDbConfigPath(4).ToUtf8(), mainDir + "BorderDB_Nav2.cfg");

    // Valid suppliers are 0 to 4, so -1 and 5 lie just outside. Each bad number costs exactly one
    // counted assertion and returns an empty path, and execution goes on.
    for (int bad : {-1, 5, 255}) {
        const uint64_t before = AssertionFailureCount();
        EXPECT_TRUE(app.GetBorderDbConfigPath(bad).IsEmpty());
        EXPECT_EQ(AssertionFailureCount(), before + 1);
    }
    fs::remove_all(root);
}

// The settings file of a GDF run (Configuration/RunSettings.h): what it holds replaces the
// built-in values, what it does not hold keeps them.
class RunSettingsTest : public AppConfigTest {
protected:
    void SetUp() override
    {
        AppConfigTest::SetUp();
        // The name of the running test is part of the file name, so tests of this fixture do not
        // overwrite each other's settings when they run at the same time.
        path = ::testing::TempDir() + "run_settings_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               ".ini";
    }
    void TearDown() override
    {
        // The file is removed before the base class puts the shared store back; a file that was
        // never written is no problem, since the result is ignored.
        std::remove(path.c_str());
        AppConfigTest::TearDown();
    }
    // Writes the text as a settings file, loads it into a store of its own and applies that to the
    // configuration. The shared store is not involved, so the shared folder settings stay as SetUp
    // left them. On failure the reason is filled in.
    bool Apply(const std::string& text, AppConfig& config, std::string& reason) const
    {
        // Opening truncates what an earlier call wrote, and the temporary is closed at the end of
        // the statement, before the store reads the file.
        std::ofstream(path) << text;
        const SettingsStore store(path);
        return RunSettings::Apply(store, config, reason);
    }
    std::string path;
};

TEST_F(RunSettingsTest, ValuesReplaceTheDefaults)
{
    AppConfig config;
    // Taken before the settings are applied, as the prefix that a relative phoneme file name
    // should receive.
    const std::string root = config.GetClusterDbConfig().GetPhonemFolder().c_str();
    VyArray<VyString> british;
    // The list of country 44 is saved first, to be compared once the settings for country 31 are
    // in.
    ASSERT_TRUE(config.GetClusterDbConfig().GetPhonemFiles(44, british));
    std::string reason;
    // The values cover the less obvious forms: dword:7 counts as on because it is not zero, one
    // postal file is relative and the others absolute, and the phoneme list has an empty entry
    // between its two semicolons.
    ASSERT_TRUE(Apply("[Software\\Tolvane\\QVFCreator\\ClusterDbConfig]\n"
                      "use_postal_codes_NL=dword:1\nPostalCodeFileNL=sz:/data/nl.txt\n"
                      "use_postal_codes_UK=dword:7\nPostalCodeFileGB=sz:postal/gb.txt\nPostalCodeFileNI=sz:/data/ni.txt\n"
                      "phonemes=dword:0\n"
                      "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig\\PhonemFiles]\n"
                      "31=sz:nl_vif.txt;;/voice/extra_vif.txt\n"
                      "[Software\\Tolvane\\QVFCreator\\ExportConfig]\nExtendedZipsOfGreatBritain=dword:1\n",
                      config, reason))
        << reason;
    const ClusterDbConfig& c = config.GetClusterDbConfig();
    EXPECT_TRUE(c.use_postal_codes_NL);
    EXPECT_TRUE(c.use_postal_codes_UK);
    EXPECT_EQ(c.m_postalCodeFileNL.ToUtf8(), "/data/nl.txt");
    EXPECT_EQ(c.m_postalCodeFileUK.ToUtf8(), "postal/gb.txt"); // below the data root (the working folder)
    EXPECT_EQ(c.m_postalCodeFileNI.ToUtf8(), "/data/ni.txt");
    EXPECT_FALSE(c.phonemes);
    VyArray<VyString> dutch, after;
    ASSERT_TRUE(c.GetPhonemFiles(31, dutch));
    // "nl_vif.txt;;/voice/extra_vif.txt" splits into three parts; the empty middle one is dropped,
    // which leaves two.
    ASSERT_EQ(dutch.GetSize(), 2);
    // A relative name is put below the phoneme folder, while the absolute one in the next line is
    // kept as written.
    EXPECT_EQ(std::string(dutch[0].c_str()), root + "nl_vif.txt");
    EXPECT_EQ(std::string(dutch[1].c_str()), "/voice/extra_vif.txt");
    EXPECT_TRUE(c.m_phonemFilesNamed);
    ASSERT_TRUE(c.GetPhonemFiles(44, after)); // a country the settings do not name keeps its list
    ASSERT_EQ(after.GetSize(), british.GetSize());
    EXPECT_EQ(std::string(after[0].c_str()), std::string(british[0].c_str()));
    EXPECT_TRUE(config.GetExportConfig().GetExtendedZipsOfGreatBritain());
}

TEST_F(RunSettingsTest, WithoutValuesNothingChanges)
{
    AppConfig config;
    // The printout serves as a snapshot of the settings, so a change in any printed value makes
    // the comparison below fail.
    const std::string before = config.Describe();
    std::string reason;
    // The file is readable and has a value, but in the Paths section, which does not alter a
    // configuration that already exists. Apply still reports success.
    ASSERT_TRUE(Apply("[Software\\Tolvane\\QVFCreator\\Paths]\nDataRoot=sz:/elsewhere\n", config, reason)) << reason;
    EXPECT_EQ(config.Describe(), before);
    EXPECT_FALSE(config.GetClusterDbConfig().m_phonemFilesNamed);
}

// Each unusable value must make Apply return false with a reason that gives the section, the name
// and the problem. The text is compared in full, so rewording a message means changing it here
// too.
TEST_F(RunSettingsTest, ValuesThatCannotBeUsedAreNamed)
{
    const std::string cluster = "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig]\n";
    const std::string phonemes = "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig\\PhonemFiles]\n";
    struct Case {
        std::string text, reason;
    };
    // The cases run from a wrong type through an empty file name to a bad country id: 256 is one
    // above the limit and NL is no number. "sz:;" holds only empty entries, so it names no file.
    // In the later group 99999999999 exceeds the 32-bit maximum of 4294967295, and the valid line
    // of the same name before it does not rescue the value.
    const Case cases[] = {
        {cluster + "use_postal_codes_NL=sz:yes\n",
         "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig] use_postal_codes_NL is a text; a switch is dword:0 or "
         "dword:1"},
        {cluster + "PostalCodeFileNL=dword:1\n",
         "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig] PostalCodeFileNL names no file (a file is sz:PATH)"},
        {cluster + "PostalCodeFileNI=sz:\n",
         "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig] PostalCodeFileNI names no file (a file is sz:PATH)"},
        {phonemes + "NL=sz:a.txt\n", "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig\\PhonemFiles] NL: the "
                                    "value's name is the internal country id, 0 to 255"},
        {phonemes + "256=sz:a.txt\n", "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig\\PhonemFiles] 256: the "
                                     "value's name is the internal country id, 0 to 255"},
        {phonemes + "31=sz:;\n", "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig\\PhonemFiles] 31 names no file"},
        {phonemes + "31=dword:3\n", "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig\\PhonemFiles] 31 is no text "
                                   "(the files are sz:FILE;FILE...)"},
        // Lines the settings file holds in no readable form: the value must not fall back to its default.
        {cluster + "use_postal_codes_NL=dword:yes\n",
         "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig] use_postal_codes_NL is 'dword:yes', neither "
         "dword:NUMBER nor sz:TEXT"},
        {cluster + "use_postal_codes_UK=dword:1\nuse_postal_codes_UK=dword:99999999999\n",
         "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig] use_postal_codes_UK is 'dword:99999999999', neither "
         "dword:NUMBER nor sz:TEXT"},
        {cluster + "PostalCodeFileNL=/data/nl.txt\n",
         "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig] PostalCodeFileNL is '/data/nl.txt', neither "
         "dword:NUMBER nor sz:TEXT"},
        {phonemes + "31=nl_vif.txt\n", "[Software\\Tolvane\\QVFCreator\\ClusterDbConfig\\PhonemFiles] 31 is "
                                       "'nl_vif.txt', neither dword:NUMBER nor sz:TEXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new configuration for each case, so nothing applied before a failure can reach the
        // next one.
        AppConfig config;
        std::string reason;
        EXPECT_FALSE(Apply(c.text, config, reason));
        EXPECT_EQ(reason, c.reason);
    }
}

} // namespace

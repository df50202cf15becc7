/*
 * Checks the configuration of the GUI compiler as built-in defaults, as values saved to and loaded
 * from the settings store, and as the printed summary of a run. GuiConfigTest starts the platform
 * context and gives the shared skin the private store of the test, so that the tests can plant
 * values for Load and look up what Save wrote. The tests fill an AppConfig or one of its parts,
 * call SetDefaults, Save, Load or Print, and compare fields, store entries or captured log lines.
 * The order of SetDefaults and Load matters, because both assign the ExportQVF switch and the
 * later call wins.
 */
#include <gtest/gtest.h>

#include "Platform/SettingsStore.h"
#include "QVFCreatorApp/Configuration/AppConfig.h"
#include "QVFCreatorApp/Platform/ConfigSystem.h"
#include "QVFCreatorApp/Platform/SkinInterface.h"
#include "Tailor/AssertionHandler.h"
#include "tests/common/LogCapture.h"
#include "tests/guiapp_core/GuiTestSupport.h"

using namespace gui;

namespace {

// These keys must name the groups that AppConfig uses, or the lookups miss. The doubled
// backslashes are C++ escapes for single ones.
const char* const kGeneral = "Software\\Tolvane\\QVFCreatorApp\\General";
const char* const kClusterDB = "Software\\Tolvane\\QVFCreatorApp\\ClusterDB";
const char* const kExport = "Software\\Tolvane\\QVFCreatorApp\\Export";

class GuiConfigTest : public guitest::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Save and Load return false without a running platform context, as the last test shows,
        // so a failed startup ends the test here.
        ASSERT_TRUE(m_gds.Startup());
        SkinInterface* skin = GetSkinInterface();
        skin->SetApplicationName(MrString(SkinInterface::kApplicationName));
        // The skin gets the address of the fixture's store, not a store of its own. Values set
        // through m_store are therefore what Load finds, and what Save writes can be queried
        // there.
        skin->SetSettingsStore(&*m_store);
        skin->SetUseTimers(false);
    }
    void TearDown() override
    {
        // The mail switch is a global reached through free functions and not a field of AppConfig.
        // Left on, it would carry over into later tests of the same process.
        SetSendEmailOnEvent(false);
        m_gds.Shutdown();
        TempFolderTest::TearDown();
    }
    GDS m_gds;
};

TEST_F(GuiConfigTest, BuiltInDefaults)
{
    AppConfig c;
    // These switches and numbers get values that differ from the defaults, so the checks below
    // show that SetDefaults assigns them and does not rely on the constructor. The two file names
    // are set for the opposite reason: they must survive the call.
    c.m_createClusterDB = false;
    c.m_exportConfig.m_exportMAP = true;
    c.m_clusterDbConfig.m_createMap = true;
    c.m_clusterDbConfig.m_numberOfRoutingLayers = 9;
    c.m_csvFileName = MrString("in.csv");
    c.m_exportConfig.m_outputFile = MrString("out.qvf");
    c.m_exportConfig.m_action = 2;
    SetSendEmailOnEvent(true);
    c.SetDefaults();

    EXPECT_TRUE(c.m_createClusterDB);
    EXPECT_TRUE(c.m_exportQVF);
    EXPECT_FALSE(c.m_createServerSQL);
    EXPECT_FALSE(c.m_createPhonemXML);
    EXPECT_FALSE(GetSendEmailOnEvent());
    EXPECT_EQ(c.m_csvFileName.ToLatin1(), "in.csv"); // kept
    const ClusterDbConfig& d = c.m_clusterDbConfig;
    EXPECT_EQ(d.m_numberOfRoutingLayers, 5);
    // The name travels with each pair for the failure message, since two bare booleans would not
    // tell which switch is wrong.
    struct Switch {
        const char* name;
        bool value;
        bool expected;
    };
    const Switch switches[] = {
        {"CreateRoutingGuidance", d.m_createRoutingGuidance, false},
        {"CreateGeoCoding", d.m_createGeoCoding, false},
        {"CreateGeoCodingHierarchy", d.m_createGeoCodingHierarchy, false},
        {"CreatePOI", d.m_createPOI, true},
        {"CreateMap", d.m_createMap, false},
        {"CreateTMC", d.m_createTMC, false},
        {"CreateGlobalElements", d.m_createGlobalElements, true},
        {"DeleteExistingDB", d.m_deleteExistingDB, true},
        {"UseFilterRect", d.m_useFilterRect, false},
        {"NoDbBuffering", d.m_noDbBuffering, false},
        {"UsePostalCodesNL", d.m_usePostalCodesNL, false},
        {"UsePostalCodesUK", d.m_usePostalCodesUK, false},
        {"further 1", d.m_furtherSwitches[0], true},
        {"further 2", d.m_furtherSwitches[1], false},
        {"further 3", d.m_furtherSwitches[2], false},
        {"ExportRoutingGuidance", c.m_exportConfig.m_exportRoutingGuidance, false},
        {"ExportRoadnames", c.m_exportConfig.m_exportRoadnames, false},
        {"ExportGeoCoder", c.m_exportConfig.m_exportGeoCoder, false},
        {"ExportTMC", c.m_exportConfig.m_exportTMC, false},
        {"ExportMAP", c.m_exportConfig.m_exportMAP, false},
        {"ExportPOI", c.m_exportConfig.m_exportPOI, true},
        {"ExportUK_TMC", c.m_exportConfig.m_exportUK_TMC, false},
        {"compress routing", c.m_exportConfig.m_compressRouting, true},
        {"compress guidance", c.m_exportConfig.m_compressGuidance, true},
        {"compress road names", c.m_exportConfig.m_compressRoadNames, true},
        {"compress map", c.m_exportConfig.m_compressMap, true},
        {"compress geocoding", c.m_exportConfig.m_compressGeocoding, false},
        {"compress POI", c.m_exportConfig.m_compressPOI, true},
    };
    for (const Switch& s : switches)
        EXPECT_EQ(s.value, s.expected) << s.name;
    // The OR of the four edges is 0 only if each of them is 0, negative values included, so one
    // check covers the whole rectangle.
    EXPECT_EQ(d.m_filterRectLeft | d.m_filterRectBottom | d.m_filterRectRight | d.m_filterRectTop, 0);
    EXPECT_EQ(c.m_exportConfig.m_action, 0);
    EXPECT_EQ(c.m_exportConfig.m_compressRoutingStartLayer, 0);
    EXPECT_EQ(c.m_exportConfig.m_outputFile.ToLatin1(), "out.qvf"); // kept
}

TEST_F(GuiConfigTest, FourteenTmcTablesReplaceWhatWasThere)
{
    // The root is put in front of each table folder as it stands, so it brings its own trailing
    // slash. The part after it keeps its backslashes.
    m_store->SetString("Software\\Tolvane\\QVFCreatorApp\\Paths", "DataRoot", "/srv/data/");
    ClusterDbConfig d;
    // This key is not among the fourteen. If SetDefaults only added its tables, the count would be
    // 15 and the lookup of 99/99 would still find the stale folder.
    d.m_tmcLocationTables[TmcTableKey{99, 99}] = new MrString("stale");
    d.SetDefaults();
    EXPECT_EQ(d.m_tmcLocationTables.GetCount(), 14);
    EXPECT_EQ(d.GetTmcTableFolder(99, 99), nullptr);
    struct Table {
        uint8_t cc, table;
        const char* folder;
    };
    for (const Table t :
         {Table{13, 1, "/srv/data/TMC\\Germany\\"}, Table{5, 1, "/srv/data/TMC\\Italy\\"},
          Table{15, 49, "/srv/data/TMC\\Norway\\"}, Table{14, 33, "/srv/data/TMC\\Sweden\\"},
          Table{6, 1, "/srv/data/TMC\\Belgium\\"}, Table{14, 17, "/srv/data/TMC\\Spain\\"},
          Table{9, 9, "/srv/data/TMC\\Denmark\\"}, Table{4, 9, "/srv/data/TMC\\Switzerland\\"},
          Table{15, 32, "/srv/data/TMC\\France\\"}, Table{10, 1, "/srv/data/TMC\\Austria\\"},
          Table{8, 17, "/srv/data/TMC\\Netherlands\\"}, Table{6, 17, "/srv/data/TMC\\Finland\\"},
          Table{12, 7, "/srv/data/TMC\\UnitedKingdom\\"}, Table{2, 25, "/srv/data/TMC\\CzechRepublic\\"}}) {
        const MrString* f = d.GetTmcTableFolder(t.cc, t.table);
        // The lookup gives null for an unknown key, so the pointer is asserted before it is used.
        // The casts to int are needed because a uint8_t would be printed as a character.
        ASSERT_NE(f, nullptr) << int(t.cc) << "/" << int(t.table);
        EXPECT_EQ(f->ToUtf8(), t.folder);
    }
    // Country code 13 is present with table 1 only. A lookup that compared just the country code
    // would find a folder here.
    EXPECT_EQ(d.GetTmcTableFolder(13, 2), nullptr);
    // The key hash: country code * 256 + table number.
    EXPECT_EQ(VyHashKey(TmcTableKey{13, 1}), 3329u);
    EXPECT_EQ(d.m_tmcLocationTables.GetHashTableSize(), 17u);
    d.SetDefaults(); // again: still 14, the old folders released
    EXPECT_EQ(d.m_tmcLocationTables.GetCount(), 14);
}

TEST_F(GuiConfigTest, SaveWritesTheGroupsAndTheirValues)
{
    AppConfig c;
    c.SetDefaults();
    c.m_clusterDbFileName = MrString(u"/tmp/PoiCluster.dbs");
    c.m_tmcServerSQLFileName = MrString("tmc.sql");
    c.m_csvFileName = MrString("pois.csv");
    c.m_clusterDbConfig.m_gdfDatabaseName = MrString("gdf.dbs");
    // A negative edge shows how a signed value is stored in an unsigned dword: 2^32 - 12 =
    // 4294967284, which is 0xFFFFFFF4.
    c.m_clusterDbConfig.m_filterRectBottom = -12;
    c.m_exportConfig.m_outputFile = MrString("out.qvf");
    c.m_exportConfig.m_directory = MrString("/maps/");
    // Action 1 and the mail switch set below differ from their defaults 0 and off, so the stored
    // values can only come from the current state.
    c.m_exportConfig.m_action = 1;
    SetSendEmailOnEvent(true);
    ASSERT_TRUE(c.Save());
    struct Dword {
        const char* key;
        const char* name;
        uint32_t value;
    };
    for (const Dword v :
         {Dword{kGeneral, "CreateClusterDB", 1}, Dword{kGeneral, "ExportQVF", 1}, Dword{kGeneral, "CreateServerSQL", 0},
          Dword{kGeneral, "SendEmailOnEvent", 1}, Dword{kGeneral, "CreatePhonemXML", 0},
          Dword{kClusterDB, "CreateRoutingGuidance", 0}, Dword{kClusterDB, "CreatePOI", 1},
          Dword{kClusterDB, "CreateGlobalElements", 1}, Dword{kClusterDB, "DeleteExistingDB", 1},
          Dword{kClusterDB, "FilterRectBottom", 0xFFFFFFF4u}, Dword{kClusterDB, "UsePostalCodesUK", 0},
          Dword{kClusterDB, "UsePostalCodesNL", 0}, Dword{kExport, "Action", 1}, Dword{kExport, "ExportPOI", 1},
          Dword{kExport, "ExportMAP", 0}, Dword{kExport, "ExportUK_TMC", 0}}) {
        // None of the expected values is 77, so a query that leaves the variable untouched cannot
        // pass as a stored 0 or 1.
        uint32_t got = 77;
        EXPECT_TRUE(m_store->QueryDword(v.key, v.name, got)) << v.name;
        EXPECT_EQ(got, v.value) << v.name;
    }
    struct Text {
        const char* key;
        const char* name;
        const char* value;
    };
    for (const Text t :
         {Text{kGeneral, "ClusterDBFileName", "/tmp/PoiCluster.dbs"}, Text{kGeneral, "TMCServerSQLFilename", "tmc.sql"},
          Text{kExport, "FilenameCsv", "pois.csv"}, Text{kClusterDB, "GDF", "gdf.dbs"}, Text{kExport, "QVF", "out.qvf"},
          Text{kExport, "Directory", "/maps/"}}) {
        // The fallback text differs from the expected ones, which makes a missing entry show up as
        // a mismatch.
        EXPECT_EQ(m_store->GetString(t.key, t.name, "<none>"), t.value) << t.name;
    }
    // Not saved: the compression switches and the routing layers.
    EXPECT_EQ(m_store->QueryType(kExport, "CompressPOI"), SettingsStore::ValueType::None);
    // Asking for the type tells a value that was never written from one that was written as 0.
    EXPECT_EQ(m_store->QueryType(kClusterDB, "NumberOfRoutingLayers"), SettingsStore::ValueType::None);
}

TEST_F(GuiConfigTest, LoadReadsOnlyItsFourValuesAndTheDefaultsWinAgain)
{
    // The four switches are planted with the opposite of their defaults, so a switch that still
    // has its default after Load was not read. Of the seven planted values only ExportQVF and the
    // three texts come through.
    m_store->SetDword(kGeneral, "ExportQVF", 0);
    m_store->SetDword(kGeneral, "CreateClusterDB", 0);
    m_store->SetDword(kClusterDB, "CreateMap", 1);
    m_store->SetString(kExport, "FilenameCsv", "from-registry.csv");
    m_store->SetString(kExport, "QVF", "from-registry.qvf");
    m_store->SetString(kExport, "Directory", "/registry/");
    m_store->SetDword(kExport, "ExportMAP", 1);
    AppConfig c;
    c.SetDefaults();
    ASSERT_TRUE(c.Load());
    EXPECT_FALSE(c.m_exportQVF);
    EXPECT_TRUE(c.m_createClusterDB); // not read back
    EXPECT_FALSE(c.m_clusterDbConfig.m_createMap);
    EXPECT_FALSE(c.m_exportConfig.m_exportMAP);
    EXPECT_EQ(c.m_csvFileName.ToLatin1(), "from-registry.csv");
    EXPECT_EQ(c.m_exportConfig.m_outputFile.ToLatin1(), "from-registry.qvf");
    EXPECT_EQ(c.m_exportConfig.m_directory.ToLatin1(), "/registry/");
    // A run re-applies the defaults: CreateMap = 1 from an earlier start has no effect.
    c.SetDefaults();
    // SetDefaults turns the loaded 0 back into true, while the loaded file name stays because
    // SetDefaults does not touch it. A stored ExportQVF therefore counts only when Load is the
    // later call.
    EXPECT_TRUE(c.m_exportQVF);
    EXPECT_FALSE(c.m_clusterDbConfig.m_createMap);
    EXPECT_EQ(c.m_exportConfig.m_outputFile.ToLatin1(), "from-registry.qvf");

    // Without values, ExportQVF defaults to 1 and the texts stay.
    m_store->Remove(kGeneral, "ExportQVF");
    m_store->Remove(kExport, "QVF");
    // Starting from false shows that Load assigns the fallback 1 when the value is missing, where
    // simply keeping the field would leave it false.
    c.m_exportQVF = false;
    c.m_exportConfig.m_outputFile = MrString("kept.qvf");
    c.Load();
    EXPECT_TRUE(c.m_exportQVF);
    EXPECT_EQ(c.m_exportConfig.m_outputFile.ToLatin1(), "kept.qvf");
}

TEST_F(GuiConfigTest, PrintoutOfARun)
{
    AppConfig c;
    c.SetDefaults();
    c.m_clusterDbFileName = MrString(u"/opt/app/PoiCluster.dbs");
    c.m_exportConfig.m_outputFile = MrString("/maps/speedcams.qvf");
    // Capturing starts just before Print, so that messages logged by the setup do not get into the
    // comparison.
    LogCapture log;
    c.Print();
    // The whole list is compared, which makes the order, the blank lines and the number of lines
    // part of the check. A line added to Print has to be added here too. The default action 0
    // selects the wording for all zones in one file.
    const std::vector<std::string> expected = {"",
                                               "Configuration",
                                               "-------------",
                                               "Cluster DB: /opt/app/PoiCluster.dbs",
                                               "Create cluster DB: yes",
                                               "Export QVF: yes",
                                               "",
                                               "Export Configuration",
                                               "--------------------",
                                               "Exporting all zones in one file: /maps/speedcams.qvf",
                                               "Exporting routing/guidance: no",
                                               "Exporting road names: no",
                                               "Exporting GeoCoder: no",
                                               "Exporting TMC: no",
                                               "Exporting TMC for UK: no",
                                               "Exporting map: no",
                                               "Exporting POIs: yes",
                                               ""};
    EXPECT_EQ(log.lines, expected);
}

TEST_F(GuiConfigTest, PrintoutByActionAndWithoutExport)
{
    struct Case {
        int action;
        std::vector<std::string> lines; // after the three heading lines
    };
    // Action 0 is covered by the test above. Action 1 prints the directory in place of the file,
    // and action 2 prints the file followed by a line with the selected zones.
    const Case cases[] = {
        {1, {"Exporting all zones separately in dir: /maps/"}},
        {2, {"Exporting selected zones in one file: one.qvf", "Selected export zones: 3;17;101"}},
    };
    for (const Case& k : cases) {
        // SetDefaults is not called on this object, so only the lines that depend on the action
        // are compared and the switch lines after them are left out.
        ExportConfig e;
        e.m_action = k.action;
        e.m_outputFile = MrString("one.qvf");
        e.m_directory = MrString("/maps/");
        // The zones appear in one line with semicolons between them and none after the last: 3, 17
        // and 101 give "3;17;101".
        for (int z : {3, 17, 101})
            e.m_selectedZones.Add(DbExportZone(z));
        LogCapture log;
        e.Print();
        // The range below starts three lines into the log and would run past the end of a shorter
        // one, so the length has to be asserted first.
        ASSERT_GE(log.lines.size(), 3u + k.lines.size());
        EXPECT_EQ(std::vector<std::string>(log.lines.begin() + 3, log.lines.begin() + 3 + k.lines.size()), k.lines);
    }
    AppConfig c;
    c.SetDefaults();
    c.m_exportQVF = false;
    LogCapture log;
    c.Print();
    // The six lines are a blank one, the title, its underline, the database path, the create
    // switch and the export switch. With the export off, Print ends there and leaves out the
    // export section.
    ASSERT_EQ(log.lines.size(), 6u);
    EXPECT_EQ(log.lines[5], "Export QVF: no");
}

TEST_F(GuiConfigTest, WithoutAPlatformContextNothingIsSavedOrLoaded)
{
    // TearDown calls Shutdown again on the same context, so Shutdown has to bear a second call.
    // SetDefaults also runs after it here; the failure is reported only by Save and Load.
    m_gds.Shutdown();
    AppConfig c;
    c.SetDefaults();
    EXPECT_FALSE(c.Save());
    EXPECT_FALSE(c.Load());
}

} // namespace

// The Garmin installer: the POI Loader found in the settings, started on the pois folder.
#include "InstallFixture.h"

#include "synctool/Install/Installers.h"

namespace install_test {
namespace {

using Garmin = InstallWorld;

// The installer reads the program's folder from the first key and writes the folder to load from
// into the second. The tests check the second key to see how far a run got.
const char* const kLoaderKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Garmin\\POI Loader";
const char* const kDirectoryKey = "Software\\Garmin\\POILoader\\Settings";
const char* const kQuestion =
    "Soll die Installation jetzt durchgeführt werden?\n\nBei Klicken auf den Button \"Ja\" werden Sie zunächst "
    "nach einem Zielverzeichnis für die Installation der mobilen und festen Radarfallen gefragt, aus welchem dann "
    "im nächsten Schritt die Installation auf dem Navigationsgerät erfolgt.\n\nBitte beachten Sie, das spätestens "
    "jetzt Ihr mobiles Navigationsgerät mit dem PC verbunden sein muss oder die Speicherkarte des "
    "Navigationsgerätes in ein Kartenlesegerät eingelegt ist.\n\nWie Sie die Verbindung mit Ihrem PC herstellen, "
    "entnehmen Sie bitte der Gebrauchsanweisung des Navigationsgerätes.";
const char* const kMissing =
    "Die notwendige Garmin-Software POI Loader konnte nicht gefunden werden. Bitte installieren Sie die Software "
    "die Ihrem Gerät beiliegt oder laden Sie die Software von der Garmin Webseite!";
const char* const kNoStart = "Konnte Garmin POI Loader nicht ausführen, bitte überprüfen Sie die Installation!";

TEST_F(Garmin, NoTouchesNothing)
{
    const fs::path loader = base / "Garmin" / "POI";
    // A program that could run is in place and registered, so the answer no is the one thing that
    // keeps it from starting.
    Script(loader / "PoiLoader.exe", base / "run.log");
    SettingsStore::Instance().SetString(kLoaderKey, "InstallDir", loader.string());
    ui.AddAnswer("yesno:no");
    SyncTool::InstallGarmin();
    EXPECT_EQ(ui.Texts("question"), (Strings{kQuestion}));
    EXPECT_EQ(Kinds(), "question");
    EXPECT_FALSE(fs::exists(base / "run.log"));
    EXPECT_FALSE(SettingsStore::Instance().KeyExists(kDirectoryKey));
    // Values set through the store stay in memory until something saves them; neither the fixture
    // nor this test does. A settings file here would mean that the installer had saved.
    EXPECT_FALSE(fs::exists(settingsFile));
}

TEST_F(Garmin, RunsThePoiLoaderSilentlyInThePoisFolder)
{
    const fs::path loader = base / "Garmin" / "POI";
    Script(loader / "PoiLoader.exe", base / "run.log");
    SettingsStore::Instance().SetString(kLoaderKey, "InstallDir", loader.string());
    ui.AddAnswer("yesno:yes");
    SyncTool::InstallGarmin();
    // The log is read right after the call, so InstallGarmin must not return before the program
    // has ended. The program gets one argument and runs with pois as its working folder.
    EXPECT_EQ(Get(base / "run.log"), "cwd=" + pois.string() + "\narg=/Silent\n");
    EXPECT_EQ(Kinds(), "question wait-open wait-close");
    // "Directory" names the pois folder, in the settings file too.
    SettingsStore saved(settingsFile.string());
    // A second store reads the file afresh, which proves that the value was saved and not just set
    // in memory. The fallback none would show a missing value.
    EXPECT_EQ(saved.GetString(kDirectoryKey, "Directory", "none"), pois.string() + "/");
    EXPECT_EQ(SettingsStore::Instance().GetString(kDirectoryKey, "Directory", "none"), pois.string() + "/");
}

TEST_F(Garmin, NoInstallDirGivesTheLinkNoticeAndMakesNoKey)
{
    struct Case {
        const char* name;
        bool set;
        std::string value;
    };
    // The row without a value has to come first: nothing removes InstallDir again, so after the
    // second row the key exists.
    const Case cases[] = {
        {"no value", false, ""},
        {"a folder name of 256 bytes does not fit", true, std::string(256, 'g')},
    };
    for (const Case& c : cases) {
        ui.ClearEvents();
        if (c.set)
            SettingsStore::Instance().SetString(kLoaderKey, "InstallDir", c.value);
        ui.AddAnswer("yesno:yes");
        SyncTool::InstallGarmin();
        EXPECT_EQ(Kinds(), "question wait-open wait-close link") << c.name;
        ASSERT_EQ(ui.Events().size(), 4u) << c.name;
        EXPECT_EQ(ui.Events()[3].text, kMissing) << c.name;
        EXPECT_EQ(ui.Events()[3].extra, "POI Loader\nhttps://www.garmin.com/de-DE/software/poiloader/") << c.name;
        EXPECT_EQ(SettingsStore::Instance().KeyExists(kLoaderKey), c.set) << c.name;
        // The search for the program comes before the write of Directory, so a missing program
        // leaves no key and no settings file behind.
        EXPECT_FALSE(SettingsStore::Instance().KeyExists(kDirectoryKey)) << c.name;
        EXPECT_FALSE(fs::exists(settingsFile)) << c.name;
    }
    // InstallDir still holds the 256 bytes of the last row. The word error is returned in place of
    // a folder; 255 bytes is the longest value that comes back whole.
    EXPECT_EQ(SyncTool::FindGarminPoiLoader(), "error");
    SettingsStore::Instance().SetString(kLoaderKey, "InstallDir", std::string(255, 'g'));
    EXPECT_EQ(SyncTool::FindGarminPoiLoader(), std::string(255, 'g'));
}

TEST_F(Garmin, AProgramThatMayNotRunIsNotStarted)
{
    struct Case {
        const char* name;
        fs::perms program;
        fs::perms folder;
        bool directory; // PoiLoader.exe is a folder
    };
    // The write bits decide in the middle rows: 0775 lets the group write, 0757 and the folder's
    // 0777 let everyone. Each of these programs could be executed, and is refused all the same.
    const Case cases[] = {
        {"not executable", fs::perms(0644), fs::perms(0755), false},
        {"writable by its group", fs::perms(0775), fs::perms(0755), false},
        {"writable by everyone", fs::perms(0757), fs::perms(0755), false},
        {"in a folder everyone may write", fs::perms(0755), fs::perms(0777), false},
        {"no file but a folder", fs::perms(0755), fs::perms(0755), true},
        {"missing", fs::perms::none, fs::perms(0755), false},
    };
    for (const Case& c : cases) {
        ui.ClearEvents();
        const fs::path loader = base / "Loader";
        fs::remove_all(loader);
        fs::remove(base / "run.log");
        if (c.directory)
            fs::create_directories(loader / "PoiLoader.exe");
        else if (c.program != fs::perms::none)
            Script(loader / "PoiLoader.exe", base / "run.log");
        fs::create_directories(loader);
        // Script() sets the program and its folder to 0755, so the modes of the row have to be
        // applied after it.
        if (!c.directory && c.program != fs::perms::none)
            fs::permissions(loader / "PoiLoader.exe", c.program);
        fs::permissions(loader, c.folder);
        SettingsStore::Instance().SetString(kLoaderKey, "InstallDir", loader.string());
        ui.AddAnswer("yesno:yes");
        SyncTool::InstallGarmin();
        // The notice comes while the wait window is still open, unlike the link notice for a
        // missing InstallDir, which follows its closing.
        EXPECT_EQ(Kinds(), "question wait-open notice wait-close") << c.name;
        EXPECT_EQ(ui.NoticeTexts(), (Strings{kNoStart})) << c.name;
        EXPECT_FALSE(fs::exists(base / "run.log")) << c.name;
        // Directory is written before the start is tried, so it names the pois folder even when
        // the program does not run.
        EXPECT_EQ(SettingsStore::Instance().GetString(kDirectoryKey, "Directory", "none"), pois.string() + "/")
            << c.name;
        fs::permissions(loader, fs::perms(0755));
    }
}

} // namespace
} // namespace install_test

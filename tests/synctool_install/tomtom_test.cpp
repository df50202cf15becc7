// The TomTom installer: map folders on the device or on cards, the choice, the copy.
#include "InstallFixture.h"

#include "synctool/Install/DeviceInstaller.h"
#include "synctool/Install/Installers.h"

namespace install_test {
namespace {

using TomTom = InstallWorld;

// Checks how the TomTom installer finds map folders, offers them and copies the pois folder into
// the chosen one. Maps on the device come first; cards are searched when the device is absent or
// has none, and a folder picked by hand is the last resort. Each test sets up folders and the
// DeviceFolder setting, queues one answer per expected dialog and then compares the dialogs shown
// and the resulting file trees.
const char* const kTransferred = "Die Daten wurden erfolgreich übertragen.\n\nKlicken Sie auf den Button \"Ok\".";
const char* const kNotTransferred = "Die Daten konnten nicht übertragen werden.";

// Both files together make a folder count as a map. Each is one byte long, hence the ":1" in the
// expected trees.
void MapFolder(const fs::path& folder)
{
    InstallWorld::Put(folder / "faces.dat", "f");
    InstallWorld::Put(folder / "mapinfo.dat", "m");
}

TEST_F(TomTom, DeviceMapsSubFolderFirstAndCopiedThroughTheDevice)
{
    Put(pois / "Blitzer.ov2", "ov2!");
    Put(pois / "Blitzer.bmp", "BM");
    MapFolder(device / "SDMMC" / "Europe");
    MapFolder(device / "SDMMC" / "Europe" / "Alps");
    // A folder with just one of the two files must not be offered.
    Put(device / "SDMMC" / "Half" / "faces.dat", "f");
    Cards({"E"});
    // This map is complete but stays out of the list below, because the device has maps of its
    // own.
    MapFolder(Card("E") / "Card");
    ui.AddAnswer("yesno:yes");
    ui.AddAnswer("map:\\SDMMC\\Europe");
    auto recorder = Recorder();
    SyncTool::InstallTomTom(recorder);
    // One dialog lists both folders, one to a line, with the nested Alps before Europe that
    // contains it.
    EXPECT_EQ(ui.Texts("map"), (Strings{"\\SDMMC\\Europe\\Alps\n\\SDMMC\\Europe"}));
    EXPECT_EQ(ui.NoticeTexts(), (Strings{kTransferred}));
    // The files go into the chosen folder alone; Alps keeps its two files.
    EXPECT_EQ(Tree(device / "SDMMC" / "Europe"),
              "Alps/ Alps/faces.dat:1 Alps/mapinfo.dat:1 Blitzer.bmp:2 Blitzer.ov2:4 faces.dat:1 mapinfo.dat:1");
    EXPECT_EQ(Tree(Card("E")), "Card/ Card/faces.dat:1 Card/mapinfo.dat:1");
    EXPECT_EQ(recorder->depth, 0);
    EXPECT_TRUE(ui.Problems().empty());
}

TEST_F(TomTom, CardsInNameOrderAndTheLocalCopy)
{
    struct Case {
        const char* name;
        bool deviceAnswers; // a device without maps
        const char* choice;
    };
    const Case cases[] = {
        {"no device, two cards", false, "F/Benelux"},
        {"a device without maps, two cards", true, "E/Europe"},
    };
    for (const Case& c : cases) {
        // Clears the cards with the files copied in the case before, so that the trees below show
        // this run's work.
        fs::remove_all(base / "media");
        ui.ClearEvents();
        Put(pois / "A.ov2", "a");
        // Given as F, E on purpose: the offered list must still name E before F.
        Cards({"F", "E"});
        MapFolder(Card("E") / "Europe");
        MapFolder(Card("F") / "Benelux");
        if (!c.deviceAnswers)
            Set("DeviceFolder", (base / "unplugged").string());
        else
            Set("DeviceFolder", device.string());
        // The device keeps an empty SDMMC folder in both cases. In the second it answers without a
        // map to offer, and the unchanged tree shows that nothing was copied there by mistake.
        fs::create_directories(device / "SDMMC");
        const std::string chosen = (base / "media" / c.choice).string();
        ui.AddAnswer("yesno:yes");
        ui.AddAnswer("map:" + chosen);
        SyncTool::InstallTomTom();
        EXPECT_EQ(ui.Texts("map"), (Strings{(Card("E") / "Europe").string() + "\n" + (Card("F") / "Benelux").string()}))
            << c.name;
        EXPECT_EQ(ui.NoticeTexts(), (Strings{kTransferred})) << c.name;
        EXPECT_EQ(Tree(chosen), "A.ov2:1 faces.dat:1 mapinfo.dat:1") << c.name;
        EXPECT_EQ(Tree(device), "SDMMC/") << c.name;
        EXPECT_TRUE(ui.Problems().empty()) << c.name;
    }
}

// Wherever the user steps out, the run ends there without a notice. The expected kinds stop at the
// cancelled dialog, so a further dialog or a started copy would show.
TEST_F(TomTom, CancelledChoicesDoNothing)
{
    Put(pois / "A.ov2", "a");
    MapFolder(device / "Europe");
    struct Case {
        const char* name;
        Strings answers;
        bool deviceThere;
        const char* kinds;
    };
    const Case cases[] = {
        {"\"Nein\"", {"yesno:no"}, true, "question"},
        {"map choice cancelled", {"yesno:yes", "map:"}, true, "question wait-open wait-close map"},
        {"not-found dialog cancelled", {"yesno:yes", "device:cancel"}, false, "question wait-open wait-close device"},
        {"folder choice cancelled",
         {"yesno:yes", "device:browse", "folder:error"},
         false,
         "question wait-open wait-close device folder"},
    };
    for (const Case& c : cases) {
        ui.ClearEvents();
        for (const std::string& a : c.answers)
            ui.AddAnswer(a);
        // Set for each case, as the setting would otherwise carry over from the case before.
        Set("DeviceFolder", c.deviceThere ? device.string() : (base / "unplugged").string());
        SyncTool::InstallTomTom();
        EXPECT_EQ(Kinds(), c.kinds) << c.name;
        EXPECT_TRUE(ui.NoticeTexts().empty()) << c.name;
        EXPECT_EQ(Tree(device / "Europe"), "faces.dat:1 mapinfo.dat:1") << c.name;
        EXPECT_TRUE(ui.Problems().empty()) << c.name;
    }
}

TEST_F(TomTom, RetryFindsTheCardPluggedInMeanwhile)
{
    Put(pois / "A.ov2", "a");
    Set("DeviceFolder", (base / "unplugged").string());
    Cards({"E"});
    // Runs when the not-found dialog comes up, so the first search sees an empty card and the one
    // after "retry" finds the map.
    ui.onDeviceNotFound = [this] { MapFolder(Card("E") / "Europe"); };
    ui.AddAnswer("yesno:yes");
    ui.AddAnswer("device:retry");
    ui.AddAnswer("map:" + (Card("E") / "Europe").string());
    SyncTool::InstallTomTom();
    // The second pair of wait-open and wait-close is the repeated search. The third follows the
    // choice of the map and ends before the copy shows its progress.
    EXPECT_EQ(Kinds(), "question wait-open wait-close device wait-open wait-close map wait-open wait-close "
                       "progress-open progress-pos progress-text progress-close notice");
    EXPECT_EQ(Tree(Card("E") / "Europe"), "A.ov2:1 faces.dat:1 mapinfo.dat:1");
}

TEST_F(TomTom, ChosenFolderAndItsNotice)
{
    Set("DeviceFolder", (base / "unplugged").string());
    const std::string chosen = (base / "Meine Karten").string();
    fs::create_directories(chosen);
    struct Case {
        const char* name;
        // Names of the files put into the pois folder, one byte each; an empty list leaves the
        // folder there but empty.
        Strings files;
        std::string notice;
        const char* tree;
    };
    const Case cases[] = {
        {"the pois folder copied",
         {"A.ov2", "A.bmp"},
         "Die Daten wurden erfolgreich unter " + chosen +
             "/ gespeichert.\n\nBitte kopieren Sie nun alle Dateien aus diesem Verzeichnis in das Kartenverzeichnis "
             "des TomTom Gerätes bzw. der TomTom Software.\n\nKlicken Sie auf den Button \"Ok\".",
         "A.bmp:1 A.ov2:1"},
        {"an empty pois folder", {}, kNotTransferred, ""},
    };
    for (const Case& c : cases) {
        // Source and target are both emptied, so the files of the first case can neither be copied
        // again nor be left over in the second. There an empty source must give the failure
        // notice, not a success with nothing saved.
        fs::remove_all(pois);
        fs::create_directories(pois);
        fs::remove_all(chosen);
        fs::create_directories(chosen);
        for (const std::string& f : c.files)
            Put(pois / f, "x");
        ui.ClearEvents();
        ui.AddAnswer("yesno:yes");
        ui.AddAnswer("device:browse");
        ui.AddAnswer("folder:" + chosen);
        SyncTool::InstallTomTom();
        EXPECT_EQ(ui.Texts("folder"),
                  (Strings{"Es wurde kein Gerät gefunden.\nBitte wählen Sie das Zielverzeichnis für die Software:"}))
            << c.name;
        EXPECT_EQ(ui.NoticeTexts(), (Strings{c.notice})) << c.name;
        EXPECT_EQ(Tree(chosen), c.tree) << c.name;
    }
}

} // namespace
} // namespace install_test

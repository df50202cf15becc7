// The installation engine: target search per family, the common frame, folder searches on the
// device and on cards, and the copies to the target.
#include "InstallFixture.h"

#include "synctool/FileUtils.h"
#include "synctool/Install/DeviceInstaller.h"
#include "synctool/Install/Installers.h"

namespace install_test {
namespace {

using SyncTool::DeviceInstaller;
using SyncTool::InstallFrame;

using Engine = InstallWorld;

// A Vestrel target needs two files: Poi.cfg and, below the same folder, Poi\poi.pc. The folder of
// Poi.cfg then becomes the root of the layer folder and of both target folders, so a hit in
// \Storage Card\Vestrel gives \Storage Card\Vestrel\MapRegions and \Storage
// Card\Vestrel\Poi\vestrel.
TEST_F(Engine, VestrelTargetFromTheFolderHoldingPoiCfg)
{
    struct Case {
        const char* name;
        Strings files; // device files
        bool found;
        const char* fileA;
        const char* fileB;
        const char* layers;
        const char* target1;
        const char* target2;
    };
    // The third row stops half way: Poi.cfg is found and fills deviceFileA, but Res\poi.pc does
    // not stand in for Poi\poi.pc, so deviceFileB, the layer folder and target 1 stay empty. Both
    // failing rows leave target 2 at a bare backslash; an empty targetFolder2 is therefore no sign
    // of a miss.
    const Case cases[] = {
        {"Poi.cfg in the root",
         {"Poi.cfg", "Poi/poi.pc"},
         true,
         "\\poi.cfg",
         "\\Poi\\poi.pc",
         "\\Res\\",
         "\\MapRegions",
         "\\Poi\\vestrel"},
        {"Poi.cfg on the card",
         {"Windows/x.txt", "Storage Card/Vestrel/POI.CFG", "Storage Card/Vestrel/Poi/poi.pc"},
         true,
         "\\Storage Card\\Vestrel\\poi.cfg",
         "\\Storage Card\\Vestrel\\Poi\\poi.pc",
         "\\Storage Card\\Vestrel\\Res\\",
         "\\Storage Card\\Vestrel\\MapRegions",
         "\\Storage Card\\Vestrel\\Poi\\vestrel"},
        {"no Poi\\poi.pc beside Poi.cfg", {"Poi.cfg", "Res/poi.pc"}, false, "\\poi.cfg", "", "", "", "\\"},
        {"no Poi.cfg", {"Poi/poi.pc"}, false, "", "", "", "", "\\"},
    };
    for (const Case& c : cases) {
        fs::remove_all(device);
        for (const std::string& f : c.files)
            Put(device / f, "x");
        // A new installer for each row, so that no path found in an earlier row can pass for a
        // result of this one. Recorder() also makes the device folder again if it is missing.
        DeviceInstaller installer(Recorder());
        EXPECT_EQ(installer.FindTarget("", "pois\\", DeviceInstaller::kVestrel), c.found) << c.name;
        // configured does not mean that a target was found: it is true in the two failing rows as
        // well, where connected is false.
        EXPECT_TRUE(installer.configured) << c.name;
        EXPECT_EQ(installer.connected, c.found) << c.name;
        // The file name comes back in the installer's spelling, not the device's: the card row
        // holds POI.CFG and expects poi.cfg.
        EXPECT_EQ(installer.deviceFileA, c.fileA) << c.name;
        EXPECT_EQ(installer.deviceFileB, c.fileB) << c.name;
        EXPECT_EQ(installer.deviceLayerFolder, c.layers) << c.name;
        EXPECT_EQ(installer.targetFolder1, c.target1) << c.name;
        EXPECT_EQ(installer.targetFolder2, c.target2) << c.name;
        EXPECT_EQ(installer.sourceFolder, (program / "pois").string() + "/") << c.name;
        EXPECT_EQ(installer.twoCopySets, c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(installer.mask1, "*.qvf");
            EXPECT_EQ(installer.mask2, "*.png");
        }
    }
    // One pair for each of the four FindTarget calls, the failing ones included: a miss closes the
    // wait window too.
    EXPECT_EQ(Kinds(), "wait-open wait-close wait-open wait-close wait-open wait-close wait-open wait-close");
}

// The outcome notice: a failure whatever the copy did while ticked tables are left out.
TEST_F(Engine, OutcomeWhileTablesAreLeftOut)
{
    struct Case {
        bool copied;
        bool leftOut;
        const char* notice;
    };
    const Case cases[] = {
        {true, false, SyncTool::InstallTexts::Transferred},
        {false, false, SyncTool::InstallTexts::NotTransferred},
        {true, true, SyncTool::InstallTexts::NotTransferred},
        {false, true, SyncTool::InstallTexts::NotTransferred},
    };
    for (const Case& c : cases) {
        // Drops the notice of the row before; the check below compares the whole list of notices
        // with a single text.
        ui.ClearEvents();
        {
            // An empty list opens a scope that does not count as tables left out, so the same line
            // serves both kinds of row.
            SyncTool::TablesLeftOut scope(c.leftOut ? Strings{"T"} : Strings{});
            EXPECT_EQ(SyncTool::TablesLeftOut::Any(), c.leftOut);
            {
                SyncTool::TablesLeftOut inner(Strings{}); // an inner scope keeps what the outer one says
                SyncTool::ShowTransferResult(c.copied);
            }
        }
        // The outer scope has ended here, and its end must take its names back; otherwise the next
        // row would start with tables left out.
        EXPECT_FALSE(SyncTool::TablesLeftOut::Any());
        EXPECT_EQ(ui.NoticeTexts(), Strings{c.notice}) << c.copied << c.leftOut;
    }
}

// The names of the tables left out, for the installers: those of every scope in force.
TEST_F(Engine, TheTablesLeftOutAreNamedWhileTheirScopesLast)
{
    {
        SyncTool::TablesLeftOut outer(Strings{"A"});
        EXPECT_TRUE(SyncTool::TablesLeftOut::Any());
        {
            // Names are listed from the outermost scope to the innermost: A, then B and C. When
            // the inner scope ends, its own two names go and A stays.
            SyncTool::TablesLeftOut inner(Strings{"B", "C"});
            EXPECT_EQ(SyncTool::TablesLeftOut::Tables(), (Strings{"A", "B", "C"}));
        }
        EXPECT_EQ(SyncTool::TablesLeftOut::Tables(), Strings{"A"});
        {
            SyncTool::TablesLeftOut none(Strings{});
            EXPECT_TRUE(SyncTool::TablesLeftOut::Any()) << "an inner scope keeps what the outer one says";
        }
    }
    EXPECT_FALSE(SyncTool::TablesLeftOut::Any());
    EXPECT_TRUE(SyncTool::TablesLeftOut::Tables().empty());
    // The same empty list gave true above, inside the scope of A. Alone it gives false: Any()
    // depends on the names in force, not on whether a scope is open.
    SyncTool::TablesLeftOut none(Strings{});
    EXPECT_FALSE(SyncTool::TablesLeftOut::Any());
}

TEST_F(Engine, NoDeviceAndNoCardIsNotFound)
{
    // The setting names a folder that is not created, which stands for a device that is not
    // plugged in.
    Set("DeviceFolder", (base / "unplugged").string());
    Cards({"E"});
    // Shares its last part with the marker Navman\MyPOI but lies below Other, so this checks that
    // the marker has to match as a whole and not by MyPOI alone.
    Put(Card("E") / "Other" / "MyPOI" / "x", "x");
    // Without an argument the installer takes the device of the settings. Recorder() would hand it
    // the folder device, made on the spot, and the test would have a device after all.
    DeviceInstaller installer;
    EXPECT_FALSE(installer.FindTarget("", "pois\\", DeviceInstaller::kVestrel));
    EXPECT_FALSE(installer.FindTarget("Navman\\MyPOI", "pois\\", DeviceInstaller::kNavman));
    EXPECT_FALSE(installer.connected);
}

TEST_F(Engine, NavmanOnTheDeviceAndOnCards)
{
    // On the device: the folder Navman holding curmaps.xml and SmartST_CE\UserData holding poitypes.xml.
    Put(device / "My Flash Disk" / "Navman" / "curmaps.xml", "<curmaps/>");
    Put(device / "My Flash Disk" / "SmartST_CE" / "UserData" / "poitypes.xml", "<poitypes/>");
    {
        DeviceInstaller installer(Recorder());
        ASSERT_TRUE(installer.FindTarget("Navman\\MyPOI", "pois\\", DeviceInstaller::kNavman));
        EXPECT_TRUE(installer.connected);
        // MyPOI is not on the device yet: the path is built below the Navman folder that holds
        // curmaps.xml. Both copy sets go into this one folder and differ in their masks, *.map and
        // *.bm.
        EXPECT_EQ(installer.targetFolder1, "\\My Flash Disk\\Navman\\MyPOI");
        EXPECT_EQ(installer.targetFolder2, "\\My Flash Disk\\Navman\\MyPOI");
        // A built path as well: the test puts no custompoi.xml on the device, and the target is
        // found without it.
        EXPECT_EQ(installer.deviceFileA, "\\My Flash Disk\\Navman\\custompoi.xml");
        EXPECT_EQ(installer.deviceFileB, "\\My Flash Disk\\SmartST_CE\\UserData\\poitypes.xml");
        EXPECT_EQ(installer.mask1, "*.map");
        EXPECT_EQ(installer.mask2, "*.bm");
        EXPECT_TRUE(installer.twoCopySets);
    }
    // Without poitypes.xml the device does not count; of the cards E: and F: only E: holds
    // Navman\MyPOI (written in other case there).
    fs::remove_all(device / "My Flash Disk" / "SmartST_CE");
    Cards({"E", "F"});
    Put(Card("E") / "navman" / "mypoi" / "old.map", "m");
    Put(Card("F") / "Navman" / "other.txt", "t");
    DeviceInstaller installer(Recorder());
    ASSERT_TRUE(installer.FindTarget("Navman\\MyPOI", "pois\\", DeviceInstaller::kNavman));
    // FindTarget gives true for a card too. connected tells the two apart: true for a target on
    // the device, false for one on a card.
    EXPECT_FALSE(installer.connected);
    std::vector<std::string> results;
    EXPECT_TRUE(installer.FindOnRemovableDrives("\\", {"Navman\\MyPOI"}, nullptr, results, false));
    // The result keeps the spelling found on the card, navman/mypoi, not that of the pattern. Card
    // F has the Navman folder without MyPOI below it and adds nothing.
    EXPECT_EQ(results, (Strings{(Card("E") / "navman" / "mypoi").string()}));
}

TEST_F(Engine, LocalSearchOrderAndMatching)
{
    Cards({"F", "E"}); // listed F first: cards are taken in name order
    Put(Card("E") / "b" / "Maps" / "faces.dat", "1");
    Put(Card("E") / "b" / "Maps" / "MAPINFO.DAT", "1");
    // B and b are two folders here, so the test needs a file system that tells upper from lower
    // case. Their contents are not pooled: the faces.dat in B/Maps does not pair up with the
    // MAPINFO.DAT in b/Maps.
    Put(Card("E") / "B" / "Maps" / "faces.dat", "1"); // no mapinfo.dat: no map folder
    Put(Card("E") / "a" / "Europe" / "Alps" / "faces.dat", "1");
    Put(Card("E") / "a" / "Europe" / "Alps" / "mapinfo.dat", "1");
    Put(Card("E") / "a" / "Europe" / "faces.dat", "1");
    Put(Card("E") / "a" / "Europe" / "mapinfo.dat", "1");
    Put(Card("F") / "Benelux" / "faces.dat", "1");
    Put(Card("F") / "Benelux" / "mapinfo.dat", "1");
    Put(Card("F") / "Half" / "faces.dat", "1");
    // Both files must lie in the same folder, with the case of their names ignored: b/Maps counts
    // with MAPINFO.DAT, Half with faces.dat alone does not. The rows below keep a pointer to this
    // list, so it has to outlive them.
    const Strings both = {"faces.dat", "mapinfo.dat"};
    const std::string e = Card("E").string();
    const std::string f = Card("F").string();
    struct Case {
        const char* name;
        Strings patterns;
        // Null asks for no files, and the pattern alone decides. The empty pattern is the reverse:
        // it fits folders of any name and leaves the choice to the required files.
        const Strings* required;
        bool collectAll;
        bool result;
        Strings results;
    };
    // Collecting all, the search adds a folder after its sub-folders, so Alps stands before
    // Europe. For the first match it tests a folder before going in: a/Europe fits and ends the
    // search, and Alps is not reached.
    const Case cases[] = {
        {"all map folders: sub-folders first, names in order, card E first",
         {""},
         &both,
         true,
         true,
         {e + "/a/Europe/Alps", e + "/a/Europe", e + "/b/Maps", f + "/Benelux"}},
        {"first match only: a matching folder is not entered", {""}, &both, false, true, {e + "/a/Europe"}},
        {"a pattern matched without regard to case, as found",
         {"EUROPE\\alps"},
         nullptr,
         true,
         true,
         {e + "/a/Europe/Alps"}},
        {"second pattern after a miss", {"Garmin", "benelux"}, nullptr, false, true, {f + "/Benelux"}},
        {"nothing", {"TomTom"}, nullptr, true, false, {}},
    };
    DeviceInstaller installer(Recorder());
    for (const Case& c : cases) {
        // The old entry must be gone afterwards, also in the row that finds nothing: the search
        // replaces the list instead of adding to it.
        Strings results = {"stale"};
        EXPECT_EQ(installer.FindOnRemovableDrives("\\", c.patterns, c.required, results, c.collectAll), c.result)
            << c.name;
        EXPECT_EQ(results, c.results) << c.name;
    }
    EXPECT_TRUE(DeviceInstaller::LocalPathExists(e + "/", "A\\EUROPE\\Alps\\Faces.Dat"));
    // Both a and b exist on the card, so the file system itself would resolve this path. It is
    // refused because of the .. part.
    EXPECT_FALSE(DeviceInstaller::LocalPathExists(e + "/", "a\\..\\b"));
    EXPECT_FALSE(DeviceInstaller::LocalPathExists(e + "/", "a\\Asia"));
}

TEST_F(Engine, LocalSearchTakesNoLinkOutOfTheCard)
{
    Cards({"E"});
    Put(outside / "Stolen" / "faces.dat", "1");
    Put(outside / "Stolen" / "mapinfo.dat", "1");
    Put(Card("E") / "Real" / "faces.dat", "1");
    Put(Card("E") / "Real" / "mapinfo.dat", "1");
    fs::create_directory_symlink(outside / "Stolen", Card("E") / "Away");
    // Unlike Away, this link leads to a folder on the same card. What counts is where a link ends,
    // not that it is one.
    fs::create_directory_symlink(Card("E") / "Real", Card("E") / "Here");
    const Strings both = {"faces.dat", "mapinfo.dat"};
    DeviceInstaller installer(Recorder());
    Strings results;
    EXPECT_TRUE(installer.FindOnRemovableDrives("\\", {""}, &both, results, true));
    // Real is reported twice, once under the name of the link: the search does not merge two ways
    // to the same folder. Stolen, behind Away, holds both files and is still absent.
    EXPECT_EQ(results, (Strings{(Card("E") / "Here").string(), (Card("E") / "Real").string()}));
    EXPECT_FALSE(DeviceInstaller::LocalPathExists(Card("E").string() + "/", "Away\\faces.dat"));
}

TEST_F(Engine, MediaFoldersFromTheSetting)
{
    Put(base / "media" / "plain-file", "x");
    fs::create_directories(base / "media" / "B");
    fs::create_directories(base / "media" / "A");
    fs::create_directory_symlink(base / "media" / "A", base / "media" / "C");
    // Six parts: a folder, a missing one, a plain file, a link to A, the empty part between the
    // two semicolons, and A with its slash already there. Two entries result, A and B, sorted by
    // name and each with exactly one slash at its end.
    Set("MediaFolders", (base / "media" / "B").string() + ";" + (base / "media" / "missing").string() + ";" +
                            (base / "media" / "plain-file").string() + ";" + (base / "media" / "C").string() + ";;" +
                            (base / "media" / "A").string() + "/");
    Strings drives = {"stale"};
    EXPECT_TRUE(DeviceInstaller::ListRemovableDrives(drives));
    EXPECT_EQ(drives, (Strings{(base / "media" / "A").string() + "/", (base / "media" / "B").string() + "/"}));
    Set("MediaFolders", (base / "media" / "missing").string());
    // A call that finds no folder also empties the list, so the drives of the call before are not
    // left in it.
    EXPECT_FALSE(DeviceInstaller::ListRemovableDrives(drives));
    EXPECT_TRUE(drives.empty());
}

TEST_F(Engine, LocalListingsInNameOrderWithCaseIgnored)
{
    for (const char* name : {"b.map", "C.map", "A.map", "a.map"})
        Put(pois / name, "m");
    Strings paths, names;
    SyncTool::FindFilesRecursive(pois.string() + "/", paths, names, "*.MAP");
    // Plain byte order would be A, C, a, b. With case ignored b.map comes before C.map, and the
    // tie between A.map and a.map is settled with the capital first. The mask *.MAP takes the
    // lower-case endings too.
    EXPECT_EQ(names, (Strings{"A.map", "a.map", "b.map", "C.map"}));
    // The device copy takes them in the same order.
    DeviceInstaller installer(Recorder());
    ASSERT_TRUE(installer.CopyToDevice(pois.string() + "/", "\\T\\", "*.map"));
    EXPECT_EQ(ui.Texts("progress-text"),
              (Strings{"Kopiere\nA.map", "Kopiere\na.map", "Kopiere\nb.map", "Kopiere\nC.map"}));
}

TEST_F(Engine, NoAnswerEndsWithoutSearch)
{
    ui.AddAnswer("yesno:no");
    auto recorder = Recorder();
    DeviceInstaller installer(recorder);
    EXPECT_EQ(SyncTool::RunInstallFrame(installer, "", "pois\\", DeviceInstaller::kVestrel), InstallFrame::Declined);
    // The recorder notes every call to the device layer, so the empty list shows that the question
    // comes before the search. configured is still false for the same reason.
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_FALSE(installer.configured);
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(ui.Events()[0].kind, "question");
    EXPECT_EQ(ui.Events()[0].text,
              "Soll die Installation jetzt durchgeführt werden?\n\nBitte beachten Sie, das spätestens jetzt Ihr "
              "mobiles Navigationsgerät mit dem PC verbunden sein muss oder die Speicherkarte des "
              "Navigationsgerätes in ein Kartenlesegerät eingelegt ist.\n\nWie Sie die Verbindung mit Ihrem PC "
              "herstellen, entnehmen Sie bitte der Gebrauchsanweisung des Navigationsgerätes.");
}

TEST_F(Engine, NotFoundDialogAnswers)
{
    // The device is plugged in while the not-found dialog is up; "Wiederholen" finds it.
    struct Case {
        const char* answer;
        InstallFrame outcome;
        const char* kinds;
    };
    const Case cases[] = {
        {"device:retry", InstallFrame::Found, "question wait-open wait-close device wait-open wait-close"},
        {"device:browse", InstallFrame::Browse, "question wait-open wait-close device"},
        {"device:cancel", InstallFrame::Cancelled, "question wait-open wait-close device"},
    };
    for (const Case& c : cases) {
        fs::remove_all(device);
        ui.ClearEvents();
        // Both answers are queued beforehand because the frame asks its two questions within one
        // call: first yes or no, then the not-found dialog.
        ui.AddAnswer("yesno:yes");
        ui.AddAnswer(c.answer);
        // The device appears in all three rows. Browse and cancel still end with connected false,
        // although a search would now succeed, which shows that retry alone starts another pass.
        ui.onDeviceNotFound = [this] {
            Put(device / "Poi.cfg", "c");
            Put(device / "Poi" / "poi.pc", "p");
        };
        DeviceInstaller installer; // the device of the settings, looked for anew at every pass
        EXPECT_EQ(SyncTool::RunInstallFrame(installer, "", "pois\\", DeviceInstaller::kVestrel), c.outcome) << c.answer;
        EXPECT_EQ(Kinds(), c.kinds) << c.answer;
        EXPECT_EQ(installer.connected, c.outcome == InstallFrame::Found) << c.answer;
        EXPECT_TRUE(ui.Problems().empty()) << c.answer;
    }
}

TEST_F(Engine, PoiCfgWithoutPoiPcShowsTheNotFoundDialog)
{
    Put(device / "Poi.cfg", "c");
    ui.AddAnswer("yesno:yes");
    ui.AddAnswer("device:cancel");
    DeviceInstaller installer(Recorder());
    EXPECT_EQ(SyncTool::RunInstallFrame(installer, "", "pois\\", DeviceInstaller::kVestrel), InstallFrame::Cancelled);
    // Half a target is treated like none: the search ends, the wait window closes and the same
    // dialog comes up as without a device.
    EXPECT_EQ(Kinds(), "question wait-open wait-close device");
    EXPECT_FALSE(installer.connected);
    EXPECT_TRUE(ui.NoticeTexts().empty());
}

TEST_F(Engine, SearchFromAFolderTakesNoLinkOutOfIt)
{
    Put(outside / "Maps" / "faces.dat", "1");
    Put(base / "card" / "Inner" / "faces.dat", "1");
    fs::create_directory_symlink(outside, base / "card" / "Out");
    fs::create_directory_symlink(base / "card" / "Inner", base / "card" / "Again");
    const Strings required = {"faces.dat"};
    DeviceInstaller installer(Recorder());
    Strings results;
    // The step's own result says whether this folder matched; the matches below are in results.
    EXPECT_FALSE(installer.SearchLocalFolder((base / "card").string() + "/", "", &required, results, true));
    // Again leads to a folder inside the start folder and is listed beside Inner. Out leads away
    // from it, so the matching folder Maps behind it is missing here.
    EXPECT_EQ(results, (Strings{(base / "card" / "Again").string(), (base / "card" / "Inner").string()}));
}

TEST_F(Engine, CopyToDeviceWithSubFolder)
{
    Put(pois / "a.txt", "aaa");
    Put(pois / "sub" / "b.txt", "bb");
    Put(pois / "sub" / "deeper" / "c.txt", "c");
    auto recorder = Recorder();
    DeviceInstaller installer(recorder);
    ASSERT_TRUE(installer.CopyToDevice(pois.string() + "/", "\\Target\\", "*.*"));
    EXPECT_EQ(Tree(device), "Target/ Target/a.txt:3 Target/sub/ Target/sub/b.txt:2 Target/sub/deeper/ "
                            "Target/sub/deeper/c.txt:1");
    Strings creates;
    for (const std::string& call : recorder->calls)
        if (call.rfind("CreateDirectory", 0) == 0)
            creates.push_back(call);
    // The parent comes before the child and each folder is created once, however deep the files
    // lie.
    EXPECT_EQ(creates, (Strings{"CreateDirectory \\Target\\", "CreateDirectory \\Target\\sub\\",
                                "CreateDirectory \\Target\\sub\\deeper\\"}));
    // The bar is opened with the number of files, 3, which has to be counted before the first
    // copy; folders do not count as steps.
    EXPECT_EQ(ui.Texts("progress-open"), (Strings{"3"}));
    EXPECT_EQ(ui.Texts("progress-pos"), (Strings{"1", "2", "3"}));
    EXPECT_EQ(ui.Texts("progress-text"), (Strings{"Kopiere\na.txt", "Kopiere\nb.txt", "Kopiere\nc.txt"}));
    EXPECT_FALSE(ui.Progress().open);
    // depth must be back at 0 when the copy returns; the failure test below demands the same after
    // a copy that broke off.
    EXPECT_EQ(recorder->depth, 0);
}

TEST_F(Engine, CopyToDeviceFailures)
{
    Put(outside / "secret.txt", "secret");
    struct Case {
        const char* name;
        Strings files;
        const char* mask;
        const char* failCreate;
        // The number of the write that fails; 0 lets all succeed. With 2, a.txt is copied, b.txt
        // fails and leaves nothing on the device, and c.txt is not tried.
        int failWrite;
        bool ok;
        const char* tree;
    };
    const Case cases[] = {
        {"a failing write ends the copy", {"a.txt", "b.txt", "c.txt"}, "*.*", "", 2, false, "T/ T/a.txt:1"},
        {"a file that cannot be created", {"a.txt", "b.txt"}, "*.*", "\\T\\a.txt", 0, false, "T/"},
        {"an empty source folder (links to outside do not count)", {}, "*.*", "", 0, false, "T/"},
        {"the mask picks the files", {"a.map", "a.bm", "b.map"}, "*.map", "", 0, true, "T/ T/a.map:1 T/b.map:1"},
    };
    for (const Case& c : cases) {
        fs::remove_all(device);
        fs::remove_all(pois);
        fs::create_directories(pois);
        // The link fits the mask *.map of the last row, yet that row expects a.map and b.map
        // alone. In the row without files the two links are all there is, and the copy fails as
        // for an empty folder.
        fs::create_symlink(outside / "secret.txt", pois / "link.map");
        fs::create_directory_symlink(outside, pois / "away");
        for (const std::string& f : c.files)
            Put(pois / f, "x");
        auto recorder = Recorder();
        if (*c.failCreate)
            recorder->failCreate.insert(c.failCreate);
        recorder->failWriteNumber = c.failWrite;
        DeviceInstaller installer(recorder);
        EXPECT_EQ(installer.CopyToDevice(pois.string() + "/", "\\T\\", c.mask), c.ok) << c.name;
        // T/ is there in every row: the target folder is created before the first file and stays
        // when the copy fails.
        EXPECT_EQ(Tree(device), c.tree) << c.name;
        EXPECT_EQ(recorder->depth, 0) << c.name;
        EXPECT_FALSE(ui.Progress().open) << c.name;
    }
}

TEST_F(Engine, CopyToTargetBySets)
{
    Put(pois / "A.map", "map");
    Put(pois / "A.bm", "bm");
    Put(pois / "A.asc", "asc");
    // On the device: both sets into the target folders.
    {
        auto recorder = Recorder();
        DeviceInstaller installer(recorder);
        EXPECT_FALSE(installer.CopyToTarget()); // not configured
        // The fields are filled by hand in place of FindTarget, so this part tests CopyToTarget
        // without a search. Until configured is set it refuses to copy, as the call above shows.
        installer.configured = true;
        installer.connected = true;
        installer.sourceFolder = pois.string() + "/";
        installer.targetFolder1 = "\\One";
        installer.targetFolder2 = "\\Two";
        installer.mask1 = "*.map";
        installer.mask2 = "*.bm";
        installer.twoCopySets = true;
        EXPECT_TRUE(installer.CopyToTarget());
        EXPECT_EQ(Tree(device), "One/ One/A.map:3 Two/ Two/A.bm:2");
        // Set 2 is not copied when set 1 fails.
        fs::remove_all(device / "One");
        fs::remove_all(device / "Two");
        // No file in pois fits *.qvf, and a set without files counts as failed. One is still
        // created for it, while the missing Two shows that the second set was not begun.
        installer.mask1 = "*.qvf";
        EXPECT_FALSE(installer.CopyToTarget());
        EXPECT_EQ(Tree(device), "One/");
    }
    // On a card: the local copy.
    Cards({"E"});
    // connected and twoCopySets keep their defaults here: the target is taken as a local path, and
    // one set with the default mask copies all three files, A.asc included.
    DeviceInstaller installer(Recorder());
    installer.configured = true;
    installer.sourceFolder = pois.string() + "/";
    installer.targetFolder1 = (Card("E") / "Europe").string();
    EXPECT_TRUE(installer.CopyToTarget());
    EXPECT_EQ(Tree(Card("E")), "Europe/ Europe/A.asc:3 Europe/A.bm:2 Europe/A.map:3");
    EXPECT_TRUE(installer.CopyPoisToFolder((base / "chosen").string() + "/"));
    EXPECT_EQ(Tree(base / "chosen"), "A.asc:3 A.bm:2 A.map:3");
}

TEST_F(Engine, FolderFamilyTakesTheMarker)
{
    DeviceInstaller installer(Recorder());
    // This family looks for nothing: the marker itself becomes the target, even though no such
    // folder was made. The leading backslash of the source name makes no difference to
    // sourceFolder.
    ASSERT_TRUE(installer.FindTarget("/some/where/", "\\pois\\", DeviceInstaller::kFolder));
    EXPECT_EQ(installer.targetFolder1, "/some/where/");
    EXPECT_EQ(installer.sourceFolder, pois.string() + "/");
    EXPECT_FALSE(installer.twoCopySets);
    EXPECT_EQ(installer.mask1, "*.*");
}

TEST(SettingsStoreKeys, SubKeysAndValueNamesInNameOrder)
{
    SettingsStore store("/nonexistent/settings.ini");
    store.SetString("HKEY_LOCAL_MACHINE\\Uninstall\\zeta", "DisplayName", "z");
    // Sets a value two levels down. Alpha and the alpha below are one key, so the listing shows it
    // once, and Deep is not listed as a sub-key of Uninstall.
    store.SetString("HKEY_LOCAL_MACHINE\\Uninstall\\Alpha\\Deep", "x", "1");
    store.SetString("HKEY_LOCAL_MACHINE\\Uninstall\\beta2", "x", "1");
    store.SetString("HKEY_LOCAL_MACHINE\\Uninstall\\alpha", "Version", "1");
    store.SetString("HKEY_LOCAL_MACHINE\\Uninstall\\alpha", "DisplayName", "a");
    store.SetString("HKEY_LOCAL_MACHINE\\Uninstall\\beta", "x", "1");
    // Begins with the same letters as Uninstall but is a key beside it, so a search by bare prefix
    // would wrongly list it.
    store.SetString("HKEY_LOCAL_MACHINE\\Uninstaller", "x", "1");
    EXPECT_EQ(store.SubKeyNames("hkey_local_machine\\uninstall"), (Strings{"alpha", "beta", "beta2", "zeta"}));
    EXPECT_EQ(store.ValueNames("HKEY_LOCAL_MACHINE\\Uninstall\\ALPHA"), (Strings{"DisplayName", "Version"}));
    EXPECT_TRUE(store.SubKeyNames("HKEY_LOCAL_MACHINE\\Uninstall\\beta").empty());
    EXPECT_TRUE(store.ValueNames("HKEY_LOCAL_MACHINE\\Uninstall").empty());
    // A key counts as existing when it holds values of its own. Uninstall has four sub-keys but no
    // value, so this is false.
    EXPECT_FALSE(store.KeyExists("HKEY_LOCAL_MACHINE\\Uninstall"));
}

} // namespace
} // namespace install_test

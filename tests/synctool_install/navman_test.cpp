// The Navman installer: the SmartST compiler run on every table, the maps copied to MyPOI and
// registered in the device's two XML files.
#include "InstallFixture.h"

#include "synctool/Install/DeviceInstaller.h"
#include "synctool/Install/Installers.h"

namespace install_test {
namespace {

const char* const kTransferred = "Die Daten wurden erfolgreich übertragen.\n\nKlicken Sie auf den Button \"Ok\".";
const char* const kNotTransferred = "Die Daten konnten nicht übertragen werden.";
const char* const kSmartStMissing = "Ihre SmartST Installation konnte nicht gefunden werden, bitte vergewissern Sie "
                                    "sich das die Installation korrekt durchgeführt wurde.";
const char* const kUninstall = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The POI type file is cut in two at its anchor, the opening poitypes tag. New types land between
// the two halves, so an expected file reads kTypesStart, the new entries, kTypesRest.
const char* const kTypesStart = "<?xml version=\"1.0\"?><poitypes class=\"POITypeCollection\">";
const char* const kTypesRest = "<poitype class=\"POIType\"><name>Old</name></poitype></poitypes>";

// The text is compared byte for byte, so it holds no line breaks or indents. The name is inserted
// as given: a caller whose table has XML special characters must pass it escaped already. For "A"
// the entry points to MyPOI\A.map and MyPOI\A.bm.
std::string MapEntry(const std::string& name)
{
    return "<dca class=\"DCA\"><name>" + name +
           "</name><maps class=\"MapCollection\"><map class=\"Map\">"
           "<type>POIMap</type><name>MyPOI\\" +
           name + ".map</name><bitmap>MyPOI\\" + name + ".bm</bitmap></map></maps></dca>";
}

// The counterpart of MapEntry for poitypes.xml, with the same rule that the name comes in escaped.
std::string TypeEntry(const std::string& name)
{
    return "<poitype class=\"POIType\"><name>" + name + "</name><category></category><enabled>true</enabled></poitype>";
}

class Navman : public InstallWorld {
protected:
    // Leaves a world in which an installation can succeed: a compiler, its uninstall entry, the
    // device files and two complete tables. custompoi.xml is left out on purpose, so a test that
    // does not call Custom() gets the file made from the template.
    void SetUp() override
    {
        InstallWorld::SetUp();
        smartSt = base / "SmartST Desktop";
        // The compiler stand-in makes NAME.map and NAME.bm beside NAME.asc.
        Script(smartSt / "poicompiler.exe", base / "compiler.log",
               "stem=\"${1%.*}\"\nprintf map > \"$stem.map\"\nprintf bm > \"$stem.bm\"\n");
        SettingsStore& store = SettingsStore::Instance();
        // This entry has a location but no "Navman" in its name, so a search that took just any
        // entry with a location would end up in /nowhere.
        store.SetString(std::string(kUninstall) + "\\AAA Other", "DisplayName", "Other tool");
        store.SetString(std::string(kUninstall) + "\\AAA Other", "InstallLocation", "/nowhere");
        store.SetString(std::string(kUninstall) + "\\SmartST", "DisplayName", "Navman SmartST Desktop 2006");
        store.SetString(std::string(kUninstall) + "\\SmartST", "InstallLocation", smartSt.string());
        Put(device / "Navman" / "curmaps.xml", "<curmaps/>");
        Put(device / "SmartST_CE" / "UserData" / "poitypes.xml", std::string(kTypesStart) + kTypesRest);
        // Each table needs both files. The .asc text is 14 bytes long with its line end and the
        // bitmap 2, the sizes that Tree() shows in the browse test as A.asc:14 and A.bmp:2.
        for (const char* table : {"A", "B"}) {
            Put(pois / (std::string(table) + ".asc"), "7.1,50.2,\"x\"\r\n");
            Put(pois / (std::string(table) + ".bmp"), "BM");
        }
    }
    void Custom(const std::string& text) { Put(device / "Navman" / "custompoi.xml", text); }
    std::string CustomOnDevice() const { return Get(device / "Navman" / "custompoi.xml"); }
    std::string TypesOnDevice() const { return Get(device / "SmartST_CE" / "UserData" / "poitypes.xml"); }
    std::string CompilerRun(const std::string& table) const
    {
        const std::string p = pois.string() + "/";
        return "cwd=" + program.string() + "\narg=" + p + table + ".asc\narg=app\narg=bitmap=" + p + table + ".bmp\n";
    }

    fs::path smartSt;
};

// The older entry "Old" must end up behind the new ones in both files, and A stays before B.
TEST_F(Navman, AnchorThenTheNewMapsThenTheRest)
{
    Custom("<curmaps><item><name>Customer Data</name><dca><name>Old</name></dca></item></curmaps>");
    ui.AddAnswer("yesno:yes");
    auto recorder = Recorder();
    SyncTool::InstallNavman(recorder);
    EXPECT_EQ(ui.NoticeTexts(), (Strings{kTransferred}));
    EXPECT_EQ(CustomOnDevice(), "<curmaps><item><name>Customer Data</name>" + MapEntry("A") + MapEntry("B") +
                                    "<dca><name>Old</name></dca></item></curmaps>");
    EXPECT_EQ(TypesOnDevice(), kTypesStart + TypeEntry("A") + TypeEntry("B") + kTypesRest);
    EXPECT_EQ(Tree(device / "Navman" / "MyPOI"), "A.bm:2 A.map:3 B.bm:2 B.map:3");
    EXPECT_EQ(Get(base / "compiler.log"), CompilerRun("A") + CompilerRun("B"));
    // The texts pin the order of the work: both tables are converted before the first copy, and
    // the maps go over before the bitmaps.
    EXPECT_EQ(ui.Texts("progress-text"), (Strings{"Konvertiere\nA", "Konvertiere\nB", "Kopiere\nA.map",
                                                  "Kopiere\nB.map", "Kopiere\nA.bm", "Kopiere\nB.bm"}));
    EXPECT_EQ(recorder->depth, 0);
    EXPECT_TRUE(ui.Problems().empty());
}

TEST_F(Navman, RegisteredNamesAreSkipped)
{
    // A is registered after the anchor; "AB" is another name, and B before the anchor does not count.
    Custom("<curmaps><x><name>B</name></x><name>Customer Data</name><dca><name>A</name></dca>"
           "<dca><name>AB</name></dca></curmaps>");
    ui.AddAnswer("yesno:yes");
    SyncTool::InstallNavman(Recorder());
    EXPECT_EQ(ui.NoticeTexts(), (Strings{kTransferred}));
    // B is added although its name occurs in the file, since that place lies before the anchor. A
    // gets no second entry, and AB must not be taken for A by a partial match.
    EXPECT_EQ(CustomOnDevice(), "<curmaps><x><name>B</name></x><name>Customer Data</name>" + MapEntry("B") +
                                    "<dca><name>A</name></dca><dca><name>AB</name></dca></curmaps>");
    // A is missing here too, although poitypes.xml has no entry for it: what custompoi.xml
    // registers decides for both files.
    EXPECT_EQ(TypesOnDevice(), kTypesStart + TypeEntry("B") + kTypesRest);
}

TEST_F(Navman, MissingCustomPoiFileMadeFromTheTemplate)
{
    ui.AddAnswer("yesno:yes");
    SyncTool::InstallNavman(Recorder());
    EXPECT_EQ(ui.NoticeTexts(), (Strings{kTransferred}));
    // The made file starts with the UTF-8 byte order mark and brings its own "Customer Data"
    // anchor, so the entries are inserted by the same rule as in an existing file. The closing
    // tags must follow them unchanged.
    EXPECT_EQ(CustomOnDevice(),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><curmaps "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"curmaps.xsd\">"
              "<continentcollection class=\"ContinentCollection\"><continent class=\"Continent\"><name>world</name>"
              "<forceload>1</forceload><mapcollection class=\"GenericMapCollection\"><item class=\"DCACollection\">"
              "<name>Customer Data</name>" +
                  MapEntry("A") + MapEntry("B") +
                  "</item></mapcollection></continent></continentcollection></curmaps>");
}

TEST_F(Navman, NamesEscapedAndTextsKeptAsUtf8)
{
    // The default tables A and B go, so that the expected texts hold the one table with special
    // characters.
    fs::remove_all(pois);
    Put(pois / "R&D <1>.asc", "1");
    Put(pois / "R&D <1>.bmp", "BM");
    // The custom-POI file is UTF-8 already; the POI type file was written in Latin-1 by another program.
    Custom("<c><name>Customer Data</name><dca><name>M\xC3\xBCller</name></dca></c>");
    // 0xDF is the sharp s in Latin-1. The literal is split behind it because a hex escape takes in
    // all hex digits that follow, and the "e" of the word would become part of it.
    Put(device / "SmartST_CE" / "UserData" / "poitypes.xml", std::string(kTypesStart) +
                                                                 "<poitype><name>Stra\xDF"
                                                                 "e</name></poitype></poitypes>");
    ui.AddAnswer("yesno:yes");
    SyncTool::InstallNavman(Recorder());
    EXPECT_EQ(ui.NoticeTexts(), (Strings{kTransferred}));
    // The bytes C3 BC must come back as they were. Converted a second time they would turn into C3
    // 83 C2 BC.
    EXPECT_EQ(CustomOnDevice(), "<c><name>Customer Data</name>" + MapEntry("R&amp;D &lt;1&gt;") +
                                    "<dca><name>M\xC3\xBCller</name></dca></c>");
    // Here the single byte DF has become C3 9F, so this file is converted while the custom-POI
    // file is not.
    EXPECT_EQ(TypesOnDevice(), kTypesStart + TypeEntry("R&amp;D &lt;1&gt;") +
                                   "<poitype><name>Stra\xC3\x9F"
                                   "e</name></poitype></poitypes>");
    // Escaping belongs to the XML text alone; the file names on the device keep the plain
    // characters.
    EXPECT_EQ(Tree(device / "Navman" / "MyPOI"), "R&D <1>.bm:2 R&D <1>.map:3");
}

// Each case breaks one precondition of an otherwise sound world. The installer has to notice it
// before its first lasting step, so the checks after the call look for traces of a compile, a copy
// or a changed XML file.
TEST_F(Navman, FailuresBeforeAnythingIsCompiledOrCopied)
{
    const std::string custom = "<c><name>Customer Data</name></c>";
    const std::string types = std::string(kTypesStart) + kTypesRest;
    struct Case {
        const char* name;
        // Gets the recorder of the coming run, so a case can make the transport fail as well as
        // change files or settings.
        std::function<void(CeTransportRecorder&)> prepare;
        Strings notices;
    };
    const fs::path typesFile = device / "SmartST_CE" / "UserData" / "poitypes.xml";
    const Case cases[] = {
        {"poitypes.xml cannot be read",
         [](CeTransportRecorder& r) { r.failCreate.insert("\\SmartST_CE\\UserData\\poitypes.xml"); },
         {kNotTransferred}},
        {"custompoi.xml is there but cannot be read",
         [](CeTransportRecorder& r) { r.failCreate.insert("\\Navman\\custompoi.xml"); },
         {kNotTransferred}},
        {"no anchor in poitypes.xml",
         [&](CeTransportRecorder&) { Put(typesFile, "<poitypes></poitypes>"); },
         {kNotTransferred}},
        {"no anchor in custompoi.xml",
         [&](CeTransportRecorder&) { Custom("<c><name>Customer</name></c>"); },
         {kNotTransferred}},
        {"no SmartST installation",
         [](CeTransportRecorder&) {
             // The location stays in the store; without its display name the entry can no longer
             // be recognised. This case alone gives two notices, the reason first and then the
             // general failure.
             SettingsStore::Instance().Remove(std::string(kUninstall) + "\\SmartST", "DisplayName");
         },
         {kSmartStMissing, kNotTransferred}},
        {"a table without its bitmap",
         [&](CeTransportRecorder&) {
             // Taking B.bmp away and adding C.bmp keeps two tables and two bitmaps in the folder.
             // A check that compared the numbers would pass; the files have to be matched by name.
             fs::remove(pois / "B.bmp");
             Put(pois / "C.bmp", "BM");
         },
         {kNotTransferred}},
        {"a compiler that may not run",
         [&](CeTransportRecorder&) { fs::permissions(smartSt / "poicompiler.exe", fs::perms(0644)); },
         {kNotTransferred}},
    };
    for (const Case& c : cases) {
        ui.ClearEvents();
        Custom(custom);
        Put(typesFile, types);
        // The log must be gone before the run, as its mere existence is the sign that the compiler
        // was started.
        fs::remove(base / "compiler.log");
        // A new recorder for each case keeps the failures set up by an earlier one from reaching
        // this run.
        auto recorder = Recorder();
        c.prepare(*recorder);
        // Taken after prepare(), because two cases replace one of these files and that altered
        // text is what must survive.
        const std::string customBefore = CustomOnDevice();
        const std::string typesBefore = Get(typesFile);
        ui.AddAnswer("yesno:yes");
        SyncTool::InstallNavman(recorder);
        EXPECT_EQ(ui.NoticeTexts(), c.notices) << c.name;
        EXPECT_FALSE(fs::exists(base / "compiler.log")) << c.name;
        EXPECT_FALSE(fs::exists(device / "Navman" / "MyPOI")) << c.name;
        EXPECT_FALSE(fs::exists(pois / "A.map")) << c.name;
        EXPECT_EQ(CustomOnDevice(), customBefore) << c.name;
        EXPECT_EQ(Get(typesFile), typesBefore) << c.name;
        EXPECT_EQ(recorder->depth, 0) << c.name;
        EXPECT_FALSE(ui.Progress().open) << c.name;
        EXPECT_FALSE(ui.IsWaitOpen()) << c.name;
        // Back to a sound world for the next case.
        fs::permissions(smartSt / "poicompiler.exe", fs::perms(0755));
        // Undoes the removal of the display name. The new name is shorter than the one from SetUp,
        // which does not matter as it still contains "Navman".
        SettingsStore::Instance().SetString(std::string(kUninstall) + "\\SmartST", "DisplayName", "Navman SmartST");
        fs::remove(pois / "C.bmp");
        Put(pois / "B.bmp", "BM");
    }
}

// A table the SmartST compiler makes no map of (or no bitmap) is named, neither copied nor
// registered; the others are installed and the installation is told as a failure.
TEST_F(Navman, ATableWithoutItsMapIsNamedAndMakesTheInstallationAFailure)
{
    struct Case {
        const char* name;
        // The script cuts the extension and then the folder from its first argument: for
        // pois/B.asc the stem is pois/B and its last part B, which triggers the early exit. For A
        // the script runs on and writes both files. In the third case B.map exists with 0 bytes
        // and must count as missing.
        const char* body; // the compiler stand-in
    };
    const Case cases[] = {
        {"no map for B", "stem=\"${1%.*}\"\nprintf bm > \"$stem.bm\"\n[ \"${stem##*/}\" = B ] && exit 0\n"
                         "printf map > \"$stem.map\"\n"},
        {"no bitmap for B", "stem=\"${1%.*}\"\nprintf map > \"$stem.map\"\n[ \"${stem##*/}\" = B ] && exit 0\n"
                            "printf bm > \"$stem.bm\"\n"},
        {"an empty map for B", "stem=\"${1%.*}\"\nprintf bm > \"$stem.bm\"\n: > \"$stem.map\"\n"
                               "[ \"${stem##*/}\" = B ] && exit 0\nprintf map > \"$stem.map\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.ClearEvents();
        fs::remove_all(device / "Navman" / "MyPOI");
        // Outputs of the case before would hide the fault. B.bm from "no map for B", for example,
        // would make "no bitmap for B" look like a success.
        for (const char* f : {"A.map", "A.bm", "B.map", "B.bm"})
            fs::remove(pois / f);
        Custom("<c><name>Customer Data</name></c>");
        Put(device / "SmartST_CE" / "UserData" / "poitypes.xml", std::string(kTypesStart) + kTypesRest);
        Script(smartSt / "poicompiler.exe", base / "compiler.log", c.body);
        ui.AddAnswer("yesno:yes");
        auto recorder = Recorder();
        SyncTool::InstallNavman(recorder);
        EXPECT_EQ(ui.NoticeTexts(), (Strings{"Für diese Tabelle konnte keine Karte erstellt werden, sie wurde nicht "
                                             "auf dem Gerät eingetragen:\n\n\"B\"",
                                             kNotTransferred}));
        // B is absent from both XML files and from MyPOI, even where one of its two files was
        // made.
        EXPECT_EQ(CustomOnDevice(), "<c><name>Customer Data</name>" + MapEntry("A") + "</c>");
        EXPECT_EQ(TypesOnDevice(), kTypesStart + TypeEntry("A") + kTypesRest);
        EXPECT_EQ(Tree(device / "Navman" / "MyPOI"), "A.bm:2 A.map:3");
        EXPECT_EQ(recorder->depth, 0);
    }
}

// The two XML files belong together: a map entry must not stay behind when its POI type could not
// be written.
TEST_F(Navman, AFailedPoiTypeWriteTakesTheCustomPoiFileBack)
{
    // Writes: A.map, B.map, A.bm, B.bm, custompoi.xml, then poitypes.xml (the sixth) fails.
    struct Case {
        const char* name;
        bool customThere;
        const char* after; // custompoi.xml afterwards, "-" for none
    };
    const std::string old = "<c><name>Customer Data</name></c>";
    const Case cases[] = {
        {"an existing file is written back", true, "<c><name>Customer Data</name></c>"},
        {"a file made from the template is removed", false, "-"},
    };
    for (const Case& c : cases) {
        ui.ClearEvents();
        fs::remove_all(device / "Navman" / "MyPOI");
        fs::remove(device / "Navman" / "custompoi.xml");
        if (c.customThere)
            Custom(old);
        auto recorder = Recorder();
        // Four copies and custompoi.xml make five writes, so the sixth is poitypes.xml. Adding a
        // table to the fixture would shift this number by two.
        recorder->failWriteNumber = 6;
        ui.AddAnswer("yesno:yes");
        SyncTool::InstallNavman(recorder);
        EXPECT_EQ(ui.NoticeTexts(), (Strings{kNotTransferred})) << c.name;
        // The dash keeps a missing file apart from one that is there but empty.
        EXPECT_EQ(fs::exists(device / "Navman" / "custompoi.xml") ? CustomOnDevice() : "-", c.after) << c.name;
        EXPECT_EQ(TypesOnDevice(), std::string(kTypesStart) + kTypesRest) << c.name;
        EXPECT_EQ(recorder->depth, 0) << c.name;
    }
}

TEST_F(Navman, ACardTargetInstallsNothing)
{
    // This folder is not created, so the installer finds no device there and turns to the cards.
    Set("DeviceFolder", (base / "unplugged").string());
    Cards({"E"});
    // The card has the Navman folders and so looks like a target, yet the run ends with the
    // failure notice and the card stays as it was.
    fs::create_directories(Card("E") / "Navman" / "MyPOI");
    ui.AddAnswer("yesno:yes");
    SyncTool::InstallNavman();
    EXPECT_EQ(Kinds(), "question wait-open wait-close notice");
    EXPECT_EQ(ui.NoticeTexts(), (Strings{kNotTransferred}));
    EXPECT_EQ(Tree(Card("E")), "Navman/ Navman/MyPOI/");
    EXPECT_FALSE(fs::exists(base / "compiler.log"));
}

// Without a device the tables are saved as they are, not compiled: the chosen folder receives the
// .asc and .bmp files, and the notice sends the user to the SmartST editor for the rest.
TEST_F(Navman, BrowseSavesThePoisFolder)
{
    Set("DeviceFolder", (base / "unplugged").string());
    const std::string chosen = (base / "Navman Daten").string();
    ui.AddAnswer("yesno:yes");
    ui.AddAnswer("device:browse");
    ui.AddAnswer("folder:" + chosen);
    SyncTool::InstallNavman();
    EXPECT_EQ(ui.Texts("folder"),
              (Strings{"Es wurde kein Gerät gefunden.\nBitte wählen Sie das Zielverzeichnis für die Software:"}));
    EXPECT_EQ(ui.NoticeTexts(),
              (Strings{"Die Daten wurden erfolgreich unter " + chosen +
                       "/ gespeichert.\n\nFür die Installation der Daten auf Ihrem Navman Navigationsgerät verwenden "
                       "Sie bitte das Programm Navman SmartST Desktop Bezugspunkteditor. Dieses Programm liegt Ihrem "
                       "Navman Navigationsgerät auf CD bei.Klicken Sie auf den Button \"Ok\"."}));
    EXPECT_EQ(Tree(chosen), "A.asc:14 A.bmp:2 B.asc:14 B.bmp:2");
    EXPECT_FALSE(fs::exists(base / "compiler.log"));
    // A cancelled folder choice ends without a word.
    ui.ClearEvents();
    ui.AddAnswer("yesno:yes");
    ui.AddAnswer("device:browse");
    // The answer "error" stands for a cancelled folder dialog, the same word the search for
    // SmartST returns when it finds nothing.
    ui.AddAnswer("folder:error");
    SyncTool::InstallNavman();
    EXPECT_EQ(Kinds(), "question wait-open wait-close device folder");
}

TEST_F(Navman, SmartStFromTheUninstallKeys)
{
    SettingsStore& store = SettingsStore::Instance();
    // The path is returned without a change, and "AAA Other" has been passed over.
    EXPECT_EQ(SyncTool::FindSmartStInstallDir(), smartSt.string());
    // "DisplayName" must contain "Navman" with this case, and the location must fit 2048 bytes.
    store.SetString(std::string(kUninstall) + "\\SmartST", "DisplayName", "NAVMAN SmartST");
    EXPECT_EQ(SyncTool::FindSmartStInstallDir(), "error");
    store.SetString(std::string(kUninstall) + "\\SmartST", "DisplayName", "Navman SmartST");
    // The limit from both sides: 2048 characters are refused, while 2047 pass because they leave
    // room for a closing zero byte.
    store.SetString(std::string(kUninstall) + "\\SmartST", "InstallLocation", std::string(2048, 's'));
    EXPECT_EQ(SyncTool::FindSmartStInstallDir(), "error");
    store.SetString(std::string(kUninstall) + "\\SmartST", "InstallLocation", std::string(2047, 's'));
    EXPECT_EQ(SyncTool::FindSmartStInstallDir(), std::string(2047, 's'));
    // An earlier entry without a location does not end the search.
    store.SetString(std::string(kUninstall) + "\\Navman Old", "DisplayName", "Navman Old");
    EXPECT_EQ(SyncTool::FindSmartStInstallDir(), std::string(2047, 's'));
    // Values were set in keys below this one and none in the key itself, so the store does not
    // report it as existing. The search must therefore not depend on such a check.
    EXPECT_FALSE(store.KeyExists(kUninstall));
}

// Despite the name, bytes 80 to 9F are read as Windows-1252: 80 gives the euro sign, E2 82 AC. 81
// and 8D have no character there and become the control codes of the same number. From A0 on, the
// code is split over two bytes: DF gives C3 (C0 plus the top two bits, 3) and 9F (80 plus the low
// six bits, 1F). The mark is written even before an empty text.
TEST(Latin1ToUtf8, Cases)
{
    struct Case {
        std::string in;
        bool bom;
        std::string out;
    };
    const Case cases[] = {
        {"\x53\x74\x72\x61\xDF\x65", false, "\x53\x74\x72\x61\xC3\x9F\x65"},
        {"\x53\x74\x72\x61\xDF\x65", true, "\xEF\xBB\xBF\x53\x74\x72\x61\xC3\x9F\x65"},
        {"\xC4\xD6\xDC\xE4\xF6\xFC", false, "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC"},
        {"\xE9", false, "\xC3\xA9"},
        {"\xA0\xFF", false, "\xC2\xA0\xC3\xBF"},
        {"\x80", false, "\xE2\x82\xAC"},
        {"\x81\x8D", false, "\xC2\x81\xC2\x8D"},
        {"\x9F\x99", false, "\xC5\xB8\xE2\x84\xA2"},
        {"plain <ascii>", false, "plain <ascii>"},
        {"", true, "\xEF\xBB\xBF"},
        {"", false, ""},
        {std::string(3000, '\xE4'), false,
         [] {
             // 3000 input bytes grow to 6000, which shows that the output is not cut at the length
             // of the input.
             std::string s;
             for (int i = 0; i < 3000; ++i)
                 s += "\xC3\xA4";
             return s;
         }()},
    };
    // The length serves as the label, since the inputs hold bytes that may not print.
    for (const Case& c : cases)
        EXPECT_EQ(SyncTool::Latin1ToUtf8(c.in, c.bom), c.out) << c.in.size();
}

} // namespace
} // namespace install_test

// The Vestrel installer with a stand-in compiler: the runs (arguments, folder, environment,
// exit status), the edits of poi.cfg, poi.pc and the layer files, the uploads and the copies.
#include "InstallFixture.h"

#include "synctool/FileUtils.h"
#include "synctool/Install/DeviceInstaller.h"
#include "synctool/Install/Installers.h"
#include "synctool/Install/VestrelFiles.h"
#include "synctool/Transport/RapiLibrary.h"

#include <cerrno>

namespace install_test {
namespace {

using SyncTool::DeviceInstaller;

// These texts are compared in full with what the installer shows, so a change of wording, of the
// blank line or of the quotes in the installer has to be made here as well.
const char* const kTransferred = "Die Daten wurden erfolgreich übertragen.\n\nKlicken Sie auf den Button \"Ok\".";
const char* const kNotTransferred = "Die Daten konnten nicht übertragen werden.";
// The notice that names the tables the device's category files did not take.
std::string NotRegistered(const std::string& names)
{
    // The names arrive ready quoted and separated by single line feeds, as in
    // "\"Bad]\"\n\"Semi;colon\"\n\"B\"". The notice adds nothing behind the last one.
    return "Diese Tabellen wurden nicht auf dem Gerät eingetragen (ihr Name ist dort nicht zulässig, oder ihre "
           "Karte konnte nicht erstellt werden):\n\n" +
           names;
}
// Fill gives the device a layer file for each of these except "pt", which shows that a missing
// layer file is passed over and not created.
const char* const kLanguages[] = {"de", "dk", "en", "es", "fr", "it", "nl", "no", "pt", "sv"};

// The last line gets its line end too, so text appended to the result starts on a fresh line; the
// [Settings] case relies on this.
std::string Crlf(const Strings& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

// The poi.pc block of a category, as the device reads it.
std::string Block(const std::string& code, const std::string& bitmapName)
{
    // No line end follows the closing tag, so two blocks in a row join as "</type><type". The
    // bitmap name goes in as given: a caller with a special character passes the escaped form, as
    // with "Fish &amp; Chips.png", where the ampersand is already the entity.
    return "<type id=\"" + code + "\">\r\n<bitmap>poi\\vestrel\\" + bitmapName +
           ".png,0,0,22,22,-8,-8</bitmap>\r\n<zoomlevel min=\"0\" max=\"20\" />\r\n<code agent=\"QVF\">" + code +
           "</code>\r\n</type>";
}

// Speed has a semicolon text behind its QvfName but the low code 12; Mine has the high code 9100
// but no semicolon text. Old has both, which is what makes the installer treat it as its own and
// replace it. The sections stand without blank lines here, while the rewritten file has one
// between sections.
const std::string kOldConfig =
    Crlf({"[PoiCategories]", "PoiCategory_12=Speed", "PoiCategory_9003=Old", "PoiCategory_9100=Mine", "[Speed]",
          "QvfName=Speed.qvf; Ostrevo", "[Old]", "SearchRadius=30000", "Visibility=1", "QvfName=Old.qvf; Ostrevo",
          "[Mine]", "QvfName=Mine.qvf"});
// The head ends right behind the opening types tag because new blocks are inserted at that point.
// Two insertions in the order A, B therefore leave B in front of A.
const std::string kPcHead = "<?xml version=\"1.0\"?>\r\n<types>";
const std::string kPcTail = "\r\n<type id=\"12\">\r\n<code agent=\"QVF\">12</code>\r\n</type>\r\n</types>\r\n";
// Objects at namespace scope in one file are initialised from top to bottom, so this has to stay
// below kPcHead and kPcTail; above them it would read strings that are not constructed yet.
const std::string kOldCategories = kPcHead + Block("9003", "Old") + kPcTail;
const std::string kOldLayer = "PoiLayerOld\tOld\r\nPoiLayerSpeed\tSpeed\r\n";

// poi.cfg after A (9000) and B (9001) replaced Old; Speed (code 12) and Mine (no mark) stay.
const std::string kNewConfig = "[PoiCategories]\r\nPoiCategory_12=Speed\r\nPoiCategory_9100=Mine\r\n"
                               "PoiCategory_9000=A\r\nPoiCategory_9001=B\r\n\r\n"
                               "[Speed]\r\nQvfName=Speed.qvf; Ostrevo\r\n\r\n"
                               "[Mine]\r\nQvfName=Mine.qvf\r\n\r\n"
                               "[A]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=A.qvf; Ostrevo\r\n\r\n"
                               "[B]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=B.qvf; Ostrevo\r\n";

// Fixture for the runs against a device kept as a local folder: card is what the installer
// addresses as \SDMMC, pois holds the downloaded tables, and base holds the compiler log and the
// control files. Fill brings these back to one known state, so a case loop can call it before each
// case instead of needing a new fixture.
class Vestrel : public InstallWorld {
protected:
    // The base class goes first because the paths below are built from its folders. TEMP is
    // pointed at an empty folder of its own, so anything the installer leaves behind can be seen
    // with a plain is_empty check.
    void SetUp() override
    {
        InstallWorld::SetUp();
        card = device / "SDMMC";
        temp = base / "temp";
        fs::create_directories(temp);
        tempVariable = std::make_unique<ScopedEnv>("TEMP", temp.string());
        // The script prints the CountryCode.csv that lies beside its own program file.
        // "countries=CC" in the log therefore proves that the installer put this file next to the
        // unpacked compiler.
        Put(program / "util" / "CountryCode.csv", "CC");
        RegisterStandIn();
        Fill();
    }
    void TearDown() override
    {
        tempVariable.reset();
        // The resource table outlives the fixture, so the scripts are taken out again. Empty
        // content makes a resource count as not carried, which the case without a compiler uses as
        // well.
        SyncTool::RegisterResource("Binary", 173, "");
        SyncTool::RegisterResource("Binary", 174, "");
        InstallWorld::TearDown();
    }

    // The stand-in logs its run to compiler.log and writes "map NAME" as the map, unless a file
    // in base says otherwise: fail-NAME (status 3, no map), nomap-NAME (status 0, no map),
    // selfdelete-NAME (removes its own program file, so the next start fails).
    void RegisterStandIn()
    {
        // The two compilers are told apart by the first argument. With "-i" the table is argument
        // 2 and the map argument 4; otherwise they are arguments 1 and 2. The log is written
        // before the control files are looked at, so a run that fails is still counted. After
        // selfdelete the script goes on and writes its map: that conversion succeeds and the
        // following start is the one that fails. basename strips a lower-case ".csv" and nothing
        // else, so Up.CSV is logged and mapped as "Up.CSV".
        const std::string script =
            "#!/bin/sh\nctl='" + base.string() +
            "'\nif [ \"$1\" = \"-i\" ]; then csv=\"$2\"; map=\"$4\"; else csv=\"$1\"; map=\"$2\"; fi\n"
            "name=$(basename \"$csv\" .csv)\n"
            "{ echo \"run $name\"; echo \"cwd=$(pwd)\"; for a in \"$@\"; do echo \"arg=$a\"; done;"
            " echo \"qpa=${QT_QPA_PLATFORM:-}\"; echo \"countries=$(cat \"$(dirname \"$0\")/CountryCode.csv\")\";"
            " echo \"folder=$(stat -c %a \"$(dirname \"$0\")\")\"; } >> \"$ctl/compiler.log\"\n"
            "[ -e \"$ctl/selfdelete-$name\" ] && rm -f \"$0\"\n"
            "[ -e \"$ctl/fail-$name\" ] && exit 3\n"
            "[ -e \"$ctl/nomap-$name\" ] && exit 0\n"
            "printf 'map %s' \"$name\" > \"$map\"\n";
        // Both versions get the same script; the version 6 run takes number 174, as the case that
        // empties it shows.
        SyncTool::RegisterResource("Binary", 173, script);
        SyncTool::RegisterResource("Binary", 174, script);
    }
    // The device with its categories and two downloaded tables A and B with icons.
    void Fill()
    {
        // Device and tables are removed completely first, since a run adds files of its own:
        // edited copies in pois, and maps and icons on the card.
        fs::remove_all(device);
        fs::remove_all(pois);
        fs::create_directories(pois);
        // A control file that is not in this list survives into the next case. A test that uses
        // another one, such as fail-Old, has to remove it itself.
        for (const char* f : {"fail-B", "nomap-B", "selfdelete-A", "compiler.log"})
            fs::remove(base / f);
        Put(card / "poi.cfg", kOldConfig);
        Put(card / "Poi" / "poi.pc", kOldCategories);
        for (const char* language : kLanguages)
            if (std::string(language) != "pt")
                Put(Layer(language), kOldLayer);
        // One byte per file keeps the device's own files apart from those of a run in the size
        // listings: "Old.qvf:1" is the earlier map, while a new one has at least five bytes ("map
        // A").
        Put(card / "MapRegions" / "Old.qvf", "o");
        Put(card / "MapRegions" / "Mine.qvf", "m");
        Put(card / "Poi" / "vestrel" / "Old.png", "o");
        Table("A");
        Table("B");
        // Events of the case before would otherwise show up in the next comparison of notices or
        // progress texts.
        ui.ClearEvents();
    }
    // The icon holds "p" and the name, so its size tells which file arrived: 2 bytes for A, 13 for
    // "Fish & Chips". An earlier icon with one byte cannot be mistaken for either.
    void Table(const std::string& name)
    {
        Put(pois / (name + ".csv"), "row\n");
        Put(pois / (name + ".png"), "p" + name);
    }
    fs::path Layer(const std::string& language) const
    {
        return card / "Res" / ("QN.PoiLayer." + language + ".resource");
    }
    // The run lines of the compiler log ("run A run B").
    std::string Runs() const
    {
        // Gives just the table names in the order of the starts: a log with "run A" and "run B"
        // becomes "A B". The remaining log lines (cwd=, arg=, qpa= and so on) are skipped. After
        // Fill has removed the log the result is empty, which stands for no compiler start.
        std::string out;
        std::istringstream in(Get(base / "compiler.log"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("run ", 0) == 0)
                out += (out.empty() ? "" : " ") + line.substr(4);
        return out;
    }
    static Strings Matching(const Strings& calls, const std::string& prefix)
    {
        Strings out;
        // rfind with position 0 tries the start of the string and no other place, so it works as a
        // starts-with test. The prefix can be as narrow as needed: "CreateFile w" picks the
        // openings for writing, "CreateFile" takes those for reading too.
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
    void Install(bool version6, const Strings& names, const Strings& codes,
                 const std::shared_ptr<CeTransportRecorder>& recorder)
    {
        // The answer has to be queued before the call, because the installer asks its yes/no
        // question while it runs. A test that wants other answers calls the entry point directly.
        ui.AddAnswer("yesno:yes");
        if (version6)
            SyncTool::InstallVestrelV6(names, codes, recorder);
        else
            SyncTool::InstallVestrelV5(names, codes, recorder);
    }

    fs::path card, temp;
    std::unique_ptr<ScopedEnv> tempVariable;
};

// Runs the full successful path once per compiler and compares everything it touches: arguments,
// environment, device files, deletions, local copies and progress texts. The device result has to
// be the same for both versions; the compiler log is what differs.
TEST_F(Vestrel, TwoTablesReplaceTheToolsEarlierCategoryWithEitherCompiler)
{
    const std::string p = pois.string();
    const std::string tail = "countries=CC\nfolder=700\n";
    struct Case {
        bool version6;
        const char* qpaAround; // QT_QPA_PLATFORM of the calling program
        std::string runs;      // the compiler log
    };
    // Version 6 gets full paths with switches and keeps the caller's QT_QPA_PLATFORM. Version 5
    // gets bare file names, which work because its working folder is pois, plus a third name
    // ending in .txt, and its platform is set to "offscreen" although the caller has "xcb". Both
    // start from a folder with mode 700, open to its owner alone.
    const Case cases[] = {
        {true, "xcb",
         "run A\ncwd=" + p + "\narg=-i\narg=" + p + "/A.csv\narg=-o\narg=" + p + "/A.qvf\narg=-w\narg=0\nqpa=xcb\n" +
             tail + "run B\ncwd=" + p + "\narg=-i\narg=" + p + "/B.csv\narg=-o\narg=" + p +
             "/B.qvf\narg=-w\narg=0\nqpa=xcb\n" + tail},
        {false, "xcb",
         "run A\ncwd=" + p + "\narg=A.csv\narg=A.qvf\narg=A.txt\nqpa=offscreen\n" + tail + "run B\ncwd=" + p +
             "\narg=B.csv\narg=B.qvf\narg=B.txt\nqpa=offscreen\n" + tail},
    };
    for (const Case& c : cases) {
        const std::string label = c.version6 ? "version 6" : "version 5";
        Fill();
        ::setenv("QT_QPA_PLATFORM", c.qpaAround, 1);
        // A new recorder for each case, so the calls and the depth compared below belong to this
        // run.
        auto recorder = Recorder();
        Install(c.version6, {"A", "B"}, {"9000", "9001"}, recorder);
        ::unsetenv("QT_QPA_PLATFORM");

        EXPECT_EQ(ui.NoticeTexts(), (Strings{kTransferred})) << label;
        EXPECT_EQ(Get(base / "compiler.log"), c.runs) << label;
        EXPECT_EQ(Get(card / "poi.cfg"), kNewConfig) << label;
        // B stands before A because each block is put directly behind the opening types tag. The
        // blocks that were there follow behind them, without Old's.
        EXPECT_EQ(Get(card / "Poi" / "poi.pc"), kPcHead + Block("9001", "B") + Block("9000", "A") + kPcTail) << label;
        // The layer files grow at the end, unlike poi.pc: Old's line is taken out, Speed moves up,
        // then A and B are appended in the order they were passed.
        for (const char* language : kLanguages) {
            if (std::string(language) == "pt")
                EXPECT_FALSE(fs::exists(Layer(language))) << "a layer file the device lacks stays missing";
            else
                EXPECT_EQ(Get(Layer(language)), "PoiLayerSpeed\tSpeed\r\nPoiLayerA\tA\r\nPoiLayerB\tB\r\n")
                    << label << " " << language;
        }
        // Name and size of each file: "map A" and "map B" have five bytes, and Mine keeps its
        // single one.
        EXPECT_EQ(Tree(card / "MapRegions"), "A.qvf:5 B.qvf:5 Mine.qvf:1") << label;
        EXPECT_EQ(Tree(card / "Poi" / "vestrel"), "A.png:2 B.png:2") << label;
        // The list is compared whole, so a deletion of anything besides Old's map and icon fails
        // here, even if the file was written again afterwards.
        EXPECT_EQ(Matching(recorder->calls, "DeleteFile"),
                  (Strings{"DeleteFile \\SDMMC\\MapRegions\\Old.qvf", "DeleteFile \\SDMMC\\Poi\\vestrel\\Old.png"}))
            << label;
        // The local copies as read and the edited files stay in the pois folder.
        EXPECT_EQ(Get(pois / "poi.cfg"), kOldConfig) << label;
        EXPECT_EQ(Get(pois / "poi.cfg_2"), kNewConfig) << label;
        EXPECT_EQ(Get(pois / "QN.PoiLayer.de.resource"), kOldLayer) << label;
        // Fixes the order of the steps: both conversions come before the first copy, and the maps
        // go before the icons. A conversion that breaks off can therefore stop the run while the
        // device is still untouched.
        EXPECT_EQ(ui.Texts("progress-text"), (Strings{"Konvertiere\nA", "Konvertiere\nB", "Kopiere\nA.qvf",
                                                      "Kopiere\nB.qvf", "Kopiere\nA.png", "Kopiere\nB.png"}))
            << label;
        // The compiler and its country file are unpacked below TEMP and have to be gone after the
        // run, whichever way it ended; the failure cases check the same.
        EXPECT_TRUE(fs::is_empty(temp)) << label << ": the compiler's folder is removed";
        EXPECT_EQ(recorder->depth, 0) << label;
        EXPECT_FALSE(ui.IsWaitOpen()) << label;
        EXPECT_TRUE(ui.Problems().empty()) << label;
    }
}

TEST_F(Vestrel, FailuresOfConversionAndDeviceFiles)
{
    // The result when B drops out: Old is still removed and A is still registered, so one table
    // without a map does not hold back the others.
    const std::string aOnly = "[PoiCategories]\r\nPoiCategory_12=Speed\r\nPoiCategory_9100=Mine\r\n"
                              "PoiCategory_9000=A\r\n\r\n[Speed]\r\nQvfName=Speed.qvf; Ostrevo\r\n\r\n"
                              "[Mine]\r\nQvfName=Mine.qvf\r\n\r\n"
                              "[A]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=A.qvf; Ostrevo\r\n";
    const std::string aOnlyPc = kPcHead + Block("9000", "A") + kPcTail;
    struct Case {
        const char* name;
        std::function<void(CeTransportRecorder&)> setUp;
        const char* runs;
        std::string config;                  // poi.cfg on the device afterwards
        std::string categories;              // poi.pc on the device afterwards
        const char* maps;                    // the device's map folder afterwards
        bool anyWrite;                       // anything written to the device
        // Left null in the cases where the outcome notice comes alone. The loop uses it as the
        // switch between one expected notice and two.
        const char* notRegistered = nullptr; // the tables the notice before the outcome names
    };
    // Two kinds of failure are kept apart. A compiler that cannot be started, or a device file
    // that cannot be read, stops the run before anything is written. A compiler that ends with a
    // status other than zero, or leaves no map, costs its own table and no more. C in the second
    // case is put into the pois folder and is not among the names passed to Install.
    const Case cases[] = {
        {"no table to convert",
         [this](CeTransportRecorder&) {
             fs::remove(pois / "A.csv");
             fs::remove(pois / "B.csv");
         },
         "", kOldConfig, kOldCategories, "Mine.qvf:1 Old.qvf:1", false},
        {"the second of three compiler starts fails",
         [this](CeTransportRecorder&) {
             Table("C");
             Put(base / "selfdelete-A", "");
         },
         "A", kOldConfig, kOldCategories, "Mine.qvf:1 Old.qvf:1", false},
        {"the compiler ends with status 3 for B", [this](CeTransportRecorder&) { Put(base / "fail-B", ""); }, "A B",
         aOnly, aOnlyPc, "A.qvf:5 Mine.qvf:1", true, "\"B\""},
        {"the compiler leaves no map for B", [this](CeTransportRecorder&) { Put(base / "nomap-B", ""); }, "A B", aOnly,
         aOnlyPc, "A.qvf:5 Mine.qvf:1", true, "\"B\""},
        {"poi.cfg cannot be read", [](CeTransportRecorder& r) { r.failCreate = {"\\SDMMC\\poi.cfg"}; }, "A B",
         kOldConfig, kOldCategories, "Mine.qvf:1 Old.qvf:1", false},
        {"poi.pc cannot be read", [](CeTransportRecorder& r) { r.failCreate = {"\\SDMMC\\Poi\\poi.pc"}; }, "A B",
         kOldConfig, kOldCategories, "Mine.qvf:1 Old.qvf:1", false},
    };
    for (const Case& c : cases) {
        Fill();
        auto recorder = Recorder();
        // After Fill, which would wipe the control files again, and before the run, which reads
        // the recorder's settings.
        c.setUp(*recorder);
        Install(true, {"A", "B"}, {"9000", "9001"}, recorder);
        // The list of refused tables comes before the outcome, and the outcome is a failure even
        // though A was installed.
        if (c.notRegistered)
            EXPECT_EQ(ui.NoticeTexts(), (Strings{NotRegistered(c.notRegistered), kNotTransferred})) << c.name;
        else
            EXPECT_EQ(ui.NoticeTexts(), (Strings{kNotTransferred})) << c.name;
        // "A B" in the cases with an unreadable device file shows that the conversion was finished
        // by then; "A" alone shows that B's start failed before the script could log it.
        EXPECT_EQ(Runs(), c.runs) << c.name;
        EXPECT_EQ(Get(card / "poi.cfg"), c.config) << c.name;
        EXPECT_EQ(Get(card / "Poi" / "poi.pc"), c.categories) << c.name;
        EXPECT_EQ(Tree(card / "MapRegions"), c.maps) << c.name;
        // Looks at openings for writing, not at the contents: a file rewritten with the same text
        // would pass the comparisons above but not this one.
        EXPECT_EQ(!Matching(recorder->calls, "CreateFile w").empty(), c.anyWrite) << c.name;
        EXPECT_TRUE(fs::is_empty(temp)) << c.name;
        EXPECT_EQ(recorder->depth, 0) << c.name;
        EXPECT_FALSE(ui.IsWaitOpen()) << c.name;
    }
    // The upload that failed: the layer files keep the device's text.
    EXPECT_EQ(Get(Layer("de")), kOldLayer);
}

// A copy or an upload that fails leaves the device as it was: the maps and icons go first, so the
// category files never name a map that is not there; a category file that does not reach the
// device takes back those already replaced; the maps and icons the run copied under new names go
// again; the maps of the tool's earlier categories go last.
TEST_F(Vestrel, AFailedCopyOrUploadLeavesTheDeviceAsItWas)
{
    // The failing files are named as the recorder sees them, with backslashes and from the
    // device's root, not as local paths.
    const std::string cardPath = "\\SDMMC\\";
    struct Case {
        const char* name;
        Strings tables;      // downloaded besides A and B
        std::string failing; // the device file whose writes fail
        bool unwritable;     // it cannot even be created
    };
    // The failures move step by step through the upload. With B.qvf there is one copied map to
    // take back; with C.qvf of five there are two, and D and E have not been tried. With an icon
    // the maps are on the device already. With poi.pc an already replaced poi.cfg has to be
    // restored, and with the second layer file poi.cfg, poi.pc and the German layer file.
    const Case cases[] = {
        {"the copy of the second map fails", {}, cardPath + "MapRegions\\B.qvf", false},
        {"the third of five maps does not fit", {"C", "D", "E"}, cardPath + "MapRegions\\C.qvf", false},
        {"the third of five maps cannot be created", {"C", "D", "E"}, cardPath + "MapRegions\\C.qvf", true},
        {"the copy of an icon fails", {}, cardPath + "Poi\\vestrel\\A.png", false},
        {"the copy of the fourth icon fails", {"C", "D", "E"}, cardPath + "Poi\\vestrel\\D.png", false},
        {"the upload of poi.cfg fails", {}, cardPath + "poi.cfg", false},
        {"the upload of poi.pc fails", {}, cardPath + "Poi\\poi.pc", false},
        {"the upload of the second layer file fails", {}, cardPath + "Res\\QN.PoiLayer.dk.resource", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill();
        Strings names = {"A", "B"};
        Strings codes = {"9000", "9001"};
        for (const std::string& t : c.tables) {
            Table(t);
            names.push_back(t);
            // The size is read before the new code is added: it is 2 at first, so C gets 9002,
            // then D 9003 and E 9004. D thus also has the code of the earlier Old, whose files
            // must survive the failure all the same.
            codes.push_back(std::to_string(9000 + codes.size()));
        }
        auto recorder = Recorder();
        // failCreate makes the opening fail, so no new file appears; failWrite lets the file be
        // created and fails on the data, which can leave a partial file to clear away.
        if (c.unwritable)
            recorder->failCreate = {c.failing};
        else
            recorder->failWrite = {c.failing};
        Install(true, names, codes, recorder);
        EXPECT_EQ(ui.NoticeTexts(), (Strings{kNotTransferred}));
        EXPECT_EQ(Get(card / "poi.cfg"), kOldConfig);
        EXPECT_EQ(Get(card / "Poi" / "poi.pc"), kOldCategories);
        for (const char* language : kLanguages) {
            if (std::string(language) == "pt")
                EXPECT_FALSE(fs::exists(Layer(language)));
            else
                EXPECT_EQ(Get(Layer(language)), kOldLayer) << language;
        }
        // The earlier maps and icons stay while they are named; none of this run is left.
        EXPECT_EQ(Tree(card / "MapRegions"), "Mine.qvf:1 Old.qvf:1");
        EXPECT_EQ(Tree(card / "Poi" / "vestrel"), "Old.png:1");
        // The listings above would also be right if Old's map had been deleted and put back. The
        // recorded calls rule that out.
        for (const std::string& call : Matching(recorder->calls, "DeleteFile"))
            EXPECT_TRUE(call.find("Old.") == std::string::npos && call.find("Mine.") == std::string::npos) << call;
        EXPECT_EQ(recorder->depth, 0);
        EXPECT_FALSE(ui.IsWaitOpen());
    }
}

// A failed copy takes off only what the run brought under a new name: a map of a name the device
// held before (the earlier category Old, still named) stays.
TEST_F(Vestrel, AFailedCopyKeepsAFileOfANameTheDeviceHeld)
{
    // Old is now also a table of this run, with the code 9003 it already has on the device, so its
    // map and icon are copied over files that were there before.
    Table("Old");
    auto recorder = Recorder();
    recorder->failWrite = {"\\SDMMC\\Poi\\vestrel\\B.png"};
    Install(true, {"Old", "A", "B"}, {"9003", "9000", "9001"}, recorder);
    EXPECT_EQ(ui.NoticeTexts(), (Strings{kNotTransferred}));
    EXPECT_EQ(Get(card / "poi.cfg"), kOldConfig);
    EXPECT_EQ(Tree(card / "MapRegions").find("A.qvf"), std::string::npos);
    // Existence is checked and not the contents: the new map of Old may already have been written
    // over the earlier one when B's icon fails. Deleting it would leave the still registered
    // category without a map.
    EXPECT_TRUE(fs::is_regular_file(card / "MapRegions" / "Old.qvf"));
    EXPECT_TRUE(fs::is_regular_file(card / "MapRegions" / "Mine.qvf"));
    EXPECT_TRUE(fs::is_regular_file(card / "Poi" / "vestrel" / "Old.png"));
    EXPECT_FALSE(fs::exists(card / "Poi" / "vestrel" / "A.png"));
}

// A table of the same name as one of the tool's earlier categories keeps the map just copied.
TEST_F(Vestrel, AnEarlierCategoryOfTheSameNameKeepsTheNewMap)
{
    // The names differ in case alone, "a" on the device and "A" in the run. If the clean-up of the
    // earlier category compared them exactly, it would delete a.qvf and with it the map just
    // copied.
    Put(card / "poi.cfg", Crlf({"[PoiCategories]", "PoiCategory_9001=a", "[a]", "QvfName=a.qvf; Ostrevo"}));
    Put(card / "MapRegions" / "a.qvf", "old a");
    Put(card / "Poi" / "vestrel" / "a.png", "old");
    // The poi.cfg set above no longer names Old, so the run would leave these files alone and they
    // would turn up in the listings below.
    fs::remove(card / "MapRegions" / "Old.qvf");
    fs::remove(card / "Poi" / "vestrel" / "Old.png");
    fs::remove(pois / "B.csv");
    fs::remove(pois / "B.png");
    auto recorder = Recorder();
    Install(true, {"A"}, {"9000"}, recorder);
    EXPECT_EQ(ui.NoticeTexts(), (Strings{kTransferred}));
    EXPECT_EQ(Get(card / "poi.cfg"), "[PoiCategories]\r\nPoiCategory_9000=A\r\n\r\n"
                                     "[A]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=A.qvf; Ostrevo\r\n");
    // The device matches names without regard to case: a.qvf was replaced by the map of A.
    EXPECT_EQ(Tree(card / "MapRegions"), "Mine.qvf:1 a.qvf:5");
    // The listing cannot tell the two maps apart, since "old a" and "map A" both have five bytes;
    // the contents can. For the icon the size is enough: three bytes before, two after.
    EXPECT_EQ(Get(card / "MapRegions" / "a.qvf"), "map A");
    EXPECT_EQ(Tree(card / "Poi" / "vestrel"), "a.png:2");
    EXPECT_TRUE(Matching(recorder->calls, "DeleteFile").empty());
}

// A ticked table the download did not deliver (Old, of the run before) keeps its category, map and
// icon on the device, with either compiler, and the installation is told as a failure. Only a
// table of this run that takes its code makes its category go, and a notice names it then.
TEST_F(Vestrel, ATableNotDownloadedKeepsWhatTheDeviceHoldsOfIt)
{
    // Old keeps its place in the index and its section between Speed and Mine, while A and B are
    // added at the end. A version that removed Old and wrote it again would change this order.
    const std::string configWithOld = "[PoiCategories]\r\nPoiCategory_12=Speed\r\nPoiCategory_9003=Old\r\n"
                                      "PoiCategory_9100=Mine\r\nPoiCategory_9000=A\r\nPoiCategory_9001=B\r\n\r\n"
                                      "[Speed]\r\nQvfName=Speed.qvf; Ostrevo\r\n\r\n"
                                      "[Old]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=Old.qvf; Ostrevo\r\n\r\n"
                                      "[Mine]\r\nQvfName=Mine.qvf\r\n\r\n"
                                      "[A]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=A.qvf; Ostrevo\r\n\r\n"
                                      "[B]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=B.qvf; Ostrevo\r\n";
    const std::string bTakesOldsCode = "[PoiCategories]\r\nPoiCategory_12=Speed\r\nPoiCategory_9100=Mine\r\n"
                                       "PoiCategory_9000=A\r\nPoiCategory_9003=B\r\n\r\n"
                                       "[Speed]\r\nQvfName=Speed.qvf; Ostrevo\r\n\r\n"
                                       "[Mine]\r\nQvfName=Mine.qvf\r\n\r\n"
                                       "[A]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=A.qvf; Ostrevo\r\n\r\n"
                                       "[B]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=B.qvf; Ostrevo\r\n";
    const std::string layerWithOld = kOldLayer + "PoiLayerA\tA\r\nPoiLayerB\tB\r\n";
    const std::string layerWithoutOld = "PoiLayerSpeed\tSpeed\r\nPoiLayerA\tA\r\nPoiLayerB\tB\r\n";
    // The map goes first, then the icon, in the form the recorder logs the calls.
    const Strings oldDeleted = {"DeleteFile \\SDMMC\\MapRegions\\Old.qvf", "DeleteFile \\SDMMC\\Poi\\vestrel\\Old.png"};
    const std::string oldRemoved = "Diese Tabellen wurden nicht installiert, und ihre bisherigen Daten wurden vom "
                                   "Gerät entfernt (ihr Kategoriecode gehört jetzt einer anderen Tabelle):\n\n\"Old\"";
    const std::string pcWithOld = kPcHead + Block("9001", "B") + Block("9000", "A") + Block("9003", "Old") + kPcTail;
    const std::string pcWithoutOld = kPcHead + Block("9001", "B") + Block("9000", "A") + kPcTail;
    const char* const mapsWithOld = "A.qvf:5 B.qvf:5 Mine.qvf:1 Old.qvf:1";
    const char* const iconsWithOld = "A.png:2 B.png:2 Old.png:1";
    struct Case {
        const char* name;
        bool version6;
        const char* leftOut; // the ticked table the download did not deliver
        const char* codeOfB; // A has 9000
        std::string config, categories, layer;
        const char* maps;
        const char* icons;
        bool oldGoes;  // Old's map and icon deleted on the device
        bool toldGone; // and a notice names Old as removed though not downloaded
    };
    // In the third case B is passed with 9003, so Old cannot keep that code and has to go with its
    // files. In the last one C is left out but the device holds nothing of it, and Old, which is
    // not left out there, goes as an ordinary earlier category; no notice names it, yet the
    // outcome is a failure because of C.
    const Case cases[] = {
        {"version 5", false, "Old", "9001", configWithOld, pcWithOld, layerWithOld, mapsWithOld, iconsWithOld, false,
         false},
        {"version 6", true, "Old", "9001", configWithOld, pcWithOld, layerWithOld, mapsWithOld, iconsWithOld, false,
         false},
        {"B takes the code of Old", true, "Old", "9003", bTakesOldsCode,
         kPcHead + Block("9003", "B") + Block("9000", "A") + kPcTail, layerWithoutOld, "A.qvf:5 B.qvf:5 Mine.qvf:1",
         "A.png:2 B.png:2", true, true},
        {"another table not downloaded", true, "C", "9001", kNewConfig, pcWithoutOld, layerWithoutOld,
         "A.qvf:5 B.qvf:5 Mine.qvf:1", "A.png:2 B.png:2", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill();
        auto recorder = Recorder();
        {
            // The names left out reach the installer through this object instead of a parameter.
            // It has to live until Install returns, and the block ends it before the results are
            // compared, so the next case starts without it.
            SyncTool::TablesLeftOut scope(Strings{c.leftOut});
            Install(c.version6, {"A", "B"}, {"9000", c.codeOfB}, recorder);
        }
        // With "B takes the code of Old" the notice about Old comes first and the outcome second;
        // in the other cases the outcome stands alone.
        EXPECT_EQ(ui.NoticeTexts(), c.toldGone ? (Strings{oldRemoved, kNotTransferred}) : Strings{kNotTransferred});
        EXPECT_EQ(Get(card / "poi.cfg"), c.config);
        EXPECT_EQ(Get(card / "Poi" / "poi.pc"), c.categories);
        // The first and the last language stand for the whole row of layer files.
        EXPECT_EQ(Get(Layer("de")), c.layer);
        EXPECT_EQ(Get(Layer("sv")), c.layer);
        EXPECT_EQ(Tree(card / "MapRegions"), c.maps);
        EXPECT_EQ(Tree(card / "Poi" / "vestrel"), c.icons);
        EXPECT_EQ(Get(card / "Poi" / "vestrel" / "A.png"), "pA");
        EXPECT_EQ(Matching(recorder->calls, "DeleteFile"), c.oldGoes ? oldDeleted : Strings{});
        EXPECT_EQ(recorder->depth, 0);
    }

    // Old downloaded, but its map cannot be made: the device keeps the earlier one, as above.
    SCOPED_TRACE("the map of Old is not made");
    Fill();
    // Unlike in the cases above, Old is downloaded here and passed with its code, so it is
    // reported as not registered instead of through TablesLeftOut.
    Table("Old");
    Put(base / "fail-Old", "");
    auto recorder = Recorder();
    Install(true, {"A", "B", "Old"}, {"9000", "9001", "9003"}, recorder);
    // Fill does not know this control file, so it is taken away by hand.
    fs::remove(base / "fail-Old");
    EXPECT_EQ(ui.NoticeTexts(), (Strings{NotRegistered("\"Old\""), kNotTransferred}));
    EXPECT_EQ(Get(card / "poi.cfg"), configWithOld);
    EXPECT_EQ(Get(card / "Poi" / "poi.pc"), pcWithOld);
    EXPECT_EQ(Get(Layer("de")), layerWithOld);
    EXPECT_EQ(Tree(card / "MapRegions"), mapsWithOld);
    // The downloaded icon "pOld" would have four bytes. Old.png:1 shows that an icon whose map is
    // missing is held back and the earlier pair stays together.
    EXPECT_EQ(Tree(card / "Poi" / "vestrel"), iconsWithOld);
    EXPECT_EQ(Matching(recorder->calls, "DeleteFile"), Strings{});
}

TEST_F(Vestrel, ATableFileWithACapitalExtensionIsConvertedUnderItsOwnName)
{
    // With A and B gone, Up.CSV is the one table in the folder and the log holds a single run.
    for (const char* table : {"A", "B"}) {
        fs::remove(pois / (std::string(table) + ".csv"));
        fs::remove(pois / (std::string(table) + ".png"));
    }
    Put(pois / "Up.CSV", "row\n");
    Put(pois / "Up.png", "pUp");
    Install(false, {"Up"}, {"9000"}, Recorder());
    EXPECT_EQ(ui.NoticeTexts(), (Strings{kTransferred}));
    const std::string p = pois.string();
    // The extension is passed to the compiler as the file has it, while the map and text names are
    // built from "Up". The script strips just the lower-case form, so its map reads "map Up.CSV",
    // the ten bytes expected below.
    EXPECT_EQ(Get(base / "compiler.log"),
              "run Up.CSV\ncwd=" + p +
                  "\narg=Up.CSV\narg=Up.qvf\narg=Up.txt\nqpa=offscreen\ncountries=CC\nfolder=700\n");
    EXPECT_EQ(Tree(card / "MapRegions"), "Mine.qvf:1 Up.qvf:10");
}

TEST_F(Vestrel, PoiPcWithoutTypesLosesTheOldBlocksAndGetsNoNewOnes)
{
    // Without a types tag there is no place to insert a block. The removal of earlier blocks does
    // not depend on that tag and still works, and the run counts as successful with poi.cfg fully
    // updated.
    Put(card / "Poi" / "poi.pc", "<pois>" + Block("9003", "Old") + "</pois>");
    Install(true, {"A", "B"}, {"9000", "9001"}, Recorder());
    EXPECT_EQ(ui.NoticeTexts(), (Strings{kTransferred}));
    EXPECT_EQ(Get(card / "Poi" / "poi.pc"), "<pois></pois>");
    EXPECT_EQ(Get(card / "poi.cfg"), kNewConfig);
}

TEST_F(Vestrel, NamesTheDeviceFilesCannotHoldAreNotInstalled)
{
    Table("Fish & Chips");
    Table("Bad]");
    Table("Semi;colon");
    // Names and codes belong together by position: "Bad]" has 9001, "Semi;colon" 9002, A 9003 and
    // B "90x4". Two tables are refused for their names and B for its code. A takes 9003, which Old
    // had, and Old goes without a notice since it was not ticked in this run.
    Install(true, {"Fish & Chips", "Bad]", "Semi;colon", "A", "B"}, {"9000", "9001", "9002", "9003", "90x4"},
            Recorder());
    // Refused tables are listed in the order they were passed, whether the name or the code was
    // the reason.
    EXPECT_EQ(ui.NoticeTexts(), (Strings{NotRegistered("\"Bad]\"\n\"Semi;colon\"\n\"B\""), kNotTransferred}));
    const std::string config = Get(card / "poi.cfg");
    EXPECT_NE(config.find("PoiCategory_9000=Fish & Chips\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("[Fish & Chips]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=Fish & Chips.qvf; Ostrevo"),
              std::string::npos)
        << config;
    EXPECT_NE(config.find("PoiCategory_9003=A\r\n"), std::string::npos) << config;
    for (const char* absent : {"Bad]", "Semi;colon", "9001", "9002", "=B\r\n", "[B]", "90x4"})
        EXPECT_EQ(config.find(absent), std::string::npos) << absent;
    // The ampersand is escaped in poi.pc, which is XML. poi.cfg and the layer files are plain text
    // and hold the name as it is.
    EXPECT_EQ(Get(card / "Poi" / "poi.pc"), kPcHead + Block("9003", "A") + Block("9000", "Fish &amp; Chips") + kPcTail);
    EXPECT_EQ(Get(Layer("sv")), "PoiLayerSpeed\tSpeed\r\nPoiLayerFish & Chips\tFish & Chips\r\nPoiLayerA\tA\r\n");
    // B had a map but no usable code: neither it nor the refused names reach the device.
    EXPECT_EQ(Tree(card / "MapRegions"), "A.qvf:5 Fish & Chips.qvf:16 Mine.qvf:1");
    EXPECT_EQ(Tree(card / "Poi" / "vestrel"), "A.png:2 Fish & Chips.png:13");
}

// A table named like the section of the category index would write its keys into the index, and
// its removal by a later run would take the whole index with the device's own categories.
TEST_F(Vestrel, ATableNamedLikeTheCategoryIndexIsNotInstalled)
{
    fs::remove(pois / "B.csv");
    fs::remove(pois / "B.png");
    Table("PoiCategories");
    // The second run starts from what the first one left on the device, with no Fill between. A
    // table wrongly accepted at first would be taken for an earlier category then, and its removal
    // would show.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ui.ClearEvents();
        Install(true, {"A", "PoiCategories"}, {"9000", "9001"}, Recorder());
        EXPECT_EQ(ui.NoticeTexts(), (Strings{NotRegistered("\"PoiCategories\""), kNotTransferred}));
        const std::string config = Get(card / "poi.cfg");
        // rfind with position 0 requires the file to begin with this text: the index comes first,
        // is complete and is followed directly by [Speed], with no table's keys in between.
        EXPECT_EQ(config.rfind("[PoiCategories]\r\nPoiCategory_12=Speed\r\nPoiCategory_9100=Mine\r\n"
                               "PoiCategory_9000=A\r\n\r\n[Speed]\r\n",
                               0),
                  0u)
            << config;
        EXPECT_EQ(config.find("9001"), std::string::npos) << config;
        EXPECT_EQ(Tree(card / "MapRegions"), "A.qvf:5 Mine.qvf:1");
    }
}

// A table named like a section of poi.cfg that is not one of the tool's categories (the device's
// own category Speed, the user's Mine without the tool's mark, another section) would write its
// keys into that section and its map over the device's; a later run would then take the
// category for the tool's and remove it. Such a table is not installed, and the device keeps it.
TEST_F(Vestrel, ATableNamedLikeASectionNotTheToolsIsNotInstalled)
{
    const std::string withSettings = kOldConfig + "[Settings]\r\nUnits=km\r\n";
    struct Case {
        const char* name;
        std::string config;  // the device's poi.cfg before
        const char* section; // that section's text, which stays
    };
    // "mine" differs from the section Mine in case alone and is refused too, so the comparison
    // with the device's sections ignores case. Settings has no entry in the index: being a section
    // is enough to block the name.
    const Case cases[] = {
        {"Speed", kOldConfig, "[Speed]\r\nQvfName=Speed.qvf; Ostrevo\r\n"},
        {"Mine", kOldConfig, "[Mine]\r\nQvfName=Mine.qvf\r\n"},
        {"mine", kOldConfig, "[Mine]\r\nQvfName=Mine.qvf\r\n"},
        {"Settings", withSettings, "[Settings]\r\nUnits=km\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill();
        // Has to follow Fill, which writes the usual poi.cfg.
        Put(card / "poi.cfg", c.config);
        fs::remove(pois / "B.csv");
        fs::remove(pois / "B.png");
        Table(c.name);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            ui.ClearEvents();
            Install(true, {"A", c.name}, {"9000", "9001"}, Recorder());
            EXPECT_EQ(ui.NoticeTexts(), (Strings{NotRegistered("\"" + std::string(c.name) + "\""), kNotTransferred}));
            const std::string config = Get(card / "poi.cfg");
            EXPECT_NE(config.find("PoiCategory_12=Speed\r\nPoiCategory_9100=Mine\r\nPoiCategory_9000=A\r\n\r\n"),
                      std::string::npos)
                << config;
            EXPECT_NE(config.find(c.section), std::string::npos) << config;
            EXPECT_EQ(config.find("9001"), std::string::npos) << config;
            EXPECT_EQ(Tree(card / "MapRegions"), "A.qvf:5 Mine.qvf:1");
            // The size alone would not show a map replaced by another one-byte file, so the
            // contents are compared as well.
            EXPECT_EQ(Get(card / "MapRegions" / "Mine.qvf"), "m");
            EXPECT_EQ(Get(Layer("de")), "PoiLayerSpeed\tSpeed\r\nPoiLayerA\tA\r\n");
        }
    }
}

// A category the device holds under that name (left by an earlier version) goes from the index
// without taking the index with it.
TEST_F(Vestrel, AnEarlierCategoryNamedLikeTheIndexLeavesTheIndex)
{
    // The category's name is that of the index, so its QvfName key lies among the index entries.
    // Removing the category as usual, entry and section, would take PoiCategory_12 along.
    Put(card / "poi.cfg", Crlf({"[PoiCategories]", "PoiCategory_12=Speed", "PoiCategory_9001=PoiCategories",
                                "QvfName=PoiCategories.qvf; Ostrevo", "[Speed]", "QvfName=Speed.qvf"}));
    Install(true, {"A", "B"}, {"9000", "9001"}, Recorder());
    const std::string config = Get(card / "poi.cfg");
    EXPECT_NE(config.find("PoiCategory_12=Speed\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("[Speed]\r\nQvfName=Speed.qvf\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("PoiCategory_9000=A\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("PoiCategory_9001=B\r\n"), std::string::npos) << config;
    // The equals sign limits the search to an index entry; the heading [PoiCategories] itself has
    // to remain and does not match.
    EXPECT_EQ(config.find("=PoiCategories\r\n"), std::string::npos) << config;
}

// A downloaded table whose name the device cannot hold as a file name (a drive colon, a wildcard)
// is not registered, and its map and icon stay off the device as well.
TEST_F(Vestrel, NamesNoDeviceFileCanHaveBringNoFilesToTheDevice)
{
    // The local file system takes these characters, so the table files exist and the refusal comes
    // from the name and not from a missing file. A and B are installed as usual beside it.
    for (const char* name : {"Dri:ve", "Wild*", "Wild?"}) {
        SCOPED_TRACE(name);
        Fill();
        Table(name);
        Install(true, {"A", "B", name}, {"9000", "9001", "9002"}, Recorder());
        EXPECT_EQ(ui.NoticeTexts(), (Strings{NotRegistered("\"" + std::string(name) + "\""), kNotTransferred}));
        EXPECT_EQ(Tree(card / "MapRegions"), "A.qvf:5 B.qvf:5 Mine.qvf:1");
        EXPECT_EQ(Tree(card / "Poi" / "vestrel"), "A.png:2 B.png:2");
        EXPECT_EQ(Get(card / "poi.cfg"), kNewConfig);
    }
}

TEST_F(Vestrel, DeviceNamesDeleteFilesOnlyAsOnePlainComponent)
{
    // Joined to the map folder, the second name would lead from MapRegions two levels up to
    // Windows\boot.qvf, the file put there below. The others hold a slash or are the parent folder
    // itself. [Res/x] has its semicolon text in SearchRadius instead of QvfName and still counts
    // as one of the tool's categories.
    Put(card / "poi.cfg", Crlf({"[PoiCategories]", "PoiCategory_9003=Old", "PoiCategory_9004=..\\..\\Windows\\boot",
                                "PoiCategory_9005=Res/x", "PoiCategory_9006=..", "[Old]", "QvfName=Old.qvf; Ostrevo",
                                "[..\\..\\Windows\\boot]", "QvfName=boot.qvf; Ostrevo", "[Res/x]",
                                "SearchRadius=1; 30km", "[..]", "QvfName=x; Ostrevo"}));
    Put(device / "Windows" / "boot.qvf", "keep");
    auto recorder = Recorder();
    // B's files are in the pois folder too but B is not passed, so it is neither registered nor
    // reported and the outcome is a success.
    Install(true, {"A"}, {"9000"}, recorder);
    EXPECT_EQ(ui.NoticeTexts(), (Strings{kTransferred}));
    EXPECT_EQ(Matching(recorder->calls, "DeleteFile"),
              (Strings{"DeleteFile \\SDMMC\\MapRegions\\Old.qvf", "DeleteFile \\SDMMC\\Poi\\vestrel\\Old.png"}));
    // Their categories still go: they are the tool's own.
    EXPECT_EQ(Get(card / "poi.cfg"), "[PoiCategories]\r\nPoiCategory_9000=A\r\n\r\n"
                                     "[A]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=A.qvf; Ostrevo\r\n");
    EXPECT_EQ(Get(device / "Windows" / "boot.qvf"), "keep");
}

TEST_F(Vestrel, EntryPointOutcomes)
{
    struct Case {
        const char* name;
        Strings answers;
        bool plugged;
        Strings notices;
        const char* runs;
    };
    // No and cancel end without a notice. Browse ends with the failure notice, since a device
    // reached over the transport cannot be replaced by a local folder. Retry looks for the device
    // again and then runs to the end.
    const Case cases[] = {
        {"Nein to the question", {"yesno:no"}, true, {}, ""},
        {"no device, Abbrechen", {"yesno:yes", "device:cancel"}, false, {}, ""},
        {"no device, Durchsuchen...", {"yesno:yes", "device:browse"}, false, {kNotTransferred}, ""},
        {"no device, then plugged in and Wiederholen", {"yesno:yes", "device:retry"}, false, {kTransferred}, "A B"},
    };
    for (const Case& c : cases) {
        Fill();
        auto recorder = Recorder();
        const fs::path away = base / "unplugged";
        // The cancel and browse cases leave the card here. Fill builds a new one, and the rename
        // below would fail on a target folder that is not empty.
        fs::remove_all(away);
        if (!c.plugged)
            fs::rename(card, away);
        // The device comes back while the not-found dialog is up (answered with Wiederholen here).
        ui.onDeviceNotFound = [&] {
            if (c.answers.back() == "device:retry" && fs::exists(away))
                fs::rename(away, card);
        };
        for (const std::string& a : c.answers)
            ui.AddAnswer(a);
        // Called directly, because the helper Install would queue a "yes" of its own behind the
        // answers of the case.
        SyncTool::InstallVestrelV6({"A", "B"}, {"9000", "9001"}, recorder);
        ui.onDeviceNotFound = nullptr;
        EXPECT_EQ(ui.NoticeTexts(), c.notices) << c.name;
        EXPECT_EQ(Runs(), c.runs) << c.name;
        EXPECT_EQ(ui.Problems(), Strings{}) << c.name;
        EXPECT_TRUE(ui.Texts("folder").empty()) << c.name << ": no folder is asked for";
    }
}

TEST_F(Vestrel, NoTemporaryFolderOrNoCompilerIsToldAndStops)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::string message;
    };
    // In both cases two notices are expected, the cause and then the outcome. The first takes the
    // system's error number for a missing folder from ENOENT. The second empties the resource of
    // the version 6 compiler, the version this test runs.
    const Case cases[] = {
        {"TEMP names no folder", [this] { ::setenv("TEMP", (base / "missing").c_str(), 1); },
         "Temporäres Verzeichnis konnte nicht gefunden werden: TMP " + std::to_string(ENOENT)},
        {"the compiler is not carried", [] { SyncTool::RegisterResource("Binary", 174, ""); },
         "Schwerer Fehler beim Nutzen der internen Resourcen! Konnte Datei nicht schreiben!"},
    };
    for (const Case& c : cases) {
        Fill();
        c.setUp();
        auto recorder = Recorder();
        Install(true, {"A", "B"}, {"9000", "9001"}, recorder);
        EXPECT_EQ(ui.NoticeTexts(), (Strings{c.message, kNotTransferred})) << c.name;
        EXPECT_EQ(Runs(), "") << c.name;
        EXPECT_EQ(Get(card / "poi.cfg"), kOldConfig) << c.name;
        // The prefix without "w" covers reading too: the device files are not even opened when the
        // compiler cannot be set up.
        EXPECT_TRUE(Matching(recorder->calls, "CreateFile").empty()) << c.name;
        EXPECT_TRUE(fs::is_empty(temp)) << c.name;
        ::setenv("TEMP", temp.c_str(), 1);
        // Fill restores neither the resources nor TEMP, so both are put back here for the case
        // that follows.
        RegisterStandIn();
    }
}

TEST(VestrelFiles, LayerLineRemoval)
{
    struct Case {
        const char* text;
        const char* name;
        const char* expected;
    };
    // The whole line has to match, so removing A leaves AB and the other way round. The text is
    // also tidied whether or not a line was removed: bare line feeds become CR LF, blank lines and
    // outer spaces go, and the last line gets an end. Empty text stays empty, and "error", the
    // result of a failed read, is left as it is.
    const Case cases[] = {
        {"PoiLayerA\tA\r\nPoiLayerAB\tAB\r\n", "A", "PoiLayerAB\tAB\r\n"},
        {"PoiLayerAB\tAB\r\nPoiLayerA\tA\r\n", "AB", "PoiLayerA\tA\r\n"},
        {"PoiLayerA\tA\r\nPoiLayerZ\tZ", "A", "PoiLayerZ\tZ\r\n"},
        {"PoiLayerZ\tZ", "A", "PoiLayerZ\tZ\r\n"},
        {"PoiLayerA\tA\nPoiLayerZ\tZ\n", "A", "PoiLayerZ\tZ\r\n"},
        {"  PoiLayerZ\tZ \r\n\r\n\r\nPoiLayerA\tA  \r\n", "A", "PoiLayerZ\tZ\r\n"},
        {"", "A", ""},
        {"error", "A", "error"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        SyncTool::RemoveLayerLine(text, c.name);
        EXPECT_EQ(text, c.expected) << c.text;
    }
    std::string text = "PoiLayerZ\tZ\r\n";
    SyncTool::AppendLayerLine(text, "New one");
    EXPECT_EQ(text, "PoiLayerZ\tZ\r\nPoiLayerNew one\tNew one\r\n");
    // The failure text must not grow into something that looks like a layer file, or a later step
    // could upload it.
    std::string unread = "error";
    SyncTool::AppendLayerLine(unread, "A");
    EXPECT_EQ(unread, "error");
}

TEST(VestrelFiles, NamesAndCodes)
{
    struct Case {
        const char* name;
        bool table;
        bool deviceComponent;
    };
    // The first flag is for a new table, the second for a name used as a single file name on the
    // device. The second is wider: brackets, "=", ";" and outer spaces break the text files but
    // not a path. Slashes, the colon, wildcards, control characters, the empty name and the dot
    // names fail both. "PoiCategories" is refused as a table in exactly this spelling;
    // "poicategories" passes here.
    const Case cases[] = {
        {"Blitzer Ost", true, true},
        {"Fish & Chips", true, true},
        {"Öl'n <b>", false, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {" Lead", false, true},
        {"Trail ", false, true},
        {"Tab\tName", false, false},
        {"Line\nBreak", false, false},
        {"Br[a]cket", false, true},
        {"Eq=ual", false, true},
        {"Se;mi", false, true},
        {"Com,ma", false, true},
        {"Qu\"ote", false, true},
        {"Sl/ash", false, false},
        {"Back\\slash", false, false},
        {"Dri:ve", false, false},
        {"Wild*", false, false},
        {"Wild?", false, false},
        {"P|pe", false, true},
        {"Straßen", true, true},
        {"PoiCategories", false, true},
        {"poicategories", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SyncTool::InstallableTableName(c.name), c.table) << c.name;
        EXPECT_EQ(SyncTool::SafeDeviceComponent(c.name), c.deviceComponent) << c.name;
    }
    struct Code {
        const char* code;
        bool ok;
    };
    // 9000 is the lowest code accepted and 8999 just misses it. Digits alone are allowed, so a
    // sign, a leading space or a letter is refused, and so is a number of ten digits although it
    // is above 9000.
    const Code codes[] = {{"9000", true},  {"9123", true},   {"8999", false},  {"12", false},        {"", false},
                          {"90x0", false}, {"-9000", false}, {" 9000", false}, {"1234567890", false}};
    for (const Code& c : codes)
        EXPECT_EQ(SyncTool::InstallableTypeCode(c.code), c.ok) << c.code;
}

TEST(VestrelFiles, CategoryBlockEscapesTheName)
{
    // Covers the five characters XML reserves. Where they are replaced one after another, the
    // ampersand has to go first, or the "&" of "&lt;" would be escaped a second time.
    EXPECT_EQ(
        SyncTool::VestrelCategoryBlock("9002", "A&B <\"x'>"),
        "<type id=\"9002\">\r\n<bitmap>poi\\vestrel\\A&amp;B &lt;&quot;x&apos;&gt;.png,0,0,22,22,-8,-8</bitmap>\r\n"
        "<zoomlevel min=\"0\" max=\"20\" />\r\n<code agent=\"QVF\">9002</code>\r\n</type>");
}

TEST_F(Vestrel, LocalTextFiles)
{
    Put(base / "empty", "");
    Put(base / "text", "a\r\nb");
    EXPECT_EQ(SyncTool::ReadLocalFileToString((base / "missing").string()), "error");
    // An empty file reads like a missing one, so a caller cannot tell the two apart and treats
    // both as not read.
    EXPECT_EQ(SyncTool::ReadLocalFileToString((base / "empty").string()), "error");
    EXPECT_EQ(SyncTool::ReadLocalFileToString((base / "text").string()), "a\r\nb");
    // The earlier content is four bytes long and the new one three, so the next check also shows
    // that nothing of the old text is left at the end.
    EXPECT_TRUE(SyncTool::WriteStringToFile("new", (base / "text").string()));
    EXPECT_EQ(Get(base / "text"), "new");
    // The length is passed on its own because the data holds a zero byte. The expected string
    // needs its length as well; built from the literal alone it would end after "x".
    EXPECT_TRUE(SyncTool::WriteBufferToFile("x\0y", 3, (base / "bytes").string()));
    EXPECT_EQ(Get(base / "bytes"), std::string("x\0y", 3));
    // The parent folder is not created by the write; its absence is reported as false.
    EXPECT_FALSE(SyncTool::WriteStringToFile("x", (base / "no folder" / "f").string()));
}

} // namespace
} // namespace install_test

// The run without windows: its command line, its answers from a file, what it prints, and how it
// tells a successful installation.
#include <gtest/gtest.h>

#include "Platform/SettingsStore.h"
#include "VyCommon/XLogger.h"
#include "synctool/Common/SyncToolSettings.h"
#include "synctool/HeadlessSyncUi.h"
#include "synctool/SetupApp.h"
#include "synctool/SyncMainDialog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace SyncTool;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// A HeadlessSyncUi printing into memory.
struct Printed {
    // Members are initialised in the order of their declaration, not of this list, so buffer and
    // size hold null and zero before open_memstream gets their addresses, and ui receives a stream
    // that is already open. Moving out above the two would let their initialisers run after the
    // call.
    Printed() : out(open_memstream(&buffer, &size)), ui(out) {}
    ~Printed()
    {
        // Closing writes the last bytes to buffer and leaves the memory to the caller, so the free
        // must come second.
        std::fclose(out);
        std::free(buffer);
    }
    std::string Text()
    {
        // buffer and size are valid only after a flush, and a later write may move the memory;
        // hence the flush first and a copy as the result. The text covers all output since
        // construction, not just the last question.
        std::fflush(out);
        return std::string(buffer, size);
    }
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out;
    HeadlessSyncUi ui;
};

TEST(Headless, CommandLine)
{
    // headless and answers are compared only in rows with ok set; in refused rows they are
    // fillers.
    struct Case {
        Strings args;
        bool ok, headless;
        const char* answers;
    };
    // Both options go together in either order, and no arguments at all means the run with
    // windows. One option without the other, a missing or empty file name, a repeated option, a
    // surplus word and an unknown option are each refused.
    const Case cases[] = {
        {{}, true, false, ""},
        {{"--download", "--answers", "a.txt"}, true, true, "a.txt"},
        {{"--answers", "b", "--download"}, true, true, "b"},
        {{"--download"}, false, false, ""},
        {{"--answers", "a.txt"}, false, false, ""},
        {{"--download", "--answers"}, false, false, ""},
        {{"--download", "--answers", ""}, false, false, ""},
        {{"--download", "--download", "--answers", "a"}, false, false, ""},
        {{"--download", "--answers", "a", "extra"}, false, false, ""},
        {{"-x"}, false, false, ""},
    };
    for (const Case& c : cases) {
        // A fresh Options for each row keeps the values of one command line out of the next.
        SetupApp::Options o;
        EXPECT_EQ(SetupApp::ParseArguments(c.args, o), c.ok) << testing::PrintToString(c.args);
        if (c.ok) {
            EXPECT_EQ(o.headless, c.headless) << testing::PrintToString(c.args);
            EXPECT_EQ(o.answers, c.answers) << testing::PrintToString(c.args);
        }
    }
}

TEST(Headless, YesNoAnswers)
{
    // Case, surrounding blanks and the "yesno:" prefix do not matter, but the whole word must
    // match: "jaa" is a no, as is an empty line. "device:ja" carries the prefix of another
    // question and is a no too.
    const std::pair<const char*, bool> cases[] = {
        {"ja", true},   {"Ja", true},        {"j", true},          {"YES", true}, {"y", true},
        {" ja ", true}, {"yesno:ja", true},  {"nein", false},      {"", false},   {"jaa", false},
        {"no", false},  {"yesno:no", false}, {"device:ja", false},
    };
    for (const auto& [line, yes] : cases) {
        Printed p;
        p.ui.AddAnswer(line);
        EXPECT_EQ(p.ui.AskYesNo(false, "Frage?"), yes) << line;
        // The line is used up even when it was not understood, so a wrong answer cannot slip on to
        // the next question.
        EXPECT_EQ(p.ui.RemainingAnswers(), 0u) << line;
        EXPECT_EQ(p.Text(), std::string("Frage?\n") + (yes ? "-> Ja\n\n" : "-> Nein\n\n")) << line;
    }
}

TEST(Headless, DeviceMapAndFolderAnswers)
{
    // The answers form one queue, taken from the front, so the calls below must follow the order
    // of these lines: seven for the device question, three for the map, three for the folder.
    // Inserting a line or a call shifts every answer after it.
    Printed p;
    for (const char* line : {"wiederholen", "Durchsuchen", "retry", "device:browse", "3", "abbrechen", "", "Europe",
                             "map:Alps", "Asia", "/media/card", "folder:/tmp/x/", ""})
        p.ui.AddAnswer(line);
    using D = DeviceNotFound;
    EXPECT_EQ(p.ui.AskDeviceNotFound(), D::Retry);
    EXPECT_EQ(p.ui.AskDeviceNotFound(), D::Browse);
    EXPECT_EQ(p.ui.AskDeviceNotFound(), D::Retry);
    EXPECT_EQ(p.ui.AskDeviceNotFound(), D::Browse);
    EXPECT_EQ(p.ui.AskDeviceNotFound(), D::Retry);
    EXPECT_EQ(p.ui.AskDeviceNotFound(), D::Cancel);
    // The empty line cancels, whereas "3" above gave Retry.
    EXPECT_EQ(p.ui.AskDeviceNotFound(), D::Cancel);
    // A map answer counts only if it is in the offered list: "Asia" is not, so the third choice is
    // the empty string, though its line is used up.
    const Strings maps = {"Alps", "Europe"};
    EXPECT_EQ(p.ui.ChooseMap(maps), "Europe");
    EXPECT_EQ(p.ui.ChooseMap(maps), "Alps");
    EXPECT_EQ(p.ui.ChooseMap(maps), "");
    // The result ends in exactly one slash: it is added to "/media/card" and not doubled on
    // "/tmp/x/". An empty line gives the word "error" in place of a folder.
    EXPECT_EQ(p.ui.BrowseForFolder("Wohin?"), "/media/card/");
    EXPECT_EQ(p.ui.BrowseForFolder("Wohin?"), "/tmp/x/");
    EXPECT_EQ(p.ui.BrowseForFolder("Wohin?"), "error");
    EXPECT_EQ(p.ui.RemainingAnswers(), 0u);
    // None left: the cautious answers at once.
    EXPECT_FALSE(p.ui.AskYesNo(false, "Noch?"));
    EXPECT_EQ(p.ui.AskDeviceNotFound(), D::Cancel);
    EXPECT_EQ(p.ui.ChooseMap(maps), "");
    EXPECT_EQ(p.ui.BrowseForFolder("Wohin?"), "error");
    // The one yes/no question here found the queue empty and became a no, so nothing was counted.
    EXPECT_EQ(p.ui.YesAnswers(), 0);
}

// The log-in and table choice lines of an answer file, wherever they stand, answer no question.
TEST(Headless, SetupLinesOfTheAnswerFile)
{
    using Tables = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        Strings lines;
        const char* user;     // null: none given
        const char* password; // null: none given
        // -1 stands for no family given, because 0 is a valid family.
        int family;
        Tables tables;
        const char* error; // "" when none
        Strings answers;   // what is left for the questions
    };
    // The value begins after the first colon, so later colons stay in the password. A category
    // holds for the table lines that follow until the next category line: "Fest A" and "Fest B"
    // both go to "Blitzer". Of two family lines the later wins, 0 and then "vestrel6" giving 1,
    // with blanks and case ignored. A table without a category is still recorded, with an empty
    // category, next to the error.
    const Case cases[] = {
        {"a whole set-up among answers",
         {"user:max", "ja", "password:geheim:mit:Doppelpunkt", "family:TomTom", "category:Blitzer", "table:Fest A",
          "table:Fest B", "category:Tanken", "table:Aral", "/media/card"},
         "max",
         "geheim:mit:Doppelpunkt",
         4,
         {{"Blitzer", "Fest A"}, {"Blitzer", "Fest B"}, {"Tanken", "Aral"}},
         "",
         {"ja", "/media/card"}},
        {"families by number and by name", {"family:0", "family: vestrel6 "}, nullptr, nullptr, 1, {}, "", {}},
        {"an empty password is a password", {"password:"}, nullptr, "", -1, {}, "", {}},
        {"an unknown family",
         {"family:Blaupunkt"},
         nullptr,
         nullptr,
         -1,
         {},
         "unknown device family \"Blaupunkt\"",
         {}},
        {"a table before any category",
         {"table:Fest A"},
         nullptr,
         nullptr,
         -1,
         {{"", "Fest A"}},
         "table \"Fest A\" before any category line",
         {}},
        {"answers with their question's name stay answers",
         {"yesno:ja", "map:Europe", "folder:/x", "device:retry"},
         nullptr,
         nullptr,
         -1,
         {},
         "",
         {"yesno:ja", "map:Europe", "folder:/x", "device:retry"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The process id in the name keeps test processes running side by side from overwriting
        // each other's file.
        const fs::path file = fs::temp_directory_path() / ("synctool_answers_" + std::to_string(::getpid()));
        {
            // The block closes the stream, so the lines are on disk before LoadAnswers opens the
            // file.
            std::ofstream out(file);
            for (const std::string& line : c.lines)
                out << line << "\n";
        }
        Printed p;
        ASSERT_TRUE(p.ui.LoadAnswers(file.string()));
        fs::remove(file);
        const HeadlessSetup& s = p.ui.Setup();
        EXPECT_EQ(s.hasUser, c.user != nullptr);
        EXPECT_EQ(s.user, c.user ? c.user : "");
        // The flag is what tells an empty password from none, as the string is empty in both
        // cases.
        EXPECT_EQ(s.hasPassword, c.password != nullptr);
        EXPECT_EQ(s.password, c.password ? c.password : "");
        EXPECT_EQ(s.family, c.family);
        EXPECT_EQ(s.tables, c.tables);
        EXPECT_EQ(s.error, c.error);
        // Set-up lines are taken out of the queue: of the ten lines in the first row two remain.
        EXPECT_EQ(p.ui.RemainingAnswers(), c.answers.size());
    }
}

TEST(Headless, NoticesArePrintedAndKept)
{
    Printed p;
    // All three ways of telling something end in the same list of notices. A link becomes a second
    // line, made of its caption in brackets and the address.
    p.ui.ShowNotice("Erste");
    p.ui.ShowMessageBox("Zweite\nZeile");
    p.ui.ShowLinkNotice("Dritte", "POI Loader", "http://example.org/");
    p.ui.AddAnswer("map:B");
    EXPECT_EQ(p.ui.ChooseMap({"A", "B"}), "B");
    EXPECT_EQ(p.ui.Notices(), (Strings{"Erste", "Zweite\nZeile", "Dritte\n[POI Loader] http://example.org/"}));
    // The map question is printed with its choices and the answer, but it is no notice and is
    // missing from the list above.
    EXPECT_EQ(p.Text(), "Erste\n\nZweite\nZeile\n\nDritte\n[POI Loader] http://example.org/\n\n"
                        "Bitte wählen Sie eine Karte aus.\n  A\n  B\n-> B\n\n");
}

// The connect notice and the help page are printed; progress and wait windows print nothing;
// every call is kept as an event of the scripted interface as well.
TEST(Headless, ConnectHelpAndWindows)
{
    Printed p;
    int pumped = 0;
    // Called from PumpEvents. The count of one expected below shows that showing the windows and
    // moving the progress do not pump events themselves.
    p.ui.OnPump = [&pumped] { ++pumped; };
    p.ui.ShowConnectNotice();
    {
        // The windows below take no interface argument; they report to the one installed here. It
        // is declared before them and therefore outlives them, so their closing still reaches
        // p.ui.
        ScopedSyncUi installed(p.ui);
        ProgressWindow progress;
        progress.Show(3);
        progress.SetText("Kopiere a.ov2");
        progress.SetPos(2);
        WaitWindow wait("Bitte warten");
        wait.Show();
        p.ui.PumpEvents();
    }
    p.ui.ShowHelp("http://127.0.0.1/hilfe.html");
    const std::string connect = "Bitte beachten!\nFür die Installation der Daten verbinden Sie bitte jetzt ihr mobiles "
                                "Navigationsgerät mit dem PC oder legen Sie die Speicherkarte des Navigationsgerätes "
                                "in ein Kartenlesegerät.\n\nWie Sie die Verbindung mit Ihrem PC herstellen, entnehmen "
                                "Sie bitte der Gebrauchsanweisung des Navigationsgerätes.\n\nKlicken Sie bitte "
                                "anschließend auf \"Fortfahren\".";
    EXPECT_EQ(p.ui.Notices(), Strings{connect});
    // The whole output is the notice and the help line. The progress and wait texts are found only
    // among the events, checked below.
    EXPECT_EQ(p.Text(), connect + "\n\nTarvix Hilfe: http://127.0.0.1/hilfe.html\n\n");
    EXPECT_EQ(pumped, 1);
    EXPECT_EQ(p.ui.Texts("progress-text"), Strings{"Kopiere a.ov2"});
    EXPECT_EQ(p.ui.Texts("wait-open"), Strings{"Bitte warten"});
    // Help was shown after the block, so its event follows those of the windows' closing.
    EXPECT_EQ(p.ui.Events().back().kind, "help");
}

TEST(Headless, AnswerFileLines)
{
    char pattern[] = "/tmp/headless_answers_XXXXXX";
    // mkstemp creates the file and writes its final name into pattern, which must therefore be a
    // writable array. Only the name is needed, so the descriptor is closed at once.
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    // Four lines: one with a carriage return, an empty one with a carriage return, one with a
    // plain line feed, and a last one without any line end. The temporary stream is closed at the
    // end of the statement, before the file is read.
    std::ofstream(pattern, std::ios::binary) << "ja\r\n\r\nmap:X\nletzte";
    Printed p;
    ASSERT_TRUE(p.ui.LoadAnswers(pattern));
    EXPECT_EQ(p.ui.RemainingAnswers(), 4u);
    EXPECT_TRUE(p.ui.AskYesNo(false, "a"));
    // The empty line is an answer of its own and means no; skipping it would hand "map:X" to this
    // question.
    EXPECT_FALSE(p.ui.AskYesNo(false, "b"));
    EXPECT_EQ(p.ui.ChooseMap({"X"}), "X");
    EXPECT_EQ(p.ui.BrowseForFolder("c"), "letzte/");
    EXPECT_EQ(p.ui.YesAnswers(), 1);
    fs::remove(pattern);
    // The file has just been removed, so its name now serves as a path that does not exist.
    HeadlessSyncUi missing;
    EXPECT_FALSE(missing.LoadAnswers(pattern));
}

TEST(Headless, InstallOutcome)
{
    const std::string transferred = "Die Daten wurden erfolgreich übertragen.\n\nKlicken Sie auf den Button \"Ok\".";
    // The folder stands in the middle of this text, so success cannot be recognised by comparing
    // whole notices.
    const std::string saved = "Die Daten wurden erfolgreich unter /tmp/x/ gespeichert.\n\nBitte ...";
    const std::string failed = "Die Daten konnten nicht übertragen werden.";
    const std::string connect = "Bitte beachten!";
    struct Case {
        const char* name;
        int device;
        bool ran;
        Strings notices;
        // Index of the first notice that belongs to the installation; earlier ones are ignored.
        // With the success text at 0 and first at 1 nothing is left to judge, and the result is
        // false.
        size_t first;
        int yes;
        bool ok;
    };
    // TomTom and Vestrel succeed here through a success notice. Garmin has none: a yes without a
    // further notice counts as success, while no yes or a notice about missing software does not.
    // An installation that did not run fails whatever the notices say.
    const Case cases[] = {
        {"TomTom transferred", kTomTomDevice, true, {connect, transferred}, 1, 1, true},
        {"TomTom saved in a folder", kTomTomDevice, true, {saved}, 0, 1, true},
        {"TomTom failed", kTomTomDevice, true, {connect, failed}, 1, 1, false},
        {"TomTom declined", kTomTomDevice, true, {connect}, 1, 0, false},
        {"success before the download does not count", kTomTomDevice, true, {transferred}, 1, 1, false},
        {"no install", kTomTomDevice, false, {transferred}, 0, 1, false},
        {"Vestrel transferred", kVestrelV6Device, true, {transferred}, 0, 1, true},
        {"Navman failed", kNavmanDevice, true, {failed}, 0, 1, false},
        {"Garmin started quietly", kGarminDevice, true, {connect}, 1, 1, true},
        {"Garmin declined", kGarminDevice, true, {}, 0, 0, false},
        {"Garmin without the POI Loader", kGarminDevice, true, {"Die notwendige Garmin-Software"}, 0, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetupApp::InstallSucceeded(c.device, c.ran, c.notices, c.first, c.yes), c.ok) << c.name;
}

// The tool's log: in the program folder unless the setting names a file, made anew at the start,
// with every notice; one that cannot be written is said on standard error and nothing else.
TEST(Headless, TheLogLiesWhereTheSettingsSay)
{
    std::string pattern = (fs::temp_directory_path() / "synctool_log_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the path is taken from pattern only
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    SettingsStore& store = SettingsStore::Instance();
    // The store is one object for the whole process, so its file is remembered here and put back
    // at the end for the tests that follow.
    const std::string before = store.FilePath();
    store.SetFilePath((dir / "settings.ini").string());
    struct Case {
        const char* name;
        std::string logSetting; // "" = not set
        fs::path expected;      // the file written, empty when none can be
    };
    // Neither "program" nor "logs" exists yet, so OpenLog has to create them. The last row uses
    // /proc because ordinary files cannot be created there even by root, who would pass a mere
    // permission check.
    const Case cases[] = {
        {"the program folder (made when missing)", "", dir / "program" / "tarvixsynctool.log"},
        {"the setting (its folder made too)", (dir / "logs" / "sync.log").string(), dir / "logs" / "sync.log"},
        {"a folder nobody may write to", "/proc/tarvixsynctool-test.log", fs::path()},
    };
    for (const Case& c : cases) {
        store.SetString(SyncToolSettings::kKey, "ProgramFolder", (dir / "program").string());
        // The store keeps its values from row to row, so "not set" needs a removal.
        if (c.logSetting.empty())
            store.Remove(SyncToolSettings::kKey, "LogFile");
        else
            store.SetString(SyncToolSettings::kKey, "LogFile", c.logSetting);
        // Saving and reloading sends the values through the file, as at a real start.
        ASSERT_TRUE(store.Save());
        store.Reload();
        EXPECT_EQ(SetupApp::OpenLog("test"), !c.expected.empty()) << c.name;
        ShowNotice("Zeile eins\nZeile zwei");
        // Closing comes before the file is read back, and the recorder is cleared so that later
        // notices do not go to this log.
        XLogger::Instance()->Close();
        SetNoticeRecorder(nullptr);
        if (c.expected.empty())
            continue;
        std::ifstream in(c.expected);
        std::string first, second;
        std::getline(in, first);
        std::getline(in, second);
        // rfind from position 0 tests for a prefix; the rest of the line is left open except for
        // the word handed to OpenLog, checked next.
        EXPECT_EQ(first.rfind("tarvixsynctool started ", 0), 0u) << c.name << ": " << first;
        EXPECT_NE(first.find("(test)"), std::string::npos) << first;
        // The line break inside the notice became a blank, so one notice takes one line of the
        // log.
        EXPECT_EQ(second, "Notice: Zeile eins Zeile zwei") << c.name;
    }
    // Logger and store let go of the folder before it is deleted.
    XLogger::Instance()->Reset();
    store.SetFilePath(before);
    fs::remove_all(dir);
}

} // namespace

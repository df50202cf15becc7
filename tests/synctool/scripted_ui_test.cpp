/*
 * Drives the sync tool's dialog layer without a screen. A scripted interface takes answers of the
 * form kind:value, hands them out to the questions asked and records the calls as events; the
 * tests then compare return values, listed problems and events. Some tests call the scripted
 * object directly, others install it with ScopedSyncUi, after which free functions such as
 * ShowNotice and the progress and wait windows reach it. The installed interface and the busy
 * state of ActionGuard are shared by the whole program, so scopes decide when they end.
 */
#include "synctool/FolderBrowser.h"
#include "synctool/ScriptedSyncUi.h"
#include "synctool/SyncUi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace SyncTool;

namespace {

// Flattens the events to "kind" or "kind=text", so that one vector comparison checks both order
// and content. An event without text gives the bare kind, such as "progress-close"; the extra
// field is left out.
std::vector<std::string> Kinds(const ScriptedSyncUi& ui)
{
    std::vector<std::string> kinds;
    for (const UiEvent& e : ui.Events())
        kinds.push_back(e.kind + (e.text.empty() ? "" : "=" + e.text));
    return kinds;
}

} // namespace

TEST(ScriptedUi, AnswersInOrderAndRecordsTheQuestionText)
{
    // Answers are used from front to back, one for each question. A device answer may be a word or
    // a number: device:retry gives Retry and device:1 gives Browse.
    ScriptedSyncUi ui({"yesno:yes", "device:retry", "device:1", "map:Benelux", "folder:/media/card", "yesno:no"});
    EXPECT_TRUE(ui.AskYesNo(false, "Weiter?"));
    EXPECT_EQ(ui.AskDeviceNotFound(), DeviceNotFound::Retry);
    EXPECT_EQ(ui.AskDeviceNotFound(), DeviceNotFound::Browse);
    EXPECT_EQ(ui.ChooseMap({"Europe", "Benelux"}), "Benelux");
    // The folder answer comes back with a slash added at its end, "/media/card" as "/media/card/".
    EXPECT_EQ(ui.BrowseForFolder("Ziel"), "/media/card/");
    // With an empty text the built-in question is asked and recorded; true selects the one for
    // uninstalling, which the last event must show.
    EXPECT_FALSE(ui.AskYesNo(true, ""));
    EXPECT_TRUE(ui.Problems().empty());
    EXPECT_EQ(ui.RemainingAnswers(), 0u);
    ASSERT_EQ(ui.Events().size(), 6u);
    EXPECT_EQ(ui.Events()[0].text, "Weiter?");
    // The offered map names are recorded as one text, joined by line feeds.
    EXPECT_EQ(ui.Events()[3].text, "Europe\nBenelux");
    EXPECT_EQ(ui.Events()[4].text, "Ziel");
    // The length is in bytes: the sentence has 50 characters and its "ü" takes two bytes in UTF-8,
    // which makes 51.
    EXPECT_EQ(ui.Events()[5].text.substr(0, 51), "Soll die Deinstallation jetzt durchgef\xC3\xBChrt werden?");
}

TEST(ScriptedUi, MissingOrMismatchedAnswersAreCautiousAndListed)
{
    struct Case {
        const char* script;
        const char* call;
        // Result as text: 1 or 0 for yes and no, the enumerator's number for the device question,
        // the returned string for map and folder.
        std::string expected;
    } cases[] = {
        {"", "yesno", "0"},
        {"map:Europe", "yesno", "0"}, // wrong question: not consumed
        {"yesno:maybe", "yesno", "0"},
        {"", "device", "2"},
        {"device:later", "device", "2"},
        {"", "map", ""},
        {"map:Atlantis", "map", ""}, // not offered
        {"map:", "map", ""},         // cancel, no problem
        {"", "folder", "error"},
        {"folder:error", "folder", "error"},
        {"folder:/", "folder", "/"},
    };
    for (const Case& c : cases) {
        ScriptedSyncUi ui;
        // An empty script adds nothing, so the question meets an empty queue rather than an empty
        // answer line.
        if (*c.script)
            ui.AddAnswer(c.script);
        std::string got;
        const std::string call = c.call;
        if (call == "yesno")
            got = ui.AskYesNo(false, "q") ? "1" : "0";
        else if (call == "device")
            got = std::to_string(static_cast<int>(ui.AskDeviceNotFound()));
        else if (call == "map")
            got = ui.ChooseMap({"Europe"});
        else
            got = ui.BrowseForFolder("p");
        EXPECT_EQ(got, c.expected) << c.script;
        // These three scripts are valid answers and leave no problem behind. "folder:error"
        // returns the same "error" as a missing answer, so the problem list alone tells the two
        // apart.
        const bool fine = std::string(c.script) == "map:" || std::string(c.script) == "folder:error" ||
                          std::string(c.script) == "folder:/";
        EXPECT_EQ(ui.Problems().empty(), fine) << c.script;
    }
    // An answer of the wrong kind stays in the queue, where a later question of its own kind can
    // still use it.
    ScriptedSyncUi kept({"map:Europe"});
    kept.AskYesNo(false, "q");
    EXPECT_EQ(kept.RemainingAnswers(), 1u);
}

TEST(ScriptedUi, LoadsAScriptFileWithCrLfAndComments)
{
    const std::string path = ::testing::TempDir() + "/synctool_ui_script.txt";
    {
        // Binary mode keeps the CR LF pairs as written on each platform.
        std::ofstream out(path, std::ios::binary);
        out << "# answers\r\nyesno:yes\r\n\r\ndevice:cancel\r\nfolder:/tmp/a b\r\n";
    }
    ScriptedSyncUi ui;
    ASSERT_TRUE(ui.LoadScript(path));
    // Five lines give three answers: the # line and the blank line do not count.
    EXPECT_EQ(ui.RemainingAnswers(), 3u);
    EXPECT_TRUE(ui.AskYesNo(false, "x"));
    EXPECT_EQ(ui.AskDeviceNotFound(), DeviceNotFound::Cancel);
    // The blank inside the path is kept, and no CR may remain between "b" and the added slash.
    EXPECT_EQ(ui.BrowseForFolder(""), "/tmp/a b/");
    EXPECT_TRUE(ui.Problems().empty());
    std::remove(path.c_str());
    // The file was just removed, so loading it again must report failure.
    EXPECT_FALSE(ui.LoadScript(path));
}

TEST(ScriptedUi, NoticeTextsAreKeptByteForByte)
{
    ScriptedSyncUi ui;
    // From here to the end of the test the free functions below reach ui.
    ScopedSyncUi installed(ui);
    ShowNotice("Fehler beim L\xC3\xB6schen!\n\nBitte erneut.");
    ShowMessageBox("Fehler beim schreiben der Ini-Datei!");
    ShowLinkNotice("Neue Version", "Download", "http://127.0.0.1/x");
    ui.ShowConnectNotice();
    // Four calls leave three notice texts: the connect notice is recorded as an event only, and
    // the link notice gives its first argument here while its other two go into extra.
    EXPECT_EQ(ui.NoticeTexts(), (std::vector<std::string>{"Fehler beim L\xC3\xB6schen!\n\nBitte erneut.",
                                                          "Fehler beim schreiben der Ini-Datei!", "Neue Version"}));
    EXPECT_EQ(ui.Events()[2].extra, "Download\nhttp://127.0.0.1/x");
    EXPECT_EQ(ui.Events()[3].kind, "connect");
}

TEST(ScriptedUi, QuestionTextFallsBackToTheBuiltInQuestions)
{
    EXPECT_EQ(SyncUi::QuestionText(false, "Eigene Frage"), "Eigene Frage");
    const std::string install = SyncUi::QuestionText(false, "");
    const std::string uninstall = SyncUi::QuestionText(true, "");
    // Both built-in questions end with this same text; they differ in their first sentence.
    const std::string tail =
        "\n\nBitte beachten Sie, das sp\xC3\xA4testens jetzt Ihr mobiles Navigationsger\xC3\xA4t mit dem PC "
        "verbunden sein muss oder die Speicherkarte des Navigationsger\xC3\xA4tes in ein Kartenleseger\xC3\xA4t "
        "eingelegt ist.\n\nWie Sie die Verbindung mit Ihrem PC herstellen, entnehmen Sie bitte der "
        "Gebrauchsanweisung des Navigationsger\xC3\xA4tes.";
    EXPECT_EQ(install, "Soll die Installation jetzt durchgef\xC3\xBChrt werden?" + tail);
    EXPECT_EQ(uninstall, "Soll die Deinstallation jetzt durchgef\xC3\xBChrt werden?" + tail);
}

TEST(ProgressWindowLifecycle, EveryShowingMakesTheWindowAnew)
{
    ScriptedSyncUi ui;
    ScopedSyncUi installed(ui);
    {
        ProgressWindow progress;
        progress.SetPos(7); // not shown yet: no effect
        progress.SetText("zu fr\xC3\xBCh");
        EXPECT_FALSE(ui.Progress().open);
        // Showing starts from position 0, the given range and the default text, whatever was set
        // before.
        progress.Show(5);
        EXPECT_TRUE(ui.Progress().open);
        EXPECT_EQ(ui.Progress().pos, 0);
        EXPECT_EQ(ui.Progress().range, 5);
        EXPECT_EQ(ui.Progress().text, "Kopiere...");
        progress.SetPos(3);
        progress.SetText("Kopiere\na.csv");
        progress.Show(10); // hides the shown window first, then a fresh one
        EXPECT_EQ(ui.Progress().text, "Kopiere...");
        EXPECT_EQ(ui.Progress().pos, 0);
        progress.Hide();
        progress.SetPos(4); // hidden: no effect
        progress.Show(2);
    } // the destructor hides it
    EXPECT_FALSE(ui.Progress().open);
    // Calls on a window that is not shown leave no event, so positions 7 and 4 are absent. The
    // default text of a new window is not recorded as a text event either.
    EXPECT_EQ(Kinds(ui), (std::vector<std::string>{"progress-open=5", "progress-pos=3", "progress-text=Kopiere\na.csv",
                                                   "progress-close", "progress-open=10", "progress-close",
                                                   "progress-open=2", "progress-close"}));
}

TEST(WaitWindowLifecycle, ShowHidesFirstAndTheDestructorHides)
{
    ScriptedSyncUi ui;
    ScopedSyncUi installed(ui);
    {
        WaitWindow wait("Bitte warten...");
        EXPECT_FALSE(ui.IsWaitOpen());
        wait.Show();
        // The second call closes the open window before it opens another, hence two pairs of open
        // and close below.
        wait.Show();
        EXPECT_TRUE(ui.IsWaitOpen());
        EXPECT_EQ(ui.WaitText(), "Bitte warten...");
    }
    EXPECT_FALSE(ui.IsWaitOpen());
    EXPECT_EQ(Kinds(ui), (std::vector<std::string>{"wait-open=Bitte warten...", "wait-close",
                                                   "wait-open=Bitte warten...", "wait-close"}));
}

TEST(SyncUiInstallation, ScopedUiRestoresThePreviousOne)
{
    ScriptedSyncUi outer;
    ScriptedSyncUi inner;
    ScopedSyncUi a(outer);
    {
        // Installations nest: inner receives the calls until b is destroyed, then outer is in
        // place again.
        ScopedSyncUi b(inner);
        ShowNotice("innen");
        PumpEvents();
    }
    ShowNotice("aussen");
    EXPECT_EQ(inner.NoticeTexts(), std::vector<std::string>{"innen"});
    EXPECT_EQ(inner.PumpCount(), 1);
    EXPECT_EQ(outer.NoticeTexts(), std::vector<std::string>{"aussen"});
    EXPECT_EQ(outer.PumpCount(), 0);
}

TEST(ActionGuardTest, ASecondActionIsRefusedWhileOneRuns)
{
    EXPECT_FALSE(ActionGuard::Busy());
    {
        ActionGuard first;
        EXPECT_TRUE(first.Acquired());
        EXPECT_TRUE(ActionGuard::Busy());
        // A refused guard is still an object, so callers must ask Acquired(). Locals go in reverse
        // order, this one before the owner, and after both the state must be free again.
        ActionGuard second;
        EXPECT_FALSE(second.Acquired());
    }
    EXPECT_FALSE(ActionGuard::Busy());
    ActionGuard again;
    EXPECT_TRUE(again.Acquired());
}

TEST(FolderChoice, InitialFolderAndResultRules)
{
    // The initial folder loses blanks, tabs and a slash or backslash at its end, except that "/"
    // stays. The result only gains a slash when its last character is not one, so "/media/a\"
    // becomes "/media/a\/"; an empty choice gives "error".
    struct Case {
        const char* in;
        const char* initial;
        const char* result;
    } cases[] = {
        {"/media/card/", "/media/card", "/media/card/"},
        {"/media/card", "/media/card", "/media/card/"},
        {"/media/card/  \t", "/media/card", "/media/card/  \t/"},
        {"/media/a\\", "/media/a", "/media/a\\/"},
        {"/", "/", "/"},
        {"", "", "error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanInitialFolder(c.in), c.initial) << c.in;
        EXPECT_EQ(FolderChoiceResult(c.in), c.result) << c.in;
    }
}

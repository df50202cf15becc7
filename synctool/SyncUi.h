// The sync tool's user interface, as the rest of the tool sees it.
//
// Everything that talks to the user goes through one object of the abstract class `SyncUi`:
//
//   notices      ShowNotice(text)                  modal notice with an "OK" button
//                ShowMessageBox(text)              plain message box (OK); guard and save failures
//                ShowLinkNotice(text, caption, link)  notice whose button opens a web link; "Fertig" closes
//                ShowConnectNotice()               "Bitte beachten!" connect notice, "Fortfahren" closes
//   questions    AskYesNo(uninstall, text)         "Ja" -> true, "Nein" -> false; an empty text takes
//                                                  the built-in install / uninstall question
//                AskDeviceNotFound()               DeviceNotFound::Browse (1), Cancel (2), Retry (3)
//   choices      ChooseMap(names)                  the chosen map name, "" when cancelled
//                BrowseForFolder(prompt)           chosen folder with a trailing '/', or "error"
//   help         ShowHelp(url)                     the help window on a page
//   windows      ProgressWindow, WaitWindow        stack objects; see below
//   waiting      PumpEvents()                      handles waiting window events once; long operations
//                                                  (outside programs, HTTP reads, copying) call it
//                                                  between their steps so the window stays live
//
// Texts are UTF-8. The German texts the dialogs show by themselves are the constants of
// `SyncUiTexts` below; callers pass their own notice texts verbatim.
//
// Which object answers: `CurrentSyncUi()`. The program installs the Qt Widgets implementation
// (`QtSyncUi`, synctool/QtSyncUi.h); tests install a `ScriptedSyncUi` (synctool/ScriptedSyncUi.h)
// that answers from a script and records every call with its text. Until something is installed,
// a `ScriptedSyncUi` without answers is current: it records, answers "no" / cancel / "error".
// `ScopedSyncUi` installs one for a scope and restores the previous one.
//
// Progress and wait windows: a `ProgressWindow` or `WaitWindow` lives on the caller's stack for
// one operation. Show() makes the window anew each time (hiding a shown one first): a new
// progress window starts with the range 0..100 set by Show(n) to 0..n, position 0 and the text
// "Kopiere..." until SetText is called; SetPos/SetText before Show() have no effect. Hide()
// destroys the window; the destructor hides it. Both reach the user interface only through
// `SyncUi::Progress*` and `SyncUi::Wait*`, which implementations never call by themselves.
//
// Re-entrancy: while an outside program runs or a download waits, PumpEvents() dispatches user
// input, so a second button press could start a second action. `ActionGuard` refuses that: the
// first guard of a scope owns the action; a guard made while one is active reports !Acquired().
#pragma once

#include <string>
#include <vector>

namespace SyncTool {

// German texts shown by the dialogs themselves (UTF-8).
namespace SyncUiTexts {
extern const char* const ProgressDefaultText; // "Kopiere..."
extern const char* const ConnectCaption;      // "Bitte beachten!"
extern const char* const ConnectText1;        // "Für die Installation ...\n\n"
extern const char* const ConnectText2;        // "Wie Sie die Verbindung ... \"Fortfahren\"."
extern const char* const DeviceNotFoundText;  // "Es konnte keine Verbindung ..."
extern const char* const InstallQuestion;     // "Soll die Installation jetzt durchgeführt werden?..."
extern const char* const UninstallQuestion;   // "Soll die Deinstallation jetzt durchgeführt werden?..."
extern const char* const ChooseMapNotice;     // "Bitte wählen Sie eine Karte aus."
extern const char* const HelpTitle;           // "Tarvix Hilfe"
extern const char* const BrowseDefaultPrompt; // "Open"
} // namespace SyncUiTexts

enum class DeviceNotFound { Browse = 1, Cancel = 2, Retry = 3 };

class SyncUi {
public:
    virtual ~SyncUi() = default;

    virtual void ShowNotice(const std::string& text) = 0;
    virtual void ShowMessageBox(const std::string& text) = 0;
    virtual void ShowLinkNotice(const std::string& text, const std::string& buttonCaption, const std::string& link) = 0;
    virtual void ShowConnectNotice() = 0;
    // Text to show: `text`, or the built-in install/uninstall question when it is empty.
    virtual bool AskYesNo(bool uninstall, const std::string& text) = 0;
    virtual DeviceNotFound AskDeviceNotFound() = 0;
    virtual std::string ChooseMap(const std::vector<std::string>& names) = 0;
    virtual std::string BrowseForFolder(const std::string& prompt) = 0;
    virtual void ShowHelp(const std::string& url) = 0;

    // Window primitives behind ProgressWindow and WaitWindow (call those, not these).
    virtual void ProgressOpen(int range) = 0; // a new window: range 0..range, pos 0, "Kopiere..."
    virtual void ProgressSetPos(int pos) = 0;
    virtual void ProgressSetText(const std::string& text) = 0;
    virtual void ProgressClose() = 0;
    virtual void WaitOpen(const std::string& text) = 0; // a new wait window with the text
    virtual void WaitClose() = 0;

    virtual void PumpEvents() = 0;

    // The question text AskYesNo shows for these arguments.
    static std::string QuestionText(bool uninstall, const std::string& text);
};

// The user interface in use (never null) and its replacement (nullptr restores the default).
SyncUi& CurrentSyncUi();
void SetSyncUi(SyncUi* ui);

class ScopedSyncUi {
public:
    explicit ScopedSyncUi(SyncUi& ui);
    ~ScopedSyncUi();
    ScopedSyncUi(const ScopedSyncUi&) = delete;
    ScopedSyncUi& operator=(const ScopedSyncUi&) = delete;

private:
    SyncUi* previous_;
};

// A name from the service or the device as a notice shows it, in double quotes: control
// characters as \xNN, at most 120 bytes (not cutting a UTF-8 character), "..." when cut.
std::string ShownName(const std::string& name);
// A notice that names tables: the head, then each name on a line of its own (ShownName).
std::string NamesNotice(const std::string& head, const std::vector<std::string>& names);

// Every notice, message box and link notice of the shortcuts below is also handed to this
// recorder when one is set (the program writes them to its log); null switches it off.
using NoticeRecorder = void (*)(const std::string& text);
void SetNoticeRecorder(NoticeRecorder recorder);

// Shortcuts to CurrentSyncUi().
void ShowNotice(const std::string& text);
void ShowMessageBox(const std::string& text);
void ShowLinkNotice(const std::string& text, const std::string& buttonCaption, const std::string& link);
std::string BrowseForFolder(const std::string& prompt);
void PumpEvents();

class ProgressWindow {
public:
    ProgressWindow() = default; // made, not shown
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void Show(int range);
    void SetPos(int pos);
    void SetText(const std::string& text);
    void Hide();
    bool IsShown() const { return shown_; }

private:
    bool shown_ = false;
};

class WaitWindow {
public:
    explicit WaitWindow(std::string text = {});
    ~WaitWindow();
    WaitWindow(const WaitWindow&) = delete;
    WaitWindow& operator=(const WaitWindow&) = delete;

    void Show();
    void Hide();
    bool IsShown() const { return shown_; }

private:
    std::string text_;
    bool shown_ = false;
};

class ActionGuard {
public:
    ActionGuard();
    ~ActionGuard();
    ActionGuard(const ActionGuard&) = delete;
    ActionGuard& operator=(const ActionGuard&) = delete;

    bool Acquired() const { return acquired_; }
    static bool Busy();

private:
    bool acquired_;
};

} // namespace SyncTool

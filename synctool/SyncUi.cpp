/*
 * Routes every message, question and window of the tool to one replaceable user interface object.
 * The free functions look that object up on each call, so a replacement takes effect at once; the
 * notice functions first pass their text to an optional recorder. The progress and wait windows
 * keep only a shown flag and turn it into paired open and close calls. The current object, the
 * recorder and the count of running actions are plain function statics without locking, so callers
 * must stay on one thread.
 */
#include "synctool/SyncUi.h"

#include "synctool/ScriptedSyncUi.h"

namespace SyncTool {

namespace SyncUiTexts {
// These constants have external linkage only because the header declares them extern first; a
// namespace-scope const is otherwise local to its source file.
const char* const ProgressDefaultText = "Kopiere...";
const char* const ConnectCaption = "Bitte beachten!";
const char* const ConnectText1 =
    "Für die Installation der Daten verbinden Sie bitte jetzt ihr mobiles Navigationsgerät mit dem PC "
    "oder legen Sie die Speicherkarte des Navigationsgerätes in ein Kartenlesegerät.\n\n";
const char* const ConnectText2 =
    "Wie Sie die Verbindung mit Ihrem PC herstellen, entnehmen Sie bitte der Gebrauchsanweisung des "
    "Navigationsgerätes.\n\nKlicken Sie bitte anschließend auf \"Fortfahren\".";
const char* const DeviceNotFoundText =
    "Es konnte keine Verbindung zu Ihrem Navigationsgerät hergestellt werden bzw. eine Speicherkarte des "
    "Navigationsgerätes wurde nicht gefunden.\n\nBitte überprüfen Sie die Verbindung und wiederholen Sie "
    "den Vorgang über den Button \"Wiederholen\".\n\nAlternativ dazu können Sie das Zielverzeichnis für "
    "die Daten selbst auswählen. Wählen Sie dafür den Button \"Durchsuchen\" aus und geben Sie das "
    "Zielverzeichnis an.\n\nUm die Installation abzubrechen und zunächst die Verbindung zu überprüfen, "
    "wählen Sie bitte den Button \"Abbrechen\".";
// A macro rather than a constant, since only adjacent string literals are joined at compile time.
#define SYNCUI_QUESTION_TAIL                                                                                           \
    "\n\nBitte beachten Sie, das spätestens jetzt Ihr mobiles Navigationsgerät mit dem PC verbunden sein "           \
    "muss oder die Speicherkarte des Navigationsgerätes in ein Kartenlesegerät eingelegt ist.\n\nWie Sie "           \
    "die Verbindung mit Ihrem PC herstellen, entnehmen Sie bitte der Gebrauchsanweisung des "                          \
    "Navigationsgerätes."
const char* const InstallQuestion = "Soll die Installation jetzt durchgeführt werden?" SYNCUI_QUESTION_TAIL;
const char* const UninstallQuestion = "Soll die Deinstallation jetzt durchgeführt werden?" SYNCUI_QUESTION_TAIL;
#undef SYNCUI_QUESTION_TAIL
const char* const ChooseMapNotice = "Bitte wählen Sie eine Karte aus.";
const char* const HelpTitle = "Tarvix Hilfe";
const char* const BrowseDefaultPrompt = "Open";
} // namespace SyncUiTexts

std::string SyncUi::QuestionText(bool uninstall, const std::string& text)
{
    if (!text.empty())
        return text;
    return uninstall ? SyncUiTexts::UninstallQuestion : SyncUiTexts::InstallQuestion;
}

namespace {
// Not owned; null means that the default answers.
SyncUi*& InstalledUi()
{
    static SyncUi* ui = nullptr;
    return ui;
}
SyncUi& DefaultUi()
{
    static ScriptedSyncUi ui;
    return ui;
}
int& ActiveActions()
{
    static int count = 0;
    return count;
}
} // namespace

// The limit counts bytes of the name before escaping, so the result can be longer than 120 bytes.
std::string ShownName(const std::string& name)
{
    constexpr size_t kMaxBytes = 120;
    size_t end = name.size();
    if (end > kMaxBytes) {
        end = kMaxBytes;
        // Steps back while the first dropped byte is a UTF-8 continuation byte (10xxxxxx). With a
        // two-byte character at offsets 119 and 120, end moves from 120 to 119 and the whole
        // character is dropped.
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end;
    }
    std::string shown = "\"";
    for (size_t i = 0; i < end; ++i) {
        // Unsigned, because bytes from 0x80 up could be negative as plain char and would then pass
        // the test for control characters.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            // A line feed (0x0A) becomes \x0A, so a name can't break the one-line-per-name layout
            // of NamesNotice.
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        } else {
            shown += name[i];
        }
    }
    return shown + (end < name.size() ? "...\"" : "\"");
}

std::string NamesNotice(const std::string& head, const std::vector<std::string>& names)
{
    std::string text = head;
    for (const std::string& name : names)
        text += "\n" + ShownName(name);
    return text;
}

SyncUi& CurrentSyncUi()
{
    SyncUi* ui = InstalledUi();
    return ui ? *ui : DefaultUi();
}

void SetSyncUi(SyncUi* ui)
{
    InstalledUi() = ui;
}

// Keeps the raw pointer, null included, so the destructor can also restore the default. Nested
// scopes must end in reverse order, and ui must outlive the scope.
ScopedSyncUi::ScopedSyncUi(SyncUi& ui) : previous_(InstalledUi())
{
    InstalledUi() = &ui;
}
ScopedSyncUi::~ScopedSyncUi()
{
    InstalledUi() = previous_;
}

namespace {
NoticeRecorder& Recorder()
{
    static NoticeRecorder recorder = nullptr;
    return recorder;
}
void Record(const std::string& text)
{
    if (NoticeRecorder r = Recorder())
        r(text);
}
} // namespace

void SetNoticeRecorder(NoticeRecorder recorder)
{
    Recorder() = recorder;
}

void ShowNotice(const std::string& text)
{
    // Recorded before the call, since a modal notice returns only once the user has closed it.
    Record(text);
    CurrentSyncUi().ShowNotice(text);
}
void ShowMessageBox(const std::string& text)
{
    Record(text);
    CurrentSyncUi().ShowMessageBox(text);
}
void ShowLinkNotice(const std::string& text, const std::string& buttonCaption, const std::string& link)
{
    // The recorder gets the text alone, without caption or link.
    Record(text);
    CurrentSyncUi().ShowLinkNotice(text, buttonCaption, link);
}
std::string BrowseForFolder(const std::string& prompt)
{
    return CurrentSyncUi().BrowseForFolder(prompt);
}
void PumpEvents()
{
    CurrentSyncUi().PumpEvents();
}

ProgressWindow::~ProgressWindow()
{
    Hide();
}

void ProgressWindow::Show(int range)
{
    // Closes a window still open, so each ProgressOpen is matched by one ProgressClose.
    Hide();
    CurrentSyncUi().ProgressOpen(range);
    shown_ = true;
}

void ProgressWindow::SetPos(int pos)
{
    if (shown_)
        CurrentSyncUi().ProgressSetPos(pos);
}

void ProgressWindow::SetText(const std::string& text)
{
    if (shown_)
        CurrentSyncUi().ProgressSetText(text);
}

void ProgressWindow::Hide()
{
    if (!shown_)
        return;
    // Cleared before the call, so a nested Hide returns early. The close goes to whichever
    // interface is current now, so don't switch it while a window is shown.
    shown_ = false;
    CurrentSyncUi().ProgressClose();
}

WaitWindow::WaitWindow(std::string text) : text_(std::move(text)) {}
WaitWindow::~WaitWindow()
{
    Hide();
}

void WaitWindow::Show()
{
    Hide();
    CurrentSyncUi().WaitOpen(text_);
    shown_ = true;
}

void WaitWindow::Hide()
{
    if (!shown_)
        return;
    shown_ = false;
    CurrentSyncUi().WaitClose();
}

// Tests the count before raising it: the first guard sees 0 and makes it 1, a second sees 1 and
// leaves it alone. The count therefore stays 0 or 1.
ActionGuard::ActionGuard() : acquired_(ActiveActions() == 0)
{
    if (acquired_)
        ++ActiveActions();
}

ActionGuard::~ActionGuard()
{
    // Only the owner lowers the count; a refused guard going out of scope must not end the action
    // still running.
    if (acquired_)
        --ActiveActions();
}

bool ActionGuard::Busy()
{
    return ActiveActions() != 0;
}

} // namespace SyncTool

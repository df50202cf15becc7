// A user interface that answers from a script and records every call: for tests and for runs
// without a window.
//
// Answers are taken in order, one per question; each names the question it answers:
//
//   yesno:yes | yesno:no                      AskYesNo
//   device:browse | device:cancel | device:retry   AskDeviceNotFound (also device:1, 2, 3)
//   map:NAME | map:                           ChooseMap: NAME must be one of the offered names;
//                                             "map:" cancels (empty result)
//   folder:PATH | folder:error                BrowseForFolder: PATH gets a trailing '/'
//
// A script file holds one answer a line (CR LF or LF; empty lines and lines starting with '#'
// are skipped). A question without an answer left, or whose next answer names another question,
// gets the cautious answer (no, cancel, "", "error") and is listed in Problems(); the answer is
// not consumed.
//
// Every call is recorded as an event: kind and text, in call order. Kinds and texts:
//   notice, message   the text                 link      the text (Caption()/Link() in extra)
//   connect           ""                       question  the question text shown
//   device            the dialog's text        map       the offered names joined by '\n'
//   folder            the prompt               help      the URL
//   progress-open     the range                progress-pos  the position
//   progress-text     the text                 progress-close ""
//   wait-open         the text                 wait-close    ""
// PumpEvents is counted, not recorded; OnPump (when set) runs on every call.
//
// Subclasses see each event as it is recorded (Recorded) and may take the answers their own way
// (NextLine); the run without windows (synctool/HeadlessSyncUi.h) is one.
#pragma once

#include "synctool/SyncUi.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace SyncTool {

// The lines of an answer file, CR LF read as LF, a missing last newline fine; every line kept
// (empty ones too). False when the file cannot be read.
bool ReadAnswerLines(const std::string& path, std::vector<std::string>& lines);

struct UiEvent {
    std::string kind;
    std::string text;
    std::string extra; // link notices: caption "\n" link
};

class ScriptedSyncUi : public SyncUi {
public:
    ScriptedSyncUi() = default;
    explicit ScriptedSyncUi(std::vector<std::string> answers);

    void AddAnswer(std::string answer);
    // Appends the answers of a script file; false when it cannot be read.
    bool LoadScript(const std::string& path);
    size_t RemainingAnswers() const { return answers_.size() - next_; }

    const std::vector<UiEvent>& Events() const { return events_; }
    // Texts of the events of one kind, in order.
    std::vector<std::string> Texts(const std::string& kind) const;
    // Every text the user was told: notices, message boxes and link notices, in order.
    std::vector<std::string> NoticeTexts() const;
    const std::vector<std::string>& Problems() const { return problems_; }
    void ClearEvents() { events_.clear(); }

    // The progress window as the user would see it now.
    struct ProgressView {
        bool open = false;
        int range = 0;
        int pos = 0;
        std::string text;
    };
    const ProgressView& Progress() const { return progress_; }
    bool IsWaitOpen() const { return waitOpen_; }
    const std::string& WaitText() const { return waitText_; }

    int PumpCount() const { return pumpCount_; }
    std::function<void()> OnPump;

    void ShowNotice(const std::string& text) override;
    void ShowMessageBox(const std::string& text) override;
    void ShowLinkNotice(const std::string& text, const std::string& buttonCaption, const std::string& link) override;
    void ShowConnectNotice() override;
    bool AskYesNo(bool uninstall, const std::string& text) override;
    DeviceNotFound AskDeviceNotFound() override;
    std::string ChooseMap(const std::vector<std::string>& names) override;
    std::string BrowseForFolder(const std::string& prompt) override;
    void ShowHelp(const std::string& url) override;
    void ProgressOpen(int range) override;
    void ProgressSetPos(int pos) override;
    void ProgressSetText(const std::string& text) override;
    void ProgressClose() override;
    void WaitOpen(const std::string& text) override;
    void WaitClose() override;
    void PumpEvents() override;

protected:
    // Called for every event just recorded.
    virtual void Recorded(const UiEvent&) {}
    // The next answer whatever question it names (consumed); false when none is left.
    bool NextLine(std::string& line);

private:
    // The value of the next answer when it is for `question` (consumed); false otherwise.
    bool TakeAnswer(const std::string& question, std::string& value);
    void Record(std::string kind, std::string text, std::string extra = {});

    std::vector<std::string> answers_;
    size_t next_ = 0;
    std::vector<UiEvent> events_;
    std::vector<std::string> problems_;
    ProgressView progress_;
    bool waitOpen_ = false;
    std::string waitText_;
    int pumpCount_ = 0;
};

} // namespace SyncTool

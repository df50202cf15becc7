// The user interface of a run without windows (`tarvixsynctool --download --answers FILE`).
//
// Every notice, message box and link notice is printed on the output stream, one after the other,
// each followed by an empty line. Each question or choice prints its text and takes the next
// line of the answer file (a missing last newline is fine, CR LF lines are read as LF lines):
//
//   AskYesNo           "ja", "j", "yes" or "y" (any case): yes; any other line: no
//   AskDeviceNotFound  "durchsuchen" / "browse", "wiederholen" / "retry"; any other: cancel
//   ChooseMap          one of the offered names, exactly; any other line cancels
//   BrowseForFolder    the folder; an empty line cancels ("error")
//
// A line may also carry the question's name in front, as the scripted answers do ("yesno:ja",
// "device:retry", "map:NAME", "folder:PATH"). With no line left every question gets the
// cautious answer (no, cancel, "", "error") at once: nothing ever waits for input.
// Progress and wait windows show nothing; PumpEvents hands pending events to OnPump. Built on the
// scripted user interface, whose events (Events()) it keeps as well.
#pragma once

#include "synctool/ScriptedSyncUi.h"

#include <cstdio>
#include <string>
#include <vector>

namespace SyncTool {

class HeadlessSyncUi : public ScriptedSyncUi {
public:
    explicit HeadlessSyncUi(std::FILE* out = stdout) : out_(out) {}

    // The answers of a file, one a line, empty lines included; false when it cannot be read.
    bool LoadAnswers(const std::string& path);

    // Every text the user was told, in order (notices, message boxes, link notices with their
    // button and link, the connect notice).
    const std::vector<std::string>& Notices() const { return notices_; }
    // Questions answered "yes" so far.
    int YesAnswers() const { return yes_; }

    bool AskYesNo(bool uninstall, const std::string& text) override;
    DeviceNotFound AskDeviceNotFound() override;
    std::string ChooseMap(const std::vector<std::string>& names) override;
    std::string BrowseForFolder(const std::string& prompt) override;

protected:
    // Prints the notices and the help page as they come.
    void Recorded(const UiEvent& event) override;

private:
    // The next answer line without a leading "question:" of that question; false when none is left.
    bool NextAnswer(const char* question, std::string& line);
    void Print(const std::string& text);
    void Tell(const std::string& text);

    std::FILE* out_;
    std::vector<std::string> notices_;
    int yes_ = 0;
};

} // namespace SyncTool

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
//
// Lines of the log-in and the table choice, wherever they stand, answer no question; they
// replace what account.set and sync.set hold, so that a fresh machine can run a download:
//
//   user:NAME          the user name of the POI service
//   password:SECRET    the password (the file must then be readable by its owner only)
//   family:F           the device family: 0..4, or vestrel5, vestrel6, garmin, navman, tomtom
//   category:NAME      the category of the table lines that follow it
//   table:NAME         a table of that category; any table line makes the selection exactly
//                      the tables listed
// Progress and wait windows show nothing; PumpEvents hands pending events to OnPump. Built on the
// scripted user interface, whose events (Events()) it keeps as well.
#pragma once

#include "synctool/ScriptedSyncUi.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace SyncTool {

// The log-in and table choice lines of an answer file.
struct HeadlessSetup {
    bool hasUser = false;
    std::string user;
    bool hasPassword = false;
    std::string password;
    int family = -1;                                         // -1: as account.set says
    std::vector<std::pair<std::string, std::string>> tables; // category, table
    // The first setup line that cannot be used ("" when none).
    std::string error;

    // Takes the line when it is a setup line (true), else leaves it (false).
    bool Take(const std::string& line);

private:
    std::string category_;
    bool haveCategory_ = false;
};

class HeadlessSyncUi : public ScriptedSyncUi {
public:
    explicit HeadlessSyncUi(std::FILE* out = stdout) : out_(out) {}

    // The answers of a file, one a line, empty lines included, the setup lines taken apart;
    // false when it cannot be read.
    bool LoadAnswers(const std::string& path);
    const HeadlessSetup& Setup() const { return setup_; }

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
    HeadlessSetup setup_;
    std::vector<std::string> notices_;
    int yes_ = 0;
};

} // namespace SyncTool

// The sync tool's application: start-up, the start window with the splash, the main dialog, and
// the run without windows.
//
//   tarvixsynctool                               start window, splash, main dialog
//   tarvixsynctool --download --answers FILE     no windows: the account and the selection as
//                                                saved, or as FILE's log-in and table lines
//                                                say, "Download starten!" pressed once, every
//                                                notice on standard output, questions answered
//                                                from FILE (see synctool/HeadlessSyncUi.h);
//                                                exit status 0 only when the installation
//                                                succeeded with every ticked table
//
// Exit statuses: 0 done (window mode: always, once the dialogs have closed), 1 start-up failed,
// a chosen table is not offered, or the installation did not succeed, 2 wrong command line or an
// answer file that cannot be read or used (a bad set-up line, a password others may read).
#pragma once

#include <string>
#include <vector>

namespace SyncTool {

namespace SetupTexts {
extern const char* const SocketsFailed; // string 103: "Fehler beim Initialisieren der Windows-Sockets."
extern const char* const Usage;
} // namespace SetupTexts

class SetupApp {
public:
    // "Setup": the title of the program's message boxes.
    static constexpr const char* kAppName = "Setup";

    // The network layer started by init (0 on success, libcurl's by default); on failure the
    // notice of string 103 and false.
    using NetworkInit = int (*)();
    static int StartCurl();
    static bool StartNetwork(NetworkInit init = &StartCurl);

    // The command line, parsed: false for anything but no switches or the headless pair.
    struct Options {
        bool headless = false;
        std::string answers;
    };
    static bool ParseArguments(const std::vector<std::string>& args, Options& options);

    // The whole program.
    static int Main(int argc, char** argv);

    // Opens the tool's log (SyncToolSettings::LogFile; its folder is made when missing): every
    // line of the tool's log and every notice shown goes there, nothing to standard output. A
    // log that cannot be written is said on standard error; the tool runs on without it. Returns
    // whether the file could be opened.
    static bool OpenLog(const char* mode);

    // Whether an installation succeeded, judged from what the user was told while the download
    // and the installation ran (the notices from firstNotice on) and how many questions were
    // answered "yes" in that time.
    static bool InstallSucceeded(int device, bool installRan, const std::vector<std::string>& notices,
                                 size_t firstNotice, int yesAnswers);

private:
    // Start window, splash and main dialog; returns false as the program ends with them.
    static bool InitInstance();
    static int RunHeadless(const std::string& answersPath);
};

} // namespace SyncTool

/*
 * Turns the command line into one of two runs and the outcome into an exit status. Main parses the
 * arguments, creates the QApplication, opens the log and then either hands over to RunHeadless or
 * starts the network layer and shows the start window, which opens the main dialog. Both runs set
 * up their SyncUi before StartNetwork, because a failure there is reported through ShowNotice.
 */
#include "synctool/SetupApp.h"

#include "synctool/Client/CSyncClass.h"
#include "synctool/HeadlessSyncUi.h"
#include "synctool/Install/Installers.h"
#include "synctool/QtSyncUi.h"
#include "synctool/StartWindow.h"
#include "synctool/SyncMainDialog.h"

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <curl/curl.h>
#include <filesystem>
#include <sys/stat.h>

#include "Platform/Platform.h"
#include "VyCommon/XLogger.h"
#include "synctool/Common/SyncToolSettings.h"

namespace SyncTool {

namespace SetupTexts {
const char* const SocketsFailed = "Fehler beim Initialisieren der Windows-Sockets.";
const char* const Usage = "usage: tarvixsynctool [--download --answers FILE]\n";
} // namespace SetupTexts

int SetupApp::StartCurl()
{
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? 0 : 1;
}

bool SetupApp::StartNetwork(NetworkInit init)
{
    if (init() != 0) {
        ShowNotice(SetupTexts::SocketsFailed);
        return false;
    }
    return true;
}

bool SetupApp::ParseArguments(const std::vector<std::string>& args, Options& options)
{
    options = Options{};
    if (args.empty())
        return true;
    bool download = false;
    bool answers = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // A repeated switch drops through to the last branch and is refused, as is "--answers"
        // with no file name after it.
        if (args[i] == "--download" && !download) {
            download = true;
        } else if (args[i] == "--answers" && !answers && i + 1 < args.size() && !args[i + 1].empty()) {
            answers = true;
            // Steps over the file name: with "--answers f --download", f is read at index 1 and
            // the loop goes on at 2.
            options.answers = args[++i];
        } else {
            return false;
        }
    }
    // One switch alone gets through the loop but is refused here; the two may come in either
    // order.
    options.headless = download && answers;
    return options.headless;
}

bool SetupApp::InstallSucceeded(int device, bool installRan, const std::vector<std::string>& notices,
                                size_t firstNotice, int yesAnswers)
{
    if (!installRan)
        return false;
    bool success = false;
    bool anyNotice = false;
    // firstNotice is the number of notices given before: with 3 before and 5 now, entries 3 and 4
    // are judged. rfind with position 0 tests only the start of the text, and NotTransferred
    // outweighs a success already seen.
    for (size_t i = firstNotice; i < notices.size(); ++i) {
        anyNotice = true;
        if (notices[i].rfind("Die Daten wurden erfolgreich ", 0) == 0)
            success = true;
        else if (notices[i] == InstallTexts::NotTransferred)
            return false;
    }
    // The Garmin installer says nothing when it started the POI Loader.
    if (device == kGarminDevice)
        return yesAnswers > 0 && !anyNotice;
    return success;
}

bool SetupApp::InitInstance()
{
    QApplication::setApplicationName(kAppName);
    StartWindow start([](QWidget* parent) {
        SyncMainDialog dialog(nullptr, parent);
        dialog.Initialize();
        dialog.exec();
    });
    start.showMaximized();
    start.exec();
    return false;
}

int SetupApp::RunHeadless(const std::string& answersPath)
{
    HeadlessSyncUi ui;
    ScopedSyncUi installed(ui);
    if (!ui.LoadAnswers(answersPath)) {
        std::fprintf(stderr, "tarvixsynctool: cannot read the answer file %s\n", answersPath.c_str());
        return 2;
    }
    const HeadlessSetup& setup = ui.Setup();
    if (!setup.error.empty()) {
        std::fprintf(stderr, "tarvixsynctool: %s: %s\n", answersPath.c_str(), setup.error.c_str());
        return 2;
    }
    struct stat st {};
    // Any group or other bit refuses the file: mode 0640 leaves 040 and fails, 0600 leaves 0 and
    // passes. A file that cannot be examined is refused too.
    if (setup.hasPassword && (::stat(answersPath.c_str(), &st) != 0 || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)) {
        std::fprintf(stderr,
                     "tarvixsynctool: %s holds a password and others may read or change it: "
                     "make it readable by its owner only (chmod 600)\n",
                     answersPath.c_str());
        return 2;
    }
    if (!StartNetwork())
        return 1;
    ui.OnPump = [] { QCoreApplication::processEvents(); };
    bool ok = false;
    {
        SyncMainDialog dialog;
        // Initialize calls this between loading the saved account and logging in, so the script's
        // values replace the saved ones in time for the log-in.
        dialog.Initialize([&] {
            dialog.SetAccount(setup.hasUser ? &setup.user : nullptr, setup.hasPassword ? &setup.password : nullptr,
                              setup.family);
        });
        std::string missing;
        if (!setup.tables.empty() && !dialog.TickOnly(setup.tables, missing)) {
            ShowNotice("Die Auswahl " + ShownName(missing) + " wird vom POI-Dienst nicht angeboten.");
            curl_global_cleanup();
            return 1;
        }
        // Both counts are taken just before the download, so that notices and yes answers from
        // start-up do not affect the verdict.
        const size_t first = ui.Notices().size();
        const int yes = ui.YesAnswers();
        dialog.OnDownload();
        ok = InstallSucceeded(dialog.Device(), dialog.Installed(), ui.Notices(), first, ui.YesAnswers() - yes) &&
             dialog.LeftOutTables().empty();
    }
    curl_global_cleanup();
    return ok ? 0 : 1;
}

bool SetupApp::OpenLog(const char* mode)
{
    const std::string path = SyncToolSettings::LogFile();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent folder to create. Failure to create one lands in ec and is
    // not examined, since opening the log below then fails and is reported.
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    XLogger* log = XLogger::Instance();
    // Category 1 into the file only: standard output carries the notices of a run without windows.
    log->SetMasks(0x10000000, 0x1FFFFFFF);
    // Cleared so that the message below does not print the code of some earlier, unrelated call.
    errno = 0;
    if (!log->Open(nullptr, path.c_str())) {
        std::fprintf(stderr, "tarvixsynctool: cannot write the log file %s (%s)\n", path.c_str(), std::strerror(errno));
        log->Close();
        return false;
    }
    const struct tm now = Platform::LocalTimeNow();
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &now);
    log->Log(XLOG_PROGRESS, "tarvixsynctool started %s (%s)", when, mode);
    SetNoticeRecorder([](const std::string& text) {
        std::string line = text;
        // Keeps a notice of several lines on one line of the log.
        for (char& c : line)
            if (c == '\n')
                c = ' ';
        XLogger::Instance()->Log(XLOG_PROGRESS, "Notice: %s", line.c_str());
    });
    return true;
}

int SetupApp::Main(int argc, char** argv)
{
    // Skips the program name; with argc 0 both ends are argv and the list is empty.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    Options options;
    if (!ParseArguments(args, options)) {
        std::fputs(SetupTexts::Usage, stderr);
        return 2;
    }
    // Without windows the offscreen platform serves the dialog's widgets.
    if (options.headless && std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Kept to the end of the process: the offscreen platform does not free its screen objects
    // when the application is deleted.
    static int appArgc = argc;
    // QApplication keeps a reference to its argc, hence the static variable. Its constructor reads
    // QT_QPA_PLATFORM, so the variable has to be set before this line.
    static QApplication* app = new QApplication(appArgc, argv);
    (void)app;
    QApplication::setApplicationName(kAppName);
    OpenLog(options.headless ? "--download" : "window");
    if (options.headless)
        return RunHeadless(options.answers);
    QtSyncUi ui;
    ScopedSyncUi installed(ui);
    if (!StartNetwork())
        return 1;
    InitInstance();
    curl_global_cleanup();
    return 0;
}

} // namespace SyncTool

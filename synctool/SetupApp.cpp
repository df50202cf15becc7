#include "synctool/SetupApp.h"

#include "synctool/Client/CSyncClass.h"
#include "synctool/HeadlessSyncUi.h"
#include "synctool/Install/Installers.h"
#include "synctool/QtSyncUi.h"
#include "synctool/StartWindow.h"
#include "synctool/SyncMainDialog.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>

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
        if (args[i] == "--download" && !download) {
            download = true;
        } else if (args[i] == "--answers" && !answers && i + 1 < args.size() && !args[i + 1].empty()) {
            answers = true;
            options.answers = args[++i];
        } else {
            return false;
        }
    }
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
    if (!StartNetwork())
        return 1;
    ui.OnPump = [] { QCoreApplication::processEvents(); };
    bool ok = false;
    {
        SyncMainDialog dialog;
        dialog.Initialize();
        const size_t first = ui.Notices().size();
        const int yes = ui.YesAnswers();
        dialog.OnDownload();
        ok = InstallSucceeded(dialog.Device(), dialog.Installed(), ui.Notices(), first, ui.YesAnswers() - yes) &&
             dialog.LeftOutTables().empty();
    }
    curl_global_cleanup();
    return ok ? 0 : 1;
}

int SetupApp::Main(int argc, char** argv)
{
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
    static QApplication* app = new QApplication(appArgc, argv);
    (void)app;
    QApplication::setApplicationName(kAppName);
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

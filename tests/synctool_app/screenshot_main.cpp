// Takes the picture of the main dialog for the documentation (scripts/synctool-screenshot.sh,
// under Xvfb): a fake POI service on 127.0.0.1 with two categories, an account, two ticked
// tables, the TomTom family chosen.
//     synctool_screenshot OUT.png
#include "tests/synctool_client/ServiceFixture.h"

#include "synctool/Client/SettingsFiles.h"
#include "synctool/SyncMainDialog.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    // Exit codes: 2 for a wrong call, 1 when the service does not start or no picture is saved, 0
    // once the file is written.
    if (argc != 2) {
        std::fputs("usage: synctool_screenshot OUT.png\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    ServiceFixture f;
    if (!f.started) {
        std::fputs("synctool_screenshot: the fake service did not start\n", stderr);
        return 1;
    }
    // Set before the account and the selection are saved, so that whatever looks up this variable
    // from here on lands in the scratch folder, not in the user's own configuration.
    setenv("XDG_CONFIG_HOME", (f.scratch / "config").c_str(), 1);
    f.Set("/svc/read.cats.php4?u=anna", Framed("Blitzer;Tankstellen;Parken;"));
    f.Set("/svc/read.tables.fname_v2.php4?cat=Blitzer",
          Framed("Blitzer fest;Blitzer mobil;Ampelblitzer;Abschnittskontrolle#0"));
    // Names are percent-encoded because the service sees request targets undecoded: %20 is a
    // space, %5C a backslash.
    for (const char* t : {"Blitzer%20fest", "Blitzer%20mobil", "Ampelblitzer", "Abschnittskontrolle"})
        f.Set(std::string("/svc/bmp%5C") + t + ".bmp", BitmapFile(22, 22));
    SettingsFiles::SaveAccount(SettingsFiles::AccountPath(f.program.string() + "/"),
                               SettingsFiles::Account{"anna", "geheim", SyncTool::kTomTomDevice});
    {
        // The inner scope ends this object, its selection saved, before the dialog's own
        // CSyncClass is built from the same Config().
        CSyncClass earlier(f.Config());
        for (const char* t : {"Blitzer fest", "Ampelblitzer"})
            earlier.AddOrUpdateTable(f.program.string() + "/pois/", t, "poi.example", "Blitzer", -1, "\xFF", nullptr);
        earlier.SaveSelection();
    }
    SyncTool::SyncMainDialog dialog(std::make_unique<CSyncClass>(f.Config()));
    dialog.show();
    dialog.Initialize();
    // Stays 1 if the event loop ends before the timer has fired.
    int status = 1;
    // Fires only inside app.exec(), which gives the dialog half a second of events to paint
    // itself.
    QTimer::singleShot(500, [&] {
        status = dialog.grab().save(argv[1]) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}

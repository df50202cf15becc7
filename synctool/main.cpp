// tarvixsynctool: the POI sync tool. This start brings up the application with its dialogs;
// the main dialog (log-in, choice of tables, download and installation) is not in the program yet.
#include "synctool/EmbeddedCompilers.h"
#include "synctool/QtSyncUi.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("tarvixsynctool");
    SyncTool::RegisterEmbeddedCompilers();
    SyncTool::QtSyncUi ui;
    SyncTool::ScopedSyncUi installed(ui);
    std::fputs("tarvixsynctool: the main dialog is not built yet\n", stderr);
    return 1;
}

// Entry of the GUI compiler. Without arguments the window is shown and waits for "Start
// Conversion"; with "input.csv output.qvf log.txt" it stays hidden, converts and ends. The exit
// status is 0 after a successful command-line conversion or a window session, 1 after a
// parameter error or a conversion that failed. SIGTERM, SIGINT and SIGHUP end a run as they end
// a run of the console compiler: the line in the log, the run's temporary cluster database and
// temporary map file removed, the process ended by the signal.
#include <QApplication>

#include "QVFCreatorApp/MainFrame.h"
#include "QVFCreatorApp/Platform/PlatformInfo.h"
#include "QVFCreatorApp/Platform/SkinInterface.h"
#include "QVFCreatorApp/QVFCreatorAppDoc.h"
#include "QVFCreatorApp/QVFCreatorAppView.h"
#include "VyCommon/SignalGuard.h"

int main(int argc, char** argv)
{
    SignalGuard signalGuard; // first: Qt's threads and the worker inherit the blocked signals
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("CSV2QVF"));

    auto* gds = new gui::GDS();
    gds->Startup();
    gui::SkinInterface* skin = gds->GetSkinInterface();
    skin->SetApplicationName(MrString(gui::SkinInterface::kApplicationName));
    skin->Initialize();

    int status = 0;
    {
        gui::QVFCreatorAppDoc document;
        gui::MainFrame frame(document);
        const MrString arguments = propal::GetCommLine();
        frame.View()->OnInitialUpdate(arguments);
        if (frame.View()->ArgumentError()) {
            status = 1;
        } else if (arguments.IsEmpty()) {
            frame.show();
            app.exec();
        } else {
            app.exec(); // until the run asks the program to close
            frame.View()->WaitForRun();
            status = frame.View()->LastRunSucceeded() ? 0 : 1;
        }
    }
    skin->Shutdown();
    gds->Shutdown();
    delete gds;
    return status;
}

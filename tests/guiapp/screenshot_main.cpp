// Takes the picture of the GUI compiler's main window after a conversion started from its
// window (scripts/gui-screenshot.sh runs it under Xvfb):
//     guiapp_screenshot input.csv picture.png
// The map file and the log go to a temporary folder that is removed afterwards.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "QVFCreatorApp/ConfigDialog.h"
#include "QVFCreatorApp/MainFrame.h"
#include "QVFCreatorApp/Platform/SkinInterface.h"
#include "QVFCreatorApp/QVFCreatorAppDoc.h"
#include "QVFCreatorApp/QVFCreatorAppView.h"

// Drives the real window through one conversion without a user and saves a picture of it. A queued
// call starts the conversion, a polling timer fills in the dialog and presses OK, and the view's
// runFinished signal leads to the grab and ends the event loop. The exit status is 2 for a wrong
// argument count, 1 when no picture was saved and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: guiapp_screenshot input.csv picture.png\n");
        return 2;
    }
    // Declared before the application object, so the folder is removed only after that object is
    // gone.
    QTemporaryDir temp;
    ::setenv("QVF_SETTINGS_FILE", temp.filePath(QStringLiteral("settings.ini")).toUtf8().constData(), 1);
    ::setenv("TEMP", temp.path().toUtf8().constData(), 1);
    QApplication app(argc, argv);
    const QString input = QDir(QDir::currentPath()).absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    const QString picture = QString::fromLocal8Bit(argv[2]);

    gui::GDS gds;
    gds.Startup();
    gds.GetSkinInterface()->SetApplicationName(MrString(gui::SkinInterface::kApplicationName));
    gds.GetSkinInterface()->Initialize();
    bool saved = false;
    {
        // The inner block destroys the window and document before gds.Shutdown; saved lives
        // outside it for the exit status.
        gui::QVFCreatorAppDoc document;
        gui::MainFrame frame(document);
        frame.resize(760, 520);
        frame.move(0, 0);
        frame.View()->OnInitialUpdate(MrString());
        frame.show();
        gui::ConfigDialog* dialog = frame.Dialog();
        QTimer fill;
        QObject::connect(&fill, &QTimer::timeout, [&] {
            if (!dialog->isVisible())
                return;
            // Stopped before the click, so a later tick cannot fill in and confirm the dialog
            // again.
            fill.stop();
            dialog->InputEdit()->setText(input);
            dialog->OutputEdit()->setText(temp.filePath(QStringLiteral("currentPois.qvf")));
            dialog->SetLogFileName(temp.filePath(QStringLiteral("log.txt")));
            dialog->OkButton()->click();
        });
        fill.start(50);
        QObject::connect(frame.View(), &gui::QVFCreatorAppView::runFinished, &app, [&] {
            // Let the last lines arrive and the window paint them.
            QTimer::singleShot(500, &app, [&] {
                const QPixmap shot = frame.screen()->grabWindow(frame.winId());
                saved = shot.save(picture, "PNG");
                app.quit();
            });
        });
        // The zero delay holds the call back until app.exec is processing events.
        QTimer::singleShot(0, &frame, &gui::MainFrame::OnStartConversion);
        app.exec();
        frame.View()->WaitForRun();
    }
    gds.Shutdown();
    if (!saved)
        std::fprintf(stderr, "the picture could not be saved\n");
    return saved ? 0 : 1;
}

// The GUI compiler's windows under QTest: the log view and its cut-back, the menu states, the
// conversion settings dialog, a conversion started from the window, the saved log copy and the
// XML configuration opened with Ctrl+O.
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/SettingsStore.h"
#include "QVFCreatorApp/ConfigDialog.h"
#include "QVFCreatorApp/MainFrame.h"
#include "QVFCreatorApp/Platform/SkinInterface.h"
#include "QVFCreatorApp/QVFCreatorAppDoc.h"
#include "QVFCreatorApp/QVFCreatorAppView.h"
#include "VyCommon/XLogger.h"

using gui::ConfigDialog;

namespace {

// Answers the file dialogs from a list and remembers the requests.
struct ScriptedFiles {
    // Taken from the front, one for each request. An empty string, or a list that has run out,
    // stands for Cancel.
    std::vector<QString> answers;
    std::vector<ConfigDialog::FileRequest> requests;
    // The returned function keeps a pointer to this object, so the object must stay where it is
    // for as long as the dialog may call it.
    ConfigDialog::FileChooser Chooser()
    {
        return [this](QWidget*, const ConfigDialog::FileRequest& r) {
            // Recorded before the answers are looked at, so a request with no scripted answer
            // still counts in the tests.
            requests.push_back(r);
            // A dialog that asks more often than scripted gets a null string, as from a cancelled
            // file dialog. A wrong retry loop then shows up as a wrong count and not as a hanging
            // test.
            if (answers.empty())
                return QString();
            const QString a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
    }
};

// Collects what would be modal message boxes, which would block the test. Caption and text are
// joined with "|" so that one comparison covers both.
struct Messages {
    QStringList texts;
    ConfigDialog::MessageShower Shower()
    {
        return [this](QWidget*, const QString& caption, const QString& text) { texts << caption + "|" + text; };
    }
};

// Runs the action on the dialog as soon as it is shown (modally, by the code under test).
void WhenShown(ConfigDialog* dialog, std::function<void()> action)
{
    // exec() returns only when the dialog closes, so clicks have to come from its own event loop;
    // the timer polls there every 10 ms. As a child of the dialog it goes away with it if the
    // dialog is never shown, and the action then never runs. Actions that capture by reference
    // need their variables alive until then.
    auto* timer = new QTimer(dialog);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, action] {
        if (!dialog->isVisible())
            return;
        // Stopped before the action, which may run an event loop itself and would otherwise be
        // started a second time. The timer is inside its own signal here, hence deleteLater() and
        // not delete.
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

// Latin-1 makes one character of each byte, so two equal results mean equal bytes. A file that
// cannot be opened gives a null string, which compares equal to an empty file.
QString ReadText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

} // namespace

// QTest runs the private slots in the order of their declaration, in one process with one
// temporary directory, one GDS and one settings.ini. What a test leaves in the settings is
// therefore there for the next one; tests that depend on a clean start remove the file first.
class WindowTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<gui::GDS> m_gds;
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // QVF_SOURCE_DIR has to be defined by the build as a string literal, since it is joined to the
    // rest at compile time. The conversion tests count on this file giving 6 POIs.
    QString Example() const { return QStringLiteral(QVF_SOURCE_DIR "/examples/gui-speedcams-6-germany-austria.csv"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ::setenv("QVF_SETTINGS_FILE", Path("settings.ini").toUtf8().constData(), 1);
        ::setenv("TEMP", m_dir.path().toUtf8().constData(), 1);
        // Created only after both variables are set, so that settings and temporary files are
        // looked for in the test's directory from the first access on.
        m_gds = std::make_unique<gui::GDS>();
        QVERIFY(m_gds->Startup());
        m_gds->GetSkinInterface()->SetUseTimers(false);
    }
    void cleanupTestCase()
    {
        // The logger is reset and Shutdown() called while the GDS object still exists. All of this
        // comes before m_dir, a member of this class, removes the directory with the files in it.
        XLogger::Instance()->Reset();
        m_gds->Shutdown();
        m_gds.reset();
    }

    void logViewKeepsTheLast899LinesWhenItReaches1000()
    {
        gui::QVFCreatorAppDoc doc;
        gui::QVFCreatorAppView view(doc);
        for (int i = 1; i <= 999; ++i)
            view.AppendLogLine(QStringLiteral("line %1").arg(i));
        QCOMPARE(view.LineCount(), 1000); // 999 lines and the empty one after the last line break
        QCOMPARE(view.document()->findBlockByNumber(0).text(), QStringLiteral("line 1"));
        view.AppendLogLine(QStringLiteral("line 1000"));
        // Lines 1..101 went: 898 stayed, then the new one came.
        QCOMPARE(view.LineCount(), 900);
        QCOMPARE(view.document()->findBlockByNumber(0).text(), QStringLiteral("line 102"));
        QCOMPARE(view.document()->findBlockByNumber(898).text(), QStringLiteral("line 1000"));
        QVERIFY(view.isReadOnly());
    }

    void startWithoutArgumentsShowsTheTwoLinesAndTheMenuStates()
    {
        gui::QVFCreatorAppDoc doc;
        gui::MainFrame frame(doc);
        // The argument text is handed over directly; an empty one stands for a start without
        // arguments.
        frame.View()->OnInitialUpdate(MrString());
        QCOMPARE(frame.windowTitle(), QStringLiteral("CSV2QVF"));
        QCOMPARE(frame.View()->toPlainText(), QStringLiteral("Logging to file: \nlog.txt\n"));
        QVERIFY(!frame.NewAction()->isEnabled());
        QVERIFY(!frame.SaveAction()->isEnabled());
        QVERIFY(frame.StartAction()->isEnabled());
        QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("Ready"));
        QVERIFY(!frame.View()->ArgumentError());
    }

    void parameterErrorShowsTheThreeLines()
    {
        gui::QVFCreatorAppDoc doc;
        gui::MainFrame frame(doc);
        // Three names are the right number, but the map comes first and the CSV file second, so
        // the order of the extensions is what makes this an error.
        frame.View()->OnInitialUpdate(MrString("a.qvf b.csv c.txt"));
        QVERIFY(frame.View()->ArgumentError());
        QVERIFY(!frame.View()->IsRunning());
        QCOMPARE(
            frame.View()->toPlainText(),
            QStringLiteral("Error in parameters!\nPlease type \"CSV2QVF inputfile.csv outputfile.qvf "
                           "logfile.txt\"\nYou can also use absolute paths to specify the location of the files.\n"));
        // The name is relative, so a log of that name would lie in the working directory, outside
        // m_dir. If there is none, remove() just returns false.
        QFile::remove(QStringLiteral("c.txt"));
    }

    void dialogHasOneTabAndAHiddenGeneralPage()
    {
        ConfigDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Conversion Settings"));
        QCOMPARE(dialog.Tabs()->count(), 1);
        QCOMPARE(dialog.Tabs()->tabText(0), QStringLiteral("File selection"));
        // isHidden() is asked and not isVisible(): the dialog is not shown in this test, so
        // isVisible() would be false even for a page that nobody had hidden.
        QVERIFY(dialog.GeneralPage()->isHidden());
    }

    void inputFileDialogAsksAgainForAnUpperCaseExtension()
    {
        struct Case {
            const char* name;
            std::vector<QString> answers;
            QString input;
            int dialogs;
            int messages;
        };
        // In the third case "/maps/a.txt" goes into the field, the message comes and the dialog
        // asks again; the empty second answer is a Cancel and leaves the field as it is, which
        // makes 2 dialogs and 1 message. In the last case the first answer is already a Cancel, so
        // the field keeps its old text and no message comes.
        const std::vector<Case> cases = {
            {"csv at once", {"/maps/a.csv"}, "/maps/a.csv", 1, 0},
            {"CSV, then csv", {"/maps/A.CSV", "/maps/b.csv"}, "/maps/b.csv", 2, 1},
            {"txt, then Cancel: the last choice stays", {"/maps/a.txt", ""}, "/maps/a.txt", 2, 1},
            {"Cancel at once", {""}, "before", 1, 0},
        };
        // Dialog, answers and messages are new for each case, so the counts start at zero.
        for (const Case& c : cases) {
            ConfigDialog dialog;
            ScriptedFiles files;
            files.answers = c.answers;
            Messages messages;
            dialog.SetFileChooser(files.Chooser());
            dialog.SetMessageShower(messages.Shower());
            dialog.InputEdit()->setText(QStringLiteral("before"));
            // The click runs the whole chain of requests and messages before it returns, because
            // both are plain function calls here. The results can be checked at once, without an
            // event loop.
            QTest::mouseClick(dialog.InputButton(), Qt::LeftButton);
            QVERIFY2(dialog.InputEdit()->text() == c.input, c.name);
            QVERIFY2(static_cast<int>(files.requests.size()) == c.dialogs, c.name);
            QVERIFY2(messages.texts.size() == c.messages, c.name);
            for (const QString& m : messages.texts)
                QCOMPARE(m, QStringLiteral("File selection error|Please select a file with a \".csv\" extension!"));
            // The index is valid because the count was checked above and each case expects at
            // least one request; a failed QVERIFY2 has already left the function.
            QCOMPARE(files.requests[0].title, QStringLiteral("Choose CSV file"));
            QCOMPARE(files.requests[0].defaultSuffix, QStringLiteral("csv"));
            QVERIFY(files.requests[0].mustExist);
        }
    }

    void outputFileDialog()
    {
        ConfigDialog dialog;
        ScriptedFiles files;
        // The chooser only hands back text, so /maps does not have to exist.
        files.answers = {QStringLiteral("/maps/pois.qvf")};
        dialog.SetFileChooser(files.Chooser());
        QTest::mouseClick(dialog.OutputButton(), Qt::LeftButton);
        QCOMPARE(dialog.OutputEdit()->text(), QStringLiteral("/maps/pois.qvf"));
        QCOMPARE(files.requests.size(), size_t{1});
        QCOMPARE(files.requests[0].title, QStringLiteral("Choose QVF file"));
        QCOMPARE(files.requests[0].defaultName, QStringLiteral("currentPois.qvf"));
        QCOMPARE(files.requests[0].defaultSuffix, QStringLiteral("qvf"));
        QVERIFY(files.requests[0].save);
    }

    void okNeedsAReadableInputAndStoresTheFiles()
    {
        gui::AppConfig config;
        config.SetDefaults();
        ConfigDialog dialog;
        Messages messages;
        dialog.SetMessageShower(messages.Shower());
        // The dialog works on this object through the pointer and writes to it on OK. The object
        // is declared before the dialog so that it outlives it.
        dialog.SetAppConfig(&config);
        bool checked = false;
        WhenShown(&dialog, [&] {
            // Empty, then missing: the dialog stays with its message.
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
            dialog.InputEdit()->setText(Path("missing.csv"));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
            // Only noted here and judged after exec(). It stays false if one of the two refused
            // clicks closed the dialog or if the action did not run at all.
            checked = dialog.isVisible();
            dialog.InputEdit()->setText(Example());
            dialog.OutputEdit()->setText(Path("out.qvf"));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(checked);
        QCOMPARE(messages.texts,
                 QStringList({QStringLiteral("File could not be opened|File could not be opened"),
                              QStringLiteral("File could not be opened|File could not be opened\n") + Path("missing.csv")}));
        QCOMPARE(QString::fromStdString(config.m_csvFileName.ToUtf8()), Example());
        // The field expects the full path of the input file, the same text as m_csvFileName, and
        // not a folder.
        QCOMPARE(QString::fromStdString(config.m_exportConfig.m_directory.ToUtf8()), Example());
        QCOMPARE(QString::fromStdString(config.m_exportConfig.m_outputFile.ToUtf8()), Path("out.qvf"));

        // The next start shows the same files again.
        ConfigDialog again;
        again.SetAppConfig(&config);
        QString shownInput, shownOutput;
        // The texts are read while the dialog is up but compared after exec(): a failing QCOMPARE
        // in here would return from the lambda before the Cancel click and leave the dialog open.
        WhenShown(&again, [&] {
            shownInput = again.InputEdit()->text();
            shownOutput = again.OutputEdit()->text();
            QTest::mouseClick(again.CancelButton(), Qt::LeftButton);
        });
        QCOMPARE(again.exec(), int(QDialog::Rejected));
        QCOMPARE(shownInput, Example());
        QCOMPARE(shownOutput, Path("out.qvf"));
    }

    void cancelledStartChangesNothing()
    {
        // Earlier tests may have written settings. Only with the file gone at the start does its
        // absence at the end show that Cancel stored nothing.
        QFile::remove(Path("settings.ini"));
        gui::QVFCreatorAppDoc doc;
        gui::MainFrame frame(doc);
        WhenShown(frame.Dialog(), [&] { QTest::mouseClick(frame.Dialog()->CancelButton(), Qt::LeftButton); });
        frame.OnStartConversion();
        QVERIFY(!frame.View()->IsRunning());
        QVERIFY(!frame.SaveAction()->isEnabled());
        QVERIFY(frame.StartAction()->isEnabled());
        QVERIFY(!QFile::exists(Path("settings.ini")));
    }

    void conversionStartedFromTheWindow()
    {
        gui::QVFCreatorAppDoc doc;
        gui::MainFrame frame(doc);
        frame.View()->OnInitialUpdate(MrString());
        // Connected before the start, so that the end of a very short run is not missed.
        QSignalSpy finished(frame.View(), &gui::QVFCreatorAppView::runFinished);
        bool startGreyed = false;
        WhenShown(frame.Dialog(), [&] {
            frame.Dialog()->InputEdit()->setText(Example());
            frame.Dialog()->OutputEdit()->setText(Path("window.qvf"));
            frame.Dialog()->SetLogFileName(Path("window-log.txt"));
            QTest::mouseClick(frame.Dialog()->OkButton(), Qt::LeftButton);
        });
        frame.OnStartConversion();
        // Read before any waiting, since the wait runs the event loop and the handled end of the
        // run enables the action again.
        startGreyed = !frame.StartAction()->isEnabled();
        QVERIFY(frame.View()->IsRunning() || finished.count() == 1);
        // wait() looks for a further signal and would run into its 60 seconds if the only one had
        // already come, so the count is asked first.
        QVERIFY(finished.count() == 1 || finished.wait(60000));
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QVERIFY(startGreyed);
        // The last log lines may reach the view after the signal, so this polls instead of looking
        // once.
        QTRY_VERIFY(frame.View()->toPlainText().endsWith(QStringLiteral(" QVF Creator finished\n")));
        QVERIFY(frame.SaveAction()->isEnabled());
        QVERIFY(frame.StartAction()->isEnabled());
        QTRY_COMPARE(frame.statusBar()->currentMessage(),
                     QStringLiteral("Conversion finished: ") + Path("window.qvf") + QStringLiteral(" written"));

        const QStringList lines = frame.View()->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("Logging to file: "));
        QCOMPARE(lines.at(1), QStringLiteral("log.txt"));
        // The line starts with the time of the run. A run that takes less than a second matches
        // the first form; for a slower one, exactly one line with this ending must exist, whatever
        // its time.
        QVERIFY(lines.contains(QStringLiteral("00:00:00 6 Vestrel POIs created")) ||
                lines.filter(QStringLiteral(" 6 Vestrel POIs created")).size() == 1);
        const QString log = ReadText(Path("window-log.txt"));
        QVERIFY(log.contains(QStringLiteral(" QVF Creator finished\n")));
        // The two lines about the log file belong to the window alone and must not get into the
        // file.
        QVERIFY(!log.contains(QStringLiteral("Logging to file")));
        QFile map(Path("window.qvf"));
        QVERIFY(map.open(QIODevice::ReadOnly));
        const QByteArray head = map.read(12);
        // The length is given because the bytes contain zeros: without it QByteArray would end at
        // the first one and be empty.
        QCOMPARE(head, QByteArray("\0\0\0\0\x20\0\0\0\xDC\x01\0\0", 12));

        // Save log copies the file that was written, never onto the log itself or a link to it.
        QVERIFY(frame.SaveLogCopy(Path("copy.txt")));
        QCOMPARE(ReadText(Path("copy.txt")), log);
        // QFile::link() fails if the name is already taken.
        QFile::remove(Path("log-link.txt"));
        QVERIFY(QFile::link(Path("window-log.txt"), Path("log-link.txt")));
        QVERIFY(!frame.SaveLogCopy(Path("window-log.txt")));
        QVERIFY(!frame.SaveLogCopy(Path("log-link.txt")));
        // A refused copy must leave the log as it was; opening the target for writing would have
        // emptied it, through the link as well.
        QCOMPARE(ReadText(Path("window-log.txt")), log);
        QCOMPARE(QString::fromStdString(doc.m_logFileName.ToUtf8()), Path("window-log.txt"));
    }

    // A run that writes no map ends with a status line that says so, not with "Ready".
    void failedConversionIsShownAsFailed()
    {
        gui::QVFCreatorAppDoc doc;
        gui::MainFrame frame(doc);
        QSignalSpy finished(frame.View(), &gui::QVFCreatorAppView::runFinished);
        // The input is good and only the folder of the map is missing, so the failure comes from
        // the output.
        const QString map = Path("no-such-folder/failed.qvf");
        WhenShown(frame.Dialog(), [&] {
            frame.Dialog()->InputEdit()->setText(Example());
            frame.Dialog()->OutputEdit()->setText(map);
            frame.Dialog()->SetLogFileName(Path("failed-log.txt"));
            QTest::mouseClick(frame.Dialog()->OkButton(), Qt::LeftButton);
        });
        frame.OnStartConversion();
        // Compared without waiting: no event loop has run since the start, so the final message
        // cannot have replaced this one yet.
        QCOMPARE(frame.statusBar()->currentMessage(),
                 QStringLiteral("Converting ") + Example() + QStringLiteral(" ..."));
        QVERIFY(finished.count() == 1 || finished.wait(60000));
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QTRY_COMPARE(frame.statusBar()->currentMessage(), QStringLiteral("Conversion failed (see the log): ") + map);
        QVERIFY(frame.StartAction()->isEnabled());
        QVERIFY(!QFile::exists(map));
    }

    // File names with letters beyond Latin-1, chosen in the dialog: the run reads that input and
    // writes that log, the window names them as they are, and the saved log name comes back.
    void namesBeyondLatin1FromTheWindow()
    {
        const QString input = Path("Блиц камеры.csv");
        const QString output = Path("карта €.qvf");
        const QString logName = Path("журнал Ł.txt");
        // QFile::copy() does not overwrite, so an older copy has to go first.
        QFile::remove(input);
        QVERIFY(QFile::copy(Example(), input));
        QFile::remove(Path("settings.ini"));
        {
            // Window and document live only in this block. The values checked after it are loaded
            // into a new document, so they have to come from the settings.
            gui::QVFCreatorAppDoc doc;
            gui::MainFrame frame(doc);
            QSignalSpy finished(frame.View(), &gui::QVFCreatorAppView::runFinished);
            WhenShown(frame.Dialog(), [&] {
                frame.Dialog()->InputEdit()->setText(input);
                frame.Dialog()->OutputEdit()->setText(output);
                frame.Dialog()->SetLogFileName(logName);
                QTest::mouseClick(frame.Dialog()->OkButton(), Qt::LeftButton);
            });
            frame.OnStartConversion();
            QVERIFY(finished.count() == 1 || finished.wait(60000));
            QCOMPARE(finished.at(0).at(0).toBool(), true);
            QTRY_VERIFY(frame.View()->toPlainText().endsWith(QStringLiteral(" QVF Creator finished\n")));
            const QString shown = frame.View()->toPlainText();
            QVERIFY2(shown.contains(QStringLiteral(" Parsing Vestrel POI file ") + input + "\n"), qPrintable(shown));
            QVERIFY2(shown.contains(QStringLiteral("Exporting all zones in one file: ") + output + "\n"),
                     qPrintable(shown));
            QFile log(logName);
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral(" 6 Vestrel POIs created\n")));
            QVERIFY(QFile::exists(output));
        }
        // The settings of the next start: the same log file, the same input.
        m_gds->GetSkinInterface()->GetSettingsStore().Reload();
        gui::QVFCreatorAppDoc next;
        next.LoadSettings();
        QCOMPARE(QString::fromStdString(next.m_logFileName.ToUtf8()), logName);
        QCOMPARE(QString::fromStdString(next.m_appConfig.m_csvFileName.ToUtf8()), input);
        QCOMPARE(QString::fromStdString(next.m_appConfig.m_exportConfig.m_outputFile.ToUtf8()), output);

        // A settings file of an earlier build holds the log name as 8-bit text: still that name.
        {
            // The byte FC is the letter ü in Latin-1 and is not valid UTF-8 in this place. The
            // block closes the stream, so the text is on disk before the store reads it.
            std::ofstream out(Path("settings.ini").toStdString(), std::ios::binary | std::ios::trunc);
            out << "[Software\\Tolvane\\CSV2QVF\\Settings]\nLogFileName=sz:/tmp/m\xFCll.txt\n";
        }
        // The file was rewritten without the store knowing, so it has to read it again before
        // LoadSettings() can find the new name.
        m_gds->GetSkinInterface()->GetSettingsStore().Reload();
        next.LoadSettings();
        QCOMPARE(QString::fromStdString(next.m_logFileName.ToUtf8()), QStringLiteral("/tmp/müll.txt"));
    }

    // Started from the window, a map or log that is the input (or links to it) is refused as on
    // the command line, and so is a run without a map file: the line in the window, no run, the
    // input untouched.
    void startFromTheWindowRefusesAMapOrLogThatIsTheInput()
    {
        const QString input = Path("refused-input.csv");
        QFile::remove(input);
        QVERIFY(QFile::copy(Example(), input));
        // Taken before the cases and compared after each one, so a case that writes into the
        // input, directly or through the link, is caught at once.
        const QByteArray before = ReadText(input).toUtf8();
        QFile::remove(Path("refused-link.qvf"));
        QVERIFY(QFile::link(input, Path("refused-link.qvf")));
        struct Case {
            QString output, log, line;
        };
        // The first map name differs from the input name, so comparing texts would not find the
        // match; the message names the link as it was given. In the second the map is fine and
        // only the log is wrong. The third has no map name at all.
        const Case cases[] = {
            {Path("refused-link.qvf"), Path("refused-log.txt"),
             "ERROR: The target " + Path("refused-link.qvf") + " is the input file " + input + "!"},
            {Path("refused.qvf"), input, "ERROR: The log file " + input + " is the input file " + input + "!"},
            {QString(), Path("refused-log.txt"), "ERROR: No map file (.qvf) is given!"},
        };
        for (const Case& c : cases) {
            gui::QVFCreatorAppDoc doc;
            gui::MainFrame frame(doc);
            // The document is filled directly and StartRun() called without the dialog, so the
            // refusal tested is that of the run itself and not of the dialog's checks.
            doc.m_appConfig.m_csvFileName = MrString::FromUtf8(input.toStdString());
            doc.m_appConfig.m_exportConfig.m_outputFile = MrString::FromUtf8(c.output.toStdString(), MrString::Wide);
            doc.m_logInFile = true;
            doc.m_logFileName = MrString::FromUtf8(c.log.toStdString());
            // The refusal is the return value, so there is no run to wait for.
            QVERIFY(!frame.View()->StartRun());
            QVERIFY(!frame.View()->IsRunning());
            QVERIFY2(frame.View()->toPlainText().contains(c.line), qPrintable(frame.View()->toPlainText()));
            QCOMPARE(ReadText(input).toUtf8(), before);
        }
        // The map of the second case was allowed, but the check of the log has to come before the
        // map is created.
        QVERIFY(!QFile::exists(Path("refused.qvf")));
    }

    void assertionOfTheWorkerIsShownByTheWindow()
    {
        gui::QVFCreatorAppDoc doc;
        gui::MainFrame frame(doc);
        // Hidden (a command-line run): no box.
        std::thread([&] { frame.View()->OnLogLine("00:00:01 Assertion failed in 'Hidden' line 1"); }).join();
        // Delivers what the other thread has posted. Without it the next check would pass simply
        // because nothing had been handled yet.
        QCoreApplication::processEvents();
        QVERIFY(frame.findChildren<QMessageBox*>().isEmpty());
        frame.show();
        // The lines come from a second thread, as in a run. The window's thread stands in join()
        // meanwhile, so OnLogLine() must not wait for it, or both would block for good.
        std::thread([&] {
            frame.View()->OnLogLine("00:00:02 Assertion failed in 'QVFCreator' line 586");
            frame.View()->OnLogLine("00:00:02 Assertion of nothing");
        }).join();
        QTRY_COMPARE(frame.findChildren<QMessageBox*>().size(), 1);
        QMessageBox* box = frame.findChildren<QMessageBox*>().first();
        // The box shows the line without its leading time, "00:00:02 " here.
        QCOMPARE(box->text(), QStringLiteral("Assertion failed in 'QVFCreator' line 586"));
        QVERIFY(!box->isModal());
        QTRY_VERIFY(frame.View()->toPlainText().endsWith(QStringLiteral("00:00:02 Assertion of nothing\n")));
        // Reports while the box is open are counted in it, not given boxes of their own; each is
        // in the log. Once it is closed, the next report has a box again.
        std::thread([&] {
            for (int i = 0; i < 50; ++i)
                frame.View()->OnLogLine("00:00:03 Assertion failed in 'POIHandler' line 99");
        }).join();
        // The report that opened the box is not in the number: 1 in the text and 50 more make 51.
        QTRY_COMPARE(box->informativeText(), QStringLiteral("50 more assertion reports since this one (see the log)"));
        QCOMPARE(frame.findChildren<QMessageBox*>().size(), 1);
        QCOMPARE(frame.View()->toPlainText().count(QStringLiteral("'POIHandler' line 99")), 50);
        box->close();
        // An empty list means that the box has been deleted, not merely hidden. The pointer box
        // must not be used from here on.
        QTRY_VERIFY(frame.findChildren<QMessageBox*>().isEmpty());
        std::thread([&] { frame.View()->OnLogLine("00:00:04 Assertion failed in 'POIHandler' line 100"); }).join();
        QTRY_COMPARE(frame.findChildren<QMessageBox*>().size(), 1);
        QMessageBox* next = frame.findChildren<QMessageBox*>().first();
        QCOMPARE(next->text(), QStringLiteral("Assertion failed in 'POIHandler' line 100"));
        // The count belongs to one box and starts again with the next.
        QVERIFY(next->informativeText().isEmpty());
        next->close();
    }

    void xmlConfigurationOpensTheDialogWithItsValues()
    {
        const QString xml = Path("config.xml");
        {
            std::ofstream out(xml.toStdString());
            out << "<qvfcreatorapp log=\"yes\"><gdf release=\"R7\" dir=\"/d/\" basename=\"g\"/>"
                   "<qvf dir=\"/q/\" basename=\"demo\"/><general clusterdb=\"yes\" export_qvf=\"yes\"/>"
                   "</qvfcreatorapp>";
        }
        gui::QVFCreatorAppDoc doc;
        gui::MainFrame frame(doc);
        QString shownOutput;
        WhenShown(frame.Dialog(), [&] {
            shownOutput = frame.Dialog()->OutputEdit()->text();
            QTest::mouseClick(frame.Dialog()->CancelButton(), Qt::LeftButton);
        });
        QVERIFY(frame.OpenDocument(xml));
        // The name is put together as directory "/q/", release "R7", the version tags, base name
        // "demo" and the extension. The comparison polls because the dialog may come up only after
        // OpenDocument() has returned.
        QTRY_COMPARE(shownOutput, QStringLiteral("/q/R7_G012C053P032_B283.0_demo.qvf"));
        QVERIFY(!frame.OpenDocument(Path("absent.xml")));
    }

    // The worker of a run reads the configuration to its end: a configuration file is not
    // loaded over it (Ctrl+O greyed, OpenDocument refused) until the end reached the window.
    void xmlConfigurationWaitsForTheRun()
    {
        const QString xml = Path("during.xml");
        {
            std::ofstream out(xml.toStdString());
            out << "<qvfcreatorapp log=\"yes\"><gdf release=\"R7\" dir=\"/d/\" basename=\"g\"/>"
                   "<qvf dir=\"/q/\" basename=\"other\"/><general clusterdb=\"yes\" export_qvf=\"yes\"/>"
                   "</qvfcreatorapp>";
        }
        gui::QVFCreatorAppDoc doc;
        gui::MainFrame frame(doc);
        QSignalSpy finished(frame.View(), &gui::QVFCreatorAppView::runFinished);
        WhenShown(frame.Dialog(), [&] {
            frame.Dialog()->InputEdit()->setText(Example());
            frame.Dialog()->OutputEdit()->setText(Path("during.qvf"));
            frame.Dialog()->SetLogFileName(Path("during-log.txt"));
            QTest::mouseClick(frame.Dialog()->OkButton(), Qt::LeftButton);
        });
        frame.OnStartConversion();
        // Checked before the event loop runs, so even if the worker is already done its end has
        // not been handled by the window yet.
        QVERIFY(!frame.OpenAction()->isEnabled());
        // The same file loads further down, so it is the run and not the content that is refused
        // here.
        QVERIFY(!frame.OpenDocument(xml));
        // The refusal has to come before anything is read into the configuration, so the output
        // name of the run is still there.
        QCOMPARE(QString::fromStdString(doc.m_appConfig.m_exportConfig.m_outputFile.ToUtf8()), Path("during.qvf"));
        QVERIFY(finished.count() == 1 || finished.wait(60000));
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QTRY_VERIFY(frame.OpenAction()->isEnabled());
        QVERIFY(QFile::exists(Path("during.qvf")));

        // After the run the file loads, and the dialog follows.
        bool shown = false;
        // The first action was used up by the start of the run; each showing of the dialog needs
        // its own.
        WhenShown(frame.Dialog(), [&] {
            shown = true;
            QTest::mouseClick(frame.Dialog()->CancelButton(), Qt::LeftButton);
        });
        QVERIFY(frame.OpenDocument(xml));
        QTRY_VERIFY(shown);
        // The dialog was cancelled, yet the name from the file stays: the document is filled by
        // the load itself, and Cancel does not take that back.
        QCOMPARE(QString::fromStdString(doc.m_appConfig.m_exportConfig.m_outputFile.ToUtf8()),
                 QStringLiteral("/q/R7_G012C053P032_B283.0_other.qvf"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The class is declared in a source
// file, so the moc output has to be included after it.
QTEST_MAIN(WindowTest)
#include "window_test.moc"

// The dialogs and windows on Qt Widgets, driven offscreen with QTest.
#include "synctool/DibBitmap.h"
#include "synctool/FileUtils.h"
#include "synctool/QtSyncUi.h"
#include "synctool/ScriptedSyncUi.h"
#include "tests/synctool/OffscreenQtApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <string>

using namespace SyncTool;

namespace {

// Registers the Qt environment during static initialisation, before the tests run. GoogleTest
// takes ownership of the object, so nothing here deletes it. The variable exists only so that the
// call can stand at namespace scope.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_synctool_windows"));

// Finds the label by its object name. A missing label gives a marker text, so the comparison fails
// with a readable message and no null pointer is followed.
std::string LabelText(QWidget* dialog, const char* name)
{
    auto* label = dialog->findChild<QLabel*>(name);
    return label ? FromQt(label->text()) : "<missing " + std::string(name) + ">";
}

// Runs `act` on the modal dialog that opens next, as soon as it is the active modal widget.
void WhenModalOpens(std::function<void(QWidget*)> act)
{
    // A modal dialog blocks its caller, so the action has to be arranged beforehand and runs from
    // the dialog's own event loop. The timer stops before the action, because the action may
    // process events and would otherwise be started again. deleteLater is used as the timer is
    // still sending its signal at that moment.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

void Click(QWidget* dialog, const char* button)
{
    auto* b = dialog->findChild<QPushButton*>(button);
    // A failed ASSERT leaves only this function; the test that called it goes on.
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

TEST(QtProgressWindow, ShowsTheDefaultTextUntilSetAndIsMadeAnewEachShowing)
{
    QtSyncUi ui;
    ScopedSyncUi installed(ui);
    ProgressWindow progress;
    // There is no dialog yet, so the 40 must be dropped. The bar later starts at 0.
    progress.SetPos(40); // before showing: no effect, no window
    EXPECT_EQ(ui.progressDialog(), nullptr);
    progress.Show(8);
    ProgressDialog* first = ui.progressDialog();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->bar()->minimum(), 0);
    EXPECT_EQ(first->bar()->maximum(), 8);
    EXPECT_EQ(first->bar()->value(), 0);
    EXPECT_EQ(LabelText(first, "text1014"), "Kopiere...");
    progress.SetPos(3);
    progress.SetText("Kopiere\nroute.ov2");
    EXPECT_EQ(first->bar()->value(), 3);
    EXPECT_EQ(LabelText(first, "text1014"), "Kopiere\nroute.ov2");

    // Showing again without Hide starts over: position 3 and the route text are gone, and the new
    // range applies. The pointer from the first showing isn't used after this call.
    progress.Show(100);
    ProgressDialog* second = ui.progressDialog();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->bar()->value(), 0);
    EXPECT_EQ(second->bar()->maximum(), 100);
    EXPECT_EQ(LabelText(second, "text1014"), "Kopiere...");
    progress.Hide();
    EXPECT_EQ(ui.progressDialog(), nullptr);
}

TEST(QtWaitWindow, ShowsItsTextOnTopAndIsDestroyedOnHide)
{
    QtSyncUi ui;
    ScopedSyncUi installed(ui);
    {
        // Hide is never called here. Leaving the scope destroys the WaitWindow, and that alone has
        // to remove the dialog.
        WaitWindow wait("Bitte warten, die Daten werden geladen...");
        wait.Show();
        WaitDialog* dialog = ui.waitDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(LabelText(dialog, "text1065"), "Bitte warten, die Daten werden geladen...");
    }
    EXPECT_EQ(ui.waitDialog(), nullptr);
    // Without a text the label stays empty; there is no default such as the progress window's
    // "Kopiere...".
    WaitWindow silent;
    silent.Show();
    ASSERT_NE(ui.waitDialog(), nullptr);
    EXPECT_EQ(LabelText(ui.waitDialog(), "text1065"), "");
}

TEST(QtDialogs, DeviceNotFoundStoresTheButtonsResult)
{
    struct Case {
        const char* button;
        DeviceNotFound expected;
    } cases[] = {{"buttonBrowse", DeviceNotFound::Browse},
                 {"buttonCancel", DeviceNotFound::Cancel},
                 {"buttonRetry", DeviceNotFound::Retry}};
    QtSyncUi ui;
    for (const Case& c : cases) {
        std::string text;
        // The lambda captures locals by reference. That works because AskDeviceNotFound returns
        // only after the dialog has closed, while they are still alive. The lambda therefore has
        // to close the dialog, or the call below would not come back.
        WhenModalOpens([&](QWidget* dialog) {
            text = LabelText(dialog, "text1045");
            Click(dialog, c.button);
        });
        EXPECT_EQ(ui.AskDeviceNotFound(), c.expected) << c.button;
        // UTF-8 bytes as hex escapes. An escape takes in every hex digit that follows, so the
        // literal is broken after \xBC where a "b" or "f" comes next. In one place the letter c is
        // itself written as \x63 for the same reason.
        EXPECT_EQ(text, "Es konnte keine Verbindung zu Ihrem Navigationsger\xC3\xA4t hergestellt werden bzw. eine "
                        "Speicherkarte des Navigationsger\xC3\xA4tes wurde nicht gefunden.\n\nBitte \xC3\xBC"
                        "berpr\xC3\xBC"
                        "fen Sie die Verbindung und wiederholen Sie den Vorgang \xC3\xBC"
                        "ber den Button \"Wiederholen\".\n\nAlternativ dazu k\xC3\xB6nnen Sie das Zielverzeichnis "
                        "f\xC3\xBCr die Daten selbst ausw\xC3\xA4hlen. W\xC3\xA4hlen Sie daf\xC3\xBCr den Button "
                        "\"Durchsuchen\" aus und geben Sie das Zielverzeichnis an.\n\nUm die Installation abzubrechen "
                        "und zun\xC3\xA4\x63hst die Verbindung zu \xC3\xBC"
                        "berpr\xC3\xBC"
                        "fen, w\xC3\xA4hlen Sie bitte den Button \"Abbrechen\".");
    }
    // Closing with Escape must count as Cancel, although no button has stored a result.
    WhenModalOpens([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(ui.AskDeviceNotFound(), DeviceNotFound::Cancel);
}

TEST(QtDialogs, YesNoAnswersAndShowsTheQuestion)
{
    QtSyncUi ui;
    std::string shown;
    WhenModalOpens([&](QWidget* dialog) {
        shown = LabelText(dialog, "text1044");
        Click(dialog, "buttonYes");
    });
    EXPECT_TRUE(ui.AskYesNo(false, "Alte Daten entfernen?"));
    EXPECT_EQ(shown, "Alte Daten entfernen?");
    WhenModalOpens([&](QWidget* dialog) {
        shown = LabelText(dialog, "text1044");
        Click(dialog, "buttonNo");
    });
    // An empty question makes the dialog show its own text, here the one about uninstalling.
    EXPECT_FALSE(ui.AskYesNo(true, ""));
    // Compares only the start of the text. The sentence has 50 characters, but the \xC3\xBC takes
    // two bytes, which makes 51.
    EXPECT_EQ(shown.substr(0, 51), "Soll die Deinstallation jetzt durchgef\xC3\xBChrt werden?");
}

TEST(QtDialogs, MapChoiceOffersTheNamesInOrder)
{
    QtSyncUi ui;
    QStringList offered;
    WhenModalOpens([&](QWidget* dialog) {
        auto* combo = dialog->findChild<QComboBox*>("combo1021");
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        // The first name is preselected. Moving to index 1 shows that the result follows the
        // selection and isn't just the first entry.
        EXPECT_EQ(combo->currentIndex(), 0);
        combo->setCurrentIndex(1);
        Click(dialog, "buttonOK");
    });
    EXPECT_EQ(ui.ChooseMap({"Western_Europe", "Benelux", "Deutschland"}), "Benelux");
    EXPECT_EQ(offered, (QStringList{"Western_Europe", "Benelux", "Deutschland"}));
}

TEST(QtDialogs, MapChoiceWithAnEmptyListWarnsAndStaysOpenThenCancels)
{
    ScriptedSyncUi notices; // receives the notice the dialog shows
    ScopedSyncUi installed(notices);
    std::vector<std::string> names;
    // Filled beforehand so that the empty string at the end shows that cancelling clears the
    // result.
    std::string result = "vorher";
    MapChoiceDialog dialog(&names, &result);
    // Opened with show, which doesn't block, so the test can press buttons directly and needs no
    // WhenModalOpens. The notice goes to the scripted UI, which keeps its text for the check.
    dialog.show();
    Click(&dialog, "buttonOK");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(notices.NoticeTexts(), std::vector<std::string>{"Bitte w\xC3\xA4hlen Sie eine Karte aus."});
    Click(&dialog, "buttonCancel");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(result, "");
}

namespace {
// Kept at namespace scope because RecordLink is a plain function without captures. The test sets
// the counter to zero before use.
int g_opened = 0;
std::string g_lastLink;
void RecordLink(const std::string& link)
{
    ++g_opened;
    g_lastLink = link;
}
} // namespace

TEST(QtDialogs, LinkNoticeOpensTheLinkEachPressAndFertigCloses)
{
    SetLinkOpener(&RecordLink);
    g_opened = 0;
    QtSyncUi ui;
    std::string caption;
    WhenModalOpens([&](QWidget* dialog) {
        auto* button = dialog->findChild<QPushButton*>("button1036");
        ASSERT_NE(button, nullptr);
        caption = FromQt(button->text());
        QTest::mouseClick(button, Qt::LeftButton);
        // The second press counts as well, and buttonOK is still there to be clicked afterwards,
        // so opening the link doesn't close the dialog.
        QTest::mouseClick(button, Qt::LeftButton);
        Click(dialog, "buttonOK");
    });
    ui.ShowLinkNotice("Eine neue Version ist da.", "Herunterladen", "http://127.0.0.1/neu");
    // Takes the recorder out again, so that later tests don't go through it.
    SetLinkOpener(nullptr);
    EXPECT_EQ(caption, "Herunterladen");
    EXPECT_EQ(g_opened, 2);
    EXPECT_EQ(g_lastLink, "http://127.0.0.1/neu");
}

TEST(QtDialogs, NoticeAndConnectNoticeShowTheirTexts)
{
    QtSyncUi ui;
    std::string text;
    WhenModalOpens([&](QWidget* dialog) {
        text = LabelText(dialog, "text1015");
        Click(dialog, "buttonOK");
    });
    ui.ShowNotice("Die Installation war erfolgreich.");
    EXPECT_EQ(text, "Die Installation war erfolgreich.");

    std::string caption;
    int pixels = 0;
    bool bold = false;
    WhenModalOpens([&](QWidget* dialog) {
        auto* label = dialog->findChild<QLabel*>("text1038");
        ASSERT_NE(label, nullptr);
        caption = FromQt(label->text());
        // QFont reports -1 here when the size was set in points, so the expected 18 also shows
        // that it was set in pixels.
        pixels = label->font().pixelSize();
        bold = label->font().bold();
        text = LabelText(dialog, "text2");
        Click(dialog, "buttonOK");
    });
    ui.ShowConnectNotice();
    EXPECT_EQ(caption, "Bitte beachten!");
    EXPECT_EQ(pixels, 18);
    EXPECT_TRUE(bold);
    EXPECT_EQ(text, "Wie Sie die Verbindung mit Ihrem PC herstellen, entnehmen Sie bitte der Gebrauchsanweisung "
                    "des Navigationsger\xC3\xA4tes.\n\nKlicken Sie bitte anschlie\xC3\x9F"
                    "end auf \"Fortfahren\".");
}

TEST(QtHelpWindow, LayoutFollowsTheSizeAndRefusesLessThan600By400)
{
    HelpDialog help("http://127.0.0.1/hilfe");
    help.show();
    EXPECT_EQ(FromQt(help.windowTitle()), "Tarvix Hilfe");
    // Width and height are limited separately: 500 x 300 becomes 600 x 400, but 700 x 100 keeps
    // its width and becomes 700 x 400.
    struct Case {
        int w, h;   // asked
        int gw, gh; // got
    } cases[] = {{800, 600, 800, 600}, {602, 437, 602, 437}, {500, 300, 600, 400}, {700, 100, 700, 400}};
    for (const Case& c : cases) {
        help.resize(c.w, c.h);
        // Lets pending resize events arrive, since the positions of the view and the button are
        // read right after.
        QApplication::processEvents();
        EXPECT_EQ(help.width(), c.gw) << c.w << "x" << c.h;
        EXPECT_EQ(help.height(), c.gh) << c.w << "x" << c.h;
        // For 800 x 600 the middle is 399, the view is 796 x 561 at (2, 2), and the button starts
        // at (324, 567). The view ends at 563, which leaves 4 pixels above the button, and 2
        // remain below it.
        const int mid = (c.gw - 2) / 2;
        EXPECT_EQ(help.view()->geometry(), QRect(2, 2, c.gw - 4, c.gh - 39));
        EXPECT_EQ(help.closeButton()->geometry(), QRect(mid - 75, c.gh - 33, 150, 31));
    }
    EXPECT_EQ(FromQt(help.closeButton()->text()), "Schliessen");
    QTest::mouseClick(help.closeButton(), Qt::LeftButton);
    EXPECT_EQ(help.result(), QDialog::Accepted);
    EXPECT_FALSE(help.isVisible());
}

TEST(QtProcessWait, ATimerKeepsTickingWhileTheRunnerWaits)
{
    QtSyncUi ui;
    ScopedSyncUi installed(ui);
    int ticks = 0;
    // Starts as true, so the false expected at the end proves that the inner call was made and
    // refused.
    bool nested = true;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 2) // a second action started from the window meanwhile is refused
            nested = ProcessRunner("/bin/true", {}, "");
    });
    timer.start();
    // With a 10 ms interval, 0.4 seconds leave room for about 40 ticks. Asking for just 3 keeps
    // the test steady on a slow machine, yet it still fails if the runner waits without processing
    // events.
    ASSERT_TRUE(ProcessRunner("/bin/sleep", {"0.4"}, ""));
    timer.stop();
    EXPECT_GE(ticks, 3);
    EXPECT_FALSE(nested);
}

TEST(QtImages, ABitmapBecomesAnImagePixelForPixel)
{
    DibInfoHeader h;
    h.size = 40;
    h.width = 2;
    h.height = 1;
    h.planes = 1;
    h.bitCount = 24;
    // Pixels are stored as blue, green, red, so 0, 0, 255 is red. Two pixels take 6 bytes, and the
    // row is filled up to 8 because rows of a DIB end on a multiple of four.
    const uint8_t row[8] = {0, 0, 255, 255, 0, 0, 0, 0}; // red, blue
    DibBitmap bmp;
    ASSERT_TRUE(bmp.Create(h, {}, row, sizeof row));
    const QImage image = DibToImage(bmp);
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_TRUE(DibToImage(DibBitmap()).isNull());
}

TEST(QtFolderChoice, OpensInTheCleanedFolderAndReturnsTheChoiceWithASlash)
{
    const std::string base = ::testing::TempDir() + "synctool_browse";
    QDir().mkpath(ToQt(base + "/Karte"));
    QtSyncUi ui;
    // The slash, blank and tab at the end have to be removed, as the dialog is expected to open in
    // the plain base folder.
    ui.setInitialFolder(base + "/ \t");
    ui.setBrowseTitle("Zielverzeichnis");
    std::string opened;
    std::string title;
    std::string prompt;
    WhenModalOpens([&](QWidget* w) {
        // The cast gives null for anything but Qt's own file dialog, so this test depends on that
        // one being used and not a native one.
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        opened = FromQt(dialog->directory().absolutePath());
        title = FromQt(dialog->windowTitle());
        prompt = FromQt(dialog->labelText(QFileDialog::LookIn));
        dialog->setDirectory(ToQt(base + "/Karte"));
        dialog->selectFile(ToQt(base + "/Karte"));
        // QFileDialog declares accept as protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    // The chosen folder comes back with a slash at the end, which the dialog's path doesn't have.
    EXPECT_EQ(ui.BrowseForFolder("Bitte w\xC3\xA4hlen Sie das Zielverzeichnis"), base + "/Karte/");
    EXPECT_EQ(opened, base);
    EXPECT_EQ(title, "Zielverzeichnis");
    EXPECT_EQ(prompt, "Bitte w\xC3\xA4hlen Sie das Zielverzeichnis");
    WhenModalOpens([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // A cancelled choice is reported as the word "error" and not as an empty string, so callers
    // have to compare with that.
    EXPECT_EQ(ui.BrowseForFolder(""), "error");
    QDir(ToQt(base)).removeRecursively();
}

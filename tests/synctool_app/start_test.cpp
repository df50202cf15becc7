// The start window's gradient, the splash and the start-up check of the network layer.
#include "tests/synctool/OffscreenQtApp.h"

#include "synctool/QtSyncUi.h"
#include "synctool/ScriptedSyncUi.h"
#include "synctool/SetupApp.h"
#include "synctool/StartWindow.h"

#include <QTest>

using namespace SyncTool;

namespace {

// The row for k = 24 is the most sensitive one: 252 - 96 = 156, and 156 times 0.3846... lands just
// under 60 and must give 59. Rounding, or a slightly larger factor, would fail here.
TEST(StartWindow, GradientColours)
{
    struct Case {
        int k;
        int red, green, blue;
    };
    // v = 252 - 4k times 0.1818..., 0.3846..., 0.5263..., truncated (worked out by hand).
    const Case cases[] = {
        {0, 45, 96, 132},  // v = 252: 45.8, 96.9, 132.6
        {24, 28, 59, 82},  // v = 156: 28.4, 59.99..., 82.1
        {62, 0, 1, 2},     // v = 4: 0.73, 1.54, 2.1
        {63, 0, 0, 0},     // v = 0
        {13, 36, 76, 105}, // v = 200: 36.4, 76.9, 105.3
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartWindowPenColour(c.k), QColor(c.red, c.green, c.blue)) << c.k;
}

TEST(StartWindow, RowsToColours)
{
    struct Case {
        int y, h, pen;
    };
    // The expected pens fit (y * 63) / (h + 1) in whole numbers: row 2 of 99 gives 126 / 100 = 1,
    // row 50 gives 3150 / 100 = 31. With h + 1 as divisor a height of 0 still works, and a row up
    // to h stays at pen 62 or below.
    const Case cases[] = {
        {0, 99, 0}, {1, 99, 0}, {2, 99, 1}, {50, 99, 31}, {99, 99, 62}, {0, 0, 0}, {63, 63, 62}, {767, 767, 62},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartWindowPenForRow(c.y, c.h), c.pen) << c.y << " of " << c.h;
}

TEST(StartWindow, BackgroundPaintedTopToBottom)
{
    // The window is never shown; DrawBackground is called directly and the stored picture is read.
    // The three samples lie in different columns, though the expected colour depends on the row
    // alone.
    StartWindow window(nullptr);
    window.resize(40, 128);
    window.DrawBackground();
    const QImage image = window.Background().toImage();
    ASSERT_EQ(image.height(), 128);
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(45, 96, 132));
    // Row 127 of a window 128 rows high: pen (127 * 63) / 129 = 62, v = 4.
    EXPECT_EQ(QColor(image.pixel(39, 127)), QColor(0, 1, 2));
    // Row 64: pen (64 * 63) / 129 = 31, v = 128: 23.3, 49.2, 67.4.
    EXPECT_EQ(QColor(image.pixel(20, 64)), QColor(23, 49, 67));
}

TEST(StartWindow, SplashClosesOnAReleasedLeftButtonOrAfterItsTime)
{
    {
        // A minute is far longer than the test runs, so only the left click can have closed this
        // splash.
        SplashDialog splash(60000);
        splash.show();
        QTest::mouseClick(&splash, Qt::RightButton, {}, QPoint(10, 10));
        EXPECT_TRUE(splash.isVisible());
        QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_FALSE(splash.isVisible());
        EXPECT_EQ(splash.result(), QDialog::Accepted);
    }
    {
        // No click here: the 20 ms timer has to close it, and 5000 ms is just the limit for the
        // wait.
        SplashDialog splash(20);
        splash.show();
        EXPECT_TRUE(splash.isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 5000));
    }
}

// The callback takes the main dialog's place and returns at once, after which the window has to
// close by itself. A single entry in the list proves that it ran exactly once and was given a
// parent.
TEST(StartWindow, RunsTheSplashThenTheMainDialogThenCloses)
{
    std::vector<std::string> order;
    StartWindow window(
        [&](QWidget* parent) { order.push_back(parent ? "main dialog over the start window" : "main dialog alone"); },
        10);
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
    EXPECT_EQ(order, (std::vector<std::string>{"main dialog over the start window"}));
    EXPECT_EQ(FromQt(window.windowTitle()), "Setup");
}

int FailingStart()
{
    return 2;
}
int GoodStart()
{
    return 0;
}

// The good start comes first and must leave no notice, so the one text found at the end can only
// stem from the failing start. ScopedSyncUi puts the scripted ui in place for both calls.
TEST(Setup, NetworkStartUp)
{
    ScriptedSyncUi ui;
    ScopedSyncUi installed(ui);
    EXPECT_TRUE(SetupApp::StartNetwork(&GoodStart));
    EXPECT_TRUE(ui.NoticeTexts().empty());
    EXPECT_FALSE(SetupApp::StartNetwork(&FailingStart));
    EXPECT_EQ(ui.NoticeTexts(), (std::vector<std::string>{"Fehler beim Initialisieren der Windows-Sockets."}));
}

} // namespace

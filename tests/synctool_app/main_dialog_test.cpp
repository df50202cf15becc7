// The main dialog offscreen against a fake POI service on 127.0.0.1: log-in and the lists,
// category changes that keep the ticks, ticking all, the reset, the download with its
// installer hand-over, the exits and a close while the download runs.
#include "tests/synctool/OffscreenQtApp.h"
#include "tests/synctool_client/ServiceFixture.h"

#include "synctool/Client/SettingsFiles.h"
#include "synctool/Install/Installers.h"
#include "synctool/QtSyncUi.h"
#include "synctool/SyncMainDialog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>

using namespace SyncTool;
using Strings = std::vector<std::string>;

namespace {

// Registered during static initialisation, so Qt is set up before the first test runs. GoogleTest
// owns the environment and deletes it; the pointer only gives the call a place at namespace scope.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_synctool_app"));

// The tail of the requests for time stamps and points, which carry the digest and the user. The
// requests for categories and table lists below go without it.
const std::string kAccount = std::string("&s=") + kDigest + "&id=max&ver=10100";

// Two categories of two tables each, and the download of every table.
void ServeCatalogue(ServiceFixture& f)
{
    f.Set("/svc/read.cats.php4?u=max", Framed("Blitzer;Tanken;"));
    f.Set("/svc/read.tables.fname_v2.php4?cat=Blitzer", Framed("Fest A;Fest B#0"));
    f.Set("/svc/read.tables.fname_v2.php4?cat=Tanken", Framed("Aral;Shell#0"));
    // The names are written percent-encoded, as they appear in a request: %20 is a blank and %5C a
    // backslash between the picture folder and the name.
    for (const char* t : {"Fest%20A", "Fest%20B", "Aral", "Shell"}) {
        f.Set(std::string("/svc/bmp%5C") + t + ".bmp", BitmapFile(22, 22));
        f.Set(std::string("/svc/png%5C") + t + ".png", std::string("png ") + t);
        f.Set(std::string("/svc/read.table.timestamp.php4?table=") + t + kAccount, Framed("20061201"));
    }
    f.Set("/svc/read.tables.poi.php4?table=Fest%20A" + kAccount, Framed("8.5|49.1|Blitzer A\n9|50|Zwei\n"));
    f.Set("/svc/read.tables.poi.php4?table=Fest%20B" + kAccount, Framed("7.25|48.5|Drei\n"));
    f.Set("/svc/read.tables.poi.php4?table=Aral" + kAccount, Framed("10|51|Aral Nord\n"));
    f.Set("/svc/read.tables.poi.php4?table=Shell" + kAccount, Framed("11|52|Shell Sued\n"));
    f.Set("/svc/maintaining.php4", Framed("0"));
    f.Set("/svc/track_sync_end.php4?username=max", Framed("ok"));
}

// The service, the program folder with an account of "max" and the dialog's environment.
struct DialogWorld {
    DialogWorld()
    {
        // The fixture f is a member and so already built, with its scratch folder. Pointing
        // XDG_CONFIG_HOME into it keeps whatever is written there out of the real configuration of
        // the user running the tests. It has to happen before an account is saved or a dialog
        // made.
        keyFolder = (f.scratch / "config").string();
        setenv("XDG_CONFIG_HOME", keyFolder.c_str(), 1);
        ServeCatalogue(f);
    }
    // The environment belongs to the whole process, so the variable must not outlive the folder it
    // names.
    ~DialogWorld() { unsetenv("XDG_CONFIG_HOME"); }

    // AccountPath is given the program folder with its closing slash.
    std::string AccountFile() const { return SettingsFiles::AccountPath(f.program.string() + "/"); }
    // Call this before Initialize, which reads the account into the fields and the radio buttons.
    // The name and password are fixed; only the device index differs between tests.
    void SaveAccount(int device) const
    {
        SettingsFiles::SaveAccount(AccountFile(), SettingsFiles::Account{"max", kPassword, device});
    }
    // Returns a shown dialog that is not yet logged in; the test calls Initialize itself, after
    // arranging the account and the files it needs. The install entry captures this, so the
    // DialogWorld must be declared before the dialog and outlive it.
    std::unique_ptr<SyncMainDialog> Dialog()
    {
        auto d = std::make_unique<SyncMainDialog>(std::make_unique<CSyncClass>(f.Config()));
        d->show();
        d->SetInstallEntry([this](int device, const Strings& names, const Strings& types) {
            // Stands in for the real installers and only records the call. The record is made
            // before the hook runs, so the hook could already look at it.
            installs.push_back({device, names, types});
            if (duringInstall)
                duringInstall();
        });
        return d;
    }
    struct Install {
        int device;
        // Parallel lists: types[i] belongs to names[i].
        Strings names, types;
    };

    ServiceFixture f;
    std::string keyFolder;
    std::vector<Install> installs;
    // Optional. It runs inside the install entry, while the dialog is still busy, and so can see
    // states that are gone once the press of the button returns.
    std::function<void()> duringInstall;
};

// The controls are found by object name, the kind of control followed by its number; a wrong name
// gives null.
QTreeWidget* List(QWidget* d)
{
    return d->findChild<QTreeWidget*>("list1064");
}

// The list as the user sees it: "name" or "[x] name" for a ticked one.
Strings Shown(QWidget* d)
{
    // Reads the widgets, whereas Selection below reads the client. Tests compare both, because the
    // list holds just the current category and the client the choice across categories.
    Strings out;
    QTreeWidget* list = List(d);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.push_back((list->topLevelItem(i)->checkState(0) == Qt::Checked ? "[x] " : "") +
                      FromQt(list->topLevelItem(i)->text(0)));
    return out;
}

void Tick(QWidget* d, int row, bool on)
{
    // Sets the state directly instead of clicking at a position, so it works however the rows are
    // laid out. The row must exist, as topLevelItem gives null otherwise.
    List(d)->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void Choose(QWidget* d, int category)
{
    // Changing the index sends the same signal as a choice by the user. Choosing the index already
    // shown sends nothing, so tests switch to the other category.
    d->findChild<QComboBox*>("combo1061")->setCurrentIndex(category);
}

// The click is delivered synchronously: when Press returns after the download button, the download
// and the installer call are over. A failed ASSERT leaves only this helper, not the test that
// called it.
void Press(QWidget* d, const char* button)
{
    QPushButton* b = d->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Name and category of each selected table.
Strings Selection(SyncMainDialog& d)
{
    Strings out;
    // The client's own order is kept, which is the order in which the tables were selected. Count
    // is the bound for the index.
    for (int i = 0; i < d.Client().Count(); ++i)
        out.push_back(d.Client().Selection()[i].m_name + "/" + d.Client().Selection()[i].m_category);
    return out;
}

std::string Text(QWidget* d, const char* edit)
{
    return FromQt(d->findChild<QLineEdit*>(edit)->text());
}

TEST(MainDialog, ControlsCarryTheirTexts)
{
    DialogWorld w;
    ASSERT_TRUE(w.f.started);
    // Initialize is not called: the texts are there from construction, before any log-in.
    auto d = w.Dialog();
    const std::pair<const char*, const char*> buttons[] = {
        {"button1066", "Alle in Kategorie auswählen"},
        {"button1067", "Alle in Kategorie abwählen"},
        {"button1068", "Meine persönliche POI-Auswahl zurücksetzen"},
        {"button1012", "Download starten!"},
        {"button1013", "Deinstallieren"},
        {"button2", "Beenden"},
        {"radio1040", "Vestrel E-, N- und P-Serie (Version 5)"},
        {"radio1041", "Vestrel (Version 6)"},
        {"radio1020", "Garmin (alle Versionen über POI-Loader)"},
        {"radio1027", "Navman (SmartST 2006 SE)"},
        {"radio1030", "TomTom Navigator (alle Versionen)"},
    };
    for (const auto& [name, text] : buttons) {
        // QAbstractButton is the common base of push and radio buttons, so one table serves both.
        auto* b = d->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(FromQt(b->text()), text) << name;
    }
    // The button exists with its text but is both disabled and hidden.
    EXPECT_FALSE(d->findChild<QPushButton*>("button1013")->isEnabled());
    EXPECT_TRUE(d->findChild<QPushButton*>("button1013")->isHidden());
    EXPECT_EQ(d->findChild<QLineEdit*>("edit1070")->echoMode(), QLineEdit::Password);
    const QFont bold = d->findChild<QPushButton*>("button1012")->font();
    EXPECT_TRUE(bold.bold());
    // pixelSize is -1 for a font sized in points, so this also shows that the size is set in
    // pixels.
    EXPECT_EQ(bold.pixelSize(), 16);
    EXPECT_EQ(SyncMainDialog::BackgroundColour(), QColor(200, 213, 223));
}

TEST(MainDialog, LogInFillsTheListsAndCategoryChangesKeepTheTicks)
{
    DialogWorld w;
    ASSERT_TRUE(w.f.started);
    w.SaveAccount(kTomTomDevice);
    auto d = w.Dialog();
    d->Initialize();
    // The connect notice comes before anything else that the interface is asked to do.
    EXPECT_EQ(w.f.ui.Events().front().kind, "connect");
    EXPECT_EQ(Text(d.get(), "edit1069"), "max");
    EXPECT_EQ(Text(d.get(), "edit1070"), kPassword);
    EXPECT_TRUE(d->findChild<QRadioButton*>("radio1030")->isChecked());
    // The digest computed from the stored password has to equal the one in kAccount, or the
    // requests for tables would not match the answers prepared above.
    EXPECT_TRUE(d->Client().DigestEquals(kDigest));
    auto* combo = d->findChild<QComboBox*>("combo1061");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(FromQt(combo->itemText(0)), "Blitzer");
    EXPECT_EQ(FromQt(combo->itemText(1)), "Tanken");
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(d->CurrentCategory(), "Blitzer");
    EXPECT_EQ(Shown(d.get()), (Strings{"Fest A", "Fest B"}));
    // The icon comes from the bitmap served for the table.
    EXPECT_FALSE(List(d.get())->topLevelItem(0)->icon(0).isNull());

    // Leaving a category stores its ticks in the client, and returning restores them. "Fest B" is
    // ticked first and "Aral" second, which is the order expected in the selection. Unticking
    // "Fest B" and leaving "Blitzer" again removes just that entry, so "Aral" remains alone.
    Tick(d.get(), 1, true);
    Choose(d.get(), 1);
    EXPECT_EQ(d->CurrentCategory(), "Tanken");
    EXPECT_EQ(Shown(d.get()), (Strings{"Aral", "Shell"}));
    EXPECT_EQ(Selection(*d), (Strings{"Fest B/Blitzer"}));
    Tick(d.get(), 0, true);
    Choose(d.get(), 0);
    EXPECT_EQ(Shown(d.get()), (Strings{"Fest A", "[x] Fest B"}));
    EXPECT_EQ(Selection(*d), (Strings{"Fest B/Blitzer", "Aral/Tanken"}));
    Tick(d.get(), 1, false);
    Choose(d.get(), 1);
    EXPECT_EQ(Shown(d.get()), (Strings{"[x] Aral", "Shell"}));
    EXPECT_EQ(Selection(*d), (Strings{"Aral/Tanken"}));
}

TEST(MainDialog, TickAllUntickAllAndTheReset)
{
    DialogWorld w;
    ASSERT_TRUE(w.f.started);
    w.SaveAccount(0);
    auto d = w.Dialog();
    d->Initialize();
    // Both buttons act on the category shown: the selection afterwards holds the two tables of
    // "Blitzer" and none of "Tanken".
    Press(d.get(), "button1066");
    EXPECT_EQ(Shown(d.get()), (Strings{"[x] Fest A", "[x] Fest B"}));
    EXPECT_EQ(Selection(*d), (Strings{"Fest A/Blitzer", "Fest B/Blitzer"}));
    Press(d.get(), "button1067");
    EXPECT_EQ(Shown(d.get()), (Strings{"Fest A", "Fest B"}));
    EXPECT_EQ(d->Client().Count(), 0);

    // Ticks in both categories; the reset asks first and keeps everything on "Nein".
    Press(d.get(), "button1066");
    Choose(d.get(), 1);
    // "Shell" is already ticked when everything is ticked next. It must not be entered twice,
    // which the count of 4 below checks: two tables in each of two categories.
    Tick(d.get(), 1, true);
    Press(d.get(), "button1066");
    w.f.ui.ClearEvents();
    // The answer has to be queued before the press, since the question is asked and answered
    // within the click.
    w.f.ui.AddAnswer("yesno:no");
    Press(d.get(), "button1068");
    EXPECT_EQ(w.f.ui.Texts("question"), (Strings{MainDialogTexts::ResetQuestion}));
    EXPECT_EQ(Shown(d.get()), (Strings{"[x] Aral", "[x] Shell"}));
    EXPECT_EQ(d->Client().Count(), 4);
    w.f.ui.AddAnswer("yesno:yes");
    Press(d.get(), "button1068");
    EXPECT_EQ(Shown(d.get()), (Strings{"Aral", "Shell"}));
    EXPECT_EQ(d->Client().Count(), 0);
    // The reset also cleared the category that was not on show, so going back brings no ticks.
    Choose(d.get(), 0);
    EXPECT_EQ(Shown(d.get()), (Strings{"Fest A", "Fest B"}));
    EXPECT_TRUE(w.f.ui.Problems().empty());
}

TEST(MainDialog, DownloadSavesTheAccountEmptiesThePoisFolderAndHandsTheTablesToTheInstaller)
{
    DialogWorld w;
    ASSERT_TRUE(w.f.started);
    w.SaveAccount(0);
    // A folder and a file are left over from an earlier download, as emptying has to remove both.
    fs::create_directories(w.f.program / "pois" / "old");
    std::ofstream(w.f.program / "pois" / "stale.csv") << "old";
    auto d = w.Dialog();
    d->Initialize();
    Tick(d.get(), 0, true);
    Tick(d.get(), 1, true);
    // The account was saved with device 0; choosing another button here shows below that the
    // installer and the saved account both follow the button and not the stored value.
    d->findChild<QRadioButton*>("radio1041")->setChecked(true);
    d->findChild<QLineEdit*>("edit1069")->setText("max");
    Strings disabledDuringInstall;
    // Collects the controls that are disabled while the installer runs: five buttons and six other
    // widgets, hence the 11 expected later. Afterwards the download button has to be enabled
    // again.
    w.duringInstall = [&] {
        for (const char* name : {"button1012", "button2", "button1066", "button1067", "button1068"})
            if (!d->findChild<QPushButton*>(name)->isEnabled())
                disabledDuringInstall.push_back(name);
        for (const char* name : {"edit1069", "edit1070", "combo1061", "list1064", "radio1040", "radio1030"})
            if (!d->findChild<QWidget*>(name)->isEnabled())
                disabledDuringInstall.push_back(name);
        EXPECT_TRUE(d->Busy());
    };
    w.f.server.ClearRequests();
    Press(d.get(), "button1012");
    ASSERT_EQ(w.installs.size(), 1u);
    EXPECT_EQ(w.installs[0].device, kVestrelV6Device);
    EXPECT_EQ(w.installs[0].names, (Strings{"Fest A", "Fest B"}));
    // The types count up from 9000 in the order of the tables.
    EXPECT_EQ(w.installs[0].types, (Strings{"9000", "9001"}));
    EXPECT_EQ(disabledDuringInstall.size(), 11u);
    EXPECT_TRUE(d->findChild<QPushButton*>("button1012")->isEnabled());
    EXPECT_FALSE(d->Busy());
    EXPECT_EQ(d->LastDownloadResult(), 3);
    EXPECT_FALSE(fs::exists(w.f.program / "pois" / "stale.csv"));
    EXPECT_FALSE(fs::exists(w.f.program / "pois" / "old"));
    // Each table leaves a point file and a picture under its plain name, blank included, not in
    // the encoded form of the request.
    EXPECT_TRUE(fs::exists(w.f.program / "pois" / "Fest A.csv"));
    EXPECT_TRUE(fs::exists(w.f.program / "pois" / "Fest B.png"));
    // Read back from disk, so the account is already saved by the download and does not wait for
    // the dialog to close.
    const SettingsFiles::Account saved = SettingsFiles::LoadAccount(w.AccountFile());
    EXPECT_EQ(saved.user, "max");
    EXPECT_EQ(saved.password, kPassword);
    EXPECT_EQ(saved.device, kVestrelV6Device);
    EXPECT_TRUE(w.f.ui.NoticeTexts().empty());
}

TEST(MainDialog, DownloadOfNothingTellsTheUserAndInstallsNothing)
{
    DialogWorld w;
    ASSERT_TRUE(w.f.started);
    w.SaveAccount(kTomTomDevice);
    fs::create_directories(w.f.program / "pois");
    std::ofstream(w.f.program / "pois" / "stale.ov2") << "old";
    auto d = w.Dialog();
    d->Initialize();
    Press(d.get(), "button1012");
    // Two notices in this order: first that nothing was selected, then that the installation was
    // called off.
    EXPECT_EQ(w.f.ui.NoticeTexts(),
              (Strings{"Es ist nichts zum Download ausgewählt!",
                       "Es wurden keine POIs heruntergeladen - Installation wurde abgebrochen."}));
    EXPECT_TRUE(w.installs.empty());
    // The old download is removed even when no new one follows, so stale points cannot be
    // installed later.
    EXPECT_FALSE(fs::exists(w.f.program / "pois" / "stale.ov2"));
}

TEST(MainDialog, EveryExitSavesTheShownTicksAndTheAccount)
{
    enum class Way { Beenden, Escape, Enter, CloseBox };
    const std::pair<Way, const char*> ways[] = {
        {Way::Beenden, "Beenden"}, {Way::Escape, "Escape"}, {Way::Enter, "Enter"}, {Way::CloseBox, "close box"}};
    // Each way gets its own world, so an account or selection saved by one exit cannot make the
    // next one pass.
    for (const auto& [way, name] : ways) {
        DialogWorld w;
        ASSERT_TRUE(w.f.started);
        w.SaveAccount(0);
        {
            // The inner block destroys the dialog, and its destruction writes the selection. The
            // client that rereads it must therefore be made after the block.
            auto d = w.Dialog();
            d->Initialize();
            Tick(d.get(), 1, true);
            d->findChild<QRadioButton*>("radio1027")->setChecked(true);
            d->findChild<QLineEdit*>("edit1069")->setText("moritz");
            switch (way) {
            case Way::Beenden:
                Press(d.get(), "button2");
                break;
            case Way::Escape:
                QTest::keyClick(d.get(), Qt::Key_Escape);
                break;
            case Way::Enter:
                // Return is pressed inside an edit field, as after typing a name, and still has to
                // close the dialog.
                QTest::keyClick(d->findChild<QLineEdit*>("edit1069"), Qt::Key_Return);
                break;
            case Way::CloseBox:
                d->close();
                break;
            }
            EXPECT_FALSE(d->isVisible()) << name;
            // The tick was set without changing the category, so the exit itself must have taken
            // the shown list over into the client.
            EXPECT_EQ(Selection(*d), (Strings{"Fest B/Blitzer"})) << name;
            const SettingsFiles::Account saved = SettingsFiles::LoadAccount(w.AccountFile());
            EXPECT_EQ(saved.user, "moritz") << name;
            EXPECT_EQ(saved.device, kNavmanDevice) << name;
            // The selection reaches sync.set when the dialog goes.
            EXPECT_FALSE(fs::exists(w.f.program / "sync" / "sync.set")) << name;
        }
        // A second client with the same configuration knows only what is on disk.
        CSyncClass reread(w.f.Config());
        reread.LoadSelection();
        ASSERT_EQ(reread.Count(), 1) << name;
        EXPECT_EQ(reread.Selection()[0].m_name, "Fest B") << name;
        EXPECT_EQ(reread.Selection()[0].m_category, "Blitzer") << name;
    }
}

TEST(MainDialog, LongAccountFieldsAreSavedWithTheirFirst1024Characters)
{
    DialogWorld w;
    ASSERT_TRUE(w.f.started);
    // No account is saved beforehand, so the dialog starts without one.
    auto d = w.Dialog();
    d->Initialize();
    // 1030 characters: "ä" (two bytes) then 1029 times "x".
    d->findChild<QLineEdit*>("edit1070")->setText(ToQt("ä" + std::string(1029, 'x')));
    d->findChild<QLineEdit*>("edit1069")->setText(ToQt(std::string(1030, 'u')));
    Press(d.get(), "button2");
    const SettingsFiles::Account saved = SettingsFiles::LoadAccount(w.AccountFile());
    // The limit counts characters, not bytes: "ä" and 1023 times "x" are 1024 characters but 1025
    // bytes. Cutting by bytes would lose one "x" here.
    EXPECT_EQ(saved.password, "ä" + std::string(1023, 'x'));
    EXPECT_EQ(saved.user, std::string(1024, 'u'));
}

TEST(MainDialog, AStoredSelectionIsTickedInTheList)
{
    DialogWorld w;
    ASSERT_TRUE(w.f.started);
    w.SaveAccount(0);
    {
        // Plays the part of an earlier run. Its selection must be saved before the dialog is made,
        // because the dialog picks it up from the file.
        CSyncClass earlier(w.f.Config());
        earlier.AddOrUpdateTable(w.f.program.string() + "/pois/", "Shell", "poi.example", "Tanken", -1, "\xFF",
                                 nullptr);
        earlier.AddOrUpdateTable(w.f.program.string() + "/pois/", "Fest A", "poi.example", "Blitzer", -1, "\xFF",
                                 nullptr);
        ASSERT_TRUE(earlier.SaveSelection());
    }
    auto d = w.Dialog();
    d->Initialize();
    // Each stored table is ticked in its own category only, although "Shell" was stored first and
    // its category is not the one shown at the start.
    EXPECT_EQ(Shown(d.get()), (Strings{"[x] Fest A", "Fest B"}));
    Choose(d.get(), 1);
    EXPECT_EQ(Shown(d.get()), (Strings{"Aral", "[x] Shell"}));
}

// A ticked table (from a selection an earlier run saved) whose name, or for Garmin whose
// category, cannot be a file name: refused with a notice naming it, the rest installed, and the
// installation told as a failure.
TEST(MainDialog, RefusedTicksAreToldAndMakeTheInstallationAFailure)
{
    struct Case {
        const char* name;
        int device;
        std::string table, category;
        const char* shown; // how the notice names it, null: nothing refused
    };
    // The literal with the control character is split in two because "A" is a hexadecimal digit
    // and would otherwise be read as part of the escape. In the notice the character appears as
    // the visible text \x01. For Garmin the category counts as well, so ".." refuses the harmless
    // name "Aral".
    const Case cases[] = {
        {"table name with a folder part", kTomTomDevice, "../Fest A", "Blitzer", "\"../Fest A\""},
        {"table name with a control character", kVestrelV6Device,
         std::string("Fest\x01"
                     "A"),
         "Blitzer", "\"Fest\\x01A\""},
        {"Garmin category that is no folder name", kGarminDevice, "Aral", "..", "\"Aral\""},
        {"nothing to refuse", kTomTomDevice, "Shell", "Tanken", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogWorld w;
        ASSERT_TRUE(w.f.started);
        w.SaveAccount(c.device);
        auto d = w.Dialog();
        d->Initialize();
        // Put straight into the client, since the served lists do not contain such an entry. It
        // comes after Initialize, which loads the selection.
        d->Client().AddOrUpdateTable(w.f.program.string() + "/pois/", c.table, "poi.example", c.category, -1, "\xFF",
                                     nullptr);
        // A table that can be installed has to be there too, otherwise the installer would not be
        // called and the hook below would not run.
        Tick(d.get(), 0, true); // "Fest A" of "Blitzer"
        bool leftOutDuringInstall = false;
        Strings tablesDuringInstall;
        // TablesLeftOut is shared state that is filled only around the installer call, so it has
        // to be copied inside the hook; after the press it is empty again.
        w.duringInstall = [&] {
            leftOutDuringInstall = TablesLeftOut::Any();
            tablesDuringInstall = TablesLeftOut::Tables();
        };
        Press(d.get(), "button1012");
        ASSERT_EQ(w.installs.size(), 1u) << "the other table is installed";
        EXPECT_EQ(leftOutDuringInstall, c.shown != nullptr);
        // The installers learn which table it is: what the device holds of it stays.
        EXPECT_EQ(tablesDuringInstall, c.shown != nullptr ? Strings{c.table} : Strings{});
        EXPECT_FALSE(TablesLeftOut::Any()) << "only while the installer runs";
        EXPECT_TRUE(TablesLeftOut::Tables().empty());
        const Strings notices = w.f.ui.NoticeTexts();
        // The counter-check: with nothing refused there is neither a notice nor an entry in the
        // list.
        if (c.shown == nullptr) {
            EXPECT_TRUE(d->LeftOutTables().empty());
            EXPECT_TRUE(notices.empty());
            continue;
        }
        // Unlike the shared list, the dialog's own list outlasts the installation, so the result
        // can still be judged afterwards. It holds the raw name, not the form shown in the notice.
        EXPECT_EQ(d->LeftOutTables(), Strings{c.table});
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].rfind("Diese Tabelle kann nicht installiert werden", 0), 0u) << notices[0];
        // The line breaks on both sides make sure that the quoted name fills a line of its own.
        EXPECT_NE(notices[0].find(std::string("\n") + c.shown + "\n"), std::string::npos) << notices[0];
        EXPECT_TRUE(w.f.log.HasPrefix("Warning: ")) << "and logged";
    }
}

// The table choice of a run without windows: ticked as the user would tick them, or, when the
// service does not offer one, the saved selection kept.
TEST(MainDialog, TickOnlyTheChosenTables)
{
    using Tables = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        Tables tables;
        bool ok;
        // Names the first thing not found: the category alone when that is missing, else category
        // and table joined by a slash.
        const char* missing;
        Strings selection; // name/category afterwards
    };
    // The order of the request is kept, so "Shell" comes before "Fest B". In the third row
    // "Blitzer" and "Fest B" exist, yet nothing of them is selected because "Parken" does not: the
    // choice is taken over whole or not at all.
    const Case cases[] = {
        {"two categories", {{"Tanken", "Shell"}, {"Blitzer", "Fest B"}}, true, "", {"Shell/Tanken", "Fest B/Blitzer"}},
        {"the shown category only", {{"Blitzer", "Fest A"}}, true, "", {"Fest A/Blitzer"}},
        {"a category not offered", {{"Blitzer", "Fest B"}, {"Parken", "P1"}}, false, "Parken", {"Aral/Tanken"}},
        {"a table not offered", {{"Tanken", "Esso"}}, false, "Tanken/Esso", {"Aral/Tanken"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogWorld w;
        ASSERT_TRUE(w.f.started);
        w.SaveAccount(kTomTomDevice);
        auto d = w.Dialog();
        d->Initialize();
        // "Aral" plays the saved selection. It must vanish when the choice succeeds, and be the
        // only entry left when it fails.
        d->Client().AddOrUpdateTable(w.f.program.string() + "/pois/", "Aral", "poi.example", "Tanken", -1, "\xFF",
                                     nullptr);
        std::string missing;
        EXPECT_EQ(d->TickOnly(c.tables, missing), c.ok);
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(Selection(*d), c.selection);
    }
}

TEST(MainDialog, TheStoredDeviceSelectsItsRadioButton)
{
    struct Case {
        const char* name;
        std::string deviceBytes; // after user "max" and an empty password field
        const char* radio;
    };
    // Four little-endian bytes hold the index. A file that ends before them, an index past the
    // last device and a negative one all lead to the first button; 1 to 4 each have their own.
    const Case cases[] = {
        {"no device index", "", "radio1040"},
        {"index 1", std::string("\x01\0\0\0", 4), "radio1041"},
        {"index 2", std::string("\x02\0\0\0", 4), "radio1020"},
        {"index 3", std::string("\x03\0\0\0", 4), "radio1027"},
        {"index 4", std::string("\x04\0\0\0", 4), "radio1030"},
        {"index 5", std::string("\x05\0\0\0", 4), "radio1040"},
        {"index -1", std::string("\xFF\xFF\xFF\xFF", 4), "radio1040"},
    };
    for (const Case& c : cases) {
        DialogWorld w;
        ASSERT_TRUE(w.f.started);
        // The file is written by hand here, so its folder has to be made first.
        fs::create_directories(w.f.program / "sync");
        // The length 11 must be given because the bytes contain zeros, at which the string would
        // otherwise end. It is made up of 4 bytes for the name's length of 3, the 3 letters of
        // "max", and 4 bytes for a password length of 0.
        std::ofstream(w.AccountFile(), std::ios::binary) << std::string("\x03\0\0\0max\0\0\0\0", 11) + c.deviceBytes;
        auto d = w.Dialog();
        d->Initialize();
        EXPECT_TRUE(d->findChild<QRadioButton*>(c.radio)->isChecked()) << c.name;
        EXPECT_EQ(Text(d.get(), "edit1069"), "max") << c.name;
        EXPECT_EQ(Text(d.get(), "edit1070"), "") << c.name;
    }
}

// A close while the download runs ends it after the request under way, installs nothing and
// closes the dialog as "Beenden" does. Emptying the old download folder handles the window's
// events file by file: a close then, or a second press of the download button, requests nothing.
TEST(MainDialog, ClosingWhileTheDownloadRunsEndsAfterTheRequestAndInstallsNothing)
{
    struct Case {
        const char* name;
        Strings oldFiles;
        Strings requests; // those the service saw
    };
    // Events are first handled during the lookup when there are no old files, but already during
    // the emptying when there are some. In the second row the close therefore comes before any
    // request, and the service sees none.
    const Case cases[] = {
        // The lookup under way when the window was closed is the last request.
        {"during the first request", {}, {"lookup"}},
        {"while the old files go", {"a.csv", "b.csv", "c.png"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogWorld w;
        ASSERT_TRUE(w.f.started);
        w.SaveAccount(kVestrelV6Device);
        fs::create_directories(w.f.program / "pois");
        for (const std::string& name : c.oldFiles)
            std::ofstream(w.f.program / "pois" / name) << "old";
        auto d = w.Dialog();
        d->Initialize();
        Press(d.get(), "button1066");
        bool closed = false;
        // Runs in the middle of the download, when the window's events are handled. The flag is
        // set before anything else, so the hook acts once even if the calls below pump again.
        w.f.ui.OnPump = [&] {
            if (closed)
                return;
            closed = true;
            EXPECT_TRUE(d->Busy());
            EXPECT_FALSE(d->findChild<QPushButton*>("button1012")->isEnabled());
            d->OnDownload(); // a second press, refused while the first runs
            d->close();      // the close box
            // A close during the download is only noted; the dialog stays until the running step
            // has ended and then goes by itself, as checked after the press.
            EXPECT_TRUE(d->isVisible());
        };
        w.f.server.ClearRequests();
        w.f.ui.ClearEvents();
        Press(d.get(), "button1012");
        // The hook refers to locals of this loop and must be gone before they are.
        w.f.ui.OnPump = nullptr;
        EXPECT_TRUE(closed);
        EXPECT_EQ(w.f.Targets(), c.requests);
        EXPECT_TRUE(w.installs.empty());
        // The user ended the download, so there is no notice about missing points either, unlike
        // after a download of nothing.
        EXPECT_TRUE(w.f.ui.NoticeTexts().empty());
        EXPECT_FALSE(d->isVisible());
        EXPECT_FALSE(d->Busy());
        // The emptying is carried through although the close came during it; no old file remains.
        for (const std::string& name : c.oldFiles)
            EXPECT_FALSE(fs::exists(w.f.program / "pois" / name)) << name;
        // The ticks and the account are kept just as after "Beenden".
        EXPECT_EQ(Selection(*d), (Strings{"Fest A/Blitzer", "Fest B/Blitzer"}));
        EXPECT_EQ(SettingsFiles::LoadAccount(w.AccountFile()).device, kVestrelV6Device);
    }
}

TEST(MainDialog, EachDeviceIndexHasItsDownloadFormat)
{
    // The formats do not follow the order of the devices, 1 giving 5 and 3 giving 1, so the two
    // numbers must not be mixed up. An index without a device, such as 5 or -1, gives 0.
    const std::pair<int, int> cases[] = {{0, 3}, {1, 5}, {2, 4}, {3, 1}, {4, 2}, {5, 0}, {-1, 0}};
    for (const auto& [device, format] : cases)
        EXPECT_EQ(DownloadFormatOf(device), format) << device;
}

} // namespace

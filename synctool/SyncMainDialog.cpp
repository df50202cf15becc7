/*
 * Runs the main window: account, device, ticked tables, download and installation. client_ holds
 * the selection across all categories, while the list widget shows the ticks of one, named by
 * currentCategory_; StoreTicks has to carry them over before the rows are replaced or the
 * selection is used. The constructor only builds the controls, and Initialize then logs in and
 * fills the lists. During a download busy_ blocks a second start and turns a close into
 * closeAsked_, which OnDownload carries out at its end; closing_ marks the real close.
 */
#include "synctool/SyncMainDialog.h"

#include "synctool/Client/CSyncClass.h"
#include "synctool/Client/SettingsFiles.h"
#include "synctool/DibBitmap.h"
#include "synctool/FileUtils.h"
#include "synctool/Install/Installers.h"
#include "synctool/QtSyncUi.h"
#include "synctool/StartWindow.h"
#include "synctool/SyncUi.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace SyncTool {

namespace MainDialogTexts {
const char* const ResetQuestion =
    "Möchten Sie wirklich Ihre persönliche POI-Auswahl zurücksetzen? Es wird Ihre bisherige Auswahl an POIs in der "
    "Synchronisations-Software dadurch gelöscht.";
const char* const NothingLoaded = "Es wurden keine POIs heruntergeladen - Installation wurde abgebrochen.";
const char* const ChooseDevice = "Bitte wählen Sie ein Gerät aus.";
} // namespace MainDialogTexts

int DownloadFormatOf(int device)
{
    switch (device) {
    case kVestrelV5Device:
        return CSyncClass::kVestrelV5;
    case kVestrelV6Device:
        return CSyncClass::kVestrelV6;
    case kGarminDevice:
        return CSyncClass::kGarmin;
    case kNavmanDevice:
        return CSyncClass::kNavman;
    case kTomTomDevice:
        return CSyncClass::kTomTom;
    // The result 0 means no known device; OnDownload then asks for one instead of requesting
    // anything.
    default:
        return 0;
    }
}

// The installer that install_ holds by default. Only the two Vestrel installers take names and
// types; for the other devices OnDownload passes them empty. An unknown device installs nothing.
void InstallDownloaded(int device, const std::vector<std::string>& names, const std::vector<std::string>& types)
{
    switch (device) {
    case kVestrelV5Device:
        InstallVestrelV5(names, types);
        break;
    case kVestrelV6Device:
        InstallVestrelV6(names, types);
        break;
    case kGarminDevice:
        InstallGarmin();
        break;
    case kNavmanDevice:
        InstallNavman();
        break;
    case kTomTomDevice:
        InstallTomTom();
        break;
    default:
        break;
    }
}

namespace {

constexpr int kWidth = 601;
constexpr int kHeight = 607;
constexpr int kHeaderHeight = 131;

// Ties a radio button to a device: id only forms the object name, such as "radio1040", while index
// becomes the button's id in devices_ and so the value of device_.
struct DeviceChoice {
    int id;
    int index;
    const char* text;
};
const DeviceChoice kDevices[] = {
    {1040, kVestrelV5Device, "Vestrel E-, N- und P-Serie (Version 5)"},
    {1041, kVestrelV6Device, "Vestrel (Version 6)"},
    {1020, kGarminDevice, "Garmin (alle Versionen über POI-Loader)"},
    {1027, kNavmanDevice, "Navman (SmartST 2006 SE)"},
    {1030, kTomTomDevice, "TomTom Navigator (alle Versionen)"},
};

QPushButton* Button(QWidget* parent, int id, const char* text, const QRect& where)
{
    auto* b = new QPushButton(ToQt(text), parent);
    b->setObjectName(QString("button%1").arg(id));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then click
    // one of them; here Enter is left to keyPressEvent.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setGeometry(where);
    return b;
}

QLabel* Label(QWidget* parent, const QString& name, const char* text, const QRect& where)
{
    auto* l = new QLabel(ToQt(text), parent);
    l->setObjectName(name);
    l->setGeometry(where);
    return l;
}

// Magenta is the transparent colour of the table icons.
QIcon IconOf(const TableIcon& icon)
{
    DibBitmap bitmap;
    // A picture that does not load gives an empty icon, and the table is still listed.
    if (!bitmap.Load(icon.path))
        return QIcon();
    // This format has an alpha byte. The comparison below masks it off, and writing 0 makes the
    // pixel fully transparent.
    QImage image = DibToImage(bitmap).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) == 0xFF00FFu)
                image.setPixel(x, y, 0);
    return QIcon(QPixmap::fromImage(image.scaled(22, 22)));
}

} // namespace

// Takes ownership of client, or makes a CSyncClass of its own when given null. The selection is
// loaded here, but the lists stay empty until Initialize.
SyncMainDialog::SyncMainDialog(std::unique_ptr<CSyncClass> client, QWidget* parent)
    : QDialog(parent), client_(client ? std::move(client) : std::make_unique<CSyncClass>()),
      install_(&InstallDownloaded)
{
    client_->LoadSelection();
    BuildControls();
}

SyncMainDialog::~SyncMainDialog()
{
    // Runs however the dialog was used, also when exec() was never called. It saves what client_
    // holds, so ticks that have not gone through StoreTicks by now are lost.
    client_->SaveSelection();
}

void SyncMainDialog::BuildControls()
{
    setObjectName("dialog102");
    setWindowTitle("Tarvix Sync Tool");
    setFixedSize(kWidth, kHeight);
    // A task-bar button of its own.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    icon_ = SyncToolIcon();
    setWindowIcon(icon_);
    boldFont_ = QFont("Arial");
    boldFont_.setPixelSize(16);
    boldFont_.setWeight(QFont::Bold);
    boldFont_.setStyleHint(QFont::SansSerif);

    auto* account = new QGroupBox(ToQt("Benutzerinformationen"), this);
    account->setGeometry(10, 140, 262, 90);
    Label(this, "labelUser", "Benutzername", {20, 163, 96, 22});
    Label(this, "labelPassword", "Passwort", {20, 195, 96, 22});
    user_ = new QLineEdit(this);
    user_->setObjectName("edit1069");
    user_->setGeometry(118, 163, 146, 22);
    password_ = new QLineEdit(this);
    password_->setObjectName("edit1070");
    password_->setEchoMode(QLineEdit::Password);
    password_->setGeometry(118, 195, 146, 22);

    auto* deviceBox = new QGroupBox(ToQt("Navigationsgerät"), this);
    deviceBox->setGeometry(280, 140, 311, 150);
    devices_ = new QButtonGroup(this);
    int y = 160;
    for (const DeviceChoice& d : kDevices) {
        auto* radio = new QRadioButton(ToQt(d.text), this);
        radio->setObjectName(QString("radio%1").arg(d.id));
        radio->setGeometry(290, y, 298, 22);
        // With the device index as the button's id, checkedId() in ReadControls gives the device
        // directly.
        devices_->addButton(radio, d.index);
        inputs_.push_back(radio);
        // The five buttons start at 160, 185, 210, 235 and 260; the last ends at 282, inside the
        // box that ends at 290.
        y += 25;
    }
    // Something is checked from the start, so the device is defined even when the saved account
    // names one without a button.
    devices_->button(kVestrelV5Device)->setChecked(true);

    Label(this, "labelCategory", "Kategorie:", {10, 247, 70, 24});
    categories_ = new QComboBox(this);
    categories_->setObjectName("combo1061");
    categories_->setEditable(false);
    categories_->setGeometry(80, 247, 192, 24);

    tables_ = new QTreeWidget(this);
    tables_->setObjectName("list1064");
    tables_->setGeometry(10, 298, 581, 196);
    tables_->setColumnCount(1);
    tables_->setHeaderLabels({QString()});
    tables_->header()->setDefaultAlignment(Qt::AlignLeft);
    tables_->setColumnWidth(0, 120);
    tables_->setRootIsDecorated(false);
    tables_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tables_->setIconSize(QSize(22, 22));

    auto* selectAll = Button(this, 1066, "Alle in Kategorie auswählen", {10, 502, 190, 26});
    auto* deselectAll = Button(this, 1067, "Alle in Kategorie abwählen", {205, 502, 190, 26});
    auto* reset = Button(this, 1068, "Meine persönliche POI-Auswahl zurücksetzen", {10, 534, 385, 26});
    download_ = Button(this, 1012, "Download starten!", {405, 502, 186, 58});
    download_->setFont(boldFont_);
    auto* uninstall = Button(this, 1013, "Deinstallieren", {405, 534, 186, 26});
    // Hidden, disabled and left out of inputs_, so SetControlsEnabled(true) does not bring it
    // back. Its place, 534 to 560, lies within that of the download button, 502 to 560.
    uninstall->setVisible(false);
    uninstall->setEnabled(false);
    auto* quit = Button(this, 2, "Beenden", {491, 572, 100, 26});
    Label(this, "labelVersion", "Ver. 1.1", {10, 576, 80, 20});

    // Together with the radio buttons added above, these are the controls switched off during a
    // download. "Beenden" is among them, so a close then has to come from the window itself.
    inputs_.insert(inputs_.end(),
                   {user_, password_, categories_, tables_, selectAll, deselectAll, reset, download_, quit});

    connect(categories_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { OnCategoryChanged(); });
    connect(selectAll, &QPushButton::clicked, this, [this] { OnSelectAll(); });
    connect(deselectAll, &QPushButton::clicked, this, [this] { OnDeselectAll(); });
    connect(reset, &QPushButton::clicked, this, [this] { OnResetSelection(); });
    connect(download_, &QPushButton::clicked, this, [this] { OnDownload(); });
    connect(uninstall, &QPushButton::clicked, this, [this] { OnUninstallButton(); });
    connect(quit, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// The order matters: the saved account goes into the fields, afterAccount may overwrite them, and
// only then does ReadControls pick up what the log-in uses.
void SyncMainDialog::Initialize(const std::function<void()>& afterAccount)
{
    CurrentSyncUi().ShowConnectNotice();
    LoadAccount();
    if (afterAccount)
        afterAccount();
    ReadControls();
    client_->Login(userText_, passwordText_, client_->GetConfig().poiServiceHost);
    client_->LoadCategories(*this);
    // The category methods below block the combo box's signals, so OnCategoryChanged does not run
    // while the categories are loaded and the first table list has to be filled here.
    client_->FillTableList(*this, CategoryText(categories_->currentIndex()));
    // From here on StoreTicks files the visible ticks under this category.
    currentCategory_ = CategoryText(categories_->currentIndex());
}

void SyncMainDialog::ReadControls()
{
    // The cut applies to the log-in as well as to the saved account, since both use these members.
    userText_ = SettingsFiles::FirstCharacters(FromQt(user_->text()), SettingsFiles::kMaxAccountCharacters);
    passwordText_ = SettingsFiles::FirstCharacters(FromQt(password_->text()), SettingsFiles::kMaxAccountCharacters);
    const int checked = devices_->checkedId();
    // checkedId() is -1 when no button is checked; device_ then keeps its value.
    device_ = checked < 0 ? device_ : checked;
}

std::string SyncMainDialog::AccountPath() const
{
    return SettingsFiles::AccountPath(client_->GetConfig().programFolder);
}

void SyncMainDialog::SaveAccount(std::string& user, std::string& password, int& device)
{
    ReadControls();
    // The caller gets exactly the values that are saved, so OnDownload logs in with the same
    // account and installs for the same device.
    user = userText_;
    password = passwordText_;
    device = device_;
    SettingsFiles::SaveAccount(AccountPath(), SettingsFiles::Account{user, password, device});
}

void SyncMainDialog::LoadAccount()
{
    const SettingsFiles::Account a = SettingsFiles::LoadAccount(AccountPath());
    user_->setText(ToQt(a.user));
    password_->setText(ToQt(a.password));
    device_ = a.device;
    // A saved device without a button leaves the earlier choice checked, and the next ReadControls
    // puts that one into device_.
    if (QAbstractButton* radio = devices_->button(device_))
        radio->setChecked(true);
}

// Changes the widgets only; userText_, passwordText_ and device_ follow at the next ReadControls.
// Null leaves a field as it is, and so does a device without a button.
void SyncMainDialog::SetAccount(const std::string* user, const std::string* password, int device)
{
    if (user)
        user_->setText(ToQt(*user));
    if (password)
        password_->setText(ToQt(*password));
    if (QAbstractButton* radio = devices_->button(device))
        radio->setChecked(true);
}

// Replaces the whole selection by the given pairs of category and table, working through the combo
// box and the list as a user would. On failure missing holds the category alone when that is
// unknown, or "category/table" when only the table is.
bool SyncMainDialog::TickOnly(const std::vector<std::pair<std::string, std::string>>& tables, std::string& missing)
{
    // Copied before ClearSelection empties the original; only the first Count() entries are in
    // use.
    const std::vector<PoiTableEntry> saved(client_->Selection().begin(),
                                           client_->Selection().begin() + client_->Count());
    // A choice that cannot be made leaves the saved selection as it was.
    auto restore = [&] {
        client_->ClearSelection();
        for (const PoiTableEntry& e : saved)
            client_->AddOrUpdateTable(e.m_folder, e.m_name, e.m_host, e.m_category, e.m_value, e.m_marker, &e.m_time);
        // The visible ticks must match the restored entries again, or the next StoreTicks would
        // overwrite them with the failed choice.
        for (int i = 0; i < TableCount(); ++i)
            SetTableTicked(i, client_->FindTable(TableText(i)) >= 0);
        return false;
    };
    // Both the stored selection and the visible ticks have to go: ticks left in the list would
    // come back with the next StoreTicks.
    client_->ClearSelection();
    for (int i = 0; i < TableCount(); ++i)
        SetTableTicked(i, false);
    for (const auto& [category, table] : tables) {
        // Switches only when the category differs. With A shown, the pairs A/x, A/y, B/z change
        // the combo box once, at the third pair, and OnCategoryChanged then stores the ticks of A
        // and lists the tables of B.
        if (CategoryText(categories_->currentIndex()) != category) {
            const int index = categories_->findText(ToQt(category), Qt::MatchExactly);
            if (index < 0) {
                missing = category;
                return restore();
            }
            categories_->setCurrentIndex(index); // stores the ticks of the category shown before
        }
        int row = 0;
        while (row < TableCount() && TableText(row) != table)
            ++row;
        if (row == TableCount()) {
            missing = category + "/" + table;
            return restore();
        }
        SetTableTicked(row, true);
    }
    // No further switch follows the last category, so its ticks are stored here.
    client_->StoreTicks(currentCategory_, *this);
    return true;
}

void SyncMainDialog::OnCategoryChanged()
{
    if (busy_)
        return;
    ReadControls();
    // The combo box already shows the new category, but the rows and currentCategory_ still belong
    // to the old one. Storing must therefore come before FillTableList replaces the rows.
    client_->StoreTicks(currentCategory_, *this);
    const std::string category = CategoryText(categories_->currentIndex());
    client_->FillTableList(*this, category);
    currentCategory_ = category;
}

void SyncMainDialog::OnSelectAll()
{
    for (int i = 0; i < TableCount(); ++i)
        SetTableTicked(i, true);
    client_->StoreTicks(currentCategory_, *this);
}

void SyncMainDialog::OnDeselectAll()
{
    for (int i = 0; i < TableCount(); ++i)
        SetTableTicked(i, false);
    client_->StoreTicks(currentCategory_, *this);
}

void SyncMainDialog::OnResetSelection()
{
    if (!CurrentSyncUi().AskYesNo(false, MainDialogTexts::ResetQuestion))
        return;
    // Empties the selection of all categories, not just the one shown. The visible ticks must
    // follow, or the next StoreTicks would bring them back.
    client_->ClearSelection();
    for (int i = 0; i < TableCount(); ++i)
        SetTableTicked(i, false);
}

void SyncMainDialog::OnUninstallButton()
{
    ReadControls();
}

// The common way out: the quit button, Enter, Escape and the title bar's close all end up here, so
// ticks and account are stored whichever is used.
void SyncMainDialog::OnCancel()
{
    if (DeferCloseWhileBusy())
        return;
    std::string user, password;
    int device = 0;
    StoreTicksAndAccount(user, password, device);
    // Set before done(), so that a reject() or close event arriving from now on goes through to
    // QDialog instead of back into this method.
    closing_ = true;
    QDialog::done(QDialog::Rejected);
}

void SyncMainDialog::StoreTicksAndAccount(std::string& user, std::string& password, int& device)
{
    ReadControls();
    client_->StoreTicks(currentCategory_, *this);
    SaveAccount(user, password, device);
}

// True means the close has been put off and the caller must not end the dialog now.
bool SyncMainDialog::DeferCloseWhileBusy()
{
    if (!busy_)
        return false;
    // The download ends after the request under way; the dialog closes once it has returned.
    closeAsked_ = true;
    client_->StopDownload();
    return true;
}

void SyncMainDialog::OnDownload()
{
    // Events are handled during a download, so this method can be entered again while the first
    // call is still running.
    if (busy_)
        return;
    std::string user, password;
    int device = 0;
    StoreTicksAndAccount(user, password, device);
    // The fields may have changed since Initialize, so the log-in is repeated with their present
    // content.
    client_->Login(user, password, client_->GetConfig().poiServiceHost);
    // From the emptying of the download folder on, the window's events are handled while files go
    // and requests wait: the controls are off, and a close only asks the download to stop.
    busy_ = true;
    closeAsked_ = false;
    // Cleared with leftOut_ so that neither describes an earlier download when this one ends
    // early.
    installed_ = false;
    leftOut_.clear();
    SetControlsEnabled(false);
    DeleteTreeWithProgress(client_->GetConfig().programFolder + "pois/*.*", false);
    const int format = DownloadFormatOf(device);
    if (closeAsked_) {
        // Closed while the old files went: nothing is requested.
    } else if (format == 0) {
        ShowNotice(MainDialogTexts::ChooseDevice);
    } else {
        std::vector<std::string> names, types;
        const bool vestrel = format == CSyncClass::kVestrelV5 || format == CSyncClass::kVestrelV6;
        // Only the Vestrel formats ask for names and types; for the others both vectors stay empty
        // and are passed on like that.
        lastResult_ = client_->Download(format, vestrel ? &names : nullptr, vestrel ? &types : nullptr);
        leftOut_ = client_->RefusedTables();
        leftOut_.insert(leftOut_.end(), client_->FailedTables().begin(), client_->FailedTables().end());
        // Asked again because the close may have come during the download; the files fetched so
        // far are then not installed.
        if (!closeAsked_) {
            if (lastResult_ > 0) {
                // A ticked table the download refused or could not fetch makes the installation a
                // failure, and the installers keep what the device holds of it.
                TablesLeftOut scope(leftOut_);
                install_(device, names, types);
                // Says that the installer ran, not that it succeeded; SetupApp::InstallSucceeded
                // judges that from the notices.
                installed_ = true;
            } else {
                ShowMessageBox(MainDialogTexts::NothingLoaded);
            }
        }
    }
    // Must be cleared before OnCancel below, which would otherwise put the close off once more.
    busy_ = false;
    SetControlsEnabled(true);
    if (closeAsked_) {
        // Carries out the close that DeferCloseWhileBusy put off, now that nothing of the download
        // is running.
        closeAsked_ = false;
        OnCancel();
    }
}

void SyncMainDialog::SetControlsEnabled(bool on)
{
    for (QWidget* w : inputs_)
        w->setEnabled(on);
}

void SyncMainDialog::accept()
{
    // Enter ends the dialog as "Beenden" does.
    OnCancel();
}

// Escape arrives here. Until closing_ is set it takes the way through OnCancel, so that it cannot
// skip the storing or break into a download.
void SyncMainDialog::reject()
{
    if (closing_) {
        QDialog::reject();
        return;
    }
    OnCancel();
}

void SyncMainDialog::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        QDialog::closeEvent(event);
        return;
    }
    // Keeps the window open for the moment; OnCancel either ends the dialog itself or leaves that
    // to the end of OnDownload.
    event->ignore();
    OnCancel();
}

void SyncMainDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SyncMainDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    // The header: the start window's colours with the program's name.
    PaintGradient(p, width(), kHeaderHeight - 1);
    // The header takes rows 0 to 130, since PaintGradient includes its last row, and the plain
    // background below starts at 131.
    PaintProgramName(p, QRect(24, 0, kWidth - 48, kHeaderHeight), 30, Qt::AlignVCenter | Qt::AlignLeft);
    p.fillRect(QRect(QPoint(0, kHeaderHeight), QPoint(kWidth, kHeight)), BackgroundColour());
}

// ---- the two lists ---------------------------------------------------------------------------

void SyncMainDialog::SetCategoryRedraw(bool on)
{
    categories_->setUpdatesEnabled(on);
}

void SyncMainDialog::ClearCategories()
{
    // Clearing changes the current index. Unblocked, that would run OnCategoryChanged and store
    // ticks while the lists are being rebuilt.
    const QSignalBlocker quiet(categories_);
    categories_->clear();
}

void SyncMainDialog::AddCategory(const std::string& text)
{
    // The first item added to an empty combo box becomes the current one, which would also signal
    // a change.
    const QSignalBlocker quiet(categories_);
    categories_->addItem(ToQt(text));
}

void SyncMainDialog::SelectCategory(int index)
{
    const QSignalBlocker quiet(categories_);
    // An index past the end selects nothing, and CategoryText then gives an empty string.
    categories_->setCurrentIndex(index < categories_->count() ? index : -1);
}

std::string SyncMainDialog::CategoryText(int index) const
{
    // The check covers -1, the current index of an empty combo box, so Initialize can ask for the
    // text even when no category was loaded.
    return index >= 0 && index < categories_->count() ? FromQt(categories_->itemText(index)) : std::string();
}

void SyncMainDialog::SetTableRedraw(bool on)
{
    tables_->setUpdatesEnabled(on);
}

void SyncMainDialog::ClearTables()
{
    tables_->clear();
}

void SyncMainDialog::ResetImages()
{
    // Indices returned by AddImage before this are void. Rows already inserted keep their icon, as
    // each item holds its own copy.
    images_.clear();
}

int SyncMainDialog::AddImage(const TableIcon& icon)
{
    // An icon that could not be loaded still takes a place, so the returned index is valid in
    // either case.
    images_.push_back(IconOf(icon));
    return static_cast<int>(images_.size()) - 1;
}

void SyncMainDialog::InsertTable(int position, const std::string& text, int image, bool ticked)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQt(text));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    // An index outside images_, such as -1, leaves the row without an icon.
    if (image >= 0 && image < static_cast<int>(images_.size()))
        item->setIcon(0, images_[image]);
    // Any position outside the list appends: with 3 rows, both -1 and 7 become 3. An index out of
    // range would make the tree widget ignore the item.
    if (position < 0 || position > tables_->topLevelItemCount())
        position = tables_->topLevelItemCount();
    // The tree widget owns the item from here on and deletes it in ClearTables.
    tables_->insertTopLevelItem(position, item);
}

int SyncMainDialog::TableCount() const
{
    return tables_->topLevelItemCount();
}

std::string SyncMainDialog::TableText(int index) const
{
    // An index out of range gives null, which reads as an empty text here, as not ticked in
    // TableTicked, and as nothing to do in SetTableTicked.
    const QTreeWidgetItem* item = tables_->topLevelItem(index);
    return item ? FromQt(item->text(0)) : std::string();
}

bool SyncMainDialog::TableTicked(int index) const
{
    const QTreeWidgetItem* item = tables_->topLevelItem(index);
    return item && item->checkState(0) == Qt::Checked;
}

void SyncMainDialog::SetTableTicked(int index, bool ticked)
{
    if (QTreeWidgetItem* item = tables_->topLevelItem(index))
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void SyncMainDialog::FitTableColumn()
{
    tables_->resizeColumnToContents(0);
    // In the run without windows the dialog is never shown, so there is nothing to bring to the
    // front.
    if (isVisible())
        activateWindow();
}

} // namespace SyncTool

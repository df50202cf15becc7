// The sync tool's main dialog: the account of the POI web service, the device family, the POI
// categories and their tables with check boxes, and "Download starten!", which saves the account
// and the selection, downloads the ticked tables in the form of the family and hands them to
// the family's installer.
//
// The client (CSyncClass) lives as long as the dialog: the selection file sync.set is read when
// the dialog is made and written when it is destroyed. The account file account.set is read by
// Initialize and written by every download and every exit ("Beenden", Escape, Enter, the close
// box), which also store the ticks of the shown category first.
//
// While a download or an installation runs every control is disabled. Closing the window then
// ends the download after the request under way, installs nothing, and closes the dialog as
// "Beenden" does once the download has returned.
//
// Controls carry object names after their control numbers ("edit1069", "radio1040",
// "combo1061", "list1064", "button1012", "button2", ...), so tests find them with findChild.
#pragma once

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "synctool/Client/SyncListView.h"

class CSyncClass;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace SyncTool {

namespace MainDialogTexts {
extern const char* const ResetQuestion; // "Möchten Sie wirklich Ihre persönliche POI-Auswahl zurücksetzen? ..."
extern const char* const NothingLoaded; // "Es wurden keine POIs heruntergeladen - Installation wurde abgebrochen."
extern const char* const ChooseDevice;  // "Bitte wählen Sie ein Gerät aus."
} // namespace MainDialogTexts

// Device families by index, as the radio buttons and account.set number them.
enum DeviceIndex {
    kVestrelV5Device = 0,
    kVestrelV6Device = 1,
    kGarminDevice = 2,
    kNavmanDevice = 3,
    kTomTomDevice = 4
};
// The download format of a device index (CSyncClass::kNavman...); 0 for an unknown index.
int DownloadFormatOf(int device);

// Runs the installer of a device family on the downloaded files; names and types are the
// written tables and their type codes (Vestrel families only).
using InstallEntry =
    std::function<void(int device, const std::vector<std::string>& names, const std::vector<std::string>& types)>;
// The installers of this build.
void InstallDownloaded(int device, const std::vector<std::string>& names, const std::vector<std::string>& types);

class SyncMainDialog : public QDialog, public CategoryListView, public TableListView {
    Q_OBJECT
public:
    // Without a client, one on the tool's settings. The client's LoadSelection runs here.
    explicit SyncMainDialog(std::unique_ptr<CSyncClass> client = nullptr, QWidget* parent = nullptr);
    // The client's SaveSelection runs here.
    ~SyncMainDialog() override;

    // The start of the dialog: connect notice, account, login, categories, the first table list.
    // afterAccount (when given) runs once the saved account is in the controls, before the
    // login: a run without windows puts its own account there.
    void Initialize(const std::function<void()>& afterAccount = {});

    // Puts an account into the controls as the user would type it: the user name and the
    // password when given, the device family when it is 0..4.
    void SetAccount(const std::string* user, const std::string* password, int device);
    // The selection becomes exactly these tables (category, table), each ticked in the list of
    // its category as the user would tick it. False, with the first one the service does not
    // offer (category or table, as "category/table"), when one is missing; the selection then
    // stays as it was.
    bool TickOnly(const std::vector<std::pair<std::string, std::string>>& tables, std::string& missing);

    void OnDownload();
    void OnCategoryChanged();
    void OnSelectAll();
    void OnDeselectAll();
    void OnResetSelection();
    // "Beenden" (also Escape, Enter and the close box): ticks and account saved, dialog closed.
    void OnCancel();
    // The hidden button 1013: the controls read into the members, nothing else.
    void OnUninstallButton();

    void SetInstallEntry(InstallEntry entry) { install_ = std::move(entry); }

    CSyncClass& Client() { return *client_; }
    int Device() const { return device_; }
    const std::string& CurrentCategory() const { return currentCategory_; }
    bool Busy() const { return busy_; }
    // What the last download returned (-1 before any).
    int LastDownloadResult() const { return lastResult_; }
    bool Installed() const { return installed_; }
    // The ticked tables the last download refused or did not download (the installation went on
    // without them and was told as a failure).
    const std::vector<std::string>& LeftOutTables() const { return leftOut_; }

    // Where account.set lies.
    std::string AccountPath() const;
    // Reads the controls and writes account.set; user, password (at most 1024 characters each)
    // and the device index go to the caller.
    void SaveAccount(std::string& user, std::string& password, int& device);
    void LoadAccount();

    // CategoryListView over the combo box.
    void SetCategoryRedraw(bool on) override;
    void ClearCategories() override;
    void AddCategory(const std::string& text) override;
    void SelectCategory(int index) override;
    std::string CategoryText(int index) const override;
    // TableListView over the list.
    void SetTableRedraw(bool on) override;
    void ClearTables() override;
    void ResetImages() override;
    int AddImage(const TableIcon& icon) override;
    void InsertTable(int position, const std::string& text, int image, bool ticked) override;
    int TableCount() const override;
    std::string TableText(int index) const override;
    bool TableTicked(int index) const override;
    void SetTableTicked(int index, bool ticked) override;
    void FitTableColumn() override;

    // The dialog's background colour below the header.
    static QColor BackgroundColour() { return QColor(200, 213, 223); }

protected:
    void accept() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    void ReadControls();
    void SetControlsEnabled(bool on);
    // The controls read, the ticks of the shown category stored and account.set written.
    void StoreTicksAndAccount(std::string& user, std::string& password, int& device);
    // A close asked for while busy; true when it was taken over.
    bool DeferCloseWhileBusy();

    QComboBox* categories_ = nullptr;
    QTreeWidget* tables_ = nullptr;
    QPushButton* download_ = nullptr;
    int device_ = 0;
    QIcon icon_;
    QFont boldFont_;
    std::string currentCategory_;
    std::unique_ptr<CSyncClass> client_;

    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QButtonGroup* devices_ = nullptr;
    std::vector<QWidget*> inputs_;
    std::vector<QIcon> images_;
    std::string userText_, passwordText_;
    InstallEntry install_;
    bool busy_ = false;
    bool closeAsked_ = false;
    bool closing_ = false;
    bool installed_ = false;
    std::vector<std::string> leftOut_;
    int lastResult_ = -1;
};

} // namespace SyncTool

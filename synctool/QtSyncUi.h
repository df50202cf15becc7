// The sync tool's dialogs and windows on Qt Widgets, and `QtSyncUi`, the `SyncUi` they serve.
//
// Each dialog's controls carry object names after their control numbers ("text1014",
// "progress1013", "combo1021", ...), so tests find them with findChild. The modal dialogs run
// their own event loop (exec); the progress and wait windows are modeless and repaint at once
// when changed, because the operations that show them pump events only between steps.
#pragma once

#include "synctool/SyncUi.h"

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QImage;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;

namespace SyncTool {

class DibBitmap;

QString ToQt(const std::string& utf8);
std::string FromQt(const QString& text);

// The loaded bitmap as an image for the widgets (a null image when nothing is loaded).
QImage DibToImage(const DibBitmap& bitmap);

// "Bitte beachten!" notice shown before an installation; "Fortfahren" closes it.
class ConnectDeviceNotice : public QDialog {
    Q_OBJECT
public:
    explicit ConnectDeviceNotice(QWidget* parent = nullptr);
};

// Three buttons; the caller's result becomes 1 "Durchsuchen...", 2 "Abbrechen" (and Escape),
// 3 "Wiederholen".
class DeviceNotFoundDialog : public QDialog {
    Q_OBJECT
public:
    DeviceNotFoundDialog(int* result, QWidget* parent = nullptr);
    void reject() override;

private:
    int* result_;
};

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent = nullptr);
    void setRange(int range);
    void setPos(int pos);
    void setText(const QString& text);
    QProgressBar* bar() const { return bar_; }
    QLabel* label() const { return text_; }

private:
    QProgressBar* bar_;
    QLabel* text_;
};

class WaitDialog : public QDialog {
    Q_OBJECT
public:
    explicit WaitDialog(const QString& text, QWidget* parent = nullptr);
    QLabel* label() const { return text_; }

private:
    QLabel* text_;
};

// "Ja" accepts, "Nein" rejects.
class YesNoDialog : public QDialog {
    Q_OBJECT
public:
    YesNoDialog(bool uninstall, const std::string& text, QWidget* parent = nullptr);
};

// Modal notice, "OK" closes.
class NoticeDialog : public QDialog {
    Q_OBJECT
public:
    explicit NoticeDialog(const std::string& text, QWidget* parent = nullptr);
};

// OK writes the selected name to the caller's result; an empty choice shows the notice
// "Bitte wählen Sie eine Karte aus." and keeps the dialog open. Cancel empties the result.
class MapChoiceDialog : public QDialog {
    Q_OBJECT
public:
    MapChoiceDialog(const std::vector<std::string>* names, std::string* result, QWidget* parent = nullptr);
    void accept() override;
    void reject() override;

private:
    const std::vector<std::string>* names_;
    std::string* result_;
    QComboBox* combo_;
};

// Notice whose button opens a link each time it is pressed; "Fertig" closes.
class LinkNoticeDialog : public QDialog {
    Q_OBJECT
public:
    LinkNoticeDialog(const std::string& text, const std::string& buttonCaption, const std::string& link,
                     QWidget* parent = nullptr);
    int linkOpenCount() const { return opened_; }

private:
    std::string link_;
    int opened_ = 0;
};

// Resizable help window ("Tarvix Hilfe", at least 600 by 400) with an HTML view and
// a "Schliessen" button below it.
class HelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit HelpDialog(const std::string& url, QWidget* parent = nullptr);
    QTextBrowser* view() const { return view_; }
    QPushButton* closeButton() const { return close_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLayout();
    QTextBrowser* view_;
    QPushButton* close_;
};

// How a link is opened (the desktop's handler); tests replace it.
using LinkOpener = void (*)(const std::string& link);
void SetLinkOpener(LinkOpener opener);

class QtSyncUi : public SyncUi {
public:
    explicit QtSyncUi(QWidget* parent = nullptr);
    ~QtSyncUi() override;

    void ShowNotice(const std::string& text) override;
    void ShowMessageBox(const std::string& text) override;
    void ShowLinkNotice(const std::string& text, const std::string& buttonCaption, const std::string& link) override;
    void ShowConnectNotice() override;
    bool AskYesNo(bool uninstall, const std::string& text) override;
    DeviceNotFound AskDeviceNotFound() override;
    std::string ChooseMap(const std::vector<std::string>& names) override;
    std::string BrowseForFolder(const std::string& prompt) override;
    void ShowHelp(const std::string& url) override;
    void ProgressOpen(int range) override;
    void ProgressSetPos(int pos) override;
    void ProgressSetText(const std::string& text) override;
    void ProgressClose() override;
    void WaitOpen(const std::string& text) override;
    void WaitClose() override;
    void PumpEvents() override;

    // The open windows (nullptr when closed), for tests.
    ProgressDialog* progressDialog() const { return progress_.get(); }
    WaitDialog* waitDialog() const { return wait_.get(); }

    // Folder dialog settings: the folder it opens in and its window title.
    void setInitialFolder(const std::string& folder) { initialFolder_ = folder; }
    void setBrowseTitle(const std::string& title) { browseTitle_ = title; }

private:
    QWidget* parent_;
    std::unique_ptr<ProgressDialog> progress_;
    std::unique_ptr<WaitDialog> wait_;
    std::string initialFolder_;
    std::string browseTitle_;
};

} // namespace SyncTool

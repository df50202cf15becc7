// The modal "Conversion Settings" dialog: input CSV file and output QVF file on the one tab
// "File selection", with a hidden general page that carries the run switches, the cluster DB
// file name and the log settings. OK checks that the input file can be opened and writes the
// values into the AppConfig; the input file is also kept as the export configuration's
// Directory, so the next start shows it again.
//
// File dialogs and message boxes go through two replaceable functions, so tests can answer them.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace gui {

class AppConfig;

class ConfigDialog : public QDialog {
    Q_OBJECT
public:
    // One file dialog: its title, default suffix, default name, filter and whether it saves.
    struct FileRequest {
        QString title;
        QString defaultSuffix;
        QString defaultName;
        QString filter;
        bool save = false;
        bool mustExist = false;
    };
    // Answers the chosen path, or an empty text for Cancel.
    using FileChooser = std::function<QString(QWidget* parent, const FileRequest&)>;
    // Shows a message box (caption, text).
    using MessageShower = std::function<void(QWidget* parent, const QString& caption, const QString& text)>;

    explicit ConfigDialog(QWidget* parent = nullptr);
    ~ConfigDialog() override;

    void SetAppConfig(AppConfig* config) { m_config = config; }
    // The log settings of the hidden general page (check box "Log in File", edit of "Logging").
    void SetLogInFile(bool on);
    bool GetLogInFile() const;
    void SetLogFileName(const QString& name);
    QString GetLogFileName() const;

    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    void SetMessageShower(MessageShower shower) { m_shower = std::move(shower); }

    void LoadFromConfig();
    void StoreToConfig();

    // The controls, for the window tests.
    QLineEdit* InputEdit() const { return m_input; }
    QLineEdit* OutputEdit() const { return m_output; }
    QPushButton* InputButton() const { return m_inputButton; }
    QPushButton* OutputButton() const { return m_outputButton; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QTabWidget* Tabs() const { return m_tabs; }
    QWidget* GeneralPage() const { return m_generalPage; }
    QWidget* FilePage() const { return m_filePage; }

public slots:
    void OnChooseInput();
    void OnChooseOutput();
    void OnChooseClusterDb();
    void OnChooseLogFile();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildGeneralPage();
    void BuildFilePage();

    AppConfig* m_config = nullptr;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_generalPage = nullptr;
    QWidget* m_filePage = nullptr;
    // General page.
    QCheckBox* m_createClusterDb = nullptr;
    QCheckBox* m_createServerSql = nullptr;
    QCheckBox* m_exportQvf = nullptr;
    QCheckBox* m_logInFile = nullptr;
    QCheckBox* m_sendEmail = nullptr;
    QCheckBox* m_createPhonemXml = nullptr;
    QLineEdit* m_clusterDb = nullptr;
    QLineEdit* m_logFile = nullptr;
    // File page.
    QLineEdit* m_output = nullptr;
    QLineEdit* m_input = nullptr;
    QPushButton* m_outputButton = nullptr;
    QPushButton* m_inputButton = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    FileChooser m_chooser;
    MessageShower m_shower;
};

} // namespace gui

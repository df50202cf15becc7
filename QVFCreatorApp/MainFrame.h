// The main window of the GUI compiler ("CSV2QVF"): the log view, the File and Help menus and
// the status bar. Menu items are enabled only by the program: New and Save start greyed, Save is
// enabled and Start Conversion greyed once a conversion started from the window. The status bar
// says "Converting ..." during a run and then whether the conversion worked.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;

namespace gui {

class ConfigDialog;
class QVFCreatorAppDoc;
class QVFCreatorAppView;

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "CSV2QVF";

    explicit MainFrame(QVFCreatorAppDoc& document, QWidget* parent = nullptr);
    ~MainFrame() override;

    QVFCreatorAppView* View() const { return m_view; }
    QAction* NewAction() const { return m_new; }
    QAction* SaveAction() const { return m_save; }
    QAction* StartAction() const { return m_start; }
    QAction* OpenAction() const { return m_open; }
    QAction* AboutAction() const { return m_about; }

    ConfigDialog* Dialog() const { return m_dialog; }

    // Copies the log file of the document to the target; false when one of them cannot be opened
    // or the target is the log itself (or a link to it).
    bool SaveLogCopy(const QString& target) const;
    // Loads the XML configuration file over the built-in defaults and, when it could be read,
    // posts Start Conversion (the settings dialog follows with the loaded values). Refused
    // (false, nothing changed) while a conversion runs: its worker reads the configuration.
    bool OpenDocument(const QString& path);

public slots:
    void OnStartConversion();
    void OnSaveLogFile();
    void OnAppAbout();
    void OnOpenDocument();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    // The status line tells how the run ended: "Ready" alone would pass a failed run for done.
    void OnRunFinished(bool succeeded);
    void OnAssertion(const QString& text);

private:
    void CreateMenus();
    void CreateStatusBar();

    QVFCreatorAppDoc& m_document;
    QVFCreatorAppView* m_view = nullptr;
    ConfigDialog* m_dialog = nullptr;
    QAction* m_new = nullptr;
    QAction* m_save = nullptr;
    QAction* m_start = nullptr;
    QAction* m_exit = nullptr;
    QAction* m_open = nullptr;
    QAction* m_about = nullptr;
    // From a start in the window until its end has reached the window's thread.
    bool m_runActive = false;
    // The assertion box on the screen (null once closed) and the reports counted in it.
    QPointer<QMessageBox> m_assertionBox;
    int m_moreAssertions = 0;
};

} // namespace gui

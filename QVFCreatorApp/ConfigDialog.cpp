/*
 * Runs the settings dialog between the user and an AppConfig that the caller sets beforehand and
 * that is not owned here. Showing the dialog fills the controls from the configuration, the browse
 * buttons change only the controls, and OK writes them back once the input file has proved
 * readable. Cancel therefore leaves the configuration as it was. The log settings take no part in
 * this exchange: the caller sets and reads them through their own accessors. File dialogs and
 * messages go through m_chooser and m_shower, which start out as the real Qt dialogs.
 */
#include "QVFCreatorApp/ConfigDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Platform/Platform.h"
#include "QVFCreatorApp/Configuration/AppConfig.h"
#include "Tailor/AssertionHandler.h"

namespace gui {

namespace {

QString FromMr(const MrString& s)
{
    return QString::fromStdString(s.ToUtf8());
}

// The default FileChooser: turns a FileRequest into a modal QFileDialog. Empty request fields
// leave Qt's own defaults in place, and Cancel gives an empty string, which the callers take as
// "change nothing".
QString ChooseWithDialog(QWidget* parent, const ConfigDialog::FileRequest& r)
{
    QFileDialog dialog(parent, r.title);
    dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(r.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!r.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(r.defaultSuffix);
    // The filter text uses Qt's ";;" separator: "CSV-Files (*.csv);;All Files (*.*)" becomes two
    // entries of the filter list.
    if (!r.filter.isEmpty())
        dialog.setNameFilters(r.filter.split(QStringLiteral(";;")));
    if (!r.defaultName.isEmpty())
        dialog.selectFile(r.defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void ShowMessage(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox::critical(parent, caption, text);
}

QPushButton* BrowseButton(QWidget* parent)
{
    auto* b = new QPushButton(QStringLiteral("..."), parent);
    // Push buttons inside a QDialog are auto-default unless told otherwise; without this, Enter
    // could open a file dialog instead of pressing OK.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Both pages are built before the tab widget gets its only tab, the file page. The general page
// stays outside the tabs, yet its controls must exist, because LoadFromConfig and StoreToConfig
// use them without a null check.
ConfigDialog::ConfigDialog(QWidget* parent) : QDialog(parent), m_chooser(ChooseWithDialog), m_shower(ShowMessage)
{
    setWindowTitle(QStringLiteral("Conversion Settings"));
    m_tabs = new QTabWidget(this);
    BuildGeneralPage();
    BuildFilePage();
    m_tabs->addTab(m_filePage, QStringLiteral("File selection"));

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    // OK leads to OnOK rather than straight to accept, so the dialog can stay open when the input
    // file is refused.
    connect(m_ok, &QPushButton::clicked, this, &ConfigDialog::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
}

ConfigDialog::~ConfigDialog() = default;

void ConfigDialog::BuildGeneralPage()
{
    // Never shown: it carries the run switches and the log settings.
    m_generalPage = new QWidget(this);
    // The page is a child of the dialog but sits in no layout; without the explicit hide it would
    // appear on top of the other controls when the dialog is shown.
    m_generalPage->hide();
    auto* layout = new QVBoxLayout(m_generalPage);

    auto* location = new QGroupBox(QStringLiteral("Cluster Database Location"), m_generalPage);
    auto* locationRow = new QHBoxLayout(location);
    m_clusterDb = new QLineEdit(location);
    auto* clusterButton = BrowseButton(location);
    connect(clusterButton, &QPushButton::clicked, this, &ConfigDialog::OnChooseClusterDb);
    locationRow->addWidget(m_clusterDb);
    locationRow->addWidget(clusterButton);
    layout->addWidget(location);

    auto* actions = new QGroupBox(QStringLiteral("Actions"), m_generalPage);
    auto* actionsLayout = new QVBoxLayout(actions);
    m_createClusterDb = new QCheckBox(QStringLiteral("Create Cluster Database"), actions);
    m_createServerSql = new QCheckBox(QStringLiteral("Create TMC Server SQL"), actions);
    m_exportQvf = new QCheckBox(QStringLiteral("Export to QVF"), actions);
    m_sendEmail = new QCheckBox(QStringLiteral("Send Email on Event"), actions);
    m_createPhonemXml = new QCheckBox(QStringLiteral("Create Phonem XML"), actions);
    for (QCheckBox* box : {m_createClusterDb, m_createServerSql, m_exportQvf, m_sendEmail, m_createPhonemXml})
        actionsLayout->addWidget(box);
    layout->addWidget(actions);

    auto* logging = new QGroupBox(QStringLiteral("Logging"), m_generalPage);
    auto* loggingRow = new QHBoxLayout(logging);
    m_logInFile = new QCheckBox(QStringLiteral("Log in File"), logging);
    m_logFile = new QLineEdit(logging);
    auto* logButton = BrowseButton(logging);
    connect(logButton, &QPushButton::clicked, this, &ConfigDialog::OnChooseLogFile);
    loggingRow->addWidget(m_logInFile);
    loggingRow->addWidget(m_logFile);
    loggingRow->addWidget(logButton);
    layout->addWidget(logging);
}

// Lays out one row per file: label, edit and browse button, with the output file above the input
// file. The parents given here own the widgets, so the member pointers are never deleted by hand.
void ConfigDialog::BuildFilePage()
{
    m_filePage = new QWidget(this);
    auto* layout = new QVBoxLayout(m_filePage);
    auto* group = new QGroupBox(QStringLiteral("Please select input and output file"), m_filePage);
    auto* grid = new QGridLayout(group);
    m_output = new QLineEdit(group);
    m_input = new QLineEdit(group);
    m_outputButton = BrowseButton(group);
    m_inputButton = BrowseButton(group);
    grid->addWidget(new QLabel(QStringLiteral("Output file (.qvf)"), group), 0, 0);
    grid->addWidget(m_output, 0, 1);
    grid->addWidget(m_outputButton, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Input file (.csv)"), group), 1, 0);
    grid->addWidget(m_input, 1, 1);
    grid->addWidget(m_inputButton, 1, 2);
    layout->addWidget(group);
    connect(m_outputButton, &QPushButton::clicked, this, &ConfigDialog::OnChooseOutput);
    connect(m_inputButton, &QPushButton::clicked, this, &ConfigDialog::OnChooseInput);
}

// Refills the controls before the base class handles the event, so edits left over from a
// cancelled session are replaced by the configuration's values. The configuration has to be set
// before the dialog is shown.
void ConfigDialog::showEvent(QShowEvent* event)
{
    m_tabs->setCurrentWidget(m_filePage);
    LoadFromConfig();
    QDialog::showEvent(event);
}

// The log switch and log file name live only in these controls; neither LoadFromConfig nor
// StoreToConfig touches them, so they survive a reload.
void ConfigDialog::SetLogInFile(bool on)
{
    m_logInFile->setChecked(on);
}
bool ConfigDialog::GetLogInFile() const
{
    return m_logInFile->isChecked();
}
void ConfigDialog::SetLogFileName(const QString& name)
{
    m_logFile->setText(name);
}
QString ConfigDialog::GetLogFileName() const
{
    return m_logFile->text();
}

// Copies the configuration into the controls of both pages. Without a configuration it reports an
// assertion and leaves the controls unchanged.
void ConfigDialog::LoadFromConfig()
{
    if (m_config == nullptr) {
        AssertionFailed("ConfigDialog", 164);
        return;
    }
    m_clusterDb->setText(FromMr(m_config->m_clusterDbFileName));
    m_createClusterDb->setChecked(m_config->m_createClusterDB);
    m_exportQvf->setChecked(m_config->m_exportQVF);
    m_createServerSql->setChecked(m_config->m_createServerSQL);
    // The e-mail switch is not a member of the configuration object; it is read through a function
    // of its own, and StoreToConfig writes it back the same way.
    m_sendEmail->setChecked(GetSendEmailOnEvent());
    m_createPhonemXml->setChecked(m_config->m_createPhonemXML);
    m_output->setText(FromMr(m_config->m_exportConfig.m_outputFile));
    // The input path comes from the export configuration's m_directory, not from m_csvFileName, so
    // StoreToConfig must keep m_directory filled for the path to show up again.
    m_input->setText(FromMr(m_config->m_exportConfig.m_directory));
}

// The counterpart of LoadFromConfig: a switch added to one needs its line in the other, or the
// user's choice is lost at the next show. Text goes back as UTF-8 into wide MrStrings.
void ConfigDialog::StoreToConfig()
{
    if (m_config == nullptr) {
        AssertionFailed("ConfigDialog", 268);
        return;
    }
    m_config->m_clusterDbFileName = MrString::FromUtf8(m_clusterDb->text().toStdString(), MrString::Wide);
    m_config->m_createClusterDB = m_createClusterDb->isChecked();
    m_config->m_exportQVF = m_exportQvf->isChecked();
    m_config->m_createServerSQL = m_createServerSql->isChecked();
    SetSendEmailOnEvent(m_sendEmail->isChecked());
    m_config->m_createPhonemXML = m_createPhonemXml->isChecked();
    // The input path is stored twice, here and in m_directory below; both must change together.
    m_config->m_csvFileName = MrString::FromUtf8(m_input->text().toStdString(), MrString::Wide);
    m_config->m_exportConfig.m_outputFile = MrString::FromUtf8(m_output->text().toStdString(), MrString::Wide);
    m_config->m_exportConfig.m_directory = MrString::FromUtf8(m_input->text().toStdString(), MrString::Wide);
}

// Asks again until a .csv file is chosen or the user cancels. The path goes into the edit before
// its suffix is checked, so after a refused choice followed by Cancel the refused path is what
// remains.
void ConfigDialog::OnChooseInput()
{
    FileRequest r;
    r.title = QStringLiteral("Choose CSV file");
    r.defaultSuffix = QStringLiteral("csv");
    r.filter = QStringLiteral("CSV-Files (*.csv);;All Files (*.*)");
    r.mustExist = true;
    for (;;) {
        const QString chosen = m_chooser(this, r);
        if (chosen.isEmpty())
            return; // Cancel: the last chosen path stays
        m_input->setText(chosen);
        // suffix() is the text after the last dot, and the comparison respects case:
        // "pois.old.csv" passes, while "pois.txt" and "pois.CSV" bring the message and another
        // round.
        if (QFileInfo(chosen).suffix() == QLatin1String("csv"))
            return;
        m_shower(this, QStringLiteral("File selection error"),
                 QStringLiteral("Please select a file with a \".csv\" extension!"));
    }
}

// Asks once and does not check the suffix. The dialog proposes a fixed name, not the current text
// of the edit, and the file need not exist.
void ConfigDialog::OnChooseOutput()
{
    FileRequest r;
    r.title = QStringLiteral("Choose QVF file");
    r.defaultSuffix = QStringLiteral("qvf");
    r.defaultName = QStringLiteral("currentPois.qvf");
    r.filter = QStringLiteral("Textfiles (*.qvf)");
    r.save = true;
    const QString chosen = m_chooser(this, r);
    if (!chosen.isEmpty())
        m_output->setText(chosen);
}

void ConfigDialog::OnChooseClusterDb()
{
    FileRequest r;
    r.title = QStringLiteral("Choose Cluster Database");
    r.defaultName = m_clusterDb->text();
    // The hidden "Create Cluster Database" switch picks the kind of dialog: save when the run is
    // to make the database, open when it uses one. mustExist stays false, so either kind accepts a
    // new name.
    r.save = m_createClusterDb->isChecked();
    const QString chosen = m_chooser(this, r);
    if (!chosen.isEmpty())
        m_clusterDb->setText(chosen);
}

void ConfigDialog::OnChooseLogFile()
{
    FileRequest r;
    r.title = QStringLiteral("Choose log file");
    r.defaultName = m_logFile->text();
    r.save = true;
    const QString chosen = m_chooser(this, r);
    if (!chosen.isEmpty())
        m_logFile->setText(chosen);
}

// Checks, stores and closes, in that order: the configuration is already up to date when accept()
// ends the dialog. On a refusal nothing is stored and the dialog stays open for a correction. Only
// the input file is tested, not the output file.
void ConfigDialog::OnOK()
{
    // Opening the file is the real test, since a file may exist and still be unreadable. The path
    // passes through NativePath for the test only; the configuration gets the text as typed.
    QFile input(QString::fromStdString(Platform::NativePath(m_input->text().toStdString())));
    if (m_input->text().isEmpty() || !input.open(QIODevice::ReadOnly)) {
        // The message names no file: the line after it does, when one was given.
        QString text = QStringLiteral("File could not be opened");
        if (!m_input->text().isEmpty())
            text += QStringLiteral("\n") + m_input->text();
        m_shower(this, QStringLiteral("File could not be opened"), text);
        return;
    }
    // The file was opened only as a test; nothing is read from it here.
    input.close();
    StoreToConfig();
    accept();
}

} // namespace gui

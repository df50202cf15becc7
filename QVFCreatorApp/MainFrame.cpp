#include "QVFCreatorApp/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include "Platform/Platform.h"
#include "Platform/TargetPath.h"
#include "QVFCreatorApp/ConfigDialog.h"
#include "QVFCreatorApp/Platform/PlatformInfo.h"
#include "QVFCreatorApp/QVFCreatorAppDoc.h"
#include "QVFCreatorApp/QVFCreatorAppView.h"

namespace gui {

MainFrame::MainFrame(QVFCreatorAppDoc& document, QWidget* parent) : QMainWindow(parent), m_document(document)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    m_view = new QVFCreatorAppView(document, this);
    setCentralWidget(m_view);
    m_dialog = new ConfigDialog(this);
    connect(m_view, &QVFCreatorAppView::runFinished, this, &MainFrame::OnRunFinished);
    connect(m_view, &QVFCreatorAppView::assertionReported, this, &MainFrame::OnAssertion);
    CreateMenus();
    CreateStatusBar();
    resize(720, 480);
    connect(m_view, &QVFCreatorAppView::closeRequested, this, [this] {
        close();
        QCoreApplication::quit();
    });
}

MainFrame::~MainFrame() = default;

void MainFrame::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    m_new = file->addAction(QStringLiteral("&New"));
    m_new->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    m_new->setEnabled(false); // does nothing
    m_save = file->addAction(QStringLiteral("&Save"));
    m_save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    m_save->setEnabled(false);
    connect(m_save, &QAction::triggered, this, &MainFrame::OnSaveLogFile);
    file->addSeparator();
    m_start = file->addAction(QStringLiteral("Start Conversion"));
    connect(m_start, &QAction::triggered, this, &MainFrame::OnStartConversion);
    file->addSeparator();
    m_exit = file->addAction(QStringLiteral("E&xit"));
    connect(m_exit, &QAction::triggered, this, &QWidget::close);
    // File Open has no menu item: Ctrl+O loads an XML configuration file.
    m_open = new QAction(QStringLiteral("Open"), this);
    m_open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    addAction(m_open);
    connect(m_open, &QAction::triggered, this, &MainFrame::OnOpenDocument);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    m_about = help->addAction(QStringLiteral("&About CSV2QVF..."));
    connect(m_about, &QAction::triggered, this, &MainFrame::OnAppAbout);
}

void MainFrame::CreateStatusBar()
{
    statusBar()->showMessage(QStringLiteral("Ready"));
    for (const char* indicator : {"CAP", "NUM", "SCRL"})
        statusBar()->addPermanentWidget(new QLabel(QString::fromLatin1(indicator), this));
}

void MainFrame::OnStartConversion()
{
    // One conversion at a time, also when the command comes by another route (Ctrl+O).
    if (m_view->IsRunning())
        return;
    m_dialog->SetAppConfig(&m_document.m_appConfig);
    m_dialog->SetLogInFile(true);
    m_dialog->SetLogFileName(QString::fromStdString((GetModuleDirectory() + MrString("log.txt")).ToUtf8()));
    if (m_dialog->exec() != QDialog::Accepted)
        return;
    m_document.m_logInFile = m_dialog->GetLogInFile();
    m_document.m_logFileName = MrString::FromUtf8(m_dialog->GetLogFileName().toStdString(), MrString::Wide);
    m_document.SaveSettings();
    if (!m_view->StartRun())
        return;
    // The run's worker reads the configuration until the end: no file may be loaded over it.
    m_runActive = true;
    m_open->setEnabled(false);
    statusBar()->showMessage(QStringLiteral("Converting ") +
                             QString::fromStdString(m_document.m_appConfig.m_csvFileName.ToUtf8()) +
                             QStringLiteral(" ..."));
    m_save->setEnabled(true);
    m_start->setEnabled(false);
}

void MainFrame::OnAssertion(const QString& text)
{
    // A box that does not stop the run; a hidden command-line run has the report in its log.
    if (!isVisible())
        return;
    // One box at a time: the reports that come while it is open (a POI file with a thousand
    // unknown countries gives a thousand) are counted in it, each is in the log.
    if (m_assertionBox) {
        ++m_moreAssertions;
        m_assertionBox->setInformativeText(QString::number(m_moreAssertions) +
                                           QStringLiteral(" more assertion reports since this one (see the log)"));
        return;
    }
    m_moreAssertions = 0;
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(kTitle), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    m_assertionBox = box;
    box->show();
}

void MainFrame::OnRunFinished(bool succeeded)
{
    // Greyed only while the run lasts.
    m_start->setEnabled(true);
    m_open->setEnabled(true);
    m_runActive = false;
    const QString map = QString::fromStdString(m_document.m_appConfig.m_exportConfig.m_outputFile.ToUtf8());
    // A failed run may still have written a map (a POI file read only in part): not named as done.
    statusBar()->showMessage(succeeded ? QStringLiteral("Conversion finished: ") + map + QStringLiteral(" written")
                                       : QStringLiteral("Conversion failed (see the log): ") + map);
}

bool MainFrame::OpenDocument(const QString& path)
{
    if (m_runActive || m_view->IsRunning())
        return false;
    AppConfig& config = m_document.m_appConfig;
    config.SetDefaults();
    if (!config.LoadFromXml(MrString::FromUtf8(path.toStdString(), MrString::Wide), m_document.m_logInFile,
                            m_document.m_logFileName))
        return false;
    QMetaObject::invokeMethod(this, &MainFrame::OnStartConversion, Qt::QueuedConnection);
    return true;
}

void MainFrame::OnOpenDocument()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(),
                                                      QStringLiteral("XML files (*.xml);;All Files (*)"));
    if (!path.isEmpty())
        OpenDocument(path);
}

bool MainFrame::SaveLogCopy(const QString& target) const
{
    const std::string log = Platform::NativePath(m_document.m_logFileName.ToUtf8());
    QFile source(QString::fromStdString(log));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // A copy onto the log itself (or a link to it) would empty the log before it is read.
    std::string refusal;
    if (!TargetPath::CheckWritable(target.toStdString(), "log copy", {log}, refusal))
        return false;
    QFile dest(target);
    if (!dest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    char block[4096];
    for (;;) {
        const qint64 n = source.read(block, sizeof block);
        if (n <= 0)
            break;
        if (dest.write(block, n) != n)
            return false;
    }
    return true;
}

void MainFrame::OnSaveLogFile()
{
    QFileDialog dialog(this, QStringLiteral("Save log file"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilter(QStringLiteral("Textfiles (*.txt)"));
    dialog.selectFile(QStringLiteral("currentlog.txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveLogCopy(dialog.selectedFiles().first()); // a file that cannot be opened ends the copy silently
}

void MainFrame::OnAppAbout()
{
    QDialog box(this);
    box.setWindowTitle(QStringLiteral("About CSV2QVF"));
    auto* icon = new QLabel(&box);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    auto* text = new QVBoxLayout;
    text->addWidget(new QLabel(QStringLiteral("CSV2QVF Version 1.0 for QVF 32"), &box));
    text->addWidget(new QLabel(QStringLiteral("Converts a POI CSV file into a QVF map file."), &box));
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addLayout(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* layout = new QVBoxLayout(&box);
    layout->addLayout(row);
    layout->addWidget(buttons);
    box.exec();
}

void MainFrame::closeEvent(QCloseEvent* event)
{
    // The conversion ends first; its worker uses the document.
    m_view->WaitForRun();
    event->accept();
}

} // namespace gui

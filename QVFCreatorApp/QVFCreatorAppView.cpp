/*
 * Shows the log of a conversion and runs the conversion on a worker thread. OnInitialUpdate either
 * loads the saved settings or fills the document from the arguments and calls StartRun, which
 * checks the files, opens the logger and starts the worker. The worker runs the driver and then
 * FinishRun, which closes the logger, clears m_running and emits the end signals. Log lines come
 * in through OnLogLine on the logging thread and reach the text through a queued signal, so the
 * widget is changed on its own thread only.
 */
#include "QVFCreatorApp/QVFCreatorAppView.h"

#include <QFile>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/Platform.h"
#include "Platform/TargetPath.h"
#include "QVFCreatorApp/Configuration/QVFCreator.h"
#include "QVFCreatorApp/ConversionArguments.h"
#include "QVFCreatorApp/Global/GlobalHandler.h"
#include "QVFCreatorApp/Platform/PlatformInfo.h"
#include "QVFCreatorApp/QVFCreatorAppDoc.h"
#include "QVFCreatorApp/TextEncoding.h"
#include "VyCommon/File.h"

namespace gui {

namespace {

// The worker thread of one run.
class WorkerThread : public QThread {
public:
    explicit WorkerThread(std::function<void()> body) : m_body(std::move(body)) {}
    // Replaces QThread's event loop, so the thread ends when the body returns and wait() can rely
    // on that.
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};

// Writes the lines to the log file (created or truncated), each with a line end; nothing when
// the log is, or links to, one of the files the run reads (or would read).
void WriteErrorLog(const std::string& path, const std::vector<std::string>& readFiles, const char* const* lines,
                   int count)
{
    std::string refusal;
    // Must come before fopen, whose "w" mode empties an existing file at once.
    if (!TargetPath::CheckWritable(Platform::NativePath(path), "log file", readFiles, refusal))
        return;
    FILE* f = std::fopen(Platform::NativePath(path).c_str(), "w");
    if (f == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        std::fprintf(f, "%s\n", lines[i]);
    std::fclose(f);
}

// The files a run reads: the POI file and the country table beside the program.
std::vector<std::string> RunInputs(const std::string& input)
{
    return {Platform::NativePath(input),
            Platform::NativePath((GetModuleDirectory() + MrString(GlobalHandler::kFileName)).ToUtf8())};
}

bool CanRead(const std::string& path)
{
    File file(MrString::FromUtf8(path, MrString::Wide), File::kGenericRead, File::kShareRead, File::kOpenExisting,
              File::kAttributeNormal);
    const bool ok = file.Open() == kStreamOk;
    if (ok)
        file.Close();
    return ok;
}

} // namespace

QVFCreatorAppView::QVFCreatorAppView(QVFCreatorAppDoc& document, QWidget* parent)
    : QPlainTextEdit(parent), m_document(document)
{
    // Lines wrap: no horizontal scrolling.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setReadOnly(true);
    QFont font(QStringLiteral("Courier"), 10);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    connect(this, &QVFCreatorAppView::logLineArrived, this, &QVFCreatorAppView::AppendLogLine, Qt::QueuedConnection);
}

QVFCreatorAppView::~QVFCreatorAppView()
{
    // The worker uses the driver, the document and this listener, so it has to end before any of
    // them is let go; the settings are saved last, when no run can change them.
    WaitForRun();
    XLogger::Instance()->DropListener(this);
    m_document.SaveSettings();
}

void QVFCreatorAppView::WaitForRun()
{
    // Returns at once when the thread has already ended; the thread object itself stays until the
    // next StartRun.
    if (m_worker)
        m_worker->wait();
}

int QVFCreatorAppView::LineCount() const
{
    return document()->blockCount();
}

void QVFCreatorAppView::OnInitialUpdate(const MrString& arguments)
{
    const std::string text = arguments.ToUtf8();
    if (text.empty()) {
        AppendLogLine(QStringLiteral("Logging to file: "));
        AppendLogLine(QStringLiteral("log.txt"));
        m_document.LoadSettings();
        return;
    }
    ConversionArguments args;
    std::string errorLog;
    if (!ParseConversionArguments(text, args, errorLog)) {
        m_argumentError = true;
        for (const char* line : kArgumentErrorLines) {
            AppendLogLine(QString::fromLatin1(line));
            std::fprintf(stderr, "%s\n", line);
        }
        if (!errorLog.empty()) {
            // Any other argument may be a file the user meant as an input.
            std::vector<std::string> others;
            // The log name itself is left out, or the check in WriteErrorLog would find the log
            // equal to an input and write nothing.
            for (const std::string& a : SplitArguments(text))
                if (a != errorLog)
                    others.push_back(Platform::NativePath(a));
            WriteErrorLog(errorLog, others, kArgumentErrorLines, 3);
        }
        return;
    }
    if (!CanRead(args.input)) {
        // Nothing could be converted: said in the window, on standard error and in the log.
        m_argumentError = true;
        Refuse("ERROR: Cannot open input file " + args.input + "!", args.log, args.input);
        return;
    }
    // StartRun reads the file names and the log switch from the document, so they are set before
    // it is called.
    m_document.m_logInFile = true;
    m_document.m_logFileName = MrString::FromUtf8(args.log, MrString::Wide);
    AppendLogLine(QStringLiteral("Logging to file: "));
    AppendLogLine(QString::fromStdString(args.log));
    m_document.m_appConfig.m_exportConfig.m_outputFile = MrString::FromUtf8(args.output, MrString::Wide);
    m_document.m_appConfig.m_csvFileName = MrString::FromUtf8(args.input, MrString::Wide);
    m_document.m_autoClose = true;
    if (!StartRun())
        m_argumentError = true;
}

void QVFCreatorAppView::Refuse(const std::string& line, const std::string& logFile, const std::string& input)
{
    AppendLogLine(QString::fromStdString(line));
    std::fprintf(stderr, "%s\n", line.c_str());
    if (!logFile.empty()) {
        const char* lines[1] = {line.c_str()};
        WriteErrorLog(logFile, RunInputs(input), lines, 1);
    }
    // A refused run also replaces the result of an earlier successful one.
    m_lastRunSucceeded.store(false);
}

bool QVFCreatorAppView::CheckRunFiles(const std::string& logFile, std::string& refusal, bool& logUsable) const
{
    const AppConfig& config = m_document.m_appConfig;
    const std::vector<std::string> inputs = RunInputs(config.m_csvFileName.ToUtf8());
    // An empty name means no log and counts as usable. The flag separates a refused log, which
    // must not be written, from a refused target, whose message may still go to the log.
    logUsable =
        logFile.empty() || TargetPath::CheckWritable(Platform::NativePath(logFile), "log file", inputs, refusal);
    if (!logUsable)
        return false;
    const std::string output = config.m_exportConfig.m_outputFile.ToUtf8();
    if (output.empty()) {
        // The map file writer would make a file of no name in the working folder.
        refusal = "ERROR: No map file (.qvf) is given!";
        return false;
    }
    return TargetPath::CheckWritable(Platform::NativePath(output), "target", inputs, refusal);
}

bool QVFCreatorAppView::StartRun()
{
    // FinishRun clears m_running before it emits its signals, so a worker may still be busy when
    // this test passes; hence the wait that follows.
    if (m_running.load())
        return false;
    WaitForRun(); // the worker of the last run has finished its last step
    m_worker.reset();

    // Neither the map nor the log may replace a file the run reads, and a log that was asked for
    // must be writable: otherwise nothing is written.
    const std::string logFile = m_document.m_logInFile ? m_document.m_logFileName.ToUtf8() : std::string();
    std::string refusal;
    bool logUsable = false;
    if (!CheckRunFiles(logFile, refusal, logUsable)) {
        Refuse(refusal, logUsable ? logFile : std::string(), m_document.m_appConfig.m_csvFileName.ToUtf8());
        return false;
    }
    XLogger* log = XLogger::Instance();
    log->SetMasks(0x1FFFFFFF, 0x1FFFFFFF);
    log->SetMasks(0x2FFFFFFF, 0x2FFFFFFF);
    log->SetTimePrefix(true);
    // Cleared so that the message below does not report an error left over from an earlier call.
    errno = 0;
    if (!log->Open(this, logFile.empty() ? nullptr : logFile.c_str())) {
        // Kept before Close, which may change errno.
        const int error = errno;
        log->Close();
        // With an empty log name Refuse does not try the file that has just failed to open.
        Refuse("ERROR: Cannot write the log file " + logFile + " (" + std::strerror(error) + ")!", std::string(),
               std::string());
        return false;
    }

    AppConfig& config = m_document.m_appConfig;
    config.SetDefaults();
    config.m_exportConfig.SetDefaults();
    config.m_clusterDbConfig.SetDefaults();
    config.Print();

    m_driver = std::make_unique<QVFCreator>();
    m_driver->SetAppConfig(&config);
    // Set before the thread starts: a short run could otherwise clear the flag in FinishRun first,
    // and the view would then count as running for good.
    m_running.store(true);
    m_worker = std::make_unique<WorkerThread>([this] { ConversionThread(); });
    // The stack size applies only to a thread that has not started yet.
    m_worker->setStackSize(kWorkerStackSize);
    m_worker->start();
    return true;
}

void QVFCreatorAppView::ConversionThread()
{
    m_driver->Run();
    FinishRun();
}

void QVFCreatorAppView::FinishRun()
{
    // The result is read before the driver is deleted. The logger is closed before m_running is
    // cleared, because from then on a new StartRun may go ahead, and the signals come last so that
    // receivers see the final state.
    const bool succeeded = m_driver->Succeeded();
    m_driver.reset();
    XLogger::Instance()->Close();
    m_document.m_modified = false;
    m_lastRunSucceeded.store(succeeded);
    m_running.store(false);
    emit runFinished(succeeded);
    if (m_document.m_autoClose)
        emit closeRequested();
}

void QVFCreatorAppView::OnLogLine(const char* text)
{
    // Queued: the window's thread adds the line when it gets to it.
    const QString line = DecodeText(text);
    emit logLineArrived(line);
    static const QString kAssertion = QStringLiteral("Assertion failed in '");
    // Recognises a time prefix by its shape: "12:34:56 Assertion failed in '" has colons at 2 and
    // 5 and a space at 8, so the message begins at 9. The length test comes first and keeps the
    // indexing within the line.
    const bool timed =
        line.size() > 9 && line[2] == QLatin1Char(':') && line[5] == QLatin1Char(':') && line[8] == QLatin1Char(' ');
    const QString message = timed ? line.mid(9) : line;
    if (message.startsWith(kAssertion))
        emit assertionReported(message);
}

void QVFCreatorAppView::AppendLogLine(const QString& line)
{
    QTextCursor cursor(document());
    const int count = LineCount();
    if (count > kMaxLines) {
        // Block numbers start at 0: with 1000 lines, block 101 is the first one kept, and removing
        // blocks 0 to 100 leaves 899.
        const QTextBlock keep = document()->findBlockByNumber(count - kKeptLines);
        cursor.setPosition(0);
        cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    // The line break opens a new empty block, where the next line goes; this is why LineCount is
    // one more than the lines shown.
    cursor.insertText(line + QLatin1Char('\n'));
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace gui

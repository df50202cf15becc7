// The view of the GUI compiler: a read-only log window that runs the conversions.
//
// A run (StartRun) opens the logger with this view as its listener and the log file of the
// document, re-applies the built-in defaults, prints the configuration and runs the conversion
// driver on one worker thread with a 10 MiB stack. Log lines of the worker reach the window
// through a queued signal, never by a blocking call under the logger's lock. One run at a
// time: StartRun refuses while a run is active, and the destructor waits for the worker.
//
// The window keeps at most 999 lines: before a line is added to a window of 1000 lines (the
// empty line after the last line break counts), the oldest go so that 899 remain.
//
// Assertion reports of a run reach the view as log lines; it hands them on (assertionReported)
// to the window's thread, which shows them.
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <atomic>
#include <memory>
#include <string>

#include "VyCommon/MrString.h"
#include "VyCommon/XLogger.h"

class QThread;

namespace gui {

class QVFCreator;
class QVFCreatorAppDoc;

class QVFCreatorAppView : public QPlainTextEdit, public XLoggerListener {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 999;
    static constexpr int kKeptLines = 899;
    static constexpr unsigned kWorkerStackSize = 0xA00000;

    explicit QVFCreatorAppView(QVFCreatorAppDoc& document, QWidget* parent = nullptr);
    ~QVFCreatorAppView() override;

    // Reads the argument string: empty, the two start lines and the saved settings; three valid
    // names, a run that closes the program when done; anything else, the three error lines
    // (also written to the named log file, unless it is one of the other names) and
    // ArgumentError() true.
    void OnInitialUpdate(const MrString& arguments);

    // Starts one conversion with the document's settings. False while a run is active, and when
    // no map file is given, the map or the log file is, or links to, a file the run reads, or
    // the log file cannot be written: then the "ERROR:" line is shown, written to standard error and (when the log
    // itself is usable) to the log, and nothing else is written.
    bool StartRun();
    bool IsRunning() const { return m_running.load(); }
    // Waits for the worker of the current run (if any).
    void WaitForRun();
    bool LastRunSucceeded() const { return m_lastRunSucceeded.load(); }
    // The command line started no run: a parameter error, a missing input, or a refused run.
    bool ArgumentError() const { return m_argumentError; }

    // The XLoggerListener side: any thread, inside the logger's lock.
    void OnLogLine(const char* text) override;

    // Number of lines as the edit control counts them (the empty last line included).
    int LineCount() const;
    QVFCreatorAppDoc& Document() { return m_document; }

public slots:
    void AppendLogLine(const QString& line);

signals:
    void logLineArrived(const QString& line);
    // After FinishRun, on the window's thread.
    void runFinished(bool succeeded);
    // A command-line run ended: the program closes.
    void closeRequested();
    // An assertion report of the run (its log line, without the time), for the window's thread.
    void assertionReported(const QString& text);

private:
    // The files of the next run as StartRun checks them; logUsable tells whether the log passed.
    bool CheckRunFiles(const std::string& logFile, std::string& refusal, bool& logUsable) const;
    // A run that cannot start: the line in the window, on standard error and in the log file
    // (none when it is empty or is the input or the country table).
    void Refuse(const std::string& line, const std::string& logFile, const std::string& input);
    void ConversionThread();
    void FinishRun();

    QVFCreatorAppDoc& m_document;
    std::unique_ptr<QVFCreator> m_driver; // between StartRun and FinishRun, used by the worker
    std::unique_ptr<QThread> m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_lastRunSucceeded{false};
    bool m_argumentError = false;
};

} // namespace gui

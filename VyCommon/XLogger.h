// The compiler's process-wide log.
//
// A message id's top four bits select one of 16 categories; the other bits are topic flags.
// Each category has a console mask and a file mask: a message goes to the console side
// (the listener, or standard output) when (id & consoleMask[cat]) != 0 and to the log file when
// (id & fileMask[cat]) != 0. Lines are written exactly as formatted plus a line feed.
//
//     XLogger::Instance()->SetMasks(0x10001000, 0x10001000);
//     XLogger::Instance()->Open(nullptr, nullptr);       // on, stdout only
//     XLogger::Instance()->Log(0x10000080, "ERROR: Cannot create file %s!", name);
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "VyCommon/CriticalSection.h"
#include "VyCommon/StopWatch.h"

// Message ids of category 1 (one topic bit each) and the two of category 2.
enum : uint32_t {
    XLOG_PROGRESS = 0x10000001u,
    XLOG_DETAIL = 0x10000002u,
    XLOG_ADDRESS_EXPORT = 0x10000004u,
    XLOG_DATABASE = 0x10000008u,
    XLOG_ROUTING_WARNING = 0x10000010u,
    XLOG_WATER_TYPE = 0x10000040u,
    XLOG_ERROR = 0x10000080u,
    XLOG_NAME_WARNING = 0x10000100u,
    XLOG_MAP_STATISTICS = 0x10000200u,
    XLOG_INPUT_FILES = 0x10000400u,
    XLOG_FEATURE_CONFIG = 0x10000800u,
    XLOG_USER = 0x10001000u,
    XLOG_GUIDANCE_REMOVED = 0x20000004u,
    XLOG_GUIDANCE_ERROR = 0x20000008u,
};

// Receives the console lines instead of standard output (the GUI's log window).
class XLoggerListener {
public:
    virtual ~XLoggerListener() = default;
    // Called inside the logger's lock; must not log itself.
    virtual void OnLogLine(const char* text) = 0;
};

// While one lives, the lines its thread logs are kept in it instead of being written; the
// owner hands them on with TakeLines and has them written, in that order, with
// XLogger::Replay. Work spread over several threads so keeps the log in a fixed order.
class XLogCapture {
public:
    using Lines = std::vector<std::pair<uint32_t, std::string>>;
    XLogCapture();
    ~XLogCapture();
    XLogCapture(const XLogCapture&) = delete;
    XLogCapture& operator=(const XLogCapture&) = delete;
    void Add(uint32_t id, const char* text) { m_lines.emplace_back(id, text); }
    Lines TakeLines() { return std::move(m_lines); }

private:
    Lines m_lines;
    XLogCapture* m_outer;
};

class XLogger {
public:
    static constexpr int kMaxMessage = 4086; // characters kept of one message
    static constexpr int kBufferSize = 4096;

    static XLogger* Instance();

    void Log(uint32_t id, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogV(uint32_t id, const char* format, va_list args);
    // Logs the line that names the file (or store) of a message that names none, right after
    // that message and under its id; when that message is the kept first error, this line is kept
    // as its detail (FirstErrorDetail). Captured on a worker thread it is an ordinary line.
    void LogDetail(uint32_t id, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Logs captured lines as they were given.
    void Replay(const XLogCapture::Lines& lines);

    // Each selector: top four bits = category, low 28 bits = that category's mask.
    void SetMasks(uint32_t consoleSelector, uint32_t fileSelector);

    // Sets the listener (may be null), opens the log file for writing when a name is given
    // (UTF-8; backslashes converted), switches logging on and restarts the stop watch.
    // Returns false when a named file could not be opened (logging is switched on anyway).
    bool Open(XLoggerListener* listener, const char* logFileName);
    // Closes the log file (if any) and switches logging off.
    void Close();
    // Forgets the listener when it is this one (a window that goes away).
    void DropListener(const XLoggerListener* listener);

    bool IsEnabled() const { return m_enabled; }
    uint32_t GetConsoleMask(unsigned category) const { return m_consoleMask[category & 15]; }
    uint32_t GetFileMask(unsigned category) const { return m_fileMask[category & 15]; }
    // Puts the logger back to its start state (masks 0, off, no file, no listener). For tests.
    void Reset();
    // Error memory: while on, the first line whose text begins with "ERROR" (any case) or
    // "GigaBase error" is kept, whether or not the masks let it through, so that a front end
    // can show the cause of a failure it only reports in general terms. Switching it on or off
    // forgets the kept line.
    void RememberFirstError(bool on);
    // The kept line and whether it already went to the console side; false when there is none.
    bool FirstError(std::string& line, bool& shown) const;
    // The LogDetail line logged right after the kept one under its id; false when there is none.
    bool FirstErrorDetail(std::string& line) const;
    // The last error line of the same kind after the kept first one that did not go to the
    // console side and is not the first one's text again: a run that went on after an error
    // that did not stop it fails at a later one, which the first alone would hide. False when
    // there is none.
    bool LastHiddenError(std::string& line) const;
    static bool IsErrorFormat(const char* format);
    // While on, every line (to the listener, standard output and the file) begins with the time
    // since Open as "HH:MM:SS " (hours not wrapped). Off by default; the GUI compiler sets it.
    void SetTimePrefix(bool on);
    // Elapsed milliseconds since logging was switched on.
    uint32_t ElapsedMs() const { return m_stopWatch.Elapsed(); }

    virtual ~XLogger();

private:
    XLogger();
    XLogger(const XLogger&) = delete;
    XLogger& operator=(const XLogger&) = delete;
    // Keeps the first error line (the lock held); the next line may become its detail.
    void KeepFirstError(uint32_t id, const char* text, bool shown);
    // The first error line as above, a later hidden one as the last hidden error.
    void KeepError(uint32_t id, const char* text, bool shown);
    void LogLine(uint32_t id, bool detail, const char* format, va_list args);

    uint32_t m_consoleMask[16];
    uint32_t m_fileMask[16];
    FILE* m_logFile;
    bool m_enabled;
    mutable CriticalSection m_lock;
    XLoggerListener* m_listener;
    bool m_timePrefix = false;
    bool m_rememberErrors = false;
    bool m_haveFirstError = false;
    bool m_firstErrorShown = false;
    std::string m_firstError;
    uint32_t m_firstErrorId = 0;
    bool m_detailOpen = false; // the next line may be the kept line's detail
    bool m_haveDetail = false;
    std::string m_firstErrorDetail;
    std::string m_lastHidden; // a hidden error line after the kept first one (never empty when kept)
    StopWatch m_stopWatch;
};

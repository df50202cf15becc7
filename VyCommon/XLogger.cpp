/*
 * Turns printf-style calls from several threads into whole lines for a listener, standard output
 * and a log file, and remembers error lines for later. Log, LogV and LogDetail all end in LogLine,
 * which either puts the line into the calling thread's innermost capture or, under m_lock, picks
 * the targets from the masks, formats the text and writes it. Captured lines meet the masks and
 * the error memory only when Replay logs them. No target gets a line until both Open and SetMasks
 * have been called, in either order.
 */
#include "VyCommon/XLogger.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "Platform/Platform.h"

namespace {
thread_local XLogCapture* t_capture = nullptr;
} // namespace

// Saves the enclosing capture before taking its place, so captures nest and the innermost gets the
// lines. They must end in reverse order and on the thread that made them, because t_capture is
// separate for each thread.
XLogCapture::XLogCapture() : m_outer(t_capture)
{
    t_capture = this;
}

XLogCapture::~XLogCapture()
{
    t_capture = m_outer;
}

void XLogger::Replay(const XLogCapture::Lines& lines)
{
    for (const auto& [id, text] : lines) {
        // The text goes in as an argument, so a percent sign in it is not read as a conversion.
        Log(id, "%s", text.c_str());
        // Logged directly, a line of an error message would have become the kept first error
        // (its format begins as its text does).
        if (!IsErrorFormat(text.c_str()))
            continue;
        // Log has given the lock back by now, and KeepError needs it held.
        CriticalSectionGuard guard(&m_lock);
        if (m_enabled && m_rememberErrors)
            KeepError(id, text.c_str(), (m_consoleMask[(id >> 28) & 15] & id) != 0);
    }
}

XLogger* XLogger::Instance()
{
    static XLogger* instance = new XLogger();
    return instance;
}

XLogger::XLogger() : m_logFile(nullptr), m_enabled(false), m_listener(nullptr)
{
    memset(m_consoleMask, 0, sizeof m_consoleMask);
    memset(m_fileMask, 0, sizeof m_fileMask);
    m_rememberErrors = false;
    m_haveFirstError = false;
    m_firstErrorShown = false;
    m_firstError.clear();
}

XLogger::~XLogger()
{
    if (m_logFile)
        fclose(m_logFile);
}

void XLogger::SetMasks(uint32_t consoleSelector, uint32_t fileSelector)
{
    CriticalSectionGuard guard(&m_lock);
    // For 0x10001000 the index is 1 and the mask 0x1000. The other categories keep their masks.
    m_consoleMask[consoleSelector >> 28] = consoleSelector & 0x0FFFFFFFu;
    m_fileMask[fileSelector >> 28] = fileSelector & 0x0FFFFFFFu;
}

bool XLogger::Open(XLoggerListener* listener, const char* logFileName)
{
    CriticalSectionGuard guard(&m_lock);
    bool ok = true;
    m_listener = listener;
    // Without a name, a file opened earlier stays in use. With one, the old file is closed first
    // and mode "w" empties the new one.
    if (logFileName && *logFileName) {
        if (m_logFile)
            fclose(m_logFile);
        m_logFile = fopen(Platform::NativePath(logFileName).c_str(), "w");
        ok = m_logFile != nullptr;
    }
    m_enabled = true;
    m_stopWatch.Start();
    return ok;
}

void XLogger::Close()
{
    CriticalSectionGuard guard(&m_lock);
    if (m_logFile)
        fclose(m_logFile);
    m_logFile = nullptr;
    m_enabled = false;
}

void XLogger::DropListener(const XLoggerListener* listener)
{
    CriticalSectionGuard guard(&m_lock);
    // LogLine holds the same lock while it calls OnLogLine, so after this returns no other thread
    // is still inside a call to this listener.
    if (m_listener == listener)
        m_listener = nullptr;
}

void XLogger::Reset()
{
    CriticalSectionGuard guard(&m_lock);
    if (m_logFile)
        fclose(m_logFile);
    m_logFile = nullptr;
    m_enabled = false;
    m_listener = nullptr;
    m_timePrefix = false;
    memset(m_consoleMask, 0, sizeof m_consoleMask);
    memset(m_fileMask, 0, sizeof m_fileMask);
}

void XLogger::SetTimePrefix(bool on)
{
    CriticalSectionGuard guard(&m_lock);
    m_timePrefix = on;
}

void XLogger::Log(uint32_t id, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(id, format, args);
    va_end(args);
}

bool XLogger::IsErrorFormat(const char* format)
{
    if (format == nullptr)
        return false;
    static const char* const kPrefixes[] = {"error", "gigabase error"};
    for (const char* prefix : kPrefixes) {
        size_t i = 0;
        // Folds upper case by hand, so the prefixes must be lower case: 'E' - 'A' + 'a' gives 'e'.
        // A format shorter than the prefix stops at its own end and does not match.
        while (prefix[i] != '\0' && format[i] != '\0' && (format[i] == prefix[i] || format[i] - 'A' + 'a' == prefix[i]))
            ++i;
        if (prefix[i] == '\0')
            return true;
    }
    return false;
}

void XLogger::RememberFirstError(bool on)
{
    CriticalSectionGuard guard(&m_lock);
    m_rememberErrors = on;
    m_haveFirstError = false;
    m_firstErrorShown = false;
    m_firstError.clear();
    m_detailOpen = false;
    m_haveDetail = false;
    m_firstErrorDetail.clear();
    m_lastHidden.clear();
}

void XLogger::KeepError(uint32_t id, const char* text, bool shown)
{
    if (!m_haveFirstError) {
        KeepFirstError(id, text, shown);
        return;
    }
    // A repeat of the first error's text would tell the caller nothing new, and a shown line is
    // not hidden, so neither replaces m_lastHidden.
    if (!shown && m_firstError != text)
        m_lastHidden = text;
}

bool XLogger::LastHiddenError(std::string& line) const
{
    CriticalSectionGuard guard(&m_lock);
    line = m_lastHidden;
    return !m_lastHidden.empty();
}

void XLogger::KeepFirstError(uint32_t id, const char* text, bool shown)
{
    m_haveFirstError = true;
    m_firstError = text;
    m_firstErrorShown = shown;
    m_firstErrorId = id;
    // LogLine clears this flag before it calls KeepError, so the flag set here lasts until the
    // next line.
    m_detailOpen = true;
}

bool XLogger::FirstErrorDetail(std::string& line) const
{
    CriticalSectionGuard guard(&m_lock);
    line = m_firstErrorDetail;
    return m_haveDetail;
}

bool XLogger::FirstError(std::string& line, bool& shown) const
{
    CriticalSectionGuard guard(&m_lock);
    line = m_firstError;
    shown = m_firstErrorShown;
    return m_haveFirstError;
}

void XLogger::LogDetail(uint32_t id, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogLine(id, true, format, args);
    va_end(args);
}

void XLogger::LogV(uint32_t id, const char* format, va_list args)
{
    LogLine(id, false, format, args);
}

void XLogger::LogLine(uint32_t id, bool isDetail, const char* format, va_list args)
{
    // Needs no lock, as the capture belongs to this thread. The line is kept even if the masks
    // would drop it, because they are applied at Replay.
    if (t_capture != nullptr) {
        char line[kBufferSize];
        const int n = vsnprintf(line, kMaxMessage + 1, format ? format : "", args);
        if (n < 0)
            line[0] = '\0';
        line[kMaxMessage] = '\0';
        t_capture->Add(id, line);
        return;
    }
    CriticalSectionGuard guard(&m_lock);
    if (!m_enabled)
        return;
    const unsigned category = id >> 28;
    const bool toConsole = (m_consoleMask[category] & id) != 0;
    const bool toFile = (m_fileMask[category] & id) != 0;
    // Tests the format, not the finished text, so the decision is made before any formatting.
    const bool remember = m_rememberErrors && IsErrorFormat(format);
    // Only the very next line can be the kept line's detail.
    const bool detail = isDetail && m_rememberErrors && m_detailOpen && id == m_firstErrorId;
    // Cleared before the early return below, so a line that the masks drop also ends the chance
    // for a detail.
    m_detailOpen = false;
    if (!toConsole && !toFile && !remember && !detail)
        return;

    // Room for the time prefix in front of the message.
    char line[kBufferSize + 16];
    size_t prefix = 0;
    if (m_timePrefix) {
        // 3723000 ms give 3723 s and the prefix "01:02:03 ".
        const unsigned seconds = m_stopWatch.Elapsed() / 1000u;
        const int p = snprintf(line, 16, "%02u:%02u:%02u ", seconds / 3600u, seconds / 60u % 60u, seconds % 60u);
        prefix = p > 0 && p < 16 ? static_cast<size_t>(p) : 0;
    }
    char* buffer = line + prefix;
    // Bounded: a longer message is cut after its kMaxMessage-th character.
    const int n = vsnprintf(buffer, kMaxMessage + 1, format ? format : "", args);
    if (n < 0)
        buffer[0] = '\0';
    buffer[kMaxMessage] = '\0';

    // The kept texts come from buffer, without the time prefix; the targets get line, which
    // includes it.
    if (detail) {
        m_haveDetail = true;
        m_firstErrorDetail = buffer;
    }
    if (remember)
        KeepError(id, buffer, toConsole);
    if (toConsole) {
        if (m_listener)
            m_listener->OnLogLine(line);
        else {
            fprintf(stdout, "%s\n", line);
            fflush(stdout);
        }
    }
    if (toFile && m_logFile) {
        fprintf(m_logFile, "%s\n", line);
        fflush(m_logFile);
    }
}

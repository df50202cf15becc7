/*
 * Filters trace messages by module id and level, builds each admitted line in one shared buffer
 * and sends it to the debugger output and, when a log file is open, to that file. Trace and
 * TraceWide both run through TraceLine and differ only in the formatting callback: Admit loads the
 * settings, filters and prepares the file, BuildPrefix starts the line, the callback appends the
 * message and EmitLine sends it. The state lives in one TracerState under one lock. TraceLine
 * holds that lock while it calls public methods that take it again, so the lock has to be
 * re-entrant.
 */
#include "VyCommon/Tracer.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Platform.h"
#include "Platform/SettingsStore.h"
#include "VyCommon/CriticalSection.h"
#include "VyCommon/Strings/Latin1.h"

namespace {

constexpr int kLineBuffer = 512;
constexpr uint32_t kInitialMask = 0xFFFFFFFFu;
constexpr int32_t kInitialLevel = 10;
constexpr off_t kKeepOnCut = 10240;
// Files with a limit from this size up keep their last kKeepOnCut bytes when they are cut; with a
// smaller limit they are emptied.
constexpr uint32_t kCutKeepsTailFrom = 102400;

struct TracerState {
    int fd = -1;
    // Atomic because TraceLine reads it before taking the lock.
    std::atomic<bool> enabled{true};
    uint32_t masks[16];
    int32_t levels[16];
    uint32_t limits[16];
    bool settingsRead = false;
    bool fileCreated = false;
    uint32_t lineCounter = 0;
    char line[kLineBuffer];
    std::string fileName;
    SettingsStore* store = nullptr;

    TracerState() { Init(); }
    // Restores the start values but leaves fd, fileName and store alone; ResetForTest handles
    // those three itself.
    void Init()
    {
        for (int i = 0; i < 16; ++i) {
            masks[i] = kInitialMask;
            levels[i] = kInitialLevel;
            limits[i] = 0;
        }
        settingsRead = false;
        fileCreated = false;
        lineCounter = 0;
        enabled = true;
    }
};

TCriticalSection& Lock()
{
    // Allocated once and never deleted, like the state below, so tracing still works from
    // destructors of static objects at program exit.
    static TCriticalSection* lock = new TCriticalSection();
    return *lock;
}

TracerState& State()
{
    static TracerState* state = new TracerState();
    return *state;
}

// Writes all bytes; false on failure.
bool WriteAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        // write may take only part of the data or be interrupted by a signal; the loop goes on
        // with the rest.
        const ssize_t w = write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

size_t BuildPrefix(char* out, size_t size)
{
    const struct tm now = Platform::LocalTimeNow();
    const int n = snprintf(out, size, "[%02d%02d%02d,%10u]-%.8x\t", now.tm_hour, now.tm_min, now.tm_sec,
                           Platform::GetTickCount(), Platform::CurrentThreadId());
    // snprintf returns the length it wanted, which can exceed the buffer. The clamp keeps the
    // result a valid offset for the message that follows.
    return n < 0 ? 0 : (static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1);
}

// Common tail of Trace and TraceWide: the line is in state.line.
void EmitLine(TracerState& s)
{
    // The line goes out exactly as built, without an added line break. A failed file write closes
    // the file, while the debugger output has already received the line.
    Platform::DebugOutput(s.line);
    if (s.fd >= 0) {
        if (!WriteAll(s.fd, s.line, strlen(s.line)))
            Tracer::Close();
    }
}

// Filter and file handling before a line is built; false when the line is skipped.
bool Admit(TracerState& s, uint32_t moduleId, int level)
{
    Tracer::ReadSettings();
    const unsigned category = moduleId >> 28;
    // One shared bit is enough to pass, and the category bits count too: mask 0x70000000 admits
    // every module of category 7, such as 0x70000080. A module id of 0 never passes. With the
    // start level of 10, level 10 is admitted and level 11 is dropped.
    if (level > s.levels[category] || (s.masks[category] & moduleId) == 0)
        return false;
    Tracer::OpenOrRotateLog(category);
    // The dash precedes the line in the file only. If it cannot be written the file is closed, but
    // the line is still admitted for the debugger output.
    if (s.fd >= 0 && !WriteAll(s.fd, "-", 1))
        Tracer::Close();
    return true;
}

// printf for a UTF-16 format: "%s" takes char16_t*, "%hs" char*, "%c" a UTF-16 unit; the rest as
// printf. The result is 8-bit text.
void FormatWide(char* out, size_t size, const char16_t* format, va_list args)
{
    size_t pos = 0;
    auto put = [&](const char* text) {
        for (; *text && pos + 1 < size; ++text)
            out[pos++] = *text;
    };
    if (size == 0)
        return;
    out[0] = 0;
    if (!format)
        return;
    // One byte is always held back for the terminator, so output that is too long is cut.
    for (const char16_t* f = format; *f && pos + 1 < size;) {
        if (*f != u'%') {
            out[pos++] = *f <= 0xFF ? static_cast<char>(*f) : '?';
            ++f;
            continue;
        }
        // Collect one conversion: flags, width, precision, length, conversion character.
        std::string spec = "%";
        ++f;
        if (*f == u'%') {
            out[pos++] = '%';
            ++f;
            continue;
        }
        while (*f && strchr("-+ #0", static_cast<char>(*f)) && *f < 0x80)
            spec += static_cast<char>(*f++);
        while (*f >= u'0' && *f <= u'9')
            spec += static_cast<char>(*f++);
        if (*f == u'*') {
            // The value of a star is written into the spec as digits, so the snprintf calls below
            // need no extra argument: "%*d" with 6 becomes "%6d".
            spec += std::to_string(va_arg(args, int));
            ++f;
        }
        if (*f == u'.') {
            spec += static_cast<char>(*f++);
            while (*f >= u'0' && *f <= u'9')
                spec += static_cast<char>(*f++);
            if (*f == u'*') {
                spec += std::to_string(va_arg(args, int));
                ++f;
            }
        }
        std::string length;
        while (*f == u'h' || *f == u'l' || *f == u'z' || *f == u'j' || *f == u't' || *f == u'L')
            length += static_cast<char>(*f++);
        const char16_t conv = *f;
        // The format ended inside a conversion: nothing is printed for it and the text so far is
        // kept.
        if (!conv)
            break;
        ++f;
        char piece[kLineBuffer];
        piece[0] = 0;
        switch (conv) {
        case u's':
        case u'S': {
            std::string text;
            // Only the length "h" selects 8-bit text; without a length, or with "l", the argument
            // is read as UTF-16 and converted to Latin-1.
            if (length == "h") {
                const char* a = va_arg(args, const char*);
                text = a ? a : "(null)";
            } else {
                const char16_t* a = va_arg(args, const char16_t*);
                text = a ? Utf16ToLatin1(a) : "(null)";
            }
            snprintf(piece, sizeof piece, (spec + "s").c_str(), text.c_str());
            break;
        }
        case u'c': {
            const int c = va_arg(args, int);
            const char ch[2] = {static_cast<char>(c <= 0xFF ? c : '?'), 0};
            // Printed as a one-character string so that flags and width still apply; units above
            // 0xFF become a question mark.
            snprintf(piece, sizeof piece, (spec + "s").c_str(), ch);
            break;
        }
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            const std::string s = spec + length + static_cast<char>(conv);
            // The type given to va_arg must match the length prefix, or this and all later
            // arguments would be misread. Types shorter than int arrive promoted to int.
            if (length == "l")
                snprintf(piece, sizeof piece, s.c_str(), va_arg(args, long));
            else if (length == "ll" || length == "j")
                snprintf(piece, sizeof piece, s.c_str(), va_arg(args, long long));
            else if (length == "z" || length == "t")
                snprintf(piece, sizeof piece, s.c_str(), va_arg(args, size_t));
            else
                snprintf(piece, sizeof piece, s.c_str(), va_arg(args, int));
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
            snprintf(piece, sizeof piece, (spec + static_cast<char>(conv)).c_str(), va_arg(args, double));
            break;
        case u'p':
            snprintf(piece, sizeof piece, "%p", va_arg(args, void*));
            break;
        default:
            break;
        }
        put(piece);
    }
    out[pos] = 0;
}

// The common path of both trace calls: filter, prefix, the caller's formatting after it, write.
// 'format' fills (out, room) with the message text.
template <typename FormatFn> void TraceLine(uint32_t moduleId, int level, FormatFn&& format)
{
    TracerState& s = State();
    if (!s.enabled)
        return;
    CriticalSectionGuard guard(&Lock());
    if (!Admit(s, moduleId, level))
        return;
    // The callback runs only for admitted lines, so filtered messages cost no formatting. It gets
    // the room left after the prefix and must leave a zero-terminated text there.
    const size_t prefix = BuildPrefix(s.line, sizeof s.line);
    format(s.line + prefix, sizeof s.line - prefix);
    EmitLine(s);
}

} // namespace

void Tracer::ReadSettings()
{
    CriticalSectionGuard guard(&Lock());
    TracerState& s = State();
    if (s.settingsRead)
        return;
    // Set before the store is consulted, so a missing key is not looked up again and the start
    // values stay in force.
    s.settingsRead = true;
    const SettingsStore& store = s.store ? *s.store : SettingsStore::Instance();
    static const char* const kKey = "Software\\Tolvane\\Tracer";
    if (!store.KeyExists(kKey))
        return;
    char name[32];
    for (int n = 0; n < 16; ++n) {
        uint32_t v = 0;
        snprintf(name, sizeof name, "TRACE_LEVEL%.2d", n);
        // A value that is absent leaves its entry unchanged. The DWORD is taken as signed:
        // 0xFFFFFFFF becomes level -1, which drops levels from 0 up.
        if (store.QueryDword(kKey, name, v))
            s.levels[n] = static_cast<int32_t>(v);
        snprintf(name, sizeof name, "TRACE_MASK%.2d", n);
        if (store.QueryDword(kKey, name, v))
            s.masks[n] = v;
        snprintf(name, sizeof name, "TRACE_LIMIT%.2d", n);
        if (store.QueryDword(kKey, name, v))
            s.limits[n] = v;
    }
}

void Tracer::OpenOrRotateLog(unsigned category)
{
    CriticalSectionGuard guard(&Lock());
    TracerState& s = State();
    category &= 15;
    if (!s.fileCreated) {
        s.fileCreated = true; // a failed creation is not retried
        const struct tm now = Platform::LocalTimeNow();
        char name[128];
        snprintf(name, sizeof name, "%strace%04d%02d%02d_%02d%02d%02d.log", "output\\", now.tm_year + 1900,
                 now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
        const std::string path = Platform::ModuleFolder() + Platform::NativePath(name);
        // When this fails fd stays negative, and lines go to the debugger output alone.
        s.fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        s.fileName = s.fd >= 0 ? path : std::string();
        return;
    }
    const uint32_t limit = s.limits[category];
    if (limit == 0 || s.fd < 0)
        return;
    // The size is looked at on few calls to save fstat calls. The counter is shared by all
    // categories that have a limit: calls 1, 100, 101, 200 and 201 go on to the check, the others
    // return here.
    if (s.lineCounter == 0) {
        s.lineCounter = 1;
    } else {
        s.lineCounter = (s.lineCounter + 1) % 100;
        if (s.lineCounter != 0)
            return;
    }
    struct stat st {};
    if (fstat(s.fd, &st) != 0 || st.st_size < static_cast<off_t>(limit))
        return;
    if (limit >= kCutKeepsTailFrom) {
        char tail[kKeepOnCut];
        const off_t from = st.st_size - kKeepOnCut;
        ssize_t got = pread(s.fd, tail, sizeof tail, from < 0 ? 0 : from);
        if (got < 0)
            return;
        // The tail is copied to the front first and the file cut to that length afterwards;
        // cutting first would lose the tail.
        if (pwrite(s.fd, tail, static_cast<size_t>(got), 0) != got)
            return;
        if (ftruncate(s.fd, got) != 0)
            return;
    } else {
        if (ftruncate(s.fd, 0) != 0)
            return;
    }
    // pwrite and ftruncate do not move the file position. Without this the next write would land
    // at the old offset and leave a gap of zero bytes.
    lseek(s.fd, 0, SEEK_END);
}

void Tracer::Close()
{
    CriticalSectionGuard guard(&Lock());
    TracerState& s = State();
    if (s.fd >= 0)
        close(s.fd);
    s.fd = -1;
    // Lets the next admitted line create a new file, named after the time of that line.
    s.fileCreated = false;
}

bool Tracer::IsEnabled(uint32_t moduleId, int level)
{
    CriticalSectionGuard guard(&Lock());
    TracerState& s = State();
    if (!s.enabled)
        return false;
    ReadSettings();
    // Must stay the same test as in Admit, so that callers can skip preparing a message that would
    // be dropped.
    const unsigned category = moduleId >> 28;
    return level <= s.levels[category] && (s.masks[category] & moduleId) != 0;
}

void Tracer::Trace(uint32_t moduleId, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceLine(moduleId, level, [&](char* out, size_t room) {
        // A null format or a formatting error leaves an empty message; the prefix is still
        // written.
        if (!format || vsnprintf(out, room, format, args) < 0)
            out[0] = 0;
    });
    va_end(args);
}

void Tracer::TraceWide(uint32_t moduleId, int level, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceLine(moduleId, level, [&](char* out, size_t room) { FormatWide(out, room, format, args); });
    va_end(args);
}

void Tracer::ResetForTest(SettingsStore* store)
{
    CriticalSectionGuard guard(&Lock());
    TracerState& s = State();
    if (s.fd >= 0)
        close(s.fd);
    s.fd = -1;
    s.fileName.clear();
    s.Init();
    // Set after Init; the settings are read from this store at the next trace or IsEnabled call,
    // not here.
    s.store = store;
}

std::string Tracer::CurrentFileName()
{
    CriticalSectionGuard guard(&Lock());
    return State().fileName;
}

void Tracer::SetEnabled(bool enabled)
{
    CriticalSectionGuard guard(&Lock());
    State().enabled = enabled;
}

#include "Tailor/AssertionHandler.h"

#include "Tailor/ReportCapture.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "VyCommon/EventMail.h"
#include "VyCommon/GDSAccess.h"
#include "VyCommon/MrString.h"
#include "VyCommon/XLogger.h"

namespace {

std::atomic<bool> g_sendEmailOnEvent{false};
std::atomic<AssertionMailSender> g_mailSender{nullptr};
std::atomic<int> g_abort{-1}; // -1: not decided yet, read the environment
std::atomic<uint64_t> g_count{0};
std::mutex g_lastMutex;
std::string g_lastText;

bool AbortOnAssertion()
{
    int v = g_abort.load();
    if (v < 0) {
        const char* env = getenv("QVF_ASSERT_ABORT");
        v = (env && env[0] == '1') ? 1 : 0;
        g_abort.store(v);
    }
    return v == 1;
}

// The name of a source file as the report gives it: relative to the repository. The compiler
// names a file by the path it was given, absolute or (through a compiler cache) relative to the
// build folder; a name outside the repository, or one that is no path of the build, stays as it is.
std::string ReportedFileName(const char* file)
{
    if (file == nullptr)
        return "";
#if defined(QVF_SOURCE_ROOT) && defined(QVF_BUILD_ROOT)
    namespace fs = std::filesystem;
    const fs::path root = fs::path(QVF_SOURCE_ROOT).lexically_normal();
    const fs::path build = fs::path(QVF_BUILD_ROOT).lexically_normal();
    const fs::path given(file);
    const bool relative = given.is_relative();
    const fs::path full = relative ? (build / given).lexically_normal() : given.lexically_normal();
    auto below = [](const fs::path& p, const fs::path& folder) {
        const fs::path r = p.lexically_relative(folder);
        return !r.empty() && *r.begin() != "..";
    };
    // A relative name that stays inside the build folder is a plain name ("x"), not a path.
    if (below(full, root) && !(relative && below(full, build)))
        return full.lexically_relative(root).generic_string();
#endif
    return file;
}

} // namespace

void SetAssertionMailSender(AssertionMailSender sender)
{
    g_mailSender.store(sender);
}
void SetSendEmailOnEvent(bool on)
{
    g_sendEmailOnEvent.store(on);
}
bool GetSendEmailOnEvent()
{
    return g_sendEmailOnEvent.load();
}
void SetAssertionAbort(bool on)
{
    g_abort.store(on ? 1 : 0);
}
uint64_t AssertionFailureCount()
{
    return g_count.load();
}

std::string LastAssertionText()
{
    std::lock_guard<std::mutex> lock(g_lastMutex);
    return g_lastText;
}

void ShowAssertionBox(const MrString& text)
{
    // No desktop to show a box on: the person at the machine reads standard error.
    fprintf(stderr, "%s\n", text.ToUtf8().c_str());
    fflush(stderr);
}

namespace {
thread_local AssertionRecorder* t_recorder = nullptr;
// The recorder of this thread's innermost ReportCapture: what it keeps is marked among the lines.
thread_local const AssertionRecorder* t_markingRecorder = nullptr;

// The line that marks where a kept assertion stood among a ReportCapture's lines: logged with id
// 0, which no log selector writes, so a mark that reaches the log is never seen.
constexpr uint32_t kAssertionMark = 0;
const char* const kAssertionMarkText = "\x01assertion";

bool IsAssertionMark(const std::pair<uint32_t, std::string>& line)
{
    return line.first == kAssertionMark && line.second == kAssertionMarkText;
}
} // namespace

AssertionRecorder::AssertionRecorder() : m_outer(t_recorder)
{
    t_recorder = this;
}

AssertionRecorder::~AssertionRecorder()
{
    t_recorder = m_outer;
    ReportAssertions(m_kept);
}

void AssertionRecorder::Keep(const char* file, int line)
{
    m_kept.emplace_back(file != nullptr ? file : "", line);
    if (this == t_markingRecorder)
        XLogger::Instance()->Log(kAssertionMark, "%s", kAssertionMarkText);
}

AssertionRecords AssertionRecorder::Take()
{
    AssertionRecords taken;
    taken.swap(m_kept);
    return taken;
}

void ReportAssertions(const AssertionRecords& records)
{
    for (const auto& [file, line] : records)
        AssertionFailed(file.c_str(), line);
}

// The log capture first: the marks of the recorder go into it.
struct ReportCapture::Parts {
    XLogCapture log;
    AssertionRecorder assertions;
};

ReportCapture::ReportCapture() : m_parts(new Parts), m_outerMarking(t_markingRecorder)
{
    t_markingRecorder = &m_parts->assertions;
}

ReportCapture::~ReportCapture()
{
    DeferredReports left = Take();
    t_markingRecorder = m_outerMarking;
    delete m_parts;
    ReplayReports(left);
}

DeferredReports ReportCapture::Take()
{
    DeferredReports r;
    r.lines = m_parts->log.TakeLines();
    r.assertions = m_parts->assertions.Take();
    return r;
}

void ReplayReports(const DeferredReports& reports)
{
    XLogger* log = XLogger::Instance();
    size_t next = 0;
    XLogCapture::Lines run;
    for (const auto& line : reports.lines) {
        if (!IsAssertionMark(line) || next >= reports.assertions.size()) {
            run.push_back(line);
            continue;
        }
        log->Replay(run);
        run.clear();
        AssertionFailed(reports.assertions[next].first.c_str(), reports.assertions[next].second);
        ++next;
    }
    log->Replay(run);
    for (; next < reports.assertions.size(); ++next)
        AssertionFailed(reports.assertions[next].first.c_str(), reports.assertions[next].second);
}

void AssertionFailed(const char* file, int line)
{
    if (t_recorder != nullptr) {
        // Reported later, by the thread the work was done for.
        t_recorder->Keep(file, line);
        return;
    }
    MrString text(MrString::Narrow);
    const std::string reported = ReportedFileName(file);
    text.Format("Assertion failed in '%s' line %d", reported.c_str(), line);
    g_count.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(g_lastMutex);
        g_lastText = text.ToLatin1();
    }
    if (GetSendEmailOnEvent()) {
        if (AssertionMailSender sender = g_mailSender.load()) {
            sender(text);
        } else {
            (void)GDSAccess();
            SendEventMail(text);
        }
    }
    (void)GDSAccess();
    ShowAssertionBox(text);
    XLogger::Instance()->Log(XLOG_ERROR, "%s", text.GetNarrow());
    if (AbortOnAssertion())
        abort();
}

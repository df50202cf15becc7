#include "Tailor/AssertionHandler.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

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

void AssertionFailed(const char* file, int line)
{
    MrString text(MrString::Narrow);
    text.Format("Assertion failed in '%s' line %d", file ? file : "", line);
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

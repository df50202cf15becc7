/*
 * Formats printf-style trace text into fixed-size buffers and passes it to one process-wide hook;
 * failed conditions go on to AssertionFailed. A ScopeTrace formats its name once and traces it
 * with '+' on construction and '-' on destruction.
 */
#include "Tailor/DevelopHelper.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "Tailor/AssertionHandler.h"

namespace DevelopHelper {

namespace {
std::atomic<TraceHook> g_hook{nullptr};
}

void SetTraceHook(TraceHook hook)
{
    g_hook.store(hook);
}

void Assert(bool condition, const char* file, int line)
{
    if (!condition)
        AssertionFailed(file, line);
}

void Trace(uint32_t mask, int level, const char* format, ...)
{
    TraceHook hook = g_hook.load();
    if (!hook)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    if (format)
        vsnprintf(text, sizeof text, format, args);
    else
        text[0] = 0;
    va_end(args);
    hook(mask, level, text);
}

ScopeTrace::ScopeTrace(uint32_t mask, int level, const char* format, ...) : m_mask(mask), m_level(level)
{
    va_list args;
    va_start(args, format);
    const int n = format ? vsnprintf(m_name, sizeof m_name, format, args) : 0;
    if (!format)
        m_name[0] = 0;
    va_end(args);
    if (n < 0)
        m_name[0] = 0;
    // n is the length the whole name needs: 300 characters give n = 300, so the assertion reports
    // it, and the first 255 are still traced.
    Assert(n >= 0 && n < static_cast<int>(sizeof m_name), "Tailor/DevelopHelper", 51);
    Trace(m_mask, m_level, "+%s", m_name);
}

ScopeTrace::~ScopeTrace()
{
    Trace(m_mask, m_level, "-%s", m_name);
}

} // namespace DevelopHelper

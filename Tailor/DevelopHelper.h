// Development helpers of the navigation code base: assertion wrapper, printf-style trace and
// scope trace, feeding the program's trace hook (which does nothing unless one is installed).
#pragma once

#include <cstdint>

namespace DevelopHelper {

using TraceHook = void (*)(uint32_t mask, int level, const char* text);
// Installs the program's trace hook (null: traces go nowhere, as in the console compiler).
void SetTraceHook(TraceHook hook);

void Assert(bool condition, const char* file, int line);
void Trace(uint32_t mask, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

class ScopeTrace {
public:
    ScopeTrace(uint32_t mask, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));
    ~ScopeTrace();
    ScopeTrace(const ScopeTrace&) = delete;
    ScopeTrace& operator=(const ScopeTrace&) = delete;
    const char* Name() const { return m_name; }

private:
    uint32_t m_mask;
    int m_level;
    char m_name[256];
};

} // namespace DevelopHelper

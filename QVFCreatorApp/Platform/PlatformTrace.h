// Trace module ids of the GUI compiler's platform layer, and the scope trace object.
#pragma once

#include <cstdint>
#include <string>

#include "VyCommon/Tracer.h"

namespace gui {

enum : uint32_t {
    TRACE_GDS = 0x70000001u,           // global data store
    TRACE_TIMERS = 0x70000010u,        // timer service
    TRACE_CONFIG = 0x70000400u,        // configuration and registry
    TRACE_PLATFORM_INFO = 0x70000800u, // platform information
    TRACE_COMMAND_LINE = 0x70002000u,  // command line
};

// Traces "+name" when made and "-name" when it goes (the name is cut to 511 characters).
class ScopeTrace {
public:
    ScopeTrace(const char* name, uint32_t moduleId, int level);
    ~ScopeTrace();
    ScopeTrace(const ScopeTrace&) = delete;
    ScopeTrace& operator=(const ScopeTrace&) = delete;

private:
    std::string m_name;
    uint32_t m_moduleId;
    int m_level;
};

} // namespace gui

// Tracer: the diagnostic channel of the common library, separate from the compiler's log.
//
// A trace line carries a module id (top four bits: category) and a level. Per-category masks,
// levels and file-size limits come once per run from the settings key "Software\Tolvane\Tracer"
// (values TRACE_LEVEL00..15, TRACE_MASK00..15, TRACE_LIMIT00..15, DWORD). Lines go to the debugger
// output (Platform::DebugOutput) and, when the folder "output" exists beside the program, to the
// file output/traceYYYYMMDD_HHMMSS.log there.
#pragma once

#include <cstdint>
#include <string>

// Module ids of the common library (category 7).
enum : uint32_t {
    TRACE_MODULE_GDS = 0x70000001u,
    TRACE_MODULE_MRSTRING = 0x70000020u,
    TRACE_MODULE_FILES = 0x70000080u,
    TRACE_MODULE_SAX = 0x70008000u,
};

class SettingsStore;

class Tracer {
public:
    static void Trace(uint32_t moduleId, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // UTF-16 format; "%s" takes a UTF-16 text (char16_t*), "%hs" an 8-bit text. Other conversions
    // are those of printf.
    static void TraceWide(uint32_t moduleId, int level, const char16_t* format, ...);

    static void ReadSettings();
    static void OpenOrRotateLog(unsigned category);
    static void Close();

    // True when a line of this module and level would be written.
    static bool IsEnabled(uint32_t moduleId, int level);

    // For tests and tools: forget everything (settings read, file created) and start over as at
    // program start, reading settings from the given store (null: SettingsStore::Instance()).
    static void ResetForTest(SettingsStore* store = nullptr);
    // Full path of the trace file created in this run ("" when none).
    static std::string CurrentFileName();
    // Enables or disables tracing as a whole (on at start).
    static void SetEnabled(bool enabled);
};

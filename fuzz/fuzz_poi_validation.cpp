// Fuzz target: the row checks of both POI file formats. Codes must be one of the documented ones.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Configuration/POICsv/CsvValidation.h"
#include "VyCommon/InputStreamMemory.h"

namespace {
bool KnownCode(uint32_t code)
{
    const uint32_t kind = code & 0xF0000000u;
    if (kind == 0x20000000u)
        return ((code >> 20) & 0xF) <= 10 && (code & 0xFFFFF) >= 1;
    return code == 0 || code == 0x10000000u || code == 0x30000000u || code == 0x50000000u;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint32_t lines = 0;
    InputStreamMemory a(text);
    const uint32_t s = ValidateStdCsvRows(a, lines);
    if (!KnownCode(s) || s == 0x50000000u)
        __builtin_trap();
    InputStreamMemory b(text);
    const uint32_t n = ValidateNonStdCsvRows(b, lines);
    if (!KnownCode(n))
        __builtin_trap();
    return 0;
}

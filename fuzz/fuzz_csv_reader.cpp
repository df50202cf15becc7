// Fuzz target: the CSV reader. The first byte picks the separator; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "VyCommon/InputStreamMemory.h"
#include "VyCommon/QVFHelper/CSVParser.h"

// Parses the input to its end and traps when a row breaks the reader's rules on field counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char kSeparators[] = {';', ',', '\t', '|'};
    const char separator = kSeparators[data[0] & 3];
    // The two low bits chose the separator; the other six give a second argument of 1 to 64. A
    // first byte of 0x0D means ',' and 4.
    InputStreamMemory in(std::string(reinterpret_cast<const char*>(data + 1), size - 1), 1 + (data[0] >> 2));
    CSVParser parser(&in, QLatin1Char(separator));
    size_t total = 0;
    while (CSVRow* row = parser.ReadRow()) {
        if (row->IsEmptyLine())
            continue;
        const int n = row->GetFieldCount();
        if (n < 1 || n > CSVRow::kMaxFields)
            __builtin_trap();
        // Runs to n inclusive on purpose: the field just past the last one must be readable and
        // empty.
        for (int i = 0; i <= n; ++i)
            total += static_cast<size_t>(row->GetField(i).size()) + (row->IsFieldBlank(i) ? 1 : 0);
        if (!row->GetField(n).isEmpty())
            __builtin_trap();
    }
    // Using the total in the result keeps the field reads from being optimised away.
    return total == static_cast<size_t>(-1);
}

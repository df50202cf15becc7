#pragma once
// Test helpers: the assertions reported while an object lives, and a log capture of categories
// 1 and 2. Header-only; include it as "tests/common/AssertionCount.h".

#include <cstdint>
#include <string>

#include "Tailor/AssertionHandler.h"
#include "tests/common/LogCapture.h"

class Asserts {
public:
    Asserts() : m_start(AssertionFailureCount()) {}
    uint64_t Count() const { return AssertionFailureCount() - m_start; }
    static std::string Last() { return LastAssertionText(); }
    static std::string Text(const std::string& source, int line)
    {
        return "Assertion failed in '" + source + "' line " + std::to_string(line);
    }

private:
    uint64_t m_start;
};

// Log lines of categories 1 and 2.
class AllLog : public LogCapture {
public:
    AllLog() { XLogger::Instance()->SetMasks(0x2FFFFFFF, 0x20000000); }
};

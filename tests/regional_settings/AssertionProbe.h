// Counts the assertion reports made while it lives; the handler returns instead of aborting.
#pragma once

#include <cstdint>
#include <string>

#include "Tailor/AssertionHandler.h"

class AssertionProbe {
public:
    AssertionProbe() : m_before(AssertionFailureCount()) { SetAssertionAbort(false); }
    uint64_t Count() const { return AssertionFailureCount() - m_before; }
    // The text of the last report, when there was one since construction.
    std::string Last() const { return Count() > 0 ? LastAssertionText() : std::string(); }
    static std::string Text(const std::string& source, int line)
    {
        return "Assertion failed in '" + source + "' line " + std::to_string(line);
    }

private:
    uint64_t m_before;
};

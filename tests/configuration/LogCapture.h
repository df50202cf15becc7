/*
 * Hooks itself into the process-wide logger on construction, stores each line handed to it and
 * answers exact-match and prefix queries on what was stored.
 */
#ifndef TESTS_CONFIGURATION_LOGCAPTURE_H
#define TESTS_CONFIGURATION_LOGCAPTURE_H

// Collects the compiler's log lines of category 1 for the length of a test.

#include <string>
#include <vector>

#include "VyCommon/XLogger.h"

class LogCapture : public XLoggerListener {
public:
    LogCapture()
    {
        // The logger is a singleton, so it is reset before the masks are set and this object is
        // opened as its listener.
        XLogger::Instance()->Reset();
        XLogger::Instance()->SetMasks(0x1FFFFFFF, 0x10000000);
        XLogger::Instance()->Open(this, nullptr);
    }
    // The logger was given a pointer to this object and outlives it, hence the reset here.
    ~LogCapture() override { XLogger::Instance()->Reset(); }

    void OnLogLine(const char* text) override { lines.emplace_back(text); }

    bool Contains(const std::string& text) const
    {
        for (const std::string& l : lines) {
            if (l == text) {
                return true;
            }
        }
        return false;
    }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : lines) {
            n += l == text ? 1 : 0;
        }
        return n;
    }
    // Lines beginning with the prefix.
    std::vector<std::string> StartingWith(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            // A line shorter than the prefix compares unequal, and an empty prefix matches every
            // line.
            if (l.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(l);
            }
        }
        return out;
    }
    void Clear() { lines.clear(); }

    std::vector<std::string> lines;
};

#endif

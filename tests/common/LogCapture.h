#pragma once
// Collects the compiler's log lines of category 1 for the length of a test.
// Header-only; include it as "tests/common/LogCapture.h".

#include <string>
#include <vector>

#include "VyCommon/XLogger.h"

class LogCapture : public XLoggerListener {
public:
    LogCapture()
    {
        XLogger::Instance()->Reset();
        XLogger::Instance()->SetMasks(0x1FFFFFFF, 0x10000000);
        XLogger::Instance()->Open(this, nullptr);
    }
    ~LogCapture() override { XLogger::Instance()->Reset(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void OnLogLine(const char* text) override { lines.emplace_back(text); }

    // A line equal to the text.
    bool Contains(const std::string& text) const { return Count(text) > 0; }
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
            if (l.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(l);
            }
        }
        return out;
    }
    bool HasPrefix(const std::string& prefix) const { return !StartingWith(prefix).empty(); }
    void Clear() { lines.clear(); }

    std::vector<std::string> lines;
};

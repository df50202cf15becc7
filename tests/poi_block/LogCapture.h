// Collects the log lines written while it lives.
#pragma once

#include <string>
#include <vector>

#include "VyCommon/XLogger.h"

// Listens to the one shared XLogger from construction to destruction. Two captures must not
// overlap, since the constructor and destructor of either reset the logger under the other.
class LogCapture : public XLoggerListener {
public:
    LogCapture()
    {
        XLogger::Instance()->Reset();
        XLogger::Instance()->SetMasks(0x1FFFFFFFu, 0x10000000u);
        XLogger::Instance()->SetMasks(0x2FFFFFFFu, 0x20000000u);
        XLogger::Instance()->Open(this, nullptr);
    }
    ~LogCapture() override { XLogger::Instance()->Reset(); }
    void OnLogLine(const char* text) override { lines.emplace_back(text); }
    bool Contains(const std::string& part) const
    {
        // Matches any part of a line, so callers can leave out variable text such as offsets.
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

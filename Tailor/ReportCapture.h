// The log lines and the assertions of one thread kept together, in the order they came.
//
// Work done on a worker for another thread is reported by that thread as it would have reported
// it itself: the worker keeps what it logs and asserts in a ReportCapture and hands over Take();
// the other thread calls ReplayReports where the work would have stood, which logs the lines and
// reports the assertions interleaved as they came. (XLogCapture alone keeps lines, an
// AssertionRecorder alone assertions; neither knows the order between the two.)
//
// A capture nests inside and around XLogCapture and AssertionRecorder: the innermost one of each
// kind keeps; what an inner one replays reaches the outer one in order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tailor/AssertionHandler.h"

struct DeferredReports {
    // The lines as XLogCapture keeps them; each kept assertion left a mark among them.
    std::vector<std::pair<uint32_t, std::string>> lines;
    AssertionRecords assertions; // one per mark, in order
    bool Empty() const { return lines.empty() && assertions.empty(); }
};

class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture(); // what is still kept is reported then
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;
    // What was kept since the capture was made or last taken from.
    DeferredReports Take();

private:
    struct Parts;
    Parts* m_parts;
    const AssertionRecorder* m_outerMarking;
};

// Logs the lines and reports the assertions in the order they came.
void ReplayReports(const DeferredReports& reports);

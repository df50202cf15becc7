// The one assertion handler of the compiler.
//
// AssertionFailed formats "Assertion failed in '%s' line %d" (a source path of the repository named
// relative to it, as "Tailor/AssertionHandler.h"), writes the line to standard error
// and to the log (id 0x10000080), sends it as event mail when SendEmailOnEvent is on, and returns:
// the caller goes on with the data as it is. With QVF_ASSERT_ABORT=1 in the environment (or
// SetAssertionAbort(true)) it aborts instead, for tests that want to catch assertions.
//
//     if (index < 0) { AssertionFailed("VyArrayExtL", 166); ... }
//     QVF_ASSERT(ptr != nullptr);            // this file and line
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class MrString;

void AssertionFailed(const char* file, int line);

// Shows the text to the person at the machine. There is no desktop here: the text goes to
// standard error, and the call returns at once.
void ShowAssertionBox(const MrString& text);

// The process-wide switch of the run configuration: send event mail on assertions.
void SetSendEmailOnEvent(bool on);
bool GetSendEmailOnEvent();

// A program with its own way of mailing events installs it here (null: the common sender).
using AssertionMailSender = void (*)(const MrString& text);
void SetAssertionMailSender(AssertionMailSender sender);

// Abort on assertions instead of returning (initially from QVF_ASSERT_ABORT=1).
void SetAssertionAbort(bool on);

// For tests: assertions reported so far in this process and the text of the last one.
uint64_t AssertionFailureCount();
std::string LastAssertionText();

// Assertions of one thread kept for later: while a recorder lives, AssertionFailed on its thread
// keeps (file, line) instead of reporting it. Work done on another thread for the caller reports
// its assertions in the caller's order: the worker takes what it recorded, the caller reports it
// with ReportAssertions where the work would have stood. Recorders nest: the innermost one keeps.
using AssertionRecords = std::vector<std::pair<std::string, int>>;
class AssertionRecorder {
public:
    AssertionRecorder();
    ~AssertionRecorder(); // what is still kept is reported then
    AssertionRecorder(const AssertionRecorder&) = delete;
    AssertionRecorder& operator=(const AssertionRecorder&) = delete;
    // What was kept since the recorder was made or last taken from.
    AssertionRecords Take();

private:
    friend void AssertionFailed(const char* file, int line);
    void Keep(const char* file, int line);

    AssertionRecorder* m_outer;
    AssertionRecords m_kept;
};
// Reports each kept assertion in order, as AssertionFailed does.
void ReportAssertions(const AssertionRecords& records);

#define QVF_ASSERT(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            AssertionFailed(__FILE__, __LINE__);                                                                       \
    } while (0)

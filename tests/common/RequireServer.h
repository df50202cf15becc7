#pragma once
// What a test needs from the machine (a loopback listener, a database server, an outside program):
// without it the test is skipped, except under CI=true, where a missing piece is a failure.
// Include it as "tests/common/RequireServer.h".

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace qvftest {

inline bool UnderCI()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

} // namespace qvftest

// In a test body or a void fixture function: fails (CI=true) or skips when `ok` is false. `what`
// streams into the message.
#define QVF_REQUIRE(ok, what)                                                                                          \
    do {                                                                                                               \
        if (!(ok)) {                                                                                                   \
            if (::qvftest::UnderCI())                                                                                  \
                FAIL() << "required under CI=true: " << what;                                                          \
            GTEST_SKIP() << "skipped: " << what;                                                                       \
        }                                                                                                              \
    } while (0)

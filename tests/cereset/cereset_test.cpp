#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cereset/SoftReset.h"

namespace {

struct ResetRecorder : ResetBackend {
    struct Call {
        unsigned long code;
        void* in;
        unsigned long inSize;
        void* out;
        unsigned long outSize;
        unsigned long* returned;
    };
    std::vector<Call> calls;
    bool KernelIoControl(unsigned long code, void* in, unsigned long inSize, void* out, unsigned long outSize,
                         unsigned long* returned) override
    {
        calls.push_back({code, in, inSize, out, outSize, returned});
        return false; // like a device that does not support the code: the call comes back
    }
};

TEST(CeReset, ArgumentsAreIgnoredAndTheResetIsRequestedOnce)
{
    const std::vector<std::vector<std::string>> commandLines = {
        {"cereset"},
        {"cereset", "-now", "x y"},
        {"cereset", "--help"},
    };
    for (const auto& line : commandLines) {
        std::vector<char*> argv;
        std::vector<std::string> copy = line;
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ResetRecorder recorder;
        EXPECT_EQ(CeResetMain(static_cast<int>(line.size()), argv.data(), recorder), 0);
        ASSERT_EQ(recorder.calls.size(), 1u);
        const ResetRecorder::Call& c = recorder.calls[0];
        EXPECT_EQ(c.code, 0x0101003CUL);
        EXPECT_EQ(c.in, nullptr);
        EXPECT_EQ(c.inSize, 0UL);
        EXPECT_EQ(c.out, nullptr);
        EXPECT_EQ(c.outSize, 0UL);
        EXPECT_EQ(c.returned, nullptr);
    }
}

TEST(CeReset, SoftResetReportsTheBackEndsResult)
{
    struct Accepting : ResetBackend {
        bool KernelIoControl(unsigned long code, void*, unsigned long, void*, unsigned long, unsigned long*) override
        {
            return code == 0x0101003CUL;
        }
    } accepting;
    ResetRecorder refusing;
    EXPECT_TRUE(SoftResetDevice(accepting));
    EXPECT_FALSE(SoftResetDevice(refusing));
}

#ifndef CERESET_DEVICE
// The default build is a dry run: the program can be started here and ends with status 0.
TEST(CeReset, DryRunProgramExitsWithZero)
{
    const std::string command = std::string("'") + CERESET_PROGRAM + "' some arguments";
    EXPECT_EQ(std::system(command.c_str()), 0);
}
#endif

} // namespace

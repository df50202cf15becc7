/*
 * Checks the reset tool at two levels. RunMain calls CeResetMain in this process with a
 * ResetRecorder in place of the kernel, so a request can be examined argument by argument and
 * nothing restarts. RunProgram starts the built program through the shell and gives back its exit
 * status and output. Under CERESET_DEVICE the program is run with --help only, because a device
 * build started without it would make the real call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "cereset/SoftReset.h"

namespace {

// Stores the arguments of each request without following the pointers, so that tests can check
// them for null afterwards.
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

// Runs CeResetMain on a command line with a recorder; returns the exit code and the output.
struct MainRun {
    int status;
    std::string output;
    ResetRecorder recorder;
};
MainRun RunMain(const std::vector<std::string>& line)
{
    // argv needs writable strings, and its pointers hold only while copy is neither resized nor
    // destroyed, so copy has to outlive the call to CeResetMain.
    std::vector<std::string> copy = line;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    // By convention argv ends with a null pointer that argc does not count, which is why
    // line.size() is passed below.
    argv.push_back(nullptr);
    MainRun run;
    std::ostringstream out;
    run.status = CeResetMain(static_cast<int>(line.size()), argv.data(), run.recorder, out);
    run.output = out.str();
    return run;
}

TEST(CeReset, ArgumentsAreIgnoredAndTheResetIsRequestedOnce)
{
    const std::vector<std::vector<std::string>> commandLines = {
        {"cereset"},
        {"cereset", "-now", "x y"},
        {"cereset", "help"},
    };
    for (const auto& line : commandLines) {
        SCOPED_TRACE(line.size());
        const MainRun run = RunMain(line);
        // The recorder answers false, so this also shows that a reset request that comes back
        // still ends with status 0.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        // ASSERT leaves the test when the count is wrong, before calls[0] could be read from an
        // empty list.
        ASSERT_EQ(run.recorder.calls.size(), 1u);
        const ResetRecorder::Call& c = run.recorder.calls[0];
        EXPECT_EQ(c.code, 0x0101003CUL);
        EXPECT_EQ(c.in, nullptr);
        EXPECT_EQ(c.inSize, 0UL);
        EXPECT_EQ(c.out, nullptr);
        EXPECT_EQ(c.outSize, 0UL);
        EXPECT_EQ(c.returned, nullptr);
    }
}

TEST(CeReset, HelpPrintsTheUsageAndRequestsNothing)
{
    const std::vector<std::vector<std::string>> commandLines = {
        {"cereset", "--help"},
        {"cereset", "-h"},
        {"cereset", "x", "--help"},
    };
    for (const auto& line : commandLines) {
        SCOPED_TRACE(line.back());
        const MainRun run = RunMain(line);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.recorder.calls.empty());
        // rfind with position 0 can match only at the very start, so this is a test for a prefix;
        // more text may follow.
        EXPECT_EQ(run.output.rfind("usage: cereset [--help]\n", 0), 0u) << run.output;
        EXPECT_NE(run.output.find("KernelIoControl(IOCTL_HAL_REBOOT 0x0101003C"), std::string::npos);
        // The usage text tells which build it belongs to, so the expected phrase depends on
        // IsDeviceBuild.
        EXPECT_NE(run.output.find(IsDeviceBuild() ? "device build: starting it restarts" : "dry-run build"),
                  std::string::npos);
    }
}

TEST(CeReset, SoftResetReportsTheBackEndsResult)
{
    struct Accepting : ResetBackend {
        // True comes back for this one code alone, so the first expectation below covers the code
        // that is sent as well as the result passed on.
        bool KernelIoControl(unsigned long code, void*, unsigned long, void*, unsigned long, unsigned long*) override
        {
            return code == 0x0101003CUL;
        }
    } accepting;
    ResetRecorder refusing;
    EXPECT_TRUE(SoftResetDevice(accepting));
    EXPECT_FALSE(SoftResetDevice(refusing));
}

// Runs the program with the given arguments; returns its exit status and standard output.
std::pair<int, std::string> RunProgram(const std::string& arguments)
{
    // The program path is quoted for the shell but the arguments are not, which lets a caller add
    // redirections.
    const std::string command = std::string("'") + CERESET_PROGRAM + "' " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, ""};
    std::string output;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    // WEXITSTATUS has a meaning only after a normal exit. Otherwise -1 is returned, which lies
    // outside the 0 to 255 an exit status can be.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(CeReset, HelpOfTheProgram)
{
    const auto [status, output] = RunProgram("--help");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output.rfind("usage: cereset [--help]\n", 0), 0u) << output;
}

#ifndef CERESET_DEVICE
// The default build is a dry run: the program can be started here, names the one call it would
// make on a device and ends with status 0.
TEST(CeReset, DryRunProgramNamesTheCallAndExitsWithZero)
{
    for (const char* arguments : {"", "some arguments"}) {
        SCOPED_TRACE(arguments);
        const auto [status, output] = RunProgram(arguments);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output, "cereset: dry run, would call KernelIoControl(IOCTL_HAL_REBOOT 0x0101003C, NULL, 0, "
                          "NULL, 0, NULL); the device is not restarted\n");
    }
}
#endif

// Standard output that takes nothing (a full disk): the text is lost, which the status and a line
// on standard error say.
TEST(CeReset, OutputThatCannotBeWrittenIsAFailure)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--help", "cereset: the usage text cannot be written: No space left on device\n"},
#ifndef CERESET_DEVICE
        {"", "cereset: the line of the dry run cannot be written: No space left on device\n"},
#endif
    };
    for (const auto& [arguments, error] : cases) {
        SCOPED_TRACE(arguments);
        // The order of the redirections matters: standard error is pointed at the pipe first, and
        // only then does standard output move to /dev/full, where writes fail for lack of space.
        // The other way round, both would go to /dev/full and the message would be lost.
        const auto [status, output] = RunProgram(arguments + " 2>&1 >/dev/full");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(output, error);
    }
}

} // namespace

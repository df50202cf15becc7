/*
 * Turns a program start into one restart request and tells by the exit status whether the
 * program's text reached its stream. CeResetMain first searches the arguments for a help switch;
 * without one, the request goes through SoftResetDevice to the ResetBackend it was given.
 * SystemBackend serves the real program and either restarts the machine or describes the call,
 * depending on CERESET_DEVICE. On both paths Written comes last, because it flushes and then
 * judges everything written before it.
 */
#include "cereset/SoftReset.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <ostream>

#ifdef CERESET_DEVICE
#include <sys/reboot.h>
#include <unistd.h>
#endif

namespace {

class SystemBackend : public ResetBackend {
public:
    explicit SystemBackend(std::ostream& out) : m_out(out) {}

    bool KernelIoControl(unsigned long code, void* in, unsigned long inSize, void* out, unsigned long outSize,
                         unsigned long* returned) override
    {
        // Any other control code is refused without a restart and without output.
        if (code != IOCTL_HAL_REBOOT)
            return false;
#ifdef CERESET_DEVICE
        (void)in, (void)inSize, (void)out, (void)outSize, (void)returned;
        // reboot does not flush the file systems itself; without this call, data not yet on disk
        // would be lost.
        sync();
        return reboot(RB_AUTOBOOT) == 0;
#else
        // Dry run: the device is not restarted; say which call a device build makes.
        char hex[24];
        // 24 bytes are enough for a 64-bit value too: "0x", 16 digits and the terminator make 19.
        std::snprintf(hex, sizeof hex, "0x%08lX", code);
        m_out << "cereset: dry run, would call KernelIoControl(IOCTL_HAL_REBOOT " << hex << ", " << Pointer(in) << ", " << inSize << ", " << Pointer(out) << ", " << outSize
              << ", " << Pointer(returned) << "); the device is not restarted" << std::endl;
        // False, as for a refused restart, because the device keeps running.
        return false;
#endif
    }

private:
    static const char* Pointer(const void* p) { return p ? "buffer" : "NULL"; }

    // The dry run's line goes here; a device build writes nothing.
    [[maybe_unused]] std::ostream& m_out;
};

bool IsHelp(const char* arg)
{
    return arg && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0);
}

// Whether what was written to out reached it; otherwise one line on standard error says what
// was lost and why (the error of the failed write).
bool Written(std::ostream& out, const char* what)
{
    // Buffered text may fail only when it is flushed, so the stream state is tested afterwards.
    out.flush();
    if (out)
        return true;
    // errno is saved before anything goes to standard error, since that output may change it.
    const int error = errno;
    std::cerr << "cereset: " << what << " cannot be written";
    if (error != 0)
        std::cerr << ": " << std::strerror(error);
    std::cerr << std::endl;
    return false;
}

} // namespace

ResetBackend& SystemResetBackend(std::ostream& out)
{
    // Created on the first call and shared by later ones. It holds a reference to its stream, so
    // the stream must stay alive as long as the back end is used.
    static SystemBackend backend(out);
    return backend;
}

ResetBackend& SystemResetBackend()
{
    return SystemResetBackend(std::cout);
}

bool IsDeviceBuild()
{
#ifdef CERESET_DEVICE
    return true;
#else
    return false;
#endif
}

bool SoftResetDevice(ResetBackend& backend)
{
    return backend.KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
}

void PrintCeResetUsage(std::ostream& out)
{
    out << "usage: cereset [--help]\n"
           "Restarts (soft-resets) the device it runs on at once, through the kernel call\n"
           "KernelIoControl(IOCTL_HAL_REBOOT 0x0101003C, NULL, 0, NULL, 0, NULL). Other arguments are\n"
           "ignored. The exit status is 0, also when the device does not support the restart; 1 when\n"
           "standard output does not take the text of the program.\n";
    if (IsDeviceBuild())
        out << "This is a device build: starting it restarts this machine.\n";
    else
        out << "This is a dry-run build: it prints the call it would make and restarts nothing\n"
               "(a device build is configured with -DCERESET_DEVICE=ON).\n";
}

int CeResetMain(int argc, char** argv, ResetBackend& backend, std::ostream& out)
{
    // Starts at 1 to pass over the program name. A help switch in any position returns before the
    // reset is requested.
    for (int i = 1; i < argc; ++i) {
        if (IsHelp(argv[i])) {
            PrintCeResetUsage(out);
            return Written(out, "the usage text") ? 0 : 1;
        }
    }
    // The result is dropped on purpose of the documented exit status: a refused restart still
    // gives 0, and only lost output gives 1.
    SoftResetDevice(backend);
    return Written(out, IsDeviceBuild() ? "the output" : "the line of the dry run") ? 0 : 1;
}

int CeResetMain(int argc, char** argv, ResetBackend& backend)
{
    return CeResetMain(argc, argv, backend, std::cout);
}

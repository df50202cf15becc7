// Soft reset of the device the program runs on.
//
// On a device build (CMake option CERESET_DEVICE=ON) the reset flushes the file systems and
// restarts the machine through the kernel; every other build performs a dry run that changes
// nothing and prints the call it would make. Tests give SoftResetDevice a recorder instead.
#pragma once

#include <iosfwd>

// The control code of a soft reset request.
inline constexpr unsigned long IOCTL_HAL_REBOOT = 0x0101003C;

class ResetBackend {
public:
    virtual ~ResetBackend() = default;
    // Requests the restart; returns only when the device did not restart (false then).
    virtual bool KernelIoControl(unsigned long code, void* in, unsigned long inSize, void* out, unsigned long outSize,
                                 unsigned long* returned) = 0;
};

// The back end of this build: the kernel restart on a device build; otherwise a dry run that
// writes one line naming the call to `out` and restarts nothing.
ResetBackend& SystemResetBackend(std::ostream& out);
ResetBackend& SystemResetBackend();

// True in a device build, false in the dry-run build.
bool IsDeviceBuild();

// Issues the reset request with no buffers; returns the back end's result.
bool SoftResetDevice(ResetBackend& backend);

// The usage text of the program, as --help prints it.
void PrintCeResetUsage(std::ostream& out);

// The program: with --help (or -h) among its arguments it prints the usage text to `out` and
// requests nothing; any other arguments are ignored and the reset is requested. Returns 0, or 1
// when `out` did not take the text (one line on standard error says so).
int CeResetMain(int argc, char** argv, ResetBackend& backend, std::ostream& out);
int CeResetMain(int argc, char** argv, ResetBackend& backend);

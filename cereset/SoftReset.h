// Soft reset of the device the program runs on.
//
// On a device build (CMake option CERESET_DEVICE=ON) the reset flushes the file systems and
// restarts the machine through the kernel; every other build performs a dry run that changes
// nothing. Tests give SoftResetDevice a recorder instead.
#pragma once

// The control code of a soft reset request.
inline constexpr unsigned long IOCTL_HAL_REBOOT = 0x0101003C;

class ResetBackend {
public:
    virtual ~ResetBackend() = default;
    // Requests the restart; returns only when the device did not restart (false then).
    virtual bool KernelIoControl(unsigned long code, void* in, unsigned long inSize, void* out, unsigned long outSize,
                                 unsigned long* returned) = 0;
};

// The back end of this build: the kernel restart on a device build, a dry run otherwise.
ResetBackend& SystemResetBackend();

// Issues the reset request with no buffers; returns the back end's result.
bool SoftResetDevice(ResetBackend& backend);

// The program: ignores its arguments, requests the reset, returns 0.
int CeResetMain(int argc, char** argv, ResetBackend& backend);

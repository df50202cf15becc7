#include "cereset/SoftReset.h"

#ifdef CERESET_DEVICE
#include <sys/reboot.h>
#include <unistd.h>
#endif

namespace {

class SystemBackend : public ResetBackend {
public:
    bool KernelIoControl(unsigned long code, void*, unsigned long, void*, unsigned long, unsigned long*) override
    {
        if (code != IOCTL_HAL_REBOOT)
            return false;
#ifdef CERESET_DEVICE
        sync();
        return reboot(RB_AUTOBOOT) == 0;
#else
        return false; // dry run: the device is not restarted
#endif
    }
};

} // namespace

ResetBackend& SystemResetBackend()
{
    static SystemBackend backend;
    return backend;
}

bool SoftResetDevice(ResetBackend& backend)
{
    return backend.KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
}

int CeResetMain(int, char**, ResetBackend& backend)
{
    SoftResetDevice(backend);
    return 0;
}

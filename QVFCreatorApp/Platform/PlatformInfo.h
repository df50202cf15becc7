// Platform identification, the removable-drive list, the module directory and the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VyCommon/DirEntry.h"
#include "VyCommon/MrString.h"

namespace gui {

class PlatformInfo {
public:
    // Always "DESKTOP": the program runs on a desktop computer.
    static MrString GetUniqueID();
};

class SkinDeviceInvestigator {
public:
    static constexpr uint32_t kDesktop = 5;
    static uint32_t InvestigateDevice();
};

// One removable drive: its mount folder (with a trailing '/'), sizes and volume name.
class DriveRecord : public DirEntry {
public:
    static constexpr int kRemovable = 2;
    int m_kind = kRemovable;
    uint64_t m_totalBytes = 0;
    uint64_t m_freeBytes = 0;
    MrString m_volumeName{MrString::Wide};
};

// The mounted file systems of removable block devices (USB sticks, memory cards).
void GetRemovableDrives(std::vector<DriveRecord>& drives);
// The same, read from a mount table in /proc/mounts form and a sysfs block folder (tests).
void GetRemovableDrives(std::vector<DriveRecord>& drives, const std::string& mountTable, const std::string& sysBlock);

// Equal paths when every separator is ignored and letter case does not count.
bool SamePathIgnoringSeparators(const std::string& a, const std::string& b);

// The program's folder, always ending with a separator (UTF-16).
MrString GetModuleDirectory();

} // namespace gui

namespace propal {

// The argument part of the process command line, decoded from UTF-8 (UTF-16); empty when there
// are none.
MrString GetCommLine();
// The same from a command line in the Windows form: the program name, quoted when it holds
// blanks, then the arguments.
MrString ExtractArguments(const std::string& commandLine);
// The command line of the running process in that form (arguments with blanks quoted).
std::string ProcessCommandLine();

} // namespace propal

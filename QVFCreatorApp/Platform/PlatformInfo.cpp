/*
 * Answers questions about the machine and the process: device kind, removable drives, program
 * folder and command line. The drive list goes through the mount table line by line, asks sysfs
 * whether each block device is removable and adds sizes and a volume name. The command line is
 * first rebuilt as a single text from the process's argument list, and ExtractArguments then cuts
 * off the program name. ScopeTrace brackets a scope with two trace lines.
 */
#include "QVFCreatorApp/Platform/PlatformInfo.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/statvfs.h>

#include "Platform/Platform.h"
#include "QVFCreatorApp/Platform/PlatformTrace.h"

namespace gui {

namespace fs = std::filesystem;

// Keeps its own copy, so the caller's text need not outlive the constructor. No line end is added
// when tracing: the name has to bring its own.
ScopeTrace::ScopeTrace(const char* name, uint32_t moduleId, int level)
    : m_name(name ? std::string(name).substr(0, 511) : std::string()), m_moduleId(moduleId), m_level(level)
{
    Tracer::Trace(m_moduleId, m_level, "+%s", m_name.c_str());
}

ScopeTrace::~ScopeTrace()
{
    Tracer::Trace(m_moduleId, m_level, "-%s", m_name.c_str());
}

MrString PlatformInfo::GetUniqueID()
{
    MrString id("DESKTOP");
    Tracer::Trace(TRACE_PLATFORM_INFO, 13, "PlatformInfo::GetUniqueID: szString: %s\n", id.GetNarrow());
    return id;
}

uint32_t SkinDeviceInvestigator::InvestigateDevice()
{
    Tracer::Trace(TRACE_CONFIG, 8, "SkinDeviceInvestigator::InvestigateDevice: Desktop detected.\n");
    return kDesktop;
}

namespace {

// Gives the first line without its line end, and an empty text when the file cannot be read.
// IsRemovableBlockDevice thus treats a device without a "removable" file as fixed.
std::string ReadSmallFile(const fs::path& p)
{
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    return s;
}

// /proc/mounts writes blanks in paths as \040 and the like.
std::string UnescapeMountField(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && isdigit(static_cast<unsigned char>(s[i + 1])) &&
            isdigit(static_cast<unsigned char>(s[i + 2])) && isdigit(static_cast<unsigned char>(s[i + 3]))) {
            // The three digits are octal: \040 gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool IsRemovableBlockDevice(const std::string& device, const std::string& sysBlock)
{
    if (device.rfind("/dev/", 0) != 0)
        return false;
    const std::string name = fs::path(device).filename().string();
    std::error_code ec;
    fs::path dir = fs::path(sysBlock) / name;
    if (!fs::exists(dir, ec))
        return false;
    // The entry is a link into the device tree and must be resolved before its parent is taken.
    // For a partition sdb1 the real folder lies inside that of sdb, where the flag is; the parent
    // of the unresolved path would be the sysfs block folder itself.
    const fs::path resolved = fs::canonical(dir, ec);
    if (!ec)
        dir = resolved;
    // A partition keeps the flag in the folder of its disk.
    if (fs::exists(dir / "partition", ec))
        dir = dir.parent_path();
    return ReadSmallFile(dir / "removable") == "1";
}

} // namespace

void GetRemovableDrives(std::vector<DriveRecord>& drives, const std::string& mountTable, const std::string& sysBlock)
{
    drives.clear();
    std::ifstream in(mountTable);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint;
        if (!(fields >> device >> mountPoint))
            continue;
        // Unescaping has to follow the splitting, or a blank inside a mount path would end the
        // field early.
        device = UnescapeMountField(device);
        mountPoint = UnescapeMountField(mountPoint);
        if (!IsRemovableBlockDevice(device, sysBlock))
            continue;
        DriveRecord d;
        std::string root = mountPoint;
        if (root.empty() || root.back() != '/')
            root += '/';
        d.SetEntryPath(MrString::FromUtf8(root, MrString::Wide));
        struct statvfs st {};
        // When this call fails the drive is still listed, with both sizes left at 0. Block counts
        // are in units of f_frsize and are widened before multiplying, so large drives do not
        // overflow where those types have 32 bits.
        if (statvfs(mountPoint.c_str(), &st) == 0) {
            d.m_totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
            d.m_freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
        }
        // Taken from mountPoint and not from root: "/media/STICK" gives "STICK", whereas a path
        // ending in '/' has an empty file name.
        d.m_volumeName = MrString::FromUtf8(fs::path(mountPoint).filename().string(), MrString::Wide);
        drives.push_back(d);
    }
}

void GetRemovableDrives(std::vector<DriveRecord>& drives)
{
    GetRemovableDrives(drives, "/proc/mounts", "/sys/class/block");
}

bool SamePathIgnoringSeparators(const std::string& a, const std::string& b)
{
    auto fold = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (c != '\\' && c != '/')
                out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return out;
    };
    return fold(a) == fold(b);
}

MrString GetModuleDirectory()
{
    return ProgramFolder();
}

} // namespace gui

namespace propal {

MrString ExtractArguments(const std::string& line)
{
    using gui::TRACE_COMMAND_LINE;
    Tracer::Trace(TRACE_COMMAND_LINE, 1, "propal::GetCommLine: Original Commandline: %s\r\n", line.c_str());
    size_t nameEnd = std::string::npos;
    if (!line.empty() && line[0] == '"') {
        // The name runs to the closing quotation mark; the blank after it separates.
        nameEnd = line.find('"', 1);
        if (nameEnd != std::string::npos)
            ++nameEnd;
    } else
        nameEnd = line.find(' ');
    std::string args;
    // In both forms nameEnd is now the index of the separating blank. For "a b" -x, with the
    // quotation marks in the text, the closing mark is at 4, nameEnd is 5 and the arguments start
    // at 6. An unclosed quotation mark leaves npos and so no arguments.
    if (nameEnd != std::string::npos && nameEnd + 1 < line.size())
        args = line.substr(nameEnd + 1);
    if (!args.empty()) {
        Tracer::Trace(TRACE_COMMAND_LINE, 1, "propal::GetCommLine: Extracted arguments: %s\r\n", args.c_str());
        // The bytes are the file system's names (UTF-8): read as 8-bit text, every letter
        // beyond ASCII would name another file.
        return MrString::FromUtf8(args, MrString::Wide);
    }
    if (!line.empty())
        Tracer::Trace(TRACE_COMMAND_LINE, 1, "propal::GetCommLine: No arguments found\r\n");
    return MrString(MrString::Wide);
}

std::string ProcessCommandLine()
{
    // The kernel ends each argument with a zero byte. An argument list of prog and a b becomes
    // prog "a b", and an empty argument becomes a pair of quotation marks so that it is not lost.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string line;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        const std::string arg = raw.substr(start, end - start);
        if (!line.empty())
            line += ' ';
        if (arg.find(' ') != std::string::npos || arg.empty())
            line += '"' + arg + '"';
        else
            line += arg;
        start = end + 1;
    }
    return line;
}

MrString GetCommLine()
{
    return ExtractArguments(ProcessCommandLine());
}

} // namespace propal

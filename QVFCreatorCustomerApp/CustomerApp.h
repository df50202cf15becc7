// The application object of the console map compiler QVFCreatorCustomerApp.
//
// One instance per run. The constructor logs the versions and parses the command line in two
// independent passes (the input-file pass collects every "-i" argument, the switch pass
// fills the switch table), then creates the driver and the run configuration. Configure copies
// the command line into the configuration when at least one input file was accepted or a
// readable GDF database was given (-g), a -g run also the values of Configuration/RunSettings.h
// from the settings file; Execute compiles (-i and -g win over -vs / -v),
// validates or prints the usage text and answers the 32-bit result code. An unreadable -g
// database gives "File not found!", the usage text and a failed run.
//
// Invariants:
//  1. m_inputFiles holds only files that could be opened for reading when the command line was
//     parsed, with a type in 0..65536 and a country code in 0..255, in command-line order.
//  2. m_switches holds only switches that GetSwitchIndex knows, keyed by the text exactly as
//     typed; readers look them up by the lower-case text, so "-O" is kept but never read.
//  3. m_creator and m_config exist from the end of the constructor to the destructor.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Configuration/POICsv/ImportFileSettings.h"
#include "VyCommon/MrString.h"
#include "VyCommon/VyContainer/VyArray.h"

class AppConfig;
class QVFCreator;

// Result codes of a run (the top four bits are the kind, see ProcessExitStatus).
enum : uint32_t {
    kRunOk = 0,
    kRunFailed = 0x40000000u,
};

class CustomerApp {
public:
    static constexpr int kVersionMajor = 106;
    static constexpr int kVersionMinor = 0;
    static constexpr int kSupportedQvfVersion = 36;

    // args: the command-line arguments after the program name (UTF-8). clusterDbPath: where
    // the temporary cluster database of this run lives (empty when none could be prepared).
    CustomerApp(const std::vector<std::string>& args, const std::string& clusterDbPath);
    CustomerApp(const CustomerApp&) = delete;
    CustomerApp& operator=(const CustomerApp&) = delete;
    virtual ~CustomerApp();

    // Copies the command line into the run configuration when an input file was accepted.
    void Configure();
    // Compiles, validates or prints the usage text; returns the result code.
    uint32_t Execute();

    // Index of a switch in the switch table (compared without regard to case), -1 when unknown:
    // -i 0, -o 1, -w 2, -vs 3, -v 4, -ma 5, -mi 6, -mt 7, -g 8.
    static int GetSwitchIndex(const std::string& text);

    // What the passes found (for the front end's tests).
    const VyArray<ImportFileSettings>& GetInputFiles() const { return m_inputFiles; }
    // Value stored under the switch text exactly as given, or null.
    const std::string* FindSwitch(const std::string& text) const;
    AppConfig& GetConfig() { return *m_config; }
    QVFCreator& GetCreator() { return *m_creator; }
    // True when some argument is "-i" (any case): the user asked for a compilation.
    bool InputRequested() const { return m_inputRequested; }

    // The -g database when it was given and can be read, else null.
    const std::string* GdfDatabase() const;

    // Prints the 22 lines of the usage text.
    static void PrintUsage();

    // Small helpers of the passes.
    static bool CanOpenForReading(const std::string& fileName);
    // Why CanOpenForReading refuses the file ("No such file or directory", "not a regular file").
    static std::string UnreadableReason(const std::string& fileName);
    static bool IsSwitch(const std::string& text) { return !text.empty() && text[0] == '-'; }
    static int CountCommas(const std::string& text);
    static bool IsHexPrefix(const std::string& text) { return text.size() >= 2 && text[0] == '0' && text[1] == 'x'; }
    // atoi that cannot overflow: the leading decimal number clamped to the int32 range, 0 when
    // the text does not start with one.
    static int32_t ToInt(const char* text);
    // The -mt value as (value << 16) | 0xFFFF; decimal, hexadecimal after exactly "0x".
    static uint32_t MasterTypeFromText(const std::string& text);
    // The "ERROR:" line of a header switch whose number the map file cannot hold (-w 0..255,
    // -ma and -mi 0..65535, -mt 0..65535 or 0x0..0xFFFF), empty when all fit. A text that is no
    // number counts as 0 and fits.
    std::string HeaderSwitchError() const;

    // The -o value, or "content.qvf".
    std::string TargetFileName() const;
    // False, with an "ERROR:" line, when the target name is empty or ends in a folder separator,
    // or the target exists and is no regular file (nor a link to one), or is one of the input files.
    bool CheckTarget() const;

private:
    void ParseInputSpec();
    void ParseCommandLine();
    int32_t SwitchNumber(const char* lowerCaseSwitch) const;
    uint32_t Validate(bool standardOnly, const std::string& fileName);

    VyArray<ImportFileSettings> m_inputFiles;
    std::map<std::string, std::string> m_switches;
    std::unique_ptr<QVFCreator> m_creator;
    std::unique_ptr<AppConfig> m_config;
    std::vector<std::string> m_args;
    std::string m_clusterDbPath;
    bool m_inputRequested = false;
    // The "ERROR:" line of a setting of the settings file that cannot be used (empty: none).
    std::string m_settingsError;
};

// The process exit status of a result code: its top four bits (0 success, 1 wrong field count,
// 2 empty mandatory column, 3 unreadable file, 4 failed compilation, 5 no valid line). Linux
// keeps only 8 bits of an exit code, so the full code is printed as well (see PrintResultCode).
int ProcessExitStatus(uint32_t code);
// The run's last line when the code is not 0: "Exit code: 0x%08X".
std::string ResultCodeLine(uint32_t code);

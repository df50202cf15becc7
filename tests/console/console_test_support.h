// Helpers of the console tests: a log listener that collects the user lines, a private
// scratch folder, and a runner that starts the console program as a child process.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "Export/ExportPOI/OnBPOIFormat.h"
#include "VyCommon/XLogger.h"
#include "tests/qvf_frame/qvf_map_pois.h"

// Collects every console line while it is installed; restores a closed logger when it goes.
class CapturedLog : public XLoggerListener {
public:
    // mask: the category-1 topics to collect (the console program shows only the user lines).
    explicit CapturedLog(uint32_t mask = XLOG_USER);
    ~CapturedLog() override;
    void OnLogLine(const char* text) override { m_lines.emplace_back(text); }
    const std::vector<std::string>& Lines() const { return m_lines; }
    bool Contains(const std::string& line) const;
    int Count(const std::string& line) const;
    void Clear() { m_lines.clear(); }

private:
    std::vector<std::string> m_lines;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Writes a file (parents created) and returns its path.
    std::string Write(const std::string& name, const std::string& content) const;
    // Names of the entries of a folder (empty when it does not exist).
    static std::vector<std::string> Entries(const std::string& folder);

private:
    std::string m_path;
};

struct ProgramRun {
    int status = -1;                // exit status, -1 when the program did not exit normally
    int signal = 0;                 // the signal that ended it, 0 when it exited
    bool timedOut = false;          // killed by the runner after the time-out
    std::vector<std::string> lines; // standard output, line by line
    std::vector<std::string> errorLines; // standard error, when ProgramOptions::captureErrors
    std::string LastLine() const { return lines.empty() ? std::string() : lines.back(); }
    bool Contains(const std::string& line) const;
};

struct ProgramOptions {
    std::vector<std::pair<std::string, std::string>> environment; // set in the child
    unsigned long fileSizeLimit = 0;                              // RLIMIT_FSIZE, 0: none
    int timeoutSeconds = 120;                                     // then the child is killed
    std::string program;        // the program to start; empty: the console program
    bool captureErrors = false; // collect standard error too (else it goes where the test's goes)
};

// The console program started as a child process with the arguments, TEMP set to tempFolder
// (unset when empty), in the working folder workDir. The destructor kills a child still running.
class StartedProgram {
public:
    StartedProgram(const std::vector<std::string>& args, const std::string& tempFolder, const std::string& workDir,
                   const ProgramOptions& options = ProgramOptions());
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    void Signal(int signal);
    // Waits for the end (killing the child after the time-out) and collects its output.
    ProgramRun Wait(int timeoutSeconds = 120);

private:
    ScratchFolder m_outFolder;
    std::string m_outFile, m_errorFile;
    pid_t m_pid = -1;
    bool m_done = false;
};

// Runs the console program to its end (see StartedProgram).
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& tempFolder, const std::string& workDir,
                      const ProgramOptions& options = ProgramOptions());
// True when the file appears within the time.
bool WaitForFile(const std::string& path, int timeoutSeconds);

// One POI of a map file with the country code of its cluster.
using qvftest::MapPoi;
// Every POI of a map file whose POI cluster B-tree is a single leaf.
bool ReadMapPois(const std::string& file, std::vector<MapPoi>& pois, std::string& error);

// Path of a fixture of tests/console/data.
std::string Fixture(const std::string& name);
// Path of a file of the repository.
std::string SourceFile(const std::string& relative);

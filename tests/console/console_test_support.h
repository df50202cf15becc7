// Helpers of the console tests: a log listener that collects the user lines, a private
// scratch folder, and a runner that starts the console program as a child process.
#pragma once

#include <string>
#include <vector>

#include "VyCommon/XLogger.h"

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
    int status = -1;                 // exit status, -1 when the program did not exit normally
    std::vector<std::string> lines;  // standard output, line by line
    std::string LastLine() const { return lines.empty() ? std::string() : lines.back(); }
    bool Contains(const std::string& line) const;
};

// Runs the console program with the arguments, TEMP set to tempFolder (unset when empty), in the
// working folder workDir.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& tempFolder,
                      const std::string& workDir);

// Path of a fixture of tests/console/data.
std::string Fixture(const std::string& name);
// Path of a file of the repository.
std::string SourceFile(const std::string& relative);

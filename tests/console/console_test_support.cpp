/*
 * Captures what the console program logs inside the test process, and runs it as a child process
 * when its real output and exit status matter. CapturedLog installs itself in the one shared
 * XLogger, so two of them must not overlap. StartedProgram sends the child's output to files in
 * its own scratch folder, and Wait reads them back once the child has ended. Files, unlike pipes,
 * cannot fill up and block a child that nobody reads from.
 */
#include "console_test_support.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"

// Loads the frame first and then the POIs; error is filled by whichever step fails.
bool ReadMapPois(const std::string& file, std::vector<MapPoi>& pois, std::string& error)
{
    std::vector<uint8_t> bytes;
    OnBQVFFrame frame;
    if (!ReadQVFFile(file, bytes, frame, &error))
        return false;
    return qvftest::ReadMapPois(bytes, frame, pois, error);
}

CapturedLog::CapturedLog(uint32_t mask)
{
    XLogger* log = XLogger::Instance();
    log->Reset();
    log->SetMasks(mask, mask);
    log->Open(this, nullptr);
}

// The logger was given a pointer to this object, so it has to let go before the collected lines
// are destroyed.
CapturedLog::~CapturedLog()
{
    XLogger::Instance()->Reset();
}

bool CapturedLog::Contains(const std::string& line) const
{
    return Count(line) > 0;
}

// Compares whole strings, including newlines inside the logged text; part of a line does not
// count.
int CapturedLog::Count(const std::string& line) const
{
    return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line));
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/console-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    // If it fails, the path stays empty and the destructor removes nothing.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) != nullptr)
        m_path = buf.data();
}

ScratchFolder::~ScratchFolder()
{
    // With an error code remove_all reports file system errors there instead of throwing out of
    // the destructor.
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& content) const
{
    const std::string path = File(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

std::vector<std::string> ScratchFolder::Entries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

bool ProgramRun::Contains(const std::string& line) const
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

StartedProgram::StartedProgram(const std::vector<std::string>& args, const std::string& tempFolder,
                               const std::string& workDir, const ProgramOptions& options)
{
    // Set before the fork, so that parent and child agree on the paths.
    m_outFile = m_outFolder.File("stdout.txt");
    if (options.captureErrors)
        m_errorFile = m_outFolder.File("stderr.txt");
    m_pid = ::fork();
    if (m_pid == 0) {
        const int fd = ::open(m_outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the exit handlers and stream buffers copied from the test process, which
        // exit would run and flush a second time.
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::chdir(workDir.c_str()) != 0)
            ::_exit(127);
        if (!m_errorFile.empty()) {
            const int err = ::open(m_errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || ::dup2(err, STDERR_FILENO) < 0)
                ::_exit(127);
        }
        if (tempFolder.empty())
            ::unsetenv("TEMP");
        else
            ::setenv("TEMP", tempFolder.c_str(), 1);
        ::unsetenv("QVF_TEST_HOLD");
        // Applied last, so an option can override TEMP or set QVF_TEST_HOLD again.
        for (const auto& [name, value] : options.environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        // An ignored signal stays ignored across execv; by default SIGXFSZ would kill the program
        // instead of letting the write fail.
        if (options.fileSizeLimit != 0) {
            // A write beyond the limit fails with EFBIG, as on a full disk.
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {
                options.fileSizeLimit, options.fileSizeLimit
            };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The signals the program handles reach it unblocked and with their default action.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        std::vector<char*> argv;
        std::string program = options.program.empty() ? std::string(QVF_CONSOLE_PROGRAM) : options.program;
        argv.push_back(program.data());
        // execv takes writable pointers. The copies are complete before their addresses are taken,
        // so no reallocation can invalidate them.
        std::vector<std::string> copies(args);
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

StartedProgram::~StartedProgram()
{
    // Once Wait has reaped the child, its pid may belong to another process, so it must not be
    // signalled. A failed fork leaves -1, which kill would take as every process it may signal.
    if (m_pid > 0 && !m_done) {
        ::kill(m_pid, SIGKILL);
        int ignored = 0;
        ::waitpid(m_pid, &ignored, 0);
    }
}

void StartedProgram::Signal(int signal)
{
    if (m_pid > 0 && !m_done)
        ::kill(m_pid, signal);
}

ProgramRun StartedProgram::Wait(int timeoutSeconds)
{
    ProgramRun run;
    int wstatus = 0;
    bool exited = false;
    // Polls every 10 ms, 100 times a second: 120 seconds make 12000 polls.
    for (int i = 0; m_pid > 0 && i < timeoutSeconds * 100; ++i) {
        const pid_t r = ::waitpid(m_pid, &wstatus, WNOHANG);
        if (r == m_pid) {
            exited = true;
            break;
        }
        ::usleep(10000);
    }
    if (!exited && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &wstatus, 0);
        run.timedOut = true;
    }
    m_done = true;
    // After a time-out status stays -1 and signal 0, so the runner's own SIGKILL is not mistaken
    // for a crash.
    if (!run.timedOut && WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    if (!run.timedOut && WIFSIGNALED(wstatus))
        run.signal = WTERMSIG(wstatus);
    auto read = [](const std::string& file, std::vector<std::string>& lines) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        // getline removes the newline, so a text ending in two newlines gives an extra empty line
        // here, unlike in CapturedLog.
        while (std::getline(in, line))
            lines.push_back(line);
    };
    read(m_outFile, run.lines);
    if (!m_errorFile.empty())
        read(m_errorFile, run.errorLines);
    return run;
}

// Tests for existence only; the file may still be growing when this returns.
bool WaitForFile(const std::string& path, int timeoutSeconds)
{
    for (int i = 0; i < timeoutSeconds * 100; ++i) {
        if (::access(path.c_str(), F_OK) == 0)
            return true;
        ::usleep(10000);
    }
    return false;
}

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& tempFolder, const std::string& workDir,
                      const ProgramOptions& options)
{
    StartedProgram program(args, tempFolder, workDir, options);
    return program.Wait(options.timeoutSeconds);
}

// Only builds the path, so it also serves for files that are meant to be missing.
std::string Fixture(const std::string& name)
{
    return std::string(QVF_SOURCE_DIR) + "/tests/console/data/" + name;
}

std::string SourceFile(const std::string& relative)
{
    return std::string(QVF_SOURCE_DIR) + "/" + relative;
}

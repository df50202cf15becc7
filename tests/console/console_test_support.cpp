#include "console_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

CapturedLog::CapturedLog(uint32_t mask)
{
    XLogger* log = XLogger::Instance();
    log->Reset();
    log->SetMasks(mask, mask);
    log->Open(this, nullptr);
}

CapturedLog::~CapturedLog()
{
    XLogger::Instance()->Reset();
}

bool CapturedLog::Contains(const std::string& line) const
{
    return Count(line) > 0;
}

int CapturedLog::Count(const std::string& line) const
{
    return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line));
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/console-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) != nullptr)
        m_path = buf.data();
}

ScratchFolder::~ScratchFolder()
{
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
    std::sort(names.begin(), names.end());
    return names;
}

bool ProgramRun::Contains(const std::string& line) const
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& tempFolder,
                      const std::string& workDir)
{
    ProgramRun run;
    ScratchFolder outFolder;
    const std::string outFile = outFolder.File("stdout.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::chdir(workDir.c_str()) != 0)
            ::_exit(127);
        if (tempFolder.empty())
            ::unsetenv("TEMP");
        else
            ::setenv("TEMP", tempFolder.c_str(), 1);
        std::vector<char*> argv;
        std::string program = QVF_CONSOLE_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copies(args);
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    std::ifstream in(outFile, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        run.lines.push_back(line);
    return run;
}

std::string Fixture(const std::string& name)
{
    return std::string(QVF_SOURCE_DIR) + "/tests/console/data/" + name;
}

std::string SourceFile(const std::string& relative)
{
    return std::string(QVF_SOURCE_DIR) + "/" + relative;
}

/*
 * Runs work in child processes and measures what a program costs. PrepareCompileFolder lays out a
 * folder, then RunInFolder forks, and the child sets its directory, processors, environment and
 * output before it becomes the program, while the parent waits and reads the usage.
 * RunInChildProcess forks the same way but runs a function. In both, a child that exits with
 * another status than 0 or is ended by a signal counts as failed.
 */
#include "bench/common/ConsoleRun.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace qvfbench {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

double UserAndSystemSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Keeps the calling process on the first count of its allowed processors.
bool PinToFirst(int count)
{
    cpu_set_t allowed, pinned;
    CPU_ZERO(&allowed);
    CPU_ZERO(&pinned);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    // With processors 2, 3 and 6 allowed and a count of 2, this pins to 2 and 3. A count above the
    // number allowed takes them all.
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &pinned);
            ++taken;
        }
    return taken > 0 && sched_setaffinity(0, sizeof pinned, &pinned) == 0;
}

} // namespace

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return UserAndSystemSeconds(u);
}

long PeakResidentKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void PrepareCompileFolder(const std::string& dir)
{
    fs::create_directories(dir + "/tmp");
    fs::create_directories(dir + "/work/Celdrith/BorderDB");
    std::ofstream(dir + "/work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg") << "1\n0:sqlite:border.db\n";
    std::ofstream(dir + "/work/Celdrith/BorderDB/BorderDB_Navteq2.cfg") << "1\n0:sqlite:border.db\n";
    std::ofstream(dir + "/settings.ini") << "";
    // A store that does not exist is no error here.
    fs::remove(dir + "/work/Celdrith/BorderDB/border.db");
}

int AllowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(sysconf(_SC_NPROCESSORS_ONLN));
}

bool RunInChildProcess(const std::function<bool()>& work)
{
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        bool ok = false;
        // An exception must not leave this block, or the child would go on running the parent's
        // code.
        try {
            ok = work();
        } catch (...) {
            ok = false;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        // Skips exit handlers and static destructors, which belong to the parent; hence the
        // flushes by hand.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProcessRun RunInFolder(const std::vector<std::string>& args, const std::string& dir, const std::string& outFile,
                       int processors)
{
    ProcessRun r;
    if (args.empty())
        return r;
    std::fflush(stdout);
    std::fflush(stderr);
    const double t0 = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || (processors > 0 && !PinToFirst(processors)))
            _exit(127);
        setenv("TEMP", (dir + "/tmp").c_str(), 1);
        setenv("QVF_SETTINGS_FILE", (dir + "/settings.ini").c_str(), 1);
        // Comes after chdir, so a relative outFile lands in dir.
        if (!freopen(outFile.c_str(), "w", stdout) || dup2(fileno(stdout), STDERR_FILENO) < 0)
            _exit(127);
        // The pointers refer to the strings in args, which live until execv replaces the process.
        // execv does not search PATH.
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, not a sum over earlier runs.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = Now() - t0;
    r.peakKiB = usage.ru_maxrss;
    r.cpuSeconds = UserAndSystemSeconds(usage);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

} // namespace qvfbench

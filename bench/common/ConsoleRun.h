// The console program run by a benchmark: each compile a process of its own in a folder of its
// own, with TEMP and the settings file there and a fresh permanent-ID store.
#ifndef QVF_BENCH_CONSOLE_RUN_H
#define QVF_BENCH_CONSOLE_RUN_H

#include <functional>
#include <string>
#include <vector>

namespace qvfbench {

// Seconds of the steady clock.
double Now();
// User and system seconds of this process so far.
double CpuSeconds();
// Peak resident memory of this process so far, in KiB.
long PeakResidentKiB();

struct ProcessRun {
    bool ok = false; // exit status 0
    double seconds = 0;
    double cpuSeconds = 0; // user and system time of the process and its threads
    long peakKiB = 0;      // peak resident memory of the process
};

// The processors this process may run on.
int AllowedProcessors();

// Makes dir ready for a compile: its TEMP folder, the permanent-ID store configuration of both
// flavours (the store itself removed) and an empty settings file.
void PrepareCompileFolder(const std::string& dir);

// Runs args (the program first) in dir with TEMP and the settings file set there; its standard
// output and standard error go to outFile. With processors > 0 the program may run on the first
// that many of the processors this process may use, as `taskset` would pin it.
ProcessRun RunInFolder(const std::vector<std::string>& args, const std::string& dir, const std::string& outFile,
                       int processors = 0);

// Runs work in a child process of this one and waits for it; whether it answered true. A program
// started by this one counts the memory this process holds when it starts as its own peak (the
// kernel keeps the peak of the copy it began as), so a bench that builds large inputs builds them
// here and stays small for the runs it measures.
bool RunInChildProcess(const std::function<bool()>& work);

} // namespace qvfbench

#endif

// Stops a run of a compiler program (the console and the GUI compiler) cleanly on SIGTERM,
// SIGINT and SIGHUP.
//
// The constructor blocks the three signals in the calling thread (so in every thread started
// afterwards: create it first in main) and starts one thread that waits for them. When one
// arrives, that thread logs "ERROR: Run stopped by signal %d (%s)!", removes every path
// registered with RunCleanup (the run's temporary folder, a temporary map file), and ends the
// process by that same signal, so the caller sees a run that failed. The destructor stops the
// waiting thread; signals that arrive after it are not handled.
#pragma once

#include <atomic>
#include <csignal>
#include <thread>

class SignalGuard {
public:
    SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;
    ~SignalGuard();

private:
    void Wait();

    sigset_t m_set{};
    std::atomic<bool> m_stopping{false};
    std::jthread m_thread;
};

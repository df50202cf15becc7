/*
 * Handles the signals as ordinary work on one thread: they stay blocked, and Wait takes them with
 * sigwait, so logging and removing files there is not bound by the limits of a signal handler.
 */
#include "VyCommon/SignalGuard.h"

#include <cstdio>
#include <cstring>
#include <pthread.h>

#include "Platform/RunCleanup.h"
#include "VyCommon/XLogger.h"

SignalGuard::SignalGuard()
{
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGTERM);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
    // Started after the mask is set, because a new thread inherits it and sigwait needs these
    // signals blocked.
    m_thread = std::jthread([this] { Wait(); });
}

SignalGuard::~SignalGuard()
{
    m_stopping = true;
    // Wakes the waiting thread; it sees m_stopping and returns.
    pthread_kill(m_thread.native_handle(), SIGHUP);
}

void SignalGuard::Wait()
{
    for (;;) {
        int signal = 0;
        if (sigwait(&m_set, &signal) != 0)
            continue;
        if (m_stopping)
            return;
        XLogger::Instance()->Log(XLOG_USER, "ERROR: Run stopped by signal %d (%s)!", signal, strsignal(signal));
        RunCleanup::RemoveAll();
        // Death by a signal does not flush the stdio buffers.
        std::fflush(stdout);
        // End the process by the same signal: the default action, now unblocked here.
        std::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        pthread_kill(pthread_self(), signal);
        return;
    }
}

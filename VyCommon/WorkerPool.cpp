/*
 * Runs the worker side of the pool and decides how many threads the shared one gets. Workers sleep
 * in Work until Submit queues a task or the destructor requests a stop.
 */
#include "VyCommon/WorkerPool.h"

#include <sched.h>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<unsigned> g_sharedThreads{0};

unsigned AvailableProcessors()
{
    // The affinity mask counts only permitted processors: a process bound to 4 of 64 gets 4.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return unsigned(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}
} // namespace

WorkerPool::WorkerPool(unsigned threads)
{
    m_workers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        m_workers.emplace_back([this](std::stop_token stop) { Work(stop); });
}

WorkerPool::~WorkerPool()
{
    // Every worker is told to stop before the first join, so they wind down together.
    for (std::jthread& t : m_workers)
        t.request_stop();
    m_wake.notify_all();
    m_workers.clear(); // joins
}

void WorkerPool::Work(std::stop_token stop)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The wait can return true with tasks queued although a stop was requested, hence the
            // second test.
            if (!m_wake.wait(lock, stop, [this] { return !m_queue.empty(); }) || stop.stop_requested())
                return; // stop requested: what is still queued is dropped
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs without the mutex, so other workers can pick up tasks meanwhile.
        task(); // a packaged task: its exception goes to its future
    }
}

void WorkerPool::SetSharedThreadCount(unsigned threads)
{
    g_sharedThreads = threads;
}

unsigned WorkerPool::Processors()
{
    return AvailableProcessors();
}

unsigned WorkerPool::ThreadCount()
{
    if (unsigned n = g_sharedThreads.load())
        return n;
    if (const char* env = std::getenv("QVF_THREADS")) {
        const long v = std::strtol(env, nullptr, 10);
        // Values outside 1 to 256 are ignored, not clamped: "300" falls through to the default,
        // while "12" gives 12 despite kDefaultMaxThreads.
        if (v > 0 && v <= 256)
            return unsigned(v);
    }
    const unsigned n = AvailableProcessors();
    return n < kDefaultMaxThreads ? n : kDefaultMaxThreads;
}

WorkerPool& WorkerPool::Shared()
{
    static WorkerPool pool(ThreadCount());
    return pool;
}

// A fixed set of worker threads that runs submitted tasks in submission order of pick-up.
//
//     WorkerPool& pool = WorkerPool::Shared();          // the pool of the run
//     std::future<int> f = pool.Submit([] { return 6 * 7; });
//     int v = f.get();                                  // rethrows what the task threw
//
// Invariants:
//  1. A task's result or exception travels through its future; a throwing task never ends a
//     worker or the process.
//  2. The destructor asks the workers to stop, lets them finish the task in hand and joins them
//     (std::jthread), also when the owner is left by an exception. Tasks not yet started are
//     dropped: their futures report a broken promise.
//  3. A pool of 0 threads runs every task at once on the submitting thread.
//
// The shared pool is built on first use with ThreadCount() threads: the value set by
// SetSharedThreadCount, else the environment variable QVF_THREADS, else the processors this
// process may run on, at most kDefaultMaxThreads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

class WorkerPool {
public:
    static constexpr unsigned kDefaultMaxThreads = 8;

    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned Threads() const { return unsigned(m_workers.size()); }

    template <class F> std::future<std::invoke_result_t<F&>> Submit(F task)
    {
        using R = std::invoke_result_t<F&>;
        auto job = std::make_shared<std::packaged_task<R()>>(std::move(task));
        std::future<R> result = job->get_future();
        if (m_workers.empty()) {
            (*job)();
            return result;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.emplace_back([job] { (*job)(); });
        }
        m_wake.notify_one();
        return result;
    }

    // The pool of the run.
    static WorkerPool& Shared();
    // Thread count of the shared pool; takes effect only before its first use. 0: the default.
    static void SetSharedThreadCount(unsigned threads);
    // The count the shared pool is (or will be) built with.
    static unsigned ThreadCount();
    // The processors this process may run on.
    static unsigned Processors();

private:
    void Work(std::stop_token stop);

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::jthread> m_workers;
};

// Waits, on every way out of its scope, for the tasks of a queue still in flight, so that none
// outlives what it was given: 'futureOf' picks the future of an element.
template <class Queue, class FutureOf> class InFlightWait {
public:
    InFlightWait(Queue& queue, FutureOf futureOf) : m_queue(queue), m_futureOf(futureOf) {}
    ~InFlightWait()
    {
        for (auto& item : m_queue) {
            auto& future = m_futureOf(item);
            if (future.valid())
                future.wait();
        }
    }
    InFlightWait(const InFlightWait&) = delete;
    InFlightWait& operator=(const InFlightWait&) = delete;

private:
    Queue& m_queue;
    FutureOf m_futureOf;
};

// Waits for every task of the list, also after one failed, then throws the first failure (in the
// order of the list), if any.
template <class T> void WaitForAll(std::vector<std::future<T>>& tasks)
{
    std::exception_ptr failure;
    for (std::future<T>& t : tasks)
        try {
            t.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    if (failure)
        std::rethrow_exception(failure);
}

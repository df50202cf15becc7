// Tasks handed to a worker pool and taken back in the order they were handed out: the block
// writers' workers read and convert clusters while one thread writes them in file order.
//
//     OrderedWork work(pool);
//     for (size_t i = 0; i < n; ++i)
//         work.Add([&, i] { Convert(i); }, [&, i] { Write(i); });
//     work.Finish();
//
// Invariants:
//  1. Every take runs on the calling thread, in the order of Add, after its task has finished;
//     a task's exception comes out of the call that takes it back.
//  2. At most four tasks per worker are in hand; Add first takes back what is done.
//  3. On every way out (an exception included) the tasks in hand are waited for.
//  4. A task added with here = true runs at once on the calling thread.
#ifndef QVF_ORDEREDWORK_H
#define QVF_ORDEREDWORK_H

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <future>

#include "VyCommon/WorkerPool.h"

class OrderedWork {
public:
    explicit OrderedWork(WorkerPool& pool)
        : m_pool(pool), m_window(4 * size_t(std::max(1u, pool.Threads()))), m_drain(m_inFlight, &FutureOf)
    {
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    template <class Task> void Add(Task task, std::function<void()> take, bool here = false)
    {
        if (here) {
            task();
            std::promise<void> now;
            now.set_value();
            m_inFlight.push_back(InFlight{now.get_future(), std::move(take)});
        } else {
            m_inFlight.push_back(InFlight{m_pool.Submit(std::move(task)), std::move(take)});
        }
        while (!m_inFlight.empty() &&
               (m_inFlight.size() >= m_window ||
                m_inFlight.front().done.wait_for(std::chrono::seconds(0)) == std::future_status::ready))
            TakeOldest();
    }
    // Takes back every task still in hand.
    void Finish()
    {
        while (!m_inFlight.empty())
            TakeOldest();
    }

private:
    struct InFlight {
        std::future<void> done;
        std::function<void()> take;
    };
    static std::future<void>& FutureOf(InFlight& f) { return f.done; }
    void TakeOldest()
    {
        InFlight f = std::move(m_inFlight.front());
        m_inFlight.pop_front();
        f.done.get();
        f.take();
    }

    WorkerPool& m_pool;
    const size_t m_window;
    std::deque<InFlight> m_inFlight;
    InFlightWait<std::deque<InFlight>, std::future<void>& (*)(InFlight&)> m_drain;
};

#endif

// The worker pool of a run and the per-thread log capture its tasks use.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {

class Lines : public XLoggerListener {
public:
    void OnLogLine(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

} // namespace

TEST(WorkerPool, ResultsComeBackThroughTheirFutures)
{
    for (unsigned threads : {0u, 1u, 3u}) {
        SCOPED_TRACE(threads);
        WorkerPool pool(threads);
        EXPECT_EQ(pool.Threads(), threads);
        std::vector<std::future<int>> results;
        for (int i = 0; i < 20; ++i)
            results.push_back(pool.Submit([i] { return i * i; }));
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(results[size_t(i)].get(), i * i);
    }
}

TEST(WorkerPool, ZeroThreadsRunsOnTheCallingThread)
{
    WorkerPool pool(0);
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_EQ(pool.Submit([] { return std::this_thread::get_id(); }).get(), caller);
}

TEST(WorkerPool, TasksRunOnTheWorkersNotTheCaller)
{
    WorkerPool pool(2);
    std::set<std::thread::id> ids;
    for (int i = 0; i < 8; ++i)
        ids.insert(pool.Submit([] { return std::this_thread::get_id(); }).get());
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
    EXPECT_LE(ids.size(), 2u);
}

TEST(WorkerPool, AThrowingTaskReachesItsFutureAndTheWorkerGoesOn)
{
    WorkerPool pool(1);
    std::future<int> bad = pool.Submit([]() -> int { throw std::runtime_error("cluster 7 failed"); });
    std::future<int> good = pool.Submit([] { return 5; });
    try {
        bad.get();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cluster 7 failed");
    }
    EXPECT_EQ(good.get(), 5);
}

TEST(WorkerPool, DestructionFinishesTheTaskInHandAndDropsTheRest)
{
    std::atomic<bool> started{false}, release{false}, finished{false};
    std::future<void> first, second;
    std::jthread releaser; // outlives the pool: its destructor waits for the release
    {
        WorkerPool pool(1);
        first = pool.Submit([&] {
            started = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            finished = true;
        });
        second = pool.Submit([] {});
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        releaser = std::jthread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release = true;
        });
    } // joins: waits for the first task
    EXPECT_TRUE(finished);
    first.get();
    try {
        second.get();
        ADD_FAILURE() << "a dropped task reported a result";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::future_errc::broken_promise));
    }
}

TEST(WorkerPool, SharedThreadCount)
{
    // The shared pool itself is not built here: only the count it would get.
    ::setenv("QVF_THREADS", "3", 1);
    EXPECT_EQ(WorkerPool::ThreadCount(), 3u);
    WorkerPool::SetSharedThreadCount(5);
    EXPECT_EQ(WorkerPool::ThreadCount(), 5u);
    WorkerPool::SetSharedThreadCount(0);
    ::setenv("QVF_THREADS", "0", 1); // not a count: the processors decide, at most 8
    EXPECT_GE(WorkerPool::ThreadCount(), 1u);
    EXPECT_LE(WorkerPool::ThreadCount(), 8u);
    ::unsetenv("QVF_THREADS");
}

TEST(XLogCapture, LinesOfAWorkerAreWrittenWhenReplayed)
{
    Lines out;
    XLogger* log = XLogger::Instance();
    log->Reset();
    log->SetMasks(0x10001000u, 0x10000000u);
    log->Open(&out, nullptr);
    WorkerPool pool(2);
    auto work = [log](int n) {
        XLogCapture capture;
        log->Log(XLOG_USER, "cluster %d converted", n);
        log->Log(XLOG_DETAIL, "not shown %d", n); // the replay applies the masks
        return capture.TakeLines();
    };
    std::future<XLogCapture::Lines> a = pool.Submit([&] { return work(1); });
    std::future<XLogCapture::Lines> b = pool.Submit([&] { return work(2); });
    XLogCapture::Lines second = b.get(), first = a.get();
    EXPECT_TRUE(out.lines.empty()) << "nothing written while captured";
    log->Replay(first);
    log->Log(XLOG_USER, "main %s", "line");
    log->Replay(second);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"cluster 1 converted", "main line", "cluster 2 converted"}));
    log->Reset();
}

// A line logged on a worker and written later is kept as the first error as it would have been
// when logged directly: an error message, while errors are remembered.
TEST(XLogCapture, ReplayedErrorsAreKeptAsTheFirstError)
{
    struct Case {
        const char* format;
        const char* argument;
        bool remember;
        bool kept;
    };
    const Case cases[] = {
        {"ERROR: row %s is bad", "7", true, true},   {"error in %s", "line 3", true, true},
        {"GigaBase error %s", "17", true, true},     {"Warning: %s", "late", true, false},
        {"ERROR: row %s is bad", "8", false, false},
    };
    for (const Case& c : cases) {
        Lines out;
        XLogger* log = XLogger::Instance();
        log->Reset();
        log->SetMasks(0x10001000u, 0x10000000u);
        log->Open(&out, nullptr);
        log->RememberFirstError(c.remember);
        WorkerPool pool(1);
        XLogCapture::Lines lines = pool.Submit([&] {
                                           XLogCapture capture;
                                           log->Log(XLOG_USER, c.format, c.argument);
                                           return capture.TakeLines();
                                       })
                                       .get();
        std::string first;
        bool shown = false;
        EXPECT_FALSE(log->FirstError(first, shown)) << c.format << ": nothing kept while captured";
        log->Replay(lines);
        EXPECT_EQ(log->FirstError(first, shown), c.kept) << c.format;
        if (c.kept) {
            EXPECT_EQ(first, out.lines.at(0));
            EXPECT_TRUE(shown);
        }
        log->Reset();
    }
}

// The guard of a queue of tasks in flight waits for each of them when its scope is left, also
// by an exception; tasks already waited for or never started are no obstacle.
TEST(InFlightWait, LeavingTheScopeWaitsForEveryTaskInFlight)
{
    for (bool byException : {false, true}) {
        WorkerPool pool(2);
        std::atomic<int> finished{0};
        std::vector<std::future<void>> tasks;
        try {
            InFlightWait wait(tasks, [](std::future<void>& f) -> std::future<void>& { return f; });
            for (int i = 0; i < 4; ++i)
                tasks.push_back(pool.Submit([&finished] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    ++finished;
                }));
            tasks.front().get();  // waited for already: no longer valid
            tasks.emplace_back(); // no task at all
            if (byException)
                throw std::runtime_error("left early");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(finished.load(), 4) << byException;
    }
}

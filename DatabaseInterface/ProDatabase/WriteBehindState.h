#pragma once
// What a ProDatabase shares with the thread of its WriteBehind: the connection's turn, the
// writes waiting, the failure. Only ProDatabase's own sources include this.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "VyCommon/WorkerPool.h"

// The database whose turn the calling thread holds (ProDatabase::Use, the writing thread).
inline thread_local const ProDatabase* t_proDatabaseHolding = nullptr;

// The database with a WriteBehind (one in the process at a time).
inline std::atomic<ProDatabase*> g_proDatabaseBehind{nullptr};

struct ProDatabase::Background {
    // Rows a write does in one turn of the connection: a call of another thread waits for at
    // most these.
    static constexpr size_t kRowsPerTurn = 16;
    // Writes waiting at most; a hand-over beyond waits for the thread (memory stays bounded).
    static constexpr size_t kMostWaiting = 4;
    // How long a thread waiting for the turn tries before it sleeps.
    static constexpr std::chrono::microseconds kSpinTime{20};

    struct Job {
        const dbmeta::TableDesc* table;
        size_t rows;
        oid_t largestInserted;
        std::function<void(size_t, size_t)> write;
    };

    explicit Background(ProDatabase& database) : db(database) {}

    // The connection's turn for the calling thread (not the writing thread's). The turns are
    // short (a call, a few rows): the threads spin a while before they sleep, as a sleep and a
    // wake-up cost more than most waits.
    void Acquire()
    {
        wanted.fetch_add(1);
        TakeTurn();
        if (wanted.fetch_sub(1) == 1)
            wanted.notify_all();
    }
    void Release() { turn.unlock(); }
    void TakeTurn()
    {
        if (Spin([this] { return turn.try_lock(); }))
            return;
        turn.lock();
    }
    // For the writing thread: until no other thread waits for the turn.
    void LetOthersGo()
    {
        if (Spin([this] { return wanted.load(std::memory_order_acquire) == 0; }))
            return;
        for (int w = wanted.load(); w != 0; w = wanted.load())
            wanted.wait(w);
    }
    // Tries done() for at most kSpinTime; whether it came true. Only where the threads have
    // processors to spare: on fewer a spin takes the time of the thread it waits for.
    template <class F> static bool Spin(F done)
    {
        if (done())
            return true;
        static const bool spare = WorkerPool::Processors() >= 4;
        if (!spare)
            return false;
        const auto end = std::chrono::steady_clock::now() + kSpinTime;
        for (;;) {
            for (int k = 0; k < 32; ++k) {
                Pause();
                if (done())
                    return true;
            }
            if (std::chrono::steady_clock::now() >= end)
                return false;
        }
    }
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    // Whether a write waits or runs.
    bool AnyWaiting()
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        return !jobs.empty();
    }
    // Waits until no write of the tables (none given: of any table) waits or runs.
    void Drain(const std::vector<const dbmeta::TableDesc*>* tables)
    {
        std::unique_lock<std::mutex> lock(queueMutex);
        done.wait(lock, [&] {
            if (tables == nullptr)
                return jobs.empty();
            for (const Job& j : jobs)
                for (const dbmeta::TableDesc* t : *tables)
                    if (j.table == t)
                        return false;
            return true;
        });
    }
    // The largest object id the writes waiting or running insert into t (0: none).
    oid_t LargestWaiting(const dbmeta::TableDesc* t)
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        oid_t largest = 0;
        for (const Job& j : jobs)
            if (j.table == t && j.largestInserted > largest)
                largest = j.largestInserted;
        return largest;
    }

    void Run();

    ProDatabase& db;
    std::mutex turn;              // held by the thread using the connection
    std::atomic<int> wanted{0};   // threads waiting for the turn; the writing thread lets them go first
    std::mutex queueMutex;        // guards jobs, failure, inPlace, stop
    std::condition_variable queued, done;
    std::deque<Job> jobs;         // the front one runs
    // Writes done, dropped by the thread that handed them over (its memory goes back where it came from).
    std::vector<std::function<void(size_t, size_t)>> spent;
    std::exception_ptr failure;
    bool inPlace = false;         // after Handle(): writes are done by the thread handing them over
    bool stop = false;
    std::thread thread;
};

// One call's use of the connection while a WriteBehind lives: waits for the writes of the
// tables the call touches (all for none), then holds the connection's turn until it ends.
// Nothing without a WriteBehind, and nothing within a call that holds the turn already.
class ProDatabase::Use {
public:
    Use(const ProDatabase& db, const dbmeta::TableDesc* table, bool drain = true);
    // The tables the query reads besides t wait as well.
    Use(const ProDatabase& db, const dbmeta::TableDesc& t, const dbQuery* query);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    void Enter(const ProDatabase& db, const std::vector<const dbmeta::TableDesc*>* tables, bool drain);
    Background* m_background = nullptr;
    const ProDatabase* m_previous = nullptr;
};

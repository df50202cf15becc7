// ProDatabase::WriteBehind: a connection's writes on a thread of their own, and the turns of the
// connection's users meanwhile (ProDatabase::Use).

#include <algorithm>
#include <system_error>

#include "DatabaseInterface/ProDatabase/QueryTranslator.h"
#include "DatabaseInterface/ProDatabase/WriteBehindState.h"

using dbmeta::TableDesc;

// Lets one thread hand over row writes and go on while a second thread does them on the same
// connection. Queue adds jobs, and Run takes them front first and writes them in slices, each
// under the connection's turn. A draining Use waits for the jobs of its tables before it takes the
// turn, so its call finds their rows written. The turn mutex covers the connection, queueMutex the
// job list and the failure. A failed write surfaces at a later Queue or in Finish, which also ends
// the thread.
ProDatabase::Use::Use(const ProDatabase& db, const TableDesc* table, bool drain)
{
    if (table == nullptr)
        Enter(db, nullptr, drain);
    else {
        const std::vector<const TableDesc*> tables{table};
        Enter(db, &tables, drain);
    }
}

ProDatabase::Use::Use(const ProDatabase& db, const TableDesc& t, const dbQuery* query)
{
    Background* b = db.m_background.load(std::memory_order_acquire);
    std::vector<const TableDesc*> tables{&t};
    // Translating costs time, so it is done only while a job waits or runs and this thread would
    // really have to wait.
    if (b != nullptr && t_proDatabaseHolding != &db && query != nullptr && b->AnyWaiting()) {
        // The tables the query reads besides t (through references), as its translation names them.
        dbquery::Translate(
            t, query,
            [&db, &tables](const std::string& name) {
                const TableDesc* found = db.FindTable(name);
                if (found != nullptr && std::find(tables.begin(), tables.end(), found) == tables.end())
                    tables.push_back(found);
                return found;
            },
            [](const std::string&, const std::string&) { return false; });
    }
    Enter(db, &tables, true);
}

void ProDatabase::Use::Enter(const ProDatabase& db, const std::vector<const TableDesc*>* tables, bool drain)
{
    Background* b = db.m_background.load(std::memory_order_acquire);
    // A nested call leaves m_background null, so its destructor gives nothing back; the outer Use
    // keeps the turn.
    if (t_proDatabaseHolding == &db)
        return;
    if (b != nullptr) {
        // Before Acquire: the writing thread needs the turn to finish its jobs, so draining while
        // holding it would deadlock.
        if (drain)
            b->Drain(tables);
        b->Acquire();
        m_previous = t_proDatabaseHolding;
        t_proDatabaseHolding = &db;
        m_background = b;
    }
    // Rows held for a rewrite of a table the call touches are written first (a call that does not
    // wait, a count of ids or the end of a stream, needs them not).
    if (drain && db.HeldTouched(tables)) {
        try {
            const_cast<ProDatabase&>(db).WriteHeldInPlace();
        } catch (...) {
            // A constructor that throws gets no destructor call, so the turn is given back here.
            if (m_background != nullptr) {
                t_proDatabaseHolding = m_previous;
                m_background->Release();
                m_background = nullptr;
            }
            throw;
        }
    }
}

ProDatabase::Use::~Use()
{
    if (m_background == nullptr)
        return;
    t_proDatabaseHolding = m_previous;
    m_background->Release();
}

void ProDatabase::Background::Run()
{
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            // Stop alone does not end the loop: jobs still queued are written first.
            queued.wait(lock, [this] { return stop || !jobs.empty(); });
            if (jobs.empty())
                return;
            job = &jobs.front(); // stays in place while later jobs are added behind it
        }
        std::exception_ptr failed;
        // A job of 40 rows runs as write(0, 16), write(16, 16), write(32, 8), with the turn free
        // in between.
        for (size_t first = 0; first < job->rows && !failed; first += kRowsPerTurn) {
            // The other users of the connection go first.
            LetOthersGo();
            TakeTurn();
            const std::lock_guard<std::mutex> hold(turn, std::adopt_lock);
            const ProDatabase* previous = t_proDatabaseHolding;
            // Marks this thread as the holder, so a Use inside the write passes straight through
            // instead of waiting for its own job.
            t_proDatabaseHolding = &db;
            try {
                job->write(first, std::min(kRowsPerTurn, job->rows - first));
            } catch (...) {
                failed = std::current_exception();
            }
            t_proDatabaseHolding = previous;
        }
        {
            const std::lock_guard<std::mutex> lock(queueMutex);
            spent.push_back(std::move(job->write));
            jobs.pop_front();
            // The first failure stays, and the jobs behind it are dropped unwritten.
            if (failed) {
                if (!failure)
                    failure = failed;
                for (Job& j : jobs)
                    spent.push_back(std::move(j.write));
                jobs.clear();
            }
        }
        done.notify_all();
    }
}

ProDatabase::WriteBehind::WriteBehind(ProDatabase& db) : m_db(db)
{
    ProDatabase* none = nullptr;
    if (!db.isOpen() || db.isReadOnly() || !g_proDatabaseBehind.compare_exchange_strong(none, &db))
        return;
    auto b = std::make_unique<Background>(db);
    try {
        b->thread = std::thread([p = b.get()] { p->Run(); });
    } catch (const std::system_error&) {
        g_proDatabaseBehind.store(nullptr);
        return; // no thread: the writes are done in place
    }
    // Published once the thread runs; from here on each Use on this database takes turns.
    db.m_background.store(b.release(), std::memory_order_release);
    m_started = true;
}

ProDatabase::WriteBehind::~WriteBehind()
{
    try {
        Finish();
    } catch (...) {
        // Dropped: without a call of Finish the caller is leaving on a failure of its own.
    }
}

void ProDatabase::WriteBehind::Queue(TableDesc& t, size_t rows, oid_t largestInserted,
                                     std::function<void(size_t, size_t)> write)
{
    Background* b = m_started ? m_db.m_background.load(std::memory_order_acquire) : nullptr;
    if (b == nullptr) {
        write(0, rows);
        return;
    }
    // Declared outside the lock's scope, so the finished writes are destroyed on this thread after
    // queueMutex is free.
    std::vector<std::function<void(size_t, size_t)>> spent;
    {
        std::unique_lock<std::mutex> lock(b->queueMutex);
        spent.swap(b->spent);
        if (!b->inPlace) {
            // The running job counts too: with four in the list the caller waits until one is done
            // or a write has failed.
            b->done.wait(lock, [b] { return b->failure || b->jobs.size() < Background::kMostWaiting; });
            if (b->failure)
                std::rethrow_exception(b->failure);
            b->jobs.push_back(Background::Job{&t, rows, largestInserted, std::move(write)});
            lock.unlock();
            b->queued.notify_one();
            return;
        }
        if (b->failure)
            std::rethrow_exception(b->failure);
    }
    write(0, rows);
}

void ProDatabase::WriteBehind::Finish()
{
    if (!m_started)
        return;
    // Cleared first, so the destructor's call does nothing after an explicit Finish, even one that
    // threw.
    m_started = false;
    Background* b = m_db.m_background.load(std::memory_order_acquire);
    {
        const std::lock_guard<std::mutex> lock(b->queueMutex);
        b->stop = true;
    }
    b->queued.notify_all();
    b->thread.join();
    m_db.m_background.store(nullptr, std::memory_order_release);
    g_proDatabaseBehind.store(nullptr);
    // Read without the lock, as the thread has ended; the copy keeps the exception alive past the
    // delete.
    const std::exception_ptr failure = b->failure;
    delete b;
    if (failure)
        std::rethrow_exception(failure);
}

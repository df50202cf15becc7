// Read-only connections to the file of an open database for work on other threads, kept between
// tasks: Take hands out a kept connection or opens a new one (ProDatabase::OpenReader), Give keeps
// it for the next task. A task routes its reads through the connection it took with
// ProDatabase::ThreadReader. Thread-safe.
//
// A reader reads the file through its small page cache, without a memory map: what it reads does
// not stay resident as pages of the process (a map of the file per connection would count the
// pages each connection touched once more).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "VyCommon/WorkerPool.h"

class DbReaderShelf {
public:
    // For the database primary (null: Take answers null); new connections keep poolPages pages.
    explicit DbReaderShelf(const ProDatabase* primary, size_t poolPages = ProDatabase::kReaderPoolPages)
        : m_primary(primary), m_poolPages(poolPages)
    {
    }
    DbReaderShelf(const DbReaderShelf&) = delete;
    DbReaderShelf& operator=(const DbReaderShelf&) = delete;

    // Opens count connections now and keeps them; the number kept. Each opening reads the schema
    // of the file: the calling thread opens one, threads of their own the others at the same time
    // (not the worker pool: a task that opens a shelf would wait for workers busy like itself).
    size_t Open(unsigned count)
    {
        std::vector<std::jthread> opening;
        unsigned started = count > 0 ? 1 : 0;
        try {
            for (; started < count; ++started)
                opening.emplace_back([this] {
                    try {
                        Give(OpenOne());
                    } catch (...) {
                        // a connection that cannot be had is not kept (the count says so)
                    }
                });
        } catch (const std::system_error&) {
            // no thread to be had: this one opens the rest
        }
        for (unsigned i = started; i < count; ++i)
            Give(OpenOne());
        if (count > 0)
            Give(OpenOne());
        opening.clear(); // joins
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_free.size();
    }
    // Null when no connection can be opened (a database in memory, a file gone).
    std::unique_ptr<ProDatabase> Take()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                std::unique_ptr<ProDatabase> r = std::move(m_free.back());
                m_free.pop_back();
                return r;
            }
        }
        return OpenOne();
    }
    void Give(std::unique_ptr<ProDatabase> reader)
    {
        if (!reader)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(std::move(reader));
    }

    // The database the connections read.
    const ProDatabase* Primary() const { return m_primary; }

private:
    std::unique_ptr<ProDatabase> OpenOne() const
    {
        return m_primary != nullptr ? m_primary->OpenReader(m_poolPages) : nullptr;
    }

    const ProDatabase* m_primary;
    size_t m_poolPages;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ProDatabase>> m_free;
};

// A shelf of connections to the file of a database for reads on other threads while the database
// itself only reads: a writable one shares its file with them while this lives
// (ProDatabase::ShareFileWithReaders, which commits what was written), a read-only one needs not.
// Without share, or when the file cannot be shared, the shelf has no connections. On every way out
// the shelf's connections are closed first and the database holds its file again, so that it
// may write.
class DbSharedReads {
public:
    DbSharedReads(ProDatabase* db, bool share)
        : m_db(db), m_shared(share && db != nullptr && !db->isReadOnly() && db->ShareFileWithReaders())
    {
        m_shelf.emplace(m_shared || (share && db != nullptr && db->isReadOnly()) ? db : nullptr);
    }
    ~DbSharedReads()
    {
        m_shelf.reset();
        if (m_shared)
            m_db->KeepFileToItself();
    }
    DbSharedReads(const DbSharedReads&) = delete;
    DbSharedReads& operator=(const DbSharedReads&) = delete;
    DbReaderShelf& Shelf() { return *m_shelf; }

private:
    ProDatabase* m_db;
    bool m_shared;
    std::optional<DbReaderShelf> m_shelf;
};

// While one lives, the record reads of the calling thread that would reach a read-only database
// go through a connection of their own without a memory map (ProDatabase::OpenReader): a table
// streamed once whole does not stay resident as mapped pages of the process. For a writable
// database or one in memory the reads stay where they are.
class DbStreamedReads {
public:
    explicit DbStreamedReads(const ProDatabase* primary, size_t poolPages = ProDatabase::kReaderPoolPages)
    {
        if (primary != nullptr && primary->isReadOnly())
            m_reader = primary->OpenReader(poolPages);
        if (m_reader)
            m_route.emplace(*primary, *m_reader);
    }
    ~DbStreamedReads() { m_route.reset(); }
    DbStreamedReads(const DbStreamedReads&) = delete;
    DbStreamedReads& operator=(const DbStreamedReads&) = delete;
    // Whether the reads go through a connection of their own.
    bool Streamed() const { return m_reader != nullptr; }

private:
    std::unique_ptr<ProDatabase> m_reader;
    std::optional<ProDatabase::ThreadReader> m_route;
};

// What a query selects of a table (the fields of a set), read in parts of the object ids at once
// on the worker pool, each part through a connection of the shelf: take(id, record, list) runs on
// a worker for every record of a part, in stream order, and appends what it keeps of the record
// to the part's list; the lists are joined in the order of the parts, so that the result is that
// of one stream over the table. A table of fewer than minPart ids a part, a shelf without
// connections and a query in another order than that of the ids are read by one stream on the
// calling thread. What a part throws is thrown here once every part has ended.
//
//     DbReaderShelf shelf(DbLineFeature::GetDatabase());
//     std::vector<oid_t> ferries = StreamInParts<DbLineFeature, oid_t>(&query, kClass, shelf,
//         WorkerPool::Shared(), [](oid_t id, const DbLineFeature& l, std::vector<oid_t>& out) {
//             if (l.m_featureClassCode == 4130) out.push_back(id); });
template <class T, class R, class Take>
std::vector<R> StreamInParts(const dbQuery* query, const dbFieldSet<T>& fields, DbReaderShelf& shelf, WorkerPool& pool,
                             Take take, oid_t minPart = 16384)
{
    std::vector<R> out;
    ProDatabase* db = T::GetDatabase();
    if (db == nullptr)
        throw dbException(dbException::NotOpened, std::string("no database bound for ") + T::DbTableName());
    const size_t parts = std::max(1u, pool.Threads());
    const oid_t largest = parts > 1 ? db->LargestId(T::DbTable()) : 0;
    // A connection taken here first: none (a writer keeps the file), and no task is sent.
    std::unique_ptr<ProDatabase> probe = parts > 1 && largest / parts >= minPart ? shelf.Take() : nullptr;
    if (probe) {
        shelf.Give(std::move(probe));
        struct Part {
            std::vector<R> kept;
            bool parted = false;
            std::future<void> done;
        };
        std::deque<Part> all(parts);
        {
            const InFlightWait wait(all, [](Part& p) -> std::future<void>& { return p.done; });
            for (size_t k = 0; k < parts; ++k) {
                Part* part = &all[k];
                const oid_t first = k == 0 ? 0 : oid_t(uint64_t(largest) * k / parts + 1);
                const oid_t last = oid_t(uint64_t(largest) * (k + 1) / parts);
                part->done = pool.Submit([part, first, last, db, query, &fields, &shelf, &take] {
                    std::unique_ptr<ProDatabase> own = shelf.Take();
                    if (!own)
                        return; // not parted: read by one stream below
                    {
                        const ProDatabase::ThreadReader through(*db, *own);
                        dbStream<T> s(query, fields, first, last);
                        part->parted = s.Parted();
                        while (const T* r = s.next())
                            take(s.currentId(), *r, part->kept);
                    }
                    shelf.Give(std::move(own));
                });
            }
            for (Part& p : all)
                p.done.get();
        }
        if (std::all_of(all.begin(), all.end(), [](const Part& p) { return p.parted; })) {
            for (Part& p : all)
                out.insert(out.end(), std::make_move_iterator(p.kept.begin()), std::make_move_iterator(p.kept.end()));
            return out;
        }
    }
    std::optional<dbStream<T>> s;
    if (query != nullptr)
        s.emplace(*query, fields);
    else
        s.emplace(fields);
    while (const T* r = s->next())
        take(s->currentId(), *r, out);
    return out;
}

// The records of the ids (ascending, each once) as ReadRecordsOf finds them, found(id, record)
// called on the calling thread in the order of the ids: with connections on the shelf (one to the
// table's database) and at least minPart ids a part, consecutive parts of the ids are read at once
// on the worker pool, each through a connection of its own, and handed over part by part in their
// order. A part that fails is thrown once the records of the ids before it are handed over, as
// ReadRecordsOf would have handed them over before it came there; a part for which no connection
// could be taken is read on the calling thread in its place.
template <class T, class Found>
void ReadRecordsInParts(const std::vector<oid_t>& ids, Found&& found, DbReaderShelf& shelf, WorkerPool& pool,
                        size_t minPart = 1024)
{
    ProDatabase* db = T::GetDatabase();
    const size_t parts = std::min<size_t>(std::max(1u, pool.Threads()), ids.size() / std::max<size_t>(minPart, 1));
    std::unique_ptr<ProDatabase> probe = db != nullptr && parts > 1 && shelf.Primary() == db ? shelf.Take() : nullptr;
    if (!probe) {
        ReadRecordsOf<T>(ids, found);
        return;
    }
    shelf.Give(std::move(probe));
    struct Part {
        size_t from = 0, to = 0;
        std::vector<std::pair<oid_t, T>> read;
        std::exception_ptr failure;
        bool routed = false;
        std::future<void> done;
    };
    std::deque<Part> all(parts);
    {
        const InFlightWait wait(all, [](Part& p) -> std::future<void>& { return p.done; });
        for (size_t k = 0; k < parts; ++k) {
            Part* part = &all[k];
            part->from = ids.size() * k / parts;
            part->to = ids.size() * (k + 1) / parts;
            part->done = pool.Submit([part, db, &ids, &shelf] {
                std::unique_ptr<ProDatabase> own = shelf.Take();
                if (!own)
                    return; // read by the calling thread
                part->routed = true;
                try {
                    const ProDatabase::ThreadReader through(*db, *own);
                    const std::vector<oid_t> mine(ids.begin() + long(part->from), ids.begin() + long(part->to));
                    ReadRecordsOf<T>(mine,
                                     [part](oid_t id, T& record) { part->read.emplace_back(id, std::move(record)); });
                } catch (...) {
                    part->failure = std::current_exception();
                }
                shelf.Give(std::move(own));
            });
        }
        for (Part& p : all)
            p.done.get();
    }
    for (Part& p : all) {
        if (!p.routed) {
            const std::vector<oid_t> mine(ids.begin() + long(p.from), ids.begin() + long(p.to));
            ReadRecordsOf<T>(mine, found);
            continue;
        }
        for (auto& [id, record] : p.read)
            found(id, record);
        if (p.failure)
            std::rethrow_exception(p.failure);
    }
}

// The object ids 1 .. last in ranges of at least minPart ids, up to two a thread (so that the
// threads end together): the parts of a table read on several connections at once.
inline std::vector<std::pair<oid_t, oid_t>> IdRangeParts(oid_t last, unsigned threads, oid_t minPart)
{
    std::vector<std::pair<oid_t, oid_t>> ranges;
    const oid_t parts = std::max<oid_t>(1, std::min<oid_t>(oid_t(2 * std::max(1u, threads)), last / minPart));
    for (oid_t k = 0; k < parts; ++k) {
        const oid_t first = oid_t(uint64_t(last) * k / parts) + 1;
        const oid_t end = oid_t(uint64_t(last) * (k + 1) / parts);
        if (first <= end)
            ranges.emplace_back(first, end);
    }
    return ranges;
}

// task(k) for every k below count, each on a worker of the pool with its record reads routed
// through a connection of the shelf to db (a task that gets no connection leaves its part undone),
// and whether each did its part (task(k) answered true). Every task has ended when this returns or
// throws the first failure of a task.
template <class Task>
std::vector<char> RunOnShelfReaders(ProDatabase& db, DbReaderShelf& readers, WorkerPool& pool, size_t count, Task task)
{
    std::vector<char> done(count, 0);
    std::vector<std::future<void>> tasks;
    tasks.reserve(count);
    const InFlightWait wait(tasks, [](std::future<void>& f) -> std::future<void>& { return f; });
    for (size_t k = 0; k < count; ++k)
        tasks.push_back(pool.Submit([&db, &readers, &task, &done, k] {
            std::unique_ptr<ProDatabase> own = readers.Take();
            if (!own)
                return;
            {
                const ProDatabase::ThreadReader through(db, *own);
                done[k] = task(k) ? 1 : 0;
            }
            readers.Give(std::move(own));
        }));
    WaitForAll(tasks);
    return done;
}

// What a query selects of a table (the fields of a set), read in parts of partIds object ids on
// the worker pool, each part through a connection of the shelf, as StreamInParts reads it, but
// handed over part by part: take(id, record, list) runs on a worker for every record of a part
// and appends what it keeps to the part's list, and use(item) runs on the calling thread for
// every item kept, in the order of the parts, as soon as its part and every part before it are
// read. So the caller works on the first parts while the later ones are read; at most window
// parts are read ahead of the one it is at (their lists are what the read holds). A table of
// fewer than two parts, a pool without threads, a shelf without connections and a query in
// another order than that of the ids are read by one stream on the calling thread, take and use
// called record by record; a part that gets no connection is read there in its turn. What a part
// throws is thrown here once the items it kept before are used, as that one stream would have
// thrown after using them; take must touch nothing but its record and its list.
template <class T, class R, class Take, class Use>
void StreamPartsInOrder(const dbQuery* query, const dbFieldSet<T>& fields, DbReaderShelf& shelf, WorkerPool& pool,
                        Take take, Use use, oid_t partIds = 4096, size_t window = 0)
{
    ProDatabase* db = T::GetDatabase();
    if (db == nullptr)
        throw dbException(dbException::NotOpened, std::string("no database bound for ") + T::DbTableName());
    // One stream over the ids first..last (all of them when last is 0) on the calling thread;
    // false when the query's order does not allow a part.
    const auto stream = [&](oid_t first, oid_t last) {
        std::optional<dbStream<T>> s;
        if (last != 0)
            s.emplace(query, fields, first, last);
        else if (query != nullptr)
            s.emplace(*query, fields);
        else
            s.emplace(fields);
        if (last != 0 && !s->Parted())
            return false;
        std::vector<R> one;
        while (const T* r = s->next()) {
            take(s->currentId(), *r, one);
            for (R& item : one)
                use(item);
            one.clear();
        }
        return true;
    };
    const unsigned threads = pool.Threads();
    const oid_t largest = threads > 0 ? db->LargestId(T::DbTable()) : 0;
    const oid_t parts = largest / std::max<oid_t>(partIds, 1);
    // A connection taken here first: none (a writer keeps the file), and no task is sent.
    std::unique_ptr<ProDatabase> probe = parts >= 2 && shelf.Primary() == db ? shelf.Take() : nullptr;
    if (!probe) {
        stream(0, 0);
        return;
    }
    shelf.Give(std::move(probe));
    struct Part {
        oid_t first = 0, last = 0;
        std::vector<R> kept;
        std::exception_ptr failure;
        bool routed = false; // read through a connection of the shelf
        bool parted = false; // the query's order allowed the part
        std::future<void> done;
    };
    std::deque<Part> ahead;
    const InFlightWait wait(ahead, [](Part& p) -> std::future<void>& { return p.done; });
    oid_t next = 0;
    const auto submit = [&] {
        Part& part = ahead.emplace_back();
        part.first = next == 0 ? 1 : oid_t(uint64_t(largest) * next / parts + 1);
        part.last = oid_t(uint64_t(largest) * (next + 1) / parts);
        ++next;
        Part* p = &part;
        part.done = pool.Submit([p, db, query, &fields, &shelf, &take] {
            std::unique_ptr<ProDatabase> own = shelf.Take();
            if (!own)
                return; // read by the calling thread in its turn
            p->routed = true;
            try {
                const ProDatabase::ThreadReader through(*db, *own);
                dbStream<T> s(query, fields, p->first, p->last);
                p->parted = s.Parted();
                while (const T* r = p->parted ? s.next() : nullptr)
                    take(s.currentId(), *r, p->kept);
            } catch (...) {
                p->failure = std::current_exception();
            }
            shelf.Give(std::move(own));
        });
    };
    const size_t inFlight = window > 0 ? window : size_t(2) * threads;
    while (next < parts && ahead.size() < inFlight)
        submit();
    bool first = true;
    while (!ahead.empty()) {
        Part& p = ahead.front();
        p.done.get();
        const bool parted = p.routed ? p.failure != nullptr || p.parted : stream(p.first, p.last);
        if (!parted) {
            // An order other than that of the ids (the same for every part): the parts cannot be
            // joined. Nothing is used yet when the first part tells so.
            if (!first)
                throw dbException(dbException::QueryError,
                                  std::string("a part of ") + T::DbTableName() + " read in another order");
            for (Part& other : ahead)
                if (other.done.valid())
                    other.done.wait();
            ahead.clear();
            stream(0, 0);
            return;
        }
        first = false;
        for (R& item : p.kept)
            use(item);
        if (p.failure)
            std::rethrow_exception(p.failure);
        ahead.pop_front();
        if (next < parts)
            submit();
    }
}

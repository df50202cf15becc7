#include "ImportFD/RoutingGuidanceFD/RoutingChainWalkFD.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbNewNode.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"
#include "DatabaseInterface/ProDatabase/DbStorage.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbException.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Import/GeocodingFI/RoadElemGeocodingInfoFI.h"
#include "Import/RoutingGuidanceFI/BorderNodeInfo.h"
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/RoutingGuidanceHandlerFDNT.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeProxyFD.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingGuidanceHandlerFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"
#include "VyCommon/RunSummary.h"

namespace {
constexpr uint32_t kRoutingWarning = 0x10000010;

template <class Proxy> const DbLineFeature* PositionLine(Proxy& proxy, oid_t line)
{
    proxy.Reset();
    return proxy.m_cursor.at(dbReference<DbLineFeature>(line));
}

// Reads every entry of a map table into memory; the first entry of an id wins, as in a lookup.
template <class Map, class Target>
void ReadMap(IdMap<oid_t>& out, int32_t Map::*id, dbReference<Target> Map::*target)
{
    if (Map::GetDatabase() == nullptr)
        return;
    dbStream<Map> entries;
    while (const Map* m = entries.next())
        out.emplace(oid_t(m->*id), (m->*target).getOid());
}

// The ids of the selected line features, in the order of the query. Given other connections to
// the same database, a large table is selected in parts at the same time, one part each (the
// first on the calling thread), as long as the query's order is that of the ids.
std::vector<oid_t> SelectLines(ProDatabase& gdf, const dbQuery& query, const std::vector<ProDatabase*>& others)
{
    dbmeta::TableDesc& table = DbLineFeature::DbTable();
    std::vector<ProDatabase*> connections{&gdf};
    for (ProDatabase* c : others)
        if (c != nullptr)
            connections.push_back(c);
    const size_t parts = connections.size();
    constexpr oid_t kPartFrom = 16384; // ids a part at least
    const oid_t largest = parts > 1 ? gdf.LargestId(table) : 0;
    if (parts == 1 || largest / parts < kPartFrom)
        return gdf.SelectIds(table, &query);
    std::vector<std::vector<oid_t>> ids(parts);
    std::vector<char> joined(parts, 0);
    std::vector<std::exception_ptr> failures(parts);
    const auto select = [&](size_t k) {
        const oid_t first = k == 0 ? 0 : oid_t(uint64_t(largest) * k / parts + 1);
        const oid_t last = oid_t(uint64_t(largest) * (k + 1) / parts);
        try {
            joined[k] = connections[k]->SelectIdsBetween(table, &query, first, last, ids[k]) ? 1 : 0;
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (size_t k = 1; k < parts; ++k)
        threads.emplace_back(select, k);
    select(0);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    if (std::find(joined.begin(), joined.end(), 0) != joined.end())
        return gdf.SelectIds(table, &query);
    std::vector<oid_t> all = std::move(ids[0]);
    size_t total = 0;
    for (const std::vector<oid_t>& part : ids)
        total += part.size();
    all.reserve(total);
    for (size_t k = 1; k < parts; ++k)
        all.insert(all.end(), ids[k].begin(), ids[k].end());
    return all;
}

// The reference SQLite gives the next record of the table: one above the largest stored.
template <class T> oid_t NextOid()
{
    ProDatabase* db = T::GetDatabase();
    if (db == nullptr)
        return 0;
    oid_t largest = 0;
    for (const oid_t id : db->SelectIds(T::DbTable(), nullptr))
        largest = std::max(largest, id);
    return largest + 1;
}

// A job of the cluster database's writer: a callable kept in room of its own, so that posting
// one makes no heap block; what a job captures must fit kRoom (checked when it is made).
class WriterJob {
public:
    static constexpr size_t kRoom = 48;

    WriterJob() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, WriterJob>>>
    WriterJob(F&& f) // NOLINT: made from any callable, like std::function
    {
        using T = std::decay_t<F>;
        static_assert(sizeof(T) <= kRoom && alignof(T) <= alignof(std::max_align_t),
                      "a writer job captures more than its room holds");
        new (m_room) T(std::forward<F>(f));
        m_ops = &kOps<T>;
    }
    WriterJob(WriterJob&& other) noexcept { Take(other); }
    WriterJob& operator=(WriterJob&& other) noexcept
    {
        if (this != &other) {
            Clear();
            Take(other);
        }
        return *this;
    }
    WriterJob(const WriterJob&) = delete;
    WriterJob& operator=(const WriterJob&) = delete;
    ~WriterJob() { Clear(); }

    void operator()() { m_ops->run(m_room); }

private:
    struct Ops {
        void (*run)(void*);
        void (*move)(void* from, void* to); // moves into to and ends from
        void (*end)(void*);
    };
    template <class T>
    static constexpr Ops kOps = {[](void* p) { (*static_cast<T*>(p))(); },
                                 [](void* from, void* to) {
                                     new (to) T(std::move(*static_cast<T*>(from)));
                                     static_cast<T*>(from)->~T();
                                 },
                                 [](void* p) { static_cast<T*>(p)->~T(); }};

    void Take(WriterJob& other) noexcept
    {
        if (other.m_ops != nullptr) {
            other.m_ops->move(other.m_room, m_room);
            m_ops = other.m_ops;
            other.m_ops = nullptr;
        }
    }
    void Clear() noexcept
    {
        if (m_ops != nullptr) {
            m_ops->end(m_room);
            m_ops = nullptr;
        }
    }

    alignas(std::max_align_t) unsigned char m_room[kRoom];
    const Ops* m_ops = nullptr;
};

// Records of one kind lent to the writer's jobs and given back, with the room of their lists, when
// the job ends. A job ends on the walk's thread (its batch comes back there, or it ran there), so
// only the walk's thread takes and gives back; the recycler outlives the writer.
template <class T> class Recycler {
public:
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept : m_item(std::exchange(other.m_item, nullptr)), m_owner(other.m_owner) {}
        Lease& operator=(Lease&& other) noexcept
        {
            if (this != &other) {
                GiveBack();
                m_item = std::exchange(other.m_item, nullptr);
                m_owner = other.m_owner;
            }
            return *this;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { GiveBack(); }
        T& operator*() const { return *m_item; }
        T* operator->() const { return m_item; }
        explicit operator bool() const { return m_item != nullptr; }

    private:
        friend class Recycler;
        Lease(T* item, Recycler* owner) : m_item(item), m_owner(owner) {}
        void GiveBack()
        {
            if (m_item != nullptr)
                m_owner->m_free.push_back(std::exchange(m_item, nullptr));
        }
        T* m_item = nullptr;
        Recycler* m_owner = nullptr;
    };

    Lease Take()
    {
        if (m_free.empty()) {
            m_all.push_back(std::make_unique<T>());
            m_free.push_back(m_all.back().get());
        }
        T* item = m_free.back();
        m_free.pop_back();
        return Lease(item, this);
    }

private:
    std::vector<std::unique_ptr<T>> m_all;
    std::vector<T*> m_free;
};

// The cluster database's writer while a build runs: the jobs given to it (inserts, the finishing
// of a routing edge, the walk's log lines) run on a thread of its own, one after the other in
// the order given, so that the walk and SQLite work at the same time and the database and the
// log see what the walk alone would have done. While the writer lives, only its thread uses
// the cluster database; the walk asks anything it must read from there through Run.
class ClusterWriter {
public:
    // batch: the jobs handed over at a time (a hand-over wakes the writer when it waits: a
    // system call each).
    explicit ClusterWriter(size_t batch = 1024) : m_batch(batch) {}
    // What the jobs leave pending (rows gathered for one statement), run on the writer before a
    // job the walk waits for and at the end.
    void SetDrain(std::function<void()> drain) { m_drain = std::move(drain); }
    // Runs on the calling thread each time jobs are handed over, before they are (what the jobs
    // need done elsewhere ahead of the writer is started there).
    void SetBeforeHandOver(std::function<void()> before) { m_beforeHandOver = std::move(before); }
    // Until it starts, and in a run of one thread, the jobs run at once on the calling thread.
    void Start()
    {
        if (!m_thread.joinable() && WorkerPool::ThreadCount() > 1) {
            m_thread = std::thread([this] { Loop(); });
        }
    }
    ~ClusterWriter()
    {
        try {
            Finish();
        } catch (...) {
            // Failures of a writer that was not finished belong to a build that failed already.
        }
    }
    ClusterWriter(const ClusterWriter&) = delete;
    ClusterWriter& operator=(const ClusterWriter&) = delete;

    void Post(WriterJob job)
    {
        if (!m_thread.joinable()) {
            job();
            return;
        }
        m_pending.push_back(std::move(job));
        if (m_pending.size() >= m_batch)
            Flush();
    }

    // Runs the job after every job posted before it and waits for it; a failure of the writer
    // (this job's or an earlier one's) is thrown here.
    void Run(const std::function<void()>& job)
    {
        if (!m_thread.joinable()) {
            Drain();
            job();
            return;
        }
        bool done = false;
        Post([&] {
            Drain();
            job();
            done = true;
        });
        Flush();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [&] { return m_batches.empty() && !m_busy; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (!done)
            throw dbException(dbException::SqlError, "the cluster database's writer stopped", 0);
    }

    // Runs everything posted and ends the thread; the first failure is thrown here. Once only:
    // afterwards (and when the writer ends) it does nothing.
    void Finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        if (!m_thread.joinable()) {
            Drain();
            return;
        }
        Post([this] { Drain(); });
        try {
            Flush();
        } catch (...) {
            // The writer failed: m_failure is thrown below, once the thread has ended.
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void Drain()
    {
        if (m_drain)
            m_drain();
    }
    // Batches handed over and not yet taken: the walk waits when it is this far ahead.
    static constexpr size_t kMaxBatches = 16;

    // Hands the pending jobs over. The batches the writer has run come back and end here, so
    // that what the jobs held is freed by the thread that made it and the batch's room is used
    // again (memory freed on another thread is slow to come back to this one).
    void Flush()
    {
        if (m_pending.empty())
            return;
        if (m_beforeHandOver)
            m_beforeHandOver();
        std::vector<std::vector<WriterJob>> spent;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_room.wait(lock, [&] { return m_batches.size() < kMaxBatches || m_failure; });
            if (m_failure)
                std::rethrow_exception(m_failure);
            m_batches.push_back(std::move(m_pending));
            spent.swap(m_spent);
        }
        m_wake.notify_one();
        m_pending.clear();
        for (std::vector<WriterJob>& batch : spent) {
            batch.clear();
            if (m_pending.capacity() < batch.capacity())
                m_pending.swap(batch);
        }
        if (m_pending.capacity() < m_batch)
            m_pending.reserve(m_batch);
    }

    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_batches.empty() || m_stop; });
            if (m_batches.empty())
                return;
            std::vector<WriterJob> batch = std::move(m_batches.front());
            m_batches.pop_front();
            m_busy = true;
            lock.unlock();
            m_room.notify_one();
            std::exception_ptr failure;
            if (!m_failed) {
                try {
                    for (WriterJob& job : batch)
                        job();
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            lock.lock();
            m_spent.push_back(std::move(batch));
            m_busy = false;
            if (failure) {
                // Later jobs are dropped: the build stops at the first failure.
                m_failure = failure;
                m_failed = true;
                m_room.notify_all();
            }
            if (m_batches.empty())
                m_idle.notify_all();
        }
    }

    const size_t m_batch;
    std::vector<WriterJob> m_pending; // the walk's, not yet handed over
    std::mutex m_mutex;
    std::condition_variable m_wake, m_room, m_idle;
    std::deque<std::vector<WriterJob>> m_batches;
    std::vector<std::vector<WriterJob>> m_spent; // run, for the walk to end
    bool m_busy = false, m_stop = false, m_failed = false, m_finished = false;
    std::exception_ptr m_failure;
    std::function<void()> m_drain, m_beforeHandOver;
    std::thread m_thread;
};

// Map entries gathered on the writer and inserted many rows a statement.
template <class Map> class MapRows {
public:
    static constexpr size_t kRows = 64;
    void Add(const Map& row)
    {
        m_rows.push_back(row);
        if (m_rows.size() >= kRows)
            Write();
    }
    void Write()
    {
        if (m_rows.empty())
            return;
        if (ProDatabase* db = Map::GetDatabase()) {
            m_pointers.clear();
            for (const Map& r : m_rows)
                m_pointers.push_back(&r);
            db->InsertRecords(Map::DbTable(), m_pointers.data(), m_pointers.size());
        }
        m_rows.clear();
    }

private:
    std::vector<Map> m_rows;
    std::vector<const void*> m_pointers;
};
// Reads ahead of the walk, on threads and connections of their own, the selected line features
// in the order of the walk's outer loop and, with each, the point features at its ends that no
// earlier one had (with a second connection, on a second thread that follows the first). Next()
// gives them one by one in that order; Done() hands the slot back.
// What no step of the walk reads of a line feature (the geocoding and the map drawing do): the
// stream of the read-ahead leaves these columns out.
constexpr const char* kUnreadLineFields[] = {"m_edgeList",         "m_segAttributeIdList", "m_fromPointIdPresent",
                                             "m_fromPointId",      "m_toPointIdPresent",   "m_toPointId",
                                             "m_splitIndicator",   "m_mergeCount"};

bool UnreadLineField(const char* name)
{
    return std::any_of(std::begin(kUnreadLineFields), std::end(kUnreadLineFields),
                       [name](const char* unread) { return std::strcmp(unread, name) == 0; });
}

// The fields of a line feature the walk reads, and those it does not.
const dbFieldSet<DbLineFeature>& WalkLineFields()
{
    static const dbFieldSet<DbLineFeature> fields = [] {
        std::vector<std::string> names;
        for (const dbmeta::FieldDesc& f : DbLineFeature::DbFields())
            if (!UnreadLineField(f.name))
                names.emplace_back(f.name);
        return dbFieldSet<DbLineFeature>(names);
    }();
    return fields;
}
const dbmeta::FieldList& UnreadLineFieldList()
{
    static const dbmeta::FieldList fields = [] {
        dbmeta::FieldList list;
        for (const dbmeta::FieldDesc& f : DbLineFeature::DbFields())
            if (UnreadLineField(f.name))
                list.push_back(f);
        return list;
    }();
    return fields;
}

// A line feature streamed with WalkLineFields holds what a fresh record holds in the others
// (its room kept from line feature to line feature holds those of an earlier one).
void ClearUnread(DbLineFeature& line)
{
    static const DbLineFeature kFresh;
    dbstore::CopyFields(UnreadLineFieldList(), &kFresh, &line);
}

class LineReader {
public:
    struct Item {
        bool found = false; // the line feature was read
        DbLineFeature line;
        uint32_t points = 0; // point features read with it
        oid_t pointId[2] = {0, 0};
        bool pointFound[2] = {false, false};
        DbPointFeature point[2]; // the fields ReadEnds reads (the others as an earlier read left them)
        // The node of a point feature that has exactly one.
        bool nodeFound[2] = {false, false};
        DbNewNode node[2];
    };

    // lines: the connections the line features are read through, one thread each (with more
    // than one, each reads every other part of kPart line features). points: the connection the
    // point features are read through (null: the lines' one, on the lines' thread; needed with
    // more than one lines connection). selection: the query that selected ids (in their order),
    // or null; with it the line features are read in one pass over the table (or over each
    // part's range of ids) as long as it gives them in the order of ids (else one by one).
    LineReader(std::vector<std::unique_ptr<ProDatabase>> lines, std::unique_ptr<ProDatabase> points,
               const std::vector<oid_t>& ids, const dbQuery* selection = nullptr)
        : m_dbs(std::move(lines)), m_pointDb(std::move(points)), m_lines(ids),
          m_slotCount(m_dbs.size() > 1 && m_pointDb != nullptr ? kPartSlots : kSlots), m_slots(m_slotCount),
          m_ready(new std::atomic<size_t>[m_slotCount])
    {
        if (m_dbs.size() > 1 && m_pointDb == nullptr)
            m_dbs.resize(1);
        for (size_t k = 0; k < m_slotCount; ++k)
            m_ready[k].store(0, std::memory_order_relaxed);
        if (selection != nullptr)
            m_selection = std::make_unique<dbQuery>(*selection);
        // Prepared here for one connection: a failure to prepare shows in the reads one by one
        // (in their place). Parts prepare their ranges as they come to them.
        if (m_dbs.size() == 1 && m_selection != nullptr && !m_lines.empty())
            m_stream = StartPart(*m_dbs[0], 0, m_lines.size(), false);
        for (size_t k = 0; k < m_dbs.size(); ++k)
            m_threads.emplace_back([this, k] {
                if (m_dbs.size() == 1)
                    ReadLines();
                else
                    ReadParts(k);
            });
        if (m_pointDb != nullptr)
            m_pointThread = std::thread([this] { ReadPoints(); });
    }
    ~LineReader()
    {
        m_stop.store(true);
        m_consumed.fetch_add(m_slotCount); // wakes a thread waiting for room or for lines
        m_consumed.notify_all();
        m_linesRead.fetch_add(m_slotCount);
        m_linesRead.notify_all();
        for (std::thread& t : m_threads)
            t.join();
        if (m_pointThread.joinable())
            m_pointThread.join();
        ProDatabase::FinishStream(m_stream);
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The item of the next line feature (blocks until it is read); a failed read is thrown here.
    Item& Next()
    {
        const size_t index = m_next;
        size_t ready = m_produced.load(std::memory_order_acquire);
        while (ready <= index) {
            m_produced.wait(ready, std::memory_order_acquire);
            ready = m_produced.load(std::memory_order_acquire);
        }
        if (m_failed.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lock(m_failMutex);
            if (index + 1 >= m_failedAt)
                std::rethrow_exception(m_failure);
        }
        return m_slots[index % m_slotCount];
    }
    void Done()
    {
        ++m_next;
        m_consumed.store(m_next, std::memory_order_release);
        if (m_next % (m_slotCount / kRoomWakes) == 0)
            m_consumed.notify_all();
    }

private:
    static constexpr size_t kSlots = 512;
    // With more than one lines connection: line features a part, and the slots of four parts.
    static constexpr size_t kPart = 512;
    static constexpr size_t kPartSlots = 4 * kPart;
    // A thread waiting for items is woken every kWake of them (a wake-up is a system call), and
    // before the one that gives them waits itself. A reader waiting for room is woken kRoomWakes
    // times while the walk takes the items of all slots (it waits only with every slot full, so
    // the walk takes that many before it can wait itself): it is ahead of the walk most of the
    // time, and a wake-up every 16 items cost the walk a system call each.
    static constexpr size_t kWake = 16;
    static constexpr size_t kRoomWakes = 8;

    // Keeps the failure of the earliest item.
    void Fail(size_t i)
    {
        {
            std::lock_guard<std::mutex> lock(m_failMutex);
            if (!m_failure || i + 1 < m_failedAt) {
                m_failure = std::current_exception();
                m_failedAt = i + 1;
            }
        }
        m_failed.store(true, std::memory_order_release);
    }
    bool FailedBy(size_t i)
    {
        if (!m_failed.load(std::memory_order_acquire))
            return false;
        std::lock_guard<std::mutex> lock(m_failMutex);
        return i + 1 >= m_failedAt;
    }
    void Publish(std::atomic<size_t>& counter, size_t value, bool wake = false)
    {
        counter.store(value, std::memory_order_release);
        if (wake || value % kWake == 0)
            counter.notify_all();
    }

    // The stream of the line features from..to-1 (the whole selection, or the part's range of
    // ids); null when the query cannot give it (they are read one by one then).
    sqlite3_stmt* StartPart(ProDatabase& db, size_t from, size_t to, bool range)
    {
        try {
            if (!range)
                return db.StartStream(DbLineFeature::DbTable(), m_selection.get(), WalkLineFields());
            return db.StartStream(DbLineFeature::DbTable(), m_selection.get(), WalkLineFields(), m_lines[from],
                                  m_lines[to - 1]);
        } catch (const dbException&) {
            return nullptr;
        }
    }

    // Waits until slot i is free (false when the reader stops); what was read is given first
    // (done woken).
    bool WaitForRoom(size_t i, std::atomic<size_t>& done)
    {
        size_t consumed = m_consumed.load(std::memory_order_acquire);
        if (i - consumed >= m_slotCount)
            done.notify_all(); // everything read is given before waiting
        while (i - consumed >= m_slotCount && !m_stop.load()) {
            m_consumed.wait(consumed, std::memory_order_acquire);
            consumed = m_consumed.load(std::memory_order_acquire);
        }
        return !m_stop.load();
    }

    // Reads line feature i into its item, from the stream while it keeps step with the ids
    // (then it is ended and the rest read one by one).
    void ReadLine(ProDatabase& db, sqlite3_stmt*& stream, size_t i, Item& item)
    {
        dbmeta::TableDesc& lineTable = DbLineFeature::DbTable();
        item.points = 0;
        item.found = false;
        if (stream != nullptr) {
            item.found = db.StepStream(stream, lineTable, WalkLineFields(), &item.line) == m_lines[i];
            if (item.found)
                ClearUnread(item.line);
            if (!item.found) {
                // Out of step with the ids: from here on one by one.
                ProDatabase::FinishStream(stream);
                stream = nullptr;
            }
        }
        if (!item.found)
            item.found = db.LoadRecord(lineTable, m_lines[i], &item.line);
    }

    // The point features at the ends of the item's line feature that no earlier one had: the
    // fields the walk reads of them (FactsOf, NewNodeAt, NodeFor) alone.
    void ReadEnds(ProDatabase& db, Item& item)
    {
        static const dbFieldSet<DbPointFeature> kWalkFields{"m_combinedPointFeatureId", "m_nodeList",
                                                            "m_usedInLineFeature", "m_usedInRelationship",
                                                            "m_onDatabaseBorder"};
        dbmeta::TableDesc& pointTable = DbPointFeature::DbTable();
        dbmeta::TableDesc& nodeTable = DbNewNode::DbTable();
        item.points = 0;
        if (!item.found)
            return;
        for (const dbReference<DbPointFeature>& end : {item.line.m_fromPoint, item.line.m_toPoint}) {
            if (end.isNull() || !m_seen.insert(end.getOid()).second)
                continue;
            const uint32_t k = item.points++;
            item.pointId[k] = end.getOid();
            item.pointFound[k] = db.LoadFields(pointTable, end.getOid(), kWalkFields, &item.point[k]);
            const DbPointFeature& p = item.point[k];
            item.nodeFound[k] = item.pointFound[k] && p.m_nodeList.size() == 1 &&
                                db.LoadRecord(nodeTable, p.m_nodeList[0].getOid(), &item.node[k]);
        }
    }

    void ReadLines()
    {
        ProDatabase& db = *m_dbs[0];
        if (m_pointDb == nullptr)
            m_seen.reserve(m_lines.size() + 1);
        // What the walk waits for: the items, or (with a point thread) the lines for it.
        std::atomic<size_t>& done = m_pointDb != nullptr ? m_linesRead : m_produced;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (!WaitForRoom(i, done))
                return;
            Item& item = m_slots[i % m_slotCount];
            try {
                ReadLine(db, m_stream, i, item);
                if (m_pointDb == nullptr)
                    ReadEnds(db, item);
            } catch (...) {
                Fail(i);
                Publish(done, m_lines.size(), true);
                return;
            }
            Publish(done, i + 1, i + 1 == m_lines.size());
        }
    }

    // Part k, k + lanes, ... of the line features, each from a stream of its range of ids. An
    // item read is marked in m_ready and counted in m_linesRead (which the point thread waits
    // on); a failure is kept for its item, and the part's thread stops.
    void ReadParts(size_t lane)
    {
        ProDatabase& db = *m_dbs[lane];
        const size_t lanes = m_dbs.size();
        size_t given = 0;
        for (size_t from = lane * kPart; from < m_lines.size(); from += lanes * kPart) {
            const size_t to = std::min(m_lines.size(), from + kPart);
            sqlite3_stmt* stream = m_selection != nullptr ? StartPart(db, from, to, true) : nullptr;
            struct EndStream {
                sqlite3_stmt*& s;
                ~EndStream() { ProDatabase::FinishStream(s); }
            } end{stream};
            for (size_t i = from; i < to; ++i) {
                if (!WaitForRoom(i, m_linesRead))
                    return;
                try {
                    ReadLine(db, stream, i, m_slots[i % m_slotCount]);
                } catch (...) {
                    Fail(i);
                    m_linesRead.fetch_add(1, std::memory_order_release);
                    m_linesRead.notify_all();
                    return;
                }
                m_ready[i % m_slotCount].store(i + 1, std::memory_order_release);
                m_linesRead.fetch_add(1, std::memory_order_release);
                if (++given % kWake == 0)
                    m_linesRead.notify_all();
            }
            m_linesRead.notify_all();
        }
    }

    // Whether the line feature of item i is read (false when the reader stops or the item
    // failed).
    bool WaitForLine(size_t i)
    {
        if (m_dbs.size() == 1) {
            size_t ready = m_linesRead.load(std::memory_order_acquire);
            if (ready <= i)
                m_produced.notify_all(); // everything read is given before waiting
            while (ready <= i && !m_stop.load()) {
                m_linesRead.wait(ready, std::memory_order_acquire);
                ready = m_linesRead.load(std::memory_order_acquire);
            }
            return !m_stop.load() && !FailedBy(i);
        }
        std::atomic<size_t>& ready = m_ready[i % m_slotCount];
        if (ready.load(std::memory_order_acquire) == i + 1)
            return true;
        m_produced.notify_all(); // everything read is given before waiting
        for (;;) {
            const size_t seen = m_linesRead.load(std::memory_order_acquire);
            if (ready.load(std::memory_order_acquire) == i + 1)
                return true;
            if (m_stop.load() || FailedBy(i))
                return false;
            m_linesRead.wait(seen, std::memory_order_acquire);
        }
    }

    void ReadPoints()
    {
        m_seen.reserve(m_lines.size() + 1);
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (!WaitForLine(i)) {
                if (m_stop.load())
                    return;
                break; // the line feature's read failed
            }
            try {
                ReadEnds(*m_pointDb, m_slots[i % m_slotCount]);
            } catch (...) {
                Fail(i);
                break;
            }
            Publish(m_produced, i + 1);
        }
        Publish(m_produced, m_lines.size(), true);
    }

    std::vector<std::unique_ptr<ProDatabase>> m_dbs;
    std::unique_ptr<ProDatabase> m_pointDb;
    std::unique_ptr<dbQuery> m_selection;
    sqlite3_stmt* m_stream = nullptr; // the lines' thread's, on m_dbs[0] (one lines connection)
    const std::vector<oid_t>& m_lines;
    const size_t m_slotCount;
    std::vector<Item> m_slots;
    std::unique_ptr<std::atomic<size_t>[]> m_ready; // with parts: 1 + the index of the item a slot holds
    std::unordered_set<oid_t> m_seen;               // the points' thread's
    std::atomic<size_t> m_linesRead{0}, m_produced{0}, m_consumed{0};
    std::atomic<bool> m_stop{false}, m_failed{false};
    std::mutex m_failMutex;
    std::exception_ptr m_failure;
    size_t m_failedAt = 0;
    size_t m_next = 0; // the walk's
    std::vector<std::thread> m_threads;
    std::thread m_pointThread;
};
} // namespace

// Records of one table inserted many rows a statement under the ids the build gave them. A row
// is copied into a slot of its own that keeps its room for the next rows: what the walk made is
// freed by the walk (memory freed on another thread is slow to come back to the one that made it).
template <class T> class IdRows {
public:
    static constexpr size_t kRows = 64;
    // arrays: the strings a row's arrays are made into ahead of the insert (0: made by the insert).
    explicit IdRows(size_t arrays = 0) : m_rows(kRows), m_arrayCount(arrays), m_arrays(kRows * arrays) {}
    void Add(oid_t id, const T& row)
    {
        m_rows[m_count] = row;
        Added(id);
    }
    // The same for a row made on this thread: exchanged with the slot's (and its arrays made
    // ahead, when the rows have them, with the slot's strings).
    void Take(oid_t id, T& row, std::string* arrays = nullptr)
    {
        std::swap(m_rows[m_count], row);
        for (size_t k = 0; k < m_arrayCount; ++k)
            std::swap(m_arrays[m_count * m_arrayCount + k], arrays[k]);
        Added(id);
    }
    void Write()
    {
        if (m_count == 0)
            return;
        if (ProDatabase* db = T::GetDatabase()) {
            const void* records[kRows];
            const std::string* arrays[kRows];
            for (size_t i = 0; i < m_count; ++i) {
                records[i] = &m_rows[i];
                arrays[i] = m_arrays.data() + i * m_arrayCount;
            }
            if (m_arrayCount > 0)
                db->InsertRecords(T::DbTable(), records, m_ids, m_count, arrays);
            else
                db->InsertRecords(T::DbTable(), records, m_ids, m_count);
        }
        m_count = 0;
    }

private:
    void Added(oid_t id)
    {
        m_ids[m_count] = id;
        if (++m_count >= kRows)
            Write();
    }

    std::vector<T> m_rows;
    const size_t m_arrayCount;
    std::vector<std::string> m_arrays; // m_arrayCount a row
    oid_t m_ids[kRows] = {};
    size_t m_count = 0;
};

// The arrays of a guidance edge as its insert stores them, made where the edge is thinned.
const ProDatabase::RowArrays& GuidanceArrays()
{
    static const ProDatabase::RowArrays arrays(DbGuidanceEdge::DbTable());
    return arrays;
}

// The guidance edges and routing edges of a build, gathered on the writer and inserted many
// rows a statement. The build numbers the guidance edges itself, as the database would: one
// above the largest row, so that one removed again (of a single point) gives its id to the next
// one when it was the last.
class ChainEdgeRows {
public:
    ChainEdgeRows()
    {
        const oid_t next = NextOid<DbGuidanceEdge>();
        m_bound = next != 0;
        m_last = m_bound ? next - 1 : 0;
    }
    // The id of the next guidance edge of the edge being finished (0 without a database).
    oid_t NextGuidance()
    {
        if (!m_bound)
            return 0;
        if (m_next == 0)
            m_next = m_last + 1;
        return m_next++;
    }
    // Stores one of them, made on the writer (one given up again is never added).
    void TakeGuidance(oid_t id, DbGuidanceEdge& g, std::string* arrays)
    {
        if (id == 0)
            return;
        m_last = std::max(m_last, id);
        m_guidance.Take(id, g, arrays);
    }
    // The edge's guidance edges are stored: the ids given up go to the next ones.
    void EndGuidance() { m_next = 0; }
    // Takes the finished edge (exchanged with the room of an earlier one).
    void TakeEdge(oid_t id, DbRoutingEdge& e) { m_edges.Take(id, e); }
    void Write()
    {
        m_guidance.Write();
        m_edges.Write();
    }

    // Room FinishChainEdge keeps from edge to edge.
    struct Scratch {
        std::vector<DbGuidanceEdge> kept;
        std::vector<oid_t> ids, took;
        std::vector<size_t> lent;
    } scratch;

private:
    bool m_bound = false;
    oid_t m_last = 0, m_next = 0;
    IdRows<DbGuidanceEdge> m_guidance{GuidanceArrays().Count()};
    IdRows<DbRoutingEdge> m_edges;
};

// The new nodes not handed to the writer yet, first in first out, in blocks of about 2 MiB that
// are used again (one array moved every node held so far each time it grew, and a deque made a
// block for every two nodes). A node stays where it is until it is taken, and a node taken stays
// readable as long as its block is lent (a Loan): the writer reads the complete nodes where they
// are. A block is used again once all its nodes are taken and its loans given back. A slot keeps
// the room of the node it held last, and a node added there takes over its meeting edges' room.
class NodeQueue {
    struct Block;

public:
    // Keeps a block from being used again while it lives (given back on the walk's thread).
    class Loan {
    public:
        Loan() = default;
        explicit Loan(Block* block) : m_block(block) { ++m_block->lent; }
        Loan(Loan&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
        Loan& operator=(Loan&& other) noexcept
        {
            if (this != &other) {
                GiveBack();
                m_block = std::exchange(other.m_block, nullptr);
            }
            return *this;
        }
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;
        ~Loan() { GiveBack(); }
        const DbRoutingNode& operator[](size_t i) const { return m_block->nodes[i]; }
        const Block* Lent() const { return m_block; }

    private:
        void GiveBack()
        {
            if (m_block != nullptr)
                --std::exchange(m_block, nullptr)->lent;
        }
        Block* m_block = nullptr;
    };

    NodeQueue() = default;
    NodeQueue(const NodeQueue&) = delete;
    NodeQueue& operator=(const NodeQueue&) = delete;
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    DbRoutingNode& operator[](size_t i)
    {
        const size_t k = m_head + i;
        return m_blocks[k / kBlock]->nodes[k % kBlock];
    }
    DbRoutingNode& front() { return m_blocks.front()->nodes[m_head]; }
    // The block of node i and its place there.
    Block* BlockOf(size_t i) const { return m_blocks[(m_head + i) / kBlock].get(); }
    size_t PlaceOf(size_t i) const { return (m_head + i) % kBlock; }
    DbRoutingNode& push_back(DbRoutingNode&& node)
    {
        const size_t k = m_head + m_size;
        if (k / kBlock == m_blocks.size())
            m_blocks.push_back(FreeBlock());
        Block& block = *m_blocks[k / kBlock];
        const size_t i = k % kBlock;
        ++m_size;
        if (i == block.made) {
            ++block.made;
            return *new (&block.nodes[i]) DbRoutingNode(std::move(node));
        }
        DbRoutingNode& slot = block.nodes[i];
        if (node.m_meetingEdges.empty() && node.m_meetingEdges.capacity() < slot.m_meetingEdges.capacity()) {
            std::swap(node.m_meetingEdges, slot.m_meetingEdges);
            node.m_meetingEdges.clear();
        }
        slot = std::move(node);
        return slot;
    }
    // Takes the front node (it stays readable through a loan of its block).
    void pop_front()
    {
        --m_size;
        if (++m_head == kBlock) {
            m_taken.push_back(std::move(m_blocks.front()));
            m_blocks.pop_front();
            m_head = 0;
        }
    }

private:
    static constexpr size_t kBlock = ZeroedRoom::kHugePage / sizeof(DbRoutingNode);
    // Slots made from the first on, as they are first used.
    struct Block {
        Block() : room(kBlock * sizeof(DbRoutingNode)), nodes(static_cast<DbRoutingNode*>(room.get())) {}
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block()
        {
            for (size_t i = 0; i < made; ++i)
                nodes[i].~DbRoutingNode();
        }
        ZeroedRoom room;
        DbRoutingNode* nodes;
        size_t made = 0;
        size_t lent = 0; // loans alive
    };
    // A block whose nodes are all taken and given back, or a new one. A new block's pages are
    // made on the worker pool ahead of it, while this one fills (a fresh page costs a page fault
    // when first touched, and on virtual machines those are dear).
    std::unique_ptr<Block> FreeBlock()
    {
        for (size_t i = 0; i < m_taken.size(); ++i)
            if (m_taken[i]->lent == 0) {
                std::unique_ptr<Block> block = std::move(m_taken[i]);
                m_taken.erase(m_taken.begin() + long(i));
                return block;
            }
        std::unique_ptr<Block> block = m_coming.valid() ? m_coming.get() : std::make_unique<Block>();
        if (WorkerPool::ThreadCount() > 2)
            m_coming = WorkerPool::Shared().Submit([] {
                auto made = std::make_unique<Block>();
                TouchPages(made->room.get(), kBlock * sizeof(DbRoutingNode));
                return made;
            });
        return block;
    }

    std::deque<std::unique_ptr<Block>> m_blocks;
    std::future<std::unique_ptr<Block>> m_coming; // the next new block
    std::vector<std::unique_ptr<Block>> m_taken; // every node taken
    size_t m_head = 0;                           // in the first block
    size_t m_size = 0;
};

// A finished chain on its way to the writer: the edge record and the guidance edges as made
// (attached: those the edge took; shapes beyond count are room from earlier chains).
struct ChainRecord {
    DbRoutingEdge edge;
    std::vector<DbGuidanceEdge> shapes;
    std::vector<bool> attached;
};

// Complete new nodes on their way to the writer: gone from the queue's hold, under consecutive
// references from first, read where they are in one block of the queue.
struct NodeRun {
    NodeQueue::Loan nodes;
    size_t place = 0, count = 0;
    oid_t first = 0;
};

// A complete chain's edge on its way to the writer. Its guidance edges are thinned meanwhile by a
// task of the worker pool, or by the writer when it comes to the edge before the task did.
struct ChainEdgeToFinish {
    ChainRecord* chain = nullptr; // lent to the edge's job while it lives
    dbReference<DbRoutingEdge> ref;
    bool leftHand = false;
    // The shapes thinned with the tolerance of the edge's rectangle (one of fewer than two
    // points as made: UpdateDerivedAttributes removes it again).
    std::vector<DbGuidanceEdge> thinned;
    // Their arrays as stored (GuidanceArrays().Count() strings each).
    std::vector<std::string> arrays;
    // Made with the thinning when the edge took every guidance edge and each has two points or
    // more (UpdateDerivedAttributes removes none): the octants from the points as made, with the
    // assertions their computation reported, for the writer to report in their place.
    bool octantsMade = false;
    uint8_t octantA = 0, octantB = 0;
    AssertionRecords octantAssertions;

    // Thins the shapes unless another thread has begun it (true when this one did).
    bool TryThin()
    {
        int expected = kToThin;
        if (!m_state.compare_exchange_strong(expected, kThinning, std::memory_order_acquire))
            return false;
        try {
            Thin();
        } catch (...) {
            // Left to the writer, which fails the same way in its place.
            m_state.store(kToThin, std::memory_order_release);
            throw;
        }
        m_state.store(kThinned, std::memory_order_release);
        return true;
    }
    // On the writer: the shapes thinned, by this thread or by the one that began it.
    void ThinOrWait()
    {
        for (;;) {
            const int state = m_state.load(std::memory_order_acquire);
            if (state == kThinned)
                return;
            if (state == kToThin && TryThin())
                return;
            std::this_thread::yield();
        }
    }

    // Used again for another edge (its room kept).
    void Again() { m_state.store(kToThin, std::memory_order_relaxed); }

private:
    void Thin()
    {
        const uint32_t tolerance = RoutingGuidanceHandlerFD::ShapeTolerance(chain->edge);
        const std::vector<DbGuidanceEdge>& shapes = chain->shapes;
        const ProDatabase::RowArrays& made = GuidanceArrays();
        thinned.resize(shapes.size());
        arrays.resize(shapes.size() * made.Count());
        for (size_t i = 0; i < shapes.size(); ++i) {
            thinned[i] = shapes[i];
            if (thinned[i].m_coordList.size() >= 2)
                RoutingGuidanceHandlerFD::SimplifyShape(thinned[i], tolerance);
            made.Make(&thinned[i], arrays.data() + i * made.Count());
        }
        const std::vector<bool>& attached = chain->attached;
        octantsMade = !shapes.empty() && chain->edge.m_guidanceEdges.size() == shapes.size() &&
                      std::find(attached.begin(), attached.end(), false) == attached.end() &&
                      std::all_of(shapes.begin(), shapes.end(),
                                  [](const DbGuidanceEdge& g) { return g.m_coordList.size() >= 2; });
        if (octantsMade) {
            AssertionRecorder recorder;
            DbRoutingEdge::DirectionOctants(shapes, leftHand, octantA, octantB);
            octantAssertions = recorder.Take();
        }
    }
    static constexpr int kToThin = 0, kThinning = 1, kThinned = 2;
    std::atomic<int> m_state{kToThin};
};

// The complete edges of the walk in batches, each thinned by one task of the worker pool once it
// is full (with fewer than three threads the writer thins every edge itself). A batch the writer
// is done with comes back for the next edges with the room its items hold.
// Stores the chain's guidance edges (thinned) and the edge with its derived attributes under
// its reference (on the writer, through rows).
void FinishChainEdge(ChainEdgeToFinish& item, ChainEdgeRows& rows);

class ChainEdgeThinning {
public:
    // Edges a task thins (a task wakes a worker: a system call on the walk's thread).
    static constexpr size_t kEdges = 512;
    struct Batch {
        ChainEdgeToFinish items[kEdges];
        size_t count = 0;
    };
    ChainEdgeThinning() : m_pool(WorkerPool::ThreadCount() > 2), m_spare(std::make_shared<Spare>()) {}

    // Hands a complete chain (its record lent to the job) to the writer, to be finished by
    // FinishChainEdge; a full batch goes to the pool.
    template <class Lease>
    void Post(ClusterWriter& writer, Lease&& chain, const dbReference<DbRoutingEdge>& ref, bool leftHand,
              ChainEdgeRows& rows)
    {
        if (m_batch == nullptr)
            m_batch = NewBatch();
        ChainEdgeToFinish* item = &m_batch->items[m_batch->count];
        item->chain = &*chain;
        item->ref = ref;
        item->leftHand = leftHand;
        ++m_batch->count;
        writer.Post([chain = std::move(chain), batch = m_batch, item, rows = &rows] { FinishChainEdge(*item, *rows); });
        if (m_batch != nullptr && m_batch->count >= kEdges)
            HandOver();
    }

    // The edges of the batch being filled go to the pool (a full batch, or jobs about to reach
    // the writer: else the writer, coming to edges no task was given yet, thins them itself).
    void HandOver()
    {
        if (m_batch == nullptr || m_batch->count == 0)
            return;
        if (m_pool)
            WorkerPool::Shared().Submit([batch = std::move(m_batch)] {
                for (size_t i = 0; i < batch->count; ++i)
                    batch->items[i].TryThin();
            });
        m_batch.reset();
    }

private:
    struct Spare {
        std::mutex mutex;
        std::vector<std::unique_ptr<Batch>> batches;
    };
    // A batch (one used before when there is one) that comes back when the last job and task
    // holding it are done.
    std::shared_ptr<Batch> NewBatch()
    {
        std::unique_ptr<Batch> batch;
        {
            std::lock_guard<std::mutex> lock(m_spare->mutex);
            if (!m_spare->batches.empty()) {
                batch = std::move(m_spare->batches.back());
                m_spare->batches.pop_back();
            }
        }
        if (batch == nullptr)
            batch = std::make_unique<Batch>();
        return std::shared_ptr<Batch>(batch.release(), [spare = m_spare](Batch* b) {
            std::unique_ptr<Batch> back(b);
            back->count = 0;
            for (ChainEdgeToFinish& item : back->items)
                item.Again();
            std::lock_guard<std::mutex> lock(spare->mutex);
            spare->batches.push_back(std::move(back));
        });
    }
    const bool m_pool;
    std::shared_ptr<Spare> m_spare;
    std::shared_ptr<Batch> m_batch;
};

template <class Flavour> struct RoutingChainWalkFD<Flavour>::Walk {
    explicit Walk(int32_t worldRegion) : lineA(Flavour::NewLine(worldRegion)), lineB(Flavour::NewLine(worldRegion)) {}
    ~Walk()
    {
        try {
            PostNodes(); // given to the writer, which finishes what it was given
        } catch (...) {
            // The writer failed: its failure was reported.
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Hands the complete nodes gathered for the writer over, many a job.
    void PostNodes()
    {
        if (outbox.count == 0)
            return;
        writer.Post([rows = &nodeRows, run = std::move(outbox)] {
            for (size_t i = 0; i < run.count; ++i)
                rows->Add(run.first + oid_t(i), run.nodes[run.place + i]);
        });
        outbox = NodeRun();
    }
    // Room for the next guidance edge of the chain being walked.
    DbGuidanceEdge& NextShape(ChainRecord& chain, size_t& count)
    {
        if (count == chain.shapes.size()) {
            if (spareShapes.empty())
                chain.shapes.emplace_back();
            else {
                chain.shapes.push_back(std::move(spareShapes.back()));
                spareShapes.pop_back();
            }
        }
        return chain.shapes[count++];
    }
    // The chain's record holds count guidance edges: the room beyond goes to other chains.
    void KeepShapes(ChainRecord& chain, size_t count)
    {
        while (chain.shapes.size() > count) {
            spareShapes.push_back(std::move(chain.shapes.back()));
            chain.shapes.pop_back();
        }
    }
    // Runs a job on the writer and waits for it (the nodes gathered go first: it may read them).
    void Run(const std::function<void()>& job)
    {
        PostNodes();
        writer.Run(job);
    }

    std::unique_ptr<Line> lineA, lineB;
    // Positioned only for the border node infos.
    typename Flavour::Point point;
    // Line feature -> routing edge (0: not routable) and point feature -> node, as in the maps.
    IdMap<oid_t> edgeOfLine;
    IdMap<oid_t> nodeOfPoint;
    IdMap<PointFacts> points;
    // The point feature read last, whole (a chain end asks for it right after the walk read it).
    DbPointFeature lastPoint;
    oid_t lastPointId = 0;
    // Its node when it was read ahead with it.
    DbNewNode lastNode;
    bool lastNodeFound = false;
    // Nodes changed or made by the build, written when it ends: the stored ones updated, the new
    // ones (references from firstNode on, in this order) inserted.
    std::map<oid_t, DbRoutingNode> storedNodes;
    NodeQueue newNodes; // from firstNode + nodesWritten on (some of them written already)
    // The records lent to the writer's jobs (before the writer: they outlive its jobs).
    Recycler<ChainRecord> chains;
    std::vector<DbGuidanceEdge> spareShapes;
    // Complete nodes on their way to the writer.
    NodeRun outbox;
    // The point feature of each new node (0: a node of its own) and whether it is complete (a
    // node of its own when its chain was, a point's once every line feature there was recorded),
    // and how many of the new nodes, from the first on, went to the writer and left the queue:
    // a node goes once it and every node before it are complete, so that the nodes go into their
    // table in the order of their references (rows inserted into the middle of a table split its
    // pages again and again; the queue holds the nodes behind the first incomplete one anyway).
    // One that is changed after it went is read back and updated like a stored one.
    std::vector<oid_t> nodePoint;
    std::vector<uint8_t> nodeComplete;
    size_t nodesWritten = 0;
    oid_t firstNode = 0;
    // The reference the next routing edge gets; it is inserted when its chain is complete.
    oid_t nextEdge = 0;
    // Country code -> id for the codes the country table holds exactly once (the others are
    // looked up every time, as they report every time).
    std::unordered_map<std::string, int> countryIds;
    // The line features read ahead (none in a run of fewer than three threads or when the GDF
    // database gives no second connection), and the item of the outer loop's line feature.
    std::unique_ptr<LineReader> reader;
    LineReader::Item* ahead = nullptr;
    oid_t aheadLine = 0;
    // The map entries on their way to the database (the writer's).
    MapRows<DbRoutingEdgeMap> edgeMapRows;
    MapRows<DbRoutingNodeMap> nodeMapRows;
    // The guidance edges, routing edges and nodes on their way to the database (the writer's).
    ChainEdgeRows edgeRows;
    IdRows<DbRoutingNode> nodeRows;
    // The complete edges on their way to the writer, thinned on the worker pool meanwhile.
    ChainEdgeThinning thinning;
    // Last: it ends (running what it holds) before the rest of the state goes.
    ClusterWriter writer;
};

template <class Flavour> RoutingChainWalkFD<Flavour>::RoutingChainWalkFD() = default;

template <class Flavour> RoutingChainWalkFD<Flavour>::~RoutingChainWalkFD()
{
    if (m_release.joinable())
        m_release.join();
}

template <class Flavour>
void RoutingChainWalkFD<Flavour>::ReleaseWalk(std::unique_ptr<Walk> walk)
{
    // The read-ahead's connections are closed here; what is left is memory only (the writer
    // has finished, and the walk's end writes nothing once it has).
    walk->reader.reset();
    if (m_release.joinable())
        m_release.join();
    // A large walk holds several hundred thousand blocks: they are freed on a thread of their
    // own while the import goes on.
    constexpr size_t kFreedApart = 4096;
    if (WorkerPool::ThreadCount() > 1 && walk->edgeOfLine.size() >= kFreedApart)
        m_release = std::thread([freed = std::move(walk)]() mutable { freed.reset(); });
}

template <class Flavour>
void RoutingChainWalkFD<Flavour>::BeginWalk(size_t lines)
{
    if (m_release.joinable())
        m_release.join(); // the last walk's memory is back
    m_walk = std::make_unique<Walk>(DbGDFConfig::GetWorldRegion());
    // Room for what the build holds, made once as far as it can be told: growing an array copies
    // everything held so far into fresh memory, growing a map rehashes it. The room reserved for
    // the node points but never written costs no memory; the maps' room is written when made. A
    // network's points are about half its line features where most points are junctions of four
    // (the maps grow where there are more).
    m_walk->nodePoint.reserve(lines + 1);
    m_walk->nodeComplete.reserve(lines + 1);
    m_walk->points.reserve(lines / 2 + 1);
    m_walk->nodeOfPoint.reserve(lines / 2 + 1);
    m_walk->edgeOfLine.reserve(lines);
    ReadMap(m_walk->edgeOfLine, &DbRoutingEdgeMap::m_lineFeatureOID, &DbRoutingEdgeMap::m_routingEdge);
    ReadMap(m_walk->nodeOfPoint, &DbRoutingNodeMap::m_pointFeatureOID, &DbRoutingNodeMap::m_routingNode);
    m_walk->firstNode = NextOid<DbRoutingNode>();
    m_walk->nextEdge = NextOid<DbRoutingEdge>();
    const auto lookup = [walk = m_walk.get()](const std::string& code) { return CountryId(*walk, code); };
    Flavour::UseCountryLookup(*m_walk->lineA, lookup);
    Flavour::UseCountryLookup(*m_walk->lineB, lookup);
    m_walk->writer.SetDrain([walk = m_walk.get()] {
        walk->edgeMapRows.Write();
        walk->nodeMapRows.Write();
        walk->edgeRows.Write();
        walk->nodeRows.Write();
    });
    m_walk->writer.SetBeforeHandOver([walk = m_walk.get()] { walk->thinning.HandOver(); });
    m_walk->writer.Start();
}

template <class Flavour>
int RoutingChainWalkFD<Flavour>::CountryId(Walk& walk, const std::string& code)
{
    if (code.empty())
        return 0;
    auto it = walk.countryIds.find(code);
    if (it != walk.countryIds.end())
        return it->second;
    int id = 0;
    walk.Run([&] {
        uint8_t found = 0;
        if (code[0] != '$' && DbCountryCode::FindByISO3Code(code, found) == 1)
            walk.countryIds.emplace(code, int(found));
        id = int(DbCountryCode::GetIdByISO3Code(code));
    });
    return id;
}

template <class Flavour>
void RoutingChainWalkFD<Flavour>::EndWalk()
{
    if (m_walk == nullptr)
        return;
    std::unique_ptr<Walk> walk = std::move(m_walk);
    walk->PostNodes();
    walk->writer.Finish();
    for (const auto& [oid, node] : walk->storedNodes)
        update(dbReference<DbRoutingNode>(oid), node);
    for (size_t i = 0; i < walk->newNodes.size(); ++i)
        walk->nodeRows.Add(walk->firstNode + oid_t(walk->nodesWritten + i), walk->newNodes[i]);
    walk->nodeRows.Write();
    ReleaseWalk(std::move(walk));
}

template <class Flavour>
auto RoutingChainWalkFD<Flavour>::Point(const dbReference<DbPointFeature>& ref) -> const PointFacts*
{
    if (ref.isNull())
        return nullptr;
    PointFacts* facts = m_walk->points.find(ref.getOid());
    if (facts == nullptr) {
        const DbPointFeature* p = WholePoint(ref);
        facts = m_walk->points.emplace(ref.getOid(), p != nullptr ? FactsOf(*p) : PointFacts()).first;
    }
    return facts->found ? facts : nullptr;
}

template <class Flavour>
DbRoutingNode RoutingChainWalkFD<Flavour>::NewNodeAt(const DbPointFeature& p, oid_t pointId)
{
    // With the point's one node read ahead and standing at a point, what DbRoutingNode's
    // constructor makes of the point feature, without reading the node again.
    const DbNewNode& n = m_walk->lastNode;
    if (&p != &m_walk->lastPoint || !m_walk->lastNodeFound || p.m_nodeList.size() != 1 ||
        n.m_rect.lowX() != n.m_rect.highX() || n.m_rect.lowY() != n.m_rect.highY()) {
        // A node reference that names no node would leave the junction at (0, 0).
        DbNewNode node;
        if (p.m_nodeList.size() == 1 && !load(p.m_nodeList[0], node)) {
            const ProDatabase* gdf = DbPointFeature::GetDatabase();
            throw dbException::InvalidValue(gdf != nullptr ? gdf->fileName() : std::string(),
                                            DbPointFeature::DbTableName(), pointId, "m_nodeList",
                                            "element 0, node " + std::to_string(p.m_nodeList[0].getOid()) +
                                                " names no row of " + DbNewNode::DbTableName());
        }
        return DbRoutingNode(p);
    }
    DbRoutingNode node;
    node.m_sourceId = p.m_combinedPointFeatureId;
    node.m_sourceType = 0;
    node.m_coord.m_x = n.m_rect.lowX();
    node.m_coord.m_y = n.m_rect.lowY();
    return node;
}

template <class Flavour> auto RoutingChainWalkFD<Flavour>::FactsOf(const DbPointFeature& p) -> PointFacts
{
    PointFacts facts;
    facts.found = true;
    facts.lines = uint32_t(p.m_usedInLineFeature.size());
    if (facts.lines == 2) {
        facts.first = p.m_usedInLineFeature[0].getOid();
        facts.second = p.m_usedInLineFeature[1].getOid();
    }
    for (const DbRelationshipUse& use : p.m_usedInRelationship)
        facts.inBan = facts.inBan || Flavour::EndsChain(use.m_relationshipCode);
    facts.onBorder = p.m_onDatabaseBorder;
    return facts;
}

template <class Flavour>
void RoutingChainWalkFD<Flavour>::TakeAhead(oid_t line)
{
    LineReader::Item& item = m_walk->reader->Next();
    m_walk->ahead = &item;
    m_walk->aheadLine = line;
    for (uint32_t k = 0; k < item.points; ++k)
        if (item.pointFound[k])
            m_walk->points.emplace(item.pointId[k], FactsOf(item.point[k]));
}

template <class Flavour>
void RoutingChainWalkFD<Flavour>::ReleaseAhead()
{
    m_walk->ahead = nullptr;
    m_walk->aheadLine = 0;
    m_walk->reader->Done();
}

template <class Flavour>
const DbLineFeature* RoutingChainWalkFD<Flavour>::StartLine(Line& proxy, oid_t line)
{
    LineReader::Item* item = m_walk->ahead;
    if (item == nullptr || m_walk->aheadLine != line)
        return PositionLine(proxy, line);
    proxy.Reset();
    return item->found ? proxy.m_cursor.adopt(line, item->line) : nullptr;
}

template <class Flavour>
const DbPointFeature* RoutingChainWalkFD<Flavour>::WholePoint(const dbReference<DbPointFeature>& ref)
{
    if (m_walk->lastPointId != ref.getOid() && m_walk->ahead != nullptr) {
        // Read ahead with the line feature of the outer loop.
        LineReader::Item& item = *m_walk->ahead;
        for (uint32_t k = 0; k < item.points; ++k)
            if (item.pointId[k] == ref.getOid() && item.pointFound[k]) {
                std::swap(m_walk->lastPoint, item.point[k]);
                item.pointFound[k] = false; // taken
                m_walk->lastNodeFound = item.nodeFound[k];
                if (item.nodeFound[k])
                    std::swap(m_walk->lastNode, item.node[k]);
                m_walk->lastPointId = ref.getOid();
                return &m_walk->lastPoint;
            }
    }
    if (m_walk->lastPointId != ref.getOid()) {
        m_walk->lastPointId = 0;
        m_walk->lastNodeFound = false;
        m_walk->lastPoint = DbPointFeature();
        if (!load(ref, m_walk->lastPoint))
            return nullptr;
        m_walk->lastPointId = ref.getOid();
    }
    return &m_walk->lastPoint;
}

template <class Flavour>
DbRoutingNode* RoutingChainWalkFD<Flavour>::HeldNode(const dbReference<DbRoutingNode>& ref)
{
    const oid_t oid = ref.getOid();
    const oid_t held = m_walk->firstNode + oid_t(m_walk->nodesWritten);
    if (oid >= held && oid - held < m_walk->newNodes.size())
        return &m_walk->newNodes[oid - held];
    auto it = m_walk->storedNodes.find(oid);
    if (it != m_walk->storedNodes.end())
        return &it->second;
    DbRoutingNode stored;
    bool found = false;
    m_walk->Run([&] { found = load(ref, stored); });
    if (!found)
        return nullptr;
    return &m_walk->storedNodes.emplace(oid, std::move(stored)).first->second;
}

template <class Flavour>
dbReference<DbRoutingNode> RoutingChainWalkFD<Flavour>::InsertNode(DbRoutingNode node, oid_t point)
{
    if (DbRoutingNode::GetDatabase() == nullptr)
        return dbReference<DbRoutingNode>();
    // Room for the edges of a junction of four at once.
    m_walk->newNodes.push_back(std::move(node)).m_meetingEdges.reserve(4);
    m_walk->nodePoint.push_back(point);
    m_walk->nodeComplete.push_back(0);
    return dbReference<DbRoutingNode>(m_walk->firstNode + oid_t(m_walk->nodesWritten + m_walk->newNodes.size() - 1));
}

template <class Flavour>
void RoutingChainWalkFD<Flavour>::Recorded(const DbLineFeature& line)
{
    for (const dbReference<DbPointFeature>& end : {line.m_fromPoint, line.m_toPoint}) {
        if (end.isNull())
            continue;
        PointFacts* facts = m_walk->points.find(end.getOid());
        if (facts == nullptr) {
            // The far end of a line feature the chain went on into.
            Point(end);
            facts = m_walk->points.find(end.getOid());
        }
        if (facts != nullptr)
            ++facts->recorded;
    }
}

template <class Flavour>
void RoutingChainWalkFD<Flavour>::MarkIfComplete(const dbReference<DbRoutingNode>& node)
{
    Walk& walk = *m_walk;
    const oid_t oid = node.getOid();
    const oid_t held = walk.firstNode + oid_t(walk.nodesWritten);
    if (node.isNull() || oid < held || oid - held >= walk.newNodes.size())
        return; // stored before the walk, or gone
    const size_t index = oid - walk.firstNode;
    if (walk.nodeComplete[index] != 0)
        return;
    if (const oid_t point = walk.nodePoint[index]; point != 0) {
        const PointFacts* facts = walk.points.find(point);
        if (facts == nullptr || facts->recorded < facts->lines)
            return;
    }
    walk.nodeComplete[index] = 1;
}

template <class Flavour>
void RoutingChainWalkFD<Flavour>::WriteCompleteFront()
{
    Walk& walk = *m_walk;
    while (!walk.newNodes.empty() && walk.nodeComplete[walk.nodesWritten] != 0) {
        // A run of nodes of consecutive references lies in one block of the queue.
        auto* block = walk.newNodes.BlockOf(0);
        const size_t place = walk.newNodes.PlaceOf(0);
        const oid_t oid = walk.firstNode + oid_t(walk.nodesWritten);
        if (walk.outbox.count != 0 && (walk.outbox.nodes.Lent() != block || walk.outbox.place + walk.outbox.count != place))
            walk.PostNodes();
        if (walk.outbox.count == 0)
            walk.outbox = NodeRun{NodeQueue::Loan(block), place, 0, oid};
        ++walk.outbox.count;
        walk.newNodes.pop_front();
        ++walk.nodesWritten;
        if (walk.outbox.count >= IdRows<DbRoutingNode>::kRows)
            walk.PostNodes();
    }
}

template <class Flavour>
void RoutingChainWalkFD<Flavour>::PlaceNode(const dbReference<DbRoutingNode>& node, const DbCoord& at)
{
    if (DbRoutingNode* n = HeldNode(node))
        n->m_coord = at;
}

template <class Flavour>
void RoutingChainWalkFD<Flavour>::CreateRoadsAndFerries()
{
    XLogger* log = XLogger::Instance();
    if (m_clusterDbConfig == nullptr)
        AssertionFailed(Flavour::kSource, 62);

    {
        dbCursor<DbClusterConfig> config;
        if (config.select() != 1)
            AssertionFailed(Flavour::kSource, 68);
        NumRoutingLayers = config.get() != nullptr ? uint32_t(config->m_numRoutingLayers) : 0;
    }

    const dbQuery all("m_featureClassCode in (4110,4130)");
    const dbQuery inRect =
        m_clusterDbConfig != nullptr && m_clusterDbConfig->m_useImportRect
            ? dbQuery("m_featureClassCode in (4110,4130) and m_rect overlaps", m_clusterDbConfig->m_importRect)
            : all;
    ProDatabase* gdf = DbLineFeature::GetDatabase();
    if (gdf == nullptr)
        throw dbException(dbException::NotOpened, std::string("no database bound for ") + DbLineFeature::DbTableName());
    // The selection compares the stored values themselves: a feature class code (or, with the
    // import rectangle, a corner) that is no integer of its field would leave its line feature
    // out unseen. Such a row fails the import instead (before anything is written); the others
    // are checked as they are read. With more than one thread the check runs beside the
    // selection, through a connection of its own.
    const std::vector<std::string> checked =
        m_clusterDbConfig != nullptr && m_clusterDbConfig->m_useImportRect
            ? std::vector<std::string>{"m_featureClassCode", "m_rect"}
            : std::vector<std::string>{"m_featureClassCode"};
    std::unique_ptr<ProDatabase> checkConnection =
        WorkerPool::ThreadCount() > 1 ? gdf->OpenReader() : std::unique_ptr<ProDatabase>();
    std::exception_ptr checkFailure;
    std::thread check;
    if (checkConnection != nullptr)
        check = std::thread([&] {
            try {
                checkConnection->CheckIntegerColumns(DbLineFeature::DbTable(), checked);
            } catch (...) {
                checkFailure = std::current_exception();
            }
        });
    else
        gdf->CheckIntegerColumns(DbLineFeature::DbTable(), checked);
    struct JoinCheck {
        std::thread& thread;
        ~JoinCheck()
        {
            if (thread.joinable())
                thread.join();
        }
    } joinCheck{check};
    // The read-ahead's connections (with three threads or more; the points' with four or more, a
    // second one for the line features with more than four): opened first, they select the line
    // features together with this one.
    std::vector<std::unique_ptr<ProDatabase>> lineConnections;
    std::unique_ptr<ProDatabase> pointConnection;
    if (WorkerPool::ThreadCount() > 2) {
        if (std::unique_ptr<ProDatabase> c = gdf->OpenReader())
            lineConnections.push_back(std::move(c));
        if (!lineConnections.empty() && WorkerPool::ThreadCount() > 3)
            pointConnection = gdf->OpenReader();
        if (pointConnection != nullptr && WorkerPool::ThreadCount() > 4)
            if (std::unique_ptr<ProDatabase> c = gdf->OpenReader())
                lineConnections.push_back(std::move(c));
    }
    std::vector<ProDatabase*> selectors{pointConnection.get()};
    for (const std::unique_ptr<ProDatabase>& c : lineConnections)
        selectors.push_back(c.get());
    // The ids only: each line feature is read when its chain is walked.
    const std::vector<oid_t> lines = SelectLines(*gdf, inRect, selectors);
    if (check.joinable())
        check.join();
    checkConnection.reset();
    if (checkFailure)
        std::rethrow_exception(checkFailure);
    const uint32_t n = uint32_t(lines.size());
    log->Log(XLOG_DETAIL, "... creating roads/ferries (%u LFs)", n);

    if (n > 0) {
        BeginWalk(n);
        try {
            if (!lineConnections.empty())
                m_walk->reader =
                    std::make_unique<LineReader>(std::move(lineConnections), std::move(pointConnection), lines, &inRect);
            uint64_t threshold = 5 * uint64_t(n);
            int percent = 0;
            for (const oid_t line : lines) {
                if (m_walk->reader != nullptr)
                    TakeAhead(line);
                if (m_walk->edgeOfLine.count(line) == 0)
                    CreateChainEdge(line);
                if (m_walk->reader != nullptr)
                    ReleaseAhead();
                if (m_processed > threshold / 100) {
                    threshold += 5 * uint64_t(n);
                    percent += 5;
                    m_walk->writer.Post([log, percent, processed = m_processed] {
                        log->Log(XLOG_DETAIL, "%d%% done (%u LFs)", percent, processed);
                    });
                }
            }
        } catch (...) {
            m_walk.reset(); // nothing half-made is written
            throw;
        }
        EndWalk();
    }

    if constexpr (Flavour::kExcludesLines) {
        // Nothing selected: nothing excluded.
        const uint32_t share = n == 0 ? 0 : uint32_t(uint64_t(m_excluded) * 100 / n);
        log->Log(XLOG_DETAIL, "%u (%u%%) roads and ferries excluded for routing/guidance.", m_excluded, share);
        log->Log(XLOG_USER, "Roads and ferries: line features read %u, left out %u (not routable)", n, m_excluded);
        RunSummary::Instance().LeftOut(RunSummary::kRouting, "line features (not routable)", m_excluded);
    } else {
        // Every line feature takes part in a chain.
        log->Log(XLOG_USER, "Roads and ferries: line features read %u", n);
    }
    if (m_processed == 0)
        log->Log(XLOG_USER, "Warning: No routable road in the GDF database: %llu line features read, none of them a "
                            "road element or ferry connection open to cars!",
                 static_cast<unsigned long long>(gdf->CountRecords(DbLineFeature::DbTable(), nullptr)));
}

template <class Flavour>
bool RoutingChainWalkFD<Flavour>::Continues(Line& current, Line& candidate,
                                           const PointFacts& p, const dbReference<DbPointFeature>& at,
                                           const dbReference<DbPointFeature>& ring, oid_t start, bool backward)
{
    const DbLineFeature* l = current.m_cursor.get();
    if (l == nullptr)
        return false;
    if (p.lines != 2 || p.inBan || p.onBorder)
        return false;
    // The first line feature of the point that is not the current one.
    const oid_t here = current.m_cursor.currentId();
    const dbReference<DbLineFeature> other(p.first != here ? p.first : p.second != here ? p.second : 0);
    if (other.isNull())
        return false;
    if (m_walk->edgeOfLine.count(other.getOid()) != 0)
        return false;
    const DbLineFeature* m = PositionLine(candidate, other.getOid());
    if (m == nullptr || !Flavour::IsRoutable(candidate))
        return false;
    if (!current.CanMergeWith(candidate, at))
        return false;
    if (l->m_exportZone != m->m_exportZone)
        return false;
    if (m->m_fromPoint == m->m_toPoint)
        return false;
    if (!RoadElemGeocodingInfoFI::IsSameGeocoding(current, candidate))
        return false;
    if (m->GetOtherEnd(at) == ring)
        return false;
    // Walking back, the ring test keeps the walk from coming round to where it started; the
    // forward walk passes the line feature it started with on its way.
    if (backward && other.getOid() == start)
        AssertionFailed(Flavour::kSource, 190);
    return true;
}

template <class Flavour>
dbException RoutingChainWalkFD<Flavour>::MissingPoint(Line& line, const dbReference<DbPointFeature>& end)
{
    const DbLineFeature* l = line.m_cursor.get();
    const ProDatabase* gdf = DbLineFeature::GetDatabase();
    return dbException::InvalidValue(gdf != nullptr ? gdf->fileName() : std::string(), DbLineFeature::DbTableName(),
                                     line.m_cursor.currentId(),
                                     l != nullptr && l->m_fromPoint == end ? "m_fromPoint" : "m_toPoint",
                                     "point feature " + std::to_string(end.getOid()) + " names no row of " +
                                         DbPointFeature::DbTableName());
}

template <class Flavour>
auto RoutingChainWalkFD<Flavour>::EndPoint(Line& line, const dbReference<DbPointFeature>& end) -> const PointFacts*
{
    const PointFacts* facts = Point(end);
    if (facts == nullptr && !end.isNull())
        throw MissingPoint(line, end);
    return facts;
}

template <class Flavour>
dbReference<DbRoutingNode> RoutingChainWalkFD<Flavour>::NodeFor(Line& line, const dbReference<DbPointFeature>& end)
{
    if (end.isNull())
        return InsertNode(DbRoutingNode());
    if (const oid_t* known = m_walk->nodeOfPoint.find(end.getOid()))
        return dbReference<DbRoutingNode>(*known);
    const DbPointFeature* p = WholePoint(end);
    if (p == nullptr)
        throw MissingPoint(line, end);
    const dbReference<DbRoutingNode> node = InsertNode(NewNodeAt(*p, end.getOid()), end.getOid());
    m_walk->writer.Post([walk = m_walk.get(), point = int32_t(end.getOid()), node] {
        DbRoutingNodeMap entry;
        entry.m_pointFeatureOID = point;
        entry.m_routingNode = node;
        walk->nodeMapRows.Add(entry);
    });
    m_walk->nodeOfPoint.emplace(end.getOid(), node.getOid());
    if (p->m_onDatabaseBorder) {
        // The names of the border node come through proxies that may read the cluster database.
        m_walk->Run([&] {
            auto& point = m_walk->point;
            point.ResetCache();
            if (point.m_cursor.at(end) != nullptr)
                m_borderNodes.Add(new BorderNodeInfo(node, point.m_cursor, m_proxyFactory));
        });
    }
    return node;
}

template <class Flavour>
dbReference<DbRoutingNode> RoutingChainWalkFD<Flavour>::Connect(const dbReference<DbRoutingNode>& node,
                                                               const dbReference<DbRoutingEdge>& edge,
                                                               int64_t lineFeatureId)
{
    DbRoutingNode* n = HeldNode(node);
    if (n == nullptr) {
        AssertionFailed(Flavour::kSource, 236);
        return node;
    }
    if (n->HasRoomFor(1)) {
        n->AddMeetingEdge(edge);
        return node;
    }
    // The refusal is reported: in its place among the writer's log lines.
    bool added = false;
    m_walk->Run([&] { added = n->AddMeetingEdge(edge); });
    if (added)
        return node;
    // The node is full: the edge ends in a node of its own at the same point.
    DbRoutingNode own = *n;
    own.m_meetingEdges.clear();
    own.m_meetingEdges.push_back(edge);
    const dbReference<DbRoutingNode> ref = InsertNode(own);
    m_walk->writer.Post([lineFeatureId, x = own.m_coord.m_x, y = own.m_coord.m_y] {
        XLogger::Instance()->Log(kRoutingWarning,
                                 "Warning: LF %llu ends in a node of its own at (x,y) = (%d,%d): the node is full!",
                                 static_cast<unsigned long long>(lineFeatureId), x, y);
    });
    return ref;
}

template <class Flavour>
void RoutingChainWalkFD<Flavour>::CreateRoutingEdge(oid_t start)
{
    if (m_walk != nullptr) {
        CreateChainEdge(start);
        return;
    }
    BeginWalk();
    try {
        CreateChainEdge(start);
    } catch (...) {
        m_walk.reset(); // nothing half-made is written
        throw;
    }
    EndWalk();
}

template <class Flavour>
void RoutingChainWalkFD<Flavour>::CreateChainEdge(oid_t start)
{
    // The two line proxies change roles as the walk moves on: line stands on the chain's current
    // line feature, candidate on the one tried next.
    Line* line = m_walk->lineA.get();
    Line* candidate = m_walk->lineB.get();
    typename Flavour::Routing routing;
    typename Flavour::Guidance guidance;

    // 1. Not routable: recorded with a null edge.
    if (StartLine(*line, start) == nullptr) {
        AssertionFailed(Flavour::kSource, 262);
        return;
    }
    if (!Flavour::IsRoutable(*line)) {
        m_walk->writer.Post([walk = m_walk.get(), start] {
            DbRoutingEdgeMap entry;
            entry.m_lineFeatureOID = int32_t(start);
            walk->edgeMapRows.Add(entry);
        });
        Recorded(*line->m_cursor);
        m_walk->edgeOfLine.emplace(start, 0);
        ++m_excluded;
        // The nodes of earlier chains at its ends may be complete now.
        for (const dbReference<DbPointFeature>& end : {line->m_cursor->m_fromPoint, line->m_cursor->m_toPoint})
            if (const oid_t* node = end.isNull() ? nullptr : m_walk->nodeOfPoint.find(end.getOid()))
                MarkIfComplete(dbReference<DbRoutingNode>(*node));
        WriteCompleteFront();
        return;
    }

    // 2. Back to the first line feature of the chain.
    const dbReference<DbPointFeature> ring = line->m_cursor->m_toPoint;
    dbReference<DbPointFeature> p = ring;
    std::set<oid_t> visited;
    for (;;) {
        p = line->m_cursor->GetOtherEnd(p);
        const PointFacts* at = EndPoint(*line, p);
        if (at == nullptr)
            break;
        if (!Continues(*line, *candidate, *at, p, ring, start, true))
            break;
        visited.insert(line->m_cursor.currentId());
        if (visited.count(candidate->m_cursor.currentId()) != 0) {
            m_walk->writer.Post([lf = candidate->m_cursor->m_combinedLineFeatureId] {
                XLogger::Instance()->Log(kRoutingWarning, "Warning: Isolated cycle detected using LF %llu!",
                                         static_cast<unsigned long long>(lf));
            });
            break;
        }
        std::swap(line, candidate);
    }

    // 3. The edge record, stored with the reference it gets here when the chain is complete; it
    // and the guidance edges are made in room lent from chain to chain.
    Recycler<ChainRecord>::Lease chain = m_walk->chains.Take();
    DbRoutingEdge* edge = routing.CreateEdgeIn(chain->edge, *line, p);
    const dbReference<DbRoutingEdge> edgeRef(DbRoutingEdge::GetDatabase() != nullptr ? m_walk->nextEdge++ : 0);

    // 4. Node A.
    edge->m_nodeA = Connect(NodeFor(*line, p), edgeRef, line->m_cursor->m_combinedLineFeatureId);

    // 5. The first guidance edge. The guidance edges of the chain are kept as made (attached
    // marks those the edge took) and stored when the chain is complete, thinned.
    std::vector<bool>& attached = chain->attached;
    attached.clear();
    size_t shapes = 0;
    const auto finishGuidance = [&] {
        const size_t before = edge->m_guidanceEdges.size();
        edge->AddGuidanceEdge(*guidance.GetEdge(), dbReference<DbGuidanceEdge>());
        attached.push_back(edge->m_guidanceEdges.size() != before);
    };
    guidance.CreateEdgeIn(m_walk->NextShape(*chain, shapes), *line, p);
    const dbReference<DbPointFeature> chainStart = p;
    if (p.isNull() && !guidance.GetEdge()->m_coordList.empty())
        PlaceNode(edge->m_nodeA, guidance.GetEdge()->m_coordList.front());

    // 6. Forward along the chain.
    uint32_t count = 1;
    for (;;) {
        p = line->m_cursor->GetOtherEnd(p);
        m_walk->writer.Post([walk = m_walk.get(), lf = int32_t(line->m_cursor.currentId()), edgeRef] {
            DbRoutingEdgeMap entry;
            entry.m_lineFeatureOID = lf;
            entry.m_routingEdge = edgeRef;
            walk->edgeMapRows.Add(entry);
        });
        m_walk->edgeOfLine.emplace(line->m_cursor.currentId(), edgeRef.getOid());
        Recorded(*line->m_cursor);
        ++m_processed;
        if (p.isNull() || count >= kMaxChainLength)
            break;
        const PointFacts* at = EndPoint(*line, p);
        if (at == nullptr || !Continues(*line, *candidate, *at, p, chainStart, start, false))
            break;
        if (line->HasSameGuidanceAttributes(*candidate))
            guidance.AppendLineFeature(*candidate, p);
        else {
            finishGuidance();
            guidance.CreateEdgeIn(m_walk->NextShape(*chain, shapes), *candidate, p);
        }
        routing.AppendLineFeature(*candidate, p);
        std::swap(line, candidate);
        ++count;
    }

    // 7. The last guidance edge and node B.
    finishGuidance();
    edge->m_nodeB = Connect(NodeFor(*line, p), edgeRef, line->m_cursor->m_combinedLineFeatureId);
    m_walk->KeepShapes(*chain, shapes);
    if (p.isNull() && !chain->shapes.back().m_coordList.empty())
        PlaceNode(edge->m_nodeB, chain->shapes.back().m_coordList.back());

    // 8. The guidance edges stored thinned (the tolerance comes from the whole edge's rectangle);
    // the derived attributes from their points as made; the record written: by the writer.
    const bool leftHand =
        Flavour::LeftHandTraffic(edge->m_isoCountryCode.c_str());
    // The chain's nodes are the only ones it may have made complete (its inner points have none).
    const dbReference<DbRoutingNode> ends[2] = {edge->m_nodeA, edge->m_nodeB};
    m_walk->thinning.Post(m_walk->writer, std::move(chain), edgeRef, leftHand, m_walk->edgeRows);
    for (const dbReference<DbRoutingNode>& node : ends)
        MarkIfComplete(node);
    WriteCompleteFront();
}

void FinishChainEdge(ChainEdgeToFinish& item, ChainEdgeRows& rows)
{
    item.ThinOrWait();
    DbRoutingEdge& edge = item.chain->edge;
    std::vector<DbGuidanceEdge>& shapes = item.chain->shapes;
    const std::vector<bool>& attached = item.chain->attached;
    // The thinned guidance edges wait under their ids until UpdateDerivedAttributes has removed
    // those of one point; took: the ids of those the edge took, in its order. The room is the
    // writer's, kept from edge to edge.
    ChainEdgeRows::Scratch& w = rows.scratch;
    w.ids.clear();
    w.took.clear();
    size_t next = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
        w.ids.push_back(rows.NextGuidance());
        if (attached[i]) {
            edge.m_guidanceEdges[next++] = dbReference<DbGuidanceEdge>(w.ids.back());
            w.took.push_back(w.ids.back());
        }
    }
    // The derived attributes from the points as made: with the octants made where the shapes were
    // thinned, the rest of them here; else the shapes the edge took lent to them and given back
    // (what the walk made is freed by the walk).
    if (item.octantsMade) {
        ReportAssertions(item.octantAssertions);
        edge.m_octantA = item.octantA;
        edge.m_octantB = item.octantB;
        edge.LengthenRamp(shapes);
    } else {
        const size_t lent = w.took.size();
        w.kept.resize(lent);
        w.lent.resize(lent);
        for (size_t i = 0, j = 0; i < shapes.size(); ++i)
            if (attached[i]) {
                std::swap(w.kept[j], shapes[i]);
                w.lent[j++] = i;
            }
        edge.UpdateDerivedAttributes(item.leftHand, w.kept);
        if (w.kept.size() == lent)
            for (size_t j = 0; j < lent; ++j)
                std::swap(w.kept[j], shapes[w.lent[j]]);
    }
    // The edge holds those it took and kept, in their order.
    size_t held = 0, k = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
        bool removed = false;
        if (attached[i]) {
            removed = held >= edge.m_guidanceEdges.size() || edge.m_guidanceEdges[held].getOid() != w.took[k];
            held += removed ? 0 : 1;
            ++k;
        }
        if (!removed)
            rows.TakeGuidance(w.ids[i], item.thinned[i], item.arrays.data() + i * GuidanceArrays().Count());
    }
    rows.EndGuidance();
    if (!item.ref.isNull())
        rows.TakeEdge(item.ref.getOid(), edge);
}

template class RoutingChainWalkFD<ChainFlavourFDTA>;
template class RoutingChainWalkFD<ChainFlavourFDNT>;

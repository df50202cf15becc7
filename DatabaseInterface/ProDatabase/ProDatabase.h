#pragma once
// ProDatabase: one database file of the compiler (the GDF source database or the cluster
// database) over SQLite, with the record classes registered as its tables.
//
// Invariants:
//  1. Every registered record class has one table named like the class; its columns follow
//     the class's field list (see DbTypes.h). A file whose tables differ is refused at open.
//  2. The object id of a record is its rowid (1 .. 2^31-1); 0 is the null reference.
//  3. While open, a transaction is always active: commit() ends it and starts the next;
//     close() commits what was written before it closes the file.
//  4. A database opened read-only never writes: inserts return 0, other writes throw.
//  5. Reads give what is stored. A connection keeps the results of its queries and counts on
//     one table (and, when asked to, the records it decoded last), bounded, least recently
//     used out first, and answers a repeated query (load) from there. Every change of a row
//     through this connection (the layer's writes, or SQL on Handle()) makes the table's kept
//     results old and drops or refreshes a kept record; a rollback drops all; a read-only
//     connection drops all at commit(), when another writer may have changed the file.
//     Connections from OpenReader keep no results or records.
//
// States: closed -> (open) -> open read-write | open read-only -> (close) -> closed.
// A database object can be opened again after it was closed.
//
// Failures: a failed open prints the reason on standard error, keeps it for LastOpenError and
// returns false; every other SQLite error is thrown as dbException (with SQLite's message as its
// cause and the table as its place). A read of a value that its field cannot hold (NULL or a text
// where an integer is stored, an integer beyond the field's width, an array text that does not
// parse) throws dbException BadValue naming the table, the row and the column.

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/dbException.h"
#include "DatabaseInterface/ProDatabase/dbQuery.h"

struct sqlite3;
struct sqlite3_stmt;
namespace dbstore {
struct Layout;
struct BadValue;
}
namespace dbquery {
struct Translation;
}
class dbFields;
template <class T> class dbFieldSet;
class WorkerPool;

enum dbAccessType { dbReadOnly = 0, dbAllAccess = 1 };

// Open parameters of one opening.
struct dbOpenParameters {
    enum FileAttributes {
        dbNoAttributes = 0,
        dbTruncate = 1,   // start with an empty file
        dbNoBuffering = 2 // large page cache for the import
    };
    std::string databaseName;
    dbAccessType accessType = dbAllAccess;
    size_t poolSize = 0x2800; // pages of 8 KiB; 0: the constructed value
    size_t extensionQuantum = 0x400000;
    size_t initIndexSize = 0x80000;
    int nThreads = 1;
    int fileOpenFlags = dbNoAttributes;
    // Bytes of decoded records the connection keeps for repeated loads of the same record,
    // and of query results on one table for repeated queries (see ProDatabase); 0 keeps none.
    // Records are not kept unless asked for (or DB_RECORD_CACHE gives the bytes): a load
    // through SQLite costs about as much as the copy, so only the memory would grow.
    size_t recordCacheBytes = 0;
    size_t resultCacheBytes = size_t(4) << 20;
};

typedef std::vector<dbmeta::TableDesc*> dbSchema;

class ProDatabase {
public:
    static constexpr size_t kPageSize = 8192;
    // Page cache of a writable connection at most (pages); reads of other pages go to the
    // operating system's file cache.
    static constexpr size_t kMaxWritePoolPages = 4096;
    // Page cache of a connection from OpenReader unless the caller gives another (pages).
    static constexpr size_t kReaderPoolPages = 0x100;
    // Bytes of the file a read-only connection (not a reader from OpenReader) maps into memory.
    static constexpr long long kMapSize = 1LL << 31;

    // tables: the record classes of this database in registration order.
    // poolSize 0 is replaced by the environment variable DB_POOL_SIZE when it is set.
    ProDatabase(const dbSchema& tables, dbAccessType accessType = dbAllAccess, size_t poolSize = 0,
                size_t extensionQuantum = 4 * 1024 * 1024, size_t initIndexSize = 512 * 1024, int nThreads = 1);
    virtual ~ProDatabase();
    ProDatabase(const ProDatabase&) = delete;
    ProDatabase& operator=(const ProDatabase&) = delete;

    // One block of page-cache slots (about 68 MB) that every connection of this process takes its
    // pages from before it asks the allocator: the writing connection of a large import holds its
    // whole transaction there. Only before SQLite starts (the first connection of the process);
    // true when the block is in place. The block stays resident for the life of the process.
    // A commit of a writable connection that leaves the block nearly full (seven eighths of it in
    // use) gives back the clean pages of that connection when it holds a quarter or more.
    static bool ReservePageCache();
    // Pages of kPageSize the reserved block holds.
    static constexpr size_t kReservedPageSlots = 8192;

    // The two process-wide database objects.
    static ProDatabase& GDF();
    static ProDatabase& Cluster();

    // The loads by id on read-only connections that found no row: references in the data read
    // that name nothing (a row deleted from the GDF database, say), which the readers skip. Kept
    // per database file, its readers' with it: how many rows (each once), and the table and id
    // of the first in table-name and id order.
    struct MissedRows {
        uint64_t count = 0;
        std::string table;
        oid_t first = 0;
    };
    static MissedRows Missed(const std::string& fileName);
    static void ForgetMissed();

    bool open(const dbOpenParameters& params);
    bool open(const std::string& fileName, dbAccessType accessType = dbAllAccess, size_t poolSize = 0x2800,
              int fileOpenFlags = dbOpenParameters::dbNoAttributes);
    // Commits and closes; a commit that fails is thrown after the connection is closed.
    void close();
    void commit();
    // What a commit gives back of the reserved page-cache block (see ReservePageCache), without
    // the commit: the clean pages of this connection's cache, when the block is nearly full and
    // the connection holds a large share of it (pages a scan of its own read, say, before others
    // read on other connections).
    void GiveBackCachedPages();
    void rollback();
    // A writable connection holds its file to itself (no other connection can read it). This
    // commits and gives the file free for connections from OpenReader, which then read what was
    // committed, until KeepFileToItself; meanwhile this connection only reads (a write would
    // need the file to itself while readers hold it). False (nothing done) for a read-only
    // connection, which holds nothing, and when the transaction cannot end now; true when the
    // file is shared already. A commit that failed and ended the transaction (a full disk) throws.
    bool ShareFileWithReaders();
    // Holds the file to itself again (at its next access); every reader opened meanwhile must
    // be closed before this connection writes.
    void KeepFileToItself();
    bool isOpen() const { return m_db != nullptr; }
    // Why the last open failed: SQLite's own message ("file is not a database"), or the table
    // that is missing or differs ("no such table: DbLineFeature"); empty after a good open.
    const std::string& LastOpenError() const { return m_openError; }
    bool isReadOnly() const { return m_readOnly; }
    const std::string& fileName() const { return m_fileName; }
    size_t poolSize() const { return m_poolSize; }

    // Points the static database pointer of every registered record class at this object.
    // close() takes the binding back (the classes then have no database); a later open binds
    // again every class that has none.
    void BindRecordClasses();

    // Adds an index to one field of a table: field path "a" or "a.b" into embedded structures.
    // B-tree for scalar fields (all scalar components for a structure), R-tree for a rectangle.
    bool CreateIndex(const char* tableName, const char* fieldPath);
    bool HasIndex(const char* tableName, const char* fieldPath);

    const dbSchema& Tables() const { return m_tables; }
    dbmeta::TableDesc* FindTable(const std::string& name) const;
    // One line per table: "Table: field type, field type, ..." with structure components as paths.
    std::string SchemaListing() const;

    // Record access by table descriptor (the typed forms are dbCursor and insert()).
    oid_t InsertRecord(dbmeta::TableDesc& t, const void* record);
    // Inserts count records of one table with as few statements as it can (a statement of many
    // rows); the object id of the first, the others following it one by one. 0 when the
    // database is not writable (as InsertRecord) or count is 0.
    oid_t InsertRecords(dbmeta::TableDesc& t, const void* const* records, size_t count);
    // The same with the object id of every record given (ids[i] for records[i]); an id that is
    // taken already, or out of range, fails the insert.
    void InsertRecords(dbmeta::TableDesc& t, const void* const* records, const oid_t* ids, size_t count);
    // The same with the arrays of each record made already by a RowArrays of t (arrays[i] for
    // records[i]; they stay as they are until the call returns).
    void InsertRecords(dbmeta::TableDesc& t, const void* const* records, const oid_t* ids, size_t count,
                       const std::string* const* arrays);

    // Makes the bytes of the arrays of a table's records as the inserts store them, on any thread
    // (for rows prepared ahead of their insert). Count() strings a record.
    class RowArrays {
    public:
        explicit RowArrays(const dbmeta::TableDesc& t);
        ~RowArrays();
        RowArrays(const RowArrays&) = delete;
        RowArrays& operator=(const RowArrays&) = delete;
        size_t Count() const { return m_count; }
        // out: room for Count() strings (their room is used again).
        void Make(const void* record, std::string* out) const;

    private:
        std::unique_ptr<dbstore::Layout> m_layout; // null: the table is not bound through a layout
        size_t m_count = 0;
    };
    bool LoadRecord(dbmeta::TableDesc& t, oid_t oid, void* record);
    void UpdateRecord(dbmeta::TableDesc& t, oid_t oid, const void* record);
    void RemoveRecord(dbmeta::TableDesc& t, oid_t oid);
    void RemoveAll(dbmeta::TableDesc& t);
    std::vector<oid_t> SelectIds(dbmeta::TableDesc& t, const dbQuery* query);
    size_t CountRecords(dbmeta::TableDesc& t, const dbQuery* query);
    // The largest object id of the table (0 for an empty one).
    oid_t LargestId(dbmeta::TableDesc& t);
    // Throws dbException BadValue for the first row (by object id) whose stored value of one of
    // the integer fields (paths "a" or "a.b"; a rectangle: its four corners; a reference may be
    // NULL) is no integer of the field's range: the rows a query on those columns passes over
    // unseen, as it compares the stored values themselves.
    void CheckIntegerColumns(dbmeta::TableDesc& t, const std::vector<std::string>& fieldPaths);
    // The ids SelectIds gives whose object id lies in first..last, in the same order, appended to
    // ids, so that a table can be selected in parts on several connections at once. False (ids
    // untouched) for a query whose order is not that of the object ids: its parts would not join.
    bool SelectIdsBetween(dbmeta::TableDesc& t, const dbQuery* query, oid_t first, oid_t last, std::vector<oid_t>& ids);
    // The SQL a query translates to (for diagnostics and tests).
    std::string TranslateQuery(dbmeta::TableDesc& t, const dbQuery& query);

    // Streaming access (see dbStream.h): one prepared SELECT of the object id and every column
    // of the matching records, walked row by row. The statement belongs to the caller (finalize
    // it with FinishStream) and must be finished before the database closes.
    sqlite3_stmt* StartStream(dbmeta::TableDesc& t, const dbQuery* query);
    // Steps to the next row and reads it into record; 0 at the end.
    oid_t StepStream(sqlite3_stmt* stream, dbmeta::TableDesc& t, void* record);
    static void FinishStream(sqlite3_stmt* stream);

    // The same for some fields of a table alone (see dbFields.h): reads and writes touch the
    // columns of the set, nothing else of the record. The set must be one of table t.
    bool LoadFields(dbmeta::TableDesc& t, oid_t oid, const dbFields& fields, void* record);
    void UpdateFields(dbmeta::TableDesc& t, oid_t oid, const dbFields& fields, const void* record);
    // UpdateFields of count records, record i under ids[i] (the ids distinct), with as few
    // statements as it can (a statement of many rows); the order of the writes is not kept.
    void UpdateFieldsOfRecords(dbmeta::TableDesc& t, const dbFields& fields, const oid_t* ids,
                               const void* const* records, size_t count);
    // Field writes of many rows of one table held back for one rewrite of the whole table: where
    // most rows of a large table change, rewriting it in parts on the worker pool costs a small
    // share of updating the rows one by one. HoldUpdatesOfRecords keeps the values as
    // UpdateFieldsOfRecords would bind them (a row held twice: the later values win). Every later
    // call that touches the table (a read, a write, a query reading it, commit, close, Handle)
    // first updates the held rows one by one, so that none sees the table without them; so does
    // a hold on another table.
    void HoldUpdatesOfRecords(dbmeta::TableDesc& t, const dbFields& fields, const oid_t* ids,
                              const void* const* records, size_t count);
    // Writes the held rows. Where the database is a file, the table has no index and no trigger
    // (no R-tree) and its rows have the ids 1 .. n, every row is copied with its held fields in
    // parts on the pool, each into a file of its own beside the database, and the table is filled
    // again from them in one go; this commits what was written before. Otherwise (and without a
    // pool) the rows are updated one by one. True when the table was rewritten.
    bool ApplyHeldUpdates(WorkerPool* pool);
    // Rows held and not written yet (for tests and diagnostics).
    size_t HeldRows() const;
    sqlite3_stmt* StartStream(dbmeta::TableDesc& t, const dbQuery* query, const dbFields& fields);
    oid_t StepStream(sqlite3_stmt* stream, dbmeta::TableDesc& t, const dbFields& fields, void* record);
    // The streams of the records of the query whose object id lies in first..last, in the same
    // order (as SelectIdsBetween: for a table read in parts, or the rows of a range of ids); null
    // for a query whose order is not that of the object ids.
    sqlite3_stmt* StartStream(dbmeta::TableDesc& t, const dbQuery* query, oid_t first, oid_t last);
    sqlite3_stmt* StartStream(dbmeta::TableDesc& t, const dbQuery* query, const dbFields& fields, oid_t first,
                              oid_t last);

    // Reads the rows of ids of table t ahead, in one statement in the order of the ids, for the
    // loads to come: the next LoadFields of one of them through this connection with a
    // set of the same columns (fields; null: the next LoadRecord) is answered from memory, once
    // for each time the id is listed, with what the load would read (the fields of the set, the
    // record's others left as they are). Any order; an id without a row, or with a value its field
    // cannot hold, is left to the load (which tells what is wrong where it is met). visit(id,
    // record) sees each row read, after all are read (for the caller's next reads ahead of other
    // tables or columns). What a read ahead of the same table and columns left unanswered is
    // dropped. A change of the table through this connection, a rollback, Handle() and the commit
    // of a read-only connection (a new view of the file) drop what was read ahead; a writable
    // connection that keeps no results (resultCacheBytes 0) counts no changes and reads nothing
    // ahead.
    void ReadAhead(dbmeta::TableDesc& t, const dbFields* fields, std::vector<oid_t> ids,
                   const std::function<void(oid_t, const void*)>& visit = nullptr);
    // Rows read ahead and not answered yet (for tests and diagnostics).
    size_t RowsReadAhead() const;

    // The SQLite connection, for SQL of its own; the records kept for repeated reads are
    // dropped (a truncating DELETE changes rows unnoticed).
    sqlite3* Handle() const;

    // A second, read-only connection to the file of this open database, for another thread. It
    // binds no record class, reads without a memory map and keeps a page cache of poolPages.
    // nullptr when the file cannot be opened so (not open, in memory, or held by an exclusive
    // writer).
    std::unique_ptr<ProDatabase> OpenReader(size_t poolPages = kReaderPoolPages) const;

    // While one lives, the record reads of the constructing thread (load, cursors, counts,
    // streams) that would reach 'primary' go to 'reader' instead, a connection from OpenReader.
    // The thread does not write to 'primary' meanwhile. Nests; undone by the destructor.
    class ThreadReader {
    public:
        ThreadReader(const ProDatabase& primary, ProDatabase& reader);
        ~ThreadReader();
        ThreadReader(const ThreadReader&) = delete;
        ThreadReader& operator=(const ThreadReader&) = delete;

    private:
        const ProDatabase* m_primary;
        ProDatabase* m_reader;
    };

    // The typed forms of the writes a WriteBehind takes over, for the rows from .. from + count - 1
    // of a vector: UpdateFieldsOfRecords (or HoldUpdatesOfRecords) of the rows (id, record), and
    // InsertRecords of the records under the ids first + from, first + from + 1, ...
    template <class T>
    void UpdateFieldsOfRows(const dbFieldSet<T>& fields, const std::vector<std::pair<oid_t, T>>& rows, size_t from,
                            size_t count, bool hold = false)
    {
        std::vector<oid_t> ids(count);
        std::vector<const void*> records(count);
        for (size_t i = 0; i < count; ++i) {
            ids[i] = rows[from + i].first;
            records[i] = &rows[from + i].second;
        }
        if (hold)
            HoldUpdatesOfRecords(T::DbTable(), fields, ids.data(), records.data(), count);
        else
            UpdateFieldsOfRecords(T::DbTable(), fields, ids.data(), records.data(), count);
    }
    template <class T> void InsertRecordsUnder(const std::vector<T>& records, oid_t first, size_t from, size_t count)
    {
        std::vector<oid_t> ids(count);
        std::vector<const void*> rows(count);
        for (size_t i = 0; i < count; ++i) {
            ids[i] = oid_t(first + from + i);
            rows[i] = &records[from + i];
        }
        InsertRecords(T::DbTable(), rows.data(), ids.data(), count);
    }

    // Writes handed to a thread of their own while the thread that makes them goes on: the
    // large rewrites of an import's rows. They run in the order given, on this connection and
    // in its transaction. Meanwhile every call on the connection, from any thread, answers as if
    // the writes handed over so far were done: a call waits for the write running (a few rows),
    // and a call on a table with writes waiting (a query reading such a table) first waits
    // for those. LargestId alone does not wait: it counts the inserts waiting. Handle() waits
    // for all writes and does the later ones in place (its SQL is the caller's own). A failed
    // write drops the writes after it; the next hand-over and Finish throw its failure.
    // One at a time per database; a second one, or one that gets no thread, writes in place.
    class WriteBehind {
    public:
        explicit WriteBehind(ProDatabase& db);
        // Finish() unless done already; a failure is then dropped (the caller is unwinding).
        ~WriteBehind();
        WriteBehind(const WriteBehind&) = delete;
        WriteBehind& operator=(const WriteBehind&) = delete;
        // Whether the writes go to a thread of their own.
        bool Behind() const { return m_started; }
        // UpdateFieldsOfRecords of the rows (id, record) of T's table; with hold,
        // HoldUpdatesOfRecords: taking the values on the writing thread costs little, and
        // ApplyHeldUpdates after Finish writes them.
        template <class T>
        void UpdateFields(const dbFieldSet<T>& fields, std::vector<std::pair<oid_t, T>> rows, bool hold = false)
        {
            if (rows.empty())
                return;
            auto kept = std::make_shared<std::vector<std::pair<oid_t, T>>>(std::move(rows));
            ProDatabase& db = m_db;
            Queue(T::DbTable(), kept->size(), 0, [&db, fields, kept, hold](size_t first, size_t count) {
                db.UpdateFieldsOfRows(fields, *kept, first, count, hold);
            });
        }
        template <class T> void HoldUpdates(const dbFieldSet<T>& fields, std::vector<std::pair<oid_t, T>> rows)
        {
            UpdateFields(fields, std::move(rows), true);
        }
        // InsertRecords of records under the ids first, first + 1, ...
        template <class T> void Insert(std::vector<T> records, oid_t first)
        {
            if (records.empty())
                return;
            auto kept = std::make_shared<std::vector<T>>(std::move(records));
            ProDatabase& db = m_db;
            Queue(T::DbTable(), kept->size(), oid_t(first + kept->size() - 1),
                  [&db, first, kept](size_t from, size_t count) { db.InsertRecordsUnder(*kept, first, from, count); });
        }
        // Waits for every write handed over; throws the first failure.
        void Finish();

    private:
        // write(first, count) writes rows first .. first + count - 1 of the rows handed over;
        // largestInserted: the largest object id it inserts (0: none).
        void Queue(dbmeta::TableDesc& t, size_t rows, oid_t largestInserted,
                   std::function<void(size_t first, size_t count)> write);

        ProDatabase& m_db;
        bool m_started = false;
    };

    struct TableState;
    struct FieldStatements;
    struct RecordCache;
    struct QueryMemo;
    struct QueryMemoEntry;
    struct ReadAheadRows;

    struct Background;
    class Use;
    struct HeldUpdates;

private:
    void Require(bool write) const;
    // Counts a load of a read-only connection that found no row (see Missed).
    void NoteMissed(const dbmeta::TableDesc& t, oid_t oid) const;
    void Exec(const char* sql);
    // Throws the failure of sqlite3_exec (rc, its message err, freed here) as Exec does.
    [[noreturn]] void ThrowExecError(const char* sql, int rc, char* err) const;
    bool PrepareSchema(std::string& error);
    TableState& State(dbmeta::TableDesc& t);
    // The inserts of InsertRecords (ids null: the database gives them; the first one answered).
    oid_t InsertRows(dbmeta::TableDesc& t, const void* const* records, const oid_t* ids, size_t count,
                     const std::string* const* arrays = nullptr);
    // Whether rows under ids (one after the other) come right after the table's last row, as the
    // database numbers them.
    bool Appends(TableState& st, dbmeta::TableDesc& t, const oid_t* ids, size_t rows);
    // The prepared load and update of a set of fields of t (after checking the set is of t).
    FieldStatements& Statements(dbmeta::TableDesc& t, const dbFields& fields);
    bool TableHasRTree(const std::string& table, const std::string& field);
    // The SQL of a query on t; alone (when given) tells whether it reads no other table.
    dbquery::Translation Translate(dbmeta::TableDesc& t, const dbQuery* query, bool* alone = nullptr);
    // The same restricted to the object ids first..last; false when the query's order is not
    // that of the ids.
    bool TranslateBetween(dbmeta::TableDesc& t, const dbQuery* query, oid_t first, oid_t last,
                          dbquery::Translation& tr);
    sqlite3_stmt* Prepare(const std::string& sql);
    // The prepared statement of a query text, kept for the next call with the same text (the
    // lookups of the import run the same few queries once per record). Reset and unbound; the
    // caller runs it to the end or resets it before the next call of Query.
    sqlite3_stmt* Query(const std::string& sql);
    // The translation and kept statement of a query (kind 's' ids, 'c' count) under its key.
    QueryMemoEntry& Memo(dbmeta::TableDesc& t, const dbQuery* query, char kind, const std::string& key);
    // Finalizes every kept statement (before the connection closes or a rollback).
    void DropStatements();
    [[noreturn]] void Fail(const std::string& what, int rc, const char* table = nullptr);
    // A value of a row read through s that its field cannot hold.
    [[noreturn]] void ValueFault(const dbmeta::TableDesc& t, sqlite3_stmt* s, oid_t oid,
                               const dbstore::BadValue& bad) const;
    // The connection the calling thread reads this database through, when it is routed elsewhere.
    ProDatabase* RoutedReader() const;
    // Drops the records, query results and rows read ahead kept of every table.
    void ForgetKept() const;
    // Updates the held rows one by one (see HoldUpdatesOfRecords); nothing while they are written.
    void WriteHeldInPlace();
    // Whether a call on the tables (null: on all) must first write the held rows.
    bool HeldTouched(const std::vector<const dbmeta::TableDesc*>* tables) const;

    dbSchema m_tables;
    [[maybe_unused]] dbAccessType m_accessType;
    size_t m_poolSize;
    sqlite3* m_db = nullptr;
    bool m_readOnly = false;
    std::string m_fileName;
    std::string m_openError;
    bool m_isReader = false; // made by OpenReader: binds no class, no memory map
    bool m_sharing = false;  // between ShareFileWithReaders and KeepFileToItself
    std::map<const dbmeta::TableDesc*, std::unique_ptr<TableState>> m_states;
    std::map<std::string, sqlite3_stmt*> m_queries;
    std::unique_ptr<RecordCache> m_cache; // null: nothing kept
    std::unique_ptr<QueryMemo> m_memo;    // while open
    std::unique_ptr<ReadAheadRows> m_ahead; // while open
    // Answers a load from the rows read ahead (see ReadAhead); fields null: a whole record.
    bool TakeReadAhead(dbmeta::TableDesc& t, const dbFields* fields, oid_t oid, void* record);
    // The thread of a WriteBehind and what the connection's users share with it (null: none).
    mutable std::atomic<Background*> m_background{nullptr};
    // Field writes held for one rewrite of their table (null: none).
    std::unique_ptr<HeldUpdates> m_held;
};

// Inserts a record into the database of its class; the reference of the new record,
// null when the class has no open, writable database.
template <class T> dbReference<T> insert(const T& record)
{
    ProDatabase* db = T::GetDatabase();
    if (db == nullptr)
        return dbReference<T>();
    return dbReference<T>(db->InsertRecord(T::DbTable(), &record));
}

// Loads the record a reference points to; false for the null reference or a missing record.
template <class T> bool load(const dbReference<T>& ref, T& record)
{
    ProDatabase* db = T::GetDatabase();
    if (db == nullptr || ref.isNull())
        return false;
    return db->LoadRecord(T::DbTable(), ref.getOid(), &record);
}

// Writes a changed record back under its reference.
template <class T> void update(const dbReference<T>& ref, const T& record)
{
    ProDatabase* db = T::GetDatabase();
    if (db == nullptr)
        throw dbException(dbException::NotOpened, std::string("no database bound for ") + T::DbTableName());
    db->UpdateRecord(T::DbTable(), ref.getOid(), &record);
}

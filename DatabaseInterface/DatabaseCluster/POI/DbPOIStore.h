#pragma once
// Where new POIs go: straight into the DbPOI table, or, while a DbPOIStore is installed, into
// that store, which writes them to the table later (the import keeps the POIs of its files aside
// until their clusters are known, so that every row is written once, with its cluster).
//
// DbPOIScratchFile is the plain storage such a store can keep POIs in: DbPOI records packed one
// after the other in an unnamed file (removed from its folder as soon as it is made; the file
// disappears with the object or the process), read back in order or by position. The appending
// thread fills one buffer while a writer thread of the file writes the previous one.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"

class DbPOIExtensionGeneric;
class ProDatabase;
class WorkerPool;
struct sqlite3;
struct sqlite3_stmt;

// What a store can work out about a new POI ahead of its storing, on any thread: the POI as it
// will be stored but for its country code and its generic extension, which the storing thread
// sets later (the country is looked up in the database there, the extension is stored there).
// A store fills it in Prepare and uses it in Keep; 'made' false: nothing was worked out.
struct DbPOIPrepared {
    bool made = false;
    std::string bytes;                  // the store's packed record
    size_t countryAt = 0;               // where the country code lies in 'bytes'
    size_t extensionAt = 0;             // where the generic extension reference lies
    bool withExtension = false;         // prepared to refer to a generic extension
    uint32_t recordSize = 0;            // the store's own figures of the POI
    uint32_t extensionSize = 0;
};

class DbPOIStore {
public:
    virtual ~DbPOIStore() = default;
    // Takes a new POI (its generic extension, when it has one, is already stored and referenced
    // by the POI). The object id the POI will have in DbPOI; 0 when it is refused. 'prepared':
    // null, or what Prepare worked out for the same POI, which may differ from the prepared one
    // only in its country code and generic extension reference (the store may change it).
    virtual oid_t Keep(const DbPOI& poi, const DbPOIExtensionGeneric* extension, DbPOIPrepared* prepared) = 0;
    // Works out ahead what Keep needs of the POI, on any thread and beside other calls of it
    // (no database access). 'extension': the generic extension the POI will refer to when it is
    // kept, or null. The default works out nothing.
    virtual void Prepare(const DbPOI& /*poi*/, const DbPOIExtensionGeneric* /*extension*/,
                         DbPOIPrepared& /*out*/) const
    {
    }
    // The object id the next POI it keeps will have (the ids of kept POIs follow one another).
    virtual oid_t NextId() const = 0;

    // The store new POIs go to; null: the DbPOI table itself.
    static DbPOIStore* Installed();
    static void Install(DbPOIStore* store);
};

// Stores a new POI: into the installed store (with what its Prepare worked out for the POI, when
// given), else into DbPOI. The reference the POI has (or will have); null when refused.
dbReference<DbPOI> StoreNewPOI(const DbPOI& poi, const DbPOIExtensionGeneric* extension = nullptr,
                               DbPOIPrepared* prepared = nullptr);
// The installed store's Prepare; nothing worked out when no store is installed.
void PrepareNewPOI(const DbPOI& poi, const DbPOIExtensionGeneric* extension, DbPOIPrepared& out);
// One more than the largest object id of the DbPOI table of 'db' (open, writable): the id the
// table gives the next row. Throws dbException when the table cannot be read.
oid_t NextPOIRowId(ProDatabase& db);
// The object id the next POI of StoreNewPOI will have: the installed store's next, else the
// table's next row id (DbPOI's database). Throws dbException when that cannot be read.
oid_t NextNewPOIId();

class DbPOIScratchFile {
public:
    // The file is made in 'folder' (the temporary folder when empty or not writable). Throws
    // dbException when no file can be made.
    explicit DbPOIScratchFile(const std::string& folder);
    ~DbPOIScratchFile();
    DbPOIScratchFile(const DbPOIScratchFile&) = delete;
    DbPOIScratchFile& operator=(const DbPOIScratchFile&) = delete;

    // Appends a record; false when the file cannot be written (disk full): from then on the file
    // takes no record and reads fail.
    bool Append(const DbPOI& poi);
    // Packs a record the way Append stores it, on any thread, and notes where its country code
    // and generic extension reference lie ('made' false when the layout does not store both as
    // they lie in memory); Patch writes those two of 'poi' into it, and AppendPacked appends the
    // bytes as Append would have.
    static void Pack(const DbPOI& poi, DbPOIPrepared& out);
    static void Patch(const DbPOI& poi, DbPOIPrepared& packed);
    bool AppendPacked(const std::string& bytes);
    uint32_t Count() const { return m_count; }

    // The record at a position (0 = the first appended); false past the end or on a read error.
    bool Load(uint32_t index, DbPOI& poi);
    // Reading in order: Rewind, then Next until it answers false (the end or a read error; Failed
    // tells which).
    void Rewind();
    bool Next(DbPOI& poi);
    bool Failed() const { return m_failed || m_broken; }

    // Inserts every record into the DbPOI table of 'db', in order, the k-th with the object id
    // firstId + k and the cluster reference clusterOf[k] (0 or past the end: none), through one
    // prepared statement in the open transaction; each column gets the value the record layer
    // would bind. Throws dbException when a record cannot be read back or a row not be written.
    void InsertAll(ProDatabase& db, oid_t firstId, const std::vector<uint32_t>& clusterOf);
    // The same rows, built in up to 'parts' (at most kMaxParts) database files of their own
    // beside the database, side by side on the pool, and copied over as stored, one part after
    // the other as each is ready, in the open transaction. The rows, their ids and values are
    // those of InsertAll, which does the work instead when the database has no file, the table
    // holds an id from firstId on, or the records are too few to cut (and for the parts from
    // the first one the connection cannot attach on). The parts stay attached to the connection
    // (their files already removed from the folder) until ReleaseParts after the next commit,
    // or until the database closes.
    static constexpr uint32_t kMaxParts = 8;
    void InsertAllInParts(ProDatabase& db, oid_t firstId, const std::vector<uint32_t>& clusterOf, WorkerPool& pool,
                          uint32_t parts);
    // Detaches the parts of InsertAllInParts (possible only outside a transaction's reads of them,
    // i.e. after a commit; otherwise they stay until the database closes).
    void ReleaseParts();

private:
    class RangeReader;
    // Hands the filled buffer to the writer thread (after it has written the previous one);
    // false once a write failed.
    bool Flush();
    // The record appended from m_out[start] on (its length still a placeholder) is complete.
    bool Appended(size_t start);
    // Flush, then wait until everything appended is in the file.
    bool Drain();
    void WriterLoop();
    bool WriteAt(const std::string& bytes, uint64_t offset);
    // The next record's bytes for Next; false at the end or on a read error.
    bool NextBytes(const char*& begin, const char*& end);

    // Inserts records [begin, end) through 'stmt' (the prepared insert of PrepareInsert on
    // 'handle'); reads the file by position only, so any number of threads may do it at once.
    void InsertRange(sqlite3* handle, sqlite3_stmt* stmt, uint32_t begin, uint32_t end, oid_t firstId,
                     const std::vector<uint32_t>& clusterOf) const;
    static sqlite3* WritableHandle(ProDatabase& db);

    static constexpr uint32_t kSparse = 64; // every 64th record's offset is kept for Load

    int m_fd = -1;
    std::string m_out;                     // appended bytes not yet handed to the writer
    uint64_t m_written = 0;                // bytes handed to the writer (the file's size once written)
    uint32_t m_count = 0;                  // records appended
    std::vector<uint64_t> m_marks;         // offset of records 0, 64, 128, ...
    std::unique_ptr<RangeReader> m_reader; // of Rewind, Next and Load
    bool m_failed = false;
    bool m_broken = false; // a write failed

    // The writer thread and the buffer it writes (guarded by m_lock).
    std::thread m_writer;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::string m_pending;
    uint64_t m_pendingAt = 0;
    bool m_hasPending = false;
    bool m_writeFailed = false;
    bool m_stop = false;

    // The parts attached by InsertAllInParts.
    ProDatabase* m_attachedTo = nullptr;
    std::vector<std::string> m_attached;
};

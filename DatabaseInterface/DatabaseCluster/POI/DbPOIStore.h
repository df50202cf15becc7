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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"

class DbPOIExtensionGeneric;
class ProDatabase;

class DbPOIStore {
public:
    virtual ~DbPOIStore() = default;
    // Takes a new POI (its generic extension, when it has one, is already stored and referenced
    // by the POI). The object id the POI will have in DbPOI; 0 when it is refused.
    virtual oid_t Keep(const DbPOI& poi, const DbPOIExtensionGeneric* extension) = 0;

    // The store new POIs go to; null: the DbPOI table itself.
    static DbPOIStore* Installed();
    static void Install(DbPOIStore* store);
};

// Stores a new POI: into the installed store, else into DbPOI. The reference the POI has (or will
// have); null when refused.
dbReference<DbPOI> StoreNewPOI(const DbPOI& poi, const DbPOIExtensionGeneric* extension = nullptr);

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

private:
    // Hands the filled buffer to the writer thread (after it has written the previous one);
    // false once a write failed.
    bool Flush();
    // Flush, then wait until everything appended is in the file.
    bool Drain();
    void WriterLoop();
    bool WriteAt(const std::string& bytes, uint64_t offset);
    // The next record's bytes, [begin, end) inside m_in; false at the end or on a read error.
    bool NextBytes(const char*& begin, const char*& end);
    // Makes [m_pos, m_pos + n) of the file available in m_in; false at the end or on an error.
    bool Fill(size_t n);

    static constexpr uint32_t kSparse = 64; // every 64th record's offset is kept for Load

    int m_fd = -1;
    std::string m_out;             // appended bytes not yet handed to the writer
    uint64_t m_written = 0;        // bytes handed to the writer (the file's size once written)
    uint32_t m_count = 0;          // records appended
    std::vector<uint64_t> m_marks; // offset of records 0, 64, 128, ...
    std::string m_in;              // bytes read ahead, from file offset m_inStart
    uint64_t m_inStart = 0;
    uint64_t m_pos = 0; // read position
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
};

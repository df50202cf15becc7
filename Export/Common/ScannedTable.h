// The rows of a table of the cluster database that an export reads, read by sequential scans of
// the table in object id order instead of one lookup per record, and kept in a compact form
// while the export runs. The pieces of the routing block's row scan (RoutingRowScan.h) and of the
// road-name block's.
//
//     static const ScanForm form = ScanForm::Of<DbRoadName>(DbRoadName::DbFields());
//     ScannedTable<DbRoadName> names(form);
//     names.Ready(largestId);                          // before the scans
//     names.Scan(handle, first, last, pool, statement); // parts of kPartRows ids, any thread each
//     ... names.Read(id, record)                       // after every scan has ended, any thread
//
// Invariants:
//  1. A record read from here holds what a load of it holds in every field of its form; the
//     fields the form leaves out keep the values the record had.
//  2. Scans of different parts may run at the same time (each fills its own chunk); Read is
//     called only after every scan has ended, by any number of threads.
#ifndef QVF_SCANNEDTABLE_H
#define QVF_SCANNEDTABLE_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/dbException.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStatement.h"
#include "Export/Common/ClusterReaders.h"
#include "VyCommon/WorkerPool.h"

namespace rowscan {

// Ids one part of a table scans at most.
constexpr uint32_t kPartRows = 4096;

enum Answer { kAsk, kMissing, kFound };

// The stored fields of a record class but the named ones, in stored order.
dbmeta::FieldList FieldsBut(const dbmeta::FieldList& all, std::initializer_list<const char*> skipped);
// The named ones alone, in stored order.
dbmeta::FieldList FieldsOf(const dbmeta::FieldList& all, std::initializer_list<const char*> named);

// Memory for the kept rows, in blocks. The thread that readies a scan sets blocks aside for the
// expected rows: the C library hands it memory the run used before and freed where it has some,
// and memory touched for the first time costs more than the scan that fills it (each page is
// zeroed, on this kind of machine slowly). The scanning threads take them as their parts grow; a
// part that finds none left takes memory of its own.
class BlockPool {
public:
    static constexpr size_t kBlockBytes = size_t(32) << 10;

    // Sets 'count' blocks aside (before the scans start).
    void Reserve(size_t count);
    // A block set aside, null when none is left. Any thread.
    uint8_t* Take()
    {
        const size_t k = m_next.fetch_add(1);
        return k < m_blocks.size() ? m_blocks[k].get() : nullptr;
    }
    // Gives back the blocks no part took (after the scans).
    void ReleaseUntaken();
    size_t Bytes() const { return m_blocks.size() * kBlockBytes; }

private:
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    std::atomic<size_t> m_next{0};
};

// Bytes of one row while it is packed: appended without being cleared first, grown in large steps.
class RowBytes {
public:
    void Clear() { m_size = 0; }
    uint8_t* Room(size_t n)
    {
        if (m_size + n > m_capacity)
            Grow(n);
        uint8_t* p = m_data.get() + m_size;
        m_size += n;
        return p;
    }
    void Put(const void* bytes, size_t n);
    void PutLength(size_t n);
    size_t Size() const { return m_size; }
    const uint8_t* Data() const { return m_data.get(); }

private:
    void Grow(size_t n);
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0, m_capacity = 0;
};

// The rows kept for one part, one after the other in blocks (of the pool, or of its own when the
// pool has none left); a row never spans two blocks, and one larger than a block gets a block of
// its own size. A row is found by its position: block number << 16 | offset there.
class PartRows {
public:
    static constexpr uint32_t kMaxBlocks = 0xFFFF;

    void Clear();
    // Keeps a row; its position. Throws dbException when the part cannot index more.
    uint32_t Add(const uint8_t* row, size_t n, BlockPool& pool, const char* table);
    const uint8_t* At(uint32_t pos) const { return m_blocks[pos >> 16] + (pos & 0xFFFF); }
    // Bytes of the blocks the part took.
    size_t Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t*> m_blocks;
    std::vector<std::unique_ptr<uint8_t[]>> m_own; // blocks not of the pool
    size_t m_used = 0, m_capacity = 0;             // of the last block
    size_t m_bytes = 0;
};

// The fields of a record class a scan reads, with what reads them from a row of the scan's
// statement and what packs them into (and unpacks them from) the compact form: integers and
// references in their own width, texts and arrays with a base-128 length first, structures field
// by field, booleans that follow each other as bits of one byte.
class ScanForm {
public:
    template <class Record> static ScanForm Of(dbmeta::FieldList fields)
    {
        Record sample;
        return ScanForm(std::move(fields), &sample, sizeof(Record));
    }
    // sample: a record of recordSize bytes the fields' accessors reach into (its arrays are
    // resized while the form is made and emptied again).
    ScanForm(dbmeta::FieldList fields, void* sample, size_t recordSize);
    ~ScanForm();
    ScanForm(ScanForm&&) noexcept;
    ScanForm& operator=(ScanForm&&) = delete;
    ScanForm(const ScanForm&) = delete;
    ScanForm& operator=(const ScanForm&) = delete;

    const dbmeta::FieldList& Fields() const { return m_fields; }
    // The scan of ids ?1 .. ?2 of the table, rowid first, then the form's columns.
    std::string Select(const char* table) const;
    // Reads the form's fields of record from the statement's columns from 'first' on.
    void Read(sqlite3_stmt* stmt, int first, void* record) const;
    void Pack(const void* record, RowBytes& out) const;
    void Unpack(const uint8_t*& p, void* record) const;

private:
    struct Plan;
    dbmeta::FieldList m_fields;
    std::unique_ptr<Plan> m_plan;
};

// The rows of one table a form reads. Ids 1 + k * kPartRows .. (k + 1) * kPartRows lie in chunk
// k, filled by the scan of its part: the compact form of each row found, at its position.
template <class Record> class ScannedTable {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    explicit ScannedTable(const ScanForm& form) : m_form(form) {}

    // Readies the chunks of ids 1 .. largestId (before the scans).
    void Ready(uint32_t largestId)
    {
        m_largest = largestId;
        m_chunks.clear();
        m_chunks.resize((uint64_t(largestId) + kPartRows - 1) / kPartRows);
        // The position lists, from the readying thread's memory like the pool's blocks.
        for (size_t k = 0; k < m_chunks.size(); ++k)
            m_chunks[k].position.reserve(size_t(std::min<uint64_t>(kPartRows, uint64_t(largestId) - k * kPartRows)));
        m_prepared = true;
    }
    bool Prepared() const { return m_prepared; }
    uint32_t Largest() const { return m_largest; }

    // The record of an id (the form's fields set) when kFound; kAsk before Ready.
    Answer Read(oid_t id, Record& record) const
    {
        if (!m_prepared)
            return kAsk;
        if (id == 0 || id > m_largest)
            return kMissing;
        const Chunk& c = m_chunks[(id - 1) / kPartRows];
        const size_t at = (id - 1) % kPartRows;
        if (at >= c.position.size() || c.position[at] == kNone)
            return kMissing;
        const uint8_t* p = c.rows.At(c.position[at]);
        m_form.Unpack(p, &record);
        return kFound;
    }

    // Reads the rows of ids first .. last (one part: first - 1 a multiple of kPartRows) through
    // db. 'statement': the scan's prepared statement on db, made at the first part and kept.
    // Throws dbException.
    void Scan(sqlite3* db, uint32_t first, uint32_t last, BlockPool& pool, std::unique_ptr<dbStatement>& statement)
    {
        const char* table = Record::DbTableName();
        if (first == 0 || first > last || last > m_largest || (first - 1) % kPartRows != 0)
            throw dbException(dbException::SqlError, std::string("scan of ") + table + ": bad part");
        Chunk& chunk = m_chunks[(first - 1) / kPartRows];
        chunk.position.assign(size_t(last - first) + 1, kNone);
        chunk.rows.Clear();
        if (!statement)
            statement = std::make_unique<dbStatement>(db, m_form.Select(table), table);
        else
            statement->Reset();
        dbStatement& scan = *statement;
        scan.Bind(1, first);
        scan.Bind(2, last);
        // One record decoded again and again, and one row's bytes: both keep their memory from
        // row to row.
        Record row;
        thread_local RowBytes packed;
        while (scan.Step()) {
            const int64_t id = scan.Int(0);
            if (id < first || id > last)
                continue;
            m_form.Read(scan.Get(), 1, &row);
            packed.Clear();
            m_form.Pack(&row, packed);
            chunk.position[size_t(id - first)] = chunk.rows.Add(packed.Data(), packed.Size(), pool, table);
        }
    }

    uint64_t Found() const
    {
        uint64_t n = 0;
        for (const Chunk& c : m_chunks)
            for (uint32_t o : c.position)
                n += o != kNone ? 1 : 0;
        return n;
    }
    uint64_t Bytes() const
    {
        uint64_t n = 0;
        for (const Chunk& c : m_chunks)
            n += c.rows.Bytes() + c.position.capacity() * sizeof(uint32_t);
        return n;
    }

private:
    struct Chunk {
        PartRows rows;
        std::vector<uint32_t> position; // kNone: no row of that id
    };

    const ScanForm& m_form;
    std::vector<Chunk> m_chunks;
    uint32_t m_largest = 0;
    bool m_prepared = false;
};

// The largest object id of a table through db (0 for an empty one). Throws dbException.
uint32_t LargestId(sqlite3* db, const char* table);

// Scans parts 0 .. count - 1 on the pool's workers and the calling thread: each thread takes the
// next part until none is left, all its parts through one connection leased from readers.
// makeScanner(handle) makes what a thread scans its parts with (its statements kept from part to
// part, ended before the lease), scan(scanner, part) scans one. false, with the failure of the
// first failed part in part order, when a part could not be scanned.
template <class MakeScanner, class ScanPart>
bool ScanParts(WorkerPool& pool, ClusterReaders& readers, size_t count, MakeScanner&& makeScanner, ScanPart&& scan,
               std::string& error)
{
    std::vector<std::string> errors(count);
    std::atomic<size_t> next{0};
    auto scanParts = [&] {
        ClusterReaders::Lease lease(readers);
        auto scanner = lease ? makeScanner(lease.Reader()->Handle()) : nullptr;
        for (size_t k; (k = next.fetch_add(1)) < count;) {
            try {
                if (!scanner)
                    errors[k] = "no read connection to the cluster database";
                else
                    scan(*scanner, k);
            } catch (const dbException& ex) {
                errors[k] = ex.what();
            }
        }
    };
    std::vector<std::future<void>> done;
    for (unsigned t = 0; t < pool.Threads() && t < count; ++t)
        done.push_back(pool.Submit(scanParts));
    scanParts();
    for (std::future<void>& f : done)
        f.get();
    for (const std::string& e : errors)
        if (!e.empty()) {
            error = e;
            return false;
        }
    return true;
}

} // namespace rowscan

#endif

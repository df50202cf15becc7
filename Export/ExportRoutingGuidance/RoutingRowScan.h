// The rows of the routing tables the conversion of routing and guidance clusters reads (edges,
// nodes, guidance edges, lane infos), read by sequential scans of each table in object id order
// instead of one lookup per record, and kept in a compact form while the clusters are converted.
//
//     RoutingRowScan rows;
//     if (rows.Prepare(db->Handle())) {                 // row counts; false: too many rows
//         for (const RoutingRowScan::Part& p : rows.Parts(8))
//             rows.Scan(readerHandle, p);                 // any thread, each its own connection
//         rows.Complete();
//         ... RoutingRecordCache records(&index, &rows);  // the converters read from the scan
//     }
//
// Invariants:
//  1. A record read from here holds what a load of it holds in every field the converters read;
//     the fields they never read keep their default values: of edges the layer, rectangle,
//     country code, export zone and the TMC and pedestrian flags; of nodes the penalty matrix,
//     translated nodes, source id and type and internal line features; of guidance edges the
//     line-feature list.
//  2. Once every part of Parts has been scanned and Complete called, Read answers for the four
//     tables: kFound when the row exists, else kMissing. Before that Read answers kAsk and the
//     caller loads the record itself.
//  3. Scans of different parts may run at the same time (each fills its own chunk); Read is
//     called only after every scan has ended, by any number of threads.
#ifndef QVF_ROUTINGROWSCAN_H
#define QVF_ROUTINGROWSCAN_H

#include <cstdint>
#include <memory>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Export/Common/ScannedTable.h"

class dbStatement;
class DbGuidanceEdge;
class DbLaneInfo;
class DbRoutingEdge;
class DbRoutingNode;
struct sqlite3;

class RoutingRowScan {
public:
    // Rows of the four tables together kept at most (the compact form takes about 60 bytes a row,
    // so at most some 700 MB: five million rows for a grid of a million junctions, 250 MB, after
    // the import has given its memory back). Beyond it every record is loaded by id, which took
    // 40 % more processor time at a million junctions.
    static constexpr uint64_t kMaxRows = 12000000;
    // Rows one part scans at most.
    static constexpr uint32_t kPartRows = rowscan::kPartRows;
    // Bytes of a compact row Prepare sets memory aside for (the rows of a grid take 33-52).
    static constexpr uint64_t kExpectedRowBytes = 48;

    enum Table { kEdges, kNodes, kGuidance, kLanes, kTables };
    enum Answer { kAsk, kMissing, kFound };
    struct Part {
        Table table;
        uint32_t first, last; // object ids, inclusive
    };

    RoutingRowScan();
    ~RoutingRowScan();
    RoutingRowScan(const RoutingRowScan&) = delete;
    RoutingRowScan& operator=(const RoutingRowScan&) = delete;

    // Reads the largest object id of each table through 'db' and readies the stores; false (and
    // nothing readied) when the rows together exceed maxRows. Throws dbException.
    bool Prepare(sqlite3* db, uint64_t maxRows = kMaxRows);
    // The parts to scan, each at most kPartRows ids of one table; together every id of every table.
    std::vector<Part> Parts() const;
    // Reads the rows of one part through 'db' (used by the calling thread alone). Throws dbException.
    void Scan(sqlite3* db, const Part& part);
    // Reads parts through one connection, keeping each table's prepared statement from part to
    // part; used by one thread, and ended before the connection is.
    class Scanner {
    public:
        Scanner(RoutingRowScan& rows, sqlite3* db);
        ~Scanner();
        Scanner(const Scanner&) = delete;
        Scanner& operator=(const Scanner&) = delete;
        // As RoutingRowScan::Scan.
        void Scan(const Part& part);

    private:
        RoutingRowScan& m_rows;
        sqlite3* m_db;
        std::unique_ptr<dbStatement> m_statements[kTables];
    };
    // Marks the scan complete (after every part was scanned without failure) and gives back the
    // memory set aside that no part used.
    void Complete();

    // The record of an id, read into 'record' (every read field set) when kFound.
    Answer Read(oid_t id, DbRoutingEdge& record) const;
    Answer Read(oid_t id, DbRoutingNode& record) const;
    Answer Read(oid_t id, DbGuidanceEdge& record) const;
    Answer Read(oid_t id, DbLaneInfo& record) const;

    // Rows found by the scans.
    uint64_t RowsFound() const;
    // Bytes the kept rows take.
    uint64_t KeptBytes() const;

private:
    struct Stores;
    std::unique_ptr<Stores> m_stores;
    bool m_complete = false;
};

#endif

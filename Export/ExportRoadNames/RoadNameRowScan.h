// The road names and house numbers of the routing edges, the road-name records, the streets'
// smallest units and the texts, read by sequential scans of the tables in object id order instead
// of one lookup per record, and kept in a compact form while the road-name clusters are built.
//
//     RoadNameRowScan rows;
//     if (rows.Prepare(db->Handle(), true)) {                    // row counts; false: too many rows
//         for (size_t k = 0; k < rows.PartCount(); ++k)
//             RoadNameRowScan::Scanner(rows, readerHandle).Scan(k); // any thread, each its own connection
//         rows.Complete();
//         ... RoadNameClusterBuilder b(cluster, language, &rows); // the builders read from the scan
//     }
//
// Invariants:
//  1. What is read from here is what RoadNameRecords loads: an edge's m_roadName and
//     m_houseNumbers, a street's m_smallestUnit (their other fields are left alone), a road name
//     and a text whole.
//  2. Once every part has been scanned and Complete called, the reads answer from the kept rows
//     (false for an id without row); before that, and for the edges when Prepare left them out,
//     they load the record.
//  3. Scans of different parts may run at the same time; the reads are called only after every
//     scan has ended (or before the first), by any number of threads.
#ifndef QVF_ROADNAMEROWSCAN_H
#define QVF_ROADNAMEROWSCAN_H

#include <cstdint>
#include <memory>

#include "Export/ExportRoadNames/RoadNameClusterBuilder.h"

class dbStatement;
struct sqlite3;

class RoadNameRowScan : public RoadNameRecords {
public:
    // Rows of the tables together kept at most (the compact form takes 10-40 bytes a row, so at
    // most some 500 MB; a grid of a million junctions has six million rows).
    static constexpr uint64_t kMaxRows = 12000000;
    enum Table { kEdges, kRoadNames, kStreets, kStrings, kTables };

    RoadNameRowScan();
    ~RoadNameRowScan() override;
    RoadNameRowScan(const RoadNameRowScan&) = delete;
    RoadNameRowScan& operator=(const RoadNameRowScan&) = delete;

    // Reads the largest object id of the tables through 'db' (the edges' only with 'edges') and
    // readies the stores; false (and nothing readied) when the rows together exceed maxRows.
    // Throws dbException.
    bool Prepare(sqlite3* db, bool edges, uint64_t maxRows = kMaxRows);
    // The parts to scan (each at most rowscan::kPartRows ids of one table).
    size_t PartCount() const;
    // Reads parts through one connection, keeping each table's prepared statement from part to
    // part; used by one thread, and ended before the connection is.
    class Scanner {
    public:
        Scanner(RoadNameRowScan& rows, sqlite3* db);
        ~Scanner();
        Scanner(const Scanner&) = delete;
        Scanner& operator=(const Scanner&) = delete;
        // Reads the rows of part k. Throws dbException.
        void Scan(size_t k);

    private:
        RoadNameRowScan& m_rows;
        sqlite3* m_db;
        std::unique_ptr<dbStatement> m_statements[kTables];
    };
    // Marks the scan complete (after every part was scanned without failure).
    void Complete();

    bool Edge(const dbReference<DbRoutingEdge>& ref, DbRoutingEdge& edge) const override;
    bool RoadName(const dbReference<DbRoadName>& ref, DbRoadName& record) const override;
    bool Street(const dbReference<DbStreet>& ref, DbStreet& street) const override;
    bool String(const dbReference<DbString>& ref, DbString& text) const override;

    // Rows found by the scans.
    uint64_t RowsFound() const;

private:
    struct Stores;
    std::unique_ptr<Stores> m_stores;
    bool m_complete = false;
};

#endif

/*
 * Copies the road-name, street and text rows, and on request the edge rows, from the database into
 * compact in-memory tables, and answers record lookups from them. Prepare sizes the tables and
 * splits their id ranges into parts, a Scanner fills one part per Scan call, and Complete switches
 * the lookups over to the kept rows. Until then each lookup goes through the RoadNameRecords base
 * class, which loads from the database. The tables share one block pool, and all parts are
 * numbered in a single sequence across the tables.
 */
#include "Export/ExportRoadNames/RoadNameRowScan.h"

#include <sqlite3.h>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbStatement.h"
#include "Export/Common/ScannedTable.h"

namespace {

using rowscan::FieldsOf;
using rowscan::ScanForm;

// What the road names read of each table (invariant 1).
const ScanForm& EdgeForm()
{
    static const ScanForm f =
        ScanForm::Of<DbRoutingEdge>(FieldsOf(DbRoutingEdge::DbFields(), {"m_roadName", "m_houseNumbers"}));
    return f;
}
const ScanForm& RoadNameForm()
{
    static const ScanForm f = ScanForm::Of<DbRoadName>(DbRoadName::DbFields());
    return f;
}
const ScanForm& StreetForm()
{
    static const ScanForm f = ScanForm::Of<DbStreet>(FieldsOf(DbStreet::DbFields(), {"m_smallestUnit"}));
    return f;
}
const ScanForm& StringForm()
{
    static const ScanForm f = ScanForm::Of<DbString>(DbString::DbFields());
    return f;
}

// Bytes of a compact row the pool sets memory aside for (edges with two house-number ranges and
// their road names take 12-30).
constexpr uint64_t kExpectedRowBytes = 24;

// Rounds up, so ids 1 to kPartRows make one part, kPartRows + 1 makes two, and an empty table
// (largest id 0) makes none.
uint64_t PartsOf(uint32_t largest)
{
    return (uint64_t(largest) + rowscan::kPartRows - 1) / rowscan::kPartRows;
}

// A null reference (id 0) is turned away before the table is asked; any result other than kFound
// also counts as a missing record.
template <class Record> bool ReadKept(const rowscan::ScannedTable<Record>& table, oid_t id, Record& record)
{
    return id != 0 && table.Read(id, record) == rowscan::kFound;
}

} // namespace

struct RoadNameRowScan::Stores {
    rowscan::ScannedTable<DbRoutingEdge> edges{EdgeForm()};
    rowscan::ScannedTable<DbRoadName> names{RoadNameForm()};
    rowscan::ScannedTable<DbStreet> streets{StreetForm()};
    rowscan::ScannedTable<DbString> strings{StringForm()};
    rowscan::BlockPool pool;
    // When false, edge lookups keep going to the database even after Complete.
    bool withEdges = false;
    // The first part of each table (and the end of the last), in Table order.
    uint64_t firstPart[kTables + 1] = {};

    // Scan uses this to end a table's last part at its largest id.
    uint32_t Largest(Table t) const
    {
        switch (t) {
        case kEdges:
            return edges.Largest();
        case kRoadNames:
            return names.Largest();
        case kStreets:
            return streets.Largest();
        default:
            return strings.Largest();
        }
    }
};

RoadNameRowScan::RoadNameRowScan() : m_stores(std::make_unique<Stores>()) {}
RoadNameRowScan::~RoadNameRowScan() = default;

// Discards whatever an earlier call kept. On false nothing is set aside, PartCount is 0 and
// lookups still load from the database.
bool RoadNameRowScan::Prepare(sqlite3* db, bool edges, uint64_t maxRows)
{
    m_stores = std::make_unique<Stores>();
    m_complete = false;
    // The entries must stand in Table order, since they are indexed by Table below. Without edges
    // their entry is 0, which gives that table no parts.
    const uint32_t largest[kTables] = {edges ? rowscan::LargestId(db, DbRoutingEdge::DbTableName()) : 0,
                                       rowscan::LargestId(db, DbRoadName::DbTableName()),
                                       rowscan::LargestId(db, DbStreet::DbTableName()),
                                       rowscan::LargestId(db, DbString::DbTableName())};
    uint64_t total = 0;
    for (uint32_t n : largest)
        total += n;
    // The limit applies to the sum of the largest ids, not to real row counts: a table holding
    // only ids 1 and 1000 counts as 1000.
    if (total > maxRows)
        return false;
    Stores& s = *m_stores;
    s.withEdges = edges;
    if (edges)
        s.edges.Ready(largest[kEdges]);
    s.names.Ready(largest[kRoadNames]);
    s.streets.Ready(largest[kStreets]);
    s.strings.Ready(largest[kStrings]);
    // Running sum: with 2, 0, 1 and 3 parts firstPart becomes 0, 2, 2, 3, 6, and the last entry is
    // the total.
    for (int t = 0; t < kTables; ++t)
        s.firstPart[t + 1] = s.firstPart[t] + PartsOf(largest[t]);
    constexpr size_t kBlock = rowscan::BlockPool::kBlockBytes;
    // Rounded up to whole blocks from an estimated row size.
    s.pool.Reserve(size_t((total * kExpectedRowBytes + kBlock - 1) / kBlock));
    return true;
}

size_t RoadNameRowScan::PartCount() const
{
    return size_t(m_stores->firstPart[kTables]);
}

RoadNameRowScan::Scanner::Scanner(RoadNameRowScan& rows, sqlite3* db) : m_rows(rows), m_db(db) {}
RoadNameRowScan::Scanner::~Scanner() = default;

// k must be below PartCount. Each part covers its own id range, so no row belongs to two parts.
void RoadNameRowScan::Scanner::Scan(size_t k)
{
    Stores& s = *m_rows.m_stores;
    int t = 0;
    // Tables without parts are passed over, as their start equals the next one's: with starts 0,
    // 2, 2, 3, 6, k = 2 lands in the third table as its part 0.
    while (t + 1 < kTables && k >= s.firstPart[t + 1])
        ++t;
    const Table table = Table(t);
    const uint64_t part = k - s.firstPart[t];
    // Ids start at 1, so part 0 begins at 1 and part 1 at kPartRows + 1.
    const uint32_t first = uint32_t(part * rowscan::kPartRows + 1);
    // The sum is made in 64 bits because it could wrap in 32 bits near the top of the id range.
    const uint32_t last = uint32_t(std::min<uint64_t>(s.Largest(table), uint64_t(first) + rowscan::kPartRows - 1));
    // One statement slot per table, held by the scanner from one part to the next.
    std::unique_ptr<dbStatement>& statement = m_statements[t];
    switch (table) {
    case kEdges:
        s.edges.Scan(m_db, first, last, s.pool, statement);
        break;
    case kRoadNames:
        s.names.Scan(m_db, first, last, s.pool, statement);
        break;
    case kStreets:
        s.streets.Scan(m_db, first, last, s.pool, statement);
        break;
    default:
        s.strings.Scan(m_db, first, last, s.pool, statement);
        break;
    }
}

// Call this only once every part has been scanned: from here on a row that was not kept is
// reported as missing, with no second try in the database.
void RoadNameRowScan::Complete()
{
    m_stores->pool.ReleaseUntaken();
    m_complete = true;
}

bool RoadNameRowScan::Edge(const dbReference<DbRoutingEdge>& ref, DbRoutingEdge& edge) const
{
    if (!m_complete || !m_stores->withEdges)
        return RoadNameRecords::Edge(ref, edge);
    return ReadKept(m_stores->edges, ref.getOid(), edge);
}

bool RoadNameRowScan::RoadName(const dbReference<DbRoadName>& ref, DbRoadName& record) const
{
    if (!m_complete)
        return RoadNameRecords::RoadName(ref, record);
    return ReadKept(m_stores->names, ref.getOid(), record);
}

bool RoadNameRowScan::Street(const dbReference<DbStreet>& ref, DbStreet& street) const
{
    if (!m_complete)
        return RoadNameRecords::Street(ref, street);
    return ReadKept(m_stores->streets, ref.getOid(), street);
}

bool RoadNameRowScan::String(const dbReference<DbString>& ref, DbString& text) const
{
    if (!m_complete)
        return RoadNameRecords::String(ref, text);
    return ReadKept(m_stores->strings, ref.getOid(), text);
}

uint64_t RoadNameRowScan::RowsFound() const
{
    const Stores& s = *m_stores;
    return s.edges.Found() + s.names.Found() + s.streets.Found() + s.strings.Found();
}

/*
 * Keeps compact copies of the rows of four routing tables and answers lookups by object id from
 * them. Prepare sizes one store per table and a shared block pool, Parts cuts the id ranges into
 * pieces, and Scan fills the stores piece by piece through a database connection. Complete then
 * switches Read from kAsk to real answers, so it has to come after the last Scan. The ReadFormOf
 * specialisations decide which columns each store takes.
 */
#include "Export/ExportRoutingGuidance/RoutingRowScan.h"

#include <sqlite3.h>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbLaneInfo.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/dbStatement.h"
#include "Export/Common/ScannedTable.h"

namespace {

using rowscan::FieldsBut;
using rowscan::ScanForm;
using rowscan::ScannedTable;

// What the conversion reads of each table (see the header, invariant 1).
template <class Record> const ScanForm& ReadFormOf();
template <> const ScanForm& ReadFormOf<DbRoutingEdge>()
{
    // A function-local static is built once, on first use, even when threads race for it. A field
    // named in this list keeps its default value in records answered from the scan, so a converter
    // that starts to read one of them needs it taken off the list.
    static const ScanForm f = ScanForm::Of<DbRoutingEdge>(FieldsBut(
        DbRoutingEdge::DbFields(),
        {"m_layer", "m_rect", "m_isoCountryCode", "m_hasTMCInfo", "m_exportZone", "m_pedestrians"}));
    return f;
}
template <> const ScanForm& ReadFormOf<DbRoutingNode>()
{
    static const ScanForm f = ScanForm::Of<DbRoutingNode>(
        FieldsBut(DbRoutingNode::DbFields(), {"m_penaltyConnectionMatrix", "m_translatedNodes", "m_sourceId",
                                              "m_sourceType", "m_internalLineFeatureList"}));
    return f;
}
template <> const ScanForm& ReadFormOf<DbGuidanceEdge>()
{
    static const ScanForm f = ScanForm::Of<DbGuidanceEdge>(FieldsBut(DbGuidanceEdge::DbFields(), {"m_lineFeatureList"}));
    return f;
}
template <> const ScanForm& ReadFormOf<DbLaneInfo>()
{
    static const ScanForm f = ScanForm::Of<DbLaneInfo>(DbLaneInfo::DbFields());
    return f;
}

template <class Record> struct ScannedRows : ScannedTable<Record> {
    ScannedRows() : ScannedTable<Record>(ReadFormOf<Record>()) {}
};

RoutingRowScan::Answer AnswerOf(rowscan::Answer a)
{
    // Whatever is neither found nor missing becomes kAsk, which sends the caller to load the
    // record itself.
    return a == rowscan::kFound ? RoutingRowScan::kFound : a == rowscan::kMissing ? RoutingRowScan::kMissing
                                                                                   : RoutingRowScan::kAsk;
}

} // namespace

// ---------------------------------------------------------------------------------------------
struct RoutingRowScan::Stores {
    ScannedRows<DbRoutingEdge> edges;
    ScannedRows<DbRoutingNode> nodes;
    ScannedRows<DbGuidanceEdge> guidance;
    ScannedRows<DbLaneInfo> lanes;
    rowscan::BlockPool pool;
};

RoutingRowScan::RoutingRowScan() : m_stores(std::make_unique<Stores>()) {}
// Defined here because Stores is only a forward declaration in the header and unique_ptr needs the
// full type to delete it.
RoutingRowScan::~RoutingRowScan() = default;

bool RoutingRowScan::Prepare(sqlite3* db, uint64_t maxRows)
{
    m_stores = std::make_unique<Stores>();
    m_complete = false;
    // The largest ids stand in for row counts, so gaps in the ids count towards maxRows. The sum
    // is taken in 64 bits because four 32-bit values can exceed 32 bits.
    const uint32_t counts[kTables] = {
        rowscan::LargestId(db, DbRoutingEdge::DbTableName()), rowscan::LargestId(db, DbRoutingNode::DbTableName()),
        rowscan::LargestId(db, DbGuidanceEdge::DbTableName()), rowscan::LargestId(db, DbLaneInfo::DbTableName())};
    uint64_t total = 0;
    for (uint32_t n : counts)
        total += n;
    // m_complete is already false here, so after a refusal Read keeps answering kAsk.
    if (total > maxRows)
        return false;
    m_stores->edges.Ready(counts[kEdges]);
    m_stores->nodes.Ready(counts[kNodes]);
    m_stores->guidance.Ready(counts[kGuidance]);
    m_stores->lanes.Ready(counts[kLanes]);
    constexpr size_t kBlock = rowscan::BlockPool::kBlockBytes;
    // Rounds up to whole blocks: one byte more than two blocks' worth reserves three.
    m_stores->pool.Reserve(size_t((total * kExpectedRowBytes + kBlock - 1) / kBlock));
    return true;
}

std::vector<RoutingRowScan::Part> RoutingRowScan::Parts() const
{
    std::vector<Part> parts;
    const uint32_t largest[kTables] = {m_stores->edges.Largest(), m_stores->nodes.Largest(),
                                       m_stores->guidance.Largest(), m_stores->lanes.Largest()};
    // Ids start at 1 and last is inclusive, so a largest id of 2 * kPartRows + 5 gives three
    // parts, the third covering 5 ids, and a largest id of 0 gives none. first is 64 bits wide so
    // that adding kPartRows near the top of the 32-bit range cannot wrap and loop for ever.
    for (int t = 0; t < kTables; ++t)
        for (uint64_t first = 1; first <= largest[t]; first += kPartRows)
            parts.push_back(Part{Table(t), uint32_t(first),
                                 uint32_t(std::min<uint64_t>(largest[t], first + kPartRows - 1))});
    return parts;
}

void RoutingRowScan::Scan(sqlite3* db, const Part& part)
{
    // The temporary Scanner drops its prepared statements at the end of the call; a thread with
    // many parts saves that work by keeping its own Scanner.
    Scanner(*this, db).Scan(part);
}

RoutingRowScan::Scanner::Scanner(RoutingRowScan& rows, sqlite3* db) : m_rows(rows), m_db(db) {}
RoutingRowScan::Scanner::~Scanner() = default;

void RoutingRowScan::Scanner::Scan(const Part& part)
{
    Stores& s = *m_rows.m_stores;
    switch (part.table) {
    case kEdges:
        s.edges.Scan(m_db, part.first, part.last, s.pool, m_statements[kEdges]);
        break;
    case kNodes:
        s.nodes.Scan(m_db, part.first, part.last, s.pool, m_statements[kNodes]);
        break;
    case kGuidance:
        s.guidance.Scan(m_db, part.first, part.last, s.pool, m_statements[kGuidance]);
        break;
    case kLanes:
        s.lanes.Scan(m_db, part.first, part.last, s.pool, m_statements[kLanes]);
        break;
    case kTables:
        break;
    }
}

RoutingRowScan::Answer RoutingRowScan::Read(oid_t id, DbRoutingEdge& record) const
{
    return m_complete ? AnswerOf(m_stores->edges.Read(id, record)) : kAsk;
}
RoutingRowScan::Answer RoutingRowScan::Read(oid_t id, DbRoutingNode& record) const
{
    return m_complete ? AnswerOf(m_stores->nodes.Read(id, record)) : kAsk;
}
RoutingRowScan::Answer RoutingRowScan::Read(oid_t id, DbGuidanceEdge& record) const
{
    return m_complete ? AnswerOf(m_stores->guidance.Read(id, record)) : kAsk;
}
RoutingRowScan::Answer RoutingRowScan::Read(oid_t id, DbLaneInfo& record) const
{
    return m_complete ? AnswerOf(m_stores->lanes.Read(id, record)) : kAsk;
}

void RoutingRowScan::Complete()
{
    m_stores->pool.ReleaseUntaken();
    m_complete = true;
}

uint64_t RoutingRowScan::KeptBytes() const
{
    return m_stores->edges.Bytes() + m_stores->nodes.Bytes() + m_stores->guidance.Bytes() + m_stores->lanes.Bytes();
}

uint64_t RoutingRowScan::RowsFound() const
{
    return m_stores->edges.Found() + m_stores->nodes.Found() + m_stores->guidance.Found() + m_stores->lanes.Found();
}

// Operations of the routing and guidance records of the cluster database: edges, guidance
// edges, nodes with their turn matrices, clusters, lanes and directed edges.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbLaneInfo.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeLineIndex.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DirectedRoutingEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbNewNode.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/dbColumnScan.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/SortedRuns.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// Bearing clockwise from north (+y) of the vector (dx, dy), in [0, 2 pi).
double Bearing(int64_t dx, int64_t dy)
{
    // atan2 measures counter-clockwise from east, so taking it from a quarter turn gives the
    // bearing from north. In the upper left quadrant the result would be negative, so a full turn
    // is added there: (-1, 0) has a = pi and yields 1.5 pi, which is west, instead of -0.5 pi.
    const double a = std::atan2(double(dy), double(dx));
    if (dx < 0 && dy >= 0)
        return 2.5 * kPi - a;
    return 0.5 * kPi - a;
}

// Grows r to the smallest rectangle that holds both. An unset rectangle is not recognised here, so
// callers assign the first rectangle and widen from the second on; otherwise the start value of r
// would become part of the result.
void Widen(dbRectangle& r, const dbRectangle& add)
{
    r = dbRectangle(std::min(r.lowX(), add.lowX()), std::min(r.lowY(), add.lowY()), std::max(r.highX(), add.highX()),
                    std::max(r.highY(), add.highY()));
}

// The result of load is not tested, so a reference that cannot be read still takes a slot. The
// list therefore has one entry per reference in the same order, which UpdateDerivedAttributes
// needs to erase from both lists by one index.
std::vector<DbGuidanceEdge> LoadGuidanceEdges(const DbRoutingEdge& e)
{
    std::vector<DbGuidanceEdge> out;
    out.reserve(e.m_guidanceEdges.size());
    for (const auto& r : e.m_guidanceEdges) {
        DbGuidanceEdge g;
        load(r, g);
        out.push_back(g);
    }
    return out;
}

bool Matches(const DbGuidanceEdge& g, int64_t id)
{
    for (const DbLineFeatureRef& lf : g.m_lineFeatureList)
        if (lf.m_combinedID == id)
            return true;
    return false;
}

// Bit numbers count modulo 32 and the word is shifted as unsigned, because bit 31 is the sign bit
// of the stored int32_t. An index of -1 would address bit 31, so callers check their indices
// first.
bool BitSet(int32_t word, int bit)
{
    return (uint32_t(word) >> (unsigned(bit) % 32u)) & 1u;
}

void ClearBit(int32_t& word, int bit)
{
    word = int32_t(uint32_t(word) & ~(1u << (unsigned(bit) % 32u)));
}

// The cluster of every record reference from 'first' on, for the one UPDATE of WriteClusterColumn:
// -1 for a record not listed, 0 for a cleared reference, else the cluster. Or, with byReference
// set instead, the caller's table of clusters by record reference (0: not listed).
struct ClusterColumn {
    // values[k] belongs to record first + k: with first = 10, record 12 is found in values[2].
    // Memory follows the span between the lowest and the highest listed id, not the number of
    // listed records.
    sqlite3_int64 first = 0;
    std::vector<sqlite3_int64> values;
    // Borrowed from the caller's vector, which has to stay alive and unchanged until the UPDATE
    // has run. When it is set, ClusterOf does not look at values.
    const oid_t* byReference = nullptr;
    size_t references = 0;
};
// Type tag that sqlite3_bind_pointer and sqlite3_value_pointer compare. With different texts on
// the two sides the function would receive a null pointer and treat each record as not listed.
constexpr const char* kClusterColumnType = "ClusterColumn";
constexpr const char* kClusterOf = "qvf_cluster_of";

// qvf_cluster_of(rowid, column): the value of the record in the bound ClusterColumn.
// qvf_cluster_of(rowid, column, current): the same, but current for a record not listed.
void ClusterOf(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const auto* column = static_cast<const ClusterColumn*>(sqlite3_value_pointer(argv[1], kClusterColumnType));
    const sqlite3_int64 id = sqlite3_value_int64(argv[0]);
    // Stays -1 when the column is null or the id lies outside it. Real values are 0 or more, so
    // the sign alone tells listed from not listed, both here and in the WHERE clauses of the
    // updates.
    sqlite3_int64 value = -1;
    if (column != nullptr && column->byReference != nullptr) {
        // A 0 in the table leaves the value at -1, so this form cannot clear a cluster reference.
        // The form with values can: a 0 there is passed on and becomes NULL through the nullif of
        // the UPDATE.
        if (id >= 0 && uint64_t(id) < column->references && column->byReference[id] != 0)
            value = sqlite3_int64(column->byReference[id]);
    } else if (column != nullptr && id >= column->first && uint64_t(id - column->first) < column->values.size())
        value = column->values[size_t(id - column->first)];
    // The three-argument form hands back the stored value, so assigning it leaves an unlisted
    // record's column as it was. SetManoeuvres needs this because a node may be listed for one of
    // its two columns only.
    if (value < 0 && argc == 3)
        sqlite3_result_value(context, argv[2]);
    else
        sqlite3_result_int64(context, value);
}

// Makes qvf_cluster_of known to the connection once: defining it again would expire every
// prepared statement of the connection (and fail while one runs).
void RegisterClusterOf(sqlite3* db)
{
    // SQLite keeps functions of the same name but different argument counts apart, so each form is
    // probed and registered by itself.
    for (const int arguments : {2, 3}) {
        sqlite3_stmt* probe = nullptr;
        const std::string sql = std::string("SELECT ") + kClusterOf + (arguments == 2 ? "(0, NULL)" : "(0, NULL, NULL)");
        // Preparing the probe fails when the connection has no such function with this number of
        // arguments. It is never stepped; finalizing is harmless even when the prepare left it
        // null.
        const int found = sqlite3_prepare_v2(db, sql.c_str(), -1, &probe, nullptr);
        sqlite3_finalize(probe);
        if (found == SQLITE_OK)
            continue;
        // Deterministic holds because the bound column does not change while a statement runs.
        // Direct-only keeps the function out of triggers and views, where no column pointer could
        // be bound.
        const int rc = sqlite3_create_function_v2(db, kClusterOf, arguments,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                                  ClusterOf, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw dbException(dbException::SqlError, std::string("registration of ") + kClusterOf, rc);
    }
}

// Writes the cluster reference column of the table's records, in the open transaction of the
// database: one UPDATE of that column walks the rows from the first listed record to the last
// and rewrites the listed ones (a record listed twice gets its last cluster); the others, and
// every other column, are not touched.
template <class T> ProDatabase* WritableClusterTable()
{
    ProDatabase* db = T::GetDatabase();
    if (db == nullptr || !db->isOpen())
        throw dbException(dbException::NotOpened, std::string("no database bound for ") + T::DbTableName());
    if (db->isReadOnly())
        throw dbException(dbException::ReadOnly, std::string("write access to read-only ") + T::DbTableName());
    return db;
}

// The UPDATE of WriteClusterColumn over the records low..high (allListed: every one of them is
// listed in the column).
template <class T> void UpdateClusterColumn(ProDatabase* db, const ClusterColumn& column, oid_t low, oid_t high,
                                            bool allListed);

template <class T> void WriteClusterColumn(const std::vector<std::pair<oid_t, oid_t>>& clusters)
{
    // The table is checked before the list, so a closed or read-only database throws even when
    // there is nothing to write.
    ProDatabase* db = WritableClusterTable<T>();
    if (clusters.empty())
        return;
    ClusterColumn column;
    oid_t low = clusters.front().first, high = low;
    for (const auto& [record, cluster] : clusters) {
        low = std::min(low, record);
        high = std::max(high, record);
    }
    // Slots are offsets from the lowest id. The pairs (12, 7) and (10, 3) give low = 10, high = 12
    // and values {3, -1, 7}, where the -1 marks record 11 as not listed.
    column.first = low;
    column.values.assign(size_t(high - low) + 1, -1);
    // Pairs are entered in list order, so a later pair for the same record overwrites the earlier
    // one. This is what gives a record listed twice its last cluster.
    for (const auto& [record, cluster] : clusters)
        column.values[record - low] = sqlite3_int64(cluster);
    // A remaining -1 means a gap in the id range, and the UPDATE then has to filter its rows. In
    // the example above record 11 makes this false.
    UpdateClusterColumn<T>(db, column, low, high,
                           std::find(column.values.begin(), column.values.end(), -1) == column.values.end());
}

// The same from a table of clusters by record reference (0: the record is not listed), read where
// it is.
template <class T> void WriteClusterColumn(const std::vector<oid_t>& clusterOf)
{
    ProDatabase* db = WritableClusterTable<T>();
    const auto listed = [](oid_t cluster) { return cluster != 0; };
    const auto firstListed = std::find_if(clusterOf.begin(), clusterOf.end(), listed);
    if (firstListed == clusterOf.end())
        return;
    // The index in the table is the record reference itself. For {0, 0, 5, 0, 7, 0} the first
    // listed record is 2; the reverse search stops one step in, so high = 6 - 1 - 1 = 4.
    const oid_t low = oid_t(firstListed - clusterOf.begin());
    const oid_t high = oid_t(clusterOf.rend() - std::find_if(clusterOf.rbegin(), clusterOf.rend(), listed)) - 1;
    ClusterColumn column;
    // No copy is made: the column points into the caller's table, and ClusterOf indexes it by
    // rowid without an offset, so first stays unused in this form.
    column.byReference = clusterOf.data();
    column.references = clusterOf.size();
    // The search covers low to high inclusive, hence the end at high + 1. In the example the 0 at
    // index 3 is found, so the range is not fully listed.
    UpdateClusterColumn<T>(db, column, low, high,
                           std::find(clusterOf.begin() + low, clusterOf.begin() + high + 1, oid_t(0)) ==
                               clusterOf.begin() + high + 1);
}

template <class T> void UpdateClusterColumn(ProDatabase* db, const ClusterColumn& column, oid_t low, oid_t high,
                                            bool allListed)
{
    sqlite3* handle = db->Handle();
    // Has to come before the prepare below, which fails on an unknown function name.
    RegisterClusterOf(handle);
    std::string sql = "UPDATE \"";
    sql += T::DbTableName();
    // nullif turns a cluster of 0 into NULL, the stored form of an empty reference. The rowid
    // range keeps the walk to the part of the table between the first and the last listed record.
    sql += std::string("\" SET \"m_cluster\" = nullif(") + kClusterOf + "(rowid, ?1), 0) WHERE rowid BETWEEN ?2 AND ?3";
    // When every reference of the range is listed (the usual case: a run places the whole
    // network), no row of the range needs the test for an unlisted record.
    if (!allListed)
        sql += std::string(" AND ") + kClusterOf + "(rowid, ?1) >= 0";
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql.c_str(), -1, &raw, nullptr);
    // Takes ownership before the result is checked, so the statement is finalized on the throwing
    // paths as well.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    if (rc != SQLITE_OK)
        throw dbException(dbException::SqlError, std::string("prepare of the cluster update of ") + T::DbTableName(),
                          rc);
    // The null destructor leaves ownership with the caller, whose column outlives this call. The
    // const_cast is needed for the signature only; ClusterOf reads the column through a const
    // pointer.
    sqlite3_bind_pointer(raw, 1, const_cast<ClusterColumn*>(&column), kClusterColumnType, nullptr);
    sqlite3_bind_int64(raw, 2, sqlite3_int64(low));
    sqlite3_bind_int64(raw, 3, sqlite3_int64(high));
    // An UPDATE returns no rows, so one step runs it to the end, and any result other than
    // SQLITE_DONE is a failure.
    rc = sqlite3_step(raw);
    if (rc != SQLITE_DONE)
        throw dbException(dbException::SqlError, std::string("cluster update of ") + T::DbTableName(), rc);
}
} // namespace

// ---- DbGuidanceEdge --------------------------------------------------------------------------

dbRectangle DbGuidanceEdge::GetBoundingRect() const
{
    if (m_coordList.empty()) {
        AssertionFailed("DbGuidanceEdge", 180);
        return {};
    }
    // The limits start from the first point rather than from 0, which would pull the origin into
    // the rectangle.
    int32_t lx = m_coordList[0].m_x, hx = lx, ly = m_coordList[0].m_y, hy = ly;
    for (const DbCoord& c : m_coordList) {
        lx = std::min(lx, c.m_x);
        hx = std::max(hx, c.m_x);
        ly = std::min(ly, c.m_y);
        hy = std::max(hy, c.m_y);
    }
    return dbRectangle(lx, ly, hx, hy);
}

dbReference<DbGuidanceEdge> DbGuidanceEdge::Insert(const DbGuidanceEdge& record)
{
    return insert(record);
}

// ---- DbRoutingEdge ---------------------------------------------------------------------------

void DbRoutingEdge::AddGuidanceEdge(const DbGuidanceEdge& g, const dbReference<DbGuidanceEdge>& r)
{
    if (g.m_reverseDirection)
        AssertionFailed("DbRoutingEdge", 132);
    else if (m_guidanceEdges.empty())
        m_rect = g.GetBoundingRect();
    else
        Widen(m_rect, g.GetBoundingRect());
    // Appended last, because the empty list is what tells the branch above that m_rect has to be
    // taken over instead of widened.
    m_guidanceEdges.push_back(r);
}

void DbRoutingEdge::GetClusterPosition(const dbReference<DbRoutingEdge>& ref, uint8_t& layer, uint32_t& clusterNumber,
                                       uint32_t& index)
{
    // These values stand when the edge or its cluster cannot be loaded, so a caller can tell
    // failure by the index 0xFFFFFFFF.
    layer = 0;
    clusterNumber = 0;
    index = 0xFFFFFFFF;
    DbRoutingEdge e;
    if (!load(ref, e))
        return;
    // An outside edge carries its position packed in m_targetId and no cluster is read. For
    // example 0x40000503 gives layer 2, cluster number 5 and index 3; the mask 0x7FFFF drops bits
    // 27 and 28 along with the layer.
    if (e.m_outside) {
        layer = uint8_t(e.m_targetId >> 29);
        clusterNumber = (e.m_targetId >> 8) & 0x7FFFF;
        index = e.m_targetId & 0xFF;
        return;
    }
    DbRoutingCluster c;
    if (!load(e.m_cluster, c))
        return;
    layer = c.m_layer;
    clusterNumber = uint32_t(c.m_clusterNumber);
    int i = c.GetEdgeIndex(ref);
    // Layer and cluster number remain set when the cluster does not list the edge; just the index
    // says that it was not found.
    index = i < 0 ? 0xFFFFFFFF : uint32_t(i);
}

bool DbRoutingEdge::ContainsLineFeature(int64_t combinedId) const
{
    return !FindGuidanceEdge(combinedId).isNull();
}

dbReference<DbGuidanceEdge> DbRoutingEdge::FindGuidanceEdge(int64_t combinedId) const
{
    // Reads one guidance record after the other and stops at the first match, so a miss costs a
    // read for each guidance edge. DbRoutingEdgeLineIndex avoids this for large numbers of
    // lookups.
    for (const auto& r : m_guidanceEdges) {
        DbGuidanceEdge g;
        if (load(r, g) && Matches(g, combinedId))
            return r;
    }
    return {};
}

bool DbRoutingEdge::IsRamp() const
{
    // One guidance edge with the flag is enough to make the whole routing edge a ramp. All
    // guidance edges are loaded before the first is tested.
    for (const DbGuidanceEdge& g : LoadGuidanceEdges(*this))
        if (g.m_ramp)
            return true;
    return false;
}

bool DbRoutingEdge::IsRoundabout() const
{
    for (const DbGuidanceEdge& g : LoadGuidanceEdges(*this))
        if (g.m_roundabout)
            return true;
    return false;
}

uint8_t DbRoutingEdge::GetCountryId() const
{
    if (m_isoCountryCode.empty())
        return 0;
    return DbCountryCode::GetIdByISO3Code(m_isoCountryCode);
}

double DbRoutingEdge::GetDirectionAngle(bool atA, uint32_t length) const
{
    return GetDirectionAngle(LoadGuidanceEdges(*this), atA, length);
}

double DbRoutingEdge::GetDirectionAngle(const std::vector<DbGuidanceEdge>& ges, bool atA, uint32_t length)
{
    // An edge without guidance edge or points has no direction.
    if (ges.empty() || ges.front().m_coordList.empty() || ges.back().m_coordList.empty()) {
        AssertionFailed("DbRoutingEdge", 415);
        // Due east is returned as a stand-by value after the assertion, so that the octant
        // computed from it is still within 0 to 7.
        return 0.5 * kPi;
    }
    // The distances below are in centimetres, so 15 metres become 1500. The 64-bit product cannot
    // overflow for any 32-bit length.
    const uint64_t limit = uint64_t(length) * 100;
    MercatorPosition s, t;
    if (atA) {
        const auto& c = ges.front().m_coordList;
        s = MercatorPosition(c[0].m_x, c[0].m_y);
        // The neighbouring point is the first choice of target, whatever its distance. An edge
        // whose first segment is already longer than the limit thus still gets a direction. With a
        // single point the target equals the start, which the check at the end reports.
        t = c.size() > 1 ? MercatorPosition(c[1].m_x, c[1].m_y) : s;
    } else {
        const auto& c = ges.back().m_coordList;
        s = MercatorPosition(c.back().m_x, c.back().m_y);
        t = c.size() > 1 ? MercatorPosition(c[c.size() - 2].m_x, c[c.size() - 2].m_y) : s;
    }
    // p is the point reached last and d the distance walked along the line, while s stays fixed.
    // The result is the direction from s to the last point within the limit, not that of a single
    // segment.
    MercatorPosition p = s;
    uint32_t d = 0;
    // Visits one point; false when the distance is used up.
    auto visit = [&](const DbCoord& q) {
        MercatorPosition qp(q.m_x, q.m_y);
        d += uint32_t(MercatorPosition::DistanceCm(p, qp));
        // The point that exceeds the limit is not taken as target. With points 8, 14 and 20 metres
        // along the line and a limit of 15, the target is the one at 14 metres.
        if (d > limit)
            return false;
        // A point at the same place as the start gives no direction, so the previous target is
        // kept, for instance on a line that returns to its start.
        if (qp.m_x != s.m_x || qp.m_y != s.m_y)
            t = qp;
        p = qp;
        return true;
    };
    if (atA) {
        bool go = true;
        for (size_t g = 0; go && g < ges.size(); ++g) {
            if (ges[g].m_reverseDirection)
                AssertionFailed("DbRoutingEdge", 337);
            // Point 0 of the first guidance edge is the start itself and is skipped. Later
            // guidance edges are walked from their point 0, which adds no distance where it
            // repeats the end of the one before.
            for (size_t k = g == 0 ? 1 : 0; go && k < ges[g].m_coordList.size(); ++k)
                go = visit(ges[g].m_coordList[k]);
        }
    } else {
        bool go = true;
        for (size_t g = ges.size() - 1; go && g >= 1; --g) {
            if (ges[g].m_reverseDirection)
                AssertionFailed("DbRoutingEdge", 384);
            const auto& c = ges[g].m_coordList;
            for (size_t k = c.size() - 1; go && k >= 1; --k) {
                if (g == ges.size() - 1 && k == c.size() - 1)
                    continue;
                go = visit(c[k]);
            }
        }
    }
    // Widened to 64 bits before subtracting, since two int32_t coordinates may lie further apart
    // than an int32_t can hold.
    const int64_t dx = int64_t(t.m_x) - s.m_x, dy = int64_t(t.m_y) - s.m_y;
    if (dx == 0 && dy == 0) {
        AssertionFailed("DbRoutingEdge", 415);
        return 0.5 * kPi;
    }
    return Bearing(dx, dy);
}

bool DbRoutingEdge::UpdateDerivedAttributes(bool mirror)
{
    std::vector<DbGuidanceEdge> guidance = LoadGuidanceEdges(*this);
    return UpdateDerivedAttributes(mirror, guidance);
}

bool DbRoutingEdge::UpdateDerivedAttributes(bool mirror, std::vector<DbGuidanceEdge>& guidance)
{
    // The loop below addresses both lists with one index, so a list of another length is reported
    // and replaced by the stored records.
    if (guidance.size() != m_guidanceEdges.size()) {
        AssertionFailed("DbRoutingEdge", 160);
        guidance = LoadGuidanceEdges(*this);
    }
    // The index moves on only past a kept entry. After a removal the next entry has slid into the
    // same slot and has to be tested there.
    for (size_t i = 0; i < m_guidanceEdges.size();) {
        const DbGuidanceEdge& g = guidance[i];
        if (g.m_coordList.size() >= 2) {
            ++i;
            continue;
        }
        // Read before the erase below, which moves the entries of guidance and leaves g referring
        // to something else. Only the first line feature is logged, 0 when there is none.
        const unsigned long long lf =
            g.m_lineFeatureList.empty() ? 0 : (unsigned long long)g.m_lineFeatureList[0].m_combinedID;
        XLogger::Instance()->Log(XLOG_GUIDANCE_REMOVED,
                                 "Guidance edge using LF %llu is just one point. Will be removed.", lf);
        // A copy, not a reference into the list: the erase shifts the elements, and the id is
        // still needed to delete the record.
        const dbReference<DbGuidanceEdge> gone = m_guidanceEdges[i];
        m_guidanceEdges.erase(m_guidanceEdges.begin() + long(i));
        guidance.erase(guidance.begin() + long(i));
        // Without a bound database, or for a null reference, only the two lists shrink.
        if (ProDatabase* db = DbGuidanceEdge::GetDatabase(); db != nullptr && !gone.isNull())
            db->RemoveRecord(DbGuidanceEdge::DbTable(), gone.getOid());
    }
    if (m_guidanceEdges.empty()) {
        AssertionFailed("DbRoutingEdge", 163);
        return false;
    }
    // Has to follow the removal: what is left has at least two points each, so GetDirectionAngle
    // finds a start and a neighbouring point at both ends of the edge.
    DirectionOctants(guidance, mirror, m_octantA, m_octantB);
    // Works on the current m_length, so a second run lengthens the ramp again: 100 becomes 120,
    // then 144. An edge should pass through here once.
    LengthenRamp(guidance);
    return true;
}

void DbRoutingEdge::DirectionOctants(const std::vector<DbGuidanceEdge>& guidance, bool mirror, uint8_t& octantA,
                                     uint8_t& octantB)
{
    // An octant is 45 degrees wide and counted clockwise from north. A bearing of 100 degrees
    // gives 100 / 45 = 2.2, truncated to 2; bearings below a full turn give 0 to 7.
    octantA = uint8_t(std::trunc(GetDirectionAngle(guidance, true, 15) / (kPi * 0.25)));
    if (octantA > 7)
        AssertionFailed("DbRoutingEdge", 168);
    octantB = uint8_t(std::trunc(GetDirectionAngle(guidance, false, 15) / (kPi * 0.25)));
    if (octantB > 7)
        AssertionFailed("DbRoutingEdge", 170);
    // Mirroring swaps east and west and turns a bearing b into 360 - b degrees. Octant 2 (90 to
    // 135) becomes 225 to 270, which is octant 5 = 7 - 2.
    if (mirror) {
        octantA = uint8_t(7 - octantA);
        octantB = uint8_t(7 - octantB);
    }
}

void DbRoutingEdge::LengthenRamp(const std::vector<DbGuidanceEdge>& guidance)
{
    // Ramps are made 20 % longer, except in the United States (whichever form its code takes).
    bool ramp = false;
    for (const DbGuidanceEdge& g : guidance)
        ramp = ramp || g.m_ramp;
    // An empty country code has number 0 and so counts as outside the United States. The country
    // is looked up only for ramps.
    if (ramp && GetCountryId() != kCountryIdUSA)
        m_length = int32_t(uint32_t(m_length) * 6u / 5u);
}

dbReference<DbRoutingEdge> DbRoutingEdge::InsertAndConnect() const
{
    const bool loop = m_nodeA == m_nodeB;
    if (loop)
        AssertionFailed("DbRoutingEdge", 484);
    DbRoutingNode a, b;
    // Node B of a loop is not loaded, as it is the same record as node A. Two copies of one record
    // would overwrite each other's meeting edges when written back.
    const bool haveA = load(m_nodeA, a), haveB = !loop && load(m_nodeB, b);
    // Refuse the edge before anything is stored when a node has no room left for it.
    if (haveA && !a.HasRoomFor(loop ? 2 : 1)) {
        a.ReportTooManyEdges();
        return {};
    }
    if (haveB && !b.HasRoomFor(1)) {
        b.ReportTooManyEdges();
        return {};
    }
    // The nodes need the reference of the stored edge, so the insert comes between the room checks
    // and the node updates.
    const dbReference<DbRoutingEdge> r = insert(*this);
    if (haveA) {
        a.AddMeetingEdge(r);
        // A loop takes two of the node's places, one for each end, which is why the check above
        // asks for room for two.
        if (loop)
            a.AddMeetingEdge(r);
        update(m_nodeA, a);
    }
    if (haveB) {
        b.AddMeetingEdge(r);
        update(m_nodeB, b);
    }
    return r;
}

int DbRoutingEdge::Compare(const void* pa, const void* pb)
{
    // The category is compared as a signed byte: 200 reads as -56 and sorts before 0. An edge that
    // cannot be loaded or has no readable first guidance edge counts as 0. Records are read from
    // the database on each comparison.
    auto category = [](const void* p) -> int8_t {
        DbRoutingEdge e;
        DbGuidanceEdge g;
        if (!load(*static_cast<const dbReference<DbRoutingEdge>*>(p), e) || e.m_guidanceEdges.empty() ||
            !load(e.m_guidanceEdges[0], g))
            return 0;
        return int8_t(g.m_drawingCategory);
    };
    const int8_t a = category(pa), b = category(pb);
    return a < b ? -1 : a > b ? 1 : 0;
}

void DbRoutingEdge::SetClusters(const std::vector<std::pair<oid_t, oid_t>>& edgeClusters)
{
    WriteClusterColumn<DbRoutingEdge>(edgeClusters);
}

void DbRoutingEdge::SetClustersByReference(const std::vector<oid_t>& clusterOf)
{
    WriteClusterColumn<DbRoutingEdge>(clusterOf);
}

bool DbRoutingEdge::CreateKeyIndexes()
{
    ProDatabase* db = GetDatabase();
    bool ok = true;
    for (const char* field : {"m_layer", "m_exportZone", "m_hasTMCInfo"})
        ok = (db != nullptr && db->CreateIndex(DbTableName(), field)) && ok;
    return ok;
}

dbReference<DbRoutingEdge> DbRoutingEdge::FindByLineFeature(const DbLineFeature& lineFeature)
{
    ProDatabase* db = GetDatabase();
    if (db != nullptr && !db->isReadOnly() && !db->HasIndex(DbTableName(), "m_rect"))
        db->CreateIndex(DbTableName(), "m_rect");
    dbQuery q;
    // The rectangle narrows the search to edges near the line feature; whether an edge really
    // carries it is decided by reading its guidance edges below.
    q.Add("m_rect overlaps").Bind(lineFeature.m_rect);
    dbCursor<DbRoutingEdge> c;
    if (c.select(q) == 0)
        return {};
    do {
        const DbRoutingEdge* e = c.get();
        if (e != nullptr && e->ContainsLineFeature(lineFeature.m_combinedLineFeatureId))
            return c.currentRef();
    } while (c.next());
    return {};
}

// ---- DbRoutingEdgeLineIndex -----------------------------------------------------------------

namespace {
bool ValidRect(const dbRectangle& r)
{
    // A rectangle reduced to a line or a single point still counts as valid.
    return r.lowX() <= r.highX() && r.lowY() <= r.highY();
}
} // namespace

namespace {
// Rows of a part at least.
constexpr oid_t kLineIndexMinPart = 8192;
} // namespace

DbRoutingEdgeLineIndex::DbRoutingEdgeLineIndex(WorkerPool* pool)
{
    ProDatabase* cluster = DbRoutingEdge::GetDatabase();
    // Reading in parts shares the file of one database, so both tables must belong to it. When it
    // returns false the member lists are still empty, because they are filled only after all parts
    // have succeeded, and ReadHere can start from nothing.
    if (pool != nullptr && pool->Threads() > 1 && cluster != nullptr && cluster == DbGuidanceEdge::GetDatabase() &&
        ReadInParts(*cluster, *pool))
        return;
    ReadHere();
}

bool DbRoutingEdgeLineIndex::ReadInParts(ProDatabase& cluster, WorkerPool& pool)
{
    const oid_t lastGuidance = cluster.LargestId(DbGuidanceEdge::DbTable());
    const oid_t lastEdge = cluster.LargestId(DbRoutingEdge::DbTable());
    const std::vector<std::pair<oid_t, oid_t>> guidanceParts = IdRangeParts(lastGuidance, pool.Threads(), kLineIndexMinPart);
    const std::vector<std::pair<oid_t, oid_t>> edgeParts = IdRangeParts(lastEdge, pool.Threads(), kLineIndexMinPart);
    if (guidanceParts.size() < 2 && edgeParts.size() < 2)
        return false; // small tables: one pass each costs less than the connections
    if (!cluster.ShareFileWithReaders())
        return false;
    // The readers are closed (the shelf goes first) before the file is held again.
    struct KeepFile {
        ProDatabase& db;
        ~KeepFile() { db.KeepFileToItself(); }
    } keep{cluster};
    // Has to be declared after keep: locals are destroyed in reverse order, and on each way out
    // the readers must be gone before KeepFileToItself runs.
    DbReaderShelf readers(&cluster);

    // The line features of every guidance edge, as ReadHere makes them: those of guidance edge
    // g are lines[from[g] .. from[g + 1]).
    struct GuidancePart {
        std::vector<uint32_t> counts; // lines of each id of the part
        std::vector<int64_t> lines;
    };
    std::vector<GuidancePart> guidance(guidanceParts.size());
    // Each call writes to its own slot guidance[k], so the threads need no lock. The returned
    // flags hold one entry per part, 0 for a part that was not read.
    std::vector<char> read = RunOnShelfReaders(cluster, readers, pool, guidanceParts.size(), [&](size_t k) {
        const oid_t first = guidanceParts[k].first, last = guidanceParts[k].second;
        GuidancePart& part = guidance[k];
        // Every id of the part gets a count, starting at 0, so ids without a record end up with an
        // empty range of lines.
        part.counts.assign(size_t(last - first) + 1, 0);
        static const dbFieldSet<DbGuidanceEdge> kLines{"m_lineFeatureList"};
        dbStream<DbGuidanceEdge> stream(nullptr, kLines, first, last);
        while (const DbGuidanceEdge* g = stream.next()) {
            part.counts[stream.currentId() - first] = uint32_t(g->m_lineFeatureList.size());
            for (const DbLineFeatureRef& line : g->m_lineFeatureList)
                part.lines.push_back(line.m_combinedID);
        }
        return true;
    });
    // One part without a connection makes the whole attempt void, and the constructor reads both
    // tables on its own thread instead.
    if (std::find(read.begin(), read.end(), 0) != read.end())
        return false;
    // Two more slots than the largest id: ids count from 0, and one closing entry marks the end of
    // the last id's lines.
    std::vector<uint32_t> from(size_t(lastGuidance) + 2, 0);
    std::vector<int64_t> lines;
    {
        size_t total = 0;
        for (const GuidancePart& part : guidance)
            total += part.lines.size();
        lines.reserve(total);
    }
    for (size_t k = 0; k < guidance.size(); ++k) {
        const oid_t first = guidanceParts[k].first;
        // Parts are joined in id order, and each starts where the lines of the earlier ones end.
        // Ids 1 to 3 with 2, 0 and 1 line features give from[1] = 0, from[2] = 2, from[3] = 2 and
        // from[4] = 3, so id 2 has an empty range.
        uint32_t at = uint32_t(lines.size());
        for (size_t i = 0; i < guidance[k].counts.size(); ++i) {
            from[first + i] = at;
            at += guidance[k].counts[i];
        }
        lines.insert(lines.end(), guidance[k].lines.begin(), guidance[k].lines.end());
        // Releases the part's memory as soon as it is copied, so that the whole table is not held
        // twice.
        guidance[k] = GuidancePart();
    }
    from[size_t(lastGuidance) + 1] = uint32_t(lines.size());

    // The routing edges of each part in id order, entered under every line feature of their
    // guidance edges (edge indices within the part), the entries sorted.
    struct EdgePart {
        std::vector<Edge> edges;
        std::vector<Entry> entries;
    };
    std::vector<EdgePart> parts(edgeParts.size());
    read = RunOnShelfReaders(cluster, readers, pool, edgeParts.size(), [&](size_t k) {
        EdgePart& part = parts[k];
        static const dbFieldSet<DbRoutingEdge> kEdge{"m_rect", "m_guidanceEdges"};
        dbStream<DbRoutingEdge> edges(nullptr, kEdge, edgeParts[k].first, edgeParts[k].second);
        while (const DbRoutingEdge* e = edges.next()) {
            const uint32_t index = uint32_t(part.edges.size());
            part.edges.push_back({edges.currentId(), e->m_rect});
            for (const dbReference<DbGuidanceEdge>& g : e->m_guidanceEdges) {
                // Id 0 is the null reference, and an id past the table has no closing entry at id
                // + 1, so both are passed over. from and lines are only read at this stage and can
                // be shared by the threads.
                const size_t id = g.getOid();
                if (id == 0 || id + 1 >= from.size())
                    continue;
                for (uint32_t i = from[id]; i < from[id + 1]; ++i)
                    part.entries.push_back({lines[i], index});
            }
        }
        // Sorting within the part runs on the pool, which leaves only a merge of sorted runs for
        // the calling thread's result.
        std::sort(part.entries.begin(), part.entries.end(),
                  EntryLess);
        return true;
    });
    if (std::find(read.begin(), read.end(), 0) != read.end())
        return false;
    // The members are touched from here on only, after the last return of false, which keeps the
    // promise that a failed attempt has read nothing.
    size_t edgeCount = 0, entryCount = 0;
    for (const EdgePart& part : parts) {
        edgeCount += part.edges.size();
        entryCount += part.entries.size();
    }
    m_edges.reserve(edgeCount);
    m_entries.reserve(entryCount);
    std::vector<size_t> bounds{0};
    for (EdgePart& part : parts) {
        // Turns the part's own edge indices into indices of m_edges. The same number is added to
        // every entry of a part, so its sorted order is kept; a part starting after 1000 edges
        // maps its index 5 to 1005.
        const uint32_t offset = uint32_t(m_edges.size());
        m_edges.insert(m_edges.end(), part.edges.begin(), part.edges.end());
        for (const Entry& e : part.entries)
            m_entries.push_back({e.line, e.edge + offset});
        // Marks where each sorted run ends: parts with 3 and 2 entries give the bounds 0, 3 and 5.
        bounds.push_back(m_entries.size());
        part = EdgePart();
    }
    // The merged list is in the same order that the sort in ReadHere produces, so Find need not
    // know which way the index was read.
    MergeSortedRuns(m_entries, std::move(bounds),
                    EntryLess);
    return true;
}

void DbRoutingEdgeLineIndex::ReadHere()
{
    // The line features of every guidance edge: those of guidance edge g are
    // lines[from[g] .. from[g + 1]) (an id without a record has none).
    // The lists are sized up front from the largest ids (most records carry one line feature
    // and one guidance edge): a large network is not copied again and again as they grow.
    const size_t guidanceIds = ColumnScan(DbGuidanceEdge::GetDatabase(), DbGuidanceEdge::DbTableName(), {}).LastId();
    const size_t edgeIds = ColumnScan(DbRoutingEdge::GetDatabase(), DbRoutingEdge::DbTableName(), {}).LastId();
    std::vector<uint32_t> from;
    std::vector<int64_t> lines;
    from.reserve(guidanceIds + 2);
    lines.reserve(guidanceIds);
    m_edges.reserve(edgeIds);
    m_entries.reserve(guidanceIds);
    {
        static const dbFieldSet<DbGuidanceEdge> kLines{"m_lineFeatureList"};
        dbStream<DbGuidanceEdge> guidance(kLines);
        while (const DbGuidanceEdge* g = guidance.next()) {
            const size_t id = guidance.currentId();
            // Fills the slots of skipped ids with the current end of lines, which gives them empty
            // ranges. With two lines on record 1 and the next record being 4, slots 2 to 4 all
            // become 2. This relies on ids arriving in ascending order.
            if (from.size() <= id)
                from.resize(id + 1, uint32_t(lines.size()));
            for (const DbLineFeatureRef& line : g->m_lineFeatureList)
                lines.push_back(line.m_combinedID);
        }
        // Closes the range of the last id, since each range is read up to from[id + 1].
        from.push_back(uint32_t(lines.size()));
    }
    // The routing edges in id order (the order of the table), each entered under every line
    // feature of its guidance edges.
    static const dbFieldSet<DbRoutingEdge> kEdge{"m_rect", "m_guidanceEdges"};
    dbStream<DbRoutingEdge> edges(kEdge);
    while (const DbRoutingEdge* e = edges.next()) {
        const uint32_t k = uint32_t(m_edges.size());
        m_edges.push_back({edges.currentId(), e->m_rect});
        for (const dbReference<DbGuidanceEdge>& g : e->m_guidanceEdges) {
            const size_t id = g.getOid();
            // The same bounds as in ReadInParts: without any guidance record from has one entry,
            // and each reference is passed over.
            if (id == 0 || id + 1 >= from.size())
                continue;
            for (uint32_t i = from[id]; i < from[id + 1]; ++i)
                m_entries.push_back({lines[i], k});
        }
    }
    std::sort(m_entries.begin(), m_entries.end(),
              EntryLess);
}

dbReference<DbRoutingEdge> DbRoutingEdgeLineIndex::Find(int64_t combinedId, const dbRectangle& rect) const
{
    // Finds the first entry of the line id by binary search. The entries of one line follow in
    // ascending edge id, so the first edge that passes the rectangle test is the one of smallest
    // id.
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), combinedId,
                               [](const Entry& e, int64_t line) { return e.line < line; });
    // An edge entered twice, because two of its guidance edges carry the same line feature, is
    // simply tested twice.
    for (; at != m_entries.end() && at->line == combinedId; ++at) {
        const Edge& edge = m_edges[at->edge];
        if (ValidRect(edge.rect) && edge.rect.overlaps(rect))
            return dbReference<DbRoutingEdge>(edge.id);
    }
    return {};
}

dbReference<DbRoutingEdge> DbRoutingEdgeLineIndex::Find(const DbLineFeature& line) const
{
    return Find(line.m_combinedLineFeatureId, line.m_rect);
}

// ---- lookup maps -----------------------------------------------------------------------------

namespace {
// The one lookup cursor of a map table, alive until the program ends.
template <class T> dbCursor<T>& LookupCursor()
{
    // One cursor exists per record type, and it is never deleted, so no cursor destructor runs
    // during the shutdown of the program. Each lookup selects anew on it, which is why Find copies
    // the reference out.
    static dbCursor<T>* cursor = new dbCursor<T>();
    return *cursor;
}
} // namespace

void DbRoutingEdgeMap::Insert(int32_t lineFeatureOID, const dbReference<DbRoutingEdge>& edge,
                              dbReference<DbRoutingEdgeMap>& out)
{
    // Cleared first, so the caller holds a null reference if the insertion throws.
    out.setNull();
    DbRoutingEdgeMap m;
    m.m_lineFeatureOID = lineFeatureOID;
    m.m_routingEdge = edge;
    out = insert(m);
}

bool DbRoutingEdgeMap::Find(int32_t lineFeatureOID, dbReference<DbRoutingEdge>& edge)
{
    dbCursor<DbRoutingEdgeMap>& c = LookupCursor<DbRoutingEdgeMap>();
    // Cleared before the lookup, so an earlier value cannot be mistaken for a hit when nothing is
    // found.
    edge.setNull();
    if (c.select(dbQuery("m_lineFeatureOID=", lineFeatureOID)) == 0 || c.get() == nullptr)
        return false;
    edge = c->m_routingEdge;
    return true;
}

void DbRoutingNodeMap::Insert(int32_t pointFeatureOID, const dbReference<DbRoutingNode>& node,
                              dbReference<DbRoutingNodeMap>& out)
{
    out.setNull();
    DbRoutingNodeMap m;
    m.m_pointFeatureOID = pointFeatureOID;
    m.m_routingNode = node;
    out = insert(m);
}

bool DbRoutingNodeMap::Find(int32_t pointFeatureOID, dbReference<DbRoutingNode>& node)
{
    dbCursor<DbRoutingNodeMap>& c = LookupCursor<DbRoutingNodeMap>();
    node.setNull();
    if (c.select(dbQuery("m_pointFeatureOID=", pointFeatureOID)) == 0 || c.get() == nullptr)
        return false;
    node = c->m_routingNode;
    return true;
}

// ---- DbLaneInfo ------------------------------------------------------------------------------

uint32_t DbLaneInfo::GetLaneCount() const
{
    // Both directions share one numbering of lanes, so the masks are joined before counting.
    // 0b0011 and 0b0100 give 0b0111 and the result 3. The highest bit decides, not the number of
    // set bits: 0b1000 alone gives 4.
    uint32_t mask = uint32_t(m_laneMaskAB) | uint32_t(m_laneMaskBA);
    uint32_t n = 0;
    while (mask != 0) {
        ++n;
        mask >>= 1;
    }
    return n;
}

// ---- DbRoutingNode ---------------------------------------------------------------------------

DbRoutingNode::DbRoutingNode(const DbPointFeature& pointFeature)
{
    m_sourceId = pointFeature.m_combinedPointFeatureId;
    m_sourceType = 0;
    // Any count other than one is reported. With several nodes the first is used; with none, or
    // one that cannot be loaded, m_coord keeps its default while source id and type are already
    // set.
    if (pointFeature.m_nodeList.size() != 1)
        AssertionFailed("DbRoutingNode", 87);
    if (pointFeature.m_nodeList.empty())
        return;
    DbNewNode node;
    if (!load(pointFeature.m_nodeList[0], node))
        return;
    if (node.m_rect.lowX() != node.m_rect.highX())
        AssertionFailed("DbRoutingNode", 91);
    if (node.m_rect.lowY() != node.m_rect.highY())
        AssertionFailed("DbRoutingNode", 92);
    // A node is a point, so low and high corner should agree, as checked above; the low corner is
    // taken in either case.
    m_coord.m_x = node.m_rect.lowX();
    m_coord.m_y = node.m_rect.lowY();
}

void DbRoutingNode::SetClusters(const std::vector<std::pair<oid_t, oid_t>>& nodeClusters)
{
    WriteClusterColumn<DbRoutingNode>(nodeClusters);
}

void DbRoutingNode::SetClustersByReference(const std::vector<oid_t>& clusterOf)
{
    WriteClusterColumn<DbRoutingNode>(clusterOf);
}

int DbRoutingNode::FirstIndexOf(const dbReference<DbRoutingEdge>& e) const
{
    for (size_t i = 0; i < m_meetingEdges.size(); ++i)
        if (m_meetingEdges[i] == e)
            return int(i);
    return -1;
}

int DbRoutingNode::LastIndexOf(const dbReference<DbRoutingEdge>& e) const
{
    // Tests before decrementing, so the unsigned index does not wrap at 0. The result differs from
    // FirstIndexOf only for an edge listed more than once, such as a loop.
    for (size_t i = m_meetingEdges.size(); i-- > 0;)
        if (m_meetingEdges[i] == e)
            return int(i);
    return -1;
}

bool DbRoutingNode::AddMeetingEdge(const dbReference<DbRoutingEdge>& e)
{
    if (m_meetingEdges.size() < size_t(kMaxMeetingEdges)) {
        // An existing matrix is not extended here. A simple matrix then has no word for the new
        // edge, and IsConnectionAllowed refuses turns into it, so edges belong in place before the
        // matrix is made.
        m_meetingEdges.push_back(e);
        return true;
    }
    ReportTooManyEdges();
    return false;
}

bool DbRoutingNode::HasRoomFor(size_t count) const
{
    return m_meetingEdges.size() + count <= size_t(kMaxMeetingEdges);
}

void DbRoutingNode::ReportTooManyEdges() const
{
    XLogger::Instance()->Log(XLOG_GUIDANCE_ERROR, "Error: Number of edges at node > %d (x=%d, y=%d)!", kMaxMeetingEdges,
                             m_coord.m_x, m_coord.m_y);
    AssertionFailed("DbRoutingNode", 131);
}

void DbRoutingNode::CreateConnectionMatrix(uint8_t type)
{
    // Keeps turns that have already been forbidden: creating the matrix anew would allow them
    // again.
    if (m_connectionMatrixType != 0)
        return;
    const size_t n = m_meetingEdges.size();
    if (type == 1) {
        if (n > 32)
            AssertionFailed("DbRoutingNode", 154);
        m_connectionMatrixType = 1;
        // All 32 bits are set, including those beyond the present edges;
        // OrderMeetingEdgesByCluster leaves these upper bits in place.
        m_simpleConnectionMatrix.assign(n, int32_t(0xFFFFFFFFu));
    } else if (type == 2) {
        m_connectionMatrixType = 2;
        DbConnectionPenalty p;
        p.m_length = 0;
        p.m_speedLimit = 15;
        m_penaltyConnectionMatrix.assign(n, dbArray<DbConnectionPenalty>(n, p));
    } else
        AssertionFailed("DbRoutingNode", 178);
}

bool DbRoutingNode::IsConnectionAllowed(const dbReference<DbRoutingNode>& n, int i, int j) const
{
    if (i < 0 || j < 0 || size_t(i) >= m_meetingEdges.size() || size_t(j) >= m_meetingEdges.size())
        return false;
    // Word j belongs to the edge being entered, bit i to the edge one comes from. Without a
    // matrix, or with a penalty matrix, this test is passed over and the speeds alone decide.
    if (m_connectionMatrixType == 1 &&
        (size_t(j) >= m_simpleConnectionMatrix.size() || !BitSet(m_simpleConnectionMatrix[size_t(j)], i)))
        return false;
    DbRoutingEdge arriving, leaving;
    if (!load(m_meetingEdges[size_t(i)], arriving) || !load(m_meetingEdges[size_t(j)], leaving))
        return false;
    // An average speed of 0 closes that direction. Arriving at node n means travelling A to B when
    // n is the edge's node B, and B to A when it is node A. The reference n has to be that of this
    // very node, as the record does not know its own.
    if ((arriving.m_nodeB == n && arriving.m_avgSpeedAtoB == 0) ||
        (arriving.m_nodeA == n && arriving.m_avgSpeedBtoA == 0))
        return false;
    // The mirror image for the edge being entered: leaving from its node A needs a speed from A to
    // B. A one-way edge open only from A to B can be entered at A but not at B.
    if ((leaving.m_nodeA == n && leaving.m_avgSpeedAtoB == 0) || (leaving.m_nodeB == n && leaving.m_avgSpeedBtoA == 0))
        return false;
    return true;
}

bool DbRoutingNode::IsConnectionAllowedByEdges(const dbReference<DbRoutingNode>& n,
                                               const dbReference<DbRoutingEdge>& from,
                                               const dbReference<DbRoutingEdge>& to) const
{
    const int i = LastIndexOf(from), j = LastIndexOf(to);
    if (i < 0)
        AssertionFailed("DbRoutingNode", 277);
    if (j < 0)
        AssertionFailed("DbRoutingNode", 278);
    // An edge that is not at this node gives the index -1, for which IsConnectionAllowed answers
    // false.
    return IsConnectionAllowed(n, i, j);
}

void DbRoutingNode::ForbidConnection(int i, int j)
{
    const int n = int(m_meetingEdges.size());
    bool ok = true;
    // The flag is used instead of a return so that both indices are checked and reported.
    if (i < 0 || i >= n) {
        AssertionFailed("DbRoutingNode", 287);
        ok = false;
    }
    if (j < 0 || j >= n) {
        AssertionFailed("DbRoutingNode", 288);
        ok = false;
    }
    // No matrix means that every turn is allowed, so one with all turns open is made before a
    // single bit can be cleared. This happens even when an index was refused above.
    if (m_connectionMatrixType == 0)
        CreateConnectionMatrix(1);
    if (m_connectionMatrixType != 1) {
        AssertionFailed("DbRoutingNode", 293);
        return;
    }
    if (ok && size_t(j) < m_simpleConnectionMatrix.size())
        ClearBit(m_simpleConnectionMatrix[size_t(j)], i);
}

void DbRoutingNode::ForbidConnectionByEdges(const dbReference<DbRoutingEdge>& from,
                                            const dbReference<DbRoutingEdge>& to)
{
    const int i = LastIndexOf(from), j = LastIndexOf(to);
    if (i < 0)
        AssertionFailed("DbRoutingNode", 316);
    if (j < 0)
        AssertionFailed("DbRoutingNode", 317);
    ForbidConnection(i, j);
}

void DbRoutingNode::ForbidConnectionWithClones(const dbReference<DbRoutingEdge>& from,
                                               const dbReference<DbRoutingEdge>& to,
                                               const dbReference<DbRoutingEdge>& except)
{
    const int i = FirstIndexOf(from);
    if (i < 0) {
        AssertionFailed("DbRoutingNode", 336);
        return;
    }
    for (size_t k = 0; k < m_meetingEdges.size(); ++k) {
        const dbReference<DbRoutingEdge>& ref = m_meetingEdges[k];
        // The edge to itself is forbidden first, without a look at except, so except spares a
        // clone only. Comparing references before loading saves reading the record of to.
        bool forbid = ref == to;
        if (!forbid && ref != except) {
            DbRoutingEdge e;
            // Forbidding only the original would leave the way open through its clones, which are
            // separate meeting edges with bits of their own.
            forbid = load(ref, e) && e.m_cloneOf == to;
        }
        if (forbid)
            ForbidConnection(i, int(k));
    }
}

void DbRoutingNode::CopyConnections(const dbReference<DbRoutingEdge>& from, const dbReference<DbRoutingEdge>& to)
{
    // Without a matrix all turns are open for both edges alike, so there is nothing to copy.
    if (m_connectionMatrixType == 0)
        return;
    if (m_connectionMatrixType != 1) {
        AssertionFailed("DbRoutingNode", 369);
        return;
    }
    const int f = LastIndexOf(from), t = LastIndexOf(to);
    if (f < 0)
        AssertionFailed("DbRoutingNode", 379);
    if (t < 0)
        AssertionFailed("DbRoutingNode", 380);
    if (f < 0 || t < 0 || size_t(f) >= m_simpleConnectionMatrix.size() || size_t(t) >= m_simpleConnectionMatrix.size())
        return;
    // Copies the word of from, which makes the turns into the clone the same as those into the
    // original.
    m_simpleConnectionMatrix[size_t(t)] = m_simpleConnectionMatrix[size_t(f)];
    // The turns out of the clone are bit t of each word and follow bit f. With f = 0 and t = 2, a
    // word ending in 110 becomes 010. Bits are cleared but never set, so the clone's bits should
    // still be open as they were at creation.
    for (size_t k = 0; k < m_simpleConnectionMatrix.size(); ++k)
        if (!BitSet(m_simpleConnectionMatrix[k], f))
            ClearBit(m_simpleConnectionMatrix[k], t);
    if (!BitSet(m_simpleConnectionMatrix[size_t(f)], f))
        ClearBit(m_simpleConnectionMatrix[size_t(t)], t);
}

int DbRoutingNode::FindEdgeWithLineFeature(int64_t combinedId) const
{
    for (size_t i = 0; i < m_meetingEdges.size(); ++i) {
        DbRoutingEdge e;
        // The clone test comes before the line features, because the latter reads guidance edges
        // from the database.
        if (load(m_meetingEdges[i], e) && !e.IsClone() && e.ContainsLineFeature(combinedId))
            return int(i);
    }
    return -1;
}

void DbRoutingNode::OrderMeetingEdgesByCluster()
{
    std::vector<bool> own(m_meetingEdges.size());
    for (size_t k = 0; k < m_meetingEdges.size(); ++k) {
        DbRoutingEdge e;
        // A meeting edge that cannot be loaded counts as belonging to another cluster and is moved
        // behind the node's own.
        own[k] = load(m_meetingEdges[k], e) && e.m_cluster == m_cluster;
    }
    OrderMeetingEdgesByCluster(own);
}

// ---- DbRoutingCluster ------------------------------------------------------------------------

bool DbRoutingCluster::AddEdge(dbCursor<DbRoutingEdge>& edge)
{
    const DbRoutingEdge* e = edge.get();
    if (e == nullptr)
        return false;
    return AddEdge(*e, edge.currentRef());
}

bool DbRoutingCluster::AddEdge(const DbRoutingEdge& edge, const dbReference<DbRoutingEdge>& ref)
{
    return AddEdge(edge.m_rect, ref);
}

bool DbRoutingCluster::AddEdge(const dbRectangle& edgeRect, const dbReference<DbRoutingEdge>& ref)
{
    if (m_routingEdges.size() >= size_t(kMaxElements)) {
        AssertionFailed("DbRoutingCluster", 106);
        return false;
    }
    // Tested before the append, since an empty list marks the rectangle as not yet set by an edge.
    if (m_routingEdges.empty())
        m_rect = edgeRect;
    else
        Widen(m_rect, edgeRect);
    m_routingEdges.push_back(ref);
    return true;
}

bool DbRoutingCluster::SetEdge(dbCursor<DbRoutingEdge>& edge, int index)
{
    const DbRoutingEdge* e = edge.get();
    if (e == nullptr)
        return false;
    return SetEdge(*e, edge.currentRef(), index);
}

bool DbRoutingCluster::SetEdge(const DbRoutingEdge& edge, const dbReference<DbRoutingEdge>& ref, int index)
{
    // Valid slots are 0 to 254, so every index fits the 8 bits that GetClusterPosition reads from
    // m_targetId.
    if (index < 0 || index >= kMaxElements) {
        AssertionFailed("DbRoutingCluster", 120);
        return false;
    }
    if (m_routingEdges.empty())
        m_rect = edge.m_rect;
    else
        Widen(m_rect, edge.m_rect);
    // Slots may be filled in any order: setting index 4 in an empty cluster makes five entries,
    // the first four of them null until they are set.
    if (m_routingEdges.size() < size_t(index) + 1)
        m_routingEdges.resize(size_t(index) + 1);
    m_routingEdges[size_t(index)] = ref;
    return true;
}

bool DbRoutingCluster::AddNode(dbCursor<DbRoutingNode>& node)
{
    if (node.get() == nullptr)
        return false;
    return AddNode(node.currentRef());
}

bool DbRoutingCluster::AddNode(const dbReference<DbRoutingNode>& ref)
{
    if (m_routingNodes.size() >= size_t(kMaxElements)) {
        AssertionFailed("DbRoutingCluster", 136);
        return false;
    }
    m_routingNodes.push_back(ref);
    return true;
}

bool DbRoutingCluster::SetNode(dbCursor<DbRoutingNode>& node, int index)
{
    const DbRoutingNode* n = node.get();
    if (n == nullptr)
        return false;
    return SetNode(*n, node.currentRef(), index);
}

bool DbRoutingCluster::SetNode(const DbRoutingNode& node, const dbReference<DbRoutingNode>& ref, int index)
{
    if (index < 0 || index >= kMaxElements) {
        AssertionFailed("DbRoutingCluster", 144);
        return false;
    }
    const dbRectangle point(node.m_coord.m_x, node.m_coord.m_y, node.m_coord.m_x, node.m_coord.m_y);
    // The point replaces m_rect only when the cluster has neither edges nor nodes; otherwise the
    // extent gathered so far would be lost.
    if (m_routingEdges.empty() && m_routingNodes.empty())
        m_rect = point;
    else
        Widen(m_rect, point);
    if (m_routingNodes.size() < size_t(index) + 1)
        m_routingNodes.resize(size_t(index) + 1);
    m_routingNodes[size_t(index)] = ref;
    return true;
}

int DbRoutingCluster::GetEdgeIndex(const dbReference<DbRoutingEdge>& ref) const
{
    for (size_t i = 0; i < m_routingEdges.size(); ++i)
        if (m_routingEdges[i] == ref)
            return int(i);
    return -1;
}

int DbRoutingCluster::GetNodeIndex(const dbReference<DbRoutingNode>& ref) const
{
    for (size_t i = 0; i < m_routingNodes.size(); ++i)
        if (m_routingNodes[i] == ref)
            return int(i);
    return -1;
}

// ---- DirectedRoutingEdge ---------------------------------------------------------------------

dbReference<DbRoutingNode> DirectedRoutingEdge::GetNode() const
{
    DbRoutingEdge e;
    if (!load(m_edge, e))
        return {};
    // Backward travel runs from B to A, so its start is node B.
    return m_forward ? e.m_nodeA : e.m_nodeB;
}

double DirectedRoutingEdge::GetDirectionAngle(uint32_t length) const
{
    DbRoutingEdge e;
    load(m_edge, e);
    // Forward travel starts at node A, so the direction flag serves directly as the choice of the
    // end to measure from.
    return e.GetDirectionAngle(m_forward != 0, length);
}

double DirectedRoutingEdge::GetBearingTo(int32_t x, int32_t y) const
{
    DbRoutingEdge e;
    load(m_edge, e);
    DbCoord s;
    if (!e.m_guidanceEdges.empty()) {
        DbGuidanceEdge g;
        // The points of an edge run from A to B, so forward travel starts at the first point of
        // the first guidance edge and backward travel at the last point of the last one.
        if (m_forward) {
            if (load(e.m_guidanceEdges.front(), g) && !g.m_coordList.empty())
                s = g.m_coordList.front();
        } else if (load(e.m_guidanceEdges.back(), g)) {
            if (g.m_reverseDirection)
                AssertionFailed("DirectedRoutingEdge", 203);
            if (!g.m_coordList.empty())
                s = g.m_coordList.back();
        }
    }
    const int64_t dx = int64_t(x) - s.m_x, dy = int64_t(y) - s.m_y;
    if (dx == 0 && dy == 0) {
        AssertionFailed("DirectedRoutingEdge", 210);
        return 0.5 * kPi;
    }
    return Bearing(dx, dy);
}

namespace {
// The directed edges at the node ahead (successors) or behind (predecessors) that the turn rules
// of that node connect with this edge; clones and the edge itself are left out.
int Neighbours(const DirectedRoutingEdge& self, bool ahead, VyArrayExtL<DirectedRoutingEdge>& out)
{
    DbRoutingEdge e;
    if (!load(self.m_edge, e))
        return out.GetSize();
    // True for a forward edge looking ahead and for a backward edge looking behind, since both
    // reach node B; the other two cases reach node A.
    const bool atB = (self.m_forward != 0) == ahead;
    const dbReference<DbRoutingNode> nodeRef = atB ? e.m_nodeB : e.m_nodeA;
    DbRoutingNode node;
    if (!load(nodeRef, node))
        return out.GetSize();
    for (const auto& k : node.m_meetingEdges) {
        if (k == self.m_edge)
            continue;
        DbRoutingEdge ke;
        if (!load(k, ke) || ke.IsClone())
            continue;
        // The turn rules are directional, so the roles swap: a successor is entered from this
        // edge, while a predecessor is left into it.
        const bool allowed = ahead ? node.IsConnectionAllowedByEdges(nodeRef, self.m_edge, k)
                                   : node.IsConnectionAllowedByEdges(nodeRef, k, self.m_edge);
        if (allowed)
            out.Add(DirectedRoutingEdge(k, (ahead ? ke.m_nodeA : ke.m_nodeB) == nodeRef ? 1 : 0));
    }
    // The size counts entries that were in the array before the call, as the neighbours are
    // appended.
    return out.GetSize();
}
} // namespace

int DirectedRoutingEdge::GetSuccessors(VyArrayExtL<DirectedRoutingEdge>& out) const
{
    return Neighbours(*this, true, out);
}

int DirectedRoutingEdge::GetPredecessors(VyArrayExtL<DirectedRoutingEdge>& out) const
{
    return Neighbours(*this, false, out);
}

// ---- DbRoutingNode, with facts the caller holds ---------------------------------------------

bool DbRoutingNode::OrderMeetingEdgesByCluster(const std::vector<bool>& ownCluster)
{
    if (m_cluster.isNull())
        AssertionFailed("DbRoutingNode", 211);
    const size_t n = m_meetingEdges.size();
    // order[new position] = old position
    std::vector<size_t> order(n);
    // Own edges fill the order from the front, the others from the back, which reverses them.
    // Membership {no, yes, no, yes} gives {1, 3, 2, 0}. A second call would reverse two or more
    // foreign edges once more.
    size_t front = 0, back = n;
    for (size_t k = 0; k < n; ++k) {
        if (k < ownCluster.size() && ownCluster[k])
            order[front++] = k;
        else
            order[--back] = k;
    }
    bool moved = false;
    for (size_t k = 0; k < n && !moved; ++k)
        moved = order[k] != k;
    if (!moved)
        return false;
    dbArray<dbReference<DbRoutingEdge>> edges(n);
    // Built as a new list, because writing into m_meetingEdges directly would overwrite references
    // that are still to be moved.
    for (size_t k = 0; k < n; ++k)
        edges[k] = m_meetingEdges[order[k]];
    m_meetingEdges = edges;

    // The matrices are indexed like the edges: move their rows and bits along.
    if (m_simpleConnectionMatrix.size() == n && n > 0) {
        // Bits of indices beyond the edges (set at creation) stay where they are.
        const uint32_t edgeBits = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
        dbArray<int32_t> words(n, 0);
        for (size_t j = 0; j < n; ++j) {
            // Word and bit both move: new word j comes from old word order[j], and its new bit i
            // from old bit order[i]. With the order {1, 3, 2, 0}, new bit 0 of each word is the
            // old bit 1.
            const uint32_t old = uint32_t(m_simpleConnectionMatrix[order[j]]);
            uint32_t w = old & ~edgeBits;
            for (size_t i = 0; i < n; ++i)
                if (BitSet(int32_t(old), int(order[i])))
                    w |= 1u << (i % 32u);
            words[j] = int32_t(w);
        }
        m_simpleConnectionMatrix = words;
    }
    if (m_penaltyConnectionMatrix.size() == n && n > 0) {
        dbArray<dbArray<DbConnectionPenalty>> rows(n);
        for (size_t r = 0; r < n; ++r) {
            // Rows and columns are permuted in the same way as words and bits above, so a penalty
            // stays with its pair of edges.
            const dbArray<DbConnectionPenalty>& old = m_penaltyConnectionMatrix[order[r]];
            rows[r].resize(old.size());
            for (size_t c = 0; c < old.size(); ++c)
                rows[r][c] = c < n ? old[order[c]] : old[c];
        }
        m_penaltyConnectionMatrix = rows;
    }
    return true;
}

void DbRoutingNode::SetManoeuvres(const std::vector<std::pair<oid_t, uint8_t>>& codes,
                                  const std::vector<std::pair<oid_t, oid_t>>& clusters)
{
    ProDatabase* db = GetDatabase();
    if (db == nullptr || !db->isOpen())
        throw dbException(dbException::NotOpened, std::string("no database bound for ") + DbTableName());
    if (db->isReadOnly())
        throw dbException(dbException::ReadOnly, std::string("write access to read-only ") + DbTableName());
    if (codes.empty() && clusters.empty())
        return;
    // One UPDATE walks the rows from the first listed node to the last and rewrites each listed
    // one once, with its code and its cluster as far as they are listed (the values come from
    // the bound columns: -1 for a node not listed in one of them).
    oid_t low = !codes.empty() ? codes.front().first : clusters.front().first, high = low;
    for (const auto& c : codes) {
        low = std::min(low, c.first);
        high = std::max(high, c.first);
    }
    for (const auto& c : clusters) {
        low = std::min(low, c.first);
        high = std::max(high, c.first);
    }
    // Both columns cover the same range with the same first id, so slot k means the same node in
    // each and can be compared directly below.
    ClusterColumn codeColumn, clusterColumn;
    for (ClusterColumn* column : {&codeColumn, &clusterColumn}) {
        column->first = low;
        column->values.assign(size_t(high - low) + 1, -1);
    }
    for (const auto& [node, code] : codes)
        codeColumn.values[node - low] = sqlite3_int64(code);
    for (const auto& [node, cluster] : clusters)
        clusterColumn.values[node - low] = sqlite3_int64(cluster);

    sqlite3* handle = db->Handle();
    RegisterClusterOf(handle);
    // A node not listed keeps its value (the three-argument form answers the stored one); a
    // stored cluster is NULL or a reference, never 0, so nullif leaves it as it is.
    std::string sql = "UPDATE \"";
    sql += DbTableName();
    sql += "\" SET ";
    // A list that is empty leaves its column out of the SET part altogether. At least one list has
    // entries here, so the SET part is never empty.
    if (!codes.empty())
        sql += std::string("\"m_manoeuvre\" = ") + kClusterOf + "(rowid, ?1, \"m_manoeuvre\")";
    if (!clusters.empty()) {
        sql += codes.empty() ? "" : ", ";
        sql += std::string("\"m_cluster\" = nullif(") + kClusterOf + "(rowid, ?2, \"m_cluster\"), 0)";
    }
    sql += " WHERE rowid BETWEEN ?3 AND ?4";
    // When every reference of the range is listed (the usual case: a run decides every node),
    // no row needs the test for an unlisted record.
    bool allListed = true;
    // A node counts as listed when either column has a value for it; a single slot with -1 in both
    // makes the filter necessary.
    for (size_t k = 0; k < codeColumn.values.size() && allListed; ++k)
        allListed = codeColumn.values[k] >= 0 || clusterColumn.values[k] >= 0;
    if (!allListed)
        sql += std::string(" AND (") + kClusterOf + "(rowid, ?1) >= 0 OR " + kClusterOf + "(rowid, ?2) >= 0)";
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql.c_str(), -1, &raw, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    if (rc != SQLITE_OK)
        throw dbException(dbException::SqlError, std::string("prepare of the manoeuvre update of ") + DbTableName(), rc);
    // Bound even when the text does not mention ?1 or ?2. The parameters are numbered and ?4 is
    // always present, so all four positions exist.
    sqlite3_bind_pointer(raw, 1, &codeColumn, kClusterColumnType, nullptr);
    sqlite3_bind_pointer(raw, 2, &clusterColumn, kClusterColumnType, nullptr);
    sqlite3_bind_int64(raw, 3, sqlite3_int64(low));
    sqlite3_bind_int64(raw, 4, sqlite3_int64(high));
    // Runs the whole UPDATE in one step. The columns were declared before the statement, so they
    // are still alive when it is finalized.
    rc = sqlite3_step(raw);
    if (rc != SQLITE_DONE)
        throw dbException(dbException::SqlError, std::string("manoeuvre update of ") + DbTableName(), rc);
}

// Cluster database throughput: bulk insert of POIs, selection by export zone and by rectangle;
// then loads by id of records with arrays (each loaded four times, as the routing import does),
// with and without records kept by the connection, and a repeated lookup query; then scans and
// loads of routing edges, whole and by a set of three fields.
//
//     bench_database [count] [folder]     (default 1000000 POIs in the temporary folder)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DatabaseInterface/Schemas.h"

namespace {
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU seconds of the process since the previous report (the figure a loaded machine disturbs least).
double CpuSincePrevious()
{
    // Starts at 0, so the first report covers the CPU time since the process began. The time is
    // summed over all threads and can exceed the elapsed seconds.
    static std::clock_t previous = 0;
    const std::clock_t now = std::clock();
    const double s = double(now - previous) / CLOCKS_PER_SEC;
    previous = now;
    return s;
}

// Each call also moves the start of the next CPU figure, so untimed work between two reports
// counts towards the CPU column of the later one, though not towards its seconds.
void Report(const char* what, size_t records, double seconds)
{
    std::printf("%-44s %10zu records %8.3f s %12.0f records/s %8.3f s CPU\n", what, records, seconds, records / seconds,
                CpuSincePrevious());
}
// Guidance edges of 8 shape points and 2 line features (JSON arrays), nodes of 4 meeting
// edges (packed) and a 4 x 1 penalty matrix (JSON): written, then each loaded four times.
void RepeatedLoads(const std::string& file, size_t count, size_t keptBytes)
{
    ProDatabase db(ClusterSchema());
    dbOpenParameters p;
    p.databaseName = file;
    p.fileOpenFlags = dbOpenParameters::dbTruncate;
    p.recordCacheBytes = keptBytes;
    // The result cache is on only together with the record cache, so a keptBytes of 0 measures
    // loads with neither.
    p.resultCacheBytes = keptBytes > 0 ? size_t(4) << 20 : 0;
    if (!db.open(p))
        return;
    db.BindRecordClasses();
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) {
        DbGuidanceEdge e;
        for (int k = 0; k < 8; ++k) {
            DbCoord c;
            c.m_x = int32_t(i * 100 + size_t(k));
            c.m_y = -int32_t(i * 100 + size_t(k));
            e.m_coordList.push_back(c);
        }
        for (int k = 0; k < 2; ++k) {
            DbLineFeatureRef r;
            r.m_combinedID = int64_t(i) * 1000003 + k;
            e.m_lineFeatureList.push_back(r);
        }
        insert(e);
        DbRoutingNode n;
        // Node 0 refers to edges 1 to 4, node 1 to edges 5 to 8. Only the ids are stored; this
        // function inserts no routing edges.
        for (int k = 0; k < 4; ++k)
            n.m_meetingEdges.push_back(dbReference<DbRoutingEdge>(oid_t(i * 4 + size_t(k) + 1)));
        n.m_penaltyConnectionMatrix.resize(4);
        for (auto& row : n.m_penaltyConnectionMatrix)
            row.resize(1);
        n.m_sourceId = int64_t(i);
        insert(n);
    }
    db.commit();
    char what[96];
    std::snprintf(what, sizeof what, "insert edge + node (kept %zu MB)", keptBytes >> 20);
    // Each pass of the loop inserted two records, one edge and one node.
    Report(what, 2 * count, Seconds(t0));

    t0 = std::chrono::steady_clock::now();
    // The sum uses fields of each loaded record and is printed at the end, so runs with and
    // without kept records can be compared: the same count must give the same checksum.
    int64_t sum = 0;
    // Neighbouring records in turn, four times each within a short window.
    for (size_t i = 0; i < count; i += 64)
        for (int round = 0; round < 4; ++round)
            for (size_t j = i; j < std::min(count, i + 64); ++j) {
                // New objects for every load, so no field is left over from the round before.
                DbGuidanceEdge e;
                DbRoutingNode n;
                // Relies on ids that run from 1 in insertion order in the emptied file. A load
                // that fails adds nothing and so shows up as a smaller checksum. Calling back()
                // needs a non-empty list; two features were inserted for each edge.
                if (load(dbReference<DbGuidanceEdge>(oid_t(j + 1)), e))
                    sum += e.m_coordList.size() + size_t(e.m_lineFeatureList.back().m_combinedID & 1);
                if (load(dbReference<DbRoutingNode>(oid_t(j + 1)), n))
                    sum += n.m_meetingEdges.size() + size_t(n.m_sourceId & 1);
            }
    std::snprintf(what, sizeof what, "load edge + node 4 times (kept %zu MB)", keptBytes >> 20);
    // Two kinds of record, four rounds each: 8 loads for each index. With a count of 130 the
    // windows start at 0, 64 and 128, and the last holds two indexes.
    Report(what, 8 * count, Seconds(t0));

    t0 = std::chrono::steady_clock::now();
    size_t found = 0;
    for (size_t i = 0; i < 200000; ++i) {
        // 7919 and 1000 share no factor, so the keys 0, 919, 838 and so on go through all 1000
        // values before one repeats, and each is asked for 200 times. From 1000 nodes on, every
        // key belongs to one node.
        const dbQuery q("m_sourceId=", int64_t((i * 7919) % 1000));
        found += db.SelectIds(DbRoutingNode::DbTable(), &q).size() + db.CountRecords(DbRoutingNode::DbTable(), &q);
    }
    // One record in this figure stands for a pair of calls, SelectIds and CountRecords, with the
    // same query.
    Report("select + count by source id, table unchanged", 200000, Seconds(t0));
    std::printf("(checksum %lld, %zu)\n", static_cast<long long>(sum), found);
    db.close();
    std::filesystem::remove(file);
}

// Routing edges (33 columns, guidance edges packed, house numbers as JSON): written, scanned
// whole and by three fields, loaded by id whole and by three fields.
void EdgeScans(const std::string& file, size_t count)
{
    ProDatabase db(ClusterSchema());
    dbOpenParameters p;
    p.databaseName = file;
    p.fileOpenFlags = dbOpenParameters::dbTruncate;
    if (!db.open(p))
        return;
    db.BindRecordClasses();
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) {
        DbRoutingEdge e;
        // The edges form a chain: edge 0 joins nodes 1 and 2, edge 1 nodes 2 and 3. The nodes are
        // referred to by id only and are not inserted here.
        e.m_nodeA = dbReference<DbRoutingNode>(oid_t(i + 1));
        e.m_nodeB = dbReference<DbRoutingNode>(oid_t(i + 2));
        e.m_length = int32_t(i % 5000);
        e.m_rect = dbRectangle(int32_t(i), int32_t(i), int32_t(i) + 100, int32_t(i) + 100);
        for (int k = 0; k < 3; ++k)
            e.m_guidanceEdges.push_back(dbReference<DbGuidanceEdge>(oid_t(3 * i + size_t(k) + 1)));
        // Gives 0, 1 or 2 house numbers in turn, so empty lists are measured too.
        e.m_houseNumbers.resize(i % 3);
        e.m_isoCountryCode = "DEU";
        e.m_exportZone = int32_t(i % 4);
        insert(e);
    }
    db.commit();
    Report("insert DbRoutingEdge", count, Seconds(t0));

    int64_t sum = 0;
    t0 = std::chrono::steady_clock::now();
    {
        // The block ends this stream before the time is reported and the next one starts.
        dbStream<DbRoutingEdge> s;
        while (const DbRoutingEdge* e = s.next())
            sum += e->m_nodeA.getOid() + e->m_length;
    }
    Report("stream DbRoutingEdge, whole records", count, Seconds(t0));
    // Names the fields that the two reduced passes ask for. Code that uses such a record may read
    // only these; the sums below need m_nodeA and m_length.
    static const dbFieldSet<DbRoutingEdge> kEnds{"m_nodeA", "m_nodeB", "m_length"};
    t0 = std::chrono::steady_clock::now();
    {
        dbStream<DbRoutingEdge> s(kEnds);
        while (const DbRoutingEdge* e = s.next())
            sum += e->m_nodeA.getOid() + e->m_length;
    }
    Report("stream DbRoutingEdge, 3 fields", count, Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) {
        DbRoutingEdge e;
        // Scatters the ids: with 300000 edges the order is 1, 7920, 15839 and so on. As 7919 is
        // prime, each edge is loaded exactly once unless the count is a multiple of 7919.
        if (load(dbReference<DbRoutingEdge>(oid_t((i * 7919) % count + 1)), e))
            sum += e.m_length;
    }
    Report("load DbRoutingEdge by id, whole records", count, Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) {
        DbRoutingEdge e;
        // Uses the same order of ids as the loop before, so the two times differ by the fields
        // read, not by the pattern of access.
        if (load(dbReference<DbRoutingEdge>(oid_t((i * 7919) % count + 1)), e, kEnds))
            sum += e.m_length;
    }
    Report("load DbRoutingEdge by id, 3 fields", count, Seconds(t0));
    std::printf("(checksum %lld)\n", static_cast<long long>(sum));
    db.close();
    std::filesystem::remove(file);
}
} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number gives 0, and the run then has no POIs.
    size_t count = argc > 1 ? size_t(std::strtoull(argv[1], nullptr, 10)) : 1000000;
    std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
    std::string file = folder + "/bench_database.dbs";

    ProDatabase db(ClusterSchema());
    dbOpenParameters p;
    p.databaseName = file;
    p.poolSize = 0xF000;
    p.fileOpenFlags = dbOpenParameters::dbTruncate | dbOpenParameters::dbNoBuffering;
    if (!db.open(p))
        return 1;
    db.BindRecordClasses();

    // POIs on a 1000 x 1000 grid of 100-unit cells, export zones 1 to 4 by quadrant.
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) {
        // x moves on with each POI and y after every 1000. Above a million POIs the positions
        // repeat from the first cell.
        int32_t x = int32_t(i % 1000) * 100, y = int32_t((i / 1000) % 1000) * 100;
        // POI 700 lies at x 70000, y 0 and gets zone 1 + 1 = 2. Zones 3 and 4 need y of at least
        // 50000, so they appear only when the count is above 500000.
        DbPOI poi(uint16_t(i % 40), 1 + (x >= 50000 ? 1 : 0) + (y >= 50000 ? 2 : 0));
        poi.m_officialName = "Station " + std::to_string(i);
        poi.m_streetName = "Hauptstrasse";
        poi.m_houseNumber = std::to_string(i % 200);
        poi.m_cityName = "Ulm";
        poi.m_postalCode = "89073";
        poi.m_telephone = "0731123456";
        poi.m_countryCode = 49;
        poi.m_position.m_x = x;
        poi.m_position.m_y = y;
        if (insert(poi).isNull())
            return 1;
    }
    db.commit();
    Report("insert DbPOI (one transaction, commit)", count, Seconds(t0));

    t0 = std::chrono::steady_clock::now();
    // Built after the bulk insert, so the insert time above does not include the upkeep of this
    // index, which gets a report of its own.
    DbPOI::CreateIndexes();
    db.commit();
    Report("create index m_exportZone", count, Seconds(t0));

    t0 = std::chrono::steady_clock::now();
    size_t read = 0;
    int64_t sum = 0;
    {
        dbCursor<DbPOI> c;
        // A positive result leaves the cursor on the first record, so the loop reads before it
        // calls next(). With a million POIs, zones 1 and 3 are the half with x below 50000.
        if (c.select(dbQuery("m_exportZone in (1,3)")) > 0)
            do {
                sum += c->m_position.m_x;
                ++read;
            } while (c.next());
    }
    Report("select m_exportZone in (1,3), read records", read, Seconds(t0));

    t0 = std::chrono::steady_clock::now();
    read = 0;
    {
        dbCursor<DbPOI> c;
        // Matches 200 columns (x 20000 to 39900) and 400 rows (y 20000 to 59900), which is 80000
        // POIs when the count is a million.
        dbQuery q("m_position.m_x between ", 20000, " and ", 39999);
        q.Add(" and m_position.m_y between ").Bind(20000).Add(" and ").Bind(59999);
        if (c.select(q) > 0)
            do {
                sum += c->m_type;
                ++read;
            } while (c.next());
    }
    Report("select position in rectangle, read records", read, Seconds(t0));

    // POI clusters of 10 x 10 cells, selected through the R-tree.
    size_t clusters = 0;
    for (int32_t cx = 0; cx < 100; ++cx)
        for (int32_t cy = 0; cy < 100; ++cy) {
            DbPOICluster pc(49, uint32_t(cx * 100 + cy), 1);
            // The rectangles end at 999, one unit before the next begins, so neighbours do not
            // overlap and the grid covers 0 to 99999 on both axes.
            pc.m_rect = dbRectangle(cx * 1000, cy * 1000, cx * 1000 + 999, cy * 1000 + 999);
            insert(pc);
            ++clusters;
        }
    DbPOICluster::CreateIndexes();
    db.commit();
    // Starts after the commit, so the inserts and index creation for the clusters are not in the
    // elapsed time.
    t0 = std::chrono::steady_clock::now();
    read = 0;
    for (int i = 0; i < 1000; ++i) {
        dbCursor<DbPOICluster> c;
        // The start stays below 95000, so the window never leaves the grid. For i = 1 it covers x
        // 7919 to 12919 and y 9729 to 14729, which meets 6 x 6 = 36 clusters.
        int32_t x = (i * 7919) % 95000, y = (i * 104729) % 95000;
        // Adds up the counts that select returns; the records themselves are not read in this
        // loop.
        read += size_t(c.select(dbQuery("m_rect overlaps", dbRectangle(x, y, x + 5000, y + 5000))));
    }
    Report("1000 x select DbPOICluster m_rect overlaps", read, Seconds(t0));
    std::printf("(checksum %lld, %zu clusters)\n", static_cast<long long>(sum), clusters);
    // Must come before the calls below, which create their own databases under the same file name.
    db.close();
    std::filesystem::remove(file);

    // Caps the later parts, so a large count lengthens only the POI part. A count below the cap is
    // used as it is.
    const size_t records = std::min<size_t>(count, 100000);
    RepeatedLoads(file, records, 0);                  // nothing kept
    RepeatedLoads(file, records, size_t(64) << 20); // records and results kept
    EdgeScans(file, std::min<size_t>(count, 300000));
    return 0;
}

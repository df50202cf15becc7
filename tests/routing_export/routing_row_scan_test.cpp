// The routing tables read by sequential scans: what a record read from the scan holds, which ids
// it answers for, and how the tables are cut into parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbLaneInfo.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"
#include "Export/ExportRoutingGuidance/RoutingRecordCache.h"
#include "Export/ExportRoutingGuidance/RoutingRowScan.h"
#include "tests/cluster_records/ClusterTestDb.h"

namespace {

class RoutingRowScanTest : public ClusterDbTestBase {
protected:
    // Scans every part of every table through the test's connection and completes the scan.
    static void ScanAll(RoutingRowScan& rows)
    {
        for (const RoutingRowScan::Part& p : rows.Parts())
            rows.Scan(ProDatabase::Cluster().Handle(), p);
        rows.Complete();
    }
};

// Three edges (the second removed again), one node, two guidance edges and one lane info, each
// field set to a value of its own; the fields the conversion never reads are set as well.
TEST_F(RoutingRowScanTest, RowsReadBackWithTheFieldsTheConversionReads)
{
    DbLaneInfo lanes;
    lanes.m_laneMaskAB = 0x0003;
    lanes.m_laneMaskBA = 0x0001;
    DbLaneConnection lc;
    lc.m_targetNode = dbReference<DbRoutingNode>(1);
    lc.m_successor = dbReference<DbRoutingEdge>(3);
    lc.m_fromLane = 1;
    lc.m_toLane = 2;
    lanes.m_connections.push_back(lc);
    ASSERT_EQ(insert(lanes).getOid(), 1u);

    DbGuidanceEdge g;
    g.m_coordList = {C(1, 2), C(3, 4), C(5, -6)};
    DbLineFeatureRef lf;
    lf.m_combinedID = 123456789;
    g.m_lineFeatureList.push_back(lf);
    g.m_roadClass = 4;
    g.m_drawingCategory = 9;
    g.m_laneCategory = 2;
    g.m_fullyDigitized = false;
    g.m_ramp = true;
    g.m_urban = true;
    DbGuidanceSpeedLimit limit;
    limit.m_limit = 80;
    limit.m_type = 1;
    limit.m_direction = 2;
    limit.m_daymask = 0x7F;
    limit.m_validityPeriods.push_back(DbValidityPeriod(6, 30, 19, 0));
    g.m_speedLimits.push_back(limit);
    g.m_paved = false;
    g.m_laneInfo = dbReference<DbLaneInfo>(1);
    g.m_pluralJunction = true;
    ASSERT_EQ(insert(g).getOid(), 1u);
    DbGuidanceEdge plain;
    plain.m_coordList = {C(-7, 8), C(9, 10)};
    ASSERT_EQ(insert(plain).getOid(), 2u);

    DbRoutingNode n;
    n.m_meetingEdges = {dbReference<DbRoutingEdge>(1), dbReference<DbRoutingEdge>(3)};
    n.m_connectionMatrixType = 1;
    n.m_simpleConnectionMatrix = {5, -1};
    DbConnectionPenalty penalty;
    penalty.m_length = 40;
    n.m_penaltyConnectionMatrix.push_back(dbArray<DbConnectionPenalty>{penalty});
    n.m_virtualNode = true;
    n.m_translatedNodes.push_back(dbReference<DbRoutingNode>(1));
    n.m_manoeuvre = 7;
    n.m_cluster = dbReference<DbRoutingCluster>(4);
    n.m_sourceId = 99;
    n.m_internalLineFeatureList.push_back(55);
    n.m_outside = true;
    n.m_targetId = 0x00ABCDEF;
    n.m_coord = C(10, -20);
    ASSERT_EQ(insert(n).getOid(), 1u);

    DbRoutingEdge e;
    e.m_nodeA = dbReference<DbRoutingNode>(1);
    e.m_nodeB = dbReference<DbRoutingNode>(6);
    e.m_roadName = dbReference<DbRoadName>(77);
    e.m_guidanceEdges = {dbReference<DbGuidanceEdge>(1), dbReference<DbGuidanceEdge>(2)};
    e.m_avgSpeedAtoB = 30;
    e.m_avgSpeedBtoA = 70;
    e.m_length = 250;
    e.m_octantA = 3;
    e.m_octantB = 5;
    e.m_ferry = true;
    e.m_tunnel = true;
    e.m_uTurnPossible = false;
    e.m_throughTraffic = false;
    e.m_layer = 2;
    e.m_rect = dbRectangle(1, 2, 3, 4);
    e.m_cluster = dbReference<DbRoutingCluster>(4);
    e.m_isoCountryCode = "DEU";
    e.m_houseNumbers.push_back(DbHouseNumberRange(true, false, 1, 9));
    e.m_exportZone = 3;
    e.m_pedestrians = false;
    e.m_oppositeLane = dbReference<DbRoutingEdge>(3);
    e.m_seasonRestricted = true;
    e.m_outside = true;
    e.m_targetId = 0x12345678;
    e.m_cloneOf = dbReference<DbRoutingEdge>(3);
    ASSERT_EQ(insert(e).getOid(), 1u);
    ASSERT_EQ(insert(DbRoutingEdge()).getOid(), 2u);
    DbRoutingEdge third;
    third.m_length = -4;
    third.m_motorway = true;
    third.m_tollRoad = true;
    third.m_train = true;
    third.m_timeRestricted = true;
    ASSERT_EQ(insert(third).getOid(), 3u);
    ProDatabase::Cluster().RemoveRecord(DbRoutingEdge::DbTable(), 2);

    RoutingRowScan rows;
    ASSERT_TRUE(rows.Prepare(ProDatabase::Cluster().Handle()));
    DbRoutingEdge edge;
    EXPECT_EQ(rows.Read(1, edge), RoutingRowScan::kAsk); // not scanned yet
    ScanAll(rows);
    EXPECT_EQ(rows.RowsFound(), 6u);

    ASSERT_EQ(rows.Read(1, edge), RoutingRowScan::kFound);
    EXPECT_EQ(edge.m_nodeA.getOid(), 1u);
    EXPECT_EQ(edge.m_nodeB.getOid(), 6u);
    EXPECT_EQ(edge.m_roadName.getOid(), 77u);
    ASSERT_EQ(edge.m_guidanceEdges.size(), 2u);
    EXPECT_EQ(edge.m_guidanceEdges[0].getOid(), 1u);
    EXPECT_EQ(edge.m_guidanceEdges[1].getOid(), 2u);
    EXPECT_EQ(edge.m_avgSpeedAtoB, 30);
    EXPECT_EQ(edge.m_avgSpeedBtoA, 70);
    EXPECT_EQ(edge.m_length, 250);
    EXPECT_EQ(edge.m_octantA, 3);
    EXPECT_EQ(edge.m_octantB, 5);
    EXPECT_TRUE(edge.m_ferry);
    EXPECT_FALSE(edge.m_train);
    EXPECT_FALSE(edge.m_tollRoad);
    EXPECT_TRUE(edge.m_tunnel);
    EXPECT_FALSE(edge.m_uTurnPossible);
    EXPECT_FALSE(edge.m_throughTraffic);
    EXPECT_FALSE(edge.m_motorway);
    EXPECT_EQ(edge.m_cluster.getOid(), 4u);
    ASSERT_EQ(edge.m_houseNumbers.size(), 1u);
    EXPECT_TRUE(edge.m_houseNumbers[0].m_leftSide);
    EXPECT_EQ(edge.m_houseNumbers[0].m_firstNumber, 1);
    EXPECT_EQ(edge.m_houseNumbers[0].m_lastNumber, 9);
    EXPECT_EQ(edge.m_oppositeLane.getOid(), 3u);
    EXPECT_FALSE(edge.m_timeRestricted);
    EXPECT_TRUE(edge.m_seasonRestricted);
    EXPECT_TRUE(edge.m_outside);
    EXPECT_EQ(edge.m_targetId, 0x12345678u);
    EXPECT_EQ(edge.m_cloneOf.getOid(), 3u);
    // Not read by the conversion: left as a new record has them.
    EXPECT_EQ(edge.m_layer, 0);
    EXPECT_EQ(edge.m_rect, dbRectangle());
    EXPECT_EQ(edge.m_isoCountryCode, "");
    EXPECT_EQ(edge.m_exportZone, 0);
    EXPECT_TRUE(edge.m_pedestrians);

    DbRoutingEdge other;
    ASSERT_EQ(rows.Read(3, other), RoutingRowScan::kFound);
    EXPECT_EQ(other.m_length, -4);
    EXPECT_TRUE(other.m_motorway);
    EXPECT_TRUE(other.m_tollRoad);
    EXPECT_TRUE(other.m_train);
    EXPECT_TRUE(other.m_timeRestricted);
    EXPECT_TRUE(other.m_uTurnPossible);
    EXPECT_TRUE(other.m_nodeA.isNull());
    EXPECT_TRUE(other.m_guidanceEdges.empty());
    // Removed, beyond the table, the null id.
    for (oid_t id : {2u, 4u, 0u})
        EXPECT_EQ(rows.Read(id, other), RoutingRowScan::kMissing) << "edge " << id;

    DbRoutingNode node;
    ASSERT_EQ(rows.Read(1, node), RoutingRowScan::kFound);
    ASSERT_EQ(node.m_meetingEdges.size(), 2u);
    EXPECT_EQ(node.m_meetingEdges[0].getOid(), 1u);
    EXPECT_EQ(node.m_meetingEdges[1].getOid(), 3u);
    EXPECT_EQ(node.m_connectionMatrixType, 1);
    EXPECT_EQ(node.m_simpleConnectionMatrix, (dbArray<int32_t>{5, -1}));
    EXPECT_TRUE(node.m_virtualNode);
    EXPECT_EQ(node.m_manoeuvre, 7);
    EXPECT_EQ(node.m_cluster.getOid(), 4u);
    EXPECT_TRUE(node.m_outside);
    EXPECT_EQ(node.m_targetId, 0x00ABCDEFu);
    EXPECT_EQ(node.m_coord.m_x, 10);
    EXPECT_EQ(node.m_coord.m_y, -20);
    EXPECT_TRUE(node.m_penaltyConnectionMatrix.empty());
    EXPECT_TRUE(node.m_translatedNodes.empty());
    EXPECT_EQ(node.m_sourceId, 0);
    EXPECT_TRUE(node.m_internalLineFeatureList.empty());
    EXPECT_EQ(rows.Read(2, node), RoutingRowScan::kMissing);

    DbGuidanceEdge guidance;
    ASSERT_EQ(rows.Read(1, guidance), RoutingRowScan::kFound);
    ASSERT_EQ(guidance.m_coordList.size(), 3u);
    EXPECT_EQ(guidance.m_coordList[2].m_x, 5);
    EXPECT_EQ(guidance.m_coordList[2].m_y, -6);
    EXPECT_EQ(guidance.m_roadClass, 4);
    EXPECT_EQ(guidance.m_drawingCategory, 9);
    EXPECT_EQ(guidance.m_laneCategory, 2);
    EXPECT_FALSE(guidance.m_fullyDigitized);
    EXPECT_TRUE(guidance.m_ramp);
    EXPECT_FALSE(guidance.m_roundabout);
    EXPECT_TRUE(guidance.m_urban);
    ASSERT_EQ(guidance.m_speedLimits.size(), 1u);
    EXPECT_EQ(guidance.m_speedLimits[0].m_limit, 80);
    EXPECT_EQ(guidance.m_speedLimits[0].m_direction, 2);
    EXPECT_EQ(guidance.m_speedLimits[0].m_daymask, 0x7F);
    ASSERT_EQ(guidance.m_speedLimits[0].m_validityPeriods.size(), 1u);
    EXPECT_EQ(guidance.m_speedLimits[0].m_validityPeriods[0].m_startMinute, 30);
    EXPECT_EQ(guidance.m_speedLimits[0].m_validityPeriods[0].m_endHour, 19);
    EXPECT_FALSE(guidance.m_paved);
    EXPECT_EQ(guidance.m_laneInfo.getOid(), 1u);
    EXPECT_TRUE(guidance.m_pluralJunction);
    EXPECT_TRUE(guidance.m_lineFeatureList.empty());
    // A record read before keeps nothing of it: every read field is set again.
    ASSERT_EQ(rows.Read(2, guidance), RoutingRowScan::kFound);
    ASSERT_EQ(guidance.m_coordList.size(), 2u);
    EXPECT_EQ(guidance.m_coordList[0].m_x, -7);
    EXPECT_TRUE(guidance.m_speedLimits.empty());
    EXPECT_FALSE(guidance.m_ramp);
    EXPECT_TRUE(guidance.m_laneInfo.isNull());

    DbLaneInfo lane;
    ASSERT_EQ(rows.Read(1, lane), RoutingRowScan::kFound);
    EXPECT_EQ(lane.m_laneMaskAB, 0x0003);
    EXPECT_EQ(lane.m_laneMaskBA, 0x0001);
    ASSERT_EQ(lane.m_connections.size(), 1u);
    EXPECT_EQ(lane.m_connections[0].m_targetNode.getOid(), 1u);
    EXPECT_EQ(lane.m_connections[0].m_successor.getOid(), 3u);
    EXPECT_EQ(lane.m_connections[0].m_fromLane, 1);
    EXPECT_EQ(lane.m_connections[0].m_toLane, 2);
}

TEST_F(RoutingRowScanTest, TooManyRowsAreNotScanned)
{
    for (int i = 0; i < 3; ++i)
        insert(DbRoutingEdge());
    insert(DbRoutingNode());
    RoutingRowScan rows;
    // Four rows in all.
    EXPECT_FALSE(rows.Prepare(ProDatabase::Cluster().Handle(), 3));
    EXPECT_TRUE(rows.Parts().empty());
    rows.Complete();
    DbRoutingEdge e;
    EXPECT_EQ(rows.Read(1, e), RoutingRowScan::kAsk);
    EXPECT_TRUE(rows.Prepare(ProDatabase::Cluster().Handle(), 4));
}

struct PartsCase {
    const char* name;
    uint32_t edges, lanes; // rows inserted
    std::vector<RoutingRowScan::Part> parts;
};

TEST_F(RoutingRowScanTest, PartsCoverEveryIdInRunsOfAtMostAPartsRows)
{
    static_assert(RoutingRowScan::kPartRows == 4096, "the cases below count on parts of 4096 ids");
    const PartsCase cases[] = {
        {"empty tables", 0, 0, {}},
        {"a few edges", 5, 0, {{RoutingRowScan::kEdges, 1, 5}}},
        {"one full part of lanes", 0, 4096, {{RoutingRowScan::kEdges, 1, 5}, {RoutingRowScan::kLanes, 1, 4096}}},
        {"one lane more",
         0,
         1,
         {{RoutingRowScan::kEdges, 1, 5}, {RoutingRowScan::kLanes, 1, 4096}, {RoutingRowScan::kLanes, 4097, 4097}}},
    };
    // The cases add rows to the same tables one after the other.
    uint32_t lanes = 0;
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < c.edges; ++i)
            insert(DbRoutingEdge());
        for (uint32_t i = 0; i < c.lanes; ++i) {
            DbLaneInfo l;
            ++lanes;
            l.m_laneMaskAB = uint16_t(lanes);
            insert(l);
        }
        RoutingRowScan rows;
        ASSERT_TRUE(rows.Prepare(ProDatabase::Cluster().Handle()));
        const std::vector<RoutingRowScan::Part> parts = rows.Parts();
        ASSERT_EQ(parts.size(), c.parts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].table, c.parts[i].table) << "part " << i;
            EXPECT_EQ(parts[i].first, c.parts[i].first) << "part " << i;
            EXPECT_EQ(parts[i].last, c.parts[i].last) << "part " << i;
        }
    }
    // The lane on either side of the parts' border reads back, the parts scanned one by one and
    // by one scanner that keeps its statement from part to part.
    for (bool oneScanner : {false, true}) {
        SCOPED_TRACE(oneScanner ? "one scanner" : "part by part");
        RoutingRowScan rows;
        ASSERT_TRUE(rows.Prepare(ProDatabase::Cluster().Handle()));
        if (oneScanner) {
            RoutingRowScan::Scanner scanner(rows, ProDatabase::Cluster().Handle());
            for (const RoutingRowScan::Part& p : rows.Parts())
                scanner.Scan(p);
            rows.Complete();
        } else {
            ScanAll(rows);
        }
        DbLaneInfo l;
        for (oid_t id : {4096u, 4097u}) {
            ASSERT_EQ(rows.Read(id, l), RoutingRowScan::kFound) << id;
            EXPECT_EQ(l.m_laneMaskAB, uint16_t(id));
        }
        EXPECT_EQ(rows.Read(4098, l), RoutingRowScan::kMissing);
        EXPECT_EQ(rows.RowsFound(), 4102u); // 5 edges and 4097 lanes
    }
}

// The rows of a part are kept in blocks of 32 KB set aside before the scan: a guidance edge of
// 40,000 points (320,000 bytes of coordinates) gets a block of its own, the row after it a new
// block. Every row reads back whole, before and after it.
TEST_F(RoutingRowScanTest, RowsLargerThanTheirPartsRoomReadBack)
{
    const std::vector<uint32_t> points = {2, 40000, 3};
    for (uint32_t n : points) {
        DbGuidanceEdge g;
        for (uint32_t i = 0; i < n; ++i)
            g.m_coordList.push_back(C(int32_t(i), -int32_t(n)));
        insert(g);
    }
    RoutingRowScan rows;
    ASSERT_TRUE(rows.Prepare(ProDatabase::Cluster().Handle()));
    ScanAll(rows);
    for (oid_t id = 1; id <= points.size(); ++id) {
        SCOPED_TRACE(id);
        DbGuidanceEdge g;
        ASSERT_EQ(rows.Read(id, g), RoutingRowScan::kFound);
        const uint32_t n = points[id - 1];
        ASSERT_EQ(g.m_coordList.size(), n);
        EXPECT_EQ(g.m_coordList[0].m_x, 0);
        EXPECT_EQ(g.m_coordList[n - 1].m_x, int32_t(n - 1));
        EXPECT_EQ(g.m_coordList[n - 1].m_y, -int32_t(n));
    }
    EXPECT_GT(rows.KeptBytes(), 320000u); // the large row's own block
}

// A cache cleared between clusters reads into the records it made before: each record read
// afterwards holds its own fields only, from the scan and from loads alike, and a pointer handed
// out stays valid while the cache grows.
TEST_F(RoutingRowScanTest, RecordCacheClearedReadsEachRecordAsNew)
{
    DbRoutingEdge wide;
    wide.m_guidanceEdges = {dbReference<DbGuidanceEdge>(1), dbReference<DbGuidanceEdge>(2),
                            dbReference<DbGuidanceEdge>(3)};
    wide.m_houseNumbers.push_back(DbHouseNumberRange(true, false, 1, 9));
    wide.m_roadName = dbReference<DbRoadName>(77);
    wide.m_length = 250;
    wide.m_layer = 2;               // not read by the scan, only by a load
    wide.m_isoCountryCode = "DEU"; // likewise
    ASSERT_EQ(insert(wide).getOid(), 1u);
    DbRoutingEdge narrow;
    narrow.m_guidanceEdges = {dbReference<DbGuidanceEdge>(4)};
    narrow.m_length = 12;
    ASSERT_EQ(insert(narrow).getOid(), 2u);
    DbRoutingNode busy;
    busy.m_meetingEdges = {dbReference<DbRoutingEdge>(1), dbReference<DbRoutingEdge>(2)};
    busy.m_simpleConnectionMatrix = {3, 1};
    busy.m_sourceId = 5; // not read by the scan
    ASSERT_EQ(insert(busy).getOid(), 1u);
    DbRoutingNode quiet;
    quiet.m_meetingEdges = {dbReference<DbRoutingEdge>(2)};
    ASSERT_EQ(insert(quiet).getOid(), 2u);

    RoutingRowScan rows;
    ASSERT_TRUE(rows.Prepare(ProDatabase::Cluster().Handle()));
    ScanAll(rows);
    struct Path {
        const char* name;
        const RoutingRowScan* rows;
        int layerOfWide; // what a record of edge 1 holds in the field the scan skips
        const char* countryOfWide;
    };
    const Path paths[] = {{"scanned", &rows, 0, ""}, {"loaded", nullptr, 2, "DEU"}};
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        RoutingRecordCache cache(nullptr, path.rows);
        const DbRoutingEdge* first = cache.Edge(dbReference<DbRoutingEdge>(1));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->m_layer, path.layerOfWide);
        ASSERT_NE(cache.Node(dbReference<DbRoutingNode>(1)), nullptr);
        EXPECT_EQ(cache.Edge(dbReference<DbRoutingEdge>(9)), nullptr);
        // 700 missing ids grow the table; the first record stays where it was, unchanged.
        for (oid_t id = 100; id < 800; ++id)
            EXPECT_EQ(cache.Edge(dbReference<DbRoutingEdge>(id)), nullptr);
        EXPECT_EQ(cache.Edge(dbReference<DbRoutingEdge>(1)), first);
        EXPECT_EQ(first->m_guidanceEdges.size(), 3u);
        EXPECT_EQ(first->m_length, 250);

        cache.Clear();
        const DbRoutingEdge* e = cache.Edge(dbReference<DbRoutingEdge>(2));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->m_guidanceEdges.size(), 1u);
        EXPECT_EQ(e->m_guidanceEdges[0].getOid(), 4u);
        EXPECT_TRUE(e->m_houseNumbers.empty());
        EXPECT_TRUE(e->m_roadName.isNull());
        EXPECT_EQ(e->m_length, 12);
        EXPECT_EQ(e->m_layer, 0);
        EXPECT_EQ(e->m_isoCountryCode, "");
        const DbRoutingNode* n = cache.Node(dbReference<DbRoutingNode>(2));
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(n->m_meetingEdges.size(), 1u);
        EXPECT_EQ(n->m_meetingEdges[0].getOid(), 2u);
        EXPECT_TRUE(n->m_simpleConnectionMatrix.empty());
        EXPECT_EQ(n->m_sourceId, 0);
        EXPECT_EQ(cache.Edge(dbReference<DbRoutingEdge>(9)), nullptr);
        EXPECT_EQ(cache.EdgeOrEmpty(dbReference<DbRoutingEdge>(9)).m_length, 0);
        // Edge 1 again, into the second record made before the clear.
        const DbRoutingEdge* again = cache.Edge(dbReference<DbRoutingEdge>(1));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->m_guidanceEdges.size(), 3u);
        EXPECT_EQ(again->m_roadName.getOid(), 77u);
        EXPECT_EQ(again->m_layer, path.layerOfWide);
        EXPECT_EQ(again->m_isoCountryCode, path.countryOfWide);
    }
    // A record a load wrote (while the scan was not complete) is read from the scan later as new.
    RoutingRowScan later;
    ASSERT_TRUE(later.Prepare(ProDatabase::Cluster().Handle()));
    RoutingRecordCache cache(nullptr, &later);
    const DbRoutingEdge* loaded = cache.Edge(dbReference<DbRoutingEdge>(1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_layer, 2);
    cache.Clear();
    ScanAll(later);
    const DbRoutingEdge* scanned = cache.Edge(dbReference<DbRoutingEdge>(2));
    ASSERT_NE(scanned, nullptr);
    EXPECT_EQ(scanned->m_length, 12);
    EXPECT_EQ(scanned->m_layer, 0);
    EXPECT_EQ(scanned->m_isoCountryCode, "");
}

struct OidCase {
    oid_t id;
    uint32_t value;
    uint32_t kept; // what emplace keeps
};

// First values stay, 0 and the largest id are keys like any other, and a clear forgets all.
TEST(IdMapTest, KeepsTheFirstValueOfEveryId)
{
    const OidCase cases[] = {{7, 1, 1}, {0, 2, 2}, {7, 3, 1}, {0xFFFFFFFFu, 4, 4}, {0, 5, 2}, {519, 6, 6}};
    IdMap<uint32_t> table;
    EXPECT_EQ(table.find(7), nullptr);
    for (const OidCase& c : cases)
        EXPECT_EQ(*table.emplace(c.id, c.value).first, c.kept) << c.id;
    EXPECT_EQ(table.size(), 4u);
    const std::pair<oid_t, uint32_t> found[] = {{7, 1}, {0, 2}, {0xFFFFFFFFu, 4}, {519, 6}};
    for (const auto& [id, value] : found) {
        const uint32_t* v = table.find(id);
        ASSERT_NE(v, nullptr) << id;
        EXPECT_EQ(*v, value) << id;
    }
    EXPECT_EQ(table.find(8), nullptr);
    // 2000 more ids: the table grows and keeps every one.
    for (oid_t id = 1000; id < 3000; ++id)
        table.emplace(id, id * 2);
    EXPECT_EQ(table.size(), 2004u);
    ASSERT_NE(table.find(7), nullptr);
    EXPECT_EQ(*table.find(7), 1u);
    ASSERT_NE(table.find(2999), nullptr);
    EXPECT_EQ(*table.find(2999), 5998u);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    for (oid_t id : {7u, 0u, 2999u})
        EXPECT_EQ(table.find(id), nullptr) << id;
    EXPECT_EQ(*table.emplace(7, 9).first, 9u);
}

// Room comes zeroed whether it is made at once or as first used, from the heap (where a block just
// freed with other bytes in it is handed out again) or from the system (1 MiB on).
TEST(IdMapTest, RoomIsZeroedFromTheHeapAndFromTheSystem)
{
    for (const size_t bytes : {size_t(4096), size_t(200000), size_t(1) << 20, (size_t(5) << 20) + 12})
        for (const bool touched : {false, true}) {
            void* dirty = std::malloc(bytes);
            ASSERT_NE(dirty, nullptr);
            std::memset(dirty, 0xA5, bytes);
            std::free(dirty);
            ZeroedRoom room(bytes, touched);
            const auto* p = static_cast<const unsigned char*>(room.get());
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(std::count(p, p + bytes, 0), static_cast<std::ptrdiff_t>(bytes))
                << bytes << " bytes, touched " << touched;
        }
}

struct PositionCase {
    oid_t cluster, element;
    int edge, node; // expected positions, -1: not listed there
};

// Positions of elements listed in two clusters, twice in one, and of an id far beyond the others.
TEST(RoutingElementIndexTest, PositionsAreThoseOfTheFirstListingInTheAskedCluster)
{
    auto edges = [](std::initializer_list<oid_t> ids) {
        dbArray<dbReference<DbRoutingEdge>> a;
        for (oid_t id : ids)
            a.push_back(dbReference<DbRoutingEdge>(id));
        return a;
    };
    auto nodes = [](std::initializer_list<oid_t> ids) {
        dbArray<dbReference<DbRoutingNode>> a;
        for (oid_t id : ids)
            a.push_back(dbReference<DbRoutingNode>(id));
        return a;
    };
    DbRoutingCluster first(4, 17, 49, false, 0);
    first.m_routingEdges = edges({5, 7, 5, 5000000});
    first.m_routingNodes = nodes({3});
    DbRoutingCluster second(4, 18, 49, false, 0);
    second.m_routingEdges = edges({7, 9});
    second.m_routingNodes = nodes({3, 4, 5000000});
    RoutingElementIndex index;
    index.AddCluster(10, first);
    index.AddCluster(11, second);

    const PositionCase cases[] = {
        {10, 5, 0, -1},  {10, 7, 1, -1}, {11, 7, 0, -1},       {11, 9, 1, -1},       {11, 5, -1, -1},
        {10, 3, -1, 0},  {11, 3, -1, 0}, {11, 4, -1, 1},       {10, 4, -1, -1},      {10, 5000000, 3, -1},
        {11, 5000000, -1, 2}, {12, 5, -1, -1}, {10, 0, -1, -1}, {10, 4999999, -1, -1},
    };
    for (const PositionCase& c : cases) {
        EXPECT_EQ(index.EdgeIndex(c.cluster, c.element), c.edge) << "edge " << c.element << " in " << c.cluster;
        EXPECT_EQ(index.NodeIndex(c.cluster, c.element), c.node) << "node " << c.element << " in " << c.cluster;
    }
    uint32_t key = 0;
    ASSERT_TRUE(index.ClusterKey(11, key));
    EXPECT_EQ(key, (4u << 21) | 18u);
    EXPECT_FALSE(index.ClusterKey(12, key));
}

} // namespace

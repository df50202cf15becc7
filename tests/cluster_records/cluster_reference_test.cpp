// Writing the cluster reference of many routing edges and nodes at once.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "ClusterTestDb.h"
#include "DatabaseInterface/ProDatabase/dbException.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"

namespace {
class ClusterReferenceTest : public ClusterDbTestBase {
protected:
    dbReference<DbRoutingCluster> Cluster(int32_t number) { return insert(DbRoutingCluster(0, number, 49, false, 1)); }
};

TEST_F(ClusterReferenceTest, EdgesGetTheirClusterAndKeepEverythingElse)
{
    const dbReference<DbRoutingCluster> c1 = Cluster(100), c2 = Cluster(101);
    const dbReference<DbRoutingNode> a = insert(DbRoutingNode()), b = insert(DbRoutingNode());
    struct Stored {
        uint8_t layer;
        std::vector<DbCoord> points;
        const char* country;
        dbReference<DbRoutingCluster> before;
    };
    const Stored stored[] = {
        {0, {C(0, 0), C(10, 0)}, "DEU", {}},
        {3, {C(10, 0), C(10, 20)}, "AUT", c2},
        {3, {C(-5, -5), C(0, 0)}, "", {}},
    };
    std::vector<dbReference<DbRoutingEdge>> edges;
    for (const Stored& s : stored) {
        DbRoutingEdge e = Edge({{s.points}}, a, b);
        e.m_layer = s.layer;
        e.m_isoCountryCode = s.country;
        e.m_cluster = s.before;
        e.m_length = 1234;
        edges.push_back(insert(e));
    }
    ASSERT_TRUE(DbRoutingEdge::CreateIndexes());

    // The second edge loses its cluster; reference 99 names no edge.
    DbRoutingEdge::SetClusters({{edges[0].getOid(), c1.getOid()},
                                {edges[1].getOid(), 0},
                                {edges[2].getOid(), c2.getOid()},
                                {99, c1.getOid()}});

    const struct {
        dbReference<DbRoutingCluster> cluster;
        uint8_t layer;
        dbRectangle rect;
        const char* country;
        oid_t firstGuidance;
    } expected[] = {
        {c1, 0, dbRectangle(0, 0, 10, 0), "DEU", 1},
        {{}, 3, dbRectangle(10, 0, 10, 20), "AUT", 2},
        {c2, 3, dbRectangle(-5, -5, 0, 0), "", 3},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        DbRoutingEdge e;
        ASSERT_TRUE(load(edges[i], e));
        EXPECT_EQ(e.m_cluster, expected[i].cluster);
        EXPECT_EQ(e.m_layer, expected[i].layer);
        EXPECT_EQ(e.m_rect, expected[i].rect);
        EXPECT_EQ(e.m_isoCountryCode, expected[i].country);
        ASSERT_EQ(e.m_guidanceEdges.size(), 1u);
        EXPECT_EQ(e.m_guidanceEdges[0].getOid(), expected[i].firstGuidance);
        EXPECT_EQ(e.m_nodeA, a);
        EXPECT_EQ(e.m_nodeB, b);
        EXPECT_EQ(e.m_length, 1234);
    }
    dbCursor<DbRoutingEdge> all;
    EXPECT_EQ(all.select(), 3); // nothing made for reference 99
    // The indexes still answer as before.
    EXPECT_EQ(all.select(dbQuery("m_layer=", 3)), 2);
    dbQuery west;
    west.Add("m_rect overlaps").Bind(dbRectangle(-6, -6, -1, -1));
    ASSERT_EQ(all.select(west), 1);
    EXPECT_EQ(all.currentRef(), edges[2]);
}

TEST_F(ClusterReferenceTest, NodesGetTheirCluster)
{
    const dbReference<DbRoutingCluster> c1 = Cluster(7), c2 = Cluster(8);
    // Node 3 (index 2) is placed already and not listed: the run 1, 2 beside it and node 4 after
    // it must leave it alone; nodes 5 and 6 follow one another with different clusters.
    const dbReference<DbRoutingCluster> before[] = {{}, {}, c1, {}, {}, {}};
    std::vector<dbReference<DbRoutingNode>> nodes;
    for (int i = 0; i < 6; ++i) {
        DbRoutingNode n;
        n.m_coord = C(i * 10, -i);
        n.m_sourceId = 500 + i;
        n.m_meetingEdges.push_back(dbReference<DbRoutingEdge>(oid_t(40 + i)));
        n.m_cluster = before[i];
        nodes.push_back(insert(n));
    }
    ASSERT_EQ(nodes[0].getOid(), 1u);
    ASSERT_EQ(nodes[5].getOid(), 6u);
    DbRoutingNode::SetClusters(
        {{1, c2.getOid()}, {2, c2.getOid()}, {4, c2.getOid()}, {5, c1.getOid()}, {6, c2.getOid()}});
    const dbReference<DbRoutingCluster> expected[] = {c2, c2, c1, c2, c1, c2};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        DbRoutingNode n;
        ASSERT_TRUE(load(nodes[size_t(i)], n));
        EXPECT_EQ(n.m_cluster, expected[i]);
        EXPECT_EQ(n.m_coord.m_x, i * 10);
        EXPECT_EQ(n.m_coord.m_y, -i);
        EXPECT_EQ(n.m_sourceId, 500 + i);
        ASSERT_EQ(n.m_meetingEdges.size(), 1u);
        EXPECT_EQ(n.m_meetingEdges[0].getOid(), oid_t(40 + i));
    }
    // Nothing to write is no write at all.
    DbRoutingNode::SetClusters({});
    DbRoutingNode n;
    ASSERT_TRUE(load(nodes[0], n));
    EXPECT_EQ(n.m_cluster, c2);
}

TEST_F(ClusterReferenceTest, ListInAnyOrderTheLastClusterOfARecordHolds)
{
    const dbReference<DbRoutingCluster> c1 = Cluster(7), c2 = Cluster(8);
    std::vector<dbReference<DbRoutingNode>> nodes;
    for (int i = 0; i < 4; ++i) {
        DbRoutingNode n;
        n.m_sourceId = 700 + i;
        n.m_cluster = c1;
        nodes.push_back(insert(n));
    }
    ASSERT_EQ(nodes[3].getOid(), 4u);
    // Node 3 is listed twice, node 1 after it; node 2 and node 4 are not listed.
    DbRoutingNode::SetClusters({{3, c1.getOid()}, {1, c2.getOid()}, {3, c2.getOid()}});
    // A second write while a scan of another table is under way; it clears node 2.
    dbStream<DbRoutingCluster> clusters;
    ASSERT_NE(clusters.next(), nullptr);
    DbRoutingNode::SetClusters({{2, 0}});
    EXPECT_NE(clusters.next(), nullptr);
    EXPECT_EQ(clusters.next(), nullptr);

    const dbReference<DbRoutingCluster> expected[] = {c2, {}, c2, c1};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        DbRoutingNode n;
        ASSERT_TRUE(load(nodes[size_t(i)], n));
        EXPECT_EQ(n.m_cluster, expected[i]);
        EXPECT_EQ(n.m_sourceId, 700 + i);
    }
}

// A table of clusters by reference writes what the list of its (reference, cluster) pairs writes:
// the listed records get their cluster, the others (slot 0, beyond the table, missing records)
// keep theirs, and every other field stays.
TEST_F(ClusterReferenceTest, ClustersByReferenceWriteWhatTheirPairsWrite)
{
    const oid_t c1 = Cluster(7).getOid(), c2 = Cluster(8).getOid();
    const oid_t before[] = {c1, 0, c1, 0, 0, c2, 0, 0};
    std::vector<dbReference<DbRoutingNode>> nodes;
    std::vector<dbReference<DbRoutingEdge>> edges;
    for (int i = 0; i < 8; ++i) {
        DbRoutingNode n;
        n.m_coord = C(i, 2 * i);
        n.m_sourceId = 900 + i;
        n.m_meetingEdges.push_back(dbReference<DbRoutingEdge>(oid_t(60 + i)));
        nodes.push_back(insert(n));
        DbRoutingEdge e = Edge({{{C(i, 0), C(i, 5)}}}, nodes.front(), nodes.back());
        e.m_length = 300 + i;
        edges.push_back(insert(e));
    }
    ASSERT_EQ(nodes.back().getOid(), 8u);
    ASSERT_EQ(edges.back().getOid(), 8u);
    const auto reset = [&] {
        for (int i = 0; i < 8; ++i) {
            DbRoutingNode n;
            ASSERT_TRUE(load(nodes[size_t(i)], n));
            n.m_cluster = dbReference<DbRoutingCluster>(before[i]);
            update(nodes[size_t(i)], n);
            DbRoutingEdge e;
            ASSERT_TRUE(load(edges[size_t(i)], e));
            e.m_cluster = dbReference<DbRoutingCluster>(before[i]);
            update(edges[size_t(i)], e);
        }
    };
    struct Written {
        std::vector<std::vector<int64_t>> nodes, edges;
        bool operator==(const Written&) const = default;
    };
    const auto written = [&] {
        Written w;
        for (int i = 0; i < 8; ++i) {
            DbRoutingNode n;
            EXPECT_TRUE(load(nodes[size_t(i)], n));
            w.nodes.push_back({n.m_cluster.getOid(), n.m_coord.m_x, n.m_coord.m_y, n.m_sourceId,
                               int64_t(n.m_meetingEdges.size()), n.m_meetingEdges[0].getOid()});
            DbRoutingEdge e;
            EXPECT_TRUE(load(edges[size_t(i)], e));
            w.edges.push_back({e.m_cluster.getOid(), e.m_length, e.m_rect.lowX(), e.m_nodeA.getOid(),
                               e.m_nodeB.getOid(), int64_t(e.m_guidanceEdges.size())});
        }
        return w;
    };
    // Slot 0 of a table is the null reference; slots past the records name none.
    const std::vector<std::vector<oid_t>> tables = {
        {0, c2, c2, c2, c2, c2, c2, c2, c2},    // every record
        {0, c2, 0, c2, c2, 0, c1, c2, 0},       // gaps: 2, 5 and 8 stay
        {0, 0, 0, c1},                          // one record, the table ends before the others
        {0, 0, 0, 0, 0, 0, 0, c1, c2, c1, c2},  // past the last record
        {0, 0, 0},                              // nothing listed: nothing written
        {},
    };
    for (size_t t = 0; t < tables.size(); ++t) {
        SCOPED_TRACE(t);
        const std::vector<oid_t>& table = tables[t];
        reset();
        std::vector<std::pair<oid_t, oid_t>> pairs;
        for (size_t id = 0; id < table.size(); ++id)
            if (table[id] != 0)
                pairs.emplace_back(oid_t(id), table[id]);
        DbRoutingNode::SetClusters(pairs);
        DbRoutingEdge::SetClusters(pairs);
        const Written byPairs = written();
        reset();
        DbRoutingNode::SetClustersByReference(table);
        DbRoutingEdge::SetClustersByReference(table);
        const Written byReference = written();
        EXPECT_EQ(byReference, byPairs);
        for (int i = 0; i < 8; ++i) {
            const size_t id = size_t(i) + 1;
            const oid_t expected = id < table.size() && table[id] != 0 ? table[id] : before[i];
            EXPECT_EQ(byReference.nodes[size_t(i)][0], int64_t(expected)) << "node " << id;
            EXPECT_EQ(byReference.edges[size_t(i)][0], int64_t(expected)) << "edge " << id;
        }
    }
}

// Before any test of this program opens a database, as the console does for a road network.
const bool g_pageCacheReserved = ProDatabase::ReservePageCache();

TEST_F(ClusterReferenceTest, TheWritingConnectionsPagesComeFromTheReservedBlock)
{
    ASSERT_TRUE(g_pageCacheReserved);
    // 2,000 nodes of more than 100 bytes each (their 20 meeting edges alone take 80) fill more
    // than 24 pages of 8 KiB, all held by the open transaction: from the reserved block they
    // count as page-cache slots in use (from the allocator they would not count at all).
    sqlite3_int64 before = 0, highest = 0;
    ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_PAGECACHE_USED, &before, &highest, 0), SQLITE_OK);
    for (int i = 0; i < 2000; ++i) {
        DbRoutingNode n;
        n.m_coord = C(i, i);
        n.m_sourceId = 1000000 + i;
        for (oid_t e = 1; e <= 20; ++e)
            n.m_meetingEdges.push_back(dbReference<DbRoutingEdge>(e));
        insert(n);
    }
    sqlite3_int64 after = 0;
    ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_PAGECACHE_USED, &after, &highest, 0), SQLITE_OK);
    EXPECT_GE(after - before, 20);
}

// A transaction that fills seven eighths of the block and more: its pages stay cached after the
// commit, clean, and would leave the caches of every other connection without a slot. The commit
// gives them back; what was written reads as before. A scan then fills the block with clean pages,
// which GiveBackCachedPages gives back without a commit (as the driver does before each step).
TEST_F(ClusterReferenceTest, ACommitThatLeavesTheReservedBlockNearlyFullGivesItsPagesBack)
{
    ASSERT_TRUE(g_pageCacheReserved);
    ProDatabase::Cluster().commit();
    const auto used = [] {
        sqlite3_int64 now = 0, highest = 0;
        EXPECT_EQ(sqlite3_status64(SQLITE_STATUS_PAGECACHE_USED, &now, &highest, 0), SQLITE_OK);
        return size_t(now);
    };
    const size_t before = used();
    constexpr size_t kBlock = ProDatabase::kReservedPageSlots;
    ASSERT_LT(before, kBlock / 2);
    // Nodes of about 800 bytes (200 meeting edges), ten to a page.
    std::vector<dbReference<DbRoutingNode>> nodes;
    while (used() < kBlock - kBlock / 16 && nodes.size() < 200000) {
        for (int k = 0; k < 500; ++k) {
            DbRoutingNode n;
            n.m_sourceId = int64_t(nodes.size());
            for (oid_t e = 1; e <= 200; ++e)
                n.m_meetingEdges.push_back(dbReference<DbRoutingEdge>(e + oid_t(nodes.size())));
            nodes.push_back(insert(n));
        }
    }
    const size_t full = used();
    ASSERT_GE(full, kBlock - kBlock / 8) << "the transaction did not fill the block";
    ProDatabase::Cluster().commit();
    EXPECT_LT(used(), before + kBlock / 8) << "filled " << full;
    for (const size_t i : {size_t(0), nodes.size() / 2, nodes.size() - 1}) {
        DbRoutingNode n;
        ASSERT_TRUE(load(nodes[i], n)) << i;
        EXPECT_EQ(n.m_sourceId, int64_t(i));
        ASSERT_EQ(n.m_meetingEdges.size(), 200u);
        EXPECT_EQ(n.m_meetingEdges.back().getOid(), oid_t(200 + i));
    }
    // A scan of the whole table by the same connection fills the block again, with clean pages
    // alone; they are given back without a commit.
    size_t read = 0;
    {
        dbCursor<DbRoutingNode> all;
        if (all.select() > 0)
            do
                read += all.get() != nullptr ? 1 : 0;
            while (all.next());
    }
    EXPECT_EQ(read, nodes.size());
    const size_t scanned = used();
    ASSERT_GE(scanned, kBlock - kBlock / 8) << "the scan did not fill the block";
    ProDatabase::Cluster().GiveBackCachedPages();
    EXPECT_LT(used(), before + kBlock / 8) << "filled " << scanned;
}

TEST_F(ClusterReferenceTest, ReadOnlyAndClosedDatabasesRefuse)
{
    const dbReference<DbRoutingNode> node = insert(DbRoutingNode());
    ProDatabase::Cluster().close();
    try {
        DbRoutingNode::SetClusters({{node.getOid(), 1}});
        FAIL() << "no database bound";
    } catch (const dbException& e) {
        EXPECT_EQ(e.getErrCode(), dbException::NotOpened);
    }
    ASSERT_TRUE(ProDatabase::Cluster().open(path, dbReadOnly));
    ProDatabase::Cluster().BindRecordClasses();
    for (int table = 0; table < 2; ++table) {
        SCOPED_TRACE(table);
        try {
            if (table == 0)
                DbRoutingEdge::SetClusters({{1, 1}});
            else
                DbRoutingNode::SetClusters({{node.getOid(), 1}});
            FAIL() << "read-only database written";
        } catch (const dbException& e) {
            EXPECT_EQ(e.getErrCode(), dbException::ReadOnly);
        }
    }
    DbRoutingNode n;
    ASSERT_TRUE(load(node, n));
    EXPECT_TRUE(n.m_cluster.isNull());
}
} // namespace

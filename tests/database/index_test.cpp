/*
 * Checks that indexes are created on the intended fields, refused with a particular assertion
 * where they cannot be, and kept in step with the records. The static CreateIndexes functions and
 * insert take no database, so a ScratchDb has to be open before they are called. Failures are told
 * apart by the source line that AssertionWatch last saw. The R-tree tests go on to change records
 * through a cursor and compare the counts of overlap queries.
 */
#include <gtest/gtest.h>

#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/Schemas.h"
#include "db_test_support.h"

namespace {
// One record class with the function that creates its indexes and the fields that must be indexed
// afterwards. The number of fields is also the number of assertions expected from a repeated run.
struct IndexSet {
    const char* table;
    bool (*create)();
    std::vector<const char*> fields;
};

TEST(CreateIndex, TheSevenIndexSets)
{
    ScratchDb s(ClusterSchema());
    const IndexSet sets[] = {
        {"DbString", &DbString::CreateIndexes, {"m_text"}},
        {"DbRoutingEdge", &DbRoutingEdge::CreateIndexes, {"m_layer", "m_exportZone", "m_rect", "m_hasTMCInfo"}},
        {"DbRoutingCluster",
         &DbRoutingCluster::CreateIndexes,
         {"m_layer", "m_rect", "m_clusterNumber", "m_exportZone"}},
        {"DbGuidanceEdge", &DbGuidanceEdge::CreateIndexes, {"m_roadClass", "m_drawingCategory"}},
        {"DbPOI", &DbPOI::CreateIndexes, {"m_exportZone"}},
        {"DbPOICluster", &DbPOICluster::CreateIndexes, {"m_rect", "m_exportZone"}},
        {"DbMapCluster", &DbMapCluster::CreateIndexes, {"m_rect", "m_exportZone"}},
    };
    for (const IndexSet& set : sets) {
        // Shows that the schema alone does not bring these indexes; otherwise the check after
        // creation would prove nothing about the create function.
        for (const char* f : set.fields)
            EXPECT_FALSE(s.db().HasIndex(set.table, f)) << set.table << "." << f << " exists before";
        AssertionWatch w;
        EXPECT_TRUE(set.create()) << set.table;
        EXPECT_EQ(w.Count(), 0u);
        for (const char* f : set.fields)
            EXPECT_TRUE(s.db().HasIndex(set.table, f)) << set.table << "." << f;
        // A second run finds every index present: one assertion each, false.
        EXPECT_FALSE(set.create());
        // The watch has counted since before the first run, which added nothing, so the total
        // belongs to the second run: 4 for DbRoutingEdge, 1 for DbString.
        EXPECT_EQ(w.Count(), set.fields.size());
        EXPECT_TRUE(AssertionWatch::LastIs("ProDatabase", 102));
    }
}

TEST(CreateIndex, AFailureDoesNotStopTheRestOfTheSet)
{
    ScratchDb s(ClusterSchema());
    // With m_layer indexed beforehand, the set meets one failure. The result is then false with
    // one assertion, yet the other three indexes must exist.
    ASSERT_TRUE(s.db().CreateIndex("DbRoutingEdge", "m_layer"));
    AssertionWatch w;
    EXPECT_FALSE(DbRoutingEdge::CreateIndexes());
    EXPECT_EQ(w.Count(), 1u);
    for (const char* f : {"m_exportZone", "m_rect", "m_hasTMCInfo"})
        EXPECT_TRUE(s.db().HasIndex("DbRoutingEdge", f)) << f;
}

TEST(CreateIndex, TheFiveFailures)
{
    ScratchDb s(GDFSchema());
    struct Case {
        const char* table;
        const char* path;
        // Source line of the check expected to refuse the request: 66 for the table, 78 for the
        // first field of the path, 89 for a component behind a dot, 96 for a field that is found
        // but cannot be indexed. 102 is also the line reported when the same index is created
        // twice.
        int line;
    } cases[] = {
        {"DbNoSuchTable", "m_rect", 66},
        {"DbRoutingEdge", "m_layer", 66}, // a cluster table is not a table of this database
        {"DbLineFeature", "m_noSuchField", 78},
        {"DbLineFeature", "m_generalAttributes.m_noSuchComponent", 89},
        {"DbLineFeature", "m_featureClassCode.m_x", 89},
        {"DbLineFeature", "m_edgeList", 96},
        {"DbLineFeature", "m_generalAttributes.m_speedLimits", 96},
        {"DbLineFeature", "m_combinedLineFeatureId", 102}, // INDEXED in the schema
        {"DbLineFeature", "m_generalAttributes", 102},
    };
    for (const Case& c : cases) {
        AssertionWatch w;
        EXPECT_FALSE(s.db().CreateIndex(c.table, c.path)) << c.table << " " << c.path;
        EXPECT_EQ(w.Count(), 1u);
        EXPECT_TRUE(AssertionWatch::LastIs("ProDatabase", c.line)) << c.path << ": " << LastAssertionText();
    }
    // A path into an embedded structure reaches its component.
    AssertionWatch w;
    EXPECT_TRUE(s.db().CreateIndex("DbLineFeature", "m_generalAttributes.m_functionalRoadClass"));
    EXPECT_TRUE(s.db().CreateIndex("DbLineFeature", "m_generalAttributes.m_passengerCarFlow.m_throughTraffic"));
    EXPECT_TRUE(s.db().CreateIndex("DbLineFeature", "m_rect"));
    EXPECT_EQ(w.Count(), 0u);
    EXPECT_FALSE(s.db().CreateIndex("DbLineFeature", "m_rect"));
    EXPECT_TRUE(AssertionWatch::LastIs("ProDatabase", 102));
}

TEST(CreateIndex, RTreeFilledWithExistingRecordsAndKeptUpToDate)
{
    ScratchDb s(ClusterSchema());
    auto add = [](int32_t lx, int32_t ly, int32_t hx, int32_t hy, int32_t zone) {
        DbMapCluster c;
        c.m_rect = dbRectangle(lx, ly, hx, hy);
        c.m_exportZone = zone;
        return insert(c);
    };
    // This record and the next are stored before the index exists, so creating it has to fill the
    // R-tree from the table. The (5, 5, 6, 6) record comes later and has to be added by the insert
    // itself.
    add(0, 0, 10, 10, 1);
    dbReference<DbMapCluster> moved = add(100, 100, 110, 110, 2);
    ASSERT_TRUE(DbMapCluster::CreateIndexes());
    add(5, 5, 6, 6, 3);
    dbQuery q("m_rect overlaps", dbRectangle(0, 0, 10, 10));
    dbCursor<DbMapCluster> c(dbCursorForUpdate);
    EXPECT_EQ(c.select(q), 2);
    ASSERT_NE(c.at(moved), nullptr);
    c->m_rect = dbRectangle(10, 10, 20, 20); // touches the query rectangle at one corner
    c.update();
    EXPECT_EQ(c.select(q), 3);
    // The cursor must stand on the zone 1 record before remove. The moved record and the zone 3
    // record still overlap afterwards, hence 2.
    ASSERT_EQ(c.select(dbQuery("m_exportZone=", 1)), 1);
    c.remove();
    EXPECT_EQ(c.select(q), 2);
    // A full scan would give the same counts, so the translated SQL is searched for the name of
    // the R-tree.
    EXPECT_NE(s.db().TranslateQuery(DbMapCluster::DbTable(), q).find("\"DbMapCluster.m_rect\""), std::string::npos)
        << "the query does not use the R-tree";
}
TEST(CreateIndex, RTreeFollowsEveryCornerOfAnUpdate)
{
    // In the four cases that move one side, the window lies where the new rectangle alone reaches.
    // With low x moved from 20 to 5, the window (0, 20, 10, 30) is missed by the old rectangle, so
    // a stale index entry would give 0. A rectangle whose low x of 30 exceeds its high x of 20 is
    // empty and overlaps nothing, not even the whole area.
    struct Case {
        const char* what;
        dbRectangle before, after; // (lowX, lowY, highX, highY)
        dbRectangle window;
        int inWindow, inAll; // records overlapping the window, and (0, 0, 100, 100), after the update
    } cases[] = {
        {"rectangle kept", {20, 20, 30, 30}, {20, 20, 30, 30}, {25, 25, 26, 26}, 1, 1},
        {"low x moved", {20, 20, 30, 30}, {5, 20, 30, 30}, {0, 20, 10, 30}, 1, 1},
        {"high x moved", {20, 20, 30, 30}, {20, 20, 45, 30}, {40, 20, 50, 30}, 1, 1},
        {"low y moved", {20, 20, 30, 30}, {20, 5, 30, 30}, {20, 0, 30, 10}, 1, 1},
        {"high y moved", {20, 20, 30, 30}, {20, 20, 30, 45}, {20, 40, 30, 50}, 1, 1},
        {"moved away", {20, 20, 30, 30}, {60, 60, 70, 70}, {20, 20, 30, 30}, 0, 1},
        {"made empty", {20, 20, 30, 30}, {30, 20, 20, 30}, {20, 20, 30, 30}, 0, 0},
        {"empty kept", {30, 20, 20, 30}, {30, 20, 20, 30}, {20, 20, 30, 30}, 0, 0},
        {"empty made valid", {30, 20, 20, 30}, {20, 20, 30, 30}, {25, 25, 26, 26}, 1, 1},
    };
    for (const Case& k : cases) {
        ScratchDb s(ClusterSchema());
        ASSERT_TRUE(DbMapCluster::CreateIndexes());
        DbMapCluster record;
        record.m_rect = k.before;
        record.m_exportZone = 1;
        const dbReference<DbMapCluster> ref = insert(record);
        dbCursor<DbMapCluster> c(dbCursorForUpdate);
        ASSERT_NE(c.at(ref), nullptr) << k.what;
        c->m_rect = k.after;
        // The zone changes in each case, so there is something to write even where the rectangle
        // is kept, and the lookup of zone 2 below shows that the rest of the record arrived too.
        c->m_exportZone = 2;
        c.update();
        EXPECT_EQ(c.select(dbQuery("m_rect overlaps", k.window)), k.inWindow) << k.what;
        EXPECT_EQ(c.select(dbQuery("m_rect overlaps", dbRectangle(0, 0, 100, 100))), k.inAll) << k.what;
        EXPECT_EQ(c.select(dbQuery("m_exportZone=", 2)), 1) << k.what;
    }
}
} // namespace

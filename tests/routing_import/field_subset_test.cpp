// Reads and writes of chosen fields (FieldStream, FieldUpdate) and the point features read once
// for the node steps (PointFeatureUses): only the named fields move, the others keep what the
// record had, and the point features of one combined id are told apart from the others.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeFacts.h"
#include "RoutingTestDb.h"
#include "tests/common/AllRecords.h"

namespace {
// Checks that FieldStream fills and FieldUpdate stores the named fields alone, that both refuse
// unusable field lists or databases when constructed, and that PointFeatureUses finds point
// features by combined id. The edge tests store records whose values differ from the defaults, so
// a field that was wrongly read or written shows up in the comparison. The edges live in the
// cluster database, while the point features come from a GDF database that has to be opened before
// they are loaded.
typedef dbReference<DbRoutingEdge> EdgeRef;
typedef dbReference<DbRoutingNode> NodeRef;

// An edge with every field the tests look at set away from its default.
DbRoutingEdge StoredEdge(oid_t nodeA, oid_t nodeB, int32_t length, const std::string& country)
{
    DbRoutingEdge e;
    e.m_nodeA = NodeRef(nodeA);
    e.m_nodeB = NodeRef(nodeB);
    e.m_avgSpeedAtoB = 50;
    e.m_avgSpeedBtoA = 0;
    e.m_length = length;
    e.m_uTurnPossible = false;
    e.m_rect = dbRectangle(10, 20, 30, 40);
    e.m_isoCountryCode = country;
    // No records stand behind these ids, nor behind the node and cluster ids; the tests compare
    // the ids and do not load them.
    e.m_guidanceEdges = {dbReference<DbGuidanceEdge>(7), dbReference<DbGuidanceEdge>(9)};
    e.m_cluster = dbReference<DbRoutingCluster>(3);
    return e;
}

class FieldSubsetTest : public RoutingDbTest {};

// Named fields come back as stored, the others as in a new record, and the stream steps over the
// gap of a removed record.
TEST_F(FieldSubsetTest, StreamReadsTheNamedFieldsInIdOrder)
{
    const EdgeRef first = insert(StoredEdge(1, 2, 100, "DEU"));
    const EdgeRef gone = insert(StoredEdge(2, 3, 200, "AUT"));
    const EdgeRef third = insert(StoredEdge(3, 1, 300, "AUT"));
    ProDatabase::Cluster().RemoveRecord(DbRoutingEdge::DbTable(), gone.getOid());
    // The table below names ids 1 and 3, so the test first makes sure that ids start at 1 and that
    // the removed record left its id unused.
    ASSERT_EQ(first.getOid(), 1u);
    ASSERT_EQ(third.getOid(), 3u);

    // One field of each kind: reference, rectangle, string and array.
    FieldStream<DbRoutingEdge> s({"m_nodeB", "m_rect", "m_isoCountryCode", "m_guidanceEdges"});
    const struct {
        oid_t id;
        oid_t nodeB;
        const char* country;
    } expected[] = {{1, 2, "DEU"}, {3, 1, "AUT"}};
    for (const auto& x : expected) {
        SCOPED_TRACE(x.id);
        const DbRoutingEdge* e = s.next();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(s.currentId(), x.id);
        EXPECT_EQ(s.currentRef().getOid(), x.id);
        // Named: as stored.
        EXPECT_EQ(e->m_nodeB.getOid(), x.nodeB);
        EXPECT_EQ(e->m_isoCountryCode, x.country);
        EXPECT_EQ(e->m_rect, dbRectangle(10, 20, 30, 40));
        ASSERT_EQ(e->m_guidanceEdges.size(), 2u);
        EXPECT_EQ(e->m_guidanceEdges[1].getOid(), 9u);
        // Not named: the defaults of a new record.
        EXPECT_TRUE(e->m_nodeA.isNull());
        EXPECT_EQ(e->m_avgSpeedAtoB, 0);
        EXPECT_EQ(e->m_length, 0);
        // Stored as false; true is the default, which shows that the field was not read.
        EXPECT_TRUE(e->m_uTurnPossible);
        EXPECT_TRUE(e->m_cluster.isNull());
    }
    EXPECT_EQ(s.next(), nullptr);
    // Asking again past the end is allowed and still gives null; the current id is then 0, which
    // no record has.
    EXPECT_EQ(s.next(), nullptr);
    EXPECT_EQ(s.currentId(), 0u);
}

// An empty field list still visits each record, so it serves to collect ids without reading the
// contents.
TEST_F(FieldSubsetTest, NoFieldsGiveTheIdsAlone)
{
    insert(StoredEdge(1, 2, 100, "DEU"));
    insert(StoredEdge(4, 5, 100, "DEU"));
    FieldStream<DbRoutingEdge> s({});
    std::vector<oid_t> ids;
    while (const DbRoutingEdge* e = s.next()) {
        EXPECT_TRUE(e->m_nodeA.isNull());
        ids.push_back(s.currentId());
    }
    EXPECT_EQ(ids, (std::vector<oid_t>{1, 2}));
}

TEST_F(FieldSubsetTest, UpdateWritesTheNamedFieldsAlone)
{
    const EdgeRef e1 = insert(StoredEdge(1, 2, 100, "DEU"));
    const EdgeRef e2 = insert(StoredEdge(2, 3, 200, "AUT"));
    // Differs from the stored edge in the unnamed fields too: node B 9 and length 999 must not
    // reach the record, which keeps 3 and 200.
    DbRoutingEdge changed = StoredEdge(8, 9, 999, "ITA");
    changed.m_guidanceEdges = {dbReference<DbGuidanceEdge>(5)};
    // The stored cluster is 3, so a null found afterwards proves that null was written and not
    // skipped.
    changed.m_cluster = dbReference<DbRoutingCluster>();
    {
        // The scope ends the update before the records are counted and read back.
        FieldUpdate<DbRoutingEdge> u({"m_nodeA", "m_isoCountryCode", "m_guidanceEdges", "m_cluster"});
        u.Write(e2, changed);
        // A missing record: nothing written, no record made.
        u.Write(EdgeRef(77), changed);
    }
    EXPECT_EQ(ProDatabase::Cluster().CountRecords(DbRoutingEdge::DbTable(), nullptr), 2u);

    const DbRoutingEdge a = Load(e1), b = Load(e2);
    // The other record is untouched.
    EXPECT_EQ(a.m_nodeA.getOid(), 1u);
    EXPECT_EQ(a.m_isoCountryCode, "DEU");
    // Named fields as written (the null cluster included) ...
    EXPECT_EQ(b.m_nodeA.getOid(), 8u);
    EXPECT_EQ(b.m_isoCountryCode, "ITA");
    ASSERT_EQ(b.m_guidanceEdges.size(), 1u);
    EXPECT_EQ(b.m_guidanceEdges[0].getOid(), 5u);
    EXPECT_TRUE(b.m_cluster.isNull());
    // ... the others as stored before.
    EXPECT_EQ(b.m_nodeB.getOid(), 3u);
    EXPECT_EQ(b.m_length, 200);
    EXPECT_FALSE(b.m_uTurnPossible);
}

TEST_F(FieldSubsetTest, RefusedUses)
{
    // The rows with QueryError use the edge class of the cluster database, the others the point
    // feature class of the GDF database.
    const struct {
        const char* name;
        int code;
        bool write;
        bool gdfOpen;
        std::vector<const char*> fields;
    } cases[] = {
        {"unknown field, read", dbException::QueryError, false, false, {"m_nodeA", "m_noSuchField"}},
        {"unknown field, write", dbException::QueryError, true, false, {"m_noSuchField"}},
        {"component path is not a field", dbException::QueryError, false, false, {"m_rect.lowX"}},
        {"read of a class without database", dbException::NotOpened, false, false, {"m_combinedPointFeatureId"}},
        {"write to a read-only database", dbException::ReadOnly, true, true, {"m_combinedPointFeatureId"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The GDF database stays open for later rows, so the row that expects it closed has to
        // come before the one that opens it.
        if (c.gdfOpen)
            OpenGdf({1});
        // Stays 0 if the constructor throws nothing, so a use that is accepted fails the
        // comparison below.
        int code = 0;
        try {
            if (c.code == dbException::QueryError && !c.write)
                FieldStream<DbRoutingEdge> s(c.fields);
            else if (c.code == dbException::QueryError)
                FieldUpdate<DbRoutingEdge> u(c.fields);
            else if (c.write)
                FieldUpdate<DbPointFeature> u(c.fields);
            else
                FieldStream<DbPointFeature> s(c.fields);
        } catch (const dbException& e) {
            code = e.getErrCode();
        }
        EXPECT_EQ(code, c.code);
    }
}

// Find gives the first record with a combined id, the number of records sharing it, and the uses
// of that first record which passed the filter.
TEST_F(FieldSubsetTest, PointFeaturesByCombinedId)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    const auto n1 = b.Node(0, 0), n2 = b.Node(100, 0), n3 = b.Node(200, 0);
    const auto p1 = b.Point(4120, {n1}), p2 = b.Point(4120, {n2}), p3 = b.Point(4120, {n3}), p4 = b.Point(4120, {n3});
    // Ids against the record order: p1 and p4 share one, p2's is the smallest.
    b.EditPoint(p1).m_combinedPointFeatureId = 500;
    b.EditPoint(p2).m_combinedPointFeatureId = 20;
    b.EditPoint(p3).m_combinedPointFeatureId = 900;
    b.EditPoint(p4).m_combinedPointFeatureId = 500;
    // Relationships get the ids 1 to 4 in this order; 2 and 3 have the code the filter keeps.
    b.Relationship(2103, {GDFBuilder::Part(p1), GDFBuilder::Part(p2)});
    b.Relationship(9401, {GDFBuilder::Part(p1)});
    b.Relationship(9401, {GDFBuilder::Part(p3), GDFBuilder::Part(p4)});
    b.Relationship(2101, {GDFBuilder::Part(p3)});
    OpenGdf(b, {1});

    PointFeatureUses uses;
    uses.Load([](const DbRelationshipUse& u) { return u.m_relationshipCode == 9401; });
    const struct {
        int64_t id;
        oid_t oid; // 0: none
        int records;
        std::vector<oid_t> relationships; // kept uses, in stored order
    } cases[] = {{20, 2, 1, {}}, {500, 1, 2, {2}}, {900, 3, 1, {3}}, {21, 0, 0, {}}, {0, 0, 0, {}}};
    // For id 500 the records are p1 and p4. The oid is 1, and the kept list is {2}: relationship
    // 3, which names p4, is not in it. Id 20 is found though none of its uses is kept, and 21 lies
    // between two ids in use without matching either.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const PointFeatureUses::Point* p = uses.Find(c.id);
        if (c.oid == 0) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->oid, c.oid);
        EXPECT_EQ(p->records, c.records);
        std::vector<oid_t> kept;
        for (uint32_t k = 0; k < p->useCount; ++k) {
            EXPECT_EQ(uses.Uses(*p)[k].m_relationshipCode, 9401);
            kept.push_back(uses.Uses(*p)[k].m_relationship.getOid());
        }
        EXPECT_EQ(kept, c.relationships);
    }
}
} // namespace

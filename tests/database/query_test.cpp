/*
 * Checks the database's query language by inserting a few known records and comparing the object
 * ids each query finds with the ids expected. Conditions reach dbQuery either as text or as typed
 * values between pieces of text, and Ids() runs them through a cursor for the record class given.
 * insert() and the cursors name no database, so a ScratchDb with the right schema has to exist
 * first in each test. The expected lists are compared in order, so they fix the order of the
 * results as well as which records match.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/Schemas.h"
#include "db_test_support.h"

namespace {
// select() already leaves the cursor on the first record, hence the do-while: calling next() first
// would lose that record. When nothing is found the loop is skipped and the list is empty.
template <class T> std::vector<oid_t> Ids(const dbQuery& q)
{
    dbCursor<T> c;
    std::vector<oid_t> out;
    if (c.select(q) > 0)
        do
            out.push_back(c.currentId());
        while (c.next());
    return out;
}

class ClusterQueries : public ::testing::Test {
protected:
    // The database is opened in the initializer list because the inserts in the body need it.
    ClusterQueries() : s(ClusterSchema())
    {
        // Values repeat on purpose: number 7 is in three layers and zone 3 in two rows, so one
        // condition alone often finds several records.
        struct R {
            uint8_t layer;
            uint32_t number;
            int32_t zone;
        } rows[] = {{0, 7, 1}, {1, 7, 2}, {1, 8, 3}, {200, 7, 4}, {1, 300, 3}};
        for (const R& r : rows) {
            DbRoutingCluster c;
            c.m_layer = r.layer;
            c.m_clusterNumber = int32_t(r.number);
            c.m_exportZone = r.zone;
            // Number 7 gives x 70 to 80 and number 8 gives 80 to 90, so these rectangles share the
            // edge x=80, while number 300 lies far off at 3000 to 3010.
            c.m_rect = dbRectangle(int32_t(r.number) * 10, 0, int32_t(r.number) * 10 + 10, 10);
            // ids[k] is the object id of rows[k]; the tests name records by this index.
            ids.push_back(insert(c).getOid());
        }
    }
    ScratchDb s;
    std::vector<oid_t> ids;
};

TEST_F(ClusterQueries, TypedEqualityAndAnd)
{
    // Layer 1 alone fits rows 1, 2 and 4, number 7 alone rows 0, 1 and 3; only row 1 has both.
    EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("m_layer=", uint8_t(1), " and m_clusterNumber=", int32_t(7))),
              (std::vector<oid_t>{ids[1]}));
    // An int1 field holding 200: found whether the parameter is given unsigned, signed or wide.
    EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("m_layer=", uint8_t(200))), (std::vector<oid_t>{ids[3]}));
    // -56 and 200 are the same eight bits (256 - 56 = 200).
    EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("m_layer=", int8_t(-56))), (std::vector<oid_t>{ids[3]}));
    EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("m_layer=", 200)), (std::vector<oid_t>{ids[3]}));
    EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("m_layer = 200")), (std::vector<oid_t>{ids[3]}));
    EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("m_layer=1 or m_exportZone=1")),
              (std::vector<oid_t>{ids[0], ids[1], ids[2], ids[4]}));
    // "not" covers the first comparison only. Were it to cover the whole "and", row 2 (layer 1,
    // number 8) would be found too.
    EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("not m_layer=1 and m_clusterNumber <> ", 8)),
              (std::vector<oid_t>{ids[0], ids[3]}));
}

TEST_F(ClusterQueries, InListsBetweenAndOrder)
{
    EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("m_exportZone in (3,4)")), (std::vector<oid_t>{ids[2], ids[3], ids[4]}));
    // An empty list is a valid query that matches nothing, not an error.
    EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("m_exportZone in ()")), (std::vector<oid_t>{}));
    // Both ends belong to the range: numbers 8 and 300 are found.
    EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("m_clusterNumber between 8 and 300")),
              (std::vector<oid_t>{ids[2], ids[4]}));
    // The three rows with number 7 tie and stay in ascending id order, even though the sort is
    // descending.
    EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("m_exportZone > 0 order by m_clusterNumber desc")),
              (std::vector<oid_t>{ids[4], ids[2], ids[0], ids[1], ids[3]}));
    EXPECT_EQ(s.db().CountRecords(DbRoutingCluster::DbTable(), nullptr), 5u);
}

TEST_F(ClusterQueries, RectangleOverlapsWithAndWithoutRTree)
{
    // The first pass runs without an index on m_rect and creates it at its end; the second repeats
    // the same expectations with it.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("m_rect overlaps", dbRectangle(75, 5, 79, 6))),
                  (std::vector<oid_t>{ids[0], ids[1], ids[3]}));
        // Touching the corner at (80,10) counts.
        EXPECT_EQ(Ids<DbRoutingCluster>(dbQuery("m_rect overlaps", dbRectangle(80, 10, 81, 11))),
                  (std::vector<oid_t>{ids[0], ids[1], ids[2], ids[3]}));
        // A rectangle shrunk to a point still overlaps: (3000,0) is a corner of row 4.
        EXPECT_EQ(Ids<DbRoutingCluster>(
                      dbQuery("m_layer=", uint8_t(1), " and m_rect overlaps", dbRectangle(3000, 0, 3000, 0))),
                  (std::vector<oid_t>{ids[4]}));
        // The x range spans every record, so only y, starting at 11 above their top of 10, rules
        // them out.
        EXPECT_TRUE(Ids<DbRoutingCluster>(dbQuery("m_rect overlaps", dbRectangle(0, 11, 5000, 20))).empty());
        if (pass == 0) {
            ASSERT_TRUE(s.db().CreateIndex("DbRoutingCluster", "m_rect"));
        }
    }
}

TEST_F(ClusterQueries, ParametersAreNeverPartOfTheSql)
{
    DbCountryCode cc;
    cc.m_iso3 = "DEU";
    insert(cc);
    EXPECT_EQ(Ids<DbCountryCode>(dbQuery("m_iso3=", std::string("DEU"))).size(), 1u);
    // The quote stays part of the value compared. Pasted into the statement, "or 1=1" would match
    // the stored record.
    EXPECT_TRUE(Ids<DbCountryCode>(dbQuery("m_iso3=", std::string("x' or 1=1 --"))).empty());
    EXPECT_EQ(Ids<DbCountryCode>(dbQuery("m_iso3='DEU'")).size(), 1u);
    std::string sql = s.db().TranslateQuery(DbCountryCode::DbTable(), dbQuery("m_iso3=", std::string("DEU")));
    EXPECT_EQ(sql.find("DEU"), std::string::npos) << sql;
}

TEST_F(ClusterQueries, BadQueriesThrow)
{
    // In turn: an unknown field, a missing operand, a dangling "and", an index on a plain number,
    // a rectangle compared with a number, an unclosed string, a stray parenthesis, and an index
    // that no "exists" introduces.
    const char* bad[] = {"m_noSuchField=1", "m_layer=",     "m_layer=1 and", "exists j:(m_layer[j] = 1)",
                         "m_rect = 1",      "m_layer = 'x", "m_layer=1)",    "m_routingEdges[j] = 1"};
    for (const char* q : bad) {
        dbCursor<DbRoutingCluster> c;
        EXPECT_THROW(c.select(dbQuery(q)), dbException) << q;
    }
}

TEST(Queries, ExistsOverArrayElementsAndNullReferences)
{
    ScratchDb s(ClusterSchema());
    DbCountryCode de, fr;
    de.m_id = 49;
    de.m_countryCodeTMC = 0xD;
    de.m_iso3 = "DEU";
    DbLocationTable t1;
    t1.m_locationTableNumberTMC = 1;
    DbLocationTable t58;
    t58.m_locationTableNumberTMC = 58;
    // Table 1 is only in de and table 58 in both, so the searches below can find one record, two
    // or none.
    de.m_locationTableArray = {t1, t58};
    fr.m_id = 33;
    fr.m_countryCodeTMC = 0xF;
    fr.m_locationTableArray = {t58};
    oid_t deId = insert(de).getOid(), frId = insert(fr).getOid();
    EXPECT_EQ(Ids<DbCountryCode>(
                  dbQuery("m_countryCodeTMC = ", uint8_t(0xD),
                          " and exists j:(m_locationTableArray[j].m_locationTableNumberTMC =", uint8_t(1), ")")),
              (std::vector<oid_t>{deId}));
    EXPECT_EQ(
        Ids<DbCountryCode>(dbQuery("exists j:(m_locationTableArray[j].m_locationTableNumberTMC =", uint8_t(58), ")")),
        (std::vector<oid_t>{deId, frId}));
    EXPECT_TRUE(Ids<DbCountryCode>(dbQuery("exists j:(m_locationTableArray[j].m_locationTableNumberTMC = 2)")).empty());
    // A list stored as JSON text (a file written before the compact form) is searched alike.
    ASSERT_EQ(sqlite3_exec(DbCountryCode::GetDatabase()->Handle(),
                           ("UPDATE DbCountryCode SET m_locationTableArray = qvf_json(m_locationTableArray, "
                            "'DbCountryCode', 'm_locationTableArray') WHERE rowid = " +
                            std::to_string(frId))
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Only the row of fr was rewritten, so this one query meets both stored forms.
    EXPECT_EQ(
        Ids<DbCountryCode>(dbQuery("exists j:(m_locationTableArray[j].m_locationTableNumberTMC =", uint8_t(58), ")")),
        (std::vector<oid_t>{deId, frId}));

    // Packed reference arrays.
    DbPOI poi(5, 1);
    // The same record inserted twice gives two ids; p2 is put in no cluster, so searching for it
    // must find nothing.
    dbReference<DbPOI> p1 = insert(poi), p2 = insert(poi);
    DbPOICluster pc(49, 1, 1);
    pc.m_poiList = {p1};
    oid_t pcId = insert(pc).getOid();
    EXPECT_EQ(Ids<DbPOICluster>(dbQuery("exists i:(m_poiList[i] = ", p1, ")")), (std::vector<oid_t>{pcId}));
    EXPECT_TRUE(Ids<DbPOICluster>(dbQuery("exists i:(m_poiList[i] = ", p2, ")")).empty());

    // Null references and a reference followed into its record.
    DbLocationId a, b;
    // With equal country codes, only the reference tells the two records apart.
    a.m_countryCode = b.m_countryCode = 0xD;
    dbReference<DbLocationId> ra = insert(a);
    b.m_negOffLocationId = ra;
    b.m_rect = dbRectangle(1, 2, 3, 4);
    dbReference<DbLocationId> rb = insert(b);
    EXPECT_EQ(Ids<DbLocationId>(dbQuery("m_negOffLocationId = null and m_countryCode = ", uint8_t(0xD))),
              (std::vector<oid_t>{ra.getOid()}));
    EXPECT_EQ(Ids<DbLocationId>(dbQuery("m_negOffLocationId <> null")), (std::vector<oid_t>{rb.getOid()}));
    // A null reference passed as a value acts like the word null in the text; a plain SQL
    // comparison with NULL would match no row.
    EXPECT_EQ(Ids<DbLocationId>(dbQuery("m_negOffLocationId = ", dbReference<DbLocationId>())),
              (std::vector<oid_t>{ra.getOid()}));
    // Tests the record referred to: b is found through a, whose code is 0xD = 13. a holds 13
    // itself, but its own reference is null.
    EXPECT_EQ(Ids<DbLocationId>(dbQuery("m_negOffLocationId.m_countryCode = 13")), (std::vector<oid_t>{rb.getOid()}));
    // Components of embedded structures.
    DbPOI placed(7, 2);
    placed.m_position.m_x = -5;
    placed.m_position.m_y = 9;
    oid_t placedId = insert(placed).getOid();
    EXPECT_EQ(Ids<DbPOI>(dbQuery("m_position.m_x = ", -5, " and m_position.m_y >= 9")), (std::vector<oid_t>{placedId}));
}

TEST(Queries, NestedExistsThroughAReferenceArray)
{
    ScratchDb s(GDFSchema());
    DbSegmentedAttribute bx, other;
    DbSegAttributeField f1, f2;
    f1.m_type = "BX";
    f1.m_valueInt = 3;
    f2.m_type = "12";
    f2.m_valueInt = 9;
    // The matching field comes second here, as does rbx in l1's list, so both "exists" must look
    // past the first element.
    bx.m_fieldList = {f2, f1};
    other.m_fieldList = {f2};
    dbReference<DbSegmentedAttribute> rbx = insert(bx), rother = insert(other);
    DbLineFeature l1, l2;
    l1.m_featureClassCode = 1199;
    l1.m_segAttributeList = {rother, rbx};
    l2.m_featureClassCode = 1199;
    l2.m_segAttributeList = {rother};
    l1.m_generalAttributes.m_net2Class = 0; // a new record has 255
    l2.m_generalAttributes.m_net2Class = 1;
    oid_t id1 = insert(l1).getOid();
    insert(l2);
    // The text stops before the limit, which is passed as a value; "))" then closes both "exists".
    const char* text =
        "m_featureClassCode=1199 and exists i: ( exists j:(m_segAttributeList[i].m_fieldList[j].m_type = 'BX' and "
        "m_segAttributeList[i].m_fieldList[j].m_valueInt <= ";
    // The BX value 3 is within 5 but not within 2, so the next query finds nothing.
    EXPECT_EQ(Ids<DbLineFeature>(dbQuery(text, 5, "))")), (std::vector<oid_t>{id1}));
    EXPECT_TRUE(Ids<DbLineFeature>(dbQuery(text, 2, "))")).empty());
    EXPECT_EQ(Ids<DbLineFeature>(dbQuery("m_generalAttributes.m_net2Class in (0,1)")).size(), 2u);
}
} // namespace

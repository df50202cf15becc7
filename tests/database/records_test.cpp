/*
 * Checks the records of the cluster database against fixed expectations: house number ranges, road
 * names, strings, country codes and POIs. Tests on plain values run through tables of cases. Tests
 * that need references open a ScratchDb on the cluster schema first, because insert names no
 * database, and then put the returned references into further records. AssertionWatch counts the
 * assertions recorded by the code under test, so bad input is judged by the returned value and
 * often by the recorded assertion too.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbPhonemData.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionGeneric.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionHotel.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbHouseNumberRange.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/Schemas.h"
#include "db_test_support.h"

namespace {
DbHouseNumberRange R(bool left, bool mixed, int32_t first, int32_t last)
{
    return DbHouseNumberRange(left, mixed, first, last);
}

TEST(DbHouseNumberRange, Overlaps)
{
    // Parity counts unless a range is mixed: 2-10 and 5-5 meet as intervals, but even and odd
    // numbers never coincide. Ranges may run downwards, and -3 counts as 3, which keeps it odd
    // like 5 and 7.
    struct Case {
        DbHouseNumberRange a, b;
        bool overlaps;
    } cases[] = {
        {R(true, false, 2, 10), R(true, false, 5, 5), false}, // intervals meet, parity differs
        {R(true, false, 2, 10), R(true, true, 5, 5), true},   // mixed: parity does not matter
        {R(true, false, 10, 2), R(true, false, 3, 1), false}, // downwards, parity of 10 and 3 differs
        {R(true, false, 10, 2), R(true, false, 4, 1), true},
        {R(true, false, 1, 9), R(false, false, 1, 9), false},  // other side
        {R(true, false, 1, 9), R(true, false, 11, 19), false}, // no intersection
        {R(true, false, -3, 5), R(true, false, 5, 7), true},   // negative numbers by absolute value
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Overlaps(c.b), c.overlaps)
            << c.a.m_firstNumber << "-" << c.a.m_lastNumber << " / " << c.b.m_firstNumber << "-" << c.b.m_lastNumber;
        // The result must not depend on which range is asked, so the cases need listing in one
        // order only.
        EXPECT_EQ(c.b.Overlaps(c.a), c.overlaps);
    }
}

TEST(DbHouseNumberRange, Merge)
{
    // Unmixed ranges step by 2 and mixed ones by 1, and two ranges join when the gap is at most
    // one step. So 1-9 and 11-19 give 1-19, while 1-9 and 13-19 stay apart because 11 would be
    // missing. For refused merges the 0, 0 is a filler that is not compared.
    struct Case {
        DbHouseNumberRange a, b;
        bool ok;
        int32_t first, last;
    } cases[] = {
        {R(true, false, 1, 9), R(true, false, 11, 19), true, 1, 19},
        {R(true, false, 11, 19), R(true, false, 1, 9), true, 1, 19},
        {R(true, false, 1, 9), R(true, false, 13, 19), false, 0, 0},
        {R(true, false, 9, 1), R(true, false, 11, 19), false, 0, 0}, // opposite directions
        {R(true, false, 9, 9), R(true, false, 19, 11), true, 19, 9}, // single number takes b's direction
        {R(true, false, 9, 1), R(true, false, 19, 11), true, 19, 1},
        {R(true, true, 1, 5), R(true, true, 7, 9), false, 0, 0}, // gap 2 > step 1
        {R(true, true, 1, 5), R(true, true, 6, 9), true, 1, 9},
        {R(true, true, 1, 5), R(true, false, 6, 9), false, 0, 0},   // mixed differs
        {R(true, false, 1, 5), R(true, false, 2, 8), false, 0, 0},  // parity differs
        {R(false, false, 1, 5), R(true, false, 7, 9), false, 0, 0}, // side differs
        {R(true, false, 2, 20), R(true, false, 4, 6), true, 2, 20}, // contained
    };
    for (const Case& c : cases) {
        DbHouseNumberRange out(false, false, -1, -1);
        AssertionWatch w;
        EXPECT_EQ(DbHouseNumberRange::Merge(c.a, c.b, out), c.ok) << c.a.m_firstNumber << "-" << c.a.m_lastNumber;
        // A refused merge is an ordinary answer: it returns false and records no assertion, so
        // callers may simply try pairs.
        EXPECT_EQ(w.Count(), 0u);
        if (c.ok) {
            EXPECT_EQ(out.m_firstNumber, c.first);
            EXPECT_EQ(out.m_lastNumber, c.last);
            // A merge needs equal side and mixed flag, so comparing with a alone covers b as well.
            EXPECT_EQ(out.m_leftSide, c.a.m_leftSide);
            EXPECT_EQ(out.m_mixed, c.a.m_mixed);
        }
    }
}

TEST(DbRoadName, SignPostAttributeEquality)
{
    DbRoadName::SignPostAttribute a, b;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.m_signTextType, 0);
    b.m_isCompassDirection = true;
    EXPECT_FALSE(a == b);
    a.m_isCompassDirection = true;
    // The two attributes must agree in both members again before equality returns, so the type is
    // set on both sides together.
    a.m_signTextType = b.m_signTextType = 3;
    EXPECT_TRUE(a == b);
}

class RoadNames : public ::testing::Test {
protected:
    RoadNames() : s(ClusterSchema())
    {
        // The literal is split after \xDF because a hex escape takes in all hex digits that
        // follow, and the e would become part of it. The order fixes the indexes the tests use:
        // names[0] is the street name, names[1] is B 27, names[2] is Main and names[3] is A 8.
        for (const char* t : {"Hauptstra\xDF"
                              "e",
                              "B 27", "Main", "A 8"}) {
            DbString str;
            str.Set(t, 0, 49);
            names.push_back(insert(str));
        }
    }
    // Must be declared before names: it has to be open before the constructor body inserts the
    // strings, and it is destroyed after the references.
    ScratchDb s;
    std::vector<dbReference<DbString>> names;
};

TEST_F(RoadNames, FindNameIndex)
{
    DbRoadName rn;
    // Main stands in two lists on purpose, at index 1 of the official names and index 0 of the
    // alternate names. The expected answer 0, 1 shows that official names win. Kind 0 is the
    // official list, 1 the alternate list and 2 the route numbers.
    rn.m_officialNames = {names[0], names[2]};
    rn.m_alternateNames = {names[2], names[1]};
    rn.m_routeNumberNames = {names[3]};
    dbReference<DbRoadName> ref = insert(rn);
    struct Case {
        const char* text;
        uint32_t kind, index;
    } cases[] = {{"Hauptstra\xDF"
                  "e",
                  0, 0},
                 {"Main", 0, 1},
                 {"B 27", 1, 1},
                 {"A 8", 2, 0}};
    for (const Case& c : cases) {
        // Start values that no case expects, so an output left unwritten shows up as a mismatch.
        uint32_t kind = 99, index = 99;
        DbRoadName::FindNameIndex(c.text, ref, kind, index);
        EXPECT_EQ(kind, c.kind) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
    }
    AssertionWatch w;
    uint32_t kind = 0, index = 0;
    DbRoadName::FindNameIndex("main", ref, kind, index); // exact bytes only
    // Without a match the kind stays at the last list, 2, and the index is all ones. A caller has
    // to test the index, since the kind alone looks like a route number hit.
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(index, 0xFFFFFFFFu);
    EXPECT_TRUE(AssertionWatch::LastIs("DbRoadName", 126));
}

TEST_F(RoadNames, IsSameNameAndFirstSmallestUnit)
{
    DbSmallestUnit u1, u2;
    u1.m_zip = "70173";
    dbReference<DbSmallestUnit> ru1 = insert(u1), ru2 = insert(u2);
    DbStreet st;
    st.m_smallestUnit = ru2;
    dbReference<DbStreet> rst = insert(st);

    DbRoadName a, b;
    dbReference<DbSmallestUnit> unit;
    // With neither streets nor units there is no first unit, and the result is a null reference,
    // not an error.
    a.GetFirstSmallestUnit(unit);
    EXPECT_TRUE(unit.isNull());
    a.m_smallestUnits = {ru1};
    a.GetFirstSmallestUnit(unit);
    EXPECT_EQ(unit, ru1);
    a.m_streets = {rst};
    a.GetFirstSmallestUnit(unit);
    EXPECT_EQ(unit, ru2) << "the first street's unit comes first";

    // The comparison goes one way: equal counts, and each entry of a found somewhere in b. Here a
    // holds the street name twice and finds it in b, but b also holds B 27, which a lacks, so
    // swapping the two changes the answer.
    a.m_officialNames = {names[0], names[0]};
    b.m_officialNames = {names[0], names[1]};
    // Names alone do not decide. The first unit must agree too, and a reaches ru2 through its
    // street although its own unit list holds ru1.
    b.m_smallestUnits = {ru2};
    EXPECT_TRUE(a.IsSameName(b)) << "same count, every entry of a occurs in b";
    EXPECT_FALSE(b.IsSameName(a));
    b.m_officialNames = {names[0]};
    EXPECT_FALSE(a.IsSameName(b));
    b.m_officialNames = {names[0], names[0]};
    // Official names are equal now, so the sign post is the one thing left that can tell the two
    // apart.
    b.m_signPosts = {names[2]};
    EXPECT_FALSE(a.IsSameName(b));
    b.m_signPosts.clear();
    b.m_exitNumber = names[3];
    b.m_routeNumberTypes = {1};
    EXPECT_TRUE(a.IsSameName(b)) << "exit number and route-number types are not compared";
    // Now b's unit equals the one in a's own list, yet the result is false, because a still takes
    // ru2 from its street.
    b.m_smallestUnits = {ru1};
    EXPECT_FALSE(a.IsSameName(b)) << "different first smallest unit";
}

TEST(DbString, DefaultsSetAndExportSizes)
{
    ScratchDb s(ClusterSchema());
    DbString d;
    EXPECT_EQ(d.m_languageCode, 0xFF);
    EXPECT_EQ(d.m_countryCode, 0);
    EXPECT_TRUE(d.m_phonem.isNull());
    d.m_phonem = insert(DbPhonemData("ha:b"));
    d.Set("A", 3, 49);
    // Set drops the phonem reference, since it belonged to the earlier text. A phonem has to be
    // assigned after Set, not before.
    EXPECT_TRUE(d.m_phonem.isNull());
    EXPECT_EQ(d.m_languageCode, 3);
    // The size is the text length plus 3: 1 + 3 for A and 6 + 3 for Berlin. A list is the plain
    // sum, 4 + 9 = 13, with nothing added for the list itself.
    EXPECT_EQ(d.GetExportSize(), 4u);
    DbString e;
    e.Set("Berlin", 0xFF, 49);
    dbArray<dbReference<DbString>> list{insert(d), insert(e)};
    EXPECT_EQ(DbString::GetExportSize(list), 13u);
    EXPECT_EQ(DbString::GetExportSize(list[1]), 9u);
    ASSERT_TRUE(DbString::CreateIndexes());
    dbCursor<DbString> c;
    ASSERT_EQ(c.select(dbQuery("m_text=", std::string("Berlin"))), 1);
    EXPECT_EQ(c->m_languageCode, 0xFF);
}

TEST(DbClusterConfig, Defaults)
{
    DbClusterConfig c;
    EXPECT_EQ(c.m_supplier, 255);
    EXPECT_EQ(c.m_worldRegion, 0);
    EXPECT_FALSE(c.m_longHaul);
    EXPECT_EQ(c.m_majorContentVersion, 0);
    EXPECT_EQ(c.m_minorContentVersion, 0);
    EXPECT_TRUE(c.m_exportZoneList.empty());
    DbLocationId::JunctionEdge j;
    EXPECT_EQ(j.m_rampNumber, 255);
    EXPECT_EQ(j.m_type, 0);
    EXPECT_TRUE(j.m_routingEdgeReference.isNull());
}

TEST(DbCountryCode, GetIdByISO3Code)
{
    ScratchDb s(ClusterSchema());
    struct Row {
        uint8_t id;
        // The last two rows share the two-letter code XX, which makes the lookup by that code
        // ambiguous further down.
        const char *iso2, *iso3;
    } rows[] = {{49, "DE", "DEU"}, {33, "FR", "FRA"}, {200, "XX", "XXX"}, {201, "XX", "XXY"}};
    for (const Row& r : rows) {
        DbCountryCode c;
        c.m_id = r.id;
        c.m_iso2 = r.iso2;
        c.m_iso3 = r.iso3;
        insert(c);
    }
    AssertionWatch w;
    EXPECT_EQ(DbCountryCode::GetIdByISO3Code(""), 0);
    EXPECT_EQ(DbCountryCode::GetIdByISO3Code("DEU"), 49);
    // A leading dollar sign switches the lookup to the two-letter code; without it the text is
    // taken as a three-letter code.
    EXPECT_EQ(DbCountryCode::GetIdByISO3Code("$FR"), 33);
    EXPECT_EQ(DbCountryCode::GetIdByISO3Code("XXX"), 200);
    EXPECT_EQ(w.Count(), 0u);
    EXPECT_EQ(DbCountryCode::GetIdByISO3Code("DE"), 0) << "alpha-2 without the dollar is looked up as alpha-3";
    EXPECT_TRUE(AssertionWatch::LastIs("DbCountryCode", 70));
    EXPECT_EQ(DbCountryCode::GetIdByISO3Code("$XX"), 200) << "several matches: the first one";
    // One assertion came from the unknown DE and one from the ambiguous $XX, although the latter
    // still returned a usable id.
    EXPECT_EQ(w.Count(), 2u);
    DbCountryCode::GetIdByISO3Code("$");
    EXPECT_EQ(w.Count(), 4u) << "'$' alone and no match";
}

class POIs : public ::testing::Test {
protected:
    POIs() : s(ClusterSchema()) {}
    // Gives a POI located either by a routing edge or by street name and postal code. The edge is
    // inserted on the spot, so the fixture's database must be open.
    DbPOI Sample(bool withEdge)
    {
        DbPOI p(3, 1);
        p.m_officialName = "Aral";
        p.m_houseNumber = "12";
        p.m_telephone = "0711123";
        p.m_cityName = "Ulm";
        if (withEdge)
            p.m_edge = insert(DbRoutingEdge());
        else {
            p.m_streetName = "Hauptweg";
            p.m_postalCode = "89073";
        }
        return p;
    }
    ScratchDb s;
};

TEST_F(POIs, RecordSizes)
{
    DbPOI p = Sample(true);
    // The variant without an edge is 13 larger, which equals the 8 letters of the street name plus
    // the 5 digits of the postal code. The exact sizes depend on the texts in Sample, so changing
    // one of them changes these numbers.
    EXPECT_EQ(p.GetRecordSize(), 23u);
    EXPECT_EQ(Sample(false).GetRecordSize(), 36u);
    p.m_sourceIDPresent = true;
    EXPECT_EQ(p.GetRecordSize(), 27u);
    p.m_sourceIDPresent = false;
    DbPOIExtensionHotel h;
    h.m_descriptions = {DbHotelInfoText(1, "0123456789"), DbHotelInfoText(2, "01234567890123456789")};
    // The two texts hold 30 characters, and the remaining 11 are overhead. Inside a POI record an
    // extension costs 3 more than its own size: 41 becomes 44 here, and the generic one below goes
    // from 8 to 11.
    EXPECT_EQ(h.GetSize(), 41u);
    p.m_hotelExtension = insert(h);
    EXPECT_EQ(p.GetRecordSize(), 23u + 44u);
    DbPOIExtensionGeneric g;
    g.m_data = {1, 2, 3, 4, 5};
    EXPECT_EQ(g.GetSize(), 8u);
    DbPOI q = Sample(true);
    q.m_genericExtension = insert(g);
    EXPECT_EQ(q.GetRecordSize(), 23u + 11u);
    AssertionWatch w;
    q.m_hotelExtension = p.m_hotelExtension;
    q.GetRecordSize();
    EXPECT_EQ(w.Count(), 2u) << "hotel and generic extension together";
    DbPOI v = Sample(false);
    v.m_virtual = true;
    // A virtual POI has a small size of its own: the same sample counted 36 above, so its texts no
    // longer contribute.
    EXPECT_EQ(v.GetRecordSize(), 6u);
}

TEST_F(POIs, TargetOnBoardIdentifier)
{
    std::vector<dbReference<DbPOI>> refs;
    // The first argument runs from 10 down to 6, so insertion order is the reverse of the order by
    // type that the sort at the end has to produce.
    for (int i = 0; i < 5; ++i)
        refs.push_back(insert(DbPOI(uint16_t(10 - i), 1)));
    DbPOICluster cl(49, 2, 1);
    cl.m_poiList = {refs[0], refs[1], refs[2], refs[3], refs[4]};
    dbReference<DbPOICluster> rc = insert(cl);
    // Cluster and POI refer to each other, so one side has to be completed afterwards. The cluster
    // is stored with its list first, then the POI is loaded through an update cursor and pointed
    // back at it. Without update() the stored record would keep its null cluster.
    dbCursor<DbPOI> c(dbCursorForUpdate);
    ASSERT_NE(c.at(refs[3]), nullptr);
    c->m_cluster = rc;
    c.update();
    DbPOI v(1, 1);
    v.m_virtual = true;
    v.m_targetPOI = refs[3];
    uint32_t id = 7;
    v.GetTargetOnBPOIId(id);
    // 515 is 2 * 256 + 3: the 2 matches the cluster's second argument, the 3 is the target's
    // zero-based place in m_poiList.
    EXPECT_EQ(id, 515u);

    AssertionWatch w;
    v.m_targetPOI = refs[4]; // no cluster
    v.GetTargetOnBPOIId(id);
    // Failure resets the id to 0 instead of leaving the earlier 515 in place. A target without a
    // cluster and a null target give the same 0 and differ just in the assertion they record.
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(AssertionWatch::LastIs("DbPOI", 147));
    v.m_targetPOI = dbReference<DbPOI>();
    v.GetTargetOnBPOIId(id);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(AssertionWatch::LastIs("DbPOI", 128));

    std::vector<dbReference<DbPOI>> sorted = refs;
    // The comparator is handed pointers to references, not to records, so it has to fetch the
    // types from the database, which must still be open.
    std::qsort(sorted.data(), sorted.size(), sizeof(dbReference<DbPOI>), DbPOI::CompareByType);
    EXPECT_EQ(sorted.front(), refs[4]);
    EXPECT_EQ(sorted.back(), refs[0]);
}
} // namespace

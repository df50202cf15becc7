/*
 * Checks how export zone numbers turn into names, how lists of zones turn into query conditions,
 * and which zone a map point falls into. The tests of names and condition texts need no database.
 * Those that insert records open a scratch database first, because insert() and the queries take
 * no database argument and rely on the bound record classes. Unknown numbers and empty lists are
 * expected to report an assertion and still give a defined result, so AssertionWatch objects count
 * the reports from the moment they are made.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseShared/ExportZone/DbExportZone.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/Schemas.h"
#include "db_test_support.h"

namespace {
TEST(DbExportZone, BuiltInNames)
{
    // Several numbers may share a name: 1 and 101 both give GermanySouth, while 41, 141 and 200
    // give Turkey.
    const std::pair<int32_t, const char*> cases[] = {
        {1, "GermanySouth"},
        {4, "GermanyWest"},
        {6, "SwitzerlandLiechtenstein"},
        {41, "Turkey"},
        {43, "Ukraine"},
        {101, "GermanySouth"},
        {141, "Turkey"},
        {143, "Ukraine"},
        {50, "SouthWest"},
        {69, "Canada"},
        {90, "Australia"},
        {200, "Turkey"},
        {400, "Brazil"},
        {301, "Region_01"},
        {352, "Region_52"},
        {378, "Region_78"},
        {500, "Singapore"},
        {503, "Japan"},
        {600, "Taiwan"},
        {602, "China"},
        {700, "Kuwait"},
        {702, "Saudi_Arabia"},
        {705, "Oman"},
        {800, "USA_Alabama"},
        {806, "USA_Conneticut"},
        {851, "USA_Wyoming"},
        {852, "Canada"},
        {853, "USA_OuterWorld"},
        {855, "Mexico_OuterWorld"},
        {900, "China1"},
        {908, "China9"},
    };
    AssertionWatch w;
    for (const auto& [zone, name] : cases) {
        DbExportZone z(zone);
        EXPECT_EQ(z.m_zone, zone);
        EXPECT_EQ(z.m_name, name) << zone;
    }
    EXPECT_EQ(w.Count(), 0u);
    // 265 numbers carry names.
    int named = 0;
    // A number without a name gives a null pointer and adds 0. The runs between the gaps of the
    // next test add up to 43 + 20 + 1 + 43 + 1 + 78 + 1 + 4 + 3 + 6 + 56 + 9 = 265.
    for (int32_t z = -5; z < 1200; ++z)
        named += DbExportZone::GetBuiltInName(z) != nullptr;
    EXPECT_EQ(named, 265);
}

TEST(DbExportZone, NumbersWithoutNameGetEmptyNameAndAssertion)
{
    const std::pair<int32_t, int32_t> gaps[] = {{44, 49},   {70, 89},    {91, 100},  {144, 199}, {201, 300},
                                                {379, 399}, {401, 499},  {504, 599}, {603, 699}, {706, 799},
                                                {856, 899}, {909, 1000}, {-3, 0}};
    for (const auto& [lo, hi] : gaps)
        for (int32_t z = lo; z <= hi; ++z) {
            // A new watch for each number starts again from zero, so exactly one report must come
            // from this one construction.
            AssertionWatch w;
            DbExportZone e(z);
            EXPECT_TRUE(e.m_name.empty()) << z;
            EXPECT_EQ(w.Count(), 1u) << z;
            EXPECT_TRUE(AssertionWatch::LastIs("DatabaseInterface\\DatabaseShared\\ExportZone\\DbExportZone", 947));
        }
    DbExportZone d;
    EXPECT_EQ(d.m_zone, 0);
    EXPECT_TRUE(d.m_name.empty());
}

TEST(DbExportZone, Equality)
{
    AssertionWatch w;
    EXPECT_TRUE(DbExportZone(7) == DbExportZone(7));
    EXPECT_FALSE(DbExportZone(1) == DbExportZone(101)) << "same name, different numbers";
    EXPECT_EQ(w.Count(), 0u);
    // Equality goes by the number. Equal numbers with different names still compare equal, but the
    // mismatch is reported once.
    DbExportZone odd(7);
    odd.m_name = "Elsewhere";
    EXPECT_TRUE(odd == DbExportZone(7));
    EXPECT_EQ(w.Count(), 1u);
    EXPECT_TRUE(AssertionWatch::LastIs("DatabaseInterface\\DatabaseShared\\ExportZone\\DbExportZone", 961));
}

TEST(DbExportZone, AppendInCondition)
{
    struct Case {
        std::vector<int32_t> zones;
        const char* text;
    } cases[] = {
        {{1, 2, 3}, "m_exportZone in (1,2,3)"},
        {{7}, "m_exportZone in (7)"},
        {{43, 5, 101}, "m_exportZone in (43,5,101)"},
    };
    for (const Case& c : cases) {
        VyArray<DbExportZone> va;
        std::vector<DbExportZone> sv;
        for (int32_t z : c.zones) {
            va.Add(DbExportZone(z));
            sv.push_back(DbExportZone(z));
        }
        char buf[128];
        // The text replaces what the buffer held: the second call reuses buf and must leave one
        // condition, not two. Zones keep the order of the list, as 43, 5, 101 shows.
        DbExportZone::AppendInCondition(va, "m_exportZone", buf);
        EXPECT_STREQ(buf, c.text);
        DbExportZone::AppendInCondition(sv, "m_exportZone", buf);
        EXPECT_STREQ(buf, c.text);
    }
    AssertionWatch w;
    char buf[64];
    DbExportZone::AppendInCondition(VyArray<DbExportZone>(), "m_exportZone", buf);
    EXPECT_STREQ(buf, "m_exportZone in ()");
    EXPECT_TRUE(AssertionWatch::LastIs("DatabaseInterface\\DatabaseShared\\ExportZone\\DbExportZone", 2693));
}

TEST(DbExportZone, ConditionsSelectTheZonesRecords)
{
    ScratchDb s(ClusterSchema());
    for (int32_t zone : {1, 2, 3, 4, 2, 7})
        ASSERT_FALSE(insert(DbPOI(10, zone)).isNull());
    auto count = [](const std::vector<int32_t>& zones) {
        std::vector<DbExportZone> list;
        for (int32_t z : zones)
            list.push_back(DbExportZone(z));
        std::string cond = DbExportZone::InCondition(list, "m_exportZone");
        dbCursor<DbPOI> c;
        return c.select(dbQuery(cond.c_str()));
    };
    // Zone 2 was inserted twice, so {2} finds 2 records and {1, 2, 3, 4} finds 5; only the record
    // of zone 7 is left out.
    EXPECT_EQ(count({2}), 2);
    EXPECT_EQ(count({1, 7}), 2);
    EXPECT_EQ(count({1, 2, 3, 4}), 5);
    AssertionWatch w;
    EXPECT_EQ(count({}), 0) << "an empty zone list selects nothing and is still a valid query";
    EXPECT_EQ(w.Count(), 1u);
}

TEST(DbRoutingCluster, FindExportZoneAt)
{
    ScratchDb s(ClusterSchema());
    struct C {
        uint8_t layer, country;
        int32_t zone;
        dbRectangle r;
    } clusters[] = {
        {0, 49, 10, {0, 0, 100, 100}}, {2, 49, 12, {50, 50, 200, 200}}, {1, 49, 11, {0, 0, 300, 300}},
        {3, 33, 13, {0, 0, 300, 300}}, {2, 49, 14, {60, 60, 80, 80}}, // tie at layer 2: the first one wins
    };
    for (const C& c : clusters) {
        DbRoutingCluster rc;
        rc.m_layer = c.layer;
        rc.m_countryCode = c.country;
        rc.m_exportZone = c.zone;
        rc.m_rect = c.r;
        insert(rc);
    }
    int32_t zone = -1;
    // Four clusters of country 49 hold the point (70, 70), on layers 0, 2, 1 and 2. The highest
    // layer is 2, and zone 12 was inserted before zone 14.
    EXPECT_TRUE(DbRoutingCluster::FindExportZoneAt(70, 70, 49, zone));
    EXPECT_EQ(zone, 12);
    EXPECT_TRUE(DbRoutingCluster::FindExportZoneAt(70, 70, 0, zone));
    EXPECT_EQ(zone, 13) << "without a country filter the highest layer wins";
    EXPECT_TRUE(DbRoutingCluster::FindExportZoneAt(100, 100, 49, zone)) << "the border counts";
    EXPECT_EQ(zone, 12);
    EXPECT_TRUE(DbRoutingCluster::FindExportZoneAt(250, 10, 49, zone));
    EXPECT_EQ(zone, 11);
    EXPECT_FALSE(DbRoutingCluster::FindExportZoneAt(500, 500, 0, zone));
    // A failed search overwrites the result with 0, so the zone 11 found just before does not
    // survive.
    EXPECT_EQ(zone, 0);
    EXPECT_FALSE(DbRoutingCluster::FindExportZoneAt(70, 70, 44, zone));
    EXPECT_EQ(zone, 0);
    ASSERT_TRUE(DbRoutingCluster::CreateIndexes());
    EXPECT_TRUE(DbRoutingCluster::FindExportZoneAt(70, 70, 49, zone)) << "same answer through the R-tree";
    EXPECT_EQ(zone, 12);
}

TEST(ComparePointX, OrdersByXAlone)
{
    struct P {
        int32_t x, y;
    } pts[] = {{5, 0}, {-7, 9}, {5, -1}, {2147483647, 0}, {-2147483647 - 1, 3}};
    // The two points with x = 5 compare as equal and qsort may leave them in either order, so only
    // x is checked. The extreme values would overflow a comparison made by subtracting 32-bit
    // integers.
    std::qsort(pts, 5, sizeof(P), ComparePointX);
    EXPECT_EQ(pts[0].x, -2147483647 - 1);
    EXPECT_EQ(pts[1].x, -7);
    EXPECT_EQ(pts[2].x, 5);
    EXPECT_EQ(pts[3].x, 5);
    EXPECT_EQ(pts[4].x, 2147483647);
    EXPECT_EQ(ComparePointX(&pts[2], &pts[3]), 0);
}
} // namespace

// Operations of the GDF feature records.

#include <gtest/gtest.h>

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "GdfTestDb.h"

namespace {
// Only tests that load or select records need this fixture; those on plain record values use TEST
// and open no database.
class GdfFeatureTest : public GdfDbTest {};

// Many of these defaults are not zero, so a record that was merely cleared would fail here. A
// reader that leaves a field alone relies on these values.
TEST(GdfRecordDefaults, NewRecordsHoldTheReadersDefaults)
{
    DbLineFeature l;
    const DbGeneralAttributes& g = l.m_generalAttributes;
    EXPECT_EQ(g.m_functionalRoadClass, 0xFF);
    EXPECT_EQ(g.m_speedCategory, 0xFFFF);
    EXPECT_EQ(g.m_formOfWay, 255);
    EXPECT_EQ(g.m_net2Class, 255);
    EXPECT_TRUE(g.m_fullyDigitized);
    EXPECT_EQ(g.m_ferryType, 1);
    EXPECT_TRUE(g.m_paved);
    EXPECT_FALSE(g.m_divided || g.m_ramp || g.m_tollRoad || g.m_freeway || g.m_pedestrians);
    EXPECT_EQ(g.m_passengerCarFlow.m_directionOfTrafficFlow, 4);
    EXPECT_TRUE(g.m_passengerCarFlow.m_throughTraffic);
    EXPECT_FALSE(g.m_passengerCarFlow.m_seasonRestricted || g.m_passengerCarFlow.m_timeRestricted);
    EXPECT_EQ(l.m_mergeCount, 0);
    DbSpeedLimit s;
    EXPECT_EQ(s.m_limit, 0xFFFF);
    EXPECT_EQ(s.m_type, 1);
    EXPECT_EQ(s.m_direction, 1);
    EXPECT_TRUE(s.m_time.isNull());
    DbGDFConfig c;
    EXPECT_EQ(c.m_supplier, 255);
    EXPECT_EQ(c.m_format, 0);
    DbPointFeature p;
    EXPECT_EQ(p.m_zLevel, 0);
    DbLocality loc;
    EXPECT_TRUE(loc.m_adornment.isNull() && loc.m_cityCentre.isNull());
}

TEST(GdfRecordValues, PassengerCarFlowReverseAndEquality)
{
    // Reversing exchanges directions 2 and 3 and leaves 0, 1 and 4 as they are. The three flags
    // have to be carried over unchanged.
    const struct {
        uint8_t dir;
        bool through, season, time;
        uint8_t reversed;
    } cases[] = {{2, true, false, false, 3},
                 {3, false, true, false, 2},
                 {4, true, false, false, 4},
                 {1, true, false, true, 1},
                 {0, false, false, false, 0}};
    for (const auto& c : cases) {
        DbPassengerCarFlow f;
        f.m_directionOfTrafficFlow = c.dir;
        f.m_throughTraffic = c.through;
        f.m_seasonRestricted = c.season;
        f.m_timeRestricted = c.time;
        DbPassengerCarFlow r;
        f.Reverse(r);
        EXPECT_EQ(r.m_directionOfTrafficFlow, c.reversed);
        EXPECT_EQ(r.m_throughTraffic, c.through);
        EXPECT_EQ(r.m_seasonRestricted, c.season);
        EXPECT_EQ(r.m_timeRestricted, c.time);
        // As the flags are copied, the two records can differ only in the direction; they are
        // equal exactly when reversing did not change it.
        EXPECT_EQ(r == f, c.dir == c.reversed);
    }
    DbPassengerCarFlow a, b;
    EXPECT_TRUE(a == b);
    b.m_timeRestricted = true;
    EXPECT_TRUE(a != b);
}

// A time of 0 makes a null reference, that is, a limit without a time domain.
DbSpeedLimit Limit(uint16_t limit, uint8_t type, uint8_t direction, oid_t time = 0)
{
    DbSpeedLimit s;
    s.m_limit = limit;
    s.m_type = type;
    s.m_direction = direction;
    s.m_time = dbReference<DbTimeDomain>(time);
    return s;
}

// Limit, type and time have to match, in whatever order the elements stand. The number of elements
// counts as well: one 50 against two equal ones is not the same, although the single element is
// found in the other list.
TEST(GdfRecordValues, SpeedLimitListsCompareAsSets)
{
    const struct {
        dbArray<DbSpeedLimit> a, b;
        bool same;
    } cases[] = {
        {{}, {}, true},
        {{Limit(50, 1, 1)}, {Limit(50, 1, 2)}, true}, // direction not compared
        {{Limit(50, 1, 1), Limit(30, 1, 1, 4)}, {Limit(30, 1, 3, 4), Limit(50, 1, 1)}, true},
        {{Limit(50, 1, 1)}, {Limit(60, 1, 1)}, false},
        {{Limit(50, 1, 1)}, {Limit(50, 2, 1)}, false},
        {{Limit(50, 1, 1, 3)}, {Limit(50, 1, 1, 4)}, false},
        {{Limit(50, 1, 1)}, {Limit(50, 1, 1), Limit(50, 1, 1)}, false},
        // every element of a is somewhere in b: multiplicities are not counted
        {{Limit(50, 1, 1), Limit(50, 1, 1)}, {Limit(50, 1, 1), Limit(30, 1, 1)}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DbGeneralAttributes::SameSpeedLimits(c.a, c.b), c.same);
}

// Only direction 1 without a divided carriageway qualifies; direction 4 is not treated as two-way
// here.
TEST(GdfRecordValues, UndividedTwoWay)
{
    const struct {
        uint8_t dir;
        bool divided, result;
    } cases[] = {{1, false, true}, {1, true, false}, {4, false, false}, {2, false, false}, {3, false, false}};
    for (const auto& c : cases) {
        DbGeneralAttributes g;
        g.m_passengerCarFlow.m_directionOfTrafficFlow = c.dir;
        g.m_divided = c.divided;
        EXPECT_EQ(g.IsUndividedTwoWay(), c.result);
    }
}

TEST(GdfRecordValues, XyzEquality)
{
    EXPECT_TRUE(DbXYZ(1, 2, 3) == DbXYZ(1, 2, 3));
    EXPECT_TRUE(DbXYZ(1, 2, 3) != DbXYZ(1, 2, 4));
    // With x and y exchanged the points must differ, so a comparison of sums or of unordered
    // values would fail.
    EXPECT_TRUE(DbXYZ(1, 2) != DbXYZ(2, 1));
}

// The position works as a cursor that looks ahead. A call yields the next line that is not the
// excluded one and leaves the position just behind it, or -1 if nothing but the excluded line
// remains. With {a, b} and b excluded, the first call yields a and already answers -1; with {a, b,
// c} it answers 1, and the next call skips b.
TEST(GdfRecordValues, NextUsedInLineFeature)
{
    const dbReference<DbLineFeature> a(1), b(2), c(3);
    const struct {
        dbArray<dbReference<DbLineFeature>> used;
        dbReference<DbLineFeature> excluded;
        std::vector<std::pair<oid_t, int>> steps; // (yielded oid, position after)
    } cases[] = {
        {{a, b, c}, b, {{1, 1}, {3, -1}}},
        {{a, b}, b, {{1, -1}}},
        {{a, b, c}, a, {{2, 2}, {3, -1}}},
        {{a}, a, {{0, -1}}},
        {{}, a, {{0, -1}}},
        {{a, b, c}, dbReference<DbLineFeature>(), {{1, 1}, {2, 2}, {3, -1}}},
    };
    for (const auto& t : cases) {
        DbPointFeature p;
        p.m_usedInLineFeature = t.used;
        int pos = 0;
        for (const auto& [oid, after] : t.steps) {
            // The arbitrary start value shows that a call with nothing to yield really sets the
            // result to null and does not just leave it alone.
            dbReference<DbLineFeature> out(77);
            p.NextUsedInLineFeature(out, pos, t.excluded);
            EXPECT_EQ(out.getOid(), oid);
            EXPECT_EQ(pos, after);
        }
    }
    DbPointFeature p;
    p.m_usedInLineFeature = {a};
    Asserts asserts;
    // A position of -1 means the walk has ended. Calling once more with it is a caller's error: it
    // is reported by one assertion, and the result is null.
    int pos = -1;
    dbReference<DbLineFeature> out(5);
    p.NextUsedInLineFeature(out, pos, b);
    EXPECT_TRUE(out.isNull());
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbPointFeature", 78));
    EXPECT_EQ(asserts.Count(), 1u);
}

TEST(GdfRecordValues, LineLengthInWholeMetres)
{
    // On the equator one unit is one metre (slightly less just off it): lengths are the
    // Euclidean distances, summed in centimetres and truncated to metres.
    const struct {
        // The sum matters for the four-point line: truncating each 141 cm to 1 m would give 3, not
        // 4. The last line goes 10 out and 25 back, which makes 35, the way along the line and not
        // the distance of its ends. Lists of fewer than two points have length 0.
        dbArray<DbXYZ> points;
        uint32_t metres;
    } cases[] = {
        {{}, 0},
        {{{5, 0}}, 0},
        {{{0, 0}, {5, 0}}, 5},
        {{{0, 0}, {1, 1}}, 1},                 // 141 cm
        {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 4}, // 3 x 141 cm = 423 cm
        {{{0, 0}, {10, 0}, {-15, 0}}, 35},
    };
    for (const auto& c : cases) {
        DbLineFeature l;
        l.m_coordList = c.points;
        EXPECT_EQ(l.GetLength(), c.metres);
    }
}

TEST(GdfRecordValues, OtherEnd)
{
    DbLineFeature l;
    l.m_fromPoint = dbReference<DbPointFeature>(3);
    l.m_toPoint = dbReference<DbPointFeature>(8);
    EXPECT_EQ(l.GetOtherEnd(dbReference<DbPointFeature>(3)).getOid(), 8u);
    EXPECT_EQ(l.GetOtherEnd(dbReference<DbPointFeature>(8)).getOid(), 3u);
    // A point at neither end gives a null reference, not one of the two ends.
    EXPECT_TRUE(l.GetOtherEnd(dbReference<DbPointFeature>(4)).isNull());
}

TEST_F(GdfFeatureTest, ConfigurationLookups)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    b.Config().m_worldRegion = 4;
    b.Config().m_exportZoneList = {DbExportZone(5), DbExportZone(43)};
    Use(b);
    Asserts a;
    EXPECT_EQ(DbGDFConfig::GetWorldRegion(), 4);
    // One configuration record is the proper state and is read without an assertion.
    EXPECT_EQ(a.Count(), 0u);
    dbCursor<DbGDFConfig> c;
    ASSERT_EQ(c.select(), 1);
    EXPECT_TRUE(c->HasExportZone(5));
    EXPECT_TRUE(c->HasExportZone(43));
    EXPECT_FALSE(c->HasExportZone(6));

    DbGDFConfig second;
    second.m_worldRegion = 9;
    // With two configuration records the region of the first is still answered, but the ambiguity
    // is reported. The counter has been alive since before the first lookup, so 1 also shows that
    // HasExportZone reported nothing.
    insert(second);
    EXPECT_EQ(DbGDFConfig::GetWorldRegion(), 4);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbGDFConfig", 121));
    EXPECT_EQ(a.Count(), 1u);
}

TEST_F(GdfFeatureTest, WorldRegionWithoutConfiguration)
{
    Asserts a;
    // Without a configuration record the answer falls back to 0, again with one assertion.
    EXPECT_EQ(DbGDFConfig::GetWorldRegion(), 0);
    EXPECT_EQ(a.Count(), 1u);
}

TEST_F(GdfFeatureTest, EdgeCoordinates)
{
    GDFBuilder b(GDFBuilder::Navteq);
    // The nodes carry a z of 1 and 2, so the results show which points come from the nodes and
    // which from the shape.
    auto n1 = b.Node(0, 0, 1), n2 = b.Node(10, 0, 2);
    auto shaped = b.Edge(n1, n2, {{3, 3}, {6, 3}});
    auto straight = b.Edge(n2, n1);
    Use(b);
    DbEdge e;
    ASSERT_TRUE(load(shaped, e));
    // The entry already in the list must survive, as coordinates are appended. The return value
    // counts only the added points: 4, not 5.
    dbArray<DbXYZ> out = {{99, 99}};
    EXPECT_EQ(e.AppendCoordinates(out, false), 4u);
    EXPECT_EQ(out, (dbArray<DbXYZ>{{99, 99}, {0, 0, 1}, {3, 3}, {6, 3}, {10, 0, 2}}));
    // true appends the edge from its end to its start. The point (10,0,2) then stands twice in a
    // row, because the method does not drop a point that repeats the last one in the list; a
    // caller joining edges has to deal with that.
    EXPECT_EQ(e.AppendCoordinates(out, true), 4u);
    EXPECT_EQ(out,
              (dbArray<DbXYZ>{{99, 99}, {0, 0, 1}, {3, 3}, {6, 3}, {10, 0, 2}, {10, 0, 2}, {6, 3}, {3, 3}, {0, 0, 1}}));
    ASSERT_TRUE(load(straight, e));
    dbArray<DbXYZ> two;
    EXPECT_EQ(e.AppendCoordinates(two, false), 2u);
    // Without shape points only the two nodes remain, in the edge's own direction from n2 to n1.
    EXPECT_EQ(two, (dbArray<DbXYZ>{{10, 0, 2}, {0, 0, 1}}));
}

// The result is 0 for the same course in the same direction, 1 for the same course reversed and 2
// for different courses.
TEST_F(GdfFeatureTest, CompareGeometry)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    auto n1 = b.Node(0, 0), n2 = b.Node(10, 0), n3 = b.Node(10, 5);
    // Used to show that positions are compared and not node references: abPlain and baPlain touch
    // different nodes at (0,0) and still count as reversed.
    auto n1again = b.Node(0, 0); // another node at the same place
    auto ab = b.Edge(n1, n2, {{3, 1}, {6, 2}});
    auto ba = b.Edge(n2, n1, {{6, 2}, {3, 1}});
    auto abPlain = b.Edge(n1, n2);
    auto baPlain = b.Edge(n2, n1again);
    auto abOther = b.Edge(n1again, n2, {{3, 1}, {6, 9}});
    auto abShort = b.Edge(n1, n2, {{3, 1}});
    // The shape points equal those of ab, so only the end node tells the two edges apart.
    auto ac = b.Edge(n1, n3, {{3, 1}, {6, 2}});
    // The nodes are exchanged but the shape points are not, so this is no reversal of ab and the
    // result has to be 2.
    auto baWrong = b.Edge(n2, n1, {{3, 1}, {6, 2}}); // not reversed
    Use(b);
    const struct {
        dbReference<DbEdge> a, b;
        int result;
    } cases[] = {
        {ab, ab, 0},      {ab, ba, 1},      {ba, ab, 1}, {abPlain, baPlain, 1}, {abPlain, abPlain, 0}, {ab, abPlain, 2},
        {ab, abOther, 2}, {ab, abShort, 2}, {ab, ac, 2}, {ab, baWrong, 2},      {baPlain, ba, 2},
    };
    for (const auto& c : cases) {
        DbEdge x, y;
        ASSERT_TRUE(load(c.a, x));
        ASSERT_TRUE(load(c.b, y));
        // Created anew for each pair, after the loading, so that the count covers this one
        // comparison.
        Asserts a;
        EXPECT_EQ(x.CompareGeometry(y), c.result) << c.a.getOid() << " " << c.b.getOid();
        EXPECT_EQ(a.Count(), 0u);
    }
}

TEST_F(GdfFeatureTest, CompareGeometryNeedsOneCoordinatePerNode)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    auto n1 = b.Node(0, 0), n2 = b.Node(10, 0);
    auto e = b.Edge(n1, n2);
    // Gives the node a second coordinate, breaking the rule that a node has exactly one.
    b.EditCoordinates(b.EditNode(n1).m_xyz).m_coordList.push_back(DbXYZ(1, 1));
    Use(b);
    DbEdge x;
    ASSERT_TRUE(load(e, x));
    Asserts a;
    // Only the report matters here; the result is not checked. The edge is compared with itself,
    // so the same node may be reported more than once, hence the lower bound on the count.
    x.CompareGeometry(x);
    EXPECT_GE(a.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbEdge", 117));
}

TEST(GdfRecordValues, LocalityNameKey)
{
    // The key is the number formed by the digits after the seventh: 12345600042 leaves 0042, which
    // reads as 42. For a negative key bit 31 is set as well, so the text shows the value minus
    // 2^31. An ID of fewer than seven digits is reported but still gives the key 0.
    const struct {
        int64_t nameId;
        bool negative;
        const char* key;
        uint64_t asserts;
    } cases[] = {
        {1234567890LL, false, "890", 0}, {1234567890LL, true, "-2147482758", 0},    // 890 - 2^31
        {1234567LL, false, "0", 0},                                                 // seven digits: nothing follows
        {123456LL, false, "0", 1},                                                  // too few digits
        {12345600042LL, false, "42", 0}, {1000000000000LL, true, "-2147483648", 0}, // 0 with bit 31
    };
    for (const auto& c : cases) {
        DbLocality loc;
        loc.m_nameId = c.nameId;
        loc.m_languageCode = "GER";
        VyArrayExtL<GDFName> out;
        // The list is not empty, so the test also shows that the key is appended behind existing
        // names.
        out.Add(GDFName("first", ""));
        Asserts a;
        loc.AppendNameKey(c.negative, out);
        ASSERT_EQ(out.GetSize(), 2);
        EXPECT_STREQ(out[1].GetText(), c.key) << c.nameId;
        EXPECT_STREQ(out[1].GetLanguageCode(), "GER");
        EXPECT_EQ(out[1].GetExtraValue(), 0u);
        EXPECT_EQ(a.Count(), c.asserts) << c.nameId;
    }
    DbLocality loc;
    // The rest is 3000000000, which does not fit a signed 32-bit number and would collide with the
    // bit that marks negative keys.
    loc.m_nameId = 12345673000000000LL; // the digits after the 7th read as a number above 2^31 - 1
    VyArrayExtL<GDFName> out;
    Asserts a;
    loc.AppendNameKey(false, out);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbLocality", 76));
    EXPECT_EQ(a.Count(), 1u);
}
} // namespace

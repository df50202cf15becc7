// The administrative hierarchy, smallest units and streets of the geocoding records.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ClusterTestDb.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreetAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"

namespace {
// Builds small trees of administrative areas, smallest units, streets and routing clusters in a
// test database and checks the searches, walks, sizes and zone choices the records derive from
// them. Area and Unit create the records and store the links between them, Edit changes a stored
// area, and Get reads one back. References carry the state from step to step. A record object is a
// detached copy, so it must be loaded after the links it needs were stored, and updated for its
// own changes to last. Misuse is checked through Asserts, which counts reports from its
// construction on.
typedef dbReference<DbAdministrative> AdminRef;

// Level stands for an area with no record of its own kind: Area sets none of the three kind
// references for it, so it counts as neither country, order-8 nor alternative.
enum class Kind { Country, Level, Order8, Alternative };

class GeocodingTest : public ClusterDbTestBase {
protected:
    // A stored area of the kind, with names, below parent (linked both ways).
    AdminRef Area(Kind kind, AdminRef parent = {}, std::vector<std::string> names = {}, int32_t zone = 0)
    {
        // The parts are inserted before the area because the area stores their references. The
        // zone reaches order-8 and alternative areas; for the other two kinds it is ignored.
        DbAdministrative a;
        if (kind == Kind::Country) {
            DbCountry c;
            c.m_countryCode = 49;
            a.m_country = insert(c);
        } else if (kind == Kind::Order8) {
            DbOrder8 o;
            o.m_exportZone = zone;
            a.m_order8 = insert(o);
        } else if (kind == Kind::Alternative) {
            DbAlternativeAdministrative o;
            o.m_exportZone = zone;
            a.m_alternativeAdministrative = insert(o);
        }
        // The order of the names is kept, and it matters: FindCountry compares with the first one.
        for (const std::string& n : names) {
            DbString s;
            s.Set(n, 1, 49);
            a.m_names.push_back(insert(s));
        }
        a.m_parent = parent;
        AdminRef r = insert(a);
        // The child must be inserted first, since the parent's list needs its reference. Only the
        // stored parent changes; a copy of it loaded earlier still lacks the child.
        if (!parent.isNull())
            Edit(parent, [&](DbAdministrative& p) { p.AddChild(r); });
        return r;
    }
    // Load, change, store. ASSERT_TRUE leaves only this function, so after a failed load the
    // change is skipped but the calling test goes on. The callback must not edit the same area
    // through the database, because the final update writes the whole copy over it.
    template <class F> static void Edit(const AdminRef& r, F change)
    {
        DbAdministrative a;
        ASSERT_TRUE(load(r, a));
        change(a);
        update(r, a);
    }
    // The result of load is dropped, so a reference that cannot be loaded shows up only in the
    // caller's checks.
    static DbAdministrative Get(const AdminRef& r)
    {
        DbAdministrative a;
        load(r, a);
        return a;
    }
    // A unit of the area with streets (each with the given number of edges) of routing clusters
    // of the given zones.
    dbReference<DbSmallestUnit> Unit(const AdminRef& owner, const std::string& zip,
                                     std::vector<int32_t> clusterZones = {}, int streets = 0)
    {
        dbReference<DbSmallestUnit> u;
        // The area creates the unit and hands back its reference in u. If the area already has a
        // unit with this key, u is that older unit, and the clusters below are added to it, so
        // callers use fresh keys.
        Edit(owner, [&](DbAdministrative& a) { a.AddSmallestUnit(owner, zip, u); });
        DbSmallestUnit unit;
        load(u, unit);
        // Each entry makes a new cluster, so zones {5, 7, 7} give three references and both sevens
        // count in a majority.
        for (int32_t z : clusterZones)
            unit.AddReferencedCluster(insert(DbRoutingCluster(0, 1, 49, false, z)));
        for (int s = 0; s < streets; ++s) {
            dbReference<DbStreet> st;
            unit.FindOrCreateStreet(u, "Street " + std::to_string(s), 0, st);
        }
        // Clusters and streets were added to the local copy; without this update the stored unit
        // would know none of them.
        update(u, unit);
        return u;
    }
    // Keeps the order of the references, so the comparisons check the order of a walk as well as
    // its members.
    static std::vector<oid_t> Oids(const DbAdministrative::AdminRefs& refs)
    {
        std::vector<oid_t> v;
        for (int i = 0; i < refs.GetSize(); ++i)
            v.push_back(refs.GetAt(i).getOid());
        return v;
    }
};

TEST(GeocodingRecords, Defaults)
{
    DbAdministrative a;
    EXPECT_FALSE(a.IsCountry() || a.IsOrder8() || a.IsAlternative());
    EXPECT_FALSE(a.HasValidCityCenter());
    EXPECT_TRUE(a.m_officialCodeHierarchy.empty());
    DbStreet s;
    EXPECT_EQ(s.m_minor_id, -1);
    EXPECT_EQ(s.m_major_id, 0);
    EXPECT_TRUE(s.m_smallestUnit.isNull());
    DbIntersection i;
    EXPECT_TRUE(i.m_thisStreet.isNull() && i.m_node.isNull() && i.m_otherRoutingEdge.isNull());
    EXPECT_EQ(DbCoord(3, 4), DbCoord(3, 4));
    EXPECT_NE(DbCoord(3, 4), DbCoord(4, 3));
    // A centre needs both the flag and a population above zero: population 1 passes, 0 fails even
    // with the flag set.
    const struct {
        bool valid;
        int32_t population;
        bool result;
    } centres[] = {{true, 1, true}, {true, 0, false}, {false, 100, false}};
    for (const auto& c : centres) {
        a.m_cityCenterValid = c.valid;
        a.m_population = c.population;
        EXPECT_EQ(a.HasValidCityCenter(), c.result);
    }
}

TEST(GeocodingRecords, OwnOfficialCode)
{
    // The code is the number after the last separator: "276;09;162" gives 162. Nothing after it,
    // as in "1;2;", gives 0, and "9;12abc" stops at the first letter and gives 12.
    const struct {
        const char* hierarchy;
        bool alternative;
        int32_t code;
        bool negative;
    } cases[] = {
        {"276;09;162", false, 162, false},
        {"276;09;-2147483571", false, -2147483571, true},
        {"276;09;-2147483571", true, -2147483571, false}, // alternative areas never count as negative
        {"276", false, 276, false},                       // one level: the whole text
        {"-5", false, -5, true},
        {"", false, 0, false},
        {";5", false, 0, false}, // the first character is not examined: no separator, atoi(";5")
        {"1;2;", false, 0, false},
        {"9;12abc", false, 12, false},
    };
    for (const auto& c : cases) {
        DbAdministrative a;
        a.m_officialCodeHierarchy = c.hierarchy;
        // A non-null reference is enough to make the area alternative here; no such record is
        // inserted. The code itself stays negative, only HasNegativeOfficialCode changes its
        // answer.
        if (c.alternative)
            a.m_alternativeAdministrative = dbReference<DbAlternativeAdministrative>(1);
        EXPECT_EQ(a.GetOwnOfficialCode(), c.code) << c.hierarchy;
        EXPECT_EQ(a.HasNegativeOfficialCode(), c.negative) << c.hierarchy;
    }
}

TEST_F(GeocodingTest, DescendantWalks)
{
    // country > region > {cityA > part, cityB}, country > alt, country > district > cityC,
    // cityA > alternative area below a city
    auto country = Area(Kind::Country, {}, {"Deutschland"});
    auto region = Area(Kind::Level, country);
    auto cityA = Area(Kind::Order8, region);
    auto part = Area(Kind::Level, cityA);
    auto cityB = Area(Kind::Order8, region);
    auto alt = Area(Kind::Alternative, country);
    auto district = Area(Kind::Level, country);
    auto cityC = Area(Kind::Order8, district);
    auto altInCity = Area(Kind::Alternative, cityA);
    // Loaded after the whole tree is stored, since each Area call adds its child to the stored
    // parent and not to copies.
    const DbAdministrative c = Get(country);
    DbAdministrative::AdminRefs order8, alternative, regular, all;
    c.CollectOrder8Descendants(order8);
    c.CollectAlternativeDescendants(alternative);
    c.CollectRegularDescendants(regular);
    c.CollectAllDescendants(all);
    EXPECT_EQ(Oids(order8), (std::vector<oid_t>{cityA.getOid(), cityB.getOid(), cityC.getOid()}));
    // the alternative area below an order-8 area is found: order-8 areas are descended into here
    EXPECT_EQ(Oids(alternative), (std::vector<oid_t>{altInCity.getOid(), alt.getOid()}));
    // The part is a plain level too, but lies below cityA: this walk stops at order-8 areas.
    EXPECT_EQ(Oids(regular), (std::vector<oid_t>{region.getOid(), district.getOid()}));
    // Parents come before their children and siblings in the order they were added; the starting
    // country is not in its own result.
    EXPECT_EQ(Oids(all), (std::vector<oid_t>{region.getOid(), cityA.getOid(), part.getOid(), altInCity.getOid(),
                                             cityB.getOid(), alt.getOid(), district.getOid(), cityC.getOid()}));

    DbAdministrative::AdminRefs list, fromList;
    list.Add(region);
    list.Add(district);
    // The list form joins the results of its entries in list order, region's cities before
    // district's. The alternative area directly below the country is missing from the next result
    // because neither entry contains it.
    DbAdministrative::CollectOrder8Areas(list, fromList);
    EXPECT_EQ(Oids(fromList), (std::vector<oid_t>{cityA.getOid(), cityB.getOid(), cityC.getOid()}));
    DbAdministrative::AdminRefs alts;
    DbAdministrative::CollectAlternativeAreas(list, alts);
    EXPECT_EQ(Oids(alts), (std::vector<oid_t>{altInCity.getOid()}));

    // The search climbs from part over cityA and region to the country. A country is its own
    // answer, and a null reference gives null.
    EXPECT_EQ(DbAdministrative::GetCountryArea(part), country);
    EXPECT_EQ(DbAdministrative::GetCountryArea(country), country);
    EXPECT_TRUE(DbAdministrative::GetCountryArea(AdminRef()).isNull());
    EXPECT_TRUE(Get(part).HasOrder8Parent());
    EXPECT_FALSE(Get(region).HasOrder8Parent());
    Asserts a;
    // Only the report matters here: the question is meant for areas other than order-8 ones, and
    // asking it of one is reported.
    Get(cityA).HasOrder8Parent();
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbAdministrative", 532));
    // cityA is already a child of region, so adding it again is reported. With the report before
    // it that makes the two counted below.
    Edit(region, [&](DbAdministrative& r) { r.AddChild(cityA); });
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbAdministrative", 58));
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_TRUE(Get(region).HasChild(cityB));
    EXPECT_FALSE(Get(region).HasChild(cityC));
}

TEST_F(GeocodingTest, SmallestUnitsAndStreets)
{
    auto country = Area(Kind::Country);
    auto city = Area(Kind::Order8, country);
    auto part = Area(Kind::Level, city);
    dbReference<DbSmallestUnit> first, second, third;
    DbAdministrative c = Get(city);
    // The return value tells whether the unit existed already: false means created. The key alone
    // decides, so the second call returns the first unit and its zip stays "80331".
    EXPECT_FALSE(c.AddSmallestUnit(city, "80331", "K1", first));
    EXPECT_TRUE(c.AddSmallestUnit(city, "99999", "K1", second)); // same key, other zip
    EXPECT_EQ(second, first);
    EXPECT_FALSE(c.AddSmallestUnit(city, "80333", third)); // key = zip
    // The units are stored by AddSmallestUnit, but the city's list of them lives in this copy
    // until it is written; the later Get(city) calls depend on it.
    update(city, c);
    DbSmallestUnit u;
    ASSERT_TRUE(load(first, u));
    EXPECT_EQ(u.m_zip, "80331");
    EXPECT_EQ(u.m_administrative, city);
    ASSERT_TRUE(load(third, u));
    EXPECT_EQ(u.m_key, "80333");
    EXPECT_EQ(c.m_smallestUnits.size(), 2u);

    // A unit of the part that the city owns, and one that the part owns.
    auto partOwn = Unit(part, "80335");
    dbReference<DbSmallestUnit> cityOwned;
    // The part lists this unit while its owner is the city. Listing and owning are separate, which
    // is what the two collections below tell apart.
    Edit(part, [&](DbAdministrative& p) { p.AddSmallestUnit(city, "80336", cityOwned); });
    DbAdministrative::UnitRefs units;
    Get(city).CollectSmallestUnits(city, units);
    // Units owned by the city: "K1", "80333" and "80336", the last found through the part's list.
    // The part's own "80335" is left out.
    ASSERT_EQ(units.GetSize(), 3);
    EXPECT_EQ(units[2], cityOwned);
    // The city stores the units of the part too (in the walk's order: the part's list holds its
    // own unit before the one the city owns), so the part's own unit has a position as well.
    DbAdministrative::UnitRefs stored;
    Get(city).CollectOrder8SmallestUnits(city, stored);
    ASSERT_EQ(stored.GetSize(), 4);
    EXPECT_EQ(stored[2], partOwn);
    EXPECT_EQ(stored[3], cityOwned);
    // The index is the position in the list of the enclosing order-8 area, even when asked from
    // the part: K1 0, 80333 1, 80335 2, 80336 3. A country has no such area above it, so it gives
    // -1 and a report.
    EXPECT_EQ(DbAdministrative::GetSmallestUnitIndex(part, cityOwned), 3);
    EXPECT_EQ(DbAdministrative::GetSmallestUnitIndex(city, third), 1);
    EXPECT_EQ(DbAdministrative::GetSmallestUnitIndex(part, partOwn), 2);
    Asserts a;
    EXPECT_EQ(DbAdministrative::GetSmallestUnitIndex(country, first), -1);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbAdministrative", 565));
    EXPECT_EQ(a.Count(), 1u);
    dbReference<DbSmallestUnit> found;
    EXPECT_TRUE(Get(city).FindSmallestUnit("K1", found));
    EXPECT_EQ(found, first);
    // Keys are compared with case, as street names are further down.
    EXPECT_FALSE(Get(city).FindSmallestUnit("k1", found));

    DbSmallestUnit pu;
    load(partOwn, pu);
    dbReference<DbAdministrative> order8;
    pu.GetOrder8(order8);
    EXPECT_EQ(order8, city);

    // Streets: the same edge added twice stays twice.
    auto cluster1 = insert(DbRoutingCluster(0, 1, 49, false, 5));
    auto cluster2 = insert(DbRoutingCluster(0, 2, 49, false, 7));
    DbRoutingEdge e1, e2;
    e1.m_cluster = cluster1;
    e2.m_cluster = cluster2;
    auto r1 = insert(e1), r2 = insert(e2);
    dbReference<DbStreet> s1, s1again, s2;
    // As with units, false means created. The second call finds the street by name, appends the
    // edge again and leaves the major id at 12, ignoring 99.
    EXPECT_FALSE(pu.AddStreet(partOwn, "Hauptstrasse", r1, 12, s1));
    EXPECT_TRUE(pu.AddStreet(partOwn, "Hauptstrasse", r1, 99, s1again));
    EXPECT_EQ(s1, s1again);
    EXPECT_FALSE(pu.AddStreet(partOwn, "Nebenstrasse", r2, 0, s2));
    pu.AddStreet(partOwn, "Nebenstrasse", r1, 0, s2);
    DbStreet st;
    ASSERT_TRUE(load(s1, st));
    EXPECT_EQ(st.m_edges, (dbArray<dbReference<DbRoutingEdge>>{r1, r1}));
    EXPECT_EQ(st.m_major_id, 12);
    EXPECT_EQ(st.m_smallestUnit, partOwn);
    dbReference<DbStreet> s3;
    EXPECT_TRUE(pu.FindStreet("Nebenstrasse", s3));
    EXPECT_EQ(s3, s2);
    EXPECT_FALSE(pu.FindStreet("nebenstrasse", s3));
    // Clusters are gathered from the edges of the unit's streets, each once, in the order first
    // met: r1, r1, r2, r1 give cluster1, cluster2.
    pu.RebuildReferencedClusters();
    EXPECT_EQ(pu.m_referencedClusters, (dbArray<dbReference<DbRoutingCluster>>{cluster1, cluster2}));
    // The sense is the reverse of AddStreet: true means newly added, false already present.
    // Reference 99 is accepted although this test inserts just two clusters.
    EXPECT_FALSE(pu.AddReferencedCluster(cluster2));
    EXPECT_TRUE(pu.AddReferencedCluster(dbReference<DbRoutingCluster>(99)));
}

TEST_F(GeocodingTest, ExportZonesByMajority)
{
    auto country = Area(Kind::Country);
    auto city = Area(Kind::Order8, country);
    // Two majorities are taken, first within each unit, then among the units. In the third case
    // the units vote 3, 3, 7, so 3 wins although zone 7 has more clusters. No units, or a winning
    // zone of 0, gives 0 and a report.
    const struct {
        std::vector<std::vector<int32_t>> unitClusterZones;
        int32_t zone;
        uint64_t asserts;
    } cases[] = {
        {{{5}, {7}, {7}}, 7, 0},
        {{{5, 7, 7}}, 7, 0},           // one unit: the majority of its clusters
        {{{3}, {3}, {7, 7, 7}}, 3, 0}, // the unit's own majority counts once
        {{}, 0, 1},
        {{{0}, {0}}, 0, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        VyArrayExtL<dbReference<DbSmallestUnit>> units;
        // The running number keeps keys unique across cases; a repeated key would return a unit of
        // an earlier case together with its clusters.
        for (const auto& zones : c.unitClusterZones)
            units.Add(Unit(city, "Z" + std::to_string(n++), zones));
        Asserts a;
        DbOrder8 o;
        // A start value other than 0 shows that a failed choice overwrites the old zone instead of
        // leaving it.
        o.m_exportZone = 42;
        o.SetExportZoneFromUnits(units);
        EXPECT_EQ(o.m_exportZone, c.zone);
        DbAlternativeAdministrative alt;
        alt.SetExportZoneFromUnits(units);
        EXPECT_EQ(alt.m_exportZone, c.zone);
        // Both classes decide alike and report once each, hence twice the count of the case.
        EXPECT_EQ(a.Count(), 2 * c.asserts);
        if (c.asserts) {
            EXPECT_EQ(Asserts::Last(), Asserts::Text("DbAlternativeAdministrative", 100));
        }
    }
    Asserts a;
    // A unit with no clusters has no majority to take, so it reports and gives zone 0.
    DbSmallestUnit lonely;
    EXPECT_EQ(lonely.GetExportZone(), 0);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbSmallestUnit", 287));
    EXPECT_EQ(a.Count(), 1u);
}

TEST_F(GeocodingTest, ExportSizes)
{
    auto country = Area(Kind::Country);
    auto level = Area(Kind::Level, country, {"abc", "abcde"});
    // Both are pure outputs: each call replaces the values of the one before, as the fall from 19
    // to 15 and then 5 shows.
    uint32_t own = 0, total = 0;
    Get(level).GetExportSize(level, own, total, false);
    EXPECT_EQ(own, 19u); // 5 + (3 + 3) + (5 + 3)
    EXPECT_EQ(total, 19u);

    auto city = Area(Kind::Order8, country);
    Area(Kind::Level, city, {"Dorf"});
    Unit(city, "1", {}, 1);
    Unit(city, "2", {}, 3);
    Asserts a;
    Get(city).GetExportSize(city, own, total, false);
    EXPECT_EQ(own, 15u);   // 5 + 3 x 2 + 4
    // The total adds to the city's own size each unit, at 5 per street plus 2, and the child area,
    // 5 plus its name of 4 characters and 3.
    EXPECT_EQ(total, 51u); // 15 + (5 + 2) + (15 + 2) + (5 + 7)
    EXPECT_EQ(a.Count(), 0u);
    // With the last argument true the units and the child area no longer count, which leaves the
    // fixed 5 for this nameless city.
    Get(city).GetExportSize(city, own, total, true);
    EXPECT_EQ(own, 5u);
    EXPECT_EQ(total, 5u);
}

TEST_F(GeocodingTest, CountryCodeCentresAndClusters)
{
    // Country code 49 is the number Area gives its countries, so this entry is the one
    // GetCountryCode finds.
    AddCountry(49, "DEU", "DE");
    auto country = Area(Kind::Country, {}, {"Deutschland"});
    auto city = Area(Kind::Order8, country);
    dbReference<DbCountryCode> code;
    Get(country).GetCountryCode(code);
    DbCountryCode cc;
    ASSERT_TRUE(load(code, cc));
    EXPECT_EQ(cc.m_iso3, "DEU");
    Asserts a;
    // The city is not a country: the reference still held from the call before is cleared and the
    // call is reported.
    Get(city).GetCountryCode(code);
    EXPECT_TRUE(code.isNull());
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbAdministrative", 503));
    // Only code 49 was added, so a country with code 200 finds no entry. This gives a different
    // report from the one for an area that is no country.
    Edit(country, [](DbAdministrative& c) {
        DbCountry none;
        none.m_countryCode = 200;
        c.m_country = insert(none);
    });
    Get(country).GetCountryCode(code);
    EXPECT_TRUE(code.isNull());
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbAdministrative", 508));

    const struct {
        dbRectangle rect;
        DbCoord centre;
    } centres[] = {{dbRectangle(0, 0, 10, 20), DbCoord(5, 10)},
                   {dbRectangle(-3, -5, 0, 2), DbCoord(-1, -1)},
                   {dbRectangle(1, 1, 2, 2), DbCoord(1, 1)}};
    // Halves are cut towards zero, not rounded down: (-3 + 0) / 2 and (-5 + 2) / 2 both give -1,
    // and (1 + 2) / 2 gives 1.
    for (const auto& c : centres) {
        Edit(city, [&](DbAdministrative& x) { x.m_rect = c.rect; });
        EXPECT_EQ(DbAdministrative::GetRectCenter(city), c.centre);
    }
    EXPECT_EQ(DbAdministrative::GetRectCenter(AdminRef()), DbCoord());
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbAdministrative", 520));
    EXPECT_EQ(a.Count(), 3u);

    DbAdministrativeCluster cluster;
    cluster.m_clusterId = 70000;
    cluster.m_administratives = {country, city};
    auto clusterRef = insert(cluster);
    // The position is found through the area's own reference to its cluster, so listing the area
    // in the cluster is not enough. The index counts from 0 in that list, and the id 70000 needs
    // more than 16 bits.
    Edit(city, [&](DbAdministrative& x) { x.m_administrativeCluster = clusterRef; });
    int32_t id = 0, index = 0;
    DbAdministrative::GetClusterPosition(city, id, index);
    EXPECT_EQ(id, 70000);
    EXPECT_EQ(index, 1);
    DbAdministrative::GetClusterPosition(country, id, index);
    EXPECT_EQ(index, -1); // country has no cluster reference
}

TEST_F(GeocodingTest, WorldCountriesAndOrder)
{
    DbWorld world;
    auto de = Area(Kind::Country, {}, {"Deutschland", "Germany"});
    auto at = Area(Kind::Country, {}, {"Oesterreich"});
    world.m_countries = {de, at};
    dbReference<DbAdministrative> out;
    EXPECT_TRUE(world.FindCountry("Oesterreich", out));
    EXPECT_EQ(out, at);
    EXPECT_FALSE(world.FindCountry("Germany", out)); // only the first name counts
    EXPECT_TRUE(world.AddCountry("Deutschland", out));
    EXPECT_EQ(out, de);
    // An unknown name creates and stores a country and appends it to the list, but does not give
    // it the name. Until a name is added, a search cannot match it.
    EXPECT_FALSE(world.AddCountry("Schweiz", out));
    EXPECT_EQ(world.m_countries.size(), 3u);
    EXPECT_TRUE(Get(out).IsCountry());
    EXPECT_TRUE(Get(out).m_names.empty());
    Asserts a;
    EXPECT_FALSE(world.FindCountry("Italien", out)); // the nameless new country is reported
    EXPECT_EQ(Asserts::Last(), Asserts::Text("DbWorld", 93));
    EXPECT_EQ(a.Count(), 1u);

    auto south = Area(Kind::Order8, de, {}, 1);
    Area(Kind::Order8, de, {}, 4);
    auto altSouth = Area(Kind::Alternative, de, {}, 1);
    auto vienna = Area(Kind::Order8, at, {}, 20);
    // Drops the nameless country, which would otherwise still be in the list for the walks below.
    world.m_countries = {de, at};
    VyArrayExtL<dbReference<DbAdministrative>> areas;
    // The flag chooses the kind, true for order-8 and false for alternative areas, and the zones
    // then filter. Zone 4 is not asked for, so that city is missing; altSouth shares zone 1 but
    // appears only in the second call.
    world.CollectCountryAreas({DbExportZone(1), DbExportZone(20)}, areas, true);
    EXPECT_EQ(Oids(areas), (std::vector<oid_t>{south.getOid(), vienna.getOid()}));
    VyArrayExtL<dbReference<DbAdministrative>> alts;
    world.CollectCountryAreas({DbExportZone(1)}, alts, false);
    EXPECT_EQ(Oids(alts), (std::vector<oid_t>{altSouth.getOid()}));

    std::vector<AdminRef> refs;
    for (const char* h : {"276;9", "276;10", "276", "040;1"}) {
        auto r = Area(Kind::Level);
        Edit(r, [&](DbAdministrative& x) { x.m_officialCodeHierarchy = h; });
        refs.push_back(r);
    }
    // qsort moves the references as raw bytes, so AdminRef must stay trivially copyable. The
    // comparison receives pointers to references and has to read the areas behind them, so the
    // database must be open during the sort.
    std::qsort(refs.data(), refs.size(), sizeof(AdminRef), &DbAdministrative::CompareByOfficialCodeHierarchy);
    std::vector<std::string> sorted;
    for (const auto& r : refs)
        sorted.push_back(Get(r).m_officialCodeHierarchy);
    // The order is that of text, not numbers: "276;10" comes before "276;9" because '1' is less
    // than '9', and "276" comes before both as their prefix.
    EXPECT_EQ(sorted, (std::vector<std::string>{"040;1", "276", "276;10", "276;9"}));
}
} // namespace

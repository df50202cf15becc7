// The administrative handler base: clusters of the areas above the order-8 areas, order-8 and
// alternative clusters, cluster ids, the splitting of smallest units and the post-processing
// steps, on hand-made hierarchies.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/PermStorImpl/CountryImpl/PSTCountryAgent.h"
#include "TestGeocodingFlavour.h"
#include "VyCommon/WorkerPool.h"
#include "tests/routing_import/RoutingTestDb.h"

namespace {

// Gives each test an empty database with one configuration record and a handler wired to fakes. A
// test builds its hierarchy with Country, Area and Unit, runs the handler or a post-processing
// step, and reads the result back from the records. Load hands out a copy, so a change lasts only
// after update, and a copy taken before another helper wrote the same record is out of date. Tests
// that loop over cases call TearDown and SetUp themselves to start each case from an empty
// database.
class AdministrativeTest : public RoutingDbTest {
protected:
    typedef dbReference<DbAdministrative> AdminRef;

    // Runs again in the middle of some tests. The database and the handler are then new, but
    // supplier, agent, config and writer keep whatever the test has set in them.
    void SetUp() override
    {
        RoutingDbTest::SetUp();
        // Some tests provoke assertions and count them, so an assertion must not end the process.
        SetAssertionAbort(false);
        DbClusterConfig c;
        c.m_numRoutingLayers = 5;
        c.m_supplier = supplier;
        insert(c);
        // The handler gets addresses of the fixture's members below, so a test can still change
        // agent or config after SetUp and the handler sees the change.
        handler = std::make_unique<TestAdministrativeHandler>(setup);
        handler->SetCountryAgent(&agent);
        handler->SetClusterDbConfig(&config);
        handler->SetNameWriter(&writer);
    }
    // Changes only the stored configuration record that SetUp inserted, not the member supplier;
    // the next SetUp therefore writes the member's value again.
    void SetSupplier(int32_t s)
    {
        dbCursor<DbClusterConfig> c(dbCursorForUpdate);
        c.select();
        c->m_supplier = s;
        c.update();
    }
    // A country of the world with its country-table id.
    AdminRef Country(const std::string& name, uint8_t id, const std::string& code)
    {
        AdminRef ref;
        // The handler creates the area together with its country record and returns the area in
        // ref; the lines below complete both.
        handler->AddCountryToWorld(name, ref);
        DbAdministrative a = Load(ref);
        DbString s;
        s.Set(name, 1, id);
        a.m_names.push_back(insert(s));
        // The country is a record of its own beside the area, so each of the two needs its own
        // update.
        DbCountry c = Load(a.m_country);
        // Permanent ids are asked for under this code: ClusterIds expects the request
        // "43:040;70501" for the country made with id 43.
        c.m_countryCode = id;
        update(a.m_country, c);
        a.m_officialCodeHierarchy = code;
        update(ref, a);
        return ref;
    }
    // A child of parent named by a text of nameLength characters.
    static AdminRef Area(const AdminRef& parent, const std::string& code, size_t nameLength = 4, bool order8 = false,
                         bool alternative = false)
    {
        DbAdministrative a;
        a.m_parent = parent;
        a.m_officialCodeHierarchy = code;
        // Length 0 gives the area no name record at all, not an empty name. By the sizes the tests
        // count with, such an area exports 5 bytes, and one with a name of n characters 5 + 3 + n.
        if (nameLength > 0) {
            DbString s;
            s.Set(std::string(nameLength, 'n'), 1, 49);
            a.m_names.push_back(insert(s));
        }
        if (order8)
            a.m_order8 = insert(DbOrder8());
        if (alternative)
            a.m_alternativeAdministrative = insert(DbAlternativeAdministrative());
        // The child is stored first because the parent's list needs its reference. The parent is
        // then loaded, extended and written back; a caller that writes back an older copy of the
        // parent would lose the child.
        const AdminRef ref = insert(a);
        DbAdministrative p = Load(parent);
        p.AddChild(ref);
        update(parent, p);
        return ref;
    }
    // Returns copies in the order the cursor delivers them. The tests index into this list and
    // expect the clusters in the order they were created.
    static std::vector<DbAdministrativeCluster> Clusters()
    {
        std::vector<DbAdministrativeCluster> out;
        dbCursor<DbAdministrativeCluster> c;
        // A successful select already stands on the first record, hence do-while: calling next
        // first would skip it. With no records the list stays empty.
        if (c.select() > 0)
            do
                out.push_back(*c.get());
            while (c.next());
        return out;
    }
    // A smallest unit of the area whose streets make the given numbers of on-board streets: each
    // street a set of separate one-edge pieces.
    static dbReference<DbSmallestUnit> Unit(const AdminRef& area, const std::vector<int>& pieces)
    {
        DbAdministrative a = Load(area);
        dbReference<DbSmallestUnit> unit;
        // Fills in unit and also changes the area's own list of units, so the area has to be
        // written back before anyone loads it again.
        a.AddSmallestUnit(area, "80331", unit);
        update(area, a);
        DbSmallestUnit u = Load(unit);
        // An arbitrary rectangle that is not empty, so that the splitting test can see whether new
        // units take it over.
        u.m_boundingRect = dbRectangle(0, 1000, 500, 1500);
        // The street names follow the position in pieces, so {200, 100} makes Street0 with 200
        // pieces and Street1 with 100. An empty list leaves a unit without streets.
        for (size_t i = 0; i < pieces.size(); ++i) {
            const std::string name = "Street" + std::to_string(i);
            DbString s;
            s.Set(name, 1, 49);
            DbRoadName road;
            road.m_officialNames.push_back(insert(s));
            const dbReference<DbRoadName> roadRef = insert(road);
            DbStreet street;
            street.m_name = name;
            street.m_smallestUnit = unit;
            for (int k = 0; k < pieces[i]; ++k) {
                DbRoutingEdge e; // no nodes: dead ends at both ends
                // All the edges of a street share one road name; with no nodes to join them, each
                // still counts as a piece of its own.
                e.m_roadName = roadRef;
                street.m_edges.push_back(insert(e));
            }
            // The link is kept on both sides: the street already names its unit, and here the unit
            // lists the street. The unit is written once, after the loop.
            u.m_streets.push_back(insert(street));
        }
        update(unit, u);
        return unit;
    }
    // A road name of its own with the one official name.
    static dbReference<DbRoadName> RoadName(const std::string& name)
    {
        DbString s;
        s.Set(name, 1, 49);
        DbRoadName road;
        road.m_officialNames.push_back(insert(s));
        return insert(road);
    }
    static void Name(const dbReference<DbRoutingEdge>& edge, const dbReference<DbRoadName>& name)
    {
        DbRoutingEdge e = Load(edge);
        e.m_roadName = name;
        update(edge, e);
    }
    // A street of the unit on the edges given.
    static dbReference<DbStreet> UnitStreet(const dbReference<DbSmallestUnit>& unit, const std::string& name,
                                            const std::vector<dbReference<DbRoutingEdge>>& edges)
    {
        // Links street and unit in both directions, as Unit does. The edges are only referenced,
        // so the same edges may be given to streets of several units.
        DbStreet street;
        street.m_name = name;
        street.m_smallestUnit = unit;
        for (const auto& e : edges)
            street.m_edges.push_back(e);
        const dbReference<DbStreet> ref = insert(street);
        DbSmallestUnit u = Load(unit);
        u.m_streets.push_back(ref);
        update(unit, u);
        return ref;
    }
    // The units, streets, areas and clusters as text, one record a line.
    static std::vector<std::string> GeocodingRecords()
    {
        // Made for comparing two runs. The text holds record ids and keeps the order of the lists,
        // so two runs are equal only if they created their records in the same sequence. Edges of
        // streets and rectangles of units are not part of it.
        std::vector<std::string> out;
        auto refs = [](const auto& list) {
            std::string text;
            for (const auto& r : list)
                text += " " + std::to_string(r.getOid());
            return text;
        };
        dbCursor<DbSmallestUnit> units;
        if (units.select() > 0)
            do
                out.push_back("unit " + std::to_string(units.currentId()) + " of " +
                              std::to_string(units->m_administrative.getOid()) + " zip " + units->m_zip + " streets" +
                              refs(units->m_streets));
            while (units.next());
        dbCursor<DbStreet> streets;
        if (streets.select() > 0)
            do
                out.push_back("street " + std::to_string(streets.currentId()) + " " + streets->m_name + " in " +
                              std::to_string(streets->m_smallestUnit.getOid()));
            while (streets.next());
        dbCursor<DbAdministrative> areas;
        if (areas.select() > 0)
            do
                out.push_back("area " + std::to_string(areas.currentId()) + " cluster " +
                              std::to_string(areas->m_administrativeCluster.getOid()) + " units" +
                              refs(areas->m_smallestUnits));
            while (areas.next());
        for (const DbAdministrativeCluster& c : Clusters())
            out.push_back("cluster " + std::to_string(c.m_clusterId) + " members" + refs(c.m_administratives));
        return out;
    }
    static std::vector<std::string> StreetNames(const dbReference<DbSmallestUnit>& unit)
    {
        std::vector<std::string> out;
        for (const auto& s : Load(unit).m_streets)
            out.push_back(Load(s).m_name);
        return out;
    }

    // Written to the configuration record by SetUp. With 1 the permanent cluster ids are counted
    // by the handler, with 0 they come from the agent, as ClusterIds shows.
    int32_t supplier = 1;
    FakeAgent agent;
    ClusterDbConfig config;
    NameWriterFI writer;
    TestGeocodingSetup setup;
    // Declared last and so destroyed first, while the agent, config and writer it points to still
    // exist.
    std::unique_ptr<TestAdministrativeHandler> handler;
};

// A cluster takes areas in the order of their official codes as long as the sum of export sizes
// stays within 8000. In the first case 5000 + 2500 = 7500 fits and 600 more would make 8100, so
// the third area opens a new cluster; the areas are inserted out of order to show that the code
// decides.
TEST_F(AdministrativeTest, ClustersAboveOrder8ByOfficialCodeOrderAndSize)
{
    const struct {
        const char* what;
        std::vector<std::pair<std::string, uint32_t>> areas; // code, export size
        std::vector<std::vector<std::string>> clusters;
    } cases[] = {
        {"5000, 2500, 600 in official-code order: {5000, 2500} and {600}",
         {{"276;03", 600}, {"276;01", 5000}, {"276;02", 2500}},
         {{"276;01", "276;02"}, {"276;03"}}},
        {"8000 exactly fits", {{"276;01", 7000}, {"276;02", 1000}}, {{"276;01", "276;02"}}},
        {"one over", {{"276;01", 7000}, {"276;02", 1001}}, {{"276;01"}, {"276;02"}}},
        {"an area larger than a cluster stands alone", {{"276;01", 9000}, {"276;02", 10}}, {{"276;01"}, {"276;02"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs an empty database: besides leftover areas, the check of record ids
        // below counts on the first cluster getting id 1.
        TearDown();
        SetUp();
        AllLog log;
        const AdminRef de = Country("Deutschland", 49, "276");
        // The name length is what remains of the wanted size, so sizes in the table must be above
        // 8: exactly 8 would give no name and 5 bytes, and less would wrap around in the unsigned
        // subtraction.
        for (const auto& [code, size] : c.areas)
            Area(de, code, size - 8); // 5 bytes and 3 per name
        ASSERT_TRUE(handler->CreateAdministrativeClusters());
        const std::vector<DbAdministrativeCluster> clusters = Clusters();
        // Must stop the test on a mismatch, because the loop indexes the expected clusters by the
        // same i.
        ASSERT_EQ(clusters.size(), c.clusters.size());
        for (size_t i = 0; i < clusters.size(); ++i) {
            std::vector<std::string> members;
            for (const AdminRef& m : clusters[i].m_administratives) {
                members.push_back(Load(m).m_officialCodeHierarchy);
                EXPECT_EQ(Load(m).m_administrativeCluster.getOid(), i + 1); // the cluster's record
            }
            EXPECT_EQ(members, c.clusters[i]);
            EXPECT_EQ(clusters[i].m_clusterId, int32_t(i)); // running numbers of the country
            EXPECT_FALSE(clusters[i].m_containsOrder8);
            EXPECT_FALSE(clusters[i].m_containsAlternativeAdministrative);
        }
        EXPECT_TRUE(log.Contains("...above order8 clustering done"));
        EXPECT_TRUE(log.Contains("splitted smallest units: 0"));
    }
}

// The 1024 areas add up to only 1024 * 5 = 5120 bytes, well under the 8000 of a cluster, so the
// split after 1023 can come from nothing but the limit on the number of members.
TEST_F(AdministrativeTest, AClusterHoldsAtMost1023Areas)
{
    const AdminRef de = Country("Deutschland", 49, "276");
    for (int i = 0; i < 1024; ++i) {
        char code[16];
        // Padding with zeros makes the order of the code texts the order of the numbers, so the
        // area left over is the last one, 1023.
        std::snprintf(code, sizeof code, "276;%04d", i);
        Area(de, code, 0); // 5 bytes each
    }
    ASSERT_TRUE(handler->CreateAdministrativeClusters());
    const std::vector<DbAdministrativeCluster> clusters = Clusters();
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[0].m_administratives.size(), 1023u);
    ASSERT_EQ(clusters[1].m_administratives.size(), 1u);
    EXPECT_EQ(Load(clusters[1].m_administratives[0]).m_officialCodeHierarchy, "276;1023");
}

// Covers the three kinds of cluster in one run: areas above the order-8 areas, an order-8 area
// with everything below it, and an alternative area. Two countries show that the numbering starts
// afresh in each.
TEST_F(AdministrativeTest, Order8AndAlternativeClusters)
{
    const AdminRef de = Country("Deutschland", 49, "276");
    const AdminRef by = Area(de, "276;09");
    const AdminRef muc = Area(by, "276;09;9162000", 8, true);
    // Has no cluster of its own; it must end up in the cluster of the order-8 area above it.
    const AdminRef city = Area(muc, "276;09;9162000;1");
    const AdminRef fs = Area(by, "276;09;9178124", 8, true);
    DbAdministrative freising = Load(fs);
    // Only this order-8 area of the country gets a city centre, so the warning checked at the end
    // must name the other one and not this one.
    freising.m_cityCenterValid = true;
    update(fs, freising);
    const AdminRef alt = Area(de, "276;A1", 4, false, true);
    const AdminRef at = Country("Oesterreich", 43, "040");
    const AdminRef tirol = Area(at, "040;7");
    const AdminRef kuf = Area(tirol, "040;7;70501", 8, true);
    AllLog log;
    ASSERT_TRUE(handler->CreateAdministrativeClusters());

    struct Expected {
        AdminRef area;
        // Order-8 and alternative clusters draw on the same count within a country, so the
        // alternative area follows the two order-8 areas with 1002. The clusters above order 8
        // have a separate count from 0.
        int32_t id;
        bool order8, alternative;
        std::vector<AdminRef> members;
    };
    // Each country numbers from 0 and counts its permanent ids from 1000 (TeleAtlas data).
    const std::vector<Expected> expected = {
        {by, 0, false, false, {by}},     {muc, 1000, true, false, {muc, city}}, {fs, 1001, true, false, {fs}},
        {alt, 1002, false, true, {alt}}, {tirol, 0, false, false, {tirol}},     {kuf, 1000, true, false, {kuf}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(Load(e.area).m_officialCodeHierarchy);
        const DbAdministrativeCluster c = Load(Load(e.area).m_administrativeCluster);
        EXPECT_EQ(c.m_clusterId, e.id);
        EXPECT_EQ(c.m_containsOrder8, e.order8);
        EXPECT_EQ(c.m_containsAlternativeAdministrative, e.alternative);
        // The order counts as well: the order-8 area comes before its child.
        EXPECT_EQ(std::vector<AdminRef>(c.m_administratives.begin(), c.m_administratives.end()), e.members);
        for (const AdminRef& m : e.members)
            EXPECT_EQ(Load(m).m_administrativeCluster, Load(e.area).m_administrativeCluster);
    }
    // With this supplier the permanent ids are counted without a request to the agent.
    EXPECT_TRUE(agent.asked.empty());
    // The eight letters n are the name that Area made from the length 8.
    EXPECT_EQ(log.Count("Order 8 (oid=" + std::to_string(muc.getOid()) + ", nnnnnnnn) has no city centre!"), 1);
    EXPECT_EQ(log.Count("Order 8 (oid=" + std::to_string(fs.getOid()) + ", nnnnnnnn) has no city centre!"), 0);
    EXPECT_EQ(log.StartingWith("Order8 cluster sizes (min): ").size(), 2u);
}

// The last argument of the call chooses between a permanent id and a running number.
TEST_F(AdministrativeTest, ClusterIds)
{
    const AdminRef de = Country("Deutschland", 49, "276");
    const AdminRef at = Country("Oesterreich", 43, "040");
    const AdminRef muc = Area(de, "276;9162000", 4, true);
    const AdminRef kuf = Area(at, "040;70501", 4, true);

    // TeleAtlas data: permanent ids count per country from 1000, others run from 0.
    EXPECT_EQ(handler->GetAdministrativeClusterId(muc, "276;9162000", true), 1000u);
    // The same area and code get a new id on the second call: here the id is counted, not looked
    // up, so each call uses one up.
    EXPECT_EQ(handler->GetAdministrativeClusterId(muc, "276;9162000", true), 1001u);
    EXPECT_EQ(handler->GetAdministrativeClusterId(kuf, "040;70501", true), 1000u);
    // The running numbers have a count of their own, untouched by the permanent ids handed out
    // before.
    EXPECT_EQ(handler->GetAdministrativeClusterId(muc, "276;9162000", false), 0u);
    EXPECT_EQ(handler->GetAdministrativeClusterId(muc, "276;9162000", false), 1u);
    EXPECT_TRUE(agent.asked.empty());
    EXPECT_FALSE(handler->HasFailed());

    // Other suppliers: the store's id of the text in the country.
    SetSupplier(0);
    // The handler that has just counted ids now asks the agent, so the supplier is read from the
    // record at the call and not kept from an earlier one.
    EXPECT_EQ(handler->GetAdministrativeClusterId(kuf, "040;70501", true), 5000u);
    EXPECT_EQ(agent.asked, std::vector<std::string>{"43:040;70501"});
    EXPECT_FALSE(handler->HasFailed());
    // The agent now refuses. The returned id means nothing in that case; the failure shows in
    // HasFailed, which was still false just before.
    agent.give = false;
    AllLog log;
    handler->GetAdministrativeClusterId(kuf, "040;70501", true);
    EXPECT_TRUE(handler->HasFailed());
    EXPECT_TRUE(log.Contains("ERROR: The permanent store gives no id for the administrative cluster 040;70501!"));
}

TEST_F(AdministrativeTest, RunningNumbersThatReachTheAgentsLimitFail)
{
    // Running numbers must stay below the agent's first permanent id. With a limit of 2 the
    // numbers 0 and 1 are allowed, and the third cluster would get 2.
    agent.limit = 2;
    const AdminRef de = Country("Deutschland", 49, "276");
    for (const char* code : {"276;1", "276;2", "276;3"})
        Area(de, code, 7000);
    AllLog log;
    Asserts asserts;
    EXPECT_FALSE(handler->CreateAdministrativeClusters());
    EXPECT_TRUE(handler->HasFailed());
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(
        log.Count("ERROR: Administrative cluster number 2 reaches the first permanent id 2; the ids would collide!"),
        1);
}

TEST_F(AdministrativeTest, HierarchySwitchOffRebuildsTheClusters)
{
    const AdminRef de = Country("Deutschland", 49, "276");
    const AdminRef by = Area(de, "276;09");
    // A cluster left from before, with a number the new run would not give, so that it can be told
    // apart if it survives.
    DbAdministrativeCluster old;
    old.m_clusterId = 77;
    insert(old);
    config.geocoding_hierarchy = false;
    ASSERT_TRUE(handler->CreateAdministrativeClusters());
    const std::vector<DbAdministrativeCluster> clusters = Clusters();
    // The old cluster is gone and the only new one holds the area below the country; the country
    // itself is a member of none.
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].m_clusterId, 0);
    EXPECT_EQ(clusters[0].m_administratives[0], by);
}

// A smallest unit may hold 255 on-board streets. In the first case 200 + 100 = 300 is too many, so
// the second street opens a new unit, where 100 + 50 fit. In the third case the street of 300
// could not fit into any unit and is taken out; the remaining 200 + 50 = 250 need no split.
TEST_F(AdministrativeTest, SplittingSmallestUnits)
{
    const struct {
        const char* what;
        std::vector<int> pieces;
        std::vector<std::vector<std::string>> units; // streets of the unit, then of the new units
        // Streets taken out of their unit because they alone exceed the limit.
        int removed;
    } cases[] = {
        {"200, 100, 50: the last two move into a new unit", {200, 100, 50}, {{"Street0"}, {"Street1", "Street2"}}, 0},
        {"255 fit", {200, 55}, {{"Street0", "Street1"}}, 0},
        {"a street of 300 leaves its unit and does not count", {200, 300, 50}, {{"Street0", "Street2"}}, 1},
        {"three parts", {200, 200, 200}, {{"Street0"}, {"Street2"}, {"Street1"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const AdminRef de = Country("Deutschland", 49, "276");
        // Units are split where they belong to an order-8 area, hence the flag.
        const AdminRef muc = Area(de, "276;9162000", 4, true);
        const dbReference<DbSmallestUnit> unit = Unit(muc, c.pieces);
        AllLog log;
        handler->CreateAdministrativeClusters();
        const DbAdministrative area = Load(muc);
        ASSERT_EQ(area.m_smallestUnits.size(), c.units.size());
        // The original record stays first in the area's list and keeps the first streets; the new
        // units follow it.
        EXPECT_EQ(area.m_smallestUnits[0], unit);
        for (size_t i = 0; i < c.units.size(); ++i) {
            const dbReference<DbSmallestUnit> u = area.m_smallestUnits[i];
            // The order of the new units is checked too: in the case of three parts the unit of
            // Street2 stands before that of Street1.
            EXPECT_EQ(StreetNames(u), c.units[i]) << i;
            const DbSmallestUnit record = Load(u);
            // A new unit takes over zip, area and rectangle of the one it was split from, and each
            // street that moved must name its new unit.
            EXPECT_EQ(record.m_zip, "80331");
            EXPECT_EQ(record.m_administrative, muc);
            EXPECT_EQ(record.m_boundingRect, dbRectangle(0, 1000, 500, 1500));
            for (const auto& s : record.m_streets)
                EXPECT_EQ(Load(s).m_smallestUnit, u);
        }
        // Counts the units that were split, not the parts: three parts out of one unit are still
        // one split.
        const int splits = c.units.size() > 1 ? 1 : 0;
        EXPECT_EQ(handler->GetSplitSmallestUnitCount(), uint32_t(splits));
        EXPECT_EQ(log.Count("Splitted smallest unit: id(" + std::to_string(unit.getOid()) + ")"), splits);
        EXPECT_EQ(log.Count("* Removing smallest unit becuse it has     *"), c.removed);
        EXPECT_EQ(handler->GetRemovedStreetCount(), uint32_t(c.removed));
        EXPECT_EQ(log.Contains("streets removed from their smallest units: 1"), c.removed == 1);
    }
}

// With workers the clustering reads the network in parts and analyses every street ahead of the
// splitting, each worker through a connection of its own: the units, streets, areas and clusters,
// and the log with what the analyses reported (where the splitting meets their streets), are
// those of the clustering on the calling thread alone.
TEST_F(AdministrativeTest, StreetsAnalysedOnWorkersSplitAsOnTheCallingThread)
{
    struct Result {
        std::vector<std::string> records, log;
        uint32_t ahead = 0, splits = 0, removed = 0;
        uint64_t assertions = 0;
    };
    // Builds the same data from an empty database on each call, so that record ids agree between
    // the runs and the texts can be compared directly. 0 threads means the calling thread alone.
    auto run = [this](unsigned threads) {
        TearDown();
        SetUp();
        const AdminRef de = Country("Deutschland", 49, "276");
        const AdminRef by = Area(de, "276;09");
        const AdminRef muc = Area(by, "276;09;9162000", 4, true);
        const AdminRef fs = Area(by, "276;09;9178124", 4, true);
        const AdminRef place = Area(fs, "276;09;9178124;1");
        // Split into two units, one street removed.
        Unit(muc, {200, 300, 100, 50});
        // A street of three edges in a row with a side edge without road name at the middle node,
        // which the analysis logs.
        const dbReference<DbSmallestUnit> side = Unit(fs, {3});
        const auto n1 = Node(0, 0), n2 = Node(100, 0), n3 = Node(200, 0), n4 = Node(300, 0), n5 = Node(100, 100);
        const auto ring = RoadName("Ringweg");
        const auto e1 = Edge(n1, n2), e2 = Edge(n2, n3), e3 = Edge(n3, n4);
        // The side edge never gets a road name; meeting it at n2 is what produces the log line
        // counted below.
        Edge(n2, n5);
        for (const auto& e : {e1, e2, e3})
            Name(e, ring);
        UnitStreet(side, "Ringweg", {e1, e2, e3});
        // A street whose nodes list each other's edge among their meeting edges: the analysis
        // asserts where it turns onto an edge that does not end at the node.
        const auto m1 = Node(0, 500), m2 = Node(100, 500), m3 = Node(200, 500), m4 = Node(300, 500);
        const auto bad = RoadName("Bruchweg");
        const auto f1 = Edge(m1, m2), f2 = Edge(m3, m4);
        Name(f1, bad);
        Name(f2, bad);
        // The two edges have a gap between m2 and m3. Each node at the gap is made to list the
        // edge from the other side, which does not end there.
        for (const auto& [node, edge] : {std::pair(m2, f2), std::pair(m3, f1)}) {
            DbRoutingNode n = Load(node);
            n.m_meetingEdges.push_back(edge);
            update(node, n);
        }
        UnitStreet(side, "Bruchweg", {f1, f2});
        // The units of the areas below an order-8 area are not split: their streets, analysed
        // ahead as every street, report nothing.
        const dbReference<DbSmallestUnit> below = Unit(place, {});
        // Uses the edges that make the analysis assert. If the results for this street were
        // reported as well, the run with workers would count more assertions than the run without.
        UnitStreet(below, "Bruchweg", {f1, f2});
        // The workers read through their own connections and see only what has been committed.
        ProDatabase::Cluster().commit();

        // Lives only as long as this run, so the handler must not cluster again after the return
        // until SetUp has replaced it.
        WorkerPool pool(threads);
        handler->SetWorkerPool(&pool);
        Result r;
        {
            // The block ends the capture before the records are read back, so that only the
            // clustering contributes to the log and the assertion count.
            const Asserts assertions;
            AllLog log;
            EXPECT_TRUE(handler->CreateAdministrativeClusters());
            r.log = log.lines;
            r.assertions = assertions.Count();
        }
        r.records = GeocodingRecords();
        r.ahead = handler->GetStreetsAnalysedAhead();
        r.splits = handler->GetSplitSmallestUnitCount();
        r.removed = handler->GetRemovedStreetCount();
        return r;
    };
    const Result alone = run(0);
    const Result workers = run(3);
    EXPECT_EQ(alone.ahead, 0u);
    // Four streets in the unit of the first order-8 area, three in the side unit and one in the
    // unit below.
    EXPECT_EQ(workers.ahead, 8u); // every street of the database
    EXPECT_EQ(alone.splits, 1u);
    EXPECT_EQ(alone.removed, 1u);
    // Makes sure the comparison below has something to compare: without any assertion or log line
    // from the analysis, two silent runs would also be equal.
    EXPECT_GT(alone.assertions, 0u);
    const auto withoutName = [](const std::vector<std::string>& lines) {
        // A search backwards from position 0 can match only at the start of the line, so this
        // tests the prefix.
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("Edge without roadname. oid(", 0) == 0; });
    };
    EXPECT_GT(withoutName(alone.log), 0);
    EXPECT_EQ(workers.records, alone.records);
    // Compares the lines in their order, so a worker's report must appear where the splitting
    // reaches the street and not when the worker finished.
    EXPECT_EQ(workers.log, alone.log);
    EXPECT_EQ(workers.splits, alone.splits);
    EXPECT_EQ(workers.removed, alone.removed);
    EXPECT_EQ(workers.assertions, alone.assertions);
}

TEST_F(AdministrativeTest, CityCentresSpreadOnlyInLongHaulDatabases)
{
    for (bool longHaul : {false, true}) {
        SCOPED_TRACE(longHaul);
        TearDown();
        SetUp();
        // The flag is set in the stored record before the step runs; the step is called without a
        // handler and gets only the country.
        dbCursor<DbClusterConfig> c(dbCursorForUpdate);
        c.select();
        c->m_longHaul = longHaul;
        c.update();
        const AdminRef de = Country("Deutschland", 49, "276");
        const AdminRef muc = Area(de, "276;9162000", 4, true);
        const AdminRef city = Area(muc, "276;9162000;1");
        DbAdministrative m = Load(muc);
        m.m_cityCenter = DbCoord(500, 1500);
        m.m_cityCenterValid = true;
        update(muc, m);
        AdministrativePostProcessorFI::PropagateCityCentres(de);
        const DbAdministrative child = Load(city);
        // Without the long-haul flag the child keeps the default coordinate and stays without a
        // valid centre; with it, it takes over both values from the order-8 area above.
        EXPECT_EQ(child.m_cityCenterValid, longHaul);
        EXPECT_EQ(child.m_cityCenter, longHaul ? DbCoord(500, 1500) : DbCoord());
    }
}

// The rectangle of an area is the union of its units' rectangles. For the order-8 area the smaller
// minima of the two that count are -50 and 1000, the larger maxima 100 and 1200. The child's
// rectangle lies inside this one and would not change it.
TEST_F(AdministrativeTest, Order8sAndAlternativesTakeTheirUnitsRectanglesAndZones)
{
    const AdminRef de = Country("Deutschland", 49, "276");
    const AdminRef muc = Area(de, "276;9162000", 4, true);
    const AdminRef city = Area(muc, "276;9162000;1");
    const AdminRef alt = Area(de, "276;A", 4, false, true);
    // The last argument is the zone that the order-8 and alternative records are expected to take
    // over through their units.
    DbRoutingCluster zone5(0, 300, 49, false, 5);
    const dbReference<DbRoutingCluster> cluster = insert(zone5);
    // Adds a unit that refers to the one routing cluster, so all units agree on the zone.
    auto unit = [&](const AdminRef& owner, const char* zip, const dbRectangle& r) {
        DbAdministrative a = Load(owner);
        dbReference<DbSmallestUnit> u;
        a.AddSmallestUnit(owner, zip, u);
        update(owner, a);
        DbSmallestUnit record = Load(u);
        record.m_boundingRect = r;
        record.AddReferencedCluster(cluster);
        update(u, record);
    };
    unit(muc, "80331", dbRectangle(0, 1000, 100, 1100));
    unit(muc, "80333", dbRectangle(-50, 1050, 80, 1200));
    unit(muc, "80335", dbRectangle()); // an empty rectangle counts for nothing
    unit(city, "80336", dbRectangle(10, 1010, 20, 1020));
    unit(alt, "80339", dbRectangle(5, 6, 7, 8));
    AdministrativePostProcessorFI::UpdateOrder8s(de);
    AdministrativePostProcessorFI::UpdateAlternativeAdministratives(de);
    EXPECT_EQ(Load(muc).m_rect, dbRectangle(-50, 1000, 100, 1200));
    EXPECT_EQ(Load(Load(muc).m_order8).m_exportZone, 5);
    // The child is not an order-8 area itself, yet it gets a rectangle from its own unit.
    EXPECT_EQ(Load(city).m_rect, dbRectangle(10, 1010, 20, 1020));
    EXPECT_EQ(Load(alt).m_rect, dbRectangle(5, 6, 7, 8));
    EXPECT_EQ(Load(Load(alt).m_alternativeAdministrative).m_exportZone, 5);
}

TEST_F(AdministrativeTest, LevelCountersStopAtLevelFive)
{
    for (int level : {0, 1, 5, 6, 9, -1})
        handler->CountLevel(level);
    const auto counts = handler->GetLevelCounts();
    // One count for each level from 0 to 5. The values 6, 9 and -1 are ignored and not moved to
    // the nearest level; otherwise the last count would be 3 and the first 2.
    EXPECT_EQ(std::vector<uint32_t>(counts.begin(), counts.end()), (std::vector<uint32_t>{1, 1, 0, 0, 0, 1}));
}
} // namespace

// The map drawing driver with the test flavour: its steps and failures, its place among the
// compiler driver's import steps, and a generated town whose clusters are checked as a whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Configuration/AppConfig.h"
#include "Configuration/ClusterDbConfig.h"
#include "Configuration/QVFCreator.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapConfiguration.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPoint.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "Import/MapDrawingFI/MapDrawingHandlerFI.h"
#include "Import/POIFI/POIHandlerFI.h"
#include "ImportFD/ImportFDNT/HandlerFactoryFDNT.h"
#include "tests/common/AllRecords.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/MapDrawingScenarios.h"
#include "tests/map_drawing_import/MapDrawingTestDb.h"
#include "tests/map_drawing_import/MapDump.h"

namespace {

// One straight edge of two points per call, in zone 1.
class OneEdgeSource : public MapShapeSource {
public:
    // The edge reaches the receiver whatever m_ok says, so a source told to fail has already
    // delivered something when it returns false. The source keeps no pointer to the edge and does
    // not delete it; the receiver gets the raw pointer.
    bool Read(const MrString&, MapShapeReceiver& receiver) override
    {
        // Counts the calls, so that a test can tell on how many levels the driver asked for public
        // transport.
        ++m_reads;
        MapEdge* e = new MapEdge(14, 1);
        e->m_points.Add(MapMercatorPoint(0, 1000));
        e->m_points.Add(MapMercatorPoint(500, 1000));
        receiver.ReceiveEdge(e);
        return m_ok;
    }
    int m_reads = 0;
    bool m_ok = true;
};

// The polygon factory of the flavour, counting its groups.
class CountingPolygonFactory : public TestMapPolygonFactory {
public:
    void CreatePolygons(const AreaFeatureList& areas, uint32_t first, uint32_t last, VyArray<MapPolygon*>& out) override
    {
        // The range is noted before the real factory runs. Both ends belong to the group: a group
        // of one area arrives as (0,0), (1,1) or (2,2).
        m_groups.emplace_back(first, last);
        TestMapPolygonFactory::CreatePolygons(areas, first, last, out);
    }
    std::vector<std::pair<uint32_t, uint32_t>> m_groups;
};

// The flavour's provider as one that keeps no records of its scan.
class ForgetfulProvider : public TestMapProvider {
public:
    uint32_t GetAreaFeatures(uint32_t level, AreaFeatureList& areas) override
    {
        // The scan itself stays that of the flavour; only its records are emptied afterwards,
        // while the returned count and the list stay as they were. A driver that relied on the
        // records alone would find nothing here.
        const uint32_t n = TestMapProvider::GetAreaFeatures(level, areas);
        GetAreaRecords().clear();
        return n;
    }
};

// The driver keeping every level's shape points.
class ObservedDriver : public MapDrawingHandlerFI {
public:
    // One list of coordinates per zoom level, six in all, indexed by the level that the hook below
    // receives.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> m_points =
        std::vector<std::vector<std::pair<int32_t, int32_t>>>(6);

protected:
    void OnLevelShapes(uint32_t level, const VyArray<MapShape*>& shapes) override
    {
        // Coordinates are copied rather than pointers kept, so the lists can be read after the run
        // whatever becomes of the shapes. WholeTownInvariantsAndTwoRuns looks up these points in
        // the stored clusters.
        for (int s = 0; s < shapes.GetSize(); ++s)
            for (uint32_t i = 0; i < shapes[s]->GetPointCount(); ++i)
                m_points[level].emplace_back(shapes[s]->GetPoint(i).GetX(), shapes[s]->GetPoint(i).GetY());
    }
};

// The parts are members because the driver is handed bare pointers to them; the driver is a local
// of the test and is gone before they are. Config and polygon factory keep their state when a test
// loops over several runs, so such tests set or clear them for each run.
class MapDriverTest : public MapDrawingTestDb {
protected:
    // A driver wired by hand with the flavour's parts (any of them left out on request).
    template <class Driver = MapDrawingHandlerFI>
    std::unique_ptr<Driver> Wire(bool withProvider = true, TestMapProvider* provider = nullptr)
    {
        auto d = std::make_unique<Driver>();
        // A provider passed in replaces the member one but is wired in the same way, so it must
        // outlive the returned driver.
        TestMapProvider& p = provider != nullptr ? *provider : m_provider;
        p.SetFeatureProxyFactory(&m_proxies);
        p.SetClusterDbConfig(&m_config);
        // A new edge factory for each wiring: it has a map of country ids as a member, and a fresh
        // one starts empty after the databases were reopened.
        m_edges = std::make_unique<TestMapEdgeFactory>();
        m_edges->SetFeatureProxyFactory(&m_proxies);
        m_polygons.SetFeatureProxyFactory(&m_proxies);
        d->SetClusterDbConfig(&m_config);
        // Null here is the case of a missing element provider, which Run has to report.
        d->SetElementProvider(withProvider ? &p : nullptr);
        d->SetEdgeFactory(m_edges.get());
        d->SetPolygonFactory(&m_polygons);
        d->SetPointFactory(&m_points);
        d->SetFeatureProxyFactory(&m_proxies);
        return d;
    }
    static std::vector<int> ClustersPerLevel()
    {
        // Index is the zoom level. at() throws on a level outside 0 to 5 instead of writing past
        // the vector.
        std::vector<int> n(6, 0);
        for (const DbMapCluster& c : qvftest::AllRecords<DbMapCluster>())
            ++n.at(c.m_zoomLevel);
        return n;
    }
    static std::string Dump()
    {
        // The text of the map tables is what two runs are compared by, and what the dump tool has
        // to print.
        std::ostringstream out;
        DumpMapTables(out);
        return out.str();
    }

    ClusterDbConfig m_config;
    FeatureProxyFactoryFDTA m_proxies;
    TestMapProvider m_provider;
    std::unique_ptr<TestMapEdgeFactory> m_edges; // made with the databases open
    CountingPolygonFactory m_polygons;
    TestMapPointFactory m_points;
};

// A waterway of three line features A-B-C-D and three woods of three export zones.
GDFBuilder SmallScene()
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    std::vector<dbReference<DbNewNode>> nodes;
    std::vector<dbReference<DbPointFeature>> junctions;
    // Nodes lie at x = 0, 300, 600 and 900 on the line y = 1000. Having them in one line matters:
    // the finished edge can drop B and C and is left with 2 points.
    for (int i = 0; i < 4; ++i) {
        nodes.push_back(b.Node(i * 300, 1000));
        junctions.push_back(b.Point(4120, {nodes.back()}));
        b.EditPoint(junctions.back()).m_exportZone = 1;
    }
    // Neighbouring features share a junction, so B and C join exactly two lines and the chain can
    // run through them. All three lines are in zone 1, as a zone border would cut it.
    for (int i = 0; i < 3; ++i) {
        DbLineFeature& l =
            b.EditLine(b.Line(4310, {{b.Edge(nodes[i], nodes[i + 1]), 0}}, junctions[i], junctions[i + 1]));
        l.m_exportZone = 1;
    }
    MapAreaSketch s(b);
    // The woods span x = 300-500, 600-800 and 900-1100, 100 units apart. They share neither an
    // edge nor a zone, so no two of them can end up in one group.
    for (int z = 1; z <= 3; ++z)
        s.Area(7120, {s.Face({{{z * 300, 2000}, {z * 300, 2200}, {z * 300 + 200, 2200}, {z * 300 + 200, 2000}}})}, z);
    return b;
}

// The same scene is imported twice, and both passes must meet the same expectations: records of
// the scan may save the driver work but must not change what it draws.
TEST_F(MapDriverTest, StepsOfARun)
{
    // With the area records of the provider's scan, and with a provider that keeps none.
    ForgetfulProvider forgetful;
    // The cast gives both list entries one pointer type, without which the braces would have no
    // common element type.
    for (TestMapProvider* provider : {&m_provider, static_cast<TestMapProvider*>(&forgetful)}) {
        SCOPED_TRACE(provider == &m_provider ? "records kept" : "no records kept");
        // New databases for the second pass; clusters and the configuration of the first would
        // otherwise be counted again.
        Reopen(SmallScene());
        // The polygon factory is a member of the fixture and still holds the groups of the pass
        // before.
        m_polygons.m_groups.clear();
        LogCapture log;
        auto driver = Wire(true, provider);
        ASSERT_TRUE(driver->Run());
        // Levels 2 to 5 (the 900 m are below the accuracy of levels 0 and 1): the chain is one edge, its
        // three features consumed by the first; every level: the three woods of three zones are three
        // groups of one area each.
        EXPECT_EQ(log.Count("1 edges with 2 points total."), 4);
        // Two of these lines are the waterway on levels 0 and 1, the other six the road group,
        // which is empty on all six levels.
        EXPECT_EQ(log.Count("0 edges with 0 points total."), 2 + 6); // and the empty road group
        // Six levels with three groups each.
        ASSERT_EQ(m_polygons.m_groups.size(), 18u);
        for (size_t i = 0; i < m_polygons.m_groups.size(); ++i) {
            // Groups come level by level, so entry 4 is the second group of level 1 and has to
            // cover area 1 alone.
            EXPECT_EQ(m_polygons.m_groups[i].first, i % 3) << i;
            EXPECT_EQ(m_polygons.m_groups[i].second, i % 3) << i;
        }
        // No point features on levels 0 to 3.
        EXPECT_EQ(log.Count("0 map point elements total."), 6);
        // One record describes all levels; its list is in level order, from the coarsest to the
        // finest.
        const std::vector<DbMapConfiguration> configurations = qvftest::AllRecords<DbMapConfiguration>();
        ASSERT_EQ(configurations.size(), 1u);
        std::vector<std::pair<int32_t, bool>> levels;
        for (const DbZoomLevel& z : configurations[0].m_zoomLevelList)
            levels.emplace_back(z.m_realMetersPerPixel, z.m_incompleteStreets);
        // Only the last level is marked as having incomplete streets, and it is also the one with
        // 0 metres per pixel.
        EXPECT_EQ(levels, (std::vector<std::pair<int32_t, bool>>{
                              {6700, false}, {2000, false}, {200, false}, {44, false}, {14, false}, {0, true}}));
        // Level 5: the waterway and a wood in zone 1, one wood in each other zone.
        EXPECT_EQ(ClustersPerLevel()[5], 3);
    }
}

// The GDF database is empty and the map from it is switched off, so whatever is stored comes from
// the public-transport source.
TEST_F(MapDriverTest, PublicTransportOnlyAndEmptyStatistics)
{
    Open(GDFBuilder(GDFBuilder::TeleAtlas));
    m_config.m_mapFromGdf = false;
    m_config.m_publicTransport = true;
    OneEdgeSource source;
    LogCapture log;
    auto driver = Wire();
    driver->SetPublicTransportSource(&source);
    ASSERT_TRUE(driver->Run());
    // Read once for level 4 and once for level 5; the clusters checked next are on just these
    // levels.
    EXPECT_EQ(source.m_reads, 2);
    EXPECT_EQ(ClustersPerLevel(), (std::vector<int>{0, 0, 0, 0, 1, 1}));
    // One edge is reported on each of the two levels, and the two stored edges below are one per
    // level, not one shared by both.
    EXPECT_EQ(log.Count("1 VESTREL public traffic edges created."), 2);
    EXPECT_EQ(qvftest::AllRecords<DbMapEdge>().size(), 2u);
    // Levels without a cluster are still listed in the configuration.
    EXPECT_EQ(qvftest::AllRecords<DbMapConfiguration>().at(0).m_zoomLevelList.size(), 6u);

    // The statistics of a level without shapes: the rows of 4 and 5 bits.
    log.lines.clear();
    driver->LogDeltaBitStatistics(3);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Bits EdgePoints PolyPoints", "4\t0\t0", "5\t0\t0"}));
}

// Each case spoils one precondition of the same scene. Run has to return false, log the reason and
// leave no configuration record behind.
TEST_F(MapDriverTest, RunsThatFail)
{
    struct Case {
        const char* name;
        bool withConfigRecord = true;
        bool withProvider = true;
        bool publicTransport = false;
        bool sourceFails = false;
        std::string line;
    };
    // The last two cases share their message: one has no source wired and the file does not exist,
    // the other has a source whose Read returns false.
    const std::vector<Case> cases = {
        {"no element provider", true, false, false, false, "ERROR: The map drawing import has no element provider!"},
        {"no DbClusterConfig", false, true, false, false,
         "ERROR: The map drawing import needs exactly one DbClusterConfig record in the cluster database!"},
        {"a public-transport file that is missing", true, true, true, false,
         "ERROR: The public-transport file pt.xml could not be read!"},
        {"an unreadable public-transport file", true, true, true, true,
         "ERROR: The public-transport file pt.xml could not be read!"},
    };
    for (const Case& c : cases) {
        // Reopened for each case, so that the check for an empty configuration table speaks of
        // this run only.
        Reopen(SmallScene(), 0, c.withConfigRecord);
        // The config is shared by all cases, hence set in each of them, also back to false.
        m_config.m_publicTransport = c.publicTransport;
        m_config.m_publicTransportFile = MrString("pt.xml");
        OneEdgeSource source;
        // The source still hands over its edge before it returns false, so a run that has received
        // shapes must fail all the same.
        source.m_ok = !c.sourceFails;
        LogCapture log;
        auto driver = Wire(c.withProvider);
        // In the other public-transport case no source is set, and the driver has to deal with the
        // file name itself.
        if (c.sourceFails)
            driver->SetPublicTransportSource(&source);
        EXPECT_FALSE(driver->Run()) << c.name;
        EXPECT_TRUE(log.Contains(c.line)) << c.name;
        EXPECT_TRUE(qvftest::AllRecords<DbMapConfiguration>().empty()) << c.name;
    }
}

// Here the import is reached through QVFCreator and a handler factory, not wired by hand, so the
// case also covers how the creator turns a missing or failed map step into its own result.
TEST_F(MapDriverTest, ImportStepOfTheCompilerDriver)
{
    enum Flavour { kTest, kTeleAtlas, kNavteq, kNone };
    // A flavour without a map drawing import.
    struct PlainFactory : HandlerFactoryFD {
        POIHandlerFI* CreatePOIHandler() override { return new POIHandlerFI(); }
        const char* FlavourName() const override { return "Plain"; }
    };
    struct Case {
        const char* name;
        Flavour flavour;
        bool withConfigRecord;
        bool ok;
        std::string line;
    };
    // A failing run is made by leaving out the DbClusterConfig record; the expected line is the
    // one of the step, not the driver's own. The Navteq factory is run over the same TeleAtlas
    // scene.
    const std::vector<Case> cases = {
        {"the test flavour", kTest, true, true, ""},
        {"a failing run", kTest, false, false, "ERROR: The map drawing could not be built!"},
        {"the TeleAtlas flavour", kTeleAtlas, true, true, ""},
        {"the Navteq flavour", kNavteq, true, true, ""},
        {"a flavour without map drawing", kNone, true, false,
         "ERROR: The map drawing import is not available for Plain data in this build!"},
    };
    for (const Case& c : cases) {
        Reopen(SmallScene(), 0, c.withConfigRecord);
        AppConfig config;
        ClusterDbConfig& cluster = config.GetClusterDbConfig();
        // With the other steps named here off, the result of RunImportSteps hangs on the map step.
        cluster.global_elements = false;
        cluster.routing_guidance = false;
        cluster.geocoding = false;
        cluster.poi = false;
        cluster.tmc = false;
        cluster.map = true;
        QVFCreator creator;
        creator.SetConfig(&config);
        TestMapHandlerFactory test;
        HandlerFactoryFDTA teleAtlas;
        HandlerFactoryFDNT navteq;
        PlainFactory plain;
        // The casts give the branches one common base type. The conditional then yields a
        // reference to one of the four objects, not a copy, so overridden methods are still found.
        HandlerFactoryFD& factory = c.flavour == kTest        ? static_cast<HandlerFactoryFD&>(test)
                                    : c.flavour == kTeleAtlas ? static_cast<HandlerFactoryFD&>(teleAtlas)
                                    : c.flavour == kNavteq    ? static_cast<HandlerFactoryFD&>(navteq)
                                                              : plain;
        // The factory needs the config before the steps run.
        factory.SetClusterDbConfig(&cluster);
        LogCapture log;
        EXPECT_EQ(creator.RunImportSteps(factory), c.ok) << c.name;
        EXPECT_TRUE(c.line.empty() || log.Contains(c.line)) << c.name;
        // Clusters must exist exactly when the step succeeded: a success that draws nothing fails
        // here, as does a failure that leaves clusters.
        EXPECT_EQ(qvftest::AllRecords<DbMapCluster>().empty(), !c.ok) << c.name;
    }
}

// ---- a generated town --------------------------------------------------------------------------

// 24 x 24 junctions 100 units apart (1,104 road elements), a wood in every block of 3 x 3 cells, a
// lake over the whole town with an island, a point of class 8000 and two city centres.
GDFBuilder Town()
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    // A grid of 24 x 24 junctions has 2 x 24 x 23 = 1,104 connections and is 23 x 100 = 2,300
    // units wide.
    WriteMapDrawingTown(b, 24, 100, 3, 7120);
    MapAreaSketch s(b);
    // The lake is 2,400 wide, from -50 to 2,350, so its outline lies outside the grid in x and
    // clusters in the middle see only water.
    s.Area(4310, {s.Face({{{-50, 950}, {-50, 3350}, {2350, 3350}, {2350, 950}}})});
    s.Area(4310, {s.Face({{{1000, 2000}, {1000, 2300}, {1300, 2300}, {1300, 2000}}})});
    // The point sits in the centre of the square from (1000,2000) to (1300,2300) drawn above.
    b.EditPoint(b.Point(8000, {b.Node(1150, 2150)})).m_exportZone = 1;
    return b;
}

void AddCityCentres()
{
    // These records go into the cluster database, not the GDF one, so they must be written after
    // each Reopen and before Run. Both places share one DbOrder8 of zone 1, which is inserted
    // first because they refer to it.
    DbOrder8 zone;
    zone.m_exportZone = 1;
    const dbReference<DbOrder8> order8 = insert(zone);
    for (const auto& [name, x, population] :
         {std::tuple<const char*, int32_t, int32_t>{"Grosstadt", 500, 1500000}, {"Dorf", 1700, 800}}) {
        DbString s;
        s.m_text = name;
        DbAdministrative a;
        // The name is a record of its own and has to be inserted before the place can hold its
        // reference.
        a.m_names.push_back(insert(s));
        a.m_order8 = order8;
        a.m_cityCenter = DbCoord(x, 1500);
        a.m_cityCenterValid = true;
        a.m_population = population;
        insert(a);
    }
}

int64_t Offset(int32_t v, int32_t origin, int32_t unit)
{
    // Widened to 64 bits first, since the difference of two 32-bit coordinates may not fit in 32.
    // Rounds to the nearest unit, halves away from zero: 1010 from 1000 in units of 4 is 2.5 and
    // gives 3. The unit must not be 0.
    return std::llround(static_cast<double>(int64_t(v) - origin) / unit);
}

TEST_F(MapDriverTest, WholeTownInvariantsAndTwoRuns)
{
    // Built once and used for both runs, so a difference between the dumps can only arise in the
    // import.
    const GDFBuilder b = Town();
    std::string first;
    std::string firstFile;
    for (int run = 0; run < 2; ++run) {
        Reopen(b);
        AddCityCentres();
        auto driver = Wire<ObservedDriver>();
        ASSERT_TRUE(driver->Run());
        // Per level, the coordinates found in clusters and the cluster ids, both checked after all
        // clusters were read.
        std::vector<std::set<std::pair<int32_t, int32_t>>> drawn(6);
        std::vector<std::vector<int>> ids(6);
        for (const DbMapCluster& c : qvftest::AllRecords<DbMapCluster>()) {
            SCOPED_TRACE("level " + std::to_string(c.m_zoomLevel) + " cluster " + std::to_string(c.m_clusterID));
            ids[c.m_zoomLevel].push_back(c.m_clusterID);
            const int32_t x0 = c.m_rect.lowX(), y0 = c.m_rect.lowY(), unit = c.m_unitSize;
            // Stops here because the offsets below divide by the unit.
            ASSERT_GT(unit, 0);
            int64_t entries = 0;
            // A point may not lie left of or below its cluster's corner, and its distance in units
            // must fit in 16 bits. It is noted as drawn even if a check fails, so one fault is not
            // reported a second time as a missing point.
            auto check = [&](int32_t x, int32_t y) {
                EXPECT_GE(x, x0);
                EXPECT_GE(y, y0);
                EXPECT_LE(Offset(x, x0, unit), 65535);
                EXPECT_LE(Offset(y, y0, unit), 65535);
                drawn[c.m_zoomLevel].insert({x, y});
            };
            for (const auto& ref : c.m_edges) {
                DbMapEdge e;
                ASSERT_TRUE(load(ref, e));
                EXPECT_GE(e.m_geometry.size(), 2u);
                // Only inner points count against the cluster's limit: an edge of 5 points adds 3,
                // one of 2 points adds none.
                entries += std::max<int64_t>(0, int64_t(e.m_geometry.size()) - 2);
                for (const DbCoord& p : e.m_geometry)
                    check(p.m_x, p.m_y);
            }
            for (const auto& ref : c.m_points) {
                DbMapPoint p;
                ASSERT_TRUE(load(ref, p));
                ++entries;
                check(p.m_pos.m_x, p.m_pos.m_y);
            }
            for (const auto& ref : c.m_polygons) {
                DbMapPolygon p;
                ASSERT_TRUE(load(ref, p));
                // Asserted, as the ring walk and back() below need points to work on.
                ASSERT_GE(p.m_geometry.size(), 3u);
                EXPECT_TRUE(p.m_geometry.back().m_isEndPoint);
                // Rings of at least 3 points; a segment starting at an artificial point runs along a
                // side of the cluster (it is horizontal or vertical).
                size_t ringStart = 0, ringEnd = 0;
                for (size_t i = 0; i < p.m_geometry.size(); ++i) {
                    // At the first point of a ring its end is looked up once. With end points at 3
                    // and 7 the rings are 0-3 and 4-7.
                    if (i == ringStart) {
                        ringEnd = i;
                        while (ringEnd + 1 < p.m_geometry.size() && !p.m_geometry[ringEnd].m_isEndPoint)
                            ++ringEnd;
                        EXPECT_GE(ringEnd + 1 - ringStart, 3u);
                    }
                    const DbMapPolygonPoint& q = p.m_geometry[i];
                    // Neighbours are taken round the ring: the last point is followed by the
                    // ring's first, never by the start of the next ring.
                    const DbMapPolygonPoint& next = i == ringEnd ? p.m_geometry[ringStart] : p.m_geometry[i + 1];
                    const DbMapPolygonPoint& previous = i == ringStart ? p.m_geometry[ringEnd] : p.m_geometry[i - 1];
                    check(q.m_x, q.m_y);
                    EXPECT_TRUE(!q.m_isArtificial || q.m_x == next.m_x || q.m_y == next.m_y) << q.m_x << "," << q.m_y;
                    // A point not artificial is a point of the cluster's own unless it begins a piece
                    // of a ring that comes in over the border (after a border run).
                    entries += !q.m_isArtificial && !previous.m_isArtificial ? 1 : 0;
                    // Moved on only after the last point has used the old start as its successor.
                    if (i == ringEnd)
                        ringStart = i + 1;
                }
            }
            // The limit holds for edges, points and polygons of a cluster together.
            EXPECT_LE(entries, 1250);
        }
        for (uint32_t z = 0; z < 6; ++z) {
            // Records come in storage order, so the ids are sorted first. They must then be 0, 1,
            // 2 and so on: a gap or a duplicate shows at the first index that differs.
            std::sort(ids[z].begin(), ids[z].end());
            for (size_t i = 0; i < ids[z].size(); ++i)
                EXPECT_EQ(ids[z][i], static_cast<int>(i)) << "level " << z;
            // Each source point must appear in some cluster of its level. The reverse is not
            // asked, as cutting at cluster borders adds points that no source shape has.
            size_t missing = 0;
            for (const auto& p : driver->m_points[z])
                missing += drawn[z].count(p) == 0 ? 1 : 0;
            EXPECT_EQ(missing, 0u) << "source points of level " << z << " in no cluster";
        }
        // The finest level is split and has cut and covering lake polygons.
        EXPECT_GE(ids[5].size(), 2u);
        const std::string dump = Dump();
        EXPECT_NE(dump.find(")A"), std::string::npos);
        EXPECT_NE(dump.find("name \"Grosstadt\""), std::string::npos);
        if (run == 0) {
            // The file name is kept with the dump because the tool has to read the database of
            // this run, while m_run has moved on by then.
            first = dump;
            firstFile = File("cluster" + std::to_string(m_run) + ".dbs");
        } else {
            EXPECT_EQ(dump, first) << "a second run of the same data";
        }
    }
    // The dump tool prints the same text.
    ProDatabase::Cluster().close();
    // The path of the tool comes from the build as the macro CLUSTER_DUMP. Its output is read
    // through a pipe and compared with the text made in this process.
    FILE* pipe = ::popen((std::string(CLUSTER_DUMP) + " --map " + firstFile).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string tool;
    char buffer[4096];
    // Reads until fread gives 0 bytes; the length is passed on because the buffer has no
    // terminating zero.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        tool.append(buffer, n);
    // pclose waits for the tool and returns its status, so an error exit fails the test even if
    // the text was complete.
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(tool, first);
}

} // namespace

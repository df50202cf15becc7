// The polygons of the area groups made on worker threads: a whole map drawing run with the
// TeleAtlas factories on a pool of workers and on none gives the same shapes, log lines,
// assertions, clusters and diagnostic file; and groups made aside on several threads and applied
// in their order leave the polygon factory as making them one after the other does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "Import/MapDrawingFI/MapDrawingHandlerFI.h"
#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapElementProviderFDTA.h"
#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapShapeFactoriesFDTA.h"
#include "Platform/SettingsStore.h"
#include "Tailor/ReportCapture.h"
#include "VyCommon/WorkerPool.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/MapDrawingScenarios.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/map_drawing_import/MapDrawingTestDb.h"
#include "tests/map_drawing_import/MapDump.h"

namespace {

using Loop = MapAreaSketch::Loop;

// The TeleAtlas proxies, noting the threads that ask for an area proxy (the polygon factory asks
// for one per group).
class ThreadNotingProxies : public FeatureProxyFactoryFDTA {
public:
    AreaFeatureProxy* CreateAreaFeatureProxy() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_threads.insert(std::this_thread::get_id());
        }
        return FeatureProxyFactoryFDTA::CreateAreaFeatureProxy();
    }
    std::set<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::set<std::thread::id> m_threads;
};

// Every shape of every level as text, in the order of the level's shape list.
class ShapeListDriver : public MapDrawingHandlerFI {
public:
    std::vector<std::string> m_shapes;

protected:
    void OnLevelShapes(uint32_t level, const VyArray<MapShape*>& shapes) override
    {
        for (int s = 0; s < shapes.GetSize(); ++s) {
            const MapShape& shape = *shapes[s];
            std::ostringstream text;
            text << "level " << level << " type " << shape.GetShapeType();
            if (const auto* p = dynamic_cast<const MapPolygon*>(&shape))
                text << " category " << p->m_category << " zone " << p->m_attributes[0] << " source " << p->m_sourceId
                     << " outer " << p->m_outerRingCount;
            for (uint32_t i = 0; i < shape.GetPointCount(); ++i)
                text << " " << shape.GetPoint(i).GetX() << "," << shape.GetPoint(i).GetY();
            m_shapes.push_back(text.str());
        }
    }
};

class PolygonWorkersTest : public MapDrawingTestDb {
protected:
    void SetUp() override
    {
        MapDrawingTestDb::SetUp();
        // Diagnostic files go to a folder of the test.
        const std::string ini = File("settings.ini");
        std::ofstream(ini) << "[Software\\Tolvane\\QVFCreator\\Diagnostics]\nFolder=sz:" << File("diag") << "\n";
        SettingsStore::Instance().SetFilePath(ini);
    }
    void TearDown() override
    {
        SettingsStore::Instance().SetFilePath("/nonexistent/qvf-settings.ini");
        MapDrawingTestDb::TearDown();
    }

    // Woods of one square face each, 60 km apart (each a group of its own) in two export zones,
    // pairs of woods sharing an edge (one group, one polygon), a lake without a water type (a
    // group without a category: logged and asserted), a wood with three faces on one edge (a
    // group that cannot be built: warnings), a wood whose face does not close (a trace that
    // fails: a diagnostic picture) and a block of many small woods.
    static GDFBuilder Scene()
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        MapAreaSketch s(b);
        for (int i = 0; i < 12; ++i) {
            const int32_t x = i * 60000, side = 8000 + i * 500;
            // A ring of many points along its lower side, so that the simplification has work.
            Loop ring = {{x, 0}, {x, side}, {x + side, side}, {x + side, 0}};
            for (int k = 1; k < 20; ++k)
                ring.push_back({x + side - k * side / 20, (k % 2) * 40});
            s.Area(7110, {s.Face({ring})});
        }
        for (int i = 0; i < 4; ++i) {
            const int32_t x = i * 60000, y = 200000;
            s.Area(7110, {s.Face({{{x, y}, {x, y + 9000}, {x + 9000, y + 9000}, {x + 9000, y}}})});
            s.Area(7110, {s.Face({{{x + 9000, y}, {x + 9000, y + 9000}, {x + 18000, y + 9000}, {x + 18000, y}}})});
        }
        // A block of 576 small woods near each other (their facts are taken in parts): one group
        // of many polygons.
        for (int i = 0; i < 576; ++i)
            s.Square(7110, 1000000 + (i % 24) * 1000, (i / 24) * 1000, 500 + (i % 5) * 50);
        s.Square(4310, 0, 400000, 10000);
        const Loop a = {{0, 600000}, {0, 610000}, {10000, 610000}};
        const Loop c = {{0, 610000}, {0, 600000}, {-10000, 600000}};
        const Loop d = {{0, 600000}, {0, 610000}, {-5000, 620000}};
        s.Area(7110, {s.Face({a}), s.Face({c}), s.Face({d})});
        const auto open = b.Face({s.EdgeAlong({0, 800000}, {0, 810000}), s.EdgeAlong({0, 810000}, {10000, 810000}),
                                  s.EdgeAlong({10000, 810000}, {10000, 800000})});
        s.Area(7110, {open});
        return b;
    }

    struct Run {
        std::vector<std::string> shapes;
        std::vector<std::string> log;
        uint64_t asserts = 0;
        std::string clusters;
        std::string picture;
        uint32_t failed = 0;
        double edgeFactor = 0.0, nodeFactor = 0.0;
        size_t threads = 0; // that made groups
    };
    Run DrawOn(const GDFBuilder& b, WorkerPool& pool)
    {
        Reopen(b, 1);
        std::filesystem::remove_all(File("diag"));
        ThreadNotingProxies proxies;
        ClusterDbConfig config;
        MapElementProviderFDTA provider;
        provider.SetFeatureProxyFactory(&proxies);
        provider.SetClusterDbConfig(&config);
        MapEdgeFactoryFDTA edges;
        edges.SetFeatureProxyFactory(&proxies);
        MapPolygonFactoryFDTA polygons;
        polygons.SetFeatureProxyFactory(&proxies);
        MapPointFactoryFDTA points;
        ShapeListDriver driver;
        driver.SetClusterDbConfig(&config);
        driver.SetElementProvider(&provider);
        driver.SetEdgeFactory(&edges);
        driver.SetPolygonFactory(&polygons);
        driver.SetPointFactory(&points);
        driver.SetFeatureProxyFactory(&proxies);
        driver.SetWorkerPool(&pool);
        Run run;
        {
            AllLog log;
            const Asserts asserts;
            EXPECT_TRUE(driver.Run());
            run.log = log.lines;
            run.asserts = asserts.Count();
        }
        run.shapes = driver.m_shapes;
        std::ostringstream dump;
        DumpMapTables(dump);
        run.clusters = dump.str();
        std::ifstream picture(File("diag/polygonAssertion.eps"), std::ios::binary);
        std::ostringstream bytes;
        bytes << picture.rdbuf();
        run.picture = bytes.str();
        run.failed = polygons.GetFailedGroups();
        run.edgeFactor = polygons.GetEdgeFactor();
        run.nodeFactor = polygons.GetNodeFactor();
        run.threads = proxies.Threads().size();
        return run;
    }
};

TEST_F(PolygonWorkersTest, ALevelsPolygonsOnWorkersAsOnNone)
{
    const GDFBuilder b = Scene();
    WorkerPool none(0);
    const Run alone = DrawOn(b, none);
    WorkerPool four(4);
    const Run workers = DrawOn(b, four);

    // The scene does what it is made for: groups of their own and merged, warnings, a failed
    // group per level that draws woods, a trace and its picture.
    EXPECT_EQ(alone.threads, 1u);
    EXPECT_GE(workers.threads, 2u) << "the groups were made on the workers";
    size_t woods = 0;
    for (const std::string& s : alone.shapes)
        woods += s.rfind("level 5 type 1 category", 0) == 0 ? 1 : 0;
    EXPECT_EQ(woods, 12u + 4u + 576u);
    auto count = [](const std::vector<std::string>& lines, const std::string& start) {
        size_t n = 0;
        for (const std::string& l : lines)
            n += l.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    };
    EXPECT_GE(count(alone.log, "MapPolygonFactoryFDTA::GetDrawingCategory: No attribute WATER_ELEMENT_TYPE"), 1u);
    EXPECT_GE(count(alone.log, "Attempt to register edge as used by a third face:"), 1u);
    EXPECT_GE(count(alone.log, "Warning: The polygons of the area features"), 2u);
    EXPECT_GE(count(alone.log, "Written EPS file \"polygonAssertion.eps\"."), 1u);
    EXPECT_GE(alone.failed, 2u);
    EXPECT_GT(alone.asserts, 0u);
    EXPECT_FALSE(alone.picture.empty());

    EXPECT_EQ(workers.shapes, alone.shapes);
    EXPECT_EQ(workers.log, alone.log);
    EXPECT_EQ(workers.asserts, alone.asserts);
    EXPECT_EQ(workers.clusters, alone.clusters);
    EXPECT_EQ(workers.picture, alone.picture);
    EXPECT_EQ(workers.failed, alone.failed);
    EXPECT_EQ(workers.edgeFactor, alone.edgeFactor);
    EXPECT_EQ(workers.nodeFactor, alone.nodeFactor);
}

// Rings of the polygons as text, in their order; the polygons are deleted.
std::vector<std::string> TakeRings(VyArray<MapPolygon*>& polygons)
{
    std::vector<std::string> out;
    for (int i = 0; i < polygons.GetSize(); ++i) {
        std::string text = std::to_string(polygons[i]->m_sourceId) + ":";
        for (uint32_t k = 0; k < polygons[i]->GetPointCount(); ++k)
            text += " " + std::to_string(polygons[i]->GetPoint(k).GetX()) + "," +
                    std::to_string(polygons[i]->GetPoint(k).GetY());
        out.push_back(text);
        delete polygons[i];
    }
    polygons.RemoveAll();
    return out;
}

TEST_F(PolygonWorkersTest, GroupsMadeAsideAndAppliedInOrder)
{
    // Woods of their own, two that share an edge, and one with three faces on an edge (fails).
    GDFBuilder b(GDFBuilder::TeleAtlas);
    MapAreaSketch s(b);
    AreaFeatureList areas;
    std::vector<uint32_t> ends;
    for (int i = 0; i < 6; ++i) {
        areas.Add(s.Square(7110, i * 20000, 0, 5000 + i * 100));
        ends.push_back(uint32_t(areas.GetSize()));
    }
    // A face of 24 edges: more than the sizing factors start with.
    Loop many = {{0, 30000}, {0, 35000}, {5000, 35000}, {5000, 30000}};
    for (int k = 1; k < 21; ++k)
        many.push_back({5000 - k * 5000 / 21, 30000 + (k % 2) * 50});
    areas.Add(s.Area(7110, {s.Face({many})}));
    ends.push_back(uint32_t(areas.GetSize()));
    areas.Add(s.Area(7110, {s.Face({{{0, 50000}, {0, 55000}, {5000, 55000}, {5000, 50000}}})}));
    areas.Add(s.Area(7110, {s.Face({{{5000, 50000}, {5000, 55000}, {10000, 55000}, {10000, 50000}}})}));
    ends.push_back(uint32_t(areas.GetSize()));
    areas.Add(s.Area(7110, {s.Face({{{0, 90000}, {0, 95000}, {5000, 95000}}}),
                            s.Face({{{0, 95000}, {0, 90000}, {-5000, 90000}}}),
                            s.Face({{{0, 90000}, {0, 95000}, {-2500, 100000}}})}));
    ends.push_back(uint32_t(areas.GetSize()));
    Reopen(b);
    // The records of the areas, kept for the factories (read again with the database closed).
    std::vector<DbAreaFeature> records(size_t(areas.GetSize()));
    std::vector<DbAreaFeature*> kept;
    for (int i = 0; i < areas.GetSize(); ++i) {
        ASSERT_TRUE(load(areas[i], records[size_t(i)]));
        kept.push_back(&records[size_t(i)]);
    }
    auto firstOf = [&](size_t g) { return g == 0 ? 0u : ends[g - 1]; };

    // One after the other.
    MapPolygonFactoryFDTA inOrder;
    inOrder.SetAreaRecords(&kept);
    std::vector<std::vector<std::string>> want(ends.size());
    std::vector<std::vector<std::string>> wantLog(ends.size());
    for (size_t g = 0; g < ends.size(); ++g) {
        LogCapture log;
        VyArray<MapPolygon*> out;
        inOrder.BuildPolygons(areas, firstOf(g), ends[g] - 1, 10, out);
        want[g] = TakeRings(out);
        wantLog[g] = log.lines;
    }
    EXPECT_EQ(inOrder.GetFailedGroups(), 1u);
    EXPECT_GT(inOrder.GetEdgeFactor(), MapPolygonFactoryFDTA().GetEdgeFactor());
    EXPECT_FALSE(wantLog.back().empty());

    // Each group on a worker of its own, through a connection of its own, its changes aside.
    MapPolygonFactoryFDTA aside;
    aside.SetAreaRecords(&kept);
    std::vector<MapPolygonFactoryFD::GroupChanges> changes(ends.size());
    std::vector<DeferredReports> reports(ends.size());
    std::vector<std::vector<std::string>> got(ends.size());
    {
        WorkerPool pool(3);
        DbReaderShelf readers(&ProDatabase::GDF());
        const std::vector<char> done = RunOnShelfReaders(ProDatabase::GDF(), readers, pool, ends.size(), [&](size_t g) {
            ReportCapture capture;
            const MapPolygonFactoryFD::GroupsAside groupsAside(aside, changes[g]);
            VyArray<MapPolygon*> out;
            aside.BuildPolygons(areas, firstOf(g), ends[g] - 1, 10, out);
            got[g] = TakeRings(out);
            reports[g] = capture.Take();
            return true;
        });
        for (size_t g = 0; g < ends.size(); ++g)
            ASSERT_TRUE(done[g]) << g;
    }
    // Nothing of the factory changed before the changes are applied.
    EXPECT_EQ(aside.GetFailedGroups(), 0u);
    EXPECT_EQ(aside.GetEdgeFactor(), MapPolygonFactoryFDTA().GetEdgeFactor());
    for (size_t g = 0; g < ends.size(); ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(got[g], want[g]);
        LogCapture log;
        ReplayReports(reports[g]);
        EXPECT_EQ(log.lines, wantLog[g]);
        aside.ApplyGroupChanges(changes[g]);
    }
    EXPECT_EQ(aside.GetFailedGroups(), inOrder.GetFailedGroups());
    EXPECT_EQ(aside.GetEdgeFactor(), inOrder.GetEdgeFactor());
    EXPECT_EQ(aside.GetNodeFactor(), inOrder.GetNodeFactor());

    // The cache holds what the groups read: with the database closed, both factories make the
    // groups that could be built again alike, and a factory without that cache makes nothing.
    ProDatabase::GDF().close();
    MapPolygonFactoryFDTA fresh;
    fresh.SetAreaRecords(&kept);
    for (size_t g = 0; g + 1 < ends.size(); ++g) {
        SCOPED_TRACE(g);
        VyArray<MapPolygon*> again, before, none;
        aside.BuildPolygons(areas, firstOf(g), ends[g] - 1, 10, again);
        inOrder.BuildPolygons(areas, firstOf(g), ends[g] - 1, 10, before);
        EXPECT_EQ(TakeRings(again), want[g]);
        EXPECT_EQ(TakeRings(before), want[g]);
        LogCapture quiet;
        fresh.BuildPolygons(areas, firstOf(g), ends[g] - 1, 10, none);
        EXPECT_TRUE(TakeRings(none).empty());
    }
}

// The TeleAtlas provider whose scan ends at one area.
class StoppingProvider : public MapElementProviderFDTA {
public:
    explicit StoppingProvider(oid_t stopAt) : m_stopAt(stopAt) {}
    bool AcceptAreaFeature(uint32_t zoomLevel, AreaFeatureProxyFD& proxy, bool& accept) override
    {
        if (proxy.m_cursor.get() != nullptr && proxy.m_cursor.currentId() == m_stopAt)
            return false;
        return MapElementProviderFDTA::AcceptAreaFeature(zoomLevel, proxy, accept);
    }

private:
    const oid_t m_stopAt;
};

TEST_F(PolygonWorkersTest, AreasTestedOnWorkersAsInOneScan)
{
    // 900 small areas: water with a water type, of another type and without one, parks with and
    // without "PT", woods and built-up areas; every kind logs or is left out somewhere.
    GDFBuilder b(GDFBuilder::TeleAtlas);
    TeleAtlasLayer ta(b);
    MapAreaSketch s(b);
    std::vector<dbReference<DbAreaFeature>> refs;
    const int32_t classes[] = {4310, 4310, 4310, 7170, 7170, 7110, 3110};
    for (int i = 0; i < 900; ++i) {
        const int kind = (i * 7 + i / 7) % 7;
        refs.push_back(s.Square(classes[kind], (i % 30) * 1000, (i / 30) * 1000, 500));
        DbAreaFeature& area = b.EditArea(refs.back());
        area.m_combinedAreaFeatureId = int64_t(i + 1);
        if (kind == 0)
            area.m_segAttributeList.push_back(ta.Run({TAField::Int("WT", 1)}));
        else if (kind == 1)
            area.m_segAttributeList.push_back(ta.Run({TAField::Int("WT", 2)}));
        else if (kind == 3)
            area.m_segAttributeList.push_back(ta.Run({TAField::Int("PT", 1 + i % 2)}));
    }
    Reopen(b, 1);
    struct Scan {
        std::vector<std::vector<oid_t>> areas, records;
        std::vector<std::string> log;
        size_t threads = 0;
    };
    auto scan = [&](bool withReaders, oid_t stopAt) {
        Scan out;
        ThreadNotingProxies proxies;
        ClusterDbConfig config;
        StoppingProvider provider(stopAt);
        provider.SetFeatureProxyFactory(&proxies);
        provider.SetClusterDbConfig(&config);
        DbReaderShelf readers(&ProDatabase::GDF());
        if (withReaders)
            provider.SetReaders(&readers);
        AllLog log;
        for (uint32_t level = 0; level < 6; ++level) {
            AreaFeatureList areas;
            provider.GetAreaFeatures(level, areas);
            out.areas.emplace_back();
            for (int i = 0; i < areas.GetSize(); ++i)
                out.areas.back().push_back(areas[i].getOid());
            out.records.emplace_back();
            for (const DbAreaFeature* r : provider.GetAreaRecords())
                out.records.back().push_back(oid_t(r->m_combinedAreaFeatureId));
        }
        provider.SetReaders(nullptr);
        out.log = log.lines;
        out.threads = proxies.Threads().size();
        return out;
    };
    for (const oid_t stopAt : {oid_t(0), refs[700].getOid()}) {
        SCOPED_TRACE(stopAt);
        const Scan alone = scan(false, stopAt);
        const Scan workers = scan(true, stopAt);
        EXPECT_EQ(alone.threads, 1u);
        if (WorkerPool::Shared().Threads() >= 2)
            EXPECT_GE(workers.threads, 2u) << "the areas were tested on the workers";
        // Levels 0 and 1 take water of type 1 only, and say so of the water without a type;
        // parks without "PT" are logged from level 2 on.
        EXPECT_FALSE(alone.areas[0].empty());
        EXPECT_LT(alone.areas[0].size(), alone.areas[4].size());
        EXPECT_EQ(alone.records[4].size(), alone.areas[4].size());
        size_t water = 0, parks = 0;
        for (const std::string& l : alone.log) {
            water += l.rfind("Warning: Water area ", 0) == 0 ? 1 : 0;
            parks += l.rfind("Warning: Area ", 0) == 0 ? 1 : 0;
        }
        EXPECT_GT(water, 0u);
        EXPECT_GT(parks, 0u);
        if (stopAt != 0)
            EXPECT_LT(alone.areas[4].size(), scan(false, 0).areas[4].size()) << "the scan ends at the area";
        EXPECT_EQ(workers.areas, alone.areas);
        EXPECT_EQ(workers.records, alone.records);
        EXPECT_EQ(workers.log, alone.log);
    }
}

} // namespace

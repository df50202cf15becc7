/*
 * Builds the map drawing level by level: it collects edges, polygons, points and public-transport
 * lines as shapes, simplifies the lines and rings for the level's resolution and hands the whole
 * list to the clusterer, which writes the map clusters. The shape list is owned here, holds one
 * level at a time and is emptied before the next. Polygon work is spread over a worker pool, but
 * log lines, assertions, factory changes and shapes are handed on by the calling thread in group
 * order, as if the groups had been made one after the other. The configuration record and the
 * commit follow once all levels have succeeded.
 */
#include "Import/MapDrawingFI/MapDrawingHandlerFI.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapConfiguration.h"
#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/MapDrawingFD/MapEdgeFactoryFD.h"
#include "Import/MapDrawingFD/MapElementProviderFD.h"
#include "Import/MapDrawingFD/MapPolygonFactoryFD.h"
#include "Import/MapDrawingFI/MapCityCenterHandler.h"
#include "Import/MapDrawingFI/MapClusterer.h"
#include "Import/MapDrawingFI/PublicTrafficHandler.h"
#include "Tailor/AssertionHandler.h"
#include "Tailor/ReportCapture.h"
#include "VyCommon/DiagnosticFiles.h"
#include "VyCommon/RunSummary.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kMapDrawingHandlerFISource = "MapDrawingHandlerFI";
constexpr uint32_t kLogTotal = 0x10000001;
// Areas whose facts a worker takes at least at a time.
constexpr size_t kMapDrawingHandlerFIMinFactsPart = 256;
// Groups of areas made at once on the workers before their polygons are handed on.
constexpr size_t kMapDrawingHandlerFIGroupBatch = 4096;

// Whether the polygon keeps points once simplified for the level.
bool MapDrawingHandlerFISimplify(const MapConfiguration& configuration, uint32_t z, MapPolygon& p)
{
    // Both need a starting value because GetPolygonAccuracy leaves them untouched for a level it
    // does not know.
    uint32_t accuracy = 0;
    uint64_t minimalArea = 0;
    configuration.GetPolygonAccuracy(p.m_category, z, accuracy, minimalArea);
    return p.Simplify(accuracy, minimalArea) != 0;
}

// The polygons of the group areas[first..last], simplified for the level, appended to kept (a
// polygon that keeps no point is dropped).
void MapDrawingHandlerFIMakeGroup(MapPolygonFactoryFD& factory, const MapConfiguration& configuration,
                                  const AreaFeatureList& areas, uint32_t first, uint32_t last, uint32_t z,
                                  VyArray<MapPolygon*>& kept)
{
    VyArray<MapPolygon*> made;
    factory.CreatePolygons(areas, first, last, made);
    for (int k = 0; k < made.GetSize(); ++k) {
        // The local list does not own its polygons: each one is either deleted here or passes to
        // kept, whose holder must free it.
        MapPolygon* p = made[k];
        if (!MapDrawingHandlerFISimplify(configuration, z, *p)) {
            delete p;
            continue;
        }
        kept.Add(p);
    }
}

// One group made on the workers: its polygons (made by one worker, then simplified on any),
// what it logged and asserted while they were made and while each was simplified, and what it
// changed of the factory, kept for the main thread. A group not done is made there again in its
// place (it failed, found no connection, or would have written a diagnostic file).
struct MapDrawingHandlerFIGroup {
    enum : uint8_t { kDropped, kKept, kAgain }; // a polygon once simplified
    VyArray<MapPolygon*> made;                  // a polygon dropped by its simplification: null
    DeferredReports reports;
    // Sized before the simplification starts, so that workers can write the entries of different
    // polygons without a lock. The verdicts are bytes for the same reason: the packed bits of a
    // vector of bool would share memory between neighbours.
    std::vector<DeferredReports> simplified; // per polygon
    std::vector<uint8_t> verdicts;           // per polygon
    MapPolygonFactoryFD::GroupChanges changes;
    bool done = false;
    MapDrawingHandlerFIGroup() = default;
    // The destructor deletes the polygons, so a copy would delete them a second time.
    MapDrawingHandlerFIGroup(const MapDrawingHandlerFIGroup&) = delete;
    MapDrawingHandlerFIGroup& operator=(const MapDrawingHandlerFIGroup&) = delete;
    ~MapDrawingHandlerFIGroup() { Drop(); }
    // One polygon marked kAgain sends the whole group back to the main thread, since its polygons
    // are made together by one factory call.
    bool Done() const { return done && std::find(verdicts.begin(), verdicts.end(), kAgain) == verdicts.end(); }
    void Drop()
    {
        // Entries dropped by the simplification are null, which delete accepts.
        for (int i = 0; i < made.GetSize(); ++i)
            delete made[i];
        made.RemoveAll();
    }
};
// Polygons simplified by a worker at a time.
constexpr size_t kMapDrawingHandlerFISimplifyChunk = 16;
} // namespace

MapDrawingHandlerFI::MapDrawingHandlerFI() = default;

MapDrawingHandlerFI::~MapDrawingHandlerFI()
{
    DeleteShapes();
}

void MapDrawingHandlerFI::DeleteShapes()
{
    for (int i = 0; i < m_shapes.GetSize(); ++i)
        delete m_shapes[i];
    m_shapes.RemoveAll();
}

// Names the first missing collaborator only. The public-transport source and the worker pool are
// not checked because both have a fallback when they are not set.
bool MapDrawingHandlerFI::CheckCollaborators() const
{
    XLogger* log = XLogger::Instance();
    const char* missing = m_elementProvider == nullptr       ? "element provider"
                          : m_edgeFactory == nullptr         ? "edge factory"
                          : m_polygonFactory == nullptr      ? "polygon factory"
                          : m_pointFactory == nullptr        ? "point factory"
                          : m_featureProxyFactory == nullptr ? "feature proxy factory"
                          : m_clusterDbConfig == nullptr     ? "cluster database configuration"
                                                             : nullptr;
    if (missing != nullptr) {
        AssertionFailed(kMapDrawingHandlerFISource, 50);
        log->Log(XLOG_ERROR, "ERROR: The map drawing import has no %s!", missing);
        return false;
    }
    if (!m_configuration.HasClusterConfig()) {
        log->Log(XLOG_ERROR, "ERROR: The map drawing import needs exactly one DbClusterConfig record in the cluster "
                             "database!");
        return false;
    }
    return true;
}

// Any failed level returns before the configuration record is inserted, the indexes are created
// and the cluster database is committed. The level list of the record is filled in loop order, so
// its index is the zoom level number.
bool MapDrawingHandlerFI::Run()
{
    if (!CheckCollaborators())
        return false;
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_MAP_STATISTICS, "Start creating map ...");
    m_configuration.LogGeneralization();
    DbMapConfiguration record;
    // The factory's counter is not reset here, so the difference to this starting value gives the
    // groups that failed during this run.
    const uint32_t failedBefore = m_polygonFactory->GetFailedGroups();
    // The records of the areas and their topology are read on the worker pool, through
    // connections of their own to the GDF database kept for the run.
    DbReaderShelf readers(PoolThreads() > 1 ? DbAreaFeature::GetDatabase() : nullptr);
    // Takes the shelf away from the provider, the factory and this object on every way out,
    // exceptions included. It is declared after the shelf and therefore destroyed before it, so
    // none of the three keeps a pointer to a dead shelf.
    struct ReadersGiven {
        MapElementProviderFD* provider;
        MapPolygonFactoryFD* factory;
        DbReaderShelf*& own;
        ~ReadersGiven()
        {
            provider->SetReaders(nullptr);
            factory->SetReaders(nullptr);
            own = nullptr;
        }
    } given{m_elementProvider, m_polygonFactory, m_readers};
    m_elementProvider->SetReaders(&readers);
    m_polygonFactory->SetReaders(&readers);
    m_readers = &readers;
    for (uint32_t z = 0; z < m_configuration.GetLevelCount(); ++z) {
        log->Log(XLOG_MAP_STATISTICS, "Creating map zoom level %d (%d real meters).", static_cast<int>(z),
                 static_cast<int>(m_configuration.GetRealMeters(z)));
        DbZoomLevel level;
        level.m_realMetersPerPixel = static_cast<int32_t>(m_configuration.GetRealMeters(z));
        level.m_incompleteStreets = m_configuration.GetIncompleteStreets(z) != 0;
        record.m_zoomLevelList.push_back(level);
        const bool ok = BuildLevel(z);
        // Comes before the result is tested, so the shapes are freed on failure too and never mix
        // with those of the next level.
        DeleteShapes();
        if (!ok) {
            log->Log(XLOG_ERROR, "ERROR: The map drawing of zoom level %u could not be built!", z);
            return false;
        }
    }
    const uint32_t failed = m_polygonFactory->GetFailedGroups() - failedBefore;
    if (failed > 0)
        log->Log(kLogTotal, "Warning: %u area groups could not be drawn (see the warnings above).", failed);
    RunSummary::Instance().LeftOut(RunSummary::kMap, "area groups (not drawable)", failed);
    insert(record);
    DbMapCluster::CreateIndexes();
    ProDatabase::Cluster().commit();
    log->Log(XLOG_USER, "Map drawing: zoom levels %u, map clusters %zu", m_configuration.GetLevelCount(),
             ProDatabase::Cluster().CountRecords(DbMapCluster::DbTable(), nullptr));
    RunSummary::Instance().Holds(RunSummary::kMap, "zoom levels", m_configuration.GetLevelCount());
    return true;
}

// Fills the shape list from up to two sources, the GDF features and the public-transport file,
// each switched by the configuration, and then clusters whatever was collected. The shapes must
// stay alive until CreateClusters returns, as the clusterer only borrows them.
bool MapDrawingHandlerFI::BuildLevel(uint32_t z)
{
    XLogger* log = XLogger::Instance();
    // ReceiveEdge takes its accuracy and segment limit from this member, so it must be set before
    // the public-transport source is read.
    m_zoomLevel = z;
    const uint32_t resolution = m_configuration.GetResolution(z);
    if (m_clusterDbConfig->m_mapFromGdf) {
        CreateEdges(z);
        if (!CreatePolygons(z))
            return false;
        CreatePoints(z);
        MapCityCenterHandler cities;
        const uint32_t centres = cities.CreateCityCenters(z, m_shapes);
        log->Log(XLOG_MAP_STATISTICS, "%d city centers detected.", static_cast<int>(centres));
        // The statistics count in steps of one and a half resolutions, cut to a whole number:
        // 10,050 on level 0, and 4 on level 5 (3 * 1.5 = 4.5).
        LogDeltaBitStatistics(static_cast<int32_t>(resolution * 1.5));
    }
    // Public transport is drawn on the two finest levels only, 4 and 5.
    if (m_clusterDbConfig->m_publicTransport && z >= 4) {
        m_publicTrafficEdges = 0;
        PublicTrafficHandler reader; // one per level
        MapShapeSource& source = m_publicTransport != nullptr ? *m_publicTransport : reader;
        // The source hands its edges back through this object: ReceiveEdge adds them to the shape
        // list and raises the counter reset above.
        if (!source.Read(m_clusterDbConfig->m_publicTransportFile, *this)) {
            log->Log(XLOG_ERROR, "ERROR: The public-transport file %s could not be read!",
                     m_clusterDbConfig->m_publicTransportFile.ToUtf8().c_str());
            return false;
        }
        log->Log(XLOG_MAP_STATISTICS, "%d VESTREL public traffic edges created.",
                 static_cast<int>(m_publicTrafficEdges));
    }
    OnLevelShapes(z, m_shapes);
    MapClusterer clusterer;
    const uint32_t clusters = clusterer.CreateClusters(m_shapes, z, resolution);
    log->Log(XLOG_MAP_STATISTICS, "%d map cluster created.", static_cast<int>(clusters));
    return !clusterer.Failed();
}

// Makes the edges group by group. The map from feature identifier to edge is how the factory and
// this loop share what is already drawn: a feature with a non-null value has become part of an
// earlier edge and starts no new one.
void MapDrawingHandlerFI::CreateEdges(uint32_t z)
{
    XLogger* log = XLogger::Instance();
    // Gives 65,535 m on level 5 (3 * 21845) and 146,361,500 m on level 0, which still fits 32
    // bits.
    const uint32_t limit = m_configuration.GetResolution(z) * MapConfiguration::kSegmentLimitFactor;
    LineFeatureGroupList groups;
    m_elementProvider->GetLineFeatureGroups(z, groups);
    UsedLineFeatureMap used;
    for (int g = 0; g < groups.GetSize(); ++g) {
        const LineFeatureGroup& group = groups[g];
        used.clear();
        used.reserve(static_cast<size_t>(group.GetSize()));
        // The whole group is entered before the first edge is made, so the factory can tell the
        // features of this group from others while it builds an edge.
        for (int i = 0; i < group.GetSize(); ++i)
            used.emplace(group[i].getOid(), nullptr);
        m_edgeFactory->SetZoomLevel(z);
        m_edgeFactory->SetUsedLineFeatures(&used);
        int edges = 0;
        int points = 0;
        for (int i = 0; i < group.GetSize(); ++i) {
            MapEdge** value = used.find(group[i].getOid());
            if (value == nullptr) {
                AssertionFailed(kMapDrawingHandlerFISource, 150);
                continue;
            }
            if (*value != nullptr)
                continue; // part of an earlier edge
            MapEdge* edge = m_edgeFactory->CreateEdge(group[i]);
            if (edge == nullptr)
                continue;
            // The map is not changed when an edge is dropped, so features recorded as part of it
            // stay used and do not start another edge.
            if (edge->Simplify(m_configuration.GetEdgeAccuracy(edge->m_category, z)) == 0) {
                delete edge;
                continue;
            }
            // Has to follow the simplification: points put into a long straight segment lie on the
            // line, and Douglas-Peucker would remove them again.
            edge->SplitLongSegments(limit);
            m_shapes.Add(edge);
            ++edges;
            points += static_cast<int>(edge->GetPointCount());
        }
        // The map is a local of this method and is cleared for the next group, so the factory must
        // not hold on to it.
        m_edgeFactory->SetUsedLineFeatures(nullptr);
        log->Log(XLOG_MAP_STATISTICS, "%d edges with %d points total.", edges, points);
    }
}

// Works in phases: read the merge facts of each area, find the groups from them, put areas and
// records into group order, let the factory read the topology, then make and simplify the
// polygons. Workers take over the facts and the polygons where possible; whatever they did not
// finish is done again on this thread at its place in the order, so the result does not depend on
// the number of threads.
bool MapDrawingHandlerFI::CreatePolygons(uint32_t z)
{
    XLogger* log = XLogger::Instance();
    AreaFeatureList areas;
    m_elementProvider->GetAreaFeatures(z, areas);
    std::unique_ptr<AreaFeatureProxyFD> a = MapFeatureProxies::CreateAreaProxy(m_featureProxyFactory);
    if (a == nullptr) {
        log->Log(XLOG_ERROR, "ERROR: The map drawing import has no area feature proxy!");
        return false;
    }
    // The merge test's facts of every area, read once: on the record the provider kept of its
    // scan, else through the proxy placed on the area (a large level); the groups are then found
    // from the facts alone.
    const int n = areas.GetSize();
    const std::vector<DbAreaFeature*>& records = m_elementProvider->GetAreaRecords();
    // Records can be paired with areas by index only if there is exactly one for each area;
    // otherwise the areas are read through the proxy.
    const bool kept = records.size() == static_cast<size_t>(n);
    std::vector<MapPolygonFactoryFD::MergeFacts> facts(static_cast<size_t>(n));
    // The work of the level goes to the worker pool, each task through a connection of its own
    // to the GDF database, when the factory allows it; what it reports is handed on in order.
    ProDatabase* gdf = DbAreaFeature::GetDatabase();
    const bool workers =
        m_readers != nullptr && gdf != nullptr && PoolThreads() > 1 && m_polygonFactory->MakesGroupsAtOnce();
    // The facts of the kept records in parts on the workers (not taken: taken below).
    std::vector<uint8_t> taken(static_cast<size_t>(n), 0);
    std::vector<DeferredReports> factReports;
    // Below 512 areas there would not be two parts of the minimum size, and the loop further down
    // reads the facts alone.
    if (workers && kept && static_cast<size_t>(n) >= 2 * kMapDrawingHandlerFIMinFactsPart) {
        WorkerPool& pool = Pool();
        factReports.resize(static_cast<size_t>(n));
        // Four parts a thread even out uneven work, but a part never falls below 256 areas. With
        // 1000 areas and 8 threads this gives min(32, 3) = 3 parts: 0 to 332, 333 to 665 and 666
        // to 999.
        const size_t parts = std::min<size_t>(4 * size_t(pool.Threads()), size_t(n) / kMapDrawingHandlerFIMinFactsPart);
        RunOnShelfReaders(*gdf, *m_readers, pool, parts, [&](size_t k) {
            std::unique_ptr<AreaFeatureProxyFD> proxy = MapFeatureProxies::CreateAreaProxy(m_featureProxyFactory);
            if (proxy == nullptr)
                return false;
            ReportCapture capture;
            for (size_t i = size_t(n) * k / parts; i < size_t(n) * (k + 1) / parts; ++i) {
                const DiagnosticFiles::Held held;
                try {
                    const MapFeatureProxies::Placed on(*proxy, areas[static_cast<int>(i)].getOid(), *records[i]);
                    facts[i] = m_polygonFactory->MergeFactsOf(*proxy);
                    taken[i] = 1;
                } catch (...) {
                    taken[i] = 0;
                }
                // Taken after each area, so that the reports can be replayed at that area's place,
                // whichever worker read it.
                factReports[i] = capture.Take();
                // An area that threw or wanted a diagnostic file counts as not taken. Its reports
                // are thrown away because the main thread reads it again and reports then; keeping
                // them would log everything twice.
                if (held.Wanted() || taken[i] == 0) {
                    taken[i] = 0;
                    factReports[i] = DeferredReports();
                }
            }
            return true;
        });
    }
    // Runs in area order on this thread and completes the facts: replay for an area a worker has
    // read, else the kept record, else a select through the proxy.
    for (int i = 0; i < n; ++i) {
        MapPolygonFactoryFD::MergeFacts& f = facts[static_cast<size_t>(i)];
        if (taken[static_cast<size_t>(i)] != 0) {
            if (!factReports[static_cast<size_t>(i)].Empty())
                ReplayReports(factReports[static_cast<size_t>(i)]);
        } else if (kept) {
            DbAreaFeature& record = *records[static_cast<size_t>(i)];
            // Clears what the proxy cached for the previous area before the next record is placed
            // on it.
            a->ResetCache();
            a->m_cursor.adopt(areas[i].getOid(), record);
            f = m_polygonFactory->MergeFactsOf(*a);
            a->ResetCache();
            a->m_cursor.adopt(areas[i].getOid(), record); // the record back
        } else if (a->SelectAt(areas[i]) != nullptr) {
            f = m_polygonFactory->MergeFactsOf(*a);
        } else {
            AssertionFailed(kMapDrawingHandlerFISource, 200);
            // The facts could not be read, so the area is marked alone; its entry must exist all
            // the same, because facts and areas are matched by index.
            f.m_alone = true;
        }
    }
    a->ResetCache();
    std::vector<uint32_t> order, ends;
    // order holds the old index of the area at each new position, and ends holds the position
    // after the last area of each group. With ends {3, 5} the first group is 0 to 2 and the second
    // 3 to 4.
    MapPolygonFactoryFD::GroupAreas(facts, order, ends);
    // The areas (and their records) in the order of their groups; the factory reads the
    // topology of the level at once.
    std::vector<DbAreaFeature*> grouped;
    {
        AreaFeatureList ordered;
        ordered.SetSize(n);
        // A second list is needed because areas is still being read at scattered positions. The
        // records below follow the same order, so that entry i of both belongs to the same area.
        for (int i = 0; i < n; ++i)
            ordered[i] = areas[static_cast<int>(order[static_cast<size_t>(i)])];
        areas = ordered;
        if (kept)
            for (const uint32_t at : order)
                grouped.push_back(records[at]);
    }
    m_polygonFactory->SetAreaRecords(kept ? &grouped : nullptr);
    // The factory holds a pointer to the local list grouped, which must be withdrawn on every way
    // out. Being declared later, this guard runs before the list is destroyed.
    struct Unset {
        MapPolygonFactoryFD* factory;
        ~Unset() { factory->SetAreaRecords(nullptr); }
    } unset{m_polygonFactory};
    m_polygonFactory->ReadTopology(areas);
    int polygons = 0;
    int points = 0;
    // The group's polygons into the shape list.
    auto add = [&](VyArray<MapPolygon*>& kept) {
        for (int k = 0; k < kept.GetSize(); ++k) {
            m_shapes.Add(kept[k]);
            ++polygons;
            points += static_cast<int>(kept[k]->GetPointCount());
        }
        // The polygons now belong to m_shapes; left in the list, they would also be deleted by the
        // guard of here.
        kept.RemoveAll();
    };
    // Every group on the worker pool in batches, each through a connection of its own to the
    // GDF database, when the factory allows it; their polygons, reports and changes of the
    // factory are then handed on in the order of the groups, as made one after the other here.
    const bool atOnce = workers && !ends.empty();
    VyArray<MapPolygon*> here; // a group made on this thread
    // Frees polygons that were made but not yet handed to the shape list when an exception leaves
    // the method.
    struct HereDropped {
        VyArray<MapPolygon*>& polygons;
        ~HereDropped()
        {
            for (int k = 0; k < polygons.GetSize(); ++k)
                delete polygons[k];
        }
    } hereDropped{here};
    for (size_t g = 0; g < ends.size();) {
        // Without workers a batch is one group and made stays empty. With them, 10,000 groups run
        // as batches of 4096, 4096 and 1808, which limits how many finished polygons wait to be
        // handed on.
        const size_t count = atOnce ? std::min(kMapDrawingHandlerFIGroupBatch, ends.size() - g) : 1;
        std::vector<MapDrawingHandlerFIGroup> made(atOnce ? count : 0);
        if (atOnce) {
            WorkerPool& pool = Pool();
            // 1. The groups' polygons, a group a worker.
            std::atomic<size_t> next{0};
            RunOnShelfReaders(*gdf, *m_readers, pool, std::min<size_t>(pool.Threads(), count), [&](size_t) {
                ReportCapture capture;
                // Workers draw group numbers from a shared counter, so one held up by a large
                // group does not hold back the others. Each number is drawn once, so a group is
                // touched by a single worker in this phase.
                for (size_t i = next++; i < count; i = next++) {
                    MapDrawingHandlerFIGroup& group = made[i];
                    const uint32_t first = g + i == 0 ? 0 : ends[g + i - 1];
                    const DiagnosticFiles::Held held;
                    try {
                        // While this guard lives, what the call would change in the shared factory
                        // is put aside in the group; the main thread applies it later in group
                        // order.
                        const MapPolygonFactoryFD::GroupsAside aside(*m_polygonFactory, group.changes);
                        m_polygonFactory->CreatePolygons(areas, first, ends[g + i] - 1, group.made);
                        group.done = !held.Wanted();
                    } catch (...) {
                        group.done = false;
                    }
                    group.reports = capture.Take();
                    // Polygons, reports and changes are all discarded, since the main thread makes
                    // the group again from the start and would otherwise count and log it twice.
                    // The list is then empty, so the next phase finds nothing to simplify for it.
                    if (!group.done) {
                        group.Drop();
                        group.reports = DeferredReports();
                        group.changes = MapPolygonFactoryFD::GroupChanges();
                    }
                    group.simplified.resize(static_cast<size_t>(group.made.GetSize()));
                    group.verdicts.assign(static_cast<size_t>(group.made.GetSize()),
                                          MapDrawingHandlerFIGroup::kDropped);
                }
                return true;
            });
            // 2. Their simplification, a few polygons a worker (a large group's polygons spread).
            std::vector<std::pair<uint32_t, uint32_t>> polygonsMade; // group, polygon
            // Flattens the polygons of the batch into one list, so that the next phase can share
            // out a group with very many polygons instead of leaving it to one worker.
            for (size_t i = 0; i < count; ++i)
                for (int k = 0; k < made[i].made.GetSize(); ++k)
                    polygonsMade.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(k));
            std::atomic<size_t> nextPolygon{0};
            std::vector<std::future<void>> simplifying;
            const InFlightWait wait(simplifying, [](std::future<void>& f) -> std::future<void>& { return f; });
            // Rounded up, so that a last incomplete chunk counts: 40 polygons make (40 + 15) / 16
            // = 3 chunks, and no more than three tasks are started.
            const size_t chunks =
                (polygonsMade.size() + kMapDrawingHandlerFISimplifyChunk - 1) / kMapDrawingHandlerFISimplifyChunk;
            for (size_t t = 0; t < std::min<size_t>(pool.Threads(), chunks); ++t)
                simplifying.push_back(pool.Submit([&] {
                    ReportCapture capture;
                    // Each fetch claims the next 16 polygons. With 40 polygons the claims start at
                    // 0, 16 and 32, the last one cut to 8; a claim at 48 ends the loop.
                    for (size_t from = nextPolygon.fetch_add(kMapDrawingHandlerFISimplifyChunk);
                         from < polygonsMade.size(); from = nextPolygon.fetch_add(kMapDrawingHandlerFISimplifyChunk)) {
                        const size_t to = std::min(polygonsMade.size(), from + kMapDrawingHandlerFISimplifyChunk);
                        for (size_t at = from; at < to; ++at) {
                            MapDrawingHandlerFIGroup& group = made[polygonsMade[at].first];
                            const uint32_t k = polygonsMade[at].second;
                            const DiagnosticFiles::Held held;
                            uint8_t verdict = MapDrawingHandlerFIGroup::kAgain;
                            try {
                                verdict =
                                    MapDrawingHandlerFISimplify(m_configuration, z, *group.made[static_cast<int>(k)])
                                        ? MapDrawingHandlerFIGroup::kKept
                                        : MapDrawingHandlerFIGroup::kDropped;
                            } catch (...) {
                                verdict = MapDrawingHandlerFIGroup::kAgain;
                            }
                            // A wanted diagnostic file overrides even kDropped, so the polygon is
                            // not deleted below but stays with its group until the main thread
                            // drops and remakes it.
                            group.verdicts[k] = held.Wanted() ? MapDrawingHandlerFIGroup::kAgain : verdict;
                            group.simplified[k] = capture.Take();
                            if (group.verdicts[k] == MapDrawingHandlerFIGroup::kDropped) {
                                delete group.made[static_cast<int>(k)]; // a polygon that keeps no point
                                group.made[static_cast<int>(k)] = nullptr;
                            }
                        }
                    }
                }));
            // The tasks refer to made, polygonsMade and the counter on this stack, and the
            // hand-over below reads their results, so they must have finished here.
            WaitForAll(simplifying);
        }
        for (size_t i = 0; i < count; ++i) {
            const uint32_t first = g + i == 0 ? 0 : ends[g + i - 1];
            // A group that no worker reached still has done set to false and is made here like a
            // failed one.
            if (atOnce && made[i].Done()) {
                MapDrawingHandlerFIGroup& group = made[i];
                // Keeps the order of a group made on this thread: first the reports of making all
                // its polygons, then those of simplifying each, dropped ones included.
                ReplayReports(group.reports);
                for (int k = 0; k < group.made.GetSize(); ++k) {
                    if (!group.simplified[static_cast<size_t>(k)].Empty())
                        ReplayReports(group.simplified[static_cast<size_t>(k)]);
                    if (group.verdicts[static_cast<size_t>(k)] == MapDrawingHandlerFIGroup::kKept)
                        here.Add(group.made[k]);
                }
                // The kept polygons have moved to here and the others are null, so the group must
                // forget them before its destructor runs.
                group.made.RemoveAll();
                m_polygonFactory->ApplyGroupChanges(group.changes);
                add(here);
                continue;
            }
            // Frees what the workers made before the group is made anew. Its stored reports and
            // factory changes are not used, so nothing of the first attempt shows.
            if (atOnce)
                made[i].Drop();
            MapDrawingHandlerFIMakeGroup(*m_polygonFactory, m_configuration, areas, first, ends[g + i] - 1, z, here);
            add(here);
        }
        g += count;
    }
    log->Log(XLOG_MAP_STATISTICS, "%d polygons with %d points total.", polygons, points);
    return true;
}

unsigned MapDrawingHandlerFI::PoolThreads() const
{
    return m_pool != nullptr ? m_pool->Threads() : WorkerPool::ThreadCount();
}

// Asked for only when PoolThreads is above one, so work on a single thread does not go through the
// shared pool.
WorkerPool& MapDrawingHandlerFI::Pool() const
{
    return m_pool != nullptr ? *m_pool : WorkerPool::Shared();
}

// The factory may return null for a feature, which then gives no shape; the number logged counts
// the features read.
void MapDrawingHandlerFI::CreatePoints(uint32_t z)
{
    PointFeatureList points;
    m_elementProvider->GetPointFeatures(z, points);
    for (int i = 0; i < points.GetSize(); ++i) {
        MapPoint* p = m_pointFactory->CreatePoint(points[i]);
        if (p != nullptr)
            m_shapes.Add(p);
    }
    XLogger::Instance()->Log(XLOG_MAP_STATISTICS, "%d map point elements total.", points.GetSize());
}

// Takes ownership of the edge: it ends in the shape list or is deleted here. It gets the same
// treatment as an edge from GDF, simplified first and split afterwards.
void MapDrawingHandlerFI::ReceiveEdge(MapEdge* edge)
{
    if (edge == nullptr)
        return;
    if (edge->Simplify(m_configuration.GetEdgeAccuracy(edge->m_category, m_zoomLevel)) == 0) {
        delete edge;
        return;
    }
    edge->SplitLongSegments(m_configuration.GetResolution(m_zoomLevel) * MapConfiguration::kSegmentLimitFactor);
    m_shapes.Add(edge);
    ++m_publicTrafficEdges;
}

void MapDrawingHandlerFI::LogDeltaBitStatistics(int32_t divisor) const
{
    LogDeltaBitStatistics(m_shapes, divisor);
}

// Counts how many bits a signed field needs for the step between neighbouring points, measured in
// units of the divisor. With divisor 4, a step of (30, -7) becomes (7, -1) and fits 4 bits (-8 to
// 7), while (32, 0) becomes (8, 0) and needs 5. Edges and polygons are counted apart.
void MapDrawingHandlerFI::LogDeltaBitStatistics(const VyArray<MapShape*>& shapes, int32_t divisor, bool cumulative)
{
    XLogger* log = XLogger::Instance();
    uint32_t edgeRows[32] = {};
    uint32_t polygonRows[32] = {};
    int widest = 5;
    // A divisor of zero or less skips the counting, so there is no division by zero and the table
    // shows zeros.
    for (int s = 0; s < shapes.GetSize() && divisor > 0; ++s) {
        const MapShape* shape = shapes[s];
        if (shape == nullptr || shape->GetShapeType() == MapShape::kPoint || shape->GetPointCount() < 2)
            continue;
        uint32_t* rows = shape->GetShapeType() == MapShape::kEdge ? edgeRows : polygonRows;
        for (uint32_t i = 0; i + 1 < shape->GetPointCount(); ++i) {
            const MapMercatorPoint a = shape->GetPoint(i);
            const MapMercatorPoint b = shape->GetPoint(i + 1);
            // Widened before subtracting, because the distance between two far apart coordinates
            // can exceed 32 bits.
            const int64_t dx = (static_cast<int64_t>(b.GetX()) - a.GetX()) / divisor;
            const int64_t dy = (static_cast<int64_t>(b.GetY()) - a.GetY()) / divisor;
            for (int bits = 4; bits <= 31; ++bits) {
                const int64_t low = -(int64_t(1) << (bits - 1));
                const int64_t high = (int64_t(1) << (bits - 1)) - 1;
                // Both parts of the step must fit, so the wider one decides. A step too wide for
                // 31 bits is counted in no row.
                if (dx >= low && dx <= high && dy >= low && dy <= high) {
                    // Cumulative rows answer how many steps fit a width, so a step is added to its
                    // own row and to the wider ones up to 31.
                    for (int r = bits; r <= (cumulative ? 31 : bits); ++r)
                        ++rows[r];
                    widest = std::max(widest, bits);
                    break;
                }
            }
        }
    }
    log->Log(XLOG_MAP_STATISTICS, "Bits EdgePoints PolyPoints");
    // Rows 4 and 5 are printed even when empty. Rows above the widest step are left out: they are
    // zero, or in the cumulative case repeat the last row printed.
    for (int bits = 4; bits <= widest; ++bits)
        log->Log(XLOG_MAP_STATISTICS, "%d\t%d\t%d", bits, static_cast<int>(edgeRows[bits]),
                 static_cast<int>(polygonRows[bits]));
}

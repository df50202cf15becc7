/*
 * Turns the features chosen by the provider into stored map clusters, one zoom level after the
 * other. For each level Run fetches lines, areas and points, has the factories make shapes of
 * them, simplifies edges and polygons, and collects the survivors with their export zones in one
 * list. That list goes first to LogStatistics and then to a MapClusterer, and is freed before the
 * next level begins. The zoom-level record grows along the way and is inserted after the loop,
 * followed by the indexes and the commit.
 */
#include "QVFCreatorApp/MapDrawing/MapDrawingHandler.h"

#include <algorithm>
#include <unordered_set>

#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapConfiguration.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/MapDrawingFI/MapDrawingHandlerFI.h"
#include "QVFCreatorApp/MapDrawing/MapConfiguration.h"
#include "QVFCreatorApp/MapDrawing/MapProvider/MapElementProvider.h"
#include "QVFCreatorApp/MapDrawing/MapShapeFactories.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace gui {

namespace {

// Goes to AssertionFailed with a number that differs for each check, so that a report leads back
// to its place.
const char* const kMapDrawingHandlerSource = "MapDrawingHandler";

} // namespace

MapDrawingHandler::MapDrawingHandler() = default;
MapDrawingHandler::~MapDrawingHandler() = default;

bool MapDrawingHandler::Run()
{
    // Both members are checked before returning, so one run reports both when both are missing.
    if (m_provider == nullptr)
        AssertionFailed(kMapDrawingHandlerSource, 40);
    if (m_config == nullptr)
        AssertionFailed(kMapDrawingHandlerSource, 41);
    if (m_provider == nullptr || m_config == nullptr)
        return false;
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_MAP_STATISTICS, "Start creating map ...");
    const MapConfiguration configuration;
    DbMapConfiguration record;
    for (uint32_t level = 0; level < configuration.GetLevelCount(); ++level) {
        const uint32_t resolution = configuration.GetResolution(level);
        log->Log(XLOG_MAP_STATISTICS, "Creating map zoom level %d (%d real meters).", static_cast<int>(level),
                 static_cast<int>(configuration.GetRealMeters(level)));
        DbZoomLevel z;
        z.m_realMetersPerPixel = static_cast<int32_t>(configuration.GetRealMeters(level));
        z.m_incompleteStreets = configuration.GetIncompleteStreets(level) != 0;
        // Levels are added in ascending order, so the position in the list is the zoom level.
        record.m_zoomLevelList.push_back(z);

        LineGroupList groups;
        AreaList areas;
        PointList points;
        m_provider->GetLineFeatures(level, groups);
        m_provider->GetAreaFeatures(level, areas);
        m_provider->GetPointFeatures(level, points);

        DrawnShapeList shapes;
        shapes.reserve(250);
        for (const LineGroup& group : groups) {
            // The argument is a bucket count, not a size: 100 lines ask for 139 buckets, enough to
            // fill the set without rehashing. Each group has its own set, so a line of one group
            // is not offered for an edge of another.
            std::unordered_set<oid_t> candidates(static_cast<size_t>(group.size() * 1.3) + 9);
            for (const auto& ref : group)
                candidates.insert(ref.getOid());
            MapEdgeFactory factory(level, candidates);
            int edges = 0;
            int edgePoints = 0;
            for (const auto& ref : group) {
                // CreateEdge can use up further lines of the group besides ref, so membership is
                // tested again for each line.
                if (candidates.count(ref.getOid()) == 0)
                    continue; // already part of an edge
                int32_t zone = 0;
                std::unique_ptr<MapEdge> edge = factory.CreateEdge(ref, zone);
                if (edge == nullptr)
                    continue;
                if (edge->Simplify(configuration.GetEdgeAccuracy(edge->m_category, level)) == 0)
                    continue; // simplified away
                // Splitting follows simplification, which could otherwise take the added points
                // out again. The limit grows with the resolution: 10 gives 218450.
                edge->SplitLongSegments(resolution * 21845);
                ++edges;
                // The points are counted after splitting and before the move, which leaves edge
                // null.
                edgePoints += static_cast<int>(edge->GetPointCount());
                shapes.push_back(DrawnShape{std::move(edge), zone});
            }
            log->Log(XLOG_MAP_STATISTICS, "%d edges with %d points total.", edges, edgePoints);
        }

        MapPolygonFactory polygonFactory;
        int polygons = 0;
        int polygonPoints = 0;
        for (const auto& ref : areas) {
            std::vector<std::unique_ptr<MapPolygon>> made;
            int32_t zone = 0;
            // One area can give several polygons. They share its export zone, but each is
            // simplified, and possibly dropped, by the accuracy and minimal area of its own
            // category.
            polygonFactory.CreatePolygons(ref, made, zone);
            for (std::unique_ptr<MapPolygon>& p : made) {
                uint32_t accuracy = 0;
                uint64_t minimalArea = 0;
                configuration.GetPolygonAccuracy(p->m_category, level, accuracy, minimalArea);
                if (p->Simplify(accuracy, minimalArea) == 0)
                    continue;
                ++polygons;
                polygonPoints += static_cast<int>(p->GetPointCount());
                shapes.push_back(DrawnShape{std::move(p), zone});
            }
        }
        log->Log(XLOG_MAP_STATISTICS, "%d polygons with %d points total.", polygons, polygonPoints);

        MapPointFactory pointFactory;
        int pointCount = 0;
        for (const auto& ref : points) {
            int32_t zone = 0;
            // Points are not simplified; only those for which the factory makes no shape are left
            // out.
            std::unique_ptr<MapPoint> p = pointFactory.CreatePoint(ref, zone);
            if (p == nullptr)
                continue;
            ++pointCount;
            shapes.push_back(DrawnShape{std::move(p), zone});
        }
        log->Log(XLOG_MAP_STATISTICS, "%d map point elements total.", pointCount);

        // The product is cut to a whole number: a resolution of 5 gives the divisor 7.
        LogStatistics(shapes, static_cast<int32_t>(1.5 * resolution));

        MapClusterer clusterer;
        // The clusterer works on pointers into shapes, which must stay alive and unchanged until
        // the call returns.
        const uint32_t clusters = clusterer.CreateClusters(shapes, level, resolution);
        log->Log(XLOG_MAP_STATISTICS, "%d map cluster created.", static_cast<int>(clusters));
    }
    // The record is inserted once all levels are done, and the commit stands last so that it
    // covers the record and the indexes too.
    insert(record);
    DbMapCluster::CreateIndexes();
    ProDatabase::Cluster().commit();
    return true;
}

void MapDrawingHandler::LogStatistics(const DrawnShapeList& shapes, int32_t divisor)
{
    XLogger* log = XLogger::Instance();
    // Negative divisors are refused as well as 0. Only the statistics are lost; Run goes on to the
    // clustering.
    if (divisor <= 0) {
        AssertionFailed(kMapDrawingHandlerSource, 200);
        log->Log(XLOG_MAP_STATISTICS, "Statistics skipped: divisor %d.", static_cast<int>(divisor));
        return;
    }
    // The list only borrows the shapes; they stay owned by the caller's DrawnShapeList.
    VyArray<MapShape*> list;
    for (const DrawnShape& d : shapes)
        list.Add(d.m_shape.get());
    ::MapDrawingHandlerFI::LogDeltaBitStatistics(list, divisor, true);
}

} // namespace gui

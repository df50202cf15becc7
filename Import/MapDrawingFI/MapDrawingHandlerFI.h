// The format-independent driver of the map drawing import: for every zoom level of the map
// configuration it asks the data flavour's element provider for the line, area and point features
// of the level, makes map shapes of them through the flavour's factories, generalises each shape
// for the level, adds the city centres (and, on levels 4 and 5, the public-transport lines),
// cuts the shapes into map clusters and at the end stores one DbMapConfiguration record with the
// zoom levels and commits.
//
// Invariants:
//  1. The shape list holds the shapes of one zoom level only; it is empty between levels and after
//     Run, on every path.
//  2. Run answers false, with an "ERROR:" line, when a collaborator or the cluster database's one
//     DbClusterConfig is missing, when a clipped ring cannot be closed, when a level needs more map
//     clusters than a 16-bit id counts, or when the public-transport file cannot be read; nothing of
//     the map configuration is stored then.
//
//     MapDrawingHandlerFI* handler = factory.CreateMapDrawingHandler();   // wired by the factory
//     bool ok = handler->Run();
//     factory.ReleaseMapDrawingHandler(handler);
//
// Log lines use the message id 0x10000200.
#pragma once

#include <cstdint>

#include "Import/MapDrawingFI/MapConfiguration.h"
#include "Import/MapDrawingFI/MapShapeReceiver.h"
#include "VyCommon/MapShapes/MapShapes.h"
#include "VyCommon/VyContainer/VyArray.h"

class ClusterDbConfig;
class DbReaderShelf;
class FeatureProxyFactory;
class MapEdgeFactoryFD;
class MapElementProviderFD;
class MapPointFactoryFD;
class MapPolygonFactoryFD;
class WorkerPool;

class MapDrawingHandlerFI : public MapShapeReceiver {
public:
    // Builds the map configuration from the open cluster database.
    MapDrawingHandlerFI();
    MapDrawingHandlerFI(const MapDrawingHandlerFI&) = delete;
    MapDrawingHandlerFI& operator=(const MapDrawingHandlerFI&) = delete;
    ~MapDrawingHandlerFI() override;

    // Builds every zoom level (see above).
    bool Run();
    // An edge of the public-transport source for the level being built.
    void ReceiveEdge(MapEdge* edge) override;
    // "Bits EdgePoints PolyPoints" and one row per bit width from 4 to the widest needed (at
    // least 5) of the point-to-point steps of the current edges and polygons, each step divided by
    // the divisor.
    void LogDeltaBitStatistics(int32_t divisor) const;
    // The same over any shape list; cumulative counts every step in its own row and all wider
    // ones.
    static void LogDeltaBitStatistics(const VyArray<MapShape*>& shapes, int32_t divisor, bool cumulative = false);

    void SetClusterDbConfig(const ClusterDbConfig* config) { m_clusterDbConfig = config; }
    void SetElementProvider(MapElementProviderFD* provider) { m_elementProvider = provider; }
    void SetPointFactory(MapPointFactoryFD* factory) { m_pointFactory = factory; }
    void SetEdgeFactory(MapEdgeFactoryFD* factory) { m_edgeFactory = factory; }
    void SetPolygonFactory(MapPolygonFactoryFD* factory) { m_polygonFactory = factory; }
    void SetFeatureProxyFactory(FeatureProxyFactory* factory) { m_featureProxyFactory = factory; }
    // A source (not owned) that stands in for the public-transport file reader, which the run
    // otherwise builds on each level that draws public transport.
    void SetPublicTransportSource(MapShapeSource* source) { m_publicTransport = source; }
    // The pool (not owned) the run works on besides its own thread; null: the shared pool.
    void SetWorkerPool(WorkerPool* pool) { m_pool = pool; }

    MapElementProviderFD* GetElementProvider() const { return m_elementProvider; }
    MapPointFactoryFD* GetPointFactory() const { return m_pointFactory; }
    MapEdgeFactoryFD* GetEdgeFactory() const { return m_edgeFactory; }
    MapPolygonFactoryFD* GetPolygonFactory() const { return m_polygonFactory; }
    const MapConfiguration& GetMapConfiguration() const { return m_configuration; }
    MapConfiguration& GetMapConfiguration() { return m_configuration; }

protected:
    // Called with the finished shape list of a level right before it is clustered (for
    // diagnostics and checks of the shapes; the list is not to be changed).
    virtual void OnLevelShapes(uint32_t /*level*/, const VyArray<MapShape*>& /*shapes*/) {}

private:
    bool CheckCollaborators() const;
    // One zoom level into the shape list and the clusters; false when it cannot be completed.
    bool BuildLevel(uint32_t level);
    void CreateEdges(uint32_t level);
    bool CreatePolygons(uint32_t level);
    void CreatePoints(uint32_t level);
    // The threads of the pool of the run (without building the shared pool).
    unsigned PoolThreads() const;
    // The pool the level's work goes to: the one set, else the shared pool of the run.
    WorkerPool& Pool() const;
    void DeleteShapes();

    uint32_t m_zoomLevel = 0;
    uint32_t m_publicTrafficEdges = 0;
    const ClusterDbConfig* m_clusterDbConfig = nullptr;
    MapElementProviderFD* m_elementProvider = nullptr;
    VyArray<MapShape*> m_shapes; // owning, one zoom level at a time
    MapPointFactoryFD* m_pointFactory = nullptr;
    MapEdgeFactoryFD* m_edgeFactory = nullptr;
    MapPolygonFactoryFD* m_polygonFactory = nullptr;
    MapConfiguration m_configuration;
    FeatureProxyFactory* m_featureProxyFactory = nullptr;
    MapShapeSource* m_publicTransport = nullptr;
    WorkerPool* m_pool = nullptr;
    DbReaderShelf* m_readers = nullptr; // during Run: connections to the GDF database for the workers
};

// Builds the map drawing content of the cluster database in the GUI compiler: for each zoom
// level of the map configuration it asks the element provider which GDF features to draw, makes
// map shapes of them, simplifies them for the level, cuts them into map clusters, and at the
// end stores the zoom-level table (one DbMapConfiguration) and commits.
//
//     gui::MapDrawingHandler handler;
//     handler.SetProvider(&provider);
//     handler.SetConfiguration(&appConfig.m_clusterDbConfig);
//     bool ok = handler.Run();
//
// Log lines use the message id 0x10000200.
#pragma once

#include <cstdint>

#include "QVFCreatorApp/MapDrawing/MapClusterer.h"

namespace gui {

class ClusterDbConfig;
class MapElementProvider;

class MapDrawingHandler {
public:
    MapDrawingHandler();
    virtual ~MapDrawingHandler();

    void SetProvider(MapElementProvider* provider) { m_provider = provider; }
    void SetConfiguration(const ClusterDbConfig* config) { m_config = config; }

    // False (after its assertion) without a provider or configuration.
    bool Run();

    // The bit-width statistics of the consecutive point steps of the edges and polygons, each
    // step divided by the divisor: "Bits EdgePoints PolyPoints", then one row per width from 4
    // to the widest needed (at least 5), counts cumulative. A divisor of 0 is reported and the
    // statistics are skipped.
    static void LogStatistics(const DrawnShapeList& shapes, int32_t divisor);

private:
    MapElementProvider* m_provider = nullptr;
    const ClusterDbConfig* m_config = nullptr;
};

} // namespace gui

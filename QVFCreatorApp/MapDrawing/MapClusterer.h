// Cuts the map shapes of one zoom level into map clusters for the GUI compiler: the map
// clusterer of the console compiler's map drawing import (Import/MapDrawingFI/MapClusterer.h)
// over the GUI's shape list, whose export zones come with the shapes, and with the GUI's own
// polygon clipping: every ring is clipped to the cluster rectangle on its own
// (Sutherland-Hodgman), and the points of the clipped ring that start a segment along the border
// which is no part of a ring segment are marked artificial.
//
//     gui::MapClusterer clusterer;
//     uint32_t n = clusterer.CreateClusters(shapes, level, configuration.GetResolution(level));
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Import/MapDrawingFI/MapClusterer.h"
#include "VyCommon/MapShapes/MapShapes.h"
#include "VyCommon/MercatorGeometry.h"

class DbMapPolygon;

namespace gui {

// A shape of the level with the export zone of its source feature.
struct DrawnShape {
    std::unique_ptr<MapShape> m_shape;
    int32_t m_exportZone = 0;
};
using DrawnShapeList = std::vector<DrawnShape>;

class MapClusterer : public ::MapClusterer {
public:
    MapClusterer();
    ~MapClusterer() override;

    // Writes the clusters of the shapes (zones in ascending order) and returns their number.
    uint32_t CreateClusters(const DrawnShapeList& shapes, uint32_t zoomLevel, uint32_t resolution);

    // The rings of the polygon clipped to the rectangle, appended to out; false when nothing of
    // the polygon lies in it. complete/cut count the rings kept whole and the clipped ones.
    static bool ClipPolygon(const MapPolygon& polygon, const MercatorRectangle& rect, DbMapPolygon& out,
                            uint32_t& complete, uint32_t& cut);

protected:
    uint32_t ExportZoneOf(uint32_t shapeIndex) const override;
    bool BuildPolygon(const MapPolygon& polygon, const std::vector<uint8_t>& marked, const MercatorRectangle& rect,
                      DbMapPolygon& out, uint32_t& complete, uint32_t& cut) override;
    void OnCoveringPolygon() override;

private:
    std::vector<int32_t> m_zones; // per shape of the list being clustered
};

} // namespace gui

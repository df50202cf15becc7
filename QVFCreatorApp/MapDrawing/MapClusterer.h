// Cuts the map shapes of one zoom level into map clusters: rectangular tiles stored as
// DbMapCluster records with the DbMapEdge, DbMapPolygon and DbMapPoint records that draw them.
//
// A cluster holds at most 1250 shape points and its extent, measured in cluster units (the
// level's resolution in Mercator units at the cluster's latitude), fits in 16 bits. Larger
// point sets are split in two (at the median, in multiples of 1250 above 2500 points) along the
// longer side; a small cluster that is too wide is halved at the middle of its rectangle.
// Edges are cut into the runs of their points in the cluster, each run reaching one point into
// the neighbours; polygon rings are clipped to the cluster rectangle (points starting a segment
// along the border are marked artificial), and a polygon that covers a cluster without a point
// in it is drawn there as the clipped rectangle.
//
//     gui::MapClusterer clusterer;
//     uint32_t n = clusterer.CreateClusters(shapes, level, configuration.GetResolution(level));
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

class MapClusterer {
public:
    static constexpr uint32_t kMaxPoints = 1250;

    MapClusterer();
    virtual ~MapClusterer();

    // Writes the clusters of the shapes (zones in ascending order) and returns their number.
    uint32_t CreateClusters(const DrawnShapeList& shapes, uint32_t zoomLevel, uint32_t resolution);

    uint32_t GetCompletePolygonParts() const { return m_completeParts; }
    uint32_t GetCutPolygonParts() const { return m_cutParts; }

    // The rings of the polygon clipped to the rectangle, appended to out; false when nothing of
    // the polygon lies in it. complete/cut count the rings kept whole and the clipped ones.
    static bool ClipPolygon(const MapPolygon& polygon, const MercatorRectangle& rect, DbMapPolygon& out,
                            uint32_t& complete, uint32_t& cut);

private:
    struct Entry {
        uint32_t m_point;
        uint32_t m_shape; // index into the shape list
    };
    void BuildCluster(const MercatorRectangle& rect, Entry* entries, size_t count, int depth);
    void Split(const MercatorRectangle& rect, Entry* entries, size_t count, int depth);
    MapMercatorPoint PointOf(const Entry& e) const;

    const DrawnShapeList* m_shapes = nullptr;
    uint32_t m_zoomLevel = 0;
    uint32_t m_resolution = 0;
    uint32_t m_clusterCount = 0;
    uint32_t m_completeParts = 0;
    uint32_t m_cutParts = 0;
    int32_t m_exportZone = 0;
};

} // namespace gui

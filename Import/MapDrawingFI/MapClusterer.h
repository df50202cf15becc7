// Cuts the map shapes of one zoom level into map clusters: rectangular tiles stored as
// DbMapCluster records with the DbMapEdge, DbMapPolygon and DbMapPoint records that draw them.
//
// Invariants of every cluster written:
//  1. It holds at most 1250 shape points of its own (covering polygons come on top).
//  2. Every coordinate of its elements, stored as the rounded offset from the snapped lower-left
//     corner in cluster units (the level's resolution in Mercator units at the cluster's
//     vertical centre), is at most 65535; its named edges name at most 32 countries.
//  3. Its polygons are closed rings; a point is artificial exactly when the ring segment that
//     starts at it runs along the cluster border (made by the clipping); the last point of every
//     ring is its end point.
//  4. Its m_clusterID counts the clusters of the level from 0, zones in ascending order.
//
// The shapes of one export zone are one flat array of point entries (point index, shape index)
// that the recursion sorts and splits in place: a set of more than 1250 points is split in two
// (at the median, in multiples of 1250 above 2500 points) along the longer side of its
// rectangle; a set that fits the point limit but not the unit or country limit is halved at the
// middle of its rectangle. Edges are cut into the runs of their points in the cluster, each run
// reaching one point into the neighbours. Polygon rings are clipped to the cluster rectangle and
// closed along its border, walked clockwise (top from left to right, right from top to bottom,
// bottom from right to left, left from bottom to top); a polygon that covers the cluster without
// a point in it is drawn there too.
//
//     MapClusterer clusterer;
//     uint32_t n = clusterer.CreateClusters(shapes, level, configuration.GetResolution(level));
//     if (clusterer.Failed()) ...   // a ring that cannot be closed, a unit or cluster count
//                                   // that cannot be stored: the level is incomplete
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "VyCommon/MapShapes/MapShapes.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbMapPolygon;

class MapClusterer {
public:
    static constexpr uint32_t kMaxPoints = 1250;
    static constexpr uint32_t kMaxUnits = 65535;    // largest stored offset and unit size
    static constexpr uint32_t kMaxCountries = 32;   // 5-bit country index of a named edge
    static constexpr uint32_t kMaxClusters = 65536; // 16-bit cluster id per level

    // One point of a shape: the unit of all splitting.
    struct Entry {
        uint32_t m_point;
        uint32_t m_shape; // index into the shape list
    };

    MapClusterer();
    virtual ~MapClusterer();

    // Writes the clusters of the shapes (not owned, not changed) and returns their number.
    uint32_t CreateClusters(const VyArray<MapShape*>& shapes, uint32_t zoomLevel, uint32_t resolution);
    // Whether something of the level could not be written (reported with an "ERROR:" line).
    bool Failed() const { return m_failed; }

    uint32_t GetCompletePolygonParts() const { return m_completeParts; }
    uint32_t GetCutPolygonParts() const { return m_cutParts; }

    // The export zone of a shape as the import stores it: the identifier of an edge or a point,
    // the first attribute word of a polygon.
    static uint32_t ShapeExportZone(const MapShape& shape);

    // The lines of the polygon inside the rectangle: whole rings whose points are all marked
    // (closed lines), pieces of rings around each run of marked points and segments passing
    // through without a marked end (open lines, first and last point on the border). marked
    // has one flag per polygon point: the points that are entries of the cluster.
    static void ClipPolygon(const MapPolygon& polygon, const std::vector<uint8_t>& marked,
                            const MercatorRectangle& rect, VyArray<MapPolygonLine>& lines, uint32_t& complete,
                            uint32_t& cut);
    // Side 0 top, 1 right, 2 bottom, 3 left, each in the clockwise walking direction.
    static void GetRectangleSide(const MercatorRectangle& rect, int side, MapMercatorPoint& from, MapMercatorPoint& to);

    // The geometry of the polygon in the cluster: the lines of ClipPolygon closed along the
    // border (the rectangle itself when the cluster lies inside the polygon). False when a ring
    // cannot be closed (after its diagnostic files and log lines); out is then incomplete.
    bool CutPolygon(const MapPolygon& polygon, const std::vector<uint8_t>& marked, const MercatorRectangle& rect,
                    DbMapPolygon& out, uint32_t& complete, uint32_t& cut);

protected:
    // The zone a shape is clustered in.
    virtual uint32_t ExportZoneOf(uint32_t shapeIndex) const;
    // The polygon record of a cluster from the polygon's entries there (none for a covering
    // polygon); false when nothing of it lies in the cluster. The default cuts it (CutPolygon)
    // and marks the level failed when a ring cannot be closed.
    virtual bool BuildPolygon(const MapPolygon& polygon, const std::vector<uint8_t>& marked,
                              const MercatorRectangle& rect, DbMapPolygon& out, uint32_t& complete, uint32_t& cut);
    // Called for every covering polygon stored in a cluster attempt.
    virtual void OnCoveringPolygon() {}

    const VyArray<MapShape*>* m_shapes = nullptr;
    uint32_t m_zoomLevel = 0;

private:
    struct ZonePolygon {
        uint32_t m_shape;
        MercatorRectangle m_bounds;
    };
    void BuildCluster(const MercatorRectangle& rect, Entry* entries, size_t count, int depth);
    void Split(const MercatorRectangle& rect, Entry* entries, size_t count, int depth);
    MapMercatorPoint PointOf(const Entry& e) const;
    void Fail() { m_failed = true; }

    uint32_t m_clusterCount = 0;
    uint32_t m_resolution = 0;
    uint32_t m_completeParts = 0;
    uint32_t m_cutParts = 0;
    uint32_t m_exportZone = 0;
    bool m_failed = false;
    bool m_countFull = false;                // the level's 65,536 clusters are written
    std::vector<ZonePolygon> m_zonePolygons; // the polygons of the zone being clustered
    std::vector<uint8_t> m_marked;           // per point of one polygon: an entry of the cluster
};

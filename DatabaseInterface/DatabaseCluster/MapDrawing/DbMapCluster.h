#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbMapEdge;
class DbMapPoint;
class DbMapPolygon;

class DbMapCluster {
    QVF_DB_RECORD(DbMapCluster)
public:
    // R-tree on "m_rect", index on "m_exportZone".
    static bool CreateIndexes();

    DbMapCluster() = default;
    DbMapCluster(uint8_t zoomLevel, uint16_t clusterId, int32_t exportZone)
        : m_zoomLevel(zoomLevel), m_clusterID(clusterId), m_exportZone(exportZone)
    {
    }
    // Sorts edges, polygons and points into their draw order (equal ranks in no defined order).
    void SortElements();
    bool IsEmpty() const { return m_polygons.empty() && m_edges.empty() && m_points.empty(); }

    uint8_t m_zoomLevel = 0;
    uint16_t m_clusterID = 0;
    dbRectangle m_rect;
    dbArray<dbReference<DbMapPolygon>> m_polygons;
    dbArray<dbReference<DbMapEdge>> m_edges;
    dbArray<dbReference<DbMapPoint>> m_points;
    uint16_t m_unitSize = 0;
    int32_t m_exportZone = 0;
};

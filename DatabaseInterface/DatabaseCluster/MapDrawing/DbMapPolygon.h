#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/MercatorGeometry.h"

class DbMapPolygonPoint {
    QVF_DB_STRUCT("DbMapPolygonPoint")
public:
    DbMapPolygonPoint() = default;
    DbMapPolygonPoint(int32_t x, int32_t y, bool artificial, bool endPoint)
        : m_x(x), m_y(y), m_isArtificial(artificial), m_isEndPoint(endPoint)
    {
    }
    // From the two coordinate words of a map point, decoded.
    DbMapPolygonPoint(const MapMercatorPoint& p, bool artificial, bool endPoint)
        : m_x(p.GetX()), m_y(p.GetY()), m_isArtificial(artificial), m_isEndPoint(endPoint)
    {
    }

    int32_t m_x = 0;
    int32_t m_y = 0;
    bool m_isArtificial = false;
    bool m_isEndPoint = false;
};

class DbMapPolygon {
    QVF_DB_RECORD(DbMapPolygon)
public:
    DbMapPolygon() = default;
    explicit DbMapPolygon(uint16_t type) : m_type(type) {}
    // Minimum and maximum of the points (no point: assertion failure, empty rectangle).
    dbRectangle GetRect() const;
    // Rank of a polygon type in the draw order (type 12 between 7 and 8).
    static uint32_t DrawRank(uint16_t type);
    // qsort comparator of two polygon references by draw rank.
    static int CompareByDrawOrder(const void* a, const void* b);

    uint16_t m_type = 0;
    dbArray<DbMapPolygonPoint> m_geometry;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbMapPolygonPoint
{
    QVF_DB_STRUCT("DbMapPolygonPoint")
public:


    int32_t m_x = 0;
    int32_t m_y = 0;
    bool m_isArtificial = false;
    bool m_isEndPoint = false;
};

class DbMapPolygon
{
    QVF_DB_RECORD(DbMapPolygon)
public:


    uint16_t m_type = 0;
    dbArray<DbMapPolygonPoint> m_geometry;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbNewNode;
class DbXYZCoord;

class DbEdge {
    QVF_DB_RECORD(DbEdge)
public:
    // Appends the coordinates of the from-node, the shape points (when m_geometryPresent) and
    // the to-node; reverse turns the appended part round. Returns the number appended.
    uint32_t AppendCoordinates(dbArray<DbXYZ>& out, bool reverse) const;
    // 0: same geometry in the same direction, 1: in opposite directions, 2: different.
    int CompareGeometry(const DbEdge& other) const;

    int64_t m_combinedEdgeId = 0;
    int32_t m_geometryId = 0;
    bool m_geometryPresent = false;
    int32_t m_fromNodeId = 0;
    int32_t m_toNodeId = 0;
    uint8_t m_status = 0;
    dbReference<DbXYZCoord> m_geometry;
    dbReference<DbNewNode> m_fromNode;
    dbReference<DbNewNode> m_toNode;
    dbRectangle m_rect;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbXYZCoord;

class DbNewNode {
    QVF_DB_RECORD(DbNewNode)
public:
    int64_t m_combinedNodeID = 0;
    int32_t m_xyzID = 0;
    uint8_t m_status = 0;
    dbReference<DbXYZCoord> m_xyz;
    dbRectangle m_rect;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbFace {
    QVF_DB_RECORD(DbFace)
public:
    int64_t m_combinedFaceId = 0;
    dbArray<DbFaceEdge> m_edgeList;
    dbRectangle m_rect;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbXYZCoord {
    QVF_DB_RECORD(DbXYZCoord)
public:
    int64_t m_combinedXyzId = 0;
    dbArray<DbXYZ> m_coordList;
};

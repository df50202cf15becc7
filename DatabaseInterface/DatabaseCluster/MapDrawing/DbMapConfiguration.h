#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbZoomLevel {
    QVF_DB_STRUCT("DbZoomLevel")
public:
    int32_t m_realMetersPerPixel = 0;
    bool m_incompleteStreets = false;
};

class DbMapConfiguration {
    QVF_DB_RECORD(DbMapConfiguration)
public:
    dbArray<DbZoomLevel> m_zoomLevelList;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/DatabaseShared/DbCoord.h"

class DbMapEdge
{
    QVF_DB_RECORD(DbMapEdge)
public:


    uint16_t m_type = 0;
    dbArray<DbCoord> m_geometry;
    std::string m_name;
    uint8_t m_nameType = 0;
    uint8_t m_countryCode = 0;
};

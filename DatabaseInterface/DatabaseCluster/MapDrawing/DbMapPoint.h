#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/DatabaseShared/DbCoord.h"

class DbMapPoint
{
    QVF_DB_RECORD(DbMapPoint)
public:


    uint16_t m_type = 0;
    bool m_capital = false;
    std::string m_name;
    DbCoord m_pos;
};

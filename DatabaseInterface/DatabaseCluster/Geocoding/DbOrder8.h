#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbOrder8
{
    QVF_DB_RECORD(DbOrder8)
public:


    int32_t m_exportZone = 0;
};

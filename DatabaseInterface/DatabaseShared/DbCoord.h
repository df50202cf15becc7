#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbCoord
{
    QVF_DB_STRUCT("DbCoord")
public:


    int32_t m_x = 0;
    int32_t m_y = 0;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbCoord {
    QVF_DB_STRUCT("DbCoord")
public:
    DbCoord() = default;
    DbCoord(int32_t x, int32_t y) : m_x(x), m_y(y) {}
    bool operator==(const DbCoord& o) const { return m_x == o.m_x && m_y == o.m_y; }
    bool operator!=(const DbCoord& o) const { return !(*this == o); }

    int32_t m_x = 0;
    int32_t m_y = 0;
};

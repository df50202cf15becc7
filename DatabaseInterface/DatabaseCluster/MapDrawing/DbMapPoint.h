#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbMapPoint {
    QVF_DB_RECORD(DbMapPoint)
public:
    DbMapPoint() = default;
    // The position is set by the caller.
    DbMapPoint(uint16_t type, const std::string& name, bool capital) : m_type(type), m_capital(capital), m_name(name) {}
    // Both corners at the position.
    dbRectangle GetRect() const;
    // qsort comparator of two point references by type (the draw order of points).
    static int CompareByType(const void* a, const void* b);

    uint16_t m_type = 0;
    bool m_capital = false;
    std::string m_name;
    DbCoord m_pos;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbMapEdge {
    QVF_DB_RECORD(DbMapEdge)
public:
    DbMapEdge() = default;
    DbMapEdge(uint16_t type, const std::string& name, uint8_t nameType, uint8_t countryCode)
        : m_type(type), m_name(name), m_nameType(nameType), m_countryCode(countryCode)
    {
    }
    dbRectangle GetRect() const;
    // Rank of an edge type: 112-119 first, then 120-127, then the others by type.
    static uint32_t DrawRank(uint16_t type);
    static int CompareByDrawOrder(const void* a, const void* b);

    uint16_t m_type = 0;
    dbArray<DbCoord> m_geometry;
    std::string m_name;
    uint8_t m_nameType = 0;
    uint8_t m_countryCode = 0;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbExtZip {
    QVF_DB_RECORD(DbExtZip)
public:
    DbExtZip() = default;
    DbExtZip(const DbExtZip&) = default;
    DbExtZip& operator=(const DbExtZip&) = default;
    virtual ~DbExtZip() = default;

    uint8_t m_country = 0;
    DbCoord m_position;
    std::string m_zipCode;
};

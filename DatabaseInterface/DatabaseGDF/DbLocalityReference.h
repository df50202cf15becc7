#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbLocality;

class DbLocalityReference {
    QVF_DB_RECORD(DbLocalityReference)
public:
    uint8_t m_side = 0;
    int64_t m_nameId = 0;
    uint16_t m_priority = 0;
    uint32_t m_sourceBitMask = 0;
    dbReference<DbLocality> m_locality;
};

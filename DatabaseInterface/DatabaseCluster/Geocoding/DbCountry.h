#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbCountry {
    QVF_DB_RECORD(DbCountry)
public:
    uint8_t m_countryCode = 0;
    uint8_t m_speedLimitUnit = 0;
    bool m_builtUpAreCities = false;
    bool m_streetIndexOnBuiltUp = false;
    bool m_streetIndexOnOrder8 = false;
};

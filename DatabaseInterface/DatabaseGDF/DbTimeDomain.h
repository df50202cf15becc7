#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbTimeDomain {
    QVF_DB_RECORD(DbTimeDomain)
public:
    int64_t m_combinedTimeDomainId = 0;
    std::string m_timeDomain;
};

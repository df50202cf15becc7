#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbName {
    QVF_DB_RECORD(DbName)
public:
    int64_t m_combinedNameId = 0;
    std::string m_languageCode;
    std::string m_text;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbPhonemData {
    QVF_DB_RECORD(DbPhonemData)
public:
    DbPhonemData() = default;
    DbPhonemData(const DbPhonemData&) = default;
    DbPhonemData& operator=(const DbPhonemData&) = default;
    virtual ~DbPhonemData() = default;
    explicit DbPhonemData(const std::string& phonem) : m_phonem(phonem) {}

    std::string m_phonem;
};

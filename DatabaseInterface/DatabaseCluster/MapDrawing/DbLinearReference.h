#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbLinearReference {
    QVF_DB_RECORD(DbLinearReference)
public:
    DbLinearReference() = default;
    DbLinearReference(const DbLinearReference&) = default;
    DbLinearReference& operator=(const DbLinearReference&) = default;
    virtual ~DbLinearReference() = default;

    std::string m_firstName;
    std::string m_secondName;
    std::string m_roadName;
    std::string m_additionalRoadName;
    uint16_t m_type = 0;
    int32_t m_id = 0;
    uint8_t m_countryCode = 0;
    uint8_t m_locationTableNumber = 0;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbPointFeature;

class DbLocality
{
    QVF_DB_RECORD(DbLocality)
public:


    int64_t m_nameId = 0;
    std::string m_name;
    std::string m_nameKey;
    dbReference<DbLocality> m_adornment;
    std::string m_languageCode;
    int32_t m_locSize = 0;
    std::string m_countryCode;
    dbReference<DbPointFeature> m_cityCentre;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/VyContainer/VyArray.h"

class GDFName;

class DbPointFeature;

class DbLocality {
    QVF_DB_RECORD(DbLocality)
public:
    DbLocality() = default;
    DbLocality(const DbLocality&) = default;
    DbLocality& operator=(const DbLocality&) = default;
    virtual ~DbLocality() = default;
    // The name key: the digits of m_nameId after the first seven as a number (bit 31 set when
    // negative), in decimal, appended to out with m_languageCode and extra value 0.
    void AppendNameKey(bool negative, VyArrayExtL<GDFName>& out) const;

    int64_t m_nameId = 0;
    std::string m_name;
    std::string m_nameKey;
    dbReference<DbLocality> m_adornment;
    std::string m_languageCode;
    int32_t m_locSize = 0;
    std::string m_countryCode;
    dbReference<DbPointFeature> m_cityCentre;
};

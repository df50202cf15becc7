#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbSmallestUnit;

class DbAlternativeAdministrative {
    QVF_DB_RECORD(DbAlternativeAdministrative)
public:
    DbAlternativeAdministrative() = default;
    DbAlternativeAdministrative(const DbAlternativeAdministrative&) = default;
    DbAlternativeAdministrative& operator=(const DbAlternativeAdministrative&) = default;
    virtual ~DbAlternativeAdministrative() = default;
    void SetExportZoneFromUnits(const VyArrayExtL<dbReference<DbSmallestUnit>>& units);

    int32_t m_exportZone = 0;
};

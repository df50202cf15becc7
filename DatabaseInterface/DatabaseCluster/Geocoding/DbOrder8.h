#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbSmallestUnit;

class DbOrder8 {
    QVF_DB_RECORD(DbOrder8)
public:
    // m_exportZone = the zone most of the units lie in (none, or zone 0: assertion failure, 0).
    void SetExportZoneFromUnits(const VyArrayExtL<dbReference<DbSmallestUnit>>& units);

    int32_t m_exportZone = 0;
};

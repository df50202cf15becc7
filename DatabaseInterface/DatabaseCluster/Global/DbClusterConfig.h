#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseShared/ExportZone/DbExportZone.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbClusterConfig {
    QVF_DB_RECORD(DbClusterConfig)
public:
    std::string m_gdfDbFile;
    dbRectangle m_coveredArea;
    int32_t m_numRoutingLayers = 0;
    dbArray<DbExportZone> m_exportZoneList;
    int32_t m_worldRegion = 0;
    int32_t m_supplier = 255;
    bool m_longHaul = false;
    uint16_t m_majorContentVersion = 0;
    uint16_t m_minorContentVersion = 0;
    bool m_containsLowerCaseLetters = false;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseShared/ExportZone/DbExportZone.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbGDFConfig {
    QVF_DB_RECORD(DbGDFConfig)
public:
    // m_worldRegion of the single configuration record (not exactly one record: an assertion
    // failure; none: 0).
    static int32_t GetWorldRegion();
    // true when an element of m_exportZoneList has the zone number.
    bool HasExportZone(int32_t zone) const;

    int32_t m_supplier = 255;
    int32_t m_format = 0;
    dbArray<std::string> m_inputFileList;
    dbRectangle m_coveredArea;
    dbArray<std::string> m_isoCountryCodeList;
    dbArray<DbExportZone> m_exportZoneList;
    bool m_longHaul = false;
    int32_t m_worldRegion = 0;
    uint16_t m_majorSupplierVersion = 0;
    uint16_t m_minorSupplierVersion = 0;
};

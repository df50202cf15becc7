#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbPOIExtensionGeneric {
    QVF_DB_RECORD(DbPOIExtensionGeneric)
public:
    // Number of data bytes + 3.
    uint32_t GetSize() const;

    dbArray<uint8_t> m_data;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbSegmentedAttribute {
    QVF_DB_RECORD(DbSegmentedAttribute)
public:
    int64_t m_combinedSegAttributeId = 0;
    uint8_t m_attributeDirection = 0;
    dbArray<DbSegAttributeField> m_fieldList;
};

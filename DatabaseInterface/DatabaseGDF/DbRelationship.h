#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbSegmentedAttribute;

class DbRelationship {
    QVF_DB_RECORD(DbRelationship)
public:
    int64_t m_combinedRelationshipId = 0;
    uint16_t m_relationshipCode = 0;
    dbArray<DbFeaturePart> m_partList;
    dbArray<int32_t> m_segAttributeIdList;
    dbArray<dbReference<DbSegmentedAttribute>> m_segAttributeList;
};

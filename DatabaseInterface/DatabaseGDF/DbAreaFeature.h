/*
 * Declares the stored record of an area feature as plain public data. Its faces and segmented
 * attributes each appear twice, as a list of integer ids and as a list of references to the
 * records.
 */
#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

// Forward declarations suffice, since the record holds these types only through references.
class DbComplexFeature;
class DbFace;
class DbSegmentedAttribute;

class DbAreaFeature {
    QVF_DB_RECORD(DbAreaFeature)
public:
    dbRectangle m_rect;
    int64_t m_combinedAreaFeatureId = 0;
    int32_t m_featureClassCode = 0;
    uint8_t m_splitIndicator = 0;
    dbArray<int32_t> m_faceIdList;
    dbArray<int32_t> m_segAttributeIdList;
    dbArray<dbReference<DbFace>> m_faceList;
    dbArray<dbReference<DbSegmentedAttribute>> m_segAttributeList;
    dbArray<DbComplexFeatureUse> m_usedInComplexFeature;
    dbArray<DbRelationshipUse> m_usedInRelationship;
    dbReference<DbComplexFeature> m_adminAreaParent;
    int32_t m_exportZone = 0;
    uint16_t m_mergeCount = 0;
};

/*
 * Declares the stored record of a complex feature, which is put together from a list of parts. It
 * can also refer to other complex features, as its parent, as its from and to ends and through its
 * use entries.
 */
#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbSegmentedAttribute;

class DbComplexFeature {
    QVF_DB_RECORD(DbComplexFeature)
public:
    int64_t m_combinedComplexFeatureId = 0;
    int32_t m_featureClassCode = 0;
    uint8_t m_splitIndicator = 0;
    dbArray<DbFeaturePart> m_partList;
    dbArray<int32_t> m_segAttributeIdList;
    // The id below defaults to 0, so this flag is needed to tell an absent id from a stored 0.
    bool m_fromCompositeFeatureIdPresent = false;
    int32_t m_fromCompositeFeatureId = 0;
    bool m_toCompositeFeatureIdPresent = false;
    int32_t m_toCompositeFeatureId = 0;
    dbArray<dbReference<DbSegmentedAttribute>> m_segAttributeList;
    dbReference<DbComplexFeature> m_fromCompositeFeature;
    dbReference<DbComplexFeature> m_toCompositeFeature;
    dbArray<DbComplexFeatureUse> m_usedInComplexFeature;
    dbArray<DbRelationshipUse> m_usedInRelationship;
    std::string m_isoCountryCode;
    dbReference<DbComplexFeature> m_adminAreaParent;
    int32_t m_exportZone = 0;
    uint16_t m_mergeCount = 0;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/DatabaseGDF/DbLocalityReference.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbPointFeature;
class DbSegmentedAttribute;

class DbLineFeature {
    QVF_DB_RECORD(DbLineFeature)
public:
    // Length of m_coordList in whole metres (0 with fewer than two points).
    uint32_t GetLength() const;
    // The end point feature opposite p; null when p is neither end.
    dbReference<DbPointFeature> GetOtherEnd(const dbReference<DbPointFeature>& p) const;

    dbRectangle m_rect;
    int64_t m_combinedLineFeatureId = 0;
    int32_t m_featureClassCode = 0;
    uint8_t m_splitIndicator = 0;
    dbArray<DbLineFeatureEdge> m_edgeList;
    dbArray<int32_t> m_segAttributeIdList;
    bool m_fromPointIdPresent = false;
    int32_t m_fromPointId = 0;
    bool m_toPointIdPresent = false;
    int32_t m_toPointId = 0;
    dbArray<dbReference<DbSegmentedAttribute>> m_segAttributeList;
    dbReference<DbPointFeature> m_fromPoint;
    dbReference<DbPointFeature> m_toPoint;
    dbArray<DbComplexFeatureUse> m_usedInComplexFeature;
    dbArray<DbRelationshipUse> m_usedInRelationship;
    DbGeneralAttributes m_generalAttributes;
    dbArray<DbXYZ> m_coordList;
    std::string m_isoCountryCode;
    int32_t m_exportZone = 0;
    uint16_t m_mergeCount = 0;
    dbArray<DbLocalityReference> m_localityReferences;
};

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbLineFeature;
class DbNewNode;
class DbSegmentedAttribute;

class DbPointFeature {
    QVF_DB_RECORD(DbPointFeature)
public:
    // Steps through m_usedInLineFeature from pos, skipping excluded: out is the next other line
    // feature (null when none) and pos the place to go on from, -1 when nothing follows.
    //     int pos = 0; dbReference<DbLineFeature> lf;
    //     while (pos >= 0) { p.NextUsedInLineFeature(lf, pos, self); if (!lf.isNull()) use(lf); }
    void NextUsedInLineFeature(dbReference<DbLineFeature>& out, int& pos,
                               const dbReference<DbLineFeature>& excluded) const;

    dbRectangle m_rect;
    int64_t m_combinedPointFeatureId = 0;
    int32_t m_featureClassCode = 0;
    dbArray<int32_t> m_nodeIdList;
    dbArray<int32_t> m_segAttributeIdList;
    dbArray<dbReference<DbNewNode>> m_nodeList;
    dbArray<dbReference<DbSegmentedAttribute>> m_segAttributeList;
    dbArray<dbReference<DbLineFeature>> m_usedInLineFeature;
    dbArray<DbComplexFeatureUse> m_usedInComplexFeature;
    dbArray<DbRelationshipUse> m_usedInRelationship;
    bool m_onDatabaseBorder = false;
    int32_t m_exportZone = 0;
    uint16_t m_mergeCount = 0;
    uint8_t m_zLevel = 0;
};

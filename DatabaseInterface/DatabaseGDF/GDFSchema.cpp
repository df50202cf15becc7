// Field lists of the record classes, in stored order.

#include "DatabaseInterface/Schemas.h"

#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbDatasetSectionID.h"
#include "DatabaseInterface/DatabaseGDF/DbEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbFace.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbLocality.h"
#include "DatabaseInterface/DatabaseGDF/DbLocalityReference.h"
#include "DatabaseInterface/DatabaseGDF/DbName.h"
#include "DatabaseInterface/DatabaseGDF/DbNewNode.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "DatabaseInterface/DatabaseGDF/DbTimeDomain.h"
#include "DatabaseInterface/DatabaseGDF/DbXYZCoord.h"

// Two kinds of list follow. Classes under QVF_DB_STRUCT_FIELDS have no entry in GDFSchema() and
// serve as parts of other records: DbFace::m_edgeList, for instance, holds DbFaceEdge values.
// Classes under QVF_DB_TABLE each have an entry there. Because the lists give the stored order,
// moving, inserting or removing a field changes the record layout and not just the look of the
// source. The position of the indexed field is not fixed: the area, line and point features put
// m_rect before their combined identifier, while DbEdge and DbFace keep m_rect last. DbGDFConfig
// and DbLocalityReference index no field.
QVF_DB_STRUCT_FIELDS(DbXYZ, QVF_FIELD(m_x), QVF_FIELD(m_y), QVF_FIELD(m_z))

QVF_DB_STRUCT_FIELDS(DbSegAttributeField, QVF_INDEXED(m_type), QVF_INDEXED(m_valueInt), QVF_INDEXED(m_valueString),
                     QVF_FIELD(m_name))

QVF_DB_STRUCT_FIELDS(DbFeaturePart, QVF_FIELD(m_featureCategory), QVF_FIELD(m_featureId), QVF_FIELD(m_point),
                     QVF_FIELD(m_line), QVF_FIELD(m_area), QVF_FIELD(m_complex))

QVF_DB_STRUCT_FIELDS(DbComplexFeatureUse, QVF_FIELD(m_featureClassCode), QVF_FIELD(m_complexFeature))

QVF_DB_STRUCT_FIELDS(DbRelationshipUse, QVF_FIELD(m_relationshipCode), QVF_FIELD(m_relationship))

QVF_DB_STRUCT_FIELDS(DbFaceEdge, QVF_FIELD(m_edgeId), QVF_FIELD(m_orient), QVF_FIELD(m_edge))

QVF_DB_STRUCT_FIELDS(DbLineFeatureEdge, QVF_FIELD(m_edgeId), QVF_FIELD(m_edge), QVF_FIELD(m_lineDirection))

QVF_DB_STRUCT_FIELDS(DbPassengerCarFlow, QVF_FIELD(m_directionOfTrafficFlow), QVF_FIELD(m_throughTraffic),
                     QVF_FIELD(m_seasonRestricted), QVF_FIELD(m_timeRestricted))

QVF_DB_STRUCT_FIELDS(DbSpeedLimit, QVF_FIELD(m_limit), QVF_FIELD(m_type), QVF_FIELD(m_direction), QVF_FIELD(m_time))

QVF_DB_STRUCT_FIELDS(DbGeneralAttributes, QVF_FIELD(m_functionalRoadClass), QVF_FIELD(m_speedCategory),
                     QVF_FIELD(m_laneCategory), QVF_FIELD(m_passengerCarFlow), QVF_FIELD(m_divided),
                     QVF_FIELD(m_fullyDigitized), QVF_FIELD(m_urbanLink), QVF_FIELD(m_ramp), QVF_FIELD(m_formOfWay),
                     QVF_FIELD(m_privateOwned), QVF_FIELD(m_pluralJunction), QVF_FIELD(m_tollRoad), QVF_FIELD(m_rdsTmc),
                     QVF_FIELD(m_additionalInfo), QVF_FIELD(m_speedLimits), QVF_FIELD(m_pedestrians),
                     QVF_FIELD(m_ferryType), QVF_FIELD(m_paved), QVF_FIELD(m_net2Class), QVF_FIELD(m_majorRoadFeature),
                     QVF_FIELD(m_freeway), QVF_FIELD(m_backRoad))

QVF_DB_TABLE(DbName, QVF_INDEXED(m_combinedNameId), QVF_FIELD(m_languageCode), QVF_FIELD(m_text))

QVF_DB_TABLE(DbSegmentedAttribute, QVF_INDEXED(m_combinedSegAttributeId), QVF_FIELD(m_attributeDirection),
             QVF_FIELD(m_fieldList))

QVF_DB_TABLE(DbTimeDomain, QVF_INDEXED(m_combinedTimeDomainId), QVF_FIELD(m_timeDomain))

QVF_DB_TABLE(DbComplexFeature, QVF_INDEXED(m_combinedComplexFeatureId), QVF_FIELD(m_featureClassCode),
             QVF_FIELD(m_splitIndicator), QVF_FIELD(m_partList), QVF_FIELD(m_segAttributeIdList),
             QVF_FIELD(m_fromCompositeFeatureIdPresent), QVF_FIELD(m_fromCompositeFeatureId),
             QVF_FIELD(m_toCompositeFeatureIdPresent), QVF_FIELD(m_toCompositeFeatureId), QVF_FIELD(m_segAttributeList),
             QVF_FIELD(m_fromCompositeFeature), QVF_FIELD(m_toCompositeFeature), QVF_FIELD(m_usedInComplexFeature),
             QVF_FIELD(m_usedInRelationship), QVF_FIELD(m_isoCountryCode), QVF_FIELD(m_adminAreaParent),
             QVF_FIELD(m_exportZone), QVF_FIELD(m_mergeCount))

QVF_DB_TABLE(DbRelationship, QVF_INDEXED(m_combinedRelationshipId), QVF_FIELD(m_relationshipCode),
             QVF_FIELD(m_partList), QVF_FIELD(m_segAttributeIdList), QVF_FIELD(m_segAttributeList))

QVF_DB_TABLE(DbEdge, QVF_INDEXED(m_combinedEdgeId), QVF_FIELD(m_geometryId), QVF_FIELD(m_geometryPresent),
             QVF_FIELD(m_fromNodeId), QVF_FIELD(m_toNodeId), QVF_FIELD(m_status), QVF_FIELD(m_geometry),
             QVF_FIELD(m_fromNode), QVF_FIELD(m_toNode), QVF_FIELD(m_rect))

QVF_DB_TABLE(DbFace, QVF_INDEXED(m_combinedFaceId), QVF_FIELD(m_edgeList), QVF_FIELD(m_rect))

QVF_DB_TABLE(DbNewNode, QVF_INDEXED(m_combinedNodeID), QVF_FIELD(m_xyzID), QVF_FIELD(m_status), QVF_FIELD(m_xyz),
             QVF_FIELD(m_rect))

QVF_DB_TABLE(DbXYZCoord, QVF_INDEXED(m_combinedXyzId), QVF_FIELD(m_coordList))

QVF_DB_TABLE(DbAreaFeature, QVF_FIELD(m_rect), QVF_INDEXED(m_combinedAreaFeatureId), QVF_FIELD(m_featureClassCode),
             QVF_FIELD(m_splitIndicator), QVF_FIELD(m_faceIdList), QVF_FIELD(m_segAttributeIdList),
             QVF_FIELD(m_faceList), QVF_FIELD(m_segAttributeList), QVF_FIELD(m_usedInComplexFeature),
             QVF_FIELD(m_usedInRelationship), QVF_FIELD(m_adminAreaParent), QVF_FIELD(m_exportZone),
             QVF_FIELD(m_mergeCount))

QVF_DB_TABLE(DbLineFeature, QVF_FIELD(m_rect), QVF_INDEXED(m_combinedLineFeatureId), QVF_FIELD(m_featureClassCode),
             QVF_FIELD(m_splitIndicator), QVF_FIELD(m_edgeList), QVF_FIELD(m_segAttributeIdList),
             QVF_FIELD(m_fromPointIdPresent), QVF_FIELD(m_fromPointId), QVF_FIELD(m_toPointIdPresent),
             QVF_FIELD(m_toPointId), QVF_FIELD(m_segAttributeList), QVF_FIELD(m_fromPoint), QVF_FIELD(m_toPoint),
             QVF_FIELD(m_usedInComplexFeature), QVF_FIELD(m_usedInRelationship), QVF_INDEXED(m_generalAttributes),
             QVF_FIELD(m_coordList), QVF_FIELD(m_isoCountryCode), QVF_FIELD(m_exportZone), QVF_FIELD(m_mergeCount),
             QVF_FIELD(m_localityReferences))

QVF_DB_TABLE(DbPointFeature, QVF_FIELD(m_rect), QVF_INDEXED(m_combinedPointFeatureId), QVF_FIELD(m_featureClassCode),
             QVF_FIELD(m_nodeIdList), QVF_FIELD(m_segAttributeIdList), QVF_FIELD(m_nodeList),
             QVF_FIELD(m_segAttributeList), QVF_FIELD(m_usedInLineFeature), QVF_FIELD(m_usedInComplexFeature),
             QVF_FIELD(m_usedInRelationship), QVF_FIELD(m_onDatabaseBorder), QVF_FIELD(m_exportZone),
             QVF_FIELD(m_mergeCount), QVF_FIELD(m_zLevel))

QVF_DB_TABLE(DbGDFConfig, QVF_FIELD(m_supplier), QVF_FIELD(m_format), QVF_FIELD(m_inputFileList),
             QVF_FIELD(m_coveredArea), QVF_FIELD(m_isoCountryCodeList), QVF_FIELD(m_exportZoneList),
             QVF_FIELD(m_longHaul), QVF_FIELD(m_worldRegion), QVF_FIELD(m_majorSupplierVersion),
             QVF_FIELD(m_minorSupplierVersion))

QVF_DB_TABLE(DbDatasetSectionID, QVF_INDEXED(m_datasetID), QVF_INDEXED(m_sectionID), QVF_FIELD(m_datasetSectionID))

QVF_DB_TABLE(DbLocality, QVF_INDEXED(m_nameId), QVF_FIELD(m_name), QVF_FIELD(m_nameKey), QVF_FIELD(m_adornment),
             QVF_FIELD(m_languageCode), QVF_FIELD(m_locSize), QVF_FIELD(m_countryCode), QVF_FIELD(m_cityCentre))

QVF_DB_TABLE(DbLocalityReference, QVF_FIELD(m_side), QVF_FIELD(m_nameId), QVF_FIELD(m_priority),
             QVF_FIELD(m_sourceBitMask), QVF_FIELD(m_locality))

const dbSchema& GDFSchema()
{
    // The table descriptions are gathered on the first call, not at program start, and C++
    // guarantees that this initialization runs once even when several threads arrive together. The
    // entries follow the order of the QVF_DB_TABLE lists above, from DbName to
    // DbLocalityReference, and the two should be kept in step. A new record class therefore needs
    // two changes in this file: its field list and its DbTable() entry here. A new embedded
    // structure needs only the field list. The list takes addresses, so DbTable() has to return a
    // reference to a lasting object, not a temporary.
    static const dbSchema s = {&DbName::DbTable(),         &DbSegmentedAttribute::DbTable(),
                               &DbTimeDomain::DbTable(),   &DbComplexFeature::DbTable(),
                               &DbRelationship::DbTable(), &DbEdge::DbTable(),
                               &DbFace::DbTable(),         &DbNewNode::DbTable(),
                               &DbXYZCoord::DbTable(),     &DbAreaFeature::DbTable(),
                               &DbLineFeature::DbTable(),  &DbPointFeature::DbTable(),
                               &DbGDFConfig::DbTable(),    &DbDatasetSectionID::DbTable(),
                               &DbLocality::DbTable(),     &DbLocalityReference::DbTable()};
    // Each call returns the same object, so a caller may keep the reference for as long as static
    // objects live and must not delete it.
    return s;
}

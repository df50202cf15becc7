// Field lists of the record classes, in stored order.

#include "DatabaseInterface/Schemas.h"

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbExtZip.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreetAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbPhonemData.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLinearReference.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapConfiguration.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPoint.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionGeneric.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionHotel.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbHouseNumberRange.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbLaneInfo.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNodeMap.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingStructures.h"
#include "DatabaseInterface/DatabaseShared/DbCoord.h"

// From here to DbHotelInfoText and the two DbLocationId parts stand the plain structs, which are
// described by their fields but have no table in ClusterSchema. DbCoord, for instance, is held by
// value as m_cityCenter of DbAdministrative. The record classes follow with QVF_DB_TABLE. Because
// the lists give the stored order, moving, adding or dropping a field changes the stored form of
// the record, and a new member of a class is not described until it is named here. QVF_INDEXED
// takes the place of QVF_FIELD on single fields, such as m_lineFeatureOID of DbRoutingEdgeMap, and
// does not change their position in the list.
QVF_DB_STRUCT_FIELDS(DbCoord, QVF_FIELD(m_x), QVF_FIELD(m_y))

QVF_DB_STRUCT_FIELDS(DbLocationTable, QVF_INDEXED(m_locationTableNumberTMC), QVF_FIELD(m_startTMCExport),
                     QVF_FIELD(m_conditionalAccessType))

QVF_DB_STRUCT_FIELDS(DbRoadName::SignPostAttribute, QVF_FIELD(m_directionAB), QVF_FIELD(m_isRoute),
                     QVF_FIELD(m_isExitNumber), QVF_FIELD(m_isOfficialName), QVF_FIELD(m_isCompassDirection),
                     QVF_FIELD(m_signTextType))

QVF_DB_STRUCT_FIELDS(DbLineFeatureRef, QVF_FIELD(m_combinedID), QVF_FIELD(m_fromToEqualsAB))

QVF_DB_STRUCT_FIELDS(DbValidityPeriod, QVF_FIELD(m_startHour), QVF_FIELD(m_startMinute), QVF_FIELD(m_endHour),
                     QVF_FIELD(m_endMinute))

QVF_DB_STRUCT_FIELDS(DbGuidanceSpeedLimit, QVF_FIELD(m_limit), QVF_FIELD(m_type), QVF_FIELD(m_direction),
                     QVF_FIELD(m_daymask), QVF_FIELD(m_validityPeriods))

QVF_DB_STRUCT_FIELDS(DbLaneConnection, QVF_FIELD(m_targetNode), QVF_FIELD(m_successor), QVF_FIELD(m_fromLane),
                     QVF_FIELD(m_toLane))

QVF_DB_STRUCT_FIELDS(DbConnectionPenalty, QVF_FIELD(m_length), QVF_FIELD(m_speedLimit))

QVF_DB_STRUCT_FIELDS(DbIntersection, QVF_FIELD(m_thisStreet), QVF_FIELD(m_thisRoutingEdge), QVF_FIELD(m_node),
                     QVF_FIELD(m_otherStreet), QVF_FIELD(m_otherRoutingEdge))

QVF_DB_STRUCT_FIELDS(DbZoomLevel, QVF_FIELD(m_realMetersPerPixel), QVF_FIELD(m_incompleteStreets))

QVF_DB_STRUCT_FIELDS(DbMapPolygonPoint, QVF_FIELD(m_x), QVF_FIELD(m_y), QVF_FIELD(m_isArtificial),
                     QVF_FIELD(m_isEndPoint))

QVF_DB_STRUCT_FIELDS(DbHotelInfoText, QVF_FIELD(m_languageCode), QVF_FIELD(m_text))

QVF_DB_STRUCT_FIELDS(DbLocationId::LocationEdge, QVF_FIELD(m_routingEdgeReference), QVF_FIELD(m_directionAB),
                     QVF_FIELD(m_internalLocation))

QVF_DB_STRUCT_FIELDS(DbLocationId::JunctionEdge, QVF_FIELD(m_routingEdgeReference), QVF_FIELD(m_directionAB),
                     QVF_FIELD(m_rampNumber), QVF_FIELD(m_type), QVF_FIELD(m_cloneReference))

QVF_DB_TABLE(DbClusterConfig, QVF_FIELD(m_gdfDbFile), QVF_FIELD(m_coveredArea), QVF_FIELD(m_numRoutingLayers),
             QVF_FIELD(m_exportZoneList), QVF_FIELD(m_worldRegion), QVF_FIELD(m_supplier), QVF_FIELD(m_longHaul),
             QVF_FIELD(m_majorContentVersion), QVF_FIELD(m_minorContentVersion), QVF_FIELD(m_containsLowerCaseLetters))

QVF_DB_TABLE(DbGuidanceEdge, QVF_FIELD(m_lineFeatureList), QVF_FIELD(m_coordList), QVF_FIELD(m_reverseDirection),
             QVF_FIELD(m_roadClass), QVF_FIELD(m_drawingCategory), QVF_FIELD(m_laneCategory),
             QVF_FIELD(m_fullyDigitized), QVF_FIELD(m_roundabout), QVF_FIELD(m_ramp), QVF_FIELD(m_urban),
             QVF_FIELD(m_speedLimits), QVF_FIELD(m_intersectionInternal), QVF_FIELD(m_paved), QVF_FIELD(m_laneInfo),
             QVF_FIELD(m_pluralJunction))

QVF_DB_TABLE(DbLaneInfo, QVF_FIELD(m_laneMaskAB), QVF_FIELD(m_laneMaskBA), QVF_FIELD(m_connections))

QVF_DB_TABLE(DbRoutingNode, QVF_FIELD(m_meetingEdges), QVF_FIELD(m_connectionMatrixType),
             QVF_FIELD(m_simpleConnectionMatrix), QVF_FIELD(m_penaltyConnectionMatrix), QVF_FIELD(m_virtualNode),
             QVF_FIELD(m_translatedNodes), QVF_FIELD(m_manoeuvre), QVF_FIELD(m_cluster), QVF_INDEXED(m_sourceId),
             QVF_FIELD(m_sourceType), QVF_FIELD(m_internalLineFeatureList), QVF_FIELD(m_outside), QVF_FIELD(m_targetId),
             QVF_FIELD(m_coord))

QVF_DB_TABLE(DbRoutingEdge, QVF_FIELD(m_nodeA), QVF_FIELD(m_nodeB), QVF_FIELD(m_roadName), QVF_FIELD(m_guidanceEdges),
             QVF_FIELD(m_avgSpeedAtoB), QVF_FIELD(m_avgSpeedBtoA), QVF_FIELD(m_length), QVF_FIELD(m_octantA),
             QVF_FIELD(m_octantB), QVF_FIELD(m_ferry), QVF_FIELD(m_train), QVF_FIELD(m_tollRoad), QVF_FIELD(m_tunnel),
             QVF_FIELD(m_uTurnPossible), QVF_FIELD(m_throughTraffic), QVF_FIELD(m_motorway), QVF_FIELD(m_layer),
             QVF_FIELD(m_rect), QVF_FIELD(m_cluster), QVF_FIELD(m_isoCountryCode), QVF_FIELD(m_hasTMCInfo),
             QVF_FIELD(m_houseNumbers), QVF_FIELD(m_exportZone), QVF_FIELD(m_pedestrians), QVF_FIELD(m_oppositeLane),
             QVF_FIELD(m_timeRestricted), QVF_FIELD(m_seasonRestricted), QVF_FIELD(m_outside), QVF_FIELD(m_targetId),
             QVF_FIELD(m_cloneOf))

QVF_DB_TABLE(DbRoutingCluster, QVF_FIELD(m_routingEdges), QVF_FIELD(m_routingNodes), QVF_FIELD(m_rect),
             QVF_FIELD(m_layer), QVF_FIELD(m_clusterNumber), QVF_FIELD(m_countryCode), QVF_FIELD(m_drivingSideLeft),
             QVF_FIELD(m_exportZone), QVF_FIELD(m_additionalClustersForRouting))

QVF_DB_TABLE(DbRoutingEdgeMap, QVF_INDEXED(m_lineFeatureOID), QVF_FIELD(m_routingEdge))

QVF_DB_TABLE(DbRoutingNodeMap, QVF_INDEXED(m_pointFeatureOID), QVF_FIELD(m_routingNode))

QVF_DB_TABLE(DbString, QVF_FIELD(m_text), QVF_FIELD(m_languageCode), QVF_FIELD(m_countryCode), QVF_FIELD(m_phonem))

QVF_DB_TABLE(DbRoadName, QVF_FIELD(m_officialNames), QVF_FIELD(m_alternateNames), QVF_FIELD(m_signPosts),
             QVF_FIELD(m_additionalInfo), QVF_FIELD(m_routeNumberNames), QVF_FIELD(m_routeNumberTypes),
             QVF_FIELD(m_routeNumberCompassDirections), QVF_FIELD(m_signPostAttributes), QVF_FIELD(m_exitNumber),
             QVF_FIELD(m_streets), QVF_FIELD(m_smallestUnits))

QVF_DB_TABLE(DbPhonemData, QVF_FIELD(m_phonem))

QVF_DB_TABLE(DbStreet, QVF_FIELD(m_name), QVF_FIELD(m_smallestUnit), QVF_FIELD(m_edges), QVF_FIELD(m_firstEdge),
             QVF_FIELD(m_secondEdge), QVF_FIELD(m_major_id), QVF_FIELD(m_minor_id))

QVF_DB_TABLE(DbSmallestUnit, QVF_FIELD(m_zip), QVF_FIELD(m_key), QVF_FIELD(m_administrative), QVF_FIELD(m_streets),
             QVF_FIELD(m_referencedClusters), QVF_FIELD(m_boundingRect), QVF_FIELD(m_altAdmins))

QVF_DB_TABLE(DbAdministrative, QVF_FIELD(m_order8), QVF_FIELD(m_alternativeAdministrative),
             QVF_FIELD(m_administrativeCluster), QVF_FIELD(m_country), QVF_FIELD(m_names), QVF_FIELD(m_parent),
             QVF_FIELD(m_childs), QVF_FIELD(m_smallestUnits), QVF_FIELD(m_rect), QVF_FIELD(m_adornment),
             QVF_FIELD(m_population), QVF_FIELD(m_cityCenter), QVF_FIELD(m_cityCenterValid), QVF_FIELD(m_isAnonymouse),
             QVF_FIELD(m_isCapitalOfCountry), QVF_INDEXED(m_officialCodeHierarchy))

QVF_DB_TABLE(DbOrder8, QVF_FIELD(m_exportZone))

QVF_DB_TABLE(DbCountry, QVF_FIELD(m_countryCode), QVF_FIELD(m_speedLimitUnit), QVF_FIELD(m_builtUpAreCities),
             QVF_FIELD(m_streetIndexOnBuiltUp), QVF_FIELD(m_streetIndexOnOrder8))

QVF_DB_TABLE(DbWorld, QVF_FIELD(m_countries))

QVF_DB_TABLE(DbAdministrativeCluster, QVF_FIELD(m_administratives), QVF_FIELD(m_clusterId), QVF_FIELD(m_containsOrder8),
             QVF_FIELD(m_containsAlternativeAdministrative))

QVF_DB_TABLE(DbHouseNumberRange, QVF_FIELD(m_leftSide), QVF_FIELD(m_mixed), QVF_FIELD(m_firstNumber),
             QVF_FIELD(m_lastNumber))

QVF_DB_TABLE(DbExtZip, QVF_FIELD(m_country), QVF_FIELD(m_position), QVF_FIELD(m_zipCode))

QVF_DB_TABLE(DbAlternativeAdministrative, QVF_FIELD(m_exportZone))

QVF_DB_TABLE(DbStreetAdministrative, QVF_INDEXED(m_name), QVF_FIELD(m_streets), QVF_FIELD(m_intersections))

QVF_DB_TABLE(DbMapConfiguration, QVF_FIELD(m_zoomLevelList))

QVF_DB_TABLE(DbMapCluster, QVF_INDEXED(m_zoomLevel), QVF_FIELD(m_clusterID), QVF_FIELD(m_rect), QVF_FIELD(m_polygons),
             QVF_FIELD(m_edges), QVF_FIELD(m_points), QVF_FIELD(m_unitSize), QVF_FIELD(m_exportZone))

QVF_DB_TABLE(DbMapEdge, QVF_FIELD(m_type), QVF_FIELD(m_geometry), QVF_FIELD(m_name), QVF_FIELD(m_nameType),
             QVF_FIELD(m_countryCode))

QVF_DB_TABLE(DbMapPolygon, QVF_FIELD(m_type), QVF_FIELD(m_geometry))

QVF_DB_TABLE(DbMapPoint, QVF_FIELD(m_type), QVF_FIELD(m_capital), QVF_FIELD(m_name), QVF_FIELD(m_pos))

QVF_DB_TABLE(DbLocationId, QVF_FIELD(m_nextChainCounter), QVF_FIELD(m_edgesToNext), QVF_FIELD(m_previousChainCounter),
             QVF_FIELD(m_edgesFromPrevious), QVF_FIELD(m_posJunctionEdges), QVF_FIELD(m_negJunctionEdges),
             QVF_FIELD(m_type), QVF_INDEXED(m_id), QVF_FIELD(m_rect), QVF_INDEXED(m_countryCode),
             QVF_INDEXED(m_locationTableNumber), QVF_FIELD(m_negOffLocationId), QVF_FIELD(m_posOffLocationId),
             QVF_FIELD(m_linearReference), QVF_FIELD(m_locationName), QVF_FIELD(m_locationCoordinate),
             QVF_FIELD(m_locationNameReference))

QVF_DB_TABLE(DbLinearReference, QVF_FIELD(m_firstName), QVF_FIELD(m_secondName), QVF_FIELD(m_roadName),
             QVF_FIELD(m_additionalRoadName), QVF_FIELD(m_type), QVF_INDEXED(m_id), QVF_INDEXED(m_countryCode),
             QVF_INDEXED(m_locationTableNumber))

QVF_DB_TABLE(DbCountryCode, QVF_INDEXED(m_id), QVF_INDEXED(m_countryCodeTMC), QVF_FIELD(m_locationTableArray),
             QVF_INDEXED(m_countryIdTMC), QVF_INDEXED(m_iso2), QVF_INDEXED(m_iso3), QVF_INDEXED(m_licensePlate),
             QVF_FIELD(m_name), QVF_FIELD(m_officialName), QVF_FIELD(m_internalCountryCodeFrom),
             QVF_FIELD(m_internalCountryCodeTo))

QVF_DB_TABLE(DbPOI, QVF_FIELD(m_type), QVF_FIELD(m_officialName), QVF_FIELD(m_virtual), QVF_FIELD(m_targetPOI),
             QVF_FIELD(m_administrative), QVF_FIELD(m_telephone), QVF_FIELD(m_nationalImportance),
             QVF_FIELD(m_houseNumber), QVF_FIELD(m_edge), QVF_FIELD(m_streetName), QVF_FIELD(m_cityName),
             QVF_FIELD(m_postalCode), QVF_FIELD(m_sourceID), QVF_FIELD(m_sourceIDPresent), QVF_FIELD(m_cluster),
             QVF_FIELD(m_countryCode), QVF_FIELD(m_exportZone), QVF_FIELD(m_hotelExtension),
             QVF_FIELD(m_genericExtension), QVF_FIELD(m_position))

QVF_DB_TABLE(DbPOICluster, QVF_FIELD(m_poiList), QVF_FIELD(m_rect), QVF_FIELD(m_countryCode), QVF_FIELD(m_clusterID),
             QVF_FIELD(m_unitSize), QVF_FIELD(m_exportZone))

QVF_DB_TABLE(DbPOIExtensionHotel, QVF_FIELD(m_rating), QVF_FIELD(m_priceCategory), QVF_FIELD(m_altTelephoneNumber),
             QVF_FIELD(m_internet), QVF_FIELD(m_wlan), QVF_FIELD(m_tv), QVF_FIELD(m_payTV), QVF_FIELD(m_cableTV),
             QVF_FIELD(m_satTV), QVF_FIELD(m_parkingPlace), QVF_FIELD(m_nonSmokingRooms), QVF_FIELD(m_miniBar),
             QVF_FIELD(m_pool), QVF_FIELD(m_gym), QVF_FIELD(m_descriptions))

QVF_DB_TABLE(DbPOIExtensionGeneric, QVF_FIELD(m_data))

const dbSchema& ClusterSchema()
{
    // Gathers the tables of the cluster database, one for each QVF_DB_TABLE list above and in the
    // same order. A new record class therefore needs both its field list and an entry here; the
    // plain structs have no entry. The schema holds the addresses of the table descriptions, not
    // copies, so those objects must live as long as the schema does. Being a local static, the
    // schema is built on the first call, after which the tables are not collected again.
    static const dbSchema s = {&DbClusterConfig::DbTable(),
                               &DbGuidanceEdge::DbTable(),
                               &DbLaneInfo::DbTable(),
                               &DbRoutingNode::DbTable(),
                               &DbRoutingEdge::DbTable(),
                               &DbRoutingCluster::DbTable(),
                               &DbRoutingEdgeMap::DbTable(),
                               &DbRoutingNodeMap::DbTable(),
                               &DbString::DbTable(),
                               &DbRoadName::DbTable(),
                               &DbPhonemData::DbTable(),
                               &DbStreet::DbTable(),
                               &DbSmallestUnit::DbTable(),
                               &DbAdministrative::DbTable(),
                               &DbOrder8::DbTable(),
                               &DbCountry::DbTable(),
                               &DbWorld::DbTable(),
                               &DbAdministrativeCluster::DbTable(),
                               &DbHouseNumberRange::DbTable(),
                               &DbExtZip::DbTable(),
                               &DbAlternativeAdministrative::DbTable(),
                               &DbStreetAdministrative::DbTable(),
                               &DbMapConfiguration::DbTable(),
                               &DbMapCluster::DbTable(),
                               &DbMapEdge::DbTable(),
                               &DbMapPolygon::DbTable(),
                               &DbMapPoint::DbTable(),
                               &DbLocationId::DbTable(),
                               &DbLinearReference::DbTable(),
                               &DbCountryCode::DbTable(),
                               &DbPOI::DbTable(),
                               &DbPOICluster::DbTable(),
                               &DbPOIExtensionHotel::DbTable(),
                               &DbPOIExtensionGeneric::DbTable()};
    // The caller gets a reference to the one shared, constant schema: it must not delete it, and
    // each call returns the same object.
    return s;
}

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbAreaFeature;
class DbComplexFeature;
class DbEdge;
class DbLineFeature;
class DbName;
class DbPointFeature;
class DbRelationship;
class DbTimeDomain;

class DbXYZ
{
    QVF_DB_STRUCT("DbXYZ")
public:


    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_z = 0;
};

class DbSegAttributeField
{
    QVF_DB_STRUCT("DbSegAttributeField")
public:


    std::string m_type;
    int32_t m_valueInt = 0;
    std::string m_valueString;
    dbReference<DbName> m_name;
};

class DbFeaturePart
{
    QVF_DB_STRUCT("DbFeaturePart")
public:


    uint8_t m_featureCategory = 0;
    int32_t m_featureId = 0;
    dbReference<DbPointFeature> m_point;
    dbReference<DbLineFeature> m_line;
    dbReference<DbAreaFeature> m_area;
    dbReference<DbComplexFeature> m_complex;
};

class DbComplexFeatureUse
{
    QVF_DB_STRUCT("DbComplexFeatureUse")
public:


    int32_t m_featureClassCode = 0;
    dbReference<DbComplexFeature> m_complexFeature;
};

class DbRelationshipUse
{
    QVF_DB_STRUCT("DbRelationshipUse")
public:


    uint16_t m_relationshipCode = 0;
    dbReference<DbRelationship> m_relationship;
};

class DbFaceEdge
{
    QVF_DB_STRUCT("DbFaceEdge")
public:


    int32_t m_edgeId = 0;
    uint8_t m_orient = 0;
    dbReference<DbEdge> m_edge;
};

class DbLineFeatureEdge
{
    QVF_DB_STRUCT("DbLineFeatureEdge")
public:


    int32_t m_edgeId = 0;
    dbReference<DbEdge> m_edge;
    uint8_t m_lineDirection = 0;
};

class DbPassengerCarFlow
{
    QVF_DB_STRUCT("DbPassengerCarFlow")
public:


    uint8_t m_directionOfTrafficFlow = 0;
    bool m_throughTraffic = false;
    bool m_seasonRestricted = false;
    bool m_timeRestricted = false;
};

class DbSpeedLimit
{
    QVF_DB_STRUCT("DbSpeedLimit")
public:


    uint16_t m_limit = 0;
    uint8_t m_type = 0;
    uint8_t m_direction = 0;
    dbReference<DbTimeDomain> m_time;
};

class DbGeneralAttributes
{
    QVF_DB_STRUCT("DbGeneralAttributes")
public:


    uint8_t m_functionalRoadClass = 0;
    uint16_t m_speedCategory = 0;
    uint8_t m_laneCategory = 0;
    DbPassengerCarFlow m_passengerCarFlow;
    bool m_divided = false;
    bool m_fullyDigitized = false;
    bool m_urbanLink = false;
    bool m_ramp = false;
    uint8_t m_formOfWay = 0;
    bool m_privateOwned = false;
    uint8_t m_pluralJunction = 0;
    bool m_tollRoad = false;
    dbArray<std::string> m_rdsTmc;
    dbArray<dbReference<DbName>> m_additionalInfo;
    dbArray<DbSpeedLimit> m_speedLimits;
    bool m_pedestrians = false;
    uint8_t m_ferryType = 0;
    bool m_paved = false;
    uint8_t m_net2Class = 0;
    bool m_majorRoadFeature = false;
    bool m_freeway = false;
    bool m_backRoad = false;
};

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

class DbXYZ {
    QVF_DB_STRUCT("DbXYZ")
public:
    DbXYZ() = default;
    DbXYZ(int32_t x, int32_t y, int32_t z = 0) : m_x(x), m_y(y), m_z(z) {}
    bool operator==(const DbXYZ& o) const { return m_x == o.m_x && m_y == o.m_y && m_z == o.m_z; }
    bool operator!=(const DbXYZ& o) const { return !(*this == o); }

    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_z = 0;
};

class DbSegAttributeField {
    QVF_DB_STRUCT("DbSegAttributeField")
public:
    std::string m_type;
    int32_t m_valueInt = 0;
    std::string m_valueString;
    dbReference<DbName> m_name;
};

class DbFeaturePart {
    QVF_DB_STRUCT("DbFeaturePart")
public:
    uint8_t m_featureCategory = 0;
    int32_t m_featureId = 0;
    dbReference<DbPointFeature> m_point;
    dbReference<DbLineFeature> m_line;
    dbReference<DbAreaFeature> m_area;
    dbReference<DbComplexFeature> m_complex;
};

class DbComplexFeatureUse {
    QVF_DB_STRUCT("DbComplexFeatureUse")
public:
    int32_t m_featureClassCode = 0;
    dbReference<DbComplexFeature> m_complexFeature;
};

class DbRelationshipUse {
    QVF_DB_STRUCT("DbRelationshipUse")
public:
    uint16_t m_relationshipCode = 0;
    dbReference<DbRelationship> m_relationship;
};

class DbFaceEdge {
    QVF_DB_STRUCT("DbFaceEdge")
public:
    int32_t m_edgeId = 0;
    uint8_t m_orient = 0;
    dbReference<DbEdge> m_edge;
};

class DbLineFeatureEdge {
    QVF_DB_STRUCT("DbLineFeatureEdge")
public:
    int32_t m_edgeId = 0;
    dbReference<DbEdge> m_edge;
    uint8_t m_lineDirection = 0;
};

class DbPassengerCarFlow {
    QVF_DB_STRUCT("DbPassengerCarFlow")
public:
    // All four values equal.
    bool operator==(const DbPassengerCarFlow& o) const;
    bool operator!=(const DbPassengerCarFlow& o) const { return !(*this == o); }
    // The flow seen from the other end: direction 2 and 3 swap, the flags are kept.
    void Reverse(DbPassengerCarFlow& out) const;

    // 1 both directions (also 4: none), 2 and 3 one direction each.
    uint8_t m_directionOfTrafficFlow = 4;
    bool m_throughTraffic = true;
    bool m_seasonRestricted = false;
    bool m_timeRestricted = false;
};

class DbSpeedLimit {
    QVF_DB_STRUCT("DbSpeedLimit")
public:
    // Limit, type and time domain equal (the direction is not compared).
    bool operator==(const DbSpeedLimit& o) const;

    uint16_t m_limit = 0xFFFF;
    uint8_t m_type = 1;
    uint8_t m_direction = 1;
    dbReference<DbTimeDomain> m_time;
};

class DbGeneralAttributes {
    QVF_DB_STRUCT("DbGeneralAttributes")
public:
    // Same number of limits and every limit of a has an equal one somewhere in b.
    static bool SameSpeedLimits(const dbArray<DbSpeedLimit>& a, const dbArray<DbSpeedLimit>& b);
    // Open in both directions and not divided.
    bool IsUndividedTwoWay() const;

    uint8_t m_functionalRoadClass = 0xFF;
    uint16_t m_speedCategory = 0xFFFF;
    uint8_t m_laneCategory = 0;
    DbPassengerCarFlow m_passengerCarFlow;
    bool m_divided = false;
    bool m_fullyDigitized = true;
    bool m_urbanLink = false;
    bool m_ramp = false;
    uint8_t m_formOfWay = 255;
    bool m_privateOwned = false;
    uint8_t m_pluralJunction = 0;
    bool m_tollRoad = false;
    dbArray<std::string> m_rdsTmc;
    dbArray<dbReference<DbName>> m_additionalInfo;
    dbArray<DbSpeedLimit> m_speedLimits;
    bool m_pedestrians = false;
    uint8_t m_ferryType = 1;
    bool m_paved = true;
    uint8_t m_net2Class = 255;
    bool m_majorRoadFeature = false;
    bool m_freeway = false;
    bool m_backRoad = false;
};

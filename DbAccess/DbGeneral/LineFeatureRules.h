// The rules both flavours' line proxies share; each flavour gives its own network class (the
// TeleAtlas net2 class, the Navteq functional road class) and motorway test.
//
// RoadDrawingCategory, for a road element (4110): a motorway 0; network class 0 or 1: 1, 2: 2,
// 3: 3; form of way 14: 5, 15: 6; a flow direction of 4: 6; otherwise 4. (Ferries and other
// feature classes are the flavour's matter.)
//
// RoadClassBelowMotorways, once the flavour's motorway rules have not decided (n the network
// class as a signed value, fow the form of way): rural, n 2..4 on a dual carriageway (fow 2): 2;
// rural, n 0..1 elsewhere: 2; urban, n 0..1: 3; rural, n 2..4 elsewhere: 3; urban, n 2..3: 4; n 4
// in one direction (flow direction not 4): 5; otherwise 6.
//
// CanMergeLineFeatures: whether two line features that meet at a node may form one routing edge,
// up to the flavour's own last step. False as soon as one test fails:
#pragma once

#include <cstdint>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"

inline uint32_t RoadDrawingCategory(const DbLineFeature& line, bool motorway, int networkClass)
{
    const DbGeneralAttributes& g = line.m_generalAttributes;
    if (motorway)
        return 0;
    if (networkClass == 0 || networkClass == 1)
        return 1;
    if (networkClass == 2)
        return 2;
    if (networkClass == 3)
        return 3;
    if (g.m_formOfWay == 14)
        return 5;
    if (g.m_formOfWay == 15)
        return 6;
    if (g.m_passengerCarFlow.m_directionOfTrafficFlow == 4)
        return 6;
    return 4;
}

inline uint32_t RoadClassBelowMotorways(const DbLineFeature& line, int networkClass)
{
    const DbGeneralAttributes& g = line.m_generalAttributes;
    const int n = networkClass;
    const bool urban = g.m_urbanLink;
    const bool major = n >= 0 && n <= 1;
    const bool minor = n >= 2 && n <= 4;
    const bool dual = g.m_formOfWay == 2;
    if (!urban && minor && dual)
        return 2;
    if (!urban && major && !dual)
        return 2;
    if (urban && major)
        return 3;
    if (!urban && minor && !dual)
        return 3;
    if (urban && n >= 2 && n <= 3)
        return 4;
    if (n == 4 && g.m_passengerCarFlow.m_directionOfTrafficFlow != 4)
        return 5;
    return 6;
}

template <class DrawingCategory>
bool CanMergeLineFeatures(const DbLineFeature& line, const DbLineFeature& other,
                          const dbReference<DbPointFeature>& node, bool sameNetworkClass,
                          DrawingCategory&& drawingCategory)
{
    const DbGeneralAttributes& a = line.m_generalAttributes;
    const DbGeneralAttributes& b = other.m_generalAttributes;
    if (line.m_featureClassCode != other.m_featureClassCode)
        return false;
    if (!sameNetworkClass || a.m_tollRoad != b.m_tollRoad)
        return false;
    if (a.IsUndividedTwoWay() != b.IsUndividedTwoWay())
        return false;
    const bool headToHead =
        (line.m_fromPoint == node && other.m_fromPoint == node) || (line.m_toPoint == node && other.m_toPoint == node);
    if (headToHead) {
        DbPassengerCarFlow reversed;
        b.m_passengerCarFlow.Reverse(reversed);
        if (a.m_passengerCarFlow != reversed)
            return false;
    } else if (a.m_passengerCarFlow != b.m_passengerCarFlow) {
        return false;
    }
    if (drawingCategory(line) != drawingCategory(other))
        return false;
    return a.m_pedestrians == b.m_pedestrians;
}

// The test of both flavours' line proxies whether two line features that meet at a node may
// form one routing edge, up to the flavour's own last step. False as soon as one test fails:
//  1. the same feature class;
//  2. the same network class (the flavour compares its own: sameNetworkClass) and toll flag;
//  3. both or neither open in both directions and undivided;
//  4. traffic flows that continue each other: reversed when the two meet head to head or tail to
//     tail at node, otherwise equal (all four values);
//  5. the same drawing category (drawingCategory(const DbLineFeature&), the flavour's);
//  6. the same pedestrian flag.
#pragma once

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"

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

// ManoeuvreBuilderFDNT: the Navteq answers of the manoeuvre step (ManoeuvreBuilderFD) for the
// junctions that neither the two-edge rule nor the roundabout rule decided.
//
//  - SetManoeuvreFromLineFeatures (the unambiguous ramp junction): a junction where no arriving
//    edge has more than one allowed continuation, and where a road element with the ramp flag
//    or of plural junction 2 meets, needs no manoeuvre: code 0.
//  - SetManoeuvreFromPointFeature (the marked junction): a junction built from a point feature
//    that takes part in a relationship 9905 gets code 2; no attribute of it is read.
// Both set node.m_manoeuvre only when they answer true. Reports name "ManoeuvreBuilderFDNT".
#pragma once

#include <cstdint>

#include "Import/RoutingGuidanceFI/ManoeuvreBuilderFD.h"

class ManoeuvreBuilderFDNT : public ManoeuvreBuilderFD {
public:
    static constexpr uint8_t kMarkedJunction = 2;
    static constexpr uint16_t kManoeuvreMark = 9905;

    ManoeuvreBuilderFDNT() = default;
    ~ManoeuvreBuilderFDNT() override;

    bool SetManoeuvreFromLineFeatures(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref) override;
    bool SetManoeuvreFromPointFeature(DbRoutingNode& node) override;

protected:
    void ReadGdfForRun() override;

private:
    // The point features with their 9905 uses, read once in the run numbered m_pointsRun.
    PointFeatureUses m_points;
    unsigned m_pointsRun = 0;
};

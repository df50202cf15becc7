// ManoeuvreBuilderFDTA: the TeleAtlas answers of the manoeuvre step (ManoeuvreBuilderFD) for
// the junctions that neither the two-edge rule nor the roundabout rule decided.
//
//  - SetManoeuvreFromLineFeatures: a junction where no arriving edge has more than one allowed
//    continuation, and where a road element of form of way 10 (slip road) or of plural
//    junction 2 meets, needs no manoeuvre: code 0.
//  - SetManoeuvreFromPointFeature: a junction built from a point feature that takes part in a
//    relationship 9401 whose "4B" is not 9 is a marked junction: code 2.
// Both set node.m_manoeuvre only when they answer true; the caller writes the node back.
//
// The GDF records are looked up by their combined ids; an id that selects no record is reported
// and the rule does not apply to it (one that selects several goes on with the first). During
// ManoeuvreBuilderFD::Run the turn tests use the run's edge facts and the point features are read
// once for the whole run.
#pragma once

#include <cstdint>
#include <memory>

#include "Import/RoutingGuidanceFI/ManoeuvreBuilderFD.h"

class RelationshipProxyFDTA;

class ManoeuvreBuilderFDTA : public ManoeuvreBuilderFD {
public:
    static constexpr uint8_t kMarkedJunction = 2;

    ManoeuvreBuilderFDTA();
    ManoeuvreBuilderFDTA(const ManoeuvreBuilderFDTA&) = delete;
    ManoeuvreBuilderFDTA& operator=(const ManoeuvreBuilderFDTA&) = delete;
    ~ManoeuvreBuilderFDTA() override;

    bool SetManoeuvreFromLineFeatures(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref) override;
    bool SetManoeuvreFromPointFeature(DbRoutingNode& node) override;

protected:
    void ReadGdfForRun() override;

private:
    // The proxy of the relationship lookups, kept for the builder's life.
    std::unique_ptr<RelationshipProxyFDTA> m_relationshipProxy;
    // The point features with their 9401 uses, read once in the run numbered m_pointsRun.
    PointFeatureUses m_points;
    unsigned m_pointsRun = 0;

    // The node's point feature takes part in a 9401 relationship whose "4B" is not 9: code 2.
    bool IsMarked(DbRoutingNode& node, const DbRelationshipUse* uses, size_t count);
};

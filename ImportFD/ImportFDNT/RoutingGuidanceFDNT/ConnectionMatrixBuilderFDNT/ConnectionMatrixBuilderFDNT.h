// ConnectionMatrixBuilderFDNT: the Navteq turn rules of the connection matrix builder
// (ConnectionMatrixBuilderFD).
//
// The base's slot names stand for these operations of the Navteq builder:
//   IsProhibitedTurn    (IsProhibitedManoeuvre)  relationships 2103, and gates 9904 whose gate
//                       type "#3" is 1 or 3, are prohibited turns; 2101 and the rest are not. A
//                       gate without "#3" is logged ("Gate type missing using rel id=...") and
//                       reported, and forbids nothing.
//   AdjustNodeMatrix    (CompleteNodeMatrix)     at a divided junction (relationships 1030 of
//                       the node's point feature, each naming the point and one of its line
//                       features) the turns that pass a divided edge are forbidden
//                       (DividedJunctionFDNT). A number of divided edges other than two is
//                       logged and the junction is still processed.
// The divided-junction work also runs in step 2's in-memory form (AdjustNodeInMemory), so the
// step keeps that form for Navteq data. Relationships 1030 that are not (point, line), and a
// line feature that is not at the node, are reported ("ConnectionMatrixBuilderFDNT") and left out.
#pragma once

#include <cstdint>
#include <memory>

#include "Import/RoutingGuidanceFI/ConnectionMatrixBuilderFD.h"

class RelationshipProxyFDNT;

class ConnectionMatrixBuilderFDNT : public ConnectionMatrixBuilderFD {
public:
    static constexpr uint16_t kProhibitedManoeuvre = 2103;
    static constexpr uint16_t kGate = 9904;
    static constexpr uint16_t kDividedJunction = 1030;

    ConnectionMatrixBuilderFDNT();
    ~ConnectionMatrixBuilderFDNT() override;

    bool IsProhibitedTurn(const DbRelationshipUse& use) override;
    void AdjustNodeMatrix(dbCursor<DbRoutingNode>& node, dbCursor<DbPointFeature>& pointFeature) override;
    void AdjustNodeInMemory(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref, const DbRelationshipUse* uses,
                            size_t count, int64_t pointFeatureId) override;
    bool AdjustsNodeMatrix() const override { return false; }

    // The divided-junction restrictions of the node (its reference ref) from the relationship
    // uses of its point feature.
    void CompleteNodeMatrix(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref, const DbRelationshipUse* uses,
                            size_t count, int64_t pointFeatureId);

private:
    std::unique_ptr<RelationshipProxyFDNT> m_relationship;
};

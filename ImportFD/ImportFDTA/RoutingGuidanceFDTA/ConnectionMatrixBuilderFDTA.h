// ConnectionMatrixBuilderFDTA: the TeleAtlas turn prohibitions of the connection matrix builder
// (ConnectionMatrixBuilderFD). Relationships 2101 and 2103 are prohibited manoeuvres; every other
// relationship of a junction leaves its matrix alone. The node hook is the base's empty one, so
// step 2 works on the nodes and edges in memory.
#pragma once

#include <cstdint>

#include "Import/RoutingGuidanceFI/ConnectionMatrixBuilderFD.h"

class ConnectionMatrixBuilderFDTA : public ConnectionMatrixBuilderFD {
public:
    static constexpr uint16_t kProhibitedManoeuvre = 2101;
    static constexpr uint16_t kCalculatedProhibitedManoeuvre = 2103;

    ConnectionMatrixBuilderFDTA() = default;
    ~ConnectionMatrixBuilderFDTA() override;

    bool IsProhibitedTurn(const DbRelationshipUse& use) override;
    bool AdjustsNodeMatrix() const override { return false; }
};

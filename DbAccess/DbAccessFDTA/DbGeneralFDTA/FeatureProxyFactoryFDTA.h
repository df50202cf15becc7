// The proxy factory of the TeleAtlas flavour; the TeleAtlas handler factory embeds one. Each call
// gives a new proxy that the caller owns.
#pragma once

#include "DbAccess/DbGeneral/FeatureProxyInterfaces.h"

class FeatureProxyFactoryFDTA : public FeatureProxyFactory {
public:
    ~FeatureProxyFactoryFDTA() override;

    LineFeatureProxy* CreateLineFeatureProxy() override;
    AreaFeatureProxy* CreateAreaFeatureProxy() override;
    ComplexFeatureProxy* CreateComplexFeatureProxy() override;
    PointFeatureProxy* CreatePointFeatureProxy() override;
    RelationshipProxy* CreateRelationshipProxy() override;
};

// The proxy factory of the Navteq flavour; the Navteq handler factory embeds one. Each call gives
// a new proxy that the caller owns (null when the allocation fails).
#pragma once

#include "DbAccess/DbGeneral/FeatureProxyInterfaces.h"

class FeatureProxyFactoryFDNT : public FeatureProxyFactory {
public:
    ~FeatureProxyFactoryFDNT() override;

    LineFeatureProxy* CreateLineFeatureProxy() override;
    AreaFeatureProxy* CreateAreaFeatureProxy() override;
    ComplexFeatureProxy* CreateComplexFeatureProxy() override;
    PointFeatureProxy* CreatePointFeatureProxy() override;
    RelationshipProxy* CreateRelationshipProxy() override;
};

/*
 * Creates the concrete TeleAtlas proxies for callers that know only the abstract proxy interfaces.
 */
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"

#include <new>

#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/PointFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/RelationshipProxyFDTA.h"

FeatureProxyFactoryFDTA::~FeatureProxyFactoryFDTA() = default;

LineFeatureProxy* FeatureProxyFactoryFDTA::CreateLineFeatureProxy()
{
    // With std::nothrow, a failed allocation of the proxy gives a null pointer instead of an
    // exception, so a caller has to test the result before using it. The four methods below create
    // their proxies the same way.
    return new (std::nothrow) LineFeatureProxyFDTA;
}

AreaFeatureProxy* FeatureProxyFactoryFDTA::CreateAreaFeatureProxy()
{
    return new (std::nothrow) AreaFeatureProxyFDTA;
}

ComplexFeatureProxy* FeatureProxyFactoryFDTA::CreateComplexFeatureProxy()
{
    return new (std::nothrow) ComplexFeatureProxyFDTA;
}

PointFeatureProxy* FeatureProxyFactoryFDTA::CreatePointFeatureProxy()
{
    return new (std::nothrow) PointFeatureProxyFDTA;
}

RelationshipProxy* FeatureProxyFactoryFDTA::CreateRelationshipProxy()
{
    return new (std::nothrow) RelationshipProxyFDTA;
}

/*
 * Hands out the Navteq proxies behind their abstract interfaces, so a caller picks the flavour by
 * picking the factory and never names a concrete class. The non-throwing new covers the allocation
 * of the proxy object alone: an exception thrown while its constructor runs would still reach the
 * caller.
 */
#include "DbAccess/DbAccessFDNT/DbGeneralFDNT/FeatureProxyFactoryFDNT.h"

#include <new>

#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/ComplexFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/PointFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/RelationshipProxyFDNT.h"

FeatureProxyFactoryFDNT::~FeatureProxyFactoryFDNT() = default;

LineFeatureProxy* FeatureProxyFactoryFDNT::CreateLineFeatureProxy()
{
    return new (std::nothrow) LineFeatureProxyFDNT;
}

AreaFeatureProxy* FeatureProxyFactoryFDNT::CreateAreaFeatureProxy()
{
    return new (std::nothrow) AreaFeatureProxyFDNT;
}

ComplexFeatureProxy* FeatureProxyFactoryFDNT::CreateComplexFeatureProxy()
{
    return new (std::nothrow) ComplexFeatureProxyFDNT;
}

PointFeatureProxy* FeatureProxyFactoryFDNT::CreatePointFeatureProxy()
{
    return new (std::nothrow) PointFeatureProxyFDNT;
}

RelationshipProxy* FeatureProxyFactoryFDNT::CreateRelationshipProxy()
{
    return new (std::nothrow) RelationshipProxyFDNT;
}

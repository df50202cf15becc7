// The TeleAtlas relationship proxy: the destinations and route-number connections of signposts
// and manoeuvres, and two name lists.
//
// Decoded beyond the template (FeatureProxyFDTA.h): "RN" and "6W" (line 82) and "6K" (line 90)
// start a route-number connecting info, "4J" (line 97) a destination info (reported when the
// new reader does not take its start field); "4E" and the "4G" no destination took go to their
// name lists; every other field goes on the attribute stack. Read the members after Load.
#pragma once

#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeNameAttributesFDTA.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFDTA.h"

class RelationshipProxyFDTA : public FeatureProxyFDTA<DbRelationship, RelationshipProxy> {
public:
    RelationshipProxyFDTA() = default;
    ~RelationshipProxyFDTA() override;

    void ResetCache() override;

    VyArrayExtL<GDFName> m_names4E;
    VyArrayExtL<CompositeRouteNumberConnectingInfoFDTA> m_routeNumberConnectingInfos;
    VyArrayExtL<CompositeDestinationInfoFDTA> m_destinationInfos;
    VyArrayExtL<GDFName> m_names4G;

protected:
    void HandleAttribute(const DbSegAttributeField& field) override;
};

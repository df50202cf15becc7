// RoutingEdgeProxyFDNT: fills one DbRoutingEdge from the Navteq road elements (4110) and ferry
// connections (4130) of a chain, through the line proxy standing on each of them. The record,
// speeds and length are made as for TeleAtlas data (RoutingEdgeProxyFD.h); Navteq data differ in:
//  - ferry type 1 is a ferry, 2 a train; any other type (3 included) is reported and sets neither;
//  - the tunnel flag is LineFeatureProxyFDNT::MatchesRelatedClass7500Line;
//  - the layer comes from the functional road class f and NumRoutingLayers (3 to 6):
//      3 layers: f 0 -> 0, 1 and 2 -> 1, 3 and 4 -> 2;   4 layers: 0, 1, 2, then 3 and 4 -> 3;
//      5 or 6 layers: f itself; f at or above the layer count is reported and gives the top
//      layer (count - 1), since a higher layer does not exist;
//    another f with 3 or 4 layers, and any other layer count, is reported and gives layer 0.
// Reports name the source "RoutingEdgeProxyFDNT".
#pragma once

#include <cstdint>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeProxyFD.h"

class DbPointFeature;
class LineFeatureProxyFDNT;

class RoutingEdgeProxyFDNT : public RoutingEdgeProxyFD {
public:
    RoutingEdgeProxyFDNT() : RoutingEdgeProxyFD(nullptr) {}
    ~RoutingEdgeProxyFDNT() override;

    // A new record, owned by the proxy, for a chain beginning with the line at point.
    DbRoutingEdge* CreateEdge(LineFeatureProxyFDNT& line, const dbReference<DbPointFeature>& point);
    // The same in the caller's record, not owned: it is made anew, keeping the room of its lists.
    DbRoutingEdge* CreateEdgeIn(DbRoutingEdge& record, LineFeatureProxyFDNT& line,
                                const dbReference<DbPointFeature>& point);
    // Adds the line, entered at point, to the held record: speeds, length, TMC flag.
    void AppendLineFeature(LineFeatureProxyFDNT& line, const dbReference<DbPointFeature>& point);

    // The routing layer of a functional road class with the given number of layers.
    static uint8_t LayerOfFunctionalClass(uint8_t functionalRoadClass, uint32_t layers);

private:
    DbRoutingEdge* FillEdge(LineFeatureProxyFDNT& line, const dbReference<DbPointFeature>& point);
};

// RoutingEdgeProxyFDTA: fills one DbRoutingEdge from the TeleAtlas road elements (4110) and
// ferry connections (4130) of a chain, through the line proxy standing on each of them.
//
// CreateEdge starts a new owned record with the chain's first line feature; the caller inserts
// it, switches the proxy to the stored record (SetEdge) and appends the further line features
// with AppendLineFeature. Each line feature is entered at point, its from-point (the line runs
// forward along the edge) or its to-point.
//
// Speeds as RoutingEdgeProxyFD.h tells. Layer: net2 class 0 to 3 as it is, 4 to 6 and any
// other value (reported) layer 4. Bad input is reported through the assertion handler ("RoutingEdgeProxyFDTA")
// and the record is filled with the values above.
#pragma once

#include <cstdint>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeProxyFD.h"

class DbLineFeature;
class DbPointFeature;
class LineFeatureProxyFDTA;

class RoutingEdgeProxyFDTA : public RoutingEdgeProxyFD {
public:
    // Routing layers of TeleAtlas data; the lowest takes net2 classes 4 to 6.
    static constexpr uint32_t kRoutingLayers = 5;

    RoutingEdgeProxyFDTA() : RoutingEdgeProxyFD(nullptr) {}
    ~RoutingEdgeProxyFDTA() override;

    // A new record, owned by the proxy, for a chain beginning with the line at point.
    DbRoutingEdge* CreateEdge(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point);
    // The same in the caller's record, not owned: it is made anew, keeping the room of its lists.
    DbRoutingEdge* CreateEdgeIn(DbRoutingEdge& record, LineFeatureProxyFDTA& line,
                                const dbReference<DbPointFeature>& point);
    // Adds the line, entered at point, to the held record: speeds, length, TMC flag.
    void AppendLineFeature(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point);

    // The routing layer of a net2 class.
    static uint8_t LayerOfNet2Class(uint8_t net2Class);

private:
    // Fills the held record for a chain beginning with the line at point.
    DbRoutingEdge* FillEdge(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point);
};

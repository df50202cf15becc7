// GuidanceEdgeProxyFDNT: fills one DbGuidanceEdge from Navteq line features: the shape in the
// direction the chain enters them, road class, drawing category, lane category, digitising,
// ramp (the general attributes' flag), roundabout (form of way 4), urban, paving, speed limits
// and the intersection-internal flag; the plural-junction flag stays unset.
//
// The first line feature's points are copied as they are; AppendLineFeature adds a further line
// feature of the same guidance edge and then drops every point that equals its predecessor
// over the whole list (the shared point of the two among them).
//
// A line feature is intersection-internal when a complex feature of class 4145 it belongs to
// has a field "IT" of value 3. Reports name the source "GuidanceEdgeProxyFDNT".
#pragma once

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Import/RoutingGuidanceFI/GuidanceEdgeProxyFD.h"

class DbLineFeature;
class DbPointFeature;
class LineFeatureProxyFDNT;

class GuidanceEdgeProxyFDNT : public GuidanceEdgeProxyFD {
public:
    GuidanceEdgeProxyFDNT() : GuidanceEdgeProxyFD(nullptr) {}
    ~GuidanceEdgeProxyFDNT() override;

    // A new record, owned by the proxy, for the line entered at point.
    DbGuidanceEdge* CreateEdge(LineFeatureProxyFDNT& line, const dbReference<DbPointFeature>& point);
    // The same in the caller's record, not owned: it is made anew, keeping the room of its lists.
    DbGuidanceEdge* CreateEdgeIn(DbGuidanceEdge& edge, LineFeatureProxyFDNT& line,
                                 const dbReference<DbPointFeature>& point);
    // Continues the held record with the line entered at point (see above).
    void AppendLineFeature(LineFeatureProxyFDNT& line, const dbReference<DbPointFeature>& point);

    // Whether the line feature is inside a complex intersection (see above).
    static bool IsIntersectionInternal(const DbLineFeature& line);

private:
    DbGuidanceEdge* FillEdge(LineFeatureProxyFDNT& line, const dbReference<DbPointFeature>& point);
};

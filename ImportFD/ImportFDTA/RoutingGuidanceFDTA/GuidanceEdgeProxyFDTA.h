// GuidanceEdgeProxyFDTA: fills one DbGuidanceEdge from a TeleAtlas line feature: its shape in the
// direction the chain enters it, road class, drawing category, ramp, roundabout, speed limits and
// the intersection-internal and plural-junction flags.
//
// A line feature is intersection-internal when it belongs to a complex intersection (4145)
// whose "IT" is not 1 and which has no "4F"; such a line feature never carries the
// plural-junction flag. Bad input is reported through the assertion handler
// ("GuidanceEdgeProxyFDTA").
#pragma once

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Import/RoutingGuidanceFI/GuidanceEdgeProxyFD.h"

class DbLineFeature;
class DbPointFeature;
class LineFeatureProxyFDTA;

class GuidanceEdgeProxyFDTA : public GuidanceEdgeProxyFD {
public:
    GuidanceEdgeProxyFDTA() : GuidanceEdgeProxyFD(nullptr) {}
    ~GuidanceEdgeProxyFDTA() override;

    // A new record, owned by the proxy, for the line entered at point; neighbouring equal
    // points of the shape are dropped.
    DbGuidanceEdge* CreateEdge(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point);
    // The same in the caller's record, not owned: it is made anew, keeping the room of its lists.
    DbGuidanceEdge* CreateEdgeIn(DbGuidanceEdge& edge, LineFeatureProxyFDTA& line,
                                 const dbReference<DbPointFeature>& point);
    // Continues the held record with the line: its reference and points (kept as they are),
    // ramp and roundabout set when the line is one.
    void AppendLineFeature(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point);

    // Whether the line feature is inside a complex intersection (see above).
    static bool IsIntersectionInternal(const DbLineFeature& line);

private:
    // Fills the held record for the line entered at point.
    DbGuidanceEdge* FillEdge(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point);
};

// GuidanceEdgeProxyFD: the flavour-independent base of the proxies that fill one DbGuidanceEdge
// record (ownership: EdgeProxyFD), and the conversion of the GDF speed restrictions of
// a road element into the guidance edge's speed limits.
#pragma once

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Import/RoutingGuidanceFI/EdgeProxyFD.h"

class DbLineFeature;

class GuidanceEdgeProxyFD : public EdgeProxyFD<DbGuidanceEdge> {
public:
    explicit GuidanceEdgeProxyFD(DbGuidanceEdge* edge) : EdgeProxyFD(edge) {}

    // Appends the speed restrictions of the road element to the held guidance edge's speed
    // limits, in order. The guidance edge's line-feature list must be filled: the direction is
    // taken relative to its last entry. Limits from 256 up are skipped; an unknown direction or
    // type is reported (assertion failure) and stored as 0; a timed restriction (type 6) whose
    // time domain cannot be read is logged and dropped.
    void CreateSpeedLimits(const dbArray<DbSpeedLimit>& limits);

protected:
    // The record to fill: a new one owned by the proxy, or the caller's, made anew keeping the
    // room of its lists (not owned).
    void HoldNewEdge();
    void HoldRenewedEdge(DbGuidanceEdge& edge);
    // The reference to the line feature, run forward along the guidance edge or not.
    static DbLineFeatureRef RefOf(const DbLineFeature& line, bool forward);
    // Appends the line's points in the direction of travel, all of them.
    static void AppendPoints(const DbLineFeature& line, bool forward, dbArray<DbCoord>& out);
};

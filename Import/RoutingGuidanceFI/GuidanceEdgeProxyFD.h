// GuidanceEdgeProxyFD: the flavour-independent base of the proxies that fill one DbGuidanceEdge
// record (owner rule as RoutingEdgeProxyFD), and the conversion of the GDF speed restrictions of
// a road element into the guidance edge's speed limits.
#pragma once

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbGuidanceEdge;

class GuidanceEdgeProxyFD
{
public:
    explicit GuidanceEdgeProxyFD(DbGuidanceEdge* edge) : m_edge(edge) {}
    GuidanceEdgeProxyFD(const GuidanceEdgeProxyFD&) = delete;
    GuidanceEdgeProxyFD& operator=(const GuidanceEdgeProxyFD&) = delete;
    virtual ~GuidanceEdgeProxyFD();

    void SetEdge(DbGuidanceEdge* edge);
    DbGuidanceEdge* GetEdge() const { return m_edge; }
    void SetOwner(bool owner) { m_owner = owner; }
    bool IsOwner() const { return m_owner; }

    // Appends the speed restrictions of the road element to the held guidance edge's speed
    // limits, in order. The guidance edge's line-feature list must be filled: the direction is
    // taken relative to its last entry. Limits from 256 up are skipped; an unknown direction or
    // type is reported (assertion failure) and stored as 0; a timed restriction (type 6) whose
    // time domain cannot be read is logged and dropped.
    void CreateSpeedLimits(const dbArray<DbSpeedLimit>& limits);

protected:
    bool m_owner = false;
    DbGuidanceEdge* m_edge;
};

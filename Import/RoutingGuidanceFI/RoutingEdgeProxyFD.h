// RoutingEdgeProxyFD: the flavour-independent base of the proxies through which a data
// flavour fills one DbRoutingEdge record while it creates the roads (ownership: EdgeProxyFD).
#pragma once

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "Import/RoutingGuidanceFI/EdgeProxyFD.h"

class RoutingEdgeProxyFD : public EdgeProxyFD<DbRoutingEdge> {
public:
    explicit RoutingEdgeProxyFD(DbRoutingEdge* edge) : EdgeProxyFD(edge) {}
};

// RoutingEdgeProxyFD: the flavour-independent base of the proxies through which a data
// flavour fills one DbRoutingEdge record while it creates the roads. The proxy holds the record
// and may own it: an owned record dies with the proxy or when SetEdge replaces it.
#pragma once

class DbRoutingEdge;

class RoutingEdgeProxyFD
{
public:
    explicit RoutingEdgeProxyFD(DbRoutingEdge* edge) : m_edge(edge) {}
    RoutingEdgeProxyFD(const RoutingEdgeProxyFD&) = delete;
    RoutingEdgeProxyFD& operator=(const RoutingEdgeProxyFD&) = delete;
    virtual ~RoutingEdgeProxyFD();

    // Frees the previous record when it was owned; the new one is not owned (the caller sets
    // the owner flag for a record it allocated).
    void SetEdge(DbRoutingEdge* edge);
    DbRoutingEdge* GetEdge() const { return m_edge; }
    void SetOwner(bool owner) { m_owner = owner; }
    bool IsOwner() const { return m_owner; }

protected:
    bool m_owner = false;
    DbRoutingEdge* m_edge;
};

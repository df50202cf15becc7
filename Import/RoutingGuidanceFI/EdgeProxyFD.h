// EdgeProxyFD: the record a flavour's edge proxy fills while it creates the roads, and whether
// the proxy owns it. An owned record dies with the proxy or when SetEdge replaces it; the record
// given to SetEdge is not owned (the caller sets the owner flag for a record it allocated).
#pragma once

template <class Record> class EdgeProxyFD {
public:
    explicit EdgeProxyFD(Record* edge) : m_edge(edge) {}
    EdgeProxyFD(const EdgeProxyFD&) = delete;
    EdgeProxyFD& operator=(const EdgeProxyFD&) = delete;
    virtual ~EdgeProxyFD()
    {
        if (m_owner)
            delete m_edge;
    }

    void SetEdge(Record* edge)
    {
        if (m_owner && edge != m_edge)
            delete m_edge;
        m_edge = edge;
        m_owner = false;
    }
    Record* GetEdge() const { return m_edge; }
    void SetOwner(bool owner) { m_owner = owner; }
    bool IsOwner() const { return m_owner; }

protected:
    bool m_owner = false;
    Record* m_edge;
};

#pragma once
// Small routing networks written straight into a fresh cluster database: clusters, nodes and
// edges, with every list (cluster edges and nodes, meeting edges) kept up to date.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/cluster_records/ClusterTestDb.h"

class RoutingNetTest : public ClusterDbTestBase {
protected:
    static dbReference<DbRoutingCluster> NewCluster(uint8_t layer, int32_t number, uint8_t country = 49)
    {
        DbRoutingCluster c(layer, number, country, false, 0);
        return insert(c);
    }
    static DbRoutingCluster LoadCluster(const dbReference<DbRoutingCluster>& r)
    {
        DbRoutingCluster c;
        load(r, c);
        return c;
    }
    static dbReference<DbRoutingNode> NewNode(const dbReference<DbRoutingCluster>& cluster, int32_t x = 0,
                                              int32_t y = 0)
    {
        DbRoutingNode n;
        n.m_coord = C(x, y);
        n.m_cluster = cluster;
        dbReference<DbRoutingNode> r = insert(n);
        DbRoutingCluster c = LoadCluster(cluster);
        c.m_routingNodes.push_back(r);
        update(cluster, c);
        return r;
    }
    // An edge from a to b listed by its cluster and added to the meeting edges of both nodes;
    // setup may change the record before it is stored.
    static dbReference<DbRoutingEdge> NewEdge(const dbReference<DbRoutingCluster>& cluster,
                                              dbReference<DbRoutingNode> a, dbReference<DbRoutingNode> b,
                                              const std::function<void(DbRoutingEdge&)>& setup = {})
    {
        DbRoutingEdge e;
        e.m_nodeA = a;
        e.m_nodeB = b;
        e.m_cluster = cluster;
        e.m_length = 100;
        e.m_avgSpeedAtoB = 50;
        e.m_avgSpeedBtoA = 50;
        if (setup)
            setup(e);
        dbReference<DbRoutingEdge> r = insert(e);
        DbRoutingCluster c = LoadCluster(cluster);
        c.m_routingEdges.push_back(r);
        update(cluster, c);
        for (const auto& n : {a, b}) {
            if (n.isNull())
                continue;
            DbRoutingNode node = LoadNode(n);
            node.m_meetingEdges.push_back(r);
            update(n, node);
        }
        return r;
    }
    static void SetMatrix(const dbReference<DbRoutingNode>& n, uint8_t type, const std::vector<int32_t>& rows)
    {
        DbRoutingNode node = LoadNode(n);
        node.m_connectionMatrixType = type;
        node.m_simpleConnectionMatrix.assign(rows.begin(), rows.end());
        update(n, node);
    }
    static void SetCountry(const dbReference<DbRoutingCluster>& r, uint8_t country)
    {
        DbRoutingCluster c = LoadCluster(r);
        c.m_countryCode = country;
        update(r, c);
    }
};

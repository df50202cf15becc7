// Converts one routing cluster of the cluster database into its on-board record
// (OnBMapServer/OnBPhysicalStorage/OnBRoutingCluster.h) and verifies the written bytes field by
// field against the database records.
//
// Invariants of one Convert:
//  1. Edges and nodes keep the order of the cluster's lists; far nodes are numbered in the order
//     in which the edges first reach them, node A before node B.
//  2. Nothing is stored wrapped: a node whose offset lies 256 bytes or more behind the first node
//     of its group of four, more than 15 near or far edges at a node, more than 255 far nodes, a
//     connection matrix other than none or simple, an element its own cluster does not list or a
//     record above 50,000 bytes makes the cluster unstorable: Convert logs an "ERROR:" line
//     naming the cluster and returns 0.
//  3. Lengths above the longest storable one are stored as that length (logged); scaled speeds
//     above 127 are stored as 127.
#ifndef QVF_ROUTINGCLUSTERCONVERTER_H
#define QVF_ROUTINGCLUSTERCONVERTER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRoutingCluster.h"

class DbRoutingCluster;
class DbRoutingEdge;
class DbRoutingNode;

class RoutingClusterConverter {
public:
    static constexpr uint32_t kBufferSize = onbrouting::kMaxRecordSize;

    RoutingClusterConverter() = default;
    virtual ~RoutingClusterConverter() = default;

    // Writes the record of the cluster into buffer (kBufferSize bytes, cleared to zero by the
    // caller) and returns its size; 0 when the cluster cannot be stored.
    uint32_t Convert(const DbRoutingCluster& cluster, uint8_t* buffer);
    // Reads the record back and compares it with the database; logs
    // "ERROR: QVF Routing Cluster verification failed at %s!" for every mismatch.
    bool Verify(const DbRoutingCluster& cluster, const uint8_t* buffer, size_t length);

    // Length, speeds, octants and flags of one edge slot (not the far bits and node indexes).
    static void WriteEdgeAttributes(const DbRoutingEdge& edge, uint8_t* slot);
    // 32-bit identifier of an element: m_targetId for an outside element, else its cluster's
    // OnBClusterID << 8 | its index in that cluster; 0 (assertion) when the cluster does not list it.
    static uint32_t GetEdgeID(const dbReference<DbRoutingEdge>& edge);
    static uint32_t GetNodeID(const dbReference<DbRoutingNode>& node);
    // "layer L cluster C", for error lines.
    static std::string Describe(const DbRoutingCluster& cluster);

private:
    bool Fail(const DbRoutingCluster& cluster, const char* reason);
    void Mismatch(const char* label);
    bool m_verifyOk = true;
};

#endif

#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingStructures.h"
#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbPointFeature;
class DbRoutingCluster;
class DbRoutingEdge;

class DbRoutingNode {
    QVF_DB_RECORD(DbRoutingNode)
public:
    // At most 15 edges meet at a node; an edge is known by its index in m_meetingEdges, and the
    // connection matrices use the same indices. Simple matrix (type 1): bit i of word j set =
    // the turn from meeting edge i into meeting edge j is allowed (indices modulo 32). Penalty
    // matrix (type 2): one row per meeting edge, one element per meeting edge.
    static constexpr int kMaxMeetingEdges = 15;

    DbRoutingNode() = default;
    // The node of a GDF junction: source id and type 0, the position of its single DbNewNode
    // (read from the GDF database).
    explicit DbRoutingNode(const DbPointFeature& pointFeature);

    // Sets m_cluster of every listed node, given as (node, cluster) references, writing that one
    // field and nothing else of the record (so no index of the table changes), in one UPDATE;
    // references of missing records are passed over, a record listed twice gets the later
    // cluster, and the order of the list does not matter.
    static void SetClusters(const std::vector<std::pair<oid_t, oid_t>>& nodeClusters);
    // The same for the nodes whose slot in clusterOf (indexed by node reference) is not 0, each
    // given that cluster; a node whose slot is 0 or beyond the table keeps the one it has.
    static void SetClustersByReference(const std::vector<oid_t>& clusterOf);

    // Appends e; with 15 meeting edges already present: logged, assertion failure, false.
    bool AddMeetingEdge(const dbReference<DbRoutingEdge>& e);
    // Whether count more meeting edges fit; the log line and assertion of a refused edge.
    bool HasRoomFor(size_t count) const;
    void ReportTooManyEdges() const;
    // Type 1 (every turn allowed) or 2 (zero penalties, speed limit 15); nothing when a matrix
    // exists already.
    void CreateConnectionMatrix(uint8_t type);
    // The matrix (type 1) and the speeds of both edges towards/away from node n decide.
    bool IsConnectionAllowed(const dbReference<DbRoutingNode>& n, int i, int j) const;
    bool IsConnectionAllowedByEdges(const dbReference<DbRoutingNode>& n, const dbReference<DbRoutingEdge>& from,
                                    const dbReference<DbRoutingEdge>& to) const;
    // Clears bit i of word j (a simple matrix is created when there is none).
    void ForbidConnection(int i, int j);
    void ForbidConnectionByEdges(const dbReference<DbRoutingEdge>& from, const dbReference<DbRoutingEdge>& to);
    // Forbids from -> to and from -> every clone of to, except into the edge except.
    void ForbidConnectionWithClones(const dbReference<DbRoutingEdge>& from, const dbReference<DbRoutingEdge>& to,
                                    const dbReference<DbRoutingEdge>& except);
    // The clone to gets the simple-matrix connections of from.
    void CopyConnections(const dbReference<DbRoutingEdge>& from, const dbReference<DbRoutingEdge>& to);
    // Index of the first meeting edge that is no clone and carries the line feature; -1 when none.
    int FindEdgeWithLineFeature(int64_t combinedId) const;
    // Edges of the node's own cluster first (in their order), the others after them in reverse
    // order; the connection matrices are reordered with the edges.
    void OrderMeetingEdgesByCluster();
    // The same order with each meeting edge's membership of the node's cluster given
    // (ownCluster[k] for meeting edge k, as the loaded edge's m_cluster == m_cluster would answer)
    // instead of loaded. True when the order changed.
    bool OrderMeetingEdgesByCluster(const std::vector<bool>& ownCluster);
    // Sets m_manoeuvre of every listed node, given as (node reference, code), writing that one
    // field and nothing else of the record; references of missing records are passed over.
    // Clusters given as (node, cluster) references are set in the same row writes, as
    // SetClusters would set them (a node listed in both lists is written once).
    static void SetManoeuvres(const std::vector<std::pair<oid_t, uint8_t>>& codes,
                              const std::vector<std::pair<oid_t, oid_t>>& clusters = {});
    // Index of an edge among the meeting edges (first or last occurrence), -1 when absent.
    int FirstIndexOf(const dbReference<DbRoutingEdge>& e) const;
    int LastIndexOf(const dbReference<DbRoutingEdge>& e) const;

    dbArray<dbReference<DbRoutingEdge>> m_meetingEdges;
    uint8_t m_connectionMatrixType = 0;
    dbArray<int32_t> m_simpleConnectionMatrix;
    dbArray<dbArray<DbConnectionPenalty>> m_penaltyConnectionMatrix;
    bool m_virtualNode = false;
    dbArray<dbReference<DbRoutingNode>> m_translatedNodes;
    uint8_t m_manoeuvre = 255;
    dbReference<DbRoutingCluster> m_cluster;
    int64_t m_sourceId = 0;
    uint8_t m_sourceType = 2;
    dbArray<int64_t> m_internalLineFeatureList;
    bool m_outside = false;
    uint32_t m_targetId = 0;
    DbCoord m_coord;
};

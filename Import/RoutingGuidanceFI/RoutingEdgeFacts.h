// RoutingEdgeFacts: what the node steps after clustering (connection matrices, manoeuvres) ask
// of routing edges, read for every edge of the cluster database in one pass.
//
// Those steps visit every node and ask about each of its meeting edges: its ends and open
// directions, its cluster, whether it is a clone, a ramp or on a roundabout, which line features
// its guidance edges carry. Loading the edge (and its guidance edges) once per question costs a
// database round trip each time; Load() streams the routing edge and guidance edge tables once
// instead and keeps these facts in compact form. The facts are a snapshot: they hold while the
// steps change no routing or guidance edge (both change nodes only).
//
// PointFeatureUses does the same for the GDF point features behind the junction nodes: one
// stream over the point feature table, keeping per combined id the number of records and the
// relationship uses of the first one that the caller asks to keep. ReadGdfAside lets such a GDF
// read run beside the reads of the cluster database.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

class DbRoutingEdge;
class DbRoutingNode;

class RoutingEdgeFacts {
public:
    struct Edge {
        bool present = false; // false: no such routing edge (every other fact is its default)
        bool forward = false;  // m_avgSpeedAtoB != 0
        bool backward = false; // m_avgSpeedBtoA != 0
        bool ramp = false;     // a guidance edge is a ramp
        bool roundabout = false;
        oid_t nodeA = 0;
        oid_t nodeB = 0;
        oid_t cluster = 0;
        oid_t cloneOf = 0;

        bool IsClone() const { return cloneOf != 0; }
        // Whether the edge can be driven away from the node.
        bool Leaves(oid_t node) const { return (nodeA == node && forward) || (nodeB == node && backward); }
    };

    // Reads every routing edge of the cluster database and the guidance edges that are ramps or
    // on a roundabout.
    void Load();
    // Takes the facts of every routing edge as another scan of both tables found them (the
    // clusterer's), instead of Load: ids ascending, one entry per id.
    void Assign(std::vector<oid_t> ids, std::vector<Edge> edges);
    size_t Size() const { return m_ids.size(); }

    // The facts of an edge; an absent edge for the null reference or an unknown one.
    const Edge& Get(oid_t edge) const;
    const Edge& Get(const dbReference<DbRoutingEdge>& edge) const { return Get(edge.getOid()); }
    // DbRoutingNode::IsConnectionAllowed from the facts: the matrix (type 1) and the open
    // directions of both edges at node decide.
    bool IsConnectionAllowed(const DbRoutingNode& node, oid_t nodeRef, int i, int j) const;
    // Per meeting edge whether it belongs to the node's cluster (an absent edge does not).
    std::vector<bool> OwnCluster(const DbRoutingNode& node) const;

private:
    std::vector<oid_t> m_ids; // ascending
    std::vector<Edge> m_edges;
    Edge m_absent;
};

class PointFeatureUses {
public:
    struct Point {
        int64_t combinedId = 0;
        oid_t oid = 0;       // the first record of the combined id
        int records = 0;     // records with this combined id
        uint32_t firstUse = 0;
        uint32_t useCount = 0;
    };

    // Reads every point feature of the GDF database; keeps the uses for which keep is true.
    void Load(const std::function<bool(const DbRelationshipUse&)>& keep);
    // The point features of a combined id; null when there is none.
    const Point* Find(int64_t combinedId) const;
    const DbRelationshipUse* Uses(const Point& p) const { return m_uses.data() + p.firstUse; }

private:
    std::vector<Point> m_points; // ascending combined ids
    std::vector<DbRelationshipUse> m_uses;
};

// The routing nodes with the fields the manoeuvre run reads of them (its meeting edges, simple
// matrix and matrix type, code, source id and source type), kept compact: a few dozen bytes a
// node instead of a record with five arrays. Ids ascending, each once.
class RoutingNodeRecords {
public:
    // Appends the node of an id above every id kept.
    void Add(oid_t id, const DbRoutingNode& node);
    // Gives the node added last the fields of node.
    void ReplaceLast(const DbRoutingNode& node);
    // Gives the node of a kept id the fields of node; false when the id is not kept.
    bool Replace(oid_t id, const DbRoutingNode& node);
    void Reserve(size_t nodes);
    size_t Size() const { return m_ids.size(); }
    oid_t Id(size_t k) const { return m_ids[k]; }
    // Sets the kept fields of node to those of the node at position k; its other fields are
    // left as they are.
    void Get(size_t k, DbRoutingNode& node) const;

private:
    struct Head {
        uint32_t firstEdge = 0;
        uint32_t firstWord = 0;
        int64_t sourceId = 0;
        uint16_t edges = 0;
        uint16_t words = 0;
        uint8_t matrixType = 0;
        uint8_t manoeuvre = 0;
        uint8_t sourceType = 0;
    };
    // The head of node, its arrays appended at the ends of the common ones.
    Head Append(const DbRoutingNode& node);

    std::vector<oid_t> m_ids;
    std::vector<Head> m_heads;
    std::vector<oid_t> m_edges;   // the meeting edges of every node, one after the other
    std::vector<int32_t> m_words; // the simple matrices likewise
};

// What step 2 of the connection matrices reads that the manoeuvre run needs again: the facts of
// the routing edges and the GDF point features with every relationship use. They stand for the
// databases while no routing or guidance edge and no point feature changes (both steps change
// nodes only). With them, when hasNodes is set, every routing node as the table holds it after
// step 2 (its matrices and the restrictions of the complex bans written): they stand for the
// table until a node is changed.
struct NodeStepFacts {
    RoutingEdgeFacts edges;
    PointFeatureUses points; // every relationship use kept
    RoutingNodeRecords nodes;
    bool hasNodes = false;
};

// Runs read, which may use the GDF database only, on a thread of its own while the caller reads
// the cluster database, when the two are apart (each connection then serves one thread);
// otherwise read runs inside get() of the returned future. get() passes an exception on.
std::future<void> ReadGdfAside(std::function<void()> read);

// The number of records of a class in its database (0 without one), to size what a stream fills.
template <class T> size_t CountOf()
{
    ProDatabase* db = T::GetDatabase();
    return db == nullptr ? 0 : db->CountRecords(T::DbTable(), nullptr);
}

// RoutingChainWalkFD: the road build of the GDF flavours, one chain walk for both.
//
// CreateRoadsAndFerries turns the road elements (4110) and ferry connections (4130) into
// routing edges: a chain of line features that meet only at pseudo nodes (a point used by exactly
// two of them, in no turn prohibition of the flavour, not on the database border, both mergeable,
// in one export zone and with the same address data) becomes one DbRoutingEdge with its guidance
// edges (a line feature whose guidance attributes equal its predecessor's continues that one's
// guidance edge), and every chain end one DbRoutingNode. DbRoutingEdgeMap records the edge of
// every line feature (a null edge for one that the flavour finds not routable), DbRoutingNodeMap
// the node of every end point; end points on the database border give a BorderNodeInfo each.
//
// The flavour (a traits class) names the proxies and answers what differs between the data
// suppliers:
//
//     struct Flavour {
//         using Line = ...;      // line feature proxy: Reset, m_cursor, CanMergeWith,
//                                // HasSameGuidanceAttributes
//         using Point = ...;     // point feature proxy (border node infos)
//         using Routing = ...;   // routing edge proxy: CreateEdgeIn, AppendLineFeature
//         using Guidance = ...;  // guidance edge proxy: CreateEdgeIn, AppendLineFeature
//         static constexpr const char* kSource;          // the name assertion reports carry
//         static constexpr bool kExcludesLines;           // a routability test runs
//         static std::unique_ptr<Line> NewLine(int32_t worldRegion);
//         static void UseCountryLookup(Line&, std::function<int(const std::string&)>);
//         static bool IsRoutable(Line&);
//         static bool EndsChain(uint16_t relationshipCode); // a turn prohibition at a point
//         static bool LeftHandTraffic(const char* isoCountryCode);
//     };
//
// Limits of a chain: a chain never closes on itself (a ring becomes two edges between two
// nodes), and it ends after kMaxChainLength line features, because an edge counts its guidance
// edges in one byte. A node that holds its 15 meeting edges already refuses the next edge; that
// edge then ends in a node of its own at the same point (logged), so every edge is among the
// meeting edges of both its nodes.
//
// CreateRoadsAndFerries sets NumRoutingLayers (RoutingEdgeProxyFD.h) from the cluster
// database's configuration before the first edge.
//
// The build keeps in memory what the walk asks again and again: the line features and points
// already given an edge or a node (read once from the two maps when the build starts), what it needs
// of every point feature it has read, and the nodes it made or changed. A routing edge and a new
// node get their references when they are made (the ones SQLite gives next: the largest stored
// plus one) and are inserted once, complete: an edge when its chain is done, a node once it and
// every new node before it are complete (else when the build ends), in the order of the
// references.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFD.h"

class DbGuidanceEdge;
class DbLineFeature;
class dbException;
class DbPointFeature;
class DbRoutingEdge;
class DbRoutingNode;

template <class Flavour> class RoutingChainWalkFD : public RoutingGuidanceHandlerFD {
public:
    using Line = typename Flavour::Line;
    static constexpr uint32_t kMaxChainLength = 254;

    ~RoutingChainWalkFD() override;

    void CreateRoadsAndFerries() override;

    // The routing edge of the chain through the line feature, or its record as excluded (inside
    // CreateRoadsAndFerries, or alone: then its nodes are written before it returns).
    void CreateRoutingEdge(oid_t lineFeature);

    // Selected line features that were not routable; line features recorded by the chain walk.
    uint32_t GetExcludedCount() const { return m_excluded; }
    uint32_t GetProcessedCount() const { return m_processed; }

protected:
    RoutingChainWalkFD();

private:
    struct Walk;
    // What the chain walk asks of a point feature.
    struct PointFacts {
        bool found = false;
        uint32_t lines = 0;          // line features using the point
        oid_t first = 0, second = 0; // the two of them when there are two
        bool inBan = false;          // in a turn prohibition that ends a chain
        bool onBorder = false;
        uint32_t recorded = 0;       // line features ending here that the build recorded
    };

    // Starts the state of a build (room made for the given number of line features), and ends it
    // writing the held nodes.
    void BeginWalk(size_t lines = 1);
    void EndWalk();
    // Frees an ended walk (a large one on a thread of its own, joined before the next walk and
    // when the handler ends).
    void ReleaseWalk(std::unique_ptr<Walk> walk);
    void CreateChainEdge(oid_t start);
    // The facts of a point feature, read once per build; null when there is no record.
    const PointFacts* Point(const dbReference<DbPointFeature>& ref);
    // The whole record (kept until another one is read); null when there is none.
    const DbPointFeature* WholePoint(const dbReference<DbPointFeature>& ref);
    static PointFacts FactsOf(const DbPointFeature& point);
    // The new node of a point feature (DbRoutingNode(point), from the node read ahead when there is one).
    // A node reference of the point (pointId) that names no node fails the import (its table,
    // row and column).
    DbRoutingNode NewNodeAt(const DbPointFeature& point, oid_t pointId);
    // The outer loop's line feature as read ahead, with the facts of the points read with it;
    // handed back when its chain is done.
    void TakeAhead(oid_t line);
    void ReleaseAhead();
    // Positions the proxy on the first line feature of a chain (from the item read ahead when
    // it is the outer loop's); null when it has no record.
    const DbLineFeature* StartLine(Line& proxy, oid_t line);
    // The node held for writing at the end of the build (read on first use when it was stored before).
    DbRoutingNode* HeldNode(const dbReference<DbRoutingNode>& ref);
    // A new node (of the point feature, 0 for a node of its own).
    dbReference<DbRoutingNode> InsertNode(DbRoutingNode node, oid_t point = 0);
    // Counts the line feature as recorded at its end points.
    void Recorded(const DbLineFeature& line);
    // Marks a new node complete (a node of its own when its chain is; a point's when every line
    // feature there is recorded), and hands the complete nodes at the front of the held ones to
    // the writer, in the order of their references, taking them off the front.
    void MarkIfComplete(const dbReference<DbRoutingNode>& node);
    void WriteCompleteFront();
    // Whether the chain of current may go on through the point p (at) into the other line feature
    // there (candidate is positioned on it when the answer is true). A chain never goes on into a
    // line feature whose other end is ring; walking back it never meets start again (reported).
    bool Continues(Line& current, Line& candidate, const PointFacts& p, const dbReference<DbPointFeature>& at,
                   const dbReference<DbPointFeature>& ring, oid_t start, bool backward);
    // The facts of an end point of the line feature on which line stands (null for a null end);
    // a reference naming no point feature is thrown (MissingPoint).
    const PointFacts* EndPoint(Line& line, const dbReference<DbPointFeature>& end);
    // The bad value of a line feature whose end point reference names no point feature: its
    // table, row and column.
    static dbException MissingPoint(Line& line, const dbReference<DbPointFeature>& end);
    // The node of a chain end of the line feature on which line stands (null end: a node of its
    // own, not recorded in the map, which the chain walk places at the end of the chain's shape).
    dbReference<DbRoutingNode> NodeFor(Line& line, const dbReference<DbPointFeature>& end);
    // Adds the edge to the node's meeting edges; a full node gives the edge a node of its own at
    // the same point, which is answered.
    dbReference<DbRoutingNode> Connect(const dbReference<DbRoutingNode>& node, const dbReference<DbRoutingEdge>& edge,
                                       int64_t lineFeatureId);
    // A node of its own for a chain end without point feature stands where the chain ends.
    void PlaceNode(const dbReference<DbRoutingNode>& node, const DbCoord& at);
    // The id of a country code (DbCountryCode::GetIdByISO3Code), for the walk's line proxies.
    static int CountryId(Walk& walk, const std::string& code);

    std::unique_ptr<Walk> m_walk;
    std::thread m_release; // frees the last walk

    uint32_t m_excluded = 0;
    uint32_t m_processed = 0;
};

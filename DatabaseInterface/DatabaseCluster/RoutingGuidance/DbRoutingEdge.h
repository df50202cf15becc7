#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoadNames/DbHouseNumberRange.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbGuidanceEdge;
class DbLineFeature;
class DbRoadName;
class DbRoutingCluster;
class DbRoutingNode;

class DbRoutingEdge {
    QVF_DB_RECORD(DbRoutingEdge)
public:
    // Indexes on "m_layer", "m_exportZone", "m_rect" (R-tree), "m_hasTMCInfo".
    static bool CreateIndexes();
    // The key indexes alone ("m_layer", "m_exportZone", "m_hasTMCInfo"): what the import makes.
    // The R-tree on "m_rect" has one reader, FindByLineFeature, which makes it on first use (the
    // import's lookups go through DbRoutingEdgeLineIndex, which needs none).
    static bool CreateKeyIndexes();
    // Sets m_cluster of every listed edge, given as (edge, cluster) references, writing that one
    // field and nothing else of the record (so no index of the table changes), in one UPDATE;
    // references of missing records are passed over, a record listed twice gets the later
    // cluster, and the order of the list does not matter.
    static void SetClusters(const std::vector<std::pair<oid_t, oid_t>>& edgeClusters);
    // The same for the edges whose slot in clusterOf (indexed by edge reference) is not 0, each
    // given that cluster; a edge whose slot is 0 or beyond the table keeps the one it has.
    static void SetClustersByReference(const std::vector<oid_t>& clusterOf);

    // Country number of the United States in the country table.
    static constexpr uint8_t kCountryIdUSA = 100;

    // A routing edge runs from m_nodeA to m_nodeB; its guidance edges, and the points of each,
    // run from A to B as well (a guidance edge with m_reverseDirection is not allowed here).
    // Assembly by the import: set nodes and flags, insert the guidance edges (DbGuidanceEdge::Insert)
    // and attach them (AddGuidanceEdge), UpdateDerivedAttributes, then InsertAndConnect.

    // Appends r and widens m_rect by the guidance edge's points (a reversed one: assertion failure,
    // rectangle unchanged, reference appended all the same).
    void AddGuidanceEdge(const DbGuidanceEdge& g, const dbReference<DbGuidanceEdge>& r);
    // Layer, cluster number and index of the edge in its cluster: from m_targetId for an outside
    // edge (bits 29-31, 8-26, 0-7), else from its cluster (index 0xFFFFFFFF when it is not listed).
    static void GetClusterPosition(const dbReference<DbRoutingEdge>& e, uint8_t& layer, uint32_t& clusterNumber,
                                   uint32_t& index);
    // Whether a guidance edge lists the combined line-feature id; the first such guidance edge.
    bool ContainsLineFeature(int64_t combinedId) const;
    dbReference<DbGuidanceEdge> FindGuidanceEdge(int64_t combinedId) const;
    bool IsRamp() const;
    bool IsRoundabout() const;
    bool IsClone() const { return !m_cloneOf.isNull(); }
    // Country number of m_isoCountryCode (0 for an empty code).
    uint8_t GetCountryId() const;
    // Bearing in radians, clockwise from north, [0, 2 pi), where the edge leaves node A (atA) or
    // node B, measured over about the first length metres.
    double GetDirectionAngle(bool atA, uint32_t length) const;
    // The same over the guidance edges as given, which stand for m_guidanceEdges in order.
    static double GetDirectionAngle(const std::vector<DbGuidanceEdge>& guidance, bool atA, uint32_t length);
    // Removes guidance edges of fewer than two points (logged, deleted from the database), sets
    // both octants (mirrored when mirror is set) and makes ramps outside the United States 20 %
    // longer. false, with an assertion failure, when no guidance edge is left: the octants are
    // not computed and the caller must skip the edge.
    bool UpdateDerivedAttributes(bool mirror);
    // The same with the guidance edges in hand (one per reference of m_guidanceEdges, in order,
    // as stored); a removed guidance edge leaves both lists and the database.
    bool UpdateDerivedAttributes(bool mirror, std::vector<DbGuidanceEdge>& guidance);
    // Its two steps after the guidance edges of one point are gone (the guidance edges as given
    // stand for m_guidanceEdges, at least one): the octants where the edge leaves node A and node
    // B (mirrored when mirror is set), from the guidance edges alone and so on any thread; then
    // ramps outside the United States made 20 % longer.
    static void DirectionOctants(const std::vector<DbGuidanceEdge>& guidance, bool mirror, uint8_t& octantA,
                                 uint8_t& octantB);
    void LengthenRamp(const std::vector<DbGuidanceEdge>& guidance);
    // Inserts a copy and adds it to the meeting edges of both nodes (written back). When a node
    // already holds its 15 meeting edges the edge is refused (logged, assertion failure) and
    // nothing is stored: the result is then null. A loop edge (nodeA == nodeB) is reported and
    // connected twice.
    dbReference<DbRoutingEdge> InsertAndConnect() const;
    // qsort comparator of two edge references by the signed drawing category of their first
    // guidance edge.
    static int Compare(const void* a, const void* b);
    // The edge of smallest id overlapping the line feature's rectangle that carries it (R-tree on
    // m_rect, made here when a writable database lacks it; a read-only one is searched without
    // it). For many lookups, DbRoutingEdgeLineIndex answers the same from one pass.
    static dbReference<DbRoutingEdge> FindByLineFeature(const DbLineFeature& lineFeature);

    dbReference<DbRoutingNode> m_nodeA;
    dbReference<DbRoutingNode> m_nodeB;
    dbReference<DbRoadName> m_roadName;
    dbArray<dbReference<DbGuidanceEdge>> m_guidanceEdges;
    uint8_t m_avgSpeedAtoB = 0;
    uint8_t m_avgSpeedBtoA = 0;
    int32_t m_length = 0;
    uint8_t m_octantA = 0;
    uint8_t m_octantB = 0;
    bool m_ferry = false;
    bool m_train = false;
    bool m_tollRoad = false;
    bool m_tunnel = false;
    bool m_uTurnPossible = true;
    bool m_throughTraffic = true;
    bool m_motorway = false;
    uint8_t m_layer = 0;
    dbRectangle m_rect;
    dbReference<DbRoutingCluster> m_cluster;
    std::string m_isoCountryCode;
    bool m_hasTMCInfo = false;
    dbArray<DbHouseNumberRange> m_houseNumbers;
    int32_t m_exportZone = 0;
    bool m_pedestrians = true;
    dbReference<DbRoutingEdge> m_oppositeLane;
    bool m_timeRestricted = false;
    bool m_seasonRestricted = false;
    bool m_outside = false;
    uint32_t m_targetId = 0;
    dbReference<DbRoutingEdge> m_cloneOf;
};

// The base of the factories that turn GDF area features into map polygons. The faces of a group of
// mergeable area features are merged: the topology edges two faces of the group share (also as
// two separate edges of the same points, as at the border between two data sections) drop out,
// the remaining boundary edges are traced into closed rings, and the rings are sorted into
// polygons: every clockwise ring, smallest bounding box first, becomes an outer ring and takes
// the unconsumed rings inside it as holes (so an island in a lake in a forest becomes a polygon
// of its own before the forest takes the lake as its hole).
//
// How a flavour's CreatePolygons runs the steps:
//     MergingMaps maps;
//     VyArray<MapMercatorPolyLine> lines;
//     if (CreateMergingMaps(areas, first, last, maps) && CreatePolygonLines(areas, first, last, maps, lines))
//         CreatePolygonsFromLines(lines, out, &refused);
// or all at once with BuildPolygons, which also sets category, zone and source id.
//
// A group that cannot be built (a third face on an edge, an edge of fewer than two points, no
// continuation while tracing, rings that a polygon refuses, faces without edges) is reported in
// the log and gives no polygons; GetFailedGroups counts such groups. A hole candidate whose
// points all lie on its outer ring is dropped with a warning.
//
// The sizing factors of the maps (edges and node points per face seen so far) belong to the
// factory object, that is to one import run; so does a cache of the topology read (areas' face
// lists, faces' edge lists, edges' and nodes' points, up to kCachedPoints entries), which the
// zoom levels after the first read again.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/DatabaseGDF/DbNewNode.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"
#include "Import/MapDrawingFD/MapElementProviderFD.h"
#include "Import/MapDrawingFD/MapFeatureProxies.h"
#include "VyCommon/MapShapes/MapShapes.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbReaderShelf;

class MapPolygonFactoryFD {
public:
    // One topology edge of the group: the faces (slots of MergingMaps::m_faces) and the index of
    // the edge in each face's edge list, for up to two faces; the use count in the low four bits of
    // m_flags (1: a boundary edge, 2: inside the merged area), bit 7: placed in a boundary run.
    struct EdgeUseCase {
        static constexpr uint8_t kCountMask = 0x0F;
        static constexpr uint8_t kPlaced = 0x80;
        uint32_t m_face[2] = {0, 0};
        uint32_t m_index[2] = {0, 0};
        uint8_t m_flags = 0;
        uint8_t Count() const { return m_flags & kCountMask; }
    };
    // One run of consecutive boundary edges of one face, in the face's order and orientation.
    struct NodeUseCase {
        static constexpr uint8_t kUsed = 0x01;
        std::vector<uint32_t> m_edges; // indexes in the face's edge list
        uint32_t m_face = 0;
        uint8_t m_flags = 0;
        bool m_removed = false; // appended to the run that wraps round its loop
    };
    // One step of a traced line, for the diagnostics.
    struct DbgLineTraceNode {
        MapMercatorPoint m_point;
        uint32_t m_run = 0;
    };
    struct Face {
        oid_t m_oid = 0;
        int64_t m_combinedId = 0;
        std::vector<DbFaceEdge> m_edges;
        std::vector<uint32_t> m_useCase; // per edge of the list: its EdgeUseCase
        std::vector<uint32_t> m_next;    // per edge of the list: the edge that follows it in its loop
    };
    // The maps of one group, built by CreateMergingMaps.
    struct MergingMaps {
        std::vector<Face> m_faces;           // distinct faces, ascending object ids
        std::vector<EdgeUseCase> m_useCases; // one per topology edge
        std::vector<oid_t> m_edgeOids;       // per use case
        // Per use case: from-node, shape points, to-node (in the factory's cache or m_ownPoints).
        std::vector<const dbArray<DbXYZ>*> m_points;
        std::deque<dbArray<DbXYZ>> m_ownPoints;
        IdMap<uint32_t> m_edgeMap; // edge object id -> use case
        std::vector<NodeUseCase> m_runs;
        std::unordered_map<uint64_t, std::vector<uint32_t>> m_nodeMap; // start point -> runs
        std::vector<uint64_t> m_nodeOrder;                             // node map keys in the order first met
    };

    MapPolygonFactoryFD();
    MapPolygonFactoryFD(const MapPolygonFactoryFD&) = delete;
    MapPolygonFactoryFD& operator=(const MapPolygonFactoryFD&) = delete;
    virtual ~MapPolygonFactoryFD();

    // What the merge test compares of one area, taken once from its proxy (MergeFactsOf), so that
    // the areas of a level are grouped without a test of every pair (GroupAreas). Area b may join
    // the group area a begins (CanMerge) when both share export zone, feature class, the
    // flavour's key and nearness, neither is alone, and, when near, b's rectangle meets a's reach.
    struct MergeFacts {
        int32_t m_exportZone = 0;
        int32_t m_featureClass = 0;
        uint64_t m_key = 0;       // the flavour's part of the test
        bool m_alone = false;     // the area merges with none
        bool m_near = false;      // a partner's rectangle must meet m_reachLow..m_reachHigh
        int64_t m_low[2] = {};    // the area's rectangle (x, y), lower corner first
        int64_t m_high[2] = {};
        int64_t m_reachLow[2] = {};
        int64_t m_reachHigh[2] = {};
    };

    // The polygons of the group areas[first..last] appended to out (the caller owns them).
    virtual void CreatePolygons(const AreaFeatureList& areas, uint32_t first, uint32_t last,
                                VyArray<MapPolygon*>& out) = 0;
    // The facts of the area under the proxy's cursor: export zone, feature class and rectangle;
    // the flavours add their key, nearness and reach (alone, after an assertion report, when the
    // cursor holds no record).
    virtual MergeFacts MergeFactsOf(AreaFeatureProxyFD& area);
    static bool CanMerge(const MergeFacts& a, const MergeFacts& b);
    bool CanMerge(AreaFeatureProxyFD& a, AreaFeatureProxyFD& b) { return CanMerge(MergeFactsOf(a), MergeFactsOf(b)); }
    // The groups of the areas whose facts are given, in the order of the areas: the first area
    // not yet taken begins a group, every later area not yet taken that CanMerge joins it, each
    // joining area swapped to the place after the group's last (so the areas after it change
    // places as the pairwise scan of every later area would leave them). order gets the areas
    // (indexes into facts) in their new places, ends the place after each group's last.
    static void GroupAreas(const std::vector<MergeFacts>& facts, std::vector<uint32_t>& order,
                           std::vector<uint32_t>& ends);

    void SetFeatureProxyFactory(FeatureProxyFactory* factory) { m_featureProxyFactory = factory; }
    FeatureProxyFactory* GetFeatureProxyFactory() const { return m_featureProxyFactory; }

    // The steps (see above). Each answers false, after its report, when the group cannot be built.
    bool CreateMergingMaps(const AreaFeatureList& areas, uint32_t first, uint32_t last, MergingMaps& maps);
    bool CreatePolygonLines(const AreaFeatureList& areas, uint32_t first, uint32_t last, MergingMaps& maps,
                            VyArray<MapMercatorPolyLine>& lines);
    // Appends the polygons of the lines; returns their number. refused (when given) is set when a
    // polygon refused its rings (that polygon is not made).
    uint32_t CreatePolygonsFromLines(const VyArray<MapMercatorPolyLine>& lines, VyArray<MapPolygon*>& out,
                                     bool* refused = nullptr);
    // The run that continues a traced line at the point, arriving there on the edge 'index' of
    // face slot 'face'.
    bool GetConnectionNodeUseCase(const MapMercatorPoint& point, uint32_t face, uint32_t index, uint32_t& run,
                                  MergingMaps& maps);
    // Appends (or, without append, starts the line with) the points of one face edge in the
    // face's orientation, with or without its start and end point; end gets its end point.
    bool ExtractEdgeGeometry(uint32_t face, uint32_t index, MapMercatorPolyLine& line, MapMercatorPoint& end,
                             bool append, bool withStart, bool withEnd, const MergingMaps& maps);

    // The whole sequence for a group: the polygons get the category, the export zone and the
    // combined id of the group's first area. False when the group cannot be built (counted).
    bool BuildPolygons(const AreaFeatureList& areas, uint32_t first, uint32_t last, uint16_t category,
                       VyArray<MapPolygon*>& out);

    // The records of the areas of the list that the next calls are given, in its order (kept by
    // the caller until it sets null); without them every record is read.
    void SetAreaRecords(const std::vector<DbAreaFeature*>* records) { m_areaRecords = records; }
    // Connections to the GDF database for ReadTopology's reads on the worker pool (kept by the
    // caller until it sets null); without them the topology is read on the calling thread.
    void SetReaders(DbReaderShelf* readers) { m_readers = readers; }
    // Reads the topology of the areas (their faces, the faces' edges, the edges' nodes and
    // points) that the cache does not hold yet, as far as it has room, on the worker pool, each
    // task through a connection of its own to the GDF database (nothing when none can be opened:
    // the groups then read what they need). Changes nothing the groups make of it.
    void ReadTopology(const AreaFeatureList& areas);

    // What making groups changes of the factory: the count of failed groups, the sizing factors
    // and the topology the cache keeps of what the groups read. While a GroupsAside lives on a
    // thread, the groups that thread makes with the factory keep these changes aside (reading
    // the cache as it is, changing nothing of the factory), and ApplyGroupChanges makes them
    // afterwards. Groups made so on several threads at once (the factory unchanged meanwhile)
    // and applied in their order leave the factory as if they had been made one after the
    // other; what they make does not depend on the cache or the factors.
    struct GroupChanges {
        struct KeptFace {
            oid_t m_id = 0;
            int64_t m_combinedId = 0;
            std::vector<DbFaceEdge> m_edges;
        };
        struct KeptNode {
            oid_t m_id = 0;
            DbXYZ m_point;
        };
        struct KeptEdge {
            oid_t m_id = 0;
            dbArray<DbXYZ> m_points;
        };
        struct KeptArea {
            oid_t m_id = 0;
            std::vector<oid_t> m_faces;
        };
        uint32_t m_failedGroups = 0;
        double m_edgeFactor = 0.0; // the largest each group needed
        double m_nodeFactor = 0.0;
        // What the cache would have kept, in the order read (the edges' points at stable
        // addresses, for the maps of the group that read them).
        std::vector<std::pair<uint8_t, uint32_t>> m_order; // kind (0 face, 1 node, 2 edge, 3 area), index
        std::vector<KeptFace> m_faces;
        std::vector<KeptNode> m_nodes;
        std::deque<KeptEdge> m_edges;
        std::vector<KeptArea> m_areas;
    };
    class GroupsAside {
    public:
        GroupsAside(const MapPolygonFactoryFD& factory, GroupChanges& changes);
        ~GroupsAside();
        GroupsAside(const GroupsAside&) = delete;
        GroupsAside& operator=(const GroupsAside&) = delete;

    private:
        const MapPolygonFactoryFD* m_outerFactory;
        GroupChanges* m_outerChanges;
    };
    // Makes the changes kept aside (after those applied before), and empties them.
    void ApplyGroupChanges(GroupChanges& changes);
    // Whether CreatePolygons of different groups of one list (and MergeFactsOf of different
    // areas) may run at once on several threads,
    // each inside a GroupsAside and with its reads through a database connection of its own
    // (what a group logs, asserts or writes as files is then the caller's to keep and hand on).
    virtual bool MakesGroupsAtOnce() const { return false; }

    // Groups that could not be built since the factory was made.
    uint32_t GetFailedGroups() const { return m_failedGroups; }
    // The sizing factors: most edges per face and node points per square root of faces seen.
    double GetEdgeFactor() const { return m_edgeFactor; }
    double GetNodeFactor() const { return m_nodeFactor; }

    static uint64_t NodeKey(const MapMercatorPoint& p)
    {
        return (uint64_t(uint32_t(p.GetX())) << 32) | uint32_t(p.GetY());
    }

protected:
    // The record of areas[i]: the one set (SetAreaRecords), else read into 'read'; null when it
    // cannot be read.
    DbAreaFeature* AreaRecord(const AreaFeatureList& areas, uint32_t i, DbAreaFeature& read) const;
    // The start and end point of a face edge in the face's orientation.
    MapMercatorPoint StartOf(const MergingMaps& maps, uint32_t face, uint32_t index) const;
    MapMercatorPoint EndOf(const MergingMaps& maps, uint32_t face, uint32_t index) const;
    // Logs the areas of the group and the trace, and writes the faces as "polygonAssertion.eps".
    void ReportTrace(const AreaFeatureList& areas, uint32_t first, uint32_t last, const MergingMaps& maps,
                     const std::vector<DbgLineTraceNode>& trace);
    void CountFailedGroup();

    FeatureProxyFactory* m_featureProxyFactory = nullptr;

private:
    // An entry takes from 12 bytes (a point of a long edge) to about 30 (a node, or an edge of
    // two points): 100 to 250 MB at most, for the step alone (the handler and its factory go
    // when the map drawing is done). A grid of 1,300 x 1,300 junctions keeps its 187,000 areas
    // in 3.2 M entries; past the budget, every level after the first reads the rest again,
    // record by record.
    static constexpr size_t kCachedPoints = size_t(8) << 20;
    struct CachedFace {
        int64_t m_combinedId = 0;
        std::vector<DbFaceEdge> m_edges;
    };
    // The face's edge list and combined id (read or from the cache); false when it cannot be read.
    bool ReadFace(oid_t id, CachedFace& face);
    // Appends the point of a topology node (read or from the cache).
    void AppendNode(const dbReference<DbNewNode>& node, dbArray<DbXYZ>& points);
    // Appends the face object ids of the area (read or from the cache).
    void ReadAreaFaces(oid_t id, std::vector<oid_t>& faces);
    // The edge's points from its from-node over its shape points to its to-node, kept in the
    // cache or in the maps.
    const dbArray<DbXYZ>* ReadEdgePoints(oid_t id, MergingMaps& maps);

    // The changes of the groups this thread makes aside (GroupsAside), else null.
    GroupChanges* Aside() const;

    struct NodePoint {
        DbXYZ m_point;
        bool m_present;
    };
    // Caches the face's edge list and combined id when there is room.
    void KeepFace(oid_t id, const CachedFace& face);
    // Caches the point of a node of one point when there is room.
    void KeepNode(oid_t id, const DbXYZ& point);
    // Caches the edge's points when there is room; where they are kept, or null.
    const dbArray<DbXYZ>* KeepEdge(oid_t id, dbArray<DbXYZ>&& points);
    // Caches the face list of the area when there is room.
    void KeepAreaFaces(oid_t id, std::vector<oid_t>&& faces);

    const std::vector<DbAreaFeature*>* m_areaRecords = nullptr;
    DbReaderShelf* m_readers = nullptr;
    IdMap<NodePoint> m_nodeCache; // node object id -> its point
    IdMap<uint32_t> m_areaCache;  // area object id -> m_areaFaces
    std::vector<std::vector<oid_t>> m_areaFaces;
    IdMap<uint32_t> m_faceCache; // face object id -> m_cachedFaces
    std::vector<CachedFace> m_cachedFaces;
    IdMap<uint32_t> m_edgeCache;             // edge object id -> m_edgePoints
    std::deque<dbArray<DbXYZ>> m_edgePoints; // stable addresses for the maps' pointers
    size_t m_cachedPointCount = 0;
    double m_edgeFactor = 10.0;
    double m_nodeFactor = 10.0;
    uint32_t m_failedGroups = 0;
};

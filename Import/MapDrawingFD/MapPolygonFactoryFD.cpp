/*
 * Turns groups of area features into polygons by dissolving the borders their faces share.
 * MergeFactsOf and GroupAreas work out which areas go together; BuildPolygons then takes a range
 * of areas through CreateMergingMaps (faces, edge uses, boundary runs), CreatePolygonLines (closed
 * rings) and CreatePolygonsFromLines (outer rings with their holes). Faces, nodes, edges and the
 * face lists of areas come through caches that stop growing at kCachedPoints, and ReadTopology can
 * fill these in bulk beforehand. A thread inside a GroupsAside scope records new cache entries,
 * sizing factors and failures in its own GroupChanges, which ApplyGroupChanges merges into the
 * factory afterwards.
 */
#include "Import/MapDrawingFD/MapPolygonFactoryFD.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <deque>
#include <memory>
#include <unordered_map>

#include "DatabaseInterface/DatabaseGDF/DbDatasetSectionID.h"
#include "DatabaseInterface/DatabaseGDF/DbEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbFace.h"
#include "DatabaseInterface/DatabaseGDF/DbNewNode.h"
#include "DatabaseInterface/DatabaseGDF/DbXYZCoord.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/QVFHelper/EpsExport/EpsExporter.h"
#include "VyCommon/XLogger.h"

namespace {

constexpr uint32_t kLogTrace = 0x10000008;
constexpr uint32_t kLogWarning = 0x10000080;
// Caps only what CreateMergingMaps reserves up front for a group, however far the sizing factors
// have grown; it is not a limit on the number of edges or nodes.
constexpr size_t kMaxBuckets = 100000;
// Bounds the turn round a point in GetConnectionNodeUseCase. The loop there counts from 0 up to
// and including this value, so 101 edges are tried before it gives up.
constexpr int kMaxTurnSteps = 100;

// The data set and section of a combined identifier (its upper word), as the GDF database
// numbers them.
void DecodeSection(int64_t combined, uint32_t& section, uint32_t& dataSet)
{
    // The upper word is the number to look up, the lower one is what LowId returns:
    // 0x0000000500000007 gives 5 here and 7 there. Without a matching record the section stays
    // this raw number and the data set 0.
    const int32_t number = static_cast<int32_t>(static_cast<uint64_t>(combined) >> 32);
    section = static_cast<uint32_t>(number);
    dataSet = 0;
    dbCursor<DbDatasetSectionID> c;
    if (c.select(dbQuery("m_datasetSectionID=", number)) > 0) {
        section = static_cast<uint32_t>(c->m_sectionID);
        dataSet = static_cast<uint32_t>(c->m_datasetID);
    }
}

uint32_t LowId(int64_t combined)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(combined) & 0xFFFFFFFFu);
}

// Compares x and y only, forwards and backwards in one pass, and stops once neither direction can
// hold any more. (1,1) (2,2) (3,3) is the same as (3,3) (2,2) (1,1). Two empty lists count as the
// same, so the caller has to leave those out itself.
bool SamePoints(const dbArray<DbXYZ>& a, const dbArray<DbXYZ>& b)
{
    if (a.size() != b.size())
        return false;
    bool same = true, reversed = true;
    for (size_t i = 0; i < a.size() && (same || reversed); ++i) {
        same = same && a[i].m_x == b[i].m_x && a[i].m_y == b[i].m_y;
        reversed = reversed && a[i].m_x == b[a.size() - 1 - i].m_x && a[i].m_y == b[a.size() - 1 - i].m_y;
    }
    return same || reversed;
}

} // namespace

MapPolygonFactoryFD::MapPolygonFactoryFD() = default;
MapPolygonFactoryFD::~MapPolygonFactoryFD() = default;

namespace {
// The factory whose groups this thread makes aside, and where their changes go.
struct MapPolygonFactoryFDAside {
    const MapPolygonFactoryFD* factory = nullptr;
    MapPolygonFactoryFD::GroupChanges* changes = nullptr;
};
// One per thread, so that several threads can make groups of one factory at the same time without
// writing to its caches. While the factory is null, changes go straight to the members of the
// factory.
thread_local MapPolygonFactoryFDAside t_mapPolygonFactoryFDAside;
} // namespace

// Remembers the pair that was set before, so that scopes can be nested. The changes are held by
// address only and have to outlive this object.
MapPolygonFactoryFD::GroupsAside::GroupsAside(const MapPolygonFactoryFD& factory, GroupChanges& changes)
    : m_outerFactory(t_mapPolygonFactoryFDAside.factory), m_outerChanges(t_mapPolygonFactoryFDAside.changes)
{
    t_mapPolygonFactoryFDAside = MapPolygonFactoryFDAside{&factory, &changes};
}

MapPolygonFactoryFD::GroupsAside::~GroupsAside()
{
    // Puts the outer scope's pair back instead of clearing it. As the pair is per thread, the
    // object must end on the thread that made it, and nested ones in reverse order.
    t_mapPolygonFactoryFDAside = MapPolygonFactoryFDAside{m_outerFactory, m_outerChanges};
}

// Gives the thread's changes only if they were set up for this very factory; another factory used
// on the same thread goes on writing to its own members.
MapPolygonFactoryFD::GroupChanges* MapPolygonFactoryFD::Aside() const
{
    return t_mapPolygonFactoryFDAside.factory == this ? t_mapPolygonFactoryFDAside.changes : nullptr;
}

void MapPolygonFactoryFD::CountFailedGroup()
{
    if (GroupChanges* aside = Aside())
        ++aside->m_failedGroups;
    else
        ++m_failedGroups;
}

// Merges what was collected in a GroupsAside scope and leaves the changes empty. The entries are
// replayed in the order they were kept, because the Keep methods refuse once kCachedPoints is
// reached, so near the limit the order decides what still gets in. No GroupsAside scope for this
// factory may be active on the calling thread: the Keep calls below would then append to an aside
// list, perhaps the very one being walked, instead of filling the caches.
void MapPolygonFactoryFD::ApplyGroupChanges(GroupChanges& changes)
{
    // A sum and two maxima, so these three come out the same in whatever order several sets of
    // changes are applied.
    m_failedGroups += changes.m_failedGroups;
    m_edgeFactor = std::max(m_edgeFactor, changes.m_edgeFactor);
    m_nodeFactor = std::max(m_nodeFactor, changes.m_nodeFactor);
    // An entry an earlier group kept is not kept twice: a group made after it would have found
    // it in the cache and not read it.
    for (const auto& [kind, at] : changes.m_order) {
        // The kinds are the numbers the Keep methods store: 0 a face, 1 a node, 2 an edge, 3 the
        // face list of an area. The second value is the index within that kind's own list.
        switch (kind) {
        case 0: {
            GroupChanges::KeptFace& f = changes.m_faces[at];
            if (m_faceCache.find(f.m_id) == nullptr) {
                CachedFace face;
                face.m_combinedId = f.m_combinedId;
                face.m_edges = std::move(f.m_edges);
                KeepFace(f.m_id, face);
            }
            break;
        }
        case 1:
            if (m_nodeCache.find(changes.m_nodes[at].m_id) == nullptr)
                KeepNode(changes.m_nodes[at].m_id, changes.m_nodes[at].m_point);
            break;
        case 2:
            if (m_edgeCache.find(changes.m_edges[at].m_id) == nullptr)
                KeepEdge(changes.m_edges[at].m_id, std::move(changes.m_edges[at].m_points));
            break;
        default:
            if (m_areaCache.find(changes.m_areas[at].m_id) == nullptr)
                KeepAreaFaces(changes.m_areas[at].m_id, std::move(changes.m_areas[at].m_faces));
            break;
        }
    }
    // Edge lists, points and face lists were partly moved out above, so the whole object is reset
    // and can collect again.
    changes = GroupChanges();
}

namespace {

// The edge list and combined id of a face; false when it cannot be read.
template <class Face> bool ReadFaceRecord(oid_t id, Face& face)
{
    DbFace record;
    if (!load(dbReference<DbFace>(id), record))
        return false;
    face.m_combinedId = record.m_combinedFaceId;
    face.m_edges.assign(record.m_edgeList.begin(), record.m_edgeList.end());
    return true;
}

// The points of a node; false when it cannot be read.
bool ReadNodePoints(const dbReference<DbNewNode>& ref, dbArray<DbXYZ>& points)
{
    DbNewNode node;
    DbXYZCoord xyz;
    // A node holds only a reference to its coordinates, hence the second load; if either fails,
    // points is left as it was.
    if (!load(ref, node) || !load(node.m_xyz, xyz))
        return false;
    points = std::move(xyz.m_coordList);
    return true;
}

// The edge's points from its from-node over its shape points to its to-node, as
// DbEdge::AppendCoordinates reads them; appendNode(ref, points) appends a node's.
template <class AppendNode> dbArray<DbXYZ> ReadEdgeChain(oid_t id, AppendNode&& appendNode)
{
    // With from-node A, shape points B C and to-node D the result is A B C D. An edge that cannot
    // be loaded gives an empty chain, which StartOf, EndOf and ExtractEdgeGeometry have to cope
    // with.
    dbArray<DbXYZ> points;
    DbEdge edge;
    if (load(dbReference<DbEdge>(id), edge)) {
        appendNode(edge.m_fromNode, points);
        DbXYZCoord shape;
        if (edge.m_geometryPresent && load(edge.m_geometry, shape))
            points.insert(points.end(), shape.m_coordList.begin(), shape.m_coordList.end());
        appendNode(edge.m_toNode, points);
    }
    return points;
}

} // namespace

// The count behind the limit mixes units: a node adds 1, an edge its points, a face its edges and
// an area its faces. It is tested before an entry is added, so the last entry may take it past the
// limit. In a GroupsAside scope the count does not move, and ApplyGroupChanges tests the limit
// again when it replays the entry.
void MapPolygonFactoryFD::KeepFace(oid_t id, const CachedFace& face)
{
    if (m_cachedPointCount >= kCachedPoints)
        return;
    if (GroupChanges* aside = Aside()) {
        // Written before the push below, so that the size is the index the new entry is about to
        // get.
        aside->m_order.emplace_back(uint8_t(0), static_cast<uint32_t>(aside->m_faces.size()));
        aside->m_faces.push_back(GroupChanges::KeptFace{id, face.m_combinedId, face.m_edges});
        return;
    }
    m_faceCache.emplace(id, static_cast<uint32_t>(m_cachedFaces.size()));
    m_cachedFaces.push_back(face);
    m_cachedPointCount += face.m_edges.size();
}

void MapPolygonFactoryFD::KeepNode(oid_t id, const DbXYZ& point)
{
    if (m_cachedPointCount >= kCachedPoints)
        return;
    if (GroupChanges* aside = Aside()) {
        aside->m_order.emplace_back(uint8_t(1), static_cast<uint32_t>(aside->m_nodes.size()));
        aside->m_nodes.push_back(GroupChanges::KeptNode{id, point});
        return;
    }
    m_nodeCache.emplace(id, NodePoint{point, true});
    ++m_cachedPointCount;
}

// Takes the points over and returns where they now live, or returns null and leaves them untouched
// when there is no room. MergingMaps holds on to the returned address while more edges are kept,
// so both the cache and the aside list need a container whose elements stay in place as it grows,
// as those of a deque do.
const dbArray<DbXYZ>* MapPolygonFactoryFD::KeepEdge(oid_t id, dbArray<DbXYZ>&& points)
{
    if (m_cachedPointCount >= kCachedPoints)
        return nullptr;
    if (GroupChanges* aside = Aside()) {
        aside->m_order.emplace_back(uint8_t(2), static_cast<uint32_t>(aside->m_edges.size()));
        aside->m_edges.push_back(GroupChanges::KeptEdge{id, std::move(points)});
        return &aside->m_edges.back().m_points;
    }
    m_edgeCache.emplace(id, static_cast<uint32_t>(m_edgePoints.size()));
    // Counted before the move, which takes the points away from this list.
    m_cachedPointCount += points.size();
    m_edgePoints.push_back(std::move(points));
    return &m_edgePoints.back();
}

void MapPolygonFactoryFD::KeepAreaFaces(oid_t id, std::vector<oid_t>&& faces)
{
    if (m_cachedPointCount >= kCachedPoints)
        return;
    if (GroupChanges* aside = Aside()) {
        aside->m_order.emplace_back(uint8_t(3), static_cast<uint32_t>(aside->m_areas.size()));
        aside->m_areas.push_back(GroupChanges::KeptArea{id, std::move(faces)});
        return;
    }
    m_areaCache.emplace(id, static_cast<uint32_t>(m_areaFaces.size()));
    // As in KeepEdge, the size has to be read before the list is moved away.
    m_cachedPointCount += faces.size();
    m_areaFaces.push_back(std::move(faces));
}

// Hands out a copy, as CreateMergingMaps swaps the edge list out of what it gets. Entries kept
// aside by this thread are not looked up, so a later group in the same scope reads such a face
// again and records it again; ApplyGroupChanges drops the duplicate.
bool MapPolygonFactoryFD::ReadFace(oid_t id, CachedFace& face)
{
    if (const uint32_t* at = m_faceCache.find(id)) {
        face = m_cachedFaces[*at];
        return true;
    }
    if (!ReadFaceRecord(id, face))
        return false;
    KeepFace(id, face);
    return true;
}

// Appends to the list without clearing it, so that the faces of a whole group can be gathered with
// one call per area. An area that cannot be read adds nothing and is not kept, so the next call
// tries it again.
void MapPolygonFactoryFD::ReadAreaFaces(oid_t id, std::vector<oid_t>& faces)
{
    if (const uint32_t* at = m_areaCache.find(id)) {
        faces.insert(faces.end(), m_areaFaces[*at].begin(), m_areaFaces[*at].end());
        return;
    }
    DbAreaFeature area;
    if (!load(dbReference<DbAreaFeature>(id), area))
        return;
    // Collected apart from faces, which may already hold those of other areas; only this area's
    // own list may go into the cache.
    std::vector<oid_t> own;
    for (const dbReference<DbFace>& f : area.m_faceList)
        own.push_back(f.getOid());
    faces.insert(faces.end(), own.begin(), own.end());
    KeepAreaFaces(id, std::move(own));
}

void MapPolygonFactoryFD::AppendNode(const dbReference<DbNewNode>& ref, dbArray<DbXYZ>& points)
{
    // A cached node needs no database access. Neighbouring edges meet in the same nodes, so this
    // saves two loads for a node already kept.
    if (const NodePoint* at = m_nodeCache.find(ref.getOid())) {
        if (at->m_present)
            points.push_back(at->m_point);
        return;
    }
    dbArray<DbXYZ> own;
    if (!ReadNodePoints(ref, own))
        return;
    points.insert(points.end(), own.begin(), own.end());
    if (own.size() == 1) // a node of one point is the rule: only such nodes are kept
        KeepNode(ref.getOid(), own[0]);
}

// The result belongs to the cache, to the thread's changes or, when the cache is full, to maps. It
// therefore must not be used after maps is gone or after the changes were applied.
const dbArray<DbXYZ>* MapPolygonFactoryFD::ReadEdgePoints(oid_t id, MergingMaps& maps)
{
    if (const uint32_t* at = m_edgeCache.find(id))
        return &m_edgePoints[*at];
    // A node met before is not read again.
    dbArray<DbXYZ> points =
        ReadEdgeChain(id, [this](const dbReference<DbNewNode>& node, dbArray<DbXYZ>& p) { AppendNode(node, p); });
    // Tested after the chain was read, since AppendNode may just have used up the last room. With
    // room left KeepEdge does not return null; without it the points must not be given to KeepEdge
    // but go to maps.
    if (m_cachedPointCount < kCachedPoints)
        return KeepEdge(id, std::move(points));
    maps.m_ownPoints.push_back(std::move(points));
    return &maps.m_ownPoints.back();
}

// Prefers the records set in m_areaRecords, but only if there is one for each area of the list;
// otherwise it loads the area into read. The result may thus point at read, which has to live as
// long as the pointer is used. Null means the index is out of range or the area could not be
// loaded.
DbAreaFeature* MapPolygonFactoryFD::AreaRecord(const AreaFeatureList& areas, uint32_t i, DbAreaFeature& read) const
{
    if (i >= static_cast<uint32_t>(areas.GetSize()))
        return nullptr;
    if (m_areaRecords != nullptr && m_areaRecords->size() == static_cast<size_t>(areas.GetSize()))
        return (*m_areaRecords)[i];
    return load(areas[static_cast<int>(i)], read) ? &read : nullptr;
}

namespace {
// The records of the ids as ReadRecordsOf finds them: in parts on the worker pool through the
// connections given, else on the calling thread.
template <class T, class Found>
void ReadTopologyRecordsOf(DbReaderShelf* readers, const std::vector<oid_t>& ids, Found&& found)
{
    if (readers != nullptr)
        ReadRecordsInParts<T>(ids, found, *readers, WorkerPool::Shared());
    else
        ReadRecordsOf<T>(ids, found);
}
} // namespace

// Fills the caches level by level: areas to faces, faces to edges, edges to nodes and shapes, and
// these to their coordinate records. Reading a whole level as one list of ids replaces the single
// loads the groups would do. It is only a preparation: what is not found or does not fit here is
// read later by ReadAreaFaces, ReadFace and ReadEdgePoints.
void MapPolygonFactoryFD::ReadTopology(const AreaFeatureList& areas)
{
    if (DbFace::GetDatabase() == nullptr || areas.GetSize() == 0)
        return;
    const bool haveRecords = m_areaRecords != nullptr && m_areaRecords->size() == static_cast<size_t>(areas.GetSize());
    // The ids of a list not kept yet, ascending, each once.
    auto unread = [](std::vector<oid_t>& ids, auto& cache) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // Id 0 refers to no record and goes together with the ids already kept: 7, 0, 3, 7 with 3
        // in the cache leaves just 7. The sort has to come first, as unique removes only
        // neighbouring duplicates.
        ids.erase(std::remove_if(ids.begin(), ids.end(),
                                 [&cache](oid_t id) { return id == 0 || cache.find(id) != nullptr; }),
                  ids.end());
    };
    // 1. The faces of the areas: from their records, else read (and kept) one by one.
    std::vector<oid_t> faces;
    for (uint32_t a = 0; a < static_cast<uint32_t>(areas.GetSize()); ++a) {
        const oid_t id = areas[static_cast<int>(a)].getOid();
        if (!haveRecords) {
            ReadAreaFaces(id, faces);
            continue;
        }
        if (const uint32_t* at = m_areaCache.find(id)) {
            faces.insert(faces.end(), m_areaFaces[*at].begin(), m_areaFaces[*at].end());
            continue;
        }
        std::vector<oid_t> own;
        for (const dbReference<DbFace>& f : (*m_areaRecords)[a]->m_faceList)
            own.push_back(f.getOid());
        faces.insert(faces.end(), own.begin(), own.end());
        KeepAreaFaces(id, std::move(own));
    }
    unread(faces, m_faceCache);
    // 2. Their edge lists.
    std::vector<oid_t> edges;
    ReadTopologyRecordsOf<DbFace>(m_readers, faces, [&](oid_t id, const DbFace& record) {
        CachedFace face;
        face.m_combinedId = record.m_combinedFaceId;
        face.m_edges.assign(record.m_edgeList.begin(), record.m_edgeList.end());
        // Taken from the record itself, because KeepFace may refuse the face when the cache is
        // full and its edges would then be missed.
        for (const DbFaceEdge& e : face.m_edges)
            edges.push_back(e.m_edge.getOid());
        KeepFace(id, face);
    });
    for (oid_t f : faces)
        if (const uint32_t* at = m_faceCache.find(f))
            for (const DbFaceEdge& e : m_cachedFaces[*at].m_edges)
                edges.push_back(e.m_edge.getOid());
    unread(edges, m_edgeCache);
    if (edges.empty())
        return;
    // 3. The edges, then their nodes, then the points of both.
    struct EdgeRefs {
        oid_t from, to, shape; // shape 0: none
    };
    // Parallel to edges, as is edgeFound: slot i describes edges[i].
    std::vector<EdgeRefs> refs(edges.size(), EdgeRefs{0, 0, 0});
    std::vector<uint8_t> edgeFound(edges.size(), 0);
    std::vector<oid_t> nodes;
    {
        size_t at = 0;
        ReadTopologyRecordsOf<DbEdge>(m_readers, edges, [&](oid_t id, const DbEdge& edge) {
            // Needs the records to arrive in the ascending order of edges, with ids that were not
            // found left out. The position then only moves forward: for edges 4, 7, 9 with 7
            // missing, the call for 9 steps over slot 1, which stays marked as not found. A record
            // out of order would run past the end.
            while (edges[at] != id)
                ++at;
            edgeFound[at] = 1;
            refs[at] = EdgeRefs{edge.m_fromNode.getOid(), edge.m_toNode.getOid(),
                                edge.m_geometryPresent ? edge.m_geometry.getOid() : 0};
            // Edges that meet share nodes, so the list has duplicates; these and the nodes already
            // kept are dropped by unread below.
            for (oid_t n : {refs[at].from, refs[at].to})
                nodes.push_back(n);
        });
    }
    unread(nodes, m_nodeCache);
    IdMap<oid_t> nodeXyz; // node -> its points' record
    std::vector<oid_t> xyzs;
    ReadTopologyRecordsOf<DbNewNode>(m_readers, nodes, [&](oid_t id, const DbNewNode& node) {
        nodeXyz.emplace(id, node.m_xyz.getOid());
        xyzs.push_back(node.m_xyz.getOid());
    });
    // Shapes and node coordinates are records of the same type, so both are read in one go.
    for (const EdgeRefs& r : refs)
        if (r.shape != 0)
            xyzs.push_back(r.shape);
    std::sort(xyzs.begin(), xyzs.end());
    xyzs.erase(std::unique(xyzs.begin(), xyzs.end()), xyzs.end());
    // After the sort and unique there is at most one 0, and it is at the front.
    if (!xyzs.empty() && xyzs.front() == 0)
        xyzs.erase(xyzs.begin());
    IdMap<uint32_t> pointsAt; // points' record -> points
    std::vector<dbArray<DbXYZ>> points;
    ReadTopologyRecordsOf<DbXYZCoord>(m_readers, xyzs, [&](oid_t id, const DbXYZCoord& xyz) {
        pointsAt.emplace(id, static_cast<uint32_t>(points.size()));
        points.push_back(xyz.m_coordList);
    });
    // 4. The points of every edge as ReadEdgePoints puts them together.
    auto appendNode = [&](oid_t node, dbArray<DbXYZ>& out) {
        if (const NodePoint* at = m_nodeCache.find(node)) {
            if (at->m_present)
                out.push_back(at->m_point);
            return;
        }
        const oid_t* xyz = nodeXyz.find(node);
        const uint32_t* at = xyz != nullptr && *xyz != 0 ? pointsAt.find(*xyz) : nullptr;
        if (node == 0 || at == nullptr)
            return;
        const dbArray<DbXYZ>& own = points[*at];
        out.insert(out.end(), own.begin(), own.end());
        // From here on the next edge at this node finds it in the cache at the top of this
        // function. Nodes with several points are looked up in the lists again.
        if (own.size() == 1)
            KeepNode(node, own[0]);
    };
    for (size_t i = 0; i < edges.size(); ++i) {
        // An edge that was not found is kept with an empty chain, just as ReadEdgePoints keeps one
        // it cannot load, so that the groups do not ask the database for it again.
        dbArray<DbXYZ> chain;
        if (edgeFound[i]) {
            appendNode(refs[i].from, chain);
            if (refs[i].shape != 0)
                if (const uint32_t* at = pointsAt.find(refs[i].shape))
                    chain.insert(chain.end(), points[*at].begin(), points[*at].end());
            appendNode(refs[i].to, chain);
        }
        if (KeepEdge(edges[i], std::move(chain)) == nullptr)
            break; // no room: the groups read the rest
    }
}

// The proxy has to stand on a record; without one the area is marked as alone, and CanMerge then
// refuses it. The key, the nearness and the reach, which CanMerge also looks at, are not set here.
MapPolygonFactoryFD::MergeFacts MapPolygonFactoryFD::MergeFactsOf(AreaFeatureProxyFD& area)
{
    MergeFacts facts;
    const DbAreaFeature* record = area.m_cursor.get();
    if (record == nullptr) {
        AssertionFailed("MapPolygonFactoryFD", 70);
        facts.m_alone = true;
        return facts;
    }
    facts.m_exportZone = record->m_exportZone;
    facts.m_featureClass = record->m_featureClassCode;
    const dbRectangle& r = record->m_rect;
    // The corners are put in order, because the overlap tests in CanMerge and the cells of
    // MergeIndex rely on low being no greater than high.
    facts.m_low[0] = std::min(r.lowX(), r.highX());
    facts.m_low[1] = std::min(r.lowY(), r.highY());
    facts.m_high[0] = std::max(r.lowX(), r.highX());
    facts.m_high[1] = std::max(r.lowY(), r.highY());
    return facts;
}

// Not symmetric: a is the head of the group, and its reach is held against the box of b. Touching
// is enough: a reach of 0 to 100 and a box of 100 to 150 overlap, since 0 <= 150 and 100 <= 100.
// For areas that are not near, equal zone, class and key suffice.
bool MapPolygonFactoryFD::CanMerge(const MergeFacts& a, const MergeFacts& b)
{
    if (a.m_alone || b.m_alone || a.m_exportZone != b.m_exportZone || a.m_featureClass != b.m_featureClass ||
        a.m_key != b.m_key || a.m_near != b.m_near)
        return false;
    return !a.m_near || (a.m_reachLow[0] <= b.m_high[0] && b.m_low[0] <= a.m_reachHigh[0] &&
                         a.m_reachLow[1] <= b.m_high[1] && b.m_low[1] <= a.m_reachHigh[1]);
}

namespace {

// Rounds down where C++ division rounds towards zero, so that the cells left of and below zero are
// as large as the others: with unit 100, -1 gives -1 and not 0, and -100 gives -1 too. The unit
// has to be positive.
int64_t FloorDiv(int64_t v, int64_t unit)
{
    const int64_t q = v / unit;
    return (v % unit != 0 && v < 0) ? q - 1 : q;
}

// The areas not yet grouped, by what may merge: one list per bucket (zone, class, key, nearness)
// and, for near buckets, one per grid cell of the lower corners, so that the areas an area may
// take are found among a few cells. The cells are as large as the widest reach of the bucket;
// an area larger than a cell is kept in the bucket's list of wide areas, asked every time.
class MergeIndex {
public:
    // Two passes, because the cell size of a bucket is its widest reach and has to be final before
    // an area is put into a cell. The facts are held by reference and must outlive the index.
    // Areas that stand alone get no place at all.
    explicit MergeIndex(const std::vector<MapPolygonFactoryFD::MergeFacts>& facts) : m_facts(facts), m_at(facts.size())
    {
        std::unordered_map<BucketKey, uint32_t, BucketHash> buckets;
        std::vector<uint32_t> bucketOf(facts.size(), kNone);
        for (uint32_t i = 0; i < facts.size(); ++i) {
            const auto& f = facts[i];
            if (f.m_alone)
                continue;
            const auto [at, made] = buckets.try_emplace(
                BucketKey{f.m_exportZone, f.m_featureClass, f.m_key, f.m_near}, uint32_t(m_buckets.size()));
            if (made)
                m_buckets.emplace_back();
            Bucket& b = m_buckets[at->second];
            b.m_near = f.m_near;
            if (f.m_near)
                b.m_cell = std::max({b.m_cell, f.m_reachHigh[0] - f.m_reachLow[0], f.m_reachHigh[1] - f.m_reachLow[1]});
            bucketOf[i] = at->second;
        }
        for (uint32_t i = 0; i < facts.size(); ++i) {
            if (bucketOf[i] == kNone)
                continue;
            const auto& f = facts[i];
            Bucket& b = m_buckets[bucketOf[i]];
            // With a cell size of 100, an area whose lower corner is (250,-30) and which is 40
            // wide and high goes to cell (2,-1). One that is 120 wide goes to the wide list
            // instead, as it could reach beyond the neighbouring cell.
            std::vector<uint32_t>* list = &b.m_wide;
            if (!b.m_near)
                list = &b.m_all;
            else if (f.m_high[0] - f.m_low[0] <= b.m_cell && f.m_high[1] - f.m_low[1] <= b.m_cell)
                list = &m_cells[CellKey{bucketOf[i], FloorDiv(f.m_low[0], b.m_cell), FloorDiv(f.m_low[1], b.m_cell)}];
            // The slot is the size before the push, hence the area's index in the list. The
            // pointer may lead into m_buckets, so no bucket may be added once this pass has begun:
            // the vector could move its elements.
            m_at[i] = {bucketOf[i], list, uint32_t(list->size())};
            list->push_back(i);
        }
    }

    // Takes the area out of the index (an area not in it is left alone).
    void Remove(uint32_t area)
    {
        // Fills the gap with the last entry, so that removal takes constant time: taking 4 out of
        // 4, 9, 6 leaves 6, 9 and gives 6 the slot 0. The order of the list is lost, which is why
        // GroupAreas sorts the partners. If the area is itself the last entry, it is written over
        // itself and then popped.
        Place& p = m_at[area];
        if (p.m_list == nullptr)
            return;
        std::vector<uint32_t>& list = *p.m_list;
        const uint32_t moved = list.back();
        list[p.m_slot] = moved;
        m_at[moved].m_slot = p.m_slot;
        list.pop_back();
        // Only the list is cleared. The bucket stays, because GroupAreas removes the head first
        // and then asks Partners for it.
        p.m_list = nullptr;
    }

    // Appends the areas of the index that may join the group the area begins.
    void Partners(uint32_t area, std::vector<uint32_t>& out) const
    {
        // The area must have been removed before, or it would be found among its own partners.
        const auto& head = m_facts[area];
        if (head.m_alone || m_at[area].m_bucket == kNone)
            return;
        const uint32_t bucket = m_at[area].m_bucket;
        const Bucket& b = m_buckets[bucket];
        // No need to ask CanMerge here: the bucket key consists of just the values it compares,
        // and for areas that are not near it tests nothing else.
        if (!b.m_near) {
            out.insert(out.end(), b.m_all.begin(), b.m_all.end());
            return;
        }
        auto take = [&](const std::vector<uint32_t>& list) {
            for (uint32_t c : list)
                if (MapPolygonFactoryFD::CanMerge(head, m_facts[c]))
                    out.push_back(c);
        };
        take(b.m_wide);
        // A cell's areas begin at most one cell below and left of the reach.
        const int64_t x0 = FloorDiv(head.m_reachLow[0] - b.m_cell, b.m_cell), x1 = FloorDiv(head.m_reachHigh[0], b.m_cell);
        const int64_t y0 = FloorDiv(head.m_reachLow[1] - b.m_cell, b.m_cell), y1 = FloorDiv(head.m_reachHigh[1], b.m_cell);
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y) {
                // Looked up with find, as the index operator would add an empty cell for each
                // miss.
                const auto cell = m_cells.find(CellKey{bucket, x, y});
                if (cell != m_cells.end())
                    take(cell->second);
            }
    }

private:
    // Marks an area that belongs to no bucket, because it stands alone.
    static constexpr uint32_t kNone = ~0u;
    struct BucketKey {
        // The values that CanMerge demands to be equal. A further equality test there has to be
        // added here as well, or Partners would return areas of a bucket that is not near although
        // they may not merge.
        int32_t zone, featureClass;
        uint64_t key;
        bool near;
        bool operator==(const BucketKey&) const = default;
    };
    struct BucketHash {
        size_t operator()(const BucketKey& k) const
        {
            // Zone and class fill the two halves of one word, the key is spread by a
            // multiplication. A collision costs only time, as the equality operator decides.
            return std::hash<uint64_t>()((uint64_t(uint32_t(k.zone)) << 32 | uint32_t(k.featureClass)) ^
                                         (k.key * 0x9E3779B97F4A7C15ull) ^ (k.near ? 1u : 0u));
        }
    };
    struct CellKey {
        uint32_t bucket;
        int64_t x, y;
        bool operator==(const CellKey&) const = default;
    };
    struct CellHash {
        size_t operator()(const CellKey& k) const
        {
            return std::hash<uint64_t>()((uint64_t(k.x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full) ^
                                         k.bucket);
        }
    };
    struct Bucket {
        bool m_near = false;
        // Starts at 1, so that FloorDiv has a valid divisor even if all reaches of the bucket are
        // single points.
        int64_t m_cell = 1;
        std::vector<uint32_t> m_all;  // not near: every area
        std::vector<uint32_t> m_wide; // near: the areas larger than a cell
    };
    struct Place {
        uint32_t m_bucket = kNone;
        std::vector<uint32_t>* m_list = nullptr; // null: not (or no longer) in the index
        uint32_t m_slot = 0;
    };

    const std::vector<MapPolygonFactoryFD::MergeFacts>& m_facts;
    std::vector<Bucket> m_buckets;
    std::unordered_map<CellKey, std::vector<uint32_t>, CellHash> m_cells; // values stay in place
    std::vector<Place> m_at;
};

} // namespace

// Fills order with the area indices so that the members of a group stand side by side, and ends
// with the position after the last member of each group. If of five areas only 0 takes others,
// namely 2 and 3, order becomes 0 2 3 1 4 and ends 3 4 5. Only the head is asked for partners: an
// area that could merge with a partner but not with the head is left for a later group.
void MapPolygonFactoryFD::GroupAreas(const std::vector<MergeFacts>& facts, std::vector<uint32_t>& order,
                                     std::vector<uint32_t>& ends)
{
    const uint32_t n = static_cast<uint32_t>(facts.size());
    order.resize(n);
    // The inverse of order: place[order[i]] is i. The swaps below have to change both together.
    std::vector<uint32_t> place(n);
    for (uint32_t i = 0; i < n; ++i)
        order[i] = place[i] = i;
    ends.clear();
    MergeIndex index(facts);
    std::vector<uint32_t> partners;
    for (uint32_t i = 0; i < n;) {
        const uint32_t head = order[i];
        index.Remove(head);
        partners.clear();
        index.Partners(head, partners);
        // Every area after the head is asked in place order; a partner goes to the place after
        // the group's last, the area there to the partner's place.
        std::sort(partners.begin(), partners.end(), [&place](uint32_t a, uint32_t b) { return place[a] < place[b]; });
        uint32_t last = i;
        for (uint32_t p : partners) {
            ++last;
            const uint32_t there = order[last];
            order[place[p]] = there;
            place[there] = place[p];
            order[last] = p;
            place[p] = last;
            // A taken area must leave the index at once, otherwise a later head would claim it a
            // second time.
            index.Remove(p);
        }
        // Exclusive, unlike the last index that BuildPolygons takes, which is the last member
        // itself.
        ends.push_back(last + 1);
        i = last + 1;
    }
}

// The point at which the face enters the edge when it goes round its border. Points are stored
// from the from-node to the to-node, and an orientation other than 0 means the face runs the edge
// backwards: for an edge from (0,0) to (10,0) with orientation 1 the start is (10,0) and the end
// (0,0). An edge without points gives a default point.
MapMercatorPoint MapPolygonFactoryFD::StartOf(const MergingMaps& maps, uint32_t face, uint32_t index) const
{
    const Face& f = maps.m_faces[face];
    const dbArray<DbXYZ>& p = *maps.m_points[f.m_useCase[index]];
    if (p.empty())
        return MapMercatorPoint();
    const DbXYZ& q = f.m_edges[index].m_orient == 0 ? p.front() : p.back();
    return MapMercatorPoint(q.m_x, q.m_y);
}

// The point at which the face leaves the edge, thus the opposite end to StartOf; both have to read
// the orientation the same way, or the loops in CreateMergingMaps would not close.
MapMercatorPoint MapPolygonFactoryFD::EndOf(const MergingMaps& maps, uint32_t face, uint32_t index) const
{
    const Face& f = maps.m_faces[face];
    const dbArray<DbXYZ>& p = *maps.m_points[f.m_useCase[index]];
    if (p.empty())
        return MapMercatorPoint();
    const DbXYZ& q = f.m_edges[index].m_orient == 0 ? p.back() : p.front();
    return MapMercatorPoint(q.m_x, q.m_y);
}

// Collects for the areas first to last, both included, how often each edge is used. An edge used
// once lies on the outline of the group; one used twice separates two of its faces and vanishes.
// The outline edges are then chained to runs, filed under the point where they start. The result
// is false when an edge is claimed by a third face, and maps must then not be used for lines.
bool MapPolygonFactoryFD::CreateMergingMaps(const AreaFeatureList& areas, uint32_t first, uint32_t last,
                                            MergingMaps& maps)
{
    XLogger* log = XLogger::Instance();
    // 1. The distinct faces of the group, ascending.
    std::vector<oid_t> faceIds;
    for (uint32_t a = first; a <= last && a < static_cast<uint32_t>(areas.GetSize()); ++a)
        ReadAreaFaces(areas[static_cast<int>(a)].getOid(), faceIds);
    // Not a failure here, but the maps stay empty and CreatePolygonLines then refuses the group
    // for having no edges.
    if (faceIds.empty())
        return true;
    // Counted before the duplicates go. The sizing factors at the end are divided by the same
    // number, so estimate and measurement have a common base.
    const double faces = static_cast<double>(faceIds.size());
    std::sort(faceIds.begin(), faceIds.end());
    faceIds.erase(std::unique(faceIds.begin(), faceIds.end()), faceIds.end());

    // 2. Room sized by what earlier groups needed per face.
    const size_t edgeRoom = std::min(kMaxBuckets, static_cast<size_t>(faces * m_edgeFactor * 1.2 + 10));
    const size_t nodeRoom = std::min(kMaxBuckets, static_cast<size_t>(m_nodeFactor * 1.2 * std::sqrt(faces) + 10));
    maps.m_edgeMap.reserve(edgeRoom);
    maps.m_useCases.reserve(edgeRoom);
    maps.m_nodeMap.reserve(nodeRoom);

    // 3. Every edge of every face, with the faces that use it.
    bool ok = true;
    CachedFace face;
    DbEdge edge;
    maps.m_faces.reserve(faceIds.size());
    for (oid_t id : faceIds) {
        // A face that cannot be read is left out, and the group goes on without it; the borders it
        // shares with its neighbours then count as outline.
        if (!ReadFace(id, face))
            continue;
        const uint32_t slot = static_cast<uint32_t>(maps.m_faces.size());
        maps.m_faces.emplace_back();
        Face& f = maps.m_faces.back();
        f.m_oid = id;
        f.m_combinedId = face.m_combinedId;
        f.m_edges.swap(face.m_edges);
        f.m_useCase.resize(f.m_edges.size());
        for (uint32_t i = 0; i < f.m_edges.size(); ++i) {
            const oid_t edgeId = f.m_edges[i].m_edge.getOid();
            auto [at, made] = maps.m_edgeMap.emplace(edgeId, static_cast<uint32_t>(maps.m_useCases.size()));
            const uint32_t use = *at;
            // The use number indexes m_useCases, m_edgeOids and m_points alike, so the three lists
            // have to grow together, one entry per distinct edge.
            if (made) {
                maps.m_useCases.emplace_back();
                maps.m_edgeOids.push_back(edgeId);
                maps.m_points.push_back(ReadEdgePoints(edgeId, maps));
            }
            f.m_useCase[i] = use;
            EdgeUseCase& u = maps.m_useCases[use];
            // A border has at most two sides. The loop goes on after the report, so that the log
            // names all such edges of the group before it fails.
            if (u.Count() >= 2) {
                uint32_t section = 0, dataSet = 0;
                log->Log(kLogWarning, "Attempt to register edge as used by a third face:");
                log->Log(kLogWarning, "m_datasetSectionID = (section, data set) of the combined identifiers");
                load(dbReference<DbEdge>(edgeId), edge);
                DecodeSection(edge.m_combinedEdgeId, section, dataSet);
                log->Log(kLogWarning, " o edge: id %u, section %u, data set %u, oid %u", LowId(edge.m_combinedEdgeId),
                         section, dataSet, edgeId);
                DecodeSection(f.m_combinedId, section, dataSet);
                log->Log(kLogWarning, "   face: id %u, section %u, data set %u, oid %u", LowId(f.m_combinedId), section,
                         dataSet, id);
                log->Log(kLogWarning, " o allready used by faces:");
                for (int k = 0; k < 2; ++k) {
                    const Face& other = maps.m_faces[u.m_face[k]];
                    DecodeSection(other.m_combinedId, section, dataSet);
                    log->Log(kLogWarning, "   [%d]: id %u, section %u, data set %u, oid %u, index %d", k,
                             LowId(other.m_combinedId), section, dataSet, other.m_oid, static_cast<int>(u.m_index[k]));
                }
                ok = false;
                continue;
            }
            // The count is also the free slot, 0 for the first face and 1 for the second, so it
            // may only be raised after both entries are written. It shares m_flags with other
            // bits, which the mask preserves.
            u.m_face[u.Count()] = slot;
            u.m_index[u.Count()] = i;
            u.m_flags = static_cast<uint8_t>((u.m_flags & ~EdgeUseCase::kCountMask) | (u.Count() + 1));
        }
    }
    if (!ok)
        return false;

    // 4. Boundary edges of the same points (in either direction) are one border of two faces. The
    //    candidates are found by their end points (lower end first), then compared point by point.
    struct EndKey {
        int64_t m_low[2];
        int64_t m_high[2];
        uint32_t m_use;
        bool operator<(const EndKey& o) const
        {
            if (m_low[0] != o.m_low[0] || m_low[1] != o.m_low[1])
                return m_low[0] != o.m_low[0] ? m_low[0] < o.m_low[0] : m_low[1] < o.m_low[1];
            if (m_high[0] != o.m_high[0] || m_high[1] != o.m_high[1])
                return m_high[0] != o.m_high[0] ? m_high[0] < o.m_high[0] : m_high[1] < o.m_high[1];
            // The use number breaks ties, so that the order, and with it the pairing below, does
            // not depend on the sort.
            return m_use < o.m_use;
        }
        bool SameEnds(const EndKey& o) const
        {
            return m_low[0] == o.m_low[0] && m_low[1] == o.m_low[1] && m_high[0] == o.m_high[0] &&
                   m_high[1] == o.m_high[1];
        }
    };
    std::vector<EndKey> keys;
    for (uint32_t u = 0; u < maps.m_useCases.size(); ++u) {
        const dbArray<DbXYZ>& p = *maps.m_points[u];
        // Edges that already have two faces need no partner, and those without points have no ends
        // to compare.
        if (maps.m_useCases[u].Count() != 1 || p.empty())
            continue;
        int64_t a[2] = {p.front().m_x, p.front().m_y}, b[2] = {p.back().m_x, p.back().m_y};
        // An edge from (10,0) to (0,0) gets the low end (0,0) and the high end (10,0), the same as
        // its neighbour that was stored the other way round.
        if (b[0] < a[0] || (b[0] == a[0] && b[1] < a[1]))
            std::swap(a, b);
        keys.push_back(EndKey{{a[0], a[1]}, {b[0], b[1]}, u});
    }
    std::sort(keys.begin(), keys.end());
    for (size_t a = 0; a < keys.size();) {
        size_t b = a;
        // Entries a to b - 1 now have the same two ends. Only these are compared point by point,
        // as edges of the same ends may still take different ways between them.
        while (b < keys.size() && keys[b].SameEnds(keys[a]))
            ++b;
        for (size_t i = a; i < b; ++i) {
            EdgeUseCase& x = maps.m_useCases[keys[i].m_use];
            // Ends as soon as x has found a partner, and a y that already has one is passed over,
            // so an edge is paired at most once.
            for (size_t j = i + 1; j < b && x.Count() == 1; ++j) {
                EdgeUseCase& y = maps.m_useCases[keys[j].m_use];
                if (y.Count() != 1 || !SamePoints(*maps.m_points[keys[i].m_use], *maps.m_points[keys[j].m_use]))
                    continue;
                // Both edges keep their own entry with their own face in slot 0, and each gets the
                // other's face and index in slot 1. With a count of 2 neither is outline any more,
                // and GetConnectionNodeUseCase can step across the border from either side.
                x.m_face[1] = y.m_face[0];
                x.m_index[1] = y.m_index[0];
                y.m_face[1] = x.m_face[0];
                y.m_index[1] = x.m_index[0];
                x.m_flags = static_cast<uint8_t>((x.m_flags & ~EdgeUseCase::kCountMask) | 2);
                y.m_flags = static_cast<uint8_t>((y.m_flags & ~EdgeUseCase::kCountMask) | 2);
            }
        }
        a = b;
    }

    // 5. The loops of every face and the runs of its boundary edges.
    for (uint32_t slot = 0; slot < maps.m_faces.size(); ++slot) {
        Face& f = maps.m_faces[slot];
        const uint32_t m = static_cast<uint32_t>(f.m_edges.size());
        f.m_next.resize(m);
        for (uint32_t loopFirst = 0; loopFirst < m;) {
            // The edge list of a face holds its loops one after the other without a mark between
            // them; a loop ends with the edge that leads back to its first point. For the edges
            // A-B, B-C, C-A, D-E, E-D the loops are 0 to 2 and 3 to 4. If the way back is not
            // found, the rest of the list counts as one loop.
            const MapMercatorPoint loopStart = StartOf(maps, slot, loopFirst);
            uint32_t loopLast = loopFirst;
            while (loopLast + 1 < m && !(EndOf(maps, slot, loopLast) == loopStart))
                ++loopLast;
            // A run is a chain of outline edges that follow each other in the loop; -1 means that
            // none is open. firstRun is set only if the loop's first edge begins a run.
            int64_t currentRun = -1, firstRun = -1;
            for (uint32_t i = loopFirst; i <= loopLast; ++i) {
                f.m_next[i] = i == loopLast ? loopFirst : i + 1;
                EdgeUseCase& u = maps.m_useCases[f.m_useCase[i]];
                // An edge with a face on either side interrupts the outline, so the next outline
                // edge has to begin a new run.
                if (u.Count() != 1 || (u.m_flags & EdgeUseCase::kPlaced) != 0) {
                    currentRun = -1;
                    continue;
                }
                u.m_flags |= EdgeUseCase::kPlaced;
                if (currentRun >= 0) {
                    maps.m_runs[static_cast<size_t>(currentRun)].m_edges.push_back(i);
                    continue;
                }
                currentRun = static_cast<int64_t>(maps.m_runs.size());
                maps.m_runs.emplace_back();
                maps.m_runs.back().m_face = slot;
                maps.m_runs.back().m_edges.push_back(i);
                // Filed under its start, so that CreatePolygonLines can look up with the end of
                // one run which runs may follow. The keys are also listed in the order they were
                // first met, which fixes the order of the rings.
                const uint64_t key = NodeKey(StartOf(maps, slot, i));
                auto [at, made] = maps.m_nodeMap.try_emplace(key);
                if (made)
                    maps.m_nodeOrder.push_back(key);
                at->second.push_back(static_cast<uint32_t>(currentRun));
                if (i == loopFirst)
                    firstRun = currentRun;
            }
            // A run open at the loop's end continues with the run that began the loop.
            if (currentRun >= 0 && firstRun >= 0 && currentRun != firstRun) {
                NodeUseCase& head = maps.m_runs[static_cast<size_t>(firstRun)];
                NodeUseCase& tail = maps.m_runs[static_cast<size_t>(currentRun)];
                tail.m_edges.insert(tail.m_edges.end(), head.m_edges.begin(), head.m_edges.end());
                // The emptied run keeps its place in m_runs, since other runs are referred to by
                // index, and is only marked as removed.
                head.m_edges.clear();
                head.m_removed = true;
                auto at = maps.m_nodeMap.find(NodeKey(loopStart));
                if (at != maps.m_nodeMap.end()) {
                    std::vector<uint32_t>& list = at->second;
                    // Nothing may continue with the removed run, so it leaves the map as well. Its
                    // key stays in m_nodeOrder, which is why CreatePolygonLines accepts keys
                    // without an entry.
                    list.erase(std::remove(list.begin(), list.end(), static_cast<uint32_t>(firstRun)), list.end());
                    if (list.empty())
                        maps.m_nodeMap.erase(at);
                }
            }
            loopFirst = loopLast + 1;
        }
    }

    // The sizing factors grow with what this group needed.
    const double edgeFactor = static_cast<double>(maps.m_useCases.size()) / faces;
    const double nodeFactor = static_cast<double>(maps.m_nodeMap.size()) / std::sqrt(faces);
    // In a GroupsAside scope the members are only read, by the reservations above, and the new
    // maxima wait in the changes until they are applied.
    GroupChanges* aside = Aside();
    double& edges = aside != nullptr ? aside->m_edgeFactor : m_edgeFactor;
    double& nodes = aside != nullptr ? aside->m_nodeFactor : m_nodeFactor;
    edges = std::max(edges, edgeFactor);
    nodes = std::max(nodes, nodeFactor);
    return true;
}

// Adds the points of one edge in the direction in which the face runs it. For four points with the
// start but without the end, it adds points 0, 1, 2, or 3, 2, 1 when reversed; end is set to the
// edge's last point in that direction even if the point itself is not added. With fewer than two
// points the result is false, and line and end are unchanged.
bool MapPolygonFactoryFD::ExtractEdgeGeometry(uint32_t face, uint32_t index, MapMercatorPolyLine& line,
                                              MapMercatorPoint& end, bool append, bool withStart, bool withEnd,
                                              const MergingMaps& maps)
{
    const Face& f = maps.m_faces[face];
    const dbArray<DbXYZ>& p = *maps.m_points[f.m_useCase[index]];
    if (p.size() < 2) {
        XLogger::Instance()->Log(
            kLogTrace, "%s edge [%u] in face %u (oid), comb. face id %" PRIu64 " claims to consist of < 2 nodes.",
            "MapPolygonFactoryFD::ExtractEdgeGeometry:", index, f.m_oid, static_cast<uint64_t>(f.m_combinedId));
        return false;
    }
    if (!append)
        line.RemoveAll();
    const bool reversed = f.m_edges[index].m_orient != 0;
    const size_t n = p.size();
    for (size_t k = withStart ? 0 : 1; k < (withEnd ? n : n - 1); ++k) {
        const DbXYZ& q = p[reversed ? n - 1 - k : k];
        line.Add(MapMercatorPoint(q.m_x, q.m_y));
    }
    const DbXYZ& e = reversed ? p.front() : p.back();
    end = MapMercatorPoint(e.m_x, e.m_y);
    return true;
}

// Finds the unused run that carries the outline on from point, which was reached over the given
// edge of the given face. A single candidate is taken as it is; among several, the neighbourhood
// of the faces decides. The value of run counts only if the result is true.
bool MapPolygonFactoryFD::GetConnectionNodeUseCase(const MapMercatorPoint& point, uint32_t face, uint32_t index,
                                                   uint32_t& run, MergingMaps& maps)
{
    XLogger* log = XLogger::Instance();
    const char* const name = "MapPolygonFactoryFD::GetConnectionNodeUseCase:";
    auto at = maps.m_nodeMap.find(NodeKey(point));
    if (at == maps.m_nodeMap.end()) {
        log->Log(kLogTrace, "%s map entry for point (%d,%d) does not exist.", name, point.GetX(), point.GetY());
        return false;
    }
    std::vector<uint32_t> unused;
    // Runs that were merged into others are no longer in the map, so the used flag is the only
    // thing to test.
    for (uint32_t r : at->second) {
        if ((maps.m_runs[r].m_flags & NodeUseCase::kUsed) == 0)
            unused.push_back(r);
    }
    if (unused.size() == 1) {
        run = unused[0];
        return true;
    }
    if (unused.empty()) {
        log->Log(kLogTrace, "%s Error in point map.", name);
        log->Log(kLogTrace, "Found %d matches for node at point (%d,%d).", 0, point.GetX(), point.GetY());
        return false;
    }
    // The boundary touches itself here: turn round the point through the faces of the group.
    uint32_t f = face, i = index;
    for (int step = 0; step <= kMaxTurnSteps; ++step) {
        // The next edge of the face leads away from the point. If there is a face on its other
        // side, the same edge arrives at the point there, and the turn goes on with that face's
        // next edge. The first edge with no second face is where the outline continues. Areas that
        // touch only in this point thus keep separate rings, since no shared edge leads from one
        // to the other.
        i = maps.m_faces[f].m_next[i];
        const EdgeUseCase& u = maps.m_useCases[maps.m_faces[f].m_useCase[i]];
        if (f == face && i == index)
            break; // back at the arriving edge
        if (u.Count() == 2) {
            // Face and index are both compared, as one face may use an edge twice; the face alone
            // would then not tell the two sides apart.
            const int other = (u.m_face[0] == f && u.m_index[0] == i) ? 1 : 0;
            f = u.m_face[other];
            i = u.m_index[other];
            continue;
        }
        // The run wanted is the one that begins with exactly this edge of this face. None, or more
        // than one, means that runs and edges do not fit together, and the ring cannot be
        // continued.
        int matches = 0;
        for (uint32_t r : unused) {
            if (maps.m_runs[r].m_face == f && !maps.m_runs[r].m_edges.empty() && maps.m_runs[r].m_edges[0] == i) {
                run = r;
                ++matches;
            }
        }
        if (matches == 1)
            return true;
        log->Log(kLogTrace, "%s Error in point map.", name);
        log->Log(kLogTrace, "Found %d matches for node at point (%d,%d).", matches, point.GetX(), point.GetY());
        return false;
    }
    // Reached when the steps ran out and also when the turn came back to the arriving edge.
    log->Log(kLogTrace, "%s Caught in an infinite loop and using \"emergency exit\".", name);
    return false;
}

// Takes each unused run as the start of a ring and appends run after run until the end meets the
// ring's first point. As a run is used only once, the rings share none. When the result is false,
// lines may hold an unfinished ring and must be discarded, as BuildPolygons does.
bool MapPolygonFactoryFD::CreatePolygonLines(const AreaFeatureList& areas, uint32_t first, uint32_t last,
                                             MergingMaps& maps, VyArray<MapMercatorPolyLine>& lines)
{
    XLogger* log = XLogger::Instance();
    bool anyEdge = false;
    for (const Face& f : maps.m_faces)
        anyEdge = anyEdge || !f.m_edges.empty();
    if (!anyEdge) {
        log->Log(kLogWarning,
                 "MapPolygonFactoryFD::CreatePolygonLines: the faces of the area features %d -> %d have no edges.",
                 static_cast<int>(first), static_cast<int>(last));
        return false;
    }
    std::vector<DbgLineTraceNode> trace;
    for (uint64_t key : maps.m_nodeOrder) {
        const auto entry = maps.m_nodeMap.find(key);
        if (entry == maps.m_nodeMap.end())
            continue;
        const std::vector<uint32_t> starts = entry->second;
        for (uint32_t start : starts) {
            if ((maps.m_runs[start].m_flags & NodeUseCase::kUsed) != 0 || maps.m_runs[start].m_removed)
                continue;
            lines.Add(MapMercatorPolyLine());
            // The reference holds because nothing is added to lines before this ring is finished.
            MapMercatorPolyLine& line = lines[lines.GetSize() - 1];
            trace.clear();
            uint32_t run = start;
            for (size_t steps = 0;; ++steps) {
                NodeUseCase& r = maps.m_runs[run];
                MapMercatorPoint end;
                trace.push_back(DbgLineTraceNode{StartOf(maps, r.m_face, r.m_edges[0]), run});
                for (uint32_t index : r.m_edges) {
                    // Edges are added without their last point, as it is the first point of the
                    // next edge: (0,0)-(5,0) and (5,0)-(5,5) add (0,0) and (5,0). For the same
                    // reason the ring does not repeat its first point at the end.
                    if (!ExtractEdgeGeometry(r.m_face, index, line, end, true, true, false, maps))
                        return false;
                }
                // Marked before the next run is looked up, so that a run cannot be chosen to
                // follow itself.
                r.m_flags |= NodeUseCase::kUsed;
                if (end == line[0])
                    break; // the ring is closed
                uint32_t next = 0;
                // A second guard against going round without end: each step uses up a run, so
                // there cannot be more steps than runs. The arriving edge is the last one of the
                // current run.
                if (steps > maps.m_runs.size() ||
                    !GetConnectionNodeUseCase(end, r.m_face, r.m_edges.back(), next, maps)) {
                    ReportTrace(areas, first, last, maps, trace);
                    return false;
                }
                run = next;
            }
            line.RemoveDuplicatePoints();
            // Fewer than three distinct points enclose nothing. The line is emptied but stays in
            // the list.
            if (line.GetSize() < 3)
                line.RemoveAll();
            // A ring that passes one point twice is reported but kept. Setting i to the size ends
            // the outer loop as well, so only the first such pair is logged.
            for (size_t i = 0; i < trace.size(); ++i) {
                for (size_t j = i + 1; j < trace.size(); ++j) {
                    if (trace[i].m_point == trace[j].m_point) {
                        log->Log(kLogWarning,
                                 "%s WARNING: Polygon line closes before reaching the start node: [%d] x [%d].",
                                 "MapPolygonFactoryFD::CreatePolygonLines:", static_cast<int>(i), static_cast<int>(j));
                        i = trace.size();
                        break;
                    }
                }
            }
        }
    }
    return true;
}

// Rings of negative orientation are outer rings, the others are holes to be given to them. Outer
// rings are handled from the smallest bounding rectangle upwards, so that a hole goes to the
// innermost ring around it: a hole in an island within a lake belongs to the island, not to the
// land around the lake. New polygons are appended to out, which takes them over, and the result is
// their number.
uint32_t MapPolygonFactoryFD::CreatePolygonsFromLines(const VyArray<MapMercatorPolyLine>& lines,
                                                      VyArray<MapPolygon*>& out, bool* refused)
{
    struct Candidate {
        int m_line;
        int m_orientation;
        MercatorRectangle m_rect;
        uint64_t m_area;
    };
    std::vector<Candidate> sorted;
    for (int l = 0; l < lines.GetSize(); ++l) {
        const int o = lines[l].GetOrientation();
        if (o == 0)
            continue;
        Candidate c{l, o, {}, 0};
        lines[l].GetBoundingRect(c.m_rect);
        // Widened to 64 bits before subtracting, as the width may exceed 32 bits. The + 1 keeps
        // flat rectangles from having area 0: 0 to 9 by 0 to 4 gives 10 * 5 = 50.
        c.m_area = uint64_t(int64_t(c.m_rect.m_right) - c.m_rect.m_left + 1) *
                   uint64_t(int64_t(c.m_rect.m_top) - c.m_rect.m_bottom + 1);
        sorted.push_back(c);
    }
    // Stable, so rings with rectangles of equal area keep the order of the lines.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Candidate& a, const Candidate& b) { return a.m_area < b.m_area; });
    // The candidates by left edge, to find the rings inside a rectangle without a walk over all.
    std::vector<uint32_t> byLeft(sorted.size());
    for (uint32_t i = 0; i < byLeft.size(); ++i)
        byLeft[i] = i;
    std::stable_sort(byLeft.begin(), byLeft.end(),
                     [&sorted](uint32_t a, uint32_t b) { return sorted[a].m_rect.m_left < sorted[b].m_rect.m_left; });
    std::vector<uint8_t> consumed(sorted.size(), 0);
    uint32_t made = 0;
    std::vector<uint32_t> inside;
    for (uint32_t o = 0; o < sorted.size(); ++o) {
        if (sorted[o].m_orientation >= 0 || consumed[o])
            continue;
        // Marked before the search, or the ring would be found within its own rectangle.
        consumed[o] = 1;
        const Candidate& outer = sorted[o];
        const MapMercatorPolyLine& ring = lines[outer.m_line];
        VyArray<MapMercatorPolyLine*> rings;
        rings.Add(const_cast<MapMercatorPolyLine*>(&ring));
        inside.clear();
        // A ring that begins left of the outer rectangle or right of it cannot lie inside, so only
        // the stretch of byLeft between the two edges is walked.
        auto from = std::lower_bound(byLeft.begin(), byLeft.end(), outer.m_rect.m_left,
                                     [&sorted](uint32_t c, int32_t left) { return sorted[c].m_rect.m_left < left; });
        for (auto it = from; it != byLeft.end() && sorted[*it].m_rect.m_left <= outer.m_rect.m_right; ++it) {
            const MercatorRectangle& r = sorted[*it].m_rect;
            if (!consumed[*it] && r.m_right <= outer.m_rect.m_right && r.m_bottom >= outer.m_rect.m_bottom &&
                r.m_top <= outer.m_rect.m_top)
                inside.push_back(*it);
        }
        std::sort(inside.begin(), inside.end()); // in the order of the sorted lines
        for (uint32_t c : inside) {
            const MapMercatorPolyLine& candidate = lines[sorted[c].m_line];
            // A hole may touch the outer ring in some of its points, so points are asked until one
            // lies off the ring. That one decides for the whole hole, which presumes that rings do
            // not cross.
            int verdict = MapMercatorPolyLine::kBoundary;
            for (int k = 0; k < candidate.GetSize() && verdict == MapMercatorPolyLine::kBoundary; ++k)
                verdict = ring.ContainsPoint(candidate[k].GetX(), candidate[k].GetY(), 0);
            // A candidate found to be outside is not consumed and stays available for a larger
            // outer ring.
            if (verdict == MapMercatorPolyLine::kInside) {
                rings.Add(const_cast<MapMercatorPolyLine*>(&candidate));
                consumed[c] = 1;
            } else if (verdict == MapMercatorPolyLine::kBoundary) {
                XLogger::Instance()->Log(kLogWarning,
                                         "Warning: MapPolygonFactoryFD: a ring of %d points lies on the outer ring of "
                                         "%d points and is dropped.",
                                         candidate.GetSize(), ring.GetSize());
                consumed[c] = 1;
            }
        }
        std::unique_ptr<MapPolygon> polygon = std::make_unique<MapPolygon>();
        // A refused polygon is freed when the loop goes on. The flag tells the caller that the
        // result has a gap, upon which BuildPolygons gives up the whole group.
        if (!polygon->SetRings(rings)) {
            if (refused != nullptr)
                *refused = true;
            continue;
        }
        out.Add(polygon.release());
        ++made;
    }
    return made;
}

// Serves diagnosis only, after a ring could not be closed, and leaves the maps as they are. It
// logs the areas and the runs followed so far, and exports the edges of the group as a drawing
// under one fixed relative file name.
void MapPolygonFactoryFD::ReportTrace(const AreaFeatureList& areas, uint32_t first, uint32_t last,
                                      const MergingMaps& maps, const std::vector<DbgLineTraceNode>& trace)
{
    XLogger* log = XLogger::Instance();
    log->Log(kLogTrace, "Involved area features (indices %d -> %d):", static_cast<int>(first), static_cast<int>(last));
    std::unique_ptr<AreaFeatureProxyFD> proxy = MapFeatureProxies::CreateAreaProxy(m_featureProxyFactory);
    for (uint32_t a = first; a <= last && a < static_cast<uint32_t>(areas.GetSize()); ++a) {
        DbAreaFeature area;
        if (!load(areas[static_cast<int>(a)], area))
            continue;
        uint32_t section = 0, dataSet = 0;
        DecodeSection(area.m_combinedAreaFeatureId, section, dataSet);
        log->Log(kLogTrace, "  [%d]: id %u, section %u, data set %u", static_cast<int>(a),
                 LowId(area.m_combinedAreaFeatureId), section, dataSet);
        std::string name = "NONE";
        // The report goes on without a proxy or a record and then shows NONE, as it does for an
        // area without official names; NO NAME stands for a name whose text is empty.
        if (proxy != nullptr && proxy->SelectAt(areas[static_cast<int>(a)]) != nullptr) {
            VyArrayExtL<GDFName>& names = proxy->GetOfficialNames();
            name = names.GetSize() == 0 ? "NONE" : names[0].GetText();
            if (name.empty())
                name = "NO NAME";
        }
        log->Log(kLogTrace, "  %s: type %u, name %s", "area", static_cast<uint32_t>(area.m_featureClassCode),
                 name.c_str());
    }
    log->Log(kLogTrace, "List of jump points:");
    for (size_t s = 0; s < trace.size(); ++s) {
        const NodeUseCase& r = maps.m_runs[trace[s].m_run];
        const Face& f = maps.m_faces[r.m_face];
        log->Log(kLogTrace, "[%3d]: node at (%d,%d), face %u (oid %u):", static_cast<int>(s), trace[s].m_point.GetX(),
                 trace[s].m_point.GetY(), LowId(f.m_combinedId), f.m_oid);
        for (uint32_t index : r.m_edges)
            log->Log(kLogTrace, "     : -> edge [%d], id %u (oid %u)", static_cast<int>(index),
                     static_cast<uint32_t>(f.m_edges[index].m_edgeId), f.m_edges[index].m_edge.getOid());
    }
    EpsExporter eps;
    for (const dbArray<DbXYZ>* each : maps.m_points) {
        const dbArray<DbXYZ>& points = *each;
        // Such an edge has no line to draw; it is also the kind that ExtractEdgeGeometry rejects.
        if (points.size() < 2)
            continue;
        MapMercatorPolyLine line;
        for (const DbXYZ& p : points)
            line.Add(MapMercatorPoint(p.m_x, p.m_y));
        eps.AddLine()->SetGeometry(line);
    }
    const std::string name = "polygonAssertion.eps";
    if (eps.Export(name))
        log->Log(kLogTrace, "Written EPS file \"%s\".", name.c_str());
}

// All or nothing for the areas first to last, both included: out receives polygons only if the
// whole group succeeded. Zone and source id come from the first area, which stands for the group.
// A group whose lines yield no polygon, without any being refused, still counts as a success. A
// missing first record ends in an assertion failure and is not counted as a failed group.
bool MapPolygonFactoryFD::BuildPolygons(const AreaFeatureList& areas, uint32_t first, uint32_t last, uint16_t category,
                                        VyArray<MapPolygon*>& out)
{
    DbAreaFeature read;
    const DbAreaFeature* record = AreaRecord(areas, first, read);
    if (record == nullptr) {
        AssertionFailed("MapPolygonFactoryFD", 480);
        return false;
    }
    const DbAreaFeature& head = *record;
    MergingMaps maps;
    VyArray<MapMercatorPolyLine> lines;
    bool refused = false;
    // Held back from out until it is clear that none was refused; on failure they have to be
    // deleted here, as nothing else knows them.
    VyArray<MapPolygon*> made;
    const bool ok = CreateMergingMaps(areas, first, last, maps) && CreatePolygonLines(areas, first, last, maps, lines);
    if (ok && lines.GetSize() > 0)
        CreatePolygonsFromLines(lines, made, &refused);
    if (!ok || refused) {
        for (int i = 0; i < made.GetSize(); ++i)
            delete made[i];
        CountFailedGroup();
        XLogger::Instance()->Log(kLogWarning,
                                 "Warning: The polygons of the area features %u -> %u (first id %u) cannot be built "
                                 "and are left out.",
                                 first, last, LowId(head.m_combinedAreaFeatureId));
        return false;
    }
    for (int i = 0; i < made.GetSize(); ++i) {
        MapPolygon* p = made[i];
        p->m_category = category;
        p->m_attributes[0] = static_cast<uint32_t>(head.m_exportZone);
        p->m_sourceId = static_cast<uint64_t>(head.m_combinedAreaFeatureId);
        out.Add(p);
    }
    return true;
}

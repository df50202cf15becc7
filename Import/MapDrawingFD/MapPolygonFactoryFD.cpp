#include "Import/MapDrawingFD/MapPolygonFactoryFD.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <memory>

#include "DatabaseInterface/DatabaseGDF/DbDatasetSectionID.h"
#include "DatabaseInterface/DatabaseGDF/DbEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbFace.h"
#include "DatabaseInterface/DatabaseGDF/DbNewNode.h"
#include "DatabaseInterface/DatabaseGDF/DbXYZCoord.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/QVFHelper/EpsExport/EpsExporter.h"
#include "VyCommon/XLogger.h"

namespace {

constexpr uint32_t kLogTrace = 0x10000008;
constexpr uint32_t kLogWarning = 0x10000080;
constexpr size_t kMaxBuckets = 100000;
constexpr int kMaxTurnSteps = 100;

// The data set and section of a combined identifier (its upper word), as the GDF database
// numbers them.
void DecodeSection(int64_t combined, uint32_t& section, uint32_t& dataSet)
{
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

bool MapPolygonFactoryFD::ReadFace(oid_t id, CachedFace& face)
{
    if (const uint32_t* at = m_faceCache.find(id)) {
        face = m_cachedFaces[*at];
        return true;
    }
    DbFace record;
    if (!load(dbReference<DbFace>(id), record))
        return false;
    face.m_combinedId = record.m_combinedFaceId;
    face.m_edges.assign(record.m_edgeList.begin(), record.m_edgeList.end());
    if (m_cachedPointCount < kCachedPoints) {
        m_faceCache.emplace(id, static_cast<uint32_t>(m_cachedFaces.size()));
        m_cachedFaces.push_back(face);
        m_cachedPointCount += face.m_edges.size();
    }
    return true;
}

void MapPolygonFactoryFD::ReadAreaFaces(oid_t id, std::vector<oid_t>& faces)
{
    if (const uint32_t* at = m_areaCache.find(id)) {
        faces.insert(faces.end(), m_areaFaces[*at].begin(), m_areaFaces[*at].end());
        return;
    }
    DbAreaFeature area;
    if (!load(dbReference<DbAreaFeature>(id), area))
        return;
    std::vector<oid_t> own;
    for (const dbReference<DbFace>& f : area.m_faceList)
        own.push_back(f.getOid());
    faces.insert(faces.end(), own.begin(), own.end());
    if (m_cachedPointCount < kCachedPoints) {
        m_areaCache.emplace(id, static_cast<uint32_t>(m_areaFaces.size()));
        m_cachedPointCount += own.size();
        m_areaFaces.push_back(std::move(own));
    }
}

void MapPolygonFactoryFD::AppendNode(const dbReference<DbNewNode>& ref, dbArray<DbXYZ>& points)
{
    if (const NodePoint* at = m_nodeCache.find(ref.getOid())) {
        if (at->m_present)
            points.push_back(at->m_point);
        return;
    }
    DbNewNode node;
    DbXYZCoord xyz;
    if (load(ref, node) && load(node.m_xyz, xyz)) {
        points.insert(points.end(), xyz.m_coordList.begin(), xyz.m_coordList.end());
        if (xyz.m_coordList.size() != 1)
            return; // not kept: a node of one point is the rule
        if (m_cachedPointCount < kCachedPoints) {
            m_nodeCache.emplace(ref.getOid(), NodePoint{xyz.m_coordList[0], true});
            ++m_cachedPointCount;
        }
    }
}

const dbArray<DbXYZ>* MapPolygonFactoryFD::ReadEdgePoints(oid_t id, MergingMaps& maps)
{
    if (const uint32_t* at = m_edgeCache.find(id))
        return &m_edgePoints[*at];
    // From-node, shape points, to-node, as DbEdge::AppendCoordinates reads them; a node met
    // before is not read again.
    dbArray<DbXYZ> points;
    DbEdge edge;
    if (load(dbReference<DbEdge>(id), edge)) {
        AppendNode(edge.m_fromNode, points);
        DbXYZCoord shape;
        if (edge.m_geometryPresent && load(edge.m_geometry, shape))
            points.insert(points.end(), shape.m_coordList.begin(), shape.m_coordList.end());
        AppendNode(edge.m_toNode, points);
    }
    if (m_cachedPointCount < kCachedPoints) {
        m_edgeCache.emplace(id, static_cast<uint32_t>(m_edgePoints.size()));
        m_cachedPointCount += points.size();
        m_edgePoints.push_back(std::move(points));
        return &m_edgePoints.back();
    }
    maps.m_ownPoints.push_back(std::move(points));
    return &maps.m_ownPoints.back();
}

bool MapPolygonFactoryFD::CanMerge(AreaFeatureProxyFD& a, AreaFeatureProxyFD& b)
{
    const DbAreaFeature* x = a.m_cursor.get();
    const DbAreaFeature* y = b.m_cursor.get();
    if (x == nullptr || y == nullptr) {
        AssertionFailed("MapPolygonFactoryFD", 70);
        return false;
    }
    return x->m_exportZone == y->m_exportZone && x->m_featureClassCode == y->m_featureClassCode;
}

MapMercatorPoint MapPolygonFactoryFD::StartOf(const MergingMaps& maps, uint32_t face, uint32_t index) const
{
    const Face& f = maps.m_faces[face];
    const dbArray<DbXYZ>& p = *maps.m_points[f.m_useCase[index]];
    if (p.empty())
        return MapMercatorPoint();
    const DbXYZ& q = f.m_edges[index].m_orient == 0 ? p.front() : p.back();
    return MapMercatorPoint(q.m_x, q.m_y);
}

MapMercatorPoint MapPolygonFactoryFD::EndOf(const MergingMaps& maps, uint32_t face, uint32_t index) const
{
    const Face& f = maps.m_faces[face];
    const dbArray<DbXYZ>& p = *maps.m_points[f.m_useCase[index]];
    if (p.empty())
        return MapMercatorPoint();
    const DbXYZ& q = f.m_edges[index].m_orient == 0 ? p.back() : p.front();
    return MapMercatorPoint(q.m_x, q.m_y);
}

bool MapPolygonFactoryFD::CreateMergingMaps(const AreaFeatureList& areas, uint32_t first, uint32_t last,
                                            MergingMaps& maps)
{
    XLogger* log = XLogger::Instance();
    // 1. The distinct faces of the group, ascending.
    std::vector<oid_t> faceIds;
    for (uint32_t a = first; a <= last && a < static_cast<uint32_t>(areas.GetSize()); ++a)
        ReadAreaFaces(areas[static_cast<int>(a)].getOid(), faceIds);
    if (faceIds.empty())
        return true;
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
            if (made) {
                maps.m_useCases.emplace_back();
                maps.m_edgeOids.push_back(edgeId);
                maps.m_points.push_back(ReadEdgePoints(edgeId, maps));
            }
            f.m_useCase[i] = use;
            EdgeUseCase& u = maps.m_useCases[use];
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
        if (maps.m_useCases[u].Count() != 1 || p.empty())
            continue;
        int64_t a[2] = {p.front().m_x, p.front().m_y}, b[2] = {p.back().m_x, p.back().m_y};
        if (b[0] < a[0] || (b[0] == a[0] && b[1] < a[1]))
            std::swap(a, b);
        keys.push_back(EndKey{{a[0], a[1]}, {b[0], b[1]}, u});
    }
    std::sort(keys.begin(), keys.end());
    for (size_t a = 0; a < keys.size();) {
        size_t b = a;
        while (b < keys.size() && keys[b].SameEnds(keys[a]))
            ++b;
        for (size_t i = a; i < b; ++i) {
            EdgeUseCase& x = maps.m_useCases[keys[i].m_use];
            for (size_t j = i + 1; j < b && x.Count() == 1; ++j) {
                EdgeUseCase& y = maps.m_useCases[keys[j].m_use];
                if (y.Count() != 1 || !SamePoints(*maps.m_points[keys[i].m_use], *maps.m_points[keys[j].m_use]))
                    continue;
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
            const MapMercatorPoint loopStart = StartOf(maps, slot, loopFirst);
            uint32_t loopLast = loopFirst;
            while (loopLast + 1 < m && !(EndOf(maps, slot, loopLast) == loopStart))
                ++loopLast;
            int64_t currentRun = -1, firstRun = -1;
            for (uint32_t i = loopFirst; i <= loopLast; ++i) {
                f.m_next[i] = i == loopLast ? loopFirst : i + 1;
                EdgeUseCase& u = maps.m_useCases[f.m_useCase[i]];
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
                head.m_edges.clear();
                head.m_removed = true;
                auto at = maps.m_nodeMap.find(NodeKey(loopStart));
                if (at != maps.m_nodeMap.end()) {
                    std::vector<uint32_t>& list = at->second;
                    list.erase(std::remove(list.begin(), list.end(), static_cast<uint32_t>(firstRun)), list.end());
                    if (list.empty())
                        maps.m_nodeMap.erase(at);
                }
            }
            loopFirst = loopLast + 1;
        }
    }

    // The sizing factors grow with what this group needed.
    m_edgeFactor = std::max(m_edgeFactor, static_cast<double>(maps.m_useCases.size()) / faces);
    m_nodeFactor = std::max(m_nodeFactor, static_cast<double>(maps.m_nodeMap.size()) / std::sqrt(faces));
    return true;
}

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
        i = maps.m_faces[f].m_next[i];
        const EdgeUseCase& u = maps.m_useCases[maps.m_faces[f].m_useCase[i]];
        if (f == face && i == index)
            break; // back at the arriving edge
        if (u.Count() == 2) {
            const int other = (u.m_face[0] == f && u.m_index[0] == i) ? 1 : 0;
            f = u.m_face[other];
            i = u.m_index[other];
            continue;
        }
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
    log->Log(kLogTrace, "%s Caught in an infinite loop and using \"emergency exit\".", name);
    return false;
}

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
            MapMercatorPolyLine& line = lines[lines.GetSize() - 1];
            trace.clear();
            uint32_t run = start;
            for (size_t steps = 0;; ++steps) {
                NodeUseCase& r = maps.m_runs[run];
                MapMercatorPoint end;
                trace.push_back(DbgLineTraceNode{StartOf(maps, r.m_face, r.m_edges[0]), run});
                for (uint32_t index : r.m_edges) {
                    if (!ExtractEdgeGeometry(r.m_face, index, line, end, true, true, false, maps))
                        return false;
                }
                r.m_flags |= NodeUseCase::kUsed;
                if (end == line[0])
                    break; // the ring is closed
                uint32_t next = 0;
                if (steps > maps.m_runs.size() ||
                    !GetConnectionNodeUseCase(end, r.m_face, r.m_edges.back(), next, maps)) {
                    ReportTrace(areas, first, last, maps, trace);
                    return false;
                }
                run = next;
            }
            line.RemoveDuplicatePoints();
            if (line.GetSize() < 3)
                line.RemoveAll();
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
        c.m_area = uint64_t(int64_t(c.m_rect.m_right) - c.m_rect.m_left + 1) *
                   uint64_t(int64_t(c.m_rect.m_top) - c.m_rect.m_bottom + 1);
        sorted.push_back(c);
    }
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
        consumed[o] = 1;
        const Candidate& outer = sorted[o];
        const MapMercatorPolyLine& ring = lines[outer.m_line];
        VyArray<MapMercatorPolyLine*> rings;
        rings.Add(const_cast<MapMercatorPolyLine*>(&ring));
        inside.clear();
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
            int verdict = MapMercatorPolyLine::kBoundary;
            for (int k = 0; k < candidate.GetSize() && verdict == MapMercatorPolyLine::kBoundary; ++k)
                verdict = ring.ContainsPoint(candidate[k].GetX(), candidate[k].GetY(), 0);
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

bool MapPolygonFactoryFD::BuildPolygons(const AreaFeatureList& areas, uint32_t first, uint32_t last, uint16_t category,
                                        VyArray<MapPolygon*>& out)
{
    DbAreaFeature head;
    if (first >= static_cast<uint32_t>(areas.GetSize()) || !load(areas[static_cast<int>(first)], head)) {
        AssertionFailed("MapPolygonFactoryFD", 480);
        return false;
    }
    MergingMaps maps;
    VyArray<MapMercatorPolyLine> lines;
    bool refused = false;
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

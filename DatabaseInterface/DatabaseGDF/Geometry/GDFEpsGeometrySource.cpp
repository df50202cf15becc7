/*
 * Answers geometry questions for the EPS drawing by loading one record per call and copying what
 * is needed into the caller's list. The three methods share one path: clear the output, narrow the
 * 64-bit identifier with ToOid, load the record, then fill the list. A caller drills down from an
 * area feature to its faces, from a face to its edges and from an edge to its points, feeding each
 * returned identifier into the next call. No state is kept between calls.
 */
#include "DatabaseInterface/DatabaseGDF/Geometry/GDFEpsGeometrySource.h"

#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbFace.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

namespace {
// Object identifiers of the database are 32-bit; anything larger names no record.
bool ToOid(uint64_t id, oid_t& oid)
{
    // Zero is refused as well, so a null reference never reaches load().
    if (id == 0 || id > UINT32_MAX)
        return false;
    oid = static_cast<oid_t>(id);
    return true;
}
} // namespace

bool GDFEpsGeometrySource::GetEdgePoints(uint64_t edgeId, MapMercatorPolyLine& points)
{
    // Clearing first means that a false return leaves an empty list, not the points of an earlier
    // edge.
    points.RemoveAll();
    oid_t oid = 0;
    DbEdge edge;
    if (!ToOid(edgeId, oid) || !load(dbReference<DbEdge>(oid), edge))
        return false;
    dbArray<DbXYZ> coordinates;
    edge.AppendCoordinates(coordinates, false);
    // Only x and y are passed on; the z of each coordinate is dropped.
    for (const DbXYZ& c : coordinates)
        points.Add(MapMercatorPoint(c.m_x, c.m_y));
    return true;
}

bool GDFEpsGeometrySource::GetFaceEdges(uint64_t faceId, VyArray<EpsFaceEdge>& edges)
{
    edges.RemoveAll();
    oid_t oid = 0;
    DbFace face;
    if (!ToOid(faceId, oid) || !load(dbReference<DbFace>(oid), face))
        return false;
    // List order is kept, since the edges in sequence describe the outline.
    for (const DbFaceEdge& fe : face.m_edgeList) {
        EpsFaceEdge e;
        e.m_edgeId = fe.m_edge.getOid();
        e.m_reversed = fe.m_orient != 0;
        edges.Add(e);
    }
    return true;
}

bool GDFEpsGeometrySource::GetAreaFeatureFaces(uint64_t areaFeatureId, VyArray<uint64_t>& faces)
{
    faces.RemoveAll();
    oid_t oid = 0;
    DbAreaFeature area;
    if (!ToOid(areaFeatureId, oid) || !load(dbReference<DbAreaFeature>(oid), area))
        return false;
    // Only identifiers are handed out; the faces themselves are not loaded here.
    for (const dbReference<DbFace>& f : area.m_faceList)
        faces.Add(f.getOid());
    return true;
}

#pragma once
// The GDF geometry the EPS debug drawing reads (EpsLine, EpsFace and EpsAreaFeature setters),
// taken from the open GDF source database by object identifier.
//
// Edge points are the from-node point, the shape points and the to-node point
// (DbEdge::AppendCoordinates). A face edge whose orientation code is not 0 runs against the
// edge's own direction.
//
//     GDFEpsGeometrySource gdf;
//     exporter.AddAreaFeature()->SetGeometry(gdf, areaRef.getOid());

#include "VyCommon/QVFHelper/EpsExport/EpsElements.h"

class GDFEpsGeometrySource : public EpsGeometrySource {
public:
    bool GetEdgePoints(uint64_t edgeId, MapMercatorPolyLine& points) override;
    bool GetFaceEdges(uint64_t faceId, VyArray<EpsFaceEdge>& edges) override;
    bool GetAreaFeatureFaces(uint64_t areaFeatureId, VyArray<uint64_t>& faces) override;
};

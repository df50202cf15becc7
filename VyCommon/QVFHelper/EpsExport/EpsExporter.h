#pragma once
// Sizes and writes one EPS debug picture of the elements on its canvas, and builds the standard
// picture of the map clusterer (AddShapes).
//
// Size: with the canvas extent w by h (Mercator units; an extent of 0 counts as 1, so a single
// point or a straight vertical line still gets a picture), margin m and the maximum width and
// height: H = 2m + (Wmax - 2m) * h / w, W = Wmax; when H > Hmax: H = Hmax, W = (Hmax - 2m) * w / h
// + 2m. Scale s = (W - 2m) / w. A relative file name is taken inside the diagnostics folder.
//
//     EpsExporter e;
//     e.AddLine()->SetGeometry(polyLine);
//     e.Export("polygon17.eps");

#include <cstdint>
#include <string>

#include "VyCommon/MapShapes/MapShapes.h"
#include "VyCommon/QVFHelper/EpsExport/EpsElements.h"

class EpsExporter {
public:
    EpsExporter();
    virtual ~EpsExporter();
    EpsExporter(const EpsExporter&) = delete;
    EpsExporter& operator=(const EpsExporter&) = delete;

    EpsPoint* AddPoint() { return m_canvas.AddPoint(); }
    EpsLine* AddLine() { return m_canvas.AddLine(); }
    EpsFace* AddFace() { return m_canvas.AddFace(); }
    EpsAreaFeature* AddAreaFeature() { return m_canvas.AddAreaFeature(); }
    EpsCanvas& GetCanvas() { return m_canvas; }

    // The clusterer's picture: the rectangle, the polygon lines (flagged ones in yellow), the
    // polygon, the last ring of the flagged point list (entries with m_x, m_y, m_isEndPoint) in
    // red and the point. False when one of the elements cannot be built.
    template <class FlaggedPoint>
    bool AddShapes(const MercatorRectangle& rect, const VyArray<MapPolygonLine>& lines, const MapPolygon& polygon,
                   const MapMercatorPoint& point, const FlaggedPoint* flagged, int flaggedCount,
                   const VyArray<uint8_t>* flags)
    {
        if (!AddShapesBefore(rect, lines, polygon, flags))
            return false;
        EpsLine* ring = AddLine();
        ring->SetColor(1.0f, 0.0f, 0.0f);
        ring->SetLineWidth(0.04f);
        ring->SetArrowLength(-1.0);
        if (!ring->SetGeometry(flagged, flaggedCount, -1))
            return false;
        return AddShapesAfter(point);
    }

    // Writes the picture; false (and a log line) when the canvas is empty or the file cannot
    // be created.
    bool Export(const std::string& fileName);

    // The page size and scale Export uses for a canvas extent (for the picture's users).
    void ComputePage(double w, double h, float& width, float& height, float& scale) const;

    float m_margin = 5.0f;
    float m_maxWidth = 150.0f;
    float m_maxHeight = 150.0f;

private:
    bool AddShapesBefore(const MercatorRectangle& rect, const VyArray<MapPolygonLine>& lines, const MapPolygon& polygon,
                         const VyArray<uint8_t>* flags);
    bool AddShapesAfter(const MapMercatorPoint& point);

    EpsCanvas m_canvas;
};

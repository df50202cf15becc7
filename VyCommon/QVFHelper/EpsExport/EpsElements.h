#pragma once
// Drawing elements of the EPS debug pictures: points, lines, faces (filled rings with holes),
// area features (faces of one GDF area feature) and the canvas that holds them. Elements hold
// Mercator geometry and drawing attributes; Draw maps (x, y) to ((x - ox) * s, (y - oy) * s).
//
// GDF geometry is read through an EpsGeometrySource, so the common library needs no database:
// the database layer supplies a source over the GDF database.

#include <cstdint>

#include "VyCommon/MapMercatorPolyLine.h"
#include "VyCommon/MapShapes/MapShapes.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/QVFHelper/EpsExport/EpsWriter.h"
#include "VyCommon/VyContainer/VyArray.h"

// One edge of a GDF face, in the face's order.
struct EpsFaceEdge {
    uint64_t m_edgeId = 0;
    bool m_reversed = false;
};

// GDF geometry by object identifier.
class EpsGeometrySource {
public:
    virtual ~EpsGeometrySource();
    // The coordinates of an edge: from-node point, shape points, to-node point.
    virtual bool GetEdgePoints(uint64_t edgeId, MapMercatorPolyLine& points) = 0;
    // The edges of a face with their orientation.
    virtual bool GetFaceEdges(uint64_t faceId, VyArray<EpsFaceEdge>& edges) = 0;
    // The faces of an area feature.
    virtual bool GetAreaFeatureFaces(uint64_t areaFeatureId, VyArray<uint64_t>& faces) = 0;
};

class EpsElement {
public:
    EpsElement();
    EpsElement(const EpsElement&) = default;
    EpsElement& operator=(const EpsElement&) = default;
    virtual ~EpsElement();

    virtual void Draw(EpsWriter& writer, double ox, double oy, double scale) const = 0;
    virtual bool GetBoundingRect(MercatorRectangle& rect) const = 0;
    virtual void SetColor(float r, float g, float b);
    virtual void SetGray(float level);
    virtual void SetFillColor(float r, float g, float b);
    virtual void SetLineWidth(float width);
    virtual void SetDash(int dashType, float length);
    virtual void SetDashPattern(const char* pattern, float phase);
    void SetLineJoin(int join);

    const EpsAttributes& GetAttributes() const { return m_attributes; }
    float GetLineWidth() const { return m_attributes.m_lineWidth; }

    uint8_t m_label = 0;

protected:
    EpsAttributes m_attributes;
};

class EpsPoint : public EpsElement, public MapMercatorPoint {
public:
    EpsPoint();
    EpsPoint(const MapMercatorPoint& p);
    void Draw(EpsWriter& writer, double ox, double oy, double scale) const override;
    bool GetBoundingRect(MercatorRectangle& rect) const override;

    float m_radius = -1.0f; // not drawn
};

class EpsLine : public EpsElement, public VyArray<EpsPoint> {
public:
    EpsLine();
    EpsLine(const EpsLine& other);
    EpsLine& operator=(const EpsLine& other);
    ~EpsLine() override;

    void SetColor(float r, float g, float b) override; // stroke and fill
    void SetGray(float level) override;
    void Draw(EpsWriter& writer, double ox, double oy, double scale) const override;
    bool GetBoundingRect(MercatorRectangle& rect) const override;

    // A negative length gives four times the current line width.
    void SetArrowLength(double length);
    double GetArrowLength() const { return m_arrowLength; }

    // Geometry setters replace the points; false (and a log line) for fewer than 2 points.
    bool SetGeometry(const MapMercatorPolyLine& points);
    // A polygon line; a closed one gets its first point again at the end.
    bool SetGeometry(const MapPolygonLine& line);
    // A GDF edge, optionally reversed.
    bool SetGeometry(EpsGeometrySource& source, uint64_t edgeId, bool reversed);
    // Ring number ring (after that many ring ends) of a flagged point list (entries with m_x,
    // m_y and m_isEndPoint), or the last ring for -1. When the ring's last point carries the
    // end flag, the ring's first point is appended once more.
    template <class FlaggedPoint> bool SetGeometry(const FlaggedPoint* points, int count, int ring)
    {
        int start = -1, end = -1;
        if (!FindRing(
                count, ring, [&](int i) { return points[i].m_isEndPoint != 0; }, start, end))
            return false;
        RemoveAll();
        for (int i = start; i <= end; ++i)
            Add(EpsPoint(MapMercatorPoint(points[i].m_x, points[i].m_y)));
        if (points[end].m_isEndPoint)
            Add(EpsPoint(MapMercatorPoint(points[start].m_x, points[start].m_y)));
        return true;
    }

private:
    template <class IsEnd> static bool FindRing(int count, int ring, IsEnd isEnd, int& start, int& end)
    {
        // Rings run up to and including a flagged point; trailing points form a last ring.
        int number = 0, first = 0;
        for (int i = 0; i < count; ++i) {
            if (!isEnd(i) && i != count - 1)
                continue;
            const bool last = i == count - 1;
            if (number == ring || (ring == -1 && last)) {
                start = first;
                end = i;
                return end - start + 1 >= 2;
            }
            ++number;
            first = i + 1;
        }
        return false;
    }
    bool TooFew(int count, uint32_t messageId);

    double m_arrowLength = 0.0;
};

class EpsFace : public EpsElement, public VyArray<EpsLine> {
public:
    EpsFace();
    EpsFace(const EpsFace& other);
    EpsFace& operator=(const EpsFace& other);
    ~EpsFace() override;

    void Draw(EpsWriter& writer, double ox, double oy, double scale) const override;
    bool GetBoundingRect(MercatorRectangle& rect) const override;

    // One ring (left, bottom), (left, top), (right, top), (right, bottom).
    bool SetGeometry(const MercatorRectangle& rect);
    // One ring per ring of the polygon.
    bool SetGeometry(const MapPolygon& polygon);
    // The rings of a GDF face, built from its edges in order.
    bool SetGeometry(EpsGeometrySource& source, uint64_t faceId);
};

class EpsAreaFeature : public EpsElement, public VyArray<EpsFace> {
public:
    EpsAreaFeature();
    EpsAreaFeature(const EpsAreaFeature& other);
    EpsAreaFeature& operator=(const EpsAreaFeature& other);
    ~EpsAreaFeature() override;

    void Draw(EpsWriter& writer, double ox, double oy, double scale) const override;
    bool GetBoundingRect(MercatorRectangle& rect) const override;
    bool SetGeometry(EpsGeometrySource& source, uint64_t areaFeatureId);
};

class EpsCanvas : public EpsElement {
public:
    EpsCanvas();
    ~EpsCanvas() override;
    EpsCanvas(const EpsCanvas&) = delete;
    EpsCanvas& operator=(const EpsCanvas&) = delete;

    void Draw(EpsWriter& writer, double ox, double oy, double scale) const override;
    bool GetBoundingRect(MercatorRectangle& rect) const override;

    // New default elements, owned by the canvas; the pointers stay valid while it lives.
    EpsPoint* AddPoint();
    EpsLine* AddLine();
    EpsFace* AddFace();
    EpsAreaFeature* AddAreaFeature();

    int GetPointCount() const { return m_points.GetSize(); }
    int GetLineCount() const { return m_lines.GetSize(); }
    int GetFaceCount() const { return m_faces.GetSize(); }
    int GetAreaFeatureCount() const { return m_areaFeatures.GetSize(); }

    uint32_t m_verticalGridLines = 0;
    uint32_t m_horizontalGridLines = 0;

private:
    VyArray<EpsPoint*> m_points;
    VyArray<EpsLine*> m_lines;
    VyArray<EpsFace*> m_faces;
    VyArray<EpsAreaFeature*> m_areaFeatures;
};

// Widens rect (valid when have is true) to cover other; the first rectangle is copied.
void EpsExtendRect(MercatorRectangle& rect, bool& have, const MercatorRectangle& other);

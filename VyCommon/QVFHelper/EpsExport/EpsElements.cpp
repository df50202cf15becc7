/*
 * Turns Mercator geometry into EPS paths. A SetGeometry call fills an element from plain shapes or
 * from a GDF source; Draw then shifts each coordinate by the origin, scales it to page units and
 * hands it to an EpsWriter with the element's attributes. An area feature draws its faces one by
 * one, a face strings its rings into one path, and the canvas measures all its elements before it
 * paints them over a frame and grid. Line widths, radii and arrow lengths are page units and do
 * not scale with the geometry.
 */
#include "VyCommon/QVFHelper/EpsExport/EpsElements.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kFaceSource = "EpsFace.cpp";

double MapX(const MapMercatorPoint& p, double ox, double scale)
{
    return (p.GetX() - ox) * scale;
}
double MapY(const MapMercatorPoint& p, double oy, double scale)
{
    return (p.GetY() - oy) * scale;
}

MercatorRectangle PointRect(const MapMercatorPoint& p)
{
    return MercatorRectangle(p.GetX(), p.GetY(), p.GetX(), p.GetY());
}
} // namespace

void EpsExtendRect(MercatorRectangle& rect, bool& have, const MercatorRectangle& other)
{
    // rect is not read while have is false, so callers may pass it in unset.
    if (!have) {
        rect = other;
        have = true;
        return;
    }
    rect.m_left = std::min(rect.m_left, other.m_left);
    rect.m_right = std::max(rect.m_right, other.m_right);
    rect.m_bottom = std::min(rect.m_bottom, other.m_bottom);
    rect.m_top = std::max(rect.m_top, other.m_top);
}

EpsGeometrySource::~EpsGeometrySource() = default;

// ---------------------------------------------------------------------------------------------
// EpsElement

EpsElement::EpsElement()
{
    SetLineWidth(0.1f);
}

EpsElement::~EpsElement() = default;

// Sets the stroke colour alone; EpsLine overrides this to set the fill too, and EpsFace derives
// its fill while drawing.
void EpsElement::SetColor(float r, float g, float b)
{
    m_attributes.m_hasStrokeColor = true;
    m_attributes.m_stroke[0] = r;
    m_attributes.m_stroke[1] = g;
    m_attributes.m_stroke[2] = b;
}

// Gray is a fallback: the writer uses it only where the stroke or fill colour it needs is not set.
void EpsElement::SetGray(float level)
{
    m_attributes.m_hasGray = true;
    m_attributes.m_gray = level;
}

void EpsElement::SetFillColor(float r, float g, float b)
{
    m_attributes.m_hasFillColor = true;
    m_attributes.m_fill[0] = r;
    m_attributes.m_fill[1] = g;
    m_attributes.m_fill[2] = b;
}

void EpsElement::SetLineWidth(float width)
{
    m_attributes.m_hasLineWidth = true;
    m_attributes.m_lineWidth = width;
}

// Shares m_dashMode with SetDashPattern, so the later call decides. The writer knows types 1 to 3;
// another type gives a solid line.
void EpsElement::SetDash(int dashType, float length)
{
    m_attributes.m_dashMode = 1;
    m_attributes.m_dashType = dashType;
    m_attributes.m_dashLength = length;
}

void EpsElement::SetDashPattern(const char* pattern, float phase)
{
    m_attributes.m_dashMode = 2;
    // The null test comes first because strnlen must not get a null pointer; the limit ends the
    // read even without a terminator.
    m_attributes.m_dashPattern = pattern ? std::string(pattern, strnlen(pattern, EpsWriter::kMaxDashPattern)) : "";
    m_attributes.m_dashPhase = phase;
}

void EpsElement::SetLineJoin(int join)
{
    m_attributes.m_hasLineJoin = true;
    m_attributes.m_lineJoin = join;
}

// ---------------------------------------------------------------------------------------------
// EpsPoint

EpsPoint::EpsPoint() = default;
EpsPoint::EpsPoint(const MapMercatorPoint& p) : MapMercatorPoint(p) {}

void EpsPoint::Draw(EpsWriter& writer, double ox, double oy, double scale) const
{
    const double x = MapX(*this, ox, scale), y = MapY(*this, oy, scale);
    // The radius is in page units, so the mark keeps its size at every scale.
    if (m_radius > 0.0f)
        writer.Circle(x, y, m_radius, EpsWriter::kStroke, m_attributes);
    if (m_label) {
        char text[32];
        snprintf(text, sizeof text, "(%d,%d)", GetX(), GetY());
        // A copy, because the alignment is for this label only and Draw is const. The writer
        // splits 13 into horizontal 1 and vertical 3: the text starts at the point, one font size
        // below it.
        EpsAttributes a = m_attributes;
        a.m_hasTextAlignment = true;
        a.m_textAlignment = 13;
        writer.Text(x, y, text, a);
    }
}

// A point counts towards the extent even when neither circle nor label is drawn, so it can widen
// the picture unseen.
bool EpsPoint::GetBoundingRect(MercatorRectangle& rect) const
{
    rect = PointRect(*this);
    return true;
}

// ---------------------------------------------------------------------------------------------
// EpsLine

EpsLine::EpsLine()
{
    SetLineWidth(0.1f);
    // Join 1 is the PostScript round join, which avoids long spikes at sharp corners.
    SetLineJoin(1);
}

EpsLine::EpsLine(const EpsLine& other) : EpsElement(other), VyArray<EpsPoint>(other), m_arrowLength(other.m_arrowLength)
{
}

EpsLine& EpsLine::operator=(const EpsLine& other)
{
    EpsElement::operator=(other);
    Copy(other);
    m_arrowLength = other.m_arrowLength;
    return *this;
}

EpsLine::~EpsLine() = default;

// Keeps stroke and fill equal because Draw strokes the shaft but fills the arrow head. A later
// SetFillColor recolours the head alone.
void EpsLine::SetColor(float r, float g, float b)
{
    EpsElement::SetColor(r, g, b);
    SetFillColor(r, g, b);
}

// Also writes the level into both colours, since the writer prefers a set colour to gray and an
// earlier SetColor would otherwise win.
void EpsLine::SetGray(float level)
{
    EpsElement::SetGray(level);
    SetColor(level, level, level);
}

void EpsLine::SetArrowLength(double length)
{
    // The default uses the width at the time of the call, so a later SetLineWidth does not change
    // it: width 0.1 gives 0.4. Length 0 means no arrow.
    m_arrowLength = length < 0.0 ? 4.0 * GetLineWidth() : length;
}

// The setters below call this before RemoveAll, so a rejected geometry leaves the old points in
// place.
bool EpsLine::TooFew(int count, uint32_t messageId)
{
    if (count >= 2)
        return false;
    XLogger::Instance()->Log(messageId, "%s obtained just %d points", "EpsLine::SetGeometry:", count);
    return true;
}

bool EpsLine::SetGeometry(const MapMercatorPolyLine& points)
{
    if (TooFew(points.GetSize(), XLOG_ERROR))
        return false;
    RemoveAll();
    for (int i = 0; i < points.GetSize(); ++i)
        Add(EpsPoint(points[i]));
    return true;
}

bool EpsLine::SetGeometry(const MapPolygonLine& line)
{
    if (!SetGeometry(line.m_points))
        return false;
    // Draw does not close a line's path, so the repeated point is what brings it back to the
    // start.
    if (line.m_closed)
        Add(EpsPoint(line.m_points[0]));
    return true;
}

bool EpsLine::SetGeometry(EpsGeometrySource& source, uint64_t edgeId, bool reversed)
{
    MapMercatorPolyLine points;
    // A failed read becomes zero points and so ends like a too short edge: one log entry and
    // false.
    if (!source.GetEdgePoints(edgeId, points))
        points.RemoveAll();
    if (TooFew(points.GetSize(), XLOG_DATABASE))
        return false;
    RemoveAll();
    const int n = points.GetSize();
    for (int i = 0; i < n; ++i)
        Add(EpsPoint(points[reversed ? n - 1 - i : i]));
    return true;
}

bool EpsLine::GetBoundingRect(MercatorRectangle& rect) const
{
    // Matches Draw, which paints nothing below two points, so such a line does not widen the
    // picture.
    if (GetSize() < 2)
        return false;
    bool have = false;
    for (int i = 0; i < GetSize(); ++i)
        EpsExtendRect(rect, have, PointRect(GetAt(i)));
    return true;
}

void EpsLine::Draw(EpsWriter& writer, double ox, double oy, double scale) const
{
    const int n = GetSize();
    if (n < 2)
        return;
    const EpsPoint* p = GetData();
    writer.StartPath(MapX(p[0], ox, scale), MapY(p[0], oy, scale));
    // The last point is left out here, because an arrow needs the shaft to stop short of it.
    for (int i = 1; i < n - 1; ++i) {
        if (p[i] == p[i - 1])
            continue;
        writer.LineTo(MapX(p[i], ox, scale), MapY(p[i], oy, scale));
    }
    // The start of the last segment: the last point before the end that differs from it.
    int a = n - 2;
    // Points equal to the end give the arrow no direction. When all points coincide, a becomes -1
    // and no arrow is drawn.
    while (a >= 0 && p[a] == p[n - 1])
        --a;
    const double bx = MapX(p[n - 1], ox, scale), by = MapY(p[n - 1], oy, scale);
    if (m_arrowLength > 0.0 && a >= 0) {
        const double ax = MapX(p[a], ox, scale), ay = MapY(p[a], oy, scale);
        const double d = std::hypot(bx - ax, by - ay);
        if (d > 0.0) {
            // The head is never longer than the last segment. From (0, 0) to (10, 0) with length
            // 0.4, the base lies at (9.6, 0) and the corners at (9.6, 0.2) and (9.6, -0.2).
            const double len = std::min(m_arrowLength, d);
            const double ux = (bx - ax) / d, uy = (by - ay) / d;
            const double px = bx - len * ux, py = by - len * uy;
            // The shaft stops at the base of the head, so that the width of the stroke does not
            // blunt the tip.
            writer.LineTo(px, py);
            writer.EndPath(EpsWriter::kStroke, m_attributes);
            const double nx = -uy, ny = ux;
            // StartPath refuses while a path is open, so the shaft had to be ended first. The fill
            // closes the triangle by itself.
            writer.StartPath(bx, by);
            writer.LineTo(px + len / 2.0 * nx, py + len / 2.0 * ny);
            writer.LineTo(px - len / 2.0 * nx, py - len / 2.0 * ny);
            writer.EndPath(EpsWriter::kFill, m_attributes);
            return;
        }
    }
    writer.LineTo(bx, by);
    writer.EndPath(EpsWriter::kStroke, m_attributes);
}

// ---------------------------------------------------------------------------------------------
// EpsFace

EpsFace::EpsFace()
{
    SetColor(0.9f, 0.9f, 1.0f);
    SetLineWidth(0.02f);
}

EpsFace::EpsFace(const EpsFace& other) : EpsElement(other), VyArray<EpsLine>(other) {}

EpsFace& EpsFace::operator=(const EpsFace& other)
{
    EpsElement::operator=(other);
    Copy(other);
    return *this;
}

EpsFace::~EpsFace() = default;

// The first corner is not repeated, because Draw closes the ring. A rectangle without width or
// height is accepted too.
bool EpsFace::SetGeometry(const MercatorRectangle& rect)
{
    RemoveAll();
    EpsLine ring;
    ring.Add(EpsPoint(MapMercatorPoint(rect.m_left, rect.m_bottom)));
    ring.Add(EpsPoint(MapMercatorPoint(rect.m_left, rect.m_top)));
    ring.Add(EpsPoint(MapMercatorPoint(rect.m_right, rect.m_top)));
    ring.Add(EpsPoint(MapMercatorPoint(rect.m_right, rect.m_bottom)));
    Add(ring);
    return true;
}

bool EpsFace::SetGeometry(const MapPolygon& polygon)
{
    RemoveAll();
    const uint32_t n = polygon.GetPointCount();
    if (n == 0)
        return false;
    if (!MapPolygon::IsRingEnd(polygon.m_points[static_cast<int>(n - 1)]))
        AssertionFailed(kFaceSource, 296);
    EpsLine ring;
    for (uint32_t i = 0; i < n; ++i) {
        ring.Add(EpsPoint(polygon.GetPoint(i)));
        // With end flags on points 3 and 7 of eight, the rings are points 0 to 3 and 4 to 7. The
        // last point ends a ring whatever its flag.
        if (MapPolygon::IsRingEnd(polygon.m_points[static_cast<int>(i)]) || i == n - 1) {
            Add(ring);
            ring.RemoveAll();
        }
    }
    return true;
}

// Chains edges into rings: a ring opens with an edge's first point and is complete when an edge
// ends on that point again. The source must deliver the edges in order, each starting where the
// one before ended. After a failure midway the rings completed so far stay in the face.
bool EpsFace::SetGeometry(EpsGeometrySource& source, uint64_t faceId)
{
    RemoveAll();
    VyArray<EpsFaceEdge> edges;
    if (!source.GetFaceEdges(faceId, edges) || edges.IsEmpty())
        return false;
    EpsLine ring;
    bool open = false;
    MapMercatorPoint first;
    for (int e = 0; e < edges.GetSize(); ++e) {
        MapMercatorPolyLine points;
        if (!source.GetEdgePoints(edges[e].m_edgeId, points) || points.GetSize() < 2) {
            AssertionFailed(kFaceSource, 236);
            return false;
        }
        const int n = points.GetSize();
        auto at = [&](int i) { return points[edges[e].m_reversed ? n - 1 - i : i]; };
        if (!open) {
            ring.RemoveAll();
            first = at(0);
            open = true;
        }
        // An edge leaves out its last point, since the next edge starts with it or closepath
        // returns to it: edges A-B-C and C-D-A give the ring A, B, C, D.
        for (int i = 0; i < n - 1; ++i)
            ring.Add(EpsPoint(at(i)));
        if (at(n - 1) == first) {
            Add(ring);
            open = false;
        }
    }
    if (open) {
        AssertionFailed(kFaceSource, 263);
        return false;
    }
    return true;
}

bool EpsFace::GetBoundingRect(MercatorRectangle& rect) const
{
    bool have = false;
    for (int r = 0; r < GetSize(); ++r) {
        const EpsLine& ring = GetAt(r);
        for (int i = 0; i < ring.GetSize(); ++i)
            EpsExtendRect(rect, have, PointRect(ring.GetAt(i)));
    }
    return have;
}

void EpsFace::Draw(EpsWriter& writer, double ox, double oy, double scale) const
{
    // All rings go into one path, because the even-odd rule can cut holes only within a single
    // fill. The first usable ring starts the path, the others add subpaths with MoveTo.
    bool started = false;
    for (int r = 0; r < GetSize(); ++r) {
        const EpsLine& ring = GetAt(r);
        if (ring.GetSize() < 2)
            continue;
        const double x0 = MapX(ring.GetAt(0), ox, scale), y0 = MapY(ring.GetAt(0), oy, scale);
        if (!started)
            started = writer.StartPath(x0, y0);
        else
            writer.MoveTo(x0, y0);
        for (int i = 1; i < ring.GetSize(); ++i)
            writer.LineTo(MapX(ring.GetAt(i), ox, scale), MapY(ring.GetAt(i), oy, scale));
        writer.ClosePath();
    }
    if (!started)
        return;
    // Outline in the face's colour at half intensity, the inside in its own colour; holes stay
    // empty by the even-odd rule.
    EpsAttributes a = m_attributes;
    // An explicit fill colour wins. The default colour (0.9, 0.9, 1.0) gives that fill and an
    // outline of (0.45, 0.45, 0.5).
    if (!a.m_hasFillColor && a.m_hasStrokeColor) {
        a.m_hasFillColor = true;
        for (int i = 0; i < 3; ++i)
            a.m_fill[i] = m_attributes.m_stroke[i];
    }
    for (int i = 0; i < 3; ++i)
        a.m_stroke[i] = m_attributes.m_stroke[i] * 0.5f;
    writer.EndPath(EpsWriter::kStrokeAndEvenOddFill, a);
}

// ---------------------------------------------------------------------------------------------
// EpsAreaFeature

EpsAreaFeature::EpsAreaFeature() = default;
EpsAreaFeature::EpsAreaFeature(const EpsAreaFeature& other) : EpsElement(other), VyArray<EpsFace>(other) {}

EpsAreaFeature& EpsAreaFeature::operator=(const EpsAreaFeature& other)
{
    EpsElement::operator=(other);
    Copy(other);
    return *this;
}

EpsAreaFeature::~EpsAreaFeature() = default;

// Stops at the first face that cannot be built and keeps those added before it. An empty face list
// gives an empty feature, not a failure.
bool EpsAreaFeature::SetGeometry(EpsGeometrySource& source, uint64_t areaFeatureId)
{
    RemoveAll();
    VyArray<uint64_t> faces;
    if (!source.GetAreaFeatureFaces(areaFeatureId, faces))
        return false;
    for (int i = 0; i < faces.GetSize(); ++i) {
        EpsFace face;
        if (!face.SetGeometry(source, faces[i]))
            return false;
        Add(face);
    }
    return true;
}

bool EpsAreaFeature::GetBoundingRect(MercatorRectangle& rect) const
{
    bool have = false;
    for (int i = 0; i < GetSize(); ++i) {
        MercatorRectangle r;
        if (GetAt(i).GetBoundingRect(r))
            EpsExtendRect(rect, have, r);
    }
    return have;
}

// Each face paints with its own attributes; those of the area feature are not passed on.
void EpsAreaFeature::Draw(EpsWriter& writer, double ox, double oy, double scale) const
{
    for (int i = 0; i < GetSize(); ++i)
        GetAt(i).Draw(writer, ox, oy, scale);
}

// ---------------------------------------------------------------------------------------------
// EpsCanvas

EpsCanvas::EpsCanvas()
{
    SetGray(0.5f);
}

EpsCanvas::~EpsCanvas()
{
    for (EpsPoint* p : m_points)
        delete p;
    for (EpsLine* l : m_lines)
        delete l;
    for (EpsFace* f : m_faces)
        delete f;
    for (EpsAreaFeature* a : m_areaFeatures)
        delete a;
}

EpsPoint* EpsCanvas::AddPoint()
{
    // Elements are allocated one by one and the array holds only addresses, so its growth does not
    // move them.
    EpsPoint* p = new EpsPoint();
    m_points.Add(p);
    return p;
}

EpsLine* EpsCanvas::AddLine()
{
    EpsLine* l = new EpsLine();
    m_lines.Add(l);
    return l;
}

EpsFace* EpsCanvas::AddFace()
{
    EpsFace* f = new EpsFace();
    m_faces.Add(f);
    return f;
}

EpsAreaFeature* EpsCanvas::AddAreaFeature()
{
    EpsAreaFeature* a = new EpsAreaFeature();
    m_areaFeatures.Add(a);
    return a;
}

bool EpsCanvas::GetBoundingRect(MercatorRectangle& rect) const
{
    bool have = false;
    // Scratch rectangle, read only after an element has reported an extent; elements without one
    // are skipped.
    MercatorRectangle r;
    for (const EpsAreaFeature* a : m_areaFeatures)
        if (a->GetBoundingRect(r))
            EpsExtendRect(rect, have, r);
    for (const EpsPoint* p : m_points)
        if (p->GetBoundingRect(r))
            EpsExtendRect(rect, have, r);
    for (const EpsLine* l : m_lines)
        if (l->GetBoundingRect(r))
            EpsExtendRect(rect, have, r);
    for (const EpsFace* f : m_faces)
        if (f->GetBoundingRect(r))
            EpsExtendRect(rect, have, r);
    return have;
}

void EpsCanvas::Draw(EpsWriter& writer, double ox, double oy, double scale) const
{
    MercatorRectangle box;
    if (!GetBoundingRect(box))
        return;
    const double left = (box.m_left - ox) * scale, right = (box.m_right - ox) * scale;
    const double bottom = (box.m_bottom - oy) * scale, top = (box.m_top - oy) * scale;
    writer.Rectangle(left, bottom, right, top, EpsWriter::kStroke, m_attributes);
    // Widened to double before subtracting, so a very large span does not overflow.
    const double w = static_cast<double>(box.m_right) - box.m_left;
    const double h = static_cast<double>(box.m_top) - box.m_bottom;
    // n lines cut the width into n + 1 equal parts: 3 lines over a width of 100 stand at 25, 50
    // and 75.
    for (uint32_t i = 1; i <= m_verticalGridLines; ++i) {
        const double x = (box.m_left + i * w / (m_verticalGridLines + 1.0) - ox) * scale;
        writer.Line(x, bottom, x, top, m_attributes);
    }
    for (uint32_t i = 1; i <= m_horizontalGridLines; ++i) {
        const double y = (box.m_bottom + i * h / (m_horizontalGridLines + 1.0) - oy) * scale;
        writer.Line(left, y, right, y, m_attributes);
    }
    // Later paint covers earlier paint, so areas and faces come before lines, and points end up on
    // top. Frame and grid lie below them all.
    for (const EpsAreaFeature* a : m_areaFeatures)
        a->Draw(writer, ox, oy, scale);
    for (const EpsFace* f : m_faces)
        f->Draw(writer, ox, oy, scale);
    for (const EpsLine* l : m_lines)
        l->Draw(writer, ox, oy, scale);
    for (const EpsPoint* p : m_points)
        p->Draw(writer, ox, oy, scale);
}

/*
 * Puts the clusterer's shapes on the canvas and writes the canvas as a picture. Export measures
 * the canvas, sizes the page from that extent, opens the writer, moves the origin inside the
 * margin and draws relative to the extent's lower left corner. Success is known only after
 * Finalize, which also reports earlier write errors.
 */
#include "VyCommon/QVFHelper/EpsExport/EpsExporter.h"

#include "VyCommon/DiagnosticFiles.h"
#include "VyCommon/XLogger.h"

EpsExporter::EpsExporter() = default;
EpsExporter::~EpsExporter() = default;

bool EpsExporter::AddShapesBefore(const MercatorRectangle& rect, const VyArray<MapPolygonLine>& lines,
                                  const MapPolygon& polygon, const VyArray<uint8_t>* flags)
{
    if (!AddFace()->SetGeometry(rect))
        return false;
    for (int i = 0; i < lines.GetSize(); ++i) {
        EpsLine* line = AddLine();
        // Must come before SetLineWidth, because the length is taken from the width at this
        // moment: 0.4 here, but 0.32 after it.
        line->SetArrowLength(-1.0); // four times the default width 0.1
        line->SetLineWidth(0.08f);
        // A missing or too short flag array leaves the remaining lines unflagged.
        const bool flagged = flags && i < flags->GetSize() && (*flags)[i] != 0;
        if (flagged)
            line->SetColor(0.7f, 0.7f, 0.0f);
        else
            line->SetColor(0.0f, 0.7f, 0.0f);
        if (!line->SetGeometry(lines[i]))
            return false;
    }
    EpsFace* face = AddFace();
    face->SetColor(0.8f, 0.8f, 1.0f);
    return face->SetGeometry(polygon);
}

bool EpsExporter::AddShapesAfter(const MapMercatorPoint& point)
{
    EpsPoint* p = AddPoint();
    // Assigns the point part alone and leaves the element's attributes as they are.
    static_cast<MapMercatorPoint&>(*p) = point;
    p->m_radius = 1.0f;
    p->SetColor(1.0f, 0.0f, 0.0f);
    return true;
}

void EpsExporter::ComputePage(double w, double h, float& width, float& height, float& scale) const
{
    const float fw = static_cast<float>(w > 0.0 ? w : 1.0);
    const float fh = static_cast<float>(h > 0.0 ? h : 1.0);
    const float m = m_margin;
    // With the defaults, an extent of 100 by 200 first gives a height of 10 + 140 * 2 = 290, over
    // 150; the height becomes 150, the width 140 / 2 + 10 = 80 and the scale 70 / 100 = 0.7. Both
    // maxima must exceed twice the margin to keep the scale positive.
    height = 2.0f * m + (m_maxWidth - 2.0f * m) * fh / fw;
    width = m_maxWidth;
    if (height > m_maxHeight) {
        height = m_maxHeight;
        width = (m_maxHeight - 2.0f * m) * fw / fh + 2.0f * m;
    }
    scale = (width - 2.0f * m) / fw;
}

bool EpsExporter::Export(const std::string& fileName)
{
    MercatorRectangle box;
    if (!m_canvas.GetBoundingRect(box)) {
        XLogger::Instance()->Log(XLOG_MAP_STATISTICS, "%s Bounding rectangle is empty.", "EpsExporter::Export:");
        return false;
    }
    const double w = static_cast<double>(box.m_right) - box.m_left;
    const double h = static_cast<double>(box.m_top) - box.m_bottom;
    float width = 0.0f, height = 0.0f, scale = 0.0f;
    ComputePage(w, h, width, height, scale);

    EpsWriter writer;
    const std::string path = DiagnosticFiles::PathOf(fileName);
    if (!writer.Create(path, width, height)) {
        XLogger::Instance()->Log(XLOG_ERROR, "%s Could not open file \"%s\".", "EpsExporter::Export:", path.c_str());
        return false;
    }
    writer.Translate(m_margin, m_margin);
    m_canvas.Draw(writer, box.m_left, box.m_bottom, scale);
    if (!writer.Finalize()) {
        XLogger::Instance()->Log(XLOG_ERROR, "%s Could not write file \"%s\".", "EpsExporter::Export:", path.c_str());
        return false;
    }
    return true;
}

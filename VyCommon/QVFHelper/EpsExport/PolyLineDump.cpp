/*
 * Writes a rectangle, a set of lines and, if given, a polygon to a semicolon-separated text file.
 * A caller can take a numbered name from the shared instance and hand it to the dump call, which
 * creates the file in the dump folder and reports whether the writing succeeded. Only the name
 * counter is kept between dumps.
 */
#include "VyCommon/QVFHelper/EpsExport/PolyLineDump.h"

#include <cstdio>

#include "VyCommon/DiagnosticFiles.h"

PolyLineDump* PolyLineDump::Instance()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static PolyLineDump* instance = new PolyLineDump();
    return instance;
}

MrString PolyLineDump::NextFileName()
{
    MrString name(MrString::Narrow);
    // Pads to at least three digits: 7 gives dump007.csv, 1000 gives dump1000.csv.
    name.Format("dump%03u.csv", m_counter++);
    return name;
}

std::string PolyLineDump::GetDumpFolder() const
{
    return DiagnosticFiles::Folder() + "dump/";
}

bool PolyLineDump::Dump(const MrString& fileName, const VyArray<MapPolygonLine>& lines, const MapPolygon* polygon,
                        const MercatorRectangle& rect)
{
    FILE* f = DiagnosticFiles::CreateFresh(GetDumpFolder() + fileName.ToUtf8());
    if (!f)
        return false;
    fprintf(f, "Rectangle\n");
    fprintf(f, "%d;%d\n", rect.m_left, rect.m_top);
    fprintf(f, "%d;%d\n", rect.m_right, rect.m_top);
    fprintf(f, "%d;%d\n", rect.m_right, rect.m_bottom);
    fprintf(f, "%d;%d\n", rect.m_left, rect.m_bottom);
    fprintf(f, "%d;%d\n", rect.m_left, rect.m_top);
    fprintf(f, "\nX;Y\n");
    for (int i = 0; i < lines.GetSize(); ++i) {
        const MapPolygonLine& line = lines[i];
        fprintf(f, "Line %d, closed=%s, boundary=%s;\n", i, line.m_closed ? "TRUE" : "FALSE",
                line.m_boundary ? "TRUE" : "FALSE");
        for (int k = 0; k < line.m_points.GetSize(); ++k)
            fprintf(f, "%d;%d\n", line.m_points[k].GetX(), line.m_points[k].GetY());
    }
    if (polygon) {
        fprintf(f, "MapPolygon:;\n");
        for (uint32_t k = 0; k < polygon->GetPointCount(); ++k) {
            const MapMercatorPoint p = polygon->GetPoint(k);
            fprintf(f, "%d;%d;%s\n", p.GetX(), p.GetY(),
                    MapPolygon::IsRingEnd(polygon->m_points[static_cast<int>(k)]) ? "END" : "NOEND");
        }
    }
    // Must be read before fclose, which ends the stream's life; fclose can itself fail while
    // flushing, so both results count.
    const bool writeError = ferror(f) != 0;
    return fclose(f) == 0 && !writeError;
}

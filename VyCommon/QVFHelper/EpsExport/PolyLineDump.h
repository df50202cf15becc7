#pragma once
// CSV dumps of polygon lines for a developer: "dump000.csv", "dump001.csv", ... in the folder
// "dump" of the diagnostics folder (DiagnosticFiles), one item a line, fields separated by ';':
//
//     Rectangle            the five corners (left,top) (right,top) (right,bottom) (left,bottom)
//     0;10                 (left,top) again, each as "x;y"
//     ...
//                          an empty line
//     X;Y
//     Line 0, closed=TRUE, boundary=FALSE;
//     1;2                  the line's points
//     MapPolygon:;         when a polygon is given: its points as "x;y;END" or "x;y;NOEND"

#include <cstdint>
#include <string>

#include "VyCommon/MapShapes/MapShapes.h"
#include "VyCommon/MrString.h"

class PolyLineDump {
public:
    static PolyLineDump* Instance();

    // "dump%03u.csv" with the counter, which then grows by one.
    MrString NextFileName();
    // Writes one dump file in the dump folder; false when it cannot be created or written.
    bool Dump(const MrString& fileName, const VyArray<MapPolygonLine>& lines, const MapPolygon* polygon,
              const MercatorRectangle& rect);
    // The dump folder: the diagnostics folder followed by "dump/".
    std::string GetDumpFolder() const;

    // For tests: the counter starts again at the value.
    void SetCounter(uint32_t value) { m_counter = value; }

private:
    PolyLineDump() = default;
    uint32_t m_counter = 0;
};

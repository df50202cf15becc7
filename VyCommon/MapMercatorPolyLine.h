#pragma once
// Poly-lines and rings of Mercator points.
//
// A ring is a poly-line whose closing edge, from the last point back to the first, is implied;
// the first point is not repeated. Every operation works on the decoded coordinates, so the flag
// bit 30 of a word never changes a result.
//
// Boundary rule of ContainsPoint: a point that lies on the ring's outline -- on any edge,
// including its end points, horizontal and vertical edges and the closing edge -- is a boundary
// contact (result 7 with the inclusive flag, 5 without). Every other point is classified by the
// crossing count on the vertical line through it: 3 inside, 1 outside.
//
//     MapMercatorPolyLine ring;
//     ring.Add(MapMercatorPoint(0, 0)); ring.Add(MapMercatorPoint(10, 0)); ...
//     if (ring.ContainsPoint(5, 5, 1) & 2) ...   // inside or on the boundary

#include <cstdint>

#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/VyContainer/VyArray.h"

// A point of a polygon's point array: the words of a MapMercatorPoint; bit 30 of the y word
// marks the last point of a ring.
typedef MapMercatorPoint VyPolygonPoint;

// Ascending edge indexes, without duplicates (filled by the crossing searches).
typedef VyArray<uint32_t> VyIndexArray;

class MapMercatorPolyLine : public VyArray<MapMercatorPoint> {
public:
    // Results of ContainsPoint (bit 0: a ring, bit 1: inside, bit 2: on the boundary).
    enum : int {
        kNoRing = 0,
        kOutside = 1,
        kInside = 3,
        kBoundary = 5,
        kBoundaryInclusive = 7,
    };

    MapMercatorPolyLine();
    MapMercatorPolyLine(const MapMercatorPolyLine& other);
    MapMercatorPolyLine& operator=(const MapMercatorPolyLine& other);
    ~MapMercatorPolyLine() override;

    // False for an empty line; otherwise the rectangle of the decoded extremes.
    bool GetBoundingRect(MercatorRectangle& rect) const;
    // Absolute ring area: |sum (x_k - x_k+1) * ((y_k + y_k+1) / 2)| with the half-sum truncated
    // before the product, over every edge including the closing one. 0 for an empty line.
    uint64_t GetArea() const;
    // 0 for fewer than 3 points; otherwise 1, 3, 5 or 7 (see the boundary rule above).
    int ContainsPoint(int32_t x, int32_t y, int inclusive) const;
    // 1 counter-clockwise, -1 clockwise, 0 for fewer than 3 points or no area at the extreme vertex.
    int GetOrientation() const;
    // Removes every point equal to its predecessor; returns how many were removed.
    int RemoveDuplicatePoints();
    // Edges of the ring that meet a non-adjacent edge (the closing edge is tested, never recorded).
    bool FindSelfIntersections(VyIndexArray& indexes) const;
    // Edges of this line and of the other that cross; lines touching at a shared vertex without
    // crossing are not recorded. The arrays are not cleared first.
    bool FindIntersections(const MapMercatorPolyLine& other, VyIndexArray& mine, VyIndexArray& others) const;

    // Inserts the value at its sorted place unless it is present already.
    static void InsertSortedIndex(VyIndexArray& indexes, uint32_t value);

private:
    const MapMercatorPoint& Point(int i) const { return GetData()[i]; }
};

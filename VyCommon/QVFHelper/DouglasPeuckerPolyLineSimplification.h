#pragma once
// Douglas-Peucker simplification of map lines and polygon rings, with a repair step that puts
// source points back until the simplified rings neither cross themselves nor each other.
//
// The accuracy is a distance in Mercator units; a point is kept when its squared distance from
// the chord is strictly greater than the accuracy squared. Kept points are copies of the source
// words (flags included) in source order; beside them an index array holds each kept point's
// index in the source.
//
// Repair halves the accuracy (quarters its square) round by round. It gives up when the
// accuracy square has fallen to 1.0 or after kMaxRepairRounds rounds, whichever comes first,
// so it ends on every input. A self-crossing that cannot be removed is logged and written to
// the file "selfIntersectionInSourceData.csv" in the diagnostics folder (DiagnosticFiles).
//
//     DouglasPeuckerPolyLineSimplification dp;
//     MapMercatorPolyLine out;
//     dp.Simplify(line, out, 25, true);

#include <cstdint>
#include <vector>

#include "VyCommon/MapMercatorPolyLine.h"

class DouglasPeuckerPolyLineSimplification {
public:
    static constexpr int kMaxRepairRounds = 64;
    static const char* const kSelfIntersectionFileName; // "selfIntersectionInSourceData.csv"

    DouglasPeuckerPolyLineSimplification();
    virtual ~DouglasPeuckerPolyLineSimplification();

    // Line form: the whole line into output (indexes internal).
    void Simplify(const MapMercatorPolyLine& line, MapMercatorPolyLine& output, uint32_t accuracy, bool skipRepair);
    // Core form: count points from points into output (cleared first) and their source indexes.
    void Simplify(const MapMercatorPoint* points, uint32_t count, MapMercatorPolyLine& output, VyIndexArray& indexes,
                  uint32_t accuracy, bool skipRepair);
    // The rings of a polygon point array (ring ends flagged in bit 30 of the y word), one output
    // ring each, each repaired on its own, then crossings between rings removed.
    void SimplifyPolygon(const VyArray<VyPolygonPoint>& points, VyArray<MapMercatorPolyLine>& rings, uint32_t accuracy);

    // Squared distance of p from the segment a-b (double precision).
    static double SquaredSegmentDistance(const MapMercatorPoint& p, const MapMercatorPoint& a,
                                         const MapMercatorPoint& b);

protected:
    // Farthest source point strictly between s and e (after skipping start points equal to e);
    // d stays 0 when there is none.
    void FindFarthest(uint32_t s, uint32_t e, uint32_t& k, double& d) const;
    // Appends the kept points of the half-open source range [s, e) and their indexes.
    void Recurse(uint32_t s, uint32_t e, MapMercatorPolyLine& output, VyIndexArray& indexes, double accuracySquare);
    // Re-simplifies between kept points m and m + 1; returns the number of points inserted.
    int RefineSection(int m, MapMercatorPolyLine& output, VyIndexArray& indexes, double accuracySquare);
    void RepairSelfIntersections(MapMercatorPolyLine& output, VyIndexArray& indexes, double accuracySquare);

private:
    void ReportUnremovedSelfIntersection(const MapMercatorPolyLine& output, const VyIndexArray& indexes,
                                         const VyIndexArray& sections, double startSquare, double reachedSquare) const;

    const MapMercatorPoint* m_source = nullptr;
    std::vector<uint32_t> m_pendingEnds; // range ends waiting in Recurse (kept off the call stack)
};

/*
 * Thins polylines and polygon rings by the Douglas-Peucker method, then puts points back where the
 * result crosses itself or another ring. Simplify fills an output line and a parallel index list,
 * so output[i] is the source point at indexes[i]. That pairing lets RefineSection return to the
 * source range behind one output edge and split it at a finer accuracy. RepairSelfIntersections
 * and SimplifyPolygon repeat this until no crossing is found or a limit is reached. The helpers
 * read the source through m_source, which must point at the line the indexes belong to.
 */
#include "VyCommon/QVFHelper/DouglasPeuckerPolyLineSimplification.h"

#include <string>

#include "Tailor/AssertionHandler.h"
#include "VyCommon/DiagnosticFiles.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kDouglasPeuckerPolyLineSimplificationSourceName = "DouglasPeuckerPolyLineSimplification.cpp";
}

const char* const DouglasPeuckerPolyLineSimplification::kSelfIntersectionFileName = "selfIntersectionInSourceData.csv";

DouglasPeuckerPolyLineSimplification::DouglasPeuckerPolyLineSimplification() = default;
DouglasPeuckerPolyLineSimplification::~DouglasPeuckerPolyLineSimplification() = default;

// Projects p onto the line through a and b and measures to the nearest point of the segment. With
// a=(0,0) and b=(10,0), p=(4,3) gives dot 40, t 0.4 and the result 9; p=(13,4) lies past b and
// gives 9+16=25.
double DouglasPeuckerPolyLineSimplification::SquaredSegmentDistance(const MapMercatorPoint& p,
                                                                    const MapMercatorPoint& a,
                                                                    const MapMercatorPoint& b)
{
    // The differences are taken in 64 bits, so coordinates far apart cannot overflow.
    const double px = static_cast<double>(static_cast<int64_t>(p.GetX()) - a.GetX());
    const double py = static_cast<double>(static_cast<int64_t>(p.GetY()) - a.GetY());
    const double bx = static_cast<double>(static_cast<int64_t>(b.GetX()) - a.GetX());
    const double by = static_cast<double>(static_cast<int64_t>(b.GetY()) - a.GetY());
    const double dot = px * bx + py * by;
    // Also catches a equal to b, where dot is 0, so the division below never sees a zero length.
    if (dot <= 0.0)
        return px * px + py * py;
    const double len2 = bx * bx + by * by;
    if (len2 > dot) {
        const double t = dot / len2;
        const double dx = px - t * bx;
        const double dy = py - t * by;
        return dx * dx + dy * dy;
    }
    const double qx = static_cast<double>(static_cast<int64_t>(p.GetX()) - b.GetX());
    const double qy = static_cast<double>(static_cast<int64_t>(p.GetY()) - b.GetY());
    return qx * qx + qy * qy;
}

void DouglasPeuckerPolyLineSimplification::FindFarthest(uint32_t s, uint32_t e, uint32_t& k, double& d) const
{
    d = 0.0;
    // A closed ring starts and ends on the same point, which gives no direction to measure from.
    // The start therefore moves on to the first point that differs from the end.
    while (s < e && m_source[s] == m_source[e])
        ++s;
    if (s >= e || s + 1 >= e)
        return;
    for (uint32_t i = s + 1; i < e; ++i) {
        const double di = SquaredSegmentDistance(m_source[i], m_source[s], m_source[e]);
        // The strict comparison keeps the first of equally distant points and leaves k untouched
        // when no point lies off the segment.
        if (di > d) {
            d = di;
            k = i;
        }
    }
}

// Adds the first point of each accepted range but not the point at e, which the caller must add or
// already has. If 0..8 splits at 5, the stack holds 8, 5; once 0..5 is accepted, point 0 is added
// and 5..8 is examined next.
void DouglasPeuckerPolyLineSimplification::Recurse(uint32_t s, uint32_t e, MapMercatorPolyLine& output,
                                                   VyIndexArray& indexes, double accuracySquare)
{
    // The left halves wait on an explicit stack of range ends, so deeply nested splits cannot
    // exhaust the call stack; the order of the kept points is that of the recursion.
    if (s >= e)
        return;
    const size_t base = m_pendingEnds.size();
    m_pendingEnds.push_back(e);
    while (m_pendingEnds.size() > base) {
        const uint32_t end = m_pendingEnds.back();
        uint32_t k = s;
        double d = 0.0;
        if (end - s > 1)
            FindFarthest(s, end, k, d);
        // A point exactly at the accuracy is dropped. A positive d means k lies strictly between s
        // and end, so both parts are shorter and the loop ends.
        if (d > accuracySquare) {
            m_pendingEnds.push_back(k);
            continue;
        }
        output.Add(m_source[s]);
        indexes.Add(s);
        m_pendingEnds.pop_back();
        s = end;
    }
}

void DouglasPeuckerPolyLineSimplification::Simplify(const MapMercatorPolyLine& line, MapMercatorPolyLine& output,
                                                    uint32_t accuracy, bool skipRepair)
{
    VyIndexArray indexes;
    Simplify(line.GetData(), static_cast<uint32_t>(line.GetSize()), output, indexes, accuracy, skipRepair);
}

// The points must not lie in output's own storage, since output is emptied before they are read.
// m_source keeps pointing at them after the return.
void DouglasPeuckerPolyLineSimplification::Simplify(const MapMercatorPoint* points, uint32_t count,
                                                    MapMercatorPolyLine& output, VyIndexArray& indexes,
                                                    uint32_t accuracy, bool skipRepair)
{
    const double accuracySquare = static_cast<double>(accuracy) * static_cast<double>(accuracy);
    m_source = points;
    output.RemoveAll();
    indexes.RemoveAll();
    if (count < 2 || points == nullptr) {
        AssertionFailed(kDouglasPeuckerPolyLineSimplificationSourceName, 70);
        // Nothing to simplify: a single point is kept as it is.
        for (uint32_t i = 0; points && i < count; ++i) {
            output.Add(points[i]);
            indexes.Add(i);
        }
        return;
    }
    Recurse(0, count - 1, output, indexes, accuracySquare);
    output.Add(points[count - 1]);
    indexes.Add(count - 1);
    if (output.GetSize() != indexes.GetSize())
        AssertionFailed(kDouglasPeuckerPolyLineSimplificationSourceName, 75);
    if (!skipRepair)
        RepairSelfIntersections(output, indexes, accuracySquare);
}

// Splits the source range behind output edge m again and returns how many points went in, by which
// later edge positions shift. If indexes holds 0, 8 and the finer pass keeps 0, 3, 5, then 3 and 5
// are inserted and 2 is returned.
int DouglasPeuckerPolyLineSimplification::RefineSection(int m, MapMercatorPolyLine& output, VyIndexArray& indexes,
                                                        double accuracySquare)
{
    if (m < 0 || m + 1 >= indexes.GetSize())
        return 0;
    MapMercatorPolyLine kept;
    VyIndexArray keptIndexes;
    Recurse(indexes[m], indexes[m + 1], kept, keptIndexes, accuracySquare);
    const int inserted = kept.GetSize() - 1;
    // kept[0] is the point already at position m, so copying starts at 1.
    for (int i = 1; i <= inserted; ++i) {
        output.InsertAt(m + i, kept[i], 1);
        indexes.InsertAt(m + i, keptIndexes[i], 1);
    }
    return inserted > 0 ? inserted : 0;
}

// Each round quarters the squared accuracy, which halves the distance. Accuracy 8 goes 64, 16, 4,
// 1 and then reports what is left, unless kMaxRepairRounds stops it earlier; accuracy 0 or 1
// reports at once.
void DouglasPeuckerPolyLineSimplification::RepairSelfIntersections(MapMercatorPolyLine& output, VyIndexArray& indexes,
                                                                   double accuracySquare)
{
    const double startSquare = accuracySquare;
    VyIndexArray sections;
    if (!output.FindSelfIntersections(sections))
        return;
    for (int round = 0;; ++round) {
        if (accuracySquare <= 1.0 || round >= kMaxRepairRounds) {
            ReportUnremovedSelfIntersection(output, indexes, sections, startSquare, accuracySquare);
            return;
        }
        accuracySquare /= 4.0;
        // Points inserted for one section move the later ones, so the shift is right only for
        // sections in ascending order.
        int shift = 0;
        for (int i = 0; i < sections.GetSize(); ++i)
            shift += RefineSection(static_cast<int>(sections[i]) + shift, output, indexes, accuracySquare);
        sections.RemoveAll();
        if (!output.FindSelfIntersections(sections))
            return;
    }
}

void DouglasPeuckerPolyLineSimplification::ReportUnremovedSelfIntersection(const MapMercatorPolyLine& output,
                                                                           const VyIndexArray& indexes,
                                                                           const VyIndexArray& sections,
                                                                           double startSquare,
                                                                           double reachedSquare) const
{
    const std::string path = DiagnosticFiles::PathOf(kSelfIntersectionFileName);
    if (FILE* f = DiagnosticFiles::CreateFresh(path)) {
        const uint32_t last = indexes.IsEmpty() ? 0 : indexes[indexes.GetSize() - 1];
        fprintf(f, "currentAccuracySquare=%lf\n", startSquare);
        fprintf(f, "accSquare=%lf\n", reachedSquare);
        fprintf(f, "start=%d\n", indexes.IsEmpty() ? 0 : static_cast<int>(indexes[0]));
        fprintf(f, "end=%d\n", static_cast<int>(last));
        fprintf(f, "intersection in out index %d\n", sections.IsEmpty() ? -1 : static_cast<int>(sections[0]));
        fprintf(f, "Original\n");
        // Indexes count from the start of m_source, so the source is written from 0 up to the last
        // kept point.
        for (uint32_t i = 0; m_source && i <= last && !indexes.IsEmpty(); ++i)
            fprintf(f, "%d;%d\n", m_source[i].GetX(), m_source[i].GetY());
        fprintf(f, "Out\n");
        for (int i = 0; i < output.GetSize(); ++i)
            fprintf(f, "%d;%d\n", output[i].GetX(), output[i].GetY());
        fclose(f);
    }
    // The log entries are written even when the file could not be created.
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_MAP_STATISTICS, "Unable to remove self intersection (probably already in source data)!");
    for (int i = 0; i < sections.GetSize(); ++i) {
        const int at = static_cast<int>(sections[i]);
        if (at < output.GetSize())
            log->Log(XLOG_MAP_STATISTICS, "Self intersecting edge starting at %d/%d", output[at].GetX(),
                     output[at].GetY());
    }
}

void DouglasPeuckerPolyLineSimplification::SimplifyPolygon(const VyArray<VyPolygonPoint>& points,
                                                           VyArray<MapMercatorPolyLine>& rings, uint32_t accuracy)
{
    rings.SetSize(0, 10);
    VyArray<VyIndexArray> ringIndexes;
    ringIndexes.SetSize(0, 10);
    VyArray<const MapMercatorPoint*> ringSources;
    ringSources.SetSize(0, 10);

    // Rings end at every point with the ring-end flag; trailing points without one form a last
    // ring of their own.
    const int n = points.GetSize();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (!points[i].GetFlagY() && i != n - 1)
            continue;
        const int r = rings.Add(MapMercatorPolyLine());
        ringIndexes.Add(VyIndexArray());
        // The ring is read as an array of MapMercatorPoint, so VyPolygonPoint must have the same
        // size.
        ringSources.Add(points.GetData() + start);
        Simplify(points.GetData() + start, static_cast<uint32_t>(i + 1 - start), rings[r], ringIndexes[r], accuracy,
                 false);
        start = i + 1;
    }
    if (rings.GetSize() != ringIndexes.GetSize())
        AssertionFailed(kDouglasPeuckerPolyLineSimplificationSourceName, 127);
    const int count = rings.GetSize();

    for (int a = 0; a < count; ++a) {
        for (int b = a + 1; b < count; ++b) {
            // Each pair starts again from the requested accuracy, whatever an earlier pair needed.
            double accuracySquare = static_cast<double>(accuracy) * static_cast<double>(accuracy);
            VyIndexArray crossA, crossB;
            if (!rings[a].FindIntersections(rings[b], crossA, crossB))
                continue;
            bool insertedBefore = false;
            for (int round = 0;; ++round) {
                // Giving up leaves the crossing in place and goes on to the next pair.
                if (!(accuracySquare > 1.0) || round >= kMaxRepairRounds) {
                    AssertionFailed(kDouglasPeuckerPolyLineSimplificationSourceName, 156);
                    break;
                }
                // Every edge already meets the starting accuracy, so round 0 inserts nothing and
                // round 1 works at a quarter of it. A round that did insert points is followed by
                // another at the same accuracy, because the new edges may cross elsewhere.
                if (round > 0 && !insertedBefore)
                    accuracySquare /= 4.0;
                int insertedA = 0, insertedB = 0;
                // RefineSection reads m_source, so it must be switched to the ring whose indexes
                // are passed.
                m_source = ringSources[a];
                for (int i = 0; i < crossA.GetSize(); ++i)
                    insertedA += RefineSection(static_cast<int>(crossA[i]) + insertedA, rings[a], ringIndexes[a],
                                               accuracySquare);
                m_source = ringSources[b];
                for (int i = 0; i < crossB.GetSize(); ++i)
                    insertedB += RefineSection(static_cast<int>(crossB[i]) + insertedB, rings[b], ringIndexes[b],
                                               accuracySquare);
                // New points can make a ring cross itself, so a changed ring is repaired before
                // the pair is tested again.
                if (insertedA) {
                    m_source = ringSources[a];
                    RepairSelfIntersections(rings[a], ringIndexes[a], accuracySquare);
                }
                if (insertedB) {
                    m_source = ringSources[b];
                    RepairSelfIntersections(rings[b], ringIndexes[b], accuracySquare);
                }
                // Counts just the points added at the crossings, not those the self-intersection
                // repair put in.
                insertedBefore = insertedA + insertedB > 0;
                crossA.RemoveAll();
                crossB.RemoveAll();
                if (!rings[a].FindIntersections(rings[b], crossA, crossB))
                    break;
            }
        }
    }
}

/*
 * Tests the house-number merge by sending fixed range pairs through a repeated pairwise merge,
 * then requiring an expected list size and no remaining overlap. Run fills m_ranges,
 * MergeAndRequire reduces and tests it, and Require counts and reports what fails. All cases share
 * m_ranges, so it must be emptied between them.
 */
#include "QVFCreatorApp/GeoCoding/GeocodingHandler.h"

#include "Tailor/AssertionHandler.h"

namespace gui {

GeocodingHandler::GeocodingHandler() = default;

GeocodingHandler::~GeocodingHandler()
{
    m_ranges.RemoveAll();
}

void GeocodingHandler::MergeList(RangeList& ranges)
{
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = 0; i < ranges.GetSize() && !changed; ++i) {
            for (int j = i + 1; j < ranges.GetSize() && !changed; ++j) {
                DbHouseNumberRange merged;
                if (DbHouseNumberRange::Merge(ranges[i], ranges[j], merged)) {
                    // The merged range takes the place of i and j is removed, which shifts the
                    // later indexes. Both loops therefore stop, and a new pass lets the grown
                    // range meet earlier ones again. The list gets shorter with each merge, so the
                    // passes come to an end.
                    ranges[i] = merged;
                    ranges.RemoveAt(j);
                    changed = true; // start the pass again
                }
            }
        }
    }
}

bool GeocodingHandler::CheckList(const RangeList& ranges)
{
    for (int i = 0; i < ranges.GetSize(); ++i)
        for (int j = i + 1; j < ranges.GetSize(); ++j)
            if (ranges[i].Overlaps(ranges[j]))
                return false;
    return true;
}

void GeocodingHandler::Require(bool condition, int line)
{
    if (!condition) {
        ++m_failures;
        AssertionFailed("GeocodingHandler", line);
    }
}

void GeocodingHandler::MergeAndRequire(size_t expectedRanges, int line)
{
    MergeList(m_ranges);
    Require(static_cast<size_t>(m_ranges.GetSize()) == expectedRanges, line);
    // An overlap is reported under the number after the one for a wrong size, so callers leave
    // gaps between their numbers.
    Require(CheckList(m_ranges), line + 1);
}

void GeocodingHandler::Run()
{
    m_failures = 0;
    struct Pair {
        int32_t firstA, lastA, firstB, lastB;
    };
    // Each pair must end as one range: equal, contained and overlapping ones, and also 1-11 with
    // 13-15, which only touch because no odd number lies between 11 and 13.
    const Pair pairs[] = {{1, 11, 1, 11}, {1, 11, 1, 15}, {1, 11, 13, 15},
                          {3, 11, 1, 15}, {1, 11, 5, 15}, {1, 15, 5, 15}};
    for (const Pair& p : pairs) {
        const DbHouseNumberRange a(true, false, p.firstA, p.lastA);
        const DbHouseNumberRange b(true, false, p.firstB, p.lastB);
        // The same ranges with their ends exchanged, to show that a descending range merges like
        // an ascending one.
        const DbHouseNumberRange swappedA(true, false, p.lastA, p.firstA);
        const DbHouseNumberRange swappedB(true, false, p.lastB, p.firstB);
        m_ranges.RemoveAll();
        m_ranges.Add(a);
        m_ranges.Add(b);
        MergeAndRequire(1, 60);
        m_ranges.RemoveAll();
        m_ranges.Add(swappedA);
        m_ranges.Add(swappedB);
        MergeAndRequire(1, 70);
        m_ranges.RemoveAll();
        // Reversed list order, so the result may not depend on which range is merged into the
        // other.
        m_ranges.Add(swappedB);
        m_ranges.Add(swappedA);
        MergeAndRequire(1, 80);
        m_ranges.RemoveAll();
    }
    // Different parity does not merge in a non-mixed range; in a mixed one it does.
    m_ranges.Add(DbHouseNumberRange(true, false, 2, 8));
    m_ranges.Add(DbHouseNumberRange(true, false, 3, 3));
    // Two ranges must remain, and CheckList must find no overlap although 3 lies between 2 and 8.
    MergeAndRequire(2, 90);
    m_ranges.RemoveAll();
    m_ranges.Add(DbHouseNumberRange(true, true, 2, 8));
    m_ranges.Add(DbHouseNumberRange(true, true, 3, 3));
    MergeAndRequire(1, 100);
    m_ranges.RemoveAll();
}

} // namespace gui

// The geocoding step of the GUI compiler's database creation: a start-up self-check of the
// house-number range merge (DbHouseNumberRange::Merge). It merges fixed pairs of ranges in
// both orders and directions and reports an assertion failure for every result that is not
// the expected one. It reads and writes nothing in the cluster database.
#pragma once

#include "DatabaseInterface/DatabaseCluster/RoadNames/DbHouseNumberRange.h"
#include "VyCommon/VyContainer/VyArray.h"

namespace gui {

class GeocodingHandler {
public:
    using RangeList = VyArrayExtL<DbHouseNumberRange>;

    GeocodingHandler();
    virtual ~GeocodingHandler();

    void Run();

    // Merges pairs of the list until a full pass changes nothing.
    static void MergeList(RangeList& ranges);
    // True when no two ranges of the list overlap.
    static bool CheckList(const RangeList& ranges);

    // Number of failed requirements in the last run.
    int GetFailureCount() const { return m_failures; }

private:
    void Require(bool condition, int line);
    // Merges the list and requires the given number of ranges and a passing check.
    void MergeAndRequire(size_t expectedRanges, int line);

    RangeList m_ranges;
    int m_failures = 0;
};

} // namespace gui

// The sub-handler bases of the geocoding import.
#include <cstdlib>

#include "Import/GeocodingFI/HouseNumberHandlerFI.h"
#include "Import/GeocodingFI/NamedCityCentreFI.h"
#include "Import/GeocodingFI/PhonemHandlerFI.h"
#include "Import/GeocodingFI/SignPostHandlerFI.h"
#include "Import/GeocodingFI/StreetFirstHandlerFI.h"

// Holds the out-of-line destructors of five base classes and the default behaviour of two of them.
// A flavour that overrides nothing gets collectors that succeed with no ranges and a signpost step
// that does nothing, while merging and checking ranges do real work here.
HouseNumberHandlerFI::~HouseNumberHandlerFI() = default;
SignPostHandlerFI::~SignPostHandlerFI() = default;
StreetFirstHandlerFI::~StreetFirstHandlerFI() = default;
PhonemHandlerFI::~PhonemHandlerFI() = default;
NamedCityCentreFI::~NamedCityCentreFI() = default;

bool HouseNumberHandlerFI::CollectRanges(LineProxyFI&, bool, HouseNumberRanges&)
{
    return true;
}

bool HouseNumberHandlerFI::CollectNorthAmericanRanges(LineProxyFI&, bool, HouseNumberRanges&)
{
    return true;
}

bool HouseNumberHandlerFI::CheckRanges(const HouseNumberRanges& ranges)
{
    m_rangesPerEdgeDistribution.Add(ranges.GetSize());
    for (const DbHouseNumberRange& r : ranges) {
        m_firstHouseNumberDistribution.Add(r.m_firstNumber);
        m_lastHouseNumberDistribution.Add(r.m_lastNumber);
        // Widening to 64 bits keeps the subtraction itself from overflowing, and the absolute
        // value counts a descending range like an ascending one: 10 to 2 and 2 to 10 both add 8.
        m_houseNumberDifferenceDistribution.Add(int32_t(std::llabs(int64_t(r.m_firstNumber) - r.m_lastNumber)));
    }
    for (int i = 0; i < ranges.GetSize(); ++i)
        for (int j = i + 1; j < ranges.GetSize(); ++j)
            if (ranges[i].Overlaps(ranges[j]))
                return false;
    return true;
}

void HouseNumberHandlerFI::MergeRanges(HouseNumberRanges& ranges)
{
    bool joined = true;
    // Each join removes one range, so the loop ends. The scan then restarts at the first pair,
    // because the grown range may now join one that was passed over before.
    while (joined) {
        joined = false;
        for (int i = 0; i < ranges.GetSize() && !joined; ++i)
            for (int j = i + 1; j < ranges.GetSize() && !joined; ++j) {
                DbHouseNumberRange merged;
                if (DbHouseNumberRange::Merge(ranges[i], ranges[j], merged)) {
                    ranges[i] = merged;
                    ranges.RemoveAt(j, 1);
                    joined = true;
                }
            }
    }
}

void SignPostHandlerFI::ProcessRoutingEdge(dbCursor<DbRoutingEdge>&) {}

#pragma once
// The statistics lines the geocoding block writer logs after the last country, in their order
// (each the text up to its first value), and a check of lines against such an order.
// Header-only.

#include <cstddef>
#include <string>
#include <vector>

namespace geocodingtest {

inline const char* const kStatisticsOrder[] = {
    "Smallest geo unit:",
    "Smallestunit Cluster sizes distribution: ",
    "GuidanceClusterReferences in Smallestunits: ",
    "Streets in Smallestunits: ",
    "Total Smallest Unit Clusters size: ",
    "smallestUnitStreetTypeCounter distribution: ",
    "Smallestunits without streets: ",
    "Order8:",
    "Order8 Cluster sizes distribution: ",
    "Order8 m_smallestUnitCountDistribution: ",
    "Order8 m_totalSmallestUnitSizeDistribution: ",
    "Order8 m_totalStreetBlockSizeDistribution: ",
    "StreetExporter m_streetIndexDataNodeDistribution: ",
    "Name index m_externalBlocksDistribution of cityname tree: ",
    "Name index m_externalBlocksDistribution of zip tree: ",
    "Name index m_externalBlocksDistribution of streetname tree: ",
    "Global:",
    "Administrative m_clusterSizeDistribution: ",
    "Administrative m_administrativePerClusterCountDistribution: ",
    "Administrative Clusters size: ",
    "Name Index: Number of Nodes.",
    "Number of Nodes in incomplete Trees: ",
    "Number of Nodes in complete Trees: ",
    "Complete size of CityNameIndex: ",
    "Complete size of ZipIndex: ",
    "Complete size of StreetNameIndex: ",
    "# of InternalNodes in CityNameIndex: ",
    "# of ExternalNodes in CityNameIndex: ",
    "# of DataNodes in CityNameIndex: ",
    "# of InternalNodes in ZipIndex: ",
    "# of ExternalNodes in ZipIndex: ",
    "# of DataNodes in ZipIndex: ",
    "# of InternalNodes in StreetNameIndex: ",
    "# of ExternalNodes in StreetNameIndex: ",
    "# of DataNodes in StreetNameIndex: ",
    "Geocoding export finished.",
};

// How many of the prefixes, in order, begin lines of the log in that order (order.size() when
// all do).
inline size_t LinesInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& order)
{
    size_t next = 0;
    for (const std::string& line : lines)
        if (next < order.size() && line.rfind(order[next], 0) == 0)
            ++next;
    return next;
}

} // namespace geocodingtest

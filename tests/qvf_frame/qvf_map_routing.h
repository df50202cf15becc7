// The routing clusters of a map file, as the tests' readers see them: the routing B-tree walked
// from its root, and for each cluster its three stored records (routing, guidance, road names)
// taken from the file, decompressed where the entry's flags say so, and the routing and guidance
// records decoded. A routing record's stored size is not in the index: the records lie one after
// the other with the guidance block behind them, so each ends where the next one starts.
#ifndef QVF_TEST_QVF_MAP_ROUTING_H
#define QVF_TEST_QVF_MAP_ROUTING_H

#include <cstdint>
#include <string>
#include <vector>

#include "qvf_file_reader.h"
#include "qvf_routing_reader.h"

namespace qvftest {

// Flag bits of a routing B-tree entry: which of the cluster's records are LZMA blocks.
constexpr uint32_t kRoutingCompressed = 0x01;
constexpr uint32_t kGuidanceCompressed = 0x02;
constexpr uint32_t kRoadNamesCompressed = 0x04;

struct MapRoutingCluster {
    RoutingBTreeEntry entry;
    std::vector<uint8_t> routing, guidance, names; // uncompressed records
    RoutingRecord routingRecord;
    GuidanceRecord guidanceRecord;
};

// Every cluster of the routing B-tree in key order; false with a message naming the cluster and
// record when one cannot be read. A map without routing block gives no clusters.
bool ReadMapRoutingClusters(QVFFileReader& r, const SectionTable& t, std::vector<MapRoutingCluster>& clusters,
                            std::string& error);

// The record of `size` stored bytes at `offset`, an LZMA block when `compressed`, at most
// `capacity` bytes once decompressed.
bool ReadStoredRecord(const std::vector<uint8_t>& bytes, uint32_t offset, uint32_t size, bool compressed,
                      uint32_t capacity, std::vector<uint8_t>& out, std::string& error);

} // namespace qvftest

#endif

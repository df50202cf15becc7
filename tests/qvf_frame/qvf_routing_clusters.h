// The routing clusters of a map file as the routing B-tree finds them, each with its routing,
// guidance and road-name record decompressed, for the tests and the seeds of the fuzz targets.
#ifndef QVF_TEST_QVF_ROUTING_CLUSTERS_H
#define QVF_TEST_QVF_ROUTING_CLUSTERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "qvf_file_reader.h"
#include "qvf_routing_reader.h"

namespace qvftest {

struct StoredRoutingCluster {
    RoutingBTreeEntry entry;
    std::vector<uint8_t> routing, guidance, names;
};

// Every cluster of the routing B-tree in key order. The routing records lie one after the other
// with the guidance block right behind them, so a routing record ends where the next one starts.
// False with a message when the tree or a record does not lie in the file or does not decompress.
bool ReadRoutingClusters(QVFFileReader& r, const SectionTable& t, std::vector<StoredRoutingCluster>& out,
                         std::string& error);

} // namespace qvftest

#endif

// Reads every POI of a map file through its POI cluster B-tree: the inner nodes are walked from the
// root down (key count, first child, then key and child pairs), each leaf lists its clusters' keys,
// stored offsets and stored sizes; each cluster is an LZMA block holding one on-board POI cluster.
// The bytes may be anything: every offset, size and count is checked first.
#ifndef QVF_TEST_QVF_MAP_POIS_H
#define QVF_TEST_QVF_MAP_POIS_H

#include <cstdint>
#include <string>
#include <vector>

#include "Export/ExportPOI/OnBPOIFormat.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"

namespace qvftest {

// One POI of a map file with the country code of its cluster.
struct MapPoi {
    onbpoi::OnBPOIImage poi;
    uint8_t country = 0;
};

// Largest uncompressed POI cluster the reader accepts: records at 16-bit offsets, extensions at
// 24-bit offsets behind them.
constexpr uint32_t kMaxPOIClusterSize = 0x1000000 + 0x10000;

// One entry of the POI B-tree's leaves: the cluster's key and where its LZMA block lies.
struct MapPoiIndexEntry {
    uint32_t key = 0, offset = 0, storedSize = 0;
};

// One POI cluster of a map file: its B-tree entry and the cluster decoded.
struct MapPoiCluster {
    MapPoiIndexEntry entry;
    uint32_t size = 0; // uncompressed
    onbpoi::OnBPOIClusterImage image;
};

// Deepest POI B-tree the reader walks.
constexpr uint32_t kMaxPOIBTreeHeight = 8;

// The leaf entries of the POI B-tree of `height` at `root`, in key order, each block inside the
// file; false with a message on damage.
bool ReadMapPoiIndex(const std::vector<uint8_t>& bytes, uint32_t root, uint32_t height,
                     std::vector<MapPoiIndexEntry>& entries, std::string& error);
// The clusters of that B-tree, decompressed and decoded.
bool ReadMapPoiClusters(const std::vector<uint8_t>& bytes, uint32_t root, uint32_t height,
                        std::vector<MapPoiCluster>& clusters, std::string& error);

// POIs of the file's bytes, whose frame was read already; false with a message on damage.
bool ReadMapPois(const std::vector<uint8_t>& bytes, const OnBQVFFrame& frame, std::vector<MapPoi>& pois,
                 std::string& error);

} // namespace qvftest

#endif

// Reads every POI of a map file whose POI cluster B-tree is a single leaf: the leaf lists each
// cluster's key, stored offset and stored size; each cluster is an LZMA block holding one on-board
// POI cluster. The bytes may be anything: every offset, size and count is checked first.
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

// POIs of the file's bytes, whose frame was read already; false with a message on damage.
bool ReadMapPois(const std::vector<uint8_t>& bytes, const OnBQVFFrame& frame, std::vector<MapPoi>& pois,
                 std::string& error);

} // namespace qvftest

#endif

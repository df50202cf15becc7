#include "qvf_map_pois.h"

#include "Export/Common/CompressionSupport.h"
#include "Export/ExportPOI/POIExporter.h"

namespace qvftest {

namespace {

bool U32(const std::vector<uint8_t>& b, uint64_t pos, uint32_t& v)
{
    if (pos > b.size() || b.size() - pos < 4)
        return false;
    v = uint32_t(b[pos]) | uint32_t(b[pos + 1]) << 8 | uint32_t(b[pos + 2]) << 16 | uint32_t(b[pos + 3]) << 24;
    return true;
}

} // namespace

bool ReadMapPois(const std::vector<uint8_t>& bytes, const OnBQVFFrame& frame, std::vector<MapPoi>& pois,
                 std::string& error)
{
    pois.clear();
    if (frame.m_poiBTree.m_height != 1) {
        error = "POI B-tree is not a single leaf";
        return false;
    }
    const uint64_t leaf = frame.m_poiBTree.m_rootOffset;
    uint32_t count = 0;
    if (!U32(bytes, leaf, count)) {
        error = "POI B-tree leaf outside the file";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t e = leaf + POIExporter::kBTreeLeafHeader + uint64_t(POIExporter::kBTreeLeafEntry) * i;
        uint32_t offset = 0, stored = 0;
        if (!U32(bytes, e + 4, offset) || !U32(bytes, e + 8, stored)) {
            error = "POI B-tree leaf entry " + std::to_string(i) + " outside the file";
            return false;
        }
        if (stored == 0 || uint64_t(offset) + stored > bytes.size()) {
            error = "POI cluster " + std::to_string(i) + " outside the file";
            return false;
        }
        uint32_t size = CompressionSupport::LZMACompression::GetUncompressedSize(&bytes[offset], stored);
        if (size == 0 || size > kMaxPOIClusterSize) {
            error =
                "POI cluster " + std::to_string(i) + ": uncompressed size " + std::to_string(size) + " out of range";
            return false;
        }
        std::vector<uint8_t> cluster(size);
        auto& lzma = CompressionSupport::LZMACompression::Instance();
        if (!lzma.DecodeBlock(&bytes[offset], stored, cluster.data(), &size) || size != cluster.size()) {
            error = "POI cluster " + std::to_string(i) + " does not decompress";
            return false;
        }
        onbpoi::OnBPOIClusterImage image;
        if (!onbpoi::DecodePOICluster(cluster.data(), size, image, error)) {
            error = "POI cluster " + std::to_string(i) + ": " + error;
            return false;
        }
        for (const onbpoi::OnBPOIImage& p : image.pois)
            pois.push_back({p, image.countryCode});
    }
    return true;
}

} // namespace qvftest

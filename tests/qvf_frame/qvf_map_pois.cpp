/*
 * Reads the POI clusters of a map file held in memory, in three stages that build on each other.
 * ReadMapPoiIndex walks the B-tree from its root and collects the leaf entries, ReadMapPoiClusters
 * decompresses and decodes the block behind each entry, and ReadMapPois flattens the decoded
 * clusters into one POI list. The recursion passes one byte budget and one output vector along, so
 * entries come out in leaf order. Each stage stops at the first damage and hands its message up
 * through the error string.
 */
#include "qvf_map_pois.h"

#include "Export/Common/CompressionSupport.h"
#include "Export/ExportPOI/POIExporter.h"

namespace qvftest {

namespace {

// Reads a little-endian 32-bit word. The room left is found by subtraction once pos is known to be
// inside, so a huge pos cannot wrap around; in a 10-byte file, 6 is the last position that works.
bool U32(const std::vector<uint8_t>& b, uint64_t pos, uint32_t& v)
{
    if (pos > b.size() || b.size() - pos < 4)
        return false;
    v = uint32_t(b[pos]) | uint32_t(b[pos + 1]) << 8 | uint32_t(b[pos + 2]) << 16 | uint32_t(b[pos + 3]) << 24;
    return true;
}

// The nodes of a sound tree lie apart, so a walk reads no more node bytes than the file holds;
// a damaged tree whose children meet again runs out of this budget instead of walking on.
bool Spend(uint64_t& budget, uint64_t nodeBytes, std::string& error)
{
    if (nodeBytes > budget) {
        error = "POI B-tree nodes share their bytes";
        return false;
    }
    budget -= nodeBytes;
    return true;
}

// The index entries of one leaf.
bool ReadLeaf(const std::vector<uint8_t>& bytes, uint64_t leaf, std::vector<MapPoiIndexEntry>& entries,
              uint64_t& budget, std::string& error)
{
    uint32_t count = 0;
    if (!U32(bytes, leaf, count)) {
        error = "POI B-tree leaf outside the file";
        return false;
    }
    if (count > POIExporter::kBTreeLeafCapacity) {
        error = "POI B-tree leaf at " + std::to_string(leaf) + " lists " + std::to_string(count) + " clusters";
        return false;
    }
    if (!Spend(budget, POIExporter::kBTreeLeafHeader + uint64_t(POIExporter::kBTreeLeafEntry) * count, error))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t e = leaf + POIExporter::kBTreeLeafHeader + uint64_t(POIExporter::kBTreeLeafEntry) * i;
        MapPoiIndexEntry x;
        if (!U32(bytes, e, x.key) || !U32(bytes, e + 4, x.offset) || !U32(bytes, e + 8, x.storedSize)) {
            error = "POI B-tree leaf entry " + std::to_string(i) + " outside the file";
            return false;
        }
        // The sum is taken in 64 bits because 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32. As the
        // size is not zero, the offset is also a valid index, which ReadMapPoiClusters needs for
        // &bytes[e.offset].
        if (x.storedSize == 0 || uint64_t(x.offset) + x.storedSize > bytes.size()) {
            error = "POI cluster " + std::to_string(entries.size()) + " (" + std::to_string(x.storedSize) +
                    " bytes at " + std::to_string(x.offset) + ") outside the file";
            return false;
        }
        entries.push_back(x);
    }
    return true;
}

// Walks a subtree depth first. An inner node with 2 keys takes 8 + 8 * 2 = 24 bytes and has 3
// children: one at byte 4 without a key, then key and child pairs at bytes 8 and 16. The height
// falls by one per level and ends the recursion at 1, even where a damaged child points back up.
bool ReadNode(const std::vector<uint8_t>& bytes, uint64_t node, uint32_t height,
              std::vector<MapPoiIndexEntry>& clusters, uint64_t& budget, std::string& error)
{
    if (height == 1)
        return ReadLeaf(bytes, node, clusters, budget, error);
    uint32_t keys = 0, child = 0;
    if (!U32(bytes, node, keys) || !U32(bytes, node + 4, child) || keys > bytes.size() / 8) {
        error = "POI B-tree inner node at " + std::to_string(node) + " outside the file";
        return false;
    }
    if (!Spend(budget, 8 + 8ull * keys, error) || !ReadNode(bytes, child, height - 1, clusters, budget, error))
        return false;
    for (uint32_t j = 1; j <= keys; ++j) {
        uint32_t key = 0;
        const size_t before = clusters.size();
        if (!U32(bytes, node + 8ull * j, key) || !U32(bytes, node + 8ull * j + 4, child)) {
            error = "POI B-tree inner node at " + std::to_string(node) + " outside the file";
            return false;
        }
        if (!ReadNode(bytes, child, height - 1, clusters, budget, error))
            return false;
        // The child's subtree appended its entries from index before on, so clusters[before] is
        // its first. The size test has to come first: a child that added nothing leaves that index
        // out of range.
        if (clusters.size() == before || clusters[before].key != key) {
            error = "POI B-tree inner node at " + std::to_string(node) + ": key " + std::to_string(key) +
                    " is not the first key of its child";
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadMapPoiIndex(const std::vector<uint8_t>& bytes, uint32_t root, uint32_t height,
                     std::vector<MapPoiIndexEntry>& entries, std::string& error)
{
    entries.clear();
    // A height of 0 would never meet the test for 1 in ReadNode, as the unsigned count wraps below
    // zero.
    if (height == 0 || height > kMaxPOIBTreeHeight) {
        error = "POI B-tree of height " + std::to_string(height);
        return false;
    }
    uint64_t budget = bytes.size();
    return ReadNode(bytes, root, height, entries, budget, error);
}

bool ReadMapPoiClusters(const std::vector<uint8_t>& bytes, uint32_t root, uint32_t height,
                        std::vector<MapPoiCluster>& clusters, std::string& error)
{
    clusters.clear();
    std::vector<MapPoiIndexEntry> entries;
    if (!ReadMapPoiIndex(bytes, root, height, entries, error))
        return false;
    for (const MapPoiIndexEntry& e : entries) {
        const std::string name = "POI cluster " + std::to_string(clusters.size());
        MapPoiCluster c;
        c.entry = e;
        uint32_t size = CompressionSupport::LZMACompression::GetUncompressedSize(&bytes[e.offset], e.storedSize);
        // The size is taken from the stored block, so it is bounded before the buffer is
        // allocated.
        if (size == 0 || size > kMaxPOIClusterSize) {
            error = name + ": uncompressed size " + std::to_string(size) + " out of range";
            return false;
        }
        std::vector<uint8_t> cluster(size);
        auto& lzma = CompressionSupport::LZMACompression::Instance();
        // DecodeBlock gets the size by address and may change it, hence the comparison with the
        // buffer's own size afterwards.
        if (!lzma.DecodeBlock(&bytes[e.offset], e.storedSize, cluster.data(), &size) || size != cluster.size()) {
            error = name + " does not decompress";
            return false;
        }
        c.size = size;
        if (!onbpoi::DecodePOICluster(cluster.data(), size, c.image, error)) {
            error = name + ": " + error;
            return false;
        }
        clusters.push_back(std::move(c));
    }
    return true;
}

bool ReadMapPois(const std::vector<uint8_t>& bytes, const OnBQVFFrame& frame, std::vector<MapPoi>& pois,
                 std::string& error)
{
    pois.clear();
    std::vector<MapPoiCluster> clusters;
    if (!ReadMapPoiClusters(bytes, frame.m_poiBTree.m_rootOffset, frame.m_poiBTree.m_height, clusters, error))
        return false;
    // Runs only after all clusters were decoded, so on failure pois is empty, never partly filled.
    for (const MapPoiCluster& c : clusters)
        for (const onbpoi::OnBPOIImage& p : c.image.pois)
            pois.push_back({p, c.image.countryCode});
    return true;
}

} // namespace qvftest

/*
 * Collects the three records of each routing cluster as plain bytes and leaves them undecoded. The
 * index entries come first; their routing offsets are then sorted, because the distance to the
 * next start is the length of a routing record. Each record is copied or decompressed in turn, and
 * one failure ends the whole read.
 */
#include "qvf_routing_clusters.h"

#include <algorithm>

#include "Export/Common/CompressionSupport.h"

namespace qvftest {

namespace {
// The stored bytes at offset, decompressed into at most capacity bytes when compressed.
bool Stored(const std::vector<uint8_t>& bytes, uint32_t offset, uint32_t size, bool compressed, uint32_t capacity,
            std::vector<uint8_t>& out)
{
    if (uint64_t(offset) + size > bytes.size())
        return false;
    // For a compressed record this copy is the decoder's input, and it is swapped for the result
    // below.
    out.assign(bytes.begin() + offset, bytes.begin() + offset + size);
    if (!compressed)
        return true;
    std::vector<uint8_t> plain(capacity);
    // Goes in as the room in plain and comes back as the length decoded, to which the buffer is
    // cut.
    uint32_t plainSize = capacity;
    if (!CompressionSupport::LZMACompression::Instance().DecodeBlock(out.data(), size, plain.data(), &plainSize))
        return false;
    plain.resize(plainSize);
    out.swap(plain);
    return true;
}
} // namespace

bool ReadRoutingClusters(QVFFileReader& r, const SectionTable& t, std::vector<StoredRoutingCluster>& out,
                         std::string& error)
{
    out.clear();
    std::vector<RoutingBTreeEntry> entries;
    if (!ReadRoutingBTree(r, t.routingBTree.rootOffset, t.routingBTree.height, entries)) {
        error = "routing B-tree: " + r.Error();
        return false;
    }
    std::vector<uint32_t> starts;
    uint32_t guidanceStart = UINT32_MAX;
    for (const RoutingBTreeEntry& e : entries) {
        starts.push_back(e.routingOffset);
        guidanceStart = std::min(guidanceStart, e.guidanceOffset);
    }
    // Ends the last routing record: starts of 50 and 80 with guidance from 200 give lengths of 30
    // and 120.
    starts.push_back(guidanceStart);
    std::sort(starts.begin(), starts.end());
    for (const RoutingBTreeEntry& e : entries) {
        StoredRoutingCluster c;
        c.entry = e;
        const uint32_t end = *std::upper_bound(starts.begin(), starts.end(), e.routingOffset);
        const std::string key = std::to_string(e.key);
        // The three capacities limit what a compressed record may grow to; a plain record is
        // bounded by the file alone.
        if (!Stored(r.Bytes(), e.routingOffset, end - e.routingOffset, e.flags & 0x01, 50000, c.routing) ||
            !Stored(r.Bytes(), e.guidanceOffset, e.guidanceSize, e.flags & 0x02, 200000, c.guidance) ||
            !Stored(r.Bytes(), e.namesOffset, e.namesLength, e.flags & 0x04, 65535, c.names)) {
            error = "cluster " + key + ": a record does not lie in the file or does not decompress";
            return false;
        }
        out.push_back(std::move(c));
    }
    return true;
}

} // namespace qvftest

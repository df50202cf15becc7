/*
 * Reads the routing block of a map file into clusters whose records have been cross-checked. The
 * B-tree walk gives the index entries first; their offsets, sorted, supply the stored length of
 * each routing record. Every cluster then passes through ReadStoredRecord three times, after which
 * its routing and guidance bytes are decoded and the two results compared. The first failure stops
 * the read with a message, and clusters finished before it stay in the list.
 */
#include "qvf_map_routing.h"

#include <algorithm>

#include "Export/Common/CompressionSupport.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGuidanceCluster.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRoutingCluster.h"

namespace qvftest {

namespace {

// Largest road-name record taken: its stored length is a 16-bit field.
constexpr uint32_t kMaxRoadNamesRecord = 0x10000;

// What is wrong with a record that did not decode to its full size.
std::string Damage(const std::string& why, uint32_t decoded, size_t stored)
{
    // The decoder's own message wins. It can be empty, because some checks in the decoders return
    // false without text.
    if (!why.empty())
        return why;
    // The decoders set the size only as their last step, so a size other than 0 means the record
    // was well formed but did not fill its bytes.
    if (decoded != 0 && decoded != stored)
        return "decoded " + std::to_string(decoded) + " of its " + std::to_string(stored) + " bytes";
    return "not a well-formed record";
}

} // namespace

bool ReadStoredRecord(const std::vector<uint8_t>& bytes, uint32_t offset, uint32_t size, bool compressed,
                      uint32_t capacity, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    // The sum is formed in 64 bits, so a large offset plus size cannot wrap round and pass the
    // check.
    if (uint64_t(offset) + size > bytes.size()) {
        error = std::to_string(size) + " bytes at " + std::to_string(offset) + " pass the end of the file (" +
                std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    if (!compressed) {
        if (size > capacity) {
            error = "record of " + std::to_string(size) + " bytes, more than " + std::to_string(capacity);
            return false;
        }
        out.assign(bytes.begin() + offset, bytes.begin() + offset + size);
        return true;
    }
    // The size the block announces is checked before out is resized, so a damaged block cannot ask
    // for more memory than capacity.
    uint32_t plain = CompressionSupport::LZMACompression::GetUncompressedSize(bytes.data() + offset, size);
    if (plain == 0 || plain > capacity) {
        error = "LZMA block of " + std::to_string(size) + " bytes at " + std::to_string(offset) +
                ": uncompressed size " + std::to_string(plain) + " out of range";
        return false;
    }
    out.resize(plain);
    // plain goes in as the room in out and is compared afterwards: a block giving fewer bytes than
    // announced is refused.
    if (!CompressionSupport::LZMACompression::Instance().DecodeBlock(bytes.data() + offset, size, out.data(),
                                                                     &plain) ||
        plain != out.size()) {
        error = "LZMA block of " + std::to_string(size) + " bytes at " + std::to_string(offset) +
                " does not decompress";
        out.clear();
        return false;
    }
    return true;
}

bool ReadMapRoutingClusters(QVFFileReader& r, const SectionTable& t, std::vector<MapRoutingCluster>& clusters,
                            std::string& error)
{
    clusters.clear();
    if (t.routingBTree.Absent())
        return true;
    std::vector<RoutingBTreeEntry> entries;
    if (!ReadRoutingBTree(r, t.routingBTree.rootOffset, t.routingBTree.height, entries)) {
        // The reader's error is empty when the tree itself broke a rule, such as keys that do not
        // ascend, so that case gets its own text.
        error = "routing B-tree: " + (r.Error().empty() ? std::string("entries out of order or out of range")
                                                        : r.Error());
        return false;
    }
    std::vector<uint32_t> starts;
    uint32_t guidanceStart = UINT32_MAX;
    for (const RoutingBTreeEntry& e : entries) {
        starts.push_back(e.routingOffset);
        guidanceStart = std::min(guidanceStart, e.guidanceOffset);
    }
    // The lowest guidance offset closes the last routing record. With routing offsets 100 and 400
    // and guidance from 900, the lengths are 300 and 500.
    starts.push_back(guidanceStart);
    // The entries come in key order, which need not be offset order, and the search below needs
    // sorted starts.
    std::sort(starts.begin(), starts.end());
    for (const RoutingBTreeEntry& e : entries) {
        const std::string cluster = "routing cluster " + std::to_string(e.key);
        MapRoutingCluster c;
        c.entry = e;
        // The first start strictly greater than this one, so two entries with the same offset get
        // the same end.
        const auto next = std::upper_bound(starts.begin(), starts.end(), e.routingOffset);
        const uint32_t end = next == starts.end() ? UINT32_MAX : *next;
        if (end == UINT32_MAX) {
            error = cluster + ": its routing record has no end before the guidance block";
            return false;
        }
        std::string why;
        if (!ReadStoredRecord(r.Bytes(), e.routingOffset, end - e.routingOffset, e.flags & kRoutingCompressed,
                              onbrouting::kMaxRecordSize, c.routing, why)) {
            error = cluster + ", routing record: " + why;
            return false;
        }
        if (!ReadStoredRecord(r.Bytes(), e.guidanceOffset, e.guidanceSize, e.flags & kGuidanceCompressed,
                              onbguidance::kMaxRecordSize, c.guidance, why)) {
            error = cluster + ", guidance record: " + why;
            return false;
        }
        if (!ReadStoredRecord(r.Bytes(), e.namesOffset, e.namesLength, e.flags & kRoadNamesCompressed,
                              kMaxRoadNamesRecord, c.names, why)) {
            error = cluster + ", road-name record: " + why;
            return false;
        }
        if (!DecodeRoutingRecord(c.routing.data(), c.routing.size(), c.routingRecord, why) ||
            c.routingRecord.size != c.routing.size()) {
            error = cluster + ", routing record: " + Damage(why, c.routingRecord.size, c.routing.size());
            return false;
        }
        if (!DecodeGuidanceRecord(c.guidance.data(), c.guidance.size(), c.guidanceRecord, why) ||
            c.guidanceRecord.size != c.guidance.size()) {
            error = cluster + ", guidance record: " + Damage(why, c.guidanceRecord.size, c.guidance.size());
            return false;
        }
        // Only the counts are compared here, which lets callers use one index for both records'
        // edges and nodes.
        if (c.guidanceRecord.edges.size() != c.routingRecord.edges.size() ||
            c.guidanceRecord.nodes.size() != c.routingRecord.nodes.size()) {
            error = cluster + ": the guidance record's edges and nodes are not those of the routing record";
            return false;
        }
        clusters.push_back(std::move(c));
    }
    return true;
}

} // namespace qvftest

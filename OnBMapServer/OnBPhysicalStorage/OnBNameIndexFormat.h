// Name index: the stored key tree through which a device finds a city, postal code or street
// by typing its name byte by byte. Shared by the index writers and the resolver.
//
// All values are little-endian. Every node begins with a byte whose bits 0-1 give its kind:
//   0 data node        the bytes of an item's record chain (their layout belongs to the item)
//   1 reference        the node stands in another cluster of the same index
//   2 index node       one 3-byte entry per child
//
// Index node entry (3 bytes, entries one after another, in child order):
//   byte 0 bits 0-1     node kind 2, in the first entry only (0 in the others)
//   byte 0 bit 2        another entry follows
//   byte 0 bit 3        bit 12 of the child offset
//   u16 at 0, bits 4-15 bits 0-11 of the child offset
//   byte 2              key byte of the child
// The child offset (13 bits, below 8,192) counts from the first byte of the entry's cluster.
// Key bytes: 0 for a name that ends at this level, 1 for a top-entry data node, else the
// name byte at the child's key position.
//
// Reference (4 bytes):
//   u16 at 0            bits 0-1 node kind 1; bits 2-15 cluster index (14 bits)
//   u16 at 2            hit count of the index node holding the reference, 0xFFFF from 65,536 on
//
// Stored index (a block): the head, then the further clusters one after another.
//   head                offset array of the further clusters' sizes (u16 count n; when n > 0
//                       u32 base 0 and n u32 cumulative end offsets), then the root cluster
//   clusters            cluster i starts at its offset-array offset from the first cluster
// The root node lies 2 bytes into the head when n = 0, else 6 + 4n bytes.
#ifndef ONB_ONBNAMEINDEXFORMAT_H
#define ONB_ONBNAMEINDEXFORMAT_H

#include <cstdint>

namespace onbnameindex {

enum NodeKind : uint8_t { kDataNode = 0, kReferenceNode = 1, kIndexNode = 2, kNoNodeKind = 3 };

constexpr uint8_t kKindMask = 0x03;
constexpr uint8_t kMoreEntriesBit = 0x04;
constexpr uint8_t kOffsetHighBit = 0x08;
constexpr uint32_t kEntrySize = 3;
constexpr uint32_t kEntryKeyPos = 2;
constexpr unsigned kOffsetLowShift = 4;
constexpr uint32_t kOffsetLowMask = 0x0FFF;
constexpr uint32_t kOffsetHighValue = 0x1000;
constexpr uint32_t kOffsetLimit = 0x2000; // child offsets are below 8,192

constexpr uint32_t kReferenceSize = 4;
constexpr unsigned kClusterIndexShift = 2;
constexpr uint32_t kMaxClusterIndex = 0x3FFF;
constexpr uint32_t kReferenceHitsPos = 2;
constexpr uint32_t kSaturatedHits = 0xFFFF;

// Key bytes with a meaning of their own.
constexpr uint8_t kEndOfNameKey = 0;
constexpr uint8_t kTopEntryKey = 1;

// Head: the offset array of the further clusters, 32-bit form.
constexpr uint32_t kEmptyHeadArraySize = 2;
constexpr uint32_t kHeadArrayFixedSize = 6;
constexpr uint32_t kHeadArrayEntrySize = 4;

inline uint8_t Kind(const uint8_t* node)
{
    return node[0] & kKindMask;
}
inline bool HasMoreEntries(const uint8_t* entry)
{
    return (entry[0] & kMoreEntriesBit) != 0;
}
inline uint32_t EntryOffset(const uint8_t* entry)
{
    const uint32_t word = static_cast<uint32_t>(entry[0]) | (static_cast<uint32_t>(entry[1]) << 8);
    return (word >> kOffsetLowShift) + ((entry[0] & kOffsetHighBit) ? kOffsetHighValue : 0);
}
inline uint8_t EntryKey(const uint8_t* entry)
{
    return entry[kEntryKeyPos];
}
inline uint32_t ReferenceClusterIndex(const uint8_t* reference)
{
    return (static_cast<uint32_t>(reference[0]) | (static_cast<uint32_t>(reference[1]) << 8)) >> kClusterIndexShift;
}
inline uint32_t ReferenceHits(const uint8_t* reference)
{
    return static_cast<uint32_t>(reference[kReferenceHitsPos]) |
           (static_cast<uint32_t>(reference[kReferenceHitsPos + 1]) << 8);
}
// Where the root node lies in a head whose offset array counts n clusters.
inline uint32_t RootOffset(uint32_t clusterCount)
{
    return clusterCount == 0 ? kEmptyHeadArraySize : kHeadArrayFixedSize + kHeadArrayEntrySize * clusterCount;
}

} // namespace onbnameindex

#endif

// The name indexes of the geocoding block as the tests read them, written from the layouts alone
// (it shares no code with the writer or the project's resolver): every key of a stored index with
// its data node, walked depth first from the root through the index nodes and the references into
// the further clusters, and the entries of the data nodes of the three kinds of index (city names
// and postal codes, the street index of an area, the local street index of a smallest unit).
// Every offset, count and node is checked against the bytes of its index.
//
// Stored index: a head (u16 n, when n > 0 a u32 base and n u32 cumulative end offsets of the
// further clusters, then the root cluster), the further clusters right behind the head. A node's
// bits 0-1: 0 data node, 1 reference (u16: bits 2-15 the cluster index), 2 index node (3-byte
// entries: bit 2 another follows, bit 3 and bits 4-15 the 13-bit child offset from the cluster's
// first byte, byte 2 the key byte: 0 the name ends, 1 a top entry).
#ifndef QVF_TEST_QVF_NAME_INDEX_READER_H
#define QVF_TEST_QVF_NAME_INDEX_READER_H

#include <cstdint>
#include <string>
#include <vector>

namespace qvftest {

// The data-node kind of an index, which gives the size of its nodes.
enum class IndexNodes { kCity, kAreaStreets, kLocalStreets };

// A data node and the key bytes that lead to it. The index stops a key's path where no other key
// shares it, so the path is the whole name only when it ends with the name's 0.
struct IndexKey {
    std::string key;    // the path's key bytes without a closing 0 or 1
    bool whole = false; // the path ends with the name's 0: key is the whole name
    bool top = false;   // the path ends with key byte 1: a top entry
    std::vector<uint8_t> node;
};

// Every key of the index whose head lies at `head` (headLength bytes) and whose further clusters
// follow it within `available` bytes from `head`, in tree order.
bool ReadNameIndex(const std::vector<uint8_t>& bytes, uint64_t head, uint32_t headLength, uint64_t available,
                   IndexNodes nodes, std::vector<IndexKey>& keys, std::string& error);

// City-name, state and zip index nodes: 5-byte city entries (an area: cluster id and index, the
// importance) or, with bit 2 of the first byte, 13-byte position entries.
struct CityIndexEntry {
    bool position = false;
    uint32_t cluster = 0, index = 0, importance = 0; // city entries
    int32_t x = 0, y = 0;                            // position entries (cluster: the order-8 area's)
    uint32_t extra = 0;
};
bool DecodeCityNode(const std::vector<uint8_t>& node, std::vector<CityIndexEntry>& out, std::string& error);

// Street index nodes: the unit (area index only), the street's position in the unit's street
// set, the major and minor id.
struct StreetIndexEntry {
    uint32_t unit = 0, street = 0, major = 0, minor = 0;
};
bool DecodeStreetNode(const std::vector<uint8_t>& node, bool local, std::vector<StreetIndexEntry>& out,
                      std::string& error);

} // namespace qvftest

#endif

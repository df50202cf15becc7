// Data nodes of the city-name, state and zip indexes of the geocoding block (little-endian).
// A key leads to one node: a chain of entries, each naming an area (city node) or a position
// (position node, extended postal codes). Bit 2 of the first byte tells the two apart.
//
// City entry (5 bytes):
//   byte 0 bits 0-2    0
//   byte 0 bit 3       another entry follows
//   u16 at 0 bits 4-15 index of the area inside its administrative cluster (12 bits)
//   u16 at 2           administrative cluster id
//   byte 4             importance (0..255)
// Position entry (13 bytes):
//   byte 0 bits 0-1    0
//   byte 0 bit 2       set in the first entry of a node only
//   byte 0 bits 3-4    0
//   byte 0 bit 5       another entry follows
//   byte 0 bits 6-7    0
//   i32 at 1, at 5     mercator x, y
//   u16 at 9           administrative cluster id of the order-8 area holding the position
//   u16 at 11          extra value (0 for extended postal codes)
#ifndef ONB_ONBCITYNAMEINDEXDATANODE_H
#define ONB_ONBCITYNAMEINDEXDATANODE_H

#include <cstdint>
#include <string>
#include <vector>

namespace OnBCityNameIndexDataNode {

constexpr uint32_t kEntrySize = 5;
constexpr uint8_t kKindBits = 0x03;
constexpr uint8_t kPositionNodeBit = 0x04;
constexpr uint8_t kMoreBit = 0x08;
constexpr unsigned kIndexShift = 4;
constexpr unsigned kIndexWidth = 12;
constexpr uint32_t kMaxIndex = 0x0FFF;
constexpr uint32_t kClusterPos = 2;
constexpr uint32_t kMaxCluster = 0xFFFF;
constexpr uint32_t kImportancePos = 4;

struct Entry {
    uint32_t m_index = 0;
    uint32_t m_clusterId = 0;
    uint32_t m_importance = 0;
    bool operator==(const Entry&) const = default;
};

// Stores one entry at out (5 bytes); false when index or cluster id do not fit (the bits that
// fit are stored).
bool WriteEntry(const Entry& e, bool more, uint8_t* out);
// The entries of a node of size bytes; false with the reason when it is no city node (an entry
// with bits 0-2 set), its chain passes size, or bytes are left after the chain.
bool Read(const uint8_t* node, uint32_t size, std::vector<Entry>& out, std::string* error = nullptr);

} // namespace OnBCityNameIndexDataNode

namespace OnBZipNameIndexPositionNode {

constexpr uint32_t kEntrySize = 13;
constexpr uint8_t kKindBits = 0x03;
constexpr uint8_t kPositionNodeBit = 0x04;
constexpr uint8_t kReservedBits = 0x18;
constexpr uint8_t kMoreBit = 0x20;
constexpr uint8_t kUnusedBits = 0xC0;
constexpr uint8_t kZeroBits = kKindBits | kReservedBits | kUnusedBits; // in every entry
constexpr uint32_t kXPos = 1;
constexpr uint32_t kYPos = 5;
constexpr uint32_t kClusterPos = 9;
constexpr uint32_t kExtraPos = 11;
constexpr uint32_t kMaxValue = 0xFFFF;

struct Entry {
    int32_t m_x = 0;
    int32_t m_y = 0;
    uint32_t m_clusterId = 0;
    uint32_t m_extra = 0;
    bool operator==(const Entry&) const = default;
};

// Stores one entry at out (13 bytes); false when cluster id or extra value do not fit.
bool WriteEntry(const Entry& e, bool first, bool more, uint8_t* out);
// The entries of a node of size bytes; false with the reason when it is no position node, its
// chain passes size, or bytes are left after the chain.
bool Read(const uint8_t* node, uint32_t size, std::vector<Entry>& out, std::string* error = nullptr);

} // namespace OnBZipNameIndexPositionNode

#endif

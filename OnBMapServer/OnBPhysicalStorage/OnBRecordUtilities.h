// Small on-board record utilities shared by the exporters.
//
// Postal-code record (OnBZip):
//   byte 0 bits 0-1  kind: 0 number in 2 bytes, 1 in 3 bytes, 2 in 4 bytes, 3 characters
//   byte 0 bits 2-3  0
//   byte 0 bits 4-7  length of what follows (2, 3, 4, or the character count 0..15)
//   byte 1 ..        the number, little-endian, or the characters (no terminating zero)
//
// Street set record (OnBStreetSet), as read:
//   0  S simple streets   1  C complex streets   2  R cluster references
//   3 + 3k           cluster reference k (u24)
//   3 + 3R + 2i      simple street i: edge position; bits 0-3 cluster reference index, bit 4 flag
//   3 + 3R + 2S + 5j complex street j: byte 0 bit 7 edge list present, bit 6 flag,
//                    bits 2-5 4-bit value, bits 0-1 2-bit value; bytes 1-2 first edge (edge
//                    position, cluster reference index); bytes 3-4 with bit 7 a u16 (bit 0 a
//                    list follows, bits 1-15 its offset from the end of the complex table),
//                    without bit 7 a second edge
//   behind the complex table: edge lists, 2 bytes per edge (edge position; bits 0-6 cluster
//                    reference index, bit 7 another edge follows)
// An edge is (cluster reference << 8) | edge position.
//
// House-number ranges of a road-name cluster: they start at the u16 position at bytes 1-2.
// A range's first byte: bit 0 short form (3 bytes, else 6), high nibble its value: 0..13 as
// is, 14 = the byte behind the range (one more byte), 15 = end of the list. The value is the
// distance in entries from the previous range's entry (the first range: its entry number;
// 0: another range of the same entry).
#ifndef ONB_ONBRECORDUTILITIES_H
#define ONB_ONBRECORDUTILITIES_H

#include <cstdint>
#include <string>
#include <vector>

class OnBZip {
public:
    static constexpr uint32_t kMaxLength = 15;
    enum Kind : uint8_t { kNumber2 = 0, kNumber3 = 1, kNumber4 = 2, kCharacters = 3 };

    // The record lives at dest (at least 16 bytes).
    explicit OnBZip(uint8_t* dest) : m_record(dest) {}

    // Stores the postal code; result: the record size in bytes (0 when the text is longer
    // than 15 characters, which is also asserted).
    uint32_t SetZipCode(const char* text);
    // Stores the length nibble (0..15, asserted) and reads it back.
    bool SetLength(uint32_t length);

    uint8_t GetKind() const { return m_record[0] & 0x03; }
    uint32_t GetLength() const { return m_record[0] >> 4; }
    uint32_t GetSize() const { return 1 + GetLength(); }
    // The postal code as text (the number in decimal).
    std::string GetZipCode() const;

private:
    uint8_t* m_record;
};

struct OnBStreetData {
    std::vector<uint32_t> m_edges;
    bool m_flag = false;
    uint8_t m_value4 = 0;
    uint8_t m_value2 = 0;
};

class OnBStreetSet {
public:
    OnBStreetSet(const uint8_t* record, uint32_t size) : m_record(record), m_size(size) {}

    uint32_t GetSimpleCount() const { return m_size > 0 ? m_record[0] : 0; }
    uint32_t GetComplexCount() const { return m_size > 1 ? m_record[1] : 0; }
    uint32_t GetReferenceCount() const { return m_size > 2 ? m_record[2] : 0; }

    // Reads street index (simple streets first, then complex ones). False for an index
    // outside the set or a record whose counts, indexes or lists pass its end (the error
    // text then names the field).
    bool GetStreet(uint32_t index, OnBStreetData& street, std::string* error = nullptr) const;

private:
    bool Edge(uint32_t edgePos, uint32_t refIndex, OnBStreetData& street, std::string* error) const;
    const uint8_t* m_record;
    uint32_t m_size;
};

namespace OnBStorageRoadNameCluster {

constexpr uint32_t kHouseNumberEntries = 256;
constexpr uint32_t kNoRange = 0xFFFFFFFF;

// Fills table (256 entries) with the position (from the cluster's first byte) of the first
// range of each entry, kNoRange for an empty entry. False when the list passes the cluster's
// end or an entry beyond 255 is reached (asserted).
bool GetHouseNumberRanges(const uint8_t* cluster, uint32_t clusterSize, std::vector<uint32_t>& table);

} // namespace OnBStorageRoadNameCluster

// The two-byte key that the geocoding export hands to its record readers (little-endian value
// of the two bytes). A key starts cleared: both bytes 0.
struct OnBTwoByteKey {
    uint8_t m_bytes[2] = {0, 0};
    uint16_t GetValue() const { return static_cast<uint16_t>(m_bytes[0] | (m_bytes[1] << 8)); }
};
inline void ClearTwoByteKey(OnBTwoByteKey& key)
{
    key.m_bytes[0] = 0;
    key.m_bytes[1] = 0;
}

// Integer direction of (dx, dy) in degrees, 0 = north, clockwise, as the device computes it.
int32_t ComputeAngleDegrees(int32_t dx, int32_t dy);

// Byte size of a routing R-tree leaf of count entries.
inline uint32_t RoutingRTreeNodeSize(uint32_t count)
{
    return count * 32 + 12;
}

// Length in bytes of a guidance extension (type byte first): 2 for type 1, the low nibble of
// byte 1 for type 2, byte 1 for type 3; 0 (asserted) for any other type.
uint32_t GuidanceExtensionLength(const uint8_t* extension);

#endif

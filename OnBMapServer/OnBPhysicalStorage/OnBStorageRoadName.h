// Road-name clusters and road-name records: the layout the road-name export writes and these
// accessors read (little-endian; positions from the cluster's first byte unless said otherwise).
//
// Road-name cluster:
//   0        u8   country code of the routing cluster (copied into every reference)
//   1-2      u16  H: position of the house-number part (HouseNumberExporter.h)
//   3        u8   bit 0: multi-language cluster, every name entry of a list that carries languages
//                 is followed by its on-board language byte; bit 2: phonemes, every such entry
//                 (and its byte) is followed by a zero-terminated phoneme text; bit 1 is 0
//   4        u8   on-board language code of the cluster (the byte of an entry without one)
//   5-6      u16  N: smallest-unit references
//   7        N x u32 references (bits 0-15 the unit's index in its order-8 area, bits 16-31 the
//                 low 16 bits of its administrative cluster's id), then 4 zero bytes (N > 0)
//   T        E x u16 position of each routing edge's record; T = 7 (N = 0) or 11 + 4N
//   then     the road-name records, then the house-number part at H (ends with 0xF0)
//
// Road-name record (positions inside it from the record's first byte):
//   0        flags: bit 0 alternate names (part A), bit 1 route numbers (part B), bit 2 sign posts
//            (part C), bit 3 additional information (the referenced text), bit 4 exit number
//   1        index of the record's smallest-unit reference; 255 none
//   2 ..     one u16 position per set flag, in flag order (bit 3: of the referenced text, bit 4:
//            of the exit number)
//   then     the official names: count byte, name entries
//   part A   count byte, name entries (with languages and phonemes)
//   part B   count byte, count info bytes (bits 0-4 route type, bit 5 compass direction given,
//            bits 6-7 the direction), plain texts
//   part C   count byte, count info bytes (bit 0 direction A-B, bits 1-2 kind: 0 route, 1 exit
//            number, 2 official name, 3 compass direction; bit 3 sign text type 1), name entries
//   bit 3    a plain text         bit 4    a plain text
// A name entry is a zero-terminated text with the byte and the phoneme text of cluster byte 3; a
// plain text is a zero-terminated text alone.
//
// Every position and text is checked against the end of the cluster; a reference that holds no
// record gives 0 and empty texts.
#ifndef ONB_ONBSTORAGEROADNAME_H
#define ONB_ONBSTORAGEROADNAME_H

#include <cstdint>

struct OnBRoadNameText {
    const char* m_text = "";
    uint8_t m_byte = 0;
    const char* m_second = "";
};

struct OnBStorageRoadNameRef {
    const uint8_t* m_cluster = nullptr;
    uint32_t m_clusterSize = 0;
    uint32_t m_recordPos = 0; // position of the record in the cluster
    uint8_t m_clusterByte = 0;
    uint8_t m_textFlags = 0; // the three bits of cluster byte 3
    uint8_t m_defaultByte = 0;
    uint32_t m_valueTablePos = 0;
    bool IsSet() const { return m_cluster != nullptr; }
};

namespace OnBStorageRoadNameCluster {

constexpr uint32_t kValueTablePos = 5;
constexpr uint8_t kTextByteFollows = 0x01;
constexpr uint8_t kCopiedBit = 0x02;
constexpr uint8_t kSecondTextFollows = 0x04;

// Fills ref for road name index of the cluster; false (ref cleared) when the cluster is too
// short or the record position lies outside it.
bool GetRoadName(const uint8_t* cluster, uint32_t clusterSize, uint32_t index, OnBStorageRoadNameRef& ref);
void Reset(OnBStorageRoadNameRef& ref);

} // namespace OnBStorageRoadNameCluster

namespace OnBStorageRoadName {

constexpr uint8_t kPartA = 0x01;
constexpr uint8_t kPartB = 0x02;
constexpr uint8_t kPartC = 0x04;
constexpr uint8_t kReferencedText = 0x08;
constexpr uint8_t kTwoBytes = 0x10;
constexpr uint8_t kNoValue = 255;

uint32_t GetPartACount(const OnBStorageRoadNameRef& ref);
uint32_t GetPartBCount(const OnBStorageRoadNameRef& ref);
uint32_t GetPartCPosition(const OnBStorageRoadNameRef& ref);
uint32_t GetPartCCount(const OnBStorageRoadNameRef& ref);
uint32_t HasReferencedText(const OnBStorageRoadNameRef& ref);
// The byte behind the header, the referenced-text position (bit 3) and the two bytes (bit 4).
bool GetByteBehindHeader(const OnBStorageRoadNameRef& ref, uint8_t& byte, uint32_t& referencedPos, uint8_t two[2]);
bool GetName(const OnBStorageRoadNameRef& ref, uint32_t n, OnBRoadNameText& out);
bool GetPartAText(const OnBStorageRoadNameRef& ref, uint32_t n, OnBRoadNameText& out);
bool GetPartCEntry(const OnBStorageRoadNameRef& ref, uint32_t n, uint8_t& byte, OnBRoadNameText& out);
const char* GetReferencedText(const OnBStorageRoadNameRef& ref);
// The number of official names (the count byte before the name table).
uint32_t GetNameCount(const OnBStorageRoadNameRef& ref);
// Entry n of part B: its info byte and its plain text.
bool GetPartBEntry(const OnBStorageRoadNameRef& ref, uint32_t n, uint8_t& info, const char*& text);
// The plain text behind the position in the two bytes of flag bit 4; "" without one.
const char* GetTwoBytesText(const OnBStorageRoadNameRef& ref);
// The value chosen by byte 1, as high and low 16 bits; false for index 255 or no record.
bool GetValue(const OnBStorageRoadNameRef& ref, uint16_t& high, uint16_t& low);

} // namespace OnBStorageRoadName

#endif

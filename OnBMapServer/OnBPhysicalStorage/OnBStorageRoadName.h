// Read accessors of road-name clusters and road-name records (written by the road-name export).
//
// Road-name cluster:
//   0      byte copied into every road-name reference of the cluster
//   1-2    u16 position of the house-number ranges
//   3      bit 0: each text of a text table is followed by one byte; bit 2: each text (and its
//          byte) is followed by a second zero-terminated text; bit 1 copied, read nowhere here
//   4      the byte standing in for a text's byte when bit 0 is clear
//   5      value table: offset array of the 32-bit form (u16 n, u32 base, n x u32)
//   behind one u16 per road name: position of its record from the cluster's first byte
//
// Road-name record:
//   0      flags: bit 0 part A, bit 1 part B, bit 2 part C, bit 3 referenced text, bit 4 two bytes
//   1      value index: 255 none, 0 the value table's base, k >= 1 its stored entry k - 1
//   2 ..   u16 positions (from the record's first byte) of part A, B, C, each only when present
//   then   u16 position of the referenced text (bit 3); then two bytes (bit 4); then one byte;
//          then the name table (a text table; its first entry is the name)
//   part A: count byte, text table   part B: count byte   part C: count L, L bytes, text table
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
// The value chosen by byte 1, as high and low 16 bits; false for index 255 or no record.
bool GetValue(const OnBStorageRoadNameRef& ref, uint16_t& high, uint16_t& low);

} // namespace OnBStorageRoadName

#endif

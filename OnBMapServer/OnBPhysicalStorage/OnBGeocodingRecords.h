// Readers of the records of the geocoding block (all little-endian). Every reader takes the
// bytes that are available from its start and answers false (or 0) instead of reading past them.
//
// Administrative record (kinds by bits 0-1 of byte 0: 0 country, 1 area of a cluster without
// municipalities, 2 municipality with its postal units, 3 area of a cluster with municipalities):
//   0-1    bits 0-1 kind, bits 2-15 index of the parent in its administrative cluster (the
//          alternative record: the whole u16 is the index)
//   2-3    administrative cluster id of the parent (a country parent, which is in no cluster:
//          cluster 0 and the index all ones)
//   4-11   city centre x, y (u32 each)
//   12-17  street-index section: u32 offset from the cluster's first byte, u16 head length
//   18-33  kinds 2 and alternative: rectangle x-min, y-max, x-max, y-min (i32 each)
//   kinds 0, 1, 3: name block at 18
//   kind 2: at 34 the unit table (u16 n; n > 0: u32 base 0, n u24 end offsets counted from the
//          area's first unit record), name block after it
//   alternative: at 34 u16 n, n x (u16 cluster id, u16 position in its municipality), names
// Name block, single-language form: entries "text\0" (an adornment as " (adornment)" before the
// zero), then one more zero; multi-language form: per text "text\0" and its language bytes (bits
// 0-6 the code, 127 = 0; bit 7 another byte follows), then one zero. A block without names is 0.
//
// Administrative cluster: byte 0 flags (bit 0 multi-language names, bit 1 street indexes, bit 2
// alternative cluster); a regular cluster has at 1 a u16 count n and n u16 record offsets counted
// from byte 1; an alternative cluster has its one record at byte 1.
//
// Smallest-unit record: 0-1 cluster id and 2-3 index of the unit's area, 4-9 local-street-index
// section, 10 postal code (OnBZip), then the street set.
//
// World record: byte 0 = 1, u16 N at 1, N u16 offsets counted from byte 1, the country records.
// Country record: 18 RDS country code, 19 internal country id, 24 flags, 25 language, 26-41
// rectangle (x-min, y-min, x-max, y-max), 42 u32 index height, 46 u32 index root, 50/56/62
// sections, 68 the TMC table (u8 country code, u8 n, 13 n bytes), u16 count (0) of 8-byte
// entries, the state part (flag bit 5), three word lists (texts, closing zero), the names.
// Administrative-cluster index: nodes of 4000 bytes; a leaf u32 n, n x (i32 cluster id, u32
// offset, u32 length, u32 index length, u32 unit length); inner nodes as OnBBTree reads them.
#ifndef ONB_ONBGEOCODINGRECORDS_H
#define ONB_ONBGEOCODINGRECORDS_H

#include <cstdint>
#include <string>
#include <vector>

struct OnBAdministrativeName {
    std::string m_text;
    std::vector<uint8_t> m_languages; // multi-language form: the codes as read (127 read as 0)
};

namespace OnBAdministrative {
constexpr uint32_t kHeaderSize = 18;
constexpr uint32_t kRectSize = 16;
constexpr uint32_t kUnitTablePos = 34;
constexpr uint8_t kKindCountry = 0;
constexpr uint8_t kKindGeneral = 1;
constexpr uint8_t kKindOrder8 = 2;
constexpr uint8_t kKindGeneralWithUnits = 3;
constexpr uint8_t kNoLanguage = 127;
constexpr uint8_t kMoreLanguages = 0x80;

inline uint8_t ReadLanguage(uint8_t byte)
{
    const uint8_t v = byte & 0x7F;
    return v == kNoLanguage ? 0 : v;
}
inline bool HasMoreLanguages(uint8_t byte) { return (byte & kMoreLanguages) != 0; }
// Bytes of a language chain: every byte with bit 7, and the last one.
uint32_t GetLanguageChainLength(const uint8_t* chain, uint32_t available);
// Size of one entry (text, zero, and in the multi-language form its chain); 0 past available.
uint32_t SkipName(const uint8_t* entry, uint32_t available, bool multiLanguage);
// Byte size of a name block; 0 when it runs past available.
uint32_t GetNameListSize(const uint8_t* block, uint32_t available, bool multiLanguage);
// The entries of a name block; false when it runs past available.
bool ReadNames(const uint8_t* block, uint32_t available, bool multiLanguage, std::vector<OnBAdministrativeName>& out);

inline uint8_t GetKind(const uint8_t* record) { return record[0] & 3; }
uint32_t GetParentIndex(const uint8_t* record);
uint32_t GetParentCluster(const uint8_t* record);
// The rectangle at 18 as stored (x-min, y-max, x-max, y-min).
void GetRect(const uint8_t* record, int32_t out[4]);
} // namespace OnBAdministrative

namespace OnBAdminCluster {
constexpr uint8_t kMultiLanguage = 0x01;
constexpr uint8_t kStreetIndexes = 0x02;
constexpr uint8_t kAlternative = 0x04;
// Offsets (from the cluster's first byte) of the records of a regular cluster; false when the
// table runs past size or an offset points past it.
bool GetRecordOffsets(const uint8_t* cluster, uint32_t size, std::vector<uint32_t>& out);
} // namespace OnBAdminCluster

namespace OnBSmallestUnit {
constexpr uint32_t kZipPos = 10;
// The postal code as text ("%u" for numbers); false for a kind above 3 or a code past size.
bool GetZipText(const uint8_t* record, uint32_t size, std::string& out);
// Where the street set starts; 0 when the postal code runs past size.
uint32_t GetStreetSetPos(const uint8_t* record, uint32_t size);
} // namespace OnBSmallestUnit

namespace OnBCountryRecord {
constexpr uint32_t kFixedSize = 68;
constexpr uint32_t kRectPos = 26;
constexpr uint32_t kHeightPos = 42;
constexpr uint32_t kRootPos = 46;
constexpr uint32_t kCityIndexPos = 50;
constexpr uint32_t kZipIndexPos = 56;
constexpr uint32_t kFurtherPos = 62;
constexpr uint32_t kTmcTablePos = 68;
constexpr uint8_t kStates = 0x20;
// The rectangle at 26 (x-min, y-min, x-max, y-max).
void GetRect(const uint8_t* record, int32_t out[4]);
} // namespace OnBCountryRecord

namespace OnBWorld {
// Offsets (from the world record's first byte) of its country records; false when the record is
// not of the form 1, N, offsets or an offset points past size.
bool GetCountryOffsets(const uint8_t* world, uint32_t size, std::vector<uint32_t>& out);
} // namespace OnBWorld

#endif

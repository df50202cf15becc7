// The frame of a QVF map file: file header and section table.
//
// All numbers little-endian; every header byte not named here is 0.
//
// File header, offset 0, 492 bytes:
//   0x000 u16  0                      0x002 u16  0
//   0x004 u32  format version 36      0x008 u32  header size 492
//   0x00C u32  offset of the section table (492)
//   0x010 u32  offset of the geocoding section    0x014 u32  its length
//   0x018 u32  offset of the map zoom table       0x01C u32  its length (32)
//   0x020 u32  largest stored routing cluster     0x024 u32  number of routing layers
//   0x028 u32  routing clusters of layer 0
//   0x02C char[128] cluster database name, at most 127 characters, zero-padded
//   0x0AC char[128] output file name without folders, at most 127 characters, zero-padded
//   0x12C 4 x i32 bounding rectangle left, top, right, bottom (all 0: none)
//   0x13C u32  flags: bit 0 map compressed, 1 POI compressed, 2 geocoding compressed,
//              3 long-haul map, 4 names contain lower-case letters
//   0x140 u8   world region           0x141 u8   data supplier
//   0x142 u8   content kind: 2 supplier 3; 0 POI-only map; else 1
//   0x144 u32  section table size 236
//   0x150 u32  routing clusters of layer 7
//   0x154 u16  0x187
//   0x158 u32  export zone number (single zone) or 0
//   0x15C u16  major content version  0x15E u16  minor content version
//   0x164 u32  creation time, seconds since 1970 on the local wall clock
//   0x170 u32  master type
//
// The older form 32 (written by the GUI compiler) differs only in these: format version 32,
// header size 476 (the section table follows at 476), 283 at 0x154, 0x15C..0x173 all 0, flag bit 4
// never set, and both names stored as given (with their folders).
//
// Section table, offset 492 (476 in form 32), 236 bytes (59 u32), filled by the exporters in index pass 1:
//   0x00      2 words  routing cluster B-tree: height, root offset
//   0x08+12L  3 words  R-tree of routing layer L (0..7): height, root offset, last leaf offset
//   0x68+12Z  3 words  R-tree of map zoom level Z (0..7): height, root offset, root size
//   0xC8      1 word   0
//   0xCC      3 words  POI cluster R-tree: height, root offset, root size
//   0xD8      2 words  smallest and largest routing cluster key
//   0xE0      3 words  POI cluster B-tree: height, root offset, root size
#ifndef QVF_QVFFILELAYOUT_H
#define QVF_QVFFILELAYOUT_H

#include <cstdint>

namespace QVFFileLayout {

constexpr uint32_t kHeaderSize = 492;
constexpr uint32_t kSectionTableSize = 236;
constexpr uint32_t kFrameSize = kHeaderSize + kSectionTableSize; // 728
constexpr uint32_t kFormatVersion = 36;
constexpr uint16_t kConstant154 = 0x187;
constexpr uint32_t kNameFieldSize = 128;

// The header forms the writer knows (ExportController::SetFormatVersion).
struct HeaderForm {
    uint32_t version;
    uint32_t headerSize;
    uint16_t constant154;
    bool hasVersionsTimeAndMasterType; // 0x15C, 0x15E, 0x164, 0x170
    bool hasLowerCaseFlag;             // flag bit 4
    bool namesWithFolders;             // 0x02C and 0x0AC hold the names as given
};
constexpr HeaderForm kForm36{36, 492, 0x187, true, true, false};
constexpr HeaderForm kForm32{32, 476, 283, false, false, true};

// Header fields.
constexpr uint32_t kFormatVersionPos = 0x004;
constexpr uint32_t kHeaderSizePos = 0x008;
constexpr uint32_t kSectionTablePos = 0x00C;
constexpr uint32_t kGeocodingOffsetPos = 0x010;
constexpr uint32_t kGeocodingLengthPos = 0x014;
constexpr uint32_t kZoomTableOffsetPos = 0x018;
constexpr uint32_t kZoomTableLengthPos = 0x01C;
constexpr uint32_t kMaxRoutingClusterPos = 0x020;
constexpr uint32_t kRoutingLayersPos = 0x024;
constexpr uint32_t kLayer0ClustersPos = 0x028;
constexpr uint32_t kClusterDbNamePos = 0x02C;
constexpr uint32_t kFileNamePos = 0x0AC;
constexpr uint32_t kRectanglePos = 0x12C;
constexpr uint32_t kFlagsPos = 0x13C;
constexpr uint32_t kWorldRegionPos = 0x140;
constexpr uint32_t kSupplierPos = 0x141;
constexpr uint32_t kContentKindPos = 0x142;
constexpr uint32_t kSectionTableSizePos = 0x144;
constexpr uint32_t kLayer7ClustersPos = 0x150;
constexpr uint32_t kConstant154Pos = 0x154;
constexpr uint32_t kExportZonePos = 0x158;
constexpr uint32_t kMajorVersionPos = 0x15C;
constexpr uint32_t kMinorVersionPos = 0x15E;
constexpr uint32_t kCreationTimePos = 0x164;
constexpr uint32_t kMasterTypePos = 0x170;

// Flag bits at kFlagsPos.
constexpr uint32_t kFlagMapCompressed = 1u << 0;
constexpr uint32_t kFlagPOICompressed = 1u << 1;
constexpr uint32_t kFlagGeocodingCompressed = 1u << 2;
constexpr uint32_t kFlagLongHaul = 1u << 3;
constexpr uint32_t kFlagLowerCaseNames = 1u << 4;

// Content kinds at kContentKindPos.
constexpr uint8_t kContentPOIOnly = 0;
constexpr uint8_t kContentFull = 1;
constexpr uint8_t kContentSupplier3 = 2;
constexpr uint8_t kSupplierWithOwnKind = 3;

// Section table entries (byte offsets inside the table).
constexpr uint32_t kRoutingBTreePos = 0x00;
constexpr uint32_t kRoutingRTreePos = 0x08; // + 12 * layer
constexpr uint32_t kMapRTreePos = 0x68;     // + 12 * zoom level
constexpr uint32_t kPOIRTreePos = 0xCC;
constexpr uint32_t kRoutingKeyRangePos = 0xD8;
constexpr uint32_t kPOIBTreePos = 0xE0;
constexpr uint32_t kTreeEntrySize = 12;

} // namespace QVFFileLayout

#endif

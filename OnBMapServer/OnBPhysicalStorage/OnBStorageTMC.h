// TMC location unit blocks: element headers, value and reference elements, edge references,
// and one reader of a whole unit.
//
// Unit block (little-endian, offsets from the unit's first byte):
//   cluster array   u8 c, then c u24 keys (routing layer << 21 | cluster number), at most 64
//   header          4 bytes per element: u16 (bits 0-2 kind, bits 3-15 element offset),
//                   i8 next delta, i8 previous delta (in header entries; 0 = none)
//   elements        value elements (kinds 0-3) and 2-byte reference elements (kinds 4-6)
//   linear refs     per entry: first name NUL, second name NUL
// Value element:
//   0 u16 distance from the element's first byte to its linear reference entry (0 = none)
//   2 u8 P, 3 u8 previous chain counter, 4 u8 N, 5 u8 next chain counter
//   6 u8 flags: bit 0 code follows, bit 1 name follows, bit 3 routing edge dropped,
//     bit 4 junction edge dropped (bits 2, 5-7 zero)
//   7 u8 bits 0-2 J+, bits 3-5 J-
//   8 P + N routing edge references of 2 bytes, J+ + J- junction references of 3 bytes,
//     u16 location code (flag bit 0), name and NUL (flag bit 1)
// Routing edge reference: byte 0 bit 0 direction A to B, bit 1 internal, bits 2-7 cluster array
// index; byte 1 edge index in the cluster. Junction reference: byte 0 ramp number; byte 1 bit 0
// direction A to B, bit 1 type 2, bits 2-7 cluster array index; byte 2 edge index.
//
// Country TMC table (in the country record of the geocoding block): u8 RDS country code (0
// without entries), u8 n, n entries of 13 bytes: 0 u8 location table number, 1 u8 conditional
// access type, 2 u8 levels of the location B-tree, 3 u32 its root node's file offset, 7 u32 file
// offset of the location block array, 11 u16 its size. A device finds a location through the
// entry of its table: the B-tree (4000-byte nodes, u16 code to u16 unit and u8 element) gives the
// unit, the block array (24-bit offset array) the unit's bytes, the header the element.
#ifndef ONB_ONBSTORAGETMC_H
#define ONB_ONBSTORAGETMC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OnBTMC {

// Element kinds of the header.
enum Kind : uint8_t {
    kInside = 0,   // value: inside a chain or ring
    kFirst = 1,    // value: first location of a chain that goes on
    kLast = 2,     // value: last location of a chain
    kSingle = 3,   // value: chain of one location
    kOutside = 4,  // reference: outside the export, inside a chain
    kBefore = 5,   // reference: the location before the unit's first value element
    kAfter = 6,    // reference: outside at a chain end, or the next location after a split
};
inline bool IsValueKind(uint32_t kind) { return kind <= kSingle; }

constexpr uint32_t kMaxUnitSize = 8192;
constexpr uint32_t kMaxClusters = 64;
constexpr uint32_t kMaxElementOffset = 0x1FFF;
constexpr uint32_t kHeaderEntrySize = 4;
constexpr uint32_t kReferenceSize = 2;
constexpr uint32_t kRoutingRefSize = 2;
constexpr uint32_t kJunctionRefSize = 3;
constexpr uint32_t kValueFixedSize = 8;
constexpr uint16_t kNoLinearReference = 0xFFFF; // placeholder until the unit is closed

constexpr uint8_t kFlagCode = 0x01;
constexpr uint8_t kFlagName = 0x02;
constexpr uint8_t kFlagRoutingCut = 0x08;
constexpr uint8_t kFlagJunctionCut = 0x10;

struct HeaderEntry {
    uint8_t kind = 0;
    uint16_t offset = 0;
    int8_t nextDelta = 0;
    int8_t previousDelta = 0;
    bool operator==(const HeaderEntry&) const = default;
};

struct RoutingEdgeRef {
    bool directionAB = false;
    bool internal = false;
    uint8_t clusterIndex = 0;
    uint8_t edgeIndex = 0;
    bool operator==(const RoutingEdgeRef&) const = default;
};

struct JunctionEdgeRef {
    uint8_t rampNumber = 0;
    bool directionAB = false;
    bool type2 = false;
    uint8_t clusterIndex = 0;
    uint8_t edgeIndex = 0;
    bool operator==(const JunctionEdgeRef&) const = default;
};

constexpr uint32_t kTableHeadSize = 2;
constexpr uint32_t kTableEntrySize = 13;

struct TableEntry {
    uint8_t tableNumber = 0;
    uint8_t caType = 0; // conditional access: 0 none, 1 CA_Lite, 2 CA_Info_ENCRYPTED
    uint8_t levels = 0; // of the location B-tree; 1: the root is a leaf
    uint32_t root = 0;
    uint32_t arrayOffset = 0;
    uint16_t arraySize = 0;
    bool operator==(const TableEntry&) const = default;
};

struct ValueElement {
    uint16_t linearReference = 0;
    uint8_t previousChainCounter = 0;
    uint8_t nextChainCounter = 0;
    uint8_t flags = 0;
    std::vector<RoutingEdgeRef> fromPrevious;
    std::vector<RoutingEdgeRef> toNext;
    std::vector<JunctionEdgeRef> posJunctions;
    std::vector<JunctionEdgeRef> negJunctions;
    uint16_t code = 0; // stored with flag bit 0
    std::string name;  // stored with flag bit 1
    bool operator==(const ValueElement&) const = default;
};

} // namespace OnBTMC

class OnBLocationElementHeaderWriter {
public:
    // Writes 4 bytes and reads them back; false for a kind above 6 or an offset above 13 bits.
    static bool Write(uint8_t* dest, const OnBTMC::HeaderEntry& e);
    static OnBTMC::HeaderEntry Read(const uint8_t* src);
};

class OnBLocationRoutingEdgeWriter {
public:
    // False for a cluster index above 63 (nothing written then).
    static bool Write(uint8_t* dest, const OnBTMC::RoutingEdgeRef& r);
    static OnBTMC::RoutingEdgeRef Read(const uint8_t* src);
};

class OnBLocationJunctionEdgeWriter {
public:
    static bool Write(uint8_t* dest, const OnBTMC::JunctionEdgeRef& r);
    static OnBTMC::JunctionEdgeRef Read(const uint8_t* src);
};

class OnBLocationElementReferenceWriter {
public:
    static void Write(uint8_t* dest, uint16_t code);
    static uint16_t Read(const uint8_t* src);
};

class OnBLocationElementValueWriter {
public:
    // Stored size of the element.
    static uint32_t Size(const OnBTMC::ValueElement& v);
    // Writes the element into out (resized to its size) and reads it back; false when a count
    // does not fit its field (routing lists 255, junction lists 7), the code flag does not agree
    // with the cut flags, the name flag does not agree with the name or the read-back differs.
    static bool Write(const OnBTMC::ValueElement& v, std::vector<uint8_t>& out);
    // Reads an element of at most size bytes; false (with the reason) when it runs past them.
    static bool Read(const uint8_t* src, size_t size, OnBTMC::ValueElement& v, uint32_t& used, std::string& error);
};

class OnBTMCTableEntryWriter {
public:
    // Writes the 13 bytes and reads them back; false when the read-back differs.
    static bool Write(uint8_t* dest, const OnBTMC::TableEntry& e);
    static OnBTMC::TableEntry Read(const uint8_t* src);
};

// The country TMC table of a country record.
class OnBTMCTableReader {
public:
    // Its RDS country code and entries; false (with the reason) when the entries run past
    // available.
    static bool Read(const uint8_t* table, size_t available, uint8_t& countryCode,
                     std::vector<OnBTMC::TableEntry>& entries, std::string& error);
};

// Reader of one stored unit: every part's extent is checked against the unit's bytes.
class OnBLocationUnitReader {
public:
    // Reads cluster array and header; false with the reason when a part runs past the unit,
    // an element offset lies inside the head or past the end, or a delta leaves the header.
    bool Open(const uint8_t* unit, size_t size, std::string& error);

    const std::vector<uint32_t>& Clusters() const { return m_clusters; }
    const std::vector<OnBTMC::HeaderEntry>& Header() const { return m_header; }
    size_t Size() const { return m_size; }
    // Start of the linear reference block: the end of the last element.
    uint32_t LinearReferenceStart() const { return m_linearStart; }

    // The element of a header entry; false with the reason when it is of the other sort or runs
    // past its bounds (a value element must end by the start of the linear reference block).
    bool GetValue(uint32_t element, OnBTMC::ValueElement& v, std::string& error) const;
    bool GetReference(uint32_t element, uint16_t& code, std::string& error) const;
    // The two names of a value element's linear reference; false when it has none (distance 0)
    // or the entry lies outside the linear reference block or lacks its NULs.
    bool GetLinearReference(uint32_t element, std::string& first, std::string& second, std::string& error) const;
    // Cluster key of a cluster array index; false past the array.
    bool GetClusterKey(uint8_t index, uint32_t& key) const;

private:
    bool ReadName(uint32_t pos, std::string& name, uint32_t& next) const;

    const uint8_t* m_unit = nullptr;
    size_t m_size = 0;
    uint32_t m_linearStart = 0;
    std::vector<uint32_t> m_clusters;
    std::vector<OnBTMC::HeaderEntry> m_header;
};

#endif

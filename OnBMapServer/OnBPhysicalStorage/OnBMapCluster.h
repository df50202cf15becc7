// On-board map cluster: the polygons, edges and labelled points of one tile of one zoom level of
// the map drawing, coordinates relative to the tile. All numbers little-endian, offsets counted
// from the first byte of the record, texts 8-bit and zero-terminated.
//
// Cluster record (P polygon blocks, E edge blocks, T point blocks, C country codes)
//   0x00            u32       boundary x-min (signed mercator)
//   0x04            u32       boundary y-min
//   0x08            u32       boundary x-max
//   0x0C            u32       boundary y-max
//   0x10            u16       unit size: mercator units per coordinate unit
//   0x12            u16       P
//   0x14            u16       E
//   0x16            u16       T
//   0x18            u16       end offset of the polygon records
//   0x1A            u16       end offset of the edge records
//   0x1C            u16       end offset of the point records: the record size
//   0x1E            u8        C (at most 32)
//   0x1F            C x u8    country codes of the named edges, in the order first met
//   0x1F + C        4 x (P+E+T) block table: u16 element type, u16 offset of the block's first
//                             element; the P polygon blocks, then the E edge, then the T point blocks
//   then                      polygon records, edge records, point records
// A block holds consecutive elements of one type; its records run up to the next block of its
// kind, the last block's up to the kind's end offset. A kind without blocks ends where the
// previous kind ends (polygons: right behind the block table).
//
// Polygon record (6 + 2n bytes; rings one after the other, outer rings first, clockwise)
//   0   u16   bits 1-15 number of steps n (at most 32766), bit 0 always 0
//   2   u16   start x offset       4   u16   start y offset
//   6 + 2i   u8  x step: bits 1-7 signed 7-bit step, bit 0 continuation (the segment goes on)
//   7 + 2i   u8  y step: bits 1-7 signed 7-bit step, bit 0 ring end
// Edge record (6 + 2n bytes; with a name 8 + 2n + name length)
//   0   u16   bits 1-15 number of steps n, bit 0 name present
//   2   u16   start x offset       4   u16   start y offset
//   6 + 2i   i8  x step            7 + 2i   i8  y step
//   6 + 2n   u8  with a name: bits 0-2 name type, bits 3-7 index in the country-code list
//   7 + 2n   text  with a name: the name
// Point record (5 bytes; with a name 6 + name length, at most 127)
//   0   u8    bit 7 capital, bits 0-6 record size (5: no name)
//   1   u16   x offset             3   u16   y offset
//   5   text  with a name: the name
//
// A position is stored as unit offsets from the boundary's lower-left corner: round((c - origin)
// / unit) in double precision, half away from zero. Each following point is reached by steps in
// units from the position the stored values decode to; a delta too wide for one step is split
// (SplitDelta).
//
// The writers store every field through a range-checked setter that checks the room first, stores
// the value and reads it back; a failed store is an assertion and marks the writer faulted. The
// readers take any bytes: every offset, count and size is checked against the record and the
// buffer, and the first failed check is kept as an error naming the record and offset.
#ifndef ONB_ONBMAPCLUSTER_H
#define ONB_ONBMAPCLUSTER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace onbmap {

// Cluster header.
constexpr uint32_t kBoundaryXMinPos = 0x00;
constexpr uint32_t kBoundaryYMinPos = 0x04;
constexpr uint32_t kBoundaryXMaxPos = 0x08;
constexpr uint32_t kBoundaryYMaxPos = 0x0C;
constexpr uint32_t kUnitSizePos = 0x10;
constexpr uint32_t kBlockCountPos = 0x12; // + 2 x kind
constexpr uint32_t kEndOffsetPos = 0x18;  // + 2 x kind
constexpr uint32_t kCountryCountPos = 0x1E;
constexpr uint32_t kCountriesPos = 0x1F;
constexpr uint32_t kHeaderSize = 0x1F; // 31: a cluster without countries and blocks
constexpr uint32_t kMaxCountries = 32;
constexpr uint32_t kBlockEntrySize = 4;
constexpr uint32_t kBlockTypePos = 0;
constexpr uint32_t kBlockOffsetPos = 2;
constexpr uint32_t kMaxRecordSize = 0xFFFF;

// Element kinds, in the order of the block table.
enum Kind : uint32_t { kPolygons = 0, kEdges = 1, kPoints = 2 };
constexpr uint32_t kKinds = 3;

// Polygon and edge records.
constexpr uint32_t kStepCountPos = 0;
constexpr uint32_t kStartXPos = 2;
constexpr uint32_t kStartYPos = 4;
constexpr uint32_t kStepsPos = 6;
constexpr uint32_t kStepSize = 2;
constexpr uint32_t kStepCountShift = 1;
constexpr uint32_t kMaxPolygonSteps = 32766;
constexpr uint32_t kMaxEdgeSteps = 32767;
constexpr uint16_t kEdgeNamePresent = 0x0001;
constexpr uint8_t kStepFlag = 0x01; // polygon x byte: continuation; y byte: ring end
constexpr int kPolygonStepBits = 7;
constexpr int kEdgeStepBits = 8;
constexpr uint32_t kNameTypeBits = 3;
constexpr uint32_t kMaxNameType = 7;
constexpr uint32_t kCountryIndexShift = 3;

// Point records.
constexpr uint32_t kPointSizePos = 0;
constexpr uint8_t kPointCapital = 0x80;
constexpr uint8_t kPointSizeMask = 0x7F;
constexpr uint32_t kPointXPos = 1;
constexpr uint32_t kPointYPos = 3;
constexpr uint32_t kPointNamePos = 5;
constexpr uint32_t kPointSizeWithoutName = 5;
constexpr uint32_t kMaxPointName = 121;

// One step of a polygon or edge, with the polygon's two flags.
struct Step {
    int32_t dx = 0, dy = 0;
    bool continuation = false; // polygons: more steps follow to reach the same source point
    bool ringEnd = false;      // polygons: see the writer
    bool operator==(const Step& o) const
    {
        return dx == o.dx && dy == o.dy && continuation == o.continuation && ringEnd == o.ringEnd;
    }
};

// The unit offset of a coordinate: round((value - origin) / unit), half away from zero.
int64_t UnitOffset(int64_t value, int64_t origin, uint32_t unit);
// Splits a delta in units into steps of `bits` signed bits each (appended to out): whole steps
// along the dominant axis, the other axis following the delta's ratio; nothing for (0, 0).
void SplitDelta(int64_t dx, int64_t dy, int bits, std::vector<std::pair<int32_t, int32_t>>& out);

// ---------------------------------------------------------------------------------------------
// Range-checked little-endian stores into a record buffer of `capacity` bytes.
class OnBMapBuffer {
public:
    OnBMapBuffer(uint8_t* data, size_t capacity) : m_data(data), m_capacity(capacity) {}
    bool PutU8(size_t pos, int64_t value);
    bool PutU16(size_t pos, int64_t value);
    bool PutU32(size_t pos, int64_t value);
    // The text and its terminator; false when it does not fit.
    bool PutText(size_t pos, const std::string& text);
    bool Room(size_t pos, size_t count);
    bool Faulted() const { return m_fault; }
    // Set by Room when the record ran out of its buffer (also a fault).
    bool Overflowed() const { return m_overflow; }
    uint8_t* Data() const { return m_data; }
    size_t Capacity() const { return m_capacity; }

private:
    bool Fail();
    uint8_t* m_data;
    size_t m_capacity;
    bool m_fault = false;
    bool m_overflow = false;
};

// The header, country list and block table of a cluster. Blocks are declared in table order
// (all polygon blocks, then edge blocks, then point blocks) after the counts are set.
class OnBMapClusterWriter {
public:
    explicit OnBMapClusterWriter(OnBMapBuffer& buffer) : m_buffer(buffer) {}
    bool SetBoundary(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
    bool SetUnitSize(int64_t unit);
    // Block counts and country codes; fixes where the block table and the records begin.
    bool SetLayout(uint32_t polygonBlocks, uint32_t edgeBlocks, uint32_t pointBlocks,
                   const std::vector<uint8_t>& countries);
    // First byte behind the block table.
    uint32_t RecordsStart() const { return m_recordsStart; }
    bool SetBlock(Kind kind, uint32_t index, int64_t type, int64_t offset);
    bool SetEndOffset(Kind kind, int64_t offset);

private:
    uint32_t BlockEntry(Kind kind, uint32_t index) const;
    OnBMapBuffer& m_buffer;
    uint32_t m_counts[kKinds] = {};
    uint32_t m_countries = 0;
    uint32_t m_recordsStart = kHeaderSize;
};

// Writes one element record at pos; each returns the record's size (0 after a failed store).
class OnBMapPolygonWriter {
public:
    static uint32_t Write(OnBMapBuffer& buffer, size_t pos, uint32_t startX, uint32_t startY,
                          const std::vector<Step>& steps);
};
class OnBMapEdgeWriter {
public:
    // With an empty name no attribute byte and no text follow.
    static uint32_t Write(OnBMapBuffer& buffer, size_t pos, uint32_t startX, uint32_t startY,
                          const std::vector<Step>& steps, const std::string& name, uint32_t nameType,
                          uint32_t countryIndex);
};
class OnBMapPointWriter {
public:
    static uint32_t Write(OnBMapBuffer& buffer, size_t pos, uint32_t x, uint32_t y, bool capital,
                          const std::string& name);
};

// ---------------------------------------------------------------------------------------------
// Readers. An element reader decodes its whole record from `available` bytes (the rest of its
// block); Valid() tells whether it could.
class OnBMapElement {
public:
    bool Valid() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    uint32_t GetSize() const { return m_size; }

protected:
    std::string m_error;
    uint32_t m_size = 0;
};

// What polygons and edges share: the step count word, the start point in units and the steps.
class OnBMapStepElement : public OnBMapElement {
public:
    uint32_t GetStartX() const { return m_startX; }
    uint32_t GetStartY() const { return m_startY; }
    const std::vector<Step>& GetSteps() const { return m_steps; }

protected:
    // Reads the header and the steps of a polygon or edge record (kind), polygon steps with their
    // flags; answers the step count word and where the steps end. False, with the error set,
    // when they do not fit `available` bytes.
    bool ReadSteps(const uint8_t* record, size_t available, Kind kind, uint16_t& word, size_t& end);

    uint32_t m_startX = 0, m_startY = 0;
    std::vector<Step> m_steps;
};

class OnBMapPolygon : public OnBMapStepElement {
public:
    OnBMapPolygon() = default;
    OnBMapPolygon(const uint8_t* record, size_t available) { Read(record, available); }
    // Decodes the record; false (Error() says why) when it does not fit `available` bytes.
    bool Read(const uint8_t* record, size_t available);
    bool GetReservedBit() const { return m_reservedBit; }

private:
    bool m_reservedBit = false;
};

class OnBMapEdge : public OnBMapStepElement {
public:
    OnBMapEdge() = default;
    OnBMapEdge(const uint8_t* record, size_t available) { Read(record, available); }
    // Decodes the record; false (Error() says why) when it does not fit `available` bytes.
    bool Read(const uint8_t* record, size_t available);
    bool HasName() const { return m_hasName; }
    // Name, name type and country index: 0 and empty without a name.
    const std::string& GetName() const { return m_name; }
    uint32_t GetNameType() const { return m_nameType; }
    uint32_t GetCountryIndex() const { return m_countryIndex; }

private:
    bool m_hasName = false;
    std::string m_name;
    uint32_t m_nameType = 0, m_countryIndex = 0;
};

class OnBMapPoint : public OnBMapElement {
public:
    OnBMapPoint() = default;
    OnBMapPoint(const uint8_t* record, size_t available) { Read(record, available); }
    // Decodes the record; false (Error() says why) when it does not fit `available` bytes.
    bool Read(const uint8_t* record, size_t available);
    bool IsCapital() const { return m_capital; }
    uint32_t GetX() const { return m_x; }
    uint32_t GetY() const { return m_y; }
    // A size of 6 or more holds a name (possibly empty).
    bool HasName() const { return m_size > kPointSizeWithoutName; }
    const std::string& GetName() const { return m_name; }

private:
    uint32_t m_x = 0, m_y = 0;
    bool m_capital = false;
    std::string m_name;
};

// A cluster record in `size` bytes. The constructor checks the header, the country list and the
// block table (offsets ascending within each kind, inside the record, the kinds one after the
// other); Valid() tells whether they hold.
class OnBMapCluster {
public:
    OnBMapCluster(const uint8_t* data, size_t size);
    bool Valid() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    int32_t GetXMin() const { return m_bounds[0]; }
    int32_t GetYMin() const { return m_bounds[1]; }
    int32_t GetXMax() const { return m_bounds[2]; }
    int32_t GetYMax() const { return m_bounds[3]; }
    uint32_t GetUnitSize() const { return m_unit; }
    uint32_t GetRecordSize() const { return m_end[kPoints]; }
    const std::vector<uint8_t>& GetCountryCodes() const { return m_countries; }
    uint32_t GetBlockCount(Kind kind) const { return m_counts[kind]; }
    uint32_t GetBlockType(Kind kind, uint32_t block) const;
    // Offset of the block's first record; block == count gives the kind's end offset; a larger
    // block is an assertion and gives 0.
    uint32_t GetBlockOffset(Kind kind, uint32_t block) const;
    uint32_t GetEndOffset(Kind kind) const { return m_end[kind]; }

    // The next element of a block: the first call (cursor 0) gives the block's first record,
    // each call moves the cursor behind the element; false once the cursor reaches the block's
    // end, or (with error set) when the element is damaged.
    bool NextPolygon(uint32_t block, uint32_t& cursor, OnBMapPolygon& out);
    bool NextEdge(uint32_t block, uint32_t& cursor, OnBMapEdge& out);
    bool NextPoint(uint32_t block, uint32_t& cursor, OnBMapPoint& out);
    // Why the last Next... stopped with damage; empty after a clean end.
    const std::string& ElementError() const { return m_elementError; }

private:
    template <class Element> bool Next(Kind kind, uint32_t block, uint32_t& cursor, Element& out, const char* what);
    bool Fail(const char* what, size_t pos);

    const uint8_t* m_data;
    [[maybe_unused]] size_t m_size;
    std::string m_error, m_elementError;
    int32_t m_bounds[4] = {};
    uint32_t m_unit = 0;
    uint32_t m_counts[kKinds] = {};
    uint32_t m_end[kKinds] = {};
    std::vector<uint8_t> m_countries;
    std::vector<std::pair<uint32_t, uint32_t>> m_blocks[kKinds]; // type, offset
};

// Every element of a cluster, decoded.
struct OnBMapClusterImage {
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint32_t unit = 0, size = 0;
    std::vector<uint8_t> countries;
    struct Block {
        uint32_t type = 0;
        std::vector<OnBMapPolygon> polygons;
        std::vector<OnBMapEdge> edges;
        std::vector<OnBMapPoint> points;
    };
    std::vector<Block> blocks[kKinds];
};
// Decodes a whole cluster of `size` bytes; false with a message naming the offset on damage.
bool DecodeMapCluster(const uint8_t* data, size_t size, OnBMapClusterImage& out, std::string& error);

} // namespace onbmap

#endif

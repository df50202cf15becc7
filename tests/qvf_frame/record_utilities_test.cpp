// On-board record utilities: block hash, postal codes, street sets, house-number ranges,
// direction angles, sizes, the block cache and the byte accessor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFCache.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"
#include "Tailor/AssertionHandler.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each input byte is XORed into hash byte index % 8, so the ninth byte of 1 to 9 lands on lane 0
// again: 1 ^ 9 = 8, while lanes 1 to 7 keep their single byte. Lanes without input stay 0.
TEST(HashCalculatorTest, XorPerByteLane)
{
    struct Case {
        Bytes input;
        Bytes hash;
    };
    // Sixteen equal bytes meet twice in each lane and cancel to 0. In the last row lane 0 gets 1 ^
    // 2 ^ 4 = 7 and lane 1 gets the trailing 9, so a final group shorter than eight bytes counts
    // too.
    const std::vector<Case> cases = {
        {{}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0x08, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        {{0xFF}, {0xFF, 0, 0, 0, 0, 0, 0, 0}},
        {Bytes(16, 0xA5), {0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 9}, {7, 9, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        uint8_t h[8];
        // For the empty row data() may be null, so the length of 0 has to be enough to keep
        // Calculate from reading.
        OnBQVFCache::HashCalculator::Calculate(c.input.data(), static_cast<uint32_t>(c.input.size()), h);
        EXPECT_EQ(Bytes(h, h + 8), c.hash);
    }
}

// The first stored byte carries the payload length in its high nibble and the form in its low
// nibble: 0, 1 and 2 are little-endian numbers of 2, 3 and 4 bytes, 3 is text without a
// terminator.
TEST(OnBZipTest, KindsAndBytes)
{
    struct Case {
        const char* text;
        Bytes stored;
    };
    // A number is used only where reading it back gives the same text: "01234" would lose its zero
    // and "+5" its sign, so both stay text. 65535 is the last value for two bytes, 65536 takes
    // three, and 4294967296 no longer fits 32 bits, so it becomes ten characters behind 0xA3.
    const std::vector<Case> cases = {
        {"01234", {0x53, '0', '1', '2', '3', '4'}},
        {"D-123", {0x53, 'D', '-', '1', '2', '3'}},
        {"12345", {0x20, 0x39, 0x30}},
        {"65535", {0x20, 0xFF, 0xFF}},
        {"65536", {0x31, 0x00, 0x00, 0x01}},
        {"99999", {0x31, 0x9F, 0x86, 0x01}},
        {"16777216", {0x42, 0x00, 0x00, 0x00, 0x01}},
        {"4294967296", {0xA3, '4', '2', '9', '4', '9', '6', '7', '2', '9', '6'}},
        {"", {0x03}},
        {"+5", {0x23, '+', '5'}},
        {"0", {0x20, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t rec[20];
        // The fill pattern makes a write behind the stored form visible: the byte at stored.size()
        // must still be 0xEE afterwards.
        std::memset(rec, 0xEE, sizeof rec);
        OnBZip zip(rec);
        EXPECT_EQ(zip.SetZipCode(c.text), c.stored.size());
        EXPECT_EQ(Bytes(rec, rec + c.stored.size()), c.stored);
        EXPECT_EQ(rec[c.stored.size()], 0xEE);
        EXPECT_EQ(zip.GetZipCode(), c.text);
    }
    uint8_t rec[20];
    OnBZip zip(rec);
    // The length has only four bits, so 16 is refused both as a text and as a bare length, and the
    // failure counter has to rise.
    const uint64_t before = AssertionFailureCount();
    EXPECT_EQ(zip.SetZipCode("ABCDEFGHIJKLMNOP"), 0u) << "16 characters";
    EXPECT_FALSE(zip.SetLength(16));
    EXPECT_GT(AssertionFailureCount(), before);
    // Fifteen characters are the longest text: one head byte plus 15 gives a returned size of 16.
    EXPECT_EQ(zip.SetZipCode("ABCDEFGHIJKLMNO"), 16u);
}

// Layout built here: three count bytes, R references of 3 bytes, S simple streets of 2 bytes, C
// complex streets of 5 bytes, then the edge lists. Street indexes run through the simple streets
// first, so indexes 2 to 4 are complex streets 0 to 2.
TEST(OnBStreetSetTest, SimpleAndComplexStreets)
{
    // S = 2, C = 3, R = 2; references 0x000102 and 0x0A0B0C.
    Bytes rec = {2, 3, 2, 0x02, 0x01, 0x00, 0x0C, 0x0B, 0x0A};
    // Simple streets: edge 5 of ref 1 with flag; edge 7 of ref 0.
    rec.insert(rec.end(), {5, 0x11, 7, 0x00});
    // Complex 0: no list, flag, value4 9, value2 2; edges (3, ref 0), (4, ref 1).
    rec.insert(rec.end(), {static_cast<uint8_t>(0x40 | (9 << 2) | 2), 3, 0, 4, 1});
    // Complex 1: list at offset 0: first edge (1, ref 1), list (8, ref 0) -> (9, ref 1).
    rec.insert(rec.end(), {0x80, 1, 1, 0x01, 0x00});
    // Complex 2: list bit set but "no list" in its word: only the first edge.
    rec.insert(rec.end(), {0x83, 2, 0, 0x00, 0x00});
    // A list entry is an edge byte and a byte whose bit 0x80 says that another entry follows and
    // whose low bits select the reference. The word in the complex street holds the list offset
    // plus one, so 1 means offset 0 and 0 means no list.
    rec.insert(rec.end(), {8, 0x80, 9, 0x01});

    struct Case {
        uint32_t index;
        std::vector<uint32_t> edges;
        bool flag;
        uint8_t v4, v2;
    };
    // An expected edge is the 24-bit reference shifted left by 8 with the edge byte below it.
    // Reference 1 with edge 5 gives 0x0A0B0C05.
    const std::vector<Case> cases = {
        {0, {(0x0A0B0Cu << 8) | 5}, true, 0, 0},
        {1, {(0x000102u << 8) | 7}, false, 0, 0},
        {2, {(0x000102u << 8) | 3, (0x0A0B0Cu << 8) | 4}, true, 9, 2},
        {3, {(0x0A0B0Cu << 8) | 1, (0x000102u << 8) | 8, (0x0A0B0Cu << 8) | 9}, false, 0, 0},
        {4, {(0x000102u << 8) | 2}, false, 0, 3},
    };
    OnBStreetSet set(rec.data(), static_cast<uint32_t>(rec.size()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        OnBStreetData d;
        std::string err;
        ASSERT_TRUE(set.GetStreet(c.index, d, &err)) << err;
        EXPECT_EQ(d.m_edges, c.edges);
        EXPECT_EQ(d.m_flag, c.flag);
        EXPECT_EQ(d.m_value4, c.v4);
        EXPECT_EQ(d.m_value2, c.v2);
    }
    OnBStreetData d;
    // Index 5 equals S + C and is the first one past the last street.
    EXPECT_FALSE(set.GetStreet(5, d));

    // Damaged records: named errors, no reads past the end.
    struct Bad {
        const char* name;
        Bytes record;
        uint32_t index;
    };
    // Street 3 owns the list at the end of the record, so setting the continuation bit in the very
    // last byte makes the reader look for a pair that would start at the record's end.
    Bytes unterminated = rec;
    unterminated.back() = 0x81; // the list claims another edge behind the end
    Bytes badRef = rec;
    // The 9 skips the three counts and two 3-byte references, and the 1 skips the edge byte. Index
    // 5 is out of range because R is 2.
    badRef[9 + 1] = 0x05; // simple street 0 with cluster reference index 5
    // Counts of 9, 9, 9 would need 3 + 27 + 18 + 45 = 93 bytes but only 3 exist. The two-byte
    // record does not even hold the three counts.
    const std::vector<Bad> bad = {
        {"counts past the end", {9, 9, 9}, 0},
        {"list past the end", unterminated, 3},
        {"reference index", badRef, 0},
        {"too short", {1, 0}, 0},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        OnBStreetSet s(b.record.data(), static_cast<uint32_t>(b.record.size()));
        std::string err;
        EXPECT_FALSE(s.GetStreet(b.index, d, &err));
        EXPECT_FALSE(err.empty());
    }
}

// The high nibble of a range's first byte is the distance from the previous entry, and 15 ends the
// list. The low nibble selects the form: 1 takes 3 bytes, 0 takes 6. The table maps an entry to
// the cluster position of its first range.
TEST(HouseNumberRangesTest, EntriesFromRangeValues)
{
    struct Case {
        const char* name;
        Bytes ranges;                                      // behind a 3-byte cluster head pointing at byte 3
        std::vector<std::pair<uint32_t, uint32_t>> filled; // entry, position
        bool ok;
    };
    // In the first row entry 2 gets position 3, the distance 0 stays on entry 2 and leaves that
    // position alone, and the distance 3 reaches entry 5 at 3 + 3 + 6 = 12. Entries found before a
    // failure stay in the table: 255 + 2 is past the last entry, yet entry 255 is kept.
    const std::vector<Case> cases = {
        // Values 2, 0, 3, 15: short, long, short forms.
        {"2 0 3 15", {0x21, 0, 0, 0x00, 0, 0, 0, 0, 0, 0x31, 0, 0, 0xF0}, {{2, 3}, {5, 12}}, true},
        {"ends at once", {0xF1}, {}, true},
        // Value 14: the entry distance is the byte behind the range (here 200).
        {"escape value", {0x01, 0, 0, 0xE1, 0, 0, 200, 0xF0}, {{0, 3}, {200, 6}}, true},
        {"beyond 255 entries", {0xE1, 0, 0, 255, 0xE1, 0, 0, 2, 0xF0}, {{255, 3}}, false},
        {"no end marker", {0x21, 0, 0}, {{2, 3}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes cluster = {0x00, 0x03, 0x00};
        cluster.insert(cluster.end(), c.ranges.begin(), c.ranges.end());
        std::vector<uint32_t> table;
        EXPECT_EQ(OnBStorageRoadNameCluster::GetHouseNumberRanges(cluster.data(), static_cast<uint32_t>(cluster.size()),
                                                                  table),
                  c.ok);
        ASSERT_EQ(table.size(), 256u);
        // Entries without a range must hold kNoRange, also when the call returns false, so the
        // whole table is compared.
        std::vector<uint32_t> expected(256, OnBStorageRoadNameCluster::kNoRange);
        for (const auto& [e, p] : c.filled)
            expected[e] = p;
        EXPECT_EQ(table, expected);
    }
}

// Angles run clockwise from the positive y axis. The expected values are the device's coarse ones,
// not the exact arctangent: (10, 10) gives 44 and not 45. An implementation with exact
// trigonometry would fail here.
TEST(ComputeAngleDegreesTest, DeviceAngles)
{
    struct Case {
        int32_t dx, dy, angle;
    };
    // The diagonals mirror the first quadrant's 44: 180 - 44 = 136, 180 + 44 = 224 and 360 - 44 =
    // 316. A tiny dx still gives 3, and the zero vector has the fixed result 90.
    const std::vector<Case> cases = {
        {0, 5, 0},
        {5, 0, 90},
        {0, -5, 180},
        {-5, 0, 270},
        {10, 10, 44},
        {1, -100, 177},
        {-10, -10, 224},
        {-10, 10, 316},
        {10, -10, 136},
        {1, 100000, 3},
        {0, 0, 90},
        // Large differences do not overflow.
        {2000000, 1000000, 62},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeAngleDegrees(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
}

// Both node sizes fit 12 bytes plus 32 per entry: 12 + 255 * 32 = 8172.
TEST(RecordSizesTest, RoutingNodeAndGuidanceExtension)
{
    EXPECT_EQ(RoutingRTreeNodeSize(0), 12u);
    EXPECT_EQ(RoutingRTreeNodeSize(255), 8172u);
    // The first byte is the type, which decides how the second is read: type 1 has the fixed
    // length 2, type 2 takes the length from the low bits (0xA7 gives 7), type 3 uses the whole
    // byte. The unknown type 9 yields 0 and an assertion.
    const uint8_t t1[] = {1, 0xFF}, t2[] = {2, 0xA7}, t3[] = {3, 0xA7}, t9[] = {9, 4};
    EXPECT_EQ(GuidanceExtensionLength(t1), 2u);
    EXPECT_EQ(GuidanceExtensionLength(t2), 7u);
    EXPECT_EQ(GuidanceExtensionLength(t3), 0xA7u);
    const uint64_t before = AssertionFailureCount();
    EXPECT_EQ(GuidanceExtensionLength(t9), 0u);
    EXPECT_GT(AssertionFailureCount(), before);
}

// Supplies the cache with bytes from memory in place of a file. ReadBlock reaches the data through
// the FillBlock override.
class ArrayCache : public OnBSyncQVFCache {
public:
    explicit ArrayCache(Bytes data) : m_data(std::move(data)) {}
    bool FillBlock(const OnBCacheRequest& r, uint8_t* buffer) override
    {
        // A request is served whole or not at all; a block that reaches past the data returns
        // false before the buffer is touched.
        if (r.m_fileOffset + r.m_byteCount > m_data.size())
            return false;
        std::memcpy(buffer, m_data.data() + r.m_fileOffset, r.m_byteCount);
        return true;
    }

private:
    Bytes m_data;
};

TEST(OnBSyncQVFCacheTest, ReadBlockHandsOutFilledBuffers)
{
    // Six bytes are enough for both outcomes: offset 2 with 3 bytes ends at 5 and succeeds, offset
    // 5 with 4 bytes ends at 9 and fails.
    ArrayCache cache({10, 11, 12, 13, 14, 15});
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    EXPECT_EQ(cache.ReadBlock(OnBCacheRequest(2, 0, 3), &a), 0);
    EXPECT_EQ(Bytes(a, a + 3), (Bytes{12, 13, 14}));
    EXPECT_EQ(cache.ReadBlock(OnBCacheRequest(5, 0, 4), &b), 1) << "past the end";
    // A failed read returns 1 but still hands out a buffer of the requested size, filled with
    // zeros, so the pointer can be read here.
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(OnBCacheRequest().m_flags, 0);
}

TEST(BitMaskAccessorTest, LittleEndianFieldsAndRanges)
{
    uint8_t b[8] = {};
    struct Case {
        const char* name;
        // The setters take a 64-bit value so that one too large or negative reaches the range
        // check instead of being cut at the call.
        bool (*set)(uint8_t*, int64_t);
        int64_t value;
        Bytes bytes;
        bool ok;
    };
    // A value out of range is still written with its low bits, but the setter returns false and
    // asserts: 0x1000000 leaves three zero bytes, -1 leaves FF FF.
    const std::vector<Case> cases = {
        {"u8", &BitMaskAccessor::SetU8, 0xAB, {0xAB, 0, 0, 0}, true},
        {"u16", &BitMaskAccessor::SetU16, 0x1234, {0x34, 0x12, 0, 0}, true},
        {"u24", &BitMaskAccessor::SetU24, 0xFFFFFF, {0xFF, 0xFF, 0xFF, 0}, true},
        {"u32", &BitMaskAccessor::SetU32, 0x01020304, {4, 3, 2, 1}, true},
        {"u24 too big", &BitMaskAccessor::SetU24, 0x1000000, {0, 0, 0, 0}, false},
        {"u16 negative", &BitMaskAccessor::SetU16, -1, {0xFF, 0xFF, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(b, 0, sizeof b);
        const uint64_t before = AssertionFailureCount();
        // Writing at b + 1 exercises an odd address and leaves b[0] as a guard; comparing four
        // bytes also shows a setter writing more than its width.
        EXPECT_EQ(c.set(b + 1, c.value), c.ok);
        EXPECT_EQ(AssertionFailureCount() > before, !c.ok);
        EXPECT_EQ(b[0], 0);
        EXPECT_EQ(Bytes(b + 1, b + 5), c.bytes);
    }
    std::memset(b, 0, sizeof b);
    // The arguments are first bit, width and value, so ten one bits land on bits 5 to 14.
    EXPECT_TRUE(BitMaskAccessor::SetBits24(b, 5, 10, 0x3FF));
    EXPECT_EQ(BitMaskAccessor::GetU24(b), 0x3FFu << 5);
    // Bits 0 to 3 lie below the field just written, and reading both back shows that a write keeps
    // its neighbours.
    EXPECT_TRUE(BitMaskAccessor::SetBits16(b, 0, 4, 9));
    EXPECT_EQ(BitMaskAccessor::GetBits16(b, 0, 4), 9u);
    EXPECT_EQ(BitMaskAccessor::GetBits24(b, 5, 10), 0x3FFu);
    const uint64_t before = AssertionFailureCount();
    // Four bits hold at most 15, so 16 is refused.
    EXPECT_FALSE(BitMaskAccessor::SetBits16(b, 12, 4, 16));
    EXPECT_GT(AssertionFailureCount(), before);
}

} // namespace

// ---- Road-name clusters ----------------------------------------------------------------------

#include "OnBMapServer/OnBPhysicalStorage/OnBStorageRoadName.h"

namespace {

// Appends one text entry: the text, its terminator, one byte, the second text and its terminator.
// An empty second text still costs its terminator, so an entry takes both lengths plus 3 bytes.
void PutText(Bytes& b, const std::string& text, uint8_t byte, const std::string& second)
{
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    b.push_back(byte);
    b.insert(b.end(), second.begin(), second.end());
    b.push_back(0);
}

// Overwrites two existing bytes in little-endian order, so the caller must have reserved them.
// This fills in offsets that are known only after later parts are appended.
void PutU16(Bytes& b, size_t pos, uint32_t v)
{
    b[pos] = static_cast<uint8_t>(v);
    b[pos + 1] = static_cast<uint8_t>(v >> 8);
}

// Two road names: record 0 with parts A and C, a referenced text and the two bytes; record 1
// with nothing but its name and no value.
Bytes MakeRoadNameCluster()
{
    Bytes c = {0x77, 0, 0, 0x05, 0x99};
    // Each value is stored with its low word first: value 1 is the bytes 04 00 03 00, read back as
    // high 3 and low 4.
    c.insert(c.end(), {2, 0, 0x02, 0x00, 0x01, 0x00, 0x04, 0x00, 0x03, 0x00, 0x06, 0x00, 0x05, 0x00});
    const size_t slots = c.size();
    // One 16-bit slot per record, at bytes 19 to 22, holding the record's position from the start
    // of the cluster.
    c.insert(c.end(), {0, 0, 0, 0});
    const size_t r0 = c.size();
    PutU16(c, slots, static_cast<uint32_t>(r0));
    // Behind the flags and the value index 1 come three offsets for part A, part C and the
    // referenced text, then the two bytes, then the byte behind the header. The zeros are patched
    // below.
    c.insert(c.end(), {0x1D, 1, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0x42});
    PutText(c, "Hauptstrasse", 7, "HS");
    PutText(c, "Alte Strasse", 8, "");
    const size_t a = c.size();
    // Unlike the slots, offsets inside a record count from the record's own start: part A begins
    // at 66 and the record at 23, so 43 is stored.
    PutU16(c, r0 + 2, static_cast<uint32_t>(a - r0));
    c.push_back(1);
    PutText(c, "Nebenname", 3, "x");
    const size_t partC = c.size();
    PutU16(c, r0 + 4, static_cast<uint32_t>(partC - r0));
    // Part C has its count first, then one byte per entry, and only then the texts, so entry 1
    // pairs the byte 6 with "C2".
    c.insert(c.end(), {2, 5, 6});
    PutText(c, "C1", 1, "");
    PutText(c, "C2", 2, "y");
    const size_t ref = c.size();
    PutU16(c, r0 + 6, static_cast<uint32_t>(ref - r0));
    c.insert(c.end(), {'R', 'e', 'f', 0});
    const size_t r1 = c.size();
    PutU16(c, slots + 2, static_cast<uint32_t>(r1));
    // With no flags set the optional fields are absent and the byte behind the header follows the
    // value index directly.
    c.insert(c.end(), {0x00, 255, 0x00});
    PutText(c, "Z", 0, "");
    return c;
}

TEST(RoadNameClusterTest, AccessorsOfBothRecords)
{
    const Bytes c = MakeRoadNameCluster();
    const uint32_t size = static_cast<uint32_t>(c.size());
    OnBStorageRoadNameRef r;
    ASSERT_TRUE(OnBStorageRoadNameCluster::GetRoadName(c.data(), size, 0, r));
    EXPECT_EQ(r.m_clusterByte, 0x77);
    EXPECT_EQ(r.m_textFlags, 0x05);
    EXPECT_EQ(r.m_defaultByte, 0x99);
    EXPECT_EQ(OnBStorageRoadName::GetPartACount(r), 1u);
    EXPECT_EQ(OnBStorageRoadName::GetPartCCount(r), 2u);
    EXPECT_EQ(OnBStorageRoadName::HasReferencedText(r), 1u);
    uint8_t byte = 0, two[2];
    uint32_t refPos = 0;
    ASSERT_TRUE(OnBStorageRoadName::GetByteBehindHeader(r, byte, refPos, two));
    EXPECT_EQ(byte, 0x42);
    EXPECT_EQ(two[0], 0xAA);
    EXPECT_EQ(two[1], 0xBB);
    OnBRoadNameText t;
    struct NameCase {
        uint32_t n;
        const char* text;
        uint8_t byte;
        const char* second;
    };
    for (const NameCase nc : {NameCase{0, "Hauptstrasse", 7, "HS"}, NameCase{1, "Alte Strasse", 8, ""}}) {
        ASSERT_TRUE(OnBStorageRoadName::GetName(r, nc.n, t));
        EXPECT_STREQ(t.m_text, nc.text);
        EXPECT_EQ(t.m_byte, nc.byte);
        EXPECT_STREQ(t.m_second, nc.second);
    }
    ASSERT_TRUE(OnBStorageRoadName::GetPartAText(r, 0, t));
    EXPECT_STREQ(t.m_text, "Nebenname");
    EXPECT_STREQ(t.m_second, "x");
    EXPECT_FALSE(OnBStorageRoadName::GetPartAText(r, 1, t));
    ASSERT_TRUE(OnBStorageRoadName::GetPartCEntry(r, 1, byte, t));
    EXPECT_EQ(byte, 6);
    EXPECT_STREQ(t.m_text, "C2");
    EXPECT_EQ(t.m_byte, 2);
    EXPECT_STREQ(t.m_second, "y");
    EXPECT_STREQ(OnBStorageRoadName::GetReferencedText(r), "Ref");
    uint16_t hi = 0, lo = 0;
    ASSERT_TRUE(OnBStorageRoadName::GetValue(r, hi, lo));
    EXPECT_EQ(hi, 0x0003);
    EXPECT_EQ(lo, 0x0004);

    ASSERT_TRUE(OnBStorageRoadNameCluster::GetRoadName(c.data(), size, 1, r));
    EXPECT_FALSE(OnBStorageRoadName::GetValue(r, hi, lo)) << "value index 255";
    ASSERT_TRUE(OnBStorageRoadName::GetName(r, 0, t));
    EXPECT_STREQ(t.m_text, "Z");
    EXPECT_EQ(OnBStorageRoadName::HasReferencedText(r), 0u);
    // The result is an empty string and not null, so it can be used as text without a check.
    EXPECT_STREQ(OnBStorageRoadName::GetReferencedText(r), "");

    // A cut cluster: texts that do not end inside it are not read.
    ASSERT_TRUE(OnBStorageRoadNameCluster::GetRoadName(c.data(), size - 2, 1, r));
    // "Z" takes the last four bytes, so cutting two leaves its text and terminator but drops the
    // byte and the second text. The name fails as a whole, and m_text is emptied instead of
    // keeping the "Z" read before.
    EXPECT_FALSE(OnBStorageRoadName::GetName(r, 0, t));
    EXPECT_STREQ(t.m_text, "");
    // A reference without a record.
    OnBStorageRoadNameCluster::Reset(r);
    EXPECT_EQ(OnBStorageRoadName::GetPartACount(r), 0u);
    EXPECT_FALSE(OnBStorageRoadName::GetName(r, 0, t));
    // The slot of record 1 lies at bytes 21 and 22, outside a cluster of 20 bytes.
    EXPECT_FALSE(OnBStorageRoadNameCluster::GetRoadName(c.data(), 20, 1, r));
}

} // namespace

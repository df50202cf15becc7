/*
 * Writes and reads the binary map record, whose polygons, edges and points lie in blocks by kind.
 * Writing goes through OnBMapBuffer, which checks room, reads values back and remembers a fault;
 * SetLayout must run before SetBlock, because table positions follow from its counts. UnitOffset
 * and SplitDelta turn coordinates into grid offsets and long moves into steps that fit. For
 * reading, the OnBMapCluster constructor checks the header and block table, the Next methods walk
 * one block by a cursor, and DecodeMapCluster collects the whole record.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBMapCluster.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

using BM = BitMaskAccessor;

namespace onbmap {

namespace {

// The cast cuts towards zero, so the half is added with the sign of q: 2.5 gives 3 and -2.5 gives
// -3.
int64_t RoundHalfAway(double q)
{
    return q > 0 ? static_cast<int64_t>(q + 0.5) : static_cast<int64_t>(q - 0.5);
}

std::string At(const char* what, size_t pos)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "map cluster: %s at offset %zu", what, pos);
    return buf;
}

// A signed step as its byte: bits 1-7 the 7-bit value, bit 0 the flag.
uint8_t PolygonStepByte(int32_t step, bool flag)
{
    // The mask keeps the low 7 bits of a negative step: -3 gives 0x7D, shifted 0xFA, and 0xFB with
    // the flag. A step outside -64 to 63 would lose bits unnoticed, so the polygon writer tests
    // the range first.
    return static_cast<uint8_t>(((static_cast<uint32_t>(step) & 0x7F) << 1) | (flag ? kStepFlag : 0));
}
int32_t PolygonStepValue(uint8_t byte)
{
    // 0xFB as a signed byte is -5, and -5 >> 1 is -3; the flag drops out in the shift.
    return static_cast<int8_t>(byte) >> 1; // arithmetic: the sign is kept
}

bool FitsSigned(int32_t v, int bits)
{
    // 7 bits allow -64 to 63, 8 bits -128 to 127.
    return v >= -(1 << (bits - 1)) && v <= (1 << (bits - 1)) - 1;
}

} // namespace

// Distance from origin in grid units, to the nearest unit: value 970, origin 1000 and unit 20 give
// -1.5, rounded to -2. The result is not limited to a field width; PutU16 rejects what does not
// fit.
int64_t UnitOffset(int64_t value, int64_t origin, uint32_t unit)
{
    // Keeps a unit of 0 from dividing by zero.
    if (unit == 0)
        return 0;
    return RoundHalfAway(static_cast<double>(value - origin) / static_cast<double>(unit));
}

// Breaks a move into steps that fit signed fields of `bits` bits and add up exactly to (x, y).
// They are appended to out, and a move of (0, 0) adds none. With 8 bits, (300, 100) becomes (127,
// 42), (127, 43) and (46, 15).
void SplitDelta(int64_t x, int64_t y, int bits, std::vector<std::pair<int32_t, int32_t>>& out)
{
    const int64_t lo = -(int64_t(1) << (bits - 1));
    const int64_t hi = (int64_t(1) << (bits - 1)) - 1;
    // The ratio stays that of the whole delta (x = 0 gives an infinite or undefined one).
    const double r = static_cast<double>(y) / static_cast<double>(x);
    auto outside = [&](int64_t v) { return v < lo || v > hi; };
    auto clamp = [&](int64_t v) { return v < lo ? lo : (v > hi ? hi : v); };
    // Sums of the steps taken so far. Rounding the line at the running sum keeps rounding errors
    // from piling up: at ax = 254 the example's line is at 84.67, so the second step is 85 - 42 =
    // 43.
    int64_t ax = 0, ay = 0;
    while (outside(x) || outside(y)) {
        int64_t sx, sy;
        // The axis that steps whole is the dominant one, unless that one already fits (near a
        // ratio of 1 the rounding can leave the other just outside): then the other steps whole.
        const bool xLeads = std::fabs(r) < 1 ? outside(x) : !outside(y);
        if (xLeads) {
            // The leading axis is outside the range here, so it takes a full lo or hi and its
            // remainder shrinks in each round, which ends the loop.
            sx = x < lo ? lo : hi;
            ax += sx;
            // Rounding can push the other axis past its range. What the clamp cuts off stays in y
            // and goes into a later step.
            sy = clamp(RoundHalfAway(r * static_cast<double>(ax)) - ay);
            ay += sy;
        } else {
            sy = y < lo ? lo : hi;
            ay += sy;
            // For x = 0 the ratio is infinite, ay / r is 0 and the step stays vertical.
            sx = clamp(RoundHalfAway(static_cast<double>(ay) / r) - ax);
            ax += sx;
        }
        out.emplace_back(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
        x -= sx;
        y -= sy;
    }
    // The remainder is added unrounded, which makes the sum of the steps exact.
    if (x != 0 || y != 0)
        out.emplace_back(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

// ---------------------------------------------------------------------------------------------
bool OnBMapBuffer::Fail()
{
    // No put clears the fault again, so a caller can write many fields and look once at the end.
    m_fault = true;
    return false;
}

bool OnBMapBuffer::Room(size_t pos, size_t count)
{
    // pos is compared first so that m_capacity - pos cannot wrap. The record limit applies in a
    // larger buffer too. m_overflow tells missing room from a value that does not fit its field.
    if (pos > m_capacity || count > m_capacity - pos || pos + count > kMaxRecordSize) {
        m_overflow = true;
        return Fail();
    }
    return true;
}

bool OnBMapBuffer::PutU8(size_t pos, int64_t value)
{
    if (!Room(pos, 1))
        return false;
    // Comparing the value read back with the 64-bit argument turns a value too large for the field
    // into a fault: 300 cannot come back from a byte. A negative value cannot either, so signed
    // data must be cast to the unsigned width before the call.
    const bool ok = BM::SetU8(m_data + pos, value) && BM::GetU8(m_data + pos) == value;
    return ok || Fail();
}

bool OnBMapBuffer::PutU16(size_t pos, int64_t value)
{
    if (!Room(pos, 2))
        return false;
    const bool ok = BM::SetU16(m_data + pos, value) && BM::GetU16(m_data + pos) == value;
    return ok || Fail();
}

bool OnBMapBuffer::PutU32(size_t pos, int64_t value)
{
    if (!Room(pos, 4))
        return false;
    const bool ok = BM::SetU32(m_data + pos, value) && BM::GetU32(m_data + pos) == value;
    return ok || Fail();
}

bool OnBMapBuffer::PutText(size_t pos, const std::string& text)
{
    // One byte more than the text, for the closing zero. The text must hold no zero itself: an
    // edge name would end there on reading, and a point would be rejected.
    if (!Room(pos, text.size() + 1))
        return false;
    std::memcpy(m_data + pos, text.data(), text.size());
    m_data[pos + text.size()] = 0;
    const bool ok = std::memcmp(m_data + pos, text.data(), text.size()) == 0;
    ONB_ASSERT(ok);
    return ok || Fail();
}

// ---------------------------------------------------------------------------------------------
bool OnBMapClusterWriter::SetBoundary(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax)
{
    // Without the cast a negative coordinate would fail the comparison in PutU32; the reader gets
    // the sign back with GetI32. `ok` stands last in the lines below so that the remaining fields
    // are written after a failure too.
    bool ok = m_buffer.PutU32(kBoundaryXMinPos, static_cast<uint32_t>(xMin));
    ok = m_buffer.PutU32(kBoundaryYMinPos, static_cast<uint32_t>(yMin)) && ok;
    ok = m_buffer.PutU32(kBoundaryXMaxPos, static_cast<uint32_t>(xMax)) && ok;
    return m_buffer.PutU32(kBoundaryYMaxPos, static_cast<uint32_t>(yMax)) && ok;
}

bool OnBMapClusterWriter::SetUnitSize(int64_t unit)
{
    // A unit above 65,535 does not fit and sets the buffer's fault.
    return m_buffer.PutU16(kUnitSizePos, unit);
}

bool OnBMapClusterWriter::SetLayout(uint32_t polygonBlocks, uint32_t edgeBlocks, uint32_t pointBlocks,
                                    const std::vector<uint8_t>& countries)
{
    m_counts[kPolygons] = polygonBlocks;
    m_counts[kEdges] = edgeBlocks;
    m_counts[kPoints] = pointBlocks;
    bool ok = true;
    for (uint32_t k = 0; k < kKinds; ++k)
        ok = m_buffer.PutU16(kBlockCountPos + 2 * k, m_counts[k]) && ok;
    ONB_ASSERT(countries.size() <= kMaxCountries);
    // Too many countries are put as -1, which cannot be read back from a byte and so becomes a
    // fault.
    ok = m_buffer.PutU8(kCountryCountPos, countries.size() <= kMaxCountries ? int64_t(countries.size()) : -1) && ok;
    m_countries = static_cast<uint32_t>(countries.size());
    for (size_t i = 0; i < countries.size(); ++i)
        ok = m_buffer.PutU8(kCountriesPos + i, countries[i]) && ok;
    // The records begin behind the header, the country codes and the block entries of the three
    // kinds. BlockEntry and the reader count from kCountriesPos, so kHeaderSize must equal it.
    m_recordsStart = kHeaderSize + m_countries + kBlockEntrySize * (polygonBlocks + edgeBlocks + pointBlocks);
    return m_buffer.Room(0, m_recordsStart) && ok;
}

uint32_t OnBMapClusterWriter::BlockEntry(Kind kind, uint32_t index) const
{
    // The entries of the kinds follow one another in Kind order. With counts 2, 3 and 4, index 1
    // of the second kind is entry 2 + 1 = 3, counted from 0.
    uint32_t before = 0;
    for (uint32_t k = 0; k < kind; ++k)
        before += m_counts[k];
    return kCountriesPos + m_countries + kBlockEntrySize * (before + index);
}

bool OnBMapClusterWriter::SetBlock(Kind kind, uint32_t index, int64_t type, int64_t offset)
{
    ONB_ASSERT(index < m_counts[kind]);
    // An index past the count would hit an entry of another kind or the records. The buffer's
    // fault is not set here, so the caller must look at the result.
    if (index >= m_counts[kind])
        return false;
    const uint32_t entry = BlockEntry(kind, index);
    const bool ok = m_buffer.PutU16(entry + kBlockTypePos, type);
    // Offsets count from the first byte of the record and have 16 bits, so no block can start
    // beyond 65,535.
    return m_buffer.PutU16(entry + kBlockOffsetPos, offset) && ok;
}

bool OnBMapClusterWriter::SetEndOffset(Kind kind, int64_t offset)
{
    // The reader takes this as the start of the next kind and, for points, as the record size. A
    // kind without blocks needs it too: there it equals the end of the kind before, or the start
    // of the records for the first kind.
    return m_buffer.PutU16(kEndOffsetPos + 2 * kind, offset);
}

// ---------------------------------------------------------------------------------------------
uint32_t OnBMapPolygonWriter::Write(OnBMapBuffer& b, size_t pos, uint32_t startX, uint32_t startY,
                                    const std::vector<Step>& steps)
{
    // The size is also the result, from which the caller finds the next position; 0 means failure.
    // Room for the whole polygon is asked for first, so one that does not fit leaves the bytes
    // untouched.
    const size_t size = kStepsPos + kStepSize * steps.size();
    if (!b.Room(pos, size))
        return 0;
    const bool countOk = steps.size() <= kMaxPolygonSteps;
    ONB_ASSERT(countOk);
    bool ok = countOk && b.PutU16(pos + kStepCountPos, int64_t(steps.size()) << kStepCountShift);
    ok = b.PutU16(pos + kStartXPos, startX) && ok;
    ok = b.PutU16(pos + kStartYPos, startY) && ok;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        // PutU8 cannot notice a step out of range, because PolygonStepByte has already cut it to 7
        // bits.
        const bool fits = FitsSigned(s.dx, kPolygonStepBits) && FitsSigned(s.dy, kPolygonStepBits);
        ONB_ASSERT(fits);
        const size_t at = pos + kStepsPos + kStepSize * i;
        // `continuation` travels with dx and `ringEnd` with dy. Both values are decoded again from
        // the buffer and compared with the step. One bad step makes the result 0, though later
        // steps are still written.
        ok = fits && b.PutU8(at, PolygonStepByte(s.dx, s.continuation)) &&
             b.PutU8(at + 1, PolygonStepByte(s.dy, s.ringEnd)) && PolygonStepValue(b.Data()[at]) == s.dx &&
             PolygonStepValue(b.Data()[at + 1]) == s.dy && ok;
    }
    return ok ? static_cast<uint32_t>(size) : 0;
}

uint32_t OnBMapEdgeWriter::Write(OnBMapBuffer& b, size_t pos, uint32_t startX, uint32_t startY,
                                 const std::vector<Step>& steps, const std::string& name, uint32_t nameType,
                                 uint32_t countryIndex)
{
    const size_t base = kStepsPos + kStepSize * steps.size();
    // A name adds an attribute byte and a closing zero: "Ring" takes 1 + 4 + 1 = 6 bytes.
    const size_t size = base + (name.empty() ? 0 : 1 + name.size() + 1);
    if (!b.Room(pos, size))
        return 0;
    const bool countOk = steps.size() <= kMaxEdgeSteps;
    ONB_ASSERT(countOk);
    // The name flag shares the word with the count. Without it a reader would take the attribute
    // byte for the start of the next edge.
    const int64_t word = (int64_t(steps.size()) << kStepCountShift) | (name.empty() ? 0 : kEdgeNamePresent);
    bool ok = countOk && b.PutU16(pos + kStepCountPos, word);
    ok = b.PutU16(pos + kStartXPos, startX) && ok;
    ok = b.PutU16(pos + kStartYPos, startY) && ok;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const bool fits = FitsSigned(s.dx, kEdgeStepBits) && FitsSigned(s.dy, kEdgeStepBits);
        ONB_ASSERT(fits);
        const size_t at = pos + kStepsPos + kStepSize * i;
        // Edge steps carry no flags and use the whole byte. The cast is needed because PutU8
        // rejects negative values.
        ok = fits && b.PutU8(at, static_cast<uint8_t>(s.dx)) && b.PutU8(at + 1, static_cast<uint8_t>(s.dy)) && ok;
    }
    if (!name.empty()) {
        const bool typeOk = nameType <= kMaxNameType;
        const bool indexOk = countryIndex < kMaxCountries;
        ONB_ASSERT(typeOk);
        ONB_ASSERT(indexOk);
        // Type and country index share one byte; their limits keep one from running into the bits
        // of the other.
        ok = typeOk && indexOk && b.PutU8(pos + base, nameType | (countryIndex << kCountryIndexShift)) && ok;
        ok = b.PutText(pos + base + 1, name) && ok;
    }
    return ok ? static_cast<uint32_t>(size) : 0;
}

uint32_t OnBMapPointWriter::Write(OnBMapBuffer& b, size_t pos, uint32_t x, uint32_t y, bool capital,
                                  const std::string& name)
{
    // The size shares its byte with the capital flag, so the name length is limited before the
    // size is formed.
    const bool nameOk = name.size() <= kMaxPointName;
    ONB_ASSERT(nameOk);
    if (!nameOk)
        return 0;
    // A point without a name has no closing zero either; its size alone tells the reader that no
    // name follows.
    const size_t size = name.empty() ? kPointSizeWithoutName : kPointNamePos + name.size() + 1;
    if (!b.Room(pos, size))
        return 0;
    bool ok = b.PutU8(pos + kPointSizePos, int64_t(size) | (capital ? kPointCapital : 0));
    ok = b.PutU16(pos + kPointXPos, x) && ok;
    ok = b.PutU16(pos + kPointYPos, y) && ok;
    if (!name.empty())
        ok = b.PutText(pos + kPointNamePos, name) && ok;
    return ok ? static_cast<uint32_t>(size) : 0;
}

// ---------------------------------------------------------------------------------------------
bool OnBMapStepElement::ReadSteps(const uint8_t* p, size_t available, Kind kind, uint16_t& word, size_t& end)
{
    const bool polygon = kind == kPolygons;
    if (available < kStepsPos) {
        m_error = At(polygon ? "polygon header runs past its block" : "edge header runs past its block", 0);
        return false;
    }
    // The word reaches the caller before the steps are checked, so its low bit can be reported
    // even when the steps run out.
    word = BM::GetU16(p + kStepCountPos);
    const uint32_t n = word >> kStepCountShift;
    m_startX = BM::GetU16(p + kStartXPos);
    m_startY = BM::GetU16(p + kStartYPos);
    // First position behind the steps: the end of a polygon, but for an edge the place where its
    // name part may begin.
    end = kStepsPos + size_t(kStepSize) * n;
    if (end > available) {
        m_error = At(polygon ? "polygon steps run past their block" : "edge steps run past their block", kStepsPos);
        return false;
    }
    m_steps.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t bx = p[kStepsPos + kStepSize * i], by = p[kStepsPos + kStepSize * i + 1];
        // The same byte differs by kind: 0xFB is -3 with the flag set in a polygon and -5 in an
        // edge.
        m_steps[i] = polygon ? Step{PolygonStepValue(bx), PolygonStepValue(by), (bx & kStepFlag) != 0,
                                    (by & kStepFlag) != 0}
                             : Step{static_cast<int8_t>(bx), static_cast<int8_t>(by), false, false};
    }
    return true;
}

bool OnBMapPolygon::Read(const uint8_t* p, size_t available)
{
    *this = OnBMapPolygon();
    uint16_t word = 0;
    size_t size = 0;
    const bool ok = ReadSteps(p, available, kPolygons, word, size);
    m_reservedBit = (word & 1) != 0;
    if (!ok)
        return false;
    m_size = static_cast<uint32_t>(size);
    return true;
}

bool OnBMapEdge::Read(const uint8_t* p, size_t available)
{
    *this = OnBMapEdge();
    uint16_t word = 0;
    size_t base = 0;
    const bool ok = ReadSteps(p, available, kEdges, word, base);
    m_hasName = (word & kEdgeNamePresent) != 0;
    if (!ok)
        return false;
    size_t size = base;
    if (m_hasName) {
        // Must come before p[base] is read. With exactly base + 1 bytes available the search below
        // covers nothing and reports the missing terminator.
        if (base + 1 > available) {
            m_error = At("edge name attribute runs past its block", base);
            return false;
        }
        // kMaxNameType doubles as the mask, so it must be a run of low one bits that ends below
        // kCountryIndexShift.
        m_nameType = p[base] & kMaxNameType;
        m_countryIndex = p[base] >> kCountryIndexShift;
        const uint8_t* text = p + base + 1;
        // The search is bounded by the block, so a missing zero cannot draw bytes of the next
        // block into the name.
        const void* zero = std::memchr(text, 0, available - base - 1);
        if (zero == nullptr) {
            m_error = At("edge name has no terminator in its block", base + 1);
            return false;
        }
        m_name.assign(reinterpret_cast<const char*>(text), static_cast<const uint8_t*>(zero) - text);
        size = base + 1 + m_name.size() + 1;
    }
    m_size = static_cast<uint32_t>(size);
    return true;
}

bool OnBMapPoint::Read(const uint8_t* p, size_t available)
{
    *this = OnBMapPoint();
    if (available < 1) {
        m_error = At("point runs past its block", 0);
        return false;
    }
    const uint32_t size = p[kPointSizePos] & kPointSizeMask;
    m_capital = (p[kPointSizePos] & kPointCapital) != 0;
    // The lower bound covers the reads of x and y and makes sure that a walk over points moves
    // forward.
    if (size < kPointSizeWithoutName || size > available) {
        m_error = At(size < kPointSizeWithoutName ? "point size below 5" : "point runs past its block", 0);
        return false;
    }
    m_x = BM::GetU16(p + kPointXPos);
    m_y = BM::GetU16(p + kPointYPos);
    if (size > kPointSizeWithoutName) {
        const size_t length = size - kPointNamePos - 1;
        // The name must fill its place exactly: a zero in the last byte and none before it.
        // Otherwise the text and the stored size would disagree about its length.
        if (p[size - 1] != 0 || std::memchr(p + kPointNamePos, 0, length) != nullptr) {
            m_error = At("point name does not end at the point's size", size - 1);
            return false;
        }
        m_name.assign(reinterpret_cast<const char*>(p + kPointNamePos), length);
    }
    m_size = size;
    return true;
}

// ---------------------------------------------------------------------------------------------
bool OnBMapCluster::Fail(const char* what, size_t pos)
{
    if (m_error.empty())
        m_error = At(what, pos);
    return false;
}

// Keeps the pointer and copies no records, so the bytes must live as long as the object. A failed
// check sets the error and returns at once, which can leave the block lists incomplete.
OnBMapCluster::OnBMapCluster(const uint8_t* data, size_t size) : m_data(data), m_size(size)
{
    if (size < kHeaderSize) {
        Fail("record shorter than its header", size);
        return;
    }
    m_bounds[0] = BM::GetI32(data + kBoundaryXMinPos);
    m_bounds[1] = BM::GetI32(data + kBoundaryYMinPos);
    m_bounds[2] = BM::GetI32(data + kBoundaryXMaxPos);
    m_bounds[3] = BM::GetI32(data + kBoundaryYMaxPos);
    m_unit = BM::GetU16(data + kUnitSizePos);
    for (uint32_t k = 0; k < kKinds; ++k) {
        m_counts[k] = BM::GetU16(data + kBlockCountPos + 2 * k);
        m_end[k] = BM::GetU16(data + kEndOffsetPos + 2 * k);
    }
    const uint32_t c = data[kCountryCountPos];
    if (c > kMaxCountries) {
        Fail("more than 32 country codes", kCountryCountPos);
        return;
    }
    const size_t table = kCountriesPos + size_t(c);
    const size_t start = table + size_t(kBlockEntrySize) * (m_counts[0] + m_counts[1] + m_counts[2]);
    if (start > size) {
        Fail("block table runs past the record", table);
        return;
    }
    m_countries.assign(data + kCountriesPos, data + table);
    // The end of the points is the end of the record. The loop below refuses ends that decrease,
    // so this test bounds the other two as well. Bytes behind the record end are accepted.
    if (m_end[kPoints] > size) {
        Fail("record size beyond the bytes", kEndOffsetPos + 2 * kPoints);
        return;
    }
    // `entry` runs on through the tables of the three kinds, while kindStart moves to the end of
    // the kind just done.
    size_t entry = table;
    size_t kindStart = start;
    for (uint32_t k = 0; k < kKinds; ++k) {
        if (m_end[k] < kindStart) {
            Fail("end offset before the start of its records", kEndOffsetPos + 2 * k);
            return;
        }
        size_t previous = kindStart;
        for (uint32_t i = 0; i < m_counts[k]; ++i, entry += kBlockEntrySize) {
            const uint32_t type = BM::GetU16(data + entry + kBlockTypePos);
            const uint32_t offset = BM::GetU16(data + entry + kBlockOffsetPos);
            // The first block starts where its kind starts, later ones not before their
            // predecessor, and none behind the end of the kind. Equal offsets mean an empty block:
            // offsets 100 and 100 with end 140 leave block 0 empty and give block 1 40 bytes.
            if ((i == 0 && offset != kindStart) || offset < previous || offset > m_end[k]) {
                Fail("block offset out of order", entry + kBlockOffsetPos);
                return;
            }
            m_blocks[k].emplace_back(type, offset);
            previous = offset;
        }
        // No block could lead to such bytes, so they are refused.
        if (m_counts[k] == 0 && m_end[k] != kindStart) {
            Fail("kind without blocks holds records", kEndOffsetPos + 2 * k);
            return;
        }
        kindStart = m_end[k];
    }
}

uint32_t OnBMapCluster::GetBlockType(Kind kind, uint32_t block) const
{
    const bool inside = kind < kKinds && block < m_blocks[kind].size();
    ONB_ASSERT(inside);
    // The 0 for a missing block looks like a stored type 0; compare the index with the block count
    // first.
    return inside ? m_blocks[kind][block].first : 0;
}

uint32_t OnBMapCluster::GetBlockOffset(Kind kind, uint32_t block) const
{
    const bool inside = kind < kKinds && block <= m_blocks[kind].size();
    ONB_ASSERT(inside);
    if (!inside)
        return 0;
    // `block` may equal the block count and then yields the end of the kind. This lets Next ask
    // for block + 1 to find the end of a block, the last one included.
    return block == m_blocks[kind].size() ? m_end[kind] : m_blocks[kind][block].second;
}

template <class Element>
bool OnBMapCluster::Next(Kind kind, uint32_t block, uint32_t& cursor, Element& out, const char* what)
{
    // false means either the end of the block or a failure, and the element error, empty or set,
    // tells which. It is therefore cleared on each call.
    m_elementError.clear();
    if (!Valid() || kind >= kKinds || block >= m_blocks[kind].size()) {
        m_elementError = At(what, cursor);
        return false;
    }
    const uint32_t end = GetBlockOffset(kind, block + 1);
    // 0 can stand for "not started" because offset 0 lies in the header. A cursor belongs to one
    // block and must be set back to 0 for another.
    if (cursor == 0)
        cursor = m_blocks[kind][block].second;
    if (cursor >= end)
        return false;
    // The element gets the bytes up to the end of its block and no more. On failure the cursor
    // stays at the bad element, and its position is added to the text because the element's own
    // offsets count from its start.
    if (!out.Read(m_data + cursor, end - cursor)) {
        m_elementError = out.Error() + " (element at " + std::to_string(cursor) + ")";
        return false;
    }
    // A size read successfully is above 0 and at most end - cursor, so the walk moves forward and
    // meets the end exactly.
    cursor += out.GetSize();
    return true;
}

bool OnBMapCluster::NextPolygon(uint32_t block, uint32_t& cursor, OnBMapPolygon& out)
{
    return Next(kPolygons, block, cursor, out, "no such polygon block");
}
bool OnBMapCluster::NextEdge(uint32_t block, uint32_t& cursor, OnBMapEdge& out)
{
    return Next(kEdges, block, cursor, out, "no such edge block");
}
bool OnBMapCluster::NextPoint(uint32_t block, uint32_t& cursor, OnBMapPoint& out)
{
    return Next(kPoints, block, cursor, out, "no such point block");
}

// Stops at the first bad element; out then holds the header values and the blocks completed before
// it. `error` is written only on failure.
bool DecodeMapCluster(const uint8_t* data, size_t size, OnBMapClusterImage& out, std::string& error)
{
    out = OnBMapClusterImage();
    OnBMapCluster c(data, size);
    if (!c.Valid()) {
        error = c.Error();
        return false;
    }
    out.xMin = c.GetXMin();
    out.yMin = c.GetYMin();
    out.xMax = c.GetXMax();
    out.yMax = c.GetYMax();
    out.unit = c.GetUnitSize();
    out.size = c.GetRecordSize();
    out.countries = c.GetCountryCodes();
    for (uint32_t k = 0; k < kKinds; ++k) {
        const Kind kind = static_cast<Kind>(k);
        for (uint32_t b = 0; b < c.GetBlockCount(kind); ++b) {
            OnBMapClusterImage::Block block;
            block.type = c.GetBlockType(kind, b);
            uint32_t cursor = 0;
            OnBMapPolygon polygon;
            OnBMapEdge edge;
            OnBMapPoint point;
            if (kind == kPolygons)
                while (c.NextPolygon(b, cursor, polygon))
                    block.polygons.push_back(polygon);
            else if (kind == kEdges)
                while (c.NextEdge(b, cursor, edge))
                    block.edges.push_back(edge);
            else
                while (c.NextPoint(b, cursor, point))
                    block.points.push_back(point);
            // The loops above stop alike at the end of a block and at a bad element, so the text
            // left by the last Next call has to decide.
            if (!c.ElementError().empty()) {
                error = c.ElementError();
                return false;
            }
            out.blocks[k].push_back(std::move(block));
        }
    }
    return true;
}

} // namespace onbmap
